// A form's canvases as toolkit views inside their windows: built at load (content canvases in
// the window's content view, stacked ones at their display place above them, toolbars in the
// window's toolbar areas), the stacking list of each window with the canvas on top at its
// head, shown and hidden (a canvas shown before its window waits for it), raised, the obscured
// test the VISIBLE property reads, and the item widgets created through the item types.
#include <algorithm>
#include <cstring>

#include "ca_check.h"
#include "icvbaf.h"
#include "iffix.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "item_types.h"
#include "it.h"
#include "iw.h"
#include "kolvane.h"
#include "text_items.h"

namespace {

// Canvases are given toolkit views at load, hidden at first, and are then stacked, shown,
// scrolled, sized and laid out through them. Loading comes before placing, since placing stacks
// and shows the views loading made. Each window's stack list and the toolkit's view order must
// agree, so raising a canvas changes both. Flags on the canvas carry its state between calls:
// displayed, waiting for its window, widgets made, or remembered for showing again. Positions and
// sizes are stored in form units and scaled whenever they reach a view.
uint16_t kind_of(const iwvch *v) { return uint16_t(v->flags & IWVC_KIND); }
bool is_toolbar(const iwvch *v) { return (v->flags & IWVC_VERTICAL_TOOLBAR) != 0; }

// The canvas's rectangle in its window's content view, screen units: a stacked canvas its
// view at its display place, any other the whole canvas.
iwwn_rect area_of(pifgc c, const iwvch *v)
{
    // Without a window and its form there is nothing to scale by, so the rectangle is empty.
    const iffm *form = v->iwvc_wnd ? v->iwvc_wnd->iwwn_par : nullptr;
    if (!form) return {0, 0, 0, 0};
    if (kind_of(v) == IWVC_STACKED)
        return {iw_scale(c, form, v->display_x, 0), iw_scale(c, form, v->display_y, 1), iw_scale(c, form, v->view_width, 0),
                iw_scale(c, form, v->view_height, 1)};
    return {0, 0, iw_scale(c, form, v->canvas_width, 0), iw_scale(c, form, v->canvas_height, 1)};
}

// The second rectangle is x, y, width, height. Rectangles that only touch do not overlap: one from
// 0 to 100 and one starting at 100 fail the test r[0] < a.x + a.width.
bool overlaps(const iwwn_rect &a, const int16_t *r)
{
    return a.x < r[0] + r[2] && r[0] < a.x + a.width && a.y < r[1] + r[3] && r[1] < a.y + a.height;
}
// Shared edges count as covered. An area of 0 to 100 covers 90 to 100 but not 90 to 110.
bool covers(const iwwn_rect &a, const int16_t *r)
{
    return a.x <= r[0] && a.y <= r[1] && a.x + a.width >= r[0] + r[2] && a.y + a.height >= r[1] + r[3];
}

void unlink_stacked(iwvch *v)
{
    iwwn *w = v->iwvc_wnd;
    if (!w) return;
    // Walking the links rather than the canvases lets the head be removed like any other entry. A
    // canvas that is not in the list changes nothing.
    for (iwvch **at = &w->stack_head; *at; at = &(*at)->next_stacked)
        if (*at == v) {
            *at = v->next_stacked;
            v->next_stacked = nullptr;
            return;
        }
}

void destroy_widgets(pifgc c, iwvch *v)
{
    // The flag makes a second call harmless. Items are not checked for having widgets, so a type's
    // destroy_widgets must accept an item for which none were made, as after a creation that
    // failed halfway.
    if (!(v->flags & IWVC_WIDGETS)) return;
    for (iffi_item *item : v->items)
        if (const iffix_item_type *t = iffix_item_type_of(c, item); t && t->destroy_widgets) t->destroy_widgets(c, item);
    v->flags &= uint16_t(~IWVC_WIDGETS);
}

}  // namespace

// The kind is a value spread over several bits, so it is compared whole and not bit by bit. When
// the mask also holds other flags, either the same kind or one of those flags is enough.
int32_t iwvc_view_has_flags(const iwvch *v, uint16_t mask)
{
    if (!(mask & IWVC_KIND)) return (v->flags & mask) ? 1 : 0;
    if (kind_of(v) == (mask & IWVC_KIND)) return 1;
    return (v->flags & mask & uint16_t(~IWVC_KIND)) ? 1 : 0;
}

// A kind in the mask replaces the old one; adding its bits to those already there could produce a
// different kind.
void iwvc_view_set_flags(iwvch *v, uint16_t mask)
{
    if (mask & IWVC_KIND) v->flags = uint16_t((v->flags & ~IWVC_KIND) | (mask & IWVC_KIND));
    v->flags |= uint16_t(mask & ~IWVC_KIND);
}

// Any kind bit in the mask clears the whole kind, so that no partial kind is left behind.
void iwvc_view_clear_flags(iwvch *v, uint16_t mask)
{
    if (mask & IWVC_KIND) v->flags &= uint16_t(~IWVC_KIND);
    v->flags &= uint16_t(~mask);
}

// Names are compared byte for byte, so case matters, and the first match wins. When nothing
// matches, the result is 1 and the output is null.
int32_t iwvc_find_view_by_name(const iffm *form, const char *name, size_t length, iwvch **out)
{
    *out = nullptr;
    if (!form || !form->screen) return 1;
    for (iwvch &v : form->screen->canvases)
        if (std::strlen(v.name) == length && std::memcmp(v.name, name, length) == 0) {
            *out = &v;
            return 0;
        }
    return 1;
}

int32_t iwvc_view_attr(pifgc c, const iwvch *v, int32_t kind)
{
    IFZ_CHECK(kind == 11, "iwvc.cpp");
    if (v->direction) return v->direction;
    // A canvas without a direction of its own reads as its form does.
    const iffm *form = v->iwvc_wnd && v->iwvc_wnd->iwwn_par ? v->iwvc_wnd->iwwn_par : c->ifgc_cfm;
    return form ? iffm_form_attr(c, form, 54) : 0;
}

int32_t iwvc_view_geometry(pifgc c, const iwvch *v, int32_t kind)
{
    const iffm *form = v->iwvc_wnd ? v->iwvc_wnd->iwwn_par : nullptr;
    switch (kind) {
    case IWVC_X_POS_ON_CANVAS: return v->x_on_canvas;
    case IWVC_Y_POS_ON_CANVAS: return v->y_on_canvas;
    case IWVC_CANVAS_HEIGHT: return v->canvas_height;
    case IWVC_CANVAS_WIDTH: return v->canvas_width;
    case IWVC_DISPLAY_X_POS: return kind_of(v) == IWVC_STACKED ? v->display_x : 0;
    case IWVC_DISPLAY_Y_POS: return kind_of(v) == IWVC_STACKED ? v->display_y : 0;
    case IWVC_VIEW_HEIGHT:
    case IWVC_VIEW_WIDTH:
        if (kind_of(v) == IWVC_CONTENT && v->iwvc_wnd && form) {
            // A content canvas shows as much as its window does, so its view size is read from the
            // live window and turned back into form units. The stored window size serves while
            // there is no toolkit window or it cannot be read.
            int32_t w = v->iwvc_wnd->width, h = v->iwvc_wnd->height;
            if (v->iwvc_wnd->window) {
                ui_window_attrs a{};
                a.mask = UIWA_SIZE;
                if (uiwng(c->common->application, v->iwvc_wnd->window, &a) == 0) {
                    w = iw_unscale(c, form, a.width, 0);
                    h = iw_unscale(c, form, a.height, 1);
                }
            }
            return kind == IWVC_VIEW_HEIGHT ? h : w;
        }
        return kind == IWVC_VIEW_HEIGHT ? v->view_height : v->view_width;
    case IWVC_CONTEXT_WORD: return 0;
    case IWVC_DRAWING_PIECES: return 0;
    case IWVC_DIRECTION: return v->direction;
    default: IFZ_CHECK(!"canvas geometry kind", "iwvc.cpp"); return 0;
    }
}

ui_view *iwvc_draw_view(const iwvch *v) { return v->view; }

int32_t iwvcf_load_view(pifgc c, iffm *form)
{
    iw_screen *s = form->screen;
    ut_context *tk = c->common->application;
    for (iwvch &v : s->canvases) {
        v.last_width = 0;
        iwwn *w = v.iwvc_wnd;
        if (!w || !w->window) continue;
        ui_view *parent = nullptr;
        if (iwvc_view_has_flags(&v, IWVC_HORIZONTAL_TOOLBAR)) parent = uiwnght(tk, w->window);
        else if (iwvc_view_has_flags(&v, IWVC_VERTICAL_TOOLBAR)) parent = uiwngvt(tk, w->window);
        else parent = uiwnzContentView(w->window);
        // A failure ends the load at once. Views made before it stay on their canvases, where
        // iwvcf_free_views finds and destroys them.
        if (!parent) return 1;
        const iwwn_rect area = area_of(c, &v);
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        a.callback = iwvceh_canvas_event;
        // The view carries the canvas's address for its events, so the canvas must not move in
        // memory while the view exists.
        a.user_data = &v;
        a.x = area.x;
        a.y = area.y;
        a.width = area.width > 0 ? area.width : 1;
        a.height = area.height > 0 ? area.height : 1;
        // Views start unmapped, and iwwn_show_view maps them once the item widgets exist.
        a.mask2 = UIVA2_MAPPED;
        a.mapped = 0;
        // A bevelled canvas is framed raised (its bevel value is not stored: raised is the
        // default bevel).
        if ((v.flags & IWVC_BEVEL) && c->common->platform_kind == ICPL_WINDOWS) {
            a.mask |= UIVA_BORDERED | UIVA_BORDER_WIDTH | UIVA_BORDER_STYLE;
            a.bordered = 1;
            a.border_width = 2;
            a.border_style = 2;
        }
        v.view = uivwc(tk, uidnvc(), parent, &a, nullptr);
        if (!v.view) return 1;
    }
    return 0;
}

namespace {

// A toolbar canvas becomes (or stops being) the content of its window's toolbar, across which
// it takes its height (horizontal) or width (vertical).
void bind_toolbar(pifgc c, iwvch *v, bool bound)
{
    ut_context *tk = c->common->application;
    iwwn *w = v->iwvc_wnd;
    if (!tk || !w || !w->window || !v->view) return;
    const bool horizontal = iwvc_view_has_flags(v, IWVC_HORIZONTAL_TOOLBAR);
    ui_view *toolbar = horizontal ? uiwnght(tk, w->window) : uiwngvt(tk, w->window);
    if (!bound) {
        // The toolbar is released only if it still holds this canvas's view; another canvas may
        // have been bound to it since.
        if (itcn_view_item(toolbar) == v->view) itcn_bind_view_item(toolbar, nullptr, 0);
        return;
    }
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    uivwg(tk, v->view, &a);
    itcn_bind_view_item(toolbar, v->view, horizontal ? a.height : a.width);
}

}  // namespace

void iwvcf_place_views(pifgc c, iffm *form)
{
    iw_screen *s = form->screen;
    for (iwvch &v : s->canvases) {
        if (!v.iwvc_wnd || is_toolbar(&v)) continue;
        // Each canvas is put at the head, so A, B, C in order of definition become C, B, A, with
        // the last on top. The first content canvas met for a window becomes its primary one.
        v.next_stacked = v.iwvc_wnd->stack_head;
        v.iwvc_wnd->stack_head = &v;
        if (kind_of(&v) == IWVC_CONTENT && !v.iwvc_wnd->primary) v.iwvc_wnd->primary = &v;
    }
    // The toolkit's order follows: the canvas defined last lies on top (placed below no view:
    // at the top), which is also where the pointer finds it.
    for (iwvch &v : s->canvases)
        if (v.view && !is_toolbar(&v)) uivwib(c->common->application, v.view, nullptr);
    // Showing waits until the whole list stands, because showing with refresh also raises. The
    // primary content canvas is shown without refresh, which keeps it from rising over the stacked
    // ones.
    for (iwvch &v : s->canvases) {
        if (!v.iwvc_wnd) continue;
        if (kind_of(&v) == IWVC_STACKED && (v.flags & IWVC_SHOW_AT_LOAD)) iwwn_show_view(c, &v, 1);
        else if (is_toolbar(&v)) {
            bind_toolbar(c, &v, true);
            iwwn_show_view(c, &v, 1);
        } else if (kind_of(&v) == IWVC_CONTENT && v.iwvc_wnd->primary == &v) iwwn_show_view(c, &v, 0);
    }
}

void iwvcf_free_views(pifgc c, iffm *form)
{
    iw_screen *s = form->screen;
    ut_context *tk = c->common->application;
    for (iwvch &v : s->canvases) {
        destroy_widgets(c, &v);
        // The toolbar is released before the view is destroyed: the release compares against
        // v.view and would otherwise leave the toolbar bound to a view that is gone.
        if (is_toolbar(&v)) bind_toolbar(c, &v, false);
        if (v.view && tk) uivwd(tk, v.view);
        v.view = nullptr;
        v.next_stacked = nullptr;
    }
}

void iwwn_show_view(pifgc c, iwvch *v, int32_t refresh)
{
    iwwn *w = v->iwvc_wnd;
    if (!w) return;
    // Raising comes before the tests below, so a canvas that is already displayed, or that must
    // wait for its window, still moves to the top.
    if (refresh && !is_toolbar(v)) iwwn_raise_view(c, v, nullptr, 1);
    if (v->flags & IWVC_DISPLAYED) {
        iwwn_create_item_widgets(c, v);
        return;
    }
    if (!(w->flags & IWWN_SHOWN) && !(v->flags & IWVC_IN_ROOT)) {
        // A window has at most one content canvas waiting for it.
        if (kind_of(v) == IWVC_CONTENT && w->iwwn_par->screen)
            for (iwvch &other : w->iwwn_par->screen->canvases)
                if (&other != v && other.iwvc_wnd == w && kind_of(&other) == IWVC_CONTENT)
                    other.flags &= uint16_t(~IWVC_DEFERRED);
        v->flags |= IWVC_DEFERRED;
        return;
    }
    v->flags &= uint16_t(~IWVC_DEFERRED);
    // The widgets are made before the canvas is marked displayed and mapped. If one fails, the
    // canvas stays hidden and the window's current canvas does not change.
    if (iwwn_create_item_widgets(c, v) != 0) return;
    v->flags |= IWVC_DISPLAYED;
    if (v->view) uivwmt(c->common->application, v->view);
    if (kind_of(v) == IWVC_CONTENT) w->current = v;
}

void iwwn_hide_view(pifgc c, iwvch *v)
{
    // Hiding a canvas that is still waiting for its window cancels the wait, so it does not appear
    // when the window does.
    if (!(v->flags & IWVC_DISPLAYED)) {
        v->flags &= uint16_t(~IWVC_DEFERRED);
        return;
    }
    v->flags &= uint16_t(~IWVC_DISPLAYED);
    if (v->view) uivwut(c->common->application, v->view);
    destroy_widgets(c, v);
    if (v->iwvc_wnd && v->iwvc_wnd->current == v) v->iwvc_wnd->current = nullptr;
}

int32_t iwwn_raise_view(pifgc c, iwvch *v, iwvch *above, int32_t to_top)
{
    iwwn *w = v->iwvc_wnd;
    if (!w || is_toolbar(v)) return 0;
    // Stacking is kept per window, so a canvas cannot be placed above one of another window; the
    // call returns 1 with the order unchanged.
    if (above && above->iwvc_wnd != w) return 1;
    unlink_stacked(v);
    if (to_top || !above) {
        v->next_stacked = w->stack_head;
        w->stack_head = v;
        if (v->view) {
            uivwib(c->common->application, v->view, nullptr);
            // The new order shows once the raised canvas is drawn again over the others.
            uivwzInvalidate(c->common->application, v->view, nullptr);
        }
        return 0;
    }
    // Just above the other canvas: before it in the list.
    for (iwvch **at = &w->stack_head; *at; at = &(*at)->next_stacked)
        if (*at == above) {
            v->next_stacked = above;
            *at = v;
            break;
        }
    if (v->view && above->view) {
        uivwia(c->common->application, v->view, above->view);
        uivwzInvalidate(c->common->application, v->view, nullptr);
    }
    return 0;
}

// Returns 9011 for a canvas that is not displayed, 9004 when one above it hides the rectangle, and
// 0 otherwise. The rectangle is in the scaled units of area_of. With exact set, a single canvas
// must cover all of it, so two that cover half each do not count; without it any overlap is
// enough.
int32_t iwwn_view_obscured(pifgc c, const iwvch *v, const int16_t *rectangle, int32_t, int32_t exact)
{
    if (!(v->flags & IWVC_DISPLAYED)) return 9011;
    const iwwn *w = v->iwvc_wnd;
    if (!rectangle || !w || w->stack_head == v || (v->flags & IWVC_IN_ROOT)) return 0;
    for (const iwvch *above = w->stack_head; above && above != v; above = above->next_stacked) {
        if (!(above->flags & IWVC_DISPLAYED)) continue;
        const iwwn_rect a = area_of(c, above);
        if (exact ? covers(a, rectangle) : overlaps(a, rectangle)) return 9004;
    }
    return 0;
}

int32_t iwwn_create_item_widgets(pifgc c, iwvch *v)
{
    if (v->flags & IWVC_WIDGETS) return 0;
    // The flag is set before the first widget is made because destroy_widgets does nothing without
    // it, and the failure path below relies on that call.
    v->flags |= IWVC_WIDGETS;
    for (iffi_item *item : v->items) {
        if (!(item->iffi_flg & IFFI_DISPLAYED)) continue;
        const iffix_item_type *t = iffix_item_type_of(c, item);
        if (!t || !t->create_widgets) continue;
        if (t->create_widgets(c, item) != 0) {
            ifzmsg_issue(c, 348, item->name ? item->name : "");
            // The widgets already made for the canvas's other items go with the canvas now: the
            // canvas is not displayed, so hiding it would leave them to be destroyed twice, once
            // with their window and again with their items.
            destroy_widgets(c, v);
            iwwn_hide_view(c, v);
            return 1;
        }
    }
    return 0;
}

// Only canvases in a root window, or in the root themselves, are hidden, and content canvases are
// left alone. The mark set here tells iwwn_show_form_views which ones to bring back, so canvases
// already hidden stay hidden.
void iwwn_hide_form_views(pifgc c, iffm *form)
{
    if (!form->screen) return;
    for (iwvch &v : form->screen->canvases)
        if ((v.flags & IWVC_DISPLAYED) && kind_of(&v) != IWVC_CONTENT && v.iwvc_wnd &&
            ((v.iwvc_wnd->iwwn_flg & IWWN_ROOT) || (v.flags & IWVC_IN_ROOT))) {
            iwwn_hide_view(c, &v);
            v.flags |= IWVC_REMEMBERED;
        }
}

void iwwn_show_form_views(pifgc c, iffm *form)
{
    if (!form->screen) return;
    for (iwvch &v : form->screen->canvases)
        if (v.flags & IWVC_REMEMBERED) {
            v.flags &= uint16_t(~IWVC_REMEMBERED);
            // Shown without refresh, the canvas returns at its old place in the stack.
            iwwn_show_view(c, &v, 0);
        }
}

iwvch *iwwn_item_canvas(pifgc c, const iffi_item *item)
{
    if (!item || !item->canvas) return nullptr;
    iwvch *v = nullptr;
    // The name is searched in the context's current form, so an item of another form gives null or
    // that form's canvas of the same name.
    iwvc_find_view_by_name(c->ifgc_cfm, item->canvas, std::strlen(item->canvas), &v);
    return v;
}

// ---- item rows

void iwwn_tile_row(double start, double span, int32_t gap, int32_t rows, int32_t i, int16_t *position,
                   int16_t *extent)
{
    const double n = rows;
    // Both ends of a row are computed from the start, so rounding does not add up from row to row.
    // With start 10, span 100, gap 2 and 3 rows, half is 1: the positions are 10, 43 and 77 and
    // the extents 31, 32 and 31, which leaves exactly 2 between rows.
    const int32_t half = rows / 2;
    const double p = start + (half + span * i) / n;
    const double e = start + (half + span * (i + 1)) / n - gap;
    *position = int16_t(p);
    *extent = int16_t(int32_t(e) - int32_t(p));
}

void iwwn_place_rows(pifgc c, const iffi_item *item, int32_t distance, int32_t rows, int32_t horizontal,
                     std::vector<iwwn_rect> *out)
{
    out->clear();
    const iffm *form = c->ifgc_cfm;
    if (!form || rows < 1) return;
    const int32_t extent = horizontal ? item->display_width : item->display_height;
    // The span is scaled as a whole and divided afterwards. Scaling one row and multiplying would
    // repeat its rounding error in each row.
    const int32_t span = (extent + distance) * rows;
    const int16_t gap = iw_scale(c, form, distance, !horizontal);
    const int16_t start = iw_scale(c, form, horizontal ? item->x_position : item->y_position, !horizontal);
    const int16_t scaled = iw_scale(c, form, span, !horizontal);
    const int16_t across = iw_scale(c, form, horizontal ? item->y_position : item->x_position, horizontal);
    const int16_t across_extent = iw_scale(c, form, horizontal ? item->display_height : item->display_width, horizontal);
    for (int32_t i = 0; i < rows; ++i) {
        int16_t p = 0, e = 0;
        iwwn_tile_row(start, scaled, gap, rows, i, &p, &e);
        out->push_back(horizontal ? iwwn_rect{p, across, e, across_extent} : iwwn_rect{across, p, across_extent, e});
    }
    if (c->common->right_to_left)
        for (iwwn_rect &r : *out) iwwn_mirror_item_rect(c, item, &r, nullptr, 0, 0);
}

void iwwn_mirror_item_rect(pifgc c, const iffi_item *item, iwwn_rect *rect, int32_t *distance, int32_t, int32_t attribute)
{
    iwvch *v = iwwn_item_canvas(c, item);
    if (!v || iwvc_view_attr(c, v, 11) != 2) return;
    const int16_t width = iw_scale(c, c->ifgc_cfm, v->canvas_width, 0);
    // The distance from the left edge becomes the distance from the right: on a canvas 600 wide, a
    // rectangle at 20 with width 100 moves to 480. Applying it twice restores the old place, so a
    // rectangle must be mirrored only once.
    rect->x = int16_t(width - rect->width - rect->x);
    if (attribute && distance && item->iffi_own && (item->iffi_own->marks & IFBK_HORIZONTAL)) *distance = -*distance;
}

int32_t iwwn_mark_item_refresh(pifgc c, iffi_item *item)
{
    // This only marks the item and lists its block; iwwn_set_widget clears the mark when the item
    // is brought up to date.
    item->iffi_flg |= IFFI_REDISPLAY;
    if (ifbk *block = iffix_item_block(c, item)) ifxc_list_block(c, block, 0);
    return 0;
}

int32_t iwwn_item_put_value(pifgc c, iffih item, ifrch record, int32_t position, const char *value, size_t length)
{
    const iffix_item_type *t = iffix_item_type_of(c, item);
    int32_t status = 0;
    if (t && t->put_long_value) {
        // The pieces end with an empty one. An empty value passes only that terminator, so the
        // type receives no pieces at all.
        const iffix_piece pieces[2] = {{value && length ? value : nullptr, uint32_t(length)}, {nullptr, 0}};
        status = t->put_long_value(c, item, record, position, value && length ? pieces : &pieces[1]);
    } else {
        status = ifmc_put_item_value(c, record, item, item->datatype, value, length, 0);
    }
    // Items the engine treats as hidden keep no row to show it in.
    if (position >= 0 && !(item->iffi_flg & IFFI_ROWID) && t) {
        if (t->invalidate_row) t->invalidate_row(c, record, item, position);
        if (t->update_row) t->update_row(c, record, item, position, 0);
    }
    return status;
}

void iwwn_set_widget(pifgc c, iffi_item *item)
{
    if (!(item->iffi_flg & (IFFI_DISPLAYED | IFFI_REFRESHED))) return;
    if (const iffix_item_type *t = iffix_item_type_of(c, item); t && t->set_widget) t->set_widget(c, item);
    // The marks are cleared even when the type has no set_widget, so such an item does not stay
    // pending.
    item->iffi_flg &= ~(IFFI_REDISPLAY | IFFI_PROPERTY_CHANGED | IFFI_PENDING | IFFI_REFRESH_DEFERRED);
}

// ---- canvas geometry set by the program (form units)

namespace {

ut_context *toolkit_of(pifgc c) { return c->common->application; }

void move_view(pifgc c, ui_view *view, int16_t x, int16_t y)
{
    if (!view || !toolkit_of(c)) return;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION;
    a.x = x;
    a.y = y;
    uivws(toolkit_of(c), view, &a);
}

void size_view(pifgc c, ui_view *view, int16_t width, int16_t height)
{
    if (!view || !toolkit_of(c)) return;
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    // An extent of zero or less becomes 1, as when the view is first made, while the canvas keeps
    // the stored value.
    a.width = width > 0 ? width : 1;
    a.height = height > 0 ? height : 1;
    uivws(toolkit_of(c), view, &a);
}

const iffm *form_of(const iwvch *v) { return v->iwvc_wnd ? v->iwvc_wnd->iwwn_par : nullptr; }

}  // namespace

void iwwn_scroll_content(pifgc c, iwvch *v)
{
    const iffm *form = form_of(v);
    if (!form || kind_of(v) != IWVC_CONTENT || !v->view) return;
    // The view moves against the scroll: a canvas scrolled to a scaled 40 puts its view at -40,
    // which brings that point to the window's left edge.
    move_view(c, v->view, int16_t(-iw_scale(c, form, v->x_on_canvas, 0)), int16_t(-iw_scale(c, form, v->y_on_canvas, 1)));
}

void iwwn_view_fit_window(pifgc c, iwvch *v)
{
    const iffm *form = form_of(v);
    if (!form || !(v->flags & IWVC_DISPLAYED) || kind_of(v) == IWVC_STACKED || !v->view || !v->iwvc_wnd->window) return;
    // A content canvas or toolbar is at least as large as its window's view.
    ui_window_attrs w{};
    w.mask = UIWA_SIZE;
    if (uiwng(toolkit_of(c), v->iwvc_wnd->window, &w) != 0) return;
    // A canvas 300 wide in a window of 500 gets a view of 500, and one 800 wide keeps 800. A
    // toolbar is widened the same way but keeps its own height.
    const int16_t width = std::max<int16_t>(iw_scale(c, form, v->canvas_width, 0), w.width);
    const int16_t height = kind_of(v) == IWVC_CONTENT ? std::max<int16_t>(iw_scale(c, form, v->canvas_height, 1), w.height)
                                                      : iw_scale(c, form, v->canvas_height, 1);
    size_view(c, v->view, width, height);
    v->last_width = w.width;
}

int32_t iwwn_set_position_on_canvas(pifgc c, iwvch *v, int32_t x, int32_t y)
{
    v->x_on_canvas = x;
    v->y_on_canvas = y;
    if (const iffm *form = form_of(v))
        move_view(c, v->view, int16_t(-iw_scale(c, form, x, 0)), int16_t(-iw_scale(c, form, y, 1)));
    iwwn_view_fit_window(c, v);
    return 0;
}

int32_t iwwn_set_view_position(pifgc c, iwvch *v, int32_t x, int32_t y)
{
    if (kind_of(v) != IWVC_STACKED) return ifzmsg_issue(c, 50), 1;
    const iffm *form = form_of(v);
    const int16_t sx = form ? iw_scale(c, form, x, 0) : 0, sy = form ? iw_scale(c, form, y, 1) : 0;
    // The scaled values are tested as well as the given ones, and before anything is stored, so a
    // refused position leaves the old one in force.
    if (x < 0 || y < 0 || sx < 0 || sy < 0) return ifzmsg_issue(c, 299), 1;
    v->display_x = x;
    v->display_y = y;
    move_view(c, v->view, sx, sy);
    return 0;
}

int32_t iwwn_set_view_size(pifgc c, iwvch *v, int32_t width, int32_t height)
{
    if (kind_of(v) == IWVC_CONTENT) return ifzmsg_issue(c, 98), 1;
    if (width < 0 || height < 0) return ifzmsg_issue(c, 300), 1;
    // A horizontal toolbar keeps its width, a vertical one its height.
    if (kind_of(v) == IWVC_HORIZONTAL_TOOLBAR) width = v->view_width ? v->view_width : v->canvas_width;
    if (kind_of(v) == IWVC_VERTICAL_TOOLBAR) height = v->view_height ? v->view_height : v->canvas_height;
    // The size is stored even when there is no form or view to resize yet.
    v->view_width = width;
    v->view_height = height;
    if (const iffm *form = form_of(v)) size_view(c, v->view, iw_scale(c, form, width, 0), iw_scale(c, form, height, 1));
    return 0;
}

int32_t iwwn_set_canvas_size(pifgc c, iwvch *v, int32_t width, int32_t height)
{
    if (is_toolbar(v)) return 1;
    if (width < 0 || height < 0) return ifzmsg_issue(c, 301), 1;
    // The comparison must come before the new width is stored, since it decides whether a
    // right-to-left canvas is laid out again.
    const bool width_changed = width != v->canvas_width;
    v->canvas_width = width;
    v->canvas_height = height;
    if (kind_of(v) == IWVC_CONTENT)
        if (const iffm *form = form_of(v)) size_view(c, v->view, iw_scale(c, form, width, 0), iw_scale(c, form, height, 1));
    // The canvas is laid out again: radio buttons, placed one by one, follow it row by row.
    for (iffi_item *item : v->items)
        if (item && item->kind_word == IFFI_RADIO_GROUP)
            for (int32_t row = 0; row < iwit_row_count(c, item); ++row) iwrd_place_row_buttons(c, item, row);
    // On a right-to-left canvas every row is measured from the right edge, which moved.
    if (width_changed && iwvc_view_attr(c, v, 11) == 2) iwwn_relayout_items(c, v);
    return 0;
}

void iwwn_relayout_items(pifgc c, iwvch *v)
{
    for (iffi_item *item : v->items) {
        if (!item) continue;
        const int32_t rows = iwit_row_count(c, item);
        if (item->kind_word == IFFI_RADIO_GROUP) {
            // Radio buttons are placed one by one.
            for (int32_t row = 0; row < rows; ++row) iwrd_place_row_buttons(c, item, row);
            continue;
        }
        const iffix_item_type *t = iffix_item_type_of(c, item);
        if (!t || !t->row_widget) continue;
        for (int32_t row = 0; row < rows; ++row) {
            ui_view *view = t->row_widget(c, iwit_row_record(c, item, row), item, row);
            if (!view) continue;
            ui_view_attrs a{};
            iwit_place_row(c, item, row, &a);
            // The row's place is worked out left to right and then mirrored. Only x is taken back,
            // because mirroring changes nothing else in the rectangle.
            iwwn_rect r{a.x, a.y, a.width, a.height};
            iwwn_mirror_item_rect(c, item, &r, nullptr, 0, 0);
            a.mask = UIVA_POSITION | UIVA_SIZE;
            a.x = r.x;
            // A text edit's scroll bar takes its side of the row's place.
            if (item->kind_word == IFFI_TEXT_ITEM)
                if (iwei_data *d = iwei_data_of(item); d && size_t(row) < d->rows.size())
                    iwei_fit_scroll_bar(c, item, d->rows[size_t(row)], &a);
            uivws(c->common->application, view, &a);
            // A widget drawn where it stood before is painted again over the canvas.
            uivwad(c->common->application, view, nullptr);
        }
    }
}

void iwwn_refresh_view(pifgc c, iwvch *v)
{
    ut_context *tk = c->common->application;
    if (!tk || !v->view) return;
    ui_view_attrs a{};
    a.mask = UIVA_MASK2;
    a.mask2 = UIVA2_READING_ORDER;
    a.reading_order = iwvc_view_attr(c, v, 11) == 2 ? 2 : 1;
    uivws(tk, v->view, &a);
    iwwn_relayout_items(c, v);
}

void iwwn_relayout_form_canvases(pifgc c, iffm *form)
{
    if (!form || !form->screen) return;
    // The places the items left are painted anew with them.
    for (iwvch &v : form->screen->canvases)
        if (v.direction == 0 && v.view) {
            uivwad(c->common->application, v.view, nullptr);
            iwwn_refresh_view(c, &v);
        }
}

int32_t iwwn_item_in_view(const iwvch *v, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // A canvas extent of 0 sets no limit in that direction. An item may end exactly on the edge: x
    // 80 with width 20 fits a canvas 100 wide.
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && (v->canvas_width == 0 || x + width <= v->canvas_width) &&
                   (v->canvas_height == 0 || y + height <= v->canvas_height)
               ? 1
               : 0;
}

iffi_item *iwwn_view_item_at(const iwvch *v, int32_t index)
{
    return index >= 0 && size_t(index) < v->items.size() ? v->items[size_t(index)] : nullptr;
}
