// The device-context record and the mask-and-combine steps shared by the drawing and text
// files of the window-system stand-in. Not for callers outside platform/win.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "region_internal.h"
#include "win_dc.h"

struct win_dc {
    // The raster, reached through win_internal::raster: a new or cleared one is white, painted
    // when first read or drawn on, so a context nothing draws on never touches its pixels.
    cairo_surface_t *raster_surface = nullptr;
    mutable bool blank = false;
    bool counted = false;   // made by win_dc_create: one of win_dc_live's
    cairo_surface_t *mask = nullptr;
    int width = 0, height = 0;
    int pen_style = WIN_PS_SOLID, pen_width = 1;
    uint32_t pen_colour = 0;
    int brush_kind = 1;  // 0 none, 1 solid, 2 pattern
    uint32_t brush_colour = 0xFFFFFF;
    uint8_t pattern[8] = {};
    int brush_x = 0, brush_y = 0;
    uint32_t text_colour = 0, bk_colour = 0xFFFFFF;
    int bk_mode = WIN_OPAQUE;
    int rop = WIN_R2_COPYPEN;
    int origin_x = 0, origin_y = 0;
    std::vector<win_region::rect> clip;   // device pixels, inside the raster, banded
    int pos_x = 0, pos_y = 0;
    // text justification: the share of each break character and the breaks still owed one more
    int justify_share = 0, justify_remainder = 0, justify_step = 0;
    // measuring: the selected font and the text alignment (only its reading order is used)
    struct win_font *font = nullptr;
    uint32_t text_align = 0;
    // documents: the file's surface and the text of the page, drawn above its raster
    cairo_surface_t *document = nullptr;
    struct text_op {
        struct win_font *font;
        int x, y, angle;
        uint32_t colour;
        std::vector<cairo_glyph_t> glyphs;
    };
    std::vector<text_op> page_text;
    // printers: the file format their driver writes (1 PDF, 2 PostScript, 0 none) and the
    // file of the document in progress
    int printer_format = 0;
    std::string document_path;
    // the printer's device name, the number of its job in progress and the procedure the
    // spooler asks whether to go on
    std::string device;
    int job = 0;
    int (*abort_proc)(struct win_dc *dc, int error) = nullptr;
    // the selected logical palette (null: the stock one) and how it is realised; the window
    // whose context this is (null for memory contexts)
    struct win_palette *palette = nullptr;
    bool palette_background = false;
    struct win_window *window = nullptr;
    // contexts clipped to their window's parent and siblings: the part of the raster that is
    // visible, which every clip selected is kept inside
    bool has_visible = false;
    std::vector<win_region::rect> visible;
    // A window's context borrows its place in its top-level raster (win_internal::borrow):
    // it copies the place's pixels only where it first draws, or all of them when it is read
    // beyond its clip or the raster is about to change, and gives back only what it drew.
    // `lender` is the raster while pixels are still owed, `place_x/y` where the place lay,
    // `taken` the box of pixels copied so far and `drawn` the box it may have changed (device
    // pixels, both inside the context); a raster lists the contexts that borrow from it.
    const win_dc *lender = nullptr;
    int place_x = 0, place_y = 0;
    win_region::rect taken{}, drawn{};
    mutable std::vector<win_dc *> borrowers;
};

namespace win_internal {

enum source_kind { PEN, BRUSH, TEXT };

// The context's raster, white wherever nothing was drawn yet. For a context that reads or
// writes no pixel outside its clip, raster_in_clip is enough.
cairo_surface_t *raster(const win_dc *dc);
cairo_surface_t *raster_in_clip(win_dc *dc);
// A window's context made to show the raster's pixels at (x, y) as they are now; true when
// it gave back what it drew to that same place, because the raster did not change meanwhile
// (otherwise the caller copies the whole context back).
void borrow(win_dc *dc, const win_dc *raster, int x, int y);
bool give_back_drawn(win_dc *dc, win_dc *raster, int x, int y);
// A context drawing straight on a surface others hold too (a window's pixels shared with the
// display): it takes a reference, and the surface is never kept for reuse once it is done.
// Such surfaces carry their memory under shared_pixels_key.
win_dc *dc_on_surface(cairo_surface_t *surface);
extern const cairo_user_data_key_t shared_pixels_key;

// The coverage mask cleared, and a cleared mask to draw on with the viewport origin applied,
// without anti-aliasing. A drawing that knows its bounds (device pixels) gives them to these
// calls and to apply_mask: only the mask inside them is cleared and read.
void clear_mask(win_dc *dc, const win_region::rect *within);
cairo_t *begin_mask(win_dc *dc, const win_region::rect *within = nullptr);
// Combines the pen, brush or text colour with the raster wherever the mask is set.
void apply_mask(win_dc *dc, source_kind kind, const win_region::rect *within = nullptr);
// Draws a document page's text above its raster (fonts.cpp).
void replay_text(win_dc *dc, cairo_t *cr);
// The colour a pen, brush or text colour reference takes on the display; the system palette
// of a display of a new depth; a destroyed context letting go of its palette (palettes.cpp).
uint32_t device_colour(const win_dc *dc, uint32_t reference);
void reset_system_palette(int bits);
void release_palette(win_dc *dc);

}  // namespace win_internal
