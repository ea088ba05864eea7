// What a window manager does that the display tests need without one on their Xvfb: the
// close request a person makes from a window's frame, its maximise, and the ping that tells
// whether the program has dealt with everything sent to it.
#pragma once

#include <cstdint>
#include <string>

// Sends the WM_DELETE_WINDOW protocol message to the client that made the X window; false
// when the display cannot be reached or refuses the message.
bool send_delete_window(uint32_t window);
// Sends a pointer motion to the client that made the X window, at a place in the window, as
// the server would for a move there (a move to where the pointer already is makes the server
// send none); false when the display cannot be reached or refuses the event.
bool send_pointer_motion(uint32_t window, int16_t x, int16_t y);
// Maximises the X window as a window manager does: marks it maximised both ways in its
// _NET_WM_STATE, then gives it the whole screen; false when the display cannot be reached or
// refuses either.
bool maximise_window(uint32_t window);
// Waits until the client that made the X window has dealt with every event sent to it so far
// and with what that made it do on the display: pings it twice (the second after the first is
// answered, so that the exposes and redraws the first batch caused come before its answer);
// false when the window is gone, the display cannot be reached or no answer came in
// `timeout_ms`. A test sends its keys or clicks, waits here, then looks.
bool wait_until_idle(uint32_t window, int timeout_ms = 60000);
// The same for every program with a window on the display that answers pings (the suite's
// own): each of them has dealt with what was sent to it when this returns true.
bool wait_until_all_idle(int timeout_ms = 60000);
// Whether the X window still exists on the display.
bool window_exists(uint32_t window);
// Waits until the X window is no longer shown (unmapped, or gone with its program's taking it
// down): woken by the display's notice of it, not by looking again and again. False when the
// display cannot be reached or the window is still shown after `timeout_ms`.
bool wait_until_hidden(uint32_t window, int timeout_ms = 20000);
// Waits until no window of any program is shown on the display: the programs a test started
// have ended and the server has taken their windows down (which it does once it has seen their
// connections close, after their processes ended). False when the display cannot be reached or
// a window is still shown after `timeout_ms`.
bool wait_until_no_windows(int timeout_ms = 20000);
// Puts each character of the UTF-8 text that the keyboard's map lacks on a key of its own, as a
// person's keyboard layout would hold it. A typing tool (xdotool) otherwise lends a spare key
// to such a character for the moment of its press and takes it back at once, and a program that
// reads the press after that finds the key bound to something else. The programs on the display
// hear of the new map; wait_until_all_idle() after this lets them take it before typing. False
// when the display cannot be reached or no key is left without a symbol.
bool put_characters_on_keyboard(const std::string &text);
// The first shown window (the root's children first, in stacking order, then theirs) whose
// title matches the extended regular expression, case aside, as `xdotool search --onlyvisible
// --name` matches it, looked for until `timeout_ms` went by: its id in decimal, or empty.
// Unlike that search it looks again as soon as a window is mapped, and a window that goes away
// while it looks is only passed over.
std::string find_window(const std::string &name_pattern, int timeout_ms = 30000);
// The same by the window's class, as `xdotool search --onlyvisible --class` matches it (a
// pull-down's "#menu", an alert's "#box"); a `timeout_ms` of 0 looks once.
std::string find_window_of_class(const std::string &class_pattern, int timeout_ms = 30000);
// Waits until no window whose title matches (as find_window() matches it) is shown, each one
// found waited for until it is hidden; false when one is still shown after `timeout_ms`.
bool wait_until_none_named(const std::string &name_pattern, int timeout_ms = 30000);
// The same by the window's class.
bool wait_until_none_of_class(const std::string &class_pattern, int timeout_ms = 10000);
