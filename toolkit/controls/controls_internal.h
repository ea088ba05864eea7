// The control family pattern shared by the families of toolkit/controls: creating the
// system control window, the family window procedure and key handler skeletons, event
// delivery by class mask and event mode, size answers, and labels kept with doubled
// ampersands. Not for callers outside the toolkit library.
#pragma once

#include "gui_internal.h"
#include "win_controls.h"

namespace ctl {

// Event codes the families hand on to the application unchanged.
bool always_delivered(uint32_t code);

// The font the view measures and shows its text in (the application's default when the
// view has none).
ui_font *font_of(ut_context *context, ui_view *view);
// Width and height of a text in the view's font.
void text_extent(ut_context *context, ui_view *view, const char *text, int *width, int *height);

// Answers a size query (word 2 of event 0x1019) from a natural size: without a proposal the
// minimum and the preferred size are the natural one; with one, the smaller of the two is
// the minimum and the larger the preferred size, dimension by dimension.
void answer_size(ui_size_request *query, int natural_width, int natural_height);
// Runs the class's size query with no proposal and puts the preferred size into the view
// attributes' inner (bit 0x8) or outer (bit 0x10) size.
void preferred_size(ut_context *context, ui_view *view, ui_view_attrs *attrs, uint32_t bit);

// Makes the control's system window of a class under the parent view's window (the owning
// window's when the parent view has none), hangs the view on it and puts the family's
// procedure in place, keeping the control's own in the view. Null on failure.
win_window *create_window(ut_context *context, ui_view *view, const char *system_class, uint32_t style,
                          win_proc procedure);

// What a family's window procedure differs in.
struct family {
    const char *system_class;
    bool double_click_as_press;   // radio buttons: a double click is one press
};

// The window procedure of the families: key messages are deferred for the key handler
// (Alt+Space goes to it at once), the view core turns focus, mouse and key messages into
// toolkit events, and what it does not withdraw goes to the control's own procedure.
intptr_t window_proc(const family &family, win_window *window, uint32_t message, uintptr_t wparam,
                     intptr_t lparam);

// The key handler of the families for replayed key messages: with space_presses, the space
// key in event mode 0 goes straight to the control (which presses it); key messages become
// key events; in event mode 1 key-downs and characters never reach the control.
int key_handler(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                bool space_presses);

// Hands an event to the application when its class is in the view's event mask and either
// the event mode is not 0 or the event was not consumed by the control.
int deliver_if_asked(ut_context *context, ui_view *view, ui_event *event, int consumed);

// A label as a family keeps it: an imported copy with every ampersand doubled, so that the
// system control shows a literal ampersand; and the export of a stored label with the
// ampersands single again. Both return the status of the string calls.
int import_label(ut_context *context, ui_string *copy, const ui_string *source);
int export_label(ut_context *context, ui_string *destination, const ui_string *stored);

// The view's class data, freed with its label; then the view. Used on the destroyed event
// and when a create fails.
void free_view(ut_context *context, ui_view *view, void *data, ui_string *label);

// A view's first mask word restricted to what a class supports: the generic restriction,
// less clear_first; the second word (when present) less clear_second.
uint32_t restrict_mask(ut_context *context, ui_view_attrs *attrs, uint32_t clear_first, uint32_t clear_second);
// Applies a caller's view attributes through the generic set, under the class's mask.
int apply_view_attrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs, uint32_t clear_first,
                     uint32_t clear_second);

inline ui_view *view_of(win_window *window)
{
    return window ? uizutvg_ViewGetProp(window) : nullptr;
}

inline uint32_t direction_of(const ui_view *view)
{
    return view->reading_order == 2 ? 2 : 1;
}

int queue_view_event(ut_context *context, ui_view *view, uint32_t code, uintptr_t value);

}  // namespace ctl
