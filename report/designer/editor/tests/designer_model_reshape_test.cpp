// A marked query box reshaped by its handle, as a person does it: the drag of the box's bottom
// right handle widens and heightens it on the screen, Control+Z gives it back the size it had,
// and File > Save keeps the size it has in the saved report's text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "designer_model_session.h"
#include "model_picture.h"

namespace {

using namespace model_picture;

// A stored size of the query of that name in a saved report's text (WD or HT), -1 when none.
long stored(const std::string &text, const std::string &query, const std::string &field)
{
    const size_t at = text.find("<<\"" + query + "\">>");
    const size_t end = at == std::string::npos ? at : text.find("\nEND", at);
    const size_t line = end == std::string::npos ? end : text.find("\n   " + field + " ", at);
    if (line == std::string::npos || line > end)
        return -1;
    return std::strtol(text.c_str() + text.find('=', line) + 1, nullptr, 10);
}

TEST(DesignerModelReshape, AHandleDraggedResizesTheBoxTheSaveKeepsItAndUndoTakesItBack)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    ASSERT_TRUE(s.idle());
    const std::string png = s.dir.str() + "/model.png";
    // Q_DEPT's box found unmarked, where its handles do not touch the outline.
    const box before = box_around(shot(s.main, png), 100, 70 + s.bar);
    ASSERT_GE(before.left, 0) << png << ": no box round Q_DEPT's title";
    run_command("xdotool " + s.at(100, 70) + " click 1");
    ASSERT_TRUE(s.idle());
    ASSERT_EQ(marks(shot(s.main, png), before), 8) << png << ": Q_DEPT is not marked";
    const std::string first = s.save();
    const long width = stored(first, "Q_DEPT", "WD"), height = stored(first, "Q_DEPT", "HT");
    ASSERT_GT(width, 0) << first;
    ASSERT_GT(height, 0) << first;

    // The bottom right handle 60 pixels right and 20 down, then Control+Z: the box as it was,
    // on the screen and in the saved report.
    ASSERT_TRUE(s.drag(before.right, before.bottom, before.right + 60, before.bottom + 20));
    // The marked box's handles stand round its new outline.
    EXPECT_EQ(marks(shot(s.main, png), box{before.left, before.top, before.right + 60, before.bottom + 20}), 8) << png;
    ASSERT_TRUE(s.keys("ctrl+z"));
    const picture back = shot(s.main, png);
    const box undone = box_around(back, 100, 70 + s.bar);
    EXPECT_EQ(undone.right, before.right) << png;
    EXPECT_EQ(undone.bottom, before.bottom) << png;
    EXPECT_EQ(marks(back, undone), 0) << png;
    const std::string taken_back = s.save();
    EXPECT_EQ(stored(taken_back, "Q_DEPT", "WD"), width);
    EXPECT_EQ(stored(taken_back, "Q_DEPT", "HT"), height);

    // Marked again and reshaped again, the box is saved at its new size: at the first zoom 96
    // pixels are 8192 drawing units.
    run_command("xdotool " + s.at(100, 70) + " click 1");
    ASSERT_TRUE(s.idle());
    ASSERT_TRUE(s.drag(before.right, before.bottom, before.right + 60, before.bottom + 20));
    const std::string reshaped = s.save();
    EXPECT_NEAR(stored(reshaped, "Q_DEPT", "WD"), width + 60 * 8192 / 96, 2 * 8192 / 96) << reshaped;
    EXPECT_NEAR(stored(reshaped, "Q_DEPT", "HT"), height + 20 * 8192 / 96, 2 * 8192 / 96) << reshaped;
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
