// What a window manager does that the display tests need without one on their Xvfb: the
// close request a person makes from a window's frame, its maximise, and the ping that tells
// whether the program has dealt with everything sent to it.
#pragma once

#include <cstdint>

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
