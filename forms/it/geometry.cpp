// Window geometry and display services of the runtime's windows: a rectangle kept on the
// screen, the main window's bounds, a place for a list window beside an anchor, a view
// scrolled until a rectangle shows, and the window system's loop run once or until what is
// queued has been handled.
// Entry points: ittl_fit_to_screen, ittl_window_bounds, itlm_place_list_window,
// itlm_rect_not_inside, itlm_scroll_into_view, ittl_run_event_loop, ittl_flush_events,
// irm_window_set_title.
#include "it.h"

#include <algorithm>

#include "icvbaf.h"
#include "kolvane.h"

namespace {

bool character_mode(hicgc c) { return c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK; }

// The application embedding a runtime that did not start its own toolkit runs the loop.
bool host_loop(hicgc c) { return c->application && !(c->ui_started & ICVBAF_OWN_TOOLKIT); }

bool screen_size(hicgc c, int32_t *width, int32_t *height)
{
    if (!c || !c->application) return false;
    ui_surface *screen = uiwsgs(c->application);
    ui_surface_info info{};
    info.mask = UISFI_SIZE;
    if (!screen || uisfg(c->application, screen, &info) != 0) return false;
    *width = info.width;
    *height = info.height;
    if (character_mode(c))
        if (const int16_t console = itcn_console_height(c); console > 0) *height -= console;
    return true;
}

int flushed(ut_context *context, ui_event *event, void *data)
{
    auto *c = static_cast<hicgc>(data);
    if (c->icgc_flg & ITTL_NESTED_FLUSH) c->icgc_flg &= ~ITTL_NESTED_FLUSH;
    else c->icgc_flg &= ~ICGC_MODAL_UP;
    if (event && event->word[0] == 12289) {
        // The timer is the event's source: it goes once its expiry has come.
        uitmd(context, static_cast<ui_timer *>(reinterpret_cast<void *>(event->word[1])));
    }
    uiwsqu(context);
    return 0;
}

}  // namespace

int32_t ittl_fit_to_screen(hicgc c, ui_rect *r)
{
    int32_t sw = 0, sh = 0;
    if (!screen_size(c, &sw, &sh)) return 1;
    const ui_rect before = *r;
    if (r->x < 0) r->x = 0;
    if (r->y < 0) r->y = 0;
    if (r->x > sw || r->x + r->width > sw) {
        if (r->width > sw) {
            r->x = 0;
            r->width = int16_t(sw);
        } else {
            r->x = int16_t(sw - r->width);
        }
    }
    if (r->y > sh || r->y + r->height > sh) {
        if (r->height > sh) {
            r->y = 0;
            r->height = int16_t(sh);
        } else {
            r->y = int16_t(sh - r->height);
        }
    }
    return before.x != r->x || before.y != r->y || before.width != r->width || before.height != r->height;
}

int32_t ittl_window_bounds(hicgc c, ui_rect *r)
{
    ui_window_attrs a{};
    a.mask = UIWA_POSITION | UIWA_SIZE;
    if (c && c->application && c->main_window &&
        uiwng(c->application, static_cast<ui_window *>(c->main_window), &a) == 0) {
        *r = ui_rect{a.x, a.y, a.width, a.height};
        return 0;
    }
    const int16_t cw = c && c->cell_width ? c->cell_width : 1, ch = c && c->cell_height ? c->cell_height : 1;
    *r = ui_rect{0, 0, int16_t(80 * cw), int16_t(24 * ch)};
    return 1;
}

int32_t itlm_rect_not_inside(hicgc, const ui_rect *region, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t right = x + std::max(width, 1) - 1, bottom = y + std::max(height, 1) - 1;
    // The toolkit gives a point's outcode against the region: 0 inside.
    return uirtwh(region, x, y) != 0 || uirtwh(region, right, bottom) != 0 ? 1 : 0;
}

int32_t itlm_place_list_window(hicgc c, const ui_rect *a, int32_t w, int32_t h, int32_t gap_x, int32_t gap_y,
                               int32_t margin, int32_t *out_x, int32_t *out_y)
{
    int32_t sw = 0, sh = 0;
    if (!screen_size(c, &sw, &sh)) return 1;
    const ui_rect screen{0, 0, int16_t(sw), int16_t(sh)};
    const int32_t centred_x = (sw - gap_x - w - margin) / 2;
    const int32_t below = a->y + a->height + margin + gap_y, above = a->y - h - 2 * margin - gap_y;
    const int32_t tries[][2] = {
        {a->x, below},
        {centred_x, below},
        {a->x, above},
        {centred_x, above},
        {a->x - gap_x - w - margin, a->y},
        {a->x + a->width + margin + gap_x, a->y},
        {std::max(0, a->x + (a->width - w) / 2), std::max(0, a->y + (a->height - h) / 2)},
        {a->x + gap_x, a->y + gap_y},
        {centred_x, (sh - gap_y - h - margin) / 2},
    };
    for (const auto &t : tries)
        if (!itlm_rect_not_inside(c, &screen, t[0], t[1], w, h)) {
            *out_x = t[0];
            *out_y = t[1];
            return 0;
        }
    *out_x = *out_y = 0;
    return 0;
}

int32_t itlm_scroll_into_view(hicgc c, ui_view *view, int32_t keep_edges, int32_t content_width, int32_t direction,
                              const ui_rect *r)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE | UIVA_SCROLL;
    uivwg(c->application, view, &a);
    const int32_t W = a.width, H = a.height, ox = a.scroll_x, oy = a.scroll_y;
    const bool out_x = ox + r->x < 0 || ox + r->x + r->width > W;
    const bool out_y = oy + r->y < 0 || oy + r->y + r->height > H;
    if (!out_x && !out_y) return 0;
    int32_t x = ox, y = oy;
    if (W >= r->width) {
        if (out_x) {
            x = -r->x + (W - r->width) / 2;
            if (keep_edges) {
                if (direction == 2) {
                    if (x + content_width < W) x = W - content_width;
                } else if (x > 0) {
                    x = 0;
                }
            }
        }
    } else {
        x = direction == 2 ? W - r->width - r->x : -r->x;
    }
    if (H < r->height) {
        y = -r->y;
    } else if (out_y) {
        y = (H - r->height) / 2 - r->y;
        if (keep_edges && y > 0) y = 0;
    }
    if (x != ox || y != oy) {
        ui_view_attrs set{};
        set.mask = UIVA_SCROLL;
        set.scroll_x = int16_t(x);
        set.scroll_y = int16_t(y);
        uivws(c->application, view, &set);
    }
    return W < r->width || H < r->height ? 1 : 8003;
}

int32_t ittl_run_event_loop(hicgc c)
{
    if (host_loop(c) || !c->application) return 0;
    c->icgc_flg |= ITTL_LOOP_RUNNING;
    return uiwsru(c->application) != 0 ? 1 : 0;
}

int32_t ittl_flush_events(hicgc c)
{
    if (host_loop(c) || !c->application) return 0;
    if (c->icgc_flg & ICGC_MODAL_UP) c->icgc_flg |= ITTL_NESTED_FLUSH;
    else c->icgc_flg |= ICGC_MODAL_UP;
    ui_timer_attrs attrs{};
    attrs.mask = UITMA_CALLBACK;
    attrs.callback = flushed;
    attrs.user_data = c;
    ui_timer *timer = uitmc(c->application, &attrs);
    if (!timer) return 1;
    uitmsc(c->application, timer, 1);
    return uiwsru(c->application) != 0 ? 1 : 0;
}

int32_t irm_window_set_title(hicgc c, ui_window *window, int32_t mode)
{
    ut_context *tk = c->application;
    if (!tk || !window) return 1;
    if (host_loop(c)) {
        // The host runs the loop: a window asked to run modally runs in the toolkit's own run.
        if (!mode) return uiwnsh(tk, window) != 0 ? 1 : 0;
        const int status = uiwnru(tk, window);
        return status == 0 || status == 9 ? 0 : 1;
    }
    void *before = c->modal_window;
    c->modal_window = window;
    int status;
    {
        icgc_modal_scope up(c, ICGC_MODAL_UP | ICGC_MODAL_LOOP);
        status = uiwnsh(tk, window);
        // The loop runs until the window's handling asks it to stop (or, headless, until
        // nothing is left to do).
        if (status == 0) status = uiwsru(tk);
    }
    if (c->modal_window == window) c->modal_window = before;
    return status != 0 ? 1 : 0;
}
