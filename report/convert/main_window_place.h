// Where a document of the main window (the data model, the layout) stands: inside the main
// window's client area, whose document it is, and over the whole of that area when it fills it.
//   doc_place_in_main_window, doc_refit_to_main_window
#pragma once

#include <cstdint>

struct run_context;
struct ui_window;
struct defhandle;

// Places the window at the display windows' first place for the object (the place stored with
// it, else one beside the object navigator), kept inside the main window's client area. A place
// narrower or lower than smallest, or one that the client area cuts to its own size, becomes
// the whole client area; returns whether the window took it.
bool doc_place_in_main_window(run_context *rc, ui_window *window, defhandle *object, int32_t smallest);

// A window that took the whole client area takes it again after the main window changed its size.
void doc_refit_to_main_window(run_context *rc, ui_window *window);
