// The query builder: the connected database's tables, views and synonyms by the object kinds
// and owners checked, one table's columns ("*" first), and the chosen names, or a whole
// select statement over them, put into the SELECT text of an open query dialog (asking which
// one when several are open).
//
// The builder has a window, "ymbmt", and its chooser "ymbmq"; the same functions run behind
// their items, and the texts go into the SELECT item of the query dialogs' windows.
//
// Entry points: qb_open, qb_filter_changed, qb_build_lists, qb_table_selected,
// qb_column_selected, qb_update_buttons, qb_insert_select, qb_insert_columns, qb_insert_table,
// qb_insert_text, qb_choose_query, qb_choose_insert, qb_choose_cancel, qb_close_dialog;
// the windows: qb_open_window, qb_window_event, qb_find_open, qb_refresh_targets,
// dmd_dialog_free.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "datamodel.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

// The lists live in the run from the first opening until the builder closes; a reopening
// shows them without asking the database again.
int32_t fetch_objects(run_context *rc, qb_builder *builder, uint32_t flags)
{
    // The old selection goes before the query runs: the indexes in table and selected_columns
    // refer to the lists being replaced, so they must not outlive them, even when the fetch fails.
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
    // With no text or no open dialog the result is 0 and no failure is set here, so the press just
    // has no effect.
    if (text.empty() || builder->open_queries.empty())
        return 0;
    if (builder->open_queries.size() == 1)
        return qb_insert_text(rc, builder->open_queries[0], text.c_str());
    // A result of 1 on this path means the text is waiting in the chooser, not that it has been
    // inserted; qb_choose_insert does that later.
    builder->chooser = qb_choose_query(rc, builder, text.c_str());
    return builder->chooser ? 1 : 0;
}

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// A null state gives a null view, so callers need no check of their own before looking an item up.
ui_view *item(const dlg_state *state, const char *name)
{
    return state ? dmd_item_named(toolkit(state->rc), state->content, name) : nullptr;
}

void show_list(run_context *rc, ui_view *view, const std::vector<std::string> &texts)
{
    if (!view)
        return;
    // The pointers borrow the strings in texts, which must stay unchanged until the list call
    // returns. An empty vector passes a count of 0.
    std::vector<const char *> pointers;
    for (const std::string &t : texts)
        pointers.push_back(t.c_str());
    item_textlist_set_list(rc, view, pointers.data(), static_cast<int32_t>(pointers.size()));
}

// The builder's window shows what the builder holds: the check boxes, both lists and the
// insert buttons' states.
void show_builder(run_context *rc, qb_builder *builder, bool lists)
{
    dlg_state *w = builder->window;
    if (!w)
        return;
    // Callers that changed just the selection or the targets pass false, which leaves the check
    // boxes and both lists as they stand.
    if (lists) {
        for (int32_t bit = 0; bit < 6; ++bit) {
            const std::string name = "cb" + std::to_string(bit + 1);
            ui_view *box = item(w, name.c_str());
            // Bit n of the filter belongs to item "cb" n+1: a filter of 5 (bits 0 and 2) checks
            // cb1 and cb3. After qb_filter_changed has put a flag back, this is what checks that
            // box again.
            const int32_t on = (builder->filter >> bit) & 1;
            if (box && item_checkbox_get(rc, box) != on)
                item_checkbox_set(rc, box, on);
        }
        show_list(rc, item(w, "table_list"), builder->objects);
        show_list(rc, item(w, "column_list"), builder->columns);
    }
    ut_context *tk = toolkit(rc);
    item_set_enabled(tk, item(w, "select_from"), builder->select_from_enabled);
    item_set_enabled(tk, item(w, "columns"), builder->columns_enabled);
    item_set_enabled(tk, item(w, "table"), builder->table_enabled);
}

// A failure a handler met is shown once and goes.
void settle(run_context *rc)
{
    // A failure already shown is not reported twice, but its flags are cleared as well. If they
    // stayed, open_window would take the old failure for its own and set none, and dmd_dialog_free
    // would return the old code.
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
}

void chooser_release(dlg_state *state)
{
    if (!state)
        return;
    // The chooser's window went (its Cancel, its Insert or its closing): the text waits no more.
    if (auto *builder = static_cast<qb_builder *>(state->data); builder && builder->chooser_window == state) {
        // The text is dropped only when the window going is the one the builder still points to.
        // qb_dismiss_dialog and builder_release clear both links first, so this handler then
        // leaves the builder alone.
        builder->chooser_window = nullptr;
        delete builder->chooser;
        builder->chooser = nullptr;
    }
}

// Handles the two buttons of the chooser and passes every other event to the common handler, as it
// does with all events once the record's data has been cleared.
int chooser_events(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    run_context *rc = state->rc;
    auto *builder = static_cast<qb_builder *>(state->data);
    auto *source = reinterpret_cast<ui_view *>(event->word[1]);
    if (event->word[0] == UIEV_BUTTON_PRESSED && builder) {
        if (source == item(state, "insert")) {
            // A negative index means no query is picked: the press is consumed and the chooser
            // stays open for another try.
            const int32_t chosen = item_textlist_get_index(rc, item(state, "query_list"));
            if (chosen >= 0)
                qb_choose_insert(rc, builder, chosen);
            // qb_choose_insert dismisses this window when it inserts, so from here on the code
            // uses the rc copied at the top and no longer touches state.
            settle(rc);
            return 1;
        }
        if (source == item(state, "cancel")) {
            qb_choose_cancel(rc, builder);
            return 1;
        }
    }
    return dlg_item_callback(tk, event, data);
}

// A resource window with its record and event handler, shown as a window of the kind; none
// with the failure pending.
dlg_state *open_window(run_context *rc, const char *resource, int32_t kind, void *data, item_event_fn events,
                       dlg_release_handler_fn release)
{
    // On each failure path the record is freed here but data is not: it stays with the caller,
    // which must delete it. Once the window is open, the release handler takes over that duty.
    ut_context *tk = toolkit(rc);
    dlg_state *state = dlg_state_create(rc);
    if (!state)
        return nullptr;
    state->data = data;
    state->release_handler = release;
    // No item of these windows is an OK, Apply or Cancel of the common handler.
    state->ok_item = state->apply_item = state->cancel_item = -2;
    state->window = shell_load_resource_window(rc, resource);
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!state->content) {
        if (state->window)
            uiwnd(tk, state->window);
        rmem_free(rc, state);
        // A failure set while loading is more exact and is kept; the general resource failure is
        // set when there is none.
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, ERR_KIND_RESOURCE, 1);
        return nullptr;
    }
    // The handler and its record are attached before the window is opened and shown, so events
    // from the content view find a complete state.
    item_view_set_callback(rc, state->content, events, state);
    uivwmt(tk, state->content);
    if (shell_open_window(rc, state->window, kind, nullptr, nullptr, 0, dlg_detach_item_listeners, state, nullptr,
                          nullptr) != 0) {
        uiwnd(tk, state->window);
        rmem_free(rc, state);
        return nullptr;
    }
    uiwnsh(tk, state->window);
    return state;
}

// Runs when the builder's window goes and ends the builder's life. The chooser's window refers to
// the same builder through its data, so it is cut off and closed before the builder is deleted.
void builder_release(dlg_state *state)
{
    if (!state)
        return;
    auto *builder = static_cast<qb_builder *>(state->data);
    if (!builder)
        return;
    // Cleared first so that show_builder, if reached during the closing, returns at once instead
    // of using the window.
    builder->window = nullptr;
    if (dlg_state *chooser = builder->chooser_window) {
        builder->chooser_window = nullptr;
        chooser->data = nullptr;
        dmd_dialog_free(state->rc, chooser);
    }
    qb_close_dialog(state->rc, builder);
}

std::vector<int32_t> selected_entries(run_context *rc, ui_view *list)
{
    int32_t *indexes = nullptr, count = 0;
    item_textlist_get_selected_list(rc, list, &indexes, &count);
    // The index array is copied into the vector and then freed here, so callers own plain values.
    // With a count of 0 the result is empty.
    std::vector<int32_t> out(indexes, indexes + count);
    rmem_free(rc, indexes);
    return out;
}

}  // namespace

// Returns a builder the caller owns and must end with qb_close_dialog, or null when there is no
// store session or the object list cannot be fetched.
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
    // Nothing is selected yet, so this turns all three insert buttons off, even when queries are
    // open.
    qb_update_buttons(rc, builder);
    return builder;
}

// Frees the waiting text along with the builder and accepts null. It closes no window, so a
// chooser window must be cut off from the builder beforehand, as builder_release does.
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
    // The two groups are completed independently: no flags at all become QB_TABLES and QB_OWN,
    // while QB_SYNONYMS alone keeps its kind and gains QB_OWN.
    if (!(flags & (QB_OTHERS | QB_SYSTEM)))
        flags |= QB_OWN;
    return qb_build_lists(rc, builder, flags);
}

int32_t qb_build_lists(run_context *rc, qb_builder *builder, uint32_t flags)
{
    // The mask keeps the six bits that have a check box.
    const int32_t ok = fetch_objects(rc, builder, flags & 0x3f);
    qb_update_buttons(rc, builder);
    // Here 0 means success, unlike the 1 that qb_table_selected and the inserts return. A failure
    // gives the pending code, or 1 when there is no code, so it can never read as success.
    return ok ? 0 : static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1);
}

int32_t qb_table_selected(run_context *rc, qb_builder *builder, int32_t entry)
{
    builder->columns.clear();
    builder->selected_columns.clear();
    // An entry out of range, such as the -1 of an empty selection, deselects the table. That is
    // not a failure: the columns are empty and the result is 1.
    builder->table = entry >= 0 && entry < static_cast<int32_t>(builder->objects.size()) ? entry : -1;
    int32_t ok = 1;
    if (builder->table >= 0) {
        std::vector<std::string> columns;
        ok = dbb_list_table_columns(rc, builder->objects[static_cast<size_t>(entry)].c_str(), &columns);
        // The star takes index 0, so list entry i is the table's column i-1. It is added even when
        // the columns could not be read, which leaves "select *" possible.
        builder->columns.push_back("*");
        builder->columns.insert(builder->columns.end(), columns.begin(), columns.end());
    }
    qb_update_buttons(rc, builder);
    return ok;
}

void qb_column_selected(run_context *rc, qb_builder *builder, std::vector<int32_t> entries)
{
    // Sorting comes first because unique drops adjacent duplicates only, and because it brings the
    // star's index 0 to the front. With four entries in the list, {3, 1, 1, 7} becomes {1, 3}, and
    // {2, 0} becomes {0}.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](int32_t i) { return i < 0 || i >= static_cast<int32_t>(builder->columns.size()); }),
                  entries.end());
    // "*" with others stands for all of them: the selection is the star alone.
    if (entries.size() > 1 && entries.front() == 0)
        entries = {0};
    // What is stored is sorted, free of duplicates and within columns; qb_column_text indexes with
    // it unchecked.
    builder->selected_columns = entries;
    qb_update_buttons(rc, builder);
}

// Empty text stands for no table selected, which qb_insert_select and insert_into_target treat as
// nothing to insert.
std::string qb_table_text(const qb_builder *builder)
{
    return builder->table >= 0 ? builder->objects[static_cast<size_t>(builder->table)] : std::string();
}

std::string qb_column_text(const qb_builder *builder)
{
    std::string text;
    // The names come out in list order, not in the order they were picked: entries {1, 3} of "*",
    // A, B, C give "A, C".
    for (int32_t i : builder->selected_columns) {
        if (!text.empty())
            text += ", ";
        text += builder->columns[static_cast<size_t>(i)];
    }
    return text;
}

// Derives the three states from the targets, the table and the selected columns. It must run again
// after a change to one of these, and show_builder must follow to carry the states to the window.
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
    // Tested here because the joined statement is never empty, so the empty-text check in
    // insert_into_target would let "select  from " through.
    if (table.empty() || columns.empty())
        return 0;
    // With table DEPT and the star selected the text is "select * from DEPT".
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

// Works on the dialog's text item when there is one, and otherwise on the stored text with its own
// selection and caret. Returns 1 when the text went in, or 0 with a failure pending.
int32_t qb_insert_text(run_context *rc, dmd_query_fields *query, const char *text)
{
    if (ui_view *view = query->select_view) {
        ut_context *tk = toolkit(rc);
        ui_tedit_attrs attrs{};
        attrs.mask = 0x4 | 0x8 | 0x40;
        int status = uiteg(tk, view, &attrs);
        // The editable attribute counts only if the attributes were read; a failed read falls
        // through to the toolkit failure below.
        if (status == 0 && !attrs.editable) {
            err_set_pending(rc, ERR_KIND_REPORT, 616);
            return 0;
        }
        // An empty selection takes the text at the caret; a selection is replaced by it.
        int32_t start = attrs.fselect, end = attrs.lselect;
        if (start >= end)
            start = end = attrs.cursorpos;
        const ui_string inserted{const_cast<char *>(text), -1, 0};
        if (status == 0)
            status = uitere(tk, view, start, end, &inserted);
        // The whole text is read back from the item, so query->select matches what the dialog
        // shows rather than being edited in parallel.
        char *now = status == 0 ? item_text_get(rc, view) : nullptr;
        if (status != 0 || !now) {
            // The toolkit's own status is reported if there is one; 13 is used when the calls
            // succeeded but the text could not be read back.
            err_set_pending(rc, ERR_KIND_TOOLKIT, static_cast<uint32_t>(status ? status : 13));
            return 0;
        }
        // The text must be copied before the next line frees it.
        query->select = now;
        fe_free_string(rc, &now);
        // This flag is what makes dmd_query_apply expand and describe the statement again.
        query->select_changed = true;
        uiteno(tk, view);
        return 1;
    }
    if (!query->select_editable) {
        err_set_pending(rc, ERR_KIND_REPORT, 616);
        return 0;
    }
    std::string &sql = query->select;
    // Stored offsets may lie past the end of the text, so they are clamped before replace, which
    // throws on a start beyond the end. For "select a" with selection 7 to 99 the range becomes 7
    // to 8; inserting "b, c" gives "select b, c" with the caret at 11.
    size_t start = std::min(query->selection_start, sql.size());
    size_t end = std::min(query->selection_end, sql.size());
    if (start > end)
        std::swap(start, end);
    if (start == end)
        start = end = std::min(query->caret, sql.size());
    sql.replace(start, end - start, text);
    query->caret = start + std::char_traits<char>::length(text);
    // The selection collapses onto the caret, so a further insert continues right after this one
    // instead of replacing it.
    query->selection_start = query->selection_end = query->caret;
    // The text changed as if typed: the next check describes it again.
    query->select_changed = true;
    return 1;
}

qb_chooser *qb_choose_query(run_context *rc, qb_builder *builder, const char *text)
{
    // One text waits at a time: a new request drops the previous one.
    delete builder->chooser;
    builder->chooser = nullptr;
    auto *chooser = new qb_chooser;
    chooser->text = text;
    // names is filled in the order of targets, so a row index in query_list is also the index into
    // targets that qb_choose_insert uses.
    chooser->targets = builder->open_queries;
    for (dmd_query_fields *q : chooser->targets)
        chooser->names.push_back(q->name);
    // Without a builder window the chooser is just returned, and insert_into_target stores it in
    // the builder. With one, the builder holds it before its window opens.
    if (builder->window) {
        builder->chooser = chooser;
        builder->chooser_window = open_window(rc, "ymbmq", 25, builder, chooser_events, chooser_release);
        if (!builder->chooser_window) {
            // The builder's pointer is cleared before the delete, so no later dismissal frees the
            // chooser a second time.
            builder->chooser = nullptr;
            delete chooser;
            return nullptr;
        }
        show_list(rc, item(builder->chooser_window, "query_list"), chooser->names);
    }
    return chooser;
}

int32_t qb_choose_insert(run_context *rc, qb_builder *builder, int32_t entry)
{
    qb_chooser *chooser = builder->chooser;
    if (!chooser || entry < 0 || entry >= static_cast<int32_t>(chooser->targets.size()))
        return 0;   // nothing chosen: the chooser stays open
    // The insert comes before the dismissal, which deletes the chooser together with its text and
    // targets. The chooser goes even when the insert fails; the result is kept to tell the caller.
    const int32_t ok = qb_insert_text(rc, chooser->targets[static_cast<size_t>(entry)], chooser->text.c_str());
    qb_dismiss_dialog(rc, builder);
    return ok;
}

int32_t qb_choose_cancel(run_context *rc, qb_builder *builder) { return qb_dismiss_dialog(rc, builder); }

int32_t qb_dismiss_dialog(run_context *rc, qb_builder *builder)
{
    if (dlg_state *window = builder->chooser_window) {
        // Both links are cut before the window is freed, so chooser_release finds no builder and
        // the delete below is the single one. Calling this with no chooser open is harmless.
        builder->chooser_window = nullptr;
        window->data = nullptr;
        dmd_dialog_free(rc, window);
    }
    delete builder->chooser;
    builder->chooser = nullptr;
    return 0;
}


qb_builder *qb_find_open(run_context *rc)
{
    ui_window *window = rc->ui_shell ? shell_find_window(rc, 11, nullptr) : nullptr;
    if (!window)
        return nullptr;
    ui_window_attrs attrs{};
    attrs.mask = UIWA_CALLBACK;
    if (uiwng(toolkit(rc), window, &attrs) != 0 || !attrs.user_data)
        return nullptr;
    // The way from a window back to its builder: the callback's user data is the shell's record,
    // and its close_data is the state that open_window handed to shell_open_window.
    auto *state = static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data);
    ui_event ask{};
    // The question is put by calling the handler directly, not by sending an event; it leaves the
    // builder in word[2], or null if the state has none.
    ask.word[0] = 32769;
    qb_window_event(toolkit(rc), &ask, state);
    return reinterpret_cast<qb_builder *>(ask.word[2]);
}

dlg_state *qb_open_window(run_context *rc)
{
    if (!toolkit(rc) || !rc->ui_shell)
        return nullptr;
    if (ui_window *open = shell_find_window(rc, 11, nullptr)) {
        // There is one builder window at a time. A second request raises the existing one and
        // returns null, so a null result does not always mean a failure.
        uiwnra(toolkit(rc), open);
        return nullptr;
    }
    // The dictionary lists are read through the report's store session on the database: a
    // run logged on that has not needed one yet opens it now (one that cannot says why).
    if (!rc->store && rc->database && rc->connect_string && !doc_module_store(rc)) {
        settle(rc);
        return nullptr;
    }
    qb_builder *builder = qb_open(rc, dmd_open_select_list(rc, nullptr));
    if (!builder) {
        settle(rc);
        return nullptr;
    }
    dlg_state *state = open_window(rc, "ymbmt", 11, builder, qb_window_event, builder_release);
    if (!state) {
        // The window never opened, so the builder still belongs to this function and must be freed
        // here, before the failure is shown.
        qb_close_dialog(rc, builder);
        settle(rc);
        return nullptr;
    }
    // Set only once the window exists: show_builder does nothing without it, and qb_choose_query
    // uses it to decide whether to open a chooser window.
    builder->window = state;
    show_builder(rc, builder, true);
    return state;
}

int qb_window_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    auto *builder = state ? static_cast<qb_builder *>(state->data) : nullptr;
    const uintptr_t code = event->word[0];
    // Answered ahead of the builder check, so a state without a builder still gives qb_find_open a
    // definite null.
    if (code == 32769) {
        event->word[2] = reinterpret_cast<uintptr_t>(builder);
        return 1;
    }
    if (!builder)
        return dlg_item_callback(tk, event, data);
    run_context *rc = state->rc;
    auto *source = reinterpret_cast<ui_view *>(event->word[1]);
    int handled = 0;
    if (code == UIEV_CHECKBOX_CHANGED) {
        // The full set is rebuilt from all six boxes, not just the one that changed: cb1 and cb3
        // checked give 1 + 4 = 5.
        uint32_t flags = 0;
        for (int32_t bit = 0; bit < 6; ++bit) {
            const std::string name = "cb" + std::to_string(bit + 1);
            if (item_checkbox_get(rc, item(state, name.c_str())) == 1)
                flags |= 1u << bit;
        }
        shell_busy_set(rc);
        qb_filter_changed(rc, builder, flags);
        // The lists are redrawn too, since the new filter has replaced the objects, emptied the
        // columns and may have put a flag back.
        show_builder(rc, builder, true);
        shell_busy_clear(rc);
        handled = 1;
    } else if (code == UIEV_TLIST_SELECTION && source == item(state, "table_list")) {
        shell_busy_set(rc);
        qb_table_selected(rc, builder, item_textlist_get_index(rc, source));
        show_list(rc, item(state, "column_list"), builder->columns);
        show_builder(rc, builder, false);
        shell_busy_clear(rc);
        handled = 1;
    } else if (code == UIEV_TLIST_SELECTION && source == item(state, "column_list")) {
        const std::vector<int32_t> chosen = selected_entries(rc, source);
        qb_column_selected(rc, builder, chosen);
        // The list is corrected only where the rules changed the choice: picking rows 0 and 2
        // leaves {0}, and row 2 must lose its highlight.
        if (builder->selected_columns != chosen)
            item_textlist_set_range(rc, source, builder->selected_columns.data(),
                                    static_cast<int32_t>(builder->selected_columns.size()));
        show_builder(rc, builder, false);
        handled = 1;
    } else if (code == UIEV_BUTTON_PRESSED) {
        // Query dialogs may have opened or closed since the last event, so the targets are
        // gathered afresh before an insert uses their pointers.
        builder->open_queries = dmd_open_select_list(rc, nullptr);
        if (source == item(state, "select_from"))
            qb_insert_select(rc, builder), handled = 1;
        else if (source == item(state, "columns"))
            qb_insert_columns(rc, builder), handled = 1;
        else if (source == item(state, "table"))
            qb_insert_table(rc, builder), handled = 1;
        else if (source == item(state, "dismiss")) {
            // Closing the window can release the builder through builder_release, so the handler
            // returns without using builder or state again.
            dmd_dialog_free(rc, state);
            return 1;
        }
    }
    if (handled) {
        // Failures set by the builder's functions are shown here, once the action is complete, so
        // those functions need not report them.
        settle(rc);
        return 1;
    }
    return dlg_item_callback(tk, event, data);
}

// open_queries and a chooser's targets are plain pointers to the dialogs' fields. This has to run
// while a closing dialog's fields still exist; passing them as closing leaves that dialog out of
// the new list.
void qb_refresh_targets(run_context *rc, const dmd_query_fields *closing)
{
    qb_builder *builder = qb_find_open(rc);
    if (!builder)
        return;
    // A waiting text's targets may be going: the chooser goes first.
    if (builder->chooser)
        qb_dismiss_dialog(rc, builder);
    builder->open_queries = dmd_open_select_list(rc, closing);
    // When the last target goes, all three buttons turn off; the table and column selection stays
    // as it was.
    qb_update_buttons(rc, builder);
    show_builder(rc, builder, false);
}

// Accepts a null state. The result tells whether a failure is pending at the end, including one
// set before the call, and not whether a window was closed.
int32_t dmd_dialog_free(run_context *rc, dlg_state *state)
{
    if (state)
        dlg_detach_item_listeners(rc, state);
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code) : 0;
}
