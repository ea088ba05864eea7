// The window the editor's two drawing programs (hasquel_draw, hasquel_edit) open a drawing in,
// written once for both; the library itself makes its windows through its hosts.
#pragma once

#include <cstring>

#include "hfk_objects.h"
#include "kolvane.h"

// A window of the kind (3 a modal window, shown here; any other kind is shown by its caller)
// with the toolkit's default content: the drawing's views paint the page, and a
// dialog's content, grounded on the dialog's face, would show the face where the window grows
// past the page. None when it cannot be made or shown.
inline ui_window *paper_window(ut_context *toolkit, int kind, const char *title, int width, int height)
{
    ui_window_attrs attrs{};
    attrs.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
    attrs.kind = uint32_t(kind);
    attrs.width = int16_t(width);
    attrs.height = int16_t(height);
    attrs.title = ui_string{const_cast<char *>(title), -1, 0};
    ui_window *window = uiwnc(toolkit, &attrs);
    if (window && kind == 3 && uiwnsh(toolkit, window) != 0) {
        uiwnzCloseWindow(toolkit, window);
        return nullptr;
    }
    return window;
}

// The colours both programs draw with, in the window's colour map (black, white, red, blue,
// green, yellow, grey, orange), and that map for the exports.
struct paper_colours {
    int32_t values[8];
    vg_palette palette;
};

// The context's colours, its first fourteen patterns ("transparent" first, "solid" second) and
// what a new figure takes: a solid black outline on a solid white fill, black text.
inline void paper_drawing_attributes(vg_context *ctx, ui_window *window, paper_colours *colours)
{
    static const char *const patterns[] = {"transparent", "solid",    "gray3.3",  "gray6.6",  "gray10",
                                           "gray13.3",    "gray16.6", "gray20",   "gray23.3", "gray25",
                                           "gray26.6",    "gray30",   "gray33.3", "gray36.6", nullptr};
    static const uint16_t rgb[][3] = {{0, 0, 0},      {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0},
                                      {0, 0, 0xFFFF}, {0, 0x8000, 0},           {0xFFFF, 0xFFFF, 0},
                                      {0x8000, 0x8000, 0x8000}, {0xFFFF, 0x8000, 0}};
    const uint8_t attributes[6] = {0, 1, VG_PATTERN_SOLID, 1, 0, VG_PATTERN_SOLID};
    std::memcpy(ctx->default_attributes, attributes, sizeof attributes);
    ctx->util.pattern_names = patterns;
    ctx->util.pattern_count = 14;
    ut_context *toolkit = ctx->util.toolkit;
    for (int i = 0; i < 8; ++i)
        colours->values[i] = uiwnfc(toolkit, window, rgb[i][0], rgb[i][1], rgb[i][2]);
    ctx->util.colour_values = colours->values;
    ctx->util.colour_count = 8;
    colours->palette.colour_map = uiwngp(toolkit, window);
    colours->palette.colour_indexes = colours->values;
    ctx->palette = &colours->palette;
}
