// Device contexts of the headless window system: memory rasters (32-bit RGB) drawn by cairo,
// with the platform's pixel rules: a line leaves out its end point, a rectangle, ellipse, arc,
// chord or pie covers its box up to but not including right and bottom (wide outlines drawn
// inside it), wide pens dash geometrically in eighths of their width, and pens and brushes are
// combined with the raster by a binary raster operation.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_dc win_dc;

// Colour references: 0x00BBGGRR, with bit 0x02000000 for a palette-relative one; the raster is
// true colour, and on a palette display pens, brushes and text take the system palette's
// colours (win_palette.h).
enum {
    WIN_PS_SOLID = 0, WIN_PS_DASH = 1, WIN_PS_DOT = 2, WIN_PS_DASHDOT = 3, WIN_PS_DASHDOTDOT = 4,
    WIN_PS_NULL = 5
};
enum {
    WIN_R2_BLACK = 1, WIN_R2_MASKPEN = 9, WIN_R2_NOTXORPEN = 10, WIN_R2_NOP = 11, WIN_R2_XORPEN = 7,
    WIN_R2_COPYPEN = 13, WIN_R2_MERGEPEN = 15, WIN_R2_WHITE = 16
};
enum { WIN_TRANSPARENT = 1, WIN_OPAQUE = 2 };

// A memory context's pixels are made at its first draw, blit or read, not here: null only for a
// size it cannot have. Memory that cannot be had then ends the process, as the library's other
// allocations do.
win_dc *win_dc_create(int width, int height);
void win_dc_destroy(win_dc *dc);
// Memory contexts made and not yet destroyed; for the tests, creation refused once count more
// have been made (-1: never).
size_t win_dc_live(void);
void win_dc_refuse_after(int count);
int win_dc_width(const win_dc *dc);
int win_dc_height(const win_dc *dc);

// Pen: style, width (0 and 1 are one pixel), colour. Brushes: none, solid, or an 8 x 8
// monochrome pattern (row bytes, bit 0x80 the leftmost pixel) whose set bits take the text
// colour and clear bits the background colour, aligned to the brush origin.
void win_dc_set_pen(win_dc *dc, int style, int width, uint32_t colour);
// The pen as a value, to put a context's pen back after a temporary one.
typedef struct win_pen {
    int style, width;
    uint32_t colour;
} win_pen;
void win_dc_get_pen(const win_dc *dc, win_pen *pen);
void win_dc_set_brush_null(win_dc *dc);
void win_dc_set_brush_solid(win_dc *dc, uint32_t colour);
void win_dc_set_brush_pattern(win_dc *dc, const uint8_t rows[8]);
void win_dc_set_brush_origin(win_dc *dc, int x, int y);
// The brush as a value, to put a context's brush back after a temporary one.
typedef struct win_brush {
    int kind;  // 0 none, 1 solid, 2 pattern
    uint32_t colour;
    uint8_t pattern[8];
} win_brush;
void win_dc_get_brush(const win_dc *dc, win_brush *brush);
// Brush objects: a brush value kept until deleted, for callers that hand brushes out. The
// count of live ones shows that none is lost; the stock white brush is never deleted.
win_brush *win_brush_create(const win_brush *value);
void win_brush_delete(win_brush *brush);
size_t win_brush_count(void);
const win_brush *win_stock_white_brush(void);
void win_dc_set_brush(win_dc *dc, const win_brush *brush);
void win_dc_set_text_colour(win_dc *dc, uint32_t colour);
void win_dc_set_bk_colour(win_dc *dc, uint32_t colour);
uint32_t win_dc_text_colour(const win_dc *dc);
uint32_t win_dc_bk_colour(const win_dc *dc);
void win_dc_set_bk_mode(win_dc *dc, int mode);
int win_dc_bk_mode(const win_dc *dc);
void win_dc_set_rop2(win_dc *dc, int rop);
void win_dc_set_viewport_origin(win_dc *dc, int x, int y);
int win_dc_rop2(const win_dc *dc);
void win_dc_viewport_origin(const win_dc *dc, int *x, int *y);
void win_dc_brush_origin(const win_dc *dc, int *x, int *y);

// Clip: a rectangle [left, right) x [top, bottom) in device pixels, or none (whole raster).
void win_dc_set_clip(win_dc *dc, int left, int top, int right, int bottom);
void win_dc_clear_clip(win_dc *dc);
void win_dc_clip_box(const win_dc *dc, int *left, int *top, int *right, int *bottom);

void win_dc_move_to(win_dc *dc, int x, int y);
void win_dc_current_position(const win_dc *dc, int *x, int *y);
void win_dc_line_to(win_dc *dc, int x, int y);
void win_dc_set_pixel(win_dc *dc, int x, int y, uint32_t colour);
uint32_t win_dc_get_pixel(const win_dc *dc, int x, int y);
void win_dc_polyline(win_dc *dc, const int *xy, int count);
void win_dc_polygon(win_dc *dc, const int *xy, int count);
void win_dc_rectangle(win_dc *dc, int left, int top, int right, int bottom);
void win_dc_round_rect(win_dc *dc, int left, int top, int right, int bottom, int ew, int eh);
void win_dc_ellipse(win_dc *dc, int left, int top, int right, int bottom);
// Arc, chord and pie run counter-clockwise on the screen from the radial through the start
// point to the radial through the end point.
void win_dc_arc(win_dc *dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
void win_dc_chord(win_dc *dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
void win_dc_pie(win_dc *dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
// Without a display, the screen the process's windows make: into `target`, whose pixel (0, 0)
// stands for the screen's, the pictures of the thread's shown top-level windows that meet the
// rectangle are drawn, the lowest first, so that what lies elsewhere in the target stays.
void win_compose_screen(win_dc *target, int x, int y, int width, int height);
// Copies a block from another context with the given raster operation (13 copy, 7 xor).
void win_dc_blt(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx, int sy,
                int rop);
// Combines a black-on-white source (a text mask) with the raster by a ternary raster
// operation (the code's bits 16..23): source black pixels stand for the text colour, all
// others for the background colour, and the brush is the pattern operand.
void win_dc_blt_mask(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx,
                     int sy, uint32_t rop3);

// A printer's device context writing a document file (format 1 PDF, 2 PostScript) of pages
// width x height points, one device unit a point. Shapes are drawn into the page's raster,
// which goes into the page when it ends; text goes into the page as text, above the raster.
win_dc *win_dc_create_document(const char *path, int format, int width, int height);
// Ends the current page and starts the next one: 0, or 1 when the document failed.
int win_dc_end_page(win_dc *dc);
// Ends the last page and closes the file (the context is destroyed): 0, or 1 on failure.
int win_dc_end_document(win_dc *dc);
int win_dc_is_document(const win_dc *dc);

// Device contexts of windows (win.h): a window's context is a copy of its part of its
// top-level window's raster, written back by win_release_dc; the raster is the top-level
// window's size (null for an empty window). Null for no window.
typedef struct win_window win_window;
win_dc *win_get_dc(win_window *window);
void win_release_dc(win_window *window, win_dc *dc);
// The same context drawn only where the window shows: inside its parent and outside the
// shown siblings above it; the clips selected in it stay inside that part. Released with
// win_release_dc.
win_dc *win_get_dc_clipped(win_window *window);
win_dc *win_window_raster(win_window *window);

// A paint: the window's context clipped to its update region, which is emptied. When the
// region was to be erased the window is sent WIN_ERASEBKGND with the context first; erase
// stays 1 when that left the background unpainted (answer 0). The rectangle bounds what was
// invalid. Null for no window. End the paint to put the context's drawing on the screen.
typedef struct win_paint {
    win_dc *dc;
    int erase;
    int left, top, right, bottom;
} win_paint;
win_dc *win_begin_paint(win_window *window, win_paint *paint);
void win_end_paint(win_window *window, const win_paint *paint);
// Scrolls the pixels of the client area, or of the rectangle {left, top, right, bottom}, by
// (dx, dy) inside that same area; what was invalid there moves with them, and what the move
// uncovers is invalidated, to be erased. Answers the kind of the uncovered area.
int win_scroll(win_window *window, int dx, int dy, const int *area);

// A new context holding a copy of the raster (the bitmap copy); null when none can be made.
win_dc *win_dc_copy(const win_dc *dc);
// Bitmaps on the clipboard (CF_BITMAP): the clipboard keeps a copy of the raster; the read
// gives a new context holding a copy of it, or null when there is none. The clipboard must be
// open to set: 1, or 0 when it is not.
int win_clipboard_set_bitmap(const win_dc *bitmap);
win_dc *win_clipboard_get_bitmap(void);

// Bitmap resources of a module (an instance handle) by name: headless modules hold the
// bitmaps a program gives them, each kept as a copy (a null bitmap removes the name); 1, or 0
// when no copy could be made. Loading gives a new context holding a copy, or null when the
// module has no bitmap of that name.
int win_add_bitmap_resource(uint32_t module, const char *name, const win_dc *bitmap);
win_dc *win_load_bitmap(uint32_t module, const char *name);

// Writes the raster as a PNG file; 0 on success.
int win_dc_write_png(const win_dc *dc, const char *path);

#ifdef __cplusplus
}
#endif
