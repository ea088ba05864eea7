// Block and item runtime records: what a block needs to run (its fetch array size and
// buffers, its navigable mark) and the per-item services other parts ask for: an item's
// width, its datatype's external class, whether it takes the cursor, and calls of its type.
#include <new>
#include <string>

#include "ict.h"
#include "iffix.h"
#include "ifkprg_scroll.h"
#include "ifkupd_records.h"
#include "ifz.h"

namespace {

constexpr uint32_t kLongItem = 0x10000000, kNavigableItem = 0x100;

} // namespace

int32_t ifkupd_item_width(pifgc, const iffi_item *item)
{
    if (item->iffi_flg & kLongItem) return 0xFFFF;
    return int32_t(item->width) + 1;
}

int32_t ifkupd_item_db_class(pifgc, const iffi_item *item)
{
    const int32_t type = item->datatype;
    return type >= 0 && type < ICT_TYPE_COUNT ? ict_conversion_table[type].type_class : 0;
}

int32_t ifkupd_item_navigable(pifgc c, const iffi_item *item)
{
    (void)c;
    return (item->iffi_flg & IFFI_NAVIGABLE) != 0;
}

int32_t ifkupd_block_has_plain_item(pifgc, const ifbk *block)
{
    for (const iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (!(i->iffi_flg & (IFFI_ROWID | IFFI_NOT_WRITTEN_1 | IFFI_NOT_WRITTEN_2))) return 1;
    return 0;
}

const int32_t *ifkupd_item_property_list(int32_t *count)
{
    static const int32_t kCodes[] = {1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                     17, 37, 18, 19, 20, 21, 22, 23, 24, 25, 33, 34, 35, 36, 38};
    *count = int32_t(sizeof kCodes / sizeof kCodes[0]);
    return kCodes;
}

int32_t ifkupd_call_item_method(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                                int32_t first, int32_t second)
{
    const iffix_item_type *type = iffix_item_type_of(c, item);
    if (!type || !type->set_property || item->excluded) return 1;
    const int32_t answer = type->set_property(c, item, code, flag, text, length, first, second);
    if (answer == 9005) return ifzmsg_issue(c, 230), 1;
    return answer;
}

const char *ifkupd_block_hint_text(pifgc, const ifbk *block, size_t *length)
{
    const char *hint = block->runtime && block->runtime->hint ? block->runtime->hint : "";
    *length = std::char_traits<char>::length(hint);
    return hint;
}

int32_t ifkupd_create_item_records(pifgc c, ifbk *block)
{
    ifbk_runtime &rt = *block->runtime;
    int32_t slots = 0;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        i->iffi_own = block;
        if (i->slot + 1 > slots) slots = i->slot + 1;
        if (ifkupd_item_navigable(c, i)) rt.persistent |= kNavigableItem;
        // A long value is fetched alone: the block takes one row at a time.
        if ((i->iffi_flg & kLongItem) && ((i->iffi_flg & IFFI_BASE_TABLE) || (i->iffi_flg & IFFI_ROWID)))
            rt.array_size = 1;
    }
    if (slots > rt.item_count) rt.item_count = slots;
    return 0;
}

int32_t ifkupd_create_block_records(pifgc c, ifbk *first, int32_t array_processing)
{
    for (ifbk *b = first; b; b = b->next == first ? nullptr : b->next) {
        if (!b->runtime) {
            b->runtime = new (std::nothrow) ifbk_runtime;
            if (!b->runtime) return 7;
            b->runtime->made_here = 1;
        }
        ifbk_runtime &rt = *b->runtime;
        const bool control = rt.idy & IFBK_CONTROL;
        rt.array_size = control || !array_processing ? 1
                        : b->records_buffered     ? b->records_buffered
                                                  : (b->window.count > 0 ? b->window.count : 1) + 1;
        if (const int32_t status = ifkupd_create_item_records(c, b)) return status;
        if (ifkprg_create_block_scroll_bar(c, b)) return 7;
    }
    return 0;
}

void ifkupd_release_block_records(pifgc c, ifbk *first)
{
    for (ifbk *b = first; b; b = b->next == first ? nullptr : b->next) {
        ifkprg_destroy_block_scroll_bar(c, b);
        if (!b->runtime) continue;
        ifkupd_close_block_cursors(c, b);
        if (b->runtime->made_here) {
            for (ifrc_record *r : b->runtime->records) delete r;
            for (ifrc_record *r : b->runtime->pending) delete r;
            // Records deleted since the last commit live only on the delete list.
            for (ifrc_record *r : b->runtime->deletes) delete r;
            delete b->runtime;
            b->runtime = nullptr;
        }
    }
}
