// The unit image: the big-endian byte form of a library unit, its reader and its writer.
//
// Layout: total length, seven 0xABCD markers, kind, tree and code format versions, a zero
// byte, the unit identifier; then the dependency, code and tree parts, each preceded by the
// image offset of its end. Node references leave a unit as (dependency position, node
// number) and come back as (slot, node number).
//
// The reader checks every read against the bytes it was given and every count or position
// it takes from the image against what it indexes: a damaged image ends in a check number
// (the version and part checks, or QRO_CHECK_DAMAGED_IMAGE), never in a stray access.
// Entry points: plp_read_image, plp_write_image, plp_write_trapped, plpxbm, plpido,
// plp_resolve, ptg_ot.
#include "engine_internal.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Turns a library unit into its byte image and back. plp_read_image takes the header, then goes
// through the dependency, code and tree parts in image order, reading or skipping them by the bits
// of f; the tree part relies on the dependencies read before it to turn positions into slots.
// plp_write_image emits the same order, reserving a word before each part and filling it in once
// the part's end is known. The two directions use opposite maps: plp_tree_slots gives position to
// slot for reading, plpido gives slot to position for writing. Failures leave through pppjmp, and
// plp_write_trapped catches such an abort for writers.
constexpr uint32_t kMarker = 0xABCD;

// Replaces only the element size bits and keeps the other flags, so the part is indexed with the
// width the tree code expects.
void expect_size(paged_part *p, uint32_t size)
{
    p->flags = static_cast<uint8_t>((p->flags & ~PART_SIZE_MASK) | size);
}

// Both tests are lower bounds, so a newer version passes. Each applies only when its part was
// asked for, and the message has to go out first because pppjmp does not return.
void version_checks(runtime_session *s, uint32_t tree, uint32_t code, bool check_tree, bool check_code)
{
    const system_operations_table *ops = s->globals->ops;
    if (check_tree && tree < QRO_TREE_VERSION) {
        ops->message(s, s->host, 0, 0, 0, 0, "ABORTING: .EXD file has old DIANA format.");
        pppjmp(s, 55708);
    }
    if (check_code && code < QRO_MIN_CODE_VERSION) {
        ops->message(s, s->host, 0, 0, 0, 0, "ABORTING: .EXD file has old CODE format.");
        pppjmp(s, 55709);
    }
}

// The field order must match the one plp_write_image uses for a dependency. The level is not in
// the image; read_tree works it out for the unit itself.
void read_name(runtime_session *s, qro_image_reader *r, mark_heap *h, name_record *n)
{
    n->name = part_read_text(s, h, r);
    n->database = part_read_text(s, h, r);
    n->owner = part_read_text(s, h, r);
    n->name_type = static_cast<uint8_t>(image_read8(s, r));
    n->identifier = image_read32(s, r);
    n->level = 0;
}

void read_dependencies(runtime_session *s, qro_image_reader *r, library_unit *u, int32_t f, library_unit *start)
{
    // The count includes the unit itself at position 0, so a valid image never has 0 here.
    uint32_t n = image_read16(s, r);
    if (n == 0)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    u->deps = static_cast<int32_t *>(hepnew(s, &u->heap, n * 4, 1));
    // dep_count covers the whole table before the names are resolved, so positions not yet reached
    // must read as slot 0 and not as leftover heap bytes.
    std::memset(u->deps, 0, n * 4);
    u->deps[0] = u->slot;
    u->dep_count = u->dep_capacity = static_cast<int32_t>(n);
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    read_name(s, r, &u->heap, u->name);
    for (uint32_t k = 1; k < n; ++k) {
        name_record scratch{};
        // The scratch strings are put on this unit's heap. plp_resolve copies them when it makes a
        // placeholder, so the placeholder does not depend on this heap.
        read_name(s, r, &u->heap, &scratch);
        u->deps[k] = plp_resolve(s, &scratch, f, start);
    }
    // The specification is stored as a dependency position; 0 means the unit is its own.
    uint32_t p = image_read16(s, r);
    if (p >= n)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    u->spec_slot = u->deps[p];
}

void read_code(runtime_session *s, qro_image_reader *r, library_unit *u, int32_t f)
{
    // Passes over the eight 2-byte markers without comparing them, unlike read_tree, which tests
    // its own.
    image_take(s, r, 16);
    bool in_place = f & 64;
    part_read_flat(s, r, &u->code, &u->heap, in_place);
    part_read_flat(s, r, &u->constants, &u->heap, in_place);
    uint32_t e = image_read16(s, r);
    if (e) {
        u->entries = static_cast<entry_record **>(hepnew(s, &u->heap, e * sizeof(entry_record *), 1));
        u->entry_capacity = static_cast<int32_t>(e);
    }
    for (uint32_t i = 0; i < e; ++i) {
        uint32_t offset = image_read32(s, r);
        // The offset is tested before it becomes an address inside the code.
        if (offset > static_cast<uint32_t>(u->code.length))
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        auto *rec = static_cast<entry_record *>(hepgro(s, &u->heap, sizeof(entry_record)));
        *rec = {offset, u->code.data ? u->code.data + offset : nullptr, 0};
        u->entries[i] = rec;
        // The count rises only after its record is complete, so a read that stops halfway leaves a
        // count that covers filled entries alone. The two tables below do the same.
        u->entry_count = static_cast<int32_t>(i + 1);
    }
    uint32_t n = image_read16(s, r);
    if (n) {
        u->unit_refs = static_cast<int32_t *>(hepnew(s, &u->heap, n * 4, 1));
        u->unit_ref_capacity = static_cast<int32_t>(n);
    }
    for (uint32_t i = 0; i < n; ++i) {
        u->unit_refs[i] = static_cast<int32_t>(image_read16(s, r));
        u->unit_ref_count = static_cast<int32_t>(i + 1);
    }
    uint32_t x = image_read16(s, r);
    if (x) {
        u->externals = static_cast<external_entry **>(hepnew(s, &u->heap, x * sizeof(external_entry *), 1));
        u->external_capacity = static_cast<int32_t>(x);
    }
    for (uint32_t i = 0; i < x; ++i) {
        auto *rec = static_cast<external_entry *>(hepgro(s, &u->heap, sizeof(external_entry)));
        rec->position = image_read16(s, r);
        rec->entry = image_read16(s, r);
        rec->resolved = 0;
        rec->spare = 0;
        u->externals[i] = rec;
        u->external_count = static_cast<int32_t>(i + 1);
    }
}

// A part with its own 2-byte total length: a reader bounded by it.
qro_image_reader sub_part(runtime_session *s, qro_image_reader *r)
{
    // The total counts its own two bytes, so the start is taken before reading it. With a total of
    // 10, 8 bytes are left for the part. The minimum of 4 covers the total and the element count
    // that follows it.
    const uint8_t *start = r->cursor;
    uint32_t total = image_read16(s, r);
    if (total < 4 || total > static_cast<size_t>(r->end - start))
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    qro_image_reader part{r->begin, r->cursor, start + total};
    // The outer reader moves to the end of the part at once, so it continues in the right place
    // however much of the part the caller consumes.
    r->cursor = start + total;
    return part;
}

// A pointer part with element 0 null and room for count - 1 more elements.
void pointer_part(runtime_session *s, paged_part *p, mark_heap *h, uint32_t count)
{
    // Element 0 always exists, so a count of 0 cannot describe a valid part.
    if (count == 0)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    bpanew(s, p, h, QRO_PTR);
    bpagro(s, p, count);
}

void set_ptr(paged_part *p, uint32_t index, const void *value)
{
    // bphba takes a byte offset, hence the scaling: element 3 lies at 3 * QRO_PTR. Copying bytes
    // makes no demand on the alignment of the page.
    std::memcpy(bphba(p, index * QRO_PTR), &value, QRO_PTR);
}

}  // namespace

// Rebuilds the node lists, each ended by 0xFFFF. A plain word is a node of this unit; a word with
// the top bit set is a dependency position and the node number follows. In slot 4, the word 0x0015
// becomes 0x00040015, while 0x8002 0x0015 with deps[2] = 9 becomes 0x00090015.
void plp_read_lists(runtime_session *s, qro_image_reader *r, library_unit *u, const int32_t *deps, int32_t dep_count)
{
    qro_image_reader part = sub_part(s, r);
    uint32_t elements = image_read16(s, &part);
    uint32_t cells = image_read16(s, &part);
    pointer_part(s, &u->tree[TREE_LISTS], &u->heap, elements);
    // Each cell needs at least one 2-byte item, so a count the part cannot hold is damage.
    if (cells > static_cast<size_t>(part.end - part.cursor) / 2)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    // The cells of the part share one block, sized by the count in the image, so the loop below
    // allocates nothing.
    auto *block = cells ? static_cast<lis_cell *>(hepgro(s, &u->heap, cells * sizeof(lis_cell))) : nullptr;
    uint32_t used = 0;
    for (uint32_t element = 1; part.cursor < part.end; ++element) {
        if (element >= elements)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        // The tail pointer keeps the cells in image order, and an empty list leaves first null.
        lis_cell *first = nullptr, **tail = &first;
        for (uint32_t item = image_next16(s, &part); item != 0xFFFF; item = image_next16(s, &part)) {
            uint32_t slot = static_cast<uint32_t>(u->slot);
            if (item & 0x8000) {
                uint32_t position = item & 0x7FFF;
                // Position 0 stands for this unit and is never looked up, so it works even with an
                // empty deps.
                if (position != 0 && static_cast<int32_t>(position) >= dep_count)
                    pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
                slot = position ? static_cast<uint32_t>(deps[position]) : slot;
                item = image_next16(s, &part);
            }
            // The cell count came from the image too, so it is enforced here before the block can
            // overrun.
            if (used >= cells)
                pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
            lis_cell *c = &block[used++];
            c->element = slot << 16 | item;
            c->next = nullptr;
            *tail = c;
            tail = &c->next;
        }
        set_ptr(&u->tree[TREE_LISTS], element, first);
    }
}

namespace {

// Reads what plp_write_strings wrote with counted off. A text carries its own end, so no
// terminator word is needed and the loop runs until the part's bytes are used up.
void read_texts(runtime_session *s, qro_image_reader *r, library_unit *u, paged_part *p)
{
    qro_image_reader part = sub_part(s, r);
    uint32_t elements = image_read16(s, &part);
    pointer_part(s, p, &u->heap, elements);
    for (uint32_t element = 1; part.cursor < part.end; ++element) {
        if (element >= elements)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        set_ptr(p, element, part_read_text(s, &u->heap, &part));
    }
}

}  // namespace

// Framed like the texts, but the elements are short counted strings, the form plp_write_strings
// produces with counted on.
void plp_read_numbers(runtime_session *s, qro_image_reader *r, library_unit *u, paged_part *p)
{
    qro_image_reader part = sub_part(s, r);
    uint32_t elements = image_read16(s, &part);
    pointer_part(s, p, &u->heap, elements);
    for (uint32_t element = 1; part.cursor < part.end; ++element) {
        if (element >= elements)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        set_ptr(p, element, part_read_short_text(s, &u->heap, &part));
    }
}

namespace {

void read_tree(runtime_session *s, qro_image_reader *r, library_unit *u, int32_t f, library_unit *start)
{
    // A zero byte means the unit was written without a root; nothing follows it and the tree parts
    // are left as they were.
    if (image_read8(s, r) == 0)
        return;
    for (int i = 0; i < 8; ++i)
        if (image_read16(s, r) != kMarker)
            pppjmp(s, 55801);
    // The symbol table precedes the root in the image, so its root is filled in afterwards.
    symbol_table *table = hsh_read_image(s, r, u);
    uint32_t root = image_read16(s, r);
    // The image has only the node number; the slot is added in the upper half, so node 0x12 in
    // slot 4 becomes 0x00040012.
    u->root = static_cast<uint32_t>(u->slot) << 16 | root;
    table->root = u->root;
    bool in_place = f & 64;
    mark_heap *h = &u->heap;
    part_read_paged(s, r, &u->tree[TREE_KINDS], h, in_place);
    expect_size(&u->tree[TREE_KINDS], 1);
    for (int part : {TREE_BASES, TREE_COLUMNS, TREE_LINES}) {
        part_read_paged(s, r, &u->tree[part], h, in_place);
        expect_size(&u->tree[part], 2);
    }
    // Lists and references are translated by this one table, so it has to be built before either
    // is read. It comes from deps, so with no dependencies read only position 0 is accepted.
    std::vector<int32_t> tree_slots = plp_tree_slots(s, u, start);
    const auto tree_count = static_cast<int32_t>(tree_slots.size());
    plp_read_lists(s, r, u, tree_slots.data(), tree_count);
    read_texts(s, r, u, &u->tree[TREE_TEXTS]);
    plp_read_numbers(s, r, u, &u->numbers);
    part_read_paged(s, r, &u->tree[TREE_VALUES], h, in_place);
    expect_size(&u->tree[TREE_VALUES], 2);
    // These words are rewritten by plpxbm, so they are not read in place even when the other parts
    // are.
    part_read_paged(s, r, &u->tree[TREE_REFS], h, false);
    expect_size(&u->tree[TREE_REFS], 4);
    // plpxbm takes this flag as the sign that the part is already relocated, so it must be clear
    // or the positions would be left in the words.
    u->tree[TREE_REFS].flags &= static_cast<uint8_t>(~PART_IN_PLACE);
    plpxbm(s, &u->tree[TREE_REFS], tree_slots.data(), tree_count);
    part_read_paged(s, r, &u->tree[TREE_LARGE], h, in_place);
    expect_size(&u->tree[TREE_LARGE], 4);
    library_unit *owner = qro_unit(s, static_cast<int32_t>(u->root >> 16));
    owner->symbols = table;
    // The level is taken from the root node, so this can only run once the node parts are filled.
    u->name->level = static_cast<uint8_t>(treplt(s, tregnn(s, u->root, 1)));
}

}  // namespace

// In f, bit 1 asks for the dependencies, 2 for the tree and 4 for the code; bit 16 is passed on to
// plp_resolve and bit 64 to the part readers as in-place reading. A part that was not asked for is
// skipped by its end offset.
int32_t plp_read_image(runtime_session *s, qro_image_reader *r, library_unit *u, int32_t f, library_unit *start)
{
    if (!r->begin)
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    if (!r->end) {
        // Without a length from the caller, the image's own total-length word bounds it.
        r->end = r->begin + 4;
        // The reader is first limited to four bytes, just enough for the length word that then
        // sets the real end.
        r->cursor = r->begin;
        r->end = r->begin + image_read32(s, r);
        if (r->end < r->begin + 4)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    }
    r->cursor = r->begin;
    image_read32(s, r);
    // Skips the seven 2-byte markers without comparing them.
    image_take(s, r, 14);
    u->kind = static_cast<int32_t>(image_read16(s, r));
    uint32_t tree_version = image_read32(s, r);
    uint32_t code_version = image_read32(s, r);
    u->code_version = code_version;
    if (image_read8(s, r) != 0)
        pppjmp(s, 55704);
    u->identifier = image_read32(s, r);
    // The versions are tested before any part is read, since the parts are laid out by them.
    version_checks(s, tree_version, code_version, f & 2, f & 4);
    // Set before the parts are read, so the unit already counts as loaded while its dependencies
    // are being resolved.
    u->state = UNIT_LOADED;
    // Without bit 1 nobody else creates the name record, and read_tree stores the level in it.
    if (!u->name) {
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        std::memset(u->name, 0, sizeof(name_record));
    }

    uint32_t dep_end = image_read32(s, r);
    if (f & 1) {
        if (dep_end == 0)
            pppjmp(s, 55706);
        read_dependencies(s, r, u, f, start);
    } else if (dep_end) {
        // End offsets count from the start of the image, as the writer stores them.
        image_seek(s, r, dep_end);
    }
    uint32_t code_end = image_read32(s, r);
    if (f & 4) {
        if (code_end == 0)
            pppjmp(s, 55707);
        read_code(s, r, u, f);
    } else if (code_end) {
        image_seek(s, r, code_end);
    }
    if (f & 2) {
        // An image written without its tree ends after the code part, so the length word may be
        // absent. That and a zero word give the same check.
        if (r->end - r->cursor < 4)
            pppjmp(s, 55710);
        if (image_read32(s, r) == 0)
            pppjmp(s, 55710);
        read_tree(s, r, u, f, start);
    } else if (u->slot == 1) {
        u->symbols = nullptr;
    }
    return 0;
}

// Turns dependency positions into slots in the upper half of each word. With map[2] = 9,
// 0x00020015 becomes 0x00090015. The flag guards against a second pass, which would take the slots
// for positions and translate them again.
void plpxbm(runtime_session *s, paged_part *a, const int32_t *map, int32_t map_length)
{
    if (a->flags & PART_IN_PLACE)
        return;
    a->flags |= PART_IN_PLACE;
    uint32_t count = a->length / 4;
    // Word 0 is not a reference and stays as it is; plp_reference_word leaves it alone as well.
    for (uint32_t i = 1; i < count; ++i) {
        uint8_t *p = bphba(a, 4 * i);
        uint32_t v = be32(p);
        uint32_t high = v >> 16;
        // An upper half of 0xFFFF names no dependency and passes unchanged in both directions.
        if (high == 0xFFFF)
            continue;
        if (static_cast<int32_t>(high) >= map_length)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        put32(p, static_cast<uint32_t>(map[high]) << 16 | (v & 0xFFFF));
    }
}

// Builds the inverse of deps. With deps {4, 7} and the tree of unit 7 rooted in slot 1, the map
// has 8 entries: map[4] = 0, map[7] = 1, map[1] = 1 and 255 elsewhere.
library_unit *plpido(runtime_session *s, library_unit *u)
{
    // The unit of a dependency whose syntax tree hangs from another unit (STANDARD's, from
    // the session's first unit): node references into that tree leave as the dependency.
    auto tree_slot = [s](int32_t slot) {
        library_unit *d = slot > 0 ? qro_unit(s, slot) : nullptr;
        return d && d->root ? static_cast<int32_t>(d->root >> 16) : slot;
    };
    // Tree slots index the map as well, so they count towards its size.
    int32_t largest = u->slot;
    for (int32_t k = 0; k < u->dep_count; ++k)
        largest = std::max({largest, u->deps[k], tree_slot(u->deps[k])});
    u->slot_map = static_cast<int32_t *>(hepnew(s, &u->heap, static_cast<uint32_t>(largest + 1) * 4, 1));
    u->slot_map_length = largest + 1;
    for (int32_t i = 0; i <= largest; ++i)
        u->slot_map[i] = 255;
    for (int32_t k = 0; k < u->dep_count; ++k)
        u->slot_map[u->deps[k]] = k;
    // Tree slots fill only places still at 255, so a slot that is a dependency in its own right
    // keeps its own position.
    for (int32_t k = 1; k < u->dep_count; ++k)
        if (int32_t t = tree_slot(u->deps[k]); u->slot_map[t] == 255)
            u->slot_map[t] = k;
    if (u->dep_count == 0)
        u->slot_map[u->slot] = 0;
    return u;
}

// Finds the slot for a name. Bit 16 leaves the search to plpglu, and a miss is an error; otherwise
// plpslu looks for a unit already there, and a miss creates a placeholder that only carries the
// name.
int32_t plp_resolve(runtime_session *s, const name_record *r, int32_t f, library_unit *start)
{
    if (f & 16) {
        int32_t slot = plpglu(s, r, f, start);
        if (slot == 0)
            pppjmp(s, 55703);
        return slot;
    }
    if (int32_t slot = plpslu(s, r, 0, nullptr, start))
        return slot;
    int32_t kind;
    // An unknown name type stops here, before scmalu takes a slot for it.
    switch (r->name_type) {
    case 1: case 2: kind = UNIT_SPEC; break;
    case 3: kind = UNIT_BODY; break;
    case 4: kind = UNIT_SCHEMA; break;
    default: pppjmp(s, 55701);
    }
    int32_t slot = scmalu(s);
    library_unit *p = qro_unit(s, slot);
    p->name = static_cast<name_record *>(hepgro(s, &p->heap, sizeof(name_record)));
    // The strings are copied to the placeholder's own heap, because the record passed in may point
    // into the heap of the unit being read.
    p->name->name = hep_strdup(s, &p->heap, r->name);
    p->name->database = hep_strdup(s, &p->heap, r->database);
    p->name->owner = hep_strdup(s, &p->heap, r->owner);
    p->name->identifier = r->identifier;
    p->name->name_type = r->name_type;
    p->name->level = r->level;
    p->state = UNIT_PLACEHOLDER;
    p->kind = kind;
    plpaia(s, start ? start : plpslf(s), p);
    return slot;
}

// Gives, for each dependency position, the slot holding the tree its references point into.
// Position 0 stays this unit, and a dependency whose tree cannot be found keeps its own slot.
std::vector<int32_t> plp_tree_slots(runtime_session *s, const library_unit *u, library_unit *start)
{
    std::vector<int32_t> slots(u->deps, u->deps + u->dep_count);
    if (slots.empty())
        slots.push_back(u->slot);
    auto tree_of = [s](int32_t slot) {
        const library_unit *d = slot > 0 ? qro_unit(s, slot) : nullptr;
        return d && d->root ? static_cast<int32_t>(d->root >> 16) : 0;
    };
    for (size_t k = 1; k < slots.size(); ++k) {
        if (int32_t tree = tree_of(slots[k])) {
            slots[k] = tree;
            continue;
        }
        // Images record a dependency on a specification as a request for its body; until that
        // body is loaded, the references into the specification's tree go to that tree.
        const library_unit *d = slots[k] > 0 ? qro_unit(s, slots[k]) : nullptr;
        if (!d || !d->name || d->name->name_type != 3)
            continue;
        // The lookup uses a changed copy, so the dependency itself goes on asking for the body.
        name_record specification = *d->name;
        specification.identifier = 0;
        specification.name_type = 2;
        if (int32_t tree = tree_of(plpslu(s, &specification, 0, nullptr, start)))
            slots[k] = tree;
    }
    return slots;
}

// Compares name and database but not owner. A null string matches nothing, not even another null.
bool plp_own_specification(const library_unit *u, const library_unit *d)
{
    auto same = [](const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; };
    return u && d && u != d && u->kind == UNIT_BODY && u->name && d->name && same(u->name->name, d->name->name) &&
           same(u->name->database, d->name->database);
}

// Tells whether the node's kind carries the attribute. Different ids share a slot, so finding a
// position is not enough: ids 1 and 2 both use slot 0, and in kind 15, with ids {14, 1}, slot 0
// leads to id 1, so asking for 2 gives false.
bool ptg_ot(runtime_session *s, uint32_t node, int32_t attribute)
{
    int32_t kind = trekin(s, node);
    int32_t position = ptabin(kind, ptaa2b(attribute));
    return position != 0 && ptatya(ptadao(kind) + position - 1) == attribute;
}

// ---- Writer

namespace {

// A slot past the end of the map gives 255, the same as a slot inside it that is no dependency.
uint32_t position_of(const library_unit *u, uint32_t slot)
{
    return static_cast<int32_t>(slot) < u->slot_map_length ? static_cast<uint32_t>(u->slot_map[slot]) : 255;
}

}  // namespace

void plp_write_lists(runtime_session *s, bam_buffer *b, const library_unit *u)
{
    // Total, element count and cell count are reserved as zeros here and stored once the lists
    // have been walked.
    uint32_t start = bam_offset(b);
    bamsub(s, b, 0, 2);
    bamsub(s, b, 0, 2);
    bamsub(s, b, 0, 2);
    const paged_part *p = &u->tree[TREE_LISTS];
    uint32_t count = bpa_count(p), cells = 0;
    for (uint32_t i = 1; i < count; ++i) {
        for (auto *c = static_cast<lis_cell *>(bpa_get_ptr(p, i)); c; c = c->next) {
            auto node = static_cast<uint32_t>(c->element);
            // A node of this unit takes one word; one from elsewhere is preceded by its dependency
            // position with the top bit set.
            if ((node >> 16) != static_cast<uint32_t>(u->slot))
                bamsub(s, b, position_of(u, node >> 16) | 0x8000, 2);
            bamsub(s, b, node & 0xFFFF, 2);
            ++cells;
        }
        // An empty list still writes its terminator, because the reader numbers the elements by
        // counting them.
        bamsub(s, b, 0xFFFF, 2);
    }
    uint32_t total = bam_offset(b) - start;
    // These go into 2-byte fields, so a larger value must stop the write before it is stored cut
    // off.
    if (total > 0xFFFF || cells > 0xFFFF || count > 0xFFFF)
        ppp_too_large(s);
    bam_store16(b, start, total);
    bam_store16(b, start + 2, count);
    bam_store16(b, start + 4, cells);
}

void plp_write_strings(runtime_session *s, bam_buffer *b, const paged_part *p, bool counted)
{
    uint32_t start = bam_offset(b);
    uint32_t count = bpa_count(p);
    bamsub(s, b, 0, 2);
    bamsub(s, b, count, 2);
    for (uint32_t i = 1; i < count; ++i) {
        if (counted)
            bam_write_short_text(s, b, static_cast<const uint8_t *>(bpa_get_ptr(p, i)));
        else
            bam_write_text(s, b, static_cast<const char *>(bpa_get_ptr(p, i)));
    }
    uint32_t total = bam_offset(b) - start;
    if (total > 0xFFFF || count > 0xFFFF)
        ppp_too_large(s);
    bam_store16(b, start, total);
}

// The inverse of plpxbm for one word: with slot_map[9] = 2, 0x00090015 becomes 0x00020015.
uint32_t plp_reference_word(const library_unit *u, uint32_t index, uint32_t value)
{
    if (index > 0 && (value >> 16) != 0xFFFF)
        return position_of(u, value >> 16) << 16 | (value & 0xFFFF);
    return value;
}

namespace {

// The node references with slots turned into dependency positions. The unit keeps its
// slots: relocating its own part in place would leave it unusable after a write.
void write_references(runtime_session *s, bam_buffer *b, const library_unit *u)
{
    const paged_part *p = &u->tree[TREE_REFS];
    while (bam_offset(b) % 4 != 0)
        bamsub(s, b, 0, 1);
    bamsub(s, b, p->length, 4);
    bamsub(s, b, 4, 4);
    uint32_t count = p->length / 4;
    for (uint32_t i = 0; i < count; ++i)
        bamsub(s, b, plp_reference_word(u, i, bpa_get32(p, i)), 4);
}

}  // namespace

// read_tree expects a symbol table in any image that has a tree, so a unit without one still
// writes an empty table.
void plp_write_symbols(runtime_session *s, bam_buffer *b, library_unit *u)
{
    if (u->symbols) {
        hsh_write_image(s, b, u->symbols, u);
        return;
    }
    // A table of one empty bucket and one scope.
    bamsub(s, b, 1, 4);
    bamsub(s, b, 1, 1);
    bamsub(s, b, 0, 2);
    bamsub(s, b, 0, 2);
    bamsub(s, b, 0, 1);
}

// Writes the image at the current buffer position and returns its length. The unit is changed on
// the way: a missing slot map is built, an unset spec_slot becomes the unit's own slot, and a
// dependency's name type may turn from 2 to 3 in its own record.
uint32_t plp_write_image(runtime_session *s, library_unit *u, bam_buffer *b, int32_t w)
{
    // End offsets are stored relative to this point, so the image may start anywhere in the
    // buffer.
    uint32_t base = bam_offset(b);
    bamsub(s, b, 0, 4);
    for (int i = 0; i < 7; ++i)
        bamsub(s, b, kMarker, 2);
    bamsub(s, b, static_cast<uint32_t>(u->kind), 2);
    bamsub(s, b, QRO_TREE_VERSION, 4);
    bamsub(s, b, QRO_CODE_VERSION, 4);
    bamsub(s, b, 0, 1);
    bamsub(s, b, u->identifier, 4);

    uint32_t mark = bam_offset(b);
    bamsub(s, b, 0, 4);
    // position_of needs the map. One that already exists is used as it is, so it has to match the
    // current dependencies.
    if (!u->slot_map)
        plpido(s, u);
    if (u->dep_count > 0xFFFF)
        ppp_too_large(s);
    bamsub(s, b, static_cast<uint32_t>(u->dep_count), 2);
    for (int32_t k = 0; k < u->dep_count; ++k) {
        library_unit *d = k == 0 ? u : qro_unit(s, u->deps[k]);
        if (!d || !d->name) {
            // A dependency without a unit or name still takes a row, since lists and references
            // name dependencies by position. On reading, plp_resolve turns type 4 into a schema
            // unit.
            bam_write_text(s, b, nullptr);
            bam_write_text(s, b, nullptr);
            bam_write_text(s, b, nullptr);
            bamsub(s, b, 4, 1);
            bamsub(s, b, 0, 4);
            continue;
        }
        bam_write_text(s, b, d->name->name);
        bam_write_text(s, b, d->name->database);
        bam_write_text(s, b, d->name->owner);
        uint8_t type = d->name->name_type;
        // A specification is asked for its body, but a body's own specification stays the
        // request for it: the body would find itself by its own name.
        if (k != 0 && type == 2 && !plp_own_specification(u, d))
            type = d->name->name_type = 3;
        bamsub(s, b, type, 1);
        bamsub(s, b, d->name->identifier, 4);
    }
    if (u->spec_slot == 0)
        u->spec_slot = u->slot;
    bamsub(s, b, position_of(u, static_cast<uint32_t>(u->spec_slot)), 2);
    bam_store32(b, mark, bam_offset(b) - base);

    mark = bam_offset(b);
    bamsub(s, b, 0, 4);
    for (int i = 0; i < 8; ++i)
        bamsub(s, b, kMarker, 2);
    bam_write_flat(s, b, &u->code);
    bam_write_flat(s, b, &u->constants);
    if (u->entry_count > 0xFFFF || u->unit_ref_count > 0xFFFF || u->external_count > 0xFFFF)
        ppp_too_large(s);
    bamsub(s, b, static_cast<uint32_t>(u->entry_count), 2);
    // A null entry is written as offset 0 to keep the later entries at their indexes.
    for (int32_t i = 0; i < u->entry_count; ++i)
        bamsub(s, b, u->entries[i] ? u->entries[i]->offset : 0, 4);
    bamsub(s, b, static_cast<uint32_t>(u->unit_ref_count), 2);
    for (int32_t i = 0; i < u->unit_ref_count; ++i)
        bamsub(s, b, static_cast<uint32_t>(u->unit_refs[i]), 2);
    bamsub(s, b, static_cast<uint32_t>(u->external_count), 2);
    for (int32_t i = 0; i < u->external_count; ++i) {
        bamsub(s, b, u->externals[i]->position, 2);
        bamsub(s, b, u->externals[i]->entry, 2);
    }
    bam_store32(b, mark, bam_offset(b) - base);

    if (w & 2) {
        mark = bam_offset(b);
        bamsub(s, b, 0, 4);
        // Without a root the tree part is this single zero byte, at which read_tree returns.
        if (!u->root) {
            bamsub(s, b, 0, 1);
        } else {
            bamsub(s, b, 1, 1);
            for (int i = 0; i < 8; ++i)
                bamsub(s, b, kMarker, 2);
            // From here to the end of the branch the order must stay the same as in read_tree,
            // which has no tags to tell the parts apart.
            plp_write_symbols(s, b, u);
            bamsub(s, b, u->root & 0xFFFF, 2);
            for (int part : {TREE_KINDS, TREE_BASES, TREE_COLUMNS, TREE_LINES})
                bam_write_paged(s, b, &u->tree[part]);
            plp_write_lists(s, b, u);
            plp_write_strings(s, b, &u->tree[TREE_TEXTS], false);
            plp_write_strings(s, b, &u->numbers, true);
            bam_write_paged(s, b, &u->tree[TREE_VALUES]);
            write_references(s, b, u);
            bam_write_paged(s, b, &u->tree[TREE_LARGE]);
        }
        bam_store32(b, mark, bam_offset(b) - base);
    }
    // The total includes its own four bytes, which is why the reader rejects anything below 4.
    uint32_t total = bam_offset(b) - base;
    bam_store32(b, base, total);
    return total;
}

// Catches only qro_abort; other exceptions pass through. After an abort the result is the buffer
// offset reached, not an image length, so callers have to look at s->failure to tell the two
// apart.
uint32_t plp_write_trapped(runtime_session *s, library_unit *u, bam_buffer *b, int32_t w)
{
    try {
        return plp_write_image(s, u, b, w);
    } catch (const qro_abort &) {
        s->globals->ops->message(s, s->host, 0, 4, 0, 0, "Quarro EXITED");
        s->failure = 2;
        return bam_offset(b);
    }
}
