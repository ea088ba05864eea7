// A marked box reshaped by its handle, as a person does it: a query box marked by a click and a
// group box marked by a rectangle drawn round it, each dragged by its bottom right handle.
// Control+Z gives the box back the size it had, and File > Save keeps the size it has, as the
// saved report's text shows. Where each box stands on the screen is read from the saved report
// too.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"
#include "model_picture.h"

namespace {

using namespace model_picture;

TEST(DesignerModelReshape, AHandleDraggedResizesTheBoxUndoTakesItBackAndTheSaveKeepsIt)
{
    ASSERT_EQ(test_display().error, "");
    const struct {
        const char *name;
        bool by_rectangle;  // marked by a rectangle round it, else by a click on it
    } cases[] = {{"Q_DEPT", false}, {"G_EMP", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
        ASSERT_TRUE(s.idle());
        const std::string first = s.save();
        const long x = stored(first, c.name, "X"), y = stored(first, c.name, "Y");
        const long width = stored(first, c.name, "WD"), height = stored(first, c.name, "HT");
        ASSERT_GT(width, 0) << first;
        ASSERT_GT(height, 0) << first;
        const box b = placed(first, c.name, s.bar);
        const std::string png = s.dir.str() + "/model.png";
        const auto mark = [&] {
            if (c.by_rectangle)
                return s.drag(b.right + 8, b.bottom + 8, b.left - 8, b.top - 12);
            run_command("xdotool mousemove --window " + s.model + " " + std::to_string((b.left + b.right) / 2) + " " +
                        std::to_string((b.top + b.bottom) / 2) + " click 1");
            return s.idle();
        };
        ASSERT_TRUE(mark());
        ASSERT_EQ(marks(shot(s.main, png), b), 8) << png << ": the box is not marked";

        // The bottom right handle 60 pixels right and 20 down, then Control+Z: the box as it was.
        ASSERT_TRUE(s.drag(b.right, b.bottom, b.right + 60, b.bottom + 20));
        ASSERT_TRUE(s.keys("ctrl+z"));
        const std::string taken_back = s.save();
        for (const char *field : {"X", "Y", "WD", "HT"})
            EXPECT_EQ(stored(taken_back, c.name, field), stored(first, c.name, field)) << field;

        // Marked again and reshaped again, the box is saved at its new size (a group's height
        // whole rows).
        ASSERT_TRUE(mark());
        ASSERT_TRUE(s.drag(b.right, b.bottom, b.right + 60, b.bottom + 20));
        const std::string reshaped = s.save();
        EXPECT_EQ(stored(reshaped, c.name, "X"), x);
        EXPECT_EQ(stored(reshaped, c.name, "Y"), y);
        EXPECT_NEAR(stored(reshaped, c.name, "WD"), width + 60 * 8192 / 96, 2 * 8192 / 96) << reshaped;
        EXPECT_GT(stored(reshaped, c.name, "HT"), height) << reshaped;
        EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
    }
}

}  // namespace
