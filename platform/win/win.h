// The headless window system: window records in a tree with classes, properties and
// procedures, one message queue per thread (other threads may post to it), timers driven
// by the queue, focus, capture and activation, synthetic input for tests, and the system
// metrics and user-profile values that the toolkit reads. Nothing here needs a display.
//
// Entry points: win_register_class, win_create, win_destroy, win_send, win_post,
// win_post_thread, win_peek, win_wait, win_dispatch, win_set_timer, win_kill_timer,
// win_set_thread_timer, win_kill_thread_timer,
// win_set_focus, win_set_capture, win_activate, win_key_input, win_mouse_input.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "virtual_keys.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_window win_window;

typedef intptr_t (*win_proc)(win_window *window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam);

typedef struct win_msg {
    win_window *window;   // null for a thread message
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    uint32_t time;        // milliseconds of the thread's clock when it was queued
} win_msg;

// Message numbers: the platform's own, so that code reading them looks familiar.
enum {
    WIN_CREATE = 0x0001,
    WIN_DESTROY = 0x0002,
    // The window's place in its parent changed: lparam the new x in the low and y in the high
    // 16 bits (the parent's client coordinates).
    WIN_MOVE = 0x0003,
    WIN_SIZE = 0x0005,
    WIN_ACTIVATE = 0x0006,
    WIN_SETFOCUS = 0x0007,
    WIN_KILLFOCUS = 0x0008,
    WIN_PAINT = 0x000F,
    WIN_CLOSE = 0x0010,
    WIN_ERASEBKGND = 0x0014,
    WIN_QUIT = 0x0012,
    WIN_ENABLE = 0x000A,
    WIN_SHOWWINDOW = 0x0018,
    // A top-level or document window is asked for its size limits before it is maximised and
    // when a display resizes it: lparam points at a win_minmax_info holding the defaults (the
    // parent's client area or the screen, at 0, 0; tracking from 1 pixel to the screen), which
    // the procedure may change.
    WIN_GETMINMAXINFO = 0x0024,
    WIN_SETCURSOR = 0x0020,
    // A button is pressed in a window whose top-level window is not the active one: wparam the
    // top-level window, lparam the hit code (1, the client area) in the low and the button
    // message in the high 16 bits. The answer says what the press does (WIN_MA_*).
    WIN_MOUSEACTIVATE = 0x0021,
    WIN_SETFONT = 0x0030,
    // A window has no frame area of its own: its frame lies on the edge of its client area, so
    // a paint taken from the queue that reached that edge is followed by WIN_NCPAINT (wparam 1,
    // the whole frame), for the window to draw its frame over what the paint drew.
    // A top-level window with a caption strip (WIN_NCCALCSIZE) hears it with wparam 0 and
    // lparam its strip's context (win_dc *) whenever it goes on the display afresh, to draw
    // the strip; a window that draws nothing there leaves it white.
    WIN_NCPAINT = 0x0085,
    // A top-level window is asked once, as it is made, how much of its top is a caption strip:
    // lparam points at {left, top, right, bottom} of its client area, whose top the procedure
    // may move down. The rows it moved lie above the client area on a display, as a menu
    // bar's strip does, the client keeping its size; the default moves nothing.
    WIN_NCCALCSIZE = 0x0083,
    // What lies at a screen point of a window (lparam x in the low, y in the high 16 bits):
    // WIN_HTCLIENT, WIN_HTCAPTION in its caption strip, or WIN_HTMENU in the rows of its menu
    // bar below that strip (the default's answers).
    WIN_NCHITTEST = 0x0084,
    // The left button pressed outside the client area: wparam the hit code, lparam the screen
    // point. The default moves the window with the pointer for WIN_HTCAPTION until the button
    // is released, and for WIN_HTMENU opens the bar's entry under the point as a press on the
    // bar does (its pull-down tracked as win_menu_track_popup tracks one, headless too).
    // A press on a shown window's strip is asked of the window as these two messages: first
    // the hit test, then the window's activation, then the press.
    WIN_NCLBUTTONDOWN = 0x00A1,
    // The application becomes active (wparam 1: one of its windows is activated while none
    // was) or inactive (0: none is left active); to each top-level window of the thread,
    // before the windows' WIN_ACTIVATE.
    WIN_ACTIVATEAPP = 0x001C,
    WIN_GETFONT = 0x0031,
    WIN_KEYDOWN = 0x0100,
    WIN_KEYUP = 0x0101,
    WIN_CHAR = 0x0102,
    WIN_DEADCHAR = 0x0103,
    WIN_SYSKEYDOWN = 0x0104,
    WIN_SYSKEYUP = 0x0105,
    WIN_SYSCHAR = 0x0106,
    WIN_KEYLAST = 0x0108,
    WIN_COMMAND = 0x0111,
    WIN_TIMER = 0x0113,
    WIN_HSCROLL = 0x0114,
    WIN_VSCROLL = 0x0115,
    WIN_CANCELMODE = 0x001F,
    // The context menu is asked for: wparam the window, lparam the screen point (x in the low,
    // y in the high 16 bits), or -1 when it was asked for from the keyboard.
    WIN_CONTEXTMENU = 0x007B,
    // Asked of a control's parent before the control paints: wparam the control's device
    // context (text and background colours are set on it), lparam the control; the answer is
    // the win_brush to fill with, 0 for the control's own colours.
    WIN_CTLCOLOR = 0x0138,
    WIN_MOUSEMOVE = 0x0200,
    WIN_LBUTTONDOWN = 0x0201,
    WIN_LBUTTONUP = 0x0202,
    WIN_LBUTTONDBLCLK = 0x0203,
    WIN_RBUTTONDOWN = 0x0204,
    WIN_RBUTTONUP = 0x0205,
    WIN_MBUTTONDOWN = 0x0207,
    WIN_MBUTTONUP = 0x0208,
    WIN_MOUSELAST = 0x0209,
    WIN_CAPTURECHANGED = 0x0215,
    // A command of the window's system menu: wparam the command (WIN_SC_*, win_menu.h). The
    // default procedure closes (WIN_CLOSE), minimises, maximises and restores the window, and
    // steps a document of a document client to the next one.
    WIN_SYSCOMMAND = 0x0112,
    WIN_USER = 0x0400,
};

// Answers to WIN_MOUSEACTIVATE: activate (also 0, the default procedure's answer), activate
// and drop the press, leave the activation, leave it and drop the press.
enum { WIN_MA_ACTIVATE = 1, WIN_MA_ACTIVATEANDEAT = 2, WIN_MA_NOACTIVATE = 3, WIN_MA_NOACTIVATEANDEAT = 4 };

// Window styles the toolkit asks for.
enum {
    WIN_STYLE_CHILD = 0x40000000,
    WIN_STYLE_VISIBLE = 0x10000000,
    WIN_STYLE_BORDER = 0x00800000,
    WIN_STYLE_DISABLED = 0x08000000,
    WIN_STYLE_CLIPSIBLINGS = 0x04000000,
    WIN_STYLE_CLIPCHILDREN = 0x02000000,
    WIN_STYLE_TABSTOP = 0x00010000,
};
// The frame pieces a top-level or document window asks for (the platform's values). Windows
// here have no frame area of their own (see win_adjust_window_rect), so these are kept and
// answered back; the system menu follows them (win_get_system_menu, win_menu.h).
enum {
    WIN_STYLE_POPUP = (int)0x80000000u,
    WIN_STYLE_CAPTION = 0x00C00000,      // a border and a dialog frame
    WIN_STYLE_DLGFRAME = 0x00400000,
    WIN_STYLE_SYSMENU = 0x00080000,
    WIN_STYLE_THICKFRAME = 0x00040000,
    WIN_STYLE_MINIMIZEBOX = 0x00020000,
    WIN_STYLE_MAXIMIZEBOX = 0x00010000,
    WIN_STYLE_MODALFRAME = 0x00000080,   // a dialog's modal frame
};
// What the frame, caption and menu bar of a window of these styles add round a client area:
// the rectangle {left, top, right, bottom} grows by them. A window here draws its frame inside
// its client area and a display puts the menu bar's strip above it, as the window manager puts
// the caption, so nothing is added and the rectangle stays as it is; 1.
int win_adjust_window_rect(int *rect, uint32_t style, int has_menu, uint32_t ex_style);

// ---- Classes --------------------------------------------------------------------------
// 0, or 1 when a class of that name exists already (its procedure stays).
int win_register_class(const char *name, win_proc procedure);
enum { WIN_HTCLIENT = 1, WIN_HTCAPTION = 2, WIN_HTMENU = 5 };
// 1 when the class exists; its procedure through *procedure when asked.
int win_class_info(const char *name, win_proc *procedure);
// 0, or 1 when there is no such class or windows of it still live.
int win_unregister_class(const char *name);

// ---- Windows --------------------------------------------------------------------------
// Makes a window of the class on the calling thread, a child of parent (or top-level),
// sends it WIN_CREATE; a WIN_CREATE answer of -1 destroys it again. Null for an unknown
// class, a parent that is not a window, or a refused creation.
win_window *win_create(const char *class_name, const char *title, uint32_t style, int x, int y,
                       int width, int height, win_window *parent);
// As win_create, through the wide call: the window's texts are UTF-8 and its controls take,
// show and step through them a character at a time.
win_window *win_create_wide(const char *class_name, const char *title, uint32_t style, int x, int y, int width,
                            int height, win_window *parent);
// 1 for a window made by the wide call.
int win_is_wide(win_window *window);
// The characters of the bytes 128 to 255 in the texts of windows made by the narrow call, as the
// system's code page gives them: codes[b - 128] is the character of byte b. The program's
// single-byte set names them; null (the start) takes every byte for the character of its
// value. win_narrow_code answers a byte's character.
void win_set_narrow_codes(const uint32_t *codes);
uint32_t win_narrow_code(uint8_t byte);
// For tests of what a refused creation leaves behind: the next count creations are refused
// (0 refuses none again).
void win_refuse_creations(int count);
// Destroys the window and its children (children first), each after WIN_DESTROY; drops
// their timers, queued messages and properties, and releases focus, capture and activation
// held by them. 0, or 1 for a handle that is no window.
int win_destroy(win_window *window);
// 1 while the handle names a live window.
int win_is_window(win_window *window);

// A top-level window of the class, or null when there is none.
win_window *win_find_window(const char *class_name);
win_window *win_parent(win_window *window);
// The name of the class the window was made with ("" for no live window).
const char *win_get_class(win_window *window);
win_window *win_first_child(win_window *window);
win_window *win_next_sibling(win_window *window);
// Moves the window to the top (last) of its siblings, or to the bottom with bottom set.
void win_set_z_order(win_window *window, int bottom);
// Moves the window just above a sibling (to the bottom when there is none, or when `below` is
// no live sibling of it).
void win_place_above(win_window *window, win_window *below);
// Moves a child window under another parent, on top of its new siblings, keeping its position
// in the new parent's terms; the old parent. Null (and nothing moved) when either is no live
// window, the window is top-level, or the new parent lies inside the window itself.
win_window *win_set_parent(win_window *window, win_window *parent);

// The system's default procedure: a right-button release, the Applications key and Shift+F10
// (without Alt) ask the window for its context menu (WIN_CONTEXTMENU), which goes on to the
// parent when the window leaves it to this procedure; every other message is answered 0.
intptr_t win_default_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Procedure of the window; a new one may be put in its place (subclassing); the old one
// is given back.
win_proc win_get_proc(win_window *window);
win_proc win_set_proc(win_window *window, win_proc procedure);

// Geometry in the parent's client coordinates; a move sends WIN_MOVE, then a resize WIN_SIZE
// with the new width in the low and height in the high 16 bits.
void win_move(win_window *window, int x, int y, int width, int height);
void win_get_rect(win_window *window, int *x, int *y, int *width, int *height);
// Where the window comes back to when it is restored (its normal placement): while minimised
// or maximised the rectangle it had before, otherwise the one it has now.
void win_get_normal_rect(win_window *window, int *x, int *y, int *width, int *height);

// Converts a point of the window's client area to screen coordinates and back (the
// window's position plus its parents').
void win_client_to_screen(win_window *window, int *x, int *y);
void win_screen_to_client(win_window *window, int *x, int *y);

// Shows or hides (WIN_SHOWWINDOW when it changes); visible means shown with every parent.
void win_show(win_window *window, int show);
// Shows as the command says: minimised, maximised (filling the parent's client area, or the
// screen) or normal (what a minimised or maximised window was before comes back), or hides.
// A change of that state sends WIN_SIZE with the state (WIN_SIZE_*) as wparam and the client
// size, empty while minimised. Showing does not activate.
enum { WIN_SW_HIDE = 0, WIN_SW_SHOWNORMAL = 1, WIN_SW_SHOWMINIMIZED = 2, WIN_SW_SHOWMAXIMIZED = 3,
       WIN_SW_SHOWNOACTIVATE = 4, WIN_SW_SHOWMINNOACTIVE = 7, WIN_SW_RESTORE = 9 };
enum { WIN_SIZE_RESTORED = 0, WIN_SIZE_MINIMIZED = 1, WIN_SIZE_MAXIMIZED = 2 };
void win_show_as(win_window *window, int command);
int win_is_minimised(win_window *window);
int win_is_maximised(win_window *window);
int win_is_shown(win_window *window);
int win_is_visible(win_window *window);

// The style word given at creation, as changed since; a window is enabled while
// WIN_STYLE_DISABLED is clear. Enabling or disabling sends WIN_ENABLE (wparam 1 or 0) when
// the state changes.
uint32_t win_get_style(win_window *window);
void win_set_style(win_window *window, uint32_t style);
// The extended style word (0 at creation): of its bits only the right-aligned and right-to-left
// reading marks are kept; an edit control reads its lines right to left with the second.
enum { WIN_EXSTYLE_RIGHT = 0x1000, WIN_EXSTYLE_RTLREADING = 0x2000 };
// A window with a modal dialog's frame (kept like the two above).
enum { WIN_EXSTYLE_DLGMODALFRAME = 0x1 };
uint32_t win_get_ex_style(win_window *window);
void win_set_ex_style(win_window *window, uint32_t style);
void win_enable(win_window *window, int enable);
int win_is_enabled(win_window *window);

// Title text (copied); the text is the window's until the next set.
void win_set_text(win_window *window, const char *text);
const char *win_get_text(win_window *window);
// A count that steps at every set of the window's text: what a reader worked out from the text
// is still the text's while the count is the same.
uint32_t win_get_text_version(win_window *window);

// Named properties: a set replaces; 0, or 1 for no window or a null name.
int win_set_prop(win_window *window, const char *name, void *value);
void *win_get_prop(win_window *window, const char *name);
void *win_remove_prop(win_window *window, const char *name);

// ---- Messages -------------------------------------------------------------------------
// Calls the window's procedure at once; 0 for no window.
intptr_t win_send(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Appends a message to the queue of the window's thread; 0, or 1 for no window.
int win_post(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Appends a thread message (no window) to the queue of a thread (0: the calling thread)
// and wakes it; safe from any thread. 0, or 1 for a thread that has no queue.
int win_post_thread(uint32_t thread, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The calling thread's id; its queue is made on first use.
uint32_t win_thread_id(void);
// Registered window messages: one number per name (0xC000 and up, from the atom table), the
// same for every caller that registers the name.
uint32_t win_register_message(const char *name);

// Posts a message to every top-level window: 0, or 1 when there is none.
int win_post_broadcast(uint32_t message, uintptr_t wparam, intptr_t lparam);

// Sets the calling thread's message queue to hold `size` messages: 1 when accepted, 0 when
// refused. The system accepts any size from 1 up to its limit, which a test may lower
// (win_limit_message_queue; 0 refuses every size, a negative limit means none).
int win_set_message_queue(int size);
void win_limit_message_queue(int most);

// Frees the calling thread's queue (messages still queued are dropped); windows of the
// thread must be gone.
void win_thread_end(void);

// Looks for the first queued message whose number lies in [first, last] (both 0: any),
// then a due timer, then (for a range that holds it) a window to be painted. With remove
// the message is taken off. 1 when one was found, else 0.
int win_peek(win_msg *msg, uint32_t first, uint32_t last, int remove);
// Waits until a message can be taken and takes it: 0 for WIN_QUIT, else 1.
int win_wait(win_msg *msg);
// Answers the pings a window manager (or a test) sent, as win_wait does before it blocks: for a
// loop that runs without blocking, once it has found nothing left to do (win_peek gave
// nothing). Pings come back only while nothing else has come from the display.
void win_answer_pings(void);
// Passes a message to its window's procedure, a thread timer's to its timer procedure;
// other thread messages give 0.
intptr_t win_dispatch(const win_msg *msg);
// Puts WIN_QUIT on the calling thread's queue.
void win_post_quit(int code);
// Time of the last message taken by win_peek/win_wait on this thread.
uint32_t win_message_time(void);

// ---- Painting -------------------------------------------------------------------------
// Each window keeps an update region: the part of its client area that needs painting.
// WIN_PAINT comes, when nothing else is queued, for a visible window whose update region is
// not empty, and keeps coming until the region is emptied. Showing or enabling a window
// invalidates all of it. (Areas as rectangles [left, right) x [top, bottom) in client
// coordinates; regions, paints and scrolling in win_region.h and win_dc.h.)
enum { WIN_INVALIDATE_ERASE = 0x1, WIN_INVALIDATE_CHILDREN = 0x2 };
// The whole client area, to be erased when painted.
void win_invalidate(win_window *window);
// The area joins the update region; with WIN_INVALIDATE_ERASE the background is erased when
// the paint begins; with WIN_INVALIDATE_CHILDREN the area is invalidated in every descendant
// window too.
void win_invalidate_rect(win_window *window, int left, int top, int right, int bottom, int flags);
// Empties the update region, or takes an area out of it.
void win_validate(win_window *window);
void win_validate_rect(win_window *window, int left, int top, int right, int bottom);
int win_needs_paint(win_window *window);

// ---- Timers ---------------------------------------------------------------------------
// Starts or restarts timer id of the window: WIN_TIMER (wparam the id) each time the
// interval has passed on the thread's clock. 0, or 1 for no window.
int win_set_timer(win_window *window, uintptr_t id, uint32_t milliseconds);
int win_kill_timer(win_window *window, uintptr_t id);
// A timer of the calling thread with no window: WIN_TIMER comes as a thread message (wparam
// the id, lparam the procedure) each time the interval has passed, and win_dispatch hands it
// to the procedure. Ids are unique in the process and never 0; 0 when none can be had.
typedef intptr_t (*win_timer_proc)(win_window *window, uint32_t message, uintptr_t id,
                                   uint32_t time);
uintptr_t win_set_thread_timer(uint32_t milliseconds, win_timer_proc procedure);
// 0, or 1 when the calling thread has no such timer.
int win_kill_thread_timer(uintptr_t id);

// The thread's clock runs on real time, or, once a test asks for it, only when advanced.
void win_use_manual_clock(void);
void win_advance_clock(uint32_t milliseconds);
uint32_t win_clock(void);
// The same clock read at the system's last tick (a few milliseconds behind at most), for
// callers that read it very often and need no finer step.
uint32_t win_clock_coarse(void);

// ---- Focus, capture, activation ---------------------------------------------------------
// Gives the keyboard focus to a window of this thread (null: none); WIN_KILLFOCUS to the
// old and WIN_SETFOCUS to the new one. Returns the old focus window.
win_window *win_set_focus(win_window *window);
win_window *win_get_focus(void);
win_window *win_set_capture(win_window *window);
void win_release_capture(void);
win_window *win_get_capture(void);
// Makes a top-level window the active one (WIN_ACTIVATE 0 to the old, 1 to the new).
win_window *win_activate(win_window *window);
win_window *win_get_active(void);

// ---- Caret --------------------------------------------------------------------------------
// The thread has at most one caret: a bar of a window, made hidden. Show and hide are counted:
// it is shown once every hide has had its show. A null window names the caret's own window.
// The caret is drawn steady (no blinking) over its window after each of the window's paints;
// a change of it repaints where it was and where it goes. Each call gives 0, or 1 when the
// thread has no caret (or the window is not the caret's).
int win_create_caret(win_window *window, int width, int height);
int win_destroy_caret(void);
int win_show_caret(win_window *window);
int win_hide_caret(win_window *window);
int win_set_caret_pos(int x, int y);
int win_get_caret_pos(int *x, int *y);

// ---- Synthetic input (tests and scripted runs) -------------------------------------------
// Queues a key message for the focus window and tracks the key state; for a key-down of a
// key that gives a character, WIN_CHAR follows with that character. In a layout with dead
// keys, a dead key pressed without Control or Alt gives WIN_DEADCHAR with its accent instead
// and is kept; the next character is composed with it (a character it does not compose with
// comes after the accent itself, and a space gives only the accent).
void win_key_input(uint32_t message, uint32_t virtual_key, uint32_t character);
// Queues a mouse message for the capture window, else the given window: x in the low and
// y in the high 16 bits of lparam, wparam the buttons held. A button press without capture in
// a window whose top-level window is not the active one first asks the window
// (WIN_MOUSEACTIVATE) and, unless it answers WIN_MA_NOACTIVATE or WIN_MA_NOACTIVATEANDEAT,
// activates the top-level window; the press itself is dropped for the two "eat" answers.
// The pointer moves to the point (on the screen: the point of the given window).
void win_mouse_input(win_window *window, uint32_t message, int x, int y);
// Where the pointer is on the screen, and the shown window that lies there uppermost (null
// when none does).
void win_get_cursor_pos(int *x, int *y);
win_window *win_window_from_point(int x, int y);
// The keyboard layout (United States): the character a key gives with only Shift taken into
// account (0 when it gives none), and the key that types a character with the Shift state
// needed in bit 0x100 (-1 when no key types it).
uint32_t win_key_character(uint32_t virtual_key, int shift);
int32_t win_character_key(uint32_t character);
// Whether the key, with or without Shift, is a dead key of the current layout. The United
// States-International layout (WIN_LAYOUT_US_INTERNATIONAL) types as the United States one,
// except that the apostrophe, quotation mark, grave accent, tilde and circumflex keys are dead.
enum { WIN_LAYOUT_US_INTERNATIONAL = 0x00020409 };
int win_key_is_dead(uint32_t virtual_key, int shift);
// The character an accent composes with a base character in the current layout (0: none).
uint32_t win_dead_key_compose(uint32_t accent, uint32_t base);
// Keyboard layouts of the thread (language id in the low 16 bits), current first: those named
// in the environment variable WIN_KEYBOARD_LAYOUTS (hexadecimal ids separated by commas), else
// 0x0409. Activating one puts it first; 0, or 1 when it is not installed.
int win_keyboard_layouts(uint32_t *layouts, int maximum);
uint32_t win_keyboard_layout(void);
int win_activate_keyboard_layout(uint32_t layout);
// Bit 0x8000 while the key is down, bit 0x1 toggled (Caps Lock).
int16_t win_key_state(uint32_t virtual_key);
// A key message's lparam carries the Shift and Ctrl state of its own key event in these bits
// (reserved on the platform), so that whoever handles the message after later keys were taken
// in reads the state the key was pressed with, not the keyboard's by then.
enum : uint32_t { WIN_KEY_SHIFT_HELD = 1u << 25, WIN_KEY_CONTROL_HELD = 1u << 26 };

// ---- Atoms, clipboard formats, cursors ---------------------------------------------------
// Global atoms are counted: each add of a name counts once more, each delete once less.
// 0 for an empty name.
uint32_t win_add_atom(const char *name);
uint32_t win_find_atom(const char *name);
void win_delete_atom(uint32_t atom);
// A registered clipboard format (0xC000 and up; the same id for the same name); 0 for an
// empty name. The name of a format into buffer (cut to fit, NUL-terminated): its full
// length, or 0 for an unknown id.
uint32_t win_register_format(const char *name);
size_t win_format_name(uint32_t format, char *buffer, size_t size);

// A window's size limits (WIN_GETMINMAXINFO): width and height pairs, and the place of a
// maximised window.
typedef struct win_minmax_info {
    int32_t reserved[2];
    int32_t max_size[2];
    int32_t max_position[2];
    int32_t min_track[2];
    int32_t max_track[2];
} win_minmax_info;
// A top-level window's size limits asked again (WIN_GETMINMAXINFO) and handed to the display
// as the window manager's size hints, so that a person's resize stays within them from the
// start. The window system does it as the window is shown and resized; a window whose limits
// change otherwise calls this. Nothing for a window that is not on a display.
void win_size_limits_changed(win_window *window);

enum { WIN_CURSOR_ARROW = 1, WIN_CURSOR_IBEAM = 2, WIN_CURSOR_CROSS = 3, WIN_CURSOR_WAIT = 4 };
typedef struct win_cursor win_cursor;
// The system's own cursors (never destroyed).
win_cursor *win_system_cursor(int which);
// A cursor resource of a module by name (case does not matter), as the module registered it;
// null when it has none of that name, so that callers keep their fallback order.
win_cursor *win_load_cursor(const char *module, const char *name);
// A module's monochrome cursor resource: width x height with its hot spot, two planes of rows
// (width + 15) / 16 * 2 bytes long, most significant bit first. Where the AND plane's bit is 1
// and the XOR plane's 0 the screen shows through; 0 and 0 is black, 0 and 1 white, 1 and 1
// (the screen inverted) is shown black. The window system keeps the cursor for the rest of
// the run (callers cache it), so registering a name again replaces its picture in place.
// Null for a size outside 1 to 64 or missing planes.
win_cursor *win_register_cursor(const char *module, const char *name, int width, int height, int hot_x, int hot_y,
                                const uint8_t *and_plane, const uint8_t *xor_plane);
// A registered cursor's size and hot spot: 0, or 1 for a system cursor.
int win_cursor_shape(const win_cursor *cursor, int *width, int *height, int *hot_x, int *hot_y);
// A registered cursor's two planes as it was registered (rows as win_register_cursor takes
// them): 0, or 1 for a system cursor. They stay valid until the name is registered again.
int win_cursor_planes(const win_cursor *cursor, const uint8_t **and_plane, const uint8_t **xor_plane);
// The screen's pixels of a rectangle as the display shows them now (every window, the
// process's and others'), 0x00RRGGBB rows of `width` words, after the process's own pending
// drawing has been shown: 0, or 1 without a display or when the rectangle leaves the screen.
int win_read_screen(int x, int y, int width, int height, uint32_t *pixels);
// Sets the current cursor; the old one is given back.
win_cursor *win_set_cursor(win_cursor *cursor);
win_cursor *win_get_cursor(void);

// ---- System values --------------------------------------------------------------------
enum {
    WIN_METRIC_SCREEN_WIDTH = 0,
    WIN_METRIC_SCREEN_HEIGHT = 1,
    WIN_METRIC_VSCROLL_WIDTH = 2,
    WIN_METRIC_HSCROLL_HEIGHT = 3,
    WIN_METRIC_CAPTION = 4,
    WIN_METRIC_BORDER = 5,
    WIN_METRIC_MENU = 15,
    WIN_METRIC_FULLSCREEN_WIDTH = 16,      // the client area of a full-screen window: the
    WIN_METRIC_FULLSCREEN_HEIGHT = 17,     // screen less the caption strip
    WIN_METRIC_FRAME = 32,
    WIN_METRIC_EDGE = 45,
    WIN_METRIC_DOUBLE_CLICK_WIDTH = 36,    // the box around a first click that a second one
    WIN_METRIC_DOUBLE_CLICK_HEIGHT = 37,   // must land in to make a double click
    WIN_METRIC_DOUBLE_CLICK_TIME = 1003,   // and the milliseconds it must come within
    WIN_METRIC_SCREEN_DPI = 1004,          // pixels per inch of the screen (96 headless)
    WIN_METRIC_KEYBOARD_TYPE = 1000,
    WIN_METRIC_FUNCTION_KEYS = 1001,
    WIN_METRIC_VERSION = 1002,   // major * 256 + minor
};
int win_system_metric(int index);
// The part of the screen windows are placed in (no task bar here: the whole screen).
void win_work_area(int *left, int *top, int *right, int *bottom);
// The system version that WIN_METRIC_VERSION answers (major * 256 + minor; 4.0 unless set), so
// that what older systems do can be run.
void win_set_system_version(int version);
// The user profile: an integer of a section, or the default when it is not set. Values
// come from the environment variable WIN_PROFILE_<section>_<key> when set.
int win_profile_int(const char *section, const char *key, int fallback);
// The user's default language (primary language id: 1 Arabic, 9 English, 13 Hebrew), from the
// environment variable WIN_USER_LANGUAGE when set, else the primary language of the locale
// that LANG names (win_system_langid: 9 without one).
int win_user_language(void);
// The system's default language id (LANGID: primary language in the low 10 bits, the
// territory above), from the locale LANG names ("de_AT.UTF-8" gives 3079) through a table of
// the common locales; a locale the table lacks, or none, gives 1033 (English, United States).
uint16_t win_system_langid(void);
// The task bar's window rectangle on the screen, when the setting WIN_TASKBAR gives one as
// "left,top,right,bottom": 1 and the rectangle, else 0 (no task bar, as on a bare X server).
int win_taskbar_rect(int *left, int *top, int *right, int *bottom);
// Sounds the system beep: headless, it only counts; non-zero.
int win_beep(void);
int win_beep_count(void);
// The headless display's depth in bits per pixel: 1 (monochrome), 4 or 8 (palette devices
// of 16 or 256 cells) or 24 (true colour, the default). Memory device contexts report the
// display's depth, as compatible ones do.
void win_set_display_depth(int bits);
int win_display_depth(void);

// The system clipboard of the process: formats registered by name (ids from 0xC000; the
// same name gives the same id), one data block per format, open by one holder at a time.
enum { WIN_CF_TEXT = 1, WIN_CF_BITMAP = 2, WIN_CF_DIB = 8, WIN_CF_UNICODETEXT = 13 };
uint32_t win_clipboard_register(const char *name);
int win_clipboard_open(void);   // 1, or 0 when it is already open
int win_clipboard_close(void);
int win_clipboard_empty(void);  // 1, or 0 when it is not open
// Counts the times this process emptied the clipboard; -1 while another program's data is
// on it.
int win_clipboard_sequence(void);
// Sets a format's data (copied); 1, or 0 when the clipboard is not open.
int win_clipboard_set(uint32_t format, const void *data, size_t size);
// A buffer of size bytes (not cleared) that win_clipboard_set_buffer takes over, so that a
// large block is filled in place instead of copied; null when there is no memory. One not
// handed over is given back with free().
void *win_clipboard_buffer(size_t size);
// Sets a format's data to a buffer from win_clipboard_buffer, which it owns from now on (also
// when it fails); 1, or 0 when the clipboard is not open.
int win_clipboard_set_buffer(uint32_t format, void *buffer, size_t size);
// The data of a format, or null; valid until the clipboard changes.
const void *win_clipboard_get(uint32_t format, size_t *size);
// The data of a format, or null, kept valid through changes of the clipboard until
// win_clipboard_release(*held).
const void *win_clipboard_hold(uint32_t format, size_t *size, void **held);
void win_clipboard_release(void *held);
// One more hold on the block that held keeps (released with win_clipboard_release), so that
// parts of a block read once can each keep it; null when there is no memory.
void *win_clipboard_hold_again(void *held);

// Scripted answers of the dialogs (tests and scripted runs): a first-in, first-out queue of
// the calling thread. A dialog run takes the next answer; with none queued it answers by its
// own non-interactive default.
void win_script_dialog_answer(int32_t answer);
// 1 and the answer when one was queued, else 0.
int win_take_dialog_answer(int32_t *answer);

// Shows a message box: headless, the box is kept in the thread's list of shown boxes (text
// and title) and answered at once by the next scripted dialog answer, else as the Return key
// would: IDOK, or IDYES for a box of Yes and No buttons.
enum { WIN_MB_OK = 0x0, WIN_MB_YESNO = 0x4, WIN_MB_ICONWARNING = 0x30 };
enum { WIN_IDOK = 1, WIN_IDCANCEL = 2, WIN_IDYES = 6, WIN_IDNO = 7 };
int win_message_box(win_window *owner, const char *text, const char *title, uint32_t style);
// The number of boxes the thread has shown, and the text and title of one of them.
size_t win_message_box_count(void);
const char *win_message_box_text(size_t index, const char **title);
void win_message_box_clear(void);

// ---- The display ------------------------------------------------------------------------
// Windows stay in memory, or their top-level windows go on an X11 display: chosen once, before
// the first top-level window, by WIN_DISPLAY ("x11" or "headless"), else the display DISPLAY
// names unless the program asked to stay headless first. Batch programs call this.
void win_use_headless(void);
// 1 when the windows are on a display, where a person answers what they show; else 0.
int win_on_display(void);
// Chooses the display now, as the first top-level window would: 1 when the windows go on a
// display; 0 when they stay in memory because the program or WIN_DISPLAY asked for that; -1
// when a display was wanted and none can be had, with the reason in `why` ("DISPLAY is not
// set", or why the one it names cannot be opened).
int win_display_reachable(char *why, size_t size);
// Shows on the display what the calling thread's windows drew and waits until the server has
// it: 1, or 0 when the windows are not on a display.
int win_display_flush(void);

#ifdef __cplusplus
}
#endif
