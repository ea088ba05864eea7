// The tool mode list and what every tool shares.
//
//   hfkmls              the 37 modes: handler, callbacks, icon, flags and cursor of each
//   vgmndf, vgmcdf      release of a command argument after the command ran
//   vgmeer, vgmexr      enter and exit of the edit mode (handles in their reshape form)
//   vg_reshape_row      the row serving a class: the k-th row with the class-reshape byte
//   vg_rubber_band_pen  the inverting pen of all feedback
//   vg_tool_point       the pointer of a tool event in drawing units
//
// The text and symbol reshape rows, the magnify and the symbol tool have a handler and no
// callbacks of their own; a row without a handler ignores every event.
#include <initializer_list>

#include "hfk_text.h"
#include "hfk_tools.h"

#include "kolvane.h"
#include "vgi_editor.h"

namespace {

constexpr uint32_t constrain_press = 0x1, palette_input = 0x100, class_reshape = 0x10000;
constexpr uint32_t slot(uint32_t n) { return n << 24; }
constexpr uint32_t no_slot = slot(255);

vg_mode_row empty(uint32_t flags, const char *cursor = "default") {
    vg_mode_row r{};
    r.flags = flags;
    r.cursor = cursor;
    return r;
}

// A drag tool under the standard handler.
vg_mode_row drag(vg_mode_init init, vg_mode_change change, vg_mode_finish finish, vg_mode_tracker tracker,
                 vg_mode_constrain constrain, vg_mode_release release, const char *icon, uint32_t flags,
                 const char *cursor) {
    vg_mode_row r{};
    r.handler = vgiesh;
    r.init = init;
    r.change = change;
    r.finish = finish;
    r.show = r.hide = r.redraw = tracker;
    r.constrain = constrain;
    r.release = release;
    r.icon = icon;
    r.flags = flags;
    r.cursor = cursor;
    return r;
}

vg_mode_row palette_only(const char *icon, uint32_t s, uint32_t sticky = 0, const char *cursor = "default",
                         uint32_t flags = 0) {
    vg_mode_row r = empty(slot(s) | flags, cursor);
    r.icon = icon;
    r.sticky = sticky;
    return r;
}

vg_mode_row selection(vg_mode_handler handler, const char *icon, uint32_t s, uint32_t sticky) {
    vg_mode_row r = palette_only(icon, s, sticky);
    r.handler = handler;
    return r;
}

vg_mode_row rotation(vg_mode_handler handler, const char *icon, uint32_t s) {
    vg_mode_row r = drag(vgtoit, vgtocg, vgtofn, vgtoto, vgtocn, vgmndf, icon, slot(s), "default");
    r.handler = handler;
    return r;
}

vg_mode_row polygon_row(vg_mode_finish finish, const char *icon, uint32_t s) {
    vg_mode_row r{};
    r.handler = vgieph;
    r.init = vgtpit;
    r.change = vgtpcg;
    r.finish = finish;
    r.show = vgtpdr;
    r.hide = vgtpuw;
    r.hide_all = r.redraw = vgtprw;
    r.constrain = vgtpcn;
    r.release = vgmcdf;
    r.icon = icon;
    r.flags = slot(s) | constrain_press;
    r.cursor = "crosshair";
    return r;
}

vg_mode_row edit_row() {
    vg_mode_row r = palette_only("<hasquel>vgmied", 5);
    r.handler = vgieeh;
    r.enter = vgmeer;
    r.exit = vgmexr;
    return r;
}

vg_mode_row freehand_row() {
    vg_mode_row r = drag(vgtqit, vgtqcg, vgtqfn, vgtqdr, vgtqcn, vgmcdf, "<hasquel>vgmisq", slot(13) | constrain_press,
                         "crosshair");
    r.hide = nullptr;
    r.hide_all = r.redraw = vgtqrw;
    return r;
}

vg_mode_row reshape_polygon() {
    vg_mode_row r = drag(vgmpit, vgmpcg, vgmpfn, vgmpto, vgmpcn, vgmsdf, nullptr, no_slot | class_reshape, "default");
    return r;
}

// The in-place text editing row: its release tells the two commands a text edit can end in
// apart; its handler and finish come with the text tool.
vg_mode_row text_editing() {
    vg_mode_row r = empty(no_slot | palette_input, "crosshair");
    r.handler = vgtthv;
    r.finish = vgttef;
    r.release = vgmhdf;
    return r;
}

// The text tool: the rectangle tool's drag, ending in the start of an edit.
vg_mode_row text_tool() {
    vg_mode_row r = drag(vgtrit, vgtrcg, vgttdf, vgtrto, vgtrcn, nullptr, "<hasquel>vgmitx", slot(14) | constrain_press,
                         "crosshair");
    r.handler = vgtthv;
    r.hide_all = nullptr;
    return r;
}

vg_mode_row handled(vg_mode_row r, vg_mode_handler handler) {
    r.handler = handler;
    return r;
}

vg_mode_row marquee() { return drag(vgtrit, vgtrcs, vgtcfn, vgtrto, nullptr, vgmndf, nullptr, no_slot, "default"); }

} // namespace

extern "C" const vg_mode_row hfkmls[VG_MODE_ROWS] = {
    empty(no_slot | class_reshape),                   // 0 base
    empty(no_slot | class_reshape),                   // 1 graphic attributes
    empty(no_slot | class_reshape),                   // 2 group
    drag(vgmait, vgmacg, vgmafn, vgmato, vgmacn, vgmsdf, nullptr, no_slot | class_reshape, "default"), // 3 arc
    drag(vgtsit, vgtscg, vgmmfn, vgtsto, vgmmcn, vgmsdf, nullptr, no_slot | class_reshape, "default"), // 4 image
    drag(vgmnit, vgtlcg, vgmnfn, vgtlto, vgtlcn, vgmsdf, nullptr, no_slot | class_reshape, "default"), // 5 line
    drag(vgmoit, vgtrcs, vgmofn, vgtrto, vgtrcn, vgmsdf, nullptr, no_slot | class_reshape, "default"), // 6 oval
    reshape_polygon(),                                // 7 polygon reshape
    drag(vgmrit, vgtrcs, vgmrfn, vgtrto, vgtrcn, vgmsdf, nullptr, no_slot | class_reshape, "default"), // 8 rectangle
    handled(empty(no_slot | class_reshape), vgiexh),  // 9 text reshape
    handled(empty(no_slot | class_reshape), vgieyh),  // 10 symbol reshape
    drag(nullptr, vgtrcs, vgmsfn, vgtrto, vgtrcn, vgmsdf, nullptr, no_slot, "default"), // 11 whole ellipse
    selection(vgielh, "<hasquel>vgmiss", 1, 1),       // 12 object selection
    selection(vgiegh, "<hasquel>vgmigs", 0, 1),       // 13 group selection
    drag(vgtmit, vgtmcg, vgtmfn, vgtmto, vgtmcn, vgmndf, nullptr, no_slot, "default"), // 14 move
    drag(vgtsit, vgtscg, vgtsfn, vgtsto, vgtscn, vgmndf, nullptr, no_slot, "default"), // 15 scale
    rotation(vgieoh, "<hasquel>vgmisr", 3),           // 16 object rotation
    rotation(vgierh, "<hasquel>vgmigr", 2),           // 17 group rotation
    handled(palette_only("<hasquel>vgmimg", 4, 0, "magnify"), vgiezh), // 18 magnify
    marquee(),                                        // 19 select objects
    marquee(),                                        // 20 add objects
    marquee(),                                        // 21 select groups
    marquee(),                                        // 22 add groups
    edit_row(),                                       // 23 edit
    drag(vgtrit, vgtrcg, vgtrfn, vgtrto, vgtrcn, vgmcdf, "<hasquel>vgmirt", slot(6) | constrain_press, "crosshair"),
    drag(vgtlit, vgtlcg, vgtlfn, vgtlto, vgtlcn, vgmcdf, "<hasquel>vgmiln", slot(7) | constrain_press, "crosshair"),
    drag(vgtrit, vgtrcg, vgtefn, vgtrto, vgtrcn, vgmcdf, "<hasquel>vgmiel", slot(8) | constrain_press, "crosshair"),
    drag(vgtait, vgtacg, vgtafn, vgtato, vgtacn, vgmcdf, "<hasquel>vgmiar", slot(9) | constrain_press, "crosshair"),
    polygon_row(vgtpfn, "<hasquel>vgmipg", 10),       // 28 polygon
    polygon_row(vgtnfn, "<hasquel>vgmipl", 11),       // 29 polyline
    drag(vgtrit, vgtrcg, vgtufn, vgtrto, vgtrcn, vgmcdf, "<hasquel>vgmior", slot(12) | constrain_press, "crosshair"),
    freehand_row(),                                   // 31 freehand
    empty(no_slot | constrain_press),                 // 32 free row
    text_tool(),                                      // 33 text
    handled(palette_only("<hasquel>vgmisy", 15, 0, "crosshair", constrain_press), vgieyh), // 34 symbol
    empty(no_slot),                                   // 35 selection press hook
    text_editing(),                                   // 36 text editing
};

// (vgmsdf and vgmhdf, the reshapes' releases, are in reshape_tools.cpp.)
extern "C" vg_status vgmndf(vg_context *ctx, void *argument) {
    if (argument)
        vg_free(ctx, argument);
    return 0;
}

extern "C" vg_status vgmcdf(vg_context *ctx, void *argument) {
    if (!argument)
        return 0;
    vg_status status = 0;
    const vgob_record *base = static_cast<const vgob_record *>(argument);
    if (base->cls < ctx->class_count && ctx->util.classes && ctx->util.classes[base->cls].cf)
        status = ctx->util.classes[base->cls].cf(ctx, argument);
    vg_free(ctx, argument);
    return status;
}

namespace {

vg_status send_handles(vg_context *ctx, ui_view *document_view, uint32_t first, uint32_t second) {
    for (uint32_t code : {first, second}) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(document_view);
        uiedvw(ctx->util.toolkit, document_view, &e);
    }
    return 0;
}

} // namespace

extern "C" vg_status vgmeer(vg_context *ctx, ui_view *document_view, void *) {
    return send_handles(ctx, document_view, VGI_EVENT_HANDLES, VGI_EVENT_RESHAPE_HANDLES);
}

extern "C" vg_status vgmexr(vg_context *ctx, ui_view *document_view, void *) {
    return send_handles(ctx, document_view, VGI_EVENT_RESHAPE_HANDLES, VGI_EVENT_HANDLES);
}

extern "C" const vg_mode_row *vg_reshape_row(vg_context *ctx, uint8_t cls, uint8_t *mode) {
    uint32_t k = 0;
    for (uint32_t i = 0; ctx->modes && i < ctx->mode_count; ++i) {
        if (!(ctx->modes[i].flags & class_reshape))
            continue;
        if (k++ == cls) {
            if (mode)
                *mode = uint8_t(i);
            return &ctx->modes[i];
        }
    }
    return nullptr;
}

extern "C" vg_status vg_rubber_band_pen(vg_context *ctx, uint32_t mask) {
    auto colour = [ctx](uint32_t index) -> int32_t {
        if (ctx->util.colour_values && index < ctx->util.colour_count)
            return ctx->util.colour_values[index];
        if (ctx->colours.indexes && index < ctx->colours.realised)
            return ctx->colours.indexes[index];
        return int32_t(index);
    };
    ui_gc_attrs a{};
    a.mask = mask & 0x39C;
    a.foreground = colour(1);
    a.background = colour(0);
    a.pattern = ui_string{const_cast<char *>("solid"), 5, 0};
    a.mode = 64;
    a.line_width = 0;
    a.line_style = 1;
    vg_status status = 0;
    if (uigrs(ctx->util.toolkit, &a) != 0)
        vgetk(ctx->util.toolkit, &status);
    return status;
}

extern "C" vg_status vg_tool_point(vg_tool_event *te, vg_point *out, int store) {
    if (te->converted) {
        *out = te->drawing;
        return 0;
    }
    const vg_status status = vgucpf(te->transform, out, &te->view, 1);
    if (!vg_is_fatal(status) && store) {
        te->drawing = *out;
        te->converted = 1;
    }
    return status;
}
