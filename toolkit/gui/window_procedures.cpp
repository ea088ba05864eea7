// The procedures of the document classes and of the frame's document client, and the key and
// menu-highlight handling every toolkit window's procedure shares: keys a window's own system
// window hears become the run loop's raw key messages, and a highlighted menu entry is told to
// the application or the active window.
//
// Entry points: uiwnzMswSDIDocuWndProc, uiwnzMswMDIDocuWndProc, uiwnzMswClientWndProc,
// uiwnzKeyMessage, uiwnzMenuSelect.
#include "gui_internal.h"
#include "langsupport.h"
#include "win_mdi.h"
#include "win_menu.h"

#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t kVkReturn = 0x0D;

bool key_message(uint32_t message)
{
    return message >= WIN_KEYDOWN && message <= WIN_KEYLAST;
}

using gui::uiwnzMswDialogWndProc;

constexpr intptr_t kContextBit = intptr_t(1) << 29;   // Alt was down with the key

// The window that carries the menu bar a window's keys open: the window itself in
// single-document mode, the frame otherwise.
win_window *menu_bar_window(ui_application *app, win_window *system)
{
    if (app->state & gui::AP_SINGLE_DOCUMENT)
        return system;
    return app->root ? app->root->system : nullptr;
}

// Whether an entry of the bar marks the character as its mnemonic (case aside).
bool bar_mnemonic(win_menu *bar, uint32_t character)
{
    for (int i = 0; bar && i < win_menu_count(bar); ++i) {
        const char *text = nullptr;
        win_menu_entry(bar, i, nullptr, nullptr, nullptr, &text);
        const char *mark = text ? std::strchr(text, '&') : nullptr;
        if (mark && mark[1] && std::tolower(uint8_t(mark[1])) == std::tolower(int(character & 0xFF)))
            return true;
    }
    return false;
}

// A key no view took, for the window (word 2 on: code, character, modifiers, character set).
void queue_window_key(ut_context *context, ui_window *window, const ui_key &key)
{
    if (!window)
        return;
    ui_event event{};
    event.word[0] = UIEV_WIN_KEY;
    event.word[1] = reinterpret_cast<uintptr_t>(window);
    event.word[2] = key.code;
    event.word[3] = key.character;
    event.word[4] = key.modifiers;
    event.word[5] = uint32_t(key.charset);
    uiezEnqueueDerived(context, &event);
}

// The window's record, or null when the message is for the default procedure alone: before the
// record is attached and while it is freed. A window hidden or disabled first lets go of a
// capture one of its views holds.
ui_window *own_window(win_window *system, uint32_t message, uintptr_t wparam)
{
    ui_window *own = uizutGetParamProp(system);
    if (!own || (own->flags & WN_BEING_FREED))
        return nullptr;
    if ((message == WIN_SHOWWINDOW || message == WIN_ENABLE) && wparam == 0)
        uiwnzReleaseCapture(own->context, own);
    return own;
}

}  // namespace

namespace gui {

bool bar_mnemonic_opens(ut_context *context, win_window *system, uintptr_t character, intptr_t lparam, intptr_t *result)
{
    ui_application *app = application(context);
    win_window *owner = app && system ? menu_bar_window(app, system) : nullptr;
    // A bar under a modal window is out of reach, as its window is.
    if (!owner || !win_is_enabled(owner) || !bar_mnemonic(win_get_menu(owner), uint32_t(character)))
        return false;
    const intptr_t answer = win_default_proc(owner, WIN_SYSCHAR, character, lparam);
    if (result)
        *result = answer;
    return true;
}

int uiwnzKeyMessage(ut_context *context, win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam,
                    intptr_t *result)
{
    ui_application *app = application(context);
    *result = 0;
    if (!app)
        return 1;
    if (system && system == app->mdi_client) {
        // Keys of the document client itself are the frame's: Return brings a minimised active
        // document back.
        if (message == WIN_KEYDOWN && wparam == kVkReturn) {
            auto *active = reinterpret_cast<win_window *>(win_send(system, WIN_MDIGETACTIVE, 0, 0));
            if (active && win_is_minimised(active))
                win_show_as(active, WIN_SW_RESTORE);
        }
        if (message == WIN_KEYDOWN || message == WIN_CHAR || message == WIN_SYSCHAR) {
            if (app->root && app->root->system) {
                const uint32_t before = app->platform_flags & PF_KEY_FORWARD;
                app->platform_flags |= PF_KEY_FORWARD;
                *result = win_send(app->root->system, message, wparam, lparam);
                app->platform_flags = (app->platform_flags & ~uint32_t(PF_KEY_FORWARD)) | before;
            }
            return 0;
        }
        *result = app->client_proc ? app->client_proc(system, message, wparam, lparam) : 0;
        return 0;
    }
    // Alt and a mnemonic of the bar open that entry: the bar's window does it.
    if (message == WIN_SYSCHAR)
        return bar_mnemonic_opens(context, system, wparam, lparam, result) ? 0 : 1;
    ui_window *own = uizutGetParamProp(system);
    if (message == WIN_SYSKEYDOWN && !(lparam & kContextBit)) {
        // A system key without Alt (F10 and the like): what the menus take is consumed; a
        // minimised window leaves the rest to the system, otherwise the focus view's parent
        // hears it as a plain key.
        ui_key key{};
        const int answer = translate_key(context, message, uint32_t(wparam), lparam, &key);
        if (answer == 1 || answer == 3)
            return 0;
        ui_window *shown = mdi_document(app, own) || (own && own->kind == WK_ROOT) ? app->active : own;
        if (shown && (shown->flags & WN_MINIMISED))
            return 1;
        ui_view *focus = app->active ? app->active->focus : nullptr;
        if (focus && focus->parent && focus->parent->system) {
            win_send(focus->parent->system, WIN_KEYDOWN, wparam, lparam);
            return 0;
        }
        if (answer == 2) {
            queue_window_key(context, own, key);
            return 0;
        }
        return 1;
    }
    if (message != WIN_KEYDOWN && message != WIN_CHAR && message != WIN_SYSKEYDOWN)
        return 1;
    ui_view *focus_before = app->focus_view;
    ui_key key{};
    const int answer = translate_key(context, message, uint32_t(wparam), lparam, &key);
    if (answer == 2)
        queue_window_key(context, own, key);
    if (app->help_key) {
        app->help_key = 0;
        ui_event help{};
        if (app->active) {
            help.word[0] = UIEV_WIN_HELP;
            help.word[1] = reinterpret_cast<uintptr_t>(app->active);
            uiezEnqueueDerived(context, &help);
        } else {
            help.word[0] = UIEV_WS_HELP;
            uiedws(context, &help);
        }
    }
    if (app->focus_view != focus_before)
        uizutSetHelpCursor(app, nullptr);
    return answer == 4 ? 1 : 0;
}

bool keys_through_key_message(ut_context *context, uint32_t message, uintptr_t wparam)
{
    ui_application *app = application(context);
    if (!app)
        return false;
    if ((app->platform_flags & PF_KEY_FORWARD) || (message == WIN_SYSCHAR && wparam == ' '))
        return true;
    const ls_handle *handle = app->language ? ls_handle_of_charset(app->charset ? app->charset : 1, app->language) : nullptr;
    return handle && !ls_is_single_byte(handle, app->language);
}

void menu_select_message(ut_context *context, uintptr_t wparam, intptr_t lparam)
{
    uint32_t item = uint32_t(wparam & 0xFFFF), flags = uint32_t(wparam >> 16) & 0xFFFF;
    auto *menu = reinterpret_cast<win_menu *>(lparam);
    win_menu *popup = nullptr;
    if (menu && (flags & WIN_MF_POPUP))
        win_menu_entry(menu, int(item), nullptr, nullptr, &popup, nullptr);
    uiwnzMenuSelect(context, item, flags, menu, popup);
}

void uiwnzMenuSelect(ut_context *context, uint32_t item, uint32_t flags, win_menu *menu, win_menu *popup)
{
    ui_application *app = application(context);
    if (!app)
        return;
    if (app->highlighted) {
        ui_event end{};
        if (app->highlighted_application) {
            end.word[0] = UIEV_WS_MENU_CLOSED;
            uiedws(context, &end);
        } else if (app->active) {
            end.word[0] = UIEV_WIN_MENU_CLOSED;
            end.word[1] = reinterpret_cast<uintptr_t>(app->active);
            end.word[2] = reinterpret_cast<uintptr_t>(app->highlighted_owner);
            uiezEnqueueDerived(context, &end);
        }
        app->highlighted = 0;
        app->highlighted_owner = nullptr;
    }
    if ((flags == 0xFFFF && !menu) || (flags & WIN_MF_SYSMENU) || item > 0xEFFF)
        return;
    ui_menu *owner = nullptr;
    void *found = nullptr;
    const bool pull_down = flags & WIN_MF_POPUP;
    if (pull_down && !popup)
        return;
    const int where = uimnzHighlightedItem(context, uint16_t(item), pull_down ? popup : nullptr, &owner, &found);
    if (where == 0)
        return;
    ui_event event{};
    if (where == 2) {
        event.word[0] = UIEV_WS_MENU_ITEM;
        uimnzHighlightWords(found, &event.word[1]);
        uiedws(context, &event);
    } else {
        if (!app->active)
            return;
        event.word[0] = UIEV_WIN_MENU_ITEM;
        event.word[1] = reinterpret_cast<uintptr_t>(app->active);
        event.word[2] = reinterpret_cast<uintptr_t>(owner);
        uimnzHighlightWords(found, &event.word[3]);
        uiezEnqueueDerived(context, &event);
    }
    app->highlighted = 1;
    app->highlighted_application = where == 2;
    app->highlighted_owner = owner;
}

}  // namespace gui

extern "C" {

intptr_t uiwnzMswSDIDocuWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    ui_window *own = own_window(system, message, wparam);
    if (!own)
        return win_default_proc(system, message, wparam, lparam);
    return uiwnzMswDialogWndProc(system, message, wparam, lparam);
}

intptr_t uiwnzMswMDIDocuWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    ui_window *own = own_window(system, message, wparam);
    if (!own)
        return win_default_proc(system, message, wparam, lparam);
    if (message == WIN_SYSCOMMAND) {
        switch (wparam & 0xFFF0) {
        case WIN_SC_NEXTWINDOW:
            uiwnzSendToBack(system, 1);
            return 0;
        case WIN_SC_RESTORE:
            // The restore moves the document before it sizes it: the parts are laid out then.
            own->flags |= WN_RELAYOUT_PENDING;
            break;
        default:
            break;
        }
        return win_default_proc(system, message, wparam, lparam);
    }
    if (message == WIN_MOVE && (own->flags & WN_RELAYOUT_PENDING)) {
        own->flags &= ~uint32_t(WN_RELAYOUT_PENDING);
        uiwnzAdjustApiSize(own->context, own);
        return 0;
    }
    return uiwnzMswDialogWndProc(system, message, wparam, lparam);
}

// The frame's document client: keys typed while it holds the focus are the toolkit's, a
// cancelled mode ends a scroll-bar drag, and the rest is the client's own.
intptr_t uiwnzMswClientWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *app = static_cast<ui_application *>(win_get_prop(system, gui::kApplicationProperty));
    if (!app || !app->root)
        return app && app->client_proc ? app->client_proc(system, message, wparam, lparam)
                                       : win_default_proc(system, message, wparam, lparam);
    ut_context *context = app->root->context;
    if (key_message(message)) {
        const bool lead_byte = message == WIN_CHAR && wparam > 0x7F && wparam <= 0xFF;
        const bool alt_space = message == WIN_SYSCHAR && wparam == ' ';
        if (lead_byte || alt_space) {
            intptr_t result = 0;
            if (gui::uiwnzKeyMessage(context, system, message, wparam, lparam, &result) == 0)
                return result;
        }
        gui::uiezQueueRawMessage(context, message, wparam, lparam);
        return 0;
    }
    if (message == WIN_SETCURSOR) {
        if (reinterpret_cast<win_window *>(wparam) == system)
            uiezFocusView(context, nullptr);
        if (uizutSetHelpCursor(app, nullptr))
            return 1;
    }
    return app->client_proc ? app->client_proc(system, message, wparam, lparam)
                            : win_default_proc(system, message, wparam, lparam);
}

}  // extern "C"
