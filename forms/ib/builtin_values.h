// One argument or result of a built-in call as the dispatcher hands it to an action: the
// integer of an object id, mode or integer; a text with, for results, the receiving
// variable's declared length; a language number's bytes; a date's seven bytes.
#pragma once

#include <cstdint>
#include <string>

#include "ib.h"
#include "ifgc.h"

struct ibfrun_value {
    int32_t null = 0;
    int32_t integer = 0;
    std::string text;
    int32_t maximum = 0;
    // Only the first number_length bytes are ever read: the dispatcher makes a dozen of these
    // on every call, and clearing the rest cost more than the call.
    uint8_t number[22];
    uint32_t number_length = 0;
    uint8_t date[7] = {};
    double real = 0;  // a double argument
    // As newly made, keeping the text's storage: the dispatcher's slots are made once for
    // each level of nested calls and cleared for every call.
    void clear()
    {
        null = 0;
        integer = 0;
        text.clear();
        maximum = 0;
        number_length = 0;
        for (uint8_t &b : date) b = 0;
        real = 0;
    }
};

// The record-group built-ins: 2 when the code is not one of them, else 0 or the failure.
int32_t ibrg_run_group_builtin(ipgch context, pifgc engine, int32_t code, ibfrun_value *in, ibfrun_value *out);
// HOST, CALL_FORM, FIND_BLOCK and the block properties: 2 when the code is not one of them.
int32_t ibact_run_builtin(ipgch context, pifgc engine, int32_t code, ibfrun_value *in, ibfrun_value *out);
// The item built-ins' helpers: an item by its id, its properties by public constant.
struct iffi_item;
// FIND_ITEM: 0 with the id of the item the "BLOCK.ITEM" text names in the current form, or 1.
// The lookup's position is already the id: the block's place in the form's ring in the upper
// half, the item's in its block in the lower. Inline, as triggers call it in loops.
inline int32_t ibm_find_item(ipgch context, pifgc engine, const char *name, size_t length, int32_t *id)
{
    if ((*id = ipfbv_indexed_item_id(context, engine->ifgc_cfm, name, length))) return 0;
    iffih item = nullptr;
    return !engine->ifgc_cfm || iffi_find_item(engine, engine->ifgc_cfm, name, length, &item, id, 0) ? 1 : 0;
}
iffi_item *ibm_item_from_id(ipgch context, int32_t id);
int32_t ibm_get_item_property(ipgch context, int32_t id, int32_t constant, std::string *text);
int32_t ibm_set_item_property(ipgch context, int32_t id, int32_t constant, const char *text, size_t length,
                              double first, double second);
int32_t ibm_go_item(ipgch context, int32_t id);
int32_t ibm_checkbox_checked(ipgch context, int32_t id, int32_t *checked);
// DISPLAY_ITEM: the item's value in its block's current record takes the named attribute.
int32_t ibm_display_item(ipgch context, int32_t id, const char *attribute, size_t length);
int32_t ibm_convert_other_value(ipgch context, int32_t id);
int32_t ibm_get_radio_property(ipgch context, int32_t id, const char *button, size_t length, int32_t constant,
                               std::string *text);
int32_t ibm_set_radio_property(ipgch context, int32_t id, const char *button, size_t button_length, int32_t constant,
                               const char *text, size_t length, double first, double second);
// List items (kind 9) and OLE containers (kind 12): the item checked, then its own operation.
int32_t ibm_list_add_element(ipgch context, int32_t id, int32_t index, const char *label, size_t label_length,
                             const char *value, size_t value_length);
int32_t ibm_list_element_label(ipgch context, int32_t id, int32_t index, std::string *text);
int32_t ibm_list_element_value(ipgch context, int32_t id, int32_t index, std::string *text);
int32_t ibm_list_element_count(ipgch context, int32_t id, std::string *text);
int32_t ibm_list_delete_element(ipgch context, int32_t id, int32_t index);
int32_t ibm_list_populate(ipgch context, int32_t id, int32_t group);
int32_t ibm_list_retrieve(ipgch context, int32_t id, int32_t group);
int32_t ibm_list_clear(ipgch context, int32_t id);
int32_t ibm_ole_find_verb(ipgch context, int32_t id, const char *verb, size_t length, std::string *text);
int32_t ibm_ole_verb_count(ipgch context, int32_t id, std::string *text);
int32_t ibm_ole_verb_name(ipgch context, int32_t id, int32_t index, std::string *text);
int32_t ibm_ole_exec_verb(ipgch context, int32_t id, int32_t index);
int32_t ibm_ole_server_active(ipgch context, int32_t id, int32_t *value);
int32_t ibm_ole_close_server(ipgch context, int32_t id);
// A built-in that succeeds without effect.
int32_t ibfrun_noop_builtin();
// The event-collection built-ins: 2 when the code is not one of them.
int32_t ibev_run_builtin(ipgch context, pifgc engine, int32_t code, ibfrun_value *in, ibfrun_value *out);
namespace zizo {
int32_t collect(pifgc engine, int32_t on);
int32_t add_class(pifgc engine, int32_t kind, const std::string &name, int32_t *handle);
int32_t add_event(pifgc engine, int32_t kind, int32_t event, const std::string &name, int32_t *handle);
int32_t enable_class(pifgc engine, int32_t kind, int32_t position);
int32_t disable_class(pifgc engine, int32_t kind, int32_t position);
int32_t start_event(pifgc engine, int32_t kind, int32_t event, const std::string &comment, int32_t *handle);
int32_t end_event(pifgc engine, int32_t kind, int32_t event, int32_t handle);
int32_t point_event(pifgc engine, int32_t kind, int32_t event, const std::string &comment);
}  // namespace zizo
