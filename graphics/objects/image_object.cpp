// The image object (class 4): where an image of the context's image table lies (origin), how
// large it is shown and which window of it is visible. It has no line or fill attributes and
// is never rotated: rotating it only moves it.
#include <algorithm>
#include <cstdlib>

#include "class_slots.h"
#include "kolvane.h"
#include "mm_image.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

// Unchecked cast. It holds only for objects whose storage is a vg_image_object, which is why
// vgoist and vgoigt use it only once the class switch has been ruled out.
vg_image_object *I(vg_object *o) { return reinterpret_cast<vg_image_object *>(o); }
// Null stands for three cases: the context has no image table, the index lies past its count, or
// the slot was emptied when vgoide released the last user. Callers have to test the result before
// using it.
vg_image_entry *entry(vg_context *ctx, uint16_t index) {
    return ctx->images && index < ctx->images->count ? ctx->images->entries[index] : nullptr;
}

// Copies the fields whose mask bit is set and leaves the others as they were, so creation can set
// defaults first and a later set can change one attribute alone. Width and height share one bit
// and must both be filled in.
void apply(vg_image_object *i, const vgoi_record *r) {
    if (r->mask & 0x1)
        i->index = r->index;
    if (r->mask & 0x2)
        i->window = r->window;
    if (r->mask & 0x4)
        i->origin = r->origin;
    if (r->mask & 0x8) {
        i->width = r->width;
        i->height = r->height;
    }
    if (r->mask & 0x10)
        i->render_mode = r->render_mode;
    if (r->mask & 0x20)
        i->dither = r->dither;
}

// The visible box: the window, placed relative to the origin, cut off at the right and bottom
// edges of the image. With origin.x 100, width 50, window.x 30 and window.width 40, the box starts
// at 130; 130 + 40 passes 150, so its width becomes 20.
vg_rect box_of(const vg_image_object *i) {
    vg_rect b{i->origin.x + i->window.x, i->origin.y + i->window.y, i->window.width, i->window.height};
    if (b.x + i->window.width >= i->origin.x + i->width)
        b.width = i->origin.x + i->width - b.x;
    if (b.y + i->window.height >= i->origin.y + i->height)
        b.height = i->origin.y + i->height - b.y;
    return b;
}

} // namespace

// Builds the object in a fixed order: base part, index, natural size from the image, defaults,
// then the record's own values on top. Applying the record earlier would let the defaults
// overwrite what the caller asked for.
vg_status vgoicr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgobcr(ctx, out, record)) || !*out)
        return acc;
    auto *i = I(*out);
    // The index is taken ahead of the other fields because the default size depends on the image
    // it selects.
    auto *rec = static_cast<vgoi_record *>(record);
    if (rec->mask & 0x1)
        i->index = rec->index;
    vg_image_entry *e = entry(ctx, i->index);
    if (e && e->image) {
        ut_context *tk = ctx->util.toolkit;
        auto *image = static_cast<ui_image_source *>(e->image);
        int32_t hres = 0, vres = 0;
        const vg_status r = image_resolution(ctx, image, &hres, &vres);
        if (vg_is_fatal(r)) {
            // Not counted yet as a user of the entry: only the base part goes.
            vgobde(ctx, *out);
            *out = nullptr;
            return r;
        }
        merge(acc, r);
        ui_image_source_desc d{};
        d.mask = UI_IMS_SIZE | UI_IMS_KIND;
        if (uiimsg(tk, image, &d) != 0) {
            vg_status s = 0;
            vgetk(tk, &s);
            merge(acc, s);
        }
        // Both resolutions are divisors below, so the size is derived only when they are positive.
        if (hres > 0 && vres > 0) {
            // Pixels become drawing units by way of inches: 600 pixels at 300 per inch with 1200
            // units per inch give 600 * 1200 / 300 = 2400. The product is formed in 64 bits
            // because it can exceed 32 bits before the division.
            i->width = int32_t(int64_t(d.width) * ctx->util.units_per_inch_x / hres);
            i->height = int32_t(int64_t(d.height) * ctx->util.units_per_inch_y / vres);
        }
        // Counted only after the last early return, so a failed creation leaves the count as it
        // was. vgoide takes this reference back.
        ++e->references;
    }
    // The whole image is visible by default. A record that gives a smaller size but no window
    // keeps this window, and box_of trims it to the new size.
    i->window = {0, 0, i->width, i->height};
    i->render_mode = uint16_t(ctx->default_render_mode);
    i->dither = ctx->default_dither;
    apply(i, rec);
    return acc;
}

namespace hfk {

// Starts from the context's own resolution and replaces each axis only if the image states one, so
// on success both outputs are set even for an image without resolution data.
vg_status image_resolution(vg_context *ctx, void *image, int32_t *hres, int32_t *vres) {
    *hres = ctx->dpi_x;
    *vres = ctx->dpi_y;
    mmoi_property_record r{};
    r.mask = MMOI_PR_RESOLUTION;
    const int got = mmoistg(ctx->util.toolkit, static_cast<ui_image_source *>(image), &r);
    // This result code is not treated as an error: the context's resolution stands. Other nonzero
    // codes are turned into the status that vgetk reports.
    if (got == 14)
        return 0;
    if (got != 0) {
        vg_status s = 0;
        vgetk(ctx->util.toolkit, &s);
        return s;
    }
    // A zero means the axis is not stated. Each axis falls back by itself, so an image may supply
    // one and take the other from the context.
    if (r.horizontal)
        *hres = r.horizontal;
    if (r.vertical)
        *vres = r.vertical;
    // Resolutions per centimetre become per inch.
    if (r.unit == 1) {
        *hres = *hres * 100 / 254;
        *vres = *vres * 100 / 254;
    }
    return 0;
}

} // namespace hfk

// Class switch first: vglcsu may name another class for this call, and the work then goes to that
// class's slot, or ends with 0 if the slot is empty. Otherwise the image fields are set here and
// the base class handles its share of the same record.
vg_status vgoist(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    // Marked before the class switch, so the boxes count as outdated whichever class ends up
    // changing the object.
    stale(o);
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_IMAGE, rc);
    if (S != VG_CLASS_IMAGE)
        return ctx->util.classes[S].st ? ctx->util.classes[S].st(ctx, o, record, rc) : 0;
    apply(I(o), static_cast<vgoi_record *>(record));
    return vgobst(ctx, o, record, rc);
}

// The counterpart of vgoist with the same class switch. Only fields whose mask bit is set are
// written; the rest of the caller's record is left alone, and the base class then fills in the
// common part.
vg_status vgoigt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_IMAGE, rc);
    if (S != VG_CLASS_IMAGE)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *r = static_cast<vgoi_record *>(record);
    const auto *i = I(o);
    if (r->mask & 0x1) r->index = i->index;
    if (r->mask & 0x2) r->window = i->window;
    if (r->mask & 0x4) r->origin = i->origin;
    if (r->mask & 0x8) {
        r->width = i->width;
        r->height = i->height;
    }
    if (r->mask & 0x10) r->render_mode = i->render_mode;
    if (r->mask & 0x20) r->dither = i->dither;
    return vgobgt(ctx, o, record, rc);
}

// One routine for three directions: kinds 1 and 4 write the object as a stored record, 2 and 5
// build an object from such a record, and 3 copies object to object. The base class runs first and
// supplies *result; the image part is added behind or into it.
vg_status vgoicn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgobcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        // The image part starts 16 bytes into the record and takes 37 bytes: index at 0, eight
        // 32-bit values from 2, render mode at 34, dither at 36. The reading branch uses the same
        // offsets, so a change to one has to be made in both.
        uint8_t *p = static_cast<uint8_t *>(*result) + 16;
        const auto *i = I(o);
        put16(dst, p, i->index);
        const int32_t v[8] = {i->window.x, i->window.y, i->window.width, i->window.height,
                              i->origin.x, i->origin.y, i->width, i->height};
        // The last value, k = 7, lands at 2 + 28 = 30 and ends just before the render mode at 34.
        for (int k = 0; k < 8; ++k)
            put_sm32(dst, p + 2 + 4 * k, v[k]);
        put16(dst, p + 34, i->render_mode);
        put8(p + 36, i->dither);
    } else if (kind == 2 || kind == 5) {
        // Here o is a stored record, not a live object. Its image part is located through
        // base_end(src) because the source context decides where the base part ends.
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + base_end(src);
        auto *i = static_cast<vg_image_object *>(*result);
        i->index = get16(src, p);
        i->window = {get_sm32(src, p + 2), get_sm32(src, p + 6), get_sm32(src, p + 10), get_sm32(src, p + 14)};
        i->origin = {get_sm32(src, p + 18), get_sm32(src, p + 22)};
        i->width = get_sm32(src, p + 26);
        i->height = get_sm32(src, p + 30);
        // Stored numbers are checked before the object is reported as good; one value out of range
        // rejects the record.
        if (!coordinates_ok({i->window.x, i->window.y, i->window.width, i->window.height, i->origin.x, i->origin.y,
                             i->width, i->height})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        // Older records carry no rendering mode or dither flag: the context's defaults stand.
        if (src->stored_version >= 20015) {
            i->render_mode = get16(src, p + 34);
            i->dither = p[36];
        } else {
            i->render_mode = uint16_t(dst->default_render_mode);
            i->dither = dst->default_dither;
        }
    } else {
        auto *d = static_cast<vg_image_object *>(*result);
        const auto *i = I(o);
        d->window = i->window;
        d->origin = i->origin;
        d->width = i->width;
        d->height = i->height;
        d->render_mode = i->render_mode;
        d->dither = i->dither;
        // Image sharing: neither bit counts one more user of the shared entry, bit 4 copies the
        // index without counting, bit 5 alone leaves the index out.
        const uint8_t sharing = src->copy_flags & 0x30;
        // The values 0x00, 0x10 and 0x30 copy the index, and of these only 0x00 goes on to count a
        // reference. With 0x20 the index stays as vgobcn left it.
        if (sharing != 0x20)
            d->index = i->index;
        vg_image_entry *e = entry(src, i->index);
        if (sharing == 0 && e)
            ++e->references;
    }
    return acc;
}

// Gives back the object's reference and, if it was the last, frees the renderings, the image, the
// segment and the entry itself. The base part goes last because the index is still read from the
// object up to then.
vg_status vgoide(vg_context *ctx, vg_object *o) {
    vg_image_entry *e = entry(ctx, I(o)->index);
    // The test for nonzero keeps an unsigned count from wrapping round when it is already 0.
    if (e && e->references && --e->references == 0) {
        vg_image_release_renderings(ctx, e);
        if (e->image)
            uiimsd(ctx->util.toolkit, static_cast<ui_image_source *>(e->image));
        if (e->segment)
            mmmmsf(ctx->util.toolkit, static_cast<mmmm_segment *>(e->segment));
        vg_free(ctx, e);
        // Emptying the slot makes entry() answer null for this index instead of returning freed
        // memory.
        ctx->images->entries[I(o)->index] = nullptr;
    }
    return vgobde(ctx, o);
}

// Nothing is drawn outside the visible box, so one rectangle serves as both boxes. Bit 0 of kind
// asks for the geometric box, bit 1 for the drawn one, and 3 updates both; only the stale flag of
// a refreshed box is cleared.
vg_status vgoibb(vg_context *, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    const vg_rect b = box_of(I(o));
    if (kind & 1) {
        o->geometric = b;
        o->flags &= ~VG_FLAG_GEOMETRY_STALE;
    }
    if (kind & 2) {
        o->drawn = b;
        o->flags &= ~VG_FLAG_DRAWN_STALE;
    }
    return 0;
}

// Only the origin moves. The window is stored relative to it and follows without a change.
vg_status vgoimv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    stale(o);
    I(o)->origin.x += d->x;
    I(o)->origin.y += d->y;
    return vgobmv(ctx, o, d);
}

// Scales about p0 so that p1 lands on p2, each axis with its own factor (to - fixed) / (from -
// fixed). The base class is called last, after both axes have succeeded.
vg_status vgoisc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    stale(o);
    auto *i = I(o);
    vg_status acc = 0;
    struct axis {
        int32_t fixed, from, to;
        int32_t *size, *origin, *offset, *window;
    } axes[2] = {{p0->x, p1->x, p2->x, &i->width, &i->origin.x, &i->window.x, &i->window.width},
                 {p0->y, p1->y, p2->y, &i->height, &i->origin.y, &i->window.y, &i->window.height}};
    for (axis &a : axes) {
        // The factor would have a zero divisor, so this axis keeps its values while the other may
        // still be scaled.
        if (a.from == a.fixed)
            continue;
        auto s = [&](int32_t v, int32_t *out) { return vgunsc(v, a.to - a.fixed, a.from - a.fixed, 0, out); };
        int32_t size = 0, origin = 0, left = 0, window = 0;
        // The window's left or top edge is scaled as an absolute position and then made relative
        // to the new origin again. With fixed 0, from 10, to 20, origin 100 and offset 10, the
        // edge goes from 110 to 220 and the origin to 200, so the offset becomes 20.
        const int32_t L = *a.origin + *a.offset;
        // All four results are computed before one is stored, so a failure leaves this axis
        // unchanged. The first axis may already have been scaled when the second fails.
        if (merge(acc, s(*a.size, &size)) || merge(acc, s(*a.origin - a.fixed, &origin)) ||
            merge(acc, s(L - a.fixed, &left)) || merge(acc, s(*a.window, &window)))
            return acc;
        *a.size = std::abs(size);
        *a.origin = a.fixed + origin;
        *a.offset = a.fixed + left - *a.origin;
        *a.window = window;
        if (window < 0) {
            *a.window = -window;
            *a.origin -= -window;
        }
    }
    merge(acc, vgobsc(ctx, o, p0, p1, p2));
    return acc;
}

// Turns the centre of the box about c and shifts the origin by the same distance, leaving the
// image upright. The centre is read from the stored geometric box, so that box has to be current
// before the call.
vg_status vgoiro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    if (hidden(o))
        return VG_HIDDEN;
    const vg_rect &g = o->geometric;
    const vg_point centre{g.x + g.width / 2, g.y + g.height / 2};
    vg_status acc = 0;
    // When the image is turned about its own centre nothing moves, and the boxes stay valid.
    if (centre.x != c->x || centre.y != c->y) {
        vg_point moved = centre;
        if (merge(acc, vgucrp(c, a, &centre, &moved)))
            return acc;
        I(o)->origin.x += moved.x - centre.x;
        I(o)->origin.y += moved.y - centre.y;
        stale(o);
    }
    merge(acc, base_rotate(ctx, o, c, a, 0));
    return acc;
}

// Halves with integer division exactly as vgoiro does, so turning an image about the point
// returned here leaves it in place.
vg_status vgoigc(vg_context *, vg_object *o, vg_point *p) {
    *p = {o->geometric.x + o->geometric.width / 2, o->geometric.y + o->geometric.height / 2};
    return 0;
}

// Hits anywhere in the drawn box, edges included: x 10 with width 5 accepts 10 to 15. A miss is
// not an error; it returns 0 with *hit null. The tolerance is ignored here and used by vgoipn.
vg_status vgoipi(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    const vg_rect &d = o->drawn;
    if (p->x >= d.x && p->x <= d.x + d.width && p->y >= d.y && p->y <= d.y + d.height)
        *hit = o;
    return 0;
}

vg_status vgoipn(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    if (vgucnr(p, &o->drawn, t))
        *hit = o;
    return 0;
}

vg_status vgoirb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    vg_status acc = 0;
    // Only the geometric box is needed, so kind 1 refreshes that one and leaves the drawn box and
    // its flag alone.
    if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vgoibb(ctx, o, 1)))
        return acc;
    vg_point q[4];
    box_corners_ccw(o->geometric, q);
    *rotation = 0;
    merge(acc, four_points(ctx, q, points, count));
    return acc;
}

// Renumbers the object after the image table has been rearranged: map is indexed by the old number
// and must reach at least this object's index. Reference counts are not touched, and other kinds
// do not concern images.
vg_status vgoimp(vg_context *, vg_object *o, const uint16_t *map, int32_t kind) {
    if (kind == 3)
        I(o)->index = map[I(o)->index];
    return 0;
}

vg_status vgoimu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    // The base size is requested with alignment 1 so that rounding happens once, on the total.
    vg_status s = vgobmu(ctx, o, size, 1);
    const uint32_t n = *size + uint32_t(sizeof(vg_image_object) - sizeof(vg_object));
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

vg_status vgoicf(vg_context *ctx, void *record) { return vgobcf(ctx, record); }

namespace {

// The entry's rendering of the image at a device size, mode and dither flag: a kept one, or a
// new one in the first slot, the oldest of four given up for it.
ui_rendered_image *rendering_for(vg_context *ctx, vg_image_entry *e, const vg_image_object *i, int32_t width,
                                 int32_t height, vg_status &acc) {
    ut_context *tk = ctx->util.toolkit;
    // A match needs the same mode, dither flag and exact device size. The two stored values are
    // compared first, which spares a toolkit call for slots that cannot match. A hit does not move
    // its slot, so the one given up later is the oldest made, not the least recently used.
    for (vg_image_rendering &r : e->renderings) {
        if (!r.rendering || r.mode != i->render_mode || r.dither != i->dither)
            continue;
        ui_rendered_image_desc d{};
        d.mask = 0x8;
        if (uiimrg(tk, static_cast<ui_rendered_image *>(r.rendering), &d) == 0 && d.width == width &&
            d.height == height)
            return static_cast<ui_rendered_image *>(r.rendering);
    }
    // Destroyed before the shift, which overwrites the last slot and with it the only pointer kept
    // here.
    if (e->renderings[3].rendering)
        uiimrd(tk, static_cast<ui_rendered_image *>(e->renderings[3].rendering));
    // Runs from the last slot down so that each one is copied before it is overwritten.
    for (int k = 3; k > 0; --k)
        e->renderings[k] = e->renderings[k - 1];
    // The slot starts with a null rendering. If creation fails it stays null, and the search above
    // skips it next time.
    e->renderings[0] = vg_image_rendering{nullptr, i->dither, i->render_mode};
    ui_image_copy_options options{};
    options.mask = UI_CPO_MODE | UI_CPO_DITHER;
    options.mode = i->render_mode == 0 ? 3 : i->render_mode == 1 ? 2 : 1;
    options.dither = i->dither;
    ui_rendered_image_desc d{};
    d.mask = 0x1 | 0x2 | 0x8 | 0x10;
    d.source = static_cast<ui_image_source *>(e->image);
    d.options = &options;
    d.width = int16_t(width);
    d.height = int16_t(height);
    d.surface = uiwsgs(tk);
    if (ctx->colours.colour_map) {
        d.mask |= 0x20;
        d.palette = static_cast<ui_palette *>(ctx->colours.colour_map);
    }
    auto *made = uiimrc(tk, &d);
    if (!made)
        merge(acc, VG_RENDER_FAILED);
    e->renderings[0].rendering = made;
    return made;
}

} // namespace

// Draws the visible window of the image, scaled to its displayed size on the device, clipped
// to the area. On the screen and in memory the entry keeps device renderings of the image, so
// that drawing it again at one size converts nothing; printers take the decoded image.
vg_status vgoidr(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *i = I(o);
    vg_image_entry *e = entry(ctx, i->index);
    if ((o->flags & VG_FLAG_EXCLUDED) || !e || !e->image)
        return 0;
    ut_context *tk = ctx->util.toolkit;
    vg_status acc = 0;
    // The window's offset and extent are distances, not positions, so they are converted with a
    // transform whose last two members are zero. The origin and the area go through t itself.
    const vg_view_transform sizes{t->y_numerator, t->y_denominator, t->x_numerator, t->x_denominator, t->scale_exponent, 0, 0};
    const vg_point window_at{i->window.x, i->window.y}, window_size{i->window.width, i->window.height};
    vg_point origin{}, offset{}, extent{};
    vg_rect a{};
    int32_t dw = 0, dh = 0;
    if (merge(acc, vgucpt(t, &i->origin, &origin, 1)) || merge(acc, vgucpt(&sizes, &window_at, &offset, 1)) ||
        merge(acc, vgucpt(&sizes, &window_size, &extent, 1)) || merge(acc, vgucrt(t, area, &a)) ||
        merge(acc, vgunsc(i->width, ctx->dpi_x, ctx->util.units_per_inch_x, int16_t(t->scale_exponent), &dw)) ||
        merge(acc, vgunsc(i->height, ctx->dpi_y, ctx->util.units_per_inch_y, int16_t(t->scale_exponent), &dh)))
        return acc;
    // In this layout positions are reflected within the view: in a view 800 wide, an image at 100
    // that is 200 wide moves to 800 - 100 - 200 = 500. The pixels themselves are not mirrored.
    if (ctx->direction && (ctx->direction->flags & 1) && ctx->direction->layout == 2) {
        a.x = ctx->direction->view_width - a.x - a.width;
        origin.x = ctx->direction->view_width - origin.x - dw;
    }
    // The part to draw is the overlap of the area with the window, the window being limited to the
    // image's displayed size.
    const int32_t left = std::max(origin.x + offset.x, a.x), top = std::max(origin.y + offset.y, a.y);
    const int32_t right = std::min(a.x + a.width, origin.x + offset.x + std::min(dw, extent.x));
    const int32_t bottom = std::min(a.y + a.height, origin.y + offset.y + std::min(dh, extent.y));
    // Leaves before the clip is touched, so there is nothing to restore. It also rules out zero
    // for dw and dh, which are divisors further down.
    if (right <= left || bottom <= top || dw <= 0 || dh <= 0)
        return acc;
    int16_t saved[4];
    // From here to the restore at the end there is no early return; errors are only merged into
    // acc. A new return in between would leave the clip changed for later drawing.
    uigrgc(tk, saved);
    int16_t ox = 0, oy = 0;
    uigrgo(tk, &ox, &oy);
    // The clip takes the origin offset added, while the drawing calls below use left and top
    // without it.
    const int16_t clip[4] = {int16_t(left + ox), int16_t(top + oy), int16_t(right - left), int16_t(bottom - top)};
    uigrsc(tk, clip);
    auto *image = static_cast<ui_image_source *>(e->image);
    const int32_t kind = vg_current_surface_type(ctx);
    const bool cached = kind == 1 || kind == 3;
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE;
    if (cached) {
        // A null result has already been recorded as VG_RENDER_FAILED by rendering_for, so drawing
        // is merely skipped.
        if (ui_rendered_image *r = rendering_for(ctx, e, i, dw, dh, acc)) {
            // The rendering already has the displayed size, so source and target are both in
            // device pixels and no ratio is applied.
            const ui_image_rect from{int16_t(left - origin.x), int16_t(top - origin.y), int16_t(right - left),
                                     int16_t(bottom - top)};
            const ui_image_point to{int16_t(left), int16_t(top)};
            if (uioimr(tk, r, &from, &to) != 0)
                merge(acc, VG_RENDER_FAILED);
        }
    } else if (uiimsg(tk, image, &d) != 0) {
        vg_status s = 0;
        vgetk(tk, &s);
        merge(acc, s);
    } else {
        // The visible part in source pixels, by the ratio of the image's pixels to its size
        // on the device.
        const ui_image_rect from{int16_t(int64_t(left - origin.x) * d.width / dw), int16_t(int64_t(top - origin.y) * d.height / dh),
                                 int16_t(int64_t(right - left) * d.width / dw), int16_t(int64_t(bottom - top) * d.height / dh)};
        // The target stays in device pixels while the source was scaled. For an image 600 pixels
        // wide shown 200 wide, a strip 50 in from the left and 40 wide reads from source column
        // 150 over 120 columns.
        const ui_image_rect to{int16_t(left), int16_t(top), int16_t(right - left), int16_t(bottom - top)};
        if (uioim(tk, image, nullptr, &from, &to) != 0)
            merge(acc, VG_RENDER_FAILED);
    }
    uigrsc(tk, saved);
    return acc;
}
