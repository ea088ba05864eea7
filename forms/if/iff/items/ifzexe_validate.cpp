// Validation of the values the operator entered: the current item, record, block and form,
// and leaving an item with its POST-TEXT-ITEM. Validity marks on item values (0x4) and on
// records (0x2) keep a value that passed from being checked again until it changes.
//
// Entry points: ifzexe_validate_item, ifzexe_validate_record, ifzexe_validate_block,
// ifzexe_validate_form, ifzent_leave_item. The checks of a value itself belong to its item
// type (iffix_item_type::check_value); the engine adds the required check.
#include <cstdio>
#include <cstring>

#include "iffix.h"
#include "item_types.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

constexpr int32_t kWhenValidateRecord = 109, kPostTextItem = 75;
constexpr int32_t kAborted = 2003;

bool enabled(const ifxc *run) { return run && (run->flags & IFXC_VALIDATION); }
bool deferred(const ifxc *run) { return run->flags & IFXC_DEFER_REQUIRED; }
int32_t unit(const ifxc *run) { return run->validation_unit ? run->validation_unit : IFFM_UNIT_ITEM; }

ifrc_record *record_of(const ifxc *run) { return run->block && run->block->runtime ? run->block->runtime->current : nullptr; }

// Finds an item's value through its slot number iffi_fdn, the index into the record's values. A
// null record or item, a negative slot or one past the end gives null, which ifzexe_validate_item
// takes as nothing to check.
iffr_value *value_of(ifrc_record *record, const iffi_item *item)
{
    if (!record || !item || item->iffi_fdn < 0 || size_t(item->iffi_fdn) >= record->values.size()) return nullptr;
    return &record->values[size_t(item->iffi_fdn)];
}

// Position counted from 1: the record at index 2 gives 3. A record that is not in the block's list
// gives 0.
int32_t record_number(const ifbk *block, const ifrc_record *record)
{
    const auto &list = block->runtime->records;
    for (size_t n = 0; n < list.size(); ++n)
        if (list[n] == record) return int32_t(n + 1);
    return 0;
}

void redisplay(pifgc c, iffi_item *item)
{
    if (const iffix_item_type *t = iffix_item_type_of(c, item); t && t->redisplay) t->redisplay(c, item);
}

// Both flags are needed: a required item without IFFI_NAVIGABLE passes while empty. A value marked
// present but with empty text counts as null.
bool required_null(const iffi_item *item, const iffr_value *v)
{
    return (item->iffi_flg & IFFI_REQUIRED) && (item->iffi_flg & IFFI_NAVIGABLE) && (!v->present || v->text.empty());
}

// Records a failure of the current item: its place, and with a message the failing record,
// item and number kept for the failure report.
int32_t fail(pifgc c, ifxc *run, ifrc_record *record, iffi_item *item, iffr_value *v, int32_t status, bool message)
{
    if (message) {
        std::snprintf(c->message_buffer, 1024, "%s", c->display);
        c->failing_record = record;
        c->failing_item = item;
        c->failing_number = record_number(run->block, record);
    } else {
        c->failing_record = nullptr;
        c->failing_item = nullptr;
        c->failing_number = 0;
    }
    if (!(v->iffr_flg & IFFR_SHOWN_INVALID)) {
        v->iffr_flg |= IFFR_SHOWN_INVALID;
        redisplay(c, item);
    }
    run->failure_block = run->block;
    run->failure_record = record;
    run->failure_item = item;
    return status;
}

bool record_is_new(pifgc c, const ifbk *block, const ifrc_record *record)
{
    return ifdff_record_status(c, record, block) == IFDFF_NEW;
}

} // namespace

// Checks run->item in the current record; 0 means it passed or needed no check.
// ifzexe_validate_record sets from_record because it has already settled the question of a new
// record. required_check chooses whether a missing required value fails here or is let through.
int32_t ifzexe_validate_item(pifgc c, int32_t mode, int32_t from_record, int32_t required_check)
{
    ifxc *run = c->current_run;
    if (!enabled(run) || !run->item) return 0;
    ifrc_record *record = record_of(run);
    iffi_item *item = run->item;
    iffr_value *v = value_of(record, item);
    if (!v) return 0;
    if (v->iffr_flg & IFFR_VALID) {
        // With enforcement deferred, a value can be marked valid and still be empty, since
        // ifzexe_validate_record may mark a whole record after its trigger. The required check is
        // therefore repeated when the caller asks for it.
        if (required_check && deferred(run) && required_null(item, v)) {
            ifzmsg_issue(c, 5, item->name);
            return fail(c, run, record, item, v, 1, true);
        }
        return 0;
    }
    const iffix_item_type *type = iffix_item_type_of(c, item);
    if (!from_record && record_is_new(c, run->block, record) &&
        !(type && type->check_new_record && type->check_new_record(c, item, record)))
        return 0;
    if (required_null(item, v)) {
        // A required item without a value is left while enforcement waits for the record.
        if (!required_check) return 0;
        ifzmsg_issue(c, 5, item->name);
        return fail(c, run, record, item, v, 1, true);
    }
    // Row-id items skip their type's check. Any nonzero status is a failure, but just 2000 keeps
    // the message and the failing record for the report.
    if (!(item->iffi_flg & IFFI_ROWID) && type && type->check_value) {
        if (const int32_t status = type->check_value(c, item, record, mode))
            return fail(c, run, record, item, v, status, status == 2000);
    }
    if (v->iffr_flg & IFFR_SHOWN_INVALID) {
        v->iffr_flg &= uint8_t(~IFFR_SHOWN_INVALID);
        redisplay(c, item);
    }
    v->iffr_flg |= IFFR_VALID;
    return 0;
}

// Validates the current record of run->block: its items in ring order up to the first failure,
// then the trigger, then the lock if the status asks for it. A failure takes the record's mark off
// again, so the next attempt repeats the trigger, while items that passed keep their own marks.
int32_t ifzexe_validate_record(pifgc c, int32_t mode, int32_t from_record)
{
    ifxc *run = c->current_run;
    if (!enabled(run) || !run->block) return 0;
    ifbk *block = run->block;
    ifrc_record *record = record_of(run);
    if (!record || (record->flags & IFRC_VALID)) return 0;
    if (!from_record && record_is_new(c, block, record)) {
        const iffix_item_type *type = iffix_item_type_of(c, run->item);
        if (!(type && type->check_new_record && type->check_new_record(c, run->item, record))) return 0;
    }
    // Marked before the checks run so that a change made by the trigger, which takes the mark off,
    // can be noticed afterwards.
    record->flags |= IFRC_VALID;
    iffi_item *const was = run->item;
    int32_t status = 0;
    // The items form a ring, so the walk ends when next comes back to block->items.
    // ifzexe_validate_item reads run->item, hence the switch here and the restore below, on
    // failure too.
    for (iffi_item *i = block->items; i && !status; i = i->next == block->items ? nullptr : i->next) {
        run->item = i;
        status = ifzexe_validate_item(c, mode, 1, 1);
    }
    run->item = was;
    if (!status) {
        const int32_t fired = ifzmac_fire_trigger(c, mode, kWhenValidateRecord, block, nullptr);
        // A negative result of the trigger call counts as success: -1 becomes 0, while 3 is passed
        // on.
        status = fired > 0 ? fired : 0;
    }
    if (!status && !(record->flags & IFRC_VALID)) {
        // The trigger changed a value: what it left stands as valid.
        record->flags |= IFRC_VALID;
        for (iffr_value &v : record->values) v.iffr_flg |= IFFR_VALID;
    }
    if (!status && record->status == 5) status = ifrc_lock_if_due(c, block, record, 1, 0);
    if (status) record->flags &= ~IFRC_VALID;
    return status;
}

// With a unit up to the record, validates the current record alone; with a larger unit, goes
// through the block's records and stops at the first failure.
int32_t ifzexe_validate_block(pifgc c, int32_t)
{
    ifxc *run = c->current_run;
    if (!enabled(run) || !run->block || !run->block->runtime) return 0;
    ifbk_runtime &rt = *run->block->runtime;
    if (unit(run) <= IFFM_UNIT_RECORD) {
        const void *was = run->record;
        run->record = rt.current;
        const int32_t status = ifzexe_validate_record(c, IFMC_INTERACTIVE, 0);
        run->record = was;
        return status;
    }
    ifrc_record *const current = rt.current;
    const void *const was = run->record;
    int32_t status = 0;
    // ifzexe_validate_record finds its record through rt.current, so the loop moves it along. Both
    // rt.current and run->record are put back even when a record fails; the place of an item
    // failure stays in the run's failure fields.
    for (size_t n = 0; n < rt.records.size() && !status; ++n) {
        rt.current = rt.records[n];
        run->record = rt.current;
        status = ifzexe_validate_record(c, IFMC_INTERACTIVE, 0);
    }
    rt.current = current;
    run->record = was;
    return status;
}

int32_t ifzexe_validate_form(pifgc c, int32_t required_check)
{
    ifxc *run = c->current_run;
    if (!enabled(run) || !run->form || !run->form->blocks) return 0;
    ifbk *const was = run->block;
    int32_t status = 0;
    ifbk *b = run->form->blocks;
    do {
        run->block = b;
        status = ifzexe_validate_block(c, required_check);
        b = b->next;
    } while (!status && b && b != run->form->blocks);
    run->block = was;
    return status;
}

// Validates the current item, fires its trigger, then repeats the pass so that a value changed by
// the trigger is checked too. The loop ends through a return: a failed check, a trigger status or
// IFMI_NOT_ENTERED on the step.
int32_t ifzent_leave_item(pifgc c, ifmi *step)
{
    ifxc *run = c->current_run;
    // What the operator typed into the item's widget reaches the record before anything reads it.
    if (run && run->item) iwit_commit_current(c, run->item);
    if (unit(run) != IFFM_UNIT_ITEM || !record_of(run)) return 0;
    for (;;) {
        ifrc_record *record = record_of(run);
        iffr_value *v = value_of(record, run->item);
        const bool null = v && (!v->present || v->text.empty());
        // Three cases skip the check: the step forbids it; the move goes backward from an empty
        // item while required values are not deferred; or the step is not forward and the record
        // is already valid.
        const bool skip = (step->ifmi_flg & IFMI_NO_VALIDATE) ||
                          ((step->ifmi_flg & IFMI_BACKWARD) && null && !deferred(run)) ||
                          (!(step->ifmi_flg & IFMI_FORWARD) && (record->flags & IFRC_VALID));
        if (!skip) {
            if (const int32_t status = ifzexe_validate_item(c, IFMC_INTERACTIVE, 0, !deferred(run))) {
                run->top_status = status;
                return ifzent_back_to_start(c) == kAborted ? kAborted : status;
            }
        }
        // Also reached when the check was skipped, so the item does not keep its invalid display
        // after it is left.
        if (v && (v->iffr_flg & IFFR_SHOWN_INVALID)) {
            v->iffr_flg &= uint8_t(~IFFR_SHOWN_INVALID);
            redisplay(c, run->item);
        }
        if (step->ifmi_flg & IFMI_NOT_ENTERED) return 0;
        if (run->item && run->item->kind_word == IFFI_TEXT_ITEM) {
            if (const int32_t status = ifzent_fire_leave_trigger(c, step, kPostTextItem)) return status;
        } else {
            // Items of other kinds fire no trigger here; setting the flag makes the next pass
            // return.
            step->ifmi_flg |= IFMI_NOT_ENTERED;
        }
    }
}
