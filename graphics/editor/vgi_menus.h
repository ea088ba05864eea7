// The graphics editor's menus: the menu bar loaded from the library's resource files, its
// event handler that turns items into commands, dialogs and layout switches, the check marks
// of the current attributes, the observers that keep the items and the current attributes in
// step with the drawing, the command manager that registers them, the busy cursor and the
// viewer window's menu handler.
#pragma once

#include <stdint.h>

#include "hasquel.h"
#include "vgi_editor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_menu_description ui_menu_description;

enum {
    VGI_NO_PANE = 0x5FFF012Du,           // a layout switch without a current pane
    VGI_COLOURS_NOT_SAVED = 0x5FFF0134u, // the colour dialog's window could not be saved
    VGI_NO_SINGLE_IMAGE = 0x5FFF0139u,   // the image command needs one selected image
    VGI_MENU_DISABLED = 0x5FFF013Bu,     // the editor's menu is disabled
    VGI_NODE_NOT_MADE = 0x9FFF0386u,     // an observed node could not be made
    VGI_OBSERVER_NOT_REGISTERED = 0x9FFF0387u,
    VGI_NO_MATCHING_FONT = 0x9FFF0521u,
};

// ---- Menus -----------------------------------------------------------------------------------
// Loads the menu resource `name` (else "main_menu") of an open resource file, or of the
// library's resource file `file` opened for it, into `target` (freed with remumfr).
vg_status vgimld(vg_context *ctx, const char *file, const char *name, vg_version_function version,
                 ui_menu_description *target);
// The menu's observer object (for vgdmin) and the items' first states.
vg_status vgimin(vg_context *ctx, ui_window *window, zom_observer **observer_object);
// The font menu and the check marks of the current attributes.
vg_status vgimup(vg_context *ctx, ui_window *window);
// The window event handler of an editor window: menu commands (8205, and 4137 from a view),
// font choices (8206); other events go to the host's menu callback. Data: the vg_context.
int vgimeh(ut_context *tk, ui_event *event, void *graphics_context);

// ---- Menu state observers and current attributes -----------------------------------------------
// A copy of the context's current drawing attributes, taken when one object gets selected and
// put back when the selection ends, so that picking an object does not change what is drawn
// next.
typedef struct vgi_attribute_snapshot {
    int32_t line_width;
    uint8_t attributes[7]; // edge colour, background, pattern; fill colour, background, pattern; line style
    uint8_t cap, join, transfer;
    uint8_t dash_style;
    uint8_t arc_fill, arc_closed;
    uint8_t arrowheads;
    int32_t rounding_x, rounding_y;
    int16_t render_mode;
    uint8_t dither;
    uint8_t symbol, symbol_size;
    // Colour, horizontal anchor, vertical anchor, justification, placement, direction, spacing.
    uint8_t text[7];
    int32_t text_values[5]; // wrap, re-wrap, scaled wrap, scaled fonts, hidden
    int32_t distance;
} vgi_attribute_snapshot;

// The record the four observers share, one per editor document.
typedef struct vgi_menu_observer {
    vg_context *ctx;
    vgi_document *document;
    uint32_t selection_count;
    vgi_attribute_snapshot *snapshot;
} vgi_menu_observer;

// A node of the command manager: the notification service's word, its event code and how
// many rows of the command observer array name it.
typedef struct vgi_command_node {
    void *link;
    uint8_t code;
    uint16_t references;
} vgi_command_node;

// Observer callbacks: the event's first word is the code (1 and 2 are the service's own).
void vgincm(ut_context *tk, zom_event *event, void *observer);
void vginsl(ut_context *tk, zom_event *event, void *observer);
void vginst(ut_context *tk, zom_event *event, void *observer);
void vgined(ut_context *tk, zom_event *event, void *observer);
// The Undo/Redo labels hung on the context on first use; freed with the command manager.
void vgi_menu_labels_free(vg_context *ctx);
// The check marks, the palette strip and the pop-up palettes after the current attributes
// changed.
void vgi_menus_refresh(vg_context *ctx, vgi_document *document);
// The context's current attributes as a snapshot, and back.
void vgi_attributes_save(const vg_context *ctx, vgi_attribute_snapshot *snapshot);
void vgi_attributes_restore(vg_context *ctx, const vgi_attribute_snapshot *snapshot);
// The attributes of an object (classes 1, 3, 5, 6, 4, 9, 10) made the current ones.
void vgi_attributes_of(vg_context *ctx, vg_object *object);

// ---- Command manager -----------------------------------------------------------------------------
// For one editor document: the four observed nodes with the menu observers registered on them
// (observer object from vgimin), the observer record, and the command observer array into
// *array, which the caller keeps in the context's command_observers. On a failure nothing
// made stays.
vg_status vgdmin(vgi_document *document, zom_observer *observer_object, void ***array);
// A node's dispose entry: its reference count while rows still name it, else the node goes.
int32_t vgdmde(ut_context *tk, void *node);

// ---- Busy cursor and the viewer's menu handler ---------------------------------------------------
// The window system's cursor saved and "busy" shown; vgiwsbe puts the saved one back.
void vgiwsbb(ut_context *tk, vg_string *saved);
int vgiwsbe(ut_context *tk, vg_string *saved);
// A window showing a drawing without the editing menus: printing, page set-up, export, quit.
void vgiwre(ut_context *tk, ui_event *event, void *graphics_context);

#ifdef __cplusplus
}
#endif
