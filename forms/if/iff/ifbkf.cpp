// Block rules the engine asks before it acts on a block: whether a new record or a query is
// allowed (a detail whose relation prevents masterless operation needs a master record), the
// key and locking modes, a block's position in the form, and the pending failure state.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ifbkf.h"
#include "ic_units.h"
#include "icrg.h"
#include "ifrlf.h"
#include "ifz.h"

namespace {

// A detail relation of the block that prevents masterless operation while its master's
// current record has one of the statuses.
bool masterless(pifgc c, ifbk *block, int32_t first, int32_t second)
{
    for (ifrl *const *r = block->detail_relations; r && *r; ++r) {
        if (!((*r)->flags & IFRL_PREVENT_MASTERLESS)) continue;
        const int32_t status = ifrlf_master_record_status(c, *r);
        if (status == first || status == second) return true;
    }
    return false;
}

} // namespace

int32_t ifbkf_operation_allowed(pifgc c, ifbk *block, int32_t operation, int32_t report)
{
    const ifbk_runtime *rt = block->runtime;
    int32_t refusal = -1;
    if (operation == 0) {
        if (rt && (rt->permissions & 0x1))
            refusal = 223;
        else if (masterless(c, block, IFDFF_NEW, IFDFF_NEW))
            refusal = 319;
    } else if (masterless(c, block, IFDFF_NEW, IFDFF_INSERT)) {
        refusal = 318;
    }
    if (refusal < 0) return 1;
    if (report) ifzmsg_issue(c, refusal);
    return 0;
}

int32_t ifbkf_no_primary_key_items(pifgc, const ifbk *block)
{
    for (const iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
        if (i->iffi_flg & IFFI_PRIMARY_KEY) return 0;
    return 1;
}

int32_t ifbkf_key_mode_unique(pifgc c, ifbk *block)
{
    if (block->runtime && block->runtime->key_mode != IFBK_UNIQUE_KEY) {
        block->runtime->key_mode = IFBK_UNIQUE_KEY;
        ifkupd_close_block_cursors(c, block);
    }
    return 0;
}

int32_t ifbkf_key_mode_primary(pifgc c, ifbk *block, int32_t updateable)
{
    if (!block->runtime) return 0;
    if (ifbkf_no_primary_key_items(c, block)) {
        ifzmsg_issue(c, 12, block->name);
        ifbk_record_failure(c);
        return 1;
    }
    if (!updateable)
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (i->iffi_flg & IFFI_PRIMARY_KEY) i->iffi_flg &= ~0x40u;
    const int32_t mode = updateable ? IFBK_PRIMARY_KEY : IFBK_NON_UPDATEABLE_PRIMARY_KEY;
    if (block->runtime->key_mode != mode) {
        block->runtime->key_mode = mode;
        ifkupd_close_block_cursors(c, block);
    }
    return 0;
}

int32_t ifbkf_key_mode_word(pifgc, const ifbk *block) { return block->runtime ? block->runtime->key_mode : 0; }

int32_t ifbkf_locking_immediate(pifgc, ifbk *block)
{
    if (block->runtime) block->runtime->delayed = 0;
    return 0;
}

int32_t ifbkf_locking_delayed(pifgc, ifbk *block)
{
    if (block->runtime) block->runtime->delayed = 1;
    return 0;
}

int32_t ifbkf_locking_mode(pifgc, const ifbk *block) { return block->runtime && block->runtime->delayed ? 3 : 2; }

int32_t ifbk_block_position(pifgc c, const ifbk *block)
{
    const iffm *form = c->current_run && c->current_run->form ? c->current_run->form : c->ifgc_cfm;
    int32_t n = 0;
    for (const ifbk *b = form ? form->blocks : nullptr; b; b = b->next == form->blocks ? nullptr : b->next) {
        ++n;
        if (b == block) return n;
    }
    return 0;
}

int32_t ifbk_reset_failure(pifgc c)
{
    c->failing_record = nullptr;
    c->failing_item = nullptr;
    c->failing_number = 0;
    if (c->message_buffer) c->message_buffer[0] = '\0';
    return 0;
}

int32_t ifbk_set_failure_position(pifgc c, const void *record, iffi_item *item, int32_t number)
{
    c->failing_record = record;
    c->failing_item = item;
    c->failing_number = number;
    return 0;
}

int32_t ifbk_record_failure(pifgc c)
{
    // The form's failure state is the pending one: the failing place stays for the report.
    ifxc *run = c->current_run;
    if (run && c->failing_item) {
        run->failure_record = c->failing_record;
        run->failure_item = c->failing_item;
    }
    return 0;
}

int32_t ifbkf_geometry_property_text(pifgc c, const iflvh *list, int32_t property, char *text, size_t size,
                                     size_t *length)
{
    *length = 0;
    if (size) text[0] = '\0';
    const iffm *form = c->ifgc_cfm;
    int32_t value = 0;
    switch (property) {
    case 1: value = list->width; break;
    case 2: value = list->height; break;
    case 8: value = list->x; break;
    case 16: value = list->y; break;
    case 4: {
        // The group in use, else the one the definition names (made on first use).
        const char *name = list->group ? list->group->name : list->group_name;
        const size_t n = list->group ? list->group->name_length : name ? std::strlen(name) : 0;
        *length = std::snprintf(text, size, "%.*s", int(n), name ? name : "");
        if (*length >= size) *length = size ? size - 1 : 0;
        return 0;
    }
    case 32:
        *length = std::snprintf(text, size, "%s", list->flags & 0x80 ? "TRUE" : "FALSE");
        if (*length >= size) *length = size ? size - 1 : 0;
        return 0;
    default:
        ifzmsg_issue(c, 311);
        return 1;
    }
    int written = 0;
    if (!form || form->instance.character_cells) {
        written = std::snprintf(text, size, "%d", int(value));
    } else {
        const ic_coord_system system{0, form->instance.unit, form->instance.scale, 1, 1, 0, 96, 96};
        written = std::snprintf(text, size, "%.*f", 3, ic_units_to_real(c->common, &system, value));
    }
    *length = written < 0 ? 0 : std::min(size_t(written), size ? size - 1 : 0);
    return 0;
}
