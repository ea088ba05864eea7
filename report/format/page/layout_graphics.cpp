// Layout objects as graphic objects of a page. Each run-time instance of a drawn layout
// object becomes an object of the graphics class of its kind with the definition's geometry
// (by the point-block rule) and the display tag's look; the helpers beside it read what the
// graphics system keeps of objects and groups.
#include <algorithm>
#include <cstring>

#include "ca_context.h"
#include "graphics_display.h"
#include "images.h"
#include "layout_graphics.h"
#include "run_context.h"
#include "k25_messages.h"

namespace {

// Failure is decided by the two top bits of the status: 0xC0000000 and above fail, while a smaller
// non-zero status passes as success with a condition. Callers that care about such a condition
// must test for non-zero themselves, as apply_image_settings does.
bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

// The row is not range-checked, so it must be one of the VG_CLASS numbers or the class stored in
// an existing object.
const vg_class &class_of(vg_context *ctx, uint8_t row)
{
    return ctx->util.classes[row];
}

// Sets the attributes shared by the drawn kinds. The mask's thirteen low bits match the thirteen
// attributes filled in below, so a new attribute needs its mask bit as well.
vg_status apply_drawing_attributes(vg_context *ctx, vg_object *o, const gob_layout_def *d)
{
    vgoh_record r{};
    r.mask = 0x1FFF;
    r.line_width = d->look.pen_width;
    r.angle = d->rotation;
    r.edge_colour = d->look.line_fore;
    r.edge_background = d->look.line_back;
    r.edge_pattern = d->look.line_pattern;
    r.fill_colour = d->look.fill_fore;
    r.fill_background = d->look.fill_back;
    r.fill_pattern = d->look.fill_pattern;
    r.dash = d->look.dash;
    r.cap = d->look.cap;
    r.join = d->look.join;
    r.transfer = 0;
    // Bits 3 to 5 of the added flags stay in place here; the three bits below them belong to the
    // image settings. With add_flags 0x2D the 3D style is 0x28, the image scaling mode 2 and the
    // image flag 1.
    r.style_3d = d->look.add_flags & 0x38;
    return vgohst(ctx, o, &r, VG_CLASS_HEADER);
}

// A definition without a point block reads as zeros. The index is not checked against num_points,
// so the block must hold every word the class asks for.
int32_t point(const gob_layout_def *d, int32_t i)
{
    return d->points ? d->points[i] : 0;
}

// The point block gives the box only when its count is exactly the class's full count; otherwise
// X, Y, WD and HT do. Counts are in pairs of words: a rectangle needs 2 points (4 words), an oval
// or arc 3 (the box and two more values).
vg_rect rectangle_of(const gob_layout_def *d, int32_t full_points)
{
    if (d->num_points == full_points && d->points)
        return {d->points[0], d->points[1], d->points[2], d->points[3]};
    return {d->x, d->y, d->width, d->height};
}

// Applies the shared attributes first, then the record of the one class. Kinds are layout numbers
// (6 to 10 here), not graphics class numbers; an unlisted kind keeps just the shared attributes
// and succeeds.
vg_status apply_settings(vg_context *ctx, vg_object *o, int32_t kind, const gob_layout_def *d)
{
    vg_status s = apply_drawing_attributes(ctx, o, d);
    if (failed(s))
        return s;
    switch (kind) {
    case 9: {
        vgor_record r{};
        r.mask = 0x1;
        r.box = rectangle_of(d, 2);
        return class_of(ctx, VG_CLASS_RECTANGLE).st(ctx, o, &r, VG_CLASS_RECTANGLE);
    }
    case 10: {
        vgoo_record r{};
        r.mask = 0x3;
        r.box = rectangle_of(d, 3);
        bool all = d->num_points == 3 && d->points;
        // In a full block the radii follow the box, in words 4 and 5. In a shorter block they are
        // words 0 and 1 and the box comes from X, Y, WD and HT; with no block both are 0.
        r.rx = all ? d->points[4] : point(d, 0);
        r.ry = all ? d->points[5] : point(d, 1);
        return class_of(ctx, VG_CLASS_OVAL).st(ctx, o, &r, VG_CLASS_OVAL);
    }
    case 6: {
        vgoa_record r{};
        r.mask = 0x7;
        r.rect = rectangle_of(d, 3);
        bool all = d->num_points == 3 && d->points;
        // The angles use the same two places as the oval's radii and are narrowed to 16 bits.
        r.start = int16_t(all ? d->points[4] : point(d, 0));
        r.end = int16_t(all ? d->points[5] : point(d, 1));
        r.closed = d->close;
        r.fill_shape = d->arc_fill;
        return class_of(ctx, VG_CLASS_ARC).st(ctx, o, &r, VG_CLASS_ARC);
    }
    case 7: {
        vgol_record r{};
        r.mask = 0x7;
        // A line takes both ends from the first four words whatever num_points says, and never
        // falls back to X, Y, WD and HT: without a block both ends are 0, 0.
        r.p1 = {point(d, 0), point(d, 1)};
        r.p2 = {point(d, 2), point(d, 3)};
        r.arrowheads = d->arrow_style;
        return class_of(ctx, VG_CLASS_LINE).st(ctx, o, &r, VG_CLASS_LINE);
    }
    case 8: {
        // A negative count or a missing block becomes 0 points. Nothing is allocated then, and the
        // polygon is still set, with a null list.
        uint32_t n = d->points ? uint32_t(std::max(d->num_points, 0)) : 0;
        vg_point *copy = nullptr;
        if (n && (vg_alloc(ctx, reinterpret_cast<void **>(&copy), n * sizeof(vg_point)) != 0 || !copy))
            return VG_POOL_NO_MEMORY;
        for (uint32_t i = 0; i < n; ++i)
            copy[i] = {d->points[2 * i], d->points[2 * i + 1]};
        vgop_record r{};
        r.mask = 0x7;
        r.points = copy;
        r.count = n;
        r.closed = d->close;
        s = class_of(ctx, VG_CLASS_POLYGON).st(ctx, o, &r, VG_CLASS_POLYGON);
        // The copy lives just for the call above and is released whatever status it gave, so the
        // object must not depend on this memory afterwards.
        if (copy)
            vg_free(ctx, copy);
        return s;
    }
    default:
        return 0;
    }
}

// The image attributes of a picture from the image file the definition holds, read in
// blocks of the graphics system's piece size. The point block holds the window (x, y, width,
// height, from the picture's origin), the origin and the size; without one the picture fills
// X, Y, WD, HT. The scaling mode and image flag come from the display tag's added flags. An
// image that is missing or cannot be read leaves the picture empty and is reported; a fatal
// graphics status is returned.
vg_status apply_image_settings(run_context *rc, vg_context *ctx, vg_object *o, const gob_layout_def *d)
{
    // Returns 0 on purpose: the caller then keeps the object, without its image, instead of
    // treating the missing picture as a graphics failure.
    auto report_missing = [&] {
        err_set_message_arg(rc, 0, d->name ? d->name : "", 1);
        err_report_message(rc, K25_PICTURE_OF_CANNOT_BE_SHOWN, nullptr);
        return vg_status(0);
    };
    if (!d->image || !d->image_length)
        return report_missing();
    // `tail` addresses the link that the next piece goes into, so pieces keep file order without
    // walking the chain.
    vg_image_piece *chain = nullptr, **tail = &chain;
    vg_status s = 0;
    // Every block has the full piece size, but the last may be partly filled: an image 10 bytes
    // longer than one piece makes two, the second holding 10 bytes. The total length passed to
    // vgoias marks where the data ends.
    for (uint32_t at = 0; at < d->image_length && !failed(s); at += VG_IMAGE_PIECE) {
        const uint32_t n = std::min<uint32_t>(VG_IMAGE_PIECE, d->image_length - at);
        vg_image_piece *piece = nullptr;
        if (vg_alloc(ctx, reinterpret_cast<void **>(&piece), sizeof *piece) != 0 || !piece) {
            s = VG_POOL_NO_MEMORY;
            break;
        }
        *piece = {};
        *tail = piece;
        tail = &piece->next;
        // The piece is already linked when its block is allocated, so a failure here still leaves
        // it to be released with the chain.
        if (vg_alloc(ctx, reinterpret_cast<void **>(&piece->block), VG_IMAGE_PIECE) != 0 || !piece->block)
            s = VG_POOL_NO_MEMORY;
        else
            std::memcpy(piece->block, d->image + at, n);
    }
    uint16_t index = 0;
    if (!failed(s))
        s = vgoias(ctx, &index, chain, d->image_length);
    // Released before the status is looked at, so that no return below leaks the chain.
    vg_image_pieces_free(ctx, chain);
    if (failed(s))
        return s;
    // A non-zero status short of failure means the image could not be used; it is reported and
    // turned into success.
    if (s)
        return report_missing();
    vgoi_record r{};
    r.mask = 63;
    r.index = index;
    // Exactly 4 points, that is eight words, are needed: window in 0 to 3, origin in 4 and 5, size
    // in 6 and 7. With another count the whole block is ignored.
    const bool placed = d->num_points == 4 && d->points;
    r.window = placed ? vg_rect{d->points[0], d->points[1], d->points[2], d->points[3]}
                      : vg_rect{0, 0, d->width, d->height};
    r.origin = placed ? vg_point{d->points[4], d->points[5]} : vg_point{d->x, d->y};
    r.width = placed ? d->points[6] : d->width;
    r.height = placed ? d->points[7] : d->height;
    r.render_mode = uint16_t((d->look.add_flags >> 1) & 3);
    r.dither = uint8_t(d->look.add_flags & 1);
    s = class_of(ctx, VG_CLASS_IMAGE).st(ctx, o, &r, VG_CLASS_IMAGE);
    if (failed(s))
        return s;
    // Counted only after the object has accepted the index, so a failed setting adds no reference
    // to the image entry.
    if (ctx->images && index < ctx->images->count && ctx->images->entries[index])
        ++ctx->images->entries[index]->references;
    if (d->image_names && img_name_register(rc, d->image_names, d->name ? d->name : "", int16_t(index)))
        return VG_POOL_NO_MEMORY;
    return s;
}

}  // namespace

// Fills bounds as x, y, width, height, and leaves them untouched on failure. A non-fatal status
// from the class call is what the function returns, even though the read after it succeeded.
vg_status gob_get_bounds(vg_context *ctx, vg_object *o, int32_t bounds[4])
{
    vg_status s = 0;
    const vg_class &c = class_of(ctx, o->cls);
    if (c.bb) {
        s = c.bb(ctx, o, 1);
        if (failed(s))
            return s;
    }
    vgob_record r{};
    r.mask = 0x10;
    vg_status t = vgobgt(ctx, o, &r, o->cls);
    if (failed(t))
        return t;
    bounds[0] = r.geometric.x;
    bounds[1] = r.geometric.y;
    bounds[2] = r.geometric.width;
    bounds[3] = r.geometric.height;
    return s;
}

// The outputs are cleared first, so every failure leaves null and 0. The array holds pointers to
// the members, not copies of them, and the caller releases it with rmem_free.
vg_status gob_get_group_children(run_context *rc, vg_context *ctx, vg_object *group, vg_object ***array, int32_t *count)
{
    *array = nullptr;
    *count = 0;
    vgog_record r{};
    r.mask = 0x3;
    const vg_class &c = class_of(ctx, VG_CLASS_GROUP);
    vg_status s = c.gt(ctx, group, &r, VG_CLASS_GROUP);
    if (failed(s))
        return s;
    if (r.count > 0 && r.members) {
        *array = static_cast<vg_object **>(rmem_alloc(rc, size_t(r.count) * sizeof(vg_object *)));
        if (!*array) {
            c.cf(ctx, &r);
            return VG_POOL_NO_MEMORY;
        }
        std::memcpy(*array, r.members, size_t(r.count) * sizeof(vg_object *));
        *count = r.count;
    }
    c.cf(ctx, &r);
    return s;
}

// `n` counts from 0. An index out of range is not an error: the status is success and *out stays
// null, so callers must test both.
vg_status gob_get_group_child(run_context *rc, vg_context *ctx, vg_object *group, int32_t n, vg_object **out)
{
    *out = nullptr;
    vg_object **members = nullptr;
    int32_t count = 0;
    vg_status s = gob_get_group_children(rc, ctx, group, &members, &count);
    if (!failed(s) && n >= 0 && n < count)
        *out = members[n];
    rmem_free(rc, members);
    return s;
}

// Starts from the selected objects or the direct members, then expands groups in place. From A and
// G, where G holds B and H and H holds C, the result is A, G, B, H, C. `o` itself is not added by
// the walk.
vg_status gob_collect_subtree_objects(run_context *rc, vg_context *ctx, vg_object *o, int32_t selected,
                                      vg_object ***array, int32_t *count)
{
    *array = nullptr;
    *count = 0;
    vg_status s = 0;
    if (selected) {
        void **chosen = nullptr;
        uint32_t n = 0;
        s = vgutas(&ctx->util, o, &chosen, &n, 1);
        if (failed(s))
            return s;
        if (n) {
            *array = static_cast<vg_object **>(rmem_alloc(rc, n * sizeof(vg_object *)));
            if (*array) {
                // The selection is copied into run memory because the array is later grown with
                // rmem_realloc and released by the caller; the list from vgutas goes back through
                // vg_free.
                std::memcpy(*array, chosen, n * sizeof(vg_object *));
                *count = int32_t(n);
            }
        }
        if (chosen)
            vg_free(ctx, chosen);
        if (n && !*array)
            return VG_POOL_NO_MEMORY;
    } else {
        s = gob_get_group_children(rc, ctx, o, array, count);
        if (failed(s))
            return s;
    }
    // Every group in the array brings its members in behind it, so the walk reaches the
    // whole subtree; the array grows to the exact size at each step.
    for (int32_t i = 0; i < *count; ++i) {
        // Read from the array anew on each pass, since growing it may have moved it.
        vg_object *member = (*array)[i];
        if (member->cls != VG_CLASS_GROUP)
            continue;
        vg_object **members = nullptr;
        int32_t n = 0;
        vg_status t = gob_get_group_children(rc, ctx, member, &members, &n);
        if (failed(t)) {
            rmem_free(rc, *array);
            *array = nullptr;
            *count = 0;
            return t;
        }
        if (n) {
            // The result is kept apart from *array so that the old block can still be released
            // when growing fails.
            auto *grown = static_cast<vg_object **>(rmem_realloc(rc, *array, size_t(*count + n) * sizeof(vg_object *)));
            if (!grown) {
                rmem_free(rc, members);
                rmem_free(rc, *array);
                *array = nullptr;
                *count = 0;
                return VG_POOL_NO_MEMORY;
            }
            std::memcpy(grown + *count, members, size_t(n) * sizeof(vg_object *));
            *array = grown;
            *count += n;
        }
        rmem_free(rc, members);
    }
    return s;
}

// Assigns the mask rather than adding to it, so extra bits must be set after this call. Other
// fields are left alone; the caller supplies a zeroed record.
void gob_init_create_record(uint32_t user_word, vgob_record *record, uint8_t cls)
{
    record->mask = 0x40 | 0x80 | 0x100 | 0x200 | 0x400;
    record->application = user_word;
    record->cls = cls;
    record->flag[0] = record->flag[1] = record->flag[2] = 0;
}

// Adds two more flags, both set to 1, with their mask bits, which makes the mask 0x1FC0.
vg_status gob_create_base_object(vg_context *ctx, uint32_t user_word, uint8_t cls, vg_object **out)
{
    vgob_record r{};
    gob_init_create_record(user_word, &r, cls);
    r.mask |= 0x800 | 0x1000;
    r.flag[3] = r.flag[4] = 1;
    return vgobcr(ctx, out, &r);
}

// The whole look is copied first, then its pen width replaced; in the other order the line width
// would be lost.
void gob_set_rect_attributes(const gob_look *look, int32_t line_width, gob_layout_def *record)
{
    record->look = *look;
    record->look.pen_width = line_width;
}

// The zeroed definition has no point block, so rectangle_of takes the box from X, Y, WD and HT.
uint32_t gob_create_rect(run_context *rc, uint32_t user_word, const gob_look *look, int32_t line_width,
                         const vg_rect *box, vg_object **out, vg_context *ctx)
{
    gob_layout_def def{};
    def.x = box->x;
    def.y = box->y;
    def.width = box->width;
    def.height = box->height;
    gob_set_rect_attributes(look, line_width, &def);
    return rtobj_create_graphics_object(rc, 9, &def, user_word, out, ctx);
}

uint32_t rtobj_create_graphics_object(run_context *rc, int32_t kind, const gob_layout_def *def, uint32_t user_word,
                                      vg_object **out, vg_context *ctx)
{
    *out = nullptr;
    // Indexed by kind minus 6, so the order must follow the kind numbers: kind 9 gives entry 3,
    // the rectangle, and kind 12 entry 6, the image.
    static const int8_t classes[] = {VG_CLASS_ARC, VG_CLASS_LINE, VG_CLASS_POLYGON, VG_CLASS_RECTANGLE,
                                     VG_CLASS_OVAL, VG_CLASS_GROUP, VG_CLASS_IMAGE};
    if (kind >= IMG_LINKED_CGM && kind <= IMG_LINKED_IMAGE) {
        const gdisp_picture_object object{def->look.pen_width, def->width,  def->height,
                                          def->horizontal,     def->vertical, user_word,
                                          kind,                def->width,  def->height,
                                          def->image_names};
        const vg_point at{def->x, def->y};
        return gdisp_place_drawing(rc, &object, GDISP_PLACE_FILE, def->linked_file, &at, out, ctx);
    }
    if (kind < 6 || kind > 12)
        return 0;
    uint8_t cls = uint8_t(classes[kind - 6]);
    vg_object *o = nullptr;
    vg_status s = gob_create_base_object(ctx, user_word, cls, &o);
    // A drawing group is a group: it takes none of the oval's settings, whose record and
    // object it does not have.
    if (!failed(s) && o && kind == 12)
        s = apply_image_settings(rc, ctx, o, def);
    else if (!failed(s) && o && kind != 11)
        s = apply_settings(ctx, o, kind, def);
    // Every graphics failure, lack of memory included, ends as the same code, with *out still
    // null.
    if (failed(s) || !o) {
        if (o) {
            // The error stack is saved before the class call and restored after it, so the failure
            // code below goes on top of the entries as they stood.
            caxersavestack(rc->ca);
            class_of(ctx, o->cls).de(ctx, o);
            caxerrestorestack(rc->ca);
        }
        caxer0push(rc->ca, GOB_GRAPHICS_FAILURE);
        return GOB_GRAPHICS_FAILURE;
    }
    *out = o;
    return 0;
}
