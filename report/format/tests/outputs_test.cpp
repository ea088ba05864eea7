// Output instances: trees made from the objects, copies that own what they hold (their lines
// pointing into their own texts), snapshots that share only their chains, and the extents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format.h"

namespace {

// Checks how output instances are made, copied, snapshotted, cleared and released, and how extents
// are joined and resized. A case that builds instances makes an Outputs first and passes its rc to
// the calls, fills layout objects on the stack, and links records by hand where a tree needs a
// shape that one create call does not give. Pointers are compared as well as values, since who
// owns a text or a chain is what the copies differ in. Instances go back before the case ends,
// while the context that the destructor destroys is still there.
struct Outputs {
    run_context *rc = run_context_create(2);
    ~Outputs() { run_context_destroy(rc); }
};

TEST(Outputs, TreesMirrorTheObjectsAndNullTreesAreNothing)
{
    Outputs t;
    lout_instance *none = nullptr;
    ASSERT_EQ(lout_create_tree(t.rc, nullptr, &none), 0u);
    EXPECT_EQ(none, nullptr);
    lout_release_all(t.rc, none);
    lout_clear(t.rc, none, 1, 1);

    fmt_lobj field{}, text{}, repeating{}, frame{};
    field.kind = LOBJ_FIELD;
    text.kind = LOBJ_TEXT;
    repeating.kind = LOBJ_REPEATING_FRAME;
    std::vector<fmt_lobj *> children = {&field, &repeating, &text};
    frame.kind = LOBJ_FRAME;
    // The frame borrows the vector's array, so the vector has to stay alive and unchanged while
    // the tree is made.
    frame.children = children.data();
    frame.child_count = 3;
    lout_instance *tree = nullptr;
    ASSERT_EQ(lout_create_tree(t.rc, &frame, &tree), 0u);
    EXPECT_EQ(tree->kind, LOBJ_FRAME);
    EXPECT_TRUE(tree->needs_output && tree->changed);
    std::vector<uint16_t> kinds;
    // The body is a chain through next in the order of the children array, each record pointing up
    // to the tree and not to its neighbour.
    for (lout_instance *o = tree->body; o; o = o->next) {
        kinds.push_back(o->kind);
        EXPECT_EQ(o->parent, tree);
    }
    EXPECT_EQ(kinds, (std::vector<uint16_t>{LOBJ_FIELD, LOBJ_REPEATING_FRAME, LOBJ_TEXT}));
    EXPECT_EQ(tree->body->text_flags, 16);
    // A repeating frame starts without rows: its children are not made along with the tree.
    EXPECT_EQ(tree->body->next->rows[0], nullptr);
    // Clearing keeps the record and lets its body go.
    lout_clear(t.rc, tree, 1, 1);
    EXPECT_EQ(tree->body, nullptr);
    lout_release_all(t.rc, tree);
}

// Records carved from a room outlive none of their blocks and hold none back: a tree released
// in pieces, the last block first, and a copy of one of its records that outlives it (the
// sanitizer's leak and use-after-free checks see the blocks).
TEST(Outputs, RecordsCarvedFromARoomGoWithTheLastOfTheirBlock)
{
    Outputs t;
    fmt_lobj field{};
    field.kind = LOBJ_FIELD;
    lout_room room{};
    std::vector<lout_instance *> made;
    lout_instance *first = nullptr, **tail = &first;
    // tail moves on to the next field of the record just made, so the chain grows at its end and
    // made[i] is the record with y equal to i.
    for (int32_t y = 0; y < 70; ++y) {
        ASSERT_EQ(lout_create_in(t.rc, &room, &field, 20, tail), 0u);
        (*tail)->y = y;
        made.push_back(*tail);
        tail = &(*tail)->next;
    }
    lout_instance *none = nullptr;
    ASSERT_EQ(lout_create_in(t.rc, &room, nullptr, 20, &none), 0u);
    EXPECT_EQ(none, nullptr);
    lout_instance *copy = nullptr;
    // The copy is taken while record 40 is still in the chain; its source goes below with the
    // later part.
    ASSERT_EQ(lout_copy_single(t.rc, made[40], &copy), 0u);
    // The room is forgotten before any record is released, so the releases have to work from the
    // records alone.
    room = lout_room{};
    // The cut leaves records 0 to 35 in first and 36 to 69 in rest. Without the null in made[35]
    // the second release would run on into records already gone.
    lout_instance *rest = made[35]->next;
    made[35]->next = nullptr;
    lout_release_all(t.rc, rest);
    lout_release_all(t.rc, first);
    EXPECT_EQ(copy->y, 40);
    lout_release_one(t.rc, copy);
}

// Fills a text output with segments and lines that point into them.
void fill_text(run_context *rc, lout_instance *o, const std::vector<std::string> &segments)
{
    o->text.segments = static_cast<txt_segment *>(rc->ca->allocate(rc->ca, segments.size() * sizeof(txt_segment)));
    std::memset(o->text.segments, 0, segments.size() * sizeof(txt_segment));
    o->text.segment_count = static_cast<uint16_t>(segments.size());
    o->text.lines = static_cast<txt_line *>(rc->ca->allocate(rc->ca, 8 * sizeof(txt_line)));
    std::memset(o->text.lines, 0, 8 * sizeof(txt_line));
    o->text.line_capacity = 8;
    for (uint16_t i = 0; i < segments.size(); ++i) {
        ASSERT_EQ(txt_segment_make(rc, &o->text.segments[i], segments[i].data(), segments[i].size(), nullptr), 0u);
        txt_line &line = o->text.lines[o->text.line_count++];
        line.segment = i;
        // Each line starts at byte 2 of its segment and takes 3: "cde" of "abcdef".
        line.scanner = txt_scanner{o->text.segments[i].text, 2, static_cast<uint32_t>(segments[i].size())};
        line.chars = 3;
    }
}

TEST(Outputs, CopiesOwnTheirTextsAndLinesPointIntoThem)
{
    // Single-byte and multibyte texts: a line starts at the same offset of the copy's text.
    for (const std::vector<std::string> &texts : {std::vector<std::string>{"abcdef", "ghijkl"},
                                                  std::vector<std::string>{"\xC3\xA9t\xC3\xA9 ", "na\xC3\xAF"
                                                                                                  "ve"}}) {
        // Both release orders are run, because a text shared by mistake shows only when the side
        // that outlives the other still uses or frees it.
        for (bool source_first : {true, false}) {
            Outputs t;
            fmt_lobj field{};
            field.kind = LOBJ_FIELD;
            lout_instance *source = nullptr, *copy = nullptr;
            ASSERT_EQ(lout_create(t.rc, &field, 20, &source), 0u);
            fill_text(t.rc, source, texts);
            // Five bytes hold "mark" and its terminator. The link is set so that the null in the
            // copy shows it was left out, while the printer text is duplicated.
            source->links[1] = static_cast<char *>(t.rc->ca->allocate(t.rc->ca, 5));
            std::strcpy(source->links[1], "mark");
            source->printer_before = static_cast<char *>(t.rc->ca->allocate(t.rc->ca, 4));
            std::strcpy(source->printer_before, "ESC");
            ASSERT_EQ(lout_copy(t.rc, source, 1, 1, &copy), 0u);
            EXPECT_EQ(copy->links[1], nullptr);
            ASSERT_NE(copy->printer_before, nullptr);
            EXPECT_NE(copy->printer_before, source->printer_before);
            // The copy's line array is cut to what is used: the source has room for 8 lines and
            // uses 2, so the copy has room for 2.
            EXPECT_EQ(copy->text.line_capacity, copy->text.line_count);
            ASSERT_EQ(copy->text.line_count, texts.size());
            for (uint16_t i = 0; i < copy->text.line_count; ++i) {
                const txt_line &line = copy->text.lines[i];
                EXPECT_EQ(line.scanner.text, copy->text.segments[i].text);
                EXPECT_NE(line.scanner.text, source->text.segments[i].text);
                // Offset and count are bytes here, so in the first multibyte text they cover the
                // "t" and both bytes of the accented letter after it.
                EXPECT_EQ(std::string(line.scanner.text + line.scanner.offset, line.chars),
                          texts[i].substr(2, 3));
            }
            lout_release_one(t.rc, source_first ? source : copy);
            lout_release_one(t.rc, source_first ? copy : source);
        }
    }
}

TEST(Outputs, RowsCopyInOrderSinglesLeaveChildrenAndSnapshotsShareChains)
{
    Outputs t;
    fmt_lobj repeating{}, field{};
    repeating.kind = LOBJ_REPEATING_FRAME;
    field.kind = LOBJ_FIELD;
    lout_instance *frame = nullptr, *hanging = nullptr;
    ASSERT_EQ(lout_create(t.rc, &repeating, 20, &frame), 0u);
    ASSERT_EQ(lout_create(t.rc, &field, 20, &hanging), 0u);
    // From here hanging belongs to the frame's chain and has no release of its own in this case.
    frame->first_chain = hanging;
    lout_instance **tail = &frame->rows[0];
    // Rows are linked through tail in the order 0, 1, 2, and the parents are set by hand, to the
    // source's own records.
    for (int32_t y : {0, 1, 2}) {
        ASSERT_EQ(lout_create(t.rc, &repeating, LOBJ_REPETITION, tail), 0u);
        (*tail)->y = y;
        (*tail)->parent = frame;
        ASSERT_EQ(lout_create(t.rc, &field, 20, &(*tail)->body), 0u);
        (*tail)->body->parent = *tail;
        tail = &(*tail)->next;
    }
    lout_instance *copy = nullptr, *single = nullptr, *snapshot = nullptr;
    ASSERT_EQ(lout_copy(t.rc, frame, 1, 1, &copy), 0u);
    std::vector<int32_t> ys;
    // The copied rows have to point up to the copy, and their bodies to the copied rows; parents
    // carried over as they were would lead back into the source.
    for (lout_instance *row = copy->rows[0]; row; row = row->next) {
        ys.push_back(row->y);
        EXPECT_EQ(row->parent, copy);
        ASSERT_NE(row->body, nullptr);
        EXPECT_EQ(row->body->parent, row);
    }
    EXPECT_EQ(ys, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_NE(copy->first_chain, nullptr);
    EXPECT_NE(copy->first_chain, hanging);
    // A single copy takes the record without rows, chain or parent, so releasing all of it cannot
    // reach the source's records.
    ASSERT_EQ(lout_copy_single(t.rc, frame, &single), 0u);
    EXPECT_EQ(single->rows[0], nullptr);
    EXPECT_EQ(single->first_chain, nullptr);
    EXPECT_EQ(single->parent, nullptr);
    ASSERT_EQ(lout_snapshot(t.rc, frame, &snapshot), 0u);
    EXPECT_EQ(snapshot->first_chain, hanging);
    // A snapshot's chains are its source's: it goes alone.
    lout_release_one(t.rc, snapshot);
    lout_release_all(t.rc, single);
    lout_release_all(t.rc, copy);
    lout_release_all(t.rc, frame);
}

TEST(Outputs, ExtentsJoinShrinkAndGrow)
{
    // The members are the empty flag, then x0, x1, y0, y1.
    const fmt_extent empty{1, 0, 0, 0, 0}, a{0, 0, 9, 0, 4}, b{0, 5, 20, -3, 2};
    fmt_extent r{};
    extent_union(&r, &empty, &empty);
    EXPECT_EQ(r.empty, 1);
    extent_union(&r, &empty, &a);
    EXPECT_EQ(std::vector<int32_t>({r.empty, r.x0, r.x1, r.y0, r.y1}), (std::vector<int32_t>{0, 0, 9, 0, 4}));
    // The lower of the low bounds and the higher of the high ones: x from 0 and 5 to 9 and 20
    // gives 0 to 20, y gives -3 to 4.
    extent_union(&r, &a, &b);
    EXPECT_EQ(std::vector<int32_t>({r.empty, r.x0, r.x1, r.y0, r.y1}), (std::vector<int32_t>{0, 0, 20, -3, 4}));
    fmt_extent target = empty;
    // The zeros of an empty extent do not count as bounds: after the merge x0 is 5, not 0, and
    // merging the empty one in changes nothing.
    extent_merge(&target, &b);
    extent_merge(&target, &empty);
    EXPECT_EQ(std::vector<int32_t>({target.empty, target.x0, target.x1}), (std::vector<int32_t>{0, 5, 20}));
    // An odd difference: the extra unit on the low side with the odd-side flag, else the high.
    struct Case {
        int32_t dx, dy, shrink, odd;
        std::vector<int32_t> bounds;
        int32_t non_empty;
    };
    // dx and dy are totals for both sides. Shrinking 0 to 9 by 3 with the flag takes 2 off the low
    // side and 1 off the high, giving 2 to 8; without it, 1 to 7. Shrinking by 12 crosses the
    // bounds, 6 and 3, and returns 0.
    for (const Case &c : {Case{3, 1, 1, 1, {2, 8, 1, 4}, 1}, Case{3, 1, 1, 0, {1, 7, 0, 3}, 1},
                          Case{3, 2, 0, 1, {-2, 10, -1, 5}, 1}, Case{3, 2, 0, 0, {-1, 11, -1, 5}, 1},
                          Case{12, 0, 1, 0, {6, 3, 0, 4}, 0}}) {
        EXPECT_EQ(extent_resize(&r, &a, c.dx, c.dy, c.shrink, c.odd), c.non_empty);
        EXPECT_EQ(std::vector<int32_t>({r.x0, r.x1, r.y0, r.y1}), c.bounds) << c.dx << " " << c.odd;
    }
    EXPECT_EQ(extent_resize(&r, &empty, 2, 2, 1, 0), 0);
    EXPECT_EQ(r.empty, 1);
    // Inset past half the width: 0, the bounds crossed, the empty flag not set.
    EXPECT_EQ(extent_inset(&r, &a, 3), 0);
    // It is y that crosses, 0 to 4 becoming 3 to 1; x is still in order at 3 to 6. One crossed
    // direction is enough for the answer 0.
    EXPECT_EQ(std::vector<int32_t>({r.empty, r.x0, r.x1, r.y0, r.y1}), (std::vector<int32_t>{0, 3, 6, 3, 1}));
    EXPECT_EQ(extent_inset(&r, &a, 1), 1);
}

} // namespace
