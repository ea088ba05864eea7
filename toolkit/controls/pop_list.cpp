// The pop list family (uipl, class "poplist"): a field with a list that drops down, over a
// system "combobox". Style 0 is a drop-down list whose value is always an item; style 1 has
// an edit field where the user may also type a text that is no item (the user item, value
// -1). The family keeps its own value, announces the user's changes of it as event 0x106D
// (0x106E when the typed text stops matching an item), and sizes the dropped list itself: at
// most ten items high.
//
// The edit style's field is the combo box's "edit" child, which holds the keyboard focus and
// has a procedure of its own (uiplzComboEditProc) naming the pop list's view: typed keys come to
// the family as key events and are handed to the child's own procedure from there.
//
// Entry points: uiplc, uipls, uiplg, uiplf, uiplu, uiplin, uipldl, uiplgi, uiplci, uiplgc, uiplno,
// uiplvc, uiplzMswWndProc, uiplzComboEditProc, uiplzHandleMessage.
#include "controls_internal.h"
#include "virtual_keys.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// PL_ANNOUNCED marks a value event that is queued and not yet delivered. PL_ACTIVATION_OWED puts
// the activation event off until an open list closes. PL_CLICKED remembers a press that came
// before the focus. PL_EDITED is set when typed text matches no item. The last three in value
// order, PL_CHOSEN_OPEN, PL_ENTER_OPEN and PL_EDITED_AFTER, describe one opening of the list and
// are dropped together when it closes.
enum : uint16_t {
    PL_EDITABLE = 0x1, PL_IS_ITEM = 0x2, PL_ANNOUNCED = 0x4, PL_ACTIVATION_OWED = 0x8, PL_EDITED = 0x10,
    PL_CLICKED = 0x20, PL_CHOSEN_OPEN = 0x40, PL_ENTER_OPEN = 0x80, PL_EDITED_AFTER = 0x100,
};

// value is rewritten by each call of current_value, so it cannot tell what the application was
// last told. last_selection serves for that, and announce_value compares against it. pending is
// the row last chosen in the list, which stands for the value while the list is open.
// closed_height is the field's height measured once at creation.
struct poplist_data {
    uint16_t flags;
    int32_t last_selection;
    int32_t value;          // an item index, or -1 for the user item
    int32_t style;          // 0 drop-down list, 1 edit field
    win_window *edit;
    int32_t dropped_height;
    int32_t pending;
    int32_t closed_height;
};

// View attributes a pop list does not take: those a check box drops, and the mnemonic.
constexpr uint32_t kDropped = 0x1C0, kDroppedSecond = 0xC;
constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;
constexpr int kMostRows = 10;

// Requests go straight to the control's saved procedure when there is one, so the family's own
// uiplzMswWndProc does not see them. Without a saved procedure the message takes the ordinary way
// through the window.
intptr_t send(ui_view *view, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0)
{
    return view->saved_proc ? view->saved_proc(view->system, message, wparam, lparam)
                            : win_send(view->system, message, wparam, lparam);
}

// An edit-style pop list keeps the menus' edit items in step with its field's selection.
void edit_states(ut_context *context, ui_view *view, const poplist_data *data)
{
    if (data->style == 1 && data->edit)
        ctl::edit_command_states(context, view, data->flags & PL_EDITABLE, data->edit);
}

// Whether the view has the focus of the active window.
bool focused_in_active_window(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    return app && gui::active_window(app) == view->window && view->window && view->window->focus == view;
}

// The drop-down list style has no edit child and gives an empty text here, so callers need not
// test the style first.
std::string shown_text(const poplist_data *data)
{
    return data->edit ? std::string(win_get_text(data->edit)) : std::string();
}

void show_text(poplist_data *data, const std::string &text)
{
    if (data->edit) {
        win_set_text(data->edit, text.c_str());
        win_invalidate(data->edit);
    }
}

// The edit child's own procedure, under the one the family puts in its place.
win_proc edit_own_proc()
{
    // The child's current procedure is uiplzComboEditProc, which turns key messages into queued
    // events. Handing a key back through the window would queue it again without end, so callers
    // use this class procedure directly.
    win_proc procedure = nullptr;
    win_class_info("edit", &procedure);
    return procedure;
}

bool list_open(ui_view *view)
{
    return send(view, WIN_CB_GETDROPPEDSTATE) != 0;
}

// The value as the control shows it: an item index (true), or -1 / 0 when it is none (false).
// The value index follows it.
bool current_value(ui_view *view, poplist_data *data, int32_t *index)
{
    // In this style the list's selection is the value. With nothing selected the index is reported
    // as 0 and the result is false, so a caller that needs to know whether an item really is
    // selected must look at the result and not at the index.
    if (data->style == 0) {
        intptr_t selection = send(view, WIN_CB_GETCURSEL);
        *index = selection >= 0 ? int32_t(selection) : 0;
        data->value = *index;
        return selection >= 0;
    }
    std::string text = shown_text(data);
    int32_t count = int32_t(send(view, WIN_CB_GETCOUNT));
    int32_t found = -1;
    // A closed list needs the whole text to match, an open one takes the first item that begins
    // with it. With the items Red and Green and the text "Gr", the closed list gives -1 and the
    // open list gives 1. Once a row was chosen in the open list, pending answers instead, unless
    // the text was edited afterwards and Enter pressed, which makes it a user item.
    if (count > 0) {
        if (!list_open(view))
            found = int32_t(send(view, WIN_CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(text.c_str())));
        else if (!(data->flags & PL_CHOSEN_OPEN))
            found = int32_t(send(view, WIN_CB_FINDSTRING, uintptr_t(-1), reinterpret_cast<intptr_t>(text.c_str())));
        else if ((data->flags & (PL_CHOSEN_OPEN | PL_EDITED_AFTER | PL_ENTER_OPEN)) ==
                 (PL_CHOSEN_OPEN | PL_EDITED_AFTER | PL_ENTER_OPEN))
            found = -1;
        else
            found = data->pending;
        *index = found;
        data->value = found;
        return found >= 0;
    }
    *index = !text.empty() || data->value == -1 ? -1 : 0;
    // Asking for the value also stores it. A caller that has to compare with the earlier value
    // must save it before the call, as the edit-change case in command does.
    data->value = *index;
    return false;
}

// The height of one row of the list and of the closed field.
int row_height(ui_view *view)
{
    return int(send(view, WIN_CB_GETITEMHEIGHT, 0));
}

// Sizes the control for its open list: at most ten rows, at least one, under the closed field.
int layout_list(ui_view *view, poplist_data *data)
{
    // An open list is closed while the control is resized and opened again at the end. The calls
    // that insert and delete items rely on this routine to fit the list to the new item count.
    bool was_open = list_open(view);
    if (was_open)
        send(view, WIN_CB_SHOWDROPDOWN, 0);
    int rows = std::clamp(int(send(view, WIN_CB_GETCOUNT)), 1, kMostRows);
    int width = std::max(int(view->width), WIN_SCROLL_THICKNESS + 1);
    int closed = std::max(int(view->height), int(data->closed_height));
    // A combo box's window height includes its dropped list. With rows of 16, a border of 1 and a
    // closed height of 24, three items give 48 + 2 + 24 = 74, and twenty-five items are cut to ten
    // rows: 160 + 2 + 24 = 186. An empty list still gets one row.
    data->dropped_height = rows * row_height(view) + 2 * win_system_metric(WIN_METRIC_BORDER) + closed;
    // The index -1 addresses the selection field rather than the list rows. The cap of 255 is the
    // same one layout applies when it answers a size query.
    send(view, WIN_CB_SETITEMHEIGHT, uintptr_t(-1), std::min(int(view->height), 255));
    int x = 0, y = 0;
    win_get_rect(view->system, &x, &y, nullptr, nullptr);
    win_move(view->system, x, y, width, data->dropped_height);
    win_invalidate(view->system);
    if (was_open)
        send(view, WIN_CB_SHOWDROPDOWN, 1);
    return 0;
}

void announce(ut_context *context, ui_view *view, poplist_data *data, int32_t value)
{
    // The state is brought up to date before the event is queued, so notifications that arrive
    // before its delivery compare with the new value and do not announce it a second time.
    // PL_ANNOUNCED stays set until event_entry receives the value event.
    data->last_selection = value;
    data->value = value;
    if (value >= 0)
        data->flags |= PL_IS_ITEM;
    else
        data->flags &= ~PL_IS_ITEM;
    data->flags |= PL_ANNOUNCED;
    ctl::queue_view_event(context, view, UIEV_POPLIST_VALUE, uintptr_t(intptr_t(value)));
}

// ---- Set --------------------------------------------------------------------------------

int set_attrs(ut_context *context, ui_view *view, poplist_data *data, const ui_poplist_attrs *attrs, bool creating)
{
    // Mask bits: 0x1 the items, 0x2 the value index, 0x4 the style, 0x8 editable, 0x10 the user
    // item's text. The blocks below run in an order that matters: the items must be in place
    // before a text is matched against them or an index is selected.
    uint32_t mask = attrs ? attrs->mask : 0;
    int32_t value = 0;
    current_value(view, data, &value);
    // The contradictory requests are turned away before the control's items, text or selection are
    // touched. A user text together with a real index gives 7, editing attributes on the drop-down
    // list style give 7, and asking that style for the user item gives 8.
    if ((mask & 0x10) && (mask & 0x2) && attrs->valueindex != -1)
        return 7;
    if ((mask & (0x8 | 0x10)) && data->style == 0)
        return 7;
    if ((mask & 0x2) && attrs->valueindex == -1 && data->style == 0)
        return 8;
    if (mask & 0x1) {
        // Emptying the control also clears its field, so a user's typed text is saved first and
        // shown again afterwards. When the value was an item, the field is cleared instead,
        // because the old item may not be in the new list.
        std::string kept = value == -1 && data->style == 1 ? shown_text(data) : std::string();
        send(view, WIN_CB_RESETCONTENT);
        if (value == -1) {
            if (!(mask & 0x2))
                data->last_selection = int32_t(send(view, WIN_CB_SETCURSEL, uintptr_t(-1)));
            show_text(data, kept);
        } else {
            show_text(data, "");
        }
        for (int32_t i = 0; i < attrs->itemcnt; ++i) {
            const ui_string &item = attrs->items[i];
            // A negative length means the text ends at its null character; otherwise exactly that
            // many bytes are taken. A null text becomes an empty item, so the item indexes still
            // match the caller's array.
            std::string text = item.text ? (item.length < 0 ? std::string(item.text) : std::string(item.text, size_t(item.length)))
                                         : std::string();
            send(view, WIN_CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        }
        // The old index is not carried over to new items: a value of 3 becomes 0 unless the same
        // call sets an index. It is recorded in last_selection so that a later loss of focus does
        // not report it as a change by the user.
        if (value != -1 && !(mask & 0x2))
            data->last_selection = int32_t(send(view, WIN_CB_SETCURSEL, 0));
        // During creation the view has no final size yet; create_entry lays the list out itself as
        // its last step.
        if (!creating)
            if (int status = layout_list(view, data); status != 0)
                return status;
    }
    if (mask & 0x8) {
        data->flags = attrs->editable ? (data->flags | PL_EDITABLE) : (data->flags & ~PL_EDITABLE);
    } else if (creating && data->style == 1) {
        // A new edit-style list accepts typing unless the caller says otherwise.
        data->flags |= PL_EDITABLE;
    }
    // The field is also read-only in event mode 1, whatever the editable attribute says. The flag
    // itself keeps the caller's wish, so the two conditions stay separate.
    if (data->edit && ((mask & 0x8) || creating))
        win_send(data->edit, WIN_EM_SETREADONLY, view->mode == 1 || !(data->flags & PL_EDITABLE), 0);
    if ((mask & 0x8) && !creating && focused_in_active_window(context, view))
        edit_states(context, view, data);
    if (mask & 0x10) {
        std::string text = attrs->useritem.text ? (attrs->useritem.length < 0 ? std::string(attrs->useritem.text)
                                                                              : std::string(attrs->useritem.text,
                                                                                            size_t(attrs->useritem.length)))
                                                : std::string();
        // The text is put in the field first and then looked up through current_value. With a
        // closed list holding Red and Green, the text "Green" becomes item 1, while "Blue" stays
        // the user item.
        show_text(data, text);
        int32_t now = 0;
        current_value(view, data, &now);
        if (now == -1) {
            data->last_selection = int32_t(send(view, WIN_CB_SETCURSEL, uintptr_t(-1)));
            // Clearing the list's selection empties the field as well, so the text has to be shown
            // again after it.
            show_text(data, text);
            data->value = -1;
        } else {
            data->last_selection = data->value = int32_t(send(view, WIN_CB_SETCURSEL, uintptr_t(now)));
        }
    }
    if (mask & 0x2) {
        int32_t v = attrs->valueindex;
        if (v == -1) {
            // When the same call brought a user text, the block above has already shown it and
            // settled the value; clearing here would wipe it out.
            if (!(mask & 0x10)) {
                send(view, WIN_CB_SETCURSEL, uintptr_t(-1));
                show_text(data, "");
                data->value = -1;
            }
        } else {
            // Negative indexes other than -1 select the first item. What is stored is the
            // control's answer and not the request, so an index past the end is recorded as -1.
            intptr_t selected = send(view, WIN_CB_SETCURSEL, uintptr_t(v < 0 ? 0 : v));
            data->pending = data->value = data->last_selection = int32_t(selected);
        }
    }
    // The value is read back once more so that PL_IS_ITEM agrees with the control. The edit-change
    // case uses that flag to decide whether leaving an item still has to be announced.
    int32_t now = 0;
    if (current_value(view, data, &now))
        data->flags |= PL_IS_ITEM;
    else
        data->flags &= ~PL_IS_ITEM;
    return 0;
}

// ---- Size -------------------------------------------------------------------------------

void layout(ut_context *context, ui_view *view, poplist_data *data, ui_size_request *query)
{
    // An empty list has no text to measure and keeps this width. Otherwise the widest item
    // decides.
    int width = 100;
    int count = int(send(view, WIN_CB_GETCOUNT));
    if (count > 0) {
        int widest = 0;
        for (int i = 0; i < count; ++i) {
            // The control writes a terminating null after the text, which falls on the string's
            // own terminator, so the length needs no extra byte.
            std::string item(size_t(send(view, WIN_CB_GETLBTEXTLEN, uintptr_t(i))), '\0');
            send(view, WIN_CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(item.data()));
            int w = 0, h = 0;
            ctl::text_extent(context, view, item.c_str(), &w, &h);
            widest = std::max(widest, w);
        }
        int16_t height = 0, leading = 0, maximum = 0, average = 0;
        if (ui_font *font = ctl::font_of(context, view))
            uifnzTextMetrics(context, font, &height, &leading, &maximum, &average);
        // Room is added for the drop button and the margins, and in the edit style for one more
        // average character. With a widest item of 60, a scroll thickness of 16 and an average of
        // 7, the drop-down list gets 60 + 16 + 5 = 81 and the edit style 60 + 4 + 16 + 7 + 1 = 88.
        width = data->style == 0 ? widest + WIN_SCROLL_THICKNESS + 5 : widest + 4 + WIN_SCROLL_THICKNESS + average + 1;
    }
    int closed = data->closed_height;
    if (!query)
        return;
    // With a closed height of 24, a requested height of 0 or 10 gives 24, 40 stays 40, and 300
    // gives 255. The width may grow to the request but does not go under the width computed from
    // the items.
    int h = query->height == 0 || query->height < closed ? closed : std::min(int(query->height), 255);
    int w = std::max(width, int(query->width));
    query->answer[0] = query->answer[2] = int16_t(w);
    query->answer[1] = query->answer[3] = int16_t(h);
}

// ---- Events -----------------------------------------------------------------------------

intptr_t command(ui_view *view, win_window *, uint32_t message, uintptr_t wparam, intptr_t)
{
    auto *data = static_cast<poplist_data *>(view->instance);
    if (message != WIN_COMMAND || !data)
        return 0;
    ut_context *context = view->context;
    // The notification code is in the upper half of wparam. The three flags for one opening of the
    // list are gathered by these cases and by key_event, then judged at close-up.
    switch (wparam >> 16) {
    case WIN_CBN_SELCHANGE: {
        intptr_t selection = send(view, WIN_CB_GETCURSEL);
        int32_t s = selection >= 0 ? int32_t(selection) : data->style == 1 ? -1 : 0;
        bool open = list_open(view);
        // Moving through an open list is not yet a decision: the row is kept in pending and the
        // announcement waits for close-up. With the list closed, a changed selection is announced
        // at once, unless typed text has taken the value's place.
        if (open) {
            data->flags |= PL_CHOSEN_OPEN;
            data->flags &= ~PL_EDITED_AFTER;
        }
        data->pending = s;
        if (!open && s != data->value && !(data->flags & PL_EDITED))
            announce(context, view, data, s);
        return 0;
    }
    case WIN_CBN_EDITCHANGE: {
        if (data->flags & PL_CHOSEN_OPEN)
            data->flags |= PL_EDITED_AFTER;
        // current_value overwrites data->value, so the old value is saved for the comparison and
        // put back before announce runs.
        int32_t previous = data->value;
        int32_t now = 0;
        if (current_value(view, data, &now)) {
            data->value = previous;
            if (now != previous)
                announce(context, view, data, now);
            else
                data->value = now;
        } else {
            data->flags |= PL_EDITED;
            // The step from an item to free text is announced once as value -1, while the user
            // item event follows every such edit. With the items Red and Green, a closed list and
            // the field at Red, deleting to "Re" queues both events and deleting on to "R" queues
            // the user item event alone. Typing "Red" in full again announces item 0.
            if (data->flags & PL_IS_ITEM) {
                ctl::queue_view_event(context, view, UIEV_POPLIST_VALUE, uintptr_t(intptr_t(-1)));
                data->flags &= ~PL_IS_ITEM;
                data->flags |= PL_ANNOUNCED;
            }
            ctl::queue_view_event(context, view, UIEV_POPLIST_USER_ITEM, 0);
            data->value = -1;
        }
        return 0;
    }
    case WIN_CBN_DROPDOWN:
        data->flags &= ~PL_EDITED;
        if (data->style == 1) {
            std::string text = shown_text(data);
            intptr_t exact = send(view, WIN_CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(text.c_str()));
            if (exact >= 0 && exact != data->pending) {
                intptr_t first = send(view, WIN_CB_FINDSTRING, uintptr_t(-1), reinterpret_cast<intptr_t>(text.c_str()));
                if (first >= 0) {
                    // The row selected here counts as chosen in the open list. current_value then
                    // answers with pending and does not search by the text again.
                    data->flags |= PL_CHOSEN_OPEN;
                    data->pending = int32_t(first);
                    send(view, WIN_CB_SETCURSEL, uintptr_t(first));
                    if (first != data->value)
                        announce(context, view, data, int32_t(first));
                }
            }
        }
        return 0;
    case WIN_CBN_CLOSEUP: {
        intptr_t selection = send(view, WIN_CB_GETCURSEL);
        // A row chosen in the list gives way to the field's text when the user edited after
        // choosing and then closed with Enter. The result is then -1 in the edit style, although
        // the list still has a selection.
        bool none = selection < 0 || (data->flags & (PL_CHOSEN_OPEN | PL_EDITED_AFTER | PL_ENTER_OPEN)) ==
                                         (PL_CHOSEN_OPEN | PL_EDITED_AFTER | PL_ENTER_OPEN);
        int32_t v = none ? (data->style == 1 ? -1 : 0) : int32_t(selection);
        if (v == data->value) {
            // The activation put off when a click brought the focus is paid here if the value did
            // not change. A value event that is still queued takes its place, so the application
            // does not get both for one closing.
            if (!(data->flags & PL_ANNOUNCED) && (data->flags & PL_ACTIVATION_OWED))
                ctl::queue_view_event(context, view, UIEV_POPLIST_ACTIVATED, 0);
            data->flags &= ~PL_ACTIVATION_OWED;
        } else {
            announce(context, view, data, v);
        }
        // These flags belong to one opening of the list. If they stayed set, the next opening
        // would take its value from an old choice or an old Enter.
        data->flags &= ~(PL_EDITED | PL_CHOSEN_OPEN | PL_ENTER_OPEN | PL_EDITED_AFTER);
        return 0;
    }
    default:
        return 0;
    }
}

// A focus loss announces a value the user changed without a notification.
void announce_value(ut_context *context, ui_view *view, poplist_data *data)
{
    int32_t now = 0;
    current_value(view, data, &now);
    // Free text in the edit style is left out, since the edit-change case has already announced
    // it. The comparison is with last_selection because current_value has just replaced
    // data->value.
    if ((now == -1 && data->style != 0) || now == data->last_selection)
        return;
    announce(context, view, data, now);
}

// Decides which keys the combo box gets, which go to its edit child and which are left for others.
// Word 3 of the event holds the key, word 4 the character and word 5 the modifiers; word 7 is set
// when the key was used. A key event with key 0 and a character is a typed character.
int key_event(ut_context *context, ui_view *view, poplist_data *data, ui_event *event)
{
    uint32_t key = uint32_t(event->word[3]), character = uint32_t(event->word[4]);
    uint32_t modifiers = uint32_t(event->word[5]);
    bool alt = modifiers & UIKY_ALT, open = list_open(view);
    bool edit_style = data->style == 1, editable = data->flags & PL_EDITABLE;
    int consumed = 0;
    auto forward = [&](uint32_t k) {
        send(view, WIN_KEYDOWN, k);
        consumed = 1;
    };
    auto to_edit = [&](uint32_t message, uint32_t k) {
        // A character wider than one byte cannot go to the field as one character message. It is
        // split into its bytes and inserted as text in place of the selection.
        if (data->edit && message == WIN_CHAR && k > 0xFF) {
            char bytes[5];
            ctl::unpack_character(k, bytes);
            edit_own_proc()(data->edit, WIN_EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(bytes));
        } else if (data->edit) {
            edit_own_proc()(data->edit, message, k, 0);
        }
        consumed = 1;
    };
    // A field that is not editable still lets Enter and the navigation keys through, so the user
    // can choose from the list without typing. The key range covers Page Up, Page Down, End, Home
    // and the four arrows.
    if (view->mode == 1 ||
        (edit_style && !editable && key != WIN_VK_RETURN && !(key >= WIN_VK_PAGE_UP && key <= WIN_VK_DOWN))) {
        // display only: nothing reaches the control
    } else if (key == 0 && character != 0) {
        if (edit_style) {
            if (!(modifiers & (UIKY_CONTROL | UIKY_ALT)))
                to_edit(WIN_CHAR, character);
        } else if (alt && open) {
            send(view, WIN_CB_SHOWDROPDOWN, 0);
            consumed = 1;
        } else {
            // A plain character counts as used here, also with Shift or Caps Lock. With any other
            // modifier it stays unused, so that uivrcep is told so.
            consumed = !(modifiers & ~uint32_t(UIKY_SHIFT | UIKY_CAPS));
        }
    } else if (key == WIN_VK_BACKSPACE) {
        if (edit_style && editable)
            to_edit(WIN_CHAR, 8);
        else if (alt && open) {
            send(view, WIN_CB_SHOWDROPDOWN, 0);
            consumed = 1;
        }
    } else if (key == WIN_VK_RETURN && open) {
        // The flag has to be set before the key is forwarded: the control closes its list while
        // handling Enter, and the close-up case reads the flag during that call.
        data->flags |= PL_ENTER_OPEN;
        forward(13);
    } else if (key == WIN_VK_UP || key == WIN_VK_DOWN) {
        // With the list closed, either arrow opens it. With it open, Alt and an arrow close it,
        // and an arrow alone moves the selection.
        if (alt || !open) {
            send(view, WIN_CB_SHOWDROPDOWN, open ? 0 : 1);
            consumed = 1;
        } else {
            forward(key);
        }
    } else if (key >= WIN_VK_PAGE_UP && key <= WIN_VK_HOME) {
        // With the list closed, the drop-down list style leaves all four of these keys unused,
        // while the edit style leaves Page Up and Page Down but hands Home and End to the field to
        // move the caret.
        bool idle = edit_style ? !open && (key == WIN_VK_PAGE_UP || key == WIN_VK_PAGE_DOWN)
                               : !open && (data->style == 0 || key == WIN_VK_PAGE_DOWN);
        if (!idle && !alt) {
            if (edit_style)
                to_edit(WIN_KEYDOWN, key);
            else
                forward(key);
        }
    } else if (key == WIN_VK_LEFT || key == WIN_VK_RIGHT) {
        if (edit_style) {
            if (!alt)
                to_edit(WIN_KEYDOWN, key);
            // Alt with Left or Right does not reach the field, but still counts as used in the
            // edit style.
            consumed = 1;
        } else {
            forward(key);
        }
    } else if (key == WIN_VK_DELETE && edit_style && editable && !alt) {
        to_edit(WIN_KEYDOWN, key);
    }
    if (consumed)
        event->word[7] = 1;
    return uivrcep(context, view, event, consumed);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<poplist_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY:
        // the edit child names the view no more once it is gone
        if (data->edit && win_is_window(data->edit)) {
            // The child window may outlive the family's data for a while. With the view taken off
            // it and its class procedure restored, later messages to it cannot reach the data that
            // is about to be freed.
            uizutvs_ViewSetProp(data->edit, nullptr);
            win_set_proc(data->edit, edit_own_proc());
        }
        return ctl::destroy_event(context, view, event, data, nullptr);
    case UIEV_FOCUS_PATH_IN:
        data->flags &= ~PL_ACTIVATION_OWED;
        // A click that brings the focus also activates the list. If that click has opened the
        // list, the activation event is owed until the list closes, so that it does not come
        // before a possible change of value.
        if (data->flags & PL_CLICKED) {
            if (list_open(view))
                data->flags |= PL_ACTIVATION_OWED;
            else
                ctl::queue_view_event(context, view, UIEV_POPLIST_ACTIVATED, 0);
        }
        data->flags &= ~PL_CLICKED;
        if (data->style == 1)
            uiseta(context, view);
        edit_states(context, view, data);
        return uiezCallVWInstance(context, event, view);
    case UIEV_FOCUS_PATH_OUT:
        uiserl(context, view);
        return uiezCallVWInstance(context, event, view);
    case UIEV_KEY: {
        // a key typed into the field may have moved its selection (not in event mode 1,
        // where the field only shows its text)
        int result = key_event(context, view, data, event);
        // The order matters: the key must have acted on the field before its selection is read for
        // the menus.
        if (view->mode != 1)
            edit_states(context, view, data);
        return result;
    }
    case UIEV_EDIT_CUT: case UIEV_EDIT_CLEAR:
        if ((data->flags & PL_EDITABLE) && data->edit) {
            win_send(data->edit, code == UIEV_EDIT_CUT ? WIN_CUT : WIN_CLEAR, 0, 0);
            edit_states(context, view, data);
        }
        return 0;
    case UIEV_EDIT_COPY: case UIEV_EDIT_PASTE:
        if (data->edit)
            win_send(data->edit, code == UIEV_EDIT_COPY ? WIN_COPY : WIN_PASTE, 0, 0);
        return 0;
    case UIEV_RESIZE:
        layout_list(view, data);
        return 0;
    case UIEV_SIZE_QUERY:
        layout(context, view, data, reinterpret_cast<ui_size_request *>(event->word[2]));
        return 0;
    case UIEV_POPLIST_VALUE:
        // The queued value event has now arrived, which ends the time in which it suppresses an
        // activation. In event mode 1 the flags are still cleared, but the application's handler
        // is not called.
        data->flags &= ~(PL_ANNOUNCED | PL_ACTIVATION_OWED);
        return view->mode == 1 ? 0 : uiezCallVWInstance(context, event, view);
    case UIEV_POPLIST_USER_ITEM: case UIEV_POPLIST_ACTIVATED:
        return uiezCallVWInstance(context, event, view);
    default:
        return ctl::family_event(context, view, event);
    }
}

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return ctl::apply_view_attrs(context, view, static_cast<ui_view_attrs *>(attrs), kDropped, kDroppedSecond);
}

// Declared ahead because the class record below holds its address.
ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

ui_view_class g_class = {
    {const_cast<char *>("poplist"), 7, 0x1F}, nullptr, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, 8, 0, 0x121, uiplzHandleMessage, command,
};

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_poplist_attrs *>(family_attrs);
    auto *data = ctl::new_data<poplist_data>(context);
    if (!data)
        return nullptr;
    // The style is fixed here, since it decides which kind of combo box is created. uipls refuses
    // a later change of it with status 4.
    data->style = attrs && (attrs->mask & 0x4) ? attrs->style : 0;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        ctl::free_view(context, nullptr, data, nullptr);
        return nullptr;
    }
    // The data must be attached before the window exists, because creating a window already sends
    // it messages and the family's procedures look for their data in the view.
    view->instance = data;
    uint32_t kind = data->style == 0 ? WIN_CBS_DROPDOWNLIST : data->style == 1 ? WIN_CBS_DROPDOWN | WIN_CBS_AUTOHSCROLL : 0;
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_STYLE_CLIPCHILDREN | kind | ctl::border_style(view, role);
    if (!ctl::create_window(context, view, "combobox", style, uiplzMswWndProc)) {
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    }
    send(view, WIN_CB_SETEXTENDEDUI, 1);
    if (data->style == 1 && (data->edit = win_first_child(view->system))) {
        // The view is attached to the child before its procedure is replaced, because
        // uiplzComboEditProc finds the pop list through it.
        uizutvs_ViewSetProp(data->edit, view);
        win_set_proc(data->edit, uiplzComboEditProc);
    }
    // Measured before anything resizes the field: layout_list later sets this same item height
    // from the view's height, and the natural value could no longer be read back.
    data->closed_height = int32_t(send(view, WIN_CB_GETITEMHEIGHT, uintptr_t(-1)));
    if (uivrs(context, view, &copy) != 0 || set_attrs(context, view, data, attrs, true) != 0) {
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    }
    // Without a size from the caller, the list is asked for its natural one through a zeroed
    // query. The items are already in, so their widths count. The field's text is saved around the
    // resize and shown again.
    if (!(copy.mask & (UIVA_INNER_SIZE | UIVA_SIZE))) {
        std::string kept = shown_text(data);
        ui_size_request query{};
        layout(context, view, data, &query);
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        size.width = query.answer[2];
        size.height = query.answer[3];
        if (uivrs(context, view, &size) != 0) {
            ctl::free_view(context, view, data, nullptr);
            return nullptr;
        }
        if (data->style == 1)
            show_text(data, kept);
    }
    layout_list(view, data);
    return view;
}

// The item texts of the control as toolkit strings in the application's memory; 13 when it
// has none to give.
int export_items(ut_context *context, ui_view *view, ui_poplist_attrs *attrs)
{
    // An empty list is a success: the count is 0, the array is null and the status is 0. Status 13
    // comes from a failed allocation or a failed export of a text.
    int32_t count = int32_t(send(view, WIN_CB_GETCOUNT));
    auto *items = count > 0 ? static_cast<ui_string *>(uiapcal(context, sizeof(ui_string) * size_t(count))) : nullptr;
    if (count > 0 && !items)
        return 13;
    for (int32_t i = 0; i < count; ++i) {
        std::string text(size_t(send(view, WIN_CB_GETLBTEXTLEN, uintptr_t(i))), '\0');
        send(view, WIN_CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
        items[i] = ui_string{};
        if (uizutStringExportText(context, &items[i], text.c_str()) != 0) {
            // The result is the whole array or nothing. If the text at index 3 fails, the strings
            // 0 to 2 are freed, then the array, and the caller's attributes stay untouched.
            for (int32_t j = 0; j < i; ++j)
                uizutStringFreeClient(context, &items[j]);
            uiapcfr(context, items);
            return 13;
        }
    }
    attrs->itemcnt = count;
    attrs->items = items;
    return 0;
}

}  // namespace

extern "C" {

intptr_t uiplzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"combobox", false};
    ui_view *view = ctl::view_of(window);
    auto *data = view ? static_cast<poplist_data *>(view->instance) : nullptr;
    // Both checks run before the general procedure, because handling the message can move the
    // focus. Focus passing to the edit child or another child of the combo box does not count as
    // leaving the pop list.
    if (data && view->window) {
        if (message == WIN_LBUTTONDOWN && view->window->focus != view)
            data->flags |= PL_CLICKED;
        if (message == WIN_KILLFOCUS && win_parent(reinterpret_cast<win_window *>(wparam)) != window &&
            reinterpret_cast<win_window *>(wparam) != data->edit)
            announce_value(view->context, view, data);
    }
    // Handling a message may destroy the view, so the paint step below looks it up again and does
    // not use the pointer from above.
    intptr_t result = ctl::window_proc(family, window, message, wparam, lparam);
    // Older systems in 3-D mode leave an edit-style pop list's frame to the toolkit, which draws
    // it again around the list in its parent after every paint.
    if (message == WIN_PAINT && !ctl::version_4() && (view = ctl::view_of(window)) && view->saved_proc && view->instance &&
        (gui::application(view->context)->state & gui::AP_3D) && (view->flags & VW_SHOWN) &&
        (view->flags & VW_BORDERED) && view->border_style != 0 &&
        static_cast<poplist_data *>(view->instance)->style == 1) {
        int x = 0, y = 0, width = 0, height = 0;
        win_get_rect(window, &x, &y, &width, &height);
        uivwzDrawFocusRing(view->context, view, x, y, width, height);
    }
    return result;
}

intptr_t uiplzComboEditProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    ui_view *view = ctl::view_of(window);
    auto *data = view ? static_cast<poplist_data *>(view->instance) : nullptr;
    // Until the view is fully set up, and again once it is detached, the child behaves as a plain
    // edit field.
    if (!data || !view->saved_proc || data->edit != window)
        return edit_own_proc()(window, message, wparam, lparam);
    ut_context *context = view->context;
    ui_application *app = gui::application(context);
    if (message >= WIN_KEYDOWN && message <= WIN_KEYLAST) {
        // A lead byte is held by the key handler at once, so that its character arrives whole.
        bool lead = message == WIN_CHAR && (data->flags & PL_EDITABLE) && view->mode != 1 && wparam <= 0xFF &&
                    gui::lead_byte(context, uint32_t(wparam));
        // These two are handled at once and not queued. The modifiers must be recorded first
        // because the event loop has not done so for this message. The handler returns 0 for a
        // message it dealt with, hence the reversed result.
        if (lead || (message == WIN_SYSCHAR && wparam == ' ')) {
            app->modifiers = gui::key_modifiers();
            return uiplzHandleMessage(context, window, message, wparam, lparam) ? 0 : 1;
        }
        // The field sees nothing of this key yet. It comes back as a key event, and key_event
        // decides whether to pass it to the field's class procedure.
        gui::uiezQueueRawMessage(context, message, wparam, lparam);
        return 0;
    }
    switch (message) {
    case WIN_MOVE:
        if (list_open(view))
            send(view, WIN_CB_SHOWDROPDOWN, 0);
        break;
    case WIN_SETFOCUS:
        app->new_char = 1;
        app->char_position = 0;
        break;
    case WIN_KILLFOCUS:
        // Focus going from the field to its own combo box stays within the pop list and announces
        // nothing.
        if (reinterpret_cast<win_window *>(wparam) != view->system)
            announce_value(context, view, data);
        break;
    case WIN_MOUSEACTIVATE:
        if (view->mode == 1)
            return WIN_MA_NOACTIVATE;
        win_invalidate(view->system);
        break;
    case WIN_EM_SETSEL:
        // a field that only shows its text has nothing selected
        if (view->mode == 1)
            wparam = 0, lparam = 0;
        break;
    case WIN_LBUTTONDOWN:
        if (view->window && view->window->focus != view)
            data->flags |= PL_CLICKED;
        break;
    default:
        break;
    }
    // For painting, mouse, scrolling and similar messages the toolkit has the first say. If it
    // withdraws the message, its result is returned and the field does not see it.
    switch (message) {
    case WIN_MOVE: case WIN_SETFOCUS: case WIN_ENABLE: case WIN_PAINT: case WIN_SHOWWINDOW: case WIN_CANCELMODE:
    case WIN_SETCURSOR: case WIN_COMMAND: case WIN_HSCROLL: case WIN_VSCROLL:
    case WIN_MOUSEMOVE: case WIN_LBUTTONDOWN: case WIN_LBUTTONUP: case WIN_LBUTTONDBLCLK:
    case WIN_RBUTTONDOWN: case WIN_RBUTTONUP: case WIN_MBUTTONDOWN: case WIN_MBUTTONUP: {
        int withdrawn = 0;
        intptr_t result = uivwzDefWndProc(context, view, window, message, wparam, lparam, &withdrawn);
        if (withdrawn)
            return result;
        break;
    }
    default:
        break;
    }
    intptr_t result = edit_own_proc()(window, message, wparam, lparam);
    // The selection made with the mouse is final after the field has handled the button's release,
    // so the menus are updated after that call.
    if (message == WIN_LBUTTONUP && data->style == 1 && (data->flags & PL_EDITABLE) && view->mode != 1)
        edit_states(context, view, data);
    return result;
}

int uiplzHandleMessage(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    ui_view *view = ctl::view_of(window);
    // The message may come from a window that carries no view of its own, in which case its parent
    // is tried.
    if (!view)
        view = ctl::view_of(win_parent(window));
    auto *data = view ? static_cast<poplist_data *>(view->instance) : nullptr;
    if (!data || !view->saved_proc)
        return 1;
    ui_application *app = gui::application(context);
    if (message == WIN_KEYUP && data->style == 1 && view->mode != 1)
        edit_states(context, view, data);
    if (message == WIN_CHAR || message == WIN_SYSCHAR) {
        // A nonzero answer means the character is not complete yet; the message is swallowed until
        // the next byte arrives.
        if (uizutCharAccumulate(context, uint32_t(wparam)))
            return 0;
        // a lead and the byte after it make one character, the lead highest
        uint32_t lead = app->char_buffer[0], trail = app->char_buffer[1];
        if (lead && trail) {
            // The bytes 0x82 and 0xA0 become 0x82A0. The buffer is cleared so that they are not
            // joined to the next character as well.
            wparam = (lead << 8) | trail;
            app->char_buffer[0] = app->char_buffer[1] = 0;
        }
    }
    int withdrawn = 0;
    if (message == WIN_KEYDOWN || message == WIN_CHAR || message == WIN_SYSKEYDOWN || message == WIN_SYSCHAR)
        uivwzDefWndProc(context, view, window, message, wparam, lparam, &withdrawn);
    if (withdrawn || (view->mode == 1 && (message == WIN_KEYDOWN || message == WIN_CHAR)))
        return 0;
    // What the toolkit leaves goes to the control: the field's own procedure for the edit
    // style, the box's for the other and for Alt+Space.
    bool to_box = data->style != 1 || !data->edit || (message == WIN_SYSCHAR && wparam == ' ');
    // Joined characters above 0xFF are not sent to the field as a message from here. Those that
    // come back as key events are inserted by key_event.
    if (to_box)
        view->saved_proc(view->system, message, wparam, lparam);
    else if (wparam <= 0xFF)
        edit_own_proc()(data->edit, message, wparam, lparam);
    return 0;
}

ui_view *uiplc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_poplist_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_poplist_attrs *>(attrs));
}

int uipls(ut_context *context, ui_view *view, const ui_poplist_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    if (attrs->mask & 0x4)
        return 4;
    return set_attrs(context, view, static_cast<poplist_data *>(view->instance), attrs, false);
}

int uiplg(ut_context *context, ui_view *view, ui_poplist_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    auto *data = static_cast<poplist_data *>(view->instance);
    uint32_t mask = attrs->mask;
    // The allocations are gathered in a local record and copied to the caller after all of them
    // succeeded, so a failure leaves the caller's attributes as they were. What is handed out is
    // released with uiplf.
    ui_poplist_attrs got{};
    if (mask & 0x1)
        if (int status = export_items(context, view, &got); status != 0)
            return status;
    int32_t value = 0;
    bool item = current_value(view, data, &value);
    if (mask & 0x10) {
        // The user item's text is empty when the value is an item, in the drop-down list style,
        // and while Enter is closing the list.
        std::string text = data->style == 1 && !item && !(data->flags & PL_ENTER_OPEN) ? shown_text(data) : std::string();
        if (int status = uizutStringExportText(context, &got.useritem, text.c_str()); status != 0) {
            // The mask is narrowed to the items so that uiplf frees them if they were exported and
            // leaves the failed user text alone.
            got.mask = mask & 0x1;
            uiplf(context, &got);
            return status;
        }
    }
    if (mask & 0x1) {
        attrs->itemcnt = got.itemcnt;
        attrs->items = got.items;
    }
    if (mask & 0x2)
        attrs->valueindex = value;
    if (mask & 0x4)
        attrs->style = data->style;
    if (mask & 0x8)
        attrs->editable = (data->flags & PL_EDITABLE) ? 1 : 0;
    if (mask & 0x10)
        attrs->useritem = got.useritem;
    return 0;
}

void uiplf(ut_context *context, ui_poplist_attrs *attrs)
{
    if (!attrs)
        return;
    // The mask tells what to free, so it must still have the bits it had when uiplg filled the
    // record. The array pointer is cleared, and a second call passes over the items.
    if ((attrs->mask & 0x1) && attrs->items) {
        for (int32_t i = 0; i < attrs->itemcnt; ++i)
            uizutStringFreeClient(context, &attrs->items[i]);
        uiapcfr(context, attrs->items);
        attrs->items = nullptr;
    }
    if (attrs->mask & 0x10)
        uizutStringFreeClient(context, &attrs->useritem);
}

uint32_t *uiplu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= 0x1F;
    return mask;
}

int uiplin(ut_context *, ui_view *view, int32_t position, const ui_string *text)
{
    // For the control, position -1 would mean appending at the end; here it is refused.
    if (!view || !text || position == -1)
        return 17;
    auto *data = static_cast<poplist_data *>(view->instance);
    int32_t value = 0;
    // Value, count and selection are read before the insertion, because the new item changes what
    // the control would answer.
    current_value(view, data, &value);
    bool was_empty = send(view, WIN_CB_GETCOUNT) == 0;
    intptr_t selected = send(view, WIN_CB_GETCURSEL);
    std::string item = text->text ? (text->length < 0 ? std::string(text->text) : std::string(text->text, size_t(text->length)))
                                   : std::string();
    // The control moves its selection along with the items; the family says where it goes.
    send(view, WIN_CB_INSERTSTRING, uintptr_t(position), reinterpret_cast<intptr_t>(item.c_str()));
    // An insertion at or before the selected row moves the selection along: with row 2 selected,
    // inserting at 1 selects row 3. If the value was an item index but nothing was selected, the
    // first item is taken. A user item keeps its text and gets no selection.
    if (selected < 0 && value != -1)
        data->last_selection = int32_t(send(view, WIN_CB_SETCURSEL, 0));
    else if (selected >= 0 && value != -1 && selected >= position)
        data->last_selection = int32_t(send(view, WIN_CB_SETCURSEL, uintptr_t(selected + 1)));
    int status = layout_list(view, data);
    // The first item put into an empty list also appears in the field, unless the user item is the
    // value.
    if (data->style == 1 && was_empty && value != -1)
        show_text(data, item);
    return status;
}

int uipldl(ut_context *, ui_view *view, int32_t position, int32_t count)
{
    if (!view || position == -1)
        return 17;
    auto *data = static_cast<poplist_data *>(view->instance);
    bool was_open = list_open(view);
    if (was_open)
        send(view, WIN_CB_SHOWDROPDOWN, 0);
    int32_t value = 0;
    current_value(view, data, &value);
    if (count == 0)
        return 0;
    intptr_t selected = send(view, WIN_CB_GETCURSEL);
    // Deleting from the last row to the first keeps the remaining positions valid. For position 2
    // and count 3 the rows 4, 3 and 2 go in that order.
    for (int32_t i = position + count - 1; i >= position; --i)
        send(view, WIN_CB_DELETESTRING, uintptr_t(i));
    // A selection behind the deleted rows stays on the same item: row 6 becomes row 3 when three
    // rows before it are removed.
    if (selected >= position + count)
        send(view, WIN_CB_SETCURSEL, uintptr_t(selected - count));
    // If the selected item itself was deleted, the first item takes its place. A user item has no
    // selection to lose and is left as it is.
    if (send(view, WIN_CB_GETCURSEL) < 0 && value != -1) {
        send(view, WIN_CB_SETCURSEL, 0);
        data->last_selection = data->value = 0;
    }
    int status = layout_list(view, data);
    // The list was closed at the top, so layout_list found it closed and did not reopen it; that
    // is done here.
    if (was_open)
        send(view, WIN_CB_SHOWDROPDOWN, 1);
    return status;
}

int uiplgi(ut_context *context, ui_view *view, int32_t index, ui_string *text)
{
    if (!view)
        return 17;
    // A null text is accepted as nothing to do, before the index is looked at.
    if (!text)
        return 0;
    auto *data = static_cast<poplist_data *>(view->instance);
    std::string item;
    if (index == -1) {
        if (data->style == 0)
            return 8;
        item = shown_text(data);
    } else {
        intptr_t length = send(view, WIN_CB_GETLBTEXTLEN, uintptr_t(index));
        // The control answers with a negative length for an index it does not have. This must be
        // caught before the length is used as a size.
        if (length < 0)
            return 17;
        item.assign(size_t(length), '\0');
        send(view, WIN_CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(item.data()));
    }
    return uizutStringExportText(context, text, item.c_str()) == 0 ? 0 : 13;
}

int uiplci(ut_context *context, ui_view *view, int32_t *index, ui_string *text)
{
    if (!view)
        return 17;
    int32_t value = 0;
    current_value(view, static_cast<poplist_data *>(view->instance), &value);
    if (index)
        *index = value;
    // With the user item as the value, index -1 makes uiplgi return the field's text. The index
    // has already been written by then, so the caller has it even if fetching the text fails.
    return uiplgi(context, view, value, text);
}

int32_t uiplgc(ut_context *, ui_view *view)
{
    return view ? int32_t(send(view, WIN_CB_GETCOUNT)) : 0;
}

int uiplno(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    auto *data = static_cast<poplist_data *>(view->instance);
    int32_t value = 0;
    current_value(view, data, &value);
    // Reports the current value whether or not it changed. The flag is set as in announce, so
    // closing the list before delivery does not add an activation event.
    data->flags |= PL_ANNOUNCED;
    return ctl::queue_view_event(context, view, UIEV_POPLIST_VALUE, uintptr_t(intptr_t(value)));
}

ui_view_class *uiplvc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
