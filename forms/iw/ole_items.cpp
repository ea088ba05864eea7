// OLE container items (row 12 of the item-type method table): the record's value is the
// compound-file image of one embedded object. Every displayed row is an OLE container view of
// the toolkit's container library. While a row shows the record, the image is opened as a
// storage in memory, given to the row's container, and the object (the container's tenant) is
// loaded from it; the container draws the object's presentation. When the object changed,
// commit_edit has the container save the tenant into the storage and takes the storage's image
// back into the record. A new record without a stored object gets an empty storage the first
// time a row shows it, so that an object can be inserted.
//
// The item works only on the MS Windows 32 and Macintosh platform kinds; on every other kind it
// cannot be navigated to, its rows are never sensitive and its pop-up menu properties read
// "UNSUPPORTED".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ca_check.h"
#include "icvbaf.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "item_types.h"
#include "iw.h"
#include "kestrum.h"
#include "kolvane.h"
#include "item_events.h"
#include "media_items.h"

namespace {

enum : uint16_t {
    ROW_ATTRIBUTES = 0x1, ROW_VALUE = 0x2, ROW_CHANGED = 0x4, ROW_STATUS = 0x8, ROW_LOGICAL = 0x10,
    ROW_CHANGEABLE = 0x20, ROW_VERB = 0x40, ROW_COMMITTING = 0x80, ROW_REPLACING = 0x100, ROW_SENSITIVE = 0x200,
    ROW_REPORTED = 0x400,
};
constexpr uint32_t kStorageMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The OLE settings record of an item. Of it the definition stores only the pop-up switch (bit
// 0x1 of the item's type flags): every kind of object may be inserted, and the container keeps
// its own activation and resize styles.
struct iwol_settings {
    uint16_t flags = 0, applied = 0;
    uint8_t activation = 2, resize = 1, tenant_kinds = 7, tenant_setting = 1;
    uint16_t shown = 0xFF, enabled = 0xFF;
};
// The settings' flags: the pop-up switch (in the applied flags too: the menu shown) and what
// changed since the containers were last given the settings.
enum : uint16_t {
    IWOL_SHOW_POPUP = 0x1, IWOL_MENU_CHANGED = 0x2, IWOL_ACTIVATION_CHANGED = 0x10, IWOL_RESIZE_CHANGED = 0x20,
    IWOL_KINDS_CHANGED = 0x40, IWOL_TENANT_CHANGED = 0x80,
};

struct iwolrw {
    uint16_t flags = 0, applied = 0x20;
    uint8_t status = 0;
    iffi_item *item = nullptr;
    ui_view *view = nullptr;
    pifgc engine = nullptr;
    // The shown record's object: its image's bytes as shown and the storage in memory opened
    // on them, which the row's container holds.
    std::string shown;
    bool showing = false;
    IStorage *storage = nullptr;
    iw_slot slot;
};
struct iwol_data {
    iwol_settings settings;
    std::vector<iwolrw> rows;
};

iwol_data *data_of(const iffi_item *item) { return static_cast<iwol_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwolrw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwol_data>(item, position); }
bool ole_platform(pifgc c) { return c->common->platform_kind == ICPL_WINDOWS || c->common->platform_kind == ICPL_MAC; }
const iffr_value *slot_of(const ifrc_record *record, const iffi_item *item)
{
    return record && item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size() ? &record->values[size_t(item->iffi_fdn)]
                                                                                  : nullptr;
}

uidc_tenant *tenant_of(pifgc c, const iwolrw &r)
{
    uidc_tenant *tenant = nullptr;
    if (r.view && toolkit(c)) uidcgt(toolkit(c), r.view, &tenant);
    return tenant;
}

std::vector<uidc_menu_item> menu_of(const iwol_settings &s) { return iw_ole_menu_entries(s.shown, s.enabled); }

// The container attribute record for the parts given (0x2 activation, 0x4 resize, 0x8 kinds,
// 0x10 pop-up switch, 0x20 entries); the entries live in menu.
uidc_attrs container_attrs(const iwol_settings &s, uint32_t parts, std::vector<uidc_menu_item> &menu, bool popup)
{
    uidc_attrs a{};
    a.mask = parts;
    a.activationstyle = s.activation;
    a.resizestyle = s.resize;
    a.tenanttypes = s.tenant_kinds == 7 ? 15 : s.tenant_kinds;
    a.showpopup = popup ? 1 : 0;
    if (parts & 0x20) {
        menu = menu_of(s);
        a.mitemcnt = int32_t(menu.size());
        a.mitemarr = menu.data();
    }
    return a;
}

// The row lets its object and storage go: the tenant leaves the container and is destroyed,
// and the container keeps no storage.
void release_object(pifgc c, iwolrw &r)
{
    ut_context *tk = toolkit(c);
    if (uidc_tenant *tenant = tenant_of(c, r)) {
        r.flags |= ROW_REPLACING;
        uidctdc(tk, tenant);
        uidctd(tk, tenant);
        r.flags &= uint16_t(~ROW_REPLACING);
    }
    if (r.view && tk) {
        uidc_attrs none{};
        none.mask = 0x1;
        uidcs(tk, r.view, &none);
    }
    if (r.storage) r.storage->Release();
    r.storage = nullptr;
    r.shown.clear();
    r.showing = false;
}

// The image of the row's storage as it now stands.
std::string storage_bytes(const iwolrw &r)
{
    void *bytes = nullptr;
    size_t size = 0;
    std::string out;
    if (r.storage && win_stg_image(r.storage, &bytes, &size) == S_OK) out.assign(static_cast<const char *>(bytes), size);
    std::free(bytes);
    return out;
}

// Opens the record's image in the row's container and loads its object, or gives the container
// an empty storage for a record without one: 0, or 1 when the storage cannot be opened or made
// (the row then shows no object).
int32_t open_object(pifgc c, iffi_item *item, iwolrw &r, ifrc_record *record)
{
    release_object(c, r);
    ut_context *tk = toolkit(c);
    const iffr_value *v = slot_of(record, item);
    const bool holds = iwol_value_holds_object(v);
    if (win_stg_open_memory(holds ? v->text.data() : nullptr, holds ? v->text.size() : 0, kStorageMode, &r.storage) !=
        S_OK)
        return 1;
    uidc_attrs given{};
    given.mask = 0x1;
    given.storage = r.storage;
    if (r.view) uidcs(tk, r.view, &given);
    if (holds && r.view) {
        // A stored image without an object the container knows stays in the record as it is;
        // the row shows it empty.
        uidc_tenant_attrs load{};
        load.mask = 0x2 | 0x80;
        load.storage = r.storage;
        load.reload = 1;
        r.flags |= ROW_REPLACING;
        uidc_tenant *tenant = nullptr;
        uidctc(tk, r.view, &load, &tenant);
        r.flags &= uint16_t(~ROW_REPLACING);
        r.shown = v->text;
    }
    if (r.view) uivwad(tk, r.view, nullptr);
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
    if (const iffi_type_definition *t = item->type_definition; t && (t->flags & 0x1))
        d->settings.flags |= IWOL_SHOW_POPUP;
    item->type_data = d;
    return 0;
}

int32_t iwol_validate(pifgc c, iffih item, ifrc_record *, int32_t mode) { return iwit_fire_validation(c, item, mode); }

// The definition stores no object here: a new record starts without one.
int32_t iwol_apply_default(pifgc, iffih, ifrc_record *) { return 0; }

int32_t iwol_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwolrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r) return 0;
    uint16_t flags = r->flags;
    uint8_t status = r->status;
    if (record) {
        const iffr_value *v = slot_of(record, item);
        status = uint8_t(iwit_row_status(record));
        flags = uint16_t(v && (v->iffr_flg & IFFR_LOGICAL_ATTRIBUTE) ? flags | ROW_LOGICAL : flags & ~ROW_LOGICAL);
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
    if (iwolrw *r = row_of(item, iwit_method_row(c, item, record, position))) r->flags |= ROW_VALUE;
    iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwol_has_pending_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    const iwolrw *r = row_of(item, iwit_method_row(c, item, record, position));
    return r && (r->flags & ROW_CHANGED) ? 1 : 0;
}

int32_t iwol_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwolrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r || !record || !(r->flags & ROW_CHANGED) || (r->flags & ROW_VALUE)) return 0;
    r->flags &= uint16_t(~ROW_CHANGED);
    ifbk *block = iffix_item_block(c, item);
    // Locked first, so that the commit compares the row with the object as it was queried.
    if ((record->flags & IFRC_FROM_DATABASE) && !(record->flags & IFRC_LOCKED) &&
        ifkupd_begin_change(c, block, record, item, 1, 1, 1))
        return 1;
    ifkupd_mark_changed(c, block, record, item);
    if (!r->storage || !r->view) return 0;
    // The container writes its tenant into the storage and commits it; the storage's image is
    // then the record's value.
    r->flags |= ROW_COMMITTING;
    ut_context *tk = toolkit(c);
    if (uidc_tenant *tenant = tenant_of(c, *r)) uidctup(tk, tenant);
    const int committed = uidccom(tk, r->view);
    r->flags &= uint16_t(~ROW_COMMITTING);
    if (committed != 0) return 1;
    r->shown = storage_bytes(*r);
    const int32_t status = iffrf_assign_value(c, record, 0, item, r->shown.data(), r->shown.size(), 4);
    if (status == 0)
        if (iffr_value *v = &record->values[size_t(item->iffi_fdn)]) v->iffr_flg |= IFFR_COLUMN;
    return status;
}

int32_t iwol_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                         const char *const *, int32_t)
{
    if (code != IFMI_VALIDATE)
        return 1;
    iwolrw *r = row_of(item, position);
    if (!r || !record) return 1;
    r->flags |= ROW_VERB;
    r->applied |= ROW_VERB;
    if (!tenant_of(c, *r) && open_object(c, item, *r, record) != 0) return 1;
    // No object server runs on this system: a loaded object is static and refuses its verbs,
    // which the container reports.
    if (uidc_tenant *tenant = tenant_of(c, *r)) uidctdv(toolkit(c), tenant, 0);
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
    if (code == IFFI_PROP_ITEM_TYPE)
        return iwit_property_text(c, "OLE OBJECT", 4026, text, length, label, label_size);
    if (code == IFFI_PROP_SHOW_POPUPMENU && d)
        return iwit_property_text(c, (d->settings.flags & IWOL_SHOW_POPUP) ? "TRUE" : "FALSE", 6400, text, length,
                                  label, label_size);
    if (code >= IFFI_PROP_POPUPMENU_CUT_ITEM && code <= IFFI_PROP_POPUPMENU_OBJECT_ITEM && d) {
        const int32_t n = code - IFFI_PROP_POPUPMENU_CUT_ITEM;
        if (!ole_platform(c)) return iwit_property_text(c, "UNSUPPORTED", 6401 + n, text, length, label, label_size);
        // The entry as the container of the current record's row offers it; without that row
        // there is no container to ask.
        ifbk *block = iffix_item_block(c, item);
        const auto *current = block && block->runtime ? static_cast<const ifrc_record *>(block->runtime->current) : nullptr;
        const iwolrw *r = current ? row_of(item, iwit_record_row(c, item, current)) : nullptr;
        uidc_attrs a{};
        a.mask = 0x20;
        if (!r || !r->view || uidcg(toolkit(c), r->view, &a) != 0) {
            uidcf(toolkit(c), &a);
            return 1;
        }
        bool shown = false, enabled = false;
        for (int32_t k = 0; k < a.mitemcnt; ++k)
            if (a.mitemarr[k].id == 10001 + n) shown = !a.mitemarr[k].hidden, enabled = a.mitemarr[k].enabled != 0;
        uidcf(toolkit(c), &a);
        return iwit_property_text(c, !shown ? "HIDDEN" : enabled ? "ENABLED" : "DISABLED", 6401 + n, text, length,
                                  label, label_size);
    }
    if (code == IFFI_PROP_OLE_IUNKNOWN_PTR) {
        // OLE_IUNKNOWN_PTR: the current record's object as the handle number the built-ins give
        // (399 without an object, 403 when it gives no interface).
        std::string handle;
        if (iweigv_ole_interface_text(c, item, &handle) != 0) return 1;
        return iwit_property_text(c, handle.c_str(), 6409, text, length, label, label_size);
    }
    static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_RING_POSITION, IFFI_PROP_X_POS, IFFI_PROP_Y_POS,
                                      IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT, IFFI_PROP_ENTERABLE, IFFI_PROP_DISPLAYED,
                                      IFFI_PROP_AUTO_HINT, IFFI_PROP_HINT_TEXT, IFFI_PROP_BASE_TABLE,
                                      IFFI_PROP_PRIMARY_KEY, IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE,
                                      IFFI_PROP_REQUIRED, IFFI_PROP_ENABLED, IFFI_PROP_VISUAL_ATTRIBUTE,
                                      IFFI_PROP_BLOCK_NAME, IFFI_PROP_ITEM_CANVAS, IFFI_PROP_DATATYPE,
                                      IFFI_PROP_MAX_LENGTH, IFFI_PROP_AUTO_NAVIGATE, IFFI_PROP_BORDER_BEVEL,
                                      IFFI_PROP_NAVIGABLE, IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD,
                                      IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED,
                                      IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID,
                                      IFFI_PROP_UPDATE_COLUMN, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                      IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_RECORDS_DISPLAYED,
                                      IFFI_PROP_NEXTITEM, IFFI_PROP_PREVIOUSITEM, IFFI_PROP_PAGE,
                                      IFFI_PROP_DISPLAY_WIDTH, IFFI_PROP_DATABASE_VALUE, IFFI_PROP_ALTERABLE_PLUS,
                                      IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_ITEM_DEFAULT_VALUE,
                                      IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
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
    if (code == IFFI_PROP_SHOW_POPUPMENU && d) {
        d->settings.flags = uint16_t(flag ? d->settings.flags | IWOL_SHOW_POPUP : d->settings.flags & ~IWOL_SHOW_POPUP);
        return iwwn_mark_item_refresh(c, item);
    }
    if (code >= IFFI_PROP_POPUPMENU_CUT_ITEM && code <= IFFI_PROP_POPUPMENU_OBJECT_ITEM && d) {
        const uint16_t bit = uint16_t(1u << (code - IFFI_PROP_POPUPMENU_CUT_ITEM));
        if (shown) d->settings.shown = uint16_t(shown == 2 ? d->settings.shown | bit : d->settings.shown & ~bit);
        if (enabled) d->settings.enabled = uint16_t(enabled == 2 ? d->settings.enabled | bit : d->settings.enabled & ~bit);
        if (shown || enabled) {
            d->settings.flags |= IWOL_MENU_CHANGED;
            iwwn_mark_item_refresh(c, item);
        }
        return 0;
    }
    static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                      IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_PRIMARY_KEY,
                                      IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_ENABLED,
                                      IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_NAVIGABLE, IFFI_PROP_POSITION,
                                      IFFI_PROP_ITEM_SIZE, IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY,
                                      IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED,
                                      IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                      IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_ALTERABLE_PLUS,
                                      IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_DISPLAYED_PLUS,
                                      IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                      IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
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
    item->iffi_flg |= IFFI_LONG;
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

// The containers' event procedure: what the container does not handle itself goes to the
// item-event procedures; while the row itself replaces the object, the container's reports of
// it are the row's own doing.
int iwol_event_proc(ut_context *tk, ui_event *event, void *data)
{
    auto *r = static_cast<iwolrw *>(data);
    if (!r || (r->flags & ROW_REPLACING)) return 0;
    return iw_ole_item_event(tk, event, &r->slot);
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
        v.mask = UIVA_CALLBACK;
        v.callback = iwol_event_proc;
        v.user_data = &r;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        iwit_place_row(c, item, row, &v);
        r.flags = 0, r.status = 0;
        r.applied = 0x20 | ROW_SENSITIVE;
        std::vector<uidc_menu_item> menu;
        const uidc_attrs a =
            container_attrs(d->settings, 0x2 | 0x4 | 0x8 | 0x10 | 0x20, menu, d->settings.flags & IWOL_SHOW_POPUP);
        r.view = uidcc(tk, parent, &v, &a);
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
        release_object(c, r);
        if (!r.view || !toolkit(c)) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK;
        v.callback = iwol_event_proc;
        uivws(toolkit(c), r.view, &v);
        uivwd(toolkit(c), r.view);
        if (c->pending_focus_view == r.view) c->pending_focus_view = nullptr;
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
    // The container parts the settings changed: the pop-up switch always, the entries and the
    // styles and kinds when their flags say so.
    const uint16_t f = d->settings.flags;
    const uint32_t parts = 0x10 | (f & IWOL_MENU_CHANGED ? 0x20 : 0) | (f & IWOL_ACTIVATION_CHANGED ? 0x2 : 0) |
                           (f & IWOL_RESIZE_CHANGED ? 0x4 : 0) | (f & IWOL_KINDS_CHANGED ? 0x8 : 0);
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
            if (value) release_object(c, r);
        } else if (value) {
            const iffr_value *slot = slot_of(record, item);
            const bool same = r.showing && (iwol_value_holds_object(slot) ? slot->text == r.shown : r.shown.empty());
            if (!same) open_object(c, item, r, record);
        }
        // The container is sensitive where the platform has containers, outside enter-query
        // mode, while the record may change.
        const bool sensitive = !query && ole_platform(c) && (r.flags & ROW_CHANGEABLE);
        if (sensitive != bool(r.applied & ROW_SENSITIVE)) {
            v.mask |= UIVA_ENABLED;
            v.enabled = sensitive ? 1 : 0;
            r.applied = uint16_t(sensitive ? r.applied | ROW_SENSITIVE : r.applied & ~ROW_SENSITIVE);
        }
        if (v.mask) uivws(tk, r.view, &v);
        // A container that is not sensitive offers no pop-up menu.
        std::vector<uidc_menu_item> menu;
        const uidc_attrs a = container_attrs(d->settings, parts, menu, sensitive && (f & IWOL_SHOW_POPUP));
        uidcs(tk, r.view, &a);
        r.flags &= uint16_t(~(ROW_ATTRIBUTES | ROW_VALUE | ROW_STATUS));
    }
    d->settings.applied = uint16_t((d->settings.applied & ~IWOL_SHOW_POPUP) | (d->settings.flags & IWOL_SHOW_POPUP));
    d->settings.flags &= uint16_t(~(IWOL_MENU_CHANGED | IWOL_ACTIVATION_CHANGED | IWOL_RESIZE_CHANGED |
                                    IWOL_KINDS_CHANGED | IWOL_TENANT_CHANGED));
    item->iffi_flg &= ~IFFI_GEOMETRY_CHANGED;
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

const iffix_item_type kOleItem = [] {
    iffix_item_type t{};
    t.get_property = iwol_get_property;
    t.set_property = iwol_set_property;
    t.check_value = iwol_validate;
    t.apply_default = iwol_apply_default;
    t.copy_source_value = [](pifgc c, iffih item, ifrc_record *record, int32_t flag) {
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
    t.put_long_value = iwol_put_long_value;
    t.get_long_value = iwol_get_long_value;
    t.compare_long_values = [](pifgc c, iffih item, const iffr_value *a, const iffr_value *b) {
        return iwol_compare_long_values(c, item, a, b);
    };
    return t;
}();

} // namespace

std::vector<uidc_menu_item> iw_ole_menu_entries(uint16_t menu_mask, uint16_t enabled_mask)
{
    // Only the offered entries, in the container's order: 10001 to 10004, 10006 and 10007, then
    // 10005 and 10008, with a separator between groups that both have members.
    std::vector<uidc_menu_item> menu;
    auto command = [&](int32_t bit) {
        if ((menu_mask >> bit) & 1) menu.push_back({0xF, 1, int16_t(10001 + bit), 0, (enabled_mask >> bit) & 1 ? 1 : 0});
    };
    auto separator = [&]() { menu.push_back({0x1, 2, 0, 0, 1}); };
    for (int32_t bit = 0; bit < 4; ++bit) command(bit);
    if ((menu_mask & 0x0F) && (menu_mask & 0xF0)) separator();
    command(5);
    command(6);
    if ((menu_mask & 0x60) && (menu_mask & 0x90)) separator();
    command(4);
    command(7);
    return menu;
}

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

uidc_tenant *iwol_row_tenant(pifgc c, iffi_item *item, int32_t row)
{
    const iwolrw *r = row_of(item, row);
    return r ? tenant_of(c, *r) : nullptr;
}

bool iwol_row_busy(iffi_item *item, int32_t row)
{
    const iwolrw *r = row_of(item, row);
    return r && (r->flags & (ROW_COMMITTING | ROW_REPLACING));
}

int32_t iwol_object_changed(pifgc c, iffi_item *item, int32_t row)
{
    iwolrw *r = row_of(item, row);
    if (!r) return 1;
    r->flags |= ROW_CHANGED | ROW_REPORTED;
    iffix_mark_item_pending(c, item);
    return 0;
}
