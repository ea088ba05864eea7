// The previewer's side of a bitmap page: the page's panel groups drawn at their page
// positions, the display images the next page no longer needs released, the page's buttons
// listed, and the frame of an embedded object found under a point.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"
#include "page.h"

struct run_context;
struct ca_list;

// Draws every panel group of the page (recomputing their bounds first when the page asks for
// it) clipped to `clip` with the view transform; the drawing status 0x9FFF0521 is tolerated.
// A page kept in the page cache is brought back first. 0, or 1800 with the graphics status.
uint32_t page_draw_groups(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page,
                          const vg_rect *clip, const vg_view_transform *view, vg_status *graphics_status);
// Releases the display renderings of the images of `previous` that `page` does not use.
void page_reload_images(run_context *rc, vg_context *ctx, const page_record *page, const page_record *previous);
// A new list (items: vg_object *) of the page's buttons (class ymbly), depth first.
uint32_t page_collect_objects(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page,
                              ca_list **out);
// The first frame of an embedded object (class ymbll) whose rectangle strictly contains the
// point, or none.
uint32_t page_hit_test(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page, const vg_point *point,
                       vg_object **out);
