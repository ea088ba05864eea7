// Growable arrays on paged parts: runs of elements reserved at the end, single appends,
// indexed stores, interned texts, and for 2-byte parts a free list of released runs kept
// inside the array (head in elements 1 and 2; a run's link in its first two elements).
// Interning answers what a linear search from entry 1 would (the first equal text), through
// a hash index over the entries that follows appends made by anyone.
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
    p->text_index = nullptr;
    return p;
}

static uint32_t size_of(const paged_part *p) { return p->flags & PART_SIZE_MASK; }

uint32_t bpagro(runtime_session *s, paged_part *p, uint32_t n)
{
    uint64_t bytes = static_cast<uint64_t>(n) * size_of(p);
    if (p->length + bytes > UINT32_MAX)
        ppp_too_large(s);
    // Most runs are a node's few words: they fit the rest of the page being filled, where the
    // element-by-element reserving below would only add to the length.
    if (bpa_grow_in_page(p, n))
        return static_cast<uint32_t>(bytes);
    // Elements never straddle pages, so a run grows element by element through bphchk. When
    // whole elements fill a page exactly, only an element opening a page can do more than add
    // its size to the length (it makes the page), so the run is reserved a page at a time.
    uint32_t e = size_of(p);
    p->write = p->length;
    if (e && BPH_PAGE % e == 0 && p->length % e == 0) {
        uint32_t end = p->length + static_cast<uint32_t>(bytes);
        while (p->write < end) {
            bphchk(s, p, e);
            uint32_t page_end = (p->write / BPH_PAGE + 1) * BPH_PAGE;
            p->length = page_end < end ? page_end : end;
            p->write = p->length;
        }
        return static_cast<uint32_t>(bytes);
    }
    for (uint32_t i = 0; i < n; ++i) {
        bphchk(s, p, e);
        p->write += e;
    }
    return static_cast<uint32_t>(bytes);
}

static uint8_t *at(const paged_part *p, uint32_t index) { return bphba(p, index * size_of(p)); }

uint32_t bpa_get32(const paged_part *p, uint32_t index) { return be32(at(p, index)); }

uint32_t bpain4(runtime_session *s, paged_part *p, uint32_t value)
{
    bphchk(s, p, 4);
    put32(bphba(p, p->write), value);
    p->write += 4;
    return bpa_count(p) - 1;
}

// ---- The interning index: open addressing over (hash, entry) pairs, at most half full.
// It covers entries 1 to indexed - 1; entries appended since are entered before a lookup,
// and a part that shrank below that (made anew) has its index made again.

struct paged_text_index {
    uint32_t capacity;  // slots, a power of two
    uint32_t used;
    uint32_t indexed;
};

namespace {

struct index_slot {
    uint32_t hash;
    uint32_t entry;  // 0: empty
};

index_slot *slots_of(paged_text_index *x) { return reinterpret_cast<index_slot *>(x + 1); }

// A text's hash and length, both found in one pass.
struct text_key {
    uint32_t hash;
    uint32_t length;
};

text_key key_of(const char *text)
{
    uint32_t h = 2166136261u;
    const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
    for (; *c; ++c)
        h = (h ^ *c) * 16777619u;
    return {h, static_cast<uint32_t>(c - reinterpret_cast<const unsigned char *>(text))};
}

uint32_t text_hash(const char *text) { return key_of(text).hash; }

const char *entry_text(const paged_part *p, uint32_t entry) { return static_cast<const char *>(bpa_get_ptr(p, entry)); }

// The slot of the first entry equal to text, or the empty slot where it would go.
index_slot *find_slot(const paged_part *p, paged_text_index *x, const char *text, uint32_t hash)
{
    index_slot *slots = slots_of(x);
    uint32_t mask = x->capacity - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        index_slot *slot = &slots[i];
        if (slot->entry == 0 || (slot->hash == hash && std::strcmp(entry_text(p, slot->entry), text) == 0))
            return slot;
    }
}

paged_text_index *new_index(runtime_session *s, paged_part *p, uint32_t capacity)
{
    uint32_t bytes = static_cast<uint32_t>(sizeof(paged_text_index) + capacity * sizeof(index_slot));
    auto *x = static_cast<paged_text_index *>(hepnew(s, p->heap, bytes, 1));
    std::memset(x, 0, bytes);
    x->capacity = capacity;
    x->indexed = 1;
    return x;
}

// Enters the part's entries that the index does not cover yet, growing it as it fills.
paged_text_index *indexed_part(runtime_session *s, paged_part *p)
{
    uint32_t count = bpa_count(p);
    paged_text_index *x = p->text_index;
    if (x && x->indexed > count) {
        hepfre(s, p->heap, x);
        x = p->text_index = nullptr;
    }
    if (!x)
        x = p->text_index = new_index(s, p, 64);
    for (; x->indexed < count; ++x->indexed) {
        uint32_t entry = x->indexed;
        const char *t = entry_text(p, entry);
        if (!t)
            continue;
        if (2 * (x->used + 1) > x->capacity) {
            paged_text_index *grown = new_index(s, p, 2 * x->capacity);
            for (uint32_t i = 0; i < x->capacity; ++i) {
                const index_slot &old = slots_of(x)[i];
                if (old.entry) {
                    uint32_t mask = grown->capacity - 1, j = old.hash & mask;
                    while (slots_of(grown)[j].entry)
                        j = (j + 1) & mask;
                    slots_of(grown)[j] = old;
                }
            }
            grown->used = x->used;
            grown->indexed = x->indexed;
            hepfre(s, p->heap, x);
            x = p->text_index = grown;
        }
        uint32_t hash = text_hash(t);
        index_slot *slot = find_slot(p, x, t, hash);
        if (slot->entry == 0) {
            *slot = {hash, entry};
            ++x->used;
        }
    }
    return x;
}

// The index over every entry of the part; entering what was appended since is the rare case.
paged_text_index *current_index(runtime_session *s, paged_part *p)
{
    paged_text_index *x = p->text_index;
    return x && x->indexed == bpa_count(p) ? x : indexed_part(s, p);
}

// Interns text, appending `stored` (text itself or a copy of it) when no entry equals it.
template <typename Stored>
uint32_t intern(runtime_session *s, paged_part *p, const char *text, Stored stored)
{
    if (!p->heap || !p->heap->mark) {
        // A part over outside pages keeps no index (and takes no appends).
        uint32_t count = bpa_count(p);
        for (uint32_t i = 1; i < count; ++i) {
            const char *t = entry_text(p, i);
            if (t && std::strcmp(t, text) == 0)
                return i;
        }
        return bpa_append_ptr(s, p, stored(key_of(text).length));
    }
    paged_text_index *x = current_index(s, p);
    text_key key = key_of(text);
    index_slot *slot = find_slot(p, x, text, key.hash);
    if (slot->entry)
        return slot->entry;
    uint32_t entry = bpa_append_ptr(s, p, stored(key.length));
    // The new entry takes the empty slot the lookup ended on, as entering it anew would,
    // unless the index must first grow (or does not cover the entries just before it).
    if (entry == x->indexed && 2 * (x->used + 1) <= x->capacity) {
        *slot = {key.hash, entry};
        ++x->used;
        ++x->indexed;
    } else {
        indexed_part(s, p);
    }
    return entry;
}

} // namespace

uint32_t bpa_intern_text(runtime_session *s, paged_part *p, const char *text)
{
    return intern(s, p, text, [text](uint32_t) { return text; });
}

uint32_t bpa_intern_copy(runtime_session *s, paged_part *p, const char *text, mark_heap *copies)
{
    return intern(s, p, text, [s, text, copies](uint32_t length) {
        auto *copy = static_cast<char *>(hepgro(s, copies, length + 1));
        std::memcpy(copy, text, length + 1);
        return copy;
    });
}


static void link_at(paged_part *p, uint32_t first, uint32_t size, uint32_t next)
{
    put16(at(p, first), size << 8 | (next >> 16 & 0xFF));
    put16(at(p, first + 1), next & 0xFFFF);
}

uint32_t bpafa2_any(runtime_session *s, paged_part *p, uint32_t n)
{
    if (n == 0)
        return 1;
    uint32_t previous = 0;  // 0: the head in elements 1 and 2
    uint32_t run = bpa_free_head(p);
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
