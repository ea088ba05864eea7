// Views as drawing targets: the screen surface that every view is drawn through, drawing in
// a view begun and ended (uivwdb, uivwde), and the view's background painted before its
// exposure. A view's device context is its system window's, lent for one drawing only.
//
// Entry points: uivwdb, uivwzBeginWholeView, uivwde, uivwrd, uivwzEraseBackground; the frames
// drawn outside a view's control uivwzDrawBorder, uivwzDrawFrame, uivwzDrawFocusRing; the screen surface's make and free;
// the window system's screen queries uiwsgs, uiwsgd, uiwsgf, uiwsdp, uiwsfc.

#include <algorithm>
#include <cstring>

#include "gui_internal.h"
#include "win_controls.h"

namespace {

// The colour record a view's colour indexes name: its window's own, else the application's.
ui_palette *palette_of(ui_application *app, const ui_view *view)
{
    return view->window && view->window->palette ? view->window->palette : app->default_palette;
}

// The colour a view's frames are drawn from: its parent's background in its window's colours,
// so that a frame reads against what surrounds the view.
uint32_t parent_face(ut_context *context, ui_application *app, const ui_view *view)
{
    int32_t back = view->parent ? view->parent->background : view->background;
    return uicpzColorRef(context, palette_of(app, view), back);
}


// The drawing-active flag of the application: set while a view is drawn through uivwdb.
constexpr uint32_t kDrawingActive = 0x10000000;
// The application defers the erasing of views that are not of kind A.
constexpr uint32_t kDeferErase = 0x10000;

// uivwzEndDrawing: the view's context goes back to its window and the surface to the screen.
void end_drawing(ut_context *context)
{
    ui_application *app = gui::application(context);
    ui_surface *screen = app->screen;
    gui::restore_dc(context, screen);
    uicpzRestorePalette(context, screen->palette);
    win_dc_clear_clip(screen->dc);
    win_release_dc(screen->window, screen->dc);
    screen->dc = app->display_dc;
    screen->view = nullptr;
    screen->window = nullptr;
    app->current_surface = nullptr;
}

// The screen surface becomes the view's target (uivwzBeginDrawing): its device context is the
// view's system window's, clipped to the rectangle given (x, y, width, height; -1 sizes for none).
int begin_drawing(ut_context *context, ui_view *view, const int16_t clip[4], const win_region *region,
                  bool keep, int32_t include_children)
{
    ui_application *app = gui::application(context);
    ui_surface *screen = app->screen;
    if (!screen || !app->gc || !view->system)
        return 9;
    // A view drawn before is simply left; another surface is ended as uisfde ends it.
    if (app->current_surface == screen)
        end_drawing(context);
    else if (app->current_surface)
        if (int status = uisfde(context); status != 0)
            return status;
    win_dc *dc = uigrzWindowDC(view, 0);
    if (!dc)
        return 12;
    screen->offset_x = screen->offset_y = 0;
    std::memcpy(screen->paint, clip, sizeof screen->paint);
    screen->view = view;
    screen->dc = dc;
    screen->window = view->system;
    screen->palette = palette_of(app, view);
    uicpzSelectPalette(context, screen->palette, dc);
    app->current_surface = screen;
    gui::prepare_dc(context, screen, clip, screen->palette, view->foreground, view->background,
                    static_cast<ui_font *>(view->font), &view->pattern, region, keep, include_children);
    return 0;
}

// The view's inner area at minus its origin: the clip of an ordinary drawing.
int begin_inner(ut_context *context, ui_view *view)
{
    int16_t border = (view->flags & VW_BORDERED) ? int16_t(2 * view->border_width) : 0;
    const int16_t clip[4] = {int16_t(-view->origin_x), int16_t(-view->origin_y),
                             int16_t(view->width - border), int16_t(view->height - border)};
    return begin_drawing(context, view, clip, nullptr, false, 0);
}

}  // namespace

namespace gui {

// uizdzScreenSurfaceNew: no screen surface is no failure of the start; views then cannot be
// drawing targets.
void screen_surface_new(ut_context *context)
{
    ui_application *app = application(context);
    auto *surface = static_cast<ui_surface *>(allocate(context, sizeof(ui_surface)));
    if (!surface)
        return;
    std::memset(surface, 0, sizeof *surface);
    surface->kind = 1;
    surface->width = int16_t(win_system_metric(WIN_METRIC_SCREEN_WIDTH));
    surface->height = int16_t(win_system_metric(WIN_METRIC_SCREEN_HEIGHT));
    surface->dc = win_dc_create(surface->width, surface->height);
    if (!surface->dc) {
        release(context, surface);
        return;
    }
    app->screen = surface;
    app->display_dc = surface->dc;
}

// uizdzScreenSurfaceFree
void screen_surface_free(ut_context *context)
{
    ui_application *app = application(context);
    if (!app->screen)
        return;
    if (app->current_surface == app->screen)
        end_drawing(context);
    win_dc_destroy(app->display_dc);
    for (win_brush *&brush : app->control_brushes) {
        win_brush_delete(brush);
        brush = nullptr;
    }
    release(context, app->screen);
    app->screen = nullptr;
    app->display_dc = nullptr;
}

bool is_container(const ui_view_class *view_class)
{
    return view_class && (!(view_class->flags & 0x1) || (view_class->flags & 0x2));
}

win_region *child_window_region(ui_view *view)
{
    if (!view->system || !view->first_child)
        return nullptr;
    win_region *covered = win_region_create(0, 0, 0, 0);
    win_region *piece = win_region_create(0, 0, 0, 0);
    if (!covered || !piece) {
        win_region_delete(covered);
        win_region_delete(piece);
        return nullptr;
    }
    int view_x = 0, view_y = 0;
    win_client_to_screen(view->system, &view_x, &view_y);
    for (ui_view *child = view->first_child; child; child = child->next_sibling) {
        if (!child->system || child->system == view->system || !win_is_shown(child->system))
            continue;
        int x = 0, y = 0, width = 0, height = 0;
        win_get_rect(child->system, nullptr, nullptr, &width, &height);
        win_client_to_screen(child->system, &x, &y);
        x -= view_x;
        y -= view_y;
        win_region_set_rect(piece, x, y, x + width, y + height);
        win_region_combine(covered, covered, piece, WIN_RGN_OR);
    }
    win_region_delete(piece);
    return covered;
}

int exclude_children(ut_context *context, ui_view *view)
{
    ui_application *app = application(context);
    ui_surface *surface = app->current_surface;
    if (!surface || !surface->dc)
        return 0;
    win_region *clip = win_region_create(0, 0, 0, 0);
    if (!clip)
        return 0;
    if (app->gc->kept_region)
        win_region_combine(clip, app->gc->kept_region, nullptr, WIN_RGN_COPY);
    else
        win_dc_get_clip_region(surface->dc, clip);
    if (win_region *children = child_window_region(view)) {
        win_region_combine(clip, clip, children, WIN_RGN_DIFF);
        win_region_delete(children);
    }
    // Children drawn inside the view's window draw themselves: built for this paint, the
    // child region exposes them.
    if (!view->child_region || (view->flags & VW_CHILD_REGION_STALE))
        uivwzUpdateChildRegion(context, view, 1);
    if (view->child_region)
        win_region_combine(clip, clip, view->child_region, WIN_RGN_DIFF);
    int kind = win_dc_select_clip_region(surface->dc, clip);
    win_region_delete(clip);
    return kind == WIN_NULLREGION ? 0 : 1;
}

}  // namespace gui

extern "C" {

int uivwdb(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view)
        return 9;
    if (view->flags & VW_WINDOWLESS)
        return 1;
    if (int status = begin_inner(context, view); status != 0)
        return status;
    app->state |= kDrawingActive;
    return 0;
}

int uivwzBeginWholeView(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view)
        return 9;
    if (view->flags & VW_WINDOWLESS)
        return 1;
    const int16_t whole[4] = {0, 0, -1, -1};
    if (int status = begin_drawing(context, view, whole, nullptr, false, 0); status != 0)
        return status;
    app->state |= kDrawingActive;
    return 0;
}

int uivwzBeginExpose(ut_context *context, ui_view *view, const ui_rect *rect, const win_region *update,
                     int32_t code)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !rect)
        return 9;
    if (view->flags & VW_WINDOWLESS)
        return 1;
    // The exposed rectangle is kept: the handler's own clips stay inside it. Damage events
    // draw over the children too; a paint leaves them to their own exposures. The event's
    // areas are in the view's contents; the clip lies in its window, at the view's origin.
    const int16_t clip[4] = {rect->x, rect->y, rect->width, rect->height};
    win_region *placed = nullptr;
    if (update) {
        placed = win_region_create(0, 0, 0, 0);
        if (!placed)
            return 12;
        win_region_combine(placed, update, nullptr, WIN_RGN_COPY);
        win_region_offset(placed, view->origin_x, view->origin_y);
    }
    int status = begin_drawing(context, view, clip, placed, true, code == UIEV_EXPOSE ? 0 : 1);
    win_region_delete(placed);
    return status;
}

intptr_t uivwzControlColors(ut_context *context, ui_view *view, win_dc *dc)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !dc)
        return 0;
    ui_palette *palette = palette_of(app, view);
    uint32_t text = uicpzColorRef(context, palette, view->foreground);
    uint32_t back = uicpzColorRef(context, palette, view->background);
    // A disabled list greys its items as the system greys a disabled control's text.
    if (!(view->flags & VW_ENABLED) && view->view_class == uitlvc(context))
        text = WIN_COLOUR_GREY_TEXT;
    win_dc_set_text_colour(dc, text);
    win_dc_set_bk_colour(dc, back);
    win_dc_set_bk_mode(dc, WIN_OPAQUE);
    // The brush holds the realised colour: whoever fills with it needs no colour map.
    win_brush value{1, back & 0xFFFFFF, {}};
    if (uizutStringText(context, &view->pattern) && *uizutStringText(context, &view->pattern) &&
        gui::uipnzCreateBrush(context, view->pattern, text & 0xFFFFFF, back & 0xFFFFFF, &value) != 0)
        value = win_brush{1, back & 0xFFFFFF, {}};
    win_brush *brush = win_brush_create(&value);
    if (!brush)
        return reinterpret_cast<intptr_t>(win_stock_white_brush());
    // The control paints with the brush after this returns, so it must outlive the call: the
    // last three stay, and making a fourth deletes the oldest.
    int &next = app->next_control_brush;
    win_brush_delete(app->control_brushes[next]);
    app->control_brushes[next] = brush;
    next = (next + 1) % 3;
    return reinterpret_cast<intptr_t>(brush);
}

int uivwrd(ut_context *context, ui_view *view, const ui_rect *rect)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !rect || !app->screen || app->current_surface != app->screen ||
        app->screen->view != view)
        return 0;
    const int16_t *clip = app->gc->clip;
    if (clip[2] == -1 && clip[3] == -1 && !app->gc->kept_region)
        return 0;   // a whole-view drawing has no clip region
    // The clip in force, not its rectangle: an exposure's region may leave holes in it.
    int left = rect->x + view->origin_x, top = rect->y + view->origin_y;
    win_region *area = win_region_create(left, top, left + rect->width, top + rect->height);
    win_region *current = win_region_create(0, 0, 0, 0);
    int found = 0;
    if (area && current) {
        win_dc_get_clip_region(app->screen->dc, current);
        found = win_region_combine(area, area, current, WIN_RGN_AND) != WIN_NULLREGION;
    }
    win_region_delete(area);
    win_region_delete(current);
    return found;
}

int uivwde(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface)
        return 0;
    if (app->current_surface != app->screen)
        return 9;
    end_drawing(context);
    app->state &= ~kDrawingActive;
    return 0;
}

int uivwzEraseBackground(ut_context *context, ui_view *view, win_dc *dc, const ui_rect *area,
                         int message)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !dc)
        return 0;
    int left = area ? area->x : 0, top = area ? area->y : 0;
    int right = area ? area->x + area->width : view->width;
    int bottom = area ? area->y + area->height : view->height;
    if (right <= left || bottom <= top) {
        view->flags &= ~VW_BACKGROUND_PAINTED;
        return 0;
    }
    if (!(view->flags & VW_FLAG_A) && (!message || (app->state & kDeferErase)))
        return 0;
    // On the view's own drawing the pending state goes first, so that the area, given in the
    // view's contents, lands at the view's origin; the context's objects are put back after.
    if (app->current_surface && app->current_surface->dc == dc)
        gui::realize(context);
    win_pen pen;
    win_brush brush;
    win_dc_get_pen(dc, &pen);
    win_dc_get_brush(dc, &brush);
    uint32_t text = win_dc_text_colour(dc), ground = win_dc_bk_colour(dc);
    ui_palette *palette = palette_of(app, view);
    uicpzSelectPalette(context, palette, dc);
    uint32_t back = uicpzColorRef(context, palette, view->background);
    uint32_t fore = uicpzColorRef(context, palette, view->foreground);
    win_brush fill;
    const char *name = uizutStringText(context, &view->pattern);
    if (name && *name && gui::uipnzCreateBrush(context, view->pattern, fore, back, &fill) == 0) {
        if (fill.kind == 2) {
            win_dc_set_text_colour(dc, fore);
            win_dc_set_bk_colour(dc, back);
        }
        win_dc_set_brush(dc, &fill);
    } else {
        win_dc_set_brush_solid(dc, back);
    }
    gui::brush_origin(view, dc, 0, 0);
    win_dc_set_pen(dc, WIN_PS_NULL, 1, 0);
    win_dc_rectangle(dc, left, top, right + 1, bottom + 1);
    win_dc_set_pen(dc, pen.style, pen.width, pen.colour);
    win_dc_set_brush(dc, &brush);
    win_dc_set_text_colour(dc, text);
    win_dc_set_bk_colour(dc, ground);
    uicpzRestorePalette(context, palette);
    view->flags |= VW_BACKGROUND_PAINTED;
    return 1;
}

}  // extern "C"

namespace gui {

// After a paint, a bordered view with a border style (bars excepted) is framed around its
// whole system window, lit from its parent's background so the frame reads as sunk (style 1)
// or raised (style 2) against what surrounds it.
void paint_view_border(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view->system || !(view->flags & VW_BORDERED) || view->border_style == 0 ||
        (view->role >= 8 && view->role <= 10))
        return;
    win_dc *dc = win_get_dc(view->system);
    if (!dc)
        return;
    uifrzRectangle(app, dc, 0, 0, view->width, view->height, std::max<int>(view->border_width, 1),
                   view->border_style == 1 ? 3 : 4, parent_face(context, app, view));
    win_release_dc(view->system, dc);
}

}  // namespace gui

extern "C" {

void uivwzDrawBorder(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !view->system)
        return;
    bool styled = (view->flags & VW_BORDERED) && view->border_style != 0;
    // A 3-D window sets its controls in a sunken edge: what the library does not restyle, and a
    // styled border, only needs the lit side closed along the bottom and the right.
    bool line = (app->state & gui::AP_3D) && (!gui::three_d_class(view) || styled);
    bool edit_kind = gui::of_built_in_class(view, "field") || gui::of_built_in_class(view, "tedit");
    if (!line && !(styled && edit_kind))
        return;
    int width = 0, height = 0;
    win_get_rect(view->system, nullptr, nullptr, &width, &height);
    win_dc *dc = win_get_dc(view->system);
    if (!dc)
        return;
    uint32_t face = parent_face(context, app, view);
    if (line) {
        win_dc_set_pen(dc, WIN_PS_SOLID, 1, face);
        win_dc_move_to(dc, 0, height - 1);
        win_dc_line_to(dc, width - 1, height - 1);
        win_dc_line_to(dc, width - 1, -1);
    } else {
        uifrzRectangle(app, dc, 0, 0, width, height, std::max<int>(view->border_width, 1),
                       view->border_style == 1 ? 3 : 4, face);
    }
    win_release_dc(view->system, dc);
}

int uivwzDrawFrame(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !view->system || !(view->flags & VW_BORDERED) || view->border_style != 1)
        return 1;
    int width = 0, height = 0;
    win_get_rect(view->system, nullptr, nullptr, &width, &height);
    win_dc *dc = win_get_dc(view->system);
    if (!dc)
        return 1;
    uifrzRectangle(app, dc, 0, 0, width, height, std::max<int>(view->border_width, 1), 0,
                   parent_face(context, app, view));
    win_release_dc(view->system, dc);
    return 0;
}

void uivwzDrawFocusRing(ut_context *context, ui_view *view, int x, int y, int width, int height)
{
    ui_application *app = gui::application(context);
    if (!app || !view || !view->system || win_system_metric(WIN_METRIC_VERSION) >= 4 * 256)
        return;
    win_window *parent = win_parent(view->system);
    if (!parent)
        return;
    bool list = gui::of_built_in_class(view, "tlist");
    uint32_t colour = list || gui::of_built_in_class(view, "poplist") ? 0 : parent_face(context, app, view);
    win_dc *dc = win_get_dc(parent);
    if (!dc)
        return;
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, colour);
    win_dc_set_brush_null(dc);
    for (int ring = 1; ring <= (list ? 2 : 1); ++ring)
        win_dc_rectangle(dc, x - ring, y - ring, x + width + ring, y + height + ring);
    win_release_dc(parent, dc);
}

ui_surface *uiwsgs(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->screen : nullptr;
}

int32_t uiwsgd(ut_context *)
{
    // The display reports 2 to the power of its depth colours, on one plane.
    return win_display_depth() == 1 ? 1 : 3;
}

ui_font *uiwsgf(ut_context *context)
{
    return gui::application(context) ? gui::default_font(context) : nullptr;
}

ui_palette *uiwsdp(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->default_palette : nullptr;
}

int32_t uiwsfc(ut_context *context, uint16_t red, uint16_t green, uint16_t blue)
{
    ui_palette *palette = uiwsdp(context);
    if (!palette)
        return -1;
    ui_colour colour{};
    colour.mask = UICLA_RGB;
    colour.red = red;
    colour.green = green;
    colour.blue = blue;
    int32_t index = -1;
    return uicoad(context, palette, &colour, &index) == 0 ? index : -1;
}

}  // extern "C"
