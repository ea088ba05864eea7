// What only the layout editor draws around an object: the pen on the window's surface, the
// object's outline, its name above it, the comment marker, a field's text clipped to its box,
// and the room these decorations take, so that a repaint of the object covers them.
#include <algorithm>
#include <string>

#include "layout_editor.h"

#include "definition.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"

namespace {

ut_context *toolkit_of(vg_context *ctx) { return ctx->util.toolkit; }

// Copies the name out while the handle is locked, so the string stays valid after the unlock. A
// failed lock gives an empty string, which lh_draw_object_name takes as nothing to draw.
std::string name_of(run_context *rc, defhandle *d)
{
    std::string name;
    if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, d))) {
        name = defmem_text(rc, h->name);
        defmem_unlock(rc, d);
    }
    return name;
}

// An error already pending is left in place, so the first failure is the one kept. The status is
// still returned to the caller, even when rc is null.
vg_status toolkit_failure(run_context *rc, int status)
{
    if (status != 0 && rc && !(rc->pending_flags & ERR_PENDING_SET)) {
        err_set_pending(rc, 2, uint32_t(status));
        err_report_pending(rc);
    }
    return status ? uint32_t(status) : 0;
}

// Keeps a far-off coordinate at the edge of the 16-bit range: 40000 becomes 32767, where a plain
// cast would wrap it to -25536.
int16_t clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

}  // namespace

// A zero pattern leaves the current one untouched; the two colours are set either way.
vg_status lh_set_pen_color(vg_context *ctx, int32_t pattern, int32_t foreground, int32_t background)
{
    ut_context *tk = toolkit_of(ctx);
    if (!tk)
        return 0;
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    if (pattern)
        uigrsp(tk, &solid);
    uigrsf(tk, foreground);
    uigrsb(tk, background);
    return 0;
}

vg_status lh_draw_object(run_context *, vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *,
                         ui_view *)
{
    lay_editor *e = lay_editor_of(ctx);
    ut_context *tk = toolkit_of(ctx);
    if (!e || !tk || !o)
        return 0;
    // The decorations are drawn in the window's foreground on its background, one pixel wide
    // and solid, whatever the object's own line looked like.
    lh_set_pen_color(ctx, 1, int32_t(e->pixels[0]), int32_t(e->pixels[1]));
    uigrsw(tk, 1);
    uigrst(tk, 1);
    return 0;
}

vg_status lh_draw_rubber_rect(run_context *, vg_context *ctx, vg_object *o, const vg_view_transform *t)
{
    return vguirt(&ctx->util, &o->geometric, t);
}

vg_status lh_draw_object_name(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                              ui_font *font, defhandle *definition)
{
    ut_context *tk = toolkit_of(ctx);
    if (!tk || !definition)
        return 0;
    const std::string name = name_of(rc, definition);
    if (name.empty())
        return 0;
    // The name starts five eighths across the object: x 1000 and width 800 give 1500.
    // lh_draw_text_field uses the same fraction to reserve room, so the two must change together.
    const vg_point anchor{o->geometric.x + o->geometric.width * 5 / 8, o->geometric.y - 200};
    vg_point view{};
    vgucpt(t, &anchor, &view, 1);
    const int status = uiotx(tk, name.c_str(), int32_t(name.size()), font, clamp16(view.x), clamp16(view.y), -1);
    return toolkit_failure(rc, status);
}

vg_status lh_draw_comment_marker(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                                 defhandle *definition)
{
    if (!definition)
        return 0;
    // The comment handle is read from the locked header, so the definition stays locked until the
    // comment has been examined and released.
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, definition));
    if (!h)
        return 0;
    bool has_comment = false;
    if (h->comment) {
        if (auto *c = static_cast<defobj_text *>(defmem_lock(rc, h->comment))) {
            has_comment = !defmem_text(rc, c->text).empty();
            defmem_unlock(rc, h->comment);
        }
    }
    defmem_unlock(rc, definition);
    if (!has_comment)
        return 0;
    // A speech balloon at a quarter of the object's width, on its top edge.
    const int32_t x = o->geometric.x, y = o->geometric.y, c = x + o->geometric.width / 4;
    // The tail's box is the exact extent of its three points. With x 1000 and width 1600, c is
    // 1400 and the box runs from 1100 to 1700.
    const vg_point tail[3] = {{c - 100, y}, {c - 300, y + 400}, {c + 300, y}};
    vg_rect box{c - 300, y, 600, 400};
    vg_status s = vguifp(&ctx->util, tail, 3, &box, t);
    vg_arc outer{};
    outer.rect = {c - 400, y - 400, 800, 533};
    vguifa(&ctx->util, &outer, t);
    // The inner arc, inset 100 units on each side of the outer one, is drawn with setting 2;
    // setting 1, which lh_draw_object chose, is then put back for later drawing.
    uigrst(toolkit_of(ctx), 2);
    vg_arc inner{};
    inner.rect = {c - 300, y - 300, 600, 333};
    vguifa(&ctx->util, &inner, t);
    uigrst(toolkit_of(ctx), 1);
    return s;
}

vg_status lh_draw_text(run_context *rc, vg_context *ctx, vg_object *o, const vg_rect *clip, const char *text,
                       uint32_t alignment, int32_t direction, ui_font *font, int32_t, const vg_view_transform *t)
{
    ut_context *tk = toolkit_of(ctx);
    if (!tk || !text || !*text)
        return 0;
    if (!font)
        font = static_cast<ui_font *>(ctx->default_font);
    // The text stays inside both the object and the clip rectangle.
    const vg_rect &b = o->geometric;
    const int32_t x1 = std::max(b.x, clip->x), y1 = std::max(b.y, clip->y);
    const int32_t x2 = std::min(b.x + b.width, clip->x + clip->width);
    const int32_t y2 = std::min(b.y + b.height, clip->y + clip->height);
    // Without an overlap the differences go negative, so they are raised to zero and the clip area
    // is empty.
    const vg_rect clipped{x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
    vg_rect vb{}, vc{};
    vgucrt(t, &b, &vb);
    vgucrt(t, &clipped, &vc);
    // Leaves four pixels free at each side. The test keeps the width from going negative: 8
    // becomes 0. The clip area is not narrowed.
    if (vb.width > 7) {
        vb.x += 4;
        vb.width -= 8;
    }
    // With no explicit alignment bit, direction 2 aligns right and others left; bit 0x8 swaps the
    // two.
    if (!(alignment & 0x70))
        alignment |= (alignment & 0x8) ? (direction == 2 ? 0x10 : 0x20) : (direction == 2 ? 0x20 : 0x10);
    const int32_t length = int32_t(std::char_traits<char>::length(text));
    const int32_t width = uitxma(tk, text, length, font, 0, direction == 2 ? 2 : 1);
    int32_t x = vb.x;
    // Text that fills or exceeds the box starts at its left edge. With vb.x 10, vb.width 100 and
    // text 40 wide, right alignment gives 70 and centring 40.
    if ((alignment & 0x20) && width < vb.width)
        x = vb.x + vb.width - width;
    else if ((alignment & 0x40) && width < vb.width)
        x = vb.x + (vb.width - width) / 2;
    ui_font_metrics m{};
    m.mask = 64;
    uifngm(tk, font, &m);
    const int32_t baseline = (m.line_spacing + vb.height) / 2 + vb.y;
    int16_t saved[4];
    // The previous clip is restored before the status is examined, so a failed draw does not leave
    // it narrowed.
    uigrgc(tk, saved);
    const int16_t area[4] = {clamp16(vc.x), clamp16(vc.y), clamp16(vc.width), clamp16(vc.height)};
    uigrsc(tk, area);
    const int status = uiotx(tk, text, length, font, clamp16(x), clamp16(baseline), -1);
    uigrsc(tk, saved);
    return toolkit_failure(rc, status);
}

// Enlarges bounds in place and draws nothing; a second call on the same rectangle would enlarge it
// again.
vg_status lh_draw_text_field(run_context *rc, vg_context *ctx, vg_rect *bounds, defhandle *definition,
                             uint32_t settings, ui_font *font)
{
    int32_t label_width = 0, label_height = 0;
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, definition));
    const bool field = h && h->kind == DEFK_FIELD;
    const std::string name = h ? defmem_text(rc, h->name) : std::string();
    if (h)
        defmem_unlock(rc, definition);
    ut_context *tk = toolkit_of(ctx);
    if (!field && (settings & 0x100) && tk && font && !name.empty()) {
        ui_extent extent{};
        uitxme(tk, name.c_str(), int32_t(name.size()), font, 0, 1, -1, &extent);
        ui_font_metrics m{};
        m.mask = 64;
        uifngm(tk, font, &m);
        // View pixels to drawing units at the context's resolution.
        const int32_t dpi = ctx->dpi_x > 0 ? ctx->dpi_x : 96;
        // There are 8192 drawing units to the inch: a 92-pixel name plus 4 spare pixels at 96 dpi
        // gives 8192.
        label_width = (extent.width + 4) * 8192 / dpi;
        label_height = m.line_spacing * 8192 / dpi;
    }
    // The minimum of 400 covers the comment marker, which rises 400 above the object; a label adds
    // its height to the 200-unit gap beneath it.
    const int32_t f = std::max(label_height + 200, 400);
    const int32_t old_width = bounds->width;
    bounds->y -= f;
    bounds->x -= 400;
    // The right edge must clear both the 400 margin and the name's end. Width 1600 and label 2000
    // give 3400, which from x - 400 ends at x + 3000, exactly 1000 + 2000.
    bounds->width = std::max(old_width + 400, label_width + old_width * 5 / 8) + 400;
    bounds->height += f + 400;
    return 0;
}
