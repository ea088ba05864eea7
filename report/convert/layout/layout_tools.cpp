// The layout editor's tools: the layout mode list (the library's modes, with the creation tools
// of the layout object classes and the default-layout area tool after them), the finishes of
// those tools, the boxes of objects with their line widths, the objects that lie inside a frame
// and the ones that move along with a selection, and the tool palette the window shows.
//
//   lay_mode_list                  the 57 modes, built once and never written
//   lh_tool_create_finish          finish of modes 48 to 54: a create record of the mode's class
//   lh_tool_default_layout_finish  finish of mode 56: the default-layout dialog for the area
//   lh_object_line_box, lh_box_contains, lh_objects_inside_frame, lh_collect_moving_objects
//   lh_view_drawing_info           the scaling record of a view
//   lay_palette_*                  the palette's cells, drawing and presses
//   lh_move_tool_*, lh_stretch_tool_*  modes 14 and 15: the library's move and stretch tools
//                                  with the push and, in confine mode, the pointer ranges
#include <algorithm>
#include <cmath>
#include <cstring>

#include "layout_editor.h"

#include "converter.h"
#include "definition.h"
#include "hfk_text.h"
#include "hfk_tools.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "vgi_document.h"
#include "vgi_editor.h"
#include "ymbsh.h"

namespace {

constexpr uint32_t constrain_press = 0x1;
constexpr uint32_t slot(uint32_t n) { return n << 24; }
constexpr uint32_t no_slot = slot(255);

bool failed(vg_status s) { return vg_is_fatal(s) != 0; }

// A failure of a tool callback is recorded, shown and cleared, so that the library's tracking
// ends normally.
void shown(run_context *rc, int32_t kind, vg_status s)
{
    if (!rc)
        return;
    if (failed(s) && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, kind, s);
    if (rc->pending_flags & ERR_PENDING_SET) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
}

vg_mode_row rectangle_tool(vg_mode_finish finish, vg_mode_release release, const char *icon, uint32_t position)
{
    vg_mode_row r{};
    r.handler = vgiesh;
    r.init = vgtrit;
    r.change = vgtrcg;
    r.finish = finish;
    r.show = r.hide = r.redraw = vgtrto;
    r.constrain = vgtrcn;
    r.release = release;
    r.icon = icon;
    r.flags = slot(position) | constrain_press;
    r.cursor = "crosshair";
    return r;
}

// The library's palette slots give way to the layout palette's positions.
uint32_t with_position(uint32_t flags, uint32_t position) { return (flags & 0x00FFFFFFu) | slot(position); }

// The magnify tool (mode 18) is the graphics editor's magnifier on the window's pane. That
// magnifier finds its pane as the parent of the tool event's content view and reads the release
// in the pane's content coordinates; the drawn view's pixel 0 is the pane's scroll position
// instead, so the release is handed over as the pane's content would have seen it. The zoom then
// runs as the layout's command row, which undo takes back like any edit.
vg_status magnify_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                        vg_object *pressed, vg_readout *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    vgi_layout_view *lv = e ? e->pane : nullptr;
    if (!lv || !e->pane_view || !event || event->word[0] != UIEV_BUTTON_UP)
        return vgiezh(ctx, root, te, event, mode, pressed, readout);
    ut_context *tk = ctx->util.toolkit;
    ui_view *content = lv->content;
    if (!content) {
        // A pane without a content view of its own gets a stand-in child, never shown, that
        // names the pane to the magnifier; it goes with the pane's view.
        if (!e->magnify_content) {
            ui_view_attrs a{};
            a.mask = 0x4 | 0x10;
            a.width = a.height = 1;
            e->magnify_content = uivwc(tk, uidnvc(), e->pane_view, &a, nullptr);
        }
        content = e->magnify_content;
    }
    if (!content)
        return 0;
    vg_tool_event on_pane = *te;
    on_pane.content_view = content;
    ui_event release = *event;
    release.word[2] = uintptr_t(int16_t(int32_t(int16_t(event->word[2])) + lv->scroll_x - lv->base_x));
    release.word[3] = uintptr_t(int16_t(int32_t(int16_t(event->word[3])) + lv->scroll_y - lv->base_y));
    return vgiezh(ctx, root, &on_pane, &release, mode, pressed, readout);
}

// The text tool (mode 33) and its editing row (36) type into a view of their own laid over the
// drawn view at the text's box. The library's tool takes the record of the drawn view's parent
// for a pane; the window's content carries none, so the edit stays the tool's own and its
// commands run on the layout's table like any other. Were the content to carry a record of
// its own, it would be taken for a pane: the tool then gets no view to type in and ends.
vg_status text_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                     vg_object *pressed, vg_readout *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    vg_tool_event on_view = *te;
    ut_context *tk = ctx->util.toolkit;
    if (e && e->view && !uivrgi(uivwgp(tk, e->view)))
        on_view.content_view = e->view;
    return vgtthv(ctx, root, &on_view, event, mode, pressed, readout);
}

struct layout_mode_list {
    vg_mode_row rows[LAY_MODE_COUNT];
    layout_mode_list()
    {
        for (int i = 0; i < VG_MODE_ROWS; ++i) {
            rows[i] = hfkmls[i];
            rows[i].flags = with_position(rows[i].flags, 255);
        }
        static const struct {
            uint8_t mode, position;
        } positions[] = {{13, 0}, {17, 2}, {23, 3}, {18, 4}, {25, 5}, {30, 6}, {24, 7},
                         {26, 8}, {27, 9}, {28, 10}, {29, 11}, {31, 12}, {33, 13}};
        for (const auto &p : positions)
            rows[p.mode].flags = with_position(rows[p.mode].flags, p.position);
        rows[18].handler = magnify_event;
        rows[33].handler = rows[36].handler = text_event;
        // Ten further manipulation modes: the rectangle's, and the polygon's for anchors.
        for (int i : {37, 38, 39, 41, 44, 45, 46})
            rows[i] = hfkmls[8];
        // An anchor's end dragged onto another object's edge is tied to it.
        rows[40] = hfkmls[7];
        rows[40].init = lh_anchor_edit_begin;
        rows[40].change = lh_anchor_edit_change;
        rows[40].finish = lh_anchor_edit_finish;
        rows[40].constrain = lh_anchor_constrain_point;
        rows[42] = rows[43] = vg_mode_row{};
        rows[42].flags = rows[43].flags = no_slot | 0x10000;
        rows[42].cursor = rows[43].cursor = "default";
        rows[47] = vg_mode_row{};
        rows[47].handler = lh_frame_select_event;
        rows[47].icon = "ymlfs";
        rows[47].flags = slot(1);
        rows[47].cursor = "default";
        static const char *const icons[7] = {"ymlm", "ymlrf", "ymlf", "ymle", "ymlzb", "ymlb", "ymlo"};
        static const uint8_t create_positions[7] = {14, 15, 16, 17, 18, 19, 21};
        for (int i = 0; i < 7; ++i)
            rows[48 + i] = rectangle_tool(lh_tool_create_finish, vgmcdf, icons[i], create_positions[i]);
        rows[55] = vg_mode_row{};
        rows[55].handler = lh_anchor_tool_event;
        rows[55].init = lh_anchor_tool_begin;
        rows[55].change = lh_anchor_tool_change;
        rows[55].finish = lh_anchor_tool_finish;
        rows[55].show = vgtpdr;
        rows[55].hide = vgtpuw;
        rows[55].hide_all = rows[55].redraw = vgtprw;
        rows[55].constrain = lh_anchor_constrain_point;
        rows[55].release = vgmcdf;
        rows[55].icon = "ymla";
        rows[55].flags = slot(20) | constrain_press;
        rows[55].cursor = "crosshair";
        rows[56] = rectangle_tool(lh_tool_default_layout_finish, vgmndf, "ymldl", 22);
        // The library's move and stretch tools, with the frame rules and the push around them.
        rows[14].handler = lh_move_tool_event;
        rows[14].init = lh_move_tool_begin;
        rows[14].change = lh_move_tool_change;
        rows[14].show = rows[14].hide = rows[14].redraw = lh_move_tool_feedback;
        rows[14].finish = lh_move_tool_finish;
        rows[15].handler = lh_stretch_tool_event;
        rows[15].init = lh_stretch_tool_begin;
        rows[15].change = lh_stretch_tool_change;
        rows[15].show = rows[15].hide = rows[15].redraw = lh_stretch_tool_feedback;
        rows[15].finish = lh_stretch_tool_finish;
    }
};

// The class a creation mode makes.
uint8_t class_of_mode(uint8_t mode)
{
    static const uint8_t classes[7] = {LAY_CLASS_FRAME,       LAY_CLASS_REPEATING_FRAME,    LAY_CLASS_FIELD,
                                       LAY_CLASS_FILE_LINK,   LAY_CLASS_GRAPHICS_DOCUMENT,  LAY_CLASS_BUTTON,
                                       LAY_CLASS_OLE};
    return mode >= 48 && mode <= 54 ? classes[mode - 48] : 0;
}

run_context *run_of(vg_context *ctx)
{
    lay_editor *e = lay_editor_of(ctx);
    return e ? e->rc : nullptr;
}

// A text-class layout object's create record: the rectangle's header, one blank in the
// context's font, the text box the dragged rectangle.
vg_status text_record(vg_context *ctx, vgor_record *rect, vgot_record **out)
{
    *out = nullptr;
    void *p = nullptr;
    vg_status s = vg_alloc(ctx, &p, sizeof(vgot_record));
    if (failed(s) || !p)
        return s ? s : 0xDFFF0002u;
    auto *t = static_cast<vgot_record *>(p);
    *t = vgot_record{};
    t->header = rect->header;
    const vg_rect box = rect->box;
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    s = vgottc(ctx, " ", ctx->default_font, nullptr, 0, &lines, &count);
    if (failed(s)) {
        vg_free(ctx, t);
        return s;
    }
    t->mask = 0x1 | 0x2 | 0x8 | 0x100 | 0x200;
    t->lines = lines;
    t->line_count = count;
    t->anchor = {box.x, box.y};
    t->wrap = 1;
    t->wrap_width = box.width;
    t->wrap_height = box.height;
    t->colour = -1;
    *out = t;
    return 0;
}

}  // namespace

const vg_mode_row *lay_mode_list(uint8_t *count)
{
    static const layout_mode_list list;
    if (count)
        *count = LAY_MODE_COUNT;
    return list.rows;
}

vg_status lh_tool_create_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vg_readout *readout, uint8_t *command, void **argument)
{
    *command = 0;
    *argument = nullptr;
    auto *state = static_cast<vg_rectangle_state *>(ctx->active_tool);
    if (!state)
        return LAY_NO_TRACKING;
    const uint8_t cls = class_of_mode(state->mode);
    run_context *rc = run_of(ctx);
    uint8_t library_command = 0;
    void *made = nullptr;
    const vg_status s = vgtrfn(ctx, layer, te, scratch, readout, &library_command, &made);
    if (failed(s) || !made) {
        if (made)
            vgmcdf(ctx, made);
        shown(rc, 8, failed(s) ? s : 0);
        return 0;
    }
    auto *rect = static_cast<vgor_record *>(made);
    rect->header.base.mask |= 0x80;
    rect->header.base.cls = cls;
    // The OLE object: the insert-object dialog's choice goes with the record; without one the
    // class refuses the creation.
    if (cls == LAY_CLASS_OLE) {
        void *p = nullptr;
        if (failed(vg_alloc(ctx, &p, sizeof(lay_ole_record))) || !p) {
            vg_free(ctx, rect);
            shown(rc, 8, 0xDFFF0002u);
            return 0;
        }
        auto *ole = new (p) lay_ole_record{};
        ole->rect = *rect;
        vg_free(ctx, rect);
        conv_ole_insert_object_dialog(rc, &ole->dialog_result);
        made = ole;
    }
    if (cls == LAY_CLASS_FIELD || cls == LAY_CLASS_FILE_LINK || cls == LAY_CLASS_BUTTON) {
        vgot_record *text = nullptr;
        const vg_status t = text_record(ctx, rect, &text);
        vg_free(ctx, rect);
        if (failed(t) || !text) {
            shown(rc, 8, t);
            return 0;
        }
        made = text;
    }
    *command = library_command;
    *argument = made;
    return 0;
}

vg_status lh_tool_default_layout_finish(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *,
                                        uint8_t *command, void **argument)
{
    *command = 0;
    *argument = nullptr;
    auto *state = static_cast<vg_rectangle_state *>(ctx->active_tool);
    if (!state)
        return LAY_NO_TRACKING;
    run_context *rc = run_of(ctx);
    vg_point release{};
    vg_status s = vg_tool_point(te, &release, 0);
    vg_rect area{};
    if (!failed(s))
        s = vgucsr(&state->anchor, &release, &area);
    vg_free(ctx, state);
    ctx->active_tool = nullptr;
    if (failed(s)) {
        shown(rc, 8, s);
        return 0;
    }
    if (area.width == 0 && area.height == 0)
        area.width = area.height = DFLT_OPEN;
    else if (area.width == 0 || area.height == 0)
        return 0;
    dflt_open_dialog(rc, area);
    // Nothing stays selected: an empty selection rectangle.
    void *p = nullptr;
    s = vg_alloc(ctx, &p, 20);
    if (failed(s) || !p) {
        shown(rc, 8, s ? s : 0xDFFF0002u);
        return 0;
    }
    std::memset(p, 0, 16);
    const int32_t none = -1;
    std::memcpy(static_cast<uint8_t *>(p) + 16, &none, 4);
    *command = 12;
    *argument = p;
    return 0;
}

vg_status lh_pick_object(vg_context *ctx, vg_object *root, vg_tool_event *te, vg_object **out)
{
    *out = nullptr;
    vg_point p{};
    vg_status s = vg_tool_point(te, &p, 1);
    if (failed(s))
        return s;
    auto *g = reinterpret_cast<vg_group *>(root);
    for (int pass = 0; pass < 2 && !*out; ++pass)
        for (int32_t i = g ? g->count - 1 : -1; i >= 0 && !*out; --i) {
            vg_object *o = g->members[i];
            if ((o->flags & VG_FLAG_HIDDEN) || o->cls == VG_CLASS_GROUP || o->cls == LAY_CLASS_PAGE_OUTLINE ||
                o->cls >= ctx->class_count)
                continue;
            const vg_class &c = ctx->util.classes[o->cls];
            const auto test = pass == 0 ? c.pi : c.pn;
            vg_object *hit = nullptr;
            if (test && !failed(test(ctx, o, &p, &te->tolerance, &hit)) && hit)
                *out = o;
        }
    // An object the library marks (flag bit 2) is not picked.
    if (*out && ((*out)->flags & VG_FLAG_HOST))
        *out = nullptr;
    return 0;
}

vg_status lh_frame_select_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t,
                                vg_object *, vgu_measurement_table *)
{
    if (event->word[0] != UIEV_BUTTON_DOWN)
        return 0;
    lay_editor *e = lay_editor_of(ctx);
    run_context *rc = run_of(ctx);
    te->view = {int16_t(event->word[2]), int16_t(event->word[3])};
    te->converted = 0;
    vg_object *picked = nullptr;
    vg_status s = lh_pick_object(ctx, root, te, &picked);
    if (failed(s) || !picked || !e) {
        shown(rc, 8, s);
        return 0;
    }
    vg_object *target = picked->cls == LAY_CLASS_FRAME || picked->cls == LAY_CLASS_REPEATING_FRAME
                            ? picked
                            : lay_enclosing_frame(e, picked);
    if (!target)
        return 0;
    lay_frame_contents_record record{target, -1};
    s = vgichd(ctx, root, LAY_CMD_FRAME_CONTENTS, VGI_DO, &record, nullptr);
    shown(rc, 8, s);
    if (rc)
        caxerclear(rc->ca);
    return 0;
}

vg_status lh_object_line_box(vg_context *, vg_object *o, lh_box *box, int32_t inner)
{
    int32_t b = 0;
    if (o->cls != VG_CLASS_BASE && o->cls != VG_CLASS_GROUP && o->cls != VG_CLASS_IMAGE)
        b = reinterpret_cast<const vg_shape *>(o)->line_width / 2;
    if (inner)
        b = -b;
    const vg_rect &r = o->geometric;
    *box = {r.x - b, r.y - b, r.x + r.width + b, r.y + r.height + b};
    return 0;
}

int32_t lh_box_contains(vg_context *ctx, vg_object *outer, const lh_box *outer_box, vg_object *inner,
                        const lh_box *inner_box)
{
    lh_box a{}, b{};
    if (outer_box)
        a = *outer_box;
    else
        lh_object_line_box(ctx, outer, &a, 1);
    if (inner_box)
        b = *inner_box;
    else
        lh_object_line_box(ctx, inner, &b, 0);
    return b.left >= a.left && b.top >= a.top && b.right <= a.right && b.bottom <= a.bottom ? 1 : 0;
}

namespace {

// The walk of the objects in front of a frame: front-most first, a group before its members;
// reaching the frame ends it.
bool inside_walk(vg_context *ctx, lay_editor *e, vg_object *o, vg_object *frame, const lh_box &box,
                 std::vector<vg_object *> &out)
{
    if (o == frame)
        return false;
    if (o->flags & VG_FLAG_HIDDEN)
        return true;
    if (o->cls == VG_CLASS_GROUP) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = g->count - 1; i >= 0; --i)
            if (!inside_walk(ctx, e, g->members[i], frame, box, out))
                return false;
        return true;
    }
    if (o->cls == LAY_CLASS_ANCHOR || o->cls == LAY_CLASS_PAGE_OUTLINE)
        return true;
    if (o->cls == LAY_CLASS_MATRIX && frame->cls == LAY_CLASS_REPEATING_FRAME && e) {
        vg_object *down = nullptr, *across = nullptr;
        lay_matrix_frames(e, o, &down, &across);
        if (down == frame || across == frame) {
            out.insert(out.begin(), o);
            return true;
        }
    }
    lh_box b{};
    lh_object_line_box(ctx, o, &b, 0);
    if (lh_box_contains(ctx, frame, &box, o, &b))
        out.insert(out.begin(), o);
    return true;
}

}  // namespace

vg_status lh_objects_inside_frame(run_context *, vg_context *ctx, vg_object *root, vg_object *frame,
                                  std::vector<vg_object *> *out)
{
    lh_box box{};
    lh_object_line_box(ctx, frame, &box, 1);
    inside_walk(ctx, lay_editor_of(ctx), root, frame, box, *out);
    return 0;
}

void lh_collect_moving_objects(vg_context *ctx, vg_object *root)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !root)
        return;
    e->new_objects.clear();
    std::vector<vg_object *> working;
    auto *g = reinterpret_cast<vg_group *>(root);
    for (int32_t i = 0; i < g->count; ++i)
        if ((g->members[i]->flags & VG_FLAG_SELECTED) && !(g->members[i]->flags & VG_FLAG_HIDDEN))
            working.push_back(g->members[i]);
    auto take = [&](vg_object *o, bool walk_on) {
        if (!o || lay_object_selected(ctx, o))
            return;
        int32_t changed = 0;
        disp_object_attr_get(ctx, o, 1, &changed);
        if (!changed)
            return;
        if (defhandle *d = lay_definition_of(e, o))
            e->new_objects.push_back(d);
        if (walk_on)
            working.push_back(o);
    };
    for (size_t i = 0; i < working.size(); ++i) {
        vg_object *o = working[i];
        if (o->cls == LAY_CLASS_FRAME || o->cls == LAY_CLASS_REPEATING_FRAME) {
            std::vector<vg_object *> inside;
            lh_objects_inside_frame(e->rc, ctx, root, o, &inside);
            for (vg_object *in : inside)
                take(in, in->cls == LAY_CLASS_MATRIX);
        } else if (o->cls == LAY_CLASS_MATRIX) {
            vg_object *down = nullptr, *across = nullptr;
            lay_matrix_frames(e, o, &down, &across);
            take(down, true);
            take(across, true);
        } else if (o->cls == LAY_CLASS_ANCHOR) {
            vg_object *head = nullptr, *tail = nullptr;
            lh_anchor_ends(e, o, &head, &tail);
            take(head, true);
            take(tail, true);
        }
    }
}

vg_status lh_view_drawing_info(vg_context *ctx, ui_view *view, lh_view_scaling *out)
{
    *out = lh_view_scaling{};
    lay_editor *e = lay_editor_of(ctx);
    const int32_t dpi = e && e->dpi > 0 ? e->dpi : 96;
    out->dots_across = out->dots_down = dpi;
    out->units_across = out->units_down = 8192;
    // The zoom step is the one of the layout view of the window's drawing, its pane.
    ut_context *tk = ctx->util.toolkit;
    ui_window *window = view && tk ? uivwgw(tk, view) : nullptr;
    if (ui_view *pane = window ? vgidgfw(tk, window) : nullptr) {
        vgi_layout_attrs a{};
        a.mask = VGI_LA_ZOOM;
        if (vgilg(tk, pane, &a) == 0)
            out->zoom = a.zoom;
    }
    return 0;
}

// ---- The palette ------------------------------------------------------------------------------

namespace {

// The palette's cells in position order: the selection, the enclosing frame's contents, the
// rotation and reshape tools, the magnifier, the library's drawing tools with freehand and
// text, and the layout's own.
const lay_palette_cell kCells[] = {
    {0, 13},  {1, 47},  {2, 17},  {3, 23},  {4, 18},  {5, 25},  {6, 30},  {7, 24},
    {8, 26},  {9, 27},  {10, 28}, {11, 29}, {12, 31}, {13, 33}, {14, 48}, {15, 49},
    {16, 50}, {17, 51}, {18, 52}, {19, 53}, {20, 55}, {21, 54}, {22, 56},
};

void frame_rect(ut_context *tk, int x, int y, int w, int h)
{
    const ui_rect r{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    uiort(tk, &r);
}

}  // namespace

void lay_palette_picture(ut_context *tk, uint8_t mode, int x, int y)
{
    switch (mode) {
    case 13: {  // the pointer
        const ui_point arrow[7] = {{int16_t(x + 6), int16_t(y + 3)},   {int16_t(x + 6), int16_t(y + 20)},
                                   {int16_t(x + 10), int16_t(y + 15)}, {int16_t(x + 14), int16_t(y + 22)},
                                   {int16_t(x + 16), int16_t(y + 21)}, {int16_t(x + 12), int16_t(y + 14)},
                                   {int16_t(x + 18), int16_t(y + 14)}};
        uiofpg(tk, arrow, 7);
        break;
    }
    case 47:  // a frame with the pointer inside
        frame_rect(tk, x + 2, y + 3, 20, 18);
        {
            const ui_point arrow[3] = {{int16_t(x + 8), int16_t(y + 7)}, {int16_t(x + 8), int16_t(y + 18)},
                                       {int16_t(x + 15), int16_t(y + 13)}};
            uiofpg(tk, arrow, 3);
        }
        break;
    case 18: {  // a magnifying glass
        const ui_arc lens{0, 23040, int16_t(x + 3), int16_t(y + 3), 13, 13};
        uioarc(tk, &lens);
        uiolin(tk, int16_t(x + 14), int16_t(y + 14), int16_t(x + 21), int16_t(y + 21));
        uiolin(tk, int16_t(x + 15), int16_t(y + 14), int16_t(x + 21), int16_t(y + 20));
        uiolin(tk, int16_t(x + 14), int16_t(y + 15), int16_t(x + 20), int16_t(y + 21));
        break;
    }
    case 28: {  // a closed polygon
        const ui_point shape[6] = {{int16_t(x + 3), int16_t(y + 18)}, {int16_t(x + 8), int16_t(y + 5)},
                                   {int16_t(x + 20), int16_t(y + 8)}, {int16_t(x + 16), int16_t(y + 20)},
                                   {int16_t(x + 9), int16_t(y + 15)}, {int16_t(x + 3), int16_t(y + 18)}};
        uiopln(tk, shape, 6);
        break;
    }
    case 29: {  // an open polyline
        const ui_point shape[4] = {{int16_t(x + 3), int16_t(y + 19)}, {int16_t(x + 9), int16_t(y + 6)},
                                   {int16_t(x + 15), int16_t(y + 17)}, {int16_t(x + 21), int16_t(y + 5)}};
        uiopln(tk, shape, 4);
        break;
    }
    case 17: {  // a box turning: its tilted outline and an arrow round its corner
        const ui_point box[5] = {{int16_t(x + 8), int16_t(y + 4)},   {int16_t(x + 20), int16_t(y + 9)},
                                 {int16_t(x + 15), int16_t(y + 21)}, {int16_t(x + 3), int16_t(y + 16)},
                                 {int16_t(x + 8), int16_t(y + 4)}};
        uiopln(tk, box, 5);
        const ui_arc turn{0, 5760, int16_t(x + 14), int16_t(y + 1), 9, 9};
        uioarc(tk, &turn);
        break;
    }
    case 23: {  // a polyline with a handle on each point
        const ui_point shape[3] = {{int16_t(x + 4), int16_t(y + 19)}, {int16_t(x + 11), int16_t(y + 5)},
                                   {int16_t(x + 20), int16_t(y + 15)}};
        uiopln(tk, shape, 3);
        for (const ui_point &pt : shape) {
            const ui_rect handle{int16_t(pt.x - 2), int16_t(pt.y - 2), 5, 5};
            uiofrt(tk, &handle);
        }
        break;
    }
    case 31: {  // a freehand squiggle
        ui_point squiggle[13];
        for (int k = 0; k < 13; ++k)
            squiggle[k] = {int16_t(x + 3 + 18 * k / 12),
                           int16_t(y + 12 - std::lround(7 * std::sin(3.14159265358979 * k / 4)))};
        uiopln(tk, squiggle, 13);
        break;
    }
    case 33: uiotxs(tk, "A", 1, int16_t(x + 8), int16_t(y + 17)); break;
    case 25: uiolin(tk, int16_t(x + 3), int16_t(y + 20), int16_t(x + 21), int16_t(y + 4)); break;
    case 30: {
        const ui_rect r{int16_t(x + 3), int16_t(y + 6), 18, 12};
        const ui_corner c{4, 4};
        uiorrt(tk, &r, &c);
        break;
    }
    case 24: frame_rect(tk, x + 3, y + 6, 18, 12); break;
    case 26: {
        const ui_arc a{0, 23040, int16_t(x + 3), int16_t(y + 6), 18, 12};
        uioarc(tk, &a);
        break;
    }
    case 27: {
        // A quarter circle about the bottom left corner.
        ui_point quarter[9];
        for (int k = 0; k < 9; ++k) {
            const double t = 3.14159265358979 / 2 * k / 8;
            quarter[k] = {int16_t(x + 4 + std::lround(16 * std::cos(t))),
                          int16_t(y + 20 - std::lround(16 * std::sin(t)))};
        }
        uiopln(tk, quarter, 9);
        break;
    }
    case 48: frame_rect(tk, x + 2, y + 4, 20, 16); frame_rect(tk, x + 5, y + 7, 8, 5); break;
    case 49:
        frame_rect(tk, x + 2, y + 4, 20, 16);
        uiolin(tk, int16_t(x + 12), int16_t(y + 6), int16_t(x + 12), int16_t(y + 18));
        uiolin(tk, int16_t(x + 9), int16_t(y + 15), int16_t(x + 12), int16_t(y + 18));
        uiolin(tk, int16_t(x + 15), int16_t(y + 15), int16_t(x + 12), int16_t(y + 18));
        break;
    case 50: frame_rect(tk, x + 2, y + 7, 20, 10); uiotxs(tk, "F", 1, int16_t(x + 8), int16_t(y + 16)); break;
    case 51:
        frame_rect(tk, x + 5, y + 3, 14, 18);
        for (int k = 0; k < 3; ++k)
            uiolin(tk, int16_t(x + 8), int16_t(y + 8 + 4 * k), int16_t(x + 16), int16_t(y + 8 + 4 * k));
        break;
    case 52: {
        frame_rect(tk, x + 2, y + 3, 20, 18);
        const ui_point bars[2] = {{int16_t(x + 7), int16_t(y + 18)}, {int16_t(x + 7), int16_t(y + 10)}};
        uiopln(tk, bars, 2);
        uiolin(tk, int16_t(x + 12), int16_t(y + 18), int16_t(x + 12), int16_t(y + 7));
        uiolin(tk, int16_t(x + 17), int16_t(y + 18), int16_t(x + 17), int16_t(y + 13));
        break;
    }
    case 53: {
        const ui_rect r{int16_t(x + 2), int16_t(y + 6), 20, 12};
        const ui_corner c{3, 3};
        uiorrt(tk, &r, &c);
        frame_rect(tk, x + 4, y + 8, 16, 8);
        break;
    }
    case 55: {  // two boxes joined, the head's square at the right
        frame_rect(tk, x + 1, y + 3, 7, 7);
        frame_rect(tk, x + 15, y + 14, 8, 8);
        const ui_point line[3] = {{int16_t(x + 8), int16_t(y + 6)}, {int16_t(x + 12), int16_t(y + 6)},
                                  {int16_t(x + 12), int16_t(y + 14)}};
        uiopln(tk, line, 3);
        const ui_rect square{int16_t(x + 11), int16_t(y + 12), 3, 3};
        uiofrt(tk, &square);
        break;
    }
    case 54: {  // an object: a picture of hills in its box
        frame_rect(tk, x + 2, y + 4, 20, 16);
        const ui_point hills[5] = {{int16_t(x + 4), int16_t(y + 17)}, {int16_t(x + 9), int16_t(y + 10)},
                                   {int16_t(x + 13), int16_t(y + 15)}, {int16_t(x + 16), int16_t(y + 12)},
                                   {int16_t(x + 20), int16_t(y + 17)}};
        uiopln(tk, hills, 5);
        break;
    }
    case 56:
        for (int k = 0; k < 3; ++k) {
            frame_rect(tk, x + 3, y + 4 + 6 * k, 7, 4);
            frame_rect(tk, x + 12, y + 4 + 6 * k, 9, 4);
        }
        break;
    default: break;
    }
}

const lay_palette_cell *lay_palette_cells(int32_t *count)
{
    *count = int32_t(sizeof kCells / sizeof kCells[0]);
    return kCells;
}

int32_t lay_palette_mode_at(int32_t y)
{
    int32_t count = 0;
    const lay_palette_cell *cells = lay_palette_cells(&count);
    const int32_t index = y / LAY_PALETTE_CELL;
    return y >= 0 && index < count ? cells[index].mode : -1;
}

void lay_palette_draw(ut_context *tk, lay_editor *e, int16_t width, int16_t height)
{
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    uigrst(tk, 1);
    const ui_rect all{0, 0, width, height};
    uigrsf(tk, int32_t(e->pixels[1]));
    uiofrt(tk, &all);
    int32_t count = 0;
    const lay_palette_cell *cells = lay_palette_cells(&count);
    for (int32_t i = 0; i < count; ++i) {
        const int y = i * LAY_PALETTE_CELL;
        const bool current = cells[i].mode == e->mode;
        const ui_rect cell{1, int16_t(y + 1), int16_t(width - 2), int16_t(LAY_PALETTE_CELL - 2)};
        uigrsf(tk, current ? e->colours[8] : int32_t(e->pixels[1]));
        uiofrt(tk, &cell);
        uigrsf(tk, current ? int32_t(e->pixels[1]) : int32_t(e->pixels[0]));
        uigrsb(tk, current ? e->colours[8] : int32_t(e->pixels[1]));
        lay_palette_picture(tk, cells[i].mode, (width - 24) / 2, y + (LAY_PALETTE_CELL - 24) / 2);
        uigrsf(tk, e->colours[8]);
        uiolin(tk, 0, int16_t(y + LAY_PALETTE_CELL - 1), int16_t(width), int16_t(y + LAY_PALETTE_CELL - 1));
    }
    uigrsf(tk, int32_t(e->pixels[0]));
    uiolin(tk, int16_t(width - 1), 0, int16_t(width - 1), height);
}

// ---- Move and stretch tools (modes 14 and 15) ------------------------------------------------------

namespace {

// The key state of a toolkit pointer event: a press carries it in word 6, a motion in word 4.
uint32_t modifiers_of(const ui_event *event)
{
    if (!event)
        return 0;
    return uint32_t(event->word[0] == UIEV_MOTION ? event->word[4] : event->word[6]);
}

// The one selected object of the root that the stretch started from.
vg_object *first_selected(vg_object *root)
{
    auto *g = reinterpret_cast<vg_group *>(root);
    for (int32_t i = 0; g && i < g->count; ++i)
        if ((g->members[i]->flags & VG_FLAG_SELECTED) && !(g->members[i]->flags & VG_FLAG_HIDDEN))
            return g->members[i];
    return nullptr;
}

}  // namespace

vg_status lh_move_tool_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                             vg_object *pressed, vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    if (e) {
        e->current_event = event;
        e->current_modifiers = modifiers_of(event);
    }
    const vg_status s = vgiesh(ctx, root, te, event, mode, pressed, readout);
    if (e) {
        e->current_event = nullptr;
        if (event && event->word[0] == UIEV_BUTTON_UP)
            e->move_prepared = 0;
    }
    return s;
}

vg_status lh_move_tool_begin(vg_context *ctx, vg_object *root, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                             void *scratch, vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    if (e) {
        e->move_prepared = 1;
        lay_cmd_free(ctx);
        lh_collect_moving_objects(ctx, root);
        // The push starts from what moves now.
        auto *g = reinterpret_cast<vg_group *>(root);
        for (int32_t i = 0; e->push && g && i < g->count; ++i)
            if ((g->members[i]->flags & VG_FLAG_SELECTED) && !(g->members[i]->flags & VG_FLAG_HIDDEN))
                e->push->selection.push_back(g->members[i]);
        vg_point p{};
        if (e->push && !failed(lay_cmd_apply_pending(ctx, te, &p)))
            e->push->start = p;
        e->tracking = 0;
        if (e->confine && e->current_event && e->current_event->word[4] == 1)
            lay_move_pointer_range(ctx, root, te);
    }
    return vgtmit(ctx, root, te, mode, pressed, scratch, readout);
}

vg_status lh_move_tool_change(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                              vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!ctx->active_tool)
        return LAY_NO_TRACKING;
    if (e) {
        lay_cmd_change_object(ctx, root, te, nullptr, 14);
        if (e->confine && e->tracking)
            lay_clamp_move_pointer(ctx, root, te);
        lay_push_follow_pointer(ctx, root, te);
    }
    return vgtmcg(ctx, root, te, scratch, readout);
}

vg_status lh_move_tool_feedback(vg_context *ctx, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (e)
        lay_cmd_draw_feedback(ctx, e->view);
    return vgtmto(ctx, te);
}

vg_status lh_move_tool_finish(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                              vgu_measurement_table *readout, uint8_t *command, void **argument)
{
    lay_editor *e = lay_editor_of(ctx);
    auto *state = static_cast<vg_move_state *>(ctx->active_tool);
    if (!state)
        return LAY_NO_TRACKING;
    // A double click moves nothing: the release counts as made where the press was.
    if (e && e->double_click) {
        te->drawing = state->start;
        te->converted = 1;
        e->double_click = 0;
    }
    if (e && e->confine && e->tracking)
        lay_clamp_move_pointer(ctx, root, te);
    const vg_status s = vgtmfn(ctx, root, te, scratch, readout, command, argument);
    if (e && !failed(s)) {
        e->move_corrections_off = 0;
        e->tracking = 0;
        lay_push_mark_moved(ctx, 0);
    }
    return s;
}

vg_status lh_stretch_tool_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                                vg_object *pressed, vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    if (e) {
        e->current_event = event;
        e->current_modifiers = modifiers_of(event);
    }
    const vg_status s = vgiesh(ctx, root, te, event, mode, pressed, readout);
    if (e)
        e->current_event = nullptr;
    return s;
}

vg_status lh_stretch_tool_begin(vg_context *ctx, vg_object *root, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                                void *scratch, vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    if (e) {
        lay_cmd_free(ctx);
        lay_cmd_resize_object(ctx, first_selected(root), te);
    }
    const vg_status s = vgtsit(ctx, root, te, mode, pressed, scratch, readout);
    auto *state = static_cast<vg_scale_state *>(ctx->active_tool);
    if (e && state) {
        e->track_anchor = state->fixed;
        e->track_start = state->moving;
        e->tracking = 1;
        if (e->confine)
            lay_scale_pointer_range(ctx, root, te);
    }
    return s;
}

vg_status lh_stretch_tool_change(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                                 vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!ctx->active_tool)
        return LAY_NO_TRACKING;
    if (e) {
        if (e->push && !e->push->selection.empty())
            lay_cmd_change_object(ctx, e->push->selection.front(), te, nullptr, 15);
        if (e->confine && !e->push_active)
            lay_clamp_move_pointer(ctx, root, te);
        lay_push_follow_pointer(ctx, root, te);
    }
    return vgtscg(ctx, root, te, scratch, readout);
}

vg_status lh_stretch_tool_feedback(vg_context *ctx, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (e)
        lay_cmd_draw_feedback(ctx, e->view);
    return vgtsto(ctx, te);
}

vg_status lh_stretch_tool_finish(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                                 vgu_measurement_table *readout, uint8_t *command, void **argument)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!ctx->active_tool)
        return LAY_NO_TRACKING;
    if (e && e->confine && !e->push_active) {
        lay_clamp_move_pointer(ctx, root, te);
        lay_limit_scale_pointer(ctx, root, te);
    }
    const vg_status s = vgtsfn(ctx, root, te, scratch, readout, command, argument);
    if (e && !failed(s)) {
        e->scale_corrections_off = 0;
        e->tracking = 0;
    }
    return s;
}
