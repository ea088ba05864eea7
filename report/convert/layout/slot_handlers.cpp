// The layout classes' shared slots: create (default sizes of objects made with a click, the
// definition object of a new object), set, draw (the shape, then the editor's outline, name,
// comment marker and elasticity and page-flow marks by the layout's settings), move, scale
// (never to zero size), rotate (shapes only) and bounds (room for the decorations). Each does
// what the graphics library does for the class and marks the definition changed.
#include <algorithm>
#include <cstring>
#include <string>

#include "layout_editor.h"

#include "class_slots.h"
#include "definition.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

// A failure met in a slot is shown once and cleared, so that the library goes on with the
// next object.
vg_status swallow(run_context *rc, vg_status graphics)
{
    if (!rc)
        return 0;
    if (failed(graphics) && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, 8, graphics);
    if (rc->pending_flags & ERR_PENDING_SET) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
    return 0;
}

run_context *run_of(lay_editor *e) { return e ? e->rc : nullptr; }

// The geometry is written into the definition when the layout is stored; here the object is
// only marked changed, with its module.
void mark_changed(lay_editor *e, vg_object *o)
{
    defhandle *d = lay_definition_of(e, o);
    if (!d)
        return;
    auto *h = static_cast<defobj_header *>(defmem_lock(e->rc, d));
    if (!h)
        return;
    h->state |= DEFS_CHANGED;
    if (e->rc->current_module)
        defobj_mark_modified(e->rc, e->rc->current_module);
    defmem_unlock(e->rc, d);
}

void default_size(int32_t &w, int32_t &h, int32_t dw, int32_t dh)
{
    if (w == 0 && h == 0) {
        w = dw;
        h = dh;
    } else if (w == 0) {
        w = 10;
    } else if (h == 0) {
        h = 10;
    }
}

int32_t property(run_context *rc, defhandle *d, int32_t number)
{
    int32_t v = 0;
    if (d)
        dlg_get_object_property(rc, d, number, &v);
    return v;
}

std::string text_property(run_context *rc, defhandle *d, int32_t number)
{
    char *t = nullptr;
    if (!d || !dlg_get_object_property(rc, d, number, &t) || !t)
        return {};
    std::string s = t;
    rmem_free(rc, t);
    return s;
}

vg_status class_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t)
{
    switch (o->cls) {
    case VG_CLASS_ARC: return vgoadr(ctx, o, area, t);
    case VG_CLASS_IMAGE: return vgoidr(ctx, o, area, t);
    case VG_CLASS_LINE: return vgoldr(ctx, o, area, t);
    case VG_CLASS_OVAL: return vgoodr(ctx, o, area, t);
    case VG_CLASS_POLYGON: return vgopdr(ctx, o, area, t);
    case VG_CLASS_TEXT: return vgotdr(ctx, o, area, t);
    case LAY_CLASS_FIELD:
    case LAY_CLASS_FILE_LINK:
    case LAY_CLASS_BUTTON:
        // The text classes of the layout show the field's or link's text, drawn by the editor.
        return 0;
    default: return vgordr(ctx, o, area, t);
    }
}

vg_status class_bounds(vg_context *ctx, vg_object *o, int32_t flags)
{
    switch (o->cls) {
    case VG_CLASS_ARC: return vgoabb(ctx, o, flags);
    case VG_CLASS_IMAGE: return vgoibb(ctx, o, flags);
    case VG_CLASS_LINE: return vgolbb(ctx, o, flags);
    case VG_CLASS_OVAL: return vgoobb(ctx, o, flags);
    case VG_CLASS_POLYGON:
    case LAY_CLASS_ANCHOR: return vgopbb(ctx, o, flags);
    case VG_CLASS_TEXT: return vgotbb(ctx, o, flags);
    case LAY_CLASS_FILE_LINK: return lh_file_link_bounds(ctx, o, flags);
    case LAY_CLASS_FIELD:
    case LAY_CLASS_BUTTON: {
        // The box of a text class object is its rectangle, kept in the geometric extent.
        o->drawn = o->geometric;
        return 0;
    }
    default: return vgorbb(ctx, o, flags);
    }
}

// The character-cell outline some layouts show around every shape with a border: half a
// cell on each side, measured from the page and cell sizes. An object nearer than half a cell
// to the page's left or top edge gets its outline clipped at the edge (draw and bounds agree).
bool cell_outline(lay_editor *e, vg_context *ctx, vg_object *o, vg_rect *r)
{
    if ((e->run_flags & 0x500) != 0x500 || !vglsup(ctx, o->cls, VG_CLASS_HEADER))
        return false;
    if (reinterpret_cast<vg_shape *>(o)->line_width == 0 || e->char_width <= 0 || e->char_height <= 0)
        return false;
    const int32_t hx = e->page_width / (2 * e->char_width), hy = e->page_height / (2 * e->char_height);
    *r = o->geometric;
    r->x -= hx;
    r->y -= hy;
    r->width += 2 * hx;
    r->height += 2 * hy;
    if (r->x < 0) {
        r->width += r->x;
        r->x = 0;
    }
    if (r->y < 0) {
        r->height += r->y;
        r->y = 0;
    }
    return true;
}

}  // namespace

vg_status lh_field_draw(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t)
{
    lay_editor *e = lay_editor_of(ctx);
    defhandle *d = e ? lay_shown_definition(e, o) : nullptr;
    if (!d)
        return 0;
    // A field shows its name, or its format mask, or nothing, inside its box.
    std::string text;
    if (!(e->settings & 0x40))
        text = text_property(e->rc, d, (e->settings & 0x20) ? 401 : 0);
    if (text.empty())
        text = " ";
    const vg_status s = lh_draw_text(e->rc, ctx, o, &o->geometric, text.c_str(), 0, 1, e->name_font, 0, t);
    if (lh_field_shows_picture(e->rc, e->module, d))
        lh_draw_picture_frame(ctx, o->geometric, t);
    return s;
}

int32_t lh_field_shows_picture(run_context *rc, defhandle *module, defhandle *field)
{
    // A field whose column holds pictures (not text files) is drawn as a picture frame.
    const int32_t source = property(rc, field, 400);
    defhandle *cd = source >= 100 && module ? defobj_find_by_id(rc, module, uint32_t(source)) : nullptr;
    auto *c = cd ? static_cast<defobj_column *>(defmem_lock(rc, cd)) : nullptr;
    if (!c)
        return 0;
    uint32_t file_type = 0;
    defobj_stored_int_get(rc, &c->h, "FILE_TYPE", &file_type);
    const bool picture = c->h.kind == DEFK_COLUMN && file_type != 1 &&
                         ((c->flags & 0x140) != 0 || c->data_type == 4 || c->data_type == 5 || c->data_type == 6);
    defmem_unlock(rc, cd);
    return picture ? 1 : 0;
}

vg_status lh_draw_picture_frame(vg_context *ctx, const vg_rect &b, const vg_view_transform *t)
{
    // The inner rectangle a tenth of the shorter side inside, its corners joined to the box's.
    const int32_t d = std::min(b.width, b.height) / 10;
    const int32_t x1 = b.x + d, y1 = b.y + d, x2 = b.x + b.width - d, y2 = b.y + b.height - d;
    vg_status s = 0;
    vgehfk(&s, vguiln(&ctx->util, x1, y1, x2, y1, t));
    vgehfk(&s, vguiln(&ctx->util, x2, y1, x2, y2, t));
    vgehfk(&s, vguiln(&ctx->util, x2, y2, x1, y2, t));
    vgehfk(&s, vguiln(&ctx->util, x1, y2, x1, y1, t));
    vgehfk(&s, vguiln(&ctx->util, b.x, b.y, x1, y1, t));
    vgehfk(&s, vguiln(&ctx->util, b.x + b.width, b.y, x2, y1, t));
    vgehfk(&s, vguiln(&ctx->util, b.x + b.width, b.y + b.height, x2, y2, t));
    vgehfk(&s, vguiln(&ctx->util, b.x, b.y + b.height, x1, y2, t));
    return s;
}

vg_status lh_layout_create(vg_context *ctx, vg_object **out, void *record)
{
    *out = nullptr;
    lay_editor *e = lay_editor_of(ctx);
    auto *base = static_cast<vgob_record *>(record);
    const uint8_t cls = base->cls;
    vg_status (*creator)(vg_context *, vg_object **, void *) = nullptr;
    switch (cls) {
    case VG_CLASS_ARC: {
        auto *r = static_cast<vgoa_record *>(record);
        default_size(r->rect.width, r->rect.height, LAY_DEFAULT_WIDTH, LAY_DEFAULT_HEIGHT);
        creator = vgoacr;
        break;
    }
    case VG_CLASS_IMAGE: {
        auto *r = static_cast<vgoi_record *>(record);
        r->width = r->height = 0;
        default_size(r->width, r->height, LAY_DEFAULT_LARGE_WIDTH, LAY_DEFAULT_LARGE_HEIGHT);
        creator = vgoicr;
        break;
    }
    case VG_CLASS_LINE: {
        auto *r = static_cast<vgol_record *>(record);
        if (r->p1.x == r->p2.x && r->p1.y == r->p2.y)
            r->p2 = {r->p1.x + 8192, r->p1.y + 4};
        creator = vgolcr;
        break;
    }
    case VG_CLASS_OVAL: {
        auto *r = static_cast<vgoo_record *>(record);
        default_size(r->box.width, r->box.height, LAY_DEFAULT_WIDTH, LAY_DEFAULT_HEIGHT);
        creator = vgoocr;
        break;
    }
    case VG_CLASS_POLYGON:
    case LAY_CLASS_ANCHOR: creator = vgopcr; break;
    case VG_CLASS_RECTANGLE:
    case LAY_CLASS_FRAME:
    case LAY_CLASS_REPEATING_FRAME:
    case LAY_CLASS_GRAPHICS_DOCUMENT:
    case LAY_CLASS_MATRIX: {
        auto *r = static_cast<vgor_record *>(record);
        if (cls == LAY_CLASS_MATRIX)
            default_size(r->box.width, r->box.height, LAY_DEFAULT_LARGE_WIDTH, LAY_DEFAULT_LARGE_HEIGHT);
        else
            default_size(r->box.width, r->box.height, LAY_DEFAULT_WIDTH, LAY_DEFAULT_HEIGHT);
        creator = vgorcr;
        break;
    }
    case VG_CLASS_TEXT:
    case LAY_CLASS_FIELD:
    case LAY_CLASS_FILE_LINK:
    case LAY_CLASS_BUTTON: {
        auto *r = static_cast<vgot_record *>(record);
        if (cls == VG_CLASS_TEXT)
            default_size(r->wrap_width, r->wrap_height, LAY_DEFAULT_LARGE_WIDTH, LAY_DEFAULT_LARGE_HEIGHT);
        else if (cls == LAY_CLASS_FIELD)
            default_size(r->wrap_width, r->wrap_height, LAY_DEFAULT_FIELD_WIDTH, LAY_DEFAULT_FIELD_HEIGHT);
        else
            default_size(r->wrap_width, r->wrap_height, LAY_DEFAULT_WIDTH, LAY_DEFAULT_HEIGHT);
        creator = vgotcr;
        break;
    }
    default: return LAY_REFUSED;
    }
    const vg_status s = creator(ctx, out, record);
    if (failed(s) || !*out) {
        *out = nullptr;
        swallow(run_of(e), failed(s) ? s : LAY_REFUSED);
        return LAY_REFUSED;
    }
    // The text classes of the layout keep their box as the object's extent.
    if (cls == LAY_CLASS_FIELD || cls == LAY_CLASS_FILE_LINK || cls == LAY_CLASS_BUTTON) {
        const auto *r = static_cast<const vgot_record *>(record);
        if (r->mask & 0x200) {
            (*out)->geometric = {r->anchor.x, r->anchor.y, r->wrap_width, r->wrap_height};
            (*out)->drawn = (*out)->geometric;
            (*out)->flags &= uint8_t(~(VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE));
        }
    }
    // Objects built from the definition have theirs already.
    if (!e || e->suppress)
        return 0;
    if ((*out)->application_handle)
        e->new_objects.push_back(lay_definition_of(e, *out));
    return 0;
}

vg_status lh_layout_set(vg_context *ctx, vg_object *o, void *record, uint8_t level)
{
    lay_editor *e = lay_editor_of(ctx);
    vg_status s = 0;
    switch (o->cls) {
    case VG_CLASS_ARC: s = vgoast(ctx, o, record, level); break;
    case VG_CLASS_IMAGE: s = vgoist(ctx, o, record, level); break;
    case VG_CLASS_LINE: s = vgolst(ctx, o, record, level); break;
    case VG_CLASS_OVAL: s = vgoost(ctx, o, record, level); break;
    case VG_CLASS_POLYGON: s = vgopst(ctx, o, record, level); break;
    case LAY_CLASS_ANCHOR: s = lh_anchor_set(ctx, o, record, level); break;
    case LAY_CLASS_MATRIX: s = lay_matrix_set_attrs(ctx, o, record, level); break;
    case VG_CLASS_TEXT: s = vgotst(ctx, o, record, level); break;
    case LAY_CLASS_FIELD: s = lh_field_set(ctx, o, record, level); break;
    case LAY_CLASS_FILE_LINK: s = lh_file_link_set(ctx, o, record, level); break;
    case LAY_CLASS_BUTTON: s = lh_apply_object_attrs(ctx, o, record, level); break;
    default: s = vgorst(ctx, o, record, level); break;
    }
    if (failed(s))
        return swallow(run_of(e), s);
    if (e)
        mark_changed(e, o);
    return s;
}

vg_status lh_layout_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    lay_editor *e = lay_editor_of(ctx);
    run_context *rc = run_of(e);
    defhandle *d = e ? lay_shown_definition(e, o) : nullptr;
    if (o->cls == LAY_CLASS_FIELD && e && !(e->settings & 0x10000) && property(rc, d, 402) != 0)
        return 0;
    if (o->cls == LAY_CLASS_OLE)
        lay_draw_object(ctx, o, area, t);
    else
        class_draw(ctx, o, area, t);
    if (o->cls == LAY_CLASS_GRAPHICS_DOCUMENT && e) {
        // A bar-chart glyph stands for the document's drawing.
        lh_draw_object(rc, ctx, o, &o->geometric, t, e->view);
        const vg_rect b = o->geometric;
        const int32_t s = b.width / 7, bottom = b.y + b.height;
        const int32_t tops[3] = {b.y + 3 * b.height / 4, b.y + b.height / 4, b.y + b.height / 2};
        for (int i = 0; i < 3; ++i) {
            const int32_t left = b.x + (1 + 2 * i) * s;
            vguiln(&ctx->util, left, bottom, left, tops[i], t);
            vguiln(&ctx->util, left, tops[i], left + s, tops[i], t);
            vguiln(&ctx->util, left + s, tops[i], left + s, bottom, t);
        }
    }
    if (!e || !d)
        return 0;
    // Names are drawn in the name font made for the view's zoom step, as the names of the
    // parameter form are.
    if (const int16_t zoom = int16_t(t->scale_exponent & 0xFFFF); zoom != e->name_font_zoom) {
        e->name_font_zoom = zoom;
        if (ui_font *font = shell_lookup_resource_font(rc, "ymbf_lp_name", zoom, nullptr))
            e->name_font = font;
        swallow(rc, 0);
    }
    const uint32_t st = e->settings;
    lh_draw_object(rc, ctx, o, &o->geometric, t, e->view);
    if (o->cls == LAY_CLASS_BUTTON) {
        // A button shows its label.
        char *label = nullptr;
        int32_t length = 0;
        uint32_t charset = 0;
        if (!failed(vgotet(ctx, o, &label, &length, &charset)) && label) {
            if (length > 0)
                lh_draw_text(rc, ctx, o, &o->geometric, label, 0, 1, e->name_font, 0, t);
            vg_free(ctx, label);
        }
    }
    if (o->cls == LAY_CLASS_FIELD)
        lh_field_draw(ctx, o, area, t);
    if (o->cls == LAY_CLASS_FILE_LINK)
        lh_file_link_draw(ctx, o, area, t);
    const bool framed = o->cls == LAY_CLASS_FRAME || o->cls == LAY_CLASS_REPEATING_FRAME || o->cls == LAY_CLASS_MATRIX;
    bool outlined = false;
    if ((framed && (st & 0x800)) || (o->cls == LAY_CLASS_FIELD && (st & 0x200)) ||
        (!framed && o->cls != LAY_CLASS_FIELD && (st & 0x400))) {
        lh_draw_rubber_rect(rc, ctx, o, t);
        outlined = true;
    }
    if (o->cls != LAY_CLASS_FIELD && (st & 0x100))
        lh_draw_object_name(rc, ctx, o, t, e->name_font, d);
    if (st & 0x80)
        lh_draw_comment_marker(rc, ctx, o, t, d);
    if (o->cls == LAY_CLASS_MATRIX)
        return swallow(rc, 0);
    if (outlined) {
        lay_draw_elasticity_marks(rc, ctx, o, t, d);
        if (o->cls == LAY_CLASS_REPEATING_FRAME)
            lay_draw_direction_marks(rc, ctx, o, t, d);
    }
    // The page-flow marks of the properties that are set, each by its switch.
    if ((st & 0x1000) && property(rc, d, 15))
        lay_draw_flow_mark_15(ctx, o, t);
    if ((st & 0x1000) && property(rc, d, 16))
        lay_draw_flow_mark_16(ctx, o, t);
    if ((st & 0x2000) && property(rc, d, 17))
        lay_draw_flow_mark_17(ctx, o, t);
    if ((st & 0x4000) && property(rc, d, 18))
        lay_draw_flow_mark_18(ctx, o, t);
    vg_rect cells{};
    if (cell_outline(e, ctx, o, &cells))
        vguirt(&ctx->util, &cells, t);
    return swallow(rc, 0);
}

vg_status lh_layout_move(vg_context *ctx, vg_object *o, const vg_point *requested)
{
    lay_editor *e = lay_editor_of(ctx);
    vg_status s = 0;
    // In confine mode an object stays inside the frame that encloses it.
    vg_point allowed = *requested;
    if (e && e->confine && !e->move_corrections_off) {
        lay_move_limit(ctx, o, requested, &allowed, 0);
        if ((allowed.x != requested->x || allowed.y != requested->y) && !e->correction_made)
            e->correction_made = 1;
    }
    const vg_point *delta = &allowed;
    switch (o->cls) {
    case VG_CLASS_ARC: s = vgoamv(ctx, o, delta); break;
    case VG_CLASS_IMAGE: s = vgoimv(ctx, o, delta); break;
    case VG_CLASS_LINE: s = vgolmv(ctx, o, delta); break;
    case VG_CLASS_OVAL: s = vgoomv(ctx, o, delta); break;
    case VG_CLASS_POLYGON:
    case LAY_CLASS_ANCHOR: s = vgopmv(ctx, o, delta); break;
    case VG_CLASS_TEXT: s = vgotmv(ctx, o, delta); break;
    case LAY_CLASS_FILE_LINK: s = lh_file_link_move(ctx, o, delta); break;
    case LAY_CLASS_FIELD:
    case LAY_CLASS_BUTTON:
        o->geometric.x += delta->x;
        o->geometric.y += delta->y;
        o->drawn = o->geometric;
        // What hangs on the object follows it, as the library's own moves tell it.
        s = vgudfi(&ctx->util, o, 1);
        break;
    default: s = vgormv(ctx, o, delta); break;
    }
    if (failed(s))
        return swallow(run_of(e), s);
    if (e)
        mark_changed(e, o);
    return s;
}

vg_status lh_layout_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                          const vg_point *to)
{
    lay_editor *e = lay_editor_of(ctx);
    // An object is never scaled to zero size: a corner dragged onto the fixed one stays ten
    // units beyond it, on the side it came from.
    vg_point target = *to;
    if (target.x == fixed->x)
        target.x = from->x > fixed->x ? fixed->x + 10 : fixed->x - 10;
    if (target.y == fixed->y)
        target.y = from->y > fixed->y ? fixed->y + 10 : fixed->y - 10;
    // In confine mode a frame never shrinks inside what it holds: its contents as they are now.
    const bool confined = e && e->confine && !e->scale_corrections_off && !e->push_active &&
                          (o->cls == LAY_CLASS_FRAME || o->cls == LAY_CLASS_REPEATING_FRAME);
    lay_constraint_boxes boxes{};
    if (confined)
        lay_compute_constraint_boxes(ctx, o, nullptr, nullptr, &boxes);
    vg_status s = 0;
    switch (o->cls) {
    case LAY_CLASS_ANCHOR:
    case LAY_CLASS_MATRIX: return 0;
    case VG_CLASS_ARC: s = vgoasc(ctx, o, fixed, from, &target); break;
    case VG_CLASS_IMAGE: s = vgoisc(ctx, o, fixed, from, &target); break;
    case VG_CLASS_LINE: s = vgolsc(ctx, o, fixed, from, &target); break;
    case VG_CLASS_OVAL: s = vgoosc(ctx, o, fixed, from, &target); break;
    case VG_CLASS_POLYGON: s = vgopsc(ctx, o, fixed, from, &target); break;
    case VG_CLASS_TEXT: s = vgotsc(ctx, o, fixed, from, &target); break;
    case LAY_CLASS_FILE_LINK: s = lh_file_link_scale(ctx, o, fixed, from, &target); break;
    case LAY_CLASS_FIELD:
    case LAY_CLASS_BUTTON: {
        // The box keeps the fixed corner and takes the new one.
        const int32_t x1 = std::min(fixed->x, target.x), x2 = std::max(fixed->x, target.x);
        const int32_t y1 = std::min(fixed->y, target.y), y2 = std::max(fixed->y, target.y);
        o->geometric = {x1, y1, x2 - x1, y2 - y1};
        o->drawn = o->geometric;
        s = vgudfi(&ctx->util, o, 2);
        break;
    }
    case LAY_CLASS_OLE: s = lay_ole_object_scale(ctx, o, fixed, from, &target); break;
    default: s = vgorsc(ctx, o, fixed, from, &target); break;
    }
    if (failed(s))
        return swallow(run_of(e), s);
    if (confined) {
        auto *r = reinterpret_cast<vg_rectangle_object *>(o);
        const vg_rect kept = lay_scale_limit(ctx, o, r->box, boxes);
        if (kept.x != r->box.x || kept.y != r->box.y || kept.width != r->box.width || kept.height != r->box.height) {
            vgor_record box{};
            box.mask = 0x1;
            box.box = kept;
            s = vgorst(ctx, o, &box, VG_CLASS_RECTANGLE);
            if (!e->correction_made)
                e->correction_made = 1;
        }
    }
    if (e)
        mark_changed(e, o);
    return s;
}

vg_status lh_layout_rotate(vg_context *ctx, vg_object *o, const vg_point *centre, int32_t angle)
{
    lay_editor *e = lay_editor_of(ctx);
    vg_status s = 0;
    switch (o->cls) {
    case VG_CLASS_ARC: s = vgoaro(ctx, o, centre, angle); break;
    case VG_CLASS_IMAGE: s = vgoiro(ctx, o, centre, angle); break;
    case VG_CLASS_LINE: s = vgolro(ctx, o, centre, angle); break;
    case VG_CLASS_OVAL: s = vgooro(ctx, o, centre, angle); break;
    case VG_CLASS_POLYGON: s = vgopro(ctx, o, centre, angle); break;
    case VG_CLASS_RECTANGLE: s = vgorro(ctx, o, centre, angle); break;
    case VG_CLASS_TEXT: s = vgotro(ctx, o, centre, angle); break;
    default: return 0;  // layout objects stay upright
    }
    if (failed(s))
        return swallow(run_of(e), s);
    if (e)
        mark_changed(e, o);
    return s;
}

vg_status lh_layout_bounds(vg_context *ctx, vg_object *o, int32_t flags)
{
    lay_editor *e = lay_editor_of(ctx);
    const vg_status s = class_bounds(ctx, o, flags);
    if (failed(s) || !e || !(flags & 2))
        return s;
    if (defhandle *d = lay_definition_of(e, o))
        lh_draw_text_field(e->rc, ctx, &o->drawn, d, e->settings, e->name_font);
    vg_rect cells{};
    if (cell_outline(e, ctx, o, &cells)) {
        vg_rect &b = o->drawn;
        const int32_t x2 = std::max(b.x + b.width, cells.x + cells.width);
        const int32_t y2 = std::max(b.y + b.height, cells.y + cells.height);
        b.x = std::min(b.x, cells.x);
        b.y = std::min(b.y, cells.y);
        b.width = x2 - b.x;
        b.height = y2 - b.y;
    }
    return s;
}
