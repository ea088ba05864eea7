// The built-ins that take an item id ((block number << 16) + the item's ordinal in its
// block): the item found, the public property constant translated into the item types'
// property code and its value checked, then the engine's item property reader or writer.
#include <cmath>
#include <cstring>
#include <string>

#include "builtin_values.h"
#include "iffix.h"
#include "ifz.h"

namespace {

struct property_row {
    int32_t constant, code;
    bool get, set, on_off, geometry;
};

const property_row kProperties[] = {
    {1510, 1, true, false, false, false}, {32, 3, true, true, false, true},     {33, 4, true, true, false, true},
    {17, 5, true, false, false, false},   {1508, 5, true, true, false, true},   {1509, 6, true, true, false, true},
    {19, 7, true, true, true, false},     {16, 8, true, true, true, false},     {12, 9, true, true, true, false},
    {1521, 9, true, true, true, false},   {404, 10, true, false, false, false}, {14, 11, true, false, false, false},
    {25, 12, true, true, true, false},    {29, 13, true, true, true, false},    {27, 14, true, true, true, false},
    {28, 15, true, true, true, false},    {30, 16, true, true, true, false},    {79, 17, true, true, true, false},
    {1525, 18, true, true, false, false}, {1512, 20, true, false, false, false}, {15, 21, true, false, false, false},
    {22, 22, true, false, false, false},  {1507, 22, true, false, false, false}, {1516, 23, true, true, true, false},
    {1519, 25, true, false, false, false}, {80, 26, true, true, true, false},   {43, 27, true, false, false, false},
    {1501, 27, true, false, false, false}, {44, 28, true, false, false, false}, {1502, 28, true, false, false, false},
    {1504, 29, true, false, false, false}, {1505, 30, true, true, false, false}, {1402, 31, false, true, false, true},
    {1503, 32, false, true, false, true}, {403, 34, true, true, true, false},   {501, 34, true, true, true, false},
    {183, 35, true, true, false, false},  {184, 37, true, true, true, false},   {508, 811, true, true, false, false},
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
    return iffix_set_item_property(e, item, r->code, r->on_off ? first == 4 : 0, text, length, a, b);
}
