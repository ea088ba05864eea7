// Sizing, anchoring and fit: extents from anchor points, sizing kinds, the fit test with its
// inclusive bounds, anchor points on the enclosing object in normal and continuation mode, the
// size a parent needs, and the error-stack translation of formatter failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ca_context.h"
#include "format.h"
#include "run_model.h"
#include "k25_messages.h"

namespace {

// Holds one run context per test. Because the destructor releases it, the context also goes when a
// failing ASSERT returns from the test body early, so tests need no clean-up of their own.
struct Geometry {
    run_context *rc = run_context_create(2);
    ~Geometry() { run_context_destroy(rc); }
};

// Builds the object most tests start from: index 0 of the anchor arrays is the horizontal
// position, index 1 the vertical. Value-initialising leaves fields not set here, such as the angle
// and design size, at zero, and both axes start as SIZE_VARIABLE, so a test overrides just what it
// examines.
fmt_lobj object(uint16_t h_anchor, int32_t h_percent, uint16_t v_anchor, int32_t v_percent)
{
    fmt_lobj o{};
    o.kind = LOBJ_FIELD;
    o.own_anchor[0] = h_anchor;
    o.own_percent[0] = h_percent;
    o.own_anchor[1] = v_anchor;
    o.own_percent[1] = v_percent;
    o.horizontal = o.vertical = SIZE_VARIABLE;
    return o;
}

// The anchor point (100, 50) stays put and the 99 by 30 box is laid around it. On a crossing edge
// the percentage says how much of the box lies before the point: 50% of 99 drops its fraction to
// 49, giving 51 to 150. Values outside 0 to 100 are not clamped: 200% puts x0 at 100 - 198 = -98,
// and -10% starts the box 3 below the point.
TEST(Geometry, ExtentFromAnchorByEdgeAndPercentage)
{
    Geometry g;
    struct Row {
        uint16_t h;
        int32_t hp;
        uint16_t v;
        int32_t vp;
        fmt_extent want;
    } rows[] = {
        {0, 0, 2, 0, {0, 100, 199, 50, 80}},
        {1, 0, 3, 0, {0, 1, 100, 20, 50}},
        {2, 50, 0, 50, {0, 51, 150, 35, 65}},
        {3, 200, 1, -10, {0, -98, 1, 53, 83}},
    };
    for (const Row &r : rows) {
        fmt_lobj o = object(r.h, r.hp, r.v, r.vp);
        fmt_extent e{};
        obj_extent_from_anchor(g.rc, &o, 100, 50, 99, 30, &e);
        EXPECT_EQ(e.x0, r.want.x0);
        EXPECT_EQ(e.x1, r.want.x1);
        EXPECT_EQ(e.y0, r.want.y0);
        EXPECT_EQ(e.y1, r.want.y1);
        EXPECT_EQ(e.empty, 0);
    }
}

TEST(Geometry, SizingKinds)
{
    Geometry g;
    fmt_lobj o = object(0, 0, 2, 0);
    o.width = 50;
    o.height = 20;
    // Design size 50 by 20 against a content size of 80 by 10, so every kind gives a different
    // pair: the larger per axis, the smaller per axis, the design size, the content size.
    const int32_t wants[4][2] = {{80, 20}, {50, 10}, {50, 20}, {80, 10}};
    for (uint16_t kind = 0; kind < 4; ++kind) {
        o.horizontal = o.vertical = kind;
        int32_t w = 0, h = 0;
        obj_apply_sizing(g.rc, &o, 80, 10, &w, &h);
        EXPECT_EQ(w, wants[kind][0]) << kind;
        EXPECT_EQ(h, wants[kind][1]) << kind;
    }
}

TEST(Geometry, FitInArea)
{
    Geometry g;
    const fmt_extent area{0, 0, 100, 0, 60};
    // The object is 40 by 40, anchored by its left and top edges. SIZE_EXPAND needs 40 free and is
    // then granted the whole room (100 - 10 = 90), while SIZE_CONTRACT accepts less and is capped
    // at 40. Zero room at (100, 60) still fits, but one unit further does not. The repeating frame
    // gets the 10 by 10 that remains although its fixed size is 40.
    struct Row {
        uint16_t kind, sizing;
        int32_t x, y;
        uint8_t misfit;
        int32_t width, height;
    } rows[] = {
        {LOBJ_FIELD, SIZE_EXPAND, 10, 10, 0, 90, 50},
        {LOBJ_FIELD, SIZE_EXPAND, 80, 10, MISFIT_ACROSS, 0, 0},
        {LOBJ_FIELD, SIZE_CONTRACT, 80, 10, 0, 20, 40},
        {LOBJ_FIELD, SIZE_FIXED, 10, 30, MISFIT_DOWN, 0, 0},
        {LOBJ_FIELD, SIZE_VARIABLE, 100, 60, 0, 0, 0},
        {LOBJ_FIELD, SIZE_VARIABLE, 101, 61, MISFIT_ACROSS | MISFIT_DOWN, 0, 0},
        {LOBJ_REPEATING_FRAME, SIZE_FIXED, 90, 50, 0, 10, 10},
    };
    for (const Row &r : rows) {
        fmt_lobj o = object(0, 0, 2, 0);
        o.kind = r.kind;
        o.horizontal = o.vertical = r.sizing;
        o.width = 40;
        o.height = 40;
        // Starts at a value no row expects, so a fit has to be written as 0 by the call.
        uint8_t misfit = 9;
        fmt_extent e{1, 0, 0, 0, 0};
        obj_fit_in_area(g.rc, &o, &area, r.x, r.y, &misfit, &e);
        EXPECT_EQ(misfit, r.misfit) << r.x << "," << r.y;
        if (!r.misfit) {
            EXPECT_EQ(e.x1 - e.x0, r.width) << r.x << "," << r.y;
            EXPECT_EQ(e.y1 - e.y0, r.height) << r.x << "," << r.y;
        }
    }
    // A percentage anchor takes the smaller room on either side.
    fmt_lobj centred = object(2, 25, 2, 0);
    uint8_t misfit = 0;
    fmt_extent e{};
    obj_fit_in_area(g.rc, &centred, &area, 10, 0, &misfit, &e);
    EXPECT_EQ(e.x1 - e.x0, 40);
}

TEST(Geometry, AnchorPointsOnTheParent)
{
    Geometry g;
    const fmt_extent parent_extent{0, 10, 110, 20, 70};
    fmt_lobj parent = object(0, 0, 2, 0);
    // The parent is 100 by 50 from (10, 20), and the child's offset (5, 3) is added last: 50%
    // across is 10 + 50 + 5 = 65, 40% down is 20 + 20 + 3 = 43. In continuation mode the right and
    // bottom edges resolve to the left and top ones (15, 23 in place of 115, 73), while
    // percentages along an edge stay as they are.
    struct Row {
        uint16_t h;
        int32_t hp;
        uint16_t v;
        int32_t vp;
        int32_t continuation;
        int32_t x, y;
    } rows[] = {
        {0, 0, 2, 0, 0, 15, 23},   {1, 0, 3, 0, 0, 115, 73},  {2, 50, 0, 40, 0, 65, 43},
        {2, 0, 0, 100, 0, 15, 73}, {2, 50, 0, 40, 1, 65, 43}, {1, 0, 3, 0, 1, 15, 23},
    };
    for (const Row &r : rows) {
        fmt_lobj child{};
        child.parent_anchor[0] = r.h;
        child.parent_percent[0] = r.hp;
        child.parent_anchor[1] = r.v;
        child.parent_percent[1] = r.vp;
        child.parent_offset[0] = 5;
        child.parent_offset[1] = 3;
        int32_t x = 0, y = 0;
        obj_anchor_point(g.rc, &parent, &child, r.continuation, &parent_extent, &x, &y);
        EXPECT_EQ(x, r.x) << r.h << "/" << r.hp << " continuation " << r.continuation;
        EXPECT_EQ(y, r.y) << r.v << "/" << r.vp << " continuation " << r.continuation;
    }
    // An empty parent has no size for percentages.
    fmt_extent empty{1, 10, 110, 20, 70};
    fmt_lobj child{};
    child.parent_anchor[0] = 2;
    child.parent_percent[0] = 50;
    child.parent_anchor[1] = 2;
    int32_t x = 0, y = 0;
    obj_anchor_point(g.rc, &parent, &child, 0, &empty, &x, &y);
    EXPECT_EQ(x, 10);
}

TEST(Geometry, NeededParentSize)
{
    Geometry g;
    fmt_lobj child{};
    child.parent_anchor[0] = 0;
    child.parent_anchor[1] = 2;
    const fmt_extent container{0, 0, 200, 0, 100}, parent{0, 10, 190, 5, 95};
    const fmt_extent box{0, 20, 60, 15, 45};
    int32_t w = 0, h = 0;
    obj_needed_parent_size(g.rc, &child, 20, 15, &box, &container, &parent, &w, &h);
    // The box reaches 40 past the anchor point across and 30 down. The gap between container and
    // parent, 10 across and 5 down, is added once, not for both sides.
    EXPECT_EQ(w, 60 - 20 + 10);
    EXPECT_EQ(h, 45 - 15 + 5);
    const fmt_extent none{1, 0, 0, 0, 0};
    // An empty box needs no room; w and h still hold 50 and 35 from the call above, so the zeros
    // must be written.
    obj_needed_parent_size(g.rc, &child, 20, 15, &none, &container, &parent, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(Geometry, ExtentMisfit)
{
    const fmt_extent container{0, 0, 100, 0, 50};
    const fmt_extent inside{0, 10, 90, 10, 40}, wide{0, -1, 90, 10, 40}, both{0, 0, 101, 0, 51};
    const fmt_extent empty{1, 0, 0, 0, 0};
    EXPECT_EQ(fmt_extent_misfit(&inside, &container), 0);
    EXPECT_EQ(fmt_extent_misfit(&wide, &container), MISFIT_ACROSS);
    EXPECT_EQ(fmt_extent_misfit(&both, &container), MISFIT_ACROSS | MISFIT_DOWN);
    // Nothing fits an empty container, yet an empty extent fits anywhere, as the next check shows.
    EXPECT_EQ(fmt_extent_misfit(&inside, &empty), 3);
    EXPECT_EQ(fmt_extent_misfit(&empty, &container), 0);
}

// At namespace scope because the hook is a plain function that cannot capture a test's local. It
// keeps its contents between reports, so it is cleared before each one.
std::vector<std::string> shown;
void keep(run_context *, const char *text) { shown.emplace_back(text); }

TEST(FormatterMessages, ErrorStackBecomesOneMessage)
{
    Geometry g;
    g.rc->message_hook = keep;
    g.rc->hook_active = 1;
    struct Row {
        uint32_t code;
        const char *starts;
    } rows[] = {
        {0x102A000Du, "KVX-0065"},   // the virtual-memory facility
        {0x102ED601u, "KVX-0066"},   // the common area's allocation failure
        {K25_FORMAT_MASK_MORE_THAN_ONE_DECIMAL, "KVX-1837"},
    };
    for (const Row &r : rows) {
        shown.clear();
        caxer0push(g.rc->ca, r.code);
        fmt_report_error_stack(g.rc, 0);
        ASSERT_EQ(shown.size(), 1u) << r.code;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(shown[0].rfind(r.starts, 0), 0u) << shown[0];
        // Reporting must also drain the stack, or the next row would still carry this row's error.
        EXPECT_EQ(caxernerrors(g.rc->ca), 0);
    }
    shown.clear();
    // With nothing on the stack, the status argument decides: -1 still yields the general KVX-0065
    // message, 0 yields none.
    fmt_report_error_stack(g.rc, -1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("KVX-0065", 0), 0u) << shown[0];
    shown.clear();
    fmt_report_error_stack(g.rc, 0);
    EXPECT_TRUE(shown.empty());
}

} // namespace

// Angles count 64 to the degree, so 2880 is 45 degrees and 5760 a quarter turn.
TEST(Geometry, RotatedSizeFollowsTheSizingKindsAndBoundsTheTurnedBox)
{
    Geometry g;
    fmt_lobj fixed = object(0, 0, 2, 0);
    fixed.horizontal = fixed.vertical = SIZE_FIXED;
    fixed.width = 70;
    fixed.height = 90;
    fixed.angle = 2880;
    int32_t w = 0, h = 0, bw = 0, bh = 0;
    ASSERT_EQ(obj_rotated_size(g.rc, &fixed, 40, 60, 5, 5, &w, &h, &bw, &bh), 0u);
    // With both axes fixed, the size is the first pair passed in and the bounding box is the
    // object's own 70 by 90, whatever the angle; the 5 by 5 content plays no part.
    EXPECT_EQ(std::vector<int32_t>({w, h, bw, bh}), std::vector<int32_t>({40, 60, 70, 90}));
    // Each axis picks between 40 by 60 and the content's 30 by 50 before the turn. A quarter turn
    // either way swaps the bounding sides, a half turn leaves them, and 45 degrees gives (30 + 50)
    // x 0.7071 = 56.6, cut to 56.
    struct Row {
        uint16_t across, down;
        int16_t angle;
        std::vector<int32_t> want;   // width, height, bounding width, bounding height
    } rows[] = {
        {SIZE_VARIABLE, SIZE_VARIABLE, 0, {30, 50, 30, 50}},
        {SIZE_VARIABLE, SIZE_VARIABLE, 5760, {30, 50, 50, 30}},
        {SIZE_VARIABLE, SIZE_VARIABLE, -5760, {30, 50, 50, 30}},
        {SIZE_EXPAND, SIZE_CONTRACT, 11520, {40, 50, 40, 50}},
        {SIZE_VARIABLE, SIZE_VARIABLE, 2880, {30, 50, 56, 56}},  // 30 and 50 at 45 degrees
    };
    for (const Row &r : rows) {
        fmt_lobj o = object(0, 0, 2, 0);
        o.horizontal = r.across;
        o.vertical = r.down;
        o.angle = r.angle;
        ASSERT_EQ(obj_rotated_size(g.rc, &o, 40, 60, 30, 50, &w, &h, &bw, &bh), 0u);
        EXPECT_EQ(std::vector<int32_t>({w, h, bw, bh}), r.want) << r.angle;
    }
}

TEST(Geometry, RotatedSideLimitKeepsTheTurnedRectangleInsideBothRooms)
{
    Geometry g;
    int32_t limit = 0;
    // Not turned: the second room, the sine's division having no bound.
    ASSERT_EQ(obj_rotated_side_limit(g.rc, 200, 120, 50, 0, &limit), 0u);
    EXPECT_EQ(limit, 120);
    // 45 degrees: (200 - 50 x 0.7071) / 0.7071 on both sides.
    ASSERT_EQ(obj_rotated_side_limit(g.rc, 200, 200, 50, 2880, &limit), 0u);
    EXPECT_NEAR(limit, 232, 1);
    // The smaller side wins.
    ASSERT_EQ(obj_rotated_side_limit(g.rc, 100, 200, 50, 2880, &limit), 0u);
    EXPECT_NEAR(limit, 91, 1);
}

TEST(Geometry, RotatedFitTakesTheRoomByAngleWithExclusiveHighBounds)
{
    Geometry g;
    const fmt_extent area{0, 0, 100, 0, 60};
    fmt_lobj o = object(0, 0, 2, 0);
    uint8_t misfit = 0;
    int32_t w = 0, h = 0;
    o.angle = 5760;
    // On the high edge: inside for the plain fit test, outside for the rotated one.
    ASSERT_EQ(obj_fit_rotated(g.rc, &o, 30, 20, &area, 100, 10, &misfit, &w, &h), 0u);
    EXPECT_EQ(misfit, MISFIT_ACROSS);
    // Sizes are checked on misfit rows too, unlike in the plain fit test. In the first row the
    // quarter turn makes the width run down, 60 - 20 = 40, and the height across, 100 - 10 = 90.
    // At 45 degrees the 30 by 20 box spans about 35 each way: from 90 it passes 100, from 20 it
    // stays within 60.
    struct Row {
        uint16_t across, down;
        int16_t angle;
        int32_t x, y;
        uint8_t misfit;
        int32_t width, height;
    } rows[] = {
        {SIZE_VARIABLE, SIZE_VARIABLE, 5760, 10, 20, 0, 40, 90},    // height across, width down
        {SIZE_FIXED, SIZE_VARIABLE, 5760, 10, 50, MISFIT_DOWN, 20, 90},
        {SIZE_VARIABLE, SIZE_EXPAND, 11520, 10, 20, 0, 90, 40},
        {SIZE_FIXED, SIZE_VARIABLE, 11520, 80, 20, MISFIT_ACROSS, 30, 40},
        {SIZE_VARIABLE, SIZE_VARIABLE, 0, 10, 20, 0, 30, 40},       // not turned: the room down
        {SIZE_FIXED, SIZE_FIXED, 2880, 90, 20, MISFIT_ACROSS, 30, 20},
        {SIZE_VARIABLE, SIZE_FIXED, 5760, 10, 20, 0, 90, 20},
        {SIZE_VARIABLE, SIZE_FIXED, 11520, 10, 50, MISFIT_DOWN, 10, 20},
    };
    for (const Row &r : rows) {
        o.horizontal = r.across;
        o.vertical = r.down;
        o.angle = r.angle;
        o.width = 30;
        o.height = 20;
        ASSERT_EQ(obj_fit_rotated(g.rc, &o, 30, 20, &area, r.x, r.y, &misfit, &w, &h), 0u);
        EXPECT_EQ(misfit, r.misfit) << r.across << " " << r.down << " " << r.angle;
        EXPECT_EQ(w, r.width) << r.across << " " << r.down << " " << r.angle;
        EXPECT_EQ(h, r.height) << r.across << " " << r.down << " " << r.angle;
    }
}

namespace {

// A button takes its design size where it fits; one that plays a column's value is left out,
// and counts as done, on a record where that value is null; one that does not fit is left
// for the next page.
TEST(Geometry, AButtonIsPlacedWholeOrLeftOut)
{
    Geometry g;
    rtm_column source;
    fmt_lobj b = object(EDGE_LEFT, 0, EDGE_TOP, 0);
    b.kind = LOBJ_BUTTON;
    b.name = "B_PLAY";
    b.width = 20;
    b.height = 3;
    const fmt_extent room{0, 0, 40, 0, 10};
    // A 20 wide button from x = 10 ends at 30, within the room's 40; from x = 30 it would end at
    // 50. Placed and complete are separate because a null source gives 0 and 1, whereas a button
    // left for later gives 0 and 0.
    struct Row {
        const char *what;
        int32_t x;
        uint8_t null_indicator;
        int32_t placed, complete;
    } rows[] = {
        {"fits", 10, 0, 1, 1},
        {"null source", 10, 255, 0, 1},
        {"too wide", 30, 0, 0, 0},
    };
    for (const Row &r : rows) {
        b.source_kind = BUTTON_SOURCE_COLUMN;
        b.source = &source;
        source.null_indicator = r.null_indicator;
        int32_t placed = -1, complete = -1;
        fmt_extent e{};
        EXPECT_EQ(button_format_instance(g.rc, &b, &room, r.x, 2, r.x, 2, &placed, &complete, &e), 0u) << r.what;
        EXPECT_EQ(placed, r.placed) << r.what;
        EXPECT_EQ(complete, r.complete) << r.what;
        // The extent starts out as not empty, so a button that is not placed must have it marked
        // empty by the call.
        EXPECT_EQ(e.empty, r.placed ? 0 : 1) << r.what;
        if (r.placed) {
            EXPECT_EQ(e.x1 - e.x0, 20) << r.what;
        }
    }
}

}  // namespace
