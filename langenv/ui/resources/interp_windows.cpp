// deures_interp FILE: adds the interpreter window's two resource windows, "deuiw" and
// "deuiw_modal", the message window's, "deubw" and "deubw_modal", and the object navigator's,
// "deuow", to the environment's resource file FILE. Each interpreter window holds, top to
// bottom, the source pane (deuiwv5), the split bar under it (deuiwv6), the navigator area
// (deuiwv7), the split bar under that (deuiwv8) and the console (deuiwv9); the window loads
// them by name.
// The window's toolbar holds the debugger's buttons (deuiwv0) and the navigator's search field
// (deuiwv1), shown while the navigator is open; the debugger's commands are also in its menu.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interp_tools.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "rem.h"
#include "rem_ui.h"
#include "ut_context.h"
#include "ut_quark.h"

namespace {

constexpr int16_t kWidth = 640, kHeight = 480, kGrip = 6, kBar = 30;

ui_string text(const char *s) { return ui_string{const_cast<char *>(s), -1, 0}; }

ui_view_attrs place(const std::string &name, int16_t x, int16_t y, int16_t w, int16_t h)
{
    static std::string names[16];
    static int next = 0;
    std::string &kept = names[next++ % 16];
    kept = name;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    a.mask2 = UIVA2_NAME;
    a.name = text(kept.c_str());
    a.x = x;
    a.y = y;
    a.width = w;
    a.height = h;
    return a;
}

bool add_window(ut_context *t, rem_resource_file *f, const char *name, bool modal)
{
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE | UIWA_MASK2;
    // The modal variant is run modally by its hosts while a program stands at a debug stop.
    w.modality = modal ? 2 : 0;
    // A document window, which carries a menu of its own.
    w.kind = 2;
    w.width = kWidth;
    w.height = kHeight;
    w.title = text("Interpreter");
    w.resizable = 1;
    ui_view_attrs tools{};
    tools.mask = UIVA_SIZE;
    tools.width = kWidth;
    tools.height = kBar;
    w.mask2 = UIWA2_HORIZONTAL_TOOLBAR_KIND | UIWA2_HORIZONTAL_TOOLBAR;
    w.horizontal_toolbar_kind = 2;
    w.horizontal_toolbar = {nullptr, &tools, nullptr};
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    ui_view *content = uiwngc(t, window);
    bool ok = true;
    if (ui_view *strip = uiwnght(t, window)) {
        ui_menu_item_record records[6];
        ui_menu_item_record *pointers[6];
        for (int i = 0; i < 6; ++i) {
            records[i] = ui_menu_item_record{};
            records[i].mask = 0x1 | 0x2 | 0x8 | 0x10 | 0x100;
            records[i].type = 0;
            // Until a run stands at a stop only Hide has anything to do.
            records[i].enabled = kDeuiwTools[i].command == 24693;
            records[i].id = kDeuiwTools[i].command;
            records[i].label = text(kDeuiwTools[i].tip);
            records[i].icon = text(kDeuiwTools[i].icon);
            pointers[i] = &records[i];
        }
        ui_toolbar_attrs bar{};
        bar.mask = 0x1 | 0x4;
        bar.menu = ui_menu_description{6, pointers};
        bar.showlabels = 1;
        ui_view_attrs v0 = place("deuiwv0", 2, 2, 6 * 26, 26);
        ok &= uitbc(t, strip, &v0, &bar) != nullptr;
        ui_view_attrs v1 = place("deuiwv1", int16_t(kWidth - 200), 4, 192, 22);
        v1.mask |= UIVA_BORDERED;  // bordered, so that the empty field shows
        v1.bordered = 1;
        ui_field_attrs find{};
        ok &= uific(t, strip, &v1, &find) != nullptr;
    } else {
        ok = false;
    }
    // The three panes share the height with the navigator open; a modeless window closes it
    // at load, handing its height to the source pane and the console.
    const int16_t pane = int16_t((kHeight - 2 * kGrip) / 3);
    const int16_t navigator = int16_t(kHeight - 2 * kGrip - 2 * pane);
    ui_tedit_attrs e{};
    e.mask = 0x200;
    e.wrapstyle = 1;
    ui_view_attrs sv = place("deuiwv5", 0, 0, kWidth, pane);
    ok &= uitec(t, content, &sv, &e) != nullptr;
    ui_drawn_attrs d{};
    ui_view_attrs bar = place("deuiwv6", 0, pane, kWidth, kGrip);
    ok &= uidnc(t, content, &bar, &d) != nullptr;
    ui_view_attrs area = place("deuiwv7", 0, int16_t(pane + kGrip), kWidth, navigator);
    ok &= uidnc(t, content, &area, &d) != nullptr;
    ui_view_attrs bar2 = place("deuiwv8", 0, int16_t(pane + kGrip + navigator), kWidth, kGrip);
    ok &= uidnc(t, content, &bar2, &d) != nullptr;
    // The console keeps its caret and scrolling where the output ends when the focus leaves it:
    // an edit's default sends both back to the start, which would hide what was just printed.
    ui_tedit_attrs console = e;
    console.mask |= 0x80;
    console.alwayshome = 0;
    ui_view_attrs cv = place("deuiwv9", 0, int16_t(pane + 2 * kGrip + navigator), kWidth, pane);
    ok &= uitec(t, content, &cv, &console) != nullptr;
    rem_node *root = ok ? remncr(t) : nullptr;
    ok = root && remuwsv(t, window, root, "w") == 0 && remrcr(t, f, name, "window") == 0 &&
         remrsc(t, f, name, "window", root, "w") == 0;
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    if (!ok)
        std::fprintf(stderr, "deures_interp: %s cannot be made\n", name);
    return ok;
}

// The message window "deubw": the compile message pane (deubwv2) over the Hide and Help
// buttons (deubwv0, deubwv1).
bool add_messages(ut_context *t, rem_resource_file *f, const char *name)
{
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE | UIWA_MASK2;
    w.kind = 3;
    w.width = 480;
    w.height = 300;
    w.title = text("Compilation Messages");
    w.resizable = 1;
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    ui_view *content = uiwngc(t, window);
    bool ok = true;
    ui_drawn_attrs d{};
    ui_view_attrs pane = place("deubwv2", 0, 0, 480, 258);
    ok &= uidnc(t, content, &pane, &d) != nullptr;
    const char *labels[] = {"Hide", "Help"};
    for (int i = 0; i < 2; ++i) {
        ui_view_attrs b = place("deubwv" + std::to_string(i), int16_t(8 + 84 * i), 266, 76, 28);
        ui_pushb_attrs pa{};
        pa.mask = 0x1;
        pa.label = text(labels[i]);
        ok &= uipbc(t, content, &b, &pa) != nullptr;
    }
    rem_node *root = ok ? remncr(t) : nullptr;
    ok = root && remuwsv(t, window, root, "w") == 0 && remrcr(t, f, name, "window") == 0 &&
         remrsc(t, f, name, "window", root, "w") == 0;
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    if (!ok)
        std::fprintf(stderr, "deures_interp: %s cannot be made\n", name);
    return ok;
}

// The object navigator "deuow": its horizontal toolbar holds the path list (deuowv0), the search
// field (deuowv2) and the find buttons (deuowv3); the outline's commands stand in its vertical
// toolbar (deuowv4). The content view is left empty: the window makes its outliner there.
bool add_tools(ut_context *t, ui_view *parent, ui_view_attrs *place, const deuiw_tool *tools, int count)
{
    ui_menu_item_record records[8];
    ui_menu_item_record *pointers[8];
    for (int i = 0; i < count; ++i) {
        records[i] = ui_menu_item_record{};
        records[i].mask = 0x1 | 0x2 | 0x8 | 0x10 | 0x100;
        records[i].type = 0;
        // The outliner enables what the selection allows once it has one.
        records[i].enabled = 0;
        records[i].id = tools[i].command;
        records[i].label = text(tools[i].tip);
        records[i].icon = text(tools[i].icon);
        pointers[i] = &records[i];
    }
    ui_toolbar_attrs bar{};
    bar.mask = 0x1 | 0x4;
    bar.menu = ui_menu_description{count, pointers};
    bar.showlabels = 1;
    return uitbc(t, parent, place, &bar) != nullptr;
}

bool add_navigator(ut_context *t, rem_resource_file *f, const char *name)
{
    constexpr int16_t width = 360, height = 480, side = 30;
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE | UIWA_MASK2;
    w.kind = 2;
    w.width = width;
    w.height = height;
    w.title = text("Object Navigator");
    w.resizable = 1;
    ui_view_attrs across{};
    across.mask = UIVA_SIZE;
    across.width = width;
    across.height = kBar;
    ui_view_attrs down{};
    down.mask = UIVA_SIZE;
    down.width = side;
    down.height = height;
    w.mask2 =
        UIWA2_VERTICAL_TOOLBAR_KIND | UIWA2_HORIZONTAL_TOOLBAR_KIND | UIWA2_VERTICAL_TOOLBAR | UIWA2_HORIZONTAL_TOOLBAR;
    w.horizontal_toolbar_kind = 2;
    w.vertical_toolbar_kind = 2;
    w.horizontal_toolbar = {nullptr, &across, nullptr};
    w.vertical_toolbar = {nullptr, &down, nullptr};
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    bool ok = true;
    ui_view *strip = uiwnght(t, window), *column = uiwngvt(t, window);
    if (strip && column) {
        ui_view_attrs v0 = place("deuowv0", 2, 4, 150, 22);
        ui_poplist_attrs path{};
        ok &= uiplc(t, strip, &v0, &path) != nullptr;
        ui_view_attrs v2 = place("deuowv2", 158, 4, 140, 22);
        v2.mask |= UIVA_BORDERED;  // bordered, so that the empty field shows
        v2.bordered = 1;
        ui_field_attrs find{};
        ok &= uific(t, strip, &v2, &find) != nullptr;
        ui_view_attrs v3 = place("deuowv3", 302, 2, 2 * 26, 26);
        ok &= add_tools(t, strip, &v3, kDeuowFindTools, 2);
        ui_view_attrs v4 = place("deuowv4", 2, 2, 26, 6 * 26);
        ok &= add_tools(t, column, &v4, kDeuowOutlineTools, 6);
    } else {
        ok = false;
    }
    rem_node *root = ok ? remncr(t) : nullptr;
    ok = root && remuwsv(t, window, root, "w") == 0 && remrcr(t, f, name, "window") == 0 &&
         remrsc(t, f, name, "window", root, "w") == 0;
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    if (!ok)
        std::fprintf(stderr, "deures_interp: %s cannot be made\n", name);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: deures_interp FILE\n");
        return 2;
    }
    setenv("WIN_DISPLAY", "headless", 1);
    ut_context *t = utcnc();
    rem_startup start{};
    if (!t || ssuiapst(0x400000, 0, 1) != 0 || uiapst(t, nullptr) != 0 || uiwsst(t, nullptr) != 0 ||
        utqkst(t, nullptr) != 0 || remsu(t, &start) != 0 || remusu(t) != 0 || remucsi(t) != 0) {
        std::fprintf(stderr, "deures_interp: the toolkit cannot start\n");
        return 1;
    }
    const rem_file_request open{0x1 | 0x2, argv[1], 1, nullptr, nullptr, 0};
    rem_resource_file *f = remfop(t, &open);
    int status = 0;
    if (!f || !add_window(t, f, "deuiw", false) || !add_window(t, f, "deuiw_modal", true) ||
        !add_messages(t, f, "deubw") || !add_messages(t, f, "deubw_modal") || !add_navigator(t, f, "deuow") || remfco(t, f) != 0) {
        std::fprintf(stderr, "deures_interp: cannot add the interpreter windows to %s\n", argv[1]);
        status = 1;
    }
    if (f)
        remfcl(t, f);
    remusd(t);
    remsd(t);
    uiwssh(t);
    uiapsh(t);
    utcnd(t);
    return status;
}
