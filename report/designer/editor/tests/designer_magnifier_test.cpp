// The data model's magnifier, the palette's second tool, through the designer's windows: a click
// with it zooms the diagram in a step about the point clicked, Shift and a click a step out, and
// Control+Z takes the last zoom back. Measured on the screen with ImageMagick: the straight top
// edge of the query box Q_DEPT, its longest run of dark pixels.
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

TEST(DesignerMagnifier, AClickZoomsTheDiagramInAndShiftAClickOutAndUndoTakesTheZoomBack)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-magnifier");
    const std::string report = demo_report_in(dir);
    ASSERT_NE(report, "");
    data_model_window model = designer_on_data_model(dir, report);
    ASSERT_EQ(model.failed, "");
    const std::string &main = model.main;
    const int bar = model.bar;
    const uint32_t id = model.id;
    const auto at = [&](int x, int y) {
        return "mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y + bar);
    };
    const std::string png = dir.str() + "/model.png";
    // Q_DEPT's box spans (57, 62) to (141, 80) below the palette's top at the diagram's first
    // zoom, left of Q_EMP's box; twice as large it stands in the rows below, left of Q_EMP's.
    const auto top_edge = [&](bool doubled) {
        run_command("import -window " + main + " " + png);
        return doubled ? longest_dark_run(png, 33, bar + 110, 330, bar + 180) : longest_dark_run(png, 33, bar + 50, 200, bar + 90);
    };
    const int first = top_edge(false);
    ASSERT_GT(first, 40) << png << ": no box edge where Q_DEPT's box stands";

    run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::magnify)) + " click 1; " + kIdle + "; xdotool " +
                at(98, 71) + " click 1");
    ASSERT_TRUE(wait_until_idle(id));
    const int doubled = top_edge(true);
    EXPECT_NEAR(doubled, 2 * first, 4) << png << ": the magnifier's click did not zoom the diagram in";

    run_command("xdotool keydown shift " + at(300, 300) + " click 1 keyup shift");
    ASSERT_TRUE(wait_until_idle(id));
    EXPECT_NEAR(top_edge(false), first, 2) << png << ": Shift and a click did not zoom it out again";

    run_command("xdotool key ctrl+z");
    ASSERT_TRUE(wait_until_idle(id));
    EXPECT_NEAR(top_edge(true), doubled, 2) << png << ": Control+Z did not take the zoom out back";

    // A zoom changes how the diagram is shown, not the report: Exit asks nothing.
    EXPECT_EQ(exited_cleanly(main, model.pid, dir), "");
    end_designer(model.pid);
}

}  // namespace
