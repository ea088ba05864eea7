// Outliner painting: the expose of one pane, the walk over the nodes that meet the damaged
// area, the default painting of a node (row frames, highlight, expand boxes, icons, texts,
// item separators) and the connector lines between a node and its linked node.
//
// Entry points: vuskrd, vuskglk, vuskpc, vuskeip, vuskedp.
//
// An expose is painted into the outliner's pixmap and copied to the pane in one piece, so that
// a class painting its own nodes never shows half a frame.
//
// The expand boxes are drawn from the pictures their icons show (a box with a minus or plus,
// the coloured dots and signs), in the box size the layout gives them.
#include "outliner_internal.h"

#include "win.h"

#include <algorithm>
#include <cstring>

namespace vusk {
namespace {

struct pane_geometry {
    int32_t x, y, visible_width, visible_height;
};

bool meets(const vusk_rect &a, const vusk_rect &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool meets_rows(const vusk_rect &a, const vusk_rect &b) { return a.y < b.y + b.height && b.y < a.y + a.height; }

void line(ut_context *context, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    uiolin(context, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
}

// The toolkit's filled rectangles include their far edges: one less each way covers w by h.
void fill(ut_context *context, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return;
    ui_rect r{int16_t(x), int16_t(y), int16_t(w - 1), int16_t(h - 1)};
    uiofrt(context, &r);
}

int32_t colour(ut_context *context, uint16_t r, uint16_t g, uint16_t b) { return uiwsfc(context, r, g, b); }

// The expand box of a node in its state: box look a framed minus, plus or empty box; kind 6
// a minus or plus in a grey square; otherwise a teal (navy for 0x80, red for 0x100) dot,
// minus or plus, and a grey plus for a leaf.
void draw_box(ut_context *context, vusk_outliner *o, vusk_node *n, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const uint8_t state = vuskngs(context, o->view, n);
    const int32_t cx = x + w / 2, cy = y + h / 2;
    auto minus = [&] { line(context, x + 2, cy, x + w - 3, cy); };
    auto plus = [&] {
        minus();
        line(context, cx, y + 2, cx, y + h - 3);
    };
    if (o->flags & OF_BOX_LOOK) {
        uigrsf(context, o->grey);
        line(context, x, y, x + w - 1, y);
        line(context, x + w - 1, y, x + w - 1, y + h - 1);
        line(context, x + w - 1, y + h - 1, x, y + h - 1);
        line(context, x, y + h - 1, x, y);
        uigrsf(context, o->foreground);
        if (state == 1)
            minus();
        else if (state == 2)
            plus();
        return;
    }
    if (o->kind == 6) {
        uigrsf(context, o->grey);
        fill(context, x, y, w, h);
        uigrsf(context, o->foreground);
        if (state == 1)
            minus();
        else
            plus();
        return;
    }
    int32_t ink = colour(context, 0, 0x8080, 0x8080);
    if (n->state & 0x80)
        ink = colour(context, 0, 0, 0x8080);
    else if (n->state & 0x100)
        ink = colour(context, 0xFFFF, 0, 0);
    uigrsf(context, ink);
    switch (state) {
    case 1: minus(); break;
    case 2: plus(); break;
    case 3:
        uigrsf(context, colour(context, 0x8080, 0x8080, 0x8080));
        plus();
        break;
    default: fill(context, cx - 1, cy - 1, 3, 3); break;
    }
}

const vusk_item *first_item(const vusk_node *n, bool box)
{
    for (int32_t i = 0; i < n->item_count; ++i) {
        const vusk_item &it = n->items[i];
        if ((it.kind == 3) == box && (box || (it.flags & 0x1)))
            return &it;
    }
    return nullptr;
}

void send_paint(ut_context *context, vusk_outliner *o, vusk_node *n, bool highlighted, pane_geometry *g)
{
    const vusk_pane &p = o->panes[o->current_pane];
    intptr_t params[7] = {reinterpret_cast<intptr_t>(&n->bounds), n->item_count, reinterpret_cast<intptr_t>(n->items),
                          p.base_x + p.origin_x, p.base_y + p.origin_y, reinterpret_cast<intptr_t>(g),
                          highlighted ? 1 : 0};
    int32_t answer = 0;
    dispatch(context, o, VUSK_PAINT, n, 0, 0, 0, nullptr, 0, 1, &answer, params, 7);
}

void send_link(ut_context *context, vusk_outliner *o, vusk_node *n, vusk_node *linked, bool highlighted,
               pane_geometry *g)
{
    const vusk_pane &p = o->panes[o->current_pane];
    intptr_t params[7] = {reinterpret_cast<intptr_t>(&n->bounds), p.base_x + p.origin_x, p.base_y + p.origin_y,
                          reinterpret_cast<intptr_t>(g), reinterpret_cast<intptr_t>(linked),
                          reinterpret_cast<intptr_t>(&linked->bounds), highlighted ? 1 : 0};
    int32_t answer = 0;
    dispatch(context, o, VUSK_LINK, n, 0, 0, 0, nullptr, 0, 1, &answer, params, 7);
}

void paint_subtree(ut_context *context, vusk_outliner *o, vusk_node *n, int level, bool parent_hl,
                   const vusk_rect &clip, pane_geometry *g)
{
    if (!n || (o->displaylevel != 255 && level >= o->displaylevel))
        return;
    bool hl = n->selected || (parent_hl && o->hlrecurive == 1);
    if (o->editing && o->edited_node == n && o->kind != 6 && o->kind != 7)
        hl = false;
    const bool hidden = n->state & 0x2;
    const bool rows = o->kind == 6 || o->kind == 7;
    const uint32_t generation = o->generation;
    if (!hidden && (rows ? meets_rows(n->bounds, clip) : meets(n->bounds, clip)))
        send_paint(context, o, n, hl, g);
    if (generation != o->generation)
        return;   // a class freed nodes while painting: the walk's place is gone
    if (vusk_node *linked = vuskglk(context, o, n); linked && !hidden) {
        vusk_rect both;
        vuskurn(&both, &n->bounds, &linked->bounds);
        if (meets(n->bounds, clip) || meets(both, clip))
            send_link(context, o, n, linked, hl, g);
        if (generation != o->generation)
            return;
    }
    if ((n->state & 0x1) && (!hidden || n == o->root)) {
        // the box chart's blocks are evened out after they were measured: always walk them
        const bool walk = list_kind(o) ? meets_rows(n->subtree, clip) : o->kind == 5 || meets(n->subtree, clip);
        if (walk)
            for (vusk_node *c = n->first_child; c;) {
                vusk_node *next = c->next;
                paint_subtree(context, o, c, level + 1, hl, clip, g);
                if (generation != o->generation)
                    return;
                c = next;
            }
    }
}

}  // namespace

void expose_pane(ut_context *context, vusk_outliner *o, int pane, const ui_rect *damage)
{
    const int saved = o->current_pane;
    o->current_pane = pane;
    vuskeup(context, o, pane);
    const vusk_pane &p = o->panes[pane];
    vuskeip(context, o, pane, damage);
    const int32_t dx = p.base_x + p.origin_x, dy = p.base_y + p.origin_y;
    const vusk_rect clip{damage->x - dx, damage->y - dy, damage->width, damage->height};
    vuskrd(context, o, o->root, 0, 0, &clip);
    vuskedp(context, o, pane, damage);
    vuskdc(context, o, o->selection_head, 0);
    o->current_pane = std::min(saved, o->pane_count - 1);
}

namespace {

// The open edit's field stands over the item and shows its text; the old text painted beneath
// would show wherever its letters reach past the field (a descender on the row's frame).
bool under_editor(const vusk_outliner *o, const vusk_node *n, int32_t item)
{
    return o->editing && o->edited_node == n && o->edited_item == item && !(o->flags & OF_EDIT_LEFT);
}

}  // namespace

void default_paint(ut_context *context, vusk_outliner *o, vusk_event *e)
{
    vusk_node *n = e->node;
    if (!n)
        return;
    const vusk_pane &p = o->panes[o->current_pane];
    const int32_t dx = p.base_x + p.origin_x, dy = p.base_y + p.origin_y;
    const bool hl = e->param[6] != 0;
    const vusk_font &font = o->fonts[n->font_index & 1];
    const int32_t grey = o->grey >= 0 ? o->grey : colour(context, 0x8080, 0x8080, 0x8080);
    const bool rows = o->kind == 6 || o->kind == 7;
    const int32_t top = n->bounds.y + dy, height = n->bounds.height;
    if (rows) {
        if (!hl || (o->kind == 7 && o->editing)) {
            uigrsf(context, grey);
            line(context, 0, top + height - 1, p.visible_width, top + height - 1);
        } else {
            uigrsf(context, o->foreground);
            fill(context, 0, top, p.visible_width, height);
            uigrsf(context, o->white >= 0 ? o->white : colour(context, 0xFFFF, 0xFFFF, 0xFFFF));
            line(context, 0, top, p.visible_width - 1, top);
            uigrsf(context, grey);
            line(context, 0, top + height - 1, p.visible_width - 1, top + height - 1);
            line(context, p.visible_width - 1, top, p.visible_width - 1, top + height - 1);
        }
    }
    int16_t unclipped[4];
    uigrgc(context, unclipped);
    for (int32_t i = 0; i < n->item_count; ++i) {
        const vusk_item &it = n->items[i];
        if (!(it.flags & 0x1) && it.kind != 3)
            continue;
        const int32_t x = it.x + dx, y = it.y + dy;
        // An item draws within its own rectangle: a letter reaching past the font's line (a hook
        // over a capital) stops there instead of breaking the frame of its row or the next.
        const int16_t inside[4] = {int16_t(x), int16_t(y), int16_t(it.width), int16_t(it.height)};
        uigrsc(context, inside);
        if (it.kind == 3 && (it.flags & 0x1)) {
            draw_box(context, o, n, x, y, it.width, it.height);
        } else if (it.kind == 2) {
            vusk_superclass *s = n->node_class ? n->node_class->superclass : nullptr;
            if (vusk_icon *icon = vusksgi(context, o->view, s, it.value))
                uioic(context, &icon->name, int16_t(x), int16_t(y));
        } else if (it.kind == 1 && it.text.text && !under_editor(o, n, i)) {
            const int32_t length = it.text.length >= 0 ? it.text.length : int32_t(std::strlen(it.text.text));
            uigrsf(context, rows && hl ? o->background : o->foreground);
            // -1: the text as measured; a width would justify it, and 0 would close its blanks up
            uiotx(context, it.text.text, length, font.font, int16_t(x), int16_t(y + font.ascent), -1);
        }
        uigrsc(context, unclipped);
        if (it.flags & 0x100) {
            uigrsf(context, grey);
            line(context, x + it.extent, top, x + it.extent, top + height - 1);
        }
        if (!rows && hl && (it.flags & 0x80)) {
            // the highlight inverts what lies under the item, two pixels wider each side
            const int32_t mode = uigrgt(context);
            uigrsf(context, colour(context, 0, 0, 0));
            uigrst(context, 64);
            fill(context, x - 2, top, it.width + 4, height);
            uigrst(context, mode);
        }
    }
    uigrsf(context, o->foreground);
}

void default_link(ut_context *context, vusk_outliner *o, vusk_event *e)
{
    vusk_node *n = e->node;
    auto *linked = reinterpret_cast<vusk_node *>(e->param[4]);
    if (!n || !linked)
        return;
    const vusk_item *box = first_item(n, true);
    if (!box || !(box->flags & 0x1))
        return;
    const vusk_pane &p = o->panes[o->current_pane];
    const int32_t dx = p.base_x + p.origin_x, dy = p.base_y + p.origin_y;
    const int32_t cx = box->x + box->width / 2 + dx, y0 = box->y + box->height / 2 + dy;
    const bool has_state = vuskngs(context, o->view, n) != 0;
    const int32_t h_start = has_state ? box->x + box->width + dx : cx + 1;
    const int32_t v_end = box->y + dy - 1;
    const vusk_item *text = first_item(n, false);
    const int32_t h_end = text ? text->x + dx - 2 : h_start;
    const vusk_item *target = linked == n->parent ? first_item(linked, false) : first_item(linked, true);
    if (!target)
        return;
    const bool target_state = vuskngs(context, o->view, linked) != 0;
    const int32_t v_start = target_state && (target->flags & 0x1) ? target->y + target->height + dy
                                                                   : target->y + target->height / 2 + dy + 1;
    const int32_t grey = o->grey >= 0 ? o->grey : colour(context, 0x8080, 0x8080, 0x8080);
    uigrsf(context, grey);
    uigrsd(context, o->look == 3 ? 1 : 2);
    if (!(n->state & 0x2))
        line(context, cx, v_start, cx, v_end);
    line(context, h_start, y0, h_end, y0);
    uigrsd(context, 1);
    uigrsf(context, o->foreground);
}

}  // namespace vusk

using namespace vusk;

extern "C" {

void vuskrd(ut_context *context, vusk_outliner *o, vusk_node *node, int level, int parent_highlighted,
            const vusk_rect *clip)
{
    if (!o || !clip || o->pane_count == 0)
        return;
    const vusk_pane &p = o->panes[o->current_pane];
    pane_geometry g{p.content_x, p.content_y, p.visible_width, p.visible_height};
    paint_subtree(context, o, node, level, parent_highlighted != 0, *clip, &g);
}

int vuskpc(ut_context *context, vusk_outliner *o)
{
    int16_t width = 0, height = 0;
    for (int i = 0; i < o->pane_count; ++i) {
        width = std::max(width, o->panes[i].visible_width);
        height = std::max(height, o->panes[i].visible_height);
    }
    if (o->pixmap) {
        ui_pixmap_request size{};
        size.mask = 0x1;
        uipmg(context, o->pixmap, &size);
        if (size.width < width || size.height < height) {
            uipmd(context, o->pixmap);
            o->pixmap = nullptr;
        }
    }
    if (!o->pixmap) {
        ui_pixmap_request made{0x1, int16_t(width ? width : 100), int16_t(height ? height : 100), nullptr, nullptr};
        o->pixmap = uipmc(context, &made);
    }
    return o->pixmap ? 0 : 1;
}

// Begins painting a pane's damage off screen (on the pane itself when no pixmap can be had).
void vuskeip(ut_context *context, vusk_outliner *o, int, const ui_rect *damage)
{
    // the pane's own drawing, begun for the expose, gives way to the pixmap's
    if (o->pixmap && uivwde(context) == 0 && uisfdb(context, o->pixmap) == 0)
        o->painting_offscreen = 1;
    uigrsf(context, o->foreground);
    uigrsb(context, o->background);
    uigrsf(context, o->background);
    ui_rect r{damage->x, damage->y, int16_t(damage->width - 1), int16_t(damage->height - 1)};
    uiofrt(context, &r);
    uigrsf(context, o->foreground);
}

// Ends the off-screen painting and copies the damaged part onto the pane's content view.
void vuskedp(ut_context *context, vusk_outliner *o, int pane, const ui_rect *damage)
{
    if (!o->painting_offscreen)
        return;
    uisfde(context);
    o->painting_offscreen = 0;
    if (uivwdb(context, o->panes[pane].content) != 0)
        return;
    const ui_point at{damage->x, damage->y};
    uiopm(context, o->pixmap, damage, &at);
    // The picture covers the editors standing over the pane: while an edit is open they draw
    // themselves again on top of it, so that a row repainted under its field keeps showing the
    // text being edited.
    if (!o->editing)
        return;
    const vusk_pane &p = o->panes[pane];
    for (ui_view *editor : {p.field, p.poplist, p.combo, p.button})
        if (editor)
            if (auto *system = static_cast<win_window *>(ui0mgvh(context, editor)); system && win_is_visible(system))
                win_invalidate(system);
}

vusk_node *vuskglk(ut_context *, vusk_outliner *o, vusk_node *n)
{
    if (!n)
        return nullptr;
    auto previous_shown = [](vusk_node *m) {
        for (vusk_node *s = m->previous; s; s = s->previous)
            if (!(s->state & 0x2))
                return s;
        return static_cast<vusk_node *>(nullptr);
    };
    if (o->flags & OF_BOX_LOOK) {
        vusk_node *s = previous_shown(n);
        return s ? s : n->parent;
    }
    switch (o->kind) {
    case 5: return previous_shown(n);
    case 1: case 2: case 3: return n->parent;
    default: return nullptr;
    }
}

}  // extern "C"
