// The seam between the window system and a display module that it loads at run time (the X11
// one in x11/): the module shows top-level windows and reads what the person does, the window
// system turns that into the same messages synthetic input makes. Plain C types only, so the
// module links nothing of the window system and a program holding its objects can load it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

struct win_window;
struct win_menu;
struct win_dc;

extern "C" {

// What the display read, in the window system's terms. Points are in the client area of the
// top-level window the event belongs to (the menu strip above it left out).
enum {
    WIN_DISPLAY_KEY = 1,        // down (pressed 1), virtual key, character (0 none), dead key
    WIN_DISPLAY_BUTTON,         // button 1 left, 2 middle, 3 right; pressed or released
    WIN_DISPLAY_MOTION,
    WIN_DISPLAY_CONFIGURE,      // the window's place and client size on the screen now
    WIN_DISPLAY_CLOSE,          // the person asked the window to close
    WIN_DISPLAY_FOCUS,          // the display gave the window the keyboard focus
    WIN_DISPLAY_LOST,           // the connection to the server is gone
    WIN_DISPLAY_STRIP,          // a button pressed in the menu strip at x (y above the client area)
    WIN_DISPLAY_STATE,          // a window manager minimised, maximised or restored it (state)
};

struct win_display_event {
    int kind;
    win_window *window;
    int pressed;
    uint32_t virtual_key, character;
    int dead;
    int button;
    int x, y, width, height;
    int root_x, root_y;         // buttons and motion: the pointer on the screen
    uint32_t time;              // the server's milliseconds
    int state;                  // WIN_DISPLAY_STATE: 0 restored, 1 minimised, 2 maximised
    int modifiers;              // keys: the Shift (0x1) and Ctrl (0x4) the server says were held
};

// A shown top-level window's pixels: 32-bit words 0x00RRGGBB, rows `stride` bytes apart. The
// box left, top, right, bottom holds every pixel changed since the last present (the whole
// picture when the caller cannot tell); pixels outside it are as they were then.
struct win_display_pixels {
    const uint8_t *data;
    int stride, width, height;
    int changed[4];
};

enum { WIN_DISPLAY_CURSOR_ARROW = 1, WIN_DISPLAY_CURSOR_IBEAM, WIN_DISPLAY_CURSOR_CROSS, WIN_DISPLAY_CURSOR_WAIT };

// A selection target the process offers while it owns the clipboard, and its bytes.
struct win_display_target {
    const char *name;
    const uint8_t *data;
    size_t size;
};
struct win_display {
    // the descriptor to poll for the server's events
    int (*fd)(void);
    // A top-level window at (x, y) with a client area of width x height and a strip of
    // `strip` rows above it for its menu bar: the display's handle, or null.
    void *(*create)(win_window *window, const char *program, const char *class_name, const char *title,
                    int x, int y, int width, int height, int strip);
    void (*destroy)(void *handle);
    void (*show)(void *handle, int show);
    void (*move)(void *handle, int x, int y, int width, int height, int strip);
    void (*set_title)(void *handle, const char *title);
    // Shows what changed of the client's pixels since the last call (the strip's pixels lie
    // in `strip`, null while there is none); the pixels are the module's to compare, not keep.
    void (*present)(void *handle, const win_display_pixels *client, const win_display_pixels *strip);
    // The next event already read or waiting on the connection: 1, or 0 when there is none.
    int (*next_event)(win_display_event *event);
    void (*focus)(void *handle);
    void (*grab)(void *handle, int grab);
    void (*set_cursor)(int which);
    // the screen's size in pixels, depth in bits and resolution in dots per inch
    void (*screen)(int *width, int *height, int *depth, int *dpi);
    // waits until the server has done everything asked so far
    void (*sync)(void);
    // The X clipboard: taken with these targets (copied), each served as asked; whether the
    // process still owns it; a target asked of the owner, its bytes handed to `append` piece by
    // piece: 1, or 0 when there is no owner, it refused, the data passed its bound or it did
    // not answer in time.
    void (*own_clipboard)(const win_display_target *targets, size_t count);
    int (*owns_clipboard)(void);
    int (*fetch_clipboard)(const char *target, void (*append)(void *context, const uint8_t *data, size_t size),
                           void *context);
    // Memory the server reads a window's pixels from without their being copied (shared with
    // it), `size` bytes, or null when this display has none; a present of client pixels lying
    // in it puts only their changed box straight from it. Freed with free_pixels, which waits
    // until the server has read it.
    uint8_t *(*alloc_pixels)(size_t size);
    void (*free_pixels)(uint8_t *data);
    // The smallest and largest client sizes the window may be given (the strip comes on top),
    // for the window manager to keep a resize within.
    void (*size_limits)(void *handle, int min_width, int min_height, int max_width, int max_height);
    // A cursor of the process's own over all its windows: `key` names it for the module to keep
    // what it made of it; the planes are as win_register_cursor takes them. A later call with
    // the same key and `changed` 0 reuses what was made.
    void (*set_cursor_image)(const void *key, int changed, int width, int height, int hot_x, int hot_y,
                             const uint8_t *and_plane, const uint8_t *xor_plane);
    // The screen's pixels of a rectangle as the server shows them now, 0x00RRGGBB rows of
    // `width` words: 1, or 0 when the rectangle leaves the screen or the server refused.
    int (*read_screen)(int x, int y, int width, int height, uint32_t *pixels);
    // Takes in the events the connection read while waiting for replies, which a poll of its
    // descriptor no longer shows: 1 when one of them is ready for next_event.
    int (*queued)(void);
    // Answers the pings taken in so far; called when the process has nothing left to do.
    void (*answer_pings)(void);
    // Puts the window above every other window of the screen, or with `bottom` below them.
    void (*restack)(void *handle, int bottom);
};

// The module's one entry: the display named by DISPLAY, or null with the reason in `error`.
typedef const win_display *(*win_display_open)(char *error, size_t size);
}

namespace win_internal {
// Whether the process's windows are on a display (window_system.cpp).
bool on_display();
// A pop-up menu and a message box as windows a person uses (display_dialogs.cpp): the command
// picked (0 for none) and the button pressed.
uint32_t track_popup_on_display(win_menu *menu, int x, int y, win_window *owner);
// The next pop-up menu tracked on this thread opens from the keyboard (Alt and a bar entry's
// letter, F10): it shows its entries' mnemonics underlined from the start.
void menu_opens_from_keyboard();
// A press at a point of the screen outside the pull-down of a bar entry that is open
// (window_system.cpp): on another entry of that bar, that entry opens once the pull-down has
// closed, as it would had the pull-down not been open.
void press_beside_pull_down(int x, int y);
// The arrow keys in an open pull-down of a bar (window_system.cpp): the next (step 1) or the
// previous (step -1) entry of that bar holding a pull-down opens once this one has closed,
// round the bar's end. False when no bar's pull-down is open (a pop-up menu of its own).
bool step_beside_pull_down(int step);
int message_box_on_display(win_window *owner, const char *text, const char *title, uint32_t style);
// A question as a window a person types the answer to (starting from what *typed holds):
// true with the answer when Return was pressed, false for Escape or a closed window.
bool prompt_on_display(win_window *owner, const char *caption, const char *question, std::string *typed);
// The same prompt with a row of buttons under the entry: OK, Cancel unless no_cancel (then
// Escape does nothing either), Back when back, Help when help is given (a click calls it).
// *ended gets the button that ended it: 1 OK (also Return), 2 Cancel (also Escape or a closed
// window), 1001 Back.
struct prompt_buttons {
    bool no_cancel = false, back = false;
    void (*help)(void *user) = nullptr;
    void *user = nullptr;
};
bool prompt_on_display(win_window *owner, const char *caption, const char *question, std::string *typed,
                       const prompt_buttons &buttons, int *ended);
// A list dialog as a window a person uses: the line picked (from 0), or -1 for Cancel.
int list_dialog_on_display(win_window *owner, const char *caption, const char *const *lines, int count, int selected);
// A window's bar drawn across its strip (a context as wide as the window); the bar's entry at a
// point of the strip (-1 for none) and where that entry starts.
void draw_menu_strip(win_menu *menu, win_dc *dc);
int menu_strip_entry_at(win_menu *menu, int x, int *left);
int menu_strip_entry_left(win_menu *menu, int place);
}  // namespace win_internal
