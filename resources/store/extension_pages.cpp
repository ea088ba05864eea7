// Extension pages: one chain of raw pages anchored in page 2 of a page file, read and written
// page by page without byte-order conversion, and the extension index kept in it: keyed
// blocks of numbered entries that are loaded from the chain, edited in memory and written
// back whole (rosxflu).
#include <algorithm>
#include <vector>

#include "record_layer.h"

using namespace ros;

namespace ros {

constexpr int32_t ANCHOR = 2 * PAGE;

struct XPage {
    alignas(4) uint8_t b[PAGE];
    int32_t own() const { return g32(b); }
    int32_t next() const { return g32(b + 4); }
    uint16_t count() const { return gu16(b + 8); }
    uint16_t unused() const { return gu16(b + 10); }
    bool is_x() const { return b[12] == 'x'; }
};

static void set_header(uint8_t *b, int32_t own, int32_t next, uint16_t count, uint16_t unused)
{
    s32(b, own);
    s32(b + 4, next);
    su16(b + 8, count);
    su16(b + 10, unused);
    b[12] = 'x';
    b[13] = 0;
    su16(b + 14, 0);
}

int32_t x_read(ut_context *ctx, roi_store *ps, int32_t page, XPage &x, int n = PAGE)
{
    if (page < ANCHOR || page % PAGE) return 0;
    std::memset(x.b, 0, PAGE);
    // A chain page may end where its data ends (a new file stops after the anchor's header).
    if (read_page(ctx, ps, page, 'x', x.b, 16) != 1 || !x.is_x()) return 0;
    if (n > 16 && read_page(ctx, ps, page, 'x', x.b, n) != 1) std::memset(x.b + 16, 0, PAGE - 16);
    return 1;
}

int32_t x_write(ut_context *ctx, roi_store *ps, int32_t page, const uint8_t *b, int n)
{
    return write_page(ctx, ps, page, 'x', b, n, shadows(ps)) == 1 ? 1 : 0;
}

// Appends one page after `previous` (0: writes the anchor itself).
int32_t x_append(ut_context *ctx, roi_store *ps, int32_t previous, int32_t *newpage, const void *data, long length)
{
    int32_t page;
    if (previous == 0)
        page = ANCHOR;
    else {
        page = g32(ps->header + HDR_ALLOC);
        s32(ps->header + HDR_ALLOC, page + PAGE);
    }
    XPage anchor;
    uint16_t count = 0;
    if (page != ANCHOR) {
        if (!x_read(ctx, ps, ANCHOR, anchor, 16)) return 0;
        count = anchor.count();
    }
    XPage x{};
    if (data) {
        long n = std::min<long>(std::max<long>(length, 0), FREESPACE);
        set_header(x.b, page, -1, page == ANCHOR ? 1 : 0, (uint16_t)(FREESPACE - n));
        std::memcpy(x.b + 16, data, n);
        if (!x_write(ctx, ps, page, x.b, PAGE)) return 0;
    } else {
        set_header(x.b, -1, -1, page == ANCHOR ? 1 : 0, FREESPACE);
        if (!x_write(ctx, ps, page, x.b, 16)) return 0;
    }
    if (page != ANCHOR) {
        set_header(anchor.b, anchor.own(), anchor.next(), (uint16_t)(count + 1), anchor.unused());
        if (!x_write(ctx, ps, ANCHOR, anchor.b, 16)) return 0;
    }
    if (previous) {
        XPage prev;
        if (!x_read(ctx, ps, previous, prev, 16) || prev.next() != -1) return 0;
        if (previous == ANCHOR) prev = anchor;
        s32(prev.b + 4, page);
        if (!x_write(ctx, ps, previous, prev.b, 16)) return 0;
    }
    if (newpage) *newpage = page;
    return 1;
}

int32_t x_free(ut_context *ctx, roi_store *ps, int32_t page, int32_t previous)
{
    XPage x;
    if (!x_read(ctx, ps, page, x, 16)) return 0;
    int32_t next = x.next();
    uint8_t f[16] = {};
    uint8_t mem[PAGE] = {};
    s32(mem, g32(ps->header + HDR_FREE));
    s32(mem + 4, -22);
    mem[12] = 'f';
    convert_out('f', mem, f, 16);
    if (write_page(ctx, ps, page, 'n', f, 16, shadows(ps)) != 1) return 0;
    s32(ps->header + HDR_FREE, page);
    XPage anchor;
    if (x_read(ctx, ps, ANCHOR, anchor, 16) && anchor.count() > 0) {
        su16(anchor.b + 8, (uint16_t)(anchor.count() - 1));
        x_write(ctx, ps, ANCHOR, anchor.b, 16);
    }
    if (previous) {
        XPage prev;
        if (!x_read(ctx, ps, previous, prev, 16)) return 0;
        s32(prev.b + 4, next);
        return x_write(ctx, ps, previous, prev.b, 16);
    }
    return next;
}

int32_t x_free_all(ut_context *ctx, roi_store *ps)
{
    XPage anchor;
    if (!x_read(ctx, ps, ANCHOR, anchor, 16)) return 0;
    int32_t page = anchor.own() < 0 ? -1 : anchor.next();
    for (int guard = 0; page >= ANCHOR && guard < 1 << 20; guard++) {
        XPage x;
        if (!x_read(ctx, ps, page, x, 16)) break;
        int32_t next = x.next();
        x_free(ctx, ps, page, 0);
        page = next;
    }
    XPage empty{};
    set_header(empty.b, -1, -1, 0, FREESPACE);
    return x_write(ctx, ps, ANCHOR, empty.b, 16);
}

}  // namespace ros

namespace {

roi_store *file_store(ros_store *st) { return st && (st->flags & 3) == rosBE_FILE ? st->pfs : nullptr; }

void fill_header(const XPage &x, rosXHdr *h)
{
    if (!h) return;
    h->own = x.own();
    h->next = x.next();
    h->count = x.count();
    h->unused = x.unused();
    h->kind = (char)x.b[12];
}

ExtBlock *current(roi_store *ps)
{
    if (ps->ext_current < 0 || ps->ext_current >= (int)ps->ext->size()) return nullptr;
    return &(*ps->ext)[ps->ext_current];
}

bool load_index(ut_context *ctx, roi_store *ps)
{
    if (!ps->ext->empty()) return true;
    XPage anchor;
    if (!x_read(ctx, ps, ANCHOR, anchor)) return false;
    if (anchor.own() == -1 || anchor.own() == -2) return true;
    int count = anchor.count();
    std::vector<uint8_t> all(anchor.b + 16, anchor.b + PAGE);
    int32_t page = anchor.next();
    for (int i = 1; i < count; i++) {
        XPage x;
        if (!x_read(ctx, ps, page, x)) return false;
        all.insert(all.end(), x.b + 16, x.b + PAGE);
        page = x.next();
    }
    long size = (long)count * FREESPACE - anchor.unused();
    if (size < 0 || size > (long)all.size()) return false;
    std::vector<ExtBlock> blocks;
    long off = 0;
    while (off + 12 <= size) {
        ExtBlock b;
        b.key = g32(&all[off]);
        int32_t n = g32(&all[off + 4]);
        b.size = g32(&all[off + 8]);
        if (b.size < 12 || off + b.size > size || n < 0) return false;
        long e = off + 12, end = off + b.size;
        for (int32_t k = 0; k < n; k++) {
            if (e + 8 > end) return false;
            int32_t num = g32(&all[e]), len = g32(&all[e + 4]);
            long step = 8 + ((len + 3L) & ~3L);
            if (len < 0 || e + step > end) return false;
            b.entries.push_back({num, std::vector<uint8_t>(all.begin() + e + 8, all.begin() + e + 8 + len)});
            e += step;
        }
        b.cursor = (int32_t)b.entries.size();
        blocks.push_back(std::move(b));
        off = end;
    }
    *ps->ext = std::move(blocks);
    return true;
}

}  // namespace

extern "C" {

int32_t rosaxp(ut_context *ctx, ros_store *st, int32_t previous, int32_t *newpage, const void *data, long length)
{
    roi_store *ps = file_store(st);
    return ps ? x_append(ctx, ps, previous, newpage, data, length) : 0;
}

int32_t rossxp(ut_context *ctx, ros_store *st, int32_t page, const void *data, long length)
{
    roi_store *ps = file_store(st);
    if (!ps) return 0;
    if (!data || length == 0) return 1;
    XPage x;
    if (!x_read(ctx, ps, page, x)) return 0;
    std::memcpy(x.b + 16, data, std::min<long>(length, FREESPACE));
    return x_write(ctx, ps, page, x.b, PAGE);
}

int32_t rosgxp(ut_context *ctx, ros_store *st, int32_t page, rosXHdr *hdr, void *data, long length)
{
    roi_store *ps = file_store(st);
    XPage x;
    if (!ps || !x_read(ctx, ps, page, x)) return 0;
    fill_header(x, hdr);
    if (data && length > 0) std::memcpy(data, x.b + 16, std::min<long>(length, FREESPACE));
    return 1;
}

int32_t rosgfx(ut_context *ctx, ros_store *st, int32_t *page, rosXHdr *hdr, void *data, long length)
{
    if (page) *page = ANCHOR;
    return rosgxp(ctx, st, ANCHOR, hdr, data, length);
}

int32_t rosgnx(ut_context *ctx, ros_store *st, int32_t page, int32_t *next, rosXHdr *hdr, void *data, long length)
{
    roi_store *ps = file_store(st);
    XPage x;
    if (!ps || !x_read(ctx, ps, page, x, 16)) return 0;
    int32_t r = rosgxp(ctx, st, x.next(), hdr, data, length);
    if (r == 1 && next) *next = x.next();
    return r;
}

int32_t rosfxp(ut_context *ctx, ros_store *st, int32_t page, int32_t previous)
{
    roi_store *ps = file_store(st);
    return ps ? x_free(ctx, ps, page, previous) : 0;
}

int32_t rosdxp(ut_context *ctx, ros_store *st)
{
    roi_store *ps = file_store(st);
    if (!ps) return 0;
    x_free_all(ctx, ps);
    return 1;
}

int32_t rossxn(ut_context *ctx, ros_store *st, uint16_t count, uint16_t unused)
{
    roi_store *ps = file_store(st);
    XPage anchor;
    if (!ps || !x_read(ctx, ps, ANCHOR, anchor, 16)) return 0;
    su16(anchor.b + 8, count);
    su16(anchor.b + 10, unused);
    return x_write(ctx, ps, ANCHOR, anchor.b, 16);
}

void *rosxaib(ut_context *ctx, ros_store *st, int32_t key)
{
    roi_store *ps = file_store(st);
    if (!ps || !load_index(ctx, ps)) return nullptr;
    ps->ext->insert(ps->ext->begin(), ExtBlock{key, 12, {}, 0});
    ps->ext_current = 0;
    return &(*ps->ext)[0];
}

void *rosxoib(ut_context *ctx, ros_store *st, int32_t key)
{
    roi_store *ps = file_store(st);
    if (!ps || !load_index(ctx, ps)) return nullptr;
    for (size_t i = 0; i < ps->ext->size(); i++)
        if ((*ps->ext)[i].key == key) {
            ps->ext_current = (int)i;
            (*ps->ext)[i].cursor = 0;
            return &(*ps->ext)[i];
        }
    return nullptr;
}

int32_t rosxwie(ut_context *, ros_store *st, const void *bytes, int32_t number, int32_t length)
{
    roi_store *ps = file_store(st);
    ExtBlock *b = ps ? current(ps) : nullptr;
    if (!b || length < 0) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    b->entries.insert(b->entries.begin() + b->cursor, ExtEntry{number, std::vector<uint8_t>(p, p + (p ? length : 0))});
    b->size += 8 + ((length + 3) & ~3);
    return 1;
}

int32_t rosxrie(ut_context *, ros_store *st, void *dest)
{
    roi_store *ps = file_store(st);
    ExtBlock *b = ps ? current(ps) : nullptr;
    if (!b || b->cursor >= (int32_t)b->entries.size()) return 0;
    const ExtEntry &e = b->entries[b->cursor];
    if (dest && !e.bytes.empty()) std::memcpy(dest, e.bytes.data(), e.bytes.size());
    return 1;
}

int32_t rosxgei(ut_context *, ros_store *st, int32_t *length, int32_t *number)
{
    roi_store *ps = file_store(st);
    ExtBlock *b = ps ? current(ps) : nullptr;
    if (!b || b->cursor >= (int32_t)b->entries.size()) return 0;
    if (length) *length = (int32_t)b->entries[b->cursor].bytes.size();
    if (number) *number = b->entries[b->cursor].number;
    return 1;
}

int32_t rosxsie(ut_context *, ros_store *st, int32_t n, int32_t flags)
{
    roi_store *ps = file_store(st);
    ExtBlock *b = ps ? current(ps) : nullptr;
    if (!b || n < 0) return 0;
    int32_t count = (int32_t)b->entries.size(), p;
    if (flags & 0x2) {
        if ((flags & 0x8) || n > count) return 0;
        p = count - n - 1;
    } else if (flags & 0x4) {
        int32_t c = b->cursor;
        if (c == 0) p = n;
        else if (flags & 0x10) {
            if (n > c) return 0;
            p = c - n;
        } else
            p = c + n;
    } else {
        if (flags & 0x10) return 0;
        p = n;
    }
    if (p < 0 || p > count) return 0;
    b->cursor = p;
    return 1;
}

int32_t rosxflu(ut_context *ctx, ros_store *st)
{
    roi_store *ps = file_store(st);
    if (!ps) return 0;
    if (ps->ext->empty()) return rosNOTFOUND;
    std::vector<uint8_t> bytes;
    auto word = [&](int32_t v) {
        uint8_t w[4];
        s32(w, v);
        bytes.insert(bytes.end(), w, w + 4);
    };
    for (const ExtBlock &b : *ps->ext) {
        word(b.key);
        word((int32_t)b.entries.size());
        word(b.size);
        for (const ExtEntry &e : b.entries) {
            word(e.number);
            word((int32_t)e.bytes.size());
            bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
            bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
        }
    }
    x_free_all(ctx, ps);
    long size = (long)bytes.size();
    long pages = std::max<long>(1, (size + FREESPACE - 1) / FREESPACE);
    bytes.resize(pages * FREESPACE, 0);
    int32_t prev = 0, page;
    for (long i = 0; i < pages; i++) {
        if (!x_append(ctx, ps, prev, &page, bytes.data() + i * FREESPACE, FREESPACE)) return 0;
        prev = page;
    }
    XPage anchor;
    if (!x_read(ctx, ps, ANCHOR, anchor, 16)) return 0;
    su16(anchor.b + 8, (uint16_t)pages);
    su16(anchor.b + 10, (uint16_t)(4079 - ((size + 4079) % FREESPACE)));
    if (!x_write(ctx, ps, ANCHOR, anchor.b, 16)) return 0;
    ps->ext->clear();
    ps->ext_current = -1;
    return 1;
}

}  // extern "C"
