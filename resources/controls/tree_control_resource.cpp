// The tree diagram in resource files: its direction, alignment, level, gaps, margins and
// scrolling steps under "attrs". Gaps and margins are kept in pixels whatever the current
// unit; the nodes belong to the running program and are never written.
#include "quorvel_controls.h"
#include "rem_ui_internal.h"
#include "resource_text.h"

namespace {

// A geometry value in pixels (unit code 0) on its axis (0 horizontal, 1 vertical).
bool write_pixels(ut_context *ctx, rem_node *attrs, const char *key, int16_t value, uint32_t axis)
{
    const uint32_t words[2] = {axis << 8, uint32_t(int32_t(value))};
    return remnsl(ctx, attrs, key, words) != nullptr;
}

bool write_pair(ut_context *ctx, rem_node *attrs, const char *x_key, const char *y_key, int16_t x, int16_t y)
{
    return write_pixels(ctx, attrs, x_key, x, 0) && write_pixels(ctx, attrs, y_key, y, 1);
}

// Both keys of a pair, the second read only after the first.
bool read_pair(ut_context *ctx, rem_node *attrs, const char *x_key, const char *y_key, int16_t *x, int16_t *y)
{
    return remgngd(ctx, attrs, x_key, x) == 0 && remgngd(ctx, attrs, y_key, y) == 0;
}

}  // namespace

extern "C" {

int32_t uctrrsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const uctr_attrs *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    const uint32_t m = a->mask;
    if ((m & 0x1) && !remnsu1(ctx, attrs, "direction", a->direction)) return 1;
    if ((m & 0x2) && !remnsu1(ctx, attrs, "rootalign", a->rootalign)) return 1;
    if ((m & 0x4) && !remnsbo(ctx, attrs, "inverted", a->inverted)) return 1;
    if ((m & 0x8) && !remnss1(ctx, attrs, "displaylevel", int8_t(a->displaylevel))) return 1;
    if ((m & 0x80) && !remnsbo(ctx, attrs, "hlrecurive", a->hlrecursive)) return 1;
    if ((m & 0x1000) && !write_pair(ctx, attrs, "inspwd", "inspht", a->hgap, a->vgap)) return 1;
    if ((m & 0x2000) && !write_pair(ctx, attrs, "topleftx", "toplefty", a->left, a->top_margin)) return 1;
    if ((m & 0x4000) && !write_pair(ctx, attrs, "botrightx", "botrighty", a->right, a->bottom)) return 1;
    if ((m & 0x10000) && !remnsbo(ctx, attrs, "xordrag", a->xordrag)) return 1;
    if ((m & 0x20000) && (!remnsu2(ctx, attrs, "hsbincrement", uint16_t(a->hstep)) ||
                          !remnsu2(ctx, attrs, "vsbincrement", uint16_t(a->vstep))))
        return 1;
    return 0;
}

int32_t uctrrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path))
        return r;
    uctr_attrs a{};
    a.mask = 0x3708F;
    if (uctrg(ctx, view, &a) != 0)
        return 1;
    uctrrsa(ctx, nullptr, &a, start, path);
    return 0;
}

int32_t uctrrla(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<uctr_attrs *>(record);
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    a->mask = 0;
    int8_t level = 0;
    if (remngu1(ctx, attrs, "direction", &a->direction) == 0) a->mask |= 0x1;
    if (remngu1(ctx, attrs, "rootalign", &a->rootalign) == 0) a->mask |= 0x2;
    if (remngbo(ctx, attrs, "inverted", &a->inverted) == 0) a->mask |= 0x4;
    if (remngs1(ctx, attrs, "displaylevel", &level) == 0) {
        a->displaylevel = uint8_t(level);
        a->mask |= 0x8;
    }
    if (remngbo(ctx, attrs, "hlrecurive", &a->hlrecursive) == 0) a->mask |= 0x80;
    if (read_pair(ctx, attrs, "inspwd", "inspht", &a->hgap, &a->vgap)) a->mask |= 0x1000;
    if (read_pair(ctx, attrs, "topleftx", "toplefty", &a->left, &a->top_margin)) a->mask |= 0x2000;
    if (read_pair(ctx, attrs, "botrightx", "botrighty", &a->right, &a->bottom)) a->mask |= 0x4000;
    if (remngbo(ctx, attrs, "xordrag", &a->xordrag) == 0) a->mask |= 0x10000;
    uint16_t h = 0, v = 0;
    if (remngu2(ctx, attrs, "hsbincrement", &h) != 0 || remngu2(ctx, attrs, "vsbincrement", &v) != 0)
        return 0;
    a->hstep = int16_t(h);
    a->vstep = int16_t(v);
    a->mask |= 0x20000;
    return 0;
}

void uctrrfa(ut_context *, void *) {}

int32_t uctrrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    return uczLoadView<uctr_attrs>(ctx, view, parent, start, path, uctrrla, uctrc, uctrrfa);
}

int32_t uctrrr(ut_context *ctx)
{
    rem_class_registration reg{};
    reg.mask = 0x77;
    reg.save_view = uctrrsv;
    reg.save_attrs = uctrrsa;
    reg.load_view = uctrrlv;
    reg.load_attrs = uctrrla;
    reg.size = int32_t(sizeof(uctr_attrs));
    reg.free_attrs = uctrrfa;
    return uczRegisterClass(ctx, uctrvc(ctx), reg);
}

}  // extern "C"
