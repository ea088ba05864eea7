// The unit image: the byte form of a library unit's tree sets, written by pkwbf and read
// by pkrbf. Every integer is big-endian; the in-memory parts keep the machine's order.
//
// Layout:
//   u16 0xABCD, u16 0xABCD, u8 unit kind, u8 unit flags, u32 tree version (pvsndw)
//   string name, string owner, string link       (u16 length, 0xFFFF for none, bytes)
//   u16 dependency count, then per dependency: string name, string owner
//   u8 number of sets, then per set: u8 set number, u32 bytes of the set's block, and the
//   set's 19 parts in part order, each a u32 element count followed by:
//     2- and 4-byte paged parts: the elements;   PL_STR, PL_RAW, PL_CHR: a string each;
//     PL_NUM: a length byte (0xFF for none) and that many bytes each;
//     PL_PTR: nothing (stored pointers live only in memory; the count read back is 1);
//     PL_UDP: the root's node number as u32; PL_RDID: u8; PL_SYNRC, PL_SEMRC: u32;
//     PL_INF: 16 bytes; PL_SHSH: u8 0, or u8 1 and the table: i16 region count, i16
//     capacity, capacity parents and capacity specification regions (i16 each), u32 bucket
//     count, and per bucket a u16 chain length and its entries (u16 name, i16 region,
//     i16 node).
//
// The reader checks every count against the bytes left (internal error 56301) and every
// reference between parts before the unit is used (56317): kinds, attribute runs, sequence
// runs, node words, texts, overflow values, dependency positions, regions and names. A
// unit read without error can be walked by the accessors without leaving its parts.
#include "tree_internal.h"
#include "internal_errors.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <vector>

// Goes up whenever a node kind or its attributes change, so that an older image is refused.
extern "C" const uint32_t pvsndw = 0x0201F001;

namespace {

constexpr uint16_t marker = 0xABCD;

// ---- Writing

struct writer {
    psi_engine_context *ectx;
    bam_buffer *out;

    void bytes(const void *p, uint32_t n)
    {
        const uint32_t at = static_cast<uint32_t>(out->cursor - out->start);
        if (n > out->capacity - at)
            bamrlc(ectx, out, n > out->capacity ? n : out->capacity);
        bamchk(ectx, out, n);
        std::memcpy(out->cursor, p, n);
        out->cursor += n;
    }
    void u8(uint32_t v)
    {
        const unsigned char b = static_cast<unsigned char>(v);
        bytes(&b, 1);
    }
    void u16(uint32_t v)
    {
        const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        bytes(b, 2);
    }
    void u32(uint32_t v)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        bytes(b, 4);
    }
    void string(const char *s)
    {
        if (!s) {
            u16(0xFFFF);
            return;
        }
        size_t n = std::strlen(s);
        if (n > 0xFFFE)
            pppjmp(ectx, INTERNAL_IMAGE_TEXT_TOO_LONG, 0, 0);
        u16(static_cast<uint32_t>(n));
        bytes(s, static_cast<uint32_t>(n));
    }
    uint32_t offset() const { return static_cast<uint32_t>(out->cursor - out->start); }
};

void write_table(writer &w, const hsh_table *t)
{
    if (!t) {
        w.u8(0);
        return;
    }
    w.u8(1);
    w.u16(static_cast<uint16_t>(t->region_count));
    w.u16(static_cast<uint16_t>(t->region_capacity));
    for (int i = 0; i < t->region_capacity; ++i)
        w.u16(static_cast<uint16_t>(t->parents[i]));
    for (int i = 0; i < t->region_capacity; ++i)
        w.u16(static_cast<uint16_t>(t->spec_regions[i]));
    w.u32(t->bucket_count);
    for (uint32_t b = 0; b < t->bucket_count; ++b) {
        uint32_t n = 0;
        for (const hsh_entry *e = t->buckets[b]; e; e = e->next)
            ++n;
        w.u16(n);
        for (const hsh_entry *e = t->buckets[b]; e; e = e->next) {
            w.u16(e->name);
            w.u16(static_cast<uint16_t>(e->region));
            w.u16(static_cast<uint16_t>(e->node));
        }
    }
}

void write_set(writer &w, pl_part_ref *parts)
{
    for (int n = 0; n < PL_IDL_PARTS; ++n) {
        const pl_part_ref &ref = parts[n];
        if (ref.element_size) {
            const auto *a = static_cast<const par_array *>(ref.data);
            const uint32_t count = n == PL_PTR ? 0 : a->next_free;
            w.u32(count);
            for (uint32_t i = 0; i < count; ++i) {
                switch (n) {
                case PL_AT1: case PL_XAT: case PL_DKP: w.u32(pl_get<uint32_t>(parts, n, i)); break;
                case PL_STR: case PL_RAW: case PL_CHR: w.string(pl_get<const char *>(parts, n, i)); break;
                case PL_NUM: {
                    const auto *num = pl_get<const unsigned char *>(parts, n, i);
                    if (!num || num[0] == 0xFF) {
                        w.u8(0xFF);
                    } else {
                        w.bytes(num, num[0] + 1u);
                    }
                    break;
                }
                default: w.u16(pl_get<uint16_t>(parts, n, i)); break;
                }
            }
            continue;
        }
        w.u32(1);
        switch (n) {
        case PL_UDP: {
            uint32_t node;
            std::memcpy(&node, ref.data, 4);
            w.u32(node & 0xFFFF);
            break;
        }
        case PL_RDID: w.u8(*static_cast<const uint8_t *>(ref.data)); break;
        case PL_SHSH: write_table(w, *static_cast<hsh_table *const *>(ref.data)); break;
        case PL_INF: w.bytes(ref.data, 16); break;
        default: {
            uint32_t v;
            std::memcpy(&v, ref.data, 4);
            w.u32(v);
        }
        }
    }
}

// ---- Reading

struct reader {
    psi_engine_context *ectx;
    pk_image_reader *in;

    void need(uint64_t n)
    {
        if (n > static_cast<uint64_t>(in->end - in->cursor))
            pppjmp(ectx, INTERNAL_IMAGE_TRUNCATED, 0, 0);
    }
    uint32_t u8()
    {
        need(1);
        return *in->cursor++;
    }
    uint32_t u16()
    {
        need(2);
        const uint32_t v = (uint32_t{in->cursor[0]} << 8) | in->cursor[1];
        in->cursor += 2;
        return v;
    }
    uint32_t u32()
    {
        need(4);
        const uint32_t v = (uint32_t{in->cursor[0]} << 24) | (uint32_t{in->cursor[1]} << 16) |
                           (uint32_t{in->cursor[2]} << 8) | in->cursor[3];
        in->cursor += 4;
        return v;
    }
    // A string copied onto the heap, NUL-terminated; null for none.
    char *string(kg_heap *heap, const char *tag)
    {
        const uint32_t n = u16();
        if (n == 0xFFFF)
            return nullptr;
        need(n);
        auto *s = static_cast<char *>(kghalp(ectx->kctx, heap, n + 1, 0, nullptr, tag));
        std::memcpy(s, in->cursor, n);
        s[n] = '\0';
        in->cursor += n;
        return s;
    }
};

[[noreturn]] void bad(psi_engine_context *ectx)
{
    pppjmp(ectx, INTERNAL_IMAGE_DAMAGED, 0, 0);
    __builtin_unreachable();
}

// Puts a symbol chain in the order of its regions, highest first, keeping the order of
// entries of one region.
void order_chain(hsh_entry *&head)
{
    std::vector<hsh_entry *> entries;
    for (hsh_entry *e = head; e; e = e->next)
        entries.push_back(e);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const hsh_entry *a, const hsh_entry *b) { return a->region > b->region; });
    hsh_entry **tail = &head;
    for (hsh_entry *e : entries) {
        *tail = e;
        tail = &e->next;
    }
    *tail = nullptr;
}

// The element count the callback answers for the next part, at most what the bytes left
// can hold at min_bytes an element.
uint32_t part_count(reader &r, pk_reader_callback callback, uint32_t min_bytes)
{
    const unsigned char *block = nullptr;
    const int32_t n = callback(r.in, &block, nullptr);
    if (n < 0 || !block || block < r.in->cursor || block > r.in->end)
        pppjmp(r.ectx, INTERNAL_IMAGE_TRUNCATED, 0, 0);
    r.in->cursor = block;
    r.need(uint64_t(static_cast<uint32_t>(n)) * min_bytes);
    return static_cast<uint32_t>(n);
}

hsh_table *read_table(reader &r, psi_engine_context *ectx, pl_library_unit *unit)
{
    if (r.u8() == 0)
        return nullptr;
    const int32_t count = static_cast<int16_t>(r.u16());
    const int32_t capacity = static_cast<int16_t>(r.u16());
    if (count < 0 || capacity < 0 || (capacity > 0 && count >= capacity) || (capacity == 0 && count != 0))
        bad(ectx);
    r.need(uint64_t(capacity) * 4 + 4);
    hsh_table *t = nullptr;
    // The table is made as the compiler makes it, then given the stored regions.
    uint16_t parents[0x8000];
    uint16_t specs[0x8000];
    for (int32_t i = 0; i < capacity; ++i)
        parents[i] = static_cast<uint16_t>(r.u16());
    for (int32_t i = 0; i < capacity; ++i)
        specs[i] = static_cast<uint16_t>(r.u16());
    const uint32_t buckets = r.u32();
    if (buckets == 0 || buckets > (1u << 20))
        bad(ectx);
    r.need(uint64_t(buckets) * 2);
    t = hsh_new_table(ectx, unit, buckets, static_cast<int16_t>(capacity));
    t->region_count = static_cast<int16_t>(count);
    for (int32_t i = 0; i < capacity; ++i) {
        const int32_t parent = static_cast<int16_t>(parents[i]);
        if (i <= count && i > 0 ? (parent < 0 || parent >= i) : parent != 0)
            bad(ectx);
        t->parents[i] = static_cast<int16_t>(parent);
        t->spec_regions[i] = static_cast<int16_t>(specs[i]);
    }
    for (uint32_t b = 0; b < buckets; ++b) {
        const uint32_t n = r.u16();
        r.need(uint64_t(n) * 6);
        hsh_entry **tail = &t->buckets[b];
        // The look-ups stop at the first entry below the region they read: a chain runs from
        // the highest region down, as the compiler keeps it, and one stored otherwise is put
        // in that order, entries of one region keeping theirs.
        bool ordered = true;
        int16_t last = INT16_MAX;
        for (uint32_t i = 0; i < n; ++i) {
            auto *e = static_cast<hsh_entry *>(
                kghalp(ectx->kctx, t->heap, sizeof(hsh_entry), 1, nullptr, "HSHIMA: entry"));
            e->name = static_cast<uint16_t>(r.u16());
            e->region = static_cast<int16_t>(r.u16());
            e->node = static_cast<int16_t>(r.u16());
            if (e->name == 0 || e->name % buckets != b || e->region < 0 || e->region > count)
                bad(ectx);
            ordered = ordered && e->region <= last;
            last = e->region;
            *tail = e;
            tail = &e->next;
        }
        if (!ordered)
            order_chain(t->buckets[b]);
    }
    return t;
}

void read_set(reader &r, pk_reader_callback callback, psi_engine_context *ectx, pl_library_unit *unit, int set)
{
    pl_part_ref *parts = unit->sets[set].parts;
    kg_heap *heap = unit->sets[set].heap;
    for (int n = 0; n < PL_IDL_PARTS; ++n) {
        pl_part_ref &ref = parts[n];
        if (ref.element_size) {
            const uint32_t size = n == PL_STR || n == PL_RAW || n == PL_CHR ? 2 : n == PL_NUM ? 1 : ref.element_size;
            const uint32_t count = part_count(r, callback, n == PL_PTR ? 0 : size);
            par_array *a = pl_array(parts, n);
            if (n == PL_PTR) {
                if (count != 0)
                    bad(ectx);
                continue;
            }
            if (count < a->next_free)
                bad(ectx);   // every part keeps its reserved elements
            if (count > (1u << 24))
                pppjmp(ectx, INTERNAL_IMAGE_TRUNCATED, 0, 0);
            a->next_free = 0;
            pl_append(ectx, unit, set, n, count);
            for (uint32_t i = 0; i < count; ++i) {
                switch (n) {
                case PL_AT1: case PL_XAT: case PL_DKP: pl_put<uint32_t>(parts, n, i, r.u32()); break;
                case PL_STR: case PL_RAW: case PL_CHR:
                    pl_put<const char *>(parts, n, i, r.string(heap, "PIDTXT: text"));
                    break;
                case PL_NUM: {
                    const uint32_t length = r.u8();
                    unsigned char *num = nullptr;
                    if (length != 0xFF) {
                        r.need(length);
                        num = static_cast<unsigned char *>(kghalp(ectx->kctx, heap, length + 1, 0, nullptr, "PK: number"));
                        num[0] = static_cast<unsigned char>(length);
                        std::memcpy(num + 1, r.in->cursor, length);
                        r.in->cursor += length;
                    }
                    pl_put<unsigned char *>(parts, n, i, num);
                    break;
                }
                default: pl_put<uint16_t>(parts, n, i, static_cast<uint16_t>(r.u16())); break;
                }
            }
            continue;
        }
        if (part_count(r, callback, 1) != 1)
            bad(ectx);
        switch (n) {
        case PL_UDP: {
            // The root is kept as a node id of the unit's own slot.
            uint32_t node = r.u32();
            if (node > 0xFFFF)
                bad(ectx);
            if (node)
                node |= static_cast<uint32_t>(trel2d(ectx, unit)) << 16;
            std::memcpy(ref.data, &node, 4);
            break;
        }
        case PL_RDID: *static_cast<uint8_t *>(ref.data) = static_cast<uint8_t>(r.u8()); break;
        case PL_SHSH: *static_cast<hsh_table **>(ref.data) = read_table(r, ectx, unit); break;
        case PL_INF:
            r.need(16);
            std::memcpy(ref.data, r.in->cursor, 16);
            r.in->cursor += 16;
            break;
        default: {
            const uint32_t v = r.u32();
            std::memcpy(ref.data, &v, 4);
        }
        }
    }
}

// References between the parts of a set that was read: what the accessors rely on.
void check_set(psi_engine_context *ectx, pl_library_unit *unit, int set)
{
    pl_part_ref *parts = unit->sets[set].parts;
    auto count = [&](int n) { return pl_array(parts, n)->next_free; };
    const uint32_t nodes = count(PL_AT1);
    if (nodes > 0x10000 || count(PL_NTS) != nodes || count(PL_SLN) != nodes || count(PL_SCO) != nodes)
        bad(ectx);
    if (count(PL_XAT) > 0x8000 || count(PL_DKP) > 0x8000)
        bad(ectx);
    const uint32_t atts = count(PL_ATT), seqs = count(PL_SEQ), texts = count(PL_STR), xats = count(PL_XAT);
    auto value = [&](uint16_t word) -> uint32_t {
        if (!(word & 0x8000))
            return word;
        if ((word & 0x7FFFu) >= count(PL_DKP))
            bad(ectx);
        return pl_get<uint32_t>(parts, PL_DKP, word & 0x7FFFu);
    };
    auto node_word = [&](uint16_t word) {
        if (word & 0x8000) {
            if ((word & 0x7FFFu) >= xats)
                bad(ectx);
            return;
        }
        if (word >= nodes)
            bad(ectx);
    };
    for (uint32_t i = 0; i < xats; ++i) {
        const uint32_t ref = pl_get<uint32_t>(parts, PL_XAT, i);
        if ((ref >> 16) > unit->dependency_count || ((ref >> 16) == 0 && (ref & 0xFFFF) >= nodes))
            bad(ectx);
    }
    for (uint32_t n = 1; n < nodes; ++n) {
        const uint32_t word = pl_get<uint32_t>(parts, PL_AT1, n);
        const uint32_t kind = word >> 20, base = word & 0xFFFFF;
        const uint8_t *attrs = pl_kind_attributes(kind);
        uint32_t slots = 0;
        while (attrs[slots])
            ++slots;
        if (kind < 1 || kind > PL_KIND_COUNT || pl_get<uint16_t>(parts, PL_NTS, n) != slots ||
            uint64_t(base) + slots > atts)
            bad(ectx);
        for (uint32_t s = 0; s < slots; ++s) {
            const uint16_t w = pl_get<uint16_t>(parts, PL_ATT, base + s);
            const char *name = pl_diana.attribute_names[attrs[s]];
            if (attrs[s] == AS_LIST) {
                const uint32_t start = value(w);
                if (start && (start >= seqs || uint64_t(start) + pl_get<uint16_t>(parts, PL_SEQ, start) >= seqs))
                    bad(ectx);
                for (uint32_t e = 1; start && e <= pl_get<uint16_t>(parts, PL_SEQ, start); ++e)
                    node_word(pl_get<uint16_t>(parts, PL_SEQ, start + e));
            } else if (name[0] == 'L' && value(w) >= texts) {
                bad(ectx);
            }
        }
    }
    uint32_t root;
    std::memcpy(&root, parts[PL_UDP].data, 4);
    if ((root & 0xFFFF) >= nodes)
        bad(ectx);
    // Names and nodes of the symbol table, known only once the texts and nodes are read.
    if (const hsh_table *t = *static_cast<hsh_table *const *>(parts[PL_SHSH].data))
        for (uint32_t b = 0; b < t->bucket_count; ++b)
            for (const hsh_entry *e = t->buckets[b]; e; e = e->next)
                if (e->name >= texts || static_cast<uint16_t>(e->node) == 0 || static_cast<uint16_t>(e->node) >= nodes)
                    bad(ectx);
}

} // namespace

extern "C" {

int32_t pk_image_block(void *record, const unsigned char **block, void *)
{
    auto *in = static_cast<pk_image_reader *>(record);
    if (in->end - in->cursor < 4)
        return -1;
    const unsigned char *p = in->cursor;
    const uint32_t n = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    *block = p + 4;
    return n > 0x7FFFFFFF ? -1 : static_cast<int32_t>(n);
}

void pkwbf(psi_engine_context *ectx, bam_buffer *out, pl_library_unit *unit, uint32_t set_flags)
{
    writer w{ectx, out};
    w.u16(marker);
    w.u16(marker);
    w.u8(unit->kind);
    w.u8(unit->flags);
    w.u32(pvsndw);
    w.string(unit->name);
    w.string(unit->owner);
    w.string(unit->link);
    w.u16(unit->dependency_count);
    for (uint16_t i = 0; i < unit->dependency_count; ++i) {
        const pl_library_unit *d = unit->dependencies[i];
        w.string(d ? d->name : nullptr);
        w.string(d ? d->owner : nullptr);
    }
    int sets[2], count = 0;
    for (int set : {PK_SET_DIANA, PK_SET_PPCODE})
        if ((set_flags & (1u << set)) && unit->sets[set].part_count == PL_IDL_PARTS)
            sets[count++] = set;
    w.u8(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        w.u8(static_cast<uint32_t>(sets[i]));
        const uint32_t length_at = w.offset();
        w.u32(0);
        write_set(w, unit->sets[sets[i]].parts);
        const uint32_t length = w.offset() - length_at - 4;
        for (int b = 0; b < 4; ++b)
            out->start[length_at + b] = static_cast<unsigned char>(length >> (24 - 8 * b));
    }
}

void pkrbf(psi_engine_context *ectx, pk_image_reader *record, pk_reader_callback callback, pl_library_unit *unit,
           uint32_t set_flags, int)
{
    ph2_require_ptr(ectx, unit);
    ph2_require_ptr(ectx, ectx->session_heap);
    reader r{ectx, record};
    if (r.u16() != marker || r.u16() != marker)
        bad(ectx);
    unit->kind = static_cast<uint8_t>(r.u8());
    unit->has_state = 1;
    unit->flags = static_cast<uint8_t>(r.u8());
    if (r.u32() != pvsndw)
        bad(ectx);
    unit->name = r.string(ectx->session_heap, "PK: Library Name");
    unit->owner = r.string(ectx->session_heap, "PK: Owner Name");
    unit->link = r.string(ectx->session_heap, "PK: Link Name");
    const uint32_t dependencies = r.u16();
    r.need(uint64_t(dependencies) * 4);
    // Dependencies are found by name among the session's units; one not loaded reads as
    // no unit, and references into it as the null node.
    for (uint32_t i = 0; i < dependencies; ++i) {
        char *name = r.string(ectx->call_heap ? ectx->call_heap : ectx->session_heap, "PK: dependency name");
        char *owner = r.string(ectx->call_heap ? ectx->call_heap : ectx->session_heap, "PK: dependency name");
        pl_library_unit *found = nullptr;
        const psi_session_record *s = ectx->session;
        for (uint32_t u = 0; s && u < s->unit_count && !found; ++u) {
            pl_library_unit *c = s->units[u];
            if (c && c != unit && c->name && name && std::strcmp(c->name, name) == 0 &&
                ((!c->owner && !owner) || (c->owner && owner && std::strcmp(c->owner, owner) == 0)))
                found = c;
        }
        pl_dependency_append(ectx, unit, found);
    }
    const uint32_t sets = r.u8();
    if (sets > 2)
        bad(ectx);
    int last = 0;
    for (uint32_t i = 0; i < sets; ++i) {
        const int set = static_cast<int>(r.u8());
        if ((set != PK_SET_DIANA && set != PK_SET_PPCODE) || set <= last)
            bad(ectx);
        last = set;
        const uint32_t length = r.u32();
        r.need(length);
        const unsigned char *end = record->cursor + length;
        if (!(set_flags & (1u << set))) {
            record->cursor = end;
            continue;
        }
        if (unit->sets[set].parts)
            bad(ectx);
        pkamh2(ectx, unit, 1u << set, 0, 0);
        const unsigned char *outer_end = record->end;
        record->end = end;
        const int selector = ectx->part_set_selector;
        ectx->part_set_selector = set == PK_SET_PPCODE;
        read_set(r, callback, ectx, unit, set);
        record->end = outer_end;
        if (record->cursor != end)
            pppjmp(ectx, INTERNAL_IMAGE_TRUNCATED, 0, 0);
        check_set(ectx, unit, set);
        ectx->part_set_selector = selector;
    }
    if (record->cursor != record->end)
        pppjmp(ectx, INTERNAL_IMAGE_TRUNCATED, 0, 0);
}

} // extern "C"
