// References by text, read and assigned: a literal behind '=', the name another reference
// holds behind '&', and items of their block's current record named "block.item" or "item".
// Globals are the session's (ickds.h), system variables the running form's (ifzsys.h);
// parameter names answer 1 here.
#include <cctype>
#include <cstring>
#include <string>

#include "ickds.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzsys.h"

namespace {

bool has_prefix(const std::string &upper, const char *prefix)
{
    return upper.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string upper_copy(const char *text, size_t length)
{
    std::string out(text, length);
    for (char &ch : out) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// The block that holds an item on the current form.
ifbk *block_of(pifgc c, const iffi_item *item)
{
    if (item->iffi_own) return item->iffi_own;
    const iffm *form = c->ifgc_cfm;
    for (ifbk *b = form ? form->blocks : nullptr; b; b = b->next == form->blocks ? nullptr : b->next)
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (i == item) return b;
    return nullptr;
}

// The item a reference names: message 62 when it is not there or not unique.
iffi_item *named_item(pifgc c, const std::string &name)
{
    iffih item = nullptr;
    if (!c->ifgc_cfm || iffi_find_item(c, c->ifgc_cfm, name.data(), name.size(), &item, nullptr, 0) != 0) {
        ifzmsg_issue(c, 62, name.c_str());
        return nullptr;
    }
    return item;
}

// A reference behind '&' is the text the rest of it resolves to, kept in `held`.
int32_t follow_indirection(pifgc c, const char *&reference, size_t &length, std::string &held)
{
    if (length == 0 || reference[0] != '&') return 0;
    char *inner = nullptr;
    size_t inner_length = 0;
    if (const int32_t status = ifsy_indirect_ref(c, reference, length, &inner, &inner_length)) return status;
    held.assign(inner ? inner : "", inner ? inner_length : 0);
    reference = held.c_str();
    length = held.size();
    return 0;
}

bool names_global(const std::string &upper) { return has_prefix(upper, "GLOBAL.") && upper.size() > 7; }

bool names_system(const std::string &upper) { return has_prefix(upper, "SYSTEM.") && upper.size() > 7; }

bool names_variable(const std::string &upper)
{
    return has_prefix(upper, "SYSTEM.") || has_prefix(upper, "PARAMETER.");
}

// The text of an item of its block's current record: 1 without such an item or record.
int32_t item_text(pifgc c, const std::string &upper, std::string &text)
{
    if (names_variable(upper)) return 1;
    iffi_item *item = named_item(c, upper);
    if (!item) return 1;
    ifbk *block = block_of(c, item);
    ifrc_record *record = block && block->runtime ? block->runtime->current : nullptr;
    if (!record) return 1;
    char *copy = nullptr;
    size_t copied = 0;
    if (const int32_t status = iffrf_item_value_copy(c, record, item, &copy, &copied)) return status;
    text.assign(copy, copied);
    ifzmsg_free(c, copy);
    return 0;
}

}  // namespace

int32_t ifzprs_resolve_reference(pifgc c, const char *reference, size_t length, char **value, size_t *value_length)
{
    if (!reference) return 1;
    std::string held;
    if (const int32_t status = follow_indirection(c, reference, length, held)) return status;
    std::string text;
    if (length > 0 && reference[0] == '=') {
        text.assign(reference + 1, length - 1);
    } else {
        if (length > 0 && reference[0] == ':') ++reference, --length;
        const std::string upper = upper_copy(reference, length);
        if (names_global(upper)) {
            const char *global = nullptr;
            if (const int32_t status = ifz_global_value(c, upper.data() + 7, upper.size() - 7, &global)) return status;
            text = global;
        } else if (names_system(upper)) {
            const char *system = nullptr;
            if (ifzsys_system_variable_by_name(c, upper.data() + 7, upper.size() - 7, 0, &system) != 0) return 1;
            text = system ? system : "";
        } else if (const int32_t status = item_text(c, upper, text)) {
            return status;
        }
    }
    auto *kept = static_cast<char *>(sif_alloc(text.size() + 1));
    if (!kept) return 7;
    std::memcpy(kept, text.data(), text.size());
    sif_free(c->reference_value);
    c->reference_value = kept;
    *value = kept;
    if (value_length) *value_length = text.size();
    return 0;
}

int32_t ifzprs_assign_reference(pifgc c, const char *reference, size_t length, const char *value, size_t value_length,
                                int32_t)
{
    if (!reference) return 1;
    std::string held;
    if (const int32_t status = follow_indirection(c, reference, length, held)) return status;
    if (length > 0 && reference[0] == ':') ++reference, --length;
    const std::string upper = upper_copy(reference, length);
    if (names_global(upper)) return ickds_set_global(c, upper.data() + 7, upper.size() - 7, value, value_length);
    if (names_system(upper))
        return ifzsys_set_system_variable_by_name(c, upper.data() + 7, upper.size() - 7, value, value_length);
    if (names_variable(upper)) return 1;
    iffi_item *item = named_item(c, upper);
    if (!item) return 1;
    return ifzprs_set_item_text(c, reference, length, value, value_length, 0, item, 0);
}

int32_t ifzprs_set_item_text(pifgc c, const char *reference, size_t reference_length, const char *value,
                             size_t value_length, int32_t, iffi_item *item, int32_t)
{
    ifbk *block = block_of(c, item);
    ifrc_record *record = block && block->runtime ? block->runtime->current : nullptr;
    if (!record) {
        ifzmsg_issue(c, 265, block ? block->name : "");
        return 1;
    }
    // Images, buttons, charts and embedded objects hold no value of their own.
    if (item->kind_word == IFFI_IMAGE || item->kind_word == IFFI_BUTTON || item->kind_word == IFFI_CHART_ITEM ||
        item->kind_word == IFFI_OLE_CONTAINER) {
        ifzmsg_issue(c, 341, item->name);
        return 1;
    }
    // The item's type may refuse the text (a check box's value that is neither of its own).
    if (const iffix_item_type *t = iffix_item_type_of(c, item); t && t->check_text) {
        if (t->check_text(c, item, value, value ? value_length : 0, 1) != 0) {
            ifzmsg_issue(c, 232, item->name);
            return 1;
        }
    }
    // An item that may not change now is skipped without a message; the run keeps why.
    if (!iffix_value_settable(c, block, record, item)) {
        if (c->current_run) c->current_run->failure_code = 703;
        return 0;
    }
    // A trigger's change, as an operator's: in delayed locking it waits for the commit's lock.
    if (!(record->flags & IFRC_CHANGED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
    ifkupd_mark_changed(c, block, record, item);
    while (value_length > 0 && value[value_length - 1] == ' ') --value_length;
    const bool cut = value_length > item->width;
    if (iffrf_assign_value(c, record, block->runtime->current_number, item, value, cut ? item->width : value_length, 5))
        return 7;
    if (cut) {
        ifzmsg_issue(c, 121, std::string(reference ? reference : item->name, reference ? reference_length
                                                                                         : std::strlen(item->name))
                                 .c_str());
        return 3;
    }
    return 0;
}

iffr_value *ifzprs_item_value_slot(pifgc, ifrc_record *record, ifbk *, const iffi_item *item)
{
    if (!record || item->iffi_fdn < 0) return nullptr;
    if (record->values.size() <= size_t(item->iffi_fdn)) record->values.resize(size_t(item->iffi_fdn) + 1);
    return &record->values[size_t(item->iffi_fdn)];
}

char *ifzprs_item_text(pifgc c, char *buffer, size_t size, ifrc_record *record, ifbk *block, iffi_item *item)
{
    const iffr_value *v = ifzprs_item_value_slot(c, record, block, item);
    const std::string text = v && v->present ? v->text : std::string();
    if (!buffer) {
        size = size_t(item->width) + 1;
        buffer = static_cast<char *>(ifzmsg_calloc(c, size));
        if (!buffer) return nullptr;
    }
    if (size == 0) return buffer;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}
