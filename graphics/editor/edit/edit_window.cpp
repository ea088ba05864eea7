// hasquel_edit: a window holding an editor document: a pane (split into more by its split
// boxes) showing a drawing with rulers, grid, page lines and scroll bars, and the status line.
//
//   hasquel_edit [options] [MODE [lock]]
//
// Options: --drawing sample|empty|far (what the drawing holds, default sample), --zoom N (the
// pane's zoom exponent), --grid N (grid lines N pixels apart at zoom 0; 0 hides the grid),
// --size WxH (the window's size, default 800x600), --scroll X,Y (the page pixel at the top left
// corner), --bare (no rulers, grid, page lines or
// scroll bars: the content view fills the pane). MODE is a tool as for hasquel_draw (default
// select). The arrow keys move the selection; every command is printed on standard output as
// "command ROW" followed by one line per object of the layer: "CLASS x y width height
// [selected]" in drawing units (8192 an inch). The content view's place in the window is
// printed at start as "content X Y" (screen coordinates). --dialog NAME opens one of the
// editor's dialogs over the document once the window shows (align vgibao, same size vgibss,
// page setup vgibps, rulers vgibrs, layers vgibly, colours vgibec, name query vgibqa, line
// style vgibdg, arcs vgibda, images vgibid, rounding vgibdo, text vgibdt, line width vgiblw,
// text spacing vgibsp), from the library's resource file "vgi" in the folder QDL_HFK2 names.
// --menu gives the window the editor's menu bar "vgimenu" of the resource file "vgim" (in the
// same folder) with its handler and observers; after each command the program prints the Undo
// item ("item 32784 LABEL MNEMONIC ENABLED") and whether Bring to Front is live ("item 28685
// ENABLED"), and "menu NUMBER" for a command the editor leaves to its host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kolvane.h"
#include "langsupport.h"
#include "paper_window.h"
#include "rem.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"
#include "vgi_editor.h"
#include "vgi_menus.h"

namespace {

constexpr int32_t upi = 8192;

struct host {
    ut_context *toolkit = nullptr;
    vg_context ctx{};
    vg_object *root = nullptr, *layer = nullptr;
    paper_colours colours{};
    ui_view *document = nullptr;
    bool lock = false;
    ui_window *window = nullptr;
    ui_timer *menu_report = nullptr;
    bool menu = false;
} g;

const char *class_name(uint8_t cls) {
    static const char *const names[] = {"base", "header", "group", "arc", "image", "line",
                                        "oval", "polygon", "rectangle", "text", "symbol"};
    return cls < VG_CLASS_COUNT ? names[cls] : "?";
}

// The palette's state: the current tool mode and lock, and the current attributes (edge
// colour, background and pattern, fill colour, background and pattern, text colour).
void print_tool() {
    const auto *doc = g.document ? static_cast<const vgi_document *>(uivrgi(g.document)) : nullptr;
    if (!doc)
        return;
    const uint8_t *a = g.ctx.default_attributes;
    std::printf("tool %u lock %u\nattributes edge %u %u %u fill %u %u %u text %u\n", doc->current_mode, doc->tool_lock,
                a[0], a[1], a[2], a[3], a[4], a[5], g.ctx.default_text_colour);
    std::fflush(stdout);
}

void print_drawing() {
    std::printf("command %u\n", g.ctx.pending_command ? g.ctx.pending_command->row : 0);
    auto *group = reinterpret_cast<vg_group *>(g.layer);
    for (int32_t i = 0; i < group->count; ++i) {
        vg_object *o = group->members[i];
        std::printf("%s %d %d %d %d%s\n", class_name(o->cls), o->geometric.x, o->geometric.y, o->geometric.width,
                    o->geometric.height, (o->flags & VG_FLAG_SELECTED) ? " selected" : "");
    }
    // The layers, bottom first, the active one marked.
    const auto *doc = g.document ? static_cast<const vgi_document *>(uivrgi(g.document)) : nullptr;
    const auto *lv = doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
    std::printf("layers");
    auto *root = reinterpret_cast<vg_group *>(g.root);
    for (int32_t i = 0; i < root->count; ++i) {
        const vg_object *layer = root->members[i];
        std::printf(" %s%s", layer->name && layer->name->text ? layer->name->text : "?",
                    lv && lv->active_layer == layer ? "*" : "");
    }
    std::printf("\n");
    std::fflush(stdout);
    print_tool();
}

// The palette's mode buttons end as the window's toolbar commands: the mode's number after
// 0x7900 selects it in the document.
int toolbar_event(ut_context *tk, ui_event *event, void *) {
    const uint32_t code = uint32_t(event->word[0]);
    if ((code != UIEV_WIN_TOOLBAR_COMMAND && code != UIEV_TOOLBAR_COMMAND) || !g.document)
        return 0;
    const uint32_t id = uint32_t(event->word[2]);
    if (id > VGI_MODE_BUTTON_BASE && id < uint32_t(VGI_MODE_BUTTON_BASE) + uint32_t(VG_MODE_ROWS)) {
        ui_event select{};
        select.word[0] = VGI_EVENT_SELECT_MODE;
        select.word[1] = reinterpret_cast<uintptr_t>(g.document);
        select.word[2] = id - VGI_MODE_BUTTON_BASE;
        uiedvw(tk, g.document, &select);
        print_tool();
        return 1;
    }
    return 0;
}

// The window's own events: the palette's mode buttons, and with the editor's bar everything
// else (its menu commands come with the toolbar's event code) goes on to its menu handler.
// The menus' Quit queues the window's destroy, which the loop runs before it returns: the
// window is noted as gone so that the shut-down does not destroy its freed record again.
int window_event(ut_context *tk, ui_event *event, void *) {
    if (uint32_t(event->word[0]) == UIEV_WIN_DESTROY && reinterpret_cast<ui_window *>(event->word[1]) == g.window)
        g.window = nullptr;
    if (toolbar_event(tk, event, nullptr))
        return 0;
    return g.menu ? vgimeh(tk, event, &g.ctx) : 0;
}

int window_system_event(ut_context *tk, ui_event *event, void *) {
    toolbar_event(tk, event, nullptr);
    return 0;
}

// The menu items that follow the drawing, once the observers have heard of the command.
int print_menu(ut_context *tk, ui_event *, void *) {
    ui_menu_item_record undo{};
    undo.mask = 0x8 | 0x20 | 0x100;
    if (uiwngi(tk, g.window, 32784, &undo) == 0) {
        const std::string label = undo.label.text ? std::string(undo.label.text, undo.label.length < 0
                                                                                   ? std::strlen(undo.label.text)
                                                                                   : size_t(undo.label.length))
                                                  : "";
        std::printf("item 32784 %s %c %d\n", label.c_str(), char(undo.mnemonic ? undo.mnemonic : '-'),
                    (undo.mask & 0x100) ? undo.enabled : 1);
        uimnif(tk, &undo);
    }
    ui_menu_item_record front{};
    front.mask = 0x100;
    if (uiwngi(tk, g.window, 28685, &front) == 0)
        std::printf("item 28685 %d\n", (front.mask & 0x100) ? front.enabled : 1);
    std::fflush(stdout);
    return 0;
}

// A view on the document's list of registered views: it hears every command update.
int watcher_event(ut_context *tk, ui_view *, void *, ui_event *event) {
    if (uint32_t(event->word[0]) == VGI_EVENT_COMMAND_UPDATE) {
        print_drawing();
        // The dispatcher tells the observers after the views: the items are read once it has.
        if (g.menu_report)
            uitmsc(tk, g.menu_report, 0);
    }
    return 0;
}

// What the editor's menu handler leaves to its host.
int32_t host_menu(ut_context *, ui_event *event, void *) {
    if (uint32_t(event->word[0]) == 8205) {
        std::printf("menu %u\n", unsigned(event->word[2] & 0xFFFF));
        std::fflush(stdout);
    }
    return 0;
}

int32_t px(double pixels) { return int32_t(pixels * upi / 96 + (pixels < 0 ? -0.5 : 0.5)); }

vg_object *add(void *record) {
    vg_object *o = nullptr;
    if (vg_is_fatal(vg_create(&g.ctx, &o, record)) || !o)
        return nullptr;
    vgogsa(&g.ctx, g.layer, &o, 1, reinterpret_cast<vg_group *>(g.layer)->count);
    return o;
}

template <typename R> R shape(uint8_t cls, uint8_t edge, uint8_t fill, uint8_t fill_pattern) {
    R r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = cls;
    r.header.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x80;
    r.header.line_width = px(1);
    r.header.edge_colour = edge;
    r.header.edge_pattern = 1;
    r.header.fill_colour = fill;
    r.header.fill_pattern = fill_pattern;
    return r;
}

// The sample drawing, in pixels at zoom 0: a filled rectangle, an ellipse, a line with an
// arrow head, a filled polygon and a text (the same figures as the test's SVG).
void sample() {
    auto r = shape<vgor_record>(VG_CLASS_RECTANGLE, 0, 2, 1);
    r.mask = 1;
    r.box = {px(40), px(40), px(160), px(100)};
    add(&r);
    auto e = shape<vgoa_record>(VG_CLASS_ARC, 0, 3, 1);
    e.mask = 7;
    e.rect = {px(260), px(40), px(180), px(120)};
    add(&e);
    auto l = shape<vgol_record>(VG_CLASS_LINE, 0, 0, 1);
    l.mask = 7;
    l.p1 = {px(40), px(220)};
    l.p2 = {px(300), px(220)};
    l.arrowheads = 2;
    add(&l);
    static vg_point points[] = {{px(340), px(200)}, {px(440), px(200)}, {px(470), px(280)}, {px(360), px(300)}};
    auto p = shape<vgop_record>(VG_CLASS_POLYGON, 0, 4, 1);
    p.mask = 7;
    p.points = points;
    p.count = 4;
    p.closed = 1;
    add(&p);
    ui_font_request fr{};
    fr.mask = 0x2 | 0x4;
    fr.face = {const_cast<char *>("Arial"), -1, 0};
    fr.size = 1800;
    ui_font *font = uifnlk(g.toolkit, &fr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    if (font && vgottc(&g.ctx, "Quarterly", font, nullptr, 0, &lines, &count) == 0) {
        auto t = shape<vgot_record>(VG_CLASS_TEXT, 0, 1, 255);
        t.header.mask = 0x10 | 0x80; // neither frame nor fill
        t.header.edge_pattern = VG_PATTERN_TRANSPARENT;
        t.mask = 0x1 | 0x2 | 0x8;
        t.lines = lines;
        t.line_count = count;
        t.anchor = {px(60), px(340)};
        t.colour = -1;
        add(&t);
        vgotcf(&g.ctx, &t);
    }
}

// Rectangles near the far corner of a 110,000-pixel page at zoom 4 (6,875 pixels at zoom 0).
void far() {
    for (int i = 0; i < 3; ++i) {
        auto r = shape<vgor_record>(VG_CLASS_RECTANGLE, 0, 2 + i, 1);
        r.mask = 1;
        r.box = {px(6800 - 10 * i), px(6800 - 10 * i), px(8), px(8)};
        add(&r);
    }
}

} // namespace

int main(int argc, char **argv) {
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    std::string drawing = "sample";
    int zoom = 0, grid = 24, width = 800, height = 600, scroll_x = -1, scroll_y = -1;
    bool bare = false, menu = false;
    std::string dialog;
    uint8_t mode = VG_MODE_OBJECT_SELECTION;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--drawing" && i + 1 < argc)
            drawing = argv[++i];
        else if (a == "--zoom" && i + 1 < argc)
            zoom = std::atoi(argv[++i]);
        else if (a == "--grid" && i + 1 < argc)
            grid = std::atoi(argv[++i]);
        else if (a == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (a == "--scroll" && i + 1 < argc)
            std::sscanf(argv[++i], "%d,%d", &scroll_x, &scroll_y);
        else if (a == "--bare")
            bare = true;
        else if (a == "--menu")
            menu = g.menu = true;
        else if (a == "--dialog" && i + 1 < argc)
            dialog = argv[++i];
        else if (a == "lock")
            g.lock = true;
        else if (a == "rectangle") mode = VG_MODE_RECTANGLE;
        else if (a == "line") mode = VG_MODE_LINE;
        else if (a == "ellipse") mode = VG_MODE_ELLIPSE;
        else if (a == "polygon") mode = VG_MODE_POLYGON;
        else if (a == "select") mode = VG_MODE_OBJECT_SELECTION;
        else {
            std::fprintf(stderr, "usage: hasquel_edit [--drawing sample|empty|far] [--zoom N] [--grid N] [--size WxH] "
                                 "[--scroll X,Y] [--bare] [--menu] [--dialog NAME] [rectangle|line|ellipse|polygon|select [lock]]\n");
            return 2;
        }
    }
    ut_context *toolkit = g.toolkit = utcnc();
    // With its menu bar the window is a document of its own, which carries the bar.
    ui_ws_attrs ws{};
    ws.mask = 0x10;
    ws.single_document = 1;
    if (!toolkit || ssuiapst(0x400000, 0, 1) != 0 || uiapst(toolkit, nullptr) != 0 ||
        uiwsst(toolkit, menu ? &ws : nullptr) != 0) {
        std::fprintf(stderr, "hasquel_edit: the window system did not start\n");
        return 1;
    }
    rem_startup resources{};
    resources.mask = 0x08;
    if (remsu(toolkit, &resources) != 0 || remusu(toolkit) != 0 || remucsi(toolkit) != 0) {
        std::fprintf(stderr, "hasquel_edit: the resource manager did not start\n");
        return 1;
    }
    vg_context_over_toolkit(&g.ctx, toolkit);
    ui_menu_description bar{};
    if (menu && (zomst(toolkit, nullptr) != 0 || vgimld(&g.ctx, "vgim", "vgimenu", vgvq, &bar) != 0)) {
        std::fprintf(stderr, "hasquel_edit: the menu \"vgimenu\" could not be loaded\n");
        return 1;
    }
    ui_window *window = nullptr;
    if (menu) {
        ui_window_attrs wa{};
        wa.mask = UIWA_CALLBACK | UIWA_SIZE | UIWA_TITLE | UIWA_MENU_DESCRIPTION;
        wa.callback = vgimeh;
        wa.user_data = &g.ctx;
        wa.width = int16_t(width);
        wa.height = int16_t(height);
        wa.title = ui_string{const_cast<char *>("hasquel_edit"), -1, 0};
        wa.menu_description = bar;
        window = uiwnc(toolkit, &wa);
        remumfr(toolkit, &bar);
        g.ctx.menu_hook = host_menu;
    } else {
        // Beside the modeless layers dialog the window is not modal, so that both take the pointer.
        window = paper_window(toolkit, dialog == "vgibly" ? 7 : 3, "hasquel_edit", width, height);
    }
    if (!window)
        return 1;
    g.window = window;
    // The toolbar commands of the palette come to the window; the rest goes on to the menu
    // handler when the window has the editor's bar.
    ui_window_attrs callback{};
    callback.mask = UIWA_CALLBACK;
    callback.callback = window_event;
    uiwns(toolkit, window, &callback);
    // A toolbar whose window the toolkit counts as the application's tells the window system.
    ui_ws_attrs ws_callback{};
    ws_callback.mask = 0x1;
    ws_callback.callback = window_system_event;
    uiwss(toolkit, &ws_callback);
    g.ctx.commands = hfkcst;
    g.ctx.command_count = VG_COMMAND_ROWS;
    g.ctx.modes = hfkmls;
    g.ctx.mode_count = VG_MODE_ROWS;
    g.ctx.palette_slot_count = VG_PALETTE_SLOTS;
    g.ctx.extend_mask = 1;
    vgi_serve_editor_calls(&g.ctx);
    paper_drawing_attributes(&g.ctx, window, &g.colours);
    vgog_record group{};
    group.base.mask = 0x80;
    group.base.cls = VG_CLASS_GROUP;
    if (vg_is_fatal(vg_create(&g.ctx, &g.root, &group)))
        return 1;
    // The one layer, named as the layers dialog lists it.
    group.base.mask |= 0x1;
    group.base.name = vg_string{const_cast<char *>("layer0"), -1, 0};
    if (vg_is_fatal(vg_create(&g.ctx, &g.layer, &group)))
        return 1;
    vgogsa(&g.ctx, g.root, &g.layer, 1, 0);
    if (drawing == "sample")
        sample();
    else if (drawing == "far")
        far();
    // The objects' boxes, which picking and the commands read.
    vg_boxes(&g.ctx, g.root, 3);

    ui_view *content = uiwngc(toolkit, window);
    ui_view_attrs va{};
    va.mask = UIVA_SIZE;
    va.width = int16_t(width);
    va.height = int16_t(height);
    vgi_document_attrs da{};
    da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_TEXT_FILE_DIALOG | VGI_DA_OWN_PANES | VGI_DA_DRAWING_SIZE;
    da.ctx = &g.ctx;
    da.drawing = g.root;
    da.own_panes = 1;
    // The page: 15 by 20 inches, or 110,000 pixels square at zoom 4 for the far drawing.
    if (drawing == "far")
        da.drawing_size[0] = da.drawing_size[2] = uint32_t(6875 * upi / 96);
    else {
        da.drawing_size[0] = uint32_t(15 * upi);
        da.drawing_size[2] = uint32_t(20 * upi);
    }
    da.drawing_size[1] = da.drawing_size[3] = 1;
    g.document = vgidc(toolkit, nullptr, content, &va, &da);
    if (!g.document)
        return 1;
    auto *doc = static_cast<vgi_document *>(uivrgi(g.document));
    doc->tool_lock = g.lock ? 2 : 1;
    ui_event select{};
    select.word[0] = VGI_EVENT_SELECT_MODE;
    select.word[1] = reinterpret_cast<uintptr_t>(g.document);
    select.word[2] = mode;
    uiedvw(toolkit, g.document, &select);
    ui_class_attrs watcher_class{};
    watcher_class.mask = 0x1 | 0x40;
    watcher_class.name = ui_string{const_cast<char *>("hasquel_edit_watcher"), -1, 0};
    watcher_class.event = watcher_event;
    ui_view_class *wc = uivcc(toolkit, &watcher_class);
    ui_view_attrs wa{};
    wa.mask = UIVA_SIZE;
    ui_view *watcher = wc ? uivwc(toolkit, wc, content, &wa, nullptr) : nullptr;
    if (watcher)
        vgidr(toolkit, g.document, watcher);
    uivwmp(toolkit, g.document);
    zom_observer *menu_observer = nullptr;
    if (menu) {
        void **observers = nullptr;
        if (vgimin(&g.ctx, window, &menu_observer) != 0 || vgdmin(doc, menu_observer, &observers) != 0) {
            std::fprintf(stderr, "hasquel_edit: the menus could not be started\n");
            return 1;
        }
        g.ctx.command_observers = observers;
        ui_timer_attrs report{};
        report.mask = 0x1;
        report.callback = print_menu;
        g.menu_report = uitmc(toolkit, &report);
    }
    ui_view *pane = doc->panes[0];
    vgi_layout_attrs la{};
    la.mask = VGI_LA_GRID | VGI_LA_GRID_MULTIPLIER | VGI_LA_GRID_UNIT | VGI_LA_SNAP_SUBDIVISIONS;
    la.grid_shown = grid > 0;
    // Grid lines `grid` pixels apart: a custom unit of grid/96 inch.
    la.grid_unit = 4;
    la.grid_multiplier = 1;
    la.snap_subdivisions = 1;
    la.mask |= VGI_LA_CUSTOM_UNIT;
    la.custom_unit[0] = 96;
    la.custom_unit[1] = grid > 0 ? grid : 1;
    la.custom_unit[2] = 96;
    la.custom_unit[3] = grid > 0 ? grid : 1;
    if (bare) {
        la.mask |= VGI_LA_RULERS | VGI_LA_PAGE_LINES;
        la.rulers_shown = 0;
        la.page_lines_shown = 0;
        la.grid_shown = 0;
    }
    vgils(toolkit, pane, &la);
    if (zoom) {
        vgi_layout_attrs z{};
        z.mask = VGI_LA_ZOOM;
        z.zoom = int16_t(zoom);
        vgi_layout_view *lv = static_cast<vgi_layout_view *>(uivrgi(pane));
        lv->focus_x = lv->focus_y = 0;
        lv->focus_valid = 1;
        vgils(toolkit, pane, &z);
    }
    if (scroll_x >= 0) {
        vgilsp(toolkit, pane, scroll_x, 1);
        vgilsp(toolkit, pane, scroll_y, 0);
    }
    uiwnsh(toolkit, window);
    if (auto *lv = static_cast<vgi_layout_view *>(uivrgi(pane))) {
        // Where the content's first visible pixel and the split boxes are on the screen.
        ui_point at{lv->origin_x, lv->origin_y}, desk{};
        uivwtd(toolkit, lv->content, &at, &desk);
        std::printf("content %d %d\n", desk.x, desk.y);
        for (ui_view *box : {lv->horizontal_split, lv->vertical_split}) {
            ui_point corner{0, 0}, where{};
            if (box)
                uivwtd(toolkit, box, &corner, &where);
            std::printf("%s %d %d\n", box == lv->horizontal_split ? "hsplit" : "vsplit", where.x, where.y);
        }
    }
    if (!dialog.empty()) {
        struct known {
            const char *name;
            vgi_dialog_callback callback;
        } const dialogs[] = {{"vgibao", vgibao}, {"vgibss", vgibss}, {"vgibps", vgibps}, {"vgibrs", vgibrs},
                             {"vgibly", vgibly}, {"vgibec", vgibec}, {"vgibqa", vgibqa}, {"vgibdg", vgibdg},
                             {"vgibda", vgibda}, {"vgibid", vgibid}, {"vgibdo", vgibdo}, {"vgibdt", vgibdt},
                             {"vgiblw", vgiblw}, {"vgibsp", vgibsp}};
        graphics_context *gc = vgu_graphics_context(&g.ctx);
        vg_status opened = 0x9FFF05DEu;
        for (const known &k : dialogs) {
            if (dialog != k.name)
                continue;
            // The layers dialog is modeless and kept by the document; the others run modally.
            opened = k.callback == vgibly
                         ? vgibbu(gc, "vgi", k.name, g.document, k.callback, VGI_SETTINGS_RECORD_SIZE, nullptr, nullptr,
                                  vgvq, &doc->layers_dialog, doc->layers_dialog_open)
                         : vgibsh(gc, "vgi", k.name, g.document, k.callback, VGI_SETTINGS_RECORD_SIZE, nullptr, 1, vgvq);
        }
        std::printf("dialog %s %08X\n", dialog.c_str(), opened);
        // What the settings dialogs leave behind them.
        vgi_layout_attrs after{};
        after.mask = VGI_LA_GRID_MULTIPLIER | VGI_LA_GRID_UNIT | VGI_LA_SNAP_SUBDIVISIONS | VGI_LA_CUSTOM_UNIT;
        vgilg(toolkit, pane, &after);
        std::printf("rulers grid %d snap %d unit %u custom %d/%d %d/%d\n", after.grid_multiplier,
                    after.snap_subdivisions, after.grid_unit, after.custom_unit[1], after.custom_unit[0],
                    after.custom_unit[3], after.custom_unit[2]);
        std::printf("page %u/%u %u/%u orientation %d align %d %d\n", doc->drawing_width, doc->drawing_width_divisor,
                    doc->drawing_height, doc->drawing_height_divisor, doc->orientation, g.ctx.align_modes[0],
                    g.ctx.align_modes[1]);
    }
    if (doc->palette_view) {
        // Where the palette's buttons are on the screen: the first mode button and the first
        // attribute button.
        ui_point corner{0, 0}, where{};
        uivwtd(toolkit, doc->palette_view, &corner, &where);
        std::printf("palette %d %d\n", where.x, where.y);
        if (doc->attribute_toolbar) {
            uivwtd(toolkit, doc->attribute_toolbar, &corner, &where);
            std::printf("attributes at %d %d\n", where.x, where.y);
        }
    }
    print_tool();
    vgiddm(&g.ctx, g.document, "ready");
    std::printf("ready\n");
    std::fflush(stdout);
    uiwsru(toolkit);

    vgcfoh(&g.ctx);
    if (menu) {
        // The observers go before the document whose record they share.
        if (g.menu_report)
            uitmd(toolkit, g.menu_report);
        vgdmsh(&g.ctx);
        zomods(toolkit, menu_observer);
    }
    if (g.window)
        uiwnd(toolkit, window);
    vg_destroy(&g.ctx, g.root);
    if (wc)
        uivcd(toolkit, wc);
    if (menu)
        zomsh(toolkit);
    remusd(toolkit);
    remsd(toolkit);
    uiwssh(toolkit);
    uiapsh(toolkit);
    utcnd(toolkit);
    return 0;
}
