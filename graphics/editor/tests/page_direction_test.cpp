// vg1mai in the reading direction its user's language gives (LANG): the arrow keys move the
// selection the way the page runs, and in a right-to-left session the page runs from the right,
// its vertical ruler and scroll bar on the other side. The outcome is read from the metafile the
// program exports and from the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vg1mai_session.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// The x of the first RECTANGLE element of a 16-bit metafile (the drawn rectangle comes before
// any text's box), or -1 without one.
int32_t first_rectangle_x(const std::string &file) {
    bool whole = false;
    for (const cgm_element &e : cgm_elements(slurp(file), &whole))
        if (e.cls == 4 && e.id == 11 && e.parameters.size() == 8)
            return std::min(signed_at(e.parameters, 0, 2), signed_at(e.parameters, 4, 2));
    return -1;
}

struct direction_case {
    const char *name;
    std::vector<std::string> settings;
    const char *key;
    int sign; // which way the rectangle's x goes
};

// A rectangle drawn (it stays selected), exported, moved by ten presses of one arrow key and
// exported again.
TEST(PageDirection, TheArrowKeysMoveTheSelectionTheWayThePageRuns) {
    ASSERT_EQ(test_display().error, "");
    const direction_case cases[] = {
        {"left to right, Left", {}, "Left", -1},
        {"left to right, Right", {}, "Right", +1},
        {"right to left, Left", {"LANG=he_IL.UTF-8"}, "Left", +1},
        {"right to left, Right", {"LANG=he_IL.UTF-8"}, "Right", -1},
    };
    for (const direction_case &c : cases) {
        SCOPED_TRACE(c.name);
        Resources resources;
        const std::string before = resources.folder.file("before.cgm"), after = resources.folder.file("after.cgm");
        ProgramRun run(resources, "x11", "", MMMW_SHARE, c.settings);
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        choose(kToolsX, kRectangleY);
        drag(kStrip + 200, 150, kStrip + 300, 220);
        ASSERT_NO_FATAL_FAILURE(export_metafile(before, false));
        ASSERT_TRUE(once_idle([&] { return first_rectangle_x(before) >= 0; })) << slurp(run.out);
        act("key --delay 20 " + std::string(c.key) + " " + c.key + " " + c.key + " " + c.key + " " + c.key + " " +
            c.key + " " + c.key + " " + c.key + " " + c.key + " " + c.key);
        ASSERT_NO_FATAL_FAILURE(export_metafile(after, false));
        ASSERT_TRUE(once_idle([&] { return first_rectangle_x(after) >= 0; })) << slurp(run.out);
        // Ten pixels at 96 dots per inch, in sixteenths of drawing units (16-bit VDC of a 15 by 20
        // inch page): 10 * 8192 / 96 / 16 = 53.
        const int32_t moved = first_rectangle_x(after) - first_rectangle_x(before);
        EXPECT_NEAR(moved, c.sign * 53, 3) << first_rectangle_x(before) << " -> " << first_rectangle_x(after);
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
}

} // namespace
