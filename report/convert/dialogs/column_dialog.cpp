// The column dialog's fields, choice lists, check and apply: a database, summary, formula or
// placeholder column's name, datatype and width, null value, file format, product order and,
// for a summary, its function, source and reset and compute levels.
//
// Entry points: dmd_column_dialog_open, dmd_col_apply, dmd_col_source_choices,
// dmd_col_level_choices, dmd_col_product_choices.
//
// A refused check changes nothing: every field reaches the column in the apply pass only, so
// the dialog stays open over the column as it was.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "converter.h"
#include "datamodel.h"
#include "definition.h"
#include "run_context.h"
#include "run_model.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

// The cast is unchecked, so the caller must name the type that the handle really holds. Each
// successful lock needs its own defmem_unlock once the fields have been read or written.
template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

// Copies the handles out, so a caller may destroy the list while it still walks the result. A null
// list gives an empty vector.
std::vector<defhandle *> items(run_context *rc, ca_list *list)
{
    std::vector<defhandle *> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    return out;
}

// Strips blanks and tabs at both ends; a text of nothing else becomes empty. For "  12,2 " the
// first kept index is 2 and the last 5, so four characters remain.
std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The text is copied into a string before the unlock, so the result does not depend on the object
// staying locked. An object that cannot be locked gives an empty name.
std::string name_of(run_context *rc, defhandle *object)
{
    auto *o = lock<defobj_header>(rc, object);
    std::string s = o ? defmem_text(rc, o->name) : std::string();
    defmem_unlock(rc, object);
    return s;
}

uint32_t stored(run_context *rc, defhandle *object, const char *column) { return dme_stored(rc, object, column); }

void store(run_context *rc, defhandle *object, const char *column, uint32_t value)
{
    defobj_stored_int_set(rc, lock<defobj_header>(rc, object), column, value);
    defmem_unlock(rc, object);
}

// Replaces the text a slot owns: the old copy is freed first, and an empty text is kept as a null
// handle, which the dialog reads back as empty. The slot lies inside a locked column, so callers
// hold the lock until this returns.
void set_text(run_context *rc, defhandle **slot, const std::string &text)
{
    if (*slot)
        defmem_free(rc, *slot);
    *slot = text.empty() ? nullptr : defmem_strdup(rc, text.c_str());
}

// The datatype list: position to code, and the column's code to the position shown.
constexpr int32_t kTypeCodes[] = {0, 2, 1, 4, 6, 10, 5, 9, 8, 7, 0};
// The inverse of kTypeCodes for codes that have a place in the list: code 6 gives position 4, and
// kTypeCodes[4] is 6 again. Code 3 has no place and shows as position 0, as does a code out of
// range. A change to either table must be made in both.
int32_t type_position(int32_t code)
{
    static const int32_t positions[] = {0, 2, 1, -1, 3, 6, 4, 9, 8, 7, 5};
    return code >= 0 && code <= 10 && positions[code] >= 0 ? positions[code] : 0;
}

// Summary functions: list position to OPERATOR code; and which need a Number source.
constexpr int32_t kFunctionCodes[] = {1, 2, 4, 5, 6, 7, 8, 9, 11, 12};
// Indexed by code less one: code 6 reads positions[5], which is 4, and kFunctionCodes[4] is 6
// again. Codes 3 and 10 share the positions of 2 and 9, so applying the dialog stores 2 or 9 for
// them. Code 1 and codes out of range give position 0.
int32_t function_position(int32_t code)
{
    static const int32_t positions[] = {0, 1, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9};
    return code > 1 && code <= 12 ? positions[code - 1] : 0;
}
// Codes 4 to 8 are absent, so those functions accept a source of another datatype.
bool needs_number(int32_t code)
{
    return code == 1 || code == 2 || code == 3 || code == 9 || code == 10 || code == 11 || code == 12;
}

// A Number shows its PRECISION and SCALE and ignores the width; other types show the width, with 0
// shown as empty. Precision 10 gives "10,2" with scale 2 and "10" with scale 0.
std::string width_text(run_context *rc, defhandle *column, int32_t datatype, uint32_t width)
{
    char text[32] = "";
    if (datatype == DMD_TYPE_NUMBER) {
        const uint32_t precision = stored(rc, column, "PRECISION");
        // The scale is stored as an unsigned 32-bit value; narrowing it to 16 bits brings a
        // negative scale back, so 0xFFFFFFFE reads as -2.
        const int16_t scale = static_cast<int16_t>(stored(rc, column, "SCALE"));
        if (scale != 0)
            std::snprintf(text, sizeof text, "%u,%d", precision, scale);
        else
            std::snprintf(text, sizeof text, "%u", precision);
    } else if (width != 0) {
        std::snprintf(text, sizeof text, "%u", width);
    }
    return text;
}

// The group item id a level choice stands for: 1 the report, 2 the page, else the named group.
uint32_t level_id(run_context *rc, const std::vector<std::string> &choices, int32_t choice)
{
    // The first two choices are settled by position, before the list is consulted, because their
    // texts are captions and not group names. They therefore work with an empty list too.
    if (choice <= 0)
        return 1;
    if (choice == 1)
        return 2;
    // A choice beyond the list, as when the lists could not be built, falls back to the report
    // level and avoids an index out of range.
    if (choice >= static_cast<int32_t>(choices.size()))
        return 1;
    return dmd_object_item_id(rc, rc->current_module, DEFK_GROUP, choices[static_cast<size_t>(choice)].c_str());
}

// Picks the message number by the column's variety, for the name check to report with. A variety
// outside 0 to 3 takes the same number as variety 3.
int32_t kind_message(int32_t variety)
{
    static const int32_t messages[] = {22338, 22333, 22334, 22335};
    return variety >= 0 && variety <= 3 ? messages[variety] : 22335;
}

// A product text (group names, one blank apart) as the groups' item ids, one blank apart; an
// unknown name is dropped.
std::string product_ids(run_context *rc, const std::string &names)
{
    // The result has the same form as the id texts built in dmd_col_product_choices, which finds
    // the stored order again by comparing whole strings. The separator and the order of ids must
    // therefore agree in both places.
    std::string out;
    size_t at = 0;
    while (at < names.size()) {
        // For the last name find returns npos, and the minimum turns that into the end of the
        // text. Stepping to end + 1 then ends the loop.
        const size_t end = std::min(names.find(' ', at), names.size());
        // Two blanks in a row, or a blank at either end, give an empty piece, which is passed over
        // without a lookup.
        if (end > at) {
            const uint32_t id = dmd_object_item_id(rc, rc->current_module, DEFK_GROUP, names.substr(at, end - at).c_str());
            if (id) {
                if (!out.empty())
                    out += ' ';
                out += std::to_string(id);
            }
        }
        at = end + 1;
    }
    return out;
}

// An empty value is accepted, since a column need not have a null value. Otherwise the text is
// parsed for its verdict alone, with no place given for the result, and a refusal leaves error 568
// pending.
bool value_fits(run_context *rc, const std::string &value, int32_t datatype)
{
    const std::string text = trimmed(value);
    if (text.empty())
        return true;
    if (fe_parse_typed_value(rc, text.c_str(), nullptr, nullptr, datatype))
        return true;
    err_set_pending(rc, ERR_KIND_REPORT, 568);
    return false;
}

}  // namespace

void dmd_column_dialog_open(run_context *rc, defhandle *column, int32_t variety, dmd_column_fields *fields)
{
    *fields = dmd_column_fields{};
    fields->variety = variety;
    // A column that cannot be locked leaves the fields at their defaults, apart from the variety.
    auto *c = lock<defobj_column>(rc, column);
    if (!c)
        return;
    // All that is needed from the column is copied out here, so the lock is released before the
    // helpers below look the column up again.
    fields->name = defmem_text(rc, c->h.name);
    const int32_t datatype = c->data_type;
    const uint16_t flags = c->flags;
    const uint32_t width = c->width;
    const uint32_t group_id = c->group_id;
    fields->value = c->null_value ? defmem_text(rc, c->null_value) : std::string();
    const std::string product = c->prod_order ? defmem_text(rc, c->prod_order) : std::string();
    defmem_unlock(rc, column);
    fields->reference = (flags & 0x100) != 0;
    // A reference column shows list position 10 whatever datatype it stores; dmd_datatype_code
    // turns that position into code 0.
    fields->datatype = fields->reference ? 10 : type_position(datatype);
    fields->width = width_text(rc, column, datatype, width);
    fields->use_cb = (flags & 0x1) != 0;
    fields->use_pl = (flags & 0x2) ? 1 : 0;
    fields->read_cb = (flags & 0x40) != 0;
    // The list has fewer entries than there are file types: 4 to 10 all show as choice 1. A
    // reference column has two choices, 1 for type 11 and 0 for the rest. dmd_col_apply holds the
    // reverse mapping and must be kept in step.
    const uint32_t file_type = stored(rc, column, "FILE_TYPE");
    if (fields->reference)
        fields->read_pl = file_type == 11 ? 1 : 0;
    else
        fields->read_pl = file_type == 2 ? 2 : file_type == 3 ? 3 : (file_type >= 4 && file_type <= 10) ? 1
                        : file_type == 11 ? 4 : file_type == 12 ? 5 : file_type == 13 ? 6 : 0;
    fields->reset_choices.clear();
    fields->compute_choices.clear();
    // A summary's source and levels come from the data model's plan: none, the fault told once,
    // while the model is at fault.
    if (variety == DMD_COL_SUMMARY)
        fields->function = function_position(static_cast<int32_t>(stored(rc, column, "OPERATOR")));
    // The function was set just above, outside this condition, so it still shows when the plan
    // cannot be prepared and the lists stay empty.
    if (variety == DMD_COL_SUMMARY && dmd_prepare_plan(rc, rc->current_module, 1)) {
        int32_t selected = 0, count = 0, found = 0;
        const std::vector<std::string> sources =
            dmd_col_source_choices(rc, column, stored(rc, column, "SOURCE_ID"), &selected, &count, &found);
        // The selected index is 0 also when nothing matched, and the list may be empty, so it is
        // used only when found is set.
        fields->source = found ? sources[static_cast<size_t>(selected)] : std::string();
        fields->reset_choices = dmd_col_level_choices(rc, column, stored(rc, column, "RESET_ID"), &count, &fields->reset);
        fields->compute_choices =
            dmd_col_level_choices(rc, column, stored(rc, column, "COMPUTE_ID"), &count, &fields->compute);
    }
    if (variety != DMD_COL_DATABASE) {
        int32_t count = 0, selected = 0;
        const std::vector<std::string> orders = dmd_col_product_choices(rc, group_id, product.c_str(), &count, &selected);
        // A zero count means an empty list, which must not be indexed. If no choice matches the
        // stored order, selected stays 0 and the first ordering is shown.
        fields->product = count ? orders[static_cast<size_t>(selected)] : std::string();
    }
}

namespace {

// The text of a column's program unit: the language environment's, while the unit lives there
// (what the editor shows), else the text the report stores.
std::string unit_source(run_context *rc, defhandle *unit)
{
    auto *u = unit ? static_cast<defobj_text *>(defmem_lock(rc, unit)) : nullptr;
    if (!u)
        return {};
    // The live handle is read under the lock and used after it, so the unit is not held locked
    // during the call into the language environment.
    const uintptr_t live = u->live;
    std::string text = u->text ? defmem_text(rc, u->text) : std::string();
    defmem_unlock(rc, unit);
    if (live) {
        char *source = conv_program_unit_source(rc, reinterpret_cast<dep_progunit *>(live));
        // When the unit is live its text replaces the stored one even if it comes back null, which
        // counts as an empty body. The text is copied before the returned buffer is freed.
        text = source ? source : "";
        rmem_free(rc, source);
    }
    return text;
}

}  // namespace

// Answers 1 when the layout was prepared. On a failure the pending flags are cleared, so the
// caller's next test for an error does not trip over this one; a zero report drops the fault
// silently. A null module answers 0 and leaves the flags alone.
int32_t dmd_prepare_plan(run_context *rc, defhandle *module, int32_t report)
{
    if (!module)
        return 0;
    if (rtm_prepare_layout_object(rc, module, 0) == 0)
        return 1;
    // The data model's fault is told once; the dialog goes on without the lists it needs.
    if (report && (rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    return 0;
}

// Turns a position of the datatype list into its code. Positions 0 and 10, and those out of range,
// give 0.
int32_t dmd_datatype_code(int32_t position)
{
    return position >= 0 && position <= 10 ? kTypeCodes[position] : 0;
}

// Runs in two passes over the same steps: with check set it tests the fields and writes nothing to
// the column, and with check zero it writes them. The check pass must come first, because the
// apply pass writes flags and file format before it parses the width and does not repeat the tests
// of name, source and value.
int32_t dmd_col_apply(run_context *rc, defhandle *column, const dmd_column_fields *fields, int32_t check)
{
    defhandle *module = rc->current_module;
    if (!module || !column)
        return 0;
    auto *c = lock<defobj_column>(rc, column);
    // The kind and datatype are taken before any write. Step 6 rewrites the source, while the
    // later steps go on choosing by this copy, in which 0 means a database column.
    const uint16_t source_kind = c->source;
    const int32_t stored_type = c->data_type;
    defhandle *unit = c->formula;
    defmem_unlock(rc, column);
    const std::string unit_text = unit_source(rc, unit);
    const int32_t variety = fields->variety;
    int32_t result = 1;

    // 2. Flags and file format.
    if (!check) {
        defobj_mark_modified(rc, column);
        c = lock<defobj_column>(rc, column);
        uint16_t flags = c->flags;
        // Mask 0x43 covers the three bits the dialog owns; the rest, such as the reference bit
        // 0x100, are kept. Flags 0x141 with use_cb off and both use_pl and read_cb on become
        // 0x142.
        flags = static_cast<uint16_t>((flags & ~0x43) | (fields->use_cb ? 0x1 : 0) | (fields->use_pl ? 0x2 : 0) |
                                      (fields->read_cb ? 0x40 : 0));
        // The datatype tested is the one the column has at this point; a computed column receives
        // its new one in step 10.
        if (c->data_type == 4 || c->data_type == 5 || c->data_type == 6)
            flags = static_cast<uint16_t>(flags & ~0x40);
        c->flags = flags;
        defmem_unlock(rc, column);
        const uint32_t file_type = stored(rc, column, "FILE_TYPE");
        // Maps list position to file type. Choice 1 stands for several types, so a stored type
        // from 4 to 9 is kept: 7 stays 7, while 2 changed to choice 1 becomes 10. A position
        // outside the list leaves the stored type as it is.
        static const uint32_t plain[] = {1, 10, 2, 3, 11, 12, 13};
        uint32_t chosen = file_type;
        if (fields->reference)
            chosen = fields->read_pl == 1 ? 11 : 10;
        else if (fields->read_pl >= 0 && fields->read_pl <= 6)
            chosen = fields->read_pl == 1 && file_type >= 4 && file_type <= 9 ? file_type : plain[fields->read_pl];
        store(rc, column, "FILE_TYPE", chosen);
    }

    // 3. The width of a computed or long column.
    const int32_t position = std::clamp(fields->datatype, 0, 10);
    const int32_t chosen_type = kTypeCodes[position];
    // Other database columns keep their stored width, precision and scale, whatever the width
    // field says.
    if (source_kind != 0 || stored_type == 4 || stored_type == 6) {
        const std::string width = trimmed(fields->width);
        int32_t display = 0;
        uint16_t precision = 0;
        int16_t scale = 0;
        // For types 4 and 6 an empty width skips the parser and counts as accepted, leaving width,
        // precision and scale at 0. For other types even an empty text goes to the parser, which
        // decides.
        if (!width.empty() || (chosen_type != 4 && chosen_type != 6))
            result = dmd_parse_width(rc, width.c_str(), chosen_type, &display, &precision, &scale);
        if (result && !check) {
            c = lock<defobj_column>(rc, column);
            c->width = static_cast<uint32_t>(display);
            defmem_unlock(rc, column);
            store(rc, column, "PRECISION", precision);
            // The scale is widened with its sign before it becomes unsigned, so -2 is stored as
            // 0xFFFFFFFE, the form width_text reads back.
            store(rc, column, "SCALE", static_cast<uint32_t>(static_cast<int32_t>(scale)));
        }
    }
    if (!result)
        return 0;

    // 5. A database column: its null value in its datatype.
    if (source_kind == 0) {
        // A database column ends its check here, so its name is not tested, and the apply branch
        // below returns before any rename.
        if (check)
            return value_fits(rc, fields->value, chosen_type) ? 1 : 0;
        c = lock<defobj_column>(rc, column);
        set_text(rc, &c->null_value, trimmed(fields->value));
        defmem_unlock(rc, column);
        // A database column keeps the name and datatype its query gives it.
        if (rc->ui_shell && rc->ui_shell->listeners)
            shell_listeners_fire(rc, rc->ui_shell->listeners, 7, column);
        // An error pending at this point makes the answer 0, although the values have already been
        // written.
        return failed(rc) ? 0 : 1;
    } else {
        // 6. The kind of computed column.
        const uint16_t new_source = variety == DMD_COL_PLACEHOLDER ? 4 : 1;
        if (!check) {
            c = lock<defobj_column>(rc, column);
            c->source = new_source;
            c->flags = static_cast<uint16_t>(variety == DMD_COL_SUMMARY ? ((c->flags | 0x8) & ~0x10)
                                                                        : ((c->flags & ~0x18) | 0x10));
            defmem_unlock(rc, column);
        }
    }

    // 7. The name: valid for the kind and unique among the columns.
    ca_list *names = defobj_get_child_list(rc, module, 3);
    if (check) {
        int32_t message = 0;
        if (!defname_is_valid(rc, fields->name.c_str(), kind_message(variety), &message)) {
            // Given the kind, the check has told the refusal itself.
            if (message && !failed(rc))
                err_set_pending(rc, ERR_KIND_REPORT, static_cast<uint32_t>(message));
            return 0;
        }
        // Without a list of names uniqueness cannot be tested, so the check refuses.
        if (!names || !conv_search_object_list(rc, names, column, fields->name.c_str(), 10553))
            return 0;
    } else {
        c = lock<defobj_column>(rc, column);
        defhandle *entry = c->h.name_entry;
        const std::string old = defmem_text(rc, c->h.name);
        defmem_unlock(rc, column);
        // The entry is renamed only when the two texts compare as different. The old name is
        // copied under the lock because the comparison runs after the unlock.
        if (names && entry && defobj_compare_texts(rc, old.c_str(), fields->name.c_str()) != 0) {
            deflist_rename_entry(rc, names, entry, fields->name.c_str());
            defobj_move_attachment(rc, entry, column);
        }
    }

    // 8. A summary's function, source and levels.
    int32_t datatype = chosen_type;
    if (source_kind != 0) {
        if (variety != DMD_COL_SUMMARY) {
            // Level 1 is the report, the same id level_id gives for the first choice.
            if (!check)
                store(rc, column, "RESET_ID", 1);
        } else {
            const int32_t function = kFunctionCodes[std::clamp(fields->function, 0, 9)];
            defhandle *source = fields->source.empty()
                                    ? nullptr
                                    : defobj_find_by_name(rc, module, DEFK_COLUMN, fields->source.c_str());
            int32_t source_type = 0;
            if (source) {
                source_type = lock<defobj_column>(rc, source)->data_type;
                defmem_unlock(rc, source);
            }
            // A missing source is refused for every function, and a source of another type than
            // Number for those in needs_number. Code 1 over a source of type 2 is refused, while
            // code 6 over it passes.
            if (check && (!source || (needs_number(function) && source_type != 1))) {
                err_set_message_arg(rc, 0, fields->source.c_str(), 1);
                err_set_pending(rc, ERR_KIND_REPORT, 567);
                return 0;
            }
            if (!check) {
                store(rc, column, "OPERATOR", static_cast<uint32_t>(function));
                store(rc, column, "SOURCE_ID", source ? dme_item_id(rc, source) : 0);
                store(rc, column, "RESET_ID", level_id(rc, fields->reset_choices, fields->reset));
                store(rc, column, "COMPUTE_ID", level_id(rc, fields->compute_choices, fields->compute));
            }
            // Function 6 gives Number whatever its source. The others take over source types 0 to
            // 2, and any other type becomes 0: type 2 stays 2, type 4 gives 0.
            datatype = function == 6 ? 1 : (source_type >= 0 && source_type <= 2) ? source_type : 0;
        }
        // 10. The product order, the datatype, and the value in that datatype.
        if (check) {
            // The value is tested in the datatype that will be stored, which for a summary may
            // differ from the one chosen in the dialog.
            if (!value_fits(rc, fields->value, datatype))
                return 0;
        } else {
            c = lock<defobj_column>(rc, column);
            // The order is kept as group ids and not as names; the dialog finds its choice again
            // by those ids.
            set_text(rc, &c->prod_order, product_ids(rc, fields->product));
            c->data_type = static_cast<uint8_t>(datatype);
            set_text(rc, &c->null_value, trimmed(fields->value));
            defmem_unlock(rc, column);
        }
        // 11. A formula is checked for a program unit with a body, which must answer with the
        // column's new datatype (its editor opens when it cannot be made to).
        if (check && variety == DMD_COL_FORMULA && trimmed(unit_text).empty()) {
            err_set_message_arg(rc, 0, fields->name.c_str(), 1);
            err_set_pending(rc, ERR_KIND_REPORT, 588);
            return 0;
        }
        // This stands last among the checks because it may open an editor: by now the name, width
        // and value have passed. The unit is checked against the new datatype, which the column
        // itself does not hold yet.
        if (check && variety == DMD_COL_FORMULA) {
            dmd_unit_ref ref;
            ref.rc = rc;
            ref.unit = unit;
            ref.owner = column;
            ref.kind = DEFPU_COLUMN_FORMULA;
            ref.data_type = datatype;
            if (!dmd_check_program_units(rc, &ref))
                return 0;
        }
    }
    if (check)
        return 1;
    // 12. Those who show the column follow it.
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, 7, column);
    return failed(rc) ? 0 : 1;
}

// Lists the columns of the groups found for the column's own group, sorted by name. Selected is
// meaningful only with found set, since 0 is also its value when no source has the current id.
std::vector<std::string> dmd_col_source_choices(run_context *rc, defhandle *column, uint32_t current,
                                                int32_t *selected, int32_t *count, int32_t *found)
{
    *selected = 0;
    *count = 0;
    *found = 0;
    defhandle *module = rc->current_module;
    auto *c = lock<defobj_column>(rc, column);
    const uint32_t group_id = c ? c->group_id : 1;
    const std::string own = c ? defmem_text(rc, c->h.name) : std::string();
    defmem_unlock(rc, column);
    // A group id of 0 is looked up as 1, the report level.
    ca_list *groups = dflt_group_list(rc, module, group_id ? group_id : 1);
    if (!groups) {
        // Having no groups is treated as an empty list, not as a failure, so an error left by the
        // lookup is dropped.
        rc->pending_flags = 0;
        return {};
    }
    // Sorted by name; equal names keep the order they were met in.
    std::vector<std::pair<std::string, uint32_t>> sources;
    for (defhandle *g : items(rc, groups)) {
        ca_list *columns = lock<defobj_group>(rc, g)->columns;
        defmem_unlock(rc, g);
        for (defhandle *candidate : items(rc, columns)) {
            const std::string name = name_of(rc, candidate);
            // The column itself is left out by name, so a summary is not offered as its own
            // source.
            if (defobj_compare_texts(rc, name.c_str(), own.c_str()) == 0)
                continue;
            // The id travels with the name through the sort, so the current source is found by id
            // even where names compare as equal.
            sources.emplace_back(name, dme_item_id(rc, candidate));
        }
    }
    // The group list was obtained for this call and is destroyed here. The column lists belong to
    // their groups and are left alone.
    calpdestroy(rc->ca, groups);
    std::stable_sort(sources.begin(), sources.end(), [rc](const auto &a, const auto &b) {
        return defobj_compare_texts(rc, a.first.c_str(), b.first.c_str()) < 0;
    });
    std::vector<std::string> out;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].second == current && !*found) {
            *selected = static_cast<int32_t>(i);
            *found = 1;
        }
        out.push_back(sources[i].first);
    }
    *count = static_cast<int32_t>(out.size());
    return out;
}

std::vector<std::string> dmd_col_level_choices(run_context *rc, defhandle *column, uint32_t level, int32_t *count,
                                               int32_t *selected)
{
    *count = 0;
    *selected = 0;
    auto *c = lock<defobj_column>(rc, column);
    const uint32_t group_id = c ? c->group_id : 1;
    defmem_unlock(rc, column);
    // Messages 10380 and 10381 are the reserved names SYSDATE and USER in this system: the
    // report and page levels take the texts "Report" and "Page" instead.
    std::vector<std::string> out{msg_text(rc, K25_REPORT_22181), msg_text(rc, K25_PAGE_22182)};
    if (level == 2)
        *selected = 1;
    ca_list *groups = dflt_matrix_group_list(rc, rc->current_module, group_id);
    // A null list without an error is normal and leaves the two fixed levels; with an error
    // pending the whole list is withdrawn and the error cleared.
    if (!groups && failed(rc)) {
        rc->pending_flags = 0;
        return {};
    }
    for (defhandle *g : items(rc, groups)) {
        // The size is read before the name is added, so it is the index that name will get: the
        // first group gets 2, after the two fixed levels. The groups stay in the order of their
        // list, unsorted.
        if (dme_item_id(rc, g) == level)
            *selected = static_cast<int32_t>(out.size());
        out.push_back(name_of(rc, g));
    }
    if (groups)
        calpdestroy(rc->ca, groups);
    *count = static_cast<int32_t>(out.size());
    return out;
}

std::vector<std::string> dmd_col_product_choices(run_context *rc, uint32_t group_id, const char *order,
                                                 int32_t *count, int32_t *selected)
{
    *count = 0;
    *selected = 0;
    defhandle *module = rc->current_module;
    // Ids 1 and 2 are the report and page levels, so they are not looked up as groups. Without a
    // group, or with one whose CROSS_PROD is 0, there are no orders to choose from.
    defhandle *group = group_id > 2 ? defobj_find_by_id(rc, module, group_id) : nullptr;
    if (!group || stored(rc, group, "CROSS_PROD") == 0)
        return {};
    ca_list *member_list = lock<defobj_group>(rc, group)->members;
    defmem_unlock(rc, group);
    struct member {
        defhandle *group;
        std::string name;
        uint32_t id, query;
        int32_t place;   // its position in its query's group list
    };
    std::vector<member> members;
    for (defhandle *m : items(rc, member_list)) {
        auto *g = lock<defobj_group>(rc, m);
        const uint32_t query_id = g->query_id;
        defmem_unlock(rc, m);
        int32_t place = 0;
        if (defhandle *query = defobj_find_by_id(rc, module, query_id)) {
            ca_list *query_groups = lock<defobj_query>(rc, query)->groups;
            defmem_unlock(rc, query);
            const auto list = items(rc, query_groups);
            // A group missing from its query's list gets the list's size as its place, behind all
            // those listed.
            place = static_cast<int32_t>(std::find(list.begin(), list.end(), m) - list.begin());
        }
        members.push_back({m, name_of(rc, m), dme_item_id(rc, m), query_id, place});
    }
    // Members beyond the twelfth are not offered. The number of orderings grows steeply with the
    // groups: two give 4, three give 15 and four give 64.
    const size_t n = std::min<size_t>(members.size(), 12);
    // Every ordering of every non-empty subset, the subsets in the order of their bit masks.
    std::vector<std::vector<size_t>> orderings;
    // With two groups, masks 1, 2 and 3 give the subsets {0}, {1} and {0,1}, and the last of these
    // yields two orderings.
    for (uint32_t mask = 1; mask < (1u << n); ++mask) {
        std::vector<size_t> subset;
        // The indexes go in ascending, which next_permutation needs: from the sorted start it
        // passes through every ordering before it returns false.
        for (size_t j = 0; j < n; ++j)
            if (mask & (1u << j))
                subset.push_back(j);
        do
            orderings.push_back(subset);
        while (std::next_permutation(subset.begin(), subset.end()));
    }
    bool several_queries = false;
    for (size_t j = 1; j < n; ++j)
        several_queries = several_queries || members[j].query != members[0].query;
    // With groups of several queries, each query's groups stand together in their query's order.
    auto acceptable = [&](const std::vector<size_t> &o) {
        if (!several_queries)
            return true;
        // Holds the queries whose run has begun. With A1 and A2 of one query and B1 of another,
        // "A1 A2 B1" and "B1 A1 A2" pass, "A2 A1 B1" fails on place, and "A1 B1 A2" fails because
        // the first query comes back after its run ended.
        std::vector<uint32_t> seen;
        for (size_t k = 0; k < o.size(); ++k) {
            const member &m = members[o[k]];
            if (k > 0 && m.query == members[o[k - 1]].query) {
                if (m.place < members[o[k - 1]].place)
                    return false;
                continue;
            }
            if (std::find(seen.begin(), seen.end(), m.query) != seen.end())
                return false;
            seen.push_back(m.query);
        }
        return true;
    };
    std::vector<std::pair<std::string, std::string>> texts;   // names, ids
    for (const auto &o : orderings)
        if (acceptable(o)) {
            // Both texts are built in one loop so that they list the same groups in the same
            // order: the names for display, the ids to match the stored order.
            std::string names, ids;
            for (size_t k : o) {
                names += (names.empty() ? "" : " ") + members[k].name;
                ids += (ids.empty() ? "" : " ") + std::to_string(members[k].id);
            }
            texts.emplace_back(names, ids);
        }
    std::stable_sort(texts.begin(), texts.end(), [rc](const auto &a, const auto &b) {
        return defobj_compare_texts(rc, a.first.c_str(), b.first.c_str()) < 0;
    });
    std::vector<std::string> out;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The comparison is on the whole id text, so "12 15" does not select "15 12". A null order
        // leaves the first choice selected.
        if (order && texts[i].second == order)
            *selected = static_cast<int32_t>(i);
        out.push_back(texts[i].first);
    }
    *count = static_cast<int32_t>(out.size());
    return out;
}

// Suggests a datatype, as a list position and not a code, and a width text for a summary over the
// named source. Both outputs stay untouched when the name is null, empty or not found.
void dmd_column_source_defaults(run_context *rc, const char *source, int32_t function, int32_t *datatype,
                                std::string *width)
{
    defhandle *column = source && *source && rc->current_module
                            ? defobj_find_by_name(rc, rc->current_module, DEFK_COLUMN, source)
                            : nullptr;
    if (!column)
        return;
    auto *c = lock<defobj_column>(rc, column);
    const int32_t type = c->data_type;
    const uint32_t source_width = c->width;
    defmem_unlock(rc, column);
    // A count is a Number of eight digits whatever it counts; the others take the source's kind.
    if (function == 4) {
        *datatype = type_position(DMD_TYPE_NUMBER);
        *width = "8";
        return;
    }
    *datatype = type_position(type);
    *width = width_text(rc, column, type, source_width);
}
