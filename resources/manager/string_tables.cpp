// String tables: the translatable texts of a resource file, one store class per language
// ("ROSSTRINGS" for the base language, "ROSSTRINGS_" and the code for the others), keyed by
// string group and string number; the base and language codes of a file.
//
// Entry points: remysl, remyql, remycr, remyfd, remyss, remygs, remysbl, remygbl, remygdc,
// remybic, remysri, remysnl; for the node-tree readers and writers the text batches
// (rem_batch_first, rem_batch_take, rem_batch_free, rem_string_insert) and
// rem_string_delete_group.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "rem_file.h"
#include "langsupport.h"
#include "ros.h"
#include "ut_memory.h"

namespace {

// One row of a string table. For an insert, str points at the caller's text; after a fetch it
// belongs to the fetched array, so readers copy it before rormaf. len has 16 bits, hence the cut
// at 65535 wherever a row is made.
struct StringRecord {
    uint32_t groupid;
    uint32_t stringid;
    uint32_t lfid;
    char *str;
    uint16_t len;
    uint16_t cs;
};

// The layout of the store's own string class: every field a key field, group and number first,
// the text in a long field of the store.
rosFldD string_fields[] = {
    {"groupid", offsetof(StringRecord, groupid), rosTYPE_UB4, 0, 4, 0, 0},
    {"stringid", offsetof(StringRecord, stringid), rosTYPE_UB4, 0, 4, 0, 0},
    {"lfid", offsetof(StringRecord, lfid), rosTYPE_UB4, 0, 4, 0, 0},
    {"cs", offsetof(StringRecord, cs), rosTYPE_UB2, 0, 2, 0, 0},
    {"len", offsetof(StringRecord, len), rosTYPE_UB2, 0, 2, 0, 0},
    {"str", offsetof(StringRecord, str), rosTYPE_LBINARYP, 0, 4, 0, 0},
};
rosStrcD string_bind = {"ROSSTRINGS", 6, sizeof(StringRecord), string_fields};
// Uses just the first two entries of string_fields, group and number, so a delete matches a text
// by key whatever it contains. Reordering string_fields would change what this binding matches.
rosStrcD string_key_bind = {"ROSSTRINGS", 2, sizeof(StringRecord), string_fields};
rosFldD group_fields[] = {{"groupid", offsetof(StringRecord, groupid), rosTYPE_UB4, 0, 4, 0, 0}};
rosStrcD group_bind = {"ROSSTRINGS", 1, sizeof(StringRecord), group_fields};

constexpr int base_class = 4;

bool valid_code(const char *code) { return code && code[0] && std::strlen(code) <= 3; }

// Needs a code of at most three characters, which the callers check: 11 for the prefix, 3 for the
// code and the zero make 15 of the 16 bytes.
void class_name(char out[16], const char *code) { std::snprintf(out, 16, "ROSSTRINGS_%s", code); }

// Passed to roraid as a rosRArr, so the count and the first record pointer must lie where that
// type has them.
struct OneRecord {
    long count;
    void *rec;
};

}  // namespace

// Returns the number of string tables and fills one entry of codes for each. A call with null
// codes just counts, which tells the caller how many entries to provide.
int32_t remyql(ut_context *ctx, rem_resource_file *f, char (*codes)[4])
{
    if (!f) return 0;
    rosQPred pred{};
    rosQDesc qd{1, 0, &pred};
    rorqds(ctx, &qd, 1, "clname", 1, "ROSSTRING%", rosTYPE_TEXTARR, 0);
    rosRArr *out = nullptr;
    int32_t s = roraft(ctx, f->store.store, 1, &out, &rorCBind, &qd);
    if (s != 1 || !out) {
        rem_store_failed(ctx, s);
        return 0;
    }
    auto n = static_cast<int32_t>(out->count);
    if (codes) {
        // The base table's name sorts before every "ROSSTRINGS_" name: it is the first row.
        for (int32_t i = 0; i < n; ++i) {
            // An entry is three characters, padded with blanks, and a zero. The code starts at
            // index 11, after the prefix: "ROSSTRINGS_US" gives "US ", and the base table keeps
            // its three blanks.
            std::memcpy(codes[i], "   ", 4);
            if (i == 0) continue;
            const char *name = static_cast<const char *>(out->recP[i]);
            size_t len = strnlen(name, 80);
            for (size_t k = 11; k < len && k < 14; ++k) codes[i][k - 11] = name[k];
        }
    }
    rormaf(ctx, f->store.store, out, &rorCBind);
    return n;
}

// Finds the table for code and creates it when the store has none. A null, empty or overlong code
// gives the base table just as "___" does; -1 means no file or a failed creation.
int32_t remycr(ut_context *ctx, rem_resource_file *f, const char *code)
{
    if (!f) return -1;
    if (!valid_code(code) || std::strcmp(code, "___") == 0) return base_class;
    char name[16];
    class_name(name, code);
    if (int32_t id = rorssf(ctx, f->store.store, name)) return id;
    int32_t id = rorssc(ctx, f->store.store, name, "", nullptr);
    if (id <= 0) {
        rem_store_failed(ctx, 0);
        return -1;
    }
    return id;
}

// Takes the same codes as remycr with the same fallback, but creates nothing: a table that does
// not exist is reported and gives -1.
int32_t remyfd(ut_context *ctx, rem_resource_file *f, const char *code)
{
    if (!f) return -1;
    if (!valid_code(code) || std::strcmp(code, "___") == 0) return base_class;
    char name[16];
    class_name(name, code);
    int32_t id = rorssf(ctx, f->store.store, name);
    if (id == 0) {
        rem_store_failed(ctx, 0);
        return -1;
    }
    return id;
}

// Selects the tables later reads and writes use. A null or empty code leaves its class alone. The
// two are handled one after the other, so one class may have changed although the call fails over
// the other.
int32_t remysl(ut_context *ctx, rem_resource_file *f, const char *read_code, const char *write_code)
{
    if (!f) return 1;
    const char *codes[2] = {read_code, write_code};
    uint8_t *classes[2] = {&f->store.read_class, &f->store.write_class};
    bool missing = false;
    for (int i = 0; i < 2; ++i) {
        const char *c = codes[i];
        if (!c || !c[0]) continue;
        int32_t id = 0;
        if (std::strcmp(c, "___") == 0) id = base_class;
        else if (std::strlen(c) <= 3) {
            char name[16];
            class_name(name, c);
            id = rorssf(ctx, f->store.store, name);
        }
        if (id != 0) *classes[i] = static_cast<uint8_t>(id);
        else missing = true;
    }
    // A code that names no table keeps its class and fails the call.
    if (!missing && f->store.read_class && f->store.write_class) return 0;
    rem_store_failed(ctx, 0);
    return 1;
}

// Replaces a text by deleting the row with its key and inserting the new one. The result of the
// delete is not looked at, because a text stored for the first time has no row to delete. A null
// text is stored as an empty one.
int32_t remyss(ut_context *ctx, rem_resource_file *f, int32_t cls, uint32_t group, uint32_t number,
               const ut_tkstring *text)
{
    if (!f) return REM_STORE_FAILED;
    size_t len = !text || !text->text ? 0 : text->length < 0 ? std::strlen(text->text) : size_t(text->length);
    if (len > 65535) len = 65535;
    StringRecord r{group, number, 0, text && text->text ? text->text : const_cast<char *>(""),
                   static_cast<uint16_t>(len), static_cast<uint16_t>(text ? text->charset : 0)};
    OneRecord one{1, &r};
    roraid(ctx, f->store.store, cls, reinterpret_cast<rosRArr *>(&one), &string_key_bind, nullptr, rorACT_DELETE);
    int32_t s = roraid(ctx, f->store.store, cls, reinterpret_cast<rosRArr *>(&one), &string_bind, nullptr,
                       rorACT_INSERT);
    if (s != 1) {
        rem_store_failed(ctx, s);
        return REM_STORE_FAILED;
    }
    return 0;
}

// Fetches one text by key. text is emptied first, so a failure leaves no stale pointer in it.
// After success the caller owns text->text, a copy whose final zero is not counted in length.
// report decides whether a failed fetch is reported.
int32_t rem_string_get(ut_context *ctx, rem_resource_file *f, int32_t cls, uint32_t group, uint32_t number,
                       ut_tkstring *text, bool report)
{
    text->text = nullptr;
    text->length = 0;
    if (!f) return REM_STORE_FAILED;
    rosQPred preds[2] = {};
    rosQDesc qd{2, 0, preds};
    rorqds(ctx, &qd, 1, "groupid", 1, &group, rosTYPE_UB4, 9);
    rorqds(ctx, &qd, 2, "stringid", 1, &number, rosTYPE_UB4, 0);
    rosRArr *out = nullptr;
    rem_record *rec = rem_get(ctx);
    int32_t s = rec && rec->conversion ? roruftc(ctx, f->store.store, cls, &out, &string_bind, &qd, 1)
                                       : roruft(ctx, f->store.store, cls, &out, &string_bind, &qd, 1);
    // A text the session's character set cannot take is kept as stored, with its own set.
    if (s == rosINVALID && out) s = 1;
    // The fetch starts at the key and may run on to the next text: only an exact match counts.
    if (s == 1 && out && out->count >= 1) {
        auto *first = static_cast<StringRecord *>(out->recP[0]);
        // If the group holds strings 4 and 7, a fetch for 5 may bring back 7; that counts as not
        // found.
        if (first->groupid != group || first->stringid != number) s = rosNOTFOUND;
    }
    if (s != 1 || !out || out->count < 1) {
        if (out) rormaf(ctx, f->store.store, out, &string_bind);
        if (report) rem_store_failed(ctx, s);
        return REM_STORE_FAILED;
    }
    auto *r = static_cast<StringRecord *>(out->recP[0]);
    text->charset = r->cs;
    text->text = static_cast<char *>(remcal(ctx, size_t(r->len) + 1));
    int32_t result = 0;
    if (!text->text) {
        result = remep(ctx, REM_NO_MEMORY);
    } else {
        if (r->len && r->str) std::memcpy(text->text, r->str, r->len);
        text->text[r->len] = 0;
        text->length = r->len;
    }
    rormaf(ctx, f->store.store, out, &string_bind);
    return result;
}

namespace {

// Fetches up to `rows` records of the group from the read table, beginning at string `from`.
bool fetch_batch(ut_context *ctx, rem_resource_file *f, rem_string_batch &b, uint32_t from, uint32_t rows)
{
    rosQPred preds[2] = {};
    rosQDesc qd{2, 0, preds};
    rorqds(ctx, &qd, 1, "groupid", 1, &b.group, rosTYPE_UB4, 9);
    rorqds(ctx, &qd, 2, "stringid", 1, &from, rosTYPE_UB4, 0);
    rosRArr *out = nullptr;
    int32_t s = roruftc(ctx, f->store.store, f->store.read_class, &out, &string_bind, &qd, static_cast<int>(rows));
    if (s == rosINVALID && out) s = 1;
    if (s != 1 || !out) {
        if (out) rormaf(ctx, f->store.store, out, &string_bind);
        return false;
    }
    // The fetch runs on in key order past the group's end: only the group's own records count.
    long n = 0;
    while (n < out->count && static_cast<StringRecord *>(out->recP[n])->groupid == b.group) ++n;
    if (n == 0) {
        rormaf(ctx, f->store.store, out, &string_bind);
        return false;
    }
    // held keeps the whole fetched array, which rormaf later takes back as one, while count covers
    // just the leading rows of this group: ten rows with seven of the group give count 7.
    b.held = out;
    b.count = n;
    b.index = 0;
    return true;
}

}  // namespace

// Starts a walk through one group of the read table, at most 100 rows to a fetch. After a result
// of 1 the batch holds nothing, and rem_batch_take reports the end at once.
int32_t rem_batch_first(ut_context *ctx, rem_resource_file *f, uint32_t group, uint32_t strings, rem_string_batch &b)
{
    b = rem_string_batch{};
    b.group = group;
    b.strings = strings;
    if (!f || strings == 0) return 1;
    return fetch_batch(ctx, f, b, 0, strings < 100 ? strings : 100) ? 0 : 1;
}

// Hands out the text with the given number; callers ask in rising order. A number without a row
// gives 1 and the batch stays where it is, so with rows 0, 1 and 3, asking for 2 gives 1 with
// ended false and asking for 3 then succeeds. ended tells such a gap from the end of the texts.
int32_t rem_batch_take(ut_context *ctx, rem_resource_file *f, rem_string_batch &b, uint32_t number, ut_tkstring *text,
                       bool &ended)
{
    ended = false;
    auto *held = static_cast<rosRArr *>(b.held);
    if (!held) {
        ended = true;
        return 1;
    }
    if (b.index >= b.count) {
        // Read before the batch is freed, as the row lives in the held array. With strings 150 and
        // last 99, rest is 50 and the next fetch asks for 50 rows from number 100.
        uint32_t last = static_cast<StringRecord *>(held->recP[b.count - 1])->stringid;
        rem_batch_free(ctx, f, b);
        uint32_t rest = last + 1 < b.strings ? b.strings - (last + 1) : 0;
        if (rest == 0 || !fetch_batch(ctx, f, b, last + 1, rest < 100 ? rest : 100)) {
            ended = true;
            return 1;
        }
        held = static_cast<rosRArr *>(b.held);
    }
    auto *r = static_cast<StringRecord *>(held->recP[b.index]);
    if (r->stringid != number) return 1;
    b.index++;
    text->text = static_cast<char *>(remcal(ctx, size_t(r->len) + 1));
    if (!text->text) return remep(ctx, REM_NO_MEMORY);
    if (r->len && r->str) std::memcpy(text->text, r->str, r->len);
    text->text[r->len] = 0;
    text->length = r->len;
    text->charset = r->cs;
    return 0;
}

// May be called again or on a batch that holds nothing. group and strings are kept, which is what
// lets rem_batch_take refill the batch afterwards.
void rem_batch_free(ut_context *ctx, rem_resource_file *f, rem_string_batch &b)
{
    if (b.held) rormaf(ctx, f->store.store, static_cast<rosRArr *>(b.held), &string_bind);
    b.held = nullptr;
    b.count = b.index = 0;
}

// Stores consecutive texts in the write table with one call to the store: first 200 and three
// texts give numbers 200 to 202. Unlike remyss it deletes nothing beforehand. One call carries at
// most 100 texts.
int32_t rem_string_insert(ut_context *ctx, rem_resource_file *f, uint32_t group, uint32_t first, const ut_tkstring *texts,
                          int32_t count)
{
    if (count <= 0) return 0;
    struct Batch {
        long count;
        void *rec[100];
    } batch{};
    StringRecord records[100];
    for (int32_t i = 0; i < count && i < 100; ++i) {
        const ut_tkstring &t = texts[i];
        size_t len = !t.text ? 0 : t.length < 0 ? std::strlen(t.text) : size_t(t.length);
        if (len > 65535) len = 65535;
        records[i] = StringRecord{group, first + static_cast<uint32_t>(i), 0, t.text ? t.text : const_cast<char *>(""),
                                  static_cast<uint16_t>(len), static_cast<uint16_t>(t.charset)};
        batch.rec[batch.count++] = &records[i];
    }
    int32_t s = roraid(ctx, f->store.store, f->store.write_class, reinterpret_cast<rosRArr *>(&batch), &string_bind,
                       nullptr, rorACT_INSERT);
    if (s != 1) {
        rem_store_failed(ctx, s);
        return REM_STORE_FAILED;
    }
    return 0;
}

int32_t remygs(ut_context *ctx, rem_resource_file *f, int32_t cls, uint32_t group, uint32_t number, ut_tkstring *text)
{
    return rem_string_get(ctx, f, cls, group, number, text, true);
}

int32_t rem_string_delete_group(ut_context *ctx, rem_resource_file *f, uint32_t group)
{
    StringRecord r{group, 0, 0, nullptr, 0, 0};
    OneRecord one{1, &r};
    int32_t s = roraid(ctx, f->store.store, f->store.write_class, reinterpret_cast<rosRArr *>(&one), &group_bind,
                       nullptr, rorACT_DELETE);
    // A group without texts has nothing to delete, so not found counts as success.
    return s == 1 || s == rosNOTFOUND ? 0 : REM_STORE_FAILED;
}

int32_t remysbl(ut_context *, rem_resource_file *f, const char *code)
{
    if (!f || !valid_code(code)) return 1;
    // All four bytes are cleared so that a shorter code leaves no trace of a longer one before it.
    std::memset(f->store.language, 0, 4);
    std::strcpy(f->store.language, code);
    return 0;
}

// buffer needs room for four bytes. The base code "___" is given out as "US", other codes as
// stored.
int32_t remygbl(ut_context *, rem_resource_file *f, char *buffer)
{
    if (!f || !buffer) return 1;
    if (std::strncmp(f->store.language, "___", 3) == 0) std::memcpy(buffer, "US", 3);
    else std::memcpy(buffer, f->store.language, 4);
    return 0;
}

namespace {

// The process's language settings, opened as the runtime's work area for the calls below
// and given back when they return.
class LanguageArea {
public:
    // env stays set only when each step has worked; otherwise handle() and area() give null, which
    // the callers test for.
    LanguageArea()
    {
        char setting[128];
        if (ls_default_setting(setting, sizeof setting) != 0) return;
        memory.reset(new (std::nothrow) unsigned char[ls_env_size()]);
        if (!memory) return;
        env = reinterpret_cast<ls_env *>(memory.get());
        if (ls_env_init(env, setting) != 0) env = nullptr;
    }
    // The destructor body runs before the members are destroyed, so the area is closed while its
    // memory still exists. Handles got from it must not be used after that.
    ~LanguageArea()
    {
        if (env) ls_env_end(env);
    }
    const ls_handle *handle() const { return env ? ls_env_default_handle(env) : nullptr; }
    ls_env *area() const { return env; }

private:
    std::unique_ptr<unsigned char[]> memory;
    ls_env *env = nullptr;
};

}  // namespace

int32_t rem_current_language(char buffer[8])
{
    LanguageArea a;
    const ls_handle *h = a.handle();
    if (!h || ls_language_abbreviation(h, buffer, 8, a.area()) == 0 || !buffer[0]) return 1;
    return 0;
}

int32_t remygdc(void)
{
    LanguageArea a;
    const ls_handle *h = a.handle();
    int id = h ? ls_charset_id(h) : -1;
    return id > 0 ? id : 0;
}

int32_t remybic(int32_t charset, int32_t *bidirectional)
{
    LanguageArea a;
    const ls_handle *h = a.area() ? ls_handle_of_charset(charset, a.area()) : nullptr;
    if (!h || !bidirectional) return 1;
    *bidirectional = ls_is_bidirectional(h) ? 1 : 0;
    return 0;
}

// Ties a resource to a string group and keeps next_group above it: with next_group 5, group 7
// raises it to 8 and group 3 leaves it at 5.
int32_t remysri(ut_context *ctx, rem_resource_file *f, const char *type, const char *name, int32_t group)
{
    if (!f || f->write_mode != 1) return remep(ctx, REM_NOT_WRITABLE);
    rem_dir_entry *e = name && type ? rem_dir_find(f, name, type) : nullptr;
    if (!e) return remep(ctx, REM_NO_RESOURCE);
    e->string_group = group;
    if (f->next_group <= group) f->next_group = group + 1;
    return 0;
}

// Lists string group and text count of the directory entries as pairs, in bucket order and not
// sorted. The caller owns the block. An empty directory gives count 0 and no block, with result 0.
int32_t remysnl(ut_context *ctx, rem_resource_file *f, int32_t *count, uint32_t **pairs)
{
    *count = 0;
    *pairs = nullptr;
    if (!f || f->entry_count == 0) return 0;
    auto *a = static_cast<uint32_t *>(remcal(ctx, size_t(f->entry_count) * 8));
    if (!a) return remep(ctx, REM_NO_MEMORY);
    int32_t n = 0;
    for (rem_dir_entry *bucket : f->buckets)
        for (rem_dir_entry *e = bucket; e && n < f->entry_count; e = e->next, ++n) {
            a[2 * n] = static_cast<uint32_t>(e->string_group);
            a[2 * n + 1] = static_cast<uint32_t>(e->string_count);
        }
    *count = n;
    *pairs = a;
    return 0;
}
