// HTML draw methods of the graphic objects: they draw nothing, but place each object as a
// cell of the page grid of the HTML writer (texts, rules, pictures) or record its link area (shapes,
// slanted lines, groups). The formatter's draw entries of its output object classes find the
// run's writer and call these with it; `links` is the link record the formatter attached to
// the object, or none.
#pragma once

#include "hfk_objects.h"
#include "html_writer.h"

vg_status html_draw_object(html_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                           const vg_view_transform *view, const html_links *links);
vg_status html_draw_group(html_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                          const vg_view_transform *view, const html_links *links);
vg_status html_draw_line(html_writer *writer, vg_context *ctx, vg_object *o, const html_links *links);
vg_status html_draw_text(html_writer *writer, vg_context *ctx, vg_object *o, const html_links *links);
// A drawing's group (attached to a drawing record): its bounds become a drawing cell whose
// picture the graphics system draws at the page end, one picture per drawing.
vg_status html_draw_drawing(html_writer *writer, vg_context *ctx, vg_object *o, const html_links *links);
// Rectangles, rounded rectangles, polygons and arcs: their link areas only.
vg_status html_draw_shape(html_writer *writer, vg_context *ctx, vg_object *o, const html_links *links);
// A picture of the context's image table; `name` is the image's id text (pictures with one
// share their file), or none.
vg_status html_draw_image(html_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area, const char *name,
                          const html_links *links);
// The report's field text: its box becomes a field cell with the field's lines of runs; a
// rotated field is not written.
vg_status html_draw_field_text(html_writer *writer, vg_context *ctx, vg_object *o, const vg_view_transform *view,
                               const html_links *links);
// A symbol: its bounds become a symbol cell showing its icon ("<hasquel>" with the symbol's
// name and size letter) in the symbol's fill colours and fill style.
vg_status html_draw_symbol(html_writer *writer, vg_context *ctx, vg_object *o, const html_links *links);
// A button: its bounds become a button cell showing its label.
vg_status html_draw_button(html_writer *writer, vg_context *ctx, vg_object *o, const html_links *links);
