// What the data-entry item types share: the rows an item shows and the records in them, value
// records parsed and evaluated, the types' value comparison, the validation triggers, row
// placement on the canvas, the runtime-function entry, and the registration of the types in
// the engine's item-type method table.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ict.h"
#include "sif.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "media_items.h"

namespace {
// Trigger kinds for iwit_fire_validation, which fires kPostChange before kWhenValidateItem.
constexpr int32_t kPostChange = 63, kWhenValidateItem = 110;
}

// The item's own window wins over its block's, and the answer is never below 1, so an item outside
// a sized block still has one row to draw.
int32_t iwit_row_count(pifgc c, const iffi_item *item)
{
    if (item->window && item->window->count > 0) return item->window->count;
    const ifbk *block = iffix_item_block(c, item);
    return block && block->window.count > 0 ? block->window.count : 1;
}

// Answers from the item's block, and false while that block has no runtime data yet.
bool iwit_query_mode(pifgc c, const iffi_item *item)
{
    const ifbk *block = iffix_item_block(c, item);
    return block && block->runtime && block->runtime->query_mode;
}

// Rows count from 0 while records count from 1. Null means that the row has nothing to show: it is
// out of range, it lies past the last record, or the block is in query mode and the row is not row
// 0.
ifrc_record *iwit_row_record(pifgc c, iffi_item *item, int32_t row)
{
    ifbk *block = iffix_item_block(c, item);
    if (!block || !block->runtime || row < 0 || row >= iwit_row_count(c, item)) return nullptr;
    ifbk_runtime &rt = *block->runtime;
    if (rt.query_mode) return row == 0 ? &rt.query_record : nullptr;
    // The first shown record comes from the window, or failing that from the runtime's top record,
    // or is record 1.
    const int32_t first = block->window.first > 0 ? block->window.first : (rt.top_record > 0 ? rt.top_record : 1);
    // With a first record of 5, row 2 gives index 5 - 1 + 2 = 6, the seventh record.
    const size_t at = size_t(first - 1 + row);
    return at < rt.records.size() ? rt.records[at] : nullptr;
}

// The inverse of iwit_row_record, found by asking it for each row in turn. A record scrolled out
// of view gives -1 just as a null one does, so callers must test the row before using it as an
// index.
int32_t iwit_record_row(pifgc c, iffi_item *item, const ifrc_record *record)
{
    if (!record) return -1;
    for (int32_t row = 0, n = iwit_row_count(c, item); row < n; ++row)
        if (iwit_row_record(c, item, row) == record) return row;
    return -1;
}

// An absent value, a null record and a field number outside the record's values all read as empty
// text, so a caller cannot tell these cases from a value that is present but empty.
std::string iwit_value_text(const ifrc_record *record, const iffi_item *item)
{
    if (!record || item->iffi_fdn < 0 || size_t(item->iffi_fdn) >= record->values.size()) return {};
    const iffr_value &v = record->values[size_t(item->iffi_fdn)];
    return v.present ? v.text : std::string();
}

// The result is reset first, so null or empty text succeeds with an empty default. A parsed
// default is released with ifdff_free_default, as iwit_relocate_value does.
int32_t iwit_parse_value(pifgc c, iffi_item *item, const char *text, ifdff_default *out)
{
    *out = ifdff_default{};
    if (!text || !*text) return 0;
    // Literals that do not read as the item's datatype, or are longer than the item, are kept:
    // a check box of one character may still name "UnChecked" as its initial value.
    return ifdff_parse_default(c, out, text, item->datatype, IFDFF_VALUE_SIZE - 1, 0xFF);
}

// Turns a parsed default into text. The output is cleared before anything can fail, so on an error
// or for a default of no kind the caller holds an empty string.
int32_t iwit_evaluate(pifgc c, iffi_item *item, const ifdff_default &value, std::string *out)
{
    out->clear();
    if (value.kind == IFDFF_NONE) return 0;
    char buffer[IFDFF_VALUE_SIZE];
    int32_t message = 0;
    const char *text = nullptr;
    size_t length = 0;
    if (const int32_t status = ifdff_item_default(c, &value, item, nullptr, nullptr, buffer, &message, &text,
                                                  &length, 1)) {
        // The evaluation may fail without a message number; then the status alone reports it.
        if (message) ifzmsg_issue(c, message, item->name);
        return status;
    }
    // The text is copied out while the local buffer is still in scope.
    out->assign(text ? text : "", text ? length : 0);
    return 0;
}

// Datatypes 0 and 1 compare without regard to case, the others byte for byte: "Yes" equals "YES"
// for datatype 0 but not for datatype 2. The size check comes first because the case-blind
// comparison is bounded by one length only.
bool iwit_same_value(pifgc, const iffi_item *item, const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    if (item->datatype == 0 || item->datatype == 1) return strncasecmp(a.data(), b.data(), a.size()) == 0;
    return a == b;
}

// A nonzero status from the first trigger is returned at once, and the second trigger then does
// not fire.
int32_t iwit_fire_validation(pifgc c, iffi_item *item, int32_t mode)
{
    ifbk *block = iffix_item_block(c, item);
    if (const int32_t changed = ifzmac_fire_trigger(c, mode, kPostChange, block, item)) return changed;
    return ifzmac_fire_trigger(c, mode, kWhenValidateItem, block, item);
}

// True when either the item's own flags or its block's pending state call for the rows to be
// redrawn in full.
bool iwit_refresh_all(pifgc c, const iffi_item *item)
{
    const ifbk *block = iffix_item_block(c, item);
    return (item->iffi_flg & (IFFI_REDISPLAY | IFFI_PROPERTY_CHANGED | IFFI_REFRESH_DEFERRED)) ||
           (block && (block->pending_state & (IFBK_REFRESH_VALUES | IFBK_REFRESH_STATES)));
}

int32_t iwit_store(pifgc c, ifrc_record *record, iffi_item *item, const std::string &value)
{
    return ifmc_put_item_value(c, record, item, item->datatype, value.data(), value.size(), 0);
}

ui_view *iwit_parent_view(pifgc c, iffi_item *item)
{
    iwvch *canvas = iwwn_item_canvas(c, item);
    return canvas ? iwvc_draw_view(canvas) : nullptr;
}

// Works out the look a row's visual attribute gives it. The caller keeps the last attribute number
// per row in shown, so an unchanged row costs no toolkit call. With all set, a row that has an
// attribute is worked out again even when its number is unchanged.
int32_t iwit_row_attribute_look(pifgc c, iffi_item *item, const ifrc_record *record, bool all, int32_t *shown,
                                ui_view_attrs *attrs, std::string *pattern)
{
    const char *name = iwwn_row_attribute_name(c, item, record);
    const int32_t defined = name ? iwwn_visual_attr_number(c, c->ifgc_cfm, name) : 0;
    // A row that never showed an attribute keeps the control's own face.
    if (defined == *shown && !(all && defined)) return IWIT_LOOK_KEPT;
    ui_view *canvas = iwit_parent_view(c, item);
    ut_context *tk = c->common->application;
    // The canvas's font is the row's own: its view was made in the canvas without one.
    ui_view_attrs own{};
    own.mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_FONT;
    // These failures return before shown is updated, so the next refresh tries the row again.
    if (!tk || !canvas || uivwg(tk, canvas, &own) != 0) return IWIT_LOOK_KEPT;
    uivwf(tk, &own);
    *shown = defined;
    // The canvas font is passed on even when the row falls back to the default look, since the row
    // may still hold the font of its previous attribute.
    if (own.font) attrs->mask |= UIVA_FONT, attrs->font = own.font;
    if (defined <= 0) return IWIT_LOOK_DEFAULT;
    ui_view_attrs look{};
    // The canvas's colours and font seed the look, so whatever the attribute leaves unset is
    // inherited from the canvas.
    look.foreground = own.foreground;
    look.background = own.background;
    look.font = own.font;
    iwwn_form_visual_attr_look(c, c->ifgc_cfm, defined, &look);
    *pattern = (look.mask & UIVA_PATTERN) ? uizutStringText(tk, &look.pattern) : "transparent";
    attrs->mask |= UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN | (look.font ? uint32_t(UIVA_FONT) : 0u);
    attrs->foreground = look.foreground;
    attrs->background = look.background;
    // The attribute struct points into the caller's pattern string, which must stay alive and
    // unchanged until the attributes have been applied.
    attrs->pattern = ui_string{pattern->data(), -1, 0};
    attrs->font = look.font;
    return IWIT_LOOK_GIVEN;
}

// Adds to the mask instead of replacing it, so attributes already gathered by the caller survive.
void iwit_place_row(pifgc c, iffi_item *item, int32_t row, ui_view_attrs *attrs)
{
    // A framed item's widgets get the frame, off character and block mode.
    const int32_t platform = c->common->platform_kind;
    if ((item->iffi_flg & IFFI_FRAMED) && platform != 5 && platform != 6) {
        attrs->mask |= UIVA_BORDERED | UIVA_BORDER_STYLE;
        attrs->bordered = 1;
        attrs->border_style = 1;
    }
    std::vector<iwwn_rect> rows;
    iwwn_place_rows(c, item, 0, iwit_row_count(c, item), 0, &rows);
    // A row without a rectangle keeps its position and size unset; a frame added above still
    // stands.
    if (row < 0 || size_t(row) >= rows.size()) return;
    attrs->mask |= UIVA_POSITION | UIVA_SIZE;
    attrs->x = rows[size_t(row)].x;
    attrs->y = rows[size_t(row)].y;
    attrs->width = rows[size_t(row)].width;
    attrs->height = rows[size_t(row)].height;
}

// Directions 1 and 2 are explicit settings. The answer is 0 when the item has neither and is on no
// canvas.
int32_t iwit_item_direction(pifgc c, const iffi_item *item)
{
    if (item->direction == 1 || item->direction == 2) return item->direction;
    // An item without its own direction reads as its canvas does, and a canvas without one as
    // its form.
    const iwvch *canvas = iwwn_item_canvas(c, item);
    return canvas ? iwvc_view_attr(c, canvas, 11) : 0;
}

// Only direction 2 is passed on as 2. An undecided 0 becomes 1, so the widget is given a definite
// direction.
void iwit_set_row_direction(pifgc c, const iffi_item *item, ui_view_attrs *attrs)
{
    attrs->mask |= UIVA_MASK2;
    attrs->mask2 |= UIVA2_READING_ORDER | UIVA2_KEYBOARD_DIRECTION;
    attrs->reading_order = attrs->keyboard_direction = iwit_item_direction(c, item) == 2 ? 2 : 1;
}

// Returns 0 on success, 1 without a view or toolkit, and otherwise the toolkit's status.
int32_t iweigv_take_focus(pifgc c, ui_view *view)
{
    ut_context *tk = c->common->application;
    if (!view || !tk) return 1;
    // The view's focus event then knows the engine moved the focus, not the operator.
    ui_window *w = uivwgw(tk, view);
    // The mark is set before the focus call so that it is in place when the focus event arrives. A
    // view that already has the focus gets no mark, which would otherwise wait for an event that
    // may not come.
    if (!w || uifso(tk, w) != view) c->pending_focus_view = view;
    const int32_t status = uifst(tk, view);
    // After a failed move the mark is withdrawn, or the operator's next arrival on this view would
    // be taken for the engine's.
    if (status) c->pending_focus_view = nullptr;
    return status;
}

// Runs a runtime function on the block's query record in query mode and on its current record
// otherwise. The type's function is called even when that record is not displayed, and then gets
// row -1.
int32_t iwit_do_function(pifgc c, iffi_item *item, int32_t code, const char *const *arguments, int32_t count)
{
    const iffix_item_type *type = iffix_item_type_of(c, item);
    ifbk *block = iffix_item_block(c, item);
    ifrc_record *record = block && block->runtime ? (block->runtime->query_mode ? &block->runtime->query_record
                                                                                 : block->runtime->current)
                                                  : nullptr;
    const int32_t row = iwit_record_row(c, item, record);
    // An answer of 1 means that the type does not handle the function; a type without do_function
    // counts as that too, and both issue message 166.
    const int32_t answer = type && type->do_function ? type->do_function(c, record, item, row, code, arguments, count) : 1;
    if (answer == 1) ifzmsg_issue(c, 166);
    return answer;
}

// Nothing to commit counts as success: 0 comes back when the type has no commit method, the block
// has no runtime or the current record is on no displayed row.
int32_t iwit_commit_current(pifgc c, iffi_item *item)
{
    const iffix_item_type *type = iffix_item_type_of(c, item);
    ifbk *block = iffix_item_block(c, item);
    if (!type || !type->commit_edit || !block || !block->runtime) return 0;
    ifrc_record *record = block->runtime->query_mode ? &block->runtime->query_record : block->runtime->current;
    const int32_t row = iwit_record_row(c, item, record);
    return row < 0 ? 0 : type->commit_edit(c, record, item, row);
}

// ---- registration
const iffix_item_type *iwcb_methods();
const iffix_item_type *iwdi_methods();
const iffix_item_type *iwei_methods();
const iffix_item_type *iwpb_methods();
const iffix_item_type *iwrd_methods();
const iffix_item_type *iwls_methods();

const iffix_item_type *iw_item_type_row(int32_t type)
{
    switch (type) {
    case IFFI_CHECKBOX: return iwcb_methods();
    case IFFI_DISPLAY_ITEM: return iwdi_methods();
    case IFFI_TEXT_ITEM: return iwei_methods();
    case IFFI_BUTTON: return iwpb_methods();
    case IFFI_RADIO_GROUP: return iwrd_methods();
    case IFFI_LIST: return iwls_methods();
    default: return nullptr;
    }
}

// Text items are registered only on request. The media types go through their own registration,
// because iw_item_type_row has no row for them.
void iw_register_item_types(pifgc c, int32_t text_items)
{
    for (int32_t type : {IFFI_CHECKBOX, IFFI_DISPLAY_ITEM, IFFI_BUTTON, IFFI_RADIO_GROUP, IFFI_LIST})
        iffix_register_item_type(c, type, iw_item_type_row(type));
    if (text_items) iffix_register_item_type(c, IFFI_TEXT_ITEM, iw_item_type_row(IFFI_TEXT_ITEM));
    iw_register_media_item_types(c);
}

// Takes the larger of the item's width plus one and the datatype's fixed length. Width 10 gives
// 11, but a fixed length of 20 raises it to 20. The range check keeps an unknown datatype from
// indexing outside the conversion table.
size_t iwit_value_length(const iffi_item *item)
{
    const size_t own = size_t(item->width) + 1;
    const int32_t type = item->datatype;
    const size_t fixed = type >= 0 && type < ICT_TYPE_COUNT ? ict_conversion_table[type].fixed_length : 0;
    return fixed > own ? fixed : own;
}

// The type's own length method decides when there is one; otherwise the length is the width plus
// one.
int32_t iwit_describe_column(pifgc c, iffih item, iffix_column *column)
{
    const iffix_item_type *type = iffix_item_type_of(c, item);
    size_t length = 0;
    if (type && type->value_length) type->value_length(c, item, &length);
    else length = size_t(item->width) + 1;
    column->length = length;
    column->following = 0;
    return 0;
}

void iwit_set_sensitive(pifgc c, ui_view *view, bool on)
{
    ut_context *tk = c->common->application;
    if (!view || !tk) return;
    ui_view_attrs v{};
    v.mask = UIVA_ENABLED;
    v.enabled = on ? 1 : 0;
    uivws(tk, view, &v);
}

// Takes the pointer by reference and clears it even when no toolkit is left to destroy the view,
// so calling it twice does no harm.
void iwit_destroy_view(pifgc c, ui_view *&view)
{
    if (view && c->common->application) uivwd(c->common->application, view);
    view = nullptr;
}

// Parses the text for its status alone; the parsed default is released whatever the outcome.
int32_t iwit_relocate_value(pifgc c, iffi_item *item, const char *text)
{
    ifdff_default parsed{};
    const int32_t status = iwit_parse_value(c, item, text, &parsed);
    ifdff_free_default(&parsed);
    return status;
}

int32_t iwit_row_status(const ifrc_record *record) { return record ? record->status : 0; }

// On entry each length is the buffer's capacity, on return the length of the text written.
// "abcdef" with capacity 4 is cut to "abc" and reports 3. A null buffer or zero capacity skips
// that half.
int32_t iwit_property_text(pifgc c, const char *value, int32_t name, char *text, size_t *length, char *label,
                           size_t *label_size)
{
    if (text && length && *length) {
        std::snprintf(text, *length, "%s", value);
        *length = std::strlen(text);
    }
    if (label && label_size && *label_size) {
        const char *n = name ? ifz_message_text(c, uint32_t(name)) : nullptr;
        std::snprintf(label, *label_size, "%s", n ? n : "");
        *label_size = std::strlen(label);
    }
    return 0;
}

// Uses the lengths as iwit_property_text does, with the label taken from message 6028.
int32_t iwit_window_handle_property(pifgc c, const ui_view *view, char *text, size_t *length, char *label,
                                    size_t *label_size)
{
    // No displayed row for the current record: there is no window to name, so the text is empty.
    if (text && length && *length) *length = sif_window_handle_text(c->common, view, text, *length);
    else if (length) *length = 0;
    if (label && label_size && *label_size) {
        const char *n = ifz_message_text(c, 6028);
        std::snprintf(label, *label_size, "%s", n ? n : "");
        *label_size = std::strlen(label);
    }
    return 0;
}
