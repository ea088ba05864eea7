// The editor's menu bar "vgimenu", written into its own resource file "vgim" beside "vgi":
// the pull-downs and their items by command number, which the menu handler knows them by,
// saved through the resource manager as vgimld reads them.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <vector>

#include "kolvane.h"
#include "rem.h"
#include "rem_ui.h"

namespace {

// PULL_DOWN and END work as a pair of brackets in kMenu and must balance; END makes no item of its
// own.
enum kind { COMMAND, CHECK, SEPARATOR, PULL_DOWN, END };

// One step of the flat menu table. The id is read for COMMAND and CHECK only, so pull-downs carry
// 0; SEPARATOR and END have neither label nor mnemonic.
struct entry {
    kind k;
    uint16_t id;
    const char *label;
    // A character of the label that no other item of the same level uses. "Export Image..." has
    // 'x', for instance, because "Export Drawing..." beside it already has 'E'.
    char mnemonic;
};

// Pull-downs and submenus open with PULL_DOWN and close with END. The cut, copy, paste, clear,
// printer set-up, page set-up and undo items are the toolkit's standard kinds (32771 to 32774,
// 32780, 32781, 32784), whose keys the toolkit gives them.
const entry kMenu[] = {
    {PULL_DOWN, 0, "File", 'F'},
    {COMMAND, 29184, "Import Drawing...", 'I'},
    {COMMAND, 29185, "Import Colours...", 'C'},
    {COMMAND, 29186, "Import Image...", 'm'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 29188, "Export Drawing...", 'E'},
    {COMMAND, 29189, "Export Colours...", 'o'},
    {COMMAND, 29190, "Export Image...", 'x'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 28712, "Drawing Size...", 'D'},
    {COMMAND, 32780, "Printer Setup...", 'r'},
    {COMMAND, 32781, "Page Setup...", 'g'},
    {COMMAND, 32782, "Print...", 'P'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 28710, "Quit", 'Q'},
    {END, 0, nullptr, 0},

    {PULL_DOWN, 0, "Edit", 'E'},
    {COMMAND, 32784, "Undo", 'U'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 32771, "Cut", 't'},
    {COMMAND, 32772, "Copy", 'C'},
    {COMMAND, 32773, "Paste", 'P'},
    {COMMAND, 32774, "Clear", 'e'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 28682, "Select All", 'A'},
    {COMMAND, 28674, "Deselect All", 'D'},
    {COMMAND, 28963, "Select by Name...", 'N'},
    {COMMAND, 28681, "Duplicate", 'i'},
    {COMMAND, 28721, "Reduce Image", 'm'},
    {END, 0, nullptr, 0},

    {PULL_DOWN, 0, "Arrange", 'A'},
    {COMMAND, 28685, "Bring to Front", 'F'},
    {COMMAND, 28686, "Send to Back", 'B'},
    {COMMAND, 28687, "Bring Forward", 'w'},
    {COMMAND, 28688, "Send Backward", 'k'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 28689, "Align...", 'A'},
    {COMMAND, 28690, "Align Again", 'l'},
    {COMMAND, 28708, "Same Size...", 'S'},
    {COMMAND, 28725, "Same Size Again", 'z'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 28691, "Group", 'G'},
    {COMMAND, 28692, "Ungroup", 'U'},
    {COMMAND, 29696, "Select Group", 'e'},
    {COMMAND, 29697, "Select Members", 'M'},
    {COMMAND, 29698, "Add to Group", 'd'},
    {COMMAND, 29699, "Remove from Group", 'R'},
    {END, 0, nullptr, 0},

    {PULL_DOWN, 0, "View", 'V'},
    {COMMAND, 28693, "Normal Size", 'N'},
    {COMMAND, 28694, "Fit to Window", 'F'},
    {COMMAND, 28723, "Zoom In", 'I'},
    {COMMAND, 28724, "Zoom Out", 'O'},
    {SEPARATOR, 0, nullptr, 0},
    {CHECK, 28695, "Rulers", 'R'},
    {CHECK, 28696, "Guides", 'G'},
    {CHECK, 28697, "Grid", 'd'},
    {CHECK, 28698, "Snap to Grid", 'S'},
    {CHECK, 28717, "Page Lines", 'L'},
    {CHECK, 28699, "Tool Palette", 'T'},
    {CHECK, 28700, "Status Line", 'u'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 28701, "Ruler Settings...", 'e'},
    {COMMAND, 28709, "Layers...", 'y'},
    {COMMAND, 28715, "Colours...", 'C'},
    {END, 0, nullptr, 0},

    {PULL_DOWN, 0, "Format", 'o'},
    {PULL_DOWN, 0, "Line Width", 'W'},
    {CHECK, 28934, "None", 'N'},
    {CHECK, 28935, "1 Point", '1'},
    {CHECK, 28936, "2 Points", '2'},
    {CHECK, 28937, "4 Points", '4'},
    {CHECK, 28938, "8 Points", '8'},
    {CHECK, 28939, "16 Points", '6'},
    {CHECK, 28940, "Other...", 'O'},
    {END, 0, nullptr, 0},
    {PULL_DOWN, 0, "Line Style", 'S'},
    {CHECK, 28941, "Solid", 'S'},
    {CHECK, 28942, "Dashed", 'D'},
    {CHECK, 28943, "Dotted", 'o'},
    {CHECK, 28944, "Dash Dot", 'a'},
    {CHECK, 28945, "Dash Dot Dot", 'h'},
    {CHECK, 28946, "Long Dash", 'L'},
    {CHECK, 28947, "Long Dash Dot", 'n'},
    {END, 0, nullptr, 0},
    {PULL_DOWN, 0, "Dash Style", 'D'},
    {CHECK, 28964, "Plain", 'P'},
    {CHECK, 28965, "Raised", 'R'},
    {CHECK, 28966, "Sunken", 'S'},
    {CHECK, 28967, "Etched", 'E'},
    {CHECK, 28968, "Ridged", 'd'},
    {END, 0, nullptr, 0},
    {PULL_DOWN, 0, "Arrowheads", 'A'},
    {CHECK, 28948, "None", 'N'},
    {CHECK, 28950, "At Start", 'S'},
    {CHECK, 28949, "At End", 'E'},
    {CHECK, 28953, "At Both Ends", 'B'},
    {CHECK, 28952, "Reversed at End", 'R'},
    {CHECK, 28951, "Reversed at Start", 'v'},
    {END, 0, nullptr, 0},
    {PULL_DOWN, 0, "Text Spacing", 'T'},
    {CHECK, 28928, "Single", 'S'},
    {CHECK, 28929, "One and a Half", 'O'},
    {CHECK, 28930, "Double", 'D'},
    {CHECK, 28961, "Other...", 't'},
    {END, 0, nullptr, 0},
    {PULL_DOWN, 0, "Justification", 'J'},
    {CHECK, 28931, "Left", 'L'},
    {CHECK, 28932, "Centre", 'C'},
    {CHECK, 28933, "Right", 'R'},
    {CHECK, 28969, "Start", 'S'},
    {CHECK, 28970, "End", 'E'},
    {END, 0, nullptr, 0},
    {PULL_DOWN, 0, "Direction", 'i'},
    {CHECK, 28971, "Default", 'D'},
    {CHECK, 28972, "Left to Right", 'L'},
    {CHECK, 28973, "Right to Left", 'R'},
    {END, 0, nullptr, 0},
    {PULL_DOWN, 0, "Symbol Size", 'y'},
    // Size code 1 is the large symbol, 2 the medium one, 3 the small one.
    {CHECK, 28958, "Large", 'L'},
    {CHECK, 28959, "Medium", 'M'},
    {CHECK, 28960, "Small", 'S'},
    {END, 0, nullptr, 0},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 28954, "Line Options...", 'O'},
    {COMMAND, 28955, "Arcs...", 'r'},
    {COMMAND, 28956, "Text Options...", 'x'},
    {COMMAND, 28957, "Rounding...", 'u'},
    {COMMAND, 28962, "Images...", 'm'},
    {END, 0, nullptr, 0},

    {PULL_DOWN, 0, "Tools", 'T'},
    {COMMAND, 30988, "Select", 'S'},
    {COMMAND, 30992, "Rotate", 'o'},
    {COMMAND, 30999, "Reshape", 'h'},
    {SEPARATOR, 0, nullptr, 0},
    {COMMAND, 31000, "Rectangle", 'R'},
    {COMMAND, 31001, "Line", 'L'},
    {COMMAND, 31002, "Ellipse", 'E'},
    {COMMAND, 31003, "Arc", 'A'},
    {COMMAND, 31004, "Polygon", 'P'},
    {COMMAND, 31005, "Polyline", 'y'},
    {COMMAND, 31006, "Rounded Rectangle", 'u'},
    {COMMAND, 31007, "Freehand", 'F'},
    {COMMAND, 31009, "Text", 'T'},
    {END, 0, nullptr, 0},
};

// Items that start greyed: Undo until a command is pending, and those that act on a selection
// until something is selected (the menu observers change them from then on).
bool starts_disabled(uint16_t id) {
    // These must be the same numbers as in kMenu. Group (28691) is listed and starts greyed, while
    // Select Group (29696) is not and starts enabled, as does a new item unless it is added here.
    static const uint16_t ids[] = {32784, 28681, 28685, 28686, 28687, 28688, 28689,
                                   28690, 28708, 28725, 28691, 28692};
    for (uint16_t i : ids)
        if (i == id)
            return true;
    return false;
}

// The records of one level, kept where the description's pointers can reach them.
struct builder {
    // A deque, because adding at its end leaves references to earlier records valid. level() holds
    // one across its recursive call, and the levels keep pointers to the records; a vector would
    // move them as it grew.
    std::deque<ui_menu_item_record> records;
    // One list of item pointers for each level. The descriptions point at the contents of these
    // lists, which no longer change once their level() call has returned.
    std::deque<std::vector<ui_menu_item_record *>> levels;
    // The position in kMenu, shared by all nested calls, so that an outer level goes on where the
    // inner one stopped. It is not reset: a builder serves for one pass.
    size_t at = 0;

    // Reads one level up to its END, or to the end of the table for the menu bar. Inside "Format"
    // the entry "Line Width" starts a nested call, which takes seven items and its END; the outer
    // call then goes on with "Line Style". The bar itself ends up with six pull-downs. The result
    // points into this builder and is valid only while it lives.
    ui_menu_description level() {
        std::vector<ui_menu_item_record *> &items = levels.emplace_back();
        while (at < sizeof kMenu / sizeof kMenu[0]) {
            // Moves on before the entry is handled, so a nested call begins at the first item of
            // the submenu and not at the PULL_DOWN again.
            const entry &e = kMenu[at++];
            // Closes the innermost open level. A missing END would draw the following pull-downs
            // into the submenu, and one too many would end the menu bar early and drop the rest.
            if (e.k == END)
                break;
            ui_menu_item_record &r = records.emplace_back();
            r.mask = 0x1;
            if (e.k == SEPARATOR) {
                // A separator has nothing but its type, so its mask stays at 0x1.
                r.type = 3;
            } else {
                r.mask |= 0x8 | 0x20 | 0x100;
                // Pull-downs have the same type as plain commands; what sets them apart is the
                // submenu and its mask bit.
                r.type = e.k == CHECK ? 1 : 0;
                // Points at the literal in kMenu without copying it. The length is given as -1
                // because the label ends in a null character.
                r.label = ui_string{const_cast<char *>(e.label), -1, 0};
                r.mnemonic = e.mnemonic;
                r.enabled = 1;
                if (e.k == PULL_DOWN) {
                    r.mask |= 0x1000;
                    // The nested call adds records and levels of its own while r and items are
                    // still in use here, which is why both containers must keep their elements in
                    // place.
                    r.submenu = level();
                } else {
                    r.mask |= 0x2;
                    r.id = e.id;
                    // Replaces the 1 set above; pull-downs keep it and so always start enabled.
                    r.enabled = starts_disabled(e.id) ? 0 : 1;
                }
            }
            // Added to this level's own list, so the order in the menu is that of the table even
            // when a submenu was built in between.
            items.push_back(&r);
        }
        return ui_menu_description{int32_t(items.size()), items.data()};
    }
};

} // namespace

// Writes the menu into the resource file at `path` (made afresh); false on a failure.
bool vgi_write_menu_file(ut_context *tk, const char *path) {
    // Clears away an earlier menu file, so that nothing from it remains beside the new menu; that
    // there is none is no error.
    std::filesystem::remove(path);
    const rem_file_request request{0x11u, path, 1, nullptr, nullptr, 1};
    rem_resource_file *f = remfcr(tk, &request);
    if (!f)
        return false;
    // The builder has to outlive the remums call below, since menu holds only pointers into it.
    builder b;
    const ui_menu_description menu = b.level();
    rem_node *node = remncr(tk);
    // The node gets its "mn" part first, then the menu is saved into it; the same tag is named
    // again when the resource is stored.
    bool ok = node && remnct(tk, node, "mn") && remums(tk, &menu, node, "mn") == 0;
    if (ok) {
        remrcr(tk, f, "vgimenu", "menu");
        ok = remrsc(tk, f, "vgimenu", "menu", node, "mn") == 0;
    }
    if (node)
        remndy(tk, node, nullptr);
    // Runs after a failure too, as remfco is the first operand; the file is then closed in either
    // case, and a failure here also makes the result false.
    ok = remfco(tk, f) == 0 && ok;
    remfcl(tk, f);
    return ok;
}
