// Linked metafiles and drawing files: their objects put into a picture's group.
#include <vector>

#include "ca_context.h"
#include "cgm.h"
#include "images.h"
#include "kolvane.h"
#include "run_context.h"
#include "vgit.h"

namespace {

bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

uint32_t push(run_context *rc, uint32_t code)
{
    caxer0push(rc->ca, code);
    return code;
}

uint32_t push_named(run_context *rc, uint32_t code, const char *name)
{
    caxer1push(rc->ca, code, name);
    return code;
}

// The context's colour table as toolkit colours: each colour index's red, green and blue, as
// the palette of its pictures (else the window system's) gives them.
std::vector<ui_colour> context_colours(vg_context *ctx)
{
    const graphics_context &u = ctx->util;
    std::vector<ui_colour> table(u.colour_values ? u.colour_count : 0);
    auto *tk = static_cast<ut_context *>(u.toolkit);
    ui_palette *map = ctx->palette && ctx->palette->colour_map ? static_cast<ui_palette *>(ctx->palette->colour_map)
                                                               : tk ? uiwsdp(tk) : nullptr;
    for (uint16_t i = 0; i < table.size(); ++i) {
        ui_colour c{};
        c.mask = 0x2;
        table[i] = map && uicofi(tk, map, u.colour_values[i], &c) == 0 ? c : ui_colour{};
    }
    return table;
}

}  // namespace

// A metafile's pictures read over a 32767 by 32767 area, their colours mapped from the
// metafile's colour table onto the context's, put at the end of the group.
uint32_t img_fill_from_metafile(run_context *rc, vg_context *ctx, vg_object *group, const char *full)
{
    const int32_t area[2] = {32767, 32767};
    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *colours = nullptr;
    uint16_t colour_count = 0;
    const vg_status read = vgbi(ctx, full, area, &layers, &count, &colours, &colour_count);
    auto release = [&](int32_t from) {
        for (int32_t i = from; i < count; ++i)
            vg_destroy(ctx, layers[i]);
        if (layers)
            ctx->util.release(ctx->util.user_data, layers);
        if (colours)
            ctx->util.release(ctx->util.user_data, colours);
    };
    if (read != 0 || count == 0) {
        release(0);
        return push_named(rc, IMG_FILE_UNREADABLE, full);
    }
    std::vector<ui_colour> source(colour_count);
    for (uint16_t i = 0; i < colour_count; ++i)
        if (colours[i].kind == 2) {
            source[i].mask = 0x2;
            source[i].red = colours[i].red;
            source[i].green = colours[i].green;
            source[i].blue = colours[i].blue;
        }
    const std::vector<ui_colour> target = context_colours(ctx);
    uint16_t *map = nullptr;
    vg_status s = vgioca(ctx, target.data(), uint16_t(target.size()), source.data(), colour_count, &map);
    for (int32_t i = 0; !failed(s) && map && i < count; ++i)
        if (const auto mp = ctx->util.classes[layers[i]->cls].mp)
            s = mp(ctx, layers[i], map, 1);
    if (map)
        vg_free(ctx, map);
    int32_t inserted = 0;
    while (!failed(s) && inserted < count) {
        s = vgogsa(ctx, group, &layers[inserted], 1, 0);
        if (!failed(s))
            ++inserted;
    }
    release(inserted);
    return failed(s) ? push(rc, IMG_GRAPHICS_FAILURE) : 0;
}

// The drawing named "drawing" of a drawing file, put at the end of the group.
uint32_t img_fill_from_drawing_file(run_context *rc, vg_context *ctx, vg_object *group, const char *full)
{
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.file_name = full;
    char name[] = "drawing";
    const vg_string drawing{name, -1, 0};
    vg_object *root = nullptr;
    const uint32_t loaded = vgitlvg(ctx, &location, &drawing, 0, nullptr, &root);
    // A lookup that failed leaves its store open.
    if (location.store)
        roscls(ctx->util.toolkit, location.store);
    if (loaded != 0 || !root) {
        if (root)
            vg_destroy(ctx, root);
        return push_named(rc, IMG_FILE_UNREADABLE, full);
    }
    if (failed(vgogsa(ctx, group, &root, 1, 0))) {
        vg_destroy(ctx, root);
        return push(rc, IMG_GRAPHICS_FAILURE);
    }
    return 0;
}

