// The layout view (class "vgil"): one pane of an editor document. It holds the content view in
// which the drawing is painted, the two rulers, the scroll bars and split boxes; it keeps the
// pane's zoom, scroll state, grid and guide settings and the layers it shows.
#include "layout_internal.h"
#include "dialog_support.h"
#include "vgi_dialogs.h"

using namespace vgi;

namespace {

// A zero status is dropped before vgehfk sees it, so a step that succeeds after a failed one does
// not disturb the error already gathered in into. Callers can therefore keep going and report once
// at the end.
vg_status merge(vg_status &into, vg_status s) {
    if (s)
        vgehfk(&into, s);
    return into;
}

} // namespace

namespace vgi {

// Derives the page size in pixels from the drawing size, the context's resolution and the pane's
// zoom, so lv->zoom must be set before the call. The pane and its document have to exist; a pane
// without a context keeps its old sizes. Scroll positions and views are not touched: the caller
// brings them into line afterwards.
void recompute_page(vgi_layout_view *lv) {
    vgi_document *doc = document_of(lv);
    vg_context *ctx = lv->ctx;
    if (!ctx)
        return;
    int32_t w = 0, h = 0;
    // A divisor of zero counts as 1, which keeps the denominators given to vgunsc from becoming
    // zero on that account.
    const int32_t wd = int32_t(doc->drawing_width_divisor ? doc->drawing_width_divisor : 1);
    const int32_t hd = int32_t(doc->drawing_height_divisor ? doc->drawing_height_divisor : 1);
    vgunsc(ctx->dpi_x, int32_t(doc->drawing_width), wd * ctx->util.units_per_inch_x, 0, &w);
    vgunsc(ctx->dpi_y, int32_t(doc->drawing_height), hd * ctx->util.units_per_inch_y, 0, &h);
    // The zoom 0 sizes are kept beside the zoomed ones. A width of 3000 pixels gives page_width
    // 12000 at zoom 2 and 1500 at zoom -1.
    lv->page_width0 = w;
    lv->page_height0 = h;
    lv->page_width = zoomed(w, lv->zoom);
    lv->page_height = zoomed(h, lv->zoom);
    // The content view covers at most 8192 pixels of the page per axis, which also keeps the size
    // within 16 bits. A larger page is reached by moving the content base: with page_width 12000
    // the content is 8192 wide, and base_x tells which part of the page it shows.
    lv->content_width = int16_t(lv->page_width < 8192 ? lv->page_width : 8192);
    lv->content_height = int16_t(lv->page_height < 8192 ? lv->page_height : 8192);
}

// The content view and the rulers follow the content scroll origins.
void set_origins(ut_context *tk, vgi_layout_view *lv) {
    vgilso(tk, lv->content, horizontal_origin(lv), int16_t(-lv->origin_y));
    // Each ruler moves along its own axis only, and the horizontal one shares horizontal_origin
    // with the content view, so that its marks stay level with the drawing in right-to-left mode
    // too.
    vgilso(tk, lv->horizontal_ruler, horizontal_origin(lv), 0);
    vgilso(tk, lv->vertical_ruler, 0, int16_t(-lv->origin_y));
}

} // namespace vgi

extern "C" {

vg_context *vgil_context(const vgi_layout_view *lv) { return lv ? lv->ctx : nullptr; }

// Looks the class up by name before creating it, so repeated calls share one registration. The
// three handlers tie the class to this code: vgilic builds a pane, vgilig changes its plain view
// attributes and vgilie receives its events.
ui_view_class *vgilsu(ut_context *tk) {
    ui_string name{const_cast<char *>("vgil"), -1, 0};
    if (ui_view_class *found = uivcfd(tk, &name))
        return found;
    ui_class_attrs attrs{};
    attrs.mask = 0x4D;
    attrs.name = name;
    attrs.create = vgilic;
    attrs.set = vgilig;
    attrs.event = vgilie;
    return uivcc(tk, &attrs);
}

// The pane's attributes travel through the toolkit as an untyped pointer and come out again in
// vgilic, which reads them as const; that is why the const can be cast away here. A null class
// means the registered one, and a null result means that no class or no view could be made.
ui_view *vgilc(ut_context *tk, ui_view_class *cls, ui_view *parent, const ui_view_attrs *view_attrs,
               const vgi_layout_attrs *attrs) {
    if (!cls)
        cls = vgilsu(tk);
    if (!cls)
        return nullptr;
    return uivwc(tk, cls, parent, view_attrs, const_cast<vgi_layout_attrs *>(attrs));
}

// Handles only the toolkit's own view attributes. The pane's settings, such as grid, rulers and
// zoom, go through vgils instead.
int vgilig(ut_context *tk, ui_view *view, void *, void *view_attrs) {
    return uivrs(tk, view, static_cast<const ui_view_attrs *>(view_attrs));
}

// Builds a pane in a fixed order: record, toolkit view, attributes, page size, ruler and visible
// sizes, child views, then placement. Each stage uses values of those before it. Up to the making
// of the toolkit view a failure gives null and frees what was allocated; after that errors are
// only gathered and the view is returned all the same.
ui_view *vgilic(ut_context *tk, ui_view_class *cls, ui_view *parent, void *view_attrs_in, void *attrs_in, int) {
    const auto *attrs = static_cast<const vgi_layout_attrs *>(attrs_in);
    const auto *view_attrs = static_cast<const ui_view_attrs *>(view_attrs_in);
    // The document view is required because the context, and with it the allocator, is found
    // through it. The mask bit must be set as well as the pointer.
    if (!attrs || !(attrs->mask & VGI_LA_DOCUMENT_VIEW) || !attrs->document_view)
        return nullptr;
    vgi_document *doc = document_of(attrs->document_view);
    if (!doc || !doc->ctx)
        return nullptr;
    vg_context *ctx = doc->ctx;
    void *block = nullptr;
    if (vg_alloc(ctx, &block, sizeof(vgi_layout_view)) || !block)
        return nullptr;
    auto *lv = static_cast<vgi_layout_view *>(block);
    // The zeroed record gives empty guide and layer lists and null child views, which vgilx and
    // the helpers that accept a null view depend on.
    std::memset(lv, 0, sizeof *lv);
    // The context goes in early because vgilx frees the record through it, also when the view
    // cannot be made.
    lv->ctx = ctx;
    // The custom unit starts as the fraction 1/6 on both axes, until VGI_LA_CUSTOM_UNIT replaces
    // it.
    lv->custom_h_denominator = 6;
    lv->custom_h_numerator = 1;
    lv->custom_v_denominator = 6;
    lv->custom_v_numerator = 1;
    // The drawing's last member is the layer the tools work in first.
    auto *drawing = reinterpret_cast<vg_group *>(doc->drawing);
    // An empty or absent drawing leaves active_layer null and the list of shown layers empty.
    // Unless the attributes name a layer, vgilfv then asks for one at the end of creation.
    if (drawing && drawing->count > 0)
        lv->active_layer = drawing->members[drawing->count - 1];
    if (lv->active_layer) {
        void *node = nullptr;
        if (vg_alloc(ctx, &node, sizeof(vgi_shown_layer)) || !node) {
            // Only the record exists at this point, so it is freed directly.
            vg_free(ctx, lv);
            return nullptr;
        }
        lv->layers = static_cast<vgi_shown_layer *>(node);
        lv->layers->next = nullptr;
        lv->layers->layer = lv->active_layer;
    }
    // Right to left the toolkit view mirrors: the kind in the field the second mask's 2 selects.
    ui_view_attrs reading{};
    if (right_to_left(ctx)) {
        // The caller's attributes are const, so the reading order is added to a local copy.
        // Without attributes the copy stays zeroed and carries the reading order alone. It has to
        // outlive the call to uivrc, as view_attrs points at it until the end of the function.
        if (view_attrs)
            reading = *view_attrs;
        reading.mask |= UIVA_MASK2;
        reading.mask2 |= UIVA2_READING_ORDER;
        reading.reading_order = ctx->direction->layout;
        view_attrs = &reading;
    }
    ui_view *view = uivrc(tk, cls, lv, parent, view_attrs);
    if (!view) {
        // The record already owns its layer entry here, so vgilx is used to free both.
        vgilx(tk, lv);
        return nullptr;
    }
    lv->layout = view;
    // recompute_page finds the document through this field, so it must be filled in before that
    // call.
    lv->document_view = attrs->document_view;
    vg_status status = 0;
    // The creation flag lets through the attributes that are refused later, such as the scroll
    // bars. This comes before recompute_page, which needs the zoom, and before the visible size,
    // which needs has_scroll_bars.
    merge(status, vgil_apply_attributes(tk, view, attrs, 1));
    recompute_page(lv);
    if (const char *const *names = ctx->util.pattern_names) {
        ui_view_attrs bg = view_request(0x10000);
        // A pattern number at or past the end of the table gives no name, and the view then keeps
        // the background it has.
        const char *name = lv->background_pattern < ctx->util.pattern_count ? names[lv->background_pattern] : nullptr;
        if (name) {
            bg.pattern = ui_string{const_cast<char *>(name), -1, 0};
            uivrs(tk, view, &bg);
        }
    }
    lv->ruler_font = vgilfi(tk, 9);
    // The ruler is as wide as three digits in its own font plus 3 pixels: digits measuring 21
    // pixels give a ruler of 24. The same width serves as the height of the horizontal ruler.
    lv->ruler_width = int16_t(uitxma(tk, "999", 3, lv->ruler_font, 0, 0) + 3);
    // The size is read back from the view made above, so it is there even when the caller gave no
    // attributes.
    ui_view_attrs size = view_request(0x10);
    uivrg(tk, view, &size);
    lv->scroll_bar_width = 16;
    // The ruler strip is taken off whether the rulers are shown or not; area_width and area_height
    // add it back while they are hidden. A view 600 wide with a ruler of 24 and a scroll bar of 16
    // has a visible width of 560.
    lv->visible_width = int16_t(size.width - lv->ruler_width - (lv->has_scroll_bars ? lv->scroll_bar_width : 0));
    lv->visible_height = int16_t(size.height - lv->ruler_width - (lv->has_scroll_bars ? lv->scroll_bar_width : 0));
    lv->content = vgilcm(tk, lv, view);
    follow_mirror(lv);
    lv->horizontal_ruler = vgilrm(tk, lv, view, 1);
    lv->vertical_ruler = vgilrm(tk, lv, view, 0);
    if (right_to_left(ctx)) {
        // The page starts at its right edge.
        lv->scroll_x = lv->origin_x = int16_t(lv->visible_width < lv->content_width
                                                  ? lv->content_width - lv->visible_width : 0);
        if (vgilso(tk, lv->content, horizontal_origin(lv), 0) || vgilso(tk, lv->horizontal_ruler, horizontal_origin(lv), 0))
            merge(status, VGI_TOOLKIT_REFUSED);
    }
    if (lv->has_scroll_bars) {
        lv->horizontal_scroll = vgilsm(tk, lv, view, 1);
        lv->vertical_scroll = vgilsm(tk, lv, view, 0);
        lv->horizontal_split = vgilhm(tk, lv, view, 1);
        lv->vertical_split = vgilhm(tk, lv, view, 0);
    }
    // A line step is a tenth of the area and a page step three quarters, neither below 10 pixels,
    // so that a tiny pane still moves. An area 600 wide gives 60 and 450; one 80 wide gives 10,
    // raised from 8, and 60.
    lv->line_step_x = int16_t(area_width(lv) * 10 / 100 > 10 ? area_width(lv) * 10 / 100 : 10);
    lv->page_step_x = int16_t(area_width(lv) * 75 / 100 > 10 ? area_width(lv) * 75 / 100 : 10);
    lv->line_step_y = int16_t(area_height(lv) * 10 / 100 > 10 ? area_height(lv) * 10 / 100 : 10);
    lv->page_step_y = int16_t(area_height(lv) * 75 / 100 > 10 ? area_height(lv) * 75 / 100 : 10);
    if (view_attrs) {
        // The geometry at creation is kept for vgilrs, which scales these values instead of the
        // current ones, so rounding does not add up over many resizes. A position not named in the
        // mask counts as 0.
        lv->creation_x = (view_attrs->mask & 0x4) ? view_attrs->x : 0;
        lv->creation_y = (view_attrs->mask & 0x4) ? view_attrs->y : 0;
        lv->creation_width = size.width;
        lv->creation_height = size.height;
    }
    lv->persistent_image = nullptr;
    merge(status, vgilrd(tk, lv));
    // The pane is announced only now that its child views exist and are placed, since the document
    // view is sent an event about it.
    vgilfv(tk, lv, view);
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
    return view;
}

// Copies the fields named in the mask into the record. It repaints nothing; vgils does that for a
// living pane. After creation a creation-only attribute ends the call where it is met, so fields
// handled before it are already stored and later ones are not: a mask with grid, scroll bars and
// zoom changes the grid, returns VGI_CREATION_ONLY and leaves the zoom alone.
vg_status vgil_apply_attributes(ut_context *tk, ui_view *layout, const vgi_layout_attrs *a, int creation) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv || !a)
        return 0;
    const uint32_t m = a->mask;
    if (m & VGI_LA_GRID_MULTIPLIER) lv->grid_multiplier = a->grid_multiplier;
    if (m & VGI_LA_GRID_UNIT) lv->grid_unit = a->grid_unit;
    if (m & VGI_LA_SNAP_SUBDIVISIONS) lv->snap_subdivisions = a->snap_subdivisions;
    if (m & VGI_LA_RULER_UNIT) lv->ruler_unit = a->ruler_unit;
    if (m & VGI_LA_RULER_DIVISIONS) lv->ruler_divisions = a->ruler_divisions;
    if (m & VGI_LA_RULER_SUBDIVISIONS) lv->ruler_subdivisions = a->ruler_subdivisions;
    if (m & VGI_LA_BACKGROUND) lv->background_pattern = a->background_pattern;
    if (m & VGI_LA_ALTERNATE) lv->alternate_pattern = a->alternate_pattern;
    if (m & VGI_LA_SCOPE) lv->background_scope = a->background_scope;
    if (m & VGI_LA_RULERS) lv->rulers_shown = a->rulers_shown;
    if (m & VGI_LA_GUIDES) lv->guides_shown = a->guides_shown;
    if (m & VGI_LA_GRID) lv->grid_shown = a->grid_shown;
    if (m & VGI_LA_SNAP) lv->snap = a->snap;
    if (m & VGI_LA_PAGE_LINES) lv->page_lines_shown = a->page_lines_shown;
    if (m & VGI_LA_FOLLOWS_RESIZE) lv->follows_resize = a->follows_resize;
    if (m & VGI_LA_SCROLL_BARS) {
        if (!creation)
            return VGI_CREATION_ONLY;
        lv->has_scroll_bars = a->has_scroll_bars;
    }
    if (m & VGI_LA_DOCUMENT_VIEW) {
        if (!creation)
            return VGI_CREATION_ONLY;
        lv->document_view = a->document_view;
    }
    if (m & VGI_LA_ZOOM) {
        if (!creation) {
            // The zoom keeps to the focus point when there is one, otherwise to the middle of the
            // visible part: scroll_x 200 with 560 visible gives 480. vgilzp is called while the
            // record still holds the old zoom and scroll position, so the assignment below must
            // stay after it.
            if (lv->focus_valid)
                vgilzp(tk, lv, lv->focus_x, lv->focus_y, a->zoom);
            else
                vgilzp(tk, lv, lv->scroll_x + lv->visible_width / 2, lv->scroll_y + lv->visible_height / 2, a->zoom);
        }
        lv->zoom = a->zoom;
    }
    if (m & VGI_LA_SPLIT_H) lv->split_h = a->split_h;
    if (m & VGI_LA_SPLIT_V) lv->split_v = a->split_v;
    if (m & VGI_LA_CUSTOM_UNIT) {
        lv->custom_h_denominator = a->custom_unit[0];
        lv->custom_h_numerator = a->custom_unit[1];
        lv->custom_v_denominator = a->custom_unit[2];
        lv->custom_v_numerator = a->custom_unit[3];
    }
    if (m & VGI_LA_ACTIVE_LAYER) lv->active_layer = a->active_layer;
    if (m & VGI_LA_OVERLAY_FEEDBACK) {
        if (!creation)
            return VGI_CREATION_ONLY;
    }
    if (m & VGI_LA_OFFSCREEN) {
        lv->offscreen = a->offscreen;
        // During creation the content view does not exist yet, so only a living pane has its view
        // changed here. The view's flag is the reverse of the setting: offscreen on clears it,
        // offscreen off sets it.
        if (!creation && lv->content) {
            ui_view_attrs clear = view_request(0x20);
            clear.flag_a = lv->offscreen ? 0 : 1;
            uivrs(tk, lv->content, &clear);
        }
    }
    if (m & VGI_LA_PERSISTENT_IMAGE) lv->persistent_image = a->persistent_image;
    lv->overlay_feedback = 1;
    return 0;
}

// Stores the attributes first, then brings the views into line stage by stage: zoom, rulers,
// repainting, split boxes, background. The first failure returns at once, so the later stages are
// not carried out although the new values are already in the record.
vg_status vgils(ut_context *tk, ui_view *layout, const vgi_layout_attrs *a) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv || !a)
        return 0;
    if (const vg_status s = vgil_apply_attributes(tk, layout, a, 0))
        return s;
    const uint32_t m = a->mask;
    // The page sizes and scroll state are expected to be up to date by now; vgilzs only hands them
    // on to the views and scroll bars.
    if (m & VGI_LA_ZOOM)
        if (const vg_status s = vgilzs(tk, layout))
            return s;
    if (m & VGI_LA_RULERS) {
        // Showing or hiding the rulers changes the area by one ruler width, so the scroll position
        // may now run past the page. Page 1000, visible width 560 and ruler 24: hiding the rulers
        // makes the area 584, and a scroll_x of 440 would end at 1024, so it goes back to 416.
        const int32_t aw = area_width(lv), ah = area_height(lv);
        if (lv->page_width < aw) {
            lv->scroll_x = lv->base_x = 0;
            lv->origin_x = 0;
            // The mirror width depends on base_x, which has just been set to 0. The vertical axis
            // has no such mirror.
            follow_mirror(lv);
        } else if (lv->scroll_x + aw > lv->page_width) {
            lv->scroll_x = lv->page_width - aw;
            lv->origin_x = int16_t(lv->scroll_x - lv->base_x);
        }
        if (lv->page_height < ah) {
            lv->scroll_y = lv->base_y = 0;
            lv->origin_y = 0;
        } else if (lv->scroll_y + ah > lv->page_height) {
            lv->scroll_y = lv->page_height - ah;
            lv->origin_y = int16_t(lv->scroll_y - lv->base_y);
        }
        set_origins(tk, lv);
        if (lv->has_scroll_bars)
            vgilsut(tk, lv);
        // The content view takes over the rulers' strip or gives it back, so the children are
        // placed anew.
        if (vgilrd(tk, lv))
            return VGI_TOOLKIT_REFUSED;
    }
    if (m & 0x23C7)
        uivwad(tk, lv->content, nullptr);
    if (m & 0x18078) {
        uivwad(tk, lv->horizontal_ruler, nullptr);
        uivwad(tk, lv->vertical_ruler, nullptr);
    }
    if (lv->has_scroll_bars && (m & 0x18040)) {
        uivwad(tk, lv->horizontal_scroll, nullptr);
        uivwad(tk, lv->vertical_scroll, nullptr);
    }
    if (lv->has_scroll_bars) {
        // A box hidden while its pane was resized kept its old place: it shows again in the corner.
        const int16_t cx = int16_t(lv->visible_width + lv->ruler_width), cy = int16_t(lv->visible_height + lv->ruler_width);
        const bool mirrored = right_to_left(vgil_context(lv));
        if (lv->horizontal_split) {
            // The box is placed before it is mapped, so it does not appear at its old spot first.
            // With 560 by 400 visible, ruler 24 and bar 16, the corner is at 584, 424: the
            // horizontal box stands at 590, 424, 10 wide and 6 high, and the vertical one at 584,
            // 430, 6 wide and 10 high. Mirrored, their x values are 0 and 10.
            if (lv->split_h)
                place(tk, lv->horizontal_split, mirrored ? 0 : cx + 6, cy, lv->scroll_bar_width - 6, 6);
            lv->split_h ? uivwmp(tk, lv->horizontal_split) : uivwun(tk, lv->horizontal_split);
        }
        if (lv->vertical_split) {
            if (lv->split_v)
                place(tk, lv->vertical_split, mirrored ? lv->scroll_bar_width - 6 : cx, cy + 6, 6, lv->scroll_bar_width - 6);
            lv->split_v ? uivwmp(tk, lv->vertical_split) : uivwun(tk, lv->vertical_split);
        }
    }
    if (m & VGI_LA_BACKGROUND) {
        vg_context *ctx = vgil_context(lv);
        const char *name = ctx && ctx->util.pattern_names && lv->background_pattern < ctx->util.pattern_count
                               ? ctx->util.pattern_names[lv->background_pattern]
                               : nullptr;
        if (name) {
            ui_view_attrs bg = view_request(0x10000);
            bg.pattern = ui_string{const_cast<char *>(name), -1, 0};
            // Scope 0 gives the pattern to the pane, its content and the rulers if shown; scope 2
            // to none of them; other values to the shown rulers alone. The setting itself is
            // stored in every case.
            if (lv->background_scope == 0 && (uivrs(tk, layout, &bg) || uivrs(tk, lv->content, &bg)))
                return VGI_TOOLKIT_REFUSED;
            if (lv->rulers_shown && lv->background_scope != 2 &&
                (uivrs(tk, lv->horizontal_ruler, &bg) || uivrs(tk, lv->vertical_ruler, &bg)))
                return VGI_TOOLKIT_REFUSED;
        }
    }
    return 0;
}

// The counterpart of vgils: fills in only the fields whose mask bits are set and leaves the rest
// of the caller's record as it was. The content view and the content base can be asked for here,
// but vgils does not accept them. A null pane returns 0 with nothing filled in, so success alone
// does not prove that values were written.
vg_status vgilg(ut_context *, ui_view *layout, vgi_layout_attrs *a) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv || !a)
        return 0;
    const uint32_t m = a->mask;
    if (m & VGI_LA_DOCUMENT_VIEW) a->document_view = lv->document_view;
    if (m & VGI_LA_CONTENT_VIEW) a->content_view = lv->content;
    if (m & VGI_LA_ACTIVE_LAYER) a->active_layer = lv->active_layer;
    if (m & VGI_LA_CONTENT_BASE) {
        a->base_x = lv->base_x;
        a->base_y = lv->base_y;
    }
    if (m & VGI_LA_GRID_MULTIPLIER) a->grid_multiplier = lv->grid_multiplier;
    if (m & VGI_LA_SNAP_SUBDIVISIONS) a->snap_subdivisions = lv->snap_subdivisions;
    if (m & VGI_LA_GRID_UNIT) a->grid_unit = lv->grid_unit;
    if (m & VGI_LA_RULER_UNIT) a->ruler_unit = lv->ruler_unit;
    if (m & VGI_LA_RULER_DIVISIONS) a->ruler_divisions = lv->ruler_divisions;
    if (m & VGI_LA_RULER_SUBDIVISIONS) a->ruler_subdivisions = lv->ruler_subdivisions;
    if (m & VGI_LA_CUSTOM_UNIT) {
        // The order is denominator before numerator, horizontal before vertical, the same as
        // vgil_apply_attributes reads, so a record obtained here can be handed back unchanged.
        a->custom_unit[0] = lv->custom_h_denominator;
        a->custom_unit[1] = lv->custom_h_numerator;
        a->custom_unit[2] = lv->custom_v_denominator;
        a->custom_unit[3] = lv->custom_v_numerator;
    }
    if (m & VGI_LA_ZOOM) a->zoom = lv->zoom;
    if (m & VGI_LA_BACKGROUND) a->background_pattern = lv->background_pattern;
    if (m & VGI_LA_ALTERNATE) a->alternate_pattern = lv->alternate_pattern;
    if (m & VGI_LA_SCOPE) a->background_scope = lv->background_scope;
    if (m & VGI_LA_RULERS) a->rulers_shown = lv->rulers_shown;
    if (m & VGI_LA_GUIDES) a->guides_shown = lv->guides_shown;
    if (m & VGI_LA_GRID) a->grid_shown = lv->grid_shown;
    if (m & VGI_LA_SNAP) a->snap = lv->snap;
    if (m & VGI_LA_PAGE_LINES) a->page_lines_shown = lv->page_lines_shown;
    if (m & VGI_LA_FOLLOWS_RESIZE) a->follows_resize = lv->follows_resize;
    if (m & VGI_LA_SCROLL_BARS) a->has_scroll_bars = lv->has_scroll_bars;
    if (m & VGI_LA_SPLIT_H) a->split_h = lv->split_h;
    if (m & VGI_LA_SPLIT_V) a->split_v = lv->split_v;
    if (m & VGI_LA_OVERLAY_FEEDBACK) a->overlay_feedback = lv->overlay_feedback;
    if (m & VGI_LA_OFFSCREEN) a->offscreen = lv->offscreen;
    if (m & VGI_LA_PERSISTENT_IMAGE) a->persistent_image = lv->persistent_image;
    return 0;
}

vg_status vgilf(void) { return 0; }

ui_font *vgilfi(ut_context *tk, int32_t point_size) {
    ui_font_request q{};
    q.mask = 0x6;
    q.face = ui_string{const_cast<char *>("MS Sans Serif"), 13, 0};
    // The request takes hundredths of a point: 9 becomes 900.
    q.size = point_size * 100;
    ui_font *f = uifnmlk(tk, &q, nullptr);
    if (!f) {
        // When the named face is not to be had, a less specific request follows with one mask bit
        // fewer. That may fail too, so the result can be null.
        q.mask = 0x4;
        f = uifnmlk(tk, &q, nullptr);
    }
    return f;
}

// A missing view counts as success, which lets callers scroll rulers and content without testing
// each one first.
vg_status vgilso(ut_context *tk, ui_view *view, int16_t x, int16_t y) {
    if (!view)
        return 0;
    ui_view_attrs a = view_request(0x80);
    a.scroll_x = x;
    a.scroll_y = y;
    return uivrs(tk, view, &a) ? VGI_TOOLKIT_REFUSED : 0;
}

// Children are unmapped, not destroyed, so they can be mapped again. Only direct children are
// visited, and a null view has none.
void vgilcc(ut_context *tk, ui_view *view) {
    for (ui_view *child = view ? uivwgt(tk, view) : nullptr; child; child = uivwgb(tk, child))
        uivwun(tk, child);
}

// Passes the record's content size and scroll origins on to the three views and then to the scroll
// bars. It calculates no page size, so the record must be right beforehand. The extents go first,
// before the origins that refer to them, and any refusal returns before the scroll bars are
// updated.
vg_status vgilzs(ut_context *tk, ui_view *layout) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv)
        return 0;
    if (set_extent(tk, lv->horizontal_ruler, lv->content_width, lv->ruler_width) ||
        set_extent(tk, lv->vertical_ruler, lv->ruler_width, lv->content_height) ||
        set_extent(tk, lv->content, lv->content_width, lv->content_height))
        return VGI_TOOLKIT_REFUSED;
    if (const vg_status s = vgilso(tk, lv->content, horizontal_origin(lv), int16_t(-lv->origin_y)))
        return s;
    if (const vg_status s = vgilso(tk, lv->horizontal_ruler, horizontal_origin(lv), 0))
        return s;
    if (const vg_status s = vgilso(tk, lv->vertical_ruler, 0, int16_t(-lv->origin_y)))
        return s;
    vgilsut(tk, lv);
    return 0;
}

// Places the content view and scroll bars from the sizes in the record, and maps or unmaps the
// rulers. It changes no field, so it can be repeated; callers must set the visible sizes and
// rulers_shown first. Missing children are skipped, since place accepts a null view.
vg_status vgilrd(ut_context *tk, vgi_layout_view *lv) {
    const int16_t rw = lv->ruler_width, vw = lv->visible_width, vh = lv->visible_height;
    // Right to left, the vertical ruler and scroll bar change sides: the scroll bar at the left.
    const bool mirrored = right_to_left(lv->ctx);
    const int16_t sw = lv->scroll_bar_width;
    if (lv->rulers_shown) {
        if (lv->horizontal_ruler)
            uivwmp(tk, lv->horizontal_ruler);
        if (lv->vertical_ruler)
            uivwmp(tk, lv->vertical_ruler);
        // With ruler 24 and 560 by 400 visible, the content stands at 24, 24 here. With hidden
        // rulers it stands at 0, 0 and measures 584 by 424. Mirrored, x is the scroll bar width in
        // both cases, because the bar is then on the left and the ruler on the right.
        if (place(tk, lv->content, mirrored ? sw : rw, rw, vw, vh))
            return VGI_TOOLKIT_REFUSED;
    } else {
        if (lv->horizontal_ruler)
            uivwun(tk, lv->horizontal_ruler);
        if (lv->vertical_ruler)
            uivwun(tk, lv->vertical_ruler);
        if (place(tk, lv->content, mirrored ? sw : 0, 0, vw + rw, vh + rw))
            return VGI_TOOLKIT_REFUSED;
    }
    if (set_extent(tk, lv->content, lv->content_width, lv->content_height))
        return VGI_TOOLKIT_REFUSED;
    if (!lv->has_scroll_bars)
        return 0;
    // Each bar reaches one pixel beyond both ends of its side: with vw + rw at 584, the horizontal
    // bar starts at -1 and is 586 long.
    if (place(tk, lv->horizontal_scroll, mirrored ? sw - 1 : -1, vh + rw, vw + rw + 2, sw) ||
        place(tk, lv->vertical_scroll, mirrored ? 0 : vw + rw, -1, sw, vh + rw + 2))
        return VGI_TOOLKIT_REFUSED;
    return 0;
}

// Gives the pane a new geometry and carries it through to its sizes, scroll position, rulers,
// scroll bars and split boxes. With direct set, the event holds the geometry itself; otherwise it
// holds an old and a new area to scale by. A pane that does not follow resizing ignores both
// kinds. Toolkit refusals on the way do not stop the rest.
vg_status vgilrs(ut_context *tk, vgi_layout_view *lv, ui_event *event, ui_view *view, int direct) {
    if (!lv->follows_resize)
        return 0;
    int32_t x, y, w, h;
    if (direct) {
        // The narrowing to 16 bits restores the sign, so a word of 0xFFFF is read as -1 and not as
        // 65535.
        x = int16_t(event->word[2]);
        y = int16_t(event->word[3]);
        w = int16_t(event->word[4]);
        h = int16_t(event->word[5]);
    } else {
        const int32_t ow = int32_t(event->word[2]), oh = int32_t(event->word[3]);
        const int32_t nw = int32_t(event->word[4]), nh = int32_t(event->word[5]);
        // The creation geometry is scaled by new over old: a pane created 400 wide becomes 500
        // when the area goes from 800 to 1000. An old size of zero would divide by zero, so the
        // creation value is then taken as it is.
        x = ow ? lv->creation_x * nw / ow : lv->creation_x;
        w = ow ? lv->creation_width * nw / ow : lv->creation_width;
        y = oh ? lv->creation_y * nh / oh : lv->creation_y;
        h = oh ? lv->creation_height * nh / oh : lv->creation_height;
    }
    vg_status status = 0;
    merge(status, place(tk, view, x, y, w, h));
    const int16_t sb = lv->has_scroll_bars ? lv->scroll_bar_width : 0;
    // These must be renewed before anything below, since the area, the rulers, the steps and
    // vgilrd are all worked out from them.
    lv->visible_width = int16_t(w - lv->ruler_width - sb);
    lv->visible_height = int16_t(h - lv->ruler_width - sb);
    // This is wider than mirrored: it holds for an enabled record of either layout. The rulers are
    // then given a position as well as a size, because the side they belong on depends on the
    // current layout.
    const bool mirror_enabled = vgil_context(lv) && vgil_context(lv)->direction && (vgil_context(lv)->direction->flags & 1);
    const bool mirrored = right_to_left(vgil_context(lv));
    if (lv->horizontal_ruler) {
        ui_view_attrs a = view_request(mirror_enabled ? 0x14 : 0x10);
        a.width = int16_t(lv->visible_width + 2);
        a.height = int16_t(lv->ruler_width + 1);
        if (mirror_enabled) {
            // The request sets x and y together, so the present y is read first and handed back
            // unchanged.
            ui_view_attrs at = view_request(0x4);
            uivrg(tk, lv->horizontal_ruler, &at);
            a.x = int16_t(mirrored ? lv->scroll_bar_width - 1 : lv->ruler_width);
            a.y = at.y;
        }
        uivrs(tk, lv->horizontal_ruler, &a);
    }
    if (lv->vertical_ruler) {
        ui_view_attrs a = view_request(mirror_enabled ? 0x14 : 0x10);
        a.width = int16_t(lv->ruler_width + 1);
        a.height = int16_t(lv->visible_height + 2);
        if (mirror_enabled) {
            ui_view_attrs at = view_request(0x4);
            uivrg(tk, lv->vertical_ruler, &at);
            a.x = int16_t(mirrored ? lv->scroll_bar_width + lv->visible_width : 0);
            a.y = at.y;
        }
        uivrs(tk, lv->vertical_ruler, &a);
    }
    const int32_t aw = area_width(lv), ah = area_height(lv);
    // A page narrower than the area cannot scroll and goes back to 0. A larger one is pulled back
    // only if the area would run past its end.
    if (lv->page_width < aw) {
        lv->scroll_x = lv->base_x = 0;
        lv->origin_x = 0;
    } else if (lv->scroll_x + aw > lv->page_width) {
        lv->scroll_x = lv->page_width - aw;
        // The base may move here, so the content has to be painted again. With page_width 10000
        // and an area of 584, scroll_x becomes 9416, which splits into base 8192 and origin 1224.
        rebase(lv->scroll_x, lv->base_x, lv->origin_x);
        uivwad(tk, lv->content, nullptr);
    }
    if (lv->page_height < ah) {
        lv->scroll_y = lv->base_y = 0;
        lv->origin_y = 0;
    } else if (lv->scroll_y + ah > lv->page_height) {
        lv->scroll_y = lv->page_height - ah;
        rebase(lv->scroll_y, lv->base_y, lv->origin_y);
        uivwad(tk, lv->content, nullptr);
    }
    set_origins(tk, lv);
    if (lv->has_scroll_bars) {
        lv->line_step_x = int16_t(aw * 10 / 100 > 10 ? aw * 10 / 100 : 10);
        lv->page_step_x = int16_t(aw * 75 / 100 > 10 ? aw * 75 / 100 : 10);
        lv->line_step_y = int16_t(ah * 10 / 100 > 10 ? ah * 10 / 100 : 10);
        lv->page_step_y = int16_t(ah * 75 / 100 > 10 ? ah * 75 / 100 : 10);
        vgilsut(tk, lv);
        // The first round serves the vertical bar, the second the horizontal one. The steps follow
        // the new area by the same tenth and three quarters as at creation.
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            ui_scrollbar_attrs s{};
            s.mask = 0x60;
            s.lineincrement = horizontal ? lv->line_step_x : lv->line_step_y;
            s.pageincrement = horizontal ? lv->page_step_x : lv->page_step_y;
            ui_view *bar = horizontal ? lv->horizontal_scroll : lv->vertical_scroll;
            if (bar) {
                uisbs(tk, bar, &s);
                // The horizontal bar of an enabled right-to-left record keeps its own sense.
                if (!horizontal || !mirror_enabled)
                    uisbn(tk, bar);
            }
        }
        const int16_t cx = int16_t(lv->visible_width + lv->ruler_width), cy = int16_t(lv->visible_height + lv->ruler_width);
        if (lv->split_h && lv->horizontal_split)
            place(tk, lv->horizontal_split, mirrored ? 0 : cx + 6, cy, lv->scroll_bar_width - 6, 6);
        if (lv->split_v && lv->vertical_split)
            place(tk, lv->vertical_split, mirrored ? lv->scroll_bar_width - 6 : cx, cy + 6, 6, lv->scroll_bar_width - 6);
    }
    // Runs after the sizes and scroll state are settled, as it places the children from them; its
    // failure is joined to that of the pane's own placement.
    merge(status, vgilrd(tk, lv));
    // A pane moved in its parent shows its page anew there.
    uivwad(tk, lv->content, nullptr);
    uivwad(tk, lv->horizontal_ruler, nullptr);
    uivwad(tk, lv->vertical_ruler, nullptr);
    return status;
}

// Frees the pane's record with its guides and shown layers, but destroys no views. It serves both
// the destroy event and a creation that failed halfway. The record must exist on entry and must
// not be used afterwards. The layers themselves belong to the drawing and are left alone.
vg_status vgilx(ut_context *, vgi_layout_view *lv) {
    vg_context *ctx = vgil_context(lv);
    auto release = [&](void *p) {
        if (ctx)
            vg_free(ctx, p);
    };
    for (vgi_guide **list : {&lv->horizontal_guides, &lv->vertical_guides})
        while (vgi_guide *g = *list) {
            *list = g->next;
            release(g);
        }
    while (vgi_shown_layer *s = lv->layers) {
        lv->layers = s->next;
        release(s);
    }
    if (ctx)
        vg_free(ctx, lv);
    return 0;
}

// Tells the document view that this pane is now the active one, and opens the layers dialog when
// the pane has no layer to work in. A pane without a document view does nothing.
vg_status vgilfv(ut_context *tk, vgi_layout_view *lv, ui_view *layout) {
    if (!lv->document_view)
        return 0;
    ui_event e{};
    e.word[0] = VGI_EVENT_ACTIVATE_PANE;
    e.word[1] = reinterpret_cast<uintptr_t>(lv->document_view);
    e.word[2] = reinterpret_cast<uintptr_t>(layout);
    send(tk, lv->document_view, e);
    vgi_document *doc = document_of(lv);
    // Looked at only after the event, so a pane chosen during its handling is kept; this one steps
    // in only if there is still none.
    if (doc && !doc->current_pane)
        doc->current_pane = layout;
    if (!doc || lv->active_layer)
        return 0;
    // Nothing can be drawn here until a layer is chosen for this pane in the layers dialog.
    graphics_context *g = vgu_graphics_context(doc->ctx);
    vgi_dialog_support::notice(g, "vgiaalyd");
    return vgibbu(g, "vgi", "vgibly", doc->view, vgibly, VGI_SETTINGS_RECORD_SIZE, nullptr, nullptr, vgvq,
                  &doc->layers_dialog, doc->layers_dialog_open);
}

// Exchanges the two patterns, so a second call restores the first state: background 3 and
// alternate 5 become 5 and 3. Both old values are read into the request before vgils stores
// anything, and vgils also gives the views the new pattern.
vg_status vgiltb(ut_context *tk, ui_view *layout) {
    vgi_layout_view *lv = layout_of(layout);
    if (!lv)
        return 0;
    vgi_layout_attrs a{};
    a.mask = VGI_LA_BACKGROUND | VGI_LA_ALTERNATE;
    a.background_pattern = lv->alternate_pattern;
    a.alternate_pattern = lv->background_pattern;
    return vgils(tk, layout, &a);
}

// Adds a layer to those the pane shows, at the front of the list. A layer already there is
// accepted without a second entry, which is why removing one entry is enough in vgilld. Nothing is
// repainted and active_layer stays as it is.
vg_status vgilli(ut_context *, ui_view *layout, vg_object *layer) {
    vgi_layout_view *lv = layout_of(layout);
    vg_context *ctx = vgil_context(lv);
    if (!lv || !ctx)
        return 0;
    for (vgi_shown_layer *s = lv->layers; s; s = s->next)
        if (s->layer == layer)
            return 0;
    void *node = nullptr;
    if (const vg_status s = vg_alloc(ctx, &node, sizeof(vgi_shown_layer)))
        return s;
    auto *entry = static_cast<vgi_shown_layer *>(node);
    entry->layer = layer;
    entry->next = lv->layers;
    lv->layers = entry;
    return 0;
}

vg_status vgilld(ut_context *, ui_view *layout, vg_object *layer) {
    vgi_layout_view *lv = layout_of(layout);
    vg_context *ctx = vgil_context(lv);
    if (!lv || !ctx)
        return 0;
    // Walks the links rather than the entries, so the first entry is unhooked in the same way as a
    // later one. A layer that is not in the list is no error.
    for (vgi_shown_layer **p = &lv->layers; *p; p = &(*p)->next)
        if ((*p)->layer == layer) {
            vgi_shown_layer *gone = *p;
            *p = gone->next;
            vg_free(ctx, gone);
            break;
        }
    return 0;
}

// Sets only the layer to work in. It does not add the layer to the shown ones, which vgilli does,
// and null is stored like any other value.
vg_status vgilla(ut_context *, ui_view *layout, vg_object *layer) {
    if (vgi_layout_view *lv = layout_of(layout))
        lv->active_layer = layer;
    return 0;
}

// Gives the target pane the source's shown layers in the same order, and then its active layer.
// Both panes need at least one shown layer, or nothing is copied. If an allocation fails, the
// target keeps the layers copied so far and its former active layer.
vg_status vgillc(ut_context *, vg_context *ctx, ui_view *source, ui_view *target) {
    vgi_layout_view *from = layout_of(source), *to = layout_of(target);
    if (!from || !to || !to->layers || !from->layers)
        return 0;
    to->layers->layer = from->layers->layer;
    to->layers->next = nullptr;
    // Appending at the tail keeps the source's order; vgilli, which adds at the front, would
    // reverse it.
    vgi_shown_layer *tail = to->layers;
    for (vgi_shown_layer *s = from->layers->next; s; s = s->next) {
        void *node = nullptr;
        if (const vg_status st = vg_alloc(ctx, &node, sizeof(vgi_shown_layer)))
            return st;
        auto *entry = static_cast<vgi_shown_layer *>(node);
        entry->layer = s->layer;
        entry->next = nullptr;
        tail->next = entry;
        tail = entry;
    }
    to->active_layer = from->active_layer;
    return 0;
}

// Compares layer pointers, not contents. A missing pane shows no layer and gives 0.
int vgillr(ut_context *, ui_view *layout, vg_object *layer) {
    vgi_layout_view *lv = layout_of(layout);
    for (vgi_shown_layer *s = lv ? lv->layers : nullptr; s; s = s->next)
        if (s->layer == layer)
            return 1;
    return 0;
}

// Dispatches the pane's events. Resize errors are collected in status and go to the context's
// error hook at the end; the return value is 0 in every case, so it tells the caller nothing about
// success.
int vgilie(ut_context *tk, ui_view *view, void *record, ui_event *event) {
    auto *lv = static_cast<vgi_layout_view *>(record);
    if (!lv)
        return 0;
    const uint32_t code = uint32_t(event->word[0]);
    vg_status status = 0;
    switch (code) {
    case UIEV_DESTROY:
        // The record is freed by this call, so the function must leave at once and not reach the
        // error report below, which reads it.
        vgilx(tk, lv);
        return 0;
    case VGI_EVENT_AREA_RESIZED:
        status = vgilrs(tk, lv, event, view, 0);
        break;
    case VGI_EVENT_SET_GEOMETRY:
        status = vgilrs(tk, lv, event, view, 1);
        break;
    case VGI_EVENT_PAGE_CHANGED:
        // The new page size comes first, because the right-to-left start position and the extents
        // below are taken from it. The old scroll position means nothing on a changed page and is
        // dropped.
        recompute_page(lv);
        lv->scroll_x = lv->scroll_y = lv->base_x = lv->base_y = 0;
        lv->origin_x = lv->origin_y = 0;
        if (right_to_left(vgil_context(lv))) {
            // The page starts again at its right edge.
            lv->base_x = lv->page_width - lv->content_width;
            lv->scroll_x = lv->page_width > lv->visible_width ? lv->page_width - lv->visible_width : 0;
            lv->origin_x = int16_t(lv->scroll_x - lv->base_x);
            // Must follow the change of base_x: in the example above the mirror width becomes
            // 10000 less twice 1808, which is 6384.
            follow_mirror(lv);
        }
        set_origins(tk, lv);
        set_extent(tk, lv->horizontal_ruler, lv->content_width, lv->ruler_width);
        set_extent(tk, lv->vertical_ruler, lv->ruler_width, lv->content_height);
        set_extent(tk, lv->content, lv->content_width, lv->content_height);
        uivwad(tk, lv->content, nullptr);
        uivwad(tk, lv->horizontal_ruler, nullptr);
        uivwad(tk, lv->vertical_ruler, nullptr);
        vgilsut(tk, lv);
        break;
    case UIEV_KEY:
        // The pane has the keyboard focus; its document moves the selection.
        if (lv->document_view) {
            // The event goes on as a copy, because its view word has to name the document view
            // while the sender's record keeps its own. Only word 7 is carried back from the copy.
            ui_event key = *event;
            key.word[1] = reinterpret_cast<uintptr_t>(lv->document_view);
            uiedvw(tk, lv->document_view, &key);
            event->word[7] = key.word[7];
        }
        break;
    default:
        // Events whose code has the 0x8000 bit set are handed to the content view in the same
        // record, so the pane needs no case for each of them. Other unknown codes are ignored, as
        // are these while there is no content view.
        if (code >= 0x8000 && (code & 0x8000) && lv->content)
            uiedvw(tk, lv->content, event);
        break;
    }
    vg_context *ctx = vgil_context(lv);
    if (status && ctx && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
    return 0;
}

} // extern "C"
