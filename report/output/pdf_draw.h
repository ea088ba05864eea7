// PDF draw methods of the graphic shapes. The formatter's draw entries of the output object
// classes find the run's PDF writer and hand each object over with it; every method takes the
// draw entry's own arguments after the writer and returns a graphics status word.
#pragma once

#include "hfk_objects.h"
#include "pdf_writer.h"

// Any object: a shape by its class; other classes through the context's class table.
vg_status pdf_draw_object(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                          const vg_view_transform *view);
vg_status pdf_draw_group(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                         const vg_view_transform *view);
vg_status pdf_draw_rect(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                        const vg_view_transform *view);
vg_status pdf_draw_vgoo(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                        const vg_view_transform *view);
vg_status pdf_draw_polygon(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                           const vg_view_transform *view);
vg_status pdf_draw_line(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                        const vg_view_transform *view);
vg_status pdf_draw_arc(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                       const vg_view_transform *view);
vg_status pdf_draw_text(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                        const vg_view_transform *view);
// A picture of the context's image table; `name` is the image's id text (pictures with one
// share their image object), or none.
vg_status pdf_draw_image(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                         const vg_view_transform *view, const char *name);
// The report's field text (the formatter's fitted text of a field or boilerplate): its box,
// then each line's runs at their aligned start points, under the clip of the box when the field
// is clipped.
vg_status pdf_draw_field_text(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                              const vg_view_transform *view);
// A button: its label as a text object, then a raised border inside its rectangle.
vg_status pdf_draw_button(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                          const vg_view_transform *view);
// A symbol: its icon ("<hasquel>" with the symbol's name and size letter) in the symbol's fill
// colours and fill style, as an image of the icon's size at its size code's scale, placed in the
// symbol's box taken at 96 pixels an inch.
vg_status pdf_draw_symbol(pdf_writer *writer, vg_context *ctx, vg_object *o, const vg_rect *area,
                          const vg_view_transform *view);
