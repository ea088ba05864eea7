// Symbol tables: a unit's declarations by name and region, kept in part 8 of its tree set.
//
// Invariants:
//  1. Regions are numbered from 1 in the order they are made; region r's parent is
//     parents[r] (0: none), always a smaller number, so every chain ends.
//  2. A name is the element of its text in the table's unit's texts part, so names compare
//     as numbers and pick their bucket by that number.
//  3. A bucket's chain is ordered by region, greater (inner) regions first; among equal
//     regions the newest entry comes first.
//  4. A package body's table names its specification's table; spec_regions maps each of
//     the body's regions to the specification region searched with it (0: none).
//
// Entries: hsh_new_table, hsh_grow_tables, hsh_put_symbol, hsh_find_name, hsh_find_name_all,
// hsh_find_first, hsh_chain_contains, hsh_decode_unit_ids.
#include "tree_internal.h"
#include "internal_errors.h"

namespace {

int set_of(const psi_engine_context *ectx)
{
    return pl_tree_set(ectx);
}

uint32_t name_of(psi_engine_context *ectx, const hsh_table *table, const char *text)
{
    return table && table->unit ? pl_text_lookup(ectx, table->unit, set_of(ectx), text, false) : 0;
}

// A name's text number in the units a walk up the regions reads, looked up once per unit: the
// walk asks for it in every region it passes.
struct names_seen {
    pl_library_unit *units[2] = {};
    uint32_t names[2] = {};
    int count = 0;

    uint32_t of(psi_engine_context *ectx, const hsh_table *table, const char *text)
    {
        if (!table || !table->unit)
            return 0;
        for (int i = 0; i < count; ++i)
            if (units[i] == table->unit)
                return names[i];
        const uint32_t name = name_of(ectx, table, text);
        if (count < 2) {
            units[count] = table->unit;
            names[count++] = name;
        }
        return name;
    }
};

// Appends to a list kept with its tail, so cells stay in chain order.
struct cell_list {
    lis_cell *head = nullptr;
    lis_cell *tail = nullptr;
};

void append(psi_engine_context *ectx, cell_list &list, uint32_t value)
{
    ph2_require_ptr(ectx, ectx->list_cells);
    lis_cell *cell = lis_new_value_cell(ectx, static_cast<lis_cell_store *>(ectx->list_cells), value, nullptr);
    if (list.tail)
        list.tail->next = cell;
    else
        list.head = cell;
    list.tail = cell;
}

// Every declaration of the name in the region (any region when region is negative).
bool collect(psi_engine_context *ectx, const hsh_table *table, const char *text, int region, cell_list &out,
             names_seen *seen = nullptr)
{
    const uint32_t name = seen ? seen->of(ectx, table, text) : name_of(ectx, table, text);
    if (!name || !table->bucket_count)
        return false;
    const uint32_t slot = trel2d(ectx, table->unit);
    bool found = false;
    // A chain runs from the highest region down (hsh_put_symbol keeps it so), so a look-up in
    // one region ends at the first entry below it: a name declared in every procedure of a
    // large unit is otherwise read past once per procedure at every use.
    for (const hsh_entry *e = table->buckets[name % table->bucket_count]; e; e = e->next) {
        if (region >= 0 && e->region < region)
            break;
        if (e->name == name && (region < 0 || e->region == region)) {
            append(ectx, out, (slot << 16) | static_cast<uint16_t>(e->node));
            found = true;
        }
    }
    return found;
}

// The region and, for a body, the specification's region mapped to it.
bool collect_region(psi_engine_context *ectx, const hsh_table *table, const char *text, int region, cell_list &out,
                    names_seen *seen = nullptr)
{
    bool found = collect(ectx, table, text, region, out, seen);
    if (table->specification && table->spec_regions && region > 0 && region <= table->region_count &&
        table->spec_regions[region])
        found |= collect(ectx, table->specification, text, table->spec_regions[region], out, seen);
    return found;
}

bool collect_base(psi_engine_context *ectx, const hsh_table *base, const char *text, cell_list &out)
{
    bool found = false;
    for (int depth = 0; base && depth < 16; base = base->specification, ++depth)
        found |= collect(ectx, base, text, 1, out);
    return found;
}

hsh_table *table_of(psi_engine_context *ectx, pl_library_unit *unit)
{
    const pl_part_ref *ref = pkdlrf(ectx, unit, set_of(ectx), PL_SHSH);
    return ref && ref->data ? *static_cast<hsh_table *const *>(ref->data) : nullptr;
}

// The further scope units, in order, stopping at the first with the name in its region 1.
bool collect_further(psi_engine_context *ectx, const char *text, cell_list &out, bool first_only)
{
    bool found = false;
    for (pl_library_unit **u = ectx->further_scope_units; u && *u; ++u) {
        const hsh_table *t = table_of(ectx, *u);
        if (t && collect(ectx, t, text, 1, out)) {
            found = true;
            if (ectx->unit && ectx->unit != *u)
                pk_dep_index(ectx, ectx->unit, trel2d(ectx, *u));
            if (first_only)
                break;
        }
    }
    return found;
}

void grow(psi_engine_context *ectx, hsh_table *t)
{
    if (t->region_capacity <= 0)
        pppjmp(ectx, INTERNAL_SYMBOL_REGION_EMPTY, 0, 0);
    const int32_t grown = t->region_capacity * 2;
    if (grown > 0x7FFF)
        pppjmp(ectx, INTERNAL_SYMBOL_REGION_FULL, 0, 0);
    auto *parents = static_cast<int16_t *>(
        kghalf(ectx->kctx, t->heap, static_cast<uint32_t>(grown) * 2, 1, nullptr, "HSHIMA: grow hshscs"));
    auto *spec = static_cast<int16_t *>(
        kghalf(ectx->kctx, t->heap, static_cast<uint32_t>(grown) * 2, 1, nullptr, "HSHIMA: grow hshsam"));
    std::memcpy(parents, t->parents, static_cast<size_t>(t->region_capacity) * 2);
    std::memcpy(spec, t->spec_regions, static_cast<size_t>(t->region_capacity) * 2);
    kghfrf(ectx->kctx, t->heap, t->parents, "HSHIMA: grow hshscs");
    kghfrf(ectx->kctx, t->heap, t->spec_regions, "HSHIMA: grow hshsam");
    t->parents = parents;
    t->spec_regions = spec;
    t->region_capacity = static_cast<int16_t>(grown);
}

} // namespace

extern "C" {

hsh_table *hsh_new_table(psi_engine_context *ectx, pl_library_unit *unit, uint32_t buckets, int16_t regions)
{
    const int set = set_of(ectx);
    pl_part_ref *ref = pkdlrf(ectx, unit, set, PL_SHSH);
    ph2_require_ptr(ectx, ref);
    kg_heap *heap = unit->sets[set].heap;
    auto *t = static_cast<hsh_table *>(kghalp(ectx->kctx, heap, sizeof(hsh_table), 1, nullptr, "HSHIMA: table"));
    t->unit = unit;
    t->heap = heap;
    t->bucket_count = buckets ? buckets : 1;
    t->buckets = static_cast<hsh_entry **>(
        kghalp(ectx->kctx, heap, t->bucket_count * sizeof(hsh_entry *), 1, nullptr, "HSHIMA: buckets"));
    if (regions > 0) {
        t->region_capacity = regions;
        t->parents = static_cast<int16_t *>(
            kghalf(ectx->kctx, heap, static_cast<uint32_t>(regions) * 2, 1, nullptr, "HSHIMA: grow hshscs"));
        t->spec_regions = static_cast<int16_t *>(
            kghalf(ectx->kctx, heap, static_cast<uint32_t>(regions) * 2, 1, nullptr, "HSHIMA: grow hshsam"));
        t->owner = t;
    }
    *static_cast<hsh_table **>(ref->data) = t;
    return t;
}

int32_t hsh_grow_tables(psi_engine_context *ectx, hsh_table *table, int32_t parent)
{
    ph2_require_ptr(ectx, table);
    if (table->region_count + 1 >= table->region_capacity)
        grow(ectx, table);
    const int16_t region = ++table->region_count;
    table->parents[region] = static_cast<int16_t>(parent);
    table->spec_regions[region] = 0;
    return region;
}

void hsh_put_symbol(psi_engine_context *ectx, const char *text, uint32_t node, int32_t region, int32_t own_region,
                    hsh_table *table)
{
    ph2_require_ptr(ectx, table);
    if (pk_unit_of_node(ectx, node) != table->unit || !table->unit)
        pppjmp(ectx, INTERNAL_SYMBOL_TABLE_OTHER_UNIT, node, 0);
    const uint32_t name = pl_text_lookup(ectx, table->unit, set_of(ectx), text, true);
    if (name > 0xFFFF)
        pppjmp(ectx, INTERNAL_TREE_PART_FULL, node, 0);
    auto *entry = static_cast<hsh_entry *>(kghalp(ectx->kctx, table->heap, sizeof(hsh_entry), 1, nullptr, "HSHIMA: entry"));
    entry->name = static_cast<uint16_t>(name);
    entry->region = static_cast<int16_t>(region);
    entry->node = static_cast<int16_t>(node & 0xFFFF);
    hsh_entry **at = &table->buckets[name % table->bucket_count];
    while (*at && (*at)->region > region)
        at = &(*at)->next;
    entry->next = *at;
    *at = entry;
    if (own_region)
        pip_store_u2(ectx, &pl_diana, node, S_LAYER, static_cast<uint16_t>(own_region));
}

lis_cell *hsh_find_name(psi_engine_context *ectx, const char *text, const hsh_table *table, int mode, int32_t region,
                        const hsh_table *base)
{
    cell_list out;
    if (table) {
        names_seen seen;
        int32_t r = mode == 1 ? 1 : region;
        for (int steps = 0; r > 0 && r <= table->region_count && steps <= table->region_count; ++steps) {
            if (collect_region(ectx, table, text, r, out, &seen))
                return out.head;
            if (mode == 1)
                break;
            r = table->parents[r];
        }
    }
    if (collect_further(ectx, text, out, true))
        return out.head;
    collect_base(ectx, base, text, out);
    return out.head;
}

lis_cell *hsh_find_name_all(psi_engine_context *ectx, const char *text, const hsh_table *table, int mode,
                            int32_t region, const hsh_table *base)
{
    cell_list out;
    if (mode == 1) {
        names_seen seen;
        for (int32_t r = region, steps = 0; table && r > 0 && r <= table->region_count && steps <= table->region_count;
             r = table->parents[r], ++steps)
            collect_region(ectx, table, text, r, out, &seen);
        collect_further(ectx, text, out, false);
        collect_base(ectx, base, text, out);
        return out.head;
    }
    if (table) {
        if (mode == 2)
            collect(ectx, table, text, -1, out);
        else
            collect_region(ectx, table, text, region, out);
    }
    if (base && region <= 1)
        collect_base(ectx, base, text, out);
    return out.head;
}

uint32_t hsh_find_first(psi_engine_context *ectx, const char *text, const hsh_table *table, int mode, int32_t region,
                        const hsh_table *base)
{
    const lis_cell *list = hsh_find_name_all(ectx, text, table, mode, region, base);
    return list ? static_cast<uint32_t>(list->value) : 0;
}

int hsh_chain_contains(psi_engine_context *, const hsh_table *table, int32_t region, int32_t current)
{
    if (region == 0)
        return 1;
    for (int steps = 0; table && current > 0 && current <= table->region_count && steps <= table->region_count;
         ++steps) {
        if (current == region)
            return 1;
        current = table->parents[current];
    }
    return 0;
}

uint32_t hsh_decode_unit_ids(psi_engine_context *ectx, pl_library_unit *unit)
{
    const hsh_table *t = table_of(ectx, unit);
    if (!t || !unit->name)
        return 0;
    cell_list out;
    return collect(ectx, t, unit->name, 1, out) ? static_cast<uint32_t>(out.head->value) : 0;
}

} // extern "C"
