// What a person sees of the data model's selection: a box marked shows its handles at its corners
// and edge middles, at once, and loses them when the selection does. The query boxes are found in
// the window's picture (ImageMagick reads it), and each handle is looked for just outside its box's
// outline, where the unmarked diagram is empty.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "designer_model_session.h"
#include "png_pixels.h"

namespace {

using picture = std::map<std::pair<int, int>, uint32_t>;

bool dark(const picture &p, int x, int y)
{
    const auto found = p.find({x, y});
    return found != p.end() && (found->second & 0xFF) < 96 && ((found->second >> 8) & 0xFF) < 96 &&
           ((found->second >> 16) & 0xFF) < 96;
}

struct box {
    int left = -1, top = -1, right = -1, bottom = -1;
};

// The box around a point: its top and bottom are the nearest rows above and below whose dark run
// through the point's column is at least 30 pixels long; its left and right the first dark
// pixels of its middle row outward from the ends of the top edge's run (a rounded corner takes
// the run's ends inward).
box box_around(const picture &p, int x, int y)
{
    auto run = [&](int row, int *from, int *to) {
        if (!dark(p, x, row))
            return 0;
        int a = x, b = x;
        while (dark(p, a - 1, row))
            --a;
        while (dark(p, b + 1, row))
            ++b;
        *from = a;
        *to = b;
        return b - a + 1;
    };
    box b;
    int from = 0, to = 0;
    for (int row = y; row > y - 40 && b.top < 0; --row)
        if (run(row, &from, &to) >= 30)
            b.top = row;
    const int run_from = from, run_to = to;
    for (int row = y; row < y + 40 && b.bottom < 0; ++row)
        if (run(row, &from, &to) >= 30)
            b.bottom = row;
    if (b.top < 0 || b.bottom < 0)
        return {};
    const int middle = (b.top + b.bottom) / 2;
    for (int col = run_from; col > run_from - 20 && b.left < 0; --col)
        if (dark(p, col, middle))
            b.left = col;
    for (int col = run_to; col < run_to + 20 && b.right < 0; ++col)
        if (dark(p, col, middle))
            b.right = col;
    return b;
}

// The eight handle places of a box, each with the way out of the box from it.
struct place {
    int x, y, dx, dy;
};
std::vector<place> handle_places(const box &b)
{
    const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
    return {{b.left, b.top, -1, -1},  {mx, b.top, 0, -1},        {b.right, b.top, 1, -1}, {b.right, my, 1, 0},
            {b.right, b.bottom, 1, 1}, {mx, b.bottom, 0, 1}, {b.left, b.bottom, -1, 1}, {b.left, my, -1, 0}};
}

// How many of the box's handle places show a mark: the two pixels just outside the outline there
// dark.
int marks(const picture &p, const box &b)
{
    int n = 0;
    for (const place &h : handle_places(b))
        n += dark(p, h.x + h.dx, h.y + h.dy) && dark(p, h.x + 2 * h.dx, h.y + 2 * h.dy);
    return n;
}

TEST(DesignerModelHandles, AMarkedBoxShowsItsHandlesAtOnceAndLosesThemWithTheSelection)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    ASSERT_TRUE(s.idle());
    const std::string png = s.dir.str() + "/model.png";
    auto shot = [&] {
        run_command("import -window " + s.main + " " + png);
        return read_png(png);
    };
    // Q_DEPT's and Q_EMP's boxes around the points their titles are clicked at.
    const picture unmarked = shot();
    const box dept = box_around(unmarked, 100, 70 + s.bar), emp = box_around(unmarked, 250, 70 + s.bar);
    ASSERT_GE(dept.left, 0) << png << ": no box round Q_DEPT's title";
    ASSERT_GE(emp.left, 0) << png << ": no box round Q_EMP's title";
    ASSERT_GT(emp.left, dept.right) << png;
    ASSERT_EQ(marks(unmarked, dept), 0) << png << ": marks before anything was selected";
    ASSERT_EQ(marks(unmarked, emp), 0) << png << ": marks before anything was selected";
    // Each step, then the marks of Q_DEPT and of Q_EMP.
    const struct {
        const char *what, *gesture;
        int x, y, dept, emp;
    } steps[] = {
        {"a click on Q_DEPT", " click 1", 100, 70, 8, 0},
        {"Shift and a click on Q_EMP", " keydown shift click 1 keyup shift", 250, 70, 8, 8},
        {"a click on empty diagram", " click 1", 400, 300, 0, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        run_command("xdotool " + s.at(step.x, step.y) + step.gesture);
        ASSERT_TRUE(s.idle());
        const picture now = shot();
        EXPECT_EQ(marks(now, dept), step.dept) << png;
        EXPECT_EQ(marks(now, emp), step.emp) << png;
    }
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
