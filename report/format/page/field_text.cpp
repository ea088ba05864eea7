// Field text objects: their class slots and the stream form in which a page's texts are
// written out and read back when the page is swapped (after the 30 bytes of the vgoh part:
// rectangle and bounds, flags, colour, alignment, clip, text mode, then the simple text or
// the segments and lines in blocks of their own). Stored forms are outside input: every
// block is read through the pool's bounded reads and every index is checked before use.
#include <algorithm>
#include <cstring>
#include <vector>

#include "field_text.h"
#include "graphics_classes.h"
#include "kolvane.h"
#include "langsupport.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

// Keeps a field's text in one of two forms, a simple string or segments with font runs plus lines
// that point into them, and moves it between live objects, the stored form and the screen.
// ymfvt_convert chooses between writing, reading and copying, and the two setters replace the text
// outright. Drawing and fvt_walk_lines share one path: resolve fonts, gather runs, measure, align,
// rotate, then hand the runs on. The object owns its texts, while run buffers merely borrow them
// or hold converted copies. Lines therefore go through layout, measuring, output and release in
// that order, before the buffers serve the next line.
constexpr uint32_t kTextPart = 59;
// A stored segment takes at most 14 bytes: run count 2, runs handle 4, text length 4, text handle
// 4. A line is five 16-bit numbers and two 32-bit ones, 18 bytes; a run is a 4-byte font and a
// 2-byte character count.
constexpr uint32_t kSegmentRoom = 14, kLineBytes = 18, kRunBytes = 6;

uint32_t text_part_at(const vg_context *ctx)
{
    return header_end(ctx);
}

ymfvt_object *F(vg_object *o)
{
    return reinterpret_cast<ymfvt_object *>(o);
}

// Copies the value in the machine's own byte order, and by memcpy because stored fields sit at odd
// offsets such as 41. Fonts and run character counts use these native helpers on both sides;
// changing only the writer or the reader would break stored pages.
void put_native32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

uint32_t get_native32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void put_native16(uint8_t *p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

uint16_t get_native16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Releases both text forms whatever the has_ flags say, and leaves pointers null and counts zero,
// so a second call does nothing. It relies on the segment array holding null or owned pointers up
// to segment_count, which is why the builders clear the array before setting the count.
void free_text(vg_context *ctx, ymfvt_object *f)
{
    if (f->simple_text)
        vg_free(ctx, f->simple_text);
    f->simple_text = nullptr;
    f->simple_length = 0;
    for (uint16_t s = 0; s < f->segment_count; ++s) {
        if (f->segments[s].text)
            vg_free(ctx, f->segments[s].text);
        if (f->segments[s].runs)
            vg_free(ctx, f->segments[s].runs);
    }
    if (f->segments)
        vg_free(ctx, f->segments);
    if (f->lines)
        vg_free(ctx, f->lines);
    f->segments = nullptr;
    f->segment_count = 0;
    f->lines = nullptr;
    f->line_count = 0;
}

// A zero size succeeds with a null pointer, so callers must take null as empty and not as a
// failure.
vg_status alloc_copy(vg_context *ctx, void **out, const void *from, size_t size)
{
    *out = nullptr;
    if (size == 0)
        return 0;
    if (vg_alloc(ctx, out, size) != 0 || !*out)
        return VG_POOL_NO_MEMORY;
    std::memcpy(*out, from, size);
    return 0;
}

// Lines point into their segments' texts; a line whose place is not inside its segment is
// refused.
bool point_lines(ymfvt_object *f)
{
    for (uint16_t l = 0; l < f->line_count; ++l) {
        fvt_line &line = f->lines[l];
        if (line.segment >= f->segment_count)
            return false;
        const fvt_segment &s = f->segments[line.segment];
        // text_length counts the terminator, so the end of the line must stay below it: with
        // "hello" stored as 6 bytes, start 2 and length 3 give 5 and pass, while start 3 gives 6
        // and is refused. The sum is taken in 32 bits so that two 16-bit values cannot wrap. A
        // segment without runs accepts only first_run 0.
        if (!s.text || uint32_t(line.start) + line.length >= s.text_length ||
            (s.run_count ? line.first_run >= s.run_count : line.first_run != 0))
            return false;
        line.text = s.text + line.start;
    }
    return true;
}

// Deep copy into memory of dst. The target's pointers and counts are reset without being freed, so
// whatever it owned must be released beforehand, as ymfvt_set_lines does. The caller sets
// simple_length, since it is not assigned here.
vg_status copy_text(vg_context *dst, const ymfvt_object *from, ymfvt_object *to)
{
    to->simple_text = nullptr;
    to->segments = nullptr;
    to->lines = nullptr;
    uint16_t segments = from->segment_count, lines = from->line_count;
    to->segment_count = 0;
    to->line_count = 0;
    if (from->simple_text &&
        alloc_copy(dst, reinterpret_cast<void **>(&to->simple_text), from->simple_text, from->simple_length + 1u))
        return VG_POOL_NO_MEMORY;
    if (segments) {
        if (vg_alloc(dst, reinterpret_cast<void **>(&to->segments), segments * sizeof(fvt_segment)) != 0 ||
            !to->segments)
            return VG_POOL_NO_MEMORY;
        // Cleared before segment_count is set, so that if a later allocation fails free_text finds
        // null for the segments not yet filled.
        std::memset(to->segments, 0, segments * sizeof(fvt_segment));
        to->segment_count = segments;
        for (uint16_t s = 0; s < segments; ++s) {
            const fvt_segment &a = from->segments[s];
            fvt_segment &b = to->segments[s];
            b.text_length = a.text_length;
            b.run_count = a.run_count;
            if (alloc_copy(dst, reinterpret_cast<void **>(&b.text), a.text, a.text_length) ||
                alloc_copy(dst, reinterpret_cast<void **>(&b.runs), a.runs, a.run_count * sizeof(fvt_run)))
                return VG_POOL_NO_MEMORY;
        }
    }
    if (lines) {
        if (alloc_copy(dst, reinterpret_cast<void **>(&to->lines), from->lines, lines * sizeof(fvt_line)))
            return VG_POOL_NO_MEMORY;
        // Set only once the array exists, so that a failure before this never leaves a count
        // without lines behind it.
        to->line_count = lines;
    }
    return point_lines(to) ? vg_status(0) : vg_status(VG_BAD_STORED_RECORD);
}

// Writes the fixed part at p and puts texts, runs and lines in stored blocks of dst, referred to
// by handle. p and the segment block stay in use while further blocks are made, so this depends on
// stored_block leaving earlier blocks in place.
vg_status write_text(vg_context *dst, const ymfvt_object *f, uint8_t *p)
{
    const int32_t numbers[8] = {f->text_rect.x,   f->text_rect.y,   f->text_rect.width,   f->text_rect.height,
                                f->text_bounds.x, f->text_bounds.y, f->text_bounds.width, f->text_bounds.height};
    for (int i = 0; i < 8; ++i)
        put_sm32(p + 4 * i, numbers[i]);
    p[32] = f->has_simple;
    p[33] = f->has_lines;
    p[34] = f->colour;
    p[35] = f->alignment;
    p[36] = f->clip;
    put32(p + 37, uint32_t(f->text_mode));
    // The simple form fills offsets 41 to 58 and ends here; segments and lines are not written
    // even if present. The reader makes the same choice from the byte at 32, so the two forms can
    // share these offsets.
    if (f->has_simple) {
        put_native32(p + 41, f->font);
        put_sm32(p + 45, f->baseline);
        put_sm32(p + 49, f->width);
        put16(p + 53, f->simple_length);
        uint8_t *block = nullptr;
        uint32_t handle = 0;
        vg_status s = stored_block(dst, f->simple_length + 1u, &block, &handle);
        if (vg_is_fatal(s) || !block)
            return s ? s : VG_POOL_NO_MEMORY;
        if (f->simple_text)
            std::memcpy(block, f->simple_text, f->simple_length);
        // The terminator is written on its own, so the block ends in zero even when there is no
        // simple text to copy.
        block[f->simple_length] = 0;
        put32(p + 55, handle);
        return 0;
    }
    uint8_t *q = p + 41;
    put16(q, f->segment_count);
    q += 2;
    // The handle is present only when the count is not zero, so what follows shifts: the line
    // count lies at offset 47 after segments and at 43 without them. The reader has to step in the
    // same way.
    if (f->segment_count) {
        uint8_t *block = nullptr;
        uint32_t handle = 0;
        // Reserved for the largest case, but the entries are packed: a segment without runs omits
        // its handle and takes 10 bytes, not 14. Three segments of which one has runs use 34 of
        // the 42 bytes, so an entry can't be found by multiplying its index.
        vg_status s = stored_block(dst, kSegmentRoom * f->segment_count, &block, &handle);
        if (vg_is_fatal(s) || !block)
            return s ? s : VG_POOL_NO_MEMORY;
        put32(q, handle);
        q += 4;
        for (uint16_t i = 0; i < f->segment_count; ++i) {
            const fvt_segment &seg = f->segments[i];
            put16(block, seg.run_count);
            block += 2;
            if (seg.run_count) {
                uint8_t *runs = nullptr;
                uint32_t run_handle = 0;
                s = stored_block(dst, kRunBytes * seg.run_count, &runs, &run_handle);
                if (vg_is_fatal(s) || !runs)
                    return s ? s : VG_POOL_NO_MEMORY;
                for (uint16_t r = 0; r < seg.run_count; ++r) {
                    put_native32(runs + kRunBytes * r, seg.runs[r].font);
                    put_native16(runs + kRunBytes * r + 4, seg.runs[r].chars);
                }
                put32(block, run_handle);
                block += 4;
            }
            put32(block, seg.text_length);
            uint8_t *text = nullptr;
            uint32_t text_handle = 0;
            if (seg.text_length) {
                s = stored_block(dst, seg.text_length, &text, &text_handle);
                if (vg_is_fatal(s) || !text)
                    return s ? s : VG_POOL_NO_MEMORY;
                std::memcpy(text, seg.text, seg.text_length);
            }
            put32(block + 4, text_handle);
            block += 8;
        }
    }
    // line.text is left out of the stored lines, as an address means nothing after reading back;
    // point_lines works it out again from segment and start.
    put16(q, f->line_count);
    q += 2;
    if (f->line_count) {
        uint8_t *block = nullptr;
        uint32_t handle = 0;
        vg_status s = stored_block(dst, kLineBytes * f->line_count, &block, &handle);
        if (vg_is_fatal(s) || !block)
            return s ? s : VG_POOL_NO_MEMORY;
        put32(q, handle);
        for (uint16_t l = 0; l < f->line_count; ++l, block += kLineBytes) {
            const fvt_line &line = f->lines[l];
            put16(block, line.segment);
            put16(block + 2, line.length);
            put16(block + 4, line.start);
            put16(block + 6, line.first_run);
            put16(block + 8, line.first_run_chars);
            put_sm32(block + 10, line.baseline);
            put_sm32(block + 14, line.width);
        }
    }
    return 0;
}

// Builds the text in dst from the stored part at p. Pointers and counts are cleared first and each
// count is set only when its array exists, so after a failure halfway the object can still go
// through free_text. The old pointers are overwritten, not freed, so f must not own a text on
// entry.
vg_status read_text(vg_context *src, const uint8_t *p, vg_context *dst, ymfvt_object *f)
{
    f->text_rect = {get_sm32(p), get_sm32(p + 4), get_sm32(p + 8), get_sm32(p + 12)};
    f->text_bounds = {get_sm32(p + 16), get_sm32(p + 20), get_sm32(p + 24), get_sm32(p + 28)};
    f->has_simple = p[32];
    f->has_lines = p[33];
    f->colour = p[34];
    f->alignment = p[35];
    f->clip = p[36];
    f->text_mode = int32_t(get32(p + 37));
    f->simple_text = nullptr;
    f->segments = nullptr;
    f->lines = nullptr;
    f->segment_count = 0;
    f->line_count = 0;
    if (f->has_simple) {
        f->font = get_native32(p + 41);
        f->baseline = get_sm32(p + 45);
        f->width = get_sm32(p + 49);
        uint16_t length = get16(p + 53);
        // One byte more than the length is asked for because the terminator is stored too; the
        // addition is done in unsigned int, so a length of 65535 does not wrap to 0.
        const uint8_t *text = read_block(src, get32(p + 55), length + 1u);
        if (!text)
            return VG_BAD_STORED_RECORD;
        if (alloc_copy(dst, reinterpret_cast<void **>(&f->simple_text), text, length + 1u))
            return VG_POOL_NO_MEMORY;
        // The terminator is set again here, whatever the stored last byte was, because the text is
        // later used as a C string.
        f->simple_text[length] = 0;
        f->simple_length = length;
        return 0;
    }
    const uint8_t *q = p + 41;
    uint16_t segments = get16(q);
    q += 2;
    if (segments) {
        // The size of the packed entries is unknown until they are read, so the block is fetched
        // without a length and room_at gives the bytes available from it. Every read below first
        // compares its position with that room.
        const uint8_t *block = read_block(src, get32(q), 0);
        q += 4;
        size_t room = block ? room_at(src, block) : 0;
        if (!block)
            return VG_BAD_STORED_RECORD;
        if (vg_alloc(dst, reinterpret_cast<void **>(&f->segments), segments * sizeof(fvt_segment)) != 0 ||
            !f->segments)
            return VG_POOL_NO_MEMORY;
        std::memset(f->segments, 0, segments * sizeof(fvt_segment));
        f->segment_count = segments;
        size_t at = 0;
        for (uint16_t i = 0; i < segments; ++i) {
            fvt_segment &seg = f->segments[i];
            if (at + 2 > room)
                return VG_BAD_STORED_RECORD;
            uint16_t runs = get16(block + at);
            at += 2;
            if (runs) {
                if (at + 4 > room)
                    return VG_BAD_STORED_RECORD;
                const uint8_t *stored = read_block(src, get32(block + at), kRunBytes * size_t(runs));
                at += 4;
                if (!stored)
                    return VG_BAD_STORED_RECORD;
                if (vg_alloc(dst, reinterpret_cast<void **>(&seg.runs), runs * sizeof(fvt_run)) != 0 || !seg.runs)
                    return VG_POOL_NO_MEMORY;
                // Set after the allocation, so a run count is never seen without its runs; until
                // then the cleared segment reads as having none.
                seg.run_count = runs;
                for (uint16_t r = 0; r < runs; ++r)
                    seg.runs[r] = {get_native32(stored + kRunBytes * r), get_native16(stored + kRunBytes * r + 4)};
            }
            if (at + 8 > room)
                return VG_BAD_STORED_RECORD;
            uint32_t length = get32(block + at);
            uint32_t handle = get32(block + at + 4);
            at += 8;
            if (length) {
                const uint8_t *text = read_block(src, handle, length);
                if (!text)
                    return VG_BAD_STORED_RECORD;
                if (alloc_copy(dst, reinterpret_cast<void **>(&seg.text), text, length))
                    return VG_POOL_NO_MEMORY;
                // The stored length includes the terminator, so the last byte is forced to zero
                // and not added. fvt_layout_text_runs counts on this when it takes one off
                // text_length.
                seg.text[length - 1] = 0;
                seg.text_length = length;
            }
        }
    }
    uint16_t lines = get16(q);
    q += 2;
    if (lines) {
        const uint8_t *block = read_block(src, get32(q), kLineBytes * size_t(lines));
        if (!block)
            return VG_BAD_STORED_RECORD;
        if (vg_alloc(dst, reinterpret_cast<void **>(&f->lines), lines * sizeof(fvt_line)) != 0 || !f->lines)
            return VG_POOL_NO_MEMORY;
        f->line_count = lines;
        // The text pointer stays null here and is filled by point_lines below, which also checks
        // the segment, start and run numbers just read.
        for (uint16_t l = 0; l < lines; ++l, block += kLineBytes)
            f->lines[l] = {get16(block),          get16(block + 2),      get16(block + 4),
                           get16(block + 6),      get16(block + 8),      get_sm32(block + 10),
                           get_sm32(block + 14),  nullptr};
    }
    return point_lines(f) ? vg_status(0) : vg_status(VG_BAD_STORED_RECORD);
}

}  // namespace

// The header class makes the target and converts its own part first, as the text part is placed
// behind it. Kinds 1 and 4 write the stored form, 2 and 5 read it, 3 copies one live object to
// another; for other kinds only the header's work is done.
vg_status ymfvt_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind)
{
    vg_status acc = 0;
    if (merge(acc, hfkast[VG_CLASS_HEADER].cn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        merge(acc, write_text(dst, F(o), static_cast<uint8_t *>(*result) + text_part_at(dst)));
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + text_part_at(src);
        // All 59 bytes of the simple form must be available, although the segmented form uses at
        // most 53, so read_text can take its fixed fields without checking each one.
        if (!fits(src, p, kTextPart)) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        merge(acc, read_text(src, p, dst, F(static_cast<vg_object *>(*result))));
    } else if (kind == 3) {
        // The plain fields are assigned before copy_text, which deals only with owned memory. A
        // new field in ymfvt_object must be added here as well as in write_text and read_text, or
        // it is lost when copied or swapped.
        ymfvt_object *from = F(o), *to = F(static_cast<vg_object *>(*result));
        to->text_rect = from->text_rect;
        to->text_bounds = from->text_bounds;
        to->font = from->font;
        to->baseline = from->baseline;
        to->width = from->width;
        to->simple_length = from->simple_length;
        to->has_simple = from->has_simple;
        to->has_lines = from->has_lines;
        to->colour = from->colour;
        to->alignment = from->alignment;
        to->clip = from->clip;
        to->text_mode = from->text_mode;
        merge(acc, copy_text(dst, from, to));
    }
    return acc;
}

vg_status gob_create_vgoh(vg_context *ctx, vg_object **out, void *record)
{
    return hfkast[VG_CLASS_HEADER].cr(ctx, out, record);
}

vg_status ymfvt_set(vg_context *ctx, vg_object *o, void *record, uint8_t record_class)
{
    return hfkast[VG_CLASS_HEADER].st(ctx, o, record, record_class);
}

vg_status ymfvt_get(vg_context *ctx, vg_object *o, void *record, uint8_t record_class)
{
    return hfkast[VG_CLASS_HEADER].gt(ctx, o, record, record_class);
}

vg_status ymfvt_free_attributes(vg_context *ctx, void *record)
{
    return hfkast[VG_CLASS_HEADER].cf(ctx, record);
}

vg_status ymfvt_not_applicable()
{
    return 0x5FFF0067u;
}

// The texts go first because their pointers live in the object, which must not be touched once the
// header's destroy has run.
vg_status ymfvt_destroy(vg_context *ctx, vg_object *o)
{
    free_text(ctx, F(o));
    return hfkast[VG_CLASS_HEADER].de(ctx, o);
}

// Lines and baselines need no change: aligned_start works from the rectangle's origin each time,
// so moving the rectangle moves the text. The bounds are moved as well because ymfvt_bounds copies
// them without computing them again.
vg_status ymfvt_move(vg_context *, vg_object *o, const vg_point *d)
{
    ymfvt_object *f = F(o);
    f->text_rect.x += d->x;
    f->text_rect.y += d->y;
    f->text_bounds.x += d->x;
    f->text_bounds.y += d->y;
    stale(o);
    return 0;
}

// Bit 1 refreshes the geometric rectangle and bit 2 the drawn one, which is derived from the
// geometric. With both bits the order matters, and with bit 2 alone the geometric rectangle must
// already be current.
vg_status ymfvt_bounds(vg_context *ctx, vg_object *o, int32_t kind)
{
    ymfvt_object *f = F(o);
    if (kind & 1) {
        o->geometric = f->text_bounds;
        o->flags &= uint8_t(~VG_FLAG_GEOMETRY_STALE);
    }
    if (kind & 2) {
        // Line width plus two pixels, split over both sides: a line width of 10 and a pixel of 3
        // units give 16, so the rectangle starts 8 units earlier and is 16 wider.
        int32_t d = f->shape.line_width + 2 * pixel_x(ctx), e = f->shape.line_width + 2 * pixel_y(ctx);
        o->drawn = {o->geometric.x - d / 2, o->geometric.y - e / 2, o->geometric.width + d, o->geometric.height + e};
        o->flags &= uint8_t(~VG_FLAG_DRAWN_STALE);
    }
    return 0;
}

vg_status ymfvt_centre(vg_context *, vg_object *o, vg_point *centre)
{
    const vg_rect &r = F(o)->text_rect;
    *centre = {r.x + r.width / 2, r.y + r.height / 2};
    return 0;
}

// The header maps the shape's colours; the text colour is mapped here for kind 1 only. It is an
// 8-bit index, so the map has to cover every value a field may hold, and just the low byte of the
// entry is kept.
vg_status ymfvt_map_colours(vg_context *ctx, vg_object *o, const uint16_t *map, int32_t kind)
{
    vg_status s = hfkast[VG_CLASS_HEADER].mp(ctx, o, map, kind);
    if (kind == 1)
        F(o)->colour = uint8_t(map[F(o)->colour] & 0xFF);
    return s;
}

vg_status ymfvt_control_points(vg_context *, vg_object *, int32_t *answer)
{
    *answer = 0;
    return 0;
}

// Replaces whichever form was present. The old text is freed before the new one is read, so text
// must not point into this object. Longer strings are cut to 65535 bytes, the most simple_length
// can hold. If the allocation fails the object is left with no text, which draws as nothing.
vg_status ymfvt_set_simple_text(vg_context *ctx, ymfvt_object *o, const char *text, uint32_t font, int32_t baseline,
                                int32_t width)
{
    free_text(ctx, o);
    size_t length = std::strlen(text);
    if (length > UINT16_MAX)
        length = UINT16_MAX;
    if (vg_alloc(ctx, reinterpret_cast<void **>(&o->simple_text), length + 1) != 0 || !o->simple_text)
        return VG_POOL_NO_MEMORY;
    std::memcpy(o->simple_text, text, length);
    o->simple_text[length] = 0;
    o->simple_length = uint16_t(length);
    o->font = font;
    o->baseline = baseline;
    o->width = width;
    o->has_simple = 1;
    o->has_lines = 0;
    return 0;
}

// Takes deep copies, so the caller keeps its arrays; they must not be this object's own, which are
// freed first. The text pointers in the given lines are ignored and set anew. A line outside its
// segment gives VG_BAD_STORED_RECORD with the copied arrays still held by the object, to be freed
// with it.
vg_status ymfvt_set_lines(vg_context *ctx, ymfvt_object *o, const fvt_segment *segments, uint16_t segment_count,
                          const fvt_line *lines, uint16_t line_count)
{
    free_text(ctx, o);
    // A borrowed view of the caller's arrays that lets copy_text serve both uses. The const_casts
    // hold because copy_text only reads its source, and this object must never be passed to
    // free_text.
    ymfvt_object from{};
    from.segments = const_cast<fvt_segment *>(segments);
    from.segment_count = segment_count;
    from.lines = const_cast<fvt_line *>(lines);
    from.line_count = line_count;
    o->has_simple = 0;
    o->has_lines = 1;
    return copy_text(ctx, &from, o);
}

namespace {

constexpr vg_status kNoFont = 0x9FFF0521u;
constexpr vg_status kNoMemory = 0xDFFF06A5u;
// The run buffers grow by this many entries at a time.
constexpr size_t kRunStep = 50;

bool right_to_left(const vg_context *ctx)
{
    return ctx->direction && (ctx->direction->flags & 1) && ctx->direction->layout == 2;
}

vg_point centre_of(const vg_rect &r)
{
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// The toolkit's character set, into which a context that converts its texts turns them for
// display; 0 when the toolkit does not say.
int32_t toolkit_charset(vg_context *ctx)
{
    ui_application_attrs a{};
    a.mask = 0x40;
    return uiapg(ctx->util.toolkit, &a) == 0 ? a.charset : 0;
}

// A context whose texts are in a multibyte set counts a run's characters in bytes through the
// language-support runtime; without a language handle texts are single-byte.
bool multibyte(const vg_context *ctx)
{
    return ctx->util.language && !ls_is_single_byte(ctx->util.language, ctx->util.language_env);
}

// The three vectors run in parallel and are passed to the toolkit as plain arrays with one count,
// so an entry must always be added to all of them.
void push_run(fvt_run_buffers *b, const char *text, int32_t length, ui_font *font)
{
    if (b->texts.size() == b->texts.capacity()) {
        b->texts.reserve(b->texts.size() + kRunStep);
        b->lengths.reserve(b->texts.capacity());
        b->fonts.reserve(b->texts.capacity());
    }
    b->texts.push_back(text);
    b->lengths.push_back(length);
    b->fonts.push_back(font);
}

// The bytes `used` of `chars` characters at `text` with `left` bytes before the segment's
// end, and the text to draw them from with its length: the segment's own, or a converted copy
// kept for release.
vg_status run_text(vg_context *ctx, const char *text, uint32_t left, uint32_t chars, fvt_run_buffers *b,
                   const char **out, int32_t *bytes, uint32_t *used)
{
    *out = text;
    // In a single-byte set characters and bytes are the same, so the count only needs limiting to
    // what is left of the segment.
    if (!multibyte(ctx)) {
        *used = std::min(chars, left);
        *bytes = int32_t(*used);
        return 0;
    }
    const ls_handle *language = ctx->util.language;
    ls_env *env = ctx->util.language_env;
    const size_t n = ls_bytes_of_chars(text, left, chars, language, env);
    *used = uint32_t(n);
    *bytes = int32_t(n);
    const int32_t target = toolkit_charset(ctx);
    // The text is drawn as it stands when conversion is off, there is nothing to convert, or the
    // toolkit's set is unknown or already the same. Missing display handles, a ratio of zero or
    // less and an empty conversion also fall back to the original bytes rather than fail.
    if (!ctx->util.convert_charsets || n == 0 || target == 0 || target == ls_charset_id(language))
        return 0;
    const ls_handle *display = ls_handle_of_charset(target, env);
    const int ratio = display ? ls_conversion_ratio(display, language, env) : 0;
    if (ratio <= 0)
        return 0;
    void *copy = nullptr;
    // The ratio bounds how far the text may grow: 10 bytes at a ratio of 3 get 31, with one spare
    // byte that ls_convert is not told about.
    if (vg_alloc(ctx, &copy, n * size_t(ratio) + 1) != 0 || !copy)
        return kNoMemory;
    const size_t converted = ls_convert(static_cast<char *>(copy), display, n * size_t(ratio), text, language, n, env);
    if (converted == 0) {
        vg_free(ctx, copy);
        return 0;
    }
    b->converted.push_back(static_cast<char *>(copy));
    *out = static_cast<const char *>(copy);
    *bytes = int32_t(converted);
    return 0;
}

// Measures the runs with the fonts drawn and brings the device width back to layout units
// at the zoom; the stored width stands when neither the zoom nor the context asks for it or
// neither the alignment nor the direction needs it.
vg_status measured_width(vg_context *ctx, const ymfvt_object *f, const vg_view_transform *view,
                         const char *const *texts, const int32_t *lengths, ui_font *const *fonts, int32_t count,
                         int32_t *width)
{
    const int16_t shift = int16_t(view->scale_exponent);
    const bool rtl = right_to_left(ctx);
    if (!((shift != 0 || !(ctx->text_options & 1)) && (rtl || (f->alignment & 6))))
        return 0;
    const int32_t device = uitxmc(ctx->util.toolkit, texts, lengths, fonts, count, 0, rtl ? 2 : 1);
    // The fonts drawn are already scaled by the zoom; the width in layout units is not.
    const vg_status s = vgunsc(device, view->x_denominator, view->x_numerator, int16_t(-shift), width);
    return vg_is_fatal(s) ? s : vg_status(0);
}

// The start point of a text of `width` at `baseline`, aligned in the text rectangle. A
// right-to-left text is placed by its right end, which the mirroring turns into its left.
vg_point aligned_start(const vg_context *ctx, const ymfvt_object *f, int32_t baseline, int32_t width)
{
    const bool rtl = right_to_left(ctx);
    const vg_rect &r = f->text_rect;
    int32_t x = r.x;
    switch (f->alignment & 7) {
    case 2: x += rtl ? (r.width + width) / 2 : (r.width - width) / 2; break;
    case 4: x += rtl ? width : r.width - width; break;
    default: x += rtl ? r.width : 0; break;
    }
    return {x, r.y + baseline};
}

// The point is turned about the rectangle's centre in layout units, then scaled to the device,
// then mirrored. The range is tested last, on the position really used, and keeps both values
// within the 16 bits of the text call; a text starting outside it is skipped without an error.
vg_status draw_runs(vg_context *ctx, const ymfvt_object *f, const vg_view_transform *view, vg_point p,
                    const fvt_run_buffers &runs)
{
    fvt_convert_point(f->shape.angle, centre_of(f->text_rect), &p);
    vg_point device{};
    const vg_status s = vgucpt(view, &p, &device, 1);
    if (vg_is_fatal(s))
        return s;
    if (right_to_left(ctx))
        device.x = ctx->direction->view_width - device.x;
    const vgu_toolkit_drawing *d = ctx->util.drawing ? ctx->util.drawing : vgu_toolkit_surface_drawing();
    if (d->text && !runs.texts.empty() && device.x >= -16384 && device.x <= 24574 && device.y >= -16384 &&
        device.y <= 16383)
        d->text(ctx->util.toolkit, runs.texts.data(), runs.lengths.data(), runs.fonts.data(),
                int32_t(runs.texts.size()), int16_t(device.x), int16_t(device.y), f->text_mode);
    return s;
}

// Clips the surface to the part of the text rectangle (its bounds when rotated) inside the
// area drawn; false when they do not meet.
bool clip_text(vg_context *ctx, const ymfvt_object *f, const vg_rect *area, const vg_view_transform *view,
               vg_status *acc)
{
    const vg_rect &t = f->shape.angle ? f->text_bounds : f->text_rect;
    // The meeting part runs from the larger start to the smaller end: a text from 0 to 100 and an
    // area from 50 to 200 leave 50 to 100. Rectangles that only touch count as not meeting.
    int32_t x1 = std::max(t.x, area->x), y1 = std::max(t.y, area->y);
    int32_t x2 = std::min(t.x + t.width, area->x + area->width);
    int32_t y2 = std::min(t.y + t.height, area->y + area->height);
    if (x2 <= x1 || y2 <= y1)
        return false;
    const vg_rect meet{x1, y1, x2 - x1, y2 - y1};
    vg_rect v{};
    if (merge(*acc, vgucrt(view, &meet, &v)))
        return false;
    int16_t ox = 0, oy = 0;
    uigrgo(ctx->util.toolkit, &ox, &oy);
    // Mirroring turns the right edge into the left, so the width is taken off too: in a view 800
    // wide, x 100 and width 50 become x 650.
    if (right_to_left(ctx))
        v.x = ctx->direction->view_width - v.width - v.x;
    // The surface's region origin is added because the clip is set relative to it, unlike the
    // converted rectangle.
    const int16_t clip[4] = {int16_t(v.x + ox), int16_t(v.y + oy), int16_t(v.width), int16_t(v.height)};
    uigrsc(ctx->util.toolkit, clip);
    return true;
}

// The fill and the edge: a rotated text's follow its turned rectangle; an upright one's edge
// is framed in the style of its style bits when it has one.
vg_status draw_box(vg_context *ctx, const ymfvt_object *f, const vg_view_transform *view)
{
    vg_status acc = 0;
    vg_point corners[4];
    const bool rotated = f->shape.angle != 0;
    if (rotated) {
        const vg_point centre = centre_of(f->text_rect);
        if (merge(acc, vgucrr(&centre, f->shape.angle, &f->text_rect, corners)))
            return acc;
    }
    if (f->shape.fill_pattern != 255 &&
        (merge(acc, apply_fill(ctx, &f->shape)) ||
         merge(acc, rotated ? vguifp(&ctx->util, corners, 4, nullptr, view) : vguifr(&ctx->util, &f->text_rect, view))))
        return acc;
    if (f->shape.edge_pattern != 255) {
        const int32_t frame = f->shape.drawing_styles & 0x38;
        if (merge(acc, apply_edge(ctx, &f->shape, view)))
            return acc;
        merge(acc, rotated ? vguipg(&ctx->util, corners, 4, nullptr, view)
                   : frame ? vguifm(&ctx->util, &f->text_rect, frame, view)
                           : vguirt(&ctx->util, &f->text_rect, view));
    }
    return acc;
}

}  // namespace

// Besides freeing the converted copies it empties the run arrays, whose entries may point into
// them. The capacity is kept for the next line.
void fvt_release_runs(vg_context *ctx, fvt_run_buffers *runs)
{
    for (char *copy : runs->converted)
        vg_free(ctx, copy);
    runs->converted.clear();
    runs->texts.clear();
    runs->lengths.clear();
    runs->fonts.clear();
}

// Fills the buffers for one line. It empties the run arrays but not the converted copies, so
// callers must call fvt_release_runs after each line, also when this fails, since earlier runs may
// already have made copies.
vg_status fvt_layout_text_runs(vg_context *ctx, const ymfvt_object *f, const fvt_line *line,
                               const vg_view_transform *view, fvt_run_buffers *runs)
{
    runs->texts.clear();
    runs->lengths.clear();
    runs->fonts.clear();
    const fvt_segment &seg = f->segments[line->segment];
    // The bytes of the segment's text from the line's start to its terminator.
    uint32_t bytes_left = seg.text_length - 1u - line->start;
    uint32_t chars_left = line->length, at = 0;
    for (uint16_t r = line->first_run; r < seg.run_count && chars_left > 0; ++r) {
        // A line may begin inside a run, so its first run uses the line's own count and later ones
        // the segment's, each limited to what the line still needs. With length 10,
        // first_run_chars 4 and a next run of 8, it takes 4 and then 6.
        const uint32_t take =
            std::min<uint32_t>(r == line->first_run ? line->first_run_chars : seg.runs[r].chars, chars_left);
        ui_font *font = nullptr;
        vg_status s = fvt_resolve_font(ctx, seg.runs[r].font, view, &font);
        if (s)
            return s;
        const char *text = nullptr;
        int32_t bytes = 0;
        uint32_t used = 0;
        if ((s = run_text(ctx, line->text + at, bytes_left - at, take, runs, &text, &bytes, &used)) != 0)
            return s;
        push_run(runs, text, bytes, font);
        // The segment's own bytes, not the converted copy's, lead to the next run.
        at += used;
        chars_left -= take;
    }
    return 0;
}

// Gives the start point of the simple text, unrotated and in layout units. The font must be the
// one resolved for the same view, as measured_width undoes that view's scaling.
vg_status fvt_measure_text_width(vg_context *ctx, const ymfvt_object *f, const vg_view_transform *view,
                                 ui_font *font, vg_point *out)
{
    const char *text = f->simple_text;
    const int32_t length = f->simple_length;
    int32_t width = f->width;
    const vg_status s = measured_width(ctx, f, view, &text, &length, &font, 1, &width);
    if (vg_is_fatal(s))
        return s;
    *out = aligned_start(ctx, f, f->baseline, width);
    return 0;
}

vg_status fvt_measure_text_chars(vg_context *ctx, const ymfvt_object *f, const fvt_line *line,
                                 const vg_view_transform *view, const fvt_run_buffers *runs, vg_point *out)
{
    int32_t width = line->width;
    const vg_status s = measured_width(ctx, f, view, runs->texts.data(), runs->lengths.data(), runs->fonts.data(),
                                       int32_t(runs->texts.size()), &width);
    if (vg_is_fatal(s))
        return s;
    *out = aligned_start(ctx, f, line->baseline, width);
    return 0;
}

// Angle 0 leaves the point exactly as it is, which spares upright texts any rounding.
void fvt_convert_point(int16_t rotation, vg_point centre, vg_point *point)
{
    if (rotation)
        vgucrp(&centre, rotation, point, point);
}

// reference is an index into the context's font table; a missing table, an index past its end or
// an empty entry gives kNoFont with a null font. A null view means no zoom.
vg_status fvt_resolve_font(vg_context *ctx, uint32_t reference, const vg_view_transform *view, ui_font **out)
{
    *out = nullptr;
    ui_font *font = nullptr;
    if (ctx->fonts && reference < ctx->fonts->count)
        font = static_cast<ui_font *>(ctx->fonts->entries[reference].font);
    if (!font)
        return kNoFont;
    ut_context *tk = ctx->util.toolkit;
    auto *device = static_cast<ui_surface *>(ctx->current_surface);
    const int16_t shift = view ? int16_t(view->scale_exponent) : 0;
    // Without zoom the table's font is fitted to the current surface, or used directly when there
    // is none. If fitting gives nothing, the lookup below tries the table's font again by its
    // description.
    if (shift == 0 && device)
        font = uifnre(tk, font, device);
    if (shift != 0 || !font) {
        ui_font_request r{};
        r.mask = 0x4FF;
        ui_font *described = font ? font : static_cast<ui_font *>(ctx->fonts->entries[reference].font);
        if (uifng(tk, described, &r) != 0)
            return kNoFont;
        if (shift != 0 && r.size > 0) {
            // The size is scaled by a power of two: 12 with exponent 2 becomes 48, with -1 it
            // becomes 6. Widening to 64 bits and limiting the shifts to below 32 keeps them
            // defined, and a result that is too large is capped at INT32_MAX.
            const int64_t size = shift > 0 ? (shift >= 31 ? INT64_MAX : int64_t(r.size) << shift)
                                           : int64_t(r.size) >> std::min(-shift, 31);
            r.size = int32_t(std::min<int64_t>(size, INT32_MAX));
        }
        if (device) {
            r.mask |= 0x1;
            r.surface = device;
        }
        font = uifnlk(tk, &r);
        // The request is released only after the lookup, which still uses what uifng filled in.
        uifnf(tk, &r);
    }
    if (!font)
        return kNoFont;
    *out = font;
    return 0;
}

// The box is drawn before the clip is set, so the field's clipping affects the text alone. Returns
// VG_HIDDEN without drawing for hidden objects.
vg_status ymfvt_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    ymfvt_object *f = F(o);
    vg_status acc = 0;
    if (merge(acc, draw_box(ctx, f, view)))
        return acc;
    int16_t saved_clip[4];
    const bool clipped = f->clip && area;
    if (clipped) {
        uigrgc(ctx->util.toolkit, saved_clip);
        // No restore is needed on this return, because clip_text sets the clip as its very last
        // step and so has not changed it when it answers false.
        if (!clip_text(ctx, f, area, view, &acc))
            return acc;
    }
    int32_t colour = toolkit_colour(ctx, f->colour);
    // A negative answer means there is no colour to set, and the toolkit's current one stays in
    // use.
    if (colour >= 0)
        uigrsf(ctx->util.toolkit, colour);
    fvt_run_buffers runs;
    if (f->has_simple && f->simple_text) {
        ui_font *font = nullptr;
        vg_status s = fvt_resolve_font(ctx, f->font, view, &font);
        merge(acc, s);
        vg_point p{};
        // s is tested by itself as well, since any status other than 0 from the font lookup leaves
        // font null, whether or not merge treats it as a reason to stop.
        if (!s && !merge(acc, fvt_measure_text_width(ctx, f, view, font, &p))) {
            push_run(&runs, f->simple_text, f->simple_length, font);
            merge(acc, draw_runs(ctx, f, view, p, runs));
        }
    } else {
        for (uint16_t l = 0; l < f->line_count; ++l) {
            const fvt_line &line = f->lines[l];
            if (line.length == 0)
                continue;
            vg_status s = fvt_layout_text_runs(ctx, f, &line, view, &runs);
            vg_point p{};
            const bool stop = merge(acc, s) || s || merge(acc, fvt_measure_text_chars(ctx, f, &line, view, &runs, &p)) ||
                              merge(acc, draw_runs(ctx, f, view, p, runs));
            // Released before stop is examined, so copies made for a line that failed are freed
            // too.
            fvt_release_runs(ctx, &runs);
            if (stop)
                break;
        }
    }
    if (clipped)
        uigrsc(ctx->util.toolkit, saved_clip);
    return acc;
}

// Takes the same steps as ymfvt_draw for each text but gives it to visit, with no box, clipping,
// colour or hidden check. The arrays in fvt_drawn_line are only good during the call, as they are
// emptied and the converted copies freed afterwards; a visitor that wants to keep them must copy.
vg_status fvt_walk_lines(vg_context *ctx, const ymfvt_object *f, const vg_view_transform *view,
                         vg_status (*visit)(void *user, const fvt_drawn_line &line), void *user)
{
    vg_status acc = 0;
    fvt_run_buffers runs;
    // The point passed on is rotated but still in layout units, before the view's scaling and any
    // mirroring. False means that merge stopped on the visitor's status, which ends the walk and
    // is returned.
    auto one = [&](vg_point p) {
        fvt_convert_point(f->shape.angle, centre_of(f->text_rect), &p);
        const fvt_drawn_line line{runs.texts.data(), runs.lengths.data(), runs.fonts.data(), int32_t(runs.texts.size()), p};
        return !merge(acc, visit(user, line));
    };
    if (f->has_simple && f->simple_text) {
        ui_font *font = nullptr;
        vg_point p{};
        if (merge(acc, fvt_resolve_font(ctx, f->font, view, &font)) || !font ||
            merge(acc, fvt_measure_text_width(ctx, f, view, font, &p)))
            return acc;
        push_run(&runs, f->simple_text, f->simple_length, font);
        one(p);
        return acc;
    }
    for (uint16_t l = 0; l < f->line_count; ++l) {
        const fvt_line &line = f->lines[l];
        if (line.length == 0)
            continue;
        vg_status s = fvt_layout_text_runs(ctx, f, &line, view, &runs);
        vg_point p{};
        const bool stop = merge(acc, s) || s || merge(acc, fvt_measure_text_chars(ctx, f, &line, view, &runs, &p)) ||
                          !one(p);
        fvt_release_runs(ctx, &runs);
        if (stop)
            break;
    }
    return acc;
}
