// Logical palettes of the headless window system and the display's system palette. A display
// of 1, 4 or 8 bits is a palette device: its system palette has 2, 16 or 256 cells, of which
// the first and last halves of the static colours (2, 16 and 20 of them) never change. A
// logical palette selected into a device context is realised into the free cells: in the
// foreground it may take cells that other palettes hold, in the background only cells nobody
// holds, and what finds no cell is matched to the nearest colour the system palette has. On a
// palette device pens, brushes and text take system-palette colours: a palette-relative colour
// reference (bit 0x02000000) the colour its nearest entry of the selected palette was realised
// to, a plain one the nearest static colour. A true-colour display has no system palette and
// takes every colour as it is.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "win_dc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_palette win_palette;
typedef struct win_window win_window;

// An entry of a logical palette; WIN_PC_RESERVED keeps the entry a cell of its own (for
// palette animation), never shared with another palette's colour.
typedef struct win_palette_entry {
    uint8_t red, green, blue, flags;
} win_palette_entry;
enum { WIN_PC_RESERVED = 0x01 };
enum { WIN_PALETTE_VERSION = 0x300 };
// Sent to every top-level window after a realisation changed the system palette: wparam the
// window whose context realised it (null for a context of no window).
enum { WIN_PALETTECHANGED = 0x0311 };
// Sent to a top-level window as it becomes the active one: it may realise its palette in the
// foreground and answers non-zero when it did.
enum { WIN_QUERYNEWPALETTE = 0x030F };

// A logical palette of the given entries (copied); null for another version or a negative count.
win_palette *win_palette_create(uint16_t version, const win_palette_entry *entries, int count);
// Deletes a palette: 1, or 0 while it is selected into a context (the platform refuses) and
// for the stock palette.
int win_palette_delete(win_palette *palette);
int win_palette_size(const win_palette *palette);
// Copies up to count entries from start; the number copied.
int win_palette_get_entries(const win_palette *palette, int start, int count, win_palette_entry *out);
// The palette every context starts with: the static colours.
win_palette *win_stock_default_palette(void);
// Live palettes other than the stock one, so that tests can see none is lost.
size_t win_palette_count(void);

// Selects a palette into a context, to be realised in the background or the foreground;
// answers the palette it replaces (null for none given).
win_palette *win_dc_select_palette(win_dc *dc, win_palette *palette, int background);
win_palette *win_dc_palette(const win_dc *dc);
// Realises the context's palette: the number of system-palette cells whose colour changed.
// When that is not zero, every top-level window is posted WIN_PALETTECHANGED.
int win_dc_realize_palette(win_dc *dc);
// Gives every pixel of the context the nearest colour the system palette now has, as a window
// whose colours were taken over redraws them from its pixels.
void win_dc_update_colours(win_dc *dc);

// Device capabilities of a context: bits per pixel and planes (the display's for memory and
// window contexts, 24 for documents), the number of colours (-1 above 8 bits), and the raster
// capabilities: device-independent bitmaps for every context but a document's, palettes on a
// palette display; on a palette display the system palette's size and 18 bits of colour
// resolution (6 a primary), elsewhere 0 and the depth.
enum {
    WIN_CAPS_BITSPIXEL = 12, WIN_CAPS_PLANES = 14, WIN_CAPS_NUMCOLORS = 24, WIN_CAPS_RASTERCAPS = 38,
    WIN_CAPS_SIZEPALETTE = 104, WIN_CAPS_COLORRES = 108
};
enum { WIN_RC_DI_BITMAP = 0x80, WIN_RC_PALETTE = 0x100 };
int win_dc_device_caps(const win_dc *dc, int index);
// The pixels of a bitmap (a memory context's raster) as a device-independent bitmap of 1, 4, 8
// or 24 bits: colour entries (blue, green, red, 0; 2^depth of them, none for 24 bits) of black
// and white, the 16 static colours, or the palette selected into the context; then rows
// bottom-up, each padded to 4 bytes, every pixel the nearest entry (24 bits: blue, green,
// red). Null bits fill only the entries. The number of rows, or 0 for a context that takes no
// such bitmaps or another depth.
int win_dc_get_dib_bits(const win_dc *dc, const win_dc *bitmap, int depth, uint8_t *entries, uint8_t *bits);

// The system palette: its size (0 on a true-colour display), its static cells and its entries.
int win_system_palette_size(void);
int win_system_palette_statics(void);
int win_system_palette_entries(int start, int count, win_palette_entry *out);

#ifdef __cplusplus
}
#endif
