// OLE container items (row 12 of the item-type method table): the record's value is the
// compound-file image of one embedded object. While a row shows the record, the image lies in
// a memory segment under lock bytes, opened as a storage, and the object (the tenant) is loaded
// from it; when the object changed, commit_edit commits the storage and takes the image back
// into the record. A new record without a stored object gets an empty storage the first time a
// row shows it, so that an object can be inserted.
//
// The rows' views are drawn views that show the object's cached presentation; the container's
// pop-up menu settings are kept in the item's settings record and read from it. The item works
// only on the MS Windows 32 and Macintosh platform kinds; on every other kind it cannot be
// navigated to, its rows are never sensitive and its pop-up menu properties read "UNSUPPORTED".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ic_check.h"
#include "icvbaf.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "item_types.h"
#include "iw.h"
#include "iwed.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "mm_image.h"
#include "item_events.h"
#include "media_items.h"
#include "mm_segment.h"
#include "ole_storage.h"

namespace {

enum : uint16_t {
    ROW_ATTRIBUTES = 0x1, ROW_VALUE = 0x2, ROW_CHANGED = 0x4, ROW_STATUS = 0x8, ROW_LOGICAL = 0x10,
    ROW_CHANGEABLE = 0x20, ROW_VERB = 0x40, ROW_COMMITTING = 0x80, ROW_REPLACING = 0x100, ROW_SENSITIVE = 0x200,
    ROW_REPORTED = 0x400,
};
constexpr uint8_t kLogicalAttribute = 0x20, kChangedInPlace = 0x08;
constexpr uint32_t kLongItem = 0x10000000;

// The OLE settings record of an item.
struct iwol_settings {
    uint16_t flags = 0, applied = 0;
    uint8_t activation = 1, resize = 1, tenant_kinds = 0, tenant_setting = 1;
    uint16_t shown = 0xFF, enabled = 0xFF;
};

struct iwolrw {
    uint16_t flags = 0, applied = 0x20;
    uint8_t status = 0;
    iffi_item *item = nullptr;
    ui_view *view = nullptr;
    pifgc engine = nullptr;
    // The shown record's object: its image's bytes as shown, the lock bytes over the segment
    // that holds them, the storage opened on them and the object loaded from it.
    std::string shown;
    bool showing = false;
    ILockBytes *bytes = nullptr;
    IStorage *storage = nullptr;
    IOleObject *tenant = nullptr;
    // The object's cached presentation as a picture, and the bitmap file it is read from.
    ui_image_source *picture = nullptr;
    mmmm_segment *picture_file = nullptr;
    iw_slot slot;
};
struct iwol_data {
    iwol_settings settings;
    std::vector<iwolrw> rows;
};

iwol_data *data_of(const iffi_item *item) { return static_cast<iwol_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwolrw *row_of(iffi_item *item, int32_t position)
{
    iwol_data *d = data_of(item);
    return d && position >= 0 && size_t(position) < d->rows.size() ? &d->rows[size_t(position)] : nullptr;
}
bool ole_platform(pifgc c) { return c->common->platform_kind == 3 || c->common->platform_kind == 2; }
const iffr_value *slot_of(const ifrc_record *record, const iffi_item *item)
{
    return record && item->slot >= 0 && size_t(item->slot) < record->values.size() ? &record->values[size_t(item->slot)]
                                                                                  : nullptr;
}

uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The object's presentation stream (a marker, the format 8 of a device-independent bitmap, the
// target device, six words and the bitmap behind its length) as the bytes of a bitmap file;
// empty when it holds no such bitmap. The stream comes with the stored object: every size is
// checked against it.
std::string presentation_bitmap(const uint8_t *stream, uint32_t size)
{
    uint64_t at = 0;
    auto word = [&](uint32_t *out) {
        if (at + 4 > size) return false;
        *out = get32(stream + at);
        at += 4;
        return true;
    };
    uint32_t marker = 0, format = 0, device = 0, skip = 0, length = 0;
    if (!stream || !word(&marker) || marker != 0xFFFFFFFFu || !word(&format) || format != 8) return {};
    if (!word(&device) || device < 4 || at + (device - 4) > size) return {};
    at += device - 4;
    for (int i = 0; i < 6; ++i)
        if (!word(&skip)) return {};
    if (!word(&length) || length < 40 || at + length > size) return {};
    const uint8_t *dib = stream + at;
    const uint32_t header = get32(dib), bits = uint32_t(dib[14] | dib[15] << 8), compression = get32(dib + 16);
    uint32_t colours = get32(dib + 32);
    if (header < 40 || header > length || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return {};
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    if (colours > 256) return {};
    const uint64_t offset = 14ull + header + 4ull * colours + (compression == 3 && header == 40 ? 12 : 0);
    if (offset - 14 > length) return {};
    std::string file(14 + size_t(length), '\0');
    auto *b = reinterpret_cast<uint8_t *>(file.data());
    b[0] = 'B', b[1] = 'M';
    put32(b + 2, 14 + length);
    put32(b + 10, uint32_t(offset));
    std::memcpy(b + 14, dib, length);
    return file;
}

void release_picture(pifgc c, iwolrw &r)
{
    if (r.picture) uiimsd(toolkit(c), r.picture);
    if (r.picture_file) mmmmsf(toolkit(c), r.picture_file);
    r.picture = nullptr, r.picture_file = nullptr;
}

// The tenant's cached presentation read as a picture, for the row to draw.
void read_presentation(pifgc c, iwolrw &r)
{
    release_picture(c, r);
    uint32_t size = 0;
    const uint8_t *stream = r.tenant ? r.tenant->Presentation(&size) : nullptr;
    const std::string file = presentation_bitmap(stream, size);
    if (file.empty()) return;
    r.picture_file = mmmmsa(toolkit(c), uint32_t(file.size()), nullptr);
    if (!r.picture_file) return;
    mmmmss(toolkit(c), r.picture_file, file.data(), 0, uint32_t(file.size()));
    mmoi_read_request q{};
    q.mask = MMOI_RQ_VALID;
    q.storage.kind = MMRP_SEGMENT;
    q.storage.u.segment = r.picture_file;
    r.picture = mmoisc(toolkit(c), &q);
    if (r.view) uivwad(toolkit(c), r.view, nullptr);
}

// The row lets its object, storage and lock bytes (with the segment under them) go.
void release_object(iwolrw &r)
{
    if (r.tenant) {
        r.tenant->Close(0);
        r.tenant->Release();
    }
    iw_ole_release_storage(r.storage, r.bytes);
    r.tenant = nullptr, r.storage = nullptr, r.bytes = nullptr;
    r.shown.clear();
    r.showing = false;
}

std::string segment_bytes(pifgc c, const iwolrw &r)
{
    mmmm_segment *s = iw_ole_storage_segment(c->common, r.bytes);
    std::string out;
    if (!s) return out;
    out.resize(mmmmgs(toolkit(c), s));
    out.resize(mmmmsg(toolkit(c), s, out.data(), 0, uint32_t(out.size())));
    return out;
}

// Opens the record's image in the row, or makes an empty storage for a record without one
// (kept in the row): 0, or 1 when the storage cannot be opened or made.
int32_t open_object(pifgc c, iffi_item *item, iwolrw &r, ifrc_record *record)
{
    release_object(r);
    release_picture(c, r);
    const iffr_value *v = slot_of(record, item);
    const bool holds = iwol_value_holds_object(v);
    mmmm_segment *segment = nullptr;
    if (holds) {
        segment = mmmmsa(toolkit(c), uint32_t(v->text.size()), nullptr);
        if (!segment) return 1;
        mmmmss(toolkit(c), segment, v->text.data(), 0, uint32_t(v->text.size()));
    }
    if (iw_ole_open_storage(c->common, &segment, &r.storage, &r.bytes) != 0) {
        if (segment && !r.bytes) mmmmsf(toolkit(c), segment);
        return 1;
    }
    if (holds) {
        r.flags |= ROW_REPLACING;
        void *object = nullptr;
        if (OleLoad(r.storage, OLE_IID_OLEOBJECT, nullptr, &object) == 0) r.tenant = static_cast<IOleObject *>(object);
        r.flags &= uint16_t(~ROW_REPLACING);
        read_presentation(c, r);
        r.shown = v->text;
    } else {
        // The record's value stays empty until an object is put into the storage and
        // committed: the empty storage is the row's, ready for an insertion.
    }
    r.showing = true;
    return 0;
}

int32_t iwol_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwol_data;
    if (!d) return 7;
    if (item->canvas) {
        d->rows.resize(size_t(iwit_row_count(c, item)));
        for (iwolrw &r : d->rows) r.item = item, r.engine = c;
    }
    item->type_data = d;
    return 0;
}

int32_t iwol_validate(pifgc c, iffih item, ifrc_record *, int32_t mode) { return iwit_fire_validation(c, item, mode); }

// The definition stores no object here: a new record starts without one.
int32_t iwol_apply_default(pifgc, iffih, ifrc_record *) { return 0; }

int32_t iwol_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwolrw *r = row_of(item, position < 0 ? iwit_record_row(c, item, record) : position);
    if (!r) return 0;
    uint16_t flags = r->flags;
    uint8_t status = r->status;
    if (record) {
        const iffr_value *v = slot_of(record, item);
        status = uint8_t(iwit_row_status(record));
        flags = uint16_t(v && (v->iffr_flg & kLogicalAttribute) ? flags | ROW_LOGICAL : flags & ~ROW_LOGICAL);
        flags = uint16_t(iffix_item_changeable(c, record, item) ? flags | ROW_CHANGEABLE : flags & ~ROW_CHANGEABLE);
    } else {
        flags &= uint16_t(~ROW_CHANGEABLE);
    }
    if (status != r->status || ((flags ^ r->flags) & ROW_LOGICAL)) {
        r->status = status;
        flags |= ROW_STATUS;
    }
    if (flags != r->flags || force) {
        iffix_mark_item_pending(c, item);
        r->flags = uint16_t(flags | ROW_ATTRIBUTES);
    }
    return 0;
}

int32_t iwol_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    if (iwolrw *r = row_of(item, position < 0 ? iwit_record_row(c, item, record) : position)) r->flags |= ROW_VALUE;
    iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwol_has_pending_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    const iwolrw *r = row_of(item, position < 0 ? iwit_record_row(c, item, record) : position);
    return r && (r->flags & ROW_CHANGED) ? 1 : 0;
}

int32_t iwol_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwolrw *r = row_of(item, position < 0 ? iwit_record_row(c, item, record) : position);
    if (!r || !record || !(r->flags & ROW_CHANGED) || (r->flags & ROW_VALUE)) return 0;
    r->flags &= uint16_t(~ROW_CHANGED);
    ifbk *block = iffix_item_block(c, item);
    // Locked first, so that the commit compares the row with the object as it was queried.
    if ((record->flags & IFRC_FROM_DATABASE) && !(record->flags & IFRC_LOCKED) &&
        ifkupd_begin_change(c, block, record, item, 1, 1, 1))
        return 1;
    ifkupd_mark_changed(c, block, record, item);
    if (!r->storage) return 0;
    r->flags |= ROW_COMMITTING;
    const HRESULT committed = r->storage->Commit(0);
    r->flags &= uint16_t(~ROW_COMMITTING);
    if (committed != 0) return 1;
    r->shown = segment_bytes(c, *r);
    const int32_t status = iffrf_assign_value(c, record, 0, item, r->shown.data(), r->shown.size(), 4);
    if (status == 0)
        if (iffr_value *v = &record->values[size_t(item->slot)]) v->iffr_flg |= kChangedInPlace;
    return status;
}

int32_t iwol_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                         const char *const *, int32_t)
{
    if (code != -81) return 1;
    iwolrw *r = row_of(item, position);
    if (!r || !record) return 1;
    r->flags |= ROW_VERB;
    r->applied |= ROW_VERB;
    if (!r->storage && open_object(c, item, *r, record) != 0) return 1;
    // No object server runs on this system: a loaded object is static and refuses its verbs.
    if (r->tenant) r->tenant->DoVerb(0, nullptr, nullptr, 0, nullptr, nullptr);
    return 0;
}

constexpr char iwoltf[] = "forms/iw/iwoltf";

int32_t iwoltf_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    const iwolrw *r = row_of(item, position);
    IFZ_CHECK(r != nullptr || !data_of(item), iwoltf);
    if (!r || !r->view) return 1;
    return iweigv_take_focus(c, r->view);
}

ui_view *iwol_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwolrw *r = row_of(item, position);
    return r ? r->view : nullptr;
}

int32_t iwol_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    const iwol_data *d = data_of(item);
    if (code == 29) return iwit_property_text(c, "OLE OBJECT", 4026, text, length, label, label_size);
    if (code == 801 && d) return iwit_property_text(c, (d->settings.flags & 0x1) ? "TRUE" : "FALSE", 6400, text, length, label, label_size);
    if (code >= 802 && code <= 809 && d) {
        const int32_t n = code - 802;
        std::string value = "UNSUPPORTED";
        if (ole_platform(c)) {
            const bool shown = d->settings.shown & (1u << n), enabled = d->settings.enabled & (1u << n);
            value = !shown ? "HIDDEN" : enabled ? "ENABLED" : "DISABLED";
        }
        return iwit_property_text(c, value.c_str(), 6401 + n, text, length, label, label_size);
    }
    static const int32_t generic[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 19, 20,
                                      21, 22, 23, 25, 26, 27, 28, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43, 50, 51,
                                      52, 53, 54, 62, 63, 315, 811};
    for (int32_t g : generic)
        if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
    if (text && length && *length) text[0] = '\0';
    if (length) *length = 0;
    return 9005;
}

int32_t iwol_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t shown, int32_t enabled)
{
    iwol_data *d = data_of(item);
    if (code == 801 && d) {
        d->settings.flags = uint16_t(flag ? d->settings.flags | 0x1 : d->settings.flags & ~0x1);
        return iwwn_mark_item_refresh(c, item);
    }
    if (code >= 802 && code <= 809 && d) {
        const uint16_t bit = uint16_t(1u << (code - 802));
        if (shown) d->settings.shown = uint16_t(shown == 2 ? d->settings.shown | bit : d->settings.shown & ~bit);
        if (enabled) d->settings.enabled = uint16_t(enabled == 2 ? d->settings.enabled | bit : d->settings.enabled & ~bit);
        if (shown || enabled) {
            d->settings.flags |= 0x2;
            iwwn_mark_item_refresh(c, item);
        }
        return 0;
    }
    static const int32_t generic[] = {3,  4,  5,  6,  8,  9,  12, 13, 14, 17, 18, 26, 31, 32,  33,  34,
                                      35, 36, 37, 38, 39, 40, 41, 62, 63, 64, 305, 324, 811};
    for (int32_t g : generic)
        if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, shown, enabled);
    return 9005;
}

int32_t iwol_check_text(pifgc, iffih, const char *, size_t, int32_t) { return 0; }
int32_t iwol_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }
int32_t iwol_not_navigable(pifgc c, iffih) { return ole_platform(c) ? 0 : 1; }
int32_t iwol_skip_in_query(pifgc, iffih) { return 1; }
int32_t iwol_relocate(pifgc, iffih) { return 0; }
int32_t iwol_value_length(pifgc, iffih, size_t *length)
{
    *length = 0;
    return 43;
}
int32_t iwol_describe_column(pifgc, iffih item, iffix_column *column)
{
    column->length = 65535;
    column->following = 0;
    item->iffi_flg |= kLongItem;
    return 0;
}

void iwol_enable_widgets(pifgc c, iffih item)
{
    iwol_data *d = data_of(item);
    if (!d || !(item->iffi_flg & IFFI_ENABLED)) return;
    for (iwolrw &r : d->rows) iwit_set_sensitive(c, r.view, true);
}

void iwol_disable_widgets(pifgc c, iffih item)
{
    iwol_data *d = data_of(item);
    if (!d || !(item->iffi_flg & IFFI_ENABLED)) return;
    for (iwolrw &r : d->rows) iwit_set_sensitive(c, r.view, false);
}

// The containers' event procedure: an expose draws the object's presentation from the view's
// top left corner; the rest goes to the item-event procedures.
int iwol_event_proc(ut_context *tk, ui_event *event, void *data)
{
    auto *r = static_cast<iwolrw *>(data);
    if (!r) return 0;
    if (event->word[0] != UIEV_EXPOSE) return iw_ole_item_event(tk, event, &r->slot);
    if (r->picture) uioim(tk, r->picture, nullptr, nullptr, nullptr);
    return 0;
}

int32_t iwol_create_widgets(pifgc c, iffih item)
{
    iwol_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwolrw &r = d->rows[size_t(row)];
        if (r.view) continue;
        ui_view_attrs v{};
        v.mask = 0x1;
        v.callback = iwol_event_proc;
        v.user_data = &r;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= 0x40000000;
        v.event_mask = 0xF;
        iwit_place_row(c, item, row, &v);
        r.flags = 0, r.status = 0;
        r.applied = 0x20 | ROW_SENSITIVE;
        ui_drawn_attrs a{};
        r.view = uidnc(tk, parent, &v, &a);
        if (!r.view) return 1;
        r.slot = iw_slot{c, item, r.view, row};
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            item->iffi_flg |= IFFI_REFRESHED;
        }
        ifrc_record *record = iwit_row_record(c, item, row);
        iwol_update_row(c, record, item, row, 0);
        iwol_invalidate_row(c, record, item, row);
    }
    iwwn_mark_item_refresh(c, item);
    return 0;
}

int32_t iwol_destroy_widgets(pifgc c, iffih item)
{
    iwol_data *d = data_of(item);
    if (!d) return 0;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwolrw &r = d->rows[size_t(row)];
        if (ifrc_record *record = iwit_row_record(c, item, row)) iwol_commit_edit(c, record, item, row);
        release_object(r);
        release_picture(c, r);
        if (!r.view || !toolkit(c)) continue;
        ui_view_attrs v{};
        v.mask = 0x1;
        v.callback = iwol_event_proc;
        uivws(toolkit(c), r.view, &v);
        uivwd(toolkit(c), r.view);
        r.view = nullptr;
    }
    return 0;
}

int32_t iwol_free(pifgc c, iffih item)
{
    iwol_data *d = data_of(item);
    if (!d) return 0;
    iwol_destroy_widgets(c, item);
    delete d;
    item->type_data = nullptr;
    return 0;
}

void iwolsw_set_widget(pifgc c, iffih item)
{
    iwol_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || d->rows.empty() || !d->rows[0].view || !tk) return;
    const bool refresh = iwit_refresh_all(c, item);
    const bool chg_dsp = ((item->iffi_flg & IFFI_DISPLAYED) != 0) != ((item->iffi_flg & IFFI_REFRESHED) != 0);
    const bool geometry = item->iffi_flg & IFFI_GEOMETRY_CHANGED;
    const bool query = iwit_query_mode(c, item);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwolrw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        const bool value = refresh || (r.flags & ROW_VALUE);
        const bool attributes = refresh || chg_dsp || (r.flags & ROW_ATTRIBUTES);
        if (record && iffix_item_changeable(c, record, item)) r.flags |= ROW_CHANGEABLE;
        if (attributes && chg_dsp) {
            if (item->iffi_flg & IFFI_DISPLAYED) uivwmp(tk, r.view);
            else uivwun(tk, r.view);
        }
        ui_view_attrs v{};
        if (geometry) iwit_place_row(c, item, row, &v);
        if (!record) {
            if (value) release_object(r), release_picture(c, r);
        } else if (value) {
            const iffr_value *slot = slot_of(record, item);
            const bool same = r.showing && (iwol_value_holds_object(slot) ? slot->text == r.shown : r.shown.empty());
            if (!same) open_object(c, item, r, record);
        }
        // The container is sensitive where the platform has containers, outside enter-query
        // mode, while the record may change.
        const bool sensitive = !query && ole_platform(c) && (r.flags & ROW_CHANGEABLE);
        if (sensitive != bool(r.applied & ROW_SENSITIVE)) {
            v.mask |= 0x1000;
            v.enabled = sensitive ? 1 : 0;
            r.applied = uint16_t(sensitive ? r.applied | ROW_SENSITIVE : r.applied & ~ROW_SENSITIVE);
        }
        if (v.mask) uivws(tk, r.view, &v);
        r.flags &= uint16_t(~(ROW_ATTRIBUTES | ROW_VALUE | ROW_STATUS));
    }
    d->settings.applied = uint16_t((d->settings.applied & ~0x1) | (d->settings.flags & 0x1));
    d->settings.flags &= uint16_t(~0x2);
    item->iffi_flg &= ~IFFI_GEOMETRY_CHANGED;
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

const iffix_item_type kOleItem = [] {
    iffix_item_type t{};
    t.get_property = iwol_get_property;
    t.set_property = iwol_set_property;
    t.check_value = iwol_validate;
    t.default_value = iwol_apply_default;
    t.copy_value = [](pifgc c, iffih item, ifrc_record *record, int32_t flag) {
        iwit_copy_source_value(c, record, item, flag);
    };
    t.create_widgets = iwol_create_widgets;
    t.destroy_widgets = iwol_destroy_widgets;
    t.set_widget = iwolsw_set_widget;
    t.row_widget = iwol_row_widget;
    t.take_focus = iwoltf_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwol_load;
    t.free = iwol_free;
    t.check_text = iwol_check_text;
    t.skip_in_query = iwol_skip_in_query;
    t.do_function = iwol_do_function;
    t.commit_edit = iwol_commit_edit;
    t.has_pending_edit = iwol_has_pending_edit;
    t.not_navigable = iwol_not_navigable;
    t.invalidate_row = iwol_invalidate_row;
    t.update_row = iwol_update_row;
    t.relocate = iwol_relocate;
    t.value_length = iwol_value_length;
    t.property_list = iwol_property_list;
    t.enable_widgets = iwol_enable_widgets;
    t.disable_widgets = iwol_disable_widgets;
    t.describe_column = iwol_describe_column;
    return t;
}();

} // namespace

const iffix_item_type *iwol_methods() { return &kOleItem; }

bool iwol_value_holds_object(const iffr_value *value) { return value && value->present && !value->text.empty(); }

int32_t iwol_value_free(pifgc c, void *, iffr_value *value)
{
    if (!iwol_value_holds_object(value)) return 0;
    value->text.clear();
    value->present = false;
    (void)c;
    return 0;
}

uint32_t iwol_value_size(void *, const iffr_value *value)
{
    return iwol_value_holds_object(value) ? uint32_t(value->text.size()) : 0;
}

uint32_t iwol_value_read(pifgc, const iffr_value *value, void *buffer, uint32_t length, uint32_t offset)
{
    if (!iwol_value_holds_object(value) || offset >= value->text.size()) return 0;
    const uint32_t n = std::min<uint32_t>(length, uint32_t(value->text.size() - offset));
    std::memcpy(buffer, value->text.data() + offset, n);
    return n;
}

uint32_t iwol_value_write(pifgc, iffr_value *value, const void *bytes, uint32_t length, uint32_t offset)
{
    if (!value || !value->present) return length;
    if (offset == 0) value->text.clear();
    if (value->text.size() < size_t(offset) + length) value->text.resize(size_t(offset) + length);
    std::memcpy(value->text.data() + offset, bytes, length);
    return length;
}

int32_t iwol_put_long_value(pifgc c, iffi_item *item, ifrc_record *record, int32_t, const iwim_piece *pieces)
{
    size_t total = 0;
    for (const iwim_piece *p = pieces; p && p->address; ++p) total += p->length;
    if (total == 0) return iffrf_clear_value(c, record, 0, item, 6);
    std::string bytes;
    for (const iwim_piece *p = pieces; p->address; ++p) bytes.append(static_cast<const char *>(p->address), p->length);
    const int32_t status = iffrf_assign_value(c, record, 0, item, bytes.data(), bytes.size(), 6);
    iwol_invalidate_row(c, record, item, -1);
    return status;
}

int32_t iwol_get_long_value(pifgc c, iffi_item *item, uint8_t **buffer, uint32_t *length, const iffr_value *value)
{
    return iwim_get_long_value(c, item, buffer, length, value);
}

int32_t iwol_compare_long_values(pifgc c, iffi_item *item, const iffr_value *a, const iffr_value *b,
                                 void (*chunk_observer)(void *, uint32_t), void *observer_data)
{
    return iwim_compare_long_values(c, item, a, b, chunk_observer, observer_data);
}

IStorage *iwol_row_storage(pifgc, iffi_item *item, int32_t row)
{
    const iwolrw *r = row_of(item, row);
    return r ? r->storage : nullptr;
}

IOleObject *iwol_row_tenant(pifgc, iffi_item *item, int32_t row)
{
    const iwolrw *r = row_of(item, row);
    return r ? r->tenant : nullptr;
}

int32_t iwol_object_changed(pifgc c, iffi_item *item, int32_t row)
{
    iwolrw *r = row_of(item, row);
    if (!r) return 1;
    r->flags |= ROW_CHANGED | ROW_REPORTED;
    iffix_mark_item_pending(c, item);
    return 0;
}
