// The image viewer of the media widget library: a view that shows a picture from an
// image source at a zoom, keeps a selection, cuts, copies and pastes through the window
// system's clipboard, and writes its current picture through an image sink.
//
// Entry points: mmivst / mmivsd (the view class "ImageView"), mmivc (create), mmivd (destroy), mmivs / mmivg / mmivf (attributes by mask), mmivu (a creation request's view
// attributes normalised as the toolkit does for any view),
// mmivkn (write through the sink), mmivct / mmivcp / mmivcl / mmivps / mmivsa / mmivun (cut,
// copy, clear, paste, select all, undo), the keys '+' and '-' a zoom step in and out;
// mmiv_pixel (what a shown pixel holds, for the viewer's owner and tests).
#pragma once

#include <stdint.h>

#include "kolvane.h"
#include "ui_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parts of the viewer attribute record.
enum {
    MMIV_QUALITY = 0x1,          // creation only: the scroll bars, 0 none, 1 horizontal, 2 vertical, 3 both
    MMIV_ZOOM = 0x2,             // percentage, kept between 12 and 800
    MMIV_SELECTION = 0x4,        // the selection rectangle in picture pixels (0 x 0: none)
    MMIV_PICTURE_SIZE = 0x8,     // read only: the picture's width and height
    MMIV_COLOUR_MODE = 0x10,     // creation only: 1 the window's palette, 2 the default one, 3 the
                                 // window's with the picture's colours added (on a colour-map screen)
    MMIV_REDUCTION = 0x20,       // creation only: how the picture's colours are reduced (0, 1, 2)
    MMIV_SOURCE = 0x40,          // the image source shown (null: no picture)
    MMIV_HIGH_QUALITY = 0x80,    // the high-quality switch
    MMIV_SECOND_SETTING = 0x200, // a second display setting, kept as given
    MMIV_ROTATION = 0x800,       // set only: turns an editable picture by degrees (103 when not editable)
    MMIV_UNDO = 0x8000,          // 1 keeps the picture before each cut, clear or paste for mmivun
    MMIV_OWN_RESOLUTION = 0x10000,  // 1 (the default) shows a pixel a pixel; 0 the picture at the
                                    // resolution it keeps, against the screen's
    MMIV_COLOUR_SHARE = 0x20000, // creation only: percent of the colour map the picture may take
    MMIV_SINK = 0x40000,         // the image sink mmivkn writes through
    MMIV_KEEP_SIZE = 0x80000,    // 1: a quarter or three-quarter turn keeps the picture's size, centred
    MMIV_PALETTE = 0x100000,     // 1 shows the tool palette: select, zoom, pan, rotate
};
// The event the owner's callback hears when an operation inside an event failed: the view,
// then the code (the viewer stays usable).
enum { MMIV_EV_FAILED = 32778 };
// What the owner's callback hears before a cut, paste or clear that a menu command (toolkit
// events 4111 to 4114) started: the view, then the value 1 in word 2; the operation runs only
// when the value is still 1 afterwards.
enum { MMIV_EV_EDIT_ASKED = 32779 };

typedef struct mmiv_attributes {
    uint32_t mask;
    int32_t quality;
    int32_t zoom;
    ui_image_rect selection;
    int16_t picture_width, picture_height;
    int32_t colour_mode;
    int32_t reduction;
    ui_image_source *source;
    int32_t high_quality;
    int32_t second_setting;
    int32_t own_resolution;
    int32_t colour_share;
    int32_t undo;
    ui_image_sink *sink;
    int32_t changed;  // read only, always filled: the picture was changed since its source was set
    int16_t rotation;
    int32_t palette;
    int32_t keep_size;
} mmiv_attributes;

// Registers the view class "ImageView" (nothing when it is there): 0, or 1 when it cannot be.
int32_t mmivst(ut_context *ctx);
// Unregisters the class.
void mmivsd(ut_context *ctx);
// The viewer is a view of the class "ImageView" inside the parent (registered first when
// needed); the view attributes' callback receives every event of the view after the viewer
// drew what an expose asks for. Null on failure. The source and sink stay the caller's: the
// viewer keeps a decoded copy of the picture.
ui_view *mmivc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const mmiv_attributes *attributes);
void mmivd(ut_context *ctx, ui_view *viewer);
// 0, 1 for a view that is no viewer, 2 when a new source cannot be read, 4 (and nothing
// done) for a creation-only part after the creation, 103 for a rotation
// of a viewer without a sink (the sink is what makes it editable). A rotation turns the
// picture clockwise by its degrees modulo 360, on top of earlier turns; the picture grows to
// hold the turned one, the corners left over white; undo takes a turn back.
int32_t mmivs(ut_context *ctx, ui_view *viewer, const mmiv_attributes *attributes);
int32_t mmivg(ut_context *ctx, ui_view *viewer, mmiv_attributes *attributes);
// 0, or nonzero when there is no sink or no picture, or the copy fails.
int32_t mmivkn(ut_context *ctx, ui_view *viewer);
// 0; 103 without a selection (cut, copy, clear; paste into a picture); else nonzero:
// nothing to paste, a clipboard failure. A cut or a clear leaves white.
int32_t mmivct(ut_context *ctx, ui_view *viewer);
int32_t mmivcp(ut_context *ctx, ui_view *viewer);
int32_t mmivcl(ut_context *ctx, ui_view *viewer);
int32_t mmivps(ut_context *ctx, ui_view *viewer);
// Undoes the last cut, clear or paste: 103 while undo is not enabled, 0 (and nothing done)
// when there is nothing to undo.
int32_t mmivun(ut_context *ctx, ui_view *viewer);
// Frees what mmivg filled: nothing, the record holds no copies.
void mmivf(ut_context *ctx, mmiv_attributes *attributes);
// Normalises a view attribute record for a viewer's creation: the class adds no attributes of
// its own, so the toolkit's generic normalising does it; the mask kept.
uint32_t mmivu(ut_context *ctx, ui_view_attrs *view_attributes);
int32_t mmivsa(ut_context *ctx, ui_view *viewer);
// The picture's pixel at (x, y) as 0xRRGGBB, -1 outside it or without a picture.
int32_t mmiv_pixel(ut_context *ctx, ui_view *viewer, int32_t x, int32_t y);

#ifdef __cplusplus
}
#endif
