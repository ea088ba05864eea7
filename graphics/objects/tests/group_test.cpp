// Groups: insertion positions, detaching with collapse, records passed to the members,
// boxes from the members, clipping and hit order.
#include "object_fixture.h"

// Builds small object trees and checks them by casting the generic handles to their concrete
// structs and reading the fields. Objects come from a filled-in record through `make` and start
// without a group; `vgogsa` then puts them into one and sets their parent. Destroying the top
// group ends a test's tree, so only objects detached or never inserted are destroyed on their own.
// Boxes are stored in the objects and have to be computed before a test reads them or hits a
// rectangle.
class Groups : public ObjectModel {
protected:
    vg_object *group(uint8_t clip = 0) {
        auto r = record_of<vgog_record>(VG_CLASS_GROUP);
        r.mask = 0x4;
        r.clip = clip;
        return make(&r);
    }
    vg_object *rect(vg_rect box) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.mask = 0x1;
        r.mask = 0x1;
        r.box = box;
        return make(&r);
    }
    // Identifies members by their box x. The cast is unchecked, so call it only on a group whose
    // direct members are all rectangles.
    std::vector<int32_t> xs(vg_object *g) {
        std::vector<int32_t> v;
        auto *gg = reinterpret_cast<vg_group *>(g);
        for (int32_t i = 0; i < gg->count; ++i)
            v.push_back(reinterpret_cast<vg_rectangle_object *>(gg->members[i])->box.x);
        return v;
    }
};

TEST_F(Groups, InsertionPositions) {
    // Starting from 1, 2, 3, a positive position is the one-based place the new member gets: 2
    // gives 1, 9, 2, 3, and 4 lands at the end. Zero appends, while -1 goes just before the last
    // member.
    const struct { int32_t position; std::vector<int32_t> order; } cases[] = {
        {0, {1, 2, 3, 9}}, {1, {9, 1, 2, 3}}, {-1, {1, 2, 9, 3}}, {4, {1, 2, 3, 9}}, {2, {1, 9, 2, 3}},
    };
    for (const auto &c : cases) {
        vg_object *g = group();
        vg_object *three[3] = {rect({1, 0, 1, 1}), rect({2, 0, 1, 1}), rect({3, 0, 1, 1})};
        ASSERT_EQ(vgogsa(&ctx, g, three, 3, 0), 0u);
        vg_object *extra = rect({9, 0, 1, 1});
        ASSERT_EQ(vgogsa(&ctx, g, &extra, 1, c.position), 0u);
        EXPECT_EQ(xs(g), c.order) << c.position;
        EXPECT_EQ(extra->parent, g);
        int32_t index = -1;
        EXPECT_EQ(vgogwr(&ctx, reinterpret_cast<vg_group *>(g), extra, &index), 0u);
        // The reported index is zero-based: for position -1 it must be 2 to find the 9.
        EXPECT_EQ(xs(g)[size_t(index)], 9);
        EXPECT_EQ(vg_destroy(&ctx, g), 0u);
    }
    // A rectangle is refused as a container and stays unowned, so it still needs its own destroy.
    vg_object *r = rect({0, 0, 1, 1});
    EXPECT_EQ(vgogsa(&ctx, r, &r, 1, 0), VG_NOT_A_GROUP);
    EXPECT_EQ(vg_destroy(&ctx, r), 0u);
}

TEST_F(Groups, CollapseRemovesEmptiedNestedGroupsButKeepsLayers) {
    // The tree becomes root > layer > (only, nested > deep). All three groups are made alike; what
    // sets layer apart is its place directly under root.
    vg_object *root = group(), *layer = group(), *nested = group();
    ASSERT_EQ(vgogsa(&ctx, root, &layer, 1, 0), 0u);
    vg_object *only = rect({0, 0, 1, 1}), *deep = rect({5, 5, 1, 1});
    ASSERT_EQ(vgogsa(&ctx, layer, &only, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, layer, &nested, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, nested, &deep, 1, 0), 0u);

    // Taking out deep empties nested, which then leaves layer too: its count drops from 2 to 1.
    // The nested pointer is not used after this.
    ASSERT_EQ(vgogcd(&ctx, nested, &deep, 1, 1), 0u);
    EXPECT_EQ(reinterpret_cast<vg_group *>(layer)->count, 1);
    EXPECT_EQ(deep->parent, nullptr);
    // This empties layer, yet root still holds it with a count of 0.
    ASSERT_EQ(vgogcd(&ctx, layer, &only, 1, 1), 0u);
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 1);
    EXPECT_EQ(reinterpret_cast<vg_group *>(layer)->count, 0);
    EXPECT_EQ(vg_destroy(&ctx, only), 0u);
    EXPECT_EQ(vg_destroy(&ctx, deep), 0u);
    EXPECT_EQ(vg_destroy(&ctx, root), 0u);
}

TEST_F(Groups, LineAttributesReachEveryShapeBelow) {
    vg_object *g = group(), *inner = group();
    vg_object *a = rect({0, 0, 10, 10}), *b = rect({20, 0, 10, 10});
    ASSERT_EQ(vgogsa(&ctx, g, &a, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, g, &inner, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, inner, &b, 1, 0), 0u);
    vgoh_record r{};
    // The user number stays with the group that receives the record, while the line width and edge
    // colour travel down, also through inner.
    r.base.mask = 0x8;
    r.base.user_number = 77;
    r.mask = 0x1 | 0x4;
    r.line_width = 500;
    r.edge_colour = 9;
    ASSERT_EQ(vg_set(&ctx, g, &r, VG_CLASS_HEADER), 0u);
    // The call clears this mask in the caller's record, so it must be set again before the record
    // is reused.
    EXPECT_EQ(r.base.mask, 0u);
    EXPECT_EQ(g->user_number, 77);
    EXPECT_EQ(a->user_number, -1);
    for (vg_object *o : {a, b}) {
        EXPECT_EQ(reinterpret_cast<vg_shape *>(o)->line_width, 500);
        EXPECT_EQ(reinterpret_cast<vg_shape *>(o)->edge_colour, 9);
    }
    EXPECT_EQ(vg_destroy(&ctx, g), 0u);
}

TEST_F(Groups, BoxesComeFromVisibleMembers) {
    vg_object *g = group();
    vg_object *m[2] = {rect({0, 0, 100, 100}), rect({500, -50, 100, 100})};
    ASSERT_EQ(vgogsa(&ctx, g, m, 2, 0), 0u);
    ASSERT_EQ(vg_boxes(&ctx, g, 3), 0u);
    // The union runs from x 0 to 600 and from y -50 to 100, hence 600 by 150.
    EXPECT_EQ(g->geometric.x, 0);
    EXPECT_EQ(g->geometric.y, -50);
    EXPECT_EQ(g->geometric.width, 600);
    EXPECT_EQ(g->geometric.height, 150);
    vgob_record hide{};
    hide.mask = 0x100;
    hide.flag[0] = 1;
    ASSERT_EQ(vg_set(&ctx, m[0], &hide, 0), 0u);
    ASSERT_EQ(vg_set(&ctx, m[1], &hide, 0), 0u);
    ASSERT_EQ(vg_boxes(&ctx, g, 3), 0u);
    // With both members hidden there is nothing to unite, so the box collapses to zero instead of
    // keeping its earlier extent.
    EXPECT_EQ(g->geometric.width, 0);
    EXPECT_EQ(g->drawn.x, 0);
    EXPECT_EQ(vg_destroy(&ctx, g), 0u);
}

TEST_F(Groups, ClippingByAFirstRectangleOnly) {
    vg_object *g = group(1);
    vg_object *m[2] = {rect({0, 0, 100, 100}), rect({50, 50, 200, 200})};
    ASSERT_EQ(vgogsa(&ctx, g, m, 2, 0), 0u);
    // A rectangle is picked inside its drawn box as last computed.
    ASSERT_EQ(vg_boxes(&ctx, g, 3), 0u);
    const vg_tolerance t{1, 1};
    vg_object *hit = nullptr;
    // The first point lies in both rectangles. The second lies only in m[1], which spans 50 to
    // 250, so only the clip can reject it.
    vg_point inside{75, 75}, outside{150, 150};
    EXPECT_EQ(vg_hit_inside(&ctx, g, &inside, &t, &hit), 0u);
    EXPECT_EQ(hit, m[1]); // the top member answers first
    EXPECT_EQ(vg_hit_inside(&ctx, g, &outside, &t, &hit), 0u);
    // A miss still returns 0 and must overwrite the hit left by the previous call.
    EXPECT_EQ(hit, nullptr);
    const vg_point c{50, 50};
    ASSERT_EQ(vg_rotate(&ctx, g, &c, 5760), 0u);
    // Rotation skips the clipping rectangle and turns the other member; the move below does shift
    // it.
    EXPECT_EQ(reinterpret_cast<vg_shape *>(m[0])->angle, 0);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(m[1])->angle, 5760);
    const vg_point d{10, 0};
    ASSERT_EQ(vg_move(&ctx, g, &d), 0u);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(m[0])->box.x, 10);
    EXPECT_EQ(vg_destroy(&ctx, g), 0u);

    // A first member that is an oval does not clip.
    vg_object *h = group(1);
    auto o = record_of<vgoo_record>(VG_CLASS_OVAL);
    o.mask = 0x1;
    o.box = {0, 0, 10, 10};
    vg_object *n[2] = {make(&o), rect({50, 50, 200, 200})};
    ASSERT_EQ(vgogsa(&ctx, h, n, 2, 0), 0u);
    ASSERT_EQ(vg_boxes(&ctx, h, 3), 0u);
    // The point is far outside the oval's box, so a hit here proves the oval was not used as a
    // clip.
    EXPECT_EQ(vg_hit_inside(&ctx, h, &outside, &t, &hit), 0u);
    EXPECT_EQ(hit, n[1]);
    EXPECT_EQ(vg_destroy(&ctx, h), 0u);
}

TEST_F(Groups, CopyIntoAnotherContext) {
    vg_object *g = group(1);
    vg_object *m[2] = {rect({0, 0, 100, 100}), rect({5, 5, 10, 10})};
    ASSERT_EQ(vgogsa(&ctx, g, m, 2, 0), 0u);
    // A plain struct copy shares the pointers held in ctx; the changed program id is what shows up
    // as the copy's tag.
    vg_context other = ctx;
    other.util.program_id = 3;
    vg_object *copy = nullptr;
    ASSERT_EQ(vg_copy(&ctx, g, &other, &copy), 0u);
    auto *c = reinterpret_cast<vg_group *>(copy);
    ASSERT_EQ(c->count, 2);
    EXPECT_EQ(c->clip, 1);
    EXPECT_EQ(copy->tag, 3);
    // The copied members must point at the new group, not at g, since both trees are destroyed
    // separately.
    EXPECT_EQ(c->members[1]->parent, copy);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(c->members[1])->box.width, 10);
    EXPECT_EQ(vg_destroy(&other, copy), 0u);
    EXPECT_EQ(vg_destroy(&ctx, g), 0u);
}
