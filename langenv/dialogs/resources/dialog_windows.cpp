// deures_dialogs FILE: adds the dialogs' windows ("deucn", "deust", "deust_modal", "deubk",
// "deutr", "deuin", "deuld", "deulg", "deulw", "deulw_modal", "deuic", "deunp", "deuab",
// "deuol", "deual", the four forms of "deudd" and "deuac") and the file dialogs of the file commands to the
// environment's resource file FILE (made before from its text form). Each window is laid out
// with the toolkit from a table of its subviews and saved as the resource manager saves any
// window, so that loading one gives the views the dialog finds by name (deucnv0 ...).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_dialogs.h"
#include "rem.h"
#include "rem_ui.h"
#include "ut_context.h"
#include "ut_quark.h"

namespace {

// make switches on this value, so a new kind needs a case there; without one make returns null and
// add_window gives up the whole window.
enum kind { LABEL, FIELD, SECRET, CHECK, RADIO, BUTTON, POPUP, TEXT, DRAWN, LIST, MULTILIST };

// The index, not the row's place in the table, decides the view's name, so a row can move without
// renaming its view. The label is read for LABEL, CHECK, RADIO and BUTTON; rows of other kinds
// carry an empty one.
struct control {
    int index;
    kind what;
    const char *label;
    int16_t x, y, w, h;
};

// The name identifies the resource, while the prefix may be shared: deust and deust_modal use one
// prefix, so the same dialog code finds its views in either.
struct window_form {
    const char *name;
    const char *prefix;  // the subviews' names: prefix, "v", index
    const char *title;
    int16_t width, height;
    std::vector<control> controls;
    std::vector<const char *> items;  // the pop-up's
};

// Borrows the characters instead of copying them, so the source has to outlive the toolkit call
// that reads the result.
ui_string text(const char *s) { return ui_string{const_cast<char *>(s), -1, 0}; }

ui_view *make(ut_context *t, ui_view *content, const window_form &f, const control &k)
{
    // Index 5 of deudd_select, whose prefix is deudd, becomes deuddv5. The string is a named local
    // because a.name points into it until the create call below.
    const std::string name = std::string(f.prefix) + "v" + std::to_string(k.index);
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    a.mask2 = UIVA2_NAME;
    a.name = text(name.c_str());
    a.x = k.x;
    a.y = k.y;
    a.width = k.w;
    a.height = k.h;
    switch (k.what) {
    case LABEL: {
        ui_label_attrs l{};
        l.mask = 0x1 | 0x2;
        l.alignment = 1;
        l.label = text(k.label);
        return uilbc(t, content, &a, &l);
    }
    case FIELD:
    case SECRET: {
        // drawn with its border, so that an empty field shows where to type
        a.mask |= UIVA_BORDERED;
        a.bordered = 1;
        ui_field_attrs fa{};
        if (k.what == SECRET) {
            fa.mask = 0x100;
            fa.secure = 1;
        }
        return uific(t, content, &a, &fa);
    }
    case CHECK: {
        ui_checkbox_attrs c{};
        c.mask = 0x1;
        c.label = text(k.label);
        return uicbc(t, content, &a, &c);
    }
    case RADIO: {
        ui_radio_attrs r{};
        r.mask = 0x1 | 0x8;
        r.label = text(k.label);
        r.autocoordinate = 1;
        return uirdc(t, content, &a, &r);
    }
    case BUTTON: {
        ui_pushb_attrs b{};
        b.mask = 0x1;
        b.label = text(k.label);
        return uipbc(t, content, &a, &b);
    }
    case POPUP: {
        // The toolkit is handed a pointer into this vector, so the address is taken after the last
        // push_back, which could move the storage, and the vector stays in scope until uiplc
        // returns.
        std::vector<ui_string> items;
        for (const char *i : f.items)
            items.push_back(text(i));
        ui_poplist_attrs p{};
        p.mask = 0x1 | 0x2;
        p.itemcnt = int32_t(items.size());
        p.items = items.data();
        p.valueindex = 0;
        return uiplc(t, content, &a, &p);
    }
    case LIST:
    case MULTILIST: {
        ui_tlist_attrs l{};
        l.mask = 0x1;
        l.selectstyle = k.what == MULTILIST ? 2 : 1;
        return uitlc(t, content, &a, &l);
    }
    case DRAWN: {
        ui_drawn_attrs d{};
        return uidnc(t, content, &a, &d);
    }
    case TEXT: {
        ui_tedit_attrs e{};
        e.mask = 0x200;
        e.wrapstyle = 3;
        return uitec(t, content, &a, &e);
    }
    }
    return nullptr;
}

// A form becomes a live window first and a resource second: remuwsv writes the window with its
// views into a node under "w", and remrsc stores that node in the file. Window and node are only
// scaffolding and are destroyed whether or not the saving worked.
bool add_window(ut_context *t, rem_resource_file *file, const window_form &f)
{
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
    w.kind = 3;
    w.width = f.width;
    w.height = f.height;
    w.title = text(f.title);
    ui_window *window = uiwnc(t, &w);
    if (!window)
        return false;
    ui_view *content = uiwngc(t, window);
    bool ok = true;
    // &= does not short-circuit, so the remaining controls are still created after one fails; ok
    // stays false and the window is not saved.
    for (const control &k : f.controls)
        ok &= make(t, content, f, k) != nullptr;
    rem_node *root = ok ? remncr(t) : nullptr;
    // The node is filled before the resource entry is made, so a window that cannot be saved adds
    // no entry, and the entry exists before remrsc stores into it.
    ok = root && remuwsv(t, window, root, "w") == 0 && remrcr(t, file, f.name, "window") == 0 &&
         remrsc(t, file, f.name, "window", root, "w") == 0;
    if (root)
        remndy(t, root, nullptr);
    uiwnd(t, window);
    if (!ok)
        std::fprintf(stderr, "deures_dialogs: %s cannot be made\n", f.name);
    return ok;
}

// Creates no dialog: the attribute record itself is saved, under "d" and as type "filedlg", in the
// same sequence as in add_window. The types string holds pairs of name and pattern, so "Log
// files!*.log!All files!*!" gives two filters.
bool add_file_dialog(ut_context *t, rem_resource_file *file, const char *name, int32_t type, const char *title,
                     const char *types)
{
    ui_file_dialog_attrs d{};
    d.mask = 0x1 | 0x80 | 0x4000;
    d.type = type;
    d.filetype = text(types);
    d.title = text(title);
    rem_node *root = remncr(t);
    const bool ok = root && remufds(t, &d, root, "d") == 0 && remrcr(t, file, name, "filedlg") == 0 &&
                    remrsc(t, file, name, "filedlg", root, "d") == 0;
    if (root)
        remndy(t, root, nullptr);
    if (!ok)
        std::fprintf(stderr, "deures_dialogs: %s cannot be made\n", name);
    return ok;
}

// Three buttons in a row along the bottom.
std::vector<control> buttons(int first, int16_t y, int16_t width, std::vector<const char *> labels)
{
    // Indexes run on from first in the order of the labels, so the caller passes the number after
    // its last control: deucn's fields end at 5, it passes 6, and OK, Cancel and Help become 6, 7
    // and 8.
    std::vector<control> out;
    const int16_t w = 80, gap = 8;
    // Right-aligned, with one gap left at the edge. For deucn, 360 - 88 * 3 = 96, so the buttons
    // stand at 96, 184 and 272 and the last ends at 352. A row wider than the window would start
    // at a negative x.
    int16_t x = int16_t(width - (w + gap) * int16_t(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i, x = int16_t(x + w + gap))
        out.push_back({first + int(i), BUTTON, labels[i], x, y, w, 28});
    return out;
}

std::vector<control> join(std::vector<control> a, const std::vector<control> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The indexes in these tables are a contract with the dialogs' code, which finds views by name:
// one changed here has to change there too. Positions and sizes are free of that tie.
std::vector<window_form> forms()
{
    std::vector<window_form> out;
    out.push_back({"deucn", "deucn", "Connect", 360, 160,
                   join({{0, LABEL, "User Name:", 10, 12, 100, 22},
                         {1, FIELD, "", 115, 10, 235, 24},
                         {2, LABEL, "Password:", 10, 44, 100, 22},
                         {3, SECRET, "", 115, 42, 235, 24},
                         {4, LABEL, "Database:", 10, 76, 100, 22},
                         {5, FIELD, "", 115, 74, 235, 24}},
                        buttons(6, 118, 360, {"OK", "Cancel", "Help"})),
                   {}});
    // Both step windows share this table, so they cannot come to differ. Radios 1 to 4 must stay
    // consecutive and in this order, because the step dialog derives the step kind from the
    // distance to index 1.
    const std::vector<control> step =
        join({{0, LABEL, "Step:", 10, 10, 60, 22},
              {1, RADIO, "Into", 70, 10, 70, 22},
              {2, RADIO, "Over", 145, 10, 70, 22},
              {3, RADIO, "Out", 220, 10, 70, 22},
              {4, RADIO, "To location", 295, 10, 110, 22},
              {5, LABEL, "Program unit:", 10, 44, 100, 22},
              {6, FIELD, "", 115, 42, 290, 24},
              {7, LABEL, "Line:", 10, 76, 100, 22},
              {8, FIELD, "", 115, 74, 100, 24},
              {9, LABEL, "Count:", 230, 76, 60, 22},
              {10, FIELD, "", 295, 74, 110, 24}},
             buttons(11, 116, 420, {"Apply", "OK", "Cancel", "Help"}));
    out.push_back({"deust", "deust", "Step", 420, 156, step, {}});
    out.push_back({"deust_modal", "deust", "Step", 420, 156, step, {}});
    out.push_back({"deubk", "deubk", "Breakpoint", 420, 300,
                   join({{0, LABEL, "Breakpoint:", 10, 10, 100, 22},
                         {1, LABEL, "New", 115, 10, 80, 22},
                         {2, CHECK, "Enabled", 300, 10, 110, 22},
                         {3, LABEL, "Program unit:", 10, 42, 100, 22},
                         {4, FIELD, "", 115, 40, 295, 24},
                         {5, LABEL, "Line:", 10, 74, 100, 22},
                         {6, FIELD, "", 115, 72, 100, 24},
                         {7, LABEL, "Trigger:", 10, 104, 100, 22},
                         {8, TEXT, "", 10, 128, 400, 124}},
                        buttons(9, 262, 420, {"OK", "Cancel", "Help"})),
                   {}});
    // The three strings at the end fill the pop-up at index 4. make takes them from the form and
    // not from the control's row, so two pop-ups in one window would show the same choices.
    out.push_back({"deutr", "deutr", "Debug Trigger", 420, 330,
                   join({{0, LABEL, "Trigger:", 10, 10, 100, 22},
                         {1, LABEL, "New", 115, 10, 80, 22},
                         {2, CHECK, "Enabled", 300, 10, 110, 22},
                         {3, LABEL, "Fires:", 10, 42, 100, 22},
                         {4, POPUP, "", 115, 40, 295, 26},
                         {5, LABEL, "Program unit:", 10, 76, 100, 22},
                         {6, FIELD, "", 115, 74, 295, 24},
                         {7, LABEL, "Line:", 10, 108, 100, 22},
                         {8, FIELD, "", 115, 106, 100, 24},
                         {9, LABEL, "Code:", 10, 136, 100, 22},
                         {10, TEXT, "", 10, 160, 400, 122}},
                        buttons(11, 292, 420, {"OK", "Cancel", "Help"})),
                   {"At a program unit's line", "On entering the debugger", "At every line"}});
    // The indexes do not follow the layout: the buttons are 1 to 3 and 8, the name field is 5, and
    // 6 and 7 exist in the rename window alone. That window is 32 taller to hold the extra row.
    auto name_form = [](const char *name, const char *title, bool rename) {
        std::vector<control> c{{0, LIST, "", 10, 10, 300, 150},
                               {4, LABEL, "Name:", 10, 170, 80, 22},
                               {5, FIELD, "", 95, 168, 215, 24},
                               {1, BUTTON, "OK", 320, 10, 80, 28},
                               {2, BUTTON, "Cancel", 320, 44, 80, 28},
                               {3, BUTTON, "Help", 320, 78, 80, 28},
                               {8, BUTTON, "List", 320, 132, 80, 28}};
        if (rename) {
            c.push_back({6, LABEL, "New name:", 10, 202, 80, 22});
            c.push_back({7, FIELD, "", 95, 200, 215, 24});
        }
        return window_form{name, "deudd", title, 410, int16_t(rename ? 236 : 204), c, {}};
    };
    out.push_back(name_form("deudd_select", "Database Library", false));
    out.push_back(name_form("deudd_rename", "Rename Library", true));
    out.push_back(name_form("deudd_remove", "Delete Library", false));
    out.push_back(name_form("deudd_grant", "Library Access", false));
    out.push_back({"deuac", "deuac", "Access", 410, 240,
                   {{0, MULTILIST, "", 10, 10, 300, 150},
                    {1, LABEL, "Name:", 10, 170, 80, 22},
                    {2, FIELD, "", 95, 168, 215, 24},
                    {3, BUTTON, "Add", 320, 166, 80, 28},
                    {4, BUTTON, "Remove", 320, 132, 80, 28},
                    {5, BUTTON, "OK", 320, 10, 80, 28},
                    {6, BUTTON, "Cancel", 320, 44, 80, 28},
                    {7, BUTTON, "Help", 320, 78, 80, 28}},
                   {}});
    // The resource name doubles as the prefix, so the two windows number their views alike but
    // name them apart: deuolv1 and deualv1.
    auto place_form = [](const char *name, const char *title, const char *prompt) {
        return window_form{name, name, title, 420, 160,
                           join({{3, LABEL, prompt, 10, 8, 400, 20},
                                 {0, LABEL, "Library:", 10, 36, 60, 22},
                                 {1, FIELD, "", 75, 34, 245, 24},
                                 {2, BUTTON, "Browse...", 326, 32, 84, 28},
                                 {4, RADIO, "File System", 75, 68, 110, 22},
                                 {5, RADIO, "Database", 190, 68, 100, 22},
                                 {6, RADIO, "Either", 295, 68, 100, 22}},
                                buttons(7, 120, 420, {"OK", "Cancel", "Help"})),
                           {}};
    };
    out.push_back(place_form("deuol", "Open Library", "Open the library:"));
    out.push_back(place_form("deual", "Attach Library", "Attach the library:"));
    // The unused indexes 2 to 5 and 7 cannot simply be closed up, since the about box test reads
    // the text from view 6. It also counts icon colours in the left and right halves, so the drawn
    // views must stay on opposite sides.
    out.push_back({"deuab", "deuab", "About Quarro", 460, 300,
                   {{0, DRAWN, "", 10, 10, 48, 48},
                    {1, DRAWN, "", 402, 10, 48, 48},
                    {6, TEXT, "", 10, 66, 440, 186},
                    {8, BUTTON, "Close", 370, 262, 80, 28}},
                   {}});
    out.push_back({"deunp", "deunp", "New Program Unit", 380, 170,
                   join({{0, LABEL, "Name:", 10, 12, 60, 22},
                         {1, FIELD, "", 75, 10, 295, 24},
                         {2, LABEL, "Kind:", 10, 44, 60, 22},
                         {3, RADIO, "Procedure", 75, 44, 140, 22},
                         {4, RADIO, "Function", 220, 44, 140, 22},
                         {5, RADIO, "Package Specification", 75, 70, 145, 22},
                         {6, RADIO, "Package Body", 220, 70, 140, 22}},
                        buttons(7, 130, 380, {"OK", "Cancel", "Help"})),
                   {}});
    // The row from buttons() would not fit here: six buttons take 6 * 88 = 528 in a window 480
    // wide. These are placed singly, mostly 70 wide and 76 apart, and Help ends at 470.
    out.push_back({"deuic", "deuic", "Compile", 480, 340,
                   {{0, LABEL, "", 10, 10, 460, 22},
                    {1, DRAWN, "", 10, 38, 460, 20},
                    {2, LABEL, "Messages:", 10, 66, 100, 20},
                    {7, DRAWN, "", 10, 90, 460, 196},
                    {8, BUTTON, "Pause", 10, 300, 70, 28},
                    {9, BUTTON, "Resume", 86, 300, 70, 28},
                    {10, BUTTON, "Close", 162, 300, 70, 28},
                    {11, BUTTON, "Stop", 238, 300, 70, 28},
                    {12, BUTTON, "Messages", 314, 300, 80, 28},
                    {13, BUTTON, "Help", 400, 300, 70, 28}},
                   {}});
    // The text view reaches the window's edges, 44 + 316 = 360 high and 560 wide, so a new window
    // size means changing this row as well.
    const std::vector<control> log{{0, BUTTON, "Disable", 10, 8, 90, 28},
                                   {1, BUTTON, "Off", 108, 8, 90, 28},
                                   {2, BUTTON, "Close", 206, 8, 90, 28},
                                   {3, TEXT, "", 0, 44, 560, 316}};
    out.push_back({"deulw", "deulw", "Interpreter Log", 560, 360, log, {}});
    out.push_back({"deulw_modal", "deulw", "Interpreter Log", 560, 360, log, {}});
    // The number of check boxes settles both the window's height and the button indexes. Adding a
    // box therefore renumbers OK, Cancel and Help, and the dialog's code has to follow.
    auto file_form = [](const char *name, const char *title, std::vector<const char *> boxes) {
        std::vector<control> c{{0, LABEL, "File:", 10, 12, 50, 22},
                               {1, FIELD, "", 65, 10, 255, 24},
                               {2, BUTTON, "Browse...", 326, 8, 84, 28}};
        int16_t y = 44;
        // Leaves y one row below the last box. Three boxes stand at 44, 70 and 96 and leave 122,
        // so the buttons go to 132, with OK at index 6, and the window is 170 high.
        for (size_t i = 0; i < boxes.size(); ++i, y = int16_t(y + 26))
            c.push_back({3 + int(i), CHECK, boxes[i], 65, y, 300, 22});
        const int first = 3 + int(boxes.size());
        return window_form{name, name, title, 420, int16_t(y + 48),
                           join(c, buttons(first, int16_t(y + 10), 420, {"OK", "Cancel", "Help"})), {}};
    };
    out.push_back(file_form("deuin", "Include", {"Echo the commands", "Quiet", "No confirmation"}));
    out.push_back(file_form("deuld", "Load", {"No confirmation"}));
    out.push_back(file_form("deulg", "Log", {"Append", "Start disabled", "Show the log window"}));
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: deures_dialogs FILE\n");
        return 2;
    }
    // Set before the toolkit is created, so the value is in place whenever the toolkit first reads
    // it; the final 1 replaces an inherited value.
    setenv("WIN_DISPLAY", "headless", 1);
    // The start-up calls below run from left to right and stop at the first failure, so a null
    // context is not passed on to them.
    ut_context *t = utcnc();
    rem_startup start{};
    // The control classes' savers come with the resource manager's UI utilities.
    if (!t || ssuiapst(0x400000, 0, 1) != 0 || uiapst(t, nullptr) != 0 || uiwsst(t, nullptr) != 0 ||
        utqkst(t, nullptr) != 0 || remsu(t, &start) != 0 || remusu(t) != 0 || remucsi(t) != 0) {
        std::fprintf(stderr, "deures_dialogs: the toolkit cannot start\n");
        return 1;
    }
    const rem_file_request open{0x1 | 0x2, argv[1], 1, nullptr, nullptr, 0};
    rem_resource_file *f = remfop(t, &open);
    // If the file did not open, ok is false from the start, and the guards below keep the null f
    // away from the functions that add to it.
    bool ok = f != nullptr;
    for (const window_form &w : forms())
        ok = ok && add_window(t, f, w);
    ok = ok && add_file_dialog(t, f, "deuin_filedlg", 1, "Include", "Command files!*.qrd!All files!*!");
    ok = ok && add_file_dialog(t, f, "deuld_filedlg", 1, "Load", "Quarro source!*.qro!All files!*!");
    ok = ok && add_file_dialog(t, f, "deulg_filedlg", 2, "Log", "Log files!*.log!All files!*!");
    ok = ok && add_file_dialog(t, f, "deuol_filedlg", 1, "Open Library", "Libraries!*.qrl!All files!*!");
    ok = ok && add_file_dialog(t, f, "deual_filedlg", 1, "Attach Library", "Libraries!*.qrl!All files!*!");
    int status = 0;
    // remfco is reached only when all the additions succeeded; after a failure the file is closed
    // without it.
    if (!ok || remfco(t, f) != 0) {
        std::fprintf(stderr, "deures_dialogs: cannot add the dialogs' windows to %s\n", argv[1]);
        status = 1;
    }
    if (f)
        remfcl(t, f);
    // Shuts down in the reverse of the start-up order: the resource manager goes while the toolkit
    // under it still exists, and the context goes last.
    remusd(t);
    remsd(t);
    uiwssh(t);
    uiapsh(t);
    utcnd(t);
    return status;
}
