// The box and its layout engine over real toolkit views: how springs share space, what a stack
// that does not fit tells the owner, the layout policies and tolerances, and mirroring for
// right-to-left reading.
#include "box_internal.h"
#include "control_fixture.h"

namespace {

// Lays out real views inside a live box and checks where they end up, what the owner is asked and
// what saving keeps. Typically a test makes a box with the Box helper, hangs drawn views on its
// root through leaf, runs ucbxlo and reads the outcome back with geometry, inner or heard_of. The
// leaves must be attached before the layout that is to place them. After a resize or a destroy,
// drain runs before the effect is checked. A box can be saved once ucbxreg has been called, which
// the resource tests do on top of the usual set-up.
ucbx_spring spring(uint8_t direction, int16_t natural, int16_t shrink, int16_t stretch, int8_t elasticity = 10)
{
    return ucbx_spring{0x1F, direction, natural, shrink, stretch, elasticity};
}

// Boxes made here are children of the dialog's content view, so one that a test does not destroy
// itself goes down with the window in TearDown.
class Box : public ControlFixture {
protected:
    // A box of the given inner size and policy whose root is a stack of the type, with rigid
    // zero gaps at both ends and round every child along the main axis.
    ui_view *box(int16_t width, int16_t height, uint8_t lpolicy, uint8_t type = 3, bool sized = true)
    {
        // The recorder becomes the box's callback, which is how heard_of can later find the size
        // requests.
        ui_view_attrs a = owned();
        // Without the 0x8 bit the box picks its own size, 100 by 100. A size of 0 by 0 is still a
        // given size and does not lead there.
        if (sized) {
            a.mask |= 0x8;
            a.inner_width = uint16_t(width);
            a.inner_height = uint16_t(height);
        }
        // Directions 2 and 3 lie before and after a child in a row (type 3), 0 and 1 in a column
        // (type 2). The wrong pair would leave the main axis without the zero gaps that the
        // expected places count on.
        const uint8_t before = type == 3 ? 2 : 0, after = type == 3 ? 3 : 1;
        // These arrays end with this call, while the box is used long after it, so nothing may
        // rely on their addresses later.
        ucbx_spring ends[2] = {spring(6, 0, 0, 0), spring(7, 0, 0, 0)};
        ucbx_spring gaps[2] = {spring(before, 0, 0, 0), spring(after, 0, 0, 0)};
        ucbx_description root{};
        root.mask = 0x01 | 0x02 | 0x20;
        root.type = type;
        root.spring_count = 2;
        root.springs = ends;
        root.child_spring_count = 2;
        root.child_springs = gaps;
        ucbx_attrs b{};
        b.mask = 0x01 | 0x08;
        b.content = &root;
        b.lpolicy = lpolicy;
        ui_view *v = ucbxc(ctx, content(), &a, &b);
        EXPECT_NE(v, nullptr);
        // EXPECT_NE notes a failure but carries on, so a null view has to be kept away from
        // uivwmp.
        if (v)
            uivwmp(ctx, v);
        return v;
    }

    // Adds the view as the last child of the box's root, so the order of leaf calls is the order
    // along the stack. The returned stack is part of the box's tree; callers just look at it or
    // pass it on.
    ucbx_stack *leaf(ui_view *box_view, ui_view *view, std::vector<ucbx_spring> springs = {})
    {
        ucbx_description d{};
        // With no springs the 0x02 bit stays out, so the leaf keeps its default springs and the
        // pointer of an empty vector, which may be null, is not announced as a list.
        d.mask = 0x01 | 0x04 | (springs.empty() ? 0 : 0x02);
        d.type = 1;
        d.view = view;
        d.spring_count = int32_t(springs.size());
        d.springs = springs.data();
        ucbx_stack *s = ucbxtc(ctx, ucbxgc(ctx, box_view), 1, &d);
        EXPECT_NE(s, nullptr);
        return s;
    }
};

// One row of views and its expected outcome. The four vectors run in parallel with one entry per
// view; the loop takes its count from view_widths, so the others must not be shorter.
struct share_case {
    const char *name;
    int16_t box_width;
    uint8_t lpolicy;
    std::vector<int16_t> view_widths;
    std::vector<std::vector<ucbx_spring>> springs;
    std::vector<int16_t> xs, widths;
};

TEST_F(Box, SpringsShareSpaceByRoomAndElasticity)
{
    // A shrink or stretch of -1 sets no limit and 0 forbids the change. So free20 may grow past 20
    // but not shrink, and fixed20 stays at 20.
    const ucbx_spring free20 = spring(4, 20, 0, -1), fixed20 = spring(4, 20, 0, 0);
    const ucbx_spring widest = spring(4, -3, 0, 0);
    // First case: 50 - 40 leaves 10, split 5 and 5 by equal elasticities. Second: the rigid view
    // takes none of it, giving 20 and 30. Third: the row lacks 20, and an even 10 each would push
    // the first view below its minimum of 20 - 5 = 15, so it gives 5 and the other gives 15.
    // Fourth: the widest of 10, 30 and 20 is 30, so the views start at 0, 30 and 60.
    const std::vector<share_case> cases = {
        {"equal springs grow alike", 50, 6, {5, 5}, {{free20}, {free20}}, {0, 25}, {25, 25}},
        {"a child at its maximum keeps its length", 50, 6, {5, 5}, {{fixed20}, {free20}}, {0, 20}, {20, 30}},
        {"a child held at its minimum leaves the rest of the lack to the others", 20, 6, {5, 5},
         {{spring(4, 20, 5, 0)}, {spring(4, 20, -1, 0)}}, {0, 15}, {15, 5}},
        {"value -3 gives every child the widest width", 0, 0, {10, 30, 20}, {{widest}, {widest}, {widest}},
         {0, 30, 60}, {30, 30, 30}},
    };
    for (const share_case &c : cases) {
        SCOPED_TRACE(c.name);
        ui_view *b = box(c.box_width, 40, c.lpolicy);
        std::vector<ui_view *> views;
        for (size_t i = 0; i < c.view_widths.size(); ++i) {
            views.push_back(drawn(b, c.view_widths[i], 20));
            leaf(b, views.back(), c.springs[i]);
        }
        // Drops whatever was recorded while the box was built, so the check below speaks of this
        // layout alone.
        events.clear();
        ASSERT_EQ(ucbxlo(ctx, b), 0);
        EXPECT_TRUE(heard_of(UCBX_SIZE_REQUEST).empty());
        for (size_t i = 0; i < views.size(); ++i) {
            ui_rect r = geometry(views[i]);
            EXPECT_EQ(r.x, c.xs[i]) << i;
            EXPECT_EQ(r.width, c.widths[i]) << i;
        }
        // Each case gets a box of its own; the old one is gone before the next is made in the same
        // dialog.
        uivwd(ctx, b);
        drain();
    }
}

// Policy 6 turns the lack of room into a request to the owner, whereas the policy 0 case above,
// starting from no width, sent none.
TEST_F(Box, AStackThatDoesNotFitAsksOnceForTheSizeItNeeds)
{
    ui_view *b = box(40, 30, 6);
    leaf(b, drawn(b, 30, 20));
    leaf(b, drawn(b, 30, 20));
    ASSERT_EQ(ucbxlo(ctx, b), 0);
    auto requests = heard_of(UCBX_SIZE_REQUEST);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].view, b);
    // The first two words are the present size and the next two the needed one. Two views of 30
    // need a width of 60; the height stays at the present 30, not the views' 20, because that
    // direction already fits.
    EXPECT_EQ(requests[0].words[0], 40u);
    EXPECT_EQ(requests[0].words[1], 30u);
    EXPECT_EQ(requests[0].words[2], 60u);
    EXPECT_EQ(requests[0].words[3], 30u);
}

TEST_F(Box, SpringLimitsAndMeasuredElasticity)
{
    ui_view *b = box(0, 0, 0, 2);
    ucbx_stack *first = leaf(b, drawn(b, 10, 10), {spring(5, 10, 0, 0, 10), spring(2, 10, -1, -1)});
    leaf(b, drawn(b, 10, 30), {spring(5, 30, 0, 0, 2)});
    ucbx_range r;
    // Direction 2 has a natural length of 10 and no limit either way. The lower end stops at 0
    // instead of going negative, and the upper end is 0xFFFF.
    ASSERT_TRUE(ucbxzResolve(ctx, first, 2, &r));
    EXPECT_EQ(r.minimum, 0);
    EXPECT_EQ(r.maximum, 0xFFFF);
    ASSERT_EQ(ucbxzMeasure(ctx, ucbxgc(ctx, b)), 0);
    // A stack's elasticity along its main axis is the mean of its children's, weighted by natural
    // length: (10 * 10 + 30 * 2) / 40 = 4, where a plain mean would be 6. Index 1 is the main axis
    // of a column.
    EXPECT_EQ(ucbxgc(ctx, b)->measured[1].elasticity, 4);
    EXPECT_EQ(ucbxgc(ctx, b)->measured[1].natural, 40);
}

TEST_F(Box, TreeOperationsKeepTheirRules)
{
    ui_view *b = box(0, 0, 0);
    ucbx_stack *root = ucbxgc(ctx, b);
    ucbx_stack *a = leaf(b, drawn(b, 10, 10));
    EXPECT_EQ(ucbxtc(ctx, a, 2, nullptr), nullptr);

    ucbx_spring twice[2] = {spring(4, 11, 0, 0), spring(4, 22, 0, 0)};
    // Each of these gives a single field. The first names direction 5 and ends up with -2, -1 and
    // 10 for natural, shrink and elasticity, not the zeros written here, as their mask bits are
    // off. The second has a length but no direction and lands in slot 1.
    ucbx_spring bare[2] = {ucbx_spring{0x01, 5, 0, 0, 0, 0}, ucbx_spring{0x02, 0, 7, 0, 0, 0}};
    ucbx_description d{};
    d.mask = 0x02 | 0x10;
    d.dimension = 3;
    d.spring_count = 2;
    d.springs = twice;
    ucbx_stack *band = ucbxtc(ctx, root, 1, &d);
    ASSERT_NE(band, nullptr);
    // Direction 4 is given twice and the first entry stands.
    EXPECT_EQ(band->springs[4].natural, 11);
    d.springs = bare;
    ASSERT_EQ(ucbxts(ctx, band, &d), 0);
    EXPECT_EQ(band->springs[5].natural, -2);
    EXPECT_EQ(band->springs[5].shrink, -1);
    EXPECT_EQ(band->springs[5].elasticity, 10);
    EXPECT_EQ(band->springs[1].natural, 7);

    ucbx_description narrow{};
    narrow.mask = 0x10;
    narrow.dimension = 1;
    ASSERT_EQ(ucbxts(ctx, band, &narrow), 0);
    // The description still asks for dimension 3, but band has just been narrowed to 1, and the
    // child is held to what its parent has.
    ucbx_stack *inside = ucbxtc(ctx, band, 0, &d);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->dimension, 1);
    // The last argument picks the relative: 0 is the first child, 1 the last, 2 the next sibling
    // and 4 the parent.
    EXPECT_EQ(ucbxtfd(ctx, root, 0), a);
    EXPECT_EQ(ucbxtfd(ctx, a, 2), band);
    EXPECT_EQ(ucbxtfd(ctx, inside, 4), band);
    EXPECT_EQ(ucbxtgb(ctx, inside), b);

    int value = 5;
    // A value can be put under the pair 2, 0 once. The second call returns 1 and leaves the first
    // in place. The pointer itself is what comes back, so value has to outlive its use through
    // band.
    EXPECT_EQ(ucbxtrs(ctx, band, 2, 0, &value, nullptr, nullptr), 0);
    EXPECT_EQ(ucbxtrs(ctx, band, 2, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ucbxtgs(ctx, band, 2, 0), &value);
    ucbxtd(ctx, band);
    // With band gone, the leaf before it is the root's last child again.
    EXPECT_EQ(ucbxtfd(ctx, root, 1), a);
}

// No layout runs here, so the size read is the one the box had at creation.
TEST_F(Box, ABoxWithoutASizeIsAHundredSquare)
{
    ui_view *b = box(0, 0, 0, 3, false);
    EXPECT_EQ(inner(b), std::make_pair(100, 100));
}

// The leaf's width is natural, the box's width before the first layout is present, and after is
// the width expected once that layout has run.
struct tolerance_case {
    uint8_t type;
    int32_t value;
    int16_t natural;
    int16_t present;
    int16_t after;
};

TEST_F(Box, TheFirstLayoutKeepsTheSizeWithinTheWidthTolerance)
{
    // The limit is inclusive. Differences of 3 under a limit of 5 and 10 under a limit of 10 keep
    // the present width; 10 over 5 and 11 over 10 bring the box to the natural one.
    const tolerance_case cases[] = {
        {0, 5, 203, 200, 200}, {0, 5, 210, 200, 210}, {1, 10, 110, 100, 100}, {1, 10, 111, 100, 111},
    };
    for (const tolerance_case &c : cases) {
        SCOPED_TRACE(c.natural);
        // The height of 50 matches the leaf's, which leaves the width alone to decide.
        ui_view *b = box(c.present, 50, 3);
        ucbx_attrs t{};
        t.mask = 0x20;
        t.lwtolerance = ucbx_tolerance{c.type, c.value};
        ASSERT_EQ(ucbxs(ctx, b, &t), 0);
        leaf(b, drawn(b, c.natural, 50));
        ASSERT_EQ(ucbxlo(ctx, b), 0);
        EXPECT_EQ(inner(b).first, c.after);
        // The tolerance no longer counts here: the first case goes from the kept 200 to 203.
        ASSERT_EQ(ucbxlo(ctx, b), 0);
        EXPECT_EQ(inner(b).first, c.natural) << "a second layout always resizes";
        uivwd(ctx, b);
        drain();
    }
}

// The counterpart of AResizeLaysTheContentOutAgain, with the same box and view. With rpolicy 1 the
// view stays at 100, where it would otherwise follow the box to 160.
TEST_F(Box, ResizePolicyOneNeverLaysOutAgain)
{
    ui_view *b = box(100, 40, 6);
    ucbx_attrs r{};
    r.mask = 0x10;
    r.rpolicy = 1;
    ASSERT_EQ(ucbxs(ctx, b, &r), 0);
    ui_view *v = drawn(b, 10, 10);
    // A view that may stretch without limit fills the row, so its width tells which box width the
    // last layout worked with.
    leaf(b, v, {spring(4, 10, 0, -1)});
    ASSERT_EQ(ucbxlo(ctx, b), 0);
    EXPECT_EQ(geometry(v).width, 100);
    ui_view_attrs size{};
    size.mask = 0x8;
    size.inner_width = 160;
    size.inner_height = 40;
    ASSERT_EQ(uivws(ctx, b, &size), 0);
    // Waiting events are handled first; an unchanged width would prove little if the resize were
    // still in the queue.
    drain();
    EXPECT_EQ(geometry(v).width, 100);
}

TEST_F(Box, AResizeLaysTheContentOutAgain)
{
    ui_view *b = box(100, 40, 6);
    ui_view *v = drawn(b, 10, 10);
    leaf(b, v, {spring(4, 10, 0, -1)});
    ASSERT_EQ(ucbxlo(ctx, b), 0);
    ui_view_attrs size{};
    size.mask = 0x8;
    size.inner_width = 160;
    size.inner_height = 40;
    ASSERT_EQ(uivws(ctx, b, &size), 0);
    drain();
    EXPECT_EQ(geometry(v).width, 160);
}

class MirroredBox : public Box {
protected:
    // Set in the constructor because SetUp reads it before it starts the toolkit; a test body
    // would be too late.
    MirroredBox() { right_to_left = true; }
};

TEST_F(MirroredBox, ALeafLandsMirroredAndUnmirroredWhenTheViewTurnsLeftToRight)
{
    ui_view_attrs a = owned();
    // The reading order has its bit in mask2, which is announced by the 0x80000000 bit of the
    // first mask.
    a.mask |= 0x8 | 0x80000000u;
    a.inner_width = 100;
    a.inner_height = 40;
    a.mask2 = 0x2;
    a.reading_order = 2;
    ucbx_spring gap = spring(2, 10, 0, 0);
    ucbx_attrs b{};
    b.mask = 0x08;
    b.lpolicy = 6;
    ui_view *bx = ucbxc(ctx, content(), &a, &b);
    ASSERT_NE(bx, nullptr);
    ui_view *v = drawn(bx, 20, 10);
    leaf(bx, v, {gap});
    ASSERT_EQ(ucbxlo(ctx, bx), 0);
    // Mirrored, the leading gap counts from the right edge: 100 - 10 - 20 = 70.
    EXPECT_EQ(geometry(v).x, 70);

    ui_view_attrs ltr{};
    ltr.mask = 0x80000000u;
    ltr.mask2 = 0x2;
    ltr.reading_order = 1;
    ASSERT_EQ(uivws(ctx, bx, &ltr), 0);
    // The new reading order moves the view without another ucbxlo, and the gap of 10 now counts
    // from the left.
    EXPECT_EQ(geometry(v).x, 10);
}

}  // namespace

namespace {

class BoxResource : public Box {
protected:
    // The base set-up comes first because ucbxsu works on the context created there.
    void SetUp() override
    {
        Box::SetUp();
        ASSERT_EQ(ucbxsu(ctx), 0);
    }
    uint8_t u1(const char *path)
    {
        // Starts from a value that no test expects, so a failed read cannot pass for a stored 0.
        uint8_t v = 0xEE;
        EXPECT_EQ(remngu1(ctx, root, path, &v), 0) << path;
        return v;
    }
    // A failed read gives "(none)", which keeps a missing text apart from an empty one.
    std::string cstring(const char *path)
    {
        char buffer[64] = "";
        int32_t length = 0;
        if (remnlc(ctx, root, path, sizeof buffer, &length, buffer) != 0)
            return "(none)";
        return buffer;
    }
};

// The ucbxsu call in SetUp is not enough for saving. Until ucbxreg is called, the save fails with
// REM_BAD_VIEW_TREE.
TEST_F(BoxResource, AnUnregisteredBoxCannotBeSaved)
{
    ui_view *b = box(100, 40, 0);
    EXPECT_EQ(remuvsv(ctx, b, root, "dialog"), REM_BAD_VIEW_TREE);
}

TEST_F(BoxResource, ARowOfTwoLeavesSavesAndLoadsIntoTheSameTreeAndPlaces)
{
    ASSERT_EQ(ucbxreg(ctx), 0);
    ui_view *b = box(0, 0, 0);
    // The third view gets no name and stands between the other two, so its loss on loading shows
    // in the place of the right one.
    ui_view *left = drawn(b, 40, 20), *right = drawn(b, 30, 25), *nameless = drawn(b, 10, 10);
    remuvsn(ctx, left, "left");
    remuvsn(ctx, right, "right");
    leaf(b, left, {spring(3, 6, 0, 0)});
    leaf(b, nameless);
    leaf(b, right);
    ASSERT_EQ(ucbxlo(ctx, b), 0);
    const ui_rect left_at = geometry(left), right_at = geometry(right);
    ASSERT_EQ(remuvsv(ctx, b, root, "dialog"), 0);

    EXPECT_EQ(u1("dialog.attrs.contentstack.type"), 3);
    EXPECT_EQ(u1("dialog.attrs.contentstack.childstacks.@first.type"), 1);
    EXPECT_EQ(cstring("dialog.attrs.contentstack.childstacks.@first.view"), "left");
    // Had the nameless leaf been skipped on saving, this entry would name "right". It is stored
    // without a view and dropped on loading.
    EXPECT_EQ(cstring("dialog.attrs.contentstack.childstacks.@first.@next.view"), "(none)");
    EXPECT_EQ(cstring("dialog.attrs.contentstack.childstacks.@last.view"), "right");
    EXPECT_EQ(remnfd(ctx, root, "dialog.attrs.layoutdirection"), nullptr);

    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "dialog"), 0);
    ucbx_stack *r = ucbxgc(ctx, loaded);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, 3);
    ASSERT_NE(r->first, nullptr);
    ASSERT_EQ(r->first->next, r->last) << "the nameless leaf is left out";
    ui_view *loaded_left = remuvf(ctx, loaded, "left"), *loaded_right = remuvf(ctx, loaded, "right");
    ASSERT_NE(loaded_left, nullptr);
    EXPECT_EQ(r->first->view, loaded_left);
    EXPECT_EQ(r->last->view, loaded_right);
    EXPECT_EQ(geometry(loaded_left).x, left_at.x);
    // The right view starts at 40 + 6 + 10 = 56 before the save and at 46 after the load.
    EXPECT_EQ(geometry(loaded_right).x, right_at.x - 10) << "without the nameless leaf's width";
    EXPECT_EQ(geometry(loaded_right).y, right_at.y);
}

TEST_F(BoxResource, AStartGapIsStoredOnTheAxisOfItsStack)
{
    ASSERT_EQ(ucbxreg(ctx), 0);
    for (uint8_t type : {uint8_t(3), uint8_t(2)}) {
        ui_view *b = box(0, 0, 0, type);
        // Direction 6 means the start of the stack for either type, so the axis has to come from
        // the stack's type when the spring is stored.
        ucbx_spring gap = spring(6, 10, 0, 0);
        ucbx_description d{};
        d.mask = 0x02;
        d.spring_count = 1;
        d.springs = &gap;
        ASSERT_EQ(ucbxts(ctx, ucbxgc(ctx, b), &d), 0);
        // Removes what the previous round saved, so the read below cannot meet the other type's
        // spring.
        remndy(ctx, root, "box");
        ASSERT_EQ(remuvsv(ctx, b, root, "box"), 0);
        // the ends' springs in direction order: 6 first, then 7
        uint32_t words[2] = {};
        ASSERT_EQ(remngl(ctx, root, "box.attrs.contentstack.springs.@first.natural", words), 0);
        // The second lowest byte of the first word is 0 for the row and 1 for the column; the
        // length is in the second word.
        EXPECT_EQ((words[0] >> 8) & 0xFF, type == 3 ? 0u : 1u) << int(type);
        EXPECT_EQ(int32_t(words[1]), 10);
        uivwd(ctx, b);
        drain();
    }
}

TEST_F(BoxResource, TheLayoutDirectionIsReadThoughNeverWritten)
{
    ASSERT_EQ(ucbxreg(ctx), 0);
    ui_view *b = box(0, 0, 0);
    ASSERT_EQ(remuvsv(ctx, b, root, "box"), 0);
    // Saving leaves no such node, so the value is put in by hand to show that loading still
    // honours it.
    ASSERT_NE(remnsuw(ctx, root, "box.attrs.layoutdirection", 2), nullptr);
    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "box"), 0);
    ucbx_attrs got{};
    got.mask = 0x80;
    ASSERT_EQ(ucbxg(ctx, loaded, &got), 0);
    EXPECT_EQ(got.layoutdirection, 2);

    // Without a stored stack the load still succeeds, and the box has an empty row as its root.
    remndy(ctx, root, "box.attrs.contentstack");
    ui_view *empty = nullptr;
    ASSERT_EQ(remuvld(ctx, &empty, content(), root, "box"), 0);
    EXPECT_EQ(ucbxgc(ctx, empty)->type, 3);
    EXPECT_EQ(ucbxgc(ctx, empty)->first, nullptr);
}

}  // namespace

namespace {

TEST_F(Box, AGridLinesItsCellsUpByRowAndColumn)
{
    ui_view *b = box(0, 0, 0, 2);
    ui_view *v[4] = {drawn(b, 30, 10), drawn(b, 20, 25), drawn(b, 50, 15), drawn(b, 10, 10)};
    // The second row and the second column bring gaps of 4 and 6 before them. Cells fill row by
    // row: v[0] and v[1] above v[2] and v[3].
    ucbx_band rows[2] = {{0, 0, 0}, {0x02, 0, 4}}, columns[2] = {{0, 0, 0}, {0x02, 0, 6}};
    ucbx_cell cells[4];
    for (int i = 0; i < 4; ++i)
        cells[i] = ucbx_cell{0x01, v[i], 0, 0};
    ucbx_grid_record g{};
    g.mask = 0x07;
    g.row_count = g.column_count = 2;
    g.rows = rows;
    g.columns = columns;
    g.cell_count = 4;
    g.cells = cells;
    ucbx_stack *grid = ucbxgrc(ctx, ucbxgc(ctx, b), 1, &g);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(ucbxlo(ctx, b), 0);
    // The first column is max(30, 50) = 50 wide, so the second starts at 56; the first row is
    // max(10, 25) = 25 high, so the second starts at 29.
    EXPECT_EQ(geometry(v[0]).x, geometry(v[2]).x);
    EXPECT_EQ(geometry(v[1]).x, geometry(v[3]).x);
    EXPECT_EQ(geometry(v[1]).x, 50 + 6) << "the second column starts after the widest of the first";
    EXPECT_EQ(geometry(v[0]).y, geometry(v[1]).y);
    EXPECT_EQ(geometry(v[2]).y, 25 + 4) << "the second row starts below the tallest of the first";
    ucbx_spring wide = spring(4, 40, 0, 0);
    ucbx_description d{};
    d.mask = 0x02;
    d.spring_count = 1;
    d.springs = &wide;
    // Indexes start at 0, so 1, 1 is the cell of v[3] and 2 is out of range in a grid of two by
    // two, which returns 1. The new width shows after the next layout.
    EXPECT_EQ(ucbxgae(ctx, grid, 1, 1, &d), 0);
    EXPECT_EQ(ucbxgae(ctx, grid, 2, 0, &d), 1);
    ASSERT_EQ(ucbxlo(ctx, b), 0);
    EXPECT_EQ(geometry(v[3]).width, 40);

    // Without the 0x04 bit the cells do not count, although cell_count and cells are still filled
    // in.
    g.mask = 0x03;
    ucbx_stack *bare = ucbxgrc(ctx, ucbxgc(ctx, b), 1, &g);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(ucbxgae(ctx, bare, 0, 0, &d), 1) << "a grid built without cells has no cell table";
}

}  // namespace

namespace {

// The owner of a box reads the box's tree while it hears of the box's end.
int touch_on_destroy(ut_context *ctx, ui_event *event, void *user)
{
    if (event->word[0] == UIEV_DESTROY) {
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        // The flag becomes true when the root is still there and leads back to this very view;
        // other events leave it alone.
        ucbx_stack *root = ucbxgc(ctx, view);
        *static_cast<bool *>(user) = root && ucbxtgb(ctx, root) == view;
    }
    return 0;
}

TEST_F(Box, TheOwnerHearsOfTheEndWhileTheBoxIsStillWhole)
{
    // The callback writes through this address, so the destroy event has to be delivered by drain
    // before the test returns.
    bool whole = false;
    ui_view_attrs a{};
    a.mask = 0x1;
    a.callback = touch_on_destroy;
    a.user_data = &whole;
    ui_view *b = ucbxc(ctx, content(), &a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(uivwd(ctx, b), 0);
    drain();
    EXPECT_TRUE(whole);
}

}  // namespace

namespace {

TEST_F(Box, AFirstLayoutPutOffWaitsForTheFirstResize)
{
    ui_view *b = box(100, 40, 1);
    ui_view *v = drawn(b, 10, 10);
    leaf(b, v, {spring(4, 10, 0, -1)});
    ASSERT_EQ(ucbxlo(ctx, b), 0);
    // A layout would have stretched the view to 100. The call returns 0 yet leaves the view at its
    // own 10.
    EXPECT_EQ(geometry(v).width, 10) << "nothing was laid out yet";
    ui_view_attrs size{};
    size.mask = 0x8;
    size.inner_width = 120;
    size.inner_height = 40;
    // The resize brings the layout by itself, with no second ucbxlo, and it uses the new width of
    // 120.
    ASSERT_EQ(uivws(ctx, b, &size), 0);
    drain();
    EXPECT_EQ(geometry(v).width, 120);
}

}  // namespace
