// The graphics context: attribute requests and their single-attribute setters and getters,
// the preparation and restoration of a device context when a surface becomes current and
// stops being current, the lazy realisation of changed attributes as pen, brush and colours,
// the two-pass fills of the stipple drawing modes, surfaces begun and ended with uisfdb and
// uisfde, and pixmaps.
//
// Invariants:
//  1. Attribute calls store at once and only mark; the device context changes in realisation,
//     which every primitive runs first (gui::realize).
//  2. Outside preparation an unchanged value marks nothing.
//  3. A failed realisation clears every mark, so nothing is retried until set again.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "gui_internal.h"

namespace {

// Keeps one set of drawing attributes per application and applies it to the device context of
// app->current_surface. Request and single-attribute setters meet in set_attrs, which stores and
// marks; realize turns the marks into pen, brush, colours and origin. uisfdb makes a surface
// current before prepare_dc runs, because set_attrs finds its target through that pointer, and
// uisfde undoes the preparation and clears it. Without a current surface the setters return 0 and
// store nothing, while the single getters give fallbacks. The surface kind picks the path: 1 a
// window's view, 2 printing, 3 a pixmap, 4 a two-colour bitmap.
constexpr uint32_t PREPARE_MASK = 0x3E3BF;
// The groups realize acts on. Clip (0x1) is absent because set_attrs applies it at once; arc mode,
// text angle, text direction and include_children are stored but have no step in realize.
constexpr uint32_t MARK_MASK = 0x43BE;
// The low 24 bits are zero, so this stands in for black on two-colour surfaces and in the two XOR
// modes, where no palette lookup is made.
constexpr uint32_t PALETTE_RELATIVE = 0x02000000;

// Writes *surface only when a context exists, so callers start their pointer at nullptr. A context
// can be returned while the surface is still null, which is why callers test both.
gui::graphics_context *context_of(ut_context *context, ui_surface **surface)
{
    ui_application *app = gui::application(context);
    if (!app || !app->gc)
        return nullptr;
    if (surface)
        *surface = app->current_surface;
    return app->gc;
}

// Styles 4 and 32 share the dash pen. On -1 realize fails with 8, whereas set_draw_mode falls back
// to a solid pen.
int line_pen_style(int32_t style)
{
    switch (style) {
    case 1: return WIN_PS_SOLID;
    case 2: return WIN_PS_DOT;
    case 4: case 32: return WIN_PS_DASH;
    case 8: return WIN_PS_DASHDOT;
    case 64: return WIN_PS_DASHDOTDOT;
    default: return -1;
    }
}

// Indexes are looked up in the palette given to prepare_dc, not in the surface's own field; with
// no palette every index gives 0, black.
uint32_t colour_of(ut_context *context, gui::graphics_context *gc, int32_t index)
{
    return gc->palette ? uicpzColorRef(context, gc->palette, index) : 0;
}

// Width and height both -1 mean "no clip", and the position is then ignored: {0, 0, -1, -1} equals
// {5, 5, -1, -1}. Otherwise all four values must match.
bool same_clip(const int16_t *a, const int16_t *b)
{
    bool a_none = a[2] == -1 && a[3] == -1, b_none = b[2] == -1 && b[3] == -1;
    if (a_none || b_none)
        return a_none == b_none;
    return std::memcmp(a, b, 4 * sizeof(int16_t)) == 0;
}

// Applies a request (algorithm of uigrzSetAttrs); preparing stores and marks every group.
int set_attrs(ut_context *context, const ui_gc_attrs *r, const win_region *region, bool keep, bool preparing)
{
    // A missing surface, a null request and an empty mask are all successful no-ops, so a caller
    // can't tell from 0 that anything was stored.
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    if (!gc || !surface || !r || r->mask == 0)
        return 0;
    uint32_t mask = r->mask;
    // The native handle can be read through uigrg but never set; refusing it here, before any
    // store, leaves the whole request unapplied.
    if (mask & 0x40000)
        return 4;
    if (mask & 0x2000)
        gc->arc_mode = r->arc_mode;
    if (mask & 0x10000)
        gc->text_angle = r->text_angle;
    // Clearing the bit in the local mask is what keeps an unchanged value from being marked, since
    // the marks are taken from that mask at the end. During preparation the comparison is skipped,
    // because the new device context knows nothing of the stored values.
    auto changed = [&](uint32_t bit, auto &stored, auto value) {
        if (!(mask & bit))
            return;
        if (!preparing && stored == value)
            mask &= ~bit;
        else
            stored = value;
    };
    changed(0x8, gc->background, r->background);
    // Whether children are drawn over is fixed for as long as the surface is current: only
    // preparation may set it, and only a window surface may have it nonzero. It must be stored
    // before the clip group, which reads it to decide whether to cut child windows out.
    if (mask & 0x8000) {
        if (!preparing)
            return 4;
        if (surface->kind == 1)
            gc->include_children = r->include_children;
        else if (r->include_children != 0)
            return 9;
    }
    if (mask & 0x1) {
        const int16_t wanted[4] = {r->clip_x, r->clip_y, r->clip_width, r->clip_height};
        if (preparing || !same_clip(wanted, gc->clip)) {
            win_region *clip;
            // A caller's region takes precedence over the rectangle and is copied, so the caller
            // still owns the original.
            if (region) {
                clip = win_region_create(0, 0, 0, 0);
                if (clip)
                    win_region_combine(clip, region, nullptr, WIN_RGN_COPY);
            } else if (wanted[2] == -1 && wanted[3] == -1) {
                // No clip still builds a region, a very large rectangle, so that the kept region
                // and the child windows below can be combined with it.
                clip = win_region_create(0, 0, 32000, 32000);
            } else {
                // a window surface's clip is given in the view's contents, drawn at its origin
                int x = wanted[0], y = wanted[1];
                if (surface->kind == 1 && surface->view) {
                    x += surface->view->origin_x;
                    y += surface->view->origin_y;
                }
                clip = win_region_create(x, y, x + wanted[2], y + wanted[3]);
            }
            if (!clip)
                return 4099;
            // A kept region is the outer limit for the surface's whole time as current: later
            // clips are intersected with it and can only narrow the drawing area. The kept region
            // itself is selected as it stands, without removing children.
            if (!keep) {
                if (gc->kept_region)
                    win_region_combine(clip, clip, gc->kept_region, WIN_RGN_AND);
                ui_view *view = surface->kind == 1 ? surface->view : nullptr;
                // Children of a container are cut out of the clip unless include_children was set
                // in preparation, so drawing on the parent doesn't paint over them.
                if (view && view->first_child && gui::is_container(view->view_class) && !gc->include_children)
                    if (win_region *children = gui::child_window_region(view)) {
                        win_region_combine(clip, clip, children, WIN_RGN_DIFF);
                        win_region_delete(children);
                    }
            }
            // The clip is the one group that reaches the device context here and not in realize,
            // so it takes effect even if no primitive follows.
            win_dc_select_clip_region(surface->dc, clip);
            std::memcpy(gc->clip, wanted, sizeof wanted);
            if (surface->kind == 1 && surface->view && !(wanted[2] == -1 && wanted[3] == -1)) {
                surface->offset_x = int16_t(surface->offset_x + surface->view->origin_x);
                surface->offset_y = int16_t(surface->offset_y + surface->view->origin_y);
            }
            // With keep, ownership passes to the context and any earlier kept region is deleted;
            // restore_dc or uigrzFreeContext frees it in the end. Without keep the region is only
            // needed for the selection above.
            if (keep) {
                win_region_delete(gc->kept_region);
                gc->kept_region = clip;
            } else {
                win_region_delete(clip);
            }
        }
    }
    changed(0x200, gc->line_style, r->line_style);
    changed(0x4, gc->foreground, r->foreground);
    changed(0x2, gc->font, r->font);
    // The two coordinates form one group: if either differs, both are stored and the group is
    // marked.
    if (mask & 0x4000) {
        if (!preparing && gc->origin_x == r->origin_x && gc->origin_y == r->origin_y)
            mask &= ~0x4000u;
        else {
            gc->origin_x = r->origin_x;
            gc->origin_y = r->origin_y;
        }
    }
    if (mask & 0x10) {
        const ui_string *name = &r->pattern;
        // Length 0 is valid and means no pattern, hence a solid brush. A negative length, or a
        // positive length with null or empty text, is refused with 8.
        if (name->length < 0 || (name->length > 0 && (!name->text || !name->text[0])))
            return 8;
        const char *now = uizutStringText(context, &gc->pattern);
        // Pattern names compare without regard to case, so setting the same name in other capitals
        // neither reallocates nor marks.
        if (!preparing && name->length == gc->pattern.length &&
            core_text_compare_nocase(name->text ? name->text : "", now ? now : "") == 0) {
            mask &= ~0x10u;
        } else {
            // The copy is made before the old name is freed, so running out of memory returns 12
            // with the previous pattern intact.
            ui_string copy{nullptr, 0, 0};
            if (uizutStringDupInternal(context, &copy, name) != 0)
                return 12;
            uizutStringFreeInternal(context, &gc->pattern);
            gc->pattern = copy;
        }
    }
    if (mask & 0x20) {
        if (!preparing && gc->pattern_x == r->pattern_x && gc->pattern_y == r->pattern_y)
            mask &= ~0x20u;
        else {
            gc->pattern_x = r->pattern_x;
            gc->pattern_y = r->pattern_y;
        }
    }
    changed(0x80, gc->mode, r->mode);
    changed(0x100, gc->line_width, r->line_width);
    if (mask & 0x20000)
        gc->text_direction = r->text_direction;
    // Marks accumulate over several calls until realize clears them, so any number of setters
    // costs one realisation.
    gc->marks |= mask & MARK_MASK;
    return 0;
}

}  // namespace

namespace gui {

// Realisation (uigrzRealizeAttrs): brings the device context up to the marked attributes.
int realize(ut_context *context)
{
    // Cheap when nothing changed: with no marks it returns before any device call, so primitives
    // can call it every time.
    ui_surface *surface = nullptr;
    graphics_context *gc = context_of(context, &surface);
    if (!gc || !surface || gc->marks == 0)
        return 0;
    uint32_t marks = gc->marks;
    win_dc *dc = surface->dc;
    uint32_t fg, bg;
    // A two-colour surface always draws black on white here, whatever indexes the context holds.
    if (surface->kind == 4) {
        fg = PALETTE_RELATIVE;
        bg = 0xFFFFFF;
    } else {
        fg = colour_of(context, gc, gc->foreground);
        bg = colour_of(context, gc, gc->background);
    }
    if (marks & 0x8)
        win_dc_set_bk_colour(dc, bg);
    if (marks & 0x4)
        win_dc_set_text_colour(dc, fg);
    // A null stored font means the default font; if that is missing too, the device context keeps
    // the font it has.
    if (marks & 0x2)
        if (ui_font *font = gc->font ? gc->font : default_font(context))
            win_dc_select_font(dc, font->native);
    ui_view *view = surface->kind == 1 ? surface->view : nullptr;
    // On a window surface the stored origin is relative to the view, so the view's origin is
    // added: a stored 5 in a view at 20 gives 25.
    if (marks & 0x4000) {
        int x = gc->origin_x, y = gc->origin_y;
        if (view) {
            x += view->origin_x;
            y += view->origin_y;
        }
        win_dc_set_viewport_origin(dc, x, y);
    }
    if ((marks & 0x20) && surface->kind == 1)
        brush_origin(view, dc, gc->pattern_x, gc->pattern_y);
    // fill and second are the colours the brush is built from. The mode group below swaps them for
    // the reversed modes, so it has to run before the brush and pen groups.
    uint32_t fill = fg, second = bg;
    if (marks & 0x80) {
        int rop;
        uint32_t text, back;
        int bk = WIN_OPAQUE;
        // Modes 2, 16 and 32 swap foreground and background. Modes 8 and 32 use a no-op raster
        // operation, so direct drawing leaves no trace and only the two passes of set_draw_mode
        // paint.
        switch (gc->mode) {
        case 1: case 4: rop = WIN_R2_COPYPEN; text = fg; back = bg; break;
        case 8: rop = WIN_R2_NOP; text = fg; back = bg; break;
        case 2: case 16: rop = WIN_R2_COPYPEN; text = bg; back = fg; break;
        case 32: rop = WIN_R2_NOP; text = bg; back = fg; break;
        // NOTXORPEN with black inverts the destination and with white leaves it alone; XORPEN in
        // the next case does the reverse. Drawing the same shape twice therefore restores the
        // pixels.
        case 64: rop = WIN_R2_NOTXORPEN; text = PALETTE_RELATIVE; back = 0xFFFFFF; bk = WIN_TRANSPARENT; break;
        case 128: rop = WIN_R2_XORPEN; text = PALETTE_RELATIVE; back = 0xFFFFFF; bk = WIN_TRANSPARENT; break;
        default: gc->marks = 0; return 8;
        }
        win_dc_set_bk_mode(dc, bk);
        win_dc_set_rop2(dc, rop);
        win_dc_set_text_colour(dc, text);
        win_dc_set_bk_colour(dc, back);
        fill = text;
        second = back;
    }
    // The brush depends on both colours, the pattern and the mode, so a change to any one of them
    // rebuilds it.
    if (marks & (0x4 | 0x8 | 0x10 | 0x80)) {
        const char *name = uizutStringText(context, &gc->pattern);
        if (name && *name) {
            win_brush brush;
            // Marks are dropped on failure, but device calls made earlier in this run stay in
            // effect.
            if (int status = uipnzCreateBrush(context, gc->pattern, fill, second, &brush); status != 0) {
                gc->marks = 0;
                return status;
            }
            if (brush.kind == 2) {
                // the pattern's set pixels take the fill colour, its clear pixels the second
                win_dc_set_text_colour(dc, fill);
                win_dc_set_bk_colour(dc, second);
            }
            win_dc_set_brush(dc, &brush);
        } else {
            win_dc_set_brush_solid(dc, fill);
        }
        // Setting a brush is followed by setting its origin, so a new pattern starts at the stored
        // offset even when the offset itself wasn't marked.
        if (surface->kind == 1)
            brush_origin(view, dc, gc->pattern_x, gc->pattern_y);
        else
            win_dc_set_brush_origin(dc, gc->pattern_x % 8, gc->pattern_y % 8);
    }
    if (marks & (0x4 | 0x8 | 0x10 | 0x80 | 0x100 | 0x200)) {
        int style = line_pen_style(gc->line_style);
        if (style < 0) {
            gc->marks = 0;
            return 8;
        }
        // The pen takes its colour back from the device context, so it follows whichever of the
        // steps above set the text colour last. That is why the pen comes after the mode and the
        // brush.
        win_dc_set_pen(dc, style, gc->line_width, win_dc_text_colour(dc));
    }
    // Records the colour the brush was built with, after any swap for the mode.
    gc->fill_colour = fill;
    gc->marks = 0;
    return 0;
}

// Two-pass fills (uigrzSetDrawMode): 1 when the caller draws after this pass.
int set_draw_mode(ut_context *context, int pass)
{
    ui_surface *surface = nullptr;
    graphics_context *gc = context_of(context, &surface);
    if (!gc || !surface)
        return 0;
    // Only modes 4, 8, 16 and 32 need two passes. For the others pass 1 returns 0 and the next
    // pass returns 1 without touching the device context, so a caller looping over both passes
    // draws once with what realize set up.
    int32_t mode = gc->mode;
    if (mode != 4 && mode != 8 && mode != 16 && mode != 32)
        return pass == 1 ? 0 : 1;
    win_dc *dc = surface->dc;
    uint32_t fg = surface->kind == 4 ? 0 : colour_of(context, gc, gc->foreground);
    uint32_t bg = surface->kind == 4 ? 0xFFFFFF : colour_of(context, gc, gc->background);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    uint32_t text, back;
    // Pass 1 ORs white into the pixels to be painted and black, which changes nothing, into the
    // rest. Pass 2 ANDs the colour into the whitened pixels and white into the others. In mode 4 a
    // set pattern pixel goes from D to 0xFFFFFF to the foreground, while a clear pixel stays D
    // throughout.
    if (pass == 1) {
        text = (mode == 4 || mode == 16) ? 0xFFFFFF : 0;
        back = (mode == 4 || mode == 16) ? 0 : 0xFFFFFF;
        win_dc_set_rop2(dc, WIN_R2_MERGEPEN);
    } else {
        // Modes 4 and 16 paint the set pixels of the pattern, 8 and 32 the clear ones; 4 and 8 use
        // the foreground, 16 and 32 the background.
        switch (mode) {
        case 4: text = fg; back = 0xFFFFFF; break;
        case 8: text = 0xFFFFFF; back = fg; break;
        case 16: text = bg; back = 0xFFFFFF; break;
        default: text = 0xFFFFFF; back = bg; break;
        }
        win_dc_set_rop2(dc, WIN_R2_MASKPEN);
    }
    win_dc_set_text_colour(dc, text);
    win_dc_set_bk_colour(dc, back);
    // solid pens and brushes follow the text colour; pattern brushes read both colours
    win_dc_set_pen(dc, line_pen_style(gc->line_style) < 0 ? WIN_PS_SOLID : line_pen_style(gc->line_style),
                   gc->line_width, text);
    const char *name = uizutStringText(context, &gc->pattern);
    win_brush brush;
    // If the pattern brush can't be made, the pass goes on with a solid brush in place of failing,
    // since the result only tells the caller whether to draw.
    if (name && *name && uipnzCreateBrush(context, gc->pattern, text, back, &brush) == 0)
        win_dc_set_brush(dc, &brush);
    else
        win_dc_set_brush_solid(dc, text);
    return 1;
}


// Preparation (uigrzPrepareDC).
int prepare_dc(ut_context *context, ui_surface *surface, const int16_t *clip, ui_palette *palette,
               int32_t foreground, int32_t background, ui_font *font, const ui_string *pattern,
               const win_region *region, bool keep, int32_t include_children)
{
    ui_application *app = application(context);
    graphics_context *gc = app->gc;
    // The palette has to be in place before realisation, because colour_of resolves the indexes
    // stored below through it.
    gc->palette = palette;
    if (!font)
        font = app->default_font;
    // Groups in the mask but not assigned below, such as the pattern offset, origin and text
    // angle, are thereby reset to zero, so nothing carries over from the previous surface.
    ui_gc_attrs r{};
    r.mask = PREPARE_MASK;
    r.clip_x = clip[0]; r.clip_y = clip[1]; r.clip_width = clip[2]; r.clip_height = clip[3];
    r.font = font;
    r.foreground = foreground;
    r.background = background;
    r.pattern = pattern ? *pattern : ui_string{nullptr, 0, 0};
    // A surface prepared to draw over its children starts in mode 64, which inverts; others start
    // in plain copy mode.
    r.mode = include_children ? 64 : 1;
    r.line_width = 0;
    r.line_style = 1;
    r.arc_mode = 2;
    r.include_children = include_children;
    r.text_direction = surface->kind == 1 && app->reading_order ? app->reading_order : 1;
    // Pen, brush and font are saved before anything replaces them; restore_dc relies on these
    // copies, so it must be paired with a preparation of the same surface.
    win_dc_get_brush(surface->dc, &surface->saved_brush);
    win_dc_get_pen(surface->dc, &surface->saved_pen);
    win_dc_set_brush_solid(surface->dc, 0xFFFFFF);
    win_dc_set_pen(surface->dc, WIN_PS_SOLID, 1, 0);
    ui_font *standard = default_font(context);
    surface->saved_font = win_dc_select_font(surface->dc, standard ? standard->native : nullptr);
    // preparing is true, so every group is stored and marked even if equal, and the first
    // primitive then sets up the device context in full.
    return set_attrs(context, &r, region, keep, true);
}

// Restoration (uigrzRestoreDC).
void restore_dc(ut_context *context, ui_surface *surface)
{
    graphics_context *gc = application(context)->gc;
    const win_pen &pen = surface->saved_pen;
    win_dc_set_pen(surface->dc, pen.style, pen.width, pen.colour);
    win_dc_set_brush(surface->dc, &surface->saved_brush);
    win_dc_select_font(surface->dc, surface->saved_font);
    // The font pointer is dropped, so the context doesn't go on referring to a font after the
    // surface has ended.
    gc->font = nullptr;
    ui_view *view = surface->kind == 1 ? surface->view : nullptr;
    gc->origin_x = view ? view->origin_x : 0;
    gc->origin_y = view ? view->origin_y : 0;
    win_dc_set_viewport_origin(surface->dc, gc->origin_x, gc->origin_y);
    // The kept clip belongs to this surface only; left in place, it would restrict the clips of
    // the next one.
    win_region_delete(gc->kept_region);
    gc->kept_region = nullptr;
}

// Aligns patterns to the top view and not to each view, so that neighbouring views tile without a
// seam. The offset is carried up to the top view's coordinates, then through the screen into the
// client area of the view's own native window.
void brush_origin(ui_view *view, win_dc *dc, int x, int y)
{
    if (view && view->system) {
        ui_view *top = view->window ? view->window->top : nullptr;
        win_window *from = top && top->system ? top->system : view->system;
        // The top view's own origin is included before the loop stops. If top is null or isn't an
        // ancestor, the walk goes on to the root.
        for (ui_view *v = view; v; v = v->parent) {
            x += v->origin_x;
            y += v->origin_y;
            if (v == top)
                break;
        }
        win_client_to_screen(from, &x, &y);
        win_screen_to_client(view->system, &x, &y);
    }
    // The offset is reduced to the 8-pixel tile. For a pattern offset of 3 and origins of 10 and
    // 4, with both windows the same, 17 gives 1. A negative offset keeps its sign: -3 stays -3.
    win_dc_set_brush_origin(dc, x % 8, y % 8);
}

// The context and the two default black-and-white palettes.
int uigrzCreateContext(ut_context *context)
{
    ui_application *app = application(context);
    auto *gc = static_cast<graphics_context *>(allocate(context, sizeof(graphics_context)));
    if (!gc)
        return 12;
    // The zero fill matters: the pattern and kept region must read as empty, because both may be
    // freed before anything has been stored in them.
    std::memset(gc, 0, sizeof *gc);
    app->gc = gc;
    ui_colour black{}, white{};
    black.mask = white.mask = 0x2;
    // Colour channels run to 65535, so this is full white; black comes from the zero-initialised
    // structure.
    white.red = white.green = white.blue = 65535;
    ui_colour *list[] = {&black, &white};
    ui_palette_request request{0x1, list, 2};
    // Two separate palettes are made from one request: the first serves pixmaps created without a
    // palette, the second the two-colour surfaces.
    app->default_palette = uicpc(context, &request);
    app->bitmap_palette = uicpc(context, &request);
    if (!app->default_palette || !app->bitmap_palette) {
        if (app->default_palette)
            uicpd(context, app->default_palette);
        app->default_palette = nullptr;
        release(context, gc);
        app->gc = nullptr;
        return 1;
    }
    // The indexes of black and white are asked for and recorded, not assumed from their order in
    // the request.
    uicoad(context, app->default_palette, &black, &app->black_index);
    uicoad(context, app->default_palette, &white, &app->white_index);
    return 0;
}

void uigrzFreeContext(ut_context *context)
{
    // A null gc means there is nothing to free, so a second call returns at once. The strings and
    // regions the context owns must go before its memory does.
    ui_application *app = application(context);
    if (!app->gc)
        return;
    uizutStringFreeInternal(context, &app->gc->pattern);
    win_region_delete(app->gc->kept_region);
    win_dc_destroy(app->text_mask);
    app->text_mask = nullptr;
    win_dc_destroy(app->offscreen);
    app->offscreen = nullptr;
    // The application's fields are cleared before the palettes are destroyed, so neither is still
    // named as a default while uicpd runs.
    ui_palette *defaults[] = {app->default_palette, app->bitmap_palette};
    app->default_palette = app->bitmap_palette = nullptr;
    for (ui_palette *p : defaults)
        if (p)
            uicpd(context, p);
    release(context, app->gc);
    app->gc = nullptr;
}

// Colour fields of a device of the display's depth (one plane): palette devices offer their
// palette's cells, others 2 to the power of the depth, capped at 24 bits.
void device_depth(ui_surface_info *info, int bits)
{
    // Depths 4 and 8 count as palette devices. At 16 bits the count is 65536, the class 3 and each
    // channel 16 / 3 = 5 bits; at 8 bits the count is 256, the class 2 and each channel 6 bits.
    bool palette = bits == 4 || bits == 8;
    int64_t n = int64_t(1) << std::min(bits, 24);
    // Only the fields asked for in the mask are written; the rest keep what the caller had there.
    if (info->mask & 0x4)
        info->colour = n > 2 ? 1 : 0;
    if (info->mask & 0x8)
        info->colour_class = palette ? 2 : (n >= 4096 ? 3 : 2);
    if (info->mask & 0x10)
        info->colours = int32_t(palette ? (bits == 4 ? 16 : 256) : n);
    if (info->mask & 0x20) {
        if (n > 2)
            info->red_bits = info->green_bits = info->blue_bits = (palette ? 6 * 3 : bits) / 3;
        else
            info->monochrome = 1;
    }
}

}  // namespace gui

extern "C" {

int uigrs(ut_context *context, const ui_gc_attrs *request)
{
    return set_attrs(context, request, nullptr, false, false);
}

int uigrg(ut_context *context, ui_gc_attrs *r)
{
    if (!r)
        return 1;
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    if (!gc || !surface)
        return 9;
    uint32_t m = r->mask;
    if (m & 0x1) {
        r->clip_x = gc->clip[0]; r->clip_y = gc->clip[1];
        r->clip_width = gc->clip[2]; r->clip_height = gc->clip[3];
    }
    if (m & 0x2) r->font = gc->font;
    if (m & 0x4) r->foreground = gc->foreground;
    if (m & 0x8) r->background = gc->background;
    if (m & 0x10) {
        // The string is emptied first and then filled by the export, so whatever the caller had
        // there is overwritten unfreed. uigrf releases the exported text.
        r->pattern = ui_string{nullptr, 0, 0};
        if (int status = uizutStringExport(context, &r->pattern, &gc->pattern); status != 0)
            return status;
    }
    if (m & 0x20) { r->pattern_x = gc->pattern_x; r->pattern_y = gc->pattern_y; }
    if (m & 0x40) r->reserved_value = 0;
    if (m & 0x80) r->mode = gc->mode;
    if (m & 0x100) r->line_width = gc->line_width;
    if (m & 0x200) r->line_style = gc->line_style;
    if (m & 0x400) r->dash = 0;
    if (m & 0x800) r->cap_style = gc->cap_style;
    if (m & 0x1000) r->join_style = gc->join_style;
    if (m & 0x2000) r->arc_mode = gc->arc_mode;
    if (m & 0x4000) { r->origin_x = gc->origin_x; r->origin_y = gc->origin_y; }
    if (m & 0x8000) r->include_children = gc->include_children;
    if (m & 0x10000) r->text_angle = gc->text_angle;
    if (m & 0x20000) r->text_direction = gc->text_direction;
    // The caller is about to draw on the device context directly, so pending marks are realised
    // first. The handle is given only if the native record has flag 1 set, and it still belongs to
    // the surface.
    if ((m & 0x40000) && r->native && (r->native->flags & 1)) {
        if (int status = gui::realize(context); status != 0)
            return status;
        r->native->handle = surface->dc;
    }
    return 0;
}

// The pattern is the only member of a filled request that holds allocated text, so other masks
// need no call here.
void uigrf(ut_context *context, ui_gc_attrs *request)
{
    if (request && (request->mask & 0x10))
        uizutStringFreeClient(context, &request->pattern);
}

// Cuts a mask down to the groups preparation sets, in place: 0x40404 becomes 0x4, losing the
// native handle and the dash group.
uint32_t *uigru(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= PREPARE_MASK;
    return mask;
}

// Variadic because some assignments contain commas inside braces, which the preprocessor would
// otherwise take as argument separators. It ends in a return, so it must be the last thing in a
// function.
#define ONE_GROUP(bit, ...)              \
    ui_gc_attrs r{};                     \
    r.mask = bit;                        \
    __VA_ARGS__;                         \
    return uigrs(context, &r)

int uigrsc(ut_context *context, const int16_t *clip)
{
    if (!clip)
        return 17;
    ONE_GROUP(0x1, r.clip_x = clip[0]; r.clip_y = clip[1]; r.clip_width = clip[2]; r.clip_height = clip[3]);
}
int uigrsn(ut_context *context, ui_font *font) { ONE_GROUP(0x2, r.font = font); }
int uigrsf(ut_context *context, int32_t index) { ONE_GROUP(0x4, r.foreground = index); }
int uigrsb(ut_context *context, int32_t index) { ONE_GROUP(0x8, r.background = index); }
int uigrsp(ut_context *context, const ui_string *pattern)
{
    // Null becomes length -1, which set_attrs refuses with 8 when a surface is current; an empty
    // string is the way to ask for a solid fill.
    ONE_GROUP(0x10, r.pattern = pattern ? *pattern : ui_string{nullptr, -1, 0});
}
int uigrsx(ut_context *context, int16_t x, int16_t y) { ONE_GROUP(0x20, r.pattern_x = x; r.pattern_y = y); }
int uigrst(ut_context *context, int32_t mode) { ONE_GROUP(0x80, r.mode = mode); }
int uigrsw(ut_context *context, int16_t width) { ONE_GROUP(0x100, r.line_width = width); }
// The mask also names the dash group 0x400, which set_attrs doesn't store and uigrg reports as 0,
// so only the style takes effect.
int uigrsd(ut_context *context, int32_t style) { ONE_GROUP(0x600, r.line_style = style); }
int uigrss(ut_context *context, int32_t cap, int32_t join)
{
    ONE_GROUP(0x1800, r.cap_style = cap; r.join_style = join);
}
int uigrsa(ut_context *context, int32_t arc_mode) { ONE_GROUP(0x2000, r.arc_mode = arc_mode); }
int uigrso(ut_context *context, int16_t x, int16_t y) { ONE_GROUP(0x4000, r.origin_x = x; r.origin_y = y); }
int uigrsl(ut_context *context, int16_t angle) { ONE_GROUP(0x10000, r.text_angle = angle); }
int uigrse(ut_context *context, int32_t direction) { ONE_GROUP(0x20000, r.text_direction = direction); }
#undef ONE_GROUP
int uigrsm(ut_context *) { return 0; }
int uigrsr(ut_context *) { return 4; }

// The fallback is returned when no surface is current, even though the context may still hold
// values from the last one.
#define GETTER(type, name, fallback, field)                \
    type name(ut_context *context)                         \
    {                                                      \
        ui_surface *surface = nullptr;                     \
        gui::graphics_context *gc = context_of(context, &surface); \
        return gc && surface ? type(gc->field) : type(fallback); \
    }
GETTER(int32_t, uigrga, 1, arc_mode)
GETTER(int16_t, uigrgl, 0, text_angle)
GETTER(int32_t, uigrgb, -1, background)
GETTER(int32_t, uigrge, 1, text_direction)
GETTER(int32_t, uigrgr, 0, include_children)
GETTER(int32_t, uigrgf, -1, foreground)
GETTER(int16_t, uigrgw, 0, line_width)
GETTER(int32_t, uigrgt, 1, mode)
#undef GETTER

int32_t uigrgm(ut_context *) { return 0; }

// Null can mean either that no surface is current or that the default font is in use, as realize
// treats a null font.
ui_font *uigrgn(ut_context *context)
{
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    return gc && surface ? gc->font : nullptr;
}

void uigrgc(ut_context *context, int16_t *clip)
{
    if (!clip)
        return;
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    // Without a surface the result is four zeros, not the -1 size that stands for no clip.
    for (int i = 0; i < 4; ++i)
        clip[i] = gc && surface ? gc->clip[i] : 0;
}

void uigrgs(ut_context *context, int32_t *cap, int32_t *join)
{
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    if (cap) *cap = gc && surface ? gc->cap_style : 1;
    if (join) *join = gc && surface ? gc->join_style : 1;
}

void uigrgo(ut_context *context, int16_t *x, int16_t *y)
{
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    if (x) *x = gc && surface ? gc->origin_x : 0;
    if (y) *y = gc && surface ? gc->origin_y : 0;
}

void uigrgx(ut_context *context, int16_t *x, int16_t *y)
{
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    if (x) *x = gc && surface ? gc->pattern_x : 0;
    if (y) *y = gc && surface ? gc->pattern_y : 0;
}

void uigrgp(ut_context *context, ui_string *pattern)
{
    if (!pattern)
        return;
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    if (gc && surface)
        uizutStringExport(context, pattern, &gc->pattern);
    else
        uizutStringExportText(context, pattern, "");
}

void uigrgd(ut_context *context, uint32_t *first, uint32_t *second)
{
    ui_surface *surface = nullptr;
    gui::graphics_context *gc = context_of(context, &surface);
    // Packs the clip position with x in the low half and y in the high half: x = 3, y = 2 gives
    // 0x20003. The casts through uint16_t keep the sign of a negative x out of the y half.
    if (first)
        *first = gc && surface ? uint32_t(uint16_t(gc->clip[0])) | uint32_t(uint16_t(gc->clip[1])) << 16 : 1;
    if (second)
        *second = 0;
}

ui_surface *uigrgsu(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->current_surface : nullptr;
}

ui_view *uigrgvw(ut_context *context)
{
    ui_surface *surface = uigrgsu(context);
    return surface && surface->kind == 1 ? surface->view : nullptr;
}

ui_palette *uigrgcp(ut_context *context)
{
    // Flag 0 means that a two-colour surface reports no palette here, although prepare_dc does
    // give the context one.
    return uisfzSurfacePalette(context, uigrgsu(context), 0);
}

ui_palette *uisfzSurfacePalette(ut_context *context, ui_surface *surface, int32_t flag)
{
    if (!surface)
        return nullptr;
    switch (surface->kind) {
    case 1: case 2: case 3: return surface->palette;
    case 4: return flag ? gui::application(context)->bitmap_palette : nullptr;
    default: return nullptr;
    }
}

int32_t uigrqt(ut_context *) { return 255; }
int32_t uigrql(ut_context *) { return 111; }
int32_t uigrqc(ut_context *) { return 4; }
int32_t uigrqj(ut_context *) { return 2; }
int32_t uigrqd(ut_context *context)
{
    ui_surface *surface = uigrgsu(context);
    return surface && surface->kind == 1 ? 1 : 0;
}

win_dc *uigrzWindowDC(ui_view *view, int flag)
{
    // A view without a native window draws in that of its nearest ancestor that has one; null is
    // returned if the chain has none.
    while (view && !view->system)
        view = view->parent;
    if (!view)
        return nullptr;
    if (flag && (win_get_style(view->system) & WIN_STYLE_CLIPSIBLINGS))
        return win_get_dc_clipped(view->system);
    return win_get_dc(view->system);
}

// ---- Surfaces ---------------------------------------------------------------------------

int uisfde(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface)
        return 0;
    ui_surface *surface = app->current_surface;
    // Window surfaces can't be ended here, and the 9 also stops uisfdb from replacing one that is
    // current.
    if (surface->kind == 1)
        return 9;
    if (surface->kind == 2) {
        // If printing can't be ended, the surface stays current, so the call can be repeated.
        if (int status = uiprzEndPrint(context); status != 0)
            return status;
    } else if (surface->kind == 3) {
        uisfzEndDraw(context);
    } else {
        gui::restore_dc(context, surface);
    }
    // Cleared last, because the ending steps above run while the surface is still current.
    app->current_surface = nullptr;
    return 0;
}

int uisfdb(ut_context *context, ui_surface *surface)
{
    ui_application *app = gui::application(context);
    if (!surface || !app || !app->gc)
        return 9;
    // Only one surface is current at a time; the old one is ended first, and a failure there
    // leaves it current and the new one untouched.
    if (app->current_surface)
        if (int status = uisfde(context); status != 0)
            return status;
    // Must come before the begin calls: set_attrs, reached through prepare_dc, writes to the
    // current surface and would do nothing without one.
    app->current_surface = surface;
    if (surface->kind == 2)
        return uiprzBeginPrint(context, surface);
    if (surface->kind == 3)
        return uisfzBeginDraw(context, surface);
    if (surface->kind == 4) {
        int32_t first = -1, second = -1;
        // The ends of the bitmap palette's index range serve as foreground and background.
        uicpzIndexRange(context, app->bitmap_palette, &first, &second);
        const int16_t no_clip[4] = {0, 0, -1, -1};
        return gui::prepare_dc(context, surface, no_clip, app->bitmap_palette, first, second, nullptr, nullptr,
                               nullptr, false, 0);
    }
    return 0;
}

int uizdzSurfaceQuery(ut_context *context, ui_surface *surface, ui_surface_info *info)
{
    if (info->mask & 0x1)
        info->type = 1;
    if (info->mask & 0x2) {
        // With no surface the question is about the screen, so its size is given.
        info->width = surface ? surface->width : int32_t(win_system_metric(WIN_METRIC_SCREEN_WIDTH));
        info->height = surface ? surface->height : int32_t(win_system_metric(WIN_METRIC_SCREEN_HEIGHT));
    }
    if (info->mask & 0x40)
        info->x_resolution = info->y_resolution = win_system_metric(WIN_METRIC_SCREEN_DPI);
    ui_application *app = gui::application(context);
    // An open display device context answers for the depth itself; the depth-based estimate is
    // used only without one.
    if (app && app->display_dc)
        return uisezDeviceDepth(app->display_dc, info);
    gui::device_depth(info, win_display_depth());
    return 0;
}

int uisfg(ut_context *context, ui_surface *surface, ui_surface_info *info)
{
    if (!info)
        return 17;
    if (surface && surface->kind == 3)
        return uisfzDeviceInfo(context, surface, info);
    if (!surface || surface->kind == 1)
        return uizdzSurfaceQuery(context, surface, info);
    if (info->mask & 0x1)
        info->type = int32_t(surface->kind);
    if (info->mask & 0x2) {
        info->width = surface->width;
        info->height = surface->height;
    }
    // Print surfaces report 72 units per inch, so their coordinates are points; the two-colour
    // bitmaps report 96.
    if (info->mask & 0x40)
        info->x_resolution = info->y_resolution = surface->kind == 2 ? 72 : 96;
    if (surface->kind == 4) {
        if (info->mask & 0x4) info->colour = 0;
        if (info->mask & 0x8) info->colour_class = 1;
        if (info->mask & 0x10) info->colours = 2;
        if (info->mask & 0x20) info->monochrome = 1;
        return 0;
    }
    // Printing is described as 24-bit whatever the display's depth.
    gui::device_depth(info, surface->kind == 2 ? 24 : win_display_depth());
    return 0;
}

void uisff(ui_surface_info *) {}

// ---- Pixmaps ----------------------------------------------------------------------------

ui_surface *uipmc(ut_context *context, const ui_pixmap_request *request)
{
    ui_application *app = gui::application(context);
    if (!request || !app)
        return nullptr;
    win_dc *supplied = nullptr;
    if (request->mask & 0x4) {
        // A supplied bitmap brings its own size and can't be combined with a size or palette
        // group. Checking this before the allocation leaves nothing to undo on refusal.
        if ((request->mask & 0x3) || !request->bitmap || !request->bitmap->handle)
            return nullptr;
        supplied = static_cast<win_dc *>(request->bitmap->handle);
    }
    auto *pixmap = static_cast<ui_surface *>(gui::allocate(context, sizeof(ui_surface)));
    if (!pixmap)
        return nullptr;
    std::memset(pixmap, 0, sizeof *pixmap);
    pixmap->kind = 3;
    pixmap->width = pixmap->height = 100;
    if (request->mask & 0x1) {
        pixmap->width = request->width;
        pixmap->height = request->height;
    } else if (supplied) {
        pixmap->width = int16_t(win_dc_width(supplied));
        pixmap->height = int16_t(win_dc_height(supplied));
    }
    pixmap->palette = (request->mask & 0x2) ? request->palette : app->default_palette;
    if (supplied) {
        pixmap->dc = supplied;
        // Flag 0x1 marks the device context as the caller's, and uipmd then leaves it alone.
        pixmap->flags = 0x1;
    } else {
        pixmap->dc = win_dc_create(pixmap->width, pixmap->height);
    }
    if (!pixmap->dc) {
        gui::release(context, pixmap);
        return nullptr;
    }
    return pixmap;
}

int uipmd(ut_context *context, ui_surface *pixmap)
{
    if (!pixmap)
        return 0;
    ui_application *app = gui::application(context);
    // A pixmap that is still current is ended first, while its device context exists; otherwise
    // app->current_surface would point at freed memory.
    if (app && app->current_surface == pixmap)
        uisfde(context);
    // The palette is not freed either: it is the caller's or the application's default.
    if (!(pixmap->flags & 0x1))
        win_dc_destroy(pixmap->dc);
    gui::release(context, pixmap);
    return 0;
}

int uipmg(ut_context *, ui_surface *pixmap, ui_pixmap_request *request)
{
    if (!pixmap || !request)
        return 0;
    if (request->mask & 0x2)
        request->palette = pixmap->palette;
    if (request->mask & 0x1) {
        request->width = pixmap->width;
        request->height = pixmap->height;
    }
    // Hands out the pixmap's own device context, not a copy, so it is valid only until uipmd
    // destroys it.
    if ((request->mask & 0x4) && request->bitmap && (request->bitmap->flags & 1))
        request->bitmap->handle = pixmap->dc;
    return 0;
}

// Pixmaps have no settable attributes and nothing of a request to free or normalise.
int uipms(ut_context *, ui_surface *, const ui_pixmap_request *) { return 0; }
void uipmf(ut_context *, ui_pixmap_request *) {}
void uipmu(ut_context *, uint32_t *) {}

win_dc *uipmzDeviceContext(ui_surface *pixmap) { return pixmap ? pixmap->dc : nullptr; }

}  // extern "C"
