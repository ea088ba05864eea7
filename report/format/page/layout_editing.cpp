// Layout objects in an editor display: a definition's settings applied to its graphic object,
// and what the user changed read back into the definition. Read-back always rewrites the
// point block (NUM_POINTS and POINTS) in the full form of its class, so a definition that has
// been through an editor carries its exact geometry there, and looks go back through the
// module's display tags, found by look, so that an unchanged look keeps its tag.
//
//   gob_apply_*_settings, gob_cb_apply_text_object   definition -> object, per class
//   gob_cb_read_*_object                              object -> definition, per class
//   gob_resolve_font, gob_read_font_attributes        display tag <-> toolkit font
//   disp_apply_by_class, disp_read_back_by_class      the dispatch by class number 3 to 9
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "definition.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "editor_classes.h"
#include "layout_editing.h"
#include "layout_graphics.h"
#include "run_context.h"
#include "ut_context.h"
#include "k25_messages.h"

namespace {

// Indexes into the twenty-entry attributes array of a display tag. They must stay below 20, the
// size tag_look copies, and each one has to be the same slot when a definition is applied and when
// it is read back.
enum { TAG_TEXTFORE = 1, TAG_LINEPAT = 3, TAG_LINEFORE = 4, TAG_LINEBACK = 5, TAG_FILLPAT = 6, TAG_FILLFORE = 7,
       TAG_FILLBACK = 8, TAG_KERNING = 16, TAG_DASH = 17, TAG_CAP = 18, TAG_JOIN = 19 };

// A status counts as a failure only from 0xC0000000 up, that is with both top bits set. Smaller
// nonzero values such as 1 are not failures by this test, which lets gob_apply_image_settings tell
// a refused import from an error.
bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

// A graphics failure becomes the run's pending error of kind 8, shown once.
vg_status graphics_failure(run_context *rc, vg_status s)
{
    // The status comes back unchanged whether or not it failed, so callers can wrap their last
    // graphics call in this and return the result directly.
    if (failed(s)) {
        err_set_pending(rc, 8, s);
        err_report_pending(rc);
    }
    return s;
}

// A failure of the definition manager is already pending: shown once, and its code returned.
vg_status definition_failure(run_context *rc)
{
    err_report_pending(rc);
    // The fallback of 1 keeps the result nonzero even when no code is pending, so a caller that
    // tests for nonzero still stops.
    return rc->pending_code ? rc->pending_code : 1;
}

bool is_boilerplate(const defobj_header *d)
{
    return d->kind == DEFK_BOILERPLATE;
}

// The cast is valid only for a header that opens a boilerplate, so the kind is checked first. Any
// other kind gives null, and callers use that to skip the boilerplate fields.
defobj_boilerplate *boilerplate(defobj_header *d)
{
    return is_boilerplate(d) ? reinterpret_cast<defobj_boilerplate *>(d) : nullptr;
}

// Reads an integer column by name. The value starts at 0, so that is the result if the getter
// leaves it unset; signed columns are cast back by the caller.
uint32_t stored(run_context *rc, defobj_header *d, const char *column)
{
    uint32_t v = 0;
    defobj_stored_int_get(rc, d, column, &v);
    return v;
}

// The point block of a boilerplate as words; empty for other kinds or without points.
std::vector<int32_t> points_of(run_context *rc, defobj_header *d, uint32_t *num_points)
{
    *num_points = 0;
    std::vector<int32_t> words;
    defobj_boilerplate *b = boilerplate(d);
    if (!b || !b->points)
        return words;
    // The block holds NUM_POINTS pairs of words, whatever the class reads of them.
    *num_points = b->num_points;
    // Widened before the multiplication so that a large point count cannot wrap in 32 bits. Three
    // points, for example, give six words.
    const size_t size = size_t(b->num_points) * 2;
    // The words are copied out so that the block is locked only for the copy. If the lock gives
    // null, the vector stays empty while num_points keeps the stored count, so callers also check
    // the size of the vector.
    if (const auto *p = static_cast<const int32_t *>(defmem_lock(rc, b->points))) {
        words.assign(p, p + size);
        defmem_unlock(rc, b->points);
    }
    return words;
}

// A word beyond the end of a short or absent block reads as 0, so the apply methods can ask for
// fixed positions without checking the length first.
int32_t word(const std::vector<int32_t> &w, size_t i)
{
    return i < w.size() ? w[i] : 0;
}

// The rectangle by the point-block rule: from POINTS when NUM_POINTS is the class's full
// form, else from X, Y, WD, HT.
vg_rect rectangle_of(defobj_header *d, const std::vector<int32_t> &w, uint32_t num_points, uint32_t full)
{
    // Both the count and the real length must fit. An oval (full form 3) with NUM_POINTS 1 keeps
    // its rectangle in the header, and its single pair holds the radii instead.
    if (num_points == full && w.size() >= 4)
        return {w[0], w[1], w[2], w[3]};
    return {d->x, d->y, d->wd, d->ht};
}

// POINTS rewritten with the words and NUM_POINTS set; false when memory failed (pending).
bool store_points(run_context *rc, defobj_header *d, const int32_t *words, size_t count, uint32_t num_points)
{
    defobj_boilerplate *b = boilerplate(d);
    // Only a boilerplate has a point block, so for other kinds there is nothing to store and that
    // counts as success.
    if (!b)
        return true;
    const size_t size = count * sizeof(int32_t);
    // An empty list still asks for 4 bytes, so a polygon without points keeps a real block and no
    // request is made for zero bytes. A rectangle asks for 16 bytes: four words, stored with
    // NUM_POINTS 2.
    defhandle *h = b->points ? defmem_realloc(rc, b->points, size ? size : 4) : defmem_alloc(rc, size ? size : 4);
    if (!h)
        return false;
    // The handle is replaced only once the allocation has succeeded; on failure the definition
    // keeps its old handle and its old count.
    b->points = h;
    if (auto *p = static_cast<int32_t *>(defmem_lock(rc, h))) {
        if (count)
            std::memcpy(p, words, size);
        defmem_unlock(rc, h);
    }
    b->num_points = num_points;
    return true;
}

// A private copy of what a display tag says, so that callers can work with the look after the tag
// is unlocked. Everything starts at zero, which is also the look of a definition without a tag.
struct tag_look {
    uint16_t attributes[20]{};
    int32_t penwid = 0;
    uint32_t add_flags = 0;
    std::string face;
    bool has_face = false;
};

tag_look look_of(run_context *rc, defhandle *tag)
{
    tag_look l;
    if (!tag)
        return l;
    if (auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, tag))) {
        // Copies all twenty entries by the size of the destination, so the array here must not be
        // larger than the one in the tag.
        std::memcpy(l.attributes, t->attributes, sizeof l.attributes);
        l.penwid = t->penwid;
        l.add_flags = t->add_flags;
        // has_face separates a tag that names a face from one that doesn't; gob_resolve_font puts
        // its default face in place of a missing or empty one.
        if (t->cm_bord)
            l.face = defmem_text(rc, t->cm_bord, &l.has_face);
        defmem_unlock(rc, tag);
    }
    return l;
}

// Moves the edge and fill slots of the look into the object record, narrowing each to 8 bits.
// gob_read_drawing_attributes does the reverse slot by slot, so a slot added here must be added
// there too, or the edit is lost on read-back.
void set_edge_and_fill(vgoh_record &r, const tag_look &l)
{
    r.edge_colour = uint8_t(l.attributes[TAG_LINEFORE]);
    r.edge_background = uint8_t(l.attributes[TAG_LINEBACK]);
    r.edge_pattern = uint8_t(l.attributes[TAG_LINEPAT]);
    r.fill_colour = uint8_t(l.attributes[TAG_FILLFORE]);
    r.fill_background = uint8_t(l.attributes[TAG_FILLBACK]);
    r.fill_pattern = uint8_t(l.attributes[TAG_FILLPAT]);
    r.dash = uint8_t(l.attributes[TAG_DASH]);
    r.cap = uint8_t(l.attributes[TAG_CAP]);
    r.join = uint8_t(l.attributes[TAG_JOIN]);
}

ut_context *toolkit(vg_context *ctx)
{
    return ctx->util.toolkit;
}

defhandle *module_of(run_context *rc)
{
    return rc->current_module;
}

}  // namespace

// Sets the part of the object that all drawn classes share: line, fill, rotation and 3D style. The
// shape and text methods call it before they set their own class part; images do not, because they
// read the tag's flags in another way.
vg_status gob_apply_drawing_attributes(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    const tag_look l = look_of(rc, d->display_tag);
    vgoh_record r{};
    // Thirteen bits are set, as many as the fields filled in below; a field added to this step
    // needs its bit in the mask as well.
    r.mask = 0x1FFF;
    r.line_width = l.penwid;
    // The angle is stored as an unsigned 16-bit pattern and gets its sign back here: a stored
    // 65446 becomes -90. Definitions that are not boilerplates have no ROTANGLE and are not
    // rotated.
    r.angle = is_boilerplate(d) ? int16_t(stored(rc, d, "ROTANGLE")) : int16_t(0);
    set_edge_and_fill(r, l);
    r.transfer = 0;
    // Only the bits 0x38 of the flags are the 3D style. The low three bits carry dither and render
    // mode for images, so they are masked off.
    r.style_3d = uint8_t(l.add_flags & 0x38);
    return graphics_failure(rc, vgohst(ctx, o, &r, VG_CLASS_HEADER));
}

// The full form of a rectangle is two pairs: x, y, then width, height. With any other count the
// header's X, Y, WD and HT are used.
vg_status gob_apply_rect_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    vg_status s = gob_apply_drawing_attributes(rc, ctx, o, d);
    if (failed(s))
        return s;
    uint32_t n = 0;
    const std::vector<int32_t> w = points_of(rc, d, &n);
    vgor_record r{};
    r.mask = 0x1;
    r.box = rectangle_of(d, w, n, 2);
    return graphics_failure(rc, hfkast[VG_CLASS_RECTANGLE].st(ctx, o, &r, VG_CLASS_RECTANGLE));
}

vg_status gob_apply_vgoo_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    vg_status s = gob_apply_drawing_attributes(rc, ctx, o, d);
    if (failed(s))
        return s;
    uint32_t n = 0;
    const std::vector<int32_t> w = points_of(rc, d, &n);
    // In the full form the rectangle takes words 0 to 3 and the radii follow in 4 and 5. In the
    // short form the radii are words 0 and 1, so the same test must choose both the rectangle and
    // the radii.
    const bool all = n == 3 && w.size() >= 6;
    vgoo_record r{};
    r.mask = 0x3;
    r.box = rectangle_of(d, w, n, 3);
    r.rx = all ? w[4] : word(w, 0);
    r.ry = all ? w[5] : word(w, 1);
    return graphics_failure(rc, hfkast[VG_CLASS_OVAL].st(ctx, o, &r, VG_CLASS_OVAL));
}

vg_status gob_apply_arc_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    vg_status s = gob_apply_drawing_attributes(rc, ctx, o, d);
    if (failed(s))
        return s;
    uint32_t n = 0;
    const std::vector<int32_t> w = points_of(rc, d, &n);
    // Laid out like the oval, with the start and end angles in place of the radii: words 4 and 5
    // in the full form, otherwise words 0 and 1.
    const bool all = n == 3 && w.size() >= 6;
    vgoa_record r{};
    r.mask = 0x7;
    r.rect = rectangle_of(d, w, n, 3);
    r.start = int16_t(all ? w[4] : word(w, 0));
    r.end = int16_t(all ? w[5] : word(w, 1));
    r.closed = uint8_t(stored(rc, d, "CLOSE"));
    r.fill_shape = uint8_t(stored(rc, d, "ARCFILL"));
    return graphics_failure(rc, hfkast[VG_CLASS_ARC].st(ctx, o, &r, VG_CLASS_ARC));
}

// A line has no fallback to the header's rectangle: its end points come from the point block
// alone, and missing words put an end at 0.
vg_status gob_apply_line_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    vg_status s = gob_apply_drawing_attributes(rc, ctx, o, d);
    if (failed(s))
        return s;
    uint32_t n = 0;
    const std::vector<int32_t> w = points_of(rc, d, &n);
    vgol_record r{};
    r.mask = 0x7;
    r.p1 = {word(w, 0), word(w, 1)};
    r.p2 = {word(w, 2), word(w, 3)};
    r.arrowheads = uint8_t(stored(rc, d, "ARROWSTYLE"));
    return graphics_failure(rc, hfkast[VG_CLASS_LINE].st(ctx, o, &r, VG_CLASS_LINE));
}

vg_status gob_apply_polygon_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    vg_status s = gob_apply_drawing_attributes(rc, ctx, o, d);
    if (failed(s))
        return s;
    uint32_t n = 0;
    const std::vector<int32_t> w = points_of(rc, d, &n);
    // The count is cut to the pairs really read. If the block could not be locked, the vector is
    // empty and the count becomes 0, so the copy loop does not read past the end.
    n = std::min<uint32_t>(n, uint32_t(w.size() / 2));
    vg_point *copy = nullptr;
    // The points go into memory from the graphics context's pool, as the class's set method takes
    // a vg_point array. With no points nothing is allocated, and the record carries a null pointer
    // with count 0.
    if (n && (vg_alloc(ctx, reinterpret_cast<void **>(&copy), n * sizeof(vg_point)) != 0 || !copy))
        return graphics_failure(rc, VG_POOL_NO_MEMORY);
    for (uint32_t i = 0; i < n; ++i)
        copy[i] = {w[2 * i], w[2 * i + 1]};
    vgop_record r{};
    r.mask = 0x7;
    r.points = copy;
    r.count = n;
    r.closed = stored(rc, d, "CLOSE");
    s = hfkast[VG_CLASS_POLYGON].st(ctx, o, &r, VG_CLASS_POLYGON);
    // The copy is released whether or not the set call succeeded, and before the status is looked
    // at, so neither way out leaks it.
    if (copy)
        vg_free(ctx, copy);
    return graphics_failure(rc, s);
}

// The picture is the image file the definition holds, imported in 64000-byte blocks; without
// one, or when the import is refused, the object is named in message 32750 and stays without
// image attributes.
vg_status gob_apply_image_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    defobj_boilerplate *b = boilerplate(d);
    // Returns 0, so a picture that cannot be shown is reported to the user but does not stop the
    // caller from applying the remaining objects.
    auto report_missing = [&] {
        const std::string name = d->name ? defmem_text(rc, d->name) : std::string();
        err_set_message_arg(rc, 0, name.c_str(), 1);
        err_report_message(rc, K25_PICTURE_OF_CANNOT_BE_SHOWN, nullptr);
        return vg_status(0);
    };
    if (!b || !b->drawing || !b->drawing_len)
        return report_missing();
    const auto *bytes = static_cast<const uint8_t *>(defmem_lock(rc, b->drawing));
    if (!bytes)
        return definition_failure(rc);
    const uint32_t length = b->drawing_len;
    // The tail points at the link to be filled next, so each piece is appended in file order
    // without walking the chain.
    vg_image_piece *chain = nullptr, **tail = &chain;
    vg_status s = 0;
    for (uint32_t at = 0; at < length && !failed(s); at += VG_IMAGE_PIECE) {
        // Each block is allocated at full size but the last is filled only in part. A file of
        // 150000 bytes gives pieces of 64000, 64000 and 22000 bytes; the total length passed to
        // vgoias tells where the data ends.
        const uint32_t n = std::min<uint32_t>(VG_IMAGE_PIECE, length - at);
        vg_image_piece *piece = nullptr;
        if (vg_alloc(ctx, reinterpret_cast<void **>(&piece), sizeof *piece) != 0 || !piece) {
            s = VG_POOL_NO_MEMORY;
            break;
        }
        *piece = {};
        *tail = piece;
        tail = &piece->next;
        // The piece is already in the chain when its block is requested, so if this allocation
        // fails the piece is still released with the chain below.
        if (vg_alloc(ctx, reinterpret_cast<void **>(&piece->block), VG_IMAGE_PIECE) != 0 || !piece->block)
            s = VG_POOL_NO_MEMORY;
        else
            std::memcpy(piece->block, bytes + at, n);
    }
    // The file's bytes have been copied into the pieces, so the definition's block need not stay
    // locked during the import.
    defmem_unlock(rc, b->drawing);
    uint16_t index = 0;
    if (!failed(s))
        s = vgoias(ctx, &index, chain, length);
    // Freed before the status is tested, so the full chain, a partly built one and an empty one
    // all go the same way.
    vg_image_pieces_free(ctx, chain);
    if (failed(s))
        return graphics_failure(rc, s);
    // A status that is nonzero yet not a failure means the import was refused: the user gets the
    // message, and no error becomes pending.
    if (s)
        return report_missing();
    uint32_t n = 0;
    const std::vector<int32_t> w = points_of(rc, d, &n);
    const tag_look l = look_of(rc, d->display_tag);
    vgoi_record r{};
    r.mask = 63;
    r.index = index;
    // The full form is four pairs: window position, window size, origin, and picture size.
    r.window = {word(w, 0), word(w, 1), word(w, 2), word(w, 3)};
    r.origin = {word(w, 4), word(w, 5)};
    // With fewer than four pairs there is no picture size, so the window's own size is used. With
    // NUM_POINTS 2 and a window of 200 by 100, the picture is 200 by 100 as well.
    r.width = n < 4 ? word(w, 2) : word(w, 6);
    r.height = n < 4 ? word(w, 3) : word(w, 7);
    // The flags pack dither in bit 0 and render mode in bits 1 and 2. Flags of 5 mean dither 1 and
    // render mode 2; gob_cb_read_image_object builds the same number as 1 + 2 * 2.
    r.render_mode = uint16_t((l.add_flags >> 1) & 3);
    r.dither = uint8_t(l.add_flags & 1);
    s = hfkast[VG_CLASS_IMAGE].st(ctx, o, &r, VG_CLASS_IMAGE);
    if (failed(s))
        return graphics_failure(rc, s);
    // The object now uses this image, so its entry in the context's table counts one more user.
    // The index is checked against the table, and an empty slot is passed over.
    if (ctx->images && index < ctx->images->count && ctx->images->entries[index])
        ++ctx->images->entries[index]->references;
    return s;
}

// Turns a display tag into a toolkit font and a text colour. Lookups are tried in turn until one
// gives a font, ending with the context's default font, and the result is 0 even when none of them
// matched.
vg_status gob_resolve_font(run_context *rc, vg_context *ctx, ui_font **font, uint8_t *colour, defhandle *tag)
{
    *font = nullptr;
    *colour = 0;
    const tag_look l = look_of(rc, tag);
    const std::string face = l.has_face && !l.face.empty() ? l.face : std::string("Courier New");
    // The toolkit takes a field only with a value in its range: a tag's zero means "any".
    ui_font_request want{};
    want.surface = static_cast<ui_surface *>(ctx->current_surface);
    want.face = ui_string{const_cast<char *>(face.c_str()), int32_t(face.size()), 0};
    want.size = l.attributes[DEFTAG_FONTSIZE];
    want.style = l.attributes[DEFTAG_FONTSTYLE];
    want.weight = l.attributes[DEFTAG_FONTWEIGHT];
    want.width = l.attributes[DEFTAG_CHARWIDTH];
    want.unsupported_when_clear = l.attributes[TAG_KERNING];
    want.charset = l.attributes[DEFTAG_CHARSET];
    // Face and style are asked for in every request, so a style of 0 is a real demand; the other
    // fields join only when they hold a usable value. A tag with weight 5 and nothing else, on a
    // context without a surface, gives 0x2 + 0x8 + 0x10 = 0x1A.
    want.mask = 0x2 | 0x8 | (want.surface ? 0x1u : 0u) | (want.size > 0 ? 0x4u : 0u) |
                (want.weight >= 1 && want.weight <= 9 ? 0x10u : 0u) | (want.width >= 1 && want.width <= 9 ? 0x20u : 0u) |
                (want.unsupported_when_clear ? 0x80u : 0u) | (want.charset ? 0x400u : 0u);
    ut_context *tk = toolkit(ctx);
    // The parameter form of an interactive program looks its fonts up through the alias file,
    // as the toolkit items beside them do.
    const bool interactive = rc->program_type == 2 || rc->program_type == 5 || rc->program_type == 7;
    if (interactive && ctx->class_count == GOB_EDITOR_CLASS_COUNT)
        *font = uifnmlk(tk, &want, nullptr);
    // The plain lookup serves the other programs and also catches a name that the alias lookup did
    // not resolve.
    if (!*font)
        *font = uifnlk(tk, &want);
    if (!*font && rc->ca->langp) {
        // A last try with the character set of the current language, for a font that does not
        // exist in the one the tag asked for.
        want.charset = rc->ca->langp->charset_id;
        *font = uifnlk(tk, &want);
    }
    if (!*font)
        *font = static_cast<ui_font *>(ctx->default_font);
    *colour = uint8_t(l.attributes[TAG_TEXTFORE]);
    return 0;
}

// Builds the text from the definition's segments: each segment becomes one run with its own font
// and colour, and all runs sit in a single line. Wrapping to the box is left to the object, which
// is why gob_cb_read_text_object later has to join wrapped runs again.
vg_status gob_cb_apply_text_object(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    vg_status s = gob_apply_drawing_attributes(rc, ctx, o, d);
    if (failed(s))
        return s;
    defobj_boilerplate *b = boilerplate(d);
    std::vector<vgot_attribute_run> runs;
    std::vector<std::string> texts;
    const int32_t segments = b && b->segments ? calpnitems(rc->ca, b->segments) : 0;
    // Needed for correctness, not just speed: each run points into a string of this vector. If the
    // vector grew, its strings would move, and a short string holds its characters inside itself,
    // so earlier runs would point at dead memory.
    texts.reserve(size_t(segments));
    for (int32_t i = 0; i < segments; ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, b->segments, i));
        auto *seg = static_cast<defobj_text *>(defmem_lock(rc, h));
        if (!seg)
            return definition_failure(rc);
        // Text and tag are taken out while the segment is locked, because both are used after the
        // unlock.
        texts.push_back(seg->text ? defmem_text(rc, seg->text) : std::string());
        defhandle *tag = seg->h.display_tag;
        defmem_unlock(rc, h);
        vgot_attribute_run run{};
        run.text = texts.back().empty() ? nullptr : texts.back().data();
        run.length = uint32_t(texts.back().size());
        gob_resolve_font(rc, ctx, reinterpret_cast<ui_font **>(&run.font), &run.colour, tag);
        runs.push_back(run);
    }
    // The line only points at the runs, so it is made after the last push_back. It, the runs and
    // the texts must all live until the set call below.
    vgot_attribute_line line{runs.data(), uint32_t(runs.size())};
    uint32_t n = 0;
    const std::vector<int32_t> w = points_of(rc, d, &n);
    const vg_rect box = rectangle_of(d, w, n, 2);
    vgot_record r{};
    r.mask = runs.empty() ? 0xFFFFu : 0xF7FFu;
    r.lines = runs.empty() ? nullptr : &line;
    r.line_count = runs.empty() ? 0 : 1;
    r.colour = -1;
    r.anchor = {box.x, box.y};
    r.wrap_width = box.width;
    r.wrap_height = box.height;
    const int32_t spacing = b ? int32_t(stored(rc, d, "SPACING")) : -1;
    // The negative values -1, -2 and -3 select the built-in spacing modes 0, 1 and 2; any other
    // number is a custom spacing. A stored 14 gives mode 3 with custom spacing 14.
    r.spacing_mode = spacing == -1 ? 0 : spacing == -2 ? 1 : spacing == -3 ? 2 : 3;
    r.custom_spacing = r.spacing_mode == 3 ? spacing : 0;
    const uint8_t a = b ? b->alignment : 0;
    // The bits are tested in a fixed order and the first one set wins; with none of them set the
    // result is 48. An alignment of 68 (0x44) gives 16, and reading 16 back gives 68 again.
    r.justification = (a & 0x40) ? 16 : (a & 0x20) ? 32 : (a & 0x10) ? 0 : (a & 0x08) ? 64 : 48;
    const uint32_t bidi = b ? stored(rc, d, "BIDI_DIR") : 0;
    r.direction = bidi == 1 ? 4 : bidi == 2 ? 8 : 0;
    r.halign = 0;
    r.valign = 8;
    r.placement = 0;
    r.wrap = 1;
    r.rewrap = 1;
    r.scale_wrap = 1;
    r.scale_fonts = 0;
    r.text_hidden = 0;
    // The header part was applied above; this call only sets the text's own part.
    r.header.mask = 0;
    s = hfkast[VG_CLASS_TEXT].st(ctx, o, &r, VG_CLASS_TEXT);
    return graphics_failure(rc, s);
}

// Refreshes X, Y, WD and HT in the definition from the object's bounding box. They are written
// only after the box was read successfully, so a failure leaves the old position and size in
// place.
vg_status gob_store_object_bounds(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    // gob_get_bounds brings the class's bounding box up to date (mode 1) before it reads it.
    int32_t bounds[4] = {};
    vg_status s = gob_get_bounds(ctx, o, bounds);
    if (failed(s))
        return graphics_failure(rc, s);
    d->x = bounds[0];
    d->y = bounds[1];
    d->wd = bounds[2];
    d->ht = bounds[3];
    return 0;
}

vg_status gob_read_drawing_attributes(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vgoh_record r{};
    // Unlike the set, which uses 0x1FFF, this mask lacks the bit 0x800, and the transfer field is
    // not read back; applying a definition sets it to 0 anyway.
    r.mask = 0x17FF;
    vg_status s = vgohgt(ctx, o, &r, VG_CLASS_HEADER);
    if (failed(s))
        return graphics_failure(rc, s);
    // Cast through 16 bits so that a negative angle is stored without sign extension: -90 becomes
    // 65446, which gob_apply_drawing_attributes turns back into -90.
    if (is_boilerplate(d) && !defobj_stored_int_set(rc, d, "ROTANGLE", uint32_t(uint16_t(r.angle))))
        return definition_failure(rc);
    uint16_t attributes[20] = {};
    attributes[TAG_LINEFORE] = r.edge_colour;
    attributes[TAG_LINEBACK] = r.edge_background;
    attributes[TAG_LINEPAT] = r.edge_pattern;
    attributes[TAG_FILLFORE] = r.fill_colour;
    attributes[TAG_FILLBACK] = r.fill_background;
    attributes[TAG_FILLPAT] = r.fill_pattern;
    attributes[TAG_DASH] = r.dash;
    attributes[TAG_CAP] = r.cap;
    attributes[TAG_JOIN] = r.join;
    // Slots not filled above, such as the text colour and kerning, stay 0 in the look searched
    // for. The fonts and colours of a text are kept on the tags of its segments, not on this one.
    defhandle *tag = defobj_find_display_tag(rc, module_of(rc), attributes, nullptr, nullptr, nullptr, r.line_width,
                                             r.style_3d);
    if (!tag)
        return definition_failure(rc);
    // The definition is pointed at the tag found rather than having its old tag changed, since
    // other definitions may share that one.
    d->display_tag = tag;
    return 0;
}

// Stores just the number of members in NCHILDREN. disp_read_back_by_class does not call this, so
// the caller that handles groups has to do so itself.
vg_status gob_read_group_members(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vgog_record r{};
    r.mask = 0x2;
    vg_status s = hfkast[VG_CLASS_GROUP].gt(ctx, o, &r, VG_CLASS_GROUP);
    if (failed(s))
        return graphics_failure(rc, s);
    if (!defobj_stored_int_set(rc, d, "NCHILDREN", uint32_t(r.count)))
        return definition_failure(rc);
    return 0;
}

namespace {

// The common opening of every shape's read-back: bounds, then the shared attributes.
vg_status read_shape(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = gob_store_object_bounds(rc, ctx, d, o);
    if (failed(s))
        return s;
    return gob_read_drawing_attributes(rc, ctx, d, o);
}

vg_status points_failure(run_context *rc)
{
    return definition_failure(rc);
}

}  // namespace

vg_status gob_cb_read_rect_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = read_shape(rc, ctx, d, o);
    if (failed(s))
        return s;
    // The exact rectangle is read from the object's class part and kept apart from the bounding
    // box that read_shape has stored in the header.
    vgor_record r{};
    r.mask = 0x1;
    s = hfkast[VG_CLASS_RECTANGLE].gt(ctx, o, &r, VG_CLASS_RECTANGLE);
    if (failed(s))
        return graphics_failure(rc, s);
    const int32_t w[4] = {r.box.x, r.box.y, r.box.width, r.box.height};
    return store_points(rc, d, w, 4, 2) ? 0 : points_failure(rc);
}

vg_status gob_cb_read_vgoo_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = read_shape(rc, ctx, d, o);
    if (failed(s))
        return s;
    vgoo_record r{};
    r.mask = 0x3;
    s = hfkast[VG_CLASS_OVAL].gt(ctx, o, &r, VG_CLASS_OVAL);
    if (failed(s))
        return graphics_failure(rc, s);
    // Stored in the full form, rectangle first and radii after it. With NUM_POINTS 3 the apply
    // method takes the radii from words 4 and 5 the next time.
    const int32_t w[6] = {r.box.x, r.box.y, r.box.width, r.box.height, r.rx, r.ry};
    return store_points(rc, d, w, 6, 3) ? 0 : points_failure(rc);
}

vg_status gob_cb_read_arc_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = read_shape(rc, ctx, d, o);
    if (failed(s))
        return s;
    vgoa_record r{};
    r.mask = 0x7;
    s = hfkast[VG_CLASS_ARC].gt(ctx, o, &r, VG_CLASS_ARC);
    if (failed(s))
        return graphics_failure(rc, s);
    // The angles are widened from 16 to 32 bits with their sign, and the apply method narrows them
    // again, so negative angles survive the round trip.
    const int32_t w[6] = {r.rect.x, r.rect.y, r.rect.width, r.rect.height, r.start, r.end};
    // The conditions stop at the first failure, so the later columns are not written once one
    // write has failed.
    if (!store_points(rc, d, w, 6, 3) || !defobj_stored_int_set(rc, d, "CLOSE", r.closed) ||
        !defobj_stored_int_set(rc, d, "ARCFILL", r.fill_shape))
        return points_failure(rc);
    return 0;
}

vg_status gob_cb_read_line_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = read_shape(rc, ctx, d, o);
    if (failed(s))
        return s;
    vgol_record r{};
    r.mask = 0x7;
    s = hfkast[VG_CLASS_LINE].gt(ctx, o, &r, VG_CLASS_LINE);
    if (failed(s))
        return graphics_failure(rc, s);
    // Two end points, not a position and a size: the last two words are the second point itself.
    const int32_t w[4] = {r.p1.x, r.p1.y, r.p2.x, r.p2.y};
    if (!store_points(rc, d, w, 4, 2) || !defobj_stored_int_set(rc, d, "ARROWSTYLE", r.arrowheads))
        return points_failure(rc);
    return 0;
}

vg_status gob_cb_read_polygon_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = read_shape(rc, ctx, d, o);
    if (failed(s))
        return s;
    vgop_record r{};
    r.mask = 0x7;
    const vg_class &c = hfkast[VG_CLASS_POLYGON];
    s = c.gt(ctx, o, &r, VG_CLASS_POLYGON);
    if (failed(s))
        return graphics_failure(rc, s);
    std::vector<int32_t> w;
    w.reserve(size_t(r.count) * 2);
    // The points are copied because the record's array is given back below. A null array yields no
    // words whatever the count says.
    for (uint32_t i = 0; i < r.count && r.points; ++i) {
        w.push_back(r.points[i].x);
        w.push_back(r.points[i].y);
    }
    const uint32_t closed = r.closed;
    // Everything needed from the record, including the closed flag, is saved before this call
    // releases what the get call filled in.
    c.cf(ctx, &r);
    // The count is taken from the words really copied, not from the record: a triangle gives six
    // words and NUM_POINTS 3.
    if (!store_points(rc, d, w.data(), w.size(), uint32_t(w.size() / 2)) ||
        !defobj_stored_int_set(rc, d, "CLOSE", closed))
        return points_failure(rc);
    return 0;
}

// Reads the bounds but not the shared drawing attributes, because an image's tag uses its flags
// for dither and render mode. The stored geometry is the four-pair form that
// gob_apply_image_settings reads in full.
vg_status gob_cb_read_image_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = gob_store_object_bounds(rc, ctx, d, o);
    if (failed(s))
        return s;
    vgoi_record r{};
    r.mask = 63;
    s = hfkast[VG_CLASS_IMAGE].gt(ctx, o, &r, VG_CLASS_IMAGE);
    if (failed(s))
        return graphics_failure(rc, s);
    const int32_t w[8] = {r.window.x, r.window.y, r.window.width, r.window.height,
                          r.origin.x, r.origin.y, r.width,        r.height};
    if (!store_points(rc, d, w, 8, 4))
        return points_failure(rc);
    const uint16_t zero[20] = {};
    // The tag searched for has every attribute zero, a line width of 0 and no face; only the flags
    // tell one image look from another.
    defhandle *tag = defobj_find_display_tag(rc, module_of(rc), zero, nullptr, nullptr, nullptr, 0,
                                             uint32_t(r.dither + 2 * r.render_mode));
    if (!tag)
        return definition_failure(rc);
    d->display_tag = tag;
    return 0;
}

// Finds the display tag that matches a toolkit font and colour and puts it in the holder. With
// keep set, the holder's present look is the starting point, so its line and fill slots, line
// width and flags survive; otherwise they are zero. The holder changes only on success.
vg_status gob_read_font_attributes(run_context *rc, vg_context *ctx, defhandle **holder, ui_font *font,
                                   uint8_t colour, int32_t keep)
{
    tag_look l;
    if (keep && *holder)
        l = look_of(rc, *holder);
    ut_context *tk = toolkit(ctx);
    ui_font_request got{};
    // These are the bits gob_resolve_font can ask for, without the 0x1 of the surface, so the
    // fields that chose the font are the ones read back.
    got.mask = 0x4BE;
    if (int e = uifng(tk, font, &got); e != 0) {
        // A toolkit failure: the run's pending error of kind 2.
        err_set_pending(rc, 2, uint32_t(e));
        err_report_pending(rc);
        return uint32_t(e);
    }
    // The face is copied into a string of our own before uifnf releases the request that holds it;
    // the tag search below still needs it.
    const std::string face = uizutStringText(tk, &got.face);
    l.attributes[DEFTAG_FONTSIZE] = uint16_t(got.size);
    l.attributes[DEFTAG_FONTSTYLE] = uint16_t(got.style);
    l.attributes[DEFTAG_FONTWEIGHT] = uint16_t(got.weight);
    l.attributes[DEFTAG_CHARSET] = uint16_t(got.charset);
    l.attributes[DEFTAG_CHARWIDTH] = uint16_t(got.width);
    l.attributes[TAG_KERNING] = uint16_t(got.unsupported_when_clear);
    l.attributes[TAG_TEXTFORE] = colour;
    uifnf(tk, &got);
    defhandle *tag = defobj_find_display_tag(rc, module_of(rc), l.attributes, nullptr, nullptr, face.c_str(),
                                             l.penwid, l.add_flags);
    if (!tag)
        return definition_failure(rc);
    *holder = tag;
    return 0;
}

namespace {

// A new text segment of the boilerplate (module-created, appended to its list) holding the
// text with the look of the font and colour.
vg_status add_segment(run_context *rc, vg_context *ctx, defobj_boilerplate *b, const std::string &text,
                      uint16_t order, ui_font *font, uint8_t colour)
{
    defhandle *h = nullptr;
    defobj_create(rc, module_of(rc), DEFK_TEXT_SEGMENT, &h);
    if (!h)
        return definition_failure(rc);
    auto *seg = static_cast<defobj_text *>(defmem_lock(rc, h));
    if (!seg)
        return definition_failure(rc);
    seg->text = defmem_strdup(rc, text.c_str());
    // The segment carries the item id of its boilerplate, and seg_order gives its place in the
    // text.
    seg->h.item_id = b->h.item_id;
    seg->seg_order = order;
    defhandle *tag = nullptr;
    vg_status s = gob_read_font_attributes(rc, ctx, &tag, font, colour, 0);
    // Stays null if the font could not be read. The segment is unlocked before that status is
    // looked at, so the lock is released on either path.
    seg->h.display_tag = tag;
    defmem_unlock(rc, h);
    if (s)
        return s;
    // The list is created on the first segment only; a list emptied by gob_cb_read_text_object is
    // used again.
    if (!b->segments)
        b->segments = calpcreate(rc->ca, 0, nullptr);
    if (!b->segments || calpinsert(rc->ca, b->segments, -2, reinterpret_cast<uintptr_t>(h)) != 0)
        return definition_failure(rc);
    return 0;
}

}  // namespace

// Reads the layout values of the text first and its content second. The old segments are replaced
// by new ones built from the object's runs, so handles to former segments must not be expected in
// the list afterwards.
vg_status gob_cb_read_text_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o)
{
    vg_status s = read_shape(rc, ctx, d, o);
    if (failed(s))
        return s;
    defobj_boilerplate *b = boilerplate(d);
    const vg_class &c = hfkast[VG_CLASS_TEXT];
    vgot_record r{};
    r.mask = 0x8246;
    s = c.gt(ctx, o, &r, VG_CLASS_TEXT);
    if (failed(s))
        return graphics_failure(rc, s);
    if (!b)
        return 0;
    const uint32_t bidi = r.direction == 4 ? 1 : r.direction == 8 ? 2 : 0;
    const int32_t spacing = r.spacing_mode == 0 ? -1 : r.spacing_mode == 1 ? -2 : r.spacing_mode == 2 ? -3
                                                                                                      : r.custom_spacing;
    // Each value holds the bit the apply method tests, plus 4: 20 is 0x10 + 4, 68 is 0x40 + 4, 36
    // is 0x20 + 4 and 12 is 0x08 + 4. Plain 4 matches none of the tests and so leads back to 48.
    b->alignment = r.justification == 0 ? 20 : r.justification == 16 ? 68 : r.justification == 32 ? 36
                                               : r.justification == 64 ? 12 : 4;
    const int32_t w[4] = {r.anchor.x, r.anchor.y, r.wrap_width, r.wrap_height};
    if (!defobj_stored_int_set(rc, d, "BIDI_DIR", bidi) || !defobj_stored_int_set(rc, d, "SPACING", uint32_t(spacing)) ||
        !store_points(rc, d, w, 4, 2))
        return points_failure(rc);
    // For this type only the attributes and geometry are read back; its segments are left as they
    // were.
    if (b->type == 52)
        return 0;
    vgot_record t{};
    t.mask = 0x9;
    s = c.gt(ctx, o, &t, VG_CLASS_TEXT);
    if (failed(s))
        return graphics_failure(rc, s);
    if (b->segments) {
        // The old segments are handed over while the list still holds them; clearing it first
        // would leave nothing to hand over.
        defobj_attach_list(rc, module_of(rc), b->segments, 1);
        calpclear(rc->ca, b->segments);
    }
    uint16_t order = 0;
    // An object without lines still gets one segment, empty and with the context's default font
    // and colour, so there is a segment to carry a look.
    if (t.line_count == 0 || !t.lines) {
        s = add_segment(rc, ctx, b, std::string(), 0, static_cast<ui_font *>(ctx->default_font),
                        ctx->default_text_colour);
    } else {
        // A line's last run joins the next line's first when the line does not end in a line
        // feed and both runs share font and colour: the two were one segment, wrapped.
        std::string pending;
        bool joining = false;
        for (uint32_t i = 0; i < t.line_count && !s; ++i) {
            const vgot_attribute_line &line = t.lines[i];
            for (uint32_t k = 0; k < line.count && !s; ++k) {
                const vgot_attribute_run &run = line.runs[k];
                const std::string text = run.text ? std::string(run.text, run.length) : std::string();
                // Lines "Total " and "amount\n" in one font and colour give a single segment
                // "Total amount\n". Had the first line ended in a line feed, or the colours
                // differed, there would be two.
                pending = joining ? pending + text : text;
                joining = false;
                // Joining is considered only when the next line has a run to join with. That run
                // is then visited next, so pending text is not left over when the loop ends.
                if (k + 1 == line.count && i + 1 < t.line_count && t.lines[i + 1].count) {
                    const vgot_attribute_run &next = t.lines[i + 1].runs[0];
                    joining = (text.empty() || text.back() != '\n') && next.font == run.font &&
                              next.colour == run.colour;
                }
                // The order number goes up only when a segment is written, so joined runs leave no
                // gap in the sequence. The last run's look serves for the whole, as joined runs
                // share font and colour.
                if (!joining)
                    s = add_segment(rc, ctx, b, pending, order++, static_cast<ui_font *>(run.font), run.colour);
            }
        }
    }
    // Comes after the loop because the lines and the text they point at belong to this record, and
    // it is reached even when adding a segment failed.
    c.cf(ctx, &t);
    return s;
}

// A class without a case here is left alone and reported as 0, so callers may pass any object
// without sorting out the classes first.
vg_status disp_apply_by_class(run_context *rc, vg_context *ctx, int32_t cls, vg_object *o, defobj_header *d)
{
    switch (cls) {
    case VG_CLASS_ARC: return gob_apply_arc_settings(rc, ctx, o, d);
    case VG_CLASS_IMAGE: return gob_apply_image_settings(rc, ctx, o, d);
    case VG_CLASS_LINE: return gob_apply_line_settings(rc, ctx, o, d);
    case VG_CLASS_OVAL: return gob_apply_vgoo_settings(rc, ctx, o, d);
    case VG_CLASS_POLYGON: return gob_apply_polygon_settings(rc, ctx, o, d);
    case VG_CLASS_RECTANGLE: return gob_apply_rect_settings(rc, ctx, o, d);
    case VG_CLASS_TEXT: return gob_cb_apply_text_object(rc, ctx, o, d);
    default: return 0;
    }
}

// The mirror of disp_apply_by_class, with definition and object in the opposite order: the
// destination comes before the source in both. A class added to one switch needs its case in the
// other, or its edits are not carried back.
vg_status disp_read_back_by_class(run_context *rc, vg_context *ctx, int32_t cls, defobj_header *d, vg_object *o)
{
    switch (cls) {
    case VG_CLASS_ARC: return gob_cb_read_arc_object(rc, ctx, d, o);
    case VG_CLASS_IMAGE: return gob_cb_read_image_object(rc, ctx, d, o);
    case VG_CLASS_LINE: return gob_cb_read_line_object(rc, ctx, d, o);
    case VG_CLASS_OVAL: return gob_cb_read_vgoo_object(rc, ctx, d, o);
    case VG_CLASS_POLYGON: return gob_cb_read_polygon_object(rc, ctx, d, o);
    case VG_CLASS_RECTANGLE: return gob_cb_read_rect_object(rc, ctx, d, o);
    case VG_CLASS_TEXT: return gob_cb_read_text_object(rc, ctx, d, o);
    default: return 0;
    }
}
