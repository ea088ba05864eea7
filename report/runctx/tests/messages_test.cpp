// Messages: lookup by number, argument substitution and clearing, the output format and
// delivery to hook, last-message slot, message list and standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_context.h"
#include "k25_messages.h"

namespace {

// Owns one run context. The type decides where reported messages go: the tests below use 2 for
// console output, 5 for the last-message slot and 7 for the hook together with the list.
struct TestRun {
    run_context *rc;
    explicit TestRun(int type = 2) : rc(run_context_create(type)) {}
    ~TestRun() { run_context_destroy(rc); }
    // The size goes in as the buffer's capacity and comes back as the text's length without the
    // terminator, which is checked on each call.
    std::string format(int32_t number, const char *append = nullptr, int prefix = 1)
    {
        char buffer[512];
        int32_t size = sizeof buffer;
        err_format_message(rc, number, append, prefix, buffer, &size);
        EXPECT_EQ(size, static_cast<int32_t>(std::string(buffer).size()));
        return buffer;
    }
};

// The hook is a plain function without a user pointer, so what it receives has to be kept in a
// global.
std::vector<std::string> g_hooked;
void hook(run_context *, const char *text) { g_hooked.push_back(text); }

TEST(RunMessages, TextsComeFromTheReportFacilityFile)
{
    TestRun run;
    ASSERT_NE(run.rc, nullptr);
    EXPECT_STREQ(msg_text(run.rc, 10200), "DESTYPE");
    EXPECT_STREQ(msg_text(run.rc, 32461), "TRACE_ERR");
    // An unknown number yields an empty text and not a null pointer, so callers can use the result
    // as a string directly.
    EXPECT_STREQ(msg_text(run.rc, 99999), "");
}

// Run control and the output runs tell destinations and orientations apart by these
// numbers: 22049 the engine's local file, 22059 its cache, 22057 landscape, 22058 portrait.
TEST(RunMessages, DestinationAndOrientationWordsMatchTheirNumbers)
{
    TestRun run;
    const std::pair<int32_t, const char *> words[] = {{22049, "LocalFile"}, {22059, "Cache"},
                                                      {22052, "File"},      {22054, "Sysout"},
                                                      {22057, "Landscape"}, {22058, "Portrait"}};
    for (const auto &[number, word] : words)
        EXPECT_STREQ(msg_text(run.rc, number), word) << number;
}

TEST(RunMessages, FormatIsNumberedAndSubstitutesEachPlaceholder)
{
    TestRun run;
    err_set_message_arg(run.rc, 0, "EMPNO", 1);
    // The number is padded to four digits, so 91 appears as 0091.
    EXPECT_EQ(run.format(K25_VALUE_OF_PARAMETER_IS_NOT_VALID), "KVX-0091: Value of parameter EMPNO is not valid.");
    // The arguments served exactly one message: the placeholder now stands for nothing.
    EXPECT_EQ(run.format(K25_VALUE_OF_PARAMETER_IS_NOT_VALID), "KVX-0091: Value of parameter  is not valid.");
}

TEST(RunMessages, FixedTextsOfTheFacilityItself)
{
    TestRun run;
    EXPECT_EQ(run.format(K25_UNABLE_TO_INITIALIZE_MESSAGE_SUBSYSTEM),
              "KVX-0001: Unable to initialize message subsystem.");
    EXPECT_EQ(run.format(K25_UNABLE_TO_RETRIEVE_STRING_FROM_MESSAGE),
              "KVX-0002: Unable to retrieve string from message file.");
}

TEST(RunMessages, MessageZeroShowsTheAppendedTextAlone)
{
    TestRun run;
    // Number 0 stands for no catalogue text: the appended text comes first, with no newline before
    // it.
    EXPECT_EQ(run.format(0, "only this", 0), "only this");
}

TEST(RunMessages, AppendedTextFollowsANewlineAndIsSubstitutedToo)
{
    TestRun run;
    err_set_message_arg(run.rc, 0, "A", 1);
    err_set_message_arg(run.rc, 1, "B", 0);
    // Both parts draw on the same slots, so $1 in the appended text gives "B" again. The slots may
    // therefore be cleared only after the whole text is built.
    EXPECT_EQ(run.format(K25_VALUE_MUST_LIE_BETWEEN_AND, "see $1"), "KVX-0630: Value must lie between A and B.\nsee B");
}

TEST(RunMessages, DollarBeforeALetterStaysAndNullSlotsVanish)
{
    TestRun run;
    // "$x" is no placeholder and is copied as it stands. "$5" names an empty slot and is removed,
    // which leaves "a$xb" followed by "c".
    EXPECT_EQ(run.format(0, "a$xb$5c", 0), "a$xbc");
}

TEST(RunMessages, UnknownNumberGivesThePrefixAlone)
{
    TestRun run;
    EXPECT_EQ(run.format(9999), "KVX-9999: ");
}

TEST(RunMessages, TemplateIsCutAt511Characters)
{
    TestRun run;
    std::string longer(700, 'x');
    // The 700 characters are cut to 511, which together with the terminator just fills the
    // 512-byte buffer of the helper.
    EXPECT_EQ(run.format(0, longer.c_str(), 0).size(), 511u);
}

TEST(RunMessages, OwnedCopiesAreReplacedAndBorrowedTextsKept)
{
    TestRun run;
    // The last argument 1 asks for a copy owned by the run, so the second call has to replace the
    // first copy in the same slot.
    err_set_message_arg(run.rc, 3, "first", 1);
    err_set_message_arg(run.rc, 3, "second", 1);
    run_message_args *args = err_message_args(run.rc);
    EXPECT_STREQ(args->slots[3], "second");
    // Ownership is one bit for each slot; slot 3 is the bit with value 8.
    EXPECT_TRUE(args->owned & (1u << 3));
    static const char borrowed[] = "mine";
    err_set_message_arg(run.rc, 3, borrowed, 0);
    // This compares addresses, not characters: with the last argument 0 the slot holds the
    // caller's own pointer.
    EXPECT_EQ(args->slots[3], borrowed);
    // The bit has to be off for a borrowed text, otherwise the run would release memory that
    // belongs to the caller.
    EXPECT_FALSE(args->owned & (1u << 3));
    // A null text empties the slot even when a copy is asked for.
    err_set_message_arg(run.rc, 3, nullptr, 1);
    EXPECT_EQ(args->slots[3], nullptr);
}

TEST(RunMessages, NumberArgumentIsDecimalText)
{
    TestRun run;
    err_set_message_arg_num(run.rc, 0, -42);
    EXPECT_STREQ(err_message_args(run.rc)->slots[0], "-42");
}

TEST(RunMessages, ServerProgramsKeepTheLastMessageAndItsNumber)
{
    TestRun run(5);
    // Console output is switched on to show that type 5 still writes nothing to standard error and
    // keeps the message in the run.
    run.rc->console_output = 1;
    testing::internal::CaptureStderr();
    err_report_message(run.rc, 788, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(run.rc->last_message_number, K25_VALUE_OF_PARAMETER_IS_NOT_IN);
    // No argument was set, so the placeholder is empty and two blanks meet.
    EXPECT_STREQ(run.rc->last_message, "KVX-0788: Value of parameter  is not in its list of values.");
}

TEST(RunMessages, ConsoleOutputIsFramedByNewlines)
{
    TestRun run(2);
    run.rc->console_output = 1;
    testing::internal::CaptureStderr();
    err_report_message(run.rc, 0, "plain");
    // One newline goes before the text, then one ends its line and another adds a blank line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nplain\n\n");
}

TEST(RunMessages, HookTakesPrecedenceAndType7AlsoListsTheMessage)
{
    TestRun run(7);
    // The vector is shared by the whole process, so texts left by an earlier use have to be
    // dropped before counting.
    g_hooked.clear();
    run.rc->message_hook = hook;
    run.rc->hook_active = 1;
    run.rc->message_list = calpcreate(run.rc->ca, 0, nullptr);
    err_report_message(run.rc, 0, "to hook");
    ASSERT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(g_hooked[0], "to hook");
    ASSERT_EQ(calpnitems(run.rc->ca, run.rc->message_list), 1);
    // List items are plain integers; this one holds the address of the message text and is cast
    // back to read it.
    EXPECT_STREQ(reinterpret_cast<const char *>(calpitem(run.rc->ca, run.rc->message_list, 0)), "to hook");
}

TEST(RunMessages, ReportingLeavesThePendingErrorAndErrorStackAlone)
{
    TestRun run(2);
    run.rc->message_list = calpcreate(run.rc->ca, 0, nullptr);
    // A pending error and a stack entry are both put in place before an unrelated message is
    // reported, so the checks can show that reporting 200 disturbs neither.
    err_set_pending(run.rc, ERR_KIND_REPORT, 91);
    caxer0push(run.rc->ca, 0x1234);
    err_report_message(run.rc, 200, nullptr);
    EXPECT_EQ(run.rc->pending_kind, ERR_KIND_REPORT);
    EXPECT_EQ(run.rc->pending_code, 91u);
    // The exact comparison also proves that the pending error was not marked as shown: a different
    // message was displayed.
    EXPECT_EQ(run.rc->pending_flags, static_cast<uint32_t>(ERR_PENDING_SET));
    EXPECT_EQ(caxercode(run.rc->ca), 0x1234u);
    EXPECT_EQ(calpnitems(run.rc->ca, run.rc->message_list), 1);
}

TEST(RunMessages, RangeMessageCarriesBothNumbers)
{
    TestRun run(5);
    // The two numbers fill slots 0 and 1 as decimal text. A run of type 5 is used so that the
    // result can be read from last_message.
    EXPECT_EQ(err_report_630_with_two_numbers(run.rc, 1, 99), 0);
    EXPECT_STREQ(run.rc->last_message, "KVX-0630: Value must lie between 1 and 99.");
}

TEST(RunMessages, TextCopiesInRunMemoryAndInDefinitionHandles)
{
    TestRun run;
    auto *copy = static_cast<char *>(msg_text_copy(run.rc, 22052, 1));
    EXPECT_STREQ(copy, "File");
    // The copy comes from the run's memory, so it is given back through the same run before that
    // is destroyed.
    rmem_free(run.rc, copy);
}

} // namespace
