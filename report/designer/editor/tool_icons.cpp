// The parameter-form display's own tool icon: the field tool "ymlf" of its tool palette, drawn
// as 16 x 16 pixel art beside the graphics editor's icons, in the plain form and the locked
// form ("ymlfl", a padlock in the corner) that a double-clicked tool shows, each also with the
// toolbars' size letter "M". '.' is transparent; k black, w white, d dark grey, r red.
#include <string>

#include "kolvane.h"
#include "report_editor.h"
#include "win_dc.h"
#include "win_icon.h"

namespace {

// An entry box with a text cursor and the letters "F" beside it: a field that shows a value.
const char *const kField[16] = {
    "................", "................", "................", "kkkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwwk",
    "kwkkkwwwwwwwkwwk", "kwkwwwwwwwwwkwwk", "kwkkwwwwwwwwkwwk", "kwkwwwwwwwwwkwwk", "kwkwwwwwwwwwkwwk",
    "kwwwwwwwwwwwwwwk", "kddddddddddddddk", "kkkkkkkkkkkkkkkk", "................", "................",
    "................"};
const char *const kPadlock[6] = {"..rrr.", ".r...r", ".r...r", "rrrrrr", "rrrrrr", "rrrrrr"};

uint32_t colour_of(char c)
{
    switch (c) {  // 0x00BBGGRR
    case 'k': return 0x000000;
    case 'w': return 0xFFFFFF;
    case 'd': return 0x808080;
    case 'r': return 0x0000FF;
    default: return 0x00FE00FE;  // the transparent key
    }
}

bool add(uint32_t module, const std::string &name, bool locked)
{
    win_dc *raster = win_dc_create(16, 16);
    if (!raster)
        return false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            char c = kField[y][x];
            if (locked && x >= 10 && y >= 10)
                c = kPadlock[y - 10][x - 10] == 'r' ? 'r' : c;
            win_dc_set_pixel(raster, x, y, colour_of(c));
        }
    win_icon *icon = win_icon_from_raster(raster, 0x00FE00FE);
    win_dc_destroy(raster);
    if (!icon)
        return false;
    bool added = true;
    for (const std::string &n : {name, name + "M"})
        added = added && win_add_icon_resource(module, n.c_str(), icon);
    win_icon_destroy(icon);
    return added;
}

}  // namespace

int pform_register_tool_icons()
{
    const uint32_t module = ssuiaphi();
    if (win_icon *known = win_load_icon(module, PFORM_FIELD_ICON, 0, 0)) {
        win_icon_destroy(known);
        return 0;
    }
    return add(module, PFORM_FIELD_ICON, false) && add(module, std::string(PFORM_FIELD_ICON) + "l", true) ? 0 : 1;
}
