// The editor side of layout objects as graphic objects: a definition's settings applied to
// the graphic object of its class, and an edited object's geometry, look and text read back
// into the definition so that it can be saved. Editor displays reach both by class number
// through disp_apply_by_class and disp_read_back_by_class.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"

struct run_context;
struct defobj_header;
struct defhandle;
struct ui_font;

// Apply operations: the locked definition record (a boilerplate, or a field for the shared
// attributes and the rectangle) onto its graphic object; 0 or the failing status, which has
// been reported as the run's pending error.
vg_status gob_apply_drawing_attributes(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
vg_status gob_apply_rect_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
vg_status gob_apply_vgoo_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
vg_status gob_apply_arc_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
vg_status gob_apply_line_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
vg_status gob_apply_polygon_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
vg_status gob_apply_image_settings(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
vg_status gob_cb_apply_text_object(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
// The toolkit font and colour of a display tag: its face (none: "Courier New"), size, style,
// weight, width, kerning and set looked up on the context's surface, the run language's set
// tried next, the context's default font last.
vg_status gob_resolve_font(run_context *rc, vg_context *ctx, ui_font **font, uint8_t *colour, defhandle *tag);

// Read-back operations: the graphic object into the locked definition record; 0 or the
// failing status (reported). Display tags are found or made in the run's current module.
vg_status gob_store_object_bounds(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_read_drawing_attributes(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_read_group_members(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_cb_read_rect_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_cb_read_vgoo_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_cb_read_arc_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_cb_read_line_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_cb_read_polygon_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_cb_read_image_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status gob_cb_read_text_object(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
// The display tag of a toolkit font and colour into *holder: the look starts from the tag
// already there when `keep` is set, else from zeros.
vg_status gob_read_font_attributes(run_context *rc, vg_context *ctx, defhandle **holder, ui_font *font,
                                   uint8_t colour, int32_t keep);

// Class numbers 3 to 9 (arc, image, line, oval, polygon, rectangle, text); other classes do
// nothing and succeed.
vg_status disp_apply_by_class(run_context *rc, vg_context *ctx, int32_t cls, vg_object *o, defobj_header *d);
vg_status disp_read_back_by_class(run_context *rc, vg_context *ctx, int32_t cls, defobj_header *d, vg_object *o);
