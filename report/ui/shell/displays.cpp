// Drawing displays: the graphics context the report programs fill in for one previewer, one
// layout or parameter-form window, or one printer run, with the run's memory, the caller's
// class table, 8192 units per inch, the resolution of the caller's surface, the default font
// "ymbf_dflt" and the current document's palette, which all displays of a document share;
// and the point tests through which a display picks its shapes, transparent parts included.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ca_context.h"
#include "definition.h"
#include "editor_classes.h"
#include "graphics_context.h"
#include "hfk_commands.h"
#include "hfk_objects.h"
#include "shell_internal.h"
#include "vgi_document.h"
#include "rem_ui.h"
#include "vgi_editor.h"
#include "vgi_image_commands.h"
#include "win.h"
#include "k25_messages.h"

using namespace shell;

namespace {

shell_document_record *current_document(run_context *rc)
{
    return rc->ui_shell ? rc->ui_shell->current : nullptr;
}

bool graphics_failed(run_context *rc, vg_status status)
{
    if (!vg_is_fatal(status))
        return false;
    if (!pending(rc))
        err_set_pending(rc, 8, status);
    return true;
}

void screen_size(run_context *rc, int32_t *width, int32_t *height)
{
    ui_surface_info info{};
    info.mask = 0x2;
    *width = *height = 0;
    if (uisfg(toolkit(rc), nullptr, &info) == 0) {
        *width = info.width;
        *height = info.height;
    }
}

void root_size(run_context *rc, int32_t *width, int32_t *height)
{
    ui_window *root = nullptr;
    ui_window_attrs attrs{};
    attrs.mask = UIWA_SIZE;
    *width = *height = 0;
    if (uiwsgr(toolkit(rc), &root) == 0 && root && uiwng(toolkit(rc), root, &attrs) == 0) {
        *width = attrs.width;
        *height = attrs.height;
    }
}

bool started_with_report(run_context *rc)
{
    return rc->ui_shell && rc->ui_shell->started_with_report;
}

// The classes whose point tests the display takes over: arc, line, oval, polygon, rectangle,
// text and symbol, all of them shapes.
bool tested_class(uint8_t cls)
{
    return cls == VG_CLASS_ARC || (cls >= VG_CLASS_LINE && cls <= VG_CLASS_SYMBOL);
}

// The graphics system's own test of the class, with the shape's edge and fill counting as
// drawn while it runs: a user picks an unfilled box by clicking inside it, and a box without
// a border by its edge. The shape is left as it was.
int32_t point_test(vg_context *ctx, vg_object *object, int32_t x, int32_t y, const vg_tolerance *tolerance,
                   bool inside)
{
    if (!object || object->cls >= VG_CLASS_COUNT || !tested_class(object->cls))
        return 0;
    const vg_class &standard = hfkast[object->cls];
    const auto test = inside ? standard.pi : standard.pn;
    if (!test)
        return 0;
    auto *shape = reinterpret_cast<vg_shape *>(object);
    const uint8_t edge = shape->edge_pattern, fill = shape->fill_pattern;
    if (edge == 255)
        shape->edge_pattern = 0;
    if (fill == 255)
        shape->fill_pattern = 0;
    const vg_point point{x, y};
    const vg_tolerance none{0, 0};
    vg_object *hit = nullptr;
    const vg_status status = test(ctx, object, &point, tolerance ? tolerance : &none, &hit);
    shape->edge_pattern = edge;
    shape->fill_pattern = fill;
    return !vg_is_fatal(status) && hit ? 1 : 0;
}

// A standard shape's own pick with both its pattern bytes at 1 while it runs: an editor's
// user picks an unfilled box by clicking inside it and a box without a border by its edge.
vg_status filled_pick(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit,
                      bool inside)
{
    *hit = nullptr;
    if (!o || o->cls < VG_CLASS_ARC || o->cls >= VG_CLASS_COUNT)
        return 0;
    const vg_class &own = hfkast[o->cls];
    const auto test = inside ? own.pi : own.pn;
    if (!test)
        return 0;
    auto *shape = reinterpret_cast<vg_shape *>(o);
    const uint8_t edge = shape->edge_pattern, fill = shape->fill_pattern;
    shape->edge_pattern = shape->fill_pattern = 1;
    const vg_status s = test(ctx, o, p, t, hit);
    shape->edge_pattern = edge;
    shape->fill_pattern = fill;
    return s;
}

// The class-table slots of the layout-editor table, over the same tests.
vg_status point_in_slot(vg_context *ctx, vg_object *object, const vg_point *p, const vg_tolerance *t,
                        vg_object **hit)
{
    *hit = point_test(ctx, object, p->x, p->y, t, true) ? object : nullptr;
    return 0;
}

vg_status point_near_slot(vg_context *ctx, vg_object *object, const vg_point *p, const vg_tolerance *t,
                          vg_object **hit)
{
    *hit = point_test(ctx, object, p->x, p->y, t, false) ? object : nullptr;
    return 0;
}

// The layout-editor classes as this program keeps them: it edits no layout, so the drawing
// classes 3 to 9 keep no methods that make, change or draw an object, and the classes derived
// from them no editing methods; the shapes pick through the display's point tests.
struct layout_editor_table {
    vg_class rows[GOB_EDITOR_CLASS_COUNT];
    layout_editor_table()
    {
        const vg_class *editor = nullptr;
        uint8_t count = 0;
        disp_get_editor_table(nullptr, &editor, &count);
        for (int i = 0; i < GOB_EDITOR_CLASS_COUNT; ++i)
            rows[i] = i < count ? editor[i] : vg_class{};
        for (int i = 0; i <= VG_CLASS_SYMBOL; ++i)
            rows[i] = hfkast[i];
        for (uint8_t i = 0; i <= VG_CLASS_SYMBOL; ++i)
            if (tested_class(i)) {
                rows[i].pi = point_in_slot;
                rows[i].pn = point_near_slot;
            }
        for (int i = VG_CLASS_ARC; i <= VG_CLASS_TEXT; ++i) {
            vg_class &c = rows[i];
            c.cr = nullptr;
            c.st = nullptr;
            c.cn = nullptr;
            c.de = nullptr;
            c.dr = nullptr;
            c.mv = nullptr;
            c.sc = nullptr;
            c.ro = nullptr;
            c.bb = nullptr;
        }
        for (int i = GOB_EDITOR_CLASS_YMBFF; i < GOB_EDITOR_CLASS_COUNT; ++i) {
            if (i == 12)
                continue;
            vg_class &c = rows[i];
            c.hl = nullptr;
            c.mv = nullptr;
            c.sc = nullptr;
            c.ro = nullptr;
        }
    }
};

}  // namespace

disp_context *disp_create(run_context *rc, ut_context *tk, ui_event_callback, void *, const void *, uint8_t,
                          uint8_t, const void *command_table, uint8_t command_count, const vg_class *class_table,
                          uint8_t class_count, ui_surface *surface)
{
    shell_document_record *doc = current_document(rc);
    auto *display = static_cast<disp_context *>(rmem_alloc(rc, sizeof(disp_context)));
    if (!display)
        return nullptr;
    if (!disp_init_context(rc, display, doc ? doc->palette : nullptr)) {
        rmem_free(rc, display);
        return nullptr;
    }
    vg_context &g = display->graphics;
    g.util.toolkit = tk ? tk : toolkit(rc);
    g.util.classes = class_table;
    g.class_count = class_count;
    // The editor's commands run through the graphics system's dispatcher from this table.
    g.commands = static_cast<const vg_command_row *>(command_table);
    g.command_count = command_table ? command_count : 0;
    g.util.units_per_inch_x = g.util.units_per_inch_y = 8192;
    vg_set_current_surface(&g, surface);
    ui_surface_info info{};
    info.mask = 0x40;
    if (const int status = uisfg(g.util.toolkit, surface, &info); status != 0) {
        toolkit_failed(rc, status);
        disp_destroy(rc, display);
        return nullptr;
    }
    g.dpi_x = static_cast<int16_t>(info.x_resolution);
    g.dpi_y = static_cast<int16_t>(info.y_resolution);
    g.charset = static_cast<uint32_t>(shell_text_charset(rc));
    // The names the graphics system reads through the display (a drawing file's module, its
    // owner) are scanned in the run's language.
    if (rc->ca && rc->ca->langp) {
        g.util.language = &rc->ca->langp->handle;
        g.util.language_env = rc->ca->global.env;
    }
    // The default font is the resource font; without one, the surface's own.
    ui_font *font = rc->ui_shell ? shell_lookup_resource_font(rc, "ymbf_dflt", 0, surface) : nullptr;
    if (!font) {
        if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            rc->pending_flags &= ~ERR_PENDING_SET;
        font = uisfgs(g.util.toolkit, surface, 31);
    }
    g.default_font = font;
    // A document's displays share one palette, made with its first display.
    if (doc && !doc->palette) {
        disp_surface *palette = nullptr;
        if (disp_create_surface(rc, display, &palette))
            doc->palette = palette;
    }
    display->palette = doc ? doc->palette : display->palette;
    return display;
}

void disp_destroy(run_context *rc, disp_context *display)
{
    if (!display)
        return;
    // The palette belongs to the document, not to the display; the fonts, texts and images
    // the graphics system took into the display's tables are the display's own.
    display->palette = nullptr;
    vgulvg(&display->graphics);
    disp_free_context(rc, display);
}

int32_t disp_load_palette(run_context *rc, disp_context *display)
{
    disp_surface *palette = display ? display->palette : nullptr;
    if (palette && palette->entries && palette->count > 0)
        return 0;
    if (palette && !palette->colour_list) {
        err_set_pending(rc, 4, 3381);
        return 3381;
    }
    // This product ships no palette file of the graphics system: a display then works with
    // the toolkit's colours, as the graphics system does without one.
    return 0;
}

void disp_default_geometry(run_context *rc, ui_window_attrs *attrs)
{
    attrs->mask |= UIWA_POSITION | UIWA_SIZE;
    attrs->x = attrs->y = 0;
    int32_t w = 0, h = 0;
    if (started_with_report(rc)) {
        screen_size(rc, &w, &h);
        attrs->width = static_cast<int16_t>(std::min(w * 19 / 20, 700));
        attrs->height = static_cast<int16_t>(std::min(h * 9 / 10, 700));
    } else {
        root_size(rc, &w, &h);
        attrs->width = static_cast<int16_t>(w * 19 / 20);
        attrs->height = static_cast<int16_t>(h * 9 / 10);
    }
}

void disp_initial_geometry(run_context *rc, ui_window_attrs *attrs, defhandle *object)
{
    int32_t kind = DEFK_LAYOUT;
    // The place the user last gave the window, kept in the definition.
    uint32_t stored[4] = {0, 0, 0, 0};
    if (auto *header = object ? static_cast<defobj_header *>(defmem_lock(rc, object)) : nullptr) {
        kind = header->kind;
        const char *const columns[4] = {"WINDOW_X", "WINDOW_Y", "WINDOW_WD", "WINDOW_HT"};
        for (int i = 0; i < 4; ++i)
            defobj_stored_int_get(rc, header, columns[i], &stored[i]);
        defmem_unlock(rc, object);
    }
    ui_window_attrs nav{};
    nav.mask = UIWA_SIZE;
    if (ui_window *w = shell_find_window_by_number(rc, 105))
        uiwng(toolkit(rc), w, &nav);
    const int16_t nw = nav.width, nh = nav.height;
    int16_t x = 0, y = 0, width = 0, height = 0;
    if (started_with_report(rc)) {
        int32_t sw0 = 0, sh0 = 0;
        screen_size(rc, &sw0, &sh0);
        const int16_t sw = static_cast<int16_t>(sw0 * 19 / 20), sh = static_cast<int16_t>(sh0 * 9 / 10);
        if (kind == 18) {
            x = static_cast<int16_t>(nw * 3 / 5);
            y = static_cast<int16_t>(sh > 574 ? sh - 574 : 0);
            height = 500;
            width = static_cast<int16_t>(std::min(sw - x, 500));
        } else if (kind == 19) {
            x = static_cast<int16_t>(nw / 2);
            y = static_cast<int16_t>(nh / 4);
            width = static_cast<int16_t>(std::min(sw - x, 500));
            height = static_cast<int16_t>(std::min(sh - y, 500));
        } else {
            x = static_cast<int16_t>(nw * 2 / 3);
            width = static_cast<int16_t>(std::min(sw - x, 700));
            height = nh;
        }
    } else {
        int32_t rw0 = 0, rh0 = 0;
        root_size(rc, &rw0, &rh0);
        const int16_t rw = static_cast<int16_t>(rw0 * 19 / 20), rh = static_cast<int16_t>(rh0);
        if (kind == 18) {
            x = static_cast<int16_t>(nw / 2);
            y = static_cast<int16_t>(nh / 4);
            width = static_cast<int16_t>(std::min(rw - x, 500));
            height = static_cast<int16_t>(std::min(nh - y, 500));
        } else if (kind == 19) {
            x = static_cast<int16_t>(nw * 3 / 5);
            y = static_cast<int16_t>(std::max(nh / 5, rh * 5 / 6 - 500));
            width = static_cast<int16_t>(std::min(rw - x, 500));
            height = static_cast<int16_t>(std::min(nh - y, 500));
        } else {
            x = static_cast<int16_t>(std::min(nw * 2 / 3, rw / 2));
            width = static_cast<int16_t>(std::min(rw - x, 700));
            height = nh;
        }
    }
    if (stored[2] != 0 && stored[3] != 0) {
        x = static_cast<int16_t>(static_cast<int32_t>(stored[0]));
        y = static_cast<int16_t>(static_cast<int32_t>(stored[1]));
        width = static_cast<int16_t>(static_cast<int32_t>(stored[2]));
        height = static_cast<int16_t>(static_cast<int32_t>(stored[3]));
    }
    attrs->mask |= UIWA_POSITION | UIWA_SIZE;
    attrs->x = x;
    attrs->y = y;
    attrs->width = width;
    attrs->height = height;
}

vg_object *disp_create_graphics_object(run_context *rc, disp_context *display, uint32_t value1, uint32_t value2)
{
    vgob_record record{};
    record.mask = 0x40 | 0x80;
    record.application = value1;
    record.cls = static_cast<uint8_t>(value2);
    vg_object *object = nullptr;
    if (graphics_failed(rc, vgobcr(&display->graphics, &object, &record)))
        return nullptr;
    return object;
}

void disp_object_attr_get(vg_context *graphics, vg_object *object, uint32_t value, int32_t *changed)
{
    *changed = 0;
    vgob_record record{};
    record.mask = 0x200;
    if (vg_is_fatal(vgobgt(graphics, object, &record, 0)))
        return;
    if (static_cast<uint32_t>(record.flag[1]) == value)
        return;
    record.mask = 0x200;
    record.flag[1] = static_cast<int32_t>(value);
    if (!vg_is_fatal(vgobst(graphics, object, &record, 0)))
        *changed = 1;
}

void disp_object_attr_set(disp_context *display, vg_object *object, uint32_t value, int32_t *changed)
{
    disp_object_attr_get(&display->graphics, object, value, changed);
}

vg_status disp_pick_inside_filled(vg_context *ctx, vg_object *object, const vg_point *p, const vg_tolerance *t,
                                  vg_object **hit)
{
    return filled_pick(ctx, object, p, t, hit, true);
}

vg_status disp_pick_near_filled(vg_context *ctx, vg_object *object, const vg_point *p, const vg_tolerance *t,
                                vg_object **hit)
{
    return filled_pick(ctx, object, p, t, hit, false);
}

int32_t shell_dialog_layer_begin(ut_context *toolkit)
{
    if (!toolkit || remusu(toolkit) != 0)
        return 0;
    rem_class_registration known{};
    const ui_string name{const_cast<char *>("pushb"), 5, 0};
    if (remucsg(toolkit, &name, &known) != 0)
        remucsi(toolkit);
    return 1;
}

void shell_dialog_layer_end(ut_context *toolkit, int32_t started)
{
    if (started)
        remusd(toolkit);
}

ui_font *pform_lp_name_font(disp_context *display, void *, int32_t power)
{
    auto *rc = static_cast<run_context *>(display->graphics.util.user_data);
    return shell_lookup_resource_font(rc, "ymbf_lp_name", power, static_cast<ui_surface *>(display->graphics.current_surface));
}

ui_font *pform_pf_name_font(disp_context *display, void *, int32_t power)
{
    auto *rc = static_cast<run_context *>(display->graphics.util.user_data);
    return shell_lookup_resource_font(rc, "ymbf_pf_name", power, static_cast<ui_surface *>(display->graphics.current_surface));
}

void disp_graphics_message(uint32_t status, run_context *rc)
{
    if (status == 0)
        return;
    err_set_message_arg(rc, 0, msg_text(rc, K25_GRAPHICS_SYSTEM), 1);
    err_report_message(rc, K25_ERROR_OCCURRED_IN, nullptr);
}

void disp_choose_zoom_font(run_context *rc, disp_context *display, ui_window *window, const int32_t old_size[2],
                           const int32_t old_scale[2], int32_t, const int32_t new_size[2], const int32_t new_scale[2],
                           uint32_t flags, int32_t force, ui_font **font)
{
    if (!(flags & 0x100) || force != 0 || !new_scale[0] || !new_scale[1])
        return;
    const bool changed = old_size[0] != new_size[0] || old_size[1] != new_size[1] || old_scale[0] != new_scale[0] ||
                         old_scale[1] != new_scale[1];
    if (*font && !changed)
        return;
    // The character size in drawing units, then in pixels of the display's surface.
    const vg_context &g = display->graphics;
    const int32_t per_inch_x = g.util.units_per_inch_x > 0 ? g.util.units_per_inch_x : 8192;
    const int32_t per_inch_y = g.util.units_per_inch_y > 0 ? g.util.units_per_inch_y : 8192;
    const int64_t units[2] = {new_size[0] / new_scale[0], new_size[1] / new_scale[1]};
    const int32_t target[2] = {static_cast<int32_t>(units[0] * g.dpi_x / per_inch_x),
                               static_cast<int32_t>(units[1] * g.dpi_y / per_inch_y)};
    if (ui_font *chosen = fe_lookup_font(rc, target, static_cast<ui_surface *>(g.current_surface), 0, 1)) {
        display->graphics.default_font = chosen;
        *font = chosen;
        if (window)
            menu_set_window_font(rc, window, chosen);
    }
}

int32_t disp_point_in(disp_context *display, vg_object *object, int32_t x, int32_t y, const vg_tolerance *tolerance)
{
    return display ? point_test(&display->graphics, object, x, y, tolerance, true) : 0;
}

int32_t disp_point_near(disp_context *display, vg_object *object, int32_t x, int32_t y,
                        const vg_tolerance *tolerance)
{
    return display ? point_test(&display->graphics, object, x, y, tolerance, false) : 0;
}

int32_t disp_get_method_table_b(const vg_class **table)
{
    static const layout_editor_table editor;
    *table = editor.rows;
    return GOB_EDITOR_CLASS_COUNT;
}

void shell_call_object_handler(disp_context *display, vg_object *object)
{
    // The command last done is committed before the editor acts on the drawing again, so that
    // what it changed can no longer be undone by the next command's undo.
    vg_context *g = display ? &display->graphics : nullptr;
    if (!g || !g->pending_command || !g->commands)
        return;
    const uint8_t row = g->pending_command->row;
    if (row < g->command_count && g->commands[row].commit)
        g->commands[row].commit(g, object);
}

void disp_window_colors(run_context *rc, ui_window_attrs *attrs, disp_surface *palette)
{
    ut_context *tk = toolkit(rc);
    if (!tk || !attrs || !palette || !palette->colour_list)
        return;
    // The colours are the main window's; without one open, those a window made from the same
    // attributes would get, which is made for the question and destroyed again.
    ui_window *source = shell_find_window_by_number(rc, 201);
    ui_window *temporary = nullptr;
    if (!source) {
        temporary = uiwnc(tk, attrs);
        if (!temporary) {
            err_set_pending(rc, 4, 3379);
            return;
        }
        source = temporary;
    }
    ui_window_attrs colours{};
    colours.mask = UIWA_FOREGROUND | UIWA_BACKGROUND;
    const bool read = uiwng(tk, source, &colours) == 0;
    ui_palette *map = uiwngp(tk, source);
    const uint32_t masks[2] = {0x10000000, 0x20000000};
    uint32_t *const slots[2] = {&colours.foreground, &colours.background};
    uint32_t *const targets[2] = {&attrs->foreground, &attrs->background};
    for (int i = 0; read && map && i < 2; ++i) {
        ui_colour colour{};
        colour.mask = 0x2;
        if (uicofi(tk, map, static_cast<int32_t>(*slots[i]), &colour) != 0)
            continue;
        colour.mask = 0x2;
        int32_t index = -1;
        if (uicoad(tk, palette->colour_list, &colour, &index) == 0 && index >= 0) {
            *targets[i] = static_cast<uint32_t>(index);
            attrs->mask |= masks[i];
        }
    }
    if (temporary)
        uiwnd(tk, temporary);
    attrs->colour_map = palette->colour_list;
    attrs->mask |= UIWA_COLOUR_MAP;
}

int32_t disp_setup_graphics_window(run_context *rc, disp_context *display, ui_event_callback callback,
                                   void *callback_data, int32_t kind, ui_window **window_out, vg_object **root_out,
                                   vg_object **layer_out, defhandle *object)
{
    return disp_setup_graphics_window_on(rc, display ? &display->graphics : nullptr, callback, callback_data, kind,
                                         window_out, root_out, layer_out, object);
}

int32_t disp_setup_graphics_window_on(run_context *rc, vg_context *g, ui_event_callback callback,
                                      void *callback_data, int32_t kind, ui_window **window_out, vg_object **root_out,
                                      vg_object **layer_out, defhandle *object)
{
    *window_out = nullptr;
    *root_out = *layer_out = nullptr;
    ut_context *tk = toolkit(rc);
    if (!tk || !g) {
        err_set_pending(rc, 4, 3379);
        return 3379;
    }
    ui_view_class *view_class = vgidt(tk);
    if (!view_class) {
        err_set_pending(rc, 4, 3379);
        return 3379;
    }
    // The drawing: a root group with the layer the editor draws into.
    vgog_record group{};
    group.base.mask = 0x80;
    group.base.cls = VG_CLASS_GROUP;
    vg_object *root = nullptr, *layer = nullptr;
    if (graphics_failed(rc, vg_create(g, &root, &group)))
        return 8;
    if (graphics_failed(rc, vg_create(g, &layer, &group)) || graphics_failed(rc, vgogsa(g, root, &layer, 1, 0))) {
        if (layer)
            vg_destroy(g, layer);
        vg_destroy(g, root);
        return 8;
    }
    ui_window_attrs attrs{};
    shell_document_record *doc = current_document(rc);
    if (doc && doc->palette)
        disp_window_colors(rc, &attrs, doc->palette);
    // A window of its own, as the data-model and parameter-form editors are, rather than a
    // document inside the main window's client; modeless, so that the main window's menus
    // stay live beside it.
    attrs.mask |= UIWA_KIND | UIWA_CALLBACK | UIWA_MODALITY | UIWA_MIN_SIZE;
    attrs.kind = 3;
    attrs.modality = 1;
    attrs.callback = callback;
    attrs.user_data = callback_data;
    attrs.min_width = attrs.min_height = 200;
    disp_initial_geometry(rc, &attrs, object);
    ui_window *window = pending(rc) ? nullptr : uiwnc(tk, &attrs);
    ui_view *content = window ? uiwnzContentView(window) : nullptr;
    ui_view *view = nullptr;
    if (content) {
        // The window kind's toolbar, then the graphics view of the whole drawing: 45 by 60
        // inches of the display's units.
        if (rc->ui_shell && rc->ui_shell->toolbar)
            rc->ui_shell->toolbar(rc, content, nullptr, kind);
        if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        ui_view_attrs va{};
        va.mask = UIVA_SIZE;
        va.width = attrs.width;
        va.height = attrs.height;
        vgi_document_attrs da{};
        // No file dialog of the host: the import and export dialogs take a typed name.
        da.mask = VGI_DA_CONTEXT | VGI_DA_TEXT_FILE_DIALOG | VGI_DA_DRAWING | VGI_DA_DRAWING_SIZE;
        da.ctx = g;
        da.drawing = root;
        const uint32_t per_inch = g->util.units_per_inch_x > 0 ? uint32_t(g->util.units_per_inch_x) : 8192u;
        da.drawing_size[0] = 45 * per_inch;
        da.drawing_size[2] = 60 * per_inch;
        da.drawing_size[1] = da.drawing_size[3] = 1;
        view = vgidc(tk, view_class, content, &va, &da);
    }
    if (!view) {
        if (window)
            uiwnd(tk, window);
        vg_destroy(g, root);
        if (!pending(rc) || (rc->pending_flags & ERR_PENDING_SHOWN))
            err_set_pending(rc, 4, 3379);
        return 3379;
    }
    // The drawing area in black on the grey of a page's surround.
    if (auto *doc_view = static_cast<vgi_document *>(uivrgi(view)); doc_view && doc_view->drawing_area) {
        ui_view_attrs colours{};
        colours.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
        colours.foreground = uiwnfc(tk, window, 0, 0, 0);
        colours.background = uiwnfc(tk, window, 49152, 49152, 49152);
        uivws(tk, doc_view->drawing_area, &colours);
    }
    uivwmp(tk, content);
    *window_out = window;
    *root_out = root;
    *layer_out = layer;
    return 0;
}

int32_t disp_image_reload_view(disp_context *display, void *, const char *)
{
    auto *rc = display ? static_cast<run_context *>(display->graphics.util.user_data) : nullptr;
    if (!rc)
        return 821;
    // Said at once and cleared, as every failure of the display's commands.
    err_report_message(rc, K25_IMAGE_OF_THIS_VIEW_CANNOT_BE, nullptr);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
    err_free_saved_stack(rc, &rc->saved_error);
    return 821;
}

namespace {

run_context *run_of(disp_context *display)
{
    return display ? static_cast<run_context *>(display->graphics.util.user_data) : nullptr;
}

// A failed command is said at once and forgotten, so that the window it came from stays
// usable: the pending error, its kind and code, and the saved error stack are cleared.
void show_and_forget(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
    err_free_saved_stack(rc, &rc->saved_error);
}

// Whether the class of the context's table descends from `ancestor` (itself included).
bool descends_from(const vg_context *g, uint8_t cls, uint8_t ancestor)
{
    const vg_class *table = g->util.classes ? g->util.classes : hfkast;
    const uint8_t count = g->util.classes ? g->class_count : uint8_t(VG_CLASS_COUNT);
    for (int steps = 0; steps < 32 && cls < count; ++steps) {
        if (cls == ancestor)
            return true;
        const uint8_t parent = uint8_t(table[cls].parent_and_id & 0xFF);
        if (parent == cls)
            return false;
        cls = parent;
    }
    return false;
}

std::vector<vg_object *> members_of(vg_object *group)
{
    auto *g = group && group->cls == VG_CLASS_GROUP ? reinterpret_cast<vg_group *>(group) : nullptr;
    return g ? std::vector<vg_object *>(g->members, g->members + g->count) : std::vector<vg_object *>{};
}

// The selected objects under a group, a selected group standing for everything in it.
void collect_selected(vg_object *group, std::vector<vg_object *> &out)
{
    for (vg_object *o : members_of(group)) {
        if (o->flags & 2)
            out.push_back(o);
        else if (o->cls == VG_CLASS_GROUP)
            collect_selected(o, out);
    }
}

// The graphics editor's dialogs are windows of its own resource file, loaded through the
// resource manager's window layer: the layer and its control classes are there while one runs.
struct dialog_layer {
    ut_context *tk;
    int32_t started;
    explicit dialog_layer(ut_context *toolkit) : tk(toolkit), started(shell_dialog_layer_begin(toolkit)) {}
    ~dialog_layer() { shell_dialog_layer_end(tk, started); }
    dialog_layer(const dialog_layer &) = delete;
    dialog_layer &operator=(const dialog_layer &) = delete;
};

vg_status set_selected(vg_context *g, vg_object *o, int32_t on)
{
    vgob_record r{};
    r.mask = 0x200;
    r.flag[1] = on;
    return vgobst(g, o, &r, 0);
}

}  // namespace

uint32_t disp_normalize_import(vg_context *g, vg_object *group)
{
    for (vg_object *o : members_of(group)) {
        if (o->cls == VG_CLASS_SYMBOL) {
            // Symbols are the graphics editor's own marks; a layout has nothing to draw them by.
            vg_status s = vgogcd(g, group, &o, 1, 0);
            if (!vg_is_fatal(s))
                s = vg_destroy(g, o);
            if (vg_is_fatal(s))
                return s;
            continue;
        }
        if (o->cls == VG_CLASS_GROUP) {
            if (const vg_status s = disp_normalize_import(g, o); vg_is_fatal(s))
                return s;
            continue;
        }
        if (descends_from(g, o->cls, VG_CLASS_HEADER)) {
            vgoh_record h{};
            h.mask = 0x1;
            h.line_width = 2048;
            if (const vg_status s = vg_set(g, o, &h, VG_CLASS_HEADER); vg_is_fatal(s))
                return s;
        }
        if (descends_from(g, o->cls, VG_CLASS_TEXT)) {
            // Imported texts wrap in their box and keep their fonts' sizes, as the layout's own.
            vgot_record t{};
            t.mask = 0x3d00;
            t.wrap = t.rewrap = t.scale_wrap = 1;
            t.scale_fonts = 0;
            if (const vg_status s = vg_set(g, o, &t, VG_CLASS_TEXT); vg_is_fatal(s))
                return s;
        }
    }
    return 0;
}

int32_t disp_image_import_on(run_context *rc, vg_context *g, vg_object *target, ui_view *view_item)
{
    if (!rc || !g || !target)
        return 0;
    ut_context *tk = g->util.toolkit;
    vgog_record gr{};
    gr.base.mask = 0x80;
    gr.base.cls = VG_CLASS_GROUP;
    vg_object *into = nullptr;
    if (graphics_failed(rc, vg_create(g, &into, &gr))) {
        show_and_forget(rc);
        return 8;
    }
    auto *doc = view_item ? static_cast<vgi_document *>(uivrgi(view_item)) : nullptr;
    ui_window *window = view_item ? uivwgw(tk, view_item) : nullptr;
    vgi_import_export_request request{into, 0, 0};
    vg_status s = 0;
    {
        const dialog_layer layer(tk);
        s = vgimim(vgu_graphics_context(g), doc, window, VGI_IMPORT_DRAWING, &request);
    }
    vg_status normal = vg_is_fatal(s) ? 0 : disp_normalize_import(g, into);
    std::vector<vg_object *> imported = members_of(into);
    bool detached = false;
    if (!imported.empty() && !vg_is_fatal(normal)) {
        normal = vgogcd(g, into, imported.data(), int32_t(imported.size()), 0);
        detached = !vg_is_fatal(normal);
    }
    // Objects still in the temporary group go with it.
    if (!detached)
        imported.clear();
    vg_destroy(g, into);
    if (graphics_failed(rc, s) || graphics_failed(rc, normal)) {
        for (vg_object *o : imported)
            vg_destroy(g, o);
        show_and_forget(rc);
        return 8;
    }
    if (imported.empty())
        return 0;
    // What came in becomes the selection; what was selected is not any more.
    std::vector<vg_object *> before;
    collect_selected(target, before);
    for (vg_object *o : imported)
        set_selected(g, o, 1);
    for (vg_object *o : before)
        set_selected(g, o, 0);
    vg_status added = vgogsa(g, target, imported.data(), int32_t(imported.size()), 0);
    if (!vg_is_fatal(added))
        added = vg_boxes(g, target, 3);
    g->changed = 1;
    if (view_item) {
        // The deselected objects lose their handles and the new ones are drawn with theirs.
        if (doc) {
            for (ui_view *pane : doc->panes)
                if (const auto *p = pane ? static_cast<const vgi_layout_view *>(uivrgi(pane)) : nullptr)
                    uivwad(tk, p->content, nullptr);
        }
        uivwad(tk, view_item, nullptr);
    }
    if (graphics_failed(rc, added)) {
        show_and_forget(rc);
        return 8;
    }
    return 0;
}

int32_t disp_image_import(disp_context *display, vg_object *target, ui_view *view_item)
{
    return disp_image_import_on(run_of(display), display ? &display->graphics : nullptr, target, view_item);
}

int32_t disp_image_export_on(run_context *rc, vg_context *g, vg_object *source, ui_window *target, int32_t mode)
{
    if (!rc || !g)
        return 0;
    std::vector<vg_object *> selected;
    collect_selected(source, selected);
    std::vector<vg_object *> copies;
    vg_status status = 0;
    for (vg_object *o : selected) {
        // A layout's page outlines are the editor's marks, no drawing.
        if (mode == 100 && o->cls == 15)
            continue;
        vg_object *copy = nullptr;
        status = vg_copy(g, o, g, &copy);
        if (vg_is_fatal(status))
            break;
        if (copy)
            copies.push_back(copy);
    }
    if (!vg_is_fatal(status) && copies.empty()) {
        err_report_message(rc, K25_NOTHING_IS_SELECTED_THAT_CAN_BE, nullptr);
        show_and_forget(rc);
        return 823;
    }
    vgog_record gr{};
    gr.base.mask = 0x80;
    gr.base.cls = VG_CLASS_GROUP;
    vg_object *group = nullptr;
    if (!vg_is_fatal(status))
        status = vg_create(g, &group, &gr);
    bool grouped = false;
    if (!vg_is_fatal(status)) {
        status = vgogsa(g, group, copies.data(), int32_t(copies.size()), 0);
        grouped = !vg_is_fatal(status);
    }
    if (grouped) {
        vg_boxes(g, group, 3);
        ut_context *tk = g->util.toolkit;
        vgi_import_export_request request{group, 0, 0};
        ui_view *view = target ? uiwngc(tk, target) : nullptr;
        const dialog_layer layer(tk);
        status = vgibsh(vgu_graphics_context(g), "vgi", "vgibex", view, vgibex, sizeof(vgi_import_export_dialog),
                        &request, 1, vgvq);
    }
    // The copies go with their group, or one by one when they never joined it.
    if (!grouped)
        for (vg_object *c : copies)
            vg_destroy(g, c);
    if (group)
        vg_destroy(g, group);
    if (graphics_failed(rc, status)) {
        show_and_forget(rc);
        return 8;
    }
    return 0;
}

int32_t disp_image_export(disp_context *display, vg_object *source, ui_window *target, int32_t mode)
{
    return disp_image_export_on(run_of(display), display ? &display->graphics : nullptr, source, target, mode);
}

int32_t disp_image_import_view_on(run_context *rc, vg_context *g, ui_view *view, const char *)
{
    if (!rc || !g)
        return 0;
    // The image comes in through the graphics system's own image import on the display's
    // current view; when it cannot, the command says so and the window goes on.
    auto *doc = view ? static_cast<vgi_document *>(uivrgi(view)) : nullptr;
    ui_window *window = view ? uivwgw(g->util.toolkit, view) : nullptr;
    vgi_import_export_request request{nullptr, 0, 0};
    vg_status s = 0;
    {
        const dialog_layer layer(g->util.toolkit);
        s = vgimim(vgu_graphics_context(g), doc, window, VGI_IMPORT_IMAGE, &request);
    }
    // Errors below the fatal class count too: no image came in.
    if (!(s & 0x80000000u))
        return 0;
    err_report_message(rc, K25_IMAGE_COULD_NOT_BE_IMPORTED_INTO, nullptr);
    show_and_forget(rc);
    return 820;
}

int32_t disp_image_import_view(disp_context *display, void *, const char *file_name)
{
    return disp_image_import_view_on(run_of(display), display ? &display->graphics : nullptr, nullptr, file_name);
}

void editor_store_view_state(run_context *rc, vg_context *, defhandle *definition, ui_window *window)
{
    auto *h = definition ? static_cast<defobj_header *>(defmem_lock(rc, definition)) : nullptr;
    if (!h)
        return;
    if (window) {
        ui_native_handle native{1, nullptr};
        ui_window_attrs a{};
        a.mask = UIWA_POSITION | UIWA_SIZE | UIWA_MASK2;
        a.mask2 = UIWA2_SYSTEM_HANDLE;
        a.system_handle = &native;
        if (uiwng(toolkit(rc), window, &a) == 0) {
            int32_t x = a.x, y = a.y, width = a.width, height = a.height;
            // A maximised or minimised window is stored where it comes back to, so that the
            // definition reopens it as the person last placed it, not over the whole screen:
            // the system's normal placement, less what the system window adds round the
            // content (its frame and the window's bars, the same in every state).
            auto *system = static_cast<win_window *>(native.handle);
            if (system && (win_is_maximised(system) || win_is_minimised(system))) {
                int now_width = 0, now_height = 0, normal_width = 0, normal_height = 0;
                win_get_rect(system, nullptr, nullptr, &now_width, &now_height);
                int normal_x = 0, normal_y = 0;
                win_get_normal_rect(system, &normal_x, &normal_y, &normal_width, &normal_height);
                x = normal_x;
                y = normal_y;
                width = std::max(0, normal_width - (now_width - a.width));
                height = std::max(0, normal_height - (now_height - a.height));
            }
            defobj_stored_int_set(rc, h, "WINDOW_X", uint32_t(x));
            defobj_stored_int_set(rc, h, "WINDOW_Y", uint32_t(y));
            defobj_stored_int_set(rc, h, "WINDOW_WD", uint32_t(width));
            defobj_stored_int_set(rc, h, "WINDOW_HT", uint32_t(height));
        }
    }
    // Bit 0: the document's view of this kind is not open.
    uint32_t flags = 0;
    defobj_stored_int_get(rc, h, "UIFLAGS", &flags);
    flags = window ? flags & ~1u : flags | 1u;
    defobj_stored_int_set(rc, h, "UIFLAGS", flags);
    defmem_unlock(rc, definition);
}
