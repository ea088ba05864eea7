// Icons as pictures of the writers: symbols' and iconic buttons' icons drawn by the toolkit
// on a pixmap in the object's fill colours and fill style, so that PDF and HTML show what the
// graphics system would draw.
#pragma once

#include <stdint.h>

#include <string>

#include "hfk_objects.h"
#include "kolvane.h"

// The look an icon is drawn in: the toolkit colours of the object's fill foreground and fill
// background and, as its fill style, the toolkit drawing mode of its transfer bits. Without a
// colour table in the context the icon keeps the surface's own colours and mode.
struct out_icon_look {
    bool coloured = false;
    int32_t foreground = 0, background = 0;
    int32_t fill_style = 1;
};
out_icon_look out_icon_look_of(const vg_context *ctx, const vg_shape &shape);

// The name pictures of an icon are shared by: the icon's name, and its look when it has one
// of its own, so that icons of one name in other colours get pictures of their own.
std::string out_icon_key(const std::string &icon, const out_icon_look &look);

// A symbol's icon: the library's prefix, the symbol's name in the context's table and the size
// letter ("l" size code 1, "m" 2, "s" any other); empty for an index beyond the table.
std::string out_symbol_icon(const vg_context *ctx, const vg_symbol_object &symbol);
// The scale of a symbol's icon by its size code, in tenths: 10, 16 or 30.
int32_t out_symbol_scale(uint8_t size_code);

// A pixmap of width x height filled with the look's background (solid), the named icon drawn
// at its origin in the look's fill style and colours; none when the toolkit cannot make or
// draw on one. The caller destroys it (uipmd).
ui_surface *out_draw_icon(ut_context *tk, const std::string &icon, int16_t width, int16_t height,
                          const out_icon_look &look);
