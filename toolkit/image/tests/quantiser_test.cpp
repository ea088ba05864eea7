// The colour quantiser as a sink of a copy: histogram bins, the palette methods and the
// description calls.
#include "image_internal.h"
#include "memory_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

using memimg::Image;
using memimg::Source;

namespace {

// Pushes small in-memory images through the colour quantiser and checks the palettes it reports. A
// Layer starts the image layer on a context of its own and takes both down at the end of the test.
// The common path is quantise(): it creates the quantiser sink, copies a memory source into it,
// then asks for the palette the copy produced. greyLevels() builds images with chosen pixel counts
// and grey16() gives the matching expected colours. The tests of descriptions and of result
// lifetime call the sink directly, because they look at its state between those steps.
struct Layer {
    ut_context *cx = utcnc();
    Layer()
    {
        ui_image_layer_start start{};
        uiimlst(cx, &start);
    }
    ~Layer()
    {
        // The layer record sits in a slot of the context, so it has to go before the context does.
        uiimlsh(cx);
        utcnd(cx);
    }
};

// The mask names only the dither field, so the zeros for mode and grey are not requests. Exact
// palette comparisons need the source colours to arrive unaltered.
const ui_image_copy_options kNoDither{UI_CPO_DITHER, 0, 0, 0};

using Palette = std::vector<std::array<uint16_t, 3>>;

// Copies the image into a quantiser and returns its palette.
Palette quantise(ut_context *cx, const Image &im, int method, int max, int *mask = nullptr)
{
    ui_quantiser_desc d{UI_IMQ_METHOD | UI_IMQ_MAX_COLOURS, method, max, nullptr};
    ui_image_sink *q = uiimqc(cx, &d);
    EXPECT_NE(q, nullptr);
    Source src;
    src.image = im;
    src.make(cx);
    // The copy must finish before the palette is queried; a quantiser that has received no image
    // reports an empty palette.
    EXPECT_EQ(uiimcp(cx, q, src.source, &kNoDither, nullptr, nullptr), 0);
    ui_quantiser_desc got{};
    got.mask = UI_IMQ_PALETTE;
    EXPECT_EQ(uiimqg(cx, q, &got), 0);
    Palette p;
    // The colours are a flat array of red, green, blue triples, so colour i starts at i * 3.
    // Copying them out lets the result outlive the uiimqf below.
    for (int i = 0; i < got.palette->count; ++i)
        p.push_back({got.palette->colours[i * 3], got.palette->colours[i * 3 + 1],
                     got.palette->colours[i * 3 + 2]});
    if (mask)
        *mask = int(got.palette->mask);
    uiimqf(cx, &got);
    uiimsd(cx, src.source);
    uiimqd(cx, q);
    return p;
}

// Builds a one-row grey image with a run of pixels for each (level, count) pair: {10, 5}, {20, 1},
// {30, 4} gives ten pixels. Levels must lie in 0 to 255, as they are cast to a byte.
Image greyLevels(std::vector<std::pair<int, int>> levelCounts)
{
    int n = 0;
    for (auto &lc : levelCounts)
        n += lc.second;
    Image im(UI_IM_GREY, n, 1);
    int x = 0;
    for (auto &lc : levelCounts)
        for (int i = 0; i < lc.second; ++i)
            im.row(0)[x++] = uint8_t(lc.first);
    return im;
}

// Widens an 8-bit level to 16 bits by repeating the byte: 255 * 257 = 65535 and 10 * 257 = 2570.
// Above 255 the product no longer fits.
std::array<uint16_t, 3> grey16(int v)
{
    return {uint16_t(v * 257), uint16_t(v * 257), uint16_t(v * 257)};
}

} // namespace

TEST(Quantiser, FewColoursComeBackInBinOrderAtFiveBits)
{
    Layer l;
    Image im(UI_IM_RGB, 3, 1);
    const uint8_t px[] = {200, 0, 0, 0, 100, 0, 0, 0, 255};
    std::memcpy(im.row(0), px, 9);
    // The limit is far above three colours, so none is dropped and only order and rounding are
    // under test.
    const Palette p = quantise(l.cx, im, UI_IMQ_POPULARITY, 256);
    ASSERT_EQ(p.size(), 3u);
    // Bin order: blue (bin 31), green (12 << 5), red (25 << 10).
    EXPECT_EQ(p[0], (std::array<uint16_t, 3>{0, 0, 65535}));
    // Five bits are widened by repeating their pattern: 100 >> 3 is 12, giving 24576 + 768 + 24 +
    // 0 = 25368.
    EXPECT_EQ(p[1][1], uint16_t((12 << 11) | (12 << 6) | (12 << 1) | (12 >> 4)));
    // The same widening for 200 >> 3 = 25: 51200 + 1600 + 50 + 1 = 52851.
    EXPECT_EQ(p[2][0], 52851);
}

TEST(Quantiser, GreyMethodsOnAKnownHistogram)
{
    Layer l;
    const Image im = greyLevels({{10, 5}, {20, 1}, {30, 4}});
    // Level 10 keeps its own box; 20 and 30 share the other, whose weighted mean is (20 * 1 + 30 *
    // 4) / 5 = 28.
    EXPECT_EQ(quantise(l.cx, im, UI_IMQ_MEDIAN_CUT, 2), (Palette{grey16(10), grey16(28)}));
    // Popularity keeps the levels with 5 and 4 pixels unchanged and drops 20, which has one.
    EXPECT_EQ(quantise(l.cx, im, UI_IMQ_POPULARITY, 2), (Palette{grey16(10), grey16(30)}));
    const Palette oct = quantise(l.cx, im, UI_IMQ_OCTREE, 2);
    // Only a range is checked, since folding octree leaves may leave fewer colours than the
    // maximum.
    ASSERT_GE(oct.size(), 1u);
    ASSERT_LE(oct.size(), 2u);
    EXPECT_EQ(quantise(l.cx, im, UI_IMQ_OCTREE, 3), (Palette{grey16(10), grey16(20), grey16(30)}));
}

TEST(Quantiser, BilevelGivesBlackAndWhite)
{
    Layer l;
    Image im(UI_IM_BILEVEL, 8, 1);
    im.row(0)[0] = 0xFF; // all white: black still counts
    EXPECT_EQ(quantise(l.cx, im, UI_IMQ_MEDIAN_CUT, 256), (Palette{grey16(0), grey16(255)}));
}

TEST(Quantiser, EveryMethodGivesAtMostTheMaximumAndCoversTheImage)
{
    Layer l;
    // Both factors run to 63, so each channel peaks at 252 and never wraps. Red and green alone
    // fill 32 * 32 = 1024 five-bit bins, more than the largest maximum tried.
    Image im(UI_IM_RGB, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t *p = im.row(y) + x * 3;
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t((x + y) * 2);
        }
    for (int method : {UI_IMQ_POPULARITY, UI_IMQ_MEDIAN_CUT, UI_IMQ_OCTREE})
        for (int max : {1, 2, 16, 255}) {
            const Palette p = quantise(l.cx, im, method, max);
            EXPECT_LE(int(p.size()), max) << method << "/" << max;
            // With the check above, this makes popularity and median cut return exactly max
            // colours; the octree may return fewer.
            EXPECT_GE(int(p.size()), method == UI_IMQ_OCTREE ? 1 : max) << method << "/" << max;
            if (method == UI_IMQ_POPULARITY)
                continue;
            // Median cut and octree average what they merge: the mean error shrinks as the
            // palette grows, and every image pixel has a palette colour near it.
            double err = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const uint8_t *px = im.row(y) + x * 3;
                    // Larger than any possible squared distance, which is at most 3 * 255 * 255 =
                    // 195075.
                    double best = 1e18;
                    for (auto &c : p) {
                        double d = 0;
                        for (int k = 0; k < 3; ++k) {
                            const double diff = px[k] - c[size_t(k)] / 257.0;
                            d += diff * diff;
                        }
                        best = std::min(best, d);
                    }
                    err += std::sqrt(best);
                }
            err /= 64 * 64;
            // For maxima of 1 and 2 only the palette size is checked; the error limit is 40 levels
            // at 16 colours and 12 at 255.
            if (max >= 16) {
                EXPECT_LT(err, max >= 255 ? 12 : 40) << method << "/" << max;
            }
        }
}

TEST(Quantiser, IndexedSourceCountsTableEntries)
{
    Layer l;
    uint16_t c[] = {65535, 0, 0, 0, 65535, 0, 0, 0, 65535};
    ui_colour_desc d{UI_CD_COLOURS, 3, c};
    ui_colour_table *t = uictc(l.cx, &d);
    Image im(UI_IM_INDEXED, 4, 1);
    // Entry 2 (blue) is used three times, entry 0 (red) once and entry 1 (green) not at all. Green
    // is therefore missing from the palette, and blue alone survives a maximum of 1.
    const uint8_t idx[] = {2, 2, 0, 2};
    std::memcpy(im.row(0), idx, 4);
    im.table = t;
    EXPECT_EQ(quantise(l.cx, im, UI_IMQ_POPULARITY, 256),
              (Palette{{65535, 0, 0}, {0, 0, 65535}}));
    EXPECT_EQ(quantise(l.cx, im, UI_IMQ_POPULARITY, 1), (Palette{{0, 0, 65535}}));
    // The image refers to the table during both runs, so it is destroyed only after them.
    uictd(l.cx, t);
}

TEST(Quantiser, DescriptionCalls)
{
    Layer l;
    // Method 3 is one past UI_IMQ_OCTREE, the last known method.
    ui_quantiser_desc bad{UI_IMQ_METHOD, 3, 0, nullptr};
    EXPECT_EQ(uiimqc(l.cx, &bad), nullptr);
    ui_image_sink *q = uiimqc(l.cx, nullptr);
    ASSERT_NE(q, nullptr);
    ui_quantiser_desc set{};
    set.mask = UI_IMQ_PALETTE;
    EXPECT_EQ(uiimqs(l.cx, q, &set), UI_IM_CANNOT_SET);
    set = {UI_IMQ_METHOD, 7, 0, nullptr};
    EXPECT_EQ(uiimqs(l.cx, q, &set), UI_IM_BAD_VALUE);
    // A maximum of 1000 is accepted but reads back as 256 below, unlike the unknown method, which
    // is refused.
    set = {UI_IMQ_METHOD | UI_IMQ_MAX_COLOURS, 2, 1000, nullptr};
    EXPECT_EQ(uiimqs(l.cx, q, &set), 0);

    ui_quantiser_desc got{};

    // 0x80 matches no group. The query still succeeds, and after uiimqu the mask holds just the
    // three known groups.
    got.mask = UI_IMQ_METHOD | UI_IMQ_MAX_COLOURS | UI_IMQ_PALETTE | 0x80;
    ASSERT_EQ(uiimqg(l.cx, q, &got), 0);
    EXPECT_EQ(got.method, 2);
    EXPECT_EQ(got.max_colours, 256);
    ASSERT_NE(got.palette, nullptr);
    // Before any copy the palette record exists but is empty: mask 0, count 0 and no colours.
    EXPECT_EQ(got.palette->mask, 0u);
    EXPECT_EQ(got.palette->count, 0);
    EXPECT_EQ(got.palette->colours, nullptr);
    uiimqu(l.cx, &got);
    EXPECT_EQ(got.mask, uint32_t(UI_IMQ_METHOD | UI_IMQ_MAX_COLOURS | UI_IMQ_PALETTE));
    uiimqf(l.cx, &got);
    uiimqd(l.cx, q);
}

TEST(Quantiser, PaletteBecomesAColourTable)
{
    Layer l;
    const Image im = greyLevels({{0, 3}, {90, 3}, {200, 3}});
    ui_image_sink *q = uiimqc(l.cx, nullptr);
    ui_quantiser_desc set{UI_IMQ_MAX_COLOURS, 0, 8, nullptr};
    uiimqs(l.cx, q, &set);
    Source src;
    src.image = im;
    src.make(l.cx);
    ASSERT_EQ(uiimcp(l.cx, q, src.source, &kNoDither, nullptr, nullptr), 0);
    ui_quantiser_desc got{};
    got.mask = UI_IMQ_PALETTE;
    ASSERT_EQ(uiimqg(l.cx, q, &got), 0);
    // The palette is an ordinary ui_colour_desc, so it can be handed straight to the colour table
    // call.
    ui_colour_table *t = uictc(l.cx, got.palette);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 3);
    // Colour entries take four bytes, so index 4 is the red of the second entry, level 90.
    EXPECT_EQ(t->entries[4], 90);
    uictd(l.cx, t);
    uiimqf(l.cx, &got);
    // Changing the maximum drops the result.
    set.max_colours = 2;
    // No second copy follows, so the query after this shows whether the old three-colour result
    // was kept.
    uiimqs(l.cx, q, &set);
    got = {};
    got.mask = UI_IMQ_PALETTE;
    uiimqg(l.cx, q, &got);
    EXPECT_EQ(got.palette->mask, 0u);
    uiimqf(l.cx, &got);
    uiimsd(l.cx, src.source);
    uiimqd(l.cx, q);
}

// More than 2^32 / 255 white pixels in one octree leaf: its sums must not wrap.
TEST(Quantiser, OctreeSumsHoldLargeImages)
{
    Layer l;
    // 4120 * 4096 is 16,875,520 pixels. With all but one white, the sum is 4,303,257,345, just
    // over 2^32.
    Image im(UI_IM_GREY, 4120, 4096);
    std::fill(im.pixels.begin(), im.pixels.end(), uint8_t(255));
    im.pixels[0] = 0;
    const Palette p = quantise(l.cx, im, UI_IMQ_OCTREE, 1);
    ASSERT_EQ(p.size(), 1u);
    // The mean is slightly below 255 and is cut down to 254. A sum wrapped at 32 bits would be
    // 8,290,049, giving 0.
    EXPECT_EQ(p[0], grey16(254));
}
