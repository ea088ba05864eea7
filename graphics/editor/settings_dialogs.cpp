// The page setup dialog "vgibps" (the drawing's size and orientation in the editor document)
// and the ruler settings dialog "vgibrs" (grid, snap, unit and custom unit of the document's
// current pane). Both set their attributes directly, so the changes are not undoable.
#include <cmath>

#include "dialog_support.h"

using namespace vgi_dialog_support;

namespace {


// Two dialog callbacks, vgibps and vgibrs, run once for each event and share one pattern. When the
// window is shown, the radio groups and fields are filled from the document or its pane. A radio
// event moves the remembered button in the record. Other events reach an accept function only when
// vgibok agrees, and the window is hidden only if that function returned true. Accept functions
// check the typed values before they set attributes, so refused input changes nothing. Failures
// gather in one status, which is reported at the end.
struct page_setup_dialog {
    vgi_dialog common;
    ui_view *unit, *orientation;
};

// The views are the selected button of each radio group. accept_rulers decides by the buttons'
// names, so renaming a button means changing show_rulers, accept_rulers and vgibrs together.
struct ruler_dialog {
    vgi_dialog common;
    ui_view *unit, *grid, *snap;
};

// A length typed in a unit, in drawing units (numerator * value / denominator); a failure
// leaves the dialog open.
vg_status read_length(graphics_context *ctx, ui_window *w, const char *name, int32_t numerator, int32_t denominator,
                      float *out) {
    float value = 0;
    if (const vg_status s = vgibgv(ctx, control(ctx->toolkit, w, name), 1, 1, &value))
        return s;
    *out = float(numerator) * value / float(denominator);
    return 0;
}

// Returns true once the attributes have gone to vgids, even if that call fails; its failure only
// goes into the status. A false return keeps the dialog open.
bool accept_page_setup(graphics_context *ctx, page_setup_dialog *d, vgi_document *doc, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    ui_window *w = d->common.window;
    int32_t f[6];
    // Numerator and denominator pairs for the chosen unit: f[0] and f[1] horizontal, f[2] and f[3]
    // vertical. The last two are not used here.
    if (const vg_status s = vgibgu(ctx, d->common.view_object, d->unit, f)) {
        vgehfk(status, s);
        return false;
    }
    const uint32_t limits[2] = {doc->drawing_limits[0], doc->drawing_limits[1]};
    const char *fields[2] = {"lh", "lv"};
    int32_t size[2] = {};
    for (int axis = 0; axis < 2; ++axis) {
        float length = 0;
        if (read_length(ctx, w, fields[axis], f[axis * 2], f[axis * 2 + 1], &length))
            return false;
        // A length equal to the limit is accepted. The comparison is in double because a float
        // cannot hold every 32-bit limit exactly: 16777217 would become 16777216.
        const char *refusal = length == 0 ? "vgiazero" : double(length) > double(limits[axis]) ? "vgiadrbg" : nullptr;
        if (refusal) {
            notice(ctx, refusal);
            focus(tk, w, fields[axis]);
            return false;
        }
        // The fraction of a drawing unit is dropped, so 20480.7 becomes 20480.
        size[axis] = static_cast<int32_t>(length);
    }
    vgi_document_attrs a{};
    a.mask = VGI_DA_DRAWING_SIZE | VGI_DA_ORIENTATION;
    a.drawing_size[0] = uint32_t(size[0]);
    // Sizes are fractions, in the order width, divisor, height, divisor. The lengths are already
    // whole drawing units, so both divisors are 1.
    a.drawing_size[1] = 1;
    a.drawing_size[2] = uint32_t(size[1]);
    a.drawing_size[3] = 1;
    // Button "oh" gives 1; "ov" or any other name gives 0.
    a.orientation = second_letter(tk, d->orientation) == 'h' ? 1 : 0;
    if (const vg_status s = vgids(tk, doc->view, &a))
        vgehfk(status, s);
    return true;
}

// The grid multiplier typed as lines per unit: g >= 1 lines per unit, below 1 one line every
// 1/g units (rounded, halves up) as a negative multiplier.
bool typed_grid(graphics_context *ctx, ui_window *w, int32_t *grid) {
    float g = 0;
    if (vgibgv(ctx, control(ctx->toolkit, w, "go"), 1, 1, &g))
        return false;
    // Zero has to be refused before the division below.
    if (g == 0) {
        notice(ctx, "vgiazero");
        focus(ctx->toolkit, w, "go");
        return false;
    }
    // From 1 upwards the fraction is dropped: 2.9 gives 2 lines per unit.
    if (g >= 1) {
        *grid = static_cast<int32_t>(g);
    } else {
        // Single precision, as the field was read: 1 / 0.4 is 2.5 there and rounds to 3.
        const float every = 1.0f / g;
        *grid = -static_cast<int32_t>(std::floor(every + 0.5f));
    }
    return true;
}

// Writes the result only on success; on a refusal the caller's value stays as it was and the focus
// returns to the field.
bool typed_snap(graphics_context *ctx, ui_window *w, int32_t *snap) {
    float s = 0;
    if (vgibgv(ctx, control(ctx->toolkit, w, "so"), 1, 0, &s))
        return false;
    if (s <= 0) {
        notice(ctx, "vgiangtv");
        focus(ctx->toolkit, w, "so");
        return false;
    }
    *snap = static_cast<int32_t>(s);
    return true;
}

// Converts points to thousandths of a point, rounded to the nearest. Over the denominator 72000
// that is a fraction of an inch: 36 points give 36000, and 36000 / 72000 is half an inch.
bool typed_custom(graphics_context *ctx, ui_window *w, const char *name, int32_t *numerator) {
    float points = 0;
    if (vgibgv(ctx, control(ctx->toolkit, w, name), 1, 1, &points))
        return false;
    if (points < 1) {
        notice(ctx, "vgiaccsz");
        focus(ctx->toolkit, w, name);
        return false;
    }
    *numerator = static_cast<int32_t>(std::floor(double(points) * 1000 + 0.5));
    return true;
}

// Collects every attribute before the single vgils call, so a refused field leaves the pane
// untouched.
bool accept_rulers(graphics_context *ctx, ruler_dialog *d, ui_view *pane, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    ui_window *w = d->common.window;
    vgi_layout_attrs a{};
    a.mask = VGI_LA_GRID_UNIT | VGI_LA_RULER_UNIT | VGI_LA_RULER_SUBDIVISIONS | VGI_LA_GRID_MULTIPLIER |
             VGI_LA_SNAP_SUBDIVISIONS | VGI_LA_CUSTOM_UNIT;
    // Inverse of the unit choice in show_rulers; "ui" has no case of its own and takes the
    // default, 0.
    switch (second_letter(tk, d->unit)) {
    case 'c': a.grid_unit = 4; break;
    case 'm': a.grid_unit = 1; break;
    case 'p': a.grid_unit = 3; break;
    default: a.grid_unit = 0; break;
    }
    // The dialog has one unit choice, so the ruler follows the grid's unit, and its subdivisions
    // are set to 5 whatever they were before.
    a.ruler_unit = a.grid_unit;
    a.ruler_subdivisions = 5;
    // Negative multipliers mean one line every so many units: "gh" is every 2, "gq" every 4. The
    // field "go" is read only for "gx"; "g1" falls through to 1.
    const std::string grid = name_of(tk, d->grid);
    if (grid == "g2")
        a.grid_multiplier = 2;
    else if (grid == "g5")
        a.grid_multiplier = 5;
    else if (grid == "gh")
        a.grid_multiplier = -2;
    else if (grid == "gq")
        a.grid_multiplier = -4;
    else if (grid == "gx") {
        if (!typed_grid(ctx, w, &a.grid_multiplier))
            return false;
    } else
        a.grid_multiplier = 1;
    const std::string snap = name_of(tk, d->snap);
    // The digit in the name is the value: "s4" gives 4. "s2" is left to the final else, which also
    // serves as the default.
    if (snap == "s1" || snap == "s4" || snap == "s5" || snap == "s8")
        a.snap_subdivisions = snap[1] - '0';
    else if (snap == "sx") {
        if (!typed_snap(ctx, w, &a.snap_subdivisions))
            return false;
    } else
        a.snap_subdivisions = 2;
    // Custom unit: horizontal denominator and numerator, vertical denominator and numerator,
    // the unit numerator / denominator inches.
    a.custom_unit[0] = a.custom_unit[2] = 72000;
    // Both custom fields are read whichever unit is selected, so they must hold valid values even
    // when unused. A refused "ch" stops before "cv", so the user gets one notice at a time.
    if (!typed_custom(ctx, w, "ch", &a.custom_unit[1]) || !typed_custom(ctx, w, "cv", &a.custom_unit[3]))
        return false;
    if (const vg_status s = vgils(tk, pane, &a))
        vgehfk(status, s);
    return true;
}

// Fills the dialog from the pane. The groups are set up first; if the attributes cannot be read,
// the selections and fields are left alone.
void show_rulers(graphics_context *ctx, ruler_dialog *d, ui_view *pane, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    ui_window *w = d->common.window;
    d->unit = radio_init(ctx, w, vgibrun, 4, status);
    d->grid = radio_init(ctx, w, vgibrgd, 6, status);
    d->snap = radio_init(ctx, w, vgibrsn, 6, status);
    vgi_layout_attrs a{};
    a.mask = 0x10000F;
    if (const vg_status s = vgilg(tk, pane, &a)) {
        vgehfk(status, s);
        return;
    }
    radio_select(tk, w, &d->unit, a.grid_unit == 1 ? "um" : a.grid_unit == 3 ? "up" : a.grid_unit == 4 ? "uc" : "ui");
    // A multiplier without a button of its own selects "gx" and is shown in the field.
    const char *grid = a.grid_multiplier == 1    ? "g1"
                       : a.grid_multiplier == 2  ? "g2"
                       : a.grid_multiplier == 5  ? "g5"
                       : a.grid_multiplier == -4 ? "gq"
                       : a.grid_multiplier == -2 ? "gh"
                                                 : "gx";
    radio_select(tk, w, &d->grid, grid);
    if (grid[1] == 'x') {
        const int32_t n = a.grid_multiplier;
        // Undoes typed_grid: a multiplier of 3 is shown as 3 / 1, and -3 as 1 / 3. Typed back as
        // 0.33, that is 3.03 units per line, which rounds to -3 again.
        vgehfk(status, n >= 1 ? vgibsv(ctx, control(tk, w, "go"), n, 1) : vgibsv(ctx, control(tk, w, "go"), 1, -n));
    } else {
        // An empty field keeps an old typed multiplier from standing beside a fixed choice.
        clear_field(tk, w, "go");
    }
    const int32_t s = a.snap_subdivisions;
    const char *snap = s == 1 ? "s1" : s == 2 ? "s2" : s == 4 ? "s4" : s == 5 ? "s5" : s == 8 ? "s8" : "sx";
    radio_select(tk, w, &d->snap, snap);
    if (snap[1] == 'x')
        vgehfk(status, vgibsv(ctx, control(tk, w, "so"), s, 1));
    else
        clear_field(tk, w, "so");
    // Inches back to points, the inverse of typed_custom: 36000 * 72 / 72000 is 36.
    vgehfk(status, vgibsv(ctx, control(tk, w, "ch"), a.custom_unit[1] * 72, a.custom_unit[0]));
    vgehfk(status, vgibsv(ctx, control(tk, w, "cv"), a.custom_unit[3] * 72, a.custom_unit[2]));
}

} // namespace

extern "C" int vgibps(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<page_setup_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vgi_document *doc = document_of(tk, &d->common);
    vg_status status = 0;
    // An event taken by vgibesc ends here, before any status is collected or reported.
    if (vgibesc(tk, event))
        return 0;
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN: {
        // The groups are set up even without a document; only the values below need one.
        d->unit = radio_init(ctx, w, vgibpun, 2, &status);
        d->orientation = radio_init(ctx, w, vgibpor, 2, &status);
        if (!doc)
            break;
        // The pane's unit is used only if radio_init left no button selected. A unit must be
        // settled before vgibgu, which converts by it.
        if (!d->unit)
            radio_select(tk, w, &d->unit, doc->pane_unit == 1 ? "um" : "ui");
        int32_t f[6];
        if (const vg_status s = vgibgu(ctx, d->common.view_object, d->unit, f)) {
            vgehfk(&status, s);
            break;
        }
        const uint32_t size[4] = {doc->drawing_width, doc->drawing_width_divisor, doc->drawing_height,
                                  doc->drawing_height_divisor};
        const char *fields[2] = {"lh", "lv"};
        for (int axis = 0; axis < 2; ++axis) {
            // Drawing units back to the chosen unit, kept as a fraction: a width of 16384 / 1 with
            // a unit pair of 8192 / 1 gives 2.
            int32_t numerator = 0, denominator = 1;
            // (size numerator * unit denominator) / (size denominator * unit numerator)
            if (const vg_status s = vgunmu(int32_t(size[axis * 2]), f[axis * 2 + 1], int32_t(size[axis * 2 + 1]),
                                           f[axis * 2], 0, &numerator, &denominator)) {
                vgehfk(&status, s);
                // One axis that cannot be converted does not stop the other from being filled.
                continue;
            }
            vgehfk(&status, vgibsv(ctx, control(tk, w, fields[axis]), numerator, denominator));
        }
        focus(tk, w, "lh");
        radio_select(tk, w, &d->orientation, doc->orientation ? "oh" : "ov");
        break;
    }
    case UIEV_EXPOSE:
        vgibdi(ctx, w, "dh", "vgpsoh", 0, 0, nullptr);
        vgibdi(ctx, w, "dv", "vgpsov", 0, 0, nullptr);
        break;
    case kRadioSelected: {
        ui_view *button = event_view(event);
        // Unit buttons are told apart by their leading "u"; every other name counts as an
        // orientation.
        vgirst(tk, name_of(tk, button).rfind('u', 0) == 0 ? &d->unit : &d->orientation, button);
        break;
    }
    default:
        if (doc && vgibok(tk, event) && accept_page_setup(ctx, d, doc, &status))
            hide_unless_apply(tk, w, event);
        break;
    }
    report(ctx, status);
    return 0;
}

extern "C" int vgibrs(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<ruler_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vgi_document *doc = document_of(tk, &d->common);
    // Without a document there is no pane: showing and accepting then do nothing, while the radio
    // buttons still respond.
    ui_view *pane = doc ? doc->current_pane : nullptr;
    vg_status status = 0;
    if (vgibesc(tk, event))
        return 0;
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN:
        if (pane)
            show_rulers(ctx, d, pane, &status);
        break;
    case kRadioSelected: {
        ui_view *button = event_view(event);
        const std::string n = name_of(tk, button);
        if (n.rfind('g', 0) == 0) {
            // Choosing a fixed grid empties the typed multiplier; choosing "gx" keeps what is in
            // the field.
            if (n != "gx")
                clear_field(tk, w, "go");
            vgirst(tk, &d->grid, button);
        } else if (n.rfind('s', 0) == 0) {
            if (n != "sx")
                clear_field(tk, w, "so");
            vgirst(tk, &d->snap, button);
        } else if (n.rfind('u', 0) == 0) {
            // The custom unit fields stay filled on a change of unit, since accept_rulers reads
            // them in every case.
            vgirst(tk, &d->unit, button);
        }
        break;
    }
    default:
        if (pane && vgibok(tk, event) && accept_rulers(ctx, d, pane, &status))
            hide_unless_apply(tk, w, event);
        break;
    }
    report(ctx, status);
    return 0;
}
