// The trace file: option defaults, batching of 160 lines, replace mode, time stamps on
// event lines only, fetched rows with values at column 51, the timing statistics, and no
// password in any trace.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "temporary_folder.h"

namespace {

// The time in milliseconds that the fake clock reports. It is shared by all tests and not reset by
// the fixture, so a test that measures time sets it before trc_start.
int32_t g_now = 0;
int32_t fake_now() { return g_now; }
// A fixed date in the seven-byte form that core_date_to_text reads; the time stamp test expects it
// to print as 09:05:07.
int fake_date(uint8_t date[7])
{
    const uint8_t at_09_05_07[7] = {120, 126, 12, 19, 10, 6, 8};
    std::memcpy(date, at_09_05_07, 7);
    return 0;
}

// Connects one run to its own options, a file in a temporary folder and the fake clock. The run
// holds a plain pointer to options, so a test can change a field right up to trc_start.
struct Trace {
    TemporaryFolder folder{"trace-test"};
    std::filesystem::path dir = folder.path();
    TestRun run{1};
    run_options options{};
    std::string file;
    Trace()
    {
        file = (dir / "run.trc").string();
        options.copies = -1;
        run.rc->options = &options;
        run.rc->connect_string = "scott/tiger@orders";
        // A local variable is enough here, because trc_set_clock copies the structure.
        trc_clock clock{fake_now, fake_date};
        trc_set_clock(&clock);
    }
    ~Trace()
    {
        // The clock is global to the trace code; without this, later tests in the same process
        // would go on with the fake one.
        trc_set_clock(nullptr);
    }
    // A file that cannot be opened reads as an empty string. A check that some text is absent
    // therefore proves something only together with a check that other text is present.
    std::string contents(const std::string &name = "") const
    {
        std::ifstream in(name.empty() ? file : name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Blank lines inside the file are kept as empty strings, while the newline ending the last
    // line adds no extra entry, so the size equals the number of lines written.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::stringstream s(contents());
        for (std::string line; std::getline(s, line);)
            out.push_back(line);
        return out;
    }
};

TEST(Trace, WithoutOptionWordsEverythingIsTraced)
{
    Trace t;
    t.options.tracefile = t.file.c_str();
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    EXPECT_EQ(t.run.rc->trace->options, TRC_OPT_ALL);
    // No tracemode was given, and any word other than the one for replacing leads to append mode.
    EXPECT_EQ(t.run.rc->trace->mode, TRC_MODE_APPEND);
    trc_close(t.run.rc);
    // Closing also drops the option bits, so the next start does not inherit them.
    EXPECT_EQ(t.run.rc->trace->options, 0);
}

TEST(Trace, OneOptionWordTracesOnlyThatBitPlusErrfileAndProfile)
{
    Trace t;
    ca_list *words = calpcreate(t.run.rc->ca, 0, nullptr);
    // The word is in lower case on purpose, since option words are compared without regard to
    // case. The list holds the address of the literal, not a copy made here.
    calpinsert(t.run.rc->ca, words, -2, reinterpret_cast<uintptr_t>("trace_sql"));
    t.options.tracefile = t.file.c_str();
    t.options.traceopts = words;
    // With a trace file present, errfile does not choose the output file; it just adds the error
    // bit to what the words selected.
    t.options.errfile = "errors.log";
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    EXPECT_EQ(t.run.rc->trace->options, TRC_OPT_SQL | TRC_OPT_ERR);
    trc_close(t.run.rc);
    calpdestroy(t.run.rc->ca, words);
}

TEST(Trace, UnknownOptionWordStopsTracingWith716)
{
    Trace t;
    ca_list *words = calpcreate(t.run.rc->ca, 0, nullptr);
    calpinsert(t.run.rc->ca, words, -2, reinterpret_cast<uintptr_t>("TRACE_NONE"));
    t.options.tracefile = t.file.c_str();
    t.options.traceopts = words;
    // The result is the message number itself. trc_start has already switched tracing on when it
    // reads the words, so the check below makes sure that it was switched off again.
    EXPECT_EQ(trc_start(t.run.rc), 716u);
    EXPECT_EQ(t.run.rc->trace->active, 0);
    ASSERT_EQ(t.run.messages().size(), 1u);
    EXPECT_EQ(t.run.messages()[0], "KVX-0716: TRACE_NONE is not a trace option.");
    calpdestroy(t.run.rc->ca, words);
}

TEST(Trace, HeaderNamesReportDatabaseAndUserButNeverThePassword)
{
    Trace t;
    t.options.tracefile = t.file.c_str();
    t.options.report = "emp.rdf";
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    // The logon goes to the same user and database as the header written by trc_start, so this
    // call must add nothing.
    trc_write_logon_header(t.run.rc);
    trc_close(t.run.rc);
    const std::vector<std::string> lines = t.lines();
    // Stops the test before lines that do not exist are indexed.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Report run trace");
    EXPECT_EQ(lines[1], "Report: emp.rdf");
    EXPECT_EQ(lines[2], "Database: orders");
    EXPECT_EQ(lines[3], "User: scott");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(t.contents().find("tiger"), std::string::npos);
}

TEST(Trace, The161stLineFlushesTheFirst160)
{
    Trace t;
    ca_list *words = calpcreate(t.run.rc->ca, 0, nullptr);
    // A single word leaves timing off, so closing writes no statistics and the line counts below
    // are exact.
    calpinsert(t.run.rc->ca, words, -2, reinterpret_cast<uintptr_t>("TRACE_APP"));
    t.options.traceopts = words;
    t.options.tracefile = t.file.c_str();
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    // The header left 5 lines pending; fill up to 160.
    while (t.run.rc->trace->pending_count < TRC_PENDING_MAX)
        trc_write_message(t.run.rc, 32000, "x");
    // With 5 header lines and 155 messages the buffer is exactly full, yet nothing has been
    // written: the flush happens when a line finds no room, not when the last place is taken.
    EXPECT_FALSE(std::filesystem::exists(t.file));
    trc_write_message(t.run.rc, 32000, "last");
    EXPECT_EQ(t.lines().size(), 160u);
    // The line that caused the flush is stored after it, so it is the one still waiting. Closing
    // brings the file to 161 lines.
    EXPECT_EQ(t.run.rc->trace->pending_count, 1);
    trc_close(t.run.rc);
    EXPECT_EQ(t.lines().size(), 161u);
    calpdestroy(t.run.rc->ca, words);
}

TEST(Trace, ReplaceModeTruncatesAtTheFirstFlushOnly)
{
    Trace t;
    {
        std::ofstream old(t.file);
        old << "old contents\n";
    }
    // The block above closed the old file, so its text is really on disk when tracing begins.
    t.options.tracefile = t.file.c_str();
    t.options.tracemode = "TRACE_REPLACE";
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    EXPECT_EQ(t.run.rc->trace->mode, TRC_MODE_REPLACE);
    // This first flush empties the file and writes the header. The second one, made by trc_close,
    // must append, or the header would no longer stand at position 0.
    trc_flush_buffer(t.run.rc);
    trc_write_message(t.run.rc, 32000, " again");
    trc_close(t.run.rc);
    const std::string text = t.contents();
    EXPECT_EQ(text.find("old contents"), std::string::npos);
    EXPECT_EQ(text.find("Report run trace\n"), 0u);
    EXPECT_NE(text.find("Report run trace again\n"), std::string::npos);
}

TEST(Trace, AppendModeKeepsWhatTheFileHeld)
{
    Trace t;
    {
        std::ofstream old(t.file);
        old << "old contents\n";
    }
    t.options.tracefile = t.file.c_str();
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    trc_close(t.run.rc);
    // The header has to follow the old text directly, with the old text still at the very start of
    // the file.
    EXPECT_EQ(t.contents().find("old contents\nReport run trace\n"), 0u);
}

TEST(Trace, TimeStampsStandOnEventLinesNotOnHeaderLines)
{
    Trace t;
    ca_list *words = calpcreate(t.run.rc->ca, 0, nullptr);
    calpinsert(t.run.rc->ca, words, -2, reinterpret_cast<uintptr_t>("TRACE_TMS"));
    calpinsert(t.run.rc->ca, words, -2, reinterpret_cast<uintptr_t>("TRACE_APP"));
    t.options.tracefile = t.file.c_str();
    t.options.traceopts = words;
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    fmt_object frame{0, "M_EMP"};
    trc_write_event(t.run.rc, &frame, 0, TRC_ENTER);
    trc_write_event(t.run.rc, &frame, 0, TRC_LEAVE);
    // One leave more than there were enters. The depth must stay at 0, because a negative depth
    // could not be used as a number of indent marks.
    trc_write_event(t.run.rc, &frame, 0, TRC_LEAVE);
    EXPECT_EQ(t.run.rc->trace->depth, 0);
    trc_write_message(t.run.rc, 32013, "a message");
    trc_close(t.run.rc);
    const std::vector<std::string> lines = t.lines();
    // Five header lines, three events and one message.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Report run trace");
    EXPECT_EQ(lines[2], "Database: orders");
    // The single dot is the indent for depth 1: entering raises the depth before the line is
    // built. Leaving lowers it first, so the next line has no dot.
    EXPECT_EQ(lines[5], "09:05:07  APP .enter frame M_EMP");
    EXPECT_EQ(lines[6], "09:05:07  APP leave frame M_EMP");
    EXPECT_EQ(lines[8], "09:05:07  ERR  a message");
    calpdestroy(t.run.rc->ca, words);
}

TEST(Trace, RowLinesPutTheValueAtColumn51)
{
    Trace t;
    ca_list *words = calpcreate(t.run.rc->ca, 0, nullptr);
    calpinsert(t.run.rc->ca, words, -2, reinterpret_cast<uintptr_t>("TRACE_SQL"));
    t.options.traceopts = words;
    t.options.tracefile = t.file.c_str();
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    // Longer than the 28 characters that fit between the 22 leading blanks and column 51, so the
    // name must lose its last two.
    const std::string long_name(30, 'N');
    trc_row_column columns[] = {{"ENAME", "KING"}, {"COMM", nullptr}, {long_name.c_str(), "7"}};
    trc_statement statement{"select ename, comm from emp", 3, columns, 0, {}, 0};
    rt_query query{"Q_EMP", &statement, 1, 0};
    ASSERT_EQ(trc_write_row(t.run.rc, &query), 0u);
    trc_close(t.run.rc);
    const std::vector<std::string> lines = t.lines();
    // Five header lines, the statement, two heading lines and three columns make 11.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], "SQL  select ename, comm from emp");
    // 22 blanks, 5 letters and 23 blanks make 50 characters, so KING begins at the 51st.
    EXPECT_EQ(lines[8], std::string(22, ' ') + "ENAME" + std::string(23, ' ') + "KING");
    EXPECT_EQ(lines[9].substr(50), "NULL");
    EXPECT_EQ(lines[10], std::string(22, ' ') + std::string(28, 'N') + "7");
    calpdestroy(t.run.rc->ca, words);
}

TEST(Trace, RowWithoutStatementPushesAnError)
{
    Trace t;
    t.options.tracefile = t.file.c_str();
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    rt_query query{"Q", nullptr, 0, 0};
    // The code is both pushed on the error stack and returned, and the trace stays usable, so it
    // can be closed normally.
    EXPECT_EQ(trc_write_row(t.run.rc, &query), caxidencode("cavaa", 21));
    trc_close(t.run.rc);
}

TEST(Trace, OptionEnabledAnswersOnceThenNot)
{
    Trace t;
    t.options.tracefile = t.file.c_str();
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    // Asking clears the error bit, so the second call gets 0 although tracing is still active.
    EXPECT_EQ(trc_option_enabled(t.run.rc), 1);
    EXPECT_EQ(trc_option_enabled(t.run.rc), 0);
    trc_close(t.run.rc);
}

TEST(Trace, FileThatCannotBeOpenedEndsTracingWith719)
{
    Trace t;
    const std::string bad = (t.dir / "no" / "such" / "dir.trc").string();
    t.options.tracefile = bad.c_str();
    // Starting succeeds with an unusable name, because the header is just collected in memory. The
    // file is first opened by the flush below.
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    trc_flush_buffer(t.run.rc);
    EXPECT_EQ(t.run.rc->trace->active, 0);
    ASSERT_FALSE(t.run.messages().empty());
    EXPECT_EQ(t.run.messages().back(), "KVX-0719: Trace file " + bad + " cannot be opened; tracing stops.");
}

TEST(Trace, TimingStatisticsShowSecondsAndShares)
{
    Trace t;
    const std::string profile = (t.dir / "profile.txt").string();
    // With neither trace file nor error file, the profile file receives the header lines as well
    // as the statistics.
    t.options.profile = profile.c_str();
    g_now = 1000;
    ASSERT_EQ(trc_start(t.run.rc), 0u);
    EXPECT_EQ(t.run.rc->trace->options, TRC_OPT_PRF);
    trc_statement statement{"select 1 from dual", 0, nullptr, 0, {}, 0};
    statement.operation_times[0] = 200;
    statement.operation_times[3] = 5;
    statement.further_time = 100;
    rt_query query{"Q", &statement, 1, 0};
    t.run.rc->formatter_queries = calpcreate(t.run.rc->ca, 0, nullptr);
    calpinsert(t.run.rc->ca, t.run.rc->formatter_queries, -2, reinterpret_cast<uintptr_t>(&query));
    // Timing reset the statement counters when it started; the run fills them again.
    trc_start_timing(t.run.rc);
    EXPECT_EQ(statement.timing_switch, 1);
    statement.operation_times[0] = 200;
    statement.operation_times[3] = 5;
    statement.further_time = 100;
    // Elapsed is 1234 ms. The database share is 200 + 5 + 100 = 305 ms, which leaves 929 ms for
    // the report.
    g_now = 1000 + 1234;
    trc_close(t.run.rc);
    calpdestroy(t.run.rc->ca, t.run.rc->formatter_queries);
    // The list has just been destroyed; the run must not keep a pointer to it.
    t.run.rc->formatter_queries = nullptr;
    const std::string text = t.contents(profile);
    EXPECT_NE(text.find("Total elapsed time       1.23 seconds"), std::string::npos) << text;
    // Shares are cut, not rounded: 92900 / 1234 is 75 remainder 350, and 35000 / 1234 is 28. The
    // two shares therefore add up to 99.99, not 100.
    EXPECT_NE(text.find("Report time       0.92 seconds (75.28% of the elapsed time)"), std::string::npos) << text;
    EXPECT_NE(text.find("Database time       0.30 seconds (24.71% of the elapsed time)"), std::string::npos) << text;
    EXPECT_NE(text.find("Statement time       0.20 seconds"), std::string::npos) << text;
    EXPECT_NE(text.find("Processor time N/A"), std::string::npos) << text;
}

TEST(Trace, HundredthsAlwaysPrintAsTwoDigits)
{
    // Both times have 5 ms beyond the full second, which is 0 hundredths after cutting. The
    // width-2 format prints that as a blank and a 0, which must appear as 00.
    for (int32_t elapsed : {5, 1005}) {
        Trace t;
        const std::string profile = (t.dir / "p.txt").string();
        t.options.profile = profile.c_str();
        g_now = 0;
        ASSERT_EQ(trc_start(t.run.rc), 0u);
        g_now = elapsed;
        trc_close(t.run.rc);
        const std::string expect = elapsed == 5 ? "      0.00 seconds" : "      1.00 seconds";
        EXPECT_NE(t.contents(profile).find("Total elapsed time " + expect), std::string::npos) << t.contents(profile);
    }
}

} // namespace
