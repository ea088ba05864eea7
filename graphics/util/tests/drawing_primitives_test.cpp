// Drawing primitives on a recording surface: what reaches the toolkit at the edges of the
// view space, with mirroring, and for lines and polygons that have to be clipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hasquel.h"

namespace {

// Records every toolkit drawing call as a line of text.
struct recording_surface {
    // Kept in call order and compared as exact text, so a missing, extra or reordered toolkit call
    // fails a test.
    std::vector<std::string> calls;
    // The answer to the table's line width query; tests change it to see how styled lines and
    // frames adapt.
    int16_t width = 1;
    int live = 0;

    // Undoes the cast made in SetUp. It holds only while ctx.toolkit points at a
    // recording_surface, since no real toolkit context exists here.
    static recording_surface &of(ut_context *toolkit) { return *reinterpret_cast<recording_surface *>(toolkit); }
    // Each point gets a leading space, so a search for " 16383,0" cannot match inside "-16383,0".
    static std::string points(const vg_view_point *p, int32_t n) {
        std::string s;
        for (int32_t i = 0; i < n; ++i)
            s += " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
        return s;
    }
    static std::string rect(const int16_t r[4]) {
        return " " + std::to_string(r[0]) + "," + std::to_string(r[1]) + " " + std::to_string(r[2]) + "x" +
               std::to_string(r[3]);
    }
    // The six values are start angle, end angle, then x, y, width and height, which is why the
    // rectangle begins at a + 2.
    static std::string arc(const int16_t a[6]) {
        return " " + std::to_string(a[0]) + ".." + std::to_string(a[1]) + rect(a + 2);
    }
    // The entries are matched to members by position alone. Polyline, polygon and filled polygon
    // share one signature, so exchanging them would still compile and record calls under the wrong
    // name.
    static const vgu_toolkit_drawing table;
};

// Defined outside the class: its lambdas use the class, complete only here.
const vgu_toolkit_drawing recording_surface::table = {
    [](ut_context *t, int16_t x, int16_t y) { of(t).calls.push_back("point " + std::to_string(x) + "," + std::to_string(y)); },
    [](ut_context *t, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        of(t).calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) +
                              "," + std::to_string(y2));
    },
    [](ut_context *t, uint32_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t w, int32_t style) {
        of(t).calls.push_back("styled " + std::to_string(flags) + " " + std::to_string(x1) + "," + std::to_string(y1) +
                              " " + std::to_string(x2) + "," + std::to_string(y2) + " width " + std::to_string(w) +
                              " style " + std::to_string(style));
    },
    [](ut_context *t, const vg_view_point *p, int32_t n) { of(t).calls.push_back("polyline" + points(p, n)); },
    [](ut_context *t, const vg_view_point *p, int32_t n) { of(t).calls.push_back("polygon" + points(p, n)); },
    [](ut_context *t, const vg_view_point *p, int32_t n) { of(t).calls.push_back("filled polygon" + points(p, n)); },
    [](ut_context *t, const int16_t r[4]) { of(t).calls.push_back("rectangle" + rect(r)); },
    [](ut_context *t, const int16_t r[4]) { of(t).calls.push_back("filled rectangle" + rect(r)); },
    [](ut_context *t) { return of(t).width; },
    [](ut_context *t, const int16_t r[4], int16_t rx, int16_t ry) {
        of(t).calls.push_back("rounded" + rect(r) + " radii " + std::to_string(rx) + "," + std::to_string(ry));
    },
    [](ut_context *t, const int16_t r[4], int16_t rx, int16_t ry) {
        of(t).calls.push_back("filled rounded" + rect(r) + " radii " + std::to_string(rx) + "," +
                              std::to_string(ry));
    },
    [](ut_context *t, const int16_t a[6]) { of(t).calls.push_back("arc" + arc(a)); },
    [](ut_context *t, const int16_t a[6]) { of(t).calls.push_back("filled arc" + arc(a)); },
    [](ut_context *t, uint32_t flags, const int16_t r[4], int16_t w, int32_t style) {
        of(t).calls.push_back("frame " + std::to_string(flags) + rect(r) + " width " + std::to_string(w) +
                              " style " + std::to_string(style));
    },
    [](ut_context *t, const char *const *texts, const int32_t *, ui_font *const *, int32_t n, int16_t x, int16_t y,
       int32_t flags) {
        // The length and font arrays are ignored, so the runs must be null-terminated and the
        // fonts may be null.
        std::string s = "text";
        for (int32_t i = 0; i < n; ++i)
            s += std::string(" ") + texts[i];
        of(t).calls.push_back(s + " at " + std::to_string(x) + "," + std::to_string(y) + " flags " +
                              std::to_string(flags));
    },
};

class DrawingPrimitives : public ::testing::Test {
protected:
    recording_surface surface;
    // Over a width of 1000, a point at x becomes 999 - x, while a box becomes 1000 - x - width.
    // Tests switch mirroring on by pointing ctx.mirror here.
    vgu_mirror mirror{2, 1000, 1};
    graphics_context ctx{};
    // The first two pairs are the x and y scale as ratios, so 1, 2 halves a coordinate; the last
    // two values are the x and y offsets.
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};

    void SetUp() override {
        ctx.toolkit = reinterpret_cast<ut_context *>(&surface);
        ctx.drawing = &recording_surface::table;
        ctx.default_line_width = 113;
        ctx.units_per_inch_x = ctx.units_per_inch_y = 8192;
        // Both memory entries get this pointer back as their user argument and count outstanding
        // blocks in it.
        ctx.user_data = &surface;
        ctx.allocate = [](void *user, void **result, size_t size) -> uint32_t {
            *result = std::malloc(size);
            ++static_cast<recording_surface *>(user)->live;
            return 0;
        };
        ctx.release = [](void *user, void *block) {
            --static_cast<recording_surface *>(user)->live;
            std::free(block);
        };
    }
    void TearDown() override { EXPECT_EQ(surface.live, 0) << "every point list and array is given back"; }
    using calls = std::vector<std::string>;
};

TEST_F(DrawingPrimitives, PointsAtTheViewLimitsAndMirrored) {
    // A point outside the range is dropped without an error: 16384 is one too far right and -16385
    // lies above the top limit, yet both calls return 0.
    EXPECT_EQ(vguipt(&ctx, 16384, 5, &identity), 0u);
    EXPECT_EQ(vguipt(&ctx, 16383, 5, &identity), 0u);
    EXPECT_EQ(vguipt(&ctx, 3, -16385, &identity), 0u);
    ctx.mirror = &mirror;
    EXPECT_EQ(vguipt(&ctx, 0, 7, &identity), 0u);
    // With the flags cleared, a mirror that is still attached has no effect, so 0 stays 0.
    mirror.flags = 0;
    EXPECT_EQ(vguipt(&ctx, 0, 7, &identity), 0u);
    EXPECT_EQ(surface.calls, (calls{"point 16383,5", "point 999,7", "point 0,7"}));
}

TEST_F(DrawingPrimitives, RectanglesAreMirroredAndClampedNotClipped) {
    const vg_rect r{0, 0, 10, 10}, huge{-20000, 0, 40000, 10};
    ctx.mirror = &mirror;
    EXPECT_EQ(vguirt(&ctx, &r, &identity), 0u);
    ctx.mirror = nullptr;
    // Both sides are pulled in: the left goes from -20000 to -16383, and a width of 32765 puts the
    // right at 16382, not the 16383 that points and lines can reach.
    EXPECT_EQ(vguifr(&ctx, &huge, &identity), 0u);
    EXPECT_EQ(vguirt(&ctx, nullptr, &identity), VG_MISSING_RECTANGLE);
    EXPECT_EQ(surface.calls, (calls{"rectangle 990,0 10x10", "filled rectangle -16383,0 32765x10"}));
}

TEST_F(DrawingPrimitives, LinesAreClippedToTheViewSpace) {
    EXPECT_EQ(vguiln(&ctx, -20000, 100, 20000, 100, &identity), 0u);
    // Unlike a point out of range, a line wholly outside reports that nothing was drawn.
    EXPECT_EQ(vguiln(&ctx, 20000, 0, 30000, 5000, &identity), VG_NOTHING_TO_DRAW);
    // Style 8 is recorded as 1 and style 16 as 2. The toolkit's width of 1 is raised to 2 here,
    // while the 3 set below is used as it is.
    EXPECT_EQ(vguidl(&ctx, 10, 0, 10, 50, 8, &identity), 0u);
    surface.width = 3;
    EXPECT_EQ(vguidl(&ctx, 0, 20, 50, 20, 16, &identity), 0u);
    // This line slants, so it goes out as a plain line although a style was given; only the
    // upright and level ones above are styled. Its ends are exchanged, 50,20 coming first.
    EXPECT_EQ(vguidl(&ctx, 0, 0, 50, 20, 8, &identity), 0u);
    // Two units of the drawing to one of the view, mirrored: the right to left order stays.
    const vg_view_transform half{1, 2, 1, 2, 0, 0, 0};
    ctx.mirror = &mirror;
    // 200 halves to 100 and mirrors to 899, while 0 mirrors to 999. The far end is still sent
    // first, which now reads left to right.
    EXPECT_EQ(vguiln(&ctx, 0, 0, 200, 0, &half), 0u);
    EXPECT_EQ(surface.calls, (calls{"line -16384,100 16383,100", "styled 7 10,50 10,0 width 2 style 1",
                                    "styled 7 50,20 0,20 width 3 style 2", "line 50,20 0,0", "line 899,0 999,0"}));
}

TEST_F(DrawingPrimitives, PolygonsInRangeGoStraightThrough) {
    const vg_point tri[] = {{0, 0}, {100, 0}, {0, 100}};
    EXPECT_EQ(vguipg(&ctx, tri, 3, nullptr, &identity), 0u);
    EXPECT_EQ(vguipl(&ctx, tri, 2, nullptr, &identity), 0u);
    // No points means no toolkit call, and that counts as success.
    EXPECT_EQ(vguifp(&ctx, tri, 0, nullptr, &identity), 0u);
    EXPECT_EQ(surface.calls, (calls{"polygon 0,0 100,0 0,100", "polyline 0,0 100,0"}));
}

TEST_F(DrawingPrimitives, PolygonsBeyondTheViewAreClippedEdgeByEdgeWithTheClosingEdge) {
    // The long edge passes the corner (16383, 16383) outside, and only the closing edge brings
    // back the left side.
    const vg_point tri[] = {{0, 0}, {40000, 0}, {0, 40000}};
    // The long edge runs along x + y = 40000, and the view corner sums to only 32766, so the
    // corner lies inside the triangle and has to be added as a vertex.
    EXPECT_EQ(vguifp(&ctx, tri, 3, nullptr, &identity), 0u);
    // A polygon wholly beyond one corner becomes that corner, once.
    const vg_point far[] = {{20000, 20000}, {30000, 20000}, {30000, 30000}, {20000, 30000}};
    // All four vertices are pulled to 16383,16383, and the repeats are dropped.
    EXPECT_EQ(vguipg(&ctx, far, 4, nullptr, &identity), 0u);
    // The caller's bounds decide the path: in range by them, the points go through as they are.
    const vg_point near[] = {{0, 0}, {10, 0}, {10, 10}};
    const vg_rect beyond{0, 0, 20000, 10};
    // These bounds reach 20000 although the points stay within 0 to 10; the outline still comes
    // out unchanged.
    EXPECT_EQ(vguipg(&ctx, near, 3, &beyond, &identity), 0u);
    EXPECT_EQ(surface.calls, (calls{"filled polygon 0,0 16383,0 16383,16383 0,16383", "polygon 16383,16383",
                                    "polygon 0,0 10,0 10,10"}));
}

TEST_F(DrawingPrimitives, FramesTakeTheToolkitLineWidthAndTheirStyleCode) {
    const vg_rect r{10, 20, 30, 40};
    // The frame grows outwards by half its line width: width 2 moves 10,20 to 9,19 and adds 2 to
    // each side.
    EXPECT_EQ(vguifm(&ctx, &r, 8, &identity), 0u);
    surface.width = 5;
    // A toolkit width of 5 becomes the even 4, so the frame grows by 2 on each side, from 30x40 to
    // 34x44.
    EXPECT_EQ(vguifm(&ctx, &r, 32, &identity), 0u);
    // Style 9 matches no known style and is sent as 0, but the frame is still drawn.
    EXPECT_EQ(vguifm(&ctx, &r, 9, &identity), 0u);
    // A missing rectangle is quietly accepted here, whereas vguirt and vguiro return
    // VG_MISSING_RECTANGLE.
    EXPECT_EQ(vguifm(&ctx, nullptr, 8, &identity), 0u);
    EXPECT_EQ(surface.calls, (calls{"frame 15 9,19 32x42 width 2 style 1", "frame 15 8,18 34x44 width 4 style 4",
                                    "frame 15 8,18 34x44 width 4 style 0"}));
}

TEST_F(DrawingPrimitives, RoundedRectanglesKeepARadiusOfHalfTheSideAndLoseOneBeyond) {
    const vg_rect r{0, 0, 20, 10};
    // Half of 20x10 is exactly 10,5, which is kept; 11,6 is one past it on both axes and also
    // arrives as 10,5.
    const vg_point half{10, 5}, beyond{11, 6};
    // The offset moves the corner to 100,200 and leaves size and radii alone.
    const vg_view_transform moved{1, 1, 1, 1, 0, 100, 200};
    EXPECT_EQ(vguiro(&ctx, &r, &half, &moved), 0u);
    EXPECT_EQ(vguifo(&ctx, &r, &beyond, &identity), 0u);
    ctx.mirror = &mirror;
    EXPECT_EQ(vguiro(&ctx, &r, &half, &identity), 0u);
    EXPECT_EQ(vguiro(&ctx, nullptr, &half, &identity), VG_MISSING_RECTANGLE);
    EXPECT_EQ(surface.calls, (calls{"rounded 100,200 20x10 radii 10,5", "filled rounded 0,0 20x10 radii 10,5",
                                    "rounded 980,0 20x10 radii 10,5"}));
}

TEST_F(DrawingPrimitives, RoundedRectanglesBeyondTheViewBecomeClippedPolygons) {
    // The right side would be at 17000, past 16383. A plain rectangle would be clamped, but here
    // the rounded outline is turned into points and clipped.
    const vg_rect r{16000, 0, 1000, 1000};
    const vg_point radii{200, 200};
    EXPECT_EQ(vguifo(&ctx, &r, &radii, &identity), 0u);
    ASSERT_EQ(surface.calls.size(), 1u);
    EXPECT_EQ(surface.calls[0].rfind("filled polygon ", 0), 0u) << surface.calls[0];
    // The straight top side runs from x 16200 to 16800 at y 0, so cutting it at the view edge must
    // leave the point 16383,0. The other points depend on the curve's step and are not compared.
    EXPECT_NE(surface.calls[0].find(" 16383,0"), std::string::npos) << "cut at the view edge: " << surface.calls[0];
}

TEST_F(DrawingPrimitives, ArcsInRangeGoToTheToolkitMirroredByAngle) {
    // Angles count 64 to the degree, so 5760 is 90 degrees.
    const vg_arc arc{{0, 0, 100, 50}, 0, 5760};
    EXPECT_EQ(vguiar(&ctx, &arc, &identity), 0u);
    ctx.mirror = &mirror;
    // Each angle a becomes 11520 - a; exchanging start and end keeps the sweep at 90 degrees
    // instead of turning it into the remaining 270.
    EXPECT_EQ(vguifa(&ctx, &arc, &identity), 0u);
    // Mirrored, 0..90 degrees becomes 90..180, start and end exchanged.
    EXPECT_EQ(surface.calls, (calls{"arc 0..5760 0,0 100x50", "filled arc 5760..11520 900,0 100x50"}));
}

TEST_F(DrawingPrimitives, ArcsBeyondTheViewAreDrawnAsPolygons) {
    // 45 to 135 degrees of an ellipse centred on (20000, 500), beyond the view's right edge;
    // the arc's ends are (34142, 853) and (5858, 853).
    const vg_arc arc{{0, 0, 40000, 1000}, 2880, 8640};
    EXPECT_EQ(vguiar(&ctx, &arc, &identity), 0u);
    // The flag decides how the filled arc is closed: 1 runs through the centre, 0 joins the two
    // ends directly. The outline call above stays an open polyline.
    ctx.pie_flag = 1;
    EXPECT_EQ(vguifa(&ctx, &arc, &identity), 0u);
    ctx.pie_flag = 0;
    EXPECT_EQ(vguifa(&ctx, &arc, &identity), 0u);
    ASSERT_EQ(surface.calls.size(), 3u);
    EXPECT_EQ(surface.calls[0].rfind("polyline ", 0), 0u);
    EXPECT_EQ(surface.calls[1].rfind("filled polygon ", 0), 0u);
    EXPECT_EQ(surface.calls[2].rfind("filled polygon ", 0), 0u);
    // The pie's edge back from the centre meets the view edge near y 590; the chord stays at
    // y 853 and below.
    EXPECT_NE(surface.calls[1].find(" 16383,5"), std::string::npos) << surface.calls[1];
    EXPECT_EQ(surface.calls[2].find(" 16383,5"), std::string::npos) << surface.calls[2];
}

TEST_F(DrawingPrimitives, TextIsDrawnOnlyWhileItsBoxStaysInTheTextRange) {
    const char *runs[] = {"ab", "cd"};
    const int32_t words[] = {2, 2};
    ui_font *fonts[] = {nullptr, nullptr};
    // The boxes end at 20000 and 24575. The first is drawn, so text may go beyond the 16383 that
    // bounds points and lines; the second is dropped, still with status 0.
    const vg_rect near{19000, 0, 1000, 100}, far{19000, 0, 5575, 100};
    EXPECT_EQ(vguitx(&ctx, runs, words, fonts, 2, 19000, 80, 3, &near, 0, &identity), 0u);
    EXPECT_EQ(vguitx(&ctx, runs, words, fonts, 2, 19000, 80, 3, &far, 0, &identity), 0u);
    // Turned a quarter about its centre, the wide box stands upright and fits.
    EXPECT_EQ(vguitx(&ctx, runs, words, fonts, 1, 19000, 80, 0, &far, 5760, &identity), 0u);
    ctx.mirror = &mirror;
    const vg_rect box{0, 0, 10, 10};
    // The text position 10 mirrors to 990, which is 1000 - 10 and not the 989 that a point would
    // get.
    EXPECT_EQ(vguitx(&ctx, runs, words, fonts, 1, 10, 5, 0, &box, 0, &identity), 0u);
    EXPECT_EQ(surface.calls, (calls{"text ab cd at 19000,80 flags 3", "text ab at 19000,80 flags 0",
                                    "text ab at 990,5 flags 0"}));
}

} // namespace
