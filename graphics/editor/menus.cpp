// The graphics editor's menu bar: loaded from a menu resource of the library's resource files,
// its items numbered commands that the window's event handler turns into undoable commands on
// the current pane's active layer, dialogs, layout switches, printing, tool selection or
// quitting. The check marks show the context's current attributes.
//
//   vgimld  loads the menu resource
//   vgimin  the menu's observer object and the items' first states
//   vgimup  the font menu and the attribute check marks
//   vgimeh  the window event handler
#include <cstring>

#include "dialog_support.h"
#include "kolvane_dialogs.h"
#include "rem.h"
#include "rem_ui.h"
#include "vgi_image_commands.h"
#include "vgi_menus.h"

using namespace vgi_dialog_support;

namespace {

// The first and third codes carry the window in word 1, kViewMenuCommand carries a view there.
enum : uint32_t { kMenuCommand = 8205, kViewMenuCommand = 4137, kFontChosen = 8206 };
// Commands kFirstMode to kLastMode select tool modes. kMenuDisabledItem is a switch rather than a
// command for vgimeh: while the window's item is disabled, menu commands are answered with
// VGI_MENU_DISABLED.
enum : uint16_t { kMenuDisabledItem = 29443, kFirstMode = 30977, kLastMode = 31230 };

vg_context *object_context(void *data) { return static_cast<vg_context *>(data); }

// The value goes into both fields and the mask decides which one takes effect: 0x100 the enabled
// state, 0x200 the check mark.
void set_item(ut_context *tk, ui_window *window, uint16_t item, uint32_t mask, int32_t value, bool application) {
    ui_menu_item_record r{};
    r.mask = mask;
    r.enabled = value;
    r.state = value;
    if (window)
        uiwnsi(tk, window, item, &r);
    if (application)
        uiwssi(tk, item, &r);
}

void check(ut_context *tk, ui_window *window, uint16_t item, bool on) {
    set_item(tk, window, item, 0x200, on ? 1 : 0, false);
}

// The line-width steps of the check marks and the items: 0, then 1, 2, 4, 8 and 16 points.
int32_t point_step(const vg_context *ctx, int step) {
    // The two axes are averaged, and the shift comes before the division by 72 points per inch to
    // keep precision. At 1200 units per inch, step 1 gives 1200 / 72 = 16 and step 5 gives 19200 /
    // 72 = 266, not 16 * 16 = 256.
    const int32_t a = (ctx->util.units_per_inch_x + ctx->util.units_per_inch_y) / 2;
    return step == 0 ? 0 : (a << (step - 1)) / 72;
}

// Ties a stored attribute value to the menu item that stands for it. vgimup goes from value to
// item with these tables, and vgimeh goes the other way with its own arithmetic and arrays.
struct value_item {
    int32_t value;
    uint16_t item;
};

// One item of a group checked for the value; false when the value is none of the group's.
bool check_one(ut_context *tk, ui_window *w, const value_item *group, size_t n, int32_t value) {
    // Other items of the group are not unchecked here; vgimup clears them all beforehand.
    for (size_t i = 0; i < n; ++i)
        if (group[i].value == value) {
            check(tk, w, group[i].item, true);
            return true;
        }
    return false;
}

// Value 3 has the item that opens the spacing dialog, since it needs a distance besides the mode.
constexpr value_item kSpacing[] = {{0, 28928}, {1, 28929}, {2, 28930}, {3, 28961}};
constexpr value_item kJustification[] = {{0, 28931}, {16, 28932}, {32, 28933}, {48, 28969}, {64, 28970}};
constexpr value_item kVertical[] = {{0, 28971}, {4, 28972}, {8, 28973}};
// Items do not follow the values: value 2 is item 28946 and value 5 is 28943. The styles array in
// vgimeh is the inverse of this table, as heads is of kArrowheads, and each pair must be changed
// together.
constexpr value_item kLineStyle[] = {{0, 28941}, {1, 28942}, {2, 28946}, {3, 28944},
                                     {4, 28945}, {5, 28943}, {6, 28947}};
constexpr value_item kDash[] = {{0, 28964}, {8, 28965}, {16, 28966}, {24, 28967}, {32, 28968}};
constexpr value_item kArrowheads[] = {{0, 28948}, {1, 28950}, {2, 28949}, {3, 28953}, {4, 28952}, {5, 28951}};
constexpr value_item kSymbolSize[] = {{1, 28958}, {2, 28959}, {3, 28960}};

// What a menu command works on: the document of the window, its current pane and the pane's
// active layer.
struct target {
    vg_context *ctx;
    ui_window *window;
    vgi_document *doc;
    vgi_layout_view *pane;
    // vgimeh fills pane from doc and layer from pane, so a layer implies a pane and a pane implies
    // a document. That is why some steps test just the innermost one they need.
    vg_object *layer;
};

graphics_context *G(vg_context *ctx) { return vgu_graphics_context(ctx); }

// Runs one row of the command table on the active layer. Without a document or layer it returns 0,
// so the menu command quietly does nothing instead of raising an error.
vg_status run_row(const target &t, uint32_t row, void *argument) {
    if (!t.doc || !t.layer)
        return 0;
    return vgichd(t.ctx, t.layer, row, VGI_DO, argument, t.doc->view);
}

// The current tool mode first: a mode that takes menu commands takes this one.
bool mode_takes(const target &t, uint32_t command) {
    // Asking also hands the command over, so a command should be offered once and dropped when the
    // answer is true.
    return t.doc && vgimde(G(t.ctx), t.doc->view, command);
}

vg_status run_mode_first(const target &t, uint32_t command, uint32_t row, void *argument) {
    if (mode_takes(t, command))
        return 0;
    return run_row(t, row, argument);
}

// The pane's page at zoom 0 in drawing units.
vg_rect page_limits(const vg_context *ctx, const vgi_layout_view *lv) {
    // Built from the page size at zoom 0, so the limits do not vary with the pane's current zoom.
    // The origin stays at 0, 0.
    vg_rect r{0, 0, 0, 0};
    vgunsc(lv->page_width0, ctx->util.units_per_inch_x, ctx->dpi_x, 0, &r.width);
    vgunsc(lv->page_height0, ctx->util.units_per_inch_y, ctx->dpi_y, 0, &r.height);
    return r;
}

// A snap step in drawing units as a fraction; a zero divisor counts as 1.
void snap_step(const vg_context *ctx, const vgi_layout_view *lv, bool horizontal, int32_t *numerator,
               int32_t *denominator) {
    const int32_t n = horizontal ? lv->snap_x_numerator : lv->snap_y_numerator;
    const int32_t d = horizontal ? lv->snap_x_denominator : lv->snap_y_denominator;
    // The zoom is negated to undo the pane's magnification. The result stays a fraction, so
    // callers choose whether to round.
    vgunmu(horizontal ? ctx->util.units_per_inch_x : ctx->util.units_per_inch_y, n, horizontal ? ctx->dpi_x : ctx->dpi_y,
           d ? d : 1, int16_t(-lv->zoom), numerator, denominator);
    // Callers divide by this value, as the duplicate offset in vgimeh does, so it must not be 0.
    if (*denominator == 0)
        *denominator = 1;
}

// Row 13 with one attribute of one class: the context's current value is set first, so that
// what is drawn next has it too.
vg_status set_attribute(const target &t, uint32_t command, uint8_t cls, uint32_t mask, int32_t value, bool mode_first) {
    vg_context *ctx = t.ctx;
    vgoh_record header{};
    vgoa_record arc{};
    vgol_record line{};
    vgot_record text{};
    vgos_record symbol{};
    void *record = nullptr;
    // The default and the record get the same value in one assignment. The mask names the field,
    // and a class without a case returns 0 before anything is changed.
    switch (cls) {
    case VG_CLASS_HEADER:
        header.mask = mask;
        if (mask & 0x1)
            header.line_width = ctx->default_line_width = value;
        if (mask & 0x100)
            header.dash = ctx->default_attributes[6] = uint8_t(value);
        if (mask & 0x1000)
            header.style_3d = ctx->default_3d_style = uint8_t(value);
        record = &header;
        break;
    case VG_CLASS_LINE:
        line.mask = mask;
        line.arrowheads = ctx->default_arrowhead = uint8_t(value);
        record = &line;
        break;
    case VG_CLASS_TEXT:
        text.mask = mask;
        if (mask & 0x4)
            text.spacing_mode = ctx->default_spacing_mode = uint8_t(value);
        if (mask & 0x40)
            text.justification = ctx->default_justification = uint8_t(value);
        if (mask & 0x8000) {
            text.direction = uint8_t(value);
            // Only the direction bits are replaced, so that the other flags in this byte survive.
            ctx->text_direction_bits = uint8_t((ctx->text_direction_bits & ~0x0Cu) | (value & 0x0C));
        }
        record = &text;
        break;
    case VG_CLASS_SYMBOL:
        symbol.mask = mask;
        symbol.size_code = ctx->default_symbol_size = uint8_t(value);
        record = &symbol;
        break;
    default:
        (void)arc;
        return 0;
    }
    // The marks follow the new default before the command is offered or run, because both steps
    // below can end the function early. Without a document or selection the choice still applies
    // to later objects.
    if (ui_window *w = t.window)
        vgimup(ctx, w);
    // With mode_first false the current mode is not asked and the command goes straight to the
    // layer.
    if (mode_first && mode_takes(t, command))
        return 0;
    vg_attribute_argument argument{record, cls};
    return run_row(t, 13, &argument);
}

vg_status open_dialog(const target &t, const char *name, vgi_dialog_callback callback) {
    if (!t.doc)
        return 0;
    return vgibsh(G(t.ctx), "vgi", name, t.doc->view, callback, VGI_SETTINGS_RECORD_SIZE, nullptr, 1, vgvq);
}

// Sets a layout option of the current pane to the item's check state.
vg_status layout_option(const target &t, uint32_t bit, bool on) {
    // Unlike run_row, this reports a missing pane as an error, which vgimeh shows.
    if (!t.doc || !t.doc->current_pane)
        return VGI_NO_PANE;
    vgi_layout_attrs a{};
    a.mask = bit;
    const uint8_t v = on ? 1 : 0;
    // All five fields get the value and the mask lets one through, so one line serves every
    // option.
    a.rulers_shown = a.guides_shown = a.grid_shown = a.snap = a.page_lines_shown = v;
    const vg_status s = vgils(t.ctx->util.toolkit, t.doc->current_pane, &a);
    uiwssy(t.ctx->util.toolkit);
    return s;
}

vg_status zoom(const target &t, uint32_t command, uint32_t row) {
    // A pane is required before the mode is asked, so without one the command is not offered at
    // all.
    if (!t.pane || mode_takes(t, command))
        return 0;
    vg_zoom_argument a{};
    a.view = t.doc->current_pane;
    // The middle of the visible part, so that zooming keeps it in place: a scroll of 100 and a
    // visible width of 400 give 300.
    a.centre_x = a.focus_x = t.pane->scroll_x + t.pane->visible_width / 2;
    a.centre_y = a.focus_y = t.pane->scroll_y + t.pane->visible_height / 2;
    a.zoom = t.pane->zoom;
    return run_row(t, row, &a);
}

// Replays the row stored in the pending command, redoing it when it was undone and undoing it
// otherwise. Nothing pending is no error. vgincm uses the same state test to label the item.
vg_status undo_or_redo(const target &t, uint32_t command) {
    if (mode_takes(t, command) || !t.ctx->pending_command)
        return 0;
    const vg_command_record *r = t.ctx->pending_command;
    const uint32_t kind = r->state == VG_COMMAND_UNDONE ? VGI_REDO : VGI_UNDO;
    if (!t.doc || !t.layer)
        return 0;
    return vgichd(t.ctx, t.layer, r->row, kind, nullptr, t.doc->view);
}

// The one selected image of the active layer reduced to the pixels it is shown with.
vg_status reduce_image(const target &t) {
    if (!t.layer)
        return VGI_NO_SINGLE_IMAGE;
    void **selected = nullptr;
    uint32_t count = 0;
    // The selection comes as an array that is freed below. The object pointer is taken out first
    // and stays usable, since the array is released and not the objects.
    vg_status status = vgutas(G(t.ctx), t.layer, &selected, &count, 1);
    vg_object *image = count == 1 ? static_cast<vg_object *>(selected[0]) : nullptr;
    vg_free(t.ctx, selected);
    // None, several, or one object that is no image all give the same error.
    if (!image || !vglsup(t.ctx, VG_CLASS_IMAGE, image->cls))
        return VGI_NO_SINGLE_IMAGE;
    // vgiwsbb fills saved and vgiwsbe needs it again, so the two calls must stay paired around the
    // work, with no return between them.
    vg_string saved{};
    vgiwsbb(t.ctx->util.toolkit, &saved);
    vgehfk(&status, vgoirr(t.ctx, image));
    vgiwsbe(t.ctx->util.toolkit, &saved);
    return status;
}

vg_status quit(const target &t) {
    // Starts at 0 so that a dialog that fails to give an answer does not end the program; 1 alone
    // quits.
    int32_t answer = 0;
    const vg_status s = vgiash(G(t.ctx), 2, 5, 3, "ok", "vgiaquit", &answer);
    if (answer == 1) {
        uiwsda(t.ctx->util.toolkit);
        uiwsqu(t.ctx->util.toolkit);
    }
    return s;
}

// Tool selection: while a mode is current the palette's buttons follow; otherwise the document
// hears of the mode.
vg_status select_mode(const target &t, uint32_t command) {
    // The first command, 30977, gives mode 1 and the last, 31230, gives 254. Numbers beyond the
    // context's modes are ignored without an error.
    const uint32_t mode = command - (kFirstMode - 1);
    if (!t.doc || mode >= t.ctx->mode_count)
        return 0;
    ui_event e{};
    e.word[0] = VGI_EVENT_SELECT_MODE;
    e.word[1] = reinterpret_cast<uintptr_t>(t.doc->view);
    e.word[2] = mode;
    uiedvw(t.ctx->util.toolkit, t.doc->view, &e);
    return 0;
}

vg_status colour_editor(const target &t) {
    if (!t.doc)
        return 0;
    return vgibsh(G(t.ctx), "vgi", "vgibec", t.doc->view, vgibec, VGI_SETTINGS_RECORD_SIZE, nullptr, 1, vgvq);
}

} // namespace

// Printing, page set-up and the printer's set-up, shared with the viewer's handler.
vg_status vgi_print_command(vg_context *ctx, vgi_document *doc, ui_window *window, uint32_t command) {
    // Works on the surface that the document's printer callback supplies. Without a document, a
    // callback or a printer it returns 0, so nothing is reported.
    ut_context *tk = ctx->util.toolkit;
    if (!doc || !doc->printer_callback)
        return 0;
    auto *printer = static_cast<ui_surface *>(doc->printer_callback(doc->printer_data));
    if (!printer)
        return 0;
    vg_status status = 0;
    int32_t cancelled = 0;
    switch (command) {
    case 32780:
        // The toolkit reports failure by a nonzero result; vgetk turns its error into the status
        // that the handler shows. A cancel is not an error.
        if (uiprrc(tk, printer, &cancelled) != 0)
            vgetk(tk, &status);
        return status;
    case 32781:
        if (uiprrp(tk, printer, &cancelled) != 0) {
            vgetk(tk, &status);
            return status;
        }
        // A new page size or orientation: the page counts follow and the panes hear of it.
        if (!cancelled && vgi_printer_page_changed(ctx, doc, printer))
            return vgidpg(ctx, doc, printer);
        return 0;
    case 32782: {
        if (uiprrj(tk, printer, &cancelled) != 0) {
            vgetk(tk, &status);
            return status;
        }
        if (cancelled)
            return 0;
        // The pane vgidglw finds for the window is preferred, and the document's current pane
        // stands in when there is none.
        ui_view *pane = vgidglw(tk, window);
        if (!pane)
            pane = doc->current_pane;
        vg_string saved{};
        vgiwsbb(tk, &saved);
        status = vgptcc(ctx, doc, nullptr, pane, 1);
        vgiwsbe(tk, &saved);
        return status;
    }
    default:
        return 0;
    }
}

extern "C" {

vg_status vgimld(vg_context *ctx, const char *file, const char *name, vg_version_function version,
                 ui_menu_description *target) {
    ut_context *tk = ctx->util.toolkit;
    // A resource file that is already open is used as it is. The opened flag makes sure that just
    // a file opened here is closed at the end.
    rem_resource_file *f = remrff(tk, name, "menu");
    bool opened = false;
    if (!f) {
        if (const vg_status s = vgprfo(G(ctx), file, &f, version))
            return s;
        opened = true;
    }
    rem_node *node = remncr(tk);
    // Each step needs the one before, and the chain stops at the first failure. A menu not found
    // under the given name is looked for as "main_menu". The description must be built before the
    // node it is read from is destroyed.
    bool loaded = node && remnct(tk, node, "mn") &&
                  (remrgc(tk, f, name, "menu", node, "mn") == 0 || remrgc(tk, f, "main_menu", "menu", node, "mn") == 0) &&
                  remuml(tk, target, node, "mn") == 0;
    if (node)
        remndy(tk, node, nullptr);
    if (opened)
        remfcl(tk, f);
    // Whichever step failed, the caller gets this one status.
    return loaded ? 0u : static_cast<vg_status>(VG_NO_STRING_RESOURCE);
}

vg_status vgimin(vg_context *ctx, ui_window *window, zom_observer **observer_object) {
    ut_context *tk = ctx->util.toolkit;
    *observer_object = zomocr(tk);
    vgimup(ctx, window);
    // Colours can be edited only on a colour display.
    if (uiwsgd(tk) < 3) {
        set_item(tk, window, 28715, 0x100, 0, false);
        set_item(tk, window, 29185, 0x100, 0, true);
    }
    const vgi_document *doc = vgidgew(tk, window);
    // A container whose second rectangle value is negative counts as hidden, the same test
    // vgi_menus_refresh uses before it updates the palette strip.
    check(tk, window, 28699, doc && doc->palette_container && doc->palette_container_rect[1] >= 0);
    // The window's status line, or the one the document keeps for itself.
    ui_view *status = uiwngst(tk, window);
    if (!status && doc)
        status = doc->status_view;
    ui_view_attrs status_shown{};
    status_shown.mask = UIVA_MASK2;
    // The mark needs a status view, readable attributes and the lowest bit of mapped; if one is
    // missing the item is unchecked.
    check(tk, window, 28700, status && uivwg(tk, status, &status_shown) == 0 && (status_shown.mapped & 1));
    return 0;
}

vg_status vgimup(vg_context *ctx, ui_window *w) {
    ut_context *tk = ctx->util.toolkit;
    // Without a font description the font menu is left as it is, and the check marks below are
    // still set.
    if (ctx->default_font_description) {
        if (ui_font_selection *fonts = uiwngf(tk, w)) {
            ui_font_request request{};
            vg_font_request(ctx->default_font_description, &request);
            request.mask |= 0x200;
            request.mask &= ~0x1u;
            ui_font_selection_attrs a{};
            a.mask = 0x2;
            a.font = &request;
            uifms(tk, fonts, &a);
        }
    }
    // Clears the whole number range first, because check_one only sets marks; otherwise the old
    // choice would stay marked beside the new one.
    for (uint16_t item = 28928; item <= 28973; ++item)
        check(tk, w, item, false);
    check_one(tk, w, kSpacing, 4, ctx->default_spacing_mode);
    check_one(tk, w, kJustification, 5, ctx->default_justification);
    // A direction this menu does not know is taken back to the default.
    if (!check_one(tk, w, kVertical, 3, ctx->text_direction_bits & 0x0C)) {
        ctx->text_direction_bits = uint8_t(ctx->text_direction_bits & ~0x0Cu);
        check(tk, w, 28971, true);
    }
    bool width_found = false;
    // Items 28934 to 28939 stand for steps 0 to 5. At 1200 units per inch a width of 133 is step 4
    // and marks 28938. The comparison is exact, so a width of 100 falls through to 28940, the item
    // of the width dialog.
    for (int step = 0; step <= 5 && !width_found; ++step)
        if (ctx->default_line_width == point_step(ctx, step)) {
            check(tk, w, uint16_t(28934 + step), true);
            width_found = true;
        }
    if (!width_found)
        check(tk, w, 28940, true);
    check_one(tk, w, kLineStyle, 7, ctx->default_attributes[6]);
    check_one(tk, w, kDash, 5, ctx->default_3d_style);
    check_one(tk, w, kArrowheads, 6, ctx->default_arrowhead);
    check_one(tk, w, kSymbolSize, 3, ctx->default_symbol_size);
    return 0;
}

int vgimeh(ut_context *tk, ui_event *event, void *data) {
    vg_context *ctx = object_context(data);
    const uint32_t code = uint32_t(event->word[0]);
    // Other events belong to the application's hook, and 0 is the answer without one.
    if (code != kMenuCommand && code != kViewMenuCommand && code != kFontChosen)
        return ctx->menu_hook ? ctx->menu_hook(tk, event, ctx->menu_hook_data) : 0;
    ui_window *window = code == kViewMenuCommand ? uivwgw(tk, reinterpret_cast<ui_view *>(event->word[1]))
                                                 : reinterpret_cast<ui_window *>(event->word[1]);
    ui_menu_item_record guard{};
    guard.mask = 0x2 | 0x100;
    // The menu counts as switched off only if the item exists and is reported disabled. A window
    // without this item takes commands normally.
    if (window && uiwngi(tk, window, kMenuDisabledItem, &guard) == 0 && guard.id == kMenuDisabledItem &&
        (guard.mask & 0x100) && guard.enabled == 0) {
            vgeerh(ctx, VGI_MENU_DISABLED);
        return 0;
    }
    // The context is the single part that is sure to be set. Commands that need a document, pane
    // or layer test for it themselves or through the helpers.
    target t{ctx, window, window ? vgidgew(tk, window) : nullptr, nullptr, nullptr};
    t.pane = t.doc ? pane_of(t.doc) : nullptr;
    t.layer = t.pane ? t.pane->active_layer : nullptr;

    if (code == kFontChosen) {
        // The font chooser's font becomes the context's current one and the selection's.
        int result = 0;
        ui_font_selection *fonts = window ? uiwngf(tk, window) : nullptr;
        ui_font_selection_attrs a{};
        a.mask = 0x2;
        if (fonts && uifmg(tk, fonts, &a) == 0 && a.font) {
            a.font->mask |= 0x100 | 0x200;
            a.font->substitute = a.font->synthesize = 1;
            // The default font changes only when a matching font is found; otherwise the old one
            // stays and an error is reported.
            if (ui_font *font = uifnlk(tk, a.font)) {
                ctx->default_font = font;
                vgot_record text{};
                text.mask = 0x1;
                text.colour = -1;
                // A font choice carries no menu command number, so the mode is offered 28718 in
                // its place.
                if (t.doc && !mode_takes(t, 28718)) {
                    vg_attribute_argument argument{&text, VG_CLASS_TEXT};
                    if (const vg_status s = run_row(t, 13, &argument))
                        vgeerh(ctx, s);
                }
            } else {
                vgeerh(ctx, VGI_NO_MATCHING_FONT);
            }
        }
        uifmf(tk, &a);
        // The hook also hears of the font choice, after the new default is set, and its answer
        // becomes the handler's.
        if (ctx->menu_hook)
            result = ctx->menu_hook(tk, event, ctx->menu_hook_data);
        return result;
    }

    // The command is the low 16 bits of the word, and the new check state is the low byte of the
    // next one, where any nonzero value means on.
    const uint32_t command = uint32_t(event->word[2]) & 0xFFFF;
    const bool on = (event->word[3] & 0xFF) != 0;
    vg_status status = 0;
    switch (command) {
    case 28673:
        // The symbol section is shown by the palette strip, which this host's documents lack.
        uiwssy(tk);
        break;
    case 28674: {
        vg_point_argument nothing{nullptr, 3};
        status = run_mode_first(t, command, 11, &nothing);
        break;
    }
    case 28681: {
        if (mode_takes(t, command) || !t.pane)
            break;
        // Limits, then the offset: one snap step when the pane snaps, else the default.
        int32_t argument[6] = {};
        // Elements 0 and 1 stay 0, elements 2 and 3 are the page size and 4 and 5 the offset.
        const vg_rect limits = page_limits(ctx, t.pane);
        argument[2] = limits.width;
        argument[3] = limits.height;
        if (t.pane->snap) {
            int32_t n = 0, d = 1;
            snap_step(ctx, t.pane, true, &n, &d);
            // Whole units are passed here, so the fraction is cut off: 100 / 8 becomes 12.
            argument[4] = n / d;
            snap_step(ctx, t.pane, false, &n, &d);
            argument[5] = n / d;
        }
        status = run_row(t, 20, argument);
        break;
    }
    case 28682: status = run_mode_first(t, command, 1, nullptr); break;
    case 28685: status = run_mode_first(t, command, 6, nullptr); break;
    case 28686: status = run_mode_first(t, command, 18, nullptr); break;
    case 28687: status = run_mode_first(t, command, 22, nullptr); break;
    case 28688: status = run_mode_first(t, command, 2, nullptr); break;
    // Dialog items go through open_dialog and are not offered to the current mode first.
    case 28689: status = open_dialog(t, "vgibao", vgibao); break;
    case 28690: {
        if (mode_takes(t, command) || !t.pane)
            break;
        vg_align_argument a{};
        // Here the steps stay fractions, so aligning many steps from the origin does not add up
        // the rounding that whole units would bring.
        snap_step(ctx, t.pane, true, &a.x_numerator, &a.x_denominator);
        snap_step(ctx, t.pane, false, &a.y_numerator, &a.y_denominator);
        a.limits = page_limits(ctx, t.pane);
        status = run_row(t, 17, &a);
        break;
    }
    case 28691: status = run_mode_first(t, command, 7, nullptr); break;
    case 28692: status = run_mode_first(t, command, 26, nullptr); break;
    case 28693: status = zoom(t, command, 29); break;
    case 28694: status = zoom(t, command, 30); break;
    case 28723: status = zoom(t, command, 27); break;
    case 28724: status = zoom(t, command, 28); break;
    case 28695: status = layout_option(t, VGI_LA_RULERS, on); break;
    case 28696: status = layout_option(t, VGI_LA_GUIDES, on); break;
    case 28697: status = layout_option(t, VGI_LA_GRID, on); break;
    case 28698: status = layout_option(t, VGI_LA_SNAP, on); break;
    case 28717: status = layout_option(t, VGI_LA_PAGE_LINES, on); break;
    case 28699:
        if (t.doc) {
            vgi_document_attrs a{};
            a.mask = VGI_DA_PALETTE_SHOWN;
            a.palette_shown = on ? 1 : 0;
            status = vgids(tk, t.doc->view, &a);
        }
        uiwssy(tk);
        break;
    case 28700:
        if (t.doc) {
            vgi_document_attrs a{};
            a.mask = VGI_DA_STATUS_SHOWN;
            a.status_shown = on ? 1 : 0;
            status = vgids(tk, t.doc->view, &a);
        }
        uiwssy(tk);
        break;
    case 28701: status = open_dialog(t, "vgibrs", vgibrs); break;
    case 28708: status = open_dialog(t, "vgibss", vgibss); break;
    // The document's own layers_dialog and open flag are handed over, so this dialog's state is
    // kept with the document, unlike the ones opened through open_dialog.
    case 28709:
        if (t.doc)
            status = vgibbu(G(ctx), "vgi", "vgibly", t.doc->view, vgibly, VGI_SETTINGS_RECORD_SIZE, nullptr, nullptr,
                            vgvq, &t.doc->layers_dialog, t.doc->layers_dialog_open);
        break;
    case 28710: status = quit(t); break;
    // Two item numbers share this action; 32784 is the one whose label vgincm switches between
    // Undo and Redo.
    case 28711:
    case 32784: status = undo_or_redo(t, command); break;
    case 28712: status = open_dialog(t, "vgibps", vgibps); break;
    case 28715: status = colour_editor(t); break;
    case 28721: status = reduce_image(t); break;
    case 28725: {
        if (mode_takes(t, command) || !t.pane || !t.doc)
            break;
        vg_same_size_argument a{};
        // The rules and custom sizes are read from the document, so the command repeats its
        // current settings without opening a dialog.
        a.width_rule = t.doc->same_size_rules[0];
        a.height_rule = t.doc->same_size_rules[1];
        a.width = t.doc->same_size_custom[0];
        a.height = t.doc->same_size_custom[1];
        a.limits = page_limits(ctx, t.pane);
        status = run_row(t, 16, &a);
        break;
    }
    case 28928: case 28929: case 28930:
        check(tk, window, 28961, false);
        // The item's distance from 28928 is the spacing mode: 28930 gives 2.
        status = set_attribute(t, command, VG_CLASS_TEXT, 0x4, int32_t(command - 28928), true);
        break;
    case 28961: status = open_dialog(t, "vgibsp", vgibsp); break;
    case 28931: case 28932: case 28933:
        // Justification values are multiples of 16: 28933 gives 32. They continue at 48 with item
        // 28969, which lies apart and needs its own case.
        status = set_attribute(t, command, VG_CLASS_TEXT, 0x40, int32_t(command - 28931) * 16, true);
        break;
    case 28969: case 28970:
        status = set_attribute(t, command, VG_CLASS_TEXT, 0x40, 48 + int32_t(command - 28969) * 16, true);
        break;
    case 28934: case 28935: case 28936: case 28937: case 28938: case 28939:
        check(tk, window, 28940, false);
        // point_step also serves vgimup, so a width chosen here matches its own item again.
        status = set_attribute(t, command, VG_CLASS_HEADER, 0x1, point_step(ctx, int(command - 28934)), true);
        break;
    case 28940: status = open_dialog(t, "vgiblw", vgiblw); break;
    case 28941: case 28942: case 28943: case 28944: case 28945: case 28946: case 28947: {
        // Indexed by distance from 28941 and the inverse of kLineStyle: item 28943 gives 5, which
        // that table maps back to 28943.
        static const int32_t styles[] = {0, 1, 5, 3, 4, 2, 6};
        status = set_attribute(t, command, VG_CLASS_HEADER, 0x100, styles[command - 28941], true);
        break;
    }
    case 28948: case 28949: case 28950: case 28951: case 28952: case 28953: {
        // Arrowheads are set even while a text is edited: they are never the mode's.
        static const int32_t heads[] = {0, 2, 1, 5, 4, 3};
        status = set_attribute(t, command, VG_CLASS_LINE, 0x4, heads[command - 28948], false);
        break;
    }
    case 28954: status = open_dialog(t, "vgibdg", vgibdg); break;
    case 28955: status = open_dialog(t, "vgibda", vgibda); break;
    case 28956: status = open_dialog(t, "vgibdt", vgibdt); break;
    case 28957: status = open_dialog(t, "vgibdo", vgibdo); break;
    case 28958: case 28959: case 28960:
        // Sizes start at 1, hence 28957 and not 28958: item 28960 gives 3.
        status = set_attribute(t, command, VG_CLASS_SYMBOL, 0x4, int32_t(command - 28957), true);
        break;
    case 28962: status = open_dialog(t, "vgibid", vgibid); break;
    case 28963: status = open_dialog(t, "vgibqa", vgibqa); break;
    case 28964: case 28965: case 28966: case 28967: case 28968:
        // Five values in steps of 8, matching kDash: 28966 gives 16.
        status = set_attribute(t, command, VG_CLASS_HEADER, 0x1000, int32_t(command - 28964) * 8, true);
        break;
    case 28971: case 28972: case 28973:
        // Gives 0, 4 or 8, all within the 0x0C bits that set_attribute stores.
        status = set_attribute(t, command, VG_CLASS_TEXT, 0x8000, int32_t(command - 28971) * 4, true);
        break;
    case 29184: case 29185: case 29186:
        if (t.doc) {
            vgi_import_export_request request{};
            // Imported content goes into the document's drawing; the item number is passed on for
            // vgimim to tell the three commands apart.
            request.group = t.doc->drawing;
            status = vgimim(G(ctx), t.doc, window, int32_t(command), &request);
        }
        break;
    case 29188: case 29189: case 29190:
        if (t.doc)
            status = vgimex(G(ctx), t.doc, window, int32_t(command));
        break;
    case 29696: status = run_mode_first(t, command, 15, nullptr); break;
    case 29697: status = run_mode_first(t, command, 4, nullptr); break;
    case 29698: status = run_mode_first(t, command, 5, nullptr); break;
    case 29699: status = run_mode_first(t, command, 21, nullptr); break;
    case 32780: case 32781: case 32782: status = vgi_print_command(ctx, t.doc, window, command); break;
    default:
        // Tool modes are tested first. What remains is offered to the current mode if the context
        // allows it, and then to the hook, whose answer is returned directly.
        if (command >= kFirstMode && command <= kLastMode) {
            status = select_mode(t, command);
            break;
        }
        if (ctx->menu_to_mode && t.doc && mode_takes(t, command))
            break;
        if (ctx->menu_hook)
            return ctx->menu_hook(tk, event, ctx->menu_hook_data);
        break;
    }
    // The one place where commands report errors. Helpers return 0 both for success and for
    // nothing to do, so neither brings up a message.
    if (status)
        vgeerh(ctx, status);
    return 0;
}

} // extern "C"
