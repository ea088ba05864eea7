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
#include "win_ole_sites.h"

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
struct win_palette;
struct kestrum_container;
struct kestrum_tenant;

// ---- the view's system window (container_window.cpp) ---------------------------------
// The classes "container" and "ui23Olecntr_W32" registered when missing: 0, or 1 when they
// cannot be; the view's class unregistered once no view of it is left.
int kestrum_window_class(ut_context *context);
void kestrum_window_class_done(ut_context *context);
// The container's system window in its parent, 1 by 1 at 0, 0 (a border when asked).
win_window *kestrum_create_window(kestrum_container *c, win_window *parent, bool border);
intptr_t kestrum_container_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The palette the container draws with; a change goes to the tenant too.
void kestrum_set_palette(kestrum_container *c, win_palette *palette);
// The palette's colours (with the container's foreground and background first) as the tenant's
// colour scheme: 0, also when the object refuses it; 1 without a palette or an object, or when
// the palette's entries cannot be read.
int kestrum_colour_scheme(kestrum_tenant *t, win_palette *palette);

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
struct kestrum_tenant;
// Every tenant of the process, so that an object handed over by a drag is known for one.
std::vector<kestrum_tenant *> &kestrum_live_tenants();
struct kestrum_tenant {
    kestrum_tenant() { kestrum_live_tenants().push_back(this); }
    ~kestrum_tenant();
    kestrum_tenant(const kestrum_tenant &) = delete;
    kestrum_tenant &operator=(const kestrum_tenant &) = delete;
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
    // The COM side (tenant_sites.cpp): the tenant's identity, its site objects, the object's
    // in-place interface while it is active in place.
    uint32_t refs = 1;
    uint32_t data_connection = 0;  // the data advise on the object, 0 for none
    IUnknown *identity = nullptr;
    struct tenant_sites *sites = nullptr;
    IOleInPlaceObject *inplace = nullptr;
    bool deactivate_pending = false, extent_pending = false;
    int inplace_locks = 0;
    // The control fields (control_site.cpp).
    struct control_sites *control_sites = nullptr;
    IOleControl *control = nullptr;
    IDispatch *dispatch = nullptr;
    IID event_iid{};
    uint32_t event_cookie = 0, property_cookie = 0;
    bool control_info_valid = false, property_notifications = true;
    win_control_info control_info{};
    bool link_valid = true;  // the link's source was found when last set or updated
    // The icon presentation shown for the icon aspect (a metafile picture's bytes), which
    // OLE's presentation cache would keep: none while the tenant shows its content.
    std::vector<uint8_t> icon_picture;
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
    // The view's own system window (class "ui23Olecntr_W32") and its place and client size,
    // as its move and size messages told them.
    win_window *window = nullptr;
    int32_t x = 0, y = 0;
    win_palette *palette = nullptr;  // the toolkit window's, as the last paint found it
    bool popup_tracking = false;     // the view's pop-up is showing
    kestrum_tenant *tenant = nullptr;
    uidc_tenant *handle = nullptr;
    bool modified = false;
    bool error_boxes = true;
    int32_t foreground = 0, background = 0;
    std::string pattern;  // the view's fill pattern name
    int32_t width = 100, height = 100;
    ui_popup *popup = nullptr;
    std::vector<uint16_t> popup_shape;  // the entries the pop-up was made with
    IMoniker *document_moniker = nullptr;  // a file moniker of `clientdocname`
    bool window_visible = true;
    // In-place activation (inplace_frame.cpp): the hosts of the view's toolkit window.
    struct frame_host *frame = nullptr;
    struct document_host *document = nullptr;
    int mdi = 0;
    // Ambient values the container answers its controls.
    IDispatch *font = nullptr;
    uint32_t locale = 1024;
    int32_t supportsmnemonics = 0;
    ut_prop_value *value_before_edit = nullptr;
};

// A font object made from a toolkit font: its face, size (hundredths of a point) times 100,
// weight, character set and styles; none when the font cannot be read. The caller holds its
// one reference.
IDispatch *kestrum_font_object(ut_context *context, ui_font *font);
// The font the container answers as its ambient font (-703), made from the view's toolkit
// font; none for no font.
void kestrum_set_ambient_font(ut_context *context, kestrum_container *c, void *font);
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
// Type 14 carries the view's old width less the new and its old height less the new.
void kestrum_notify(kestrum_container *c, int type, int status = 0, int second = 0);
// A failed container command: event 4223 with the status and its text.
void kestrum_report(kestrum_container *c, int status);
void kestrum_repaint(kestrum_container *c);
// Paints the view's background and its tenant on the view being drawn.
void kestrum_paint(ut_context *context, kestrum_container *c);

// ---- tenants (tenant.cpp) ------------------------------------------------------------
// Creation kinds: 1 static from data, 2 link from moniker, 4 new of a class, 18 link to a
// file, 20 embedded from a file, 34 link from data, 36 embedded from data.
// The icon is a metafile picture (a global memory block) for the icon aspect, or none.
int kestrum_make_tenant(kestrum_container *c, int kind, const void *source, const tenant_format &format,
                        IStorage *storage, int open, win_global *icon = nullptr);
int kestrum_load_tenant(kestrum_container *c, int display, IStorage *storage, win_global *icon = nullptr);
// Switches the tenant to the aspect: for the icon aspect the given icon picture, or without one
// the icon OLE supplies for the creation kind (0 for a loaded or converted object); a tenant
// without an icon at hand shows its content.
void kestrum_take_icon(kestrum_tenant *t, uint32_t aspect, win_global *icon, int kind);
int kestrum_save_tenant(kestrum_container *c);
int kestrum_revert_tenant(kestrum_container *c);
int kestrum_delete_tenant(kestrum_container *c);
void kestrum_free_tenant(kestrum_tenant *t);
int16_t kestrum_tenant_kind(const kestrum_tenant *t);
// Draws the tenant's presentation into the view at the rectangle.
int kestrum_draw_tenant(kestrum_container *c, win_dc *dc, int x, int y, int width, int height);
// The tenant's picture for its aspect as a metafile picture's bytes (none without one).
std::vector<uint8_t> kestrum_tenant_picture(const kestrum_tenant *t);
int kestrum_tenant_verb(kestrum_container *c, int32_t verb);
// The tenant's size by the container's sizing rule.
void kestrum_size_tenant(kestrum_tenant *t);
// Loads the tenant's object again from its object storage (after its class changed).
int kestrum_reload_object(kestrum_tenant *t);
// Saves the object into its object storage (nothing else); 0 or the status.
int kestrum_save_object(kestrum_tenant *t);

// ---- site objects and activation (tenant_sites.cpp) ----------------------------------
HRESULT kestrum_tenant_query(kestrum_tenant *t, const IID &iid, void **out);
int kestrum_make_sites(kestrum_tenant *t);
void kestrum_drop_sites(kestrum_tenant *t);
IOleClientSite *kestrum_client_site(kestrum_tenant *t);
// Screen pixels (96 to the inch) as HIMETRIC, hundredths of a millimetre, rounded.
inline int32_t kestrum_to_himetric(int32_t pixels) { return (pixels * 2540 + 48) / 96; }
IAdviseSink *kestrum_advise_sink(kestrum_tenant *t);
// Runs a verb on the tenant: 0, 1 (refused or vetoed), 116 for a static tenant (after a beep),
// or the status of an object that would not run or a palette whose colours cannot be read.
int kestrum_run_verb(kestrum_tenant *t, int32_t verb);
void kestrum_deactivate(kestrum_tenant *t);
void kestrum_ui_deactivate(kestrum_tenant *t);
void kestrum_close_tenant(kestrum_tenant *t);
// The open-object shading on or off (adornment 0x2), and its drawing.
void kestrum_shade(kestrum_tenant *t, bool on);
void kestrum_draw_shading(win_dc *dc, int width, int height);
// The platform window holding the view, and the view's rectangle in it.
win_window *kestrum_parent_window(kestrum_container *c);
win_ole_rect kestrum_view_rect(kestrum_container *c);

// ---- the control site (control_site.cpp) ---------------------------------------------
void kestrum_hook_up_control(kestrum_tenant *t);
void kestrum_drop_control(kestrum_tenant *t);
IUnknown *kestrum_control_site_query(kestrum_tenant *t, const IID &iid);
void kestrum_control_event(kestrum_container *c, int kind, DISPID id, DISPPARAMS *parameters, int32_t *reply);
int kestrum_control_invoke(kestrum_tenant *t, DISPID id, uint16_t flags, DISPPARAMS *parameters, VARIANT *result);
int kestrum_control_id(kestrum_tenant *t, const char16_t *name, DISPID *id);
int kestrum_control_dispatch(kestrum_tenant *t, IDispatch **out);
int kestrum_event_type_info(kestrum_tenant *t, ITypeInfo **out);
int kestrum_properties_verb(kestrum_tenant *t);

// ---- links and conversion (links.cpp) -------------------------------------------------
// The links dialog on the tenant, and the convert dialog (activate: show the object after).
int kestrum_edit_links(kestrum_tenant *t);
int kestrum_convert(kestrum_tenant *t, int activate);
// The links of a group's members: edited in the dialog, or brought up to date (the automatic
// ones) with the title given to the progress dialog.
int kestrum_group_edit_links(const std::vector<kestrum_container *> &members, win_window *owner);
int kestrum_group_update_links(const std::vector<kestrum_container *> &members, win_window *owner,
                               const std::string &title);

// ---- the in-place frame (inplace_frame.cpp) ------------------------------------------
// The hosts of the view's toolkit window given to the container (doinplace 1), and taken back.
void kestrum_attach_hosts(kestrum_container *c);
void kestrum_detach_hosts(kestrum_container *c);
IOleInPlaceFrame *kestrum_frame_interface(kestrum_container *c);
IOleInPlaceUIWindow *kestrum_document_interface(kestrum_container *c);
win_window *kestrum_frame_window(kestrum_container *c);
void kestrum_restore_frame_tools(kestrum_container *c);
// Records the in-place notifications 9 to 12 (0: the container goes).
void kestrum_inplace_view(kestrum_container *c, int type);
ui_view *kestrum_inplace_active_view(ut_context *context, int *ui_active);
// The object active in place that the container's frame (else its document window) was given.
IOleInPlaceActiveObject *kestrum_active_object(kestrum_container *c);
// A toolkit window was resized: the active object asks again for its border in the window's
// client rectangle, through the frame when the window is one (separate windows, or the main
// window), else through the document window.
void kestrum_resize_border(kestrum_container *c, ui_window *window);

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
// The insert-object dialog's choice made the tenant: 0 (also when cancelled) or the status.
int kestrum_insert_object(kestrum_container *c);
// Runs a command of the container (201 to 210, verbs 500 to 600): false for a number that is
// none of them.
bool kestrum_run_command(kestrum_container *c, int code);
