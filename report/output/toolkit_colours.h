// The channels the writers give a toolkit colour: the entry of the context's colour map, or of
// the window system's palette when the context has none.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"

struct out_rgb {
    uint16_t red, green, blue;
};

// False when the context has no toolkit or the map has no such entry.
bool out_toolkit_rgb(vg_context *ctx, int32_t toolkit_colour, out_rgb *out);
