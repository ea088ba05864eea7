// Error frames: argument slots and counts, raising (code and first four texts) against
// formatting (all texts), routine frames and lists of frames.
#include <gtest/gtest.h>

#include <string>

#include "run_fixture.h"

namespace {

// The run is declared before the frame because members are built in declaration order and
// errfr_create needs run.rc. The destructor body runs before the members are destroyed, so the
// frame is released while its run still exists.
struct Frame {
    TestRun run;
    errfr_frame *frame = errfr_create(run.rc);
    ~Frame() { errfr_destroy(run.rc, frame); }
    // With prefix 1 the result starts with the KVX number, with 0 it holds the message text alone.
    // The size is passed in as the capacity of the buffer.
    std::string format(int prefix = 1)
    {
        char out[1024];
        int32_t size = sizeof out;
        EXPECT_EQ(errfr_format(run.rc, frame, prefix, out, &size), 0u);
        return out;
    }
};

TEST(ErrorFrames, NullFrameIsRefusedWith1760)
{
    TestRun run;
    // The refusal shows up twice: as the return value and as an error on the run's common area,
    // which the next check reads.
    EXPECT_EQ(errfr_set_code(run.rc, nullptr, 5), 1760u);
    EXPECT_EQ(caxercode(run.rc->ca), 1760u);
}

TEST(ErrorFrames, SettingSlotThreeCountsFourAndEmptySlotsVanish)
{
    Frame f;
    errfr_set_code(f.run.rc, f.frame, 13002);
    // The count is the highest slot used plus one, so setting only slot 3 gives 4 while slots 0 to
    // 2 stay null.
    errfr_set_arg_text(f.run.rc, f.frame, 3, "x");
    EXPECT_EQ(f.frame->count, 4);
    EXPECT_EQ(f.frame->texts[0], nullptr);
    // One blank ends the prefix and the other is the template's own, between two placeholders that
    // are both empty. The "x" does not appear, because this message does not name slot 3.
    EXPECT_EQ(f.format(), "KVX-13002:  ");
    // Formatting leaves the frame as it was.
    EXPECT_EQ(f.frame->code, 13002);
}

TEST(ErrorFrames, RaisePushesTheFirstFourButFormatUsesAll)
{
    Frame f;
    errfr_set_code(f.run.rc, f.frame, 13002);
    // Slots 0 to 5 get "a" to "f", two more than a raised entry carries.
    for (int i = 0; i < 6; ++i)
        errfr_set_arg_text(f.run.rc, f.frame, i, std::string(1, static_cast<char>('a' + i)).c_str());
    // Formatting has to come before the raise, which empties the frame. Message 13002 shows slots
    // 0 and 1, hence "a b".
    EXPECT_EQ(f.format(0), "a b");
    EXPECT_EQ(errfr_raise(f.run.rc, f.frame), 13002u);
    ca_error_entry *top = caxerget(f.run.rc->ca, -1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->code, 13002u);
    // This must stop the test on a mismatch, since params[3] is read next and exists only with
    // four parameters.
    ASSERT_EQ(top->nparams, 4);
    EXPECT_STREQ(top->params[3], "d");
    // Raising uses the frame up: code and count return to 0 and the index to -1, so the same frame
    // can be filled again.
    EXPECT_EQ(f.frame->code, 0);
    EXPECT_EQ(f.frame->count, 0);
    EXPECT_EQ(f.frame->index, -1);
}

TEST(ErrorFrames, RaisingAnEmptyFramePushesNothing)
{
    Frame f;
    // With no code set there is nothing to raise, and 0 is returned as for no error.
    EXPECT_EQ(errfr_raise(f.run.rc, f.frame), 0u);
    EXPECT_EQ(caxernerrors(f.run.rc->ca), 0);
}

TEST(ErrorFrames, RoutineFrameWithoutObjectCarriesOneArgument)
{
    Frame f;
    // Without an object the code is 1762, and the only argument joins routine and position with a
    // hyphen: "rxtwff" and 1 give "rxtwff-1".
    EXPECT_EQ(errfr_routine_frame(f.run.rc, f.frame, nullptr, "rxtwff", 0, 1), 1762u);
    ca_error_entry *top = caxerget(f.run.rc->ca, -1);
    ASSERT_EQ(top->nparams, 1);
    EXPECT_STREQ(top->params[0], "rxtwff-1");
}

TEST(ErrorFrames, RoutineFrameForAGroupNamesTheGroup)
{
    Frame f;
    rt_group group{"G_EMP", {0, 0}};
    // An object changes the code to 1761 and adds its name and the word for its kind after the
    // routine text.
    EXPECT_EQ(errfr_routine_frame(f.run.rc, f.frame, &group, "rgnext", ERRFR_KIND_GROUP, 12), 1761u);
    ca_error_entry *top = caxerget(f.run.rc->ca, -1);
    ASSERT_EQ(top->nparams, 3);
    EXPECT_STREQ(top->params[0], "rgnext-12");
    EXPECT_STREQ(top->params[1], "G_EMP");
    EXPECT_STREQ(top->params[2], "group");
}

TEST(ErrorFrames, ValueTypesOutsideTheTableGive12150)
{
    Frame f;
    // Type 14 still has a text of its own, while 15 falls back to the general wording.
    errfr_set_arg_typed(f.run.rc, f.frame, 0, 14);
    errfr_set_arg_typed(f.run.rc, f.frame, 1, 15);
    // The texts name the report package's procedures by their codes.
    EXPECT_STREQ(f.frame->texts[0], "USER_EXIT20");
    EXPECT_STREQ(f.frame->texts[1], "a report package procedure");
}

TEST(ErrorFrames, KindWordsOfFormatterObjects)
{
    Frame f;
    // Types 4 and 19 get the broader words "layout object" and "object" in place of a specific
    // one.
    struct Case {
        int32_t type;
        const char *word;
    } cases[] = {{1, "frame"}, {2, "repeating frame"}, {3, "field"}, {5, "matrix"}, {4, "layout object"},
                 {17, "button"}, {18, "graphics object"}, {19, "object"}};
    for (const Case &c : cases) {
        fmt_object object{c.type, "X"};
        // Each pass writes slot 0 again, so the new word has to replace the previous one. The
        // object's name "X" is not part of the text.
        errfr_set_arg_kind_word(f.run.rc, f.frame, 0, ERRFR_KIND_OBJECT, &object);
        EXPECT_STREQ(f.frame->texts[0], c.word) << c.type;
    }
    // This variant puts the name after the kind word. A null object leaves the name out but keeps
    // the separating blank.
    errfr_set_arg_by_type(f.run.rc, f.frame, 1, ERRFR_KIND_QUERY, nullptr);
    EXPECT_STREQ(f.frame->texts[1], "query ");
}

TEST(ErrorFrames, ProgramUnitWithoutNameUsesTheUnnamedWord)
{
    Frame f;
    rt_program_unit unit{nullptr, 0};
    EXPECT_EQ(errfr_raise_for_program_unit(f.run.rc, f.frame, &unit, 0, 1761), 1761u);
    EXPECT_STREQ(caxerget(f.run.rc->ca, -1)->params[0], "(unnamed program unit)");
}

TEST(ErrorFrames, EmitListShowsAllButTheLastAndRaisesTheLast)
{
    Frame f;
    ca_list *list = calpcreate(f.run.rc->ca, 0, nullptr);
    for (int i = 0; i < 3; ++i) {
        errfr_frame *item = errfr_create(f.run.rc);
        errfr_set_code(f.run.rc, item, 1762);
        errfr_set_arg_text(f.run.rc, item, 0, std::to_string(i).c_str());
        // Frames are stored as integers holding their addresses. Position -2 appends: the texts
        // later come out as 0, 1, 2.
        calpinsert(f.run.rc->ca, list, -2, reinterpret_cast<uintptr_t>(item));
    }
    // Frames 0 and 1 become messages at once, while frame 2 goes to the error stack and supplies
    // the return value, so the caller still has an error to handle.
    EXPECT_EQ(errfr_emit_list(f.run.rc, f.frame, list), 1762u);
    ASSERT_EQ(f.run.messages().size(), 2u);
    EXPECT_EQ(f.run.messages()[0], "KVX-1762: Internal error at 0.");
    EXPECT_EQ(f.run.messages()[1], "KVX-1762: Internal error at 1.");
    EXPECT_STREQ(caxerget(f.run.rc->ca, -1)->params[0], "2");
    EXPECT_EQ(calpnitems(f.run.rc->ca, list), 0);
    // Emitting took the items out of the list but left the list itself, which is released here
    // before the run goes away.
    errfr_free_list(f.run.rc, f.frame, list);
}

} // namespace
