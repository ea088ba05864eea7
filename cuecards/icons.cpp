// The library's icons (32 x 32, 16 colours): button icons and bullets of the cards, the
// toolbars' icons in their medium size, the Options dialog's four. Each is kept here as
// 16 x 16 pixel art, doubled when it is registered with the application under its
// library-qualified name ("<lumbrisk>uiccwb1"); '.' is transparent, the letters pick from
// the sixteen standard colours.
#include "viewer_internal.h"

#include "win.h"
#include "win_icon.h"

#include <cstring>

namespace lumbrisk {

namespace {

// Turns character drawings into window-system images and registers them under names that start
// with <lumbrisk>. register_icons does the whole setup: it registers the hand cursor first, then
// walks kIcons, skips names that already load, and converts and adds the rest. unregister_icons
// walks the same table and builds the same names, so an entry added to kIcons is covered by both.
// The two share no state of their own; what is registered lives in the window system, under the
// module handle that ssuiaphi returns.
struct icon_art {
    const char *name;
    // One string per pixel row, top to bottom. Each must hold 16 characters, because
    // register_icons passes the art on as 16 by 16 without measuring the strings.
    const char *rows[16];
};

// The letters are the window system's pixel-art colours (win_icon_from_art).
const icon_art kIcons[] = {
    {"uiccwto", {"................", "................", "........k.......", "........kk......",
                 "........kgk.....", ".kkkkkkkkggk....", ".kggggggggggk...", ".kgggggggggggk..",
                 ".kgggggggggggk..", ".kggggggggggk...", ".kkkkkkkkggk....", "........kgk.....",
                 "........kk......", "........k.......", "................", "................"}},
    {"uiccwtm", {"................", "..kkkkkkkkkkk...", "..kwwwwwwwwwkk..", "..kwkkkkkkwwkwk.",
                 "..kwwwwwwwwwkkkk", "..kwkkkkkkkwwwwk", "..kwwwwwwwwwwwwk", "..kwkkkkkkkkkwwk",
                 "..kwwwwwwwwwwwwk", "..kwkkkkkkkkkwwk", "..kwwwwwwwwwwwwk", "..kwkkkkkkkwwwwk",
                 "..kwwwwwwwwwwwwk", "..kkkkkkkkkkkkkk", "................", "................"}},
    {"uiccwsm", {"................", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk",
                 "kbbbbbbkkbbbbbbk", "kbccccbkkbccccbk", "kbccccbkkbccccbk", "kbccccbkkbccccbk",
                 "kbccccbkkbccccbk", "kbbbbbbkkbbbbbbk", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk",
                 "kkkkkkkkkkkkkkkk", "................", "................", "................"}},
    {"uiccwhm", {"................", ".....kkkkkk.....", "....kyyyyyyk....", "...kyykkkkyyk...",
                 "...kyk....kyk...", "..........kyk...", ".........kyyk...", "........kyyk....",
                 ".......kyyk.....", ".......kyk......", ".......kyk......", "........k.......",
                 ".......kyk......", ".......kyk......", "........k.......", "................"}},
    {"uiccwlm", {"................", ".......kk.......", "...kk.kyyk.kk...", "...kykyyyykyk...",
                 "....kyyyyyyk....", "..kkyyykkyyykk..", ".kyyyyk..kyyyyk.", ".kyyyyk..kyyyyk.",
                 "..kkyyykkyyykk..", "....kyyyyyyk....", "...kykyyyykyk...", "...kk.kyyk.kk...",
                 ".......kk.......", "................", "................", "................"}},
    {"uiccwb1", {"................", "................", "................", "................",
                 "......kkkk......", ".....krrrrk.....", "....krrrrrrk....", "....krrrrrrk....",
                 "....krrrrrrk....", "....krrrrrrk....", ".....krrrrk.....", "......kkkk......",
                 "................", "................", "................", "................"}},
    {"uiccwb2", {"................", "................", "................", "................",
                 "................", "......kkkk......", ".....kwwwwk.....", ".....kwwwwk.....",
                 ".....kwwwwk.....", ".....kwwwwk.....", "......kkkk......", "................",
                 "................", "................", "................", "................"}},
    {"uiccstM", {"................", ".......kk.......", "......krrk......", ".....krrrrk.....",
                 "....krrrrrrk....", "...krrrrrrrrk...", "..kkkkkkkkkkkk..", "...kwwwwwwwwk...",
                 "...kwkkwwkkwk...", "...kwkkwwkkwk...", "...kwwwwwwwwk...", "...kwwwkkwwwk...",
                 "...kwwwkkwwwk...", "...kkkkkkkkkk...", "................", "................"}},
    {"uiccpvM", {"................", "................", ".......k........", "......kk........",
                 ".....kbk........", "....kbbkkkkkkkk.", "...kbbbbbbbbbbk.", "..kbbbbbbbbbbbk.",
                 "..kbbbbbbbbbbbk.", "...kbbbbbbbbbbk.", "....kbbkkkkkkkk.", ".....kbk........",
                 "......kk........", ".......k........", "................", "................"}},
    {"uiccnxM", {"................", "................", "........k.......", "........kk......",
                 "........kbk.....", ".kkkkkkkkbbk....", ".kbbbbbbbbbbk...", ".kbbbbbbbbbbbk..",
                 ".kbbbbbbbbbbbk..", ".kbbbbbbbbbbk...", ".kkkkkkkkbbk....", "........kbk.....",
                 "........kk......", "........k.......", "................", "................"}},
    {"uiccopM", {"................", "..kkkkkkkkkkkk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwgwk..",
                 "..kwwwwwwwggwk..", "..kwwwwwwggwwk..", "..kwgwwwggwwwk..", "..kwggwggwwwwk..",
                 "..kwwgggwwwwwk..", "..kwwwgwwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..",
                 "..kkkkkkkkkkkk..", "................", "................", "................"}},
    {"uiccclM", {"................", "................", "..kk........kk..", "..krk......krk..",
                 "...krk....krk...", "....krk..krk....", ".....krkkrk.....", "......krrk......",
                 "......krrk......", ".....krkkrk.....", "....krk..krk....", "...krk....krk...",
                 "..krk......krk..", "..kk........kk..", "................", "................"}},
    {"uiccotm", {"................", "................", "..kkkkkkkkkkkk..", "..kkkkkkkkkkkk..",
                 "..kk...kk...kk..", ".......kk.......", ".......kk.......", ".......kk.......",
                 ".......kk.......", ".......kk.......", ".......kk.......", ".......kk.......",
                 "......kkkk......", "................", "................", "................"}},
    {"uiccosm", {"................", ".........k......", "........kk...k..", ".......kdk..k...",
                 "..kkkkkddk.k..k.", "..kddddddk..k.k.", "..kddddddk.k..k.", "..kddddddk.k..k.",
                 "..kddddddk..k.k.", "..kkkkkddk.k..k.", ".......kdk..k...", "........kk...k..",
                 ".........k......", "................", "................", "................"}},
    {"uiccomn", {"................", "................", "................", ".......k........",
                 "......kk........", "..kkkkdk........", "..kdddddk.......", "..kdddddk.......",
                 "..kkkkdk........", "......kk........", ".......k........", "................",
                 "................", "................", "................", "................"}},
    {"uiccomx", {"................", ".......k.....k..", "......kk..k...k.", "..kkkkdk...k..k.",
                 "..kdddddk..k..k.", "..kdddddk..k..k.", "..kkkkdk...k..k.", "......kk..k...k.",
                 ".......k.....k..", "................", "................", "................",
                 "................", "................", "................", "................"}},
    {"uiccprm", {"................", "................", "................", "................",
                 "................", "................", "................", "................",
                 "................", "................", "................", "................",
                 "................", "................", "................", "................"}},
};

// The hand over active items: 32 x 32 monochrome, its hot spot at (1, 3) in the fingertip;
// 'k' black, 'w' white, '.' the screen.
const char *const kHand[32] = {
    "................................", "................................", ".kk.............................",
    "kwwk............................", "kwwk............................", "kwwk............................",
    "kwwk............................", "kwwkkkk.........................", "kwwkwwkkkk......................",
    "kwwkwwkwwkkk....................", "kwwkwwkwwkwwk...................", "kwwwwwwwwkwwk...................",
    "kwwwwwwwwwwwk...................", "kwwwwwwwwwwwk...................", "kwwwwwwwwwwwk...................",
    ".kwwwwwwwwwwk...................", ".kwwwwwwwwwk....................", "..kwwwwwwwwk....................",
    "..kwwwwwwwk.....................", "...kwwwwwwk.....................", "...kkkkkkkk.....................",
    "................................", "................................", "................................",
    "................................", "................................", "................................",
    "................................", "................................", "................................",
    "................................", "................................"};

// Splits kHand into the two one-bit masks of a monochrome cursor. The AND mask keeps the screen
// where its bit is set, and the XOR mask then flips what is left. So '.' sets only the AND bit,
// 'w' sets only the XOR bit, and 'k' sets neither, which gives black. Returns true when the window
// system hands back a cursor.
bool register_hand_cursor()
{
    // A row of 32 pixels takes 4 bytes, so each plane is 128 bytes. The zero fill matters: the
    // loop only ever sets bits, and black pixels rely on both planes staying 0.
    uint8_t and_plane[32 * 4] = {}, xor_plane[32 * 4] = {};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The leftmost pixel of a byte is its highest bit. For x = 10, y = 3 the mask is 0x80
            // >> 2 = 0x20 and the byte index is 3 * 4 + 10 / 8 = 13; kHand has '.' there, so
            // and_plane[13] gains 0x20.
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (kHand[y][x] == '.')
                and_plane[y * 4 + x / 8] |= bit;
            else if (kHand[y][x] == 'w')
                xor_plane[y * 4 + x / 8] |= bit;
        }
    // The size and hot spot are given as plain numbers here, so redrawing or moving the hand means
    // changing 1, 3 to match. That point is now the white pixel just inside the outline at the
    // fingertip.
    return win_register_cursor("lumbrisk", "uiccwha", 32, 32, 1, 3, and_plane, xor_plane) != nullptr;
}

} // namespace

// Passes a null icon for each name that register_icons uses. The results are not looked at, so one
// call's outcome does not stop the loop. The hand cursor is not touched here.
void unregister_icons()
{
    const uint32_t module = ssuiaphi();
    for (const icon_art &art : kIcons)
        win_add_icon_resource(module, (std::string("<lumbrisk>") + art.name).c_str(), nullptr);
}

// Returns 0 on success and 1 at the first failure. Icons added before a failure stay registered,
// and a later call finds them by name and goes on with the others. The context parameter is
// unnamed because nothing here needs it.
int register_icons(ut_context *)
{
    // Comes before the icon loop, so if the cursor cannot be registered no icon is added. Unlike
    // the icons, the cursor has no lookup first and is registered again on every call.
    if (!register_hand_cursor())
        return 1;
    const uint32_t module = ssuiaphi();
    for (const icon_art &art : kIcons) {
        const std::string name = std::string("<lumbrisk>") + art.name;
        // An icon that already loads under this name is kept and not replaced, which makes
        // repeated calls harmless to it. The load serves only as a test for existence, so the
        // handle it gave is destroyed at once.
        if (win_icon *known = win_load_icon(module, name.c_str(), 0, 0)) {
            win_icon_destroy(known);
            continue;
        }
        // The last argument is the scale: each character becomes a 2 by 2 block, so 16 by 16 art
        // gives a 32 by 32 icon. In uiccwto the 'k' at column 8 of row 2 covers x 16 to 17 and y 4
        // to 5. An entry made only of dots, such as uiccprm, takes the same path and is registered
        // as a fully transparent icon.
        win_icon *icon = win_icon_from_art(art.rows, 16, 16, 2);
        if (!icon)
            return 1;
        const int added = win_add_icon_resource(module, name.c_str(), icon);
        // Destroyed before the result is tested, so the early return on failure does not leak the
        // icon.
        win_icon_destroy(icon);
        // Zero means failure for this call, the reverse of what register_icons itself returns.
        if (!added)
            return 1;
    }
    return 0;
}

} // namespace lumbrisk
