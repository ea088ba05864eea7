// System variables: the state of the running form as the texts that "SYSTEM." references,
// program units and the debugger read, and the five that may be set. Also the hint line of
// the current item and the list of an item's block's pending items.
//
// Entry points: ifzsys_system_variable, ifzsys_system_variable_by_name,
// ifzsys_set_system_variable, ifzsys_set_system_variable_by_name, ifzsys_record_status,
// ifzsys_show_item_hint, ifzsys_hint_invalidate, iffix_mark_item_pending.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include "ca_check.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "iw.h"
#include "sif.h"

namespace {

// Answers a variable's number or name with text computed from the context and its current run at
// the time of the call. Names are first turned into numbers; reads then go through one switch,
// whose result is copied into a single buffer held by the context, and writes through another
// switch that changes the run or context or passes on to the date services. Block status is the
// base for form status, which combines it over the form's blocks. The hint line is a small state
// machine in the context, driven by separate show and invalidate calls.
constexpr const char *kSource = "if/iff/ifzsys";

const char *name_of(const ifbk *block) { return block && block->name ? block->name : ""; }

// Builds BLOCK.ITEM, with the item's owning block standing in when none is given. Each name is cut
// to 30 characters, so the longest result is 61 and fits the array; no item gives an empty text.
std::string qualified(const ifbk *block, const iffi_item *item)
{
    if (!item) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.30s.%.30s", name_of(block ? block : item->iffi_own), item->name);
    return text;
}

std::string short_name(const iffi_item *item)
{
    if (!item) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.30s", item->name);
    return text;
}

// Reads the value by resolving the item's qualified name as a reference would be. False means it
// could not be resolved, and the text is then left unchanged.
bool item_value(pifgc c, const ifbk *block, const iffi_item *item, std::string &text)
{
    const std::string reference = qualified(block, item);
    char *value = nullptr;
    size_t length = 0;
    if (ifzprs_resolve_reference(c, reference.data(), reference.size(), &value, &length) != 0 || !value) return false;
    text.assign(value, length);
    return true;
}

const char *coordination_name(int32_t code)
{
    switch (code) {
    case IFMI_UP: return "UP";
    case IFMI_DOWN: return "DOWN";
    case IFMI_TOP: return "TOP";
    case IFMI_BOTTOM: return "BOTTOM";
    case IFMI_SCROLL_UP: return "SCROLL_UP";
    case IFMI_SCROLL_DOWN: return "SCROLL_DOWN";
    case IFMI_CLEAR_RECORD: return "CLEAR_RECORD";
    case IFMI_DELETE_RECORD: return "DELETE_RECORD";
    case IFMI_DUPLICATE_RECORD: return "DUPLICATE_RECORD";
    case IFMI_CREATE_RECORD: return "CREATE_RECORD";
    case IFMI_NEXT_SET: return "NEXT_SET";
    case IFMI_NEXT_RECORD: return "NEXT_RECORD";
    case IFMI_PREVIOUS_RECORD: return "PREVIOUS_RECORD";
    case IFMI_CLEAR_BLOCK: return "CLEAR_BLOCK";
    case IFMI_ENTER_QUERY: return "ENTER_QUERY";
    case IFMI_EXECUTE_QUERY: return "EXECUTE_QUERY";
    case IFMI_COUNT_QUERY: return "COUNT_QUERY";
    default: return "";
    }
}

// Records are numbered from 1 by their place in the block's list; 0 stands for a missing block or
// record, or one no longer in the list.
int32_t record_number(const ifbk *block, const void *record)
{
    if (!block || !block->runtime || !record) return 0;
    const auto &records = block->runtime->records;
    for (size_t k = 0; k < records.size(); ++k)
        if (records[k] == record) return int32_t(k + 1);
    return 0;
}

std::string number_text(long n)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", n);
    return text;
}

// The value of a variable; false when it has none.
bool value_of(pifgc c, int32_t number, int32_t option, std::string &out)
{
    ifxc *run = c->current_run;
    // Before a run has a form, the context's own form is used. The run may be null throughout the
    // switch, which is why each case tests it.
    const iffm *form = run && run->form ? run->form : c->ifgc_cfm;
    ifbk *block = run ? run->block : nullptr;
    iffi_item *item = run ? run->item : nullptr;
    switch (number) {
    case IFZSYS_TRIGGER_BLOCK: out = name_of(run ? run->trigger_block : nullptr); return true;
    case IFZSYS_TRIGGER_FIELD:
    case IFZSYS_TRIGGER_ITEM:
        out = qualified(run ? run->trigger_block : nullptr, run ? run->trigger_item : nullptr);
        return true;
    case IFZSYS_CURRENT_FORM: out = form && form->name ? form->name : ""; return true;
    case IFZSYS_CURRENT_BLOCK:
    case IFZSYS_CURSOR_BLOCK: out = name_of(block); return true;
    case IFZSYS_TRIGGER_RECORD:
    case IFZSYS_CURSOR_RECORD: out = number_text(run ? run->record_number : 0); return true;
    case IFZSYS_CURRENT_FIELD:
    case IFZSYS_CURRENT_ITEM: out = short_name(item); return true;
    case IFZSYS_CURSOR_FIELD:
    case IFZSYS_CURSOR_ITEM: out = qualified(block, item); return true;
    case IFZSYS_CURRENT_VALUE:
    // With no current item there is no value at all, which the caller sees as null, not as an
    // empty text.
    case IFZSYS_CURSOR_VALUE: return item && item_value(c, block, item, out);
    case IFZSYS_MESSAGE_LEVEL: out = number_text(run ? run->message_level : 0); return true;
    case IFZSYS_LAST_QUERY: {
        const iftmnu_last_query *last = iftmnu_last(c);
        out = last ? last->text : "";
        return true;
    }
    case IFZSYS_RECORD_STATUS: {
        const ifrc_record *record = block && block->runtime ? block->runtime->current : nullptr;
        out = record ? ifdff_status_name(ifdff_record_status(c, record, block)) : "";
        return true;
    }
    case IFZSYS_LAST_RECORD: {
        const ifbk_runtime *rt = block ? block->runtime : nullptr;
        // Empty when there is no current record. Otherwise the test is against the last record
        // held in the block's list.
        if (!rt || !rt->current) out.clear();
        else out = !rt->records.empty() && rt->records.back() == rt->current ? "TRUE" : "FALSE";
        return true;
    }
    case IFZSYS_BLOCK_STATUS: out = ifzsys_record_status(c, block); return true;
    case IFZSYS_FORM_STATUS: {
        bool query = false;
        const ifbk *first = form ? form->blocks : nullptr;
        // The list of blocks may be a ring or end in null; the walk stops at either, so each block
        // is looked at once.
        for (const ifbk *b = first; b; b = b->next == first ? nullptr : b->next) {
            const char *status = ifzsys_record_status(c, b);
            // The status words differ in their first letter. One changed block settles the form at
            // once, while a queried one is only remembered, as a later block may still be changed:
            // QUERY, NEW, CHANGED gives CHANGED.
            if (status[0] == 'C') {
                out = "CHANGED";
                return true;
            }
            query = query || status[0] == 'Q';
        }
        out = query ? "QUERY" : "NEW";
        return true;
    }
    case IFZSYS_SUPPRESS_WORKING:
        // The ON bit is tested first and wins if both bits are set.
        out = (c->suppress_working & IFGC_SUPPRESS_WORKING_ON)        ? "TRUE"
              : (c->suppress_working & IFGC_SUPPRESS_WORKING_DELAYED) ? "DELAYED"
                                                                      : "FALSE";
        return true;
    case IFZSYS_EFFECTIVE_DATE:
    case IFZSYS_DATE_THRESHOLD:
    case IFZSYS_CURRENT_DATETIME: {
        char text[32];
        const int32_t status = number == IFZSYS_EFFECTIVE_DATE ? ifdff_effective_date_text(c, text, sizeof text, option)
                               : number == IFZSYS_DATE_THRESHOLD ? ifdff_date_threshold_text(c, text, sizeof text)
                                                                 : ifdff_current_datetime_text(c, text, sizeof text);
        // The date services return nonzero after a failure, for example when EFFECTIVE_DATE cannot
        // reach the database; the variable then has no value.
        if (status) return false;
        out = text;
        return true;
    }
    case IFZSYS_MODE: {
        // Entering a query is recognised from bit 1 of the run's query state or from the block's
        // own query mode, and it takes precedence over bit 2, which gives QUERY.
        const bool entering = run && ((run->query_state & 1) || (block && block->runtime && block->runtime->query_mode));
        out = entering ? "ENTER-QUERY" : run && (run->query_state & 2) ? "QUERY" : "NORMAL";
        return true;
    }
    case IFZSYS_COORDINATION_OPERATION: out = coordination_name(run ? run->coordination_operation : -3); return true;
    case IFZSYS_MASTER_BLOCK: out = name_of(run ? run->coordination_block : nullptr); return true;
    case IFZSYS_LAST_FORM: out = number_text(c->previous_form); return true;
    case IFZSYS_ERROR_BLOCK: out = name_of(run ? run->failure_block : nullptr); return true;
    // The failure item and record are shown only while a failure block is set; without one they
    // read as empty.
    case IFZSYS_ERROR_ITEM: out = run && run->failure_block ? short_name(run->failure_item) : ""; return true;
    case IFZSYS_ERROR_RECORD:
        out = run && run->failure_block ? number_text(record_number(run->failure_block, run->failure_record)) : "";
        return true;
    case IFZSYS_PROCEDURE_ERROR_RECORD: out = number_text(c->procedure_error_record); return true;
    default:
        // The window layer keeps the mouse context and the windows of window events; custom
        // item events are not kept.
        if (iw_system_variable(c, number, &out)) return true;
        out.clear();
        return true;
    }
}

// The console's hint line holds 78 characters.
void set_hint(pifgc c, const char *text) { std::snprintf(c->common->console.hint, 79, "%s", text ? text : ""); }

// Records the code on the run, if there is one, and sets the result to 2 in either case.
void fail_step(pifgc c, int32_t code)
{
    if (c->current_run) c->current_run->failure_code = code;
    ifz_set_result(c, 2);
}

}  // namespace

// Despite the name, this is the status of a whole block: any pending insert, update or delete
// makes it CHANGED, before the current record is considered. The returned texts are constants and
// need no freeing; a block without runtime data gives an empty one.
const char *ifzsys_record_status(pifgc c, const ifbk *block)
{
    if (!block || !block->runtime) return "";
    const ifbk_runtime &rt = *block->runtime;
    if (!rt.inserts.empty() || !rt.updates.empty() || !rt.deletes.empty()) return "CHANGED";
    // Zero stands in for the status when there is no current record.
    switch (rt.current ? ifdff_record_status(c, rt.current, block) : 0) {
    case IFDFF_QUERY:
    case IFDFF_INSERT: return "QUERY";
    default: return "NEW";
    }
}

// The returned text belongs to the context and lasts until the next call that produces a value, so
// a caller that needs it longer must copy it. Null means no value or no memory.
const char *ifzsys_system_variable(pifgc c, char *buffer, size_t size, size_t *length, int32_t number, int32_t option)
{
    IFZ_CHECK(number >= 0 && number <= 43, kSource);
    std::string text;
    if (!value_of(c, number, option, text)) {
        if (length) *length = 0;
        return nullptr;
    }
    auto *kept = static_cast<char *>(sif_alloc(text.size() + 1));
    if (!kept) {
        ifzmsg_issue(c, 93);
        return nullptr;
    }
    std::memcpy(kept, text.c_str(), text.size() + 1);
    // The old text is released only after the new copy is complete, so running out of memory
    // leaves the earlier value in place.
    sif_free(c->system_value);
    c->system_value = kept;
    if (buffer) {
        // The caller's buffer gets at most size bytes and no terminator; *length tells how many
        // were written. A six-character value with a size of 4 writes four bytes and sets 4.
        const size_t n = text.size() < size ? text.size() : size;
        std::memcpy(buffer, kept, n);
        if (length) *length = n;
    } else if (length) {
        *length = text.size();
    }
    return kept;
}

// Returns 0 once the name is known, even if the variable has no value, so callers must test *text
// for null as well.
int32_t ifzsys_system_variable_by_name(pifgc c, const char *name, size_t length, int32_t option, const char **text)
{
    int32_t number = -1;
    *text = nullptr;
    // The index is checked here because the read by number treats one out of range as a broken
    // internal condition, not as a user's error.
    if (icgc_system_var_index(c->common, name, length, &number) != 0 || number < 0 || number > IFZSYS_LAST_VARIABLE) {
        if (c->current_run) c->current_run->failure_code = 818;
        ifzmsg_issue(c, 434, std::string(name, length).c_str());
        return 1;
    }
    *text = ifzsys_system_variable(c, nullptr, 0, nullptr, number, option);
    return 0;
}

// A null value is taken as an empty text whatever length says. What comes back depends on the
// variable: the date services' status, the result of issuing message 97, or 2 for a variable that
// cannot be set.
int32_t ifzsys_set_system_variable(pifgc c, int32_t number, const char *value, size_t length)
{
    ifxc *run = c->current_run;
    const std::string text(value ? value : "", value ? length : 0);
    switch (number) {
    case IFZSYS_MESSAGE_LEVEL: {
        // At most three characters of digits, 0 to 25; a zero must be written as such.
        bool digits = !text.empty() && text.size() < 4;
        // Every character must be a digit, so signs and blanks are refused: 07 sets level 7, while
        // -1 and 26 both lead to message 97, which quotes the level still in force.
        for (char ch : text) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
        const long level = digits ? ics_atoi(c->common, text.c_str()) : -1;
        if (!digits || level < 0 || level > 25 || (level == 0 && text[0] != '0'))
            return ifzmsg_issue(c, 97, run ? int(run->message_level) : 0);
        if (run) run->message_level = uint8_t(level);
        return 0;
    }
    case IFZSYS_SUPPRESS_WORKING:
        if (text.size() == 4 && strncasecmp(text.c_str(), "true", 4) == 0) {
            ifmc_clear_busy(c);
            c->suppress_working = IFGC_SUPPRESS_WORKING_ON;
        } else if (text.size() == 7 && strncasecmp(text.c_str(), "delayed", 7) == 0) {
            c->suppress_working = IFGC_SUPPRESS_WORKING_DELAYED;
        } else if (text.size() == 5 && strncasecmp(text.c_str(), "false", 5) == 0) {
            c->suppress_working = 0;
        }
        // Matching ignores case but needs the whole word; any other text changes nothing and still
        // returns 0.
        return 0;
    case IFZSYS_EFFECTIVE_DATE: return ifdff_set_effective_date(c, text.c_str());
    case IFZSYS_DATE_THRESHOLD: return ifdff_set_date_threshold(c, text.c_str());
    case IFZSYS_PROCEDURE_ERROR_RECORD:
        c->procedure_error_record = int32_t(ics_atoi(c->common, text.c_str()));
        return 0;
    default: {
        const int32_t result = ifzmsg_issue(c, 96, icgc_system_var_name(c->common, number));
        // The result of issuing the message is kept as the run's failure code, so the step fails
        // as well as reporting.
        fail_step(c, result);
        return 2;
    }
    }
}

// An unknown name fails the step with code 818 and issues no message here, unlike the read by
// name.
int32_t ifzsys_set_system_variable_by_name(pifgc c, const char *name, size_t length, const char *value,
                                           size_t value_length)
{
    int32_t number = -1;
    if (icgc_system_var_index(c->common, name, length, &number) != 0 || number < 0 || number > IFZSYS_LAST_VARIABLE) {
        fail_step(c, 818);
        return 2;
    }
    return ifzsys_set_system_variable(c, number, value, value_length);
}

int32_t ifzsys_show_item_hint(pifgc c, iffi_item *item)
{
    // An item asks for a hint only if its text is not empty and IFFI_AUTO_HINT is set.
    const bool asks = item && item->hint && *item->hint && (item->iffi_flg & IFFI_AUTO_HINT);
    // State 0 is no hint, 1 a hint showing, and 13 a hint showing but due to be looked at again.
    // In state 1 nothing happens, so moving to another item changes the line only after
    // ifzsys_hint_invalidate.
    switch (c->hint_state) {
    case 0:
        if (asks) {
            set_hint(c, item->hint);
            c->hint_item = item;
            c->hint_state = 1;
        }
        break;
    case 13:
        if (asks) {
            c->hint_state = 1;
            // The same item's hint is still on the line and need not be written again.
            if (item != c->hint_item) set_hint(c, item->hint);
            c->hint_item = item;
        } else {
            // The item now current asks for no hint, so the stale one is wiped and the state
            // returns to 0.
            set_hint(c, nullptr);
            c->hint_item = nullptr;
            c->hint_state = 0;
        }
        break;
    default: break;
    }
    return 0;
}

// Leaves the text on the line and only marks it stale; the next show call keeps, replaces or
// clears it. In any other state there is nothing to mark.
int32_t ifzsys_hint_invalidate(pifgc c, void *)
{
    if (c->hint_state == 1) c->hint_state = 13;
    return 0;
}

// The block's ring is its list of items: the refresh works off the flagged ones.
void iffix_mark_item_pending(pifgc, iffi_item *item)
{
    // Marking an item twice has no further effect, and a null item is ignored.
    if (item) item->iffi_flg |= IFFI_PENDING;
}
