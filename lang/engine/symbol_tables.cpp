// Symbol tables: hash chains from names to declaring nodes, organised by nested scopes.
// Chains stay sorted by scope, highest first (newest first within a scope), so one pass down
// a chain serves a search that moves outwards. Scope arrays are indexed by scope number;
// scope 0 is the level outside every scope, where other units' names are entered.
// Entry points: hshnew, hshhsh, hshput, hshaly, hshals, hshlen, hshget, hshgbs, hshgbk,
// hshgot, hshbod, hsh_find_ordinal, hsh_read_image, hsh_write_image.
#include "engine_internal.h"

#include "langsupport.h"

#include <cctype>
#include <cstring>

// Header and bucket array come from one allocation, the buckets starting right after the header.
// scopes must be above zero or check 801 is raised. buckets becomes the modulus of hshhsh, so it
// must not be zero.
symbol_table *hshnew(runtime_session *s, int32_t slot, int32_t buckets, int32_t scopes)
{
    if (scopes <= 0)
        pppjmp(s, 801);
    library_unit *u = qro_unit(s, slot);
    size_t bytes = sizeof(symbol_table) + static_cast<size_t>(buckets) * sizeof(hsh_entry *);
    auto *t = static_cast<symbol_table *>(hepnew(s, &u->heap, static_cast<uint32_t>(bytes), 1));
    std::memset(t, 0, bytes);
    t->scope_capacity = static_cast<int16_t>(scopes);
    // Four bytes a scope make two int16_t entries, and the array is indexed from 1 up to
    // scope_count. With scopes = 1 there are entries 0 and 1, so the scope at index 1 fits.
    t->parents = static_cast<int16_t *>(hepnew(s, &u->heap, 4u * static_cast<uint32_t>(scopes), 1));
    std::memset(t->parents, 0, 4u * static_cast<uint32_t>(scopes));
    t->bucket_count = buckets;
    t->slot = slot;
    t->cells.heap = &u->heap;
    lisini(s, &t->cells);
    t->buckets = reinterpret_cast<hsh_entry **>(t + 1);
    return t;
}

symbol_table *hsh_default(runtime_session *s, library_unit *u)
{
    u->symbols = hshnew(s, u->slot, 20, 10);
    return u->symbols;
}

// Doubles the running value and adds the upper-case character at each step. With modulus 20, "AB"
// gives 65 % 20 = 5, then (10 + 66) % 20 = 16, and "ab" gives the same, so the strcmp in
// Search::level has to tell such names apart. Images keep entries by bucket, so a changed hash
// would miss names in tables already written.
uint32_t hshhsh(runtime_session *s, const char *name, uint32_t modulus)
{
    uint32_t h = 0;
    size_t length = std::strlen(name);
    if (!s->language || ls_is_single_byte(s->language, s->language_env)) {
        for (size_t i = 0; i < length; ++i)
            h = (2 * h + static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(name[i])))) % modulus;
        return h;
    }
    for (size_t i = 0; i < length;) {
        uint32_t code = 0;
        size_t n = ls_decode_char(&code, name + i, length - i, s->language, s->language_env);
        // A byte that does not decode counts as one character, so i still moves on and the loop
        // ends.
        if (n == 0) {
            code = static_cast<unsigned char>(name[i]);
            n = 1;
        }
        // 64-bit arithmetic keeps 2 * h plus a large character code from wrapping before the
        // modulus is taken.
        h = static_cast<uint32_t>((2ull * h + ls_to_upper(code, s->language, s->language_env)) % modulus);
        i += n;
    }
    return h;
}

static hsh_entry **chain(runtime_session *s, symbol_table *t, const char *name)
{
    return &t->buckets[hshhsh(s, name, static_cast<uint32_t>(t->bucket_count))];
}

// The entry keeps no copy of the name. Searches read it back from attribute 11 of the node, so the
// node must carry the same text that is hashed here. Duplicates are not refused.
hsh_entry *hshput(runtime_session *s, const char *name, uint32_t node, int32_t scope, int32_t ordinal,
                  symbol_table *t)
{
    library_unit *u = qro_unit(s, t->slot);
    auto *e = static_cast<hsh_entry *>(hepgro(s, &u->heap, sizeof(hsh_entry)));
    e->node = node;
    e->scope = static_cast<int16_t>(scope);
    e->ordinal = static_cast<int16_t>(ordinal);
    hsh_entry **link = chain(s, t, name);
    // Stopping at the first scope that is not higher puts the new entry ahead of its equals: in a
    // chain of scopes 3, 2, 2, 1 a new scope 2 entry goes right after the 3.
    while (*link && (*link)->scope > scope)
        link = &(*link)->next;
    e->next = *link;
    *link = e;
    return e;
}

// Opens a scope inside parent and returns its number, 1 for the first. parent is stored unchecked;
// a bad number surfaces when parent_of is later asked about it.
int32_t hshaly(runtime_session *s, symbol_table *t, int32_t parent)
{
    if (t->scope_count >= t->scope_capacity) {
        if (t->scope_capacity == 0)
            pppjmp(s, 501);
        // The capacity is an int16_t that doubles, so 16383 is the largest that can still grow, to
        // 32766.
        if (t->scope_capacity > INT16_MAX / 2)
            ppp_too_large(s);
        library_unit *u = qro_unit(s, t->slot);
        uint32_t old = 4u * static_cast<uint32_t>(t->scope_capacity);
        // The array may move, so the result is stored back. With capacity 10, old is 40 and bytes
        // 40 to 79 are the new half to clear.
        t->parents = static_cast<int16_t *>(heprlc(s, &u->heap, t->parents, old, 2 * old));
        std::memset(reinterpret_cast<uint8_t *>(t->parents) + old, 0, old);
        if (t->scope_map) {
            t->scope_map = static_cast<int16_t *>(heprlc(s, &u->heap, t->scope_map, old, 2 * old));
            std::memset(reinterpret_cast<uint8_t *>(t->scope_map) + old, 0, old);
        }
        t->scope_capacity = static_cast<int16_t>(2 * t->scope_capacity);
    }
    t->scope_count = static_cast<int16_t>(t->scope_count + 1);
    t->parents[t->scope_count] = static_cast<int16_t>(parent);
    if (t->scope_map)
        t->scope_map[t->scope_count] = 0;
    return t->scope_count;
}

// Adds a zeroed scope map, indexed like parents. As scoped() reads it, a positive entry names a
// scope of the parent table, a negative one a scope of this same table, and 0 means no
// counterpart.
int32_t hshals(runtime_session *s, symbol_table *t)
{
    library_unit *u = qro_unit(s, t->slot);
    uint32_t bytes = 4u * static_cast<uint32_t>(t->scope_capacity);
    t->scope_map = static_cast<int16_t *>(hepnew(s, &u->heap, bytes, 1));
    std::memset(t->scope_map, 0, bytes);
    return t->scope_capacity;
}

// Scope 0 is its own parent, so outward walks come to rest there. Parents can come from an image,
// hence the range check before the array is indexed.
static int32_t parent_of(runtime_session *s, const symbol_table *t, int32_t scope)
{
    if (scope < 0 || scope > t->scope_count)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    return scope == 0 ? 0 : t->parents[scope];
}

// For scopes above 0 the table must have a map; callers test scope_map first.
static int32_t map_of(runtime_session *s, const symbol_table *t, int32_t scope)
{
    if (scope < 0 || scope > t->scope_count)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    return scope == 0 ? 0 : t->scope_map[scope];
}

// Tells whether a is b or encloses it, by climbing from b. With 3 inside 2 inside 1, a = 1 and b =
// 3 is true, the reverse false. The step limit makes looping parents end in false.
bool hshlen(runtime_session *s, const symbol_table *t, int32_t a, int32_t b)
{
    if (a == 0)
        return true;
    for (int32_t steps = 0; b != 0 && steps <= t->scope_count; ++steps) {
        if (b == a)
            return true;
        b = parent_of(s, t, b);
    }
    return false;
}

// The hash depends on names, not ordinals, so the buckets are scanned in turn. A miss raises 503
// instead of returning null.
hsh_entry *hsh_find_ordinal(runtime_session *s, const symbol_table *t, int32_t ordinal)
{
    for (int32_t b = 0; b < t->bucket_count; ++b)
        for (hsh_entry *e = t->buckets[b]; e; e = e->next)
            if (e->ordinal == ordinal)
                return e;
    pppjmp(s, 503);
}

namespace {

struct Search {
    runtime_session *s;
    const char *name;
    int32_t kind;
    // True stores hsh_entry pointers in the list, false stores node numbers. completed() must be
    // given the same choice to read the elements.
    bool entries;
    lis_pool *pool;
    lis_cell *head = nullptr;
    lis_cell *tail = nullptr;

    void append(uintptr_t element)
    {
        lis_cell *cell = lisins(s, pool, element, nullptr);
        if (tail)
            tail->next = cell;
        else
            head = cell;
        tail = cell;
    }

    // One scope level along a chain; the cursor is left at the first entry of a lower scope.
    void level(hsh_entry *&c, int32_t scope, uint32_t limit)
    {
        // c is the caller's own cursor, so calls must go from higher scopes to lower ones: entries
        // already passed are not seen again.
        for (; c && c->scope >= scope; c = c->next) {
            if (c->scope != scope)
                continue;
            const char *text = tregnt(s, c->node, 11);
            if (!text || std::strcmp(text, name) != 0)
                continue;
            // A limit of 0 means none. With limit 64, node number 64 is still visible and 65 is
            // not.
            if (limit && limit < (c->node & 0xFFFF))
                continue;
            if (kind == 2) {
                if (scope == 0)
                    continue;
                int32_t k = trekin(s, c->node);
                if (k != 164 && k != 86 && k != 142 && k != 54 && tregnn(s, c->node, 9) != c->node)
                    continue;
            }
            append(entries ? reinterpret_cast<uintptr_t>(c) : c->node);
        }
    }
};

// The table and node-number limit of the unit a table's scopes continue in, or null.
symbol_table *continuation(runtime_session *s, symbol_table *t, uint32_t *limit)
{
    if (!t->root || t->slot == 1 || (t->parent && t->parent == s->units->standard))
        return nullptr;
    if (trekin(s, t->root) != 28)
        pppjmp(s, 701);
    uint32_t stub = tregnn(s, t->root, 1);
    if (trekin(s, stub) != 143)
        return nullptr;
    // place packs a slot above a 16-bit node number: 0x00030040 means slot 3 and limit 64.
    uint32_t place = tregnn(s, treiod(s, tregnn(s, stub, 0)), 5);
    if (!place)
        return nullptr;
    library_unit *u = qro_unit(s, static_cast<int32_t>(place >> 16));
    *limit = place & 0xFFFF;
    return u ? u->symbols : nullptr;
}

// Two cursors move outward together: c1 in t, and c2 at scope m, the counterpart the scope map
// gives. Both are searched at a level before the walk may stop, so one list can hold matches from
// both, c1's first. Kinds other than 1 and 2 get no further than the starting scope.
void scoped(Search &q, symbol_table *t, int32_t scope)
{
    runtime_session *s = q.s;
    hsh_entry *c1 = *chain(s, t, q.name);
    hsh_entry *c2 = nullptr;
    bool c2_self = false;
    int32_t m = 0;
    uint32_t limit = 0;
    if (t->scope_map) {
        m = map_of(s, t, scope);
        // An entry of -2 sends the second cursor to scope 2 of this table, while 2 sends it to
        // scope 2 of t->parent.
        if (m < 0) {
            m = -m;
            c2 = *chain(s, t, q.name);
            c2_self = true;
        } else if (m > 0 && t->parent) {
            c2 = *chain(s, t->parent, q.name);
        }
    }
    q.level(c1, scope, 0);
    if (m)
        q.level(c2, m, 0);
    int32_t hops = 0, steps = 0;
    while (!q.head && (q.kind == 1 || q.kind == 2) && scope > 0) {
        // Scope parents that loop (a damaged image) must not keep the walk going for ever.
        if (++steps > t->scope_count + 1)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        scope = parent_of(s, t, scope);
        // A table that continues in another unit is left before its own scope 0 is searched, and
        // the walk resumes at scope 1 over there. steps restarts for the new table, while hops
        // bounds the number of such moves.
        if (scope == 0) {
            uint32_t next_limit = 0;
            if (symbol_table *other = continuation(s, t, &next_limit)) {
                if (++hops > s->units->count)
                    pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
                t = other;
                steps = 0;
                scope = 1;
                c1 = *chain(s, t, q.name);
                limit = next_limit;
                c2_self = false;
            }
        }
        q.level(c1, scope, limit);
        if (t->scope_map) {
            int32_t p = m;
            if (c2_self) {
                m = scope ? map_of(s, t, scope) : 0;
            } else if (m != 0 && t->parent) {
                m = parent_of(s, t->parent, m);
            } else {
                m = map_of(s, t, scope);
                if (m < 0) {
                    m = -m;
                    c2 = *chain(s, t, q.name);
                    c2_self = true;
                } else if (m > 0 && t->parent) {
                    c2 = *chain(s, t->parent, q.name);
                }
            }
            // A negative entry moves the second cursor one level out from its previous scope p,
            // through this table's own parents.
            if (m < 0) {
                m = parent_of(s, t, p);
                if (m == 0)
                    pppjmp(s, 703);
            } else if (m > 0 && c2_self && t->parent) {
                c2 = *chain(s, t->parent, q.name);
                c2_self = false;
            } else if (m > 0 && !c2_self && map_of(s, t, scope) != m) {
                // The scope reached through the parent table's parents has to be the one this
                // table's map names, or the two nestings disagree.
                pppjmp(s, 704);
            }
            if (m)
                q.level(c2, m, limit);
        }
    }
}

bool completed(runtime_session *s, uintptr_t element, bool entries)
{
    uint32_t node = entries ? reinterpret_cast<hsh_entry *>(element)->node : static_cast<uint32_t>(element);
    int32_t k = trekin(s, node);
    return (k == 119 || k == 66) && tregnn(s, node, 3) != 0;
}

// Drops completed elements as long as another element remains for the name. A completed one
// followed by an open one leaves the open one; a list of completed ones alone comes back whole,
// and an empty list stays null. Cells are relinked in place.
lis_cell *filter(runtime_session *s, lis_cell *r, bool entries)
{
    bool all = true;
    for (lis_cell *c = r; c; c = c->next)
        all = all && completed(s, c->element, entries);
    if (all)
        return r;
    while (r && completed(s, r->element, entries))
        r = r->next;
    for (lis_cell *c = r; c && c->next;) {
        // After an unlink c stays where it is, so completed elements in a row are all removed.
        if (completed(s, c->next->element, entries))
            c->next = c->next->next;
        else
            c = c->next;
    }
    return r;
}

// Widens the search in stages, each tried while nothing has been found: the table itself, the
// extra tables, then scope 0 of the units around the table's owner. Null means no match.
lis_cell *lookup(runtime_session *s, const char *name, symbol_table *t, int32_t kind, int32_t scope,
                 symbol_table *extra, bool entries)
{
    unit_table *units = s->units;
    library_unit *owner = nullptr;
    for (int32_t i = 1; i < units->count && !owner; ++i) {
        library_unit *u = units->slots[i];
        if (u && u->state != UNIT_FREE && u->symbols == t)
            owner = u;
    }
    library_unit *start = owner ? owner->parent : plpslf(s);
    // The result cells belong to the current unit's pool when it has a table, otherwise to t's,
    // and the list depends on that pool.
    lis_pool *pool = s->current && s->current->symbols ? &s->current->symbols->cells : &t->cells;
    Search q{s, name, kind, entries, pool};
    scoped(q, t, scope);
    bool standard_like = t->root && (t->slot == 1 || (t->parent && t->parent == units->standard));
    if (!q.head && !standard_like && (kind == 1 || kind == 2 || (kind == 3 && scope < 2))) {
        int32_t hops = 0;
        for (symbol_table *e = extra; e && !q.head; e = e->parent == e ? nullptr : e->parent) {
            if (++hops > units->count + 1)
                break;
            scoped(q, e, 1);
        }
    }
    if (!q.head && kind != 3 && scope != -1) {
        int32_t hops = 0;
        // The library's root is its own parent: the walk ends there.
        for (library_unit *v = start; v && !q.head; v = v->parent == v ? nullptr : v->parent) {
            if (++hops > units->count)
                pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
            // q.head is tested again after the whole row of siblings, so matches from several
            // units at one level are joined in one list.
            for (library_unit *w = v->first_child; w; w = w->next_sibling) {
                if (w->root && trekin(s, w->root) == 28 && trekin(s, tregnn(s, w->root, 1)) == 108)
                    continue;
                if (w->symbols) {
                    // Kind 1 is used whatever the caller asked for, because level() turns away
                    // scope 0 entries under kind 2.
                    Search sub{s, name, 1, entries, pool};
                    hsh_entry *c = *chain(s, w->symbols, name);
                    sub.level(c, 0, 0);
                    if (sub.head) {
                        if (q.tail)
                            q.tail->next = sub.head;
                        else
                            q.head = sub.head;
                        q.tail = sub.tail;
                    }
                }
            }
        }
        q.head = filter(s, q.head, entries);
    }
    return q.head;
}

}  // namespace

lis_cell *hshget(runtime_session *s, const char *name, symbol_table *t, int32_t kind, int32_t scope,
                 symbol_table *extra)
{
    return lookup(s, name, t, kind, scope, extra, false);
}

lis_cell *hshgbs(runtime_session *s, const char *name, symbol_table *t, int32_t kind, int32_t scope,
                 symbol_table *extra)
{
    return lookup(s, name, t, kind, scope, extra, true);
}

hsh_entry *hshgbk(runtime_session *s, const char *name, symbol_table *t, int32_t kind, int32_t scope,
                  symbol_table *extra)
{
    lis_cell *r = lookup(s, name, t, kind, scope, extra, true);
    return r ? reinterpret_cast<hsh_entry *>(r->element) : nullptr;
}

// Resolves a datatype code through STANDARD's declarations: 2 and 68 both end at the type of
// NUMBER. Returns 0 if there is no standard table or the name is missing from it; an unlisted code
// raises 504.
uint32_t hshgot(runtime_session *s, int32_t datatype)
{
    const char *name;
    switch (datatype) {
    case 1: case 5: case 8: case 9: case 11: case 23: case 24:
        name = "CHAR";
        break;
    case 2: case 3: case 4: case 6: case 7: case 68:
        name = "NUMBER";
        break;
    case 12:
        name = "DATE";
        break;
    default:
        pppjmp(s, 504);
    }
    symbol_table *standard = s->units->standard;
    lis_cell *r = standard ? hshget(s, name, standard, 1, 1, nullptr) : nullptr;
    return r ? tregnn(s, static_cast<uint32_t>(r->element), 1) : 0;
}

// Finds the body node that answers d. The scope of d's entry in spec leads, through the body's
// map, to a body scope, where the name's entries are compared by attribute 9. Failures raise a
// check instead of returning 0.
uint32_t hshbod(runtime_session *s, uint32_t d, symbol_table *spec, symbol_table *body)
{
    if (trekin(s, d) == 0)
        pppjmp(s, 505);
    const char *name = tregnt(s, d, 11);
    if (!name)
        pppjmp(s, 506);
    hsh_entry *e = *chain(s, spec, name);
    // Several entries can share the name, so the node itself picks the right one.
    while (e && e->node != d)
        e = e->next;
    if (!e)
        pppjmp(s, 506);
    int32_t b = e->scope;
    if (!body->parent)
        pppjmp(s, 507);
    int32_t i = 1;
    while (i < body->scope_count && !(body->scope_map && body->scope_map[i] == b))
        ++i;
    if (i >= body->scope_count)
        pppjmp(s, 508);
    if (i != b)
        pppjmp(s, 509);
    for (lis_cell *c = hshgbs(s, name, body, 1, i, nullptr); c; c = c->next) {
        auto *found = reinterpret_cast<hsh_entry *>(c->element);
        if (tregnn(s, found->node, 9) == d)
            return found->node;
    }
    pppjmp(s, 510);
}

// ---- Image form

static symbol_table *read_table(runtime_session *s, qro_image_reader *r, library_unit *u, int32_t depth)
{
    // Each stored parent table is one call deeper, so the bound keeps a damaged image from
    // exhausting the stack.
    if (depth > 32)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    uint32_t buckets = image_read32(s, r);
    uint32_t scopes = image_read8(s, r);
    // Every bucket takes at least its 2-byte count: a count the image cannot hold is damage.
    if (buckets == 0 || buckets > static_cast<size_t>(r->end - r->cursor) / 2)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    symbol_table *t = hshnew(s, u->slot, static_cast<int32_t>(buckets), static_cast<int32_t>(scopes));
    t->scope_count = static_cast<int16_t>(scopes);
    for (uint32_t i = 1; i <= scopes; ++i)
        t->parents[i] = static_cast<int16_t>(image_read16(s, r));
    for (uint32_t b = 0; b < buckets; ++b) {
        uint32_t n = image_read16(s, r);
        if (n == 0)
            continue;
        // A bucket's entries are read and made together: 8 bytes each (position, number, scope
        // and ordinal), a table being read at every session's start.
        const uint8_t *p = image_take(s, r, 8 * n);
        auto *entries = static_cast<hsh_entry *>(hepgro(s, &u->heap, n * sizeof(hsh_entry)));
        hsh_entry **tail = &t->buckets[b];
        for (uint32_t i = 0; i < n; ++i, p += 8) {
            uint32_t position = be16(p);
            // Position 0 is the unit itself, others index its dependencies. With deps[2] = 7,
            // position 2 and number 16 give node 0x00070010.
            int32_t slot = position == 0 ? u->slot
                           : static_cast<int32_t>(position) < u->dep_count ? u->deps[position]
                                                                          : -1;
            if (slot < 0)
                pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
            hsh_entry *e = &entries[i];
            e->node = static_cast<uint32_t>(slot) << 16 | be16(p + 2);
            e->scope = static_cast<int16_t>(be16(p + 4));
            e->ordinal = static_cast<int16_t>(be16(p + 6));
            e->next = nullptr;
            *tail = e;
            // Entries are linked in image order without sorting, so the image must already hold
            // them highest scope first.
            tail = &e->next;
        }
    }
    // The code tells what parent follows: 0 none, 1 a whole table stored here, 2 this table
    // itself. The map comes after any nested table.
    uint32_t code = image_read8(s, r);
    if (code == 1)
        t->parent = read_table(s, r, u, depth + 1);
    else if (code == 2)
        t->parent = t;
    else if (code != 0)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    if (code == 1 || code == 2) {
        hshals(s, t);
        for (uint32_t i = 1; i <= scopes; ++i)
            t->scope_map[i] = static_cast<int16_t>(image_read16(s, r));
    }
    return t;
}

symbol_table *hsh_read_image(runtime_session *s, qro_image_reader *r, library_unit *u)
{
    return read_table(s, r, u, 0);
}

// Writes the layout read_table takes back, so the two must change together. Slots are numbers of
// this session and are replaced by positions in u's dependencies; nested parents use the same u.
void hsh_write_image(runtime_session *s, bam_buffer *b, const symbol_table *t, library_unit *u)
{
    if (t->scope_count > 255)
        ppp_too_large(s);
    // The reader expects a map exactly when there is a parent, so one without the other cannot be
    // written.
    if (t->parent && !t->scope_map)
        pppjmp(s, 55601);
    if (!t->parent && t->scope_map)
        pppjmp(s, 55602);
    bamsub(s, b, static_cast<uint32_t>(t->bucket_count), 4);
    bamsub(s, b, static_cast<uint32_t>(t->scope_count), 1);
    for (int32_t i = 1; i <= t->scope_count; ++i)
        bamsub(s, b, static_cast<uint16_t>(t->parents[i]), 2);
    for (int32_t i = 0; i < t->bucket_count; ++i) {
        uint32_t n = 0;
        for (hsh_entry *e = t->buckets[i]; e; e = e->next)
            ++n;
        bamsub(s, b, n, 2);
        for (hsh_entry *e = t->buckets[i]; e; e = e->next) {
            int32_t slot = static_cast<int32_t>(e->node >> 16);
            int32_t position = slot < u->slot_map_length ? u->slot_map[slot] : 255;
            bamsub(s, b, static_cast<uint32_t>(position), 2);
            bamsub(s, b, e->node & 0xFFFF, 2);
            bamsub(s, b, static_cast<uint16_t>(e->scope), 2);
            bamsub(s, b, static_cast<uint16_t>(e->ordinal), 2);
        }
    }
    if (!t->parent) {
        bamsub(s, b, 0, 1);
        return;
    }
    if (t->parent == t) {
        bamsub(s, b, 2, 1);
    } else {
        bamsub(s, b, 1, 1);
        hsh_write_image(s, b, t->parent, u);
    }
    for (int32_t i = 1; i <= t->scope_count; ++i)
        bamsub(s, b, static_cast<uint16_t>(t->scope_map[i]), 2);
}
