// Where a tenant is drawn: its layout rectangle turned into device pixels through the view
// transform of the display drawn into, mirrored in a right-to-left display, and fitted to the
// object's natural size when the container shows no list of tenants.
#include <cstdint>
#include <cstring>

#include "definition.h"
#include "format.h"
#include "hasquel.h"
#include "hfk_objects.h"
#include "ole_objects.h"
#include "ole_container.h"
#include "ole_dialogs.h"
#include "run_context.h"
#include "win.h"
#include "win_dc.h"

namespace {

// The screen of this system, as the window system reports it.
constexpr int32_t kScreenPixelsPerInch = 96;

vg_view_transform transform_of(const ole_tenant *t)
{
    vg_view_transform v{1, 1, 1, 1, 0, 0, 0};
    if (t->container)
        std::memcpy(&v, t->container->transform, sizeof v);
    return v;
}

void make_device_rectangle(ole_tenant *t)
{
    const vg_view_transform v = transform_of(t);
    const vg_rect layout{t->placement.layout[0], t->placement.layout[1], t->placement.layout[2], t->placement.layout[3]};
    vg_rect device{};
    if (vgucrt(&v, &layout, &device) != 0)
        device = {0, 0, 0, 0};
    t->placement.device[0] = device.x;
    t->placement.device[1] = device.y;
    t->placement.device[2] = device.width + 1;
    t->placement.device[3] = device.height + 1;
}

// The layout size that keeps the natural size's proportions inside the layout rectangle,
// in device pixels; false when there is nothing to keep or a scaling fails.
bool proportional_size(const ole_tenant *t, int32_t *width, int32_t *height)
{
    const ole_placement &p = t->placement;
    if ((p.flags & 9) != 9)
        return false;
    const int32_t w = p.natural[0], h = p.natural[1], W = p.layout[2], H = p.layout[3];
    if (!w || !h || !W || !H)
        return false;
    bool equal = W / w == H / h;
    if (equal)
        equal = int64_t(W) * h == int64_t(H) * w;
    int32_t sw = W, sh = H;
    if (!equal) {
        const bool by_height = W / w != H / h ? H / h < W / w : int64_t(H) * w < int64_t(W) * h;
        if (by_height ? vgunsc(w, H, h, 0, &sw) || vgunsc(h, H, h, 0, &sh)
                      : vgunsc(w, W, w, 0, &sw) || vgunsc(h, W, w, 0, &sh))
            return false;
    }
    const vg_view_transform v = transform_of(t);
    const vg_point size{sw, sh};
    vg_point device{};
    if (vgucpt(&v, &size, &device, 1) != 0)
        return false;
    *width = device.x - v.x_origin;
    *height = device.y - v.y_origin;
    return true;
}

}  // namespace

void tenant_set_placement(ole_tenant *t, const ole_placement *placement, void *)
{
    int32_t natural[2] = {0, 0};
    bool keep = false;
    if (placement->flags & 8) {
        natural[0] = placement->natural[0], natural[1] = placement->natural[1];
        keep = true;
    } else if (t->placement.flags & 8) {
        natural[0] = t->placement.natural[0], natural[1] = t->placement.natural[1];
        keep = true;
    }
    t->placement = ole_placement{};
    if (placement->flags & 1) {
        std::memcpy(t->placement.layout, placement->layout, sizeof t->placement.layout);
        t->placement.flags = 1;
        make_device_rectangle(t);
    }
    if (keep) {
        t->placement.natural[0] = natural[0];
        t->placement.natural[1] = natural[1];
        t->placement.flags |= 8;
    }
}

void tenant_get_placement(ole_tenant *t, ole_placement *out)
{
    if (t->placement.flags & 1)
        make_device_rectangle(t);
    *out = t->placement;
}

void tenant_draw_bounds(ole_tenant *t, int32_t mirror_width, int32_t bounds[4])
{
    if (t->placement.flags & 1)
        make_device_rectangle(t);
    int32_t x = t->placement.device[0];
    const int32_t y = t->placement.device[1], w = t->placement.device[2], h = t->placement.device[3];
    if (mirror_width)
        x = mirror_width - w - x;
    bounds[0] = x, bounds[1] = y, bounds[2] = x + w, bounds[3] = y + h;
    int32_t pw = 0, ph = 0;
    if (!(t->container && t->container->list_mode) && proportional_size(t, &pw, &ph)) {
        bounds[2] = x + pw;
        bounds[3] = y + ph;
    }
}

HRESULT tenant_refresh_natural_size(ole_tenant *t, int32_t fallback)
{
    t->placement.natural[0] = t->placement.natural[1] = 0;
    t->placement.flags &= ~8u;
    if (!t->object || (t->format.aspect != 1 && t->format.aspect != 4))
        return HRESULT(OLE_E_FAIL);
    int32_t width = 0, height = 0;
    // A running object's view would be asked first; no object runs here, so its cached view
    // answers, and the object itself only as the fallback.
    HRESULT r = OleIsRunning(t->object) ? HRESULT(OLE_E_FAIL) : t->object->GetExtent(t->format.aspect, &width, &height);
    if (r < 0 && fallback)
        r = t->object->GetExtent(1, &width, &height);
    if (r < 0)
        return r;
    t->placement.natural[0] = width;
    t->placement.natural[1] = height < 0 ? -height : height;
    t->placement.flags |= 8;
    return 0;
}

int32_t tenant_is_selected(ole_tenant *t)
{
    if (!t->graphic_object || !t->container || !t->container->display)
        return 0;
    auto *display = static_cast<vg_context *>(t->container->display);
    int accept = 0;
    return vgutsl(&display->util, t->graphic_object, nullptr, &accept) == 0 && accept ? 1 : 0;
}

namespace {

// The view and the two flags follow whether the container shows a list of tenants and, for a
// change, whether the display's window is the active one; a placement is shown as though it
// were not. Out of list mode and away from the active window, the run's current window shows
// it, which only a frame object that knows its run has.
void notify_geometry(ole_tenant *t, bool changed)
{
    ole_container *c = t->container;
    if (!t->graphic_object || !c || !c->display || !c->rc || !c->rc->ole || !c->rc->ole->geometry_display)
        return;
    const bool active = changed && c->display_window && win_get_active() == c->display_window;
    int32_t current_window = 0, first = c->list_mode ? 1 : 0, second = active ? 0 : 1;
    if (!c->list_mode && !active) {
        if (!c->frame || !ole_frame_run(c->frame))
            return;
        current_window = 1;
    }
    c->rc->ole->geometry_display(c->rc, c->display, t->graphic_object, current_window, first, second);
}

}  // namespace

void tenant_notify_changed(ole_tenant *t)
{
    if (t && t->object)
        notify_geometry(t, true);
}

void tenant_notify_placed(ole_tenant *t)
{
    if (t)
        notify_geometry(t, false);
}

int32_t ole_tenant_get_size(run_context *rc, ole_tenant *t, int32_t *width, int32_t *height)
{
    *width = *height = 0;
    auto *state = rc ? static_cast<fmt_state *>(rc->formatter_state) : nullptr;
    ole_object_holder *holder = state ? state->ole_holder : nullptr;
    if (!t || !holder || !holder->container || !holder->container->display || tenant_refresh_natural_size(t, 0) < 0)
        return 4001;
    const auto *display = static_cast<const vg_context *>(holder->container->display);
    const vg_view_transform v{display->dpi_y, display->util.units_per_inch_y, display->dpi_x,
                              display->util.units_per_inch_x, 0, 0, 0};
    // The screen's pixels of the natural size: the toolkit's point holds 16 bits, so a size
    // of 32767 pixels or more has no layout size.
    int32_t pixels[2] = {0, 0};
    if (vgunsc(kScreenPixelsPerInch, t->placement.natural[0], 2540, 0, &pixels[0]) ||
        vgunsc(kScreenPixelsPerInch, t->placement.natural[1], 2540, 0, &pixels[1]))
        return 4001;
    if (pixels[0] >= 0x7fff || pixels[1] >= 0x7fff)
        return 0;
    const vg_view_point point{int16_t(pixels[0]), int16_t(pixels[1])};
    vg_point layout{};
    if (!v.x_numerator || !v.y_numerator || vgucpf(&v, &layout, &point, 1) != 0)
        return 4001;
    *width = layout.x;
    *height = layout.y;
    return 0;
}

namespace {

// The width a right-to-left display mirrors within; 0 for a display drawn left to right.
int32_t mirror_width_of(const ole_tenant *t)
{
    const auto *display = t->container ? static_cast<const vg_context *>(t->container->display) : nullptr;
    const vg_reading_direction *d = display ? display->direction : nullptr;
    return d && d->layout == 2 && (d->flags & 1) ? d->view_width : 0;
}

// The rectangle inside a graphic object's edge: its bounds less half its line width (and one
// more) on each side.
bool inner_rectangle(vg_context *display, vg_object *object, int32_t out[4])
{
    vgoh_record look{};
    look.mask = 0x1;
    if (vg_is_fatal(vgohgt(display, object, &look, VG_CLASS_HEADER)))
        return false;
    vgob_record box{};
    box.mask = 0x10;
    if (vg_is_fatal(vgobgt(display, object, &box, VG_CLASS_BASE)))
        return false;
    const int32_t a = look.line_width + 1;
    out[0] = box.geometric.x + a / 2;
    out[1] = box.geometric.y + a / 2;
    out[2] = box.geometric.width - a;
    out[3] = box.geometric.height - a;
    return true;
}

void place_at(vg_context *display, ole_tenant *t, vg_object *object)
{
    int32_t inner[4];
    if (!inner_rectangle(display, object, inner))
        return;
    ole_placement p{};
    std::memcpy(p.layout, inner, sizeof p.layout);
    p.flags = 1;
    tenant_set_placement(t, &p, nullptr);
}

}  // namespace

HRESULT tenant_draw(ole_tenant *t, win_dc *dc, int32_t plain)
{
    if (!dc || !t->object)
        return 0;
    int32_t bounds[4];
    tenant_draw_bounds(t, mirror_width_of(t), bounds);
    // The window system's contexts draw in device pixels alone (the text map mode).
    const HRESULT r = OleDraw(t->object, t->format.aspect, dc, bounds);
    if (!plain) {
        if (t->state & TENANT_OPEN_IN_SERVER)
            OleUIDrawShading(bounds, dc, 1, 0);
        if (t->state & TENANT_SHOW_OUTLINE) {
            const int32_t inside[4] = {bounds[0] + 2, bounds[1] + 2, bounds[2] - 2, bounds[3] - 2};
            OleUIShowObject(inside, dc, t->type == TENANT_LINKED);
        }
    }
    return r;
}

void ole_tenant_place_at_object(void *display, void *graphic_object, void *)
{
    run_context *rc = run_current();
    ole_object_holder *holder = ole_module_holder(rc);
    ole_container *c = holder ? holder->container : nullptr;
    ole_tenant *t = c ? ole_tenant_of_object(c, graphic_object) : nullptr;
    if (t && display)
        place_at(static_cast<vg_context *>(display), t, static_cast<vg_object *>(graphic_object));
}

void ole_tenant_draw(void *display, void *graphic_object, void *, const int32_t transform[7], ole_object_holder *holder)
{
    void *window = nullptr, *dc = nullptr;
    shell_get_view_surface(nullptr, &window, &dc);
    ole_container *c = holder ? holder->container : nullptr;
    ole_tenant *t = c ? ole_tenant_of_object(c, graphic_object) : nullptr;
    if (!graphic_object || !dc || !t || !display)
        return;
    c->display = display;
    if (transform)
        std::memcpy(c->transform, transform, sizeof c->transform);
    c->display_window = window;
    t->graphic_object = graphic_object;
    place_at(static_cast<vg_context *>(display), t, static_cast<vg_object *>(graphic_object));
    // Printing or drawing into a picture has no window: no shading and no outline there.
    tenant_draw(t, static_cast<win_dc *>(dc), window ? 0 : 1);
}

void ole_tenant_draw_in_view(ole_tenant *tenant, void *display, void *graphic_object, void *window,
                             const int32_t transform[7])
{
    // A tenant whose layout object left the drawing has no view to draw in.
    if (!tenant || tenant->view_released || !display || !graphic_object || !window)
        return;
    win_dc *dc = win_window_raster(static_cast<win_window *>(window));
    if (!dc)
        return;
    if (tenant->container && transform)
        std::memcpy(tenant->container->transform, transform, sizeof tenant->container->transform);
    place_at(static_cast<vg_context *>(display), tenant, static_cast<vg_object *>(graphic_object));
    tenant_draw(tenant, dc, 0);
}
