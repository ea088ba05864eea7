// Filling a unit that is built rather than loaded: its empty tree parts, its dependency
// table, unit references, external entry references and entry points. Each table starts
// with room for 5 entries and grows by 5.
#include "engine_internal.h"

#include <cstring>

// Adds rows to the tables of a unit under construction, which callers name by its slot. An adder
// finds the unit, stops with its own check number through pppjmp if there is none, makes room with
// table_room and returns the index of the row. Dependencies come first: unit references and
// external entries store a position in deps, not a slot, so scmaux adds the dependency itself and
// scmacx insists that it is already there. Those three tables reuse an equal row, while entry
// points are appended without a search.
static library_unit *unit_or_check(runtime_session *s, int32_t slot, int32_t check)
{
    library_unit *u = qro_unit(s, slot);
    if (!u)
        pppjmp(s, check);
    return u;
}

// Room for one more entry of `size` bytes in a table with its count and capacity.
template <class T>
static void table_room(runtime_session *s, library_unit *u, T *&array, int32_t count, int32_t &capacity)
{
    // Capacity 0 marks a table not yet allocated. After that it grows only when full: with count 5
    // and capacity 5 it is reallocated for 10 rows.
    if (capacity == 0) {
        array = static_cast<T *>(hepnew(s, &u->heap, 5 * sizeof(T), 1));
        std::memset(static_cast<void *>(array), 0, 5 * sizeof(T));
        capacity = 5;
    } else if (count == capacity) {
        array = static_cast<T *>(heprlc(s, &u->heap, array, static_cast<uint32_t>(count) * sizeof(T),
                                        static_cast<uint32_t>(capacity + 5) * sizeof(T)));
        // Capacity still has its old value here, so the clearing starts at the first new row: rows
        // 5 to 9 when growing from 5 to 10.
        std::memset(static_cast<void *>(array + capacity), 0, 5 * sizeof(T));
        capacity += 5;
    }
}

library_unit *scmidb(runtime_session *s, int32_t slot)
{
    library_unit *u = qro_unit(s, slot);
    mark_heap *h = &u->heap;
    struct {
        paged_part *part;
        uint32_t size;
    } order[] = {{&u->tree[TREE_KINDS], 1},   {&u->tree[TREE_BASES], 2}, {&u->tree[TREE_COLUMNS], 2},
                 {&u->tree[TREE_LINES], 2},   {&u->tree[TREE_VALUES], 2}, {&u->tree[TREE_LISTS], QRO_PTR},
                 {&u->tree[TREE_LARGE], 4},   {&u->tree[TREE_REFS], 4},   {&u->tree[TREE_TEXTS], QRO_PTR},
                 {&u->numbers, QRO_PTR}};
    for (auto &o : order) {
        // A part that gets one element holds just element 0, which the image writer skips for
        // lists and texts.
        bpanew(s, o.part, h, o.size);
        bpagro(s, o.part, o.part == &u->tree[TREE_VALUES] ? 3 : 1);
    }
    return u;
}

int32_t scmado(runtime_session *s, int32_t slot, int32_t dependency)
{
    library_unit *u = unit_or_check(s, slot, 50502);
    if (dependency < 0 || dependency >= s->units->count)
        pppjmp(s, 50503);
    for (int32_t i = 0; i < u->dep_count; ++i)
        if (u->deps[i] == dependency)
            return i;
    table_room(s, u, u->deps, u->dep_count, u->dep_capacity);
    u->deps[u->dep_count] = dependency;
    return u->dep_count++;
}

// The result is an index into unit_refs, not a dependency position. If the slot sits at deps[2],
// the table stores 2 and the caller gets the place of that 2.
int32_t scmaux(runtime_session *s, int32_t slot, int32_t dependency)
{
    int32_t position = scmado(s, slot, dependency);
    library_unit *u = qro_unit(s, slot);
    for (int32_t i = 0; i < u->unit_ref_count; ++i)
        if (u->unit_refs[i] == position)
            return i;
    table_room(s, u, u->unit_refs, u->unit_ref_count, u->unit_ref_capacity);
    u->unit_refs[u->unit_ref_count] = position;
    return u->unit_ref_count++;
}

int32_t scmacx(runtime_session *s, int32_t slot, int32_t dependency, int32_t entry)
{
    library_unit *u = unit_or_check(s, slot, 50501);
    int32_t position = -1;
    for (int32_t i = 0; i < u->dep_count && position < 0; ++i)
        if (u->deps[i] == dependency)
            position = i;
    if (position < 0)
        pppjmp(s, 50501);
    for (int32_t i = 0; i < u->external_count; ++i)
        if (u->externals[i]->position == static_cast<uint32_t>(position) &&
            u->externals[i]->entry == static_cast<uint32_t>(entry))
            return i;
    table_room(s, u, u->externals, u->external_count, u->external_capacity);
    // The table holds pointers to separately allocated records, so growing it later moves the
    // pointers and leaves the records in place.
    auto *x = static_cast<external_entry *>(hepgro(s, &u->heap, sizeof(external_entry)));
    *x = {static_cast<uint32_t>(position), static_cast<uint32_t>(entry), 0, 0};
    u->externals[u->external_count] = x;
    return u->external_count++;
}

int32_t scmaep(runtime_session *s, int32_t slot, uint32_t offset)
{
    library_unit *u = unit_or_check(s, slot, 50504);
    table_room(s, u, u->entries, u->entry_count, u->entry_capacity);
    auto *e = static_cast<entry_record *>(hepgro(s, &u->heap, sizeof(entry_record)));
    *e = {offset, nullptr, 0};
    u->entries[u->entry_count] = e;
    return u->entry_count++;
}

// Replaces the offset of an existing entry point, whose index callers may already hold, and
// returns the new offset.
uint32_t scmuep(runtime_session *s, int32_t slot, int32_t index, uint32_t offset)
{
    library_unit *u = unit_or_check(s, slot, 50509);
    if (index < 0 || index >= u->entry_count)
        pppjmp(s, 50510);
    if (!u->entries[index])
        pppjmp(s, 50511);
    return u->entries[index]->offset = offset;
}

int32_t scm_find_entry(runtime_session *s, int32_t slot, uint32_t offset)
{
    library_unit *u = unit_or_check(s, slot, 50506);
    for (int32_t i = 0; i < u->entry_count; ++i)
        if (u->entries[i] && u->entries[i]->offset == offset)
            return i;
    // Control does not come back from pppjmp, so a missing offset never yields an index.
    pppjmp(s, 50507);
}
