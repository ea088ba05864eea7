// Outliner selection: the selection list threaded through the nodes, selecting by mode
// (single, toggle, range from the anchor), the order used for ranges and sorting, the
// selection queries and arrays, selecting a list of nodes and the focus display.
//
// Entry points: vuskoe, vuskgs, vuskgrs, vuskgsa, vuskfre, vuskss, vusksos, vuskogo_GetOrder,
// vuskdd, vuskdc, vuskec.
#include "outliner_internal.h"

#include <algorithm>
#include <vector>

namespace vusk {
namespace {

void put_pending(vusk_outliner *o, vusk_node *node)
{
    if (node->on_pending)
        return;
    node->on_pending = 1;
    node->previous_pending = nullptr;
    node->next_pending = o->pending_head;
    if (o->pending_head)
        o->pending_head->previous_pending = node;
    o->pending_head = node;
}

void damage_subtree(ut_context *context, vusk_outliner *o, vusk_node *node)
{
    if (!deferred(o))
        vuskod_AddDamage(context, o, node, 0);
}

void select_range(ut_context *context, vusk_outliner *o, vusk_node *anchor, vusk_node *end, int notify, bool queue)
{
    const int32_t end_order = vuskogo_GetOrder(o, end);
    const bool forward = end_order > vuskogo_GetOrder(o, anchor);
    std::vector<vusk_node *> collected;
    auto take = [&](vusk_node *n) {
        if (n->selected)
            return;
        add_selected(context, o, n, 0);
        collected.push_back(n);
        if (!queue)
            damage_subtree(context, o, n);
    };
    vusk_node *n = anchor;
    while (n && n != end) {
        const int32_t order = vuskogo_GetOrder(o, n);
        if (forward ? order >= end_order : order <= end_order)
            break;
        if (!(n->state & 0x2))
            take(n);
        n = forward ? n->next : n->previous;
        while (n && (n->state & 0x2))
            n = forward ? n->next : n->previous;
    }
    if (n == end)
        take(end);
    if (!notify || collected.empty())
        return;
    collected.push_back(nullptr);
    const uint32_t generation = o->generation;
    for (size_t i = 0; i + 1 < collected.size(); ++i) {
        intptr_t params[8] = {7, 0, o->press_x, o->press_y, o->anchor_selected, o->selection_mode, 0,
                              reinterpret_cast<intptr_t>(collected.data())};
        int32_t answer = 0;
        dispatch(context, o, VUSK_RANGE_SELECTED, collected[i], 0, 0, 0, nullptr, 0, 1, &answer, params, 8);
        if (generation != o->generation)
            break;   // a handler freed nodes: the collected ones may be gone
    }
}

}  // namespace

void add_selected(ut_context *context, vusk_outliner *o, vusk_node *node, int notify)
{
    if (node->state & 0x2)
        return;
    if (!node->selected) {
        node->previous_selected = nullptr;
        node->next_selected = o->selection_head;
        if (o->selection_head)
            o->selection_head->previous_selected = node;
        o->selection_head = node;
        node->selected = 1;
        o->selection_order_stale = 1;
    }
    o->selection_changed = 1;
    if (!notify)
        return;
    o->current_node = node;
    const uint32_t code = o->click_count >= 2 ? VUSK_ACTIVATED
                          : o->selection_mode == 1 ? VUSK_SELECTED : VUSK_TOGGLE_SELECTED;
    intptr_t params[7] = {7, 0, o->press_x, o->press_y, o->anchor_selected, o->selection_mode, 0};
    int32_t answer = 0;
    dispatch(context, o, code, node, 0, 0, 0, nullptr, 0, 1, &answer, params, 7);
}

void deselect(ut_context *context, vusk_outliner *o, vusk_node *node, int queue, int notify)
{
    if (!node->selected)
        return;
    if (node->previous_selected)
        node->previous_selected->next_selected = node->next_selected;
    else
        o->selection_head = node->next_selected;
    if (node->next_selected)
        node->next_selected->previous_selected = node->previous_selected;
    node->next_selected = node->previous_selected = nullptr;
    node->selected = 0;
    o->selection_changed = 1;
    if (notify) {
        intptr_t params[7] = {7, 0, o->press_x, o->press_y, o->anchor_selected, o->selection_mode, 0};
        int32_t answer = 0;
        dispatch(context, o, VUSK_DESELECTED, node, 0, 0, 0, nullptr, 0, 1, &answer, params, 7);
    }
    if (queue && is_visible(o, node))
        put_pending(o, node);
}

vusk_node **selection_array(ut_context *context, vusk_outliner *o, int32_t *count, int skip, int resort, int flagged)
{
    if (resort && o->selection_order_stale)
        vusksos(context, o->view, o->ascend);
    std::vector<vusk_node *> out;
    auto once = [&](vusk_node *n) {
        for (vusk_node *m : out)
            if (m == n)
                return;
        out.push_back(n);
    };
    for (vusk_node *n = o->selection_head; n; n = n->next_selected) {
        if (skip && vusknas(context, o->view, n))
            continue;
        if (!flagged) {
            out.push_back(n);
        } else if (n->parent == o->root && o->root) {
            for (vusk_node *c = n->first_child; c; c = c->next)
                if (c->state & 0x20)
                    once(c);
        } else {
            for (vusk_node *a = n; a; a = a->parent)
                if (a->state & 0x20) {
                    once(a);
                    break;
                }
        }
    }
    *count = 0;
    auto *array = static_cast<vusk_node **>(uiapcal(context, sizeof(vusk_node *) * (out.size() + 1)));
    if (!array)
        return nullptr;
    for (size_t i = 0; i < out.size(); ++i)
        array[i] = out[i];
    array[out.size()] = nullptr;
    *count = int32_t(out.size());
    return array;
}

void select_with_mode(ut_context *context, vusk_outliner *o, vusk_node *node, uint8_t mode, int notify)
{
    o->selection_mode = mode;
    vuskoe(context, o, node, notify);
}

}  // namespace vusk

using namespace vusk;

extern "C" {

int32_t vuskogo_GetOrder(vusk_outliner *o, vusk_node *node)
{
    if (!node)
        return 0;
    if (list_kind(o))
        return node->bounds.y;
    if (o->kind == 1 || o->kind == 2 || o->kind == 3 || o->kind == 5) {
        int32_t order = 1;
        for (vusk_node *n = next_of(node, 5); n; n = next_of(n, 5))
            ++order;
        return order;
    }
    return 0;
}

int vuskoe(ut_context *context, vusk_outliner *o, vusk_node *node, int notify)
{
    const bool was_deferred = deferred(o);
    for (;;) {
        if (node && (node->state & 0x2))
            return 1;
        int32_t may = 1;
        dispatch(context, o, VUSK_MAY_SELECT, node, 0, 0, 0, nullptr, 0, 1, &may);
        if (may == 0)
            return 1;
        if (node && !is_visible(o, node))
            vusknv(context, o->view, node);
        if (node == o->root)
            node = nullptr;
        if (!node && o->selection_mode != 1)
            return 1;
        // in-place edits are the command layer's: nothing is open here
        break;
    }
    o->anchor_selected = 0;
    const bool queue = o->hlrecurive != 1;
    switch (o->selection_mode) {
    case 1: {
        o->anchor_selected = node ? node->selected : 0;
        for (vusk_node *n = o->selection_head; n;) {
            vusk_node *next = n->next_selected;
            if (n != node)
                deselect(context, o, n, queue, 1);
            n = next;
        }
        if (node) {
            add_selected(context, o, node, notify);
        } else {
            int32_t answer = 0;
            dispatch(context, o, VUSK_CLEARED, nullptr, 0, 0, 0, nullptr, 0, 1, &answer);
        }
        break;
    }
    case 2:
        if (node && node->selected)
            deselect(context, o, node, queue, notify);
        else if (node)
            add_selected(context, o, node, notify);
        break;
    case 3:
        if (node && o->anchor && o->anchor != node) {
            const bool same_parent = o->anchor->parent == node->parent;
            const bool allowed = list_kind(o) ||
                                 (same_parent && (o->kind != 5 || (o->anchor->previous && node->previous)));
            if (allowed)
                select_range(context, o, o->anchor, node, notify, queue);
        }
        break;
    default:
        break;
    }
    if (!was_deferred)
        vuskdc(context, o, o->selection_head, 0);
    if (queue) {
        if (!was_deferred)
            update_pass(context, o);
    } else if (node) {
        damage_subtree(context, o, node);
    }
    if (node) {
        if (was_deferred)
            o->pending_scroll = 1;
        else
            scroll_to(context, o, o->current_pane, &node->bounds);
    }
    if (o->selection_mode != 3 && (!node || node->selected))
        o->anchor = node;
    broadcast(context, o, VUSK_SELECTION_CHANGED, 0, 0, nullptr);
    return 1;
}

vusk_node *vuskgs(ut_context *context, ui_view *view, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return nullptr;
    if (node)
        return node->next_selected;
    if (o->selection_order_stale)
        vusksos(context, view, o->ascend);
    return o->selection_head;
}

vusk_node *vuskgrs(ut_context *context, ui_view *view)
{
    vusk_outliner *o = record_of(context, view);
    return o ? o->selection_head : nullptr;
}

vusk_node **vuskgsa(ut_context *context, ui_view *view, int32_t *count, int skip, int resort, int flagged)
{
    vusk_outliner *o = record_of(context, view);
    int32_t got = 0;
    vusk_node **array = o ? selection_array(context, o, &got, skip, resort, flagged) : nullptr;
    if (count)
        *count = got;
    return array;
}

void vuskfre(ut_context *context, void *, vusk_node **array)
{
    if (array)
        uiapcfr(context, array);
}

int vuskss(ut_context *context, ui_view *view, vusk_node **nodes, int32_t count)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return 1;
    const uint32_t defer = o->update_state & US_DEFER;
    if (count <= 0 || !nodes)
        return defer ? 1 : 0;
    o->click_count = 0;
    o->selection_mode = 1;
    o->event_source = 4;
    o->update_state |= US_DEFER;
    vuskoe(context, o, nodes[0], 1);
    o->selection_mode = 2;
    for (int32_t i = 1; i < count; ++i)
        vuskoe(context, o, nodes[i], 1);
    o->update_state = (o->update_state & ~US_DEFER) | defer;
    refresh(context, o, 0);
    if (!defer)
        vuskod_AddDamage(context, o, nullptr, 0);
    return 0;
}

void vusksos(ut_context *context, ui_view *view, int ascend)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return;
    // Taking the greatest (ascending) of the remaining nodes to the head each time leaves the
    // smallest at the head.
    std::vector<vusk_node *> nodes;
    for (vusk_node *n = o->selection_head; n; n = n->next_selected)
        nodes.push_back(n);
    std::vector<std::pair<int32_t, vusk_node *>> keyed;
    for (vusk_node *n : nodes)
        keyed.push_back({vuskogo_GetOrder(o, n), n});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        return ascend ? a.first < b.first : a.first > b.first;
    });
    vusk_node *previous = nullptr;
    o->selection_head = nullptr;
    for (auto &[order, n] : keyed) {
        n->previous_selected = previous;
        n->next_selected = nullptr;
        if (previous)
            previous->next_selected = n;
        else
            o->selection_head = n;
        previous = n;
    }
    o->selection_order_stale = 0;
}

int vuskdd(ut_context *context, ui_view *view, vusk_node *node, int include_node, int queue)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !node)
        return 0;
    int any = 0;
    if (include_node && node->selected) {
        deselect(context, o, node, queue, 1);
        if (!queue)
            vuskou_Deupdate(o, node);
        any = 1;
    }
    for (vusk_node *c = node->first_child; c; c = c->next)
        any |= vuskdd(context, view, c, 1, queue);
    return any;
}

void vuskdc(ut_context *context, vusk_outliner *o, vusk_node *node, int force)
{
    if (o->path_list && (node != o->path_node || force || !node)) {
        vuskepl(context, o, node);
        o->path_node = node;
    }
    if (uiwsga(context) != 0 && o->context && (node != o->path_node || force)) {
        int32_t answer = 0;
        dispatch(context, o, VUSK_FOCUS_SHOWN, node, 0, 0, 0, nullptr, 0, 1, &answer);
        o->path_node = node;
    }
}

int vuskec(ut_context *context, ui_event *event, vusk_outliner *o)
{
    o->event_source = 4;
    if (event->word[0] == UIEV_EXPOSE)
        vuskdc(context, o, o->selection_head, 1);
    return 0;
}

}  // extern "C"
