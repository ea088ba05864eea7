// Growable arrays on paged parts: runs of elements reserved at the end, single appends,
// indexed stores, interned texts, and for 2-byte parts a free list of released runs kept
// inside the array (head in elements 1 and 2; a run's link in its first two elements).
#include "engine_internal.h"

#include <cstring>

paged_part *bpanew(runtime_session *s, paged_part *p, mark_heap *h, uint32_t element_size)
{
    if (!p)
        p = static_cast<paged_part *>(pmpalc(s, sizeof(paged_part), 4));
    p->pages = nullptr;
    p->heap = h;
    p->length = 0;
    p->write = 0;
    p->flags = static_cast<uint8_t>(element_size & PART_SIZE_MASK);
    return p;
}

static uint32_t size_of(const paged_part *p) { return p->flags & PART_SIZE_MASK; }

uint32_t bpa_count(const paged_part *p) { return size_of(p) ? p->length / size_of(p) : 0; }

uint32_t bpagro(runtime_session *s, paged_part *p, uint32_t n)
{
    uint64_t bytes = static_cast<uint64_t>(n) * size_of(p);
    if (p->length + bytes > UINT32_MAX)
        ppp_too_large(s);
    // Elements never straddle pages, so a run grows element by element through bphchk.
    p->write = p->length;
    for (uint32_t i = 0; i < n; ++i) {
        bphchk(s, p, size_of(p));
        p->write += size_of(p);
    }
    return static_cast<uint32_t>(bytes);
}

static uint8_t *at(const paged_part *p, uint32_t index) { return bphba(p, index * size_of(p)); }

uint32_t bpa_get16(const paged_part *p, uint32_t index) { return be16(at(p, index)); }
uint32_t bpa_get32(const paged_part *p, uint32_t index) { return be32(at(p, index)); }
void *bpa_get_ptr(const paged_part *p, uint32_t index)
{
    void *v;
    std::memcpy(&v, at(p, index), QRO_PTR);
    return v;
}

void bpa_append16(runtime_session *s, paged_part *p, uint32_t value)
{
    bphchk(s, p, 2);
    put16(bphba(p, p->write), value);
    p->write += 2;
}

uint32_t bpain4(runtime_session *s, paged_part *p, uint32_t value)
{
    bphchk(s, p, 4);
    put32(bphba(p, p->write), value);
    p->write += 4;
    return bpa_count(p) - 1;
}

uint32_t bpa_append_ptr(runtime_session *s, paged_part *p, const void *value)
{
    bphchk(s, p, QRO_PTR);
    std::memcpy(bphba(p, p->write), &value, QRO_PTR);
    p->write += QRO_PTR;
    return bpa_count(p) - 1;
}

void bpa_set16(runtime_session *s, paged_part *p, uint32_t index, uint32_t value)
{
    uint32_t count = bpa_count(p);
    if (index >= count)
        bpagro(s, p, index - count + 1);
    put16(at(p, index), value);
}

uint32_t bpa_intern_text(runtime_session *s, paged_part *p, const char *text)
{
    uint32_t count = bpa_count(p);
    for (uint32_t i = 1; i < count; ++i) {
        auto *t = static_cast<const char *>(bpa_get_ptr(p, i));
        if (t && std::strcmp(t, text) == 0)
            return i;
    }
    return bpa_append_ptr(s, p, text);
}

static uint32_t head_of(const paged_part *p) { return (bpa_get16(p, 1) & 0xFF) << 16 | bpa_get16(p, 2); }

static void link_at(paged_part *p, uint32_t first, uint32_t size, uint32_t next)
{
    put16(at(p, first), size << 8 | (next >> 16 & 0xFF));
    put16(at(p, first + 1), next & 0xFFFF);
}

uint32_t bpafa2(runtime_session *s, paged_part *p, uint32_t n)
{
    if (n == 0)
        return 1;
    uint32_t previous = 0;  // 0: the head in elements 1 and 2
    uint32_t run = head_of(p);
    uint32_t best = 0, best_size = 0;
    while (run) {
        uint32_t size = bpa_get16(p, run) >> 8;
        uint32_t next = (bpa_get16(p, run) & 0xFF) << 16 | bpa_get16(p, run + 1);
        if (size == n) {
            if (previous == 0) {
                put16(at(p, 1), next >> 16 & 0xFF);
                put16(at(p, 2), next & 0xFFFF);
            } else {
                link_at(p, previous, bpa_get16(p, previous) >> 8, next);
            }
            for (uint32_t i = 0; i < n; ++i)
                put16(at(p, run + i), 0);
            return run;
        }
        if (size > n + 1 && (!best || size < best_size)) {
            best = run;
            best_size = size;
        }
        previous = run;
        run = next;
    }
    if (best) {
        uint32_t remaining = best_size - n;
        put16(at(p, best), remaining << 8 | (bpa_get16(p, best) & 0xFF));
        for (uint32_t i = 0; i < n; ++i)
            put16(at(p, best + remaining + i), 0);
        return best + remaining;
    }
    uint32_t first = bpa_count(p);
    bpagro(s, p, n);
    return first;
}

void bpafr2(runtime_session *, paged_part *p, uint32_t a, uint32_t n)
{
    put16(at(p, a), (n << 8) + bpa_get16(p, 1));
    put16(at(p, a + 1), bpa_get16(p, 2));
    put16(at(p, 1), a >> 16 & 0xFF);
    put16(at(p, 2), a & 0xFFFF);
}

uint32_t bparl2(runtime_session *s, paged_part *p, uint32_t a, uint32_t c, uint32_t m)
{
    if (a + c == bpa_count(p)) {
        if (m > c)
            bpagro(s, p, m - c);
        return a;
    }
    uint32_t moved = bpafa2(s, p, m);
    for (uint32_t i = 0; i < c; ++i)
        put16(at(p, moved + i), bpa_get16(p, a + i));
    if (c > 1)
        bpafr2(s, p, a, c);
    return moved;
}
