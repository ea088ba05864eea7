// The column tools' commands: a new summary (32), formula (35) or placeholder (36) column in a
// group box, named "CS_n", "CF_n" or "CP_n", with an undo that takes it out again and a redo
// that puts it back at the same row.
#include <algorithm>

#include "datamodel.h"

#include "definition.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

// Without a shell or its listeners, nobody is told and the change itself still stands.
void fire(run_context *rc, int32_t event, void *argument)
{
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, event, argument);
}

dme_group_record *group_of(dme_object *o) { return static_cast<dme_group_record *>(o->record); }

ca_list *columns_of(run_context *rc, defhandle *group)
{
    ca_list *list = lock<defobj_group>(rc, group)->columns;
    defmem_unlock(rc, group);
    return list;
}

// Inserts the column at the group box's last hit row (appends without one); the row it took.
int32_t insert_column(dme_state *state, dme_object *group, defhandle *column)
{
    run_context *rc = state->rc;
    dme_group_record *g = group_of(group);
    ca_list *columns = columns_of(rc, g->definition);
    const int32_t count = calpnitems(rc->ca, columns);
    // With 3 columns, a hit row of 1 puts the new one at index 1 and moves the rest down. A hit
    // row of 3, of -1 or past the end appends, and the row returned is 3. An append is passed to
    // the list call as -2, not as the count.
    const int32_t at = g->hit_column >= 0 && g->hit_column <= count ? g->hit_column : count;
    if (calpinsert(rc->ca, columns, at == count ? -2 : at, reinterpret_cast<uintptr_t>(column)) != 0)
        err_pending_from_common_area(rc);
    ++g->column_count;
    return at;
}

}  // namespace

// Does the work of all three column commands and fills the record that undo and redo rely on. The
// old selection must be noted before it is cleared, and the column inserted before the box is
// measured and the new row selected.
int32_t dme_new_group_column(dme_state *state, int32_t code, dme_object *object, dme_new_column_record *record)
{
    run_context *rc = state->rc;
    *record = dme_new_column_record{};
    record->code = code;
    record->group = object;
    if (!object || object->cls != DME_GROUP) {
        // Pressed outside a group box, the command turns into code 19 and reports success. The
        // record has no column, so undoing or redoing it does nothing.
        record->code = 19;
        return 0;
    }
    dme_group_record *g = group_of(object);
    for (size_t i = g->selection.size(); i-- > 0;)
        if (g->selection[i]) {
            // Of several selected rows the highest is kept, for undo to select again.
            record->reselect = static_cast<int32_t>(i);
            break;
        }
    const char *prefix = code == 32 ? "CS_" : code == 35 ? "CF_" : "CP_";
    defhandle *column = nullptr;
    defobj_create(rc, state->module, DEFK_COLUMN, &column);
    ca_list *names = column ? defobj_get_child_list(rc, state->module, 3) : nullptr;
    defhandle *entry = names ? defobj_add_list_name(rc, names, (std::string(prefix) + "1").c_str()) : nullptr;
    if (!column || !entry) {
        // If creation failed without leaving an error, one is set here, so the caller does not
        // take a missing column for success.
        if (!pending_code(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return pending_code(rc);
    }
    defobj_move_attachment(rc, entry, column);
    record->column = column;
    const int32_t at = insert_column(state, object, column);
    const int32_t lh = dme_line_height(state);
    // The count already includes the new column. A box showing 2 rows with now 3 columns grows by
    // one line; one showing 3 keeps its height however many columns follow.
    if (g->visible_rows < 3 && g->visible_rows < g->column_count) {
        ++g->visible_rows;
        object->rect.h += lh;
        // The group below hangs from the box's bottom edge, which moved.
        if (dme_object *child = g->child_group ? dme_find_diagram_object(state, g->child_group) : nullptr)
            dme_group_set_connector(state, child, object);
    }
    dme_group_bounds(state, object, 3);
    dme_clear_column_selection(state, object);
    auto *c = lock<defobj_column>(rc, column);
    c->group_id = dme_item_id(rc, g->definition);
    // The source must not be 0, the value by which the foreign key search recognises columns that
    // come from a query's select list.
    c->source = code == 36 ? 4 : 1;
    c->flags = code == 32 ? 40 : 48;
    c->data_type = 1;
    c->width = 0;
    defmem_unlock(rc, column);
    std::vector<std::pair<const char *, uint32_t>> fields{{"RESET_ID", 1}, {"SOURCE_ID", 0}, {"FILE_TYPE", 1},
                                                          {"PRECISION", 10}, {"SCALE", 0}};
    if (code == 32) {
        fields.emplace_back("COMPUTE_ID", 1);
        fields.emplace_back("OPERATOR", 1);
    }
    for (const auto &[name, value] : fields) {
        // Each field takes its own lock, matched by the unlock that follows, so the locks stay
        // balanced however many fields are listed.
        defobj_stored_int_set(rc, lock<defobj_header>(rc, column), name, value);
        defmem_unlock(rc, column);
    }
    // Sent only after the fields are stored, so that listeners find the column filled in.
    fire(rc, 7, column);
    // Rows are selected by their place in the visible part: index 5 with first_visible 3 is row 2.
    dme_select_column_row(state, object, at - g->first_visible, 0);
    dme_repaint_rect(state, object->bounds);
    state->changed = 1;
    return pending_code(rc);
}

int32_t dme_cmd_new_summary_do(dme_state *state, dme_object *object, dme_new_column_record *record)
{
    return dme_new_group_column(state, 32, object, record);
}

int32_t dme_cmd_new_formula_do(dme_state *state, dme_object *object, dme_new_column_record *record)
{
    return dme_new_group_column(state, 35, object, record);
}

int32_t dme_cmd_new_placeholder_do(dme_state *state, dme_object *object, dme_new_column_record *record)
{
    return dme_new_group_column(state, 36, object, record);
}

// The column is detached, not freed, because the record keeps its handle for redo to attach again.
int32_t dme_cmd_new_column_undo(dme_state *state, dme_new_column_record *record)
{
    run_context *rc = state->rc;
    if (!record->column || !record->group)
        return 0;
    dme_group_record *g = group_of(record->group);
    defobj_attach(rc, state->module, record->column, 1);
    fire(rc, 7, record->column);
    // Removes the column by its handle, so its present row need not be known.
    calpfdelete(rc->ca, columns_of(rc, g->definition), reinterpret_cast<uintptr_t>(record->column));
    --g->column_count;
    // The box keeps its height and rows.
    dme_clear_column_selection(state, record->group);
    if (record->reselect >= 0)
        dme_select_column_row(state, record->group, record->reselect - g->first_visible, 0);
    dme_repaint_rect(state, record->group->bounds);
    record->state = 1;
    return pending_code(rc);
}

// Nothing is resized here, as the undo left the box at the height the first run gave it. The
// column's stored fields are not set again either.
int32_t dme_cmd_new_column_redo(dme_state *state, dme_new_column_record *record)
{
    run_context *rc = state->rc;
    if (!record->column || !record->group)
        return 0;
    defobj_attach(rc, state->module, record->column, 0);
    fire(rc, 7, record->column);
    const int32_t at = insert_column(state, record->group, record->column);
    dme_select_column_row(state, record->group, at - group_of(record->group)->first_visible, 0);
    dme_repaint_rect(state, record->group->bounds);
    record->state = 2;
    return pending_code(rc);
}

// Only the record is emptied: the column is left as it stands, and with the handles forgotten,
// undo and redo have nothing more to act on.
int32_t dme_cmd_new_column_commit(dme_state *, dme_new_column_record *record)
{
    *record = dme_new_column_record{};
    return 0;
}
