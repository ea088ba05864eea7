// The text object's bridges to plain text that the editor uses: a create record built from a
// buffer with the context's defaults, import of a text file as a new text, export of the
// selected text, and the stock re-wrap hook. The editor's own parts (file choice, alerts, the
// undoable create command, the text tool's layout) are reached through the context's editor
// calls.
#include <cstring>
#include <vector>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

void selected_below(vg_object *o, std::vector<vg_object *> *out) {
    if (o->flags & VG_FLAG_SELECTED)
        out->push_back(o);
    if (o->cls == VG_CLASS_GROUP)
        for (int32_t i = 0; i < reinterpret_cast<vg_group *>(o)->count; ++i)
            selected_below(reinterpret_cast<vg_group *>(o)->members[i], out);
}

} // namespace

vg_status vgotva(vg_context *ctx, char *buffer, int32_t length, uint32_t, vgot_record *r) {
    std::memset(r, 0, sizeof *r);
    buffer[length] = 0;
    vg_status acc = 0;
    vgob_record &b = r->header.base;
    b.mask = 0x1F80;
    b.cls = VG_CLASS_TEXT;
    b.flag[1] = 1;
    b.flag[3] = b.flag[4] = 1;
    vgoh_record &h = r->header;
    h.mask = 0x7FF;
    h.line_width = ctx->default_line_width;
    const uint8_t *d = ctx->default_attributes;
    h.edge_colour = d[0];
    h.edge_background = d[1];
    h.edge_pattern = d[2];
    h.fill_colour = d[3];
    h.fill_background = d[4];
    h.fill_pattern = d[5];
    h.dash = d[6];
    h.cap = ctx->default_cap;
    h.join = ctx->default_join;
    r->mask = 0x9FFF;
    // The record does not mark its runs' descriptions valid, so none are copied into it.
    if (merge(acc, vgottc(ctx, buffer, ctx->default_font, nullptr, ctx->default_text_colour, &r->lines, &r->line_count)))
        return acc;
    r->colour = -1;
    r->halign = ctx->default_halign;
    r->valign = ctx->default_valign;
    r->spacing_mode = ctx->default_spacing_mode;
    r->custom_spacing = ctx->default_custom_spacing;
    r->justification = ctx->default_justification;
    r->placement = ctx->default_placement;
    r->scale_wrap = ctx->default_scale_wrap;
    r->direction = ctx->text_direction_bits & 0x0C;
    // A text made from the record measures the box that the wrap box then takes.
    vg_object *measured = nullptr;
    if (merge(acc, vgotcr(ctx, &measured, r)) || !measured)
        return acc;
    merge(acc, vg_boxes(ctx, measured, 1));
    const vg_rect box = measured->geometric;
    merge(acc, vgotde(ctx, measured));
    r->wrap = ctx->default_wrap;
    r->rewrap = ctx->default_rewrap;
    r->wrap_width = box.width;
    r->wrap_height = box.height;
    return acc;
}

vg_status vgotim(vg_context *ctx, vg_object *o, void *window) {
    if (!ctx->editor.read_text_file)
        return 0;
    char *text = nullptr;
    int32_t length = 0;
    vg_status acc = 0;
    if (merge(acc, ctx->editor.read_text_file(ctx, window, &text, &length)) || !text)
        return acc;
    void *p = nullptr;
    if (merge(acc, vg_alloc(ctx, &p, sizeof(vgot_record))) || !p) {
        vg_free(ctx, text);
        return acc;
    }
    auto *record = static_cast<vgot_record *>(p);
    merge(acc, vgotva(ctx, text, length, ctx->charset, record));
    vg_free(ctx, text);
    int32_t width = 0, height = 0, w = 0, h = 0;
    int16_t shift = 0;
    bool fits = true;
    if (ctx->editor.view_size && ctx->editor.view_size(ctx, window, &width, &height, &shift) == 0 &&
        vgunsc(width, ctx->util.units_per_inch_x, ctx->dpi_x, int16_t(-shift), &w) == 0 &&
        vgunsc(height, ctx->util.units_per_inch_y, ctx->dpi_y, int16_t(-shift), &h) == 0)
        fits = record->wrap_width <= w && record->wrap_height <= h;
    if (!fits) {
        if (ctx->editor.alert)
            merge(acc, ctx->editor.alert(ctx, "vgiaextn"));
    } else if (ctx->editor.create_object) {
        merge(acc, ctx->editor.create_object(ctx, o, record, window));
    }
    vgotcf(ctx, record);
    vg_free(ctx, record);
    return acc;
}

vg_status vgotex(vg_context *ctx, vg_object *o, void *window) {
    std::vector<vg_object *> selection;
    selected_below(o, &selection);
    if (selection.size() != 1 || !vglsup(ctx, VG_CLASS_TEXT, selection[0]->cls)) {
        vgeerh(ctx, VG_EXPORT_SELECTION);
        return 0;
    }
    char *text = nullptr;
    int32_t length = 0;
    uint32_t charset = 0;
    vg_status acc = 0;
    if (merge(acc, vgotet(ctx, selection[0], &text, &length, &charset)))
        return acc;
    if (ctx->editor.write_text_file)
        merge(acc, ctx->editor.write_text_file(ctx, window, text, length));
    vg_free(ctx, text);
    return acc;
}

vg_status vgotwr(vg_context *ctx, vg_object *o) {
    vg_status acc = 0;
    if (merge(acc, vg_boxes(ctx, o, 3)) || !ctx->editor.lay_out)
        return acc;
    // The text box in device units: no offset, no zoom.
    const vg_view_transform device{ctx->dpi_y, ctx->util.units_per_inch_y, ctx->dpi_x, ctx->util.units_per_inch_x, 0, 0, 0};
    vg_rect box{};
    if (merge(acc, vgucrt(&device, &reinterpret_cast<vg_text_object *>(o)->box, &box)))
        return acc;
    const bool right_to_left = ctx->direction && (ctx->direction->flags & 1) && (ctx->direction->flags & 0x10);
    vgot_record r{};
    if (merge(acc, ctx->editor.lay_out(ctx, o, box.width, box.height, right_to_left, &r.lines, &r.line_count)))
        return acc;
    // 0x800: this set does not call the hook again.
    r.mask = 0x809;
    r.colour = -1;
    merge(acc, vgotst(ctx, o, &r, VG_CLASS_TEXT));
    vgotcf(ctx, &r);
    return acc;
}
