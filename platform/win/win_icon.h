// Icons of the headless window system: a colour plane and a transparency mask, drawn as the
// platform draws them (the mask ANDed with the raster, then the colour XORed in). Modules hold
// the icons and raw resources a program gives them; the system's standard icons are shared and
// never destroyed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "win_dc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_icon win_icon;

enum {
    WIN_IDI_APPLICATION = 32512, WIN_IDI_HAND = 32513, WIN_IDI_QUESTION = 32514,
    WIN_IDI_EXCLAMATION = 32515, WIN_IDI_ASTERISK = 32516
};

// An icon from two monochrome planes of rows of width / 8 bytes (bit 0x80 the leftmost
// pixel): a set mask bit leaves the raster as it is, a set colour bit turns the pixel white
// (over a cleared mask bit) or inverts it. Null for a width that is no multiple of 8.
win_icon *win_icon_create_mono(int width, int height, const uint8_t *mask, const uint8_t *colour);
// An icon from a raster: pixels of the colour `transparent` are left out.
win_icon *win_icon_from_raster(const win_dc *raster, uint32_t transparent);
// An icon drawn from pixel art, the way the programs here keep their built-in icons: height
// rows of width letters, each letter a square of scale by scale pixels. '.' (and any letter
// not listed) is transparent; the others are the sixteen standard colours: k black, w white,
// r red, g green, b blue, y yellow, c cyan, m magenta, l light grey, d dark grey, n navy,
// o olive, t teal, p purple, e maroon, f forest green. Null for no rows or an empty size.
win_icon *win_icon_from_art(const char *const *rows, int width, int height, int scale);
// An icon from the bytes of an icon file (".ico"): of its images (uncompressed device-
// independent bitmaps of 1, 4, 8, 24 or 32 bits with their mask, or PNG images, up to 256 by
// 256) the one nearest the size asked, of equally near ones the deepest, scaled by nearest
// pixels to exactly that size (0 by 0: 32 by 32). Null when no image can be read.
win_icon *win_icon_from_ico(const void *data, size_t size, int width, int height);
// The same read from a file: the platform's extraction of a file's icon (at 32 by 32) and its
// loading of an icon image from a file at a given size.
win_icon *win_load_icon_file(const char *path, int width, int height);
// Shared icons are left alone.
void win_icon_destroy(win_icon *icon);
int win_icon_width(const win_icon *icon);
int win_icon_height(const win_icon *icon);
int win_icon_is_shared(const win_icon *icon);
// Icons made and not yet destroyed (shared icons not counted).
size_t win_icon_count(void);
void win_draw_icon(win_dc *dc, int x, int y, const win_icon *icon);
// One of the system's standard icons (32 x 32, shared); null for another id.
win_icon *win_load_system_icon(int id);

// Icon resources of a module by name, kept as copies (null removes the name): 1, or 0 when no
// copy could be made. Loading gives a new icon of the given size (0 by 0: the icon's own),
// scaled by nearest pixels, or null when the module has none of that name.
int win_add_icon_resource(uint32_t module, const char *name, const win_icon *icon);
win_icon *win_load_icon(uint32_t module, const char *name, int width, int height);
// Raw resources of a module by type and name, kept as copies (null data removes them).
int win_add_resource(uint32_t module, const char *type, const char *name, const void *data,
                     size_t size);
// The resource's bytes (valid until it is replaced) and size; null when there is none.
const void *win_find_resource(uint32_t module, const char *type, const char *name, size_t *size);

// Stretches a block of the source onto the context with a ternary raster operation (the
// code's bits 16..23; the brush colour is the pattern operand), nearest pixel.
void win_dc_stretch_blt(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx,
                        int sy, int sw, int sh, uint32_t rop3);

#ifdef __cplusplus
}
#endif
