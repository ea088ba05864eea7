// The graphics layer of a canvas: the drawing under the canvas's items, kept in drawing units
// (8192 an inch) and drawn through the graphics library into the part of the canvas view an
// expose event names. A right-to-left canvas mirrors the rectangle within its view.
#include "graphics_context.h"
#include "hasquel.h"
#include "hfk_objects.h"
#include "item_events.h"
#include "iw.h"
#include "kolvane.h"

int32_t iw_draw_canvas_graphics(pifgc, iwvch *canvas, const ui_event *event)
{
    if (!canvas || !canvas->graphics_layer || !canvas->graphics_context || !event) return 0;
    // The layer is kept in 8192 units an inch, as drawings are; the screen has 96 pixels an
    // inch. The canvas's scrolled position moves the layer with the items.
    const vg_view_transform t{96, 8192, 96, 8192, 0, -canvas->x_on_canvas, -canvas->y_on_canvas};
    vg_view_rect area{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16), int16_t(event->word[3] & 0xFFFF),
                      int16_t(event->word[3] >> 16)};
    if (area.width <= 0 || area.height <= 0) return 0;
    if (canvas->direction == 2) area.x = int16_t(canvas->view_width - area.x - area.width);
    vg_rect exposed{};
    if ((vgucrf(&t, &exposed, &area) & 0xC0000000u) != 0) return 0;
    return (vg_draw(canvas->graphics_context, canvas->graphics_layer, &exposed, &t) & 0xC0000000u) == 0 ? 1 : 0;
}
