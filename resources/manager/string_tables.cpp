// String tables: the translatable texts of a resource file, one store class per language
// ("ROSSTRINGS" for the base language, "ROSSTRINGS_" and the code for the others), keyed by
// string group and string number; the base and language codes of a file.
//
// Entry points: remysl, remycr, remyfd, remyss, remygs, remysbl, remygbl; for the node-tree
// readers and writers rem_string_delete_group.
#include <cstdio>
#include <cstring>

#include "rem_file.h"
#include "ros.h"
#include "ut_memory.h"

namespace {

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
rosStrcD string_key_bind = {"ROSSTRINGS", 2, sizeof(StringRecord), string_fields};
rosFldD group_fields[] = {{"groupid", offsetof(StringRecord, groupid), rosTYPE_UB4, 0, 4, 0, 0}};
rosStrcD group_bind = {"ROSSTRINGS", 1, sizeof(StringRecord), group_fields};

constexpr int base_class = 4;

bool valid_code(const char *code) { return code && code[0] && std::strlen(code) <= 3; }

void class_name(char out[16], const char *code) { std::snprintf(out, 16, "ROSSTRINGS_%s", code); }

struct OneRecord {
    long count;
    void *rec;
};

}  // namespace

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
    return s == 1 || s == rosNOTFOUND ? 0 : REM_STORE_FAILED;
}

int32_t remysbl(ut_context *, rem_resource_file *f, const char *code)
{
    if (!f || !valid_code(code)) return 1;
    std::memset(f->store.language, 0, 4);
    std::strcpy(f->store.language, code);
    return 0;
}

int32_t remygbl(ut_context *, rem_resource_file *f, char *buffer)
{
    if (!f || !buffer) return 1;
    if (std::strncmp(f->store.language, "___", 3) == 0) std::memcpy(buffer, "US", 3);
    else std::memcpy(buffer, f->store.language, 4);
    return 0;
}
