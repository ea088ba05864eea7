// The box layout of the environment's windows followed when a pane is shown or hidden: the
// box control at the root of a view's tree, the box's layout node that places the view, and
// mapping or unmapping a view with its node marked shown or hidden first, so that the box
// gives the space to the panes that stay once the caller lays it out again (ucbxlo).
//
// Entry points: deubxgetbox, deubxfindstack, deubxmapview, deubxunmapview.
#include "deu.h"

#include "quorvel_controls.h"

namespace {

enum : int32_t { kFirstChild = 0, kNextSibling = 2, kParent = 4 };
enum : uint8_t { kShown = 3, kHidden = 0 };

ucbx_stack *deepest_first(ut_context *t, ucbx_stack *node)
{
    while (ucbx_stack *child = ucbxtfd(t, node, kFirstChild))
        node = child;
    return node;
}

int mark_and_show(ut_context *t, ui_view *view, uint8_t state)
{
    if (ui_view *box = deubxgetbox(t, view))
        if (ucbx_stack *node = deubxfindstack(t, box, view)) {
            ucbx_description d{};
            d.mask = 0x10;
            d.dimension = state;
            ucbxts(t, node, &d);
        }
    if (state == kShown)
        uivwmp(t, view);
    else
        uivwun(t, view);
    return 0;
}

}  // namespace

ui_view *deubxgetbox(ut_context *t, ui_view *view)
{
    if (!view)
        return nullptr;
    ui_view *root = view;
    while (ui_view *parent = uivwgp(t, root))
        root = parent;
    return uivwgc(t, root) == ucbxvc(t) ? root : nullptr;
}

// The walk is in post-order: a node's children before the node, the root last.
ucbx_stack *deubxfindstack(ut_context *t, ui_view *box, ui_view *view)
{
    ucbx_stack *root = box ? ucbxgc(t, box) : nullptr;
    if (!root)
        return nullptr;
    for (ucbx_stack *node = deepest_first(t, root); node;) {
        ucbx_description d{};
        d.mask = 0x4;
        if (ucbxtg(t, node, &d) != 0)
            return nullptr;
        if (d.view == view)
            return node;
        if (node == root)
            return nullptr;
        if (ucbx_stack *next = ucbxtfd(t, node, kNextSibling))
            node = deepest_first(t, next);
        else
            node = ucbxtfd(t, node, kParent);
    }
    return nullptr;
}

int deubxmapview(ut_context *t, ui_view *view) { return mark_and_show(t, view, kShown); }

int deubxunmapview(ut_context *t, ui_view *view) { return mark_and_show(t, view, kHidden); }
