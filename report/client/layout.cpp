// Type descriptors compiled into layouts for one representation: the offset of every element
// outside union arms, the total size and alignment, and the pointer list. The rules: every
// element is aligned to its class mask; a record or union to the largest mask inside it (and
// the representation's record mask); a record's end is padded to its alignment; a union is as
// large as its largest arm. Offsets of union arms are found by walking the arm on demand.
#include "ncr.h"

namespace {

// An indirect element can lead back to its own record, so only this bound ends the recursion on
// such a descriptor.
constexpr int kMaxDepth = 32;
// A descriptor may come from a peer: no layout grows past 16 MiB or lists more than 65536
// elements, so that its counts cannot overflow an offset or exhaust memory.
constexpr uint64_t kMaxSize = 1u << 24;
constexpr size_t kMaxEntries = 1u << 16;

// align is a mask, the alignment less one. odd_bit is the flag in ncr_rep::flags that makes
// align_to use a remainder for this class instead of the mask.
struct class_info {
    uint32_t size;
    uint32_t align;
    uint32_t odd_bit;
};

// Returns false for records, unions, their end marks and unknown codes, which leaves element to
// choose the error.
bool scalar_info(const ncr_rep &r, uint32_t base, class_info *out)
{
    switch (base) {
    case NCR_T_CHAR:
    case NCR_T_TEXT: *out = {1, r.char_align, 0x10000}; return true;
    case NCR_T_SHORT: *out = {r.short_size, r.short_align, 0x20000}; return true;
    case NCR_T_INT: *out = {r.int_size, r.int_align, 0x40000}; return true;
    case NCR_T_LONG: *out = {r.long_size, r.long_align, 0x80000}; return true;
    case NCR_T_POINTER: *out = {r.ptr_size, r.ptr_align, 0x100000}; return true;
    case NCR_T_FLOAT: *out = {r.float_size, r.float_align, 0x800000}; return true;
    case NCR_T_DOUBLE: *out = {r.double_size, r.double_align, 0x400000}; return true;
    case NCR_T_WORD: *out = {r.word_size, r.word_align, 0x1000000}; return true;
    default: return false;
    }
}

// Rounds x up to a multiple of mask + 1. With mask 3, 5 becomes 5 + 4 - 1 = 8. The bitwise test
// works only when mask + 1 is a power of two; for mask 2 with odd set, 4 % 3 leaves 1 and 4
// becomes 6.
int32_t align_to(int32_t x, uint32_t mask, bool odd)
{
    if (mask == 0)
        return x;
    const uint32_t r = odd ? static_cast<uint32_t>(x) % (mask + 1) : static_cast<uint32_t>(x) & mask;
    return r ? x + static_cast<int32_t>(mask + 1 - r) : x;
}

// The indirect bit is removed here, so callers that look for an end mark must test that bit
// themselves.
uint32_t base_of(const ncr_tdesc &e)
{
    return e.code & NCR_BASE_MASK & ~static_cast<uint32_t>(NCR_M_INDIRECT);
}

// Walks a descriptor recursively, moving one running offset forward. When out is set, flags are
// gathered even where emit is false, so a caller that wants no entries still learns what the
// layout contains.
struct walker {
    const ncr_rep &rep;
    ncr_layout *out;  // null: sizing only
    uint32_t status = 0;

    // Keeps the first code, so outer levels cannot replace the cause of a failure, and returns
    // false so that callers can pass it straight on.
    bool fail(uint32_t code)
    {
        if (!status)
            status = code;
        return false;
    }

    // Places the element at d[i] at *offset (aligned first); *next is the index after it.
    bool element(const ncr_tdesc *d, size_t i, int32_t *offset, uint32_t *size, uint32_t *align, size_t *next,
                 bool emit, int depth)
    {
        if (depth > kMaxDepth)
            return fail(NCR_CODER_DESCRIPTOR);
        const ncr_tdesc &e = d[i];
        if (e.code == 0)
            return fail(NCR_CODER_DESCRIPTOR);
        // An indirect element takes its shape from e.sub, not from the entries after it, so the
        // walk resumes at i + 1. The inner record is measured from offset 0 without listing its
        // members; the element appears as one entry.
        if (e.code & NCR_M_INDIRECT) {
            if (!e.sub || (e.sub[0].code & NCR_BASE_MASK) != NCR_T_RECORD)
                return fail(NCR_CODER_DESCRIPTOR);
            int32_t inner = 0;
            uint32_t s = 0, a = 0;
            size_t after;
            if (!aggregate(e.sub, 0, &inner, &s, &a, &after, false, depth + 1))
                return false;
            *offset = align_to(*offset, a, rep.flags & NCR_REP_ODD);
            if (emit && out)
                out->entries.push_back({*offset, 0, &e});
            // s already includes the record's end padding, so copies can follow each other
            // directly: 3 copies of 12 bytes take 36. A zero or negative count is sized as one.
            // The product is formed in 64 bits, so it is checked before it could wrap.
            const int32_t n = e.count > 1 ? e.count : 1;
            if (static_cast<uint64_t>(*offset) + static_cast<uint64_t>(s) * static_cast<uint32_t>(n) > kMaxSize)
                return fail(NCR_CODER_TOO_LONG);
            *size = s * static_cast<uint32_t>(n);
            *align = a;
            *offset += static_cast<int32_t>(*size);
            *next = i + 1;
            return true;
        }
        const uint32_t base = base_of(e);
        if (base == NCR_T_RECORD || base == NCR_T_UNION) {
            // The start can only be aligned once the largest mask inside is known, so the
            // aggregate is walked twice: first for its mask, then for its offsets.
            int32_t start = align_probe(d, i, depth);
            // A probe that fails returns 0, which is also a valid mask, so status has to tell the
            // two apart.
            if (status)
                return false;
            *offset = align_to(*offset, static_cast<uint32_t>(start), rep.flags & NCR_REP_ODD);
            return aggregate(d, i, offset, size, align, next, emit, depth);
        }
        class_info info;
        // An end mark with no open record or union is a malformed descriptor; any other code
        // without a scalar size is an unknown type.
        if (!scalar_info(rep, base, &info))
            return fail(base == NCR_T_RECORD_END || base == NCR_T_UNION_END ? NCR_CODER_DESCRIPTOR : NCR_CODER_TYPE);
        *offset = align_to(*offset, info.align, rep.flags & info.odd_bit);
        if (emit && out)
            out->entries.push_back({*offset, 0, &e});
        if (out) {
            // A pointer's count element sizes its pointee, not the record.
            if (e.count < 0 && base != NCR_T_POINTER)
                out->flags |= 1;
            // The list holds indexes into entries, not offsets. Without emit nothing was just
            // added, and the index would name some earlier element.
            if (base == NCR_T_POINTER && emit)
                out->pointers.push_back(static_cast<int32_t>(out->entries.size() - 1));
        }
        // A negative count contributes the size of one element here; flag 1 tells the user of the
        // layout that such a count is present. A count of 5 with 2-byte shorts takes 10 bytes.
        const uint32_t n = e.count > 0 ? static_cast<uint32_t>(e.count) : 1;
        if (static_cast<uint64_t>(*offset) + static_cast<uint64_t>(info.size) * n > kMaxSize)
            return fail(NCR_CODER_TOO_LONG);
        *size = info.size * n;
        *align = info.align;
        *offset += static_cast<int32_t>(*size);
        *next = i + 1;
        return true;
    }

    // The alignment mask of the aggregate at d[i].
    int32_t align_probe(const ncr_tdesc *d, size_t i, int depth)
    {
        // A separate walker without output keeps the probe from listing entries or setting flags
        // twice. Starting at offset 0 is enough, because the mask depends on the members and not
        // on the position.
        walker w{rep, nullptr};
        int32_t offset = 0;
        uint32_t s = 0, a = 0;
        size_t after;
        if (!w.aggregate(d, i, &offset, &s, &a, &after, false, depth + 1)) {
            status = w.status;
            return 0;
        }
        return static_cast<int32_t>(a);
    }

    // A record or union at d[i], starting at *offset (already aligned).
    bool aggregate(const ncr_tdesc *d, size_t i, int32_t *offset, uint32_t *size, uint32_t *align, size_t *next,
                   bool emit, int depth)
    {
        const ncr_tdesc &e = d[i];
        const uint32_t base = base_of(e);
        const bool odd = rep.flags & NCR_REP_ODD;
        const int32_t start = *offset;
        // The representation's record mask is the least an aggregate can have, even when its
        // members are all single bytes.
        uint32_t a = rep.record_align;
        if (base == NCR_T_RECORD) {
            if (e.count < 0)
                return fail(NCR_CODER_DESCRIPTOR);
            const int32_t repeat = e.count > 1 ? e.count : 1;
            // Records that take no space never move the offset, so the size limit alone would not
            // bound this loop.
            if (static_cast<uint64_t>(repeat) > kMaxSize)
                return fail(NCR_CODER_TOO_LONG);
            if (repeat > 1 && out)
                out->flags |= 4;
            size_t end = i + 1;
            // Each repetition is laid out and listed again in full, with its own start entry,
            // members and end entry.
            for (int32_t r = 0; r < repeat; ++r) {
                if (out && out->entries.size() > kMaxEntries)
                    return fail(NCR_CODER_TOO_LONG);
                if (emit && out)
                    out->entries.push_back({*offset, 0, &e});
                const size_t first_member = out ? out->entries.size() : 0;
                size_t k = i + 1;
                const int32_t record_start = *offset;
                // An element with the indirect bit is a member whatever its base code, so it does
                // not close the record. Code 0 is the end of the whole descriptor and means the
                // record was never closed.
                while (base_of(d[k]) != NCR_T_RECORD_END || (d[k].code & NCR_M_INDIRECT)) {
                    if (d[k].code == 0 || base_of(d[k]) == NCR_T_UNION_END)
                        return fail(NCR_CODER_DESCRIPTOR);
                    uint32_t s, ma;
                    if (!element(d, k, offset, &s, &ma, &k, emit, depth + 1))
                        return false;
                    if (ma > a)
                        a = ma;
                }
                *offset = record_start + align_to(*offset - record_start, a, odd);
                if (emit && out) {
                    // The record's mask is stored on the entry after its start entry; an empty
                    // record has no such entry to carry it.
                    if (out->entries.size() > first_member)
                        out->entries[first_member].align = a;
                    out->entries.push_back({*offset, 0, &d[k]});
                }
                end = k + 1;
            }
            *size = static_cast<uint32_t>(*offset - start);
            *align = a;
            *next = end;
            return true;
        }
        // Union: every arm starts at the union's offset; the arms are not listed.
        if (emit && out)
            out->entries.push_back({start, 0, &e});
        uint32_t largest = 0;
        size_t k = i + 1;
        while (base_of(d[k]) != NCR_T_UNION_END || (d[k].code & NCR_M_INDIRECT)) {
            if (d[k].code == 0 || base_of(d[k]) == NCR_T_RECORD_END)
                return fail(NCR_CODER_DESCRIPTOR);
            int32_t arm = start;
            uint32_t s, ma;
            // Arms are measured by a walker of their own, so nothing inside them reaches the
            // layout's entries or flags.
            walker sizing{rep, nullptr};
            if (!sizing.element(d, k, &arm, &s, &ma, &k, false, depth + 1))
                return fail(sizing.status);
            // element has moved k past the arm, so d[k - 1] is its last entry. Flag 2 is thus set
            // for an arm that is itself a pointer.
            if (base_of(d[k - 1]) == NCR_T_POINTER && out)
                out->flags |= 2;
            if (ma > a)
                a = ma;
            if (static_cast<uint32_t>(arm - start) > largest)
                largest = static_cast<uint32_t>(arm - start);
        }
        *offset = start + align_to(static_cast<int32_t>(largest), a, odd);
        // Unlike a record, a union carries its mask on its end entry. With arms of 5 chars and one
        // 4-byte int, largest is 5 and mask 3 pads the end to 8.
        if (emit && out)
            out->entries.push_back({*offset, a, &d[k]});
        *size = static_cast<uint32_t>(*offset - start);
        *align = a;
        *next = k + 1;
        return true;
    }
};

} // namespace

// With 2-byte shorts, 8-byte pointers and each aligned to its size, the chars lie at 0 and 1, the
// shorts at 2 and 4, the pointer at 8, and the size is 16.
const ncr_tdesc ncr_header_descriptor[] = {
    {NCR_T_RECORD, 0, nullptr, 0, 0},  {NCR_T_CHAR, 0, nullptr, 0, 0},   {NCR_T_CHAR, 0, nullptr, 0, 0},
    {NCR_T_RECORD, 0, nullptr, 0, 0},  {NCR_T_SHORT, 0, nullptr, 0, 0},  {NCR_T_SHORT, 0, nullptr, 0, 0},
    {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {NCR_T_POINTER, 1, nullptr, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
    {0, 0, nullptr, 0, 0},
};

// With 8-byte pointers and 4-byte ints aligned to their sizes, the shorts run from 8 to 18, the
// inner record starts at 24 and the whole takes 40.
const ncr_tdesc ncr_call_descriptor_descriptor[] = {
    {NCR_T_RECORD, 0, nullptr, 0, 0},  {NCR_T_POINTER, 0, nullptr, 0, 0}, {NCR_T_SHORT, 5, nullptr, 0, 0},
    {NCR_T_RECORD, 0, nullptr, 0, 0},  {NCR_T_INT, 0, nullptr, 0, 0},     {NCR_T_POINTER, 0, nullptr, 0, 0},
    {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0},
};

// Mode 1 gives size, alignment and flags without entries or pointers; other modes list them too. A
// failure resets *out, so no partial layout is left behind.
uint32_t ncr_layout_compile(const ncr_tdesc *descriptor, const ncr_rep &rep, int mode, ncr_layout *out)
{
    *out = ncr_layout{};
    if (!descriptor || descriptor[0].code == 0)
        return NCR_CODER_DESCRIPTOR;
    walker w{rep, out};
    int32_t offset = 0;
    uint32_t size = 0, align = 0;
    size_t next = 0;
    if (!w.element(descriptor, 0, &offset, &size, &align, &next, mode != 1, 0)) {
        *out = ncr_layout{};
        return w.status ? w.status : NCR_CODER_DESCRIPTOR;
    }
    // A descriptor holds exactly one top-level element, so two ints in a row are refused; several
    // members need a record around them.
    if (descriptor[next].code != 0) {
        *out = ncr_layout{};
        return NCR_CODER_DESCRIPTOR;
    }
    out->size = static_cast<uint32_t>(offset);
    out->align = align;
    if (mode == 1)
        out->entries.clear();
    return 0;
}

// Lays out the one arm at index arm as if it began at start, the union's offset, so the entries
// have offsets in the same terms as the enclosing layout. Use *out only after a zero return.
uint32_t ncr_layout_arm(const ncr_tdesc *descriptor, size_t arm, const ncr_rep &rep, int32_t start, ncr_layout *out)
{
    *out = ncr_layout{};
    walker w{rep, out};
    int32_t offset = start;
    uint32_t size = 0, align = 0;
    size_t next;
    // What follows the arm is not checked, since further arms or the union's end may come there.
    if (!w.element(descriptor, arm, &offset, &size, &align, &next, true, 0))
        return w.status ? w.status : NCR_CODER_DESCRIPTOR;
    out->size = size;
    out->align = align;
    return 0;
}

uint32_t ncr_layout_member_offset(const ncr_tdesc *descriptor, const ncr_tdesc *member, const ncr_rep &rep,
                                  int32_t *offset)
{
    ncr_layout layout;
    if (uint32_t e = ncr_layout_compile(descriptor, rep, 2, &layout))
        return e;
    // The member is matched by address, so it must point into the same descriptor array. In a
    // repeated record the first repetition answers. Members of union arms or of indirect records
    // are not listed and end in the error below.
    for (const ncr_layout_entry &entry : layout.entries)
        if (entry.entry == member) {
            *offset = entry.offset;
            return 0;
        }
    return NCR_CODER_DESCRIPTOR;
}

// Gives the alignment masks of one record or union on both sides. Other elements succeed with both
// masks zero, so a caller cannot take zero to mean an aggregate.
uint32_t ncr_layout_align(const ncr_tdesc *entry, const ncr_rep &local, const ncr_rep &peer, uint32_t *local_mask,
                          uint32_t *peer_mask)
{
    *local_mask = *peer_mask = 0;
    const uint32_t base = base_of(*entry);
    if (base != NCR_T_RECORD && base != NCR_T_UNION)
        return 0;
    for (int side = 0; side < 2; ++side) {
        walker w{side ? peer : local, nullptr};
        int32_t offset = 0;
        uint32_t size = 0, align = 0;
        size_t next;
        if (!w.aggregate(entry, 0, &offset, &size, &align, &next, false, 0))
            return w.status;
        (side ? *peer_mask : *local_mask) = align;
    }
    return 0;
}
