// Read-only accessors of a view's place in its tree: its class, parent, first child, next
// sibling and window. Callers outside the toolkit walk a dialog's views with them without
// knowing the view record.
//
// Entry points: uivwgc, uivwgp, uivwgz, uivwgt, uivwga, uivwgb, uivwgw, uivwid, uivwgcn, and
// uivwcg, uivwcs, uivwch, which are not supported.
#include "gui_internal.h"

extern "C" {

ui_view_class *uivwgc(ut_context *, ui_view *view)
{
    return view ? view->view_class : nullptr;
}

// Only an ordinary view has a parent to walk to; window parts stand on the window.
ui_view *uivwgp(ut_context *, ui_view *view)
{
    return view && view->role == 4 ? view->parent : nullptr;
}

ui_view *uivwgz(ut_context *, ui_view *view)
{
    return view ? view->first_child : nullptr;
}

ui_view *uivwgt(ut_context *, ui_view *view)
{
    return view ? view->last_child : nullptr;
}

ui_view *uivwga(ut_context *, ui_view *view)
{
    return view ? view->next_sibling : nullptr;
}

ui_view *uivwgb(ut_context *, ui_view *view)
{
    return view ? view->previous_sibling : nullptr;
}

// In single-document mode the root window is no window of the application's own.
ui_window *uivwgw(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!view || (app && (app->state & gui::AP_SINGLE_DOCUMENT) && view->window == app->root))
        return nullptr;
    return view->window;
}

int uivwid(ui_view *view)
{
    return view && (view->flags & VW_DESTROYING) ? 1 : 0;
}

ut_context *uivwgcn(ui_view *view)
{
    return view && view->window ? view->window->context : nullptr;
}

int uivwcg(ut_context *, ui_view *, void *)
{
    return 14;
}

int uivwcs(ut_context *, ui_view *, void *)
{
    return 14;
}

int uivwch(ut_context *, ui_view *, void *)
{
    return 14;
}

}  // extern "C"
