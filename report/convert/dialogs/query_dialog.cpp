// The query dialog's check and apply: its name, maximum rows, external query and SELECT text.
// A changed SELECT text is expanded and described on the connection by the check, and the
// apply brings the query's data model in line with that description.
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "converter.h"
#include "datamodel.h"
#include "definition.h"
#include "definition_store.h"
#include "query_description.h"
#include "run_context.h"

namespace {

template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

}  // namespace

dmd_query_fields::~dmd_query_fields() = default;

void dmd_query_dialog_open(run_context *rc, defhandle *query, dmd_query_fields *fields)
{
    auto *q = lock<defobj_query>(rc, query);
    fields->name = defmem_text(rc, q->h.name);
    fields->ext_query = q->ext_query ? defmem_text(rc, q->ext_query) : std::string();
    fields->select = q->query_text ? defmem_text(rc, q->query_text) : std::string();
    uint32_t max_rows = 0;
    defobj_stored_int_get(rc, &q->h, "MAX_ROWS", &max_rows);
    defmem_unlock(rc, query);
    fields->max_rows = max_rows ? std::to_string(max_rows) : std::string();
    fields->select_changed = false;
    fields->select_editable = true;
    // An external query's text stands in the SELECT item, read-only, and counts as changed.
    if (!fields->ext_query.empty())
        if (defhandle *source = deffile_read_external_source(rc, fields->ext_query.c_str())) {
            fields->select = defmem_text(rc, source);
            defmem_free(rc, source);
            fields->select_changed = true;
            fields->select_editable = false;
        }
}

int32_t dmd_query_apply(run_context *rc, defhandle *query, dmd_query_fields *fields, dme_state *diagram, int32_t check)
{
    defhandle *module = rc->current_module;
    if (!module || !query)
        return 0;
    // 2. The name.
    if (check) {
        int32_t message = 0;
        if (!defname_is_valid(rc, fields->name.c_str(), 22321, &message)) {
            // Given the kind, the check has told the refusal itself.
            if (message && !failed(rc))
                err_set_pending(rc, ERR_KIND_REPORT, static_cast<uint32_t>(message));
            return 0;
        }
        ca_list *names = defobj_get_child_list(rc, module, 1);
        if (!names || !conv_search_object_list(rc, names, query, fields->name.c_str(), 10551))
            return 0;
    }
    // 3. The maximum rows.
    int32_t max_rows = 0;
    if (!dmd_parse_max_rows(rc, fields->max_rows.c_str(), &max_rows))
        return 0;
    // 4. The external query must be found.
    if (!fields->ext_query.empty()) {
        defhandle *source = deffile_read_external_source(rc, fields->ext_query.c_str());
        if (!source) {
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_REPORT, 1057);
            return 0;
        }
        fields->select = defmem_text(rc, source);
        defmem_free(rc, source);
    }
    // 5 and 6. A changed statement is described again by the check.
    if (fields->select_changed && (check || !fields->description)) {
        if (!rc->database) {
            err_set_pending(rc, ERR_KIND_REPORT, 504);
            return 0;
        }
        ca_list *names = nullptr;
        char *expanded = dflt_expand_lexical_references(rc, module, fields->select.c_str(), &names);
        fields->references.clear();
        for (defhandle *h : items(rc, names)) {
            fields->references.push_back(defmem_text(rc, h));
            defmem_free(rc, h);
        }
        if (names)
            calpdestroy(rc->ca, names);
        if (!expanded) {
            err_set_pending(rc, ERR_KIND_REPORT, 583);
            return 0;
        }
        std::unique_ptr<qexec_description> description;
        auto *logon = static_cast<upi_logon_area *>(rc->database);
        uint32_t status = qexec_scan_query_text(rc, expanded, logon, &description);
        // A statement the server describes but the analyser cannot follow (496) is one the
        // report runs all the same: it is taken with its described columns, which then name
        // no source column.
        if (status == 496) {
            caxerclear(rc->ca);
            status = qexec_describe_text(rc, expanded, logon, &description);
        }
        rc->ca->free(rc->ca, expanded);
        if (status != 0 || !description) {
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_REPORT, status ? status : 583);
            return 0;
        }
        fields->description = std::move(description);
    }
    if (check)
        return 1;
    // Apply.
    ca_list *names = defobj_get_child_list(rc, module, 1);
    auto *q = lock<defobj_query>(rc, query);
    defhandle *entry = q->h.name_entry;
    const std::string old = defmem_text(rc, q->h.name);
    defobj_stored_int_set(rc, &q->h, "MAX_ROWS", static_cast<uint32_t>(max_rows));
    defmem_free_clear(rc, &q->ext_query);
    if (!fields->ext_query.empty())
        q->ext_query = defmem_strdup(rc, fields->ext_query.c_str());
    defmem_unlock(rc, query);
    if (names && entry && old != fields->name) {
        deflist_rename_entry(rc, names, entry, fields->name.c_str());
        defobj_move_attachment(rc, entry, query);
    }
    defobj_mark_modified(rc, query);
    if (fields->select_changed && fields->description) {
        dme_object *box = diagram ? dme_find_box_by_item_id(diagram, dme_item_id(rc, query)) : nullptr;
        if (dmd_query_sync_columns(rc, query, fields->description.get(),
                                   fields->references.empty() ? nullptr : &fields->references, fields->select.c_str(),
                                   diagram, box) != 0)
            return 0;
    }
    return failed(rc) ? 0 : 1;
}
