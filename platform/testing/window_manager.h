// What a window manager does that the display tests need without one on their Xvfb: the
// close request a person makes from a window's frame.
#pragma once

#include <cstdint>

// Sends the WM_DELETE_WINDOW protocol message to the client that made the X window; false
// when the display cannot be reached or refuses the message.
bool send_delete_window(uint32_t window);
