// The editor's icons: the symbols' three sizes, the tool palette's mode buttons (with the locked form, the name followed
// by "l", of the tools that can stay current), its attribute buttons and scroll arrows, and the
// colour boxes of the pattern palettes. Each is 16 x 16 pixel art registered with the
// application under its library-qualified name ("<hasquel>vgmirt") and, for the toolbars that
// add their size letter, with "M" appended. The attribute buttons' "vgicpf" opens the line
// colours (a frame), "vgicpe" the fill colours. The letters are the window system's pixel-art
// colours (win_icon_from_art): '.' transparent, k black, w white, d dark grey, l light grey, r red,
// b blue, g green, y yellow.
#include <string>

#include "kolvane.h"
#include "vgi_editor.h"
#include "win_dc.h"
#include "win_icon.h"

namespace {

// One piece of pixel art as literals, so the whole table is constant data and a win_icon is made
// only while add registers it.
struct icon_art {
    // The bare name: vgi_register_icons puts "<hasquel>" in front of it, and the "l" and "M"
    // endings are appended later, so none of these belongs in the table.
    const char *name;
    // Top row first, sixteen characters to a row. All sixteen must be given: the language fills a
    // left-out one with a null pointer, which add would then assign to a std::string.
    const char *rows[16];
};

// Adding an entry here is enough to have it registered plain and with "M"; a locked form also
// needs its name in kLockable. vgmiss has to stay in the table, because vgi_register_icons looks
// it up to learn whether the icons are already there. The scroll arrows come in pairs of one
// shape, ending in 1 for the black form and in 2 for the dark grey one.
const icon_art kIcons[] = {
    {"vgmiss", {"................", "..k.............", "..kk............", "..kwk...........",
                "..kwwk..........", "..kwwwk.........", "..kwwwwk........", "..kwwwwwk.......",
                "..kwwwwwwk......", "..kwwwkkkkk.....", "..kwwk..........", "..kwk.kwk.......",
                "..kk...kwk......", "..k.....kwk.....", ".........kk.....", "................"}},
    {"vgmigs", {"................", ".k..............", ".kk.............", ".kwk............",
                ".kwwk...........", ".kwwwk..........", ".kwwwwk.........", ".kwwwwwk........",
                ".kwwkkkkk.dddddd", ".kwk.....d....d.", ".kk......d.dd.d.", ".k.......d.dd.d.",
                ".........d....d.", ".........dddddd.", "................", "................"}},
    {"vgmisr", {"................", ".....kkkkk......", "...kk.....kk....", "..k.........k...",
                ".k...........k..", ".k...........k..", "k.............k.", "k.............k.",
                "k...........kkkk", "k............kk.", ".k...........k..", ".k..............",
                "..k.............", "...kk...........", ".....kkk........", "................"}},
    {"vgmigr", {"................", ".....kkkkk......", "...kk.....kk....", "..k.........k...",
                ".k...........k..", ".k...dddddd..k..", "k....d....d...k.", "k....d.dd.d...k.",
                "k....d.dd.d.kkkk", "k....d....d..kk.", ".k...dddddd..k..", ".k..............",
                "..k.............", "...kk...........", ".....kkk........", "................"}},
    {"vgmimg", {"................", "....kkkk........", "..kk....kk......", ".k........k.....",
                ".k...kk...k.....", "k....kk....k....", "k..kkkkkk..k....", "k..kkkkkk..k....",
                "k....kk....k....", ".k...kk...k.....", ".k........k.....", "..kk....kkkk....",
                "....kkkk..kkk...", "...........kkk..", "............kkk.", ".............kk."}},
    {"vgmied", {"................", ".kkk............", ".kwk............", ".kkk..........k.",
                "..k.........kk..", "...k.......k.k..", "....k.....k..k..", ".....k...k...k..",
                "......k.k....k..", ".......k.....k..", "......kkk....k..", "......kwk....k..",
                "......kkk.kkkkkk", "..........kwk...", "..........kkk...", "................"}},
    {"vgmirt", {"................", "................", "................", ".kkkkkkkkkkkkkk.",
                ".k............k.", ".k............k.", ".k............k.", ".k............k.",
                ".k............k.", ".k............k.", ".k............k.", ".k............k.",
                ".kkkkkkkkkkkkkk.", "................", "................", "................"}},
    {"vgmiln", {"................", "..............k.", ".............k..", "............k...",
                "...........k....", "..........k.....", ".........k......", "........k.......",
                ".......k........", "......k.........", ".....k..........", "....k...........",
                "...k............", "..k.............", ".k..............", "................"}},
    {"vgmiel", {"................", "................", ".....kkkkkk.....", "...kk......kk...",
                "..k..........k..", ".k............k.", ".k............k.", "k..............k",
                "k..............k", ".k............k.", ".k............k.", "..k..........k..",
                "...kk......kk...", ".....kkkkkk.....", "................", "................"}},
    {"vgmiar", {"................", "................", "kkkkkk..........", "......kk........",
                "........k.......", ".........k......", "..........k.....", "..........k.....",
                "...........k....", "...........k....", "...........k....", "...........k....",
                "...........k....", "...........k....", "................", "................"}},
    {"vgmipg", {"................", "......k.........", ".....k.kk.......", "....k....kk.....",
                "...k.......kk...", "..k..........k..", ".k...........k..", "k............k..",
                ".k...........k..", "..k.........k...", "...k........k...", "....k......k....",
                ".....kkkkkkk....", "................", "................", "................"}},
    {"vgmipl", {"................", "................", "..k.............", "...k........k...",
                "....k......k.k..", ".....k....k...k.", "......k..k......", ".......kk.......",
                "................", "................", "................", "................",
                "................", "................", "................", "................"}},
    {"vgmior", {"................", "................", "................", "...kkkkkkkkkk...",
                "..k..........k..", ".k............k.", ".k............k.", ".k............k.",
                ".k............k.", ".k............k.", ".k............k.", "..k..........k..",
                "...kkkkkkkkkk...", "................", "................", "................"}},
    {"vgmisq", {"................", "................", "..kk............", ".k..k.......kk..",
                ".k...k.....k..k.", "......k...k...k.", ".......k.k......", "........k.......",
                "........k.......", ".........k......", "..........kk....", "............k...",
                "................", "................", "................", "................"}},
    {"vgmitx", {"................", "................", "..kkkkkkkkkkk...", "..k....k....k...",
                ".......k........", ".......k........", ".......k........", ".......k........",
                ".......k........", ".......k........", ".......k........", ".......k........",
                "......kkk.......", "................", "................", "................"}},
    {"vgmisy", {"................", ".......k........", ".......k........", "......kkk.......",
                "......kkk.......", "kkkkkkkkkkkkkkk.", ".kkkkkkkkkkkkk..", "..kkkkkkkkkkk...",
                "...kkkkkkkkk....", "...kkkkkkkkk....", "..kkkkk.kkkkk...", "..kkkk...kkkk...",
                ".kkk.......kkk..", ".kk.........kk..", "................", "................"}},
    {"vgicpf", {"................", "................", "..kkkkkkkkkkkk..", "..k..........k..",
                "..k..........k..", "..k..........k..", "..k..........k..", "..k..........k..",
                "..k..........k..", "..k..........k..", "..k..........k..", "..k..........k..",
                "..kkkkkkkkkkkk..", "................", ".....kkkkkk.....", "......kkkk......"}},
    {"vgicpe", {"................", "................", "..kkkkkkkkkkkk..", "..kddddddddddk..",
                "..kddddddddddk..", "..kddddddddddk..", "..kddddddddddk..", "..kddddddddddk..",
                "..kddddddddddk..", "..kddddddddddk..", "..kddddddddddk..", "..kddddddddddk..",
                "..kkkkkkkkkkkk..", "................", ".....kkkkkk.....", "......kkkk......"}},
    {"vgicpt", {"................", "................", "..kkkkkkkkkkkk..", "..k....kk....k..",
                ".......kk.......", ".......kk.......", ".......kk.......", ".......kk.......",
                ".......kk.......", ".......kk.......", ".......kk.......", "......kkkk......",
                "................", "................", ".....kkkkkk.....", "......kkkk......"}},
    {"vgicps", {"................", ".......k........", "......kkk.......", "kkkkkkkkkkkkkkk.",
                "..kkkkkkkkkkk...", "...kkkkkkkkk....", "..kkkk...kkkk...", ".kk.........kk..",
                "................", "................", "................", "................",
                "................", "................", ".....kkkkkk.....", "......kkkk......"}},
    {"vgicpa", {"kkkkkkkkkkkkkkkk", "k..............k", "k..............k", "k..............k",
                "k..............k", "k..............k", "k..............k", "k..............k",
                "k..............k", "k..............k", "k..............k", "k..............k",
                "k..............k", "k..............k", "k..............k", "kkkkkkkkkkkkkkkk"}},
    // An empty place in a column of mode buttons, and a button whose own icon is missing.
    {"vgiibl", {"................", "................", "................", "................",
                "................", "................", "................", "................",
                "................", "................", "................", "................",
                "................", "................", "................", "................"}},
    {"vgiiu1", {"................", "................", "................", "................",
                ".......k........", "......kkk.......", ".....kkkkk......", "....kkkkkkk.....",
                "...kkkkkkkkk....", "................", "................", "................",
                "................", "................", "................", "................"}},
    {"vgiiu2", {"................", "................", "................", "................",
                ".......d........", "......ddd.......", ".....ddddd......", "....ddddddd.....",
                "...ddddddddd....", "................", "................", "................",
                "................", "................", "................", "................"}},
    {"vgiid1", {"................", "................", "................", "................",
                "...kkkkkkkkk....", "....kkkkkkk.....", ".....kkkkk......", "......kkk.......",
                ".......k........", "................", "................", "................",
                "................", "................", "................", "................"}},
    {"vgiid2", {"................", "................", "................", "................",
                "...ddddddddd....", "....ddddddd.....", ".....ddddd......", "......ddd.......",
                ".......d........", "................", "................", "................",
                "................", "................", "................", "................"}},
};

// The tools a double click keeps current: their locked icon carries a padlock at the bottom
// right.
const char *const kLockable[] = {"vgmisr", "vgmigr", "vgmimg", "vgmied", "vgmirt", "vgmiln", "vgmiel",
                                 "vgmiar", "vgmipg", "vgmipl", "vgmior", "vgmisq", "vgmitx", "vgmisy"};
// A 6 x 6 overlay that add lays over columns and rows 10 to 15. Only 'r' is painted; a '.' lets
// the tool's own pixel show, so the shackle stays open while the three full rows of the body cover
// whatever lies beneath.
const char *const kPadlock[6] = {"..rrr.", ".r...r", ".r...r", "rrrrrr", "rrrrrr", "rrrrrr"};

// Registers one icon under two names, the given one and the same with "M". The art itself is left
// alone, so one entry can serve for both the plain and the locked form. False means that the icon
// could not be made or that one of the names could not be registered.
bool add(uint32_t module, const std::string &name, const icon_art &art, bool locked) {
    // Writable copies of the rows, since the padlock cannot be painted into string literals.
    std::string rows[16];
    const char *art_rows[16];
    for (int y = 0; y < 16; ++y) {
        rows[y] = art.rows[y];
        // The condition keeps this loop from running at all for a plain icon or for rows 0 to 9.
        // Taking 10 from x and y gives the padlock's own cell: in row 12 of a locked vgmirt only
        // columns 11 and 15 turn red, so ".kkkkkkkkkkkkkk." becomes ".kkkkkkkkkkrkkkr".
        for (int x = 10; locked && y >= 10 && x < 16; ++x)
            if (kPadlock[y - 10][x - 10] == 'r')
                rows[y][size_t(x)] = 'r';
        // Taken after the row is finished, because assigning to a string may move its buffer. The
        // pointers lead into rows, which must therefore outlive the call that reads them.
        art_rows[y] = rows[y].c_str();
    }
    win_icon *icon = win_icon_from_art(art_rows, 16, 16, 1);
    if (!icon)
        return false;
    bool added = true;
    // The "M" comes last, after any "l" the caller added: "vgmirtl" also gives "vgmirtlM". Once
    // one name fails, the && keeps the next from being tried.
    for (const std::string &n : {name, name + "M"})
        added = added && win_add_icon_resource(module, n.c_str(), icon);
    // Reached on success and on failure alike, and only after both names have used the same icon.
    win_icon_destroy(icon);
    return added;
}

} // namespace

namespace {

// A symbol's shape within a square of `size` pixels at the top left of a 32-pixel icon: the
// index chooses one of eight shapes and one of three looks (filled black, outlined, grey
// inside a black outline).
win_icon *symbol_icon(uint32_t index, int size) {
    // The raster is 32 x 32 for each form, so the smaller ones leave an unused margin to the right
    // and below. A size above 32 would be cut off. Null is returned when the raster cannot be
    // made.
    win_dc *raster = win_dc_create(32, 32);
    if (!raster)
        return nullptr;
    // Stands for transparency. It must differ from each colour drawn below (black, white and
    // 0x808080), or parts of the shape would vanish along with the background.
    constexpr uint32_t key = 0x00FE00FE;
    win_dc_set_pen(raster, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(raster, key);
    // Floods the raster with the key before any shape is drawn. The bounds reach 33 so that the
    // last row and column are covered even where a null pen makes a rectangle one pixel smaller,
    // as it does in GDI.
    win_dc_rectangle(raster, 0, 0, 33, 33);
    // Shapes run fastest and looks change every eight symbols, so the 24 combinations repeat from
    // index 24. Index 13 gives look 1 and shape 5, a white diagonal cross with a black outline. n
    // is the last pixel and h the middle one: 30 and 15 for size 31. The sizes in use are odd,
    // which puts h exactly halfway.
    const int look = int(index / 8 % 3), n = size - 1, h = size / 2;
    // The outline is black in all three looks; only the brush chosen next differs.
    win_dc_set_pen(raster, WIN_PS_SOLID, 1, 0);
    if (look == 1)
        win_dc_set_brush_solid(raster, 0xFFFFFF);
    else
        win_dc_set_brush_solid(raster, look == 0 ? 0x000000 : 0x808080);
    switch (index % 8) {
    // The rectangle and the ellipse are given size as their far bound, while the polygons name
    // their last pixel, n, as a corner.
    case 0: win_dc_rectangle(raster, 0, 0, size, size); break;
    case 1: win_dc_ellipse(raster, 0, 0, size, size); break;
    // Points are x, y pairs and the last argument counts points, not numbers. This is a triangle
    // with its tip at the top; the default case turns it upside down.
    case 2: { const int p[] = {h, 0, n, n, 0, n}; win_dc_polygon(raster, p, 3); break; }
    case 3: { const int p[] = {h, 0, n, h, h, n, 0, h}; win_dc_polygon(raster, p, 4); break; }
    // A five-pointed star, its outer tips alternating with inner corners, clockwise from the top.
    case 4: {
        // For size 31 the points are (15,0), (18,12), (30,12), (21,18), (25,30), (15,25), (5,30),
        // (9,18), (0,12) and (12,12). Integer division rounds each offset down, so the small form
        // is slightly coarser.
        const int p[] = {h, 0, h + size / 8, h - size / 8, n, h - size / 8, h + size / 5, h + size / 8,
                         n - size / 6, n, h, h + size / 3, size / 6, n, h - size / 5, h + size / 8,
                         0, h - size / 8, h - size / 8, h - size / 8};
        win_dc_polygon(raster, p, 10);
        break;
    }
    case 5: {
        // Sets the thickness of the diagonal arms: 6, 3 and 2 for sizes 31, 19 and 11. The lower
        // limit of 1 matters only below size 5, where a zero would collapse the arms into lines.
        const int t = size / 5 > 0 ? size / 5 : 1;
        // Goes clockwise round the cross: two points at each corner of the square, then one in the
        // notch between neighbouring arms, t away from the centre.
        const int p[] = {0, t, t, 0, h, h - t, n - t, 0, n, t, h + t, h, n, n - t, n - t, n, h, h + t, t, n, 0, n - t,
                         h - t, h};
        win_dc_polygon(raster, p, 12);
        break;
    }
    case 6: {
        // Half the width of the upright cross's bars, which run from h - t to h + t. At size 31 t
        // is 5, so they span pixels 10 to 20.
        const int t = size / 6 > 0 ? size / 6 : 1;
        const int p[] = {h - t, 0, h + t, 0, h + t, h - t, n, h - t, n, h + t, h + t, h + t, h + t, n, h - t, n,
                         h - t, h + t, 0, h + t, 0, h - t, h - t, h - t};
        win_dc_polygon(raster, p, 12);
        break;
    }
    default: { const int p[] = {0, 0, n, 0, h, n}; win_dc_polygon(raster, p, 3); break; }
    }
    // Key-coloured pixels become the transparent part of the icon. The raster is released whether
    // or not this succeeds, and a null result goes on to the caller.
    win_icon *icon = win_icon_from_raster(raster, key);
    win_dc_destroy(raster);
    return icon;
}

} // namespace

// Gives each symbol name of the context its three icons. Returns 0 when all are present and 1 at
// the first that cannot be made or registered; those registered before it stay.
extern "C" int vgi_register_symbol_icons(vg_context *ctx) {
    const uint32_t module = ssuiaphi();
    // The symbol class draws the large, medium and small forms 31, 19 and 11 pixels wide.
    static const struct { const char *suffix; int size; } sizes[] = {{"l", 31}, {"m", 19}, {"s", 11}};
    // A context without a symbol list is not an error: the loop is skipped and the result is 0.
    // The position i picks the shape and look, so reordering the names changes which picture a
    // newly registered symbol gets.
    for (uint32_t i = 0; ctx->symbol_names && i < ctx->symbol_count; ++i)
        for (const auto &form : sizes) {
            const std::string name = std::string("<hasquel>") + ctx->symbol_names[i] + form.suffix;
            // An icon already found under this name is kept, so repeated calls add only what is
            // missing and a picture supplied beforehand wins over the generated one. The loaded
            // icon served only as a test and is released at once.
            if (win_icon *known = win_load_icon(module, name.c_str(), 0, 0)) {
                win_icon_destroy(known);
                continue;
            }
            win_icon *icon = symbol_icon(i, form.size);
            // The && keeps a failed drawing from being registered under the name.
            const int added = icon && win_add_icon_resource(module, name.c_str(), icon);
            win_icon_destroy(icon);
            if (!added)
                return 1;
        }
    return 0;
}

// Registers the whole of kIcons, with 0 for success and 1 for the first failure. The context is
// not used: the icons go to the module, not to one toolkit context.
extern "C" int vgi_register_icons(ut_context *) {
    const uint32_t module = ssuiaphi();
    // One icon stands for the whole table here: if vgmiss loads, nothing is registered again.
    if (win_icon *known = win_load_icon(module, "<hasquel>vgmiss", 0, 0)) {
        win_icon_destroy(known);
        return 0;
    }
    for (const icon_art &art : kIcons) {
        const std::string name = std::string("<hasquel>") + art.name;
        // The plain form goes in first, for each entry, lockable or not.
        if (!add(module, name, art, false))
            return 1;
        // Only a match reaches the second add, so vgmirt ends up with four names (plain, "M", "l"
        // and "lM") and vgmiss with two. A name in kLockable that has no entry in kIcons has no
        // effect.
        for (const char *lockable : kLockable)
            if (name == std::string("<hasquel>") + lockable && !add(module, name + "l", art, true))
                return 1;
    }
    return 0;
}
