// The machine's stacks: chains of segments cut from the segment area of the context's memory,
// so that a stack grows past its first segment while m-code keeps addressing it by 32-bit
// offsets. Segment headers lie in memory m-code may write, so each one is checked before it is
// followed, and a segment is only given back when the machine's own table knows it.
#include "mcode.h"
#include "internal_errors.h"

#include <cstring>

namespace {

struct stacks {
    pei_context *ictx;
    pmc_memory &m;

    explicit stacks(pei_context *c) : ictx(c), m(c->memory) {}

    [[noreturn]] void fault() const
    {
        pppjmp(ictx->ectx, INTERNAL_RUNTIME_ADDRESS, 0, 0);
        __builtin_unreachable();
    }
    uint32_t word(uint32_t a) const
    {
        if (a < m.segments || a > m.segments_end - 4)
            fault();
        uint32_t v;
        std::memcpy(&v, m.bytes + a, 4);
        return v;
    }
    void put(uint32_t a, uint32_t v) const
    {
        if (a < m.segments || a > m.segments_end - 4)
            fault();
        std::memcpy(m.bytes + a, &v, 4);
    }
    uint32_t field(uint32_t seg, int f) const { return word(seg + 4 * f); }
    void set_field(uint32_t seg, int f, uint32_t v) const { put(seg + 4 * f, v); }

    // The five header words of a segment whose header is whole: inside the area, naming
    // itself, its end behind its header. Read at once: pushes and cuts read them every call.
    struct header {
        uint32_t words[5];
        uint32_t operator[](int f) const { return words[f]; }
    };
    header read_header(uint32_t seg) const
    {
        if (seg < m.segments || seg % 4 || m.segments_end - seg < PMC_SEGMENT_HEADER + 4)
            fault();
        header h;
        std::memcpy(h.words, m.bytes + seg, sizeof h.words);
        if (h[PMC_SEGMENT_SELF] != seg || h[PMC_SEGMENT_END] < seg + PMC_SEGMENT_HEADER + 4 ||
            h[PMC_SEGMENT_END] > m.segments_end)
            fault();
        return h;
    }
    uint32_t checked(uint32_t seg) const
    {
        read_header(seg);
        return seg;
    }
    uint32_t data(uint32_t seg) const { return seg + PMC_SEGMENT_HEADER; }
    // The segment of a top: the word below it, and the top inside that segment; with its header.
    uint32_t segment_of(uint32_t top, header &h) const
    {
        if (top < m.segments + PMC_SEGMENT_HEADER || top > m.segments_end)
            fault();
        const uint32_t seg = word(top - 4);
        h = read_header(seg);
        if (top < data(seg) || top > h[PMC_SEGMENT_END])
            fault();
        return seg;
    }
    uint32_t segment_of(uint32_t top) const
    {
        header h;
        return segment_of(top, h);
    }

    // A new segment of at least `size` bytes: a given-back one that is large enough, else one
    // cut from the area; 0 when neither is there.
    uint32_t cut(uint32_t size)
    {
        for (uint32_t i = 0; i < m.segment_count; ++i) {
            auto &e = m.segment_table[i];
            if (!e.used && e.size >= size) {
                e.used = 1;
                return open(e.start, e.size);
            }
        }
        if (m.segment_count == PMC_SEGMENT_LIMIT || size > m.segments_end - m.segments_top)
            return 0;
        auto &e = m.segment_table[m.segment_count++];
        e.start = m.segments_top;
        e.size = size;
        e.used = 1;
        m.segments_top += size;
        return open(e.start, e.size);
    }
    uint32_t open(uint32_t seg, uint32_t size) const
    {
        set_field(seg, PMC_SEGMENT_END, seg + size);
        set_field(seg, PMC_SEGMENT_PREVIOUS, 0);
        set_field(seg, PMC_SEGMENT_NEXT, 0);
        set_field(seg, PMC_SEGMENT_TOP, data(seg));
        set_field(seg, PMC_SEGMENT_SELF, seg);
        return seg;
    }
    // The table lists segments in address order, each behind the one before it: a segment
    // given back joins a free neighbour, and free space at the end goes back to the area, so
    // that segments of growing sizes do not use the area up piece by piece.
    void give_back(uint32_t seg)
    {
        uint32_t i = 0;
        while (i < m.segment_count && !(m.segment_table[i].start == seg && m.segment_table[i].used))
            ++i;
        if (i == m.segment_count)
            fault();
        m.segment_table[i].used = 0;
        ++m.segments_given_back;
        if (i + 1 < m.segment_count && !m.segment_table[i + 1].used)
            join(i);
        if (i > 0 && !m.segment_table[i - 1].used)
            join(--i);
        if (i + 1 == m.segment_count) {
            m.segments_top = m.segment_table[i].start;
            --m.segment_count;
        }
    }
    // Entry i takes in entry i + 1.
    void join(uint32_t i)
    {
        m.segment_table[i].size += m.segment_table[i + 1].size;
        std::memmove(&m.segment_table[i + 1], &m.segment_table[i + 2],
                     (m.segment_count - i - 2) * sizeof m.segment_table[0]);
        --m.segment_count;
    }
    // Gives back the chain from seg on, away from the base; at most as many as were cut, so a
    // chain that loops ends.
    void give_back_from(uint32_t seg)
    {
        // Giving back joins table entries: the bound is the count there was.
        const uint32_t bound = m.segment_count;
        for (uint32_t n = 0; seg; ++n) {
            if (n > bound)
                fault();
            const uint32_t next = field(checked(seg), PMC_SEGMENT_NEXT);
            give_back(seg);
            seg = next;
        }
    }
    uint32_t base_of(uint32_t seg) const
    {
        for (uint32_t n = 0;; ++n) {
            if (n > m.segment_count)
                fault();
            const uint32_t previous = field(checked(seg), PMC_SEGMENT_PREVIOUS);
            if (!previous)
                return seg;
            seg = previous;
        }
    }
    // Lays the block and its segment word at the segment's top.
    uint32_t place(uint32_t seg, uint32_t at, uint32_t rounded, uint32_t *top) const
    {
        put(at + rounded, seg);
        *top = at + rounded + 4;
        set_field(seg, PMC_SEGMENT_TOP, *top);
        return at;
    }
};

} // namespace

extern "C" {

uint32_t pfrsin(pei_context *ictx, pmc_stack *descriptor)
{
    stacks s(ictx);
    const uint32_t seg = s.cut(PMC_SEGMENT_BYTES);
    if (!seg)
        return 0;
    if (descriptor) {
        descriptor->base = seg;
        descriptor->top = s.data(seg);
    }
    return s.data(seg);
}

uint32_t pfrsgr(pei_context *ictx, uint32_t *top, uint32_t size)
{
    stacks s(ictx);
    const uint32_t seg = s.segment_of(*top);
    const uint64_t rounded = (static_cast<uint64_t>(size) + 3) & ~3ull;
    const uint64_t need = rounded + PMC_SEGMENT_HEADER + 4;
    if (need > s.m.segments_end - s.m.segments)
        return 0;
    uint32_t next = s.field(seg, PMC_SEGMENT_NEXT);
    if (next && s.field(s.checked(next), PMC_SEGMENT_END) - next >= need) {
        s.set_field(next, PMC_SEGMENT_TOP, s.data(next));
        return s.place(next, s.data(next), static_cast<uint32_t>(rounded), top);
    }
    // A cached segment too small for the block: a large one is given back, one of the least
    // size is kept behind the new segment.
    uint32_t keep = 0;
    if (next) {
        const uint32_t after = s.field(next, PMC_SEGMENT_NEXT);
        if (s.field(next, PMC_SEGMENT_END) - next > PMC_SEGMENT_BYTES) {
            s.set_field(seg, PMC_SEGMENT_NEXT, 0);
            s.give_back(next);
            if (after)
                s.give_back_from(after);
        } else {
            keep = next;
        }
    }
    const uint32_t fresh = s.cut(need > PMC_SEGMENT_BYTES ? static_cast<uint32_t>(need) : uint32_t{PMC_SEGMENT_BYTES});
    if (!fresh)
        return 0;
    s.set_field(fresh, PMC_SEGMENT_PREVIOUS, seg);
    s.set_field(fresh, PMC_SEGMENT_NEXT, keep);
    if (keep)
        s.set_field(keep, PMC_SEGMENT_PREVIOUS, fresh);
    s.set_field(seg, PMC_SEGMENT_NEXT, fresh);
    return s.place(fresh, s.data(fresh), static_cast<uint32_t>(rounded), top);
}

uint32_t pfrsrs(pei_context *ictx, uint32_t top)
{
    stacks s(ictx);
    const uint32_t base = s.base_of(s.segment_of(top));
    s.set_field(base, PMC_SEGMENT_TOP, s.data(base));
    return s.data(base);
}

void pfrsfm(pei_context *ictx, uint32_t top)
{
    stacks s(ictx);
    const uint32_t seg = s.segment_of(top);
    const uint32_t next = s.field(seg, PMC_SEGMENT_NEXT);
    s.set_field(seg, PMC_SEGMENT_NEXT, 0);
    if (next)
        s.give_back_from(next);
}

void pfrsds(pei_context *ictx, uint32_t top)
{
    stacks s(ictx);
    const uint32_t seg = s.segment_of(top);
    const uint32_t previous = s.field(seg, PMC_SEGMENT_PREVIOUS);
    const uint32_t bound = s.m.segment_count;
    s.give_back_from(seg);
    for (uint32_t n = 0, p = previous; p; ++n) {
        if (n > bound)
            s.fault();
        const uint32_t before = s.field(s.checked(p), PMC_SEGMENT_PREVIOUS);
        s.give_back(p);
        p = before;
    }
}

uint32_t pmc_stack_push(pei_context *ictx, uint32_t *top, uint32_t n)
{
    stacks s(ictx);
    stacks::header h;
    const uint32_t seg = s.segment_of(*top, h);
    const uint64_t rounded = (static_cast<uint64_t>(n) + 3) & ~3ull;
    if (rounded + 4 <= h[PMC_SEGMENT_END] - *top)
        return s.place(seg, *top, static_cast<uint32_t>(rounded), top);
    return pfrsgr(ictx, top, n);
}

uint32_t pmc_stack_segment(pei_context *ictx, uint32_t top, uint32_t *end)
{
    stacks s(ictx);
    stacks::header h;
    const uint32_t seg = s.segment_of(top, h);
    *end = h[PMC_SEGMENT_END];
    return seg;
}

void pmc_stack_cut(pei_context *ictx, uint32_t *top, uint32_t to)
{
    stacks s(ictx);
    stacks::header h;
    uint32_t seg = s.segment_of(*top, h);
    // Mostly the cut stays in the top's own segment, whose header is read already.
    if (to > s.data(seg) && to <= *top) {
        *top = to;
        s.set_field(seg, PMC_SEGMENT_TOP, to);
        return;
    }
    uint32_t limit = *top;
    for (uint32_t n = 0; !(to >= s.data(seg) && to <= limit); ++n) {
        seg = s.field(seg, PMC_SEGMENT_PREVIOUS);
        if (!seg || n > s.m.segment_count)
            s.fault();
        s.checked(seg);
        limit = s.field(seg, PMC_SEGMENT_TOP);
    }
    const uint32_t previous = s.field(seg, PMC_SEGMENT_PREVIOUS);
    if (to == s.data(seg) && previous) {
        *top = s.field(s.checked(previous), PMC_SEGMENT_TOP);
        return;
    }
    *top = to;
    s.set_field(seg, PMC_SEGMENT_TOP, to);
}

} // extern "C"
