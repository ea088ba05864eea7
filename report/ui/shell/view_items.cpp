// The ruler items of an editor window: the views a layout editor and the OLE container tell
// where an object lies. They are the current pane's horizontal and vertical rulers; the two
// further items of four that a window may have are absent in these editors.
//
// Entry points: gob_update_view_item, gob_reset_view_items, gob_get_object_geometry,
// gob_set_ruler_items.
#include <algorithm>

#include "ymbsh.h"

#include "editor_classes.h"
#include "kolvane_drawing.h"
#include "vgi_document.h"

namespace {

constexpr int32_t kUnitsPerInch = 8192;
constexpr uint32_t kRulerValues = 32769;

struct ruler_items {
    ui_view *item[4];
    int16_t zoom;
};

ui_view *find_document_view(ut_context *tk, ui_view *view, ui_view_class *cls)
{
    for (ui_view *child = view ? uivwgz(tk, view) : nullptr; child; child = uivwga(tk, child)) {
        if (uivwgc(tk, child) == cls)
            return child;
        if (ui_view *below = find_document_view(tk, child, cls))
            return below;
    }
    return nullptr;
}

ruler_items items_of(ut_context *tk, ui_window *window)
{
    ruler_items r{};
    // The graphics editor's own look-up finds the document the layout editor carries after its
    // window's views; the designer's document view lies deeper, in its form's pane.
    vgi_document *doc = window ? vgidgew(tk, window) : nullptr;
    if (ui_view *view = window && !doc ? find_document_view(tk, uiwnzContentView(window), vgidt(tk)) : nullptr)
        doc = static_cast<vgi_document *>(uivrgi(view));
    auto *pane = doc && doc->current_pane ? static_cast<vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
    if (pane) {
        r.item[0] = pane->horizontal_ruler;
        r.item[1] = pane->vertical_ruler;
        r.zoom = pane->zoom;
    }
    return r;
}

void send(ut_context *tk, ui_view *item, uint32_t code, const int32_t rect[4])
{
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(item);
    for (int i = 0; i < 4; ++i)
        e.word[2 + i] = uintptr_t(uint32_t(rect[i]));
    uiedvw(tk, item, &e);
}

// Drawing units to the item's view: the screen's resolution at the item's zoom (each step
// doubles).
int32_t to_view(int32_t units, int32_t resolution, int16_t zoom)
{
    int64_t v = int64_t(units) * resolution / kUnitsPerInch;
    if (zoom > 0)
        v <<= std::min<int16_t>(zoom, 16);
    else if (zoom < 0)
        v >>= std::min<int16_t>(int16_t(-zoom), 16);
    return int32_t(std::clamp<int64_t>(v, -32768, 32767));
}

// The outer box of an object after its bounding-box slot has brought it up to date: the union
// of what it was and what it is.
vg_rect outer_box(vg_context *ctx, vg_object *o)
{
    const vg_rect before = o->drawn;
    if (const vg_class &c = ctx->util.classes[o->cls]; c.bb)
        c.bb(ctx, o, 2);
    const vg_rect after = o->drawn;
    return vg_rect{std::min(before.x, after.x), std::min(before.y, after.y), std::max(before.width, after.width),
                   std::max(before.height, after.height)};
}

}  // namespace

void gob_reset_view_items(vg_context *ctx, const vg_rect *rect, ui_window *window)
{
    ut_context *tk = ctx->util.toolkit;
    const ruler_items r = items_of(tk, window);
    const int32_t words[4] = {rect ? rect->x : 0, rect ? rect->y : 0, rect ? rect->width : 0,
                              rect ? rect->height : 0};
    for (ui_view *item : r.item)
        if (item)
            send(tk, item, kRulerValues, words);
}

void gob_set_ruler_items(vg_context *ctx, const vg_rect *rect, ui_window *window, int32_t page, int32_t damage)
{
    ut_context *tk = ctx->util.toolkit;
    const ruler_items r = items_of(tk, window);
    vg_rect shown = rect ? *rect : vg_rect{};
    if (page && rect) {
        // The page the shell took from the printer stands in for the rectangle. The display's
        // context opens the field class's record, which knows the run.
        run_context *rc = reinterpret_cast<ymbff_editor *>(ctx)->rc;
        if (const shell_record *shell = rc ? rc->ui_shell : nullptr)
            shown = vg_rect{shell->page_frame[0], shell->page_frame[1], shell->page_frame[2], shell->page_frame[3]};
    }
    ui_surface_info screen{};
    screen.mask = 0x40;
    uisfg(tk, nullptr, &screen);
    const int32_t resolution = screen.x_resolution > 0 ? screen.x_resolution : 96;
    for (ui_view *item : r.item) {
        if (!item)
            continue;
        const bool began = uivwdb(tk, item) == 0;
        if (!rect) {
            uivwad(tk, item, nullptr);
        } else {
            if (!damage) {
                const ui_rect area{int16_t(to_view(shown.x, resolution, r.zoom)),
                                   int16_t(to_view(shown.y, resolution, r.zoom)),
                                   int16_t(to_view(shown.width, resolution, r.zoom)),
                                   int16_t(to_view(shown.height, resolution, r.zoom))};
                uivwad(tk, item, &area);
            }
            if (page) {
                const int32_t words[4] = {int16_t(shown.x), int16_t(shown.y), int16_t(shown.width),
                                          int16_t(shown.height)};
                send(tk, item, UIEV_EXPOSE, words);
            } else {
                const int32_t words[4] = {shown.x, shown.y, shown.width, shown.height};
                send(tk, item, kRulerValues, words);
            }
        }
        if (began)
            uivwde(tk);
    }
}

void gob_update_view_item(vg_context *ctx, vg_object *o, ui_window *window)
{
    if (!o) {
        gob_set_ruler_items(ctx, nullptr, window, 0, 0);
        return;
    }
    const vg_rect box = outer_box(ctx, o);
    gob_reset_view_items(ctx, &box, window);
}

void gob_get_object_geometry(vg_context *ctx, vg_object *o, ui_window *window, int32_t page, int32_t inner,
                             int32_t damage)
{
    if (!o) {
        gob_set_ruler_items(ctx, nullptr, window, page, damage);
        return;
    }
    vg_rect box{};
    if (inner) {
        if (const vg_class &c = ctx->util.classes[o->cls]; c.bb)
            c.bb(ctx, o, 1);
        box = o->geometric;
        // The line's width is outside the geometry the OLE container places.
        const bool shape = (o->cls >= VG_CLASS_ARC && o->cls <= VG_CLASS_RECTANGLE) || o->cls == GOB_EDITOR_CLASS_YMBFF;
        const int32_t lw = shape ? reinterpret_cast<vg_shape *>(o)->line_width : 0;
        box.x += (lw + 1) / 2;
        box.y += (lw + 1) / 2;
        box.width -= lw;
        box.height -= lw;
    } else {
        box = outer_box(ctx, o);
    }
    gob_set_ruler_items(ctx, &box, window, page, damage);
}
