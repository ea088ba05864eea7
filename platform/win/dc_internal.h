// The device-context record and the mask-and-combine steps shared by the drawing and text
// files of the window-system stand-in. Not for callers outside platform/win.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "region_internal.h"
#include "win_dc.h"

namespace win_internal {
struct recorder;
}

struct win_dc {
    // The raster, reached through win_internal::raster: a new or cleared one is white, painted
    // when first read or drawn on, so a context nothing draws on never touches its pixels.
    // It and the coverage mask (win_internal::mask_of) are made only when first reached: a
    // context nothing draws on, reads or copies from holds no memory for either.
    mutable cairo_surface_t *raster_surface = nullptr;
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
    // and the shapes of the page, in the order drawn, as the paths cairo drew them with: each
    // after the texts counted in `texts`, inside its clip (device pixels), drawn through
    // `matrix` in a colour 0x00BBGGRR, filled by `rule` or stroked as cairo's settings were;
    // or a block of pixels copied onto the page, its `pixels` at (`block_x`, `block_y`).
    // While `page_shapes_only`, every pixel the page's raster took came from these shapes (a
    // shape call sets `drawing_shape` while it draws), so the page is written as them.
    struct shape_op {
        size_t texts = 0;
        std::vector<win_region::rect> clip;
        cairo_matrix_t matrix{};
        std::unique_ptr<cairo_path_t, void (*)(cairo_path_t *)> path{nullptr, cairo_path_destroy};
        uint32_t colour = 0;
        bool stroke = false;
        cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
        double line_width = 1;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
        std::vector<double> dashes;
        std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t *)> pixels{nullptr, cairo_surface_destroy};
        int block_x = 0, block_y = 0;
    };
    std::vector<shape_op> page_shapes;
    mutable bool page_shapes_only = true;
    bool drawing_shape = false;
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
    // a metafile context: the records of what is drawn (metafile.cpp)
    win_internal::recorder *recorder = nullptr;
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

// The context's coverage mask, made when first reached; its pixels are whatever they were
// where no drawing cleared them.
cairo_surface_t *mask_of(win_dc *dc);
// The coverage mask cleared, and a cleared mask to draw on with the viewport origin applied,
// without anti-aliasing. A drawing that knows its bounds (device pixels) gives them to these
// calls and to apply_mask: only the mask inside them is cleared and read.
void clear_mask(win_dc *dc, const win_region::rect *within);
cairo_t *begin_mask(win_dc *dc, const win_region::rect *within = nullptr);
// Combines the pen, brush or text colour with the raster wherever the mask is set.
void apply_mask(win_dc *dc, source_kind kind, const win_region::rect *within = nullptr);
// Draws a document page's texts `from` up to `to` (fonts.cpp).
void replay_text(win_dc *dc, cairo_t *cr, size_t from, size_t to);
// A document's new page: no text, no shape, a raster nothing was drawn on.
void start_document_page(win_dc *dc);
// A document page's source in a colour 0x00BBGGRR.
inline void set_page_colour(cairo_t *cr, uint32_t colour)
{
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}
// The colour a pen, brush or text colour reference takes on the display; the system palette
// of a display of a new depth; a destroyed context letting go of its palette (palettes.cpp).
uint32_t device_colour(const win_dc *dc, uint32_t reference);
void reset_system_palette(int bits);
void release_palette(win_dc *dc);

// The records a metafile context keeps of each drawing call (metafile.cpp); each does nothing
// for a context that is not recording. The pen, brush and font are recorded as objects made,
// selected and deleted; coordinates are logical units of the picture.
void record_pen(win_dc *dc);
void record_brush(win_dc *dc);
void record_word(win_dc *dc, uint16_t function, uint16_t value);
void record_colour(win_dc *dc, uint16_t function, uint32_t colour);
void record_point(win_dc *dc, uint16_t function, int x, int y);
void record_pixel(win_dc *dc, int x, int y, uint32_t colour);
void record_points(win_dc *dc, uint16_t function, const int *xy, int count);
void record_box(win_dc *dc, uint16_t function, int left, int top, int right, int bottom);
void record_block(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx, int sy, int sw,
                  int sh, uint32_t rop3);
void record_text(win_dc *dc, struct win_font *font, int x, int baseline, const uint32_t *codes, size_t count);
void drop_recorder(win_dc *dc);
// While one is held, what is drawn on the context is not recorded: a call that draws through
// other calls records itself once.
struct unrecorded {
    explicit unrecorded(win_dc *d) : dc(d), kept(d ? d->recorder : nullptr)
    {
        if (dc)
            dc->recorder = nullptr;
    }
    ~unrecorded()
    {
        if (dc)
            dc->recorder = kept;
    }
    unrecorded(const unrecorded &) = delete;
    unrecorded &operator=(const unrecorded &) = delete;
    win_dc *dc;
    recorder *kept;
};
enum : uint16_t {
    META_SETBKCOLOR = 0x0201, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104,
    META_SETTEXTCOLOR = 0x0209, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_LINETO = 0x0213,
    META_MOVETO = 0x0214, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521, META_POLYGON = 0x0324, META_POLYLINE = 0x0325, META_EXTTEXTOUT = 0x0A32,
    META_STRETCHDIB = 0x0F43, META_SELECTOBJECT = 0x012D, META_DELETEOBJECT = 0x01F0,
    META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEPALETTE = 0x00F7, META_CREATEPATTERNBRUSH = 0x01F9, META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_CREATEREGION = 0x06FF
};

}  // namespace win_internal
