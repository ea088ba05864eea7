// Resources: the named, typed entries of a resource file's directory and their node-tree
// contents, stored as one long field each.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "rem_file.h"
#include "ros.h"
#include "ut_memory.h"

namespace {

void fill(rem_listing &l, const rem_dir_entry *e)
{
    std::memcpy(l.name, e->name, 32);
    std::memcpy(l.type, e->type, 32);
    std::memcpy(l.description, e->description, 80);
    l.string_group = e->string_group;
    l.string_count = e->string_count;
}

void set_slot(char *slot, size_t size, const char *text)
{
    std::memset(slot, 0, size);
    std::strncpy(slot, text ? text : "", size - 1);
}

// The entry a change works on: 2004 or 2201 pushed and given back through `status`.
rem_dir_entry *changeable(ut_context *ctx, rem_resource_file *f, const char *name, const char *type,
                          int32_t *status)
{
    *status = 0;
    if (!f || f->write_mode != 1) {
        *status = remep(ctx, REM_NOT_WRITABLE);
        return nullptr;
    }
    rem_dir_entry *e = rem_dir_find(f, name ? name : "", type ? type : "");
    if (!e) *status = remep(ctx, REM_NO_RESOURCE);
    return e;
}

struct Content {
    rem_resource_file *file;
    int32_t lf;
    long offset;
    uint32_t group;
    uint32_t strings;
    // Texts not yet handed to the string tables, which take them 100 at a time.
    std::vector<std::string> pending;
    std::vector<int32_t> charsets;

    int32_t hand_over(ut_context *ctx)
    {
        ut_tkstring texts[100];
        auto n = static_cast<uint32_t>(pending.size());
        for (uint32_t i = 0; i < n; ++i)
            texts[i] = ut_tkstring{pending[i].data(), static_cast<int32_t>(pending[i].size()), charsets[i]};
        int32_t r = rem_string_insert(ctx, file, group, strings - n, texts, static_cast<int32_t>(n));
        pending.clear();
        charsets.clear();
        return r;
    }
};

int32_t text_out(ut_context *ctx, void *cookie, const char *text, int32_t length, int32_t charset)
{
    auto *c = static_cast<Content *>(cookie);
    if (c->pending.size() == 100)
        if (int32_t r = c->hand_over(ctx)) return r;
    size_t len = !text ? 0 : length < 0 ? std::strlen(text) : size_t(length);
    try {
        c->pending.emplace_back(text ? text : "", len);
        c->charsets.push_back(charset);
    } catch (const std::bad_alloc &) {
        return remep(ctx, REM_NO_MEMORY);
    }
    c->strings++;
    return 0;
}

void write_content(ut_context *ctx, void *cookie, int32_t count, const uint8_t *buffer)
{
    auto *c = static_cast<Content *>(cookie);
    int32_t r = rorlwr(ctx, c->file->store.store, c->lf, c->offset, count, buffer);
    if (r != 1) rem_store_failed(ctx, r);
    c->offset += count;
}

int32_t name_number(ut_context *ctx, void *cookie, const char *name)
{
    return rem_name_number(ctx, static_cast<Content *>(cookie)->file, name);
}

struct Source {
    rem_resource_file *file;
    int32_t lf;
    long offset;
    long length;
    uint32_t group;
    uint32_t next_string;
    bool strings_left;
    rem_string_batch batch;
    int32_t read_status;  // the store's status of a chunk that could not be read, else 1
};

// The next text of the resource: from the read table (its batch first), else the base table,
// else empty.
int32_t text_in(ut_context *ctx, void *cookie, ut_tkstring *text)
{
    auto *s = static_cast<Source *>(cookie);
    uint32_t number = s->next_string++;
    if (s->strings_left) {
        bool ended = false;
        int32_t r = rem_batch_take(ctx, s->file, s->batch, number, text, ended);
        if (r == 0) return 0;
        if (r == REM_NO_MEMORY) return REM_FAILED;
        if (ended) s->strings_left = false;
    }
    // A batch starts at an exact string number: one that begins at a text the read table
    // lacks delivers nothing, so a text it did not deliver is still looked for there.
    uint8_t read_class = s->file->store.read_class;
    if (read_class != 4 && rem_string_get(ctx, s->file, read_class, s->group, number, text, false) == 0) return 0;
    if (rem_string_get(ctx, s->file, 4, s->group, number, text, false) == 0) return 0;
    *text = ut_tkstring{nullptr, 0, 0};
    return 0;
}

int32_t read_content(ut_context *ctx, void *cookie, int32_t capacity, rem_reader *reader)
{
    auto *s = static_cast<Source *>(cookie);
    long rest = s->length - s->offset;
    if (rest <= 0) return 0;
    long n = rest < capacity ? rest : capacity;
    int32_t status = rorlrd(ctx, s->file->store.store, s->lf, s->offset, n, rem_reader_buffer(reader));
    if (status != 1) {
        s->read_status = status;
        return 0;
    }
    s->offset += n;
    return static_cast<int32_t>(n);
}

const char *name_text(ut_context *, void *cookie, int32_t number)
{
    return rem_name_text(static_cast<Source *>(cookie)->file, number);
}

}  // namespace

int32_t remrno(ut_context *, rem_resource_file *f) { return f ? f->entry_count : 0; }

int32_t remrlst(ut_context *ctx, rem_resource_file *f, int32_t *count, rem_listing **array)
{
    if (!f || !count || !array) return 1;
    *count = f->entry_count;
    if (f->entry_count == 0) return 0;
    if (f->entry_count > 400) return 1;
    auto *a = static_cast<rem_listing *>(remcal(ctx, sizeof(rem_listing) * f->entry_count));
    if (!a) return remep(ctx, REM_NO_MEMORY);
    int32_t i = 0;
    for (rem_dir_entry *b : f->buckets)
        for (rem_dir_entry *e = b; e; e = e->next) fill(a[i++], e);
    *array = a;
    return 0;
}

int32_t remrlh(ut_context *, rem_resource_file *f, int32_t first, rem_listing *buffer, int32_t maximum)
{
    if (!f || !buffer || maximum <= 0 || first < 0 || first >= f->entry_count) return 0;
    int32_t at = 0, written = 0;
    for (rem_dir_entry *b : f->buckets)
        for (rem_dir_entry *e = b; e && written < maximum; e = e->next)
            if (at++ >= first) fill(buffer[written++], e);
    return written;
}

rem_resource_file *remrff(ut_context *ctx, const char *name, const char *type)
{
    rem_record *rec = rem_get(ctx);
    if (!rec || !name || !type) return nullptr;
    for (rem_resource_file *f = rec->first_file; f; f = f->next)
        if (rem_dir_find(f, name, type)) return f;
    return nullptr;
}

int32_t remrcr(ut_context *ctx, rem_resource_file *f, const char *name, const char *type)
{
    if (!f || f->write_mode != 1) return remep(ctx, REM_NOT_WRITABLE);
    char n[32], t[32];
    set_slot(n, 32, name);
    set_slot(t, 32, type);
    if (rem_dir_find(f, n, t)) return remep(ctx, REM_RESOURCE_EXISTS);
    auto *e = static_cast<rem_dir_entry *>(sutmmal(ctx, sizeof(rem_dir_entry)));
    if (!e) return remep(ctx, REM_NO_MEMORY);
    std::memset(e, 0, sizeof *e);
    std::memcpy(e->name, n, 32);
    std::memcpy(e->type, t, 32);
    e->content_lf = rorlid(ctx, f->store.store);
    e->string_group = f->next_group++;
    rem_dir_insert(f, e);
    return 0;
}

int32_t remrdy(ut_context *ctx, rem_resource_file *f, const char *name, const char *type)
{
    int32_t status;
    rem_dir_entry *e = changeable(ctx, f, name, type, &status);
    if (!e) return status;
    if (e->string_count != 0) {
        if (int32_t r = rem_string_delete_group(ctx, f, static_cast<uint32_t>(e->string_group))) return r;
    }
    // A resource whose content was never set has no long field to empty.
    if (rorlen(ctx, f->store.store, e->content_lf) > 0 && rorlds(ctx, f->store.store, e->content_lf) != 1)
        return REM_STORE_FAILED;
    rem_dir_remove(f, e);
    sutmmfr(ctx, e);
    return 0;
}

int32_t remrrn(ut_context *ctx, rem_resource_file *f, const char *new_name, const char *new_type,
               const char *old_name, const char *old_type)
{
    if (!f || f->write_mode != 1) return remep(ctx, REM_NOT_WRITABLE);
    char n[32], t[32];
    set_slot(n, 32, new_name);
    set_slot(t, 32, new_type);
    if (rem_dir_find(f, n, t)) return remep(ctx, REM_RESOURCE_EXISTS);
    rem_dir_entry *e = rem_dir_find(f, old_name ? old_name : "", old_type ? old_type : "");
    if (!e) return remep(ctx, REM_NO_RESOURCE);
    rem_dir_remove(f, e);
    std::memcpy(e->name, n, 32);
    std::memcpy(e->type, t, 32);
    rem_dir_insert(f, e);
    return 0;
}

int32_t remrsc(ut_context *ctx, rem_resource_file *f, const char *name, const char *type, rem_node *start,
               const char *path)
{
    int32_t status;
    rem_dir_entry *e = changeable(ctx, f, name, type, &status);
    if (!e) return status;
    // The group is emptied even when the resource counts no texts: a write that failed part
    // way may have left some, and the batch insert would collide with them.
    if (int32_t r = rem_string_delete_group(ctx, f, static_cast<uint32_t>(e->string_group))) return r;
    e->string_count = 0;
    Content c{f, e->content_lf, 0, static_cast<uint32_t>(e->string_group), 0, {}, {}};
    int32_t r = rem_write_tree(ctx, start, path, &c, write_content, name_number, text_out);
    if (r == 0 && !c.pending.empty()) r = c.hand_over(ctx);
    if (r == 0) e->string_count = static_cast<int32_t>(c.strings);
    return r;
}

int32_t remrgc(ut_context *ctx, rem_resource_file *f, const char *name, const char *type, rem_node *start,
               const char *path)
{
    rem_dir_entry *e = f ? rem_dir_find(f, name ? name : "", type ? type : "") : nullptr;
    if (!e) return remep(ctx, REM_NO_RESOURCE);
    long length = rorlen(ctx, f->store.store, e->content_lf);
    if (length < 0) return remep(ctx, REM_STORE_FAILED);
    // The tree goes to the last word of the path below the node the words before it name,
    // which must exist: a resource is never read into a branch made up on the way.
    std::string p = path ? path : "";
    std::string word = p;
    rem_node *parent = start;
    size_t dot = p.rfind('.');
    if (dot != std::string::npos) {
        parent = remnfd(ctx, start, p.substr(0, dot).c_str());
        word = p.substr(dot + 1);
        if (!parent || word.empty()) return remep(ctx, REM_BAD_PATH);
    }
    if (!parent) return remep(ctx, REM_NO_NODE);
    // Read into the node itself, a root (which has no parent to keep it in place) only takes a
    // plain node, so that it stays a container.
    if (word.empty() && !parent->parent) {
        uint8_t tag = 0;
        if (length < 1 || rorlrd(ctx, f->store.store, e->content_lf, 0, 1, &tag) != 1 || tag != 19) return REM_FAILED;
    }
    // A named child is read afresh; below a list the words ("@head", "@tail", an element
    // number) keep their meaning.
    if (parent->kind == REM_PLAIN && !word.empty() && remnfd(ctx, parent, word.c_str()))
        remndy(ctx, parent, word.c_str());
    Source s{f, e->content_lf, 0, length, static_cast<uint32_t>(e->string_group), 0, false, {}, 1};
    // Without a first batch every text comes from the base table.
    s.strings_left = rem_batch_first(ctx, f, s.group, static_cast<uint32_t>(e->string_count), s.batch) == 0;
    int32_t r = rem_read_tree(ctx, parent, word.empty() ? nullptr : word.c_str(), &s, read_content, name_text, text_in);
    rem_batch_free(ctx, f, s.batch);
    // The stream ended early because the store could not give a chunk, not because it is bad.
    if (r != 0 && s.read_status != 1) {
        rem_store_failed(ctx, s.read_status);
        return REM_STORE_FAILED;
    }
    return r;
}

int32_t remrsd(ut_context *ctx, rem_resource_file *f, const char *name, const char *type, const char *text)
{
    int32_t status;
    rem_dir_entry *e = changeable(ctx, f, name, type, &status);
    if (!e) return status;
    set_slot(e->description, 80, text);
    return 0;
}

int32_t remrgd(ut_context *ctx, rem_resource_file *f, const char *name, const char *type, int32_t size,
               char *buffer)
{
    rem_dir_entry *e = f ? rem_dir_find(f, name ? name : "", type ? type : "") : nullptr;
    if (!e) return remep(ctx, REM_NO_RESOURCE);
    if (size < 1 || !buffer) return 1;
    size_t n = size - 1 < 80 ? static_cast<size_t>(size - 1) : 80;
    std::memcpy(buffer, e->description, n);
    buffer[size - 1] = 0;
    return 0;
}
