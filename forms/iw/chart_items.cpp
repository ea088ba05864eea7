// Chart items (row 11 of the item-type method table): one drawing of the graphics system per
// record, shown in a drawn view per displayed row. A drawing travels as a long value: the raw
// blocks of a graphics memory pool of 64000-byte blocks that its stored form fills, the root
// at the first byte. The record keeps those bytes (so that a query brings them and a commit
// writes them); a row keeps the drawing read from them while it shows the record.
//
// Stream routines: iwca_value_read_begin / iwca_value_read / iwca_value_read_end turn a drawing
// into the stream, iwca_value_write_begin / iwca_value_write / iwca_value_write_end turn a
// stream back into a drawing; iwca_value_size and iwca_value_free complete them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "hfk_objects.h"
#include "ca_check.h"
#include "icvbaf.h"
#include "iffrf_values.h"
#include "ifmi.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzsys.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "item_events.h"
#include "media_items.h"

// A pool of the graphics system and the context drawing from it. The pool's first bytes are
// never handed out (handle 0 stands for none), so a stored drawing's root follows them.
struct iwca_pool {
    // The size, read and write routines walk this bookkeeping directly, while vg_store and vg_load
    // work through ctx. vg_pool_context sets up both together, and releasing ctx must come before
    // the struct is deleted.
    vgu_pool record{};
    vg_context ctx{};
    // Byte offset of the stored root in the first block. It is the block size less the bytes left
    // in a fresh pool: with 63992 left, the root would be at 8. The stream does not carry it, so
    // reader and writer must work it out the same way.
    uint32_t root = 0;
};

namespace {

// This is part of the stored form: iwca_drawing_from_stream cuts the bytes at multiples of it, so
// streams already in the table depend on its value.
constexpr uint32_t kBlockSize = 64000;
// Work waiting for a row. iwcasw_set_widget clears the redraw, attributes and status bits once it
// has dealt with the row.
enum : uint8_t { ROW_REDRAW = 0x1, ROW_ATTRIBUTES = 0x2, ROW_STATUS = 0x4, ROW_LOGICAL = 0x10 };

// The address of a row is handed to its view as user data, so the vector of rows must not be
// resized while views exist.
struct iwcarw {
    uint8_t flags = 0, applied = 0, status = 0;
    iffi_item *item = nullptr;
    // Null until iwca_create_widgets makes the view and again after iwca_destroy_widgets, which is
    // how creation knows the rows it still has to serve.
    ui_view *view = nullptr;
    pifgc engine = nullptr;
    // The drawing read from the shown record's bytes, and those bytes.
    iwca_value drawing;
    // Set only after a successful read and cleared with the drawing, so that it is empty whenever
    // the row has no drawing.
    std::string shown;
    // What iw_chart_event gets for the events that are not exposes.
    iw_slot slot;
};
struct iwca_data {
    // One context for all rows of the item. The rows' drawings are made and destroyed through it,
    // so it has to outlive them.
    vg_context graphics{};
    bool graphics_ready = false;
    std::vector<iwcarw> rows;
};

// Null after iwca_free, hence the tests in the callers.
iwca_data *data_of(const iffi_item *item) { return static_cast<iwca_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwcarw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwca_data>(item, position); }

// The context is made at the first request, not at load, and the same pointer is returned from
// then on. Null means that the item has no data or that there is no toolkit application.
vg_context *graphics_of(pifgc c, iffi_item *item)
{
    iwca_data *d = data_of(item);
    if (!d || !toolkit(c)) return nullptr;
    if (!d->graphics_ready) {
        vg_context_over_toolkit(&d->graphics, toolkit(c));
        d->graphics_ready = true;
    }
    return &d->graphics;
}

const std::string *bytes_of(const ifrc_record *record, const iffi_item *item)
{
    // iffi_fdn is the item's index into the record's values; a negative one or one past the end
    // counts as no value.
    if (!record || item->iffi_fdn < 0 || size_t(item->iffi_fdn) >= record->values.size()) return nullptr;
    const iffr_value &v = record->values[size_t(item->iffi_fdn)];
    // An empty text is treated like an absent value, so callers need a single null test.
    return v.present && !v.text.empty() ? &v.text : nullptr;
}

// The drawing of a row read anew from the record's bytes (none when they do not read).
void show_drawing(pifgc c, iffi_item *item, iwcarw &r, const std::string *bytes)
{
    vg_context *g = graphics_of(c, item);
    if (!g) return;
    // Comparing the streams spares a full load when a refresh brings the same bytes again.
    if (bytes && r.drawing.drawing && r.shown == *bytes) return;
    // The old drawing goes before the new bytes are tried, so that a row with no stream, or one
    // that does not read, is blank and does not show the previous record's chart.
    iwca_value_free(g, nullptr, &r.drawing);
    r.shown.clear();
    if (!bytes) return;
    // A failed read leaves the remembered bytes empty, so the next redraw tries again.
    if (iwca_drawing_from_stream(g, &r.drawing, *bytes) == 0) r.shown = *bytes;
}

// The chart event procedure: an expose fills the exposed rectangle with the view's background
// and draws the row's drawing at the screen's resolution over it, through an off-screen pixmap
// of the rectangle's size (so that the fill never shows alone) when one can be made.
int iwca_event_proc(ut_context *tk, ui_event *event, void *data)
{
    auto *r = static_cast<iwcarw *>(data);
    // There is no user data once iwca_destroy_widgets has reset the callback.
    if (!r) return 0;
    if (event->word[0] != UIEV_EXPOSE) return iw_chart_event(tk, event, &r->slot);
    // Each word packs two signed 16-bit numbers, the low half first: x and y in word 2, width and
    // height in word 3. A word 3 of 0x00500064 gives a width of 100 and a height of 80.
    const ui_rect area{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                       int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
    ui_surface *pixmap = nullptr;
    ui_palette *palette = nullptr;
    // Only a row with a view and a rectangle of positive size asks for a pixmap. Otherwise the
    // steps below draw without one.
    if (r->view && area.width > 0 && area.height > 0) {
        ui_pixmap_request request{};
        request.mask = 0x1;
        request.width = area.width, request.height = area.height;
        pixmap = uipmc(tk, &request);
    }
    if (pixmap) {
        // The view's drawing gives way to the pixmap's, whose colours are the window's.
        uivwde(tk);
        // The window's palette is put into the pixmap's device context and has to be taken out
        // again before the pixmap is deleted, on the failing path as well as at the end.
        palette = uiwngp(tk, uivwgw(tk, r->view));
        uicpzSelectPalette(tk, palette, uipmzDeviceContext(pixmap));
        if (uisfdb(tk, pixmap) != 0) {
            // When drawing on the pixmap cannot begin, its set-up is undone and drawing returns to
            // the view itself. If that cannot begin either, nothing is painted.
            uicpzRestorePalette(tk, palette);
            uipmd(tk, pixmap);
            pixmap = nullptr;
            if (uivwdb(tk, r->view) != 0) return 0;
        } else {
            // Moving the origin lets the code below go on using view coordinates: for an area at
            // 30, 20 the view's point 30, 20 falls on the pixmap's 0, 0.
            uigrso(tk, int16_t(-area.x), int16_t(-area.y));
        }
    }
    ui_view_attrs colours{};
    colours.mask = UIVA_BACKGROUND;
    if (r->view && uivwg(tk, r->view, &colours) == 0) {
        const ui_string solid{const_cast<char *>("solid"), 5, 0};
        uigrsp(tk, &solid);
        uigrsf(tk, colours.background);
        const ui_rect fill{area.x, area.y, int16_t(area.width - 1), int16_t(area.height - 1)};
        uiofrt(tk, &fill);
        const ui_string none{nullptr, 0, 0};
        uigrsp(tk, &none);
    }
    iwca_data *d = data_of(r->item);
    // An expose draws only what has already been read; it neither loads a stream nor makes the
    // context.
    if (r->drawing.drawing && d && d->graphics_ready) {
        // Drawings are kept in 8192 units an inch; the screen has 96 pixels an inch.
        const vg_view_transform t{96, 8192, 96, 8192, 0, 0, 0};
        // 2 to the 24th units are 2048 inches at 8192 an inch, so this rectangle does not narrow
        // the drawing to the exposed area.
        const vg_rect everything{0, 0, 1 << 24, 1 << 24};
        vg_draw(&d->graphics, r->drawing.drawing, &everything, &t);
    }
    if (pixmap) {
        // Drawing on the pixmap must end before drawing on the view begins again for the copy.
        uisfde(tk);
        uicpzRestorePalette(tk, palette);
        if (uivwdb(tk, r->view) == 0) {
            // The copy starts at the pixmap's corner and lands at the area's corner, which makes
            // up for the shifted origin.
            const ui_rect source{0, 0, area.width, area.height};
            const ui_point at{area.x, area.y};
            uiopm(tk, pixmap, &source, &at);
        }
        // Deleted whether or not the view could be drawn on.
        uipmd(tk, pixmap);
    }
    return 0;
}

int32_t iwca_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwca_data;
    // 7 is the answer for failed allocations in the other routines here too.
    if (!d) return 7;
    // A chart is never entered, queried or written as a column of the block's table.
    item->iffi_flg &= ~(IFFI_BASE_TABLE | IFFI_ENABLED | IFFI_QUERY_ENABLED);
    // Without a canvas there are no rows, and iwca_create_widgets then answers 1.
    if (item->canvas) {
        d->rows.resize(size_t(iwit_row_count(c, item)));
        // The event procedure gets only the row and reaches the graphics context through this item
        // pointer.
        for (iwcarw &r : d->rows) r.item = item, r.engine = c;
    }
    item->type_data = d;
    return 0;
}

// Takes away views and drawings but keeps the rows and the item's data, so that
// iwca_create_widgets can build the views again. A second call finds nothing left to do.
int32_t iwca_destroy_widgets(pifgc c, iffih item)
{
    iwca_data *d = data_of(item);
    if (!d) return 0;
    for (iwcarw &r : d->rows) {
        // Done before the test for a view, since the drawing has to go even when the row has no
        // view.
        if (d->graphics_ready) iwca_value_free(&d->graphics, nullptr, &r.drawing);
        r.shown.clear();
        if (!r.view || !toolkit(c)) continue;
        // The callback is set once more with null user data before the view is destroyed, so that
        // a late event no longer reaches the row: iwca_event_proc returns at once on null.
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK;
        v.callback = iwca_event_proc;
        uivws(toolkit(c), r.view, &v);
        uivwd(toolkit(c), r.view);
        r.view = nullptr;
    }
    return 0;
}

int32_t iwca_free(pifgc c, iffih item)
{
    iwca_data *d = data_of(item);
    if (!d) return 0;
    // The order matters: drawings are destroyed through the context, and views hold the addresses
    // of rows, so both go before the context is ended and the data deleted.
    iwca_destroy_widgets(c, item);
    if (d->graphics_ready) vgfnde(&d->graphics);
    delete d;
    item->type_data = nullptr;
    return 0;
}

int32_t iwca_nothing(pifgc, iffih, ifrc_record *, int32_t) { return 0; }
int32_t iwca_no_default(pifgc, iffih, ifrc_record *) { return 0; }
void iwca_no_copy(pifgc, iffih, ifrc_record *, int32_t) {}
int32_t iwca_no_edit(pifgc, ifrc_record *, iffih, int32_t) { return 0; }
int32_t iwca_take_focus(pifgc, ifrc_record *, iffih, int32_t) { return 1; }

int32_t iwca_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwcarw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r) return 0;
    // The flags are compared with their earlier state, so a second change of status before the
    // next refresh does not mark the item again; the status bit is still set from the first.
    const uint8_t was = r->flags;
    if (record) {
        const uint8_t status = uint8_t(iwit_row_status(record));
        if (status != r->status) r->status = status, r->flags |= ROW_STATUS;
    }
    // With force set, the row gets its attributes bit even when the status is the same.
    if (r->flags != was || force) {
        iffix_mark_item_pending(c, item);
        r->flags |= ROW_ATTRIBUTES;
    }
    return 0;
}

int32_t iwca_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwcarw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r) return 0;
    // The new bytes are not read here. The flag makes iwcasw_set_widget read them later, and it
    // calls uivwad again once the drawing has been replaced.
    r->flags |= ROW_REDRAW;
    iffix_mark_item_pending(c, item);
    if (r->view && toolkit(c)) uivwad(toolkit(c), r->view, nullptr);
    return 0;
}

int32_t iwca_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                         const char *const *, int32_t)
{
    // Clearing is the one function carried out here, and it needs a record; the answer is 1 for
    // anything else.
    if (code != IFMI_CLEAR_ITEM || !record)
        return 1;
    ifbk *block = iffix_item_block(c, item);
    // An unlocked record must first be opened for change. When that fails the value stays as it
    // was, since the clearing comes after.
    if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
    iffrf_clear_value(c, record, 0, item, 0);
    iwca_invalidate_row(c, record, item, position);
    ifkupd_mark_changed(c, block, record, item);
    return 0;
}

int32_t iwca_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    if (code == IFFI_PROP_WINDOW_HANDLE) {
        ifbk *block = iffix_item_block(c, item);
        // The handle is that of the row showing the block's current record. With no such row a
        // null view is passed on.
        const iwcarw *r = row_of(item, iwit_record_row(c, item, block && block->runtime ? block->runtime->current : nullptr));
        return iwit_window_handle_property(c, r ? r->view : nullptr, text, length, label, label_size);
    }
    if (code != IFFI_PROP_ITEM_TYPE) {
        // These codes mean the same for a chart as for other items and go to the common routine.
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH,
                                          IFFI_PROP_HEIGHT, IFFI_PROP_DISPLAYED, IFFI_PROP_HINT_TEXT,
                                          IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_ITEM_CANVAS, IFFI_PROP_BORDER_BEVEL,
                                          IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                          IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_RECORDS_DISPLAYED,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        // An unknown code still leaves the caller an empty text and a length of 0 beside the 9005,
        // which iwca_set_property also answers.
        if (text && length && *length) text[0] = '\0';
        if (length) *length = 0;
        return 9005;
    }
    return iwit_property_text(c, "CHART ITEM", 4026, text, length, label, label_size);
}

int32_t iwca_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    // Not the same list as for reading: the item name, hint text and canvas, for example, can be
    // read but not set through here, while position and item size can be set but not read.
    static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                      IFFI_PROP_DISPLAYED, IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_POSITION,
                                      IFFI_PROP_ITEM_SIZE, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                      IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_DISPLAYED_PLUS,
                                      IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
    for (int32_t g : generic)
        if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
    return 9005;
}

// Only the empty value is a chart's to take from a text.
int32_t iwca_check_value(pifgc, iffih, const char *, size_t length, int32_t) { return length == 0 ? 0 : 1; }
// Answers 1 without touching the two output arguments.
int32_t iwca_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }
int32_t iwca_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 512, 0) ? 0 : 1; }
int32_t iwca_relocate(pifgc, iffih) { return 0; }
int32_t iwca_value_length(pifgc, iffih, size_t *length)
{
    *length = 0;
    return 0;
}
int32_t iwca_describe_column(pifgc, iffih item, iffix_column *column)
{
    column->length = 65535;
    column->following = 0;
    // Describing the column also changes the item: from here on it is flagged as holding a long
    // value.
    item->iffi_flg |= IFFI_LONG;
    return 0;
}

ui_view *iwca_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwcarw *r = row_of(item, position);
    return r ? r->view : nullptr;
}

void iwcasw_set_widget(pifgc c, iffih item);

int32_t iwca_create_widgets(pifgc c, iffih item)
{
    iwca_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwcarw &r = d->rows[size_t(row)];
        // Rows that already have a view are passed over, so a call after a failure part of the way
        // through resumes with the rows still lacking one.
        if (r.view) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK;
        v.callback = iwca_event_proc;
        // The event procedure gets this pointer back as its data argument.
        v.user_data = &r;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        iwit_place_row(c, item, row, &v);
        ui_drawn_attrs a{};
        r.view = uidnc(tk, parent, &v, &a);
        if (!r.view) return 1;
        r.slot = iw_slot{c, item, r.view, row};
        // IFFI_REFRESHED records that the views are mapped; iwcasw_set_widget compares it with
        // IFFI_DISPLAYED to see whether they must be mapped or unmapped.
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            item->iffi_flg |= IFFI_REFRESHED;
        }
        // Starting from 0 makes iwca_update_row take any other status of the record as a change.
        r.status = 0;
        ifrc_record *record = iwit_row_record(c, item, row);
        iwca_update_row(c, record, item, row, 0);
        // Leaves the redraw bit set, so that the first refresh reads the record's drawing into the
        // new row.
        iwca_invalidate_row(c, record, item, row);
    }
    iwwn_mark_item_refresh(c, item);
    return 0;
}

void iwcasw_set_widget(pifgc c, iffih item)
{
    iwca_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    // The first row's view stands for the whole set: without it the flags stay as they are and the
    // work waits.
    if (!d || d->rows.empty() || !d->rows[0].view || !tk) return;
    const bool refresh = iwit_refresh_all(c, item);
    // True when the wanted state and the mapped state differ. With displayed set and refreshed
    // clear, the rows are mapped below; the other way round they are unmapped.
    const bool chg_dsp = ((item->iffi_flg & IFFI_DISPLAYED) != 0) != ((item->iffi_flg & IFFI_REFRESHED) != 0);
    const bool geometry = item->iffi_flg & IFFI_GEOMETRY_CHANGED;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwcarw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        const bool attributes = refresh || chg_dsp || (r.flags & ROW_ATTRIBUTES);
        const bool redraw = refresh || (r.flags & ROW_REDRAW);
        if (attributes && chg_dsp) {
            if (item->iffi_flg & IFFI_DISPLAYED) uivwmp(tk, r.view);
            else uivwun(tk, r.view);
        }
        ui_view_attrs v{};
        if (geometry) iwit_place_row(c, item, row, &v);
        if (redraw) {
            // The record is looked up anew by row, because after scrolling the same row may show
            // another one.
            show_drawing(c, item, r, bytes_of(iwit_row_record(c, item, row), item));
            uivwad(tk, r.view, nullptr);
        }
        // The mask is empty unless the geometry step above put something into it, and then there
        // is nothing to send.
        if (v.mask) uivws(tk, r.view, &v);
        r.flags &= uint8_t(~(ROW_REDRAW | ROW_ATTRIBUTES | ROW_STATUS));
        r.applied = r.flags;
    }
    item->iffi_flg &= ~IFFI_GEOMETRY_CHANGED;
    // Refreshed is made to follow displayed only after the loop, when the rows have been mapped or
    // unmapped; the next call then sees no change.
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

const iffix_item_type kChartItem = [] {
    iffix_item_type t{};
    t.get_property = iwca_get_property;
    t.set_property = iwca_set_property;
    // The value check accepts everything. iwca_check_value, despite its name, serves check_text
    // below.
    t.check_value = iwca_nothing;
    t.apply_default = iwca_no_default;
    t.copy_source_value = iwca_no_copy;
    t.create_widgets = iwca_create_widgets;
    t.destroy_widgets = iwca_destroy_widgets;
    t.set_widget = iwcasw_set_widget;
    t.row_widget = iwca_row_widget;
    t.take_focus = iwca_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwca_load;
    t.free = iwca_free;
    t.check_text = iwca_check_value;
    t.skip_in_query = iwit_answer_zero;
    t.do_function = iwca_do_function;
    // A chart is not typed into, so committing an edit and asking for a pending one share a
    // routine that answers 0.
    t.commit_edit = iwca_no_edit;
    t.has_pending_edit = iwca_no_edit;
    t.not_navigable = iwca_not_navigable;
    t.invalidate_row = iwca_invalidate_row;
    t.update_row = iwca_update_row;
    t.relocate = iwca_relocate;
    t.value_length = iwca_value_length;
    t.property_list = iwca_property_list;
    t.describe_column = iwca_describe_column;
    t.put_long_value = iwca_put_long_value;
    t.get_long_value = iwca_get_long_value;
    t.compare_long_values = iwca_compare_long_values;
    return t;
}();

} // namespace

const iffix_item_type *iwca_methods() { return &kChartItem; }

// Clears the pointer after destroying the drawing, so a second call does nothing; a null value is
// accepted as well.
int32_t iwca_value_free(vg_context *g, void *, iwca_value *value)
{
    if (value && value->drawing) vg_destroy(g, value->drawing);
    if (value) value->drawing = nullptr;
    return 0;
}

uint32_t iwca_value_size(void *, void *, const iwca_pool *pool)
{
    if (!pool || !pool->record.first) return 0;
    // Blocks before the current one count in full, the current one without its unused end. With
    // block_number 2 and 14000 bytes left this is 3 times 64000 less 14000, or 178000.
    return (uint32_t(pool->record.block_number) + 1) * pool->record.block_size - pool->record.bytes_left;
}

int32_t iwca_value_read_begin(vg_context *g, const iwca_value *value, iwca_pool **pool)
{
    *pool = nullptr;
    // A value without a drawing gives status 0 and a null pool, so callers must test the pool as
    // well as the status.
    if (!value || !value->drawing) return 0;
    auto *p = new (std::nothrow) iwca_pool;
    if (!p) return 7;
    uint8_t *stored = nullptr;
    // The order inside the condition counts: the root is noted after the pool is made but before
    // vg_store uses it up. Storing fails when either of the two top bits of its answer is set. The
    // root must also land exactly at the noted offset, since a reader looks for it nowhere else.
    if (vg_pool_context(g, &p->ctx, &p->record, kBlockSize) != 0 ||
        (p->root = kBlockSize - p->record.bytes_left,
         (vg_store(g, value->drawing, &p->ctx, &stored, 4) & 0xC0000000u) != 0) ||
        stored != p->record.first->data + p->root) {
        vg_pool_release(&p->ctx);
        delete p;
        return 1;
    }
    *pool = p;
    return 0;
}

uint32_t iwca_value_read(vg_context *, const iwca_value *value, void *destination, uint32_t length, uint32_t offset,
                         const iwca_pool *pool)
{
    if (!value || !value->drawing || !pool || !pool->record.first) return 0;
    // Offset 130000, for example, is byte 2000 of block 2, counted from 0.
    const uint32_t block = offset / pool->record.block_size, at = offset % pool->record.block_size;
    const vgu_block_node *n = pool->record.first;
    for (uint32_t k = 0; k < block && n; ++k) n = n->next;
    if (!n) return 0;
    uint32_t available = pool->record.block_size - at;
    // The current block is filled only in part: from byte 2000 with 14000 left, 62000 less 14000
    // gives 48000. The comparison keeps the unsigned subtraction from wrapping when the offset
    // lies in the unused end.
    if (n == pool->record.current) available = available > pool->record.bytes_left ? available - pool->record.bytes_left : 0;
    // One call does not go past the end of a block, so a caller has to loop and advance by the
    // count returned.
    const uint32_t count = std::min(length, available);
    std::memcpy(destination, n->data + at, count);
    return count;
}

void iwca_value_read_end(vg_context *, const iwca_value *, iwca_pool *pool)
{
    // Accepts the null pool that iwca_value_read_begin leaves for a value without a drawing.
    if (!pool) return;
    vg_pool_release(&pool->ctx);
    delete pool;
}

int32_t iwca_value_write_begin(vg_context *g, iwca_value *, iwca_pool **pool)
{
    *pool = nullptr;
    auto *p = new (std::nothrow) iwca_pool;
    if (!p) return 7;
    if (vg_pool_context(g, &p->ctx, &p->record, kBlockSize) != 0) {
        vg_pool_release(&p->ctx);
        delete p;
        return 1;
    }
    // The stream brings the pool's first bytes with it: it is written from the first byte on,
    // so that every block holds what it held when the stream was read.
    p->root = kBlockSize - p->record.bytes_left;
    p->record.free_address = p->record.first->data;
    p->record.bytes_left = kBlockSize;
    *pool = p;
    return 0;
}

uint32_t iwca_value_write(vg_context *, iwca_value *value, const void *source, uint32_t length, uint32_t,
                          iwca_pool *pool)
{
    if (!value || !pool) return 0;
    void *at = nullptr;
    // The offset argument is ignored and each piece is placed where the pool stands, so pieces
    // must come in stream order. An answer of 0 means that nothing was copied.
    if (vgumma(&pool->record, &at, length) != 0 || !at) return 0;
    std::memcpy(at, source, length);
    return length;
}

int32_t iwca_value_write_end(vg_context *g, iwca_value *value, iwca_pool *pool)
{
    if (!pool) return 1;
    // A load that could not read the drawing whole leaves none; a warning (a hidden object that
    // has no box to work out, say) comes with the whole drawing, which the value takes.
    vg_object *drawing = nullptr;
    if (pool->record.first) vg_load(&pool->ctx, pool->record.first->data + pool->root, g, &drawing, 5);
    // The pool is used up here whether or not the load worked, so the caller must not release it
    // again.
    vg_pool_release(&pool->ctx);
    delete pool;
    // The value's earlier drawing is freed only once a new one exists; a failed load leaves it in
    // place.
    if (!drawing) return 1;
    iwca_value_free(g, nullptr, value);
    value->drawing = drawing;
    return 0;
}

int32_t iwca_stream_of_drawing(vg_context *g, const iwca_value *value, std::string *out,
                               std::vector<uint32_t> *blocks)
{
    out->clear();
    iwca_pool *pool = nullptr;
    if (const int32_t status = iwca_value_read_begin(g, value, &pool)) return status;
    // No drawing is a success with an empty stream.
    if (!pool) return 0;
    const uint32_t size = iwca_value_size(nullptr, nullptr, pool);
    std::vector<uint8_t> buffer(kBlockSize);
    // Reads stop at block ends, so 178000 bytes come as 64000, 64000 and 50000, and those lengths
    // go into blocks when it is given.
    for (uint32_t at = 0; at < size;) {
        const uint32_t n = iwca_value_read(g, value, buffer.data(), kBlockSize, at, pool);
        // Keeps the loop from running forever should a read bring nothing before the size is
        // reached.
        if (n == 0) break;
        if (blocks) blocks->push_back(n);
        out->append(reinterpret_cast<const char *>(buffer.data()), n);
        at += n;
    }
    iwca_value_read_end(g, value, pool);
    return 0;
}

int32_t iwca_drawing_from_stream(vg_context *g, iwca_value *value, const std::string &bytes)
{
    iwca_pool *pool = nullptr;
    if (const int32_t status = iwca_value_write_begin(g, value, &pool)) return status;
    // The pieces are cut where the blocks were when the drawing was stored; only the last may be
    // shorter.
    for (size_t at = 0; at < bytes.size(); at += kBlockSize) {
        const uint32_t n = uint32_t(std::min<size_t>(kBlockSize, bytes.size() - at));
        if (iwca_value_write(g, value, bytes.data() + at, n, 0, pool) != n) {
            // iwca_value_write_end is not reached on this path, so the pool is given back here.
            // The value has not been touched.
            vg_pool_release(&pool->ctx);
            delete pool;
            return 1;
        }
    }
    return iwca_value_write_end(g, value, pool);
}

int32_t iwca_put_long_value(pifgc c, iffi_item *item, ifrc_record *record, int32_t, const iwim_piece *pieces)
{
    // Pieces with an address are refused; without them the call means an empty value, and the
    // record's value is cleared.
    if (pieces && pieces->address) return 1;
    return iffrf_clear_value(c, record, 0, item, 6);
}

int32_t iwca_get_long_value(pifgc, iffi_item *, uint8_t **buffer, uint32_t *length, const iffr_value *value)
{
    // Only the absence of a drawing is answered with a buffer. It is allocated from the length
    // passed in, at least one byte and zeroed, before that length is set to 0; it then belongs to
    // the caller.
    if (value && value->present && !value->text.empty()) return 1;
    *buffer = new (std::nothrow) uint8_t[*length ? *length : 1]();
    *length = 0;
    return *buffer ? 0 : 7;
}

int32_t iwca_compare_long_values(pifgc, iffi_item *, const iffr_value *a, const iffr_value *b)
{
    const bool ha = a && a->present && !a->text.empty(), hb = b && b->present && !b->text.empty();
    // One side with a drawing and the other without always differ; two sides without one are
    // equal.
    if (ha != hb) return 1;
    // Two drawings are the same value only when their streams are: a changed chart must mark
    // its record changed and reach the table.
    return ha && a->text != b->text ? 1 : 0;
}

// Drawings given to iwca_store_drawing are stored through this same context.
vg_context *iwca_graphics(pifgc c, iffi_item *item) { return graphics_of(c, item); }

int32_t iwca_store_drawing(pifgc c, iffi_item *item, ifrc_record *record, const iwca_value *value)
{
    vg_context *g = graphics_of(c, item);
    if (!g || !record) return 1;
    iffr_value next;
    if (const int32_t status = iwca_stream_of_drawing(g, value, &next.text)) return status;
    // A value without a drawing gives an empty stream, which leads to clearing the record's value
    // further down.
    next.present = !next.text.empty();
    // An index outside the record's values gives null, which the comparison takes as no drawing.
    const iffr_value *now = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()
                                ? &record->values[size_t(item->iffi_fdn)]
                                : nullptr;
    // An unchanged chart returns before any locking or marking.
    if (iwca_compare_long_values(c, item, now, &next) == 0) return 0;
    // A new drawing is a change of the record: locked first, so that the commit compares the
    // row with what was queried, then marked changed, so that the new stream is written.
    ifbk *block = iffix_item_block(c, item);
    // Only records that came from the database and are not yet locked need this step. A refusal
    // leaves the old value in place.
    if (block && (record->flags & IFRC_FROM_DATABASE) && !(record->flags & IFRC_LOCKED) &&
        ifkupd_begin_change(c, block, record, item, 1, 1, 1))
        return 1;
    const int32_t status = next.present ? iffrf_assign_value(c, record, 0, item, next.text.data(), next.text.size(), 4)
                                        : iffrf_clear_value(c, record, 0, item, 6);
    // The record is marked changed only after the value has really been replaced.
    if (status) return status;
    if (block) ifkupd_mark_changed(c, block, record, item);
    iwca_invalidate_row(c, record, item, -1);
    return 0;
}
