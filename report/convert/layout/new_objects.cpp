// The definition object every graphic object made in the layout editor gets: the kind and the
// name prefix of its class, a unique name in the layout's name list, the layout's kind list,
// its region, and the link from the graphic object to it; whether one frame's stored box lies
// in another's (lay_frame_in_frame), and, in confine mode, the definition brought in line
// with the drawing (lay_sync_layout_objects).
#include "layout_editor.h"

#include "definition.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

struct kind_and_prefix {
    int32_t kind;
    const char *prefix;
    int32_t list;
};

kind_and_prefix kind_of_class(uint8_t cls)
{
    switch (cls) {
    case LAY_CLASS_FRAME: return {DEFK_FRAME, "M_", DEFLAYOUT_FRAMES};
    case LAY_CLASS_REPEATING_FRAME: return {DEFK_FRAME, "R_", DEFLAYOUT_FRAMES};
    case LAY_CLASS_FIELD: return {DEFK_FIELD, "F_", DEFLAYOUT_FIELDS};
    case LAY_CLASS_ANCHOR: return {DEFK_ANCHOR, nullptr, DEFLAYOUT_ANCHORS};
    case LAY_CLASS_PAGE_OUTLINE: return {0, nullptr, -1};
    case LAY_CLASS_MATRIX: return {DEFK_MATRIX, "X_", DEFLAYOUT_MATRICES};
    case LAY_CLASS_GRAPHICS_DOCUMENT: return {DEFK_GRAPHICS, "D_", DEFLAYOUT_GRAPHICS};
    case LAY_CLASS_BUTTON: return {DEFK_BUTTON, "U_", DEFLAYOUT_BUTTONS};
    case VG_CLASS_GROUP: return {0, nullptr, -1};
    default: return {DEFK_BOILERPLATE, "B_", DEFLAYOUT_BOILERPLATE};
    }
}

}  // namespace

ca_list *lay_kind_list_of_class(run_context *rc, defhandle *layout, uint8_t cls)
{
    const kind_and_prefix k = kind_of_class(cls);
    auto *l = k.list >= 0 ? static_cast<defobj_layout *>(defmem_lock(rc, layout)) : nullptr;
    if (!l)
        return nullptr;
    ca_list *list = l->lists[k.list];
    defmem_unlock(rc, layout);
    return list;
}

int32_t lay_frame_in_frame(run_context *rc, defhandle *outer, defhandle *inner)
{
    auto *a = outer ? static_cast<defobj_header *>(defmem_lock(rc, outer)) : nullptr;
    auto *b = inner ? static_cast<defobj_header *>(defmem_lock(rc, inner)) : nullptr;
    const bool inside = a && b && b->x >= a->x && b->y >= a->y && b->x + b->wd <= a->x + a->wd &&
                        b->y + b->ht <= a->y + a->ht;
    if (a)
        defmem_unlock(rc, outer);
    if (b)
        defmem_unlock(rc, inner);
    return inside ? 1 : 0;
}

defhandle *lay_object_created(vg_context *ctx, vg_object *o)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !o)
        return nullptr;
    run_context *rc = e->rc;
    const kind_and_prefix k = kind_of_class(o->cls);
    if (!k.kind)
        return nullptr;
    defhandle *object = nullptr;
    defobj_create(rc, e->module, k.kind, &object);
    if (!object)
        return nullptr;
    if (k.prefix) {
        ca_list *names = defobj_get_child_list(rc, e->module, 4);
        defhandle *entry = names ? defobj_add_list_name(rc, names, k.prefix) : nullptr;
        if (!entry) {
            defobj_attach(rc, e->module, object, 1);
            return nullptr;
        }
        defobj_move_attachment(rc, entry, object);
    }
    if (ca_list *list = lay_kind_list_of_class(rc, e->layout, o->cls)) {
        if (calpinsert(rc->ca, list, -2, uintptr_t(object)) != 0) {
            err_pending_from_common_area(rc);
            defobj_attach(rc, e->module, object, 1);
            return nullptr;
        }
    }
    if (k.kind == DEFK_BOILERPLATE)
        dlg_set_object_property(rc, object, 1, o->cls);
    if (o->cls == LAY_CLASS_OLE && lay_ole_object_attach(e, o, object)) {
        if (ca_list *list = lay_kind_list_of_class(rc, e->layout, o->cls))
            calpfdelete(rc->ca, list, uintptr_t(object));
        defobj_attach(rc, e->module, object, 1);
        return nullptr;
    }
    if (o->cls == LAY_CLASS_REPEATING_FRAME)
        dlg_set_object_property(rc, object, 301, 2);
    if (o->cls != LAY_CLASS_ANCHOR && o->cls != LAY_CLASS_MATRIX)
        dlg_set_object_property(rc, object, 10, e->region);
    // The geometry is the drawing's: it goes into the definition when the layout is stored. A
    // new object's box may still wait to be worked out.
    if (o->flags & VG_FLAG_GEOMETRY_STALE)
        vg_boxes(ctx, o, 1);
    if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, object))) {
        h->x = o->geometric.x;
        h->y = o->geometric.y;
        h->wd = o->geometric.width;
        h->ht = o->geometric.height;
        h->state |= DEFS_CHANGED;
        defmem_unlock(rc, object);
    }
    vgob_record r{};
    r.mask = 0x40;
    r.application = lay_user_word(e, object);
    vgobst(ctx, o, &r, o->cls);
    if (e->document && e->document->listeners)
        shell_listeners_fire(rc, e->document->listeners, k.kind, object);
    return object;
}

void lay_sync_layout_objects(vg_context *ctx)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->confine || !e->document)
        return;
    run_context *rc = e->rc;
    // A run works out which frame encloses which from where they lie: in confine mode the
    // definition takes the drawing's places at once, so that the frame rules and a run see
    // one nesting. What goes wrong here is said by the next store, not now.
    const run_warning_fn warn = rc->warn_or_ask_cancel;
    rc->warn_or_ask_cancel = nullptr;
    lay_store_layout_in_definition(rc, e->document, 0);
    rc->warn_or_ask_cancel = warn;
    if (rc->pending_flags & ERR_PENDING_SET) {
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
}
