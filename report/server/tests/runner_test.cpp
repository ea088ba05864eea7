// The run-control runner in the server's own process: a cancel from the status window while
// a job's long query is being fetched stops the report at its next pump with 99.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "postgres_server.h"
#include "report_run.h"
#include "run_command.h"
#include "runctl.h"
#include "server_runner.h"
#include "temporary_folder.h"

namespace {

int count_lines(const server_state &state, const std::string &what)
{
    int n = 0;
    for (const auto &line : state.log)
        n += line.find(what) != std::string::npos;
    return n;
}

TEST(Runner, CancelDuringALongQueryStopsTheJobAtItsNextPump)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    TemporaryFolder folder("cardovix_runner");
    // A user whose employees are a hundred thousand generated rows.
    const std::string setup = folder.file("setup.sql");
    std::ofstream(setup) << "DROP SCHEMA IF EXISTS cardovix_long CASCADE; DROP ROLE IF EXISTS cardovix_long;\n"
                            "CREATE ROLE cardovix_long LOGIN; CREATE SCHEMA AUTHORIZATION cardovix_long;\n"
                            "CREATE VIEW cardovix_long.dept AS SELECT 10 AS dept_id, 'LONG'::varchar(14) AS name;\n"
                            "CREATE VIEW cardovix_long.emp AS SELECT 10 AS dept_id, 'CLERK'::varchar(9) AS job,\n"
                            "  ('E' || n)::varchar(10) AS name, 1000.00::numeric(8, 2) AS salary,\n"
                            "  null::numeric(8, 2) AS bonus FROM generate_series(1, 100000) n;\n"
                            "GRANT SELECT ON ALL TABLES IN SCHEMA cardovix_long TO cardovix_long;\n";
    const std::string psql = std::string("psql -X -q -t -A -v ON_ERROR_STOP=1 \"") + pg + "\" ";
    int status = -1;
    const std::string out = run_command(psql + "-f '" + setup + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    run_set_output_runner(prt_report_run);

    server_state state;
    srv_state_init(&state);
    srv_use_run_control(&state);
    int pumps = 0, pumps_after_cancel = 0;
    state.message_pump = [&](server_state *s) {
        ++pumps;
        if (s->cancel_request == 2) {
            ++pumps_after_cancel;
            return;
        }
        // The status window's cancel item on the running job.
        if (pumps == 3) {
            srv_select_line(s, 0);
            srv_command(s, SRV_CMD_CANCEL);
        }
    };
    const std::string pdf = folder.file("long.pdf");
    const char *args[] = {"report=" QUENDAL_SOURCE_DIR "/samples/demo.rex",
                          nullptr, "destype=file", "desformat=PDF", nullptr};
    const std::string user = std::string("userid=cardovix_long@pg:") + pg;
    const std::string desname = "desname=" + pdf;
    args[1] = user.c_str();
    args[4] = desname.c_str();
    ASSERT_EQ(srv_run_request(&state, 5, args, false), SRV_HANDLED);
    srv_run_events(&state);

    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(pumps_after_cancel, 0);
    EXPECT_EQ(count_lines(state, "KVX-0099: "), 1);
    EXPECT_EQ(count_lines(state, "Job demo ended"), 1);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.cancel_request, 0);
    EXPECT_NE(access(pdf.c_str(), F_OK), 0);
    srv_state_free(&state);
    run_command(psql + "-c 'DROP SCHEMA cardovix_long CASCADE' -c 'DROP ROLE cardovix_long'");
}

}  // namespace
