// Removing data-model objects from the diagram and putting them back: the delete command's
// per-object steps. A removed object stays in the diagram with its removed mark set and its
// definition detached; the command keeps one entry per object, in removal order, and its undo
// restores them from the last to the first.
//
// Removing one object can take others with it or re-hang them: a group's columns move into its
// parent group (case 1) or its child group (case 2); a query's only group takes the query and
// the links into it along (case 3); links without a parent column go with their group, the
// others follow their columns into the receiving group.
#include <algorithm>

#include "datamodel.h"

#include "definition.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// The cast is unchecked, so the caller must name the type that matches the handle's kind. The
// functions below copy the fields they need and then release the block with defmem_unlock.
template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

// Callers test the result for non-zero, so an error that is flagged with code 0 is reported as 1.
int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

// Returns a snapshot: callers can loop over it while the list itself is emptied or loses entries.
// A null list gives an empty vector.
std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

// Replaces the whole content of the list, which brings back the old order as well as the old
// entries. If an insertion fails, the common area's error becomes the pending error and the list
// keeps what was inserted up to then.
void refill(run_context *rc, ca_list *list, const std::vector<defhandle *> &from)
{
    if (!list)
        return;
    calpclear(rc->ca, list);
    for (defhandle *h : from)
        if (calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h)) != 0) {
            err_pending_from_common_area(rc);
            return;
        }
}

// Does nothing without a user-interface shell or its listeners, so removal and restore also run
// where no interface exists.
void fire(run_context *rc, int32_t event, void *argument)
{
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, event, argument);
}

// The record pointer is untyped and these casts trust the object's cls. Groups and cross products
// (DME_GROUP and DME_RECTANGLE) share dme_group_record; its cross_product field tells them apart.
dme_group_record *group_of(dme_object *o) { return static_cast<dme_group_record *>(o->record); }
dme_query_record *query_of(dme_object *o) { return static_cast<dme_query_record *>(o->record); }
dme_link_record *link_of(dme_object *o) { return static_cast<dme_link_record *>(o->record); }

// The result is null when the module has no data model. Restoring a report column uses index 3,
// and cross products are entered and taken out under index 4.
ca_list *data_model_list(run_context *rc, defhandle *module, int index)
{
    defhandle *dm = lock<defobj_module>(rc, module)->data_model;
    defmem_unlock(rc, module);
    ca_list *list = dm ? lock<defobj_data_model>(rc, dm)->lists[index] : nullptr;
    if (dm)
        defmem_unlock(rc, dm);
    return list;
}

bool recorded(const dme_delete_command *command, const dme_object *object)
{
    return command && std::any_of(command->entries.begin(), command->entries.end(),
                                  [&](const dme_removal_entry &e) { return e.object == object; });
}

// The entry takes over the removal record, which is passed for groups only. Without a command
// nothing is kept, so that removal has no undo entry.
void record(dme_delete_command *command, dme_object *object, std::unique_ptr<dme_removal_record> group = nullptr)
{
    if (command)
        command->entries.push_back(dme_removal_entry{object, std::move(group)});
}

// A group box shows at least min(3, columns) rows when it showed fewer: its height grows by
// the rows added.
void show_more_rows(dme_state *state, dme_object *group)
{
    dme_group_record *g = group_of(group);
    // With 1 row shown and 5 columns, shown becomes 3 and the box grows by two line heights. With
    // 2 columns it becomes 2 and the box grows by one. A box that already shows 3 or more keeps
    // its height.
    if (g->visible_rows < 3 && g->visible_rows < g->column_count) {
        const int32_t shown = std::min(3, g->column_count);
        group->rect.h += (shown - g->visible_rows) * dme_line_height(state);
        g->visible_rows = shown;
    }
    dme_group_bounds(state, group, 3);
    dme_repaint_rect(state, group->bounds);
}

// Changes just the group id stored in the columns. The groups' column lists are separate, and the
// caller has to bring them in line with refill.
void set_group_of_columns(run_context *rc, const std::vector<defhandle *> &columns, uint32_t group_id)
{
    for (defhandle *c : columns) {
        lock<defobj_column>(rc, c)->group_id = group_id;
        defmem_unlock(rc, c);
        fire(rc, 7, c);
    }
}

}  // namespace

// A link can be reached more than once in a delete: selected itself, through its group and through
// its query. The removed mark makes the later calls return 0 without a second entry, which would
// otherwise restore the link twice.
int32_t dme_remove_link(dme_state *state, dme_delete_command *command, dme_object *link)
{
    dme_link_record *l = link_of(link);
    if (l->removed)
        return 0;
    record(command, link);
    l->removed = 1;
    dme_mark(link, true);
    // The last argument 1 detaches the definition from the module; the restore functions pass 0 to
    // attach it again.
    defobj_attach(state->rc, state->module, l->definition, 1);
    // The link's own parent_group and query fields are not reset here, because dme_restore_link
    // reads them to find the two ends it must hang the link on again.
    if (l->parent_group)
        dme_group_remove_link(state, link, l->parent_group);
    if (l->query)
        dme_query_remove_link(state, link, l->query);
    fire(state->rc, 8, l->definition);
    dme_repaint_rect(state, link->bounds);
    return pending_code(state->rc);
}

// Attaches the definition before the link is added to its group and query. The mark set by the
// removal is not cleared here; dme_delete_undo does that for each entry it restores.
int32_t dme_restore_link(dme_state *state, dme_delete_command *, dme_object *link)
{
    dme_link_record *l = link_of(link);
    l->removed = 0;
    defobj_attach(state->rc, state->module, l->definition, 0);
    fire(state->rc, 8, l->definition);
    if (l->parent_group)
        dme_group_add_link(state, link, l->parent_group);
    if (l->query)
        dme_query_add_link(state, link, l->query);
    return pending_code(state->rc);
}

int32_t dme_remove_report_column(dme_state *state, dme_delete_command *command, dme_object *column)
{
    run_context *rc = state->rc;
    auto *c = static_cast<dme_column_record *>(column->record);
    if (c->removed)
        return 0;
    auto *co = lock<defobj_column>(rc, c->definition);
    const uint32_t source = co->source;
    defmem_unlock(rc, c->definition);
    if (source == 2) {
        // A system parameter is part of every report: it stays, deselected.
        dme_mark(column, false);
        return 0;
    }
    // Recorded after the test for source 2, so a system parameter that merely lost its selection
    // has no entry and the undo leaves it alone.
    record(command, column);
    c->removed = 1;
    dme_mark(column, true);
    dme_drop_report_column(rc, state->module, c->definition);
    dme_repaint_rect(state, column->bounds);
    return pending_code(rc);
}

// Puts back both sides of the column: the definition's attachment to the module and its place in
// the data model's list 3.
int32_t dme_restore_report_column(dme_state *state, dme_delete_command *, dme_object *column)
{
    run_context *rc = state->rc;
    auto *c = static_cast<dme_column_record *>(column->record);
    c->removed = 0;
    defobj_attach(rc, state->module, c->definition, 0);
    if (calpinsert(rc->ca, data_model_list(rc, state->module, 3), -2, reinterpret_cast<uintptr_t>(c->definition)) != 0)
        err_pending_from_common_area(rc);
    fire(rc, 7, c->definition);
    dme_repaint_rect(state, column->bounds);
    return pending_code(rc);
}

// Takes the query's groups first and then the links into it. An error stops the work and is
// returned; what was removed up to then stays recorded in the command.
int32_t dme_remove_query(dme_state *state, dme_delete_command *command, dme_object *query)
{
    run_context *rc = state->rc;
    dme_query_record *q = query_of(query);
    // Deleting a query's last group calls back into this function for the same query. The removed
    // mark is set before the groups are touched, so that inner call ends here instead of starting
    // the loop again.
    if (q->removed) {
        dme_mark(query, true);
        return 0;
    }
    record(command, query);
    q->removed = 1;
    defobj_attach(rc, state->module, q->definition, 1);
    fire(rc, 5, q->definition);
    auto *qo = lock<defobj_query>(rc, q->definition);
    ca_list *groups = qo->groups;
    defmem_unlock(rc, q->definition);
    // Takes the group at index 0 until the list is empty, so each pass must shorten this list;
    // dme_remove_group does so by deleting its definition from it. With a top group G1 and its
    // child G2, G1 goes first as case 2 and hands its columns down, then G2 goes as case 3.
    while (groups && calpnitems(rc->ca, groups) > 0 && !pending_code(rc)) {
        defhandle *first = reinterpret_cast<defhandle *>(calpitem(rc->ca, groups, 0));
        dme_object *box = dme_find_box_by_item_id(state, dme_item_id(rc, first));
        if (!box) {
            // A group without a box has nothing to remove from the diagram. It is dropped from the
            // list here, as it would otherwise stay at index 0 and the loop would not end.
            calpdelete(rc->ca, groups, 0);
            continue;
        }
        if (int32_t status = dme_remove_group(state, command, box))
            return status;
    }
    // Takes the front link each time, which relies on dme_remove_link taking it out of
    // q->incoming.
    while (!q->incoming.empty() && !pending_code(rc))
        if (int32_t status = dme_remove_link(state, command, q->incoming.front()))
            return status;
    dme_mark(query, true);
    dme_repaint_rect(state, query->bounds);
    return pending_code(rc);
}

// Brings back the query alone. Its groups and links have entries of their own, and
// dme_restore_group refills the query's group list and, for case 3, its element list.
int32_t dme_restore_query(dme_state *state, dme_delete_command *, dme_object *query)
{
    run_context *rc = state->rc;
    dme_query_record *q = query_of(query);
    q->removed = 0;
    defobj_attach(rc, state->module, q->definition, 0);
    fire(rc, 5, q->definition);
    dme_repaint_rect(state, query->bounds);
    return pending_code(rc);
}

// The numbered steps depend on their order: what the undo needs is copied before it is changed,
// and the group is marked removed before anything that can lead back to it. Results of nested
// removals are not tested one by one; an error they leave pending is returned at the end.
int32_t dme_remove_group(dme_state *state, dme_delete_command *command, dme_object *group)
{
    run_context *rc = state->rc;
    dme_group_record *g = group_of(group);
    if (g->removed || recorded(command, group))
        return 0;
    auto removal = std::make_unique<dme_removal_record>();
    dme_removal_record *r = removal.get();
    r->group = group;
    // The entry owns the record from here on, while r still points to the same heap object even
    // when nested removals add entries. Recording the group before its followers matters too: in
    // case 3 the query's entry comes later, so the undo restores the query before the group.
    record(command, group, std::move(removal));
    g->removed = 1;
    dme_mark(group, true);
    const uint32_t own_id = dme_item_id(rc, g->definition);

    // 2. Links that leave from the group itself go with it.
    for (size_t i = g->outgoing.size(); i-- > 0;)
        if (i < g->outgoing.size() && link_of(g->outgoing[i])->p_column == 0)
            dme_remove_link(state, command, g->outgoing[i]);

    // 3. A member leaves its cross product; a cross product left empty goes as well.
    if (const uint32_t product = dme_stored(rc, g->definition, "PRODUCT_ID")) {
        // The member's own PRODUCT_ID stays as it is, because dme_restore_group reads it to find
        // the cross product again. Both the diagram's member vector and the definition's member
        // list have to lose the group, or they would disagree.
        if (dme_object *cross = dme_find_diagram_object(state, product)) {
            dme_group_record *x = group_of(cross);
            x->members.erase(std::remove(x->members.begin(), x->members.end(), group), x->members.end());
            auto *xo = lock<defobj_group>(rc, x->definition);
            calpfdelete(rc->ca, xo->members, reinterpret_cast<uintptr_t>(g->definition));
            defmem_unlock(rc, x->definition);
            if (x->members.empty())
                dme_remove_group(state, command, cross);
        }
    }
    auto *go = lock<defobj_group>(rc, g->definition);
    const uint32_t query_id = go->query_id, parent_id = go->parent_id;
    ca_list *columns = go->columns;
    defmem_unlock(rc, g->definition);

    if (g->cross_product) {
        // 4. The members stand on their own again.
        for (dme_object *m : g->members) {
            // Clears the id in the members' definitions but keeps g->members, from which the
            // restore writes the cross product's id back.
            defobj_stored_int_set(rc, lock<defobj_header>(rc, group_of(m)->definition), "PRODUCT_ID", 0);
            defmem_unlock(rc, group_of(m)->definition);
        }
        calpfdelete(rc->ca, data_model_list(rc, state->module, 4), reinterpret_cast<uintptr_t>(g->definition));
    } else {
        // 5. Out of its query's group list, which the undo puts back as it was.
        defhandle *query = defobj_find_by_id(rc, state->module, query_id);
        ca_list *query_groups = nullptr, *elements = nullptr;
        if (query) {
            auto *qo = lock<defobj_query>(rc, query);
            query_groups = qo->groups;
            elements = qo->elements;
            defmem_unlock(rc, query);
        }
        // The copy is taken before the group leaves the list, so the undo gets the list with the
        // group at its old place.
        r->query_groups = items(rc, query_groups);
        // This must happen before case 3 calls dme_remove_query. That function loops until the
        // list is empty, and a group still in it would return at once as already removed, so the
        // loop would never end.
        if (query_groups)
            calpfdelete(rc->ca, query_groups, reinterpret_cast<uintptr_t>(g->definition));
        dme_object *child = g->child_group ? dme_find_diagram_object(state, g->child_group) : nullptr;
        dme_object *parent = parent_id ? dme_find_diagram_object(state, parent_id) : nullptr;
        dme_object *receiving = nullptr;
        if (parent) {
            // 6, case 1: the columns go up; the child hangs below the parent.
            r->removal_case = 1;
            // In a chain G1, G2, G3, removing G2 sends its columns to G1, makes G3 the child of G1
            // and sets G3's parent to G1. G2 keeps its own child_group and parent_id, which the
            // undo uses to put it back between them.
            receiving = parent;
            group_of(parent)->child_group = g->child_group;
            if (child) {
                lock<defobj_group>(rc, group_of(child)->definition)->parent_id = parent_id;
                defmem_unlock(rc, group_of(child)->definition);
                dme_group_set_connector(state, child, parent);
            }
        } else if (child) {
            // Case 2: the columns go down; the child becomes the top group.
            r->removal_case = 2;
            // In a chain G1, G2, removing G1 sends its columns to G2, whose parent_id becomes 0
            // and whose connector now runs to the query box.
            receiving = child;
            lock<defobj_group>(rc, group_of(child)->definition)->parent_id = 0;
            defmem_unlock(rc, group_of(child)->definition);
            if (dme_object *query_box = dme_find_diagram_object(state, query_id))
                dme_group_set_connector(state, child, query_box);
        } else {
            // Case 3: the query's only group takes the query along.
            r->removal_case = 3;
            // The elements are copied before the list is cleared; dme_restore_group refills the
            // list from this copy.
            r->query_elements = items(rc, elements);
            if (elements)
                calpclear(rc->ca, elements);
            if (dme_object *query_box = dme_find_diagram_object(state, query_id))
                dme_remove_query(state, command, query_box);
            // Removes the links that remain after step 2. The loop ends only when dme_remove_link
            // takes each one out of g->outgoing or an error is pending.
            while (!g->outgoing.empty() && !pending_code(rc))
                dme_remove_link(state, command, g->outgoing.back());
            // The columns are detached from the module but stay in the group's own column list,
            // which is where the restore finds them to attach them again.
            for (defhandle *c : items(rc, columns)) {
                defobj_attach(rc, state->module, c, 1);
                fire(rc, 7, c);
            }
        }
        if (receiving) {
            // 7. The columns join the receiving group; links follow their columns.
            dme_group_record *rg = group_of(receiving);
            r->receiving = receiving;
            auto *ro = lock<defobj_group>(rc, rg->definition);
            ca_list *receiving_columns = ro->columns;
            const uint32_t receiving_id = ro->h.item_id;
            defmem_unlock(rc, rg->definition);
            // The receiving group's columns and row figures are saved before the merge changes
            // them. If two groups in turn move into the same receiver, the second record holds the
            // first merge's result, so the copies fit only when restored from the last to the
            // first.
            r->receiving_columns = items(rc, receiving_columns);
            r->first_visible = rg->first_visible;
            r->visible_rows = rg->visible_rows;
            r->column_count = rg->column_count;
            const std::vector<defhandle *> moved = items(rc, columns);
            set_group_of_columns(rc, moved, receiving_id);
            // The receiver's own columns stay in front and the moved ones follow: 2 columns plus 3
            // moved give 5. The removed group's list is not emptied, since the undo takes the
            // moved columns from it.
            std::vector<defhandle *> merged = r->receiving_columns;
            merged.insert(merged.end(), moved.begin(), moved.end());
            refill(rc, receiving_columns, merged);
            rg->column_count = static_cast<int32_t>(merged.size());
            rg->first_visible = 0;
            show_more_rows(state, receiving);
            // Runs backwards and tests the index again, because a link that follows its columns
            // can leave this vector and shorten it. It comes after the ids and lists are changed,
            // so the links meet the columns in their new group.
            for (size_t i = g->outgoing.size(); i-- > 0;)
                if (i < g->outgoing.size())
                    dme_link_follow_columns(state, g->outgoing[i]);
            if (dme_object *query_box = dme_find_diagram_object(state, query_id)) {
                dme_query_record *q = query_of(query_box);
                for (size_t i = q->incoming.size(); i-- > 0;)
                    dme_link_follow_columns(state, q->incoming[i]);
            }
        }
    }
    // 8. The group's definition leaves the module.
    defobj_attach(rc, state->module, g->definition, 1);
    fire(rc, 6, g->definition);
    dme_repaint_rect(state, group->bounds);
    (void)own_id;
    return pending_code(rc);
}

// Expects the diagram as the removal left it, which restoring in reverse order provides. Only then
// do the saved lists and row figures in r describe the right earlier state.
int32_t dme_restore_group(dme_state *state, dme_delete_command *, dme_removal_record *r)
{
    run_context *rc = state->rc;
    dme_object *group = r->group;
    dme_group_record *g = group_of(group);
    g->removed = 0;
    const uint32_t own_id = dme_item_id(rc, g->definition);
    if (const uint32_t product = dme_stored(rc, g->definition, "PRODUCT_ID")) {
        if (dme_object *cross = dme_find_diagram_object(state, product)) {
            dme_group_record *x = group_of(cross);
            x->members.push_back(group);
            auto *xo = lock<defobj_group>(rc, x->definition);
            calpinsert(rc->ca, xo->members, -2, reinterpret_cast<uintptr_t>(g->definition));
            defmem_unlock(rc, x->definition);
        }
    }
    // g->members still holds the cross product's members at the time of its removal, so their
    // definitions get its id again. The query lists further down are skipped for it, as its
    // removal did not touch them.
    if (g->cross_product) {
        for (dme_object *m : g->members) {
            defobj_stored_int_set(rc, lock<defobj_header>(rc, group_of(m)->definition), "PRODUCT_ID", own_id);
            defmem_unlock(rc, group_of(m)->definition);
        }
        calpinsert(rc->ca, data_model_list(rc, state->module, 4), -2, reinterpret_cast<uintptr_t>(g->definition));
    }
    defobj_attach(rc, state->module, g->definition, 0);
    auto *go = lock<defobj_group>(rc, g->definition);
    const uint32_t query_id = go->query_id;
    ca_list *columns = go->columns;
    defmem_unlock(rc, g->definition);
    defhandle *query = query_id ? defobj_find_by_id(rc, state->module, query_id) : nullptr;
    if (query && !g->cross_product) {
        auto *qo = lock<defobj_query>(rc, query);
        ca_list *groups = qo->groups, *elements = qo->elements;
        defmem_unlock(rc, query);
        // Refills the whole list instead of inserting one handle, which returns the group to its
        // former position among the query's groups.
        refill(rc, groups, r->query_groups);
        if (r->removal_case == 3)
            refill(rc, elements, r->query_elements);
    }
    dme_object *receiving = r->receiving;
    // The removed group goes back between the receiving parent and its former child: the parent's
    // child_group and the child's parent_id both name it again, and the connectors are redrawn
    // from the top down.
    if (r->removal_case == 1 && receiving) {
        group_of(receiving)->child_group = own_id;
        if (dme_object *child = g->child_group ? dme_find_diagram_object(state, g->child_group) : nullptr) {
            lock<defobj_group>(rc, group_of(child)->definition)->parent_id = own_id;
            defmem_unlock(rc, group_of(child)->definition);
            dme_group_set_connector(state, group, receiving);
            dme_group_set_connector(state, child, group);
        } else {
            dme_group_set_connector(state, group, receiving);
        }
    } else if (r->removal_case == 2 && receiving) {
        // The receiving child was made the top group, so it hangs below the restored group again,
        // and the connector to the query box returns to the restored group.
        lock<defobj_group>(rc, group_of(receiving)->definition)->parent_id = own_id;
        defmem_unlock(rc, group_of(receiving)->definition);
        if (dme_object *query_box = dme_find_diagram_object(state, query_id))
            dme_group_set_connector(state, group, query_box);
        dme_group_set_connector(state, receiving, group);
    } else if (r->removal_case == 3) {
        for (defhandle *c : items(rc, columns)) {
            defobj_attach(rc, state->module, c, 0);
            fire(rc, 7, c);
        }
    }
    if ((r->removal_case == 1 || r->removal_case == 2) && receiving) {
        dme_group_record *rg = group_of(receiving);
        auto *ro = lock<defobj_group>(rc, rg->definition);
        ca_list *receiving_columns = ro->columns;
        defmem_unlock(rc, rg->definition);
        // The saved list lacks the columns that had moved in, so refilling takes them out of the
        // receiver; they then get the restored group's id back from its own column list.
        refill(rc, receiving_columns, r->receiving_columns);
        rg->column_count = r->column_count;
        rg->visible_rows = r->visible_rows;
        rg->first_visible = r->first_visible;
        set_group_of_columns(rc, items(rc, columns), own_id);
        // The height is computed afresh from the restored rows rather than reduced. With a line
        // height of 1000, 1 link row and 3 visible rows it is 1000 * 4 + 1882 = 5882.
        receiving->rect.h = dme_line_height(state) * (static_cast<int32_t>(rg->link_rows.size()) + rg->visible_rows) + 1882;
        dme_group_bounds(state, receiving, 3);
        for (size_t i = rg->outgoing.size(); i-- > 0;)
            if (i < rg->outgoing.size())
                dme_link_follow_columns(state, rg->outgoing[i]);
        // Links into the query whose child column came back with the group point at it again,
        // as they pointed before the delete.
        if (dme_object *query_box = dme_find_diagram_object(state, query_id)) {
            dme_query_record *q = query_of(query_box);
            for (size_t i = q->incoming.size(); i-- > 0;)
                dme_link_follow_columns(state, q->incoming[i]);
        }
        dme_repaint_rect(state, receiving->bounds);
    }
    fire(rc, 6, g->definition);
    dme_group_bounds(state, group, 3);
    dme_repaint_rect(state, group->bounds);
    return pending_code(rc);
}

// Stops at the first error. The entries made so far stay in the command, and state->changed is set
// only when the loop has run through. Objects that an earlier one in the selection took along
// return 0 from their own removed test.
int32_t dme_delete_do(dme_state *state, dme_delete_command *command, const std::vector<dme_object *> &objects)
{
    for (dme_object *o : objects) {
        int32_t status = 0;
        switch (o->cls) {
        case DME_QUERY: status = dme_remove_query(state, command, o); break;
        case DME_GROUP:
        case DME_RECTANGLE: status = dme_remove_group(state, command, o); break;
        case DME_COLUMN:
        case DME_PARAMETER: status = dme_remove_report_column(state, command, o); break;
        case DME_LINK: status = dme_remove_link(state, command, o); break;
        default: break;
        }
        if (status)
            return status;
    }
    state->changed = 1;
    return 0;
}

// The reverse order is a requirement, since each restore builds on the state its own removal left.
// On an error the entries are not cleared; the object that failed has already lost its mark by
// then.
int32_t dme_delete_undo(dme_state *state, dme_delete_command *command)
{
    for (auto it = command->entries.rbegin(); it != command->entries.rend(); ++it) {
        dme_object *o = it->object;
        int32_t status = 0;
        switch (o->cls) {
        case DME_QUERY: status = dme_restore_query(state, command, o); break;
        case DME_GROUP:
        case DME_RECTANGLE: status = it->group ? dme_restore_group(state, command, it->group.get()) : 0; break;
        case DME_COLUMN:
        case DME_PARAMETER: status = dme_restore_report_column(state, command, o); break;
        case DME_LINK: status = dme_restore_link(state, command, o); break;
        default: break;
        }
        dme_mark(o, false);
        if (status)
            return status;
    }
    command->entries.clear();
    return 0;
}
