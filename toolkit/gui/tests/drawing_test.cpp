// Drawing on pixmap surfaces: graphics-context attributes, palettes, and the pixel rules of
// lines, rectangles, arcs, fills and patterns, checked by reading the PNG of the raster back
// through ImageMagick.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "png_pixels.h"
#include "temporary_folder.h"
#include "toolkit_fixture.h"
#include "win_dc.h"

namespace {

// Gives each test a 40 x 30 pixmap with a palette of black, white, red and blue, and drawing
// already begun on it. The tests set attributes and draw through the shared context, then write
// the raster to a PNG and compare its pixels, so both the drawing calls and the realised pen,
// brush and mode are exercised. The raster starts white and anything that is not white counts as
// ink. Since inked() looks at the whole surface, a test with several drawings calls clear()
// between them. clear() repaints the pixels but leaves attributes such as line width, pattern and
// drawing mode as they are.
class Drawing : public Toolkit {
protected:
    ui_surface *pixmap = nullptr;
    ui_palette *palette = nullptr;
    int32_t black = -1, white = -1, red = -1, blue = -1;
    TemporaryFolder folder{"drawing"};
    // Must stay below folder: members are initialised in declaration order and this initialiser
    // calls folder.file().
    std::string png = folder.file("raster.png");

    // Builds from the palette up: the pixmap request needs the palette, and uisfdb needs the
    // pixmap. A failed ASSERT here keeps the test body from running, but TearDown still runs.
    void SetUp() override
    {
        Toolkit::SetUp();
        ui_colour colours[4]{};
        // Channels are 16 bits wide, so 65535 is full intensity and reads back as FF in the PNG.
        // Black and white come first because the first two entries become the default foreground
        // and background.
        const uint16_t rgb[4][3] = {{0, 0, 0}, {65535, 65535, 65535}, {65535, 0, 0}, {0, 0, 65535}};
        ui_colour *list[4];
        for (int i = 0; i < 4; ++i) {
            colours[i].mask = 0x2;
            colours[i].red = rgb[i][0];
            colours[i].green = rgb[i][1];
            colours[i].blue = rgb[i][2];
            list[i] = &colours[i];
        }
        ui_palette_request request{0x1, list, 4};
        palette = uicpc(context, &request);
        ASSERT_NE(palette, nullptr);
        // These colours are already in the palette. Adding a shared colour again returns the index
        // of its existing entry, which is how the tests learn the four indices without assuming an
        // order.
        ASSERT_EQ(uicoad(context, palette, &colours[0], &black), 0);
        ASSERT_EQ(uicoad(context, palette, &colours[1], &white), 0);
        ASSERT_EQ(uicoad(context, palette, &colours[2], &red), 0);
        ASSERT_EQ(uicoad(context, palette, &colours[3], &blue), 0);
        // Mask 0x3 passes the palette along with the size; requests with 0x1 pass only the size
        // and get the application's default palette.
        ui_pixmap_request pm{0x3, 40, 30, palette, nullptr};
        pixmap = uipmc(context, &pm);
        ASSERT_NE(pixmap, nullptr);
        ASSERT_EQ(uisfdb(context, pixmap), 0);
    }

    // Undoes SetUp in reverse: drawing ends before the pixmap goes, and the pixmap goes before the
    // palette it was made with. EXPECT rather than ASSERT lets the later steps run even when an
    // earlier one fails.
    void TearDown() override
    {
        EXPECT_EQ(uisfde(context), 0);
        EXPECT_EQ(uipmd(context, pixmap), 0);
        EXPECT_EQ(uicpd(context, palette), 0);
        Toolkit::TearDown();
    }

    // The set of pixels that are not white.
    std::set<std::pair<int, int>> inked(uint32_t *colour = nullptr)
    {
        // Goes through the pixmap's device context, so the set shows what really reached the
        // raster. Ink painted in white cannot be told from bare ground.
        EXPECT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
        std::set<std::pair<int, int>> set;
        for (auto &[xy, rgb] : read_png(png))
            if (rgb != 0xFFFFFF) {
                set.insert(xy);
                // Overwritten at each inked pixel, so the caller gets the colour of the last one
                // visited. That is only meaningful for a drawing in a single colour, and the
                // variable keeps its old value when nothing is inked.
                if (colour)
                    *colour = rgb;
            }
        return set;
    }

    // Paints the surface white with an ordinary filled rectangle, so it depends on the pattern and
    // drawing mode in force. The foreground is saved and put back, which lets a test set its
    // colour once and clear as often as it likes.
    void clear()
    {
        int32_t fg = uigrgf(context);
        uigrsf(context, white);
        // A filled rectangle includes its right and bottom edges, so 39 by 29 from (0, 0) covers
        // columns 0 to 39 and rows 0 to 29, the full 40 x 30.
        ui_rect all{0, 0, 39, 29};
        uiofrt(context, &all);
        uigrsf(context, fg);
    }

    // All four sides are inclusive: box(5, 5, 5, 5) is one pixel and box(2, 3, 10, 3) is nine
    // pixels in a row.
    static std::set<std::pair<int, int>> box(int l, int t, int r, int b)
    {
        std::set<std::pair<int, int>> set;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                set.insert({x, y});
        return set;
    }
};

TEST_F(Drawing, PixmapSurfacePreparesFirstTwoPaletteEntriesAndDefaults)
{
    EXPECT_EQ(uigrgsu(context), pixmap);
    EXPECT_EQ(uigrgcp(context), palette);
    EXPECT_EQ(uigrgf(context), black);
    EXPECT_EQ(uigrgb(context), white);
    EXPECT_EQ(uigrgt(context), 1);
    EXPECT_EQ(uigrga(context), 2);
    EXPECT_EQ(uigrqt(context), 255);
    EXPECT_EQ(uigrql(context), 111);
    EXPECT_EQ(uigrqd(context), 0);
    // No clip has been set at this point, and the last two values read -1 rather than a size.
    int16_t clip[4];
    uigrgc(context, clip);
    EXPECT_EQ(clip[2], -1);
    EXPECT_EQ(clip[3], -1);
    EXPECT_EQ(ssuiapdc_DC(context), uipmzDeviceContext(pixmap)) << "the device context being drawn";
    // From here on nothing is being drawn. The foreground then reads -1 and the drawing mode still
    // reads 1, while a uigrg request for the foreground fails with 9.
    ASSERT_EQ(uisfde(context), 0);
    EXPECT_EQ(ssuiapdc_DC(context), nullptr) << "none once drawing ends";
    EXPECT_EQ(uigrgf(context), -1);
    EXPECT_EQ(uigrgt(context), 1);
    EXPECT_EQ(uigrs(context, nullptr), 0);
    ui_gc_attrs request{};
    request.mask = UIGCA_FOREGROUND;
    EXPECT_EQ(uigrg(context, &request), 9);
    // Begins drawing again so that TearDown meets the same state that SetUp left.
    ASSERT_EQ(uisfdb(context, pixmap), 0);
}

TEST_F(Drawing, AttributeRequestsFollowTheirRules)
{
    ui_gc_attrs r{};
    // The native handle can be asked for, as further down, but not set: a set request with this
    // bit is refused with 4.
    r.mask = UIGCA_NATIVE;
    EXPECT_EQ(uigrs(context, &r), 4);
    r.mask = UIGCA_INCLUDE_CHILDREN;
    EXPECT_EQ(uigrs(context, &r), 4);
    EXPECT_EQ(uigrsr(context), 4);
    EXPECT_EQ(uigrsm(context), 0);
    // A length of 3 with no text behind it is refused at once with 8, unlike an unknown pattern
    // name, which is accepted and fails only when the attributes are realised.
    ui_string bad{nullptr, 3, 0};
    EXPECT_EQ(uigrsp(context, &bad), 8);
    ui_string gray{const_cast<char *>("Gray50"), 6, 0};
    EXPECT_EQ(uigrsp(context, &gray), 0);
    ui_string lower{const_cast<char *>("gray50"), 6, 0};
    EXPECT_EQ(uigrsp(context, &lower), 0);
    ui_string got{nullptr, 0, 0};
    uigrgp(context, &got);
    EXPECT_STREQ(uizutStringText(context, &got), "Gray50");  // a case-only change is no change
    // The text returned by uigrgp is released by the caller through uizutStringFreeClient.
    uizutStringFreeClient(context, &got);
    EXPECT_EQ(uigrsd(context, 8), 0);
    r = {};
    r.mask = UIGCA_LINE_STYLE | UIGCA_DASH | UIGCA_CAP_STYLE | UIGCA_RESERVED_VALUE;
    ASSERT_EQ(uigrg(context, &r), 0);
    EXPECT_EQ(r.line_style, 8);
    EXPECT_EQ(r.dash, 0);
    EXPECT_EQ(r.cap_style, 0);
    EXPECT_EQ(r.reserved_value, 0);
    // Of the 32 bits asked for, 14 remain in 0x3E3BF: bits 0 to 5, 7 to 9 and 13 to 17. Bits 6, 10
    // to 12 and 18 upwards are dropped.
    uint32_t mask = 0xFFFFFFFF;
    EXPECT_EQ(*uigru(context, &mask), 0x3E3BFu);
    // an unknown drawing mode fails at realisation and leaves the previous pen selected
    EXPECT_EQ(uigrst(context, 3), 0);
    ui_native_handle native{1, nullptr};
    r = {};
    r.mask = UIGCA_NATIVE;
    r.native = &native;
    // Setting mode 3 only stored it. Asking for the native handle forces the attributes into the
    // device context, so this is where the error comes out, as 8.
    EXPECT_EQ(uigrg(context, &r), 8);
    uiolin(context, 1, 1, 5, 1);
    EXPECT_EQ(inked(), box(1, 1, 5, 1));
}

TEST_F(Drawing, LinesIncludeBothEndPoints)
{
    // Covers a line of no length, which still gives one pixel, both directions along an axis,
    // which must give the same pixels, and a diagonal.
    struct {
        int16_t x1, y1, x2, y2;
        std::set<std::pair<int, int>> pixels;
    } cases[] = {
        {5, 5, 5, 5, box(5, 5, 5, 5)},
        {10, 3, 2, 3, box(2, 3, 10, 3)},
        {4, 2, 4, 9, box(4, 2, 4, 9)},
        {4, 9, 4, 2, box(4, 2, 4, 9)},
        {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    };
    for (auto &c : cases) {
        clear();
        uiolin(context, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(inked(), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
    // a polyline of two points is the line alone; segments take end points in pairs
    clear();
    ui_point two[] = {{3, 3}, {8, 3}};
    uiopln(context, two, 2);
    EXPECT_EQ(inked(), box(3, 3, 8, 3));
    clear();
    // Points are taken two at a time: (0, 0) to (2, 0), then (0, 5) to (2, 5). The fifth has no
    // partner and draws nothing, so (9, 9) must stay white.
    ui_point five[] = {{0, 0}, {2, 0}, {0, 5}, {2, 5}, {9, 9}};
    uioseg(context, five, 5);
    auto expected = box(0, 0, 2, 0);
    for (auto p : box(0, 5, 2, 5))
        expected.insert(p);
    EXPECT_EQ(inked(), expected);
}

TEST_F(Drawing, RectanglesIncludeRightAndBottomEdgesAndGrowWithTheLineWidth)
{
    // Fields are x, y, width and height. The last column is 5 + 10 = 15 and the last row 4 + 6 =
    // 10, so the fill is 11 x 7 pixels, not 10 x 6.
    ui_rect r{5, 4, 10, 6};
    uiofrt(context, &r);
    uint32_t colour = 0;
    EXPECT_EQ(inked(&colour), box(5, 4, 15, 10));
    EXPECT_EQ(colour, 0x000000u);

    clear();
    uigrsf(context, red);
    uiort(context, &r);
    auto outline = inked(&colour);
    EXPECT_EQ(colour, 0xFF0000u);
    // The expected outline is the filled box less everything one pixel in from its edges, which
    // leaves a ring one pixel wide.
    auto frame = box(5, 4, 15, 10);
    for (auto p : box(6, 5, 14, 9))
        frame.erase(p);
    EXPECT_EQ(outline, frame);

    // width 3 grows each side by 1: the outer edge is one pixel further out on every side
    clear();
    uigrsw(context, 3);
    uiort(context, &r);
    auto wide = inked();
    // The edges at x = 5 and x = 15 move out to 4 and 16, and those at y = 4 and y = 10 to 3 and
    // 11. The points one step further out must stay white, and so must (9, 7) in the hollow
    // middle.
    EXPECT_TRUE(wide.count({4, 3}) && wide.count({16, 11}));
    EXPECT_FALSE(wide.count({3, 2}) || wide.count({17, 12}));
    EXPECT_FALSE(wide.count({9, 7}));
}

TEST_F(Drawing, PenBoundsAndArcPoints)
{
    ui_rect r{10, 20, 30, 40};
    ui_bounds b;
    // The pen adds (width - 1) / 2 at the left and top and width / 2 at the right and bottom, in
    // whole numbers. Width 4 therefore adds 1 and 2: left 10 - 1 = 9, right 10 + 30 + 2 = 42. An
    // even width puts its extra pixel at the right and bottom.
    const struct { int16_t width; ui_bounds expected; } cases[] = {
        {1, {10, 20, 40, 60}}, {2, {10, 20, 41, 61}}, {3, {9, 19, 41, 61}}, {4, {9, 19, 42, 62}}};
    for (auto &c : cases) {
        uigrsw(context, c.width);
        uiorzPenBounds(context, &r, &b, 0);
        EXPECT_EQ(b.left, c.expected.left) << c.width;
        EXPECT_EQ(b.top, c.expected.top) << c.width;
        EXPECT_EQ(b.right, c.expected.right) << c.width;
        EXPECT_EQ(b.bottom, c.expected.bottom) << c.width;
    }
    // The final argument 1 says that the shape is an arc, whose box follows two angles. The box is
    // (1, 2) sized 3 x 4, so the bottom is 2 + 4 = 6. The width is set back to 1 because the loop
    // left it at 4.
    ui_arc arc{0, 100, 1, 2, 3, 4};
    uigrsw(context, 1);
    uiorzPenBounds(context, &arc, &b, 1);
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.bottom, 6);

    // Angles are in 64ths of a degree: 5760 is 90 degrees and gives (0, 10), below the centre as y
    // grows downwards. At 45 degrees with radius 100 the exact value is 70.7, and the expected 70
    // and -70 show that fractions are cut towards zero. Negative angles and those beyond 23040, a
    // full turn, wrap round.
    const struct { int32_t angle; int16_t x, y; int16_t r; } points[] = {
        {5760, 0, 10, 10}, {11520, -10, 0, 10}, {0, 10, 0, 10}, {17280, 0, -10, 10},
        {2880, 70, 70, 100}, {-2880, 70, -70, 100}, {23040 + 2880, 70, 70, 100}, {8640, -70, 70, 100}};
    for (auto &p : points) {
        int16_t x, y;
        uiopzArcPoint(0, 0, p.r, p.r, p.angle, &x, &y);
        EXPECT_EQ(x, p.x) << p.angle;
        EXPECT_EQ(y, p.y) << p.angle;
    }
}

TEST_F(Drawing, ArcsFullEllipsesTinyArcsAndPies)
{
    // a full circle touches the four extreme points of its box
    ui_arc full{0, 23040, 5, 5, 20, 20};
    uioarc(context, &full);
    auto ring = inked();
    EXPECT_TRUE(ring.count({15, 5}) && ring.count({15, 25}) && ring.count({5, 15}) && ring.count({25, 15}));
    EXPECT_FALSE(ring.count({15, 15}));
    EXPECT_FALSE(ring.count({4, 15}) || ring.count({26, 15}));

    // angles grow clockwise on the screen: 0 to 90 degrees is the lower right quarter
    clear();
    ui_arc quarter{0, 5760, 5, 5, 20, 20};
    uioarc(context, &quarter);
    auto q = inked();
    ASSERT_FALSE(q.empty());
    // The centre is (15, 15); the limit of 14 allows one pixel of rounding at the two ends of the
    // arc.
    for (auto [x, y] : q) {
        EXPECT_GE(x, 14);
        EXPECT_GE(y, 14);
    }

    // a sweep under 5 degrees with close ends is a short straight line
    clear();
    // 100 units are about 1.6 degrees, which at radius 10 is well under a pixel of travel, so a
    // handful of pixels is the most that may appear.
    ui_arc tiny{0, 100, 5, 5, 20, 20};
    uioarc(context, &tiny);
    auto t = inked();
    EXPECT_FALSE(t.empty());
    EXPECT_LE(t.size(), 4u);

    // arcs of 3000 units or more are left to printers
    clear();
    ui_arc huge{0, 5760, 0, 0, 3000, 10};
    uioarc(context, &huge);
    EXPECT_TRUE(inked().empty());

    // a pie of the lower right quarter is filled in the foreground
    clear();
    uigrsf(context, blue);
    // 17280 to 23040 is 270 to 360 degrees, from the top of the circle at (15, 5) round to its
    // right at (25, 15). The point (18, 11), right of the centre and above it, lies inside; the
    // three other points probe the remaining quarters.
    ui_arc pie{17280, 23040, 5, 5, 20, 20};
    uiofar(context, &pie);
    uint32_t colour = 0;
    auto slice = inked(&colour);
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_TRUE(slice.count({18, 11}));
    EXPECT_FALSE(slice.count({11, 18}) || slice.count({11, 11}) || slice.count({18, 18}));
}

TEST_F(Drawing, StippleModesPaintPatternPixelsOnly)
{
    // mode 4: the pattern pixels in the foreground, the rest left alone
    ui_rect all{0, 0, 39, 29};
    uigrsf(context, red);
    // The red ground is what shows whether mode 4 leaves the gaps alone, since on white they would
    // look the same as gaps painted with the background.
    uiofrt(context, &all);
    ui_string gray{const_cast<char *>("gray50"), 6, 0};
    uigrsp(context, &gray);
    uigrsf(context, blue);
    uigrst(context, 4);
    ui_rect r{0, 0, 7, 7};
    uiofrt(context, &r);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    auto pixels = read_png(png);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            // the stored rows AA 55 ...: a 0 bit (odd x + y) is a pattern pixel
            EXPECT_EQ((pixels[{x, y}]), (x + y) % 2 == 1 ? 0x0000FFu : 0xFF0000u) << x << "," << y;
    // The rectangle ends at column 7 and row 7, so this pixel still has the red ground.
    EXPECT_EQ((pixels[{9, 9}]), 0xFF0000u);

    // mode 1 with the pattern: set pixels foreground, clear pixels background (white)
    uigrst(context, 1);
    // Starts at an even column, so the parity rule above carries over: (11, 0) has an odd sum and
    // is a pattern pixel, while (10, 0) has an even sum and takes the background.
    ui_rect r2{10, 0, 7, 7};
    uiofrt(context, &r2);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    pixels = read_png(png);
    EXPECT_EQ((pixels[{11, 0}]), 0x0000FFu);
    EXPECT_EQ((pixels[{10, 0}]), 0xFFFFFFu);

    // mode 64 (not-xor with black) inverts, and twice gives back what was there
    ui_string solid{const_cast<char *>("solid"), 5, 0};
    uigrsp(context, &solid);
    uigrst(context, 64);
    ui_rect r3{20, 10, 5, 5};
    uiofrt(context, &r3);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    EXPECT_EQ((read_png(png)[{22, 12}]), 0x00FFFFu);  // red inverted
    uiofrt(context, &r3);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    EXPECT_EQ((read_png(png)[{22, 12}]), 0xFF0000u);

    // a pattern name that names no pattern fails at realisation
    ui_string none{const_cast<char *>("nosuchpattern"), 13, 0};
    // The name is stored without being looked up, hence the 0. The request for the native handle
    // forces the lookup and returns 9.
    EXPECT_EQ(uigrsp(context, &none), 0);
    ui_gc_attrs request{};
    ui_native_handle native{1, nullptr};
    request.mask = UIGCA_NATIVE;
    request.native = &native;
    EXPECT_EQ(uigrg(context, &request), 9);
}

// Walks one palette through sharing, growth, freeing and reuse, so the checks depend on the
// entries left by the earlier steps. Two smaller parts follow, on colour references and on the
// default palette.
TEST_F(Drawing, PalettesShareColoursGrowAndRecycle)
{
    ui_colour *none[] = {nullptr};
    ui_colour c{};
    c.mask = UICLA_RGB;
    c.red = 100;
    ui_colour *two[] = {&c, &c};
    ui_palette_request request{0x1, two, 2};
    ui_palette *p = uicpc(context, &request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uicpgs(context, p), 1);  // the same shared colour twice is one entry
    // The same red value with a tag does not match the untagged entry, so it gets an entry of its
    // own and the count rises to 2.
    ui_colour tagged = c;
    tagged.mask |= UICLA_TAG;
    tagged.tag = 7;
    int32_t a = -1, b = -1, w = -1;
    ASSERT_EQ(uicoad(context, p, &tagged, &a), 0);
    EXPECT_EQ(uicpgs(context, p), 2);
    // Kind 3 is a writable colour. It can be freed, unlike the shared entries, and the first one
    // added here lands at index 2.
    ui_colour writable{};
    writable.mask = UICLA_KIND | UICLA_RGB;
    writable.kind = 3;
    ASSERT_EQ(uicoad(context, p, &writable, &w), 0);
    EXPECT_EQ(w, 2);  // third colour: the array grew by 16 slots
    ui_colour query{};
    query.mask = UICLA_KIND;
    // The array began with 2 slots, from the request's count, and grew by 16 to 18. Index 17 is
    // thus a valid slot although it holds no colour, and 18 is the first one out of range.
    EXPECT_EQ(uicofi(context, p, 17, &query), 0);
    EXPECT_EQ(uicofi(context, p, 18, &query), 1);
    EXPECT_EQ(uicore(context, p, a == 0 ? 0 : a), 1);  // shared entries stay
    EXPECT_EQ(uicore(context, p, w), 0);
    EXPECT_EQ(uicore(context, p, w), 1);  // already free
    // The freed slot is used again before a new one is taken, so the index equals the old one.
    ASSERT_EQ(uicoad(context, p, &writable, &b), 0);
    EXPECT_EQ(b, w);
    ui_colour change{};
    change.mask = UICLA_INDEX | UICLA_RGB;
    change.index = 0;
    change.red = 5;
    // The call reports success yet leaves a shared entry as it was, so the result alone does not
    // tell whether a colour changed. The query below reads red as 100, not 5.
    EXPECT_EQ(uicoch(context, p, &change), 0);  // shared: unchanged
    query.mask = UICLA_RGB;
    uicofi(context, p, 0, &query);
    EXPECT_EQ(query.red, 100);
    // Without the index bit the call cannot tell which entry is meant and returns 1.
    change.mask = UICLA_RGB;
    EXPECT_EQ(uicoch(context, p, &change), 1);
    EXPECT_EQ(uicpd(context, p), 0);

    ui_colour white{};
    white.mask = UICLA_RGB;
    // 65280 is FF00 in hexadecimal and 65535 is FFFF. Only the high byte of a channel reaches the
    // colour reference, so both give FF and the result is plain white.
    white.red = 65280;
    white.green = white.blue = 65535;
    ui_colour *one[] = {&white};
    ui_palette_request single{0x1, one, 1};
    p = uicpc(context, &single);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uicpzColorRef(context, p, 0), 0x00FFFFFFu);
    ui_colour blackc{};
    blackc.mask = UICLA_RGB;
    int32_t k = -1;
    uicoad(context, p, &blackc, &k);
    // Black carries 02 in the top byte, the form that Win32 calls a palette-relative RGB value,
    // while white above has 00 there.
    EXPECT_EQ(uicpzColorRef(context, p, k), 0x02000000u);
    ui_palette_get get{0x1, nullptr, 0, {0, nullptr}};
    EXPECT_EQ(uicpg(context, p, &get), 5);
    EXPECT_EQ(uicpd(context, p), 0);
    // The list has one entry and that entry is null, which makes the whole creation fail.
    ui_palette_request bad{0x1, none, 1};
    EXPECT_EQ(uicpc(context, &bad), nullptr);

    // the application's default palette is never freed this way
    ui_pixmap_request plain{0x1, 4, 4, nullptr, nullptr};
    ui_surface *other = uipmc(context, &plain);
    ASSERT_NE(other, nullptr);
    ui_pixmap_request got{0x2, 0, 0, nullptr, nullptr};
    uipmg(context, other, &got);
    EXPECT_EQ(uipms(context, other, &got), 0) << "pixmaps have nothing to set";
    EXPECT_EQ(uicpd(context, got.palette), 1);
    // Reading the count after the refused destroy shows that the palette is still there with its
    // two entries.
    EXPECT_EQ(uicpgs(context, got.palette), 2);
    uipmd(context, other);
}

TEST_F(Drawing, BitmapSurfacesDrawBlackOnWhiteWhateverTheIndices)
{
    ui_bitmap_attrs attrs{0x1, 12, 10, nullptr};
    ui_surface *bitmap = uibmc(context, &attrs);
    ASSERT_NE(bitmap, nullptr);
    ui_bitmap_attrs got{0x1 | 0x2, 0, 0, nullptr};
    ui_native_handle native{1, nullptr};
    got.native = &native;
    ASSERT_EQ(uibmg(context, bitmap, &got), 0);
    EXPECT_EQ(got.width, 12);
    EXPECT_EQ(got.height, 10);
    ASSERT_NE(native.handle, nullptr);
    ASSERT_EQ(uisfdb(context, bitmap), 0);  // ends the pixmap first
    EXPECT_EQ(uigrgcp(context), nullptr);
    // A bitmap has no palette, so 7 and 9 name no entries. The drawing must still come out black
    // on white.
    uigrsf(context, 7);
    uigrsb(context, 9);
    ui_rect r{1, 1, 3, 3};
    uiofrt(context, &r);
    auto *dc = static_cast<win_dc *>(native.handle);
    // The rectangle covers columns and rows 1 to 4, so (2, 2) is ink and (6, 6) is ground.
    EXPECT_EQ(win_dc_get_pixel(dc, 2, 2), 0x000000u);
    EXPECT_EQ(win_dc_get_pixel(dc, 6, 6), 0xFFFFFFu);
    ui_surface_info info{};
    info.mask = UISFI_COLOUR_CLASS | UISFI_COLOURS;
    ASSERT_EQ(uisfg(context, bitmap, &info), 0);
    EXPECT_EQ(info.colour_class, 1);
    EXPECT_EQ(info.colours, 2);
    // Destroying the surface being drawn also ends the drawing, which is why no surface is current
    // afterwards and the pixmap has to be begun again.
    EXPECT_EQ(uibmd(context, bitmap), 0);
    EXPECT_EQ(uigrgsu(context), nullptr);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    EXPECT_EQ(uibmddf(), 2);
    EXPECT_EQ(uiimddf(), 8);
}

TEST_F(Drawing, BevelsTakeLightAndDarkFromTheFaceColour)
{
    // a grey face of level 192 (not true grey 128) gives light 245 and dark 90 on true colour
    ui_colour grey{};
    grey.mask = UICLA_RGB;
    // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: 192 becomes C0C0,
    // so its high byte is exactly 192.
    grey.red = grey.green = grey.blue = 192 * 257;
    int32_t face = -1;
    ASSERT_EQ(uicoad(context, palette, &grey, &face), 0);
    uigrsf(context, face);
    // After the mask come x, y, width, height, line width and style. Unlike a ui_rect, a frame
    // stops short of x + width: it spans columns 2 to 11 and rows 2 to 9, and its second ring runs
    // from (3, 3) to (10, 8).
    ui_frame raised{0xF, 2, 2, 10, 8, 2, 3};
    ASSERT_EQ(uiofr(context, &raised), 0);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    auto pixels = read_png(png);
    EXPECT_EQ((pixels[{2, 2}]), 0xF5F5F5u);   // outer top-left ring: light
    EXPECT_EQ((pixels[{3, 3}]), 0xF5F5F5u);   // inner ring
    EXPECT_EQ((pixels[{11, 9}]), 0x5A5A5Au);  // bottom-right corner: dark
    EXPECT_EQ((pixels[{10, 8}]), 0x5A5A5Au);
    EXPECT_EQ((pixels[{6, 6}]), 0xFFFFFFu);   // the inside is left alone

    // a sunken frame swaps them; an etched one of width 2 is sunken outside, raised inside
    ui_frame etched{0xF, 20, 2, 10, 8, 2, 1};
    ASSERT_EQ(uiofr(context, &etched), 0);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    pixels = read_png(png);
    EXPECT_EQ((pixels[{20, 2}]), 0x5A5A5Au);
    EXPECT_EQ((pixels[{21, 3}]), 0xF5F5F5u);

    ui_frame kept{};
    ui_frame in{0xF, 1, 2, 3, 4, 5, 6};
    uifrdf(context, &in, &kept);
    EXPECT_EQ(kept.style, 0);
    // The ends differ in both x and y. Drawing such a separator is refused with 1, while uispdf
    // turns it into a level one.
    ui_separator slanted{0x1, 0, 0, 5, 3, 0, 0}, flat{};
    EXPECT_EQ(uiosp(context, &slanted), 1);
    uispdf(context, &slanted, &flat);
    EXPECT_EQ(flat.y1, flat.y2);
    ui_separator etched_line{0x7, 0, 20, 30, 20, 2, 1};
    ASSERT_EQ(uiosp(context, &etched_line), 0);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    pixels = read_png(png);
    EXPECT_NE((pixels[{10, 20}]), 0xFFFFFFu);
    // The frames and the separator above are drawn 2 wide, yet the width reads 0 as before them.
    EXPECT_EQ(uigrgw(context), 0);  // the attributes are put back
}

TEST_F(Drawing, FrameRingsSeparatorOffsetsAndControlBordersLandOnTheirPixels)
{
    // a mid-grey face: light 175 and dark 70 on a true-colour device
    ui_colour grey{};
    grey.mask = UICLA_RGB;
    grey.red = grey.green = grey.blue = 128 * 257;
    int32_t face = -1;
    ASSERT_EQ(uicoad(context, palette, &grey, &face), 0);
    uigrsf(context, face);
    const uint32_t light = 0xAFAFAF, dark = 0x464646, text = 0x808080, paper = 0xFFFFFF;

    // Spans columns 2 to 21 and rows 2 to 15. Of an odd width the outer part takes the larger
    // share, here 2 of 3, and the inner ring runs from (4, 4) to (19, 13).
    ui_frame etched{0xF, 2, 2, 20, 14, 3, 1};   // two sunken rings, then a raised one 4 smaller
    ui_frame ridge{0xF, 25, 2, 10, 8, 1, 2};    // one ring, all light
    ui_frame plain{0xF, 25, 15, 10, 10, 2, 9};  // a 2-wide frame in the text colour
    // The dark line runs from 0 to 30 and the light one from 1 to 31. The light one covers the
    // dark except at x = 0, so (0, 27) is the only dark pixel left.
    ui_separator flat{0x7, 0, 27, 30, 27, 2, 1};
    for (const ui_frame *f : {&etched, &ridge, &plain})
        ASSERT_EQ(uiofr(context, f), 0);
    ASSERT_EQ(uiosp(context, &flat), 0);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    auto pixels = read_png(png);
    const struct { int x, y; uint32_t rgb; } expected[] = {
        {2, 2, dark}, {3, 3, dark}, {21, 15, light}, {20, 14, light},  // sunken outer rings
        {4, 4, light}, {19, 13, dark}, {5, 5, paper},                   // raised inner ring
        {25, 2, light}, {34, 9, light}, {34, 2, light}, {26, 3, paper},
        {25, 15, text}, {26, 16, text}, {34, 24, text}, {27, 17, paper},
        // the dark separator line, and the light one a unit to the right on the same row
        {0, 27, dark}, {1, 27, light}, {31, 27, light}, {32, 27, paper},
    };
    for (const auto &e : expected)
        EXPECT_EQ((pixels[{e.x, e.y}]), e.rgb) << e.x << "," << e.y;
    EXPECT_EQ(uigrgw(context), 0);

    // control borders on a blue ground, the pen put back after each
    clear();
    uigrsf(context, blue);
    ui_rect all{0, 0, 39, 29};
    uiofrt(context, &all);
    win_dc *dc = uipmzDeviceContext(pixmap);
    win_pen before{}, after{};
    // The two border calls draw straight on the device context with pens of their own. Comparing
    // the pen before and after shows that they select the old one again.
    win_dc_get_pen(dc, &before);
    // The colour is a Win32 colour reference with red in the low byte, so 0x0000FF is red here and
    // reads back from the PNG as FF0000. The border spans columns 2 to 11 and rows 2 to 9.
    uifrzLine(context, dc, 2, 2, 10, 8, 0x0000FF);
    uifrzShadowLine(context, dc, 20, 2, 10, 8);
    win_dc_get_pen(dc, &after);
    EXPECT_EQ(before.colour, after.colour);
    EXPECT_EQ(before.width, after.width);
    ASSERT_EQ(win_dc_write_png(dc, png.c_str()), 0);
    pixels = read_png(png);
    const uint32_t ground = 0x0000FF;
    // The corner pixels fix which side wins where two meet: the highlight takes (11, 2) and (2, 9)
    // of the sunken border, and the dark shadow takes (29, 2) and (20, 9) of the raised one.
    const struct { int x, y; uint32_t rgb; } borders[] = {
        // sunken: shadow outside, dark shadow inside, the colour given, highlight outside
        {2, 2, 0x808080}, {2, 8, 0x808080}, {3, 3, 0x404040}, {10, 3, 0x404040},
        {4, 8, 0xFF0000}, {10, 8, 0xFF0000}, {10, 4, 0xFF0000}, {11, 2, 0xFFFFFF},
        {2, 9, 0xFFFFFF}, {11, 9, 0xFFFFFF}, {11, 1, ground}, {12, 2, ground}, {4, 4, ground},
        // raised: highlight and light top-left, shadow and dark shadow bottom-right
        {20, 2, 0xFFFFFF}, {28, 2, 0xFFFFFF}, {21, 3, 0xDFDFDF}, {21, 7, 0xDFDFDF},
        {21, 8, 0x808080}, {28, 3, 0x808080}, {20, 9, 0x404040}, {29, 2, 0x404040},
        {29, 1, ground}, {22, 4, ground},
    };
    for (const auto &e : borders)
        EXPECT_EQ((pixels[{e.x, e.y}]), e.rgb) << e.x << "," << e.y;
}

}  // namespace

// Stands outside the unnamed namespace but can still use the fixture, whose name remains visible
// in the rest of the same source file.
TEST_F(Drawing, StoredPatternsFillWithTheirRowsAndTheStandardListNamesThem)
{
    struct telling {
        const char *name;
        uint8_t rows[8];  // as stored: a 0 bit is a pattern pixel
    } cases[] = {
        {"SOLID", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"GRAY50", {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
        {"gray25", {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB}},
        {"hlines1", {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
        {"VLines1", {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"checker", {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}},
        {"thinline45", {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}},
        {"grid", {0x00, 0xEE, 0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0xEE}},
        {"brick", {0x00, 0xFE, 0xFE, 0xFE, 0x00, 0xEF, 0xEF, 0xEF}},
    };
    uigrsf(context, blue);
    uigrsb(context, white);
    // No clearing is needed between patterns: in mode 1 a fill paints both the foreground and the
    // background pixels, so each pass overwrites the full 8 x 8 cell.
    for (const telling &t : cases) {
        SCOPED_TRACE(t.name);
        ui_string name{const_cast<char *>(t.name), int32_t(std::strlen(t.name)), 0};
        ASSERT_EQ(uigrsp(context, &name), 0);
        ui_rect r{0, 0, 7, 7};
        uiofrt(context, &r);
        ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
        // The second argument is an ImageMagick geometry: 8 by 8 pixels at offset (0, 0), just the
        // cell that was filled.
        auto pixels = read_png(png, "8x8+0+0");
        // The highest bit is the leftmost pixel, and a set bit is background. The first row of
        // "checker", F0, gives white at x = 0 to 3 and blue at 4 to 7.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ((pixels[{x, y}]), (t.rows[y] & (0x80 >> x)) ? 0xFFFFFFu : 0x0000FFu) << x << "," << y;
    }
    // a grey level covers its share of the cells
    ui_string third{const_cast<char *>("gray33.3"), 8, 0};
    ASSERT_EQ(uigrsp(context, &third), 0);
    ui_rect r{0, 0, 7, 7};
    uiofrt(context, &r);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    int blue_cells = 0;
    for (const auto &[point, colour] : read_png(png, "8x8+0+0"))
        blue_cells += colour == 0x0000FF;
    // 33.3 percent of the 64 cells is 21.3, and the fraction is dropped.
    EXPECT_EQ(blue_cells, 21);

    EXPECT_EQ(uipnc(context), 123);
    ui_string got{};
    ASSERT_EQ(uipnl(context, 0, &got), 0);
    EXPECT_STREQ(got.text, "transparent");
    uizutStringFreeClient(context, &got);
    // With 123 names the valid indices are 0 to 122. Both 123 and -1 are refused with 8, and a
    // null result pointer with 1.
    ASSERT_EQ(uipnl(context, 122, &got), 0);
    EXPECT_STREQ(got.text, "weave1");  // weave2, weave3 and wicker are never listed
    uizutStringFreeClient(context, &got);
    EXPECT_EQ(uipnl(context, 123, &got), 8);
    EXPECT_EQ(uipnl(context, -1, &got), 8);
    EXPECT_EQ(uipnl(context, 0, nullptr), 1);
    EXPECT_EQ(uiflst(context, nullptr), 14);
}

TEST_F(Drawing, PixmapsAndBitmapsCopyOntoTheSurfaceAndMode64Inverts)
{
    // a second pixmap of the same colour map holds a red square at (2, 2)
    ui_pixmap_request pm{0x3, 10, 10, palette, nullptr};
    ui_surface *source = uipmc(context, &pm);
    ASSERT_NE(source, nullptr);
    // Only one surface is drawn at a time, so the pixmap is left while the source is painted and
    // begun again afterwards.
    ASSERT_EQ(uisfde(context), 0);
    ASSERT_EQ(uisfdb(context, source), 0);
    // As a fill, the square covers columns and rows 2 to 5, which is 4 x 4 pixels.
    ui_rect all{0, 0, 9, 9}, square{2, 2, 3, 3};
    uigrsf(context, white);
    uiofrt(context, &all);
    uigrsf(context, red);
    uiofrt(context, &square);
    ASSERT_EQ(uisfde(context), 0);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    ui_rect target_all{0, 0, 39, 29};
    uigrsf(context, blue);
    uiofrt(context, &target_all);

    // For a copy the size is exact, with no extra edge: 4 x 4 pixels land at columns 20 to 23 and
    // rows 10 to 13, so (24, 14) keeps the blue ground.
    ui_rect part{2, 2, 4, 4};
    ui_point at{20, 10};
    uiopm(context, source, &part, &at);
    // The source is 10 x 10, so the full copy reaches column and row 9, leaving (10, 10) and the
    // first copy at (20, 10) untouched.
    uiopm(context, source, nullptr, nullptr);  // all of it at (0, 0)
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    auto pixels = read_png(png);
    EXPECT_EQ((pixels[{20, 10}]), 0xFF0000u);
    EXPECT_EQ((pixels[{23, 13}]), 0xFF0000u);
    EXPECT_EQ((pixels[{24, 14}]), 0x0000FFu) << "the source rectangle is 4 x 4";
    EXPECT_EQ((pixels[{2, 2}]), 0xFF0000u);
    EXPECT_EQ((pixels[{0, 0}]), 0xFFFFFFu);
    EXPECT_EQ((pixels[{10, 10}]), 0x0000FFu);

    // mode 64: the copy xors, so the same copy twice leaves the surface as it was
    uigrst(context, 64);
    // Red is already at the target, so red xor red gives black; the second copy then gives black
    // xor red, which is red again.
    uiopm(context, source, &part, &at);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    EXPECT_EQ((read_png(png)[{20, 10}]), 0x000000u);
    uiopm(context, source, &part, &at);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    EXPECT_EQ((read_png(png)[{20, 10}]), 0xFF0000u);
    // Back to the plain mode, as the copies below would otherwise be combined with the ground.
    uigrst(context, 1);

    // another colour map: the pixmap is not copied; a bitmap always is
    ui_pixmap_request other{0x1, 10, 10, nullptr, nullptr};
    ui_surface *foreign = uipmc(context, &other);
    ASSERT_NE(foreign, nullptr);
    ui_point corner{30, 0};
    uiopm(context, foreign, nullptr, &corner);
    ui_bitmap_attrs ba{0x1, 5, 5, nullptr};
    ui_surface *bitmap = uibmc(context, &ba);
    ASSERT_NE(bitmap, nullptr);
    ui_point low{30, 20};
    // The 5 x 5 bitmap covers columns 30 to 34 and rows 20 to 24. Nothing was drawn on it, so the
    // check asks only that its corner no longer shows the blue ground and that (35, 25) still
    // does.
    uiobm(context, bitmap, nullptr, &low);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    pixels = read_png(png);
    EXPECT_EQ((pixels[{30, 0}]), 0x0000FFu);
    EXPECT_NE((pixels[{30, 20}]), 0x0000FFu);
    EXPECT_EQ((pixels[{35, 25}]), 0x0000FFu);
    EXPECT_EQ(uibmd(context, bitmap), 0);
    EXPECT_EQ(uipmd(context, foreign), 0);
    // The source was made with the fixture's palette, so it goes before TearDown destroys that
    // palette.
    EXPECT_EQ(uipmd(context, source), 0);
}

// The inked pixels of the top left 140 x 120 pixels of a context's raster.
std::set<std::pair<int, int>> inked_pixels(win_dc *dc, const std::string &png)
{
    // Copies the corner one to one into a small context of its own, so the coordinates stay those
    // of the page and the PNG holds just these 140 x 120 pixels.
    win_dc *corner = win_dc_create(140, 120);
    win_dc_blt(corner, 0, 0, 140, 120, dc, 0, 0, WIN_R2_COPYPEN);
    EXPECT_EQ(win_dc_write_png(corner, png.c_str()), 0);
    win_dc_destroy(corner);
    std::set<std::pair<int, int>> set;
    for (auto &[xy, rgb] : read_png(png))
        if (rgb != 0xFFFFFF)
            set.insert(xy);
    return set;
}

// Draws the same frame and line on two pages of a printer. The first page uses solid black and the
// second a drawing mode that takes the other path, and the pixel sets show where the two paths
// differ.
TEST_F(Drawing, SolidBlackRulesOnAPrinterGoThroughItsPatternRectangles)
{
    ui_printer_attrs attrs{};
    attrs.mask = UIPRA_OUTPUT;
    std::string pdf = folder.file("rules.pdf");
    // The request points into the characters of pdf, so that string is kept as a named local
    // rather than a temporary.
    attrs.output = ui_string{const_cast<char *>(pdf.c_str()), int32_t(pdf.size()), 0};
    ui_surface *printer = uiprc(context, &attrs);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(uisfdb(context, printer), 0);
    ASSERT_EQ(uiprnp(context), 0);
    ui_band band{};
    ASSERT_EQ(uiprgb(context, &band), 1);
    // The printer has its own palette. The fixture's indices belong to another one, so black and
    // white are added here and their new indices are used.
    ui_palette *colours = uigrgcp(context);
    ui_colour black_colour{}, white_colour{};
    black_colour.mask = white_colour.mask = 0x2;
    white_colour.red = white_colour.green = white_colour.blue = 65535;
    int32_t ink = -1, paper = -1;
    ASSERT_EQ(uicoad(context, colours, &black_colour, &ink), 0);
    ASSERT_EQ(uicoad(context, colours, &white_colour, &paper), 0);
    uigrsf(context, ink);
    ui_gc_attrs native{};
    ui_native_handle handle{1, nullptr};
    native.mask = UIGCA_NATIVE;
    native.native = &handle;
    ASSERT_EQ(uigrg(context, &native), 0);
    auto *dc = static_cast<win_dc *>(handle.handle);
    ASSERT_NE(dc, nullptr);

    // a 4-wide frame becomes four rules centred on its edges; a thin line's rule stops short
    // of the end point the platform line would include
    ui_rect r{100, 100, 20, 10};
    uigrsw(context, 4);
    uiort(context, &r);
    uigrsw(context, 0);
    uiolin(context, 10, 50, 30, 50);
    ui_rect fill{10, 60, 5, 3};
    uiofrt(context, &fill);
    auto rules = inked_pixels(dc, png);
    // With width 4 a rule covers 2 pixels before its edge and 1 after, counting the edge itself:
    // the left one at x = 100 fills 98 to 101 and the right one at x = 120 fills 118 to 121. The
    // hollow is therefore 102 to 117 across and 102 to 107 down.
    auto expected = box(98, 98, 121, 111);
    for (auto p : box(102, 102, 117, 107))
        expected.erase(p);
    // The thin rule from x = 10 to 30 stops at 29, while the filled rectangle below keeps its far
    // edges: 10 + 5 = 15 and 60 + 3 = 63.
    for (auto p : box(10, 50, 29, 50))
        expected.insert(p);
    for (auto p : box(10, 60, 15, 63))
        expected.insert(p);
    EXPECT_EQ(rules, expected);

    // drawing mode 2 (black text from the swapped colours) takes the platform calls
    ASSERT_EQ(uiprnp(context), 0);
    ASSERT_EQ(uiprgb(context, &band), 1);
    uigrsf(context, paper);
    uigrsb(context, ink);
    uigrst(context, 2);
    uigrsw(context, 4);
    uiort(context, &r);
    uigrsw(context, 0);
    uiolin(context, 10, 50, 30, 50);
    auto drawn = inked_pixels(dc, png);
    // The platform pen lies one pixel further right and down than the rules: the left edge fills
    // 99 to 102, matching the pen bounds of width 4, which add 1 before and 2 after. The thin line
    // now includes its end at x = 30.
    expected = box(99, 99, 122, 112);
    for (auto p : box(103, 103, 118, 108))
        expected.erase(p);
    for (auto p : box(10, 50, 30, 50))
        expected.insert(p);
    EXPECT_EQ(drawn, expected);
    ASSERT_EQ(uisfde(context), 0);
    ASSERT_EQ(uiprqj(context, printer), 0);
    uiprd(context, printer);
}
