// The OLE objects of a report: tenants (one object each, in its own sub-storage), the tenant
// container of a report module or run, and the object holders that tie both to the report's
// object storage, to the store's long column and to OLE fields fetched from the database.
// Every entry answers an OLE result code unless it says otherwise; the report-facing ones
// answer 0 or one of the runner's messages.
#pragma once

#include <stdint.h>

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

struct ole_tenant {
    int32_t initialised;
    int32_t field;            // 1 for a field tenant (number 0)
    uint32_t number;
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
HRESULT tenant_do_verb(ole_tenant *tenant, int32_t verb, const void *message);
void tenant_set_show_objects(ole_tenant *tenant, int32_t show);
int32_t tenant_get_storage(ole_tenant *tenant, IStorage **out);
void tenant_make_static(ole_tenant *tenant);
void tenant_set_root_storage(ole_tenant *tenant, IStorage *storage);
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
int32_t ole_tenant_load(ole_object_holder *holder, uint32_t item, ole_tenant **out);
int32_t ole_tenant_copy(ole_object_holder *module, ole_tenant *tenant, ole_object_holder *run, ole_tenant **out);
// kind 1: source is a value record whose descriptor (cadc_value_descriptor) starts at its
// second word; kind 2: source is a file name.
int32_t ole_tenant_create(run_context *rc, const void *source, int32_t kind, ole_tenant **out);
HRESULT ole_copy_storage_stream(uint32_t tenant, IStorage *source, IStorage *destination);
HRESULT ole_tenant_save_substorage(ole_tenant *tenant, void *ignored, IStorage *destination);
HRESULT field_bytes_new(run_context *rc, const void *value, ILockBytes **out);
void field_bytes_release(ILockBytes **bytes);

ca_list *ole_list_create(run_context *rc);
uint32_t ole_list_append(run_context *rc, ca_list *list, void *item);
void *ole_list_first(run_context *rc, ca_list *list);
void *ole_list_next(run_context *rc, ca_list *list);
void ole_list_destroy(run_context *rc, ca_list *list);
