// The import and export dialogs of the graphics editor ("vgibim", "vgibex"), opened with
// vgibsh: their request, their dialog record, the shared part and the load and save steps.
#pragma once

#include <stdint.h>

#include "vgi_dialogs.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vgi_document vgi_document;
typedef struct vgit_location vgit_location;
typedef struct ut_tkstring ut_tkstring;

// The caller data: the group written (export) or receiving the top-level objects (import), the
// kind (0 drawing, 3 colour table) and the extent rule (non-zero: an import past the drawing
// limits is refused outright, zero: the user is asked).
typedef struct vgi_import_export_request {
    vg_object *group;
    int32_t kind;
    uint8_t extent_rule;
} vgi_import_export_request;

// The dialog record: the selected destination ("dd", "df") and precision ("c16", "c32")
// buttons, the name of the last browse, and the flags: database chosen, scratch, file name
// typed, database name typed.
typedef struct vgi_import_export_dialog {
    vgi_dialog common;
    ui_view *destination;
    ui_view *precision;
    char *chosen;
    uint8_t database, scratch, file_typed, database_typed;
} vgi_import_export_dialog;

int vgibim(ut_context *toolkit, ui_event *event, void *record);
int vgibex(ut_context *toolkit, ui_event *event, void *record);
vg_status vgibie(ut_context *toolkit, ui_event *event, vgi_import_export_dialog *record, int32_t kind, int exporting);
vg_status vgibief(graphics_context *ctx, ui_view *view, int exporting, int32_t file_kind, ut_tkstring *name);
vg_status vgibieb(graphics_context *ctx, ui_view *view, int exporting, int32_t kind, ut_tkstring *name, int *cancelled);
// An owner-less name becomes "user.name" (the session's user), reallocated through the toolkit.
vg_status vgibieo(graphics_context *ctx, char **name);
vg_status vgibus(ut_context *toolkit, graphics_context *ctx, vgi_document *doc, vgi_import_export_dialog *record,
                 int32_t kind, const char *name, vgit_location *location, int32_t compression);
vg_status vgibul(ut_context *toolkit, graphics_context *ctx, vgi_document *doc, vgi_import_export_dialog *record,
                 int32_t kind, const char *name, vgit_location *location);

#ifdef __cplusplus
}
#endif
