// The undoable commands on a small drawing: each drawing-changing row done, undone and redone
// compared with the drawing's stored form, commits that destroy exactly what was removed, the
// stacking orders, selection steps, and every allocation failed in turn without a leak.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hfk_commands.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "vgit.h"
#include "object_fixture.h"

namespace {

// Runs the rows of the command table hfkcst on a root group of six overlapping squares. run()
// does, undoes or redoes a row and commit() ends it; what ties the steps together is
// ctx.pending_command, the record a do leaves for the later steps. Tests set the selection flags
// directly, run a row, then compare the stored form, the stacking order, flags, parents or the
// places in the record. Where a test edits a box by hand, it marks the square stale and calls
// vg_boxes before the next command reads the geometry.
class Commands : public ObjectModel {
protected:
    // The fixture owns this group and, through it, whatever the tests put into it; TearDown
    // destroys no square by itself.
    vg_object *root = nullptr;
    // The squares by number, in the order they were made. These are plain pointers into the
    // drawing, so a test that lets a commit destroy a square has to take it out of here.
    std::vector<vg_object *> shapes;

    void SetUp() override {
        ObjectModel::SetUp();
        if (HasFatalFailure())
            return;
        ctx.commands = hfkcst;
        ctx.command_count = VG_COMMAND_ROWS;
        root = group();
        // Six squares in a row, each overlapping its neighbours by half.
        for (int i = 0; i < 6; ++i) {
            // Square i spans x from i * 500 to i * 500 + 1000: square 2 covers 1000 to 2000 and
            // square 5 covers 2500 to 3500. Many expected numbers in the tests follow from this.
            vg_object *r = rect({i * 500, 0, 1000, 1000});
            // A last argument of 0 adds at the end. Other values are places counted from one, so 3
            // puts an object at members[2].
            ASSERT_EQ(vgogsa(&ctx, root, &r, 1, 0), 0u);
            shapes.push_back(r);
        }
        // The mask keeps the top two bits of a status, so this comparison lets lesser results
        // pass, while a plain comparison with 0 elsewhere does not.
        ASSERT_EQ(vg_boxes(&ctx, root, 3) & 0xC0000000u, 0u);
    }
    void TearDown() override {
        vgcfoh(&ctx);
        // SetUp may have returned before it made the root.
        if (root) {
            EXPECT_EQ(vg_destroy(&ctx, root), 0u);
        }
        ObjectModel::TearDown();
    }

    // The new group has no parent. The fixture destroys it only if the test hangs it under the
    // root.
    vg_object *group() {
        auto r = record_of<vgog_record>(VG_CLASS_GROUP);
        return make(&r);
    }
    // Two masks are needed, one in the header and one in the rectangle's own part, the latter
    // going with the box. Like group(), it returns an object without a parent.
    vg_object *rect(vg_rect box) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.mask = 0x1;
        r.mask = 0x1;
        r.box = box;
        return make(&r);
    }
    // Changes the flags directly, without a command, and reaches just the squares in shapes.
    // Groups, nested objects and copies keep their selection, so tests that made some clear or set
    // those by hand.
    void select_only(std::initializer_list<int> which) {
        for (vg_object *s : shapes)
            s->flags &= uint8_t(~VG_FLAG_SELECTED);
        for (int i : which)
            shapes[size_t(i)]->flags |= VG_FLAG_SELECTED;
    }
    // The members of the root by their place in the fixture.
    std::vector<int> order() {
        // Objects that are not in shapes are passed over, and flags are not looked at. A root with
        // two pasted objects on top still gives 0 to 5, and a square that is merely hidden is
        // still listed, so tests check the count as well.
        std::vector<int> v;
        auto *g = reinterpret_cast<vg_group *>(root);
        for (int32_t i = 0; i < g->count; ++i)
            for (size_t k = 0; k < shapes.size(); ++k)
                if (g->members[i] == shapes[k])
                    v.push_back(int(k));
        return v;
    }
    // Takes the pending record's array as 32-bit numbers, which fits the rows whose record holds
    // places, such as 7, 18 and 26. Without a pending command the list is empty.
    std::vector<uint32_t> index_list() {
        std::vector<uint32_t> v;
        if (vg_command_record *r = ctx.pending_command)
            for (uint32_t i = 0; i < r->count; ++i)
                v.push_back(static_cast<uint32_t *>(r->array)[i]);
        return v;
    }
    // The drawing's stored form: every byte its records take in a fresh pool.
    std::string stored() {
        pool p(&ctx);
        uint8_t *record = nullptr;
        EXPECT_EQ(vg_store(&ctx, root, &p.ctx, &record, 1) & 0xC0000000u, 0u);
        std::string bytes;
        for (vgu_block_node *n = p.record.first; n; n = n->next) {
            // A block before the current one counts in full and the current one up to its fill:
            // with 100 bytes to a block and 30 left, 70 are taken. The unused tail is not part of
            // the form and would make equal drawings differ.
            const size_t used = n == p.record.current ? p.record.block_size - p.record.bytes_left : p.record.block_size;
            bytes.append(reinterpret_cast<const char *>(n->data), used);
        }
        return bytes;
    }
    // The stored form of one object alone, as a copy through the clipboard must keep it.
    std::string stored_object(vg_context *c, vg_object *o) {
        // The same walk as stored(), but starting from one object, so a copy in another place of
        // the drawing can be compared with its source.
        pool p(c);
        uint8_t *record = nullptr;
        EXPECT_EQ(vg_store(c, o, &p.ctx, &record, 1) & 0xC0000000u, 0u);
        std::string bytes;
        for (vgu_block_node *n = p.record.first; n; n = n->next) {
            const size_t used = n == p.record.current ? p.record.block_size - p.record.bytes_left : p.record.block_size;
            bytes.append(reinterpret_cast<const char *>(n->data), used);
        }
        return bytes;
    }
    // Kind 0 does, 1 undoes and anything else redoes; the tests pass 2. Undo and redo use the row
    // given, not the row of the pending command, so a test must name the same row throughout.
    vg_status run(uint8_t row, int kind, void *argument = nullptr) {
        vg_update_record u{};
        const vg_command_row &r = hfkcst[row];
        vg_status s = 0;
        if (kind == 0) {
            // A new do first commits the command still pending, through that command's own row,
            // and drops the status. Two dos in a row therefore make the first one final, undone or
            // not.
            if (ctx.pending_command && hfkcst[ctx.pending_command->row].commit)
                hfkcst[ctx.pending_command->row].commit(&ctx, root);
            s = r.do_entry(&ctx, root, &u, argument);
        } else if (kind == 1) {
            s = r.undo(&ctx, root, &u);
        } else {
            s = r.redo(&ctx, root, &u);
        }
        // The update rectangles belong to the caller of the entry and are freed here, so a test
        // that wants to look at them has to call the entry itself.
        if (u.rect_count)
            vg_free(&ctx, u.rects);
        return s;
    }
    // Calls the entry without looking for null, so the row must have a commit.
    vg_status commit(uint8_t row) { return hfkcst[row].commit(&ctx, root); }
};

// Each row goes through do, undo, a refused second undo, redo, undo and commit. Ending on an undo
// means the commit makes nothing final, so every row starts from the same six squares.
TEST_F(Commands, DoUndoRedoGiveTheStoredFormsBeforeAndAfter) {
    vg_point offset{300, -200};
    vgoh_record attributes{};
    // Bit 0x1 goes with the line width and 0x8 with the fill colour; fields without their bit are
    // not set.
    attributes.mask = 0x1 | 0x8;
    attributes.line_width = 77;
    attributes.fill_colour = 5;
    vg_attribute_argument set{&attributes, VG_CLASS_HEADER};
    // 5760 is 90 * 64, a quarter turn in 64ths of a degree, here about the centre of square 2. The
    // limits are far wider than the drawing, so they do not come into play.
    vg_rotate_argument turn{1500, 500, 5760, {-100000, -100000, 200000, 200000}};
    vg_scale_argument twice{{0, 0}, {1000, 1000}, {2000, 2000}};
    vg_same_size_argument tall{0, 4, 0, 1500, {-100000, -100000, 200000, 200000}};
    vg_align_argument grid{1, 1, 1, 1, {-100000, -100000, 200000, 200000}};
    ctx.align_modes[0] = 2;
    ctx.align_modes[1] = 3;
    const struct { uint8_t row; void *argument; } rows[] = {
        {2, nullptr}, {6, nullptr}, {8, nullptr}, {9, &offset}, {13, &set}, {16, &tall}, {17, &grid},
        {18, nullptr}, {22, nullptr}, {24, &turn}, {25, &twice}, {14, nullptr}, {23, nullptr},
    };
    // Paste takes what a copy of the first square left on the clipboard.
    select_only({0});
    ASSERT_EQ(run(31, 0), 0u);
    ASSERT_EQ(ctx.pending_command, nullptr) << "copy leaves no command";
    for (const auto &c : rows) {
        select_only({2, 4});
        const std::string before = stored();
        ASSERT_EQ(run(c.row, 0, c.argument) & 0xC0000000u, 0u) << int(c.row);
        ASSERT_NE(ctx.pending_command, nullptr) << int(c.row);
        const std::string after = stored();
        EXPECT_NE(after, before) << int(c.row);
        EXPECT_EQ(run(c.row, 1), 0u) << int(c.row);
        EXPECT_EQ(stored(), before) << int(c.row);
        EXPECT_EQ(run(c.row, 1), VG_UNDO_REFUSED) << "undo after undo, row " << int(c.row);
        EXPECT_EQ(run(c.row, 2), 0u) << int(c.row);
        EXPECT_EQ(stored(), after) << int(c.row);
        EXPECT_EQ(run(c.row, 1), 0u) << int(c.row);
        // Cleared so that a mark made by the commit itself would show.
        ctx.changed = 0;
        EXPECT_EQ(commit(c.row), 0u) << int(c.row);
        EXPECT_EQ(ctx.changed, 0) << "an undone command leaves the drawing unchanged, row " << int(c.row);
        EXPECT_EQ(ctx.pending_command, nullptr);
        EXPECT_EQ(stored(), before) << int(c.row);
        EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5})) << int(c.row);
    }
}

// Group, create and duplicate leave what undo took away in the drawing, marked deleted, until the
// commit destroys it: the stored form equals the earlier one once the undone command commits.
TEST_F(Commands, UndoneCreateAndDuplicateAreGoneAfterTheCommit) {
    auto created = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    created.header.mask = 0x1;
    created.mask = 0x1;
    created.box = {100, 100, 300, 300};
    // Rows 7, 19 and 20 each add an object. The loop does not compare the stored form right after
    // the undo, because the object is still a member then; it compares after the commit.
    const struct { uint8_t row; void *argument; } rows[] = {{7, nullptr}, {19, &created}, {20, nullptr}};
    for (const auto &c : rows) {
        select_only({2, 4});
        const std::string before = stored();
        ASSERT_EQ(run(c.row, 0, c.argument) & 0xC0000000u, 0u) << int(c.row);
        const std::string after = stored();
        EXPECT_NE(after, before);
        ASSERT_EQ(run(c.row, 1), 0u) << int(c.row);
        EXPECT_EQ(run(c.row, 1), VG_UNDO_REFUSED) << int(c.row);
        ASSERT_EQ(run(c.row, 2), 0u) << int(c.row);
        EXPECT_EQ(stored(), after) << int(c.row);
        ASSERT_EQ(run(c.row, 1), 0u) << int(c.row);
        ASSERT_EQ(commit(c.row), 0u) << int(c.row);
        EXPECT_EQ(stored(), before) << int(c.row);
        EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        // order() would pass over a leftover group, rectangle or copy, so the count is what shows
        // that none remained.
        EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 6) << int(c.row);
    }
}

TEST_F(Commands, DuplicatePutsEachCopyInFrontOfItsSourceAndSelectsOnlyCopies) {
    select_only({1, 3, 4});
    // user_number is used as a set of permission bits. The complement of one bit allows everything
    // except that, here duplicating; the cast carries the bit pattern into the signed field.
    shapes[4]->user_number = int32_t(~uint32_t(VG_ALLOW_DUPLICATE));
    ASSERT_EQ(run(20, 0), 0u);
    auto *g = reinterpret_cast<vg_group *>(root);
    ASSERT_EQ(g->count, 8);
    EXPECT_EQ(g->members[1], shapes[1]);
    EXPECT_EQ(g->members[4], shapes[3]);
    // The copy of square 1 takes place 2 and moves the squares above it up by one, so square 3
    // stands at 4 and its copy at 5.
    const struct { int place; int source; } copies[] = {{2, 1}, {5, 3}};
    for (const auto &c : copies) {
        auto *copy = reinterpret_cast<vg_rectangle_object *>(g->members[c.place]);
        auto *source = reinterpret_cast<vg_rectangle_object *>(shapes[size_t(c.source)]);
        EXPECT_EQ(copy->box.x, source->box.x + 983);
        EXPECT_EQ(copy->box.y, source->box.y + 819);
        EXPECT_TRUE(g->members[c.place]->flags & VG_FLAG_SELECTED);
        EXPECT_FALSE(shapes[size_t(c.source)]->flags & VG_FLAG_SELECTED);
    }
    EXPECT_FALSE(shapes[4]->flags & VG_FLAG_SELECTED) << "not copied and deselected";
    ASSERT_EQ(run(20, 1), 0u);
    EXPECT_TRUE(shapes[4]->flags & VG_FLAG_SELECTED) << "undo reselects all that were selected";
    ASSERT_EQ(commit(20), 0u);
    // The undo left the copies in place, and it is this commit that removes them: 8 members become
    // 6.
    EXPECT_EQ(g->count, 6);
}

TEST_F(Commands, UngroupUndoRedoAndTheFinalCommit) {
    // A clipping group of three: its clip shape stays with it, the other two go to the root.
    auto record = record_of<vgog_record>(VG_CLASS_GROUP);
    record.mask = 0x4;
    record.clip = 1;
    vg_object *inner = make(&record);
    vg_object *clip = rect({0, 0, 50, 50}), *a = rect({1, 1, 5, 5}), *b = rect({9, 9, 5, 5});
    vg_object *three[] = {clip, a, b};
    ASSERT_EQ(vgogsa(&ctx, inner, three, 3, 0), 0u);
    // Place 3 is members[2], so the group lies between squares 1 and 2.
    ASSERT_EQ(vgogsa(&ctx, root, &inner, 1, 3), 0u);
    select_only({});
    inner->flags |= VG_FLAG_SELECTED;
    ASSERT_EQ(vg_boxes(&ctx, root, 3) & 0xC0000000u, 0u);
    const std::string before = stored();
    ASSERT_EQ(run(26, 0), 0u);
    auto *g = reinterpret_cast<vg_group *>(root);
    // The root had seven members and gains a and b. The emptied group is still there, hidden and
    // holding its clip shape, because undo needs it.
    ASSERT_EQ(g->count, 9);
    EXPECT_EQ(g->members[2], a);
    EXPECT_EQ(g->members[3], b);
    EXPECT_EQ(g->members[4], inner);
    EXPECT_TRUE(inner->flags & VG_FLAG_HIDDEN);
    EXPECT_EQ(a->parent, root);
    EXPECT_TRUE(a->flags & VG_FLAG_SELECTED);
    // The record keeps the places where the released members now stand, from which undo can
    // collect them.
    EXPECT_EQ(index_list(), (std::vector<uint32_t>{2, 3}));
    ASSERT_EQ(run(26, 1), 0u);
    EXPECT_EQ(stored(), before);
    ASSERT_EQ(run(26, 2), 0u);
    // This commit follows a redo, so the ungrouping is final: the group and its clip shape go, 9
    // members become 8, and a and b stay with the root.
    ASSERT_EQ(commit(26), 0u);
    EXPECT_EQ(g->count, 8) << "the group is released once, its members stay";
    EXPECT_EQ(a->parent, root);
    // Only one object selected must be a group.
    select_only({1});
    EXPECT_EQ(run(26, 0), VG_NOT_ONE_SELECTED_GROUP);
}

TEST_F(Commands, GroupTakesThePlaceOfTheTopmostMemberAndRedoRevivesIt) {
    select_only({1, 3});
    ASSERT_EQ(run(7, 0), 0u);
    auto *g = reinterpret_cast<vg_group *>(root);
    // Two squares leave and one group comes: 6 - 2 + 1 = 5. The topmost member was at place 3, and
    // with square 1 gone from below it the group lands at 2.
    ASSERT_EQ(g->count, 5);
    vg_object *made = g->members[2];
    EXPECT_EQ(made->flags, VG_FLAG_SELECTED);
    auto *inner = reinterpret_cast<vg_group *>(made);
    ASSERT_EQ(inner->count, 2);
    EXPECT_EQ(inner->members[0], shapes[1]);
    EXPECT_EQ(inner->members[1], shapes[3]);
    EXPECT_EQ(shapes[1]->parent, made);
    // These are the places the squares had before, which undo needs to put them back.
    EXPECT_EQ(index_list(), (std::vector<uint32_t>{1, 3}));
    ASSERT_EQ(run(7, 1), 0u);
    // Six squares and the hidden group make 7. The group is kept because redo fills the same
    // object again instead of making a new one.
    EXPECT_EQ(g->count, 7) << "the undone group stays, marked deleted";
    EXPECT_TRUE(made->flags & VG_FLAG_HIDDEN);
    EXPECT_EQ(shapes[3]->parent, root);
    ASSERT_EQ(run(7, 2), 0u);
    EXPECT_EQ(g->members[2], made) << "redo revives the same group";
    EXPECT_EQ(made->flags & VG_FLAG_HIDDEN, 0);
    EXPECT_EQ(shapes[3]->parent, made);
    ASSERT_EQ(commit(7), 0u);
    // Committed while done, so the group stays and the two squares remain inside it.
    EXPECT_EQ(g->count, 5);
}

TEST_F(Commands, GroupInsideAClippingGroupGetsItsOwnClipFrame) {
    auto record = record_of<vgog_record>(VG_CLASS_GROUP);
    record.mask = 0x4;
    record.clip = 1;
    vg_object *clipping = make(&record);
    vg_object *frame = rect({0, 0, 100, 100}), *a = rect({1, 1, 5, 5}), *b = rect({9, 9, 5, 5});
    vg_object *three[] = {frame, a, b};
    ASSERT_EQ(vgogsa(&ctx, clipping, three, 3, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, root, &clipping, 1, 0), 0u);
    select_only({});
    a->flags |= VG_FLAG_SELECTED;
    b->flags |= VG_FLAG_SELECTED;
    // The frame does not allow grouping and is not selected, so it cannot become an ordinary
    // member of the new group.
    frame->user_number = int32_t(~uint32_t(VG_ALLOW_GROUP));
    ASSERT_EQ(run(7, 0), 0u);
    auto *outer = reinterpret_cast<vg_group *>(clipping);
    // The clipping group keeps its frame and gets the new group in place of a and b.
    ASSERT_EQ(outer->count, 2);
    auto *made = reinterpret_cast<vg_group *>(outer->members[1]);
    // The new group holds a clip shape of its own, then a and b. It has to be a separate object,
    // since an object has one parent; the width of 100 shows that it was modelled on the frame.
    ASSERT_EQ(made->count, 3);
    EXPECT_EQ(made->clip, 1);
    EXPECT_NE(made->members[0], frame);
    EXPECT_EQ(made->members[0]->parent, &made->base);
    EXPECT_EQ(made->members[0]->geometric.width, 100);
    ASSERT_EQ(run(7, 1), 0u);
    ASSERT_EQ(commit(7), 0u);
    // Back to the frame, a and b.
    EXPECT_EQ(outer->count, 3) << "the undone group and its clip frame are gone";
}

TEST_F(Commands, JoinKeepsTheStackingOrder) {
    // The target group lies at place 3 of the root; 1 and 5 join it, 1 behind, 5 in front.
    vg_object *target = group();
    vg_object *inside = rect({0, 5000, 5, 5});
    ASSERT_EQ(vgogsa(&ctx, target, &inside, 1, 0), 0u);
    // The root now reads 0, 1, 2, target, 3, 4, 5, so square 1 lies behind the target and square 5
    // in front of it.
    ASSERT_EQ(vgogsa(&ctx, root, &target, 1, 4), 0u);
    select_only({1, 5});
    target->flags |= VG_FLAG_SELECTED;
    ASSERT_EQ(vg_boxes(&ctx, root, 7) & 0xC0000000u, 0u);
    const std::string before = stored();
    ASSERT_EQ(run(5, 0), 0u);
    auto *t = reinterpret_cast<vg_group *>(target);
    ASSERT_EQ(t->count, 3);
    // Lower places are drawn further back, so what came from behind the target goes before its old
    // member and what came from in front goes after it.
    EXPECT_EQ(t->members[0], shapes[1]);
    EXPECT_EQ(t->members[1], inside);
    EXPECT_EQ(t->members[2], shapes[5]);
    EXPECT_EQ(shapes[5]->parent, target);
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 5);
    ASSERT_EQ(run(5, 1), 0u);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(run(5, 1), VG_UNDO_REFUSED);
    ASSERT_EQ(run(5, 2), 0u);
    EXPECT_EQ(t->count, 3);
    // Squares 1 and 5 stay inside the target from here on; the refusal below works with what is
    // left at the root.
    ASSERT_EQ(commit(5), 0u);
    // Two groups selected: not exactly one target.
    vg_object *other = group();
    ASSERT_EQ(vgogsa(&ctx, root, &other, 1, 0), 0u);
    select_only({0});
    other->flags |= VG_FLAG_SELECTED;
    target->flags |= VG_FLAG_SELECTED;
    EXPECT_EQ(run(5, 0), VG_NOT_ONE_SELECTED_GROUP);
}

TEST_F(Commands, ScaleByTwoAndUndoReturnsToTheStartSize) {
    select_only({2});
    // The first point stays fixed and the second is dragged to the third: (3000 - 1000) / (2000 -
    // 1000) = 2 across, and 2000 / 1000 = 2 down. The fixed point is the square's own corner.
    vg_scale_argument twice{{1000, 0}, {2000, 1000}, {3000, 2000}};
    ASSERT_EQ(run(25, 0, &twice), 0u);
    EXPECT_EQ(shapes[2]->geometric.width, 2000);
    EXPECT_EQ(shapes[2]->geometric.height, 2000);
    EXPECT_EQ(shapes[2]->geometric.x, 1000) << "the fixed point stays";
    ASSERT_EQ(run(25, 1), 0u);
    EXPECT_EQ(shapes[2]->geometric.width, 1000);
    EXPECT_EQ(shapes[2]->geometric.height, 1000);
    EXPECT_EQ(run(25, 1), VG_UNDO_REFUSED);
    EXPECT_EQ(commit(25), 0u);
}

// The alert hook is a plain function, so it notes the names of the alerts here, in call order. The
// test clears the list before use.
std::vector<std::string> g_alerts;
// Stands in for a user at the alert: it notes the name, gives the answer 1 and reports success.
// With that answer the rotation is expected to be taken back.
vg_status record_alert(vg_context *, int32_t, void *, const char *, const char *name, int32_t *answer) {
    g_alerts.push_back(name);
    *answer = 1;
    return 0;
}

TEST_F(Commands, RotatingPastTheLimitsAlertsAndTakesItBack) {
    g_alerts.clear();
    ctx.editor.alert_with_answer = record_alert;
    select_only({5});
    const std::string before = stored();
    // A quarter turn about a far point carries the square out of a drawing of 6000 by 1000.
    vg_rotate_argument turn{0, 0, 5760, {0, 0, 6000, 1000}};
    // Square 5 spans x 2500 to 3500. A quarter turn about the origin makes that its distance along
    // y, far outside 0 to 1000 whichever way it turns.
    ASSERT_EQ(run(24, 0, &turn) & 0xC0000000u, 0u);
    EXPECT_EQ(g_alerts, (std::vector<std::string>{"vgiaextn"}));
    // The rotation was taken back inside the do itself, so there must be no record left that undo
    // could apply a second time.
    EXPECT_EQ(ctx.pending_command, nullptr);
    EXPECT_EQ(stored(), before);
    // Inside the limits the rotation stays and can be undone.
    vg_rotate_argument small{2750, 500, 5760, {0, 0, 6000, 6000}};
    // The square reaches from -250 to 750 along x seen from the pivot. Turned so that right
    // becomes down, it covers y 250 to 1250 and x 2250 to 3250, within the 6000 by 6000 limits.
    ASSERT_EQ(run(24, 0, &small) & 0xC0000000u, 0u);
    EXPECT_EQ(g_alerts.size(), 1u);
    ASSERT_NE(ctx.pending_command, nullptr);
    // A command that is done has nothing to redo.
    EXPECT_EQ(run(24, 2), VG_REDO_REFUSED);
    EXPECT_EQ(run(24, 1), 0u);
    EXPECT_EQ(commit(24), 0u);
    ctx.editor.alert_with_answer = nullptr;
}

TEST_F(Commands, RemoveFromGroupPutsMembersBehindAndInFrontOfTheirGroup) {
    // G holds four members; those at 1 and 3 are selected, 2 stays.
    vg_object *g = group();
    vg_object *m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = rect({i * 10, 5000, 5, 5});
    ASSERT_EQ(vgogsa(&ctx, g, m, 4, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, root, &g, 1, 4), 0u); // at place 3 of the root
    select_only({});
    m[1]->flags |= VG_FLAG_SELECTED;
    m[3]->flags |= VG_FLAG_SELECTED;
    ASSERT_EQ(vg_boxes(&ctx, root, 7) & 0xC0000000u, 0u);
    const std::string before = stored();
    ASSERT_EQ(run(21, 0), 0u);
    auto *r = reinterpret_cast<vg_group *>(root);
    // Seven members and the two taken out make 9: squares 0, 1, 2, then m[1], the group, m[3], and
    // squares 3, 4, 5. m[1] goes behind because the unselected m[2] lies in front of it in the
    // group; m[3] has nothing in front of it there.
    ASSERT_EQ(r->count, 9);
    EXPECT_EQ(r->members[3], m[1]) << "directly behind the group";
    EXPECT_EQ(r->members[4], g);
    EXPECT_EQ(r->members[5], m[3]) << "the trailing run directly in front of it";
    EXPECT_TRUE(g->flags & VG_FLAG_SELECTED);
    EXPECT_EQ(reinterpret_cast<vg_group *>(g)->count, 2);
    ASSERT_EQ(run(21, 1), 0u);
    EXPECT_EQ(r->count, 7);
    // Undo puts both back at their old places in the group, not merely at its end.
    EXPECT_EQ(reinterpret_cast<vg_group *>(g)->members[1], m[1]);
    EXPECT_EQ(reinterpret_cast<vg_group *>(g)->members[3], m[3]);
    EXPECT_EQ(m[3]->parent, g);
    EXPECT_EQ(stored(), before);
    ASSERT_EQ(run(21, 2), 0u);
    EXPECT_EQ(r->members[5], m[3]);
    ASSERT_EQ(commit(21), 0u);
    EXPECT_EQ(r->count, 9) << "the group keeps members, so it stays";
    // Members of the root are not in a group.
    select_only({1});
    EXPECT_EQ(run(21, 0), VG_SELECTION_OUTSIDE_GROUP);
}

TEST_F(Commands, RemovingEveryMemberDestroysTheEmptiedGroupAtTheCommit) {
    vg_object *g = group();
    vg_object *a = rect({0, 5000, 5, 5});
    ASSERT_EQ(vgogsa(&ctx, g, &a, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, root, &g, 1, 0), 0u);
    select_only({});
    a->flags |= VG_FLAG_SELECTED;
    ASSERT_EQ(run(21, 0), 0u);
    auto *r = reinterpret_cast<vg_group *>(root);
    // Six squares, the emptied group and a. Undo could still need the group, so taking it away is
    // left to the commit.
    EXPECT_EQ(r->count, 8) << "the empty group stays until the commit";
    ASSERT_EQ(commit(21), 0u);
    EXPECT_EQ(r->count, 7);
    EXPECT_EQ(r->members[6], a);
}

TEST_F(Commands, SameSizeAndAlignRules) {
    // Heights to the tallest selected, widths kept; an object without the bit still counts.
    shapes[0]->user_number = int32_t(~uint32_t(VG_ALLOW_SAME_SIZE));
    reinterpret_cast<vg_rectangle_object *>(shapes[0])->box.height = 3000;
    // The box was written directly, so the stored geometry no longer matches it. Without these
    // flags vg_boxes has no sign that the square must be measured again.
    shapes[0]->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
    ASSERT_EQ(vg_boxes(&ctx, root, 7) & 0xC0000000u, 0u);
    select_only({0, 1, 2});
    vg_same_size_argument tallest{0, 2, 0, 0, {-100000, -100000, 200000, 200000}};
    // Square 0 may not be resized, yet its height of 3000 is the one the others take; widths are
    // left alone.
    ASSERT_EQ(run(16, 0, &tallest), 0u);
    EXPECT_EQ(shapes[1]->geometric.height, 3000);
    EXPECT_EQ(shapes[2]->geometric.width, 1000);
    ASSERT_EQ(run(16, 1), 0u);
    EXPECT_EQ(shapes[1]->geometric.height, 1000);
    EXPECT_EQ(commit(16), 0u);
    // Snapping a left edge of 10 to a grid of 3/2 moves it by 1.
    select_only({5});
    reinterpret_cast<vg_rectangle_object *>(shapes[5])->box.x = 10;
    shapes[5]->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
    ASSERT_EQ(vg_boxes(&ctx, root, 7) & 0xC0000000u, 0u);
    ctx.align_modes[0] = 6;
    ctx.align_modes[1] = 0;
    vg_align_argument grid{3, 2, 1, 1, {-100000, -100000, 200000, 200000}};
    // With a pitch of 3/2 the grid lines near 10 are at 9 and 10.5. The nearer one is 10.5, which
    // rounds to 11 in whole units.
    ASSERT_EQ(run(17, 0, &grid), 0u);
    EXPECT_EQ(shapes[5]->geometric.x, 11);
    // Undo, redo, undo move back and forth.
    ASSERT_EQ(run(17, 1), 0u);
    EXPECT_EQ(shapes[5]->geometric.x, 10);
    EXPECT_EQ(run(17, 1), VG_UNDO_REFUSED);
    ASSERT_EQ(run(17, 2), 0u);
    EXPECT_EQ(shapes[5]->geometric.x, 11);
    EXPECT_EQ(commit(17), 0u);
    // Stacking side by side in the order of the left edges, the leftmost staying.
    select_only({4, 1});
    ctx.align_modes[0] = 5;
    // Square 1 stays at 500 and ends at 1500, so square 4 moves from 2000 to 1500. The numbers
    // given to select_only are just flags to set, so listing 4 first has no effect.
    ASSERT_EQ(run(17, 0, &grid), 0u);
    EXPECT_EQ(shapes[1]->geometric.x, 500);
    EXPECT_EQ(shapes[4]->geometric.x, 1500);
    EXPECT_EQ(commit(17), 0u);
    // Both modes 0: nothing to do, no record.
    ctx.align_modes[0] = 0;
    // The second mode has been 0 since the grid step, so now neither direction has work. That is a
    // success without a record, not a refusal.
    EXPECT_EQ(run(17, 0, &grid), 0u);
    EXPECT_EQ(ctx.pending_command, nullptr);
}

TEST_F(Commands, CommitOfADoneCommandMarksTheDrawingChanged) {
    select_only({1});
    vg_point offset{10, 10};
    ASSERT_EQ(run(9, 0, &offset), 0u);
    EXPECT_EQ(commit(9), 0u);
    EXPECT_EQ(ctx.changed, 1);
    // The commit of the move set the mark, so it is cleared to see what the selection row does by
    // itself.
    ctx.changed = 0;
    ASSERT_EQ(run(1, 0), 0u);
    EXPECT_EQ(commit(1), 0u);
    EXPECT_EQ(ctx.changed, 0) << "selection rows never mark the drawing changed";
}

TEST_F(Commands, SendToBackAndItsRestores) {
    select_only({2, 4});
    ASSERT_EQ(run(18, 0), 0u);
    // The selected squares go to the back together and keep their order among themselves, 2 behind
    // 4.
    EXPECT_EQ(order(), (std::vector<int>{2, 4, 0, 1, 3, 5}));
    EXPECT_EQ(index_list(), (std::vector<uint32_t>{2, 4}));
    ASSERT_EQ(run(18, 1), 0u);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The record swaps its places with each step: after the do it holds where the squares came
    // from, 2 and 4, and after the undo where the do had put them, 0 and 1. Each step can thus
    // reverse the one before.
    EXPECT_EQ(index_list(), (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(run(18, 2), 0u);
    EXPECT_EQ(order(), (std::vector<int>{2, 4, 0, 1, 3, 5}));
    EXPECT_EQ(commit(18), 0u);
}

TEST_F(Commands, BringForwardCases) {
    // Boxes per case: which members overlap the selection decides where it climbs to.
    const struct {
        std::vector<vg_rect> boxes;
        std::initializer_list<int> selected;
        std::vector<int> order;
    } cases[] = {
        // The one at 5 overlaps, the one at 4 does not: 3 ends at 5, 1 at 4, 5 at 3.
        {{{0, 0, 10, 10}, {100, 0, 10, 10}, {5000, 0, 10, 10}, {100, 0, 10, 10}, {9000, 0, 10, 10}, {105, 0, 10, 10}},
         {1, 3},
         {0, 2, 4, 5, 1, 3}},
        // Nothing overlaps: each climbs one place.
        {{{0, 0, 10, 10}, {1000, 0, 10, 10}, {2000, 0, 10, 10}, {3000, 0, 10, 10}, {4000, 0, 10, 10}, {5000, 0, 10, 10}},
         {2, 3},
         {0, 1, 4, 2, 3, 5}},
        // A selected member already last stays last.
        {{{0, 0, 10, 10}, {1000, 0, 10, 10}, {2000, 0, 10, 10}, {3000, 0, 10, 10}, {4000, 0, 10, 10}, {5000, 0, 10, 10}},
         {5},
         {0, 1, 2, 3, 4, 5}},
        // Members 0 and 2 selected, 1 overlaps, 3 does not (and 4, 5 lie far away).
        {{{0, 0, 10, 10}, {5, 0, 10, 10}, {10, 0, 10, 10}, {900, 0, 10, 10}, {9000, 0, 10, 10}, {9900, 0, 10, 10}},
         {0, 2},
         {1, 0, 3, 2, 4, 5}},
    };
    // The cases share the squares and the stacking order, which the undo restores, and differ in
    // boxes and selection. In the last case square 1 overlaps 0, so 0 climbs just past it; nothing
    // in front overlaps 2, so it climbs one place past 3.
    for (const auto &c : cases) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            auto *r = reinterpret_cast<vg_rectangle_object *>(shapes[i]);
            r->box = c.boxes[i];
            shapes[i]->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
        }
        ASSERT_EQ(vg_boxes(&ctx, root, 7) & 0xC0000000u, 0u);
        select_only(c.selected);
        // The case with square 5 moves nothing, yet both the do and the undo below must succeed,
        // so a command is recorded even then.
        ASSERT_EQ(run(22, 0), 0u);
        EXPECT_EQ(order(), c.order);
        ASSERT_EQ(run(22, 1), 0u);
        EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(commit(22), 0u);
    }
}

TEST_F(Commands, RefusalsLeaveNoCommand) {
    // Members of different groups.
    vg_object *inner = group();
    vg_object *deep = rect({0, 0, 5, 5});
    ASSERT_EQ(vgogsa(&ctx, inner, &deep, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, root, &inner, 1, 0), 0u);
    select_only({1});
    deep->flags |= VG_FLAG_SELECTED;
    // Each of these rows needs a selection under one parent, and here square 1 lies in the root
    // while the other object lies in an inner group. The refusal must come before anything is
    // moved or recorded.
    for (uint8_t row : {2, 6, 18, 22}) {
        EXPECT_EQ(run(row, 0), VG_NOT_ONE_GROUP) << int(row);
        EXPECT_EQ(ctx.pending_command, nullptr) << int(row);
        EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    deep->flags &= uint8_t(~VG_FLAG_SELECTED);
    // No permission: send to back says so, bring forward does nothing and says nothing.
    shapes[1]->user_number = int32_t(~uint32_t(VG_ALLOW_TO_BACK | VG_ALLOW_FORWARD | VG_ALLOW_MOVE));
    EXPECT_EQ(run(18, 0), VG_NOTHING_QUALIFIES);
    EXPECT_EQ(run(22, 0), 0u);
    EXPECT_EQ(ctx.pending_command, nullptr);
    vg_point offset{1, 1};
    EXPECT_EQ(run(9, 0, &offset), VG_NOTHING_QUALIFIES);
    select_only({});
    EXPECT_EQ(run(9, 0, &offset), VG_NOTHING_SELECTED);
    EXPECT_EQ(run(9, 1), VG_NO_PENDING_COMMAND);
    // With nothing selected the delete row answers that nothing qualifies, where the move row
    // above says that nothing is selected.
    EXPECT_EQ(run(8, 0), VG_NOTHING_QUALIFIES);
}

TEST_F(Commands, DeleteIsDestroyedOnlyByACommitThatWasNotUndone) {
    select_only({3});
    ASSERT_EQ(run(8, 0), 0u);
    // The do merely hides and deselects the square. It stays a member until a commit, which is why
    // undo can bring back the same object.
    EXPECT_TRUE(shapes[3]->flags & VG_FLAG_HIDDEN);
    EXPECT_FALSE(shapes[3]->flags & VG_FLAG_SELECTED);
    ASSERT_EQ(run(8, 1), 0u);
    ASSERT_EQ(commit(8), 0u);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "undone: nothing destroyed";
    EXPECT_EQ(shapes[3]->flags & VG_FLAG_HIDDEN, 0);

    ASSERT_EQ(run(8, 0), 0u);
    ASSERT_EQ(commit(8), 0u);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 5);
    // The commit destroyed this square, so its pointer must go before select_only or order() uses
    // the list again. After this, number 3 stands for the former square 4.
    shapes.erase(shapes.begin() + 3);
}

TEST_F(Commands, MoveReportsOldAndNewRectanglesOfWhatMoved) {
    select_only({0, 1, 2});
    shapes[1]->user_number = int32_t(~uint32_t(VG_ALLOW_MOVE));
    vg_point offset{100, 50};
    vg_update_record u{};
    // Called directly rather than through run(), which would free the rectangles before they could
    // be counted.
    ASSERT_EQ(vgcmdo(&ctx, root, &u, &offset), 0u);
    // Squares 0 and 2 may move and square 1 may not, so i is 2 and the count 2 * 2 - 1 = 3.
    EXPECT_EQ(u.rect_count, 3u) << "2i - 1 rectangles for i movable objects";
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(shapes[0])->box.x, 100);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(shapes[1])->box.x, 500);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(shapes[2])->box.y, 50);
    vg_free(&ctx, u.rects);
    EXPECT_EQ(vgcmcm(&ctx, root), 0u);
    // A zero move is recorded and changes nothing.
    vg_point none{0, 0};
    // The update record still holds the 3 from the first move, so the count of 0 below shows that
    // the do sets it anew.
    ASSERT_EQ(vgcmdo(&ctx, root, &u, &none), 0u);
    EXPECT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(u.rect_count, 0u);
    EXPECT_EQ(vgcmud(&ctx, root, &u), 0u);
    EXPECT_EQ(u.width, 0);
}

TEST_F(Commands, SetAttributesOnAGroupReachesItsMembersAndUndoRestoresEach) {
    vg_object *inner = group();
    vg_object *a = rect({0, 0, 5, 5}), *b = rect({10, 0, 5, 5});
    ASSERT_EQ(vgogsa(&ctx, inner, &a, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, inner, &b, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, root, &inner, 1, 0), 0u);
    // The two members start with different widths, so an undo that restored one common value for
    // the group would be caught.
    reinterpret_cast<vg_shape *>(a)->line_width = 3;
    reinterpret_cast<vg_shape *>(b)->line_width = 9;
    select_only({});
    inner->flags |= VG_FLAG_SELECTED;
    vgoh_record attributes{};
    attributes.mask = 0x1;
    attributes.line_width = 40;
    vg_attribute_argument set{&attributes, VG_CLASS_HEADER};
    ASSERT_EQ(run(13, 0, &set) & 0xC0000000u, 0u);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(a)->line_width, 40);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(b)->line_width, 40);
    ASSERT_EQ(run(13, 1) & 0xC0000000u, 0u);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(a)->line_width, 3);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(b)->line_width, 9);
    ASSERT_EQ(run(13, 2) & 0xC0000000u, 0u);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(b)->line_width, 40);
    EXPECT_EQ(commit(13), 0u);
}

TEST_F(Commands, SelectionSteps) {
    vg_object *inner = group();
    vg_object *a = rect({0, 0, 5, 5});
    ASSERT_EQ(vgogsa(&ctx, inner, &a, 1, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, root, &inner, 1, 0), 0u);
    select_only({1, 2});
    // A null object clears the selection; undo brings it back.
    vg_point_argument none{nullptr, -1};
    ASSERT_EQ(run(11, 0, &none), 0u);
    EXPECT_FALSE(shapes[1]->flags & VG_FLAG_SELECTED);
    // Undo must bring back the whole earlier selection, squares 1 and 2, although the do was given
    // no object.
    ASSERT_EQ(run(11, 1), 0u);
    EXPECT_TRUE(shapes[1]->flags & VG_FLAG_SELECTED);
    EXPECT_TRUE(shapes[2]->flags & VG_FLAG_SELECTED);
    // Clicking a member of a group twice: the group first, then the member.
    select_only({});
    vg_point_argument click{a, 2};
    ASSERT_EQ(run(11, 0, &click), 0u);
    EXPECT_TRUE(inner->flags & VG_FLAG_SELECTED);
    EXPECT_FALSE(a->flags & VG_FLAG_SELECTED);
    // The same click goes one level deeper because the group is now selected. run() commits the
    // first click before this one, so the step starts from its result.
    ASSERT_EQ(run(11, 0, &click), 0u);
    EXPECT_FALSE(inner->flags & VG_FLAG_SELECTED);
    EXPECT_TRUE(a->flags & VG_FLAG_SELECTED);
    // Select all at the level of the selection, undo, redo.
    a->flags &= uint8_t(~VG_FLAG_SELECTED);
    select_only({0});
    ASSERT_EQ(run(1, 0), 0u);
    // Square 0 was selected already and is not recorded, so an undo leaves it selected. The member
    // inside the group lies a level deeper and is not counted.
    EXPECT_EQ(ctx.pending_command->count, 6u) << "the five others and the group";
    ASSERT_EQ(run(1, 1), 0u);
    EXPECT_FALSE(shapes[5]->flags & VG_FLAG_SELECTED);
    EXPECT_TRUE(shapes[0]->flags & VG_FLAG_SELECTED);
    ASSERT_EQ(run(1, 2), 0u);
    EXPECT_TRUE(inner->flags & VG_FLAG_SELECTED);
}

TEST_F(Commands, RectanglePointAndLevelSelection) {
    vg_object *inner = group();
    vg_object *a = rect({10000, 0, 5, 5}), *b = rect({10010, 0, 5, 5});
    vg_object *two[] = {a, b};
    ASSERT_EQ(vgogsa(&ctx, inner, two, 2, 0), 0u);
    ASSERT_EQ(vgogsa(&ctx, root, &inner, 1, 0), 0u);
    ASSERT_EQ(vg_boxes(&ctx, root, 7) & 0xC0000000u, 0u);
    auto selected_places = [&] {
        std::vector<int> v;
        for (size_t i = 0; i < shapes.size(); ++i)
            if (shapes[i]->flags & VG_FLAG_SELECTED)
                v.push_back(int(i));
        return v;
    };
    // Select inside a rectangle at the top level (level 2: just below the root), then undo.
    select_only({});
    // The rectangle runs from -1 to 2001, so squares 0, 1 and 2 lie wholly inside. Square 3 begins
    // at 1500 but ends at 2500 and stays out: overlapping is not enough.
    vg_rect_argument around{{-1, -1, 2002, 1002}, 2};
    ASSERT_EQ(run(12, 0, &around), 0u);
    EXPECT_EQ(selected_places(), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(run(12, 1), 0u);
    EXPECT_EQ(selected_places(), (std::vector<int>{}));
    ASSERT_EQ(run(12, 2), 0u);
    EXPECT_EQ(selected_places(), (std::vector<int>{0, 1, 2}));
    // Toggling with the same rectangle twice leaves the selection as it was.
    vg_rect_argument toggle{{499, -1, 1002, 1002}, 2};
    ASSERT_EQ(run(3, 0, &toggle), 0u);
    EXPECT_EQ(selected_places(), (std::vector<int>{0, 2}));
    ASSERT_EQ(run(3, 0, &toggle), 0u);
    EXPECT_EQ(selected_places(), (std::vector<int>{0, 1, 2}));
    // The parent of a top-level selection is the root: refused, selection kept.
    EXPECT_EQ(run(15, 0), VG_SELECTION_AT_ROOT);
    EXPECT_EQ(selected_places(), (std::vector<int>{0, 1, 2}));
    // Toggling an object that may not be selected is refused; undo changes nothing.
    select_only({});
    shapes[4]->user_number = int32_t(~uint32_t(VG_ALLOW_SELECT));
    vg_point_argument at4{shapes[4], -1};
    EXPECT_EQ(run(10, 0, &at4), VG_NOTHING_QUALIFIES);
    // The refused toggle still counts as a step that can be undone, one that has no objects in it,
    // so undo gives 0 and not the status for a missing command.
    EXPECT_EQ(run(10, 1), 0u);
    EXPECT_EQ(selected_places(), (std::vector<int>{}));
    // Into the selected group and back up to it.
    inner->flags |= VG_FLAG_SELECTED;
    // Going into a group selects all its members and deselects the group; row 15 below does the
    // reverse.
    ASSERT_EQ(run(4, 0), 0u);
    EXPECT_TRUE(a->flags & VG_FLAG_SELECTED);
    EXPECT_TRUE(b->flags & VG_FLAG_SELECTED);
    EXPECT_FALSE(inner->flags & VG_FLAG_SELECTED);
    ASSERT_EQ(run(15, 0), 0u);
    EXPECT_TRUE(inner->flags & VG_FLAG_SELECTED);
    EXPECT_FALSE(a->flags & VG_FLAG_SELECTED);
    ASSERT_EQ(run(15, 1), 0u);
    EXPECT_TRUE(a->flags & VG_FLAG_SELECTED);
    EXPECT_FALSE(inner->flags & VG_FLAG_SELECTED);
    a->flags &= uint8_t(~VG_FLAG_SELECTED);
    b->flags &= uint8_t(~VG_FLAG_SELECTED);
    select_only({1});
    // Going in needs a group, and square 1 is a plain rectangle.
    EXPECT_EQ(run(4, 0), VG_SELECTION_NOT_GROUP);
}


// ---- Cut, copy and paste -------------------------------------------------------------------------
TEST_F(Commands, CopyThenPasteGivesObjectsWhoseStoredFormEqualsTheOriginals) {
    // Gives square 3 a value unlike the other squares', so the comparison below also shows that
    // permissions survive the clipboard.
    shapes[3]->user_number = int32_t(~uint32_t(VG_ALLOW_MOVE));
    select_only({1, 3});
    ASSERT_EQ(run(31, 0), 0u);
    EXPECT_EQ(ctx.pending_command, nullptr);
    const std::string one = stored_object(&ctx, shapes[1]), three = stored_object(&ctx, shapes[3]);
    // With nothing selected the objects keep the coordinates they were copied at.
    select_only({});
    ASSERT_EQ(run(23, 0), 0u);
    auto *g = reinterpret_cast<vg_group *>(root);
    ASSERT_EQ(g->count, 8);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "the pasted objects come on top";
    EXPECT_EQ(stored_object(&ctx, g->members[6]), one);
    EXPECT_EQ(stored_object(&ctx, g->members[7]), three);
    EXPECT_EQ(g->members[6]->parent, root);
    // Undo destroys them at once; redo pastes again.
    ASSERT_EQ(run(23, 1), 0u);
    // Unlike the undo of create or duplicate, this one destroys the objects before any commit, as
    // redo can take them from the clipboard again.
    EXPECT_EQ(g->count, 6);
    EXPECT_EQ(run(23, 1), VG_UNDO_REFUSED);
    ASSERT_EQ(run(23, 2), 0u);
    EXPECT_EQ(g->count, 8);
    EXPECT_EQ(run(23, 2), VG_REDO_REFUSED) << "a second redo would paste another copy";
    ctx.changed = 0;
    EXPECT_EQ(commit(23), 0u);
    EXPECT_EQ(ctx.changed, 1);
}

TEST_F(Commands, PasteWithASelectionOffsetsByAnEighthOfAnInch) {
    select_only({2});
    ASSERT_EQ(run(31, 0), 0u);
    // Copied by value before the paste, so the numbers below do not depend on what the paste does
    // to the square.
    const vg_rect at = shapes[2]->geometric;
    ASSERT_EQ(run(23, 0), 0u);
    auto *g = reinterpret_cast<vg_group *>(root);
    ASSERT_EQ(g->count, 7);
    vg_object *copy = g->members[6];
    // An offset is added when something is selected, so the copy does not hide its source. The
    // eighth of an inch is 1024 units, which makes an inch 8192.
    EXPECT_EQ(copy->geometric.x, at.x + 1024);
    EXPECT_EQ(copy->geometric.y, at.y + 1024);
    EXPECT_TRUE(copy->flags & VG_FLAG_SELECTED);
    EXPECT_FALSE(shapes[2]->flags & VG_FLAG_SELECTED) << "only the pasted objects are selected";
    // Undo gives the selection back.
    ASSERT_EQ(run(23, 1), 0u);
    EXPECT_TRUE(shapes[2]->flags & VG_FLAG_SELECTED);
    // Limits keep the copy inside the page's width and never above the origin.
    vg_paste_argument page{{0, 0, 3000, 1500}, {0, 0}};
    select_only({5});
    ASSERT_EQ(run(31, 0), 0u);
    // Square 5 with the offset would span x 3524 to 4524 and y 1024 to 2024. The page is 3000 by
    // 1500, so the copy is pushed back to x 2000 and y 500, flush with both edges.
    ASSERT_EQ(run(23, 0, &page), 0u);
    ASSERT_EQ(g->count, 7);
    EXPECT_EQ(g->members[6]->geometric.x + g->members[6]->geometric.width, 3000);
    EXPECT_EQ(g->members[6]->geometric.y + g->members[6]->geometric.height, 1500);
}

TEST_F(Commands, CutMarksDeletedAndOnlyACommitNotUndoneDestroys) {
    shapes[2]->user_number = int32_t(~uint32_t(VG_ALLOW_CUT));
    select_only({1, 2});
    ASSERT_EQ(run(14, 0), 0u);
    EXPECT_TRUE(shapes[1]->flags & VG_FLAG_HIDDEN);
    EXPECT_FALSE(shapes[2]->flags & VG_FLAG_HIDDEN) << "square 2 does not allow cutting";
    ASSERT_EQ(run(14, 1), 0u);
    // The cut was undone, so nothing is destroyed, but the clipboard keeps what the cut put there;
    // the paste below relies on that.
    EXPECT_EQ(commit(14), 0u);
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 6);
    // What was cut pastes back as a copy of square 1 alone.
    select_only({});
    ASSERT_EQ(run(23, 0), 0u);
    ASSERT_EQ(reinterpret_cast<vg_group *>(root)->count, 7);
    // Nothing was selected at the paste, so the copy keeps the x of its source.
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->members[6]->geometric.x, shapes[1]->geometric.x);
    // Nothing that allows cutting: no command, no error.
    ASSERT_EQ(commit(23), 0u);
    // The pasted object is not in shapes, so select_only would leave it selected, and the cut
    // below would then find something it may take.
    reinterpret_cast<vg_group *>(root)->members[6]->flags &= uint8_t(~VG_FLAG_SELECTED);
    select_only({2});
    EXPECT_EQ(run(14, 0), 0u);
    EXPECT_EQ(ctx.pending_command, nullptr);
    // Copy of nothing selected.
    select_only({});
    EXPECT_EQ(run(31, 0), VG_NOTHING_SELECTED);
}

// Makes a text object that belongs to no group, so the caller must destroy it. The text goes in
// through a writable copy with its closing nul, while the length passed leaves the nul out. The
// record must last until vg_create has read it, so vgotcf comes after.
vg_object *text_object(vg_context *ctx, const char *text) {
    std::vector<char> buffer(text, text + std::strlen(text) + 1);
    vgot_record r{};
    EXPECT_EQ(vgotva(ctx, buffer.data(), int32_t(std::strlen(text)), ctx->charset, &r) & 0xC0000000u, 0u);
    vg_object *o = nullptr;
    EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
    vgotcf(ctx, &r);
    return o;
}

TEST_F(Commands, OneTextGoesOutAsPlainTextAndPlainTextComesBackAsOneText) {
    ui_font_request request{};
    request.mask = 0x2 | 0x4;
    request.face = {const_cast<char *>("Arial"), -1, 0};
    request.size = 1200;
    ctx.default_font = uifnlk(toolkit, &request);
    ASSERT_NE(ctx.default_font, nullptr);
    vg_object *t = text_object(&ctx, "Quarterly totals");
    ASSERT_NE(t, nullptr);
    // vgcytc takes a list of objects and needs neither a selection nor a parent, which is why a
    // loose text can be copied.
    ASSERT_EQ(vgcytc(&ctx, &t, 1), 0u);
    EXPECT_EQ(t->parent, nullptr) << "the object keeps its own parent";
    ASSERT_EQ(uiclop(toolkit, nullptr), 0);
    char buffer[64] = {};
    int32_t charset = 0, length = 0;
    EXPECT_EQ(uitxclr(toolkit, buffer, &charset, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, size_t(length)), "Quarterly totals");
    // Plain text alone: the object formats are gone once the clipboard is cleared.
    ASSERT_EQ(uiclcr(toolkit), 0);
    ASSERT_EQ(uitxclw(toolkit, "From another program", int32_t(ctx.charset), -1), 0);
    ASSERT_EQ(uiclcl(toolkit), 0);
    vg_object *g = nullptr;
    // Unlike the paste row, vgdpfc leaves the new objects in a group of their own outside the
    // drawing. The caller owns that group, so it is destroyed at the end along with the first
    // text.
    ASSERT_EQ(vgdpfc(&ctx, &g), 0u);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(reinterpret_cast<vg_group *>(g)->count, 1);
    vg_object *pasted = reinterpret_cast<vg_group *>(g)->members[0];
    EXPECT_EQ(pasted->cls, VG_CLASS_TEXT);
    char *got = nullptr;
    int32_t got_length = 0;
    uint32_t got_charset = 0;
    ASSERT_EQ(vgotet(&ctx, pasted, &got, &got_length, &got_charset), 0u);
    EXPECT_EQ(std::string(got, size_t(got_length)), "From another program");
    // vgotet hands over a buffer that the caller frees.
    vg_free(&ctx, got);
    vg_destroy(&ctx, g);
    vg_destroy(&ctx, t);
}

// What another client put under the object format is refused whole unless it reads as the
// stored form does: a version this store knows, blocks that hold the records they name.
TEST_F(Commands, AnObjectImageThatDoesNotReadWholeRefusesThePaste) {
    select_only({1, 4});
    ASSERT_EQ(run(31, 0), 0u);
    ASSERT_EQ(uiclop(toolkit, nullptr), 0);
    ui_string name{const_cast<char *>("hfk_object"), 10, 31};
    int32_t size = 0;
    ASSERT_EQ(uiclrb(toolkit, &name, &size), 0);
    std::string good(size_t(size), '\0');
    int32_t read = 0;
    ASSERT_EQ(uiclrf(toolkit, good.data(), size, &read), 0);
    uiclre(toolkit);
    uiclcl(toolkit);
    // Puts the given bytes under the object format, pastes, and returns the status and whether a
    // group came out. A group is destroyed before returning, so each trial starts afresh.
    auto with = [&](const std::string &bytes) {
        EXPECT_EQ(uiclop(toolkit, nullptr), 0);
        EXPECT_EQ(uiclwb(toolkit, &name, int32_t(bytes.size())), 0);
        EXPECT_EQ(uiclwo(toolkit, bytes.data(), int32_t(bytes.size())), 0);
        EXPECT_EQ(uiclwe(toolkit), 0);
        uiclcl(toolkit);
        vg_object *g = nullptr;
        const vg_status s = vgdpfc(&ctx, &g);
        if (g)
            vg_destroy(&ctx, g);
        return std::make_pair(s, g != nullptr);
    };
    // The version is big-endian; the records little-endian: the root group counts two members.
    ASSERT_GT(good.size(), 4u + 8 + 24);
    EXPECT_EQ(uint32_t(uint8_t(good[2])) << 8 | uint8_t(good[3]), uint32_t(vgitgver()) & 0xFFFF);
    // The bytes are a four-byte version and then the pool, in which the root's record starts at 8.
    // The member count is 20 bytes into that record, so it stands at 4 + 8 + 20 = 32.
    EXPECT_EQ(good.substr(4 + 8 + 20, 4), std::string("\x02\0\0\0", 4));
    // The unchanged bytes go through the same route first, which shows that the refusals below
    // come from the altered bytes and not from the rewriting.
    EXPECT_EQ(with(good), std::make_pair(vg_status(0), true));
    std::string cut = good.substr(0, good.size() / 2);
    std::string old_version = good;
    old_version[2] = '\0';
    std::string far_handle = good;
    // The root group's member array handle (little-endian, 16 bytes into the root's record at
    // byte 8 of the pool), pointed into block 64, which the image does not hold.
    far_handle[4 + 8 + 16] = 0x10;
    // Together the four bytes 10 00 40 00 read as 0x00400010: 0x40 is block 64 and 0x10 the
    // position in it.
    far_handle[4 + 8 + 17] = 0;
    far_handle[4 + 8 + 18] = 0x40;
    far_handle[4 + 8 + 19] = 0;
    std::string wrong_class = good;
    // Alters the first byte of the root's record, which names its class.
    wrong_class[4 + 8] = 0x7F;
    int which = 0;
    for (const std::string *bad : {&cut, &old_version, &far_handle, &wrong_class}) {
        const auto r = with(*bad);
        EXPECT_FALSE(r.second) << which;
        // The top bit must be set: each of these is an error, not a mild refusal such as an empty
        // selection would give.
        EXPECT_TRUE(r.first & 0x80000000u) << which << " " << std::hex << r.first;
        ++which;
    }
    EXPECT_EQ(reinterpret_cast<vg_group *>(root)->count, 6);
}


// The host's hooks see each copy the commands make: a duplicate with its source, the group
// flattened into the clipboard's pool, and the group built from it again.
std::vector<std::string> g_hooks;
TEST_F(Commands, TheHostHooksSeeDuplicateCopyOutAndPasteIn) {
    g_hooks.clear();
    // The lambdas capture nothing, so they convert to plain function pointers; that is why they
    // write to a global list. Equal x values show that the copy had not been offset yet.
    ctx.duplicate_hook = [](vg_context *, vg_object *source, vg_context *, vg_object *copy) -> vg_status {
        // Called before the copy is moved to its place.
        g_hooks.push_back(source->geometric.x == copy->geometric.x ? "duplicate" : "duplicate moved");
        return 0;
    };
    ctx.copy_out_hook = [](vg_context *, vg_object *group, vg_context *derived, uint8_t *record) -> vg_status {
        g_hooks.push_back("copy-out " + std::to_string(reinterpret_cast<vg_group *>(group)->count) +
                          (derived->little_endian_records && record ? " le" : ""));
        return 0;
    };
    ctx.paste_in_hook = [](vg_context *derived, const uint8_t *record, vg_context *, vg_object *group) -> vg_status {
        g_hooks.push_back("paste-in " + std::to_string(reinterpret_cast<vg_group *>(group)->count) +
                          (derived->little_endian_records && record ? " le" : ""));
        return 0;
    };
    select_only({1});
    ASSERT_EQ(run(20, 0), 0u);
    auto *g = reinterpret_cast<vg_group *>(root);
    // Goes over the root's members because the new duplicate is selected and is not in shapes.
    // Left selected, it would be copied too and the hooks would report 3.
    for (int32_t i = 0; i < g->count; ++i)
        g->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
    select_only({2, 3});
    ASSERT_EQ(run(31, 0), 0u);
    ASSERT_EQ(run(23, 0), 0u);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"duplicate", "copy-out 2 le", "paste-in 2 le"}));
    ctx.duplicate_hook = nullptr;
    ctx.copy_out_hook = nullptr;
    ctx.paste_in_hook = nullptr;
}

// Every allocation a command makes is refused in turn: the command fails cleanly and what it
// made is released (the fixture's counted allocator and AddressSanitizer see no leak).
struct failing_allocator {
    // Holds the context's own allocator, to which requests are passed on, and the count that
    // decides which one is refused.
    vg_context *ctx;
    uint32_t (*allocate)(void *, void **, size_t);
    uint32_t (*reallocate)(void *, void **, void *, size_t);
    void *user;
    // Both kinds of request share one count from 0, and the request whose number equals fail_at is
    // refused. At -1 none matches.
    int calls = 0, fail_at = -1;
};
// The allocator functions receive the user data of the original allocator, so they find the
// counter through this pointer. It is set just while the test has them installed.
failing_allocator *g_failing = nullptr;
// With fail_at 2 the first two requests pass, the third is refused and later ones pass again,
// because the count has moved on. The command thus also meets memory that works after a failure.
uint32_t fail_allocate(void *user, void **out, size_t size) {
    if (g_failing->calls++ == g_failing->fail_at) {
        *out = nullptr;
        return VG_POOL_NO_MEMORY;
    }
    return g_failing->allocate(user, out, size);
}
// A refusal leaves the old block and the caller's pointer as they were, like realloc, so the
// caller still has to free that block.
uint32_t fail_reallocate(void *user, void **p, void *old, size_t size) {
    if (g_failing->calls++ == g_failing->fail_at)
        return VG_POOL_NO_MEMORY;
    return g_failing->reallocate(user, p, old, size);
}

TEST_F(Commands, EveryAllocationFailedInTurnLeavesNoLeak) {
    vgoh_record attributes{};
    attributes.mask = 0x1;
    attributes.line_width = 40;
    vg_attribute_argument set{&attributes, VG_CLASS_HEADER};
    vg_point offset{7, 7};
    auto created = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    created.header.mask = 0x1;
    created.mask = 0x1;
    created.box = {100, 100, 300, 300};
    vg_rotate_argument turn{1500, 500, 5760, {-100000, -100000, 200000, 200000}};
    vg_scale_argument twice{{0, 0}, {1000, 1000}, {2000, 2000}};
    vg_rect_argument around{{-1, -1, 2002, 1002}, 2};
    vg_point_argument click{nullptr, 1};
    const struct { uint8_t row; void *argument; } rows[] = {
        {1, nullptr}, {2, nullptr}, {6, nullptr}, {7, nullptr}, {8, nullptr}, {9, &offset}, {11, nullptr}, {13, &set},
        {18, nullptr}, {19, &created}, {20, nullptr}, {22, nullptr}, {24, &turn}, {25, &twice},
        {3, &around}, {4, nullptr}, {5, nullptr}, {10, &click}, {12, &around}, {15, nullptr}, {21, nullptr},
        {14, nullptr}, {31, nullptr}, {23, nullptr},
    };
    // Copied while memory still works, so the clipboard holds objects before the first refusal.
    select_only({0, 5});
    ASSERT_EQ(run(31, 0), 0u);
    // The original functions are saved before the context's pointers are replaced; the
    // replacements forward to them.
    failing_allocator f{&ctx, ctx.util.allocate, ctx.util.reallocate, ctx.util.user_data};
    g_failing = &f;
    ctx.util.allocate = fail_allocate;
    ctx.util.reallocate = fail_reallocate;
    for (const auto &c : rows) {
        click.object = shapes[2];
        // The loop has no fixed end. A command with three requests fails at 0, 1 and 2; at 3 it
        // makes its three requests, none is refused, and the row is finished.
        for (int at = 0;; ++at) {
            select_only({1, 3});
            f.calls = 0;
            f.fail_at = at;
            const vg_status s = run(c.row, 0, c.argument);
            // Noted before the undo and commit below, whose own requests would raise the count.
            const bool reached = f.calls > at;
            // The clean-up must have all the memory it asks for; the refusal is meant for the do
            // alone.
            f.fail_at = -1;
            // A do may have left a record, as it does once nothing is refused. Undoing and
            // committing it brings back the six squares for the next round.
            if (ctx.pending_command) {
                run(c.row, 1);
                commit(c.row);
            }
            ASSERT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5})) << int(c.row) << " at " << at;
            // order() does not see objects outside shapes, so the count is what catches a
            // half-made group or copy left in the root.
            ASSERT_EQ(reinterpret_cast<vg_group *>(root)->count, 6) << int(c.row) << " at " << at;
            if (!reached) {
                // Rows 4, 5, 15 and 21 refuse this selection with a warning.
                EXPECT_FALSE(vg_is_fatal(s)) << int(c.row);
                break;
            }
        }
    }
    // The allocator must be put back before the test returns: f is a local, and TearDown still
    // frees and may allocate through the context.
    ctx.util.allocate = f.allocate;
    ctx.util.reallocate = f.reallocate;
    g_failing = nullptr;
}

} // namespace
