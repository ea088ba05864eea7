// Walks of an object tree through a class table of test classes: which objects the selection
// services see in each order, groups that are leaves, the common parent, boxes and hit tests.
#include <gtest/gtest.h>

#include <vector>

#include "counting_memory.h"
#include "hasquel.h"
#include "member_objects.h"

namespace {

struct test_object : member_object {
    int32_t rotated = 0;
};

vg_status inside(vg_context *, vg_object *object, const vg_point *p, const vg_tolerance *, vg_object **hit) {
    const vg_rect &b = object->geometric;
    if (p->x >= b.x && p->x <= b.x + b.width && p->y >= b.y && p->y <= b.y + b.height)
        *hit = object;
    return 0;
}
vg_status rotated(vg_context *, vg_object *object, int32_t *answer) {
    *answer = static_cast<test_object *>(reinterpret_cast<member_object *>(object))->rotated;
    return 0;
}

class Traversal : public ::testing::Test {
protected:
    vg_class classes[12]{};
    graphics_context ctx{};
    int live = 0;
    test_object root, a, g, b, c, d, h, e;

    void SetUp() override {
        use_counting_memory(ctx, live);
        ctx.classes = classes;
        classes[1].parent_and_id = 0;
        classes[2].gt = get_members;
        classes[2].cf = free_members;
        classes[5].parent_and_id = 1;
        classes[5].pi = inside;
        classes[5].cs = rotated;
        classes[11] = classes[2]; // a group class of the host's, derived from the group class
        classes[11].parent_and_id = 2;
        auto leaf = [](test_object &o, uint8_t flags, test_object *parent, vg_rect box) {
            o.h.cls = 5;
            o.h.flags = flags;
            o.h.parent = parent ? &parent->h : nullptr;
            o.h.geometric = box;
            o.h.drawn = {box.x - 1, box.y - 1, box.width + 2, box.height + 2};
        };
        auto group = [](test_object &o, uint8_t cls, uint8_t flags, test_object *parent,
                        std::vector<void *> members) {
            o.h.cls = cls;
            o.h.flags = flags;
            o.h.parent = parent ? &parent->h : nullptr;
            o.h.geometric = {100, 100, 50, 50};
            o.members = std::move(members);
        };
        // root: a (selected), g (selected group of the host's class: b selected, c not),
        // d (selected but never selectable), h (a group never entered, holding the selected e).
        group(root, 2, 0, nullptr, {&a, &g, &d, &h});
        leaf(a, 2, &root, {0, 0, 0, 0});
        group(g, 11, 2, &root, {&b, &c});
        leaf(b, 2, &g, {10, 10, 5, 5});
        leaf(c, 0, &g, {30, 30, 10, 10});
        leaf(d, 3, &root, {50, 50, 1, 1});
        group(h, 2, 3, &root, {&e});
        leaf(e, 2, &h, {60, 60, 1, 1});
    }
    void TearDown() override { EXPECT_EQ(live, 0); }
};

TEST_F(Traversal, CountingSeesGroupsOnlyWhenTheOrderOffersThem) {
    int32_t n = -1;
    ASSERT_EQ(vgutsc(&ctx, &root, &n, 0), 0u);
    EXPECT_EQ(n, 2) << "a and b";
    ASSERT_EQ(vgutsc(&ctx, &root, &n, 1), 0u);
    EXPECT_EQ(n, 3) << "a, g and b; h is a leaf with bit 0 set, e is never reached";
    ASSERT_EQ(vgutsc(&ctx, &root, &n, 2), 0u);
    EXPECT_EQ(n, 3);
}

TEST_F(Traversal, FirstLastAndCollectedInWalkOrder) {
    void *o = nullptr;
    ASSERT_EQ(vgutfs(&ctx, &root, &o, 0), 0u);
    EXPECT_EQ(o, &a);
    ASSERT_EQ(vgutls(&ctx, &root, &o, 0), 0u);
    EXPECT_EQ(o, &b);
    ASSERT_EQ(vgutls(&ctx, &root, &o, 2), 0u);
    EXPECT_EQ(o, &b) << "a group offered after its members comes after them in either direction";
    ASSERT_EQ(vgutls(&ctx, &root, &o, 1), 0u);
    EXPECT_EQ(o, &g);

    void **array = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgutas(&ctx, &root, &array, &count, 1), 0u);
    // Collected by a backward walk into the front of the list: leaves in forward order, and a
    // group offered before its members walking backward lands after them.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(array[0], &a);
    EXPECT_EQ(array[1], &b);
    EXPECT_EQ(array[2], &g);
    ctx.release(ctx.user_data, array);

    a.h.flags = b.h.flags = g.h.flags = 0;
    ASSERT_EQ(vgutas(&ctx, &root, &array, &count, 1), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(array, nullptr);
}

TEST_F(Traversal, BoxesOfTheSelectionStartFromAnEmptyAccumulator) {
    vg_rect box{};
    ASSERT_EQ(vgutci(&ctx, &root, &box, 0), 0u);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 10);
    EXPECT_EQ(box.width, 5);
    EXPECT_EQ(box.height, 5);
    ASSERT_EQ(vgutcb(&ctx, &root, &box, 0), 0u);
    EXPECT_EQ(box.x, -1);
    EXPECT_EQ(box.width, 17) << "outer boxes: (-1, -1, 2, 2) and (9, 9, 7, 7)";
}

TEST_F(Traversal, TheCommonParentOfTheSelection) {
    void *parent = nullptr;
    uint8_t same = 9;
    ASSERT_EQ(vgutsp(&ctx, &root, &parent, &same), 0u);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(parent, &g) << "the parent of the last selected object visited";
    b.h.flags = 0;
    ASSERT_EQ(vgutsp(&ctx, &root, &parent, &same), 0u);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(parent, &root);
    a.h.flags = g.h.flags = 0;
    ASSERT_EQ(vgutsp(&ctx, &root, &parent, &same), 0u);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(parent, nullptr);
}

TEST_F(Traversal, AHitAnswersWithTheSelectedGroupThatHoldsIt) {
    const vg_point over_c{35, 35}, nowhere{500, 500};
    vg_rect box{7, 7, 7, 7};
    ASSERT_EQ(vguthb(&ctx, &c, &over_c, nullptr, &box), 0u);
    EXPECT_EQ(box.x, 100) << "g's inner box";
    g.h.flags = 0;
    ASSERT_EQ(vguthb(&ctx, &c, &over_c, nullptr, &box), 0u);
    EXPECT_EQ(box.x, 30) << "c's own box";
    box = {7, 7, 7, 7};
    ASSERT_EQ(vguthb(&ctx, &c, &nowhere, nullptr, &box), 0u);
    EXPECT_EQ(box.x, 7);
    EXPECT_EQ(box.width, 0);
    EXPECT_EQ(box.height, 0);
}

TEST_F(Traversal, TheClassQueryAndAFatalFilterEndTheWalk) {
    int32_t flag = -1;
    ASSERT_EQ(vgutcs(&ctx, &root, &flag), 0u);
    EXPECT_EQ(flag, 0);
    b.rotated = 1;
    ASSERT_EQ(vgutcs(&ctx, &root, &flag), 0u);
    EXPECT_EQ(flag, 1);

    int visits = 0;
    auto fatal = [](graphics_context *, void *, void *data, int *accept) -> vg_status {
        ++*static_cast<int *>(data);
        *accept = 1;
        return 0xDFFF0001u;
    };
    auto never = [](graphics_context *, void *, void *, void *, int *) -> vg_status {
        ADD_FAILURE() << "no action after a fatal filter";
        return 0;
    };
    EXPECT_EQ(vgutef(&ctx, &root, fatal, never, &visits, nullptr, nullptr, 1), 0xDFFF0001u);
    EXPECT_EQ(visits, 1);
}

} // namespace
