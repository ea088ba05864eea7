// The copy checked against ImageMagick (convert, IM6): test images are made by convert in a
// temporary folder, copied through uiimcp with memory sources and sinks, and compared with
// convert's own result of the same operation. Where both sides compute the same thing the
// pixels are compared (exactly, or within the one level that truncation versus rounding
// allows); where the algorithms differ in kind (error diffusion, ordered matrices, palette
// choice) a statistic both must agree on is compared instead.
#include "image_internal.h"
#include "memory_image.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

using memimg::Image;
using memimg::Sink;
using memimg::Source;

namespace {

namespace fs = std::filesystem;

class Magick : public ::testing::Test {
protected:
    static std::optional<TemporaryFolder> folder;
    static fs::path dir;
    ut_context *cx = nullptr;

    static void SetUpTestSuite()
    {
        folder.emplace("pelvorn-im");
        dir = folder->path();
        // A fractal plasma (fixed seed) has smooth areas, edges and every hue.
        convert("-size 97x61 -seed 7 plasma:fractal -depth 8 " + path("rgb.ppm"));
        convert("-size 96x60 -seed 11 plasma:fractal -depth 8 " + path("rgb96.ppm"));
        convert(path("rgb.ppm") + " -grayscale Rec601Luma -depth 8 " + path("grey.pgm"));
        convert(path("rgb96.ppm") + " -grayscale Rec601Luma -depth 8 " + path("grey96.pgm"));
        convert(path("grey.pgm") + " -threshold 50% " + path("bw.pbm"));
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        cx = utcnc();
        ui_image_layer_start start{};
        ASSERT_EQ(uiimlst(cx, &start), 0);
    }
    void TearDown() override
    {
        uiimlsh(cx);
        utcnd(cx);
    }

    static std::string path(const std::string &name) { return (dir / name).string(); }

    // convert must be there: a missing peer fails the test.
    static void convert(const std::string &args)
    {
        const std::string cmd = "convert " + args + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    static Image readPnm(const std::string &name)
    {
        std::ifstream in(path(name), std::ios::binary);
        std::string magic;
        in >> magic;
        auto number = [&in] {
            int v = 0;
            while (true) {
                in >> std::ws;
                if (in.peek() == '#') {
                    std::string skip;
                    std::getline(in, skip);
                    continue;
                }
                in >> v;
                return v;
            }
        };
        const int w = number(), h = number();
        const int kind = magic == "P6" ? UI_IM_RGB : magic == "P5" ? UI_IM_GREY : UI_IM_BILEVEL;
        if (kind != UI_IM_BILEVEL)
            number(); // maxval, 255 throughout
        in.get();
        Image im(kind, w, h);
        in.read(reinterpret_cast<char *>(im.pixels.data()), std::streamsize(im.pixels.size()));
        if (kind == UI_IM_BILEVEL)
            for (uint8_t &b : im.pixels)
                b = uint8_t(~b); // PBM's 1 is black, ours white
        EXPECT_TRUE(in.good()) << name;
        return im;
    }

    static void writePnm(const Image &im, const std::string &name)
    {
        std::ofstream out(path(name), std::ios::binary);
        out << (im.kind == UI_IM_RGB ? "P6" : "P5") << "\n" << im.width << " " << im.height << "\n255\n";
        out.write(reinterpret_cast<const char *>(im.pixels.data()), std::streamsize(im.pixels.size()));
    }

    // Copies an image through uiimcp into a sink set up by `setup`.
    Image copy(const Image &input, const ui_image_copy_options &options, int width, int height,
               void (*setup)(Sink &) = nullptr, ui_colour_table *table = nullptr)
    {
        Source src;
        src.image = input;
        src.make(cx);
        Sink sink;
        if (setup)
            setup(sink);
        if (table)
            sink.table = table;
        sink.make(cx);
        const ui_image_rect dst{0, 0, int16_t(width), int16_t(height)};
        EXPECT_EQ(uiimcp(cx, sink.sink, src.source, &options, nullptr, &dst), 0);
        Image out = sink.image();
        uiimsd(cx, src.source);
        uiimkd(cx, sink.sink);
        return out;
    }

    static int maxDifference(const Image &a, const Image &b)
    {
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.pixels.size(), b.pixels.size());
        int worst = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
        return worst;
    }

    static double mean(const Image &im)
    {
        double sum = 0;
        for (uint8_t v : im.pixels)
            sum += v;
        return sum / double(im.pixels.size());
    }

    static double whiteShare(const Image &bilevel)
    {
        int white = 0;
        for (int y = 0; y < bilevel.height; ++y)
            for (int x = 0; x < bilevel.width; ++x)
                white += bilevel.bit(x, y);
        return double(white) / (bilevel.width * bilevel.height);
    }
};

std::optional<TemporaryFolder> Magick::folder;
fs::path Magick::dir;

const ui_image_copy_options kSample{UI_CPO_MODE | UI_CPO_DITHER, 1, 0, 0};
const ui_image_copy_options kAverage{UI_CPO_MODE | UI_CPO_DITHER, 2, 0, 0};

} // namespace

// Same weights up to the fourth decimal, different rounding: we round each of the three
// luminance terms on its own (up to 1.5 levels off the exact sum), ImageMagick rounds the
// sum once (half a level): at most two levels apart, and no bias on average.
TEST_F(Magick, GreyConversionMatchesRec601Luma)
{
    const Image rgb = readPnm("rgb.ppm");
    const ui_image_copy_options grey{UI_CPO_GREY | UI_CPO_DITHER, 0, 1, 0};
    const Image ours = copy(rgb, grey, rgb.width, rgb.height);
    EXPECT_EQ(ours.kind, UI_IM_GREY);
    const Image theirs = readPnm("grey.pgm");
    EXPECT_LE(maxDifference(ours, theirs), 2);
    // ImageMagick's 8-bit result comes out truncated (pure green gives 149 for 149.6), so it
    // sits up to half a level below ours on average; ours has no bias against the exact sum.
    EXPECT_NEAR(mean(ours), mean(theirs), 0.75);
    double exact = 0;
    for (size_t i = 0; i < rgb.pixels.size(); i += 3)
        exact += 0.299 * rgb.pixels[i] + 0.587 * rgb.pixels[i + 1] + 0.114 * rgb.pixels[i + 2];
    EXPECT_NEAR(mean(ours), exact / double(rgb.pixels.size() / 3), 0.1);
}

// Nearest sampling picks column floor(i * m / n), which is ImageMagick's -sample with the
// sample offset at 0: exact, shrinking and enlarging, for RGB, grey and bilevel.
TEST_F(Magick, SamplingMatchesSampleExactly)
{
    const Image rgb = readPnm("rgb.ppm");
    convert(path("rgb.ppm") + " -define sample:offset=0 -sample 40x25! " + path("s1.ppm"));
    EXPECT_EQ(maxDifference(copy(rgb, kSample, 40, 25), readPnm("s1.ppm")), 0);

    convert(path("rgb.ppm") + " -define sample:offset=0 -sample 213x150! " + path("s2.ppm"));
    EXPECT_EQ(maxDifference(copy(rgb, kAverage, 213, 150), readPnm("s2.ppm")), 0);

    const Image grey = readPnm("grey.pgm");
    convert(path("grey.pgm") + " -define sample:offset=0 -sample 31x77! " + path("s3.pgm"));
    EXPECT_EQ(maxDifference(copy(grey, kSample, 31, 77), readPnm("s3.pgm")), 0);

    convert(path("bw.pbm") + " -define sample:offset=0 -sample 45x70! " + path("s4.pbm"));
    const Image bw = readPnm("bw.pbm");
    const Image ours = copy(bw, kSample, 45, 70);
    ASSERT_EQ(ours.kind, UI_IM_BILEVEL);
    const Image theirs = readPnm("s4.pbm");
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 45; ++x)
            ASSERT_EQ(ours.bit(x, y), theirs.bit(x, y)) << x << "," << y;
}

// Box averaging over whole-pixel boxes: for whole reduction factors both sides average the
// same pixels; we truncate the mean and ImageMagick rounds, so one level apart at most.
TEST_F(Magick, BoxAveragingMatchesBoxFilterForWholeFactors)
{
    const Image rgb = readPnm("rgb96.ppm");
    const Image grey = readPnm("grey96.pgm");
    struct Case {
        int w, h;
    };
    for (Case k : {Case{48, 30}, Case{24, 15}, Case{32, 20}, Case{16, 12}}) {
        const std::string size = std::to_string(k.w) + "x" + std::to_string(k.h) + "!";
        convert(path("rgb96.ppm") + " -filter box -resize " + size + " " + path("b.ppm"));
        EXPECT_LE(maxDifference(copy(rgb, kAverage, k.w, k.h), readPnm("b.ppm")), 1) << size;
        convert(path("grey96.pgm") + " -scale " + size + " " + path("b.pgm"));
        EXPECT_LE(maxDifference(copy(grey, kAverage, k.w, k.h), readPnm("b.pgm")), 1) << size;
    }
}

// For fractional factors ImageMagick's -scale weighs partly covered pixels while our boxes
// end on whole pixels: the pictures agree on average (mean within one level, mean absolute
// difference small) though single pixels may differ more.
TEST_F(Magick, BoxAveragingAgreesWithScaleOnAverageForFractionalFactors)
{
    const Image rgb = readPnm("rgb.ppm");
    convert(path("rgb.ppm") + " -scale 40x25! " + path("f.ppm"));
    const Image ours = copy(rgb, kAverage, 40, 25), theirs = readPnm("f.ppm");
    EXPECT_NEAR(mean(ours), mean(theirs), 1.0);
    double mad = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i)
        mad += std::abs(int(ours.pixels[i]) - int(theirs.pixels[i]));
    EXPECT_LT(mad / double(ours.pixels.size()), 4.0);
}

// Threshold at half range, no dithering: exact.
TEST_F(Magick, ThresholdMatchesExactly)
{
    const Image grey = readPnm("grey.pgm");
    const Image ours = copy(grey, kAverage, grey.width, grey.height,
                            [](Sink &s) { s.kind = UI_IM_BILEVEL; });
    const Image theirs = readPnm("bw.pbm");
    ASSERT_EQ(ours.kind, UI_IM_BILEVEL);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            ASSERT_EQ(ours.bit(x, y), theirs.bit(x, y)) << x << "," << y;
}

// Dithering to bilevel: our diffusion and 4 x 4 ordered matrix differ in kind from
// ImageMagick's, so the share of white pixels is compared: both must keep the picture's
// mean brightness (within 3 % of each other and of the grey mean).
TEST_F(Magick, BilevelDitheringKeepsBrightnessLikeImageMagick)
{
    const Image grey = readPnm("grey.pgm");
    const double target = mean(grey) / 255.0;
    // (-monochrome measures brightness its own way; a remap onto black and white does not.)
    convert("xc:black xc:white +append " + path("bw.ppm"));
    convert(path("grey.pgm") + " -dither FloydSteinberg -remap " + path("bw.ppm") + " " + path("fs.pgm"));
    convert(path("grey.pgm") + " -ordered-dither o4x4 " + path("o4.pbm"));
    const double imDiffused = mean(readPnm("fs.pgm")) / 255.0, imOrdered = whiteShare(readPnm("o4.pbm"));

    auto bilevel = [](Sink &s) { s.kind = UI_IM_BILEVEL; };
    const ui_image_copy_options diffuse{UI_CPO_MODE | UI_CPO_DITHER, 2, 0, 1};
    const ui_image_copy_options ordered{UI_CPO_MODE | UI_CPO_DITHER, 1, 0, 1};
    const double ourDiffused = whiteShare(copy(grey, diffuse, grey.width, grey.height, bilevel));
    const double ourOrdered = whiteShare(copy(grey, ordered, grey.width, grey.height, bilevel));
    EXPECT_NEAR(ourDiffused, imDiffused, 0.03);
    EXPECT_NEAR(ourOrdered, imOrdered, 0.03);
    EXPECT_NEAR(ourDiffused, target, 0.03);
    EXPECT_NEAR(ourOrdered, target, 0.03);
}

namespace {

const char *kPaletteColours[] = {"black", "white", "red", "lime", "blue", "yellow", "cyan",
                                 "magenta", "gray50", "orange", "purple", "teal"};

double colourError(const Image &rgb, const Image &mapped)
{
    double sum = 0;
    for (size_t i = 0; i < rgb.pixels.size(); i += 3) {
        double d = 0;
        for (int c = 0; c < 3; ++c) {
            const double diff = double(rgb.pixels[i + size_t(c)]) - mapped.pixels[i + size_t(c)];
            d += diff * diff;
        }
        sum += std::sqrt(d);
    }
    return sum / double(rgb.pixels.size() / 3);
}

Image expand(const Image &indexed)
{
    Image out(UI_IM_RGB, indexed.width, indexed.height);
    for (size_t i = 0; i < indexed.pixels.size(); ++i)
        std::memcpy(&out.pixels[i * 3], indexed.table->entries + indexed.pixels[i] * 4, 3);
    return out;
}

} // namespace

// Mapping onto a fixed palette. ImageMagick's -remap without dithering takes the exactly
// nearest entry; our inverse map decides on the top four bits of each channel, so it may
// pick a slightly farther entry: its mean colour error stays within 10 % of ImageMagick's.
// With diffusion (ours two-dimensional, mode 3, against Floyd-Steinberg) both keep the mean
// colour of the picture within a few levels.
TEST_F(Magick, PaletteMappingAgreesWithRemap)
{
    std::string args;
    for (const char *c : kPaletteColours)
        args += std::string(" xc:") + c;
    convert(args + " +append -depth 8 " + path("palette.ppm"));
    const Image pal = readPnm("palette.ppm");
    std::vector<uint16_t> colours;
    for (uint8_t v : pal.pixels)
        colours.push_back(uint16_t(v * 257));
    ui_colour_desc d{UI_CD_COLOURS, pal.width, colours.data()};
    ui_colour_table *table = uictc(cx, &d);
    ASSERT_NE(table, nullptr);

    const Image rgb = readPnm("rgb.ppm");
    convert(path("rgb.ppm") + " +dither -remap " + path("palette.ppm") + " " + path("remap.ppm"));

    auto indexed = [](Sink &s) { s.kind = UI_IM_INDEXED; };
    Image plain = copy(rgb, kAverage, rgb.width, rgb.height, indexed, table);
    ASSERT_EQ(plain.kind, UI_IM_INDEXED);
    const double ours = colourError(rgb, expand(plain)), theirs = colourError(rgb, readPnm("remap.ppm"));
    EXPECT_LE(ours, theirs * 1.10) << ours << " vs " << theirs;

    uictd(cx, table);

    // Diffusion onto a 27-colour cube: twelve scattered colours leave too little room
    // around the picture's colours for any diffusion to keep their mean.
    ui_colour_table *cube = uictzMakeCube(cx, 27);
    Image cubeImage(UI_IM_RGB, cube->count, 1);
    for (int i = 0; i < cube->count; ++i)
        std::memcpy(cubeImage.row(0) + i * 3, cube->entries + i * 4, 3);
    writePnm(cubeImage, "cube.ppm");
    convert(path("rgb.ppm") + " -dither FloydSteinberg -remap " + path("cube.ppm") + " " + path("remapfs.ppm"));
    const ui_image_copy_options diffuse{UI_CPO_MODE | UI_CPO_DITHER, 3, 0, 1};
    const Image dithered = expand(copy(rgb, diffuse, rgb.width, rgb.height, indexed, cube));
    const Image imDithered = readPnm("remapfs.ppm");
    for (int c = 0; c < 3; ++c) {
        double a = 0, b = 0, o = 0;
        for (size_t i = size_t(c); i < rgb.pixels.size(); i += 3) {
            a += dithered.pixels[i];
            b += imDithered.pixels[i];
            o += rgb.pixels[i];
        }
        const double n = double(rgb.pixels.size() / 3);
        EXPECT_NEAR(a / n, o / n, 4.0) << "channel " << c;
        EXPECT_NEAR(a / n, b / n, 4.0) << "channel " << c;
    }
    uictd(cx, cube);
}

// Choosing a palette: our three methods and ImageMagick's -colors differ in kind, so the
// colour count and the mean colour error after mapping are compared: every method gives at
// most the colours asked for, and median cut and octree map the picture about as well as
// ImageMagick's palette does (popularity, which ignores rare colours, within a wider bound).
TEST_F(Magick, QuantiserPalettesServeAboutAsWellAsColors)
{
    const Image rgb = readPnm("rgb.ppm");
    convert(path("rgb.ppm") + " +dither -colors 16 " + path("q16.ppm"));
    const Image imQuant = readPnm("q16.ppm");
    std::set<uint32_t> imColours;
    for (size_t i = 0; i < imQuant.pixels.size(); i += 3)
        imColours.insert(uint32_t(imQuant.pixels[i] << 16 | imQuant.pixels[i + 1] << 8 | imQuant.pixels[i + 2]));
    EXPECT_LE(imColours.size(), 16u);
    const double theirs = colourError(rgb, imQuant);

    for (int method : {UI_IMQ_POPULARITY, UI_IMQ_MEDIAN_CUT, UI_IMQ_OCTREE}) {
        ui_quantiser_desc qd{UI_IMQ_METHOD | UI_IMQ_MAX_COLOURS, method, 16, nullptr};
        ui_image_sink *q = uiimqc(cx, &qd);
        Source src;
        src.image = rgb;
        src.make(cx);
        ASSERT_EQ(uiimcp(cx, q, src.source, &kAverage, nullptr, nullptr), 0);
        ui_quantiser_desc got{};
        got.mask = UI_IMQ_PALETTE;
        ASSERT_EQ(uiimqg(cx, q, &got), 0);
        EXPECT_LE(got.palette->count, 16);
        EXPECT_GE(got.palette->count, method == UI_IMQ_OCTREE ? 8 : 16);
        ui_colour_table *table = uictc(cx, got.palette);
        ASSERT_NE(table, nullptr);
        const Image mapped = expand(copy(rgb, kAverage, rgb.width, rgb.height,
                                         [](Sink &s) { s.kind = UI_IM_INDEXED; }, table));
        const double ours = colourError(rgb, mapped);
        EXPECT_LE(ours, theirs * (method == UI_IMQ_POPULARITY ? 3.0 : 1.6))
            << "method " << method << ": " << ours << " vs " << theirs;
        uictd(cx, table);
        uiimqf(cx, &got);
        uiimsd(cx, src.source);
        uiimqd(cx, q);
    }
}
