// A column's bytes from the database read as an image through the column image stream: the
// image library identifies and reads whatever the column holds, or refuses it. Whatever is
// read goes into a group of a page context and is freed with it.
#include <cstdint>
#include <cstring>

#include "graphics_classes.h"
#include "images.h"
#include "kolvane.h"
#include "mm_image.h"
#include "run_context.h"
#include "ut_context.h"

namespace {

struct started {
    ut_context *toolkit = nullptr;
    run_context *rc = nullptr;
    started()
    {
        toolkit = utcnc();
        ssuiapst(7, 0, 1);
        uiapst(toolkit, nullptr);
        ui_image_layer_start layer{};
        uiimlst(toolkit, &layer);
        mmoist(toolkit, nullptr);
        rc = run_context_create(1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static started s;
    if (size > (1u << 18) || !s.rc)
        return 0;
    fmt_page_context page{};
    vg_context &ctx = page.graphics;
    vg_context_over_toolkit(&ctx, s.toolkit);
    disp_get_method_table(nullptr, &ctx.util.classes, &ctx.class_count);
    vgog_record g{};
    g.base.mask = 0x80;
    g.base.cls = VG_CLASS_GROUP;
    vg_object *group = nullptr;
    if (vg_create(&ctx, &group, &g) == 0 && group) {
        img_column_value value{nullptr, data, uint32_t(size), 1, nullptr, nullptr};
        img_fill_from_column(s.rc, &ctx, group, &value, 1000, 1000);
        vg_destroy(&ctx, group);
    }
    caxerclear(s.rc->ca);
    vgagde(&ctx);
    vgfnde(&ctx);
    return 0;
}
