// The margin region's page panels: where each panel of a layout that spans several pages
// across and down starts, in row order, and the body rectangle of each drawn with its page.
#include "layout_editor.h"

#include "class_slots.h"
#include "kolvane.h"
#include "kolvane_drawing.h"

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

vg_status lay_draw_page_outline(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    lay_editor *e = lay_editor_of(ctx);
    vgordr(ctx, o, area, t);
    if (!e || e->page_width <= 0 || e->page_height <= 0)
        return 0;
    // The body rectangle, and the page it lies on, in the editor's pen.
    const vg_rect &body = reinterpret_cast<vg_rectangle_object *>(o)->box;
    lh_draw_object(e->rc, ctx, o, &body, t, e->view);
    vguirt(&ctx->util, &body, t);
    const int32_t column = body.x / e->page_width, row = body.y / e->page_height;
    const vg_rect page{column * e->page_width, row * e->page_height, e->page_width - 1, e->page_height - 1};
    if (ctx->util.toolkit)
        uigrsd(ctx->util.toolkit, 4);
    const vg_status s = vguirt(&ctx->util, &page, t);
    if (ctx->util.toolkit)
        uigrsd(ctx->util.toolkit, 0);
    return s;
}
