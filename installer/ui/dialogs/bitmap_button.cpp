// The bitmap push button: a child window that paints one of its four pictures by its state and
// reports a click released over it to its parent, as a push button does.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_dc.h"
#include "win_dialogs.h"

#include <memory>

struct CBitmapButton::State {
    std::unique_ptr<CDib> up, down, focus, disabled;
    bool pressed = false;
};

namespace {

constexpr const char *kClass = "yvbitmapbutton";
constexpr const char *kProperty = "yv.bitmapbutton";

std::unique_ptr<CDib> picture(const char *name)
{
    std::string path = name ? yvui::FindBitmapResource(name) : std::string();
    auto dib = std::make_unique<CDib>();
    if (path.empty() || !dib->Read(path.c_str()))
        return nullptr;
    return dib;
}

intptr_t procedure(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *state = static_cast<CBitmapButton::State *>(win_get_prop(window, kProperty));
    auto notify = [&] {
        if (win_window *parent = win_parent(window))
            win_send(parent, WIN_COMMAND, (uintptr_t(WIN_BN_CLICKED) << 16) | uint16_t(win_dialog_item_id(window)),
                     reinterpret_cast<intptr_t>(window));
    };
    switch (message) {
    case WIN_PAINT: {
        win_paint paint{};
        win_dc *dc = win_begin_paint(window, &paint);
        if (!dc)
            return 0;
        CDib *shown = nullptr;
        if (state) {
            if (!win_is_enabled(window))
                shown = state->disabled.get();
            else if (state->pressed)
                shown = state->down.get();
            else if (win_get_focus() == window)
                shown = state->focus.get();
            if (!shown)
                shown = state->up.get();
        }
        if (shown)
            shown->Display(dc, 0, 0);
        win_end_paint(window, &paint);
        return 0;
    }
    case WIN_LBUTTONDOWN:
        if (state) {
            state->pressed = true;
            win_set_capture(window);
            win_set_focus(window);
            win_invalidate(window);
        }
        return 0;
    case WIN_LBUTTONUP:
        if (state && state->pressed) {
            state->pressed = false;
            win_release_capture();
            win_invalidate(window);
            int x = int(int16_t(lparam & 0xFFFF)), y = int(int16_t((lparam >> 16) & 0xFFFF));
            int left, top, width, height;
            win_get_rect(window, &left, &top, &width, &height);
            if (x >= 0 && y >= 0 && x < width && y < height)
                notify();
        }
        return 0;
    case WIN_SETFOCUS:
    case WIN_KILLFOCUS:
    case WIN_ENABLE:
        win_invalidate(window);
        return 0;
    case WIN_KEYUP:
        if (wparam == ' ')
            notify();
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

} // namespace

CBitmapButton::~CBitmapButton()
{
    if (window_ && win_is_window(window_)) {
        win_remove_prop(window_, kProperty);
        win_destroy(window_);
    }
    delete state_;
}

bool CBitmapButton::Create(const char *text, uint32_t style, const yvui::Rect &rect, win_window *parent, int id)
{
    static const bool registered = win_register_class(kClass, procedure) == 0 || true;
    (void)registered;
    window_ = win_create(kClass, text ? text : "", style, rect.x, rect.y, rect.width, rect.height, parent);
    if (!window_)
        return false;
    win_set_dialog_item_id(window_, id);
    state_ = new State;
    win_set_prop(window_, kProperty, state_);
    return true;
}

bool CBitmapButton::LoadBitmaps(const char *up, const char *down, const char *focus, const char *disabled)
{
    if (!state_)
        return false;
    state_->up = picture(up);
    state_->down = picture(down);
    state_->focus = picture(focus);
    state_->disabled = picture(disabled);
    if (window_)
        win_invalidate(window_);
    return state_->up != nullptr;
}

int GetBitmapWidthHeight(const char *baseName, int32_t *width, int32_t *height)
{
    std::string name = std::string(baseName ? baseName : "") + "U";
    std::unique_ptr<CDib> up = picture(name.c_str());
    if (!up)
        return 0;
    *width = up->Width();
    *height = up->Height();
    return 1;
}
