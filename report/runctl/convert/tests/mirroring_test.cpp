// Left-to-right mirroring of a layout and a parameter form, object by object.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "conv_fixture.h"

namespace {

// Places objects at known positions in a sample report, mirrors it with conv_mirror_layout and
// checks where they land. The basic rule is new x = area width - x - object width, and the format
// flags given to make choose the area: body, page margin, header or parameter form. SetUp fixes
// the widths of these areas and makes the module the run's current one, because conv_mirror_layout
// receives nothing but the run. The helpers lock an object, read or write it and unlock it again
// before they return.
class Mirroring : public testing::Test {
protected:
    ConvRun run;
    defhandle *module = sample_report(run.rc, "EMP");
    void SetUp() override
    {
        // The module stays locked until both parts are done, since m is used to reach the layout
        // and the parameter form.
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        auto *l = static_cast<defobj_layout *>(defmem_lock(run.rc, m->layout));
        l->body_wid = 8192;
        l->maxbody_acr = 1;
        l->page_wid = 5000;
        l->x_panels = 2;
        defmem_unlock(run.rc, m->layout);
        static_cast<defobj_param_form *>(defmem_lock(run.rc, m->param_form))->form_wid = 3000;
        defmem_unlock(run.rc, m->param_form);
        defmem_unlock(run.rc, module);
        run_set_current_module_parts(run.rc, module);
    }
    void TearDown() override
    {
        // The run must let go of the module before it is freed, or it would keep a handle to freed
        // memory.
        run_set_current_module_parts(run.rc, nullptr);
        defmod_free(run.rc, module);
    }
    template <typename T>
    T *at(defhandle *h)
    {
        return static_cast<T *>(h->mapped ? h->mapped : defmem_lock(run.rc, h));
    }
    defhandle *make(int32_t kind, int32_t x, int32_t wd, uint32_t flags = 0)
    {
        defhandle *h = nullptr;
        defobj_create(run.rc, module, kind, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
        o->x = x;
        o->wd = wd;
        o->format_flags = flags;
        defmem_unlock(run.rc, h);
        return h;
    }
    // Points are a flat list of x, y, x, y, so {0, 10, 1000, 20} makes two points. They live in a
    // block of their own, four bytes a number, reached through the handle in b->points.
    defhandle *boilerplate(uint8_t type, int32_t x, int32_t wd, std::vector<int32_t> points, uint32_t flags = 0)
    {
        defhandle *h = make(DEFK_BOILERPLATE, x, wd, flags);
        auto *b = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, h));
        b->type = type;
        b->num_points = (uint32_t)points.size() / 2;
        b->points = defmem_alloc(run.rc, points.size() * 4);
        std::memcpy(defmem_lock(run.rc, b->points), points.data(), points.size() * 4);
        defmem_unlock(run.rc, b->points);
        defmem_unlock(run.rc, h);
        return h;
    }
    std::vector<int32_t> points(defhandle *h)
    {
        auto *b = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, h));
        const int32_t *p = static_cast<const int32_t *>(defmem_lock(run.rc, b->points));
        // Copies the numbers out while the block is locked; p must not be used after the unlock.
        std::vector<int32_t> out(p, p + 2 * b->num_points);
        defmem_unlock(run.rc, b->points);
        defmem_unlock(run.rc, h);
        return out;
    }
    int32_t x_of(defhandle *h)
    {
        int32_t x = static_cast<defobj_header *>(defmem_lock(run.rc, h))->x;
        defmem_unlock(run.rc, h);
        return x;
    }
    uint32_t stored(defhandle *h, const char *column)
    {
        uint32_t v = 0;
        defobj_stored_int_get(run.rc, static_cast<defobj_header *>(defmem_lock(run.rc, h)), column, &v);
        defmem_unlock(run.rc, h);
        return v;
    }
    void set_stored(defhandle *h, const char *column, uint32_t value)
    {
        defobj_stored_int_set(run.rc, static_cast<defobj_header *>(defmem_lock(run.rc, h)), column, value);
        defmem_unlock(run.rc, h);
    }
};

TEST_F(Mirroring, ObjectsAreReflectedInTheWidthOfTheirArea)
{
    // A box of shape 0 at x 0, width 1000, in a body 8192 wide.
    defhandle *box = boilerplate(0, 0, 1000, {0, 10, 1000, 20});
    // A line from 100 to 900 in the margin: 5000 x 2 panels = 10000.
    defhandle *line = boilerplate(2, 100, 800, {100, 5, 900, 5}, DEF_PLACE_ALL);
    defhandle *header = make(DEFK_FIELD, 100, 400, DEF_PLACE_HEADER);
    defhandle *form_field = make(DEFK_FIELD, 500, 1000, DEF_IN_PARAM_FORM);
    set_stored(box, "ROTANGLE", 30);
    conv_mirror_layout(run.rc);
    EXPECT_EQ(x_of(box), 7192);
    // The second pair of shape 0 is its size, not a position: the x moves to 8192 - 0 - 1000 =
    // 7192 while 1000 and 20 stay.
    EXPECT_EQ(points(box), (std::vector<int32_t>{7192, 10, 1000, 20}));
    // The column is read as unsigned, so the turned angle shows as -30 once its low 16 bits are
    // taken as signed.
    EXPECT_EQ((int16_t)stored(box, "ROTANGLE"), -30);
    // Both pairs of a line are positions, so each is reflected without a width: 10000 - 100 = 9900
    // and 10000 - 900 = 9100.
    EXPECT_EQ(points(line), (std::vector<int32_t>{9900, 5, 9100, 5}));
    EXPECT_EQ(x_of(line), 10000 - 100 - 800);
    // A header object is mirrored in one page width of 5000, not in the 10000 that the two panels
    // give the margin.
    EXPECT_EQ(x_of(header), 5000 - 100 - 400);
    EXPECT_EQ(x_of(form_field), 3000 - 500 - 1000);
}

TEST_F(Mirroring, AnchorEdgesSwapSidesAndTopEdgesTurnTheirPercentage)
{
    defhandle *left = make(DEFK_ANCHOR, 0, 0);
    set_stored(left, "HEAD_EDGE", 1);
    set_stored(left, "HEAD_PCT", 30);
    set_stored(left, "TAIL_EDGE", 3);
    set_stored(left, "TAIL_PCT", 30);
    conv_mirror_layout(run.rc);
    // Edge 1 becomes edge 2 and keeps its 30 percent, as the position along a side does not
    // change. Edge 3 stays, and its percentage runs the other way: 100 - 30 = 70.
    EXPECT_EQ(stored(left, "HEAD_EDGE"), 2u);
    EXPECT_EQ(stored(left, "HEAD_PCT"), 30u);
    EXPECT_EQ(stored(left, "TAIL_EDGE"), 3u);
    EXPECT_EQ(stored(left, "TAIL_PCT"), 70u);
}

// The starting points mix shapes that hold a size in their second pair with shapes that hold
// positions only; either kind has to return exactly.
TEST_F(Mirroring, TwiceRestoresAllButShapeFiftyOne)
{
    struct Shape {
        uint8_t type;
        std::vector<int32_t> points;
    } shapes[] = {
        {0, {0, 0, 1000, 20}}, {1, {10, 0, 20, 5, 400, 7}}, {2, {100, 5, 900, 5}}, {3, {50, 0, 10, 10}},
        {52, {1, 2, 3, 4}},    {53, {5, 6, 7, 8}},          {9, {11, 12, 13, 14}},
    };
    std::vector<defhandle *> made;
    for (const Shape &s : shapes) made.push_back(boilerplate(s.type, 70, 300, s.points));
    defhandle *odd = boilerplate(51, 0, 100, {100, 0, 200, 0, 0, 0, 50, 0});
    defhandle *frame = make(DEFK_FRAME, 123, 77);
    conv_mirror_layout(run.rc);
    // The box has x 100 and width 200, so it moves to 8192 - 200 - 100 = 7892. The last x is
    // worked out from the box alone: 100 + 200 - 50 = 250.
    EXPECT_EQ(points(odd)[0], 8192 - 200 - 100);
    EXPECT_EQ(points(odd)[6], 100 + 200 - 50);
    conv_mirror_layout(run.rc);
    for (size_t i = 0; i < made.size(); ++i) {
        // The cast prints the shape type as a number; a uint8_t would be printed as a character.
        EXPECT_EQ(points(made[i]), shapes[i].points) << (int)shapes[i].type;
        EXPECT_EQ(x_of(made[i]), 70);
    }
    EXPECT_EQ(x_of(frame), 123);
    // Shape 51's point after the size is reflected about the box, not the area: twice, it
    // lands elsewhere.
    EXPECT_EQ(points(odd)[0], 100);
    EXPECT_NE(points(odd)[6], 50);
}

// In the parameter form, anchors and matrices keep their x altogether. Shape 53 moves as an
// object, to 3000 - 0 - 100 = 2900, but its points stay.
TEST_F(Mirroring, ParameterFormLeavesAnchorsMatricesAndShapeFiftyThree)
{
    defhandle *anchor = make(DEFK_ANCHOR, 10, 0, DEF_IN_PARAM_FORM);
    defhandle *matrix = make(DEFK_MATRIX, 10, 20, DEF_IN_PARAM_FORM);
    defhandle *shape = boilerplate(53, 0, 100, {0, 0, 100, 10}, DEF_IN_PARAM_FORM);
    conv_mirror_layout(run.rc);
    EXPECT_EQ(x_of(anchor), 10);
    EXPECT_EQ(x_of(matrix), 10);
    EXPECT_EQ(x_of(shape), 2900);
    EXPECT_EQ(points(shape), (std::vector<int32_t>{0, 0, 100, 10}));
}

}  // namespace
