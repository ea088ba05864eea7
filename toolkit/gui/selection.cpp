// Selection ownership: each window knows which of its views holds the selection, the view
// that the edit commands and the selected-text request (uitxsrq) speak to.
#include "gui_internal.h"

namespace {

int queue_loss(ut_context *context, ui_view *view)
{
    ui_event event{};
    event.word[0] = UIEV_SELECTION_LOST;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    return uiezEnqueueDerived(context, &event) == 0 ? 0 : 1;
}

}  // namespace

extern "C" {

int uiseta(ut_context *context, ui_view *view)
{
    if (!gui::application(context) || !view || !view->window)
        return 17;
    ui_window *window = view->window;
    int status = 0;
    if (window->selection_owner && window->selection_owner != view)
        status = queue_loss(context, window->selection_owner);
    window->selection_owner = view;
    return status;
}

int uiserl(ut_context *context, ui_view *view)
{
    if (!gui::application(context) || !view || !view->window || view->window->selection_owner != view)
        return 0;
    view->window->selection_owner = nullptr;
    return queue_loss(context, view);
}

ui_view *uiseow(ut_context *, ui_window *window)
{
    return window ? window->selection_owner : nullptr;
}

}  // extern "C"
