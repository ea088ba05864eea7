// A group box is taken by a press on its frame, a pixel or two outside it as well as inside: a
// drag from just beyond its left edge moves the box, as the saved report's text shows, where a
// drag from further out draws a selection rectangle and moves nothing.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"
#include "model_picture.h"

namespace {

using namespace model_picture;

TEST(DesignerModelEdge, APressJustOutsideAGroupBoxsFrameTakesTheBox)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    ASSERT_TRUE(s.idle());
    std::string saved = s.save();
    const long x = stored(saved, "G_EMP", "X");
    ASSERT_GT(x, 0) << saved;
    // Each drag starts that many pixels left of G_EMP's left edge, at its middle height, and
    // goes 50 pixels right; then how far the box has gone, in drawing units.
    const struct {
        int outside;
        long moved;
    } drags[] = {{8, 0}, {2, 50 * 8192 / 96}};
    long before = x;
    for (const auto &d : drags) {
        SCOPED_TRACE(d.outside);
        const box b = placed(saved, "G_EMP", s.bar);
        const int y = (b.top + b.bottom) / 2;
        ASSERT_TRUE(s.drag(b.left - d.outside, y, b.left - d.outside + 50, y));
        saved = s.save();
        EXPECT_NEAR(stored(saved, "G_EMP", "X"), before + d.moved, 8192 / 96) << saved;
        before = stored(saved, "G_EMP", "X");
    }
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
