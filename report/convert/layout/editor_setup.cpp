// The layout editor of a report document: its record, the display with the layout class
// table, the four region groups and the panel group, the objects built from the layout, the
// window "ymbl" whose drawn view paints the current region, the settings of the layout
// applied (region, panels, body extents, page size), the tool palette at the window's left edge,
// the graphics editor's rulers and scroll bars of the window's pane beside the view, and the
// window's pointer events: with the selection tool a press on an object selects it (and what
// moves along with it), a drag moves them; with a drawing tool the mode's handler draws; a
// press on a shown guide moves the guide.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "layout_editor.h"

#include "datamodel.h"
#include "class_slots.h"
#include "definition.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "layout_graphics.h"
#include "main_window_place.h"
#include "ole_objects.h"
#include "hfk_commands.h"
#include "hfk_text.h"
#include "hfk_tools.h"
#include "vgi_dialogs.h"
#include "vgi_editor.h"
#include "vgi_menus.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

uint32_t stored(run_context *rc, defobj_header *h, const char *column)
{
    uint32_t v = 0;
    defobj_stored_int_get(rc, h, column, &v);
    return v;
}

// Whether a document is still one of the shell's open documents (compared, not read).
bool document_open(run_context *rc, const shell_document_record *document)
{
    ca_list *documents = rc && rc->ui_shell ? rc->ui_shell->documents : nullptr;
    for (int32_t i = 0; document && documents && i < calpnitems(rc->ca, documents); ++i)
        if (reinterpret_cast<const shell_document_record *>(calpitem(rc->ca, documents, i)) == document)
            return true;
    return false;
}

}  // namespace

int32_t lay_field_source_matches(vg_context *ctx, vg_object *o, defhandle *changed)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !o || !changed || (o->cls != LAY_CLASS_FIELD && !vglsup(ctx, o->cls, LAY_CLASS_FIELD)))
        return 0;
    defhandle *d = lay_definition_of(e, o);
    uint32_t source = 0;
    if (!d || !dlg_get_object_property(e->rc, d, 400, &source) || source < 100)
        return 0;
    return defobj_find_by_id(e->rc, e->module, source) == changed ? 1 : 0;
}

void lay_field_redraw(vg_context *ctx, vg_object *o)
{
    lay_editor *e = lay_editor_of(ctx);
    o->flags |= VG_FLAG_DRAWN_STALE;
    if (e && e->view && e->rc->store_context) {
        const vg_view_transform t = lay_view_transform(e);
        vg_point corner[2]{{o->drawn.x, o->drawn.y}, {o->drawn.x + o->drawn.width, o->drawn.y + o->drawn.height}};
        vg_point view[2]{};
        vgucpt(&t, corner, view, 2);
        const ui_rect area{int16_t(view[0].x - 2), int16_t(view[0].y - 2), int16_t(view[1].x - view[0].x + 4),
                           int16_t(view[1].y - view[0].y + 4)};
        uivwad(toolkit(e->rc), e->view, &area);
    }
}

void lay_object_changed_listener(run_context *, void *editor, int32_t, void *object, uint32_t)
{
    auto *e = static_cast<lay_editor *>(editor);
    auto *g = e ? reinterpret_cast<vg_group *>(e->root) : nullptr;
    for (int32_t i = 0; g && i < g->count; ++i)
        if (lay_field_source_matches(&e->display->graphics, g->members[i], static_cast<defhandle *>(object))) {
            lay_field_redraw(&e->display->graphics, g->members[i]);
            gob_update_view_item(&e->display->graphics, g->members[i], e->window);
        }
}

namespace {

// The window's menu item of that number enabled or greyed; a bar without it is left alone.
void enable_item(lay_editor *e, uint16_t item, bool on)
{
    ui_menu_item_record r{};
    r.mask = UIMIA_ENABLED;
    r.enabled = on ? 1 : 0;
    if (e->window && e->rc->store_context)
        uiwnsi(static_cast<ut_context *>(e->rc->store_context), e->window, item, &r);
}

// The selected objects of the region, at every depth of the selected groups.
std::vector<vg_object *> selected_of(lay_editor *e)
{
    return e->root ? lay_selected_leaves(e->root) : std::vector<vg_object *>{};
}

}  // namespace

namespace {

void selection_changed_for_menus(lay_editor *e)
{
    if (!e || !e->display || !e->rc->ui_shell || !e->rc->ui_shell->current)
        return;
    vg_context *ctx = &e->display->graphics;
    run_context *rc = e->rc;
    int32_t counted = 0, third = 0;
    vg_object *one = nullptr, *ole = nullptr;
    for (vg_object *o : selected_of(e)) {
        if (o->cls == VG_CLASS_GROUP || o->cls == LAY_CLASS_PAGE_OUTLINE)
            continue;
        // An anchor or a matrix ends the scan: it counts, but never as the one object.
        if (o->cls == LAY_CLASS_ANCHOR || o->cls == LAY_CLASS_MATRIX) {
            ++counted;
            break;
        }
        if (o->cls == LAY_CLASS_OLE && !ole)
            ole = o;
        ++counted;
        ++third;
        one = o;
    }
    // The OLE object met first gives the window its Object verbs; without one they go.
    defhandle *module = e->module;
    auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    ole_object_holder *holder = m ? m->ole_holder : nullptr;
    if (m)
        defmem_unlock(rc, module);
    if (holder && holder->container && e->window)
        ole_build_verb_menu(ole, holder->container, e->window);
    // One field or linked file selected: new texts take its alignment and spacing.
    if (counted == 1 && third == 1 && one && (one->cls == LAY_CLASS_FIELD || one->cls == LAY_CLASS_FILE_LINK)) {
        const uint8_t word = reinterpret_cast<const vg_text_object *>(one)->alignment;
        ctx->default_halign = uint8_t((word >> 1) & 3);
        ctx->default_spacing_mode = uint8_t((word >> 3) & 7);
    }
    // The drawing commands on a selection are greyed while nothing is selected.
    for (const uint16_t item : {uint16_t(28685), uint16_t(28686), uint16_t(28687), uint16_t(28688),
                                uint16_t(28689), uint16_t(28690), uint16_t(28708), uint16_t(28725)})
        enable_item(e, item, counted > 0);
    enable_item(e, 203, counted > 0);
    enable_item(e, 210, counted > 0);
    enable_item(e, 910, counted == 1 && third == 1);
}

}  // namespace

void lay_selection_observer(ut_context *, zom_event *event, void *editor)
{
    if (event && event->kind != 1 && event->kind != 2)
        selection_changed_for_menus(static_cast<lay_editor *>(editor));
}

void lay_item_state_observer(ut_context *tk, zom_event *event, void *editor)
{
    auto *e = static_cast<lay_editor *>(editor);
    if (!event || event->kind != 5 || !e || !e->window || !e->rc->ui_shell || !e->rc->ui_shell->current)
        return;
    ui_menu_item_record state{};
    state.mask = UIMIA_ENABLED;
    int status = uiwngi(tk, e->window, 9, &state);
    // A bar without item 9 has nothing to follow it.
    if (status == 1)
        return;
    if (status == 0) {
        ui_menu_item_record flipped{};
        flipped.mask = UIMIA_ENABLED;
        flipped.enabled = state.enabled ? 0 : 1;
        for (const uint16_t item : {uint16_t(9), uint16_t(10), uint16_t(32783), uint16_t(32769)})
            if (const int set = uiwnsi(tk, e->window, item, &flipped); set != 0 && set != 1 && status == 0)
                status = set;
    }
    if (status != 0) {
        err_set_pending(e->rc, 2, uint32_t(status));
        err_report_pending(e->rc);
    }
}

void lay_selection_changed(vg_context *ctx, void *)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return;
    bool arrange = false, any = false;
    for (vg_object *o : selected_of(e)) {
        if (o->cls != LAY_CLASS_PAGE_OUTLINE)
            any = true;
        if (o->cls != LAY_CLASS_PAGE_OUTLINE && o->cls != LAY_CLASS_ANCHOR)
            arrange = true;
    }
    enable_item(e, 32771, arrange);
    enable_item(e, 32772, arrange);
    enable_item(e, 32774, any);
}

void lay_selection_notify(lay_editor *e)
{
    if (!e || !e->display)
        return;
    lay_selection_changed(&e->display->graphics, e->rc);
    selection_changed_for_menus(e);
}

int16_t lay_view_zoom(const lay_editor *e)
{
    return e && e->pane ? e->pane->zoom : 0;
}

// The view's transform: drawing units to pixels at the screen's resolution, times 2^zoom, the
// page pixel at the pane's scroll position at the view's left and top edge.
vg_view_transform lay_view_transform(const lay_editor *e)
{
    vg_view_transform t{};
    const int32_t dpi = e->dpi > 0 ? e->dpi : 96;
    t.x_numerator = t.y_numerator = dpi;
    t.x_denominator = t.y_denominator = 8192;
    t.scale_exponent = uint16_t(lay_view_zoom(e));
    if (e->pane) {
        t.x_origin = -e->pane->scroll_x;
        t.y_origin = -e->pane->scroll_y;
    }
    return t;
}

namespace {

// A pointer position of the view in drawing units, through the view's transform: at zoom 1 a
// pixel is half as many units as at zoom 0.
vg_point drawing_point(const lay_editor *e, const ui_event *event)
{
    const vg_view_transform t = lay_view_transform(e);
    const vg_view_point v{static_cast<int16_t>(event->word[2]), static_cast<int16_t>(event->word[3])};
    vg_point p{};
    vgucpf(&t, &p, &v, 1);
    return p;
}

// So many pixels of the view at its zoom, in drawing units.
int32_t pixels_in_units(const lay_editor *e, int32_t pixels)
{
    const int32_t units = pixels * 8192 / (e->dpi > 0 ? e->dpi : 96);
    const int16_t zoom = lay_view_zoom(e);
    return std::max(1, zoom >= 0 ? units >> zoom : units << -zoom);
}

// What the pointer holds between a press and its release: the object pressed and the last
// point the drag reached.
struct drag_state {
    vg_object *object = nullptr;
    vg_point start{}, last{};
    vg_point origin{};       // the object's corner when the drag started
    bool stretching = false; // a handle of the selected object was pressed
    bool reshaping = false;  // a point of a selected anchor was pressed
    bool pushing = false;    // this drag has handed its objects to the push-resize record
};

drag_state &drag_of(lay_editor *e)
{
    if (!e->drag)
        e->drag = new (std::nothrow) drag_state;
    static drag_state none;
    return e->drag ? *static_cast<drag_state *>(e->drag) : none;
}

// An object's box as it is now: a shape's move leaves it to be worked out again.
vg_rect box_now(vg_context *ctx, vg_object *o)
{
    if (o->flags & VG_FLAG_GEOMETRY_STALE)
        vg_boxes(ctx, o, 1);
    return o->geometric;
}

// The body rectangles of the margin's panels, when the margin is the region shown.
std::vector<vg_object *> page_outlines_of(lay_editor *e)
{
    std::vector<vg_object *> out;
    auto *panels = e->root == e->groups[LAY_REGION_MARGIN] ? reinterpret_cast<vg_group *>(e->panel_group) : nullptr;
    for (int32_t i = 0; panels && i < panels->count; ++i) {
        auto *sub = reinterpret_cast<vg_group *>(panels->members[i]);
        if (sub && sub->count > 0)
            out.push_back(sub->members[0]);
    }
    return out;
}

// The topmost object of the region under a point: the last in display order whose box holds it;
// a line, polyline or anchor, hardly wider than its pen, within four pixels of its box.
vg_object *object_at(lay_editor *e, vg_point p)
{
    auto *g = reinterpret_cast<vg_group *>(e->root);
    const int32_t near = pixels_in_units(e, 4);
    for (int32_t i = g ? g->count - 1 : -1; i >= 0; --i) {
        vg_object *o = g->members[i];
        if (o == e->panel_group || o->cls == VG_CLASS_GROUP || (o->flags & VG_FLAG_HIDDEN) ||
            !lay_definition_of(e, o))
            continue;
        const int32_t margin =
            o->cls == VG_CLASS_LINE || o->cls == VG_CLASS_POLYGON || o->cls == LAY_CLASS_ANCHOR ? near : 0;
        const vg_rect r = box_now(&e->display->graphics, o);
        if (p.x >= r.x - margin && p.x <= r.x + r.width + margin && p.y >= r.y - margin &&
            p.y <= r.y + r.height + margin)
            return o;
    }
    // In the margin a body rectangle is picked by its edge, so that the margin's own objects
    // over the body stay reachable.
    for (vg_object *outline : page_outlines_of(e)) {
        const vg_rect r = box_now(&e->display->graphics, outline);
        const bool around = p.x >= r.x - near && p.x <= r.x + r.width + near && p.y >= r.y - near &&
                            p.y <= r.y + r.height + near;
        const bool within = p.x > r.x + near && p.x < r.x + r.width - near && p.y > r.y + near &&
                            p.y < r.y + r.height - near;
        if (around && !within)
            return outline;
    }
    return nullptr;
}

void repaint(lay_editor *e)
{
    if (e->view && e->rc->store_context)
        uivwad(toolkit(e->rc), e->view, nullptr);
}

void clear_selection(lay_editor *e)
{
    for (vg_object *group : e->groups) {
        auto *g = reinterpret_cast<vg_group *>(group);
        for (int32_t i = 0; g && i < g->count; ++i)
            g->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
    }
    for (vg_object *outline : page_outlines_of(e))
        outline->flags &= uint8_t(~VG_FLAG_SELECTED);
}

// A press selects the object under the pointer (or nothing); a drag moves it with the
// pointer, and the release makes the whole move one command of the editor, which undo takes
// back.
// A drawing tool's gesture: the mode's own handler with a tool event of the view; after the
// release the palette goes back to the selection tool.
// Four pixels of the view, in drawing units: how near a handle a press must be.
vg_tolerance pick_tolerance(const lay_editor *e)
{
    const int32_t units = pixels_in_units(e, 4);
    return {units, units};
}

// A tool event of the view at a drawing point, for the push's entries.
vg_tool_event pointer_tool_event(const lay_editor *e, vg_point p, const vg_view_transform *t)
{
    vg_tool_event te{};
    te.transform = t;
    te.drawing = p;
    te.converted = 1;
    te.tolerance = pick_tolerance(e);
    te.page_width = te.page_height = 0x3FFFFFFF;
    return te;
}

// The gesture of a mode: the mode's own handler with a tool event of the view.
vg_status run_mode(lay_editor *e, uint8_t mode, ui_event *event)
{
    vg_context *ctx = &e->display->graphics;
    const vg_mode_row *row = mode < ctx->mode_count ? &ctx->modes[mode] : nullptr;
    if (!row || !row->handler)
        return 0;
    const vg_view_transform t = lay_view_transform(e);
    vg_tool_event te{};
    te.transform = &t;
    te.view = {int16_t(event->word[2]), int16_t(event->word[3])};
    te.x_step_numerator = te.x_step_denominator = te.y_step_numerator = te.y_step_denominator = 1;
    te.tolerance = pick_tolerance(e);
    te.page_width = te.page_height = 0x3FFFFFFF;
    const vg_status s = row->handler(ctx, e->root, &te, event, mode, nullptr, nullptr);
    if (vg_is_fatal(s)) {
        if (!(e->rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(e->rc, 8, s);
        err_report_pending(e->rc);
        e->rc->pending_kind = 0;
        e->rc->pending_code = 0;
        e->rc->pending_flags = 0;
        if (ctx->active_tool) {
            vg_free(ctx, ctx->active_tool);
            ctx->active_tool = nullptr;
        }
    }
    return s;
}

int tool_event(lay_editor *e, ui_event *event)
{
    vg_context *ctx = &e->display->graphics;
    const vg_mode_row *row = e->mode < ctx->mode_count ? &ctx->modes[e->mode] : nullptr;
    if (!row || !row->handler)
        return 0;
    const bool release = event->word[0] == UIEV_BUTTON_UP;
    // The rotation and reshape tools work on the selection, which a press must leave alone;
    // a drawing tool's press starts afresh.
    const bool on_selection = e->mode == VG_MODE_GROUP_ROTATION || e->mode == VG_MODE_EDIT;
    if (event->word[0] == UIEV_BUTTON_DOWN && !on_selection) {
        clear_selection(e);
        if (e->view)
            uifst(toolkit(e->rc), e->view);
    }
    run_mode(e, e->mode, event);
    if (release && !ctx->active_tool && !row->sticky) {
        e->mode = LAY_MODE_SELECT;
        if (e->palette)
            uivwad(toolkit(e->rc), e->palette, nullptr);
    }
    repaint(e);
    return 1;
}

// The objects the drag moves: the pressed one and what moves along with it.
std::vector<vg_object *> selected_members(lay_editor *e)
{
    std::vector<vg_object *> out;
    auto *g = reinterpret_cast<vg_group *>(e->root);
    for (int32_t i = 0; g && i < g->count; ++i)
        if ((g->members[i]->flags & VG_FLAG_SELECTED) && !(g->members[i]->flags & VG_FLAG_HIDDEN))
            out.push_back(g->members[i]);
    for (vg_object *outline : page_outlines_of(e))
        if (outline->flags & VG_FLAG_SELECTED)
            out.push_back(outline);
    return out;
}

}  // namespace

vg_status lh_view_double_click(vg_context *ctx, vg_object *, ui_event *, ui_event *event)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || event->word[0] != UIEV_BUTTON_DOWN)
        return 0;
    // The left button on an OLE object shows its tenant's own drawing in the view.
    if (event->word[4] & 1)
        if (vg_object *pressed = object_at(e, drawing_point(e, event)); pressed && pressed->cls == LAY_CLASS_OLE)
            lay_ole_draw_pressed(e, pressed);
    e->double_click = event->word[5] >= 2 ? 1 : 0;
    if (e->double_click)
        if (vg_object *o = object_at(e, drawing_point(e, event)))
            lay_open_editor_for_object(ctx, o);
    if (e->rc->pending_flags & ERR_PENDING_SET) {
        const uint32_t code = e->rc->pending_code;
        err_report_pending(e->rc);
        e->rc->pending_kind = 0;
        e->rc->pending_code = 0;
        e->rc->pending_flags = 0;
        return code;
    }
    return 0;
}

namespace {

// The selected object with a handle under a point, front-most first: a selected frame with its
// contents is stretched by the frame's own handles.
vg_object *handle_under(lay_editor *e, vg_point p)
{
    const std::vector<vg_object *> selected = selected_members(e);
    const vg_tolerance near = pick_tolerance(e);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const vg_rect box = box_now(&e->display->graphics, *it);
        if (vgucch(&box, &p, &near))
            return *it;
    }
    return nullptr;
}

// A selected anchor with one of its points under a point: its handles are on its points.
vg_object *anchor_point_under(lay_editor *e, vg_point p)
{
    const std::vector<vg_object *> selected = selected_members(e);
    const vg_tolerance near = pick_tolerance(e);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if ((*it)->cls != LAY_CLASS_ANCHOR)
            continue;
        const auto *poly = reinterpret_cast<const vg_polygon_object *>(*it);
        for (uint32_t i = 0; i < poly->count; ++i)
            if (std::abs(poly->points[i].x - p.x) <= near.x && std::abs(poly->points[i].y - p.y) <= near.y)
                return *it;
    }
    return nullptr;
}

int pointer_event(lay_editor *e, ui_event *event)
{
    if (e->mode != LAY_MODE_SELECT)
        return tool_event(e, event);
    drag_state &drag = drag_of(e);
    vg_point p = drawing_point(e, event);
    vg_context *ctx = &e->display->graphics;
    // In confine mode a drag's pointer stays inside the range its objects' frames allow.
    if (e->confine && e->tracking && drag.object && !drag.stretching &&
        (event->word[0] == UIEV_MOTION || event->word[0] == UIEV_BUTTON_UP)) {
        const vg_view_transform t = lay_view_transform(e);
        vg_tool_event te = pointer_tool_event(e, p, &t);
        if (!failed(lay_clamp_move_pointer(ctx, e->root, &te)))
            p = te.drawing;
    }
    // A press on a point of a selected anchor moves that point (mode 40): an end let go on
    // another object's edge is tied to it.
    if (event->word[0] == UIEV_BUTTON_DOWN && !drag.stretching && !drag.reshaping && event->word[5] < 2)
        if (vg_object *one = anchor_point_under(e, p)) {
            clear_selection(e);
            one->flags |= VG_FLAG_SELECTED;
            drag = {};
            drag.reshaping = true;
            if (e->view)
                uifst(toolkit(e->rc), e->view);
        }
    if (drag.reshaping) {
        run_mode(e, 40, event);
        if (event->word[0] == UIEV_BUTTON_UP || !ctx->active_tool)
            drag.reshaping = false;
        repaint(e);
        return 1;
    }
    // A press on a handle of a selected object stretches that object alone by the handle, as
    // the library's scale tool does; the release scales it as one command.
    if (event->word[0] == UIEV_BUTTON_DOWN && !drag.stretching && event->word[5] < 2)
        if (vg_object *one = handle_under(e, p)) {
            clear_selection(e);
            one->flags |= VG_FLAG_SELECTED;
            drag = {};
            drag.stretching = true;
            if (e->view)
                uifst(toolkit(e->rc), e->view);
        }
    if (drag.stretching) {
        // The stretch tool (mode 15) pushes with Ctrl held and keeps the frame rules.
        run_mode(e, VG_MODE_SCALE, event);
        if (event->word[0] == UIEV_BUTTON_UP || !ctx->active_tool) {
            drag.stretching = false;
            e->push_active = 0;
            if (e->push)
                e->push->rects.clear();
        }
        repaint(e);
        return 1;
    }
    // A double click opens the dialog of the object under the pointer and moves nothing.
    if (event->word[0] == UIEV_BUTTON_DOWN && event->word[5] >= 2) {
        drag = {};
        lh_view_double_click(ctx, e->root, nullptr, event);
        return 1;
    }
    if (event->word[0] == UIEV_BUTTON_DOWN) {
        clear_selection(e);
        drag = {};
        drag.object = object_at(e, p);
        drag.last = drag.start = p;
        drag.pushing = false;
        e->current_modifiers = uint32_t(event->word[6]);
        if (drag.object) {
            drag.object->flags |= VG_FLAG_SELECTED;
            const vg_rect at = box_now(ctx, drag.object);
            drag.origin = {at.x, at.y};
            // A frame takes its contents along, a matrix its frames, an anchor its ends.
            lh_collect_moving_objects(ctx, e->root);
            e->tracking = 0;
            if (e->confine) {
                const vg_view_transform t = lay_view_transform(e);
                vg_tool_event te = pointer_tool_event(e, p, &t);
                lay_move_pointer_range(ctx, e->root, &te);
            }
        }
        lay_selection_notify(e);
        if (e->view)
            uifst(toolkit(e->rc), e->view);
        repaint(e);
        return 1;
    }
    if (event->word[0] != UIEV_MOTION && event->word[0] != UIEV_BUTTON_UP)
        return 0;
    if (event->word[0] == UIEV_MOTION)
        e->current_modifiers = uint32_t(event->word[4]);
    // A drag with push on starts its push once it has gone far enough, from what moves now.
    if (drag.object && event->word[0] == UIEV_MOTION && !e->push_active && e->push) {
        if (!drag.pushing && (p.x != drag.start.x || p.y != drag.start.y)) {
            lay_cmd_free(ctx);
            e->push->selection = selected_members(e);
            e->push->start = drag.start;
            drag.pushing = true;
        }
        const vg_view_transform t = lay_view_transform(e);
        vg_tool_event te = pointer_tool_event(e, p, &t);
        lay_cmd_change_object(ctx, drag.object, &te, nullptr, 14);
    }
    if (drag.object && e->push_active && event->word[0] == UIEV_MOTION) {
        const vg_view_transform t = lay_view_transform(e);
        vg_tool_event te = pointer_tool_event(e, p, &t);
        lay_push_follow_pointer(ctx, drag.object, &te);
    }
    if (drag.object && (p.x != drag.last.x || p.y != drag.last.y)) {
        const vg_point delta{p.x - drag.last.x, p.y - drag.last.y};
        const vg_rect before = box_now(ctx, drag.object);
        if (!failed(vg_move(ctx, drag.object, &delta))) {
            // What moves along follows the pressed object as far as it went.
            const vg_rect after = box_now(ctx, drag.object);
            const vg_point went{after.x - before.x, after.y - before.y};
            e->move_corrections_off = 1;
            for (vg_object *o : selected_members(e))
                if (o != drag.object)
                    vg_move(ctx, o, &went);
            e->move_corrections_off = 0;
            drag.last = p;
            repaint(e);
        }
    }
    if (event->word[0] == UIEV_BUTTON_UP && drag.object) {
        // The objects go back to where the drag started and the move runs as a command.
        const vg_point total{p.x - drag.start.x, p.y - drag.start.y};
        const vg_rect now = box_now(ctx, drag.object);
        const vg_point back{drag.origin.x - now.x, drag.origin.y - now.y};
        // A click that moved nothing (the right button's for the context menu) changes nothing.
        e->move_corrections_off = 1;
        if (back.x || back.y)
            for (vg_object *o : selected_members(e))
                vg_move(ctx, o, &back);
        e->move_corrections_off = 0;
        if (total.x || total.y)
            lay_run_command(e, LAY_CMD_MOVE, VGI_DO, const_cast<vg_point *>(&total));
        // The push is applied: its record stays for the command's undo and redo.
        e->push_active = 0;
        e->tracking = 0;
        if (e->push)
            e->push->rects.clear();
        drag.object = nullptr;
        drag.pushing = false;
        repaint(e);
    }
    return 1;
}

// What a paste is told, as the graphics editor tells it: the pane's page at zoom 0 to keep the
// pasted objects inside, and the centre of what the pane shows, both in drawing units.
vg_paste_argument paste_argument(const lay_editor *e)
{
    vg_paste_argument paste{};
    const vgi_layout_view *lv = e->pane;
    if (!lv)
        return paste;
    const vg_context *ctx = &e->display->graphics;
    const int32_t dpi = e->dpi > 0 ? e->dpi : 96;
    vgunsc(lv->page_width0, ctx->util.units_per_inch_x, dpi, 0, &paste.limits.width);
    vgunsc(lv->page_height0, ctx->util.units_per_inch_y, dpi, 0, &paste.limits.height);
    vgunsc(lv->scroll_x + lv->visible_width / 2, ctx->util.units_per_inch_x, dpi, int16_t(-lv->zoom), &paste.centre.x);
    vgunsc(lv->scroll_y + lv->visible_height / 2, ctx->util.units_per_inch_y, dpi, int16_t(-lv->zoom),
           &paste.centre.y);
    return paste;
}


// Delete clears the selection; Ctrl+Z undoes the last command (and redoes it again).
int key_event(lay_editor *e, ui_event *event)
{
    const uintptr_t code = event->word[3], character = event->word[4], modifiers = event->word[5];
    if (code == 46 || character == 0x7F) {
        lay_run_command(e, LAY_CMD_CLEAR, VGI_DO, nullptr);
        return 1;
    }
    // Ctrl+Z: the letter with the control modifier, or the control character itself.
    if (character == 0x1A || ((character == 'z' || character == 'Z' || code == 'Z') && (modifiers & 4))) {
        lay_undo(e);
        return 1;
    }
    // Ctrl+X, Ctrl+C and Ctrl+V cut, copy and paste through the layout command table, whose rows
    // carry the definitions along, when the graphics library has those commands.
    static const struct {
        char letter;
        uint32_t command;
    } clipboard[3] = {{'X', LAY_CMD_CUT}, {'C', LAY_CMD_COPY}, {'V', LAY_CMD_PASTE}};
    for (const auto &c : clipboard) {
        const bool control_character = character == uintptr_t(c.letter - 'A' + 1);
        const bool letter = (character == uintptr_t(c.letter) || character == uintptr_t(c.letter - 'A' + 'a') ||
                             code == uintptr_t(c.letter)) && (modifiers & 4);
        if (!control_character && !letter)
            continue;
        vg_context *ctx = &e->display->graphics;
        // A picture another program copied becomes an OLE object of the layout.
        if (c.command == LAY_CMD_PASTE && lay_paste_picture(e))
            return 1;
        if (c.command < ctx->command_count && ctx->commands[c.command].do_entry) {
            vg_paste_argument paste = paste_argument(e);
            lay_run_command(e, c.command, VGI_DO, c.command == LAY_CMD_PASTE && e->pane ? &paste : nullptr);
        }
        return 1;
    }
    return 0;
}

// The rubber band of a drawing tool's gesture, from the gesture's state.
void draw_gesture(lay_editor *e, const vg_view_transform *t)
{
    vg_context *ctx = &e->display->graphics;
    const auto *state = static_cast<const uint8_t *>(ctx->active_tool);
    // A gesture that has not moved yet shows nothing; the points of the click-by-click tools show
    // at once.
    const bool click_by_click = state && (state[0] == LAY_MODE_ANCHOR || state[0] == VG_MODE_POLYGON ||
                                          state[0] == VG_MODE_POLYLINE);
    if (!state || (!click_by_click && state[1] < 2))
        return;
    ut_context *tk = toolkit(e->rc);
    auto pixel = [&](const vg_point &p) {
        vg_point v{};
        vgucpt(t, &p, &v, 1);
        return ui_point{int16_t(v.x), int16_t(v.y)};
    };
    uigrsf(tk, int32_t(e->pixels[0]));
    if (state[0] == VG_MODE_SCALE) {
        const auto *scale = static_cast<const vg_scale_state *>(ctx->active_tool);
        const vg_rect &b = scale->scaled_box;
        const vg_point corners[4] = {
            {b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}};
        ui_point outline[5];
        for (int i = 0; i < 4; ++i)
            outline[i] = pixel(corners[i]);
        outline[4] = outline[0];
        uiopln(tk, outline, 5);
    } else if (state[0] == VG_MODE_LINE) {
        const auto *line = static_cast<const vg_line_state *>(ctx->active_tool);
        const ui_point a = pixel(line->start), b = pixel(line->end);
        uiolin(tk, a.x, a.y, b.x, b.y);
    } else if (state[0] == VG_MODE_ARC) {
        const auto *arc = static_cast<const vg_arc_state *>(ctx->active_tool);
        const ui_point a = pixel(arc->start), b = pixel(arc->end);
        uiolin(tk, a.x, a.y, b.x, b.y);
    } else if (state[0] == LAY_MODE_ANCHOR || state[0] == VG_MODE_POLYGON || state[0] == VG_MODE_POLYLINE) {
        // The points so far and the segment to the pointer.
        const auto *poly = static_cast<const vg_polygon_state *>(ctx->active_tool);
        std::vector<ui_point> points;
        for (const vg_vertex *v = poly->first; v; v = v->next)
            points.push_back(pixel(vg_point{v->x, v->y}));
        if (points.size() > 1)
            uiopln(tk, points.data(), int32_t(points.size()));
    } else {
        const auto *rect = static_cast<const vg_rectangle_state *>(ctx->active_tool);
        ui_point corners[5];
        for (int i = 0; i < 4; ++i)
            corners[i] = pixel(rect->corners[i]);
        corners[4] = corners[0];
        uiopln(tk, corners, 5);
    }
}

// The selection handles of the selected objects, inverted onto the picture by their classes'
// highlight slots (an anchor's on each of its points, any other box's at its corners and edge
// middles), as large as the pointer's reach for a handle, so that each handle drawn is one a
// press takes.
void draw_selection(lay_editor *e, const vg_view_transform *t)
{
    auto *g = reinterpret_cast<vg_group *>(e->root);
    vg_context *ctx = &e->display->graphics;
    const vg_tolerance reach = pick_tolerance(e);
    const vg_point size{reach.x, reach.y};
    for (int32_t i = 0; g && i < g->count; ++i) {
        vg_object *o = g->members[i];
        if (!(o->flags & VG_FLAG_SELECTED) || (o->flags & VG_FLAG_HIDDEN))
            continue;
        if (const vg_class *c = vg_class_of(ctx, o); c && c->hl)
            c->hl(ctx, o, &size, 0, t);
    }
    // A selected body rectangle of the margin shows the handles it is resized by.
    for (vg_object *outline : page_outlines_of(e))
        if (outline->flags & VG_FLAG_SELECTED) {
            const vg_rect box = box_now(ctx, outline);
            vgurrx(&ctx->util, &box, &size, t);
        }
}

// The window's pane as the content of the layout's own drawn view: page pixels from the scroll
// position on at the view's top left, whatever content base the pane's rulers keep, so that the
// graphics editor's grid, page lines and guides land where the view draws the objects.
vgi_layout_view view_pane(const lay_editor *e)
{
    vgi_layout_view v = *e->pane;
    v.base_x = e->pane->scroll_x;
    v.base_y = e->pane->scroll_y;
    v.origin_x = v.origin_y = 0;
    v.content = e->view;
    return v;
}

// The rulers' pointer markers follow the pointer over the view: the marker is kept in the
// rulers' own pixels, which start at the pane's content base.
void follow_pointer(lay_editor *e, const ui_event *event)
{
    vgi_layout_view *lv = e->pane;
    if (!lv || !lv->rulers_shown)
        return;
    lv->pointer_x = int16_t(int16_t(event->word[2]) + lv->origin_x);
    lv->pointer_y = int16_t(int16_t(event->word[3]) + lv->origin_y);
    ut_context *tk = toolkit(e->rc);
    uivwup(tk, lv->horizontal_ruler);
    uivwup(tk, lv->vertical_ruler);
}

// A press within a pixel of a shown guide takes the guide along, whatever the tool: its rubber
// line follows the pointer, and the release puts it there, or takes it away when the pointer is
// let go over a ruler (left of or above the view). True while the pointer moves a guide.
bool guide_event(lay_editor *e, const ui_event *event)
{
    vgi_layout_view *lv = e->pane;
    const uint32_t code = uint32_t(event->word[0]);
    if (!lv || !lv->guides_shown || (code == UIEV_BUTTON_DOWN && event->word[5] >= 2))
        return false;
    ut_context *tk = toolkit(e->rc);
    const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    vgi_layout_view pane = view_pane(e);
    if (code == UIEV_BUTTON_DOWN) {
        int32_t orientation = 0;
        vgi_guide *g = lv->dragged_guide ? nullptr : vgilch(tk, &pane, x, y, &orientation);
        if (!g)
            return false;
        lv->dragged_guide = g;
        lv->drag_orientation = orientation;
        lv->rubber = orientation ? y : x;
        uivwdb(tk, e->view);
        vgilrrg(tk, &pane, lv->rubber, orientation);
        uivwde(tk);
        return true;
    }
    vgi_guide *g = lv->dragged_guide;
    if (!g)
        return false;
    const int horizontal = lv->drag_orientation;
    uivwdb(tk, e->view);
    vgilrrg(tk, &pane, lv->rubber, horizontal);
    if (code == UIEV_MOTION) {
        lv->rubber = horizontal ? y : x;
        vgilrrg(tk, &pane, lv->rubber, horizontal);
        uivwde(tk);
        return true;
    }
    uivwde(tk);
    lv->dragged_guide = nullptr;
    const int16_t at = horizontal ? y : x;
    if (at < 0) {
        for (vgi_guide **p = horizontal ? &lv->horizontal_guides : &lv->vertical_guides; *p; p = &(*p)->next)
            if (*p == g) {
                *p = g->next;
                vg_free(&e->display->graphics, g);
                break;
            }
    } else {
        g->placement = g->current = (horizontal ? lv->scroll_y : lv->scroll_x) + at;
        g->zoom = lv->zoom;
    }
    repaint(e);
    return true;
}

// The layout in front is the editor the Edit menu's Undo acts on, and the item says what it
// would do to the layout's last command. The layout shares its window's bar with the main
// window, which stays active while a person works in the layout after another window: a
// press or a key in the layout brings it to the front as well.
void come_to_front(lay_editor *e)
{
    shell_record *shell = e->rc->ui_shell;
    if (!shell || shell->active_window == e->window)
        return;
    shell->active_window = e->window;
    const vg_command_record *pending = e->display ? e->display->graphics.pending_command : nullptr;
    menu_label_undo_item(e->rc, pending != nullptr, pending && pending->state == VG_COMMAND_UNDONE);
}

int view_event(ut_context *tk, ui_event *event, void *data)
{
    auto *e = static_cast<lay_editor *>(data);
    if (event->word[0] == UIEV_BUTTON_DOWN || event->word[0] == UIEV_KEY)
        come_to_front(e);
    if (event->word[0] == UIEV_MOTION || event->word[0] == UIEV_BUTTON_DOWN)
        follow_pointer(e, event);
    if ((event->word[0] == UIEV_BUTTON_DOWN || event->word[0] == UIEV_BUTTON_UP || event->word[0] == UIEV_MOTION) &&
        guide_event(e, event))
        return 1;
    if (event->word[0] == UIEV_BUTTON_DOWN || event->word[0] == UIEV_BUTTON_UP || event->word[0] == UIEV_MOTION)
        return pointer_event(e, event);
    if (event->word[0] == UIEV_KEY)
        return key_event(e, event);
    // A right click selects what it is on, whatever the tool, and opens the context menu of
    // that selection. The object is found as the selection tool's press finds it (the library's
    // hit test knows nothing of the layout's regions); an object already selected keeps the
    // selection it is part of, and empty space leaves nothing selected.
    if (event->word[0] == UIEV_CONTEXT_CLICK) {
        if (event->word[7] & ~event->word[4])
            return 1;
        vg_object *hit = object_at(e, drawing_point(e, event));
        if (!hit || !(hit->flags & VG_FLAG_SELECTED)) {
            clear_selection(e);
            if (hit)
                hit->flags |= VG_FLAG_SELECTED;
            lay_selection_notify(e);
        }
        if (e->view)
            uifst(tk, e->view);
        repaint(e);
        const std::vector<vg_object *> chosen = selected_members(e);
        ui_event menu = *event;
        menu.word[0] = VGI_EVENT_CONTEXT_MENU;
        menu.word[1] = reinterpret_cast<uintptr_t>(e->view);
        menu.word[8] = reinterpret_cast<uintptr_t>(hit ? hit : chosen.empty() ? nullptr : chosen.front());
        vg_context *ctx = &e->display->graphics;
        if (ctx->context_menu_hook)
            ctx->context_menu_hook(tk, &menu, ctx->context_menu_data);
        return 1;
    }
    // An item of the context menu shown over the layout is a menu command of its window, as the
    // same item of the window's bar is.
    if (event->word[0] == UIEV_POPUP_CHOSEN) {
        ui_window *window = e->view ? uivwgw(tk, e->view) : nullptr;
        return window ? uiedwn(tk, window, event) : 0;
    }
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(tk, e->view, &size);
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    uigrst(tk, 1);
    uigrsf(tk, int32_t(e->pixels[1]));
    const ui_rect all{0, 0, size.width, size.height};
    uiofrt(tk, &all);
    // The pane's grid and page lines, when they are shown, drawn by the graphics editor's pane
    // drawing behind the objects.
    const int16_t damaged[4] = {0, 0, size.width, size.height};
    if (e->pane && (e->pane->grid_shown || e->pane->page_lines_shown)) {
        vgi_layout_view pane = view_pane(e);
        // The lines are drawn in the pen's colour, black.
        uigrsf(tk, int32_t(e->pixels[0]));
        vgilcd(tk, &pane, damaged);
        uigrsp(tk, &solid);
        uigrsf(tk, int32_t(e->pixels[0]));
        vgilcp(tk, &pane, damaged);
    }
    uigrsp(tk, &solid);
    uigrst(tk, 1);
    uigrsf(tk, int32_t(e->pixels[0]));
    uigrsb(tk, int32_t(e->pixels[1]));
    const vg_view_transform t = lay_view_transform(e);
    const vg_rect area{0, 0, 1 << 30, 1 << 30};
    if (e->root)
        vg_draw(&e->display->graphics, e->root, &area, &t);
    draw_selection(e, &t);
    // The guides lie over the drawing.
    if (e->pane && e->pane->guides_shown) {
        vgi_layout_view pane = view_pane(e);
        vgilcg(tk, &pane);
        uigrsp(tk, &solid);
        uigrsf(tk, int32_t(e->pixels[0]));
    }
    draw_gesture(e, &t);
    lay_cmd_draw_feedback(&e->display->graphics, e->view);
    return 1;
}

// The palette: a press on a cell makes its tool current.
int palette_event(ut_context *tk, ui_event *event, void *data)
{
    auto *e = static_cast<lay_editor *>(data);
    if (event->word[0] == UIEV_BUTTON_DOWN) {
        const int32_t mode = lay_palette_mode_at(static_cast<int16_t>(event->word[3]));
        if (mode >= 0 && !e->display->graphics.active_tool) {
            e->mode = uint8_t(mode);
            uivwad(tk, e->palette, nullptr);
        }
        return 1;
    }
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(tk, e->palette, &size);
    lay_palette_draw(tk, e, size.width, size.height);
    return 1;
}

void place(ut_context *tk, ui_view *view, int x, int y, int width, int height)
{
    if (!view)
        return;
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10;
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = int16_t(std::max(1, width));
    a.height = int16_t(std::max(1, height));
    uivws(tk, view, &a);
}

// The window's content: the palette down its left edge and beside it the drawn view, with the
// pane's rulers along the view's top and left edges while they are shown (the view starts one
// ruler width further right and down) and the scroll bars along its right and bottom edges. The
// pane's visible size leaves the rulers out, as the graphics editor's panes keep it: what the
// view shows is that plus the ruler width while the rulers are hidden.
void place_views(lay_editor *e, int width, int height)
{
    ut_context *tk = toolkit(e->rc);
    vgi_layout_view *lv = e->pane;
    const int rw = lv ? lv->ruler_width : 0, shown = lv && lv->rulers_shown ? rw : 0;
    const int bar = lv && lv->horizontal_scroll ? lv->scroll_bar_width : 0;
    const int left = LAY_PALETTE_WIDTH + shown, top = shown;
    const int view_width = std::max(16, width - left - bar), view_height = std::max(16, height - top - bar);
    place(tk, e->view, left, top, view_width, view_height);
    if (e->palette)
        place(tk, e->palette, 0, 0, LAY_PALETTE_WIDTH, height);
    if (!lv)
        return;
    lv->visible_width = int16_t(view_width + shown - rw);
    lv->visible_height = int16_t(view_height + shown - rw);
    // A ruler's first pixel is the view's first pixel across it, so that its ticks fall on the
    // page pixels they count.
    place(tk, lv->horizontal_ruler, left, 0, view_width, rw);
    place(tk, lv->vertical_ruler, LAY_PALETTE_WIDTH, top, rw, view_height);
    for (ui_view *ruler : {lv->horizontal_ruler, lv->vertical_ruler})
        if (ruler)
            shown ? uivwmp(tk, ruler) : uivwun(tk, ruler);
    place(tk, lv->horizontal_scroll, LAY_PALETTE_WIDTH, top + view_height, width - LAY_PALETTE_WIDTH - bar, bar);
    place(tk, lv->vertical_scroll, left + view_width, 0, bar, top + view_height);
    // The scroll position stays inside the page the view now shows, and the bars say so.
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        const int32_t page = horizontal ? lv->page_width : lv->page_height;
        const int32_t area = horizontal ? view_width : view_height;
        int32_t &scroll = horizontal ? lv->scroll_x : lv->scroll_y;
        if (page <= area) {
            scroll = 0;
            (horizontal ? lv->base_x : lv->base_y) = 0;
            (horizontal ? lv->origin_x : lv->origin_y) = 0;
        } else if (scroll + area > page) {
            vgilsp(tk, lv->layout, page - area, horizontal);
        }
    }
    // What the views no longer cover shows the content's own background.
    if (ui_view *content = e->window ? uiwnzContentView(e->window) : nullptr)
        uivwad(tk, content, nullptr);
    if (lv->horizontal_scroll) {
        lv->line_step_x = int16_t(std::max(10, view_width / 10));
        lv->page_step_x = int16_t(std::max(10, view_width * 3 / 4));
        lv->line_step_y = int16_t(std::max(10, view_height / 10));
        lv->page_step_y = int16_t(std::max(10, view_height * 3 / 4));
        vgilsut(tk, lv);
    }
}

void place_views(lay_editor *e)
{
    ui_view_attrs size{};
    size.mask = 0x10;
    ui_view *content = e->window ? uiwnzContentView(e->window) : nullptr;
    if (content && uivwg(toolkit(e->rc), content, &size) == 0)
        place_views(e, size.width, size.height);
}

// The rulers are the graphics editor's, drawn from the window's pane. A guide dragged out of a
// ruler is drawn over the layout's view while it is dragged, in the view's pixels: for the
// press, the motions and the release the pane's content is the view with its base at the scroll
// position; the pointer marker goes back to the rulers' pixels after.
int ruler_event(ut_context *tk, ui_event *event, void *data, int horizontal)
{
    // The editor is gone before the window's views hear of their end.
    const uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_DESTROY)
        return 0;
    auto *e = static_cast<lay_editor *>(data);
    vgi_layout_view *lv = e ? e->pane : nullptr;
    if (!lv)
        return 0;
    if (code != UIEV_BUTTON_DOWN && code != UIEV_MOTION && code != UIEV_BUTTON_UP)
        return vgil_ruler_event(tk, event, lv, horizontal);
    const int32_t base_x = lv->base_x, base_y = lv->base_y;
    const int16_t origin_x = lv->origin_x, origin_y = lv->origin_y;
    lv->content = e->view;
    lv->base_x = lv->scroll_x;
    lv->base_y = lv->scroll_y;
    lv->origin_x = lv->origin_y = 0;
    const int answer = vgil_ruler_event(tk, event, lv, horizontal);
    lv->content = nullptr;
    lv->base_x = base_x;
    lv->base_y = base_y;
    lv->origin_x = origin_x;
    lv->origin_y = origin_y;
    if (code == UIEV_MOTION) {
        lv->pointer_x = int16_t(lv->pointer_x + origin_x);
        lv->pointer_y = int16_t(lv->pointer_y + origin_y);
    }
    if (code == UIEV_BUTTON_UP)
        repaint(e);
    return answer;
}

int horizontal_ruler_event(ut_context *tk, ui_event *event, void *data) { return ruler_event(tk, event, data, 1); }
int vertical_ruler_event(ut_context *tk, ui_event *event, void *data) { return ruler_event(tk, event, data, 0); }

// The scroll bars move the pane's scroll position by the graphics editor's own scrolling; the
// view and the rulers show the page from there.
int scroll_event(ut_context *tk, ui_event *event, void *data, int horizontal)
{
    if (uint32_t(event->word[0]) == UIEV_DESTROY)
        return 0;
    auto *e = static_cast<lay_editor *>(data);
    vgi_layout_view *lv = e ? e->pane : nullptr;
    if (!lv)
        return 0;
    const int32_t x = lv->scroll_x, y = lv->scroll_y;
    const int answer = horizontal ? vgilseh(tk, event, lv) : vgilsev(tk, event, lv);
    if (lv->scroll_x != x || lv->scroll_y != y) {
        repaint(e);
        uivwad(tk, horizontal ? lv->horizontal_ruler : lv->vertical_ruler, nullptr);
    }
    return answer;
}

int horizontal_scroll_event(ut_context *tk, ui_event *event, void *data) { return scroll_event(tk, event, data, 1); }
int vertical_scroll_event(ut_context *tk, ui_event *event, void *data) { return scroll_event(tk, event, data, 0); }

// The views follow the window's content, whatever size the user gives the window.
int content_event(ut_context *tk, ui_event *event, void *data)
{
    auto *e = static_cast<lay_editor *>(data);
    if (event->word[0] != UIEV_RESIZE || !e->view)
        return 0;
    ui_view_attrs size{};
    size.mask = 0x10;
    if (uivwg(tk, reinterpret_cast<ui_view *>(event->word[1]), &size) != 0)
        return 0;
    place_views(e, size.width, size.height);
    return 1;
}

// The row of the graphics editor's command table that a drawing menu command runs (the undo
// item's row is the pending command's), or -1 for a command of the shell.
int32_t drawing_command_row(int32_t command)
{
    switch (command) {
    case 32784: case 28711: return 0;
    case 28682: return 1;
    case 28674: return 11;
    case 28685: return 6;
    case 28686: return 18;
    case 28687: return 22;
    case 28688: return 2;
    default: return -1;
    }
}

// The current region's extent in drawing units, as the settings give the display: what the
// align and same-size commands keep the objects inside.
vg_rect region_limits(const lay_editor *e)
{
    const int32_t page_w = e->page_width - 1, page_h = e->page_height - 1;
    switch (e->region) {
    case LAY_REGION_MARGIN: return {0, 0, page_w * e->panels_across, page_h * e->panels_down};
    case LAY_REGION_HEADER: return {0, 0, page_w, int32_t(e->extents[0]) * page_h};
    case LAY_REGION_TRAILER: return {0, 0, page_w, int32_t(e->extents[1]) * page_h};
    default:
        return {0, 0, int32_t(e->extents[2]) * (e->body_width - 1), int32_t(e->extents[3]) * (e->body_height - 1)};
    }
}

// The pane follows the region shown: its page at zoom 0 is the region's extent in pixels, its
// layer the region's group, and the document's drawing the region's extent, which the same-size
// dialog keeps custom sizes inside.
void fit_pane(lay_editor *e)
{
    vgi_layout_view *lv = e->pane;
    if (!lv)
        return;
    const vg_rect limits = region_limits(e);
    const int32_t dpi = e->dpi > 0 ? e->dpi : 96;
    lv->page_width0 = int32_t(int64_t(limits.width) * dpi / 8192);
    lv->page_height0 = int32_t(int64_t(limits.height) * dpi / 8192);
    const int16_t z = lv->zoom;
    lv->page_width = z >= 0 ? int32_t(int64_t(lv->page_width0) << z) : lv->page_width0 >> -z;
    lv->page_height = z >= 0 ? int32_t(int64_t(lv->page_height0) << z) : lv->page_height0 >> -z;
    lv->content_width = int16_t(std::min(lv->page_width, 8192));
    lv->content_height = int16_t(std::min(lv->page_height, 8192));
    lv->active_layer = e->root;
    // The snap step in page pixels, as the graphics editor's pane works it out: the grid spacing
    // (a number of ruler units, or a fraction of one) divided by the snap divisions.
    int32_t r[4];
    vgilup(toolkit(e->rc), lv, lv->grid_unit, r, z);
    if (lv->grid_multiplier > 0) {
        r[0] *= lv->grid_multiplier;
        r[2] *= lv->grid_multiplier;
    } else if (lv->grid_multiplier < 0) {
        r[1] *= -lv->grid_multiplier;
        r[3] *= -lv->grid_multiplier;
    }
    const int32_t divisions = lv->snap_subdivisions > 1 ? lv->snap_subdivisions : 1;
    lv->snap_x_numerator = r[0];
    lv->snap_x_denominator = r[1] * divisions;
    lv->snap_y_numerator = r[2];
    lv->snap_y_denominator = r[3] * divisions;
    if (vgi_document *d = e->menu_document) {
        d->drawing = e->root;
        d->drawing_width = uint32_t(limits.width);
        d->drawing_height = uint32_t(limits.height);
        d->drawing_width_divisor = d->drawing_height_divisor = 1;
        // The page lines fall where the region's pages meet: the body's pages are the body's
        // size, the margin's, header's and trailer's the physical page's (in inches).
        const bool body = e->region == LAY_REGION_BODY;
        d->page_width = uint32_t(std::max(0, body ? e->body_width : e->page_width));
        d->page_height = uint32_t(std::max(0, body ? e->body_height : e->page_height));
        d->page_width_divisor = d->page_height_divisor = 8192;
    }
    // The rulers' extents and the scroll bars follow the page, and the scroll position stays on
    // it when another region is shown.
    if (lv->layout) {
        vgilzs(toolkit(e->rc), lv->layout);
        place_views(e);
    }
}

// One attribute of the Format menu for the selection: the class and mask bit of the attribute
// record, and the value the item stands for.
struct format_item {
    uint16_t first, last;
    uint8_t cls;
    uint32_t mask;
    int32_t values[7];
};

// The line width items are the graphics editor's point steps: none, then 1, 2, 4, 8 and 16
// points.
constexpr format_item kFormatItems[] = {
    {28934, 28939, VG_CLASS_HEADER, 0x1, {0, 1, 2, 4, 8, 16}},
    {28941, 28947, VG_CLASS_HEADER, 0x100, {0, 1, 5, 3, 4, 2, 6}},
    {28964, 28968, VG_CLASS_HEADER, 0x1000, {0, 8, 16, 24, 32}},
    {28931, 28933, VG_CLASS_TEXT, 0x40, {0, 16, 32}},
    {28969, 28970, VG_CLASS_TEXT, 0x40, {48, 64}},
    {28928, 28930, VG_CLASS_TEXT, 0x4, {0, 1, 2}},
};

// The graphics editor's drawing commands whose argument that editor makes from a pane, made
// here from the layout's own view: align and same size inside the region's extent with the
// grid as the snap step, and the line and text attributes of the Format menu. Each runs through
// the dispatcher on the current region, so that it is undone like any other layout edit. False
// for a command that is none of these.
bool run_drawing_command(lay_editor *e, int32_t command, vg_status *status)
{
    vg_context *ctx = &e->display->graphics;
    if (command == 28690) {
        vg_align_argument a{};
        a.x_numerator = e->grid_x > 0 ? e->grid_x : 1;
        a.y_numerator = e->grid_y > 0 ? e->grid_y : 1;
        a.x_denominator = a.y_denominator = 1;
        a.limits = region_limits(e);
        *status = lay_run_command(e, 17, VGI_DO, &a);
        return true;
    }
    if (command == 28725) {
        vg_same_size_argument a{};
        if (const vgi_document *d = e->menu_document) {
            a.width_rule = d->same_size_rules[0];
            a.height_rule = d->same_size_rules[1];
            a.width = d->same_size_custom[0];
            a.height = d->same_size_custom[1];
        }
        a.limits = region_limits(e);
        *status = lay_run_command(e, 16, VGI_DO, &a);
        return true;
    }
    for (const format_item &f : kFormatItems) {
        if (command < f.first || command > f.last)
            continue;
        const int32_t value = f.values[command - f.first];
        vgoh_record header{};
        vgot_record text{};
        void *record = &header;
        if (f.cls == VG_CLASS_TEXT) {
            text.mask = f.mask;
            if (f.mask == 0x40)
                text.justification = ctx->default_justification = uint8_t(value);
            else
                text.spacing_mode = ctx->default_spacing_mode = uint8_t(value);
            record = &text;
        } else {
            header.mask = f.mask;
            const int32_t inch = (ctx->util.units_per_inch_x + ctx->util.units_per_inch_y) / 2;
            if (f.mask == 0x1)
                header.line_width = ctx->default_line_width = value * inch / 72;
            else if (f.mask == 0x100)
                header.dash = ctx->default_attributes[6] = uint8_t(value);
            else
                header.style_3d = ctx->default_3d_style = uint8_t(value);
        }
        // The check marks show what new objects get from now on.
        vgimup(ctx, e->window);
        vg_attribute_argument argument{record, f.cls};
        *status = lay_run_command(e, 13, VGI_DO, &argument);
        return true;
    }
    return false;
}

// The graphics editor's menu commands that work on a pane of the window: zoom to normal size,
// to fit, in and out, the align and same-size dialogs, Grid, Snap to Grid and the ruler
// settings.
bool pane_command(int32_t command)
{
    switch (command) {
    case 28689: case 28708: case 28693: case 28694: case 28723: case 28724: case 28695: case 28696: case 28697:
    case 28698: case 28717: case 28701:
        return true;
    default: return false;
    }
}

// The help context of a command while it runs, so that help asked for in a dialog it opens is
// about that dialog; 0 for a command without one.
int32_t command_help_context(int32_t command)
{
    switch (command) {
    case 28689: return 253;
    case 28701: return 254;
    case 28708: return 255;
    case 28715: return 263;
    case 28954: return 257;
    case 28955: return 256;
    case 28957: return 258;
    case 28962: return 262;
    case 29185: case 29189: return 260;
    case 29184: case 29188: return 259;
    case 29186: case 29190: return 261;
    default: return 0;
    }
}

void set_help_context(run_context *rc, int32_t context)
{
    if (rc->ui_shell)
        rc->ui_shell->help_kind_override = context;
}

// The frame rules' grid is the pane's: while the pane snaps, its snap step in drawing units
// (integer quotient); while it does not, no grid.
void grid_from_pane(lay_editor *e)
{
    vgi_layout_view *lv = e->pane;
    if (!lv->snap) {
        e->grid_x = e->grid_y = 0;
        return;
    }
    const vg_context *ctx = &e->display->graphics;
    const int32_t dpi = e->dpi > 0 ? e->dpi : 96;
    int32_t n = 0, d = 1;
    vgunmu(ctx->util.units_per_inch_x, lv->snap_x_numerator, dpi, lv->snap_x_denominator ? lv->snap_x_denominator : 1,
           int16_t(-lv->zoom), &n, &d);
    e->grid_x = d ? n / d : 0;
    vgunmu(ctx->util.units_per_inch_y, lv->snap_y_numerator, dpi, lv->snap_y_denominator ? lv->snap_y_denominator : 1,
           int16_t(-lv->zoom), &n, &d);
    e->grid_y = d ? n / d : 0;
}

// Import Text and Export Text name their file in the application's file dialog, as the text
// items' commands do; the name chosen stays in the editor while the library reads or writes it.
int32_t text_file_chosen(run_context *, const dlg_chosen_name *chosen, int32_t, void *data)
{
    if (!chosen || !chosen->name || !*chosen->name)
        return 0;
    *static_cast<std::string *>(data) = chosen->name;
    return 1;
}

const char *choose_text_file(vg_context *, void *, int saving, void *data)
{
    auto *e = static_cast<lay_editor *>(data);
    e->text_file.clear();
    const int32_t chosen = dlg_run_file_dialog(e->rc, saving ? 10321 : 10320, saving ? DLG_KIND_ALL : DLG_KIND_TEXT,
                                               text_file_chosen, nullptr, &e->text_file);
    return chosen && !e->text_file.empty() ? e->text_file.c_str() : nullptr;
}

// An imported text is a new object of the current region, made by the layout's create command,
// which gives it its definition and lets Undo take it back.
vg_status create_text_object(vg_context *ctx, vg_object *, void *record, void *)
{
    return lay_run_command(lay_editor_of(ctx), LAY_CMD_CREATE, VGI_DO, record);
}

// The region's page at the pane's zoom: what an imported text must fit.
vg_status region_page_size(vg_context *ctx, void *, int32_t *width, int32_t *height, int16_t *shift)
{
    lay_editor *e = lay_editor_of(ctx);
    const vgi_layout_view *lv = e ? e->pane : nullptr;
    if (!lv)
        return VG_NULL_OBJECT;
    *width = lv->page_width;
    *height = lv->page_height;
    *shift = lv->zoom;
    return 0;
}

int window_event(ut_context *, ui_event *event, void *data)
{
    auto *e = static_cast<lay_editor *>(data);
    shell_record *shell = e->rc->ui_shell;
    if (event->word[0] == UIEV_WIN_ACTIVATED) {
        // Over the whole client area, it takes that area again after the main window grew, so
        // that its right edge and scroll bars stay in sight.
        if (e->fills_client)
            doc_refit_to_main_window(e->rc, e->window);
        come_to_front(e);
    }
    if (event->word[0] == UIEV_WIN_CLOSED) {
        shell_document_record *document = e->document;
        if (document->editor_state[1] == e->window)
            document->editor_state[1] = nullptr;
        if (document->editor_words[1] == e)
            document->editor_words[1] = nullptr;
        shell_close_window(e->rc, e->window, document, 0);
        return 1;
    }
    // Menu commands: 401 makes matrices of the selected repeating frames; the graphics
    // editor's commands on a drawing run on the current region as that editor runs them on a
    // drawing's active layer, through the layout's own rows, which keep the definitions in
    // step; the shell runs the others.
    if (event->word[0] == 4137 || event->word[0] == 8205) {
        const int32_t command = int32_t(event->word[2] & 0xFFFF);
        if (command == 401) {
            lay_create_matrices(&e->display->graphics, e->root);
            return 1;
        }
        // Import Text makes a text object of the file's text, Export Text writes the one
        // selected text object's text, unless the current tool takes menu commands itself.
        if (command == 29192 || command == 29193) {
            vg_context *ctx = &e->display->graphics;
            fit_pane(e);
            if (!vgimde(&ctx->util, e->document_view, uint32_t(command))) {
                const vg_status s = command == 29192 ? vgotim(ctx, e->root, e->window) : vgotex(ctx, e->root, e->window);
                if (failed(s)) {
                    err_set_pending(e->rc, 8, s);
                    err_report_pending(e->rc);
                }
            }
            return 1;
        }
        // The bar is the main window's: with another editor's window in front (the data
        // model's, which has no bar), its Undo and Redo are that window's.
        if ((command == 32784 || command == 28711) && shell && shell->active_window &&
            shell->active_window != e->window && shell->menu_command) {
            shell->menu_command(e->rc, command, shell->active_window);
            return 1;
        }
        if (int32_t row = drawing_command_row(command); row >= 0) {
            vg_point_argument nothing{nullptr, 3};
            const vg_status s = command == 32784 || command == 28711
                                    ? lay_undo(e)
                                    : lay_run_command(e, uint32_t(row), VGI_DO, command == 28674 ? &nothing : nullptr);
            // Nothing to undo is no failure.
            if (failed(s) && s != VG_NO_PENDING_COMMAND) {
                err_set_pending(e->rc, 8, s);
                err_report_pending(e->rc);
            }
            return 1;
        }
        if (vg_status s = 0; run_drawing_command(e, command, &s)) {
            if (failed(s)) {
                err_set_pending(e->rc, 8, s);
                err_report_pending(e->rc);
            }
            return 1;
        }
        // The zoom items, the align and same-size dialogs, Grid, Snap to Grid and the ruler
        // settings are the graphics editor's menu handler's, on the window's pane and its layer, the
        // current region: a zoom runs as the layout's command row, the dialogs keep the
        // alignment and the size rules that Align Again and Same Size Again use and run them
        // through the dispatcher, and the pane's grid becomes the frame rules' grid.
        if (pane_command(command) && e->pane) {
            fit_pane(e);
            ut_context *tk = toolkit(e->rc);
            const int32_t layer = shell_dialog_layer_begin(tk);
            // What the menu handler cannot do (a dialog its resource file lacks) is shown once,
            // as the layout's other graphics errors are.
            vg_context *ctx = &e->display->graphics;
            const auto hook = ctx->error_hook;
            void *const hook_data = ctx->error_hook_data;
            struct failure {
                run_context *rc;
                bool shown;
            } said{e->rc, false};
            ctx->error_hook = [](vg_status s, void *data) {
                auto *f = static_cast<failure *>(data);
                if (vg_is_fatal(s) && !f->shown) {
                    f->shown = true;
                    err_set_pending(f->rc, 8, s);
                    err_report_pending(f->rc);
                    f->rc->pending_kind = 0;
                    f->rc->pending_code = 0;
                    f->rc->pending_flags = 0;
                }
                return 0;
            };
            ctx->error_hook_data = &said;
            set_help_context(e->rc, command_help_context(command));
            vgimeh(tk, event, ctx);
            set_help_context(e->rc, 0);
            ctx->error_hook = hook;
            ctx->error_hook_data = hook_data;
            shell_dialog_layer_end(tk, layer);
            if (command == 28698 || command == 28701) {
                fit_pane(e);
                grid_from_pane(e);
            }
            // Shown or hidden rulers give the view their room or take it back.
            place_views(e);
            lay_selection_notify(e);
            repaint(e);
            if (e->pane->rulers_shown) {
                uivwad(tk, e->pane->horizontal_ruler, nullptr);
                uivwad(tk, e->pane->vertical_ruler, nullptr);
            }
            return 1;
        }
        // The command may close the window and its editor.
        if (run_context *rc = e->rc; rc->ui_shell && rc->ui_shell->menu_command) {
            set_help_context(rc, command_help_context(command));
            rc->ui_shell->menu_command(rc, command, e->window);
            set_help_context(rc, 0);
        }
        return 1;
    }
    // The window goes with its document or after its close: the document may be gone already.
    if (event->word[0] == UIEV_WIN_DESTROY) {
        if (shell && shell->active_window == e->window)
            shell->active_window = nullptr;
        lay_close_editor(e->rc, e);
        return 1;
    }
    return 0;
}

}  // namespace

lay_editor *lay_editor_of(vg_context *ctx)
{
    return ctx ? reinterpret_cast<lay_display *>(ctx)->editor : nullptr;
}

uint32_t lay_user_word(lay_editor *e, defhandle *definition)
{
    for (size_t i = 0; i < e->definitions.size(); ++i)
        if (e->definitions[i] == definition)
            return uint32_t(i + 1);
    e->definitions.push_back(definition);
    return uint32_t(e->definitions.size());
}

defhandle *lay_definition_of(lay_editor *e, const vg_object *o)
{
    const uint32_t n = o && e ? o->application_handle : 0;
    return n >= 1 && n <= e->definitions.size() ? e->definitions[n - 1] : nullptr;
}

defhandle *lay_shown_definition(lay_editor *e, const vg_object *o)
{
    if (!e)
        return nullptr;
    if (defhandle *own = lay_definition_of(e, o))
        return own;
    const auto it = e->panel_copies.find(o);
    return it != e->panel_copies.end() ? it->second : nullptr;
}

vg_object *lay_find_object_of_definition(lay_editor *e, defhandle *definition)
{
    for (vg_object *group : e->groups) {
        auto *g = reinterpret_cast<vg_group *>(group);
        for (int32_t i = 0; g && i < g->count; ++i)
            if (lay_definition_of(e, g->members[i]) == definition)
                return g->members[i];
    }
    return nullptr;
}

vg_status lay_set_object_rect(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d)
{
    if (o->cls == LAY_CLASS_FIELD || o->cls == LAY_CLASS_FILE_LINK || o->cls == LAY_CLASS_BUTTON) {
        // The text classes of the layout keep their box as the object's extent.
        o->geometric = {d->x, d->y, d->wd, d->ht};
        o->drawn = o->geometric;
        o->flags &= uint8_t(~(VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE));
        return 0;
    }
    vgor_record r{};
    r.mask = 0x1;
    r.box = {d->x, d->y, d->wd, d->ht};
    const vg_status s = vgorst(ctx, o, &r, VG_CLASS_RECTANGLE);
    if (failed(s) && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, 8, s);
    return s;
}

void *lay_apply_layout_settings(vg_context *ctx, int32_t first_time)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return nullptr;
    run_context *rc = e->rc;
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, e->layout));
    if (!l)
        return reinterpret_cast<void *>(uintptr_t(rc->pending_code ? rc->pending_code : 1));
    const uint32_t settings = stored(rc, &l->h, "SETTINGS");
    e->settings = settings;
    if (first_time)
        e->changed = 1;
    const int32_t region = (settings & 0x2) ? 1 : (settings & 0x4) ? 2 : (settings & 0x8) ? 3 : 0;
    const bool region_changed = region != e->region || first_time;
    e->region = region;
    const int32_t was_confined = e->confine;
    e->confine = (settings >> 17) & 1;
    e->char_width = int32_t(stored(rc, &l->h, "CHAR_WID"));
    e->char_height = int32_t(stored(rc, &l->h, "CHAR_HGT"));
    e->run_flags = stored(rc, &l->h, "RUN_FLAGS");
    e->intern_ver = int32_t(stored(rc, &l->h, "INTERN_VER"));
    bool panel_change = first_time || l->x_panels != e->panels_across || l->y_panels != e->panels_down;
    // A body extent of 0 would give a region nobody can draw in: it is kept as 10.
    uint16_t *extents[4] = {&l->maxheaders, &l->maxtrailers, &l->maxbody_acr, &l->maxbody_dwn};
    for (int i = 0; i < 4; ++i) {
        if (first_time && *extents[i] == 0)
            *extents[i] = 10;
        e->extents[i] = *extents[i];
    }
    const bool page_change = l->page_wid != e->page_width || l->page_hgt != e->page_height;
    e->page_width = l->page_wid;
    e->page_height = l->page_hgt;
    e->panels_across = std::max(1, l->x_panels);
    e->panels_down = std::max(1, l->y_panels);
    e->body_width = l->body_wid;
    e->body_height = l->body_hgt;
    std::vector<int32_t> body(size_t(e->panels_across) * size_t(e->panels_down) * 2, 0);
    if (l->panel_origins)
        if (auto *xy = static_cast<int32_t *>(defmem_lock(rc, l->panel_origins))) {
            // A layout read from a file keeps as many locations as it was stored with.
            const size_t have = std::min<size_t>(body.size(), 2);
            std::copy(xy, xy + have, body.begin());
            defmem_unlock(rc, l->panel_origins);
        }
    defmem_unlock(rc, e->layout);
    if (panel_change || page_change) {
        // Each panel starts where its page starts, plus the first body location.
        const std::vector<vg_point> starts =
            lay_panel_start_table(e->panels_across, e->panels_down, e->page_width, e->page_height, body.data());
        const vg_status s = lay_rebuild_page_outlines(&e->display->graphics, starts.data(), int32_t(starts.size()));
        if (failed(s)) {
            err_set_pending(rc, 8, s);
            return reinterpret_cast<void *>(uintptr_t(s));
        }
    }
    // The margin shows the body objects on its pages as they are when it is shown.
    if (e->region == LAY_REGION_MARGIN && (region_changed || panel_change || page_change)) {
        const vg_status s = lay_relayout_margin(&e->display->graphics);
        if (failed(s)) {
            err_set_pending(rc, 8, s);
            return reinterpret_cast<void *>(uintptr_t(s));
        }
    }
    if (region_changed) {
        clear_selection(e);
        e->root = e->groups[e->region];
        repaint(e);
        gob_update_view_item(&e->display->graphics, e->root, e->window);
    }
    fit_pane(e);
    if (e->confine && !was_confined && !first_time)
        lay_sync_layout_objects(ctx);
    return nullptr;
}

namespace {

// The class of the two views that carry the pane's and the document's records: a record the
// toolkit neither reads nor frees, and nothing to draw.
ui_view_class *carrier_class(ut_context *tk)
{
    ui_string name{const_cast<char *>("ymlcarrier"), -1, 0};
    if (ui_view_class *found = uivcfd(tk, &name))
        return found;
    ui_class_attrs a{};
    a.mask = UIVCA_NAME | UIVCA_EVENT;
    a.name = name;
    a.event = [](ut_context *, ui_view *, void *, ui_event *) { return 0; };
    return uivcc(tk, &a);
}

// The window's pane for the graphics editor: the record at zoom 0 and the top left of the
// region, on a view that is the content's last child, where the graphics editor finds the pane
// of a window and through it the document. Neither view is shown.
bool start_pane(lay_editor *e)
{
    ut_context *tk = toolkit(e->rc);
    ui_view *content = uiwnzContentView(e->window);
    ui_view_class *cls = content ? carrier_class(tk) : nullptr;
    // The graphics editor looks for a window's document only once its document class exists.
    if (!cls || !vgidt(tk))
        return false;
    e->pane = new (std::nothrow) vgi_layout_view{};
    if (!e->pane)
        return false;
    vgi_layout_view *lv = e->pane;
    lv->ctx = &e->display->graphics;
    lv->custom_h_denominator = lv->custom_v_denominator = 6;
    lv->custom_h_numerator = lv->custom_v_numerator = 1;
    // The rulers in inches, halves and tenths of halves, as the graphics editor's panes start.
    lv->ruler_divisions = 2;
    lv->ruler_subdivisions = 5;
    lv->ruler_font = vgilfi(tk, 9);
    lv->ruler_width = int16_t(uitxma(tk, "999", 3, lv->ruler_font, 0, 0) + 3);
    lv->has_scroll_bars = 1;
    lv->scroll_bar_width = 16;
    ui_view_attrs size{};
    size.mask = 0x10;
    if (e->view && uivwg(tk, e->view, &size) == 0) {
        lv->visible_width = int16_t(size.width - lv->ruler_width - lv->scroll_bar_width);
        lv->visible_height = int16_t(size.height - lv->ruler_width - lv->scroll_bar_width);
    }
    fit_pane(e);
    // The rulers and scroll bars are the graphics editor's views in the window's content; their
    // events come to the layout first, which hands them on with the pane.
    lv->horizontal_ruler = vgilrm(tk, lv, content, 1);
    lv->vertical_ruler = vgilrm(tk, lv, content, 0);
    lv->horizontal_scroll = vgilsm(tk, lv, content, 1);
    lv->vertical_scroll = vgilsm(tk, lv, content, 0);
    const struct {
        ui_view *view;
        int (*callback)(ut_context *, ui_event *, void *);
    } hooks[4] = {{lv->horizontal_ruler, horizontal_ruler_event},
                  {lv->vertical_ruler, vertical_ruler_event},
                  {lv->horizontal_scroll, horizontal_scroll_event},
                  {lv->vertical_scroll, vertical_scroll_event}};
    for (const auto &h : hooks) {
        if (!h.view)
            return false;
        ui_view_attrs c{};
        c.mask = 0x1;
        c.callback = h.callback;
        c.user_data = e;
        if (uivws(tk, h.view, &c) != 0)
            return false;
    }
    // The two carriers come last among the content's children, where the graphics editor
    // looks for a window's pane.
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10;
    a.width = a.height = 1;
    e->document_view = uivrc(tk, cls, e->menu_document, content, &a);
    e->pane_view = e->document_view ? uivrc(tk, cls, e->pane, content, &a) : nullptr;
    if (!e->pane_view)
        return false;
    lv->layout = e->pane_view;
    lv->document_view = e->document_view;
    e->menu_document->panes[0] = e->menu_document->current_pane = e->pane_view;
    fit_pane(e);
    place_views(e);
    return true;
}

// The graphics editor's menus of the window: the items' first states and the observer that is
// the window's view id, and the command manager of the drawn view. Commands 32 and 20 take the
// nodes of commands 12 and 11, so that their menu states follow those.
int32_t start_menus(lay_editor *e)
{
    ut_context *tk = toolkit(e->rc);
    vg_context *ctx = &e->display->graphics;
    if (zomst(tk, nullptr) != 0)
        return 2;
    e->observers_started = 1;
    void *block = nullptr;
    if (vg_status s = vgimin(ctx, e->window, &e->view_id); failed(s) || !e->view_id)
        return 8;
    if (vg_status s = vg_alloc(ctx, &block, sizeof(vgi_document)); failed(s))
        return 8;
    e->menu_document = static_cast<vgi_document *>(block);
    *e->menu_document = vgi_document{};
    e->menu_document->ctx = ctx;
    e->menu_document->view = e->view;
    e->menu_document->drawing = e->root;
    if (!start_pane(e))
        return 2;
    void **rows = nullptr;
    if (vg_status s = vgdmin(e->menu_document, e->view_id, &rows); failed(s))
        return 8;
    ctx->command_observers = rows;
    const struct {
        uint32_t to, from;
    } shared[] = {{32, 12}, {20, 11}};
    for (const auto &m : shared) {
        if (m.to >= ctx->command_count || m.from >= ctx->command_count)
            continue;
        if (auto *old = static_cast<vgi_command_node *>(rows[m.to]))
            --old->references;
        rows[m.to] = rows[m.from];
        if (auto *node = static_cast<vgi_command_node *>(rows[m.to]))
            ++node->references;
    }
    void *selection = ctx->command_count > 11 ? rows[11] : nullptr;
    if (!e->menu_document->pane_observers || !selection ||
        zomobs(tk, e->menu_document->pane_observers, 0, e->view_id, lay_item_state_observer, e) != 0 ||
        zomobs(tk, selection, 0, e->view_id, lay_selection_observer, e) != 0 ||
        zomobs(tk, selection, 0, e->view_id, [](ut_context *, zom_event *, void *) {}, nullptr) != 0)
        return 2;
    return 0;
}

// The observer goes first: the nodes it leaves without observers go with it once the command
// manager no longer names them.
void end_menus(lay_editor *e)
{
    vg_context *ctx = &e->display->graphics;
    ut_context *tk = ctx->util.toolkit;
    vgdmsh(ctx);
    if (e->view_id)
        zomods(tk, e->view_id);
    e->view_id = nullptr;
    if (e->menu_document) {
        if (vgi_menu_observer *observer = e->menu_document->attribute_observer) {
            vg_free(ctx, observer->snapshot);
            vg_free(ctx, observer);
        }
        vg_free(ctx, e->menu_document);
        e->menu_document = nullptr;
    }
    if (e->pane)
        for (vgi_guide **list : {&e->pane->horizontal_guides, &e->pane->vertical_guides})
            while (vgi_guide *g = *list) {
                *list = g->next;
                vg_free(ctx, g);
            }
    delete e->pane;
    e->pane = nullptr;
    if (e->observers_started)
        zomsh(tk);
    e->observers_started = 0;
}

// The view settings stored with the layout: once the layout has a stored window size, UIFLAGS
// bits 1 to 5 give the rulers, guides, grid, snap and page lines of the window's pane and the
// check marks of their View items.
void apply_view_flags(lay_editor *e)
{
    run_context *rc = e->rc;
    auto *l = e->pane ? static_cast<defobj_layout *>(defmem_lock(rc, e->layout)) : nullptr;
    if (!l)
        return;
    const uint32_t width = stored(rc, &l->h, "WINDOW_WD"), height = stored(rc, &l->h, "WINDOW_HT");
    const uint32_t flags = stored(rc, &l->h, "UIFLAGS");
    const int16_t zoom = int16_t(stored(rc, &l->h, "ZOOMPOWER"));
    defmem_unlock(rc, e->layout);
    if (int32_t(width) <= 0 || int32_t(height) <= 0)
        return;
    ut_context *tk = toolkit(rc);
    static const struct {
        uint16_t item;
        uint32_t mask;
    } options[5] = {{28695, VGI_LA_RULERS}, {28696, VGI_LA_GUIDES}, {28697, VGI_LA_GRID}, {28698, VGI_LA_SNAP},
                    {28717, VGI_LA_PAGE_LINES}};
    for (int bit = 1; bit <= 5; ++bit) {
        const uint8_t on = (flags >> bit) & 1;
        vgi_layout_attrs a{};
        a.mask = options[bit - 1].mask;
        a.rulers_shown = a.guides_shown = a.grid_shown = a.snap = a.page_lines_shown = on;
        vgils(tk, e->pane_view, &a);
        ui_menu_item_record r{};
        r.mask = UIMIA_STATE;
        r.state = on;
        uiwnsi(tk, e->window, options[bit - 1].item, &r);
    }
    // The zoom it was stored at, as the View menu's zoom items set it.
    if (zoom != 0) {
        vgi_layout_attrs z{};
        z.mask = VGI_LA_ZOOM;
        z.zoom = zoom;
        vgils(tk, e->pane_view, &z);
    }
    fit_pane(e);
    grid_from_pane(e);
    place_views(e);
    repaint(e);
}

// The dialogs that show the editor's objects (a matrix's, an anchor's, an object's properties,
// a comment opened from one of them) work on its graphics context, views and window: they are
// asked to close, as their own close box asks, before the editor goes.
void close_object_dialogs(lay_editor *e)
{
    run_context *rc = e->rc;
    ut_context *tk = rc ? toolkit(rc) : nullptr;
    if (!tk || !rc->ui_shell)
        return;
    for (defhandle *definition : e->definitions)
        for (const int32_t kind : {3, 4}) {
            ui_window *asked = nullptr;
            while (ui_window *window = definition ? shell_find_window(rc, kind, definition) : nullptr) {
                // A window that stays after its close request is not asked again.
                if (window == asked)
                    break;
                asked = window;
                ui_event request{};
                request.word[0] = UIEV_WIN_CLOSED;
                request.word[1] = reinterpret_cast<uintptr_t>(window);
                uiedwn(tk, window, &request);
            }
        }
}

}  // namespace

void lay_store_view_state(lay_editor *e)
{
    run_context *rc = e->rc;
    editor_store_view_state(rc, e->display ? &e->display->graphics : nullptr, e->layout, e->window);
    vgi_layout_view *lv = e->pane;
    auto *l = lv ? static_cast<defobj_layout *>(defmem_lock(rc, e->layout)) : nullptr;
    if (!l)
        return;
    // Bits 1 to 5: rulers, guides, grid, snap and page lines, as the layout opens them again.
    uint32_t flags = stored(rc, &l->h, "UIFLAGS") & ~0x3Eu;
    const uint8_t on[5] = {lv->rulers_shown, lv->guides_shown, lv->grid_shown, lv->snap, lv->page_lines_shown};
    for (int bit = 1; bit <= 5; ++bit)
        if (on[bit - 1])
            flags |= 1u << bit;
    defobj_stored_int_set(rc, &l->h, "UIFLAGS", flags);
    defobj_stored_int_set(rc, &l->h, "ZOOMPOWER", uint32_t(int32_t(lv->zoom)));
    defmem_unlock(rc, e->layout);
}

void lay_close_editor(run_context *rc, lay_editor *e)
{
    if (!e)
        return;
    close_object_dialogs(e);
    // The editor may outlive its document, whose list went with it: then only the records go.
    if (e->listeners)
        shell_listeners_remove(rc, document_open(rc, e->document) ? e->document->listeners : nullptr, e->listeners);
    if (e->display) {
        vg_context *ctx = &e->display->graphics;
        end_menus(e);
        for (vg_object *&g : e->groups)
            if (g) {
                vg_destroy(ctx, g);
                g = nullptr;
            }
        vgulvg(ctx);
        delete e->display;
    }
    delete static_cast<drag_state *>(e->drag);
    delete e->push;
    delete e;
}

int lay_editor_window_handler(ut_context *toolkit, ui_event *event, void *document)
{
    auto *d = static_cast<shell_document_record *>(document);
    auto *e = d ? static_cast<lay_editor *>(d->editor_words[1]) : nullptr;
    return e ? window_event(toolkit, event, e) : 0;
}

int32_t lay_open_layout_editor(run_context *rc, shell_document_record *document, int32_t show)
{
    ut_context *tk = toolkit(rc);
    if (!document || !document->module || !tk)
        return 0;
    // The document's listener list: the layout's changes are announced on it, and the editor's
    // dialogs follow the objects they show through it. The document frees it when it closes.
    if (!document->listeners && !(document->listeners = shell_listeners_create(rc))) {
        err_report_pending(rc);
        return int32_t(rc->pending_code ? rc->pending_code : 1);
    }
    shell_busy_set(rc);
    auto *e = new (std::nothrow) lay_editor{};
    auto *display = e ? new (std::nothrow) lay_display{} : nullptr;
    auto fail = [&](int32_t code) {
        shell_busy_clear(rc);
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, code ? 8 : 1, uint32_t(code));
        if (e && document->editor_words[1] == e)
            document->editor_words[1] = nullptr;
        if (e && e->window) {
            // Events already queued for the window and its views carry the editor, so the
            // editor goes with the window, as on a user's close: the shell forgets the window,
            // whose destruction then closes the editor.
            ui_window *window = e->window;
            if (document->editor_state[1] == window)
                document->editor_state[1] = nullptr;
            shell_remove_window_record(rc, window, document);
            uiwnzSetCallback(window, window_event, e);
            const int destroyed = uiwnd(tk, window);
            if (destroyed == 0 || destroyed == 9) {
                e = nullptr;
            } else {
                uiwnzSetCallback(window, nullptr, nullptr);
                e->window = nullptr;
            }
        }
        lay_close_editor(rc, e);
        err_report_pending(rc);
        return int32_t(rc->pending_code ? rc->pending_code : 1);
    };
    if (e)
        e->push = lay_cmd_record_new(rc);
    if (!e || !display || !e->push) {
        if (e)
            delete e->push;
        delete e;
        delete display;
        e = nullptr;
        return fail(0);
    }
    e->display = display;
    e->rc = rc;
    e->document = document;
    e->module = document->module;
    e->region = -1;
    e->dpi = 96;
    display->editor = e;
    vg_context *ctx = &display->graphics;
    vg_context_over_toolkit(ctx, tk);
    uint8_t count = 0;
    ctx->util.classes = lay_class_table(&count);
    ctx->class_count = count;
    ctx->commands = lay_command_table(&count);
    ctx->command_count = count;
    ctx->modes = lay_mode_list(&count);
    ctx->mode_count = count;
    ctx->extend_mask = 1;  // Shift: the magnifier zooms out, an anchor's end keeps to its edge
    ctx->context_menu_hook = lay_context_menu;
    ctx->context_menu_data = e;
    // The library's drawing and text tools give new figures the current attributes: as in the
    // graphics editor, a solid black outline and a solid white fill, so that a new figure or
    // text shows on the white page and its typed text reads.
    const uint8_t attributes[6] = {0, 1, 1, 1, 0, 1};
    std::memcpy(ctx->default_attributes, attributes, sizeof attributes);
    e->mode = LAY_MODE_SELECT;
    // A layout object carries its definition into the clipboard and out of it.
    ctx->convert_hook = lay_stream_user_data;
    ctx->paste_in_hook = lay_stream_paste_in;
    ctx->editor.choose_text_file = choose_text_file;
    ctx->editor.choose_text_file_data = e;
    ctx->editor.read_text_file = vgttim;
    ctx->editor.write_text_file = vgttex;
    ctx->editor.create_object = create_text_object;
    ctx->editor.view_size = region_page_size;
    vgi_serve_alert_calls(ctx);
    if (auto *m = static_cast<defobj_module *>(defmem_lock(rc, e->module))) {
        e->layout = m->layout;
        defmem_unlock(rc, e->module);
    }
    if (!e->layout) {
        err_set_pending(rc, 8, LAY_REFUSED);
        return fail(0);
    }
    ctx->default_font = shell_lookup_resource_font(rc, "ymbf_lp_dflt", 0, nullptr);
    e->name_font = shell_lookup_resource_font(rc, "ymbf_lp_name", 0, nullptr);
    if (rc->pending_flags & ERR_PENDING_SET) {
        // A missing font leaves its message shown; the toolkit's default font draws instead.
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
    }
    for (vg_object *&g : e->groups)
        if (vg_status s = gob_create_base_object(ctx, 0, VG_CLASS_GROUP, &g); failed(s))
            return fail(int32_t(s));
    if (vg_status s = gob_create_base_object(ctx, 0, VG_CLASS_GROUP, &e->panel_group); failed(s))
        return fail(int32_t(s));
    vgogsa(ctx, e->groups[LAY_REGION_MARGIN], &e->panel_group, 1, 0);
    // The window and its drawn view, which paints the current region on every exposure.
    ui_window *window = shell_load_resource_window(rc, "ymbl");
    if (!window)
        return fail(0);
    e->window = window;
    ui_view *content = uiwnzContentView(window);
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(tk, content, &size);
    ui_view_attrs a{};
    a.mask = 0x1 | 0x4 | 0x10 | 0x8000;
    a.callback = view_event;
    a.user_data = e;
    a.x = LAY_PALETTE_WIDTH;
    a.width = int16_t(std::max(16, size.width - LAY_PALETTE_WIDTH));
    a.height = std::max<int16_t>(size.height, 16);
    a.background = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
    e->view = uivwc(tk, uidnvc(), content, &a, nullptr);
    if (!e->view)
        return fail(0);
    uivwmp(tk, e->view);
    ui_view_attrs strip{};
    strip.mask = 0x1 | 0x10 | 0x8000;
    strip.callback = palette_event;
    strip.user_data = e;
    strip.width = LAY_PALETTE_WIDTH;
    strip.height = std::max<int16_t>(size.height, 16);
    strip.background = a.background;
    e->palette = uivwc(tk, uidnvc(), content, &strip, nullptr);
    if (!e->palette)
        return fail(0);
    uivwmp(tk, e->palette);
    ui_view_attrs c{};
    c.mask = 0x1;
    c.callback = content_event;
    c.user_data = e;
    uivws(tk, content, &c);
    e->pixels[0] = uint32_t(uiwsfc(tk, 0, 0, 0));
    e->pixels[1] = uint32_t(uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF));
    // The colour indices of the layout's looks, as the report runs map them.
    static const uint16_t rgb[16][3] = {
        {0, 0, 0},          {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0},      {0, 0xFFFF, 0},
        {0, 0, 0xFFFF},     {0xFFFF, 0xFFFF, 0},      {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF},
        {0x8000, 0x8000, 0x8000}, {0x8000, 0, 0},     {0, 0x8000, 0},      {0, 0, 0x8000},
        {0x8000, 0x8000, 0}, {0, 0x8000, 0x8000},     {0x8000, 0, 0x8000}, {0x4000, 0x4000, 0x4000},
    };
    for (int i = 0; i < 16; ++i)
        e->colours[i] = uiwsfc(tk, rgb[i][0], rgb[i][1], rgb[i][2]);
    ctx->util.colour_values = e->colours;
    ctx->util.colour_count = 16;
    // Pattern 0 of a look is no fill at all, 1 a solid one.
    static const char *const patterns[3] = {"transparent", "solid", nullptr};
    ctx->util.pattern_names = patterns;
    ctx->util.pattern_count = 2;
    document->editor_words[1] = e;
    // Opening the editor does not change the report.
    uint8_t module_flags = 0, module_state = 0;
    if (auto *m = static_cast<defobj_header *>(defmem_lock(rc, e->module))) {
        module_flags = m->flags;
        module_state = m->state;
        defmem_unlock(rc, e->module);
    }
    if (void *failure = lay_apply_layout_settings(ctx, 1)) {
        document->editor_words[1] = nullptr;
        return fail(int32_t(reinterpret_cast<uintptr_t>(failure)));
    }
    lay_build_layout_objects(rc, document);
    // Opened on the margin, its pages show the body objects just built.
    if (!(rc->pending_flags & ERR_PENDING_SET) && e->region == LAY_REGION_MARGIN) {
        const vg_status s = lay_relayout_margin(ctx);
        if (failed(s))
            err_set_pending(rc, 8, s);
    }
    if (rc->pending_flags & ERR_PENDING_SET) {
        document->editor_words[1] = nullptr;
        return fail(0);
    }
    if (show)
        if (auto *m = static_cast<defobj_header *>(defmem_lock(rc, e->module))) {
            m->flags = module_flags;
            m->state = module_state;
            defmem_unlock(rc, e->module);
        }
    if (int32_t status = shell_open_window(rc, window, 100, document, nullptr, 0, nullptr, nullptr, nullptr, nullptr)) {
        document->editor_words[1] = nullptr;
        return fail(status);
    }
    document->editor_state[1] = window;
    uiwnzSetCallback(window, window_event, e);
    // A document of the main window: where its stored place or the navigator puts it, inside
    // the client area, rather than at the resource's size that reaches past it.
    e->fills_client = doc_place_in_main_window(rc, window, e->layout, 2 * LAY_PALETTE_WIDTH);
    // A changed column redraws the fields it is the source of, under either record layout.
    e->listeners = shell_listener_registry_create(rc);
    if (e->listeners) {
        shell_listeners_add(rc, document->listeners, e->listeners, lay_object_changed_listener, e, DEFK_COLUMN,
                            0xFFFFFFFFu);
        shell_listeners_add_c(
            rc, document->listeners, e->listeners,
            [](run_context *r, void *editor, int32_t event, void *object) {
                lay_object_changed_listener(r, editor, event, object, 1);
            },
            e, DEFK_COLUMN);
        // A changed button shows its new label.
        shell_listeners_add(
            rc, document->listeners, e->listeners,
            [](run_context *, void *editor, int32_t, void *object, uint32_t) {
                auto *ed = static_cast<lay_editor *>(editor);
                if (vg_object *o = ed ? lay_find_object_of_definition(ed, static_cast<defhandle *>(object)) : nullptr)
                    if (o->cls == LAY_CLASS_BUTTON) {
                        lay_text_attributes(&ed->display->graphics, o, static_cast<defhandle *>(object));
                        lay_field_redraw(&ed->display->graphics, o);
                    }
            },
            e, DEFK_BUTTON, 0xFFFFFFFFu);
    }
    if (const int32_t status = start_menus(e)) {
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, status, status == 2 ? 12u : 1u);
        document->editor_state[1] = nullptr;
        document->editor_words[1] = nullptr;
        return fail(status);
    }
    apply_view_flags(e);
    if (show)
        uiwnsh(tk, window);
    shell_busy_clear(rc);
    return 0;
}

lay_editor *lay_get_editor(run_context *rc)
{
    shell_document_record *document = rc->ui_shell ? rc->ui_shell->current : nullptr;
    if (!document)
        return nullptr;
    if (!document->editor_words[1] && rc->program_type == 1)
        lay_open_layout_editor(rc, document, 1);
    return static_cast<lay_editor *>(document->editor_words[1]);
}

int32_t lay_editor_opener(run_context *rc, shell_document_record *document, int32_t command)
{
    if (command == 306)
        return dme_editor_opener(rc, document, command);
    if (command != 307)
        return 0;
    return lay_open_layout_editor(rc, document, 1) == 0 ? 1 : 0;
}
