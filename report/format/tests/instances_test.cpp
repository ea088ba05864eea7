// Formatting instances: trees mirror the objects, copies own their texts, and the counted
// group column state of a repeating frame is freed once, whichever record goes last.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format.h"

namespace {

struct Instances {
    run_context *rc = run_context_create(2);
    ~Instances() { run_context_destroy(rc); }
};

TEST(Instances, CopiesOwnTheirEscapeTextsInEitherReleaseOrder)
{
    // A whole-record copy would share the escape texts and free them twice; the copy holds
    // its own.
    for (bool source_first : {true, false}) {
        Instances t;
        fmt_lobj field{};
        field.kind = LOBJ_FIELD;
        fmt_instance *source = nullptr, *copy = nullptr;
        ASSERT_EQ(inst_create(t.rc, &field, 20, &source), 0u);
        ASSERT_EQ(inst_set_escape(t.rc, source, 4, "<page>", 1), 0u);
        ASSERT_EQ(inst_set_escape(t.rc, source, 5, "</page>", 2), 0u);
        source->links[0] = static_cast<char *>(t.rc->ca->allocate(t.rc->ca, 4));
        std::strcpy(source->links[0], "tag");
        ASSERT_EQ(inst_copy_one(t.rc, source, &copy), 0u);
        ASSERT_NE(copy->escapes[4], nullptr);
        EXPECT_NE(copy->escapes[4], source->escapes[4]);
        EXPECT_STREQ(copy->escapes[5], "</page>");
        EXPECT_EQ(copy->escape_types[5], 2);
        EXPECT_EQ(copy->links[0], nullptr);
        inst_release_one(t.rc, source_first ? source : copy);
        inst_release_one(t.rc, source_first ? copy : source);
    }
}

TEST(Instances, TreesMirrorObjectsAndShareTheGroupStateByCount)
{
    Instances t;
    fmt_lobj a{}, b{}, repeating{}, frame{};
    a.kind = LOBJ_FIELD;
    b.kind = LOBJ_TEXT;
    std::vector<fmt_lobj *> children = {&a, &b};
    frame.kind = LOBJ_FRAME;
    frame.children = children.data();
    frame.child_count = 2;
    repeating.kind = LOBJ_REPEATING_FRAME;
    fmt_instance *tree = nullptr, *frep = nullptr;
    ASSERT_EQ(inst_create(t.rc, &frame, 20, &tree), 0u);
    ASSERT_NE(tree->body, nullptr);
    EXPECT_EQ(tree->body->kind, LOBJ_FIELD);
    ASSERT_NE(tree->body->next, nullptr);
    EXPECT_EQ(tree->body->next->kind, LOBJ_TEXT);
    EXPECT_EQ(tree->body->next->next, nullptr);
    ASSERT_EQ(inst_create(t.rc, &repeating, 20, &frep), 0u);
    ASSERT_EQ(inst_create(t.rc, &frame, 1, &frep->repetitions[0]), 0u);
    fmt_instance *copy = nullptr;
    ASSERT_EQ(inst_copy_all(t.rc, frep, &copy), 0u);
    EXPECT_EQ(copy->group_state, frep->group_state);
    EXPECT_EQ(frep->group_state->count, 2);
    ASSERT_NE(copy->repetitions[0], nullptr);
    EXPECT_NE(copy->repetitions[0]->body, frep->repetitions[0]->body);
    inst_release_all(t.rc, copy);
    EXPECT_EQ(frep->group_state->count, 1);
    inst_release_all(t.rc, frep);
    inst_release_all(t.rc, tree);
}

// Resetting a repeating frame's tree keeps its repetitions and starts their texts again;
// resetting the frame's instance alone lets them go (a leak or a double free shows under the
// address checker).
TEST(Instances, ATreeResetKeepsRepetitionsAndAFrameResetLetsThemGo)
{
    Instances t;
    fmt_lobj field{}, repeating{};
    field.kind = LOBJ_FIELD;
    std::vector<fmt_lobj *> children = {&field};
    repeating.kind = LOBJ_REPEATING_FRAME;
    repeating.children = children.data();
    repeating.child_count = 1;
    fmt_instance *frame = nullptr;
    ASSERT_EQ(inst_create(t.rc, &repeating, 20, &frame), 0u);
    fmt_instance **tail = &frame->repetitions[0];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(inst_create(t.rc, &repeating, LOBJ_REPETITION, tail), 0u);
        fmt_instance *value = (*tail)->body;
        ASSERT_NE(value, nullptr);
        value->first_fit = 0;
        value->position.offset = 7;
        value->text = static_cast<char *>(t.rc->ca->allocate(t.rc->ca, 4));
        std::strcpy(value->text, "abc");
        (*tail)->state_word = 16;
        tail = &(*tail)->next;
    }
    frame->printer_before = static_cast<char *>(t.rc->ca->allocate(t.rc->ca, 2));
    std::strcpy(frame->printer_before, "P");
    ASSERT_EQ(inst_set_escape(t.rc, frame, 4, "<page>", 1), 0u);
    frame->state_word = 16;
    ASSERT_EQ(inst_reset_tree(t.rc, &repeating, frame, 20), 0u);
    EXPECT_EQ(frame->state_word, 1);
    EXPECT_EQ(frame->mark, 1u);
    EXPECT_EQ(frame->printer_before, nullptr);
    EXPECT_EQ(frame->escape_types[4], 0);
    EXPECT_STREQ(frame->escapes[4], "<page>");
    int count = 0;
    for (fmt_instance *r = frame->repetitions[0]; r; r = r->next, ++count) {
        EXPECT_EQ(r->state_word, 1);
        EXPECT_EQ(r->body->first_fit, 1);
        EXPECT_EQ(r->body->position.offset, 0u);
        EXPECT_EQ(r->body->text, nullptr);
    }
    EXPECT_EQ(count, 2);
    ASSERT_EQ(inst_reset(t.rc, &repeating, frame, 20), 0u);
    EXPECT_EQ(frame->repetitions[0], nullptr);
    EXPECT_EQ(frame->group_state, nullptr);
    inst_release_with_chains(t.rc, frame);
}

} // namespace

TEST(Instances, EscapesAreHandedToTheNextPageOnceAndToTheReport)
{
    Instances t;
    fmt_state state;
    fmt_state_init(&state);
    t.rc->formatter_state = &state;
    fmt_lobj field{};
    field.kind = LOBJ_FIELD;
    fmt_instance *inst = nullptr;
    ASSERT_EQ(inst_create(t.rc, &field, 20, &inst), 0u);
    const std::string full(256, 'e'), longer(300, 'x');
    ASSERT_EQ(inst_set_escape(t.rc, inst, 4, full.c_str(), 1), 0u);
    ASSERT_EQ(inst_set_escape(t.rc, inst, 1, longer.c_str(), 2), 0u);
    ASSERT_EQ(inst_hand_over_escapes(t.rc, inst), 0u);
    char text[ESCAPE_TEXT_SIZE];
    uint8_t type = 9;
    // Nothing after the page was given.
    EXPECT_EQ(fmt_take_page_escape(t.rc, 1, text, &type), 0);
    EXPECT_EQ(type, 0);
    // 256 characters fit the buffer with its terminator; the page takes them once.
    ASSERT_EQ(fmt_take_page_escape(t.rc, 0, text, &type), 1);
    EXPECT_EQ(std::string(text), full);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(fmt_take_page_escape(t.rc, 0, text, &type), 0);
    // A longer text never runs past the report's 257 bytes.
    EXPECT_EQ(std::string(state.after_report_escape), longer.substr(0, 256));
    EXPECT_EQ(state.after_report_escape_type, 2);
    // A later instance's text replaces the pending one in the same buffer.
    ASSERT_EQ(inst_set_escape(t.rc, inst, 4, "<p>", 2), 0u);
    char *buffer = state.page_escapes[0];
    ASSERT_EQ(inst_hand_over_escapes(t.rc, inst), 0u);
    EXPECT_EQ(state.page_escapes[0], buffer);
    ASSERT_EQ(fmt_take_page_escape(t.rc, 0, text, &type), 1);
    EXPECT_STREQ(text, "<p>");
    inst_release_one(t.rc, inst);
    fmt_state_free(t.rc, &state);
    t.rc->formatter_state = nullptr;
}
