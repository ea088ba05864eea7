// The query sequences of a block: EXECUTE_QUERY and COUNT_QUERY with their triggers, the
// fetch of rows in arrays into records (recovering from busy rows and from tables that
// cannot give a row address), and the last query's bound values kept as SQL literals.
#include <algorithm>
#include <cstring>

#include "ict.h"
#include "ifksql.h"
#include "ifbkf.h"
#include "ifkzqn.h"
#include "iffix.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iftbf_status.h"

// Takes a block from typed criteria to fetched records. ifzenq_enter_query loops over the
// operator's actions and hands an execute to iftmnu_execute_query, which builds the statement,
// lets a trigger or the default select open the cursor, and then replaces the block's old records.
// Rows travel from the cursor into rt.pending in batches, and iftmnu_fetch_record moves them one
// at a time into rt.records. The steps share the block's runtime, above all query_status,
// rows_taken and the persistent bits. A successful iftmnu_prepare_query leaves a statement pushed
// for a block with a table, and whoever called it must pop it.
ifz_operator ifz_operator_answers = {nullptr, nullptr, nullptr};

namespace {

ifkzqn_node *query_cursor(ifbk *block) { return &block->runtime->cursors[IFBK_QUERY_CURSOR]; }

} // namespace

void ifzenq_set_query_mode(pifgc c, ifbk *block, int32_t on)
{
    ifbk_runtime &rt = *block->runtime;
    // The flag exchange below is its own inverse, so a repeated call with the same mode must stop
    // here; otherwise it would give the items back the settings of the other mode.
    if (rt.query_mode == on) return;
    rt.query_mode = on;
    // The run is in query state while its block holds criteria: the status line shows it, and
    // triggers and mouse moves follow the query-state rules.
    if (ifxc *run = c->current_run) run->query_state = on;
    iftbf_request_status_update(c, IFTBF_QUERY);
    // Items are entered and edited by their query settings while the block is in query mode.
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        // Exchanges two flag bits and leaves the others alone. With flags 0x28, the two calls
        // below turn 0x20 into 0x1000 and 0x8 into 0x10, giving 0x1010; the same calls on 0x1010
        // give 0x28 again when the mode ends.
        auto swap = [i](uint32_t a, uint32_t b) {
            const uint32_t f = i->iffi_flg;
            i->iffi_flg = (f & ~(a | b)) | ((f & a) ? b : 0) | ((f & b) ? a : 0);
        };
        swap(0x20, 0x1000);
        swap(0x8, 0x10);
    }
    // Then every item's type learns of the mode, in ring order.
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->set_query_mode) t->set_query_mode(c, i);
}

// Returns 0 with the block in query mode and its query record empty, or 1 with the mode off when
// no item can hold a criterion. Calling it while the mode is already on is legitimate: the mode
// setter does nothing then, and the call just clears what was typed.
int32_t ifzenq_start_query_mode(pifgc c, ifbk *block)
{
    bool any = false;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        any = any || ((i->iffi_flg & IFFI_BASE_TABLE) && !(i->iffi_flg & (IFFI_NOT_CRITERION | IFFI_ROWID)));
    if (!any) {
        ifzmsg_issue(c, 75);
        ifzenq_set_query_mode(c, block, 0);
        return 1;
    }
    ifzenq_set_query_mode(c, block, 1);
    // The query record starts empty: the operator's criteria are typed into it afresh.
    block->runtime->query_record.values.assign(static_cast<size_t>(block->runtime->item_count), iffr_value{});
    return 0;
}

void ifzenq_save_criteria(pifgc, ifbk *block)
{
    block->runtime->saved_criteria = block->runtime->query_record.values;
}

// Starting the mode empties the query record, so the saved values must go in after it. With
// nothing saved yet, the record stays empty.
void ifzenq_restore_criteria(pifgc c, ifbk *block)
{
    ifzenq_start_query_mode(c, block);
    if (!block->runtime->saved_criteria.empty()) block->runtime->query_record.values = block->runtime->saved_criteria;
}

// Returns through result 0 when a query was executed, and 1 when the operator left or the block
// has no item to query by. The form's mode and the run's validation unit are put back on every way
// out, because the loop ends only by its condition or a break.
void ifzenq_enter_query(pifgc c, int32_t *result, ifbk *block)
{
    ifkcom_state *form = ifkcom_form_state(c);
    ifxc *run = c->current_run;
    const int32_t mode = form ? form->form_mode : 0;
    if (form) form->form_mode = 3;
    // While the loop runs the block is the unit: criteria are neither validated nor do they fire
    // the item and record triggers.
    const int32_t unit = run ? run->validation_unit : 0;
    if (run) run->validation_unit = IFFM_UNIT_BLOCK;
    int32_t status = ifzenq_start_query_mode(c, block);
    while (status == 0) {
        // The installed callback has first say, then the run's own key handling if it has a frame.
        // With neither there is nobody to ask, so the answer is 32, the exit command, which ends
        // the loop at once.
        const int32_t action = ifz_operator_answers.next_action
                                   ? ifz_operator_answers.next_action(c, block, ifz_operator_answers.data)
                               : run && run->frames ? ifzent_query_action(c, block)
                                     : 32;
        if (action == 32) {
            ifzmsg_issue(c, 48);
            ifzenq_set_query_mode(c, block, 0);
            status = 1;
            break;
        }
        // The action values are the command codes of ifmi.h: clearing or deleting the record and
        // clearing the block all just empty the criteria. A code that no branch takes is ignored
        // and the next action is asked for.
        if (action == 62 || action == 63 || action == 69) {
            ifzenq_start_query_mode(c, block);
        } else if (action == 76) {
            ifzenq_restore_criteria(c, block);
        } else if (action == 77) {
            ifmc_show_working(c, nullptr);
            // The criteria are saved before the query runs, since a failing query turns the mode
            // off and the restore that follows starts from an empty record.
            ifzenq_save_criteria(c, block);
            const int32_t executed = iftmnu_execute_query(c, block, 0);
            ifmc_clear_busy(c);
            if (executed == 0) break;
            ifzenq_restore_criteria(c, block);
            if (executed == 2)
                ifzmsg_issue(c, 48);
            else if (executed == 5 || executed == 6)
                ifzmsg_issue(c, 35);
            else if (executed != 39 && executed != 2000)
                ifzmsg_issue(c, 46);
        } else if (action == 80) {
            ifmc_show_working(c, nullptr);
            ifzenq_save_criteria(c, block);
            iftmnu_count_query(c, block);
            ifmc_clear_busy(c);
            ifzenq_restore_criteria(c, block);
        }
    }
    if (run) run->validation_unit = unit;
    if (form) form->form_mode = mode;
    if (result) *result = status;
}

// On 0, a block with a table has its statement still on the stack for the select or count that
// follows. On any other result nothing is left there, so the caller must not pop.
int32_t iftmnu_prepare_query(pifgc c, ifbk *block, int32_t for_update, int32_t nowait, int32_t count)
{
    ifbk_runtime &rt = *block->runtime;
    // Picks the statement form, with a count first and a view next. For example, for_update
    // without nowait on an ordinary table gives 4, which becomes query_kind 2 below; a plain query
    // gives 2 and kind 0.
    const int32_t number = count ? 3 : rt.view ? 6 : for_update ? (nowait ? 5 : 4) : 2;
    // Locking is refused for a view, as well as for a block whose records may not change. This
    // happens before any trigger fires or any statement is begun.
    if (for_update && (rt.view || !(rt.marks & IFBK_RECORDS_MAY_CHANGE))) {
        ifzmsg_issue(c, rt.view ? 56 : 68);
        return 1;
    }
    // This trigger fires before the statement is built from the query record, while the one with
    // code 87 fires once the text exists.
    if (ifbk_fire(c, block, 85) > 0) return 39;
    if (rt.idy & IFBK_HAS_TABLE) {
        ifksql_select_columns(c, &rt.select, block);
        if (ifksql_begin_statement(c, 2048, 1024) != 0) return 7;
        const int32_t status = ifksql_build(c, number, &rt.select, &rt.select, block, &rt.query_record);
        if (status) {
            ifksql_pop_statement(c);
            return status;
        }
        rt.query_kind = number == 3 ? 4 : number == 6 ? 1 : (number == 4 || number == 5) ? 2 : 0;
        const char *text = nullptr;
        ifksql_end_statement(c, &text);
        if (iftmnu_last_query *last = iftmnu_last(c)) last->text = text ? text : "";
    }
    if (ifbk_fire(c, block, 87) > 0) {
        // The statement was already begun above, so a failure this late has to take it off the
        // stack again.
        if (rt.idy & IFBK_HAS_TABLE) ifksql_pop_statement(c);
        return 39;
    }
    return 0;
}

// The cursor must go through prepare, bind, start and define in that order, and the first step
// that fails ends the sequence with its status. The statement stays pushed either way; the callers
// pop it.
int32_t iftmnu_default_select(pifgc c, ifbk *block, ifkzqn_node *cursor)
{
    ifbk_runtime &rt = *block->runtime;
    // The comma expressions issue the message and return the value after it. Without a table there
    // is nothing to select from by default, so only an ON-SELECT trigger could have served the
    // block.
    if (!(rt.idy & IFBK_HAS_TABLE)) return ifzmsg_issue(c, 219, "ON-SELECT"), 39;
    if (!ifkzqn_connected(c)) return ifzmsg_issue(c, 342), 1;
    if (rt.select.count == 0) return ifzmsg_issue(c, 279), 1;
    const char *text = nullptr;
    ifksql_end_statement(c, &text);
    int32_t status = ifkzqn_prepare_statement(c, cursor, text, 0, IFKZ_KIND_QUERY, IFKZ_MODE_OWNED, IFKZ_OPEN_QUERY);
    if (status) return status;
    ifkr binds{};
    binds.source = block;
    binds.ifkr_flg = IFKR_QUERY_BINDS;
    if ((status = ifkzqn_bind_selector(c, cursor, &binds)) != 0) return status;
    if ((status = iftmnu_record_bound_values(c, block)) != 0) return status;
    int32_t rows = 0, error = 0;
    if ((status = ifkzqn_cursor_start(c, cursor, &rows, &error)) != 0) return status;
    // Query mode ends here only once the cursor has started. A failure before this point leaves
    // the mode on, and iftmnu_execute_query switches it off.
    ifzenq_set_query_mode(c, block, 0);
    ifksql_select_columns(c, &rt.select, block);
    return ifkzqn_define_selector(c, cursor, &rt.select, 1);
}

int32_t iftmnu_execute_query(pifgc c, ifbk *block, uint32_t options)
{
    ifbk_runtime &rt = *block->runtime;
    const int32_t for_update = (options & IFMI_FOR_UPDATE) != 0, nowait = (options & IFMI_NO_WAIT) != 0;
    int32_t status = iftmnu_prepare_query(c, block, for_update, nowait, 0);
    if (status) {
        ifzenq_set_query_mode(c, block, 0);
        return status;
    }
    // A result of zero or more stands in place of the default select, with zero meaning success. A
    // negative result is what lets the default select run.
    const int32_t on_select = ifbk_fire(c, block, 59);
    if (on_select >= 0)
        status = on_select;
    else
        status = iftmnu_default_select(c, block, query_cursor(block));
    if (status) {
        ifzenq_set_query_mode(c, block, 0);
        if (rt.idy & IFBK_HAS_TABLE) ifksql_pop_statement(c);
        return status;
    }
    return iftmnu_after_select(c, block, options);
}

// Needs an opened query and, for a block with a table, the statement iftmnu_prepare_query pushed.
// Returns 0 as soon as the block holds at least one record, even if the last fetch ended with
// another result.
int32_t iftmnu_after_select(pifgc c, ifbk *block, uint32_t options)
{
    ifbk_runtime &rt = *block->runtime;
    ifbk_fire(c, block, 74);
    // The value for a locking query contains bit 0x8, which ifxc_create_queried_record tests to
    // mark the new records as locked.
    rt.persistent |= (options & IFMI_FOR_UPDATE) ? 0x409 : IFBK_QUERY_OPEN;
    // These must be cleared before the first fetch: a leftover query_status would make
    // ifkint_fetch_records return without fetching, and a leftover rows_taken would hide the first
    // rows of the new cursor.
    rt.query_status = 0;
    rt.rows_taken = 0;
    rt.fetched = 0;
    // The records the query replaces leave the insert and update lists with them: posting must
    // never reach a record that is gone.
    for (const std::vector<ifrc_record *> *list : {&rt.records, &rt.pending})
        for (ifrc_record *r : *list) {
            // The single | is needed so that both removals run; || would skip the update list once
            // the insert list had matched. A record found in both still lowers the changed count
            // by just one.
            if ((unsigned(ifrc_list_remove(rt.inserts, r)) | unsigned(ifrc_list_remove(rt.updates, r))) && rt.changed > 0) --rt.changed;
            delete r;
        }
    rt.records.clear();
    rt.pending.clear();
    rt.current = nullptr;
    int32_t status = ifkint_fetch_records(c, block);
    // Popped before the status is looked at, so a failing first fetch does not leave the statement
    // on the stack.
    if (rt.idy & IFBK_HAS_TABLE) ifksql_pop_statement(c);
    if (status != 0 && status != ICCD_NO_MORE_ROWS) return status;
    // Show as many records as the block displays, or every row with ALL.
    const bool all = options & IFMI_ALL_RECORDS;
    // One less than the array size, but at least one: a size of 11 shows 10 records, and sizes 1
    // and 0 both show 1.
    const int32_t shown = rt.array_size > 1 ? rt.array_size - 1 : 1;
    ifrc_record *first = nullptr;
    const int32_t result = ifrg_fetch_records(c, block, all ? 0 : shown, &first);
    // Taking rows leaves rt.current on the last one taken, so it is set back to the first record.
    if (!rt.records.empty()) rt.current = rt.records.front();
    return rt.records.empty() ? result : 0;
}

// Returns 0, the end of rows or the status that could not be recovered. Being busy and lacking a
// row address are dealt with inside the loop, which then executes the same cursor again.
int32_t ifkzqn_execute_with_recovery(pifgc c, ifbk *block, ifkzqn_node *cursor, int32_t rows, int32_t *error,
                                     int32_t *processed, int32_t report)
{
    ifbk_runtime &rt = *block->runtime;
    int32_t attempts = 0;
    for (;;) {
        const int32_t status = ifkzqn_cursor_execute(c, cursor, rows, error, processed, 1);
        if (status == ICCD_BUSY) {
            ++attempts;
            // The first busy result is retried without a word; the operator is asked at the
            // second, fourth and every later even attempt. Any answer but 1 gives up.
            if (attempts % 2 == 0 && ifz_ask_keep_waiting(c, attempts) != 1) return ICCD_BUSY;
            cursor->record->pending |= IFKZ_EXECUTE;
            continue;
        }
        // Testing rt.view keeps this to a single rewrite: it is set below, so a second status 27
        // is returned as an error instead of looping.
        if (status == 27 && !rt.view) {
            // The table cannot give a row address: query it as a view from now on.
            rt.view = 1;
            rt.query_kind = 1;
            iftmnu_last_query *last = iftmnu_last(c);
            // The text is copied out first because the same cursor is prepared anew from it
            // further down.
            std::string text(cursor->record->text, static_cast<size_t>(cursor->record->length));
            const size_t at = text.find(",ROWID");
            // Six blanks take the place of the six characters of ",ROWID", so the rest of the
            // statement keeps its positions and its length.
            if (at != std::string::npos) text.replace(at, 6, "      ");
            if (last) last->text = text;
            ifksql_select_columns(c, &rt.select, block);
            ifkzqn_prepare_statement(c, cursor, text.c_str(), static_cast<int32_t>(text.size()), IFKZ_KIND_QUERY,
                                     IFKZ_MODE_OWNED, IFKZ_OPEN_QUERY);
            ifkzqn_define_selector(c, cursor, &rt.select, 1);
            ifkr binds{};
            binds.source = block;
            binds.ifkr_flg = IFKR_QUERY_BINDS;
            ifkzqn_bind_selector(c, cursor, &binds);
            cursor->record->pending |= IFKZ_EXECUTE;
            continue;
        }
        if (status != 0 && status != ICCD_NO_MORE_ROWS && report) ifkzqn_note_database_error(c);
        return status;
    }
}

int32_t ifkint_fetch_records(pifgc c, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    // A status left by an earlier batch stops further fetching. The end of rows counts as success
    // with nothing added, and any other leftover status gives 1.
    if (rt.query_status != 0) return rt.query_status == ICCD_NO_MORE_ROWS ? 0 : 1;
    const int32_t on_fetch = ifbk_fire(c, block, 50);
    if (on_fetch > 0 && (rt.idy & IFBK_HAS_TABLE)) {
        // A fetch trigger that failed over the block's table leaves the database's word on it
        // for the error report.
        ifbk_take_db_error(c, nullptr);
        ifbk_record_failure(c);
    }
    // A trigger that ran, whether it worked or failed, replaces the default fetch; a negative
    // result goes on to it.
    if (on_fetch >= 0) return on_fetch;
    if ((rt.idy & IFBK_DATABASE) && !(rt.idy & IFBK_HAS_TABLE)) return ifzmsg_issue(c, 219, "ON-FETCH"), 39;
    return ifkint_default_fetch(c, block, rt.array_size);
}

// Appends one batch of new records to rt.pending. The batch that reaches the end of the rows still
// returns 0 if it brought any, while rt.query_status keeps the end so that the next call stops.
int32_t ifkint_default_fetch(pifgc c, ifbk *block, int32_t count)
{
    ifbk_runtime &rt = *block->runtime;
    ifkzqn_node *cursor = query_cursor(block);
    int32_t error = 0, total = 0;
    const int32_t status = ifkzqn_execute_with_recovery(c, block, cursor, count, &error, &total, 1);
    rt.query_status = status;
    if (status != 0 && status != ICCD_NO_MORE_ROWS) return status;
    if (total <= rt.rows_taken) return status;
    // The cursor reports a running total, not the size of the batch. With 10 rows taken and a
    // total of 17, 7 records are made and rows_taken becomes 17.
    const int32_t fresh = total - rt.rows_taken;
    rt.rows_taken = total;
    // The records first, then the rows into them in one pass over the fetch buffers; a record
    // that could not be made ends the rows at the ones before it.
    const size_t before = rt.pending.size();
    int32_t made = 0;
    while (made < fresh && ifxc_create_queried_record(c, block) == 0) ++made;
    // The address into rt.pending is worked out after all records are pushed, since a push can
    // move the vector's storage. If the copy fails, only this batch is deleted; records still
    // waiting from before stay.
    if (int32_t s = ifkzqn_copy_rows(c, &rt.select, made, rt.pending.data() + before, block)) {
        for (size_t k = before; k < rt.pending.size(); ++k) delete rt.pending[k];
        rt.pending.resize(before);
        return s;
    }
    if (made < fresh) {
        // Storing the failure in query_status keeps later calls from fetching past the rows that
        // found no record.
        rt.query_status = 2;
        return 2;
    }
    ifkzqn_release_long_buffer(c, block);
    ifrc_buffer_trim(c, block);
    return 0;
}

int32_t ifxc_create_queried_record(pifgc c, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    auto *record = new (std::nothrow) ifrc_record;
    if (!record) return 1;
    // The row goes straight into the block's record buffer, where the fetch writes its values.
    if (!ifrc_buffer_attach(c, block, record, true, static_cast<uint32_t>(rt.item_count)) ||
        record->values.size() != static_cast<size_t>(rt.item_count))
        record->values.resize(static_cast<size_t>(rt.item_count));
    // A fetched row stands as valid until it is changed; a query FOR UPDATE has locked its
    // rows already, so changing one needs no second lock.
    record->flags = IFRC_FROM_DATABASE | IFRC_VALID | ((rt.persistent & 0x8) ? IFRC_LOCKED : 0);
    // The field has 16 bits, so the level is held to 0 to 65535 rather than wrapping: 70000 is
    // stored as 65535.
    record->lock_savepoint = static_cast<uint16_t>(std::clamp(c->savepoints, 0, 0xFFFF));
    rt.pending.push_back(record);
    return 0;
}

int32_t iftmnu_post_change_all(pifgc c, ifbk *block, ifrc_record *record)
{
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        const size_t slot = static_cast<size_t>(i->iffi_fdn);
        // An item whose slot lies outside the record, or whose value is empty, fires nothing.
        if (slot >= record->values.size() || record->values[slot].text.empty()) continue;
        const int32_t s = ifbk_fire(c, block, 63, i);
        if (s > 1) return s;
    }
    return 0;
}

// Returns 0 with one more record in rt.records and rt.current on it, 1 when no row is left, or the
// status of a failed fetch or trigger. Batches are fetched only when rt.pending runs dry.
int32_t iftmnu_fetch_record(pifgc c, ifbk *block, int32_t)
{
    ifbk_runtime &rt = *block->runtime;
    for (;;) {
        if (rt.pending.empty()) {
            if (rt.query_status != 0) {
                rt.persistent &= ~IFBK_QUERY_OPEN;
                return 1;
            }
            const int32_t s = ifkint_fetch_records(c, block);
            if (s != 0 && s != ICCD_NO_MORE_ROWS) return s;
            if (rt.pending.empty()) {
                rt.persistent &= ~IFBK_QUERY_OPEN;
                ifbk_fire(c, block, 44);
                return 1;
            }
        }
        ifrc_record *record = rt.pending.front();
        rt.pending.erase(rt.pending.begin());
        // The record joins the block and becomes current before the triggers fire, so that they
        // work on this row.
        rt.records.push_back(record);
        rt.current = record;
        int32_t status = iftmnu_post_change_all(c, block, record);
        if (status == 0) {
            const int32_t post_query = ifbk_fire(c, block, 72);
            status = post_query > 0 ? post_query : 0;
        }
        if (status == 1) {
            // The row was rejected: the next one is tried.
            rt.records.pop_back();
            delete record;
            rt.current = rt.records.empty() ? nullptr : rt.records.back();
            continue;
        }
        if (status) return status;
        ++rt.fetched;
        return 0;
    }
}

int32_t iftmnu_default_count(pifgc c, ifbk *block, int32_t *result)
{
    ifbk_runtime &rt = *block->runtime;
    // The count cursor is opened on first use and kept in the runtime for later counts.
    if (!rt.count_cursor.record) {
        int32_t status = 0;
        if (ifkzqn_open_cursor(c, &rt.count_cursor, 0, &status) != 0) return ifzmsg_issue(c, 35), status;
    }
    const char *text = nullptr;
    ifksql_end_statement(c, &text);
    ifkr binds{};
    binds.source = block;
    binds.ifkr_flg = IFKR_QUERY_BINDS;
    int32_t count = 0, error = 0;
    int16_t indicator = 0;
    int32_t status = ifkzqn_select_into(c, &rt.count_cursor, text, 0, &binds, &count, 4, &indicator, &error, UPI_INTEGER);
    if (status == 0) status = iftmnu_record_bound_values(c, block);
    if (status) {
        ifkzqn_note_database_error(c);
        ifzmsg_issue(c, 35);
        return status;
    }
    // Kept in the runtime as well as returned, since iftmnu_count_query may read it when a trigger
    // did the counting.
    rt.query_hits = count;
    if (result) *result = count;
    return 0;
}

// Query mode is off on return whatever the outcome; ifzenq_enter_query brings it back by restoring
// the criteria.
int32_t iftmnu_count_query(pifgc c, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    int32_t status = iftmnu_prepare_query(c, block, 0, 0, 1);
    if (status == 0) {
        const int32_t on_count = ifbk_fire(c, block, 47);
        int32_t count = 0;
        if (on_count >= 0) {
            status = on_count;
            count = rt.fetched ? rt.fetched : rt.query_hits;
        } else if (!ifkzqn_connected(c)) {
            status = ifzmsg_issue(c, 342);
        } else {
            status = iftmnu_default_count(c, block, &count);
        }
        if (status == 0) {
            if (count == 1)
                ifzmsg_issue(c, 351);
            else
                ifzmsg_issue(c, 71, count);
        }
        // Inside the branch for a successful prepare, as only then is a statement on the stack,
        // and reached even if the count itself failed.
        if (rt.idy & IFBK_HAS_TABLE) ifksql_pop_statement(c);
    }
    ifzenq_set_query_mode(c, block, 0);
    return status;
}

// ---- the last query's bound values

size_t iftmnu_literal(pifgc c, char *buffer, size_t size, const char *value, size_t length, int32_t datatype,
                      int32_t bind_class)
{
    if (size == 0) return 0;
    std::string out;
    if (!value) {
        out = "''";
    } else if (bind_class == 1 || bind_class == 5) {
        out = "'";
        // Quotes inside the value are doubled so that the literal stays one string: O'Neil becomes
        // 'O''Neil'.
        for (size_t i = 0; i < length; ++i) {
            out += value[i];
            if (value[i] == '\'') out += '\'';
        }
        out += "'";
    } else if (bind_class == 2 || bind_class == 3) {
        out.assign(value, length);
    } else if (bind_class == 12) {
        // The same mask formats the text and is written into the to_date call, so the literal
        // reads back as it was printed.
        const char *mask = datatype == ICT_DATE ? "DD-MM-YYYY"
                           : datatype == ICT_DATETIME ? "DD-MM-YYYY HH24:MI:SS"
                                                      : "DD-MM-YY";
        uint8_t internal[8];
        char text[64] = "";
        if (icts_text_to_date(c->common, value, length, "YYYYMMDDHH24MISS", internal) == 0)
            icts_date_to_text(c->common, text, sizeof text, mask, internal, datatype);
        out = std::string("to_date('") + text + "','" + mask + "')";
    }
    // A literal that does not fit its buffer is left out whole rather than cut inside a quote.
    if (out.size() >= size) out.clear();
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return out.size();
}

// Rebuilds the list from the used bind slots, ordered by their first bind number so that the
// literals follow the binds of the statement. With no binds, both the literals and the offsets
// stay empty.
int32_t iftmnu_record_bound_values(pifgc c, ifbk *block)
{
    iftmnu_last_query *last = iftmnu_last(c);
    if (!last) return ifzmsg_issue(c, 65), 7;
    last->literals.clear();
    last->offsets.clear();
    std::vector<const ifbk_bind_slot *> slots;
    for (const ifbk_bind_slot &slot : block->runtime->binds)
        if (slot.used && slot.count) slots.push_back(&slot);
    std::sort(slots.begin(), slots.end(), [](const ifbk_bind_slot *a, const ifbk_bind_slot *b) { return a->first < b->first; });
    if (slots.empty()) return 0;
    last->offsets.push_back(0);
    char literal[256];
    for (const ifbk_bind_slot *slot : slots)
        for (int32_t k = 0; k < slot->count; ++k) {
            const int32_t cls = slot->datatype >= 0 && slot->datatype < ICT_TYPE_COUNT
                                    ? ict_conversion_table[slot->datatype].type_class
                                    : 1;
            const size_t n = iftmnu_literal(c, literal, sizeof literal, slot->values[k].data(), slot->values[k].size(),
                                            slot->datatype, cls);
            last->literals.append(literal, n);
            last->offsets.push_back(static_cast<uint32_t>(last->literals.size()));
        }
    // The leading entry was only a placeholder and now receives the number of literals; each later
    // entry is where its literal ends. Literals of 5 and 3 characters give {2, 5, 8}. One left out
    // for its length repeats the offset before it.
    last->offsets[0] = static_cast<uint32_t>(last->offsets.size() - 1);
    return 0;
}

// A default action runs only from inside its own ON- trigger: the trigger of the kind for the
// block and item (the item's own, else its block's, else the form's) when a frame of the run
// runs it, with top_only only the top frame.
const ifzmac_trigger_entry *iftmnu_trigger_in_frames(pifgc c, ifxc *run, int32_t kind, ifbk *block, iffi_item *item,
                                                     int32_t top_only)
{
    if (!run) return nullptr;
    const ifzmac_trigger_entry *trigger = nullptr;
    // The first level that has the trigger settles the search. If the item has its own and only
    // the block's is running, the result is null.
    if (item) trigger = iffm_find_trigger_entry(c, item->triggers, item->trigger_count, kind, 0);
    if (!trigger && block) trigger = iffm_find_trigger_entry(c, block->triggers, block->trigger_count, kind, 0);
    if (!trigger && run->form) trigger = iffm_find_trigger_entry(c, run->form->triggers, run->form->trigger_count, kind, 0);
    if (!trigger) return nullptr;
    // Frames are matched by the address of the trigger entry, not by its kind, and top_only ends
    // the walk after the first frame.
    for (const ifmc *frame = run->frames; frame; frame = top_only ? nullptr : frame->below)
        if (frame->trigger == trigger) return trigger;
    return nullptr;
}
