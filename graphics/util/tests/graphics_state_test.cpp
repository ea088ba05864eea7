// The toolkit's graphics state set from graphic attributes, read back from the toolkit; the
// selection handles and arrow heads drawn on a raster read through ImageMagick.
#include <cmath>
#include <cstring>

#include "toolkit_surface.h"

namespace {

// Entries 0, 1 and 120 have names of their own, so a lookup that lands one off shows up as "p" or
// null. Ten entries and eleven tens fill 0 to 119, "last" is 120, and the closing null is entry
// 121, just past the pattern_count of 121.
const char *const patterns_of_121[] = {
#define TEN "p", "p", "p", "p", "p", "p", "p", "p", "p", "p"
    "transparent", "solid", "p", "p", "p", "p", "p", "p", "p", "p", TEN, TEN, TEN, TEN, TEN, TEN, TEN, TEN, TEN,
    TEN, TEN, "last", nullptr,
#undef TEN
};
// 121 names and the null: a name added or dropped moves "last" away from index 120 and stops the
// build here.
static_assert(sizeof patterns_of_121 / sizeof *patterns_of_121 == 122);

class GraphicsState : public ToolkitSurface {
protected:
    // Attributes name colours by index into this array, but the state read back holds the values,
    // so the tests compare with colours[i] and not with i. The context keeps a pointer to it.
    int32_t colours[2]{};

    void SetUp() override {
        ToolkitSurface::SetUp();
        colours[0] = uigrgb(toolkit); // white
        colours[1] = uigrgf(toolkit); // black
        ctx.colour_values = colours;
        ctx.colour_count = 2;
        ctx.pattern_names = patterns_of_121;
        ctx.pattern_count = 121;
        ctx.arrow_size = 100;
    }
    ui_gc_attrs state() {
        ui_gc_attrs r{};
        // The mask lacks 0x10000, which the text state test sets when it reads text_angle; take no
        // text angle from this record.
        r.mask = 0x4 | 0x8 | 0x10 | 0x80 | 0x100 | 0x200 | 0x800 | 0x1000 | 0x2000;
        // EXPECT, because a fatal ASSERT returns without a value and does not compile in a
        // function that returns a record.
        EXPECT_EQ(uigrg(toolkit, &r), 0);
        return r;
    }
    // Pairs with each state() read, also where the name is not needed, since it passes the record
    // on to uigrf. The name is copied first, so it does not depend on what that call does to the
    // record. A null text becomes an empty string.
    std::string pattern_of(ui_gc_attrs &r) {
        std::string name = r.pattern.text ? std::string(r.pattern.text) : std::string();
        uigrf(toolkit, &r);
        return name;
    }
};

TEST_F(GraphicsState, PatternNamesWrapRoundTheirTable) {
    vg_string name;
    const struct {
        int32_t number;
        // Numbers above 121 wrap by 121: 122 gives entry 1, "solid", and 255 gives 255 - 242 = 13,
        // "p". 121 itself does not wrap to 0 but finds the closing null.
        const char *name;
    } cases[] = {{0, "transparent"}, {1, "solid"}, {120, "last"}, {121, nullptr}, {122, "solid"}, {255, "p"}};
    for (const auto &c : cases) {
        vgpnl(&ctx, c.number, &name);
        EXPECT_EQ(name.length, -1);
        if (c.name)
            EXPECT_STREQ(name.text, c.name) << c.number;
        else
            EXPECT_EQ(name.text, nullptr) << c.number;
    }
}

TEST_F(GraphicsState, EdgeStateFromTheAttributes) {
    // The scales are fractions: 2/1 on both axes turns the line width 100 into 200.
    const vg_view_transform twice{2, 1, 2, 1, 0, 0, 0};
    vgu_graphic_attributes a{};
    a.line_width = 100;
    a.edge_foreground = 1;
    a.edge_background = 0;
    a.edge_pattern = 1;
    // Dash sits in bits 0 to 2, cap in bits 3 and 4, join from bit 5: 3 + 16 + 32 = 51.
    a.line_style = 3 | 2 << 3 | 1 << 5; // dash 8, cap 4, join 2; the toolkit keeps no cap or join
    a.drawing_mode = 2;
    ASSERT_EQ(vgureg(&ctx, &a, nullptr, &twice), 0u);
    ui_gc_attrs r = state();
    EXPECT_EQ(r.foreground, colours[1]);
    EXPECT_EQ(r.background, colours[0]);
    EXPECT_EQ(r.line_width, 200);
    EXPECT_EQ(r.line_style, 8);
    // The modes tested read back as 1 << drawing_mode: 2 gives 4 here, and 3 gives 8 in the next
    // test.
    EXPECT_EQ(r.mode, 4);
    EXPECT_EQ(pattern_of(r), "solid");

    // Pattern 0 draws the edge in its background colour; a dash style the toolkit lacks falls back.
    a.edge_pattern = 0;
    a.line_style = 4 | 0 << 3 | 3 << 5;
    a.line_width = 100000;
    ASSERT_EQ(vgureg(&ctx, &a, nullptr, &identity), 0u);
    r = state();
    // edge_background is still 0 and edge_foreground still 1, so white here shows that the
    // background index was used.
    EXPECT_EQ(r.foreground, colours[0]);
    EXPECT_EQ(r.line_style, 1);
    EXPECT_EQ(r.line_width, 32767) << "capped at the toolkit's 16 bits";
    EXPECT_EQ(pattern_of(r), "transparent");

    // An index beyond the colour table (a stored drawing's own) wraps round it instead of
    // reading past its end: 5 of 2 colours is colour 1.
    a.edge_background = 5;
    ASSERT_EQ(vgureg(&ctx, &a, nullptr, &identity), 0u);
    r = state();
    EXPECT_EQ(r.background, colours[1]);
    pattern_of(r);
}

TEST_F(GraphicsState, KeepingTheDrawingModeLeavesItInEveryState) {
    // Mode 2 is set directly in the toolkit, while the attributes ask for 3, which would read back
    // as 8. Finding 2 after the four setters means that none of them left its own mode behind.
    ASSERT_EQ(uigrst(toolkit, 2), 0);
    ctx.keep_drawing_mode = 1;
    vgu_graphic_attributes a{};
    a.drawing_mode = 3;
    a.fill_pattern = 1;
    EXPECT_EQ(vgureg(&ctx, &a, nullptr, &identity), 0u);
    EXPECT_EQ(vgurfg(&ctx, &a, nullptr, 0), 0u);
    EXPECT_EQ(vguraf(&ctx, &a, 1, nullptr, &identity), 0u);
    EXPECT_EQ(vgurre(&ctx, &a, nullptr, &identity), 0u);
    ui_gc_attrs r = state();
    EXPECT_EQ(r.mode, 2);
    pattern_of(r);
    // The counter-check: with the flag off, the same attributes do change the mode.
    ctx.keep_drawing_mode = 0;
    EXPECT_EQ(vgurfg(&ctx, &a, nullptr, 0), 0u);
    r = state();
    EXPECT_EQ(r.mode, 8);
    pattern_of(r);
}

TEST_F(GraphicsState, FilledArcsTakeTheirArcModeFromThePieFlagsLowByte) {
    vgu_graphic_attributes a{};
    a.fill_foreground = 1;
    a.fill_pattern = 1;
    ASSERT_EQ(vguraf(&ctx, &a, 1, nullptr, &identity), 0u);
    ui_gc_attrs r = state();
    EXPECT_EQ(r.arc_mode, 1);
    EXPECT_EQ(r.foreground, colours[1]);
    pattern_of(r);
    // 0x100 is non-zero as an int but its low byte is 0, so it must give arc mode 2, not the 1
    // that flag 1 gives.
    ASSERT_EQ(vguraf(&ctx, &a, 0x100, nullptr, &identity), 0u);
    r = state();
    EXPECT_EQ(r.arc_mode, 2);
    pattern_of(r);
}

TEST_F(GraphicsState, RubberBandsUseTheContextsIndicesAndFixedStyles) {
    // The expected values fit two triples of foreground, background and pattern: 1, 0, 1 for the
    // edge and 0, 1, 0 for the fill. As they are opposites, taking one for the other shows.
    ctx.rubber_band[0] = 1;
    ctx.rubber_band[1] = 0;
    ctx.rubber_band[2] = 1;
    ctx.rubber_band[3] = 0;
    ctx.rubber_band[4] = 1;
    ctx.rubber_band[5] = 0;
    // Colours and pattern stay 0 here, which would mean white and "transparent", so the black and
    // "solid" edge can only come from the context. The width 30 does carry through.
    vgu_graphic_attributes a{};
    a.line_width = 30;
    a.line_style = 5;
    ASSERT_EQ(vgurre(&ctx, &a, nullptr, &identity), 0u);
    ui_gc_attrs r = state();
    EXPECT_EQ(r.foreground, colours[1]);
    EXPECT_EQ(r.line_width, 30);
    EXPECT_EQ(r.line_style, 1);
    EXPECT_EQ(pattern_of(r), "solid");
    ASSERT_EQ(vgurrf(&ctx, nullptr, &identity), 0u);
    r = state();
    EXPECT_EQ(r.foreground, colours[0]);
    EXPECT_EQ(r.background, colours[1]);
    EXPECT_EQ(pattern_of(r), "transparent");
}

TEST_F(GraphicsState, HandlesStayInsideTheViewAndASecondDrawingRestoresThePicture) {
    shift_to_the_view_limit();
    const vg_point half{2, 2};
    // Handle rectangles reach x + width = 16382, 16383 and 16384: the last is not drawn.
    for (int32_t x : {16360, 16371, 16382}) {
        const vg_point p{x, 16350};
        EXPECT_EQ(vgurpx(&ctx, &p, &half, &identity), 0u);
    }
    const pixel_set ink = inked();
    EXPECT_TRUE(ink.count({16360 - 16340, 10}));
    EXPECT_TRUE(ink.count({16371 - 16340, 10}));
    for (const auto &p : ink)
        EXPECT_LE(p.first, limit_pixel) << p.first << "," << p.second;

    clear();
    const vg_rect r{10, 10, 60, 40};
    EXPECT_EQ(vgurrx(&ctx, &r, &half, &identity), 0u);
    const pixel_set handles = inked();
    // The rectangle spans 10 to 70 across and 10 to 50 down, so its middles are at 40 and 30: four
    // corners, then four side middles.
    for (const auto &corner : {std::pair{10, 10}, {70, 10}, {70, 50}, {10, 50}, {40, 10}, {40, 50}, {10, 30}, {70, 30}})
        EXPECT_TRUE(handles.count(corner)) << corner.first << "," << corner.second;
    // No clear() in between: the same arguments must cancel the first drawing pixel for pixel.
    EXPECT_EQ(vgurrx(&ctx, &r, &half, &identity), 0u);
    EXPECT_TRUE(inked().empty()) << "the handles drawn twice are gone";
}

TEST_F(GraphicsState, ArrowHeadsGrowWithTheLineWidthAndPointAlongTheLine) {
    // Arrow size 100 units, ten to a pixel: width 545 keeps it, 546 doubles it. The wings are 15
    // degrees either side of the line from the tip (pixel 10, 50) towards (90, 50): by libm at
    // (10 + s cos 15, 50 -+ s sin 15) for s of 10 or 20 pixels.
    for (const auto &[width, size] : {std::pair{0, 100}, {545, 100}, {546, 200}}) {
        const vg_view_transform tenth{1, 10, 1, 10, 0, 0, 0};
        const vg_point tip_units{100, 500}, other_units{900, 500};
        clear();
        ASSERT_EQ(vguraw(&ctx, &tip_units, &other_units, &tenth, width), 0u);
        const pixel_set ink = inked();
        // The right edge is expected at about 19.7 for size 100 and 29.3 for 200, too far apart
        // for the 1.5 tolerance to confuse them.
        const double reach = size / 10.0 * std::cos(M_PI / 12), spread = size / 10.0 * std::sin(M_PI / 12);
        // With no ink these start values leave right at 0 and bottom - top at -100, so an empty
        // picture fails both checks.
        int right = 0, top = 100, bottom = 0;
        for (const auto &[x, y] : ink) {
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        EXPECT_NEAR(right, 10 + reach, 1.5) << width;
        EXPECT_NEAR(bottom - top, 2 * spread, 2.5) << width;
        EXPECT_TRUE(ink.count({10, 50})) << "the tip";
    }
}

} // namespace

TEST_F(GraphicsState, TextStateTurnsTheOtherWayInAMirroredContext) {
    vgu_graphic_attributes a{};
    a.fill_background = 1;
    a.fill_pattern = 0;   // the text's own pattern is not used: text is solid
    a.rotation = 900;
    a.drawing_mode = 2;
    const vgu_mirror mirror{2, 200, 1};
    // The cast gives both elements the same type; with a bare nullptr the list's element type
    // could not be deduced.
    for (const vgu_mirror *m : {static_cast<const vgu_mirror *>(nullptr), &mirror}) {
        ctx.mirror = m;
        // The text colour goes in as a value, while the background is still looked up through the
        // index in fill_background.
        ASSERT_EQ(vgurtg(&ctx, &a, colours[0], nullptr, 0), 0u);
        ui_gc_attrs r{};
        r.mask = 0x4 | 0x8 | 0x10 | 0x80 | 0x10000;
        ASSERT_EQ(uigrg(toolkit, &r), 0);
        EXPECT_EQ(r.foreground, colours[0]);
        EXPECT_EQ(r.background, colours[1]);
        EXPECT_EQ(r.mode, 4);
        EXPECT_EQ(r.text_angle, m ? -900 : 900);
        EXPECT_EQ(pattern_of(r), "solid");
    }
    // The context outlives this test's local mirror, so it must not keep its address.
    ctx.mirror = nullptr;
}
