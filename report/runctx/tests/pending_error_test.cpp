// The pending error and its one-time display by kind, the saved copy of a common-area
// entry, and the run's formatter of common-area entries.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "temporary_folder.h"
#include "k25_messages.h"

namespace {

// A pending error is only a kind and a code until it is reported. For this kind the display puts
// header 3300 first and the text for status 4 on the next line.
TEST(PendingError, ToolkitStatusShowsHeaderAndItsText)
{
    TestRun run;
    err_set_pending(run.rc, ERR_KIND_TOOLKIT, 4);
    err_report_pending(run.rc);
    ASSERT_EQ(run.messages().size(), 1u);
    EXPECT_EQ(run.messages()[0], "KVX-3300: An error occurred in the window toolkit.\nToolkit status 4: bad drawing surface");
    // Showing adds a flag and removes nothing: the error stays set, with its kind, and is merely
    // known to have been displayed.
    EXPECT_EQ(run.rc->pending_flags & (ERR_PENDING_SHOWN | ERR_PENDING_SET),
              static_cast<uint32_t>(ERR_PENDING_SHOWN | ERR_PENDING_SET));
    EXPECT_EQ(run.rc->pending_kind, ERR_KIND_TOOLKIT);
}

// Counts the calls of the window functions, which receive only the run and have no other place to
// record them.
int g_shell_runs = 0;
void shell_leaving_an_error(run_context *rc)
{
    ++g_shell_runs;
    err_set_pending(rc, ERR_KIND_REPORT, 801);
}
// Shows the error before returning, so the error is still set afterwards but already marked as
// shown.
void shell_showing_its_error(run_context *rc)
{
    shell_leaving_an_error(rc);
    err_report_pending(rc);
}

// The interactive main window runs; an error it leaves pending is shown once afterwards, one
// it showed itself is not shown again, and a run without a window shows nothing.
TEST(PendingError, InteractiveMainShowsWhatTheWindowLeftPending)
{
    const std::string shown = "KVX-0801: An object of the layout does not fit on the page.";
    // The cast gives the null pointer the same type as the two functions, without which the
    // element type of the list could not be deduced.
    for (run_shell_fn shell : {shell_leaving_an_error, shell_showing_its_error, static_cast<run_shell_fn>(nullptr)}) {
        // A new run for each pass starts without a pending error or messages from the one before.
        TestRun run;
        run.rc->shell_main = shell;
        g_shell_runs = 0;
        // In the second pass the error has been shown inside the window function, so a display
        // that ignored the shown mark would give two messages.
        run_interactive_main(run.rc);
        EXPECT_EQ(g_shell_runs, shell ? 1 : 0);
        if (shell)
            EXPECT_EQ(run.messages(), std::vector<std::string>{shown});
        else
            EXPECT_TRUE(run.messages().empty());
    }
}

// A report message pending from a common-area entry that its caller left on the stack shows
// the entry's texts: the query manager's database error quotes the statement it ran, with the
// database's own message under it.
TEST(PendingError, AnEntryLeftOnTheStackShowsItsTexts)
{
    // With four texts, the second fills the statement and the fourth goes on the line below; "942"
    // and "14" are not shown. With a single text the statement stays empty and that text still
    // takes the lower line.
    struct Case {
        uint32_t code;
        std::vector<const char *> texts;
        const char *shown;
    } cases[] = {
        {K25_DATABASE_ERROR,
         {"942", "select a from missing", "14", "ZQN-00942: no such table: missing"},
         "KVX-0300: Database error: select a from missing\nZQN-00942: no such table: missing"},
        {K25_DATABASE_ERROR,
         {"ZQN-03114: not connected to the database"},
         "KVX-0300: Database error: \nZQN-03114: not connected to the database"},
    };
    for (const Case &c : cases) {
        TestRun run;
        caxerpush(run.rc->ca, c.code, static_cast<int32_t>(c.texts.size()), c.texts.data());
        // The pending error carries just the code; the texts are found through the entry with the
        // same code pushed one line earlier.
        err_set_pending(run.rc, ERR_KIND_COMMON, c.code);
        err_report_pending(run.rc);
        EXPECT_EQ(run.messages(), std::vector<std::string>{c.shown});
        // Displaying the error also removes its entry from the stack.
        EXPECT_EQ(caxernerrors(run.rc->ca), 0);
    }
}

TEST(PendingError, StoreStatusesMapToTheirMessages)
{
    struct Case {
        int32_t code;
        const char *text;
    } cases[] = {
        {-209, "Object store error."},
        {-999, "Object store: the function is not supported."},
        {-100, "Object store: the end was reached."},
        {-200, "Object store: file error."},
        {-218, "Object store: a unique key of the file is violated."},
        {-401, "Object store: out of memory."},
    };
    for (const Case &c : cases) {
        TestRun run;
        // Store statuses are negative but the pending code is unsigned, so -209 travels as
        // 4294967087 and has to be read back as signed to find its message.
        err_set_pending(run.rc, ERR_KIND_STORE, static_cast<uint32_t>(c.code));
        err_report_pending(run.rc);
        ASSERT_EQ(run.messages().size(), 1u);
        EXPECT_NE(run.messages()[0].find(c.text), std::string::npos) << c.code << ": " << run.messages()[0];
        // A result of 0 means that the header opens the message; the status text may stand
        // anywhere after it.
        EXPECT_EQ(run.messages()[0].find("KVX-3300: An error occurred in the object store."), 0u);
    }
}

TEST(PendingError, FormatterKindChoosesByRange)
{
    // Code 110 gets the general wording although 104 below it and 111 above it have texts of their
    // own, so a single upper limit would not separate known codes from unknown ones.
    struct Case {
        uint32_t code;
        const char *text;
    } cases[] = {{110, "unknown formatter failure"}, {111, "page cannot be started"}, {104, "date cannot be formatted"}};
    for (const Case &c : cases) {
        TestRun run;
        err_set_pending(run.rc, ERR_KIND_5, c.code);
        err_report_pending(run.rc);
        ASSERT_EQ(run.messages().size(), 1u);
        EXPECT_NE(run.messages()[0].find(c.text), std::string::npos) << run.messages()[0];
    }
}

TEST(PendingError, ReportMessageKindJoinsTheSavedLines)
{
    TestRun run;
    // The argument has to be set before the line is saved: message 91 is the one that uses it, and
    // it is stored as finished text.
    err_set_message_arg(run.rc, 0, "DESTYPE", 1);
    err_add_saved_message(run.rc, 91, ERR_KIND_REPORT);
    err_set_pending(run.rc, ERR_KIND_REPORT, 546);
    // The pending message 546 comes first and the saved line follows it, although the line was
    // saved earlier.
    err_report_pending(run.rc);
    ASSERT_EQ(run.messages().size(), 1u);
    EXPECT_EQ(run.messages()[0], "KVX-0546: A parameter value is not valid or a trigger returned FALSE.\n"
                                 "KVX-0091: Value of parameter DESTYPE is not valid.");
    // The saved lines are used up by the display, so a later error does not show them again.
    EXPECT_EQ(run.rc->saved_error.marker, static_cast<uint32_t>(ERR_SAVED_EMPTY));
}

TEST(PendingError, CommonKindUpTo4232IsAReportMessage)
{
    TestRun run;
    // 4232 is still taken as the number of a report message, and the pending kind is changed to
    // match when it is shown.
    err_set_pending(run.rc, ERR_KIND_COMMON, 4232);
    err_report_pending(run.rc);
    EXPECT_EQ(run.messages()[0], "KVX-4232: A recipient is unknown or missing.");
    EXPECT_EQ(run.rc->pending_kind, ERR_KIND_REPORT);
}

TEST(PendingError, CodedCommonErrorIsRenderedThroughTheRunFormatter)
{
    TestRun run;
    const char *name = "/no/such/file";
    // caxidencode joins a facility and a number into one code, here with the file name as the
    // entry's only parameter.
    caxer1push(run.rc->ca, caxidencode("scaba", 6), name);
    err_pending_from_common_area(run.rc);
    // The stack is empty before anything is displayed, so the file name in the message below comes
    // from what the run kept of the entry.
    EXPECT_EQ(caxernerrors(run.rc->ca), 0);
    err_report_pending(run.rc);
    ASSERT_EQ(run.messages().size(), 1u);
    // Facility "sca": message 82, then the entry rendered as report message 101.
    EXPECT_EQ(run.messages()[0].find("KVX-0082: Error in the operating-system layer.\nKVX-0101: File /no/such/file cannot "
                                     "be opened."),
              0u)
        << run.messages()[0];
}

TEST(PendingError, UnknownKindNamesTheReportProgram)
{
    TestRun run;
    // Kind 13 has no display of its own. The result is the fixed message 3301, in which code 7
    // does not appear.
    err_set_pending(run.rc, 13, 7);
    err_report_pending(run.rc);
    EXPECT_EQ(run.messages()[0], "KVX-3301: An unknown error occurred in the report program.");
}

// The message facility is opened once per process, so the run with its own message file
// goes to a fresh process.
void show_with_own_pattern(const std::filesystem::path &dir)
{
    // The folder has to be set before the run is created, since the message file is not opened a
    // second time.
    setenv("QUENDAL_MSG_DIR", dir.c_str(), 1);
    TestRun run;
    // Code 77 fills "%5d" at width five, that is three blanks and 77. The "%s" before it and the
    // "%n" and "%d" after it have to come out unchanged.
    err_set_pending(run.rc, ERR_KIND_9, 77);
    err_report_pending(run.rc);
    const bool ok = run.messages().size() == 1 &&
                    run.messages()[0] == "KVX-3300: Error in the image library.\n%s status    77 %n %d: failure";
    // The child process made its own folder and leaves without running destructors.
    std::filesystem::remove_all(dir);
    // The exit status carries the result to the parent process, which cannot see the messages of
    // this run.
    std::exit(ok ? 0 : 1);
}

TEST(PendingError, HeaderPatternIsNeverAFreePrintfFormat)
{
    // A header pattern with conversions besides the code's: only the first integer
    // conversion is filled, the rest stand as written.
    TemporaryFolder folder("msg-test");
    const std::filesystem::path &dir = folder.path();
    std::filesystem::create_directories(dir / "ym25");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the child reads it. The escape \x20 in the pattern gives the blank before "failure".
    std::ofstream(dir / "ym25" / "k25.msg") << "3300, Error in the $0.\n3314, image library\n"
                                               "3329, %s status %5d %n %d:\\x20\n3500, failure\n";
    // In this style the child starts the test program anew instead of continuing a copy of this
    // process, in which earlier tests may already have opened the message file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(show_with_own_pattern(dir), testing::ExitedWithCode(0), "");
}

TEST(PendingError, FormatterRefusesASmallBuffer)
{
    TestRun run;
    // The entry is built by hand with a code, no parameters and therefore no parameter array.
    ca_error_entry entry{caxidencode("cavaa", 4), 0, nullptr};
    char out[9];
    int32_t truncated = 0;
    // The prefix "KVX-0200: " alone takes ten characters, so nine bytes cannot hold it. The
    // formatter then returns 0 and sets the flag.
    EXPECT_EQ(err_format_common_area_entry(run.rc->ca, &entry, out, 9, &truncated), 0);
    EXPECT_EQ(truncated, 1);
}

TEST(PendingError, FormatterMapsIdentifiersToReportMessages)
{
    TestRun run;
    // Several identifiers may share one report message, as numbers 4 and 19 of "cavaa" do. The
    // facility "qqqqq" is unknown and ends at 3335.
    struct Case {
        const char *facility;
        uint32_t number;
        const char *prefix;
    } cases[] = {
        {"cavaa", 4, "KVX-0200: "}, {"cavaa", 19, "KVX-0200: "}, {"scahm", 2, "KVX-0214: "},
        {"scarf", 1, "KVX-3447: "}, {"scafa", 20, "KVX-0104: "}, {"qqqqq", 1, "KVX-3335: "},
    };
    for (const Case &c : cases) {
        ca_error_entry entry{caxidencode(c.facility, c.number), 0, nullptr};
        char out[512];
        int32_t truncated = 0;
        int32_t n = err_format_common_area_entry(run.rc->ca, &entry, out, sizeof out, &truncated);
        EXPECT_EQ(std::string(out).find(c.prefix), 0u) << c.facility << c.number << ": " << out;
        // The return value is the length written, without the terminator.
        EXPECT_EQ(n, static_cast<int32_t>(std::strlen(out)));
    }
}

// A file that cannot be closed and one that cannot be positioned are told as such, from the
// buffered file views' codes as from the store's failed close.
TEST(PendingError, AFailedCloseAndAFailedSeekAreToldAsSuch)
{
    TestRun run;
    const struct {
        uint32_t number;
        const char *said;
    } cases[] = {{4, "KVX-0103: File cannot be closed."}, {6, "KVX-0105: File cannot be positioned."}};
    for (const auto &c : cases) {
        ca_error_entry entry{caxidencode("scafa", c.number), 0, nullptr};
        char out[512];
        int32_t truncated = 0;
        err_format_common_area_entry(run.rc->ca, &entry, out, sizeof out, &truncated);
        // Only the beginning is compared, so further text after the sentence does not matter.
        EXPECT_EQ(std::string(out).find(c.said), 0u) << out;
    }
}

TEST(PendingError, AnArgumentTheEntryDoesNotCarryLeavesNoMarker)
{
    TestRun run;
    // Message 108 names a file, but this entry has no parameter to supply the name.
    ca_error_entry entry{caxidencode("scaba", 2), 0, nullptr};
    char out[512];
    int32_t truncated = 0;
    err_format_common_area_entry(run.rc->ca, &entry, out, sizeof out, &truncated);
    EXPECT_EQ(std::string(out).find("KVX-0108: File "), 0u) << out;
    // The placeholder has to vanish from the whole text, not just from its first line.
    EXPECT_EQ(std::string(out).find('$'), std::string::npos) << out;
}

TEST(PendingError, JoinStopsBeforeTheTextThatWouldPass1023)
{
    TestRun run;
    // The two texts make 1100 characters, more than the limit of 1023. The second is left out
    // whole and not cut to fit.
    caxer2push(run.rc->ca, 1, std::string(600, 'a').c_str(), std::string(500, 'b').c_str());
    err_capture_stack(run.rc, &run.rc->saved_error);
    // Clearing the stack first shows that the join reads the run's saved copy and not the entry
    // itself.
    caxerclear(run.rc->ca);
    char *joined = err_join_saved_texts(run.rc);
    EXPECT_EQ(std::string(joined), std::string(600, 'a'));
    // The joined text belongs to the caller and is released through the run.
    rmem_free(run.rc, joined);
}

TEST(PendingError, CopyGivesTheDestinationItsOwnTextsAndClearsTheSource)
{
    TestRun run;
    // Both copies start out empty, with no texts and the marker saying so, which is the state the
    // source must return to.
    run_saved_error a{0, 0, nullptr, ERR_SAVED_EMPTY}, b{0, 0, nullptr, ERR_SAVED_EMPTY};
    caxer1push(run.rc->ca, 5, "text");
    err_capture_stack(run.rc, &a);
    a.marker = ERR_SAVED_CAPTURED;
    // The destination comes before the source. The marker set on the source just above moves along
    // with the texts.
    err_copy_saved_stack(run.rc, &b, &a);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.marker, static_cast<uint32_t>(ERR_SAVED_EMPTY));
    ASSERT_EQ(b.count, 1);
    EXPECT_STREQ(b.texts[0], "text");
    EXPECT_EQ(b.marker, static_cast<uint32_t>(ERR_SAVED_CAPTURED));
    // Only the destination holds texts now; the source was emptied by the copy and needs no
    // release.
    err_free_saved_stack(run.rc, &b);
}

} // namespace
