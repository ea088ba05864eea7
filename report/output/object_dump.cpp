// The object dump of a bitmap run: every object drawn on a page written as text, nested as its
// groups are, through the graphics system's debug prints, with the report's own classes
// (buttons with a tenant or an icon, field texts) written here.
#include "output_run.h"

#include "field_text.h"

namespace {

// Widens a 32-bit value to the type that %ld takes, whatever the size of int32_t's own type.
long L(int32_t v)
{
    return long(v);
}

// The group's members (a new array), their count and the clip flag; the record is freed
// through the group class's free-record slot.
struct GroupRecord {
    vg_context *ctx;
    vgog_record r{};
    vg_status status = 0;
    // A null group or an object of another class gets its own status without being read; a class
    // derived from the group class is accepted.
    GroupRecord(vg_context *c, vg_object *group) : ctx(c)
    {
        r.mask = 0x7;
        if (!group)
            status = VG_NULL_OBJECT;
        else if (group->portable != VG_CLASS_GROUP && !vglsup(ctx, VG_CLASS_GROUP, group->cls))
            status = VG_NOT_A_GROUP;
        else
            status = vg_get(ctx, group, &r, VG_CLASS_GROUP);
    }
    ~GroupRecord()
    {
        // The slot is called whatever the status; when nothing was read, it gets a record that is
        // zero but for its mask.
        if (ctx->util.classes[VG_CLASS_GROUP].cf)
            ctx->util.classes[VG_CLASS_GROUP].cf(ctx, &r);
    }
    // Warnings pass. A missing member array is accepted only with a count of zero, so the loops
    // may index members below the count.
    bool ok() const { return status != VG_NULL_OBJECT && status != VG_NOT_A_GROUP && !vg_is_fatal(status) &&
                             (r.members || r.count == 0); }
    // With the clip flag set, member 0 is left out and the dump starts at member 1.
    int32_t first() const { return r.clip ? 1 : 0; }
};

// The first failure stays; a warning is kept until one comes.
void join(vg_status &acc, vg_status status)
{
    // A zero status does not clear an earlier warning, and a later warning replaces an earlier
    // one.
    if (status && !vg_is_fatal(acc))
        acc = status;
}

vg_status dump_font(vg_context *ctx, uint32_t reference, FILE *f)
{
    ui_font *font = nullptr;
    // Any non-zero status, a warning included, returns here before the font is printed.
    if (vg_status s = fvt_resolve_font(ctx, reference, nullptr, &font))
        return s;
    return vgpofn(ctx, font, f);
}

// A line's text from its start in its segment, `length` characters of one byte each.
void dump_text(FILE *f, const char *text, uint32_t length)
{
    // The precision bounds the read, so the text needs no terminator within its length; a null
    // text prints as an empty pair of quotes.
    svgprf(f, "\"%.*s\"\n", int(length), text ? text : "");
}

} // namespace

// Dumps the members from first up to but not including end, each by the print function of its
// class. Nested groups come back here, so the braces follow the nesting.
vg_status prt_dump_members(vg_context *ctx, vg_object *group, int32_t first, int32_t end, FILE *f)
{
    GroupRecord g(ctx, group);
    if (!g.ok())
        return g.status;
    // Both ends are cut to the group's members, so callers may pass a range that is too wide; an
    // empty one still prints its braces, with a count of 0.
    if (end > g.r.count)
        end = g.r.count;
    if (first < 0)
        first = 0;
    svgprf(f, "{\n");
    svgprf(f, "** P a g o **\n");
    svgprf(f, "cr?- %d\n", int(g.r.clip));
    // This counts the members in the range, not in the group: five members dumped from 1 give 4.
    // Members skipped below are counted too.
    svgprf(f, "c- %d\n", int(end > first ? end - first : 0));
    svgprf(f, "{\n");
    vg_status acc = 0;
    // A fatal status ends the loop, but the closing braces are still written.
    for (int32_t i = first; i < end && !vg_is_fatal(acc); ++i) {
        vg_object *m = g.r.members[i];
        vgob_record b{};
        b.mask = 0x80;
        // The class is preset so that a call that leaves it unfilled does not leave the 0 of the
        // cleared record.
        b.cls = 0xFF;
        // A member whose class cannot be read is passed over, and its status does not reach the
        // result.
        if (vg_is_fatal(vgobgt(ctx, m, &b, VG_CLASS_BASE)))
            continue;
        vg_status s = 0;
        switch (b.cls) {
        case VG_CLASS_BASE: s = vgpob(ctx, m, f); break;
        case VG_CLASS_HEADER: s = vgpoh(ctx, m, f); break;
        case VG_CLASS_GROUP: {
            GroupRecord inner(ctx, m);
            // A nested group is dumped from member 0 even when its clip flag is set, unlike the
            // outermost one, which prt_dump_group starts at first().
            s = inner.ok() ? prt_dump_members(ctx, m, 0, inner.r.count, f) : inner.status;
            break;
        }
        case VG_CLASS_ARC: s = vgpoa(ctx, m, f); break;
        case VG_CLASS_IMAGE: s = vgpoi(ctx, m, f); break;
        case VG_CLASS_LINE: s = vgpol(ctx, m, f); break;
        case VG_CLASS_OVAL: s = vgpoo(ctx, m, f); break;
        case VG_CLASS_POLYGON: s = vgpop(ctx, m, f); break;
        case VG_CLASS_RECTANGLE: s = vgpor(ctx, m, f); break;
        case VG_CLASS_TEXT: s = vgpot(ctx, m, f); break;
        case VG_CLASS_SYMBOL: s = vgpos(ctx, m, f); break;
        case FMT_CLASS_YMBLL: s = prt_dump_ymbll(ctx, m, f); break;
        case FMT_CLASS_YMBLY: s = prt_dump_ymbly(ctx, m, f); break;
        case FMT_CLASS_YMFVT: s = prt_dump_ymfvt(ctx, m, f); break;
        default: break;
        }
        join(acc, s);
    }
    svgprf(f, "}\n");
    svgprf(f, "}\n");
    return acc;
}

vg_status prt_dump_group(vg_context *ctx, vg_object *group, FILE *f)
{
    GroupRecord g(ctx, group);
    return g.ok() ? prt_dump_members(ctx, group, g.first(), g.r.count, f) : g.status;
}

// The counterpart of prt_dump_last_member: together they split a body page's panel into margin and
// body objects. A group of one member gives an empty block here.
vg_status prt_dump_group_but_last(vg_context *ctx, vg_object *group, FILE *f)
{
    GroupRecord g(ctx, group);
    return g.ok() ? prt_dump_members(ctx, group, g.first(), g.r.count - 1, f) : g.status;
}

vg_status prt_dump_last_member(vg_context *ctx, vg_object *group, FILE *f)
{
    GroupRecord g(ctx, group);
    if (!g.ok())
        return g.status;
    // An empty group has no last member, and the index below would be -1.
    if (g.r.count == 0)
        return VG_NULL_OBJECT;
    // The last member must be a group itself, or its own record gives VG_NOT_A_GROUP. The outer
    // record lives until the call returns, since its destructor frees what holds the member array.
    return prt_dump_group(ctx, g.r.members[g.r.count - 1], f);
}

vg_status prt_dump_ymbll(vg_context *ctx, vg_object *o, FILE *f)
{
    if (!o)
        return VG_NULL_OBJECT;
    svgprf(f, "{\n");
    const vg_status s = vgpoh(ctx, o, f);
    svgprf(f, "}\n");
    return s;
}

vg_status prt_dump_ymbly(vg_context *ctx, vg_object *o, FILE *f)
{
    return prt_dump_ymbll(ctx, o, f);
}

vg_status prt_dump_ymfvt(vg_context *ctx, vg_object *o, FILE *f)
{
    if (!o)
        return VG_NULL_OBJECT;
    // The class is not checked here: the cast relies on the caller, as prt_dump_members does by
    // its switch.
    const auto *t = reinterpret_cast<const ymfvt_object *>(o);
    svgprf(f, "{\n");
    vg_status acc = vgpoh(ctx, o, f);
    if (vg_is_fatal(acc))
        return acc;
    const vg_rect &r = t->text_rect, &b = t->text_bounds;
    svgprf(f, "ps- (%ld, %ld, %ld, %ld)\n", L(r.x), L(r.y), L(r.width), L(r.height));
    svgprf(f, "bx- (%ld, %ld, %ld, %ld)\n", L(b.x), L(b.y), L(b.width), L(b.height));
    // A text is dumped either as one simple line in one font or as lines over segments; with
    // neither flag set only its rectangles and attributes are written.
    if (t->has_simple) {
        svgprf(f, "st- ");
        dump_text(f, t->simple_text, t->simple_length);
        svgprf(f, "bl- %ld\n", L(t->baseline));
        svgprf(f, "dw- %ld\n", L(t->width));
        join(acc, dump_font(ctx, t->font, f));
    } else if (t->has_lines) {
        svgprf(f, "to- %d\n", int(t->segment_count));
        svgprf(f, "nr- %d\n", int(t->line_count));
        for (uint16_t i = 0; i < t->line_count && !vg_is_fatal(acc); ++i) {
            const fvt_line &line = t->lines[i];
            // A line whose segment is out of range is left out, so the printed r numbers can have
            // gaps.
            if (line.segment >= t->segment_count)
                continue;
            const fvt_segment &seg = t->segments[line.segment];
            svgprf(f, "r%d - ", int(i));
            // The line's own text goes before the segment's, which is read from the line's start.
            dump_text(f, line.text ? line.text : seg.text ? seg.text + line.start : nullptr, line.length);
            svgprf(f, "bl- %ld\n", L(line.baseline));
            svgprf(f, "dw- %ld\n", L(line.width));
            // The runs that make the line: the rest of its first run, then whole runs, as
            // many characters as the line still holds.
            uint32_t left = line.length;
            // A line of 10 characters with 4 left in its first run and 20 in the next prints 4,
            // then 6, and stops with nothing left.
            for (uint16_t k = line.first_run; k < seg.run_count && left > 0 && !vg_is_fatal(acc); ++k) {
                uint32_t take = k == line.first_run ? line.first_run_chars : seg.runs[k].chars;
                if (take > left)
                    take = left;
                svgprf(f, "at - (%d)\n", int(take));
                join(acc, dump_font(ctx, seg.runs[k].font, f));
                left -= take;
            }
        }
    }
    // These attributes are written even after a font failed above, so the block is closed and the
    // failure returned.
    svgprf(f, "co- %d\n", int(t->colour));
    svgprf(f, "jm- %d\n", int(t->alignment));
    svgprf(f, "cl- %d\n", int(t->clip));
    svgprf(f, "}\n");
    return acc;
}
