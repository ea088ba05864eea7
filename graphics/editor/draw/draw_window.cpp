// hasquel_draw: a drawing window in which the drawing tools are used with the pointer.
//
//   hasquel_draw [--menu] [--rtl] [MODE [lock]]
//
// --rtl turns on bidirectional text with right to left as the default direction, in the
// toolkit's right-to-left mode (a Hebrew user language unless WIN_USER_LANGUAGE names one):
// typed lines are reordered for display and the Left key moves forward in the text.
//
// --menu gives the window a menu bar with the editor's Edit menu: Undo, Cut, Copy, Paste,
// Clear, Select All and Duplicate (the editor's command numbers). While a text is edited its
// commands act on the text (Cut, Copy and Clear through the system clipboard) and the items
// that act on the drawing are greyed; outside an edit every choice is printed as
// "menu NUMBER".
//
// MODE is a tool: rectangle, line, ellipse, arc, polygon, polyline, oval, freehand or marquee
// (default rectangle), text, or select or rotate. Without "lock" a drawing tool draws one object and
// the window returns to the object selection mode (as the palette does after a one-shot tool);
// with it the tool stays. In the selection mode a press on an object selects it, a drag moves
// the selection (with Shift along 8 directions), a handle scales it and a press on empty space
// starts the marquee; in the rotation mode a handle of a selected object turns it (with Shift
// by multiples of 45 degrees); in the edit mode a handle of the selected object reshapes it. Every command the tools run is printed on
// standard output as one line "command ROW" followed by a line per object of the drawing:
// "CLASS x y width height [selected]" (its geometric extent in drawing units, 8192 an inch),
// and for a text a line "text: TEXT" with its newlines written as \n. In the text tool a drag
// spans a text box and a click starts a text or edits the text under it; the keys type into
// it (UTF-8), and a click beside it ends the edit.
// The program runs until it is interrupted.
//
// The window is one pane: a layout view holding the content view, beside the document view
// that takes the editor's events and hands the tools' feedback events back to the pane. The
// drawing is painted through the classes' draw slots at 96 pixels per inch, zoom 0.
#include <cstdio>
#include <cstring>
#include <string>

#include "hfk_text.h"
#include "kolvane.h"
#include "langsupport.h"
#include "paper_window.h"
#include "vgi_editor.h"
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t upi = 8192, dpi = 96, width = 640, height = 480;

struct host {
    ut_context *toolkit = nullptr;
    vg_context ctx{};
    vg_object *root = nullptr;
    vgi_document document{};
    vgi_layout_view layout{};
    ui_view *document_view = nullptr;
    vg_view_transform transform{dpi, upi, dpi, upi, 0, 0, 0};
    vg_tool_event te{};
    vg_readout readout{};
    uint8_t tool = VG_MODE_RECTANGLE;
    bool lock = false;
    ui_window *window = nullptr;
    paper_colours colours{};
} g;

// The Edit menu: its items and the bar that holds it.
struct edit_menu {
    ui_menu_item_record items[8]{};
    ui_menu_item_record *pointers[8]{};
    ui_menu_item_record title{};
    ui_menu_item_record *bar[1]{};
} g_menu;

const char *class_name(uint8_t cls) {
    static const char *const names[] = {"base", "header", "group", "arc", "image", "line",
                                        "oval", "polygon", "rectangle", "text", "symbol"};
    return cls < VG_CLASS_COUNT ? names[cls] : "?";
}

void print_drawing(uint32_t row) {
    std::printf("command %u\n", row);
    auto *group = reinterpret_cast<vg_group *>(g.root);
    for (int32_t i = 0; i < group->count; ++i) {
        vg_object *o = group->members[i];
        if (o->flags & VG_FLAG_HIDDEN)
            continue;
        std::printf("%s %d %d %d %d%s\n", class_name(o->cls), o->geometric.x, o->geometric.y, o->geometric.width,
                    o->geometric.height, (o->flags & VG_FLAG_SELECTED) ? " selected" : "");
        char *text = nullptr;
        int32_t length = 0;
        uint32_t charset = 0;
        if (o->cls == VG_CLASS_TEXT && !vg_is_fatal(vgotet(&g.ctx, o, &text, &length, &charset)) && text) {
            std::string shown;
            for (int32_t k = 0; k < length; ++k)
                shown += text[k] == '\n' ? std::string("\\n") : std::string(1, text[k]);
            std::printf("text: %s\n", shown.c_str());
        }
        vg_free(&g.ctx, text);
    }
    std::fflush(stdout);
}

vg_status tool_event(ui_event *event) {
    const vg_mode_row &row = hfkmls[g.document.current_mode];
    if (!row.handler)
        return 0;
    // Each event gets a record of its own: the feedback events a handler sends arrive while it
    // still works with the record of the pointer event.
    vg_tool_event te = g.te;
    const vg_status status = row.handler(&g.ctx, g.root, &te, event, g.document.current_mode, nullptr, &g.readout);
    if (vg_is_fatal(status))
        std::fprintf(stderr, "hasquel_draw: status %08X\n", status);
    return status;
}

// The content view: paints the drawing and hands the pointer to the current tool mode.
int content_event(ut_context *, ui_view *view, void *, ui_event *event) {
    switch (uint32_t(event->word[0])) {
    case UIEV_EXPOSE: {
        auto *group = reinterpret_cast<vg_group *>(g.root);
        for (int32_t i = 0; i < group->count; ++i)
            if (!(group->members[i]->flags & VG_FLAG_HIDDEN))
                vg_draw(&g.ctx, group->members[i], nullptr, &g.transform);
        // The selected objects' handles, in their reshape form in the edit mode.
        const vg_point half{2 * upi / dpi, 2 * upi / dpi};
        for (int32_t i = 0; i < group->count; ++i) {
            vg_object *o = group->members[i];
            const vg_class *c = vg_class_of(&g.ctx, o);
            if ((o->flags & VG_FLAG_SELECTED) && !(o->flags & VG_FLAG_HIDDEN) && c && c->hl)
                c->hl(&g.ctx, o, &half, g.document.current_mode == VG_MODE_EDIT ? 1 : 0, &g.transform);
        }
        ui_event redraw{};
        redraw.word[0] = VGI_EVENT_REDRAW_TRACKER;
        redraw.word[1] = reinterpret_cast<uintptr_t>(view);
        tool_event(&redraw);
        return 0;
    }
    case UIEV_BUTTON_DOWN:
    case UIEV_BUTTON_UP:
    case UIEV_MOTION:
        tool_event(event);
        return 0;
    default:
        return 0;
    }
}

// The document view: the tools' feedback goes to the pane; a command repaints it; the end of a
// one-shot tool's command returns to the selection mode.
int document_event(ut_context *toolkit, ui_view *, void *, ui_event *event) {
    switch (uint32_t(event->word[0])) {
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
        tool_event(event);
        return 0;
    case VGI_EVENT_COMMAND_UPDATE:
        uivwad(toolkit, g.layout.content, nullptr);
        print_drawing(g.ctx.pending_command ? g.ctx.pending_command->row : 0);
        return 0;
    case VGI_EVENT_COMMAND_DONE:
        if (!g.lock && !hfkmls[g.document.current_mode].sticky)
            g.document.current_mode = VG_MODE_OBJECT_SELECTION;
        return 0;
    default:
        return 0;
    }
}

// A menu command: to the current mode when it takes menu commands (the text editing mode),
// as the editor's menu event on the pane; otherwise it is only reported.
int menu_event(ut_context *, ui_event *event, void *) {
    // The application's bar sends its commands to the window system's callback (code 7).
    if (uint32_t(event->word[0]) != 7)
        return 0;
    const uint32_t id = uint32_t(event->word[2]) & 0xFFFF;
    // The mode of a gesture in progress (the text editing mode while a text is edited).
    const auto *state = static_cast<const uint8_t *>(g.ctx.active_tool);
    const uint8_t mode = state && *state < VG_MODE_ROWS ? *state : g.document.current_mode;
    if (hfkmls[mode].handler && ((hfkmls[mode].flags >> 8) & 0xFF) != 0) {
        ui_event menu{};
        menu.word[0] = 32786; // the editor's menu command for the current mode
        menu.word[1] = reinterpret_cast<uintptr_t>(g.layout.content);
        menu.word[2] = id;
        hfkmls[mode].handler(&g.ctx, g.root, &g.te, &menu, mode, nullptr, &g.readout);
        return 1;
    }
    std::printf("menu %u\n", id);
    std::fflush(stdout);
    return 1;
}

int install_edit_menu(ut_context *toolkit) {
    static const struct { uint16_t id; const char *label; } entries[] = {
        {28711, "Undo"}, {32771, "Cut"}, {32772, "Copy"}, {32773, "Paste"}, {32774, "Clear"},
        {28682, "Select All"}, {28681, "Duplicate"}};
    int32_t n = 0;
    for (const auto &e : entries) {
        ui_menu_item_record &item = g_menu.items[n];
        item.mask = 0x1 | 0x2 | 0x8 | 0x100;
        item.type = 0;
        item.id = e.id;
        item.label = ui_string{const_cast<char *>(e.label), -1, 0};
        item.enabled = 1;
        g_menu.pointers[n++] = &item;
    }
    g_menu.title.mask = 0x1 | 0x8 | 0x100 | 0x1000;
    g_menu.title.label = ui_string{const_cast<char *>("Edit"), -1, 0};
    g_menu.title.enabled = 1;
    g_menu.title.submenu = ui_menu_description{n, g_menu.pointers};
    g_menu.bar[0] = &g_menu.title;
    const ui_menu_description bar{1, g_menu.bar};
    ui_ws_attrs attrs{};
    attrs.mask = 0x1;
    attrs.callback = menu_event;
    return uiwssm(toolkit, &bar) != 0 || uiwss(toolkit, &attrs) != 0;
}

ui_view_class *view_class(ut_context *toolkit, const char *name, ui_class_event_fn event) {
    ui_class_attrs attrs{};
    attrs.mask = 0x1 | 0x40;
    attrs.name = ui_string{const_cast<char *>(name), int32_t(std::strlen(name)), 0};
    attrs.event = event;
    return uivcc(toolkit, &attrs);
}

uint8_t mode_named(const char *name) {
    struct entry { const char *name; uint8_t mode; };
    static const entry modes[] = {{"rectangle", VG_MODE_RECTANGLE}, {"line", VG_MODE_LINE}, {"text", VG_MODE_TEXT},
                                  {"ellipse", VG_MODE_ELLIPSE},     {"arc", VG_MODE_ARC},
                                  {"polygon", VG_MODE_POLYGON},     {"polyline", VG_MODE_POLYLINE},
                                  {"oval", VG_MODE_OVAL},           {"freehand", VG_MODE_FREEHAND},
                                  {"marquee", VG_MODE_MARQUEE},     {"select", VG_MODE_OBJECT_SELECTION},
                                  {"rotate", VG_MODE_OBJECT_ROTATION}, {"edit", VG_MODE_EDIT}};
    for (const entry &e : modes)
        if (std::strcmp(e.name, name) == 0)
            return e.mode;
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    bool menu = false, rtl = false;
    for (; argc > 1 && argv[1][0] == '-' && argv[1][1] == '-'; --argc, ++argv) {
        if (std::strcmp(argv[1], "--menu") == 0)
            menu = true;
        else if (std::strcmp(argv[1], "--rtl") == 0)
            rtl = true;
        else
            break;
    }
    if (rtl)
        setenv("WIN_USER_LANGUAGE", "13", 0);
    vg_reading_direction direction{1, 0, 1, 2}; // bidirectional support on, right to left
    if (argc > 1 && !(g.tool = mode_named(argv[1]))) {
        std::fprintf(stderr, "usage: hasquel_draw [--menu] [--rtl] [rectangle|line|ellipse|arc|polygon|polyline|oval|freehand|"
                             "marquee|select|rotate|edit [lock]]\n");
        return 2;
    }
    g.lock = argc > 2 && std::strcmp(argv[2], "lock") == 0;
    // Texts are typed and kept in UTF-8 unless the user's setting names another set.
    setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 0);
    ut_context *toolkit = g.toolkit = utcnc();
    if (!toolkit || ssuiapst(0x400000, 0, 1) != 0 || uiapst(toolkit, nullptr) != 0 || uiwsst(toolkit, nullptr) != 0) {
        std::fprintf(stderr, "hasquel_draw: the window system did not start\n");
        return 1;
    }
    vg_context_over_toolkit(&g.ctx, toolkit);
    g.ctx.commands = hfkcst;
    g.ctx.command_count = VG_COMMAND_ROWS;
    g.ctx.modes = hfkmls;
    g.ctx.mode_count = VG_MODE_ROWS;
    g.ctx.palette_slot_count = VG_PALETTE_SLOTS;
    g.ctx.extend_mask = 1; // shift
    if (rtl)
        g.ctx.direction = &direction;
    std::vector<unsigned char> language(ls_env_size());
    auto *env = reinterpret_cast<ls_env *>(language.data());
    char setting[512];
    if (ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(env, setting) != 0) {
        std::fprintf(stderr, "hasquel_draw: the language setting is not known\n");
        return 1;
    }
    g.ctx.util.language_env = env;
    g.ctx.charset = uint32_t(ls_charset_id(ls_env_default_handle(env)));
    ui_font_request font{};
    font.mask = 0x2 | 0x4;
    font.face = {const_cast<char *>("Arial"), -1, 0};
    font.size = 1200;
    g.ctx.default_font = uifnlk(toolkit, &font);
    vgi_serve_editor_calls(&g.ctx);
    vgog_record group{};
    group.base.mask = 0x80;
    group.base.cls = VG_CLASS_GROUP;
    if (vg_is_fatal(vg_create(&g.ctx, &g.root, &group)) || !g.root)
        return 1;

    ui_view_class *document_class = view_class(toolkit, "vgid_draw", document_event);
    ui_view_class *layout_class = view_class(toolkit, "vgil_draw", nullptr);
    ui_view_class *content_class = view_class(toolkit, "vgic_draw", content_event);
    // With the menu the window is not modal, so that the application's bar takes the pointer.
    ui_window *window = paper_window(toolkit, menu ? 7 : 3, "hasquel_draw", width, height);
    if (menu && window)
        uiwnsh(toolkit, window);
    if (!document_class || !layout_class || !content_class || !window)
        return 1;
    // Without colours and a pattern table every colour would be black and every fill solid: a
    // committed text would show as a black bar.
    paper_drawing_attributes(&g.ctx, window, &g.colours);
    if (menu && install_edit_menu(toolkit) != 0) {
        std::fprintf(stderr, "hasquel_draw: the menu bar could not be set\n");
        return 1;
    }
    ui_view_attrs va{};
    va.mask = UIVA_SIZE | UIVA_EVENT_MASK;
    va.width = width;
    va.height = height;
    va.event_mask = 0x1 | 0x2 | 0x8;
    g.document_view = uivwc(toolkit, document_class, uiwngc(toolkit, window), &va, &g.document);
    ui_view *layout = uivwc(toolkit, layout_class, uiwngc(toolkit, window), &va, &g.layout);
    ui_view *content = uivwc(toolkit, content_class, layout, &va, nullptr);
    if (!g.document_view || !layout || !content)
        return 1;
    for (ui_view *v : {g.document_view, layout, content})
        uivwmp(toolkit, v);
    uiwnsh(toolkit, window);
    g.layout.layout = layout;
    g.layout.content = content;
    g.layout.document_view = g.document_view;
    g.layout.active_layer = g.root;
    g.document.current_pane = layout;
    g.document.current_mode = g.tool;
    g.document.tool_lock = g.lock ? 2 : 1;
    g.te.content_view = content;
    g.te.transform = &g.transform;
    g.te.x_step_numerator = g.te.x_step_denominator = g.te.y_step_numerator = g.te.y_step_denominator = 1;
    g.te.tolerance = {3 * upi / dpi, 3 * upi / dpi};
    g.te.page_width = width * upi / dpi;
    g.te.page_height = height * upi / dpi;
    std::printf("ready\n");
    std::fflush(stdout);
    uiwsru(toolkit);

    vgcfoh(&g.ctx);
    vg_destroy(&g.ctx, g.root);
    uiwnd(toolkit, window);
    for (ui_view_class *c : {document_class, layout_class, content_class})
        uivcd(toolkit, c);
    uiwssh(toolkit);
    uiapsh(toolkit);
    utcnd(toolkit);
    ls_env_end(env);
    return 0;
}
