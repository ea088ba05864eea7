// Units compiled into data: the built-in unit table the runtime consults before asking the
// host, and the building of a library unit directly over a unit descriptor (segments, entry
// tables, page tables and pages are used in place; only the dependency table, symbol table,
// lists, numbers, node references and slot map are made in the unit's heap).
#include "engine_internal.h"

#include <cstring>

// Finds a built-in unit by database, name and name type in a row table and fills a unit slot from
// that row's descriptor. plpgcl does the search, while plpgcd is handed a descriptor directly;
// both finish in over_descriptor. There the dependency slots are settled before the tree, because
// lists and node references are read through slots derived from them. The default table below is
// empty, so a session that falls back to it finds no unit by name.
const qro_builtin_row *const psdlut = nullptr;
const int32_t psdlutl = 0;

static void rows_of(runtime_session *s, const qro_builtin_row **rows, int32_t *count)
{
    // Version 10021 itself still takes the empty default table; only later interfaces have their
    // globals' row fields read.
    if (s->interface_version > 10021) {
        *rows = s->globals->builtin_rows;
        *count = s->globals->builtin_count;
    } else {
        *rows = psdlut;
        *count = psdlutl;
    }
}

int32_t plp_builtin_row(runtime_session *s, const char *database, const char *, const char *name, int32_t name_type)
{
    const qro_builtin_row *rows;
    int32_t count;
    rows_of(s, &rows, &count);
    // Name types 0, 1 and 5 are all searched as 2, so a request of type 5 matches a row of type 2,
    // while type 3 matches only 3.
    int32_t wanted = (name_type == 0 || name_type == 1 || name_type == 5) ? 2 : name_type;
    for (int32_t i = 0; i < count; ++i) {
        const qro_builtin_row &r = rows[i];
        // The owner takes no part in the match. A null name or database on either side matches
        // nothing, and the first matching row wins.
        if (r.name && name && std::strcmp(r.name, name) == 0 && r.database && database &&
            std::strcmp(r.database, database) == 0 && r.name_type == wanted)
            return i;
    }
    return -1;
}

static void over_pages(runtime_session *s, paged_part *p, const void *table, size_t size, uint8_t element)
{
    if (size > UINT32_MAX)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    part_init_paged(s, p, static_cast<uint8_t **>(const_cast<void *>(table)), static_cast<uint32_t>(size), element);
}

// The unit's parts over the descriptor's tables: code and tree used in place, the rest made
// in the unit's heap; its dependencies are looked up from the session unit.
static void over_descriptor(runtime_session *s, const unit_descriptor *d, library_unit *u, int32_t f,
                            library_unit *session)
{
    const void *const *parts = d->parts;
    const size_t *sizes = d->sizes;
    const int32_t slot = u->slot;
    // Only the low 16 bits are kept, since the upper half of a node id carries the slot, which is
    // known only at load time.
    uint16_t root = static_cast<uint16_t>(*d->root);
    u->code_version = *d->code_version;
    u->identifier = 0;
    u->kind = static_cast<int32_t>(*d->kind);
    const system_operations_table *ops = s->globals->ops;
    // The tree version matters only when there is a root; a unit without one passes whatever its
    // tree version says.
    if (root && *d->tree_version < QRO_TREE_VERSION) {
        ops->message(s, s->host, 0, 0, 0, 0, "ABORTING: .EXD file has old DIANA format.");
        pppjmp(s, 55708);
    }
    if (*d->code_version < QRO_MIN_CODE_VERSION) {
        ops->message(s, s->host, 0, 0, 0, 0, "ABORTING: .EXD file has old CODE format.");
        pppjmp(s, 55709);
    }
    u->state = UNIT_LOADED;

    // The unit's own name record is copied: the image writer may change a dependency's name
    // type, and descriptors may lie in read-only data.
    auto *records = static_cast<const name_record *>(parts[BUILTIN_DEPS]);
    // Record 0 describes the unit itself, so even a unit with no dependencies needs one record.
    uint32_t n = sizes[BUILTIN_DEPS] / sizeof(name_record);
    if (n == 0)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    *u->name = records[0];
    u->deps = static_cast<int32_t *>(hepnew(s, &u->heap, n * 4, 1));
    // Positions not yet resolved read as 0 while plp_resolve runs for the earlier ones.
    std::memset(u->deps, 0, n * 4);
    u->deps[0] = slot;
    u->dep_count = u->dep_capacity = static_cast<int32_t>(n);
    for (uint32_t k = 1; k < n; ++k)
        u->deps[k] = plp_resolve(s, &records[k], f, session);
    // The position indexes deps: with three records 0 to 2 are accepted, and 0 makes the unit its
    // own spec_slot.
    if (*d->spec_position >= n)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    u->spec_slot = u->deps[*d->spec_position];

    part_init_flat(s, &u->code, static_cast<uint8_t *>(const_cast<void *>(parts[BUILTIN_CODE])), sizes[BUILTIN_CODE], 1);
    part_init_flat(s, &u->constants, static_cast<uint8_t *>(const_cast<void *>(parts[BUILTIN_CONSTANTS])),
                   sizes[BUILTIN_CONSTANTS], 1);
    u->entries = static_cast<entry_record **>(const_cast<void *>(parts[BUILTIN_ENTRIES]));
    // The part is a table of pointers, but its size counts the bytes of the records pointed to,
    // hence the division by the record size. The externals follow the same rule.
    u->entry_count = u->entry_capacity = static_cast<int32_t>(sizes[BUILTIN_ENTRIES] / sizeof(entry_record));
    u->unit_refs = static_cast<int32_t *>(const_cast<void *>(parts[BUILTIN_UNIT_REFS]));
    u->unit_ref_count = u->unit_ref_capacity = static_cast<int32_t>(sizes[BUILTIN_UNIT_REFS] / 4);
    u->externals = static_cast<external_entry **>(const_cast<void *>(parts[BUILTIN_EXTERNALS]));
    u->external_count = u->external_capacity = static_cast<int32_t>(sizes[BUILTIN_EXTERNALS] / sizeof(external_entry));

    // Bit 2 of f asks for the tree. A unit with a root loaded without that bit gets the default
    // symbol table instead, as does slot 1.
    if (root && (f & 2)) {
        // Slot 3 with root 0x0012 gives node id 0x00030012.
        u->root = static_cast<uint32_t>(slot) << 16 | root;
        auto *bytes = static_cast<const uint8_t *>(parts[BUILTIN_SYMBOLS]);
        qro_image_reader r{bytes, bytes, bytes + sizes[BUILTIN_SYMBOLS]};
        symbol_table *table = hsh_read_image(s, &r, u);
        table->root = u->root;
        u->symbols = table;
        over_pages(s, &u->tree[TREE_KINDS], parts[BUILTIN_KINDS], sizes[BUILTIN_KINDS], 1);
        over_pages(s, &u->tree[TREE_BASES], parts[BUILTIN_BASES], sizes[BUILTIN_BASES], 2);
        over_pages(s, &u->tree[TREE_COLUMNS], parts[BUILTIN_COLUMNS], sizes[BUILTIN_COLUMNS], 2);
        over_pages(s, &u->tree[TREE_LINES], parts[BUILTIN_LINES], sizes[BUILTIN_LINES], 2);
        over_pages(s, &u->tree[TREE_TEXTS], parts[BUILTIN_TEXTS], sizes[BUILTIN_TEXTS], QRO_PTR);
        over_pages(s, &u->tree[TREE_VALUES], parts[BUILTIN_VALUES], sizes[BUILTIN_VALUES], 2);
        over_pages(s, &u->tree[TREE_LARGE], parts[BUILTIN_LARGE], sizes[BUILTIN_LARGE], 4);
        if (!u->slot_map)
            plpido(s, u);
        // Lists and node references are both read with this one mapping, so a dependency position
        // means the same unit in each.
        const std::vector<int32_t> tree_slots = plp_tree_slots(s, u, session);
        const auto tree_count = static_cast<int32_t>(tree_slots.size());
        auto *lists = static_cast<const uint8_t *>(parts[BUILTIN_LISTS]);
        qro_image_reader lr{lists, lists, lists + sizes[BUILTIN_LISTS]};
        plp_read_lists(s, &lr, u, tree_slots.data(), tree_count);
        auto *numbers = static_cast<const uint8_t *>(parts[BUILTIN_NUMBERS]);
        qro_image_reader nr{numbers, numbers, numbers + sizes[BUILTIN_NUMBERS]};
        plp_read_numbers(s, &nr, u, &u->numbers);
        uint32_t ref_bytes = sizes[BUILTIN_REFS];
        // plpxbm is given this copy, not the descriptor's bytes. One byte is requested for an
        // empty part so that the size is never zero.
        auto *copy = static_cast<uint8_t *>(hepnew(s, &u->heap, ref_bytes ? ref_bytes : 1, 1));
        if (ref_bytes)
            std::memcpy(copy, parts[BUILTIN_REFS], ref_bytes);
        paged_part *refs = &u->tree[TREE_REFS];
        // part_build_pages leaves the heap unset, and later page growth allocates from it.
        refs->heap = &u->heap;
        refs->flags = 4;
        part_build_pages(s, refs, &u->heap, copy, ref_bytes);
        // part_build_pages leaves the write position at 0. Moved to the end, it lets additions
        // follow the existing data: 600 bytes fill two pages and 88 bytes of a third, and writing
        // continues at 600.
        refs->write = refs->length;
        plpxbm(s, refs, tree_slots.data(), tree_count);
    } else if (slot == 1 || root) {
        hsh_default(s, u);
    }
    plpmsb(s, u);
}

// Null means that no row matches, and then no slot has been taken.
library_unit *plpgcl(runtime_session *s, const char *database, const char *owner, const char *name,
                     int32_t name_type, int32_t f)
{
    int32_t row = plp_builtin_row(s, database, owner, name, name_type);
    if (row < 0)
        return nullptr;
    const qro_builtin_row *rows;
    int32_t count;
    rows_of(s, &rows, &count);
    // The request keeps the caller's name type, not the 2 that the row search may have used.
    name_record request{name, database, owner, 0, static_cast<uint8_t>(name_type), 0};
    library_unit *session = plpslf(s);
    int32_t slot = plpslu(s, &request, 0, nullptr, session);
    // A slot already known for this name is filled again; a new one is taken only when the lookup
    // gives 0.
    if (!slot)
        slot = scmalu(s);
    library_unit *u = qro_unit(s, slot);
    plpaia(s, session, u);
    over_descriptor(s, rows[row].descriptor, u, f, session);
    return u;
}

// Nothing is looked up by name here, so two calls with one descriptor build two units in separate
// slots. A null start resolves dependencies from the session unit.
library_unit *plpgcd(runtime_session *s, const unit_descriptor *d, int32_t f, library_unit *start)
{
    library_unit *u = qro_unit(s, scmalu(s));
    over_descriptor(s, d, u, f, start ? start : plpslf(s));
    return u;
}
