// The built-in services on an OLE container item's object: its verbs (found by name, counted,
// named and carried out), the state of its server, closing the server, its interface as text
// and the creation of a new object. The object is the tenant of the item's row showing the
// block's current record. No object server runs in this system: objects are static, with no
// verb table of their own and no server state, so only the standard verbs (0 to -6) reach the
// object, which refuses them. The calls go through the tenant calls of the toolkit's container.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iffix.h"
#include "ifz.h"
#include "item_types.h"
#include "media_items.h"
#include "kestrum.h"

namespace {

constexpr int32_t kLowestStandardVerb = -6;

ut_context *toolkit(pifgc c) { return c->common->application; }

uidc_tenant *tenant_of(pifgc c, iffi_item *item)
{
    if (!item || item->kind_word != IFFI_OLE_CONTAINER) return nullptr;
    ifbk *block = iffix_item_block(c, item);
    auto *record = block && block->runtime ? const_cast<ifrc_record *>(static_cast<const ifrc_record *>(block->runtime->current))
                                           : nullptr;
    const int32_t row = record ? iwit_record_row(c, item, record) : -1;
    return row >= 0 ? iwol_row_tenant(c, item, row) : nullptr;
}

// The objects whose interface was asked for, by handle number: the text given out is the
// handle, never an address.
std::vector<IUnknown *> &interface_table()
{
    static std::vector<IUnknown *> table;
    return table;
}

}  // namespace

int32_t iweigv_ole_verb_count(pifgc c, iffi_item *item, int32_t *count)
{
    *count = 0;
    uidc_tenant *tenant = tenant_of(c, item);
    if (!tenant) return ifzmsg_issue(c, 399, item ? item->name : ""), 1;
    // The object's own verbs, beyond the standard ones.
    uidc_tenant_attrs a{};
    a.mask = 0x200;
    if (uidctg(toolkit(c), tenant, &a) == 0)
        for (int32_t k = 0; k < a.verbcnt; ++k) *count += a.verbarr[k] > 0 ? 1 : 0;
    uidctf(toolkit(c), &a);
    return 0;
}

int32_t iweigv_ole_find_verb(pifgc c, iffi_item *item, const char *name, size_t length, int32_t *number)
{
    *number = 0;
    if (!tenant_of(c, item)) return ifzmsg_issue(c, 399, item ? item->name : ""), 1;
    // A static object has no verb table to find the name in.
    const std::string text(name ? name : "", name ? length : 0);
    return ifzmsg_issue(c, 400, text.c_str()), 1;
}

int32_t iweigv_ole_verb_name(pifgc c, iffi_item *item, int32_t index, std::string *name)
{
    name->clear();
    int32_t count = 0;
    if (iweigv_ole_verb_count(c, item, &count)) return 1;
    if (index < 0 || index >= count) return ifzmsg_issue(c, 402, item->name), 1;
    return 0;
}

int32_t iweigv_ole_do_verb(pifgc c, iffi_item *item, int32_t verb)
{
    uidc_tenant *tenant = tenant_of(c, item);
    if (!tenant) return ifzmsg_issue(c, 399, item ? item->name : ""), 1;
    int32_t count = 0;
    iweigv_ole_verb_count(c, item, &count);
    if (verb < kLowestStandardVerb || verb > count) return ifzmsg_issue(c, 402, item->name), 1;
    if (uidctdv(toolkit(c), tenant, verb) != 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", int(verb));
        return ifzmsg_issue(c, 404, item->name, number), 1;
    }
    return 0;
}

int32_t iweigv_ole_object_state(pifgc c, iffi_item *item, int32_t *state)
{
    *state = 0;
    if (!tenant_of(c, item)) return ifzmsg_issue(c, 399, item ? item->name : ""), 1;
    return 0;
}

int32_t iweigv_ole_close_server(pifgc c, iffi_item *item)
{
    int32_t state = 0;
    if (iweigv_ole_object_state(c, item, &state)) return 1;
    // Without a running server there is nothing to close.
    return 0;
}

int32_t iweigv_ole_interface_text(pifgc c, iffi_item *item, std::string *text)
{
    text->clear();
    uidc_tenant *tenant = tenant_of(c, item);
    if (!tenant) return ifzmsg_issue(c, 399, item ? item->name : ""), 1;
    IUnknown *object = nullptr;
    if (uidctgu(toolkit(c), tenant, &object) != 0 || !object) return ifzmsg_issue(c, 403, item->name), 1;
    // The table keeps the identity of the objects, not a hold on them.
    object->Release();
    std::vector<IUnknown *> &table = interface_table();
    size_t k = 0;
    while (k < table.size() && table[k] != object) ++k;
    if (k == table.size()) table.push_back(object);
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(k + 1));
    *text = number;
    return 0;
}

int32_t iweigv_ole_create_object(pifgc c, iffi_item *item, const char *, size_t)
{
    if (!item || item->kind_word != IFFI_OLE_CONTAINER) return 1;
    ifbk *block = iffix_item_block(c, item);
    auto *record = block && block->runtime ? const_cast<ifrc_record *>(static_cast<const ifrc_record *>(block->runtime->current))
                                           : nullptr;
    const int32_t row = record ? iwit_record_row(c, item, record) : -1;
    const iffix_item_type *type = iffix_item_type_of(c, item);
    if (row < 0 || !type || !type->row_widget || !type->row_widget(c, record, item, row))
        return ifzmsg_issue(c, 405, item->name), 1;
    // Making an object of a class needs the class's server, and none runs here.
    return 1;
}
