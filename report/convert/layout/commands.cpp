// The layout command table: the graphics library's undoable commands, with the converter's
// own do, undo and redo entries where a command reaches the report definition. Each own entry
// runs the library's, then keeps the definitions in line with the drawing: objects the command
// removed have their definitions detached from the module, objects it brought back have them
// attached again, and objects it made get new ones; the drawing is marked changed and the
// document's listeners hear of the layout change. The entries answer 0 after a failure too,
// once it is shown, so that the dispatcher goes on.
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "layout_editor.h"

#include "definition.h"
#include "hfk_commands.h"
#include "kolvane.h"
#include "vgi_editor.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// The objects of the drawing as the user sees them: a command removes an object by hiding it
// until it is committed, and undo shows it again.
void collect(vg_object *o, std::set<vg_object *> &out)
{
    if (!o || (o->flags & VG_FLAG_HIDDEN))
        return;
    out.insert(o);
    if (o->cls == VG_CLASS_GROUP) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count; ++i)
            collect(g->members[i], out);
    }
}

vg_status shown(run_context *rc, vg_status s)
{
    if (vg_is_fatal(s) && rc && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, 8, s);
    if (rc && (rc->pending_flags & ERR_PENDING_SET)) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
    return 0;
}

// A definition as it stood beside its object before a command: the object itself may be gone
// after it (an undone paste destroys what it made), so its class and definition are kept.
struct owned {
    uint8_t cls;
    defhandle *definition;
};
using before_map = std::map<vg_object *, owned>;

void collect_owned(lay_editor *e, vg_object *root, before_map &out)
{
    std::set<vg_object *> objects;
    collect(root, objects);
    for (vg_object *o : objects)
        out[o] = {o->cls, lay_definition_of(e, o)};
}

// What the definitions did to follow one command, so that a failure can take it back.
struct followed {
    std::vector<owned> detached;
    std::vector<vg_object *> attached;
    std::vector<defhandle *> created;
    bool ok = true;
};

void detach_owned(lay_editor *e, const owned &w)
{
    run_context *rc = e->rc;
    if (ca_list *list = lay_kind_list_of_class(rc, e->layout, w.cls))
        calpfdelete(rc->ca, list, uintptr_t(w.definition));
    defobj_attach(rc, e->module, w.definition, 1);
    if (e->document && e->document->listeners)
        shell_listeners_fire(rc, e->document->listeners, DEFK_LAYOUT, w.definition);
}

int32_t attach_owned(lay_editor *e, const owned &w)
{
    run_context *rc = e->rc;
    ca_list *list = lay_kind_list_of_class(rc, e->layout, w.cls);
    if (list && calpfind(rc->ca, list, uintptr_t(w.definition)) < 0 &&
        calpinsert(rc->ca, list, -2, uintptr_t(w.definition)) != 0) {
        err_pending_from_common_area(rc);
        return 1;
    }
    defobj_attach(rc, e->module, w.definition, 0);
    if (e->document && e->document->listeners)
        shell_listeners_fire(rc, e->document->listeners, DEFK_LAYOUT, w.definition);
    return 0;
}

// The definitions follow the drawing after a command changed it: false when one could not,
// with what was done so far recorded.
void follow(lay_editor *e, vg_context *ctx, const before_map &before, vg_object *root, followed &f)
{
    std::set<vg_object *> after;
    collect(root, after);
    run_context *rc = e->rc;
    for (const auto &[o, w] : before)
        if (!after.count(o) && w.definition) {
            detach_owned(e, w);
            f.detached.push_back(w);
        }
    for (vg_object *o : after) {
        if (before.count(o) || o == root || o->cls == VG_CLASS_GROUP || o->cls == LAY_CLASS_PAGE_OUTLINE)
            continue;
        if (defhandle *d = lay_definition_of(e, o)) {
            lay_attach_definitions(ctx, &o, 1);
            f.attached.push_back(o);
            if (o->cls == LAY_CLASS_OLE && lay_ole_object_follow(e, o, d))
                f.ok = false;
            if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, d))) {
                h->state |= DEFS_CHANGED;
                defmem_unlock(rc, d);
            }
        } else if (defhandle *made = lay_object_created(ctx, o)) {
            f.created.push_back(made);
            if (o->cls == LAY_CLASS_MATRIX && e->pending_matrix[0]) {
                // The new matrix takes its frames through its class's own set.
                lay_matrix_record frames{};
                frames.down = e->pending_matrix[0];
                frames.across = e->pending_matrix[1];
                const vg_class &matrix = ctx->util.classes[LAY_CLASS_MATRIX];
                if (matrix.st)
                    matrix.st(ctx, o, &frames, LAY_CLASS_MATRIX);
            }
            // An anchor drawn with the anchor tool is tied to the objects it was drawn between.
            if (o->cls == LAY_CLASS_ANCHOR && e->pending_anchor[0]) {
                lh_anchor_attach(e, o, e->pending_anchor[0], e->pending_anchor[1]);
                e->pending_anchor[0] = e->pending_anchor[1] = nullptr;
            }
        } else {
            f.ok = false;
        }
        if (rc->pending_flags & ERR_PENDING_SET)
            f.ok = false;
        if (!f.ok)
            return;
    }
    if (rc->pending_flags & ERR_PENDING_SET)
        f.ok = false;
}

// A command whose definitions could not follow is taken back whole: the drawing by the
// library's undo, the definitions by the reverse of what was done, so that the stored layout
// always equals the drawing.
void take_back(lay_editor *e, vg_context *ctx, vg_object *root, const vg_command_row &library, vg_update_record *u,
               const followed &f)
{
    run_context *rc = e->rc;
    // The failure is kept to be shown once the drawing is as before.
    const int32_t kind = rc->pending_kind;
    const uint32_t code = rc->pending_code, flags = rc->pending_flags;
    rc->pending_flags &= ~uint32_t(ERR_PENDING_SET);
    if (library.undo)
        library.undo(ctx, root, u);
    if (ctx->pending_command)
        vgcfoh(ctx);
    for (defhandle *d : f.created)
        defobj_attach(rc, e->module, d, 1);
    lay_detach_definitions(ctx, f.attached.data(), int32_t(f.attached.size()));
    for (const owned &w : f.detached)
        attach_owned(e, w);
    rc->pending_kind = kind;
    rc->pending_code = code;
    rc->pending_flags = flags | (flags & ERR_PENDING_SET ? 0 : uint32_t(ERR_PENDING_SET));
    if (!code && !kind)
        err_set_pending(rc, 8, LAY_REFUSED);
}

// The whole region: a command may reach outside the group it was given (a clear of a group's
// member), and the definitions of everything it touched must follow.
vg_object *region_root(lay_editor *e, vg_object *root) { return e && e->root ? e->root : root; }

bool is_stacking(uint8_t row) { return row == 2 || row == 6 || row == 18 || row == 22; }
// The commands whose order must keep the page decoration behind and the joins in front.
bool keeps_order(uint8_t row) { return is_stacking(row) || row == 7; }

std::vector<vg_object *> members_of(vg_object *group)
{
    auto *g = reinterpret_cast<vg_group *>(group);
    return std::vector<vg_object *>(g->members, g->members + g->count);
}

// The margin's page decoration (the panel group and the page outlines) stays behind the
// margin's objects: it is set aside while a stacking command runs.
std::vector<vg_object *> set_aside_page_decoration(lay_editor *e, vg_context *ctx, vg_object *root)
{
    std::vector<vg_object *> decoration;
    if (e->region != LAY_REGION_MARGIN)
        return decoration;
    const std::vector<vg_object *> members = members_of(root);
    const size_t n = std::min(members.size(), size_t(std::max(e->panels_across * e->panels_down, 0)) + 1);
    decoration.assign(members.begin(), members.begin() + long(n));
    if (!decoration.empty())
        vgogcd(ctx, root, decoration.data(), int32_t(decoration.size()), 0);
    return decoration;
}

void put_back_page_decoration(vg_context *ctx, vg_object *root, const std::vector<vg_object *> &decoration)
{
    if (!decoration.empty())
        vgogsa(ctx, root, decoration.data(), int32_t(decoration.size()), 1);
}

// The member of the region's root that holds o (o itself at the top).
vg_object *top_member(vg_object *root, vg_object *o)
{
    while (o && o->parent && o->parent != root)
        o = o->parent;
    return o && o->parent == root ? o : nullptr;
}

// The graphic objects an anchor (its two ends) or a matrix (its two repeating frames) joins.
std::vector<vg_object *> joined_objects(lay_editor *e, vg_object *root, vg_object *o)
{
    std::vector<vg_object *> out;
    run_context *rc = e->rc;
    defhandle *d = lay_definition_of(e, o);
    auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
    if (!h)
        return out;
    uint32_t ids[2] = {};
    if (o->cls == LAY_CLASS_ANCHOR) {
        ids[0] = reinterpret_cast<defobj_anchor *>(h)->head_id;
        defobj_stored_int_get(rc, h, "TAIL_ID", &ids[1]);
    } else if (o->cls == LAY_CLASS_MATRIX) {
        defobj_stored_int_get(rc, h, "DOWN_ID", &ids[0]);
        defobj_stored_int_get(rc, h, "ACROSS_ID", &ids[1]);
    }
    defmem_unlock(rc, d);
    std::set<vg_object *> all;
    collect(root, all);
    for (uint32_t id : ids) {
        defhandle *joined = id ? defobj_find_by_id(rc, e->module, id) : nullptr;
        for (vg_object *x : all)
            if (joined && lay_definition_of(e, x) == joined)
                out.push_back(x);
    }
    return out;
}

// An anchor or a matrix lies in front of the objects it joins: after a stacking command it
// comes directly in front of the frontmost of them.
void keep_joins_in_front(lay_editor *e, vg_context *ctx, vg_object *root)
{
    for (vg_object *o : members_of(root)) {
        if (o->cls != LAY_CLASS_ANCHOR && o->cls != LAY_CLASS_MATRIX)
            continue;
        const std::vector<vg_object *> joined = joined_objects(e, root, o);
        const std::vector<vg_object *> members = members_of(root);
        const long own = long(std::find(members.begin(), members.end(), o) - members.begin());
        long front = -1;
        for (vg_object *x : joined)
            if (vg_object *m = top_member(root, x))
                front = std::max(front, long(std::find(members.begin(), members.end(), m) - members.begin()));
        if (front > own) {
            vgogcd(ctx, root, &o, 1, 0);
            vgogsa(ctx, root, &o, 1, int32_t(front) + 1);
        }
    }
}

// The selected objects of the region, a selected group's members at every depth with it.
void selected_leaves(vg_object *o, bool inside_selected, std::vector<vg_object *> &out)
{
    if (!o || (o->flags & VG_FLAG_HIDDEN))
        return;
    const bool selected = inside_selected || (o->flags & VG_FLAG_SELECTED);
    if (selected)
        out.push_back(o);
    if (o->cls == VG_CLASS_GROUP) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count; ++i)
            selected_leaves(g->members[i], selected, out);
    }
}

void say(run_context *rc, int32_t number)
{
    err_report_message(rc, number, nullptr);
}

// Before grouping, rotating and scaling: what the selection holds that the command cannot
// carry as the user would expect is said (3102 refuses the grouping; 3103 and 3104 warn).
// False when the command is not to run.
bool selection_may_run(lay_editor *e, vg_object *root, uint8_t row)
{
    std::vector<vg_object *> leaves;
    auto *g = reinterpret_cast<vg_group *>(root);
    for (int32_t i = 0; i < g->count; ++i)
        selected_leaves(g->members[i], false, leaves);
    run_context *rc = e->rc;
    if (row == 7) {
        int32_t refused = 0;
        for (vg_object *o : leaves)
            if (o->cls == LAY_CLASS_ANCHOR || o->cls == LAY_CLASS_PAGE_OUTLINE || o->cls == LAY_CLASS_MATRIX) {
                say(rc, 3102);
                ++refused;
            }
        return refused == 0;
    }
    if (row == 24) {
        for (vg_object *o : leaves)
            if (o->cls == VG_CLASS_IMAGE || (o->cls >= LAY_CLASS_FRAME && o->cls <= LAY_CLASS_OLE)) {
                say(rc, 3103);
                break;
            }
        return true;
    }
    if (row == 25) {
        const std::set<vg_object *> chosen(leaves.begin(), leaves.end());
        for (vg_object *o : leaves) {
            if (o->cls != LAY_CLASS_ANCHOR && o->cls != LAY_CLASS_MATRIX)
                continue;
            const std::vector<vg_object *> joined = joined_objects(e, root, o);
            if (std::none_of(joined.begin(), joined.end(), [&](vg_object *x) { return chosen.count(x) != 0; })) {
                say(rc, 3104);
                break;
            }
        }
    }
    return true;
}

std::string name_of(run_context *rc, defhandle *d)
{
    auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
    std::string name = h ? defmem_text(rc, h->name) : std::string();
    if (h)
        defmem_unlock(rc, d);
    return name;
}

// In confine mode a frame stays behind what it holds: an object brought behind the frame that
// encloses it (3108), or a frame brought in front of an object it holds (3107), is refused.
// The message number shown, or 0.
int32_t lay_check_stacking_rules(lay_editor *e, vg_object *root)
{
    run_context *rc = e->rc;
    if (lay_store_layout_in_definition(rc, e->document, 1))
        return 0;
    const std::vector<vg_object *> members = members_of(root);
    auto frame = [](const vg_object *o) { return o->cls == LAY_CLASS_FRAME || o->cls == LAY_CLASS_REPEATING_FRAME; };
    auto joins = [](const vg_object *o) {
        return o->cls == LAY_CLASS_ANCHOR || o->cls == LAY_CLASS_MATRIX || o->cls == LAY_CLASS_PAGE_OUTLINE ||
               o->cls == VG_CLASS_GROUP;
    };
    auto say = [&](int32_t number, defhandle *a, defhandle *b) {
        const std::string first = name_of(rc, a), second = name_of(rc, b);
        err_set_message_arg(rc, 0, first.c_str(), 1);
        err_set_message_arg(rc, 1, second.c_str(), 1);
        err_report_message(rc, number, nullptr);
        return number;
    };
    for (size_t i = 0; i < members.size(); ++i) {
        vg_object *o = members[i];
        defhandle *d = lay_definition_of(e, o);
        if (!(o->flags & VG_FLAG_SELECTED) || joins(o) || !d)
            continue;
        // The innermost frame that encloses it, and whether it lies in front.
        size_t inner = members.size();
        int64_t inner_area = INT64_MAX;
        for (size_t k = 0; k < members.size(); ++k) {
            defhandle *f = lay_definition_of(e, members[k]);
            if (k == i || !frame(members[k]) || !f || !lay_frame_in_frame(rc, f, d))
                continue;
            const int64_t area = int64_t(members[k]->geometric.width) * members[k]->geometric.height;
            if (area < inner_area) {
                inner_area = area;
                inner = k;
            }
        }
        if (inner < members.size() && inner > i)
            return say(3108, d, lay_definition_of(e, members[inner]));
        if (!frame(o))
            continue;
        for (size_t k = 0; k < i; ++k) {
            defhandle *c = lay_definition_of(e, members[k]);
            if (c && !joins(members[k]) && lay_frame_in_frame(rc, d, c))
                return say(3107, d, c);
        }
    }
    return 0;
}

vg_status run_library(vg_context *ctx, vg_object *root, const vg_command_row &library, int how, vg_update_record *u,
                      void *argument)
{
    if (how == 0 && library.do_entry)
        return library.do_entry(ctx, root, u, argument);
    if (how == 1 && library.undo)
        return library.undo(ctx, root, u);
    if (how == 2 && library.redo)
        return library.redo(ctx, root, u);
    return 0;
}

// The stacking runner: the library's entry with the margin's page decoration set aside, then
// each anchor and matrix brought directly in front of what it joins.
vg_status lay_run_keeping_page_outlines(lay_editor *e, vg_context *ctx, vg_object *root, const vg_command_row &library,
                                        int how, vg_update_record *u, void *argument)
{
    vg_object *region = region_root(e, root);
    const std::vector<vg_object *> decoration = set_aside_page_decoration(e, ctx, region);
    const vg_status s = run_library(ctx, root, library, how, u, argument);
    put_back_page_decoration(ctx, region, decoration);
    if (!vg_is_fatal(s) && s != VG_NOTHING_QUALIFIES && s != VG_NOTHING_SELECTED)
        keep_joins_in_front(e, ctx, region);
    return s;
}

vg_status run_entry(vg_context *ctx, vg_object *root, uint8_t row, int how, vg_update_record *u, void *argument)
{
    lay_editor *e = lay_editor_of(ctx);
    const vg_command_row &library = hfkcst[row];
    before_map before;
    if (e)
        collect_owned(e, region_root(e, root), before);
    // A cleared object takes its matrices and anchors with it, in the same command.
    if (e && how == 0 && (row == LAY_CMD_CLEAR || row == LAY_CMD_CUT)) {
        if (row == LAY_CMD_CUT)
            lay_ole_clipboard_begin(e->rc);
        e->new_objects.clear();
        const std::vector<vg_object *> leaves = lay_selected_leaves(region_root(e, root));
        lay_notify_dependents(ctx, leaves.data(), int32_t(leaves.size()), 100, nullptr);
    }
    // The library's undo of a paste destroys what is selected: the user may have selected
    // other objects since, so the objects the paste made are selected again first.
    if (e && row == LAY_CMD_PASTE && how == 1) {
        std::set<vg_object *> shown;
        collect(region_root(e, root), shown);
        for (vg_object *o : shown)
            o->flags &= uint8_t(~VG_FLAG_SELECTED);
        for (vg_object *o : e->pasted)
            if (shown.count(o))
                o->flags |= VG_FLAG_SELECTED;
    }
    // The pasted objects land beside the selection as the library places them: the frame
    // rules hold for the user's moves, not for where a paste puts its copies.
    const uint8_t corrections = e ? e->move_corrections_off : 0;
    if (e && row == LAY_CMD_PASTE && how != 1)
        e->move_corrections_off = 1;
    if (e && how == 0 && (row == 7 || row == 24 || row == 25) && !selection_may_run(e, region_root(e, root), row))
        return 0;
    // Common size (16) and align (17) keep the frame rules: what had to be held back is said.
    const bool corrected = e && how == 0 && (row == 16 || row == 17);
    const uint8_t scale_off = e ? e->scale_corrections_off : 0;
    if (corrected) {
        e->correction_made = 0;
        if (row == 16)
            e->scale_corrections_off = 0;
    }
    // A push goes with the move or stretch that started it: the objects it moves move with the
    // selection, the frames around grow after it; undo and redo take it back and bring it again.
    lay_push_record *push = e && e->push && e->push->active && (row == LAY_CMD_MOVE || row == 25) &&
                                    e->push->tool == (row == LAY_CMD_MOVE ? 14 : 15) &&
                                    (how == 0 ? e->push_active && !e->push->command
                                              : e->push->command == ctx->pending_command)
                                ? e->push
                                : nullptr;
    const uint8_t push_was = e ? e->push_active : 0;
    vg_rect edited_before{};
    vg_point pushed_move{};
    if (push) {
        e->push_active = 1;
        if (row == LAY_CMD_MOVE)
            lay_push_mark_moved(ctx, 1);
        // In confine mode the move is shortened so that the pushed objects keep their frames.
        if (row == LAY_CMD_MOVE && how == 0 && argument && e->confine) {
            pushed_move = *static_cast<const vg_point *>(argument);
            lay_limit_pushed_move(ctx, region_root(e, root), &pushed_move);
            argument = &pushed_move;
        }
        if (!push->selection.empty())
            edited_before = push->selection.front()->geometric;
    }
    // An insertion is finished against what was selected first before it.
    const bool inserting = e && how != 1 && (row == LAY_CMD_PASTE || row == LAY_CMD_DUPLICATE);
    void *first_before = nullptr;
    if (inserting) {
        vgutfs(&ctx->util, region_root(e, root), &first_before, 0);
        e->new_objects.clear();
    }
    vg_status s = 0;
    if (e && keeps_order(row))
        s = lay_run_keeping_page_outlines(e, ctx, root, library, how, u, argument);
    else
        s = run_library(ctx, root, library, how, u, argument);
    if (push) {
        if (row == LAY_CMD_MOVE)
            lay_push_mark_moved(ctx, 0);
        if (!vg_is_fatal(s) && s != VG_NOTHING_QUALIFIES && s != VG_NOTHING_SELECTED) {
            vg_rect area{};
            if (how != 0) {
                lay_cmd_push_undo(ctx, root, &area);
            } else if (row == LAY_CMD_MOVE) {
                lay_cmd_push_objects(ctx, root, &area, static_cast<const vg_point *>(argument), 0);
            } else {
                // A stretch pushes by how much the edited object grew.
                vg_object *o = push->selection.front();
                if (o->flags & VG_FLAG_GEOMETRY_STALE)
                    vg_boxes(ctx, o, 1);
                const vg_point grew{o->geometric.width - edited_before.width,
                                    o->geometric.height - edited_before.height};
                lay_cmd_push_objects(ctx, root, &area, &grew, 0);
            }
            if (how == 0)
                push->command = ctx->pending_command;
        }
        e->push_active = push_was;
    }
    if (!e)
        return s;
    // A set-attributes command that ended the move of an anchor's end ties the end to its
    // object; its undo and redo take the definition's joins with the points.
    if (row == 13 && !vg_is_fatal(s) && s != VG_NOTHING_QUALIFIES && s != VG_NOTHING_SELECTED)
        lay_anchor_rejoin_command(e, ctx->pending_command, how);
    else if (how == 0)
        e->pending_rejoin[0] = nullptr, e->rejoin_command = nullptr;
    e->move_corrections_off = corrections;
    if (corrected) {
        e->scale_corrections_off = scale_off;
        if (e->correction_made) {
            e->correction_made = 0;
            say(e->rc, row == 16 ? 3110 : 3109);
        }
    }
    // A stacking change that breaks the frame rules is taken back at once, the order as it was.
    if (is_stacking(row) && how == 0 && e->confine && !vg_is_fatal(s) && s != VG_NOTHING_QUALIFIES &&
        s != VG_NOTHING_SELECTED && lay_check_stacking_rules(e, region_root(e, root))) {
        lay_run_keeping_page_outlines(e, ctx, root, library, 1, u, nullptr);
        if (ctx->pending_command)
            vgcfoh(ctx);
        lay_store_layout_in_definition(e->rc, e->document, 1);
        return shown(e->rc, 0);
    }
    if (row == LAY_CMD_PASTE) {
        e->pasted.clear();
        if (how != 1) {
            std::set<vg_object *> after;
            collect(region_root(e, root), after);
            for (vg_object *o : after)
                if (!before.count(o) && o->cls != VG_CLASS_GROUP)
                    e->pasted.push_back(o);
        }
    }
    // An insertion that brought nothing in leaves no definitions behind.
    if (inserting && (vg_is_fatal(s) || s == VG_NOTHING_QUALIFIES || s == VG_NOTHING_SELECTED))
        lay_finish_insertion(ctx, region_root(e, root), static_cast<vg_object *>(first_before));
    // A command that did nothing changes nothing of the report either: a create whose class
    // refused the object (an OLE server that failed) made nothing.
    const bool refused = row == LAY_CMD_CREATE && how == 0 && s == LAY_REFUSED;
    if (!vg_is_fatal(s) && s != VG_NOTHING_QUALIFIES && s != VG_NOTHING_SELECTED && !refused) {
        followed f;
        follow(e, ctx, before, region_root(e, root), f);
        if (!f.ok) {
            if (how == 0)
                take_back(e, ctx, root, library, u, f);
            return shown(e->rc, s);
        }
        if (inserting)
            lay_finish_insertion(ctx, region_root(e, root), static_cast<vg_object *>(first_before));
        ctx->changed = 1;
        defobj_mark_modified(e->rc, e->module);
        if (e->document && e->document->listeners)
            shell_listeners_fire(e->rc, e->document->listeners, DEFK_LAYOUT, e->module);
        if (row == LAY_CMD_MOVE || row == 16 || row == 17 || row == 25) {
            lay_matrices_follow_frames(e);
            lay_anchors_follow_objects(e);
            if (how == 0)
                lay_check_matrices(ctx, root, row);
        }
        if (!f.created.empty())
            lay_sync_layout_objects(ctx);
    }
    return shown(e->rc, s);
}

template <uint8_t Row>
vg_status own_do(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument)
{
    return run_entry(ctx, root, Row, 0, u, argument);
}
template <uint8_t Row>
vg_status own_undo(vg_context *ctx, vg_object *root, vg_update_record *u)
{
    return run_entry(ctx, root, Row, 1, u, nullptr);
}
template <uint8_t Row>
vg_status own_redo(vg_context *ctx, vg_object *root, vg_update_record *u)
{
    return run_entry(ctx, root, Row, 2, u, nullptr);
}

template <uint8_t Row>
vg_command_row own_row()
{
    return {own_do<Row>, own_undo<Row>, own_redo<Row>, hfkcst[Row].commit, 0x101};
}

// Command 32: the objects in front of a frame and inside its bounds selected, by command 12 on
// the frame's box; the members of its group that lie behind it are left out again.
vg_status frame_contents_do(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument)
{
    const auto *record = static_cast<const lay_frame_contents_record *>(argument);
    if (!record || !record->frame)
        return VG_ARGUMENT_MISSING;
    vg_object *frame = record->frame;
    if (frame->flags & VG_FLAG_GEOMETRY_STALE)
        vg_boxes(ctx, frame, 1);
    vg_rect_argument inside{frame->geometric, -1};
    const vg_status s = vgcrdo(ctx, root, u, &inside);
    if (vg_is_fatal(s))
        return s;
    if (auto *parent = reinterpret_cast<vg_group *>(frame->parent))
        for (int32_t i = 0; i < parent->count && parent->members[i] != frame; ++i)
            parent->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
    return s;
}

// Command 31: objects that may not be copied alone are set aside first (page outlines, anchors
// and matrices with a related object left out) and selected again after the copy.
vg_status copy_do(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return hfkcst[LAY_CMD_COPY].do_entry(ctx, root, u, argument);
    lay_set_aside_objects(ctx, region_root(e, root));
    bool any = false;
    std::vector<vg_object *> leaves;
    selected_leaves(region_root(e, root), false, leaves);
    any = !leaves.empty();
    vg_status s = 0;
    if (any) {
        lay_ole_clipboard_begin(e->rc);
        s = hfkcst[LAY_CMD_COPY].do_entry(ctx, root, u, argument);
    }
    lay_select_pending_objects(ctx, 1);
    if (vg_is_fatal(s))
        return shown(e->rc, s);
    return s;
}

struct layout_command_table {
    vg_command_row rows[LAY_COMMAND_COUNT];
    layout_command_table()
    {
        for (int i = 0; i < LAY_COMMAND_COUNT; ++i)
            rows[i] = i < VG_COMMAND_ROWS ? hfkcst[i] : vg_command_row{};
        rows[2] = own_row<2>();
        rows[6] = own_row<6>();
        rows[7] = own_row<7>();
        rows[8] = own_row<8>();
        rows[9] = own_row<9>();
        rows[13] = own_row<13>();
        rows[16] = own_row<16>();
        rows[17] = own_row<17>();
        rows[18] = own_row<18>();
        rows[19] = own_row<19>();
        rows[20] = own_row<20>();
        rows[22] = own_row<22>();
        rows[24] = own_row<24>();
        rows[25] = own_row<25>();
        rows[32] = {frame_contents_do, vgcrud, vgcrrd, vgcrcm, 0x101};
        // Cut and paste carry the definitions along once the library has them; a copy changes
        // nothing of the report.
        if (hfkcst[LAY_CMD_CUT].do_entry)
            rows[LAY_CMD_CUT] = own_row<LAY_CMD_CUT>();
        if (hfkcst[LAY_CMD_PASTE].do_entry)
            rows[LAY_CMD_PASTE] = own_row<LAY_CMD_PASTE>();
        if (hfkcst[LAY_CMD_COPY].do_entry)
            rows[LAY_CMD_COPY].do_entry = copy_do;
        // The view's zoom commands bracket the view's update events here.
        for (int i = 27; i <= 30; ++i)
            if (rows[i].do_entry)
                rows[i].flags = 1;
    }
};

}  // namespace

std::vector<vg_object *> lay_selected_leaves(vg_object *root)
{
    std::vector<vg_object *> out;
    auto *g = root && root->cls == VG_CLASS_GROUP ? reinterpret_cast<vg_group *>(root) : nullptr;
    for (int32_t i = 0; g && i < g->count; ++i)
        selected_leaves(g->members[i], false, out);
    return out;
}

void lay_set_aside_objects(vg_context *ctx, vg_object *root)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return;
    e->new_objects.clear();
    std::vector<vg_object *> leaves;
    selected_leaves(root, false, leaves);
    for (vg_object *o : leaves) {
        bool aside = o->cls == LAY_CLASS_PAGE_OUTLINE;
        if (o->cls == LAY_CLASS_ANCHOR || o->cls == LAY_CLASS_MATRIX) {
            vg_object *one = nullptr, *other = nullptr;
            if (o->cls == LAY_CLASS_ANCHOR)
                lh_anchor_ends(e, o, &one, &other);
            else
                lay_matrix_frames(e, o, &one, &other);
            aside = !one || !other || !lay_object_selected(ctx, one) || !lay_object_selected(ctx, other);
        }
        if (!aside)
            continue;
        const bool was = (o->flags & VG_FLAG_SELECTED) != 0;
        o->flags &= uint8_t(~VG_FLAG_SELECTED);
        if (defhandle *d = was ? lay_definition_of(e, o) : nullptr)
            e->new_objects.push_back(d);
    }
}

void lay_select_pending_objects(vg_context *ctx, int32_t on)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return;
    for (defhandle *d : e->new_objects)
        if (vg_object *o = lay_find_object_of_definition(e, d)) {
            if (on)
                o->flags |= VG_FLAG_SELECTED;
            else
                o->flags &= uint8_t(~VG_FLAG_SELECTED);
        }
}

void lay_finish_insertion(vg_context *ctx, vg_object *root, vg_object *first_before)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return;
    run_context *rc = e->rc;
    void *first = nullptr;
    vgutfs(&ctx->util, root, &first, 0);
    if (static_cast<vg_object *>(first) == first_before) {
        // Nothing came in: what was made for it goes.
        for (defhandle *d : e->new_objects) {
            auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
            if (!h)
                continue;
            const int32_t kind = h->kind;
            defmem_unlock(rc, d);
            // The kind list of the definition's kind.
            const uint8_t cls = kind == DEFK_FRAME      ? uint8_t(LAY_CLASS_FRAME)
                                : kind == DEFK_FIELD    ? uint8_t(LAY_CLASS_FIELD)
                                : kind == DEFK_ANCHOR   ? uint8_t(LAY_CLASS_ANCHOR)
                                : kind == DEFK_MATRIX   ? uint8_t(LAY_CLASS_MATRIX)
                                : kind == DEFK_GRAPHICS ? uint8_t(LAY_CLASS_GRAPHICS_DOCUMENT)
                                : kind == DEFK_BUTTON   ? uint8_t(LAY_CLASS_BUTTON)
                                                        : uint8_t(VG_CLASS_RECTANGLE);
            if (ca_list *list = lay_kind_list_of_class(rc, e->layout, cls))
                calpfdelete(rc->ca, list, uintptr_t(d));
            defobj_attach(rc, e->module, d, 1);
        }
    } else {
        const std::vector<vg_object *> inserted = lay_selected_leaves(root);
        auto mapped = [&](uint32_t id) {
            for (const auto &[source, made] : e->copies)
                if (id == source)
                    return made;
            return id;
        };
        for (vg_object *o : inserted) {
            defhandle *d = lay_definition_of(e, o);
            if (!d && !(d = lay_object_created(ctx, o)))
                continue;
            if (o->cls == LAY_CLASS_FIELD || o->cls == LAY_CLASS_FILE_LINK) {
                // The option word (the base attributes' mask 8) loses its stale-text bit.
                vgob_record option{};
                option.mask = 8;
                vgobgt(ctx, o, &option, VG_CLASS_BASE);
                option.user_number &= ~0x20000;
                vgobst(ctx, o, &option, VG_CLASS_BASE);
                if (o->cls == LAY_CLASS_FILE_LINK)
                    lh_file_link_reload(ctx, o, 0);
            }
            if (o->cls == LAY_CLASS_ANCHOR) {
                if (auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, d))) {
                    a->head_id = mapped(a->head_id);
                    uint32_t tail = 0;
                    if (defobj_stored_int_get(rc, &a->h, "TAIL_ID", &tail) && tail)
                        defobj_stored_int_set(rc, &a->h, "TAIL_ID", mapped(tail));
                    defmem_unlock(rc, d);
                }
                lay_anchor_bind_ends(ctx, inserted.data(), int32_t(inserted.size()), o, d);
            }
            if (o->cls == LAY_CLASS_MATRIX) {
                if (auto *m = static_cast<defobj_matrix *>(defmem_lock(rc, d))) {
                    m->down_id = mapped(m->down_id);
                    m->across_id = mapped(m->across_id);
                    defmem_unlock(rc, d);
                }
                lay_matrix_bind_frames(ctx, inserted.data(), int32_t(inserted.size()), o, d);
            }
        }
        if (inserted.size() > 1 && e->document && e->document->listeners)
            shell_listeners_fire(rc, e->document->listeners, DEFK_LAYOUT, e->module);
    }
    e->new_objects.clear();
    e->copies.clear();
}

vg_status lay_detach_definitions(vg_context *ctx, vg_object *const *objects, int32_t count)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return 0;
    run_context *rc = e->rc;
    for (int32_t i = 0; i < count; ++i) {
        defhandle *d = lay_definition_of(e, objects[i]);
        if (!d)
            continue;
        if (ca_list *list = lay_kind_list_of_class(rc, e->layout, objects[i]->cls))
            calpfdelete(rc->ca, list, uintptr_t(d));
        defobj_attach(rc, e->module, d, 1);
        if (e->document && e->document->listeners)
            shell_listeners_fire(rc, e->document->listeners, DEFK_LAYOUT, d);
        if (objects[i]->cls == LAY_CLASS_OLE)
            conv_ole_release_view(lay_ole_site_of(e, objects[i]));
    }
    return 0;
}

vg_status lay_attach_definitions(vg_context *ctx, vg_object *const *objects, int32_t count)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return 0;
    run_context *rc = e->rc;
    for (int32_t i = 0; i < count; ++i) {
        defhandle *d = lay_definition_of(e, objects[i]);
        if (!d)
            continue;
        ca_list *list = lay_kind_list_of_class(rc, e->layout, objects[i]->cls);
        if (list && calpfind(rc->ca, list, uintptr_t(d)) < 0 && calpinsert(rc->ca, list, -2, uintptr_t(d)) != 0) {
            err_pending_from_common_area(rc);
            return 1;
        }
        defobj_attach(rc, e->module, d, 0);
        if (e->document && e->document->listeners)
            shell_listeners_fire(rc, e->document->listeners, DEFK_LAYOUT, d);
    }
    return 0;
}

const vg_command_row *lay_command_table(uint8_t *count)
{
    static const layout_command_table table;
    if (count)
        *count = LAY_COMMAND_COUNT;
    return table.rows;
}

vg_status lay_run_command(lay_editor *e, uint32_t command, uint32_t how, void *argument)
{
    if (!e || !e->root)
        return 0;
    vg_context *ctx = &e->display->graphics;
    const vg_status s = vgichd(ctx, e->root, command, how, argument, nullptr);
    // A command leaves its objects selected: the window's items follow.
    lay_selection_notify(e);
    if (e->view && e->rc->store_context)
        uivwad(static_cast<ut_context *>(e->rc->store_context), e->view, nullptr);
    return s;
}

vg_status lay_undo(lay_editor *e)
{
    vg_context *ctx = e ? &e->display->graphics : nullptr;
    if (!ctx || !ctx->pending_command)
        return VG_NO_PENDING_COMMAND;
    const vg_command_record *pending = ctx->pending_command;
    return lay_run_command(e, pending->row, pending->state == VG_COMMAND_UNDONE ? VGI_REDO : VGI_UNDO, nullptr);
}
