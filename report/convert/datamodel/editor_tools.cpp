// The data-model editor's tools: the data-model mode list, the palette at the window's left edge
// (selection, magnifier, query, link, summary, formula and placeholder columns, cross product,
// in the slot order of their rows of the mode list) and what a tool does with a press, a drag and the release: the magnifier zooms at the
// point it is released on (out with Shift) and stays the tool, the query and cross-product
// tools make the box drawn, a column tool a column in the group box pressed (or a report-level
// column where no group is), the link tool a data link between the groups joined. A new
// object's dialog opens at once, unless the designer's preference "suppress_define" is set.
//
// Entry points: dme_mode_list, dme_define_after_create, dme_palette_tool_at, dme_palette_draw, dme_tool_event,
// dme_column_tool_event, dme_tool_draw_gesture, dme_link_line_init, dme_link_line_change,
// dme_link_line_finish, dme_link_line_track, dme_link_line_constrain, dme_move_tool_finish.
#include <algorithm>
#include <string>

#include <cstdlib>

#include "datamodel.h"
#include "dmd_dialogs.h"
#include "layout_editor.h"

#include "hfk_tools.h"

#include "definition.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

constexpr uint32_t slot(uint32_t n) { return n << 24; }
constexpr uint32_t kNoSlot = slot(255), kCreation = 0x1;

vg_mode_row palette_row(const char *icon, uint32_t position, uint32_t creation, const char *cursor)
{
    vg_mode_row r{};
    r.icon = icon;
    r.flags = slot(position) | creation;
    r.cursor = cursor;
    return r;
}

struct model_mode_list {
    vg_mode_row rows[DME_MODE_COUNT]{};
    model_mode_list()
    {
        for (int i = 0; i < DME_MODE_COUNT && i < VG_MODE_ROWS; ++i)
            rows[i] = hfkmls[i];
        // The library's modes stand off the palette: only the diagram's tools are on it.
        for (int i = 0; i < 36; ++i)
            rows[i].flags = (rows[i].flags & 0xFFFFFF) | kNoSlot;
        rows[12] = palette_row("<hasquel>vgmigs", 0, 0, "default");
        rows[12].sticky = 1;
        rows[18].flags = slot(1);
        rows[18].cursor = "crosshair";
        rows[36] = palette_row("ymdq", 2, kCreation, "crosshair");
        rows[37] = palette_row("ymdl", 3, kCreation, "default");
        rows[38] = palette_row("ymdsc", 4, kCreation, "crosshair");
        rows[39] = palette_row(nullptr, 255, 0, "default");
        rows[40] = palette_row("ymdx", 7, kCreation, "crosshair");
        rows[41] = palette_row("ymdfc", 5, kCreation, "crosshair");
        rows[42] = palette_row("ymdpc", 6, kCreation, "crosshair");
        rows[43] = palette_row(nullptr, 255, 0, "crosshair");
    }
};

// The palette's cells in slot order: the mode each makes current, read from the mode list.
struct palette_cells {
    int32_t tools[DME_PALETTE_SLOTS];
    palette_cells()
    {
        uint8_t count = 0;
        const vg_mode_row *modes = dme_mode_list(&count);
        for (int32_t mode = 0; mode < count; ++mode)
            if (const uint32_t position = modes[mode].flags >> 24; position < DME_PALETTE_SLOTS)
                tools[position] = mode;
    }
};

const palette_cells &cells()
{
    static const palette_cells table;
    return table;
}

constexpr int32_t kCellSize = 32;

void frame_rect(ut_context *tk, int x, int y, int w, int h)
{
    const ui_rect r{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    uiort(tk, &r);
}

void text(ut_context *tk, const char *s, int x, int y)
{
    uiotxs(tk, s, static_cast<int32_t>(std::char_traits<char>::length(s)), int16_t(x), int16_t(y));
}

// Each cell's picture in a 24-pixel square at (x, y).
void draw_picture(ut_context *tk, int32_t tool, int x, int y)
{
    switch (tool) {
    case DME_TOOL_SELECT: {
        const ui_point arrow[7] = {{int16_t(x + 6), int16_t(y + 3)},   {int16_t(x + 6), int16_t(y + 20)},
                                   {int16_t(x + 10), int16_t(y + 15)}, {int16_t(x + 14), int16_t(y + 22)},
                                   {int16_t(x + 16), int16_t(y + 21)}, {int16_t(x + 12), int16_t(y + 14)},
                                   {int16_t(x + 18), int16_t(y + 14)}};
        uiofpg(tk, arrow, 7);
        break;
    }
    case DME_TOOL_MAGNIFY: lay_palette_picture(tk, uint8_t(DME_TOOL_MAGNIFY), x, y); break;
    case DME_TOOL_QUERY: {
        const ui_rect r{int16_t(x + 2), int16_t(y + 6), 20, 12};
        const ui_corner c{6, 6};
        uiorrt(tk, &r, &c);
        text(tk, "Q", x + 8, y + 16);
        break;
    }
    case DME_TOOL_LINK:
        frame_rect(tk, x + 1, y + 3, 8, 7);
        frame_rect(tk, x + 15, y + 14, 8, 7);
        uiolin(tk, int16_t(x + 9), int16_t(y + 6), int16_t(x + 12), int16_t(y + 6));
        uiolin(tk, int16_t(x + 12), int16_t(y + 6), int16_t(x + 12), int16_t(y + 17));
        uiolin(tk, int16_t(x + 12), int16_t(y + 17), int16_t(x + 15), int16_t(y + 17));
        break;
    case DME_TOOL_SUMMARY:
    case DME_TOOL_FORMULA:
    case DME_TOOL_PLACEHOLDER:
        frame_rect(tk, x + 2, y + 5, 20, 14);
        text(tk, tool == DME_TOOL_SUMMARY ? "S" : tool == DME_TOOL_FORMULA ? "F" : "P", x + 8, y + 16);
        break;
    case DME_TOOL_CROSS_PRODUCT:
        frame_rect(tk, x + 2, y + 3, 20, 18);
        uiolin(tk, int16_t(x + 2), int16_t(y + 3), int16_t(x + 22), int16_t(y + 21));
        uiolin(tk, int16_t(x + 22), int16_t(y + 3), int16_t(x + 2), int16_t(y + 21));
        break;
    default: break;
    }
}

dme_rect normalised(dme_point a, dme_point b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// A failure a tool met is told once and goes, so that the editor goes on.
void settle(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
}

}  // namespace

bool dme_define_after_create(dme_state *state)
{
    return !(prefs_flags(state->rc) & 0x8);
}

const vg_mode_row *dme_mode_list(uint8_t *count)
{
    static const model_mode_list list;
    if (count)
        *count = DME_MODE_COUNT;
    return list.rows;
}

int32_t dme_palette_tool_at(int32_t y)
{
    const int32_t cell = y / kCellSize;
    return y >= 0 && cell < DME_PALETTE_SLOTS ? cells().tools[cell] : -1;
}

void dme_palette_draw(dme_state *state, int32_t tool, int32_t width, int32_t height)
{
    ut_context *tk = toolkit(state->rc);
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    uigrst(tk, 1);
    uigrsf(tk, state->pixels[1]);
    const ui_rect all{0, 0, int16_t(width), int16_t(height)};
    uiofrt(tk, &all);
    // The palette's letters keep their size whatever the diagram's zoom.
    if (!state->palette_font)
        state->palette_font = state->zoom == 0 && state->font_zoom == 0
                                  ? state->column_font
                                  : shell_lookup_resource_font(state->rc, "ymbf_column", 0, nullptr);
    if (state->palette_font)
        uigrsn(tk, state->palette_font);
    for (int32_t i = 0; i < DME_PALETTE_SLOTS; ++i) {
        const int y = static_cast<int>(i) * kCellSize;
        const int32_t cell_tool = cells().tools[i];
        const bool current = cell_tool == tool;
        // The current tool's cell is shown pressed: dark, with its picture light.
        uigrsf(tk, current ? state->pixels[0] : state->pixels[1]);
        const ui_rect cell{2, int16_t(y + 2), int16_t(kCellSize - 4), int16_t(kCellSize - 4)};
        uiofrt(tk, &cell);
        uigrsf(tk, current ? state->pixels[1] : state->pixels[0]);
        uigrsb(tk, current ? state->pixels[0] : state->pixels[1]);
        draw_picture(tk, cell_tool, 4, y + 4);
        uigrsf(tk, state->pixels[0]);
        frame_rect(tk, 2, y + 2, kCellSize - 4, kCellSize - 4);
    }
    uigrsf(tk, state->pixels[0]);
    uiolin(tk, int16_t(width - 1), 0, int16_t(width - 1), int16_t(height));
}

int32_t dme_column_tool_event(dme_state *state, int32_t tool, int32_t event, dme_point start, dme_point end)
{
    if (event != UIEV_BUTTON_UP)
        return 0;
    // In a group box the column joins that group at the row pressed; elsewhere it is a
    // report-level column in the box drawn.
    dme_object *hit = dme_object_at(state, end);
    defhandle *column = nullptr;
    if (hit && hit->cls == DME_GROUP) {
        // The new column follows the row pressed.
        const int32_t row = dme_group_hit_column(state, hit, end, 0, 0);
        if (row >= 0)
            dme_select_column_row(state, hit, row - static_cast<dme_group_record *>(hit->record)->first_visible, 0);
        const int32_t code = tool == DME_TOOL_SUMMARY ? 32 : tool == DME_TOOL_FORMULA ? 35 : 36;
        dme_new_column_record *record = &dme_begin_command(state, code)->column;
        if (int32_t status = dme_new_group_column(state, code, hit, record))
            return status;
        column = record->column;
    } else {
        dme_object *box = nullptr;
        if (int32_t status = dme_create_tool_finish(state, tool, normalised(start, end), &box))
            return status;
        if (box && box->record) {
            column = static_cast<dme_column_record *>(box->record)->definition;
            dme_begin_command(state, 34)->objects.push_back(box);
        }
    }
    if (column && dme_define_after_create(state))
        dmd_open_object_dialog(state, nullptr, column);
    return 0;
}

int32_t dme_tool_event(dme_state *state, int32_t tool, const ui_event *event, dme_point point, dme_tool_gesture *gesture)
{
    run_context *rc = state->rc;
    const int32_t code = static_cast<int32_t>(event->word[0]);
    if (tool == DME_TOOL_MAGNIFY) {
        if (code == UIEV_BUTTON_UP)
            dme_zoom_command(state, (uint32_t(event->word[6]) & 1u) != 0, point);
        settle(rc);
        return 0;
    }
    if (tool == DME_TOOL_LINK) {
        // The link tool draws a rubber line from its press to the pointer; with Shift held
        // the line keeps to the nearest of the horizontal, the vertical and the diagonals.
        if (code != UIEV_BUTTON_DOWN && gesture->active)
            point = dme_link_line_constrain(gesture->start, point, (uint32_t(event->word[6]) & 1u) != 0);
        if (code == UIEV_BUTTON_DOWN)
            dme_link_line_init(state, gesture, point);
        else if (code == UIEV_MOTION)
            dme_link_line_change(state, gesture, point);
        else if (code == UIEV_BUTTON_UP)
            dme_link_line_finish(state, gesture, point);
        settle(rc);
        return code == UIEV_BUTTON_UP;
    }
    if (code == UIEV_BUTTON_DOWN) {
        *gesture = {true, point, point};
        return 0;
    }
    if (!gesture->active)
        return 0;
    gesture->end = point;
    if (code != UIEV_BUTTON_UP)
        return 0;
    gesture->active = false;
    if (tool == DME_TOOL_SUMMARY || tool == DME_TOOL_FORMULA || tool == DME_TOOL_PLACEHOLDER) {
        dme_column_tool_event(state, tool, code, gesture->start, gesture->end);
    } else {
        dme_object *box = nullptr;
        dme_create_tool_finish(state, tool, normalised(gesture->start, gesture->end), &box);
        if (box) {
            // The new query, or the cross-product group with its members, is the command's.
            dme_pending_command *command = dme_begin_command(state, 34);
            if (tool == DME_TOOL_CROSS_PRODUCT && box->cls == DME_GROUP)
                command->created = {0, static_cast<dme_group_record *>(box->record)->definition, box, 1};
            else
                command->objects.push_back(box);
        }
        // A query is made to be given its statement, a cross product its settings: its
        // dialog opens.
        if (box && (tool == DME_TOOL_QUERY || tool == DME_TOOL_CROSS_PRODUCT) && !(rc->pending_flags & ERR_PENDING_SET) &&
            dme_define_after_create(state))
            dmd_open_object_dialog(state, box, nullptr);
    }
    settle(rc);
    return 1;
}

dme_point dme_link_line_constrain(dme_point start, dme_point point, int32_t constrained)
{
    if (!constrained)
        return point;
    // A link line parts the three directions more finely than a column drag: 0.2414.
    int64_t dx = int64_t(point.x) - start.x, dy = int64_t(point.y) - start.y;
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    if (ax * 10000 < ay * 2414) {
        dx = 0;
    } else if (ay * 10000 < ax * 2414) {
        dy = 0;
    } else {
        const bool same_sign = (dx >= 0) == (dy >= 0);
        dy = same_sign ? dx : -dx;
    }
    return {static_cast<int32_t>(start.x + dx), static_cast<int32_t>(start.y + dy)};
}

void dme_link_line_init(dme_state *state, dme_tool_gesture *gesture, dme_point point)
{
    *gesture = {true, point, point, true};
    dme_link_tool_event(state, UIEV_BUTTON_DOWN, point);
}

void dme_link_line_change(dme_state *, dme_tool_gesture *gesture, dme_point point)
{
    if (gesture->active)
        gesture->end = point;
}

int32_t dme_link_line_finish(dme_state *state, dme_tool_gesture *gesture, dme_point point)
{
    gesture->active = false;
    return dme_link_tool_event(state, UIEV_BUTTON_UP, point);
}

void dme_link_line_track(dme_state *state, const dme_tool_gesture *gesture)
{
    ut_context *tk = toolkit(state->rc);
    const dme_view &v = state->transform;
    auto px = [&](dme_point p) {
        return ui_point{int16_t((int64_t(p.x) - v.origin_x) * v.num / v.den), int16_t((int64_t(p.y) - v.origin_y) * v.num / v.den)};
    };
    const ui_point a = px(gesture->start), b = px(gesture->end);
    uigrsf(tk, state->pixels[0]);
    uiolin(tk, a.x, a.y, b.x, b.y);
}

int32_t dme_move_tool_finish(dme_state *state, dme_object *box, dme_point offset, const std::vector<dme_object *> *selected)
{
    // A nudge under the drag threshold moves nothing.
    if (!box || (std::abs(offset.x) < DME_DRAG_THRESHOLD && std::abs(offset.y) < DME_DRAG_THRESHOLD))
        return 0;
    dme_repaint_rect(state, box->bounds);
    int32_t status = 0;
    if (box->cls == DME_QUERY) {
        status = dme_query_move(state, box, offset);
    } else if (box->cls == DME_GROUP) {
        status = dme_group_move(state, box, offset, selected);
    } else if (box->cls == DME_COLUMN || box->cls == DME_PARAMETER) {
        box->rect.x += offset.x;
        box->rect.y += offset.y;
        status = dme_box_bounds(state, box, 3);
    }
    state->changed = 1;
    dme_repaint_rect(state, box->bounds);
    return status;
}

void dme_tool_draw_gesture(dme_state *state, const dme_tool_gesture *gesture)
{
    if (!gesture->active)
        return;
    if (gesture->line) {
        dme_link_line_track(state, gesture);
        return;
    }
    ut_context *tk = toolkit(state->rc);
    const dme_view &v = state->transform;
    const dme_rect r = normalised(gesture->start, gesture->end);
    const int x = int((int64_t(r.x) - v.origin_x) * v.num / v.den), y = int((int64_t(r.y) - v.origin_y) * v.num / v.den);
    const int w = int(int64_t(r.w) * v.num / v.den), h = int(int64_t(r.h) * v.num / v.den);
    uigrsf(tk, state->pixels[0]);
    frame_rect(tk, x, y, std::max(w, 1), std::max(h, 1));
}
