// The graphics editor's user interface (hasquel): the command dispatcher through which menus,
// tools, dialogs and the report programs run the undoable commands of a drawing shown in an
// editor document, and the editor's own view events.
#pragma once

#include <stdint.h>

#include "hfk_commands.h"
#include "hfk_tools.h"
#include "vgi_document.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_view ui_view;

// The editor's view events the dispatcher sends to the document view: command update (view,
// update record, active layer of the current pane), selection handles before and after a
// command (view, root group; the second code while the reshape mode is current), command done.
enum {
    VGI_EVENT_COMMAND_UPDATE = 32769,
    VGI_EVENT_HANDLES = 32776,
    VGI_EVENT_RESHAPE_HANDLES = 32777,
    VGI_EVENT_COMMAND_DONE = 32779,
};
enum { VGI_MODE_RESHAPE = 23 };
enum { VGI_DO = 0, VGI_UNDO = 1, VGI_REDO = 2 };

// The tool feedback events: show, hide, hide all (sent by the handlers to the document view,
// which hands them to every pane showing the layer) and redraw after a paint.
enum {
    VGI_EVENT_SHOW_TRACKER = 32771, VGI_EVENT_HIDE_TRACKER = 32772, VGI_EVENT_REDRAW_TRACKER = 32791,
    VGI_EVENT_HIDE_ALL_TRACKERS = 32792,
};

// The tool event handlers (word 0 of a mode list row): the standard handler of the drag tools
// and the click-by-click handler of the polygon and polyline tools. Events are the toolkit's
// press (4122), release (4123) and motion (4124) and the feedback events above.
vg_status vgiesh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);
vg_status vgieph(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);

// The selection and rotation modes: object selection, group selection, object rotation and
// group rotation, on the shared press, motion and release routines. A press on a selected
// object starts the move tool, on one of its handles the scaling tool (the rotation tool in
// the rotation modes), on another object selects it, on empty space starts the marquee.
vg_status vgielh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);
vg_status vgiegh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);
vg_status vgieoh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);
vg_status vgierh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);
vg_status vgieumd(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *pressed,
                  vg_readout *readout, int rotate, int group, int prefer_selected);
vg_status vgieumm(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *pressed,
                  vg_readout *readout, int rotate);
vg_status vgieumu(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *pressed,
                  vg_readout *readout, int rotate, int group);
// The edit mode: a press on a handle of the one selected object hands the gesture to the
// reshape mode of its class; elsewhere it selects what it hits, or nothing.
vg_status vgieeh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);

// The right-button click of the selection modes: a press and release at the point (selecting
// the object's outermost group, or the selected object there), then the host's context menu
// hook with the click as event 32796 at the document view and the first selected object in
// word 8.
enum { VGI_EVENT_CONTEXT_MENU = 32796 };
vg_status vgieuso(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, vg_object *pressed,
                  vg_readout *readout);
// In-place editing of the selected text pressed on (row 9); a symbol pressed in the edit mode
// (row 10) and the symbol tool, which places the current symbol at the press (row 34); the
// magnify tool, which zooms in about the release, out with the extend modifier (row 18).
vg_status vgiexh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);
vg_status vgieyh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);
vg_status vgiezh(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t mode,
                 vg_object *pressed, vg_readout *readout);

// The record a selection press hangs on the move gesture: the pressed object and whether the
// pointer moved before the release.
typedef struct vgi_press_record {
    vg_object *pressed;
    uint8_t moved;
} vgi_press_record;

// What the dispatcher hands each observer of a row: the notification service's event (reason 3,
// the rest filled by the service per observer), then the command's argument.
enum { VGI_NOTE_COMMAND_RAN = 3 };
typedef struct vgi_command_note {
    zom_event event;
    void *argument;
} vgi_command_note;

// Runs one entry (kind 0 do, 1 undo, 2 redo; low bytes of number and kind count) of the
// context's command table on the root group, for the drawing the document view shows. A do
// first commits the pending command. Statuses are merged; a fatal one ends the call at once.
vg_status vgichd(vg_context *ctx, vg_object *root, uint32_t command, uint32_t kind, void *argument,
                 ui_view *document_view);

// ---- Colour tables -------------------------------------------------------------------------------
// Hands back the current table; with `realise` set the table's colours change the toolkit
// colours already realised and the rest are added.
vg_status vgiocr(vg_context *ctx, const ui_colour *table, uint16_t count, ui_colour **current, int realise);
// With `install` set the table becomes the context's (which owns it from then on) and the kept
// tree's colours are remapped onto it; otherwise the imported tree's colours are remapped from
// the given table onto the context's, which the caller keeps.
vg_status vgiocm(vg_context *ctx, ui_colour *table, uint16_t count, vg_object *imported, vg_object *kept,
                 int install);
// vgioca's map from the source table onto the target, covering every byte index: objects keep
// colour indices in bytes, and entries past the source's end map to 0, so no index read from a
// drawing reaches past the map. Freed with the context's free entry.
vg_status vgi_colour_index_map(vg_context *ctx, const ui_colour *target, uint16_t target_count,
                               const ui_colour *source, uint16_t source_count, uint16_t **map);
// A toolkit colour for each description; the index array comes from the context's memory.
vg_status vgiocc(vg_context *ctx, uint16_t count, const ui_colour *descriptions, int32_t **indexes);
// Frees a name array and its texts; vgiode frees all of the context's colour fields.
vg_status vgiodc(vg_context *ctx, char **names, uint16_t count);
vg_colour_fields *vgiode(vg_context *ctx);
void vgiodm(void);
// Draws the colour overview grid into the colour dialog's drawn view (its event data the
// dialog's record), in which drawing has begun.
vg_status vgiood(ut_context *tk, ui_view *view);

// Serves the object model's editor calls that the editor answers itself: creating an object
// (row 19 of the context's table through the dispatcher, the window being the document view),
// a loaded palette's colours installed or mapped (vgiocm), and giving back the colour table and
// the command observers when the context is released.
void vgi_serve_editor_calls(vg_context *ctx);

#ifdef __cplusplus
}
#endif
