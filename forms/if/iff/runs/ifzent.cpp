// The navigation state machine: the nested form, block, record and item levels through which
// the cursor enters and leaves, their PRE- and POST- triggers by the form's validation unit,
// the starting place the cursor returns to after a failure, and the abort when it cannot.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ifbkf.h"
#include "iffix.h"
#include "ifrlf.h"
#include "ifkcu_window.h"
#include "ifkzqn.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "item_events.h"
#include "item_types.h"
#include "iw.h"
#include "iffrf_values.h"

namespace {

constexpr int32_t kAborted = 2003;

// Trigger kinds of the levels.
constexpr int32_t kPreBlock = 77, kPostBlock = 62, kPreRecord = 86,
                  kPostRecord = 73, kPreTextItem = 88, kPostTextItem = 75, kWhenCreateRecord = 102,
                  kWhenRemoveRecord = 105;

ifmi *step_in_hand(ifxc *run) { return run->frames->hifmi_cmi; }

int32_t unit(ifxc *run) { return run->validation_unit ? run->validation_unit : IFFM_UNIT_ITEM; }

ifrc_record *mutable_record(const void *record) { return static_cast<ifrc_record *>(const_cast<void *>(record)); }

// The number of the run's current record in its block (0 when it has none there).
int32_t record_number(const ifxc *run)
{
    const ifbk_runtime *rt = run->block ? run->block->runtime : nullptr;
    if (!rt || !run->record) return 0;
    for (const int32_t n : {run->record_number, rt->current_number})
        if (n > 0 && size_t(n) <= rt->records.size() && rt->records[size_t(n - 1)] == run->record) return n;
    for (size_t k = 0; k < rt->records.size(); ++k)
        if (rt->records[k] == run->record) return int32_t(k + 1);
    return 0;
}

// The first row that keeps the run's current record on the block's screen (0: the rows stay),
// so that a record the cursor goes to is the one the operator sees.
int32_t top_keeping_current(const ifxc *run)
{
    const ifbk *block = run->block;
    const int32_t n = record_number(run);
    if (!block || !block->runtime || n <= 0) return 0;
    const int32_t f = block->window.first > 0 ? block->window.first : 1;
    const int32_t l = f + (block->window.count > 0 ? block->window.count : 1) - 1;
    const int32_t count = int32_t(block->runtime->records.size());
    const int32_t top = n < f ? n : n > l ? n + f - l : count < l ? std::max(count + f - l, 1) : f;
    return top == f ? 0 : top;
}

ifrc_record *current_record(ifbk *block)
{
    return block && block->runtime ? block->runtime->current : nullptr;
}

// A fresh record after a place in the block's list (at the end without one); WHEN-CREATE-RECORD
// runs for it. None when the block keeps no records or the trigger refused it.
ifrc_record *create_record(pifgc c, ifbk *block, ifrc_record *after)
{
    const auto &list = block->runtime->records;
    // New records are made mostly after the last one: the search runs from the end.
    const auto at = std::find(list.rbegin(), list.rend(), after);
    return ifrg_create_record_at(c, block, after, at == list.rend() ? int32_t(list.size()) : int32_t(list.rend() - at), 1);
}

void remove_record(pifgc c, ifbk *block, ifrc_record *record)
{
    ifbk_runtime *rt = block->runtime;
    ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kWhenRemoveRecord, block, nullptr);
    const auto at = std::find(rt->records.begin(), rt->records.end(), record);
    ifrg_remove_record(c, block, record, int32_t(at - rt->records.begin()) + 1);
    if (!rt->current && !rt->records.empty()) rt->current = rt->records.back();
}

// An untouched new record: nothing was typed into it and it came from no query.
bool untouched(const ifrc_record *record) { return record && !(record->flags & (IFRC_CHANGED | IFRC_FROM_DATABASE)); }

// Gives a block without records (or with one untouched record) a fresh one.
int32_t fill_block(pifgc c, ifbk *block)
{
    ifbk_runtime *rt = block->runtime;
    if (!rt) return 0;
    if (rt->records.size() == 1 && untouched(rt->records.front())) remove_record(c, block, rt->records.front());
    if (!rt->records.empty()) return 0;
    // Coarser validation units show a block's whole window of records from the start.
    return iftbf_fill_block(c, block, unit(c->current_run) >= IFFM_UNIT_BLOCK, 1);
}

// The next or previous record of the block for Next_record and Previous_record; at the end a
// new record, unless the last one is untouched (message 31).
int32_t aim_record(pifgc c, ifxc *run, ifbk *block, int32_t forward)
{
    ifbk_runtime *rt = block->runtime;
    if (!rt || !rt->current) return 1;
    auto &list = rt->records;
    const auto found = std::find(list.rbegin(), list.rend(), rt->current);
    size_t n = found == list.rend() ? list.size() : size_t(list.rend() - found) - 1;
    if (forward) {
        // At the last record of an open query the next row is fetched.
        if (n + 1 == list.size() && (rt->persistent & IFBK_QUERY_OPEN)) {
            ifrc_record *here = rt->current;
            const int32_t fetched = iftmnu_fetch_record(c, block, 1);
            rt->current = here;
            if (fetched > 1) return 1;
        }
        if (n + 1 < list.size()) return run->target_record = list[n + 1], 0;
        if (untouched(rt->current)) return ifzmsg_issue(c, 31), 1;
        if (!ifbkf_operation_allowed(c, block, 0, 1)) return 1;
        ifrc_record *record = create_record(c, block, rt->current);
        if (!record) return 1;
        rt->current = list[n];
        return run->target_record = record, 0;
    }
    if (n == 0) return 1;
    run->target_record = list[n - 1];
    return 0;
}

// EXECUTE_QUERY in a block: the block's records become the rows of the query, and the cursor
// goes to the first of them (a fresh record when there are none).
void query_block(pifgc c, ifxc *run, ifbk *block)
{
    ifbk_runtime *rt = block->runtime;
    if (!rt || !ifbkf_operation_allowed(c, block, 1, 1)) return;
    const int32_t status = iftmnu_execute_query(c, block, 0);
    rt->persistent |= IFBK_COORDINATED;
    if (status == 2)
        ifzmsg_issue(c, 48);
    else if (status == 5)
        ifzmsg_issue(c, 35);
    else if (status != 0 && status != 1 && status != 36 && status != 39)
        ifzmsg_issue(c, 51);
    // The records the cursor came from are gone with the query.
    run->target_record = rt->records.empty() ? nullptr : rt->records.front();
    run->start_record = run->target_record;
    run->failure_block = nullptr;
    run->target_item = nullptr;
}

// ENTER_QUERY in a block: the modal loop of query mode runs until the operator executes a
// query or leaves it; after a query the cursor goes to its first record, after a cancel back to
// the record it came from. The step becomes Enter_query again, so that an Exit that cancelled the
// loop does not leave the form; when the input ran out it stays Exit.
void enter_query(pifgc c, ifxc *run, ifbk *block, ifmi *step)
{
    ifbk_runtime *rt = block->runtime;
    if (!rt || !ifbkf_operation_allowed(c, block, 1, 1)) return;
    ifrc_record *was = rt->current;
    iffi_item *was_item = run->start_item;
    int32_t status = 1;
    ifzenq_enter_query(c, &status, block);
    run->record = nullptr;
    run->item = nullptr;
    run->record_number = 0;
    if (run->input_ended) {
        ifmi_recode(step, IFMI_EXIT, IFMI_NO_VALIDATE);
        run->target_block = nullptr;
        return;
    }
    ifmi_recode(step, IFMI_ENTER_QUERY, 0);
    if (status == 0) {
        rt->persistent |= IFBK_COORDINATED;
        run->target_record = rt->records.empty() ? nullptr : rt->records.front();
        run->start_record = run->target_record;
        run->failure_block = nullptr;
        run->target_item = nullptr;
        return;
    }
    // A query that found nothing has taken the block's records with it.
    const bool kept = std::find(rt->records.begin(), rt->records.end(), was) != rt->records.end();
    run->target_record = kept ? was : rt->records.empty() ? nullptr : rt->records.front();
    run->target_item = kept ? was_item : nullptr;
}

// A step that discards the block's changes (its flags ask the save question) with changes
// pending in the block: Yes posts and commits them first, No lets the step drop them, Cancel
// keeps the block as it is. True when the step is not to be carried out.
bool keeps_block(pifgc c, ifxc *run, ifmi *step)
{
    ifbk *block = run->block;
    if (!(step->ifmi_flg & IFMI_DISCARDS_CHANGES) || (step->ifmi_flg & IFMI_NO_VALIDATE) || !block->runtime ||
        !block->runtime->changed)
        return false;
    const int32_t answer = ifz_ask_save_changes(c, block, step->ifmi_flg);
    if (answer < 0) {
        c->result = 1;
        ifzent_target_failure_or_start(c);
        return true;
    }
    if (answer == 1 && ifkcom_post_and_commit(c, 1) != 0) {
        ifzent_target_failure_or_start(c);
        return true;
    }
    return false;
}

// Enter validates the unit at once; a failure elsewhere than the cursor sends it there.
bool enter_validates(pifgc c, ifxc *run)
{
    int32_t status = 0;
    switch (unit(run)) {
    case IFFM_UNIT_ITEM:
        status = ifzexe_validate_item(c, IFMC_INTERACTIVE, 0, !(run->flags & IFXC_DEFER_REQUIRED));
        break;
    case IFFM_UNIT_RECORD: status = ifzexe_validate_record(c, IFMC_INTERACTIVE, 0); break;
    case IFFM_UNIT_BLOCK: status = ifzexe_validate_block(c, 1); break;
    default: status = ifzexe_validate_form(c, 1); break;
    }
    if (!status) return false;
    return ifzent_target_failure_or_start(c) == 0;
}

// Commit_form validates the whole form first; a failure elsewhere than the cursor sends it there.
bool enter_validates_form(pifgc c)
{
    if (!ifzexe_validate_form(c, 1)) return false;
    return ifzent_target_failure_or_start(c) == 0;
}

// What the operator put into the current item's widget (typed, pasted) is a change of its
// record before the question whether there are changes to save is asked.
void take_pending_edit(pifgc c, ifxc *run)
{
    if (run && run->item) iwit_commit_current(c, run->item);
}

// Clear_form: with changes pending the commit word decides (DO_COMMIT commits, NO_COMMIT
// does not, otherwise the operator is asked); unless the commit happened the form's changes
// are rolled back, to the form's savepoint or with FULL_ROLLBACK completely; then every block
// is emptied and the cursor goes to the first navigation block. True when the cursor moves.
bool clear_form(pifgc c, ifxc *run, ifmi *step)
{
    iffm *form = run->form;
    if (!form) return false;
    take_pending_edit(c, run);
    const uint32_t flags = step->ifmi_flg;
    const int32_t answer = ifkcom_changes_pending(c, nullptr) ? ifz_ask_save_changes(c, nullptr, flags) : 0;
    if (answer < 0) return false;
    bool committed = false;
    if (answer == 1) {
        if (enter_validates_form(c)) return true;
        if (ifkcom_post_and_commit(c, 1) != 0) return ifzent_target_failure_or_start(c) == 0;
        committed = true;
    }
    if (!committed && !(flags & IFMI_NO_ROLLBACK)) iftbf_rollback(c, form, (flags & IFMI_FULL_ROLLBACK) ? 1 : 0);
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next) {
        iftbf_clear_block(c, b, 1, 1);
        // An emptied detail shows its master's records again when it is next entered.
        if (b->runtime) b->runtime->persistent &= ~IFBK_COORDINATED;
    }
    run->target_block = form->first_navigation ? form->first_navigation : ifkupd_first_enterable_block(c, form->blocks);
    run->target_record = nullptr;
    run->target_item = nullptr;
    run->start_record = nullptr;
    run->failure_block = nullptr;
    step->ifmi_flg |= IFMI_NO_VALIDATE;
    return true;
}

// A step that leaves the block and discards changes, without leaving unvalidated, and an exit
// that names its commit mode as a number (EXIT_FORM's): the save question or the commit mode
// comes before it.
bool asks_before_leaving(const ifmi *step)
{
    if (step->ifmi_ccd == IFMI_EXIT && step->ifmi_arg && step->ifmi_arg->ifma_typ == IFMA_NUMBER) return true;
    return (step->ifmi_flg & IFMI_DISCARDS_CHANGES) && (step->ifmi_flg & IFMI_LEAVE_BLOCK) &&
           !(step->ifmi_flg & IFMI_NO_VALIDATE);
}

// Leaving the form with changes pending: the exit's commit word decides (DO_COMMIT commits,
// NO_COMMIT does not, otherwise the operator is asked); changes not committed are rolled back,
// to the form's savepoint or with FULL_ROLLBACK completely, and with NO_ROLLBACK not at all.
// True when the cursor stays in the form (the question was cancelled or the commit failed).
bool stays_on_exit(pifgc c, ifxc *run, ifmi *step)
{
    if (run->form) take_pending_edit(c, run);
    if (!run->form || !ifkcom_changes_pending(c, nullptr)) return false;
    const uint32_t flags = step->ifmi_flg;
    const int32_t answer = ifz_ask_save_changes(c, nullptr, flags);
    if (answer < 0) {
        c->result = 1;
        return ifzent_target_failure_or_start(c) == 0;
    }
    if (answer == 1) {
        if (enter_validates_form(c)) return true;
        return ifkcom_post_and_commit(c, 1) != 0 && ifzent_target_failure_or_start(c) == 0;
    }
    if (!(flags & IFMI_NO_ROLLBACK)) iftbf_rollback(c, run->form, (flags & IFMI_FULL_ROLLBACK) ? 1 : 0);
    return false;
}

// Delete_record: a queried record is locked and goes onto the block's delete list for the next
// commit, a new one is simply dropped; the cursor goes to the record that took its place (the
// query's next row when the window shows the last one fetched; the one before at the end, a
// fresh one when none is left). True when the cursor must move.
bool delete_current_record(pifgc c, ifxc *run, ifbk *block)
{
    ifbk_runtime *rt = block ? block->runtime : nullptr;
    if (!rt || !rt->current || rt->query_mode) return false;
    if (rt->permissions & IFBK_NO_DELETE) return ifzmsg_issue(c, 27), false;
    ifrc_record *record = rt->current;
    const bool queried = record->flags & IFRC_FROM_DATABASE;
    if (queried && ifkupd_begin_change(c, block, record, nullptr, 1, 1, 0) != 0) return false;
    auto &list = rt->records;
    // A window that shows the last record fetched takes the query's next row first, so that the
    // cursor goes on to it rather than back.
    const int32_t first = block->window.first > 0 ? block->window.first : 1;
    const int32_t last = first + (block->window.count > 0 ? block->window.count : 1) - 1;
    if (last >= int32_t(list.size()) && (rt->persistent & IFBK_QUERY_OPEN)) {
        iftmnu_fetch_record(c, block, 1);
        rt->current = record;
    }
    const auto at = std::find(list.begin(), list.end(), record);
    const size_t n = size_t(at - list.begin());
    ifrc_record *next = n + 1 < list.size() ? list[n + 1] : n > 0 ? list[n - 1] : nullptr;
    ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kWhenRemoveRecord, block, nullptr);
    if (queried)
        ifrg_remove_record_deleted(c, block, record, int32_t(n) + 1);
    else
        ifrg_remove_record(c, block, record, int32_t(n) + 1);
    if (!next) next = create_record(c, block, nullptr);
    rt->current = next;
    run->target_record = next;
    run->target_item = nullptr;
    run->frames->hifmi_cmi->ifmi_flg |= IFMI_NO_VALIDATE;
    return true;
}

// Validates the items from one after `from` up to, not including, `to`, making each current;
// every failure goes back to the starting place. 2003 when that aborts, else 0.
int32_t validate_between(pifgc c, ifxc *run, iffi_item *from, iffi_item *to)
{
    iffi_item *const was = run->item;
    int32_t status = 0;
    for (iffi_item *i = from ? from->next : nullptr; i && i != to && i != from && status != kAborted; i = i->next) {
        run->item = i;
        if (ifzexe_validate_item(c, IFMC_INTERACTIVE, 0, !(run->flags & IFXC_DEFER_REQUIRED)) &&
            ifzent_back_to_start(c) == kAborted)
            status = kAborted;
    }
    run->item = was;
    return status;
}

// Validates the record the cursor is leaving: 0 valid, 2003 aborted, else 1 (the cursor goes
// back to its starting place).
int32_t record_leaves(pifgc c, ifmi *step)
{
    if (step->ifmi_flg & IFMI_NO_VALIDATE) return 0;
    if (ifzexe_validate_record(c, IFMC_INTERACTIVE, 0) == 0) return 0;
    return ifzent_back_to_start(c) == kAborted ? kAborted : 1;
}

// A step's first argument as a number (0 without one) or as a text (none without one).
int32_t number_arg(const ifmi *step)
{
    return step->ifmi_arg && step->ifmi_arg->ifma_typ == IFMA_NUMBER ? step->ifmi_arg->number : 0;
}
const char *text_arg(const ifmi *step)
{
    return step->ifmi_arg && step->ifmi_arg->ifma_typ == IFMA_TEXT ? step->ifmi_arg->text : nullptr;
}

// A block of the form by its name in any letter case.
ifbk *iffi_named_block(pifgc c, const iffm *form, const char *name)
{
    std::string upper(name);
    for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    ifbk *b = nullptr;
    return form && iffi_find_block_by_name(c, form, upper.c_str(), upper.size(), &b, nullptr) == 0 ? b : nullptr;
}

} // namespace

int32_t ifzent_run_steps(pifgc c)
{
    for (;;) {
        if (const int32_t status = ifzmac_run_queue(c)) return status;
        ifmi *step = step_in_hand(c->current_run);
        if (step->ifmi_ccd != IFMI_KEY_NOT_AVAILABLE) return 0;
        // A key that is no function here: the operator is shown the key that lists the keys.
        if (const char *key = ifrg_key_text(c, 35))
            ifzmsg_issue(c, 18, key);
        else
            ifzmsg_issue(c, 29);
    }
}

int32_t ifzent_item_commands(pifgc c)
{
    ifxc *run = c->current_run;
    for (;;) {
        if (run->target_top_record && run->block) ifzent_set_top_record(c, run->block, run->target_top_record);
        run->target_top_record = 0;
        const int32_t status = ifzent_run_steps(c);
        ifmi *step = step_in_hand(run);
        if (status == 2002) {
            // The scripted input ran out: the operator leaves the runtime.
            run->input_ended = 1;
            ifmi_recode(step, IFMI_EXIT, IFMI_NO_VALIDATE);
            run->target_block = nullptr;
            return 0;
        }
        if (status) return status;
        // Between two commands no value is in use: the records read back since go out again.
        if (run->form)
            for (ifbk *b = run->form->blocks; b; b = b->next == run->form->blocks ? nullptr : b->next)
                ifrc_buffer_trim(c, b);
        ifbk *block = run->block;
        if ((step->ifmi_ccd == IFMI_NEXT_ITEM || step->ifmi_ccd == IFMI_PREVIOUS_ITEM) && ifkupd_navigation_wrap(c, block, run, step) == 2013)
            continue;
        int32_t wrapped = 0;
        switch (step->ifmi_ccd) {
        case IFMI_NEXT_ITEM:
            run->target_item = iffrf_next_navigable_item(c, block, run->item, &wrapped);
            run->target_record = run->record;
            return 0;
        case IFMI_PREVIOUS_ITEM:
            run->target_item = iffrf_previous_navigable_item(c, block, run->item);
            run->target_record = run->record;
            return 0;
        case IFMI_UP:
        case IFMI_DOWN:
        case IFMI_NEXT_RECORD:
        case IFMI_PREVIOUS_RECORD:
            if (aim_record(c, run, block, step->ifmi_ccd == IFMI_NEXT_RECORD || step->ifmi_ccd == IFMI_DOWN)) continue;
            if (step->ifmi_ccd == IFMI_UP || step->ifmi_ccd == IFMI_DOWN) {
                run->target_item = run->item;
                return 0;
            }
            run->target_item = nullptr;
            if (step->ifmi_flg & IFMI_FROM_PREVIOUS_ITEM) {
                // Previous_item into the record before: its last navigable item.
                iffi_item *first = iffrf_first_navigable_item(c, block), *i = first;
                for (int32_t guard = 0; first && guard < 10000; ++guard) {
                    iffi_item *next = iffrf_next_navigable_item(c, block, i, &wrapped);
                    if (wrapped || next == i) break;
                    i = next;
                }
                run->target_item = i;
            }
            return 0;
        case IFMI_BLOCK_MENU: {
            // Block_menu: the block the operator chooses from the list of blocks; none chosen,
            // the cursor stays.
            ifbk *b = ifz_choose_block(c);
            if (!b || b == block) continue;
            run->target_block = b;
            run->target_record = nullptr;
            run->target_item = nullptr;
            return 0;
        }
        case IFMI_NEXT_BLOCK:
        case IFMI_PREVIOUS_BLOCK: {
            ifbk *b = step->ifmi_ccd == IFMI_NEXT_BLOCK ? ifkupd_next_navigation_block(c, block)
                                           : ifkupd_previous_navigation_block(c, block);
            if (b == block) {
                ifzmsg_issue(c, step->ifmi_ccd == IFMI_NEXT_BLOCK ? 309 : 308);
                continue;
            }
            run->target_block = b;
            run->target_record = nullptr;
            run->target_item = nullptr;
            return 0;
        }
        case IFMI_SCROLL_UP:
        case IFMI_SCROLL_DOWN: {
            // A page of the block's window: the window moves, the cursor goes with it. A scroll
            // of the block's bar names its block, the new top record and the cursor's record.
            int32_t first = 0, number = 0;
            if (const ifma *named = step->ifmi_arg; named && named->ifma_typ == IFMA_TEXT) {
                const ifma *top = named->ifma_nxt, *to = top ? top->ifma_nxt : nullptr;
                std::string name = named->text ? named->text : "";
                name = name.substr(0, name.find('.'));
                if (iffi_named_block(c, run->form, name.c_str()) != block) continue;
                if (top && top->ifma_typ == IFMA_NUMBER) first = top->number;
                if (to && to->ifma_typ == IFMA_NUMBER) number = to->number;
            }
            ifrc_record *record = step->ifmi_ccd == IFMI_SCROLL_UP ? ifkcu_scroll_up_target(c, block, &first, &number)
                                                       : ifkcu_scroll_down_target(c, block, &first, &number);
            block->window.first = first;
            if (!record || record == run->record) continue;
            run->target_record = record;
            run->target_item = run->item;
            return 0;
        }
        case IFMI_GO_RECORD:
        case IFMI_LAST_RECORD:
        case IFMI_FIRST_RECORD: {
            // GO_RECORD n, LAST_RECORD and FIRST_RECORD; GO_RECORD below 1 goes to the first
            // record and fails.
            const int32_t n = step->ifmi_ccd == IFMI_FIRST_RECORD ? 1 : step->ifmi_ccd == IFMI_LAST_RECORD ? 0x7fffffff : number_arg(step);
            ifrc_record *node = nullptr;
            int32_t number = 0, walked = 0;
            if (n < 1) {
                node = block->runtime && !block->runtime->records.empty() ? block->runtime->records.front() : nullptr;
                c->result = 1;
                run->frames->status = 1;
            } else {
                ifzent_record_by_number(c, n, &node, &number, &walked);
                if (step->ifmi_ccd == IFMI_LAST_RECORD) run->frames->status = 0, c->result = 0;
            }
            if (!node || node == run->record) continue;
            run->target_record = node;
            run->target_item = run->item;
            return 0;
        }
        case IFMI_GO_BLOCK: {
            const char *name = text_arg(step);
            ifbk *b = name && *name ? iffi_named_block(c, run->form, name) : nullptr;
            if (!b) {
                ifzmsg_issue(c, 54, name ? name : "");
                continue;
            }
            if (!iffrf_first_navigable_item(c, b)) {
                ifzmsg_issue(c, 15);
                continue;
            }
            if (b == block) continue;
            run->target_block = b;
            run->target_record = nullptr;
            run->target_item = nullptr;
            return 0;
        }
        case IFMI_MOUSE: {
            // The operator's click on an item of a record, queued by the item's view: the
            // cursor goes to that item and record.
            const char *name = text_arg(step);
            const ifma *second = step->ifmi_arg ? step->ifmi_arg->ifma_nxt : nullptr;
            const int32_t number = second && second->ifma_typ == IFMA_NUMBER ? second->number : 0;
            iffih item = nullptr;
            if (!name || iffi_find_item(c, run->form, name, std::strlen(name), &item, nullptr, 0) != 0 || !item) continue;
            ifbk *b = iffix_item_block(c, item);
            if (!b || !b->runtime || !(item->iffi_flg & IFFI_DISPLAYED) || number < 1 ||
                size_t(number) > b->runtime->records.size())
                continue;
            ifrc_record *node = b->runtime->records[size_t(number - 1)];
            if (item == run->item && node == run->record) continue;
            if (b != block) run->target_block = b;
            run->target_record = node;
            run->target_item = item;
            return 0;
        }
        case IFMI_VALIDATE: {
            // A change an item's view queued while the cursor was elsewhere: once the cursor
            // has reached the item and record it is carried out there.
            const char *name = text_arg(step);
            const ifma *record_arg = step->ifmi_arg ? step->ifmi_arg->ifma_nxt : nullptr;
            const ifma *number_node = record_arg ? record_arg->ifma_nxt : nullptr;
            const ifma *text_node = number_node ? number_node->ifma_nxt : nullptr;
            iffih item = nullptr;
            if (!name || !record_arg || !number_node ||
                iffi_find_item(c, run->form, name, std::strlen(name), &item, nullptr, 0) != 0 || !item)
                continue;
            ifbk *b = iffix_item_block(c, item);
            const int32_t number = record_arg->number;
            if (!b || !b->runtime || number < 1 || size_t(number) > b->runtime->records.size()) continue;
            iw_apply_item_action(c, item, b->runtime->records[size_t(number - 1)], number_node->number,
                                 text_node && text_node->ifma_typ == IFMA_TEXT ? text_node->text : nullptr);
            continue;
        }
        case IFMI_GO_ITEM: {
            const char *name = text_arg(step);
            iffih item = nullptr;
            if (!name || iffi_find_item(c, run->form, name, std::strlen(name), &item, nullptr, 0) != 0 || !item) continue;
            ifbk *b = iffix_item_block(c, item);
            if (block->runtime && block->runtime->query_mode && b != block) {
                ifzmsg_issue(c, 218);
                continue;
            }
            if (!(item->iffi_flg & IFFI_DISPLAYED)) {
                c->result = 2;
                run->frames->status = 2;
                run->failure_code = 107;
                continue;
            }
            if (item->kind_word == IFFI_DISPLAY_ITEM || item->kind_word == IFFI_CHART_ITEM) {
                ifzmsg_issue(c, 263, item->name);
                continue;
            }
            if (item == run->item) continue;
            if (b && b != block) {
                run->target_block = b;
                run->target_record = nullptr;
            } else {
                run->target_record = run->record;
            }
            run->target_item = item;
            return 0;
        }
        case IFMI_NEXT_KEY: {
            iffi_item *key = block->runtime && (block->runtime->idy & IFBK_HAS_TABLE)
                                 ? iffrf_next_key_item(c, block, run->item)
                                 : nullptr;
            if (!key) {
                ifzmsg_issue(c, block->runtime && block->runtime->query_mode ? 63 : 24);
                continue;
            }
            run->target_item = key;
            run->target_record = run->record;
            return 0;
        }
        case IFMI_EXIT:
            run->target_block = nullptr;
            return 0;
        case IFMI_COMMIT:
            // Commit_form: the form is validated, then its changes are posted and committed; a
            // failure sends the cursor where it happened.
            take_pending_edit(c, run);
            if (enter_validates_form(c)) return 0;
            if (ifkcom_post_and_commit(c, 1) != 0 && ifzent_target_failure_or_start(c) == 0) return 0;
            continue;
        case IFMI_POST:
            // POST: the same, without the commit; the rows written wait in the transaction.
            take_pending_edit(c, run);
            if (enter_validates_form(c)) return 0;
            if (ifkcom_post_and_commit(c, 0) != 0 && ifzent_target_failure_or_start(c) == 0) return 0;
            continue;
        case IFMI_DELETE_RECORD:
            if (delete_current_record(c, run, block)) return 0;
            continue;
        case IFMI_CLEAR_FORM:
            if (clear_form(c, run, step)) return 0;
            continue;
        case IFMI_CREATE_RECORD: {
            ifbk_runtime *rt = block->runtime;
            if (!rt || (rt->query_mode) || !ifbkf_operation_allowed(c, block, 0, 1)) continue;
            ifrc_record *record = create_record(c, block, rt->current);
            if (!record) continue;
            run->target_record = record;
            run->target_item = nullptr;
            return 0;
        }
        case IFMI_ENTER:
            if (enter_validates(c, run)) return 0;
            continue;
        case IFMI_ENTER_QUERY:
        case IFMI_EXECUTE_QUERY:
            return 0;
        case IFMI_EDIT: {
            // Edit_field: the current text item's text in the editor, at the place the step
            // gives (x, y, width, height) or centred in the item's window.
            int32_t place[4] = {0, 0, 0, 0};
            int32_t k = 0;
            for (const ifma *a = step->ifmi_arg; a && k < 4; a = a->ifma_nxt) place[k++] = a->number;
            iw_edit_current_item(c, place[0], place[1], place[2], place[3]);
            continue;
        }
        case IFMI_DISPLAY_ERROR:
            // Display_error: the last database error with its statement and the message shown.
            ifkint_show_last_error(c);
            continue;
        case IFMI_PRINT:
            // Print: the window the operator works in goes to the printer.
            icvba_print_window(c, nullptr, 0, 0);
            continue;
        case IFMI_SHOW_KEYS:
            // Show_keys: the key list of the runtime's key bindings, narrowed to this place;
            // the keyboard goes back to the item after it.
            ittb_key_list_window(c->common, 4, 1, iftsf_keys_list_refresh, c, 0);
            iw_return_focus(c);
            continue;
        default:
            if (c->navigation_step) c->navigation_step(c, step, c->navigation_data);
            continue;
        }
    }
}

int32_t ifzent_query_action(pifgc c, ifbk *block)
{
    ifxc *run = c->current_run;
    ifbk_runtime &rt = *block->runtime;
    run->block = block;
    run->record = &rt.query_record;
    run->record_number = 1;
    if (!run->item || iffix_item_block(c, run->item) != block) {
        // The first item that takes a criterion, else the first navigable one.
        iffi_item *first = iffrf_first_navigable_item(c, block), *i = first;
        int32_t wrapped = 0;
        while (i && !((i->iffi_flg & IFFI_BASE_TABLE) && !(i->iffi_flg & (IFFI_NOT_CRITERION | IFFI_ROWID)))) {
            i = iffrf_next_navigable_item(c, block, i, &wrapped);
            if (wrapped || i == first) i = nullptr;
        }
        run->item = i ? i : first;
    }
    for (;;) {
        const int32_t status = ifzent_run_steps(c);
        // What the operator typed reaches the query record before the action reads it.
        if (run->item) iwit_commit_current(c, run->item);
        if (status == 2002 || status == -60) {
            run->input_ended = 1;
            return 32;
        }
        if (status) return 32;
        ifmi *step = step_in_hand(run);
        int32_t wrapped = 0;
        switch (step->ifmi_ccd) {
        case IFMI_NEXT_ITEM:
        case IFMI_PREVIOUS_ITEM: {
            iffi_item *to = step->ifmi_ccd == IFMI_NEXT_ITEM ? iffrf_next_navigable_item(c, block, run->item, &wrapped)
                                                : iffrf_previous_navigable_item(c, block, run->item);
            if (to) run->item = to;
            continue;
        }
        case IFMI_MOUSE: {
            // A click on an item of the query record moves the cursor there; other places
            // cannot be reached while criteria are entered.
            const char *name = text_arg(step);
            iffih item = nullptr;
            if (name && iffi_find_item(c, run->form, name, std::strlen(name), &item, nullptr, 0) == 0 && item &&
                iffix_item_block(c, item) == block && (item->iffi_flg & IFFI_DISPLAYED))
                run->item = item;
            continue;
        }
        case IFMI_EXIT:
        case IFMI_CLEAR_RECORD:
        case IFMI_DELETE_RECORD:
        case IFMI_CLEAR_BLOCK:
        case IFMI_ENTER_QUERY:
        case IFMI_EXECUTE_QUERY:
        case IFMI_COUNT_QUERY:
            return step->ifmi_ccd;
        case IFMI_SHOW_KEYS:
            ittb_key_list_window(c->common, 4, 1, iftsf_keys_list_refresh, c, 0);
            iw_return_focus(c);
            continue;
        default:
            // Anything else is not for enter-query mode: the loop passes it over.
            continue;
        }
    }
}

namespace {

// A target set apart from where the cursor is: the level must be left to reach it.
bool elsewhere(const void *target, const void *current) { return target && target != current; }

// A level that leaves: a failure while leaving after the input ran out ends the run.
int32_t leaving_failed(ifxc *run, ifmi *step)
{
    if (!run->input_ended) return 0;
    step->ifmi_ccd = IFMI_FORM_ABORTED;
    return kAborted;
}

} // namespace

void ifzent_target_start(pifgc c)
{
    ifxc *run = c->current_run;
    run->target_block = run->start_block;
    run->target_record = run->start_record;
    run->target_item = run->start_item;
    run->target_top_record = 0;
}

int32_t ifzent_target_failure_or_start(pifgc c)
{
    ifxc *run = c->current_run;
    run->flags |= IFXC_REDISPLAY;
    iffi_item *item = nullptr;
    if (run->failure_block) {
        item = run->failure_item ? run->failure_item : iffrf_first_navigable_item(c, run->failure_block);
        if (item && !(item->iffi_flg & IFFI_ENABLED)) item = nullptr;
    }
    if (item) {
        run->target_block = run->failure_block;
        run->target_record = run->failure_record;
        run->target_item = item;
        run->failure_block = nullptr;
    } else if (run->start_block) {
        run->failure_block = nullptr;
        ifzent_target_start(c);
    } else {
        run->target_block = nullptr;
        run->target_record = nullptr;
        run->target_item = nullptr;
    }
    if (!run->start_block) return 1;
    if (!run->target_block) return 0;
    if (run->block && run->block != run->target_block) return 0;
    if (run->record && run->record != run->target_record) return 0;
    if (run->item && run->item != run->target_item) return 0;
    return 1;
}

int32_t ifzent_back_to_start(pifgc c)
{
    ifxc *run = c->current_run;
    const bool had_target = run->target_block != nullptr;
    if (ifzent_target_failure_or_start(c) == 0) {
        std::snprintf(c->message_buffer, 1024, "%s",
                      run->target_block ? "Form aborted: can't get back to starting place"
                                        : "Form aborted: failure prevents leaving the form");
        return kAborted;
    }
    if (had_target) return 0;
    // The operator was leaving the form: asked whether to leave anyway.
    const int32_t answer = ifz_ask(c, ifz_message_text(c, run->pending_name ? 2539 : 2515), 1);
    return answer == 1 ? kAborted : 0;
}

void ifzent_give_up_entry(pifgc c, ifmi *step)
{
    const uint32_t owned = step->ifmi_flg & IFMI_OWNS_ARGUMENTS;
    if (ifzent_target_failure_or_start(c) == 1) {
        ifxc *run = c->current_run;
        run->target_block = nullptr;
        run->start_block = nullptr;
        ifmi_recode(step, IFMI_EXIT, owned);
    } else {
        ifmi_recode(step, IFMI_RETURN_TO_START, owned);
    }
}

int32_t ifzent_fire_enter_trigger(pifgc c, ifmi *step, int32_t kind)
{
    if (!(step->ifmi_flg & IFMI_NOT_ENTERED)) return 0;
    ifxc *run = c->current_run;
    const int32_t r = ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kind, run->block, run->item);
    if (r == 0) {
        step->ifmi_flg &= ~IFMI_NOT_ENTERED;
        return 0;
    }
    run->top_status = r;
    if (run->block) ifzent_give_up_entry(c, step);
    step->ifmi_ccd = IFMI_NOOP;
    return r;
}

int32_t ifzent_fire_leave_trigger(pifgc c, ifmi *step, int32_t kind)
{
    if (step->ifmi_flg & IFMI_NOT_ENTERED) return 0;
    ifxc *run = c->current_run;
    const int32_t r = ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kind, run->block, run->item);
    if (r == 0) {
        step->ifmi_flg |= IFMI_NOT_ENTERED;
        return 0;
    }
    run->top_status = r;
    ifz_set_result(c, r);
    if (run->block) return ifzent_back_to_start(c) == kAborted ? kAborted : r;
    return r == 2 ? kAborted : r;
}

int32_t ifzent_item_level(pifgc c, ifmi *)
{
    ifxc *run = c->current_run;
    ifmi *step = step_in_hand(run);
    step->ifmi_flg |= IFMI_NOT_ENTERED;
    run->item = run->target_item;
    run->target_item = nullptr;
    const bool text_item = run->item && run->item->kind_word == IFFI_TEXT_ITEM;
    for (;;) {
        int32_t refused = 0;
        if (unit(run) == IFFM_UNIT_ITEM)
            ifrc_save_position(c, run->block, mutable_record(run->record), record_number(run), run->item);
        if (unit(run) == IFFM_UNIT_ITEM && text_item) refused = ifzent_fire_enter_trigger(c, step, kPreTextItem);
        if (!refused) {
            run->start_block = run->block;
            if (!run->target_top_record) run->target_top_record = top_keeping_current(run);
            run->start_record = run->record;
            run->start_item = run->item;
            if (const ifrc_marked_unit *marked = ifrc_unit_state(c); marked && !marked->marked) ifrc_restore_current_record(c);
            if (int32_t s = ifzent_item_commands(c)) return s;
            step = step_in_hand(run);
        }
        int32_t left = 0;
        if (unit(run) == IFFM_UNIT_ITEM && !refused)
            left = current_record(run->block) ? ifzent_leave_item(c, step)
                   : text_item                ? ifzent_fire_leave_trigger(c, step, kPostTextItem)
                                              : 0;
        if (left == 0) {
            run->announced_item = nullptr;
            step->ifmi_flg &= ~IFMI_NOT_ENTERED;
            run->item = nullptr;
            return 0;
        }
        if (left == kAborted || leaving_failed(run, step)) {
            step->ifmi_ccd = IFMI_FORM_ABORTED;
            return kAborted;
        }
    }
}

int32_t ifzent_record_level(pifgc c, ifmi *)
{
    ifxc *run = c->current_run;
    ifbk *block = run->block;
    ifmi *step = step_in_hand(run);
    step->ifmi_flg |= IFMI_NOT_ENTERED;
    if (!run->target_record) run->target_record = current_record(block);
    if (block->runtime) {
        // The register keeps the record's number too, which the status line shows.
        auto *record = mutable_record(run->target_record);
        const auto &list = block->runtime->records;
        const auto at = std::find(list.begin(), list.end(), record);
        iftbf_set_record(c, record, at == list.end() ? 0 : int32_t(at - list.begin()) + 1);
    } else {
        run->record = run->target_record;
    }
    run->target_record = nullptr;
    bool entered = true;
    for (;;) {
        if (entered) {
            if (!run->target_item) {
                run->target_item = iffrf_first_navigable_item(c, block);
                if (run->target_item && unit(run) == IFFM_UNIT_ITEM && block->items &&
                    validate_between(c, run, block->items, run->target_item) == kAborted) {
                    step->ifmi_ccd = IFMI_FORM_ABORTED;
                    return kAborted;
                }
            }
            if (!run->target_item && run->start_block == block) run->target_item = run->start_item;
            if (unit(run) <= IFFM_UNIT_RECORD && ifzent_fire_enter_trigger(c, step, kPreRecord)) {
                step->ifmi_flg |= IFMI_NO_VALIDATE;
                entered = false;
            } else if (unit(run) == IFFM_UNIT_RECORD) {
                ifrc_save_position(c, block, mutable_record(run->record), record_number(run), nullptr);
            }
            if (entered && !run->target_item) {
                ifzmsg_issue(c, 15);
                ifzent_give_up_entry(c, step);
                step->ifmi_flg |= IFMI_NO_VALIDATE;
                entered = false;
            }
        }
        while (entered) {
            if (int32_t s = ifzent_item_level(c, step)) return s;
            step = step_in_hand(run);
            if ((step->ifmi_flg & (IFMI_LEAVE_RECORD | IFMI_LEAVE_BLOCK)) ||
                elsewhere(run->target_record, run->record) || elsewhere(run->target_block, run->block))
                break;
            // Next_item passes over items it does not enter: they are validated all the same.
            if (step->ifmi_ccd == IFMI_NEXT_ITEM && unit(run) == IFFM_UNIT_ITEM && run->target_item &&
                validate_between(c, run, run->start_item, run->target_item) == kAborted) {
                step->ifmi_ccd = IFMI_FORM_ABORTED;
                return kAborted;
            }
        }
        int32_t left = 0;
        if (unit(run) <= IFFM_UNIT_RECORD) {
            left = record_leaves(c, step);
            if (left == 0) left = ifzent_fire_leave_trigger(c, step, kPostRecord);
            if (left == 0) left = record_leaves(c, step);
        }
        if (left == 0) break;
        if (left == kAborted || leaving_failed(run, step)) {
            step->ifmi_ccd = IFMI_FORM_ABORTED;
            return kAborted;
        }
        // The cursor stays in the record, at its starting item; its PRE-RECORD does not run again.
        entered = true;
    }
    step->ifmi_flg &= ~IFMI_NOT_ENTERED;
    // An untouched last record the cursor went back from is not kept.
    ifrc_record *left_record = static_cast<ifrc_record *>(const_cast<void *>(run->record));
    if (block->runtime && step->ifmi_ccd == IFMI_PREVIOUS_RECORD && untouched(left_record) &&
        block->runtime->records.back() == left_record && run->target_record != left_record)
        remove_record(c, block, left_record);
    run->record = nullptr;
    return 0;
}

int32_t ifzent_block_level(pifgc c, ifmi *)
{
    ifxc *run = c->current_run;
    ifmi *step = step_in_hand(run);
    run->block = run->target_block;
    step->ifmi_flg |= IFMI_NOT_ENTERED;
    if (fill_block(c, run->block)) {
        ifzent_give_up_entry(c, step);
        run->block = nullptr;
        return 0;
    }
    if (unit(run) <= IFFM_UNIT_BLOCK && ifzent_fire_enter_trigger(c, step, kPreBlock)) {
        run->block = nullptr;
        return 0;
    }
    if (unit(run) == IFFM_UNIT_BLOCK) ifrc_save_position(c, run->block, nullptr, 0, nullptr);
    // A detail entered while it does not show its master's records queries them first.
    ifrlf_autoquery_detail(c, run->block, run->frames);
    for (;;) {
        for (;;) {
            if (step->ifmi_flg & IFMI_LOWER_DONE)
                step->ifmi_flg &= ~IFMI_LOWER_DONE;
            else if (int32_t s = ifzent_record_level(c, step))
                return s;
            step = step_in_hand(run);
            if ((step->ifmi_flg & IFMI_LEAVE_BLOCK) || elsewhere(run->target_block, run->block)) break;
            // A step that replaces the block's records asks first whether to save its changes.
            if ((step->ifmi_ccd == IFMI_ENTER_QUERY || step->ifmi_ccd == IFMI_EXECUTE_QUERY) && keeps_block(c, run, step)) continue;
            if (step->ifmi_ccd == IFMI_ENTER_QUERY) enter_query(c, run, run->block, step);
            if (step->ifmi_ccd == IFMI_EXECUTE_QUERY) query_block(c, run, run->block);
            if (run->block->runtime && run->block->runtime->records.empty() && fill_block(c, run->block)) {
                ifzent_give_up_entry(c, step);
                run->block = nullptr;
                return 0;
            }
        }
        int32_t left = 0;
        if (unit(run) <= IFFM_UNIT_BLOCK) {
            if (unit(run) == IFFM_UNIT_BLOCK && !(step->ifmi_flg & IFMI_NO_VALIDATE) && ifzexe_validate_block(c, 1))
                left = ifzent_back_to_start(c) == kAborted ? kAborted : 1;
            if (left == 0) left = ifzent_fire_leave_trigger(c, step, kPostBlock);
        }
        if (left == 0) break;
        if (left == kAborted || leaving_failed(run, step)) {
            step->ifmi_ccd = IFMI_FORM_ABORTED;
            return kAborted;
        }
    }
    run->block = nullptr;
    step->ifmi_flg &= ~IFMI_NOT_ENTERED;
    return 0;
}

int32_t ifzent_form_level(pifgc c, ifmi *)
{
    ifxc *run = c->current_run;
    if (unit(run) == IFFM_UNIT_FORM) ifrc_save_position(c, nullptr, nullptr, 0, nullptr);
    for (;;) {
        if (!run->target_block) {
            ifmi *step = step_in_hand(run);
            if (unit(run) == IFFM_UNIT_FORM && !(step->ifmi_flg & IFMI_NO_VALIDATE) && ifzexe_validate_form(c, 1)) {
                if (ifzent_back_to_start(c) == kAborted) return kAborted;
                if (run->target_block) continue;
            }
            if (run->input_ended || step->ifmi_ccd == IFMI_EXIT) return 0;
            run->target_block = run->form->first_navigation ? run->form->first_navigation
                                                            : ifkupd_first_enterable_block(c, run->form->blocks);
            if (!run->target_block) return 0;
        }
        if (int32_t s = ifzent_block_level(c, step_in_hand(run))) return s;
        // Leaving the form by a step that drops changes (the Exit key, EXIT_FORM with its commit
        // and rollback modes): pending changes are committed or dropped first, as the save
        // question or the commit mode says, or the cursor stays.
        if (!run->target_block && !run->input_ended && asks_before_leaving(step_in_hand(run)) &&
            stays_on_exit(c, run, step_in_hand(run)))
            continue;
        if (!run->target_block) return 0;
    }
}

void ifzent_levels_to_leave(pifgc c, ifmi *step)
{
    ifxc *run = c->current_run;
    if (run->target_block && run->target_block != run->block)
        step->ifmi_flg |= IFMI_LEAVE_ITEM | IFMI_LEAVE_RECORD | IFMI_LEAVE_BLOCK;
    else if ((step->ifmi_flg & IFMI_LEAVE_BLOCK) || (run->target_record && run->target_record != run->record))
        step->ifmi_flg |= IFMI_LEAVE_ITEM | IFMI_LEAVE_RECORD;
    else if ((step->ifmi_flg & IFMI_LEAVE_RECORD) || (run->target_item && run->target_item != run->item))
        step->ifmi_flg |= IFMI_LEAVE_ITEM;
}

int32_t ifzent_set_top_record(pifgc, ifbk *block, int32_t number)
{
    if (number != block->window.first) block->window.first = number;
    if (block->runtime) block->runtime->top_record = number;
    return 0;
}

int32_t ifzent_record_by_number(pifgc c, int32_t number, ifrc_record **node, int32_t *found, int32_t *walked)
{
    ifxc *run = c->current_run;
    ifbk_runtime *rt = run->block ? run->block->runtime : nullptr;
    *node = nullptr, *found = 0, *walked = 0;
    if (!rt) return 0;
    auto &list = rt->records;
    size_t at = 0;
    while (at < list.size() && list[at] != rt->current) ++at;
    const int32_t current = at < list.size() ? int32_t(at + 1) : 0;
    if (number == current) return *node = rt->current, *found = number, 0;
    *walked = number < current;
    // Records beyond those the block holds come from its open query.
    ifrc_record *const kept = rt->current;
    while (int32_t(list.size()) < number && (rt->persistent & IFBK_QUERY_OPEN)) {
        const size_t before = list.size();
        if (iftmnu_fetch_record(c, run->block, 1) > 1 || list.size() == before) break;
    }
    rt->current = kept;
    if (list.empty()) return 0;
    if (int32_t(list.size()) < number) {
        number = int32_t(list.size());
        if (run->frames) run->frames->status = 1;
        c->result = 1;
    }
    *node = list[size_t(number - 1)];
    *found = number;
    return 0;
}

int32_t ifzent_make_create_record(pifgc c, ifmi *step, int32_t number, ifrc_record *node)
{
    ifma *object = ifma_new_object_arg(c, node);
    ifma *count = object ? ifma_new_number_arg(c, number) : nullptr;
    if (!object || !count) {
        ifma_free_args(c, object);
        return ifzmsg_issue(c, 61), 2;
    }
    object->ifma_nxt = count;
    const uint32_t kept = step->ifmi_flg & (IFMI_TOLERANT | IFMI_INTOLERANT);
    if (step->ifmi_flg & IFMI_OWNS_ARGUMENTS) ifma_free_args(c, step->ifmi_arg);
    step->ifmi_arg = object;
    ifmi_recode(step, IFMI_CREATE_RECORD, kept | IFMI_OWNS_ARGUMENTS);
    return 0;
}
