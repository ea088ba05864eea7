// Named icons: where a name is found (module icons, "APIICON" bits, icon files made by
// ImageMagick on the icon search path, the system's icons), the
// kinds one cache entry keeps, the icon cell made from bits, drawing through an icon or a
// bitmap (read back through ImageMagick), and the release of everything but shared icons.
#include "../../gui/tests/toolkit_fixture.h"

#include <string>
#include <vector>

#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "win_icon.h"

namespace {

constexpr uint32_t kProgram = 0x400000;
constexpr uint32_t kRed = 0x0000FF;   // 0x00BBGGRR; ImageMagick reads it as 0xFF0000

class Icons : public Toolkit {
protected:
    std::vector<std::string> icons, bits;
    size_t icons_before = 0;

    void SetUp() override
    {
        Toolkit::SetUp();
        icons_before = win_icon_count();
    }

    void TearDown() override
    {
        for (const std::string &name : icons)
            win_add_icon_resource(kProgram, name.c_str(), nullptr);
        for (const std::string &name : bits)
            win_add_resource(kProgram, "APIICON", name.c_str(), nullptr, 0);
        Toolkit::TearDown();
        EXPECT_EQ(win_icon_count(), icons_before);
    }

    // An "APIICON" resource: width and height as little-endian words, then rows of bits.
    void add_bits(const char *name, int width, int height, const std::vector<uint8_t> &rows)
    {
        std::vector<uint8_t> data{uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
        data.insert(data.end(), rows.begin(), rows.end());
        ASSERT_EQ(win_add_resource(kProgram, "APIICON", name, data.data(), data.size()), 1);
        bits.push_back(name);
    }

    // A module icon: a 24 x 24 blue square inside an 8-pixel transparent frame.
    void add_icon(const char *name)
    {
        win_dc *raster = win_dc_create(40, 40);
        ASSERT_NE(raster, nullptr);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                win_dc_set_pixel(raster, x, y, x >= 8 && x < 32 && y >= 8 && y < 32 ? 0xFF0000 : 0xFFFFFF);
        win_icon *icon = win_icon_from_raster(raster, 0xFFFFFF);
        win_dc_destroy(raster);
        ASSERT_NE(icon, nullptr);
        ASSERT_EQ(win_add_icon_resource(kProgram, name, icon), 1);
        win_icon_destroy(icon);
        icons.push_back(name);
    }

    int find(const char *name, uint32_t wanted, ui_icon_entry **entry)
    {
        ui_string text{};
        uizutStringAttach(&text, name);
        return uiiczFindNamed(context, &text, wanted, entry);
    }

    std::map<std::pair<int, int>, uint32_t> drawn(const char *name, int width, int height)
    {
        win_dc *dc = win_dc_create(width, height);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, kRed);
        win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
        ui_string text{};
        uizutStringAttach(&text, name);
        EXPECT_EQ(uiiczDrawNamed(context, dc, &text, 0, 0), 0);
        TemporaryFolder folder{"icons"};
        std::string path = folder.file("drawn.png");
        EXPECT_EQ(win_dc_write_png(dc, path.c_str()), 0);
        win_dc_destroy(dc);
        return read_png(path);
    }
};

TEST_F(Icons, BitsOfTwentyByTenBecomeAThirtyTwoBySixteenCellTransparentBeyondTheirWidth)
{
    // Every row: 0xF0 0x0F 0xA0 -> columns 0-3 white, 4-11 black, 12-15 white, 16 white, 18 white,
    // 17 and 19 black; the bits past 20 in the last byte (0x0F of a 0xAF) must not show.
    std::vector<uint8_t> rows;
    for (int y = 0; y < 10; ++y)
        rows.insert(rows.end(), {0xF0, 0x0F, 0xAF});
    add_bits("Lamp", 20, 10, rows);
    ui_icon_entry *entry = nullptr;
    ASSERT_EQ(find("Lamp", 0x1, &entry), 0);
    EXPECT_EQ(entry->kinds, 0x1u);
    EXPECT_EQ(entry->icon_size, 32u | 16u << 16);

    auto pixels = drawn("lamp", 40, 20);   // names match in any case
    ASSERT_EQ(pixels.size(), 40u * 20u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t want = 0xFF0000;   // the raster shows through
            if (x < 20 && y < 10) {
                static const uint8_t row[3] = {0xF0, 0x0F, 0xAF};
                want = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0x000000;
            } else if (x < 20) {
                want = 0x000000;        // rows below the bits are opaque and empty
            }
            EXPECT_EQ((pixels[{x, y}]), want) << x << "," << y;
        }
    EXPECT_EQ((pixels[{5, 18}]), 0xFF0000u);   // below the cell
}

TEST_F(Icons, AnIconAndThenABitmapOfOneNameShareTheEntry)
{
    add_icon("Disk");
    size_t with_resource = win_icon_count();   // the module keeps its own copy
    ui_icon_entry *entry = nullptr, *again = nullptr;
    ASSERT_EQ(find("Disk", 0x1, &entry), 0);
    EXPECT_EQ(entry->kinds, 0x1u);
    EXPECT_EQ(entry->icon_size, 40u | 40u << 16);
    EXPECT_EQ(win_icon_width(entry->small_icon), 16);
    EXPECT_EQ(with_resource + 2, win_icon_count());

    ASSERT_EQ(find("Disk", 0x2, &again), 0);
    EXPECT_EQ(again, entry);
    EXPECT_EQ(entry->kinds, 0x3u);
    EXPECT_EQ(entry->bitmap_size, 40u | 40u << 16);
    // The bitmap is the icon drawn on white in black and white.
    EXPECT_EQ(win_dc_get_pixel(entry->bitmap, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(win_dc_get_pixel(entry->bitmap, 20, 20), 0x000000u);
    // Asking again loads nothing new.
    ASSERT_EQ(find("Disk", 0x3, &again), 0);
    EXPECT_EQ(with_resource + 2, win_icon_count());

    uiiczTableDestroy(context);
    EXPECT_EQ(win_icon_count(), with_resource);
}

TEST_F(Icons, StandardNamesGiveTheSharedSystemIconsThatOutliveTheCache)
{
    struct { const char *name; int id; } cases[] = {
        {"Caution", WIN_IDI_EXCLAMATION}, {"CAUTION", WIN_IDI_EXCLAMATION}, {"stop", WIN_IDI_HAND},
        {"Question", WIN_IDI_QUESTION}, {"note", WIN_IDI_ASTERISK}, {"Application", WIN_IDI_APPLICATION}};
    for (const auto &c : cases) {
        ui_icon_entry *entry = nullptr;
        ASSERT_EQ(find(c.name, 0x3, &entry), 0) << c.name;
        EXPECT_EQ(entry->kinds, 0x1u | 0x4u) << c.name;
        EXPECT_EQ(entry->icon, win_load_system_icon(c.id)) << c.name;
        EXPECT_EQ(entry->small_icon, entry->icon) << c.name;
    }
    win_icon *caution = win_load_system_icon(WIN_IDI_EXCLAMATION);
    uiiczTableDestroy(context);
    EXPECT_EQ(win_icon_count(), icons_before);
    // Still whole: it draws its sign.
    win_dc *dc = win_dc_create(32, 32);
    win_draw_icon(dc, 0, 0, caution);
    EXPECT_EQ(win_dc_get_pixel(dc, 16, 20), 0x00FFFFu);
    win_dc_destroy(dc);
}

// An icon file on the icon search path stands before the system's icon of the same name; its
// 32 by 32 image is the icon, and on this platform the small icon is that icon too.
TEST_F(Icons, IconFilesOnTheSearchPathComeBeforeTheSystemIcons)
{
    TemporaryFolder folder{"icon-files"};
    int status = -1;
    std::string made = run_command("convert +antialias \\( -size 16x16 xc:'#00ff00' \\) \\( -size 32x32 xc:none "
                                   "-fill '#0000ff' -draw 'rectangle 4,4 27,27' \\) '" + folder.file("note.ico") + "' 2>&1",
                                   &status);
    ASSERT_EQ(status, 0) << made << " (ImageMagick comes from scripts/setup)";
    ::setenv("QDL_ZM23_ICON", folder.str().c_str(), 1);
    ui_icon_entry *entry = nullptr;
    ASSERT_EQ(find("note", 0x3, &entry), 0);
    ::unsetenv("QDL_ZM23_ICON");
    EXPECT_EQ(entry->kinds, 0x1u);
    EXPECT_NE(entry->icon, win_load_system_icon(WIN_IDI_ASTERISK));
    EXPECT_EQ(win_icon_width(entry->icon), 32);
    EXPECT_EQ(entry->small_icon, entry->icon);
    auto pixels = drawn("note", 32, 32);
    EXPECT_EQ((pixels[{0, 0}]), 0xFF0000u) << "the background shows where the file's image is transparent";
    EXPECT_EQ((pixels[{16, 16}]), 0x0000FFu);
}

TEST_F(Icons, LookUpFailuresAndBitsAskedForAsEitherKind)
{
    ui_icon_entry *entry = nullptr;
    EXPECT_EQ(find("Nowhere", 0x1, &entry), 4117);
    EXPECT_EQ(find("<library", 0x1, &entry), 1);
    EXPECT_EQ(find("<library>Disk", 0x1, &entry), 4117);
    // A library's icon set is what the program registers under the qualified name.
    add_icon("<library>Lamp");
    ASSERT_EQ(find("<library>Lamp", 0x1, &entry), 0);
    EXPECT_EQ(entry->kinds & 0x1u, 0x1u);
    EXPECT_EQ(find("Lamp", 0x1, &entry), 4117);
    // A resource too short for the size it gives is no resource.
    add_bits("Short", 16, 4, {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(find("Short", 0x1, &entry), 4117);

    // A failed load stays in the cache empty, and a later call tries again.
    add_bits("Nowhere", 8, 2, {0x80, 0x01});
    ASSERT_EQ(find("Nowhere", 0x3, &entry), 0);
    EXPECT_EQ(entry->kinds, 0x2u);   // bits asked for as either kind stay a bitmap
    EXPECT_EQ(entry->bitmap_size, 8u | 2u << 16);
    EXPECT_EQ(win_dc_get_pixel(entry->bitmap, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(win_dc_get_pixel(entry->bitmap, 1, 0), 0x000000u);
    EXPECT_EQ(win_dc_get_pixel(entry->bitmap, 7, 1), 0xFFFFFFu);
}

TEST_F(Icons, ABitmapIsCopiedWhenThereIsNoSurface)
{
    add_bits("Grid", 8, 2, {0xAA, 0x55});
    ui_icon_entry *entry = nullptr;
    ASSERT_EQ(find("Grid", 0x2, &entry), 0);
    auto pixels = drawn("Grid", 10, 3);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ((pixels[{x, 0}]), x >= 8 ? 0xFF0000u : (x % 2 ? 0x000000u : 0xFFFFFFu)) << x;
        EXPECT_EQ((pixels[{x, 1}]), x >= 8 ? 0xFF0000u : (x % 2 ? 0xFFFFFFu : 0x000000u)) << x;
        EXPECT_EQ((pixels[{x, 2}]), 0xFF0000u) << x;
    }
}

TEST_F(Icons, SizesOnTheScreenAndOnAPrinterAndDrawingOnTheCurrentSurface)
{
    ui_string caution{};
    uizutStringAttach(&caution, "Caution");
    int16_t width = 0, height = 0;
    ASSERT_EQ(uiicgs(context, nullptr, &caution, &width, &height), 0);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);

    // The printer's 72 per inch over the screen's 96: 7200 / 96 = 75 hundredths, through the
    // bitmap form.
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    height = 0;
    ASSERT_EQ(uiicgs(context, printer, &caution, &width, nullptr), 0);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 0);
    ui_icon_entry *entry = nullptr;
    ASSERT_EQ(find("Caution", 0x3, &entry), 0);
    EXPECT_EQ(entry->kinds, 0x1u | 0x2u | 0x4u);
    uiprd(context, printer);

    ui_string nowhere{};
    uizutStringAttach(&nowhere, "Nowhere");
    width = 7;
    EXPECT_EQ(uiicgs(context, nullptr, &nowhere, &width, &height), 4117);
    EXPECT_EQ(width, 7);

    ui_pixmap_request request{0x1, 40, 40, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    ASSERT_NE(pixmap, nullptr);
    win_dc *dc = uipmzDeviceContext(pixmap);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            win_dc_set_pixel(dc, x, y, kRed);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    uioic(context, &caution, 4, 4);
    uisfde(context);
    EXPECT_EQ(win_dc_get_pixel(dc, 20, 24), 0x00FFFFu);   // inside the sign
    EXPECT_EQ(win_dc_get_pixel(dc, 5, 5), kRed);          // outside it
    uipmd(context, pixmap);
}

}  // namespace
