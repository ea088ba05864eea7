// The current location registers of a form run (block, record with its number, item, and a
// saved location) and the block routines that sit on them: finding and walking blocks,
// filling blocks with their first records, new records' empty and default values, storing an
// item value and clearing a block. The rollback lives with posting and commit (ifkcom.cpp).
//
// A record is its own node here: the block's chain is its vector of records, and the cached
// current record of a block is its runtime's `current`, marked 0x200 while it is cached.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "iffix.h"
#include "iftbf.h"
#include "iftbf_status.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

// The first is a bit of a record's flags, the second a bit of the run's flags.
constexpr uint32_t kCached = 0x200, kItemChanged = 0x8000;
constexpr int32_t kWhenCreateRecord = 102, kOnClose = 44, kWhenClearBlock = 92;

ifxc *run_of(pifgc c) { return c->current_run; }
ifbk_runtime *rt_of(ifbk *block) { return block ? block->runtime : nullptr; }

ifrc_record *node_at(ifbk_runtime &rt, size_t index) { return index < rt.records.size() ? rt.records[index] : nullptr; }

// Compares by identity. A record that is not in the list gives the list's size, which is not a
// valid index.
size_t index_of(const ifbk_runtime &rt, const ifrc_record *record)
{
    for (size_t n = 0; n < rt.records.size(); ++n)
        if (rt.records[n] == record) return n;
    return rt.records.size();
}

} // namespace

// ---- the registers

ifrc_record *iftbf_set_record(pifgc c, ifrc_record *node, int32_t number)
{
    ifxc *run = run_of(c);
    ifbk_runtime *rt = rt_of(run->block);
    // A null node with number 0 empties just the run's registers and leaves the block's cached
    // current record alone. A null node with another number, as iftbf_clear_block passes, also
    // makes the block forget its current record.
    if ((node || number) && rt) {
        if (rt->current != node) {
            // The mark moves with the cached record, so the old one must lose it before the
            // pointer is replaced.
            if (rt->current) rt->current->flags &= ~kCached;
            if (node) node->flags |= kCached;
            rt->current = node;
        }
        rt->current_number = number;
        iftbf_request_status_update(c, IFTBF_RECORD);
    }
    run->record = node;
    run->record_number = node || number ? number : 0;
    // Setting a record always empties the item register, so a caller that wants both must set the
    // item afterwards.
    run->item = nullptr;
    return node;
}

void iftbf_set_block(pifgc c, ifbk *block)
{
    // The block must be in place first, because iftbf_set_record works on the run's block. The
    // zero number leaves the new block's cached current record untouched, so it can be picked up
    // later with iftbf_reset_record.
    run_of(c)->block = block;
    iftbf_set_record(c, nullptr, 0);
}

void iftbf_reset_block(pifgc c) { iftbf_set_block(c, run_of(c)->block); }

void iftbf_set_item(pifgc c, iffi_item *item)
{
    ifxc *run = run_of(c);
    // The changed mark belongs to the item in the register: setting the same item again keeps it,
    // moving to another drops it.
    if (run->item != item) run->flags &= ~kItemChanged;
    run->item = item;
}

void iftbf_save_location(pifgc c)
{
    ifxc *run = run_of(c);
    // There is a single saved location, so a second save overwrites the first. The record saved is
    // the block's cached current one, which may differ from the run's record register.
    run->saved_block = run->block;
    ifbk_runtime *rt = rt_of(run->block);
    run->saved_record = rt ? rt->current : nullptr;
    run->saved_number = rt ? rt->current_number : 0;
    run->saved_item = rt ? run->item : nullptr;
}

void iftbf_restore_record(pifgc c)
{
    ifxc *run = run_of(c);
    // Works on the block that is current now, not the saved one. The record goes first because
    // setting it empties the item register.
    iftbf_set_record(c, static_cast<ifrc_record *>(const_cast<void *>(run->saved_record)), run->saved_number);
    iftbf_set_item(c, run->saved_item);
}

void iftbf_restore_location(pifgc c)
{
    ifxc *run = run_of(c);
    // The block is assigned directly so that the saved record lands in its cache. The reset that
    // follows empties the run's record and item registers but keeps that cached record; unlike
    // iftbf_restore_record, the saved item is not put back.
    run->block = run->saved_block;
    iftbf_set_record(c, static_cast<ifrc_record *>(const_cast<void *>(run->saved_record)), run->saved_number);
    iftbf_reset_block(c);
}

ifrc_record *iftbf_save_and_set_record(pifgc c, ifrc_record *node, int32_t number)
{
    // The location must be saved first, since setting the record replaces the cached one. The same
    // order holds in the functions that start a walk at the first record.
    iftbf_save_location(c);
    return iftbf_set_record(c, node, number);
}

ifrc_record *iftbf_reset_record(pifgc c)
{
    ifbk_runtime *rt = rt_of(run_of(c)->block);
    // Loads the run's registers from the block's cached current record and number, which is how a
    // block gets its place back after iftbf_set_block.
    return rt ? iftbf_set_record(c, rt->current, rt->current_number) : iftbf_set_record(c, nullptr, 0);
}

ifrc_record *iftbf_first_deleted_record(pifgc c)
{
    iftbf_save_location(c);
    ifbk_runtime *rt = rt_of(run_of(c)->block);
    // Number 0 marks the record as one from the deleted list, and iftbf_next_record relies on
    // that. The deleted record becomes the block's cached current one, so the location saved above
    // is needed to get the real one back.
    return iftbf_set_record(c, rt && !rt->deletes.empty() ? rt->deletes.front() : nullptr, 0);
}

ifrc_record *iftbf_first_record(pifgc c)
{
    iftbf_save_location(c);
    ifbk_runtime *rt = rt_of(run_of(c)->block);
    ifrc_record *first = rt ? node_at(*rt, 0) : nullptr;
    // An empty block gives a null record with number 0, which leaves its cached record as it was.
    return iftbf_set_record(c, first, first ? 1 : 0);
}

ifrc_record *iftbf_next_record(pifgc c)
{
    ifxc *run = run_of(c);
    ifbk_runtime *rt = rt_of(run->block);
    if (!rt || !run->record) return iftbf_set_record(c, nullptr, 0);
    const auto *current = static_cast<const ifrc_record *>(run->record);
    // A deleted record walks the deleted list, numbered 0 throughout.
    auto &list = run->record_number == 0 ? rt->deletes : rt->records;
    ifrc_record *next = nullptr;
    // Stops one short of the end, so the last record has no successor. From record 3 the walk goes
    // to 4; from a deleted record the number stays 0.
    for (size_t n = 0; n + 1 < list.size(); ++n)
        if (list[n] == current) next = list[n + 1];
    const int32_t number = run->record_number == 0 ? 0 : run->record_number + 1;
    // At the end of the list the run's registers are emptied, while the block's cached current
    // record stays on the last record visited.
    return iftbf_set_record(c, next, next ? number : 0);
}

// ---- blocks

ifbk *iftbf_find_block(pifgc c, const char *name, size_t length)
{
    const iffm *form = run_of(c)->form ? run_of(c)->form : c->ifgc_cfm;
    for (ifbk *b = form ? form->blocks : nullptr; b; b = b->next == form->blocks ? nullptr : b->next) {
        // A stored length of 0 means the name has to be measured.
        const size_t n = b->length ? b->length : std::strlen(b->name);
        bool same = n == length;
        for (size_t i = 0; same && i < n; ++i)
            same = std::toupper(static_cast<unsigned char>(b->name[i])) == std::toupper(static_cast<unsigned char>(name[i]));
        if (same) return b;
    }
    // Failure is recorded in three places besides the null result: error 104 on the run, status 2
    // on its top frame when there is one, and result 2 in the context.
    ifxc *run = run_of(c);
    run->error_number = 104;
    if (run->frames) run->frames->status = 2;
    c->result = 2;
    return nullptr;
}

ifbk *iftbf_next_block(pifgc c, ifbk *block)
{
    const iffm *form = run_of(c)->form ? run_of(c)->form : c->ifgc_cfm;
    // The last block links back to the first, and that link counts as the end.
    return !block->next || (form && block->next == form->blocks) ? nullptr : block->next;
}

ifbk *iftbf_previous_block(pifgc c, ifbk *block)
{
    const iffm *form = run_of(c)->form ? run_of(c)->form : c->ifgc_cfm;
    if (!form || block == form->blocks) return nullptr;
    // Blocks link forwards only, so the one before is found by walking from the first. The walk
    // also stops at the last block, hence the test below that the block was really reached.
    ifbk *b = form->blocks;
    while (b && b->next != block && b->next != form->blocks) b = b->next;
    return b && b->next == block ? b : nullptr;
}

// Makes a record after the given one, or at the end when there is none or it is not in the block.
// With `trigger`, defaults are applied and WHEN-CREATE-RECORD runs, and either can refuse the
// record. Returns null when memory is short, the block has no runtime record or the record was
// refused.
ifrc_record *iftbf_create_record(pifgc c, ifbk *block, ifrc_record *after, int32_t trigger)
{
    ifbk_runtime *rt = rt_of(block);
    if (!rt) return nullptr;
    auto *record = new (std::nothrow) ifrc_record;
    if (!record) return ifzmsg_issue(c, 61), nullptr;
    iftbf_init_record(c, block, record);
    // The place after the given record (searched from the end, where records are mostly made).
    auto at = rt->records.end();
    // The base of a reverse iterator points just past the element it found, which is the insertion
    // point: with records A, B, C and `after` B, the new one goes between B and C.
    if (after)
        if (const auto found = std::find(rt->records.rbegin(), rt->records.rend(), after); found != rt->records.rend())
            at = found.base();
    rt->records.insert(at, record);
    // Kept so that a refusal can put it back. The new record is made current before the defaults
    // and the trigger run, so they find it as the block's current record.
    ifrc_record *before = rt->current;
    rt->current = record;
    ifrc_buffer_attach(c, block, record);
    ifrc_buffer_trim(c, block);
    // Non-zero from the defaults refuses the record, but the trigger does so only with a status
    // above 1. The trigger does not run when the defaults have failed.
    if (trigger && (iftbf_apply_defaults(c, block, record) ||
                    ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kWhenCreateRecord, block, nullptr) > 1)) {
        rt->current = before;
        rt->records.erase(rt->records.begin() + long(index_of(*rt, record)));
        delete record;
        return nullptr;
    }
    return record;
}

int32_t iftbf_fill_block(pifgc c, ifbk *block, int32_t all, int32_t trigger)
{
    iftbf_reset_block(c);
    // One record unless all are asked for and the block has a window: a window of 5 rows gives 5
    // records, a window count of 0 gives 1.
    const int32_t wanted = all && block->window.count > 0 ? block->window.count : 1;
    int32_t failed = 0;
    for (int32_t n = 0; n < wanted; ++n) {
        ifbk_runtime *rt = rt_of(block);
        // Passing the last record keeps the new ones in order. A failure ends the loop and leaves
        // the records already made in the block.
        if (!iftbf_create_record(c, block, rt && !rt->records.empty() ? rt->records.back() : nullptr, trigger)) {
            failed = 1;
            break;
        }
    }
    ifbk_runtime *rt = rt_of(block);
    // Creating records leaves the newest as current, so this returns to the first. It applies only
    // while the block is the run's block, since that is the one iftbf_set_record changes.
    if (rt && !rt->records.empty() && run_of(c)->block == block) iftbf_set_record(c, rt->records.front(), 1);
    return failed;
}

int32_t iftbf_create_initial_records(pifgc c, int32_t all)
{
    const iffm *form = run_of(c)->form ? run_of(c)->form : c->ifgc_cfm;
    int32_t status = 0;
    for (ifbk *b = form ? form->blocks : nullptr; b && !status; b = b->next == form->blocks ? nullptr : b->next) {
        iftbf_set_block(c, b);
        // `all` also serves as the trigger flag, so defaults and WHEN-CREATE-RECORD run just when
        // whole windows are filled.
        status = iftbf_fill_block(c, b, all, all);
        if (!status && b->runtime) b->runtime->top_record = 1;
    }
    // Reached after success and failure alike, so the run has no current block when this returns.
    iftbf_set_block(c, nullptr);
    return status;
}

void iftbf_init_record(pifgc, ifbk *block, ifrc_record *record)
{
    ifbk_runtime *rt = rt_of(block);
    // One empty value per item of the block, indexed by the item's iffi_fdn. A block without a
    // runtime record gives no values, and storing into such a record is refused.
    record->values.assign(rt ? size_t(rt->item_count) : 0, iffr_value{});
    record->flags = 0x2;
    record->status = 0;
}

int32_t iftbf_apply_defaults(pifgc c, ifbk *block, ifrc_record *record)
{
    // The first item type that reports a failure ends the loop, and the source values are then not
    // copied.
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->apply_default)
            if (const int32_t status = t->apply_default(c, i, record)) return status;
    // Comes after the defaults, so an item that copies its value from another finds the defaults
    // in place.
    iftbf_copy_values(c, block, record, 0);
    return 0;
}

void iftbf_copy_values(pifgc c, ifbk *block, ifrc_record *record, int32_t flag)
{
    // Item types without a copy routine are passed over, and `flag` goes to the routine unchanged.
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->copy_source_value) t->copy_source_value(c, i, record, flag);
}

int32_t ifmc_put_item_value(pifgc c, ifrc_record *record, iffi_item *item, int32_t datatype, const char *value,
                            size_t length, int32_t flags)
{
    (void)datatype;
    (void)flags;
    if (!record) return 1;
    // Returns 1 and stores nothing when the item has no place among the record's values.
    if (item->iffi_fdn < 0 || size_t(item->iffi_fdn) >= record->values.size()) return 1;
    iffr_value &v = record->values[size_t(item->iffi_fdn)];
    // A null pointer and a zero length mean the same: the item has no value, and its text is
    // emptied as well.
    if (value && length > 0) {
        v.text.assign(value, length);
        v.present = true;
    } else {
        v.text.clear();
        v.present = false;
    }
    v.iffr_flg &= uint8_t(~0x08);
    if ((item->iffi_flg & IFFI_DISPLAYED)) {
        const iffix_item_type *t = iffix_item_type_of(c, item);
        // Redrawing the item's row in this record is preferred; an item type without that routine
        // redraws the item as a whole.
        if (t && t->invalidate_row) t->invalidate_row(c, record, item, -1);
        else if (t && t->redisplay) t->redisplay(c, item);
    }
    return 0;
}

int32_t iftbf_clear_block(pifgc c, ifbk *block, int32_t fire, int32_t display)
{
    ifxc *run = run_of(c);
    // Fires while the records still exist, and for the run's block, which need not be the one
    // being cleared.
    if (fire) ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kWhenClearBlock, run->block, nullptr);
    ifbk_runtime *rt = rt_of(block);
    if (display) block->window.first = 0;
    // The number 1 matters: with 0 the run's block would keep its cached pointer, which could then
    // lead to a deleted record.
    iftbf_set_record(c, nullptr, 1);
    if (!rt) return 0;
    // The call above acted on the run's block, so the block being cleared drops its own pointer
    // here before its records go.
    rt->current = nullptr;
    rt->current_number = 0;
    // A record must be in just one of these three lists, or it would be deleted twice. The inserts
    // and updates lists are emptied without deleting.
    for (ifrc_record *r : rt->records) delete r;
    for (ifrc_record *r : rt->pending) delete r;
    for (ifrc_record *r : rt->deletes) delete r;
    rt->records.clear();
    rt->pending.clear();
    rt->deletes.clear();
    rt->inserts.clear();
    rt->updates.clear();
    rt->changed = 0;
    // The run must not go on pointing at this block's records or count it as announced.
    if (run->announced_block == block) run->announced_block = nullptr;
    if (run->target_block == block) run->target_record = nullptr;
    // ON-CLOSE runs while the query is still marked open, and the mark is dropped after it. A
    // block without an open query does not fire it.
    if (rt->persistent & IFBK_QUERY_OPEN) {
        ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kOnClose, block, nullptr);
        rt->persistent &= ~IFBK_QUERY_OPEN;
    }
    // The counts start again from zero, so the next query is not taken to have fetched anything
    // yet.
    rt->fetched = 0;
    rt->rows_taken = 0;
    rt->query_hits = 0;
    iftbf_block_query_flags(c, block);
    rt->top_record = 1;
    block->window.first = 0;
    return 0;
}

void iftbf_block_query_flags(pifgc, ifbk *block)
{
    ifbk_runtime *rt = rt_of(block);
    if (!rt) return;
    // A cleared block has no inserts or updates left to post.
    rt->marks &= ~(IFBK_HAS_INSERTS | IFBK_HAS_UPDATES);
}
