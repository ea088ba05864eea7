// A button's instance on a page, and the box that buttons and graphics displays take: their
// extent at the anchor, whole when it fits the area and nothing at all otherwise.
#include "format.h"
#include "run_model.h"

uint32_t inst_place_box(run_context *rc, const fmt_lobj *object, const fmt_extent *container, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t *placed, int32_t *complete, fmt_extent *extent)
{
    *placed = *complete = 0;
    if (uint32_t status = obj_extent_from_anchor(rc, object, x, y, width, height, extent))
        return status;
    const uint8_t misfit = uint8_t((extent->x0 < container->x0 || extent->x1 > container->x1 ? MISFIT_ACROSS : 0) |
                                   (extent->y0 < container->y0 || extent->y1 > container->y1 ? MISFIT_DOWN : 0));
    if (misfit) {
        fmt_note_unfit_object(rc, object->name, misfit);
        *extent = fmt_extent{1, x, x, y, y};
        return 0;
    }
    *placed = *complete = 1;
    return 0;
}

uint32_t button_format_instance(run_context *rc, const fmt_lobj *object, const fmt_extent *container, int32_t x,
                                int32_t y, int32_t, int32_t, int32_t *placed, int32_t *complete, fmt_extent *extent)
{
    // What a button plays comes from its column: on a record where that is null there is
    // nothing to press, so the button is left out and counts as done.
    if (object->source_kind == BUTTON_SOURCE_COLUMN && object->source && object->source->null_indicator != 0) {
        *placed = 0;
        *complete = 1;
        *extent = fmt_extent{1, x, x, y, y};
        return 0;
    }
    return inst_place_box(rc, object, container, x, y, object->width, object->height, placed, complete, extent);
}
