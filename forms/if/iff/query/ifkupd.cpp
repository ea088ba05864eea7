// Change tracking and record locking: a record's first change gives it its database status
// and a place in the block's list to post; locking selects the row again FOR UPDATE and
// compares it with what was fetched, asking the operator whether to keep waiting when
// another session holds it; and the uniqueness check of primary keys.
#include <algorithm>
#include <cstring>

#include "ict.h"
#include "ifbkf.h"
#include "ifkzqn.h"
#include "ifmi.h"
#include "ifrff.h"
#include "iffix.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iq.h"

namespace {

// A null item stands for a change to the record as a whole and counts as writing, so callers
// without an item still go through the status and permission steps.
bool writes_database(const iffi_item *item)
{
    return !item || (item->iffi_flg & (IFFI_BASE_TABLE | IFFI_CONTROL_WRITES));
}

} // namespace

// Inserting a record twice leaves the list as it was. The list holds plain pointers in the order
// of rt.records, so a record should stand in rt.records before it is listed here.
void ifrc_list_insert(ifbk_runtime &rt, std::vector<ifrc_record *> &list, ifrc_record *record)
{
    // Records are typed and listed mostly at the end: both searches run from there.
    if (std::find(list.rbegin(), list.rend(), record) != list.rend()) return;
    // Turns the reverse search back into a forward index: with five records and r at index 3,
    // rend() - at is 4 and the result 3. A record not found gets the size, 5, and so sorts behind
    // those that are.
    const auto position = [&](ifrc_record *r) {
        const auto at = std::find(rt.records.rbegin(), rt.records.rend(), r);
        return at == rt.records.rend() ? std::ptrdiff_t(rt.records.size()) : rt.records.rend() - at - 1;
    };
    // The lists keep the block's record order; a record typed after the others goes last
    // without a walk, so that filling a block record by record stays linear per record.
    const auto mine = position(record);
    if (list.empty() || position(list.back()) < mine) {
        list.push_back(record);
        return;
    }
    // Stops at the first entry that does not come before the record: with positions 1 and 4
    // listed, a record at 2 goes between them.
    auto at = list.begin();
    while (at != list.end() && position(*at) < mine) ++at;
    list.insert(at, record);
}

// Keeps the order of the remaining entries, and returns false when the record was not listed. The
// record itself is not freed.
bool ifrc_list_remove(std::vector<ifrc_record *> &list, ifrc_record *record)
{
    const auto at = std::find(list.begin(), list.end(), record);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
}

// Answers 1 to keep waiting and 2 to give up. The sources are tried in order: the play file, the
// installed answer callback, then the operator. The callback's number is passed on unchanged, and
// ifrc_lock_record takes anything but 1 as giving up.
int32_t ifz_ask_keep_waiting(pifgc c, int32_t attempts)
{
    char format[256], question[300];
    const char *text = ifgc_message_text(c, 658, format, sizeof format, nullptr);
    std::snprintf(question, sizeof question, text && *text ? text : "%d", attempts);
    if (c->recorder && (c->ifgc_flg & IFGC_PLAYING)) {
        // During play the play file's ALERT statement says whether to keep waiting.
        static const char *const labels[3] = {"Yes", "No", nullptr};
        // Zero means the play file gave no answer here, and the question goes on to the callback.
        // Of the buttons, 1 is Yes and any other number becomes 2.
        const int32_t pressed = iqfint_replay_alert(c, labels);
        if (pressed) return pressed == 1 ? 1 : 2;
    }
    if (ifz_operator_answers.keep_waiting) return ifz_operator_answers.keep_waiting(c, question, ifz_operator_answers.data);
    // Otherwise the operator answers as every engine question is answered (a dialog on a
    // display); a play file that did not answer leaves it no.
    if (c->recorder && (c->ifgc_flg & IFGC_PLAYING)) return 2;
    return ifz_ask(c, question, 1) == 1 ? 1 : 2;
}

// Records a change in two layers: the flags of the item and record, then the record's status and
// its list. The second layer runs while status is 0, so a record is counted in rt.changed and
// listed once, however many of its items change.
void ifkupd_mark_changed(pifgc c, ifbk *block, ifrc_record *record, iffi_item *item)
{
    ifbk_runtime &rt = *block->runtime;
    if (item && static_cast<size_t>(item->iffi_fdn) < record->values.size()) {
        record->values[static_cast<size_t>(item->iffi_fdn)].iffr_flg &= static_cast<uint8_t>(~(IFFR_FROM_LIST | IFFR_VALID));
        record->values[static_cast<size_t>(item->iffi_fdn)].iffr_flg |= 0x2;
        record->flags = (record->flags | IFRC_CHANGED) & ~(IFRC_VALID | IFRC_ENGINE_CREATED);
    }
    // In query mode the flags above are enough; a record there gets no status, fires no trigger
    // and enters no list.
    if (rt.query_mode) return;
    ifrc_record *current = rt.current;
    // The trigger fired below must find this record as the current one, which may differ from
    // where the cursor stands; the former one is put back at the end.
    rt.current = record;
    if (writes_database(item)) {
        if (record->flags & IFRC_FROM_DATABASE) {
            // A changed key makes an earlier uniqueness check worthless, so the record has to be
            // checked again.
            if (item && (item->iffi_flg & IFFI_PRIMARY_KEY)) record->flags &= ~IFRC_KEY_CHECKED;
            if (record->status == 0 && !(record->flags & IFRC_IN_WDR) && !(rt.idy & IFBK_CONTROL)) {
                // Status is still 0 while the trigger runs, so a trigger that changes another item
                // of this record comes back here. This flag stops that inner call from firing the
                // trigger again and from counting and listing the record twice.
                record->flags |= IFRC_IN_WDR;
                ifbk_fire(c, block, 94, item);
                record->flags &= ~IFRC_IN_WDR;
                // Status 5 is a queried record with changes, which goes to rt.updates; the branch
                // below gives a new record status 1 and puts it in rt.inserts.
                record->status = 5;
                rt.marks |= IFBK_HAS_UPDATES;
                ++rt.changed;
                ifrc_list_insert(rt, rt.updates, record);
            }
        } else if (record->status == 0 && !(rt.idy & IFBK_CONTROL) && !(record->flags & (IFRC_NO_STATUS | IFRC_IN_WDR))) {
            record->flags |= IFRC_IN_WDR;
            ifbk_fire(c, block, 94, item);
            record->flags &= ~IFRC_IN_WDR;
            record->status = 1;
            rt.marks |= IFBK_HAS_INSERTS;
            ++rt.changed;
            ifrc_list_insert(rt, rt.inserts, record);
        }
    }
    rt.current = current;
}

// Asks whether an item may be changed, and must run before the new value is stored. Returns 0 to
// go ahead and 1 after a refusal with its message; with lock set, the result of the locking comes
// back instead, which can also be 2 when the row differs from what was fetched.
int32_t ifkupd_begin_change(pifgc c, ifbk *block, ifrc_record *record, iffi_item *item, int32_t report, int32_t lock,
                            int32_t mode)
{
    ifbk_runtime &rt = *block->runtime;
    if (!writes_database(item)) return 0;
    // This test stands before the one for new records, so mode 0 is refused for them too. The mode
    // 1 test comes after it: in a block with IFBK_NO_UPDATE a new record can still be filled in.
    if (mode == 0 && (rt.permissions & (IFBK_NO_UPDATE | IFBK_NO_DELETE))) return ifzmsg_issue(c, 27), 1;
    if (!(rt.marks & IFBK_RECORDS_MAY_CHANGE)) {
        if (rt.idy & IFBK_CONTROL) return 0;
        return ifzmsg_issue(c, rt.view ? 56 : (rt.marks & 0x8) ? 20 : 68), 1;
    }
    if (!(record->flags & IFRC_FROM_DATABASE)) return 0;
    if (mode == 1 && (rt.permissions & IFBK_NO_UPDATE)) return ifzmsg_issue(c, 222), 1;
    if (record->flags & IFRC_NO_CHANGES) return ifzmsg_issue(c, 83), 1;
    // The image keeps the values as they were before the first change, and ifrc_lock_record
    // compares the row with it. The flag keeps a second change from overwriting the image with
    // values already edited.
    if (!(record->flags & IFRC_HAS_IMAGE)) {
        record->image = record->values;
        record->flags |= IFRC_HAS_IMAGE;
    }
    if (lock) return ifrc_lock_if_due(c, block, record, report, mode == 0);
    return 0;
}

// A block with delayed set puts the lock off and reports 0, unless force is given;
// ifkupd_begin_change forces it for mode 0.
int32_t ifrc_lock_if_due(pifgc c, ifbk *block, ifrc_record *record, int32_t report, int32_t force)
{
    if (block->runtime->delayed && !force) return 0;
    return ifrc_lock_record(c, block, record, report);
}

// A nonzero save copies the buffers aside, zero copies them back. There is one kept copy per
// thread, so a second save before the restore replaces the first.
int32_t ifkrfu_save_fetch_row(pifgc, ifbk *block, int32_t save)
{
    // The lock shares the query's fetch arrays: their first row is kept aside meanwhile.
    thread_local std::vector<std::vector<char>> kept;
    ifbk_runtime &rt = *block->runtime;
    if (save) {
        kept = rt.values;
    } else if (kept.size() == rt.values.size()) {
        // A buffer that was empty at the save, or is now shorter than its kept copy, stays as it
        // is. If the number of buffers has changed, nothing is restored at all.
        for (size_t i = 0; i < kept.size(); ++i)
            if (!kept[i].empty() && rt.values[i].size() >= kept[i].size()) rt.values[i] = kept[i];
    }
    return 0;
}

namespace {

// The record stands locked; the savepoints standing now say which rollback takes the lock back.
int32_t locked(pifgc c, ifbk_runtime &rt, ifrc_record *record)
{
    record->flags |= IFRC_LOCKED;
    // The field has 16 bits, so the count is held within its range: 70000 savepoints would be
    // stored as 65535 instead of wrapping round to 4464.
    record->lock_savepoint = static_cast<uint16_t>(std::clamp(c->savepoints, 0, 0xFFFF));
    rt.marks |= 0xC00;
    return 0;
}

}  // namespace

// Lets the lock trigger do the work if it will, and otherwise selects the row and compares it.
// Returns 1 on failure and 2 when the row has changed. With report off, a busy or changed row
// gives 0 although nothing was locked, so IFRC_LOCKED, not the return value, tells whether the
// lock stands.
int32_t ifrc_lock_record(pifgc c, ifbk *block, ifrc_record *record, int32_t report)
{
    ifbk_runtime &rt = *block->runtime;
    if (record->flags & IFRC_LOCKED) return 0;
    ifrc_record *current = rt.current;
    if (!(rt.marks & IFBK_LOCKING)) rt.current = record;
    // The destructor puts the current record back on every way out of the function, of which there
    // are many.
    struct restore {
        ifbk_runtime &rt;
        ifrc_record *current;
        ~restore() { rt.current = current; }
    } restore_current{rt, current};
    if ((rt.idy & IFBK_DATABASE) && !(rt.idy & IFBK_HAS_TABLE)) {
        if (rt.marks & IFBK_LOCKING) return ifzmsg_issue(c, 219, "ON-LOCK");
    }
    // IFBK_LOCKING marks that the trigger is running. A trigger that itself asks for the lock
    // comes in with the mark set, skips this block and reaches the select below, where it would
    // otherwise fire itself without end.
    if (!(rt.marks & IFBK_LOCKING)) {
        rt.marks |= IFBK_LOCKING;
        const int32_t on_lock = ifbk_fire(c, block, 52);
        rt.marks &= ~IFBK_LOCKING;
        // A result of 0 or more means the trigger took the locking over: 0 counts as locked,
        // anything else as failed. A negative result leaves the work to the select.
        if (on_lock >= 0) {
            if (on_lock != 0) return 1;
            return locked(c, rt, record);
        }
        if ((rt.idy & IFBK_DATABASE) && !(rt.idy & IFBK_HAS_TABLE)) return ifzmsg_issue(c, 219, "ON-LOCK");
    }
    ifrc_record compare;
    // Receives the row as it stands in the database now, one slot per item, so that the record's
    // own values are not overwritten by the select.
    compare.values.resize(static_cast<size_t>(rt.item_count));
    const int32_t number = ((ickds_db_capabilities(c->common) & ICKDS_LOCK_KIND9) || rt.delayed) ? 9 : 8;
    ifkrfu_save_fetch_row(c, block, 1);
    int32_t attempts = 0;
    int32_t status = 0;
    for (;;) {
        int32_t rows = 0;
        status = ifkzqn_run_block_statement(c, &rt.cursors[IFBK_LOCK_CURSOR], block, number, record, &rows, 0, &compare,
                                            nullptr, IFKZ_KIND_LOCK);
        if (status != ICCD_BUSY) break;
        // A quiet caller does not wait: the fetch buffers are put back and the record stays
        // without IFRC_LOCKED, so a later call tries again.
        if (!report) {
            ifkrfu_save_fetch_row(c, block, 0);
            return 0;
        }
        ++attempts;
        // The first busy answer is retried without a question; the operator is asked after
        // attempts 2, 4, 6 and so on. Giving up leaves status at ICCD_BUSY, which the failure
        // branch below then reports.
        if (attempts % 2 == 0 && ifz_ask_keep_waiting(c, attempts) != 1) break;
    }
    // Must come before the returns that follow, or the query would go on with buffers filled by
    // the lock's select.
    ifkrfu_save_fetch_row(c, block, 0);
    if (status != 0) {
        if (report) {
            const int32_t error = rt.cursors[IFBK_LOCK_CURSOR].record ? rt.cursors[IFBK_LOCK_CURSOR].record->last_error : 0;
            // Error 1013 gets its message but no failure record. For the rest, message 59 covers a
            // row that the select did not find and message 26 the other failures, a row still busy
            // among them.
            if (error == 1013) {
                ifzmsg_issue(c, 27);
            } else {
                ifzmsg_issue(c, status == ICCD_NO_MORE_ROWS || error == 1403 || error == 8005 ? 59 : 26);
                ifbk_set_failure_position(c, record, nullptr, rt.current_number);
                ifbk_take_db_error(c, nullptr);
                ifbk_record_failure(c);
            }
        }
        return 1;
    }
    // Without an image the record has not gone through ifkupd_begin_change, and its values stand
    // in for what was fetched.
    const std::vector<iffr_value> &was = (record->flags & IFRC_HAS_IMAGE) ? record->image : record->values;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        if (!(i->iffi_flg & IFFI_BASE_TABLE) || (i->iffi_flg & (IFFI_CHANGED_ONLY | IFFI_ROWID))) continue;
        const size_t slot = static_cast<size_t>(i->iffi_fdn);
        const iffr_value &now = compare.values[slot];
        const iffr_value &then = was[slot];
        // Two absent values are equal, and an absent one differs from a present one. Present
        // values are compared as text, so "10" and "10.0" count as a change.
        if (now.present == then.present && (!now.present || now.text == then.text)) continue;
        if (!report) return 0;
        // The first differing item ends the comparison and is named in the message. The record is
        // not marked locked, so the next attempt selects and compares the row again.
        record->failed_item = i->name;
        ifzmsg_issue(c, 25, i->name);
        char format[256];
        const char *text = ifgc_message_text(c, 654, format, sizeof format, nullptr);
        ifbk_set_failure_position(c, record, i, rt.current_number);
        std::snprintf(c->message_buffer, 1024, "%s", text ? text : "");
        ifbk_record_failure(c);
        return 2;
    }
    return locked(c, rt, record);
}

// Returns 0 when the key is free and 1 when it is taken or could not be checked. A trigger result
// of 0 or more replaces the query, nonzero meaning refused.
int32_t ifkcu_check_unique(pifgc c, ifbk *block, ifrc_record *record, int32_t exclude_own)
{
    ifbk_runtime &rt = *block->runtime;
    if (!(rt.marks & 0x10000)) {
        // Set while the trigger runs, so that a check asked for from inside it goes to the query
        // and does not fire the trigger again.
        rt.marks |= 0x10000;
        const int32_t trigger = ifbk_fire(c, block, 42);
        rt.marks &= ~0x10000u;
        if (trigger >= 0) return trigger != 0;
    }
    int32_t rows = 0;
    const int32_t status = ifkzqn_run_block_statement(c, &rt.cursors[IFBK_CHECK_CURSOR], block, exclude_own ? 0 : 1,
                                                      record, &rows, 0, nullptr, nullptr, IFKZ_KIND_QUERY);
    // Success here is the bad case: the statement found a row with this key. Running out of rows
    // is what proves the key free, and any other status refuses the record with message 36.
    if (status == 0) return ifzmsg_issue(c, 4), 1;
    if (status == ICCD_NO_MORE_ROWS) return 0;
    ifzmsg_issue(c, 36);
    return 1;
}

void ifkupd_close_block_cursors(pifgc c, ifbk *block)
{
    if (!block->runtime || !c->database) return;
    for (ifkzqn_node &node : block->runtime->cursors) ifkzqn_cursor_reset(c, &node, 2, 1);
    // The count cursor is held outside the cursors array, so the loop does not reach it.
    ifkzqn_cursor_reset(c, &block->runtime->count_cursor, 2, 1);
}

// ---- navigation support

namespace {

// An item the cursor may enter now: flagged navigable, and of a type the platform gives a cursor.
bool navigable(pifgc c, iffi_item *item, uint32_t bit)
{
    if (!(item->iffi_flg & bit)) return false;
    const iffix_item_type *type = iffix_item_type_of(c, item);
    return !(type && type->not_navigable && type->not_navigable(c, item));
}

// The ring links forward only, so the previous block is found by going all the way round: in A, B,
// C the one before A is C. A block alone in its ring is its own predecessor.
ifbk *ring_previous(ifbk *block)
{
    ifbk *b = block;
    while (b->next && b->next != block) b = b->next;
    return b;
}

// Walks the form's block ring from a block by a step function, to the first enterable block;
// a ring without one ends at the block it started from.
template <typename Step> ifbk *navigation_block(ifbk *block, Step step)
{
    for (ifbk *b = step(block); b && b != block; b = step(b))
        if (b->marks & IFBK_ENTERABLE) return b;
    return block;
}

} // namespace

ifbk *ifkupd_next_navigation_block(pifgc, ifbk *block)
{
    // An explicitly set block is taken as it is, without the IFBK_ENTERABLE test that the ring
    // walk applies.
    if (block->next_navigation) return block->next_navigation;
    return navigation_block(block, [](ifbk *b) { return b->next; });
}

ifbk *ifkupd_previous_navigation_block(pifgc, ifbk *block)
{
    if (block->previous_navigation) return block->previous_navigation;
    return navigation_block(block, [](ifbk *b) { return ring_previous(b); });
}

const char *ifkupd_navigation_style_name(pifgc, int32_t style)
{
    static const char *const kNames[] = {"SAME_RECORD", "CHANGE_RECORD", "CHANGE_BLOCK"};
    return style >= 0 && style <= 2 ? kNames[style] : "";
}

// Prefers the first item that can be entered now. Failing that it falls back on the first one with
// IFFI_NAVIGABLE, whose type is not asked; null means the block has neither.
iffi_item *iffrf_first_navigable_item(pifgc c, ifbk *block)
{
    iffi_item *marked = nullptr;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        if (navigable(c, i, 0x20)) return i;
        if (!marked && (i->iffi_flg & IFFI_NAVIGABLE)) marked = i;
    }
    return marked;
}

// Sets wrapped when the walk passes the block's first item: in A, B, C the step from C to A wraps,
// the one from A to B does not. When no other item can be entered, the item itself comes back with
// wrapped at 0.
iffi_item *iffrf_next_navigable_item(pifgc c, ifbk *block, iffi_item *item, int32_t *wrapped)
{
    *wrapped = 0;
    // Explicit next items may lead anywhere: a walk longer than twice the ring is a circle.
    int32_t limit = 2;
    // Two steps per item and two to spare: a block of three items allows eight.
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) limit += 2;
    iffi_item *i = item;
    while (limit-- > 0) {
        i = i->next_navigation ? i->next_navigation : i->next;
        if (!i) return item;
        if (i == block->items) *wrapped = 1;
        if (i == item) break;
        if (navigable(c, i, 0x20)) return i;
    }
    *wrapped = 0;  // a full circle
    return i;
}

// Explicit next items can skip or reorder, so the way back cannot be read from the ring. With A,
// B, C all enterable, the walk from A goes through B to C, whose next is A, and returns C. If no
// item leads back, the item itself is returned.
iffi_item *iffrf_previous_navigable_item(pifgc c, ifbk *block, iffi_item *item)
{
    // The item whose next navigable item is this one, walking the navigation order once round.
    int32_t wrapped = 0, limit = 2;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) limit += 2;
    for (iffi_item *i = item; limit-- > 0;) {
        iffi_item *next = iffrf_next_navigable_item(c, block, i, &wrapped);
        if (next == item) return i;
        if (next == i) break;
        i = next;
    }
    return item;
}

// Looks for the next primary key item in navigation order, or null. The key test comes before the
// full circle test, so the starting item can be the answer: from key A through plain B the walk
// returns to A. If no other item can be entered, the result is null even for a key.
iffi_item *iffrf_next_key_item(pifgc c, ifbk *block, iffi_item *item)
{
    int32_t wrapped = 0, limit = 1;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) ++limit;
    for (iffi_item *i = item; limit-- > 0;) {
        iffi_item *next = iffrf_next_navigable_item(c, block, i, &wrapped);
        if (next == i) break;
        if (next->iffi_flg & IFFI_PRIMARY_KEY) return next;
        if (next == item) break;
        i = next;
    }
    return nullptr;
}

iffi_item *iffrf_first_query_item(pifgc, ifbk *block)
{
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (i->iffi_flg & IFFI_QUERY_NAVIGABLE) return i;
    return nullptr;
}

// Decides what a navigation step means at the edge of a block. It may recode the step in place and
// return 0, so the caller must read step again; 2013 means the move was refused and its message
// issued.
int32_t ifkupd_navigation_wrap(pifgc c, ifbk *block, ifxc *run, ifmi *step)
{
    if (!block || !step || (block->runtime && block->runtime->query_mode)) return 0;
    // Both are functions so that the ring is walked only for the steps that need the answer.
    const auto own_next = [&] { return ifkupd_next_navigation_block(c, block) == block; };
    const auto own_previous = [&] { return ifkupd_previous_navigation_block(c, block) == block; };
    if (step->ifmi_ccd == IFMI_NEXT_BLOCK && own_next()) return ifzmsg_issue(c, 309), 2013;
    if (step->ifmi_ccd == IFMI_PREVIOUS_BLOCK && own_previous()) return ifzmsg_issue(c, 308), 2013;
    if (block->navigation_style == IFBK_SAME_RECORD) return 0;
    iffi_item *item = run ? run->item : nullptr;
    if (!item) return 0;
    const bool change_record = block->navigation_style == IFBK_CHANGE_RECORD;
    int32_t wrapped = 0;
    if (step->ifmi_ccd == IFMI_NEXT_ITEM) {
        iffrf_next_navigable_item(c, block, item, &wrapped);
        // A step that stays inside the record keeps its meaning. Past the last item it becomes
        // next record or next block, depending on the block's navigation style.
        if (!wrapped) return 0;
        if (!change_record && own_next()) return ifzmsg_issue(c, 309), 2013;
        ifmi_recode(step, change_record ? IFMI_NEXT_RECORD : IFMI_NEXT_BLOCK, 0);
    } else if (step->ifmi_ccd == IFMI_PREVIOUS_ITEM) {
        iffi_item *first = iffrf_first_navigable_item(c, block);
        // The second test catches an item that lies before the first enterable one: its next is
        // then that first item, reached without wrapping. From the last item the same target is
        // reached with wrapped set, so it does not match.
        const bool at_first = item == first ||
                              (iffrf_next_navigable_item(c, block, item, &wrapped) == first && !wrapped);
        if (!at_first) return 0;
        if (!change_record && own_previous()) return ifzmsg_issue(c, 308), 2013;
        ifmi_recode(step, change_record ? IFMI_PREVIOUS_RECORD : IFMI_PREVIOUS_BLOCK, IFMI_FROM_PREVIOUS_ITEM);
    }
    return 0;
}

int32_t ifkcu_for_current_block(pifgc c)
{
    ifxc *run = c->current_run;
    ifbk *block = run ? run->block : nullptr;
    if (!block || !block->runtime || !block->runtime->current) return 0;
    ifrc_record *record = block->runtime->current;
    // Status 1 is a new record, which has no row of its own to leave out of the search. A record
    // of any other status passes exclude_own as true.
    return ifkcu_check_unique(c, block, record, record->status != 1);
}

// ---- passes over items about to receive values

namespace {

// An item that may take a value now: any item of a new record, on a queried record one that
// its definition lets change.
bool takes_value(const ifrc_record *record, const iffi_item *item)
{
    return !(record->flags & IFRC_FROM_DATABASE) || !(item->iffi_flg & IFFI_NO_UPDATE);
}

// Calls f for the selected entries whose item may take a value, in order, and stops at the first
// nonzero status, which it returns. Items passed before a refusal are not undone.
template <typename F>
int32_t each_selected(ifbk *block, ifrc_record *record, const ifzenq_item_entry *entries, int32_t count, F f)
{
    if (!block || !block->runtime || !record) return 0;
    for (int32_t k = 0; k < count; ++k) {
        const ifzenq_item_entry &e = entries[k];
        if (!(e.marks & IFZENQ_SELECTED) || !e.item || !takes_value(record, e.item)) continue;
        if (int32_t status = f(e.item)) return status;
    }
    return 0;
}

} // namespace

void ifzenq_mark_query_items_changed(pifgc c, ifbk *block, ifrc_record *record, const ifzenq_item_entry *entries,
                                     int32_t count)
{
    // The function returns 0 each time, so no entry ends the pass early.
    each_selected(block, record, entries, count, [&](iffi_item *item) {
        ifkupd_mark_changed(c, block, record, item);
        return 0;
    });
}

int32_t ifzenq_begin_change_query_items(pifgc c, ifbk *block, ifrc_record *record, const ifzenq_item_entry *entries,
                                        int32_t count, int32_t mode)
{
    // Asks for the lock with each item, but the row is selected once: after the first success
    // IFRC_LOCKED lets the later items through at once. Run it before the values are stored,
    // because the image is copied from them.
    return each_selected(block, record, entries, count,
                         [&](iffi_item *item) { return ifkupd_begin_change(c, block, record, item, 1, 1, mode); });
}

int32_t ifzenq_begin_change_items(pifgc c, ifbk *block, ifrc_record *record, const ifzenq_item_entry *entries,
                                  int32_t count, int32_t mode)
{
    // Checks the permissions and takes the image as the pass above does, but with lock at 0, so
    // the row is not selected and a change by another session goes unnoticed at this point.
    return each_selected(block, record, entries, count,
                         [&](iffi_item *item) { return ifkupd_begin_change(c, block, record, item, 1, 0, mode); });
}
