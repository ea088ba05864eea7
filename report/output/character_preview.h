// The previewer's drawing of a character page: cell by cell on the toolkit's current surface
// with the eight fonts of the cell attributes' variants, and line cells as line segments.
//
// Entry points: chr_preview_fonts (the eight fonts at a zoom), page_get_cell_metrics,
// page_draw_on_toolkit_surface.
#pragma once

#include <stdint.h>

#include "character_writer.h"
#include "kolvane.h"

// The fonts of the variants plain, bold, italic, bold italic, underline, bold underline,
// italic underline, bold italic underline, scaled by 2^zoom; the toolkit's best match for each.
void chr_preview_fonts(ut_context *tk, ui_font *const given[8], int zoom, ui_font *out[8]);
// The page's size on the surface: columns x cell width, lines x line height; non-zero when
// the toolkit cannot tell the first font's metrics.
int page_get_cell_metrics(ut_context *tk, ui_font *const fonts[8], int columns, int lines, int16_t *width,
                             int16_t *height);
// A run that draws bidirectional text: the cells' attribute bits then mean a right-to-left
// cell (CHR_BIDI_RTL), a cell of a text run (CHR_BIDI_RUN) and a run boundary
// (CHR_BIDI_BOUNDARY); a right-to-left run draws its page mirrored.
enum { CHR_BIDI_RUN = 0x20, CHR_BIDI_BOUNDARY = 0x40, CHR_BIDI_RTL = 0x80 };
struct chr_preview_bidi {
    bool on;
    bool right_to_left;
};

// Draws the cells of the page that meet the clip; a multibyte character at the cell it starts
// in. With bidirectional text (bidi on) only line cells and text runs are drawn, each run as
// one text in its cells' direction.
int page_draw_on_toolkit_surface(ut_context *tk, ui_font *const fonts[8], const chr_cells *page, int columns, int lines,
                     const ui_rect &clip, const chr_preview_bidi *bidi = nullptr);
