// Matrices: the layout objects where a repeating frame that prints down crosses one that
// prints across. They are made from a selection of repeating frames, one undoable command
// each; they follow their frames when a command moves or scales them, and a clear of a frame
// takes its matrices with it in the same command.
#include <algorithm>
#include <vector>

#include "layout_editor.h"

#include "class_slots.h"
#include "definition.h"
#include "run_context.h"
#include "runctl.h"
#include "vgi_editor.h"
#include "ymbdlg.h"

namespace {

// The id is read while the definition is locked, and a null definition or a failed lock gives 0.
// Callers rely on 0 meaning "no id" and never match on it when looking for a frame.
uint32_t item_id(run_context *rc, defhandle *d)
{
    auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
    const uint32_t id = h ? h->item_id : 0;
    if (h)
        defmem_unlock(rc, d);
    return id;
}

// A null definition gives -1, which is neither of the values the matrix command sorts by (2 for
// down, 0 for across), so such a frame joins neither list.
int16_t direction(run_context *rc, defhandle *d)
{
    int16_t v = -1;
    if (d)
        dlg_get_object_property(rc, d, 301, &v);
    return v;
}

// The cast checks nothing: the caller must pass an object laid out as a rectangle object.
const vg_rect &box(const vg_object *o) { return reinterpret_cast<const vg_rectangle_object *>(o)->box; }

bool contains(const vg_rect &outer, const vg_rect &inner)
{
    // Shared edges count as inside, so two equal boxes contain each other.
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// A frame takes its place in a chain of frames that each lie inside the one before: before
// the first that lies inside it, or at the end when it lies inside the last.
bool chain_insert(std::vector<vg_object *> &chain, vg_object *frame)
{
    // Because equal boxes contain each other, a new frame with the same box as one in the chain
    // goes in ahead of it.
    for (size_t i = 0; i < chain.size(); ++i)
        if (contains(box(frame), box(chain[i]))) {
            chain.insert(chain.begin() + long(i), frame);
            return true;
        }
    // Nothing in the chain fits inside the new frame, so it can only go at the end, and it must
    // then lie inside the last one. Two frames side by side fail here, and the chain is left
    // unchanged.
    if (!chain.empty() && !contains(box(chain.back()), box(frame)))
        return false;
    chain.push_back(frame);
    return true;
}

// The message is set and reported at once, then the pending fields are zeroed so that a later
// report does not find it again.
void message(run_context *rc, int32_t number)
{
    err_set_pending(rc, 4, uint32_t(number));
    err_report_pending(rc);
    rc->pending_kind = 0;
    rc->pending_code = 0;
    rc->pending_flags = 0;
}

// The result is a copy of the member pointers without the hidden objects, so callers can run
// commands that add or remove members while they loop over it. A missing root gives an empty list.
std::vector<vg_object *> region_objects(lay_editor *e)
{
    std::vector<vg_object *> out;
    auto *g = reinterpret_cast<vg_group *>(e->root);
    for (int32_t i = 0; g && i < g->count; ++i)
        if (!(g->members[i]->flags & VG_FLAG_HIDDEN))
            out.push_back(g->members[i]);
    return out;
}

// The cross-product group of the two frames' source groups, or 0.
uint32_t product_group(lay_editor *e, defhandle *down, defhandle *across)
{
    run_context *rc = e->rc;
    // The id starts at 0, so a failed lock reads the same as a frame with no source group.
    auto group_of = [&](defhandle *frame) -> defhandle * {
        uint32_t id = 0;
        if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, frame))) {
            defobj_stored_int_get(rc, h, "GROUP_ID", &id);
            defmem_unlock(rc, frame);
        }
        return id ? defobj_find_by_id(rc, e->module, id) : nullptr;
    };
    defhandle *a = group_of(down), *b = group_of(across);
    if (!a || !b)
        return 0;
    auto product_of = [&](defhandle *g) {
        uint32_t id = 0;
        if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, g))) {
            defobj_stored_int_get(rc, h, "PRODUCT_ID", &id);
            defmem_unlock(rc, g);
        }
        return id;
    };
    const uint32_t pa = product_of(a), pb = product_of(b);
    // Both groups must name the same product. With PRODUCT_ID 9 on both, the answer is 9 if
    // definition 9 has a nonzero CROSS_PROD; with 9 and 10 it is 0.
    if (!pa || pa != pb)
        return 0;
    defhandle *product = defobj_find_by_id(rc, e->module, pa);
    uint32_t cross = 0;
    if (auto *h = product ? static_cast<defobj_header *>(defmem_lock(rc, product)) : nullptr) {
        defobj_stored_int_get(rc, h, "CROSS_PROD", &cross);
        defmem_unlock(rc, product);
    }
    return cross ? pa : 0;
}

}  // namespace

// The down frame must span the across frame from left to right, and the across frame must span the
// down frame from top to bottom; touching edges are allowed. Down {x 0, y 20, width 100, height
// 10} and across {x 30, y 0, width 20, height 50} cross, since 30 to 50 lies in 0 to 100 and 20 to
// 30 lies in 0 to 50.
int32_t lay_frames_cross(const vg_rect &down, const vg_rect &across)
{
    return down.x <= across.x && across.x + across.width <= down.x + down.width && across.y <= down.y &&
           down.y + down.height <= across.y + across.height;
}

// The frames are looked up by the ids stored in the matrix definition, over the members of every
// group of the editor. The status is 0 even when a frame is not found, so callers must test both
// pointers for null.
vg_status lay_matrix_frames(lay_editor *e, vg_object *matrix, vg_object **down, vg_object **across)
{
    *down = *across = nullptr;
    defhandle *d = lay_definition_of(e, matrix);
    auto *m = d ? static_cast<defobj_matrix *>(defmem_lock(e->rc, d)) : nullptr;
    if (!m)
        return 0;
    // The ids are copied out so that the definition is not held locked during the search, which
    // locks the definition of each member in turn.
    const uint32_t down_id = m->down_id, across_id = m->across_id;
    defmem_unlock(e->rc, d);
    for (vg_object *g : e->groups) {
        auto *group = reinterpret_cast<vg_group *>(g);
        for (int32_t i = 0; group && i < group->count; ++i) {
            const uint32_t id = item_id(e->rc, lay_definition_of(e, group->members[i]));
            if (id && id == down_id)
                *down = group->members[i];
            if (id && id == across_id)
                *across = group->members[i];
        }
    }
    return 0;
}

// This stores the link in the definition and also registers the matrix with both frames, so that
// later changes to a frame reach lh_dependency_changed. A matrix without a definition is left
// alone.
vg_status lay_matrix_set_frames(lay_editor *e, vg_object *matrix, vg_object *down, vg_object *across)
{
    run_context *rc = e->rc;
    defhandle *d = lay_definition_of(e, matrix);
    defhandle *dd = lay_definition_of(e, down), *ad = lay_definition_of(e, across);
    auto *m = d ? static_cast<defobj_matrix *>(defobj_lock_parts(rc, d)) : nullptr;
    if (!m)
        return 0;
    m->down_id = item_id(rc, dd);
    m->across_id = item_id(rc, ad);
    // GROUP_ID becomes 0 when the two frames' groups do not share a cross product, which replaces
    // any group stored earlier.
    defobj_stored_int_set(rc, &m->h, "GROUP_ID", product_group(e, dd, ad));
    m->h.state |= DEFS_CHANGED;
    defobj_unlock_parts(rc, d);
    defobj_mark_modified(rc, e->module);
    vg_context *ctx = &e->display->graphics;
    // A missing frame is skipped, and the matrix is never made to depend on itself.
    for (vg_object *frame : {down, across})
        if (frame && frame != matrix)
            vgudpa(&ctx->util, frame, matrix, nullptr, lh_dependency_changed);
    return 0;
}

vg_status lay_matrix_set_attrs(vg_context *ctx, vg_object *matrix, void *record, uint8_t level)
{
    // The library works out the class that the object and the requested level have in common.
    // Anything other than a matrix is passed to that class's own set function, or ignored with
    // status 0 if it has none.
    uint8_t common = 0;
    vglcsu(ctx, &common, LAY_CLASS_MATRIX, level);
    if (common != LAY_CLASS_MATRIX) {
        // The library's own set of that class: the layout's wrapper would come back here.
        return common < VG_CLASS_COUNT && hfkast[common].st ? hfkast[common].st(ctx, matrix, record, level) : 0;
    }
    auto *r = static_cast<lay_matrix_record *>(record);
    // The rectangle is set first, and only when its mask asks for something; a fatal status stops
    // before the frames are stored.
    vg_status s = r->rect.mask ? vgorst(ctx, matrix, &r->rect, VG_CLASS_RECTANGLE) : 0;
    if (vg_is_fatal(s))
        return s;
    if (lay_editor *e = lay_editor_of(ctx))
        s = lay_matrix_set_frames(e, matrix, r->down, r->across);
    return s;
}

// The selected repeating frames are sorted by direction into two chains, and each down frame is
// then tried against each across frame. All refusals come before the first command runs, so a
// rejected selection creates nothing.
void lay_create_matrices(vg_context *ctx, vg_object *)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return;
    run_context *rc = e->rc;
    std::vector<vg_object *> down, across;
    bool any = false;
    for (vg_object *o : region_objects(e)) {
        if (!(o->flags & VG_FLAG_SELECTED))
            continue;
        any = true;
        if (o->cls != LAY_CLASS_REPEATING_FRAME)
            continue;
        const int16_t dir = direction(rc, lay_definition_of(e, o));
        std::vector<vg_object *> *list = dir == 2 ? &down : dir == 0 ? &across : nullptr;
        // Frames of one direction must nest in each other; the first that does not ends the whole
        // command with message 3101.
        if (list && !chain_insert(*list, o))
            return message(rc, 3101);
    }
    // Message 3100 covers an empty selection as well as one that lacks frames in either direction.
    if (!any || down.empty() || across.empty())
        return message(rc, 3100);
    // The matrices the layout has already.
    std::vector<std::pair<uint32_t, uint32_t>> existing;
    for (vg_object *o : region_objects(e)) {
        if (o->cls != LAY_CLASS_MATRIX)
            continue;
        vg_object *d = nullptr, *a = nullptr;
        lay_matrix_frames(e, o, &d, &a);
        existing.emplace_back(item_id(rc, lay_definition_of(e, d)), item_id(rc, lay_definition_of(e, a)));
    }
    for (vg_object *d : down)
        for (vg_object *a : across) {
            if (!lay_frames_cross(box(d), box(a)))
                continue;
            const std::pair<uint32_t, uint32_t> ids{item_id(rc, lay_definition_of(e, d)),
                                                    item_id(rc, lay_definition_of(e, a))};
            // Pairs are compared as down id then across id, so a crossing that already has its
            // matrix is passed over and the command can be repeated without making duplicates.
            if (std::find(existing.begin(), existing.end(), ids) != existing.end())
                continue;
            vgor_record r{};
            r.header.base.mask = 0x1F80;
            r.header.base.cls = LAY_CLASS_MATRIX;
            r.header.base.flag[1] = 1;
            r.header.base.flag[3] = r.header.base.flag[4] = 1;
            r.mask = 0x1;
            // The box is the overlap of the two frames: left and width from the across frame, top
            // and height from the down frame. Down {0, 20, 100, 10} with across {30, 0, 20, 50}
            // gives {30, 20, 20, 10}.
            r.box = {box(a).x, box(d).y, box(a).width, box(d).height};
            // The record has no place for the frames, so they are handed over through the editor
            // for the length of this one command and cleared right after it.
            e->pending_matrix[0] = d;
            e->pending_matrix[1] = a;
            lay_run_command(e, LAY_CMD_CREATE, 0, &r);
            e->pending_matrix[0] = e->pending_matrix[1] = nullptr;
            existing.push_back(ids);
        }
}

// Codes 0, 1 and 2 refit the matrix to its frames, code 100 adds it to a deletion, and other codes
// are ignored.
vg_status lay_matrix_follow_frames(vg_context *ctx, vg_object *frame, vg_object *m, void *, int32_t code,
                                   vg_rect *repaint)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !m || m->cls != LAY_CLASS_MATRIX)
        return 0;
    // The frame is about to be deleted: the matrix goes with it.
    if (code == 100) {
        // When both frames are deleted the matrix is told twice; the flag set the first time keeps
        // its definition from being listed again.
        if (!(m->flags & VG_FLAG_SELECTED)) {
            m->flags |= VG_FLAG_SELECTED;
            if (defhandle *def = lay_definition_of(e, m))
                e->new_objects.push_back(def);
        }
        return 0;
    }
    if (code != 0 && code != 1 && code != 2)
        return 0;
    // The old box is handed back before the matrix is refitted, while it is still known.
    if (repaint)
        *repaint = reinterpret_cast<vg_rectangle_object *>(m)->box;
    vg_object *d = nullptr, *a = nullptr;
    lay_matrix_frames(e, m, &d, &a);
    // Both frames are needed to work out the box, and a change from an object that is neither of
    // them is ignored.
    if (!d || !a || (frame != d && frame != a))
        return 0;
    // With code 1, a matrix that is itself selected keeps its box and is not refitted here.
    if (code == 1 && lay_object_selected(ctx, m))
        return 0;
    vgor_record r{};
    r.mask = 0x1;
    r.box = {box(a).x, box(d).y, box(a).width, box(d).height};
    const vg_status s = vgorst(ctx, m, &r, VG_CLASS_RECTANGLE);
    // The definition is flagged as changed along with the drawn object.
    if (defhandle *def = lay_definition_of(e, m))
        if (auto *h = static_cast<defobj_header *>(defmem_lock(e->rc, def))) {
            h->state |= DEFS_CHANGED;
            defmem_unlock(e->rc, def);
        }
    return s;
}

void lay_matrices_follow_frames(lay_editor *e)
{
    vg_context *ctx = &e->display->graphics;
    for (vg_object *m : region_objects(e)) {
        if (m->cls != LAY_CLASS_MATRIX)
            continue;
        vg_object *d = nullptr, *a = nullptr;
        lay_matrix_frames(e, m, &d, &a);
        // A matrix follows its frames after a command that changed one of them.
        if (d && a && (lay_object_selected(ctx, d) || lay_object_selected(ctx, a)))
            lay_matrix_follow_frames(ctx, lay_object_selected(ctx, d) ? d : a, m, nullptr, 1, nullptr);
    }
}

// Changes are routed by the dependent's class to the anchor or the matrix code. A fatal status is
// reported here and 0 is returned regardless, so the library never sees the failure.
vg_status lh_dependency_changed(vg_context *ctx, vg_object *changed, vg_object *dependent, void *user, int32_t code,
                                vg_rect *repaint)
{
    vg_status s = 0;
    if (dependent && dependent->cls == LAY_CLASS_ANCHOR)
        s = lh_anchor_follow_object(ctx, changed, dependent, user, code, repaint);
    else if (dependent && dependent->cls == LAY_CLASS_MATRIX)
        s = lay_matrix_follow_frames(ctx, changed, dependent, user, code, repaint);
    lay_editor *e = lay_editor_of(ctx);
    if (vg_is_fatal(s) && e) {
        err_set_pending(e->rc, 8, s);
        err_report_pending(e->rc);
        e->rc->pending_kind = 0;
        e->rc->pending_code = 0;
        e->rc->pending_flags = 0;
    }
    return 0;
}

// This reaches dependents without the library's registrations, by resolving the ends of each
// visible anchor and matrix. A dependent with both ends on the same object is told once for it.
void lay_notify_dependents(vg_context *ctx, vg_object *const *objects, int32_t count, int32_t code, vg_object *skip)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return;
    // The anchors and matrices that hang on each object, found by their definitions.
    const std::vector<vg_object *> all = region_objects(e);
    for (int32_t i = 0; i < count; ++i) {
        vg_object *o = objects[i];
        if (o == skip)
            continue;
        for (vg_object *dependent : all) {
            vg_object *one = nullptr, *other = nullptr;
            if (dependent->cls == LAY_CLASS_ANCHOR)
                lh_anchor_ends(e, dependent, &one, &other);
            else if (dependent->cls == LAY_CLASS_MATRIX)
                lay_matrix_frames(e, dependent, &one, &other);
            else
                continue;
            if (one == o || other == o)
                lh_dependency_changed(ctx, o, dependent, nullptr, code, nullptr);
        }
    }
}

// After a command, each matrix whose two frames are both found but no longer cross is deleted or
// the command is undone. A matrix with a missing frame is left as it is.
void lay_check_matrices(vg_context *ctx, vg_object *, uint32_t command)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return;
    run_context *rc = e->rc;
    bool asked = false;
    for (vg_object *m : region_objects(e)) {
        if (m->cls != LAY_CLASS_MATRIX)
            continue;
        vg_object *d = nullptr, *a = nullptr;
        lay_matrix_frames(e, m, &d, &a);
        if (!d || !a || lay_frames_cross(box(d), box(a)))
            continue;
        // The first broken matrix asks; Cancel takes the command back, Yes deletes it and every
        // later broken one without asking again.
        if (!asked) {
            asked = true;
            if (fe_alert(rc, 2, 20116, nullptr, 20100, 10307, 0, 1, 0, nullptr) == 2) {
                lay_run_command(e, command, VGI_UNDO, nullptr);
                return;
            }
        }
        // The clear is aimed at this matrix alone by making it the whole selection; the user's
        // selection is saved first and put back afterwards.
        std::vector<vg_object *> selected;
        for (vg_object *o : region_objects(e))
            if (o->flags & VG_FLAG_SELECTED) {
                selected.push_back(o);
                o->flags &= uint8_t(~VG_FLAG_SELECTED);
            }
        m->flags |= VG_FLAG_SELECTED;
        lay_run_command(e, LAY_CMD_CLEAR, VGI_DO, nullptr);
        for (vg_object *o : selected)
            o->flags |= VG_FLAG_SELECTED;
    }
}

namespace {

// The objects of a built list whose definitions carry two item ids, the first of each; objects
// of the page panels (class 15) are skipped when asked.
void find_two(lay_editor *e, vg_object *const *objects, int32_t count, uint32_t one_id, uint32_t other_id,
              bool skip_panels, vg_object **one, vg_object **other)
{
    *one = *other = nullptr;
    // The search stops once both are found. Objects without an id are skipped, so a stored id of 0
    // finds nothing.
    for (int32_t i = 0; i < count && (!*one || !*other); ++i) {
        vg_object *o = objects[i];
        if (!o || (skip_panels && o->cls == LAY_CLASS_PAGE_OUTLINE))
            continue;
        const uint32_t id = item_id(e->rc, lay_definition_of(e, o));
        if (!id)
            continue;
        // An object fills one place at most: if both ids are 7, the first object with id 7 becomes
        // the one and the next becomes the other.
        if (!*one && id == one_id)
            *one = o;
        else if (!*other && id == other_id)
            *other = o;
    }
}

// The dependent follows each change of the object it hangs on: the library tells the
// dependency callback whenever the object is set, moved or scaled.
vg_status depend_on(vg_context *ctx, vg_object *dependent, vg_object *on)
{
    // An end that was not found is no error, and an object is not made to depend on itself.
    if (!on || on == dependent)
        return 0;
    return vgudpa(&ctx->util, on, dependent, nullptr, lh_dependency_changed);
}

}  // namespace

// The ends are sought in the list the caller passes rather than in the editor's groups. The tail
// is registered only if registering the head was not fatal.
vg_status lay_anchor_bind_ends(vg_context *ctx, vg_object *const *objects, int32_t count, vg_object *anchor,
                               defhandle *definition)
{
    lay_editor *e = lay_editor_of(ctx);
    auto *a = e && definition ? static_cast<defobj_anchor *>(defmem_lock(e->rc, definition)) : nullptr;
    if (!a)
        return 0;
    const uint32_t head_id = a->head_id;
    uint32_t tail_id = 0;
    defobj_stored_int_get(e->rc, &a->h, "TAIL_ID", &tail_id);
    defmem_unlock(e->rc, definition);
    vg_object *head = nullptr, *tail = nullptr;
    find_two(e, objects, count, head_id, tail_id, false, &head, &tail);
    vg_status s = depend_on(ctx, anchor, head);
    if (!vg_is_fatal(s))
        s = depend_on(ctx, anchor, tail);
    return s;
}

// This works as for anchors but skips page panels, so a panel that carries one of the ids is not
// taken for a frame. It registers the dependencies and leaves the stored ids and the box alone.
vg_status lay_matrix_bind_frames(vg_context *ctx, vg_object *const *objects, int32_t count, vg_object *matrix,
                                 defhandle *definition)
{
    lay_editor *e = lay_editor_of(ctx);
    auto *m = e && definition ? static_cast<defobj_matrix *>(defmem_lock(e->rc, definition)) : nullptr;
    if (!m)
        return 0;
    const uint32_t down_id = m->down_id, across_id = m->across_id;
    defmem_unlock(e->rc, definition);
    vg_object *down = nullptr, *across = nullptr;
    find_two(e, objects, count, down_id, across_id, true, &down, &across);
    vg_status s = depend_on(ctx, matrix, down);
    if (!vg_is_fatal(s))
        s = depend_on(ctx, matrix, across);
    return s;
}
