// Scrolling, zoom and split boxes of a pane. A page may be far larger than a toolkit view's
// 16-bit coordinates: the content view shows at most 8192 page pixels from its content base,
// which moves in steps of 4096, and the toolkit's scroll origin moves pixel by pixel inside.
#include "layout_internal.h"

using namespace vgi;

namespace {

// One direction of a pane, so that scrolling code is written once for both. scroll, base and
// origin are references and change the pane's record directly; the other members are copies, out
// of date once the record's page or content size changes. scroll is the page position, and origin
// is scroll - base when an operation has finished.
struct axis {
    int32_t &scroll, &base;
    int16_t &origin;
    int32_t page;
    int32_t area;
    int16_t line, step;
    int16_t content;
    ui_view *bar, *ruler;
};

axis axis_of(vgi_layout_view *lv, int horizontal) {
    if (horizontal)
        return axis{lv->scroll_x, lv->base_x, lv->origin_x, lv->page_width, area_width(lv), lv->line_step_x,
                    lv->page_step_x, lv->content_width, lv->horizontal_scroll, lv->horizontal_ruler};
    return axis{lv->scroll_y, lv->base_y, lv->origin_y, lv->page_height, area_height(lv), lv->line_step_y,
                lv->page_step_y, lv->content_height, lv->vertical_scroll, lv->vertical_ruler};
}

// The bar counts in content units, at most 8192, because its value has only 16 bits. With page
// 32768, content 8192 and scroll 16384 the thumb goes to 4096. Panes without a bar and empty pages
// are passed over.
void set_bar_value(ut_context *tk, vgi_layout_view *, const axis &a) {
    if (!a.bar || a.page <= 0)
        return;
    ui_scrollbar_attrs s{};
    s.mask = 1;
    int32_t v = 0;
    vgunsc(a.scroll, a.content, a.page, 0, &v);
    s.thumbvalue = int16_t(v);
    uisbs(tk, a.bar, &s);
}

// Hands the record's origin to the content view and to the ruler of the same direction, so ticks
// stay beside the pixels they measure. follow_mirror runs before the horizontal origin is read.
void origins_on(ut_context *tk, vgi_layout_view *lv, int horizontal) {
    if (horizontal)
        follow_mirror(lv);
    vgilso(tk, lv->content, horizontal_origin(lv), int16_t(-lv->origin_y));
    if (horizontal)
        vgilso(tk, lv->horizontal_ruler, horizontal_origin(lv), 0);
    else
        vgilso(tk, lv->vertical_ruler, 0, int16_t(-lv->origin_y));
}

// Carries out one scroll bar event. word[7] tells the kind: 1 and 2 move by a page step, 3 and 4
// by a line step, and 5 to 8 take the thumb's position from word[5]. The position is updated
// first, then the base if the origin has left its window, and last the views.
void step(ut_context *tk, vgi_layout_view *lv, const ui_event *scroll, int horizontal) {
    axis a = axis_of(lv, horizontal);
    const int32_t maximum = a.page - a.area;
    // A page that fits in the visible area has nowhere to scroll.
    if (maximum <= 0)
        return;
    const int code = int(scroll->word[7]);
    const int32_t old_base = a.base;
    auto forward = [&](int32_t by) {
        // Capped at the last full screen; the origin moves by the distance really covered, which
        // keeps it equal to scroll - base.
        const int32_t to = a.scroll + by > maximum ? maximum : a.scroll + by;
        a.origin = int16_t(a.origin + (to - a.scroll));
        a.scroll = to;
    };
    auto back = [&](int32_t by) {
        // Reaching the start resets the base too, so the page's beginning is always shown from
        // base 0.
        if (a.scroll - by <= 0) {
            a.scroll = 0;
            a.base = 0;
            a.origin = 0;
        } else {
            a.scroll -= by;
            a.origin = int16_t(a.origin - by);
        }
    };
    switch (code) {
    case 1: forward(a.step); break;
    case 2: back(a.step); break;
    case 3: forward(a.line); break;
    case 4: back(a.line); break;
    case 5: case 6: case 7: case 8: {
        int32_t p = 0;
        // The reverse of set_bar_value: with page 32768 and content 8192, thumb 1024 means page
        // pixel 4096. An empty content counts as 1 to avoid dividing by zero.
        vgunsc(int16_t(scroll->word[5]), a.page, a.content ? a.content : 1, 0, &p);
        if (p < 0) p = 0;
        if (p > maximum) p = maximum;
        a.scroll = p;
        rebase(p, a.base, a.origin);
        if (a.base != old_base)
            vgilcc(tk, lv->content);
        break;
    }
    default: return;
    }
    bool moved = false;
    // Codes 5 to 7 leave out this block, as rebase has already settled base and origin. For code 8
    // the bar is not set, since the position came from its thumb.
    if (code < 5 || code > 7) {
        if (code != 8)
            set_bar_value(tk, lv, a);
        const int32_t before = a.base;
        // Moving by half the window keeps the base from flipping to and fro at an edge. Scroll
        // 8300 over base 0 becomes base 4096 with origin 4204, and the base returns only once the
        // origin falls below 0.
        if (a.origin > 8192)
            a.base += 4096;
        else if (a.origin < 0)
            a.base -= 4096;
        a.origin = int16_t(a.scroll - a.base);
        moved = a.base != before;
    }
    if (a.scroll >= 0 && a.scroll <= a.page - 1)
        origins_on(tk, lv, horizontal);
    // After a change of base the same view coordinate stands for another page pixel, so moving the
    // origin is not enough: content and ruler must be redrawn whole. old_base also catches the
    // changes made by back and rebase.
    if (moved || a.base != old_base) {
        uivwad(tk, lv->content, nullptr);
        uivwad(tk, a.ruler, nullptr);
        vgilcc(tk, lv->content);
    }
}

// The request carries only the zoom; callers put the focus in the pane's record beforehand.
vg_status set_zoom(ut_context *tk, ui_view *layout, int16_t zoom) {
    vgi_layout_attrs a{};
    a.mask = VGI_LA_ZOOM;
    a.zoom = zoom;
    return vgils(tk, layout, &a);
}

// The number of bits needed for v: 1 gives 1, 4 gives 3, and zero or a negative number gives 0.
int binary_digits(int32_t v) {
    int b = 0;
    while (v > 0) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Turns the pointer's place in the split box into a position in the pane. The box stands in the
// bottom corner, so its offset is the pane's size less the scroll bar's width. With height 400,
// bar width 16 and pointer y -50, above the box, the result is 334.
void split_press(ut_context *tk, vgi_layout_view *lv, ui_event *event, int horizontal, int32_t &rubber_out) {
    ui_view_attrs size = view_request(0x10);
    uivrg(tk, lv->layout, &size);
    if (horizontal) {
        rubber_out = size.height - lv->scroll_bar_width + int16_t(event->word[3]);
    } else if (right_to_left(lv->ctx)) {
        // Right to left the vertical box stands mirrored in the pane's left corner, 6 pixels
        // wide: the mirror of the left-to-right position, which keeps the line under the pointer.
        rubber_out = lv->scroll_bar_width - 6 + int16_t(event->word[2]);
    } else {
        rubber_out = size.width - lv->scroll_bar_width + int16_t(event->word[2]);
    }
}

// Keeps a split box's visibility in step with the pane's split flag and runs its drag. The press
// draws a feedback line, motion moves it, and the release removes it and asks the document view
// for the split; nothing is divided here. As with guides, lv->rubber names the line now on screen.
int split_box(ut_context *tk, ui_event *event, vgi_layout_view *lv, int horizontal) {
    // The pane's record is gone before its children hear of their end.
    if (!lv || uint32_t(event->word[0]) == UIEV_DESTROY)
        return 0;
    ui_view *box = horizontal ? lv->horizontal_split : lv->vertical_split;
    const uint8_t on = horizontal ? lv->split_h : lv->split_v;
    switch (uint32_t(event->word[0])) {
    case UIEV_SHOWN:
        if (!on && box)
            uivwun(tk, box);
        break;
    case UIEV_HIDDEN:
        if (on && box)
            uivwmp(tk, box);
        break;
    case UIEV_BUTTON_DOWN: {
        int32_t p = 0;
        split_press(tk, lv, event, horizontal, p);
        vgil_split_feedback(tk, lv, int16_t(p), horizontal);
        lv->rubber = int16_t(p);
        lv->dragging = 1;
        break;
    }
    case UIEV_MOTION: {
        if (!lv->dragging)
            break;
        int32_t p = 0;
        split_press(tk, lv, event, horizontal, p);
        // Beyond the pane's start the line stays where it was last drawn, and so does rubber.
        if (p < 1)
            break;
        // The line at the old position is removed by drawing it again, before rubber takes the new
        // one.
        vgil_split_feedback(tk, lv, lv->rubber, horizontal);
        vgil_split_feedback(tk, lv, int16_t(p), horizontal);
        lv->rubber = int16_t(p);
        break;
    }
    case UIEV_BUTTON_UP: {
        if (!lv->dragging)
            break;
        int32_t p = 0;
        split_press(tk, lv, event, horizontal, p);
        // The line is removed while the overlay still exists; called after its end, this would
        // create a new one.
        vgil_split_feedback(tk, lv, lv->rubber, horizontal);
        lv->dragging = 0;
        // A reference to the record's own pointer, so clearing it makes the next press create a
        // fresh overlay instead of drawing on a destroyed view.
        ui_view *&overlay = horizontal ? lv->horizontal_feedback : lv->vertical_feedback;
        if (overlay) {
            uivwd(tk, overlay);
            overlay = nullptr;
        }
        // The position is in the pane's parent, as the panes are laid out.
        ui_view_attrs at = view_request(0x4);
        uivrg(tk, lv->layout, &at);
        ui_event request{};
        request.word[0] = VGI_EVENT_SPLIT;
        request.word[1] = reinterpret_cast<uintptr_t>(lv->document_view);
        request.word[2] = uintptr_t(horizontal ? 1 : 0);
        request.word[3] = reinterpret_cast<uintptr_t>(lv->layout);
        // A pane at y 200 with the line at 334 asks for a split at 534. The request goes out last,
        // when the drag state is settled, and the record is not used after it.
        request.word[4] = uint16_t(p + (horizontal ? at.y : at.x));
        send(tk, lv->document_view, request);
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace

extern "C" {

// Creates a scroll bar and stores the line and page steps that step later uses. A pane without
// scroll bars gets a null pointer, which set_bar_value and vgilsut check for.
ui_view *vgilsm(ut_context *tk, vgi_layout_view *lv, ui_view *layout, int horizontal) {
    if (!lv->has_scroll_bars)
        return nullptr;
    ui_view_attrs a = view_request(0x1C0005);
    a.callback = horizontal ? vgilseh : vgilsev;
    a.user_data = lv;
    a.border_width = 0;
    a.bordered = 0;
    a.border_style = 2;
    const int32_t visible = horizontal ? lv->visible_width : lv->visible_height;
    const int32_t page = horizontal ? lv->page_width : lv->page_height;
    const int16_t range = horizontal ? lv->content_width : lv->content_height;
    ui_scrollbar_attrs s{};
    s.mask = 0x6E;
    s.horizontal = horizontal;
    s.minimum = 0;
    s.maximum = range;
    // The thumb has the same share of the range as the visible part has of the page: 400 * 8192 /
    // 32768 = 100. It is kept at 5 or more so it can be grabbed on a huge page, and never exceeds
    // the range.
    int32_t thumb = page > 0 ? visible * range / page : range;
    if (thumb < 5) thumb = 5;
    if (thumb > range) thumb = range;
    s.thumbsize = uint16_t(thumb);
    // With 400 pixels visible a line step is 40 and a page step 300, which leaves a quarter of the
    // old view in sight. A line step is at least 1, or a tiny pane would not move.
    s.lineincrement = int16_t(visible * 10 / 100 > 1 ? visible * 10 / 100 : 1);
    s.pageincrement = int16_t(visible * 75 / 100);
    if (horizontal) {
        lv->line_step_x = s.lineincrement;
        lv->page_step_x = s.pageincrement;
    } else {
        lv->line_step_y = s.lineincrement;
        lv->page_step_y = s.pageincrement;
    }
    return uisbc(tk, layout, &a, &s);
}

int vgilseh(ut_context *tk, ui_event *event, void *record) {
    if (uint32_t(event->word[0]) == 4127)
        vgil_scroll_step_h(tk, static_cast<vgi_layout_view *>(record), event);
    return 0;
}
int vgilsev(ut_context *tk, ui_event *event, void *record) {
    if (uint32_t(event->word[0]) == 4127)
        vgil_scroll_step_v(tk, static_cast<vgi_layout_view *>(record), event);
    return 0;
}

void vgil_scroll_step_h(ut_context *tk, vgi_layout_view *lv, const ui_event *scroll) { step(tk, lv, scroll, 1); }
void vgil_scroll_step_v(ut_context *tk, vgi_layout_view *lv, const ui_event *scroll) { step(tk, lv, scroll, 0); }

// Scrolls to a page position given by the program, limited to 0 and the last full screen. It
// answers 0 whether or not anything moved. Unlike a thumb drag, it must also set the bar.
int vgilsp(ut_context *tk, ui_view *layout, int32_t position, int horizontal) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv)
        return 0;
    axis a = axis_of(lv, horizontal);
    const int32_t maximum = a.page - a.area;
    if (maximum <= 0)
        return 0;
    if (position < 0) position = 0;
    if (position > maximum) position = maximum;
    const int32_t old_base = a.base;
    a.scroll = position;
    rebase(position, a.base, a.origin);
    if (a.base != old_base)
        vgilcc(tk, lv->content);
    set_bar_value(tk, lv, a);
    const int32_t before = a.base;
    if (a.origin > 8192)
        a.base += 4096;
    else if (a.origin < 0)
        a.base -= 4096;
    a.origin = int16_t(a.scroll - a.base);
    if (position < a.page)
        origins_on(tk, lv, horizontal);
    if (a.base != old_base || a.base != before) {
        uivwad(tk, lv->content, nullptr);
        uivwad(tk, a.ruler, nullptr);
        vgilcc(tk, lv->content);
    }
    return 0;
}

// Brings range, thumb size and thumb position of both bars in line with the record after sizes
// have changed.
void vgilsut(ut_context *tk, vgi_layout_view *lv) {
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        axis a = axis_of(lv, horizontal);
        if (!a.bar || a.page <= 0)
            continue;
        ui_scrollbar_attrs s{};
        s.mask = 7;
        s.minimum = 0;
        s.maximum = a.content;
        int32_t v = 0, thumb = 0;
        vgunsc(a.scroll, a.content, a.page, 0, &v);
        // The visible share is capped at the page, so a page smaller than the pane gets a thumb
        // filling the whole range.
        thumb = a.content * (a.area < a.page ? a.area : a.page) / a.page;
        s.thumbvalue = int16_t(v);
        s.thumbsize = uint16_t(thumb);
        uisbs(tk, a.bar, &s);
    }
}

// Moves the pane's geometry to a new zoom around a focus given in page pixels of the old one. Page
// sizes, focus and guides are scaled first; each direction's scroll position then follows from the
// new sizes.
vg_status vgilzp(ut_context *tk, vgi_layout_view *lv, int32_t focus_x, int32_t focus_y, int16_t zoom) {
    const int16_t old = lv->zoom;
    const int32_t old_bx = lv->base_x, old_by = lv->base_y;
    // Scaled from the unzoomed size and not from the current one, so rounding does not add up over
    // several zooms.
    lv->page_width = zoomed(lv->page_width0, zoom);
    lv->page_height = zoomed(lv->page_height0, zoom);
    const int shift = zoom - old;
    focus_x = zoomed(focus_x, shift);
    focus_y = zoomed(focus_y, shift);
    for (vgi_guide *list : {lv->horizontal_guides, lv->vertical_guides})
        for (vgi_guide *g = list; g; g = g->next)
            g->current = vgil_guide_at_zoom(g, zoom);
    lv->zoom = zoom;
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        axis a = axis_of(lv, horizontal);
        const int32_t page = horizontal ? lv->page_width : lv->page_height;
        const int32_t half = a.area / 2;
        // A page smaller than the visible area starts at 0, since centring would leave a negative
        // scroll.
        if (page < a.area) {
            a.scroll = a.base = 0;
            a.origin = 0;
            continue;
        }
        int32_t f = horizontal ? focus_x : focus_y;
        // The focus is held half a screen from both ends. With area 400 and page 2000, focus 600
        // gives scroll 400, while 1950 is cut to 1800 and gives 1600, the last full screen.
        if (f > page - half) f = page - half;
        if (f < half) f = half;
        int32_t p = f - half;
        if (p > page - a.area) p = page - a.area;
        a.scroll = p;
        rebase(p, a.base, a.origin);
    }
    lv->content_width = int16_t(lv->page_width < 8192 ? lv->page_width : 8192);
    lv->content_height = int16_t(lv->page_height < 8192 ? lv->page_height : 8192);
    // Called only when both directions have their new base and origin.
    follow_mirror(lv);
    if (lv->base_x != old_bx || lv->base_y != old_by || zoom != old) {
        uivwad(tk, lv->content, nullptr);
        uivwad(tk, lv->horizontal_ruler, nullptr);
        uivwad(tk, lv->vertical_ruler, nullptr);
        vgilcc(tk, lv->content);
    }
    return 0;
}

// Zooms in by one step, up to zoom 4. The focus is recorded even when the limit stops the change.
vg_status vgilzi(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv)
        return 0;
    lv->focus_x = focus_x;
    lv->focus_y = focus_y;
    lv->focus_valid = 1;
    if (lv->zoom > 3)
        return 0;
    return set_zoom(tk, layout, int16_t(lv->zoom + 1));
}

vg_status vgilzo(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv)
        return 0;
    lv->focus_x = focus_x;
    lv->focus_y = focus_y;
    lv->focus_valid = 1;
    // Zooming out ends once the page is smaller than the view in both directions; a page still too
    // large in one of them can shrink further.
    if (lv->page_width < lv->visible_width && lv->page_height < lv->visible_height)
        return 0;
    return set_zoom(tk, layout, int16_t(lv->zoom - 1));
}

vg_status vgilzn(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv || lv->zoom == 0)
        return 0;
    // With a page smaller than the view in either direction the focus is replaced by 0, which
    // vgilzp turns into scroll position 0.
    const bool small = lv->page_width < lv->visible_width || lv->page_height < lv->visible_height;
    lv->focus_x = small ? 0 : focus_x;
    lv->focus_y = small ? 0 : focus_y;
    lv->focus_valid = 1;
    return set_zoom(tk, layout, 0);
}

// Gives the number of zoom steps that fit a page into a view, each step being a factor of two.
// Page 1000 by 1000 in view 300 by 300 has factor 3, two binary digits, so -2 and a page of 250.
// Page 100 by 100 in view 450 by 450 has factor 4, so +2 and a page of 400.
int vgil_fit_change(int32_t pw, int32_t ph, int32_t vw, int32_t vh) {
    auto factor = [](int32_t p, int32_t v, bool &shrinks) -> int32_t {
        shrinks = false;
        if (p > v) {
            shrinks = true;
            // An empty view gives factor 0 instead of a division by zero; an empty page is treated
            // alike below.
            return v ? p / v : 0;
        }
        if (p < v)
            return p ? v / p : 0;
        return 0;
    };
    bool sx = false, sy = false;
    const int32_t fx = factor(pw, vw, sx), fy = factor(ph, vh, sy);
    const bool shrink = sx || sy;
    int32_t f;
    if (shrink)
        f = fx > fy ? fx : fy;
    else
        f = fx < fy ? fx : fy;
    const int b = binary_digits(f);
    return shrink ? -b : b - 1;
}

vg_status vgilzr(ut_context *tk, ui_view *layout, int32_t focus_x, int32_t focus_y) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv)
        return 0;
    const int change = vgil_fit_change(lv->page_width, lv->page_height, lv->visible_width, lv->visible_height);
    // Cleared first, so no focus from an earlier zoom stays in force when the page needs no
    // change.
    lv->focus_valid = 0;
    if (change == 0)
        return 0;
    const bool small = lv->page_width < lv->visible_width || lv->page_height < lv->visible_height;
    lv->focus_x = small ? 0 : focus_x;
    lv->focus_y = small ? 0 : focus_y;
    lv->focus_valid = 1;
    return set_zoom(tk, layout, int16_t(lv->zoom + change));
}

// Creates one of the two boxes for splitting a pane, in the layout's colours exchanged so that it
// stands out. Without scroll bars there is no corner to hold it, and the result is null.
ui_view *vgilhm(ut_context *tk, vgi_layout_view *lv, ui_view *layout, int horizontal) {
    if (!lv->has_scroll_bars)
        return nullptr;
    ui_view_attrs colours = view_request(0xC000);
    uivwg(tk, layout, &colours);
    ui_view_attrs a = view_request(0x1CC015 | 0x40000000);
    a.callback = horizontal ? vgil_split_box_h : vgil_split_box_v;
    a.user_data = lv;
    a.foreground = colours.background;
    a.background = colours.foreground;
    a.border_width = 1;
    a.bordered = 1;
    a.border_style = 1;
    a.event_mask = 0xF;
    // The corner beyond the visible part, and beyond the rulers when shown. The boxes share it
    // without overlapping: with a bar width of 16 the horizontal one is 10 by 6 from (cx + 6, cy),
    // the vertical one 6 by 10 from (cx, cy + 6).
    const int16_t cx = int16_t(lv->visible_width + (lv->rulers_shown ? lv->ruler_width : 0));
    const int16_t cy = int16_t(lv->visible_height + (lv->rulers_shown ? lv->ruler_width : 0));
    // Right to left the boxes stand in the pane's bottom left corner, by the vertical scroll bar.
    if (right_to_left(vgil_context(lv)))
        a.x = horizontal ? 0 : int16_t(lv->scroll_bar_width - 6);
    else
        a.x = horizontal ? int16_t(cx + 6) : cx;
    a.y = horizontal ? cy : int16_t(cy + 6);
    a.width = horizontal ? int16_t(lv->scroll_bar_width - 6) : 6;
    a.height = horizontal ? 6 : int16_t(lv->scroll_bar_width - 6);
    ui_drawn_attrs d{};
    return uidnc(tk, layout, &a, &d);
}

int vgil_split_box_h(ut_context *tk, ui_event *event, void *record) {
    return split_box(tk, event, static_cast<vgi_layout_view *>(record), 1);
}
int vgil_split_box_v(ut_context *tk, ui_event *event, void *record) {
    return split_box(tk, event, static_cast<vgi_layout_view *>(record), 0);
}

// Draws the split line on an overlay in the pane's parent, a strip as wide as a scroll bar and as
// long as the parent. The first call creates the overlay, and split_box destroys it on release. A
// second call at the same position removes the line.
void vgil_split_feedback(ut_context *tk, vgi_layout_view *lv, int16_t position, int horizontal) {
    ui_view *&overlay = horizontal ? lv->horizontal_feedback : lv->vertical_feedback;
    ui_view *parent = uivwgp(tk, lv->layout);
    if (!parent)
        return;
    if (!overlay) {
        ui_view_attrs size = view_request(0x14);
        uivrg(tk, parent, &size);
        ui_view_attrs at = view_request(0x14);
        uivrg(tk, lv->layout, &at);
        ui_view_attrs colours = view_request(0xC000);
        uivwg(tk, lv->layout, &colours);
        ui_view_attrs a = view_request(0x14C014);
        a.foreground = colours.foreground;
        a.background = colours.background;
        a.bordered = 1;
        a.border_style = 1;
        if (horizontal) {
            // Over the vertical scroll bar, which right to left stands at the pane's left edge.
            a.x = int16_t(right_to_left(lv->ctx) ? at.x : at.x + at.width - lv->scroll_bar_width);
            a.y = 0;
            a.width = lv->scroll_bar_width;
            // The strip starts at the parent's edge and runs its full length, so coordinates along
            // it are the parent's own.
            a.height = size.height;
        } else {
            a.x = 0;
            a.y = int16_t(at.y + at.height - lv->scroll_bar_width);
            a.width = size.width;
            a.height = lv->scroll_bar_width;
        }
        ui_drawn_attrs d{};
        overlay = uidnc(tk, parent, &a, &d);
        if (!overlay)
            return;
        uivwmp(tk, overlay);
    }
    if (uivwdb(tk, overlay))
        return;
    ui_gc_attrs saved{};
    saved.mask = 0x180;
    uigrg(tk, &saved);
    ui_gc_attrs a{};
    a.mask = 0x180;
    a.mode = 64;
    a.line_width = 6;
    uigrs(tk, &a);
    // Only the pane's offset is needed: a position of 334 in a pane at y 200 is drawn at 534, the
    // same sum that split_box sends on release.
    ui_view_attrs at = view_request(0x4);
    uivrg(tk, lv->layout, &at);
    // The overlay lies in the pane's parent, the position in the pane.
    if (horizontal)
        uiolin(tk, 0, int16_t(at.y + position), lv->scroll_bar_width, int16_t(at.y + position));
    else
        uiolin(tk, int16_t(at.x + position), 0, int16_t(at.x + position), lv->scroll_bar_width);
    uigrs(tk, &saved);
    uigrf(tk, &saved);
    uivwde(tk);
}

} // extern "C"
