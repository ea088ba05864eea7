// Runtime support of the language integration: bind rows by number and the page arena of the
// module writer.
//
// The arena keeps these rules:
//  1. Every block is a multiple of 4 bytes and lies wholly inside one page; a page holds at
//     most 0xFFFFEC bytes, so one allocation of 0x1000004 bytes or more is refused at once.
//  2. Layout gives every page a segment and its offset inside it; a segment never holds
//     more than 0x1000000 bytes, so its offsets fit the 24 bits of a reference.
//  3. A reference is (segment offset << 8) | segment, and segments are numbered from 1, so
//     the null address alone is written as 0.
#include <cstdio>
#include <cstring>

#include "ifzgch.h"
#include "sif.h"

struct ifzgch_page {
    uint32_t capacity;
    uint32_t used;
    uint32_t segment;
    uint32_t offset;  // of the page within its segment
    ifzgch_page *next;
    unsigned char *data;
};

struct ifzgch_arena {
    uint32_t growth;
    ifzgch_page *first;
    ifzgch_page *last;
    ifzgch_arena *next;
    ifzgch_arena *previous;
};

ipfbv_bind_row *ifzgch_find_bind_row(void *, ipfbv_bind_block *first, int32_t number)
{
    int32_t before = 0;
    ipfbv_bind_block *b = first;
    while (b && b->highest < number) {
        before = b->cumulative;
        b = b->next;
    }
    for (; b; before = b->cumulative, b = b->next)
        for (int32_t i = 0; i < b->cumulative - before; ++i)
            if (b->rows[i].number == number) return &b->rows[i];
    return nullptr;
}

namespace {

ifzgch_page *new_page(uint32_t capacity)
{
    if (capacity > IFZGCH_PAGE_MOST) capacity = IFZGCH_PAGE_MOST;
    auto *page = static_cast<ifzgch_page *>(sif_alloc(sizeof(ifzgch_page)));
    if (!page) return nullptr;
    page->data = static_cast<unsigned char *>(sif_alloc(capacity ? capacity : 4));
    if (!page->data) {
        sif_free(page);
        return nullptr;
    }
    page->capacity = capacity;
    return page;
}

void put_le32(unsigned char *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Lays one arena's pages out into segments from *next on; answers the segments it used.
uint32_t lay_out(ifzgch_arena *arena, uint32_t *header, uint32_t *next)
{
    if (!arena || !arena->first) return 0;
    uint32_t used = 1, total = 0;
    for (ifzgch_page *p = arena->first; p; p = p->next) {
        if (uint64_t(total) + p->used > IFZGCH_SEGMENT_MOST) {
            if (6 + *next < IFZGCH_HEADER_WORDS) header[6 + *next] = total;
            ++*next;
            ++used;
            total = 0;
        }
        p->segment = *next;
        p->offset = total;
        total += p->used;
    }
    if (6 + *next < IFZGCH_HEADER_WORDS) header[6 + *next] = total;
    ++*next;
    return used;
}

size_t bytes_of(const ifzgch_arena *arena)
{
    size_t n = 0;
    for (const ifzgch_page *p = arena ? arena->first : nullptr; p; p = p->next) n += p->used;
    return n;
}

bool write_pages(FILE *f, const ifzgch_arena *arena)
{
    for (const ifzgch_page *p = arena ? arena->first : nullptr; p; p = p->next)
        if (p->used && std::fwrite(p->data, 1, p->used, f) != p->used) return false;
    return true;
}

} // namespace

int32_t ifzgch_arena_create(ifzgch_arena *ring, uint32_t first_page, uint32_t growth_page, ifzgch_arena **out)
{
    auto *arena = static_cast<ifzgch_arena *>(sif_alloc(sizeof(ifzgch_arena)));
    if (!arena) return 7;
    arena->growth = growth_page;
    arena->first = arena->last = new_page(first_page);
    if (!arena->first) {
        sif_free(arena);
        return 7;
    }
    if (ring) {
        ifzgch_arena *end = ring->previous;
        arena->next = ring;
        arena->previous = end;
        end->next = arena;
        ring->previous = arena;
    } else {
        arena->next = arena->previous = arena;
    }
    *out = arena;
    return 0;
}

void *ifzgch_arena_alloc(ifzgch_arena *arena, uint32_t size)
{
    if (!arena || size >= IFZGCH_ALLOC_LIMIT) return nullptr;
    size = (size + 3) & ~3u;
    if (size > IFZGCH_PAGE_MOST) return nullptr;
    for (ifzgch_page *p = arena->first; p; p = p->next)
        if (p->capacity - p->used >= size) {
            void *block = p->data + p->used;
            p->used += size;
            return block;
        }
    ifzgch_page *page = new_page(size > arena->growth ? size : arena->growth);
    if (!page) return nullptr;
    arena->last->next = page;
    arena->last = page;
    page->used = size;
    return page->data;
}

int32_t ifzgch_alloc_cleared(ifzgch_arena *arena, uint32_t size, void **out)
{
    // Pages are zeroed when made and blocks are never given back, so every block is clear.
    *out = ifzgch_arena_alloc(arena, size);
    return *out ? 0 : 7;
}

int32_t ifzgch_arena_copy(ifzgch_arena *arena, const void *bytes, uint32_t length, void **out)
{
    if (ifzgch_alloc_cleared(arena, length, out)) return 7;
    if (length) std::memcpy(*out, bytes, length);
    return 0;
}

int32_t ifzgch_arena_copy_text(ifzgch_arena *arena, const char *text, void **out, uint32_t *length)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n >= IFZGCH_ALLOC_LIMIT) return 7;
    *length = uint32_t(n);
    return ifzgch_arena_copy(arena, text, uint32_t(n), out);
}

int32_t ifzgch_arena_copy_cstring(ifzgch_arena *arena, const char *text, void **out)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n + 1 >= IFZGCH_ALLOC_LIMIT) return 7;
    if (ifzgch_alloc_cleared(arena, uint32_t(n + 1), out)) return 7;
    if (n) std::memcpy(*out, text, n);
    return 0;
}

int32_t ifzgch_arena_reference(ifzgch_arena *arena, uintptr_t *address)
{
    if (!*address) return 0;
    if (!arena) return 1;
    ifzgch_arena *a = arena;
    do {
        for (ifzgch_page *p = a->first; p; p = p->next) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(p->data);
            if (*address >= start && *address <= start + p->used) {
                *address = (uintptr_t(p->offset + (*address - start)) << 8) | p->segment;
                return 0;
            }
        }
        a = a->next;
    } while (a && a != arena);
    return 1;
}

void ifzgch_arena_layout(ifzgch_arena *main, ifzgch_arena *second, uint32_t *header)
{
    uint32_t next = header[5] ? header[5] : 1;
    const uint32_t second_segments = lay_out(second, header, &next);
    const uint32_t main_segments = lay_out(main, header, &next);
    header[4] = second_segments;
    header[3] = main_segments;
    header[5] = next;
}

void ifzgch_arena_sizes(ifzgch_arena *main, ifzgch_arena *second, size_t *main_bytes, size_t *second_bytes)
{
    *main_bytes = bytes_of(main);
    *second_bytes = bytes_of(second);
}

int32_t ifzgch_arena_write(ifzgch_arena *main, ifzgch_arena *second, const char *file_name, const uint32_t *header)
{
    FILE *f = std::fopen(file_name, "wb");
    if (!f) return 1;
    unsigned char page[IFZGCH_HEADER_WORDS * 4];
    for (uint32_t i = 0; i < IFZGCH_HEADER_WORDS; ++i) put_le32(page + 4 * i, header[i]);
    bool good = std::fwrite(page, 1, sizeof page, f) == sizeof page && write_pages(f, second) && write_pages(f, main);
    if (std::fclose(f) != 0) good = false;
    return good ? 0 : 1;
}

void ifzgch_arena_free(ifzgch_arena *arena)
{
    if (!arena) return;
    for (ifzgch_page *p = arena->first; p;) {
        ifzgch_page *next = p->next;
        sif_free(p->data);
        sif_free(p);
        p = next;
    }
    if (arena->next && arena->next != arena) {
        arena->previous->next = arena->next;
        arena->next->previous = arena->previous;
    }
    sif_free(arena);
}
