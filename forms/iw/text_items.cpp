// Text items (row 2 of the item-type method table): every displayed row shows the record's
// value as editable text in a text field, or in a text edit for a MULTI_LINE item. The
// operator's edit stays in the widget until commit_edit converts it into the item's datatype
// and stores it. Also the widget update that brings property changes to the rows (iweisw_*)
// and the item-level editing functions with the clipboard (iweipc_*).
//
// Entry points: the method table row (iwei_methods), iwei_value_text, iweisw_set_text_item,
// iweisw_set_field_text, iweisw_recreate_widget, iweisw_sync_replace_mode, iweipc_do_function,
// iweipc_caret, iweipc_selection, iweipc_set_caret, iweipc_delete_range, iweipc_insert_text,
// iweipc_value_copy, iweipc_replace_text.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ict.h"
#include "iffrf_values.h"
#include "icvbaf.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzsys.h"
#include "item_types.h"
#include "it.h"
#include "iw.h"
#include "utt.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "text_items.h"
#include "iftbf_status.h"
#include "ifbkf.h"
#include "ifzmac.h"
#include "iq.h"
#include "text_widgets.h"

namespace {

// May be null: the functions that touch widgets test it first, and iweipc_insert_text, for one,
// then works on the record's value instead.
ut_context *toolkit(pifgc c) { return c->common->application; }

// Null before iwei_load and after iwei_free, which is why the callers test the result.
iwei_data *data_of(const iffi_item *item) { return static_cast<iwei_data *>(item->type_data); }

// Reads applied, not flags: the answer must match the kind of widget the rows were made with,
// because it picks between the text edit's and the field's calls.
bool multi_line(const iwei_data *d) { return d->applied & IWEI_MULTI_LINE; }

// The length limit of the item's text now: QUERY_LENGTH in enter-query mode on its block.
size_t limit_of(pifgc c, const iffi_item *item)
{
    // With a width of 10 and a query length of 40 the limit is 40 while criteria are entered and
    // 10 otherwise. iwei_load puts the width in for a query length of zero.
    const iwei_data *d = data_of(item);
    if (d && iwit_query_mode(c, item) && d->query_length > 0) return size_t(d->query_length);
    return item->width;
}

// The mask as written: the run-time one while set, else the stored one.
const char *mask_of(const iffi_item *item)
{
    // The pointer may lead into runtime_mask's own buffer, so it holds no longer than until the
    // mask property is set again.
    const iwei_data *d = data_of(item);
    if (d && d->mask_set) return d->runtime_mask.c_str();
    return item->mask;
}

// Turns the item's settings into what the widget is made with. Secure and the caret's home come
// from applied, so a caller that changes flags must bring applied up to date first, as
// iweisw_set_text_item does.
iwtx_settings settings_of(pifgc, const iffi_item *item, const iwei_data *d, bool editable)
{
    iwtx_settings s = iwtx_item_settings(item);
    s.edit = multi_line(d);
    s.editable = editable ? 1 : 0;
    s.secure = (d->applied & IWEI_SECURE) ? 1 : 0;
    // The item's codes and the widget's differ: case restriction 1 and 2 stay as they are and the
    // rest becomes 3, while word wrap 1 becomes 3, character wrap 2 stays 2 and none becomes 1.
    s.casefold = d->case_restriction == 1 ? 1 : d->case_restriction == 2 ? 2 : 3;
    s.wrap = d->wrap == 1 ? 3 : d->wrap == 2 ? 2 : 1;
    s.always_home = (d->applied & IWEI_KEEP_POSITION) ? 0 : 1;
    return s;
}

bool has_scroll_bar(const iwei_data *d) { return multi_line(d) && (d->flags & IWEI_SCROLLBAR); }

// The side the text lies on: 0 centre, 1 left, 2 right; the start and end sides by direction.
int32_t text_side(pifgc c, const iffi_item *item)
{
    // Left, right and centre hold in both directions. For a right-to-left item the end side is the
    // left one, and the start side, which the default case stands for, is the right one.
    const bool rtl = iwit_item_direction(c, item) == 2;
    switch (item->alignment) {
    case IFFI_ALIGN_CENTER: return IFFI_ALIGN_CENTER;
    case IFFI_ALIGN_LEFT: return IFFI_ALIGN_LEFT;
    case IFFI_ALIGN_RIGHT: return IFFI_ALIGN_RIGHT;
    case IFFI_ALIGN_END: return rtl ? IFFI_ALIGN_LEFT : IFFI_ALIGN_RIGHT;
    default: return rtl ? IFFI_ALIGN_RIGHT : IFFI_ALIGN_LEFT;
    }
}

bool editable_row(pifgc c, iffi_item *item, ifrc_record *record)
{
    // A row that shows no record takes no typing, and neither does a disabled item or a record
    // that refuses changes to this item.
    return (item->iffi_flg & IFFI_ENABLED) && record && iffix_item_changeable(c, record, item);
}

// The characters of a UTF-8 text and the byte offset of a character position.
int32_t char_count(const std::string &text)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). An e with an acute
    // accent, C3 A9, counts as one because A9 is passed over.
    int32_t n = 0;
    for (unsigned char ch : text) n += (ch & 0xC0) != 0x80;
    return n;
}
size_t byte_offset(const std::string &text, int32_t position)
{
    // For the bytes 61 C3 A9 62, position 2 gives offset 3: one step over the first letter, then
    // one over C3 and its continuation A9. A position past the end gives the size, a negative one
    // gives 0.
    size_t at = 0;
    for (int32_t k = 0; at < text.size() && k < position; ++k) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}
// The line end of a position: the first line feed at or after it, else the character count.
int32_t line_end(const std::string &text, int32_t position)
{
    // For "ab", a line feed and "cd", position 1 gives 2 and position 3 gives 5. The search runs
    // on bytes, so the position is turned into an offset first and the result counted back into
    // characters.
    const size_t from = byte_offset(text, position);
    const size_t lf = text.find('\n', from);
    return lf == std::string::npos ? char_count(text) : char_count(text.substr(0, lf));
}

int32_t iwei_load(pifgc c, iffih item)
{
    // Builds the item's own data from its type definition. The return value is 7 when memory runs
    // out, else the status of the first value definition that does not parse.
    auto *d = new (std::nothrow) iwei_data;
    if (!d) return 7;
    int32_t status = 0;
    if (const iffi_type_definition *t = item->type_definition) {
        d->flags = uint16_t(t->flags & 0xFFFF);
        d->case_restriction = t->case_restriction;
        d->query_length = t->query_length;
        status = iwit_parse_value(c, item, t->initial, &d->initial);
        if (!status) status = iwit_parse_value(c, item, t->range_low, &d->low);
        if (!status) status = iwit_parse_value(c, item, t->range_high, &d->high);
    }
    d->applied = d->flags;
    // A query length of zero means none was given, and the item's width stands in for it.
    if (!d->query_length) d->query_length = int32_t(item->width);
    // The rows are sized here once and not again, because the widgets are later given pointers
    // into this vector. An item without a canvas keeps none, and the row functions then do
    // nothing.
    if (item->canvas) d->rows.resize(size_t(iwit_row_count(c, item)));
    // The data is attached even when a value failed to parse, so that iwei_free finds it and
    // releases what was read.
    item->type_data = d;
    return status;
}

int32_t iwei_destroy_widgets(pifgc c, iffih item)
{
    iwei_data *d = data_of(item);
    if (!d) return 0;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iweirw &r = d->rows[size_t(row)];
        // The operator's last typing may live in the widget alone, so it is committed to the
        // record before the view goes.
        if (ifrc_record *record = iwit_row_record(c, item, row)) iwei_commit_edit(c, record, item, row);
        iwit_destroy_view(c, r.scroll_bar);
        iwit_destroy_view(c, r.view);
        r.copy.clear();
        // Without a view there is neither an edit nor a copy of its text; leaving the bits set
        // would make a later commit store the empty copy.
        r.flags &= uint16_t(~(IWEI_ROW_EDITED | IWEI_ROW_COPY));
    }
    return 0;
}

int32_t iwei_free(pifgc c, iffih item)
{
    iwei_data *d = data_of(item);
    if (!d) return 0;
    // Must come before the delete: the commit it runs still needs the rows, the mask and the
    // limits in d.
    iwei_destroy_widgets(c, item);
    ifdff_free_default(&d->initial);
    ifdff_free_default(&d->low);
    ifdff_free_default(&d->high);
    delete d;
    item->type_data = nullptr;
    return 0;
}

// The row's text is reloaded and its edit dropped (-1: the row that shows the record).
int32_t iwei_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    // Marks the row and does not touch the widget; the text is put there by iweisw_set_text_item
    // when the pending item is updated. Until then the reload mark makes iweipc_value_copy read
    // the record instead of the widget.
    iwei_data *d = data_of(item);
    const int32_t row = iwit_method_row(c, item, record, position);
    if (!d || row < 0 || size_t(row) >= d->rows.size()) return 0;
    iweirw &r = d->rows[size_t(row)];
    r.flags = uint16_t((r.flags | IWEI_ROW_RELOAD) & ~IWEI_ROW_EDITED);
    iffix_mark_item_pending(c, item);
    return 0;
}

void iwei_redisplay(pifgc c, iffih item)
{
    // The same marks as in iwei_invalidate_row, but for all rows at once, so uncommitted typing in
    // any of them is dropped.
    if (iwei_data *d = data_of(item))
        for (iweirw &r : d->rows) r.flags = uint16_t((r.flags | IWEI_ROW_RELOAD) & ~IWEI_ROW_EDITED);
    iffix_mark_item_pending(c, item);
}

// A bound as the message shows it: its text, at most 30 bytes; "..." for none.
std::string bound_text(const std::string &bound)
{
    // The cut keeps the message within the 200-byte argument that iwei_validate formats: two
    // bounds take at most 60 bytes of it.
    if (bound.empty()) return "...";
    return bound.size() > 30 ? bound.substr(0, 30) : bound;
}

// Compares a value with a bound in the item's datatype: <0, 0, >0; 2 when either does not read.
int32_t compare(pifgc c, iffi_item *item, const std::string &value, const std::string &bound, int32_t *out)
{
    // Both texts are first turned into the datatype's internal form, so that the order is that of
    // numbers or dates and not of letters: as numbers 9 lies below 10, as texts it does not.
    unsigned char a[64], b[64];
    const char *mask = mask_of(item);
    const int32_t n = ict_call_parse(c->common, item->datatype, value.data(), long(value.size()), a, sizeof a, mask,
                                     ICT_MODE_DISPLAY);
    int32_t m = ict_call_parse(c->common, item->datatype, bound.data(), long(bound.size()), b, sizeof b, mask,
                               ICT_MODE_DISPLAY);
    // A bound written without the mask reads as the program would write it.
    if (m < 0) m = ict_call_parse(c->common, item->datatype, bound.data(), long(bound.size()), b, sizeof b, nullptr,
                                  ICT_MODE_PROGRAM);
    // The caller counts an answer of 2 as no violation, so a bound that cannot be read does not
    // reject a value. *out is not written in that case.
    if (n < 0 || m < 0) return 2;
    *out = ict_call_slot2(c->common, item->datatype, a, size_t(n), b, size_t(m), nullptr, nullptr, nullptr, 0);
    return 0;
}

// Checks the format, the fixed length, the range and the list, in that order, and stops at the
// first that fails. A failure marks the row and returns before the validation trigger is fired; a
// value that passes ends in that trigger.
int32_t iwei_validate(pifgc c, iffih item, ifrc_record *record, int32_t mode)
{
    iwei_data *d = data_of(item);
    if (!d) return iwit_fire_validation(c, item, mode);
    ifbk *block = iffix_item_block(c, item);
    if (block && block->runtime) {
        // This is the row of the block's current record, which need not be the record being
        // validated.
        const int32_t row = iwit_record_row(c, item, block->runtime->current);
        if (row >= 0 && size_t(row) < d->rows.size()) d->rows[size_t(row)].flags &= uint16_t(~IWEI_ROW_EVENT);
    }
    const std::string value = iwit_value_text(record, item);
    const bool query = iwit_query_mode(c, item);
    int32_t status = 0;
    // An empty value skips the item's own rules, and so does a query criterion, which may hold an
    // operator that no datatype reads. Both go straight on to the trigger.
    if (!value.empty() && !query) {
        const char *mask = mask_of(item);
        // The parse gets no output buffer, since just its result matters here. An item that is
        // neither enabled nor navigable is spared this check but not those that follow.
        if ((item->iffi_flg & (IFFI_ENABLED | IFFI_NAVIGABLE)) &&
            ict_call_parse(c->common, item->datatype, value.data(), long(value.size()), nullptr, 0, mask,
                           ICT_MODE_DISPLAY) < 0)
            status = ifzmsg_format_error(c, item->datatype, mask);
        // A fixed-length item's formatted text fills the item, leading blanks not counted.
        if (!status && (d->flags & IWEI_FIXED_LENGTH)) {
            // With a width of 5, "  123" has two leading blanks and 7 - 2 gives 5 for "  12345",
            // which passes, while "  123" leaves 3 and is refused with message 6.
            size_t lead = 0;
            while (lead < value.size() && value[lead] == ' ') ++lead;
            if (value.size() - lead != item->width) {
                ifzmsg_issue(c, 6);
                status = 2000;
            }
        }
        if (!status) {
            // Either bound may be missing, and the range is then open on that side. A bound that
            // cannot be evaluated at all fails the validation.
            std::string low, high;
            if (iwit_evaluate(c, item, d->low, &low) || iwit_evaluate(c, item, d->high, &high)) {
                status = 2000;
            } else if (!low.empty() || !high.empty()) {
                int32_t below = 0, above = 0;
                bool out = false;
                if (!low.empty() && compare(c, item, value, low, &below) == 0) out = below < 0;
                if (!out && !high.empty() && compare(c, item, value, high, &above) == 0) out = above > 0;
                if (out) {
                    // Message 207 serves as the format of the bounds inside message 86; a plain
                    // pair of strings replaces it when its text is not available.
                    const char *format = ifz_message_text(c, 207);
                    char argument[200];
                    std::snprintf(argument, sizeof argument, format ? format : "%s %s", bound_text(low).c_str(),
                                  bound_text(high).c_str());
                    ifzmsg_issue(c, 86, argument);
                    status = 2000;
                }
            }
        }
        // A value validated from its list must be one of the list's rows (one that the list
        // just put there needs no check).
        if (!status && (d->flags & IWEI_LOV_VALIDATION) && !(item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size() &&
                                                          (record->values[size_t(item->iffi_fdn)].iffr_flg & IFFR_FROM_LIST)) &&
            iweil_lov_of(c, item)) {
            // The row is looked up again from the record, since the one above belongs to the
            // current record.
            const int32_t row = iwit_record_row(c, item, record);
            if (iweil_validate_from_list(c, record, item, row) != 0) {
                ifzmsg_issue(c, 232, item->name);
                status = 2000;
            }
        }
        if (status) {
            // The failure is noted twice: on the record's value, so that it follows the record
            // when it scrolls to another row, and on the row that shows it now.
            if (item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size())
                record->values[size_t(item->iffi_fdn)].iffr_flg |= IFFR_SHOWN_INVALID;
            const int32_t row = iwit_record_row(c, item, record);
            if (row >= 0 && size_t(row) < d->rows.size()) d->rows[size_t(row)].flags |= IWEI_ROW_FAILED;
            iffix_mark_item_pending(c, item);
            return status;
        }
    }
    const int32_t row = iwit_record_row(c, item, record);
    // Reached by a value that passed, and also by an empty one or a criterion, so clearing the
    // field takes the failure colours away as well.
    if (row >= 0 && size_t(row) < d->rows.size() && (d->rows[size_t(row)].flags & IWEI_ROW_FAILED)) {
        d->rows[size_t(row)].flags &= uint16_t(~IWEI_ROW_FAILED);
        // The value passed the item's own rules: the row shows its own look again (a trigger
        // that refuses it marks it once more).
        if (item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size())
            record->values[size_t(item->iffi_fdn)].iffr_flg &= uint8_t(~IFFR_SHOWN_INVALID);
        iffix_mark_item_pending(c, item);
    }
    return iwit_fire_validation(c, item, mode);
}

void iwei_set_query_mode(pifgc c, iffih item)
{
    iwei_data *d = data_of(item);
    // Just the first row is dealt with, the one whose limit changes between the width and the
    // query length.
    if (!d || d->rows.empty() || !d->rows[0].view || !toolkit(c)) return;
    iweirw &r = d->rows[0];
    const size_t limit = limit_of(c, item);
    if (multi_line(d)) {
        ui_tedit_attrs a{};
        a.mask = UITEA_MAXLEN;
        a.maxlen = int32_t(limit);
        uites(toolkit(c), r.view, &a);
    } else {
        ui_field_attrs a{};
        a.mask = UIFIA_MAXLEN;
        a.maxlen = int32_t(limit);
        uifis(toolkit(c), r.view, &a);
    }
    // A text longer than the new limit is emptied, not cut. The copy is dropped with it, so that
    // the next reader takes the text from the widget.
    if (r.copy.size() > limit) {
        iwtx_set_text(c->common, r.view, multi_line(d), "");
        r.copy.clear();
        r.flags &= uint16_t(~IWEI_ROW_COPY);
    }
}

int32_t iwei_apply_default(pifgc c, iffih item, ifrc_record *record)
{
    iwei_data *d = data_of(item);
    if (!d) return 0;
    std::string value;
    if (const int32_t status = iwit_evaluate(c, item, d->initial, &value)) return status;
    // No initial value leaves the record as it is; an empty text is not stored over what it holds.
    if (value.empty()) return 0;
    iwit_store(c, record, item, value);
    return 0;
}

void iwei_copy_value(pifgc c, iffih item, ifrc_record *record, int32_t) { iwit_copy_source_value(c, record, item, 0); }

// Whether a text begins with a comparison operator (what enter-query mode keeps as text).
bool begins_with_operator(const std::string &text)
{
    // Leading blanks do not count and the words are compared without regard to case, so "  >5" and
    // "LIKE A%" are both taken as criteria. A blank text is none.
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) return false;
    const char ch = text[at];
    return ch == '<' || ch == '>' || ch == '=' || ch == '!' || ch == '#' || ch == ':' || ch == '&' ||
           strncasecmp(text.c_str() + at, "like", 4) == 0 || strncasecmp(text.c_str() + at, "between", 7) == 0 ||
           strncasecmp(text.c_str() + at, "in", 2) == 0 || strncasecmp(text.c_str() + at, "not", 3) == 0;
}

int32_t iwei_has_pending_edit(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwei_data *d = data_of(item);
    if (!d || position < 0 || size_t(position) >= d->rows.size()) return 0;
    // An edit counts only while the row is not marked for reload, the same condition under which
    // iwei_commit_edit stores it.
    const uint16_t f = d->rows[size_t(position)].flags;
    return (f & IWEI_ROW_EDITED) && !(f & IWEI_ROW_RELOAD) ? 1 : 0;
}

// Makes the missing widgets of the item's rows and then loads their texts through
// iweisw_set_text_item. Answers 1 when a parent view, the toolkit or a new widget is missing; the
// rows made until then stay.
int32_t iwei_create_widgets(pifgc c, iffih item)
{
    iwei_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iweirw &r = d->rows[size_t(row)];
        // Rows that already have a view are left alone, so a second call fills in just what is
        // missing.
        if (r.view) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        const bool editable = editable_row(c, item, record);
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_TAB_STOP | UIVA_ENABLED | UIVA_MODE;
        // Filled before the widget is made, because the event procedure finds the engine and the
        // item through it. The view itself can be entered only after creation, below.
        r.slot = iw_slot{c, item, nullptr, row};
        v.callback = iweieh_text_event;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        // The widget keeps the address of the row's entry in d->rows, and iweieh_text_event gets
        // it back with each event. Resizing the vector while widgets exist would leave that
        // address dangling.
        v.user_data = &r;
        v.enabled = (item->iffi_flg & IFFI_ENABLED) ? 1 : 0;
        v.mode = 2;
        iwit_place_row(c, item, row, &v);
        // The bar comes before the text edit, since its real width decides how wide the text edit
        // may be; the two are linked afterwards, when the view exists.
        if (has_scroll_bar(d) && !r.scroll_bar) {
            // The bar is made with the frame and the width the window system gives it; the
            // text edit gives that width up.
            ui_view_attrs b{};
            b.mask = UIVA_POSITION | UIVA_BORDERED | UIVA_BORDER_STYLE;
            b.x = v.x, b.y = v.y;
            b.bordered = 1, b.border_style = 2;
            ui_scrollbar_attrs s{};
            s.mask = UISBA_HORIZONTAL;
            s.horizontal = 0;
            r.scroll_bar = uisbc(tk, parent, &b, &s);
            if (!r.scroll_bar) return 1;
            iwei_fit_scroll_bar(c, item, r, &v);
        }
        // The widget reads as the item does from the start, its alignment on that side.
        iwit_set_row_direction(c, item, &v);
        r.view = iwtx_create(tk, parent, v, settings_of(c, item, d, editable), "");
        if (!r.view) return 1;
        r.slot.view = r.view;
        if (r.scroll_bar) {
            ui_scrollbar_attrs s{};
            s.mask = UISBA_SCROLLEE;
            s.scrollee = r.view;
            if (uisbs(tk, r.scroll_bar, &s) != 0) return 1;
        }
        // IFFI_REFRESHED records that the rows are on the screen. iweisw_set_text_item compares it
        // with IFFI_DISPLAYED to see whether views must be shown or hidden.
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            if (r.scroll_bar) uivwmp(tk, r.scroll_bar);
            item->iffi_flg |= IFFI_REFRESHED;
        }
        // The new widget is empty, and so is the copy, so both agree from the start. The reload
        // mark makes the update at the end bring in the record's value.
        r.flags = uint16_t(((item->iffi_flg & IFFI_ENABLED) ? IWEI_ROW_ENABLED : 0) | IWEI_ROW_COPY | IWEI_ROW_RELOAD);
        // Holds the state the widget was made with, protection included, so that the update below
        // finds no difference there and sets nothing twice.
        r.applied = uint16_t((r.flags & IWEI_ROW_ENABLED) | (editable ? 0 : IWEI_ROW_PROTECTED));
        r.copy.clear();
        r.status = 0;
    }
    iwwn_mark_item_refresh(c, item);
    iweisw_set_text_item(c, item);
    return 0;
}

ui_view *iwei_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    // Null for a position outside the rows and for a row whose widget is not made yet.
    const iwei_data *d = data_of(item);
    return d && position >= 0 && size_t(position) < d->rows.size() ? d->rows[size_t(position)].view : nullptr;
}

int32_t iwei_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    // The view is brought up with uivwup before it is given the focus; without a view the answer
    // is 1 and the focus stays where it is.
    ui_view *view = iwei_row_widget(c, nullptr, item, position);
    if (!view || !toolkit(c)) return 1;
    uivwup(toolkit(c), view);
    return iweigv_take_focus(c, view);
}

// Collects the value as text and the number of its label, and leaves the copying into the caller's
// buffer to iwit_property_text. Properties that are not the text item's own go to
// iffix_get_item_property.
int32_t iwei_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    const iwei_data *d = data_of(item);
    std::string value;
    int32_t name = 0;
    auto flag = [](bool on) { return std::string(on ? "TRUE" : "FALSE"); };
    const uint16_t f = d ? d->flags : 0;
    switch (code) {
    case IFFI_PROP_ITEM_TYPE: value = "TEXT ITEM", name = 4026; break;
    case IFFI_PROP_QUERY_LENGTH: value = std::to_string(d ? d->query_length : 0), name = 6002; break;
    case IFFI_PROP_MULTI_LINE: value = flag(f & IWEI_MULTI_LINE), name = 6003; break;
    case IFFI_PROP_CASE_RESTRICTION:
        value = d && d->case_restriction == 1 ? "UPPERCASE" : d && d->case_restriction == 2 ? "LOWERCASE" : "NONE";
        name = 6004;
        break;
    case IFFI_PROP_SECURE: value = flag(f & IWEI_SECURE), name = 6006; break;
    case IFFI_PROP_AUTO_SKIP: value = flag(f & IWEI_AUTO_SKIP), name = 6007; break;
    case IFFI_PROP_KEEP_POSITION: value = flag(f & IWEI_KEEP_POSITION), name = 6008; break;
    case IFFI_PROP_WRAP_STYLE:
        value = d && d->wrap == 1 ? "WORD" : d && d->wrap == 2 ? "CHARACTER" : "NONE", name = 6010;
        break;
    case IFFI_PROP_SCROLLBAR: value = flag(f & IWEI_SCROLLBAR), name = 6011; break;
    case IFFI_PROP_FORMAT_MASK: value = mask_of(item) ? mask_of(item) : "", name = 6013; break;
    case IFFI_PROP_FIXED_LENGTH: value = flag(f & IWEI_FIXED_LENGTH), name = 6016; break;
    case IFFI_PROP_RANGE_LOW:
    case IFFI_PROP_RANGE_HIGH: {
        std::string bound;
        // A bound that cannot be evaluated reads as empty rather than failing the call.
        if (d && iwit_evaluate(c, item, code == IFFI_PROP_RANGE_LOW ? d->low : d->high, &bound) == 0)
            value = bound;
        name = code == IFFI_PROP_RANGE_LOW ? 6018 : 6025;
        break;
    }
    case IFFI_PROP_LOV_VALIDATION: value = flag(f & IWEI_LOV_VALIDATION); break;
    case IFFI_PROP_ENFORCE_KEY:
        if (const iffi_item *source = item->copy_source) {
            const ifbk *block = iffix_item_block(c, source);
            value = std::string(block && block->name ? block->name : "") + "." + (source->name ? source->name : "");
        }
        name = 6019;
        break;
    // The form keeps no editors of its own: only the system editor can be named.
    case IFFI_PROP_EDITOR_NAME: value = f & IWEI_SYSTEM_EDITOR ? "SYSTEM_EDITOR" : "", name = 6020; break;
    case IFFI_PROP_EDITOR_X_POS: name = 6021; break;
    case IFFI_PROP_EDITOR_Y_POS: name = 6026; break;
    case IFFI_PROP_LOV_NAME: {
        const iflvh *lov = iweil_lov_of(c, item);
        value = lov && lov->name ? lov->name : "", name = 6022;
        break;
    }
    case IFFI_PROP_LOV_X_POS:
    case IFFI_PROP_LOV_Y_POS:
        if (const iflvh *lov = iweil_lov_of(c, item)) {
            char place[64];
            size_t n = 0;
            ifbkf_geometry_property_text(c, lov, code == IFFI_PROP_LOV_X_POS ? IFBKF_LOV_X_POS : IFBKF_LOV_Y_POS, place,
                                         sizeof place, &n);
            value.assign(place, n);
        }
        name = code == IFFI_PROP_LOV_X_POS ? 6023 : 6027;
        break;
    case IFFI_PROP_WINDOW_HANDLE:
        // The handle is that of the first row's widget, or of none while there are no rows.
        return iwit_window_handle_property(c, d && !d->rows.empty() ? d->rows.front().view : nullptr, text, length,
                                           label, label_size);
    case IFFI_PROP_ECHO: value = flag(!(f & IWEI_SECURE)); break;
    case IFFI_PROP_ITEM_LENGTH: value = flag(iweil_lov_of(c, item) != nullptr); break;
    case IFFI_PROP_UPPER_CASE: value = flag(d && d->case_restriction == 1); break;
    default: {
        // A list of codes and not a plain fall-through, so that a property no text item has is
        // refused with 9005 instead of being answered by the general code.
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH,
                                          IFFI_PROP_HEIGHT, IFFI_PROP_ENTERABLE, IFFI_PROP_DISPLAYED,
                                          IFFI_PROP_AUTO_HINT, IFFI_PROP_HINT_TEXT, IFFI_PROP_BASE_TABLE,
                                          IFFI_PROP_PRIMARY_KEY, IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE,
                                          IFFI_PROP_REQUIRED, IFFI_PROP_UPDATE_NULL, IFFI_PROP_ENABLED,
                                          IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_ITEM_CANVAS, IFFI_PROP_DATATYPE,
                                          IFFI_PROP_MAX_LENGTH, IFFI_PROP_BORDER_BEVEL, IFFI_PROP_NAVIGABLE,
                                          IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD, IFFI_PROP_NOT_WRITTEN_1,
                                          IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION,
                                          IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_NEXTITEM, IFFI_PROP_PREVIOUSITEM,
                                          IFFI_PROP_PAGE, IFFI_PROP_DATABASE_VALUE, IFFI_PROP_DIRECTION,
                                          IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS,
                                          IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_ALIGNMENT,
                                          IFFI_PROP_ITEM_DEFAULT_VALUE, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        // length comes in as the size of the buffer and goes out as the length of the text, so a
        // refused code leaves an empty text when there is room for one.
        if (text && length && *length) text[0] = '\0';
        if (length) *length = 0;
        return 9005;
    }
    }
    return iwit_property_text(c, value.c_str(), name, text, length, label, label_size);
}

void set_flag(iwei_data *d, uint16_t bit, bool on) { d->flags = uint16_t(on ? (d->flags | bit) : (d->flags & ~bit)); }

// Changes the item's data and notes what the widgets still need; iweisw_set_text_item does the
// work later. The notes lie in requests, or show as a difference between flags and applied.
int32_t iwei_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    iwei_data *d = data_of(item);
    if (!d) return 9005;
    switch (code) {
    case IFFI_PROP_LOV_VALIDATION: set_flag(d, IWEI_LOV_VALIDATION, flag); break;
    // The request makes the next update give the rows' widgets the new length, which they would
    // otherwise keep from their creation.
    case IFFI_PROP_MAXIMUM_LENGTH: item->width = uint32_t(first), d->requests |= IWEI_MAXLEN_CHANGED; break;
    case IFFI_PROP_DIRECTION: item->direction = first, d->requests |= 0x1; break;
    case IFFI_PROP_CASE_RESTRICTION: d->case_restriction = first, d->requests |= IWEI_CASE_CHANGED; break;
    case IFFI_PROP_SECURE: set_flag(d, IWEI_SECURE, flag); break;
    case IFFI_PROP_AUTO_SKIP: set_flag(d, IWEI_AUTO_SKIP, flag); break;
    case IFFI_PROP_KEEP_POSITION: set_flag(d, IWEI_KEEP_POSITION, flag); break;
    case IFFI_PROP_ALIGNMENT: item->alignment = first, d->requests |= 0x2; break;
    case IFFI_PROP_FORMAT_MASK: {
        const std::string mask(text ? text : "", text ? length : 0);
        // The mask is checked before anything is stored, so a refused one leaves the mask in force
        // as it was.
        if (!mask.empty() && ict_check_mask(c->common, item->datatype, mask.c_str()) != 0) {
            ifzmsg_issue(c, 85, ifz_message_text(c, uint32_t(c->common->error_number)));
            return 1;
        }
        // A run-time mask wins until it is set empty, when the stored one shows again.
        d->mask_set = !mask.empty();
        d->runtime_mask = mask;
        // The stored value stays the same and only its look changes, so the rows have to be loaded
        // again; this mark makes the update reload them all.
        item->iffi_flg |= IFFI_REFRESH_DEFERRED;
        break;
    }
    // Returns without asking for a refresh: validation alone uses this flag and no widget shows
    // it.
    case IFFI_PROP_FIXED_LENGTH: set_flag(d, IWEI_FIXED_LENGTH, flag); return 0;
    case IFFI_PROP_ECHO: set_flag(d, IWEI_SECURE, !flag); break;
    case IFFI_PROP_UPPER_CASE: d->case_restriction = flag ? 1 : 0, d->requests |= IWEI_CASE_CHANGED; break;
    default: {
        // The general properties that may be set on a text item. It is shorter than the list for
        // reading: the item's name or datatype, for example, can be read but not set.
        static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                          IFFI_PROP_ENTERABLE, IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT,
                                          IFFI_PROP_PRIMARY_KEY, IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE,
                                          IFFI_PROP_REQUIRED, IFFI_PROP_UPDATE_NULL, IFFI_PROP_ENABLED,
                                          IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_NAVIGABLE, IFFI_PROP_POSITION,
                                          IFFI_PROP_ITEM_SIZE, IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY,
                                          IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION,
                                          IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_DISPLAYED_PLUS,
                                          IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
        return 9005;
    }
    }
    return iwwn_mark_item_refresh(c, item);
}

int32_t check_any(pifgc, iffih, const char *, size_t, int32_t) { return 0; }
int32_t skip_none(pifgc, iffih) { return 0; }

// The platform-capability test of the type's bit.
int32_t iwei_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 0x1, 0) ? 0 : 1; }

int32_t iwei_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwei_data *d = data_of(item);
    // The record decides the row when the position is negative; a record that is not on display
    // gives no row and nothing happens.
    const int32_t row = iwit_method_row(c, item, record, position);
    if (!d || row < 0 || size_t(row) >= d->rows.size()) return 0;
    iwit_update_row_state(c, record, item, d->rows[size_t(row)], decltype(IWEI_ROW_LOOK)(0), IWEI_ROW_LOOK,
                          IWEI_ROW_ATTRIBUTES, force);
    return 0;
}

void iwei_enable_widgets(pifgc c, iffih item)
{
    if (iwei_data *d = data_of(item))
        for (iweirw &r : d->rows) iwit_set_sensitive(c, r.view, true);
}

void iwei_disable_widgets(pifgc c, iffih item)
{
    if (iwei_data *d = data_of(item))
        for (iweirw &r : d->rows) iwit_set_sensitive(c, r.view, false);
}

// The two range bounds are value definitions of the module: each must read.
int32_t iwei_relocate(pifgc c, iffih item)
{
    // An item without a type definition has no bounds and succeeds. The first bound that fails
    // ends the work with its status.
    const iffi_type_definition *t = item->type_definition;
    if (!t) return 0;
    if (const int32_t status = iwit_relocate_value(c, item, t->range_low)) return status;
    return iwit_relocate_value(c, item, t->range_high);
}

// A datatype of a fixed internal length keeps that; the others the item's width and its end.
int32_t iwei_value_length(pifgc, iffih item, size_t *length)
{
    // An item of width 30 with no fixed length needs 31 bytes. The range test keeps an unknown
    // datatype from reading outside the conversion table.
    const int32_t type = item->datatype;
    const size_t fixed = type >= 0 && type < ICT_TYPE_COUNT ? ict_conversion_table[type].fixed_length : 0;
    *length = fixed ? fixed : size_t(item->width) + 1;
    return 0;
}

int32_t iwei_describe_column(pifgc c, iffih item, iffix_column *column) { return iwit_describe_column(c, item, column); }

// The text item's own properties: 301 to 323 and 325 to 327.
int32_t iwei_property_list(pifgc, iffih, const int32_t **codes, int32_t *count)
{
    static const int32_t kCodes[] = {301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313,
                                     314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 325, 326, 327};
    *codes = kCodes;
    *count = int32_t(sizeof kCodes / sizeof kCodes[0]);
    return 0;
}

// Built once at start-up and shared by the text items. The entries start out null, so a method not
// named here stays null.
const iffix_item_type kTextItem = [] {
    iffix_item_type t{};
    t.get_property = iwei_get_property;
    t.set_property = iwei_set_property;
    t.check_value = iwei_validate;
    t.redisplay = iwei_redisplay;
    t.apply_default = iwei_apply_default;
    t.copy_source_value = iwei_copy_value;
    t.create_widgets = iwei_create_widgets;
    t.destroy_widgets = iwei_destroy_widgets;
    t.set_widget = [](pifgc c, iffih item) { iweisw_set_text_item(c, item); };
    t.row_widget = iwei_row_widget;
    t.take_focus = iwei_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwei_load;
    t.not_navigable = iwei_not_navigable;
    t.invalidate_row = iwei_invalidate_row;
    t.free = iwei_free;
    t.set_query_mode = iwei_set_query_mode;
    t.check_text = check_any;
    t.skip_in_query = skip_none;
    t.do_function = iweipc_do_function;
    t.commit_edit = iwei_commit_edit;
    t.has_pending_edit = iwei_has_pending_edit;
    t.update_row = iwei_update_row;
    t.relocate = iwei_relocate;
    t.value_length = iwei_value_length;
    t.property_list = iwei_property_list;
    t.enable_widgets = iwei_enable_widgets;
    t.disable_widgets = iwei_disable_widgets;
    t.describe_column = iwei_describe_column;
    return t;
}();

} // namespace

const iffix_item_type *iwei_methods() { return &kTextItem; }
iwei_data *iwei_data_of(const iffi_item *item) { return data_of(item); }

std::string iwei_value_text(pifgc c, iffi_item *item, const ifrc_record *record)
{
    // The text a row shows, cut to the limit in force. It is used to fill the widgets and also for
    // copying, so both agree on the mask.
    std::string text = iwit_value_text(record, item);
    const size_t limit = limit_of(c, item);
    // A value that reads as its datatype is shown through the format mask; a query criterion
    // and a text that does not read are shown as they are.
    const char *mask = mask_of(item);
    // Datatypes 0 and 1 are left out, so their values go through no mask.
    if (!text.empty() && mask && *mask && item->datatype != 0 && item->datatype != 1 && !iwit_query_mode(c, item)) {
        unsigned char internal[64];
        int32_t read = ict_call_parse(c->common, item->datatype, text.data(), long(text.size()), internal,
                                      sizeof internal, mask, ICT_MODE_DISPLAY);
        // The stored text may be written in the program's own form instead of the mask's, so a
        // second try reads it without a mask.
        if (read <= 0)
            read = ict_call_parse(c->common, item->datatype, text.data(), long(text.size()), internal, sizeof internal,
                                  nullptr, ICT_MODE_PROGRAM);
        // The mask's leading sign blank goes first when the text would not fit the item.
        char shown[258];
        // The room includes the terminating byte: a limit of 5 gives 6, and a limit of 1000 is
        // held to the 258 bytes of the buffer. A value that cannot be formatted keeps its stored
        // text.
        const size_t room = limit + 1 < sizeof shown ? limit + 1 : sizeof shown;
        const int32_t written = read > 0 ? ict_call_format(c->common, item->datatype, internal, size_t(read), shown,
                                                           room, mask, ICT_MODE_DISPLAY)
                                         : 0;
        if (written > 0) text.assign(shown, size_t(written));
    }
    return text.size() > limit ? text.substr(0, limit) : text;
}

// Brings the row's typing into the record: takes the text, trims it, begins the change where the
// record needs it, stores it and marks the row for reload, so that the stored value comes back
// through the format mask.
int32_t iwei_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwei_data *d = data_of(item);
    if (!d || position < 0 || size_t(position) >= d->rows.size() || !record) return 0;
    iweirw &r = d->rows[size_t(position)];
    // A row marked for reload shows an outdated text, which must not overwrite the record; a row
    // without an edit has nothing to store.
    if ((r.flags & IWEI_ROW_RELOAD) || !(r.flags & IWEI_ROW_EDITED)) return 0;
    // iweipc_insert_text leaves the copy invalid, and then the widget holds the one current text.
    if (!(r.flags & IWEI_ROW_COPY) && r.view && toolkit(c)) {
        r.copy = iwtx_text(toolkit(c), r.view, multi_line(d));
        r.flags |= IWEI_ROW_COPY;
    }
    std::string text = r.copy;
    // Trailing blanks are not part of a value; an all-blank text clears it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    // Cleared before the record is touched, so that a commit started from inside the steps below
    // finds no edit and does not store the text twice.
    r.flags &= uint16_t(~(IWEI_ROW_EDITED | IWEI_ROW_COPY));
    // A queried record is locked for the change before the edit reaches it, as typing would.
    ifbk *block = iffix_item_block(c, item);
    // The comparison comes after the trimming, so typing a blank behind "ABC" begins no change.
    // The query record and records that did not come from the database need no lock.
    if (text != iwit_value_text(record, item) && !(record->flags & IFRC_LOCKED) &&
        record != &block->runtime->query_record && (record->flags & IFRC_FROM_DATABASE) &&
        ifkupd_begin_change(c, block, record, item, 1, 1, 1) != 0) {
        // The change was refused: the typing is dropped and the row goes back to the stored value.
        // The answer is 0 all the same.
        iwei_invalidate_row(c, record, item, position);
        return 0;
    }
    int32_t status = 0;
    if (text.empty()) {
        status = iffrf_clear_value(c, record, 0, item, 0);
    } else if (iwit_query_mode(c, item) && begins_with_operator(text)) {
        // In enter-query mode a criterion with an operator is kept as the operator wrote it.
        status = iffrf_assign_value(c, record, 0, item, text.data(), text.size(), 3);
    } else {
        status = iffrf_assign_value(c, record, 0, item, text.data(), text.size(), 5);
    }
    // Text typed into the query record is a criterion as the operator wrote it.
    if (record == &block->runtime->query_record && item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size())
        record->values[size_t(item->iffi_fdn)].iffr_flg |= 0x1;
    // Done for a failed store as well, so the row then shows what the record really holds.
    iwei_invalidate_row(c, record, item, position);
    ifkupd_mark_changed(c, block, record, item);
    return status;
}

std::string iwei_typed_text(pifgc c, const iffi_item *item, const std::string &text)
{
    // The widget takes no more characters than the item's limit, and folds letters to the case
    // the item restricts it to.
    std::string kept = text.substr(0, byte_offset(text, int32_t(limit_of(c, item))));
    // The limit counts characters, so the cut above goes through byte_offset and does not split a
    // UTF-8 character.
    const iwei_data *d = data_of(item);
    if (d && (d->case_restriction == 1 || d->case_restriction == 2))
        for (char &ch : kept)
            ch = d->case_restriction == 1 ? char(std::toupper(static_cast<unsigned char>(ch)))
                                          : char(std::tolower(static_cast<unsigned char>(ch)));
    return kept;
}

// Puts a text into a row as if it had been typed. It works without a widget too: the copy then
// holds the text, and iwei_commit_edit takes it from there.
int32_t iwei_type_text(pifgc c, iffi_item *item, int32_t row, const std::string &text)
{
    iwei_data *d = data_of(item);
    if (!d || row < 0 || size_t(row) >= d->rows.size()) return 1;
    iweirw &r = d->rows[size_t(row)];
    const std::string kept = iwei_typed_text(c, item, text);
    if (r.view && toolkit(c)) iwtx_set_text(c->common, r.view, multi_line(d), kept);
    r.copy = kept;
    r.flags = uint16_t((r.flags | IWEI_ROW_EDITED | IWEI_ROW_COPY) & ~IWEI_ROW_RELOAD);
    return 0;
}

// ---- widget update

int32_t iweisw_set_field_text(pifgc c, iweirw &r, bool edit, const std::string &text)
{
    // Answers 0 when the widget is known to show this text already and 1 when it was set. Without
    // a valid copy the text is set in any case, since the widget may hold something else.
    if ((r.flags & IWEI_ROW_COPY) && r.copy == text) return 0;
    if (r.view && toolkit(c)) iwtx_set_text(c->common, r.view, edit, text);
    r.copy = text;
    r.flags |= IWEI_ROW_COPY;
    return 1;
}

// Used for settings a widget takes only when it is made. Answers 14 when the old view came back,
// which means the change was not carried out.
int32_t iweisw_recreate_widget(pifgc c, iffi_item *item, iweirw &r, bool editable)
{
    iwei_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!r.view || !tk) return 0;
    ui_view *made = iwtx_recreate(tk, r.view, multi_line(d), settings_of(c, item, d, editable));
    if (made == r.view) return 14;
    r.view = made;
    // The event procedure works with slot.view, so it must follow the new widget; the row's own
    // address, given to the widget as user data, stays the same.
    r.slot.view = made;
    if (r.scroll_bar) {
        // The bar scrolls the new text edit.
        ui_scrollbar_attrs s{};
        s.mask = UISBA_SCROLLEE;
        s.scrollee = made;
        uisbs(tk, r.scroll_bar, &s);
    }
    return 0;
}

int32_t iweisw_sync_replace_mode(pifgc, ut_context *, ui_view *, const iwei_data *)
{
    // The toolkit's fields have no replace mode of their own; the window system's insert mode
    // governs typing in every field alike.
    return 0;
}

// Brings the rows' widgets in line with the item. The differences are worked out once for the
// item, then applied row by row in an order where a widget made anew comes before the settings it
// has to receive.
int32_t iweisw_set_text_item(pifgc c, iffih item)
{
    iwei_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || d->rows.empty() || !d->rows[0].view || !tk) return 0;
    const bool all = iwit_refresh_all(c, item);
    // Set by a new format mask, which changes the shown text of rows that were not marked
    // themselves.
    const bool reload_all = item->iffi_flg & IFFI_REFRESH_DEFERRED;
    const bool chg_sec = (d->flags ^ d->applied) & IWEI_SECURE;
    const bool chg_kps = (d->flags ^ d->applied) & IWEI_KEEP_POSITION;
    const bool chg_upr = d->requests & IWEI_CASE_CHANGED;
    const bool chg_eln = d->requests & IWEI_MAXLEN_CHANGED;
    // Displayed but not yet refreshed means the views must be shown, refreshed but no longer
    // displayed means they must be hidden. The flag is brought in line after the loop.
    const bool chg_dsp = bool(item->iffi_flg & IFFI_DISPLAYED) != bool(item->iffi_flg & IFFI_REFRESHED);
    const bool chg_dir = d->requests & 0x1, chg_alg = d->requests & 0x2;
    const bool new_attribute = item->iffi_flg & IFFI_ATTRIBUTE_CHANGED;
    // The marks are taken into locals first and cleared here, so each request is served by one
    // pass over the rows.
    item->iffi_flg &= ~uint32_t(IFFI_ATTRIBUTE_CHANGED);
    d->requests &= uint16_t(~(IWEI_CASE_CHANGED | IWEI_MAXLEN_CHANGED));
    // SECURE and the case restriction are creation attributes: the rows' fields are made again
    // (a text edit has no secure form, so SECURE leaves it alone).
    d->applied = uint16_t((d->applied & ~(IWEI_SECURE | IWEI_AUTO_SKIP | IWEI_KEEP_POSITION)) |
                          (d->flags & (IWEI_SECURE | IWEI_AUTO_SKIP | IWEI_KEEP_POSITION)));
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iweirw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        const bool editable = editable_row(c, item, record);
        // Must come first in the row: r.view may be another widget afterwards, and the calls below
        // have to reach the new one.
        if (chg_upr || (chg_sec && !multi_line(d))) iweisw_recreate_widget(c, item, r, editable);
        const bool reload = all || reload_all || (r.flags & IWEI_ROW_RELOAD);
        r.flags = uint16_t(editable ? (r.flags & ~IWEI_ROW_PROTECTED) : (r.flags | IWEI_ROW_PROTECTED));
        r.flags = uint16_t((item->iffi_flg & IFFI_ENABLED) ? (r.flags | IWEI_ROW_ENABLED) : (r.flags & ~IWEI_ROW_ENABLED));
        ui_view_attrs v{};
        if (chg_dsp) {
            const bool shown = item->iffi_flg & IFFI_DISPLAYED;
            shown ? uivwmp(tk, r.view) : uivwun(tk, r.view);
            if (r.scroll_bar) shown ? uivwmp(tk, r.scroll_bar) : uivwun(tk, r.scroll_bar);
        }
        if ((r.flags ^ r.applied) & IWEI_ROW_ENABLED) {
            v.mask |= UIVA_ENABLED;
            v.enabled = (r.flags & IWEI_ROW_ENABLED) ? 1 : 0;
        }
        if (chg_dir) iwit_set_row_direction(c, item, &v);
        // The scroll bar takes its width out of the frame just computed, so it has to be fitted
        // before the frame is sent to the text edit.
        if (item->iffi_flg & IFFI_GEOMETRY_CHANGED) {
            iwit_place_row(c, item, row, &v);
            iwei_fit_scroll_bar(c, item, r, &v);
        }
        // The failure is read back from the record's value, so after scrolling the colours belong
        // to the record now shown and not to the row.
        const bool failed = record && item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size() &&
                            (record->values[size_t(item->iffi_fdn)].iffr_flg & IFFR_SHOWN_INVALID);
        r.flags = uint16_t(failed ? (r.flags | IWEI_ROW_FAILED) : (r.flags & ~IWEI_ROW_FAILED));
        r.look = 0;
        int32_t record_defined = 0;  // the form's visual attribute DISPLAY_ITEM gave the value
        if (record && item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()) {
            const iffr_value &shown = record->values[size_t(item->iffi_fdn)];
            // The number has two readings: with IFFR_LOGICAL_ATTRIBUTE it is an entry of the
            // attribute table that iwei_apply_look reads, without it one of the form's own visual
            // attributes.
            if (shown.attribute && (shown.iffr_flg & IFFR_LOGICAL_ATTRIBUTE)) r.look = shown.attribute;
            else if (shown.attribute) record_defined = shown.attribute;
        }
        // Enabling, direction and geometry were gathered in v and go to the view in one call, or
        // in none when nothing changed.
        if (v.mask) uivws(tk, r.view, &v);
        // The row's failed validation shows in the field's colours, and the visual attribute
        // returns once it passes.
        // The named visual attribute of the row (the current record's, else the item's own).
        const char *name = iwwn_row_attribute_name(c, item, record);
        r.named = name ? ittb_find_attr_by_name(c->common, name) : 0;
        r.defined = name ? iwwn_visual_attr_number(c, c->ifgc_cfm, name) : 0;
        // DISPLAY_ITEM's attribute of the record wins over the item's named one.
        if (record_defined) r.named = 0, r.defined = record_defined;
        // Compared with what was applied last, so scrolling between records of the same look does
        // not set the colours and font again.
        if ((r.flags ^ r.applied) & IWEI_ROW_FAILED || all || new_attribute || r.look != r.look_applied ||
            r.named != r.named_applied || r.defined != r.defined_applied)
            iwei_apply_look(c, item, r);
        if ((r.flags ^ r.applied) & IWEI_ROW_PROTECTED || chg_eln || all) {
            if (multi_line(d)) {
                ui_tedit_attrs a{};
                a.mask = UITEA_EDITABLE | UITEA_MAXLEN;
                a.editable = editable ? 1 : 0;
                a.maxlen = int32_t(item->width);
                uites(tk, r.view, &a);
            } else {
                ui_field_attrs a{};
                a.mask = UIFIA_EDITABLE | UIFIA_MAXLEN;
                a.editable = editable ? 1 : 0;
                a.maxlen = int32_t(limit_of(c, item));
                uifis(tk, r.view, &a);
            }
        }
        if (chg_kps) {
            // KEEP_POSITION: the caret stays where it was when the cursor comes back.
            const int32_t home = (d->applied & IWEI_KEEP_POSITION) ? 0 : 1;
            if (multi_line(d)) {
                ui_tedit_attrs a{};
                a.mask = UITEA_ALWAYSHOME;
                a.alwayshome = home;
                uites(tk, r.view, &a);
            } else {
                ui_field_attrs a{};
                a.mask = UIFIA_ALWAYSHOME;
                a.alwayshome = home;
                uifis(tk, r.view, &a);
            }
        }
        if (chg_alg && !multi_line(d)) {
            // A text edit keeps the alignment it was made with.
            ui_field_attrs a{};
            a.mask = UIFIA_ALIGNMENT;
            a.alignment = settings_of(c, item, d, editable).alignment;
            uifis(tk, r.view, &a);
        }
        // Typing not yet committed is kept: a reload does not overwrite a row with a pending edit.
        // A row without a record is emptied.
        if (reload && !(r.flags & IWEI_ROW_EDITED)) iweisw_set_field_text(c, r, multi_line(d), record ? iwei_value_text(c, item, record) : "");
        // These three ask for work once. They are cleared before the flags are kept as applied, so
        // they do not show up as differences next time.
        r.flags &= uint16_t(~(IWEI_ROW_RELOAD | IWEI_ROW_ATTRIBUTES | IWEI_ROW_LOOK));
        r.applied = r.flags;
    }
    d->requests &= uint16_t(~0x3);
    // From here on IFFI_REFRESHED equals IFFI_DISPLAYED, and the next call shows or hides nothing
    // unless the property changes again.
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
    item->iffi_flg &= ~uint32_t(IFFI_GEOMETRY_CHANGED);
    return 0;
}

namespace {

ui_font *canvas_font(pifgc c, ui_view *view)
{
    // Null when the attributes cannot be read. iwei_apply_look then leaves the font out of its
    // mask, and the view keeps the one it has.
    ui_view_attrs parent{};
    if (itcn_read_view_attrs(c->common, view, &parent) != 0) return nullptr;
    auto *font = static_cast<ui_font *>(parent.font);
    uivwf(toolkit(c), &parent);
    return font;
}

}  // namespace

// Sets the row's colours, fill and font by rank: a failed validation first, then the record's own
// attribute, then the named one, then black on white.
void iwei_apply_look(pifgc c, iffi_item *, iweirw &r)
{
    ut_context *tk = toolkit(c);
    if (!r.view || !tk) return;
    ui_view_attrs v{};
    v.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
    // Views take colours as indices of the screen's palette: the nearest entries are asked for.
    const int32_t white = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
    // DISPLAY_ITEM's attribute of the record wins over the item's named one.
    const utt_logical_attr *given = r.look > 0    ? ittb_attr_at(c->common, r.look)
                                    : r.named > 0 ? ittb_attr_at(c->common, r.named)
                                                  : nullptr;
    // Sets the two colours and nothing else; fill and font stay as they were until the value
    // passes.
    if (r.flags & IWEI_ROW_FAILED) {
        // The built-in attribute TextControlFailValidation: white on red.
        v.foreground = white;
        v.background = uiwsfc(tk, 0xC0C0, 0, 0);
    } else {
        // The terminal's attribute the record gives the item, where it names a colour.
        v.foreground = given && (given->mask & UTT_LA_FOREGROUND) ? given->foreground : uiwsfc(tk, 0, 0, 0);
        v.background = given && (given->mask & UTT_LA_BACKGROUND) ? given->background : white;
        // The form's own definition of the item's attribute: its colours, fill and font; without
        // one the row goes back to a plain fill and the canvas's font, which it was made with.
        v.pattern = ui_string{const_cast<char *>("transparent"), -1, 0};
        v.font = canvas_font(c, r.view);
        // Runs after the plain look is filled in, so the form's definition replaces just what it
        // names. A record's own table attribute keeps it from being used at all.
        if (r.look <= 0 && r.defined > 0) iwwn_form_visual_attr_look(c, c->ifgc_cfm, r.defined, &v);
        v.mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN | (v.font ? uint32_t(UIVA_FONT) : 0u);
    }
    // Noted also for a failed row, so that the caller's comparison sees no change of attribute
    // until there is one.
    r.look_applied = r.look;
    r.named_applied = r.named;
    r.defined_applied = r.defined;
    uivws(tk, r.view, &v);
    // The scroll bar gets the same look, so that it does not stand out beside the text edit.
    if (r.scroll_bar) uivws(tk, r.scroll_bar, &v);
}

// Splits the row's frame between the text edit and its bar. field is changed in place, and the
// caller then gives the narrowed frame to the text edit.
void iwei_fit_scroll_bar(pifgc c, iffi_item *item, iweirw &r, ui_view_attrs *field)
{
    ut_context *tk = toolkit(c);
    // Both position and size must be in the frame, since each is used below. Otherwise, or without
    // a bar, the frame stays whole.
    if (!r.scroll_bar || !tk || (field->mask & (UIVA_POSITION | UIVA_SIZE)) != (UIVA_POSITION | UIVA_SIZE)) return;
    ui_view_attrs b{};
    b.mask = UIVA_SIZE;
    uivwg(tk, r.scroll_bar, &b);
    // In a frame narrower than the bar, the bar gets the frame's width and the text edit 0, never
    // a negative width.
    const int16_t width = std::min<int16_t>(b.width, field->width);
    uivwf(tk, &b);
    b = ui_view_attrs{};
    b.mask = UIVA_POSITION | UIVA_SIZE;
    b.y = field->y, b.width = width, b.height = field->height;
    // Laid out right to left with the text on the right, the bar keeps the left edge.
    const iwvch *canvas = iwwn_item_canvas(c, item);
    if (canvas && iwvc_view_attr(c, canvas, 11) == 2 && text_side(c, item) == IFFI_ALIGN_RIGHT) {
        b.x = field->x;
        field->x = int16_t(field->x + width);
    } else {
        // A frame at x 100, 200 wide, with a bar of 16 puts the bar at 284 and leaves the text
        // edit 184. In the other branch the bar sits at 100 and the text edit begins at 116.
        b.x = int16_t(field->x + field->width - width);
    }
    field->width = int16_t(field->width - width);
    uivws(tk, r.scroll_bar, &b);
}

// ---- editing functions

namespace {

// The item's data and one of its rows. r is null when the position is outside the rows, and d may
// still be set then.
struct row_ref {
    iwei_data *d = nullptr;
    iweirw *r = nullptr;
};
row_ref row_ref_of(iffi_item *item, int32_t position)
{
    iwei_data *d = data_of(item);
    if (!d || position < 0 || size_t(position) >= d->rows.size()) return {d, nullptr};
    return {d, &d->rows[size_t(position)]};
}

int32_t caret_of(pifgc c, iweirw &r, bool edit)
{
    // The position counts characters, not bytes, so byte_offset must come between it and any work
    // on the text. The view must exist; the callers test that.
    if (edit) {
        ui_tedit_attrs a{};
        a.mask = UITEA_CURSORPOS;
        uiteg(toolkit(c), r.view, &a);
        return a.cursorpos;
    }
    ui_field_attrs a{};
    a.mask = UIFIA_CURSORPOS;
    uifig(toolkit(c), r.view, &a);
    return a.cursorpos;
}

}  // namespace

int32_t iweipc_value_copy(pifgc c, iffi_item *item, ifrc_record *record, int32_t row, std::string *out)
{
    row_ref ref = row_ref_of(item, row);
    // A row waiting for a reload shows an old text, so the answer then comes from the record, as
    // it does when there is no widget.
    if (!ref.r || !ref.r->view || (ref.r->flags & IWEI_ROW_RELOAD) || !toolkit(c)) {
        *out = record ? iwei_value_text(c, item, record) : std::string();
        return 0;
    }
    // The copy is fetched once and reused until something drops its flag, which saves asking the
    // widget for its text at each call.
    if (!(ref.r->flags & IWEI_ROW_COPY)) {
        ref.r->copy = iwtx_text(toolkit(c), ref.r->view, multi_line(ref.d));
        ref.r->flags |= IWEI_ROW_COPY;
    }
    *out = ref.r->copy;
    return 0;
}

// Gives the caret and the end of the caret's line, both in characters. Both stay -1 when the row
// has no usable widget and the record holds no value.
int32_t iweipc_caret(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t *caret, int32_t *end,
                     int32_t)
{
    row_ref ref = row_ref_of(item, position);
    *caret = *end = -1;
    if (ref.r && ref.r->view && !(ref.r->flags & IWEI_ROW_RELOAD) && toolkit(c)) {
        std::string text;
        iweipc_value_copy(c, item, record, position, &text);
        *caret = caret_of(c, *ref.r, multi_line(ref.d));
        *end = line_end(text, *caret);
        return 0;
    }
    // Without a usable widget the caret counts as standing at the start of the stored value, and
    // the end is that of its first line.
    if (record && !iwit_value_text(record, item).empty()) {
        *caret = 0;
        *end = line_end(iwit_value_text(record, item), 0);
    }
    return 0;
}

int32_t iweipc_selection(pifgc c, ifrc_record *, iffi_item *item, int32_t position, int32_t *start, int32_t *end,
                         int32_t)
{
    row_ref ref = row_ref_of(item, position);
    *start = *end = -1;
    // Both stay -1 without a widget, which copy_to_clipboard takes as no selection.
    if (!ref.r || !ref.r->view || !toolkit(c)) return 0;
    if (multi_line(ref.d)) {
        ui_tedit_attrs a{};
        a.mask = UITEA_SELECTION;
        uiteg(toolkit(c), ref.r->view, &a);
        *start = a.fselect, *end = a.lselect;
    } else {
        ui_field_attrs a{};
        a.mask = UIFIA_SELECTION;
        uifig(toolkit(c), ref.r->view, &a);
        *start = a.fselect, *end = a.lselect;
    }
    return 0;
}

int32_t iweipc_set_caret(pifgc c, ut_context *tk, ui_view *view, int32_t position, int32_t edit)
{
    if (!view || !tk) return 1;
    if (edit) {
        ui_tedit_attrs a{};
        a.mask = UITEA_CURSORPOS;
        a.cursorpos = position;
        uites(tk, view, &a);
    } else {
        ui_field_attrs a{};
        a.mask = UIFIA_CURSORPOS;
        a.cursorpos = position;
        uifis(tk, view, &a);
    }
    (void)c;
    // The view is also brought up, so placing the caret makes the row visible to the operator.
    uivwup(tk, view);
    return 0;
}

int32_t iweipc_replace_text(pifgc c, iffi_item *item, int32_t row, const std::string &text)
{
    row_ref ref = row_ref_of(item, row);
    if (!ref.r || !ref.r->view || !toolkit(c)) return 1;
    const bool edit = multi_line(ref.d);
    // The caret is read before the text is replaced, since setting a text may move it.
    const int32_t caret = caret_of(c, *ref.r, edit);
    iwtx_set_text(c->common, ref.r->view, edit, text);
    // A caret at 7 over a new text of 4 characters goes to 4, the end of the text.
    iweipc_set_caret(c, toolkit(c), ref.r->view, caret < char_count(text) ? caret : char_count(text), edit);
    ref.r->copy = text;
    // The new text counts as the operator's edit and is stored by the next commit. The reload mark
    // must go, or the commit would pass the edit over.
    ref.r->flags = uint16_t((ref.r->flags | IWEI_ROW_EDITED | IWEI_ROW_COPY) & ~IWEI_ROW_RELOAD);
    return 0;
}

int32_t iweipc_delete_range(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t from, int32_t to,
                            int32_t)
{
    std::string text;
    iweipc_value_copy(c, item, record, position, &text);
    // An empty or reversed range, or a negative start, changes nothing and still succeeds.
    if (from < 0 || to <= from) return 0;
    // The range counts characters: in the bytes 61 C3 B1 62, deleting from 1 to 2 gives the
    // offsets 1 and 3 and takes out both bytes of the middle letter.
    const size_t a = byte_offset(text, from), b = byte_offset(text, to);
    text.erase(a, b - a);
    row_ref ref = row_ref_of(item, position);
    if (ref.r && ref.r->view) return iweipc_replace_text(c, item, position, text);
    // Without a widget the record is changed directly, and the row is marked so that a widget made
    // later loads the new value.
    if (record) iwit_store(c, record, item, text);
    if (ref.r) ref.r->flags = uint16_t((ref.r->flags | IWEI_ROW_RELOAD) & ~(IWEI_ROW_EDITED | IWEI_ROW_COPY));
    return 0;
}

int32_t iweipc_insert_text(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, const char *text,
                           size_t length, int32_t)
{
    row_ref ref = row_ref_of(item, position);
    const std::string inserted(text ? text : "", text ? length : 0);
    if (ref.r && ref.r->view && !(ref.r->flags & IWEI_ROW_RELOAD) && toolkit(c)) {
        const bool edit = multi_line(ref.d);
        const int32_t caret = caret_of(c, *ref.r, edit);
        // Start and end are both the caret, so the text is put in there and replaces nothing.
        const ui_string s{const_cast<char *>(inserted.c_str()), int32_t(inserted.size()), 0};
        const int status = edit ? uitere(toolkit(c), ref.r->view, caret, caret, &s)
                                : uifire(toolkit(c), ref.r->view, caret, caret, &s);
        if (status) return ifzmsg_issue(c, 366), 1;
        // The widget now holds more than the copy, so the copy is dropped and the next commit or
        // reader asks the widget again.
        ref.r->flags = uint16_t((ref.r->flags | IWEI_ROW_EDITED) & ~(IWEI_ROW_RELOAD | IWEI_ROW_COPY));
        return 0;
    }
    std::string value = record ? iwit_value_text(record, item) : std::string();
    // Without a widget the text goes after the stored value when the whole still fits.
    if (value.size() + inserted.size() <= limit_of(c, item)) value += inserted;
    if (ref.r) ref.r->flags = uint16_t((ref.r->flags | IWEI_ROW_RELOAD) & ~(IWEI_ROW_EDITED | IWEI_ROW_COPY));
    if (record) iwit_store(c, record, item, value);
    return 0;
}

namespace {

// Copy (and cut): the selection, or the whole value after select-all, onto the clipboard. A
// SECURE item's text never leaves it.
int32_t copy_to_clipboard(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, bool cut)
{
    row_ref ref = row_ref_of(item, position);
    int32_t start = -1, end = -1;
    // Read before the commit below, which marks the row for reload and may change what the widget
    // shows.
    iweipc_selection(c, record, item, position, &start, &end, 0);
    const bool whole = c->whole_value;
    if (!whole && (start < 0 || end < 0 || start == end)) {
        ifzmsg_issue(c, 286);
        return 9006;
    }
    if (!record) return 0;
    // The text copied is the record's value through the mask, so pending typing has to reach the
    // record first.
    if (ref.r && ref.r->view) iwei_commit_edit(c, record, item, position);
    std::string text = iwei_value_text(c, item, record);
    if (!whole && start >= 0 && end > start) {
        const size_t a = byte_offset(text, start), b = byte_offset(text, end);
        text = text.substr(a, b - a);
    }
    // The item's flag empties the text rather than ending the function, so a cut still removes the
    // value without putting it on the clipboard.
    if (ref.d && (ref.d->flags & IWEI_SECURE)) text.clear();
    ut_context *tk = toolkit(c);
    if (!tk || uiclop(tk, nullptr) != 0) {
        ifzmsg_issue(c, 287);
        return 1;
    }
    int32_t answer = 0;
    uiclcr(tk);
    if (!text.empty() && uitxclw(tk, text.c_str(), 0, int32_t(text.size())) != 0) {
        ifzmsg_issue(c, 288);
        answer = 1;
    }
    uiclcl(tk);
    // Removed only after the clipboard took the text, so a failed write loses nothing.
    if (!answer && cut && !whole && start >= 0) iweipc_delete_range(c, record, item, position, start, end, 0);
    // Select-all holds for one copy or cut: it was read into whole above and is cleared here even
    // when the write failed.
    c->whole_value = 0;
    if (!answer && cut && whole) {
        if (ref.r && ref.r->view) iweipc_replace_text(c, item, position, "");
        else iwit_store(c, record, item, "");
    }
    return answer;
}

int32_t paste_from_clipboard(pifgc c, ifrc_record *record, iffi_item *item, int32_t position)
{
    if (!record) return 0;
    const size_t limit = limit_of(c, item);
    ut_context *tk = toolkit(c);
    if (!tk || uiclop(tk, nullptr) != 0) {
        ifzmsg_issue(c, 289);
        return 9006;
    }
    // The answer stays 9006 until the text has been read; after that it is whatever
    // iweipc_insert_text gives.
    int32_t answer = 9006, size = 0;
    if (uitxcls(tk, &size) != 0) {
        ifzmsg_issue(c, 290);
    } else {
        // A text longer than the item takes is read only up to its limit.
        if (size < 0 || size_t(size) > limit) size = int32_t(limit);
        // One byte more than the text, for the terminator: a clipboard text of 50 bytes with a
        // limit of 10 gives a size of 10 and a buffer of 11.
        std::string buffer(size_t(size) + 1, '\0');
        int32_t charset = 0, read = 0;
        if (uitxclr(tk, buffer.data(), &charset, size + 1, &read) != 0) {
            ifzmsg_issue(c, 291);
        } else {
            if (read < 0) read = 0;
            if (size_t(read) > limit) read = int32_t(limit);
            // The text ends at the first zero byte or at the count read, whichever comes first, so
            // no zero byte reaches the field.
            buffer.resize(std::strlen(buffer.c_str()) < size_t(read) ? std::strlen(buffer.c_str()) : size_t(read));
            answer = iweipc_insert_text(c, record, item, position, buffer.data(), buffer.size(), 0);
        }
    }
    // Reached after a failed read too, since an open clipboard would stay closed to other
    // programs.
    uiclcl(tk);
    return answer;
}

}  // namespace

// Runs one editing function on the item. 0 means done or nothing to do, 1 refused or unknown; the
// list of values answers 2 for a failure, and the clipboard functions may answer 9006.
int32_t iweipc_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                           const char *const *arguments, int32_t count)
{
    row_ref ref = row_ref_of(item, position);
    iwei_data *d = ref.d;
    if (!d) return 1;
    ut_context *tk = toolkit(c);
    const bool edit = multi_line(d);
    ifbk *block = iffix_item_block(c, item);
    // Keeps the target between 0 and the end of the caret's line, so a step to the right at the
    // line's end stays there. The caret is read again to get that end.
    auto move = [&](int32_t to) {
        if (!ref.r || !ref.r->view) return 0;
        int32_t caret = 0, end = 0;
        iweipc_caret(c, record, item, position, &caret, &end, edit);
        if (to < 0) to = 0;
        if (to > end) to = end;
        return iweipc_set_caret(c, tk, ref.r->view, to, edit);
    };
    // Stay -1 for the functions that do not need the caret, which are spared the questions to the
    // widget.
    int32_t caret = -1, end = -1;
    if (code != IFMI_CLEAR_ITEM && code != IFMI_CUT && code != IFMI_PASTE && code != IFMI_COPY_TEXT &&
        code != IFMI_SELECT_ALL)
        iweipc_caret(c, record, item, position, &caret, &end, edit);
    switch (code) {
    case IFMI_CLEAR_ITEM:
        if (!record) return 1;
        // A record not locked yet must be opened for the change first; when that is refused the
        // value stays and the answer is 1.
        if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
        iffrf_clear_value(c, record, 0, item, 0);
        iwei_invalidate_row(c, record, item, position);
        ifkupd_mark_changed(c, block, record, item);
        if (ref.r) ref.r->copy.clear(), ref.r->flags &= uint16_t(~IWEI_ROW_COPY);
        return 0;
    case IFMI_MOVE_LEFT: return move(caret - 1);
    case IFMI_MOVE_RIGHT: return move(caret + 1);
    case IFMI_BEGINNING_OF_LINE: return move(0);
    case IFMI_END_OF_LINE: return move(end);
    case IFMI_SCROLL_LEFT:
    case IFMI_SCROLL_RIGHT: {
        if (!ref.r || !ref.r->view) return 0;
        ui_view_attrs v{};
        v.mask = 0x8;
        uivwg(tk, ref.r->view, &v);
        const int32_t cell = c->common->cell_width > 0 ? c->common->cell_width : 1;
        // A page is four fifths of the visible width in character cells: 200 pixels with cells of
        // 8 give 160 / 8 = 20 characters. The floor of 1 makes a very narrow field move too.
        int32_t page = (int32_t(v.inner_width) * 80 / 100) / cell;
        if (page < 1) page = 1;
        uivwf(tk, &v);
        return move(code == IFMI_SCROLL_LEFT ? caret - page : caret + page);
    }
    case IFMI_DELETE_BACKWARD:
        // At the start of the text, or without a caret, there is nothing before it: message 72 is
        // shown and the function still counts as done.
        if (caret <= 0) return ifzmsg_issue(c, 72), 0;
        return iweipc_delete_range(c, record, item, position, caret - 1, caret, edit);
    case IFMI_DELETE_CHARACTER:
        // end is the end of the line, so with the caret there nothing is deleted and the line feed
        // stays.
        if (caret >= 0 && caret < end) return iweipc_delete_range(c, record, item, position, caret, caret + 1, edit);
        return 0;
    case IFMI_EDIT: {
        // EDIT_FIELD: the editor at the place the four numbers give, else centred in the
        // item's window. Anything but four numbers is refused rather than guessed at.
        int32_t place[4] = {0, 0, 0, 0};
        if (count != 0 && count != 4) return 1;
        for (int32_t k = 0; k < count; ++k) {
            const char *text = arguments ? arguments[k] : nullptr;
            char *stop = nullptr;
            const long number = text && *text ? std::strtol(text, &stop, 10) : 0;
            // strtol must have used the whole text: for "12abc" stop points at the a and the
            // function is refused. A null or empty argument and a number beyond 32 bits are
            // refused as well.
            if (!text || !*text || *stop || number < INT32_MIN || number > INT32_MAX) return 1;
            place[k] = int32_t(number);
        }
        const int32_t changeable = record ? iffix_item_changeable(c, record, item) : 0;
        iweieh_edit_text(c, item, record, ref.r, place[0], place[1], place[2], place[3], changeable, count == 4);
        // The editor leaves its text in the row, and the commit takes it into the record at once.
        if (record && ref.r) iwei_commit_edit(c, record, item, position);
        return 0;
    }
    case IFMI_LIST_VALUES: {
        // LIST_VALUES: the item's list when its record may change (or changes are not asked
        // for); a value chosen from a list that moves on takes the cursor to the next item.
        if (record && !iffix_item_changeable(c, record, item) &&
            !(c->current_run && (c->current_run->flags & IFXC_QUERY_ONLY))) {
            ifzmsg_issue(c, 1);
            return 2;
        }
        int32_t result = 0;
        if (iweil_list_values(c, record, item, position, arguments, count, &result) != 0) return 2;
        const iflvh *l = iweil_lov_of(c, item);
        // The step is added behind the last one of the current frame. A frame with no position yet
        // is started at its head, or the new step would not be reached.
        if (result == 0 && l && (l->flags & IFLV_AUTO_SKIP) && c->current_run && c->current_run->frames) {
            ifmi *cursor = c->current_run->frames->hifmi_head;
            while (cursor->next) cursor = cursor->next;
            if (iftm_push(c, &cursor, IFMI_NEXT_ITEM) && !c->current_run->frames->position)
                c->current_run->frames->position = c->current_run->frames->hifmi_head;
        }
        // Both 0 and 34 count as done for the caller, but just 0 moves the cursor on above.
        return result == 0 || result == 34 ? 0 : 2;
    }
    case IFMI_CUT: return copy_to_clipboard(c, record, item, position, true);
    case IFMI_PASTE: return paste_from_clipboard(c, record, item, position);
    case IFMI_COPY_TEXT: return copy_to_clipboard(c, record, item, position, false);
    case IFMI_CLEAR_TO_END_OF_LINE:
        // With the caret already at the line's end the range is empty and iweipc_delete_range
        // leaves the text alone.
        if (end > 0 && caret >= 0) return iweipc_delete_range(c, record, item, position, caret, end, edit);
        return 0;
    case IFMI_SELECT_ALL: {
        // Pending reloads are carried out first, so that the selection is measured on the text the
        // operator will see.
        iweisw_set_text_item(c, item);
        c->whole_value = 1;
        if (ref.r && ref.r->view && tk) {
            const std::string text = iwtx_text(tk, ref.r->view, edit);
            if (edit) {
                ui_tedit_attrs a{};
                a.mask = UITEA_SELECTION;
                a.fselect = 0, a.lselect = char_count(text);
                uites(tk, ref.r->view, &a);
            } else {
                ui_field_attrs a{};
                a.mask = UIFIA_SELECTION;
                a.fselect = 0, a.lselect = char_count(text);
                uifis(tk, ref.r->view, &a);
            }
        }
        return 0;
    }
    // These codes are accepted with nothing to do here, unlike the unknown ones, which answer 1.
    case 26:
    case 60:
    case -24: return 0;
    default: return 1;
    }
}

// ---- the text item's events

int32_t iweigv_field_text(pifgc c, iweirw *r, std::string *text)
{
    // Gives the row's current text from the copy, fetching it from the widget when the copy is not
    // valid. Unlike iweipc_value_copy it does not fall back on the record.
    const iwei_data *d = r->slot.item ? data_of(r->slot.item) : nullptr;
    if (!(r->flags & IWEI_ROW_COPY) && r->view && toolkit(c) && d) {
        r->copy = iwtx_text(toolkit(c), r->view, multi_line(d));
        r->flags |= IWEI_ROW_COPY;
    }
    *text = r->copy;
    return 0;
}

// Takes note of a change in the field. 9010 tells the caller that the field is full, 0 that there
// is still room, and another value is the refusal of iw_begin_change.
int32_t iweieh_text_changed(pifgc c, iweirw *r)
{
    iffi_item *item = r->slot.item;
    const iwei_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || !r->view || !tk) return 0;
    const std::string typed = iwtx_text(tk, r->view, multi_line(d));
    const int32_t maximum = int32_t(limit_of(c, item));
    int32_t answer = 0;
    // With a maximum of 10, an eleventh character puts the previous text back and answers 9010,
    // the tenth is kept and also answers 9010, and the ninth gives 0.
    if (maximum > 0 && char_count(typed) > maximum) {
        // Beyond the maximum the previous text goes back into the field.
        iwtx_set_text(c->common, r->view, multi_line(d), r->copy);
        return 9010;
    }
    r->copy = typed;
    r->flags = uint16_t((r->flags | IWEI_ROW_EDITED | IWEI_ROW_COPY) & ~IWEI_ROW_RELOAD);
    if (maximum > 0 && char_count(typed) == maximum) answer = 9010;
    // The change is begun with the first keystroke and noted, so the ones that follow do not ask
    // for the lock again.
    if (r->state & IWEI_SLOT_NOTED) return answer;
    ifrc_record *record = iwit_row_record(c, item, r->slot.row);
    if (!record) return answer;
    // On refusal the edit is dropped and the row marked, so the next update puts the record's
    // value back over what was typed.
    if (const int32_t refused = iw_begin_change(c, item, record)) {
        r->state |= IWEI_SLOT_REFUSED;
        r->flags = uint16_t((r->flags | IWEI_ROW_RELOAD) & ~(IWEI_ROW_EDITED | IWEI_ROW_COPY));
        iffix_mark_item_pending(c, item);
        return refused;
    }
    r->state |= IWEI_SLOT_NOTED;
    return answer;
}

// The event procedure of the row's widget. data is the row's entry given at creation, and word 0
// of the event holds its code.
int iweieh_text_event(ut_context *, ui_event *event, void *data)
{
    auto *r = static_cast<iweirw *>(data);
    if (!r || !r->slot.engine || !r->slot.item) return 0;
    pifgc c = r->slot.engine;
    iw_slot &slot = r->slot;
    iffi_item *item = slot.item;
    const uint32_t code = uint32_t(event->word[0]);
    // A view destroyed with its form: the item and its triggers may already be gone.
    if (code == UIEV_DESTROY) return 0;
    switch (code) {
    case UIEV_FOCUS_PATH_IN:
    case IW_REPLAY_ACTIVATE: {
        const bool replay = code == IW_REPLAY_ACTIVATE;
        if (replay) iw_assert_replay(c, "forms/iw/iweieh");
        if (!replay && !iw_operator_focus(c, slot)) return 1;
        // A replayed click moves the focus from inside the engine, so it is announced as such and
        // not taken for the operator's.
        if (replay) iw_engine_caused_focus(c, slot.view);
        if (!(c->common->icgc_flg & IW_KEEP_LOOP)) {
            iw_mouse_navigate(c, item, iw_slot_record_number(c, slot), &slot, replay ? 0 : 1);
            // During a play the real focus event is not recorded, just the replayed one, or a
            // click would be recorded twice.
            if ((c->ifgc_flg & IFGC_RECORDING) && (!(c->ifgc_flg & IFGC_PLAYING) || replay))
                iw_record_click(c, slot, nullptr);
        }
        return 1;
    }
    // Leaving the field allows the automatic skip once more; until then it happens one time for
    // each stay.
    case UIEV_FOCUS_PATH_OUT: r->state2 &= uint8_t(~IWEI_SLOT_SKIPPED); return 1;
    case UIEV_KEY: {
        iw_key_event(c, event, item, 0);
        // A plain character in a record that may not change is refused as the engine's
        // function 60 would.
        ifrc_record *record = iwit_row_record(c, item, slot.row);
        if (c->common && (c->common->platform_kind == 5 || c->common->platform_kind == 6) && !event->word[7] &&
            c->pending_code == -2 && event->word[5] && record && !iffix_item_changeable(c, record, item)) {
            c->pending_code = 60;
            event->word[7] = 1;
        }
        return 0;
    }
    case 4117: iw_character_event(c, event, item, 1, 0); return 1;
    case UIEV_FOCUS_IN:
    case UIEV_FOCUS_OUT:
    case UIEV_BUTTON_DOWN:
    case UIEV_BUTTON_UP:
    case UIEV_MOTION: iw_item_mouse(c, slot, event); return 0;
    case UIEV_CAPTURE_END: c->ifgc_flg &= ~IW_MOUSE_HELD; return 0;
    case IW_REPLAY_VALUE:
    case IW_REPLAY_AUTOSKIP:
    case UIEV_FIELD_CHANGED:
    case UIEV_TEDIT_CHANGED: {
        const iwei_data *d = data_of(item);
        if (!d) return 0;
        if (code == IW_REPLAY_VALUE || code == IW_REPLAY_AUTOSKIP) {
            // The recorded text (word 2) goes into the field as the operator typed it.
            iw_assert_replay(c, "forms/iw/iweieh");
            const char *text = reinterpret_cast<const char *>(event->word[2]);
            if (slot.view && toolkit(c)) iwtx_set_text(c->common, slot.view, multi_line(d), text ? text : "");
            // Clearing the note makes iweieh_text_changed begin the change again for the replayed
            // text, as it would for a first keystroke.
            r->state &= uint8_t(~IWEI_SLOT_NOTED);
        }
        itcn_clear_message(c->common);
        int32_t answer = iweieh_text_changed(c, r);
        ifrc_record *record = iwit_row_record(c, item, slot.row);
        const int32_t number = iw_slot_record_number(c, slot);
        // The recording gets the text after the limit was applied, so a play gives back what the
        // field kept.
        if ((c->ifgc_flg & IFGC_RECORDING) && c->ifgc_cfm) {
            std::string text;
            iweigv_field_text(c, r, &text);
            iq_post_item_event(c, c->ifgc_cfm, iffix_item_block(c, item), item, number, text.c_str());
        }
        // Any answer but 9010 is checked against the widget's own length, and a recorded skip
        // counts as a full field whatever its length. Multi-line items do not skip.
        if ((d->applied & IWEI_AUTO_SKIP) && !multi_line(d)) {
            if (answer != 9010 && slot.view && toolkit(c)) {
                const int32_t length = char_count(iwtx_text(toolkit(c), slot.view, false));
                if (length >= int32_t(limit_of(c, item))) answer = 9010;
            }
            if (code == IW_REPLAY_AUTOSKIP) answer = 9010;
            if (answer == 9010 && !(r->state2 & IWEI_SLOT_SKIPPED)) {
                // The last allowed character moves the cursor on, once.
                ifmc *frame = ifdff_new_code_frame(c, nullptr, 1);
                // The step is put in a new code frame whose position is its first step, and
                // iw_leave_loop then lets the engine come to it. Without memory for a frame the
                // skip is still marked as done.
                if (frame) {
                    ifmi *cursor = frame->hifmi_head;
                    const char *step = "nxtfld;";
                    ifkint_parse_steps(c, &cursor, &step);
                    frame->position = frame->hifmi_head;
                }
                r->state2 |= IWEI_SLOT_SKIPPED;
                iw_leave_loop(c);
                if (c->ifgc_flg & IFGC_RECORDING) iqfint_record_item_event(c, 1);
            }
        }
        if (c->common->platform_kind == 6 && record) iwei_commit_edit(c, record, item, slot.row);
        // Typing in a row that is not the current one moves the cursor there, after the text has
        // been taken in.
        if (!iw_is_current(c, item, record)) iw_mouse_navigate(c, item, number, &slot, 1);
        iftbf_update_status_line(c);
        return 1;
    }
    default: return 0;
    }
}
