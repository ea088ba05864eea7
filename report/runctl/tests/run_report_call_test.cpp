// RUN_REPORT: the in-process child run on the caller's connection, its refusals (USERID,
// a child not in batch), the background run's words, and the server run without client
// services.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "temporary_folder.h"
#include "test_report.h"

namespace {

std::vector<std::string> g_started;
std::string g_written;

int32_t write_output(run_context *rc, const run_output_request *request)
{
    g_written = request->desname ? request->desname : "";
    // The child works on its caller's connection.
    if (!rc->database)
        return 3000;
    std::ofstream(g_written) << "%PDF-1.4\n";
    return 0;
}

int32_t record_start(run_context *, int32_t index, int32_t argc, char **argv, int32_t)
{
    g_started.assign(argv, argv + argc);
    return index == 0 ? 0 : 73;
}

struct Caller {
    TemporaryFolder dir{"run-report"};
    std::string report = dir.file("emp");
    InitRun run;
    Caller() : run({"report=" + dir.file("caller"), "userid=scott/tiger@" + dir.file("d.db"), "batch=yes"})
    {
        EXPECT_TRUE(make_test_report(report));
        EXPECT_EQ(run.ready, 1) << run.joined();
        EXPECT_EQ(fe_logon(run.rc, run.rc->options->userid), 1) << run.joined();
        run_set_output_runner(write_output);
        run_set_service_starter(record_start);
    }
    ~Caller()
    {
        run_set_output_runner(nullptr);
        run_set_service_starter(nullptr);
    }
    int32_t call(const std::string &text, int32_t interactive = 0)
    {
        std::string copy = text;
        char *line = copy.data();
        return rsvc_run_report_builtin(run.rc, &line, interactive);
    }
};

TEST(RunReport, ChildRunsOnTheCallersConnection)
{
    Caller c;
    const std::string out = c.dir.file("child.pdf");
    ASSERT_EQ(c.call("report=" + c.report + " batch=yes destype=file desname=" + out), 0) << c.run.joined();
    EXPECT_EQ(g_written, out);
    struct stat st{};
    EXPECT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_NE(c.run.rc->database, nullptr);  // still the caller's
    EXPECT_EQ(run_current(), c.run.rc);
}

TEST(RunReport, RefusalsOfTheInProcessRun)
{
    Caller c;
    EXPECT_EQ(c.call("report=" + c.report + " batch=yes userid=scott/tiger"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 1434);
    EXPECT_EQ(c.call("report=" + c.report + " batch=no"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 1429);
    EXPECT_EQ(c.call("destype=file"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 503);
    EXPECT_EQ(c.call("report=" + c.report + " report=b"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 159);
    EXPECT_EQ(c.call("report=" + c.report + " batch=yes server=srv"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 178);
    EXPECT_NE(c.run.joined().find("KVX-1434: RUN_REPORT cannot be given USERID"), std::string::npos);
    EXPECT_NE(c.run.joined().find("KVX-0178: The report server srv cannot be reached."), std::string::npos);
}

TEST(RunReport, BackgroundRunEndsWithBackgroundNoAndTheCallersUser)
{
    Caller c;
    g_started.clear();
    ASSERT_EQ(c.call("BACKGROUND=yes report=" + c.report + " desname='a b.pdf'"), 0) << c.run.joined();
    ASSERT_EQ(g_started.size(), 4u);
    EXPECT_EQ(g_started[0], "report=" + c.report);
    EXPECT_EQ(g_started[1], "desname='a b.pdf'");
    EXPECT_EQ(g_started[2], "BACKGROUND=No");
    EXPECT_EQ(g_started[3], "USERID=scott/tiger@" + c.dir.file("d.db"));
    run_set_service_starter(nullptr);
    EXPECT_EQ(c.call("background=yes report=" + c.report), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 74);
}

} // namespace
