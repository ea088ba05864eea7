// The runner's About box as a person opens it: brisolt started with nothing set but a display,
// Help > About by its keys, the box captured by ImageMagick's import. Its two picture areas
// show the logo in red and the product icon, and the runner ends cleanly after OK and the main
// window's close.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "png_pixels.h"
#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string in_quotes(const std::string &text) { return "'" + text + "'"; }

std::string window_named(const std::string &name)
{
    return run_command("timeout 30 xdotool search --sync --onlyvisible --name '^" + name +
                       "$' 2>/dev/null | head -1 | tr -d '\\n'");
}

TEST(AboutOnADisplay, TheLogoIsRedAndTheIconIsDrawnInTheirAreas)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"about-display"};
    const std::string pid =
        run_command("cd " + in_quotes(folder.str()) + " && env -i HOME=" + in_quotes(folder.str()) + " DISPLAY=" +
                    in_quotes(test_display().name) + " PATH=/usr/bin:/bin " + in_quotes(BRISOLT) + " batch=no > " +
                    in_quotes(folder.file("log")) + " 2>&1 & echo $!");
    const std::string main = window_named("Tarvex Runtime");
    ASSERT_NE(main, "") << run_command("cat " + in_quotes(folder.file("log")));
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(main))));
    // Help's pull-down by its keys, asked for again until it shows (a key that comes while the
    // window is still being made goes nowhere); once it has drawn it takes the About item's letter.
    std::string menu;
    for (int i = 0; i < 20 && menu.empty(); ++i) {
        run_command("xdotool windowfocus --sync " + main + " 2>/dev/null; xdotool key alt+h");
        wait_until_all_idle();
        menu = run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null | head -1 | tr -d '\\n'");
    }
    ASSERT_NE(menu, "");
    run_command("'" + std::string(QUENDAL_WAIT_IDLE) + "' " + menu + "; xdotool key a");
    const std::string about = window_named("About");
    ASSERT_NE(about, "");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(about))));
    const std::string shot = folder.file("about.png");
    run_command("import -window " + about + " " + in_quotes(shot));

    // The logo's area (300 x 40 at 10, 10): red letters and bars on the area's own background,
    // nothing else; the bars stand on its bottom row, the letters in the right half.
    std::map<uint32_t, int> logo;
    int red_left = 0, red_right = 0;
    for (const auto &[at, rgb] : read_png(shot, "300x40+10+10")) {
        ++logo[rgb];
        if (rgb == 0xFF0000)
            ++(at.first < 150 ? red_left : red_right);
    }
    EXPECT_EQ(logo.size(), 2u) << "red on one background";
    EXPECT_GT(red_left, 2000) << "the bars";
    EXPECT_GT(red_right, 1000) << "the letters";
    // The icon's area (40 x 40 at 320, 10): a page drawn in black with grey lines and red bars.
    std::set<uint32_t> icon;
    for (const auto &[at, rgb] : read_png(shot, "40x40+320+10"))
        icon.insert(rgb);
    for (uint32_t colour : {0x000000u, 0x808080u, 0xFF0000u})
        EXPECT_EQ(icon.count(colour), 1u) << std::hex << colour;

    run_command("xdotool key Return; '" + std::string(QUENDAL_WAIT_IDLE) + "' " + main);
    send_delete_window(uint32_t(std::stoul(main)));
    EXPECT_TRUE(wait_for_process_end(std::stoi(pid)));
    EXPECT_EQ(run_command("cat " + in_quotes(folder.file("log"))), "") << "nothing said, no sanitizer report";
}

}  // namespace
