// Bitmaps made by ImageMagick at test time: what the reader takes from their headers is what
// `file` and `identify` report, the pixels drawn are those `convert` decodes, and files cut
// short or with crafted headers load nothing.

#include "bexolm_classes.h"

#include "win_dc.h"
#include "win_palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

std::string run(const std::string &command)
{
    std::string out;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Bitmaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/bexolm-bmp-XXXXXX";
        folder_ = mkdtemp(pattern);
        run("convert -seed 3 -size 13x9 plasma:fractal " + folder_ + "/source.png");
    }
    static void TearDownTestSuite() { run("rm -rf " + folder_); }
    static std::string folder_;
};

std::string Bitmaps::folder_;

struct Case {
    const char *name, *options;
    int bits;
};

TEST_F(Bitmaps, LoadLikeFileAndIdentifyReportAndDrawLikeConvert)
{
    const Case cases[] = {
        {"one.bmp", "-colors 2 -type palette -compress none BMP3:", 1},
        {"four.BMP", "-colors 16 -type palette -compress none BMP3:", 4},
        {"eight.bmp", "-colors 200 -type palette -compress none BMP3:", 8},
        {"true.bmp", "-type truecolor BMP3:", 24},
        {"core4.bmp", "-colors 16 -type palette BMP2:", 4},
        {"core1.bmp", "-colors 2 -type palette BMP2:", 1},
    };
    for (const Case &c : cases) {
        std::string options = c.options;
        std::string path = folder_ + "/" + c.name;
        std::string prefix = options.substr(options.rfind(' ') + 1);
        options = options.substr(0, options.rfind(' '));
        run("convert " + folder_ + "/source.png " + options + " " + prefix + path);
        CDib dib;
        yvui::Rect rect{5, 5, 5, 5};
        dib.ProcessGenericFile(path.c_str(), rect, nullptr);
        ASSERT_EQ(dib.BitCount(), c.bits) << c.name;
        std::smatch match;
        std::string described = run("file -b " + path);
        ASSERT_TRUE(std::regex_search(described, match, std::regex("(\\d+) x (\\d+) x (\\d+)"))) << described;
        EXPECT_EQ(dib.Width(), std::stoi(match[1])) << c.name;
        EXPECT_EQ(dib.Height(), std::stoi(match[2])) << c.name;
        EXPECT_EQ(dib.BitCount(), std::stoi(match[3])) << c.name;
        ASSERT_TRUE(std::regex_search(described, match, std::regex("bits offset (\\d+)"))) << described;
        EXPECT_EQ(dib.BitsOffset(), uint32_t(std::stoul(match[1]))) << c.name;
        EXPECT_EQ(rect.x, 0);
        EXPECT_EQ(rect.width, dib.Width());
        EXPECT_EQ(rect.height, dib.Height());

        // the colour map identify lists, entry by entry; none at 24 bits
        std::string verbose = run("identify -verbose " + path);
        size_t map = verbose.find("  Colormap:\n");
        std::string colour_map = map == std::string::npos ? "" : verbose.substr(map + 12);
        colour_map = colour_map.substr(0, std::regex_search(colour_map, match, std::regex("\\n  \\S"))
                                                 ? size_t(match.position(0)) : colour_map.size());
        std::regex entry("(\\d+): \\(\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)\\)");
        int listed = 0;
        for (auto it = std::sregex_iterator(colour_map.begin(), colour_map.end(), entry); it != std::sregex_iterator();
             ++it) {
            win_palette_entry got{};
            ASSERT_NE(dib.Palette(), nullptr) << c.name;
            ASSERT_EQ(win_palette_get_entries(dib.Palette(), std::stoi((*it)[1]), 1, &got), 1) << c.name;
            EXPECT_EQ(got.red, std::stoi((*it)[2])) << c.name;
            EXPECT_EQ(got.green, std::stoi((*it)[3])) << c.name;
            EXPECT_EQ(got.blue, std::stoi((*it)[4])) << c.name;
            ++listed;
        }
        if (c.bits == 24) {
            EXPECT_EQ(listed, 0);
            EXPECT_EQ(dib.Palette(), nullptr);
        } else {
            EXPECT_GT(listed, 0) << c.name;
            EXPECT_LE(listed, dib.DIBNumColors()) << c.name;
        }

        // the pixels convert decodes
        std::string rgb = run("convert " + path + " -depth 8 rgb:-");
        ASSERT_EQ(rgb.size(), size_t(dib.Width() * dib.Height() * 3)) << c.name;
        win_dc *dc = win_dc_create(dib.Width(), dib.Height());
        ASSERT_EQ(dib.Display(dc, 0, 0), 1);
        int differing = 0;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x) {
                const unsigned char *p = reinterpret_cast<const unsigned char *>(rgb.data()) + (y * dib.Width() + x) * 3;
                uint32_t expected = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                differing += win_dc_get_pixel(dc, x, y) != expected;
            }
        EXPECT_EQ(differing, 0) << c.name;
        win_dc_destroy(dc);
    }
}

TEST_F(Bitmaps, WashScreenBandsRightAndBelow)
{
    std::string path = folder_ + "/wash.bmp";
    run("convert " + folder_ + "/source.png -type truecolor BMP3:" + path);
    CDib dib;
    yvui::Rect rect;
    dib.ProcessGenericFile(path.c_str(), rect, nullptr);
    win_dc *dc = win_dc_create(20, 15);
    ASSERT_EQ(dib.DisplayWashScreen(dc, 20, 15, rect), 1);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            if (x >= 13 || y >= 9) {
                ASSERT_EQ(win_dc_get_pixel(dc, x, y), 0x00C0C0C0u) << x << "," << y;
            }
    EXPECT_NE(win_dc_get_pixel(dc, 12, 8), 0x00C0C0C0u);
    win_dc_destroy(dc);
    CDib none;
    EXPECT_EQ(none.DisplayWashScreen(nullptr, 20, 15, rect), 0);
}

TEST_F(Bitmaps, NamesWithoutTheBitmapExtensionLoadNothing)
{
    std::string path = folder_ + "/plain.bmp";
    run("convert " + folder_ + "/source.png -type truecolor BMP3:" + path);
    for (const char *name : {"plain", "plain.png", "picture.bmpx"}) {
        std::string other = folder_ + "/" + name;
        run("cp " + path + " " + other);
        CDib dib;
        yvui::Rect rect{1, 2, 3, 4};
        dib.ProcessGenericFile(other.c_str(), rect, nullptr);
        EXPECT_EQ(dib.BlockSize(), 0u) << name;
        EXPECT_EQ(rect.x, 1) << name;
    }
}

TEST_F(Bitmaps, TruncatedAndCraftedFilesAreRefused)
{
    std::string path = folder_ + "/good.bmp";
    run("convert " + folder_ + "/source.png -colors 16 -type palette -compress none BMP3:" + path);
    const std::string good = read_file(path);
    ASSERT_GT(good.size(), 118u);
    auto put32 = [](std::string bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char(value >> (8 * i));
        return bytes;
    };
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"cut in the header", good.substr(0, 30)},
        {"cut in the pixels", good.substr(0, good.size() - 1)},
        {"no signature", "XY" + good.substr(2)},
        {"bits offset past the end", put32(good, 10, uint32_t(good.size()) + 1)},
        {"bits offset inside the colour table", put32(good, 10, 60)},
        {"header size unknown", put32(good, 14, 41)},
        {"huge width", put32(good, 18, 0x7FFFFFFF)},
        {"negative height", put32(good, 22, uint32_t(-9))},
        {"too many colours", put32(good, 46, 17)},
        {"compressed", put32(good, 30, 2)},
    };
    for (const auto &c : cases) {
        std::string bad = folder_ + "/bad.bmp";
        std::ofstream(bad, std::ios::binary) << c.bytes;
        CDib dib;
        EXPECT_EQ(dib.Read(bad.c_str()), 0) << c.name;
        EXPECT_EQ(dib.BlockSize(), 0u) << c.name;
    }
    CDib dib;
    EXPECT_EQ(dib.Read(path.c_str()), 1);
    EXPECT_EQ(dib.BlockSize(), good.size());
}

} // namespace

namespace {

// A drawing written as a placeable metafile by inkscape, and what libwmf makes of it.
class Metafiles : public Bitmaps {
protected:
    static std::string drawing(const std::string &name, int width, int height)
    {
        std::string svg = folder_ + "/" + name + ".svg", wmf = folder_ + "/" + name + ".wmf";
        std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
                           << "\" viewBox=\"0 0 " << width << " " << height << "\">"
                           << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height
                           << "\" fill=\"#3060c0\"/>"
                           << "<ellipse cx=\"" << width / 2 << "\" cy=\"" << height / 2 << "\" rx=\"" << width / 4
                           << "\" ry=\"" << height / 4 << "\" fill=\"#e0c040\"/></svg>\n";
        run("inkscape --export-type=wmf --export-filename=" + wmf + " " + svg + " 2>/dev/null");
        return wmf;
    }
    // The width / height that wmf2svg gives the picture scaled to its largest size.
    static double libwmf_aspect(const std::string &wmf)
    {
        std::smatch found;
        std::string svg = run("wmf2svg --maxpect " + wmf + " 2>/dev/null");
        std::regex size("<svg width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
        if (!std::regex_search(svg, found, size))
            return 0;
        return std::stod(found[1]) / std::stod(found[2]);
    }
};

TEST_F(Metafiles, PlaceableDrawingsKeepTheirAspectAndAreDrawnByTheWashScreen)
{
    for (auto [width, height] : {std::pair{400, 200}, std::pair{150, 300}}) {
        std::string wmf = drawing("d" + std::to_string(width), width, height);
        ASSERT_EQ(run("head -c 4 " + wmf + " | xxd -p"), "d7cdc69a\n") << "the placeable key";
        CDib dib;
        yvui::Rect rect;
        dib.ProcessGenericFile(wmf.c_str(), rect, nullptr);
        ASSERT_TRUE(dib.IsMetafile());
        ASSERT_TRUE(dib.IsPlaceable());
        const int16_t *box = dib.MetaBounds();
        double aspect = double(box[2] - box[0]) / double(box[3] - box[1]);
        EXPECT_NEAR(aspect, libwmf_aspect(wmf), 0.02) << width << "x" << height;
        EXPECT_NEAR(aspect, double(width) / height, 0.02);
        // Played into a rectangle: the background at the corners, the ellipse at the centre.
        win_dc *dc = win_dc_create(120, 90);
        ASSERT_EQ(dib.DisplayWashScreen(dc, 120, 90, yvui::Rect{10, 5, 100, 80}), 1);
        EXPECT_EQ(win_dc_get_pixel(dc, 12, 7), 0x00C06030u) << "blue, as 0x00BBGGRR";
        EXPECT_EQ(win_dc_get_pixel(dc, 60, 45), 0x0040C0E0u) << "the ellipse";
        EXPECT_EQ(win_dc_get_pixel(dc, 5, 2), 0x00FFFFFFu) << "outside the rectangle nothing is drawn";
        win_dc_destroy(dc);
    }
}

TEST_F(Metafiles, PlainMetafilesLoadButTheWashScreenDoesNotDrawThem)
{
    std::string wmf = drawing("plain", 200, 100), plain = folder_ + "/plain-cut.wmf";
    run("tail -c +23 " + wmf + " > " + plain);
    CDib dib;
    yvui::Rect rect;
    dib.ProcessGenericFile(plain.c_str(), rect, nullptr);
    ASSERT_TRUE(dib.IsMetafile());
    EXPECT_FALSE(dib.IsPlaceable());
    win_dc *dc = win_dc_create(40, 30);
    EXPECT_EQ(dib.DisplayWashScreen(dc, 40, 30, yvui::Rect{0, 0, 40, 30}), 0);
    EXPECT_EQ(win_dc_get_pixel(dc, 20, 15), 0x00FFFFFFu);
    win_dc_destroy(dc);
}

TEST_F(Metafiles, TruncatedAndCraftedMetafilesAreRefused)
{
    std::string wmf = drawing("crafted", 100, 100);
    std::ifstream in(wmf, std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 40u);
    auto with = [&](size_t at, std::initializer_list<unsigned char> bytes) {
        std::string changed = good;
        size_t i = at;
        for (unsigned char b : bytes)
            changed[i++] = char(b);
        return changed;
    };
    const struct {
        const char *why;
        std::string bytes;
    } cases[] = {
        {"cut inside the placeable header", good.substr(0, 20)},
        {"cut inside the standard header", good.substr(0, 30)},
        {"cut before its records end", good.substr(0, good.size() - 40)},
        {"type 3", with(22, {3, 0})},
        {"a header of another size", with(24, {8, 0})},
        {"a size larger than the file", with(28, {0xFF, 0xFF, 0xFF, 0x0F})},
        {"a size smaller than its header", with(28, {4, 0, 0, 0})},
    };
    for (const auto &c : cases) {
        std::string path = folder_ + "/bad.wmf";
        std::ofstream(path, std::ios::binary) << c.bytes;
        CDib dib;
        EXPECT_EQ(dib.ReadMetaFile(path.c_str()), 0) << c.why;
        EXPECT_FALSE(dib.IsMetafile()) << c.why;
    }
    // Records that claim more than their metafile holds are not read past its end.
    std::string records = with(22 + 18, {0xFF, 0xFF, 0x00, 0x00});
    std::string path = folder_ + "/records.wmf";
    std::ofstream(path, std::ios::binary) << records;
    CDib dib;
    ASSERT_EQ(dib.ReadMetaFile(path.c_str()), 1);
    win_dc *dc = win_dc_create(10, 10);
    EXPECT_EQ(dib.PlayMetaFile(dc, yvui::Rect{0, 0, 10, 10}), 1);
    win_dc_destroy(dc);
}

} // namespace
