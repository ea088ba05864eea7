// Pop-up menus: free-standing menus shown at a point of a view, whose chosen item reaches that
// view as event 0x1029 with the value the pop-up was shown with. The items are the sub-menu of
// one top-level pull-down item of a menu built without mnemonics; that pull-down's platform
// menu is what is shown, and a holder menu made at creation carries it as its only entry.
//
// Entry points: uipuc, uipud, uipus, uipug, uipuf, uipugi, uipusi, uipuif, uipumniu, uipuu,
// uipupop.
#include "gui_internal.h"

#include <vector>

#include "win_controls.h"
#include "win_menu.h"

struct ui_popup {
    int32_t button;          // 1 the left button, else the right one
    ui_menu *menu;
    ui_view *view;           // the view it was last shown for
    int32_t value;           // the caller's value given then
    win_menu *shown;         // the items' pull-down (null without items)
    win_menu *holder;
};

namespace {

// The only fields of a menu item that pop-ups use.
constexpr uint32_t kPopupItemMask = 0x578B;

enum : uint16_t { KIND_CUT = 0x8003, KIND_COPY = 0x8004, KIND_PASTE = 0x8005, KIND_CLEAR = 0x8006 };

// Takes the items' pull-down off the holder (it stays with the menu that made it).
void unhold(ui_popup *popup)
{
    if (popup->shown && win_menu_count(popup->holder) > 0)
        win_menu_remove(popup->holder, 0);
    popup->shown = nullptr;
}

// The holder carries the current menu's items pull-down, when there is one.
void hold(ui_popup *popup)
{
    popup->shown = gui::menu_first_pull_down(popup->menu, nullptr);
    if (popup->shown)
        win_menu_insert(popup->holder, -1, WIN_MF_POPUP, 0, popup->shown, "");
}

void enable_item(ut_context *context, ui_popup *popup, uint16_t kind, bool enabled)
{
    ui_menu_item_record record{};
    record.mask = UIMIA_ENABLED;
    record.enabled = enabled ? 1 : 0;
    uipusi(context, popup, kind, &record);
}

// A text field, text edit or pop list, asked for its selection and whether it may change.
bool text_view(ut_context *context, const ui_view *view, bool *empty, bool *editable)
{
    if (!view || !view->system)
        return false;
    int32_t start = 0, end = 0;
    uint32_t style = win_get_style(view->system);
    if (view->view_class == uifivc(context) || view->view_class == uitevc(context)) {
        win_send(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
        *editable = !(style & WIN_ES_READONLY);
    } else if (view->view_class == uiplvc(context)) {
        intptr_t both = win_send(view->system, WIN_CB_GETEDITSEL, 0, 0);
        start = int32_t(both & 0xFFFF);
        end = int32_t((both >> 16) & 0xFFFF);
        *editable = (style & 0x3) == WIN_CBS_DROPDOWN;
    } else {
        return false;
    }
    *empty = start == end;
    return true;
}

// The standard edit items follow the active window's focus and paste views.
void edit_items(ut_context *context, ui_popup *popup)
{
    for (uint16_t kind : {KIND_CUT, KIND_COPY, KIND_CLEAR, KIND_PASTE})
        enable_item(context, popup, kind, true);
    ui_application *app = gui::application(context);
    ui_window *active = app->active;
    if (!active)
        return;
    bool empty = false, editable = false;
    if (!active->focus) {
        for (uint16_t kind : {KIND_CUT, KIND_COPY, KIND_CLEAR})
            enable_item(context, popup, kind, false);
    } else if (text_view(context, active->focus, &empty, &editable)) {
        if (empty)
            for (uint16_t kind : {KIND_CUT, KIND_COPY, KIND_CLEAR})
                enable_item(context, popup, kind, false);
        if (!editable)
            for (uint16_t kind : {KIND_CUT, KIND_CLEAR})
                enable_item(context, popup, kind, false);
    }
    if (!active->paste_target)
        enable_item(context, popup, KIND_PASTE, false);
    else if (text_view(context, active->paste_target, &empty, &editable))
        enable_item(context, popup, KIND_PASTE, editable && gui::clipboard_holds_data(context));
}

}  // namespace

namespace gui {

ui_view *popup_view(const ui_popup *popup)
{
    return popup->view;
}

int32_t popup_value(const ui_popup *popup)
{
    return popup->value;
}

}  // namespace gui

extern "C" {

ui_popup *uipuc(ut_context *context, const ui_popup_record *record)
{
    auto *popup = static_cast<ui_popup *>(gui::allocate(context, sizeof(ui_popup)));
    if (!popup)
        return nullptr;
    popup->button = 4;
    popup->holder = win_menu_create();
    if (!popup->holder || (record && uipus(context, popup, record) != 0)) {
        uipud(context, popup);
        return nullptr;
    }
    return popup;
}

void uipud(ut_context *context, ui_popup *popup)
{
    if (!popup)
        return;
    unhold(popup);
    win_menu_destroy(popup->holder);
    uimnzDestroyMenuTree(context, popup->menu);
    gui::release(context, popup);
}

int uipus(ut_context *context, ui_popup *popup, const ui_popup_record *record)
{
    if (!popup || !record)
        return 17;
    if (record->mask & ~uint32_t(0x3))
        return 4;
    if (record->mask & 0x2)
        popup->button = record->button;
    if (!(record->mask & 0x1))
        return 0;
    // Plain copies of the caller's records, limited to the fields pop-ups use, as the
    // sub-menu of one pull-down item; the menu keeps its own copies of the texts.
    int32_t count = record->menu.nitems > 0 && record->menu.items ? record->menu.nitems : 0;
    std::vector<ui_menu_item_record> copies(static_cast<size_t>(count));
    std::vector<ui_menu_item_record *> pointers(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!record->menu.items[i])
            return 17;
        copies[size_t(i)] = *record->menu.items[i];
        copies[size_t(i)].mask &= kPopupItemMask;
        pointers[size_t(i)] = &copies[size_t(i)];
    }
    ui_menu_item_record pull_down{};
    pull_down.mask = UIMIA_SUBMENU;
    pull_down.submenu.nitems = count;
    pull_down.submenu.items = pointers.data();
    ui_menu_item_record *top = &pull_down;
    ui_menu_description one{1, &top};
    ui_menu *fresh = nullptr;
    if (int status = uimnzNewMenuRecord(context, &one, nullptr, &fresh, 0, 1); status != 0)
        return status;
    unhold(popup);
    uimnzDestroyMenuTree(context, popup->menu);
    popup->menu = fresh;
    hold(popup);
    return 0;
}

int uipug(ut_context *context, ui_popup *popup, ui_popup_record *record)
{
    if (!popup || !record)
        return 17;
    if (record->mask & 0x2)
        record->button = popup->button;
    if (record->mask & 0x1) {
        const void *level = nullptr;
        gui::menu_first_pull_down(popup->menu, &level);
        if (!level) {
            record->menu.nitems = 0;
            record->menu.items = nullptr;
        } else if (uimnzCreateItemList(context, level, &record->menu) != 0) {
            return 13;
        }
    }
    return 0;
}

void uipuf(ut_context *context, ui_popup_record *record)
{
    if (record && (record->mask & 0x1))
        uimnf(context, &record->menu);
}

int uipugi(ut_context *context, ui_popup *popup, uint16_t id, ui_menu_item_record *record)
{
    if (!popup || !record)
        return 17;
    const void *level = nullptr;
    gui::menu_first_pull_down(popup->menu, &level);
    void *item = nullptr;
    if (!level || uimnzFindItemById(level, id, &item) != 0)
        return 1;
    ui_menu_item_record *made = nullptr;
    if (uimnzCreateItem(context, item, &made, record->mask) != 0)
        return 13;
    if ((made->mask & 0x8) && made->label.text)
        uizutUndoAmpersands(context, &made->label, &made->label);
    record->mask = made->mask;
    uimnzCopyAttrSet(context, record, made);
    uiapcfr(context, made);
    return 0;
}

int uipusi(ut_context *context, ui_popup *popup, uint16_t id, const ui_menu_item_record *record)
{
    if (!popup || !popup->menu)
        return 1;
    // A change builds the pull-down's platform menu anew: the holder takes the new one.
    unhold(popup);
    int status = uimnzSyncMenu(context, popup->menu, id, record);
    hold(popup);
    return status;
}

void uipuif(ut_context *context, ui_menu_item_record *record)
{
    uimnif(context, record);
}

void uipumniu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= kPopupItemMask;
}

void uipuu(void) {}

int uipupop(ut_context *context, ui_popup *popup, ui_view *view, int32_t x, int32_t y, int32_t value)
{
    ui_application *app = gui::application(context);
    if (!app || !popup || !view)
        return 17;
    win_cursor *previous = win_set_cursor(win_system_cursor(WIN_CURSOR_ARROW));
    // The point in the view's system window (a windowless view's is its parent's), then on
    // the screen.
    int px = int16_t(x) + view->origin_x, py = int16_t(y) + view->origin_y;
    win_window *owner = view->system;
    if ((view->flags & VW_WINDOWLESS) && view->parent) {
        px += view->x;
        py += view->y;
        owner = view->parent->system;
    }
    win_client_to_screen(owner, &px, &py);
    popup->value = value;
    popup->view = view;
    app->current_popup = popup;
    edit_items(context, popup);
    app->popup_tracking = 1;
    int shown = popup->shown ? win_menu_track_popup(popup->shown, popup->button == 1 ? WIN_TPM_LEFTBUTTON
                                                                                       : WIN_TPM_RIGHTBUTTON,
                                                    px, py, owner)
                             : 0;
    app->popup_tracking = 0;
    win_set_cursor(previous);
    if (!shown) {
        app->current_popup = nullptr;
        return 4099;
    }
    win_msg msg;
    if (win_peek(&msg, WIN_LBUTTONDOWN, WIN_LBUTTONDOWN, 0) || win_peek(&msg, WIN_RBUTTONDOWN, WIN_RBUTTONDOWN, 0))
        app->popup_dismissed_by_click = 1;
    // The command chosen is carried out while the pop-up is still current.
    if (win_peek(&msg, WIN_COMMAND, WIN_COMMAND, 0) && msg.window == owner && win_peek(&msg, WIN_COMMAND, WIN_COMMAND, 1))
        win_dispatch(&msg);
    app->current_popup = nullptr;
    return 0;
}

}  // extern "C"
