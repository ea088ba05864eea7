// The report definition is the truth; the editor's graphic objects are a working copy. When
// the editor opens, the objects of the four regions are built from the layout's definition
// objects; when the report is saved they are stored back: geometry and look of the changed
// objects, the layout object list in display order, and the panels' body locations.
#include <cstring>
#include <string>
#include <vector>

#include "layout_editor.h"

#include "class_slots.h"
#include "definition.h"
#include "editor_classes.h"
#include "layout_editing.h"
#include "layout_graphics.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

vg_status graphics_failure(run_context *rc, vg_status s)
{
    if (failed(s) && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, 8, s);
    return s;
}

defobj_layout *lock_layout(run_context *rc, defhandle *layout)
{
    return layout ? static_cast<defobj_layout *>(defmem_lock(rc, layout)) : nullptr;
}

// A definition whose partner is gone (a matrix without one of its frames, an anchor without
// one of its ends) leaves the layout.
void drop(run_context *rc, defhandle *module, defobj_layout *layout, int32_t kind_list, ca_list *objects,
          int32_t *index, int32_t *count, defhandle *d)
{
    if (layout->lists[kind_list])
        calpfdelete(rc->ca, layout->lists[kind_list], uintptr_t(d));
    calpdelete(rc->ca, objects, *index);
    --*index;
    --*count;
    defobj_attach(rc, module, d, 1);
}

// An anchor is a polyline through its stored points.
vg_status apply_anchor(run_context *rc, vg_context *ctx, vg_object *o, defobj_anchor *a)
{
    std::vector<vg_point> points;
    if (a->points && a->num_points) {
        if (auto *w = static_cast<int32_t *>(defmem_lock(rc, a->points))) {
            for (uint32_t i = 0; i < a->num_points; ++i)
                points.push_back({w[2 * i], w[2 * i + 1]});
            defmem_unlock(rc, a->points);
        }
    }
    if (points.size() < 2)
        points = {{a->h.x, a->h.y}, {a->h.x + a->h.wd, a->h.y + a->h.ht}};
    vgop_record r{};
    r.mask = 0x1 | 0x2;
    r.points = points.data();
    r.count = uint32_t(points.size());
    return graphics_failure(rc, vgopst(ctx, o, &r, VG_CLASS_POLYGON));
}

// A layout object of the report's own classes shows no fill or edge of its own in the
// editor: what it prints comes from its contents, and the editor draws its outline.
vg_status see_through(run_context *rc, vg_context *ctx, vg_object *o)
{
    if (o->cls == LAY_CLASS_FIELD || o->cls == LAY_CLASS_FILE_LINK || o->cls == LAY_CLASS_BUTTON)
        return 0;
    vgoh_record r{};
    r.mask = 0x10 | 0x80;
    r.edge_pattern = 255;
    r.fill_pattern = 255;
    return graphics_failure(rc, vgohst(ctx, o, &r, VG_CLASS_HEADER));
}

// Pattern 0 of a look is transparent: the editor leaves such a fill or edge unpainted, as
// the report's output does, instead of painting it in the look's colour.
vg_status no_transparent_paint(run_context *rc, vg_context *ctx, vg_object *o)
{
    auto *shape = reinterpret_cast<vg_shape *>(o);
    vgoh_record r{};
    if (shape->edge_pattern == 0) {
        r.mask |= 0x10;
        r.edge_pattern = 255;
    }
    if (shape->fill_pattern == 0) {
        r.mask |= 0x80;
        r.fill_pattern = 255;
    }
    return r.mask ? graphics_failure(rc, vgohst(ctx, o, &r, VG_CLASS_HEADER)) : 0;
}

struct store_walk {
    lay_editor *editor;
    ca_list *objects;
    int32_t region;
};

vg_status store_group(vg_context *ctx, vg_object *group, store_walk *walk)
{
    auto *g = reinterpret_cast<vg_group *>(group);
    for (int32_t i = 0; i < g->count; ++i) {
        const vg_status s = lay_store_object(ctx, g->members[i], walk);
        if (failed(s))
            return s;
    }
    return 0;
}

bool is_editor_group(lay_editor *e, vg_object *o)
{
    for (vg_object *g : e->groups)
        if (o == g)
            return true;
    return o == e->panel_group;
}

}  // namespace

vg_status lay_text_attributes(vg_context *ctx, vg_object *button, defhandle *definition)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !button || !definition)
        return 0;
    run_context *rc = e->rc;
    char *label = nullptr;
    std::string text;
    if (dlg_get_object_property(rc, definition, 807, &label) && label) {
        text = label;
        rmem_free(rc, label);
    }
    // A button without a label shows one blank.
    if (text.empty())
        text = " ";
    vgot_record r{};
    vg_status s = vgottc(ctx, text.c_str(), ctx->default_font, nullptr, 0, &r.lines, &r.line_count);
    if (failed(s))
        return graphics_failure(rc, s);
    r.mask = 0x1 | 0x8;
    // The text classes of the layout keep their box apart from their text.
    const vg_rect box = button->geometric;
    s = lh_apply_object_attrs(ctx, button, &r, VG_CLASS_TEXT);
    button->geometric = box;
    button->drawn = box;
    button->flags &= uint8_t(~(VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE));
    vgotcf(ctx, &r);
    return graphics_failure(rc, s);
}

vg_status lay_build_region_objects(vg_context *ctx, ca_list *objects, int32_t region)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !objects)
        return 0;
    run_context *rc = e->rc;
    defobj_layout *layout = lock_layout(rc, e->layout);
    if (!layout)
        return 0;
    std::vector<vg_object *> built;
    std::vector<defhandle *> anchors, matrices;
    std::vector<vg_object *> anchor_objects, matrix_objects;
    int32_t count = calpnitems(rc->ca, objects);
    vg_status status = 0;
    e->suppress = 1;
    for (int32_t i = 0; i < count && !failed(status); ++i) {
        auto *d = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i));
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        if (!h)
            continue;
        if (h->kind == DEFK_MATRIX) {
            auto *m = reinterpret_cast<defobj_matrix *>(h);
            if (!defobj_find_by_id(rc, e->module, m->down_id) || !defobj_find_by_id(rc, e->module, m->across_id)) {
                defmem_unlock(rc, d);
                drop(rc, e->module, layout, DEFLAYOUT_MATRICES, objects, &i, &count, d);
                continue;
            }
        }
        if (h->kind == DEFK_ANCHOR) {
            auto *a = reinterpret_cast<defobj_anchor *>(h);
            uint32_t tail = 0;
            defobj_stored_int_get(rc, h, "TAIL_ID", &tail);
            if (!defobj_find_by_id(rc, e->module, a->head_id) || (tail && !defobj_find_by_id(rc, e->module, tail))) {
                defmem_unlock(rc, d);
                drop(rc, e->module, layout, DEFLAYOUT_ANCHORS, objects, &i, &count, d);
                continue;
            }
        }
        if (h->state & 0x1C) {
            defmem_unlock(rc, d);
            continue;
        }
        defmem_unlock(rc, d);
        const int32_t cls = lay_class_of_kind(rc, d);
        int32_t where = 0;
        dlg_get_object_property(rc, d, 10, &where);
        if (where != region || cls <= VG_CLASS_GROUP || cls >= LAY_CLASS_COUNT)
            continue;
        vg_object *o = nullptr;
        status = graphics_failure(rc, gob_create_base_object(ctx, lay_user_word(e, d), uint8_t(cls), &o));
        if (failed(status) || !o)
            break;
        h = static_cast<defobj_header *>(defobj_lock_parts(rc, d));
        if (!h) {
            vg_destroy(ctx, o);
            continue;
        }
        if (cls >= VG_CLASS_ARC && cls <= VG_CLASS_TEXT) {
            status = disp_apply_by_class(rc, ctx, cls, o, h);
            if (!failed(status) && cls != VG_CLASS_IMAGE)
                status = no_transparent_paint(rc, ctx, o);
        }
        else if (cls == LAY_CLASS_ANCHOR)
            status = apply_anchor(rc, ctx, o, reinterpret_cast<defobj_anchor *>(h));
        else
            status = lay_set_object_rect(rc, ctx, o, h);
        if (!failed(status) && cls == LAY_CLASS_BUTTON)
            status = lay_text_attributes(ctx, o, d);
        if (!failed(status) && cls >= LAY_CLASS_FRAME)
            status = see_through(rc, ctx, o);
        defobj_unlock_parts(rc, d);
        if (failed(status)) {
            vg_destroy(ctx, o);
            break;
        }
        if (cls == LAY_CLASS_ANCHOR) {
            anchors.push_back(d);
            anchor_objects.push_back(o);
            continue;
        }
        if (cls == LAY_CLASS_MATRIX) {
            matrices.push_back(d);
            matrix_objects.push_back(o);
            continue;
        }
        const vg_class &c = ctx->util.classes[o->cls];
        if (c.bb)
            c.bb(ctx, o, 3);
        built.push_back(o);
    }
    // Anchors and matrices lie over the objects they join, after them in the region.
    for (vg_object *o : anchor_objects) {
        const vg_class &c = ctx->util.classes[o->cls];
        if (c.bb)
            c.bb(ctx, o, 3);
        built.push_back(o);
    }
    for (vg_object *o : matrix_objects) {
        const vg_class &c = ctx->util.classes[o->cls];
        if (c.bb)
            c.bb(ctx, o, 3);
        built.push_back(o);
    }
    e->suppress = 0;
    defmem_unlock(rc, e->layout);
    if (failed(status)) {
        for (vg_object *o : built)
            vg_destroy(ctx, o);
        return status;
    }
    if (!built.empty())
        status = graphics_failure(rc, vgogsa(ctx, e->groups[region], built.data(), int32_t(built.size()), -1));
    // Anchors and matrices hang on the objects they join.
    for (size_t i = 0; i < anchor_objects.size() && !failed(status); ++i)
        status = graphics_failure(rc, lay_anchor_bind_ends(ctx, built.data(), int32_t(built.size()),
                                                           anchor_objects[i], anchors[i]));
    for (size_t i = 0; i < matrix_objects.size() && !failed(status); ++i)
        status = graphics_failure(rc, lay_matrix_bind_frames(ctx, built.data(), int32_t(built.size()),
                                                             matrix_objects[i], matrices[i]));
    // A linked-file boilerplate shows its file's contents, and says when the file is not there.
    for (vg_object *o : built)
        if (!failed(status) && o->cls == LAY_CLASS_FILE_LINK)
            lh_file_link_reload(ctx, o, 1);
    return status;
}

void lay_build_layout_objects(run_context *rc, shell_document_record *document)
{
    if (!document)
        return;
    lay_editor *e = static_cast<lay_editor *>(document->editor_words[1]);
    if (!e)
        return;
    defobj_layout *layout = lock_layout(rc, e->layout);
    ca_list *all = layout ? layout->lists[DEFLAYOUT_ALL] : nullptr;
    if (layout)
        defmem_unlock(rc, e->layout);
    for (int32_t region = 0; region < 4 && !(rc->pending_flags & ERR_PENDING_SET); ++region)
        lay_build_region_objects(&e->display->graphics, all, region);
    e->display->graphics.changed = 0;
    e->layout_stored = 1;
    e->last_stored[0] = e->last_stored[1] = 0;
}

vg_status lay_store_object(vg_context *ctx, vg_object *o, void *data)
{
    auto *walk = static_cast<store_walk *>(data);
    lay_editor *e = walk->editor;
    run_context *rc = e->rc;
    // A cleared object stays in the drawing, hidden, until its command is committed.
    if (o->flags & VG_FLAG_HIDDEN)
        return 0;
    if (o->cls == VG_CLASS_GROUP && !is_editor_group(e, o)) {
        // A user's group keeps its members in the layout list; the group itself is not one of
        // the layout's objects here.
        return store_group(ctx, o, walk);
    }
    if (o->cls == VG_CLASS_GROUP)
        return store_group(ctx, o, walk);
    defhandle *d = lay_definition_of(e, o);
    if (!d || o->cls == LAY_CLASS_PAGE_OUTLINE)
        return 0;
    auto *h = static_cast<defobj_header *>(defobj_lock_parts(rc, d));
    if (!h)
        return rc->pending_code ? rc->pending_code : 1;
    vg_status s = 0;
    if (h->state & DEFS_CHANGED) {
        if (o->cls >= VG_CLASS_ARC && o->cls <= VG_CLASS_TEXT) {
            s = disp_read_back_by_class(rc, ctx, o->cls, h, o);
        } else if (o->cls == LAY_CLASS_ANCHOR) {
            s = gob_store_object_bounds(rc, ctx, h, o);
        } else if (o->cls != VG_CLASS_SYMBOL) {
            s = gob_store_object_bounds(rc, ctx, h, o);
        }
    }
    defobj_unlock_parts(rc, d);
    if (failed(s))
        return s;
    if (calpinsert(rc->ca, walk->objects, -2, uintptr_t(d)) != 0) {
        err_pending_from_common_area(rc);
        return 1;
    }
    return 0;
}

void *lay_store_layout_in_definition(run_context *rc, shell_document_record *document, int32_t)
{
    lay_editor *e = document ? static_cast<lay_editor *>(document->editor_words[1]) : nullptr;
    if (!e)
        return nullptr;
    defobj_mark_modified(rc, e->module);
    lay_store_view_state(e);
    defobj_layout *layout = lock_layout(rc, e->layout);
    if (!layout)
        return reinterpret_cast<void *>(uintptr_t(rc->pending_code ? rc->pending_code : 1));
    layout->h.state |= DEFS_CHANGED;
    vg_context *ctx = &e->display->graphics;
    // An object changed in its own right (converted, say) is kept even when the drawing is not.
    lay_ole_keep_objects(e);
    if (!ctx->changed) {
        defmem_unlock(rc, e->layout);
        return nullptr;
    }
    // Each panel's body location is where its body rectangle lies on its own page.
    const int32_t across = std::max(1, layout->x_panels), down = std::max(1, layout->y_panels);
    const size_t bytes = size_t(across) * size_t(down) * 8;
    defhandle *origins = layout->panel_origins ? defmem_realloc(rc, layout->panel_origins, bytes)
                                               : defmem_alloc(rc, bytes);
    auto *panels = e->panel_group ? reinterpret_cast<vg_group *>(e->panel_group) : nullptr;
    if (origins) {
        layout->panel_origins = origins;
        if (auto *xy = static_cast<int32_t *>(defmem_lock(rc, origins))) {
            for (int32_t r = 0; r < down; ++r)
                for (int32_t c = 0; c < across; ++c) {
                    const int32_t i = r * across + c;
                    vg_rect body{0, 0, 0, 0};
                    if (panels && i < panels->count) {
                        auto *sub = reinterpret_cast<vg_group *>(panels->members[i]);
                        if (sub->count > 0)
                            body = reinterpret_cast<vg_rectangle_object *>(sub->members[0])->box;
                    }
                    xy[2 * i] = body.x - layout->page_wid * c;
                    xy[2 * i + 1] = body.y - layout->page_hgt * r;
                }
            defmem_unlock(rc, origins);
        }
    }
    ca_list *all = layout->lists[DEFLAYOUT_ALL];
    if (all)
        calpclear(rc->ca, all);
    else
        all = layout->lists[DEFLAYOUT_ALL] = calpcreate(rc->ca, 0, nullptr);
    defmem_unlock(rc, e->layout);
    if (!all) {
        err_pending_from_common_area(rc);
        return reinterpret_cast<void *>(uintptr_t(1));
    }
    for (int32_t region = 0; region < 4; ++region) {
        store_walk walk{e, all, region};
        auto *g = reinterpret_cast<vg_group *>(e->groups[region]);
        for (int32_t i = 0; g && i < g->count; ++i) {
            if (g->members[i] == e->panel_group)
                continue;
            const vg_status s = lay_store_object(ctx, g->members[i], &walk);
            if (failed(s) || (rc->pending_flags & ERR_PENDING_SET))
                return reinterpret_cast<void *>(uintptr_t(rc->pending_code ? rc->pending_code : s));
        }
    }
    ctx->changed = 0;
    return nullptr;
}
