// vg1mai's one level of undo as its user meets it: the Edit menu's first item undoes the last
// command and, once it did, redoes it; Control+Z does what the item does. What the drawing
// holds after each step is read from the metafile the program exports then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vg1mai_session.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

constexpr int kEditX = 52, kUndoY = 31, kClearY = 111; // the Edit menu and two of its items

// How many RECTANGLE elements a whole metafile holds, or -1 when it is not whole.
int rectangles(const std::string &file) {
    bool whole = false;
    int n = 0;
    for (const cgm_element &e : cgm_elements(slurp(file), &whole))
        n += e.cls == 4 && e.id == 11;
    return whole ? n : -1;
}

// One case per row: a rectangle drawn (it stays selected), the steps, then the drawing exported.
// The export commits the command under way, so what an undone create or a Clear left marked is
// not written, and Undo after it has nothing to take back.
TEST(EditUndo, TheUndoItemTakesBackTheLastCommandAndThenRedoesIt) {
    ASSERT_EQ(test_display().error, "");
    enum step { kUndoItem, kClear, kControlZ, kExport };
    struct edit_case {
        const char *name;
        std::vector<step> steps;
        int drawn; // rectangles in the metafile exported at the end
    };
    const edit_case cases[] = {
        {"drawn", {}, 1},
        {"Undo", {kUndoItem}, 0},
        {"Undo, then the item again (Redo)", {kUndoItem, kUndoItem}, 1},
        {"Clear", {kClear}, 0},
        {"Clear, Undo", {kClear, kUndoItem}, 1},
        {"Clear, Control+Z, Control+Z", {kClear, kControlZ, kControlZ}, 0},
        {"Clear, Control+Z", {kClear, kControlZ}, 1},
        {"exported, then Undo", {kExport, kUndoItem}, 1},
    };
    for (const edit_case &c : cases) {
        SCOPED_TRACE(c.name);
        Resources resources;
        ProgramRun run(resources, "x11");
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        choose(kToolsX, kRectangleY);
        drag(kStrip + 100, 150, kStrip + 200, 220);
        int exports = 0;
        const auto export_now = [&] {
            const std::string file = resources.folder.file("drawing" + std::to_string(exports++) + ".cgm");
            export_metafile(file, false);
            once_idle([&] { return rectangles(file) >= 0; });
            return file;
        };
        for (step s : c.steps) {
            if (s == kUndoItem)
                choose(kEditX, kUndoY);
            else if (s == kClear)
                choose(kEditX, kClearY);
            else if (s == kControlZ)
                act("key ctrl+z");
            else
                export_now();
        }
        const std::string file = export_now();
        EXPECT_EQ(rectangles(file), c.drawn) << slurp(run.out);
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
}

} // namespace
