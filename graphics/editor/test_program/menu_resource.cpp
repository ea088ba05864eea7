// vg1mai_resources FILE: writes the test program's resource file with its menu bar "vgimenu":
// File (Import, Import Image, Export, Export Image, Quit) and Tools (Select, Rectangle, Line, Ellipse), each
// item numbered with the editor's command for it.
#include <cstdio>
#include <filesystem>

#include "kolvane.h"
#include "rem.h"
#include "rem_ui.h"

namespace {

// Builds a two-menu bar in local memory and stores it as the resource "vgimenu" in the file named
// by the argument. The tables supply commands and labels, fill turns each into linked menu
// records, and main converts the bar to a resource node and writes it to an opened or newly
// created file. The exit code is 2 for wrong usage, 1 for a failure and 0 for success.
struct entry {
    uint16_t command; // 0: a separator
    const char *label;
};

const entry kFile[] = {{29184, "Import..."},       {29186, "Import Image..."}, {29188, "Export..."},
                       {29190, "Export Image..."}, {0, nullptr},               {28710, "Quit"}};
// Tool commands are 30976 + the tool's mode number.
const entry kTools[] = {{30988, "Select"}, {31000, "Rectangle"}, {31001, "Line"}, {31002, "Ellipse"}};

// Holds at most 8 entries. After fill, its pointers lead into the object itself, so it must not be
// copied or moved and must outlive the menu description.
struct pull_down {
    ui_menu_item_record items[8]{};
    ui_menu_item_record *pointers[8]{};
    ui_menu_item_record title{};
};

void fill(pull_down &menu, const char *title, const entry *entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        ui_menu_item_record &item = menu.items[i];
        if (entries[i].command == 0) {
            // A separator sets only its type; its zero command and null label are never used.
            item.mask = 0x1;
            item.type = 3;
        } else {
            item.mask = 0x1 | 0x2 | 0x8 | 0x100;
            item.id = entries[i].command;
            item.label = ui_string{const_cast<char *>(entries[i].label), -1, 0};
            item.enabled = 1;
        }
        menu.pointers[i] = &item;
    }
    menu.title.mask = 0x1 | 0x8 | 0x100 | 0x1000;
    menu.title.label = ui_string{const_cast<char *>(title), -1, 0};
    menu.title.enabled = 1;
    menu.title.submenu = ui_menu_description{count, menu.pointers};
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vg1mai_resources FILE\n");
        return 2;
    }
    ut_context *tk = utcnc();
    ui_ws_attrs ws{};
    rem_startup start{};
    start.mask = 0x08;
    // The order matters: the first failure skips the remaining starts.
    if (!tk || ssuiapst(0x400000, 0, 1) != 0 || uiapst(tk, nullptr) != 0 || uiwsst(tk, &ws) != 0 ||
        remsu(tk, &start) != 0 || remusu(tk) != 0) {
        std::fprintf(stderr, "vg1mai_resources: the resource manager cannot start\n");
        return 1;
    }
    pull_down file, tools;
    fill(file, "File", kFile, int32_t(sizeof kFile / sizeof kFile[0]));
    fill(tools, "Tools", kTools, int32_t(sizeof kTools / sizeof kTools[0]));
    ui_menu_item_record *bar[] = {&file.title, &tools.title};
    const ui_menu_description menu{2, bar};

    const bool exists = std::filesystem::exists(argv[1]);
    const rem_file_request request{exists ? 0x3u : 0x11u, argv[1], 1, nullptr, nullptr, exists ? 0 : 1};
    rem_resource_file *f = exists ? remfop(tk, &request) : remfcr(tk, &request);
    rem_node *node = f ? remncr(tk) : nullptr;
    // A failed open or create leaves the node null, which makes ok false without calling remums.
    bool ok = node && remums(tk, &menu, node, "mn") == 0;
    if (ok) {
        // This result is not checked; whether the menu was stored is decided by remrsc.
        remrcr(tk, f, "vgimenu", "menu");
        ok = remrsc(tk, f, "vgimenu", "menu", node, "mn") == 0;
    }
    if (node)
        remndy(tk, node, nullptr);
    if (f) {
        // remfco stands first so that it runs even when ok is already false; its own failure also
        // clears ok.
        ok = remfco(tk, f) == 0 && ok;
        remfcl(tk, f);
    }
    // Shuts down in the reverse order of the starts, before the result is examined, so a failed
    // write is cleaned up too.
    remusd(tk);
    remsd(tk);
    uiwssh(tk);
    uiapsh(tk);
    utcnd(tk);
    if (!ok) {
        std::fprintf(stderr, "vg1mai_resources: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
