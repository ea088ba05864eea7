// What a run registers below it: the database interrupt handler with the run's interrupt
// check, the core library's fatal-error handler, the status record that swallows console
// output of a run not in batch, and the trace settings record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bridge.h"
#include "core_context.h"
#include "db.h"
#include "run_command.h"
#include "run_fixture.h"
#include "temporary_folder.h"

namespace {

int32_t g_now = 0;
int32_t test_now() { return g_now; }
int test_date(uint8_t date[7])
{
    const uint8_t fixed[7] = {120, 126, 12, 19, 21, 1, 1};
    std::copy(fixed, fixed + 7, date);
    return 0;
}

// The run's clock set by the test, put back afterwards.
struct FixedClock {
    FixedClock()
    {
        const trc_clock clock{test_now, test_date};
        trc_set_clock(&clock);
    }
    ~FixedClock() { trc_set_clock(nullptr); }
};

int32_t g_abort_calls = 0;
int32_t host_abort(void *data, int32_t word)
{
    ++g_abort_calls;
    EXPECT_EQ(word, 0);
    return *static_cast<int32_t *>(data);
}

// A run without the bitmap runtime, logged on to a SQLite file of its own.
struct InterruptedRun {
    TemporaryFolder folder{"run-interrupt"};
    InitRun run{{"report=a", "batch=yes"}, RUN_TYPE_RUNTIME, 0};
    int32_t abort_answer = 7;
    InterruptedRun()
    {
        const std::string connect = "scott/tiger@" + folder.file("i.db");
        upi_logon_area make{};
        upilon(&make, connect.c_str(), -1, nullptr, 0, 0);
        upilof(&make);
        EXPECT_EQ(run.ready, 1) << run.joined();
        EXPECT_EQ(fe_logon(run.rc, connect.c_str()), 1) << run.joined();
        run.rc->host_abort = host_abort;
        run.rc->host_abort_data = &abort_answer;
        g_abort_calls = 0;
    }
    upi_logon_area *lda() { return static_cast<upi_logon_area *>(run.rc->database); }
};

// The run's own logon is the logon table's entry for its connect string: a later logon of
// the same text shares it, the end-of-run actions commit or roll back through the table, and
// the run's logoff takes the entry out.
TEST(RunLogons, TheRunsLogonIsTheLogonTablesAndEndsTheRunsTransactionThroughIt)
{
    InterruptedRun r;
    run_context *rc = r.run.rc;
    const std::string connect = "scott/tiger@" + r.folder.file("i.db");
    upi_logon_area *shared = nullptr;
    int32_t code = 0;
    ASSERT_EQ(dbx_logon(rc, connect.c_str(), &code, &shared), 0u);
    EXPECT_EQ(shared, r.lda());
    // The run's transaction stays open until its end actions: a commit keeps one row, a
    // rollback drops the next.
    int cursor = 0;
    ASSERT_EQ(upiopn(r.lda(), &cursor, -1), 0);
    ASSERT_EQ(upipse(r.lda(), cursor, "create table t (n integer)", -1), 0);
    ASSERT_EQ(upipse(r.lda(), cursor, "insert into t values (1)", -1), 0);
    run_options &o = *rc->options;
    o.onsuccess = 25120;
    run_apply_onsuccess(rc);
    ASSERT_EQ(upipse(r.lda(), cursor, "insert into t values (2)", -1), 0);
    o.onfailure = 25121;
    run_apply_onfailure(rc);
    upicls(r.lda(), cursor);
    EXPECT_EQ(r.run.joined(), "");
    fe_logoff(rc);
    EXPECT_EQ(rc->database, nullptr);
    EXPECT_EQ(dbx_logoff(rc, shared, connect.c_str(), &code), 251u);
    caxerclear(rc->ca);
    // The sqlite3 shell sees what the end actions left.
    EXPECT_EQ(run_command("sqlite3 '" + r.folder.file("i.db") + "' 'select count(*) from t'"), "1\n");
}

TEST(RunInterrupts, AFirstInterruptStopsTheRunAtItsNextCheck)
{
    FixedClock clock;
    g_now = 1000;
    InterruptedRun r;
    run_context *rc = r.run.rc;
    ASSERT_GT(rc->interrupt_registration, 0);
    EXPECT_EQ(rc->cancel_check, run_interrupt_check);
    EXPECT_EQ(run_interrupt_check(rc), 0);
    upi_raise_interrupt();
    EXPECT_EQ(upicom(r.lda()), 0);
    EXPECT_EQ(rc->interrupt_time, 1000);
    EXPECT_EQ(rc->interrupt_state, 2);
    EXPECT_EQ(run_interrupt_check(rc), 99);
    EXPECT_EQ(caxercode(rc->ca), 99u);
    caxerclear(rc->ca);
    EXPECT_EQ(g_abort_calls, 0);
}

TEST(RunInterrupts, ASecondInterruptWithinFifteenSecondsLogsTheRunOffAndAsksTheHost)
{
    struct Case {
        int32_t after;
        bool logged_off;
    } cases[] = {{14000, true}, {15000, true}, {16000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after);
        FixedClock clock;
        g_now = 5000;
        InterruptedRun r;
        run_context *rc = r.run.rc;
        upi_raise_interrupt();
        ASSERT_EQ(upicom(r.lda()), 0);
        g_now = 5000 + c.after;
        upi_raise_interrupt();
        // The interrupt arrives inside this call on the run's own area, which stays the run's:
        // the call and the ones after it find it logged off.
        const int answer = upicom(r.lda());
        if (c.logged_off) {
            EXPECT_EQ(answer, UPI_NOT_CONNECTED);
            EXPECT_EQ(g_abort_calls, 1);
            EXPECT_EQ(rc->connect_string, nullptr);
            EXPECT_EQ(rc->interrupt_registration, 0);
            ASSERT_NE(rc->database, nullptr);
            EXPECT_EQ(upilgn(r.lda()), 0);
            EXPECT_EQ(upirol(r.lda()), UPI_NOT_CONNECTED);
        } else {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(g_abort_calls, 0);
            EXPECT_EQ(rc->interrupt_time, g_now);
            EXPECT_NE(rc->interrupt_registration, 0);
            EXPECT_EQ(upilgn(r.lda()) & 0xFF, 1);
        }
        EXPECT_EQ(run_interrupt_check(rc), 99);
        caxerclear(rc->ca);
    }
}

TEST(RunInterrupts, ARunWithTheBitmapRuntimeRegistersNothing)
{
    InitRun run({"report=a", "batch=yes"});
    ASSERT_EQ(run.ready, 1) << run.joined();
    EXPECT_EQ(run.rc->interrupt_registration, 0);
    EXPECT_EQ(run.rc->cancel_check, nullptr);
}

TEST(RunHandlers, AFatalErrorOfTheCoreLibraryReports612WithTheDatabaseText)
{
    InitRun run({"report=a", "batch=yes"});
    ASSERT_EQ(run.ready, 1) << run.joined();
    ASSERT_NE(run.rc->core_errors, nullptr);
    EXPECT_EQ(core_fatal(run.rc->core_errors, 942), 942);
    const std::string said = run.joined();
    EXPECT_NE(said.find("KVX-0612"), std::string::npos) << said;
    EXPECT_NE(said.find("942"), std::string::npos) << said;
}

TEST(RunHandlers, ConsoleOutputOfARunNotInBatchIsSwallowed)
{
    struct Case {
        std::string batch;
        bool swallowed;
    } cases[] = {{"batch=no", true}, {"batch=yes", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        InitRun run({"report=a", c.batch});
        ASSERT_EQ(run.ready, 1) << run.joined();
        ca_io_attributes io{0x1, nullptr};
        caxioget(run.rc->ca, &io);
        EXPECT_EQ(io.status != nullptr, c.swallowed);
        if (c.swallowed) {
            EXPECT_EQ(io.status, run.rc->null_stream);
            // Nobody is asked: the question answers no without reading the console.
            EXPECT_EQ(caxioconfirm(run.rc->ca, "Go on?"), 0u);
            EXPECT_EQ(caxiomessage(run.rc->ca, "dropped"), 0u);
        }
    }
}

TEST(RunTrace, TheSettingsRecordComesAndGoesWithTheRun)
{
    InitRun run({"report=a", "batch=yes"});
    ASSERT_NE(run.rc->trace, nullptr);
    EXPECT_EQ(run.rc->trace->active, 0);
    EXPECT_EQ(run.rc->trace->file_name, nullptr);
    trc_settings *kept = run.rc->trace;
    EXPECT_EQ(trc_settings_create(run.rc), 0u);
    EXPECT_EQ(run.rc->trace, kept);
    trc_settings_free(run.rc);
    EXPECT_EQ(run.rc->trace, nullptr);
    // Without a record nothing is traced and nothing fails.
    EXPECT_EQ(trc_write_message(run.rc, 32012, "x"), 0u);
    EXPECT_EQ(trc_close(run.rc), 0u);
    EXPECT_FALSE(trc_active(run.rc));
    TemporaryFolder folder{"run-trace"};
    EXPECT_EQ(trc_change_settings(run.rc, folder.file("t.trc").c_str(), TRC_MODE_REPLACE, TRC_OPT_ERR), 0u);
    ASSERT_NE(run.rc->trace, nullptr);
    EXPECT_TRUE(trc_active(run.rc));
}

} // namespace
