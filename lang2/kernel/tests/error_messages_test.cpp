// Error messages: facility records, rendering of the stack, the pattern's prefix and
// not-found form, placeholder substitution, formatting without recording, the writers.
#include "kg_test_host.h"

#include "langsupport.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A message directory with the kernel's own file and a test facility ABC of product TST.
struct MessageFixture : testing::Test {
    TemporaryFolder folder{"narbolt-msg"};
    // Holds the previous value of QUENDAL_MSG_DIR. An empty string stands for "was not set", and
    // TearDown then removes the variable.
    std::string saved;
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    kg_message_facility *abc = nullptr;

    void SetUp() override
    {
        // The value is copied before the setenv below, since getenv's pointer need not outlive a
        // change of the same variable.
        if (const char *dir = std::getenv("QUENDAL_MSG_DIR"))
            saved = dir;
        std::filesystem::create_directories(folder.path() / "narbolt");
        std::filesystem::create_directories(folder.path() / "TST");
        std::filesystem::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/msg/narbolt/ZQN.msg",
                                   folder.path() / "narbolt" / "ZQN.msg");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before kgefaa can look for it. Each line is a number, a comma and the
        // pattern. The doubled backslash in message 13 puts a backslash and an n into the file,
        // not a line break.
        std::ofstream(folder.file("TST/ABC.msg")) << "942, object %s is not known\n"
                                                     "123456, six digits\n"
                                                     "10, second %1!s then first %0!s\n"
                                                     "11, keeps a lone percent at the end %\n"
                                                     "12, %d is no placeholder, %% is one percent\n"
                                                     "13, ends in a newline\\n\n"
                                                     "14, forty characters of message text here\n"
                                                     "600, ABC internal error [%s] [%s]\n";
        setenv("QUENDAL_MSG_DIR", folder.str().c_str(), 1);
        host.make_top();
        abc = kgefaa(ctx, "TST", "ABC", 0, 0, "AMERICAN_AMERICA.US7ASCII", 0, 64, 600, 603);
        ctx->default_facility = abc;
    }
    void TearDown() override
    {
        // Runs while QUENDAL_MSG_DIR still names the test's folder. One test has already released
        // the facilities by itself, so this call must also cope with an empty registry.
        kgefaf(ctx);
        if (saved.empty())
            unsetenv("QUENDAL_MSG_DIR");
        else
            setenv("QUENDAL_MSG_DIR", saved.c_str(), 1);
    }
    std::string rendered(int all = 1, size_t length = 4096)
    {
        // The buffer starts full of question marks, so a terminator that kgebem failed to write
        // would show up at buf[n].
        std::string buf(length, '?');
        size_t n = kgebem(ctx, all, buf.data(), length);
        EXPECT_EQ(buf[n], '\0');
        return buf.substr(0, n);
    }
};

} // namespace

using ErrorMessages = MessageFixture;

TEST_F(ErrorMessages, PrefixNumberAndTextOfEachError)
{
    // A text argument is passed as 1, its length and its pointer. The number is padded to five
    // digits, 942 giving 00942, while the six digits of 123456 below stay whole.
    kgerec1(ctx, abc, 942, 1, 3, "EMP");
    EXPECT_EQ(rendered(), "ABC-00942: object EMP is not known\n");
    kgeces(ctx);
    kgerec0(ctx, abc, 123456);
    EXPECT_EQ(rendered(), "ABC-123456: six digits\n");
}

TEST_F(ErrorMessages, AMissingTextShowsTheArguments)
{
    kgerec2(ctx, abc, 77, 1, 2, "A1", 1, 2, "A2");
    char missing[128];
    ls_msg_not_found_text("TST", "ABC", 77, missing, sizeof missing);
    EXPECT_EQ(rendered(), std::string("ABC-00077: ") + missing + "; arguments: [A1] [A2]\n");
}

TEST_F(ErrorMessages, PlaceholdersAndEscapes)
{
    // Every case gets the arguments x and y. Numbered placeholders count from 0, so %1!s is y and
    // %0!s is x. Patterns without placeholders drop both arguments, and the escaped newline of
    // message 13 does not lead to a second one at the end of the line.
    struct { int32_t code; const char *want; } cases[] = {
        {10, "ABC-00010: second y then first x\n"},
        {11, "ABC-00011: keeps a lone percent at the end %\n"},
        {12, "ABC-00012: %d is no placeholder, % is one percent\n"},
        {13, "ABC-00013: ends in a newline\n"},
    };
    for (auto c : cases) {
        kgeces(ctx);
        kgerec2(ctx, abc, c.code, 1, 1, "x", 1, 1, "y");
        EXPECT_EQ(rendered(), c.want);
    }
}

TEST_F(ErrorMessages, NewestFirstAndOnlyTheNewestWithoutAll)
{
    kgerec1(ctx, abc, 942, 1, 1, "a");
    kgerec1(ctx, abc, 942, 1, 1, "b");
    kgerec1(ctx, abc, 942, 1, 1, "c");
    EXPECT_EQ(rendered(0), "ABC-00942: object c is not known\n");
    EXPECT_EQ(rendered(1), "ABC-00942: object c is not known\nABC-00942: object b is not known\n"
                           "ABC-00942: object a is not known\n");
    // A short buffer ends its last line with a newline in place of the last character.
    EXPECT_EQ(rendered(1, 20), "ABC-00942: object \n");
}

TEST_F(ErrorMessages, WholeTextsSystemRecordsAndInternalErrors)
{
    // A whole text is shown as given, 14 bytes without prefix or number. The system record holds
    // its own code 27 first and the operating system's number 2 second. With a null facility the
    // internal error uses the kernel's ZQN pattern although the default facility is ABC; its
    // number fills the first of eight brackets, and brackets without an argument stay empty.
    kgerem(ctx, abc, 5, "the whole text", 14);
    kg_system_error_record record{27, 2, 0};
    kgersc(ctx, &record);
    kgeric1(ctx, nullptr, 17123, 1, 2, "hi");
    EXPECT_EQ(rendered(), "ZQN-00600: internal error in the kernel, arguments: [17123], [hi], [], [], [], [], [], []\n"
                          "Operating system error 2: No such file or directory\n"
                          "the whole text\n");
}

TEST_F(ErrorMessages, SystemErrorTextsAreTheOperatingSystemsOwn)
{
    for (int number : {2, 13}) {
        kgeces(ctx);
        kg_system_error_record record{27, static_cast<uint32_t>(number), 0};
        kgersc(ctx, &record);
        // The text python3's os.strerror gives for the number.
        std::string command = "python3 -c 'import os; print(os.strerror(" + std::to_string(number) + "))'";
        // Needs python3 on the path: without it the pipe still opens, but fgets reads nothing and
        // the assertion below fails.
        FILE *p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char text[256] = "";
        ASSERT_NE(std::fgets(text, sizeof text, p), nullptr);
        pclose(p);
        // No newline is added to the expected string, because fgets keeps the one that print
        // wrote.
        EXPECT_EQ(rendered(), "Operating system error " + std::to_string(number) + ": " + text);
    }
}

TEST_F(ErrorMessages, FormattingIntoABufferRecordsNothing)
{
    char buf[20];
    // The result is the length without the terminator: an 11 character prefix and 8 characters of
    // text make 19 in a buffer of 20. Unlike kgebem, the cut text gets no closing newline.
    EXPECT_EQ(kgemem0(ctx, buf, sizeof buf, abc, 14), 19u);
    EXPECT_STREQ(buf, "ABC-00014: forty ch");
    char big[100];
    EXPECT_EQ(kgemem1(ctx, big, sizeof big, abc, 942, 1, 4, "DEPT"), 35u);
    EXPECT_STREQ(big, "ABC-00942: object DEPT is not known");
    // An argument marked 0 is a number. No error code is passed: the 600 comes from the facility's
    // registration, and 17001 becomes the first argument.
    EXPECT_EQ(kgemim1(ctx, big, sizeof big, abc, 17001, 0, 5), 41u);
    EXPECT_STREQ(big, "ABC-00600: ABC internal error [17001] [5]");
    EXPECT_EQ(ctx->error.count, 0);
}

TEST_F(ErrorMessages, FacilitiesAreRegisteredOnceAndReleasedToTheDefaults)
{
    // The second registration passes 1 and 2 as its codes, yet the existing record comes back with
    // 600 unchanged.
    kg_message_facility *again = kgefaa(ctx, "TST", "ABC", 0, 0, "AMERICAN_AMERICA.US7ASCII", 0, 0, 1, 2);
    EXPECT_EQ(again, abc);
    EXPECT_EQ(again->internal_code, 600);
    kg_message_facility *other = kgefaa(ctx, "narbolt", "ZQN", 0, 0, "AMERICAN_AMERICA.US7ASCII", 0, 0, 600, 603);
    EXPECT_NE(other, abc);
    EXPECT_EQ(abc->right, other);
    kgerec1(ctx, abc, 942, 1, 3, "EMP");
    kgefaf(ctx);
    EXPECT_EQ(ctx->error.facility_root, nullptr);
    // The fixture's default still points at the record that kgefaf released, so it is cleared
    // before anything is rendered.
    ctx->default_facility = nullptr;
    // Released, the error is told by the kernel's own messages, with its argument.
    EXPECT_EQ(rendered(), "ZQN-00942: table or view does not exist: EMP\n");
}

TEST_F(ErrorMessages, TheWritersSendTheStackToLogAndTrace)
{
    kgerec1(ctx, abc, 942, 1, 3, "EMP");
    kgedes(ctx);
    EXPECT_EQ(host.error_log, "ABC-00942: object EMP is not known\n");
    EXPECT_EQ(host.printed, "ABC-00942: object EMP is not known\n");
    EXPECT_EQ(host.flushes, 1);
    host.printed.clear();
    // The hook returns 12 bytes and writes no terminator, so the caller has to go by the count.
    // Once a name is available, kgedes puts a heading line into the trace.
    host.vector.trace_file_name = [](kg_context *, char *buffer) -> size_t {
        std::memcpy(buffer, "/tmp/run.trc", 12);
        return 12;
    };
    kgedes(ctx);
    EXPECT_EQ(host.printed, "Errors in file /tmp/run.trc:\nABC-00942: object EMP is not known\n");
    host.printed.clear();
    // kgedsa prints the stack without the heading, even with the hook set. The error is still
    // there to print, since neither kgedes call emptied the stack.
    kgedsa(ctx);
    EXPECT_EQ(host.printed, "ABC-00942: object EMP is not known\n");
}

TEST(MessageSubstitution, LimitsAndMeasuring)
{
    const char *args[] = {"abcdef", "XY"};
    const size_t lengths[] = {6, 2};
    char out[16];
    const char pattern[] = "[%s|%s|%s]";
    // With a limit of 0 the call measures: 4 pattern characters plus 6 and 2 of arguments make 12,
    // the third %s having no argument and adding nothing. With a limit of 4, further down, the
    // result is the 4 bytes written.
    EXPECT_EQ(kge_substitute(pattern, sizeof pattern - 1, args, lengths, 2, out, 0, nullptr, nullptr), 12u);
    EXPECT_EQ(kge_substitute(pattern, sizeof pattern - 1, args, lengths, 2, out, sizeof out, nullptr, nullptr), 12u);
    EXPECT_EQ(std::string(out, 12), "[abcdef|XY|]");
    EXPECT_EQ(kge_substitute(pattern, sizeof pattern - 1, args, lengths, 2, out, 4, nullptr, nullptr), 4u);
    EXPECT_EQ(std::string(out, 4), "[abc");
    // Backslash t, N and 0 become a tab, a newline and a zero byte; an unknown escape loses its
    // backslash, and a lone one at the end stays. The zero byte is why the comparison below gives
    // an explicit length.
    const char escapes[] = "a\\tb\\Nc\\0d\\q\\";
    EXPECT_EQ(kge_substitute(escapes, sizeof escapes - 1, args, lengths, 2, out, sizeof out, nullptr, nullptr), 9u);
    EXPECT_EQ(std::string(out, 9), std::string("a\tb\nc\0dq\\", 9));
}
