// deures_windows FILE: adds the program-unit editor's windows "deupw" and "deupw_modal", the
// search dialog's "deusr" and "deusr_modal", the program unit dialog "deupu", the stored
// program unit editor's "deusw" and "deusw_modal" and the trigger editor's "deutg" and
// "deutg_modal" to the
// environment's resource file FILE (made
// before from its text form). The windows are laid out
// with the toolkit and saved as the resource manager saves any window, so that loading one
// gives the views the editor finds by name: the buttons and the unit list in the toolbar,
// source pane, split bar and message pane in the content, the two status texts in the status
// bar.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "rem.h"
#include "rem_ui.h"
#include "ut_context.h"
#include "ut_quark.h"

namespace {

constexpr int16_t kWidth = 640, kHeight = 420, kBar = 34, kStatus = 24;
// The window's height less its toolbar and status bar is what its content view holds: panes
// laid out taller would reach under the status bar, and the source pane, which paints itself
// whole at every key, would wipe out the status texts there.
constexpr int16_t kContent = kHeight - kBar - kStatus;

ui_string text(const char *s) { return ui_string{const_cast<char *>(s), -1, 0}; }

ui_view_attrs place(const std::string &name, int16_t x, int16_t y, int16_t w, int16_t h)
{
    static std::string names[32];
    static int next = 0;
    std::string &kept = names[next++ % 32];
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

// A text field is drawn with its border, so that an empty one shows where to type.
ui_view_attrs bordered(ui_view_attrs a)
{
    a.mask |= UIVA_BORDERED;
    a.bordered = 1;
    return a;
}

std::string subview(int i) { return "deupwv" + std::to_string(i); }

// Both variants are top-level dialog windows; only "deupw_modal" holds the others back while
// it is shown.
bool add_window(ut_context *t, rem_resource_file *f, const char *name, uint32_t modality)
{
    ui_view_attrs bar{};
    bar.mask = UIVA_SIZE;
    bar.width = kWidth;
    bar.height = kBar;
    ui_view_attrs status{};
    status.mask = UIVA_SIZE;
    status.width = kWidth;
    status.height = kStatus;
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE | UIWA_MASK2;
    w.kind = 3;
    w.modality = modality;
    w.width = kWidth;
    w.height = kHeight;
    w.title = text("Program Unit Editor");
    w.resizable = 1;
    w.mask2 = UIWA2_HORIZONTAL_TOOLBAR_KIND | UIWA2_STATUS_BAR_KIND | UIWA2_HORIZONTAL_TOOLBAR | UIWA2_STATUS_BAR;
    w.horizontal_toolbar_kind = 2;
    w.horizontal_toolbar = {nullptr, &bar, nullptr};
    w.status_bar_kind = 2;
    w.status_bar = {nullptr, &status, nullptr};
    ui_window *window = uiwnc(t, &w);
    if (!window) {
        std::fprintf(stderr, "deures_windows: the window %s cannot be made\n", name);
        return false;
    }
    bool ok = true;
    ui_view *tools = uiwnght(t, window), *content = uiwngc(t, window), *strip = uiwngst(t, window);
    const char *labels[] = {"Compile", "Apply", "Revert", "New", "Delete", "Close", "Help"};
    for (int i = 0; i < 7 && tools; ++i) {
        ui_view_attrs a = place(subview(i), int16_t(4 + 68 * i), 4, 64, 26);
        ui_pushb_attrs b{};
        b.mask = 0x1;
        b.label = text(labels[i]);
        ok &= uipbc(t, tools, &a, &b) != nullptr;
    }
    if (tools) {
        ui_view_attrs a = place(subview(13), 486, 4, 150, 26);
        ui_poplist_attrs p{};
        ok &= uiplc(t, tools, &a, &p) != nullptr;
    }
    const int16_t source = int16_t(kContent * 6 / 10), grip = 6;
    ui_view_attrs te = place(subview(14), 0, 0, kWidth, source);
    ui_tedit_attrs e{};
    e.mask = 0x200;
    e.wrapstyle = 1;
    ok &= uitec(t, content, &te, &e) != nullptr;
    ui_drawn_attrs d{};
    ui_view_attrs sp = place(subview(15), 0, source, kWidth, grip);
    ok &= uidnc(t, content, &sp, &d) != nullptr;
    ui_view_attrs mp = place(subview(16), 0, int16_t(source + grip), kWidth, int16_t(kContent - source - grip));
    ok &= uidnc(t, content, &mp, &d) != nullptr;
    for (int i = 0; i < 2 && strip; ++i) {
        ui_view_attrs a = place(subview(17 + i), int16_t(6 + 220 * i), 3, 210, 18);
        ui_label_attrs l{};
        l.mask = 0x1 | 0x2;
        l.alignment = 1;
        l.label = text("");
        ok &= uilbc(t, strip, &a, &l) != nullptr;
    }
    if (!ok)
        std::fprintf(stderr, "deures_windows: the views of %s cannot be made\n", name);
    rem_node *root = ok ? remncr(t) : nullptr;
    if (root) {
        int32_t r = remuwsv(t, window, root, "w");
        if (r == 0)
            r = remrcr(t, f, name, "window");
        if (r == 0)
            r = remrsc(t, f, name, "window", root, "w");
        if (r != 0)
            std::fprintf(stderr, "deures_windows: %s cannot be saved (status %d)\n", name, int(r));
        ok = r == 0;
    }
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    return ok;
}

// The search dialog "deusr": the search and replacement fields (v1, v3) with their labels
// (v0, v2), the two check boxes (v4 regular expression, v5 match case) and the buttons Find,
// Replace, Replace All, Cancel and Help (v6 to v10).
bool add_search(ut_context *t, rem_resource_file *f, const char *name)
{
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
    w.kind = 3;
    w.width = 420;
    w.height = 150;
    w.title = text("Find");
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    ui_view *content = uiwngc(t, window);
    auto name_of = [](int i) { return "deusrv" + std::to_string(i); };
    bool ok = true;
    const char *labels[] = {"Find:", "Replace with:"};
    for (int i = 0; i < 2; ++i) {
        ui_view_attrs l = place(name_of(2 * i), 10, int16_t(12 + 32 * i), 100, 22);
        ui_label_attrs la{};
        la.mask = 0x1 | 0x2;
        la.alignment = 1;
        la.label = text(labels[i]);
        ok &= uilbc(t, content, &l, &la) != nullptr;
        ui_view_attrs fv = bordered(place(name_of(2 * i + 1), 115, int16_t(10 + 32 * i), 295, 24));
        ui_field_attrs fa{};
        ok &= uific(t, content, &fv, &fa) != nullptr;
    }
    const char *boxes[] = {"Regular expression", "Match case"};
    for (int i = 0; i < 2; ++i) {
        ui_view_attrs b = place(name_of(4 + i), int16_t(115 + 150 * i), 76, 145, 22);
        ui_checkbox_attrs ca{};
        ca.mask = 0x1;
        ca.label = text(boxes[i]);
        ok &= uicbc(t, content, &b, &ca) != nullptr;
    }
    const char *buttons[] = {"Find", "Replace", "Replace All", "Cancel", "Help"};
    for (int i = 0; i < 5; ++i) {
        ui_view_attrs b = place(name_of(6 + i), int16_t(10 + 81 * i), 112, 76, 28);
        ui_pushb_attrs pa{};
        pa.mask = 0x1;
        pa.label = text(buttons[i]);
        ok &= uipbc(t, content, &b, &pa) != nullptr;
    }
    rem_node *root = ok ? remncr(t) : nullptr;
    ok = root && remuwsv(t, window, root, "w") == 0 && remrcr(t, f, name, "window") == 0 &&
         remrsc(t, f, name, "window", root, "w") == 0;
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    if (!ok)
        std::fprintf(stderr, "deures_windows: %s cannot be made\n", name);
    return ok;
}

// The program unit dialog "deupu": the name, second text, prefix and suffix fields (v1, v3, v5,
// v7) with their labels (v0, v2, v4, v6), the unit flag and wrapper check boxes (v8, v9), the
// type pop-up (v10, its label v11; item 0 any type), the source pane (v12) and the buttons
// Compile, Edit, OK and Cancel (v13 to v16).
bool add_unit_dialog(ut_context *t, rem_resource_file *f, const char *name)
{
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
    w.kind = 3;
    w.width = 520;
    w.height = 400;
    w.title = text("Program Unit");
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    ui_view *content = uiwngc(t, window);
    auto name_of = [](int i) { return "deupuv" + std::to_string(i); };
    bool ok = true;
    const char *labels[] = {"Name:", "Comment:", "Prefix:", "Suffix:"};
    for (int i = 0; i < 4; ++i) {
        ui_view_attrs l = place(name_of(2 * i), 10, int16_t(12 + 30 * i), 80, 22);
        ui_label_attrs la{};
        la.mask = 0x1 | 0x2;
        la.alignment = 1;
        la.label = text(labels[i]);
        ok &= uilbc(t, content, &l, &la) != nullptr;
        ui_view_attrs fv = bordered(place(name_of(2 * i + 1), 95, int16_t(10 + 30 * i), 415, 24));
        ui_field_attrs fa{};
        ok &= uific(t, content, &fv, &fa) != nullptr;
    }
    const char *boxes[] = {"Read-only", "Statements only"};
    const int16_t box_x[] = {95, 210}, box_w[] = {110, 155};
    for (int i = 0; i < 2; ++i) {
        ui_view_attrs b = place(name_of(8 + i), box_x[i], 130, box_w[i], 22);
        ui_checkbox_attrs ca{};
        ca.mask = 0x1;
        ca.label = text(boxes[i]);
        ok &= uicbc(t, content, &b, &ca) != nullptr;
    }
    ui_string kinds[] = {text("Any"), text("Procedure"), text("Function"), text("Package Specification"),
                         text("Package Body"), text("Anonymous Block")};
    ui_view_attrs pv = place(name_of(10), 412, 129, 98, 24);
    ui_poplist_attrs pa{};
    pa.mask = 0x1 | 0x2;
    pa.itemcnt = 6;
    pa.items = kinds;
    pa.valueindex = 0;
    ok &= uiplc(t, content, &pv, &pa) != nullptr;
    ui_view_attrs tl = place(name_of(11), 372, 130, 38, 22);
    ui_label_attrs tla{};
    tla.mask = 0x1 | 0x2;
    tla.alignment = 1;
    tla.label = text("Type:");
    ok &= uilbc(t, content, &tl, &tla) != nullptr;
    ui_view_attrs te = place(name_of(12), 10, 162, 500, 186);
    ui_tedit_attrs e{};
    e.mask = 0x200;
    e.wrapstyle = 1;
    ok &= uitec(t, content, &te, &e) != nullptr;
    const char *buttons[] = {"Compile", "Edit", "OK", "Cancel"};
    for (int i = 0; i < 4; ++i) {
        ui_view_attrs b = place(name_of(13 + i), int16_t(10 + 84 * i), 360, 78, 28);
        ui_pushb_attrs ba{};
        ba.mask = 0x1;
        ba.label = text(buttons[i]);
        ok &= uipbc(t, content, &b, &ba) != nullptr;
    }
    rem_node *root = ok ? remncr(t) : nullptr;
    ok = root && remuwsv(t, window, root, "w") == 0 && remrcr(t, f, name, "window") == 0 &&
         remrsc(t, f, name, "window", root, "w") == 0;
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    if (!ok)
        std::fprintf(stderr, "deures_windows: %s cannot be made\n", name);
    return ok;
}

bool save_window(ut_context *t, rem_resource_file *f, const char *name, ui_window *window, bool ok)
{
    rem_node *root = ok ? remncr(t) : nullptr;
    ok = root && remuwsv(t, window, root, "w") == 0 && remrcr(t, f, name, "window") == 0 &&
         remrsc(t, f, name, "window", root, "w") == 0;
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    if (!ok)
        std::fprintf(stderr, "deures_windows: %s cannot be made\n", name);
    return ok;
}

ui_label_attrs label_of(const char *text)
{
    ui_label_attrs l{};
    l.mask = 0x1 | 0x2;
    l.alignment = 1;
    l.label = ::text(text);
    return l;
}

// The stored program unit editor "deusw": New, Store, Revert, Drop, Close and Help (v0 to v5),
// the owner and unit pop-up lists (v7, v9) with their labels (v6, v8) in the toolbar; the
// source text (v10), the split bar (v11) and the message pane (v12) in the content; the
// modified and compile status texts (v13, v14) in the status bar.
bool add_stored(ut_context *t, rem_resource_file *f, const char *name)
{
    constexpr int16_t width = 760;
    ui_view_attrs bar{};
    bar.mask = UIVA_SIZE;
    bar.width = width;
    bar.height = kBar;
    ui_view_attrs status{};
    status.mask = UIVA_SIZE;
    status.width = width;
    status.height = kStatus;
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE | UIWA_MASK2;
    w.kind = 3;
    w.width = width;
    w.height = kHeight;
    w.title = text("Stored Program Units");
    w.resizable = 1;
    w.mask2 = UIWA2_HORIZONTAL_TOOLBAR_KIND | UIWA2_STATUS_BAR_KIND | UIWA2_HORIZONTAL_TOOLBAR | UIWA2_STATUS_BAR;
    w.horizontal_toolbar_kind = 2;
    w.horizontal_toolbar = {nullptr, &bar, nullptr};
    w.status_bar_kind = 2;
    w.status_bar = {nullptr, &status, nullptr};
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    auto name_of = [](int i) { return "deuswv" + std::to_string(i); };
    bool ok = true;
    ui_view *tools = uiwnght(t, window), *content = uiwngc(t, window), *strip = uiwngst(t, window);
    const char *labels[] = {"New", "Store", "Revert", "Drop", "Close", "Help"};
    for (int i = 0; i < 6; ++i) {
        ui_view_attrs a = place(name_of(i), int16_t(4 + 62 * i), 4, 58, 26);
        ui_pushb_attrs b{};
        b.mask = 0x1;
        b.label = text(labels[i]);
        ok &= uipbc(t, tools, &a, &b) != nullptr;
    }
    const char *list_labels[] = {"Owner:", "Unit:"};
    for (int i = 0; i < 2; ++i) {
        const int16_t x = int16_t(380 + 190 * i);
        ui_view_attrs l = place(name_of(6 + 2 * i), x, 8, 46, 20);
        ui_label_attrs la = label_of(list_labels[i]);
        ok &= uilbc(t, tools, &l, &la) != nullptr;
        ui_view_attrs p = place(name_of(7 + 2 * i), int16_t(x + 48), 4, 136, 26);
        ui_poplist_attrs pa{};
        ok &= uiplc(t, tools, &p, &pa) != nullptr;
    }
    const int16_t source = int16_t(kContent * 6 / 10), grip = 6;
    ui_view_attrs te = place(name_of(10), 0, 0, width, source);
    ui_tedit_attrs e{};
    e.mask = 0x200;
    e.wrapstyle = 1;
    ok &= uitec(t, content, &te, &e) != nullptr;
    ui_drawn_attrs d{};
    ui_view_attrs sp = place(name_of(11), 0, source, width, grip);
    ok &= uidnc(t, content, &sp, &d) != nullptr;
    ui_view_attrs mp = place(name_of(12), 0, int16_t(source + grip), width, int16_t(kContent - source - grip));
    ok &= uidnc(t, content, &mp, &d) != nullptr;
    for (int i = 0; i < 2; ++i) {
        ui_view_attrs a = place(name_of(13 + i), int16_t(6 + 220 * i), 3, 210, 18);
        ui_label_attrs l = label_of("");
        ok &= uilbc(t, strip, &a, &l) != nullptr;
    }
    return save_window(t, f, name, window, ok);
}

// The database trigger editor "deutg", all in its content: the owner, table and trigger lists
// (v1, v3, v5) with their labels (v0, v2, v4); BEFORE and
// AFTER (v7, v8) after the timing label (v6); INSERT, DELETE and UPDATE (v10 to v12) after the
// events label (v9); the update columns (v14) and their label (v13); FOR EACH ROW (v15) with
// the old and new correlation names (v17, v19) and the row condition (v21), each after its
// label (v16, v18, v20); the body's label (v22) and the body (v23); New, Apply, Revert, Drop,
// Close and Help (v24 to v29).
bool add_trigger(ut_context *t, rem_resource_file *f, const char *name)
{
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
    w.kind = 3;
    w.width = 640;
    w.height = 470;
    w.title = text("Database Triggers");
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    ui_view *content = uiwngc(t, window);
    auto name_of = [](int i) { return "deutgv" + std::to_string(i); };
    bool ok = true;
    auto label = [&](int i, int16_t x, int16_t y, int16_t wd, const char *s) {
        ui_view_attrs a = place(name_of(i), x, y, wd, 20);
        ui_label_attrs l = label_of(s);
        ok &= uilbc(t, content, &a, &l) != nullptr;
    };
    auto box = [&](int i, int16_t x, int16_t y, int16_t wd, const char *s) {
        ui_view_attrs a = place(name_of(i), x, y, wd, 22);
        ui_checkbox_attrs ca{};
        ca.mask = 0x1;
        ca.label = text(s);
        ok &= uicbc(t, content, &a, &ca) != nullptr;
    };
    auto field = [&](int i, int16_t x, int16_t y, int16_t wd) {
        ui_view_attrs a = bordered(place(name_of(i), x, y, wd, 24));
        ui_field_attrs fa{};
        ok &= uific(t, content, &a, &fa) != nullptr;
    };
    const char *lists[] = {"Owner:", "Table:", "Trigger:"};
    for (int i = 0; i < 3; ++i) {
        const int16_t x = int16_t(10 + 210 * i);
        label(2 * i, x, 8, 60, lists[i]);
        ui_view_attrs p = place(name_of(2 * i + 1), int16_t(x + 62), 4, 136, 26);
        ui_poplist_attrs pa{};
        // The trigger list has an edit field: New's name is typed there.
        if (i == 2) {
            pa.mask = 0x4;
            pa.style = 1;
        }
        ok &= uiplc(t, content, &p, &pa) != nullptr;
    }
    label(6, 10, 42, 60, "Timing:");
    const char *radios[] = {"BEFORE", "AFTER"};
    for (int i = 0; i < 2; ++i) {
        ui_view_attrs a = place(name_of(7 + i), int16_t(72 + 90 * i), 40, 86, 22);
        ui_radio_attrs ra{};
        ra.mask = 0x1 | 0x8;
        ra.label = text(radios[i]);
        ra.autocoordinate = 1;
        ok &= uirdc(t, content, &a, &ra) != nullptr;
    }
    box(15, 262, 40, 160, "FOR EACH ROW");
    label(9, 10, 70, 60, "Events:");
    const char *events[] = {"INSERT", "DELETE", "UPDATE"};
    for (int i = 0; i < 3; ++i)
        box(10 + i, int16_t(72 + 90 * i), 68, 86, events[i]);
    label(13, 10, 98, 60, "Columns:");
    ui_view_attrs cl = place(name_of(14), 72, 98, 186, 96);
    ui_tlist_attrs ta{};
    ta.mask = 0x1;
    ta.selectstyle = 2;
    ok &= uitlc(t, content, &cl, &ta) != nullptr;
    label(16, 270, 100, 70, "Old as:");
    field(17, 342, 98, 120);
    label(18, 270, 130, 70, "New as:");
    field(19, 342, 128, 120);
    label(20, 270, 160, 70, "When:");
    field(21, 342, 158, 288);
    label(22, 10, 202, 60, "Body:");
    ui_view_attrs te = place(name_of(23), 10, 224, 620, 196);
    ui_tedit_attrs e{};
    e.mask = 0x200;
    e.wrapstyle = 1;
    ok &= uitec(t, content, &te, &e) != nullptr;
    const char *buttons[] = {"New", "Apply", "Revert", "Drop", "Close", "Help"};
    for (int i = 0; i < 6; ++i) {
        ui_view_attrs b = place(name_of(24 + i), int16_t(10 + 84 * i), 432, 78, 28);
        ui_pushb_attrs ba{};
        ba.mask = 0x1;
        ba.label = text(buttons[i]);
        ok &= uipbc(t, content, &b, &ba) != nullptr;
    }
    return save_window(t, f, name, window, ok);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: deures_windows FILE\n");
        return 2;
    }
    setenv("WIN_DISPLAY", "headless", 1);
    ut_context *t = utcnc();
    rem_startup start{};
    // The control classes' savers come with the resource manager's UI utilities.
    if (!t || ssuiapst(0x400000, 0, 1) != 0 || uiapst(t, nullptr) != 0 || uiwsst(t, nullptr) != 0 ||
        utqkst(t, nullptr) != 0 || remsu(t, &start) != 0 || remusu(t) != 0 || remucsi(t) != 0) {
        std::fprintf(stderr, "deures_windows: the toolkit cannot start\n");
        return 1;
    }
    const rem_file_request open{0x1 | 0x2, argv[1], 1, nullptr, nullptr, 0};
    rem_resource_file *f = remfop(t, &open);
    int status = 0;
    if (!f || !add_window(t, f, "deupw", 1) || !add_window(t, f, "deupw_modal", 2) || !add_search(t, f, "deusr") ||
        !add_search(t, f, "deusr_modal") || !add_unit_dialog(t, f, "deupu") || !add_stored(t, f, "deusw") ||
        !add_stored(t, f, "deusw_modal") || !add_trigger(t, f, "deutg") || !add_trigger(t, f, "deutg_modal") ||
        remfco(t, f) != 0) {
        std::fprintf(stderr, "deures_windows: cannot add the editor's windows to %s\n", argv[1]);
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
