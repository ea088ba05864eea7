// What kestrum's files share: the status table, the container object and its tenant, and
// the library's process-wide state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrum.h"
#include "quistal.h"
#include "win.h"
#include "kolvane_drag.h"
#include "win_ole_objects.h"

// ---- statuses (error_texts.cpp) ------------------------------------------------------
// The status of an OLE result: its row's, else 1 for a failure and 0 for a success.
int kestrum_map_result(HRESULT result);
// The text of a status, or none.
const char *kestrum_status_text(int status);
// A container code above 100 as the toolkit status the caller sees.
int kestrum_raise(int status);
void kestrum_set_caption(const char *text);
const char *kestrum_caption(void);

// ---- library (container_view.cpp) ----------------------------------------------------
// Starts the library once per process: 0, or 1 when OLE cannot be started.
int kestrum_start(ut_context *context);

struct win_dc;

// ---- the tenant object (tenant.cpp) ----------------------------------------------------
enum { TENANT_STATIC = 1, TENANT_LINK = 2, TENANT_EMBEDDED = 4, TENANT_CONTROL = 8 };

// The tenant's format: what its presentation is and how it is drawn.
struct tenant_format {
    uint16_t format = 0;
    uint32_t device = 0;
    uint32_t aspect = 1;
    int32_t index = -1;
    uint32_t medium = 0;
};

struct kestrum_container;
struct kestrum_tenant {
    kestrum_container *container = nullptr;
    IStorage *root = nullptr;
    IStorage *object_storage = nullptr;
    int16_t kind = TENANT_EMBEDDED;
    IUnknown *object = nullptr;
    IOleObject *ole = nullptr;
    tenant_format format;
    int32_t width = 0, height = 0;
    int adornments = 0;
    bool modified = false;
    bool in_notification = false;
    int display_state = 1;
    int editable = 1;
    std::string file_name;
    bool destroying = false;
};

// ---- the container (container_view.cpp) ----------------------------------------------
struct container_command {
    int code;   // the id less 10000, 9 for a separator
    int state;  // 1 disabled, 2 hidden
};

struct kestrum_container {
    ui_view *view = nullptr;
    ut_context *context = nullptr;
    int creating_tenant = 0;
    std::vector<uidc_menu_item> menu;
    std::vector<container_command> commands;
    std::string hostappname, clientdocname, displayname;
    bool has_clientdocname = false;
    std::vector<std::string> class_names;
    std::vector<CLSID> classes;
    int32_t doinplace = 0, doinout = 0, showpopup = 1, showtenanttype = 0;
    int16_t activationstyle = 2, resizestyle = 1, tenanttypes = 15;
    int16_t deactivationstyle = 1, inplacestyle = 3, aspect = 1;
    int16_t textalign = 0;  // the ambient value
    int32_t usermode = 1, uidead = 0, showgrabhandles = 0, showhatching = 0, displayasdefault = 0;
    IStorage *storage = nullptr;
    kestrum_tenant *tenant = nullptr;
    uidc_tenant *handle = nullptr;
    bool modified = false;
    bool error_boxes = true;
    int32_t foreground = 0, background = 0;
    std::string pattern;  // the view's fill pattern name
    int32_t width = 100, height = 100;
    ui_popup *popup = nullptr;
    std::vector<uint16_t> popup_shape;  // the entries the pop-up was made with
};

// Takes a container that goes out of every group holding it.
void kestrum_leave_groups(kestrum_container *c);
// Frees a tenant handle and what it made.
void kestrum_free_handle(ut_context *context, uidc_tenant *handle);
// The container of a view of this class, or none.
kestrum_container *kestrum_container_of(ut_context *context, ui_view *view);
// Sends the container's event to the view's handler: the code and up to four values.
int kestrum_send(kestrum_container *c, uint32_t code, uintptr_t a = 0, uintptr_t b = 0, uintptr_t d = 0,
                 uintptr_t e = 0);
// A notification of the container object (types 0 to 15) turned into the view's events.
void kestrum_notify(kestrum_container *c, int type, int status = 0);
// A failed container command: event 4223 with the status and its text.
void kestrum_report(kestrum_container *c, int status);
void kestrum_repaint(kestrum_container *c);

// ---- tenants (tenant.cpp) ------------------------------------------------------------
// Creation kinds: 1 static from data, 2 link from moniker, 4 new of a class, 18 link to a
// file, 20 embedded from a file, 34 link from data, 36 embedded from data.
int kestrum_make_tenant(kestrum_container *c, int kind, const void *source, const tenant_format &format,
                        IStorage *storage, int open);
int kestrum_load_tenant(kestrum_container *c, int display, IStorage *storage);
int kestrum_save_tenant(kestrum_container *c);
int kestrum_revert_tenant(kestrum_container *c);
int kestrum_delete_tenant(kestrum_container *c);
void kestrum_free_tenant(kestrum_tenant *t);
int16_t kestrum_tenant_kind(const kestrum_tenant *t);
// Draws the tenant's presentation into the view at the rectangle.
int kestrum_draw_tenant(kestrum_container *c, win_dc *dc, int x, int y, int width, int height);
// The tenant's picture as a device-independent bitmap (none without one).
std::vector<uint8_t> kestrum_tenant_picture(const kestrum_tenant *t);
int kestrum_tenant_verb(kestrum_container *c, int32_t verb);

// The Tenant Info record in its 40-byte layout, and read back from either layout: 0, or 1
// when the kind matches neither layout's for the kinds accepted.
void kestrum_write_info(const kestrum_tenant *t, uint8_t out[40]);
int kestrum_read_info(const uint8_t in[40], int16_t accepted, tenant_format &format, int32_t &width,
                      int32_t &height, int16_t &kind);

// ---- clipboard (clipboard.cpp) -------------------------------------------------------
uint16_t kestrum_format(const char *name);  // registered formats by name
int kestrum_copy(kestrum_container *c);
int kestrum_can_paste(kestrum_container *c);
int kestrum_paste(kestrum_container *c);
int kestrum_paste_special(kestrum_container *c);
int kestrum_make_from_data(kestrum_container *c, IDataObject *data, const tenant_format &format, int kind,
                           int read_descriptors);

// ---- pop-up menu (popup_menu.cpp) ----------------------------------------------------
int kestrum_show_popup(kestrum_container *c, int32_t x, int32_t y);
void kestrum_run_command(kestrum_container *c, int code);
