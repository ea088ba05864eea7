// The built-ins that take an item id ((block number << 16) + the item's ordinal in its
// block): the item found, the public property constant translated into the item types'
// property code and its value checked, then the item type's property reader or the engine's
// item property writer, which asks the type.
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

// How a setter's number reaches the item type: as it is, or through one of the value maps.
enum value_kind { kPlain, kOnOff, kGeometry, kDirection, kAlignment, kCaseRestriction, kPopupState };

// One public constant's route to the item types' property code. The get and set flags let a
// constant work in one direction alone, and value picks the check and conversion a setter's number
// goes through. The first matching constant wins, so a second row for the same constant would not
// be reached.
struct property_row {
    int32_t constant, code;
    bool get, set;
    value_kind value;
};

// Several constants may lead to one code with different rights: 17 and 1508 both reach the width,
// but 17 can just be read while 1508 can also be set. Position and item size are set-only here.
// The popup menu rows count up from the cut entry's code, so the codes from there to plus 6 must
// stay consecutive in the property enumeration.
const property_row kProperties[] = {
    {1510, IFFI_PROP_ITEM_NAME, true, false, kPlain},
    {32, IFFI_PROP_X_POS, true, true, kGeometry},
    {33, IFFI_PROP_Y_POS, true, true, kGeometry},
    {17, IFFI_PROP_WIDTH, true, false, kPlain},
    {1508, IFFI_PROP_WIDTH, true, true, kGeometry},
    {1509, IFFI_PROP_HEIGHT, true, true, kGeometry},
    {19, IFFI_PROP_ENTERABLE, true, true, kOnOff},
    {16, IFFI_PROP_DISPLAYED, true, true, kOnOff},
    {12, IFFI_PROP_AUTO_HINT, true, true, kOnOff},
    {1521, IFFI_PROP_AUTO_HINT, true, true, kOnOff},
    {404, IFFI_PROP_HINT_TEXT, true, false, kPlain},
    {14, IFFI_PROP_BASE_TABLE, true, false, kPlain},
    {25, IFFI_PROP_PRIMARY_KEY, true, true, kOnOff},
    {29, IFFI_PROP_UPDATEABLE, true, true, kOnOff},
    {27, IFFI_PROP_QUERYABLE, true, true, kOnOff},
    {28, IFFI_PROP_REQUIRED, true, true, kOnOff},
    {30, IFFI_PROP_UPDATE_NULL, true, true, kOnOff},
    {79, IFFI_PROP_ENABLED, true, true, kOnOff},
    {1525, IFFI_PROP_VISUAL_ATTRIBUTE, true, true, kPlain},
    {1512, IFFI_PROP_ITEM_CANVAS, true, false, kPlain},
    {15, IFFI_PROP_DATATYPE, true, false, kPlain},
    {22, IFFI_PROP_MAX_LENGTH, true, false, kPlain},
    {1507, IFFI_PROP_MAX_LENGTH, true, false, kPlain},
    {1516, IFFI_PROP_AUTO_NAVIGATE, true, true, kOnOff},
    {1519, IFFI_PROP_BORDER_BEVEL, true, false, kPlain},
    {80, IFFI_PROP_NAVIGABLE, true, true, kOnOff},
    {43, IFFI_PROP_NEXTFIELD, true, false, kPlain},
    {1501, IFFI_PROP_NEXTFIELD, true, false, kPlain},
    {44, IFFI_PROP_PREVIOUSFIELD, true, false, kPlain},
    {1502, IFFI_PROP_PREVIOUSFIELD, true, false, kPlain},
    {1504, IFFI_PROP_ITEM_TYPE, true, false, kPlain},
    {1505, IFFI_PROP_LABEL, true, true, kPlain},
    {1402, IFFI_PROP_POSITION, false, true, kGeometry},
    {1503, IFFI_PROP_ITEM_SIZE, false, true, kGeometry},
    {403, IFFI_PROP_QUERY_ONLY, true, true, kOnOff},
    {501, IFFI_PROP_QUERY_ONLY, true, true, kOnOff},
    {183, IFFI_PROP_UPDATE_ALLOWED, true, true, kPlain},
    {184, IFFI_PROP_INSERT_ALLOWED, true, true, kOnOff},
    {410, IFFI_PROP_UPDATE_PERMISSION, true, true, kPlain},
    {411, IFFI_PROP_ITEM_IS_VALID, true, true, kOnOff},
    {413, IFFI_PROP_UPDATE_COLUMN, true, true, kOnOff},
    {414, IFFI_PROP_NEXT_NAVIGATION_ITEM, true, true, kPlain},
    {415, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, true, true, kPlain},
    {1548, IFFI_PROP_LOV_VALIDATION, true, true, kPlain},
    {54, IFFI_PROP_RECORDS_DISPLAYED, true, false, kPlain},
    {24, IFFI_PROP_PAGE, true, false, kPlain},
    {76, IFFI_PROP_DATABASE_VALUE, true, false, kPlain},
    {1538, IFFI_PROP_MNEMONIC, true, true, kPlain},
    {578, IFFI_PROP_DIRECTION, true, true, kDirection},
    {522, IFFI_PROP_ALTERABLE_PLUS, true, true, kOnOff},
    {523, IFFI_PROP_ENTERABLE_PLUS, true, true, kOnOff},
    {524, IFFI_PROP_DISPLAYED_PLUS, false, true, kOnOff},
    {26, IFFI_PROP_QUERY_LENGTH, true, false, kPlain},
    {1520, IFFI_PROP_MULTI_LINE, true, false, kPlain},
    {1518, IFFI_PROP_CASE_RESTRICTION, true, true, kCaseRestriction},
    {401, IFFI_PROP_CASE_INSENSITIVE_QUERY, true, true, kOnOff},
    {1511, IFFI_PROP_SECURE, true, true, kOnOff},
    {13, IFFI_PROP_AUTO_SKIP, true, true, kOnOff},
    {1514, IFFI_PROP_KEEP_POSITION, true, true, kOnOff},
    {1517, IFFI_PROP_ALIGNMENT, true, true, kAlignment},
    {1513, IFFI_PROP_WRAP_STYLE, true, false, kPlain},
    {1515, IFFI_PROP_SCROLLBAR, true, false, kPlain},
    {407, IFFI_PROP_FORMAT_MASK, true, true, kPlain},
    {1526, IFFI_PROP_ITEM_DEFAULT_VALUE, true, false, kPlain},
    {21, IFFI_PROP_FIXED_LENGTH, true, true, kOnOff},
    {1528, IFFI_PROP_RANGE_LOW, true, false, kPlain},
    {1529, IFFI_PROP_RANGE_HIGH, true, false, kPlain},
    {1530, IFFI_PROP_ENFORCE_KEY, true, false, kPlain},
    {1531, IFFI_PROP_EDITOR_NAME, true, false, kPlain},
    {1532, IFFI_PROP_EDITOR_X_POS, true, false, kPlain},
    {1533, IFFI_PROP_EDITOR_Y_POS, true, false, kPlain},
    {402, IFFI_PROP_LOCK_RECORD_ON_CHANGE, true, true, kOnOff},
    {405, IFFI_PROP_LOV_NAME, true, true, kPlain},
    {1534, IFFI_PROP_LOV_X_POS, true, false, kPlain},
    {1535, IFFI_PROP_LOV_Y_POS, true, false, kPlain},
    {1536, IFFI_PROP_WINDOW_HANDLE, true, false, kPlain},
    {18, IFFI_PROP_ECHO, true, true, kOnOff},
    {23, IFFI_PROP_ITEM_LENGTH, true, false, kPlain},
    {31, IFFI_PROP_UPPER_CASE, true, true, kOnOff},
    {1506, IFFI_PROP_ICONIC_BUTTON, true, false, kPlain},
    {1527, IFFI_PROP_ICON_NAME, true, true, kPlain},
    {1539, IFFI_PROP_SHOW_POPUPMENU, true, true, kOnOff},
    {1540, IFFI_PROP_POPUPMENU_CUT_ITEM, true, true, kPopupState},
    {1541, IFFI_PROP_POPUPMENU_CUT_ITEM + 1, true, true, kPopupState},
    {1542, IFFI_PROP_POPUPMENU_CUT_ITEM + 2, true, true, kPopupState},
    {1543, IFFI_PROP_POPUPMENU_CUT_ITEM + 3, true, true, kPopupState},
    {1544, IFFI_PROP_POPUPMENU_CUT_ITEM + 4, true, true, kPopupState},
    {1545, IFFI_PROP_POPUPMENU_CUT_ITEM + 5, true, true, kPopupState},
    {1546, IFFI_PROP_POPUPMENU_CUT_ITEM + 6, true, true, kPopupState},
    {1547, IFFI_PROP_POPUPMENU_OBJECT_ITEM, true, true, kPopupState},
    {416, IFFI_PROP_OLE_IUNKNOWN_PTR, true, false, kPlain},
    {508, IFFI_PROP_CURRENT_RECORD_ATTRIBUTE, true, true, kPlain},
};

// A linear search that yields a pointer into the static table, or null for an unlisted constant.
// The reader treats null as a property it cannot get; the setter lets it through to the engine's
// writer under code -1.
const property_row *row_of(int32_t constant)
{
    for (const property_row &r : kProperties)
        if (r.constant == constant) return &r;
    return nullptr;
}

// The item's block by its number in the current form's ring.
ifbk *block_number(pifgc e, int32_t number)
{
    // Without a current form the walk starts at null, the loop is skipped and the caller sees the
    // same answer as for an unknown block number.
    ifbk *first = e->ifgc_cfm ? e->ifgc_cfm->blocks : nullptr;
    ifbk *b = first;
    // Blocks are numbered from 1 in ring order. The walk ends when it comes back to the first
    // block, or the ring would be circled until the counter happened to match: with three blocks,
    // number 5 looks at blocks 1, 2 and 3, returns to the first and gives null. Zero and negative
    // numbers give null at once.
    for (int32_t n = 1; b && number >= 1; ++n) {
        if (n == number) return b;
        b = b->next;
        if (b == first) break;
    }
    return nullptr;
}

// The item's type answers its own properties and hands the rest to the engine's reader; 9005
// when it has none of that code. An item of no known type has the engine's properties alone.
int32_t type_property(pifgc e, iffi_item *item, int32_t code, char *text, size_t *length)
{
    const iffix_item_type *type = iffix_item_type_of(e, item);
    if (!type) return iffix_get_item_property(e, item, code, text, length, nullptr, nullptr);
    // A type without a reader answers 9005 just as one that does not know the code, so callers
    // need a single test for a property that is not available.
    return type->get_property ? type->get_property(e, item, code, text, length, nullptr, nullptr) : 9005;
}

}  // namespace

// Splits the id and walks two rings, the form's blocks and then the block's items. Id 131075 is (2
// << 16) + 3, so it names the third item of the second block. A failure issues its message here
// and gives null, which is why most callers simply return 1. Any built-in taking an item id should
// resolve it here before looking at its other arguments.
iffi_item *ibm_item_from_id(ipgch c, int32_t id)
{
    auto *e = static_cast<pifgc>(c->form);
    if (id == 0) return ifzmsg_issue(e, 216), nullptr;
    ifbk *block = block_number(e, id >> 16);
    if (!block) return ifzmsg_issue(e, 228), nullptr;
    // A block without items has its own message, which names the running built-in. It must be
    // ruled out before the walk below, which reads the first item's next pointer.
    if (!block->items) return ifzmsg_issue(e, 114, c->builtin ? c->builtin : ""), nullptr;
    int32_t ordinal = id & 0xFFFF;
    // An id with an empty low half, such as 2 << 16, stands for the block's first item.
    if (ordinal == 0) ordinal = 1;
    iffi_item *item = block->items;
    // Takes ordinal - 1 steps and checks after each one for a return to the head. Without that
    // check an ordinal past the end would wrap round to a wrong item: in a block of three items,
    // ordinal 4 steps to the second, the third and the head, and is refused with 216.
    for (int32_t n = 1; n < ordinal; ++n) {
        item = item->next;
        if (!item || item == block->items) return ifzmsg_issue(e, 216), nullptr;
    }
    return item;
}

// Reads a property as text. The item is resolved before the constant, so a bad id is reported as
// such even when the constant is unknown too. The caller's text is changed on success alone; the
// result is 0 for success and 1 for failure.
int32_t ibm_get_item_property(ipgch c, int32_t id, int32_t constant, std::string *text)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    const property_row *r = row_of(constant);
    if (!r || !r->get) return ifzmsg_issue(e, 230), 1;
    char buffer[512];
    // The length goes in as the buffer's capacity and comes back as the length of the answer. The
    // text is then assigned by that length, so it need not end in a zero byte.
    size_t length = sizeof buffer;
    const int32_t s = type_property(e, item, r->code, buffer, &length);
    // A constant may be in the table and still not apply to this type of item, so 9005 gets the
    // same message as an unlisted constant. Other nonzero statuses add no message here.
    if (s == 9005) return ifzmsg_issue(e, 230), 1;
    if (s) return 1;
    text->assign(buffer, length);
    return 0;
}

namespace {

// A mapped value's number for the item type, or -1 when the value is not one the property takes.
int32_t mapped(value_kind kind, int32_t value)
{
    switch (kind) {
    // Direction constant 576 becomes 1 and 577 becomes 2, while 521 becomes 0, a valid result that
    // must not be taken for a refusal.
    case kDirection: return value == 521 ? 0 : value == 576 ? 1 : value == 577 ? 2 : -1;
    case kAlignment: return value == 571 ? 1 : value == 572 ? 2 : value == 573 ? 0 : value == 574 ? 3 : value == 575 ? 4 : -1;
    case kCaseRestriction: return value == 1522 ? 1 : value == 1523 ? 2 : value == 1524 ? 0 : -1;
    default: return value;
    }
}

}  // namespace

// Sets a property from a text, from one or two numbers, or from an on/off constant. The table
// row's kind decides which of them is acceptable before anything reaches the engine, so a refused
// value leaves the item as it was.
int32_t ibm_set_item_property(ipgch c, int32_t id, int32_t constant, const char *text, size_t length, double first,
                              double second)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    const property_row *r = row_of(constant);
    // An unknown constant counts as plain, which lets it pass the value checks below and reach the
    // writer call that refuses it.
    const value_kind kind = r ? r->value : kPlain;
    // The test is made on the number as given, before truncation, so 4.5 is refused and not taken
    // as 4, the constant for on.
    if (kind == kOnOff && first != 4 && first != 5) return ifzmsg_issue(e, 280), 1;
    // These kinds are given as numbers. A text pointer is refused even if its length is 0, because
    // the pointer alone tells whether the caller passed text.
    if ((kind == kGeometry || kind == kPopupState) && text) return ifzmsg_issue(e, 280), 1;
    // A constant no item type takes still reaches the engine's writer, whose refusal names it.
    if (!r || !r->set) return iffix_call_item_method2(e, item, -1, first != 5, text, length, 0, 0);
    // Geometry comes in the form's units; the item types take what they are given here.
    int32_t a = int32_t(std::trunc(first)), b = int32_t(std::trunc(second));
    if (kind == kDirection || kind == kAlignment || kind == kCaseRestriction) {
        // Works on the truncated number: alignment 572 goes on as 2, and 573 as 0. A constant from
        // another group, such as direction 576 given for an alignment, maps to -1 and is refused
        // with 280.
        a = mapped(kind, a);
        if (a < 0) return ifzmsg_issue(e, 280), 1;
    } else if (kind == kPopupState) {
        // An entry is hidden or shown, disabled or enabled: each state moves one of the two numbers.
        switch (a) {
        // The resulting pairs are (1, 0), (2, 0), (0, 1) and (0, 2) for 1, 2, 4 and 79. The
        // property-off constant 5 is not among the states and ends in the refusal.
        case 1: a = 1, b = 0; break;
        case 2: a = 2, b = 0; break;
        case 4: a = 0, b = 1; break;
        case 79: a = 0, b = 2; break;
        default: return ifzmsg_issue(e, 280), 1;
        }
    }
    // The flag carries the on/off answer: 4 gives true and 5 gives false. Text and the two numbers
    // go along in the same call, and the writer's status is returned unchanged, so callers should
    // test for nonzero and not for 1.
    return iffix_call_item_method2(e, item, r->code, first != 5, text, length, a, b);
}

namespace {

// The item of an id when it is of a kind; the kind's message otherwise.
iffi_item *item_of_kind(ipgch c, int32_t id, int32_t kind, int32_t row)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return nullptr;
    // The kind's message number comes from the caller, so lists and OLE containers share this
    // check. It names the item, with an empty text for an unnamed one. A bad id has already been
    // reported by the lookup and gets no second message here.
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

// Queues the navigation and does not perform it: a result of 0 means that the command was
// accepted, and the cursor has not moved yet when this returns.
int32_t ibm_go_item(ipgch c, int32_t id)
{
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    // The command helpers take arguments as slots. This one is not null and carries the item's
    // address as its value, with no text and no length.
    const ibfrun_slot object{0, reinterpret_cast<intptr_t>(item), nullptr, 0};
    return ibf_push_command1(c, -6, 5, &object);
}

// Asks the item's type for the checked property and turns the text answer into 1 or 0. The output
// is written on success alone.
int32_t ibm_checkbox_checked(ipgch c, int32_t id, int32_t *checked)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    char text[16];
    size_t length = sizeof text;
    // There is no separate test of the item's kind. An item whose type has no such property fails
    // in the reader, and any nonzero status ends in the message that names the item.
    if (type_property(e, item, IFFI_PROP_CHECKED, text, &length) != 0)
        return ifzmsg_issue(e, 185, item->name ? item->name : ""), 1;
    *checked = length == 4 && ics_compare(e->common, text, 4, "TRUE", 4, 0) == 0;
    return 0;
}

// Gives the item's display in the current record a visual attribute by name. A null attribute
// becomes an empty name, which is still passed on.
int32_t ibm_display_item(ipgch c, int32_t id, const char *attribute, size_t length)
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = ibm_item_from_id(c, id);
    if (!item) return 1;
    // The name goes on upper-cased and cut to an attribute name's 30 bytes.
    char name[31];
    // The limit of 30 leaves the last of the 31 bytes for the terminator: a 34-byte name keeps its
    // first 30 bytes and the zero goes to name[30].
    const size_t n = attribute ? std::min<size_t>(length, 30) : 0;
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // toupper is undefined for negative values other than EOF.
    for (size_t i = 0; i < n; ++i) name[i] = char(std::toupper(static_cast<unsigned char>(attribute[i])));
    name[n] = '\0';
    ifbk *block = iffix_item_block(e, item);
    // The attribute belongs to a record and not to the item as a whole, so a block without runtime
    // data or a current record has nothing to mark. That case returns 1 with no message issued
    // here.
    ifrc_record *record = block && block->runtime ? block->runtime->current : nullptr;
    if (!record) return 1;
    // The item's rows show the record's attribute when the screen is next brought up to date.
    return ifkupd_set_item_attr(e, item, record, name) != 0 ? 1 : 0;
}

int32_t ibm_convert_other_value(ipgch c, int32_t id)
{
    // The id is still checked first, so a bad one gets its own message. A good one goes on to
    // item_operation, which issues 166 and returns 9005; this built-in can therefore fail with a
    // value other than 1.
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
    // Buttons have their own, shorter list than items. It includes the window handle, which the
    // setter's list lacks, and leaves out position and item size, which can just be set. An
    // unlisted constant is refused with 338 before the button name is used.
    static const int32_t kGettable[][2] = {{16, IFFI_PROP_DISPLAYED},       {32, IFFI_PROP_X_POS},
                                           {33, IFFI_PROP_Y_POS},           {79, IFFI_PROP_ENABLED},
                                           {1505, IFFI_PROP_LABEL},         {1508, IFFI_PROP_WIDTH},
                                           {1509, IFFI_PROP_HEIGHT},        {1525, IFFI_PROP_VISUAL_ATTRIBUTE},
                                           {1536, IFFI_PROP_WINDOW_HANDLE}, {1538, IFFI_PROP_MNEMONIC}};
    for (const auto &k : kGettable)
        if (k[0] == constant) {
            // The button name arrives as a pointer and a length, but the reader takes a terminated
            // string, so a copy is made. A null name becomes an empty one.
            const std::string name(button ? button : "", button ? button_length : 0);
            return iwrd_get_radio_property(e, item, name.c_str(), k[1], text) != 0 ? 1 : 0;
        }
    return ifzmsg_issue(e, 338), 1;
}

// The radio group's counterpart of the item setter, with its own table and value checks. The
// button is passed on by name and is not looked up here; a value of the wrong form is refused with
// 325 and an unlisted constant with 339.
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
        // Displayed and enabled are the two on/off properties in this table. A new one must be
        // added here as well, or its value would go unchecked and its flag would be sent as 0.
        const bool on_off = constant == 16 || constant == 79;
        const bool geometry = k[1] == IFFI_PROP_X_POS || k[1] == IFFI_PROP_Y_POS || k[1] == IFFI_PROP_WIDTH ||
                              k[1] == IFFI_PROP_HEIGHT || k[1] == IFFI_PROP_POSITION || k[1] == IFFI_PROP_ITEM_SIZE;
        // Three refusals share one message: an on/off value other than 4 or 5, a text given for a
        // geometry property, and a missing text for the label or the visual attribute. Displayed
        // with 1 fails the first test, and label with a null text the third. The mnemonic has no
        // check here.
        if ((on_off && first != 4 && first != 5) || (geometry && text) ||
            ((constant == 1505 || constant == 1525) && !text))
            return ifzmsg_issue(e, 325), 1;
        const std::string name(button ? button : "", button ? button_length : 0);
        // The flag is 1 for an on/off property given 4 and 0 in all other cases. The numbers lose
        // their fraction towards zero, so 10.9 goes on as 10 and -10.9 as -10.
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
    // Index 1 reaches the list as 0. The range is not checked here, so index 0 goes on as -1. Null
    // labels and values become empty strings, and any nonzero status of the list operation is
    // returned as 1.
    return iwls_add_list_element(static_cast<pifgc>(c->form), item, index - 1,
                                 std::string(label ? label : "", label ? label_length : 0),
                                 std::string(value ? value : "", value ? value_length : 0)) ? 1 : 0;
}
int32_t ibm_list_element_label(ipgch c, int32_t id, int32_t index, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    // A failed kind check has issued its message already and gives 1 without calling the list
    // operation. The value, delete and clear built-ins follow the same pattern.
    return item ? (iwls_list_element_label(static_cast<pifgc>(c->form), item, index - 1, out) ? 1 : 0) : 1;
}
int32_t ibm_list_element_value(ipgch c, int32_t id, int32_t index, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    return item ? (iwls_list_element_value(static_cast<pifgc>(c->form), item, index - 1, out) ? 1 : 0) : 1;
}
// The count is handed back as decimal text, so twelve elements give "12", in the same string form
// as the label and value readers use.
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

// Common part of the two built-ins that move data between a list item and a record group. The list
// item is checked first, then the group is found by its id among the current form's groups, and
// the operation runs when both are there.
int32_t with_group(ipgch c, int32_t id, int32_t group, int32_t (*operation)(pifgc, iffi_item *, icrg_group *))
{
    auto *e = static_cast<pifgc>(c->form);
    iffi_item *item = item_of_kind(c, id, IFFI_LIST, 383);
    if (!item) return 1;
    icrg_group *g = nullptr;
    // Groups are looked up through the current form, so this test must come before the lookup
    // below, which reads the form's group list.
    if (!e->ifgc_cfm) return 1;
    // The lookup's status is returned as it is, whereas a failed operation is reduced to 1.
    // Callers should test for nonzero.
    if (const int32_t status = ic_find_group_by_id(e->common, group, e->ifgc_cfm->groups, &g)) return status;
    return operation(e, item, g) ? 1 : 0;
}

}  // namespace

// The two built-ins differ in the operation they hand over; checks and results are the same for
// both.
int32_t ibm_list_populate(ipgch c, int32_t id, int32_t group) { return with_group(c, id, group, iwls_populate_list); }
int32_t ibm_list_retrieve(ipgch c, int32_t id, int32_t group) { return with_group(c, id, group, iwls_retrieve_list); }

// The OLE container's services on the object of the current record.
int32_t ibm_ole_find_verb(ipgch c, int32_t id, const char *name, size_t length, std::string *out)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    int32_t number = 0;
    // The item test comes first in the condition, so the container service is not called with a
    // null item. The number found is given as text without any shift, and the output stays
    // unchanged on failure.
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
    // The verb is 1-based here and 0-based for the service: verb 1 asks for index 0. The condition
    // groups as (no item or failed service) ? 1 : 0, since the conditional operator binds last.
    return !item || iweigv_ole_verb_name(static_cast<pifgc>(c->form), item, verb - 1, out) ? 1 : 0;
}
int32_t ibm_ole_exec_verb(ipgch c, int32_t id, int32_t verb)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    // Unlike the name lookup, this passes the verb number on as given: 3 stays 3 here but becomes
    // 2 there. It matches the find built-in, which also returns its number unshifted.
    return !item || iweigv_ole_do_verb(static_cast<pifgc>(c->form), item, verb) ? 1 : 0;
}
int32_t ibm_ole_server_active(ipgch c, int32_t id, int32_t *active)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    int32_t state = 0;
    // The state is fetched into a local first, so the caller's flag is written when the service
    // succeeds. Any nonzero state then counts as active.
    if (!item || iweigv_ole_object_state(static_cast<pifgc>(c->form), item, &state)) return 1;
    *active = state != 0;
    return 0;
}
int32_t ibm_ole_close_server(ipgch c, int32_t id)
{
    iffi_item *item = item_of_kind(c, id, IFFI_OLE_CONTAINER, 398);
    return !item || iweigv_ole_close_server(static_cast<pifgc>(c->form), item) ? 1 : 0;
}
