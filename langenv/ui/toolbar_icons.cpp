// The interpreter window's toolbar icons, drawn as 16 x 16 pixel art and added to the
// application's icons under the names the window's toolbar asks for, each also with the
// toolbars' size letter "M". '.' is transparent; k black, g green, r red, b blue, d dark grey,
// w white.
#include <string>

#include "resources/interp_tools.h"
#include "kolvane.h"
#include "ui_internal.h"
#include "win_dc.h"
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

uint32_t colour_of(char c)
{
    switch (c) {  // 0x00BBGGRR
    case 'k': return 0x000000;
    case 'w': return 0xFFFFFF;
    case 'd': return 0x808080;
    case 'g': return 0x00A000;
    case 'r': return 0x0000C0;
    case 'b': return 0xC00000;
    default: return 0x00FE00FE;  // the transparent key
    }
}

bool add(uint32_t module, const char *name, picture rows)
{
    win_dc *raster = win_dc_create(16, 16);
    if (!raster)
        return false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            win_dc_set_pixel(raster, x, y, colour_of(rows[y][x]));
    win_icon *icon = win_icon_from_raster(raster, 0x00FE00FE);
    win_dc_destroy(raster);
    if (!icon)
        return false;
    bool added = true;
    for (const std::string &n : {std::string(name), std::string(name) + "M"})
        added = added && win_add_icon_resource(module, n.c_str(), icon);
    win_icon_destroy(icon);
    return added;
}

}  // namespace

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
        added = added && add(module, kDeuiwTools[i].icon, pictures[i]);
    return added;
}
