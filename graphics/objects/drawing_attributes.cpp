// The toolkit's fill and edge state for drawing a shape: colours through the context's colour
// table, patterns by name from the context's pattern names, the line width scaled to the view.
#include <cstring>

#include "kolvane.h"
#include "objects_internal.h"

namespace hfk {

namespace {

vg_status toolkit_status(vg_context *ctx, int failed) {
    vg_status s = 0;

    if (failed)
        vgetk(ctx->util.toolkit, &s);
    return s;
}

vg_status pattern(vg_context *ctx, uint8_t index) {
    if (!ctx->pattern_names || ctx->pattern_count == 0)
        return 0;
    const char *text = ctx->pattern_names[index % ctx->pattern_count];
    ui_string name{const_cast<char *>(text), int32_t(std::strlen(text)), 0};
    return toolkit_status(ctx, uigrsp(ctx->util.toolkit, &name));
}

} // namespace

int32_t toolkit_colour(const vg_context *ctx, uint8_t colour) {
    return ctx->colour_table && ctx->colour_count ? ctx->colour_table[colour % ctx->colour_count] : -1;
}

vg_status apply_fill(vg_context *ctx, const vg_shape *s) {
    vg_status acc = 0;
    ut_context *tk = ctx->util.toolkit;
    if (toolkit_colour(ctx, s->fill_colour) >= 0 &&
        (merge(acc, toolkit_status(ctx, uigrsf(tk, toolkit_colour(ctx, s->fill_colour)))) ||
         merge(acc, toolkit_status(ctx, uigrsb(tk, toolkit_colour(ctx, s->fill_background))))))
        return acc;
    merge(acc, pattern(ctx, s->fill_pattern));
    return acc;
}

vg_status apply_edge(vg_context *ctx, const vg_shape *s, const vg_view_transform *t) {
    vg_status acc = 0;
    ut_context *tk = ctx->util.toolkit;
    const uint8_t colour = s->edge_pattern ? s->edge_colour : s->edge_background;
    if (toolkit_colour(ctx, colour) >= 0 &&
        (merge(acc, toolkit_status(ctx, uigrsf(tk, toolkit_colour(ctx, colour)))) ||
         merge(acc, toolkit_status(ctx, uigrsb(tk, toolkit_colour(ctx, s->edge_background))))))
        return acc;
    if (merge(acc, pattern(ctx, s->edge_pattern)))
        return acc;
    int32_t width = 0;
    if (merge(acc, vgunsc(s->line_width, t->x_numerator + t->y_numerator, t->x_denominator + t->y_denominator,
                          int16_t(t->scale_exponent), &width)))
        return acc;
    merge(acc, toolkit_status(ctx, uigrsw(tk, int16_t(width > 32767 ? 32767 : width))));
    return acc;
}

} // namespace hfk
