// Resource files: object-store files of type "RESFILE" holding a header, a directory of named
// and typed resources (101 hash buckets) and a name table of node-tree member names.
//
// Entry points: remfop (and rem_file_opens, its answer alone), remfcr, remfco, remfca, remfcl,
// remfrn, remfsd, remfgd (remfcpy is in file_copy.cpp); for the other files of the library rem_dir_find / rem_dir_insert /
// rem_dir_remove, rem_name_number, rem_name_text, rem_path_copy and rem_file_reopen.
//
// Invariants:
//  1. Everything changed since the last commit lives in memory and in the store's uncommitted
//     state; commit writes directory, name table and header and then commits the store.
//  2. A commit refused for a limit (4096 resources, 2047 names) leaves the stored file as at
//     its last commit.
//  3. Name numbers never change while the file exists: the name table only grows.
//  4. Stored fields are read into fixed slots and never copied beyond them.
//
// States: new (remfcr, closing deletes the file) -> committed (remfco) -> closed (remfcl).
#include <cstdio>
#include <cstring>

#include "rem_file.h"
#include "ros.h"
#include "ut_memory.h"

namespace {

// The header's layout adds up to 310 bytes: an 8-byte tag, ten 4-byte fields (to 48), a 2-byte
// field count (to 50), a 256-byte description (to 306) and a 4-byte language. load_header and
// save_header use these offsets as plain numbers, so a change here has to be made in both.
constexpr int header_size = 310;
// The most bytes one stored entry is taken to need. The start and end bytes and three tagged words
// come to 17 and the texts' tags and terminators to 6, which leaves 141 for the characters of the
// three texts.
constexpr int entry_max = 164;
// The directory is read through a buffer of 128 × 164 = 20992 bytes, so its memory use does not
// grow with the number of resources.
constexpr int window = 128 * entry_max;
constexpr int max_entries = 4096;
constexpr uint32_t header_app = 1;
const char header_key[] = "headerfield";

// High byte first whatever the machine's own order: 0x01020304 is stored as 01 02 03 04. get32 is
// the inverse.
void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t get32(const uint8_t *p)
{
    // The bytes are widened to uint32_t before the shift, because a byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The two hashes are joined by OR before the remainder: 100 | 5 = 101 gives bucket 0. Find, insert
// and remove must go through this one function, or an entry would be looked for in the wrong
// chain.
int bucket_of(const char *name, const char *type) { return (remhsh(type) | remhsh(name)) % 101; }

// Cuts the text to size - 1 characters and fills the rest of the slot with zeros; a null text
// gives an empty slot. The size must be at least 1.
void copy_slot(char *slot, size_t size, const char *text)
{
    std::strncpy(slot, text ? text : "", size - 1);
    slot[size - 1] = 0;
}

void free_directory(ut_context *ctx, rem_resource_file *f)
{
    // The loop variable is a reference to the bucket itself, so each chain head ends as null and
    // the directory can be filled or freed again straight away.
    for (auto &b : f->buckets)
        while (b) {
            rem_dir_entry *next = b->next;
            sutmmfr(ctx, b);
            b = next;
        }
    f->entry_count = 0;
}

void free_names(ut_context *ctx, rem_resource_file *f)
{
    rem_record *rec = rem_get(ctx);
    for (auto &b : f->name_buckets)
        while (b) {
            rem_name_ref *next = b->next;
            // Cells go back to the pool in the manager's record, which the open files share, while
            // the name blocks below belong to this file and go back to the memory manager.
            rem_cell_give(rec->name_cells, b);
            b = next;
        }
    while (f->first_names) {
        rem_name_block *next = f->first_names->next;
        sutmmfr(ctx, f->first_names);
        f->first_names = next;
    }
    f->last_names = nullptr;
    // Numbering starts again at 0, so the table may be refilled only in its stored order, as
    // read_names does.
    f->name_count = 0;
}

// Adds a name at the next number; -1 when out of memory.
int32_t add_name(ut_context *ctx, rem_resource_file *f, const char *name)
{
    rem_name_block *b = f->last_names;
    // A name's number is its position: block number / 128, slot number % 128. Blocks are therefore
    // filled completely and appended at the tail; number 130 is slot 2 of the second block.
    if (!b || b->used == 128) {
        auto *nb = static_cast<rem_name_block *>(sutmmal(ctx, sizeof(rem_name_block)));
        if (!nb) {
            remep(ctx, REM_NO_MEMORY);
            return -1;
        }
        std::memset(nb, 0, sizeof *nb);
        if (b) b->next = nb;
        else f->first_names = nb;
        f->last_names = b = nb;
    }
    auto *cell = static_cast<rem_name_ref *>(rem_cell_take(ctx, rem_get(ctx)->name_cells));
    // The cell is taken before the slot is filled, so a failure here uses up neither a slot nor a
    // number. A block just added stays linked and empty, and the next call fills it.
    if (!cell) return -1;
    copy_slot(b->slots[b->used++], 32, name);
    cell->number = f->name_count++;
    // The hash is taken from the cut text in the slot, not from the argument, so that
    // rem_name_number, which also cuts first, finds the same bucket for a long name.
    rem_name_ref *&bucket = f->name_buckets[remhsh(b->slots[b->used - 1]) % 43];
    cell->next = bucket;
    bucket = cell;
    return cell->number;
}

// Hands back the store's own status, where 1 is success; callers must compare with 1 and not with
// 0. A failure has already been pushed here.
int32_t read_store(ut_context *ctx, rem_resource_file *f, int32_t lf, long offset, long count, void *buffer)
{
    int32_t r = rorlrd(ctx, f->store.store, lf, offset, count, buffer);
    if (r != 1) rem_store_failed(ctx, r);
    return r;
}

int32_t write_store(ut_context *ctx, rem_resource_file *f, int32_t lf, long offset, long count, const void *buffer)
{
    int32_t r = rorlwr(ctx, f->store.store, lf, offset, count, buffer);
    if (r != 1) rem_store_failed(ctx, r);
    return r;
}

// Reads one tagged field's text into its slot; false when the window ends first.
bool read_text(const uint8_t *p, size_t n, size_t *at, char *slot, size_t size)
{
    size_t i = 0;
    // A text longer than its slot is still consumed to its terminator, so the next tag is read
    // from the right place: with a 4-byte slot, "abcdef" leaves "abc" and moves the position on by
    // 7.
    while (*at < n && p[*at]) {
        if (i + 1 < size) slot[i++] = static_cast<char>(p[*at]);
        ++*at;
    }
    slot[i] = 0;
    if (*at >= n) return false;
    ++*at;
    return true;
}

// Reads the stored directory; 0 or 1 (entries read so far freed).
int32_t read_directory(ut_context *ctx, rem_resource_file *f)
{
    free_directory(ctx, f);
    long length = rorlen(ctx, f->store.store, f->directory_lf);
    if (length < 0) {
        remep(ctx, REM_STORE_FAILED);
        return 1;
    }
    // An empty directory is stored as no bytes at all, without the leading next_group word, so
    // next_group keeps the value it has in memory. A length of 1 to 3 cannot hold that word and is
    // refused.
    if (length == 0) return 0;
    if (length < 4) return 1;
    auto *buf = static_cast<uint8_t *>(sutmmal(ctx, window));
    if (!buf) {
        remep(ctx, REM_NO_MEMORY);
        return 1;
    }
    // Three positions are kept: base is the offset in the stored directory of the buffer's first
    // byte, n the number of bytes in the buffer, and at the reading position within it. The
    // absolute position is base + at.
    long base = 0;
    size_t n = static_cast<size_t>(length < window ? length : window);
    if (read_store(ctx, f, f->directory_lf, 0, static_cast<long>(n), buf) != 1) {
        sutmmfr(ctx, buf);
        return 1;
    }
    f->next_group = static_cast<int32_t>(get32(buf));
    size_t at = 4;
    int32_t result = 0;
    while (base + static_cast<long>(at) < length) {
        // When fewer than 164 bytes remain in the buffer and more are stored, the buffer is
        // reloaded starting at the current entry. With at = 20900 and n = 20992, 92 bytes remain,
        // so base moves up by 20900 and at returns to 0. Without this an entry lying across the
        // buffer's end would look cut off.
        if (n - at < entry_max && base + static_cast<long>(n) < length) {
            base += static_cast<long>(at);
            long rest = length - base;
            n = static_cast<size_t>(rest < window ? rest : window);
            at = 0;
            if (read_store(ctx, f, f->directory_lf, base, static_cast<long>(n), buf) != 1) {
                result = 1;
                break;
            }
        }
        // An entry starts with a zero byte; anything else ends the directory, and the entries read
        // before it are kept.
        if (buf[at] != 0x00) break;
        ++at;
        auto *e = static_cast<rem_dir_entry *>(sutmmal(ctx, sizeof(rem_dir_entry)));
        if (!e) {
            remep(ctx, REM_NO_MEMORY);
            result = 1;
            break;
        }
        // Fields may come in any order or be absent, so the entry is zeroed first: a missing text
        // reads as empty and a missing number as 0.
        std::memset(e, 0, sizeof *e);
        bool ok = true, done = false;
        while (ok && !done) {
            if (at >= n) {
                ok = false;
                break;
            }
            uint8_t tag = buf[at++];
            switch (tag) {
            case 0x01: done = true; break;
            case 0x02: ok = read_text(buf, n, &at, e->name, sizeof e->name); break;
            case 0x03: ok = read_text(buf, n, &at, e->type, sizeof e->type); break;
            case 0x04: ok = read_text(buf, n, &at, e->description, sizeof e->description); break;
            case 0x05:
            case 0x06:
            case 0x07:
                if (n - at < 4) {
                    ok = false;
                    break;
                }
                (tag == 0x05 ? e->content_lf : tag == 0x06 ? e->string_group : e->string_count) =
                    static_cast<int32_t>(get32(buf + at));
                at += 4;
                break;
            default: break;
            }
        }
        if (!ok) {
            // A damaged entry that runs past its window ends the directory where it stands.
            sutmmfr(ctx, e);
            break;
        }
        // Insertion is at the head of the bucket, so entries sharing a bucket change places with
        // each save and load. The stored order has no meaning.
        rem_dir_insert(f, e);
    }
    sutmmfr(ctx, buf);
    // A failed read or allocation discards the partial directory, whereas a damaged entry ends the
    // loop with result 0 and keeps the entries before it.
    if (result) free_directory(ctx, f);
    return result;
}

void read_names(ut_context *ctx, rem_resource_file *f)
{
    free_names(ctx, f);
    long length = rorlen(ctx, f->store.store, f->names_lf);
    if (length <= 0) return;
    // The extra byte takes a terminator, so strlen stops inside the buffer even when the last
    // stored name has none.
    auto *buf = static_cast<char *>(sutmmal(ctx, static_cast<size_t>(length) + 1));
    if (!buf) return;
    if (rorlrd(ctx, f->store.store, f->names_lf, 0, length, buf) == 1) {
        buf[length] = 0;
        for (long at = 0; at < length;) {
            size_t len = std::strlen(buf + at);
            // Names are added in stored order and without a search for duplicates, since each must
            // get its old number back: "alpha" and "beta" stored in that order become 0 and 1.
            if (add_name(ctx, f, buf + at) < 0) break;
            at += static_cast<long>(len) + 1;
        }
    }
    sutmmfr(ctx, buf);
}

// Looks up the object id filed under the header key. False pushes no error here, because
// save_header takes it as the sign to create the header.
bool find_header(ut_context *ctx, rem_store_record &s, int32_t *lf)
{
    rosObjMap map{};
    if (rorkfd(ctx, s.store, header_app, header_key, &map) != 1) return false;
    *lf = static_cast<int32_t>(map.objid);
    return true;
}

// Loads the header into the store record; 0 or 1.
int32_t load_header(ut_context *ctx, rem_store_record &s)
{
    int32_t lf;
    if (!find_header(ctx, s, &lf)) return 1;
    long length = rorlen(ctx, s.store, lf);
    if (length < 0) {
        remep(ctx, REM_STORE_FAILED);
        return 1;
    }
    uint8_t h[header_size] = {};
    // A shorter header is accepted: the bytes it lacks stay zero, and the language, being the last
    // field, becomes "___" when the header has fewer than 310 bytes.
    long n = length < header_size ? length : header_size;
    int32_t r = rorlrd(ctx, s.store, lf, 0, n, h);
    if (r != 1) {
        rem_store_failed(ctx, r);
        return 1;
    }
    std::memcpy(s.tag, h, 8);
    for (int i = 0; i < 10; ++i) s.fields[i] = get32(h + 8 + 4 * i);
    s.field_count = static_cast<uint16_t>(h[48] << 8 | h[49]);
    std::memcpy(s.description, h + 50, 256);
    if (n < header_size) std::memcpy(s.language, "___", 4);
    else {
        std::memcpy(s.language, h + 306, 4);
        s.language[3] = 0;
    }
    return 0;
}

int32_t save_header(ut_context *ctx, rem_store_record &s)
{
    int32_t lf;
    // The first save gets an object id, files it under the header key and commits that before
    // writing the header's bytes. remfco has written the directory and names by then, so this
    // commit takes them along; their limits must be tested earlier, as they are.
    if (!find_header(ctx, s, &lf)) {
        lf = rorlid(ctx, s.store);
        int32_t r = rorkin(ctx, s.store, header_app, header_key, 0, static_cast<uint32_t>(lf), nullptr);
        if (r != 1) {
            rem_store_failed(ctx, r);
            return 1;
        }
        r = rorcmt(ctx, s.store);
        if (r != 1) {
            rem_store_failed(ctx, r);
            return 1;
        }
    }
    uint8_t h[header_size] = {};
    std::memcpy(h, s.tag, 8);
    for (int i = 0; i < 10; ++i) put32(h + 8 + 4 * i, s.fields[i]);
    h[48] = static_cast<uint8_t>(s.field_count >> 8);
    h[49] = static_cast<uint8_t>(s.field_count);
    std::memcpy(h + 50, s.description, 256);
    std::memcpy(h + 306, s.language, 4);
    rorlds(ctx, s.store, lf);
    int32_t r = rorlwr(ctx, s.store, lf, 0, header_size, h);
    if (r != 1) {
        rem_store_failed(ctx, r);
        return 1;
    }
    return 0;
}

int32_t write_directory(ut_context *ctx, rem_resource_file *f)
{
    // This comes before the test for an empty directory because it is the one thing done for it:
    // with no entries nothing is written afterwards, not even next_group.
    rorlds(ctx, f->store.store, f->directory_lf);
    if (f->entry_count == 0) return 0;
    if (f->entry_count > max_entries) return 1;
    // The buffer holds at most 128 entries' worth and is sized down for fewer: three entries take
    // 3 × 164 = 492 bytes.
    int32_t per = f->entry_count < 128 ? f->entry_count : 128;
    size_t size = static_cast<size_t>(per) * entry_max;
    if (size < 4) size = 4;
    auto *buf = static_cast<uint8_t *>(sutmmal(ctx, size));
    if (!buf) return remep(ctx, REM_NO_MEMORY);
    size_t used = 0;
    long offset = 0;
    int32_t result = 0;
    // next_group goes in front of the first entry, where read_directory takes it from bytes 0 to
    // 3.
    put32(buf, static_cast<uint32_t>(f->next_group));
    used = 4;
    auto text = [&](uint8_t tag, const char *t) {
        buf[used++] = tag;
        size_t len = strnlen(t, 79);
        std::memcpy(buf + used, t, len);
        used += len;
        buf[used++] = 0;
    };
    auto word = [&](uint8_t tag, int32_t v) {
        buf[used++] = tag;
        put32(buf + used, static_cast<uint32_t>(v));
        used += 4;
    };
    for (rem_dir_entry *b : f->buckets)
        for (rem_dir_entry *e = b; e && result == 0; e = e->next) {
            // The buffer is written out whenever a full-sized entry might not fit. With one entry
            // it has 164 bytes, 4 already used, so next_group is written alone and the entry
            // starts at offset 4. The pieces join without gaps, so the reader need not know where
            // they were split.
            if (size - used < entry_max) {
                if (write_store(ctx, f, f->directory_lf, offset, static_cast<long>(used), buf) != 1) result = 1;
                offset += static_cast<long>(used);
                used = 0;
                if (result) break;
            }
            buf[used++] = 0x00;
            text(0x02, e->name);
            text(0x03, e->type);
            text(0x04, e->description);
            word(0x05, e->content_lf);
            word(0x06, e->string_group);
            word(0x07, e->string_count);
            buf[used++] = 0x01;
        }
    if (result == 0 && used > 0 && write_store(ctx, f, f->directory_lf, offset, static_cast<long>(used), buf) != 1)
        result = 1;
    sutmmfr(ctx, buf);
    return result;
}

int32_t write_names(ut_context *ctx, rem_resource_file *f)
{
    rorlds(ctx, f->store.store, f->names_lf);
    if (f->name_count == 0) return 0;
    // The limit counts a full 32-byte slot for each name: 2047 × 32 = 65504 passes and 2048 × 32 =
    // 65536 does not. The names are packed when written, so the stored table is usually smaller.
    if (static_cast<long>(f->name_count) * 32 > 65535) return 1;
    auto *buf = static_cast<char *>(sutmmal(ctx, static_cast<size_t>(f->name_count) * 32));
    if (!buf) return remep(ctx, REM_NO_MEMORY);
    size_t used = 0;
    for (rem_name_block *b = f->first_names; b; b = b->next)
        for (int i = 0; i < b->used; ++i) {
            // Each name is stored with its terminator and in number order, which is what lets
            // read_names work the numbers out again without storing them.
            size_t len = std::strlen(b->slots[i]) + 1;
            std::memcpy(buf + used, b->slots[i], len);
            used += len;
        }
    int32_t r = write_store(ctx, f, f->names_lf, 0, static_cast<long>(used), buf) == 1 ? 0 : 1;
    sutmmfr(ctx, buf);
    return r;
}

}  // namespace

// The copy comes from the memory manager and is the caller's to free with sutmmfr. A null result
// pushes no error here; the callers in this file report it.
char *rem_path_copy(ut_context *ctx, const char *path)
{
    size_t len = std::strlen(path);
    auto *p = static_cast<char *>(sutmmal(ctx, len + 1));
    if (p) std::memcpy(p, path, len + 1);
    return p;
}

namespace {

roi_store *open_store(ut_context *ctx, const char *path, int32_t write_mode, const char *sharing)
{
    return roropn2(ctx, path, nullptr, nullptr, 0, write_mode == 1 ? "w" : "r", sharing, nullptr, nullptr,
                   nullptr, nullptr);
}

// Gives a zeroed record already linked at the head of the manager's list, so first_file is the
// newest. The caller must have checked that the context has a manager record.
rem_resource_file *new_file(ut_context *ctx)
{
    auto *f = static_cast<rem_resource_file *>(sutmmal(ctx, sizeof(rem_resource_file)));
    if (!f) {
        remep(ctx, REM_NO_MEMORY);
        return nullptr;
    }
    std::memset(f, 0, sizeof *f);
    rem_record *rec = rem_get(ctx);
    f->next = rec->first_file;
    if (rec->first_file) rec->first_file->prev = f;
    else rec->last_file = f;
    rec->first_file = f;
    return f;
}

// Takes the file out of the list without freeing it; remfcl frees it afterwards.
void unlink_file(ut_context *ctx, rem_resource_file *f)
{
    rem_record *rec = rem_get(ctx);
    if (f->prev) f->prev->next = f->next;
    else rec->first_file = f->next;
    if (f->next) f->next->prev = f->prev;
    else rec->last_file = f->prev;
}

}  // namespace

// Opens the store again at the path and write mode held in the file. On failure the file stays
// listed with a null store, a state that commit, roll back and rename answer with 1.
bool rem_file_reopen(ut_context *ctx, rem_resource_file *f, int32_t shared)
{
    f->store.store = open_store(ctx, f->store.path, f->write_mode, shared ? "s" : "n");
    return f->store.store != nullptr;
}

rem_dir_entry *rem_dir_find(rem_resource_file *f, const char *name, const char *type)
{
    for (rem_dir_entry *e = f->buckets[bucket_of(name, type)]; e; e = e->next)
        if (std::strcmp(e->name, name) == 0 && std::strcmp(e->type, type) == 0) return e;
    return nullptr;
}

// The directory takes over the entry, which must come from sutmmal because free_directory releases
// it with sutmmfr. Duplicates are not looked for; of two equal entries the later one is found
// first.
void rem_dir_insert(rem_resource_file *f, rem_dir_entry *e)
{
    rem_dir_entry *&b = f->buckets[bucket_of(e->name, e->type)];
    e->next = b;
    b = e;
    f->entry_count++;
}

// Unlinks the entry and leaves freeing it to the caller. The bucket is worked out from the entry's
// name and type, so these must not change while it is in the directory.
void rem_dir_remove(rem_resource_file *f, rem_dir_entry *e)
{
    for (rem_dir_entry **p = &f->buckets[bucket_of(e->name, e->type)]; *p; p = &(*p)->next)
        if (*p == e) {
            *p = e->next;
            f->entry_count--;
            return;
        }
}

// Finds or adds: an unknown name gets the next number, and -1 means there was no memory. The name
// is cut to 31 characters first, so two names that differ only after that share one number.
int32_t rem_name_number(ut_context *ctx, rem_resource_file *f, const char *name)
{
    char key[32];
    copy_slot(key, sizeof key, name);
    for (rem_name_ref *c = f->name_buckets[remhsh(key) % 43]; c; c = c->next) {
        const char *t = rem_name_text(f, c->number);
        if (t && std::strcmp(t, key) == 0) return c->number;
    }
    return add_name(ctx, f, key);
}

const char *rem_name_text(rem_resource_file *f, int32_t number)
{
    if (number < 0) return nullptr;
    rem_name_block *b = f->first_names;
    // Number 300 goes 300 / 128 = 2 blocks on and is slot 44 there. The pointer given back lies
    // inside the block and lasts until free_names runs.
    for (int32_t i = number / 128; b && i > 0; --i) b = b->next;
    if (!b || number % 128 >= b->used) return nullptr;
    return b->slots[number % 128];
}

namespace {

// The store of a request's file opened as remfop opens it; null, with the error given, when
// the request names none or the store cannot be opened.
roi_store *open_requested(ut_context *ctx, const rem_file_request *q, int32_t *write_mode)
{
    // Without a manager record the null comes back with no error pushed, unlike the two failures
    // below.
    if (!rem_get(ctx)) return nullptr;
    if (!q || !(q->mask & 0x01) || !q->path) {
        remep(ctx, REM_MISSING_FIELD);
        return nullptr;
    }
    *write_mode = (q->mask & 0x02) ? q->write_mode : 0;
    // Sharing has three values: "d" when the request leaves it open, "s" for shared and "n" for
    // not shared.
    const char *sharing = !(q->mask & 0x10) ? "d" : q->shared ? "s" : "n";
    roi_store *store = open_store(ctx, q->path, *write_mode, sharing);
    if (!store) remep(ctx, REM_STORE_FAILED);
    return store;
}

// Whether the open store holds a resource file's header (read into `s`); when it does not, the
// store is closed, with the error given for a header that is there but not a resource file's.
bool resource_header(ut_context *ctx, rem_store_record &s)
{
    int32_t loaded = load_header(ctx, s);
    // The comparison covers 8 bytes, the terminator included, so a longer tag that merely begins
    // with RESFILE does not match.
    if (loaded == 0 && std::memcmp(s.tag, "RESFILE", 8) == 0) return true;
    rorcls(ctx, s.store);
    if (loaded == 0) remep(ctx, REM_NOT_RESOURCE_FILE);
    return false;
}

}  // namespace

// Answers 1 or 0 using a store record on the stack, so no file joins the manager's list and the
// store is closed again on each path.
int32_t rem_file_opens(ut_context *ctx, const rem_file_request *q)
{
    rem_store_record s{};
    s.store = open_requested(ctx, q, &s.write_mode);
    if (!s.store || !resource_header(ctx, s)) return 0;
    // The directory's length is asked as remfop's read of it asks it, so that a file without
    // one leaves the error it leaves there; its entries are not read.
    if (rorlen(ctx, s.store, static_cast<int32_t>(s.fields[1])) < 0) remep(ctx, REM_STORE_FAILED);
    // As a file remfop opened and remfcl let go: opened, whatever its close says.
    rorcls(ctx, s.store);
    return 1;
}

// Until the record is copied into the file, each failure has to close the store itself; from then
// on the file owns both the store and the path, and remfcl releases them.
rem_resource_file *remfop(ut_context *ctx, const rem_file_request *q)
{
    rem_store_record s{};
    s.store = open_requested(ctx, q, &s.write_mode);
    if (!s.store) return nullptr;
    s.write_class = s.read_class = 4;
    // Texts are read in the process's language when the file has a table for it.
    char language[8];
    if (rem_current_language(language) == 0 && std::strlen(language) <= 3) {
        char table[24];
        std::snprintf(table, sizeof table, "ROSSTRINGS_%s", language);
        // A result of 0 means the file has no string table for the language, and reading stays
        // with class 4. Writing keeps class 4 in either case.
        if (int32_t id = rorssf(ctx, s.store, table)) s.read_class = static_cast<uint8_t>(id);
    }
    if (!resource_header(ctx, s)) return nullptr;
    s.path = rem_path_copy(ctx, q->path);
    rem_resource_file *f = s.path ? new_file(ctx) : nullptr;
    if (!f) {
        if (!s.path) remep(ctx, REM_NO_MEMORY);
        sutmmfr(ctx, s.path);
        rorcls(ctx, s.store);
        return nullptr;
    }
    f->store = s;
    f->write_mode = s.write_mode;
    // The header's first two fields locate the name table and the directory, so they must be
    // copied before the two reads below.
    f->names_lf = static_cast<int32_t>(s.fields[0]);
    f->directory_lf = static_cast<int32_t>(s.fields[1]);
    read_directory(ctx, f);
    read_names(ctx, f);
    return f;
}

// Creates the store and then opens it as a separate step, so a failure after creation must also
// delete the file from disk, which is why the later exits call rordst.
rem_resource_file *remfcr(ut_context *ctx, const rem_file_request *q)
{
    if (!rem_get(ctx)) return nullptr;
    if (!q || !(q->mask & 0x01) || !q->path) {
        remep(ctx, REM_MISSING_FIELD);
        return nullptr;
    }
    const char *first = (q->mask & 0x04) && q->first_code ? q->first_code : "qRES";
    const char *second = (q->mask & 0x08) ? q->second_code : nullptr;
    // Without a choice the file is made shared: the store then keeps uncommitted changes apart
    // from the file, so that closing without commit and roll back leave it as last committed.
    int shared = (q->mask & 0x10) ? q->shared != 0 : 1;
    int32_t r = rorcre(ctx, q->path, first, second, 0, 0, shared, 0, 0, nullptr);
    if (r != 1) {
        rem_store_failed(ctx, r);
        return nullptr;
    }
    rem_store_record s{};
    s.write_mode = 1;
    s.store = open_store(ctx, q->path, 1, "d");
    if (!s.store) {
        remep(ctx, REM_STORE_FAILED);
        rordst(ctx, q->path);
        return nullptr;
    }
    std::memcpy(s.tag, "RESFILE", 8);
    char language[8];
    // At most three letters and the terminator fill the 4-byte language field exactly; a longer or
    // missing abbreviation gives "US".
    if (rem_current_language(language) == 0 && std::strlen(language) <= 3) std::memcpy(s.language, language, 4);
    else std::memcpy(s.language, "US", 3);
    s.write_class = s.read_class = 4;
    s.path = rem_path_copy(ctx, q->path);
    rem_resource_file *f = s.path ? new_file(ctx) : nullptr;
    if (!f) {
        if (!s.path) remep(ctx, REM_NO_MEMORY);
        sutmmfr(ctx, s.path);
        rorcls(ctx, s.store);
        rordst(ctx, q->path);
        return nullptr;
    }
    f->store = s;
    f->write_mode = 1;
    // These are just ids: the directory and name table are not written until remfco. The ids are
    // copied into the header fields so that the saved header leads remfop to them.
    f->directory_lf = rorlid(ctx, s.store);
    f->names_lf = rorlid(ctx, s.store);
    f->store.fields[0] = static_cast<uint32_t>(f->names_lf);
    f->store.fields[1] = static_cast<uint32_t>(f->directory_lf);
    f->store.field_count = 2;
    f->new_file = 1;
    return f;
}

int32_t remfco(ut_context *ctx, rem_resource_file *f)
{
    if (!f || !f->store.store || f->write_mode != 1) return 1;
    // Each step runs only if the one before succeeded, so a refused directory or name table never
    // reaches the header or the commit. A file not opened for writing is turned away above.
    int32_t result = write_directory(ctx, f);
    if (result == 0) result = write_names(ctx, f);
    if (result == 0) result = save_header(ctx, f->store);
    if (result == 0) {
        int32_t r = rorcmt(ctx, f->store.store);
        if (r != 1) {
            rem_store_failed(ctx, r);
            result = 1;
        }
    }
    f->new_file = 0;
    return result;
}

int32_t remfca(ut_context *ctx, rem_resource_file *f)
{
    if (!f || !f->store.store) return 1;
    int32_t result = 0;
    int32_t r = rorrll(ctx, f->store.store);
    if (r != 1) {
        rem_store_failed(ctx, r);
        result = 1;
    } else if (!f->new_file) {
        // A new file has no saved header to go back to, so its record in memory is kept. For
        // others this also undoes a description set since the last commit.
        load_header(ctx, f->store);
    }
    free_directory(ctx, f);
    // The directory is rebuilt from the rolled-back store. The name table is left alone, so names
    // added since the last commit keep their numbers.
    read_directory(ctx, f);
    return result;
}

// On failure the file stays allocated and listed, so the caller still holds it and may call again.
// Nothing is committed here.
int32_t remfcl(ut_context *ctx, rem_resource_file *f)
{
    if (!f) return 1;
    if (f->new_file) {
        if (f->store.store) {
            int32_t r = rorcls(ctx, f->store.store);
            if (r != 1) {
                rem_store_failed(ctx, r);
                return 1;
            }
            // Clearing the pointer lets a second call, made after the deletion failed, skip the
            // close and try only the deletion again.
            f->store.store = nullptr;
        }
        int32_t r = rordst(ctx, f->store.path);
        if (r != 1) {
            rem_store_failed(ctx, r);
            return 1;
        }
    } else if (f->store.store && rorcls(ctx, f->store.store) != 1) {
        return 1;
    }
    // The path is released only now because deleting a new file needs it.
    sutmmfr(ctx, f->store.path);
    free_directory(ctx, f);
    free_names(ctx, f);
    unlink_file(ctx, f);
    sutmmfr(ctx, f);
    return 0;
}

int32_t remfrn(ut_context *ctx, rem_resource_file *f, const char *new_path)
{
    if (!f || !f->store.store || !new_path) return 1;
    // The sharing mode is asked for while the store is still open, since the store must be closed
    // for the rename and then opened again the same way.
    int32_t shared = rorsmg(ctx, f->store.store);
    int32_t r = rorcls(ctx, f->store.store);
    if (r != 1) {
        rem_store_failed(ctx, r);
        return 1;
    }
    f->store.store = nullptr;
    bool renamed = false;
    char *p = rem_path_copy(ctx, new_path);
    if (!p) remep(ctx, REM_NO_MEMORY);
    else if (std::rename(f->store.path, p) != 0) {
        remep(ctx, REM_RENAME_REFUSED);
        sutmmfr(ctx, p);
    } else {
        sutmmfr(ctx, f->store.path);
        f->store.path = p;
        renamed = true;
    }
    // The reopening uses whichever path the file now holds: the new one after a rename, the old
    // one after a refusal. A refused rename therefore still gives 1 but leaves the file open when
    // the reopening succeeds.
    bool reopened = rem_file_reopen(ctx, f, shared);
    return renamed && reopened ? 0 : 1;
}

int32_t remfsd(ut_context *, rem_resource_file *f, const char *text)
{
    if (!f) return 1;
    std::memset(f->store.description, 0, 256);
    // The field holds 256 bytes and a text that fills it has no terminator, so readers must go by
    // the size. The change stays in memory until remfco saves the header; a null text clears it.
    std::strncpy(f->store.description, text ? text : "", 256);
    return 0;
}

int32_t remfgd(ut_context *, rem_resource_file *f, int32_t size, char *buffer)
{
    if (!f || size < 1 || !buffer) return 1;
    size_t n = size < 256 ? static_cast<size_t>(size) : 256;
    // Copied by size, not as a string, because a full description has no terminator. A buffer of
    // 10 receives 9 characters and the terminator set below.
    std::memcpy(buffer, f->store.description, n);
    buffer[size - 1] = 0;
    return 0;
}
