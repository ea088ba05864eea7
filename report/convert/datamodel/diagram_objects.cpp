// The data-model diagram's objects: their client records, creation from the definitions,
// moves, scales, bounds, picks and highlights, the lookup of a box by definition id, and the
// writing of the diagram's geometry back into the definitions.
//
// Invariants kept:
//  1. A group box is lh x (link rows + visible rows) + 1882 high, so its column rows, link
//     rows and header fill it exactly; a stored group height leaves the link rows out.
//  2. A group never lies at a negative position: a move that would take it there stops at 0.
//  3. A query box is never smaller than 5734 x 1638, a report-level column box never smaller
//     than 6553 x 1638.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "datamodel.h"

#include "definition.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

ca_list *group_columns(run_context *rc, defhandle *group)
{
    ca_list *list = lock<defobj_group>(rc, group)->columns;
    defmem_unlock(rc, group);
    return list;
}

std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

dme_group_record *group_of(dme_object *o) { return static_cast<dme_group_record *>(o->record); }
dme_query_record *query_of(dme_object *o) { return static_cast<dme_query_record *>(o->record); }
dme_link_record *link_of(dme_object *o) { return static_cast<dme_link_record *>(o->record); }

// The rectangle grown to hold a point.
void join(dme_rect &r, const dme_rect &other)
{
    const int32_t x1 = std::min(r.x, other.x), y1 = std::min(r.y, other.y);
    const int32_t x2 = std::max(r.x + r.w, other.x + other.w), y2 = std::max(r.y + r.h, other.y + other.h);
    r = {x1, y1, x2 - x1, y2 - y1};
}

dme_rect points_box(const dme_point *p, int32_t n)
{
    int32_t x1 = p[0].x, y1 = p[0].y, x2 = p[0].x, y2 = p[0].y;
    for (int32_t i = 1; i < n; ++i) {
        x1 = std::min(x1, p[i].x), y1 = std::min(y1, p[i].y);
        x2 = std::max(x2, p[i].x), y2 = std::max(y2, p[i].y);
    }
    return {x1, y1, x2 - x1, y2 - y1};
}

bool inside(const dme_rect &r, dme_point p) { return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.w && p.y <= r.y + r.h; }

// Distance of a point from a segment, within the tolerance.
bool near_segment(dme_point a, dme_point b, dme_point p, int32_t tolerance)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey <= double(tolerance) * tolerance;
}

// Visible rows and height of a group box for its height: at least `least` rows of its
// columns, `header` the height above the rows that the box keeps out of the count.
void fit_rows(dme_state *state, dme_object *group, int32_t least, int32_t header)
{
    dme_group_record *g = group_of(group);
    const int32_t lh = dme_line_height(state);
    const int32_t rows = static_cast<int32_t>(g->link_rows.size());
    const int32_t by_height = std::max(0, group->rect.h - header - rows * lh) / lh;
    g->visible_rows = std::max(std::min(g->column_count, least), by_height);
    group->rect.h = lh * (rows + g->visible_rows) + 1882;
}

void reroute_outgoing(dme_state *state, dme_object *group)
{
    for (dme_object *link : group_of(group)->outgoing)
        dme_link_route_from_group(state, link, group);
}

void reconnect(dme_state *state, dme_object *group)
{
    dme_group_set_connector(state, group, nullptr);
    const uint32_t child = group_of(group)->child_group;
    if (dme_object *c = child ? dme_find_diagram_object(state, child) : nullptr)
        dme_group_set_connector(state, c, group);
}

}  // namespace

bool dme_is_removed(const dme_object *o)
{
    switch (o->cls) {
    case DME_QUERY: return static_cast<dme_query_record *>(o->record)->removed != 0;
    case DME_GROUP: return static_cast<dme_group_record *>(o->record)->removed != 0;
    case DME_COLUMN:
    case DME_PARAMETER: return static_cast<dme_column_record *>(o->record)->removed != 0;
    case DME_LINK: return static_cast<dme_link_record *>(o->record)->removed != 0;
    default: return false;
    }
}

uint32_t dme_item_id(run_context *rc, defhandle *object)
{
    if (!object)
        return 0;
    const uint32_t id = lock<defobj_header>(rc, object)->item_id;
    defmem_unlock(rc, object);
    return id;
}

uint32_t dme_stored(run_context *rc, defhandle *object, const char *column)
{
    uint32_t value = 0;
    if (!object)
        return 0;
    defobj_stored_int_get(rc, lock<defobj_header>(rc, object), column, &value);
    defmem_unlock(rc, object);
    return value;
}

int32_t dme_line_height(const dme_state *state)
{
    if (!state || state->line_height <= 0 || (state->rc && state->rc->options && state->rc->options->batch))
        return DME_DEFAULT_LINE;
    return state->line_height;
}

void dme_set_line_height(run_context *rc, ui_font *font, dme_state *state)
{
    if (!state || !font || !rc->store_context)
        return;
    ui_font_metrics metrics{};
    metrics.mask = 64;
    if (uifngm(static_cast<ut_context *>(rc->store_context), font, &metrics) == 0 && metrics.line_spacing > 0)
        state->line_height = 100 * metrics.line_spacing;
}

int32_t dme_query_create(dme_state *, dme_object **out, const dme_create_request *request)
{
    auto object = std::make_unique<dme_object>();
    auto *q = new dme_query_record;
    q->definition = request->definition;
    object->cls = DME_QUERY;
    object->record = q;
    object->rect = request->rect;
    object->rect.w = std::max(object->rect.w, int32_t(DME_QUERY_MIN_WIDTH));
    object->rect.h = std::max(object->rect.h, int32_t(DME_QUERY_MIN_HEIGHT));
    object->radius_x = object->radius_y = 491;
    q->saved = object->rect;
    *out = object.release();
    return 0;
}

int32_t dme_group_create(dme_state *state, dme_object **out, const dme_create_request *request)
{
    run_context *rc = state->rc;
    state->selection_group = nullptr;
    auto object = std::make_unique<dme_object>();
    auto *g = new dme_group_record;
    object->cls = DME_GROUP;
    object->record = g;
    g->definition = request->definition;
    for (dme_point &p : g->connector)
        p = {request->rect.x, request->rect.y};
    g->column_count = calpnitems(rc->ca, group_columns(rc, request->definition));
    g->cross_product = dme_stored(rc, request->definition, "CROSS_PROD");
    const uint32_t own_id = dme_item_id(rc, request->definition);
    if (g->cross_product) {
        auto *d = lock<defobj_group>(rc, request->definition);
        ca_list *members = d->members;
        defmem_unlock(rc, request->definition);
        for (defhandle *member : items(rc, members)) {
            if (dme_object *m = dme_find_diagram_object(state, dme_item_id(rc, member)))
                g->members.push_back(m);
            defobj_stored_int_set(rc, lock<defobj_header>(rc, member), "PRODUCT_ID", own_id);
            defmem_unlock(rc, member);
        }
    } else {
        auto *d = lock<defobj_group>(rc, request->definition);
        const uint32_t query_id = d->query_id, parent_id = d->parent_id;
        defmem_unlock(rc, request->definition);
        defhandle *query = defobj_find_by_id(rc, state->module, query_id);
        if (query) {
            ca_list *groups = lock<defobj_query>(rc, query)->groups;
            defmem_unlock(rc, query);
            for (defhandle *other : items(rc, groups)) {
                auto *o = lock<defobj_group>(rc, other);
                const bool child = o->parent_id == own_id;
                defmem_unlock(rc, other);
                if (child) {
                    g->child_group = dme_item_id(rc, other);
                    break;
                }
            }
        }
        if (parent_id)
            if (dme_object *p = dme_find_diagram_object(state, parent_id); p && p->cls == DME_GROUP)
                group_of(p)->child_group = own_id;
    }
    object->rect = request->rect;
    object->fill = g->cross_product ? 255 : 0;
    if (state->line_height == 0 && state->column_font)
        dme_set_line_height(rc, state->column_font, state);
    fit_rows(state, object.get(), 6, 1882);
    object->rect.w = std::max(object->rect.w, 1);
    *out = object.release();
    return pending_code(rc);
}

// The connectors of a new group are set once it is in the diagram, where its parent and child
// can find it.
static void connect_new_group(dme_state *state, dme_object *group)
{
    run_context *rc = state->rc;
    dme_group_record *g = group_of(group);
    if (g->cross_product)
        return;
    auto *d = lock<defobj_group>(rc, g->definition);
    const uint32_t query_id = d->query_id, parent_id = d->parent_id;
    defmem_unlock(rc, g->definition);
    if (dme_object *parent = dme_find_diagram_object(state, parent_id ? parent_id : query_id))
        dme_group_set_connector(state, group, parent);
    reconnect(state, group);
}

int32_t dme_column_create(dme_state *, dme_object **out, const dme_create_request *request)
{
    auto object = std::make_unique<dme_object>();
    auto *c = new dme_column_record;
    c->definition = request->definition;
    object->cls = request->cls == DME_PARAMETER ? DME_PARAMETER : DME_COLUMN;
    object->record = c;
    object->rect = request->rect;
    object->rect.w = std::max(object->rect.w, int32_t(DME_COLUMN_MIN_WIDTH));
    object->rect.h = std::max(object->rect.h, int32_t(DME_COLUMN_MIN_HEIGHT));
    *out = object.release();
    return 0;
}

int32_t dme_link_create(dme_state *state, dme_object **out, const dme_create_request *request)
{
    run_context *rc = state->rc;
    auto object = std::make_unique<dme_object>();
    auto *l = new dme_link_record;
    object->cls = DME_LINK;
    object->record = l;
    l->definition = request->definition;
    l->parent_group_id = dme_stored(rc, request->definition, "PARENT_ID");
    l->child_group_id = dme_stored(rc, request->definition, "CHILD_ID");
    l->p_column = dme_stored(rc, request->definition, "P_COLUMN");
    l->c_column = dme_stored(rc, request->definition, "C_COLUMN");
    l->parent_group = dme_find_diagram_object(state, l->parent_group_id);
    l->child_group = dme_find_diagram_object(state, l->child_group_id);
    if (defhandle *child = defobj_find_by_id(rc, state->module, l->child_group_id)) {
        const uint32_t query_id = lock<defobj_group>(rc, child)->query_id;
        defmem_unlock(rc, child);
        l->query = dme_find_diagram_object(state, query_id);
    }
    *out = object.release();
    return pending_code(rc);
}

namespace {

// The tree header's extents follow the object's: its geometry and what its drawing touches.
void keep_extents(dme_object *o, const dme_rect &geometry)
{
    o->node.geometric = {geometry.x, geometry.y, geometry.w, geometry.h};
    o->node.drawn = {o->bounds.x, o->bounds.y, o->bounds.w, o->bounds.h};
}

}  // namespace

int32_t dme_box_bounds(dme_state *, dme_object *box, int32_t)
{
    box->bounds = box->rect;
    keep_extents(box, box->rect);
    return 0;
}

int32_t dme_group_bounds(dme_state *state, dme_object *group, int32_t mode)
{
    run_context *rc = state->rc;
    dme_group_record *g = group_of(group);
    if (const uint32_t product = dme_stored(rc, g->definition, "PRODUCT_ID"))
        if (dme_object *cross = dme_find_diagram_object(state, product); cross && cross != group)
            dme_group_bounds(state, cross, mode);
    dme_rect connector = points_box(g->connector, g->connector_count);
    g->connector_refresh = {connector.x - 81, connector.y - 81, connector.w + 163, connector.h + 163};
    dme_rect b{group->rect.x, group->rect.y - 655, group->rect.w, group->rect.h + 655};
    if (!g->cross_product)
        join(b, connector);
    for (dme_object *m : g->members)
        join(b, m->bounds);
    b.w += 100;
    b.h += 100;
    group->bounds = b;
    keep_extents(group, group->rect);
    return 0;
}

int32_t dme_link_bounds(dme_state *, dme_object *link, int32_t)
{
    dme_rect b = points_box(link->points, 4);
    link->bounds = {b.x, b.y - 491, b.w, b.h + 982};
    keep_extents(link, b);
    return 0;
}

int32_t dme_object_bounds(dme_state *state, dme_object *o, int32_t mode)
{
    switch (o->cls) {
    case DME_GROUP: return dme_group_bounds(state, o, mode);
    case DME_LINK: return dme_link_bounds(state, o, mode);
    default: return dme_box_bounds(state, o, mode);
    }
}

int32_t dme_group_move(dme_state *state, dme_object *group, dme_point offset, const std::vector<dme_object *> *selected)
{
    dme_group_record *g = group_of(group);
    group->rect.x += offset.x;
    group->rect.y += offset.y;
    if (group->rect.x < 0)
        group->rect.x = 0;
    if (group->rect.y < 0)
        group->rect.y = 0;
    reroute_outgoing(state, group);
    if (g->cross_product) {
        for (dme_object *m : g->members)
            if (!selected || std::find(selected->begin(), selected->end(), m) == selected->end())
                dme_group_move(state, m, offset, selected);
    } else {
        reconnect(state, group);
    }
    dme_group_bounds(state, group, 3);
    return pending_code(state->rc);
}

int32_t dme_query_move(dme_state *state, dme_object *query, dme_point offset)
{
    query->rect.x += offset.x;
    query->rect.y += offset.y;
    for (dme_object *link : query_of(query)->incoming)
        dme_link_route_to_query(state, link, query);
    dme_query_attach_top_group(state, query);
    dme_box_bounds(state, query, 3);
    return pending_code(state->rc);
}

int32_t dme_group_scale(dme_state *state, dme_object *group, dme_rect to)
{
    dme_group_record *g = group_of(group);
    if (state->undone) {
        group->rect = g->saved;
    } else {
        g->saved = group->rect;
        group->rect = to;
    }
    g->first_visible = 0;
    fit_rows(state, group, 3, 1228);
    group->rect.w = std::max(group->rect.w, int32_t(DME_GROUP_MIN_WIDTH));
    reroute_outgoing(state, group);
    reconnect(state, group);
    dme_group_bounds(state, group, 3);
    return pending_code(state->rc);
}

int32_t dme_query_scale(dme_state *state, dme_object *query, dme_rect to)
{
    dme_query_record *q = query_of(query);
    if (state->undone)
        query->rect = q->saved;
    else
        query->rect = to;
    q->saved = query->rect;
    query->rect.h = std::max(query->rect.h, int32_t(DME_QUERY_MIN_HEIGHT));
    query->rect.w = std::max(query->rect.w, int32_t(DME_QUERY_MIN_WIDTH));
    for (dme_object *link : q->incoming)
        dme_link_route_to_query(state, link, query);
    dme_query_attach_top_group(state, query);
    dme_box_bounds(state, query, 3);
    return pending_code(state->rc);
}

int32_t dme_group_pick_inside(dme_state *state, dme_object *group, dme_point p, int32_t tolerance, dme_object **hit)
{
    dme_group_record *g = group_of(group);
    *hit = nullptr;
    if (g->cross_product) {
        for (dme_object *m : g->members) {
            dme_object *member_hit = nullptr;
            dme_group_pick_inside(state, m, p, tolerance, &member_hit);
            if (member_hit)
                return 0;
        }
        if (inside(group->rect, p))
            *hit = group;
        return 0;
    }
    if (inside(group->bounds, p) && inside(group->rect, p))
        *hit = group;
    return 0;
}

int32_t dme_group_pick_near(dme_state *, dme_object *group, dme_point p, int32_t tolerance, dme_object **hit)
{
    const dme_rect &r = group->rect;
    const dme_point c[5] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}, {r.x, r.y}};
    *hit = nullptr;
    for (int i = 0; i < 4; ++i)
        if (near_segment(c[i], c[i + 1], p, tolerance))
            *hit = group;
    return 0;
}

int32_t dme_link_pick(dme_state *, dme_object *link, dme_point p, int32_t tolerance, dme_object **hit)
{
    *hit = nullptr;
    for (int i = 0; i < 3; ++i)
        if (near_segment(link->points[i], link->points[i + 1], p, tolerance))
            *hit = link;
    return 0;
}

int32_t dme_group_highlight(dme_state *state, dme_object *group, int32_t on)
{
    if (group != state->selection_group)
        dme_mark(group, on != 0);
    return 0;
}

int32_t dme_link_highlight(dme_state *, dme_object *link, int32_t on)
{
    dme_mark(link, on != 0);
    return 0;
}

dme_object *dme_find_diagram_object(dme_state *state, uint32_t item_id)
{
    if (!item_id)
        return nullptr;
    defhandle *definition = defobj_find_by_id(state->rc, state->module, item_id);
    if (!definition)
        return nullptr;
    for (const auto &o : state->objects) {
        if (o->cls == DME_GROUP && group_of(o.get())->definition == definition)
            return o.get();
        if (o->cls == DME_QUERY && query_of(o.get())->definition == definition)
            return o.get();
    }
    return nullptr;
}

dme_object *dme_find_box_by_item_id(dme_state *state, uint32_t item_id) { return dme_find_diagram_object(state, item_id); }

namespace {

defhandle *store_rect(run_context *rc, defhandle *h, const dme_rect &r)
{
    auto *o = lock<defobj_header>(rc, h);
    if (!o)
        return nullptr;
    o->x = r.x, o->y = r.y, o->wd = r.w, o->ht = r.h;
    defmem_unlock(rc, h);
    defobj_mark_modified(rc, h);
    return h;
}

}  // namespace

defhandle *dme_store_query_geometry(run_context *rc, dme_object *query)
{
    return store_rect(rc, query_of(query)->definition, query->rect);
}

defhandle *dme_store_group_geometry(run_context *rc, dme_object *group)
{
    dme_group_record *g = group_of(group);
    dme_rect r = group->rect;
    r.h -= static_cast<int32_t>(g->link_rows.size()) * DME_DEFAULT_LINE;
    return store_rect(rc, g->definition, r);
}

defhandle *dme_store_column_geometry(run_context *rc, dme_object *column)
{
    return store_rect(rc, static_cast<dme_column_record *>(column->record)->definition, column->rect);
}

defhandle *dme_store_link_geometry(run_context *rc, dme_object *link)
{
    defhandle *h = link_of(link)->definition;
    auto *l = lock<defobj_link>(rc, h);
    if (!l)
        return nullptr;
    defhandle *points = defmem_alloc(rc, 4 * 2 * sizeof(int32_t));
    if (!points) {
        defmem_unlock(rc, h);
        return nullptr;
    }
    std::fill_n(static_cast<int32_t *>(defmem_lock(rc, points)), 8, 0);
    defmem_unlock(rc, points);
    if (l->points)
        defmem_free(rc, l->points);
    l->points = points;
    l->num_points = 4;
    defmem_unlock(rc, h);
    defobj_mark_modified(rc, h);
    return h;
}

int32_t dme_store_diagram(dme_state *state)
{
    run_context *rc = state->rc;
    const int32_t lh = dme_line_height(state);
    for (const auto &o : state->objects) {
        if (dme_is_removed(o.get()))
            continue;
        switch (o->cls) {
        case DME_QUERY: dme_store_query_geometry(rc, o.get()); break;
        case DME_GROUP: {
            // The stored height leaves out the link rows at the line height they were drawn with.
            dme_group_record *g = group_of(o.get());
            dme_rect r = o->rect;
            r.h -= static_cast<int32_t>(g->link_rows.size()) * lh;
            store_rect(rc, g->definition, r);
            break;
        }
        case DME_COLUMN:
        case DME_PARAMETER: dme_store_column_geometry(rc, o.get()); break;
        case DME_LINK: dme_store_link_geometry(rc, o.get()); break;
        default: break;
        }
    }
    auto *m = lock<defobj_module>(rc, state->module);
    if (m) {
        // Where the window stands, so that the data model opens there again.
        if (m->data_model)
            editor_store_view_state(rc, nullptr, m->data_model, state->window);
        m->h.flags |= DEFF_CHANGED;
        if (m->data_model) {
            auto *model = lock<defobj_header>(rc, m->data_model);
            model->state |= DEFS_CHANGED;
            // The magnifier's zoom, which the editor shows again when it opens the data model.
            defobj_stored_int_set(rc, model, "ZOOMPOWER", uint32_t(state->zoom));
            defmem_unlock(rc, m->data_model);
        }
        defmem_unlock(rc, state->module);
    }
    state->changed = 0;
    return pending_code(rc);
}

int32_t dme_add_diagram_object(dme_state *state, const dme_create_request *request, dme_object **out)
{
    dme_object *object = nullptr;
    int32_t status = 0;
    switch (request->cls) {
    case DME_QUERY: status = dme_query_create(state, &object, request); break;
    case DME_GROUP: status = dme_group_create(state, &object, request); break;
    case DME_COLUMN:
    case DME_PARAMETER: status = dme_column_create(state, &object, request); break;
    case DME_LINK: status = dme_link_create(state, &object, request); break;
    default: return 0;
    }
    if (!object)
        return status;
    state->objects.emplace_back(object);
    dme_tree_append(state, object);
    if (object->cls == DME_GROUP)
        connect_new_group(state, object);
    if (object->cls == DME_QUERY)
        dme_query_attach_top_group(state, object);
    if (object->cls == DME_LINK) {
        dme_link_record *l = link_of(object);
        if (l->parent_group)
            dme_group_add_link(state, object, l->parent_group);
        if (l->query)
            dme_query_add_link(state, object, l->query);
    }
    dme_object_bounds(state, object, 3);
    dme_repaint_rect(state, object->bounds);
    if (out)
        *out = object;
    return status ? status : pending_code(state->rc);
}

int32_t dme_add_report_column_object(dme_state *state, defhandle *column)
{
    run_context *rc = state->rc;
    auto *c = lock<defobj_column>(rc, column);
    const uint32_t source = c->source;
    dme_rect r{c->h.x, c->h.y, c->h.wd, c->h.ht};
    defmem_unlock(rc, column);
    if (source == 2 || source == 3)
        return 0;
    if (r.w == 0 || r.h == 0) {
        const int32_t n = state->placement++;
        r = {(n % DME_COLUMNS_PER_ROW) * DME_COLUMN_MIN_WIDTH, (n / DME_COLUMNS_PER_ROW) * DME_COLUMN_MIN_HEIGHT,
             DME_COLUMN_MIN_WIDTH, DME_COLUMN_MIN_HEIGHT};
    }
    dme_create_request request{DME_COLUMN, column, r};
    return dme_add_diagram_object(state, &request, nullptr);
}

std::vector<defhandle *> dme_collect_groups_in_rect(dme_state *state, dme_rect rect)
{
    std::vector<defhandle *> out;
    for (const auto &o : state->objects) {
        if (o->cls != DME_GROUP)
            continue;
        const dme_rect &b = o->bounds;
        if (b.x >= rect.x && b.y >= rect.y && b.x + b.w <= rect.x + rect.w && b.y + b.h <= rect.y + rect.h)
            out.push_back(group_of(o.get())->definition);
    }
    return out;
}

int32_t dme_build_diagram(dme_state *state)
{
    run_context *rc = state->rc;
    auto *m = lock<defobj_module>(rc, state->module);
    if (!m)
        return pending_code(rc);
    ca_list *queries = m->kind_lists[DEFK_QUERY];
    ca_list *links = m->kind_lists[DEFK_LINK];
    ca_list *report_level = nullptr, *cross_products = nullptr;
    if (auto *dm = m->data_model ? lock<defobj_data_model>(rc, m->data_model) : nullptr) {
        report_level = dm->lists[3];
        cross_products = dm->lists[4];
        defmem_unlock(rc, m->data_model);
    }
    defmem_unlock(rc, state->module);

    // Report-level columns first, in their grid rows; parameters below them.
    const std::vector<defhandle *> columns = items(rc, report_level);
    int32_t parameters = 0;
    for (defhandle *c : columns)
        if (int32_t status = dme_add_report_column_object(state, c))
            return status;
    const int32_t grid_bottom = ((state->placement + DME_COLUMNS_PER_ROW - 1) / DME_COLUMNS_PER_ROW) * DME_COLUMN_MIN_HEIGHT;
    for (defhandle *c : columns) {
        auto *co = lock<defobj_column>(rc, c);
        const uint32_t source = co->source;
        dme_rect r{co->h.x, co->h.y, co->h.wd, co->h.ht};
        defmem_unlock(rc, c);
        if (source != 2 && source != 3)
            continue;
        if (r.w == 0 || r.h == 0) {
            r = {(parameters % DME_COLUMNS_PER_ROW) * DME_COLUMN_MIN_WIDTH,
                 grid_bottom + (parameters / DME_COLUMNS_PER_ROW) * DME_COLUMN_MIN_HEIGHT, DME_COLUMN_MIN_WIDTH,
                 DME_COLUMN_MIN_HEIGHT};
            ++parameters;
        }
        dme_create_request request{DME_PARAMETER, c, r};
        if (int32_t status = dme_add_diagram_object(state, &request, nullptr))
            return status;
    }
    const int32_t top = grid_bottom + ((parameters + DME_COLUMNS_PER_ROW - 1) / DME_COLUMNS_PER_ROW) * DME_COLUMN_MIN_HEIGHT + 2048;

    // The link rows each query will show, one per child column (or child group) its incoming
    // links name: a query with no stored size is made that tall before its groups hang below
    // it, so that the rows grow no box over its groups' connector.
    std::map<uint32_t, std::set<uint32_t>> link_rows;
    for (defhandle *l : items(rc, links)) {
        const uint32_t child = dme_stored(rc, l, "CHILD_ID"), column = dme_stored(rc, l, "C_COLUMN");
        if (defhandle *g = child ? defobj_find_by_id(rc, state->module, child) : nullptr) {
            const uint32_t query_id = lock<defobj_group>(rc, g)->query_id;
            defmem_unlock(rc, g);
            link_rows[query_id].insert(column ? column : child);
        }
    }
    // Queries side by side where they have no stored size, each with its groups hung below it.
    int32_t next_x = 2048;
    for (defhandle *q : items(rc, queries)) {
        auto *qo = lock<defobj_query>(rc, q);
        dme_rect r{qo->h.x, qo->h.y, qo->h.wd, qo->h.ht};
        ca_list *groups = qo->groups;
        defmem_unlock(rc, q);
        const bool placed = r.w != 0 && r.h != 0;
        if (!placed) {
            const auto rows = link_rows.find(dme_item_id(rc, q));
            const int32_t n = rows == link_rows.end() ? 0 : static_cast<int32_t>(rows->second.size());
            r = {next_x, top, DME_QUERY_MIN_WIDTH + 1638, std::max<int32_t>(DME_QUERY_MIN_HEIGHT, 1228 * n + 1228)};
        }
        dme_create_request request{DME_QUERY, q, r};
        dme_object *query = nullptr;
        if (int32_t status = dme_add_diagram_object(state, &request, &query))
            return status;
        const dme_rect *above = &query->rect;
        int32_t right = query->rect.x + query->rect.w + 1638;
        for (defhandle *g : items(rc, groups)) {
            auto *go = lock<defobj_group>(rc, g);
            dme_rect gr{go->h.x, go->h.y, go->h.wd, go->h.ht};
            defmem_unlock(rc, g);
            if (gr.w == 0) {
                gr.w = 9830;
                gr.x = std::max(0, above->x + above->w / 2 - gr.w / 2);
                gr.y = above->y + above->h + 2293;
                gr.h = 0;
            }
            dme_create_request group_request{DME_GROUP, g, gr};
            dme_object *group = nullptr;
            if (int32_t status = dme_add_diagram_object(state, &group_request, &group))
                return status;
            above = &group->rect;
            right = std::max(right, group->rect.x + group->rect.w);
        }
        next_x = std::max(next_x, right + 4096);
    }
    for (defhandle *g : items(rc, cross_products)) {
        auto *go = lock<defobj_group>(rc, g);
        dme_rect gr{go->h.x, go->h.y, go->h.wd, go->h.ht};
        ca_list *members = go->members;
        defmem_unlock(rc, g);
        if (gr.w == 0) {
            bool first = true;
            for (defhandle *member : items(rc, members))
                if (dme_object *mo = dme_find_diagram_object(state, dme_item_id(rc, member))) {
                    dme_rect b = mo->rect;
                    b = {b.x - 1024, b.y - 2048, b.w + 2048, b.h + 3072};
                    if (first)
                        gr = b, first = false;
                    else
                        join(gr, b);
                }
        }
        dme_create_request request{DME_GROUP, g, gr};
        if (int32_t status = dme_add_diagram_object(state, &request, nullptr))
            return status;
    }
    for (defhandle *l : items(rc, links)) {
        dme_create_request request{DME_LINK, l, {}};
        if (int32_t status = dme_add_diagram_object(state, &request, nullptr))
            return status;
    }
    state->changed = 0;
    return pending_code(rc);
}
