// The creation tools' finish step: a query, a cross-product group or a report-level summary,
// formula or placeholder column made for the box the user drew; and command 19, a new data
// link in the diagram with its undo and redo.
#include <string>

#include "datamodel.h"

#include "definition.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// Makes a definition in the module first and its diagram box second: dme_create_tool_finish
// creates a named object, fills its fields, then asks for the box that shows it. Modes 36, 38, 41
// and 42 go straight to dme_add_diagram_object, while mode 40 goes through
// dme_cmd_create_cross_product_do, which can refuse. Errors travel through the run context's
// pending error, which pending_code turns into a status. The link functions share one
// dme_link_command: the do fills it, undo and redo need its link, and commit empties it.
template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

// Zero means no error is pending. A set flag with a code of 0 comes back as 1, so a caller testing
// for nonzero still sees the failure.
int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

void fire(run_context *rc, int32_t event, void *argument)
{
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, event, argument);
}

// Both handles are unlocked again before the list pointer is returned; it is null when the module
// has no data model.
ca_list *report_level(run_context *rc, defhandle *module)
{
    defhandle *dm = lock<defobj_module>(rc, module)->data_model;
    defmem_unlock(rc, module);
    ca_list *list = dm ? lock<defobj_data_model>(rc, dm)->lists[3] : nullptr;
    if (dm)
        defmem_unlock(rc, dm);
    return list;
}

// A new object of a kind named from a name list with a prefix; null with the error pending.
defhandle *named_object(run_context *rc, defhandle *module, int32_t kind, int32_t list, const char *prefix)
{
    defhandle *object = nullptr;
    defobj_create(rc, module, kind, &object);
    ca_list *names = object ? defobj_get_child_list(rc, module, list) : nullptr;
    // The name offered is the prefix followed by 1, for example Q_1 for a query.
    defhandle *entry = names ? defobj_add_list_name(rc, names, (std::string(prefix) + "1").c_str()) : nullptr;
    // A null entry also covers a failed create or a missing name list, since each step is skipped
    // once the one before gave null. The general error is set only when none is pending, so a more
    // exact one is not overwritten.
    if (!entry) {
        if (!pending_code(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return nullptr;
    }
    defobj_move_attachment(rc, entry, object);
    return object;
}

}  // namespace

// Tool 38 gives CS_, source 1, flags 40 and two extra stored fields; 41 gives CF_, source 1 and
// flags 48; 42 gives CP_, source 4 and flags 48.
int32_t dme_new_report_column(run_context *rc, defhandle *module, int32_t tool, defhandle **out)
{
    *out = nullptr;
    const char *prefix = tool == 38 ? "CS_" : tool == 41 ? "CF_" : "CP_";
    defhandle *column = named_object(rc, module, DEFK_COLUMN, 3, prefix);
    if (!column)
        return pending_code(rc);
    auto *c = lock<defobj_column>(rc, column);
    c->group_id = 1;
    c->source = tool == 42 ? 4 : 1;
    c->flags = tool == 38 ? 40 : 48;
    c->data_type = 1;
    c->width = 20;
    defmem_unlock(rc, column);
    std::vector<std::pair<const char *, uint32_t>> fields{{"RESET_ID", 1}, {"SOURCE_ID", 0}, {"FILE_TYPE", 1},
                                                          {"PRECISION", 10}, {"SCALE", 0}};
    if (tool == 38) {
        fields.emplace_back("COMPUTE_ID", 1);
        fields.emplace_back("OPERATOR", 1);
    }
    // Each pass takes its own lock and gives it back, so locks and unlocks stay paired however
    // many fields there are.
    for (const auto &[name, value] : fields) {
        defobj_stored_int_set(rc, lock<defobj_header>(rc, column), name, value);
        defmem_unlock(rc, column);
    }
    fire(rc, 7, column);
    // A failed insert becomes the pending error that the return reports. The column is still
    // handed back through out, so success is judged by the status, not by the pointer.
    if (calpinsert(rc->ca, report_level(rc, module), -2, reinterpret_cast<uintptr_t>(column)) != 0)
        err_pending_from_common_area(rc);
    *out = column;
    return pending_code(rc);
}

// Reverses dme_new_report_column: the list entry goes, the column leaves the module (flag 1), and
// event 7 is fired again.
int32_t dme_drop_report_column(run_context *rc, defhandle *module, defhandle *column)
{
    calpfdelete(rc->ca, report_level(rc, module), reinterpret_cast<uintptr_t>(column));
    defobj_attach(rc, module, column, 1);
    fire(rc, 7, column);
    return pending_code(rc);
}

// Status 0 does not prove that something was made: a mode not handled here and a refused cross
// product both return 0 with out null.
int32_t dme_create_tool_finish(dme_state *state, int32_t mode, dme_rect rect, dme_object **out)
{
    run_context *rc = state->rc;
    *out = nullptr;
    if (state->selection_group)
        dme_clear_column_selection(state, state->selection_group);
    if (mode == 36) {
        defhandle *query = named_object(rc, state->module, DEFK_QUERY, 1, "Q_");
        if (!query)
            return pending_code(rc);
        auto *q = lock<defobj_query>(rc, query);
        if (!q->elements)
            q->elements = calpcreate(rc->ca, 0, nullptr);
        if (!q->groups)
            q->groups = calpcreate(rc->ca, 0, nullptr);
        defmem_unlock(rc, query);
        fire(rc, 5, query);
        dme_create_request request{DME_QUERY, query, rect};
        return dme_add_diagram_object(state, &request, out);
    }
    if (mode == 40) {
        defhandle *group = named_object(rc, state->module, DEFK_GROUP, 2, "G_");
        if (!group)
            return pending_code(rc);
        // This must be stored before the command runs: the do reads CROSS_PROD back from the
        // definition, and with 0 there it would skip the membership rules and make a plain box.
        defobj_stored_int_set(rc, lock<defobj_header>(rc, group), "CROSS_PROD", 1);
        defmem_unlock(rc, group);
        dme_create_request request{DME_GROUP, group, rect};
        dme_cross_product_record record;
        const int32_t status = dme_cmd_create_cross_product_do(state, &request, &record);
        *out = record.box;
        return status;
    }
    if (mode == 38 || mode == 41 || mode == 42) {
        defhandle *column = nullptr;
        if (int32_t status = dme_new_report_column(rc, state->module, mode, &column))
            return status;
        dme_create_request request{DME_COLUMN, column, rect};
        return dme_add_diagram_object(state, &request, out);
    }
    return 0;
}

int32_t dme_link_command_do(dme_state *state, defhandle *link, dme_link_command *command)
{
    run_context *rc = state->rc;
    *command = dme_link_command{};
    dme_create_request request{DME_LINK, link, {0, 0, 0, 0}};
    if (int32_t status = dme_add_diagram_object(state, &request, &command->link))
        return status;
    state->changed = 1;
    return pending_code(rc);
}

// The state is set to 1 before the removal, so it reads as undone even if dme_remove_link returns
// an error. Without a link there is nothing to take back and the call fails.
int32_t dme_link_command_undo(dme_state *state, dme_link_command *command)
{
    if (!command->link)
        return static_cast<int32_t>(0x5FFF00D1);
    command->state = 1;
    return dme_remove_link(state, nullptr, command->link);
}

int32_t dme_link_command_redo(dme_state *state, dme_link_command *command)
{
    if (!command->link)
        return static_cast<int32_t>(0x5FFF00D1);
    command->state = 2;
    return dme_restore_link(state, nullptr, command->link);
}

// Forgets the link without touching the diagram; an undo or redo on this record afterwards returns
// 0x5FFF00D1.
int32_t dme_link_command_commit(dme_state *, dme_link_command *command)
{
    *command = dme_link_command{};
    return 0;
}
