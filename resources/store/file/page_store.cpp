// Page-file store create, open, commit, flush, rollback and close, the back end's start and
// end (roiini, roitrm), identifiers and the default callbacks.
//
// States of a store: open for reading (mode 1) or writing (mode 3) from roiopn until roicls
// (mode 8, then freed). A shadowed store's changes live in the shadow file until roicmt copies
// them in (page_io.cpp), roirll throws them away, or roicls discards what was not committed.
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "page_file.h"
#include "../store_memory.h"

using namespace ros;

namespace ros {

// Memory taken here comes from the callbacks kept in the store, so it must go back through
// store_free with the same store. The store record, its path and its cursors come from sys_alloc
// instead and must not be mixed with it.
void *store_alloc(roi_store *ps, size_t n) { return ps->alloc(ps->alloc_user, n); }
void store_free(roi_store *ps, void *p)
{
    if (p) ps->free(ps->alloc_user, p);
}

// The openers return only a pointer, so the reason for a failure is left here: status rosFILEERR
// with the file layer's error in detail, or status 0 with a ros code in detail. 1 and 1 mean a
// plain success.
static void set_status(Library *lib, int32_t status, int32_t detail)
{
    lib->status = status;
    lib->detail = detail;
}

static void unregister(Library *lib, roi_store *ps)
{
    auto &v = *lib->stores;
    v.erase(std::remove(v.begin(), v.end(), ps), v.end());
}

// On failure the file stays the caller's to close. On success the store is listed in the library,
// and free_store must undo it.
static roi_store *new_store(ut_context *ctx, File *f, const char *path, void *storage, const char *kind,
                            void *user, ros_alloc_fn a, ros_realloc_fn r, ros_free_fn fr)
{
    roi_store *ps = static_cast<roi_store *>(sys_alloc(ctx, sizeof(roi_store)));
    if (!ps) return nullptr;
    std::memset(static_cast<void *>(ps), 0, sizeof *ps);
    ps->self = ps;
    ps->file = f;
    ps->walk_status = 1;
    // Caller callbacks count only when both an allocator and a free function are given; otherwise
    // the whole default set is used, so memory never passes between two allocators.
    if (a && fr) {
        ps->alloc_user = user; ps->alloc = a; ps->realloc = r; ps->free = fr;
    } else {
        ps->alloc_user = ctx; ps->alloc = srosmal; ps->realloc = srosmra; ps->free = srosmfr;
    }
    ps->compare = [](ut_context *c, const uint8_t *s, const uint8_t *e) { return roircm(c, s, e); };
    ps->split = nullptr;
    ps->dump = [](ut_context *c, const uint8_t *b) { roirdm(c, b); };
    ps->compound = storage || (kind && std::strcmp(kind, "OLE2STG") == 0);
    ps->storage = storage;
    size_t n = std::strlen(path) + 1;
    ps->path = static_cast<char *>(sys_alloc(ctx, n));
    if (!ps->path) { sys_free(ctx, ps); return nullptr; }
    std::memcpy(ps->path, path, n);
    // The record is zeroed raw memory on which no constructor runs, so the vector is held by
    // pointer and free_store deletes it.
    ps->ext = new std::vector<ExtBlock>();
    ps->ext_current = -1;
    // Zero is a valid descriptor, so the zero left by memset could not stand for "no journal".
    ps->journal_fd = -1;
    ps->lf_threshold = 0x2300000;
    ps->code_vsn = packed_version(CODE_TAG + 3);
    library(ctx)->stores->push_back(ps);
    return ps;
}

// Closes the journal but not the page file, which callers close first. The store leaves the
// library's list before its memory goes, so the list holds no dangling pointer.
static void free_store(ut_context *ctx, roi_store *ps)
{
    close_journal(ps);
    unregister(library(ctx), ps);
    for (auto &c : ps->cursors) { sys_free(ctx, c); c = nullptr; }
    delete ps->ext;
    sys_free(ctx, ps->path);
    ps->path = nullptr;
    ps->mode = 8;
    sys_free(ctx, ps);
}

// Whether the header's first twelve bytes are a format tag as every build writes one.
static bool format_tag(const uint8_t *h)
{
    // The zero byte required at index 11 also ends the tag as a C string, so the later strchr and
    // strcmp on the header stop inside these twelve bytes.
    if (std::memcmp(h, "ROS.", 4) != 0 || h[11] != 0) return false;
    return std::all_of(h + 4, h + 11, [](uint8_t c) { return c >= '0' && c <= '9'; });
}

// Opens the file, checks the header, then loads the root page and positions on the first entry.
// Returns null on failure with the reason in the library status. A non-null result can still carry
// status 0 with rosVERSION, so callers who care must look at both.
roi_store *roiopn(ut_context *ctx, void *storage, const char *path, const char *kind, const char *, uint16_t attr,
                  const char *mode, const char *shadow, void *user, ros_alloc_fn a, ros_realloc_fn r,
                  ros_free_fn fr)
{
    Library *lib = library(ctx);
    if (!lib || !path) return nullptr;
    bool compound = storage || (kind && std::strcmp(kind, "OLE2STG") == 0);
    bool write = mode && mode[0] == 'w' && (mode[1] == 0 || mode[1] != 'c');
    int32_t err;
    File *f;
    if (mode && mode[0] == 'w' && mode[1] == 'c')  // "wc" truncates; the header read then fails
        f = file_create(path, compound, storage, memory_files(lib, attr), &err);
    else
        f = file_open(path, compound, storage, write, memory_files(lib, attr), &err);
    set_status(lib, 1, 1);
    if (!f) {
        set_status(lib, rosFILEERR, err);
        return nullptr;
    }
    roi_store *ps = new_store(ctx, f, path, storage, kind, user, a, r, fr);
    if (!ps) {
        file_close(f);
        set_status(lib, 0, rosNOMEM);
        return nullptr;
    }
    ps->mode = write ? 3 : 1;
    // Serves the failures after the store exists. It closes the file before free_store releases
    // the record that holds the file pointer, and it does not release a page slot.
    auto fail = [&](int32_t code) -> roi_store * {
        set_status(lib, 0, code);
        file_close(ps->file);
        free_store(ctx, ps);
        return nullptr;
    };
    // At most two passes: when the first finds a pending commit and recovery succeeds, the header
    // is read again and every check repeated on what the file now holds. A flag still set on the
    // second pass refuses the file.
    for (int attempt = 0;; attempt++) {
        if (file_read(f, 0, lib->scratch, 512) != 1) return fail(rosREAD);
        convert_in('c', lib->scratch, ps->header, 512);
        if (gu16(ps->header + HDR_BOM) != 0x0102) return fail(rosBYTEORDER);
        static const uint8_t check[5] = {12, 1, 10, 13, 2};
        if (std::memcmp(ps->header + HDR_CHECK, check, 5) != 0) return fail(rosXLATE);
        // The version check reads the tag from its dot on: a tag that is not "ROS", a dot,
        // seven digits and a zero byte is no version of this format but a damaged header.
        if (!format_tag(ps->header)) return fail(rosINCONSIST);
        const char *dot = std::strchr(reinterpret_cast<char *>(ps->header), '.');
        const char *mine = CODE_TAG + 3;
        // Both strings are a dot and seven digits, so text order is numeric order. A file newer
        // than this code only sets the status; opening goes on.
        if (dot && std::strcmp(mine, dot) < 0) set_status(lib, 0, rosVERSION);
        if (gu16(ps->header + HDR_PAGESIZE) != PAGE) return fail(rosPAGESIZE);
        if (ps->header[HDR_PENDING] == 0) break;
        // An interrupted commit: finish it from its journal, or refuse the file.
        if (attempt > 0 || recover_commit(ctx, ps) != 1) return fail(rosCOMMITPEND);
    }
    const char *dot = std::strchr(reinterpret_cast<char *>(ps->header), '.');
    ps->file_vsn = packed_version(dot ? dot : "");
    ps->kind = (char)ps->header[HDR_KIND];
    if (ps->kind != 'r' && ps->kind != 'R') return fail(rosINCONSIST);
    ps->nodup = ps->header[HDR_NODUP];
    // Null or "d" follows the flag stored in the header, "s" turns shadowing on, and other text,
    // such as "n", turns it off.
    if (!shadow) shadow = "d";
    ps->shadowing = std::strcmp(shadow, "d") == 0 ? ps->header[HDR_SHADOW] != 0 : std::strcmp(shadow, "s") == 0;
    // By now no commit is pending, so a journal still lying at this path is stale and can be
    // removed before the store writes its own.
    if (ps->shadowing && ps->mode == 3) {
        if (make_shadow_table(ctx) != 1) return fail(rosNOMEM);
        ::unlink(journal_path(path).c_str());
    }
    ps->level = 0;
    // The header fills the first page, so the root sits at offset PAGE. An offset of -1 means no
    // entry has been chosen in it yet.
    ps->path_page[0] = PAGE;
    ps->path_off[0] = -1;
    int32_t why = rosNOMEM;
    ps->root = get_page(ctx, ps, PAGE, ps->kind, &why);
    if (!ps->root) return fail(why);
    if (roifst(ctx, ps) != 1) {
        // The root's slot is held from get_page on, and fail does not know of it, so it is given
        // back here first.
        release_slot(ctx, ps->root);
        return fail(rosINCONSIST);
    }
    return ps;
}

// Lays out three pages: header at 0, an empty root at PAGE and a 16-byte anchor at 2 * PAGE. The
// store is closed again before returning, so callers must open it with roiopn. The result is 1 on
// success.
int32_t roicre3(ut_context *ctx, void *storage, const char *path, const char *kind, const char *, uint16_t attr,
                int selector, int nodup, int shadow, int logging, int32_t number)
{
    Library *lib = library(ctx);
    if (!lib || !path) return 0;
    bool compound = storage || (kind && std::strcmp(kind, "OLE2STG") == 0);
    int32_t err;
    File *f = file_create(path, compound, storage, memory_files(lib, attr), &err);
    lib->status = 1;
    if (!f) {
        set_status(lib, rosFILEERR, 0);
        return 0;
    }
    roi_store *ps = new_store(ctx, f, path, storage, kind, nullptr, nullptr, nullptr, nullptr);
    if (!ps) {
        file_close(f);
        set_status(lib, 0, rosNOMEM);
        return rosNOMEM;
    }
    ps->mode = 3;
    ps->nodup = (uint8_t)nodup;
    ps->kind = selector == 1 ? 'r' : 'R';
    uint8_t *h = ps->header;
    std::memset(h, 0, 512);
    std::memcpy(h, CODE_TAG, 12);
    // Both counters start at 1 because roipid and roinid return the current value and then add
    // one; 0 stays free for roipid to report failure.
    s32(h + HDR_NEXTCLASS, 1);
    s32(h + HDR_NEXTOBJ, 1);
    s32(h + HDR_ALLOC, 3 * PAGE);
    s32(h + HDR_FREE, -1);
    su16(h + HDR_PAGESIZE, PAGE);
    h[HDR_KIND] = ps->kind;
    h[HDR_LEVELS] = 1;
    h[HDR_NODUP] = (uint8_t)nodup;
    h[HDR_LOGGING] = (uint8_t)logging;
    h[HDR_SHADOW] = (uint8_t)shadow;
    su16(h + HDR_BOM, 0x0102);
    static const uint8_t check[5] = {12, 1, 10, 13, 2};
    std::memcpy(h + HDR_CHECK, check, 5);
    // The store number stays in the writer's (little-endian) order.
    uint8_t num[4] = {(uint8_t)number, (uint8_t)(number >> 8), (uint8_t)(number >> 16), (uint8_t)(number >> 24)};
    std::memcpy(h + HDR_NUMBER, num, 4);
    for (int i = 0; i < 255; i++) h[HDR_TABLE + i] = (uint8_t)i;
    ps->path_page[0] = -1;
    ps->path_off[0] = -1;
    // The shadow choice is recorded in the header for later opens, but creation itself writes
    // straight to the file.
    ps->shadowing = 0;

    std::vector<uint8_t> page(PAGE, 0);
    std::memcpy(page.data(), h, 512);
    convert_out('c', page.data(), lib->scratch, PAGE);
    int32_t r = file_write(f, 0, lib->scratch, PAGE);
    if (r != 1) {
        file_close(f);
        free_store(ctx, ps);
        return r;
    }
    int s = choose_slot(ctx, ps);
    if (s < 0) {
        file_close(f);
        free_store(ctx, ps);
        return s;
    }
    uint8_t *root = lib->slots[s]->page;
    std::memset(root + 16, 0, FREESPACE);
    s32(root, PAGE);
    s32(root + 4, -1);
    s16(root + 8, 0);
    root[12] = ps->kind;
    r = write_page(ctx, ps, PAGE, ps->kind, root, PAGE, false);
    // Released before the result is checked, so the slot is returned whether or not the write
    // worked.
    release_slot(ctx, root);
    if (r != 1) {
        file_close(f);
        free_store(ctx, ps);
        return r;
    }
    uint8_t anchor[16] = {};
    int32_t own = -2, next = -1;
    std::memcpy(anchor, &own, 4);
    std::memcpy(anchor + 4, &next, 4);
    uint16_t unused = FREESPACE;
    std::memcpy(anchor + 10, &unused, 2);
    anchor[12] = 'x';
    file_write(f, 2 * PAGE, anchor, 16);
    return roicls(ctx, ps);
}

// Writes pages first and the header after them. A shadowed store returns 1 untouched, since its
// changes may reach the file only through roicmt.
int32_t roifrc(ut_context *ctx, roi_store *ps)
{
    if (!ps || !ps->path) return rosNULL;
    if (ps->mode != 3 || ps->shadowing) return 1;
    int32_t r = flush_store(ctx, ps);
    if (r != 1) return r;
    uint8_t hdr[512];
    convert_out('c', ps->header, hdr, 512);
    return file_write(ps->file, 0, hdr, 512);
}

// Returns 0 for an unshadowed store, which has no shadow to throw away. Rereading the header also
// takes back its counters, so identifiers handed out since the file's header was written can be
// issued again.
int32_t roirll(ut_context *ctx, roi_store *ps)
{
    if (!ps || !ps->shadowing) return 0;
    Library *lib = library(ctx);
    drop_shadow(ctx, ps);
    if (file_read(ps->file, 0, lib->scratch, 512) != 1) return rosREAD;
    convert_in('c', lib->scratch, ps->header, 512);
    if (gu16(ps->header + HDR_PAGESIZE) != PAGE) return 0;
    // The saved search path may name pages that went with the shadow, so the next search starts
    // again at the root.
    ps->level = 0;
    ps->path_page[0] = PAGE;
    ps->path_off[0] = -1;
    ps->root = get_page(ctx, ps, PAGE, ps->kind);
    return ps->root ? 1 : rosNOSPACE;
}

// Only the header in memory changes; the new value lasts once the header is written to the file.
int32_t roinid(ut_context *, roi_store *ps)
{
    int32_t v = g32(ps->header + HDR_NEXTOBJ);
    s32(ps->header + HDR_NEXTOBJ, v + 1);
    return v;
}

}  // namespace ros

extern "C" {

// Starts nest: the first creates the library, later ones only raise the user count, and each
// success needs its own roitrm.
int32_t roiini(ut_context *ctx, int pool)
{
    if (!ctx || sys_start(ctx) != 0) return 0;
    Library *lib = library(ctx);
    if (!lib) {
        lib = static_cast<Library *>(sys_alloc(ctx, sizeof(Library)));
        if (!lib) return rosNOMEM;
        std::memset(static_cast<void *>(lib), 0, sizeof *lib);
        lib->users = 1;
        lib->stores = new std::vector<roi_store *>();
        std::memset(lib->hint, -1, sizeof lib->hint);
        ctx->slot[UT_SLOT_OBJECT_STORE] = lib;
    } else
        lib->users++;
    // Tested apart from the user count, so a later start can add the scratch page that an earlier
    // one did not ask for. Opening, creating and rolling back stores all need that page.
    if (pool && !lib->pooled) {
        lib->scratch = static_cast<uint8_t *>(sys_alloc(ctx, PAGE));
        if (!lib->scratch) return rosNOMEM;
        std::memset(lib->scratch, 0, PAGE);
        lib->pooled = true;
    }
    return 1;
}

// With two starts, the first call lowers users from 2 to 1 and the second frees everything. Stores
// must be closed before that last call, because closing one looks up the library's list, and only
// the list is deleted here.
int32_t roitrm(ut_context *ctx)
{
    if (!ctx) return 0;
    Library *lib = library(ctx);
    if (lib) {
        if (lib->users <= 0) return 0;
        if (lib->users >= 2)
            lib->users--;
        else {
            free_shadow_table(ctx);
            for (auto &s : lib->slots) { sys_free(ctx, s); s = nullptr; }
            sys_free(ctx, lib->scratch);
            delete lib->stores;
            delete lib->memory;
            catalogue_free(lib);
            ctx->slot[UT_SLOT_OBJECT_STORE] = nullptr;
            sys_free(ctx, lib);
        }
    }
    sys_stop(ctx);
    return 1;
}

int32_t roicre(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr,
               int selector, int nodup, int shadow, int logging, int32_t number, void *)
{
    return roicre3(ctx, nullptr, path, kind, creator, attr, selector, nodup, shadow, logging, number);
}

// The store is freed whatever the result, so the pointer is dead afterwards. The first error is
// the one returned; a close error shows only if writing succeeded.
int32_t roicls(ut_context *ctx, roi_store *ps)
{
    if (!ps || !ps->path) return rosNULL;
    int32_t result = 1;
    if (ps->mode == 3 && !ps->shadowing) {
        int32_t r = flush_store(ctx, ps);
        if (r == 1) {
            uint8_t hdr[512];
            convert_out('c', ps->header, hdr, 512);
            r = file_write(ps->file, 0, hdr, 512);
        }
        if (r != 1) result = r;
    } else if (ps->mode == 3)
        drop_shadow(ctx, ps);
    // Pool slots are shared between stores, so this store's pages must leave them before its file
    // and record go.
    forget_store(ctx, ps);
    int32_t c = file_close(ps->file);
    if (result == 1 && c != 0) result = c;
    ps->file = nullptr;
    free_store(ctx, ps);
    return result;
}

// The flush comes first so that the copy back sees every changed page. With nothing uncommitted,
// or no shadowing, the flush is all that is done.
int32_t roicmt(ut_context *ctx, roi_store *ps)
{
    if (!ps || ps->mode != 3) return 0;
    int32_t r = flush_store(ctx, ps);
    if (r != 1) return r;
    if (ps->shadowing && ps->uncommitted) return commit_copy_back(ctx, ps);
    return 1;
}

// Hands out 1 to 255. When 255 is returned the counter becomes 256, and further calls give 0
// without changing it.
int32_t roipid(ut_context *, roi_store *ps)
{
    int32_t v = g32(ps->header + HDR_NEXTCLASS);
    if (v >= 256) return 0;
    s32(ps->header + HDR_NEXTCLASS, v + 1);
    return v;
}

int32_t roipks(ut_context *, roi_store *ps)
{
    ps->split_at_end = 1;
    return 1;
}

int32_t roipkc(ut_context *, roi_store *ps)
{
    ps->split_at_end = 0;
    return 1;
}

// Compares unsigned bytes up to a zero byte or the shorter length, reading a missing byte as 0.
// "AB" against "ABC" stops at index 2 with 0 against 67 and gives -1. Equal keys give CMP_INTERIOR
// when the entry has a child, so a walk can tell such a match from one without.
int32_t roircm(ut_context *, const uint8_t *search, const uint8_t *entry)
{
    int ls = entry_len(search) - 2, le = entry_len(entry) - 2;
    const uint8_t *a = search + 6, *b = entry + 6;
    int n = std::min(ls, le), i = 0;
    while (i < n && a[i] && a[i] == b[i]) i++;
    int ca = i < ls ? a[i] : 0, cb = i < le ? b[i] : 0;
    int c = (ca > cb) - (ca < cb);
    if (c == 0 && entry_child(entry) != -1) return CMP_INTERIOR;
    return c;
}

void roirdm(ut_context *, const uint8_t *body)
{
    char text[2016];
    // The body need not hold a zero byte, so the scan is bounded and at most 2015 bytes are
    // traced.
    size_t n = strnlen(reinterpret_cast<const char *>(body), sizeof text - 1);
    std::memcpy(text, body, n);
    text[n] = 0;
    tracef("'%s'\n", text);
}

}  // extern "C"
