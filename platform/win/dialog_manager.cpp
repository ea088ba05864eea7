// Dialogs made from templates and their modal runs: the dialog units, the dialog keys and the
// scripted steps that let a headless run be driven like a person at the keyboard.

#include "win_dialog_manager.h"

#include "win_controls.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_font.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Builds dialogs from templates and runs them modally, with one heap-allocated state per dialog
// hung on its window as a property. Creation lays out the controls, picks the default button and
// lets the caller's procedure initialise; the modal run then pumps messages through the dialog-key
// filter until something marks the state as ended. Keys, mnemonics and scripted clicks end up as
// WIN_COMMAND messages to the dialog, where the caller's procedure answers first and the built-in
// handling follows. With no display, steps from a per-thread queue stand in for the person. The
// state and its font live until the dialog window is destroyed, not merely until the run ends.
constexpr char kDialogClass[] = "win_dialog";
constexpr char kStateProperty[] = "win_dialog_state";
constexpr int kScreenResolution = 96;

// Owned by the dialog window: made in win_create_dialog, deleted on WIN_DESTROY. The font is owned
// too and lent to the controls; user and owner are only borrowed.
struct dialog_state {
    win_dialog_proc procedure = nullptr;
    void *user = nullptr;
    win_font *font = nullptr;
    win_window *owner = nullptr;
    // Set by win_end_dialog and polled by the modal loop, which resets it on the way out so the
    // same dialog can be run again.
    bool ended = false;
    int code = 0;
    int default_id = 0;
};

// One queued action. A click uses id, press_key uses virtual_key, type uses id and text, mouse
// uses id, x, y and double_click. The script functions fill it by position in braces, so the order
// of the first four fields matters.
struct script_step {
    enum kind_t { click, press_key, type, mouse } kind;
    int id;
    uint32_t virtual_key;
    std::string text;
    int x = 0, y = 0;
    bool double_click = false;
};

// Per thread, so steps must be queued on the thread that runs the dialog. The queue belongs to no
// particular dialog: steps one run leaves over go to the next, unless win_dialog_script_clear
// drops them.
thread_local std::deque<script_step> t_steps;

// Null for a null window or one without the property, which is how the public functions recognise
// something that is not a dialog.
dialog_state *state_of(win_window *dialog)
{
    return dialog ? static_cast<dialog_state *>(win_get_prop(dialog, kStateProperty)) : nullptr;
}

intptr_t dialog_window_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    dialog_state *state = state_of(window);
    if (state && state->procedure) {
        // A nonzero answer from the caller's procedure is final; zero lets the handling below run.
        // A procedure that answers nonzero to an OK command therefore keeps the dialog open unless
        // it calls win_end_dialog itself.
        if (intptr_t answer = state->procedure(window, message, wparam, lparam))
            return answer;
    }
    switch (message) {
    case WIN_COMMAND: {
        int id = int(wparam & 0xFFFF);
        // The low word is the control's id, the high word its notification. Other buttons do
        // nothing here and are left to the caller's procedure.
        if ((wparam >> 16) == WIN_BN_CLICKED && (id == WIN_IDOK || id == WIN_IDCANCEL))
            win_end_dialog(window, id);
        return 0;
    }
    case WIN_CLOSE:
        // Closing takes the same route as Cancel, so the caller's procedure sees it as a command
        // and can refuse.
        win_send(window, WIN_COMMAND, WIN_IDCANCEL, 0);
        return 0;
    case WIN_PAINT: {
        // the dialog's face, under its controls
        win_paint paint{};
        if (win_dc *dc = win_begin_paint(window, &paint)) {
            int x, y, width, height;
            win_get_rect(window, &x, &y, &width, &height);
            win_dc_set_brush_solid(dc, WIN_COLOUR_FACE);
            win_dc_rectangle(dc, 0, 0, width, height);
            win_end_paint(window, &paint);
            // the face covered the controls: they paint again over it
            for (win_window *child = win_first_child(window); child; child = win_next_sibling(child))
                win_invalidate(child);
        }
        return 0;
    }
    case WIN_DESTROY:
        if (state) {
            // Detached before it is deleted, so a later state_of on this window gives null and not
            // a freed pointer.
            win_remove_prop(window, kStateProperty);
            if (state->font)
                win_font_destroy(state->font);
            delete state;
        }
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

// Null when no face or no positive size is given; callers then fall back to the controls' own
// font. The caller owns the result.
win_font *make_font(const char *face, int points)
{
    if (!face || !*face || points <= 0)
        return nullptr;
    win_logfont logfont{};
    // Points to pixels at 96 per inch, 36 being half of 72 so the division rounds to nearest: 8
    // points give (768 + 36) / 72 = 11, stored as -11. The negative sign asks for character
    // height, not line height.
    logfont.height = -((points * kScreenResolution + 36) / 72);
    logfont.weight = 400;
    // Copies at most one byte less than the field; the zeroed structure supplies the terminator
    // for a name that is cut.
    std::strncpy(logfont.face, face, sizeof logfont.face - 1);
    return win_font_create(&logfont, kScreenResolution);
}

// True for the dialog itself as well as for anything nested in it at any depth.
bool inside(win_window *dialog, win_window *window)
{
    for (; window; window = win_parent(window))
        if (window == dialog)
            return true;
    return false;
}

bool takes_focus(win_window *control)
{
    return (win_get_style(control) & WIN_STYLE_TABSTOP) && win_is_visible(control) && win_is_enabled(control);
}

// The control after (or before) the focus among those that take it, round the dialog.
win_window *next_tab_stop(win_window *dialog, win_window *from, bool backwards)
{
    std::deque<win_window *> stops;
    for (win_window *child = win_first_child(dialog); child; child = win_next_sibling(child))
        if (takes_focus(child))
            stops.push_back(child);
    if (stops.empty())
        return nullptr;
    // The size stands for "no stop holds the focus". Testing with inside also finds the stop when
    // the focus is on a window nested within it.
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); ++i)
        if (inside(stops[i], from))
            at = i;
    if (at == stops.size())
        return backwards ? stops.back() : stops.front();
    // Going back adds size - 1 in place of subtracting 1, which would wrap the unsigned index.
    // With three stops, back from 0 is (0 + 2) % 3 = 2 and forward from 2 is (2 + 1) % 3 = 0.
    return stops[(at + (backwards ? stops.size() - 1 : 1)) % stops.size()];
}

bool is_push_button(win_window *control)
{
    // The low four bits of a button's style hold its kind, so check boxes and radio buttons fail
    // this test.
    uint32_t kind = win_get_style(control) & 0xF;
    return std::strcmp(win_get_class(control), "button") == 0 &&
           (kind == WIN_BS_PUSHBUTTON || kind == WIN_BS_DEFPUSHBUTTON);
}

// Reports a click to the dialog without going through the button. A disabled control blocks it,
// but a missing one does not: Return still sends the default command in a dialog that has no such
// button.
void press(win_window *dialog, int id)
{
    win_window *control = win_dialog_item(dialog, id);
    if (control && !win_is_enabled(control))
        return;
    win_send(dialog, WIN_COMMAND, (uintptr_t(WIN_BN_CLICKED) << 16) | uint16_t(id),
             reinterpret_cast<intptr_t>(control));
}

// The character a control's text marks as its mnemonic ("&" before it; "&&" is an ampersand),
// in lower case; 0 for none.
int mnemonic_of(const char *text)
{
    for (const char *p = text; p && *p; ++p)
        if (*p == '&') {
            // In "A && &Exit" the first pair is skipped and the result is 'e'. A lone "&" at the
            // end reads the terminator and gives 0, the same as no mnemonic.
            if (p[1] != '&')
                return std::tolower(uint8_t(p[1]));
            ++p;
        }
    return 0;
}

// Alt and a control's mnemonic: a button is pressed (a check box or radio button as its click
// would), a label gives the focus to the control after it; false when no shown, enabled control
// has that mnemonic.
bool take_mnemonic(win_window *dialog, uint32_t character)
{
    const int wanted = character < 0x80 ? std::tolower(int(character)) : 0;
    if (!wanted)
        return false;
    for (win_window *child = win_first_child(dialog); child; child = win_next_sibling(child)) {
        if (!win_is_visible(child) || !win_is_enabled(child) || mnemonic_of(win_get_text(child)) != wanted)
            continue;
        if (std::strcmp(win_get_class(child), "button") == 0) {
            win_set_focus(child);
            press(dialog, win_dialog_item_id(child));
        } else {
            // A label names the control made after it.
            win_window *next = win_next_sibling(child);
            // Skips controls that cannot take the focus. If none follows, the focus stays put, yet
            // the key still counts as used.
            while (next && !takes_focus(next))
                next = win_next_sibling(next);
            if (next)
                win_set_focus(next);
        }
        return true;
    }
    return false;
}

// Carries out one step. A step naming a control the dialog lacks is dropped silently.
void play(win_window *dialog, const script_step &step)
{
    switch (step.kind) {
    case script_step::click:
        // Stricter than press: the control must exist and be visible, since a person could not
        // click it otherwise.
        if (win_window *control = win_dialog_item(dialog, step.id))
            if (win_is_visible(control) && win_is_enabled(control))
                press(dialog, step.id);
        break;
    case script_step::press_key:
        win_key_input(WIN_KEYDOWN, step.virtual_key, win_key_character(step.virtual_key, 0));
        win_key_input(WIN_KEYUP, step.virtual_key, 0);
        break;
    case script_step::type:
        if (win_window *control = win_dialog_item(dialog, step.id)) {
            // Replaces the whole text, not appending to it, then tells the dialog with the change
            // notification that typing would bring.
            win_set_text(control, step.text.c_str());
            win_invalidate(control);
            win_send(dialog, WIN_COMMAND, (uintptr_t(WIN_EN_CHANGE) << 16) | uint16_t(step.id),
                     reinterpret_cast<intptr_t>(control));
        }
        break;
    case script_step::mouse:
        if (win_window *control = win_dialog_item(dialog, step.id)) {
            // y goes in the high word and x in the low: x 10, y 3 gives 0x0003000A. The 16-bit
            // casts keep a negative x from spilling into y.
            intptr_t point = intptr_t((uint32_t(uint16_t(step.y)) << 16) | uint16_t(step.x));
            win_set_focus(control);
            win_send(control, WIN_LBUTTONDOWN, 1, point);
            win_send(control, WIN_LBUTTONUP, 0, point);
            // A double click is a full single click first, then the double-click message in place
            // of the second press, then its release.
            if (step.double_click) {
                win_send(control, WIN_LBUTTONDBLCLK, 1, point);
                win_send(control, WIN_LBUTTONUP, 0, point);
            }
        }
        break;
    }
}

} // namespace

extern "C" {

// Gives the pixel size that template units are scaled by. Both result pointers are written
// unconditionally, so neither may be null.
void win_dialog_base_units(const char *face, int points, int *width, int *height)
{
    int w = 6, h = 13;   // the controls' own font when the dialog names none
    if (win_font *font = make_font(face, points)) {
        win_textmetric metrics{};
        win_font_metrics(font, &metrics);
        w = metrics.ave_char_width > 0 ? metrics.ave_char_width : w;
        h = metrics.height > 0 ? metrics.height : h;
        win_font_destroy(font);
    }
    *width = w;
    *height = h;
}

// Returns the dialog still hidden, or null on failure. Showing it is left to win_dialog_run_modal,
// and destroying it to the caller.
win_window *win_create_dialog(const win_dialog_template *dialog_template, win_window *owner,
                              win_dialog_proc procedure, intptr_t argument)
{
    if (!dialog_template)
        return nullptr;
    win_register_system_controls();
    win_register_progress_bar();
    if (!win_class_info(kDialogClass, nullptr))
        win_register_class(kDialogClass, dialog_window_proc);
    int unit_x = 0, unit_y = 0;
    win_dialog_base_units(dialog_template->font_face, dialog_template->font_points, &unit_x, &unit_y);
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the height. With the 6 x 13 fallback, a 50 x 14 button becomes 75 x 22 pixels, fractions cut
    // off.
    auto px = [&](int units) { return units * unit_x / 4; };
    auto py = [&](int units) { return units * unit_y / 8; };
    win_window *dialog = win_create(kDialogClass, dialog_template->caption ? dialog_template->caption : "", 0,
                                    px(dialog_template->x), py(dialog_template->y), px(dialog_template->width),
                                    py(dialog_template->height), nullptr);
    if (!dialog)
        return nullptr;
    auto *state = new dialog_state;
    state->font = make_font(dialog_template->font_face, dialog_template->font_points);
    // A dialog is owned by a top-level window: given a child, its top-level window is the one
    // disabled while the dialog runs.
    while (owner && win_parent(owner))
        owner = win_parent(owner);
    state->owner = owner;
    // Attached before the controls are made, so that destroying a half-built dialog below also
    // frees the state and font.
    win_set_prop(dialog, kStateProperty, state);
    for (int i = 0; i < dialog_template->count; ++i) {
        const win_dialog_control &item = dialog_template->controls[i];
        win_window *control = win_create(item.class_name, item.text ? item.text : "", WIN_STYLE_CHILD | item.style,
                                         px(item.x), py(item.y), px(item.width), py(item.height), dialog);
        if (!control) {
            win_destroy(dialog);
            return nullptr;
        }
        win_set_dialog_item_id(control, item.id);
        if (state->font)
            win_send(control, WIN_SETFONT, reinterpret_cast<uintptr_t>(state->font), 0);
        // The first default-style push button wins. An id of 0 counts as none, so such a button
        // leaves the place open.
        if (!state->default_id && is_push_button(control) && (item.style & 0xF) == WIN_BS_DEFPUSHBUTTON)
            state->default_id = item.id;
    }
    if (!state->default_id)
        state->default_id = WIN_IDOK;
    // Set only once the controls exist, so messages sent while they are being made do not reach
    // the caller's procedure; WIN_INITDIALOG finds a complete dialog.
    state->procedure = procedure;
    // Nonzero asks for the focus on the first tab stop; zero means the procedure has placed it or
    // wants none.
    if (procedure && procedure(dialog, WIN_INITDIALOG, 0, argument)) {
        if (win_window *first = next_tab_stop(dialog, nullptr, false))
            win_set_focus(first);
    }
    return dialog;
}

void win_dialog_set_user(win_window *dialog, void *user)
{
    if (dialog_state *state = state_of(dialog))
        state->user = user;
}

void *win_dialog_user(win_window *dialog)
{
    dialog_state *state = state_of(dialog);
    return state ? state->user : nullptr;
}

win_font *win_dialog_font(win_window *dialog)
{
    dialog_state *state = state_of(dialog);
    return state ? state->font : nullptr;
}

// Only records the result: nothing is hidden or destroyed here, so a procedure may call it in the
// middle of a message, even during WIN_INITDIALOG.
void win_end_dialog(win_window *dialog, int code)
{
    if (dialog_state *state = state_of(dialog)) {
        state->ended = true;
        state->code = code;
    }
}

void win_dialog_set_default(win_window *dialog, int id)
{
    dialog_state *state = state_of(dialog);
    if (!state)
        return;
    // The old button is demoted before the new one is promoted. When both ids are the same, both
    // passes set the default style, so the button keeps it.
    for (int old_or_new : {state->default_id, id}) {
        win_window *button = win_dialog_item(dialog, old_or_new);
        if (button && is_push_button(button))
            win_send(button, WIN_BM_SETSTYLE, old_or_new == id ? WIN_BS_DEFPUSHBUTTON : WIN_BS_PUSHBUTTON, 1);
    }
    state->default_id = id;
}

int win_dialog_default(win_window *dialog)
{
    dialog_state *state = state_of(dialog);
    return state ? state->default_id : 0;
}

// Returns 1 when the message was used up, and the caller must then not dispatch it.
int win_is_dialog_message(win_window *dialog, const win_msg *msg)
{
    if (!state_of(dialog) || !inside(dialog, msg->window))
        return 0;
    // The key-down of these was already acted on, so their characters are swallowed lest a control
    // receive them too.
    if (msg->message == WIN_CHAR)
        return msg->wparam == '\t' || msg->wparam == '\r' || msg->wparam == WIN_VK_ESCAPE;
    if (msg->message == WIN_SYSCHAR)
        return take_mnemonic(dialog, uint32_t(msg->wparam)) ? 1 : 0;
    if (msg->message != WIN_KEYDOWN)
        return 0;
    switch (msg->wparam) {
    case WIN_VK_TAB:
        if (win_window *next = next_tab_stop(dialog, win_get_focus(), win_key_state(WIN_VK_SHIFT) & 0x8000))
            win_set_focus(next);
        return 1;
    case WIN_VK_RETURN: {
        win_window *focus = win_get_focus();
        // A focused push button takes Return over the default one; with the focus on an edit field
        // or check box, the default is pressed.
        bool focus_button = focus && win_parent(focus) == dialog && is_push_button(focus);
        press(dialog, focus_button ? win_dialog_item_id(focus) : win_dialog_default(dialog));
        return 1;
    }
    case WIN_VK_ESCAPE:
        // Bypasses press, so Escape cancels even when the Cancel button is disabled or absent.
        win_send(dialog, WIN_COMMAND, (uintptr_t(WIN_BN_CLICKED) << 16) | WIN_IDCANCEL,
                 reinterpret_cast<intptr_t>(win_dialog_item(dialog, WIN_IDCANCEL)));
        return 1;
    default:
        return 0;
    }
}

// Returns the code given to win_end_dialog, or -1 when the window is no dialog. The dialog is
// hidden afterwards, not destroyed.
int win_dialog_run_modal(win_window *dialog)
{
    dialog_state *state = state_of(dialog);
    if (!state)
        return -1;
    // a dialog that ended while it was being made (its initialisation gave up) is never shown
    if (state->ended) {
        state->ended = false;
        return state->code;
    }
    // Remembered so that an owner already disabled, say by an outer modal dialog, is not enabled
    // when this run ends.
    bool owner_enabled = state->owner && win_is_window(state->owner) && win_is_enabled(state->owner);
    if (owner_enabled)
        win_enable(state->owner, 0);
    win_show(dialog, 1);
    win_activate(dialog);
    // a dialog whose initialisation placed no focus keeps it itself: Return is its default button
    if (!inside(dialog, win_get_focus()))
        win_set_focus(dialog);
    while (!state->ended) {
        win_msg msg{};
        // Waiting messages go before scripted steps, so the effects one step queued are handled
        // before the next step plays.
        if (win_peek(&msg, 0, 0, 1)) {
            if (!win_is_dialog_message(dialog, &msg))
                win_dispatch(&msg);
            continue;
        }
        if (!win_on_display()) {
            if (t_steps.empty()) {
                // nobody is left to answer: the run ends as Escape ends it
                win_send(dialog, WIN_COMMAND, (uintptr_t(WIN_BN_CLICKED) << 16) | WIN_IDCANCEL, 0);
                // The procedure may have swallowed the cancel; ending it here keeps a headless run
                // from looping forever.
                if (!state->ended)
                    win_end_dialog(dialog, WIN_IDCANCEL);
                break;
            }
            script_step step = t_steps.front();
            // Copied and removed before it plays, because the step may open another modal dialog
            // whose run takes its own steps from this queue.
            t_steps.pop_front();
            play(dialog, step);
            continue;
        }
        if (!win_wait(&msg)) {
            // The wait ended on a quit request. Posting it again lets the loops outside this one
            // see it and stop too.
            win_post_quit(int(msg.wparam));
            win_end_dialog(dialog, WIN_IDCANCEL);
            break;
        }
        if (!win_is_dialog_message(dialog, &msg))
            win_dispatch(&msg);
    }
    // The owner is enabled before the dialog is hidden, and only if it still exists, as the run
    // may have destroyed it.
    if (owner_enabled && win_is_window(state->owner))
        win_enable(state->owner, 1);
    win_show(dialog, 0);
    state->ended = false;
    return state->code;
}

void win_dialog_script_click(int id)
{
    t_steps.push_back({script_step::click, id, 0, {}});
}

void win_dialog_script_key(uint32_t virtual_key)
{
    t_steps.push_back({script_step::press_key, 0, virtual_key, {}});
}

void win_dialog_script_type(int id, const char *text)
{
    t_steps.push_back({script_step::type, id, 0, text ? text : ""});
}

int win_dialog_script_pending(void)
{
    return int(t_steps.size());
}

void win_dialog_script_clear(void)
{
    t_steps.clear();
}

void win_dialog_script_mouse(int id, int x, int y, int double_click)
{
    script_step step{script_step::mouse, id, 0, {}};
    step.x = x;
    step.y = y;
    step.double_click = double_click != 0;
    t_steps.push_back(step);
}

// Plays one step without a modal run. Returns 0 and leaves the queue untouched when it is empty or
// the window is no dialog.
int win_dialog_play_step(win_window *dialog)
{
    if (t_steps.empty() || !state_of(dialog))
        return 0;
    script_step step = t_steps.front();
    t_steps.pop_front();
    play(dialog, step);
    return 1;
}

} // extern "C"
