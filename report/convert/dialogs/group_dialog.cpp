// The group dialog's check and apply: the group's name, and its filter (none, the first or the
// last n records, or a condition of a filter program unit). Nothing reaches the group before the
// check passes; a refused check leaves the dialog open and the group as it was.
#include <cstring>
#include <string>

#include "dmd_dialogs.h"

#include "converter.h"
#include "definition.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

}  // namespace

void dmd_group_filter_open(run_context *rc, defhandle *group, dmd_group_fields *fields)
{
    uint32_t type = 0, argument = 0;
    auto *g = lock<defobj_header>(rc, group);
    defobj_stored_int_get(rc, g, "GLF_TYPE", &type);
    defobj_stored_int_get(rc, g, "GLF_ARG", &argument);
    fields->name = defmem_text(rc, g->name);
    defmem_unlock(rc, group);
    // Types 3 and 5 show as no filter; 6 and 7 show their count with no button on.
    fields->choice = type == 1 ? 3 : type == 2 ? 1 : type == 4 ? 2 : (type == 6 || type == 7) ? -1 : 0;
    char count[16];
    std::snprintf(count, sizeof count, "%u", argument);
    fields->first = type == 2 ? count : "";
    fields->last = type == 4 ? count : "";
}

int32_t dmd_group_apply(run_context *rc, defhandle *group, const dmd_group_fields *fields, defhandle *filter_unit,
                        int32_t check)
{
    defhandle *module = rc->current_module;
    if (!module || !group)
        return 0;
    if (check) {
        int32_t message = 0;
        if (!defname_is_valid(rc, fields->name.c_str(), 22322, &message)) {
            // Given the kind, the check has told the refusal itself.
            if (message && !failed(rc))
                err_set_pending(rc, ERR_KIND_REPORT, static_cast<uint32_t>(message));
            return 0;
        }
        ca_list *names = defobj_get_child_list(rc, module, 2);
        if (!names || !conv_search_object_list(rc, names, group, fields->name.c_str(), 10552))
            return 0;
    }
    uint16_t count = 0;
    if (fields->choice == 1 || fields->choice == 2) {
        if (!dmd_parse_group_count(rc, (fields->choice == 1 ? fields->first : fields->last).c_str(), &count))
            return 0;
    }
    if (fields->choice == 3 && !filter_unit) {
        const std::string name = fields->name;
        err_set_message_arg(rc, 0, name.c_str(), 1);
        err_set_pending(rc, ERR_KIND_REPORT, 1207);
        return 0;
    }
    // The filter's unit must answer with a boolean.
    if (check && fields->choice == 3) {
        dmd_unit_ref ref;
        ref.rc = rc;
        ref.unit = filter_unit;
        ref.owner = group;
        ref.kind = 2;  // a group filter
        if (!dmd_check_program_units(rc, &ref)) {
            err_set_message_arg(rc, 0, fields->name.c_str(), 1);
            err_set_pending(rc, ERR_KIND_REPORT, 1207);
            return 0;
        }
    }
    if (check)
        return 1;
    // Apply: the name through the group name list, then the filter.
    ca_list *names = defobj_get_child_list(rc, module, 2);
    auto *g = lock<defobj_header>(rc, group);
    defhandle *entry = g->name_entry;
    const std::string old = defmem_text(rc, g->name);
    defmem_unlock(rc, group);
    if (names && entry && old != fields->name) {
        deflist_rename_entry(rc, names, entry, fields->name.c_str());
        auto *e = lock<deflist_entry>(rc, entry);
        defhandle *text = e->text;
        defmem_unlock(rc, entry);
        if (text)
            defobj_move_attachment(rc, entry, group);
    }
    static const uint32_t types[] = {0, 2, 4, 1};
    if (fields->choice >= 0 && fields->choice <= 3) {
        g = lock<defobj_header>(rc, group);
        defobj_stored_int_set(rc, g, "GLF_TYPE", types[fields->choice]);
        defobj_stored_int_set(rc, g, "GLF_ARG", count);
        defmem_unlock(rc, group);
    }
    defobj_mark_modified(rc, group);
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, 6, group);
    return failed(rc) ? 0 : 1;
}
