// Record status: NEW, QUERY, INSERT or CHANGED, derived from a record's flags and pending
// operation and the block's state, and set by moving the record onto or off the lists of
// records to insert and to update that posting works from.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "iffix.h"
#include "ifkzqn.h"
#include "ifz.h"

namespace {

constexpr uint32_t kEntered = IFRC_CHANGED, kSecond = 0x2, kFetched = IFRC_FROM_DATABASE, kChecked = 0x40;
constexpr uint8_t kInsertPending = 1, kUpdatePending = 5;
// The order must follow the status codes: code 1 is "NEW" and code 4 is "CHANGED", and both
// lookups below index by code minus 1.
const char *const kNames[] = {"NEW", "QUERY", "INSERT", "CHANGED"};

// Reads the runtime state without a test, so callers must have one.
bool no_base_table(const ifbk *block) { return !(block->runtime->idy & IFBK_HAS_TABLE); }

// The caller passes the status the record had before its flags were changed, since that tells
// which list holds it. NEW and QUERY records are on neither list.
void leave_lists(ifbk_runtime &rt, ifrc_record *record, int32_t was)
{
    if (was != IFDFF_INSERT && was != IFDFF_CHANGED) return;
    const bool listed = ifrc_list_remove(was == IFDFF_INSERT ? rt.inserts : rt.updates, record);
    record->status = 0;
    // The count drops only for a record that was really listed, and never goes below zero.
    if (listed && rt.changed > 0) --rt.changed;
}

} // namespace

// The order of the tests decides. A record with neither flag is NEW, and in query mode so is any
// other. A fetched row with no pending operation is QUERY; once status is 5 it reads CHANGED, or
// INSERT when the block has no base table. A null record gives 0, which ifdff_status_name shows as
// an empty string.
int32_t ifdff_record_status(pifgc, const ifrc_record *record, const ifbk *block)
{
    if (!record) return 0;
    // A row from the database was entered there: it keeps its place after a commit clears
    // what was typed into it.
    if (!(record->flags & (kEntered | kFetched))) return IFDFF_NEW;
    if (block->runtime->query_mode) return IFDFF_NEW;
    if ((record->flags & kFetched) && record->status == 0) return IFDFF_QUERY;
    if (!(record->flags & kFetched) || no_base_table(block)) return IFDFF_INSERT;
    return IFDFF_CHANGED;
}

const char *ifdff_status_name(int32_t code) { return code >= 1 && code <= 4 ? kNames[code - 1] : ""; }

// The comparison is exact, so "new" in lower case gives 2009 like any unknown name. The name must
// not be null.
int32_t ifdff_status_code(const char *name)
{
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return i + 1;
    return 2009;
}

namespace {

int32_t set_status(pifgc c, ifrc_record *record, ifbk *block, int32_t number, int32_t code)
{
    ifbk_runtime &rt = *block->runtime;
    // Taken before any flag changes, because the status is derived from those flags and the list
    // handling below needs the old one.
    const int32_t was = ifdff_record_status(c, record, block);
    // A record not from the database cannot become CHANGED, and one that is cannot become INSERT.
    // The refusal comes before any write, so the record stays as it was.
    if ((code == IFDFF_CHANGED && (was == IFDFF_NEW || was == IFDFF_INSERT)) ||
        (code == IFDFF_INSERT && (was == IFDFF_QUERY || was == IFDFF_CHANGED))) {
        ifzmsg_issue(c, 187, number, ifdff_status_name(was), ifdff_status_name(code));
        return 2010;
    }
    switch (code) {
    case IFDFF_NEW:
        // With both flags gone the record derives as NEW again.
        record->flags = (record->flags & ~(kEntered | kFetched)) | kSecond;
        leave_lists(rt, record, was);
        return 0;
    case IFDFF_QUERY:
        record->flags = (record->flags & ~IFRC_ENGINE_CREATED) | kEntered | kSecond | kFetched | kChecked;
        // Going from CHANGED to QUERY takes the record off the update list and sets its pending
        // operation to 0; without that zero the fetched row would still derive as CHANGED.
        leave_lists(rt, record, was);
        if (rt.marks & IFBK_RECORDS_MAY_CHANGE) record->flags &= ~IFRC_HAS_IMAGE;
        return 0;
    case IFDFF_INSERT:
        record->status = kInsertPending;
        record->flags = (record->flags & ~(kSecond | kFetched | IFRC_ENGINE_CREATED)) | kEntered;
        rt.persistent |= IFBK_CHANGED;
        // A block without a base table has nothing to post, so its record is marked as an insert
        // but not listed.
        if (!no_base_table(block)) {
            if (was != IFDFF_CHANGED) ++rt.changed;
            // A record that already was INSERT is on the list, and must not be added twice.
            if (was != code) ifrc_list_insert(rt, rt.inserts, record);
        }
        return 0;
    case IFDFF_CHANGED:
        record->flags = (record->flags & ~(kSecond | IFRC_ENGINE_CREATED)) | kEntered | kFetched;
        if (!no_base_table(block)) record->status = kUpdatePending;
        if (was != IFDFF_INSERT) ++rt.changed;
        if (was != code) ifrc_list_insert(rt, rt.updates, record);
        return 0;
    default:
        // An unknown code changes nothing in the record.
        ifzmsg_issue(c, 438, number);
        return 2010;
    }
}

}  // namespace

int32_t ifdff_set_record_status(pifgc c, ifrc_record *record, ifbk *block, int32_t number, int32_t code)
{
    const int32_t status = set_status(c, record, block, number, code);
    // The rows showing the record take its new status (their look follows it).
    if (status == 0) iffix_update_record_rows(c, block, record);
    return status;
}

namespace {

// The record of a block by its name and number, with the failure messages.
int32_t find_record(pifgc c, const char *name, int32_t number, ifbk **block, ifrc_record **record)
{
    std::string upper(name ? name : "");
    // The name is raised to upper case before the lookup, and the messages show it in that form.
    for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const iffm *form = c->current_run ? c->current_run->form : nullptr;
    // The order matters: the block pointer is followed only after the lookup has succeeded. The
    // runtime state is required because it holds the records.
    if (!form || iffi_find_block_by_name(c, form, upper.c_str(), upper.size(), block, nullptr) != 0 ||
        !(*block)->runtime) {
        ifzmsg_issue(c, 54, upper.c_str());
        return 1;
    }
    const auto &records = (*block)->runtime->records;
    // Record numbers count from 1. The lower bound is tested first, so a negative number never
    // reaches the unsigned comparison.
    if (number < 1 || size_t(number) > records.size()) {
        ifzmsg_issue(c, 119, number, upper.c_str());
        return 1;
    }
    *record = records[size_t(number - 1)];
    return 0;
}

} // namespace

// The length is that of the whole name even when the text is cut: with size 4, "QUERY" is returned
// as "QUE" with length 5.
int32_t ifdff_get_record_property(pifgc c, const char *block_name, int32_t number, int32_t property, char *text,
                                  size_t size, size_t *length)
{
    *length = 0;
    ifbk *block = nullptr;
    ifrc_record *record = nullptr;
    if (int32_t s = find_record(c, block_name, number, &block, &record)) return s;
    if (property != IFDFF_STATUS) return ifzmsg_issue(c, 195), 1;
    const char *name = ifdff_status_name(ifdff_record_status(c, record, block));
    *length = std::strlen(name);
    if (size) std::snprintf(text, size, "%s", name);
    return 0;
}

int32_t ifdff_set_record_property(pifgc c, const char *block_name, int32_t number, int32_t property, int32_t value)
{
    ifbk *block = nullptr;
    ifrc_record *record = nullptr;
    if (int32_t s = find_record(c, block_name, number, &block, &record)) return s;
    if (property != IFDFF_STATUS) return ifzmsg_issue(c, 274), 1;
    // The value is a status code from 1 to 4. A refused change comes back as 2010, apart from the
    // 1 given for a missing record or another property.
    return ifdff_set_record_status(c, record, block, number, value);
}

int32_t ifdff_get_record_value(pifgc c, const char *block_name, size_t name_length, int32_t number, int32_t status_flag,
                               char *text, size_t size, size_t *length)
{
    // The name comes with a length and need not be terminated, so a terminated copy is made for
    // the call below. A null name becomes an empty one.
    const std::string name(block_name ? block_name : "", block_name ? name_length : 0);
    return ifdff_get_record_property(c, name.c_str(), number, status_flag ? IFDFF_STATUS : 0, text, size, length);
}

int32_t ifdff_put_record_value(pifgc c, int32_t number, const char *block_name, size_t name_length, int32_t status_flag,
                               int32_t status)
{
    const std::string name(block_name ? block_name : "", block_name ? name_length : 0);
    // A clear status_flag passes property 0 in place of IFDFF_STATUS, leaving
    // ifdff_set_record_property to judge it.
    return ifdff_set_record_property(c, name.c_str(), number, status_flag ? IFDFF_STATUS : 0, status);
}
