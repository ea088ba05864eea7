// The editor's import and export commands (menu commands 29184 to 29190), which the menu
// handler and the report programs' image views call.
#pragma once

#include <stdint.h>

#include "vgi_import_export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VGI_IMPORT_DRAWING = 29184, VGI_IMPORT_COLOURS = 29185, VGI_IMPORT_IMAGE = 29186,
    VGI_EXPORT_DRAWING = 29188, VGI_EXPORT_COLOURS = 29189, VGI_EXPORT_IMAGE = 29190,
};

vg_status vgimim(graphics_context *ctx, vgi_document *doc, ui_window *window, int32_t command,
                 vgi_import_export_request *request);
vg_status vgimex(graphics_context *ctx, vgi_document *doc, ui_window *window, int32_t command);
// A group naming the drawing's layers that the window's pane shows, owning none of them.
vg_status vgimext(graphics_context *ctx, vg_object *drawing, ui_window *window, vg_object **group,
                  vg_object ***members, int32_t *count);
vg_status vgimexr(graphics_context *ctx, vg_object *drawing, vg_object *group, vg_object **members, int32_t count);

// Registers the PNG format ("PNGF", written only) with the started image library, so that the
// image export can write PNG files; the image library's status.
int vgi_register_png(ut_context *toolkit);

#ifdef __cplusplus
}
#endif
