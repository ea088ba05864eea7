// The tree diagram: the layout's numbers, display levels and collapsed nodes, presses, drags and
// arrow keys as the owner hears them through the window system's input, scroll bars, the
// resource form, and owners that delete nodes from inside the tree's callbacks.
#include <functional>

#include "control_fixture.h"
#include "tree_control_internal.h"
#include "win.h"

namespace {

// The draw callback gets no user pointer, so it reaches the running test through these two
// globals. SetUp points them at the fixture's members and TearDown clears them.
std::function<void(uctr_node *)> *draw_hook = nullptr;
std::vector<uctr_node *> *drawn_nodes = nullptr;

int32_t counting_draw(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *box, const uctr_attrs *attrs,
                      int32_t highlighted, int32_t outline)
{
    // Outline calls are passed on but not counted, so the list holds only nodes really drawn. The
    // node is recorded before the hook runs, because the hook may delete nodes.
    if (drawn_nodes && !outline)
        drawn_nodes->push_back(node);
    if (draw_hook && *draw_hook)
        (*draw_hook)(node);
    // The toolkit's own drawing still runs, so counting does not change what appears on the
    // screen.
    return uctrdnd(ctx, view, node, box, attrs, highlighted, outline);
}

// Fixture for one diagram whose owner callback records each event and can run a test's own
// reaction to it.
class Diagram : public ControlFixture {
protected:
    ui_view *tree = nullptr;
    // This root is the root node and hides the resource root of ControlFixture, which is why the
    // resource test writes ControlFixture::root.
    uctr_node *root = nullptr, *a = nullptr, *b = nullptr;
    std::vector<uctr_node *> drawn;
    std::function<void(uctr_node *)> hook;
    std::function<void(ui_event *)> on_event;

    static int owner(ut_context *ctx, ui_event *event, void *user)
    {
        auto *self = static_cast<Diagram *>(user);
        // Recorded before the test's reaction runs, so an event that makes the reaction delete a
        // node is still in the list.
        record(ctx, event, user);
        if (self->on_event)
            self->on_event(event);
        return 0;
    }

    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_EQ(uctrsu(ctx), 0);
        drawn_nodes = &drawn;
        draw_hook = &hook;
    }
    void TearDown() override
    {
        // Cleared before the base class takes the views down, so a draw during that time neither
        // records nor calls a hook.
        drawn_nodes = nullptr;
        draw_hook = nullptr;
        ControlFixture::TearDown();
    }

    uctr_tree *state() { return static_cast<uctr_tree *>(uivrgi(tree)); }

    // A root with two leaves, laid out with the given settings in a view of 200 by 150.
    void make(uctr_attrs extra = {}, int width = 200, int height = 150)
    {
        ui_view_attrs v{};
        v.mask = 0x1 | 0x8;
        v.callback = owner;
        v.user_data = this;
        v.inner_width = uint16_t(width);
        v.inner_height = uint16_t(height);
        tree = uctrc(ctx, content(), &v, &extra);
        ASSERT_NE(tree, nullptr);
        uivwmp(ctx, tree);
        root = uctrnc(ctx, tree, nullptr, 0, nullptr);
        a = uctrnc(ctx, tree, root, 1, nullptr);
        b = uctrnc(ctx, tree, root, 1, nullptr);
        // The root and the draw function are set only now that the nodes exist, so the first
        // layout already covers all three.
        uctr_attrs r{};
        r.mask = 0x10 | 0x200;
        r.root = root;
        r.draw_node = counting_draw;
        ASSERT_EQ(uctrs(ctx, tree, &r), 0);
        drain();
    }

    win_window *system() { return static_cast<win_window *>(ui0mgvh(ctx, tree)); }
    void mouse(uint32_t message, int x, int y)
    {
        // Drained after each message, so the owner has heard of one step before the next arrives;
        // the tests that delete nodes in the middle of a gesture need this.
        win_mouse_input(system(), message, x, y);
        drain();
    }
    // For a double click the caller passes the double-click message in place of the press; the
    // release that follows is the same.
    void click(int x, int y, uint32_t message = WIN_LBUTTONDOWN)
    {
        mouse(message, x, y);
        mouse(WIN_LBUTTONUP, x, y);
    }
    void key(uint32_t virtual_key)
    {
        // Keys go to the view with the focus, so the tree takes it before each one.
        uifst(ctx, tree);
        drain();
        win_key_input(WIN_KEYDOWN, virtual_key, 0);
        win_key_input(WIN_KEYUP, virtual_key, 0);
        drain();
    }
    std::vector<std::pair<uint32_t, uctr_node *>> told()
    {
        // Keeps the tree's own events in the order they were told, each with its node, which lets
        // a test compare whole sequences.
        std::vector<std::pair<uint32_t, uctr_node *>> out;
        for (const heard_event &h : events)
            if (h.code >= UCTR_PRESS && h.code <= UCTR_SELECTED)
                out.push_back({h.code, reinterpret_cast<uctr_node *>(h.words[0])});
        return out;
    }
    int redraws()
    {
        // Invalidates the whole view and returns how many nodes that one redraw drew, forgetting
        // the earlier ones.
        drawn.clear();
        uivwad(ctx, tree, nullptr);
        drain();
        return int(drawn.size());
    }
};

// Two boxes 20 wide with a gap of 10 make 50. The root's 20 centred over them leaves (50 - 20) / 2
// = 15 on its left, added to the margin of 10.
TEST_F(Diagram, AVerticalRootWithTwoLeavesHasTheBlockAndDiagramOfTheDefaults)
{
    uctr_attrs centred{};
    centred.mask = 0x2;
    centred.rootalign = 2;
    make(centred);
    uctr_node_attrs n{};
    n.mask = 0x2 | 0x4;
    ASSERT_EQ(uctrnga(ctx, tree, root, &n), 0);
    EXPECT_EQ(n.children.width, 50);
    EXPECT_EQ(n.children.height, 40);
    EXPECT_EQ(n.box.x, 10 + 15);
    EXPECT_EQ(n.box.y, 10);
    uctr_attrs g{};
    g.mask = 0x8000;
    ASSERT_EQ(uctrg(ctx, tree, &g), 0);
    // The diagram size leaves the margins out: 20 for the root plus the 40 of its children's
    // block, which is a gap of 20 and a leaf of 20.
    EXPECT_EQ(g.diagram_width, 50);
    EXPECT_EQ(g.diagram_height, 60);
    // the leaves in a row under the root, a vertical gap below it
    EXPECT_EQ(a->box.x, 10);
    EXPECT_EQ(b->box.x, 40);
    EXPECT_EQ(a->box.y, 10 + 20 + 20);
    // The second leaf covers 40 to 60 and the first ends at 30, so x = 45 hits it and x = 35 falls
    // into the gap.
    EXPECT_EQ(uctrfi(ctx, tree, 45, 55), b);
    EXPECT_EQ(uctrfi(ctx, tree, 35, 55), nullptr) << "between the leaves";
}

// A node that is not shown must be missing from the drawing, the hit test and the diagram's size
// alike.
TEST_F(Diagram, DisplayLevelsCollapsingAndAttachingRules)
{
    make();
    EXPECT_EQ(redraws(), 3);
    struct {
        uint8_t level;
        // Level 1 shows the root alone, 0 nothing, and 2 reaches the leaves; a level deeper than
        // the tree simply shows all of it.
        int drawn;
    } levels[] = {{1, 1}, {0, 0}, {2, 3}, {255, 3}};
    for (const auto &l : levels) {
        uctr_attrs d{};
        d.mask = 0x8;
        d.displaylevel = l.level;
        ASSERT_EQ(uctrs(ctx, tree, &d), 0);
        EXPECT_EQ(redraws(), l.drawn) << int(l.level);
    }
    // Copied while the leaf is still shown, so that the same point can be tried again after the
    // collapse.
    const int16_t x = a->box.x + 5, y = a->box.y + 5;
    ASSERT_EQ(uctrfi(ctx, tree, x, y), a);
    uctr_node_attrs collapse{};
    collapse.mask = 0x10;
    collapse.expanded = 0;
    ASSERT_EQ(uctrnsa(ctx, tree, root, &collapse), 0);
    EXPECT_EQ(uctrfi(ctx, tree, x, y), nullptr);
    // With the leaves hidden only the root's own 20 remain of the 60.
    EXPECT_EQ(state()->diagram_height, 20);
    EXPECT_EQ(redraws(), 1);

    uctr_node *loose = uctrnc(ctx, tree, nullptr, 0, nullptr);
    ASSERT_NE(loose, nullptr);
    // The root can have no sibling, so attaching beside it is refused. The refused calls leave the
    // node loose, and it can still be attached below.
    EXPECT_EQ(uctrnat(ctx, tree, root, 2, loose), 1) << "beside the root";
    EXPECT_EQ(uctrnat(ctx, tree, a, 4, loose), 1);
    EXPECT_EQ(uctrnc(ctx, tree, root, 3, nullptr), nullptr);
    ASSERT_EQ(uctrnat(ctx, tree, a, 2, loose), 0);
    EXPECT_EQ(uctrngn(ctx, tree, root, 0), loose);
    // Detaching takes the node out of the tree but does not free it, so the test deletes it itself
    // at the end.
    uctrndt(ctx, tree, loose);
    EXPECT_EQ(uctrngn(ctx, tree, root, 0), a);
    EXPECT_EQ(uctrngp(ctx, tree, loose), nullptr);
    uctrnd(ctx, tree, loose);
}

TEST_F(Diagram, DeletingTheSelectedOrTopNodeAndTheRoot)
{
    make();
    std::vector<uintptr_t> freed;
    // A lambda used as a plain function pointer cannot capture, so it finds the vector through
    // this static pointer.
    static std::vector<uintptr_t> *sink;
    sink = &freed;
    uctr_attrs f{};
    f.mask = 0x800 | 0x20 | 0x40;
    f.free_data = [](ut_context *, uintptr_t data) { sink->push_back(data); };
    f.top = a;
    f.selected = a;
    ASSERT_EQ(uctrs(ctx, tree, &f), 0);
    uctr_node_attrs data{};
    data.mask = 0x1;
    data.data = 7;
    uctrnsa(ctx, tree, a, &data);
    uctrnd(ctx, tree, a);
    // The selection is dropped when its node goes, while the top node passes to the parent.
    // Neither may go on pointing at freed memory.
    EXPECT_EQ(state()->selected, nullptr);
    EXPECT_EQ(state()->top, root);
    EXPECT_EQ(freed, (std::vector<uintptr_t>{7}));
    uctrnd(ctx, tree, root);
    EXPECT_EQ(uctrgr(ctx, tree), nullptr);
    EXPECT_EQ(state()->top, nullptr);
    // Deleting the root deletes the remaining leaf with it. The callback runs for each node, also
    // for those whose data was never set: a, b and the root make three.
    EXPECT_EQ(freed.size(), 3u);
    EXPECT_EQ(redraws(), 0);
}

// A press on empty space is still told, with a null node, and a selection event follows only if
// something was selected before.
TEST_F(Diagram, PressesOnEmptySpaceAndDoubleClicks)
{
    make();
    click(a->box.x + 2, a->box.y + 2);
    ASSERT_EQ(state()->selected, a);
    events.clear();
    // The point lies far to the right of and below the small diagram, yet inside the view of 200
    // by 150.
    click(190, 140);
    EXPECT_EQ(state()->selected, nullptr);
    const auto heard = told();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], std::make_pair(uint32_t(UCTR_PRESS), static_cast<uctr_node *>(nullptr)));
    EXPECT_EQ(heard[1], std::make_pair(uint32_t(UCTR_SELECTED), static_cast<uctr_node *>(nullptr)));
    EXPECT_EQ(heard[2].first, uint32_t(UCTR_RELEASE));
    events.clear();
    click(190, 140);
    EXPECT_EQ(told().size(), 2u) << "nothing was selected: no selection event";

    events.clear();
    click(b->box.x + 2, b->box.y + 2);
    click(b->box.x + 2, b->box.y + 2, WIN_LBUTTONDBLCLK);
    auto presses = heard_of(UCTR_PRESS);
    ASSERT_EQ(presses.size(), 2u);
    // The second word counts the clicks, 1 and then 2, so an owner can tell a double click without
    // measuring time.
    EXPECT_EQ(presses[0].words[1], 1u);
    EXPECT_EQ(presses[1].words[1], 2u);
    EXPECT_EQ(reinterpret_cast<uctr_node *>(presses[1].words[0]), b);
    EXPECT_EQ(int16_t(presses[1].words[2]), b->box.x + 2);
}

// Without an outline the tree only reports the drag: one motion for each move, and no node drawn
// again.
TEST_F(Diagram, DraggingWithoutAnOutlineTellsEachMotion)
{
    uctr_attrs plain{};
    plain.mask = 0x10000;
    plain.xordrag = 0;
    make(plain);
    mouse(WIN_LBUTTONDOWN, a->box.x + 2, a->box.y + 2);
    // Emptied after the press, since selecting the node may draw it; only drawing caused by the
    // drag should count.
    drawn.clear();
    for (int i = 1; i <= 4; ++i)
        mouse(WIN_MOUSEMOVE, a->box.x + 2 + 10 * i, a->box.y + 2);
    mouse(WIN_LBUTTONUP, a->box.x + 42, a->box.y + 2);
    auto motions = heard_of(UCTR_MOTION);
    ASSERT_EQ(motions.size(), 4u);
    // The last move ends 42 pixels right of the first leaf's edge, 12 into the second leaf, so a
    // motion names the node under the pointer and not the one pressed.
    EXPECT_EQ(reinterpret_cast<uctr_node *>(motions[3].words[0]), b);
    EXPECT_EQ(heard_of(UCTR_RELEASE).size(), 1u);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(state()->pressed, 0);
}

// Arrow keys follow the drawing and not a fixed order: the key that leads to the parent changes
// with the tree's direction.
TEST_F(Diagram, ArrowKeysWalkTheTreeByDirection)
{
    make();
    events.clear();
    key(40);   // Down with nothing selected: the root
    auto selected = heard_of(UCTR_SELECTED);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(reinterpret_cast<uctr_node *>(selected[0].words[0]), root);
    // A selection made by key carries zeros in its other words.
    EXPECT_EQ(selected[0].words[1], 0u);
    EXPECT_EQ(selected[0].words[2], 0u);
    EXPECT_EQ(selected[0].words[3], 0u);
    key(40);
    EXPECT_EQ(state()->selected, a);
    key(39);
    EXPECT_EQ(state()->selected, b);
    key(38);
    EXPECT_EQ(state()->selected, root);
    // Down on a collapsed node does nothing
    uctr_node_attrs collapse{};
    collapse.mask = 0x10;
    collapse.expanded = 0;
    uctrnsa(ctx, tree, root, &collapse);
    // Cleared so that the empty list below proves the key on the collapsed node told nothing.
    events.clear();
    key(40);
    EXPECT_EQ(state()->selected, root);
    EXPECT_TRUE(heard_of(UCTR_SELECTED).empty());

    // an inverted horizontal tree: Right goes to the parent
    collapse.expanded = 1;
    uctrnsa(ctx, tree, root, &collapse);
    uctr_attrs h{};
    h.mask = 0x1 | 0x4 | 0x40;
    h.direction = 1;
    h.inverted = 1;
    h.selected = b;
    ASSERT_EQ(uctrs(ctx, tree, &h), 0);
    key(39);
    EXPECT_EQ(state()->selected, root);
    // Left leads away from the parent in this layout, so from the root it reaches the first child.
    key(37);
    EXPECT_EQ(state()->selected, a);
}

// The diagram is narrower than the view, so the bar's maximum is the view's width of 150, the
// scroll position stays at 0 and the bar is disabled.
TEST_F(Diagram, ANarrowDiagramKeepsItsOriginAndDisablesTheHorizontalBar)
{
    make();
    ui_view_attrs va{};
    ui_scrollbar_attrs sa{};
    sa.mask = 0x80 | 0x8;
    sa.horizontal = 1;
    sa.scrollee = tree;
    ui_view *bar = uisbc(ctx, content(), &va, &sa);
    ASSERT_NE(bar, nullptr);
    drain();
    ASSERT_EQ(state()->horizontal_bar, bar);
    ui_view_attrs size{};
    size.mask = 0x8;
    size.inner_width = 150;
    size.inner_height = 100;
    uivws(ctx, tree, &size);
    drain();
    ui_view_attrs g{};
    g.mask = 0x80;
    uivwg(ctx, tree, &g);
    EXPECT_EQ(g.scroll_x, 0);
    ui_view_attrs enabled{};
    enabled.mask = 0x1000;
    uivwg(ctx, bar, &enabled);
    EXPECT_EQ(enabled.enabled, 0);
    ui_scrollbar_attrs got{};
    got.mask = 0x4;
    uisbg(ctx, bar, &got);
    EXPECT_EQ(got.maximum, 150);
}

TEST_F(Diagram, GapsAndMarginsSurviveSaveAndLoadInPixelsInAnyUnit)
{
    ASSERT_EQ(uctrrr(ctx), 0);
    uctr_attrs s{};
    s.mask = 0x1 | 0x8 | 0x1000 | 0x2000 | 0x4000 | 0x20000;
    s.direction = 3;
    s.displaylevel = 4;
    // The gaps, margins and steps all have different values, so two fields swapped in saving or
    // loading would show up.
    s.hgap = 7;
    s.vgap = 13;
    s.left = 3;
    s.top_margin = 5;
    s.right = 11;
    s.bottom = 17;
    s.hstep = 2;
    s.vstep = 9;
    make(s);
    // Each unit saves over the same resource and loads it into a new view. The pixel values must
    // match exactly, without the tolerance the table test allows.
    for (int32_t unit : {1, 2, 3}) {
        SCOPED_TRACE(unit);
        ASSERT_EQ(remukss(ctx, unit), 0);
        ASSERT_EQ(uctrrsv(ctx, tree, ControlFixture::root, "d"), 0);
        ui_view *loaded = nullptr;
        ASSERT_EQ(uctrrlv(ctx, &loaded, content(), ControlFixture::root, "d"), 0);
        ASSERT_NE(loaded, nullptr);
        uctr_attrs g{};
        g.mask = 0x3F0FF;
        ASSERT_EQ(uctrg(ctx, loaded, &g), 0);
        EXPECT_EQ(g.direction, 3);
        EXPECT_EQ(g.displaylevel, 4);
        EXPECT_EQ(g.hgap, 7);
        EXPECT_EQ(g.vgap, 13);
        EXPECT_EQ(g.left, 3);
        EXPECT_EQ(g.top_margin, 5);
        EXPECT_EQ(g.right, 11);
        EXPECT_EQ(g.bottom, 17);
        EXPECT_EQ(g.hstep, 2);
        EXPECT_EQ(g.vstep, 9);
        EXPECT_EQ(g.root, nullptr) << "the nodes are not part of the resource";
        // The loaded view is destroyed in each pass, so the next one starts with only the original
        // tree.
        uivwd(ctx, loaded);
    }
    ASSERT_EQ(remukss(ctx, 0), 0);
    // With one item removed the load still succeeds and leaves the mask bit for it clear, so a
    // caller can see that the value was not given.
    remndy(ctx, ControlFixture::root, "d.attrs.vsbincrement");
    uctr_attrs partial{};
    ASSERT_EQ(uctrrla(ctx, nullptr, &partial, ControlFixture::root, "d"), 0);
    EXPECT_EQ(partial.mask & 0x20000, 0u);
    EXPECT_EQ(uctrrla(ctx, nullptr, &partial, ControlFixture::root, "none"), 1);
}

// The owner may delete nodes while the tree is still working with them. Each part deletes at a
// different moment, and the tree must then touch and report that node no more.
TEST_F(Diagram, AnOwnerDeletingNodesFromItsCallbacksEndsTheGestureAndTheWalk)
{
    make();
    // the pressed node deleted while the owner hears of the press: nothing more is told of it
    on_event = [&](ui_event *e) {
        if (e->word[0] == UCTR_PRESS && e->word[2]) {
            uctrnd(ctx, tree, reinterpret_cast<uctr_node *>(e->word[2]));
            a = nullptr;
        }
    };
    // Read before the press, because the node is gone when the later messages are sent to the same
    // place.
    const int x = a->box.x + 2, y = a->box.y + 2;
    mouse(WIN_LBUTTONDOWN, x, y);
    EXPECT_EQ(state()->pressed, 0);
    EXPECT_TRUE(heard_of(UCTR_SELECTED).empty());
    // The rest of the gesture still arrives from the window system, but with the press ended the
    // tree has nothing to tell of it.
    mouse(WIN_MOUSEMOVE, x + 5, y);
    mouse(WIN_LBUTTONUP, x + 5, y);
    EXPECT_TRUE(heard_of(UCTR_MOTION).empty());
    EXPECT_TRUE(heard_of(UCTR_RELEASE).empty());
    on_event = nullptr;

    // a node deleted from the drawing callback: the walk stops instead of going on to it
    ASSERT_EQ(uctrrf(ctx, tree), 0);
    // Runs while the root is being drawn, before the walk reaches b. Testing b makes the delete
    // happen only once, even if the root is drawn again.
    hook = [&](uctr_node *n) {
        if (n == root && b) {
            uctrnd(ctx, tree, b);
            b = nullptr;
        }
    };
    drawn.clear();
    uivwad(ctx, tree, nullptr);
    drain();
    hook = nullptr;
    EXPECT_EQ(b, nullptr);
    // Only the root is left, since the first part deleted the other leaf.
    EXPECT_EQ(redraws(), 1);

    // a dragged node deleted while the owner hears of a motion
    uctr_node *c = uctrnc(ctx, tree, root, 1, nullptr);
    // A new node needs a layout before its box can be used to aim the press.
    ASSERT_EQ(uctrrf(ctx, tree), 0);
    on_event = [&](ui_event *e) {
        if (e->word[0] == UCTR_MOTION && c) {
            uctrnd(ctx, tree, c);
            c = nullptr;
        }
    };
    // Copied because the node is deleted at the first motion, while the moves after it still need
    // the position.
    const int16_t cx = int16_t(c->box.x + 2), cy = int16_t(c->box.y + 2);
    ASSERT_EQ(uctrfi(ctx, tree, cx, cy), c);
    events.clear();
    mouse(WIN_LBUTTONDOWN, cx, cy);
    mouse(WIN_MOUSEMOVE, cx + 10, cy);
    mouse(WIN_MOUSEMOVE, cx + 20, cy);
    mouse(WIN_LBUTTONUP, cx + 20, cy);
    EXPECT_EQ(c, nullptr);
    // The first motion is told and deletes the node. The second move and the release come after
    // the end of the gesture and are told to no one.
    EXPECT_EQ(heard_of(UCTR_MOTION).size(), 1u);
    EXPECT_TRUE(heard_of(UCTR_RELEASE).empty());
    EXPECT_EQ(state()->pressed, 0);
}

}  // namespace
