// The data-model window's toolbar icons, drawn as 16 x 16 pixel art and added to the
// application's icons under the names its toolbar resource asks for, each also with the
// toolbars' size letter "M" (a toolbar hides a button whose icon it cannot find). '.' is
// transparent; k black, w white, d dark grey, b blue (the window system's pixel-art letters).
#include "datamodel.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "win_icon.h"

namespace {

using picture = const char *const[16];

// Select All: two boxes inside a dotted frame.
picture kSelectAll = {"k.k.k.k.k.k.k.k.", "................", "k.bbbbb.........", "..b...b.......k.",
                      "k.bbbbb.........", "..............k.", "k.......bbbbb...", "........b...b.k.",
                      "k.......b...b...", "........bbbbb.k.", "k...............", "..............k.",
                      "k.k.k.k.k.k.k.k.", "................", "................", "................"};
// Properties: a sheet of settings, lines of names with their values.
picture kProperties = {"................", ".kkkkkkkkkkkkk..", ".kwwwwwwwwwwwk..", ".kwddwwbbbbbwk..",
                       ".kwwwwwwwwwwwk..", ".kwddwwbbbbbwk..", ".kwwwwwwwwwwwk..", ".kwddwwbbbbbwk..",
                       ".kwwwwwwwwwwwk..", ".kwddwwbbbbbwk..", ".kwwwwwwwwwwwk..", ".kkkkkkkkkkkkk..",
                       "................", "................", "................", "................"};
// Report Properties: a page with a folded corner and its lines.
picture kReportProperties = {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwddddwkkkk...",
                             "..kwwwwwwwwwk...", "..kwbbbbbbbwk...", "..kwwwwwwwwwk...", "..kwbbbbbbbwk...",
                             "..kwwwwwwwwwk...", "..kwbbbbbbbwk...", "..kwwwwwwwwwk...", "..kwbbbbbwwwk...",
                             "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................", "................"};

}  // namespace

bool dme_register_toolbar_icons()
{
    const uint32_t module = ssuiaphi();
    if (win_icon *known = win_load_icon(module, "ymbdsa", 0, 0)) {
        win_icon_destroy(known);
        return true;
    }
    return uitbzAddArtIcon(module, "ymbdsa", kSelectAll) && uitbzAddArtIcon(module, "ymbdpr", kProperties) &&
           uitbzAddArtIcon(module, "ymbdrp", kReportProperties);
}
