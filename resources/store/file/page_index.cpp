// The page file's B-tree: search, insert with page splits, delete with the freeing of empty
// pages, the in-order walk (roifst, roinxt), cursor save slots and page allocation.
//
// Invariants:
//  1. The root is the page at 4096; the header's index levels are the tree's height (<= 10).
//  2. An interior page's child address names the subtree below its first entry; each entry is
//     a (possibly shortened) copy of the first record of the subtree its child names.
//  3. Entries of a page are in ascending order of the store's compare callback; a duplicate
//     goes directly after the first equal entry the search stops at.
//  4. The index path (path_page, path_off, level) names the page and entry offset per level
//     that the last search or walk went through; -1 is before a page's first entry.
#include <algorithm>

#include "page_file.h"

using namespace ros;

namespace ros {

static uint8_t *path_page(ut_context *ctx, roi_store *ps, int level)
{
    return get_page(ctx, ps, ps->path_page[level], ps->kind);
}

// Binary search within one page; sets path_off[level] to the first equal entry or else the last
// entry below the key, and returns the compare result with the first entry not below it (1 when
// the key sorts after the whole page). A guess (-1 none) names the first entry the key is
// thought not to sort after: the entries either side of it are compared first.
static int32_t search_page(ut_context *ctx, roi_store *ps, uint8_t *pg, const uint8_t *key, int level, int guess)
{
    // The entry offsets of a page are worked out once while it stays unchanged in its slot.
    PoolSlot *slot = slot_of(library(ctx), pg);
    uint16_t local[FREESPACE / 8 + 1];
    uint16_t *offs = slot ? slot->offs : local;
    int n;
    if (slot && slot->noffs >= 0)
        n = slot->noffs;
    else {
        n = 0;
        int used = pg_used(pg);
        for (int o = 0; o < used; o += entry_size(pg + 16 + o)) offs[n++] = (uint16_t)o;
        if (slot) slot->noffs = (int16_t)n;
    }
    // The key sorts after every entry below low and after none above high; at_low is the
    // comparison with the entry after high (1 when there is none). Low ends at the first entry
    // the key does not sort after, whichever entries are compared on the way, and no entry is
    // compared twice.
    int low = 0, high = n - 1;
    int32_t at_low = 1;
    auto probe = [&](int i) {
        const int32_t r = ps->compare(ctx, key, pg + 16 + offs[i]);
        if (r > 0)
            low = i + 1;
        else {
            high = i - 1;
            at_low = r;
        }
    };
    if (guess >= 0 && guess <= n) {
        if (guess > 0) probe(guess - 1);
        if (low == guess && guess < n) probe(guess);
    } else if (n > 0) {
        // Keys that sort after the whole page (appends in key order) need one comparison.
        probe(n - 1);
    }
    while (low <= high) probe((low + high) / 2);
    const int pos = at_low == 0 ? low : high;
    ps->path_off[level] = pos < 0 ? -1 : offs[pos];
    ps->path_index[level] = (int16_t)pos;
    return at_low;
}

// A walk visits each entry of the file at most once, so no sound tree needs more steps than
// its pages can hold: those of the file, and those still in the shadow file.
static void reset_budget(ut_context *ctx, roi_store *ps)
{
    int64_t pages = std::max(g32(ps->header + HDR_ALLOC), PAGE) / PAGE;
    Library *lib = library(ctx);
    int64_t present = file_size(ps->file) / PAGE + 1 + (shadows(ps) && lib->shadow ? lib->shadow->count : 0);
    ps->walk_budget = (std::min(pages, present) + 1) * (FREESPACE / 8);
}

int32_t search(ut_context *ctx, roi_store *ps, const uint8_t *key, bool stop_at_equal, bool guessed)
{
    reset_budget(ctx, ps);
    ps->walk_status = 1;
    int32_t result = rosNOTFOUND;
    int32_t addr = PAGE;
    for (int level = 0;; level++) {
        if (level >= MAXLEVELS) return rosNOSPACE;
        uint8_t *pg = get_page(ctx, ps, addr, ps->kind);
        if (!pg) return rosNOSPACE;
        ps->path_page[level] = addr;
        ps->level = level;
        ps->current = pg;
        int32_t r = search_page(ctx, ps, pg, key, level, guessed ? ps->insert_guess[level] : -1);
        if (r == 0 || r == CMP_PATTERN) {
            if (stop_at_equal) return r;
            result = r;
        } else if (r == CMP_INTERIOR)
            result = r;
        int off = ps->path_off[level];
        int32_t child = off < 0 ? pg_child(pg) : entry_child(pg + 16 + off);
        if (child == -1) return result;
        if (child == -22) return rosPAGEFREE;
        if (child <= 0 || child % PAGE) return rosNOSPACE;
        addr = child;
    }
}

// Descends from the page at the current level down the leftmost children to a leaf.
static bool descend(ut_context *ctx, roi_store *ps, int32_t child)
{
    while (child != -1) {
        if (child == -22) { ps->walk_status = rosPAGEFREE; return false; }
        if (ps->level + 1 >= MAXLEVELS) { ps->walk_status = rosPAGEFREE; return false; }
        uint8_t *pg = get_page(ctx, ps, child, ps->kind);
        if (!pg) { ps->walk_status = rosPAGEFREE; return false; }
        ps->level++;
        ps->path_page[ps->level] = child;
        ps->path_off[ps->level] = -1;
        child = pg_child(pg);
    }
    return true;
}

uint8_t *next_entry(ut_context *ctx, roi_store *ps)
{
    ps->walk_status = 1;
    if (--ps->walk_budget < 0) {
        ps->walk_status = rosPAGEFREE;
        return nullptr;
    }
    uint8_t *pg = path_page(ctx, ps, ps->level);
    if (!pg) { ps->walk_status = rosPAGEFREE; return nullptr; }
    int off = ps->path_off[ps->level];
    int used = pg_used(pg);
    if (off < used) {
        int32_t child = off < 0 ? pg_child(pg) : entry_child(pg + 16 + off);
        if (child != -1) {
            if (!descend(ctx, ps, child)) return nullptr;
            pg = path_page(ctx, ps, ps->level);
            if (!pg) return nullptr;
            off = -1;
            used = pg_used(pg);
        }
    }
    for (;;) {
        off = off < 0 ? 0 : (off < used ? off + entry_size(pg + 16 + off) : used);
        ps->path_off[ps->level] = off;
        if (off < used) {
            ps->current = pg;
            return pg + 16 + off;
        }
        if (ps->level == 0) return nullptr;
        ps->level--;
        pg = path_page(ctx, ps, ps->level);
        if (!pg) { ps->walk_status = rosPAGEFREE; return nullptr; }
        off = ps->path_off[ps->level];
        used = pg_used(pg);
    }
}

uint8_t *next_leaf_entry(ut_context *ctx, roi_store *ps)
{
    for (;;) {
        uint8_t *e = next_entry(ctx, ps);
        if (!e || entry_child(e) == -1) return e;
    }
}

static bool matches(int32_t r) { return r == 0 || r == CMP_INTERIOR || r == CMP_PATTERN; }

uint8_t *find_equal(ut_context *ctx, roi_store *ps, const uint8_t *key)
{
    int32_t r = search(ctx, ps, key, true);
    // A page the tree names that cannot be read is a damaged file, not a missing record.
    if (r == rosPAGEFREE || r == rosNOSPACE) {
        ps->walk_status = rosPAGEFREE;
        return nullptr;
    }
    uint8_t *pg = ps->current;
    int L = ps->level;
    if (pg_used(pg) == 0 && L == 0) return nullptr;
    uint8_t *e = nullptr;
    if (ps->path_off[L] >= 0) {
        e = pg + 16 + ps->path_off[L];
        if (ps->compare(ctx, key, e) == 0) return e;
    }
    e = next_leaf_entry(ctx, ps);
    if (!e) return nullptr;
    r = ps->compare(ctx, key, e);
    return (r == 0 || r == CMP_INTERIOR) ? e : nullptr;
}

uint8_t *find_at_or_after(ut_context *ctx, roi_store *ps, const uint8_t *key)
{
    int32_t r = search(ctx, ps, key, true);
    // A page the tree names that cannot be read is a damaged file, not a missing record.
    if (r == rosPAGEFREE || r == rosNOSPACE) {
        ps->walk_status = rosPAGEFREE;
        return nullptr;
    }
    uint8_t *pg = ps->current;
    int L = ps->level;
    if (ps->path_off[L] >= 0) {
        uint8_t *e = pg + 16 + ps->path_off[L];
        if (matches(ps->compare(ctx, key, e)) || ps->compare(ctx, key, e) <= 0) return e;
    }
    return next_leaf_entry(ctx, ps);
}

int32_t page_alloc(ut_context *ctx, roi_store *ps)
{
    int32_t head = g32(ps->header + HDR_FREE);
    if (head == -1) {
        int32_t a = g32(ps->header + HDR_ALLOC);
        if (a < 3 * PAGE || a > INT32_MAX - PAGE) return -1;
        s32(ps->header + HDR_ALLOC, a + PAGE);
        return a;
    }
    uint8_t w[4];
    int32_t next = -1;
    if (read_page(ctx, ps, head, 'a', w, 4) == 1) next = g32(w);
    s32(ps->header + HDR_FREE, next);
    return head;
}

int32_t page_free(ut_context *ctx, roi_store *ps, uint8_t *pg)
{
    int32_t addr = pg_addr(pg);
    if (addr == -1) return 0;
    int s = pg_slot(pg);
    s32(pg + 4, -22);
    pg[12] = 'f';
    s32(pg, g32(ps->header + HDR_FREE));
    s16(pg + 8, 0);
    s32(ps->header + HDR_FREE, addr);
    int32_t r = write_page(ctx, ps, addr, 'f', pg, PAGE, library(ctx)->slots[s]->shadowed);
    release_slot(ctx, pg);
    return r;
}

static int32_t rollback_if_shadowed(ut_context *ctx, roi_store *ps)
{
    if (ps->shadowing) roirll(ctx, ps);
    return rosNOSPACE;
}

// Splits the page at `level`; the new entry `e` was to go at offset A. On return `sep` holds
// the separator to insert one level up. Returns 1, -205 (entry not placed) or a failure.
static int32_t split_page(ut_context *ctx, roi_store *ps, int level, int A, const uint8_t *e, uint8_t *sep)
{
    Library *lib = library(ctx);
    uint8_t *P = path_page(ctx, ps, level);
    if (!P) return rosNOSPACE;
    int U = pg_used(P);
    int S = entry_size(e);
    bool interior = pg_child(P) != -1;
    // Packing keeps full pages behind a run of appends; an entry that lands inside the page
    // still needs the room of an even split, or it would not fit beside the entries kept.
    int limit = ps->split_at_end && A >= U ? U + 1 : U / 2;
    int C = -1, lastoff = 0;
    for (int o = 0; o < U; o += entry_size(P + 16 + o)) {
        lastoff = o;
        if (o + entry_size(P + 16 + o) >= limit) { C = o; break; }
    }
    if (C < 0) C = lastoff;
    if (C == 0) C = entry_size(P + 16);
    if (C > U) C = U;
    int F = FREESPACE - (U - C);
    bool sep_is_new = false;
    if (A == C && interior)
        sep_is_new = true;
    else if (A == C && S <= F)
        sep_is_new = true;
    if (sep_is_new)
        std::memcpy(sep, e, S);
    else {
        if (C >= U) return rosINCONSIST;
        int qs = entry_size(P + 16 + C);
        std::memcpy(sep, P + 16 + C, qs);
        if (interior) {
            std::memmove(P + 16 + C, P + 16 + C + qs, U - C - qs);
            U -= qs;
            s16(P + 8, (int16_t)U);
            if (A > C) A -= qs;
        }
    }
    if (ps->split) ps->split(ctx, sep);
    pin(ctx, P);
    int s = choose_slot(ctx, ps);
    if (s < 0) { unpin(ctx, P); return s; }
    int32_t addr = page_alloc(ctx, ps);
    if (addr < 0) {
        unpin(ctx, P);
        release_slot(ctx, lib->slots[s]->page);
        return rollback_if_shadowed(ctx, ps);
    }
    PoolSlot *ns = lib->slots[s];
    uint8_t *N = ns->page;
    s32(N, addr);
    s32(N + 4, entry_child(sep));
    N[12] = ps->kind;
    ns->dirty = 1;
    ns->shadowed = ps->shadowing && ps->mode == 3;
    std::memcpy(N + 16, P + 16 + C, U - C);
    s16(N + 8, (int16_t)(U - C));
    s16(P + 8, (int16_t)C);
    mark_dirty(ctx, P);
    s32(sep, addr);
    int32_t r = 1;
    if (sep_is_new && interior) {
        // The new entry itself goes up.
    } else if (A >= C) {
        int at = A - C, nu = pg_used(N);
        if (nu + S > FREESPACE) r = rosSPLIT;
        else {
            std::memmove(N + 16 + at + S, N + 16 + at, nu - at);
            std::memcpy(N + 16 + at, e, S);
            s16(N + 8, (int16_t)(nu + S));
        }
    } else {
        int pu = pg_used(P);
        if (pu + S > FREESPACE) r = rosSPLIT;
        else {
            std::memmove(P + 16 + A + S, P + 16 + A, pu - A);
            std::memcpy(P + 16 + A, e, S);
            s16(P + 8, (int16_t)(pu + S));
        }
    }
    unpin(ctx, P);
    return r;
}

static int32_t split_root(ut_context *ctx, roi_store *ps, const uint8_t *sep)
{
    Library *lib = library(ctx);
    uint8_t *R = get_page(ctx, ps, PAGE, ps->kind);
    if (!R) return rosNOSPACE;
    pin(ctx, R);
    int s = choose_slot(ctx, ps);
    if (s < 0) { unpin(ctx, R); return s; }
    int32_t addr = page_alloc(ctx, ps);
    if (addr < 0) {
        unpin(ctx, R);
        release_slot(ctx, lib->slots[s]->page);
        return rollback_if_shadowed(ctx, ps);
    }
    PoolSlot *ns = lib->slots[s];
    std::memcpy(ns->page, R, PAGE);
    s32(ns->page, addr);
    s16(ns->page + 10, (int16_t)s);
    ns->dirty = 1;
    ns->shadowed = ps->shadowing && ps->mode == 3;
    s32(R + 4, addr);
    int S = entry_size(sep);
    std::memcpy(R + 16, sep, S);
    s16(R + 8, (int16_t)S);
    mark_dirty(ctx, R);
    unpin(ctx, R);
    for (int l = MAXLEVELS - 1; l > 0; l--) {
        ps->path_page[l] = ps->path_page[l - 1];
        ps->path_off[l] = ps->path_off[l - 1];
    }
    ps->path_page[1] = addr;
    ps->path_page[0] = PAGE;
    ps->path_off[0] = 0;
    ps->header[HDR_LEVELS]++;
    return 1;
}

// A tree of ten levels has no room for another; refuse an insert that could grow it before
// any page changes.
static bool may_grow_past_limit(ut_context *ctx, roi_store *ps)
{
    if (ps->header[HDR_LEVELS] < MAXLEVELS) return false;
    for (int l = 0; l <= ps->level; l++) {
        uint8_t *pg = path_page(ctx, ps, l);
        if (!pg || pg_used(pg) + MAXENTRY <= FREESPACE) return false;
    }
    return true;
}

static int32_t insert_at_path(ut_context *ctx, roi_store *ps, const uint8_t *entry)
{
    uint8_t work[MAXENTRY], sep[MAXENTRY];
    // The bytes that round an entry up to a word are the caller's buffer beyond the entry:
    // zeros go in their place, never stray memory.
    auto place = [](uint8_t *to, const uint8_t *from) {
        const int content = std::min(4 + entry_len(from), MAXENTRY), size = std::min(entry_size(from), MAXENTRY);
        std::memcpy(to, from, content);
        if (size > content) std::memset(to + content, 0, size - content);
    };
    // The entry goes from the caller's buffer straight into a page with room; only a split
    // works on a copy.
    const uint8_t *cur = entry;
    int32_t pending = 1;
    for (int level = ps->level;; level--) {
        uint8_t *pg = path_page(ctx, ps, level);
        if (!pg) return rosNOSPACE;
        int pos = ps->path_off[level];
        int A = pos < 0 ? 0 : pos + entry_size(pg + 16 + pos);
        int S = entry_size(cur);
        int U = pg_used(pg);
        if (U + S <= FREESPACE) {
            PoolSlot *slot = slot_of(library(ctx), pg);
            int16_t known = slot ? slot->noffs : -1;
            mark_dirty(ctx, pg);
            std::memmove(pg + 16 + A + S, pg + 16 + A, U - A);
            place(pg + 16 + A, cur);
            s16(pg + 8, (int16_t)(U + S));
            if (slot && known >= 0) {
                slot->noffs = known;
                note_insert(ctx, pg, A, S);
            }
            return pending;
        }
        if (cur != work) {
            place(work, cur);
            cur = work;
        }
        int32_t r = split_page(ctx, ps, level, A, work, sep);
        if (r == rosSPLIT) pending = rosSPLIT;
        else if (r < 0) return r;
        place(work, sep);
        if (level == 0) {
            r = split_root(ctx, ps, work);
            return r == 1 ? pending : r;
        }
    }
}

}  // namespace ros

extern "C" {

int32_t roiins(ut_context *ctx, roi_store *ps, uint8_t *entry)
{
    ps->insert_status = 1;
    int len = entry_len(entry);
    if (len > 2012 || len < 2) return rosTOOBIG;
    for (int attempt = 0; attempt < 4; attempt++) {
        int32_t r = search(ctx, ps, entry, false, ps->insert_guessed);
        ps->insert_guessed = false;
        if (r == rosNOSPACE || r == rosPAGEFREE) return r;
        if (ps->nodup == 1 && (r == 0 || r == CMP_PATTERN)) return rosUNIQUE;
        // An equal record lies outside the page the search reached only when the search met
        // an equal interior entry; then look one record on without losing the insert position.
        if (ps->nodup == 1 && r == CMP_INTERIOR) {
            int32_t pp[MAXLEVELS], po[MAXLEVELS];
            std::copy(ps->path_page, ps->path_page + MAXLEVELS, pp);
            std::copy(ps->path_off, ps->path_off + MAXLEVELS, po);
            int lv = ps->level;
            uint8_t *cur = ps->current;
            uint8_t *nx = next_leaf_entry(ctx, ps);
            bool dup = nx && ps->compare(ctx, entry, nx) == 0;
            std::copy(pp, pp + MAXLEVELS, ps->path_page);
            std::copy(po, po + MAXLEVELS, ps->path_off);
            ps->level = lv;
            ps->current = cur;
            if (dup) return rosUNIQUE;
        }
        if (may_grow_past_limit(ctx, ps)) return rosTOOBIG;
        s32(entry, -1);
        r = insert_at_path(ctx, ps, entry);
        if (r == 1 && ps->insert_status != rosSPLIT) {
            // Records often come in key order: the next one goes through the same interior
            // entries and just after this one in the leaf.
            for (int l = 0; l < ps->level; l++) ps->insert_guess[l] = (int16_t)(ps->path_index[l] + 1);
            ps->insert_guess[ps->level] = (int16_t)(ps->path_index[ps->level] + 2);
            ps->insert_guessed = true;
        }
        if (r != rosSPLIT && ps->insert_status != rosSPLIT) return r;
        ps->insert_status = 1;
    }
    return rosINCONSIST;
}

int32_t roifst(ut_context *ctx, roi_store *ps)
{
    if (find_page(ctx, ps, PAGE) < 0) {
        ps->root = get_page(ctx, ps, PAGE, ps->kind);
        if (!ps->root) return rosNOSPACE;
    }
    reset_budget(ctx, ps);
    ps->level = 0;
    ps->path_page[0] = PAGE;
    ps->path_off[0] = -1;
    int32_t child = pg_child(ps->root);
    while (child != -1) {
        if (child == 0) return 0;
        if (ps->level + 1 >= MAXLEVELS) return rosNOSPACE;
        uint8_t *pg = get_page(ctx, ps, child, ps->kind);
        if (!pg) return rosNOSPACE;
        ps->level++;
        ps->path_page[ps->level] = child;
        ps->path_off[ps->level] = -1;
        child = pg_child(pg);
    }
    return 1;
}

int32_t roinxt(ut_context *ctx, roi_store *ps, uint8_t *buffer)
{
    uint8_t *e = next_leaf_entry(ctx, ps);
    if (!e) return ps->walk_status == rosPAGEFREE ? rosINCONSIST : rosEND;
    std::memcpy(buffer, e, entry_size(e));
    return 1;
}

int32_t roicopn(ut_context *ctx, roi_store *ps, void *ptr)
{
    for (int i = 0; i < 4; i++)
        if (!ps->cursors[i]) {
            CursorSlot *c = static_cast<CursorSlot *>(store_alloc(ps, sizeof(CursorSlot)));
            (void)ctx;
            if (!c) return -2;
            std::memset(static_cast<void *>(c), 0, sizeof *c);
            c->owner = ps;
            c->ptr = ptr;
            ps->cursors[i] = c;
            return i;
        }
    return rosNOTFOUND;
}

int32_t roicssv(ut_context *ctx, roi_store *ps, int32_t slot)
{
    if (slot < 0 || slot > 3 || !ps->cursors[slot]) return 0;
    CursorSlot *c = ps->cursors[slot];
    c->level = ps->level;
    int levels = std::min<int>(ps->header[HDR_LEVELS], MAXLEVELS);
    for (int l = 0; l < levels; l++) {
        c->page[l] = ps->path_page[l];
        c->off[l] = ps->path_off[l];
    }
    int r = rosNOTFOUND;
    for (int l = 0; l < levels; l++) r = find_page(ctx, ps, c->page[l]);
    return r;
}

int32_t roicrst(ut_context *ctx, roi_store *ps, int32_t slot)
{
    if (slot < 0 || slot > 3 || !ps->cursors[slot]) return 0;
    CursorSlot *c = ps->cursors[slot];
    reset_budget(ctx, ps);
    ps->level = c->level;
    for (int l = 0; l < MAXLEVELS; l++) {
        ps->path_page[l] = c->page[l];
        ps->path_off[l] = c->off[l];
    }
    return 1;
}

int32_t roicdst(ut_context *, roi_store *ps, int32_t slot)
{
    if (slot >= 0 && slot <= 3 && ps->cursors[slot]) {
        store_free(ps, ps->cursors[slot]);
        ps->cursors[slot] = nullptr;
    }
    return 1;
}

}  // extern "C"

namespace ros {

static int32_t delete_at_path(ut_context *ctx, roi_store *ps)
{
    int L = ps->level;
    uint8_t *pg = path_page(ctx, ps, L);
    if (!pg) return rosNOSPACE;
    int off = ps->path_off[L];
    if (off < 0 || off >= pg_used(pg)) return rosNOTFOUND;
    mark_dirty(ctx, pg);
    int sz = entry_size(pg + 16 + off), U = pg_used(pg);
    std::memmove(pg + 16 + off, pg + 16 + off + sz, U - off - sz);
    s16(pg + 8, (int16_t)(U - sz));
    int32_t result = 1;
    while (pg_used(pg) == 0 && pg_child(pg) == -1 && L > 0) {
        pin(ctx, pg);
        uint8_t *parent = path_page(ctx, ps, L - 1);
        unpin(ctx, pg);
        if (!parent) return rosNOSPACE;
        pin(ctx, parent);
        mark_dirty(ctx, parent);
        int po = ps->path_off[L - 1];
        int pu = pg_used(parent);
        if (po < 0) {
            if (pu > 0) {
                s32(parent + 4, entry_child(parent + 16));
                int fs = entry_size(parent + 16);
                std::memmove(parent + 16, parent + 16 + fs, pu - fs);
                s16(parent + 8, (int16_t)(pu - fs));
            } else
                s32(parent + 4, -1);
        } else if (po < pu) {
            int es = entry_size(parent + 16 + po);
            std::memmove(parent + 16 + po, parent + 16 + po + es, pu - po - es);
            s16(parent + 8, (int16_t)(pu - es));
        }
        pg = path_page(ctx, ps, L);
        if (pg) result = page_free(ctx, ps, pg);
        unpin(ctx, parent);
        if (L - 1 == 0 && pg_used(parent) == 0 && pg_child(parent) == -1) ps->header[HDR_LEVELS] = 1;
        L--;
        ps->level = L;
        pg = parent;
    }
    return result;
}

int32_t delete_one(ut_context *ctx, roi_store *ps, const uint8_t *key)
{
    if (!find_equal(ctx, ps, key)) return rosNOTFOUND;
    return delete_at_path(ctx, ps);
}

int32_t delete_all(ut_context *ctx, roi_store *ps, const uint8_t *key)
{
    int32_t r = 0;
    while (find_equal(ctx, ps, key)) {
        r = delete_at_path(ctx, ps);
        if (r < 0) break;
    }
    return r;
}

}  // namespace ros
