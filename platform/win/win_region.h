// Regions of the headless window system: sets of pixels made of rectangles, combined by
// intersection, union, exclusive or and difference, and selected into a device context as
// its clip. A region is kept in bands (rows of equal spans, top to bottom, spans left to
// right), so two regions covering the same pixels are equal rectangle for rectangle.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_region win_region;
typedef struct win_dc win_dc;

// What a region holds, as the region calls answer it.
enum { WIN_REGION_ERROR = 0, WIN_NULLREGION = 1, WIN_SIMPLEREGION = 2, WIN_COMPLEXREGION = 3 };
// How two regions combine.
enum { WIN_RGN_AND = 1, WIN_RGN_OR = 2, WIN_RGN_XOR = 3, WIN_RGN_DIFF = 4, WIN_RGN_COPY = 5 };

// The rectangle [left, right) x [top, bottom); an empty one when right <= left or bottom <= top.
win_region *win_region_create(int left, int top, int right, int bottom);
void win_region_delete(win_region *region);
int win_region_set_rect(win_region *region, int left, int top, int right, int bottom);
// destination := first OP second (second is not read for WIN_RGN_COPY); the destination may be
// either operand. Answers the kind of the result, or WIN_REGION_ERROR for a bad mode.
int win_region_combine(win_region *destination, const win_region *first, const win_region *second,
                       int mode);
int win_region_box(const win_region *region, int *left, int *top, int *right, int *bottom);
int win_region_contains(const win_region *region, int x, int y);
int win_region_equal(const win_region *first, const win_region *second);
void win_region_offset(win_region *region, int dx, int dy);
int win_region_rect_count(const win_region *region);
void win_region_rect(const win_region *region, int index, int *left, int *top, int *right, int *bottom);
// Regions alive in the process, so that tests can see none is lost.
size_t win_region_count(void);

// The clip of a device context becomes a copy of the region (device pixels, limited to the
// raster); null clips to the whole raster. Answers the kind of the clip.
int win_dc_select_clip_region(win_dc *dc, const win_region *region);
// The clip of a device context, in device pixels, copied into the region.
int win_dc_get_clip_region(const win_dc *dc, win_region *region);

// Update regions of windows (win.h): a region (null: the whole client area) joins the update
// region, with the flags of win_invalidate_rect; the update region copied into a region, with
// its kind as the answer (WIN_NULLREGION when nothing is invalid).
typedef struct win_window win_window;
void win_invalidate_region(win_window *window, const win_region *region, int flags);
int win_get_update_region(win_window *window, win_region *region);

#ifdef __cplusplus
}
#endif
