// Panes shown and hidden with their box: a dialog whose content is a box control holding two
// panes side by side in nested stacks; the box and each pane's node are found, hiding a pane
// marks its node hidden and, laid out again, gives its width to the other pane; a view outside
// any box is mapped and unmapped alone.
#include "deu.h"
#include "quorvel_controls.h"
#include "ui_host.h"

#include <gtest/gtest.h>

namespace {

// Both box tests start from the same laid-out window: SetUp creates a window whose content is the
// box, hangs an extra stack under its root, gives each pane a leaf node and runs one layout. The
// tests then hand the panes to the deubx calls and compare the results with the node pointers
// SetUp stored. Hiding or showing a pane changes its node at once, while widths are compared only
// after another ucbxlo. width_of and state_of therefore query the toolkit afresh on each call.
ucbx_spring spring(uint8_t direction, int16_t natural, int16_t shrink, int16_t stretch)
{
    return ucbx_spring{0x1F, direction, natural, shrink, stretch, 10};
}

class BoxTracking : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(host.ui, nullptr);
        ucbx_spring gaps[2] = {spring(2, 0, 0, 0), spring(3, 0, 0, 0)};
        ucbx_description root{};
        root.mask = 0x01 | 0x20;
        root.type = 3;
        root.child_spring_count = 2;
        root.child_springs = gaps;
        ucbx_attrs box_attrs{};
        box_attrs.mask = 0x01 | 0x02 | 0x08;
        box_attrs.content = &root;
        box_attrs.lpolicy = 6;
        ui_view_attrs view_attrs{};
        ui_window_attrs w{};
        w.mask = 0x1 | 0x20 | 0x2000000;
        w.kind = 3;
        w.width = 200;
        w.height = 100;
        // The locals above are linked by pointer, from gaps to root to box_attrs to this request,
        // so they must all stay in scope until uiwnc has run. The window creates the box itself,
        // which is why it is fetched with uiwngc afterwards.
        w.content = ui_view_class_request{ucbxvc(t), &view_attrs, &box_attrs};
        window = uiwnc(t, &w);
        ASSERT_NE(window, nullptr);
        box = uiwngc(t, window);
        // the left pane sits in a vertical stack of its own, the right one directly in the root
        ucbx_description column{};
        column.mask = 0x01;
        column.type = 2;
        ucbx_stack *inner = ucbxtc(t, ucbxgc(t, box), 1, &column);
        ASSERT_NE(inner, nullptr);
        for (int i = 0; i < 2; ++i) {
            ui_view_attrs a{};
            // The high bit of mask announces mask2, whose 0x1 selects mapped, so both panes start
            // out shown.
            a.mask = 0x10 | 0x80000000u;
            a.width = 10;
            a.height = 30;
            a.mask2 = 0x1;
            a.mapped = 1;
            ui_drawn_attrs d{};
            panes[i] = uidnc(t, box, &a, &d);
            ASSERT_NE(panes[i], nullptr);
            // A natural width of 10 with stretch -1 lets a pane take spare room: in the 200 wide
            // window each is expected to exceed 90.
            ucbx_spring width = spring(4, 10, 0, -1);
            ucbx_description leaf{};
            leaf.mask = 0x01 | 0x02 | 0x04;
            leaf.type = 1;
            leaf.view = panes[i];
            leaf.spring_count = 1;
            leaf.springs = &width;
            nodes[i] = ucbxtc(t, i == 0 ? inner : ucbxgc(t, box), 1, &leaf);
            ASSERT_NE(nodes[i], nullptr);
        }
        ASSERT_EQ(uiwnsh(t, window), 0);
        ASSERT_EQ(ucbxlo(t, box), 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the window may still be null.
        if (window)
            uiwnd(t, window);
    }
    int16_t width_of(ui_view *v)
    {
        ui_view_attrs g{};
        g.mask = 0x10;
        uivwg(t, v, &g);
        return g.width;
    }
    // Reads the node's dimension, which the tests expect to be 3 for a shown pane and 0 for a
    // hidden one.
    uint8_t state_of(ucbx_stack *node)
    {
        ucbx_description d{};
        d.mask = 0x10;
        ucbxtg(t, node, &d);
        return d.dimension;
    }

    UiHost host;
    // Initialised from host, so host has to be declared first.
    ut_context *t = host.toolkit;
    ui_window *window = nullptr;
    ui_view *box = nullptr;
    ui_view *panes[2] = {};
    ucbx_stack *nodes[2] = {};
};

TEST_F(BoxTracking, TheBoxAndEachPanesNodeAreFound)
{
    EXPECT_EQ(deubxgetbox(t, panes[0]), box);
    EXPECT_EQ(deubxgetbox(t, box), box);
    EXPECT_EQ(deubxfindstack(t, box, panes[0]), nodes[0]);
    EXPECT_EQ(deubxfindstack(t, box, panes[1]), nodes[1]);
    EXPECT_EQ(deubxfindstack(t, nullptr, panes[0]), nullptr);
}

TEST_F(BoxTracking, AHiddenPaneGivesItsWidthToTheOtherOnceTheBoxIsLaidOutAgain)
{
    const int16_t left = width_of(panes[0]), right = width_of(panes[1]);
    EXPECT_GT(left, 90);
    EXPECT_GT(right, 90);
    EXPECT_EQ(deubxunmapview(t, panes[0]), 0);
    EXPECT_EQ(state_of(nodes[0]), 0);
    ASSERT_EQ(ucbxlo(t, box), 0);
    // The sum is used so that no exact split is assumed: widths of 100 and 100 would make this
    // 200.
    EXPECT_EQ(width_of(panes[1]), left + right);
    EXPECT_EQ(deubxmapview(t, panes[0]), 0);
    EXPECT_EQ(state_of(nodes[0]), 3);
    ASSERT_EQ(ucbxlo(t, box), 0);
    EXPECT_EQ(width_of(panes[0]), left);
    EXPECT_EQ(width_of(panes[1]), right);
}

TEST_F(BoxTracking, AViewOutsideABoxIsMappedAndUnmappedAlone)
{
    ui_window *plain = host.window(100, 60);
    ASSERT_NE(plain, nullptr);
    ui_view_attrs a{};
    a.mask = 0x10;
    a.width = 20;
    a.height = 20;
    ui_drawn_attrs d{};
    ui_view *lone = uidnc(t, uiwngc(t, plain), &a, &d);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(deubxgetbox(t, lone), nullptr);
    // Asks the toolkit each time, since the attributes used to create the view would not show
    // later changes.
    auto mapped = [&] {
        ui_view_attrs g{};
        g.mask = 0x80000000u;
        g.mask2 = 0x1;
        uivwg(t, lone, &g);
        return g.mapped;
    };
    EXPECT_EQ(deubxmapview(t, lone), 0);
    EXPECT_NE(mapped(), 0);
    EXPECT_EQ(deubxunmapview(t, lone), 0);
    EXPECT_EQ(mapped(), 0);
    // TearDown destroys only the fixture's own window, so this one is ended here.
    uiwnd(t, plain);
}

}  // namespace
