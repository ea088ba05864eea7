// The editor test program packed into the graphics library: vg1mai, a complete host of the
// graphics editor in one call, and its companions (the core library's fatal-error handler, a
// sample move-and-rotate handler, a sample window callback, and the hooks and providers the
// host gives its context and document).
#pragma once

#include <setjmp.h>
#include <stdint.h>

#include "hasquel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ut_context ut_context;
typedef struct ui_event ui_event;
typedef struct ui_window ui_window;
typedef struct ui_file_dialog ui_file_dialog;
typedef struct ui_surface ui_surface;
typedef struct vgi_module_browse vgi_module_browse;

// Starts every library the editor needs, opens the window "HFK Testing" on a drawing with the
// layer "layer0", runs the event loop until the window is closed and shuts everything down:
// 0 when nothing failed, 2 for a warning, 3 for an error, a fatal status or a failed start-up
// step. The arguments go to the toolkit's application start unchanged.
int vg1mai(int argc, char **argv);

// The record the core library's fatal-error handler reads: four words of the host's, then the
// jump target a fatal error returns to (none: the handler returns).
typedef struct vg1m_handler_record {
    void *words[4];
    jmp_buf *target;
} vg1m_handler_record;

// The core library's fatal-error handler: back to the record's jump target with the status
// (the core context's handler argument is the record).
void vg1mdt(void *core, int32_t status);

// A sample move-and-rotate handler: for mode 3 the object is moved by (distance, distance),
// rotated by 2880 about the point in its fourth and fifth words and told of the change, and the
// rectangle covers its box before and after; any other mode gives the empty rectangle.
int32_t vg1mdh(vg_context *ctx, uint32_t ignored, vg_object *object, int32_t distance, int32_t mode, vg_rect *out);

// A sample window callback: 4125 draws the icon "hfk" in the window's content, 4198 and 8203
// destroy the window, 8194 calls the callback in the record's first word.
typedef struct vg1m_window_record {
    int (*callback)(ut_context *tk, void *data, struct vg1m_window_record *record);
    void *data;
    ui_window *window;
} vg1m_window_record;
int vgibcr(ut_context *tk, ui_event *event, void *record);

// The host's hook for the events the menus do not take: 2, 5 and 8199 close every window and
// end the event loop.
int32_t vgil_test_view_hook(ut_context *tk, ui_event *event, void *data);
// The context's error callback: an error or fatal status is shown as "Error N encountered,
// severity level L." with Abort (which ends the event loop) and Continue.
int32_t vgil_test_error_alert(vg_status status, void *tk);
// The providers the document asks: the file dialog and printer of the slot, each made on the
// first request; the module browse record, which this host has none of.
ui_file_dialog *vgil_test_file_dialog(ut_context *tk, ui_file_dialog **slot);
ui_surface *vgil_test_printer(ut_context *tk, ui_surface **slot);
vgi_module_browse *vgil_test_module_browse(ut_context *tk, vgi_module_browse **slot);

#ifdef __cplusplus
}
#endif
