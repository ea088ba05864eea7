// The application's selection record, which holds a selected-text request while it is
// answered: made when the window system starts and freed when it shuts down.
// Entry points: uisezInit, uisezShutdown.
#include "controls_internal.h"

int uisezInit(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 17;
    auto *record = static_cast<gui::selection_record *>(gui::allocate(context, sizeof(gui::selection_record)));
    if (!record)
        return 12;
    *record = gui::selection_record{};
    app->selection = record;
    return 0;
}

void uisezShutdown(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->selection)
        return;
    gui::release(context, app->selection);
    app->selection = nullptr;
}
