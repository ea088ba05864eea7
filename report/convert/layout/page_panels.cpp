// The margin region's page panels: where each panel of a layout that spans several pages
// across and down starts, in row order.
#include "layout_editor.h"

std::vector<vg_point> lay_panel_start_table(int32_t across, int32_t down, int32_t page_width, int32_t page_height,
                                            const int32_t *body_locations)
{
    std::vector<vg_point> starts;
    if (across <= 0 || down <= 0)
        return starts;
    const int32_t bx = body_locations ? body_locations[0] : 0, by = body_locations ? body_locations[1] : 0;
    for (int32_t i = 0; i < across * down; ++i) {
        const int32_t column = i % across, row = i / across;
        starts.push_back({column * page_width + bx, row * page_height + by});
    }
    return starts;
}
