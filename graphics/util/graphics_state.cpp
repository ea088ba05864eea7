// The toolkit's graphics state set from a shape's graphic attributes before it is drawn: edge,
// fill, filled-arc and rubber-band looks, the selection handles and the arrow heads of lines.
// Colours and patterns are indices into the context's tables; the toolkit gets real colour
// values and pattern names through one masked set call.
//
//   vgpnl                             pattern name by number
//   vgureg, vgurfg, vguraf, vgurtg    edge, fill, filled-arc and text state
//   vgurre, vgurrf                    rubber-band edge and fill
//   vgurpx, vgurrx                    one handle, the eight handles of a rectangle
//   vguraw                            arrow head
#include <cstring>

#include "context_helpers.h"
#include "hasquel.h"
#include "kolvane.h"

namespace {

using namespace hasquel_internal;

enum : uint32_t {
    foreground = 0x4,
    background = 0x8,
    pattern = 0x10,
    mode = 0x80,
    width = 0x100,
    style = 0x200,
    cap = 0x800,
    join = 0x1000,
    arc_mode = 0x2000,
    text_angle = 0x10000,
};

// Coordinates come from stored drawings; sums that leave 32 bits wrap as the 32-bit words they
// are kept in rather than overflow.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// A colour index that the table does not reach (stored drawings and imports carry their own
// indices) wraps round the table instead of reading past it.
int32_t colour(const graphics_context *ctx, uint8_t index) {
    if (!ctx->colour_values || ctx->colour_count == 0)
        return 0;
    return ctx->colour_values[index % ctx->colour_count];
}

// The toolkit's set call takes the name with its length counted: it refuses the length -1 that
// marks a NUL-terminated text.
ui_string pattern_name(graphics_context *ctx, uint8_t index) {
    vg_string name;
    vgpnl(ctx, index, &name);
    return ui_string{name.text, name.text ? static_cast<int32_t>(std::strlen(name.text)) : 0, 0};
}

vg_status set_state(graphics_context *ctx, ui_gc_attrs *request) {
    vg_status status = 0;
    if (uigrs(ctx->toolkit, request) != 0)
        vgetk(ctx->toolkit, &status);
    return status;
}

void drawing_mode(const graphics_context *ctx, uint8_t mode_bits, ui_gc_attrs *r) {
    if (ctx->keep_drawing_mode)
        return;
    r->mask |= mode;
    r->mode = 1 << (mode_bits & 7);
}

// The line width in view units: the mean of the two axes' ratios, capped at the toolkit's
// 16 bits. halves_by_shift chooses how the mean halves a negative sum.
vg_status view_width(int32_t line_width, const vg_view_transform *t, bool halves_by_shift, int16_t *out) {
    const int64_t n = int64_t{t->y_numerator} + t->x_numerator, d = int64_t{t->y_denominator} + t->x_denominator;
    const int32_t num = static_cast<int32_t>(halves_by_shift ? n >> 1 : n / 2);
    const int32_t den = static_cast<int32_t>(halves_by_shift ? d >> 1 : d / 2);
    int32_t w = 0;
    const vg_status status = vgunsc(line_width, num, den, static_cast<int16_t>(t->scale_exponent), &w);
    *out = static_cast<int16_t>(w > 32767 ? 32767 : w);
    return status;
}

vg_status fill_state(graphics_context *ctx, const vgu_graphic_attributes *a, ui_gc_attrs *r) {
    r->mask |= foreground | background | pattern;
    r->foreground = colour(ctx, a->fill_foreground);
    r->background = colour(ctx, a->fill_background);
    r->pattern = pattern_name(ctx, a->fill_pattern);
    drawing_mode(ctx, a->drawing_mode, r);
    return 0;
}

// Handles are drawn with the pen combined into what is there, so drawing them twice clears them.
vg_status handle_state(graphics_context *ctx) {
    ui_gc_attrs r{};
    r.mask = foreground | background | pattern | mode;
    r.foreground = colour(ctx, 1);
    r.background = colour(ctx, 0);
    r.pattern = ui_string{const_cast<char *>("solid"), 5, 0};
    r.mode = 64;
    return set_state(ctx, &r);
}

vg_status one_handle(graphics_context *ctx, const vg_point &p, const vg_point &half, const vg_view_transform *t) {
    const vg_rect handle{wrap(int64_t{p.x} - half.x), wrap(int64_t{p.y} - half.y), wrap(2 * int64_t{half.x}),
                         wrap(2 * int64_t{half.y})};
    vg_rect v;
    const vg_status status = vgucrt(t, &handle, &v);
    if (status != 0)
        return status;
    if (mirrored(ctx))
        v.x = mirror_rect_x(ctx, v);
    if (v.x < -16384 || v.y < -16384 || int64_t{v.x} + v.width > 16383 || int64_t{v.y} + v.height > 16383)
        return 0;
    const ui_rect r{static_cast<int16_t>(v.x), static_cast<int16_t>(v.y), static_cast<int16_t>(v.width),
                    static_cast<int16_t>(v.height)};
    uiofrt(ctx->toolkit, &r);
    return 0;
}

} // namespace

void vgpnl(graphics_context *ctx, int32_t number, vg_string *out) {
    uint8_t b = static_cast<uint8_t>(number);
    if (ctx->pattern_count > 0 && b > ctx->pattern_count)
        b = static_cast<uint8_t>(b % ctx->pattern_count);
    out->text = ctx->pattern_names ? const_cast<char *>(ctx->pattern_names[b]) : nullptr;
    out->length = -1;
    out->charset = 0;
}

vg_status vgureg(graphics_context *ctx, const vgu_graphic_attributes *a, const vg_rect *, const vg_view_transform *t) {
    ui_gc_attrs r{};
    r.mask = foreground | background | pattern | width | style | cap | join;
    r.foreground = colour(ctx, a->edge_pattern != VG_PATTERN_BACKGROUND ? a->edge_foreground : a->edge_background);
    r.background = colour(ctx, a->edge_background);
    r.pattern = pattern_name(ctx, a->edge_pattern);
    vg_status status = 0;
    if (a->line_width != 0) {
        status = view_width(a->line_width, t, true, &r.line_width);
        if (vg_is_fatal(status))
            return status;
    }
    r.cap_style = 1 << ((a->line_style >> 3) & 3);
    if (!(uigrqc(ctx->toolkit) & r.cap_style))
        r.cap_style = 1;
    r.join_style = 1 << ((a->line_style >> 5) & 3);
    if (!(uigrqj(ctx->toolkit) & r.join_style))
        r.join_style = 2;
    r.line_style = 1 << (a->line_style & 7);
    if (!(uigrql(ctx->toolkit) & r.line_style))
        r.line_style = 1;
    drawing_mode(ctx, a->drawing_mode, &r);
    vgehfk(&status, set_state(ctx, &r));
    return status;
}

vg_status vgurfg(graphics_context *ctx, const vgu_graphic_attributes *a, const vg_rect *, int32_t) {
    ui_gc_attrs r{};
    fill_state(ctx, a, &r);
    return set_state(ctx, &r);
}

vg_status vguraf(graphics_context *ctx, const vgu_graphic_attributes *a, int32_t pie, const vg_rect *,
                 const vg_view_transform *) {
    ui_gc_attrs r{};
    fill_state(ctx, a, &r);
    r.mask |= arc_mode;
    r.arc_mode = (pie & 0xFF) != 0 ? 1 : 2;
    return set_state(ctx, &r);
}

vg_status vgurtg(graphics_context *ctx, const vgu_graphic_attributes *a, int32_t foreground_value, const vg_rect *,
                 int32_t) {
    ui_gc_attrs r{};
    r.mask = foreground | background | pattern | text_angle;
    r.foreground = foreground_value;
    r.background = colour(ctx, a->fill_background);
    r.pattern = ui_string{const_cast<char *>("solid"), 5, 0};
    r.text_angle = a->rotation;
    if (mirrored(ctx))
        r.text_angle = static_cast<int16_t>(-r.text_angle);
    drawing_mode(ctx, a->drawing_mode, &r);
    return set_state(ctx, &r);
}

vg_status vgurre(graphics_context *ctx, const vgu_graphic_attributes *a, const vg_rect *, const vg_view_transform *t) {
    ui_gc_attrs r{};
    r.mask = foreground | background | pattern | width | style | cap | join;
    r.foreground = colour(ctx, ctx->rubber_band[0]);
    r.background = colour(ctx, ctx->rubber_band[1]);
    r.pattern = pattern_name(ctx, ctx->rubber_band[2]);
    vg_status status = view_width(a->line_width, t, false, &r.line_width);
    if (vg_is_fatal(status))
        return status;
    r.line_style = 1;
    r.cap_style = 1;
    r.join_style = 2;
    drawing_mode(ctx, a->drawing_mode, &r);
    vgehfk(&status, set_state(ctx, &r));
    return status;
}

vg_status vgurrf(graphics_context *ctx, const vg_rect *, const vg_view_transform *) {
    ui_gc_attrs r{};
    r.mask = foreground | background | pattern;
    r.foreground = colour(ctx, ctx->rubber_band[3]);
    r.background = colour(ctx, ctx->rubber_band[4]);
    r.pattern = pattern_name(ctx, ctx->rubber_band[5]);
    return set_state(ctx, &r);
}

vg_status vgurpx(graphics_context *ctx, const vg_point *p, const vg_point *half_size, const vg_view_transform *t) {
    vg_status status = handle_state(ctx);
    vgehfk(&status, one_handle(ctx, *p, *half_size, t));
    return status;
}

vg_status vgurrx(graphics_context *ctx, const vg_rect *r, const vg_point *half_size, const vg_view_transform *t) {
    vg_status status = handle_state(ctx);
    const int32_t x = r->x, y = r->y, w = r->width, h = r->height;
    const int32_t right = wrap(int64_t{x} + w), bottom = wrap(int64_t{y} + h);
    const int32_t middle_x = wrap(int64_t{x} + (w >> 1)), middle_y = wrap(int64_t{y} + (h >> 1));
    const vg_point points[8] = {{x, y},        {right, y},      {right, bottom}, {x, bottom},
                                {middle_x, y}, {middle_x, bottom}, {x, middle_y},   {right, middle_y}};
    for (const vg_point &p : points) {
        if (vg_is_fatal(status))
            break;
        vgehfk(&status, one_handle(ctx, p, *half_size, t));
    }
    return status;
}

vg_status vguraw(graphics_context *ctx, const vg_point *tip, const vg_point *other, const vg_view_transform *t,
                 int32_t line_width) {
    const int32_t size = wrap((int64_t{line_width} / 546 + 1) * ctx->arrow_size);
    int16_t theta = 0;
    vg_status status = vgucat(wrap(int64_t{other->y} - tip->y), &theta, wrap(int64_t{other->x} - tip->x));
    if (vg_is_fatal(status))
        return status;
    int32_t first = theta - 960;
    if (first < 0)
        first = theta + 22080;
    const int32_t second = theta + 960;
    vg_point triangle[3] = {*tip, *tip, *tip};
    const int32_t wings[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        int32_t dx = 0, dy = 0;
        vgehfk(&status, vgu_ellipse_point(size, size, static_cast<int16_t>(wings[i]), &dx, &dy));
        if (vg_is_fatal(status))
            return status;
        triangle[i + 1] = {wrap(int64_t{tip->x} + dx), wrap(int64_t{tip->y} + dy)};
    }
    vgehfk(&status, vguifp(ctx, triangle, 3, nullptr, t));
    return status;
}
