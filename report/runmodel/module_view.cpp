// The data model of a loaded module seen as a definition view, so that the designer's uses of
// the group hierarchy (the data model diagram's placement) walk the same hierarchy the run
// builds. Entry points: rtm_prepare_layout_tree, rtm_prepare_layout_object, dm_collect_by_kind,
// dm_collect_queries.
#include <algorithm>
#include <map>

#include "run_model.h"
#include "definition.h"

namespace {

// The stored columns the data model check and the hierarchy read beyond the records' own fields.
const char *const kept_columns[] = {"CROSS_PROD", "PRODUCT_ID", "PARENT_ID", "CHILD_ID", "P_COLUMN", "C_COLUMN",
                                    "SOURCE_ID", "RESET_ID", "COMPUTE_ID", "OPERATOR", "GLF_TYPE", "GLF_ARG",
                                    "FILE_TYPE", "CLAUSE"};

// Reads the item ids out of a stored list, in list order. A null list gives an empty vector, and
// an object that cannot be locked is left out, so a position in the result need not match the
// position in the list.
std::vector<uint32_t> item_ids(run_context *rc, ca_list *list)
{
    std::vector<uint32_t> ids;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
        if (auto *o = static_cast<defobj_header *>(defmem_lock(rc, h))) {
            ids.push_back(o->item_id);
            defmem_unlock(rc, h);
        }
    }
    return ids;
}

// Fills the view with the module's queries, elements, groups, columns and links; `handles`
// maps each item id back to its object.
void data_model_view(run_context *rc, defobj_module *m, rtm_definition &def, std::map<uint32_t, defhandle *> &handles)
{
    for (int32_t kind : {DEFK_QUERY, DEFK_ELEMENT, DEFK_GROUP, DEFK_COLUMN, DEFK_LINK}) {
        ca_list *list = m->kind_lists[kind];
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
            // An object that cannot be locked gets neither a view entry nor a handle, and there is
            // no lock to release for it.
            if (!o)
                continue;
            rtm_defobj &v = def.add(kind, o->item_id, defmem_text(rc, o->name).c_str());
            v.state = o->state;
            handles[o->item_id] = h;
            // A column the object does not store gets no entry at all, so absent stays distinct
            // from a stored 0. The unsigned value is kept as signed: 0xFFFFFFFF is entered as -1.
            for (const char *column : kept_columns) {
                uint32_t value = 0;
                if (defobj_stored_int_get(rc, o, column, &value))
                    v.num[column] = static_cast<int32_t>(value);
            }
            if (kind == DEFK_QUERY) {
                auto *q = reinterpret_cast<defobj_query *>(o);
                // The two id lists mean different things by kind: a query has its groups and
                // elements here, a group its members and columns. dm_collect_by_kind relies on a
                // group's parts being column ids.
                v.groups = item_ids(rc, q->groups);
                v.parts = item_ids(rc, q->elements);
                def.queries.push_back(o->item_id);
            } else if (kind == DEFK_ELEMENT) {
                v.num["QUERYID"] = reinterpret_cast<defobj_element *>(o)->query_id;
            } else if (kind == DEFK_GROUP) {
                auto *g = reinterpret_cast<defobj_group *>(o);
                v.num["QUERY_ID"] = g->query_id;
                // Written after the stored columns, so for a group the record's own field replaces
                // a stored PARENT_ID taken by the loop above.
                v.num["PARENT_ID"] = g->parent_id;
                v.parts = item_ids(rc, g->columns);
                v.groups = item_ids(rc, g->members);
            } else if (kind == DEFK_COLUMN) {
                auto *c = reinterpret_cast<defobj_column *>(o);
                v.num["GROUP_ID"] = c->group_id;
                v.num["SOURCE"] = c->source;
                v.num["DATA_TYPE"] = c->data_type;
                v.num["WIDTH"] = c->width;
                v.num["FLAGS"] = c->flags;
            } else {
                def.links.push_back(o->item_id);
            }
            defmem_unlock(rc, h);
        }
    }
    if (auto *dm = static_cast<defobj_data_model *>(defmem_lock(rc, m->data_model))) {
        def.xprod_groups = item_ids(rc, dm->lists[4]);
        def.report_columns = item_ids(rc, dm->lists[3]);
        defmem_unlock(rc, m->data_model);
    }
}

}  // namespace

// Fills both def and handles without clearing them first, so callers pass empty ones. Returns 0
// when the hierarchy was built; on any other result the contents are not to be used.
int32_t rtm_prepare_layout_tree(run_context *rc, defhandle *module, rtm_definition &def,
                             std::map<uint32_t, defhandle *> &handles)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return -1;  // the lock's failure is the pending error
    data_model_view(rc, m, def, handles);
    // The view holds copied ids, numbers and names, so the module need not stay locked while the
    // hierarchy is built.
    defmem_unlock(rc, module);
    return dm_build_group_hierarchy(rc, def, 0);
}

// Builds the hierarchy for its result code alone; the view and the handle map are dropped on
// return.
int32_t rtm_prepare_layout_object(run_context *rc, defhandle *module, int32_t)
{
    rtm_definition plan;
    std::map<uint32_t, defhandle *> handles;
    return rtm_prepare_layout_tree(rc, module, plan, handles);
}

// Gathers item ids first and turns them into handles at the end. Null means failure with an error
// pending; a module with nothing of the kind gives an empty list instead.
ca_list *dm_collect_by_kind(run_context *rc, defhandle *module, defhandle *start, int32_t kind)
{
    rtm_definition def;
    std::map<uint32_t, defhandle *> handles;
    uint32_t first = 0;
    if (start) {
        if (auto *o = static_cast<defobj_header *>(defmem_lock(rc, start))) {
            first = o->item_id;
            defmem_unlock(rc, start);
        }
    }
    // A fault of the data model is the pending error already (rtm_fail).
    if (rtm_prepare_layout_tree(rc, module, def, handles))
        return nullptr;
    std::vector<uint32_t> ids;
    // Keeps the first occurrence, so the result follows the walk. If groups 12 and 15 both have
    // QUERY_ID 4, query 4 is entered once, at the place where group 12 was met.
    auto add = [&](uint32_t id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    // Columns held by the report itself belong to no group, so the walk below would miss them;
    // they go ahead of the groups' columns. The SOURCE test applies to these alone.
    if (kind == DEFK_COLUMN)
        for (uint32_t c : def.report_columns) {
            const int64_t source = def.find(c)->n("SOURCE");
            if (source != 2 && source != 3)
                add(c);
        }
    // Without a top group there is nothing to walk, and the result is at most the report's
    // columns.
    if (def.first_top)
        for (uint32_t g : dm_walk_group_tree(def, first)) {
            const rtm_defobj *group = def.find(g);
            if (kind == DEFK_GROUP)
                add(g);
            else if (kind == DEFK_QUERY && group->n("QUERY_ID") && def.find(static_cast<uint32_t>(group->n("QUERY_ID"))))
                add(static_cast<uint32_t>(group->n("QUERY_ID")));
            else if (kind == DEFK_COLUMN)
                for (uint32_t c : group->parts)
                    add(c);
        }
    // Created after the last early return for a data model fault, so that path has no list to
    // free.
    ca_list *out = calpcreate(rc->ca, 0, nullptr);
    if (!out) {
        err_set_pending(rc, ERR_KIND_COMMON, 0);
        return nullptr;
    }
    // The list receives the module's own handles, not copies of the objects.
    for (uint32_t id : ids)
        calpinsert(rc->ca, out, -2, reinterpret_cast<uintptr_t>(handles.at(id)));
    return out;
}

ca_list *dm_collect_queries(run_context *rc, defhandle *module)
{
    // Queries are reached through their groups, so one with no group in the walk is not listed.
    return dm_collect_by_kind(rc, module, nullptr, DEFK_QUERY);
}
