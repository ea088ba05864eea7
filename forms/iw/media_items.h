// The media and embedded item types in the engine's item-type method table: image items (iwim,
// row 4), user areas (iwua, row 10), chart items (iwca, row 11), custom controls (iwvb, row 3)
// and OLE container items (iwol, row 12), each keeping one row record per displayed record of
// its block with that row's view.
//
// Registration: iw_register_media_item_types. Image items: iwim_* (type methods and the long
// value routines the record's value is read, written, stored and compared through),
// iwimsw_set_widget, iwimeh_convert_image. User areas: iwua_*, iwuasw_set_widget. Charts:
// iwca_*, iwcasw_set_widget. Custom controls: iwvb_*, iwvbsw_set_widget, the property
// interface ifdb_stub_*. OLE container items: iwol_*, iwolsw_set_widget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iffix.h"

struct ui_view;
struct ui_image_source;
struct ui_image_sink;
struct mmmm_segment;

// Puts the media item types into the engine's method table.
void iw_register_media_item_types(pifgc c);
const iffix_item_type *iwim_methods();
const iffix_item_type *iwua_methods();

// ---- image items (row 4)
// The image part of an item as the type reads it from its stored type part: the sizing style
// (the type part's flag word: 0 CROP, nonzero ADJUST), the display quality (its mnemonic word),
// the second display setting (its query length) and the compression switch of the settings
// record (its case restriction, bit 0).
struct iwim_image_part {
    int32_t sizing = 0, quality = 0, second = 0, compression = 0;
};
const iwim_image_part *iwim_image_part_of(const iffi_item *item);

// The record's image value: the bytes of one image file, held in the item's value slot; a slot
// holds an image when it has bytes.
bool iwim_value_holds_image(const iffr_value *value);
int32_t iwim_value_free(pifgc c, void *unused, iffr_value *value);
uint32_t iwim_value_size(void *unused, const iffr_value *value);
uint32_t iwim_value_read(pifgc c, const iffr_value *value, void *buffer, uint32_t length, uint32_t offset);
uint32_t iwim_value_write(pifgc c, iffr_value *value, const void *bytes, uint32_t length, uint32_t offset);
// A value given as pieces (address and length, ended by a null address): stored as the record's
// image (none or a total of 0 clears it); 0, 7 out of memory, or the store's answer.
using iwim_piece = iffix_piece;
int32_t iwim_put_long_value(pifgc c, iffi_item *item, ifrc_record *record, int32_t position, const iwim_piece *pieces);
// The value behind a 4-byte little-endian count in a buffer the caller owns afterwards (freed
// with delete[]); an empty value gives a zeroed buffer of the length given and length 0.
int32_t iwim_get_long_value(pifgc c, iffi_item *item, uint8_t **buffer, uint32_t *length, const iffr_value *value);
// 0 equal, 1 different; chunk sizes read are reported to the observer when one is given.
int32_t iwim_compare_long_values(pifgc c, iffi_item *item, const iffr_value *a, const iffr_value *b,
                                 void (*chunk_observer)(void *, uint32_t) = nullptr, void *observer_data = nullptr);
// The row's viewer (none when the record is not displayed) and the row's flags (-1 no row).
ui_view *iwim_row_viewer(pifgc c, iffi_item *item, int32_t row);
int32_t iwim_row_flags(pifgc c, iffi_item *item, int32_t row);
// The zoom a picture of the size takes in a viewer of the size under the sizing style.
int32_t iwim_zoom_for(int32_t sizing, int32_t image_width, int32_t image_height, int32_t viewer_width,
                      int32_t viewer_height);
// The sink that writes a picture read in the format into a new segment: formats that cannot be
// written (PCX, Photo CD and those the image library cannot write) become TIFF; 0 or 1.
int32_t iwimeh_convert_image(pifgc c, iffi_item *item, const char *code, mmmm_segment **segment,
                             ui_image_sink **sink);
// An image file read into the current record's picture, and the picture written into a file,
// in the named format (a four-character code; any other text: the library finds the file's, and
// TIFF is written): 0 (also for a record without a picture to write), or 1 after message 272
// (no name), 273 (no format), 293 (not an image item), 335 (no such file), 267 (unreadable),
// 268 (unwritable) or 1 (the record may not change). The compression a format is written with.
int32_t iwimeh_read_image(pifgc c, iffi_item *item, const char *name, const char *format);
int32_t iwimeh_write_image(pifgc c, iffi_item *item, const char *name, const char *format);
int32_t iwimeh_compression(pifgc c, const char *code);
// A picture converted into the bytes it is stored as (0, or 1); a picture written into a file
// in a format (0, or 1).
int32_t iwimeh_store_image(pifgc c, iffi_item *item, ui_image_source *source, const char *code, std::string *bytes);
int32_t iwimeh_write_image_file(pifgc c, ui_image_source *source, const char *name, const char *code);
// The colour depth a picture is written with in a format: the picture's own where the format
// writes it, else the nearest the format writes (0; 1 when it writes none near).
struct mmoi_write_request;
int32_t iwimeh_pick_depth(pifgc c, ui_image_source *source, const char *code, mmoi_write_request *request);
// The zoom types of IMAGE_ZOOM, by the package's constants.
enum : int32_t {
    IWIM_ZOOM_IN_FACTOR = -1,       // the zoom multiplied by the factor
    IWIM_ZOOM_OUT_FACTOR = -2,      // divided by it
    IWIM_SELECTION_RECTANGLE = -3,  // the selection fitted
    IWIM_ADJUST_TO_FIT = -4,        // the picture fitted
    IWIM_ZOOM_PERCENT = -5,         // the factor as the zoom percent
};
// IMAGE_ZOOM on the current record's viewer: 0, or 1 after message 200 (kind or factor), 293
// (not an image item), 336 (no selection) or 270.
int32_t iwimeh_image_property(pifgc c, iffi_item *item, int32_t kind, int32_t factor);
// A message whose argument is a counted text: its status, or 7 without memory for the copy.
int32_t iw_message_with_text(pifgc c, int32_t message, const char *text, size_t length);
// The viewer's report that the operator changed the picture, and the row's answer to it: 0 the
// row holds the edit to commit, 1 the viewer drops it (no record, message 1 when the item may
// not change, or a change that could not begin).
inline constexpr uint32_t IWIM_IMAGE_CHANGED = 32779;
int32_t iwim_image_changed(pifgc c, iffi_item *item, int32_t row);

// ---- user areas (row 10)
// The value events a user area's handler receives: the record's value pushed to it, and the
// request for the edited value; word 1 the view, word 2 the value's address, word 3 its length.
inline constexpr uint32_t IWUA_PUT_VALUE = 43521, IWUA_GET_VALUE = 43522;
struct ut_context;
using iwua_handler = int (*)(ut_context *toolkit, struct ui_event *event, uint32_t row_handle);
using iwua_row_handle_fn = uint32_t (*)(pifgc c, ut_context *toolkit, ui_view *view, const char *item);
// Installs the handler of a user area of the current form by name: 0 no such user area, else 1
// (and every row view is sent its record's value). Foreign code would install a handler; nothing
// in this system does.
int32_t iwua_register_handler(pifgc c, const char *name, iwua_handler handler, iwua_row_handle_fn row_handle);

// ---- chart items (row 11)
struct vg_context;
struct vg_object;
struct iwca_pool;
// A chart's drawing while a row shows it (the record keeps its stream, see chart_items.cpp).
struct iwca_value {
    vg_object *drawing = nullptr;
};
const iffix_item_type *iwca_methods();
int32_t iwca_value_free(vg_context *g, void *unused, iwca_value *value);
uint32_t iwca_value_size(void *unused, void *unused2, const iwca_pool *pool);
int32_t iwca_value_read_begin(vg_context *g, const iwca_value *value, iwca_pool **pool);
uint32_t iwca_value_read(vg_context *g, const iwca_value *value, void *destination, uint32_t length, uint32_t offset,
                         const iwca_pool *pool);
void iwca_value_read_end(vg_context *g, const iwca_value *value, iwca_pool *pool);
int32_t iwca_value_write_begin(vg_context *g, iwca_value *value, iwca_pool **pool);
uint32_t iwca_value_write(vg_context *g, iwca_value *value, const void *source, uint32_t length, uint32_t ignored,
                          iwca_pool *pool);
int32_t iwca_value_write_end(vg_context *g, iwca_value *value, iwca_pool *pool);
// The whole stream of a drawing (the size of each block read when asked), and a drawing read
// back from one: 0, 7 out of memory, 1 failure.
int32_t iwca_stream_of_drawing(vg_context *g, const iwca_value *value, std::string *out,
                               std::vector<uint32_t> *blocks = nullptr);
int32_t iwca_drawing_from_stream(vg_context *g, iwca_value *value, const std::string &bytes);
// Pieces cannot make a drawing: 1; none clears the value.
int32_t iwca_put_long_value(pifgc c, iffi_item *item, ifrc_record *record, int32_t position, const iwim_piece *pieces);
int32_t iwca_get_long_value(pifgc c, iffi_item *item, uint8_t **buffer, uint32_t *length, const iffr_value *value);
int32_t iwca_compare_long_values(pifgc c, iffi_item *item, const iffr_value *a, const iffr_value *b);
// The chart item's graphics context, and a drawing of it given to a record as its value.
vg_context *iwca_graphics(pifgc c, iffi_item *item);
int32_t iwca_store_drawing(pifgc c, iffi_item *item, ifrc_record *record, const iwca_value *value);

// ---- custom controls (row 3)
// A text given to or taken from a control's property: the text, its length (-1: up to its
// zero) and a reserved word.
struct iwvb_value_record {
    const char *text;
    int32_t length;
    int32_t reserved;
};
const iffix_item_type *iwvb_methods();
// The operator's value of a row's control, kept in the row until commit_edit stores it (in
// enter-query mode the control then takes part in the query): 0, 1 without such a row or while
// the runtime itself gives the control its value.
int32_t iwvb_take_control_value(pifgc c, iffi_item *item, int32_t row, const char *text, size_t length);
// The custom-control property interface over the rows' views: the value setter (0), a property
// found by name (0 with its index, 4176 when the control has none of that name) and property
// values given by index.
int32_t ifdb_stub_set_value(ut_context *toolkit, ui_view *view, const char *text, int32_t reserved);
int32_t ifdb_stub_find_prop(ut_context *toolkit, ui_view *view, const iwvb_value_record *name, int32_t *index);
int32_t ifdb_stub_put_prop(ut_context *toolkit, ui_view *view, int32_t count, const int32_t *indexes,
                           int32_t values_each, const iwvb_value_record *values);
// A property's value as a row's control holds it, and the value-property index in use.
std::string iwvb_control_property(pifgc c, iffi_item *item, int32_t row, int32_t index);
int32_t iwvb_value_index(const iffi_item *item);
// The control's reports to its view: a property changed (word 4 the property number, 1 for the
// value property) and a named event of the control.
inline constexpr uint32_t IWVB_PROPERTY_CHANGED = 4207, IWVB_NAMED_EVENT = 4208;
// A row's state as its event procedure reads it: the value last given to or taken from the
// control, whether the engine is giving the control its value now, and a change in progress.
std::string iwvb_row_last_value(iffi_item *item, int32_t row);
bool iwvb_row_engine_sets(iffi_item *item, int32_t row);
bool iwvb_row_busy(iffi_item *item, int32_t row);
void iwvb_set_row_busy(iffi_item *item, int32_t row, bool on);
// Shows a text in the row's control as its value (the engine giving it).
void iwvb_show_row_value(pifgc c, iffi_item *item, int32_t row, const std::string &text);

// ---- OLE container items (row 12)
struct IStorage;
const iffix_item_type *iwol_methods();
// The record's object value: the compound-file image of the object; a slot holds an object when
// it has bytes.
bool iwol_value_holds_object(const iffr_value *value);
int32_t iwol_value_free(pifgc c, void *unused, iffr_value *value);
uint32_t iwol_value_size(void *unused, const iffr_value *value);
uint32_t iwol_value_read(pifgc c, const iffr_value *value, void *buffer, uint32_t length, uint32_t offset);
uint32_t iwol_value_write(pifgc c, iffr_value *value, const void *bytes, uint32_t length, uint32_t offset);
int32_t iwol_put_long_value(pifgc c, iffi_item *item, ifrc_record *record, int32_t position, const iwim_piece *pieces);
int32_t iwol_get_long_value(pifgc c, iffi_item *item, uint8_t **buffer, uint32_t *length, const iffr_value *value);
int32_t iwol_compare_long_values(pifgc c, iffi_item *item, const iffr_value *a, const iffr_value *b,
                                 void (*chunk_observer)(void *, uint32_t) = nullptr, void *observer_data = nullptr);
// The storage in memory a row's object lives in while the row shows its record (none otherwise;
// the row's container holds it), and the container's report that the object changed, kept in
// the row until commit_edit takes the committed storage into the record.
IStorage *iwol_row_storage(pifgc c, iffi_item *item, int32_t row);
// The tenant of the row's container, or none.
struct uidc_tenant;
uidc_tenant *iwol_row_tenant(pifgc c, iffi_item *item, int32_t row);
// The built-in services on the object of the current record (0, or 1 after the message: 399
// no object, 400 no such verb, 402 a verb outside the object's, 404 the verb failed, 405 no
// container view). The interface text is a handle number, never an address.
int32_t iweigv_ole_verb_count(pifgc c, iffi_item *item, int32_t *count);
int32_t iweigv_ole_find_verb(pifgc c, iffi_item *item, const char *name, size_t length, int32_t *number);
int32_t iweigv_ole_verb_name(pifgc c, iffi_item *item, int32_t index, std::string *name);
int32_t iweigv_ole_do_verb(pifgc c, iffi_item *item, int32_t verb);
int32_t iweigv_ole_object_state(pifgc c, iffi_item *item, int32_t *state);
int32_t iweigv_ole_close_server(pifgc c, iffi_item *item);
int32_t iweigv_ole_interface_text(pifgc c, iffi_item *item, std::string *text);
int32_t iweigv_ole_create_object(pifgc c, iffi_item *item, const char *class_name, size_t length);
int32_t iwol_object_changed(pifgc c, iffi_item *item, int32_t row);
// Whether the row's container is busy with the form's own work (loading the record's object,
// replacing it or committing it), whose reports are no change of the operator's.
bool iwol_row_busy(iffi_item *item, int32_t row);
// The container's reports to its view: the tenant arrived or was saved, went or was closed,
// changed (two codes), asks whether it may change (the answer through the pointer in word 4),
// ended its change (two codes: its server's and in place); and the follow-up the item posts
// itself after a change.
inline constexpr uint32_t IWOL_TENANT_ARRIVED = 4209, IWOL_TENANT_WENT = 4210, IWOL_TENANT_CHANGED = 4211,
                          IWOL_TENANT_SAVED = 4212, IWOL_MAY_CHANGE = 4213, IWOL_CHANGE_ENDED = 4215,
                          IWOL_INPLACE_CHANGE_ENDED = 4219, IWOL_DEFERRED = 36866;
// A compound-file image in a memory segment as a storage of the object layer: a segment (none,
// or a null one: a new compound file is made and written on a fresh segment) wrapped in lock
// bytes and opened: 0, or 1 with nothing kept. Released as a pair; the segment under a
// storage's lock bytes.
struct ILockBytes;
// The pop-up menu entries of an OLE container for a menu mask and an enabled mask (bit n:
// command 10001 + n): the offered commands only, with separators between groups.
struct uidc_menu_item;
std::vector<uidc_menu_item> iw_ole_menu_entries(uint16_t menu_mask, uint16_t enabled_mask);
int32_t iw_ole_open_storage(hicgc services, mmmm_segment **segment, IStorage **storage, ILockBytes **bytes);
void iw_ole_release_storage(IStorage *storage, ILockBytes *bytes);
mmmm_segment *iw_ole_storage_segment(hicgc services, ILockBytes *bytes);
