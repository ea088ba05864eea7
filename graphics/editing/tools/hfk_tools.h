// The graphics library's drawing tools (hasquel): the tool mode list `hfkmls`, the record a
// content view hands to a mode for every pointer event, the per-gesture mode state records,
// and the callbacks of the creation and marquee tools. A gesture starts with a mode's init,
// takes pointer positions through its constrain and change callbacks, draws its feedback with
// the inverting rubber-band pen, and ends in a finish that names one undoable command of the
// command table with its argument; the handler runs it through the dispatcher and gives the
// argument back through the row's release callback.
#pragma once

#include <stdint.h>

#include "hfk_commands.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_view ui_view;
typedef struct ui_event ui_event;

// What a content view hands a mode for every event: the view and its transform, the pointer
// in view coordinates and in drawing units (the converted flag says the drawing point is
// valid), the constrain flag (the constraint key is held), the snap step, the hit tolerance
// and the page size in drawing units.
typedef struct vg_tool_event {
    ui_view *content_view;
    const vg_view_transform *transform;
    vg_view_point view;
    vg_point drawing;
    uint8_t constrained;
    uint8_t converted;
    uint8_t spare[2];
    int32_t x_step_numerator, x_step_denominator;
    int32_t y_step_numerator, y_step_denominator;
    vg_tolerance tolerance;
    int32_t page_width, page_height;
    int32_t spare_words[2];
    void *readout_event;
} vg_tool_event;

// The position read-out of the status line: entries added with vguccs.
typedef vgu_measurement_table vg_readout;

typedef vg_status (*vg_mode_handler)(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event,
                                     uint8_t mode, vg_object *pressed, vg_readout *readout);
typedef vg_status (*vg_mode_init)(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode,
                                  vg_object *pressed, void *scratch, vg_readout *readout);
typedef vg_status (*vg_mode_change)(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                    vg_readout *readout);
typedef vg_status (*vg_mode_finish)(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                    vg_readout *readout, uint8_t *command, void **argument);
typedef vg_status (*vg_mode_tracker)(vg_context *ctx, vg_tool_event *te);
typedef vg_status (*vg_mode_constrain)(vg_context *ctx, vg_object *layer, vg_tool_event *te);
typedef vg_status (*vg_mode_enter)(vg_context *ctx, ui_view *document_view, void *current_view);
typedef vg_status (*vg_mode_release)(vg_context *ctx, void *argument);

// One row of a mode list, 18 words. Flags: byte 0 the constrain-press byte, byte 1 the
// palette-input byte, byte 2 the class-reshape byte, byte 3 the palette slot (255 none).
typedef struct vg_mode_row {
    vg_mode_handler handler;
    vg_mode_init init;
    vg_mode_change change;
    vg_mode_finish finish;
    vg_mode_tracker show, hide, hide_all, redraw;
    vg_mode_constrain constrain;
    void *unused;
    vg_mode_enter enter, exit;
    vg_mode_release release;
    const char *icon;
    uint32_t second_label;
    uint32_t sticky;
    uint32_t flags;
    const char *cursor;
} vg_mode_row;

enum { VG_MODE_ROWS = 37, VG_PALETTE_SLOTS = 16 };
extern const vg_mode_row hfkmls[VG_MODE_ROWS];

enum {
    VG_MODE_OBJECT_SELECTION = 12, VG_MODE_GROUP_SELECTION = 13, VG_MODE_MOVE = 14, VG_MODE_SCALE = 15,
    VG_MODE_MARQUEE = 19, VG_MODE_MARQUEE_ADD = 20, VG_MODE_MARQUEE_GROUPS = 21, VG_MODE_MARQUEE_ADD_GROUPS = 22,
    VG_MODE_EDIT = 23, VG_MODE_RECTANGLE = 24, VG_MODE_LINE = 25, VG_MODE_ELLIPSE = 26, VG_MODE_ARC = 27,
    VG_MODE_POLYGON = 28, VG_MODE_POLYLINE = 29, VG_MODE_OVAL = 30, VG_MODE_FREEHAND = 31, VG_MODE_TEXT = 33,
};
enum {
    VG_NO_GESTURE = 0x5FFF0001u,    // 1: a change, finish or tracker without a gesture
    VG_VERTEX_LIMIT = 0x5FFF0003u,  // 3: the 32768th vertex of a polygon or freehand line
    VG_NO_RESHAPE_HANDLER = 0x5FFF00D7u, // 215: the class has no reshape mode
};
enum { VG_MAX_VERTICES = 32767 };
enum { VG_DEFAULT_SIZE = 1024 }; // drawing units of a figure made by a click

// The mode state records: first byte the mode row whose trackers draw the gesture, second the
// tool state (1 after init, 2 after a change, 3 in a finish).
typedef struct vg_rectangle_state {
    uint8_t mode, state;
    vg_point corners[4];
    vg_point anchor;
    int16_t rotation;
} vg_rectangle_state;
typedef struct vg_arc_state {
    uint8_t mode, state;
    vg_point start, end, centre;
} vg_arc_state;
typedef struct vg_line_state {
    uint8_t mode, state;
    vg_point start, end;
} vg_line_state;
typedef struct vg_vertex {
    struct vg_vertex *next;
    int32_t x, y;
} vg_vertex;
typedef struct vg_polygon_state {
    uint8_t mode, state;
    vg_vertex *first, *previous, *current;
    int32_t count;
    uint8_t closing;
    uint8_t point_added;
} vg_polygon_state;
typedef struct vg_freehand_state {
    uint8_t mode, state;
    vg_vertex *first, *last, *previous;
    int32_t count;
} vg_freehand_state;

typedef struct vg_move_state {
    uint8_t mode, state;
    void *press; // the record the selection press hangs on the gesture
    vg_rect pressed, bounds, moved_pressed, moved_bounds;
    vg_point start;
    vg_view_point start_view;
    uint8_t dragged;
} vg_move_state;
typedef struct vg_rotation_state {
    uint8_t mode, state;
    vg_point *outline;
    int16_t outline_count;
    vg_point corners[4];
    vg_point *rotated;
    vg_point rotated_corners[4];
    vg_point centre;
    uint8_t several;
    vg_point current;
    int16_t rotation;
    int16_t start_angle;
} vg_rotation_state;
typedef struct vg_scale_state {
    uint8_t mode, state;
    vg_rect box, bounds, scaled_box, scaled_bounds;
    vg_point fixed, moving;
    uint8_t proportional;
} vg_scale_state;
enum { VG_NO_HANDLE = 0x5FFF006Fu }; // 111: the press lies on none of the eight handles
enum { VG_MODE_OBJECT_ROTATION = 16, VG_MODE_GROUP_ROTATION = 17 };

// Reshape states: a polygon's dragged vertex with its neighbours; an arc's dragged end; the
// rectangle state serves boxes (ovals, rectangles, whole ellipses) with the fixed corner as its
// anchor, the line state lines with the fixed end as its start.
typedef struct vg_vertex_state {
    uint8_t mode, state;
    vg_point first_neighbour, second_neighbour, dragged;
    int32_t dragged_index, first_index, second_index;
    uint8_t neighbours;
} vg_vertex_state;
typedef struct vg_arc_reshape_state {
    uint8_t mode, state;
    uint8_t end_dragged;
    int16_t fixed_angle, dragged_angle;
    vg_point centre;
    int16_t rotation;
    vg_point *outline;
    int16_t sweep;
    uint16_t dragged_index, fixed_index, outline_count;
    vg_point *feedback;
    int16_t feedback_count;
    vg_point fixed_point;
} vg_arc_reshape_state;
enum { VG_NOTHING_SELECTED_TO_RESHAPE = 0x5FFF0002u, VG_SEVERAL_SELECTED = 0x5FFF00CEu };
enum { VG_ALLOW_RESHAPE = 0x20000 };

// ---- Tool protocol ---------------------------------------------------------------------------
// Releases of a command argument: vgmndf frees it; vgmcdf frees a create record's class part
// through its class's free-attributes slot first.
vg_status vgmndf(vg_context *ctx, void *argument);
vg_status vgmcdf(vg_context *ctx, void *argument);
// The edit mode's enter and exit: the selection handles redrawn in their reshape form and back.
vg_status vgmeer(vg_context *ctx, ui_view *document_view, void *current_view);
vg_status vgmexr(vg_context *ctx, ui_view *document_view, void *current_view);
// The mode list row that reshapes objects of a class (null when none serves it).
const vg_mode_row *vg_reshape_row(vg_context *ctx, uint8_t cls, uint8_t *mode);
// The rubber-band pen: inverting, solid, width 0, in the context's colours 1 and 0, with the
// parts of `mask` (0x39C for the whole pen).
vg_status vg_rubber_band_pen(vg_context *ctx, uint32_t mask);
// The tool event's pointer in drawing units, converted through the view transform unless the
// converted flag says it already is; `store` keeps the conversion in the record.
vg_status vg_tool_point(vg_tool_event *te, vg_point *out, int store);

// ---- Rectangle, ellipse, oval, marquee, arc and line tools ---------------------------------
vg_status vgtrit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtrch(int centre, vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                 vg_readout *readout);
vg_status vgtrcg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtrcs(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtrto(vg_context *ctx, vg_tool_event *te);
vg_status vgtrcn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtrfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtefn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtufn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtcfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtait(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtacg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtato(vg_context *ctx, vg_tool_event *te);
vg_status vgtacn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtafn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtlit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtlcg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtlto(vg_context *ctx, vg_tool_event *te);
vg_status vgtlcn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtlfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
// The oval create record of a rectangle gesture ending at `point`.
vg_status vgtufn_fill_record(vg_context *ctx, vg_rectangle_state *state, const vg_point *point, vgoo_record *record,
                                const vg_tool_event *te);

// ---- Move, rotation and scaling tools --------------------------------------------------------
vg_status vgtmit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtmcg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtmcn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtmto(vg_context *ctx, vg_tool_event *te);
vg_status vgtmfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtoit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtocg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtocn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtoto(vg_context *ctx, vg_tool_event *te);
vg_status vgtofn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtsit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtscg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtscn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtsto(vg_context *ctx, vg_tool_event *te);
vg_status vgtsfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);

// ---- Reshape by handles ---------------------------------------------------------------------------
// Every reshape ends in command 13 (set attributes) with a vg_attribute_argument; vgmsdf frees it
// with its record, vgmhdf frees the argument of the pending command's row (13 or 19).
vg_status vgmsdf(vg_context *ctx, void *argument);
vg_status vgmhdf(vg_context *ctx, void *argument);
vg_status vgmnit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgmnfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgmpit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgmpcg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgmpcn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgmpto(vg_context *ctx, vg_tool_event *te);
vg_status vgmpfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgmrit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgmoit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgmrfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgmofn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgmsfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgmmcn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgmmfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgmait(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgmacg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgmacn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgmato(vg_context *ctx, vg_tool_event *te);
vg_status vgmafn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);

// ---- Polygon, polyline and freehand tools ----------------------------------------------------
vg_status vgtpit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtpcg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtpcn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtpdr(vg_context *ctx, vg_tool_event *te);
vg_status vgtpuw(vg_context *ctx, vg_tool_event *te);
vg_status vgtprw(vg_context *ctx, vg_tool_event *te);
vg_status vgtpfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtnfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);
vg_status vgtpsl(vg_context *ctx, vg_readout *readout, vg_polygon_state *state);
vg_status vgtpsa(vg_context *ctx, vg_polygon_state *state, vgop_record *record, int32_t tolerance_x,
                 int32_t tolerance_y, int32_t closed);
void vgtpcl(vg_context *ctx, vg_polygon_state *state);
vg_status vgtqit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                 void *scratch, vg_readout *readout);
vg_status vgtqcg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout);
vg_status vgtqcn(vg_context *ctx, vg_object *layer, vg_tool_event *te);
vg_status vgtqdr(vg_context *ctx, vg_tool_event *te);
vg_status vgtqrw(vg_context *ctx, vg_tool_event *te);
vg_status vgtqfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout,
                 uint8_t *command, void **argument);

#ifdef __cplusplus
}
#endif
