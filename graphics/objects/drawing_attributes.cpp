// The toolkit's fill and edge state for drawing a shape, set by the utilities' graphics-state
// calls from the shape's graphic-attribute part.
#include "objects_internal.h"

namespace hfk {

namespace {

// Fields not set below stay zero from the initialiser. The record is returned by value, so a
// caller can alter its copy, as apply_substitute_edge does, without touching the shape.
vgu_graphic_attributes attributes_of(const vg_shape *s) {
    vgu_graphic_attributes a{};
    a.line_width = s->line_width;
    a.rotation = s->angle;
    a.edge_foreground = s->edge_colour;
    a.edge_background = s->edge_background;
    a.edge_pattern = s->edge_pattern;
    a.fill_foreground = s->fill_colour;
    a.fill_background = s->fill_background;
    a.fill_pattern = s->fill_pattern;
    a.line_style = s->line_styles;
    a.drawing_mode = s->drawing_styles & 7; // the transfer mode
    return a;
}

} // namespace

// Colour numbers past the end of the table wrap round by the remainder: with 16 entries, colour 18
// gives entry 2. Without a table, or with a count of zero, the result is -1, and the remainder is
// never taken by zero.
int32_t toolkit_colour(const vg_context *ctx, uint8_t colour) {
    const graphics_context &u = ctx->util;
    return u.colour_values && u.colour_count ? u.colour_values[colour % u.colour_count] : -1;
}

vg_status apply_fill(vg_context *ctx, const vg_shape *s) {
    const vgu_graphic_attributes a = attributes_of(s);
    return vgurfg(&ctx->util, &a, nullptr, 0);
}

vg_status apply_arc_fill(vg_context *ctx, const vg_shape *s, uint8_t fill_shape) {
    const vgu_graphic_attributes a = attributes_of(s);
    return vguraf(&ctx->util, &a, fill_shape, nullptr, nullptr);
}

vg_status apply_edge(vg_context *ctx, const vg_shape *s, const vg_view_transform *t) {
    const vgu_graphic_attributes a = attributes_of(s);
    return vgureg(&ctx->util, &a, nullptr, t);
}

vgu_graphic_attributes text_attributes(const vg_shape *s) { return attributes_of(s); }

vg_status apply_substitute_edge(vg_context *ctx, const vg_shape *s, const vg_view_transform *t) {
    vgu_graphic_attributes a = attributes_of(s);
    // Only the local copy gets width zero; the shape keeps its own for apply_edge.
    a.line_width = 0;
    return vgurre(&ctx->util, &a, nullptr, t);
}

} // namespace hfk
