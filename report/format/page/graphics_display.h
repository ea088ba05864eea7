// The graphics display run of a report: the argument vector handed to the graphics batch
// service for a display object (its document, the run's connection, the query and column
// bindings) and the run of that service.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"

struct run_context;

// A query of the display fed from a report query.
struct gdisp_query_binding {
    const char *query;
    const char *value;
};

// A display parameter bound to a column: its current value as text (of `length` bytes) and
// data type (1 and 8 are sent quoted), null when the column's value is null.
struct gdisp_column_binding {
    const char *parameter;
    int32_t type;
    const char *value;  // null: the column has no value
    uint32_t length;
    int32_t is_null;
};

struct svc_data_parameter;
struct gdisp_display {
    const char *document;
    int32_t document_flag;  // the document is named by the second keyword
    const gdisp_query_binding *queries;
    int32_t query_count;
    const gdisp_column_binding *columns;
    int32_t column_count;
    // The rows the service reads through the host's data callbacks, one parameter per query
    // fed from a group, and whether a warning of the service is shown to the user.
    const svc_data_parameter *parameters = nullptr;
    uint16_t parameter_count = 0;
    int32_t want_warnings = 0;
};

// Option bits of the graphics batch service.
enum { GDISP_OPTION_SERVICE_NAME = 1, GDISP_OPTION_CONNECT = 2, GDISP_OPTION_BATCH = 4 };
enum { GDISP_SCREEN_DESTINATION = 22051, GDISP_LONGEST_VALUE = 65035, GDISP_SERVICE = 1 };

// Builds the argument vector; the caller frees it with gdisp_free_arguments.
uint32_t gdisp_build_arguments(run_context *rc, const gdisp_display *display, uint32_t options,
                               int32_t destination, const char *connect, int32_t *count, char ***vector);
void gdisp_free_arguments(run_context *rc, int32_t count, char **vector);
// Runs the display through the graphics batch service; the drawing, made in `ctx`, comes
// back in `drawing`. A warning of the service with a drawing is shown (75) and a cancel
// answered 99; without a drawing the run fails with 75 (a warning) or 1811, pushed.
uint32_t gdisp_run(run_context *rc, const gdisp_display *display, uint32_t options, int32_t destination,
                   const char *connect, vg_object **drawing, vg_context *ctx = nullptr);


// What placing a drawing or picture reads of its layout object: the border width, the design
// size, the sizing kinds across and down, the group's user word, and for a linked file or a
// column image the linked-file kind, the image size settings and the run's image-name table.
struct img_name_table;
struct gdisp_picture_object {
    int32_t border_width;
    int32_t width, height;
    int32_t horizontal, vertical;
    uint32_t user_word;
    int32_t linked_kind;
    int32_t image_width, image_height;
    img_name_table **image_names;
};

// Sources of a placed drawing: a given graphic object, a drawing or image file named by a
// text, or the image held in a column (an img_column_value).
enum { GDISP_PLACE_OBJECT = 0, GDISP_PLACE_FILE = 1, GDISP_PLACE_COLUMN = 2 };

// A new group holding the drawing fitted into the frame inside the object's border at
// `position`, with the object's frame rectangle (line width the border) as its first member.
// A graphics failure pushes 1800; a failure leaves no group (the given object goes with it).
uint32_t gdisp_place_drawing(run_context *rc, const gdisp_picture_object *object, int32_t mode, const void *source,
                             const vg_point *position, vg_object **out, vg_context *ctx);

// The box of a picture whose column value is null: a rectangle at `position` with the
// object's look and border width, of the design width when the object expands or is fixed
// across (else 0), likewise down. A graphics failure pushes 1800 and leaves no object.
struct gob_look;
uint32_t gdisp_empty_box(run_context *rc, const gdisp_picture_object *object, const gob_look *look,
                         const vg_point *position, vg_object **out, vg_context *ctx);

// Formats a graphics display's instance at (x, y) in the container extent: in bitmap mode (a
// graphics context given) the display is run, its drawing fitted into the object's box
// (`picture`, in drawing units, at `position`) and becomes `body`, and the size is the
// object's sizing rule applied to the drawing's size (`units_per_cell` turns drawing units
// into the formatter's); otherwise the design size is reserved. placed and complete are 1
// when the extent fits the container, else 0, the extent empty and the misfit noted.
struct fmt_lobj;
struct fmt_extent;
struct gdisp_instance {
    const gdisp_display *display;
    uint32_t options;
    int32_t destination;
    const char *connect;
    gdisp_picture_object picture;
    vg_point position;
    int32_t units_per_cell[2];
};
uint32_t gdisp_format_instance(run_context *rc, const fmt_lobj *object, const gdisp_instance *instance,
                               const fmt_extent *container, int32_t x, int32_t y, int32_t anchor_x, int32_t anchor_y,
                               int32_t, int32_t, int32_t *placed, int32_t *complete, fmt_extent *extent,
                               vg_object **body, vg_context *ctx);
