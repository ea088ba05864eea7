// Colours and fonts kept as small node trees: a colour node ("type", "red", "green", "blue",
// "tolerance", "synthesized") and a font node ("face", "size", "style", ... or "special"),
// read back into the toolkit's descriptions and turned into handles.
//
// Entry points: remucla / remucld (colour read, colour load), remunla / remunld (font read,
// font load), remunzFreeFont.
#pragma once

#include "kolvane.h"
#include "rem.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { REM_BAD_COLOUR = 2300, REM_BAD_PALETTE = 2301, REM_BAD_FONT = 2302 };

int32_t remucla(ut_context *ctx, ui_colour *colour, rem_node *start, const char *path);
int32_t remucld(ut_context *ctx, ui_palette *palette, int32_t *colour, rem_node *start, const char *path);
int32_t remunla(ut_context *ctx, ui_font_request *font, rem_node *start, const char *path);
int32_t remunld(ut_context *ctx, ui_font **font, rem_node *start, const char *path);
void remunzFreeFont(ut_context *ctx, ui_font_request *font);

#ifdef __cplusplus
}
#endif
