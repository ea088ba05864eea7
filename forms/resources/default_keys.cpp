// fmr_keys FILE: writes the runtime's default resource file, the one the runtime opens when no
// terminal file is named: the bind tables of the normal, editor and list-of-values key groups of
// the display's terminal ("windows"), so that the keys an operator expects work with no setting.
// Each row binds a key to an engine key function (1000, 1002 and 1003 are the accept, cancel and
// key-list codes the engine reads as Commit, Exit and Show_keys); the description is the
// function's name, which the key list shows.
#include <cstdio>
#include <cstdlib>

#include "kolvane.h"
#include "rem.h"
#include "rem_ui.h"
#include "ut_context.h"
#include "ut_quark.h"

namespace {

struct key_row {
    const char *binding;
    uint16_t action;
    const char *description;
};

constexpr key_row kNormalKeys[] = {
    {"Tab", 1, "Next_item"},
    {"Shift+Tab", 2, "Previous_item"},
    {"Control+F1", 1003, "Show_keys"},
    {"F2", 76, "Enter_query"},
    {"F3", 77, "Execute_query"},
    {"Shift+F3", 80, "Count_query"},
    {"F4", 71, "Next_block"},
    {"Shift+F4", 72, "Previous_block"},
    {"F5", 67, "Next_record"},
    {"Shift+F5", 68, "Previous_record"},
    {"F6", 63, "Delete_record"},
    {"F7", 65, "Create_record"},
    {"F8", 1000, "Commit_form"},
    {"F9", 1002, "Exit"},
    {"F10", 74, "Clear_form"},
    {"Control+F8", 79, "Print"},
    {"F11", 29, "List_values"},
    {"F12", 70, "Block_menu"},
    {"Return", 27, "Next_item"},
};

// The editor group: the text dialogs (the editor, the text entry) accept and cancel with the
// keys that commit and leave a form.
constexpr key_row kEditorKeys[] = {
    {"F8", 1000, "Accept"},
    {"F9", 1002, "Cancel"},
    {"Escape", 1002, "Cancel"},
};

// The list-of-values group: the list accepts and cancels with the keys the hint line names, the
// ones that commit and leave a form, as well as Return and Escape; the moves, BackSpace and Tab
// are the list's own functions, since a bound group leaves the list no plain keys.
constexpr key_row kListKeys[] = {
    {"F8", 1000, "Accept"},
    {"Return", 1000, "Accept"},
    {"F9", 1002, "Cancel"},
    {"Escape", 1002, "Cancel"},
    {"BackSpace", 1300, "Backspace"},
    {"Tab", 1308, "Search"},
    {"UpArrow", 1306, "Up"},
    {"DownArrow", 1307, "Down"},
    {"PageUp", 1302, "Page_up"},
    {"PageDown", 1303, "Page_down"},
    {"LeftArrow", 1304, "Left"},
    {"RightArrow", 1305, "Right"},
};

bool write_table(ut_context *t, rem_resource_file *f, const char *name, const key_row *rows, size_t count)
{
    rem_node *root = remncr(t);
    rem_node *list = root ? remncl(t, root, "entries") : nullptr;
    if (!list) return false;
    for (size_t i = 0; i < count; ++i) {
        rem_node *item = remnct(t, list, "@tail");
        if (!item) return false;
        remnsu2(t, item, "action", rows[i].action);
        remnss(t, item, "binding", rows[i].binding, -1, 1);
        remnss(t, item, "description", rows[i].description, -1, 1);
    }
    const bool written = remrcr(t, f, name, "bindtable") == 0 && remrsc(t, f, name, "bindtable", root, "entries") == 0;
    remndy(t, root, nullptr);
    return written;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fmr_keys FILE\n");
        return 2;
    }
    setenv("WIN_DISPLAY", "headless", 1);
    ut_context *t = utcnc();
    rem_startup start{};
    if (!t || ssuiapst(0x400000, 0, 1) != 0 || uiapst(t, nullptr) != 0 || uiwsst(t, nullptr) != 0 ||
        utqkst(t, nullptr) != 0 || remsu(t, &start) != 0 || remusu(t) != 0 || remucsi(t) != 0) {
        std::fprintf(stderr, "fmr_keys: the toolkit cannot start\n");
        return 1;
    }
    rem_file_request request{0x11, argv[1], 0, nullptr, nullptr, 1};
    rem_resource_file *f = remfcr(t, &request);
    int status = 0;
    if (!f || !write_table(t, f, "windows-sqlmerrow-normal", kNormalKeys, sizeof kNormalKeys / sizeof *kNormalKeys) ||
        !write_table(t, f, "windows-sqlmerrow-editor", kEditorKeys, sizeof kEditorKeys / sizeof *kEditorKeys) ||
        !write_table(t, f, "windows-sqlmerrow-listvalues", kListKeys, sizeof kListKeys / sizeof *kListKeys) ||
        remfco(t, f) != 0) {
        std::fprintf(stderr, "fmr_keys: cannot write the key map to %s\n", argv[1]);
        status = 1;
    }
    if (f) remfcl(t, f);
    remusd(t);
    remsd(t);
    uiwssh(t);
    uiapsh(t);
    utcnd(t);
    return status;
}
