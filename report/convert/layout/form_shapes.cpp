// The parameter-form shape wrappers of the form and data-model class table: every arc, image,
// line, rounded rectangle, polygon, rectangle and text drawn in an editor that uses that table
// is a boilerplate object of the report's parameter form. Each wrapper runs the graphics
// library's own method of the class, then keeps the definition in step with the graphic object
// (its geometry, TYPE and changed bit) and tells the host of creations, copies, destructions
// and moves; the draw wrapper adds the editor's decorations.
//
//   lay_form_class_table   the standard classes with these wrappers in their shape rows
//   lh_form_shape_create, lh_form_shape_convert, lh_form_shape_destroy, lh_form_shape_move,
//   lh_form_shape_scale, lh_form_shape_rotate, lh_form_shape_set, lh_form_shape_draw,
//   lh_form_shape_bounds
#include <algorithm>

#include "layout_editor.h"

#include "class_slots.h"
#include "definition.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

lh_form_host *host_of(vg_context *ctx) { return ctx ? reinterpret_cast<lh_form_display *>(ctx)->host : nullptr; }

bool is_shape(uint8_t cls) { return cls >= VG_CLASS_ARC && cls <= VG_CLASS_TEXT; }

// A failure is recorded, shown and cleared, so that the library goes on.
vg_status shown(run_context *rc, int32_t kind, vg_status s)
{
    if (!rc)
        return 0;
    if (failed(s) && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, kind, s);
    if (rc->pending_flags & ERR_PENDING_SET) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
    return 0;
}

defhandle *definition_of(lh_form_host *h, const vg_object *o)
{
    const uint32_t n = o && h ? o->application_handle : 0;
    return n >= 1 && n <= h->definitions.size() ? h->definitions[n - 1] : nullptr;
}

uint32_t word_of(lh_form_host *h, defhandle *d)
{
    for (size_t i = 0; i < h->definitions.size(); ++i)
        if (h->definitions[i] == d)
            return uint32_t(i + 1);
    h->definitions.push_back(d);
    return uint32_t(h->definitions.size());
}

// The boilerplate TYPE of a class; an arc whose start and end angles are equal is a whole ellipse.
uint8_t type_of(const vg_object *o)
{
    switch (o->cls) {
    case VG_CLASS_ARC: {
        const auto *a = reinterpret_cast<const vg_arc_object *>(o);
        return a->start == a->end ? 6 : 5;
    }
    case VG_CLASS_IMAGE: return 51;
    case VG_CLASS_LINE: return 2;
    case VG_CLASS_OVAL: return 4;
    case VG_CLASS_POLYGON: return 1;
    case VG_CLASS_RECTANGLE: return 3;
    default: return 0;
    }
}

// A new "PB_" boilerplate of the parameter form: named in its name list, listed among its
// boilerplate. Null (with the pending error) when it cannot be made; then nothing of it is left.
defhandle *new_definition(lh_form_host *h)
{
    run_context *rc = h->rc;
    defhandle *module = h->form ? h->form->module : nullptr;
    if (!module || !h->form->param_form)
        return nullptr;
    defhandle *d = nullptr;
    defobj_create(rc, module, DEFK_BOILERPLATE, &d);
    if (!d)
        return nullptr;
    ca_list *names = defobj_get_child_list(rc, module, 5);
    defhandle *entry = names ? defobj_add_list_name(rc, names, "PB_") : nullptr;
    if (!entry) {
        defobj_attach(rc, module, d, 1);
        return nullptr;
    }
    defobj_move_attachment(rc, entry, d);
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, h->form->param_form));
    ca_list *list = form ? form->lists[DEFFORM_BOILERPLATE] : nullptr;
    if (form)
        defmem_unlock(rc, h->form->param_form);
    if (list && calpinsert(rc->ca, list, -2, uintptr_t(d)) != 0) {
        err_pending_from_common_area(rc);
        defobj_attach(rc, module, d, 1);
        return nullptr;
    }
    return d;
}

// The definition made for an object that could not be made goes again: out of the form's list
// and detached from the module, so that no definition is left without its object.
void drop_definition(lh_form_host *h, defhandle *d)
{
    run_context *rc = h->rc;
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, h->form->param_form));
    if (form) {
        if (ca_list *list = form->lists[DEFFORM_BOILERPLATE])
            calpfdelete(rc->ca, list, uintptr_t(d));
        defmem_unlock(rc, h->form->param_form);
    }
    defobj_attach(rc, h->form->module, d, 1);
}

// After a change: the definition marked changed with its form and module, its geometry (and for
// a new one its TYPE) taken from the graphic object, and the host told of it.
void read_back(vg_context *ctx, vg_object *o, int32_t event, bool with_type)
{
    lh_form_host *h = host_of(ctx);
    defhandle *d = definition_of(h, o);
    if (!h || !d)
        return;
    run_context *rc = h->rc;
    if (o->flags & VG_FLAG_GEOMETRY_STALE)
        vg_boxes(ctx, o, 1);
    if (auto *b = static_cast<defobj_boilerplate *>(defobj_lock_parts(rc, d))) {
        b->h.state |= DEFS_CHANGED;
        if (with_type)
            b->type = type_of(o);
        b->h.x = o->geometric.x;
        b->h.y = o->geometric.y;
        b->h.wd = o->geometric.width;
        b->h.ht = o->geometric.height;
    }
    defobj_unlock_parts(rc, d);
    if (rc->current_module)
        defobj_mark_modified(rc, rc->current_module);
    defobj_mark_modified(rc, h->form->param_form);
    if (event >= 0 && h->event)
        h->event(rc, event, d, o->cls, h->form);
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

// Objects made with a click take the layout editor's default sizes.
void default_sizes(uint8_t cls, void *record)
{
    switch (cls) {
    case VG_CLASS_ARC: {
        auto *r = static_cast<vgoa_record *>(record);
        default_size(r->rect.width, r->rect.height, LAY_DEFAULT_WIDTH, LAY_DEFAULT_HEIGHT);
        break;
    }
    case VG_CLASS_IMAGE: {
        auto *r = static_cast<vgoi_record *>(record);
        default_size(r->width, r->height, LAY_DEFAULT_LARGE_WIDTH, LAY_DEFAULT_LARGE_HEIGHT);
        break;
    }
    case VG_CLASS_LINE: {
        auto *r = static_cast<vgol_record *>(record);
        if (r->p1.x == r->p2.x && r->p1.y == r->p2.y)
            r->p2 = {r->p1.x + 8192, r->p1.y + 4};
        break;
    }
    case VG_CLASS_OVAL: {
        auto *r = static_cast<vgoo_record *>(record);
        default_size(r->box.width, r->box.height, LAY_DEFAULT_WIDTH, LAY_DEFAULT_HEIGHT);
        break;
    }
    case VG_CLASS_RECTANGLE: {
        auto *r = static_cast<vgor_record *>(record);
        default_size(r->box.width, r->box.height, LAY_DEFAULT_WIDTH, LAY_DEFAULT_HEIGHT);
        break;
    }
    case VG_CLASS_TEXT: {
        auto *r = static_cast<vgot_record *>(record);
        default_size(r->wrap_width, r->wrap_height, LAY_DEFAULT_LARGE_WIDTH, LAY_DEFAULT_LARGE_HEIGHT);
        break;
    }
    default: break;
    }
}

}  // namespace

vg_status lh_form_shape_create(vg_context *ctx, vg_object **out, void *record)
{
    *out = nullptr;
    lh_form_host *h = host_of(ctx);
    auto *base = static_cast<vgob_record *>(record);
    const uint8_t cls = base->cls;
    if (!h || !is_shape(cls))
        return 0;
    defhandle *d = new_definition(h);
    if (!d)
        return shown(h->rc, 1, 0);
    base->mask |= 0x40;
    base->application = word_of(h, d);
    default_sizes(cls, record);
    const vg_status s = hfkast[cls].cr(ctx, out, record);
    if (failed(s) || !*out) {
        *out = nullptr;
        drop_definition(h, d);
        // A refused create is shown whatever its severity: the user drew a shape that is not there.
        if (!(h->rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(h->rc, 8, s ? s : LAY_REFUSED);
        return shown(h->rc, 8, 0);
    }
    read_back(ctx, *out, 0, true);
    return 0;
}

vg_status lh_form_shape_convert(vg_context *source, vg_object *o, vg_context *target, void **result, int32_t kind)
{
    lh_form_host *h = host_of(target ? target : source);
    const uint8_t cls = o ? o->cls : 0;
    if (!is_shape(cls) && cls != VG_CLASS_GROUP)
        return 0;
    const vg_status s = hfkast[cls].cn(source, o, target, result, kind);
    if (failed(s))
        return shown(h ? h->rc : nullptr, 8, s);
    // A copy into the context, or an object read back from a stream, is a new boilerplate.
    if ((kind != 3 && kind != 5) || !h || !*result)
        return 0;
    auto *made = static_cast<vg_object *>(*result);
    if (!is_shape(made->cls))
        return 0;
    defhandle *d = new_definition(h);
    if (!d)
        return shown(h->rc, 1, 0);
    vgob_record r{};
    r.mask = 0x40;
    r.application = word_of(h, d);
    vgobst(target, made, &r, made->cls);
    h->form->new_objects.push_back(d);
    read_back(target, made, 1, true);
    return 0;
}

vg_status lh_form_shape_destroy(vg_context *ctx, vg_object *o)
{
    lh_form_host *h = host_of(ctx);
    if (defhandle *d = definition_of(h, o)) {
        if (h->event)
            h->event(h->rc, 2, d, o->cls, h->form);
        drop_definition(h, d);
        defobj_mark_modified(h->rc, h->form->param_form);
    }
    return is_shape(o->cls) && hfkast[o->cls].de ? hfkast[o->cls].de(ctx, o) : 0;
}

vg_status lh_form_shape_move(vg_context *ctx, vg_object *o, const vg_point *delta)
{
    const vg_status s = hfkast[o->cls].mv(ctx, o, delta);
    lh_form_host *h = host_of(ctx);
    if (failed(s))
        return shown(h ? h->rc : nullptr, 8, s);
    read_back(ctx, o, 3, false);
    return 0;
}

vg_status lh_form_shape_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                              const vg_point *to)
{
    const vg_status s = hfkast[o->cls].sc(ctx, o, fixed, from, to);
    lh_form_host *h = host_of(ctx);
    if (failed(s))
        return shown(h ? h->rc : nullptr, 8, s);
    read_back(ctx, o, -1, false);
    return 0;
}

vg_status lh_form_shape_rotate(vg_context *ctx, vg_object *o, const vg_point *centre, int32_t angle)
{
    const vg_status s = hfkast[o->cls].ro(ctx, o, centre, angle);
    lh_form_host *h = host_of(ctx);
    if (failed(s))
        return shown(h ? h->rc : nullptr, 8, s);
    read_back(ctx, o, -1, false);
    return 0;
}

vg_status lh_form_shape_set(vg_context *ctx, vg_object *o, void *record, uint8_t level)
{
    const vg_status s = hfkast[o->cls].st(ctx, o, record, level);
    lh_form_host *h = host_of(ctx);
    if (failed(s))
        return shown(h ? h->rc : nullptr, 8, s);
    read_back(ctx, o, -1, false);
    return 0;
}

vg_status lh_form_shape_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    lh_form_host *h = host_of(ctx);
    vg_status s = hfkast[o->cls].dr(ctx, o, area, t);
    if (failed(s) || !h)
        return shown(h ? h->rc : nullptr, 8, s);
    defhandle *d = definition_of(h, o);
    if (!d) {
        err_set_pending(h->rc, 4, 203);
        return shown(h->rc, 4, 0);
    }
    const uint32_t settings = h->form->settings;
    if (settings & 0x400)
        lh_draw_rubber_rect(h->rc, ctx, o, t);
    if (settings & 0x100)
        lh_draw_object_name(h->rc, ctx, o, t, h->name_font, d);
    if (settings & 0x80)
        lh_draw_comment_marker(h->rc, ctx, o, t, d);
    return 0;
}

vg_status lh_form_shape_bounds(vg_context *ctx, vg_object *o, int32_t flags)
{
    const vg_status s = hfkast[o->cls].bb(ctx, o, flags);
    lh_form_host *h = host_of(ctx);
    if (failed(s) || !h)
        return shown(h ? h->rc : nullptr, 8, s);
    if ((flags & 2) && definition_of(h, o))
        lh_draw_text_field(h->rc, ctx, &o->drawn, definition_of(h, o), h->form->settings, h->name_font);
    return 0;
}

const vg_class *lay_form_class_table(uint8_t *count)
{
    struct table {
        vg_class rows[VG_CLASS_COUNT];
        table()
        {
            for (int i = 0; i < VG_CLASS_COUNT; ++i)
                rows[i] = lay_class_table(nullptr)[i];
            for (int i = VG_CLASS_ARC; i <= VG_CLASS_TEXT; ++i) {
                vg_class &c = rows[i];
                c.cr = lh_form_shape_create;
                c.st = lh_form_shape_set;
                c.cn = lh_form_shape_convert;
                c.de = lh_form_shape_destroy;
                c.dr = lh_form_shape_draw;
                c.mv = lh_form_shape_move;
                c.sc = lh_form_shape_scale;
                c.ro = lh_form_shape_rotate;
                c.bb = lh_form_shape_bounds;
            }
        }
    };
    static const table t;
    if (count)
        *count = VG_CLASS_COUNT;
    return t.rows;
}
