// Links between objects as records that live exactly as long as a link uses them, the updates
// they run, the group checks over a selection and member lookup by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_memory.h"
#include "hasquel.h"
#include "member_objects.h"

namespace {

using test_object = member_object;

// Null while the object has no link, so a test may look inside the record only while a link
// exists.
vgu_link_record *links(test_object &o) { return static_cast<vgu_link_record *>(o.h.dependencies); }

class ObjectLinks : public ::testing::Test {
protected:
    vg_class classes[3]{};
    graphics_context ctx{};
    int live = 0;
    test_object a, b, c;

    void SetUp() override {
        use_counting_memory(ctx, live);
        // An object's cls is its index here. Only entry 2 gets member slots, so the tests make an
        // object a group by setting cls to 2.
        ctx.classes = classes;
        classes[2].gt = get_members;
        classes[2].cf = free_members;
    }
    // Runs after each test, so a test has to remove the links it made or its records are counted
    // here as live.
    void TearDown() override { EXPECT_EQ(live, 0) << "link records and arrays all given back"; }
};

TEST_F(ObjectLinks, LinkingTwiceGivesTwoEntriesAndRecordsGoWithTheirLastLink) {
    ASSERT_EQ(vgudpa(&ctx, &a, &b, nullptr, nullptr), 0u);
    ASSERT_EQ(vgudpa(&ctx, &a, &b, nullptr, nullptr), 0u);
    // The first object depends on the second: a's record lists b under references, and b's record
    // lists a under dependents. Repeated links are not merged, and each vgudpd takes away one
    // entry on both sides.
    EXPECT_EQ(links(a)->references_count, 2);
    EXPECT_EQ(links(b)->dependents_count, 2);
    EXPECT_EQ(vgudpd(&ctx, &a, &b), 0u);
    EXPECT_EQ(links(a)->references_count, 1);
    EXPECT_EQ(vgudpd(&ctx, &a, &b), 0u);
    EXPECT_EQ(a.h.dependencies, nullptr);
    EXPECT_EQ(b.h.dependencies, nullptr);
    EXPECT_EQ(vgudpd(&ctx, &a, &b), 0u) << "no record: nothing happens";
}

TEST_F(ObjectLinks, NewUpdateDataReplacesAndFreesTheOld) {
    void *first = nullptr, *second = nullptr;
    ctx.allocate(ctx.user_data, &first, 8);
    ctx.allocate(ctx.user_data, &second, 8);
    ASSERT_EQ(vgudpa(&ctx, &a, &b, first, nullptr), 0u);
    // Update data belongs to the dependent object, not to the single link: linking a to c also
    // replaces the data given with the link to b. The record owns the block from then on and frees
    // it.
    ASSERT_EQ(vgudpa(&ctx, &a, &c, second, nullptr), 0u);
    EXPECT_EQ(links(a)->update_data, second);
    vgudfn(&ctx, &a);
    // TearDown finds no block left: the first data went when the second replaced it.
}

TEST_F(ObjectLinks, RemovingEveryLinkOfAnObjectLeavesTheOthersConsistent) {
    // b depends on a and c depends on b: b is both a dependent and a reference.
    char *data = nullptr;
    ctx.allocate(ctx.user_data, reinterpret_cast<void **>(&data), 8);
    ASSERT_EQ(vgudpa(&ctx, &b, &a, data, nullptr), 0u);
    ASSERT_EQ(vgudpa(&ctx, &c, &b, nullptr, nullptr), 0u);
    ASSERT_EQ(vgudpa(&ctx, &c, &a, nullptr, nullptr), 0u);
    // Before this call a's dependents are b, c and c's references are b, a. Taking b out must
    // close the gap in both arrays, so the survivors are expected at index 0.
    EXPECT_EQ(vgudfn(&ctx, &b), 0u);
    EXPECT_EQ(b.h.dependencies, nullptr) << "its record went with its update data";
    EXPECT_EQ(links(a)->dependents_count, 1);
    EXPECT_EQ(links(a)->dependents[0], &c);
    EXPECT_EQ(links(c)->references_count, 1);
    EXPECT_EQ(links(c)->references[0], &a);
    vgudfn(&ctx, &c);
    EXPECT_EQ(a.h.dependencies, nullptr);
}

struct update_log {
    std::vector<void *> seen;
};

vg_status record_update(vg_context *, vg_object *, vg_object *referenced, void *data, int32_t reason, vg_rect *changed) {
    // The link record frees its update data, so the block holds only a pointer to the log, which
    // itself lives on the test's stack.
    auto *log = *static_cast<update_log **>(data);
    log->seen.push_back(referenced);
    const vg_rect box = referenced->drawn;
    // Only reason 7 grows the area, so the area checks also show that the reason given to vgudfi
    // arrives here.
    if (reason == 7)
        vgucun(changed, changed, &box);
    return 0;
}

TEST_F(ObjectLinks, UpdatesRunAgainstTheReferencesFromTheLastAndGrowTheChangedArea) {
    update_log log;
    update_log **data = nullptr;
    ctx.allocate(ctx.user_data, reinterpret_cast<void **>(&data), sizeof *data);
    *data = &log;
    b.h.drawn = {10, 10, 5, 5};
    c.h.drawn = {20, 30, 5, 5};
    ctx.changed_area = {100, 100, 1, 1};
    ASSERT_EQ(vgudfi(&ctx, &a, 7), 0u);
    EXPECT_EQ(ctx.changed_area.x, 100) << "no references: the area stays";
    ASSERT_EQ(vgudpa(&ctx, &a, &b, data, record_update), 0u);
    // Null data and a null function leave the earlier ones in place: the log still receives both
    // references, c first as the last one linked.
    ASSERT_EQ(vgudpa(&ctx, &a, &c, nullptr, nullptr), 0u);
    ctx.changed_area = {0, 0, 0, 0};
    ASSERT_EQ(vgudfi(&ctx, &a, 7), 0u);
    EXPECT_EQ(log.seen, (std::vector<void *>{&c, &b}));
    // The area starts empty, so its union takes in the origin with the two boxes.
    EXPECT_EQ(ctx.changed_area.x, 0);
    // The far edges come from c: 20 + 5 = 25 across and 30 + 5 = 35 down.
    EXPECT_EQ(ctx.changed_area.width, 25);
    EXPECT_EQ(ctx.changed_area.height, 35);
    // Starts inside b's box, so no origin is drawn in: b and c span 10 to 25, giving x 10 and
    // width 15.
    vg_rect covered{12, 12, 1, 1};
    vgudcr(&ctx, &a, &covered);
    EXPECT_EQ(covered.x, 10);
    EXPECT_EQ(covered.width, 15);
    vgudfn(&ctx, &a);
}

TEST_F(ObjectLinks, GroupChecksStopAtASecondGroupOrAnotherParent) {
    test_object parent, g1, g2, leaf, stranger;
    g1.h.cls = g2.h.cls = 2;
    g1.h.parent = g2.h.parent = leaf.h.parent = &parent.h;
    vgu_group_tally tally{0, 1, 0, nullptr};
    int stop = 9;
    EXPECT_EQ(vgugge(&ctx, &leaf, &parent, &tally, &stop), 0u);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(vgugge(&ctx, &g1, &parent, &tally, &stop), 0u);
    EXPECT_EQ(tally.one_group_seen, 1);
    EXPECT_EQ(tally.group, &g1);
    // A second group ends the check: one_group_seen falls back to 0, as it stands for exactly one
    // group, and g2 is not added to the count.
    EXPECT_EQ(vgugge(&ctx, &g2, &parent, &tally, &stop), 0u);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(tally.one_group_seen, 0);
    EXPECT_EQ(tally.count, 1);
    vgu_group_tally plain{0, 1, 0, nullptr};
    EXPECT_EQ(vguggi(&ctx, &g1, &parent, &plain, &stop), 0u);
    // The stranger's parent is null, not &parent, so same_parent is cleared and the check stops
    // before counting it.
    EXPECT_EQ(vguggi(&ctx, &stranger, &parent, &plain, &stop), 0u);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(plain.same_parent, 0);
    EXPECT_EQ(plain.count, 1);
}

TEST_F(ObjectLinks, MembersAreFoundByNameSkippingThoseNeverSelectable) {
    test_object group, hidden, shown, nameless;
    // Length -1 means the text runs to its null; a length of 4 cuts "logos" to "logo", so the two
    // names are equal.
    vg_string name{const_cast<char *>("logo"), -1, 0}, other{const_cast<char *>("logos"), 4, 0};
    group.h.cls = 2;
    group.members = {&nameless, &hidden, &shown};
    // The hidden member has the same name and comes first, so index 2 proves that this flag makes
    // the search pass over it.
    hidden.h.flags = 1;
    hidden.h.name = &name;
    shown.h.name = &other;
    int32_t index = -1;
    ASSERT_EQ(vgugfn(&ctx, &group, &name, &index), 0u);
    EXPECT_EQ(index, 2) << "the counted text logo of the third member";
    const vg_string missing{const_cast<char *>("chart"), -1, 0}, empty{nullptr, 0, 0};
    EXPECT_EQ(vgugfn(&ctx, &group, &missing, &index), VG_NO_SUCH_MEMBER);
    // An empty name matches nothing, not even the member that has no name.
    EXPECT_EQ(vgugfn(&ctx, &group, &empty, &index), VG_NO_SUCH_MEMBER);
}

} // namespace
