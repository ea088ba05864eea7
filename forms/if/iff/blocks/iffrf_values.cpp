// Item values in records: new and cleared value slots, storing a value by its source form
// (typed text that does not read as the item's datatype is kept as text for validation to
// report), a value as text, copying and comparing records' values, and the rows of a block's
// display window as the record routines read them; the current-unit marks the navigation
// engine sets on the unit it works on, and a block's record class in the record buffer.
#include <cstring>
#include <vector>

#include "irm.h"
#include "ifzsys.h"

#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ifkcu_window.h"
#include "ifz.h"

namespace {

iffr_value *slot_of(ifrc_record *record, const iffi_item *item, bool create)
{
    if (!record || item->iffi_fdn < 0) return nullptr;
    if (size_t(item->iffi_fdn) >= record->values.size()) {
        if (!create) return nullptr;
        record->values.resize(size_t(item->iffi_fdn) + 1);
    }
    return &record->values[size_t(item->iffi_fdn)];
}

bool text_datatype(int32_t datatype) { return datatype == ICT_ALPHA || datatype == ICT_CHAR || datatype == ICT_LONG; }

} // namespace

int32_t iffrf_new_value_slot(pifgc, ifrc_record *record, iffi_item *item)
{
    iffr_value *v = slot_of(record, item, true);
    if (!v) return 7;
    *v = iffr_value{};
    v->kind = IFFR_KIND_INTERNAL;
    return 0;
}

int32_t iffrf_item_value_copy(pifgc c, ifrc_record *record, iffi_item *item, char **text, size_t *length)
{
    const size_t room = item->width + 1;
    *text = static_cast<char *>(ifzmsg_calloc(c, room));
    *length = 0;
    if (!*text) return 7;
    const iffr_value *v = slot_of(record, item, false);
    if (!v || !v->present) return 0;
    const size_t n = v->text.size() < item->width ? v->text.size() : item->width;
    std::memcpy(*text, v->text.data(), n);
    *length = n;
    return 0;
}

int32_t iffrf_assign_value(pifgc c, ifrc_record *record, int32_t number, iffi_item *item, const char *value,
                           size_t length, int32_t form)
{
    iffr_value *v = slot_of(record, item, true);
    if (!v) return 7;
    if (form == 2 && length == 0 && value) length = std::strlen(value);
    const uint8_t kept = v->kind & IFFR_KIND_DEFAULT;
    v->text.assign(value ? value : "", value ? length : 0);
    v->present = !v->text.empty();
    switch (form) {
    case 1: v->kind = text_datatype(item->datatype) ? IFFR_KIND_TEXT_TYPE : IFFR_KIND_INTERNAL; break;
    case 2:
    case 3: v->kind = text_datatype(item->datatype) ? IFFR_KIND_TEXT_TYPE : IFFR_KIND_TEXT; break;
    case 4: v->kind = IFFR_KIND_RAW; break;
    case 6: v->kind = IFFR_KIND_RAW | kept; break;
    default: {
        // Typed text: read as the item's datatype when it can be, else kept as it was typed.
        if (item->datatype == ICT_ALPHA) {
            v->kind = IFFR_KIND_TEXT;
        } else if (text_datatype(item->datatype)) {
            v->kind = IFFR_KIND_TEXT_TYPE;
        } else {
            unsigned char stored[64] = {};
            const bool reads = !v->present || ict_call_parse(c->common, item->datatype, v->text.data(),
                                                             long(v->text.size()), stored, sizeof stored, item->mask,
                                                             ICT_MODE_DISPLAY) >= 0;
            v->kind = reads ? IFFR_KIND_INTERNAL : IFFR_KIND_TEXT;
        }
        break;
    }
    }
    return iffrf_notify_dependents(c, item, record, number);
}

int32_t iffrf_notify_dependents(pifgc c, iffi_item *item, ifrc_record *, int32_t)
{
    for (iffi_item *const *m = item->mirrors; m && *m; ++m) {
        if ((*m)->iffi_flg & IFFI_ROWID) continue;
        if (const iffix_item_type *t = iffix_item_type_of(c, *m); t && t->redisplay) t->redisplay(c, *m);
        (*m)->iffi_flg |= IFFI_REDISPLAY;
    }
    return 0;
}

int32_t iffrf_clear_value(pifgc c, ifrc_record *record, int32_t number, iffi_item *item, int32_t form)
{
    iffr_value *v = slot_of(record, item, true);
    if (!v) return 7;
    v->text.clear();
    v->present = false;
    v->kind = uint8_t(IFFR_KIND_INTERNAL | (v->kind & IFFR_KIND_DEFAULT) | (form != 6 ? IFFR_KIND_DEFAULT : 0));
    return iffrf_notify_dependents(c, item, record, number);
}

int32_t iffrf_copy_record_values(pifgc, ifbk *block, ifrc_record *target, const ifrc_record *source)
{
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        if (i->iffi_flg & IFFI_NOT_CRITERION) continue;
        if (i->iffi_fdn < 0 || size_t(i->iffi_fdn) >= source->values.size()) continue;
        const iffr_value &from = source->values[size_t(i->iffi_fdn)];
        if (from.kind & IFFR_KIND_HELD) continue;
        if (size_t(i->iffi_fdn) >= target->values.size()) target->values.resize(size_t(i->iffi_fdn) + 1);
        target->values[size_t(i->iffi_fdn)] = from;
    }
    return 0;
}

int32_t iffrf_values_differ(pifgc, const ifrc_record *a, const ifrc_record *b, const iffi_item *item)
{
    if (item->iffi_flg & IFFI_NOT_CRITERION) return 1;
    const bool in_a = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < a->values.size();
    const bool in_b = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < b->values.size();
    if (in_a && (a->values[size_t(item->iffi_fdn)].kind & IFFR_KIND_HELD)) return in_b;
    const iffr_value empty{};
    const iffr_value &x = in_a ? a->values[size_t(item->iffi_fdn)] : empty;
    const iffr_value &y = in_b ? b->values[size_t(item->iffi_fdn)] : empty;
    if (!x.present || !y.present) return x.present != y.present;
    return x.text != y.text;
}

// ---- the rows of a block's display window

ifrc_record *ifrc_record_at(const ifkcu_window *window, int32_t row)
{
    return row >= 0 && row < window->line_count ? window->lines[size_t(row)].record : nullptr;
}

ifrc_record *ifrc_window_node(const ifkcu_window *window, int32_t row) { return ifrc_record_at(window, row); }

int32_t ifrc_record_flag(const ifkcu_window *window, int32_t row)
{
    return row >= 0 && row < window->line_count ? int32_t(window->lines[size_t(row)].marks & IFKCU_REDRAW) : 0;
}

int32_t ifrwxg(pifgc, const ifkcu_window *window, int32_t, ifrc_record **record, ifrc_record **node, int32_t *number)
{
    // A record is its own node: both modes look for the same entry.
    ifrc_record *wanted = *record ? *record : *node;
    for (int32_t row = 0; row < window->line_count; ++row)
        if (window->lines[size_t(row)].record && window->lines[size_t(row)].record == wanted) {
            *record = *node = wanted;
            *number = window->first + row;
            return 0;
        }
    *number = 1;
    return 1;
}

void ifrc_clear_row_marks(ifkcu_window *window)
{
    for (ifkcu_line &line : window->lines) line.marks &= ~(IFKCU_REDRAW | 0x4u);
}

void ifrc_clear_rows(ifkcu_window *window)
{
    for (ifkcu_line &line : window->lines) line = ifkcu_line{};
}

namespace {

// The records a block shows: from its top record, as many as it displays, up to the first row
// that holds none.
std::vector<ifrc_record *> displayed_records(const ifbk *block)
{
    std::vector<ifrc_record *> shown;
    const ifbk_runtime *rt = block->runtime;
    if (!rt) return shown;
    const int32_t rows = block->window.count > 0 ? block->window.count : 1;
    const int32_t top = rt->top_record > 0 ? rt->top_record : 1;
    for (int32_t n = top; n < top + rows && size_t(n) <= rt->records.size(); ++n) {
        ifrc_record *r = rt->records[size_t(n - 1)];
        if (!r) break;
        shown.push_back(r);
    }
    return shown;
}

// Sets or clears the mark on the values of the unit; a value that gains it is shown again.
void mark_unit(pifgc c, const ifrc_marked_unit &u, bool on)
{
    auto mark_record = [&](ifbk *block, ifrc_record *record, iffi_item *only) {
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
            if (only && i != only) continue;
            iffr_value *v = slot_of(record, i, on);
            if (!v) continue;
            const bool had = v->iffr_flg & IFFR_CURRENT_UNIT;
            v->iffr_flg = uint8_t(on ? v->iffr_flg | IFFR_CURRENT_UNIT : v->iffr_flg & ~IFFR_CURRENT_UNIT);
            if (on && !had) iffix_mark_item_pending(c, i);
        }
    };
    auto mark_block = [&](ifbk *block) {
        for (ifrc_record *r : displayed_records(block)) mark_record(block, r, nullptr);
    };
    if (!u.block) {
        if (!u.form) return;
        for (ifbk *b = u.form->blocks; b; b = b->next == u.form->blocks ? nullptr : b->next) mark_block(b);
    } else if (!u.number && !u.record) {
        mark_block(u.block);
    } else {
        // The record at its number, or among the displayed rows; one the block no longer holds
        // (removed since) has nothing to mark.
        ifrc_record *record = nullptr;
        const ifbk_runtime *rt = u.block->runtime;
        if (rt && u.number > 0 && size_t(u.number) <= rt->records.size() && rt->records[size_t(u.number - 1)] == u.record)
            record = u.record;
        for (ifrc_record *r : displayed_records(u.block))
            if (!record && r == u.record) record = r;
        if (record) mark_record(u.block, record, u.item);
    }
}

} // namespace

void ifrc_save_position(pifgc c, ifbk *block, ifrc_record *record, int32_t number, iffi_item *item)
{
    ifrc_marked_unit *u = ifrc_unit_state(c);
    if (!u) return;
    iffm *form = c->current_run ? c->current_run->form : c->ifgc_cfm;
    if (u->remembered && u->form == form && u->block == block && u->record == record && u->number == number &&
        u->item == item)
        return;
    if (u->marked) ifrc_release_saved_position(c);
    *u = {true, false, form, block, record, number, item};
}

void ifrc_restore_current_record(pifgc c)
{
    ifrc_marked_unit *u = ifrc_unit_state(c);
    if (!u || !u->remembered) return;
    mark_unit(c, *u, true);
    u->marked = true;
}

void ifrc_release_saved_position(pifgc c)
{
    ifrc_marked_unit *u = ifrc_unit_state(c);
    if (!u || !u->remembered) return;
    mark_unit(c, *u, false);
    u->marked = false;
}

irm_group *iffrf_record_class(pifgc c, ifbk *block, int32_t keep)
{
    if (!c->records || keep <= 0 || keep > 0xFFFF) return nullptr;
    // Column k holds the value of the item of slot k, as the records' values are kept.
    int32_t slots = 0;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        if (i->iffi_fdn < 0 || i->iffi_fdn >= 0xFFFF) return nullptr;
        if (i->iffi_fdn + 1 > slots) slots = i->iffi_fdn + 1;
    }
    if (block->runtime && block->runtime->item_count > slots && block->runtime->item_count < 0xFFFF)
        slots = block->runtime->item_count;
    std::vector<irmf> columns(size_t(slots), irmf{0, 0, 0, 0, 16, nullptr});
    uint64_t total = 0;
    for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) {
        // Each value column is as large as the item's type describes it.
        irmf &column = columns[size_t(i->iffi_fdn)];
        column.owner1 = reinterpret_cast<uintptr_t>(i);
        column.maximum = uint32_t(iffix_item_column_length(c, i));
        column.overhead = 16;
    }
    for (const irmf &column : columns) {
        total += uint64_t(column.maximum) + column.overhead;
        if (total > 0xFFFFFFFFull) return nullptr;
    }
    if (columns.empty()) return nullptr;
    return irmgcr(c->records, uint16_t(keep), columns.data(), uint16_t(columns.size()), IFFRF_RECORD_HEADER);
}

void ifrc_forget_position(pifgc c, const iffm *form)
{
    ifrc_marked_unit *u = ifrc_unit_state(c);
    if (u && u->remembered && (!form || u->form == form)) *u = {};
}
