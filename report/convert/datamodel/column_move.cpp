// Dragging selected column rows out of a group box: into another group of the same query, or
// into a new group above the source (a break group, its new parent) or below it (its new child).
// The move is a command with an undo that puts the columns, the groups' parents and the
// query's group list back as they were.
#include <algorithm>
#include <cstdlib>

#include "datamodel.h"

#include "definition.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// Gives a typed view of a definition for the time it is locked. Pair it with defmem_unlock on the
// same handle; the code here copies out the fields it needs and unlocks before it calls on.
template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

// Turns the context's pending error into a status. A set flag with a code of 0 still gives 1, so
// an error can't be read as the 0 of success.
int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

// Copies a list's handles into a vector, so that the list can be cleared and refilled while the
// old order is still at hand. A null list gives an empty vector.
std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

// Replaces the whole content of a list with the handles given, in their order. The vector has to
// be a copy taken beforehand, since the list is emptied first.
void refill(run_context *rc, ca_list *list, const std::vector<defhandle *> &from)
{
    calpclear(rc->ca, list);
    for (defhandle *h : from)
        if (calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h)) != 0) {
            // A failed insert leaves the list with just the handles placed so far. Nothing is
            // returned; the error becomes pending, and the commands pick it up through
            // pending_code at their end.
            err_pending_from_common_area(rc);
            return;
        }
}

// Tells the shell's listeners of an event. Without a shell or a listener list it does nothing, so
// the move also works where no one listens.
void fire(run_context *rc, int32_t event, void *argument)
{
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, event, argument);
}

dme_group_record *group_of(dme_object *o) { return static_cast<dme_group_record *>(o->record); }

// Fetches the group's column list. The list pointer is used after the group is unlocked again, so
// callers hold no lock while they read or refill the list.
ca_list *columns_of(run_context *rc, defhandle *group)
{
    ca_list *list = lock<defobj_group>(rc, group)->columns;
    defmem_unlock(rc, group);
    return list;
}

// Lets the given links follow their columns, from the last link to the first. Callers pass a copy
// of a box's link vector, so the walk doesn't depend on that vector staying unchanged.
void relink(dme_state *state, const std::vector<dme_object *> &links)
{
    for (size_t i = links.size(); i-- > 0;)
        dme_link_follow_columns(state, links[i]);
}

// Does the same for the links coming into the query's box. A query without a box in the diagram is
// passed over.
void relink_query(dme_state *state, uint32_t query_id)
{
    if (dme_object *q = dme_find_box_by_item_id(state, query_id))
        relink(state, std::vector<dme_object *>(static_cast<dme_query_record *>(q->record)->incoming));
}

// The rows of a group box after its columns changed: count, first row within range.
void recount(dme_state *state, dme_object *box)
{
    dme_group_record *g = group_of(box);
    g->column_count = calpnitems(state->rc->ca, columns_of(state->rc, g->definition));
    // Pulls the scroll position back when rows are gone. With 10 columns, 4 visible rows and a
    // first row of 8, it becomes 6; with 3 columns and 4 visible rows the limit is max(0, -1), so
    // it becomes 0.
    g->first_visible = std::min(g->first_visible, std::max(0, g->column_count - g->visible_rows));
    // The bounds are worked out before the repaint, which reads them from the box.
    dme_group_bounds(state, box, 3);
    dme_repaint_rect(state, box->bounds);
}

}  // namespace

// Moves the selected columns between two column lists, or within one, and returns how many moved.
// The selection is indexed by the source's columns before the move. Position is the wanted index
// on entry; a move within one group writes back where the block really landed, while a move to
// another group leaves it as it was.
int32_t dme_move_group_columns(run_context *rc, defhandle *source, defhandle *destination,
                               const std::vector<uint8_t> &selection, int32_t *position)
{
    ca_list *from = columns_of(rc, source), *to = columns_of(rc, destination);
    std::vector<defhandle *> source_columns = items(rc, from);
    std::vector<defhandle *> moved, kept;
    // Splits the columns in two, each part in its old order. A selection shorter than the column
    // list counts the remaining columns as unselected.
    for (size_t i = 0; i < source_columns.size(); ++i)
        (i < selection.size() && selection[i] ? moved : kept).push_back(source_columns[i]);
    // With nothing selected neither list has been touched yet, and position keeps its value.
    if (moved.empty())
        return 0;
    if (source == destination) {
        // The anchor is the first unselected column at or after the position; the block goes
        // before it, in its order.
        defhandle *anchor = nullptr;
        // The position refers to the list before the block is taken out, so it can't be used as an
        // index into the kept columns. With A B C D, A and C selected and position 2, C is skipped
        // and D is the anchor. The kept list is B D, the block goes in at 1, and the result is B A
        // C D.
        for (size_t i = static_cast<size_t>(std::max(0, *position)); i < source_columns.size() && !anchor; ++i)
            if (!(i < selection.size() && selection[i]))
                anchor = source_columns[i];
        // Without an anchor, when no unselected column follows, the block goes to the end.
        auto at = anchor ? std::find(kept.begin(), kept.end(), anchor) : kept.end();
        *position = static_cast<int32_t>(at - kept.begin());
        kept.insert(at, moved.begin(), moved.end());
        // The columns stay in their group, so their group_id needs no change and event 7 isn't
        // sent.
        refill(rc, from, kept);
        return static_cast<int32_t>(moved.size());
    }
    std::vector<defhandle *> destination_columns = items(rc, to);
    // A negative position means the front and one past the end means the end, so the insert below
    // stays within the vector.
    const size_t at = std::min(static_cast<size_t>(std::max(0, *position)), destination_columns.size());
    destination_columns.insert(destination_columns.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
    // The source gives up the columns before the destination lists them, so no column stands in
    // both lists in between.
    refill(rc, from, kept);
    refill(rc, to, destination_columns);
    const uint32_t destination_id = dme_item_id(rc, destination);
    for (defhandle *c : moved) {
        // A column names its group by id as well as standing in the group's list. The two have to
        // agree, so the id changes along with the lists.
        lock<defobj_column>(rc, c)->group_id = destination_id;
        defmem_unlock(rc, c);
        // Sent after the unlock, so a listener doesn't run while the column is locked here.
        fire(rc, 7, c);
    }
    return static_cast<int32_t>(moved.size());
}

// Carries out the move described by source, direction and drop, plus target when direction is 0.
// It first saves in the command what the undo needs, then either fills an existing group or builds
// a new one. Returns 0 on success, otherwise a status or the pending error's code.
int32_t dme_cmd_move_columns_do(dme_state *state, dme_move_columns_command *command)
{
    run_context *rc = state->rc;
    dme_object *source_box = command->source;
    dme_group_record *s = group_of(source_box);
    defhandle *source = s->definition;
    auto *so = lock<defobj_group>(rc, source);
    const uint32_t query_id = so->query_id, source_id = so->h.item_id;
    // Saved before any change, because a new group above the source overwrites this parent further
    // down.
    command->source_parent = so->parent_id;
    defmem_unlock(rc, source);
    defhandle *query = defobj_find_by_id(rc, state->module, query_id);
    if (!query)
        return pending_code(rc);
    ca_list *query_groups = lock<defobj_query>(rc, query)->groups;
    defmem_unlock(rc, query);
    // From here the old lists, selection and child are copied into the command. This has to come
    // before the move, which rewrites the lists and the selection.
    command->query_groups = items(rc, query_groups);
    command->source_columns = items(rc, columns_of(rc, source));
    command->source_selection = s->selection;
    command->source_child = s->child_group;
    // A copy, so the links known before the move are the ones that get relinked after it.
    const std::vector<dme_object *> outgoing = s->outgoing;
    const int32_t lh = dme_line_height(state);

    if (command->direction == 0) {
        dme_object *target_box = command->target;
        dme_group_record *t = group_of(target_box);
        command->target_columns = items(rc, columns_of(rc, t->definition));
        // Rows count from 1228 below the box's top here; a drop above that is the group's end.
        const uint32_t offset = static_cast<uint32_t>(command->drop.y - target_box->rect.y - 1228) / static_cast<uint32_t>(lh);
        // A drop above the first row makes the difference negative, and as an unsigned number it
        // is huge, so the minimum picks the column count. Otherwise, with a line height of 300, a
        // drop 700 below the row start and a first visible row of 3, the offset is 700 / 300 = 2
        // and the position is 5, if there are that many columns.
        int32_t position = static_cast<int32_t>(std::min<uint32_t>(offset + static_cast<uint32_t>(t->first_visible),
                                                                   static_cast<uint32_t>(t->column_count)));
        const int32_t moved = dme_move_group_columns(rc, source, t->definition, s->selection, &position);
        // A cross-product source can get here, since the drop refuses it just for new groups; its
        // outgoing links are then left alone.
        if (!s->cross_product)
            relink(state, outgoing);
        // The counts come before the new selection, whose length and upper limit are taken from
        // column_count.
        recount(state, source_box);
        if (target_box != source_box)
            recount(state, target_box);
        // The moved columns stay selected in the group they landed in. With position 2 and 3
        // moved, rows 2, 3 and 4 are set. Within one group, position is the index the move wrote
        // back.
        dme_group_record *holder = group_of(target_box);
        holder->selection.assign(static_cast<size_t>(holder->column_count), 0);
        for (int32_t i = position; i < position + moved && i < holder->column_count; ++i)
            holder->selection[static_cast<size_t>(i)] = 1;
        // Skipped when both boxes are the same, as it would wipe the marks just set.
        if (target_box != source_box)
            s->selection.clear();
        state->selection_group = target_box;
        command->moved = moved;
        state->changed = 1;
        fire(rc, 18, nullptr);
        return pending_code(rc);
    }

    // A new group above (2) or below (1) the source takes the selected columns.
    defhandle *group = nullptr;
    defobj_create(rc, state->module, DEFK_GROUP, &group);
    ca_list *group_names = group ? defobj_get_child_list(rc, state->module, 2) : nullptr;
    defhandle *entry = group_names ? defobj_add_list_name(rc, group_names, "G_") : nullptr;
    // A group that couldn't be made or named ends the command before any column has moved. If no
    // error is pending yet, a general one is raised, so that the result isn't 0.
    if (!group || !entry) {
        if (!pending_code(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return pending_code(rc);
    }
    defobj_move_attachment(rc, entry, group);
    auto *go = lock<defobj_group>(rc, group);
    go->query_id = query_id;
    // The move below refills the group's column list, so there has to be one.
    if (!go->columns)
        go->columns = calpcreate(rc->ca, 0, nullptr);
    const uint32_t group_id = go->h.item_id;
    defmem_unlock(rc, group);
    // Remembered at once, since the undo takes the presence of a group as the sign that there is a
    // new one to take out.
    command->group = group;
    // The new group takes the moved columns from index 0 on, and this value is used again to
    // select them in the new box.
    int32_t position = 0;
    const int32_t moved = dme_move_group_columns(rc, source, group, s->selection, &position);
    // Cleared after the move, which reads it to know what to take.
    s->selection.clear();
    s->first_visible = 0;
    std::vector<defhandle *> groups = items(rc, query_groups);
    auto at = std::find(groups.begin(), groups.end(), source);
    // The new group goes in between the source and its child. With A, B, C in a chain and B as the
    // source, N gets B as parent, C gets N, and the list becomes A B N C.
    if (command->direction == 1) {
        lock<defobj_group>(rc, group)->parent_id = source_id;
        defmem_unlock(rc, group);
        for (defhandle *g : groups) {
            auto *o = lock<defobj_group>(rc, g);
            // The new group now has the source as its parent too, so it has to be left out or it
            // would become its own parent.
            const bool child = o->parent_id == source_id && g != group;
            if (child)
                o->parent_id = group_id;
            defmem_unlock(rc, g);
            if (child) {
                s->child_group = dme_item_id(rc, g);
                break;
            }
        }
        groups.insert(at == groups.end() ? at : at + 1, group);
    } else {
        // The new group goes in between the source and its old parent. With A, B, C and B as the
        // source, N gets A as parent, B gets N, and the list becomes A N B C. C still has B as its
        // parent and isn't touched.
        lock<defobj_group>(rc, group)->parent_id = command->source_parent;
        defmem_unlock(rc, group);
        lock<defobj_group>(rc, source)->parent_id = group_id;
        defmem_unlock(rc, source);
        groups.insert(at, group);
    }
    refill(rc, query_groups, groups);
    recount(state, source_box);
    // The box opens at the drop point and is tall enough for at most 6 rows. With a line height of
    // 300 and 8 moved columns, its height is 6 * 300 + 1228 = 3028.
    dme_create_request request{DME_GROUP, group, {command->drop.x, command->drop.y, 9011, lh * std::min(moved, 6) + 1228}};
    dme_object *box = nullptr;
    if (int32_t status = dme_add_diagram_object(state, &request, &box))
        return status;
    command->box = box;
    // The hierarchy's connectors follow the new order, top group first.
    dme_object *above = dme_find_box_by_item_id(state, query_id);
    // Starts from the query's box. A group without a box is skipped, and the next box found is
    // connected to the last one before it.
    for (defhandle *g : groups)
        if (dme_object *b = dme_find_box_by_item_id(state, dme_item_id(rc, g))) {
            if (above)
                dme_group_set_connector(state, b, above);
            dme_group_set_connector(state, b, nullptr);
            above = b;
        }
    dme_group_record *n = group_of(box);
    n->selection.assign(static_cast<size_t>(n->column_count), 0);
    for (int32_t i = position; i < position + moved && i < n->column_count; ++i)
        n->selection[static_cast<size_t>(i)] = 1;
    state->selection_group = box;
    // The mark passes to the new box together with the selection.
    dme_mark(box, true);
    dme_mark(source_box, false);
    // Links are redrawn last, when the columns, the boxes and the connectors have their new
    // places.
    relink(state, outgoing);
    relink_query(state, query_id);
    command->moved = moved;
    state->changed = 1;
    fire(rc, 18, nullptr);
    return pending_code(rc);
}

// Takes the move back in two stages: it records the present state for the redo, then restores what
// the do step saved. A command already undone (state 1) is refused with its own code.
int32_t dme_cmd_move_columns_undo(dme_state *state, dme_move_columns_command *command)
{
    run_context *rc = state->rc;
    if (command->state == 1)
        return static_cast<int32_t>(0x5FFF00C9);
    dme_group_record *s = group_of(command->source);
    defhandle *source = s->definition;
    const uint32_t source_id = dme_item_id(rc, source);
    auto *so = lock<defobj_group>(rc, source);
    const uint32_t query_id = so->query_id;
    defmem_unlock(rc, source);
    // What the move made, for the redo to put back.
    if (defhandle *query = defobj_find_by_id(rc, state->module, query_id)) {
        ca_list *query_groups = lock<defobj_query>(rc, query)->groups;
        defmem_unlock(rc, query);
        command->after_query_groups = items(rc, query_groups);
        command->after_groups.clear();
        // Records each group of the query with its parent and its columns in order, so the redo
        // can restore the result directly without working out the move again.
        for (defhandle *g : command->after_query_groups) {
            const uint32_t parent = lock<defobj_group>(rc, g)->parent_id;
            defmem_unlock(rc, g);
            command->after_groups.push_back({g, parent, items(rc, columns_of(rc, g))});
        }
    }
    command->after_source_selection = s->selection;
    command->after_source_child = s->child_group;
    command->after_target_selection = command->target ? group_of(command->target)->selection : std::vector<uint8_t>{};
    command->after_box_selection = command->box ? group_of(command->box)->selection : std::vector<uint8_t>{};
    // Set once the record for the redo is complete. From here a second undo is refused, which
    // keeps that record from being overwritten by the restored state.
    command->state = 1;
    refill(rc, columns_of(rc, source), command->source_columns);
    // The full old list is walked, so columns that never left are written and announced as well as
    // those that come back.
    for (defhandle *c : command->source_columns) {
        lock<defobj_column>(rc, c)->group_id = source_id;
        defmem_unlock(rc, c);
        fire(rc, 7, c);
    }
    s->selection = command->source_selection;
    if (command->direction == 0) {
        dme_group_record *t = group_of(command->target);
        // For a move within one group the source's refill above has already restored the order.
        if (command->target != command->source) {
            // Drops the moved columns from the target. Their group_id was set back to the source
            // above and isn't changed here, since the saved target list doesn't contain them.
            refill(rc, columns_of(rc, t->definition), command->target_columns);
            const uint32_t target_id = dme_item_id(rc, t->definition);
            for (defhandle *c : command->target_columns) {
                lock<defobj_column>(rc, c)->group_id = target_id;
                defmem_unlock(rc, c);
            }
            t->selection.clear();
            recount(state, command->target);
        }
    } else if (command->group) {
        defhandle *query = defobj_find_by_id(rc, state->module, query_id);
        ca_list *query_groups = lock<defobj_query>(rc, query)->groups;
        defmem_unlock(rc, query);
        refill(rc, query_groups, command->query_groups);
        // This must come before the loop below. After a move into a group above, the source's
        // parent is the new group, and the loop would otherwise make the source its own parent.
        lock<defobj_group>(rc, source)->parent_id = command->source_parent;
        defmem_unlock(rc, source);
        const uint32_t group_id = dme_item_id(rc, command->group);
        for (defhandle *g : command->query_groups) {
            auto *o = lock<defobj_group>(rc, g);
            // After a move into a group below, the source's old child hangs on the new group and
            // is handed back to the source.
            if (o->parent_id == group_id)
                o->parent_id = source_id;
            defmem_unlock(rc, g);
        }
        s->child_group = command->source_child;
        // The new group is emptied because its columns are in the source's list again.
        refill(rc, columns_of(rc, command->group), {});
        // The redo makes the matching call with 0. The command keeps the handle, so the same group
        // can return.
        defobj_attach(rc, state->module, command->group, 1);
        if (command->box) {
            // The box is flagged instead of deleted, because the redo shows it again.
            group_of(command->box)->removed = 1;
            group_of(command->box)->selection.clear();
            dme_mark(command->box, false);
        }
        dme_object *above = dme_find_box_by_item_id(state, query_id);
        for (defhandle *g : command->query_groups)
            if (dme_object *b = dme_find_box_by_item_id(state, dme_item_id(rc, g))) {
                if (above)
                    dme_group_set_connector(state, b, above);
                dme_group_set_connector(state, b, nullptr);
                above = b;
            }
    }
    // Recounted after the columns are back and before the links follow them.
    recount(state, command->source);
    relink(state, std::vector<dme_object *>(s->outgoing));
    relink_query(state, query_id);
    state->selection_group = s->selection.empty() ? nullptr : command->source;
    fire(rc, 18, nullptr);
    return pending_code(rc);
}

// Puts back the state the undo recorded. It runs just after an undo (state 1) and refuses
// otherwise, since without that record there would be nothing to restore.
int32_t dme_cmd_move_columns_redo(dme_state *state, dme_move_columns_command *command)
{
    run_context *rc = state->rc;
    if (command->state != 1)
        return static_cast<int32_t>(0x5FFF00CA);
    dme_group_record *s = group_of(command->source);
    auto *so = lock<defobj_group>(rc, s->definition);
    const uint32_t query_id = so->query_id;
    defmem_unlock(rc, s->definition);
    defhandle *query = defobj_find_by_id(rc, state->module, query_id);
    if (!query)
        return pending_code(rc);
    if (command->group) {
        // The new group and its box return first, as the lists, parents and connectors restored
        // below refer to them.
        defobj_attach(rc, state->module, command->group, 0);
        if (command->box)
            group_of(command->box)->removed = 0;
    }
    ca_list *query_groups = lock<defobj_query>(rc, query)->groups;
    defmem_unlock(rc, query);
    refill(rc, query_groups, command->after_query_groups);
    // Goes through the query's groups as recorded. Columns get the id of the group that lists
    // them, and event 7 is sent for them whether they moved or not.
    for (const auto &g : command->after_groups) {
        lock<defobj_group>(rc, g.group)->parent_id = g.parent;
        defmem_unlock(rc, g.group);
        refill(rc, columns_of(rc, g.group), g.columns);
        const uint32_t id = dme_item_id(rc, g.group);
        for (defhandle *c : g.columns) {
            lock<defobj_column>(rc, c)->group_id = id;
            defmem_unlock(rc, c);
            fire(rc, 7, c);
        }
    }
    s->child_group = command->after_source_child;
    s->selection = command->after_source_selection;
    if (command->target)
        group_of(command->target)->selection = command->after_target_selection;
    if (command->box) {
        group_of(command->box)->selection = command->after_box_selection;
        dme_mark(command->box, true);
    }
    // The hierarchy's connectors follow the order again, top group first.
    dme_object *above = dme_find_box_by_item_id(state, query_id);
    for (defhandle *g : command->after_query_groups)
        if (dme_object *b = dme_find_box_by_item_id(state, dme_item_id(rc, g))) {
            recount(state, b);
            // A move into an existing group leaves the hierarchy as it is, so connectors are set
            // anew just for a new group.
            if (command->direction != 0) {
                if (above)
                    dme_group_set_connector(state, b, above);
                dme_group_set_connector(state, b, nullptr);
            }
            above = b;
        }
    relink(state, std::vector<dme_object *>(s->outgoing));
    // When target and source are the same box, its links were relinked just above.
    if (command->target && command->target != command->source)
        relink(state, std::vector<dme_object *>(group_of(command->target)->outgoing));
    relink_query(state, query_id);
    state->selection_group = command->box ? command->box : command->target ? command->target : nullptr;
    // Any value but 1 lets the undo run again.
    command->state = 2;
    state->changed = 1;
    fire(rc, 18, nullptr);
    return pending_code(rc);
}

// Decides from the release point what the drag means and runs the command. Returns 33 if the move
// went through and 0 if there was nothing to do or it failed; after a failure the error stays
// pending in the context.
int32_t dme_colmove_drop(dme_state *state, dme_object *source, dme_point start, dme_point drop,
                           dme_move_columns_command *command)
{
    run_context *rc = state->rc;
    const int32_t dx = drop.x - start.x, dy = drop.y - start.y;
    *command = dme_move_columns_command{};
    // A drag under 200 units either way is a click, not a move.
    if (std::abs(dx) < 200 && std::abs(dy) < 200)
        return 0;
    dme_object *hit = dme_object_at(state, drop);
    if (hit && hit->cls == DME_GROUP) {
        const uint32_t a = lock<defobj_group>(rc, group_of(source)->definition)->query_id;
        defmem_unlock(rc, group_of(source)->definition);
        const uint32_t b = lock<defobj_group>(rc, group_of(hit)->definition)->query_id;
        defmem_unlock(rc, group_of(hit)->definition);
        // Columns can't leave their query. The group hit may be the source itself, which then
        // reorders its columns.
        if (a != b)
            return 0;
        command->direction = 0;
        command->target = hit;
    } else {
        // Outside any group the drop would make a new one, which a cross-product group doesn't
        // allow.
        if (group_of(source)->cross_product)
            return 0;
        // The drag's direction decides, not the place of the drop relative to the box. A level
        // drag, with dy 0, counts as upward.
        command->direction = dy > 0 ? 1 : 2;
    }
    command->source = source;
    command->drop = drop;
    return dme_cmd_move_columns_do(state, command) == 0 ? 33 : 0;
}
