// The status window of a run not in batch and its activity pump. The engine reaches it only
// through the run context: the pump is the run's cancel check, the status texts its progress,
// and the close hook its status_close; so the same engine runs with and without a window.
//
// The pump is the one place where window messages are dispatched while a page is formatted:
// it reads the presses and keys aimed at its own buttons itself, so that a press on Cancel
// that is released elsewhere cancels nothing, and Enter presses the default button.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime_preview.h"

#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "win.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

constexpr uint32_t kFrameMilliseconds = 250, kLabelMilliseconds = 50;
constexpr int32_t kPictureWidth = 56, kPictureHeight = 40, kIdleWidth = 32, kIdleHeight = 8;
enum : uintptr_t { MK_LBUTTON = 0x1 };

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }
stw_record *record_of(run_context *rc) { return static_cast<stw_record *>(rc->status_window); }

int32_t nothing_to_pump(run_context *) { return 0; }

win_window *native(ut_context *tk, ui_view *view) { return view ? static_cast<win_window *>(ui0mgvh(tk, view)) : nullptr; }

bool inside(win_window *window, intptr_t lparam)
{
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(window, &x, &y, &width, &height);
    const int px = static_cast<int16_t>(lparam & 0xFFFF), py = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
    return px >= 0 && py >= 0 && px < width && py < height;
}

void status_hook(run_context *rc, int32_t status, int32_t value) { stw_set_status(rc, status, value); }

int32_t colour(ut_context *tk, uint16_t grey) { return uiwsfc(tk, grey, grey, grey); }

void fill(ut_context *tk, int32_t pixel, int16_t x, int16_t y, int16_t width, int16_t height)
{
    uigrsf(tk, pixel);
    const ui_rect r{x, y, width, height};
    uiofrt(tk, &r);
}

// The pictures are the program's own: a client box, a server box, a blank (idle) bar and an
// animated bar of four frames, one of whose quarters is lit.
void draw_activity(stw_record *s, int32_t mode, bool exposed = false, uint32_t now = 0)
{
    if (mode == 0) {
        if (now - s->last_tick < kFrameMilliseconds)
            return;
        s->frame = (s->frame + 1) % 4;
        s->last_tick = now;
    }
    ut_context *tk = toolkit(s->rc);
    if (!exposed && uivwdb(tk, s->activity) != 0)
        return;
    const int16_t y = static_cast<int16_t>(s->labels_shown ? 56 : 48);
    if (mode == 2) {
        fill(tk, colour(tk, 0xC4C4), 0, 0, 170, 70);
        fill(tk, colour(tk, 0x4040), 14, 0, kPictureWidth, kPictureHeight);
        fill(tk, colour(tk, 0x8080), 94, 0, kPictureWidth, kPictureHeight);
    }
    if (mode >= 1)
        fill(tk, colour(tk, 0xE0E0), static_cast<int16_t>(s->phase == 1 ? 23 : 103), y, kIdleWidth, kIdleHeight);
    const int16_t x = static_cast<int16_t>(s->phase == 1 ? 103 : 23);
    fill(tk, colour(tk, 0xE0E0), x, y, kIdleWidth, kIdleHeight);
    fill(tk, colour(tk, 0x2020), static_cast<int16_t>(x + s->frame * (kIdleWidth / 4)), y, kIdleWidth / 4, kIdleHeight);
    if (!exposed)
        uivwde(tk);
}

int activity_event(ut_context *, ui_event *event, void *data)
{
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    auto *s = static_cast<stw_record *>(data);
    draw_activity(s, 2, true);
    return 1;
}

void set_default(ut_context *tk, stw_record *s, int32_t interrupt)
{
    s->interrupt_is_default = interrupt;
    ui_pushb_attrs a{};
    a.mask = UIPBA_ISDEFAULT;
    a.isdefault = interrupt ? 0 : 1;
    uipbs(tk, s->cancel, &a);
    if (s->interrupt) {
        a.isdefault = interrupt;
        uipbs(tk, s->interrupt, &a);
    }
}

ui_view *named_item(ut_context *tk, ui_view *content, const char *name)
{
    const ui_string text{const_cast<char *>(name), -1, 0};
    return uivwfn(tk, content, &text);
}

// The resource window "ymbwcd" with its items "status", "activity", "intr" and "cancel".
// Without the interrupt button Cancel moves to the middle. False when the window cannot be
// loaded (its error pending) or an item is missing (pending error kind 7, code 1).
bool build_window(run_context *rc, stw_record *s)
{
    ut_context *tk = toolkit(rc);
    s->window = shell_load_resource_window(rc, "ymbwcd");
    if (!s->window)
        return false;
    ui_view *content = uiwnzContentView(s->window);
    s->status = named_item(tk, content, "status");
    s->activity = named_item(tk, content, "activity");
    s->interrupt = named_item(tk, content, "intr");
    s->cancel = named_item(tk, content, "cancel");
    if (!s->status || !s->activity || !s->interrupt || !s->cancel) {
        err_set_pending(rc, ERR_KIND_RESOURCE, 1);
        return false;
    }
    item_view_set_event_proc(rc, s->activity, activity_event, s);
    if (!s->with_interrupt) {
        ui_view_attrs window{}, cancel{};
        window.mask = UIVA_SIZE;
        cancel.mask = UIVA_POSITION | UIVA_SIZE;
        if (uivwg(tk, content, &window) == 0 && uivwg(tk, s->cancel, &cancel) == 0) {
            ui_view_attrs place{};
            place.mask = UIVA_POSITION;
            place.x = static_cast<int16_t>((window.width - cancel.width) / 2);
            place.y = cancel.y;
            uivws(tk, s->cancel, &place);
        }
    }
    return true;
}

void centre(ut_context *tk, ui_window *window)
{
    ui_surface_info screen{};
    screen.mask = UISFI_SIZE;
    ui_view *top = uiwnzTopView(window);
    ui_view_attrs place{};
    place.mask = UIVA_SIZE;
    if (uisfg(tk, uiwsgs(tk), &screen) != 0 || uivwg(tk, top, &place) != 0)
        return;
    place.mask = UIVA_POSITION;
    place.x = static_cast<int16_t>((screen.width - place.width) / 2);
    place.y = static_cast<int16_t>((screen.height - place.height) / 2);
    uivws(tk, top, &place);
}

void clear_pending(run_context *rc)
{
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
}

}  // namespace

void stw_status_text(run_context *rc, int32_t status, char *out, int32_t size)
{
    if (size < 1)
        return;
    out[0] = 0;
    static const int32_t steps[5] = {14000, 14001, 14002, 14003, 14005};
    if (status <= -1 && status >= -5) {
        std::snprintf(out, size_t(size), "%s", msg_text(rc, steps[-status - 1]));
        return;
    }
    if (status < 1)
        return;
    // The page's text is the message's template with the page number in it, at most 31
    // characters.
    std::string text = msg_text(rc, K25_PAGE_14004);
    const size_t at = text.find("$0");
    const std::string number = std::to_string(status);
    if (at != std::string::npos)
        text.replace(at, 2, number);
    else
        text += " " + number;
    text = text.substr(0, 31);
    std::snprintf(out, size_t(size), "%s", text.c_str());
}

void stw_open(run_context *rc, int32_t with_interrupt)
{
    rc->interrupt_flag = 0;
    if (rc->status_window)
        return;
    if (!rc->status_window_wanted || !toolkit(rc)) {
        rc->cancel_check = rc->cancel_check ? rc->cancel_check : nothing_to_pump;
        rc->status_close = nullptr;
        return;
    }
    ut_context *tk = toolkit(rc);
    auto *s = static_cast<stw_record *>(rmem_alloc(rc, sizeof(stw_record)));
    if (!s)
        return;
    *s = stw_record{};
    s->rc = rc;
    s->with_interrupt = with_interrupt ? 1 : 0;
    s->interrupt_is_default = s->with_interrupt;
    if (!build_window(rc, s)) {
        if (s->window)
            uiwnzCloseWindow(tk, s->window);
        rmem_free(rc, s);
        // Shown and forgotten: the run goes on without a window.
        err_report_pending(rc);
        clear_pending(rc);
        return;
    }
    centre(tk, s->window);
    uivwmt(tk, uiwnzContentView(s->window));
    if (!s->with_interrupt) {
        uivwun(tk, s->interrupt);
        s->interrupt = nullptr;
    }
    set_default(tk, s, s->interrupt_is_default);
    uiwnsh(tk, s->window);
    s->labels_shown = 0;  // the labels' face is not on this system: the pictures move up
    s->saved_cancel = rc->cancel_check;
    s->saved_progress = rc->progress;
    rc->status_window = s;
    rc->cancel_check = stw_pump;
    rc->progress = status_hook;
    rc->status_close = stw_close;
    rc->interrupt_flag = 0;
    s->phase = 0;
    s->frame = 0;
    s->last_tick = 0;
    draw_activity(s, 2);
}

void stw_show(run_context *rc, int32_t show)
{
    stw_record *s = record_of(rc);
    if (!s)
        return;
    if (show)
        uiwnsh(toolkit(rc), s->window);
    else
        uiwnhi(toolkit(rc), s->window);
}

void stw_set_status(run_context *rc, int32_t status, int32_t value)
{
    stw_record *s = record_of(rc);
    if (!s)
        return;
    if (status == 0) {
        s->phase = value ? 1 : 0;
        draw_activity(s, 1);
        return;
    }
    // A page's text is put on the screen at most every 50 ms (the pump puts the latest one
    // there later); the steps of the run always at once.
    const uint32_t now = win_clock_coarse();
    if (status > 0 && s->label_time && now - s->label_time < kLabelMilliseconds) {
        s->pending_page = status;
        return;
    }
    s->pending_page = 0;
    s->label_time = now ? now : 1;
    char text[256];
    stw_status_text(rc, status, text, sizeof text);
    ui_label_attrs l{};
    l.mask = UILBA_LABEL;
    l.label = ui_string{text, -1, 0};
    uilbs(toolkit(rc), s->status, &l);
}

int32_t stw_pump(run_context *rc)
{
    stw_record *s = record_of(rc);
    if (!s)
        return 0;
    ut_context *tk = toolkit(rc);
    // The engine calls the pump for every record it takes: the clock is read once, at the
    // system's last tick rather than from the clock source, and the queue once a millisecond at
    // most, as often as anybody can press a key, so that a long run pays little for its window.
    const uint32_t now = win_clock_coarse();
    if (now == s->last_pump && rc->interrupt_flag != 2)
        return 0;
    s->last_pump = now;
    // The picture moves a frame every 250 ms at most: a millisecond already seen moves nothing.
    draw_activity(s, 0, false, now);
    if (s->pending_page && now - s->label_time >= kLabelMilliseconds)
        stw_set_status(rc, s->pending_page, 0);
    win_window *cancel = native(tk, s->cancel), *interrupt = native(tk, s->interrupt);
    win_msg msg{};
    while (rc->status_window == s && win_peek(&msg, 0, 0, 1)) {
        if (msg.message == WIN_QUIT) {
            rc->interrupt_flag = 2;
            break;
        }
        if (msg.message == WIN_LBUTTONDOWN) {
            s->pressed = 0;
            if (msg.wparam == MK_LBUTTON) {
                if (msg.window == cancel && inside(cancel, msg.lparam))
                    s->pressed = 1;
                else if (interrupt && msg.window == interrupt && inside(interrupt, msg.lparam))
                    s->pressed = 2;
            }
        } else if (msg.message == WIN_LBUTTONUP && msg.wparam == 0) {
            if (s->pressed == 1 && msg.window == cancel && inside(cancel, msg.lparam)) {
                rc->interrupt_flag = 2;
            } else if (s->pressed == 2 && interrupt && msg.window == interrupt && inside(interrupt, msg.lparam)) {
                rc->interrupt_flag = 1;
                stw_set_status(rc, -5, 0);
            }
            s->pressed = 0;
        } else if (msg.message == WIN_KEYDOWN || msg.message == WIN_CHAR || msg.message == WIN_KEYUP) {
            if (msg.message != WIN_KEYDOWN)
                continue;
            if (msg.wparam == WIN_VK_RETURN) {
                if (s->interrupt_is_default) {
                    rc->interrupt_flag = 1;
                    stw_set_status(rc, -5, 0);
                } else {
                    rc->interrupt_flag = 2;
                }
            } else if (s->interrupt &&
                       (msg.wparam == WIN_VK_TAB || (msg.wparam >= WIN_VK_LEFT && msg.wparam <= WIN_VK_DOWN))) {
                set_default(tk, s, s->interrupt_is_default ? 0 : 1);
            }
            // Keys are the window's own while a run holds the thread.
            continue;
        }
        win_dispatch(&msg);
    }
    // The engine's callers of the cancel check push the code they are given on the error
    // stack, so the 99 goes there once.
    return rc->interrupt_flag == 2 ? 99 : 0;
}

void stw_close(run_context *rc)
{
    stw_record *s = record_of(rc);
    rc->interrupt_flag = 0;
    if (!s) {
        if (rc->cancel_check == nothing_to_pump)
            rc->cancel_check = nullptr;
        return;
    }
    ut_context *tk = toolkit(rc);
    rc->status_window = nullptr;
    rc->cancel_check = s->saved_cancel;
    rc->progress = s->saved_progress;
    rc->status_close = nullptr;
    uiwnzCloseWindow(tk, s->window);
    rmem_free(rc, s);
}
