// Metafiles: drawing recorded and played back equals the drawing itself, the bytes are a
// metafile that libwmf's wmf2gd renders to the same pixels, a picture is mapped onto any
// rectangle, and damaged bytes are refused or stop the playing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "win_icon.h"
#include "win_metafile.h"

namespace {

// Shapes of flat colours with edges on whole pixels, so that any player gives the same pixels.
win_metafile *record_shapes(win_dc **drawn)
{
    win_dc *dc = win_dc_create_metafile(80, 60);
    win_dc_set_pen(dc, WIN_PS_NULL, 1, 0);
    // A ground over the whole picture: players that size a picture by what it draws see all of it.
    win_dc_set_brush_solid(dc, 0xFFFFFF);
    win_dc_rectangle(dc, 0, 0, 80, 60);
    win_dc_set_brush_solid(dc, 0x0000FF);   // red
    win_dc_rectangle(dc, 10, 10, 40, 30);
    win_dc_set_brush_solid(dc, 0xFF0000);   // blue
    win_dc_rectangle(dc, 50, 5, 75, 55);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x00FF00);
    win_dc_move_to(dc, 5, 48);
    win_dc_line_to(dc, 45, 48);
    // A bitmap of four quarters, yellow and black.
    win_dc *block = win_dc_create(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            win_dc_set_pixel(block, x, y, (x / 6 + y / 6) % 2 ? 0x000000 : 0x00FFFF);
    win_dc_blt(dc, 20, 34, 12, 12, block, 0, 0, WIN_R2_COPYPEN);
    win_dc_destroy(block);
    *drawn = win_dc_copy(dc);
    return win_dc_close_metafile(dc);
}

TEST(Metafiles, PlayedBackAtTheirSizeTheyDrawWhatWasRecorded)
{
    win_dc *drawn = nullptr;
    win_metafile *mf = record_shapes(&drawn);
    ASSERT_NE(mf, nullptr);
    win_dc *played = win_dc_create(80, 60);
    EXPECT_EQ(win_metafile_play(played, mf, 0, 0, 80, 60), 0);
    int differ = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            differ += win_dc_get_pixel(played, x, y) != win_dc_get_pixel(drawn, x, y);
    EXPECT_EQ(differ, 0);
    // Twice the size at an offset: each box lands on its doubled place.
    win_dc *big = win_dc_create(200, 140);
    EXPECT_EQ(win_metafile_play(big, mf, 20, 10, 180, 130), 0);
    EXPECT_EQ(win_dc_get_pixel(big, 20 + 20, 10 + 20), 0x0000FFu);
    EXPECT_EQ(win_dc_get_pixel(big, 20 + 79, 10 + 59), 0x0000FFu);
    EXPECT_EQ(win_dc_get_pixel(big, 20 + 80, 10 + 60), 0xFFFFFFu);
    EXPECT_EQ(win_dc_get_pixel(big, 20 + 100, 10 + 10), 0xFF0000u);
    EXPECT_EQ(win_dc_get_pixel(big, 19, 30), 0xFFFFFFu);
    win_dc_destroy(big);
    win_dc_destroy(played);
    win_dc_destroy(drawn);
    win_metafile_delete(mf);
}

TEST(Metafiles, OutsidePlayerRendersTheBytesAsWeDo)
{
    TemporaryFolder folder{"win-metafile"};
    win_dc *drawn = nullptr;
    win_metafile *mf = record_shapes(&drawn);
    ASSERT_NE(mf, nullptr);
    size_t size = 0;
    const uint8_t *bits = win_metafile_bits(mf, &size);
    const std::string wmf = folder.file("shapes.wmf"), png = folder.file("shapes.png");
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char *>(bits), std::streamsize(size));
    int status = -1;
    run_command("wmf2gd -t png --maxwidth=80 --maxheight=60 --maxsize -o '" + png + "' '" + wmf + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "wmf2gd (libwmf-bin) is needed";
    const auto theirs = read_png(png);
    ASSERT_FALSE(theirs.empty());
    int width = 0, height = 0;
    for (const auto &[at, colour] : theirs) {
        width = std::max(width, at.first + 1);
        height = std::max(height, at.second + 1);
    }
    ASSERT_EQ(width, 80);
    ASSERT_EQ(height, 60);
    // Inside each shape (away from its edges, where players round differently) the colours agree.
    struct probe {
        int x, y;
    } probes[] = {{15, 15}, {35, 25}, {55, 10}, {70, 50}, {22, 36}, {29, 36}, {22, 43}, {29, 43}, {5, 5}, {45, 20}, {70, 2}};
    for (const probe &p : probes) {
        const uint32_t ours = win_dc_get_pixel(drawn, p.x, p.y);
        const uint32_t rgb = (ours & 0xFF) << 16 | (ours & 0xFF00) | (ours >> 16 & 0xFF);
        EXPECT_EQ(theirs.at({p.x, p.y}), rgb) << p.x << "," << p.y;
    }
    // The line: a thin green row where ours lies, give or take the pixel players round it to.
    EXPECT_EQ(win_dc_get_pixel(drawn, 10, 48), 0x00FF00u);
    bool green = false;
    for (int y = 47; y <= 49; ++y) green |= theirs.at({10, y}) == 0x00FF00;
    EXPECT_TRUE(green);
    win_dc_destroy(drawn);
    win_metafile_delete(mf);
}

TEST(Metafiles, IconsAndTextRecordedKeepWhatLiesUnderThem)
{
    win_icon *icon = win_load_system_icon(WIN_IDI_APPLICATION);
    ASSERT_NE(icon, nullptr);
    win_dc *dc = win_dc_create_metafile(32, 32);
    win_draw_icon(dc, 0, 0, icon);
    win_dc *drawn = win_dc_copy(dc);
    win_metafile *mf = win_dc_close_metafile(dc);
    ASSERT_NE(mf, nullptr);
    // On a grey ground: where the icon's mask lets the ground through it stays grey, elsewhere
    // the icon's own pixels show, as the icon drawn straight on grey shows them.
    win_dc *ground = win_dc_create(32, 32), *expected = win_dc_create(32, 32);
    for (win_dc *d : {ground, expected}) {
        win_dc_set_pen(d, WIN_PS_NULL, 1, 0);
        win_dc_set_brush_solid(d, 0x808080);
        win_dc_rectangle(d, 0, 0, 32, 32);
    }
    win_draw_icon(expected, 0, 0, icon);
    EXPECT_EQ(win_metafile_play(ground, mf, 0, 0, 32, 32), 0);
    int differ = 0, grey = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            differ += win_dc_get_pixel(ground, x, y) != win_dc_get_pixel(expected, x, y);
            grey += win_dc_get_pixel(ground, x, y) == 0x808080;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(grey, 0);
    win_dc_destroy(ground);
    win_dc_destroy(expected);
    win_dc_destroy(drawn);
    win_metafile_delete(mf);
}

TEST(Metafiles, DamagedBytesAreRefusedOrStopThePlaying)
{
    win_dc *drawn = nullptr;
    win_metafile *mf = record_shapes(&drawn);
    size_t size = 0;
    const uint8_t *bits = win_metafile_bits(mf, &size);
    std::vector<uint8_t> bytes(bits, bits + size);
    win_dc_destroy(drawn);
    win_metafile_delete(mf);

    struct {
        const char *what;
        size_t keep;
        size_t at;
        uint8_t value;
        bool made;
        int played;
    } cases[] = {
        {"whole", bytes.size(), 0, 1, true, 0},
        {"no record after the header", 18, 0, 1, false, 1},
        {"header of another type", bytes.size(), 0, 7, false, 1},
        {"header of another size", bytes.size(), 2, 5, false, 1},
        {"last record cut off", bytes.size() - 2, 0, 1, true, 1},
        {"first record claims more than there is", bytes.size(), 20, 0x7F, true, 1},
        {"first record shorter than its own header", bytes.size(), 18, 2, true, 1},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> b(bytes.begin(), bytes.begin() + long(c.keep));
        b[c.at] = c.value;
        win_metafile *m = win_metafile_from_bits(b.data(), b.size());
        EXPECT_EQ(m != nullptr, c.made) << c.what;
        win_dc *dc = win_dc_create(80, 60);
        EXPECT_EQ(win_metafile_play(dc, m, 0, 0, 80, 60), c.played) << c.what;
        win_dc_destroy(dc);
        win_metafile_delete(m);
    }
}

}  // namespace
