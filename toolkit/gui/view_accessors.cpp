// Read-only accessors of a view's place in its tree: its class, parent, first child, next
// sibling and window. Callers outside the toolkit walk a dialog's views with them without
// knowing the view record.
//
// Entry points: uivwgc, uivwgp, uivwgz, uivwga, uivwgw.
#include "gui_internal.h"

extern "C" {

ui_view_class *uivwgc(ut_context *, ui_view *view)
{
    return view ? view->view_class : nullptr;
}

ui_view *uivwgp(ut_context *, ui_view *view)
{
    return view ? view->parent : nullptr;
}

ui_view *uivwgz(ut_context *, ui_view *view)
{
    return view ? view->first_child : nullptr;
}

ui_view *uivwga(ut_context *, ui_view *view)
{
    return view ? view->next_sibling : nullptr;
}

ui_window *uivwgw(ut_context *, ui_view *view)
{
    return view ? view->window : nullptr;
}

}  // extern "C"
