// The containers that carry unit bytes: the bam buffer an image is written into, the flat
// part (one block with its length) and the paged part (256-byte pages through a page table,
// elements never split across pages), and the checked reads of an image.
//
// Part record in an image: zero bytes up to a multiple of 4 from the image start, a 4-byte
// length, a 4-byte word whose low four bits are the element size code, then the bytes.
#include "engine_internal.h"

#include <cstring>

static void bam_check(runtime_session *s, const bam_buffer *b, int32_t check)
{
    if (!b || !b->start || b->capacity == 0)
        pppjmp(s, check);
}

void bamini(runtime_session *s, bam_buffer *b)
{
    b->start = static_cast<uint8_t *>(pmpalc(s, 512, 0));
    b->write = b->start;
    b->capacity = 512;
    b->length = 0;
    b->flags = 0;
}

uint8_t *bamrlc(runtime_session *s, bam_buffer *b, uint32_t n)
{
    uint32_t grow = n > 1024 ? n : 1024;
    if (b->capacity > UINT32_MAX - grow)
        ppp_too_large(s);
    uint32_t offset = static_cast<uint32_t>(b->write - b->start);
    uint8_t *bytes;
    if (b->flags & PART_IN_PLACE) {
        // Bytes the buffer does not own are copied into storage it does.
        bytes = static_cast<uint8_t *>(pmpalc(s, b->capacity + grow, 0));
        std::memcpy(bytes, b->start, b->capacity);
        b->flags &= static_cast<uint8_t>(~PART_IN_PLACE);
    } else {
        bytes = static_cast<uint8_t *>(pmprlc(s, b->start, b->capacity, b->capacity + grow, 0));
    }
    b->start = bytes;
    b->capacity += grow;
    b->write = b->start + offset;
    return b->write;
}

// Room for n more bytes at the write position.
static void bam_room(runtime_session *s, bam_buffer *b, uint32_t n)
{
    uint64_t needed = static_cast<uint64_t>(b->write - b->start) + n;
    if (needed > UINT32_MAX)
        ppp_too_large(s);
    if (b->length < needed)
        b->length = static_cast<uint32_t>(needed);
    if (b->capacity < needed)
        bamrlc(s, b, n);
}

void bamsub(runtime_session *s, bam_buffer *b, uint32_t value, int32_t width)
{
    bam_check(s, b, 203);
    if (width != 1 && width != 2 && width != 4)
        pppjmp(s, 204);
    bam_room(s, b, static_cast<uint32_t>(width));
    for (int32_t i = width - 1; i >= 0; --i)
        *b->write++ = static_cast<uint8_t>(value >> (8 * i));
}

uint8_t *bamxhp(runtime_session *s, bam_buffer *b, mark_heap *h)
{
    auto *copy = static_cast<uint8_t *>(hepgro(s, h, b->length));
    if (b->length)
        std::memcpy(copy, b->start, b->length);
    if (!(b->flags & PART_IN_PLACE))
        pmpfre(s, b->start, b->capacity, 0);
    b->write = copy + (b->write - b->start);
    b->start = copy;
    b->capacity = b->length;
    b->flags |= PART_IN_PLACE;
    return copy;
}

static void bam_bytes(runtime_session *s, bam_buffer *b, const uint8_t *bytes, uint32_t n)
{
    if (n == 0)
        return;
    bam_room(s, b, n);
    std::memcpy(b->write, bytes, n);
    b->write += n;
}

void bam_write_text(runtime_session *s, bam_buffer *b, const char *text)
{
    bam_check(s, b, 201);
    size_t n = text ? std::strlen(text) : 0;
    if (n > 0xFFFF)
        ppp_too_large(s);
    bamsub(s, b, static_cast<uint32_t>(n), 2);
    bam_bytes(s, b, reinterpret_cast<const uint8_t *>(text), static_cast<uint32_t>(n));
}

void bam_write_short_text(runtime_session *s, bam_buffer *b, const uint8_t *counted)
{
    bam_check(s, b, 202);
    uint32_t n = counted ? counted[0] : 0;
    bamsub(s, b, n, 1);
    if (n)
        bam_bytes(s, b, counted + 1, n);
}

static void bam_align(runtime_session *s, bam_buffer *b)
{
    while ((b->write - b->start) % 4 != 0)
        bamsub(s, b, 0, 1);
}

void bam_write_flat(runtime_session *s, bam_buffer *b, const flat_part *f)
{
    bam_check(s, b, 203);
    bam_align(s, b);
    uint32_t n = f->length > 0 ? static_cast<uint32_t>(f->length) : 0;
    bamsub(s, b, n, 4);
    bamsub(s, b, f->flags & PART_SIZE_MASK, 4);
    bam_bytes(s, b, f->data, n);
}

void bam_write_paged(runtime_session *s, bam_buffer *b, const paged_part *p)
{
    bam_check(s, b, 203);
    bam_align(s, b);
    bamsub(s, b, p->length, 4);
    bamsub(s, b, p->flags & PART_SIZE_MASK, 4);
    uint32_t whole = p->length / BPH_PAGE;
    for (uint32_t i = 0; i < whole; ++i)
        bam_bytes(s, b, p->pages[i], BPH_PAGE);
    if (p->length % BPH_PAGE)
        bam_bytes(s, b, p->pages[whole], p->length % BPH_PAGE);
}

void bam_release(runtime_session *s, bam_buffer *b)
{
    if (b->start && !(b->flags & PART_IN_PLACE))
        pmpfre(s, b->start, b->capacity, 0);
    b->start = b->write = nullptr;
    b->capacity = b->length = 0;
    b->flags = PART_IN_PLACE;
}

uint32_t bam_offset(const bam_buffer *b) { return static_cast<uint32_t>(b->write - b->start); }
void bam_store32(bam_buffer *b, uint32_t offset, uint32_t value) { put32(b->start + offset, value); }
void bam_store16(bam_buffer *b, uint32_t offset, uint32_t value) { put16(b->start + offset, value); }

// ---- Checked reads of an image

const uint8_t *image_take(runtime_session *s, qro_image_reader *r, uint32_t n)
{
    if (static_cast<size_t>(r->end - r->cursor) < n)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    const uint8_t *p = r->cursor;
    r->cursor += n;
    return p;
}

uint32_t image_read32(runtime_session *s, qro_image_reader *r) { return be32(image_take(s, r, 4)); }
uint32_t image_read16(runtime_session *s, qro_image_reader *r) { return image_next16(s, r); }
uint32_t image_read8(runtime_session *s, qro_image_reader *r) { return *image_take(s, r, 1); }

void image_seek(runtime_session *s, qro_image_reader *r, uint32_t offset)
{
    if (offset > static_cast<size_t>(r->end - r->begin))
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    r->cursor = r->begin + offset;
}

void part_read_flat(runtime_session *s, qro_image_reader *r, flat_part *f, mark_heap *h, bool in_place)
{
    while ((r->cursor - r->begin) % 4 != 0)
        image_take(s, r, 1);
    uint32_t n = image_read32(s, r);
    uint32_t code = image_read32(s, r) & PART_SIZE_MASK;
    if (n > INT32_MAX)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    const uint8_t *bytes = image_take(s, r, n);
    f->length = static_cast<int32_t>(n);
    f->capacity = n;
    f->flags = static_cast<uint8_t>(code);
    if (in_place) {
        f->data = const_cast<uint8_t *>(bytes);
        f->flags |= PART_IN_PLACE;
    } else if (n == 0) {
        f->data = nullptr;
    } else {
        f->data = static_cast<uint8_t *>(hepnew(s, h, n, 1));
        std::memcpy(f->data, bytes, n);
    }
    f->data2 = f->data;
}

// A built part may grow like any other: its page table has whole blocks, zeroed past its
// pages, and a last page the data only partly fills is a page of its own, as the data ends
// where the page's bytes do not.
void part_build_pages(runtime_session *s, paged_part *p, mark_heap *h, uint8_t *data, uint32_t length)
{
    uint32_t pages = (length + BPH_PAGE - 1) / BPH_PAGE;
    uint32_t entries = (pages + BPH_TABLE_BLOCK - 1) / BPH_TABLE_BLOCK * BPH_TABLE_BLOCK;
    p->pages = pages ? static_cast<uint8_t **>(hepnew(s, h, entries * sizeof(uint8_t *), 1)) : nullptr;
    if (pages)
        std::memset(p->pages, 0, entries * sizeof(uint8_t *));
    for (uint32_t i = 0; i < pages; ++i)
        p->pages[i] = data + BPH_PAGE * i;
    if (uint32_t tail = length % BPH_PAGE) {
        auto *last = static_cast<uint8_t *>(hepnew(s, h, BPH_PAGE, 1));
        std::memcpy(last, p->pages[pages - 1], tail);
        std::memset(last + tail, 0, BPH_PAGE - tail);
        p->pages[pages - 1] = last;
    }
    // The full length is kept: a 16-bit length would silently cut parts of 64 KB or more.
    p->length = length;
    p->write = 0;
    p->text_index = nullptr;
}

void part_read_paged(runtime_session *s, qro_image_reader *r, paged_part *p, mark_heap *h, bool in_place)
{
    flat_part f{};
    part_read_flat(s, r, &f, h, in_place);
    p->heap = h;
    p->flags = static_cast<uint8_t>((f.flags & PART_SIZE_MASK) | (in_place ? PART_IN_PLACE : 0));
    // Pages are laid over the bytes, so a copy that is not in place becomes the pages' own store.
    part_build_pages(s, p, h, f.data, static_cast<uint32_t>(f.length));
    p->write = p->length;
}

char *part_read_text(runtime_session *s, mark_heap *h, qro_image_reader *r)
{
    uint32_t n = image_read16(s, r);
    const uint8_t *bytes = image_take(s, r, n);
    char *copy = static_cast<char *>(h ? hepgro(s, h, n + 1) : pmpalc(s, n + 1, 0));
    std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    return copy;
}

uint8_t *part_read_short_text(runtime_session *s, mark_heap *h, qro_image_reader *r)
{
    uint32_t n = image_read8(s, r);
    const uint8_t *bytes = image_take(s, r, n);
    auto *copy = static_cast<uint8_t *>(h ? hepgro(s, h, n + 1) : pmpalc(s, n + 1, 0));
    copy[0] = static_cast<uint8_t>(n);
    std::memcpy(copy + 1, bytes, n);
    return copy;
}

void part_init_flat(runtime_session *, flat_part *f, uint8_t *data, uint32_t length, uint8_t flags)
{
    f->data = f->data2 = data;
    f->capacity = length;
    f->length = static_cast<int32_t>(length);
    f->flags = static_cast<uint8_t>(flags | PART_IN_PLACE);
}

void part_init_paged(runtime_session *, paged_part *p, uint8_t **pages, uint32_t length, uint8_t flags)
{
    p->pages = pages;
    p->heap = nullptr;
    p->length = length & 0xFFFF;
    p->write = p->length;
    p->flags = static_cast<uint8_t>(flags | PART_IN_PLACE);
    p->text_index = nullptr;
}

static uint32_t pages_for(uint64_t bytes) { return static_cast<uint32_t>((bytes + BPH_PAGE - 1) / BPH_PAGE); }

// Page growth to c pages. A part growing a page at a time takes, with the page it needs, as
// many more as it has (up to the end of its page table's block), so that a part of n pages
// costs about log n allocations rather than n; those pages wait in the table, which this
// keeps zeroed past the pages made. A new page is zero, a waiting one included.
static void grow_pages(runtime_session *s, paged_part *p, uint32_t c)
{
    uint32_t in_use = pages_for(p->write);
    if (c <= in_use)
        return;
    uint32_t blocks = (c + BPH_TABLE_BLOCK - 1) / BPH_TABLE_BLOCK;
    uint32_t have = (in_use + BPH_TABLE_BLOCK - 1) / BPH_TABLE_BLOCK;
    uint32_t entry = sizeof(uint8_t *);
    if (!p->pages) {
        p->pages = static_cast<uint8_t **>(hepnew(s, p->heap, blocks * BPH_TABLE_BLOCK * entry, 1));
        std::memset(p->pages, 0, blocks * BPH_TABLE_BLOCK * entry);
    } else if (have < blocks) {
        p->pages = static_cast<uint8_t **>(
            heprlc(s, p->heap, p->pages, have * BPH_TABLE_BLOCK * entry, blocks * BPH_TABLE_BLOCK * entry));
        std::memset(p->pages + have * BPH_TABLE_BLOCK, 0, (blocks - have) * BPH_TABLE_BLOCK * entry);
    }
    uint32_t made = c - in_use;
    if (made == 1) {
        if (uint8_t *waiting = p->pages[in_use]) {
            std::memset(waiting, 0, BPH_PAGE);
            return;
        }
        uint32_t room = blocks * BPH_TABLE_BLOCK - in_use;
        made = in_use == 0 ? 1 : in_use < room ? in_use : room;
    }
    auto *bytes = static_cast<uint8_t *>(hepnew(s, p->heap, made * BPH_PAGE, 1));
    std::memset(bytes, 0, made * BPH_PAGE);
    for (uint32_t i = 0; i < made; ++i)
        p->pages[in_use + i] = bytes + i * BPH_PAGE;
}

void bphchk_any(runtime_session *s, paged_part *p, uint32_t n)
{
    if (p->length > UINT32_MAX - n)
        ppp_too_large(s);
    if (p->length >= p->write + n)
        return;
    uint32_t old_write = p->write;
    if (p->write % BPH_PAGE > BPH_PAGE - n) {
        p->write = (p->write / BPH_PAGE + 1) * BPH_PAGE;
        p->length = p->write;
    }
    if (p->write % BPH_PAGE == 0)
        grow_pages(s, p, pages_for(static_cast<uint64_t>(old_write) + n));
    p->length += n;
}
