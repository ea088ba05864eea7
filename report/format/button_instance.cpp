// A button's instance on a page, and the box that buttons and graphics displays take: their
// extent at the anchor, whole when it fits the area and nothing at all otherwise; and the
// values of the record a button was placed on, which its action plays or runs with when the
// button is pressed long after the formatter has moved on.
#include "format.h"
#include "run_model.h"

#include <algorithm>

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

namespace {

void put_value(std::string &out, const rtm_column *c)
{
    const bool null = !c || c->null_indicator != 0;
    const uint32_t length = null ? 0 : uint32_t(std::min<size_t>(c->value_length, c->value.size()));
    out.push_back(char(c ? c->value_type : 0));
    out.push_back(char(null ? 1 : 0));
    for (int k = 0; k < 4; ++k)
        out.push_back(char((length >> (8 * k)) & 0xFF));
    if (length)
        out.append(reinterpret_cast<const char *>(c->value.data()), length);
}

} // namespace

std::string fmt_button_values(const fmt_lobj *button)
{
    std::string out;
    if (!button || button->kind != LOBJ_BUTTON)
        return out;
    if (button->action == BUTTON_ACTION_UNIT) {
        for (uint16_t k = 0; k < button->action_column_count; ++k)
            put_value(out, button->action_columns[k]);
    } else if (button->source_kind == BUTTON_SOURCE_COLUMN && button->source) {
        put_value(out, button->source);
    }
    return out;
}

bool fmt_button_value_at(const uint8_t *values, uint32_t length, uint32_t index, fmt_button_value *out)
{
    uint32_t at = 0;
    for (uint32_t k = 0;; ++k) {
        if (!values || at > length || length - at < 6)
            return false;
        const uint8_t *v = values + at;
        const uint32_t n = uint32_t(v[2]) | uint32_t(v[3]) << 8 | uint32_t(v[4]) << 16 | uint32_t(v[5]) << 24;
        if (n > length - at - 6)
            return false;
        if (k == index) {
            *out = fmt_button_value{v[0], v[1] != 0, v + 6, n};
            return true;
        }
        at += 6 + n;
    }
}
