// The hierarchical tree in resource files: its settings under the object node's "attrs" (the
// selection and the icon routine belong to the running program and are never written).
#include "quorvel_controls.h"
#include "rem_ui_internal.h"
#include "resource_text.h"

extern "C" {

int32_t uchtrsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const ucht_attrs *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    const uint32_t m = a->mask;
    if ((m & 0x002) && !remnsu2(ctx, attrs, "indent", a->indent)) return 1;
    if ((m & 0x008) && !remnsbo(ctx, attrs, "iconindent", a->iconindent)) return 1;
    if ((m & 0x010) && !remnsbo(ctx, attrs, "handlekeys", a->handlekeys)) return 1;
    if ((m & 0x020) && !uczWriteText(ctx, attrs, "pathseparator", a->pathseparator)) return 1;
    if ((m & 0x040) && !remnsu1(ctx, attrs, "pathorder", a->pathorder)) return 1;
    if ((m & 0x080) && !remnsu1(ctx, attrs, "selectstyle", a->selectstyle)) return 1;
    if ((m & 0x100) && !remnsbo(ctx, attrs, "vanishscroll", a->vanishscroll)) return 1;
    return 0;
}

int32_t uchtrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path))
        return r;
    ucht_attrs a{};
    a.mask = 0x1FA;
    if (uchtg(ctx, view, &a) == 0)
        uchtrsa(ctx, nullptr, &a, start, path);
    uchtf(ctx, &a);
    return 0;
}

int32_t uchtrla(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<ucht_attrs *>(record);
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    *a = ucht_attrs{};
    if (remngu2(ctx, attrs, "indent", &a->indent) == 0) a->mask |= 0x002;
    if (remngbo(ctx, attrs, "iconindent", &a->iconindent) == 0) a->mask |= 0x008;
    if (remngbo(ctx, attrs, "handlekeys", &a->handlekeys) == 0) a->mask |= 0x010;
    if (uczReadText(ctx, attrs, "pathseparator", &a->pathseparator)) a->mask |= 0x020;
    if (remngu1(ctx, attrs, "pathorder", &a->pathorder) == 0) a->mask |= 0x040;
    if (remngu1(ctx, attrs, "selectstyle", &a->selectstyle) == 0) a->mask |= 0x080;
    if (remngbo(ctx, attrs, "vanishscroll", &a->vanishscroll) == 0) a->mask |= 0x100;
    return 0;
}

int32_t uchtrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    return uczLoadView<ucht_attrs>(ctx, view, parent, start, path, uchtrla, uchtc, uchtf);
}

int32_t uchtreg(ut_context *ctx)
{
    rem_class_registration reg{};
    reg.mask = 0x77;
    reg.save_view = uchtrsv;
    reg.save_attrs = uchtrsa;
    reg.load_view = uchtrlv;
    reg.load_attrs = uchtrla;
    reg.size = int32_t(sizeof(ucht_attrs));
    reg.free_attrs = uchtf;
    return uczRegisterClass(ctx, uchtvc(ctx), reg);
}

}  // extern "C"
