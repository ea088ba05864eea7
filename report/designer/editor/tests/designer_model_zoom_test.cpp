// The data model's zoom is kept with the report: the magnifier's step saved with File > Save is
// the data model's ZOOMPOWER in the saved file, and a designer started again on that file opens
// the data model at that zoom. Measured on the screen with ImageMagick: the straight top edge of
// the query box Q_DEPT, its longest run of dark pixels.
#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "model_palette.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The longest run of dark pixels along a row inside a box of the window's picture.
int longest_run(const std::string &main, const std::string &png, int x1, int y1, int x2, int y2)
{
    run_command("import -window " + main + " " + png);
    return longest_dark_run(png, x1, y1, x2, y2);
}

// The ZOOMPOWER line of the data model's definition in a saved report, "" when there is none.
std::string stored_zoom(const std::string &text)
{
    const size_t model = text.find("DEFINE  GUQ2_DATA_MODEL");
    const size_t end = model == std::string::npos ? model : text.find("\nEND", model);
    const size_t at = end == std::string::npos ? end : text.find("ZOOMPOWER", model);
    if (at == std::string::npos || at > end)
        return "";
    return text.substr(at, text.find('\n', at) - at);
}

TEST(DesignerModelZoom, TheMagnifiersZoomIsSavedWithTheReportAndShownWhenItOpensAgain)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-model-zoom");
    const std::string report = demo_report_in(dir);
    ASSERT_NE(report, "");
    ASSERT_EQ(stored_zoom(slurp(report)), "ZOOMPOWER        = 0");
    const std::string png = dir.str() + "/model.png";
    // Q_DEPT's box spans (57, 62) to (141, 80) below the palette's top at the first zoom; twice
    // as large from the diagram's corner it spans (82, 124) to (250, 160).
    int first = 0;
    {
        data_model_window model = designer_on_data_model(dir, report);
        ASSERT_EQ(model.failed, "");
        const std::string &main = model.main;
        const int bar = model.bar;
        first = longest_run(main, png, 33, bar + 50, 200, bar + 90);
        ASSERT_GT(first, 40) << png << ": no box edge where Q_DEPT's box stands";
        run_command("xdotool mousemove --window " + main + " " + std::to_string(model_tool_x()) + " " +
                    std::to_string(model_tool_y(model_tool::magnify) + bar) + " click 1; " + kIdle +
                    "; xdotool mousemove --window " + main + " 98 " + std::to_string(71 + bar) + " click 1");
        ASSERT_TRUE(wait_until_idle(model.id));
        const std::string saved = saved_by_file_save(main, report);
        ASSERT_FALSE(saved.empty()) << "File > Save wrote nothing";
        EXPECT_EQ(stored_zoom(saved), "ZOOMPOWER        = 1");
        EXPECT_EQ(exited_cleanly(main, model.pid, dir), "");
        end_designer(model.pid);
    }
    data_model_window again = designer_on_data_model(dir, report);
    ASSERT_EQ(again.failed, "") << "started again";
    ASSERT_TRUE(wait_until_idle(again.id));
    EXPECT_NEAR(longest_run(again.main, png, 33, again.bar + 110, 330, again.bar + 180), 2 * first, 4)
        << png << ": the data model did not open at the zoom it was saved with";
    EXPECT_EQ(exited_cleanly(again.main, again.pid, dir), "");
    end_designer(again.pid);
}

}  // namespace
