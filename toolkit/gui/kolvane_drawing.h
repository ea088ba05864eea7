// The toolkit's drawing layer, included by kolvane.h: drawing surfaces and the graphics
// context, colours and palettes, pixmaps, and the output primitives for points, lines,
// polygons, rectangles, rounded rectangles, arcs, chords, pies and paths. Every drawing call
// draws on the application's current surface (uisfdb .. uisfde) with the context's attributes.
#pragma once

#include <stdint.h>

#include "ui_image.h"
#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ui_surface ui_surface;
typedef struct ui_palette ui_palette;
typedef struct ui_path ui_path;
typedef struct ui_font ui_font;
typedef struct ui_colour_table ui_colour_table;
typedef struct ui_image_tags ui_image_tags;

// Native handle record: flags (bit 0 asks for the handle), the platform handle.
typedef struct ui_native_handle {
    uint32_t flags;
    void *handle;
} ui_native_handle;

// ---- Graphics context (graphics_context.cpp) ---------------------------------------------
typedef struct ui_gc_attrs {
    uint32_t mask;
    int16_t clip_x, clip_y, clip_width, clip_height;  // 0x1
    ui_font *font;                                    // 0x2
    int32_t foreground;                               // 0x4
    int32_t background;                               // 0x8
    ui_string pattern;                                // 0x10
    int16_t pattern_x, pattern_y;                     // 0x20
    int16_t reserved_value;                           // 0x40
    int32_t mode;                                     // 0x80
    int16_t line_width;                               // 0x100
    int32_t line_style;                               // 0x200
    int32_t reserved_word;
    uint8_t dash;                                     // 0x400
    int32_t cap_style;                                // 0x800
    int32_t join_style;                               // 0x1000
    int32_t arc_mode;                                 // 0x2000
    int16_t origin_x, origin_y;                       // 0x4000
    int32_t include_children;                         // 0x8000
    int16_t text_angle;                               // 0x10000
    int32_t text_direction;                           // 0x20000
    ui_native_handle *native;                         // 0x40000
} ui_gc_attrs;
// The bits of the graphics context record's mask, one per field or group of fields.
enum {
    UIGCA_CLIP = 0x1, UIGCA_FONT = 0x2, UIGCA_FOREGROUND = 0x4, UIGCA_BACKGROUND = 0x8, UIGCA_PATTERN = 0x10,
    UIGCA_PATTERN_ORIGIN = 0x20, UIGCA_RESERVED_VALUE = 0x40, UIGCA_MODE = 0x80, UIGCA_LINE_WIDTH = 0x100,
    UIGCA_LINE_STYLE = 0x200, UIGCA_DASH = 0x400, UIGCA_CAP_STYLE = 0x800, UIGCA_JOIN_STYLE = 0x1000,
    UIGCA_ARC_MODE = 0x2000, UIGCA_ORIGIN = 0x4000, UIGCA_INCLUDE_CHILDREN = 0x8000, UIGCA_TEXT_ANGLE = 0x10000,
    UIGCA_TEXT_DIRECTION = 0x20000, UIGCA_NATIVE = 0x40000,
};

int uigrs(ut_context *context, const ui_gc_attrs *request);
int uigrg(ut_context *context, ui_gc_attrs *request);
void uigrf(ut_context *context, ui_gc_attrs *request);
uint32_t *uigru(ut_context *context, uint32_t *mask);
int uigrsc(ut_context *context, const int16_t *clip);
int uigrsn(ut_context *context, ui_font *font);
int uigrsf(ut_context *context, int32_t index);
int uigrsb(ut_context *context, int32_t index);
int uigrsp(ut_context *context, const ui_string *pattern);
int uigrsx(ut_context *context, int16_t x, int16_t y);
int uigrst(ut_context *context, int32_t mode);
int uigrsw(ut_context *context, int16_t width);
int uigrsd(ut_context *context, int32_t style);
int uigrss(ut_context *context, int32_t cap, int32_t join);
int uigrsa(ut_context *context, int32_t arc_mode);
int uigrso(ut_context *context, int16_t x, int16_t y);
int uigrsl(ut_context *context, int16_t angle);
int uigrse(ut_context *context, int32_t direction);
int uigrsm(ut_context *context);
int uigrsr(ut_context *context);
int32_t uigrga(ut_context *context);
int16_t uigrgl(ut_context *context);
int32_t uigrgb(ut_context *context);
void uigrgc(ut_context *context, int16_t *clip);
int32_t uigrge(ut_context *context);
int32_t uigrgm(ut_context *context);
int32_t uigrgr(ut_context *context);
int32_t uigrgf(ut_context *context);
ui_font *uigrgn(ut_context *context);
void uigrgs(ut_context *context, int32_t *cap, int32_t *join);
int16_t uigrgw(ut_context *context);
void uigrgo(ut_context *context, int16_t *x, int16_t *y);
void uigrgp(ut_context *context, ui_string *pattern);
void uigrgx(ut_context *context, int16_t *x, int16_t *y);
int32_t uigrgt(ut_context *context);
void uigrgd(ut_context *context, uint32_t *first, uint32_t *second);
ui_surface *uigrgsu(ut_context *context);
ui_view *uigrgvw(ut_context *context);
ui_palette *uigrgcp(ut_context *context);
int32_t uigrqt(ut_context *context);
int32_t uigrql(ut_context *context);
int32_t uigrqc(ut_context *context);
int32_t uigrqj(ut_context *context);
int32_t uigrqd(ut_context *context);

// ---- Surfaces and pixmaps (graphics_context.cpp) -----------------------------------------
int uisfdb(ut_context *context, ui_surface *surface);
int uisfde(ut_context *context);

// ---- Views as drawing targets (view_drawing.cpp) --------------------------------------------
// Begins drawing in a view on the screen surface, clipped to its inner area: 0; 1 for a
// windowless view, 9 without a screen surface or system window.
int uivwdb(ut_context *context, ui_view *view);
// As uivwdb, without clipping to the inner area: the border is drawn on too.
int uivwzBeginWholeView(ut_context *context, ui_view *view);
// Begins drawing for one exposure or damage event (code) of a view: the clip is the event's
// update region (window pixels) when there is one, else its rectangle (view coordinates), and
// stays under every clip the handler sets. 0; 1 for a windowless view; 9 or 12 when the view
// cannot be a target.
int uivwzBeginExpose(ut_context *context, ui_view *view, const struct ui_rect *rect,
                     const struct win_region *update, int32_t code);
// The colours of a view's control for its next paint: the text and background colours are set
// on the control's device context and a brush of the view's background (or pattern) is
// returned, which stays valid until three more have been made.
intptr_t uivwzControlColors(ut_context *context, ui_view *view, struct win_dc *dc);
// Ends drawing in the current view: 0, also when nothing is drawn; 9 when the current surface
// is not the screen.
int uivwde(ut_context *context);
// 1 when the view is being drawn with a clip region and the rectangle (view coordinates)
// lies at least partly inside it; else 0.
int uivwrd(ut_context *context, ui_view *view, const struct ui_rect *rect);
// Paints the view's background (its pattern or background colour) over an area of the view
// (null: all of it) on the device context; message is set for the platform's erase request.
// 1 when painted, else 0.
int uivwzEraseBackground(ut_context *context, ui_view *view, struct win_dc *dc,
                         const struct ui_rect *area, int message);
// Frames drawn over a view's control on its system window, from its parent's background. The
// border lines that older systems get after the control's paint: in 3-D mode a line along the
// bottom and right edges, else a bevel for a field or text edit with a border style.
void uivwzDrawBorder(ut_context *context, ui_view *view);
// The flat frame of the frame paint: a bordered view of border style 1 gets a plain frame
// around its whole window (0); other views are left to their control (1).
int uivwzDrawFrame(ut_context *context, ui_view *view);
// On systems before version 4 only: a ring one pixel (two for a T-list) outside the rectangle
// (coordinates of the window that holds the view's own), drawn in that window in the parent's
// background colour, black for T-lists and pop lists.
void uivwzDrawFocusRing(ut_context *context, ui_view *view, int x, int y, int width, int height);

// The window system's drawing queries: the screen surface; the display kind (1 two colours
// on one plane of one bit, 2 two colours otherwise, 3 more colours); the default font, made
// on first use; the default colour map; and the index of a colour in that map, added when
// missing (-1 when it cannot be).
ui_surface *uiwsgs(ut_context *context);
int32_t uiwsgd(ut_context *context);
ui_font *uiwsgf(ut_context *context);
ui_palette *uiwsdp(ut_context *context);
int32_t uiwsfc(ut_context *context, uint16_t red, uint16_t green, uint16_t blue);

typedef struct ui_pixmap_request {
    uint32_t mask;
    int16_t width, height;     // 0x1
    ui_palette *palette;       // 0x2
    ui_native_handle *bitmap;  // 0x4
} ui_pixmap_request;

// Pattern names for choosers: the standard list's count (and the application's lists'), and
// the name at an index copied into client memory: 0, 1 without a name argument, 8 for an
// index at or above the count.
int32_t uipnc(ut_context *context);
int uipnl(ut_context *context, int32_t index, ui_string *name);
// Fill attributes are not supported: 14.
int uiflst(ut_context *context, void *attributes);
int uiflgt(ut_context *context, void *attributes);
int uiflsc(ut_context *context, void *attributes);
int uiflgc(ut_context *context, void *attributes);

ui_surface *uipmc(ut_context *context, const ui_pixmap_request *request);
int uipmd(ut_context *context, ui_surface *pixmap);
int uipmg(ut_context *context, ui_surface *pixmap, ui_pixmap_request *request);
int uipms(ut_context *context, ui_surface *pixmap, const ui_pixmap_request *request);
void uipmf(ut_context *context, ui_pixmap_request *request);
void uipmu(ut_context *context, uint32_t *mask);
// Copies a pixmap (only onto a window or pixmap surface of the same colour map) or a
// toolkit bitmap onto the current surface: the source rectangle (null: all of it) to the
// destination point (null: 0, 0); drawing mode 64 inverts under the copy.
void uiopm(ut_context *context, ui_surface *pixmap, const struct ui_rect *source,
           const struct ui_point *destination);
void uiobm(ut_context *context, ui_surface *bitmap, const struct ui_rect *source,
           const struct ui_point *destination);
// The block transfer of both, onto a device context of the current surface.
void uiopzDrawBitmapRows(ut_context *context, struct win_dc *dc, int x, int y, int width, int height,
                         int source_x, int source_y, struct win_dc *source);
// The platform device context of a pixmap, for writing and reading its pixels.
struct win_dc *uipmzDeviceContext(ui_surface *pixmap);

// Surface information (uisfg): masked fields.
typedef struct ui_surface_info {
    uint32_t mask;
    int32_t type;                        // 0x1: surface kind
    int32_t width, height;               // 0x2: in device units
    int32_t x_resolution, y_resolution;  // 0x40: pixels per inch
    int32_t colour;                      // 0x4: 1 shows colour
    int32_t colour_class;                // 0x8: 1 bilevel, 2 colour cells, 3 direct colour
    int32_t colours;                     // 0x10: number of colour cells
    int32_t red_bits, green_bits, blue_bits;  // 0x20, with more than two colours
    int32_t monochrome;                  // 0x20, with two colours
} ui_surface_info;
enum {
    UISFI_TYPE = 0x1, UISFI_SIZE = 0x2 /* width and height */, UISFI_COLOUR = 0x4, UISFI_COLOUR_CLASS = 0x8,
    UISFI_COLOURS = 0x10, UISFI_COLOUR_BITS = 0x20 /* red, green and blue bits, or monochrome */,
    UISFI_RESOLUTION = 0x40,
};

// A null surface is the application's screen surface.
int uisfg(ut_context *context, ui_surface *surface, ui_surface_info *info);
// The colour map of a surface: a window view's window's, a printer's, a pixmap's own; for a
// bitmap the application's second black-and-white map when the flag is set, else null.
ui_palette *uisfzSurfacePalette(ut_context *context, ui_surface *surface, int32_t flag);
void uisff(ui_surface_info *info);
// The colour fields (0x4, 0x8, 0x10, 0x20) of the record from a device context's capabilities.
int uisezDeviceDepth(struct win_dc *dc, ui_surface_info *info);

// ---- Frames, bevels and separators (frames.cpp) --------------------------------------------
typedef struct ui_frame {
    uint32_t mask;
    int16_t x, y;            // 0x1
    int16_t width, height;   // 0x2
    int16_t line_width;      // 0x4
    int32_t style;           // 0x8: 1 etched, 2 ridge, 3 and 5 raised, 4 sunken, 6 sunken on background
} ui_frame;

typedef struct ui_separator {
    uint32_t mask;
    int16_t x1, y1, x2, y2;  // 0x1
    int16_t line_width;      // 0x2
    int32_t style;           // 0x4: 1 etched, 2 raised
} ui_separator;

int uiofr(ut_context *context, const ui_frame *frame);
int uifrdf(ut_context *context, const ui_frame *frame, ui_frame *out);
int uiosp(ut_context *context, const ui_separator *separator);
int uispdf(ut_context *context, const ui_separator *separator, ui_separator *out);
// A bevelled frame in a style of the frame record on a device context, lit from a face colour.
void uifrzRectangle(ui_application *app, struct win_dc *dc, int x, int y, int width, int height,
                    int line_width, int style, uint32_t face);
// Two-pixel control borders in the system's three-dimensional colours: sunken (with an inner
// bottom-right line in the colour given, none for 0) and raised. The pen is put back.
void uifrzLine(ut_context *context, struct win_dc *dc, int x, int y, int width, int height,
               uint32_t colour);
void uifrzShadowLine(ut_context *context, struct win_dc *dc, int x, int y, int width, int height);
// The control borders' four pens, made once per graphics context.
void uiopzSysColorPen(ut_context *context);
// The light and dark bevel pens of a face colour, kept in the graphics context.
void uiopzBuildPens(ui_application *app, struct win_dc *dc, int light_width, int dark_width,
                    int pen_style, uint32_t face);

// ---- Bitmaps (bitmaps.cpp) ----------------------------------------------------------------
typedef struct ui_bitmap_attrs {
    uint32_t mask;
    int16_t width, height;       // 0x1
    ui_native_handle *native;    // 0x2: a caller's bitmap (its device context) or the handle out
} ui_bitmap_attrs;

ui_surface *uibmc(ut_context *context, const ui_bitmap_attrs *attrs);
int uibmd(ut_context *context, ui_surface *bitmap);
int uibmg(ut_context *context, ui_surface *bitmap, ui_bitmap_attrs *attrs);
// A copy of the bitmap to the clipboard (open, no transfer under way): 0, 9 when it is not
// open so, 1 on failure. A new bitmap holding a copy of the clipboard's bitmap, or null.
int uibmcw(ut_context *context, ui_surface *bitmap);
ui_surface *uibmcr(ut_context *context);
void uibmf(void);
void uibmu(void);
int32_t uibmddf(void);
int32_t uiimddf(void);

// ---- Memory surfaces (toolkit/controls, memory_surface.cpp) ----------------------------------
// Called by uisfdb, uisfde and uisfg for a pixmap surface (kind 3): drawing begins with the
// pixmap's own palette, and its information gives the resolution under mask bit 0x40 only.
int uisfzBeginDraw(ut_context *context, ui_surface *surface);
int uisfzEndDraw(ut_context *context);
int uisfzDeviceInfo(ut_context *context, ui_surface *surface, ui_surface_info *info);
// The screen surface's answer to uisfg (a null surface is the screen).
int uizdzSurfaceQuery(ut_context *context, ui_surface *surface, ui_surface_info *info);
// The application's selection record (toolkit/controls, selection_record.cpp): made when the
// window system starts (0, or 12 when memory runs out) and freed when it shuts down.
int uisezInit(ut_context *context);
void uisezShutdown(ut_context *context);

// ---- Printer surfaces (toolkit/dialogs, printer_job.cpp) ------------------------------------
// Called by uisfdb and uisfde for a printer surface (kind 2): the print job starts when the
// surface becomes current and its drawing ends with uisfde.
int uiprzBeginPrint(ut_context *context, ui_surface *surface);
int uiprzEndPrint(ut_context *context);
// 1 when the printer surface's job was cancelled.
int uiprzJobAborted(ui_surface *surface);
// The device name of a printer surface; the empty text for other surfaces.
const char *uiprzDeviceName(ui_surface *surface);

// ---- Colours and palettes (palettes.cpp) ------------------------------------------------
typedef struct ui_colour {
    uint32_t mask;
    int32_t kind;                     // 0x1: 1 shared, 2 animated, 3 writable
    uint16_t red, green, blue;        // 0x2
    uint16_t extra;                   // 0x4
    int32_t index;                    // 0x8
    int32_t tag;                      // 0x10
} ui_colour;
enum {
    UICLA_KIND = 0x1, UICLA_RGB = 0x2 /* red, green and blue */, UICLA_EXTRA = 0x4, UICLA_INDEX = 0x8,
    UICLA_TAG = 0x10,
};

typedef struct ui_palette_request {
    uint32_t mask;
    ui_colour **colours;
    int32_t count;
} ui_palette_request;

typedef struct ui_palette_get {
    uint32_t mask;
    ui_colour **colours;
    int32_t count;
    ui_native_handle native;
} ui_palette_get;

ui_palette *uicpc(ut_context *context, const ui_palette_request *request);
ui_palette *uicpfct(ut_context *context, ui_colour_table *table);
int uicpd(ut_context *context, ui_palette *palette);
int32_t uicpgs(ut_context *context, ui_palette *palette);
int uicpg(ut_context *context, ui_palette *palette, ui_palette_get *request);
int uicoad(ut_context *context, ui_palette *palette, const ui_colour *colour, int32_t *index);
int uicoch(ut_context *context, ui_palette *palette, const ui_colour *colour);
int uicore(ut_context *context, ui_palette *palette, int32_t index);
int uicofi(ut_context *context, ui_palette *palette, int32_t index, ui_colour *colour);
int uicofx(ut_context *context, ui_palette *palette, int32_t n, ui_colour *colour);
void uicof(ut_context *context, void *value);
// A number every change of any palette's colours, and every palette made or freed, replaces:
// what a caller read from a palette is still so while the number is the one it read with.
uint64_t uicpzChangeStamp(void);
int uicpzBuild(ut_context *context, ui_palette *palette);
uint32_t uicpzColorRef(ut_context *context, ui_palette *palette, int32_t index);
int uicpzIndexRange(ut_context *context, ui_palette *palette, int32_t *first, int32_t *second);
int uicpzColorTable(ut_context *context, ui_palette *palette, ui_colour_table **table,
                    int32_t *count);
// A palette's platform palette selected into a device context (as a background palette) and
// realised there until restored; and the platform palette lent out, one use at a time.
void uicpzSelectPalette(ut_context *context, ui_palette *palette, struct win_dc *dc);
void uicpzRestorePalette(ut_context *context, ui_palette *palette);
struct win_palette *uicpzPaletteHandle(ut_context *context, ui_palette *palette);
void uicpzReleasePalette(ut_context *context, ui_palette *palette);

// ---- Output primitives (output_primitives.cpp) ------------------------------------------
typedef struct ui_segment { int16_t x1, y1, x2, y2; } ui_segment;
typedef struct ui_corner { int16_t rx, ry; } ui_corner;
typedef struct ui_arc { int16_t angle1, angle2, x, y, width, height; } ui_arc;
typedef struct ui_bounds { int32_t left, top, right, bottom; } ui_bounds;

void uiopnt(ut_context *context, int16_t x, int16_t y);
void uiopts(ut_context *context, const ui_point *points, int32_t count);
void uiolin(ut_context *context, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void uiopln(ut_context *context, const ui_point *points, int32_t count);
void uioseg(ut_context *context, const ui_point *points, int32_t count);
void uiopgn(ut_context *context, const ui_point *points, int32_t count);
void uiofpg(ut_context *context, const ui_point *points, int32_t count);
void uiort(ut_context *context, const ui_rect *rect);
int uiors(ut_context *context, const ui_rect *rects, int32_t count);
void uiofrt(ut_context *context, const ui_rect *rect);
int uiofrs(ut_context *context, const ui_rect *rects, int32_t count);
void uiorrt(ut_context *context, const ui_rect *rect, const ui_corner *corner);
int uiorrs(ut_context *context, const ui_rect *rects, const ui_corner *corners, int32_t count);
void uiorfr(ut_context *context, const ui_rect *rect, const ui_corner *corner);
int uiorfs(ut_context *context, const ui_rect *rects, const ui_corner *corners, int32_t count);
void uioarc(ut_context *context, const ui_arc *arc);
int uioars(ut_context *context, const ui_arc *arcs, int32_t count);
void uiofar(ut_context *context, const ui_arc *arc);
int uiofas(ut_context *context, const ui_arc *arcs, int32_t count);
ui_path *uipac(ut_context *context);
int uipaaa(ut_context *context, ui_path *path, const ui_arc *arc);
int uipaal(ut_context *context, ui_path *path, const ui_point *from, const ui_point *to);
void uipacl(ut_context *context, ui_path *path);
int uipad(ut_context *context, ui_path *path);
void uiopa(ut_context *context, ui_path *path);

// Outline box of a rectangle (flag 0) or arc record (flag 1) grown by the line width.
void uiorzPenBounds(ut_context *context, const void *shape, ui_bounds *bounds, int flag);
void uiopzArcPoint(int16_t cx, int16_t cy, int16_t rx, int16_t ry, int32_t angle, int16_t *x,
                   int16_t *y);
void uiopzArcPoints(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t angle1,
                    int32_t angle2, ui_point *start, ui_point *end);
void uiopzBoundingBox(const ui_bounds *rects, int32_t count, ui_rect *box);
// The printer's pattern-rectangle path: whether solid black rules may go through the printer's
// escape, and rectangles, horizontal or vertical lines of the line width and frames sent so.
int uiopzCanUsePatternRect(ut_context *context);
void uiopzPatternRect(ut_context *context, int32_t x, int32_t y, int32_t width, int32_t height);
void uiopzPatternLine(ut_context *context, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void uiopzPatternFrame(ut_context *context, const ui_rect *rect);
// The device context of a view's system window (the nearest one up the tree for windowless
// views); with the flag, and when that window draws clipped to its siblings, one clipped to its
// parent and its siblings. Released with win_release_dc; null without a system window.
struct win_dc *uigrzWindowDC(ui_view *view, int flag);
// The platform rectangle drawn in an off-screen raster and copied onto the context; its result.
int uiopzBlitRectangle(ut_context *context, struct win_dc *dc, int32_t left, int32_t top, int32_t right,
                       int32_t bottom);


// ---- Fonts (fonts.cpp) --------------------------------------------------------------------
typedef struct ui_font_request {
    uint32_t mask;
    ui_surface *surface;        // 0x1
    ui_string face;             // 0x2
    int32_t size;               // 0x4: hundredths of a point; -1 any
    int32_t style;              // 0x8
    int32_t weight;             // 0x10: 1..9
    int32_t width;              // 0x20: 1..9
    int32_t unsupported_when_set;    // 0x40
    int32_t unsupported_when_clear;  // 0x80
    int32_t substitute;         // 0x100
    int32_t synthesize;         // 0x200
    int32_t charset;            // 0x400
    ui_native_handle *native;   // 0x800 (get record only)
} ui_font_request;
// The bits of the font request's mask, one per field.
enum {
    UIFNR_SURFACE = 0x1, UIFNR_FACE = 0x2, UIFNR_SIZE = 0x4, UIFNR_STYLE = 0x8, UIFNR_WEIGHT = 0x10,
    UIFNR_WIDTH = 0x20, UIFNR_UNSUPPORTED_WHEN_SET = 0x40, UIFNR_UNSUPPORTED_WHEN_CLEAR = 0x80,
    UIFNR_SUBSTITUTE = 0x100, UIFNR_SYNTHESIZE = 0x200, UIFNR_CHARSET = 0x400, UIFNR_NATIVE = 0x800,
};

typedef struct ui_font_metrics {
    uint32_t mask;
    int16_t ascent, descent, height, extent_height, internal_leading, external_leading;
    int16_t line_spacing, average_width, maximum_width, reserved16;
    int32_t reserved32, rotation, proportional, scale;
} ui_font_metrics;

ui_font *uifnlk(ut_context *context, const ui_font_request *request);
ui_font *uifnmlk(ut_context *context, const ui_font_request *request, int32_t *aliased);
ui_font *uifnde(ut_context *context, ui_font *font, const ui_font_request *change);
ui_font *uifnre(ut_context *context, ui_font *font, ui_surface *surface);
// uifnre through the font alias file; the out flag (may be null) is 1 when an alias applied.
ui_font *uifnmre(ut_context *context, ui_font *font, ui_surface *surface, int32_t *aliased);
int uifng(ut_context *context, ui_font *font, ui_font_request *request);
int uifngm(ut_context *context, ui_font *font, ui_font_metrics *metrics);
int32_t uifngc(ut_context *context, ui_font *font);
void uifnf(ut_context *context, ui_font_request *request);
void uifnzTextMetrics(ut_context *context, ui_font *font, int16_t *height, int16_t *external_leading,
                      int16_t *maximum_width, int16_t *average_width);
// A request (mask 0x7FF, its face the toolkit's own copy) from a logical font that a chooser
// gave, for the surface (null: the screen) at a size in hundredths of a point; with a size of
// 0 the font is realised on the surface, measured, and the logical font replaced by its
// realised form. The size, or 0 when the font cannot be had.
int32_t uifnzBuildLogFont(ui_application *app, ui_surface *surface, int32_t size, struct win_logfont *logfont,
                          ui_font_request *request);
// The file the font was realised from and its em size in pixels (for checks against FreeType).
const char *uifnzFontFile(ui_font *font);
int32_t uifnzPixelSize(ui_font *font);
// The font's average character width (a fixed-pitch face's cell) in 16.16 device units, as
// finely as a printer measures it at its own resolution; the metrics' average_width rounds it.
int64_t uifnzAverageWidth(ui_font *font);
// Runtime character-set id to the platform's character set (0xFFFF unknown), and back.
int32_t uifnzWindowsCharset(ut_context *context, int32_t id);
int32_t uifnzRuntimeCharset(ut_context *context, int32_t windows_set);

// The fonts a device offers for a query (font_query.cpp); records and faces belong to the list.
typedef struct ui_font_list {
    int32_t count;
    ui_font_request **fonts;
} ui_font_list;
int uifnq(ut_context *context, const ui_font_request *query, uint32_t result_mask, int32_t maximum,
          ui_font_list *list, int32_t *truncated);
void uifnlfr(ut_context *context, ui_font_list *list);

// ---- Font alias file (font_alias.cpp) -----------------------------------------------------
int uifnmzs_Startup(ut_context *context, uint32_t options, void *language, void **module,
                    char *delimiter);
int uifnmzh_Shutdown(ut_context *context);
int uifnmyp_ParseAliasFile(ut_context *context, const char *path);
int uifnmyh_GetFilePath(ut_context *context, const char *path, char *buffer, size_t length);
int uifnmze_PrintError(ut_context *context, int kind, const char *text);
// The replacement of a request on a surface: 0 and a new request (its face freed by the
// caller with uizutStringFreeInternal), or 4117 when no alias applies.
int uifnmzLookup(ut_context *context, const ui_font_request *request, ui_surface *surface,
                 ui_font_request *replacement);
int suifnmg_Message(ut_context *context, const char *text);

// ---- Default fonts of surfaces (fonts.cpp) ------------------------------------------------
// The default font of a surface: the system font for no surface and for window, pixmap and
// bitmap surfaces; on a printer the system font there in the character set (0: the
// application's), else "Roman" at 12 points, else any font. Null when none can be had.
ui_font *uisfgs(ut_context *context, ui_surface *surface, int32_t charset);
ui_font *uisfga(ut_context *context, ui_surface *surface, int32_t charset);
// The application's dialog font.
ui_font *uisfgd(ut_context *context);
// Exports the face name of the fixed-pitch stock font into the string: 0 (also for null).
int uisfmff(ut_context *context, int32_t unused1, int32_t unused2, ui_string *name);

// ---- Text measurement and characters (text.cpp) ------------------------------------------
typedef struct ui_extent { int16_t x, y, width, height; } ui_extent;

int32_t uitxma(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t reserved,
               int32_t direction);
int32_t uitxmc(ut_context *context, const char *const *texts, const int32_t *lengths,
               ui_font *const *fonts, int32_t count, int32_t reserved, int32_t direction);
int uitxme(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t reserved,
           int32_t direction, int32_t width, ui_extent *extent);
int uitxmf(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int32_t reserved, int32_t direction,
           int32_t minimum, ui_extent *extent);
int uitxmb(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t reserved,
           int32_t direction, int16_t *offsets);
int uitxmd(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int32_t reserved, int32_t direction,
           int16_t *offsets);
int uitxse(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t direction,
           int32_t position, int32_t *start, int32_t *end);
int uitxsc(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t direction,
           int32_t position, int32_t *start, int32_t *end);
int32_t uitxcc(ut_context *context, const char *text, int32_t length, int32_t charset);
// Caret data: offsets (one more than the characters, offsets[0] = 0), map A (-1 then each
// character's byte offset) and map B (each byte offset then -1); uitxsb runs on across runs.
int uitxsa(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t reserved,
           int32_t direction, int32_t reserved2, int16_t *offsets, uint16_t *map_a, uint16_t *map_b);
int uitxsb(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int32_t reserved, int32_t direction, int32_t reserved2,
           int16_t *offsets, uint16_t *map_a, uint16_t *map_b);
// Caret placement: offsets as uitxsa; visual and logical order and levels one entry per byte
// (any out may be null). Left-to-right text: identity orders and level 1.
int uitxcp(ut_context *context, const char *text, int32_t length, ui_font *font, int32_t reserved,
           int32_t direction, int32_t reserved2, int16_t *offsets, uint16_t *visual, uint16_t *logical,
           uint8_t *levels);
int uitxcpc(ut_context *context, const char *const *texts, const int32_t *lengths,
            ui_font *const *fonts, int32_t count, int32_t reserved, int32_t direction,
            int32_t reserved2, int16_t *offsets, uint16_t *visual, uint16_t *logical, uint8_t *levels);
// Selection steps over several runs: as uitxse and uitxsc over all their characters.
int uitxsm(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int32_t direction, int32_t position, int32_t *start,
           int32_t *end);
int uitxsd(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int32_t direction, int32_t position, int32_t *start,
           int32_t *end);
// The selected text of the active window's selection owner: 0 when the owner answered with
// uitxsrp (event 4133), else 1. The owner copies at most the maximum into the buffer.
int uitxsrq(ut_context *context, char *buffer, int32_t *value, int32_t maximum, int32_t *length);
int uitxsrp(ut_context *context, const char *text, int32_t value, int32_t length);
int32_t uitxsz(ut_context *context, const char *text, int32_t charset, int32_t n);
int32_t uitxnc(ut_context *context, const char *text, int32_t charset);
int uitxgc(ut_context *context, const char *text, int32_t charset, uint32_t *code);
int32_t uitxpc(ut_context *context, char *buffer, int32_t size, int32_t charset, uint32_t code);
int32_t uitxms(ut_context *context, int32_t charset);
int32_t uitxcz(uint32_t code, int32_t charset);
// Points at each of the first count characters of a text: 0, or 1 without a pointer array.
int uitxch(ut_context *context, const char *text, int32_t charset, int32_t count, const char **pointers);
int32_t uitxddf(void);
int uicsiss(int32_t a, int32_t b);
// UTF-8 and wide characters: bytes (characters) written; the rest not converted goes to *left.
int32_t uitxzWideToUtf8(const uint16_t *wide, int32_t count, char *out, int32_t size, int32_t *left);
int32_t uitxzUtf8ToWide(const char *text, int32_t count, uint16_t *out, int32_t room, int32_t *left);
// The application's wide buffer in wide mode: grown to hold characters wide units and cleared;
// 1 outside wide mode, 12 when it cannot grow.
int uitxzEnsureWideBuffer(ut_context *context, int32_t characters);
// A text (length -1: up to its NUL) converted into the wide buffer and terminated: the wide
// units written, -1 when the buffer cannot hold them or the application is not in wide mode.
int32_t uitxzToWide(ut_context *context, const char *text, int32_t length);

// ---- Clipboard (clipboard.cpp) -------------------------------------------------------------
int uiclrg(ut_context *context, const ui_string *name, const ui_string *type, int32_t flag);
int uiclop(ut_context *context, void *unused);
int uiclcr(ut_context *context);
int uiclrb(ut_context *context, const ui_string *name, int32_t *size);
int uiclrf(ut_context *context, void *buffer, int32_t length, int32_t *read);
int uiclre(ut_context *context);
// The next length bytes of the format being read, where they stand in the clipboard's block
// (the cursor moves past them); with hold, also a hold that keeps the block, and so those
// bytes, unchanged after the read ends, until uiclzReleaseHold. 8 when they pass the format's
// end, 9 outside a read, 12 when there is no memory for the hold.
int uiclzReadPlace(ut_context *context, int32_t length, const void **place, void **hold);
void uiclzReleaseHold(void *hold);
int uiclwb(ut_context *context, const ui_string *name, int32_t size);
int uiclwo(ut_context *context, const void *data, int32_t length);
int uiclwe(ut_context *context);
// The next length bytes of the format being written, handed out to be filled where they stand
// (the cursor moves past them), so that a writer packing data of a known size needs no buffer
// of its own: 8 when they pass the size the write began with, 9 outside a write.
int uiclzWritePlace(ut_context *context, int32_t length, void **place);
int uiclcl(ut_context *context);
int uitxcla(ut_context *context);
int uitxcls(ut_context *context, int32_t *length);
int uitxclw(ut_context *context, const char *text, int32_t charset, int32_t length);
int uitxclr(ut_context *context, char *buffer, int32_t *charset, int32_t size, int32_t *length);
// The registry of the toolkit's own formats, made at window-system start (or by the first
// clipboard call) and freed at its shut-down. uiclzAddFormat takes over the two strings.
int uiclzRegisterFormats(ut_context *context);
void uiclzFreeFormats(ut_context *context);
int uiclzAddFormat(ut_context *context, int32_t kind, ui_string *name, ui_string *tag, int32_t flag,
                   uint32_t format);
int uiclzFindFormat(ut_context *context, const ui_string *name, uint32_t *format);
int uiclzIsOpen(ut_context *context);
int uiclzHasFormat(ut_context *context, uint32_t format);

// ---- Image tags on the clipboard (image_tags.cpp) ---------------------------------------------
// The bytes one value of a tag type takes, in a tag set and in the block alike: 2 for 16-bit
// numbers, 4 for 32-bit ones, 8 for a rational (two 32-bit numbers), 1 for bytes, text and any other type.
uint32_t uiimzTagValueSize(int32_t type);
// The tag set as the image-tags block (application allocator, freed with uiapcfr); a block read back into a tag set whose arrays come from the
// application allocator (uiimzFreeTags releases them). Decoding refuses a block that ends early.
int uiimzEncodeTags(ut_context *context, const ui_image_tags *tags, uint8_t **block, size_t *size);
int uiimzDecodeTags(ut_context *context, ui_image_tags *tags, const uint8_t *block, size_t size);
void uiimzFreeTags(ut_context *context, ui_image_tags *tags);

// ---- Clipboard images (clipboard_images.cpp) ----------------------------------------------
// An image source over the clipboard's device-independent bitmap and a sink that puts one
// there, with the image's tags in "quendal_imagetags"; their callbacks need the clipboard
// open (uiclop) with no transfer under way (else 9). uiimcla: 1 when an image is there.
ui_image_source *uiimcsc(ut_context *context);
ui_image_sink *uiimckc(ut_context *context);
int uiimcla(ut_context *context);

// ---- Device images (device_images.cpp) -----------------------------------------------------
typedef struct ui_image_source ui_image_source;
typedef struct ui_image_sink ui_image_sink;
// What a surface sink collected, as a device-independent bitmap: a 40-byte header, the colour
// entries (blue, green, red, 0), then bottom-up rows padded to 4 bytes. Form 1: 1 bit a pixel,
// two entries (rows top-down and padded to 2 bytes for a bilevel direct sink); form 3: 8 bits,
// a grey ramp or the palette's colours; form 5: 24 bits of blue, green, red, no entries. The
// block (application allocator, freed with uiapcfr) and its size; the colour table of the
// indexed form (the palette's, never destroyed through the result) and the entry count.
// The drawn-directly mark stays set, and the context named, while a copy draws through the
// sink's device; rows written clear it.
typedef struct ui_surface_sink_result {
    int32_t form;
    uint8_t *dib;
    size_t size;
    ui_colour_table *colours;
    int32_t entries;
    int32_t drawn_directly;
    struct win_dc *direct_dc;
} ui_surface_sink_result;
// A pixmap's pixels, read through a device-bitmap source of its context (below).
ui_image_source *uiimpsc(ut_context *context, ui_surface *pixmap);
// A device bitmap to read: the context whose device it is read for (its depth and palette),
// the bitmap (a memory context's raster; the context's own when they are one), a palette to
// select while reading, what the source selected in its place; for a bitmap that already is a
// device-independent one, its pixel rows and its header (40 bytes, then the colour entries);
// the pixel kind (0: the device's best); flags 0x1 the source deletes the context, 0x2 the
// bitmap, 0x4 the palette, 0x8 the context reads the bitmap's pixels, 0x10 the palette is
// selected while reading, 0x20 the bitmap is device-independent, 0x40 the colour table is
// given. The source keeps a copy of the descriptor.
typedef struct ui_device_bitmap {
    struct win_dc *dc;
    struct win_dc *bitmap;
    struct win_palette *palette;
    struct win_palette *saved_palette;
    uint8_t *dib_bits;
    uint8_t *dib_header;
    int32_t kind;
    uint8_t flags;
    ui_colour_table *colours;
} ui_device_bitmap;
ui_image_source *uiimzDeviceBitmapSource(ut_context *context, const ui_device_bitmap *bitmap);
// The bitmap's colours as its device reads them (null above 8 bits or off a palette device).
ui_colour_table *uiimzBitmapColourTable(ut_context *context, ui_device_bitmap *bitmap);
// One byte a pixel from a device-independent bitmap's row of 1, 4 or 8 bits, from pixel x.
void uiimzUnpackRow(const uint8_t *row, uint8_t *out, int32_t x, int32_t count, int32_t bits);
// A bitmap surface's pixels as bilevel rows (a 1 bit white); the screen's pixels as colour.
ui_image_source *uiimbsc(ut_context *context, ui_surface *bitmap);
ui_image_source *uiimdsc(ut_context *context, ui_palette *palette);
// The sink's form follows the kind asked for (surface_mode 0: 1 grey, 2 RGB, 3 bilevel,
// 4 indexed, 0 the display's best, written back) or the surface (surface_mode 1; a printer
// also reads the source's kind there); the indexed form takes the palette's colours.
ui_image_sink *uiimzSurfaceSink(ut_context *context, ui_surface *surface, struct win_dc *dc, ui_palette *palette,
                                int32_t width,
                                int32_t height, ui_surface_sink_result *result, int32_t *kind,
                                int32_t surface_mode, int32_t bilevel_direct);
// Draws an image source on the current surface, its source rectangle (null: the whole image)
// scaled into the destination rectangle (null: the same size at (0, 0)).
typedef struct ui_image_copy_options ui_image_copy_options;
typedef struct ui_image_rect ui_image_rect;
int uiimzDrawSource(ut_context *context, ui_image_source *source, const ui_image_copy_options *options,
                    const ui_image_rect *source_rect, const ui_image_rect *destination_rect);
int uioim(ut_context *context, ui_image_source *source, const ui_image_copy_options *options,
          const ui_image_rect *source_rect, const ui_image_rect *destination_rect);

// ---- Rendered images (rendered_images.cpp) -------------------------------------------------
typedef struct ui_rendered_image ui_rendered_image;
typedef struct ui_rendered_image_desc {
    uint32_t mask;
    ui_image_source *source;                 // 0x1 (creation only)
    const ui_image_copy_options *options;    // 0x2 (creation only)
    ui_image_rect source_rect;               // 0x4 (creation only)
    int16_t width, height;                   // 0x8
    ui_surface *surface;                     // 0x10: default the screen surface
    ui_palette *palette;                     // 0x20: default the default palette
    int32_t kind;                            // 0x40: 0 the toolkit chooses; also keeps the bitmap
} ui_rendered_image_desc;
ui_rendered_image *uiimrc(ut_context *context, const ui_rendered_image_desc *desc);
void uiimrd(ut_context *context, ui_rendered_image *image);
// Fills the surface, palette, size and kind asked for: 0, or 5 for the creation-only groups.
int uiimrg(ut_context *context, ui_rendered_image *image, ui_rendered_image_desc *request);
void uiimrf(ut_context *context, ui_rendered_image_desc *request);
ui_image_source *uiimrsc(ut_context *context, ui_rendered_image *image);
ui_image_sink *uiimrkc(ut_context *context, ui_rendered_image *image);
// A copy turned clockwise by an angle in 1/64 degree; pixels from outside the image are white.
ui_rendered_image *uiimrrot(ut_context *context, ui_rendered_image *image, int32_t reserved, int32_t angle);
// Draws the source rectangle (null: all of it) at the destination point (null: 0, 0).
int uiimzDrawRendered(ut_context *context, ui_rendered_image *image, const ui_image_rect *source,
                      const ui_image_point *destination);
int uioimr(ut_context *context, ui_rendered_image *image, const ui_image_rect *source,
           const ui_image_point *destination);

// ---- Text output (text_output.cpp) -------------------------------------------------------
void uiotxs(ut_context *context, const char *text, int32_t length, int16_t x, int16_t y);
int uiotx(ut_context *context, const char *text, int32_t length, ui_font *font, int16_t x, int16_t y,
          int16_t width);
int uiotxc(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int16_t x, int16_t y, int16_t width);
// Byte offsets of an edit control's character positions (the control keeps CR LF where the
// toolkit counts one character): end offset x 65536 + start offset; start 0 with end -1 is
// the whole text (0xFFFF0000); all bits set when the text cannot be read.
uint32_t uitezGetText(ut_context *context, struct win_window *edit, int32_t start, int32_t end);
// The engine of uiotxc, on the current surface with the attributes realised: 0, or 12 when
// memory runs out.
int uiopzDrawText(ut_context *context, const char *const *texts, const int32_t *lengths,
                  ui_font *const *fonts, int32_t count, int16_t x, int16_t y, int16_t width);
// Combines a text mask (black text on white) with a target by a drawing mode (1, 2, 4, 16 and
// 64 draw; the others change nothing without a text background).
void uiopzBlitByMode(struct win_dc *target, int x, int y, int height, struct win_dc *mask, int mask_x,
                     int mask_y, int width, int32_t mode);

#ifdef __cplusplus
}
#endif
