// The module browse record: what a host fills to let the user pick the name of a module stored
// in the database (a drawing, image, sound, colour table, chart, document or language library),
// and reads the chosen name back from, qualified with its owner.
#pragma once

#include <stdint.h>

#include "hasquel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ut_context ut_context;
typedef struct ui_window ui_window;
typedef struct ui_view ui_view;
typedef struct ui_event ui_event;

// The dialog mode (0 to 4 and 6; 3 import, 4 export), the document kind (0 drawing, 1 image,
// 2 sound, 3 colour, 4 charting, 5 and 6 document, 7 language library), the stored modules'
// type text, the name proposed and chosen, whether the dialog was cancelled, and whether list
// entries show their owner.
typedef struct vgi_module_browse {
    uint8_t mode;
    uint8_t kind;
    vg_string type;
    vg_string name;
    uint8_t cancelled;
    int32_t qualify;
} vgi_module_browse;

// The masked record of vgidbc, vgidbst and vgidbg.
typedef struct vgi_module_browse_attrs {
    uint32_t mask;
    uint8_t mode;     // 0x1
    uint8_t kind;     // 0x2
    vg_string type;   // 0x4
    vg_string name;   // 0x8
    int32_t qualify;  // 0x10
} vgi_module_browse_attrs;

enum {
    VGI_MB_MODE = 0x1, VGI_MB_KIND = 0x2, VGI_MB_TYPE = 0x4, VGI_MB_NAME = 0x8, VGI_MB_QUALIFY = 0x10,
};

// A new record with the masked fields applied (even when applying them failed); null without a
// context or memory.
vgi_module_browse *vgidbc(ut_context *tk, graphics_context *ctx, const vgi_module_browse_attrs *attrs);
// Set copies the selected fields (texts into fresh memory, freeing those they replace); get
// copies them out, texts as fresh copies that vgidbf frees.
vg_status vgidbst(ut_context *tk, graphics_context *ctx, vgi_module_browse *record, const vgi_module_browse_attrs *attrs);
vg_status vgidbg(ut_context *tk, graphics_context *ctx, const vgi_module_browse *record, vgi_module_browse_attrs *attrs);
void vgidbf(ut_context *tk, graphics_context *ctx, vgi_module_browse_attrs *attrs);
void vgidbd(ut_context *tk, graphics_context *ctx, vgi_module_browse *record);
// 1 when the name equals one of the entries byte for byte.
int vgidbv(ut_context *tk, graphics_context *ctx, const vg_string *entries, int32_t count, const vg_string *name);

// The dialog "vgibdb" run modally for the record: the cancelled byte goes to the out word, the
// dialog framework's status is returned.
vg_status vgidbr(ut_context *tk, graphics_context *ctx, vgi_module_browse *record, int32_t *cancelled);
// Fills the list with the stored modules of the kind and type visible to the context's
// connected user (every owner's, each shown as owner.name, when qualify is set).
vg_status vgidbgl(ut_context *tk, graphics_context *ctx, ui_window *dialog, ui_view *list, ui_view *name_field,
                  int32_t kind, const vg_string *type, int32_t qualify);
// Copies the list's selected entry into the name field.
vg_status vgidbsl(ut_context *tk, graphics_context *ctx, ui_window *dialog, ui_view *list, ui_view *name_field);
// The dialog's callback (the module browse record is its caller data).
int vgibdb(ut_context *tk, ui_event *event, void *record);

#ifdef __cplusplus
}
#endif
