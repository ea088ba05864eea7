// The query builder: the connected database's tables, views and synonyms by the object kinds
// and owners checked, one table's columns ("*" first), and the chosen names, or a whole
// select statement over them, put into the SELECT text of an open query dialog (asking which
// one when several are open).
//
// Entry points: qb_open, qb_filter_changed, qb_build_lists, qb_table_selected,
// qb_column_selected, qb_update_buttons, qb_insert_select, qb_insert_columns, qb_insert_table,
// qb_insert_text, qb_choose_query, qb_choose_insert, qb_choose_cancel, qb_close_dialog.
#include <algorithm>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "datamodel.h"
#include "run_context.h"

namespace {

// The lists live in the run from the first opening until the builder closes; a reopening
// shows them without asking the database again.
int32_t fetch_objects(run_context *rc, qb_builder *builder, uint32_t flags)
{
    builder->objects.clear();
    builder->table = -1;
    builder->columns.clear();
    builder->selected_columns.clear();
    builder->filter = flags;
    return dbb_list_objects(rc, flags, &builder->objects);
}

// The insert of a text into the query dialogs open: none, the only one, or the chooser's pick.
int32_t insert_into_target(run_context *rc, qb_builder *builder, const std::string &text)
{
    if (text.empty() || builder->open_queries.empty())
        return 0;
    if (builder->open_queries.size() == 1)
        return qb_insert_text(rc, builder->open_queries[0], text.c_str());
    builder->chooser = qb_choose_query(rc, builder, text.c_str());
    return builder->chooser ? 1 : 0;
}

}  // namespace

qb_builder *qb_open(run_context *rc, std::vector<dmd_query_fields *> open_queries)
{
    if (!rc->store) {
        err_set_pending(rc, ERR_KIND_REPORT, 824);
        return nullptr;
    }
    auto *builder = new qb_builder;
    builder->open_queries = std::move(open_queries);
    if (!fetch_objects(rc, builder, QB_OPEN_FILTER)) {
        delete builder;
        return nullptr;
    }
    qb_update_buttons(rc, builder);
    return builder;
}

void qb_close_dialog(run_context *, qb_builder *builder)
{
    if (builder)
        delete builder->chooser;
    delete builder;
}

int32_t qb_filter_changed(run_context *rc, qb_builder *builder, uint32_t flags)
{
    // At least one object kind and one owner class stay checked.
    if (!(flags & (QB_VIEWS | QB_SYNONYMS)))
        flags |= QB_TABLES;
    if (!(flags & (QB_OTHERS | QB_SYSTEM)))
        flags |= QB_OWN;
    return qb_build_lists(rc, builder, flags);
}

int32_t qb_build_lists(run_context *rc, qb_builder *builder, uint32_t flags)
{
    const int32_t ok = fetch_objects(rc, builder, flags & 0x3f);
    qb_update_buttons(rc, builder);
    return ok ? 0 : static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1);
}

int32_t qb_table_selected(run_context *rc, qb_builder *builder, int32_t entry)
{
    builder->columns.clear();
    builder->selected_columns.clear();
    builder->table = entry >= 0 && entry < static_cast<int32_t>(builder->objects.size()) ? entry : -1;
    int32_t ok = 1;
    if (builder->table >= 0) {
        std::vector<std::string> columns;
        ok = dbb_list_table_columns(rc, builder->objects[static_cast<size_t>(entry)].c_str(), &columns);
        builder->columns.push_back("*");
        builder->columns.insert(builder->columns.end(), columns.begin(), columns.end());
    }
    qb_update_buttons(rc, builder);
    return ok;
}

void qb_column_selected(run_context *rc, qb_builder *builder, std::vector<int32_t> entries)
{
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](int32_t i) { return i < 0 || i >= static_cast<int32_t>(builder->columns.size()); }),
                  entries.end());
    // "*" with others stands for all of them: the selection is the star alone.
    if (entries.size() > 1 && entries.front() == 0)
        entries = {0};
    builder->selected_columns = entries;
    qb_update_buttons(rc, builder);
}

std::string qb_table_text(const qb_builder *builder)
{
    return builder->table >= 0 ? builder->objects[static_cast<size_t>(builder->table)] : std::string();
}

std::string qb_column_text(const qb_builder *builder)
{
    std::string text;
    for (int32_t i : builder->selected_columns) {
        if (!text.empty())
            text += ", ";
        text += builder->columns[static_cast<size_t>(i)];
    }
    return text;
}

void qb_update_buttons(run_context *, qb_builder *builder)
{
    const bool target = !builder->open_queries.empty();
    const bool table = builder->table >= 0, columns = !builder->selected_columns.empty();
    builder->select_from_enabled = target && table && columns;
    builder->table_enabled = target && table;
    builder->columns_enabled = target && columns;
}

int32_t qb_insert_select(run_context *rc, qb_builder *builder)
{
    const std::string table = qb_table_text(builder), columns = qb_column_text(builder);
    if (table.empty() || columns.empty())
        return 0;
    return insert_into_target(rc, builder, "select " + columns + " from " + table);
}

int32_t qb_insert_columns(run_context *rc, qb_builder *builder)
{
    return insert_into_target(rc, builder, qb_column_text(builder));
}

int32_t qb_insert_table(run_context *rc, qb_builder *builder)
{
    return insert_into_target(rc, builder, qb_table_text(builder));
}

int32_t qb_insert_text(run_context *rc, dmd_query_fields *query, const char *text)
{
    if (!query->select_editable) {
        err_set_pending(rc, ERR_KIND_REPORT, 616);
        return 0;
    }
    std::string &sql = query->select;
    size_t start = std::min(query->selection_start, sql.size());
    size_t end = std::min(query->selection_end, sql.size());
    if (start > end)
        std::swap(start, end);
    if (start == end)
        start = end = std::min(query->caret, sql.size());
    sql.replace(start, end - start, text);
    query->caret = start + std::char_traits<char>::length(text);
    query->selection_start = query->selection_end = query->caret;
    // The text changed as if typed: the next check describes it again.
    query->select_changed = true;
    return 1;
}

qb_chooser *qb_choose_query(run_context *, qb_builder *builder, const char *text)
{
    delete builder->chooser;
    builder->chooser = nullptr;
    auto *chooser = new qb_chooser;
    chooser->text = text;
    chooser->targets = builder->open_queries;
    for (dmd_query_fields *q : chooser->targets)
        chooser->names.push_back(q->name);
    return chooser;
}

int32_t qb_choose_insert(run_context *rc, qb_builder *builder, int32_t entry)
{
    qb_chooser *chooser = builder->chooser;
    if (!chooser || entry < 0 || entry >= static_cast<int32_t>(chooser->targets.size()))
        return 0;   // nothing chosen: the chooser stays open
    const int32_t ok = qb_insert_text(rc, chooser->targets[static_cast<size_t>(entry)], chooser->text.c_str());
    qb_dismiss_dialog(rc, builder);
    return ok;
}

int32_t qb_choose_cancel(run_context *rc, qb_builder *builder) { return qb_dismiss_dialog(rc, builder); }

int32_t qb_dismiss_dialog(run_context *, qb_builder *builder)
{
    delete builder->chooser;
    builder->chooser = nullptr;
    return 0;
}
