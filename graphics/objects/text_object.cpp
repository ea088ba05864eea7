// The text object (class 9): lines of runs, each run a text with its font index, colour and
// character set, placed at an anchor by an alignment or fitted into a wrap box, lines spaced
// by a spacing mode and justified in the text box. The object keeps the unrotated text box;
// rotation is applied by hit tests and geometry.
//
//   vgotcr/vgotst/vgotgt/vgotcf/vgotde  data and records     vgotcn  stored form and copies
//   vgotbb  measuring through the toolkit and boxes            vgotdr  drawing
//   vgottc/vgotet  plain text to lines and back                vgotgb/vgotcl  one line measured for hosts
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "class_slots.h"
#include "kolvane.h"
#include "langsupport.h"
#include "objects_internal.h"
#include "ut_charset.h"

using namespace hfk;

namespace {

// The cast checks nothing, so the caller must already know that the object is of the text class.
vg_text_object *T(vg_object *o) { return reinterpret_cast<vg_text_object *>(o); }

// Undoes the layout in which the line table, each run table and each text are separate
// allocations. Each run also hands its font index to vgfndf, whether or not it has a text, so a
// run that holds an index must have taken its use beforehand. The loop condition tolerates a line
// whose count is set while its run table is null.
void free_lines(vg_context *ctx, vg_text_line *lines, uint32_t count) {
    if (!lines)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t k = 0; k < lines[i].count && lines[i].runs; ++k) {
            vg_free(ctx, lines[i].runs[k].text);
            vgfndf(ctx, lines[i].runs[k].font);
        }
        vg_free(ctx, lines[i].runs);
    }
    vg_free(ctx, lines);
}

// True when the text lies in the block that holds the object's lines.
bool in_block(const vg_text_object *t, const char *text) {
    // The addresses are compared as integers because ordering pointers into unrelated allocations
    // has no defined result. A packed_size of 0 means there is no common block. With a block at
    // 1000 of 200 bytes, 1000 to 1199 are inside; testing at >= start first keeps the subtraction
    // from wrapping round.
    const auto at = reinterpret_cast<uintptr_t>(text), start = reinterpret_cast<uintptr_t>(t->lines);
    return t->packed_size && at >= start && at - start < t->packed_size;
}

// Frees the lines in whichever of two layouts they are held: a nonzero packed_size marks the
// single block made by take_lines, while 0 marks the separate allocations made when reading or
// copying in vgotcn.
void drop_lines(vg_context *ctx, vg_text_object *t) {
    if (t->packed_size) {
        for (uint32_t i = 0; i < t->line_count; ++i)
            for (uint32_t k = 0; k < t->lines[i].count; ++k) {
                vg_text_run &run = t->lines[i].runs[k];
                // A packed object can still hold texts outside its block, because vgotce replaces
                // a run's text with a converted one of its own. Only those are freed singly; the
                // others go with the block.
                if (!in_block(t, run.text))
                    vg_free(ctx, run.text);
                vgfndf(ctx, run.font);
            }
        // This one call releases the lines, their runs and the packed texts, so it has to follow
        // the loop, which still reads the runs and compares texts with the block's start.
        vg_free(ctx, t->lines);
    } else {
        free_lines(ctx, t->lines, t->line_count);
    }
    // With these three cleared, a second drop finds a null table and does nothing, and loops over
    // the lines see an empty text.
    t->lines = nullptr;
    t->line_count = 0;
    t->packed_size = 0;
}

bool bidi_on(const vg_context *ctx) { return ctx->direction && (ctx->direction->flags & 1); }

// The run's length without a final newline (or, in a wrapped bidirectional text, a final space).
uint32_t visible_length(const vg_context *ctx, const vg_text_run &r) {
    if (r.length == 0 || !r.text)
        return 0;
    // One trailing character at most is left out, and the newline is tested first: "ab\n" gives 2,
    // and "a \n" also gives 2 with its space kept. A run holding just "\n" gives 0 and is not
    // passed on for measuring or drawing.
    if (r.text[r.length - 1] == '\n')
        return r.length - 1;
    if (bidi_on(ctx) && ctx->default_wrap && r.text[r.length - 1] == ' ')
        return r.length - 1;
    return r.length;
}

// What a line needs for measuring and drawing. The four lists run in parallel, entry k of each
// describing the same visible run, so they must be pushed to and cleared together. The texts are
// borrowed from the object's runs and stay valid only as long as those runs are not replaced.
struct line_measure {
    std::vector<const char *> texts;
    std::vector<int32_t> lengths;
    std::vector<ui_font *> fonts;
    std::vector<uint8_t> colours;
    int32_t width = 0, height = 0, ascent = 0; // device units
    // Empty again, keeping the vectors' room.
    void clear() {
        texts.clear(), lengths.clear(), fonts.clear(), colours.clear();
        width = height = ascent = 0;
    }
};

// A run's font's ascent and line spacing, taken into its line's where they are larger.
void take_metrics(ut_context *tk, ui_font *font, line_measure *m) {
    // The line keeps the larger value, so the struct has to be cleared before a new line or an
    // earlier, taller line would set its height.
    ui_font_metrics fm{};
    fm.mask = 0x41;
    uifngm(tk, font, &fm);
    m->ascent = std::max<int32_t>(m->ascent, fm.ascent);
    m->height = std::max<int32_t>(m->height, fm.line_spacing);
}

// Fills the lists with the visible runs and measures them in one toolkit call. With bit 1 of
// text_options set the lists are still filled, but width, height and ascent stay 0. A run whose
// font index yields no font ends the work with VG_NO_FONT.
vg_status measure_line(vg_context *ctx, const vg_text_line &line, line_measure *m, int16_t angle = 0) {
    ut_context *tk = ctx->util.toolkit;
    const bool measure = !(ctx->text_options & 1);
    for (uint32_t k = 0; k < line.count; ++k) {
        const vg_text_run &r = line.runs[k];
        auto *font = static_cast<ui_font *>(vgfngf(ctx, r.font));
        if (!font)
            return VG_NO_FONT;
        const uint32_t n = visible_length(ctx, r);
        if (n) {
            m->texts.push_back(r.text);
            m->lengths.push_back(int32_t(n));
            m->fonts.push_back(font);
            m->colours.push_back(r.colour);
        }
        // Metrics are taken for runs without visible text too. A blank line holding only "\n"
        // therefore has width 0 but its font's full line height, and the lines below it keep their
        // distance.
        if (measure)
            take_metrics(tk, font, m);
    }
    if (measure && !m->texts.empty()) {
        const int32_t direction = bidi_on(ctx) ? uigrge(tk) : 1;
        ui_extent e{};
        if (uitxmf(tk, m->texts.data(), m->lengths.data(), m->fonts.data(), int32_t(m->texts.size()), angle, direction,
                   -1, &e) != 0) {
            vg_status s = 0;
            vgetk(tk, &s);
            return s;
        }
        // The width runs from the line's origin to the right edge of the extent: an extent
        // starting at 2 and 50 wide gives 52.
        m->width = e.x + e.width;
    }
    return 0;
}

// measure_line's width and height of a measured left-to-right line of one run. The one-run
// width is the sum of the letters' advances as the several-run measure takes it: the toolkit
// keeps it in 16 bits either way, its sign bit read as measure_line's extent reads it.
vg_status measure_one_run(vg_context *ctx, const vg_text_run &r, line_measure *m) {
    // The lists stay empty here, so the result serves callers that want only sizes. Drawing needs
    // the texts and fonts and goes through measure_line.
    ut_context *tk = ctx->util.toolkit;
    auto *font = static_cast<ui_font *>(vgfngf(ctx, r.font));
    if (!font)
        return VG_NO_FONT;
    // The metrics come before the length test for the same reason as in measure_line: a run with
    // nothing visible still gives its line a height.
    take_metrics(tk, font, m);
    if (const uint32_t n = visible_length(ctx, r))
        m->width = int16_t(uitxma(tk, r.text, int32_t(n), font, 0, 1));
    return 0;
}

// A value scaled by num/den through vgunsc, the last one kept with its result.
struct kept_conversion {
    // Remembers a single conversion. The kept instance is shared by all texts measured on a
    // thread, possibly under contexts of different resolution, so the scale factors are compared
    // as well as the value.
    int32_t value = 0, num = 0, den = 0, result = 0;
    bool known = false;
    vg_status convert(int32_t v, int32_t n, int32_t d, int32_t *out) {
        if (known && v == value && n == num && d == den) {
            *out = result;
            return 0;
        }
        const vg_status s = vgunsc(v, n, d, 0, out);
        // A failed conversion is not reused, so the next call with the same input asks again and
        // reports the failure again. *out is read even after a failure, so the caller must have
        // given it a value.
        known = s == 0;
        value = v, num = n, den = d, result = *out;
        return s;
    }
};

// The gap added below a line of height h, chosen by the two low bits of the style. For h = 200,
// mode 1 gives 100, mode 2 gives 200, mode 0 gives none, and mode 3 gives the custom value
// whatever the height.
int32_t spacing(const vg_text_object *t, int32_t h) {
    switch (t->style & 3) {
    case 1: return h / 2;
    case 2: return h;
    case 3: return t->custom_spacing;
    default: return 0;
    }
}

// Worked in 64 bits: a box near the coordinates' edge has a centre past them, which is held
// at the nearest coordinate.
vg_point box_centre(const vg_rect &b) {
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // The halves are whole numbers, so a width of 101 puts the centre 50 from the left. With b.x
    // 10 below the largest coordinate and a width of 100, the sum is 40 too large and is held at
    // the largest.
    return {clamp(int64_t(b.x) + b.width / 2), clamp(int64_t(b.y) + b.height / 2)};
}

// The natural box of the text (unwrapped, unrotated) at the anchor, placed by the alignment.
vg_status text_box(vg_context *ctx, vg_text_object *t, vg_rect *box) {
    // A wrapped text takes its wrap size without measuring. Any other text has its lines measured:
    // the widest gives the width, and the heights with their gaps give the height. The alignment
    // then moves the box against the anchor. Rotation plays no part here.
    int32_t widest = 0, last = 0;
    int64_t total = 0;
    // Cleared before anything can fail, so neither a wrapped text nor a failed measure leaves line
    // widths marked as usable from an earlier pass.
    t->widths_kept = 0;
    if (t->flags & VG_TEXT_WRAP) {
        *box = {t->anchor.x, t->anchor.y, t->wrap_width, t->wrap_height};
    } else {
        // One measure for every line of every text: a page's boxes measure thousands of lines,
        // and measuring a line never comes back here.
        static thread_local line_measure m;
        // The lines of a page's texts take the heights of a few fonts: the last height's
        // conversion to drawing units is kept.
        static thread_local kept_conversion height;
        // A page's texts are mostly lines of one run, measured without the lists a line of
        // several runs is measured through.
        const bool one_run_direct = !(ctx->text_options & 1) && !bidi_on(ctx);
        // The short path is taken line by line and only when measuring is on and bidirectional
        // text is off. The two paths must agree on width and height, or a text's box would depend
        // on how its runs are split.
        for (uint32_t i = 0; i < t->line_count; ++i) {
            m.clear();
            const vg_status s = one_run_direct && t->lines[i].count == 1 ? measure_one_run(ctx, t->lines[i].runs[0], &m)
                                                                         : measure_line(ctx, t->lines[i], &m);
            if (s != 0)
                return s;
            // The line keeps its width in device units; only the box is worked in drawing units.
            t->lines[i].width = m.width;
            int32_t w = 0, h = 0;
            vg_status acc = 0;
            if (merge(acc, vgunsc(m.width, ctx->util.units_per_inch_x, ctx->dpi_x, 0, &w)) ||
                merge(acc, height.convert(m.height, ctx->util.units_per_inch_y, ctx->dpi_y, &h)))
                return acc;
            widest = std::max(widest, w);
            // The gap is remembered so that the one below the final line can be taken off again.
            // Three lines of height 100 in mode 1 add up to 450, less the last 50, which leaves
            // 400.
            last = spacing(t, h);
            total += h + last;
        }
        if (t->line_count)
            total -= last;
        // A writer drawing the lines left to right with the same fonts takes these widths.
        t->widths_kept = !(ctx->text_options & 1) && !bidi_on(ctx);
        // The widths are tied to the surface that was current during measuring, which is kept
        // beside them for whoever uses them to compare.
        t->widths_surface = ctx->current_surface;
        // Many lines with a large custom spacing can pass what a box holds.
        if (total > INT32_MAX / 2 || total < INT32_MIN / 2)
            return VG_TOO_LARGE;
        *box = {t->anchor.x, t->anchor.y, widest, int32_t(total)};
    }
    // A text anchored near the edge of the coordinate range has no box it can be placed in.
    int64_t x = box->x, y = box->y;
    // Horizontal alignment 1 centres the box on the anchor and 2 ends it there; other values start
    // it there. For a width of 101 these move x by 50, 101 and 0.
    if ((t->alignment & 3) == 1)
        x -= box->width / 2;
    else if ((t->alignment & 3) == 2)
        x -= box->width;
    // Vertical alignment 0 puts the box's bottom edge at the anchor and 4 its middle; any other
    // value leaves the top edge there.
    if ((t->alignment & 0xC) == 0)
        y -= box->height;
    else if ((t->alignment & 0xC) == 4)
        y -= box->height / 2;
    // The position is held in 64 bits until this test, so both the near corner and the far edge
    // can be checked before they are narrowed. Wrapped boxes pass through the same test.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX ||
        x + box->width > INT32_MAX || y + box->height > INT32_MAX)
        return VG_TOO_LARGE;
    box->x = int32_t(x);
    box->y = int32_t(y);
    return 0;
}

// Rotation after create, set and read: the box without rotation, then a turn by 0 about it.
vg_status settle_rotation(vg_context *ctx, vg_object *o) {
    // Brings the stored geometry in line after the fields have been changed directly. An unrotated
    // text needs nothing and stays marked stale until its box is next asked for.
    auto *t = T(o);
    if (t->shape.angle == 0)
        return 0;
    vg_status acc = 0;
    const int16_t a = t->shape.angle;
    t->shape.angle = 0;
    merge(acc, vgotbb(ctx, o, 1));
    // The angle goes back before the status is looked at, so a failed measure cannot leave the
    // object turned upright.
    t->shape.angle = a;
    if (vg_is_fatal(acc))
        return acc;
    vg_point c{};
    if (merge(acc, vgotgc(ctx, o, &c)))
        return acc;
    // Turning by 0 about the text's own centre adds nothing to the angle. What it does is take the
    // object through vgotro's ending, which marks it stale and calls base_rotate.
    merge(acc, vgotro(ctx, o, &c, 0));
    return acc;
}

vg_status copy_text(vg_context *ctx, const char *text, uint32_t length, char **out) {
    *out = nullptr;
    // An empty or null text succeeds with a null result, so callers have to tell the two outcomes
    // apart by the pointer and set the length to match. The copy gets no terminating zero and is
    // meaningful only with its length.
    if (length == 0 || !text)
        return 0;
    void *p = nullptr;
    const vg_status s = vg_alloc(ctx, &p, length);
    if (p)
        std::memcpy(p, text, length);
    *out = static_cast<char *>(p);
    return s;
}

// Lines from attribute form into the object: the lines, their runs and the runs' texts in one
// block, as a page's thousands of texts are each made, drawn and freed once.
vg_status take_lines(vg_context *ctx, vg_text_object *t, vgot_record *r, uint32_t count) {
    // Works in two passes: the first adds up the sizes, the second fills the block in the order
    // lines, runs, texts. Both must skip the same lines and count the same texts, or the cursors
    // of the second pass would run past the block.
    vg_status acc = 0;
    if (count == 0)
        return 0;
    const bool described = r->mask & 0x10000;
    size_t runs = 0, texts = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const vgot_attribute_line &al = r->lines[i];
        if (al.count == 0 || !al.runs)
            continue;
        runs += al.count;
        for (uint32_t k = 0; k < al.count; ++k) {
            // Without bit 0x10000 the record's description pointers may hold anything, and the
            // second pass hands them to vgfngh, so they are set to null in the caller's record.
            if (!described)
                al.runs[k].description = nullptr;
            if (al.runs[k].text)
                texts += al.runs[k].length;
        }
    }
    // For two lines of one run each, "ab\n" and "c", this is two line entries and two run entries,
    // followed by 4 bytes of text.
    const size_t tables = sizeof(vg_text_line) * count + sizeof(vg_text_run) * runs;
    // A block past what its size is kept in is more than the memory can give.
    if (tables + texts > UINT32_MAX) {
        merge(acc, VG_POOL_NO_MEMORY);
        return acc;
    }
    void *p = nullptr;
    if (merge(acc, vg_alloc(ctx, &p, tables + texts)) || !p)
        return acc;
    // Only the tables need zeroing. It leaves skipped lines with no runs and runs without text
    // with a null pointer and length 0, as the other loops here expect.
    std::memset(p, 0, tables);
    // The block belongs to the object before the runs are filled, so drop_lines can give it back
    // whatever happens to the fonts below.
    t->lines = static_cast<vg_text_line *>(p);
    t->line_count = count;
    t->packed_size = uint32_t(tables + texts);
    // The runs follow the line table directly, which requires the size of a line entry to suit the
    // alignment of a run entry. Texts are bytes and can start anywhere, so they come last.
    auto *next_run = reinterpret_cast<vg_text_run *>(t->lines + count);
    char *next_text = static_cast<char *>(p) + tables;
    for (uint32_t i = 0; i < count; ++i) {
        const vgot_attribute_line &al = r->lines[i];
        if (al.count == 0 || !al.runs)
            continue;
        t->lines[i].runs = next_run;
        t->lines[i].count = al.count;
        next_run += al.count;
        for (uint32_t k = 0; k < al.count; ++k) {
            const vgot_attribute_run &ar = al.runs[k];
            vg_text_run &run = t->lines[i].runs[k];
            // A failure here is merged but does not end the loop, so the remaining runs still get
            // their texts and the caller sees the status at the end.
            merge(acc, vgfngh(ctx, ar.font, &run.font, ar.description));
            run.colour = ar.colour;
            run.charset = ctx->charset;
            if (ar.text && ar.length) {
                std::memcpy(next_text, ar.text, ar.length);
                run.text = next_text;
                run.length = ar.length;
                next_text += ar.length;
            }
        }
    }
    return acc;
}

// Carries the masked fields of a record into the object, for creating and for setting alike. The
// order matters: lines first, then alignment and flags, then the natural box, then the re-wrap
// hook, because the last two read what the earlier steps stored.
vg_status apply(vg_context *ctx, vg_object *o, vgot_record *r, bool create) {
    auto *t = T(o);
    vg_status acc = 0;
    const uint32_t m = r->mask;
    // Bit 0x1 has three meanings when setting. With lines in the record the old ones are replaced.
    // With null lines and a font change or colour, the existing runs are altered in place. With
    // null lines and neither of these, the text is emptied.
    if (m & 0x1) {
        if (create || r->lines) {
            // Without bit 0x8 the new lines are taken to be as many as the old ones. The count has
            // to be read before drop_lines resets it to 0.
            const uint32_t count = (m & 0x8) ? r->line_count : t->line_count;
            // A text being made has no lines yet.
            if (!create)
                drop_lines(ctx, t);
            if (r->lines && merge(acc, take_lines(ctx, t, r, count)))
                return acc;
        } else {
            const bool font_change = r->font_change.mask != 0;
            if (font_change || r->colour != -1) {
                for (uint32_t i = 0; i < t->line_count; ++i)
                    for (uint32_t k = 0; k < t->lines[i].count; ++k) {
                        vg_text_run &run = t->lines[i].runs[k];
                        if (font_change && merge(acc, vgfntf(ctx, &r->font_change, &run.font)))
                            return acc;
                        if (r->colour != -1)
                            run.colour = uint8_t(r->colour);
                    }
            } else {
                drop_lines(ctx, t);
            }
        }
    }
    if (m & 0x2)
        t->anchor = r->anchor;
    if (m & 0x4) {
        // The style byte is shared: bits 0-1 hold the spacing mode, 2-3 the direction and 4-6 the
        // justification. Each mask bit replaces its own part and leaves the others alone.
        t->style = uint8_t((t->style & ~3) | (r->spacing_mode & 3));
        t->custom_spacing = r->custom_spacing;
    }
    // The alignment byte is shared in the same way: bits 0-1 horizontal, 2-3 vertical, 6-7
    // placement. A value outside the accepted ones is stored as 0, so a halign of 3 becomes 0 and
    // does not spill into a neighbouring part.
    if (m & 0x10)
        t->alignment = uint8_t((t->alignment & ~3) | ((r->halign == 1 || r->halign == 2) ? r->halign : 0));
    if (m & 0x20)
        t->alignment = uint8_t((t->alignment & ~0xC) | ((r->valign == 4 || r->valign == 8) ? r->valign : 0));
    if (m & 0x40)
        t->style = uint8_t((t->style & ~0x70) | (r->justification & 0x70));
    if (m & 0x8000)
        t->style = uint8_t((t->style & ~0x0C) | (r->direction & 0x0C));
    if (m & 0x80)
        t->alignment = uint8_t((t->alignment & ~0xC0) | ((r->placement == 0x40 || r->placement == 0x80) ? r->placement : 0));
    // Noted before the flag changes, because the natural-box step below must tell a text being
    // newly wrapped from one that was wrapped already and keeps its size.
    const bool was_wrapped = (t->flags & VG_TEXT_WRAP) != 0;
    // A flag changes only when its mask bit is present; a clear bit leaves the object's setting,
    // which for a new text is the context's default.
    auto flag = [&](uint32_t bit, int32_t value, uint8_t f) {
        if (m & bit)
            t->flags = uint8_t(value ? (t->flags | f) : (t->flags & ~f));
    };
    flag(0x100, r->wrap, VG_TEXT_WRAP);
    if (m & 0x200) {
        t->wrap_width = r->wrap_width;
        t->wrap_height = r->wrap_height;
    }
    flag(0x400, r->rewrap, VG_TEXT_REWRAP);
    flag(0x1000, r->scale_wrap, VG_TEXT_SCALE_WRAP);
    flag(0x2000, r->scale_fonts, VG_TEXT_SCALE_FONTS);
    flag(0x4000, r->text_hidden, VG_TEXT_HIDDEN);
    // Wrap switched on without a size: the wrap box becomes the natural box, so nothing moves.
    if ((m & 0x100) && r->wrap && (create || !was_wrapped) && !(m & 0x200)) {
        const int16_t a = t->shape.angle;
        t->shape.angle = 0;
        // text_box answers a wrapped text with its current wrap size, so the flag has to be off
        // while the natural size is measured and on again afterwards.
        t->flags &= ~VG_TEXT_WRAP;
        vg_rect box{};
        merge(acc, text_box(ctx, t, &box));
        t->flags |= VG_TEXT_WRAP;
        t->shape.angle = a;
        t->wrap_width = box.width;
        t->wrap_height = box.height;
    }
    // The hook may set new lines on this same object and so come back into this function. Bit
    // 0x800 in its record, as vgotwr sends it with 0x809, stops the second round from calling the
    // hook again without end.
    if ((t->flags & VG_TEXT_WRAP) && (t->flags & VG_TEXT_REWRAP) && !(m & 0x800) && ctx->rewrap_hook &&
        merge(acc, ctx->rewrap_hook(ctx, o)))
        return acc;
    // Anything above may have changed the size or place, so the next request for a box measures
    // anew.
    stale(o);
    return acc;
}


// A run's text made ready for a store that keeps texts in the universal set (871): results 3
// (keep the source), 6 (converted in place), 7 (converted into *out, length *out_length);
// 1, 4 and 5 are failures (no sets, no conversion, no memory).
enum { NORMAL_SET = 871 };
// The order of the tests decides the answer for empty input: a non-null text of length 0 is kept
// as it is (3), while a null text counts as a failure (1) whatever its length.
int normalise(vg_context *ctx, char *text, uint32_t length, uint32_t charset, char **out, uint32_t *out_length) {
    *out = nullptr;
    if (text && length == 0)
        return 3;
    if (!text)
        return 1;
    // Nothing is converted when the text is already in the target set, or when utcsiss accepts the
    // pair of sets; the language environment is not needed in that case.
    if (charset == NORMAL_SET || utcsiss(ctx->util.toolkit, int(charset), NORMAL_SET))
        return 3;
    ls_env *env = ctx->util.language_env;
    const ls_handle *target = env ? ls_handle_of_charset(NORMAL_SET, env) : nullptr;
    const ls_handle *source = env ? ls_handle_of_charset(int(charset), env) : nullptr;
    if (!target || !source)
        return 1;
    // Between two single-byte sets the length cannot change, so the bytes are overwritten in the
    // caller's buffer. A caller that wants to keep the original must pass a copy.
    if (ls_is_single_byte(target, env) && ls_is_single_byte(source, env))
        return ls_convert_in_place(text, length, target, source, env) ? 6 : 4;
    // The ratio sizes the output for the worst growth. When it is given as 0, four output bytes
    // are allowed for each input byte, so 10 bytes get room for 40.
    int factor = ls_conversion_ratio(target, source, env);
    if (factor == 0)
        factor = 4;
    void *block = nullptr;
    if (vg_alloc(ctx, &block, size_t(length) * size_t(factor)) != 0 || !block)
        return 5;
    const size_t n = ls_convert(static_cast<char *>(block), target, size_t(length) * size_t(factor), text,
                                source, length, env);
    // A result of no bytes from a text that is not empty counts as a failed conversion, and the
    // block is given back here because the caller never sees it.
    if (n == 0) {
        vg_free(ctx, block);
        return 4;
    }
    *out = static_cast<char *>(block);
    *out_length = uint32_t(n);
    return 7;
}

} // namespace

// Builds the object in layers: vgohcr makes it, the context's defaults fill the text's fields, and
// the record's masked fields then override them. A failure after the first step returns its status
// with the object still in *out.
vg_status vgotcr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgohcr(ctx, out, record)) || !*out)
        return acc;
    auto *t = T(*out);
    auto *r = static_cast<vgot_record *>(record);
    t->style = uint8_t((ctx->default_spacing_mode & 3) | (ctx->text_direction_bits & 0x0C) | (ctx->default_justification & 0x70));
    t->custom_spacing = ctx->default_custom_spacing;
    t->alignment = uint8_t((ctx->default_halign & 3) | (ctx->default_valign & 0x0C) | (ctx->default_placement & 0xC0));
    // The default wrap size stands only if the record does not switch wrapping on itself without a
    // size; in that case apply puts the natural box in its place.
    if (ctx->default_wrap) {
        t->flags |= VG_TEXT_WRAP;
        t->wrap_width = ctx->default_wrap_width;
        t->wrap_height = ctx->default_wrap_height;
    }
    if (ctx->default_rewrap) t->flags |= VG_TEXT_REWRAP;
    if (ctx->default_scale_wrap) t->flags |= VG_TEXT_SCALE_WRAP;
    if (ctx->default_scale_fonts) t->flags |= VG_TEXT_SCALE_FONTS;
    if (ctx->default_text_hidden) t->flags |= VG_TEXT_HIDDEN;
    // Lines and their count come together, and lines are never read from a null pointer.
    if (bool(r->mask & 0x1) != bool(r->mask & 0x8) || ((r->mask & 0x1) && !r->lines && r->line_count)) {
        // A null line table passes only together with a count of 0, which makes a text without
        // lines. A count without the lines bit, or the lines bit without a count, is refused
        // before apply uses either.
        merge(acc, VG_COUNT_MISMATCH);
        return acc;
    }
    if (merge(acc, apply(ctx, *out, r, true)))
        return acc;
    merge(acc, settle_rotation(ctx, *out));
    return acc;
}

// vglcsu picks the class that handles the record. For the text class the record is read as a
// vgot_record; otherwise it goes unread to that class's own setter, or nowhere if the slot is
// empty.
vg_status vgotst(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_TEXT, rc);
    vg_status acc = 0;
    if (S == VG_CLASS_TEXT) {
        // The header is set before the text's own fields, so a re-wrap hook called from apply
        // finds the new header values in the object.
        if (merge(acc, vgohst(ctx, o, record, rc)) || merge(acc, apply(ctx, o, static_cast<vgot_record *>(record), false)))
            return acc;
    } else if (ctx->util.classes[S].st && merge(acc, ctx->util.classes[S].st(ctx, o, record, rc))) {
        return acc;
    }
    // Reached by both branches, since a setter of another class can also change what the stored
    // geometry depends on.
    merge(acc, settle_rotation(ctx, o));
    return acc;
}

// Fills only the fields whose mask bits are set. Lines are deep copies that the caller releases
// with vgotcf, which needs bit 0x8 as well as 0x1 to know how many there are.
vg_status vgotgt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_TEXT, rc);
    if (S != VG_CLASS_TEXT)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *r = static_cast<vgot_record *>(record);
    auto *t = T(o);
    vg_status acc = 0;
    const uint32_t m = r->mask;
    if (m & 0x1) {
        r->lines = nullptr;
        // With no font change and a colour of -1, a record read from an empty text means the same
        // when it is set again: null lines with nothing to alter, which apply takes as a text
        // without lines.
        std::memset(&r->font_change, 0, sizeof r->font_change);
        r->colour = -1;
        if (t->line_count) {
            void *p = nullptr;
            if (merge(acc, vg_alloc(ctx, &p, sizeof(vgot_attribute_line) * t->line_count)) || !p)
                return acc;
            // Zeroed so that lines without runs, and lines not reached when a later allocation
            // fails, read as count 0 with a null run table.
            std::memset(p, 0, sizeof(vgot_attribute_line) * t->line_count);
            r->lines = static_cast<vgot_attribute_line *>(p);
            for (uint32_t i = 0; i < t->line_count; ++i) {
                const vg_text_line &l = t->lines[i];
                if (!l.count)
                    continue;
                void *q = nullptr;
                if (merge(acc, vg_alloc(ctx, &q, sizeof(vgot_attribute_run) * l.count)) || !q)
                    return acc;
                std::memset(q, 0, sizeof(vgot_attribute_run) * l.count);
                r->lines[i].runs = static_cast<vgot_attribute_run *>(q);
                r->lines[i].count = l.count;
                for (uint32_t k = 0; k < l.count; ++k) {
                    vgot_attribute_run &ar = r->lines[i].runs[k];
                    if (merge(acc, copy_text(ctx, l.runs[k].text, l.runs[k].length, &ar.text)))
                        return acc;
                    // The record carries the font itself, while the object holds an index into the
                    // font table; take_lines makes the way back through vgfngh.
                    ar.font = vgfngf(ctx, l.runs[k].font);
                    // The length follows the copy, so a run without a text has length 0. vgotcf
                    // relies on this, freeing a text only where the length is nonzero.
                    ar.length = ar.text ? l.runs[k].length : 0;
                    ar.colour = l.runs[k].colour;
                }
            }
        }
    }
    if (m & 0x2) r->anchor = t->anchor;
    if (m & 0x4) {
        r->spacing_mode = t->style & 3;
        r->custom_spacing = t->custom_spacing;
    }
    if (m & 0x8) r->line_count = t->line_count;
    if (m & 0x10) r->halign = t->alignment & 3;
    if (m & 0x20) r->valign = t->alignment & 0x0C;
    if (m & 0x40) r->justification = t->style & 0x70;
    if (m & 0x80) r->placement = t->alignment & 0xC0;
    if (m & 0x8000) r->direction = t->style & 0x0C;
    if (m & 0x100) r->wrap = (t->flags & VG_TEXT_WRAP) != 0;
    if (m & 0x400) r->rewrap = (t->flags & VG_TEXT_REWRAP) != 0;
    if (m & 0x1000) r->scale_wrap = (t->flags & VG_TEXT_SCALE_WRAP) != 0;
    if (m & 0x2000) r->scale_fonts = (t->flags & VG_TEXT_SCALE_FONTS) != 0;
    if (m & 0x4000) r->text_hidden = (t->flags & VG_TEXT_HIDDEN) != 0;
    if (m & 0x200) {
        r->wrap_width = t->wrap_width;
        r->wrap_height = t->wrap_height;
    }
    merge(acc, vgohgt(ctx, o, record, rc));
    return acc;
}

vg_status vgotcf(vg_context *ctx, void *record) {
    auto *r = static_cast<vgot_record *>(record);
    vg_status acc = 0;
    if ((r->mask & 0x1) && r->lines) {
        // Without the count bit the size of the table is unknown, so nothing in it is freed and
        // the mismatch is reported; the header is still released below.
        if (r->mask & 0x8) {
            for (uint32_t i = 0; i < r->line_count; ++i) {
                for (uint32_t k = 0; k < r->lines[i].count && r->lines[i].runs; ++k)
                    if (r->lines[i].runs[k].length)
                        vg_free(ctx, r->lines[i].runs[k].text);
                vg_free(ctx, r->lines[i].runs);
            }
            vg_free(ctx, r->lines);
            // Setting the pointer to null lets the same record be passed in again without freeing
            // the lines twice.
            r->lines = nullptr;
        } else {
            merge(acc, VG_COUNT_MISMATCH);
        }
    }
    merge(acc, vgohcf(ctx, record));
    return acc;
}

vg_status vgotde(vg_context *ctx, vg_object *o) {
    // The lines go first, while the object's fields can still be read; vgohde then deals with the
    // object itself.
    drop_lines(ctx, T(o));
    return vgohde(ctx, o);
}

vg_status vgotmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    // The base size is asked for with alignment 1, so that padding is added once, at the end. The
    // rounding there needs an alignment that is a power of two: 205 bytes at alignment 8 become
    // 208.
    vg_status s = vgohmu(ctx, o, size, 1);
    const auto *t = T(o);
    // Only the part of the object beyond its shape is added, since the base size already counts
    // the shape.
    uint32_t n = *size + uint32_t(sizeof(vg_text_object) - sizeof(vg_shape)) + t->line_count * sizeof(vg_text_line);
    for (uint32_t i = 0; i < t->line_count; ++i) {
        n += t->lines[i].count * sizeof(vg_text_run);
        for (uint32_t k = 0; k < t->lines[i].count; ++k)
            n += t->lines[i].runs[k].length;
    }
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

// Applies an index map to every run: colours for kind 1, fonts for kind 2. Other kinds leave the
// runs alone.
vg_status vgotmp(vg_context *ctx, vg_object *o, const uint16_t *map, int32_t kind) {
    vgohmp(ctx, o, map, kind);
    auto *t = T(o);
    // The kept widths were measured with the old fonts.
    if (kind == 2)
        t->widths_kept = 0;
    for (uint32_t i = 0; i < t->line_count; ++i)
        for (uint32_t k = 0; k < t->lines[i].count; ++k) {
            vg_text_run &r = t->lines[i].runs[k];
            // Font indexes count from 1 and the map from 0: font 3 becomes map[2] + 1. A font of 0
            // means none and is left at 0, which also avoids reading before the start of the map.
            if (kind == 1)
                r.colour = uint8_t(map[r.colour] & 0xFF);
            else if (kind == 2 && r.font)
                r.font = uint16_t(map[r.font - 1] + 1);
        }
    return 0;
}

// Runs in another character set take the context's; converting the bytes belongs to the
// character-set layer, which the object model reaches only through the utilities' strings.
vg_status vgotce(vg_context *ctx, vg_object *o) {
    vg_status acc = 0;
    if (merge(acc, vgobce(ctx, o)))
        return acc;
    auto *t = T(o);
    for (uint32_t i = 0; i < t->line_count; ++i)
        for (uint32_t k = 0; k < t->lines[i].count; ++k) {
            vg_text_run &r = t->lines[i].runs[k];
            // Runs already in the context's set, runs with no set recorded and runs without text
            // are passed over. Since a converted run is marked at once, a call repeated after a
            // failure takes up only what is left.
            if (r.charset == ctx->charset || r.charset == 0 || !r.text)
                continue;
            t->widths_kept = 0;
            vg_string source{r.text, int32_t(r.length), r.charset}, converted{};
            if (merge(acc, vgusu2u(&ctx->util, &source, &converted)))
                return acc;
            // A text inside the common block cannot be freed alone; its bytes stay unused until
            // drop_lines frees the block. The converted text lies outside, which is how in_block
            // later knows to free it.
            if (!in_block(t, r.text))
                vg_free(ctx, r.text);
            r.text = converted.text;
            r.length = uint32_t(converted.length);
            r.charset = ctx->charset;
        }
    return acc;
}

// Kinds 1 and 4 write the object in stored form, 2 and 5 read that form back, and 3 copies one
// live object to another. Kinds 1 and 2 keep texts in the context's text pool; 4 and 5 keep them
// in blocks of their own. A kind outside 1 to 5 does nothing and returns 0.
vg_status vgotcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        const auto *t = T(o);
        // The text's own fields start after the 30 header bytes. The offsets written here and
        // those read for kinds 2 and 5 must be changed together.
        uint8_t *p = static_cast<uint8_t *>(*result) + 30;
        put_sm32(dst, p, t->anchor.x);
        put_sm32(dst, p + 4, t->anchor.y);
        put8(p + 8, t->style);
        put_sm32(dst, p + 9, t->custom_spacing);
        put_sm32(dst, p + 13, t->wrap_width);
        put_sm32(dst, p + 17, t->wrap_height);
        put8(p + 21, t->flags);
        // Setting bits 4 and 5 marks the record as one whose justification is in the style byte.
        // The reader takes the justification from this byte when either bit is clear.
        put8(p + 22, uint8_t(t->alignment | 0x30));
        put32(dst, p + 23, t->line_count);
        if (t->line_count == 0)
            return acc;
        uint8_t *lines = nullptr;
        uint32_t hl = 0;
        if (merge(acc, stored_block(dst, size_t(t->line_count) * 8, &lines, &hl)) || !lines)
            return acc;
        put32(dst, p + 27, hl);
        // A pooled run takes 7 bytes: a 4-byte pool index, a 2-byte font and a 1-byte colour. A
        // run with its own block takes 11, with length and handle at 4 bytes each in place of the
        // index.
        const size_t run_size = kind == 1 ? 7 : 11;
        for (uint32_t i = 0; i < t->line_count; ++i) {
            const vg_text_line &l = t->lines[i];
            // Each line entry is 8 bytes, the run count and then the handle of the run block. A
            // line without runs gets no block, and the reader ignores the handle when the count is
            // 0.
            put32(dst, lines + 8 * i, l.count);
            if (!l.count)
                continue;
            uint8_t *runs = nullptr;
            uint32_t hr = 0;
            if (merge(acc, stored_block(dst, l.count * run_size, &runs, &hr)) || !runs)
                return acc;
            put32(dst, lines + 8 * i + 4, hr);
            for (uint32_t k = 0; k < l.count; ++k) {
                const vg_text_run &r = l.runs[k];
                uint8_t *q = runs + run_size * k;
                uint32_t charset = src->charset;
                // The set passed on with the text is the source context's; when that is 0, the
                // run's font is asked, and 0 stays if there is no font either.
                if (charset == 0) {
                    auto *font = static_cast<ui_font *>(vgfngf(src, r.font));
                    charset = font ? uint32_t(uifngc(src->util.toolkit, font)) : 0;
                }
                if (kind == 1) {
                    int32_t index = 0;
                    if (!src->text_pool.add) {
                        merge(acc, VG_RESOURCE_FAILED);
                        return acc;
                    }
                    if (merge(acc, src->text_pool.add(src->text_pool.host, r.text, int32_t(r.length), charset, &index)))
                        return acc;
                    put32(dst, q, uint32_t(index));
                    q += 4;
                } else if (r.length && (dst->text_options & 0x4)) {
                    // The store keeps texts in the universal set with a 2-byte length in front.
                    // Converting in place works on a copy so the object's own text is kept.
                    void *copy = nullptr;
                    if (merge(acc, vg_alloc(src, &copy, r.length)) || !copy)
                        return acc;
                    std::memcpy(copy, r.text, r.length);
                    char *converted = nullptr;
                    uint32_t converted_length = 0;
                    const int result = normalise(src, static_cast<char *>(copy), r.length, charset, &converted,
                                                 &converted_length);
                    // Result 7 delivers a new buffer with its own length. For 3 and 6 the working
                    // copy is used at its old length, unchanged for 3 and overwritten with
                    // converted bytes for 6.
                    const char *selected = result == 7 ? converted : static_cast<char *>(copy);
                    const uint32_t n = result == 7 ? converted_length : r.length;
                    uint8_t *text = nullptr;
                    uint32_t ht = 0;
                    vg_status s = result == 3 || result == 6 || result == 7 ? 0u : uint32_t(VG_NORMALISE_FAILED);
                    // The length in front of the text has 2 bytes, so 65535 is the longest text
                    // that can be stored; a longer one fails rather than having its length cut
                    // off.
                    if (s == 0 && n > 0xFFFF)
                        s = uint32_t(VG_NORMALISE_FAILED);
                    if (s == 0)
                        s = stored_block(dst, size_t(n) + 2, &text, &ht);
                    if (s == 0 && text) {
                        // The entry's length counts the prefix and the prefix does not: for a
                        // 5-byte text the entry says 7 and the block starts with 5.
                        put32(dst, q, n + 2);
                        put32(dst, q + 4, ht);
                        put16(dst, text, uint16_t(n));
                        std::memcpy(text + 2, selected, n);
                    }
                    // Both working buffers go back to the source context before the status can end
                    // the function, so each way out has released them.
                    vg_free(src, converted);
                    vg_free(src, copy);
                    if (merge(acc, s) || !text)
                        return acc;
                    q += 8;
                } else {
                    // An empty text gets no block; the reader looks at the handle only when the
                    // length is nonzero.
                    put32(dst, q, r.length);
                    if (r.length) {
                        uint8_t *text = nullptr;
                        uint32_t ht = 0;
                        if (merge(acc, stored_block(dst, r.length, &text, &ht)) || !text)
                            return acc;
                        std::memcpy(text, r.text, r.length);
                        put32(dst, q + 4, ht);
                    }
                    q += 8;
                }
                // By now q has moved past 4 or 8 bytes, so the font and colour close the entry in
                // the same way for both run sizes.
                put16(dst, q, r.font);
                put8(q + 2, r.colour);
            }
        }
        return acc;
    }
    if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *obj = static_cast<vg_object *>(*result);
        auto *t = T(obj);
        t->anchor = {get_sm32(src, p), get_sm32(src, p + 4)};
        t->style = p[8];
        t->custom_spacing = get_sm32(src, p + 9);
        t->wrap_width = get_sm32(src, p + 13);
        t->wrap_height = get_sm32(src, p + 17);
        // Stored coordinates outside the accepted range are refused before any line is read, so
        // later box arithmetic does not start from them.
        if (!coordinates_ok({t->anchor.x, t->anchor.y, t->custom_spacing, t->wrap_width, t->wrap_height})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        t->flags = p[21];
        t->alignment = p[22];
        // An older writer kept the justification in bits 4-5 of the alignment byte.
        if ((t->alignment & 0x30) != 0x30)
            t->style = uint8_t((t->style & ~0x70) | (t->alignment & 0x30));
        const uint32_t count = get32(src, p + 23);
        const size_t run_size = kind == 2 ? 7 : 11;
        if (count) {
            // The limit keeps the product from overflowing even where sizes have 32 bits:
            // 0x0FFFFFFF times 8 still fits, and so does the run table's largest, times 11. A null
            // from read_block is treated as a bad record.
            const uint8_t *lines = count <= 0x0FFFFFFFu ? read_block(src, get32(src, p + 27), size_t(count) * 8) : nullptr;
            void *mem = nullptr;
            if (!lines) {
                merge(acc, VG_BAD_STORED_RECORD);
                return acc;
            }
            if (merge(acc, vg_alloc(dst, &mem, sizeof(vg_text_line) * count)) || !mem)
                return acc;
            std::memset(mem, 0, sizeof(vg_text_line) * count);
            // Each table is attached to the object as soon as it is zeroed, so after a failure
            // further on the object still describes everything it owns. The tables and texts are
            // separate allocations here, which is the form free_lines takes apart.
            t->lines = static_cast<vg_text_line *>(mem);
            t->line_count = count;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t runs_n = get32(src, lines + 8 * i);
                if (!runs_n)
                    continue;
                const uint8_t *runs =
                    runs_n <= 0x0FFFFFFFu ? read_block(src, get32(src, lines + 8 * i + 4), runs_n * run_size) : nullptr;
                if (!runs) {
                    merge(acc, VG_BAD_STORED_RECORD);
                    return acc;
                }
                void *rm = nullptr;
                if (merge(acc, vg_alloc(dst, &rm, sizeof(vg_text_run) * runs_n)) || !rm)
                    return acc;
                std::memset(rm, 0, sizeof(vg_text_run) * runs_n);
                t->lines[i].runs = static_cast<vg_text_run *>(rm);
                t->lines[i].count = runs_n;
                for (uint32_t k = 0; k < runs_n; ++k) {
                    const uint8_t *q = runs + run_size * k;
                    vg_text_run &r = t->lines[i].runs[k];
                    if (kind == 2) {
                        if (!dst->text_pool.get) {
                            merge(acc, VG_RESOURCE_FAILED);
                            return acc;
                        }
                        int32_t length = 0;
                        // The text from the pool goes straight into the run, which owns it from
                        // then on and frees it with its other memory.
                        if (merge(acc, dst->text_pool.get(dst->text_pool.host, int32_t(get32(src, q)), &r.text, &length)))
                            return acc;
                        r.length = r.text ? uint32_t(length) : 0;
                        r.charset = dst->text_pool.charset ? dst->text_pool.charset(dst->text_pool.host, int32_t(get32(src, q))) : 0;
                        q += 4;
                    } else {
                        const uint32_t length = get32(src, q);
                        if (length) {
                            const uint8_t *text = read_block(src, get32(src, q + 4), length);
                            if (!text) {
                                merge(acc, VG_BAD_STORED_RECORD);
                                return acc;
                            }
                            if (merge(acc, copy_text(dst, reinterpret_cast<const char *>(text), length, &r.text)))
                                return acc;
                            r.length = length;
                        }
                        q += 8;
                    }
                    // The stored font index takes a use of the reader's font table.
                    const uint16_t font = get16(src, q);
                    // A stored index is believed only if it lies from 1 to the table's count and
                    // that entry is in use; otherwise the run keeps font 0. The use is counted
                    // because drop_lines hands every run's font to vgfndf.
                    if (dst->fonts && font >= 1 && font <= dst->fonts->count && dst->fonts->entries[font - 1].uses > 0) {
                        r.font = font;
                        ++dst->fonts->entries[font - 1].uses;
                    }
                    r.colour = q[2];
                }
            }
        }
        // The same turn by 0 that ends settle_rotation, for a visible rotated text just read.
        if (!hidden(obj) && t->shape.angle != 0) {
            vg_point c{};
            if (!merge(acc, vgotgc(dst, obj, &c)))
                merge(acc, vgotro(dst, obj, &c, 0));
        }
        return acc;
    }
    // From here on the kind is 3. The copy is built from separate allocations even when the source
    // is packed, so its packed_size has to stay 0.
    const auto *t = T(o);
    auto *d = static_cast<vg_text_object *>(*result);
    if (t->line_count) {
        void *mem = nullptr;
        if (merge(acc, vg_alloc(dst, &mem, sizeof(vg_text_line) * t->line_count)) || !mem)
            return acc;
        std::memset(mem, 0, sizeof(vg_text_line) * t->line_count);
        d->lines = static_cast<vg_text_line *>(mem);
        d->line_count = t->line_count;
        for (uint32_t i = 0; i < t->line_count; ++i) {
            const vg_text_line &l = t->lines[i];
            if (!l.count)
                continue;
            void *rm = nullptr;
            if (merge(acc, vg_alloc(dst, &rm, sizeof(vg_text_run) * l.count)) || !rm)
                return acc;
            std::memset(rm, 0, sizeof(vg_text_run) * l.count);
            d->lines[i].runs = static_cast<vg_text_run *>(rm);
            d->lines[i].count = l.count;
            for (uint32_t k = 0; k < l.count; ++k) {
                const vg_text_run &r = l.runs[k];
                vg_text_run &c = d->lines[i].runs[k];
                c.colour = r.colour;
                if (merge(acc, copy_text(dst, r.text, r.length, &c.text)))
                    return acc;
                c.length = c.text ? r.length : 0;
                const uint8_t mode = src->copy_flags & 3;
                // The two low bits of copy_flags decide about fonts. For 0 and 3 the copy shares
                // the source's index and counts a use in the source's table; 1 copies the bare
                // index without counting; 2 obtains an index from the destination through vgfnae.
                if (mode == 0 || mode == 3) {
                    c.font = r.font;
                    if (src->fonts && r.font >= 1 && r.font <= src->fonts->count)
                        ++src->fonts->entries[r.font - 1].uses;
                } else if (mode == 1) {
                    c.font = r.font;
                } else if (merge(acc, vgfnae(dst, vgfngf(src, r.font), vgfnga(src, r.font), &c.font))) {
                    return acc;
                }
            }
        }
    }
    d->anchor = t->anchor;
    d->style = t->style;
    d->custom_spacing = t->custom_spacing;
    d->wrap_width = t->wrap_width;
    d->wrap_height = t->wrap_height;
    d->alignment = t->alignment;
    d->flags = t->flags;
    // The text box is not among the copied fields, so the copy is marked for measuring.
    stale(&d->shape.base);
    return acc;
}

// Bit 1 of kind asks for the geometric box and bit 2 for the drawn one. Those asked for are
// emptied first, so a measure that fails leaves no outdated box behind.
vg_status vgotbb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *t = T(o);
    if (kind & 1)
        o->geometric = {0, 0, 0, 0};
    if (kind & 2)
        o->drawn = {0, 0, 0, 0};
    vg_rect box{};
    // The reading direction is a state of the toolkit that measuring depends on. It is switched
    // for this text and put back before the status is tested, so a failure does not leave it
    // changed.
    const int32_t saved_direction = bidi_on(ctx) ? uigrge(ctx->util.toolkit) : 0;
    if (bidi_on(ctx)) {
        // Direction bits of 0 follow the context's reading order, 4 selects 1, and anything else
        // selects 2. vgotdr makes the same choice, so a line is measured and drawn in one
        // direction.
        const uint8_t d = t->style & 0x0C;
        uigrse(ctx->util.toolkit, d == 0 ? ctx->direction->reading_order : d == 4 ? 1 : 2);
    }
    const vg_status s = text_box(ctx, t, &box);
    if (bidi_on(ctx))
        uigrse(ctx->util.toolkit, saved_direction);
    if (s != 0)
        return s;
    // The stored box is always the unrotated one; centre, hit tests and drawing apply the angle to
    // it themselves.
    t->box = box;
    vg_rect geometric = box;
    vg_status acc = 0;
    // For a rotated text the corners are turned about the centre and the geometric box is what
    // encloses them: a box of 400 by 100 given a quarter turn becomes one of 100 by 400 about the
    // same centre.
    if (t->shape.angle != 0) {
        vg_point q[4];
        const vg_point c = box_centre(box);
        if (merge(acc, vgucrr(&c, t->shape.angle, &box, q)))
            return acc;
        vgucpb(q, 4, 1, 0, &geometric);
    }
    store_boxes(ctx, &t->shape, geometric, kind);
    return acc;
}

vg_status vgotgc(vg_context *ctx, vg_object *o, vg_point *p) {
    vg_status acc = 0;
    // The box may be out of date after a change, so it is renewed first. The centre is the same
    // with or without rotation, since the text turns about it.
    if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vgotbb(ctx, o, 1)))
        return acc;
    *p = box_centre(T(o)->box);
    return acc;
}

vg_status vgotmv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *t = T(o);
    // Box and anchor move by the same amount, which keeps the distance between them that drawing
    // uses for its offsets.
    t->anchor.x += d->x;
    t->anchor.y += d->y;
    t->box.x += d->x;
    t->box.y += d->y;
    stale(o);
    return base_move(ctx, o, d);
}

vg_status vgotro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *t = T(o);
    vg_status acc = 0;
    if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vgotbb(ctx, o, 1)))
        return acc;
    // The centre alone is carried round c, and the anchor follows by the same shift without being
    // turned. With the centre at (100, 0) and half a turn about the origin, the centre lands at
    // (-100, 0) and the anchor moves by -200 in x.
    const vg_point g = box_centre(t->box);
    vg_point g2 = g;
    if (merge(acc, vgucrp(c, a, &g, &g2)))
        return acc;
    t->anchor.x += g2.x - g.x;
    t->anchor.y += g2.y - g.y;
    t->shape.angle = add_angle(t->shape.angle, a);
    stale(o);
    merge(acc, base_rotate(ctx, o, c, a));
    return acc;
}

vg_status vgotsc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *t = T(o);
    vg_point c{};
    const vg_status g = vgotgc(ctx, o, &c);
    if (g != 0)
        return g;
    vg_status acc = 0;
    // The wrap box changes size only if the text is wrapped and allows it; otherwise the text just
    // moves to its scaled position.
    const bool resize = (t->flags & VG_TEXT_WRAP) && (t->flags & VG_TEXT_SCALE_WRAP);
    const vg_rect box{t->anchor.x, t->anchor.y, t->wrap_width, t->wrap_height};
    vg_rect out{};
    if (merge(acc, vgucscr(&box, &c, t->shape.angle, p0, p1, p2, resize, &out)))
        return acc;
    t->anchor = {out.x, out.y};
    if (resize) {
        t->wrap_width = out.width;
        t->wrap_height = out.height;
    }
    // A drag from p1 to p2 that crosses p0 mirrors the text on that axis, which reverses its turn.
    // With p0.x = 0, p1.x = 100 and p2.x = -50 the product is negative and 30 becomes -30.
    // Mirroring on both axes reverses it twice and leaves the angle as it was.
    if ((int64_t(p2->x) - p0->x) * (int64_t(p1->x) - p0->x) < 0)
        t->shape.angle = int16_t(-t->shape.angle);
    if ((int64_t(p2->y) - p0->y) * (int64_t(p1->y) - p0->y) < 0)
        t->shape.angle = int16_t(-t->shape.angle);
    // Both differences are divisors below, so a drag that starts level with p0 on either axis
    // leaves the fonts alone.
    if ((t->flags & VG_TEXT_SCALE_FONTS) && p1->x != p0->x && p1->y != p0->y) {
        const int64_t ry = (int64_t(p2->y) - p0->y) / (int64_t(p1->y) - p0->y);
        const int64_t rx = (int64_t(p2->x) - p0->x) / (int64_t(p1->x) - p0->x);
        // Fonts have one size, so the axis with the smaller factor sets it. Factors are compared
        // as whole quotients, and x wins a tie: from 100, growth to 150 in y and 320 in x compares
        // 1 with 3 and scales by 150/100, while 110 in y and 190 in x are both 1 and give 190/100.
        const bool by_y = (ry < 0 ? -ry : ry) < (rx < 0 ? -rx : rx);
        const int32_t num = int32_t(by_y ? std::abs(int64_t(p2->y) - p0->y) : std::abs(int64_t(p2->x) - p0->x));
        const int32_t den = int32_t(by_y ? std::abs(int64_t(p1->y) - p0->y) : std::abs(int64_t(p1->x) - p0->x));
        for (uint32_t i = 0; i < t->line_count; ++i)
            for (uint32_t k = 0; k < t->lines[i].count; ++k)
                if (merge(acc, vgfnsf(ctx, &t->lines[i].runs[k].font, num, den)))
                    return acc;
    }
    // New line breaks are needed only if the wrap box or the fonts may have changed size. The hook
    // runs after both have been scaled, so it lays the text out in its final box.
    if ((t->flags & VG_TEXT_WRAP) && (t->flags & VG_TEXT_REWRAP) &&
        (t->flags & (VG_TEXT_SCALE_WRAP | VG_TEXT_SCALE_FONTS)) && ctx->rewrap_hook &&
        merge(acc, ctx->rewrap_hook(ctx, o)))
        return acc;
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

vg_status vgotpi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *tol, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vgotbb(ctx, o, 1)))
        return acc;
    const vg_rect &b = T(o)->box;
    vg_point q[4];
    const vg_point c = box_centre(b);
    if (merge(acc, vgucrr(&c, T(o)->shape.angle, &b, q)))
        return acc;
    // A box with no width or no height encloses nothing, so the point is tested for nearness to
    // its outline with the tolerance. In other cases the tolerance is not used. A miss returns 0
    // with *hit null.
    const bool in = (b.width && b.height) ? vgucip(p, q, 4) : vgucnp(p, q, 4, tol);
    if (in)
        *hit = o;
    return acc;
}

vg_status vgotpn(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    // The nearness test is the inside test: a text is picked anywhere in its box, not just along
    // its edge.
    return vgotpi(ctx, o, p, t, hit);
}

vg_status vgotrb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    vg_status acc = 0;
    if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vgotbb(ctx, o, 1)))
        return acc;
    const vg_rect &b = T(o)->box;
    vg_point q[4];
    // The unrotated corners are taken straight from the box, which spares them the rounding of a
    // turn; the angle is returned separately in both cases.
    if (T(o)->shape.angle) {
        const vg_point c = box_centre(b);
        if (merge(acc, vgucrr(&c, T(o)->shape.angle, &b, q)))
            return acc;
    } else {
        box_corners_ccw(b, q);
    }
    *rotation = T(o)->shape.angle;
    merge(acc, four_points(ctx, q, points, count));
    return acc;
}

vg_status vgotcs(vg_context *, vg_object *o, int32_t *answer) {
    // The answer is yes for a text whose fonts scale and for a wrapped text that is rotated.
    const auto *t = T(o);
    *answer = (t->flags & VG_TEXT_SCALE_FONTS) || ((t->flags & VG_TEXT_WRAP) && t->shape.angle != 0);
    return 0;
}

namespace {

// A run's font at a zoomed view: the same font with its size shifted by the view's scaling
// shift, made for the context's surface; null (with the status merged) when none can be had.
ui_font *zoomed_font(vg_context *ctx, ui_font *font, int16_t shift, vg_status &acc) {
    ut_context *tk = ctx->util.toolkit;
    ui_font_request r{};
    r.mask = 1279;
    if (uifng(tk, font, &r) != 0) {
        vg_status s = 0;
        vgetk(tk, &s);
        merge(acc, s);
        return nullptr;
    }
    r.mask |= 0x1 | 0x100 | 0x200;
    r.substitute = r.synthesize = 1;
    if (shift > 0) {
        // The shift is done in 64 bits because a large zoom can exceed the size field: 1400
        // shifted by 2 is 5600, while a result past 32 bits is replaced by -1. A negative shift
        // shrinks, so -1 turns 1400 into 700.
        const int64_t grown = int64_t(r.size) << shift;
        r.size = grown > INT32_MAX ? -1 : int32_t(grown);
    } else {
        r.size >>= -shift;
    }
    r.surface = static_cast<ui_surface *>(ctx->current_surface);
    ui_font *scaled = uifnmlk(tk, &r, nullptr);
    if (!scaled)
        scaled = uifnlk(tk, &r);
    // Comes after both lookups, since the second still reads the request when the first finds
    // nothing.
    uifnf(tk, &r);
    if (!scaled)
        merge(acc, VG_NO_FONT);
    return scaled;
}

// The line measured again with its (zoomed) fonts: the largest ascent and line height of those
// fonts, and the width of the runs.
vg_status remeasure(vg_context *ctx, line_measure *m) {
    // The lists hold only visible runs, so a run without visible text no longer adds to the height
    // here, unlike in measure_line. The caller makes sure there is at least one entry.
    ut_context *tk = ctx->util.toolkit;
    m->ascent = m->height = 0;
    for (ui_font *font : m->fonts) {
        ui_font_metrics fm{};
        fm.mask = 0x41;
        uifngm(tk, font, &fm);
        m->ascent = std::max<int32_t>(m->ascent, fm.ascent);
        m->height = std::max<int32_t>(m->height, fm.line_spacing);
    }
    const int32_t direction = bidi_on(ctx) ? uigrge(tk) : 1;
    ui_extent e{};
    if (uitxmf(tk, m->texts.data(), m->lengths.data(), m->fonts.data(), int32_t(m->texts.size()), 0, direction, -1,
               &e) != 0) {
        vg_status s = 0;
        vgetk(tk, &s);
        return s;
    }
    m->width = e.x + e.width;
    return 0;
}

bool mirrored_layout(const vg_context *ctx) { return bidi_on(ctx) && ctx->direction->layout == 2; }

// The toolkit clip of a line: the area asked for within the frame's extent, on the device.
vg_status clip_line(vg_context *ctx, const vg_rect &area, const vg_rect &extent, const vg_view_transform *vt) {
    // The two rectangles are intersected edge by edge. An area from 0 to 100 and an extent from 80
    // to 200 leave 80 to 100, 20 wide; if they do not meet, the size is held at 0 and nothing
    // shows.
    const int32_t left = std::max(area.x, extent.x), top = std::max(area.y, extent.y);
    const int32_t right = std::min(area.x + area.width, extent.x + extent.width);
    const int32_t bottom = std::min(area.y + area.height, extent.y + extent.height);
    const vg_rect visible{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    vg_rect device{};
    vg_view_rect clip{};
    vg_status acc = 0;
    if (merge(acc, vgucrt(vt, &visible, &device)))
        return acc;
    // A mirrored view counts x from its right side: in a view 500 wide, a clip at 20 that is 100
    // wide moves to 380.
    if (mirrored_layout(ctx))
        device.x = ctx->direction->view_width - device.x - device.width;
    if (merge(acc, vguccp(&device, &clip)))
        return acc;
    // The toolkit's origin offset is added before the clip is set. The clip stays in force on
    // return, so the caller has to restore the one it saved.
    int16_t ox = 0, oy = 0;
    uigrgo(ctx->util.toolkit, &ox, &oy);
    const int16_t shifted[4] = {int16_t(clip.x + ox), int16_t(clip.y + oy), clip.width, clip.height};
    uigrsc(ctx->util.toolkit, shifted);
    return acc;
}

} // namespace

// Draws in the order fill, edge, text, so that the letters lie on top. The box is renewed first
// because frame, offsets and justification are all worked out from it.
vg_status vgotdr(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *vt) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *t = T(o);
    vg_status acc = 0;
    if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vgotbb(ctx, o, 1)))
        return acc;
    const bool rotated = t->shape.angle != 0;
    const vg_point centre = box_centre(t->box);
    vg_point frame[4];
    box_corners_ccw(t->box, frame);
    vg_rect extent = t->box;
    // The corners are turned in place about the box's centre, and the extent grows to enclose them
    // and the line width; it later limits the clip of the text.
    if (rotated) {
        for (vg_point &p : frame)
            if (merge(acc, vgucrp(&centre, t->shape.angle, &p, &p)))
                return acc;
        vgucpb(frame, 4, 0, t->shape.line_width, &extent);
    }
    if (t->shape.fill_pattern != VG_PATTERN_TRANSPARENT &&
        (merge(acc, apply_fill(ctx, &t->shape)) || merge(acc, vguifp(&ctx->util, frame, 4, nullptr, vt))))
        return acc;
    if (t->shape.edge_pattern != VG_PATTERN_TRANSPARENT) {
        const int32_t style_3d = t->shape.drawing_styles & 0x38;
        // A rotated frame is drawn as a polygon, and this is tested first, so the 3D style shows
        // only on upright texts.
        if (merge(acc, apply_edge(ctx, &t->shape, vt)) ||
            merge(acc, rotated        ? vguipg(&ctx->util, frame, 4, nullptr, vt)
                       : style_3d ? vguifm(&ctx->util, &t->box, style_3d, vt)
                                  : vguirt(&ctx->util, &t->box, vt)))
            return acc;
    }
    // Hiding applies to the letters alone: fill and edge have already been drawn.
    if (t->flags & VG_TEXT_HIDDEN)
        return acc;
    // The origin offsets: the box's placement against the anchor and, in a wrap box, the
    // placement of the text inside it.
    int32_t dx = t->box.x - t->anchor.x, dy = t->box.y - t->anchor.y;
    if ((t->flags & VG_TEXT_WRAP) && (t->alignment & 0xC0)) {
        // The natural height is needed to place the text inside the wrap box, and text_box gives
        // it only with the wrap flag off. The flag is restored before the status is tested, so a
        // failure cannot leave the object unwrapped.
        t->flags &= ~VG_TEXT_WRAP;
        vg_rect natural{};
        const vg_status s = text_box(ctx, t, &natural);
        t->flags |= VG_TEXT_WRAP;
        if (merge(acc, s))
            return acc;
        // With a wrap height of 1000 and a natural height of 600, centring moves the text down by
        // 200 and bottom placement by 400. If the text is taller than its box the spare is
        // negative and it starts above the box.
        const int32_t spare = t->wrap_height - natural.height;
        dy += (t->alignment & 0xC0) == 0x40 ? spare / 2 : spare;
    }
    ut_context *tk = ctx->util.toolkit;
    int16_t saved_clip[4];
    uigrgc(tk, saved_clip);
    if (bidi_on(ctx)) {
        const uint8_t d = t->style & 0x0C;
        uigrse(tk, d == 0 ? ctx->direction->reading_order : d == 4 ? 1 : 2);
    }
    const int16_t shift = int16_t(vt->scale_exponent & 0xFFFF);
    const bool mirrored = mirrored_layout(ctx);
    int32_t top = t->anchor.y;
    for (uint32_t i = 0; i < t->line_count && !vg_is_fatal(acc); ++i) {
        // A line without runs is skipped and does not move the next line down. A blank line made
        // of a newline has a run and does take its height.
        if (!t->lines[i].count)
            continue;
        line_measure m;
        vg_status measured = measure_line(ctx, t->lines[i], &m);
        // At a zoom the fonts in the list are replaced by scaled ones and the line is measured
        // again with them, since letter widths do not scale exactly with the size. The object's
        // own runs keep their fonts.
        if (!m.texts.empty() && shift != 0 && measured == 0) {
            for (ui_font *&font : m.fonts) {
                ui_font *scaled = zoomed_font(ctx, font, shift, measured);
                if (!scaled)
                    break;
                font = scaled;
            }
            if (!vg_is_fatal(measured))
                vgehfk(&measured, remeasure(ctx, &m));
        }
        // The second test also stops on a status that merge does not report as a reason to stop,
        // so no line is drawn from a measure that went wrong.
        if (merge(acc, measured) || measured != 0)
            break;
        int32_t W = 0, H = 0, A = 0;
        // The metrics come from zoomed fonts, so the opposite shift brings them back to unzoomed
        // drawing units: at a shift of 1, a width of 200 device units counts as 100.
        const int16_t back = int16_t(-shift);
        if (merge(acc, vgunsc(m.width, vt->x_denominator, vt->x_numerator, back, &W)) ||
            merge(acc, vgunsc(m.height, vt->y_denominator, vt->y_numerator, back, &H)) ||
            merge(acc, vgunsc(m.ascent, vt->y_denominator, vt->y_numerator, back, &A)))
            break;
        // P is the start of the baseline, one ascent below the line's top; B is the line's box
        // from that top.
        vg_point P{t->anchor.x + dx, top + dy + A};
        vg_rect B{t->anchor.x + dx, top + dy, W, H};
        uint8_t j = 0;
        vgbdshj(ctx, &j, t->style);
        // In a mirrored view left and right justification change places; centred lines stay as
        // they are.
        if (mirrored && (j == 0x00 || j == 0x20))
            j = j == 0x00 ? 0x20 : 0x00;
        // For a box 1000 wide and a line of 600, centring moves it by 200 and right justification
        // by 400.
        const int32_t move = j == 0x10 ? (t->box.width - W) / 2 : j == 0x20 ? t->box.width - W : 0;
        P.x += move + (mirrored ? W : 0);
        B.x += move + (mirrored ? W : 0);
        // Just the start point is turned about the box's centre. B stays upright and is passed on
        // together with the angle.
        if (rotated && merge(acc, vgucrp(&centre, t->shape.angle, &P, &P)))
            break;
        if (ctx->util.colour_values && ctx->util.colour_count && !m.colours.empty()) {
            // A wrapped text can be larger than its box, and zoomed letters may not fit it
            // exactly, so these lines are clipped. An unzoomed natural text was measured to fit
            // and needs no clip.
            const bool clipped = (t->flags & VG_TEXT_WRAP) || shift != 0;
            if (clipped && merge(acc, clip_line(ctx, *area, extent, vt)))
                break;
            // The whole line takes the colour of its first visible run.
            const vgu_graphic_attributes a = text_attributes(&t->shape);
            if (merge(acc, vgurtg(&ctx->util, &a, toolkit_colour(ctx, m.colours[0]), area, 0)))
                break;
        }
        // A line with nothing visible is not drawn but still moves the next one down by its
        // height.
        if (!m.texts.empty() && acc == 0)
            merge(acc, vguitx(&ctx->util, m.texts.data(), m.lengths.data(), m.fonts.data(), int32_t(m.texts.size()),
                              P.x, P.y, -1, &B, t->shape.angle, vt));
        top += H + spacing(t, H);
        // Each line starts again from the caller's clip. The call after the loop does the same for
        // lines that left it early.
        uigrsc(tk, saved_clip);
    }
    uigrsc(tk, saved_clip);
    return acc;
}

vg_status vgottc(vg_context *ctx, const char *text, void *font, const vg_font_description *description,
                 uint8_t colour, vgot_attribute_line **lines, uint32_t *count) {
    *lines = nullptr;
    *count = 0;
    vg_status acc = 0;
    const char *p = text;
    while (p && *p) {
        const char *nl = std::strchr(p, '\n');
        // The newline stays with its line: "ab\ncd" gives "ab\n" of length 3 and "cd" of length 2.
        // A newline at the very end does not open another line, and a null or empty text gives no
        // lines.
        const size_t n = nl ? size_t(nl - p) + 1 : std::strlen(p);
        void *copy = nullptr, *run = nullptr, *desc = nullptr;
        // The extra byte holds a terminating zero that the run's length does not count.
        if (merge(acc, vg_alloc(ctx, &copy, n + 1)) || !copy)
            return acc;
        std::memcpy(copy, p, n);
        static_cast<char *>(copy)[n] = 0;
        void *grown = *lines;
        // The table is handed back only after it has grown, so on failure *lines still holds the
        // earlier, complete lines.
        if (merge(acc, vg_realloc(ctx, &grown, sizeof(vgot_attribute_line) * (*count + 1))) || !grown) {
            vg_free(ctx, copy);
            return acc;
        }
        *lines = static_cast<vgot_attribute_line *>(grown);
        if (merge(acc, vg_alloc(ctx, &run, sizeof(vgot_attribute_run))) || !run) {
            vg_free(ctx, copy);
            return acc;
        }
        auto *r = static_cast<vgot_attribute_run *>(run);
        *r = {static_cast<char *>(copy), font, uint32_t(n), colour, nullptr};
        if (description) {
            if (merge(acc, vg_alloc(ctx, &desc, sizeof(vg_font_description))) || !desc)
                return acc;
            r->description = static_cast<vg_font_description *>(desc);
            if (merge(acc, vgfncfa(ctx, description, r->description)))
                return acc;
        }
        (*lines)[*count] = {r, 1};
        // The line is counted once its entry is filled, so after a failure the count covers
        // complete lines only and the record can be released with vgotcf.
        ++*count;
        p += n;
    }
    return acc;
}

vg_status vgotet(vg_context *ctx, vg_object *o, char **text, int32_t *length, uint32_t *charset) {
    auto *t = T(o);
    // The first pass adds up the lengths so that one allocation is enough. Nothing is put between
    // runs or lines: line breaks come from the newlines kept in the runs.
    size_t total = 0;
    for (uint32_t i = 0; i < t->line_count; ++i)
        for (uint32_t k = 0; k < t->lines[i].count; ++k)
            total += t->lines[i].runs[k].length;
    void *p = nullptr;
    vg_status acc = 0;
    if (merge(acc, vg_alloc(ctx, &p, total + 1)) || !p)
        return acc;
    char *out = static_cast<char *>(p);
    size_t at = 0;
    for (uint32_t i = 0; i < t->line_count; ++i)
        for (uint32_t k = 0; k < t->lines[i].count; ++k) {
            const vg_text_run &r = t->lines[i].runs[k];
            if (r.length) {
                std::memcpy(out + at, r.text, r.length);
                at += r.length;
            }
        }
    // The zero has to be in place before the length is taken, because that counts up to the first
    // zero byte. A text without lines gives an empty string in a buffer that the caller still has
    // to free.
    out[at] = 0;
    *text = out;
    *length = int32_t(std::strlen(out));
    *charset = ctx->charset;
    return acc;
}

// One line measured for a host that lays text out itself: its box in device units and copies of
// its visible texts with their lengths, fonts and toolkit colours, freed with vgotcl.
vg_status vgotgb(vg_context *ctx, const vg_text_line *line, int16_t angle, int16_t metrics[4], char ***texts,
                 int32_t **lengths, void ***fonts, int32_t **colours, uint32_t *count, int16_t *ascent) {
    // All results are cleared first, so a caller may pass them to vgotcl after any return.
    metrics[0] = metrics[1] = metrics[2] = metrics[3] = 0;
    *texts = nullptr;
    *lengths = nullptr;
    *fonts = nullptr;
    *colours = nullptr;
    *count = 0;
    *ascent = 0;
    line_measure m;
    vg_status acc = measure_line(ctx, *line, &m, angle);
    if (vg_is_fatal(acc) || acc == VG_NO_FONT)
        return acc;
    const size_t n = m.texts.size();
    if (n) {
        const bool coloured = ctx->util.colour_values && ctx->util.colour_count;
        void *t = nullptr, *l = nullptr, *f = nullptr, *c = nullptr;
        // Used until the arrays are handed over: frees the first `copied` texts and all four
        // tables, and returns the merged status so that each exit is a single statement.
        const auto release = [&](size_t copied) {
            for (size_t k = 0; k < copied; ++k)
                vg_free(ctx, static_cast<char **>(t)[k]);
            vg_free(ctx, t);
            vg_free(ctx, l);
            vg_free(ctx, f);
            vg_free(ctx, c);
            return acc;
        };
        if (merge(acc, vg_alloc(ctx, &t, sizeof(char *) * n)) || merge(acc, vg_alloc(ctx, &l, sizeof(int32_t) * n)) ||
            merge(acc, vg_alloc(ctx, &f, sizeof(void *) * n)) ||
            (coloured && merge(acc, vg_alloc(ctx, &c, sizeof(int32_t) * n))))
            return release(0);
        auto **tt = static_cast<char **>(t);
        std::memset(tt, 0, sizeof(char *) * n);
        for (size_t i = 0; i < n; ++i) {
            if (merge(acc, copy_text(ctx, m.texts[i], uint32_t(m.lengths[i]), &tt[i])))
                return release(i);
            static_cast<int32_t *>(l)[i] = m.lengths[i];
            static_cast<void **>(f)[i] = m.fonts[i];
            // Without a colour table no array is made and *colours stays null. With one, an index
            // past its end gives 0 and not a read beyond the table.
            if (c)
                static_cast<int32_t *>(c)[i] =
                    m.colours[i] < ctx->util.colour_count ? ctx->util.colour_values[m.colours[i]] : 0;
        }
        *texts = tt;
        *lengths = static_cast<int32_t *>(l);
        *fonts = static_cast<void **>(f);
        *colours = static_cast<int32_t *>(c);
        *count = uint32_t(n);
    }
    // The device sizes are held to 16 bits by clamping, so a width of 40000 is reported as 32767
    // and not as a negative number. The first two metrics, the position, stay 0.
    metrics[2] = int16_t(std::clamp<int32_t>(m.width, INT16_MIN, INT16_MAX));
    metrics[3] = int16_t(std::clamp<int32_t>(m.height, INT16_MIN, INT16_MAX));
    *ascent = int16_t(std::clamp<int32_t>(m.ascent, INT16_MIN, INT16_MAX));
    return acc;
}

vg_status vgotcl(vg_context *ctx, char **texts, int32_t *lengths, void **fonts, int32_t *colours, uint32_t count) {
    // The count must be the one vgotgb returned. Texts go before the table that lists them, and of
    // the fonts only the array is freed, as the entries belong to the font table.
    if (texts)
        for (uint32_t i = 0; i < count; ++i)
            vg_free(ctx, texts[i]);
    vg_free(ctx, texts);
    vg_free(ctx, lengths);
    vg_free(ctx, fonts);
    vg_free(ctx, colours);
    return 0;
}

// The single-run label draws exactly what the full drawing does for it, so one path serves both
// and the two can never disagree.
vg_status vgotfdr(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *vt) {
    return vgotdr(ctx, o, area, vt);
}
