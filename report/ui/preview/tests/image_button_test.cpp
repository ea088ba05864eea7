// An iconic button of a report in the previewer, as a person sees and presses it: an image
// box showing its icon where the report puts the button, which opens its picture only when
// the press is let go inside it. Driven by xdotool on the test display, read by ImageMagick.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "live_run.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The picture button of the report, in the previewer's pixels at 96 to the inch: 5 inches
// across the page, which starts half an inch in, one inch wide and half an inch high.
constexpr int kBoxX = 48 + 40960 * 96 / 8192, kBoxWidth = 8192 * 96 / 8192, kBoxHeight = 4096 * 96 / 8192;

// The rows of a capture's column band [x, x + width) in the page view, below the bar and its
// edge at y 48, in which most of the band is ink: the button's rows (a line of text fills a
// small part of its band).
std::vector<int> filled_rows(const std::string &png, int x, int width)
{
    std::istringstream rows(run_command("convert " + png + " -crop " + std::to_string(width) + "x600+" +
                                        std::to_string(x) + "+49 +repage -colorspace Gray -scale 1x600! " +
                                        "-depth 8 txt:- | sed -n 's/^0,\\([0-9]*\\):.*gray(\\([0-9]*\\)).*/\\1 \\2/p'"));
    std::vector<int> filled;
    for (int y = 0, grey = 0; rows >> y >> grey;)
        if (grey < 190)
            filled.push_back(49 + y);
    return filled;
}

}  // namespace

TEST(ImageButtonInThePreviewer, ShowsItsIconInTheButtonsPlaceAndOpensOnlyForAReleaseInside)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    TemporaryFolder folder{"quendal-image-button"};
    const std::string dir = folder.str();
    int status = 0;
    run_command("sqlite3 " + dir + "/demo.db < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(write_media_report(dir, true));
    LiveRun run(dir, "cd " + dir + " && QUENDAL_PATH=" + dir + " QUENDAL_HOME=" + std::string(QUENDAL_TEST_HOME) +
                         " " + std::string(BRISOLT) + " report=" + dir + "/button.rex userid=scott@" + dir +
                         "/demo.db paramform=no destype=screen batch=no");
    const std::string w = run.window("Previewer");
    ASSERT_FALSE(w.empty()) << run.said();

    // The first department's button: the first run of filled rows in its band, drawn once
    // the page is.
    std::string shot;
    std::vector<int> rows;
    for (int i = 0; i < 100 && rows.empty(); ++i) {
        if (i)
            run_command("sleep 0.1");
        shot = run.settled(w, "page");
        rows = filled_rows(shot, kBoxX, kBoxWidth);
    }
    ASSERT_FALSE(rows.empty()) << run.said();
    const int top = rows.front();
    int bottom = top;
    while (bottom + 1 - top < int(rows.size()) && rows[size_t(bottom + 1 - top)] == bottom + 1)
        ++bottom;
    EXPECT_EQ(bottom - top + 1, kBoxHeight) << "rows " << top << " to " << bottom;

    // Inside its frame the box shows the icon, 32 pixels square on this display, in its middle:
    // what differs from the box's own colour.
    std::istringstream ink(run_command("convert " + shot + " -crop " + std::to_string(kBoxWidth) + "x" +
                                       std::to_string(kBoxHeight) + "+" + std::to_string(kBoxX) + "+" +
                                       std::to_string(top) + " +repage -shave 4x4 -trim -format '%w %h %X %Y' info:"));
    int width = 0, height = 0, left = 0, above = 0;
    ink >> width >> height >> left >> above;
    EXPECT_GE(width, 24);
    EXPECT_GE(height, 24);
    EXPECT_LE(width, 32);
    EXPECT_LE(height, 32);
    EXPECT_NEAR(4 + left + width / 2.0, kBoxWidth / 2.0, 1.5) << width << "x" << height << "+" << left;
    EXPECT_NEAR(4 + above + height / 2.0, kBoxHeight / 2.0, 1.5) << width << "x" << height << "+" << above;

    // A press inside let go outside opens nothing; a press let go inside opens the picture.
    const std::string centre = std::to_string(kBoxX + kBoxWidth / 2) + " " + std::to_string(top + kBoxHeight / 2);
    run_command("xdotool mousemove --window " + w + " " + centre + " mousedown 1 mousemove --window " + w +
                " 20 400 mouseup 1");
    run.idle(w);
    EXPECT_TRUE(run.windows("Image").empty());
    run_command("xdotool mousemove --window " + w + " " + centre + " click 1");
    const std::string image = run.window("Image", 20);
    ASSERT_FALSE(image.empty()) << run.said();
    EXPECT_EQ(run.windows("Image").size(), 1u);
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(image))));
    EXPECT_TRUE(run.gone("Image"));
    run.click(w, 385, 36);
    EXPECT_EQ(run.status(), 0) << run.said();
}
