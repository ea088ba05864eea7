// Regions: the four combinations against a pixel-by-pixel model, the banded form that makes
// equal regions compare equal, and drawing clipped to a region read back through ImageMagick.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "png_pixels.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "win_region.h"

namespace {

using pixels = std::set<std::pair<int, int>>;

// Each rectangle is half-open, so right and bottom are not part of it. Inserting a pixel that is
// already in the set returns false in second, so this helper also fails the calling test when two
// rectangles of one region overlap.
pixels pixels_of(const win_region *region)
{
    pixels set;
    for (int i = 0; i < win_region_rect_count(region); ++i) {
        int l, t, r, b;
        win_region_rect(region, i, &l, &t, &r, &b);
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                EXPECT_TRUE(set.insert({x, y}).second) << "rectangles overlap at " << x << "," << y;
    }
    return set;
}

TEST(Regions, CombinationsMatchThePixelSets)
{
    // The fixed seed repeats the same rounds on each run, so a round number in a failure message
    // can be reproduced.
    std::mt19937 random(21);
    // The farthest right or bottom edge is 24 + 24 / 2 = 36, which stays inside the 40 by 40 grid
    // of the model below. A wider range needs a larger grid.
    std::uniform_int_distribution<int> coordinate(0, 24);
    // Taken before any region of this test exists; the comparison at the end then catches a region
    // that was not deleted.
    size_t before = win_region_count();
    for (int round = 0; round < 200; ++round) {
        win_region *a = win_region_create(0, 0, 0, 0), *b = win_region_create(0, 0, 0, 0);
        win_region *piece = win_region_create(0, 0, 0, 0);
        for (win_region *target : {a, b})
            for (int n = 0; n < 3; ++n) {
                int x0 = coordinate(random), y0 = coordinate(random);
                // The width and height are 0 to 12. A zero makes the piece empty, so some operands
                // get fewer than three rectangles.
                win_region_set_rect(piece, x0, y0, x0 + coordinate(random) / 2, y0 + coordinate(random) / 2);
                // The target is both destination and first operand, so the combination must work
                // in place while it gathers the pieces.
                win_region_combine(target, target, piece, WIN_RGN_OR);
            }
        pixels pa = pixels_of(a), pb = pixels_of(b);
        for (int mode : {WIN_RGN_AND, WIN_RGN_OR, WIN_RGN_XOR, WIN_RGN_DIFF}) {
            pixels expected;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    bool in_a = pa.count({x, y}), in_b = pb.count({x, y});
                    // The last arm is WIN_RGN_DIFF: pixels of a that are not in b. It is not
                    // symmetric, unlike the other three.
                    bool in = mode == WIN_RGN_AND ? in_a && in_b : mode == WIN_RGN_OR ? in_a || in_b
                            : mode == WIN_RGN_XOR ? in_a != in_b : in_a && !in_b;
                    if (in)
                        expected.insert({x, y});
                }
            // The result is a separate region, so a and b stay as they were for the next mode.
            win_region *result = win_region_create(0, 0, 0, 0);
            int kind = win_region_combine(result, a, b, mode);
            EXPECT_EQ(pixels_of(result), expected) << "round " << round << " mode " << mode;
            // Emptiness is judged by the model, but one rectangle or several by the result itself,
            // since the pixel set does not say how many rectangles it takes.
            EXPECT_EQ(kind, expected.empty() ? WIN_NULLREGION
                            : win_region_rect_count(result) == 1 ? WIN_SIMPLEREGION : WIN_COMPLEXREGION);
            for (const auto &[x, y] : expected)
                ASSERT_TRUE(win_region_contains(result, x, y));
            win_region_delete(result);
        }
        win_region_delete(piece);
        win_region_delete(a);
        win_region_delete(b);
    }
    EXPECT_EQ(win_region_count(), before);
}

// Damage and clips are mostly one rectangle or none: every combination of two such operands,
// apart, touching, overlapping, nested, equal or empty, against the pixel model.
TEST(Regions, OneRectangleOrNoneCombineAsThePixelSets)
{
    struct box { int left, top, right, bottom; };
    // Against {2, 2, 10, 8} the others are its equal, nested (4,3), touching at x = 10 and at y =
    // 8, overlapping at a corner (6,5), enclosing (1,1), sharing its columns (2,0) and apart
    // (12,12). The last box has height but no width, so it is empty without being all zeros.
    const box boxes[] = {
        {0, 0, 0, 0},     {2, 2, 10, 8},  {2, 2, 10, 8},  {4, 3, 7, 6},   {10, 2, 14, 8}, {0, 8, 12, 11},
        {6, 5, 15, 12},   {1, 1, 12, 9},  {2, 0, 10, 3},  {12, 12, 14, 14}, {2, 2, 2, 8},
    };
    // Both loops run over the whole table, so each pair is met in both orders, which matters for
    // WIN_RGN_DIFF, and each box also meets itself.
    for (const box &p : boxes)
        for (const box &q : boxes) {
            win_region *a = win_region_create(p.left, p.top, p.right, p.bottom);
            win_region *b = win_region_create(q.left, q.top, q.right, q.bottom);
            const pixels pa = pixels_of(a), pb = pixels_of(b);
            for (int mode : {WIN_RGN_AND, WIN_RGN_OR, WIN_RGN_XOR, WIN_RGN_DIFF}) {
                pixels expected;
                // The largest edge in the table is 15, so a 16 by 16 grid covers each operand. A
                // box reaching past 16 would need a larger one.
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) {
                        const bool in_a = pa.count({x, y}), in_b = pb.count({x, y});
                        if (mode == WIN_RGN_AND ? in_a && in_b : mode == WIN_RGN_OR ? in_a || in_b
                            : mode == WIN_RGN_XOR ? in_a != in_b : in_a && !in_b)
                            expected.insert({x, y});
                    }
                win_region *result = win_region_create(0, 0, 0, 0);
                const int kind = win_region_combine(result, a, b, mode);
                const std::string what = std::to_string(p.left) + "," + std::to_string(p.top) + " " +
                                         std::to_string(q.left) + "," + std::to_string(q.top) + " mode " +
                                         std::to_string(mode);
                EXPECT_EQ(pixels_of(result), expected) << what;
                EXPECT_EQ(kind, expected.empty() ? WIN_NULLREGION
                                : win_region_rect_count(result) == 1 ? WIN_SIMPLEREGION : WIN_COMPLEXREGION)
                    << what;
                // The same pixels as the result built rectangle by rectangle: the same form.
                win_region *rebuilt = win_region_create(0, 0, 0, 0), *piece = win_region_create(0, 0, 0, 0);
                // The set is ordered by x and then y, so the region grows column by column, across
                // the bands it must end up with. With no expected pixels the loop does nothing,
                // and the result must equal a freshly made empty region.
                for (const auto &[x, y] : expected) {
                    win_region_set_rect(piece, x, y, x + 1, y + 1);
                    win_region_combine(rebuilt, rebuilt, piece, WIN_RGN_OR);
                }
                EXPECT_TRUE(win_region_equal(result, rebuilt)) << what;
                win_region_delete(piece);
                win_region_delete(rebuilt);
                win_region_delete(result);
            }
            win_region_delete(a);
            win_region_delete(b);
        }
}

TEST(Regions, SamePixelsMakeEqualRegionsWhateverTheirHistory)
{
    // a 10 x 10 square made as two halves, and as a ring plus its hole
    win_region *halves = win_region_create(0, 0, 5, 10);
    win_region *right = win_region_create(5, 0, 10, 10);
    // The halves share the edge x = 5 and have the same rows, so the union must merge into one
    // rectangle rather than keep two side by side.
    EXPECT_EQ(win_region_combine(halves, halves, right, WIN_RGN_OR), WIN_SIMPLEREGION);
    win_region *ring = win_region_create(0, 0, 10, 10);
    win_region *hole = win_region_create(3, 3, 7, 7);
    EXPECT_EQ(win_region_combine(ring, ring, hole, WIN_RGN_DIFF), WIN_COMPLEXREGION);
    EXPECT_EQ(win_region_rect_count(ring), 4);   // a band above, two spans beside the hole, a band below
    int l, t, r, b;
    // The box covers the outer bounds only, so the hole does not change it; the return value still
    // tells that the region is complex.
    EXPECT_EQ(win_region_box(ring, &l, &t, &r, &b), WIN_COMPLEXREGION);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({0, 0, 10, 10}));
    EXPECT_FALSE(win_region_contains(ring, 5, 5));
    // Ring and hole have no pixel in common, so XOR acts as a union here and fills the square
    // again.
    EXPECT_EQ(win_region_combine(ring, ring, hole, WIN_RGN_XOR), WIN_SIMPLEREGION);
    EXPECT_TRUE(win_region_equal(ring, halves));
    // The offset moves the region itself: 3 + 10 = 13 and 7 + 10 = 17. It now lies clear of the
    // square, which makes the AND below empty.
    win_region_offset(hole, 10, 10);
    EXPECT_EQ(win_region_box(hole, &l, &t, &r, &b), WIN_SIMPLEREGION);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({13, 13, 17, 17}));
    EXPECT_EQ(win_region_combine(ring, ring, hole, WIN_RGN_AND), WIN_NULLREGION);
    EXPECT_EQ(win_region_combine(ring, ring, nullptr, 9), WIN_REGION_ERROR);
    // A copy takes its pixels from the first operand alone, so the second may be null. The ring,
    // emptied by the AND above, is a plain square again.
    EXPECT_EQ(win_region_combine(ring, halves, nullptr, WIN_RGN_COPY), WIN_SIMPLEREGION);
    for (win_region *region : {halves, right, ring, hole})
        win_region_delete(region);
}

TEST(Regions, SolidFillsCombineThroughTheRasterOperationOnlyInsideTheClip)
{
    struct Case {
        int rop;
        uint32_t (*expected)(uint32_t ground, uint32_t brush);
    };
    // The colours give five different results, so no operation can pass for another. XOR gives
    // 0x3C9669; its complement is 0xFFC36996 in 32 bits, and the mask cuts it to the 24-bit colour
    // 0xC36996.
    const Case cases[] = {
        {WIN_R2_COPYPEN, [](uint32_t, uint32_t b) { return b; }},
        {WIN_R2_XORPEN, [](uint32_t g, uint32_t b) { return g ^ b; }},
        {WIN_R2_NOTXORPEN, [](uint32_t g, uint32_t b) { return ~(g ^ b) & 0xFFFFFF; }},
        {WIN_R2_MASKPEN, [](uint32_t g, uint32_t b) { return g & b; }},
        {WIN_R2_MERGEPEN, [](uint32_t g, uint32_t b) { return g | b; }},
    };
    const uint32_t ground = 0x3366CC, brush = 0x0FF0A5;
    win_region *clip = win_region_create(2, 2, 12, 6);
    win_region *second = win_region_create(8, 6, 16, 14);
    // The two rectangles meet at y = 6 and share columns 8 to 11, which makes a stepped clip.
    win_region_combine(clip, clip, second, WIN_RGN_OR);
    for (const Case &c : cases) {
        win_dc *dc = win_dc_create(20, 16);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        // The ground is painted before the origin, clip and raster operation are set, so it covers
        // the whole raster unchanged. Setting any of them earlier would spoil the known
        // background.
        win_dc_set_brush_solid(dc, ground);
        win_dc_rectangle(dc, 0, 0, 20, 16);
        win_dc_set_viewport_origin(dc, 1, 1);
        win_dc_select_clip_region(dc, clip);
        win_dc_set_rop2(dc, c.rop);
        win_dc_set_brush_solid(dc, brush);
        win_dc_rectangle(dc, 3, 1, 14, 11);  // device 4..15 by 2..12
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                // The clip is in device pixels and so are x and y here, while win_dc_get_pixel
                // takes logical ones. Device (4, 2) is therefore read as logical (3, 1), the
                // corner of the rectangle drawn above.
                const bool filled = win_region_contains(clip, x, y) && x >= 4 && x < 15 && y >= 2 && y < 12;
                ASSERT_EQ(win_dc_get_pixel(dc, x - 1, y - 1), filled ? c.expected(ground, brush) : ground)
                    << c.rop << " at " << x << "," << y;
            }
        win_dc_destroy(dc);
    }
    win_region_delete(clip);
    win_region_delete(second);
}

TEST(Regions, DrawingStaysInsideTheClipRegion)
{
    // Clip: an L made of two rectangles, less a square notch, with the viewport moved so the
    // region (device pixels) and the shapes (logical) differ.
    win_region *clip = win_region_create(2, 2, 30, 10);
    win_region *leg = win_region_create(2, 10, 10, 28);
    win_region *notch = win_region_create(4, 4, 8, 8);
    win_region_combine(clip, clip, leg, WIN_RGN_OR);
    win_region_combine(clip, clip, notch, WIN_RGN_DIFF);
    win_dc *dc = win_dc_create(32, 30);
    win_dc_set_viewport_origin(dc, 1, 1);
    EXPECT_EQ(win_dc_select_clip_region(dc, clip), WIN_COMPLEXREGION);
    // Colours given to the context hold red in the low byte, while the pixels read from the PNG
    // hold it in the high byte. This red pen reads back as 0xFF0000 and the blue brush as
    // 0x0000FF.
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x0000FF);
    win_dc_set_brush_solid(dc, 0xFF0000);
    // With the origin at 1, 1 this is device 0..32 by 0..30. Its red outline falls on the raster's
    // edge, outside the clip, so the expected colours below leave it out.
    win_dc_rectangle(dc, -1, -1, 31, 29);     // fills the whole raster
    win_dc_move_to(dc, -1, 25);
    // Logical row 25 is device row 26, where only the leg, columns 2 to 9, lies inside the clip.
    win_dc_line_to(dc, 31, 25);               // a red pen line across the leg and outside it
    win_dc_set_pixel(dc, 5, 5, 0x00FF00);     // inside the notch: dropped
    TemporaryFolder folder{"regions"};
    std::string png = folder.file("clip.png");
    ASSERT_EQ(win_dc_write_png(dc, png.c_str()), 0);
    auto read = read_png(png);
    ASSERT_EQ(read.size(), 32u * 30u);
    for (const auto &[xy, rgb] : read) {
        auto [x, y] = xy;
        // The clip test comes first because row 26 also runs outside the leg, where the white
        // background must remain.
        uint32_t expected = !win_region_contains(clip, x, y) ? 0xFFFFFF : y == 26 ? 0xFF0000 : 0x0000FF;
        ASSERT_EQ(rgb, expected) << x << "," << y;
    }
    // the clip as the context reports it, and a null region giving the whole raster back
    win_region *got = win_region_create(0, 0, 0, 0);
    win_dc_get_clip_region(dc, got);
    EXPECT_TRUE(win_region_equal(got, clip));
    int l, t, r, b;
    win_dc_clip_box(dc, &l, &t, &r, &b);
    // The clip box comes back in logical units: the device bounds 2, 2, 30, 28 less the origin of
    // 1. The region fetched above is in device pixels and needs no shift.
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 1, 29, 27}));
    EXPECT_EQ(win_dc_select_clip_region(dc, nullptr), WIN_SIMPLEREGION);
    win_region *outside = win_region_create(40, 40, 50, 50);
    // The region is not empty itself but lies wholly beyond the 32 by 30 raster, so the kind
    // reported is that of the part that can be drawn on.
    EXPECT_EQ(win_dc_select_clip_region(dc, outside), WIN_NULLREGION);
    win_dc_destroy(dc);
    for (win_region *region : {clip, leg, notch, got, outside})
        win_region_delete(region);
}

}  // namespace
