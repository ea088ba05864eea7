// Image items (row 4 of the item-type method table): every displayed record of the block shows
// its picture in an image viewer of the media widgets. The record's value is a complete image
// file. To show it the row reads the bytes into a shown segment and decodes it into an image
// source; beside it the row keeps a sink that writes the picture back, in the same format where
// the image library can write it (else TIFF), into a converted segment. An operator's cut or
// paste lives in the viewer (row flag 0x20) until commit_edit writes it through the sink and
// stores the converted segment's bytes as the record's value.
//
// Row states and the steps that move them:
//   empty (no source)  --set_widget, record with an image-->  shown (source, sink, segments)
//   shown  --cut/paste-->  edited (0x20)  --commit_edit-->  shown, the record holds the new bytes
//   any  --destroy_widgets-->  pending edits stored, row emptied, viewer gone
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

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
#include "item_events.h"
#include "media_items.h"
#include "mm_image.h"
#include "mm_image_viewer.h"
#include "mm_segment.h"
#include "mm_widgets.h"

namespace {

// Bits of iwimrw::flags. ROW_SHOW asks the next iwimsw_set_widget to compare the row with its
// record's picture, ROW_UPDATE asks it to work on the row without a full redisplay, and both go
// out with ROW_STATUS at the end of that pass. ROW_EDITED outlasts the pass unless the viewer is
// given a new source.
enum : uint8_t {
    ROW_SHOW = 0x01, ROW_UPDATE = 0x02, ROW_STATUS = 0x04, ROW_CHANGEABLE = 0x08, ROW_LOGICAL = 0x10,
    ROW_EDITED = 0x20, ROW_SENSITIVE = 0x40,
};
constexpr int32_t kCharacterMode = 5, kBlockMode = 6;

struct iwimrw {
    // The flags as they stood when the viewer was last brought up to date. iwimsw_set_widget
    // compares them with the current flags, so that the viewer is enabled or disabled just on a
    // real difference.
    uint8_t flags = 0, applied = ROW_SENSITIVE, status = 0;
    iffi_item *item = nullptr;
    ui_view *viewer = nullptr;
    ui_image_sink *sink = nullptr;
    ui_image_source *source = nullptr;
    mmmm_segment *shown = nullptr;      // the record's bytes the source reads
    mmmm_segment *converted = nullptr;  // what the sink writes
    const iffr_value *stored = nullptr; // the record value last shown in, or stored from, the row
    std::string stored_bytes;           // its bytes then
    iffm *module = nullptr;
    // What the event procedure is handed for this row. iwim_create_widgets fills it once the
    // viewer exists.
    iw_slot slot;
};
// The item's type_data, made by iwim_load and deleted by iwim_free. Each viewer keeps the address
// of its row as user data, so rows must not be resized while viewers exist.
struct iwim_data {
    iwim_image_part part;
    std::vector<iwimrw> rows;
};

iwim_data *data_of(const iffi_item *item) { return static_cast<iwim_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
bool character_platform(pifgc c) { return c->common->platform_kind == kCharacterMode || c->common->platform_kind == kBlockMode; }
iwimrw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwim_data>(item, position); }
// Makes room for the item's value when the record has too few: with iffi_fdn 5 and three values
// the list grows to six. An item with a negative iffi_fdn has no value in the record.
iffr_value *slot_of(ifrc_record *record, const iffi_item *item)
{
    if (!record || item->iffi_fdn < 0) return nullptr;
    if (record->values.size() <= size_t(item->iffi_fdn)) record->values.resize(size_t(item->iffi_fdn) + 1);
    return &record->values[size_t(item->iffi_fdn)];
}
// The reading form answers null where the other overload would grow the record. Callers cast the
// record to const to pick it, so that showing a record adds no values to it.
const iffr_value *slot_of(const ifrc_record *record, const iffi_item *item)
{
    return record && item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size() ? &record->values[size_t(item->iffi_fdn)]
                                                                                  : nullptr;
}

mmmm_segment *segment_of_bytes(pifgc c, const std::string &bytes)
{
    mmmm_segment *s = mmmmsa(toolkit(c), uint32_t(bytes.size()), nullptr);
    // A short write counts as failure. The half-filled segment is freed here, and otherwise the
    // caller owns the segment returned.
    if (s && mmmmss(toolkit(c), s, bytes.data(), 0, uint32_t(bytes.size())) != bytes.size()) {
        mmmmsf(toolkit(c), s);
        return nullptr;
    }
    return s;
}

std::string bytes_of_segment(pifgc c, mmmm_segment *s)
{
    std::string out;
    if (!s) return out;
    out.resize(mmmmgs(toolkit(c), s));
    // The second resize cuts the string to the number of bytes really read, so a short read leaves
    // no tail of zeros behind the picture.
    out.resize(mmmmsg(toolkit(c), s, out.data(), 0, uint32_t(out.size())));
    return out;
}

// Frees what the row read and writes; the viewer is given no source and no sink.
void release_picture(pifgc c, iwimrw &r)
{
    ut_context *tk = toolkit(c);
    if (r.viewer) {
        mmiv_attributes a{};
        // Both pointers in the zeroed attributes are null, which detaches the viewer. This comes
        // first, because the viewer would otherwise hold a source and a sink destroyed just below.
        a.mask = MMIV_SOURCE | MMIV_SINK;
        mmivs(tk, r.viewer, &a);
    }
    // The source and the sink go before their segments: the source reads from shown, and the sink
    // still finishes its file into converted while it is being destroyed.
    if (r.source) uiimsd(tk, r.source);
    if (r.sink) uiimkd(tk, r.sink);
    if (r.shown) mmmmsf(tk, r.shown);
    if (r.converted) mmmmsf(tk, r.converted);
    // Cleared pointers make a second release harmless, which read_picture relies on when it
    // releases before every read.
    r.source = nullptr, r.sink = nullptr, r.shown = nullptr, r.converted = nullptr;
}

// Reads the record's bytes into a source and prepares the sink beside it.
void read_picture(pifgc c, iffi_item *item, iwimrw &r, const iffr_value *value)
{
    release_picture(c, r);
    // The value and its bytes are remembered even when decoding fails further down. A row left
    // without a source is not taken as up to date, so the next show tries again.
    r.stored = value;
    r.stored_bytes = iwim_value_holds_image(value) ? value->text : std::string();
    if (r.stored_bytes.empty()) return;
    ut_context *tk = toolkit(c);
    r.shown = segment_of_bytes(c, r.stored_bytes);
    if (!r.shown) return;
    mmoi_read_request q{};
    q.mask = MMOI_RQ_VALID;
    q.storage.kind = MMRP_SEGMENT;
    q.storage.u.segment = r.shown;
    r.source = mmoisc(tk, &q);
    // The shown segment stays with the row after a failed decode, and the next release_picture
    // frees it.
    if (!r.source) return;
    char code[5] = {};
    // The sink's format follows the format found in the bytes. The array is zeroed and four
    // characters are copied, so the code stays terminated.
    if (mmoisid(tk, &q, code) != 0) std::memcpy(code, "TIFF", 4);
    iwimeh_convert_image(c, item, code, &r.converted, &r.sink);
}

// The picture the viewer holds written through the sink into a fresh converted segment; the
// bytes written, empty on failure. A sink finishes its file when it is destroyed, so each
// write takes a sink of its own and the row gets a new one for the next.
bool write_picture(pifgc c, iffi_item *item, iwimrw &r, std::string *out)
{
    ut_context *tk = toolkit(c);
    char code[5] = {};
    mmoi_read_request q{};
    q.mask = MMOI_RQ_VALID;
    q.storage.kind = MMRP_SEGMENT;
    q.storage.u.segment = r.shown;
    // The format comes from the bytes the row was loaded from, so an edited picture keeps its
    // format where that can be written. A row that was empty before a paste has no shown segment
    // and gets TIFF.
    if (!r.shown || mmoisid(tk, &q, code) != 0) std::memcpy(code, "TIFF", 4);
    // Stays 1 for a row with neither a viewer nor a source and sink pair, so that such a row
    // reports failure.
    int32_t status = 1;
    if (r.viewer) {
        // With a viewer the operator's edited picture is what gets written. The copy from source
        // to sink below serves a row without one and carries the picture as it was loaded.
        status = mmivkn(tk, r.viewer);
    } else if (r.source && r.sink) {
        ui_image_copy_options o{};
        o.mask = UI_CPO_MODE;
        o.mode = 4;
        status = uiimcp(tk, r.sink, r.source, &o, nullptr, nullptr) != 0 ? 1 : 0;
    }
    if (status != 0) return false;
    // The sink has to be destroyed before the segment is read, since its file is complete only
    // then. Reading first could store a truncated picture.
    uiimkd(tk, r.sink);
    r.sink = nullptr;
    *out = bytes_of_segment(c, r.converted);
    mmmmsf(tk, r.converted);
    r.converted = nullptr;
    iwimeh_convert_image(c, item, code, &r.converted, &r.sink);
    if (r.viewer) {
        mmiv_attributes a{};
        // The viewer still points at the sink destroyed above, so it is given the replacement, or
        // null when none could be made.
        a.mask = MMIV_SINK;
        a.sink = r.sink;
        mmivs(tk, r.viewer, &a);
    }
    return !out->empty();
}

// Builds the item's data from its type definition, or returns 7 when memory runs out. An item
// without a canvas gets no rows, and iwim_create_widgets then refuses it.
int32_t iwim_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwim_data;
    if (!d) return 7;
    if (const iffi_type_definition *t = item->type_definition) {
        d->part.sizing = int32_t(t->flags);
        d->part.quality = t->mnemonic;
        d->part.second = t->query_length;
        // Just the lowest bit of case_restriction counts here. iwimeh_convert_image reads it when
        // it settles on TIFF.
        d->part.compression = t->case_restriction & 1;
    }
    if (item->canvas) {
        d->rows.resize(size_t(iwit_row_count(c, item)));
        for (iwimrw &r : d->rows) r.item = item, r.module = c->ifgc_cfm;
    }
    item->type_data = d;
    return 0;
}

int32_t iwim_validate(pifgc c, iffih item, ifrc_record *, int32_t mode) { return iwit_fire_validation(c, item, mode); }
int32_t iwim_apply_default(pifgc, iffih, ifrc_record *) { return 0; }
void iwim_copy_source_value(pifgc, iffih, ifrc_record *, int32_t) {}
int32_t iwim_check_text(pifgc, iffih, const char *, size_t, int32_t) { return 0; }

// Works out the row's flags from the record and queues the item for redisplay when they changed or
// force is set. Nothing on the screen is touched here; iwimsw_set_widget carries the flags over to
// the viewer.
int32_t iwim_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwimrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r) return 0;
    uint8_t flags = r->flags;
    uint8_t status = 0;
    if (record) {
        const iffr_value *v = slot_of(static_cast<const ifrc_record *>(record), item);
        status = uint8_t(iwit_row_status(record));
        const bool enabled = item->iffi_flg & IFFI_ENABLED;
        flags = uint8_t(iffix_item_changeable(c, record, item) && enabled ? flags | ROW_CHANGEABLE : flags & ~ROW_CHANGEABLE);
        flags = uint8_t(enabled ? flags | ROW_SENSITIVE : flags & ~ROW_SENSITIVE);
        flags = uint8_t(v && (v->iffr_flg & IFFR_LOGICAL_ATTRIBUTE) ? flags | ROW_LOGICAL : flags & ~ROW_LOGICAL);
    } else {
        // A row without a record can be neither changed nor entered. iwimsw_set_widget may open it
        // again when it lies just below the last record.
        flags &= uint8_t(~(ROW_CHANGEABLE | ROW_SENSITIVE));
    }
    if (status != r->status || ((flags ^ r->flags) & ROW_LOGICAL)) {
        r->status = status;
        // The added bit also makes flags differ from the row's own, so that a change of status by
        // itself queues the item.
        flags |= ROW_STATUS;
    }
    if (flags != r->flags || force) {
        iffix_mark_item_pending(c, item);
        // Compared before the row's flags are overwritten. For example, 0x48 becomes 0x40 when the
        // record stops being changeable; the difference 0x08 adds ROW_UPDATE, and the row ends
        // with 0x42.
        if ((flags ^ r->flags) & ROW_CHANGEABLE) flags |= ROW_UPDATE;
        r->flags = flags;
    }
    return 0;
}

// Marks the row for another look at its record. The remembered bytes stay, so iwimsw_set_widget
// can still skip decoding when the record's picture proves to be the same.
int32_t iwim_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    if (iwimrw *r = row_of(item, iwit_method_row(c, item, record, position))) r->flags |= ROW_SHOW;
    iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwim_has_pending_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    const iwimrw *r = row_of(item, iwit_method_row(c, item, record, position));
    return r && (r->flags & ROW_EDITED) ? 1 : 0;
}

// Stores the picture edited in the viewer as the record's value. Returns 0 when there was no edit
// or nothing had to be written, 1 when the change could not begin or the picture could not be
// written, and otherwise the status of the assignment.
int32_t iwim_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwimrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r || !(r->flags & ROW_EDITED)) return 0;
    r->flags &= uint8_t(~ROW_EDITED);
    ifbk *block = iffix_item_block(c, item);
    // The record is locked and its database values kept before the picture changes, so that
    // the commit compares the row with what was queried rather than with the new picture.
    if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
    ifkupd_mark_changed(c, block, record, item);
    // The row is waiting to be reloaded from its record, so the record's value wins over the
    // viewer. After a cut followed by IFMI_CLEAR_ITEM, this keeps the old picture from being
    // written over the cleared value.
    if (r->flags & ROW_SHOW) return 0;
    std::string bytes;
    if (!write_picture(c, item, *r, &bytes)) return 1;
    iffr_value *v = slot_of(record, item);
    // When the row is in step with the record and the written bytes equal the stored ones, the
    // value is not assigned again and just gets its flag.
    if (v && r->stored == v && iwim_value_holds_image(v) && v->text == bytes) {
        v->iffr_flg |= IFFR_COLUMN;
        return 0;
    }
    const int32_t status = iffrf_assign_value(c, record, 0, item, bytes.data(), bytes.size(), 4);
    // The row now remembers what it stored, so the next display finds the record unchanged and
    // need not decode again. A row that had no source before the paste is still read anew.
    r->stored = slot_of(static_cast<const ifrc_record *>(record), item);
    r->stored_bytes = bytes;
    return status;
}

// The picture was changed by the operator in the viewer: the row holds an edit to commit.
void note_edit(iwimrw &r) { r.flags |= ROW_EDITED; }

}  // namespace

// Turns a change in the viewer into a pending edit of the record. Returns 0 when the edit is
// noted, and 1 when the row has no record, the item may not be changed or the change could not
// begin.
int32_t iwim_image_changed(pifgc c, iffi_item *item, int32_t row)
{
    iwimrw *r = row_of(item, row);
    ifrc_record *record = r ? iwit_row_record(c, item, row) : nullptr;
    if (!record) return 1;
    if (!iffix_item_changeable(c, record, item)) {
        ifzmsg_issue(c, 1);
        return 1;
    }
    // Comes before note_edit, so that a refused change does not leave the row marked as edited.
    if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, iffix_item_block(c, item), record, item, 1, 1, 1))
        return 1;
    note_edit(*r);
    return 0;
}

namespace {

// Carries out an editing function on the row: 0 when done, 1 when it does not apply here, and 9006
// after a message when the viewer could not do it.
int32_t iwim_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                         const char *const *, int32_t)
{
    iwimrw *r = row_of(item, iwit_method_row(c, item, record, position));
    ut_context *tk = toolkit(c);
    const bool enabled = item->iffi_flg & IFFI_ENABLED;
    switch (code) {
    case IFMI_CLEAR_ITEM: {
        if (!record) return 1;
        ifbk *block = iffix_item_block(c, item);
        if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
        iffrf_clear_value(c, record, 0, item, 0);
        // ROW_SHOW makes the next display drop the old picture. It also stops iwim_commit_edit
        // from writing a pending edit over the value just cleared.
        iwim_invalidate_row(c, record, item, position);
        ifkupd_mark_changed(c, block, record, item);
        return 0;
    }
    case IFMI_CUT:
    case IFMI_COPY_TEXT: {
        if (!enabled || !r || !r->viewer) return 1;
        mmiv_attributes a{};
        a.mask = MMIV_SELECTION;
        mmivg(tk, r->viewer, &a);
        // Unless the whole value was chosen, the selection needs a width and a height above zero:
        // 40 by 0 is refused. The attributes start zeroed, so if the query fills nothing in, that
        // also reads as no selection.
        if (!c->whole_value && !(a.selection.width > 0 && a.selection.height > 0)) {
            ifzmsg_issue(c, 286);
            return 9006;
        }
        if ((code == IFMI_CUT ? mmivct(tk, r->viewer) : mmivps(tk, r->viewer)) != 0) {
            ifzmsg_issue(c, 288);
            return 9006;
        }
        note_edit(*r);
        iffix_mark_item_pending(c, item);
        return 0;
    }
    case IFMI_PASTE:
        if (!enabled || !r || !r->viewer) return 1;
        if (mmivcp(tk, r->viewer) != 0) {
            ifzmsg_issue(c, 291);
            return 9006;
        }
        return 0;
    case IFMI_SELECT_ALL:
        if (!enabled) return 1;
        // Lets a later cut or copy go ahead without a selection rectangle. The mark is kept in the
        // context and not in the row.
        c->whole_value = 1;
        if (!r || !r->viewer) return 1;
        mmivsa(tk, r->viewer);
        return 0;
    default:
        return 1;
    }
}

// The take-focus module's name, as its internal-error checks report it.
constexpr char iwim[] = "forms/iw/iwim";

// The position is taken as a displayed row as it stands, without the mapping through
// iwit_method_row that the record methods use.
int32_t iwim_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    const iwimrw *r = row_of(item, position);
    IFZ_CHECK(r != nullptr, iwim);
    if (!r || !r->viewer) return 1;
    return iweigv_take_focus(c, r->viewer);
}

ui_view *iwim_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwimrw *r = row_of(item, position);
    return r ? r->viewer : nullptr;
}

// Answers a property in one of three ways: the image item's own values are formatted at the end,
// listed shared ones are passed on, and other codes empty the outputs and return 9005.
int32_t iwim_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    std::string value;
    int32_t name = 0;
    switch (code) {
    case IFFI_PROP_ITEM_TYPE: value = "IMAGE", name = 4026; break;
    case IFFI_PROP_WINDOW_HANDLE: {
        ifbk *block = iffix_item_block(c, item);
        // The handle belongs to the viewer on the current record's row. Without a current record
        // or a viewer a null view is passed on.
        const int32_t row = iwit_record_row(c, item, block && block->runtime ? block->runtime->current : nullptr);
        const iwimrw *r = row_of(item, row);
        return iwit_window_handle_property(c, r ? r->viewer : nullptr, text, length, label, label_size);
    }
    case IFFI_PROP_SIZING_STYLE: {
        const iwim_data *d = data_of(item);
        // Any sizing other than zero reads as ADJUST, and an item without data reads as CROP.
        value = d && d->part.sizing ? "ADJUST" : "CROP", name = 6100;
        break;
    }
    default: {
        // A code must stand in this list to reach the shared code, so a new shared property stays
        // unknown to image items until it is added here.
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH,
                                          IFFI_PROP_HEIGHT, IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT,
                                          IFFI_PROP_HINT_TEXT, IFFI_PROP_BASE_TABLE, IFFI_PROP_UPDATEABLE,
                                          IFFI_PROP_REQUIRED, IFFI_PROP_ENABLED, IFFI_PROP_VISUAL_ATTRIBUTE,
                                          IFFI_PROP_ITEM_CANVAS, IFFI_PROP_MAX_LENGTH, IFFI_PROP_BORDER_BEVEL,
                                          IFFI_PROP_NAVIGABLE, IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD,
                                          IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED,
                                          IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED,
                                          IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_ALTERABLE_PLUS,
                                          IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        // The terminator is written just where the buffer has room for it, so callers that ignore
        // the status find an empty text instead of stale characters.
        if (text && length && *length) text[0] = '\0';
        if (length) *length = 0;
        if (label && label_size && *label_size) label[0] = '\0';
        if (label_size) *label_size = 0;
        return 9005;
    }
    }
    return iwit_property_text(c, value.c_str(), name, text, length, label, label_size);
}

int32_t iwim_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    // This list differs from the readable one. Position, item size and IFFI_PROP_DISPLAYED_PLUS
    // can be set but not read, while name, hint text and sizing style, among others, can be read
    // but not set.
    static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                      IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_UPDATEABLE,
                                      IFFI_PROP_REQUIRED, IFFI_PROP_ENABLED, IFFI_PROP_VISUAL_ATTRIBUTE,
                                      IFFI_PROP_NAVIGABLE, IFFI_PROP_POSITION, IFFI_PROP_ITEM_SIZE,
                                      IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED,
                                      IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID,
                                      IFFI_PROP_UPDATE_COLUMN, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                      IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_ALTERABLE_PLUS,
                                      IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_DISPLAYED_PLUS,
                                      IFFI_PROP_LOCK_RECORD_ON_CHANGE, IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
    for (int32_t g : generic)
        if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
    return 9005;
}

int32_t iwim_property_list(pifgc, iffih, const int32_t **codes, int32_t *count)
{
    // The array is static because the caller receives a pointer to it, which must outlive the call
    // and must not be freed.
    static const int32_t own[] = {501};
    *codes = own;
    *count = 1;
    return 0;
}

// Images need the platform's image capability.
int32_t iwim_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 64, 0) ? 0 : 1; }

// Switches the viewers directly and leaves flags and applied alone, so iwimsw_set_widget does not
// take this for a change of the row's own state.
void iwim_enable_widgets(pifgc c, iffih item)
{
    if (iwim_data *d = data_of(item))
        for (iwimrw &r : d->rows) iwit_set_sensitive(c, r.viewer, true);
}

void iwim_disable_widgets(pifgc c, iffih item)
{
    if (iwim_data *d = data_of(item))
        for (iwimrw &r : d->rows) iwit_set_sensitive(c, r.viewer, false);
}

// The viewer's events go to the item's event procedure with the row's slot.
int iwim_row_event(ut_context *tk, ui_event *event, void *data)
{
    // The data is the row's address, given to the viewer as user data when it was created.
    auto *r = static_cast<iwimrw *>(data);
    return r ? iwimeh_image_event(tk, event, &r->slot) : 0;
}

void iwimsw_set_widget(pifgc c, iffih item);

// Creates a viewer for each row that has none. On failure the viewers already made stay, and a
// later call goes on with the rest. A character platform gets no viewers and still reports
// success.
int32_t iwim_create_widgets(pifgc c, iffih item)
{
    iwim_data *d = data_of(item);
    if (!d || d->rows.empty()) return 1;
    if (character_platform(c)) return 0;
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!tk || !parent) return 1;
    // The media widgets start once for the runtime, which notes it and shuts them down with
    // its user interface.
    if (!(c->common->display_flags & ICVBAF_MEDIA_WIDGETS)) {
        if (mmmwst(tk) != 0) return 1;
        // Set after a successful start, so a failed start is tried again, while further image
        // items find the bit and skip it.
        c->common->display_flags |= ICVBAF_MEDIA_WIDGETS;
    }
    mmiv_attributes a{};
    a.mask = MMIV_QUALITY | MMIV_HIGH_QUALITY | MMIV_SECOND_SETTING | MMIV_COLOUR_MODE | MMIV_OWN_RESOLUTION;
    a.quality = d->part.quality;
    // Quality 3 additionally turns on the viewer's high quality setting; other values just pass
    // through.
    a.high_quality = d->part.quality == 3 ? 1 : 0;
    a.second_setting = d->part.second;
    a.colour_mode = 3;
    a.own_resolution = 1;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwimrw &r = d->rows[size_t(row)];
        if (r.viewer) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_ENABLED;
        v.callback = iwim_row_event;
        // The row's address stays good because iwim_load sized the rows once.
        v.user_data = &r;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        v.enabled = (item->iffi_flg & IFFI_ENABLED) ? 1 : 0;
        iwit_place_row(c, item, row, &v);
        r.viewer = mmivc(tk, parent, &v, &a);
        if (!r.viewer) return 1;
        r.slot = iw_slot{c, item, r.viewer, row};
        // Matches the state the viewer was created with, so the first redisplay sends an enable or
        // disable only if the row differs from it.
        r.applied = v.enabled ? ROW_SENSITIVE : 0;
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.viewer);
            // Records that the view is already mapped. iwimsw_set_widget compares this mark with
            // IFFI_DISPLAYED and would otherwise see a change of display state and map it again.
            item->iffi_flg |= IFFI_REFRESHED;
        }
        r.status = 0;
        ifrc_record *record = iwit_row_record(c, item, row);
        iwim_update_row(c, record, item, row, 0);
        // ROW_SHOW leaves the reading of the picture to the refresh requested after the loop.
        iwim_invalidate_row(c, record, item, row);
    }
    iwwn_mark_item_refresh(c, item);
    return 0;
}

// Takes the viewers away but keeps the rows, so that iwim_create_widgets can build them again.
int32_t iwim_destroy_widgets(pifgc c, iffih item)
{
    iwim_data *d = data_of(item);
    if (!d) return 0;
    ut_context *tk = toolkit(c);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwimrw &r = d->rows[size_t(row)];
        if (!r.viewer) continue;
        // The operator's pending picture goes into its record before the viewer goes.
        if (ifrc_record *record = iwit_row_record(c, item, row)) iwim_commit_edit(c, record, item, row);
        // The viewer must still exist here, because release_picture detaches the source and the
        // sink from it before freeing them.
        release_picture(c, r);
        // With nothing remembered, a viewer created later reads its picture afresh, even from an
        // unchanged record.
        r.stored = nullptr;
        r.stored_bytes.clear();
        if (tk) mmivd(tk, r.viewer);
        r.viewer = nullptr;
    }
    return 0;
}

int32_t iwim_free(pifgc c, iffih item)
{
    iwim_data *d = data_of(item);
    if (!d) return 0;
    // Comes before the delete, since it reaches the rows through type_data and stores pending
    // edits from them. With type_data null afterwards, a second call does nothing.
    iwim_destroy_widgets(c, item);
    delete d;
    item->type_data = nullptr;
    return 0;
}

int32_t iwim_relocate(pifgc, iffih) { return 0; }

int32_t iwim_value_length(pifgc, iffih, size_t *length)
{
    *length = 0;
    return 43;
}

// The fetch reads an image column whole, so the column takes the room of the largest value a
// fetch row can carry.
constexpr size_t kLongColumnLength = 65535;

int32_t iwim_describe_column(pifgc, iffih item, iffix_column *column)
{
    column->length = kLongColumnLength;
    column->following = 0;
    // Besides filling in the column, the call marks the item itself as holding a long value.
    item->iffi_flg |= IFFI_LONG;
    return 0;
}

// Brings every viewer into line with its record and flags. Changes are gathered in v and a, so
// each viewer gets at most one call for its view and one for its picture.
void iwimsw_set_widget(pifgc c, iffih item)
{
    iwim_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || d->rows.empty() || character_platform(c) || !d->rows[0].viewer || !tk) return;
    // Every row is shown anew and brought up to its record when the item or its block asks for
    // a full redisplay; the display state changed when the item's shown flag left its mark.
    const bool show_values = iwit_refresh_all(c, item);
    // Displayed without the refreshed mark means the views must be mapped, and the reverse means
    // unmapped. The end of the function makes the two agree, so each change is carried out once.
    const bool chg_dsp = ((item->iffi_flg & IFFI_DISPLAYED) != 0) != ((item->iffi_flg & IFFI_REFRESHED) != 0);
    const bool all_atr = show_values || chg_dsp;
    const bool check_enabled = show_values;
    const bool geometry = item->iffi_flg & IFFI_GEOMETRY_CHANGED;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwimrw &r = d->rows[size_t(row)];
        if (!r.viewer) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        bool work = all_atr || (r.flags & ROW_UPDATE);
        const bool show = show_values || (r.flags & ROW_SHOW);
        if (!record) {
            // The old picture is dropped just when a show was asked for; a row merely being
            // updated keeps it.
            if (show) {
                release_picture(c, r);
                r.stored = nullptr;
                r.stored_bytes.clear();
            }
            if (check_enabled || show) {
                r.flags &= uint8_t(~(ROW_CHANGEABLE | ROW_SENSITIVE));
                // The row just below the last record stays open, so that a new record can be
                // started there.
                if (c->common->platform_kind != kBlockMode && row > 0 && iwit_row_record(c, item, row - 1) &&
                    (item->iffi_flg & IFFI_ENABLED))
                    r.flags |= ROW_SENSITIVE;
                work = true;
            }
        } else if (check_enabled) {
            const uint8_t before = r.flags;
            iwim_update_row(c, record, item, row, 0);
            // Two differences count: what iwim_update_row changed just now, and what the viewer
            // has not been told yet. With 0x48 before and applied, and 0x40 after, the result is
            // 0x08 and the row gets work.
            if (((before ^ r.flags) | (r.flags ^ r.applied)) & (ROW_CHANGEABLE | ROW_SENSITIVE)) work = true;
        }
        ui_view_attrs v{};
        if (work) {
            if (chg_dsp) {
                if (item->iffi_flg & IFFI_DISPLAYED) uivwmp(tk, r.viewer);
                else uivwun(tk, r.viewer);
            }
            if ((r.flags ^ r.applied) & ROW_SENSITIVE) {
                v.mask |= UIVA_ENABLED;
                v.enabled = (r.flags & ROW_SENSITIVE) ? 1 : 0;
            }
        }
        // Done whether or not the row has other work, because a move or a new size concerns all
        // rows of the item.
        if (geometry) iwit_place_row(c, item, row, &v);
        mmiv_attributes a{};
        if (record && show) {
            const iffr_value *value = slot_of(static_cast<const ifrc_record *>(record), item);
            const bool holds = iwim_value_holds_image(value);
            // The same value with the same bytes and a decoded source needs no new read. This
            // saves decoding and also keeps an uncommitted edit in the viewer when an unchanged
            // record is redisplayed.
            const bool same = r.stored == value && holds && r.stored_bytes == value->text && (r.source || !holds);
            if (!same) {
                // Releases the old picture first, so the new source and sink have to be handed to
                // the viewer. They are null for a record without an image, which empties it.
                read_picture(c, item, r, value);
                a.mask |= MMIV_SOURCE | MMIV_SINK;
                a.source = r.source;
                a.sink = r.sink;
            }
            int32_t zoom = 100;
            if (d->part.sizing && r.source) {
                ui_image_source_desc sd{};
                sd.mask = UI_IMS_SIZE;
                ui_view_attrs size{};
                size.mask = UIVA_SIZE;
                if (uiimsg(tk, r.source, &sd) == 0 && uivwg(tk, r.viewer, &size) == 0)
                    zoom = iwim_zoom_for(1, sd.width, sd.height, size.width, size.height);
            }
            a.mask |= MMIV_ZOOM;
            a.zoom = zoom;
        }
        if (v.mask) uivws(tk, r.viewer, &v);
        if (a.mask) mmivs(tk, r.viewer, &a);
        // A new source replaces whatever the operator had changed in the viewer, so there is no
        // edit left to commit.
        if (a.mask & MMIV_SOURCE) r.flags &= uint8_t(~ROW_EDITED);
        r.flags &= uint8_t(~(ROW_SHOW | ROW_STATUS | ROW_UPDATE));
        r.applied = r.flags;
    }
    // Cleared after the loop, once each row with a viewer has been placed; the marks belong to the
    // item and not to a single row.
    item->iffi_flg &= ~IFFI_GEOMETRY_CHANGED;
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

// Built from a zeroed table, so entries not named here stay empty, and callers test an optional
// method before calling it.
const iffix_item_type kImageItem = [] {
    iffix_item_type t{};
    t.get_property = iwim_get_property;
    t.set_property = iwim_set_property;
    t.check_value = iwim_validate;
    t.apply_default = iwim_apply_default;
    t.copy_source_value = iwim_copy_source_value;
    t.create_widgets = iwim_create_widgets;
    t.destroy_widgets = iwim_destroy_widgets;
    t.set_widget = iwimsw_set_widget;
    t.row_widget = iwim_row_widget;
    t.take_focus = iwim_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwim_load;
    t.free = iwim_free;
    t.check_text = iwim_check_text;
    t.skip_in_query = iwit_answer_zero;
    t.do_function = iwim_do_function;
    t.commit_edit = iwim_commit_edit;
    t.has_pending_edit = iwim_has_pending_edit;
    t.not_navigable = iwim_not_navigable;
    t.invalidate_row = iwim_invalidate_row;
    t.update_row = iwim_update_row;
    t.relocate = iwim_relocate;
    t.value_length = iwim_value_length;
    t.property_list = iwim_property_list;
    t.enable_widgets = iwim_enable_widgets;
    t.disable_widgets = iwim_disable_widgets;
    t.describe_column = iwim_describe_column;
    t.put_long_value = iwim_put_long_value;
    t.get_long_value = iwim_get_long_value;
    // The table's entry has no place for the chunk observer, so the lambda calls the comparison
    // without one.
    t.compare_long_values = [](pifgc c, iffih item, const iffr_value *a, const iffr_value *b) {
        return iwim_compare_long_values(c, item, a, b);
    };
    return t;
}();

} // namespace

const iffix_item_type *iwim_methods() { return &kImageItem; }

// Null before iwim_load and after iwim_free; iwimeh_convert_image then writes without the
// compression setting.
const iwim_image_part *iwim_image_part_of(const iffi_item *item)
{
    const iwim_data *d = data_of(item);
    return d ? &d->part : nullptr;
}

bool iwim_value_holds_image(const iffr_value *value) { return value && value->present && !value->text.empty(); }

// Empties a value and makes the rows showing it forget it. Rows know values by address, so without
// this a later picture in the same place could be matched against an outdated memory of it.
int32_t iwim_value_free(pifgc c, void *, iffr_value *value)
{
    if (!iwim_value_holds_image(value)) return 0;
    // A row that shows the value forgets it; its own segments stay until it reads anew.
    for (ifbk *b = c->ifgc_cfm ? c->ifgc_cfm->blocks : nullptr; b; b = b->next == c->ifgc_cfm->blocks ? nullptr : b->next)
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next)
            if (i->kind_word == IFFI_IMAGE)
                if (iwim_data *d = data_of(i))
                    for (iwimrw &r : d->rows)
                        if (r.stored == value) r.stored = nullptr, r.stored_bytes.clear();
    value->text.clear();
    // Clearing alone usually keeps the memory reserved, and a picture can be large.
    value->text.shrink_to_fit();
    value->present = false;
    return 0;
}

uint32_t iwim_value_size(void *, const iffr_value *value)
{
    return iwim_value_holds_image(value) ? uint32_t(value->text.size()) : 0;
}

// Copies at most length bytes from offset and returns how many. With 12000 bytes stored, a read of
// 5000 at offset 10000 returns 2000, and the next one at 12000 returns 0, which ends a reading
// loop.
uint32_t iwim_value_read(pifgc, const iffr_value *value, void *buffer, uint32_t length, uint32_t offset)
{
    if (!iwim_value_holds_image(value) || offset >= value->text.size()) return 0;
    const uint32_t n = std::min<uint32_t>(length, uint32_t(value->text.size() - offset));
    std::memcpy(buffer, value->text.data() + offset, n);
    return n;
}

// Writes one piece of a picture into a value already marked present; any other value takes nothing
// and returns 0.
uint32_t iwim_value_write(pifgc, iffr_value *value, const void *bytes, uint32_t length, uint32_t offset)
{
    if (!value || !value->present) return 0;
    try {
        // A piece at offset 0 starts the value over: 3000 bytes written onto 8000 leave 3000.
        // Later pieces overwrite or extend, and a gap is filled with zeros, so 1000 bytes at 5000
        // then give 6000.
        if (offset == 0) value->text.assign(static_cast<const char *>(bytes), length);
        else {
            if (value->text.size() < size_t(offset) + length) value->text.resize(size_t(offset) + length);
            std::memcpy(value->text.data() + offset, bytes, length);
        }
    } catch (const std::bad_alloc &) {
        return length;
    }
    return length;
}

// Joins the pieces into one value for the record. The list ends at a piece with a null address; a
// null list, or one whose lengths add up to zero, clears the value.
int32_t iwim_put_long_value(pifgc c, iffi_item *item, ifrc_record *record, int32_t, const iwim_piece *pieces)
{
    size_t total = 0;
    for (const iwim_piece *p = pieces; p && p->address; ++p) total += p->length;
    if (total == 0) return iffrf_clear_value(c, record, 0, item, 6);
    std::string bytes;
    try {
        // Reserving the whole size here means that the appends below need no further memory, so
        // this is the one place where running out is handled.
        bytes.reserve(total);
    } catch (const std::bad_alloc &) {
        return 7;
    }
    for (const iwim_piece *p = pieces; p->address; ++p) bytes.append(static_cast<const char *>(p->address), p->length);
    return iffrf_assign_value(c, record, 0, item, bytes.data(), bytes.size(), 6);
}

// Hands out a new array that the caller must release with delete[]. It holds the size in four
// bytes and then the picture. Without an image it holds zeros, as many as the length passed in but
// at least one, and the length becomes 0.
int32_t iwim_get_long_value(pifgc, iffi_item *, uint8_t **buffer, uint32_t *length, const iffr_value *value)
{
    if (!iwim_value_holds_image(value)) {
        *buffer = new (std::nothrow) uint8_t[*length ? *length : 1]();
        *length = 0;
        return *buffer ? 0 : 7;
    }
    const uint32_t size = uint32_t(value->text.size());
    *buffer = new (std::nothrow) uint8_t[size_t(size) + 4];
    if (!*buffer) return 7;
    // The lowest byte goes first on every platform: 70000 is 0x11170 and is stored as 70 11 01 00,
    // and the length returned is 70004.
    for (int k = 0; k < 4; ++k) (*buffer)[k] = uint8_t(size >> (8 * k));
    std::memcpy(*buffer + 4, value->text.data(), size);
    *length = size + 4;
    return 0;
}

// Returns 0 for equal pictures and 1 for different ones, which gives no order between them. Two
// values without an image are equal.
int32_t iwim_compare_long_values(pifgc c, iffi_item *, const iffr_value *a, const iffr_value *b,
                                 void (*chunk_observer)(void *, uint32_t), void *observer_data)
{
    const bool ha = iwim_value_holds_image(a), hb = iwim_value_holds_image(b);
    if (!ha && !hb) return 0;
    if (ha != hb) return 1;
    const uint32_t size = iwim_value_size(nullptr, a);
    if (size != iwim_value_size(nullptr, b)) return 1;
    // Pictures are compared in steps of up to 5000 bytes: 12000 bytes take steps of 5000, 5000 and
    // 2000, and a final read of 0 ends the loop as equal.
    const uint32_t chunk = std::min<uint32_t>(size, 5000);
    std::vector<uint8_t> x, y;
    try {
        x.resize(chunk), y.resize(chunk);
    } catch (const std::bad_alloc &) {
        // When memory runs out the pictures count as different, since equality could not be shown.
        return 1;
    }
    for (uint32_t at = 0;;) {
        const uint32_t n = iwim_value_read(c, a, x.data(), chunk, at);
        if (n == 0) return 0;
        if (iwim_value_read(c, b, y.data(), chunk, at) != n || std::memcmp(x.data(), y.data(), n) != 0) return 1;
        // Called after each step found equal, with the number of bytes in that step.
        if (chunk_observer) chunk_observer(observer_data, n);
        at += n;
    }
}

ui_view *iwim_row_viewer(pifgc, iffi_item *item, int32_t row)
{
    const iwimrw *r = row_of(item, row);
    return r ? r->viewer : nullptr;
}

int32_t iwim_row_flags(pifgc, iffi_item *item, int32_t row)
{
    const iwimrw *r = row_of(item, row);
    // A missing row gives -1, which cannot be confused with a row whose flags are all clear.
    return r ? r->flags : -1;
}

// The zoom in percent at which the whole picture fits the viewer, or 100 without sizing. A picture
// of 800 by 600 in a viewer of 400 by 200 gives 50 across and 33 down, and the smaller, 33, is
// taken.
int32_t iwim_zoom_for(int32_t sizing, int32_t image_width, int32_t image_height, int32_t viewer_width,
                      int32_t viewer_height)
{
    if (!sizing) return 100;
    const uint32_t across = image_width > 0 ? uint32_t(viewer_width) * 100u / uint32_t(image_width) : 100u;
    const uint32_t down = image_height > 0 ? uint32_t(viewer_height) * 100u / uint32_t(image_height) : 100u;
    return int32_t(std::min(across, down));
}

// Prepares an empty segment and a sink that writes into it. On success the caller owns both and
// must destroy the sink before reading the segment; on failure both are null and the result is 1.
int32_t iwimeh_convert_image(pifgc c, iffi_item *item, const char *code, mmmm_segment **segment,
                             ui_image_sink **sink)
{
    ut_context *tk = toolkit(c);
    *sink = nullptr;
    *segment = mmmmsa(tk, 0, nullptr);
    if (!*segment) return 1;
    char format[5] = "TIFF";
    // These two codes go straight to TIFF without asking the library. Any other code is kept if
    // the library knows the format and can write it.
    if (code && std::strncmp(code, "PCXF", 4) != 0 && std::strncmp(code, "PCDF", 4) != 0) {
        mmoi_format_descriptor d{};
        if (mmoiffg(tk, code, &d) == 0) {
            if (d.write) std::memcpy(format, code, 4);
            // The descriptor is released whether or not the format can be written.
            mmoifff(tk, &d);
        }
    }
    mmoi_write_request w{};
    w.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    w.storage.kind = MMRP_SEGMENT;
    w.storage.u.segment = *segment;
    std::memcpy(w.code, format, 4);
    const iwim_image_part *part = iwim_image_part_of(item);
    // The settings record's switch asks for the format's compression.
    if (part && part->compression && std::strncmp(format, "TIFF", 4) == 0) {
        w.mask |= MMOI_WQ_CODEC;
        w.codec = MMCM_PBIT;
    }
    *sink = mmoikc(tk, &w);
    if (!*sink) {
        mmmmsf(tk, *segment);
        *segment = nullptr;
        return 1;
    }
    return 0;
}

void iw_register_media_item_types(pifgc c)
{
    iffix_register_item_type(c, IFFI_IMAGE, iwim_methods());
    iffix_register_item_type(c, IFFI_USER_AREA, iwua_methods());
    iffix_register_item_type(c, IFFI_CHART_ITEM, iwca_methods());
    iffix_register_item_type(c, IFFI_CUSTOM_CONTROL, iwvb_methods());
    iffix_register_item_type(c, IFFI_OLE_CONTAINER, iwol_methods());
}
