// The dialog manager: a dialog window made from a template (controls with ids, classes,
// styles and rectangles in dialog units, which the dialog font's average character size turns
// into pixels), a modal run that ends with the code given to win_end_dialog, and the dialog
// keys: Tab and Shift+Tab move the focus, Return presses the default button, Escape is IDCANCEL.
// Headless, a modal run plays the thread's scripted steps (clicks, keys, typed texts) whenever
// its queue is empty, and ends as Escape would once no step is left.
//
// Entry points: win_dialog_base_units, win_create_dialog, win_dialog_run_modal, win_end_dialog,
// win_dialog_set_default, win_dialog_script_click, win_dialog_script_key, win_dialog_script_type.
#pragma once

#include <stdint.h>

#include "win.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_dialog_control {
    int id;
    const char *class_name;      // "button", "static", "edit", "listbox", ...
    const char *text;
    uint32_t style;              // the control's window style (WIN_STYLE_VISIBLE to show it)
    int x, y, width, height;     // dialog units
} win_dialog_control;

typedef struct win_dialog_template {
    const char *caption;
    int x, y, width, height;     // dialog units; the client area of the dialog
    const char *font_face;       // the dialog font; null or empty: the controls' own font
    int font_points;
    const win_dialog_control *controls;
    int count;
} win_dialog_template;

// The dialog font's average character width and its height in pixels (96 dots per inch): one
// horizontal dialog unit is a quarter of the width, one vertical unit an eighth of the height.
void win_dialog_base_units(const char *face, int points, int *width, int *height);

// What a dialog's own code sees: every message of the dialog window first; a non-zero answer
// means handled. Unhandled: WIN_COMMAND with IDOK or IDCANCEL ends the dialog with that code,
// WIN_CLOSE is taken as IDCANCEL. WIN_INITDIALOG comes once the controls exist (lparam the
// creation argument); its answer non-zero lets the manager give the focus to the first control
// that takes it.
typedef intptr_t (*win_dialog_proc)(win_window *dialog, uint32_t message, uintptr_t wparam,
                                    intptr_t lparam);

// A hidden top-level dialog window (owner recorded, not a parent), its controls made in
// template order and given the dialog font. Null when a window cannot be made.
win_window *win_create_dialog(const win_dialog_template *dialog_template, win_window *owner,
                              win_dialog_proc procedure, intptr_t argument);
// The dialog procedure's user word (as win_set_prop, kept with the dialog).
void win_dialog_set_user(win_window *dialog, void *user);
void *win_dialog_user(win_window *dialog);
// The dialog's font (null: the controls' own).
struct win_font *win_dialog_font(win_window *dialog);

// Shows the dialog, disables its owner and runs messages until the dialog is ended; the
// owner is enabled again and the dialog hidden (the caller destroys it). The end code, or -1
// for no dialog.
int win_dialog_run_modal(win_window *dialog);
// Marks the dialog ended with the code: the modal run returns it.
void win_end_dialog(win_window *dialog, int code);
// The key handling of a dialog for one message taken off the queue: 1 when it was a dialog key
// and was dealt with (Tab, Return, Escape), else 0.
int win_is_dialog_message(win_window *dialog, const win_msg *msg);

// The default push button: the style of the old and the new one change, and Return presses it.
void win_dialog_set_default(win_window *dialog, int id);
int win_dialog_default(win_window *dialog);

// Scripted steps of the calling thread's modal runs, first in, first out: a click on the
// control with the id (skipped when it is hidden or disabled), a key pressed and released on the
// focus window, a text put into a control as if typed (WIN_EN_CHANGE follows).
void win_dialog_script_click(int id);
void win_dialog_script_key(uint32_t virtual_key);
void win_dialog_script_type(int id, const char *text);
void win_dialog_script_clear(void);
// How many scripted steps of the calling thread are still to be played.
int win_dialog_script_pending(void);
// A press and release of the left button at a point of a control (its client coordinates), a
// double click when asked: a list box selects the line there as under the user's pointer.
void win_dialog_script_mouse(int id, int x, int y, int double_click);
// For a modeless dialog, whose messages the program's own loop runs: plays the thread's next
// scripted step on the dialog. 1 when a step was played, 0 when none is left.
int win_dialog_play_step(win_window *dialog);

#ifdef __cplusplus
}
#endif
