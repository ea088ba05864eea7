// Push button items (row 5 of the item-type method table): a button per displayed row with its
// label, or for an iconic item on a bit-mapped platform an icon push button with its named icon.
// A push button holds no value and answers no runtime function.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ca_check.h"
#include "ifzsys.h"
#include "ifzmac.h"
#include "iq.h"
#include "ifz.h"
#include "icvbaf.h"
#include "item_events.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "quorvel_controls.h"

namespace {

// DEFAULT_BUTTON and ICONIC are copied bit for bit from the type definition's flags when the item
// loads, so their values must stay equal to the bits used there. The changed marks are set by
// iwpb_set_property and spent by iwpbsw_set_widget. A loaded value of 0x81 becomes 0x83 when the
// label is set and is 0x81 again after the refresh.
enum : uint8_t { DEFAULT_BUTTON = 0x01, LABEL_CHANGED = 0x02, ICON_CHANGED = 0x04, MNEMONIC_CHANGED = 0x08,
                 DIRECTION_CHANGED = 0x10, ICONIC = 0x80 };
enum : uint8_t { ROW_SENSITIVE = 0x01, ROW_UPDATE = 0x02 };

// Event state of a row: pressed, and a follow-up posted after the release.
enum : uint8_t { SLOT_PRESSED = 0x10, SLOT_FOLLOW_UP = 0x20 };

// One displayed row. flags holds the wanted state and applied the state last sent to the view, so
// their exclusive-or tells what has to be sent. The toolkit keeps the address of this struct as
// the view's user data, so the rows vector must not be resized while a view exists; iwpb_load
// gives it its size before any view is made.
struct iwpbrw {
    uint8_t flags = 0, applied = 0, status = 0;
    ui_view *view = nullptr;
    uint8_t state = 0;
    // What the event handler needs to find its way back from a view: engine, item, view and row
    // number. The view is filled in after the toolkit has created it, so it is null until then.
    iw_slot slot;
};
// The item's private data, owned through item->type_data: iwpb_load allocates it and iwpb_free
// deletes it.
struct iwpb_data {
    uint8_t flags = 0;
    int32_t mnemonic = 0;
    std::string label, icon;
    // Tell a text set at run time from one that was not. An empty label with label_set true is
    // shown as empty, while label_set false falls back to the type definition's label.
    bool label_set = false, icon_set = false;
    std::vector<iwpbrw> rows;
};

// The cast is unchecked, so this may be used only for items whose type_data was made by iwpb_load.
// It gives null once iwpb_free has run, which is why callers test the result.
iwpb_data *data_of(const iffi_item *item) { return static_cast<iwpb_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwpbrw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwpb_data>(item, position); }
// Picks the text for the view: the icon name for an iconic item, the label otherwise, with the
// value set at run time before the one in the definition. The result is a copy, and callers keep
// it in a local because the toolkit attributes point into its characters.
std::string shown_label(const iffi_item *item, const iwpb_data *d)
{
    if (d->flags & ICONIC) {
        if (d->icon_set) return d->icon;
        // The name is tested for null before it becomes a string, since building a std::string
        // from a null pointer is undefined. A definition without elements gives an empty icon
        // name.
        return item->type_definition && item->type_definition->elements && item->type_definition->element_count
                   ? (item->type_definition->elements[0].name ? item->type_definition->elements[0].name : "")
                   : "";
    }
    if (d->label_set) return d->label;
    return item->type_definition && item->type_definition->label ? item->type_definition->label : "";
}
// Character and block mode draw no icons: an iconic item is a labelled button there.
bool shows_icon(pifgc c, const iwpb_data *d)
{
    const int32_t platform = c->common->platform_kind;
    // Creation and refresh both ask this function, so a view made as an icon button is later
    // updated with icon attributes and a labelled one with label attributes. The answer must not
    // change while the views exist.
    return (d->flags & ICONIC) && platform != 5 && platform != 6;
}

// Returns 7 when the data cannot be allocated, and type_data is then left as it was. Otherwise the
// data starts with the mnemonic of the definition and with no text set at run time.
int32_t iwpb_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwpb_data;
    if (!d) return 7;
    if (const iffi_type_definition *t = item->type_definition) {
        // The mask lets through just the two bits that describe the button, so no changed mark can
        // be set by the definition.
        d->flags = uint8_t(t->flags & (DEFAULT_BUTTON | ICONIC));
        d->mnemonic = t->mnemonic;
    }
    // An item without a canvas gets no rows. Its properties can still be read and set, but
    // iwpb_create_widgets answers 1 for it and the refresh has nothing to loop over.
    if (item->canvas) d->rows.resize(size_t(iwit_row_count(c, item)));
    item->type_data = d;
    return 0;
}

// Takes down the views but keeps the item data, so a label, icon name or mnemonic set at run time
// is still there when the views are created again.
int32_t iwpb_destroy_widgets(pifgc c, iffih item)
{
    iwpb_data *d = data_of(item);
    if (!d) return 0;
    for (iwpbrw &r : d->rows) iwit_destroy_view(c, r.view);
    return 0;
}

// The views go before the data is deleted because their user data points into its rows. Clearing
// type_data makes a second call return at the null test.
int32_t iwpb_free(pifgc c, iffih item)
{
    iwpb_data *d = data_of(item);
    if (!d) return 0;
    iwpb_destroy_widgets(c, item);
    delete d;
    item->type_data = nullptr;
    return 0;
}

int32_t iwpb_validate(pifgc, iffih, ifrc_record *, int32_t) { return 0; }
int32_t iwpb_apply_default(pifgc, iffih, ifrc_record *) { return 0; }

// Brings the views in line with the item. Property setters only store a value, set a mark and ask
// for a refresh; the toolkit calls for existing views are made here, and one attribute set per row
// collects the enabled state and the mnemonic.
void iwpbsw_set_widget(pifgc c, iffih item)
{
    iwpb_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || !tk) return;
    const std::string label = shown_label(item, d);
    const bool all = iwit_refresh_all(c, item);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwpbrw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        // A row is usable only if the item is enabled and a record stands behind it. With five
        // displayed rows and three records, rows 0 to 2 are enabled and rows 3 and 4 are not.
        const bool sensitive = (item->iffi_flg & IFFI_ENABLED) && iwit_row_record(c, item, row);
        r.flags = uint8_t(sensitive ? (r.flags | ROW_SENSITIVE) : (r.flags & ~ROW_SENSITIVE));
        ui_view_attrs v{};
        // Sends the enabled state only on a full refresh or when it differs from the one last
        // sent: flags 0x00 against applied 0x01 gives 0x01, so the view is disabled; equal values
        // send nothing.
        if (all || ((r.flags ^ r.applied) & ROW_SENSITIVE)) {
            v.mask |= UIVA_ENABLED;
            v.enabled = sensitive ? 1 : 0;
        }
        if (d->flags & MNEMONIC_CHANGED) {
            v.mask |= UIVA_MNEMONIC;
            v.mnemonic = d->mnemonic;
        }
        // One branch serves both marks because shown_label has already chosen between icon name
        // and label. The text points into the local string above, which lives until the loop is
        // over.
        if (d->flags & (LABEL_CHANGED | ICON_CHANGED)) {
            const ui_string text{const_cast<char *>(label.c_str()), int32_t(label.size()), 0};
            if (shows_icon(c, d)) {
                ucip_attrs a{};
                a.mask = UCIPA_ICON;
                a.icon = text;
                ucips(tk, r.view, &a);
            } else {
                ui_pushb_attrs a{};
                a.mask = UIPBA_LABEL;
                a.label = text;
                uipbs(tk, r.view, &a);
            }
        }
        if (v.mask) uivws(tk, r.view, &v);
        r.flags &= uint8_t(~ROW_UPDATE);
        r.applied = r.flags;
    }
    // The marks are cleared after the loop, not inside it, or only the first row would get the new
    // text. A row skipped for want of a view loses nothing, since creation reads the current label
    // and mnemonic.
    d->flags &= uint8_t(~(LABEL_CHANGED | ICON_CHANGED | MNEMONIC_CHANGED | DIRECTION_CHANGED));
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

// Makes a view for each row that has none and finishes with a refresh. Rows that already have a
// view are passed over, so a call after a partly failed one goes on with the rest. It returns 1
// without rows, toolkit or parent view, or when the toolkit creates nothing.
int32_t iwpb_create_widgets(pifgc c, iffih item)
{
    iwpb_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    const std::string label = shown_label(item, d);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwpbrw &r = d->rows[size_t(row)];
        if (r.view) continue;
        ui_view_attrs v{};
        // Event mode 2: the button's presses and pointer events reach the item's procedure.
        v.mask = UIVA_CALLBACK | UIVA_MNEMONIC | UIVA_ENABLED | UIVA_MODE;
        v.mode = 2;
        r.slot = iw_slot{c, item, nullptr, row};
        v.callback = iwpbeh_button_event;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        v.user_data = &r;
        v.mnemonic = d->mnemonic;
        // Only the item's own flag is looked at here. The test for a record behind the row is made
        // by the refresh at the end, which disables the rows that have none.
        v.enabled = (item->iffi_flg & IFFI_ENABLED) ? 1 : 0;
        // The class's default look, unless the canvas has a visual attribute of its own.
        iweigv_item_visual_attrs(c, iwwn_item_canvas(c, item), IFFI_BUTTON, 0, &v);
        iwit_place_row(c, item, row, &v);
        if (shows_icon(c, d)) {
            ucip_attrs a{};
            a.mask = UCIPA_ICON;
            a.icon = ui_string{const_cast<char *>(label.c_str()), int32_t(label.size()), 0};
            r.view = ucipc(tk, parent, &v, &a);
        } else {
            ui_pushb_attrs a{};
            a.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
            a.label = ui_string{const_cast<char *>(label.c_str()), int32_t(label.size()), 0};
            a.isdefault = (d->flags & DEFAULT_BUTTON) ? 1 : 0;
            r.view = uipbc(tk, parent, &v, &a);
        }
        if (!r.view) return 1;
        r.slot.view = r.view;
        // Both start equal to what the view was created with, so the refresh that follows sends
        // the enabled state only where it really differs.
        r.flags = r.applied = v.enabled ? ROW_SENSITIVE : 0;
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            item->iffi_flg |= IFFI_REFRESHED;
        }
    }
    iwwn_mark_item_refresh(c, item);
    iwpbsw_set_widget(c, item);
    return 0;
}

ui_view *iwpb_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwpbrw *r = row_of(item, position);
    return r ? r->view : nullptr;
}

// The take-focus module's name, as its internal-error checks report it.
constexpr char iwpbtf[] = "forms/iw/iwpbtf";

// Returns 1 when the row has no view or there is no toolkit; otherwise the answer is that of
// iweigv_take_focus.
int32_t iwpbtf_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    const iwpbrw *r = row_of(item, position);
    // The engine gives the caret only to a displayed record, which always has its row.
    IFZ_CHECK(r != nullptr, iwpbtf);
    if (!r || !r->view || !toolkit(c)) return 1;
    return iweigv_take_focus(c, r->view);
}

// Properties the button answers itself are gathered in value and copied out at the end. The common
// ones are passed on to iffix_get_item_property, which fills the caller's buffers directly. A code
// in neither group gives 9005.
int32_t iwpb_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    iwpb_data *d = data_of(item);
    std::string value;
    switch (code) {
    case IFFI_PROP_ITEM_TYPE: value = "BUTTON"; break;
    case IFFI_PROP_LABEL:
        value = d && d->label_set
                    ? d->label
                    : (item->type_definition && item->type_definition->label ? item->type_definition->label : "");
        break;
    case IFFI_PROP_MNEMONIC: value = d && d->mnemonic ? std::string(1, char(d->mnemonic)) : std::string(); break;
    case IFFI_PROP_ICONIC_BUTTON: value = d && (d->flags & ICONIC) ? "TRUE" : "FALSE"; break;
    case IFFI_PROP_ICON_NAME: value = d && (d->flags & ICONIC) ? shown_label(item, d) : std::string(); break;
    case IFFI_PROP_NAVIGABLE:
        // In enter-query mode on its block a button is navigable as it may be queried.
        return iffix_get_item_property(c, item, iwit_query_mode(c, item) ? IFFI_PROP_QUERYABLE : IFFI_PROP_NAVIGABLE,
                                       text, length, label, label_size);
    default: {
        // A code must be listed here to reach the common getter, so a new common property is
        // refused with 9005 until it is added.
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH,
                                          IFFI_PROP_HEIGHT, IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT,
                                          IFFI_PROP_HINT_TEXT, IFFI_PROP_ENABLED, IFFI_PROP_VISUAL_ATTRIBUTE,
                                          IFFI_PROP_ITEM_CANVAS, IFFI_PROP_AUTO_NAVIGATE, IFFI_PROP_BORDER_BEVEL,
                                          IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD, IFFI_PROP_POSITION,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_DIRECTION,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        return 9005;
    }
    }
    // On entry *length is the buffer size, on return the length of the text. A longer value is cut
    // to fit: with a size of 4, "BUTTON" comes back as "BUT" and *length is 3.
    if (text && length && *length) {
        std::snprintf(text, *length, "%s", value.c_str());
        *length = std::strlen(text);
    }
    if (label && label_size && *label_size) {
        label[0] = '\0';
        *label_size = 0;
    }
    return 0;
}

// Stores the new value, sets its mark and asks for a refresh; no view is touched here. The mark is
// needed, because iwpbsw_set_widget sends label, icon and mnemonic only when it finds one.
int32_t iwpb_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    iwpb_data *d = data_of(item);
    if (!d) return 9005;
    switch (code) {
    case IFFI_PROP_LABEL:
        // A null text drops the run-time label and brings the definition's back, while a non-null
        // text of length 0 sets an empty label. The icon name below follows the same rule.
        d->label_set = text != nullptr;
        d->label.assign(text ? text : "", text ? length : 0);
        d->flags |= LABEL_CHANGED;
        return iwwn_mark_item_refresh(c, item);
    case IFFI_PROP_MNEMONIC:
        // Only the first byte counts, and no text means no mnemonic. The cast keeps bytes above
        // 127 positive where char is signed: 0xE9 is stored as 233, not as -23.
        d->mnemonic = text && length ? static_cast<unsigned char>(text[0]) : 0;
        d->flags |= MNEMONIC_CHANGED;
        return iwwn_mark_item_refresh(c, item);
    case IFFI_PROP_DIRECTION:
        item->direction = first;
        d->flags |= DIRECTION_CHANGED;
        return iwwn_mark_item_refresh(c, item);
    case IFFI_PROP_ICON_NAME:
        d->icon_set = text != nullptr;
        d->icon.assign(text ? text : "", text ? length : 0);
        d->flags |= ICON_CHANGED;
        return iwwn_mark_item_refresh(c, item);
    case IFFI_PROP_NAVIGABLE:
        return iffix_set_item_property(c, item, iwit_query_mode(c, item) ? IFFI_PROP_QUERYABLE : IFFI_PROP_NAVIGABLE,
                                       flag, text, length, first, second);
    default: {
        // This list is not the getter's. The item name, hint text, canvas, border bevel and number
        // of displayed records can be read but not set, while the item size can be set but is not
        // in the getter's list.
        static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                          IFFI_PROP_ENTERABLE, IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT,
                                          IFFI_PROP_ENABLED, IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_AUTO_NAVIGATE,
                                          IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD, IFFI_PROP_POSITION,
                                          IFFI_PROP_ITEM_SIZE, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                          IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_DISPLAYED_PLUS,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
        return 9005;
    }
    }
}

// A push button takes only the empty value.
int32_t iwpb_check_text(pifgc, iffih, const char *, size_t length, int32_t) { return length == 0 ? 0 : 1; }
int32_t iwpb_do_function(pifgc, ifrc_record *, iffih, int32_t, int32_t, const char *const *, int32_t) { return 1; }
// Serves two entries of the method table: as commit_edit the 0 means success, as has_pending_edit
// it means that nothing is waiting.
int32_t iwpb_no_edit(pifgc, ifrc_record *, iffih, int32_t) { return 0; }
int32_t iwpb_skip(pifgc, iffih) { return 0; }

// The platform-capability test of the type's bit.
int32_t iwpb_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 8, 0) ? 0 : 1; }

// The position goes through iwit_method_row first, and a position without a row is ignored. The
// state is changed by the shared helper, with ROW_SENSITIVE as the enabled bit and 0 as the status
// bit.
int32_t iwpb_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwpbrw *r = row_of(item, iwit_method_row(c, item, record, position));
    // a button's look does not follow its record's status
    if (r) iwit_update_row_state(c, record, item, *r, ROW_SENSITIVE, decltype(ROW_UPDATE)(0), ROW_UPDATE, force);
    return 0;
}

void iwpb_enable_widgets(pifgc c, iffih item)
{
    if (iwpb_data *d = data_of(item)) iwit_enable_rows(c, item, d->rows, ROW_SENSITIVE, iwpb_update_row, 1);
}

void iwpb_disable_widgets(pifgc c, iffih item)
{
    if (iwpb_data *d = data_of(item)) iwit_disable_rows(c, item, d->rows);
}

// The label and icon name are texts the engine's reader already resolved: nothing is left.
int32_t iwpb_relocate(pifgc, iffih) { return 0; }

// A push button keeps no value.
int32_t iwpb_value_length(pifgc, iffih, size_t *length)
{
    *length = 0;
    return 0;
}

int32_t iwpb_describe_column(pifgc, iffih, iffix_column *column)
{
    column->length = 0;
    column->following = 0;
    return 0;
}

int32_t iwpb_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }

// The method table, built once and shared by the push button items. Entries not assigned here,
// such as redisplay, invalidate_row, set_query_mode and query_condition, keep the value the empty
// initialiser gives them.
const iffix_item_type kPushButton = [] {
    iffix_item_type t{};
    t.get_property = iwpb_get_property;
    t.set_property = iwpb_set_property;
    t.check_value = iwpb_validate;
    t.apply_default = iwpb_apply_default;
    t.create_widgets = iwpb_create_widgets;
    t.destroy_widgets = iwpb_destroy_widgets;
    t.set_widget = iwpbsw_set_widget;
    t.row_widget = iwpb_row_widget;
    t.take_focus = iwpbtf_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwpb_load;
    t.not_navigable = iwpb_not_navigable;
    t.free = iwpb_free;
    t.check_text = iwpb_check_text;
    t.skip_in_query = iwpb_skip;
    t.do_function = iwpb_do_function;
    t.commit_edit = iwpb_no_edit;
    t.has_pending_edit = iwpb_no_edit;
    t.update_row = iwpb_update_row;
    t.relocate = iwpb_relocate;
    t.value_length = iwpb_value_length;
    t.property_list = iwpb_property_list;
    t.enable_widgets = iwpb_enable_widgets;
    t.disable_widgets = iwpb_disable_widgets;
    t.describe_column = iwpb_describe_column;
    return t;
}();

} // namespace

const iffix_item_type *iwpb_methods() { return &kPushButton; }

// ---- the push button's events

int32_t iwpb_button_pressed(pifgc c, iw_slot *slot, int32_t by_mouse)
{
    // Runs one press: first the item's trigger, then the move of the cursor to the button. It
    // returns 0 when the row has no record or the trigger could not be fired, else 1. The record
    // is looked up before the trigger, so the later comparison is with the record that was
    // pressed.
    iffi_item *item = slot->item;
    ifrc_record *record = iwit_row_record(c, item, slot->row);
    if (!record) return 0;
    ifmc *frame = nullptr;
    if (const ifzmac_trigger_entry *t = iw_item_trigger(c, item, IFTK_WHEN_BUTTON_PRESSED)) {
        frame = iw_fire_item_trigger(c, item, t, IFMC_INTERACTIVE, 0);
        if (!frame) return ifzmsg_issue(c, 61), 0;
    }
    ut_context *tk = toolkit(c);
    iwvch *canvas = iwwn_item_canvas(c, item);
    const bool windowless = canvas && (canvas->flags & IWVC_IN_ROOT);
    ui_window *w = tk && slot->view ? uivwgw(tk, slot->view) : nullptr;
    const bool focused = w && uifso(tk, w) == slot->view;
    // During playback the toolkit focus need not be on the button, so a replayed mouse press
    // counts as one that would have moved the cursor there.
    const bool replayed = (c->ifgc_flg & IFGC_PLAYING) && by_mouse;
    iffi_item *current = nullptr;
    const void *current_record = nullptr;
    const bool have_current = iw_current_place(c, &current, &current_record);
    // Item and record are both compared: a press on another row of the same button item also
    // counts as being elsewhere.
    const bool elsewhere = !have_current || current != item || current_record != record;
    const bool moves = iw_item_mouse_navigates(item) && (focused || windowless || replayed);
    if (moves && elsewhere) {
        // If the cursor cannot move to the button, the trigger frame fired above is marked as
        // abandoned.
        if (iw_mouse_navigate(c, item, iw_slot_record_number(c, *slot), slot, 0) && frame)
            frame->flags |= IFMC_ABANDON;
    } else if (!moves && elsewhere && have_current && (focused || windowless || replayed)) {
        // The button took the toolkit focus but is not an item the mouse moves to, so the focus
        // goes back to the item the cursor is in.
        iw_focus_current_item(c);
    }
    iw_leave_loop(c);
    return 1;
}

// The toolkit's callback for a button view. The two shared handlers see the event first and answer
// with a negative number when it is not theirs; what is left here is the completed press, live or
// replayed.
int iwpbeh_button_event(ut_context *, ui_event *event, void *data)
{
    auto *r = static_cast<iwpbrw *>(data);
    if (!r || !r->slot.engine || !r->slot.item) return 0;
    pifgc c = r->slot.engine;
    iw_slot &slot = r->slot;
    const uint32_t code = uint32_t(event->word[0]);
    // A view destroyed with its form: the item and its triggers may already be gone.
    if (code == UIEV_DESTROY) return 0;
    if (const int answer = iw_button_common_event(c, slot, event); answer >= 0) return answer;
    if (const int answer = iw_button_press_event(c, slot, event, r->state, SLOT_PRESSED, SLOT_FOLLOW_UP); answer >= 0)
        return answer;
    switch (code) {
    case UIEV_BUTTON_PRESSED:
    case IW_REPLAY_ACTIVATE:
    case IW_ICON_BUTTON_PRESSED:
    case IW_REPLAY_VALUE: {
        // A replayed press carries its recorded value text in word 2: "KEY" was a keyboard press.
        int32_t by_mouse = 1;
        if (code == IW_REPLAY_VALUE || code == IW_REPLAY_ACTIVATE) iw_assert_replay(c, "forms/iw/iwpbeh");
        if (code == IW_REPLAY_VALUE) {
            const char *text = reinterpret_cast<const char *>(event->word[2]);
            // Only the word "KEY", in any case, makes it a keyboard press. A replayed value
            // without text counts as a mouse press.
            by_mouse = !(text && strcasecmp(text, "KEY") == 0);
        }
        iw_keep_focus(c, false);
        r->state &= uint8_t(~(SLOT_PRESSED | SLOT_FOLLOW_UP));
        itcn_clear_message(c->common);
        ut_context *tk = toolkit(c);
        if ((c->ifgc_flg & IFGC_RECORDING) && !(c->ifgc_flg & IFGC_PLAYING)) {
            iwvch *canvas = iwwn_item_canvas(c, slot.item);
            ui_window *w = tk && slot.view ? uivwgw(tk, slot.view) : nullptr;
            // While recording live, the press is taken as a mouse press if the view now holds the
            // focus or its canvas lies in the root window, and as a key press otherwise.
            by_mouse = (w && uifso(tk, w) == slot.view) || (canvas && (canvas->flags & IWVC_IN_ROOT));
        }
        // The number is read before the press is carried out, because the trigger or the move may
        // bring another record into this row and the recording would then name the wrong one.
        const int32_t record = iw_slot_record_number(c, slot);
        iwpb_button_pressed(c, &slot, by_mouse);
        if (c->ifgc_flg & IFGC_RECORDING)
            if (iffm *form = c->ifgc_cfm; form)
                iqfint_record_event(c, form, iffix_item_block(c, slot.item), slot.item, record, by_mouse ? "MOUSE" : "KEY");
        return 1;
    }
    default: return 0;
    }
}
