// The splash screen: the bitmap chosen for the display's depth, shown centred and painted
// into its window (read back through ImageMagick), and only one per process.
#include "../../gui/tests/toolkit_fixture.h"

#include <string>
#include <vector>

#include "png_pixels.h"
#include "temporary_folder.h"
#include "win_dc.h"

namespace {

// Checks which bitmap becomes the splash, where its window lands and what is painted in it.
// Bitmaps go in as named resources of one made-up program handle, the display depth is set, and
// the window is then looked up by class name. Resources, depth and window class all outlive a
// single splash, so each case and the teardown must clear them.
constexpr uint32_t kProgram = 0x400000;

class Splash : public Toolkit {
protected:
    std::vector<std::string> added;

    void add_bitmap(int depth, int width, int height)
    {
        win_dc *bitmap = win_dc_create(width, height);
        ASSERT_NE(bitmap, nullptr);
        // The low byte is the depth times 9 and the other terms are zero at the origin, so pixel
        // (0,0) alone tells which bitmap was painted: 216 for depth 24, 144 for depth 16.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                win_dc_set_pixel(bitmap, x, y, uint32_t(depth * 9) | uint32_t(x * 5) << 8 | uint32_t(y * 11) << 16);
        std::string name = "uissSplashScreen" + std::to_string(depth);
        ASSERT_EQ(win_add_bitmap_resource(kProgram, name.c_str(), bitmap), 1);
        win_dc_destroy(bitmap);
        // Recorded only once registration succeeded; the name is needed later to take the resource
        // away again.
        added.push_back(name);
    }

    void TearDown() override
    {
        // Hide comes first so that no splash window is left when its class is unregistered.
        uisshi();
        win_unregister_class("ui23Splash_W32");
        for (const std::string &name : added)
            win_add_bitmap_resource(kProgram, name.c_str(), nullptr);
        win_set_display_depth(24);
        Toolkit::TearDown();
    }

    static win_window *splash_window() { return win_find_window("ui23Splash_W32"); }
};

TEST_F(Splash, TheBitmapForTheDisplayDepthOrTheNextLowerOneIsShown)
{
    struct {
        int display;
        std::vector<int> bitmaps;
        int shown;   // the depth whose bitmap is shown, 0 for none
    } cases[] = {
        {24, {24, 16, 1}, 24},
        {24, {16, 8}, 16},
        {24, {1}, 1},
        {8, {24, 4}, 4},
        {4, {8, 16, 24}, 0},   // the search only goes down
        {1, {}, 0},
    };
    for (const auto &c : cases) {
        // Bitmaps of the previous case must go: the depth 4 left by the fourth case would
        // otherwise satisfy the fifth, which expects none.
        for (const std::string &name : added)
            win_add_bitmap_resource(kProgram, name.c_str(), nullptr);
        added.clear();
        // The width encodes the depth, so 24 gives 64 and 16 gives 56, and the window size shows
        // which was chosen.
        for (int depth : c.bitmaps)
            add_bitmap(depth, 40 + depth, 20);
        win_set_display_depth(c.display);
        int shown = uisszShowSplash(kProgram);
        EXPECT_EQ(shown != 0, c.shown != 0) << c.display;
        if (shown) {
            int x = 0, y = 0, width = 0, height = 0;
            win_window *window = splash_window();
            ASSERT_NE(window, nullptr);
            win_get_rect(window, &x, &y, &width, &height);
            EXPECT_EQ(width, 40 + c.shown) << c.display;
            EXPECT_EQ(x, (win_system_metric(WIN_METRIC_SCREEN_WIDTH) - width) / 2);
            EXPECT_EQ(y, (win_system_metric(WIN_METRIC_SCREEN_HEIGHT) - 20) / 2);
            EXPECT_EQ(uint32_t(win_dc_get_pixel(win_window_raster(window), 0, 0)), uint32_t(c.shown * 9))
                << c.display;
        }
        // Hiding succeeds even in the last two cases, where nothing was shown.
        EXPECT_EQ(uisshi(), 0);
        EXPECT_EQ(splash_window(), nullptr);
        // Hiding leaves the class registered, and the next case's splash would be refused.
        win_unregister_class("ui23Splash_W32");
    }
}

TEST_F(Splash, PaintsTheWholeBitmapAndASecondSplashIsRefused)
{
    add_bitmap(24, 64, 48);
    ASSERT_NE(uisszShowSplash(kProgram), 0);
    win_window *window = splash_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(win_is_shown(window));
    TemporaryFolder folder{"splash"};
    std::string shown = folder.file("shown.png"), source = folder.file("source.png");
    ASSERT_EQ(win_dc_write_png(win_window_raster(window), shown.c_str()), 0);
    win_dc *bitmap = win_load_bitmap(kProgram, "uissSplashScreen24");
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(win_dc_write_png(bitmap, source.c_str()), 0);
    win_dc_destroy(bitmap);
    auto theirs = read_png(source), ours = read_png(shown);
    // The fixed count of 3072 pixels keeps two empty reads from passing as equal.
    ASSERT_EQ(ours.size(), 64u * 48u);
    EXPECT_EQ(ours, theirs);

    // The class is the process's: a second splash shows nothing and leaves the first.
    EXPECT_EQ(uisszShowSplash(kProgram), 0);
    EXPECT_EQ(splash_window(), window);
    EXPECT_EQ(uisshi(), 0);
    EXPECT_FALSE(win_is_window(window));
    EXPECT_EQ(uisszShowSplash(kProgram), 0);   // the class stays registered
    EXPECT_EQ(uisshi(), 0);
}

}  // namespace
