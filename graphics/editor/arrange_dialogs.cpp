// The align dialog "vgibao" and the same-size dialog "vgibss": they choose how the selected
// objects of the active layer are aligned or made the same size, keep the choice for the next
// opening (the alignment in the graphics context, the sizes in the editor document) and run
// the align command (row 17) or the same-size command (row 16) through the dispatcher, so
// that the change can be undone.
#include <cstring>

#include "dialog_support.h"
#include "hfk_commands.h"

using namespace vgi_dialog_support;

namespace {

enum { kSameSizeCommand = 16, kAlignCommand = 17 };

// The record vgibao gets as a void pointer. Each view pointer holds the button now chosen in its
// radio group, and accept_align reads the choice back from the names of those buttons.
struct align_dialog {
    vgi_dialog common;
    ui_view *horizontal, *vertical, *type;
};

// The chosen button of each radio group. unit can still be null after radio_init, which is why
// show_same_size falls back to "ui".
struct same_size_dialog {
    vgi_dialog common;
    ui_view *width, *height, *unit;
};

// The buttons of codes 4 and 5, which have no grid variant: vgibao enables them for type "ao" and
// disables them for "ag".
const char *const kFreeButtons[4] = {"hd", "hs", "vd", "vs"};

void enable_free_buttons(graphics_context *ctx, ui_window *w, bool on) {
    for (const char *n : kFreeButtons)
        vgibev(ctx, w, n, on);
}

// Button for a stored alignment code. Codes 6 to 8 are the grid variants and share the buttons of
// 1 to 3, but in another order: 2 and 8 both give "hr", 3 and 7 both give "hc". A code past the
// table gives "hn".
const char *horizontal_button(uint8_t code) {
    static const char *const names[9] = {"hn", "hl", "hr", "hc", "hd", "hs", "hl", "hc", "hr"};
    return code < 9 ? names[code] : "hn";
}
const char *vertical_button(uint8_t code) {
    static const char *const names[9] = {"vn", "vt", "vb", "vc", "vd", "vs", "vt", "vc", "vb"};
    return code < 9 ? names[code] : "vn";
}

// Inverse of horizontal_button, from the second letter of the button's name: "hr" gives 2, or 8
// with grid set. The two must change together, or a stored choice reopens on another button.
// Unknown letters give 0, the code of "hn".
uint8_t horizontal_code(char letter, bool grid) {
    switch (letter) {
    case 'c': return grid ? 7 : 3;
    case 'd': return 4;
    case 'l': return grid ? 6 : 1;
    case 'r': return grid ? 8 : 2;
    case 's': return 5;
    default: return 0;
    }
}
// Same scheme for the vertical buttons and vertical_button: "vb" gives 2, or 8 with grid set.
uint8_t vertical_code(char letter, bool grid) {
    switch (letter) {
    case 'b': return grid ? 8 : 2;
    case 'c': return grid ? 7 : 3;
    case 'd': return 4;
    case 's': return 5;
    case 't': return grid ? 6 : 1;
    default: return 0;
    }
}

// The pane's page at zoom 0 in drawing units.
vg_status page_limits(graphics_context *ctx, const vgi_layout_view *lv, vg_rect *limits) {
    const vg_context *g = vgu_object_context(ctx);
    vg_status status = 0;
    *limits = vg_rect{0, 0, 0, 0};
    // Both sides are converted even if the first fails; the statuses are merged and the caller
    // gets the result.
    vgehfk(&status, vgunsc(lv->page_width0, ctx->units_per_inch_x, g->dpi_x, 0, &limits->width));
    vgehfk(&status, vgunsc(lv->page_height0, ctx->units_per_inch_y, g->dpi_y, 0, &limits->height));
    return status;
}

// Having no pane or no active layer is no error: nothing runs and the status is 0.
vg_status run_on_active_layer(graphics_context *ctx, vgi_document *doc, uint32_t command, void *argument) {
    const vgi_layout_view *lv = pane_of(doc);
    if (!lv || !lv->active_layer)
        return 0;
    return vgichd(vgu_object_context(ctx), lv->active_layer, command, VGI_DO, argument, doc->view);
}

void accept_align(graphics_context *ctx, align_dialog *d, vgi_document *doc, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    const bool grid = name_of(tk, d->type) == "ag";
    vg_context *g = vgu_object_context(ctx);
    // Stored before the pane is looked up, so the choice is kept for the next opening even when
    // there is nothing to align.
    g->align_modes[0] = horizontal_code(second_letter(tk, d->horizontal), grid);
    g->align_modes[1] = vertical_code(second_letter(tk, d->vertical), grid);
    const vgi_layout_view *lv = pane_of(doc);
    if (!lv)
        return;
    vg_align_argument a{};
    // The snap step is page pixels per step at the pane's zoom.
    vgehfk(status, vgunmu(ctx->units_per_inch_x, lv->snap_x_numerator, g->dpi_x,
                          lv->snap_x_denominator ? lv->snap_x_denominator : 1, int16_t(-lv->zoom), &a.x_numerator,
                          &a.x_denominator));
    vgehfk(status, vgunmu(ctx->units_per_inch_y, lv->snap_y_numerator, g->dpi_y,
                          lv->snap_y_denominator ? lv->snap_y_denominator : 1, int16_t(-lv->zoom), &a.y_numerator,
                          &a.y_denominator));
    vgehfk(status, page_limits(ctx, lv, &a.limits));
    vgehfk(status, run_on_active_layer(ctx, doc, kAlignCommand, &a));
}

// A custom length of the same-size dialog: read in the unit, no larger than the drawing.
bool custom_length(graphics_context *ctx, ui_window *w, const char *field, int32_t numerator, int32_t denominator,
                   uint32_t drawing_numerator, uint32_t drawing_denominator, int32_t *out) {
    float value = 0;
    // A field that can't be read as a number ends here, and the false result keeps the dialog
    // open.
    if (vgibgv(ctx, control(ctx->toolkit, w, field), 1, 1, &value))
        return false;
    // With the unit fraction 100/3 and the value 2 this is 66.67; the fraction is dropped only
    // when the result is stored, as 66, so the limit is checked against the unrounded length.
    const double length = double(numerator) * double(value) / double(denominator);
    // A zero divisor makes the limit 0, so every positive length is refused. A length equal to the
    // limit passes.
    const double drawing = drawing_denominator ? double(drawing_numerator) / double(drawing_denominator) : 0;
    if (length > drawing) {
        notice(ctx, "vgiassbg");
        focus(ctx->toolkit, w, field);
        return false;
    }
    *out = static_cast<int32_t>(length);
    return true;
}

// The codes are also indexes into vgibswm and vgibshm in show_same_size, so the letters here must
// match the order of those tables. Code 4 is the custom length.
uint8_t size_rule(char letter) {
    switch (letter) {
    case 'a': return 3;
    case 'c': return 4;
    case 'm': return 1;
    case 'x': return 2;
    default: return 0;
    }
}

// False means the input was refused: vgibss then leaves the window open, and neither the document
// nor the layer has been touched.
bool accept_same_size(graphics_context *ctx, same_size_dialog *d, vgi_document *doc, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    ui_window *w = d->common.window;
    int32_t f[6];
    // f holds the unit as fractions: f[0]/f[1] for widths, f[2]/f[3] for heights.
    if (const vg_status s = vgibgu(ctx, d->common.view_object, d->unit, f)) {
        vgehfk(status, s);
        return false;
    }
    vg_same_size_argument a{};
    a.width_rule = size_rule(second_letter(tk, d->width));
    a.height_rule = size_rule(second_letter(tk, d->height));
    // The field is read only under rule 4, so text left in a disabled field can't block the
    // dialog.
    if (a.width_rule == 4 && !custom_length(ctx, w, "cw", f[0], f[1], doc->drawing_width, doc->drawing_width_divisor,
                                            &a.width))
        return false;
    if (a.height_rule == 4 && !custom_length(ctx, w, "ch", f[2], f[3], doc->drawing_height,
                                             doc->drawing_height_divisor, &a.height))
        return false;
    if (const vgi_layout_view *lv = pane_of(doc))
        vgehfk(status, page_limits(ctx, lv, &a.limits));
    // Stored only after both lengths have passed. Under a rule other than 4 the length is still
    // the 0 from the initializer, which replaces an earlier custom length.
    doc->same_size_rules[0] = a.width_rule;
    doc->same_size_rules[1] = a.height_rule;
    doc->same_size_custom[0] = a.width;
    doc->same_size_custom[1] = a.height;
    vgehfk(status, run_on_active_layer(ctx, doc, kSameSizeCommand, &a));
    // True even if the command failed; that status reaches the user through report in vgibss.
    return true;
}

void show_same_size(graphics_context *ctx, same_size_dialog *d, vgi_document *doc, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    ui_window *w = d->common.window;
    d->width = radio_init(ctx, w, vgibswm, 5, status);
    d->height = radio_init(ctx, w, vgibshm, 5, status);
    d->unit = radio_init(ctx, w, vgibrun, 4, status);
    if (!d->unit)
        radio_select(tk, w, &d->unit, "ui");
    // A stored rule outside 0 to 4 counts as 0, which keeps the table lookups below in bounds.
    const uint8_t wr = doc->same_size_rules[0] < 5 ? doc->same_size_rules[0] : 0;
    const uint8_t hr = doc->same_size_rules[1] < 5 ? doc->same_size_rules[1] : 0;
    radio_select(tk, w, &d->width, vgibswm[wr]);
    radio_select(tk, w, &d->height, vgibshm[hr]);
    int32_t f[6];
    if (const vg_status s = vgibgu(ctx, d->common.view_object, d->unit, f)) {
        vgehfk(status, s);
    } else {
        // Custom lengths are shown in the chosen unit, the reverse of the conversion in
        // custom_length.
        if (wr == 4)
            vgehfk(status, vgibsd(ctx, control(tk, w, "cw"), doc->same_size_custom[0], f[0], f[1]));
        if (hr == 4)
            vgehfk(status, vgibsd(ctx, control(tk, w, "ch"), doc->same_size_custom[1], f[2], f[3]));
    }
    // Runs even when the unit could not be read, so the fields always match the rules shown.
    vgibev(ctx, w, "cw", wr == 4);
    vgibev(ctx, w, "ch", hr == 4);
}

} // namespace

extern "C" int vgibao(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<align_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_status status = 0;
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN: {
        d->type = radio_init(ctx, w, vgibaty, 2, &status);
        d->horizontal = radio_init(ctx, w, vgibahz, 6, &status);
        d->vertical = radio_init(ctx, w, vgibavr, 6, &status);
        const uint8_t *modes = vgu_object_context(ctx)->align_modes;
        // One grid code on either axis is enough: modes {7, 0} open as "ag" with "hc" and "vn".
        const bool grid = (modes[0] >= 6 && modes[0] <= 8) || (modes[1] >= 6 && modes[1] <= 8);
        radio_select(tk, w, &d->type, grid ? "ag" : "ao");
        enable_free_buttons(ctx, w, !grid);
        radio_select(tk, w, &d->horizontal, horizontal_button(modes[0]));
        radio_select(tk, w, &d->vertical, vertical_button(modes[1]));
        break;
    }
    case kRadioSelected: {
        ui_view *button = event_view(event);
        const std::string n = name_of(tk, button);
        // The first letter of the name tells the group: 'a' for the type, 'h' for horizontal,
        // anything else is taken as vertical.
        if (n.rfind('a', 0) == 0) {
            vgirst(tk, &d->type, button);
            enable_free_buttons(ctx, w, n == "ao");
            // A button the new type disables gives its place to "none".
            const std::string h = name_of(tk, d->horizontal), v = name_of(tk, d->vertical);
            if (h == "hd" || h == "hs")
                radio_select(tk, w, &d->horizontal, "hn");
            if (v == "vd" || v == "vs")
                radio_select(tk, w, &d->vertical, "vn");
        } else {
            vgirst(tk, n.rfind('h', 0) == 0 ? &d->horizontal : &d->vertical, button);
        }
        break;
    }
    default:
        // Events not handled above are offered to vgibok first, and to vgibesc only if it
        // declines.
        if (vgibok(tk, event)) {
            if (vgi_document *doc = document_of(tk, &d->common))
                accept_align(ctx, d, doc, &status);
            hide_unless_apply(tk, w, event);
        } else {
            vgibesc(tk, event);
        }
        break;
    }
    report(ctx, status);
    return 0;
}

extern "C" int vgibss(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<same_size_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    // Looked up anew for every event and possibly null, so the cases that use it check it first.
    vgi_document *doc = document_of(tk, &d->common);
    vg_status status = 0;
    switch (event->word[0]) {
    case UIEV_WIN_CREATED:
        radio_select(tk, w, &d->unit, "ui");
        break;
    case UIEV_WIN_SHOWN:
        if (doc)
            show_same_size(ctx, d, doc, &status);
        break;
    case kRadioSelected: {
        ui_view *button = event_view(event);
        const std::string n = name_of(tk, button);
        // Groups are told apart by first letter; a button with another letter is ignored.
        if (n.rfind('u', 0) == 0) {
            vgirst(tk, &d->unit, button);
        } else if (n.rfind('w', 0) == 0) {
            vgirst(tk, &d->width, button);
            vgibev(ctx, w, "cw", n == "wc");
        } else if (n.rfind('h', 0) == 0) {
            vgirst(tk, &d->height, button);
            vgibev(ctx, w, "ch", n == "hc");
        }
        break;
    }
    default:
        if (vgibok(tk, event)) {
            // Unlike vgibao, the window stays open when there is no document or a length is
            // refused.
            if (doc && accept_same_size(ctx, d, doc, &status))
                hide_unless_apply(tk, w, event);
        } else {
            vgibesc(tk, event);
        }
        break;
    }
    report(ctx, status);
    return 0;
}
