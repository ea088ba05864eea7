// The previewer's window: the button bar of ten controls, the page area with one or two page
// views (split side by side or one above the other by dragging a split box), their scroll
// bars, the zoom boxes, the keys of the page views and the drawing of the current page.
//
// Entry points: prev_build_window, prev_view_event, prev_relayout, prev_split_side_by_side,
// prev_unsplit_side_by_side, prev_split_stacked, prev_unsplit_stacked, prev_zoom,
// prev_end_drag, prev_draw_page, prev_build_live_buttons, prev_destroy_window.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "media_playback.h"
#include "preview_internal.h"

#include "ca_list.h"
#include "format.h"
#include "graphics_classes.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "page_preview.h"
#include "paramform.h"
#include "run_context.h"
#include "runctl.h"
#include "win.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

// Page measures are converted to pixels as units x resolution / 8192, so at 96 pixels per inch
// 8192 units become 96 pixels. The size, drawing and live button code all use this constant and
// have to agree, or the buttons would drift off the page image beneath them.
constexpr int64_t kUnitsPerInch = 8192;
// Takes the live buttons of both page views away (defined with their building below).
void destroy_live_buttons(run_context *rc, prev_record *p);
// Labels of controls 1 to 5 and 7 to 10; control 8 is the mail destination's word.
constexpr int32_t kLabels[PREV_CONTROLS] = {10335, 10300, 10302, 10303, 10305, 0, 10332, 22055, 10333, 10334};

// Layout arithmetic in a small window can give negative sizes, which become 0 here before the cast
// to 16 bits. A null view is skipped, so the layout code can run while the second pane or its bar
// does not exist.
void place(ut_context *tk, ui_view *view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!view)
        return;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    a.x = static_cast<int16_t>(x);
    a.y = static_cast<int16_t>(y);
    a.width = static_cast<int16_t>(std::max(0, width));
    a.height = static_cast<int16_t>(std::max(0, height));
    uivws(tk, view, &a);
}

void show(ut_context *tk, ui_view *view, bool on)
{
    if (!view)
        return;
    if (on)
        uivwmt(tk, view);
    else
        uivwut(tk, view);
}

// Taking null lets callers repaint both panes without first asking whether the page area is split.
void repaint(ut_context *tk, ui_view *view)
{
    if (view)
        uivwad(tk, view, nullptr);
}

// The 16 by 16 size is a placeholder until prev_relayout places the view. The previewer goes along
// as user data, and prev_view_event tells the page views, zoom boxes and split boxes apart by
// comparing pointers.
ui_view *drawn_view(ut_context *tk, ui_view *parent, prev_record *p, int32_t background)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_SIZE | UIVA_BACKGROUND;
    a.callback = prev_view_event;
    a.user_data = p;
    a.width = 16;
    a.height = 16;
    a.background = background;
    return uivwc(tk, uidnvc(), parent, &a, nullptr);
}

// The bar starts with the empty range 0 to 0; update_scroll_bars gives it its real range once the
// page and the pane have sizes.
ui_view *scroll_bar(ut_context *tk, ui_view *parent, prev_record *p, int32_t horizontal)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_SIZE;
    a.callback = prev_view_event;
    a.user_data = p;
    a.width = a.height = 16;
    ui_scrollbar_attrs b{};
    b.mask = UISBA_RANGE | UISBA_HORIZONTAL;
    b.minimum = 0;
    b.maximum = 0;
    b.horizontal = horizontal;
    return uisbc(tk, parent, &a, &b);
}

int32_t text_width(ut_context *tk, const std::string &text)
{
    return uitxma(tk, text.data(), static_cast<int32_t>(text.size()), uiwsgf(tk), 0, 0);
}

int32_t view_index(const prev_record *p, const ui_view *view)
{
    return view == p->page_views[0] ? 0 : view == p->page_views[1] ? 1 : -1;
}

// The shared list is the test of life for drawing: prev_create enters the previewer before its
// window is built, and prev_close takes it out before the window is destroyed. The record itself
// must still exist, since its shared pointer is read here.
bool open_previewer(const prev_record *p)
{
    const auto &open = p->shared->open;
    return std::find(open.begin(), open.end(), p) != open.end();
}

// The scroll bars follow the page's size in each view: the range is the page and the thumb
// the part of it in view, so that the position runs over what does not fit. (A range of only
// what does not fit is smaller than the thumb whenever the page is less than twice the view,
// and the bar then takes no click.)
void update_scroll_bars(ut_context *tk, prev_record *p)
{
    for (int v = 0; v < 2; ++v) {
        if (!p->page_views[v])
            continue;
        // What does not fit is the largest scroll offset. A page 816 pixels wide in a pane of 400
        // leaves 416, so the range below becomes 0 to 816 with a thumb of 400. A page that fits
        // leaves 0 and the thumb fills the bar.
        const int32_t over_x = std::max(0, p->page_width - p->view_rects[v][2]);
        const int32_t over_y = std::max(0, p->page_height - p->view_rects[v][3]);
        // After zooming out, widening the pane or changing to a smaller page, the old offset may
        // lie beyond the end; clamping brings the page back into view.
        p->scroll_x[v] = std::clamp(p->scroll_x[v], 0, over_x);
        p->scroll_y[v] = std::clamp(p->scroll_y[v], 0, over_y);
        // A split doubles one kind of bar and the panes share the other, so a pane without a bar
        // of its own updates bar 0. That works because the shared direction has the same pane size
        // and the same offset in both panes.
        ui_view *bars[2] = {p->horizontal_bars[v] ? p->horizontal_bars[v] : p->horizontal_bars[0],
                            p->vertical_bars[v] ? p->vertical_bars[v] : p->vertical_bars[0]};
        for (int k = 0; k < 2; ++k) {
            if (!bars[k])
                continue;
            ui_scrollbar_attrs b{};
            b.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_PAGEINCREMENT;
            b.minimum = 0;
            b.maximum = static_cast<int16_t>(p->view_rects[v][2 + k] + (k == 0 ? over_x : over_y));
            b.thumbvalue = static_cast<int16_t>(k == 0 ? p->scroll_x[v] : p->scroll_y[v]);
            b.thumbsize = static_cast<uint16_t>(std::max<int32_t>(1, p->view_rects[v][2 + k]));
            // Paging moves 16 pixels less than the pane shows, so a strip of the old content stays
            // visible. The lower limit of 1 keeps the bar moving in a very small pane.
            b.pageincrement = static_cast<int16_t>(std::max<int32_t>(1, p->view_rects[v][2 + k] - 16));
            uisbs(tk, bars[k], &b);
        }
    }
}

// The guide line of a split drag, drawn twice to take it away again.
void guide_line(ut_context *tk, prev_record *p, int32_t drag, int32_t position)
{
    // The line is drawn inside the first page view, while a stacked drag measures its position
    // from the top of the content. Subtracting the top of the area converts it: with a button bar
    // of 24 pixels, position 124 is drawn at 124 - 24 + 3 = 103.
    ui_view *view = p->page_views[0];
    if (!view || uivwdb(tk, view) != 0)
        return;
    // The drawing mode is read before it is changed and put back after the line, so that later
    // drawing does not inherit the mode of the guide line.
    ui_gc_attrs saved{};
    saved.mask = UIGCA_MODE;
    uigrg(tk, &saved);
    uigrst(tk, 64);
    if (drag == 1)
        uiolin(tk, static_cast<int16_t>(position + 3), 0, static_cast<int16_t>(position + 3), p->area[3]);
    else
        uiolin(tk, 0, static_cast<int16_t>(position - p->area[1] + 3), p->area[2],
               static_cast<int16_t>(position - p->area[1] + 3));
    uigrst(tk, saved.mode);
    uivwde(tk);
}

// Handles one split box, with drag 1 for the side by side division and 2 for the stacked one.
// Pressing records the start and draws the line, motion moves the line, and releasing removes it
// and hands the drop position to prev_end_drag, which changes the layout.
int split_box_event(prev_record *p, ui_event *event, int32_t drag)
{
    ut_context *tk = prev_toolkit(p->rc);
    // The coordinate counts from the split box and turns negative when the mouse goes left of it
    // or above it, hence the signed 16-bit cast. The box stays put during the drag, so drag_start
    // + mouse is the position in the content.
    const int32_t mouse = static_cast<int16_t>(event->word[drag == 1 ? 2 : 3]);
    switch (event->word[0]) {
    case UIEV_BUTTON_DOWN:
        // The area can be divided in one direction at a time. While it is split the other way the
        // press is consumed, but no drag begins, so the motion and release that follow are
        // ignored.
        if ((drag == 1 && p->split_state == 2) || (drag == 2 && p->split_state == 1))
            return 1;
        p->drag_state = drag;
        p->drag_start = static_cast<int16_t>(drag == 1 ? p->vertical_split_rect[0] : p->horizontal_split_rect[1]);
        p->drag_position = p->drag_start;
        guide_line(tk, p, drag, p->drag_position);
        return 1;
    case UIEV_MOTION: {
        if (p->drag_state != drag)
            return 0;
        const int32_t s = p->scroll_thickness;
        const int32_t at = p->drag_start + mouse;
        // The line follows the mouse while it is more than half a scroll bar's thickness from both
        // edges of the area; beyond that it rests at the last accepted place.
        const bool accepted = drag == 1 ? (at > s / 2 && at < p->area[2] - s / 2)
                                        : (at > p->area[1] + s / 2 && at < p->area[1] + p->area[3] - s / 2);
        if (accepted) {
            // The old line must be drawn over at its old position before drag_position changes;
            // otherwise it would stay on the page.
            guide_line(tk, p, drag, p->drag_position);
            p->drag_position = static_cast<int16_t>(at);
            guide_line(tk, p, drag, p->drag_position);
        }
        return 1;
    }
    case UIEV_BUTTON_UP:
        if (p->drag_state != drag)
            return 0;
        guide_line(tk, p, drag, p->drag_position);
        // The actual release point is passed, not the last accepted line position. That is how
        // dropping the box at the edge reaches the branch of prev_end_drag that removes a split.
        prev_end_drag(p->rc, p, drag, p->drag_start + mouse);
        return 1;
    default:
        return 0;
    }
}

int page_view_key(prev_record *p, ui_event *event)
{
    const uint32_t key = static_cast<uint32_t>(event->word[3]);
    // The requests are those of prev_show_page: -1 the last page, -2 the first, -3 the next, -4
    // the previous. Other keys return 0 with the event left as it was.
    int32_t request = 0;
    switch (key) {
    case WIN_VK_HOME: request = -2; break;
    case WIN_VK_END: request = -1; break;
    case WIN_VK_PAGE_UP: request = -4; break;
    case WIN_VK_PAGE_DOWN: request = -3; break;
    default: return 0;
    }
    event->word[7] = 1;
    // A page that cannot be shown makes prev_show_page close and delete the previewer, so p must
    // not be used after this call.
    prev_navigate(p->rc, p, request);
    return 1;
}

int control_event(prev_record *p, int32_t control)
{
    // The run is fetched before the switch because navigation and the close button can delete p;
    // what follows such a call may use rc but not p.
    run_context *rc = p->rc;
    switch (control) {
    case 1: prev_navigate(rc, p, -4); break;
    case 2: prev_navigate(rc, p, -3); break;
    case 3: prev_navigate(rc, p, -2); break;
    case 4: prev_navigate(rc, p, -1); break;
    case 5: prev_go_to_typed_page(rc, p); break;
    case 7: prev_print_or_mail(rc, p, PREV_DEST_PRINTER); break;
    case 8:
        // A failed mail session has its pending message shown at once and then cleared, so that
        // prev_view_event does not report it a second time. A session that opens without setting
        // rc->mail does nothing.
        if (mail_open_session(rc) != 0) {
            if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
                err_report_pending(rc);
            rc->pending_flags = 0;
        } else if (rc->mail) {
            prev_print_or_mail(rc, p, PREV_DEST_MAIL);
        }
        break;
    case 9: prev_close(rc, p); break;
    // The new previewer is opened non-modal and shares this one's formatting run. It begins on
    // page 1, whatever page is showing here, because prev_create ends by asking for the first
    // page.
    case 10: prev_create(rc, p->destination_name, p->destination_format, p->destination, p->mode, 0); break;
    default: return 0;
    }
    return 1;
}

}  // namespace

int16_t prev_page_pixels(int32_t panels, uint32_t panel_units, int32_t resolution, int32_t zoom)
{
    // The product is taken in 64 bits because units times resolution can exceed 32. One panel of
    // 69632 units at 96 pixels per inch gives 69633 x 96 / 8192 = 816 pixels; zoom 1 doubles that
    // to 1632 and zoom -1 halves it to 408.
    int64_t pixels = (int64_t(std::max(1, panels)) * panel_units + 1) * resolution / kUnitsPerInch;
    pixels = zoom >= 0 ? pixels << zoom : pixels >> -zoom;
    // View sizes are 16-bit, so a large page is cut at 32767 instead of wrapping to a negative
    // size, and a tiny one keeps at least 1 pixel.
    return static_cast<int16_t>(std::clamp<int64_t>(pixels, 1, INT16_MAX));
}

// Creates the window, its controls and the first pane, then sizes and lays them out before showing
// them. A return of 1 may leave a half-built window behind; prev_create then calls prev_close,
// which destroys whatever was made.
int32_t prev_build_window(run_context *rc, prev_record *p)
{
    ut_context *tk = prev_toolkit(rc);
    const std::string title = msg_text(rc, K25_PREVIEWER);
    // The window's first size: the report's page at the screen's resolution, within the
    // default display-window size.
    int32_t width = 700, height = 700;
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE;
    // A window of its own on the screen, beside the runner's other windows.
    w.kind = 7;
    w.modality = 1;
    w.width = static_cast<int16_t>(width);
    w.height = static_cast<int16_t>(height);
    w.title = ui_string{const_cast<char *>(title.c_str()), -1, 0};
    w.resizable = 1;
    // The colours of the shell's main window, through the document's display palette when
    // its displays made one.
    if (rc->ui_shell && rc->ui_shell->current && rc->ui_shell->current->palette)
        disp_window_colors(rc, &w, rc->ui_shell->current->palette);
    p->window = uiwnc(tk, &w);
    if (!p->window) {
        err_set_pending(rc, ERR_KIND_TOOLKIT, 1);
        err_report_pending(rc);
        return 1;
    }
    uiwnzSetCallback(p->window, prev_view_event, p);
    p->content = uiwnzContentView(p->window);
    ui_view_attrs c{};
    c.mask = UIVA_CALLBACK;
    c.callback = prev_view_event;
    c.user_data = p;
    uivws(tk, p->content, &c);
    // All ten controls get the same width, so the widest label is collected while the buttons are
    // created.
    int32_t widest = 0;
    for (int32_t n = 1; n <= PREV_CONTROLS; ++n) {
        // Number 6 is the page number field, created after the loop. Leaving its slot free keeps
        // control numbers, label numbers and array indexes in step.
        if (n == 6)
            continue;
        const std::string label = msg_text(rc, kLabels[n - 1]);
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK;
        v.callback = prev_view_event;
        v.user_data = p;
        ui_pushb_attrs b{};
        b.mask = UIPBA_LABEL;
        b.label = ui_string{const_cast<char *>(label.c_str()), -1, 0};
        p->controls[n - 1] = uipbc(tk, p->content, &v, &b);
        widest = std::max(widest, text_width(tk, label));
    }
    {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK;
        v.callback = prev_view_event;
        v.user_data = p;
        ui_field_attrs f{};
        f.mask = UIFIA_VALUE;
        f.value = ui_string{const_cast<char *>(""), -1, 0};
        // The field is kept under two names: as control 6 it is placed and enabled with the
        // buttons, while page_field is used for its text and the Return key.
        p->controls[5] = p->page_field = uific(tk, p->content, &v, &f);
    }
    for (ui_view *control : p->controls)
        if (!control) {
            err_report_message(rc, K25_CONTROL_OF_WINDOW_CANNOT_BE_CREATED, nullptr);
            return 1;
        }
    // The value 16 stands if the query leaves it alone. The minimum of 8 matters because the split
    // boxes are half a scroll bar thick and must remain wide enough to grab.
    int32_t bar = 16;
    uiwnqv(tk, nullptr, nullptr, nullptr, &bar, nullptr);
    p->scroll_thickness = static_cast<int16_t>(std::max(8, bar));
    p->button_width = static_cast<int16_t>(widest + 16);
    p->button_height = 24;
    for (int32_t n = 1; n <= PREV_CONTROLS; ++n)
        p->enabled[n - 1] = 1;
    const int32_t grey = uiwsfc(tk, 0x8080, 0x8080, 0x8080), white = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
    // Just the first pane is made here. The second pane and its extra scroll bar are created when
    // a split begins and destroyed when it ends.
    p->page_views[0] = drawn_view(tk, p->content, p, grey);
    p->vertical_bars[0] = scroll_bar(tk, p->content, p, 0);
    p->horizontal_bars[0] = scroll_bar(tk, p->content, p, 1);
    p->zoom_out = drawn_view(tk, p->content, p, white);
    p->zoom_in = drawn_view(tk, p->content, p, white);
    p->vertical_split = drawn_view(tk, p->content, p, grey);
    p->horizontal_split = drawn_view(tk, p->content, p, grey);
    if (!p->page_views[0] || !p->vertical_bars[0] || !p->horizontal_bars[0] || !p->zoom_out || !p->zoom_in ||
        !p->vertical_split || !p->horizontal_split) {
        err_report_message(rc, K25_CONTROL_OF_WINDOW_CANNOT_BE_CREATED, nullptr);
        return 1;
    }
    // The page and a scroll bar, the bar in two rows when ten buttons do not fit it; within
    // the default size of a display window.
    ui_surface_info screen{};
    screen.mask = UISFI_SIZE;
    // The limit is 700 by 700, lowered on a small screen to 19/20 of its width and 9/10 of its
    // height. On 1024 by 768 that allows 700 by 691. If the screen cannot be queried, 700 stays.
    int32_t most_w = 700, most_h = 700;
    if (uisfg(tk, uiwsgs(tk), &screen) == 0) {
        most_w = std::min(700, screen.width * 19 / 20);
        most_h = std::min(700, screen.height * 9 / 10);
    }
    const int32_t s = p->scroll_thickness;
    width = p->page_width + s + 1;
    // Ten buttons that fill or exceed the page's width take two rows, and the window grows by the
    // second row. The width may still be cut to the limit below, and prev_relayout chooses the
    // rows again from the width it receives.
    const int32_t bar_height = 10 * p->button_width >= width ? 2 * p->button_height : p->button_height;
    height = p->page_height + bar_height + s + 1;
    width = std::min(width, most_w);
    height = std::min(height, most_h);
    ui_window_attrs size{};
    size.mask = UIWA_SIZE;
    size.width = static_cast<int16_t>(width);
    size.height = static_cast<int16_t>(height);
    uiwns(tk, p->window, &size);
    // The layout is done directly, without waiting for a resize event, so the views have their
    // places before the content and the window are shown.
    prev_relayout(rc, p, width, height);
    uivwmt(tk, p->content);
    uiwnsh(tk, p->window);
    return 0;
}

void prev_destroy_window(run_context *rc, prev_record *p)
{
    // A previewer can be closed before it has a window, for instance when its first page could not
    // be formatted; there is nothing to take down then.
    if (!p->window)
        return;
    ut_context *tk = prev_toolkit(rc);
    // Live buttons are children of the page views, so they are removed while those views still
    // exist; after the window is closed their view pointers would be stale.
    destroy_live_buttons(rc, p);
    // Without its callback the window cannot report its own closing to prev_view_event, which
    // would call prev_close again for a previewer that is already being closed.
    uiwnzSetCallback(p->window, nullptr, nullptr);
    uiwnzCloseWindow(tk, p->window);
    p->window = nullptr;
    p->content = nullptr;
    for (ui_view *&control : p->controls)
        control = nullptr;
    p->page_field = nullptr;
    p->page_views[0] = p->page_views[1] = nullptr;
}

// Computes the whole geometry from the content's size: the button rows on top, then the panes,
// with scroll bars, zoom boxes and split boxes along the right and bottom edges. The split state
// chooses the arrangement, and the remembered rectangles serve later drags and scrolling.
void prev_relayout(run_context *rc, prev_record *p, int32_t width, int32_t height)
{
    ut_context *tk = prev_toolkit(rc);
    const int32_t s = p->scroll_thickness, bw = p->button_width, bh = p->button_height;
    const int32_t rows = 10 * bw < width ? 1 : 2;
    for (int32_t n = 1; n <= PREV_CONTROLS; ++n) {
        int32_t x = 0, row = 0;
        // In one row, controls 1 to 6 run from the left and 7 to 10 end at the right edge. With
        // buttons of 60 in a width of 700, control 7 starts at 700 - 4 x 60 = 460 and control 10
        // at 640. In two rows, 1 to 4 are above and 5 to 10 below.
        if (rows == 1)
            x = n <= 6 ? bw * (n - 1) : width - (11 - n) * bw;
        else if (n <= 4)
            x = bw * (n - 1);
        else
            x = bw * (n - 5), row = 1;
        place(tk, p->controls[n - 1], x, row * bh, bw, bh);
    }
    const int32_t top = bh * rows;
    const int32_t area_w = width - s, area_h = height - top - s;
    // The old area must be saved before it is overwritten, because the split's proportion is
    // worked out from the old and the new size.
    const int32_t old_area_w = p->area[2], old_area_h = p->area[3];
    p->area[0] = 0;
    p->area[1] = static_cast<int16_t>(top);
    p->area[2] = static_cast<int16_t>(std::max(0, area_w));
    p->area[3] = static_cast<int16_t>(std::max(0, area_h));
    auto set_rect = [&](int v, int32_t x, int32_t y, int32_t w, int32_t h) {
        p->view_rects[v][0] = int16_t(x), p->view_rects[v][1] = int16_t(y);
        p->view_rects[v][2] = int16_t(std::max(0, w)), p->view_rects[v][3] = int16_t(std::max(0, h));
        place(tk, p->page_views[v], x, y, w, h);
    };
    // A rectangle is remembered for the two split boxes, whose position is the starting point of
    // the next drag; the bars and zoom boxes pass null.
    auto box = [&](ui_view *view, int16_t *rect, int32_t x, int32_t y, int32_t w, int32_t h) {
        if (rect)
            rect[0] = int16_t(x), rect[1] = int16_t(y), rect[2] = int16_t(w), rect[3] = int16_t(h);
        place(tk, view, x, y, w, h);
    };
    if (p->split_state == 1) {
        // The division keeps its proportion when the area's width changes.
        int32_t first = p->view_rects[0][2];
        // If the area widens from 600 to 900, a first pane of 200 becomes 900 x 200 / 600 = 300.
        // An old width of 0 means the width was just set by a drop and must not be scaled.
        if (old_area_w > 0 && old_area_w != area_w)
            first = area_w * first / old_area_w;
        // Both panes keep more than half a scroll bar's thickness; with s = 16 and an area of 400
        // the division stays within 9 and 391. The inner max keeps the upper limit from falling
        // below the lower one in a tiny window, which std::clamp requires.
        first = std::clamp(first, s / 2 + 1, std::max(s / 2 + 1, area_w - s / 2 - 1));
        set_rect(0, 0, top, first, area_h);
        set_rect(1, first, top, area_w - first, area_h);
        box(p->horizontal_split, p->horizontal_split_rect, width - s, top, s, s / 2);
        box(p->vertical_bars[0], nullptr, width - s, top + s / 2, s, height - s - top - s / 2);
        box(p->zoom_out, nullptr, 0, height - s, s, s);
        box(p->zoom_in, nullptr, s, height - s, s, s);
        box(p->horizontal_bars[0], nullptr, 2 * s, height - s, first - 2 * s, s);
        // The split box sits at the division, between the two horizontal bars, so that it can be
        // dragged on from there. The zoom boxes therefore start at the left edge, where the box
        // stands in the other arrangements.
        box(p->vertical_split, p->vertical_split_rect, first, height - s, s / 2, s);
        box(p->horizontal_bars[1], nullptr, first + s / 2, height - s, area_w - first - s / 2, s);
    } else if (p->split_state == 2) {
        // The same steps with the axes exchanged: the height is divided, each pane has its own
        // vertical bar with the split box between them, and both panes share the horizontal bar.
        int32_t first = p->view_rects[0][3];
        if (old_area_h > 0 && old_area_h != area_h)
            first = area_h * first / old_area_h;
        first = std::clamp(first, s / 2 + 1, std::max(s / 2 + 1, area_h - s / 2 - 1));
        set_rect(0, 0, top, area_w, first);
        set_rect(1, 0, top + first, area_w, area_h - first);
        box(p->vertical_bars[0], nullptr, width - s, top, s, first);
        box(p->horizontal_split, p->horizontal_split_rect, width - s, top + first, s, s / 2);
        box(p->vertical_bars[1], nullptr, width - s, top + first + s / 2, s, area_h - first - s / 2);
        box(p->vertical_split, p->vertical_split_rect, 0, height - s, s / 2, s);
        box(p->zoom_out, nullptr, s / 2, height - s, s, s);
        box(p->zoom_in, nullptr, 3 * s / 2, height - s, s, s);
        box(p->horizontal_bars[0], nullptr, 5 * s / 2, height - s, width - s - 5 * s / 2, s);
    } else {
        set_rect(0, 0, top, area_w, area_h);
        box(p->horizontal_split, p->horizontal_split_rect, width - s, top, s, s / 2);
        box(p->vertical_bars[0], nullptr, width - s, top + s / 2, s, height - s - top - s / 2);
        box(p->vertical_split, p->vertical_split_rect, 0, height - s, s / 2, s);
        box(p->zoom_out, nullptr, s / 2, height - s, s, s);
        box(p->zoom_in, nullptr, 3 * s / 2, height - s, s, s);
        box(p->horizontal_bars[0], nullptr, 5 * s / 2, height - s, width - s - 5 * s / 2, s);
    }
    // The bars come last because their ranges and the clamped offsets depend on the pane
    // rectangles just stored.
    update_scroll_bars(tk, p);
}

void prev_split_side_by_side(run_context *rc, prev_record *p)
{
    ut_context *tk = prev_toolkit(rc);
    // Dragging the box of an existing split also arrives here; the second pane is then kept and
    // just the division moves.
    if (!p->page_views[1]) {
        p->page_views[1] = drawn_view(tk, p->content, p, uiwsfc(tk, 0x8080, 0x8080, 0x8080));
        p->horizontal_bars[1] = scroll_bar(tk, p->content, p, 1);
        show(tk, p->page_views[1], true);
        show(tk, p->horizontal_bars[1], true);
    }
    p->split_state = 1;
    // The first pane starts at x = 0, so the drop position is its width as it stands.
    p->view_rects[0][2] = p->drag_position;
    const int32_t w = p->area[2], h = p->area[1] + p->area[3] + p->scroll_thickness;
    // The new pane opens on the same part of the page as the first. The vertical offsets have to
    // match anyway, since one vertical bar serves both panes.
    p->scroll_x[1] = p->scroll_x[0];
    p->scroll_y[1] = p->scroll_y[0];
    // A relayout at the same size keeps the division where it was dropped.
    p->area[2] = 0;
    prev_relayout(rc, p, w + p->scroll_thickness, h);
    // Each pane carries its own button views, so the set is rebuilt once the relayout has fixed
    // the pane sizes and clamped the offsets.
    prev_build_live_buttons(rc, p, p->current_page);
    repaint(tk, p->page_views[0]);
    repaint(tk, p->page_views[1]);
}

void prev_unsplit_side_by_side(run_context *rc, prev_record *p)
{
    ut_context *tk = prev_toolkit(rc);
    if (p->page_views[1])
        uivwd(tk, p->page_views[1]);
    if (p->horizontal_bars[1])
        uivwd(tk, p->horizontal_bars[1]);
    // The pointers are cleared before the relayout, which skips null views, and a null second pane
    // is also what makes the next split create a new one.
    p->page_views[1] = p->horizontal_bars[1] = nullptr;
    p->split_state = 0;
    prev_relayout(rc, p, p->area[2] + p->scroll_thickness, p->area[1] + p->area[3] + p->scroll_thickness);
    repaint(tk, p->page_views[0]);
}

void prev_split_stacked(run_context *rc, prev_record *p)
{
    ut_context *tk = prev_toolkit(rc);
    if (!p->page_views[1]) {
        p->page_views[1] = drawn_view(tk, p->content, p, uiwsfc(tk, 0x8080, 0x8080, 0x8080));
        p->vertical_bars[1] = scroll_bar(tk, p->content, p, 0);
        show(tk, p->page_views[1], true);
        show(tk, p->vertical_bars[1], true);
    }
    p->split_state = 2;
    // The drop is measured from the top of the content but the pane starts below the button bar: a
    // drop at 324 under a bar of 24 gives a first pane 300 high.
    p->view_rects[0][3] = static_cast<int16_t>(p->drag_position - p->area[1]);
    p->scroll_x[1] = p->scroll_x[0];
    p->scroll_y[1] = p->scroll_y[0];
    const int32_t w = p->area[2] + p->scroll_thickness, h = p->area[1] + p->area[3] + p->scroll_thickness;
    // As with the side by side split, an old size of 0 stops the relayout from rescaling the
    // height just set. The full size has to be taken on the line before.
    p->area[3] = 0;
    prev_relayout(rc, p, w, h);
    prev_build_live_buttons(rc, p, p->current_page);
    repaint(tk, p->page_views[0]);
    repaint(tk, p->page_views[1]);
}

void prev_unsplit_stacked(run_context *rc, prev_record *p)
{
    ut_context *tk = prev_toolkit(rc);
    if (p->page_views[1])
        uivwd(tk, p->page_views[1]);
    if (p->vertical_bars[1])
        uivwd(tk, p->vertical_bars[1]);
    p->page_views[1] = p->vertical_bars[1] = nullptr;
    p->split_state = 0;
    prev_relayout(rc, p, p->area[2] + p->scroll_thickness, p->area[1] + p->area[3] + p->scroll_thickness);
    repaint(tk, p->page_views[0]);
}

void prev_end_drag(run_context *rc, prev_record *p, int32_t drag, int32_t position)
{
    const int32_t s = p->scroll_thickness;
    p->drag_state = 0;
    p->drag_position = static_cast<int16_t>(position);
    if (drag == 1) {
        // A drop well inside the area splits it or moves the division, and one at the position it
        // already has changes nothing. A drop near either edge removes an existing side by side
        // split.
        if (position > s / 2 && position < p->area[2] - s / 2) {
            if (!(p->split_state == 1 && position == p->view_rects[0][2]))
                prev_split_side_by_side(rc, p);
        } else if (p->split_state == 1) {
            prev_unsplit_side_by_side(rc, p);
        }
        return;
    }
    const int32_t offset = position - p->area[1];
    // Here a drop anywhere inside the area counts, even close to an edge; prev_relayout then moves
    // the division to its minimum distance. Dropping outside the area removes the split.
    if (offset > 0 && offset < p->area[3]) {
        if (!(p->split_state == 2 && offset == p->view_rects[0][3]))
            prev_split_stacked(rc, p);
    } else if (p->split_state == 2) {
        prev_unsplit_stacked(rc, p);
    }
}

void prev_zoom(run_context *rc, prev_record *p, int32_t step)
{
    // Zoom is a power of two: the tests let it run from -3, an eighth of the size, to 1, double
    // size. At either end the click has no effect.
    if (step < 0 && p->zoom >= -2)
        --p->zoom;
    else if (step > 0 && p->zoom <= 0)
        ++p->zoom;
    else
        return;
    // Showing the same page again passes through prev_set_page, which recomputes the pixel size,
    // live buttons and scroll bars at the new zoom. The previewer may be closed by this call if
    // the page fails.
    prev_show_page(rc, p, p->current_page_number);
}

void prev_set_page(run_context *rc, prev_record *p, page_record *page, int32_t number)
{
    ut_context *tk = prev_toolkit(rc);
    prev_shared *s = p->shared;
    // This call receives both the new page and the one being left, so it must come before
    // current_page is replaced.
    if (s->pages && s->pages->page)
        page_reload_images(rc, &s->pages->page->graphics, page, p->current_page);
    // The size at the current zoom has to be stored before update_scroll_bars, which derives the
    // ranges and the permitted offsets from it.
    p->page_width = prev_page_pixels(page->across, page->panel_width, s->resolution, p->zoom);
    p->page_height = prev_page_pixels(page->down, page->panel_height, s->resolution, p->zoom);
    p->current_page = page;
    p->current_page_number = number;
    prev_build_live_buttons(rc, p, page);
    update_scroll_bars(tk, p);
    repaint(tk, p->page_views[0]);
    repaint(tk, p->page_views[1]);
}

// Draws the exposed rectangle, given in pixels of pane v. A nonzero return is a fatal result, on
// which the caller closes the previewer; lesser failures return 0 and leave it open.
int32_t prev_draw_page(run_context *rc, prev_record *p, int32_t v, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ut_context *tk = prev_toolkit(rc);
    prev_shared *s = p->shared;
    const int32_t sx = p->scroll_x[v], sy = p->scroll_y[v];
    // The paper, and its edge.
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    uigrst(tk, 1);
    uigrsb(tk, uiwsfc(tk, 0, 0, 0));
    uigrsf(tk, uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF));
    // Scrolling moves the paper, not the pane: with an offset of 100 the page's left edge lies at
    // -100. The same offsets go into the transform below, so paper and content move together.
    const ui_rect paper{static_cast<int16_t>(-sx), static_cast<int16_t>(-sy), p->page_width, p->page_height};
    uiofrt(tk, &paper);
    uigrsf(tk, uiwsfc(tk, 0, 0, 0));
    // One pixel less in each direction keeps the right and bottom edge lines on the paper.
    const ui_rect edge{static_cast<int16_t>(-sx), static_cast<int16_t>(-sy), static_cast<int16_t>(p->page_width - 1),
                       static_cast<int16_t>(p->page_height - 1)};
    uiort(tk, &edge);
    if (!p->current_page || !s->pages || !s->pages->page)
        return 0;
    const vg_view_transform view{s->resolution, int32_t(kUnitsPerInch), s->resolution, int32_t(kUnitsPerInch),
                                 p->zoom & 0xFFFF, -sx, -sy};
    // The exposed pixels in page units, a unit more on each side for rounding.
    auto units = [&](int32_t pixels) {
        // The reverse of the page to pixel conversion: at 96 pixels per inch, 96 pixels are 8192
        // units at zoom 0, 4096 at zoom 1 and 16384 at zoom -1.
        const double at = double(pixels) * double(kUnitsPerInch) / double(s->resolution);
        return int32_t(p->zoom >= 0 ? at / double(1 << p->zoom) : at * double(1 << -p->zoom));
    };
    // Adding the offset turns a pane pixel into a page pixel before the conversion. Clipping to
    // this rectangle limits the drawing to the exposed part of the page.
    const int32_t x0 = units(x + sx) - 1, y0 = units(y + sy) - 1;
    const vg_rect clip{x0, y0, units(x + sx + width) + 2 - x0, units(y + sy + height) + 2 - y0};
    vg_status status = 0;
    if (rc->busy)
        rc->busy(rc, 0, 1);
    const uint32_t result = page_draw_groups(rc, &s->pages->page->graphics, s->pages->cache, p->current_page, &clip,
                                             &view, &status);
    if (rc->busy)
        rc->busy(rc, 0, 0);
    // A message is shown when drawing failed and the status has both top bits set. The flags are
    // cleared after it, so the same message is not shown again by a later check.
    if (result && (status & 0xC0000000u) == 0xC0000000u) {
        err_set_pending(rc, ERR_KIND_GRAPHICS, status);
        err_report_pending(rc);
        rc->pending_flags = 0;
    }
    return prev_fatal_result(int32_t(result));
}

namespace {

void destroy_live_buttons(run_context *rc, prev_record *p)
{
    ut_context *tk = prev_toolkit(rc);
    for (ca_list *&list : p->live_buttons) {
        if (!list)
            continue;
        const int32_t n = calpnitems(rc->ca, list);
        for (int32_t i = 0; i < n; ++i) {
            auto *b = reinterpret_cast<prev_live_button *>(calpitem(rc->ca, list, i));
            if (b && b->view) {
                // The callback is removed before the view is destroyed, so the dying button cannot
                // send events for a record that is about to be deleted.
                ui_view_attrs none{};
                none.mask = UIVA_CALLBACK;
                uivws(tk, b->view, &none);
                uivwd(tk, b->view);
            }
            delete b;
        }
        calpdestroy(rc->ca, list);
        // The loop variable is a reference into live_buttons, so this clears the previewer's own
        // slot; a later event or rebuild then finds no list instead of a destroyed one.
        list = nullptr;
    }
}

// The label a button shows: its text's first run.
std::string button_label(const ymbly_object *y)
{
    const vg_text_object &t = y->text;
    // A text without lines, runs or characters gives an empty label, and the button is still
    // created.
    if (!t.lines || !t.line_count || !t.lines[0].runs || !t.lines[0].count || !t.lines[0].runs[0].text)
        return std::string();
    const vg_text_run &run = t.lines[0].runs[0];
    return std::string(run.text, run.length);
}

// Page units to view pixels at the previewer's zoom.
int32_t to_pixels(const prev_record *p, int64_t units)
{
    // Multiplying in 64 bits before dividing keeps the precision: 4096 units at 96 pixels per inch
    // are 48 pixels, 96 at zoom 1 and 24 at zoom -1.
    const int64_t at = units * p->shared->resolution / kUnitsPerInch;
    return int32_t(p->zoom >= 0 ? at << p->zoom : at >> -p->zoom);
}

// A live button's press plays the button's action; an action that ends with 1419 closes the
// run's previewers, the newest first.
void live_button_pressed(run_context *rc, prev_record *p, const prev_live_button *b)
{
    media_object object{};
    media_object_from_action(b->action, sizeof b->action, b->record, &object);
    if (!media_play_object(rc, &object, p->modal))
        return;
    // The loop runs over a copy because prev_close erases each previewer from the shared list. It
    // also deletes p, so after the loop neither p nor its shared pointer may be used.
    std::vector<prev_record *> open = p->shared->open;
    for (auto at = open.rbegin(); at != open.rend(); ++at)
        prev_close(rc, *at);
}

} // namespace

void prev_build_live_buttons(run_context *rc, prev_record *p, page_record *page)
{
    // The old buttons go first, even when none will follow, so a page without buttons or a
    // previewer in character mode does not keep those of the page before.
    destroy_live_buttons(rc, p);
    prev_shared *s = p->shared;
    if (!page || !s->pages || !s->pages->page || p->mode != PREV_MODE_BITMAP)
        return;
    ut_context *tk = prev_toolkit(rc);
    ca_list *list = nullptr;
    if (page_collect_objects(rc, &s->pages->page->graphics, s->pages->cache, page, &list) != 0 || !list)
        return;
    const int32_t n = calpnitems(rc->ca, list);
    for (int32_t v = 0; v < 2 && n > 0; ++v) {
        if (!p->page_views[v])
            continue;
        // Each pane gets its own list, since the same button has a separate view in each pane,
        // placed by that pane's scroll offsets.
        p->live_buttons[v] = calpcreate(rc->ca, 0, nullptr);
        if (!p->live_buttons[v])
            break;
        for (int32_t i = 0; i < n; ++i) {
            const auto *button = reinterpret_cast<const ymbly_object *>(calpitem(rc->ca, list, i));
            const vg_text_object &t = button->text;
            const std::string label = button_label(button);
            // A button at 8192 units with 96 pixels per inch and a scroll offset of 40 is placed
            // at 96 - 40 = 56. The position is fixed at creation, which is why scrolling rebuilds
            // the buttons.
            const int32_t x = to_pixels(p, t.anchor.x) - p->scroll_x[v], y = to_pixels(p, t.anchor.y) - p->scroll_y[v];
            const int32_t w = std::max(1, to_pixels(p, t.wrap_width)), h = std::max(1, to_pixels(p, t.wrap_height));
            auto *live = new (std::nothrow) prev_live_button{};
            if (!live)
                break;
            // The action is copied into the live button, so a press reads its own copy of the
            // block rather than the page's object.
            std::memcpy(live->action, button->block, sizeof live->action);
            live->record = fmt_attached_button(s->pages->page, reinterpret_cast<const vg_object *>(button));
            // An iconic button is an image button showing the icon its label names, any other a
            // push button with its label.
            live->view = button->flag ? pform_image_button(rc, p->page_views[v], x, y, w, h, label.c_str(), prev_view_event, p)
                                 : pform_push_button(rc, p->page_views[v], x, y, w, h, label.c_str(), prev_view_event, p);
            // A button that is not in the list would be missed by destroy_live_buttons, so its
            // view and record are released here. The buttons already entered for this pane remain,
            // and the rest are left out.
            if (!live->view || calpinsert(rc->ca, p->live_buttons[v], -2, reinterpret_cast<uintptr_t>(live)) != 0) {
                if (live->view)
                    uivwd(tk, live->view);
                delete live;
                break;
            }
        }
    }
    // This releases the collected list; its items are the page's own objects and are not deleted
    // here.
    calpdestroy(rc->ca, list);
}

// The single callback for the window, its content, controls, bars, boxes, panes and live buttons.
// It sorts by event code, then by view, and returns 1 for what it handled. Several branches can
// delete the previewer, so they return without touching p again.
int prev_view_event(ut_context *tk, ui_event *event, void *data)
{
    auto *p = static_cast<prev_record *>(data);
    if (!p)
        return 0;
    run_context *rc = p->rc;
    const uint32_t code = static_cast<uint32_t>(event->word[0]);
    if (code == UIEV_WIN_CLOSED) {
        prev_close(rc, p);
        return 1;
    }
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    // A push button is pressed; an image button posts its own activate event.
    if (code == UIEV_BUTTON_PRESSED || code == IBVIEW_ACTIVATE) {
        for (ca_list *list : p->live_buttons)
            for (int32_t i = 0, n = list ? calpnitems(rc->ca, list) : 0; i < n; ++i)
                if (auto *b = reinterpret_cast<prev_live_button *>(calpitem(rc->ca, list, i)); b->view == view) {
                    // The press is handled on a copy, because playing the action may close the
                    // previewer and delete the list entry while it is in use.
                    const prev_live_button pressed = *b;
                    live_button_pressed(rc, p, &pressed);
                    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
                        err_report_pending(rc);
                    rc->pending_flags = 0;
                    return 1;
                }
        // The activate event comes from image buttons, and the bar has none, so an activation that
        // matched no live button ends here.
        if (code != UIEV_BUTTON_PRESSED)
            return 0;
        for (int32_t n = 1; n <= PREV_CONTROLS; ++n)
            if (view == p->controls[n - 1] && n != 6) {
                const int handled = control_event(p, n);
                // A callback shows what it leaves behind.
                if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
                    err_report_pending(rc);
                rc->pending_flags = 0;
                return handled;
            }
        return 0;
    }
    if (code == UIEV_KEY) {
        if (view == p->page_field && event->word[3] == WIN_VK_RETURN) {
            // Return in the page field is turned into a press of control 5, so it takes the same
            // path as the button, including the display of any pending message.
            ui_event press{};
            press.word[0] = UIEV_BUTTON_PRESSED;
            press.word[1] = reinterpret_cast<uintptr_t>(p->controls[4]);
            event->word[7] = 1;
            return prev_view_event(tk, &press, p);
        }
        if (view_index(p, view) >= 0)
            return page_view_key(p, event);
        return 0;
    }
    // Just the content's resize changes the layout; the resizes that prev_relayout itself causes
    // on the other views must not start another one.
    if (code == UIEV_RESIZE && view == p->content) {
        ui_view_attrs a{};
        a.mask = UIVA_SIZE;
        if (uivwg(tk, p->content, &a) == 0)
            prev_relayout(rc, p, a.width, a.height);
        return 1;
    }
    if (code == UIEV_SCROLL) {
        const int32_t value = static_cast<int16_t>(event->word[5]);
        for (int v = 0; v < 2; ++v) {
            if (view == p->horizontal_bars[v] && p->page_views[v]) {
                p->scroll_x[v] = value;
                // One above the other, the two panes share the horizontal bar.
                if (p->split_state == 2 && v == 0 && p->page_views[1])
                    p->scroll_x[1] = value, repaint(tk, p->page_views[1]);
                repaint(tk, p->page_views[v]);
                // Live buttons are placed at fixed pixels, so they are rebuilt at the new offset;
                // otherwise the page would move and the buttons would stay behind.
                prev_build_live_buttons(rc, p, p->current_page);
                return 1;
            }
            if (view == p->vertical_bars[v] && p->page_views[v]) {
                p->scroll_y[v] = value;
                // Side by side, both panes follow the one vertical bar, so the second offset is
                // set and repainted with the first.
                if (p->split_state == 1 && v == 0 && p->page_views[1])
                    p->scroll_y[1] = value, repaint(tk, p->page_views[1]);
                repaint(tk, p->page_views[v]);
                prev_build_live_buttons(rc, p, p->current_page);
                return 1;
            }
        }
        return 0;
    }
    if (code == UIEV_BUTTON_DOWN && (view == p->zoom_out || view == p->zoom_in)) {
        prev_zoom(rc, p, view == p->zoom_out ? -1 : 1);
        return 1;
    }
    if (view == p->vertical_split && (code == UIEV_BUTTON_DOWN || code == UIEV_MOTION || code == UIEV_BUTTON_UP))
        return split_box_event(p, event, 1);
    if (view == p->horizontal_split && (code == UIEV_BUTTON_DOWN || code == UIEV_MOTION || code == UIEV_BUTTON_UP))
        return split_box_event(p, event, 2);
    // The list test skips painting for a previewer that has already been taken out by prev_close,
    // whose page and run may be on their way out.
    if (code == UIEV_EXPOSE && open_previewer(p)) {
        const int32_t v = view_index(p, view);
        if (v >= 0) {
            // Each word packs two signed 16-bit values, with x or the width in the low half and y
            // or the height in the high half: 0x00200010 means x = 16 and y = 32.
            const int16_t x = static_cast<int16_t>(event->word[2] & 0xFFFF), y = static_cast<int16_t>(event->word[2] >> 16);
            const int16_t w = static_cast<int16_t>(event->word[3] & 0xFFFF), h = static_cast<int16_t>(event->word[3] >> 16);
            if (prev_draw_page(rc, p, v, x, y, w, h))
                prev_close(rc, p);
            return 1;
        }
        if (view == p->zoom_out || view == p->zoom_in) {
            // A magnifier: a ring with a handle, and a minus or a plus in it.
            uigrsf(tk, uiwsfc(tk, 0, 0, 0));
            const int16_t s = p->scroll_thickness;
            // The drawing scales with the box: at a thickness of 17 the ring is 11 pixels across,
            // starting at 2, and the handle runs from 13 to 15 in both directions.
            const ui_rect ring{2, 2, static_cast<int16_t>(s * 2 / 3), static_cast<int16_t>(s * 2 / 3)};
            uiort(tk, &ring);
            uiolin(tk, static_cast<int16_t>(ring.x + ring.width), static_cast<int16_t>(ring.y + ring.height),
                   static_cast<int16_t>(s - 2), static_cast<int16_t>(s - 2));
            const int16_t mid = static_cast<int16_t>(ring.y + ring.height / 2);
            uiolin(tk, static_cast<int16_t>(ring.x + 2), mid, static_cast<int16_t>(ring.x + ring.width - 2), mid);
            // Both boxes have the horizontal stroke, which is the minus; the zoom-in box adds this
            // vertical one to make a plus.
            if (view == p->zoom_in) {
                const int16_t cx = static_cast<int16_t>(ring.x + ring.width / 2);
                uiolin(tk, cx, static_cast<int16_t>(ring.y + 2), cx, static_cast<int16_t>(ring.y + ring.height - 2));
            }
            return 1;
        }
    }
    return 0;
}
