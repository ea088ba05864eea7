// A page's texts and rules mostly share a colour or two: the last look-up is kept, keyed by the
// toolkit, the map and the colour, and given again while the toolkit's palette change stamp is
// the one it was read with (any change of a palette's colours, or a palette freed, replaces it).
#include "toolkit_colours.h"

#include "kolvane.h"

namespace {

struct kept_colour {
    ut_context *toolkit = nullptr;
    void *colour_map = nullptr;  // the context's, null for the window system's palette
    int32_t colour = 0;
    uint64_t stamp = 0;
    bool found = false;
    out_rgb rgb{};
};

thread_local kept_colour g_kept;

// Out of line, so that finding the kept colour again takes no frame for the look-up.
[[gnu::noinline]] void look_up(kept_colour &k, ut_context *tk, void *colour_map, int32_t toolkit_colour, uint64_t stamp)
{
    ui_palette *map = colour_map ? static_cast<ui_palette *>(colour_map) : uiwsdp(tk);
    ui_colour c{};
    c.mask = UICLA_RGB;
    k.found = map && uicofi(tk, map, toolkit_colour, &c) == 0;
    k.rgb = {c.red, c.green, c.blue};
    k.toolkit = tk;
    k.colour_map = colour_map;
    k.colour = toolkit_colour;
    k.stamp = stamp;
}

}  // namespace

bool out_toolkit_rgb(vg_context *ctx, int32_t toolkit_colour, out_rgb *out)
{
    auto *tk = static_cast<ut_context *>(ctx->util.toolkit);
    if (!tk)
        return false;
    // The window system's palette is made and freed with the toolkit's graphics, each of which
    // takes a new stamp: a kept colour of no map of the context's stays good while the stamp does.
    void *colour_map = ctx->palette ? ctx->palette->colour_map : nullptr;
    kept_colour &k = g_kept;
    const uint64_t stamp = uicpzChangeStamp();
    if (k.stamp != stamp || k.toolkit != tk || k.colour_map != colour_map || k.colour != toolkit_colour)
        look_up(k, tk, colour_map, toolkit_colour, stamp);
    *out = k.rgb;
    return k.found;
}
