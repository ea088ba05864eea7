// The tests' text item type: registered in row 2 of the engine's item-type method table.
#include "forms/text_item_type.h"

#include <cstdio>
#include <cstring>

#include "ict.h"
#include "iffrf_values.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

// Gives the engine a text item type that checks values, answers properties and hands generic
// settings on to the engine. Constructing a forms_text_item_type registers its method table with
// the object itself as data; the methods find it again through self, so it must live as long as
// they can be called. forms_type_text stores text without judging it, and check_value does that
// later.
forms_text_item_type *self(pifgc c) { return static_cast<forms_text_item_type *>(c->item_types[IFFI_TEXT_ITEM]->data); }

int32_t check_value(pifgc c, iffih item, ifrc_record *record, int32_t)
{
    forms_text_item_type *t = self(c);
    // Counted before the test for an empty value, so checks that pass at once are included.
    ++t->checks;
    t->last_checked = item->name;
    const iffr_value &v = record->values[size_t(item->iffi_fdn)];
    if (!v.present || v.text.empty()) return 0;
    // The parsed form is dropped; only the sign of the parser's answer matters here.
    unsigned char stored[64] = {};
    if (ict_call_parse(c->common, item->datatype, v.text.data(), long(v.text.size()), stored, sizeof stored, item->mask,
                       ICT_MODE_DISPLAY) < 0)
        return ifzmsg_format_error(c, item->datatype, item->mask);
    // A value that reads as its datatype is the item's WHEN-VALIDATE-ITEM's to refuse.
    const int32_t kWhenValidateItem = 110;
    return ifzmac_fire_trigger(c, IFMC_INTERACTIVE, kWhenValidateItem, iffix_item_block(c, item), item) ? 1 : 0;
}

int32_t get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label, size_t *label_size)
{
    if (code == 306) {
        bool on = false;
        for (const std::string &name : self(c)->secure) on = on || name == item->name;
        // length comes in as the room in text and goes out as the length written: with room for 4,
        // FALSE becomes FAL and length 3.
        std::snprintf(text, *length, "%s", on ? "TRUE" : "FALSE");
        *length = std::strlen(text);
        return 0;
    }
    if (code == 29) {
        std::snprintf(text, *length, "%s", "TEXT ITEM");
        *length = std::strlen(text);
        return 0;
    }
    return iffix_get_item_property(c, item, code, text, length, label, label_size);
}

int32_t set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length, int32_t first,
                     int32_t second)
{
    // The generic codes the engine's writer knows; the type has none of its own to set.
    static const int32_t kGeneric[] = {3,  4,  5,  6,  7,  8,  9,  12, 13, 14, 15,  16,  17,  18,  23, 26, 31,
                                       32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 62, 63, 64, 305, 324, 811};
    for (int32_t g : kGeneric)
        if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
    // Code 306 is refused here too, although get_property answers it: a test sets it by adding the
    // item's name to secure.
    return 9005;
}

} // namespace

forms_text_item_type::forms_text_item_type(pifgc context) : c(context)
{
    methods.get_property = get_property;
    methods.set_property = set_property;
    methods.check_value = check_value;
    methods.data = this;
    // Registered last, when the table and its data pointer are complete.
    iffix_register_item_type(c, IFFI_TEXT_ITEM, &methods);
}

forms_text_item_type::~forms_text_item_type() { iffix_register_item_type(c, IFFI_TEXT_ITEM, nullptr); }

int32_t forms_type_text(pifgc c, ifbk *block, iffi_item *item, const std::string &text)
{
    ifrc_record *record = block->runtime->current;
    if (!record || !iffix_item_changeable(c, record, item)) return 1;
    // The change is announced before the value is touched; a refusal leaves the old text.
    if (ifkupd_begin_change(c, block, record, item, 1, 1, 0)) return 1;
    if (iffrf_assign_value(c, record, 0, item, text.data(), text.size(), 5)) return 1;
    ifkupd_mark_changed(c, block, record, item);
    return 0;
}
