// The previewer's drawing of bitmap pages and its searches of a page's objects.
#include "page_preview.h"

#include "ca_context.h"
#include "ca_list.h"
#include "graphics_classes.h"
#include "kolvane.h"
#include "run_context.h"

namespace {

// Draws a page's panel groups, releases images the next page does not use, and searches the groups
// for buttons or for a frame under a point. Drawing and both searches first call touch, so a page
// held in the cache is brought back before its panels are read. The searches share walk, a
// depth-first visit that a visitor can stop. Failures are pushed on the error stack and returned
// as 1800.
enum { MSG_GRAPHICS = 1800 };

// The drawing status of a missing font, with or without the merged mark, does not stop a page.
bool tolerated(vg_status status)
{
    // Clearing bit 0x20000000 lets one comparison accept both forms: 0xBFFF0521 and 0x9FFF0521
    // each come out as 0x9FFF0521.
    return (status & ~0x20000000u) == 0x9FFF0521u;
}

uint32_t touch(run_context *rc, page_cache *cache, page_record *page)
{
    // Without a cache there is nothing to bring back, and the call succeeds.
    if (cache && page_touch_cached(cache, 0, &page->groups)) {
        caxer0push(rc->ca, MSG_GRAPHICS);
        return MSG_GRAPHICS;
    }
    return 0;
}

bool is_group(vg_context *ctx, const vg_object *o)
{
    return o->portable == VG_CLASS_GROUP || vglsup(ctx, VG_CLASS_GROUP, o->cls);
}

// Visits an object before its members. A false from the visitor passes up through every level of
// the recursion, so it ends the whole walk and not just the current group.
template <class Visit> bool walk(vg_context *ctx, vg_object *o, Visit visit)
{
    if (!visit(o))
        return false;
    if (is_group(ctx, o)) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count; ++i)
            if (!walk(ctx, g->members[i], visit))
                return false;
    }
    return true;
}

// The collector's filter and action: the report's own button objects go into the list.
bool page_is_ymbly_object(const vg_object *o)
{
    return o->cls == FMT_CLASS_YMBLY;
}

bool page_list_object(run_context *rc, ca_list *list, vg_object *o)
{
    return calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(o)) == 0;
}

// An embedded object's frame strictly around the point.
bool page_hit_ymbll(const vg_object *o, const vg_point *point)
{
    if (o->cls != FMT_CLASS_YMBLL)
        return false;
    const vg_rect &r = reinterpret_cast<const vg_rectangle_object *>(o)->box;
    // Points on the edge miss: with x 10 and width 20, 10 and 30 are outside while 11 and 29 are
    // inside.
    return point->x > r.x && point->x < r.x + r.width && point->y > r.y && point->y < r.y + r.height;
}

}  // namespace

uint32_t page_draw_groups(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page,
                          const vg_rect *clip, const vg_view_transform *view, vg_status *graphics_status)
{
    *graphics_status = 0;
    if (uint32_t e = touch(rc, cache, page))
        return e;
    for (int32_t i = 0; i < page->groups.panel_count; ++i) {
        vg_object *group = page->groups.panels[i];
        if (!group)
            continue;
        if (page->needs_bounds)
            vg_boxes(ctx, group, 3);
        // The boxes are measured on the page context's own surface; the screen draws with the
        // screen's fonts, at its own resolution.
        void *measured_on = ctx->current_surface;
        vg_set_current_surface(ctx, nullptr);
        const vg_status status = vg_draw(ctx, group, clip, view);
        // Restored before the status is looked at, so the failure return also leaves the context
        // on its own surface.
        vg_set_current_surface(ctx, measured_on);
        if (status && !tolerated(status)) {
            *graphics_status = status;
            // The first panel that fails ends the page: later panels are not drawn and
            // needs_bounds stays set, so the next call measures again.
            caxer0push(rc->ca, MSG_GRAPHICS);
            return MSG_GRAPHICS;
        }
    }
    page->needs_bounds = 0;
    return 0;
}

void page_reload_images(run_context *, vg_context *ctx, const page_record *page, const page_record *previous)
{
    if (!previous || !ctx->images)
        return;
    for (uint32_t i = 0; i < previous->image_count; ++i) {
        const uint16_t id = previous->image_ids[i];
        bool kept = false;
        // With no current page nothing counts as kept, and all of the previous page's images are
        // released.
        for (uint32_t k = 0; page && k < page->image_count && !kept; ++k)
            kept = page->image_ids[k] == id;
        // The id is checked against the table's count before it is used as an index.
        if (kept || id >= ctx->images->count || !ctx->images->entries[id])
            continue;
        for (vg_image_rendering &r : ctx->images->entries[id]->renderings) {
            uiimrd(ctx->util.toolkit, static_cast<ui_rendered_image *>(r.rendering));
            r.rendering = nullptr;
        }
    }
}

uint32_t page_collect_objects(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page, ca_list **out)
{
    *out = nullptr;
    if (uint32_t e = touch(rc, cache, page))
        return e;
    ca_list *list = calpcreate(rc->ca, 0, nullptr);
    if (!list) {
        caxer0push(rc->ca, MSG_GRAPHICS);
        return MSG_GRAPHICS;
    }
    // Stopping a walk ends one panel only; this flag also ends the loop over the panels.
    bool full = false;
    for (int32_t i = 0; i < page->groups.panel_count && !full; ++i)
        if (page->groups.panels[i])
            walk(ctx, page->groups.panels[i], [&](vg_object *o) {
                if (page_is_ymbly_object(o) && !page_list_object(rc, list, o))
                    full = true;
                return !full;
            });
    // A failed insert discards the partial list, and the caller's pointer stays null.
    if (full) {
        calpdestroy(rc->ca, list);
        caxer0push(rc->ca, MSG_GRAPHICS);
        return MSG_GRAPHICS;
    }
    *out = list;
    return 0;
}

uint32_t page_hit_test(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page, const vg_point *point,
                       vg_object **out)
{
    *out = nullptr;
    if (uint32_t e = touch(rc, cache, page))
        return e;
    // Where frames overlap, the first in panel and depth-first order wins. A miss still returns 0,
    // so callers must test the object pointer.
    for (int32_t i = 0; i < page->groups.panel_count && !*out; ++i)
        if (page->groups.panels[i])
            walk(ctx, page->groups.panels[i], [&](vg_object *o) {
                if (!page_hit_ymbll(o, point))
                    return true;
                *out = o;
                return false;
            });
    return 0;
}
