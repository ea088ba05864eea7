// Outliner panes: one to eight views onto the one content plane, each a frame holding a drawn
// content view and two scroll bars; the split handles and the bars between panes that split,
// move and join them; resizing; scroll positions kept as a 32-bit base plus a 16-bit origin,
// so that trees taller than toolkit coordinates reach still scroll to their end.
//
// Entry points: vusksc, vusksd, vuskusc, vuskac, vuskas, vuskeup, vuskrz, vuskosf, vusklc, vuskodl,
// vuskar, vuskesb, vuskfp.
#include "outliner_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vusk {
namespace {

// Builds the attributes for a view that is created already mapped. Sizes are raised to at least 1,
// so a pane narrower than its scroll bar still yields a creatable view, and every number is
// narrowed to 16 bits on the way.
ui_view_attrs placed(int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE | UIVA_EVENT_MASK | UIVA_MASK2;
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = int16_t(std::max(width, 1));
    a.height = int16_t(std::max(height, 1));
    a.event_mask = 0xF;
    a.mask2 = UIVA2_MAPPED;
    a.mapped = 1;
    return a;
}

// Changes position and size only; the mapped state and the callback stay as they are, because the
// mask leaves them out. A null view is skipped, so callers may pass pointers that forget_view has
// cleared.
void move_view(ut_context *context, ui_view *view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!view)
        return;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = int16_t(std::max(width, 1));
    a.height = int16_t(std::max(height, 1));
    uivws(context, view, &a);
}

void show(ut_context *context, ui_view *view, bool on)
{
    if (!view)
        return;
    ui_view_attrs a{};
    a.mask = UIVA_MASK2;
    a.mask2 = UIVA2_MAPPED;
    a.mapped = on ? 1 : 0;
    uivws(context, view, &a);
}

// The real offset is the sum of both parts and is zero or negative once clamped. A content
// coordinate plus the offset gives the place in the pane: content y 500 at offset -300 shows at
// 200. Code that needs a position must use the sum, never base or origin alone.
int32_t offset_x(const vusk_pane &p) { return p.base_x + p.origin_x; }
int32_t offset_y(const vusk_pane &p) { return p.base_y + p.origin_y; }

// Lays the content view and the bars out inside a pane's frame.
void lay_out_pane(ut_context *context, vusk_outliner *o, vusk_pane &p)
{
    // The frame is placed in the outliner's view, the other three relative to the frame. A 200 by
    // 100 pane with 16-pixel bars gets a 184 by 84 content view, and the 16 by 16 corner stays
    // empty. The visible sizes in the record are not touched here, so vuskeup has to follow.
    const int16_t bar = o->bar_thickness;
    move_view(context, p.scrolled, p.x, p.y, p.width, p.height);
    move_view(context, p.content, 0, 0, p.width - bar, p.height - bar);
    move_view(context, p.vertical_bar, p.width - bar, 0, bar, p.height - bar);
    move_view(context, p.horizontal_bar, 0, p.height - bar, p.width - bar, bar);
}

// Sets a pane's offset in one direction through the splitting helper: true when the base moved.
bool set_offset(vusk_pane &p, bool vertical, int32_t view_length, int32_t wanted, int32_t content_length)
{
    // References are bound so that vuskuco can rewrite base and origin together. The callers here
    // pass an offset that clamp_offset has already limited, and ignore the result because they
    // repaint the pane anyway.
    int32_t &base = vertical ? p.base_y : p.base_x;
    int16_t &origin = vertical ? p.origin_y : p.origin_x;
    return vuskuco(&base, &origin, view_length, wanted, content_length) != 0;
}

// Both margins count as content, so a pane can scroll until the far margin shows. The clamping and
// the scroll bar ranges must use these same totals, or the bar's end and the scroll's end would
// differ.
int32_t total_width(const vusk_outliner *o) { return o->topleftx + o->botxright + o->content_width; }
int32_t total_height(const vusk_outliner *o) { return o->toplefty + o->botyright + o->content_height; }

// The offset that keeps the content's far edge at or beyond the pane's edge, and 0 when the
// content fits.
int32_t clamp_offset(int32_t offset, int32_t visible, int32_t total)
{
    if (total < visible)
        return 0;
    // With 100 visible of 250 in total the allowed range is -150 to 0: a wanted -200 becomes -150
    // and a wanted 20 becomes 0.
    return std::min<int32_t>(0, std::max<int32_t>(offset, visible - total));
}

int content_handler(ut_context *context, ui_event *event, void *user);
int bar_handler(ut_context *context, ui_event *event, void *user);

// A separator belongs to the pane before it, so the result i means the bar between panes i and i +
// 1. The two split handles belong to no pane and give -1.
int pane_of_bar(const vusk_outliner *o, ui_view *bar)
{
    for (int i = 0; i < o->pane_count; ++i)
        if (o->panes[i].separator == bar)
            return i;
    return -1;
}

// The split direction is 1 for panes side by side, 2 for panes stacked, and 0 while there is a
// single unsplit pane. Code that asks only this question treats 0 like stacked.
bool side_by_side(const vusk_outliner *o) { return o->split_direction == 1; }


// Pane i ends at P; the rest, P + 5 to end, goes to a new pane after it (split) or to pane
// i + 1 (move). False when either part would be too small.
bool move_boundary(ut_context *context, vusk_outliner *o, int i, int32_t P, bool split)
{
    vusk_pane &p = o->panes[i];
    const bool across = side_by_side(o);
    const int32_t start = across ? p.x : p.y;
    // On a split this is the same pane as p, so its end must be computed before p is made smaller
    // below.
    const vusk_pane &far = split ? p : o->panes[i + 1];
    const int32_t end = across ? far.x + far.width : far.y + far.height;
    const int32_t minimum = o->vsbincrement + o->vertical_bar_width;
    // The bar takes its thickness out of the space: a pane from 10 to 310 cut at 110 with a
    // 5-pixel bar leaves 100 and 195. The test that follows comes before any change, so a refused
    // position leaves the panes as they were. A part exactly at the minimum is refused too.
    const int32_t first = P - start, second = end - (P + VUSK_BAR);
    const int32_t other = across ? p.height : p.width;
    if (first <= minimum || second <= minimum || other <= minimum)
        return false;
    ui_rect rest = across ? ui_rect{int16_t(P + VUSK_BAR), p.y, int16_t(second), p.height}
                          : ui_rect{p.x, int16_t(P + VUSK_BAR), p.width, int16_t(second)};
    if (across)
        p.width = int16_t(first);
    else
        p.height = int16_t(first);
    // The order matters: vuskeup reads the frame's size back from the toolkit, so the frame must
    // have its new size first.
    lay_out_pane(context, o, p);
    vuskeup(context, o, i);
    if (split) {
        // Pane i's old separator stands at the far end of the area being divided, so after the
        // split it belongs to the new pane, and pane i gets a fresh bar at P. If pane i was the
        // last one the old separator is null, and the new last pane rightly carries none.
        ui_view *old_separator = p.separator;
        const int index = vusksc(context, o, &rest, i);
        if (index >= VUSK_PANES)
            return true;
        o->panes[index].separator = old_separator;
        const int32_t length = across ? o->view_height - o->pane_top : o->view_width - VUSK_BAR;
        o->panes[i].separator = vusklc(context, o, P, length);
    } else {
        // A move creates no view; the neighbour takes over the rest rectangle and keeps its own
        // scroll offset. It is laid out and measured again just like pane i.
        vusk_pane &q = o->panes[i + 1];
        q.x = rest.x;
        q.y = rest.y;
        q.width = rest.width;
        q.height = rest.height;
        lay_out_pane(context, o, q);
        vuskeup(context, o, i + 1);
        if (p.separator)
            move_view(context, p.separator, across ? P : o->pane_left, across ? o->pane_top : P,
                      across ? VUSK_BAR : p.width, across ? p.height : VUSK_BAR);
    }
    return true;
}

void release_bar(ut_context *context, vusk_outliner *o, ui_view *bar, int32_t x, int32_t y)
{
    const bool handle = bar == o->vertical_handle || bar == o->horizontal_handle;
    const bool across = side_by_side(o);
    // Only the coordinate across the bars counts, already in the outliner view's coordinates, the
    // same ones the pane positions use.
    const int32_t P = across ? x : y;
    const int before = o->pane_count;
    // A handle splits whichever pane lies under the release point. The ranges are half open and
    // leave out the bars between panes, so a release on such a bar, or outside all panes, splits
    // nothing.
    if (handle) {
        for (int i = 0; i < o->pane_count; ++i) {
            const vusk_pane &p = o->panes[i];
            const int32_t start = across ? p.x : p.y, end = start + (across ? p.width : p.height);
            if (P >= start && P < end) {
                move_boundary(context, o, i, P, true);
                break;
            }
        }
    } else if (int i = pane_of_bar(o, bar); i >= 0 && i + 1 < o->pane_count) {
        // Dragging a bar past the far end of the following pane removes that pane, and dragging it
        // before the start of the preceding one removes that one instead. Anything between only
        // moves the boundary. These references must not be used after vusksd, which shifts the
        // array.
        const vusk_pane &p = o->panes[i], &q = o->panes[i + 1];
        const int32_t q_end = across ? q.x + q.width : q.y + q.height;
        const int32_t p_start = across ? p.x : p.y;
        if (P > q_end)
            vusksd(context, o, i + 1);
        else if (P < p_start)
            vusksd(context, o, i);
        else
            move_boundary(context, o, i, P, false);
    }
    // Pressing a handle with one pane sets a direction before it is known whether a split will
    // happen. If the drag ended without one, or joined the last two panes, the direction goes back
    // to 0 so that draw_bar can offer both handles again.
    if (o->pane_count <= before && o->pane_count == 1)
        o->split_direction = 0;
    draw_bar(context, o, o->vertical_handle);
    draw_bar(context, o, o->horizontal_handle);
    vuskosf(context, o);
}

int bar_handler(ut_context *context, ui_event *event, void *user)
{
    auto *o = static_cast<vusk_outliner *>(user);
    auto *bar = reinterpret_cast<ui_view *>(event->word[1]);
    // Handled before the position is read, because the view is on its way out; all that is left to
    // do is to drop the pointers to it.
    if (event->word[0] == UIEV_DESTROY) {
        forget_view(o, bar);
        return 0;
    }
    // Event coordinates are relative to the bar, so the bar's own position is added to get
    // outliner coordinates: a bar at x 120 with an event at 7 gives 127. The casts to signed 16
    // bits keep points left of or above the bar negative.
    ui_view_attrs at{};
    at.mask = UIVA_POSITION | UIVA_SIZE;
    uivwg(context, bar, &at);
    switch (event->word[0]) {
    case UIEV_BUTTON_DOWN:
        // A second button pressed during a drag is swallowed, so it cannot replace the recorded
        // button and starting point.
        if (o->button_down)
            return 1;
        o->pressed_button = int32_t(event->word[4]);
        o->click_count = int32_t(event->word[5]);
        o->press_x = o->current_x = int16_t(event->word[2]) + at.x;
        o->press_y = o->current_y = int16_t(event->word[3]) + at.y;
        o->button_down = o->split_dragging = 1;
        o->dragged_bar = bar;
        o->selection_mode = 1;
        // With one pane the pressed handle decides how the panes will lie. Once there are several
        // the direction is fixed, since all of them share it.
        if (o->pane_count == 1)
            o->split_direction = bar == o->vertical_handle ? 1 : 2;
        return 1;
    case UIEV_MOTION:
        if (o->button_down) {
            o->current_x = int16_t(event->word[2]) + at.x;
            o->current_y = int16_t(event->word[3]) + at.y;
        }
        return 1;
    case UIEV_BUTTON_UP:
        // Only the button and the bar that began the drag may end it; other releases are swallowed
        // and the drag goes on.
        if (o->button_down && int32_t(event->word[4]) == o->pressed_button && o->dragged_bar == bar) {
            const int32_t x = int16_t(event->word[2]) + at.x, y = int16_t(event->word[3]) + at.y;
            // The drag state is cleared before release_bar runs: draw_bar leaves the handles where
            // they are while split_dragging is set, and vusksd may destroy this very bar.
            o->button_down = o->split_dragging = 0;
            o->dragged_bar = nullptr;
            o->click_count = 0;
            release_bar(context, o, bar, x, y);
        }
        return 1;
    case UIEV_EXPOSE:
        draw_bar(context, o, bar);
        return 1;
    default:
        return 0;
    }
}

int content_handler(ut_context *context, ui_event *event, void *user)
{
    auto *o = static_cast<vusk_outliner *>(user);
    if (event->word[0] == UIEV_DESTROY) {
        forget_view(o, reinterpret_cast<ui_view *>(event->word[1]));
        return 0;
    }
    // The slot is looked up for each event instead of being kept with the view, because inserting
    // or removing a pane shifts the slots. The callback's user data is the outliner, not the pane.
    const int pane = pane_of_view(o, reinterpret_cast<ui_view *>(event->word[1]));
    if (pane < 0)
        return 0;
    switch (event->word[0]) {
    case UIEV_EXPOSE: {
        // Each word packs two signed 16-bit values, the first in the low half: 0x00140005 in the
        // first word means x 5 and y 20. The second word holds width and height the same way.
        const ui_rect damage{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                             int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
        expose_pane(context, o, pane, &damage);
        return 1;
    }
    case UIEV_SCROLL: {
        vusk_pane &p = o->panes[pane];
        const bool vertical = event->word[2] == 0;
        // The scale is bar units per pixel, so dividing by it undoes what vuskusc did when it set
        // the thumb. At scale 0.5 a thumb value of 100 means 200 pixels, which becomes the offset
        // -200.
        const double scale = vertical ? o->vertical_scale : o->horizontal_scale;
        const int32_t wanted = -int32_t(std::lround(int16_t(event->word[5]) / scale));
        const int32_t visible = vertical ? p.visible_height : p.visible_width;
        const int32_t total = vertical ? total_height(o) : total_width(o);
        // the content view paints at the pane's offset itself, so any move repaints it whole
        set_offset(p, vertical, visible, clamp_offset(wanted, visible, total), total);
        uivwad(context, p.content, nullptr);
        return 1;
    }
    default:
        return vusked(context, event, o);
    }
}

}  // namespace

int pane_of_view(const vusk_outliner *o, ui_view *content)
{
    for (int i = 0; i < o->pane_count; ++i)
        if (o->panes[i].content == content)
            return i;
    return -1;
}

// Adds the index check that vuskas leaves to its caller; an index outside the current panes does
// nothing.
void scroll_to(ut_context *context, vusk_outliner *o, int pane, const vusk_rect *rect)
{
    if (pane >= 0 && pane < o->pane_count)
        vuskas(context, o, pane, rect);
}

int create_first_pane(ut_context *context, vusk_outliner *o)
{
    int32_t bar = 0;
    uiwnqv(context, nullptr, nullptr, nullptr, &bar, nullptr);
    // The bar thickness must be known before the first pane is built, because vusksc sizes the
    // content view with it. A toolkit answer of zero or less falls back to 16.
    o->bar_thickness = int16_t(bar > 0 ? bar : 16);
    ui_rect area{o->pane_left, o->pane_top, int16_t(o->view_width - o->pane_left), int16_t(o->view_height - o->pane_top)};
    // Template -1 means there is no pane to take offsets from, so the first pane starts at the top
    // left of the content.
    if (vusksc(context, o, &area, -1) >= VUSK_PANES)
        return 1;
    o->current_pane = 0;
    // vusklc reads the split direction to choose a bar's orientation, so it is set to 1 for the
    // upright handle and to 2 for the level one, then to 0 because nothing is split yet.
    o->split_direction = 1;
    o->vertical_handle = vusklc(context, o, 0, o->panes[0].height - VUSK_BAR);
    o->split_direction = 2;
    o->horizontal_handle = vusklc(context, o, o->pane_top - VUSK_BAR, o->panes[0].width);
    o->split_direction = 0;
    // Drawing waits until both handles have been created, as draw_bar does nothing while either is
    // missing.
    draw_bar(context, o, o->vertical_handle);
    draw_bar(context, o, o->horizontal_handle);
    return o->vertical_handle && o->horizontal_handle ? 0 : 1;
}

// The toolkit destroys the pane views with the outliner's own; what goes with the record is
// their way back to it. A view destroyed before the outliner has taken itself out already
// (forget_view), and the in-place editors may go after the record.
void destroy_panes(ut_context *context, vusk_outliner *o)
{
    // Only the callback is named in the mask, and it is set to null. Each callback carries the
    // outliner pointer, so an event arriving after the record is freed would otherwise use a dead
    // pointer.
    ui_view_attrs none{};
    none.mask = UIVA_CALLBACK;
    for (int i = 0; i < o->pane_count; ++i) {
        const vusk_pane &p = o->panes[i];
        for (ui_view *v : {p.content, p.separator, p.field, p.poplist, p.combo, p.button})
            if (v)
                uivws(context, v, &none);
    }
    for (ui_view *v : {o->vertical_handle, o->horizontal_handle})
        if (v)
            uivws(context, v, &none);
    o->pane_count = 0;
    o->vertical_handle = o->horizontal_handle = nullptr;
}

void forget_view(vusk_outliner *o, const ui_view *view)
{
    for (int i = 0; i < o->pane_count; ++i) {
        vusk_pane &p = o->panes[i];
        // Addresses of the fields are walked so that the matching pointer itself can be cleared.
        // The pane stays in the array with a null view, which is why show and move_view accept
        // null.
        for (ui_view **v : {&p.content, &p.separator, &p.field, &p.poplist, &p.combo, &p.button})
            if (*v == view)
                *v = nullptr;
    }
    for (ui_view **v : {&o->vertical_handle, &o->horizontal_handle})
        if (*v == view)
            *v = nullptr;
}

// Places a bar or handle and hides the handles that cannot split now; the bars of this
// toolkit paint themselves in the outliner's foreground.
void draw_bar(ut_context *context, vusk_outliner *o, ui_view *bar)
{
    if (!o->view || !o->vertical_handle || !o->horizontal_handle || !bar)
        return;
    // Both handles disappear when splitting is off or the array is full. Otherwise only the handle
    // matching the present direction stays visible, so side by side and stacked panes never mix.
    const bool all_hidden = !o->splitmode || o->pane_count >= VUSK_PANES;
    if (bar == o->vertical_handle) {
        show(context, bar, !all_hidden && o->split_direction != 2);
        if (!o->split_dragging)
            move_view(context, bar, 0, o->pane_top, VUSK_BAR, o->view_height - o->pane_top);
    } else if (bar == o->horizontal_handle) {
        show(context, bar, !all_hidden && o->split_direction != 1);
        if (!o->split_dragging)
            move_view(context, bar, VUSK_BAR, o->pane_top - VUSK_BAR, o->view_width - VUSK_BAR, VUSK_BAR);
    }
    // A result of 0 means drawing has begun, and only then may it be ended with uivwde. The grey
    // colour is used if there is one, otherwise the foreground.
    if (uivwdb(context, bar) == 0) {
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        uivwg(context, bar, &size);
        ui_rect all{0, 0, int16_t(size.width - 1), int16_t(size.height - 1)};
        uigrsf(context, o->grey >= 0 ? o->grey : o->foreground);
        vuskar(context, &all, 1);
        uivwde(context);
    }
}

}  // namespace vusk

using namespace vusk;

extern "C" {

int vusksc(ut_context *context, vusk_outliner *o, const ui_rect *rect, int template_pane)
{
    if (o->pane_count >= VUSK_PANES)
        return VUSK_PANES;
    const bool across = side_by_side(o);
    // Panes are kept sorted by x or y, since the separators, vuskrz and vusksd rely on array
    // neighbours being neighbours on screen. The new pane goes before the first one that starts
    // later, or at the end.
    int slot = o->pane_count;
    for (int i = 0; i < o->pane_count; ++i)
        if (across ? rect->x < o->panes[i].x : rect->y < o->panes[i].y) {
            slot = i;
            break;
        }
    // Copied by value, because the shift below moves the array entries and the template's slot may
    // change.
    vusk_pane templ{};
    if (template_pane >= 0 && template_pane < o->pane_count)
        templ = o->panes[template_pane];
    // Runs from the top down so that no entry is overwritten before it has been moved. The two
    // node arrays run parallel to the panes and must shift with them.
    for (int i = o->pane_count; i > slot; --i) {
        o->panes[i] = o->panes[i - 1];
        o->pane_top_node[i] = o->pane_top_node[i - 1];
        o->pane_previous_node[i] = o->pane_previous_node[i - 1];
    }
    o->pane_top_node[slot] = o->pane_previous_node[slot] = nullptr;
    ++o->pane_count;
    // Keeps the current pane the same pane after the shift: with pane 2 current, splitting pane 0
    // inserts at slot 1, and the current index becomes 3.
    if (o->current_pane >= slot && o->pane_count > 1 && template_pane >= 0 && o->current_pane != template_pane)
        ++o->current_pane;
    vusk_pane &p = o->panes[slot];
    std::memset(&p, 0, sizeof p);
    p.x = rect->x;
    p.y = rect->y;
    p.width = rect->width;
    p.height = rect->height;
    ui_view_attrs frame = placed(p.x, p.y, p.width, p.height);
    p.scrolled = uivwc(context, uidnvc(), o->view, &frame, nullptr);
    if (!p.scrolled)
        return VUSK_PANES;
    ui_view_attrs content = placed(0, 0, p.width - o->bar_thickness, p.height - o->bar_thickness);
    content.mask |= UIVA_CALLBACK | UIVA_FLAG_A | UIVA_FOREGROUND | UIVA_BACKGROUND;
    content.callback = content_handler;
    content.user_data = o;
    content.foreground = o->foreground;
    content.background = o->background;
    content.flag_a = 1;
    // The content view is a child of the frame and is created before the scroll bars, because both
    // bars name it as the view they scroll.
    p.content = uivwc(context, uidnvc(), p.scrolled, &content, nullptr);
    ui_scrollbar_attrs vertical{};
    vertical.mask = 0x80 | 0x8;
    vertical.scrollee = p.content;
    ui_view_attrs vplace = placed(p.width - o->bar_thickness, 0, o->bar_thickness, p.height - o->bar_thickness);
    p.vertical_bar = uisbc(context, p.scrolled, &vplace, &vertical);
    ui_scrollbar_attrs horizontal = vertical;
    horizontal.horizontal = 1;
    ui_view_attrs hplace = placed(0, p.height - o->bar_thickness, p.width - o->bar_thickness, o->bar_thickness);
    p.horizontal_bar = uisbc(context, p.scrolled, &hplace, &horizontal);
    // Must be set before vuskeup, which subtracts them from the frame's size to find the visible
    // area.
    o->vertical_bar_width = o->bar_thickness;
    o->horizontal_bar_height = o->bar_thickness;
    if (template_pane >= 0) {
        p.base_x = templ.base_x;
        p.origin_x = templ.origin_x;
        p.base_y = templ.base_y;
        p.origin_y = templ.origin_y;
        // A pane made below another continues where the upper one stops: an upper pane at offset
        // -50 and 100 high gives -150, subject to clamping. The visible height is worked out here
        // because the record's own is still 0 until vuskeup runs. Side by side panes simply keep
        // the template's offsets.
        if (!across) {
            const int32_t visible = p.height - o->bar_thickness;
            set_offset(p, true, visible, clamp_offset(offset_y(p) - templ.height, visible, total_height(o)),
                       total_height(o));
        }
    }
    vuskeup(context, o, slot);
    vuskusc(context, o, 0);
    return slot;
}

void vusksd(ut_context *context, vusk_outliner *o, int index)
{
    // At least one pane always remains; a bad index or a request to remove the sole pane is
    // ignored.
    if (index < 0 || index >= o->pane_count || o->pane_count <= 1)
        return;
    const bool across = side_by_side(o);
    const bool last = index == o->pane_count - 1;
    vusk_pane &gone = o->panes[index];
    vusk_pane &heir = o->panes[last ? index - 1 : index + 1];
    // The heir gains the removed pane and the bar between them: 80 wide, next to a pane of 100 and
    // a 5-pixel bar, becomes 185. A following heir must also move back to the removed pane's
    // start, while a preceding one keeps its own.
    const int32_t grow = (across ? gone.width : gone.height) + VUSK_BAR;
    if (across) {
        if (!last)
            heir.x = gone.x;
        heir.width = int16_t(heir.width + grow);
    } else {
        if (!last)
            heir.y = gone.y;
        heir.height = int16_t(heir.height + grow);
    }
    // The bar to destroy is the one between the two panes, which is held by whichever comes first.
    // When the last pane goes, that is its predecessor, whose pointer must be cleared because it
    // stays.
    ui_view *bar = last ? o->panes[index - 1].separator : gone.separator;
    if (last)
        o->panes[index - 1].separator = nullptr;
    if (o->dragged_bar == bar)
        o->dragged_bar = nullptr;
    // The frame is remembered and the heir laid out before the shift, because gone and heir refer
    // to slots, not panes, and the loop below overwrites them.
    ui_view *scrolled = gone.scrolled;
    lay_out_pane(context, o, heir);
    for (int i = index; i + 1 < o->pane_count; ++i) {
        o->panes[i] = o->panes[i + 1];
        o->pane_top_node[i] = o->pane_top_node[i + 1];
        o->pane_previous_node[i] = o->pane_previous_node[i + 1];
    }
    --o->pane_count;
    // The freed slot is wiped so that no stale view pointers stay behind the end of the array.
    std::memset(&o->panes[o->pane_count], 0, sizeof(vusk_pane));
    o->pane_top_node[o->pane_count] = o->pane_previous_node[o->pane_count] = nullptr;
    o->current_pane = std::min(o->current_pane, o->pane_count - 1);
    for (int i = 0; i < o->pane_count; ++i)
        vuskeup(context, o, i);
    // The views are destroyed last, when the record no longer refers to them, so events sent
    // during destruction find no pane to act on.
    if (scrolled)
        uivwd(context, scrolled);
    if (bar)
        uivwd(context, bar);
    vuskosf(context, o);
}

int vuskeup(ut_context *context, vusk_outliner *o, int index)
{
    vusk_pane &p = o->panes[index];
    ui_view_attrs size{};
    size.mask = UIVA_POSITION | UIVA_SIZE;
    // The size comes from the toolkit, not from the record, so the caller must have placed the
    // frame first. The visible area is the frame less the bars and never below 0.
    uivwg(context, p.scrolled, &size);
    const int16_t w = int16_t(std::max(0, size.width - o->vertical_bar_width));
    const int16_t h = int16_t(std::max(0, size.height - o->horizontal_bar_height));
    // Compared before the new values are stored. When nothing changed and a pixmap exists, the
    // calls to vuskpc and vuskusc are skipped, so measuring all panes again costs little.
    const bool changed = w != p.visible_width || h != p.visible_height;
    p.visible_width = w;
    p.visible_height = h;
    p.content_x = size.x;
    p.content_y = size.y;
    if (changed || !o->pixmap) {
        vuskpc(context, o);
        vuskusc(context, o, 0);
    }
    return h;
}

int vuskusc(ut_context *context, vusk_outliner *o, int adjust)
{
    const int32_t tw = total_width(o), th = total_height(o);
    int status = 0;
    for (int i = 0; i < o->pane_count; ++i) {
        vusk_pane &p = o->panes[i];
        for (int vertical = 0; vertical < 2; ++vertical) {
            ui_view *bar = vertical ? p.vertical_bar : p.horizontal_bar;
            if (!bar)
                continue;
            // Scroll bars take 16-bit values, so pixels are multiplied by a scale. At 0.5, a total
            // of 60000 gives a maximum of 30000, 400 visible pixels give a thumb of 200, and an
            // offset of -10000 puts the thumb at 5000.
            const double scale = vertical ? o->vertical_scale : o->horizontal_scale;
            const int32_t visible = vertical ? p.visible_height : p.visible_width;
            const int32_t total = vertical ? th : tw;
            const int16_t increment = vertical ? o->vsbincrement : o->hsbincrement;
            ui_scrollbar_attrs a{};
            a.mask = 0x1 | 0x2 | 0x4 | 0x20 | 0x40;
            // Kept at 1 or more, since a small scale could otherwise round a step to 0 and the
            // arrows would not move.
            a.lineincrement = int16_t(std::max<long>(1, std::lround(increment * scale)));
            a.pageincrement = int16_t(std::max<long>(1, std::lround(visible * scale)));
            a.thumbsize = uint16_t(std::max<long>(1, std::lround(visible * scale)));
            a.minimum = 0;
            const bool enabled = visible < total;
            if (enabled) {
                a.maximum = int16_t(std::lround(total * scale));
                long position = std::lround(-(vertical ? offset_y(p) : offset_x(p)) * scale);
                // Rounding may push the thumb past the end, so it is held to the maximum less its
                // own size, then to 0 or more.
                position = std::min<long>(position, a.maximum - a.thumbsize);
                a.thumbvalue = int16_t(std::max<long>(0, position));
            } else {
                a.maximum = int16_t(std::lround(visible * scale));
                a.thumbvalue = 0;
            }
            // The first failure is remembered and returned, but the remaining bars are still
            // updated.
            if (int s = uisbs(context, bar, &a); s && !status)
                status = s;
            ui_view_attrs on{};
            on.mask = UIVA_ENABLED;
            on.enabled = enabled ? 1 : 0;
            uivws(context, bar, &on);
            // When the content now fits, a move by 0 lets vuskac pull the offset back to 0. Its
            // own calls to vuskusc pass adjust 0, so this does not recurse further.
            if (adjust && !enabled && o->root)
                vuskac(context, o, i, p.visible_width, p.visible_height, 0, 0);
        }
    }
    return status;
}

int32_t vuskac(ut_context *context, vusk_outliner *o, int index, int32_t vw, int32_t vh, int32_t dx, int32_t dy)
{
    vusk_pane &p = o->panes[index];
    // Positive deltas move the content right or down, towards its start. With 100 visible of 150,
    // offset -40 and a delta of -30, the offset stops at -50 and the move is -10, not -30. Drag
    // totals and the return value, which covers x only, use that real move.
    const int32_t before_x = offset_x(p), before_y = offset_y(p);
    const int32_t want_x = clamp_offset(before_x + dx, vw, total_width(o));
    const int32_t want_y = clamp_offset(before_y + dy, vh, total_height(o));
    set_offset(p, false, vw, want_x, total_width(o));
    set_offset(p, true, vh, want_y, total_height(o));
    const int32_t moved_x = offset_x(p) - before_x, moved_y = offset_y(p) - before_y;
    o->drag_scroll_x += moved_x;
    o->drag_scroll_y += moved_y;
    if (moved_x || moved_y) {
        uivwad(context, p.content, nullptr);
        // Deltas of 0 mean the offset was only corrected. If that shifted the pane, the head of
        // the selection is brought back into view; a real scroll leaves the selection alone.
        if (o->selection_head && !dx && !dy)
            vuskas(context, o, index, &o->selection_head->bounds);
        else
            vuskusc(context, o, 0);
    }
    return moved_x;
}

void vuskas(ut_context *context, vusk_outliner *o, int index, const vusk_rect *rect)
{
    vusk_pane &p = o->panes[index];
    const int32_t vw = p.visible_width, vh = p.visible_height;
    const int32_t ox = offset_x(p), oy = offset_y(p);
    int32_t nx = ox, ny = oy;
    // A rectangle taller than the pane counts as just as tall as the pane, so its top is what ends
    // up visible.
    const int32_t height = std::min(rect->height, vh);
    // the rectangle's place in the pane's view
    const int32_t top = rect->y + oy, bottom = top + height;
    // Half an inspht is left as a margin. With inspht 20, a rectangle at y 300 above the view gets
    // offset -290 and shows at 10. Below a 200-pixel view, y 500 with height 20 gets -330 and
    // shows from 170 to 190.
    if (top < 0)
        ny = -(rect->y - o->inspht / 2);
    else if (bottom > vh && total_height(o) + oy > vh)
        ny = -(rect->y + height - vh + o->inspht / 2);
    ny = clamp_offset(ny, vh, total_height(o));
    const int32_t left = rect->x + ox;
    // Kind 5 scrolls sideways as soon as either side is cut off. The other kinds scroll only when
    // the rectangle is wholly out of sight, so wide rows do not make the pane jump sideways.
    if (o->kind == 5) {
        if (left < 2)
            nx = -(rect->x - o->inspwd / 2 - 2);
        else if (left + rect->width > vw - 2)
            nx = -(rect->x + rect->width - vw + o->inspwd / 2 + 2);
    } else if (left + rect->width < 0) {
        nx = -(rect->x + rect->width - vw + o->inspwd / 2);
    } else if (left + 2 > vw) {
        nx = -(rect->x - o->inspwd / 2);
    }
    nx = clamp_offset(nx, vw, total_width(o));
    if (nx == ox && ny == oy)
        return;
    set_offset(p, false, vw, nx, total_width(o));
    set_offset(p, true, vh, ny, total_height(o));
    o->drag_scroll_x += nx - ox;
    o->drag_scroll_y += ny - oy;
    uivwad(context, p.content, nullptr);
    vuskusc(context, o, 0);
}

void vuskrz(ut_context *context, vusk_outliner *o, int16_t width, int16_t height)
{
    // The old size is saved first, because the panes grow or shrink by the difference.
    const int16_t old_width = o->view_width, old_height = o->view_height;
    o->view_width = width;
    o->view_height = height;
    // The handles need a strip along the left and top edges; without split mode the panes start at
    // 0.
    o->pane_left = o->pane_top = o->splitmode ? VUSK_BAR : 0;
    const bool across = side_by_side(o);
    int32_t at = across ? o->pane_left : o->pane_top;
    for (int i = 0; i < o->pane_count; ++i) {
        vusk_pane &p = o->panes[i];
        const bool last = i == o->pane_count - 1;
        if (across) {
            p.x = int16_t(at);
            p.y = o->pane_top;
            p.height = int16_t(height - o->pane_top);
            // Each pane but the last takes an equal share of the change less 1, and the last fills
            // what remains, so the row ends exactly at the view's edge. Growing from 405 to 505
            // with two panes starting at 5, a first width of 195 becomes 244, and the second pane
            // starts at 254 and is 251 wide.
            p.width = last ? int16_t(width - at) : int16_t(p.width + (width - old_width) / o->pane_count - 1);
            at += p.width + VUSK_BAR;
        } else {
            p.x = o->pane_left;
            p.y = int16_t(at);
            p.width = int16_t(width - o->pane_left);
            p.height = last ? int16_t(height - at) : int16_t(p.height + (height - old_height) / o->pane_count - 1);
            at += p.height + VUSK_BAR;
        }
        lay_out_pane(context, o, p);
        if (p.separator)
            move_view(context, p.separator, across ? p.x + p.width : o->pane_left, across ? o->pane_top : p.y + p.height,
                      across ? VUSK_BAR : p.width, across ? p.height : VUSK_BAR);
        vuskeup(context, o, i);
    }
    draw_bar(context, o, o->vertical_handle);
    draw_bar(context, o, o->horizontal_handle);
    o->flags |= OF_EDIT_LEFT;
    refresh(context, o, 1);
}

ui_view *vusklc(ut_context *context, vusk_outliner *o, int32_t position, int32_t length)
{
    // The position runs along the split axis and the length along the bar. The orientation comes
    // from the current split direction, which must therefore be set before the call.
    ui_view_attrs a = side_by_side(o) ? placed(position, o->pane_top, VUSK_BAR, length)
                                      : placed(o->pane_left, position, length, VUSK_BAR);
    a.mask |= UIVA_CALLBACK;
    a.callback = bar_handler;
    a.user_data = o;
    return uivwc(context, uidnvc(), o->view, &a, nullptr);
}

void vuskodl(ut_context *context, vusk_outliner *o, ui_view *bar, int)
{
    draw_bar(context, o, bar);
}

void vuskar(ut_context *context, const ui_rect *rect, int plain)
{
    // The pattern belongs to the drawing state, so it is put back to solid after use; otherwise
    // everything drawn later would come out in the gray pattern.
    if (!plain) {
        ui_string gray{const_cast<char *>("gray50"), -1, 0};
        uigrsp(context, &gray);
    }
    uiofrt(context, rect);
    if (!plain) {
        ui_string solid{const_cast<char *>("solid"), -1, 0};
        uigrsp(context, &solid);
    }
}

int vuskesb(ut_context *context, ui_event *event, vusk_outliner *o)
{
    if (event->word[0] != UIEV_SCROLL)
        return 0;
    auto *bar = reinterpret_cast<ui_view *>(event->word[1]);
    // Using a pane's scroll bar makes that pane current and gives it the focus. The scrolling
    // itself is done by content_handler, so no offset changes here.
    for (int i = 0; i < o->pane_count; ++i)
        if (o->panes[i].vertical_bar == bar || o->panes[i].horizontal_bar == bar) {
            o->current_pane = i;
            vuskosf(context, o);
            return 1;
        }
    return 0;
}

int vuskfp(ut_context *, vusk_outliner *o, int32_t *x, int32_t *y, int *inside)
{
    // The point arrives relative to the current pane and leaves relative to the pane it lies in.
    // With the current pane at x 5 and another at 210, x 250 becomes 255 in the outliner and then
    // 45. The current pane index must be valid.
    const vusk_pane &from = o->panes[o->current_pane];
    const int32_t vx = *x + from.x, vy = *y + from.y;
    for (int i = 0; i < o->pane_count; ++i) {
        const vusk_pane &p = o->panes[i];
        if (vx >= p.x && vx < p.x + p.width && vy >= p.y && vy < p.y + p.height) {
            *x = vx - p.x;
            *y = vy - p.y;
            // Tells the content area from the pane's scroll bars and corner, which also lie within
            // its frame.
            if (inside)
                *inside = *x < p.visible_width && *y < p.visible_height;
            return i;
        }
    }
    if (inside)
        *inside = 0;
    // A point on a separator or outside all panes returns the pane count, which is no valid index,
    // and leaves x and y unchanged.
    return o->pane_count;
}

void vuskosf(ut_context *context, vusk_outliner *o)
{
    // The content pointer can be null after forget_view, and no pane is left after destroy_panes,
    // so both are tested before the focus is set.
    if (o->current_pane < o->pane_count && o->panes[o->current_pane].content && o->window && uiwsga(context))
        uifst(context, o->panes[o->current_pane].content);
}

}  // extern "C"
