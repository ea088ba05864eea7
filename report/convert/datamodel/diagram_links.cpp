// Data links in the diagram: the outgoing links and link rows of group boxes, the incoming
// links and link rows of query boxes, the routing of a link from the right edge of its parent
// group to the left edge of its child's query, and the connectors groups hang on.
//
// A link's row key at its group is its parent column id (its parent group id without one), at
// its query its child column id (its child group id without one); there is one link row per
// distinct key, so links from one column share a row.
#include <algorithm>

#include "datamodel.h"

#include "definition.h"
#include "kolvane.h"
#include "run_context.h"

namespace {

dme_group_record *group_of(dme_object *o) { return static_cast<dme_group_record *>(o->record); }
dme_query_record *query_of(dme_object *o) { return static_cast<dme_query_record *>(o->record); }
dme_link_record *link_of(dme_object *o) { return static_cast<dme_link_record *>(o->record); }

uint32_t group_key(dme_object *link)
{
    dme_link_record *l = link_of(link);
    return l->p_column ? l->p_column : l->parent_group_id;
}
uint32_t query_key(dme_object *link)
{
    dme_link_record *l = link_of(link);
    return l->c_column ? l->c_column : l->child_group_id;
}

int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

int32_t row_index(run_context *rc, const std::vector<defhandle *> &rows, uint32_t key)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (dme_item_id(rc, rows[i]) == key)
            return static_cast<int32_t>(i);
    return -1;
}

void erase_one(std::vector<dme_object *> &list, dme_object *o)
{
    auto it = std::find(list.begin(), list.end(), o);
    if (it != list.end())
        list.erase(it);
}

}  // namespace

int32_t dme_repaint_rect(dme_state *state, dme_rect r)
{
    // The editor's one view repaints the rectangle (drawing units made view pixels).
    if (state->view && state->rc->store_context) {
        const dme_view &v = state->transform;
        auto px = [&](int64_t u, int32_t origin) { return static_cast<int16_t>((u - origin) * v.num / v.den); };
        const ui_rect area{px(r.x, v.origin_x), px(r.y, v.origin_y), static_cast<int16_t>(int64_t(r.w) * v.num / v.den + 2),
                           static_cast<int16_t>(int64_t(r.h) * v.num / v.den + 2)};
        uivwad(static_cast<ut_context *>(state->rc->store_context), state->view, &area);
    }
    return pending_code(state->rc);
}

int32_t dme_repaint_box_of_item(dme_state *state, uint32_t item_id)
{
    if (dme_object *box = dme_find_box_by_item_id(state, item_id))
        return dme_repaint_rect(state, box->bounds);
    return 0;
}

int32_t dme_group_add_link(dme_state *state, dme_object *link, dme_object *group)
{
    dme_group_record *g = group_of(group);
    const uint32_t key = group_key(link);
    const bool shared = std::any_of(g->outgoing.begin(), g->outgoing.end(), [&](dme_object *o) { return group_key(o) == key; });
    if (!shared)
        if (int32_t status = dme_group_add_link_row(state, group, link))
            return status;
    g->outgoing.push_back(link);
    return dme_link_route_from_group(state, link, group);
}

int32_t dme_group_add_link_row(dme_state *state, dme_object *group, dme_object *link)
{
    run_context *rc = state->rc;
    defhandle *row = defobj_find_by_id(rc, state->module, group_key(link));
    if (!row)
        return pending_code(rc) ? pending_code(rc) : 0;
    group_of(group)->link_rows.push_back(row);
    group->rect.h += dme_line_height(state);
    dme_group_bounds(state, group, 3);
    // The child group's connector starts at the new bottom.
    if (dme_object *child = dme_find_diagram_object(state, group_of(group)->child_group))
        dme_group_set_connector(state, child, group);
    return dme_repaint_rect(state, group->bounds);
}

int32_t dme_group_remove_link(dme_state *state, dme_object *link, dme_object *group)
{
    dme_group_record *g = group_of(group);
    erase_one(g->outgoing, link);
    const uint32_t key = group_key(link);
    if (std::none_of(g->outgoing.begin(), g->outgoing.end(), [&](dme_object *o) { return group_key(o) == key; }))
        return dme_group_remove_link_row(state, group, link);
    return 0;
}

int32_t dme_group_remove_link_row(dme_state *state, dme_object *group, dme_object *link)
{
    dme_group_record *g = group_of(group);
    const int32_t at = row_index(state->rc, g->link_rows, group_key(link));
    if (at < 0)
        return 0;
    dme_repaint_rect(state, group->bounds);
    g->link_rows.erase(g->link_rows.begin() + at);
    group->rect.h -= dme_line_height(state);
    dme_group_bounds(state, group, 3);
    for (dme_object *other : g->outgoing)
        dme_link_route_from_group(state, other, group);
    return pending_code(state->rc);
}

int32_t dme_link_route_from_group(dme_state *state, dme_object *link, dme_object *group)
{
    dme_group_record *g = group_of(group);
    dme_repaint_rect(state, link->bounds);
    const int32_t lh = dme_line_height(state);
    const int32_t b = row_index(state->rc, g->link_rows, group_key(link));
    const int32_t e = static_cast<int32_t>(g->link_rows.size());
    const int32_t y = group->rect.y + group->rect.h + lh * (b - e) + lh / 2;
    link->points[0] = {group->rect.x + group->rect.w, y};
    link->points[1] = {group->rect.x + group->rect.w + 1638, y};
    dme_link_bounds(state, link, 3);
    return dme_repaint_rect(state, link->bounds);
}

int32_t dme_query_add_link(dme_state *state, dme_object *link, dme_object *query)
{
    dme_query_record *q = query_of(query);
    const uint32_t key = query_key(link);
    const bool shared = std::any_of(q->incoming.begin(), q->incoming.end(), [&](dme_object *o) { return query_key(o) == key; });
    if (!shared)
        if (int32_t status = dme_query_add_link_row(state, query, link))
            return status;
    q->incoming.push_back(link);
    return dme_link_route_to_query(state, link, query);
}

int32_t dme_query_add_link_row(dme_state *state, dme_object *query, dme_object *link)
{
    run_context *rc = state->rc;
    defhandle *row = defobj_find_by_id(rc, state->module, query_key(link));
    if (!row)
        return pending_code(rc);
    dme_query_record *q = query_of(query);
    q->link_rows.push_back(row);
    query->rect.h = std::max(query->rect.h, 1228 * static_cast<int32_t>(q->link_rows.size()) + 1228);
    dme_box_bounds(state, query, 3);
    // A taller box moves its bottom: the top group's connector starts there again.
    dme_query_attach_top_group(state, query);
    return dme_repaint_rect(state, query->bounds);
}

int32_t dme_query_remove_link(dme_state *state, dme_object *link, dme_object *query)
{
    dme_query_record *q = query_of(query);
    erase_one(q->incoming, link);
    const uint32_t key = query_key(link);
    if (std::none_of(q->incoming.begin(), q->incoming.end(), [&](dme_object *o) { return query_key(o) == key; }))
        return dme_query_remove_link_row(state, query, link);
    return 0;
}

int32_t dme_query_remove_link_row(dme_state *state, dme_object *query, dme_object *link)
{
    dme_query_record *q = query_of(query);
    const int32_t at = row_index(state->rc, q->link_rows, query_key(link));
    if (at < 0)
        return 0;
    q->link_rows.erase(q->link_rows.begin() + at);
    // The query keeps its height.
    for (dme_object *other : q->incoming)
        dme_link_route_to_query(state, other, query);
    dme_box_bounds(state, query, 3);
    return dme_repaint_rect(state, query->bounds);
}

int32_t dme_link_route_to_query(dme_state *state, dme_object *link, dme_object *query)
{
    dme_query_record *q = query_of(query);
    dme_repaint_rect(state, link->bounds);
    const int32_t b = std::max(0, row_index(state->rc, q->link_rows, query_key(link)));
    const int32_t y = query->rect.y + 1228 * b + 1842;
    link->points[2] = {query->rect.x - 1638, y};
    link->points[3] = {query->rect.x, y};
    dme_link_bounds(state, link, 3);
    return dme_repaint_rect(state, link->bounds);
}

int32_t dme_group_set_connector(dme_state *state, dme_object *group, dme_object *parent)
{
    if (!group || group->cls != DME_GROUP)
        return 0;
    dme_group_record *g = group_of(group);
    if (g->cross_product)
        return 0;
    run_context *rc = state->rc;
    dme_repaint_rect(state, g->connector_refresh);
    if (parent) {
        auto *d = static_cast<defobj_group *>(defmem_lock(rc, g->definition));
        d->parent_id = 0;
        if (parent->cls == DME_GROUP) {
            group_of(parent)->child_group = d->h.item_id;
            d->parent_id = dme_item_id(rc, group_of(parent)->definition);
        }
        defmem_unlock(rc, g->definition);
        const int32_t x = parent->rect.x + parent->rect.w / 2, y = parent->rect.y + parent->rect.h;
        g->connector[0] = {x, y};
        g->connector[1] = {x, y + 1638};
    } else {
        const int32_t x = group->rect.x + group->rect.w / 2;
        g->connector[3] = {x, group->rect.y - 655};
        g->connector[2] = {x, group->rect.y - 2293};
    }
    dme_group_bounds(state, group, 3);
    return dme_repaint_rect(state, g->connector_refresh);
}

int32_t dme_query_attach_top_group(dme_state *state, dme_object *query)
{
    run_context *rc = state->rc;
    auto *q = static_cast<defobj_query *>(defmem_lock(rc, query_of(query)->definition));
    ca_list *groups = q ? q->groups : nullptr;
    defmem_unlock(rc, query_of(query)->definition);
    if (!groups || calpnitems(rc->ca, groups) == 0)
        return 0;
    defhandle *first = reinterpret_cast<defhandle *>(calpitem(rc->ca, groups, 0));
    if (dme_object *group = dme_find_diagram_object(state, dme_item_id(rc, first)))
        return dme_group_set_connector(state, group, query);
    return 0;
}

int32_t dme_link_follow_columns(dme_state *state, dme_object *link)
{
    run_context *rc = state->rc;
    dme_link_record *l = link_of(link);
    auto column_group = [&](uint32_t id) -> uint32_t {
        defhandle *c = id ? defobj_find_by_id(rc, state->module, id) : nullptr;
        if (!c)
            return 0;
        const uint32_t group = static_cast<defobj_column *>(defmem_lock(rc, c))->group_id;
        defmem_unlock(rc, c);
        return group;
    };
    auto set = [&](const char *column, uint32_t value) {
        defobj_stored_int_set(rc, static_cast<defobj_header *>(defmem_lock(rc, l->definition)), column, value);
        defmem_unlock(rc, l->definition);
    };
    const uint32_t parent = column_group(l->p_column);
    if (parent && parent != l->parent_group_id) {
        if (l->parent_group)
            dme_group_remove_link(state, link, l->parent_group);
        set("PARENT_ID", parent);
        l->parent_group_id = parent;
        l->parent_group = dme_find_diagram_object(state, parent);
        if (l->parent_group)
            dme_group_add_link(state, link, l->parent_group);
    }
    const uint32_t child = column_group(l->c_column);
    if (child && child != l->child_group_id) {
        set("CHILD_ID", child);
        l->child_group_id = child;
        l->child_group = dme_find_diagram_object(state, child);
    }
    return pending_code(rc);
}
