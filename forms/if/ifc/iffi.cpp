// Lookups in a loaded form's object records by name and kind: items and blocks (the searched
// name upper-cased into a 31-character buffer and compared with the stored names), sorted
// trigger entries, form parameters and the form's coordinate system.
#include <cstring>
#include <string>

#include "ca_check.h"
#include "ict.h"
#include "ifz.h"

namespace {

constexpr const char *kSource = "if/ifc/iffi";
// The longest name that can be searched for; the arrays are one byte larger for the terminator.
constexpr size_t kNameBuffer = 31;

// The searched name upper-cased; false for an empty name or one longer than the buffer,
// which no stored name can equal.
bool folded(pifgc c, const char *name, size_t length, char (&out)[kNameBuffer + 1], size_t &n)
{
    // The length is tested before the copy, because the output array has room for 31 characters
    // and the terminator.
    if (!name || length == 0 || length > kNameBuffer) return false;
    ics_copy_fold(c->common, out, name, length, 1, 1);
    // Measured on the folded copy, since that is what gets compared with the stored names.
    n = std::strlen(out);
    return true;
}

// Stored names are compared as they are, so they must already be upper case to be found. Searching
// "EMP" against an unmeasured "EMPNO" matches three characters, then fails because the fourth is
// not the terminator.
bool same(const char *stored, uint32_t stored_length, const char *searched, size_t n)
{
    // A name stored without its length is compared up to the searched length and must end
    // there, so a lookup does not measure every name it passes.
    if (!stored_length) return std::strncmp(stored, searched, n) == 0 && stored[n] == '\0';
    return stored_length == n && std::memcmp(stored, searched, n) == 0;
}

}  // namespace

// Returns 0 when found and 1 otherwise, in which case the outputs keep their old values. Positions
// count from 1, and the position pointer may be null.
int32_t iffi_find_block_by_name(pifgc c, const iffm *form, const char *name, size_t length, ifbk **block,
                                int32_t *position)
{
    char key[kNameBuffer + 1];
    size_t n = 0;
    if (!form || !folded(c, name, length, key, n)) return 1;
    int32_t at = 1;
    // The blocks form a ring whose last entry points back to the first, so reaching the head again
    // ends the walk; a null link ends it too.
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next, ++at)
        if (same(b->name, b->length, key, n)) {
            *block = b;
            if (position) *position = at;
            return 0;
        }
    return 1;
}

// Walks the block's item ring just as the block lookup walks the form's, with positions from 1 and
// the first match winning.
int32_t iffi_find_item_in_block(pifgc c, const ifbk *block, const char *name, size_t length, iffih *item,
                                int32_t *position)
{
    char key[kNameBuffer + 1];
    size_t n = 0;
    if (!block || !folded(c, name, length, key, n)) return 1;
    int32_t at = 1;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next, ++at)
        if (same(i->name, i->length, key, n)) {
            *item = i;
            if (position) *position = at;
            return 0;
        }
    return 1;
}

// A name with a dot is looked up in the named block; one without is tried in every block until a
// second match turns up. Returns 0 when found, 1 when not and 15 when two blocks hold the name.
int32_t iffi_find_item(pifgc c, const iffm *form, const char *name, size_t length, iffih *item, int32_t *position,
                       int32_t first_only)
{
    if (!name || length == 0 || !form) return 1;
    // The split is at the first dot, so "A.B.C" asks block A for an item called "B.C". A leading
    // dot leaves an empty block name, which is never found.
    if (const char *dot = ics_strchr(c->common, name, length, '.')) {
        ifbk *block = nullptr;
        int32_t block_at = 0, item_at = 0;
        const size_t before = size_t(dot - name);
        if (iffi_find_block_by_name(c, form, name, before, &block, &block_at) != 0) return 1;
        if (iffi_find_item_in_block(c, block, dot + 1, length - before - 1, item, &item_at) != 0) return 1;
        // The block's position goes in the upper 16 bits and the item's in the lower: block 2,
        // item 3 gives 0x20003.
        if (position) *position = block_at << 16 | item_at;
        return 0;
    }
    int32_t found = 0, block_at = 1;
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next, ++block_at) {
        iffih match = nullptr;
        int32_t item_at = 0;
        if (iffi_find_item_in_block(c, b, name, length, &match, &item_at) != 0) continue;
        // By now the outputs already describe the first match, and they keep it when 15 is
        // returned.
        if (++found == 2) return 15;
        *item = match;
        if (position) *position = block_at << 16 | item_at;
        // Stops at the first block with a match, so a duplicate in a later block goes unreported.
        if (first_only) return 0;
    }
    return found ? 0 : 1;
}

// Counts from 0, unlike the name lookups: the third item gives 2. An item outside the ring also
// gives 0, so the caller must know that it belongs to the block.
int32_t iffi_ring_position(pifgc, const iffi_item *entry, const ifbk *block)
{
    if (!entry || !block) return 0;
    int32_t at = 0;
    for (const iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next, ++at)
        if (i == entry) return at;
    return 0;
}

const ifzmac_trigger_entry *iffm_find_trigger_entry(pifgc, const ifzmac_trigger_entry *entries, int32_t count,
                                                    int32_t kind, int32_t definition_check)
{
    // The entries must be sorted by ascending kind, since the first and last are taken as the
    // range. Testing the count first keeps an empty table from being read.
    if (!entries || count <= 0 || kind < entries[0].kind || kind > entries[count - 1].kind) return nullptr;
    int32_t low = 0, high = count - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        if (entries[middle].kind < kind)
            low = middle + 1;
        else if (entries[middle].kind > kind)
            high = middle - 1;
        else
            return !definition_check || (entries[middle].definition_flags & IFZMAC_TRIGGER_IN_QUERY) ? &entries[middle]
                                                                                                      : nullptr;
    }
    return nullptr;
}

// The form's own setting wins when it isn't zero; otherwise the language decides, 2 for a
// bidirectional one and 1 for the rest. A null form gets that default.
int32_t iffm_form_attr(pifgc c, const iffm *form, int32_t kind)
{
    IFZ_CHECK(kind == 54, kSource);
    if (form && form->instance.coordinate_system) return form->instance.coordinate_system;
    return ls_is_bidirectional(&c->common->language) ? 2 : 1;
}

intptr_t ifpm_param_attr(pifgc, const ifpm *parameter, int32_t kind)
{
    switch (kind) {
    case 3: return parameter->datatype;
    case 4: return parameter->maximum;
    case 6: return parameter->name_length;
    // The negated literal is always false, so reaching this case fails the check, with the literal
    // as its text.
    default: IFZ_CHECK(!"kind of a parameter attribute", kSource); return 0;
    }
}

const char *ifpm_param_name(pifgc, const ifpm *parameter, int32_t kind)
{
    IFZ_CHECK(kind == 1, kSource);
    return parameter->name;
}

int32_t ifrf_always_true() { return 1; }

// Adds messages to the plain lookup: 62 when two blocks hold the name, 0 when none does. It never
// asks for the first match alone, as that would hide the first of these cases.
int32_t iffix_lookup_item(pifgc c, const iffm *form, const char *name, size_t length, iffih *item, int32_t *position)
{
    const int32_t status = iffi_find_item(c, form, name, length, item, position, 0);
    // Copied by length, so the name needs no terminator, and a null name becomes an empty text.
    const std::string text(name ? name : "", name ? length : 0);
    if (status == 15) ifzmsg_issue(c, 62, text.c_str());
    if (status == 1) ifzmsg_issue(c, 0, text.c_str());
    return status;
}

ifbk *iffix_first_navigation_block(pifgc c, const iffm *form)
{
    if (!form) return nullptr;
    if (form->first_navigation) return form->first_navigation;
    return ifkupd_first_enterable_block(c, form->blocks);
}

// Searches from the current run outwards through its parents, so the innermost run of a form is
// the one returned. A miss isn't silent: it records a failure in the current run, if there is one,
// and in the context.
ifxc *iffix_find_open_form(pifgc c, const char *name, size_t length)
{
    for (ifxc *run = c->current_run; run; run = run->parent)
        if (run->form && run->form->name && std::strlen(run->form->name) == length &&
            ics_compare(c->common, run->form->name, length, name, length, 1) == 0)
            return run;
    if (c->current_run) {
        c->current_run->failure_code = 108;
        c->current_run->top_status = 2;
    }
    c->result = 2;
    return nullptr;
}

// ---- texts and attributes of items

namespace {

const char *own_text(const iffi_item *item, int32_t kind)
{
    // The array holds 64 texts, so the kind is bounded before it is used as an index.
    return item->texts && kind >= 0 && kind < 64 ? item->texts[kind] : nullptr;
}

// The block whose ring holds an item, in the current form.
const ifbk *block_of(pifgc c, const iffi_item *item)
{
    // Just the current form is searched, so an item of another form has no block here and callers
    // must handle null.
    const iffm *form = c->ifgc_cfm;
    if (!form) return nullptr;
    for (const ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
        for (const iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (i == item) return b;
    return nullptr;
}

} // namespace

const char *iffi_item_text(pifgc c, const iffi_item *item, int32_t kind)
{
    switch (kind) {
    case 1: return item->name;
    case 10: case 14: case 16: case 28: case 35: case 57: return own_text(item, kind);
    case 17: case 18: {
        // Only text items carry a list definition.
        if (item->kind_word != 2) return nullptr;
        // The item's own text wins; without one, the default display mask of its datatype is
        // returned.
        const char *text = own_text(item, kind);
        return text ? text : ict_default_mask(c->common, item->datatype, ICT_MASK_DISPLAY);
    }
    // This kind and 42 return the address of data inside or behind the item, not characters, so
    // the caller must cast it back and must not read it as a string.
    case 34: return reinterpret_cast<const char *>(item->definition);
    case 42: return reinterpret_cast<const char *>(&item->counter);
    case 52: {
        if (const char *text = own_text(item, 52)) return text;
        // An item without this text inherits it from its block, and gets null if the block has
        // none either.
        const ifbk *block = block_of(c, item);
        return block && block->texts ? block->texts[52] : nullptr;
    }
    case 53: {
        const char *text = own_text(item, 53);
        return text ? text : item->name;
    }
    default: IFZ_CHECK(!"item text kind", kSource); return nullptr;
    }
}

intptr_t iffi_item_attr(pifgc c, iffi_item *item, int32_t selector)
{
    if (selector == 59) return item->width;
    if (selector == 60) {
        // Worked out on first use and kept in the item, with 0 standing for "not yet known". This
        // is why the item isn't const here.
        if (item->display_attribute == 0) item->display_attribute = iwvc_view_attribute(c, item, 11);
        return item->display_attribute;
    }
    IFZ_CHECK(!"item attribute selector", kSource);
    return 0;
}

// Storage exists just for the records inside the window. With first 5 and count 3, positions 5 to
// 7 have a slot, and position 6 with 8-byte elements lies at offset 8; any other position gives
// null.
void *ifzgch_record_slot(pifgc c, const iffi_item *item, int32_t position, size_t element_size)
{
    if (!item->per_record) return nullptr;
    const ifbk_window *window = item->window;
    // An item without a window of its own shares that of its block.
    if (!window) {
        const ifbk *block = block_of(c, item);
        if (!block) return nullptr;
        window = &block->window;
    }
    if (position < window->first || position - window->first >= window->count) return nullptr;
    return item->per_record + static_cast<size_t>(position - window->first) * element_size;
}
