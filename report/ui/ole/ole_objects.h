// The OLE objects of a report: tenants (one object each, in its own sub-storage), the tenant
// container of a report module or run, and the object holders that tie both to the report's
// object storage, to the store's long column and to OLE fields fetched from the database.
// Every entry answers an OLE result code unless it says otherwise; the report-facing ones
// answer 0 or one of the runner's messages.
#pragma once

#include <stdint.h>

#include <string>

#include "ole_storage.h"

struct run_context;
struct ca_list;
struct ca_heap_record;
struct defhandle;
struct defobj_module;
struct fmt_state;
struct ros_store;
struct ut_context;

// ---- Tenant ---------------------------------------------------------------------------------
enum : int32_t { TENANT_STATIC = 1, TENANT_EMBEDDED = 2, TENANT_LINKED = 5 };
enum : uint32_t { TENANT_OPEN_IN_SERVER = 0x2, TENANT_SHOW_OUTLINE = 0x4 };

struct ole_format {
    uint16_t format;
    void *target_device;  // always none
    uint32_t aspect;      // 1 content, 2 thumbnail, 4 icon, 8 print
    int32_t index;
    uint32_t medium;
};

// Rectangles and natural size of a tenant: flags 1 layout rectangle, 2 HIMETRIC rectangle,
// 8 natural size valid.
struct ole_placement {
    int32_t device[4];
    int32_t himetric[4];
    int32_t layout[4];
    int32_t natural[2];
    uint32_t flags;
};

struct ole_container;
struct ole_object_holder;

struct ole_tenant {
    int32_t initialised;
    int32_t field;            // 1 for a field tenant (number 0)
    uint32_t number;
    uint32_t field_number;    // k of a field tenant's sub-storage "Tenant Field <k>", 0 before
    int32_t type;
    int32_t references;       // COM references (m_cRef)
    uint32_t report_references;  // report objects using the tenant (m_cGUQRef)
    void *graphic_object;
    uint32_t opens;           // m_cOpens
    IStorage *storage;
    IStorage *root_storage;
    IOleObject *object;
    ole_format format;
    uint32_t state;
    ole_placement placement;
    void *display_window;
    void *container_window;
    ole_container *container;
    int32_t link_source_available;
    // Set when the layout object that showed the tenant left the drawing: its view is gone.
    int32_t view_released;
};

HRESULT tenant_new(ole_container *container, uint32_t number, ole_tenant **out);
// Placement: the layout rectangle (flag 1) and the natural size (flag 8, kept from the
// tenant when the record has none) are taken; the device rectangle is made from the layout
// rectangle through the container's view transform, one pixel wider and higher.
void tenant_set_placement(ole_tenant *tenant, const ole_placement *placement, void *ignored);
void tenant_get_placement(ole_tenant *tenant, ole_placement *out);
// The device bounds {left, top, right, bottom} a tenant is drawn in: mirrored within
// mirror_width (0: not mirrored) for a right-to-left display, and, unless the container shows
// a list of tenants, keeping the natural size's proportions from the top-left corner.
void tenant_draw_bounds(ole_tenant *tenant, int32_t mirror_width, int32_t bounds[4]);
void tenant_add_report_ref(ole_tenant *tenant);
// Gives back one report reference; the last closes the tenant (saving when asked), removes
// its sub-storage from storage when one is given and frees it; *tenant is then cleared.
void ole_tenant_release_ref(ole_tenant **tenant, int32_t save, IStorage *storage);
// Opens, or makes, the tenant's sub-storage in storage: "Tenant <n>", or for a field tenant
// a new "Tenant Field <k>" (k counts up from 1 for the process).
HRESULT tenant_open(ole_tenant *tenant, IStorage *storage, HRESULT *opened);
void tenant_close(ole_tenant *tenant, int32_t commit, int32_t keep_storage, int32_t save_if_dirty);
HRESULT tenant_load(ole_tenant *tenant, IStorage *storage, const ole_format *format, const ole_placement *placement);
HRESULT tenant_load_from_storage(ole_tenant *tenant, IStorage *storage);
// Saves the object and the tenant info into the sub-storage and commits it: 1, or 0 without
// a sub-storage.
HRESULT tenant_update(ole_tenant *tenant);
void tenant_destroy(ole_tenant *tenant, IStorage *storage);
HRESULT tenant_clone(ole_tenant *tenant, struct ole_object_holder *destination, ole_tenant **out);
// The same under another object number ("Tenant <number>" in the destination's storage), for
// a copied layout object whose boilerplate has an item of its own.
HRESULT tenant_clone_as(ole_tenant *tenant, struct ole_object_holder *destination, uint32_t number,
                        ole_tenant **out);
HRESULT tenant_do_verb(ole_tenant *tenant, int32_t verb, const void *message);
void tenant_set_show_objects(ole_tenant *tenant, int32_t show);
int32_t tenant_get_storage(ole_tenant *tenant, IStorage **out);
void tenant_make_static(ole_tenant *tenant);
void tenant_set_root_storage(ole_tenant *tenant, IStorage *storage);
// The object's link with a reference taken; none when the object is no link.
IOleLink *tenant_link(ole_tenant *tenant);
// A new object of creation type (2 of a class, 3 from a file, 6 linked to a file; 1, 4 and 7
// from data objects, which this layer has none of) in the tenant's sub-storage of storage.
// No server makes objects here: the failure of the object layer, and the sub-storage is gone.
HRESULT tenant_create(ole_tenant *tenant, int32_t type, const void *source, const ole_format *format,
                      int32_t *position, int32_t size[2], IStorage *storage, const ole_placement *placement,
                      void *icon, int32_t *placement_kind);
// Binds the tenant to a graphic object (unbinding, with none, is refused: E_UNEXPECTED).
HRESULT tenant_bind(ole_tenant *tenant, void *graphic_object, void *display_window, ole_container *container);
void tenant_set_open(ole_tenant *tenant, int32_t open);
// Whether the object is open in its server's window (brought forward in list mode).
int32_t tenant_show_if_open(ole_tenant *tenant);
int32_t tenant_get_object(ole_tenant *tenant, IOleObject **out);
// The object's user type name (which 1: full) cut to capacity - 1 characters: its length, 0
// when the object gives none.
uint32_t ole_tenant_copy_wide_name(ole_tenant *tenant, uint32_t which, char *buffer, uint32_t capacity);
// What the convert dialog is given: class, clipboard format, user type (a new[] copy the
// caller deletes) and icon picture (none here).
HRESULT tenant_get_convert_info(ole_tenant *tenant, GUID *clsid, uint16_t *format, char **user_type, void **icon);
// Switches between content and icon display; a static object is always shown as content.
HRESULT tenant_set_aspect(ole_tenant *tenant, void *icon, int32_t keep_old);
// The format record; with force_picture or without a clipboard format, as a metafile picture.
void tenant_get_format(ole_tenant *tenant, ole_format *out, int32_t force_picture);
// Takes the object's natural size (HIMETRIC, flag 8) from its view of the display aspect,
// or, when that fails and fallback is set, from the object's own extent.
HRESULT tenant_refresh_natural_size(ole_tenant *tenant, int32_t fallback);
// Draws the object into its device bounds on a context of the window system: its cached
// bitmap, then, unless plain, the shading of an object open in its server and its outline.
struct win_dc;
HRESULT tenant_draw(ole_tenant *tenant, struct win_dc *dc, int32_t plain);
// The tenant of a graphic object of the current module placed at the object's inner rectangle.
void ole_tenant_place_at_object(void *display, void *graphic_object, void *ignored);
// Draws the tenant of a graphic object of a display (a graphics context) on the surface being
// drawn: placed at the object's inner rectangle through the view transform given.
void ole_tenant_draw(void *display, void *graphic_object, void *ignored, const int32_t transform[7],
                     struct ole_object_holder *holder);
// The same into a window of the window system (a view's own window), for a graphic object
// that need not be the tenant's bound one; nothing once the tenant's view is released.
void ole_tenant_draw_in_view(ole_tenant *tenant, void *display, void *graphic_object, void *window,
                             const int32_t transform[7]);
// Whether the tenant's graphic object is selected in its container's display; 0 unbound.
int32_t tenant_is_selected(ole_tenant *tenant);
// The tenant's graphic object to the run's geometry display (ole_set_geometry_display): after
// its state or extent changed, and after a link or conversion placed it anew. Nothing without
// an object (changed only), graphic object, container, display or geometry display.
void tenant_notify_changed(ole_tenant *tenant);
void tenant_notify_placed(ole_tenant *tenant);
// The natural size in layout units for the formatter's sizing: 0, or 4001 without the run's
// formatter state, holder, container, display or a natural size. A size of 32767 screen
// pixels or more either way gives (0, 0).
int32_t ole_tenant_get_size(run_context *rc, ole_tenant *tenant, int32_t *width, int32_t *height);
// The 56 bytes of a tenant info stream keeping the format record (target device 0).
void ole_tenant_info_record(const ole_format &format, uint8_t record[56]);
// The display aspect kept in a tenant info stream (the content aspect when it is missing,
// short or holds no known aspect).
uint32_t ole_tenant_info_aspect(const uint8_t *bytes, uint32_t size);

// ---- Container ------------------------------------------------------------------------------
struct ole_container {
    run_context *rc;
    void *display;
    void *frame;
    int32_t list_mode;
    void *container_window;
    void *display_window;
    ca_list *tenants;
    IStorage *storage;
    int32_t show_objects;
    int32_t references;
    int32_t holder_references;
    int32_t opens;
    ole_tenant *current;
    ole_tenant *menu_tenant;    // the tenant the Object item was last built for
    void *verb_window;          // the window named in the message passed with a verb
    // Every tenant made in the container: a display's objects are found among them by the
    // graphic object they are bound to.
    ole_tenant **members;
    int32_t member_count, member_capacity;
    // The view transform of the display last drawn into (layout units to device pixels):
    // y numerator and denominator, x numerator and denominator, rounding, x and y origin.
    int32_t transform[7];
};

HRESULT container_new(void *container_window, void *frame, run_context *rc, int32_t list_mode, ole_container **out);
void container_add_holder_ref(ole_container *container);
// The last holder reference destroys the container, COM references or not; else the count of
// COM references left.
int32_t container_release_holder_ref(ole_container *container);
int32_t container_set_storage(ole_container *container, IStorage *storage);
void container_release_storage(ole_container *container);
void container_set_tenant_list(ole_container *container, ca_list *list);
// Walks the list of tenants from a cursor the caller starts as none: true while one is given.
int32_t container_next_tenant(ole_container *container, void **cursor, ole_tenant **out);
ole_tenant *container_current_tenant(ole_container *container);
int32_t container_show_objects(ole_container *container, int32_t get, int32_t value);
int32_t container_has_links(ole_container *container);
// The tenant bound to a graphic object; none when it has none.
ole_tenant *ole_tenant_of_object(ole_container *container, void *graphic_object);
HRESULT container_do_verb(ole_container *container, int32_t verb, const void *message);
int32_t container_module_changed(ole_container *container);
void container_mark_changed(ole_container *container, int32_t flag);
void container_select_object(ole_container *container, void *display, void *graphic_object, void *window,
                             const int32_t transform[7]);
// The eight fields the creation of a tenant takes.
struct ole_creation_record {
    void *graphic_object;
    uint32_t number;
    int32_t type;
    void *icon;
    const void *source;
    void *placement_kind;
    ole_format format;
    ole_placement placement;
};
HRESULT ole_tenant_create_in_storage(ole_container *container, const ole_creation_record *record, ole_tenant **out);

// The object holder and the definition flags of the run's current report module, whether the
// module is current by its record or, as the designer's documents make it, by its handle.
ole_object_holder *ole_module_holder(run_context *rc);
int32_t ole_module_flags(run_context *rc);

// Commands on a holder's objects: each does nothing without a holder or container.
struct ole_object_holder;
struct ui_view;
struct ui_window;
struct ui_popup;
int32_t ole_attach_display(run_context *rc, void *display, ole_object_holder *holder, ui_view *view);
int32_t ole_detach_display(run_context *rc, ole_object_holder *holder);
int32_t ole_deactivate_display(run_context *rc, ole_object_holder *holder);
// Runs the primary verb of the object under a double click: 0, or the message of the failure
// (4009, after the mapped one).
int32_t ole_activate_object(void *display, ole_object_holder *holder, const int32_t transform[7], void *graphic_object);
int32_t ole_edit_links(ole_object_holder *holder);
void ole_toggle_show_objects(ole_object_holder *holder);
// Command 32767 converts the current object, 32667 to 32766 run its verbs; others nothing.
void ole_object_command(ole_object_holder *holder, int32_t command);
// Items 211, 208 and 209 of the application's menu bar, for the current module's container.
void ole_update_object_menu(run_context *rc);
void ole_enable_links_item(run_context *rc, ole_container *container);
// Item 209 of a window's menu bar (none: the application's) from the object's verbs; 1 when
// the object has no tenant.
int32_t ole_build_verb_menu(void *graphic_object, ole_container *container, ui_window *window);
void ole_update_popup_menu(run_context *rc, void *display, ui_view *view, void *graphic_object,
                           const int32_t transform[7], ui_popup *popup);
// The Object item of a tenant as the menus take it: the item and its entries (at most 20).
struct ole_verb_menu;
ole_verb_menu *ole_verb_menu_new(ole_tenant *tenant);
void ole_verb_menu_free(ole_verb_menu *menu);
const struct ui_menu_item_record *ole_verb_menu_item(const ole_verb_menu *menu);

// ---- Links and conversion ---------------------------------------------------------------------
struct ole_link_container;
// Whether some tenant is linked: with list, a new list of the link tenants (none without
// links); the count of links and of automatic ones (update option 1).
int32_t container_collect_links(ole_container *container, ca_list **list, int32_t *links, int32_t *automatic);
HRESULT link_container_new(ole_container *container, ca_list *links, ole_link_container **out);
// Updates the automatic links: silently (without dialogs) or through the progress dialog,
// then, when not all were updated and prompt is set, the prompt and the links dialog.
HRESULT container_update_links(ole_container *container, const char *title_word, int32_t prompt, int32_t silent);
HRESULT container_edit_links(ole_container *container, void *owner);
HRESULT container_convert(ole_container *container, void *owner, void *reserved);
// Before a page's objects are formatted: the links of list (or, in display mode, of the
// display's objects), unless OLE is off or OleDoNotUpdateLinks is set. 0.
int32_t ole_update_links(ole_object_holder *holder, ca_list *list, const char *title_word, int32_t silent);

// ---- Object holders and the report's storage ------------------------------------------------
struct ole_object_holder {
    run_context *rc;
    IStorage *storage;
    ole_container *container;
    int32_t storage_made;
    int32_t list_mode;
    int32_t storage_failed;
};

// What the definition store passes: the store, its kind (2 a file store), the module's key
// and the module's holder.
struct ole_store_context {
    ut_context *ctx;
    ros_store *store;
    int32_t kind;
    int32_t module;
    ole_object_holder *holder;
};
// An OLE boilerplate object as the store code sees it.
struct ole_boilerplate_record {
    uint32_t item;
    ole_tenant *tenant;
    uint32_t long_id;
};

int32_t ole_open_object_storage(run_context *rc, defobj_module *module);
int32_t ole_release_object_storage(run_context *rc, defobj_module *module);
int32_t ole_report_storage_open(run_context *rc, fmt_state *state);
int32_t ole_report_storage_release(run_context *rc, fmt_state *state);
HRESULT ole_storage_ensure(struct ole_container_state *ole, ole_object_holder *holder);
HRESULT ole_storage_on_global(HGLOBAL memory, int32_t delete_on_release, uint32_t mode, IStorage **out,
                              ILockBytes **bytes);
int32_t ole_write_storage_to_store(run_context *rc, const ole_store_context *store, ole_boilerplate_record *record);
int32_t ole_read_storage_from_store(run_context *rc, const ole_store_context *store, ole_boilerplate_record *record);
// The stored bytes of a boilerplate object, already read by the definition store, into the
// module's storage as "Tenant <item>": 0, or 4004 (OLE off, no holder, no storage, no bytes,
// or no compound file).
int32_t ole_object_bytes_to_storage(run_context *rc, defobj_module *module, uint32_t item, const void *bytes,
                                    size_t size);
// The entries the definition store calls through the run context.
const struct run_ole_calls *ole_run_calls(void);
int32_t ole_tenant_load(ole_object_holder *holder, uint32_t item, ole_tenant **out);
int32_t ole_tenant_copy(ole_object_holder *module, ole_tenant *tenant, ole_object_holder *run, ole_tenant **out);
// kind 1: source is a value record whose descriptor (cadc_value_descriptor) starts at its
// second word; kind 2: source is a file name, made whole (ole_complete_file_name) and made an
// embedded object from, which needs the file's server: 4031, then 4004.
int32_t ole_tenant_create(run_context *rc, const void *source, int32_t kind, ole_tenant **out);
// The name an OLE field's file is made from: a name with a separator as it is; "c:name" (a
// lower-case drive letter: this system's one drive) and a bare name after the current
// directory; any other drive's as it is.
std::string ole_complete_file_name(const char *name);
HRESULT ole_copy_storage_stream(uint32_t tenant, IStorage *source, IStorage *destination);
// The copy-out of a tenant's sub-storage is a module of its own, shared by the container and
// the layout's object store.
namespace ymnolvcw {
HRESULT ole_tenant_save_substorage(ole_tenant *tenant, void *ignored, IStorage *destination);
}
using ymnolvcw::ole_tenant_save_substorage;
HRESULT field_bytes_new(run_context *rc, const void *value, ILockBytes **out);
void field_bytes_release(ILockBytes **bytes);

ca_list *ole_list_create(run_context *rc);
uint32_t ole_list_append(run_context *rc, ca_list *list, void *item);
void *ole_list_first(run_context *rc, ca_list *list);
void *ole_list_next(run_context *rc, ca_list *list);
void ole_list_destroy(run_context *rc, ca_list *list);
