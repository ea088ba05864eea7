// The built-ins that take an item id ((block number << 16) + the item's ordinal in its
// block): the item found, the public property constant translated into the item types'
// property code and its value checked, then the engine's item property reader or writer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "builtin_values.h"
#include "icrg.h"
#include "iffix.h"
#include "media_items.h"
#include "item_types.h"
#include "ifz.h"
#include "ifkupd_records.h"

namespace {

struct property_row {
    int32_t constant, code;
    bool get, set, on_off, geometry;
};

const property_row kProperties[] = {
    {1510, IFFI_PROP_ITEM_NAME, true, false, false, false},
    {32, IFFI_PROP_X_POS, true, true, false, true},
    {33, IFFI_PROP_Y_POS, true, true, false, true},
    {17, IFFI_PROP_WIDTH, true, false, false, false},
    {1508, IFFI_PROP_WIDTH, true, true, false, true},
    {1509, IFFI_PROP_HEIGHT, true, true, false, true},
    {19, IFFI_PROP_ENTERABLE, true, true, true, false},
    {16, IFFI_PROP_DISPLAYED, true, true, true, false},
    {12, IFFI_PROP_AUTO_HINT, true, true, true, false},
    {1521, IFFI_PROP_AUTO_HINT, true, true, true, false},
    {404, IFFI_PROP_HINT_TEXT, true, false, false, false},
    {14, IFFI_PROP_BASE_TABLE, true, false, false, false},
    {25, IFFI_PROP_PRIMARY_KEY, true, true, true, false},
    {29, IFFI_PROP_UPDATEABLE, true, true, true, false},
    {27, IFFI_PROP_QUERYABLE, true, true, true, false},
    {28, IFFI_PROP_REQUIRED, true, true, true, false},
    {30, IFFI_PROP_UPDATE_NULL, true, true, true, false},
    {79, IFFI_PROP_ENABLED, true, true, true, false},
    {1525, IFFI_PROP_VISUAL_ATTRIBUTE, true, true, false, false},
    {1512, IFFI_PROP_ITEM_CANVAS, true, false, false, false},
    {15, IFFI_PROP_DATATYPE, true, false, false, false},
    {22, IFFI_PROP_MAX_LENGTH, true, false, false, false},
    {1507, IFFI_PROP_MAX_LENGTH, true, false, false, false},
    {1516, IFFI_PROP_AUTO_NAVIGATE, true, true, true, false},
    {1519, IFFI_PROP_BORDER_BEVEL, true, false, false, false},
    {80, IFFI_PROP_NAVIGABLE, true, true, true, false},
    {43, IFFI_PROP_NEXTFIELD, true, false, false, false},
    {1501, IFFI_PROP_NEXTFIELD, true, false, false, false},
    {44, IFFI_PROP_PREVIOUSFIELD, true, false, false, false},
    {1502, IFFI_PROP_PREVIOUSFIELD, true, false, false, false},
    {1504, IFFI_PROP_ITEM_TYPE, true, false, false, false},
    {1505, IFFI_PROP_LABEL, true, true, false, false},
    {1402, IFFI_PROP_POSITION, false, true, false, true},
    {1503, IFFI_PROP_ITEM_SIZE, false, true, false, true},
    {403, IFFI_PROP_QUERY_ONLY, true, true, true, false},
    {501, IFFI_PROP_QUERY_ONLY, true, true, true, false},
    {183, IFFI_PROP_UPDATE_ALLOWED, true, true, false, false},
    {184, IFFI_PROP_INSERT_ALLOWED, true, true, true, false},
    {410, IFFI_PROP_UPDATE_PERMISSION, true, true, false, false},
    {411, IFFI_PROP_ITEM_IS_VALID, true, true, true, false},
    {413, IFFI_PROP_UPDATE_COLUMN, true, true, true, false},
    {414, IFFI_PROP_NEXT_NAVIGATION_ITEM, true, true, false, false},
    {415, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, true, true, false, false},
    {54, IFFI_PROP_RECORDS_DISPLAYED, true, false, false, false},
    {24, IFFI_PROP_PAGE, true, false, false, false},
    {76, IFFI_PROP_DATABASE_VALUE, true, false, false, false},
    {578, IFFI_PROP_DIRECTION, true, false, false, false},
    {522, IFFI_PROP_ALTERABLE_PLUS, true, true, true, false},
    {523, IFFI_PROP_ENTERABLE_PLUS, true, true, true, false},
    {524, IFFI_PROP_DISPLAYED_PLUS, false, true, true, false},
    {401, IFFI_PROP_CASE_INSENSITIVE_QUERY, true, true, true, false},
    {1517, IFFI_PROP_ALIGNMENT, true, false, false, false},
    {402, IFFI_PROP_LOCK_RECORD_ON_CHANGE, true, true, true, false},
    {508, IFFI_PROP_CURRENT_RECORD_ATTRIBUTE, true, true, false, false},
};

const property_row *row_of(int32_t constant)
{
    for (const property_row &r : kProperties)
        if (r.constant == constant) return &r;
    return nullptr;
}

// The item's block by its number in the current form's ring.
ifbk *block_number(pifgc e, int32_t number)
{
    ifbk *first = e->ifgc_cfm ? e->ifgc_cfm->blocks : nullptr;
    ifbk *b = first;
    for (int32_t n = 1; b && number >= 1; ++n) {
        if (n == number) return b;
        b = b->next;
        if (b == first) break;
    }
    return nullptr;
}

}  // namespace

iffi_item *ibm_item_from_id(ipgch c, int32_t id)
{
    auto *e = static_cast<pifgc>(c->form);
    if (id == 0) return ifzmsg_issue(e, 216), nullptr;
    ifbk *block = block_number(e, id >> 16);
    if (!block) return ifzmsg_issue(e, 228), nullptr;
    if (!block->items) return ifzmsg_issue(e, 114, c->builtin ? c->builtin : ""), nullptr;
    int32_t ordinal = id & 0xFFFF;
    if (ordinal == 0) ordinal = 1;
    iffi_item *item = block->items;
    for (int32_t n = 1; n < ordinal; ++n) {
        item = item->next;
        if (!item || item == block->items) return ifzmsg_issue(e, 216), nullptr;
    }
    return item;
}

int32_t ibm_get_item_property(ipgch c, int32_t id, int32_t constant, std::string *text)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    const property_row *r = row_of(constant);
    if (!r || !r->get) return ifzmsg_issue(e, 230), 1;
    char buffer[512];
    size_t length = sizeof buffer;
    const int32_t s = iffix_get_item_property(e, item, r->code, buffer, &length, nullptr, nullptr);
    if (s == 9005) return ifzmsg_issue(e, 230), 1;
    if (s) return 1;
    text->assign(buffer, length);
    return 0;
}

int32_t ibm_set_item_property(ipgch c, int32_t id, int32_t constant, const char *text, size_t length, double first,
                              double second)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    const property_row *r = row_of(constant);
    if (r && r->on_off && first != 4 && first != 5) return ifzmsg_issue(e, 280), 1;
    if (r && r->geometry && text) return ifzmsg_issue(e, 280), 1;
    if (!r || !r->set) return iffix_set_item_property(e, item, -1, 0, text, length, 0, 0);
    // Geometry comes in the form's units; the item types take what they are given here.
    const int32_t a = int32_t(std::trunc(first)), b = int32_t(std::trunc(second));
    return iffix_set_item_property(e, item, r->code, first != 5, text, length, a, b);
}

namespace {

// The item of an id when it is of a kind; the kind's message otherwise.
iffi_item *item_of_kind(ipgch c, int32_t id, int32_t kind, int32_t row)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return nullptr;
    if (item->kind_word != kind) return ifzmsg_issue(e, row, item->name ? item->name : ""), nullptr;
    return item;
}

// An operation of the list item's or the OLE container's own: those come with the item
// widgets, and until then no item type offers them.
int32_t item_operation(ipgch c)
{
    ifzmsg_issue(static_cast<pifgc>(c->form), 166);
    return 9005;
}

}  // namespace

int32_t ibm_go_item(ipgch c, int32_t id)
{
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    const ibfrun_slot object{0, reinterpret_cast<intptr_t>(item), nullptr, 0};
    return ibf_push_command1(c, -6, 5, &object);
}

int32_t ibm_checkbox_checked(ipgch c, int32_t id, int32_t *checked)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    char text[16];
    size_t length = sizeof text;
    if (iffix_get_item_property(e, item, IFFI_PROP_CHECKED, text, &length, nullptr, nullptr) != 0)
        return ifzmsg_issue(e, 185, item->name ? item->name : ""), 1;
    *checked = length == 4 && ics_compare(e->common, text, 4, "TRUE", 4, 0) == 0;
    return 0;
}

int32_t ibm_display_item(ipgch c, int32_t id, const char *attribute, size_t length)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    // The name goes on upper-cased and cut to an attribute name's 30 bytes.
    char name[31];
    const size_t n = attribute ? std::min<size_t>(length, 30) : 0;
    for (size_t i = 0; i < n; ++i) name[i] = char(std::toupper(static_cast<unsigned char>(attribute[i])));
    name[n] = '\0';
    ifbk *block = iffix_item_block(e, item);
    ifrc_record *record = block && block->runtime ? block->runtime->current : nullptr;
    if (!record) return 1;
    // The item's rows show the record's attribute when the screen is next brought up to date.
    return ifkupd_set_item_attr(e, item, record, name) != 0 ? 1 : 0;
}

int32_t ibm_convert_other_value(ipgch c, int32_t id)
{
    if (!ibm_item_from_id(c, id)) return 1;
    return item_operation(c);
}

int32_t ibm_get_radio_property(ipgch c, int32_t id, const char *button, size_t button_length, int32_t constant,
                               std::string *text)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return ifzmsg_issue(e, 216), 1;
    if (item->kind_word != IFFI_RADIO_GROUP)
        return ifzmsg_issue(e, 371, item->name ? item->name : ""), 1;
    static const int32_t kGettable[][2] = {{16, IFFI_PROP_DISPLAYED},       {32, IFFI_PROP_X_POS},
                                           {33, IFFI_PROP_Y_POS},           {79, IFFI_PROP_ENABLED},
                                           {1505, IFFI_PROP_LABEL},         {1508, IFFI_PROP_WIDTH},
                                           {1509, IFFI_PROP_HEIGHT},        {1525, IFFI_PROP_VISUAL_ATTRIBUTE},
                                           {1536, IFFI_PROP_WINDOW_HANDLE}, {1538, IFFI_PROP_MNEMONIC}};
    for (const auto &k : kGettable)
        if (k[0] == constant) {
            const std::string name(button ? button : "", button ? button_length : 0);
            return iwrd_get_radio_property(e, item, name.c_str(), k[1], text) != 0 ? 1 : 0;
        }
    return ifzmsg_issue(e, 338), 1;
}

int32_t ibm_set_radio_property(ipgch c, int32_t id, const char *button, size_t button_length, int32_t constant,
                               const char *text, size_t length, double first, double second)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return ifzmsg_issue(e, 216), 1;
    if (item->kind_word != IFFI_RADIO_GROUP)
        return ifzmsg_issue(e, 371, item->name ? item->name : ""), 1;
    static const int32_t kSettable[][2] = {{16, IFFI_PROP_DISPLAYED},  {32, IFFI_PROP_X_POS},
                                           {33, IFFI_PROP_Y_POS},      {79, IFFI_PROP_ENABLED},
                                           {1402, IFFI_PROP_POSITION}, {1503, IFFI_PROP_ITEM_SIZE},
                                           {1505, IFFI_PROP_LABEL},    {1508, IFFI_PROP_WIDTH},
                                           {1509, IFFI_PROP_HEIGHT},   {1525, IFFI_PROP_VISUAL_ATTRIBUTE},
                                           {1538, IFFI_PROP_MNEMONIC}};
    for (const auto &k : kSettable) {
        if (k[0] != constant) continue;
        const bool on_off = constant == 16 || constant == 79;
        const bool geometry = k[1] == IFFI_PROP_X_POS || k[1] == IFFI_PROP_Y_POS || k[1] == IFFI_PROP_WIDTH ||
                              k[1] == IFFI_PROP_HEIGHT || k[1] == IFFI_PROP_POSITION || k[1] == IFFI_PROP_ITEM_SIZE;
        if ((on_off && first != 4 && first != 5) || (geometry && text) ||
            ((constant == 1505 || constant == 1525) && !text))
            return ifzmsg_issue(e, 325), 1;
        const std::string name(button ? button : "", button ? button_length : 0);
        return iwrd_set_radio_property(e, item, name.c_str(), k[1], on_off ? first == 4 : 0, text, length,
                                       int32_t(std::trunc(first)), int32_t(std::trunc(second))) != 0 ? 1 : 0;
    }
    return ifzmsg_issue(e, 339), 1;
}

// Indexes are 1-based here and 0-based for the list item's operations.
int32_t ibm_list_add_element(ipgch c, int32_t id, int32_t index, const char *label, size_t label_length,
                             const char *value, size_t value_length)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    if (!item) return 1;
    return iwls_add_list_element(static_cast<pifgc>(c->form), item, index - 1,
                                 std::string(label ? label : "", label ? label_length : 0),
                                 std::string(value ? value : "", value ? value_length : 0)) ? 1 : 0;
}
int32_t ibm_list_element_label(ipgch c, int32_t id, int32_t index, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    return item ? (iwls_list_element_label(static_cast<pifgc>(c->form), item, index - 1, out) ? 1 : 0) : 1;
}
int32_t ibm_list_element_value(ipgch c, int32_t id, int32_t index, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    return item ? (iwls_list_element_value(static_cast<pifgc>(c->form), item, index - 1, out) ? 1 : 0) : 1;
}
int32_t ibm_list_element_count(ipgch c, int32_t id, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    if (!item) return 1;
    int32_t count = 0;
    iwls_list_element_count(static_cast<pifgc>(c->form), item, &count);
    *out = std::to_string(count);
    return 0;
}
int32_t ibm_list_delete_element(ipgch c, int32_t id, int32_t index)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    return item ? (iwls_delete_list_element(static_cast<pifgc>(c->form), item, index - 1) ? 1 : 0) : 1;
}
int32_t ibm_list_clear(ipgch c, int32_t id)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    return item ? (iwls_clear_list(static_cast<pifgc>(c->form), item) ? 1 : 0) : 1;
}

namespace {

int32_t with_group(ipgch c, int32_t id, int32_t group, int32_t (*operation)(pifgc, iffi_item *, icrg_group *))
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    if (!item) return 1;
    icrg_group *g = nullptr;
    if (!e->ifgc_cfm) return 1;
    if (const int32_t status = ic_find_group_by_id(e->common, group, e->ifgc_cfm->groups, &g)) return status;
    return operation(e, item, g) ? 1 : 0;
}

}  // namespace

int32_t ibm_list_populate(ipgch c, int32_t id, int32_t group) { return with_group(c, id, group, iwls_populate_list); }
int32_t ibm_list_retrieve(ipgch c, int32_t id, int32_t group) { return with_group(c, id, group, iwls_retrieve_list); }

// The OLE container's services on the object of the current record.
int32_t ibm_ole_find_verb(ipgch c, int32_t id, const char *name, size_t length, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    int32_t number = 0;
    if (!item || iweigv_ole_find_verb(static_cast<pifgc>(c->form), item, name, length, &number)) return 1;
    *out = std::to_string(number);
    return 0;
}
int32_t ibm_ole_verb_count(ipgch c, int32_t id, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    int32_t count = 0;
    if (!item || iweigv_ole_verb_count(static_cast<pifgc>(c->form), item, &count)) return 1;
    *out = std::to_string(count);
    return 0;
}
int32_t ibm_ole_verb_name(ipgch c, int32_t id, int32_t verb, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    return !item || iweigv_ole_verb_name(static_cast<pifgc>(c->form), item, verb - 1, out) ? 1 : 0;
}
int32_t ibm_ole_exec_verb(ipgch c, int32_t id, int32_t verb)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    return !item || iweigv_ole_do_verb(static_cast<pifgc>(c->form), item, verb) ? 1 : 0;
}
int32_t ibm_ole_server_active(ipgch c, int32_t id, int32_t *active)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    int32_t state = 0;
    if (!item || iweigv_ole_object_state(static_cast<pifgc>(c->form), item, &state)) return 1;
    *active = state != 0;
    return 0;
}
int32_t ibm_ole_close_server(ipgch c, int32_t id)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    return !item || iweigv_ole_close_server(static_cast<pifgc>(c->form), item) ? 1 : 0;
}
