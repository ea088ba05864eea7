// The interpreter window's and the object navigator's toolbar icons and the outline's
// program-unit icon, drawn as 16 x 16 pixel art and added to the application's icons under the
// names the windows' toolbars and the navigator's node classes ask for, each also with the
// toolbars' size letter "M". '.' is transparent; k black, g green, r red, b blue, d dark grey,
// w white (the window system's pixel-art letters: the sixteen colours of the toolbars' icons).
#include "resources/interp_tools.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "ui_internal.h"
#include "win_icon.h"

namespace {

using picture = const char *const[16];

// Go: a green triangle pointing on.
picture kGo = {"................", "....k...........", "....kk..........", "....kgk.........",
               "....kggk........", "....kgggk.......", "....kggggk......", "....kgggggk.....",
               "....kgggggk.....", "....kggggk......", "....kgggk.......", "....kggk........",
               "....kgk.........", "....kk..........", "....k...........", "................"};
// Reset: a red square, the run stopped.
picture kReset = {"................", "................", "................", "...kkkkkkkkkk...",
                  "...krrrrrrrrk...", "...krrrrrrrrk...", "...krrrrrrrrk...", "...krrrrrrrrk...",
                  "...krrrrrrrrk...", "...krrrrrrrrk...", "...krrrrrrrrk...", "...krrrrrrrrk...",
                  "...kkkkkkkkkk...", "................", "................", "................"};
// Hide: a window whose frame drops to its bar.
picture kHide = {"................", ".kkkkkkkkkkkkkk.", ".kddddddddddddk.", ".kwwwwwwwwwwwwk.",
                 ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.",
                 ".kwwwwwwwwwwwwk.", ".kwwwkkkkkwwwwk.", ".kwwwkkkkkwwwwk.", ".kwwwwwwwwwwwwk.",
                 ".kkkkkkkkkkkkkk.", "................", "................", "................"};
// Step into: an arrow down onto the next line.
picture kInto = {"................", ".......bb.......", ".......bb.......", ".......bb.......",
                 ".......bb.......", ".......bb.......", "....bbbbbbbb....", ".....bbbbbb.....",
                 "......bbbb......", ".......bb.......", "................", "..kkkkkkkkkkkk..",
                 "................", "..dddddddddddd..", "................", "................"};
// Step over: an arrow arching over the line to the one after it.
picture kOver = {"................", "....bbbbbb......", "...bb....bb.....", "..bb......bb....",
                 "..bb......bb....", "..bb....bbbbbb..", "..bb.....bbbb...", "..........bb....",
                 "................", "..dddddddddddd..", "................", "..kkkkkkkkkkkk..",
                 "................", "................", "................", "................"};
// Step out: an arrow up out of the lines.
picture kOut = {"................", ".......bb.......", "......bbbb......", ".....bbbbbb.....",
                "....bbbbbbbb....", ".......bb.......", ".......bb.......", ".......bb.......",
                ".......bb.......", "................", "..dddddddddddd..", "................",
                "..kkkkkkkkkkkk..", "................", "................", "................"};

// The navigator's tools. Find next and previous: a magnifier with an arrow after or before it.
picture kFindNext = {"................", "..kkkk..........", ".k....k.........", "k......k........",
                     "k......k........", "k......k....b...", ".k....k.....bb..", "..kkkkk..bbbbbb.",
                     "......kk....bb..", ".......kk...b...", "........kk......", ".........k......",
                     "................", "................", "................", "................"};
picture kFindPrevious = {"................", "..kkkk..........", ".k....k.........", "k......k........",
                         "k......k........", "k......k..b.....", ".k....k..bb.....", "..kkkkk.bbbbbb..",
                         "......kk..bb....", ".......kk..b....", "........kk......", ".........k......",
                         "................", "................", "................", "................"};
// Create: a green plus. Delete: a red cross.
picture kCreate = {"................", "................", "......gggg......", "......gggg......",
                   "......gggg......", "......gggg......", "..gggggggggggg..", "..gggggggggggg..",
                   "..gggggggggggg..", "..gggggggggggg..", "......gggg......", "......gggg......",
                   "......gggg......", "......gggg......", "................", "................"};
picture kDelete = {"................", "................", "..rr........rr..", "..rrr......rrr..",
                   "...rrr....rrr...", "....rrr..rrr....", ".....rrrrrr.....", "......rrrr......",
                   "......rrrr......", ".....rrrrrr.....", "....rrr..rrr....", "...rrr....rrr...",
                   "..rrr......rrr..", "..rr........rr..", "................", "................"};
// Expand and collapse: the outline's own boxes with a plus and a minus; all of them: two boxes.
picture kExpand = {"................", "................", "................", "...kkkkkkkkk....",
                   "...kwwwwwwwk....", "...kwwwkwwwk....", "...kwwwkwwwk....", "...kwkkkkkwk....",
                   "...kwwwkwwwk....", "...kwwwkwwwk....", "...kwwwwwwwk....", "...kkkkkkkkk....",
                   "................", "................", "................", "................"};
picture kCollapse = {"................", "................", "................", "...kkkkkkkkk....",
                     "...kwwwwwwwk....", "...kwwwwwwwk....", "...kwwwwwwwk....", "...kwkkkkkwk....",
                     "...kwwwwwwwk....", "...kwwwwwwwk....", "...kwwwwwwwk....", "...kkkkkkkkk....",
                     "................", "................", "................", "................"};
picture kExpandAll = {"kkkkkkk.........", "kwwkwwk.........", "kwkkkwk.........", "kwwkwwk.........",
                      "kkkkkkk.........", "...d............", "...d............", "...ddd.kkkkkkk..",
                      ".......kwwkwwk..", ".......kwkkkwk..", ".......kwwkwwk..", ".......kkkkkkk..",
                      "................", "................", "................", "................"};
picture kCollapseAll = {"kkkkkkk.........", "kwwwwwk.........", "kwkkkwk.........", "kwwwwwk.........",
                        "kkkkkkk.........", "...d............", "...d............", "...ddd.kkkkkkk..",
                        ".......kwwwwwk..", ".......kwkkkwk..", ".......kwwwwwk..", ".......kkkkkkk..",
                        "................", "................", "................", "................"};

// The outline's program-unit entry: a page of text lines, 13 pixels tall as the outline lays its
// entries' icons out, a pixel down so that it stands level with the name's capitals.
picture kProgramUnit = {"................", "kkkkkkkkk.......", "kwwwwwwwkk......", "kwbbbbwwkwk.....", "kwwwwwwwkkkk....",
                        "kwbbbbbbbwwk....", "kwwwwwwwwwwk....", "kwbbbbbbwwwk....", "kwwwwwwwwwwk....",
                        "kwbbbbbbbwwk....", "kwwwwwwwwwwk....", "kwbbbbbwwwwk....", "kwwwwwwwwwwk....",
                        "kkkkkkkkkkkk....", "................", "................"};

}  // namespace

bool deuo_register_node_icons()
{
    // The names the navigator's node classes give their icons: a headless library has no
    // resources, so its icons are the program's, registered under the library's name.
    const char *const name = "<elverash.dll>deopu";
    const uint32_t module = ssuiaphi();
    if (win_icon *known = win_load_icon(module, name, 0, 0)) {
        win_icon_destroy(known);
        return true;
    }
    return uitbzAddArtIcon(module, name, kProgramUnit);
}

bool deuiw_register_tool_icons()
{
    const uint32_t module = ssuiaphi();
    if (win_icon *known = win_load_icon(module, kDeuiwTools[0].icon, 0, 0)) {
        win_icon_destroy(known);
        return true;
    }
    const char *const *pictures[6] = {kGo, kReset, kHide, kInto, kOver, kOut};
    bool added = true;
    for (int i = 0; i < 6; ++i)
        added = added && uitbzAddArtIcon(module, kDeuiwTools[i].icon, pictures[i]);
    return added;
}

bool deuow_register_tool_icons()
{
    const uint32_t module = ssuiaphi();
    if (win_icon *known = win_load_icon(module, kDeuowFindTools[0].icon, 0, 0)) {
        win_icon_destroy(known);
        return true;
    }
    bool added = uitbzAddArtIcon(module, kDeuowFindTools[0].icon, kFindNext) &&
                 uitbzAddArtIcon(module, kDeuowFindTools[1].icon, kFindPrevious);
    const char *const *pictures[6] = {kCreate, kDelete, kExpand, kCollapse, kExpandAll, kCollapseAll};
    for (int i = 0; i < 6; ++i)
        added = added && uitbzAddArtIcon(module, kDeuowOutlineTools[i].icon, pictures[i]);
    return added;
}
