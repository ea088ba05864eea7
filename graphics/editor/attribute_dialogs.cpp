// The attribute default dialogs: line style "vgibdg", arc "vgibda", image "vgibid", rounding
// "vgibdo", text "vgibdt", line width "vgiblw" and text spacing "vgibsp". Each shows the
// defaults the graphics context keeps; on acceptance it stores the new defaults there and
// applies them to the selection of the active layer through the set-attributes command (row
// 13), so that the change can be undone. vgimde first offers the dialog's menu command to a
// tool mode that takes menu commands itself.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dialog_support.h"
#include "hfk_commands.h"

using namespace vgi_dialog_support;

namespace {

// Row 13 is the command apply hands to vgichd; kMenuCommand is the event code under which vgimde
// passes a menu command to a tool mode.
enum { kSetAttributes = 13, kMenuCommand = 32786 };
// The class goes beside an untyped record pointer and tells which record that is: the header class
// goes with vgoh_record, arc with vgoa_record, image with vgoi_record, oval with vgoo_record and
// text with vgot_record. A wrong pair would have the record read with another layout.
enum : uint32_t { kClassHeader = 1, kClassArc = 3, kClassImage = 4, kClassOval = 6, kClassText = 9 };

// The state of one open dialog, which the handlers receive as their untyped record. group holds
// the chosen button of each radio group; the accept steps read the choice from that button's name.
// Where a style, arc, image or text group is null, its attribute stays out of the record and its
// default is kept. The dialogs with units or spacing use group[0] alone.
struct attribute_dialog {
    vgi_dialog common;
    ui_view *group[3];
};

ui_view *named_view(ut_context *tk, attribute_dialog *d, const char *name) {
    return control(tk, d->common.window, name);
}

// Runs row 13 with the record on the active layer, unless the tool mode takes the command.
vg_status apply(graphics_context *ctx, attribute_dialog *d, uint32_t menu_command, void *record, uint32_t cls) {
    ut_context *tk = ctx->toolkit;
    vgi_document *doc = document_of(tk, &d->common);
    const vgi_layout_view *lv = pane_of(doc);
    // vgimde stands last in the chain, so the command is offered to the mode only once there is a
    // layer to work on. A mode that takes it ends the work here with 0, which callers treat as
    // success. The callers have stored the new defaults by then, so those change even when nothing
    // is applied.
    if (!doc || !lv || !lv->active_layer || vgimde(ctx, doc->view, menu_command))
        return 0;
    // The argument points at the caller's record on the stack, so the record has to be complete
    // before apply is called.
    vg_attribute_argument argument{record, cls};
    return vgichd(vgu_object_context(ctx), lv->active_layer, kSetAttributes, VGI_DO, &argument, doc->view);
}

// The end of an acceptance: the dialog closes unless the button applies only.
void finish(ut_context *tk, attribute_dialog *d, ui_event *event) { hide_unless_apply(tk, d->common.window, event); }

// Index 0 is a valid choice, so the result alone cannot tell a missing list from its first entry.
// The caller must look at read before using the index.
int32_t pop_selection(ut_context *tk, attribute_dialog *d, const char *name, bool *read) {
    ui_view *v = named_view(tk, d, name);
    ui_poplist_attrs a{};
    // Bit 0x2 stands for valueindex, both when the attributes are read here and when pop_select
    // sets them.
    a.mask = 0x2;
    *read = v && uiplg(tk, v, &a) == 0;
    return *read ? a.valueindex : 0;
}

// A dialog without a list of this name is left as it is, with no error, which matches
// pop_selection reporting it as not read.
void pop_select(ut_context *tk, attribute_dialog *d, const char *name, int32_t index) {
    if (ui_view *v = named_view(tk, d, name)) {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        a.valueindex = index;
        uipls(tk, v, &a);
    }
}

// Builds one header record from the controls that are present. Every value read goes into both the
// context's default and the record, and a mask bit marks it, so fields without their bit do not
// count as changes. There is no input to refuse here, hence the constant true.
bool line_style_accept(graphics_context *ctx, attribute_dialog *d, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    vg_context *g = vgu_object_context(ctx);
    vgoh_record r{};
    if (d->group[0]) {
        // The second letter of the button's name carries the choice: "cf" gives 0, "cp" gives 8
        // and anything else 16. The shown step in vgibdg maps the same values back to buttons, so
        // both places must change together.
        const char c = second_letter(tk, d->group[0]);
        r.mask |= 0x200;
        r.cap = g->default_cap = c == 'f' ? 0 : c == 'p' ? 8 : 16;
    }
    if (d->group[1]) {
        // Here "jm" gives 0x20, "jb" 0x40 and the remaining button 0x60, again the reverse of the
        // mapping in vgibdg.
        const char c = second_letter(tk, d->group[1]);
        r.mask |= 0x400;
        r.join = g->default_join = c == 'm' ? 0x20 : c == 'b' ? 0x40 : 0x60;
    }
    bool read = false;
    const int32_t transfer = pop_selection(tk, d, "tm", &read);
    if (read) {
        r.mask |= 0x800;
        r.transfer = g->default_transfer = uint8_t(transfer);
    }
    // The object model keeps the dash style as its index.
    const int32_t dash = pop_selection(tk, d, "ed", &read);
    // pop_selection sets read anew on each call, so the result for "tm" does not carry over to the
    // dash list.
    if (read) {
        r.mask |= 0x100;
        r.dash = g->default_attributes[6] = uint8_t(dash);
    }
    if (d->group[2]) {
        // The drawing option goes to the document and to the context's flags alike.
        const bool on = second_letter(tk, d->group[2]) == 'e';
        if (vgi_document *doc = document_of(tk, &d->common))
            doc->drawing_option = on ? 1 : 0;
        // Only bit 0 belongs to this option; the other draw options keep their values.
        g->draw_options = on ? (g->draw_options | 1u) : (g->draw_options & ~1u);
    }
    vgehfk(status, apply(ctx, d, 28954, &r, kClassHeader));
    return true;
}

// The unit buttons of a dialog whose lengths are typed in a unit: points when nothing else is
// chosen.
void units_init(graphics_context *ctx, attribute_dialog *d, const char *const *table, vg_status *status) {
    // The group must be filled before unit_factors runs, because the chosen button decides the
    // factors.
    d->group[0] = radio_init(ctx, d->common.window, table, 3, status);
    if (!d->group[0])
        radio_select(ctx->toolkit, d->common.window, &d->group[0], "up");
}

// The factors that turn the chosen unit's numbers into the drawing's units and back.
bool unit_factors(graphics_context *ctx, attribute_dialog *d, int32_t f[6], vg_status *status) {
    // f receives three pairs: f[0] and f[1] for horizontal lengths, f[2] and f[3] for vertical
    // ones, f[4] and f[5] for line widths. A typed number times the first and divided by the
    // second of a pair gives drawing units. On failure the status is recorded and the callers stop
    // before touching fields or defaults.
    if (const vg_status s = vgibgu(ctx, d->common.view_object, d->group[0], f)) {
        vgehfk(status, s);
        return false;
    }
    return true;
}

// Both axes are read and checked before either default is stored, so a refused vertical radius
// does not leave a new horizontal one behind. A false result makes run keep the dialog open.
bool rounding_accept(graphics_context *ctx, attribute_dialog *d, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    vg_context *g = vgu_object_context(ctx);
    // Without a chosen unit the typed numbers have no meaning, so the acceptance is refused.
    if (!d->group[0])
        return false;
    int32_t f[6];
    if (!unit_factors(ctx, d, f, status))
        return false;
    const char *fields[2] = {"rh", "rv"};
    const int32_t upi[2] = {ctx->units_per_inch_x, ctx->units_per_inch_y};
    const int32_t dpi[2] = {g->dpi_x, g->dpi_y};
    int32_t rounding[2] = {};
    // Axis 0 takes the field "rh" with the pair f[0], f[1]; axis 1 takes "rv" with f[2], f[3].
    for (int axis = 0; axis < 2; ++axis) {
        float value = 0;
        if (vgibgv(ctx, named_view(tk, d, fields[axis]), 1, 1, &value))
            return false;
        // With the factors 20 and 1, for example, a typed 4.5 becomes 90 drawing units.
        const double r = double(f[axis * 2]) * value / double(f[axis * 2 + 1]);
        // More than 16383.5 device pixels cannot be drawn.
        if (r > 67108864.0 || double(dpi[axis]) * r > double(upi[axis]) * 32767.0 / 2) {
            // The limit depends on the resolution: at 1440 units per inch and 100 dots per inch it
            // lies at 1440 * 16383.5 / 100, about 235922 units. The focus goes to the field that
            // was refused.
            notice(ctx, "vgiarrbg");
            focus(tk, d->common.window, fields[axis]);
            return false;
        }
        // Adding a half before the cast rounds a positive value to the nearest unit, so 90.5
        // becomes 91. The check above has already kept the value within the range of int32_t at
        // its upper end.
        rounding[axis] = static_cast<int32_t>(r + 0.5);
    }
    g->default_oval_rx = rounding[0];
    g->default_oval_ry = rounding[1];
    vgoo_record r{};
    // One bit covers both radii, so they are set together.
    r.mask = 0x2;
    r.rx = rounding[0];
    r.ry = rounding[1];
    vgehfk(status, apply(ctx, d, 28957, &r, kClassOval));
    return true;
}

// Works like rounding_accept with a single field: convert, check, then store the default and apply
// it. Leaving with false before the store keeps the old width.
bool line_width_accept(graphics_context *ctx, attribute_dialog *d, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    vg_context *g = vgu_object_context(ctx);
    int32_t f[6];
    if (!unit_factors(ctx, d, f, status))
        return false;
    float value = 0;
    if (vgibgv(ctx, named_view(tk, d, "width"), 1, 1, &value))
        return false;
    // Line widths have a factor pair of their own, the third.
    const double x = double(f[4]) * value / double(f[5]);
    // The width is judged by the mean of both axes, multiplied out to avoid a division: it may
    // cover at most 32767 device pixels. With 1440 units and 100 dots per inch on both axes the
    // limit is 2880 * 32767 / 200, about 471845 units.
    if (x > 134217728.0 || double(ctx->units_per_inch_x + ctx->units_per_inch_y) * 32767.0 < double(g->dpi_x + g->dpi_y) * x) {
        notice(ctx, "vgialnbg");
        focus(tk, d->common.window, "width");
        return false;
    }
    // The record below takes its value from this rounded default, so the object and the context
    // agree to the unit.
    g->default_line_width = static_cast<int32_t>(x + 0.5);
    vgoh_record r{};
    r.mask = 0x1;
    r.line_width = g->default_line_width;
    vgehfk(status, apply(ctx, d, 28940, &r, kClassHeader));
    return true;
}

// Turns the chosen button, or the typed number, into whole points and those into drawing units.
// The default and the record change only after the conversion has succeeded.
bool spacing_accept(graphics_context *ctx, attribute_dialog *d, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    vg_context *g = vgu_object_context(ctx);
    const std::string n = name_of(tk, d->group[0]);
    // Twelve points hold for "p2", and also when no button is chosen; the names below replace the
    // value.
    int32_t points = 12;
    if (n == "p6")
        points = 6;
    else if (n == "p8")
        points = 18;
    else if (n == "po") {
        float value = 0;
        if (vgibgv(ctx, named_view(tk, d, "width"), 1, 1, &value))
            return false;
        // The bound comes before the cast, since a float too large for int32_t has no defined
        // result there.
        if (value > 134217728.0f) {
            notice(ctx, "vgiatsbg");
            focus(tk, d->common.window, "width");
            return false;
        }
        // The cast drops the fraction: 10.7 typed gives 10 points.
        points = static_cast<int32_t>(value);
    }
    int32_t spacing = 0;
    // An inch has 72 points, so 12 points at 1440 units per inch come to 12 * 1440 / 72 = 240
    // units. The vertical resolution counts, as spacing runs down the page. A failed conversion is
    // answered like a number that is too large.
    if (vgunsc(points, ctx->units_per_inch_y, 72, 0, &spacing) != 0) {
        notice(ctx, "vgiatsbg");
        focus(tk, d->common.window, "width");
        return false;
    }
    // The fixed buttons are stored as custom spacing too. Which button was pressed is not kept;
    // vgibsp finds it again from the distance.
    g->default_spacing_mode = 3;
    g->default_custom_spacing = spacing;
    vgot_record r{};
    r.mask = 0x4;
    r.spacing_mode = 3;
    r.custom_spacing = spacing;
    vgehfk(status, apply(ctx, d, 28961, &r, kClassText));
    return true;
}

// Collects the justification groups and the check boxes into one text record. There is no refusal,
// so the caller in vgibdt returns true itself.
void text_accept(graphics_context *ctx, attribute_dialog *d, vg_status *status) {
    ut_context *tk = ctx->toolkit;
    vg_context *g = vgu_object_context(ctx);
    ui_window *w = d->common.window;
    vgot_record r{};
    if (d->group[0]) {
        // "hl" gives 0, "hc" 1 and the remaining button 2.
        const char c = second_letter(tk, d->group[0]);
        r.mask |= 0x10;
        r.halign = g->default_halign = c == 'l' ? 0 : c == 'c' ? 1 : 2;
    }
    if (d->group[1]) {
        // The vertical values are not a plain count: "vt" gives 8, "vc" 4 and the remaining button
        // 0.
        const char c = second_letter(tk, d->group[1]);
        r.mask |= 0x20;
        r.valign = g->default_valign = c == 't' ? 8 : c == 'c' ? 4 : 0;
    }
    // Scaled fonts, hidden text and wrapping; rewrapping and scaled wrapping belong to wrapping.
    r.mask |= 0x2000 | 0x4000 | 0x100;
    // These three check boxes have a state in either position, so their mask bits are set without
    // a condition.
    r.scale_fonts = g->default_scale_fonts = vgibgc(tk, w, "sf");
    r.text_hidden = g->default_text_hidden = vgibgc(tk, w, "it");
    r.wrap = g->default_wrap = vgibgc(tk, w, "f");
    // Rewrapping and scaled wrapping are read only while wrapping is on. With it off their boxes
    // are disabled, and their defaults stay as they were for the next time.
    if (r.wrap) {
        r.mask |= 0x400 | 0x1000;
        r.rewrap = g->default_rewrap = vgibgc(tk, w, "w");
        r.scale_wrap = g->default_scale_wrap = vgibgc(tk, w, "s");
    } else {
        // Without wrapping the record carries the context's stored wrap size instead, under its
        // own bit.
        r.mask |= 0x200;
        r.wrap_width = g->default_wrap_width;
        r.wrap_height = g->default_wrap_height;
    }
    vgehfk(status, apply(ctx, d, 28956, &r, kClassText));
}

// Ties the boxes "w" and "s" to the state of "f". It reads the box itself, so it must run after
// "f" has been set, and again when the user changes it.
void wrap_options(graphics_context *ctx, ui_window *w) {
    const int on = vgibgc(ctx->toolkit, w, "f");
    vgibev(ctx, w, "w", on);
    vgibev(ctx, w, "s", on);
}

// The common run of each dialog: escape, help, the shown and accepted steps it gives.
template <typename Shown, typename Radio, typename Accept>
int run(ut_context *tk, ui_event *event, attribute_dialog *d, Shown shown, Radio radio, Accept accept) {
    graphics_context *ctx = d->common.ctx;
    vg_status status = 0;
    // An escape event ends here, before the dialog's own steps can see it.
    if (vgibesc(tk, event))
        return 0;
    if (event->word[0] == UIEV_WIN_SHOWN) {
        shown(&status);
    } else if (event->word[0] == kRadioSelected) {
        radio(event_view(event));
    } else if (vgibok(tk, event)) {
        // Only a true result reaches finish. After a refused field the dialog stays up with what
        // the user typed.
        if (accept(&status))
            finish(tk, d, event);
    }
    // The steps gather their status in one variable, so a failure is reported once, after the step
    // has finished.
    report(ctx, status);
    return 0;
}

} // namespace

// Returns 1 when the mode has been given the command, and the caller must then not carry it out
// itself. With 0 the caller goes on.
extern "C" int vgimde(graphics_context *ctx, ui_view *view, uint32_t command) {
    ut_context *tk = ctx->toolkit;
    ui_window *w = view ? uivwgw(tk, view) : nullptr;
    vgi_document *doc = w ? vgidgew(tk, w) : nullptr;
    const vg_context *g = vgu_object_context(ctx);
    // The mode number is compared with mode_count before it is used as an index below.
    if (!doc || !g->modes || doc->current_mode >= g->mode_count)
        return 0;
    // A mode whose row's input byte is set (the text editing mode) takes menu commands itself.
    if (((g->modes[doc->current_mode].flags >> 8) & 0xFF) == 0)
        return 0;
    ui_event e{};
    e.word[0] = kMenuCommand;
    // The event names the view it is meant for and the command number, here the dialog's own menu
    // command.
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = command;
    uiedvw(tk, view, &e);
    return 1;
}

// The created and expose events are answered first and do not reach run; the shown, radio and
// acceptance steps come from the three lambdas. The shown step is the reverse of
// line_style_accept.
extern "C" int vgibdg(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<attribute_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_context *g = vgu_object_context(ctx);
    if (event->word[0] == UIEV_WIN_CREATED) {
        // This host offers no transfer modes.
        const char *transfer[2] = {"tm", "transfer"};
        vgibmp(ctx, w, transfer, 2, 0);
        return 0;
    }
    if (event->word[0] == UIEV_EXPOSE) {
        ui_view *v = event_view(event);
        const std::string n = name_of(tk, v);
        // Views whose name begins with 'v' are the ones that get a picture, and the view's name is
        // the picture's name as well.
        if (!n.empty() && n[0] == 'v')
            vgibdi(ctx, w, n.c_str(), n.c_str(), 0, 0, nullptr);
        return 0;
    }
    return run(
        tk, event, d,
        [&](vg_status *status) {
            // radio_init comes before radio_select for each group: first the buttons are set up,
            // then the current default replaces the choice.
            d->group[0] = radio_init(ctx, w, vgibdcp, 3, status);
            d->group[1] = radio_init(ctx, w, vgibdjn, 3, status);
            d->group[2] = radio_init(ctx, w, vgibdoc, 2, status);
            radio_select(tk, w, &d->group[0], g->default_cap == 0 ? "cf" : g->default_cap == 8 ? "cp" : "cr");
            radio_select(tk, w, &d->group[1],
                         g->default_join == 0x20 ? "jm" : g->default_join == 0x40 ? "jb" : "jr");
            radio_select(tk, w, &d->group[2], (g->draw_options & 1) ? "oe" : "oo");
            pop_select(tk, d, "tm", g->default_transfer);
            pop_select(tk, d, "ed", g->default_attributes[6]);
        },
        [&](ui_view *button) {
            const std::string n = name_of(tk, button);
            // The first letter of a button's name gives its group: 'c' for 0, 'j' for 1 and
            // otherwise 2. A new button must keep to this naming.
            const int group = n[0] == 'c' ? 0 : n[0] == 'j' ? 1 : 2;
            vgirst(tk, &d->group[group], button);
        },
        [&](vg_status *status) { return line_style_accept(ctx, d, status); });
}

// Two radio groups, fill shape and closing, make up this dialog. Its expose step draws a picture
// for any view with a name, without the letter test of vgibdg.
extern "C" int vgibda(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<attribute_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_context *g = vgu_object_context(ctx);
    if (event->word[0] == UIEV_EXPOSE) {
        const std::string n = name_of(tk, event_view(event));
        if (!n.empty())
            vgibdi(ctx, w, n.c_str(), n.c_str(), 0, 0, nullptr);
        return 0;
    }
    return run(
        tk, event, d,
        [&](vg_status *status) {
            d->group[0] = radio_init(ctx, w, vgibdfl, 2, status);
            d->group[1] = radio_init(ctx, w, vgibdac, 2, status);
            // 0 selects "fp" and other values "fc"; the accept step reads the second letter back,
            // 'p' as 0 and the rest as 1.
            radio_select(tk, w, &d->group[0], g->default_arc_fill == 0 ? "fp" : "fc");
            radio_select(tk, w, &d->group[1], g->default_arc_closed == 1 ? "ac" : "ao");
        },
        [&](ui_view *button) { vgirst(tk, &d->group[name_of(tk, button)[0] == 'f' ? 0 : 1], button); },
        [&](vg_status *status) {
            vgoa_record r{};
            if (d->group[0]) {
                r.mask |= 0x4;
                r.fill_shape = g->default_arc_fill = second_letter(tk, d->group[0]) == 'p' ? 0 : 1;
            }
            if (d->group[1]) {
                r.mask |= 0x2;
                r.closed = g->default_arc_closed = second_letter(tk, d->group[1]) == 'c' ? 1 : 0;
            }
            vgehfk(status, apply(ctx, d, 28955, &r, kClassArc));
            return true;
        });
}

// Render mode and dithering follow the same pattern of two groups; names beginning with 'q' belong
// to the first.
extern "C" int vgibid(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<attribute_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_context *g = vgu_object_context(ctx);
    return run(
        tk, event, d,
        [&](vg_status *status) {
            d->group[0] = radio_init(ctx, w, vgibdiq, 3, status);
            d->group[1] = radio_init(ctx, w, vgibdid, 2, status);
            // The modes 0, 1 and the rest stand for "qh", "qm" and "ql", the same order in which
            // the accept step assigns them.
            radio_select(tk, w, &d->group[0],
                         g->default_render_mode == 0 ? "qh" : g->default_render_mode == 1 ? "qm" : "ql");
            radio_select(tk, w, &d->group[1], g->default_dither == 0 ? "df" : "dn");
        },
        [&](ui_view *button) { vgirst(tk, &d->group[name_of(tk, button)[0] == 'q' ? 0 : 1], button); },
        [&](vg_status *status) {
            vgoi_record r{};
            if (d->group[0]) {
                const char c = second_letter(tk, d->group[0]);
                r.mask |= 0x10;
                r.render_mode = uint16_t(c == 'h' ? 0 : c == 'm' ? 1 : 2);
                // The record holds the mode unsigned and the context holds it signed, hence the
                // two casts of a value between 0 and 2.
                g->default_render_mode = int16_t(r.render_mode);
            }
            if (d->group[1]) {
                r.mask |= 0x20;
                r.dither = g->default_dither = second_letter(tk, d->group[1]) == 'f' ? 0 : 1;
            }
            vgehfk(status, apply(ctx, d, 28962, &r, kClassImage));
            return true;
        });
}

// Choosing another unit changes only the group, and the fields are not rewritten here. A number
// already in a field is therefore read in the new unit on acceptance.
extern "C" int vgibdo(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<attribute_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_context *g = vgu_object_context(ctx);
    return run(
        tk, event, d,
        [&](vg_status *status) {
            units_init(ctx, d, vgibdun, status);
            int32_t f[6];
            // Without factors the radii cannot be shown in a unit, so the fields are left alone.
            if (!unit_factors(ctx, d, f, status))
                return;
            // The factors go in the order in which rounding_accept multiplies and divides, so an
            // unchanged field comes back as about the same radius.
            vgehfk(status, vgibsd(ctx, named_view(tk, d, "rh"), g->default_oval_rx, f[0], f[1]));
            vgehfk(status, vgibsd(ctx, named_view(tk, d, "rv"), g->default_oval_ry, f[2], f[3]));
            focus(tk, w, "rh");
        },
        [&](ui_view *button) { vgirst(tk, &d->group[0], button); },
        [&](vg_status *status) { return rounding_accept(ctx, d, status); });
}

extern "C" int vgibdt(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<attribute_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_context *g = vgu_object_context(ctx);
    // A change of "f" has to enable or disable its dependent boxes at once; other check boxes need
    // no step until acceptance.
    if (event->word[0] == kCheckChanged) {
        if (name_of(tk, event_view(event)) == "f")
            wrap_options(ctx, w);
        return 0;
    }
    if (event->word[0] == UIEV_EXPOSE) {
        // The justification pictures beside their buttons.
        auto place = [&](const char *button, const char *from) -> int16_t {
            ui_view_attrs a{}, b{};
            a.mask = b.mask = UIVA_POSITION;
            ui_view *x = named_view(tk, d, button), *y = named_view(tk, d, from);
            if (!x || !y || uivwg(tk, x, &a) != 0 || uivwg(tk, y, &b) != 0)
                return 0;
            // The distance from the first button gives the picture's offset: buttons at 64 and 40
            // yield 24. When either view is missing the offset is 0.
            return int16_t(a.y - b.y);
        };
        // The first picture of each column sits at offset 0, the base for the others. Both columns
        // take their offsets from the horizontal buttons.
        vgibdi(ctx, w, "dh", "vgdtlt", 0, 0, nullptr);
        vgibdi(ctx, w, "dv", "vgdttp", 0, 0, nullptr);
        vgibdi(ctx, w, "dh", "vgdtct", 0, place("hc", "hl"), nullptr);
        vgibdi(ctx, w, "dv", "vgdtmd", 0, place("hc", "hl"), nullptr);
        vgibdi(ctx, w, "dh", "vgdtrt", 0, place("hr", "hl"), nullptr);
        vgibdi(ctx, w, "dv", "vgdtbt", 0, place("hr", "hl"), nullptr);
        return 0;
    }
    return run(
        tk, event, d,
        [&](vg_status *status) {
            d->group[0] = radio_init(ctx, w, vgibdht, 3, status);
            d->group[1] = radio_init(ctx, w, vgibdvt, 3, status);
            radio_select(tk, w, &d->group[0], g->default_halign == 0 ? "hl" : g->default_halign == 1 ? "hc" : "hr");
            radio_select(tk, w, &d->group[1], g->default_valign == 8 ? "vt" : g->default_valign == 4 ? "vc" : "vb");
            vgibsc(tk, w, "sf", g->default_scale_fonts != 0);
            vgibsc(tk, w, "it", g->default_text_hidden != 0);
            vgibsc(tk, w, "f", g->default_wrap != 0);
            vgibsc(tk, w, "w", g->default_rewrap != 0);
            vgibsc(tk, w, "s", g->default_scale_wrap != 0);
            // Runs after the boxes are set, since it reads "f" to decide about "w" and "s".
            wrap_options(ctx, w);
        },
        [&](ui_view *button) { vgirst(tk, &d->group[name_of(tk, button)[0] == 'h' ? 0 : 1], button); },
        [&](vg_status *status) {
            text_accept(ctx, d, status);
            return true;
        });
}

extern "C" int vgiblw(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<attribute_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_context *g = vgu_object_context(ctx);
    return run(
        tk, event, d,
        [&](vg_status *status) {
            units_init(ctx, d, vgiblun, status);
            int32_t f[6];
            if (!unit_factors(ctx, d, f, status))
                return;
            // The third pair of factors, as in line_width_accept.
            vgehfk(status, vgibsd(ctx, named_view(tk, d, "width"), g->default_line_width, f[4], f[5]));
            focus(tk, w, "width");
        },
        [&](ui_view *button) { vgirst(tk, &d->group[0], button); },
        [&](vg_status *status) { return line_width_accept(ctx, d, status); });
}

extern "C" int vgibsp(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<attribute_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_context *g = vgu_object_context(ctx);
    return run(
        tk, event, d,
        [&](vg_status *status) {
            d->group[0] = radio_init(ctx, w, vgibtsp, 4, status);
            const int32_t v = ctx->units_per_inch_y, s = g->default_custom_spacing;
            // One unit of tolerance absorbs rounding: at 1000 units per inch 12 points are 166.67
            // units, while v / 6 is cut to 166.
            auto near = [&](int32_t target) { return std::abs(s - target) <= 1; };
            const char *button = "po";
            // The twelfth, sixth and quarter of an inch are 6, 12 and 18 points. At 1440 units per
            // inch a stored 240 matches v / 6 and selects "p2".
            if (g->default_spacing_mode == 3)
                button = near(v / 12) ? "p6" : near(v / 6) ? "p2" : near(v / 4) ? "p8" : "po";
            radio_select(tk, w, &d->group[0], button);
            // The field shows a number in points only for a custom distance that fits no fixed
            // button. Spacing modes other than 3 also select "po", but with an empty field.
            if (std::strcmp(button, "po") == 0 && g->default_spacing_mode == 3)
                vgehfk(status, vgibsd(ctx, named_view(tk, d, "width"), s, v, 72));
            else
                clear_field(tk, w, "width");
            focus(tk, w, "width");
        },
        [&](ui_view *button) { vgirst(tk, &d->group[0], button); },
        [&](vg_status *status) { return spacing_accept(ctx, d, status); });
}
