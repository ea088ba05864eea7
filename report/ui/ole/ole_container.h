// The report runner as an OLE container: the container state a run keeps once OLE has
// started, its four settings from the maker's ini file, and OLE result codes said in the
// runner's numbered messages.
#pragma once

#include <stdint.h>

struct run_context;
struct ca_heap_record;

// Where a tenant's changed state or place is shown: the editor that holds the display draws
// the graphic object's position and size into the view chosen (current_window 0: the
// display's own window, 1: the run's current window) with the two flags of the layout-object
// geometry display. The designer installs it when it starts; the runner has none, and its
// tenants' changes are then only redrawn.
typedef void (*ole_geometry_display_fn)(run_context *rc, void *display, void *graphic_object, int32_t current_window,
                                        int32_t first, int32_t second);

// The OLE layout objects of a display, where a container in display mode finds its tenants:
// a new list of the display's graphic objects (none when it has none) and 0; 1 when they
// cannot be collected (the walk ends), -1 for a display that is not the collector's (the
// container's tenants bound to graphic objects are walked instead). The designer's layout
// editor installs it for its displays.
struct ca_list;
typedef int32_t (*ole_collect_objects_fn)(void *display, ca_list **list);

struct ole_container_state {
    run_context *rc;
    void *frame;                 // the frame window object, none until a window registers
    void *container_window;
    int32_t initialised;         // this state initialised OLE and uninitialises it
    ca_heap_record *copier;      // the cache copier over the OLE task allocator
    int32_t create_pool_always;  // OleCreateObjPoolAlways
    int32_t pool_in_memory;      // OleCreateObjPoolInMemory
    int32_t do_not_update_links; // OleDoNotUpdateLinks
    int32_t update_links_prompt; // OleUpdateLinksPrompt
    ole_geometry_display_fn geometry_display;
    ole_collect_objects_fn collect_objects;
    // The objects the layout editor keeps while their layout objects travel through a
    // clipboard stream: memory blocks of compound storages, handed back in the order kept.
    ca_list *kept;
    int32_t kept_count;
    int32_t kept_next;
};

// The integer of key in section "TARVEX25" of the maker's ini file, which the window-system
// profile names (section "Quendal", key "ZQN_CONFIG", default "QUENDAL.INI"); 0 when the
// profile names none or the file has no such key.
int32_t ole_read_setting(const char *key);
// Starts OLE for the run: the container state with its settings in rc->ole, or none when the
// object layer is of another version (4022) or does not start (4002); that message is shown
// and the run goes on without OLE, with no error left pending.
int32_t ole_start(run_context *rc);
// Installs the run's geometry display (none: take it away); nothing while OLE is off.
void ole_set_geometry_display(run_context *rc, ole_geometry_display_fn display);
// Installs the collector of a display's OLE layout objects (none: take it away); nothing while
// OLE is off.
void ole_set_object_collector(run_context *rc, ole_collect_objects_fn collect);
// Ends OLE: frees the state; the code of an error then pending (shown), else 0.
uint32_t ole_shutdown(run_context *rc);
// Reports an OLE failure: pushes the message its code maps to, then `context`, and answers
// `context`; a success code pushes nothing and answers 0, except 0x00040181 (4042).
int32_t ole_map_hresult(run_context *rc, int32_t result, int32_t context);
// The message an OLE result code maps to (4039 for an unlisted failure), 0 for success.
int32_t ole_message_of(int32_t result);
void ole_show_error(run_context *rc);
void ole_clear_error(run_context *rc);

// The window the run's objects are shown in: `window` (a native handle), none for the
// toolkit's root window. 0, or 4002 without OLE or for a handle that is no window. A second
// registration keeps the first window and frame object.
struct ui_window;
struct ui_view;
int32_t ole_register_window(run_context *rc, void *window);
int32_t ole_unregister_window(run_context *rc);
// Native handles of a toolkit window and view of the run's toolkit.
void *shell_get_hwnd(run_context *rc, ui_window *window);
void *shell_get_view_hwnd(run_context *rc, ui_view *view);
// The native window and device context the current drawing of the run's toolkit goes to;
// without a window surface, the drawing's view's window and no device context.
void shell_get_view_surface(ui_view *view, void **window, void **dc);
// The run the frame window object belongs to (none for none).
run_context *ole_frame_run(void *frame);
// The frame object's reference count (tests).
int32_t ole_frame_references(const run_context *rc);
