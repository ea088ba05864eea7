// Data links the database implies: each query's SELECT text is described to tie its columns to
// table columns, the tables' foreign keys are read from the dictionary, and every child column
// in a foreign key gets a link from the parent column the key refers to.
//
// A key of several columns joins each child column to the parent column at the same place in
// the referenced key, not to every column of it. A request made twice would join the same
// columns twice, and the run would then apply the same join condition twice over: a pair of
// columns that a link already joins gets no second link.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "datamodel.h"

#include "converter.h"
#include "definition.h"
#include "query_description.h"
#include "run_context.h"

namespace {

template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

// Returns 0 when no error is pending. A pending error whose own code is 0 comes back as 1, so a
// caller testing the result for nonzero still sees the failure.
int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

// Copies the handles out, so a caller can go on walking them while the list itself changes or is
// destroyed. A null list gives an empty vector.
std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Names are compared without regard to case: entries made from a query description are
// upper-cased, while names read from the dictionary are taken as they come.
bool same(const std::string &a, const std::string &b) { return upper(a) == upper(b); }

}  // namespace

// Follows each column to its select element through SOURCE_ID, then matches the element's
// sel_order with the position of a described item. Groups, columns and items are all walked from
// last to first, so the entries come out in reverse order; the stored index is still the column's
// place in its group.
void dme_column_entries_from_scan(run_context *rc, defhandle *query, const qexec_description *description,
                                  std::vector<dme_query_column_entry> *out)
{
    ca_list *groups = lock<defobj_query>(rc, query)->groups;
    defmem_unlock(rc, query);
    const std::vector<defhandle *> query_groups = items(rc, groups);
    for (auto g = query_groups.rbegin(); g != query_groups.rend(); ++g) {
        ca_list *columns = lock<defobj_group>(rc, *g)->columns;
        defmem_unlock(rc, *g);
        const std::vector<defhandle *> group_columns = items(rc, columns);
        for (size_t i = group_columns.size(); i-- > 0;) {
            defhandle *c = group_columns[i];
            const uint16_t source = lock<defobj_column>(rc, c)->source;
            defmem_unlock(rc, c);
            // Only a column with source 0 is looked up. The column tools give their columns source
            // 1 or 4, so summaries, formulas and placeholders never take part in a foreign key
            // match.
            if (source != 0)
                continue;
            defhandle *element = defobj_find_by_id(rc, rc->current_module, dme_stored(rc, c, "SOURCE_ID"));
            if (!element)
                continue;
            const uint16_t position = lock<defobj_element>(rc, element)->sel_order;
            defmem_unlock(rc, element);
            for (auto it = description->items.rbegin(); it != description->items.rend(); ++it) {
                if (it->position != position)
                    continue;
                // The first query block's source: schema.table.column.
                if (!it->sources.empty()) {
                    const std::string &s = it->sources.front();
                    const size_t last = s.rfind('.');
                    // For "HR.EMP.DEPTNO" the last dot is at 6 and the one before at 2, giving
                    // table "EMP" and column "DEPTNO". "EMP.DEPTNO" has no earlier dot, so the
                    // table starts at 0. With the only dot at 0 the second search is skipped,
                    // because last - 1 would wrap round and search the whole string.
                    const size_t before = last == std::string::npos || last == 0 ? std::string::npos : s.rfind('.', last - 1);
                    if (last != std::string::npos && last + 1 < s.size()) {
                        const std::string table =
                            s.substr(before == std::string::npos ? 0 : before + 1, last - (before == std::string::npos ? 0 : before + 1));
                        if (!table.empty())
                            out->push_back({c, static_cast<int32_t>(i), *g, upper(s.substr(last + 1)), upper(table)});
                    }
                }
                // The first item met at the position settles the column, even when its source gave
                // no usable table and column and no entry was added.
                break;
            }
        }
    }
}

// A query without text, or a report without a database connection, gives no entries and status 0,
// so an empty result is not by itself an error. Otherwise the scan's status is returned.
int32_t dme_query_columns(run_context *rc, defhandle *query, std::vector<dme_query_column_entry> *out)
{
    out->clear();
    auto *q = lock<defobj_query>(rc, query);
    const std::string text = q && q->query_text ? defmem_text(rc, q->query_text) : std::string();
    defmem_unlock(rc, query);
    auto *logon = static_cast<upi_logon_area *>(rc->database);
    if (text.empty() || !logon)
        return 0;
    ca_list *names = nullptr;
    char *expanded = dflt_expand_lexical_references(rc, rc->current_module, text.c_str(), &names);
    // The handles go before the list that holds them, and both go before the test of the expanded
    // text, so they are released when the expansion fails too.
    for (defhandle *h : items(rc, names))
        defmem_free(rc, h);
    if (names)
        calpdestroy(rc->ca, names);
    if (!expanded)
        return 0;
    std::unique_ptr<qexec_description> description;
    const uint32_t status = qexec_scan_query_text(rc, expanded, logon, &description);
    rc->ca->free(rc->ca, expanded);
    // Entries are gathered whenever a description came back, whatever the status. They hold their
    // own copies of the names, so the description can be freed straight after.
    if (description)
        dme_column_entries_from_scan(rc, query, description.get(), out);
    qexec_free_lists(rc, &description);
    return static_cast<int32_t>(status);
}

// Reads the dictionary once for each distinct table: three columns from EMP cost one pair of
// lookups. Later searches by table name can therefore stop at the first match.
void dme_table_constraints_of(run_context *rc, const std::vector<dme_query_column_entry> &entries,
                              std::vector<dme_table_constraints> *out)
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (std::any_of(out->begin(), out->end(), [&](const dme_table_constraints &t) { return same(t.table_name, it->table_name); }))
            continue;
        dme_table_constraints t;
        t.table_name = it->table_name;
        dbb_list_constraint_columns(rc, t.table_name.c_str(), &t.columns);
        dbb_list_constraints(rc, t.table_name.c_str(), &t.constraints);
        out->push_back(std::move(t));
    }
}

// Clearing is enough, since the column and group handles in the entries belong to the query's
// definition and must outlive them.
void dme_free_column_entries(run_context *, std::vector<dme_query_column_entry> *entries) { entries->clear(); }

void dme_free_table_constraints(run_context *rc, std::vector<dme_table_constraints> *list)
{
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        dbb_free_constraint_columns(rc, &it->columns);
        dbb_free_constraints(rc, &it->constraints);
    }
    list->clear();
}

// Works from the child's side: a child column leads to the constraints of its table that contain
// it, a foreign key among these to the constraint it refers to, and that one's columns to the
// parent's entries. If EMP.DEPTNO is in a key referring to the primary key on DEPT.DEPTNO, and the
// parent selects DEPT.DEPTNO, the two columns are linked. The output holds new links only.
int32_t dme_links_from_foreign_keys(run_context *rc, defhandle *parent, defhandle *child, std::vector<defhandle *> *out)
{
    out->clear();
    defhandle *module = rc->current_module;
    std::vector<dme_query_column_entry> pe, ce;
    std::vector<dme_table_constraints> tp, tc;
    dme_query_columns(rc, parent, &pe);
    // Without parent columns no link is possible, so the child's query is not described at all.
    if (!pe.empty())
        dme_query_columns(rc, child, &ce);
    if (!pe.empty() && !ce.empty()) {
        dme_table_constraints_of(rc, pe, &tp);
        dme_table_constraints_of(rc, ce, &tc);
    }
    // The column pairs that links of the module join already.
    std::vector<std::pair<uint32_t, uint32_t>> joined;
    auto *m = lock<defobj_module>(rc, module);
    ca_list *links = m->kind_lists[DEFK_LINK];
    defmem_unlock(rc, module);
    for (defhandle *l : items(rc, links)) {
        const bool detached = (lock<defobj_header>(rc, l)->state & DEFS_DETACHED) != 0;
        defmem_unlock(rc, l);
        // A detached link does not count as joining its columns, so the pair can be linked again.
        if (!detached)
            joined.emplace_back(dme_stored(rc, l, "P_COLUMN"), dme_stored(rc, l, "C_COLUMN"));
    }
    for (const dme_query_column_entry &c : ce) {
        auto t = std::find_if(tc.begin(), tc.end(), [&](const dme_table_constraints &x) { return same(x.table_name, c.table_name); });
        if (t == tc.end())
            continue;
        for (const dbb_constraint_column &w : t->columns) {
            if (!same(w.column, c.column_name))
                continue;
            auto k = std::find_if(t->constraints.begin(), t->constraints.end(),
                                  [&](const dbb_constraint &x) { return x.constraint == w.constraint; });
            // Type R marks a referential constraint. The column may also sit in primary, unique or
            // check constraints, which lead to no parent.
            if (k == t->constraints.end() || k->type.empty() || k->type[0] != 'R' || k->referenced.empty())
                continue;
            for (const dme_table_constraints &u : tp)
                for (const dbb_constraint_column &x : u.columns) {
                    // With a key (ORD_ID, LINE_NO) referring to (ID, NO), ORD_ID at position 1
                    // meets ID at 1 and passes over NO at 2. A position of 0 on either side
                    // switches this test off, and the constraint name alone decides.
                    if (x.constraint != k->referenced || (w.position && x.position && w.position != x.position))
                        continue;
                    for (const dme_query_column_entry &p : pe) {
                        if (!same(p.column_name, x.column) || !same(p.table_name, u.table_name))
                            continue;
                        // A child column whose group has CROSS_PROD set gets no link from any
                        // parent column.
                        if (dme_stored(rc, c.group, "CROSS_PROD") != 0)
                            continue;
                        const uint32_t p_column = dme_item_id(rc, p.column), c_column = dme_item_id(rc, c.column);
                        if (std::find(joined.begin(), joined.end(), std::make_pair(p_column, c_column)) != joined.end())
                            continue;
                        defhandle *link = dme_new_link_definition(rc, module, dme_item_id(rc, p.group), p_column,
                                                                  dme_item_id(rc, c.group), c_column);
                        if (!link)
                            return pending_code(rc);
                        // Noted at once, so that the same pair reached again through another
                        // constraint in this run is not linked twice.
                        joined.emplace_back(p_column, c_column);
                        out->push_back(link);
                    }
                }
        }
    }
    dme_free_column_entries(rc, &pe);
    dme_free_column_entries(rc, &ce);
    dme_free_table_constraints(rc, &tp);
    dme_free_table_constraints(rc, &tc);
    return pending_code(rc);
}
