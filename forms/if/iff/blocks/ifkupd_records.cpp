// Block and item runtime records: what a block needs to run (its fetch array size and
// buffers, its navigable mark, its analysed DEFAULT_WHERE, its column security) and the
// per-item services other parts ask for: an item's width, its datatype's external class,
// whether it takes the cursor, its visual attribute in a record, and calls of its type.
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "ict.h"
#include "iffix.h"
#include "ifkprg_scroll.h"
#include "ifkupd_records.h"
#include "ifrff.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "it.h"

// Sets up what blocks and items need to run and takes it down again. ifkupd_create_block_records
// gives a block its runtime and fetch size, then passes it to ifkupd_create_item_records, which
// can cut that size to one; ifkupd_release_block_records undoes this. Blocks and items hang in
// rings, so a walk ends when the next link is the first element again, or null. The runtime must
// exist before ifkupd_create_item_records or ifkupd_set_block_where is called, as both use it
// unchecked. Item attributes are kept per record, in the slot numbered by iffi_fdn.
int32_t ifkupd_item_width(pifgc, const iffi_item *item)
{
    // A long item answers 0xFFFF whatever its width says; a width of 30 otherwise gives 31.
    if (item->iffi_flg & IFFI_LONG) return 0xFFFF;
    return int32_t(item->width) + 1;
}

int32_t ifkupd_item_db_class(pifgc, const iffi_item *item)
{
    const int32_t type = item->datatype;
    // A datatype outside the conversion table gives class 0 instead of reading past the table.
    return type >= 0 && type < ICT_TYPE_COUNT ? ict_conversion_table[type].type_class : 0;
}

int32_t ifkupd_item_navigable(pifgc c, const iffi_item *item)
{
    (void)c;
    return (item->iffi_flg & IFFI_NAVIGABLE) != 0;
}

int32_t ifkupd_block_has_plain_item(pifgc, const ifbk *block)
{
    // One item with none of the three flags is enough; a block without items answers 0.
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
    // 1 stands for "not done": no type, no set_property in it, or an excluded item. Answer 9005
    // also becomes 1, after message 230; other answers reach the caller unchanged.
    if (!type || !type->set_property || item->excluded) return 1;
    const int32_t answer = type->set_property(c, item, code, flag, text, length, first, second);
    if (answer == 9005) return ifzmsg_issue(c, 230), 1;
    return answer;
}

const char *ifkupd_block_hint_text(pifgc, const ifbk *block, size_t *length)
{
    // Without a runtime or hint the caller gets an empty text of length 0, never null.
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
        // iffi_fdn indexes a record's values, so the slots needed are the highest one plus 1:
        // items at 0, 4 and 2 need 5. An item at -1 adds none.
        if (i->iffi_fdn + 1 > slots) slots = i->iffi_fdn + 1;
        if (ifkupd_item_navigable(c, i)) rt.persistent |= IFBK_NAVIGABLE_ITEM;
        // A long value is fetched alone: the block takes one row at a time.
        if ((i->iffi_flg & IFFI_LONG) && ((i->iffi_flg & IFFI_BASE_TABLE) || (i->iffi_flg & IFFI_ROWID)))
            rt.array_size = 1;
    }
    // The count only grows, so a larger one already set stays.
    if (slots > rt.item_count) rt.item_count = slots;
    return 0;
}

int32_t ifkupd_create_block_records(pifgc c, ifbk *first, int32_t array_processing)
{
    for (ifbk *b = first; b; b = b->next == first ? nullptr : b->next) {
        if (!b->runtime) {
            b->runtime = new (std::nothrow) ifbk_runtime;
            if (!b->runtime) return 7;
            // Marks the runtime as owned here; release deletes only runtimes with this mark, along
            // with their records.
            b->runtime->made_here = 1;
        }
        ifbk_runtime &rt = *b->runtime;
        const bool control = rt.idy & IFBK_CONTROL;
        // Control blocks and runs without array processing fetch one row. Otherwise
        // records_buffered decides, and when it is 0, the window's lines plus one: 10 lines give
        // 11, no window count gives 2.
        rt.array_size = control || !array_processing ? 1
                        : b->records_buffered     ? b->records_buffered
                                                  : (b->window.count > 0 ? b->window.count : 1) + 1;
        // Has to follow the array size, since a long item overrides it with 1.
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
        // Cursors and WHERE references are reached through the runtime, so they go before it is
        // deleted.
        ifkupd_close_block_cursors(c, b);
        ifkupd_set_block_where(c, b, nullptr);
        if (b->runtime->made_here) {
            // A record may stand on only one of the three lists, or it would be deleted twice.
            for (ifrc_record *r : b->runtime->records) delete r;
            for (ifrc_record *r : b->runtime->pending) delete r;
            // Records deleted since the last commit live only on the delete list.
            for (ifrc_record *r : b->runtime->deletes) delete r;
            delete b->runtime;
            b->runtime = nullptr;
        }
    }
}

void ifkupd_release_item_records(pifgc c, iffi_item *first)
{
    for (iffi_item *i = first; i; i = i->next == first ? nullptr : i->next) {
        if (const iffix_item_type *t = iffix_item_type_of(c, i); t && t->free && i->type_data) t->free(c, i);
        // The lists the triggers came from go with the form.
        i->triggers = nullptr;
        i->trigger_count = 0;
    }
}

int32_t ifkupd_release_trigger_code(pifgc c, iffm *form)
{
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next) {
        // Blocks and items drop their pointers first, so none still points into the lists released
        // at the end.
        b->triggers = nullptr;
        b->trigger_count = 0;
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next) {
            i->triggers = nullptr;
            i->trigger_count = 0;
        }
    }
    return ifzmac_release_trigger_lists(c, form);
}

int32_t ifkupd_check_column_security(pifgc c, ifbk *block, int32_t whole_ring, int32_t mode)
{
    ifbk *b = block;
    do {
        // A nonzero result, such as 1 without a connection, clears the block's mark, so later
        // calls pass it over until it is set again. With whole_ring 0 only the given block is
        // looked at.
        if (b->runtime && b->runtime->column_security && b->runtime->table && *b->runtime->table &&
            ifksec_column_security(c, b, mode) != 0)
            b->runtime->column_security = 0;
        b = b->next == block ? nullptr : b->next;
    } while (whole_ring && b);
    return 0;
}

namespace {

bool reference_char(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || std::strchr("_#$@.", ch); }

// The length of the quoted literal at text (a doubled quote stays inside); 0 when unended.
size_t quoted_length(const char *text, size_t length)
{
    // Starts after the opening quote. For 'it''s' the doubled quote is skipped as a pair and the
    // result is 7.
    for (size_t i = 1; i < length; ++i) {
        if (text[i] != '\'') continue;
        if (i + 1 < length && text[i + 1] == '\'') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return 0;
}

} // namespace

// Turns each :name or &name outside literals into a numbered placeholder and collects the names in
// the same order: "a = :x or b = :x" becomes "a = :1 or b = :2", as a repeated name takes a new
// number.
int32_t ifkupd_set_block_where(pifgc c, ifbk *block, const char *text)
{
    ifbk_runtime &rt = *block->runtime;
    // The old analysis goes first, so an empty text or a failed parse leaves the block with none.
    // The text must therefore not point into analysed_source.
    ifrff_free_references(c, rt.where_references);
    rt.where_references = nullptr;
    rt.where_reference_count = 0;
    rt.analysed_where.clear();
    rt.analysed_source.clear();
    rt.persistent &= ~IFBK_WHERE_ANALYSED;
    if (!text || !*text) return 0;
    std::string out;
    ifrff_reference *head = nullptr, *tail = nullptr;
    int32_t count = 0;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n;) {
        if (text[i] == '\'') {
            const size_t literal = quoted_length(text + i, n - i);
            // An unended literal takes the rest of the text, so a colon in it is not read as a
            // reference.
            const size_t take = literal ? literal : n - i;
            out.append(text + i, take);
            i += take;
            continue;
        }
        // A cast ("::") is the statement's own.
        if ((text[i] == ':' || text[i] == '&') && i + 1 < n && reference_char(text[i + 1]) &&
            !(text[i] == ':' && i > 0 && text[i - 1] == ':')) {
            size_t end = i + 1;
            while (end < n && reference_char(text[end])) ++end;
            if (ifrff_parse_name(c, &head, &tail, text + i + 1, end - i - 1) != 0) {
                ifrff_free_references(c, head);
                return 1;
            }
            // A name right after a colon keeps apart from it: "::" would read as a cast.
            if (!out.empty() && out.back() == ':') out.push_back(' ');
            // Both & and : come out as a colon, so ":&x" becomes ": :1".
            out += ":" + std::to_string(++count);
            i = end;
            continue;
        }
        out.push_back(text[i++]);
    }
    // The runtime takes over the reference list only once the whole text has been read.
    rt.where_references = head;
    rt.where_reference_count = count;
    rt.analysed_where = std::move(out);
    rt.analysed_source = text;
    rt.persistent |= IFBK_WHERE_ANALYSED;
    return 0;
}

int32_t ifkupd_set_item_attr(pifgc c, iffi_item *item, ifrc_record *record, const char *name)
{
    if (!item || !record || item->iffi_fdn < 0) return 1;
    const iffm *form = c->ifgc_cfm;
    uint8_t attribute = 0, flags = 0;
    if (name && *name && strcasecmp(name, "NORMAL") != 0) {
        // Stored as position plus 1, because 0 means no attribute; the limit of 255 keeps the
        // result within 8 bits.
        for (int32_t k = 0; form && k < form->visual_attribute_count && k < 255; ++k)
            if (form->visual_attributes[k] && strcasecmp(form->visual_attributes[k], name) == 0) {
                attribute = uint8_t(k + 1);
                break;
            }
        if (!attribute) {
            const int32_t position = ittb_find_attr_by_name(c->common, name);
            // The flag tells the two numberings apart: 5 with it is a place in the common table,
            // without it the form's fifth attribute.
            if (position > 0 && position < 256) attribute = uint8_t(position), flags = IFFR_LOGICAL_ATTRIBUTE;
        }
        if (!attribute) {
            const ifbk *block = item->iffi_own;
            // A name found in neither place fails here, before the record is touched.
            ifzmsg_issue(c, 102, block && block->name ? block->name : "", item->name ? item->name : "");
            return 1;
        }
    }
    if (record->values.size() <= size_t(item->iffi_fdn)) record->values.resize(size_t(item->iffi_fdn) + 1);
    iffr_value &value = record->values[size_t(item->iffi_fdn)];
    value.attribute = attribute;
    // The old flag is cleared first, or a form attribute set after a common one would be looked up
    // in the wrong table.
    value.iffr_flg = uint8_t((value.iffr_flg & ~IFFR_LOGICAL_ATTRIBUTE) | flags);
    // The item and the items that show its value show the record with its attribute.
    iffix_mark_item_pending(c, item);
    // The mirror list ends with a null entry. A mirror without a slot in this record gets no
    // value, but is still marked pending.
    for (iffi_item *const *m = item->mirrors; m && *m; ++m) {
        if (size_t((*m)->iffi_fdn) < record->values.size() && (*m)->iffi_fdn >= 0) {
            iffr_value &shown = record->values[size_t((*m)->iffi_fdn)];
            shown.attribute = attribute;
            shown.iffr_flg = uint8_t((shown.iffr_flg & ~IFFR_LOGICAL_ATTRIBUTE) | flags);
        }
        iffix_mark_item_pending(c, *m);
    }
    return 0;
}
