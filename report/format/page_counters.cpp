// Page counters: the page and panel numbers that fields show, advanced when a page of their
// section starts, saved before a page and restored when the page is laid out again.
#include <cstring>

#include "format.h"
#include "format_internal.h"

namespace {

int32_t section_panels(const pgnum_layout *layout, uint16_t section)
{
    // Any section other than header or body takes the third row, so callers pass one section, not
    // a combination.
    const int index = section == PGNUM_HEADER ? 0 : section == PGNUM_BODY ? 1 : 2;
    return static_cast<int32_t>(layout->panels[index][0]) * layout->panels[index][1];
}

} // namespace

uint32_t pgnum_advance(run_context *, pgnum_counter *counters, uint16_t count, uint16_t section,
                       const pgnum_layout *layout)
{
    const int32_t panels = section_panels(layout, section);
    // The signed index starts at -1 for a count of 0, which skips the loop.
    for (int32_t i = count - 1; i >= 0; --i) {
        pgnum_counter &c = counters[i];
        // State 3 holds back only counters with a reset group; one without a group starts over
        // below.
        if (!(c.sections & section) || (c.reset_group && c.state == 3))
            continue;
        // A panel counter is left at the number of the page's last panel: with 6 panels, start 1
        // and increment 1, the first page gives 1 + 5 * 1 = 6 and the next 6 + 6 * 1 = 12. Any
        // state but 1 begins again from start.
        if (c.sections & PGNUM_PANELS)
            c.value = c.state == 1 ? c.value + panels * c.increment : c.start + (panels - 1) * c.increment;
        else
            c.value = c.state == 1 ? c.value + c.increment : c.start;
        c.state = 1;
    }
    return 0;
}

void pgnum_set_state(run_context *, pgnum_counter *counters, uint16_t count, uint16_t state)
{
    for (uint16_t i = 0; i < count; ++i)
        counters[i].state = state;
}

// The caller holds the array until pgnum_restore frees it. Room for at least one element is
// requested even when count is 0.
uint32_t pgnum_save(run_context *rc, const pgnum_counter *counters, uint16_t count, pgnum_saved **saved)
{
    *saved = static_cast<pgnum_saved *>(fmt_alloc(rc, (count ? count : 1) * sizeof(pgnum_saved)));
    if (!*saved)
        return FMT_ERR_ALLOC;
    for (uint16_t i = 0; i < count; ++i)
        (*saved)[i] = pgnum_saved{counters[i].value, counters[i].state};
    return 0;
}

// Frees the saved array, so each save serves one restore, and count must not exceed the count
// saved.
void pgnum_restore(run_context *rc, pgnum_counter *counters, uint16_t count, pgnum_saved *saved)
{
    if (!saved)
        return;
    for (uint16_t i = 0; i < count; ++i) {
        counters[i].value = saved[i].value;
        counters[i].state = saved[i].state;
    }
    fmt_free(rc, saved);
}

int32_t pgnum_panel_number(run_context *, const pgnum_position *position, const pgnum_layout *layout)
{
    if (position->type == 1 || position->type == 2)
        return layout->page_height > 0 ? position->y / layout->page_height + 1 : 1;
    if (position->type != 3 && position->type != 4)
        return 0;
    const bool body = position->type == 3;
    const int32_t width = body ? layout->body_panel_width : layout->page_width;
    const int32_t height = body ? layout->body_panel_height : layout->page_height;
    const int32_t c = width > 0 ? position->x / width : 0;
    const int32_t r = height > 0 ? position->y / height : 0;
    // With panels[1] = {2, 3}, column 1 and row 0 give 0 + 1 * 3 + 1 = 4 down first, but 1 + 0 * 2
    // + 1 = 2 across first.
    return layout->down_first ? r + c * layout->panels[1][1] + 1 : c + r * layout->panels[1][0] + 1;
}

int32_t pgnum_field_value(run_context *rc, uint16_t kind, const pgnum_counter *counter,
                          const pgnum_position *position, const pgnum_layout *layout, int32_t *value)
{
    const uint16_t section = position->type == 1 ? PGNUM_HEADER
                             : position->type == 2 ? PGNUM_TRAILER
                                                   : PGNUM_BODY;
    switch (kind) {
    case 4:
    case 16:
    case 256:
        *value = counter->value;
        return 1;
    case 8:
        *value = pgnum_panel_number(rc, position, layout);
        return 1;
    case 32:
        *value = section_panels(layout, section);
        return 1;
    // The counter stands at the page's last panel, so earlier panels count back from it: with 6
    // panels, value 12 and increment 1, panel 2 shows (2 - 6) * 1 + 12 = 8.
    case 128:
        *value = (pgnum_panel_number(rc, position, layout) - section_panels(layout, section)) *
                     counter->increment + counter->value;
        return 1;
    default:
        // The value is left unwritten here, so callers must check the result before using it.
        return 0;
    }
}
