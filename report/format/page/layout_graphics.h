// Layout objects as graphic objects of a page: the helpers that read bounds and group
// members and create bare objects, the memory entries of a display's graphics context, and
// the creation of the graphic object of a run-time instance from its definition's geometry
// and look.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hfk_objects.h"

struct run_context;

// The look of a display tag as the shared drawing attributes take it.
struct gob_look {
    int32_t pen_width;
    uint8_t line_fore, line_back, line_pattern, fill_fore, fill_back, fill_pattern;
    uint8_t dash, cap, join;
    uint8_t add_flags;
};

struct img_name_table;

// What an instance's creation reads of its boilerplate definition: X, Y, WD, HT, the point
// block (NUM_POINTS and POINTS, holding every word the rule of its class reads), CLOSE,
// ARCFILL, ARROWSTYLE, ROTANGLE and the display tag's look; for a linked file (kinds 13 to
// 15) LINKEDFILE, the sizing kinds across and down and the run's image-name table; for an
// image (kind 12) the image file the definition holds (none: null and 0), its NAME and the
// image-name table.
struct gob_layout_def {
    int32_t x, y, width, height;
    int32_t num_points;
    const int32_t *points;
    uint8_t close, arc_fill, arrow_style;
    int16_t rotation;
    gob_look look;
    const char *linked_file;
    int32_t horizontal, vertical;
    img_name_table **image_names;
    const uint8_t *image;
    uint32_t image_length;
    const char *name;
};

enum { GOB_GRAPHICS_FAILURE = 1800 };

vg_status gob_get_bounds(vg_context *ctx, vg_object *o, int32_t bounds[4]);
// A new array (run memory) of the group's members, null and 0 for an empty group.
vg_status gob_get_group_children(run_context *rc, vg_context *ctx, vg_object *group, vg_object ***array,
                                 int32_t *count);
vg_status gob_get_group_child(run_context *rc, vg_context *ctx, vg_object *group, int32_t n, vg_object **out);
// Every object under `o` (or under its selected objects), groups included, in a new array.
vg_status gob_collect_subtree_objects(run_context *rc, vg_context *ctx, vg_object *o, int32_t selected,
                                      vg_object ***array, int32_t *count);
// A create record of the class for a layout object's graphic object: its owner (the user
// word), the class and the three flags after them cleared (attribute mask 1984).
void gob_init_create_record(uint32_t user_word, vgob_record *record, uint8_t cls);
vg_status gob_create_base_object(vg_context *ctx, uint32_t user_word, uint8_t cls, vg_object **out);

// The graphic object of an instance of kind 6 to 12 (arc, line, polygon, rectangle, oval,
// drawing group, image), or for kinds 13 to 15 the group of its linked file placed in its
// frame at X, Y; other kinds give no object and success. An image whose file is missing or
// cannot be read is reported (message 32750 naming the object) and made without its image. A graphics failure pushes 1800; a linked file
// that is missing or cannot be read gives its own code.
uint32_t rtobj_create_graphics_object(run_context *rc, int32_t kind, const gob_layout_def *def, uint32_t user_word,
                                      vg_object **out, vg_context *ctx);

// A rectangle over `box` drawn with a definition's look and a line width: the look goes into
// the creation's record (gob_set_rect_attributes), the rectangle is made as an instance of kind
// 9. Returns 0 or the code pushed on the error stack.
void gob_set_rect_attributes(const gob_look *look, int32_t line_width, gob_layout_def *record);
uint32_t gob_create_rect(run_context *rc, uint32_t user_word, const gob_look *look, int32_t line_width,
                         const vg_rect *box, vg_object **out, vg_context *ctx);
