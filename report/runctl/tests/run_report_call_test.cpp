// RUN_REPORT: the in-process child run on the caller's connection, its refusals (USERID,
// a child not in batch), the background run's words, and the server run over a stand-in of
// the report client services (without them, 178).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "temporary_folder.h"
#include "test_report.h"

namespace {

std::vector<std::string> g_started;
std::string g_written;

// Serves as the output run of the in-process child. The 3000 it returns without a connection makes
// the whole call fail, so a result of 0 also shows that the child had a database to work on.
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
    // Copies the words into strings, so they can be compared after the starter has returned and
    // whatever becomes of argv.
    g_started.assign(argv, argv + argc);
    return index == 0 ? 0 : 73;
}

// Member order matters: the report path and the run's words are built from the folder, so it comes
// first. Members are destroyed in reverse, so the run ends while the program table it points to
// and the folder with its database still exist.
struct Caller {
    TemporaryFolder dir{"run-report"};
    const run_program_services program{write_output, nullptr, nullptr, nullptr};
    std::string report = dir.file("emp");
    InitRun run;
    // Logs on explicitly, because the tests need an open connection that a child can share and a
    // user name that can be handed on to other processes.
    Caller() : run({"report=" + dir.file("caller"), "userid=scott/tiger@" + dir.file("d.db"), "batch=yes"})
    {
        EXPECT_TRUE(make_test_report(report));
        // An empty database file to log on to: the probe's reports read nothing.
        std::ofstream{dir.file("d.db")};
        EXPECT_EQ(run.ready, 1) << run.joined();
        EXPECT_EQ(fe_logon(run.rc, run.rc->options->userid), 1) << run.joined();
        run.rc->program = &program;
        run_set_service_starter(record_start);
    }
    ~Caller()
    {
        run_set_service_starter(nullptr);
    }
    int32_t call(const std::string &text, int32_t interactive = 0)
    {
        // The builtin takes the address of a writable pointer, so it gets a private copy and a
        // local pointer; the caller's text stays as it was whatever is done to either.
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
    // The child was the current run while it worked, so the caller has to be made current again
    // before the builtin returns.
    EXPECT_EQ(run_current(), c.run.rc);
}

TEST(RunReport, RefusalsOfTheInProcessRun)
{
    Caller c;
    EXPECT_EQ(c.call("report=" + c.report + " batch=yes userid=scott/tiger"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 1434);
    EXPECT_EQ(c.call("report=" + c.report + " batch=no"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 1429);
    // A line that names no report ends with 503.
    EXPECT_EQ(c.call("destype=file"), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 503);
    // A keyword given twice is refused with 159; neither value wins.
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
    // The leading BACKGROUND=yes is not passed on. The started process gets BACKGROUND=No at the
    // end instead, which keeps it from going to the background again, and the quoted desname stays
    // one word with its quotes.
    ASSERT_EQ(c.call("BACKGROUND=yes report=" + c.report + " desname='a b.pdf'"), 0) << c.run.joined();
    ASSERT_EQ(g_started.size(), 4u);
    EXPECT_EQ(g_started[0], "report=" + c.report);
    EXPECT_EQ(g_started[1], "desname='a b.pdf'");
    EXPECT_EQ(g_started[2], "BACKGROUND=No");
    EXPECT_EQ(g_started[3], "USERID=scott/tiger@" + c.dir.file("d.db"));
    // With no starter installed the same request fails with 74.
    run_set_service_starter(nullptr);
    EXPECT_EQ(c.call("background=yes report=" + c.report), 1);
    EXPECT_EQ(c.run.rc->last_message_number, 74);
}

// A report server as the client services show it: it records what it is asked and answers
// with the job id and status the test gives.
struct ServerStandIn {
    std::vector<std::string> calls;
    // The defaults describe a run that succeeds: the connection is accepted and job 7 ends with
    // status 4.
    int32_t job = 7, status = 4, connect_result = 0;
    std::string error_text;
    // Contexts created less contexts ended, so 0 after a run means that nothing was left open.
    int32_t clients = 0;
} g_server;

// The entries are matched by position, so they must keep the order of the structure's members.
// Lambdas without captures convert to plain function pointers, which is why their state lives in
// g_server.
const rsc_client_services kServer = {
    [](run_context *) -> void * {
        ++g_server.clients;
        return &g_server;
    },
    [](void *) { --g_server.clients; },
    [](void *, const char *name, int32_t *slot) {
        g_server.calls.push_back(std::string("connect ") + name);
        *slot = 3;
        // The slot is filled in even when the connection is refused, so the caller has to go by
        // the result and not by the slot.
        return g_server.connect_result;
    },
    [](void *, int32_t slot) { g_server.calls.push_back("disconnect " + std::to_string(slot)); },
    [](void *, int32_t slot, const char *line, int32_t *job) {
        g_server.calls.push_back("async " + std::to_string(slot) + " " + line);
        *job = g_server.job;
        return 0;
    },
    [](void *, int32_t slot, const char *line, int32_t *job, rsc_job_result *result) {
        g_server.calls.push_back("sync " + std::to_string(slot) + " " + line);
        *job = g_server.job;
        result->status = g_server.status;
        // The text is cut to the size of the result's buffer, and passing it through "%s" keeps a
        // percent sign in it from being read as a format.
        std::snprintf(result->error_text, sizeof result->error_text, "%s", g_server.error_text.c_str());
        return 0;
    },
    [](void *, int32_t slot, int32_t job, const char *file) {
        g_server.calls.push_back("output " + std::to_string(slot) + " " + std::to_string(job) + " " + file);
        return 0;
    },
    [](void *, int32_t slot, int32_t job, const char *prefix,
       int32_t (*main_file)(const char *, int32_t, const char *), int32_t (*added_file)(const char *, const char *)) {
        g_server.calls.push_back("listing " + std::to_string(slot) + " " + std::to_string(job));
        // Reports one main file of kind 3 and then two added files through the caller's callbacks,
        // handing the prefix back as it came.
        main_file(prefix, 3, "r.pdf");
        added_file(prefix, "chart1.png");
        added_file(prefix, "chart2.png");
        return 0;
    },
};

TEST(RunReportOnServer, ListingModeWritesTheOutputFilesWithThePathsPrefix)
{
    g_server = ServerStandIn{};
    run_set_client_services(&kServer);
    {
        // The run lives in an inner block so that it ends while the client services are still
        // installed.
        Caller c;
        testing::internal::CaptureStdout();
        EXPECT_EQ(rsc_run_on_server(c.run.rc, "report=r", "srv", 3, "c:\\web\\out\\r.htm", nullptr, 0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "desformat=pdf\ndesname=c:\\web\\out\\r.pdf\naddfile=c:\\web\\out\\chart1.png\n"
                  "addfile=c:\\web\\out\\chart2.png\n");
        EXPECT_EQ(g_server.calls[2], "listing 3 7");
        testing::internal::CaptureStdout();
        EXPECT_EQ(rsc_print_output_file("", 9, "x"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "desname=x\n") << "no format line for another kind";
    }
    // In a double-byte set a character's second byte may be a backslash byte (0x5C in the
    // second byte of 0x95 0x5C): the prefix ends at the last backslash character.
    setenv("USER_NLS_LANG", "AMERICAN_AMERICA.JA16SJIS", 1);
    {
        Caller c;
        testing::internal::CaptureStdout();
        // A search by bytes would stop at the 0x5C inside the two-byte character and leave that
        // character in the prefix. The expected prefix is c:\web\.
        EXPECT_EQ(rsc_run_on_server(c.run.rc, "report=r", "srv", 3, "c:\\web\\\x95\x5C.htm", nullptr, 0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "desformat=pdf\ndesname=c:\\web\\r.pdf\naddfile=c:\\web\\chart1.png\naddfile=c:\\web\\chart2.png\n");
    }
    unsetenv("USER_NLS_LANG");
    run_set_client_services(nullptr);
}

TEST(RunReportOnServer, TheCommandLineWithTheCallersUserAndTheModeItsWordsGive)
{
    g_server = ServerStandIn{};
    run_set_client_services(&kServer);
    {
        Caller c;
        const std::string user = "userid=scott/tiger@" + c.dir.file("d.db");
        ASSERT_EQ(c.call("report=r server=srv"), 0) << c.run.joined();
        ASSERT_EQ(c.call("report=r server=srv background=yes userid=a/b"), 0) << c.run.joined();
        ASSERT_EQ(c.call("report=r server=srv destype=localfile desname=here.pdf"), 0) << c.run.joined();
        // Without a userid the caller's own is appended; a userid in the line is kept and nothing
        // is added. background=yes selects the async call, and destype=localfile fetches the
        // output of job 7 into the desname after the sync call.
        EXPECT_EQ(g_server.calls, (std::vector<std::string>{
                                      "connect srv", "sync 3 report=r server=srv " + user, "disconnect 3",
                                      "connect srv", "async 3 report=r server=srv background=yes userid=a/b",
                                      "disconnect 3", "connect srv",
                                      "sync 3 report=r server=srv destype=localfile desname=here.pdf " + user,
                                      "output 3 7 here.pdf", "disconnect 3"}));
        EXPECT_EQ(g_server.clients, 1) << "one client context for the run";
    }
    EXPECT_EQ(g_server.clients, 0) << "ended with the run";
    run_set_client_services(nullptr);
}

TEST(RunReportOnServer, TheCommandFileJoinsTheLine)
{
    g_server = ServerStandIn{};
    run_set_client_services(&kServer);
    Caller c;
    const std::string file = c.dir.file("cmd.txt");
    // Each carriage return and each line feed turns into one blank, so the CRLF leaves two blanks
    // between the words and the last line feed leaves one at the end.
    std::ofstream(file) << "destype=file\r\ndesname=x.pdf\n";
    ASSERT_EQ(c.call("report=r server=srv userid=a/b cmdfile=" + file), 0) << c.run.joined();
    ASSERT_EQ(g_server.calls.size(), 3u);
    EXPECT_EQ(g_server.calls[1], "sync 3 report=r server=srv userid=a/b cmdfile=" + file + " destype=file  desname=x.pdf ");
    run_set_client_services(nullptr);
}

TEST(RunReportOnServer, JobIdsAndStatusesGiveTheirMessages)
{
    run_set_client_services(&kServer);
    Caller c;
    struct Case {
        int32_t job, status, connect;
        int32_t message;
    } cases[] = {
        {7, 1, 0, 0},    {7, 4, 0, 0},     {-1, 4, 0, 176}, {-3, 4, 0, 159}, {-6, 4, 0, 159}, {-7, 4, 0, 177},
        {0, 4, 0, 177},  {7, 5, 0, 177},   {7, 6, 0, 179},  {7, 2, 0, 180},  {7, 4, 1, 178},
    };
    for (const Case &k : cases) {
        g_server = ServerStandIn{};
        g_server.job = k.job;
        g_server.status = k.status;
        g_server.connect_result = k.connect;
        g_server.error_text = "ORA-00942 no table";
        // One run serves all the cases, so earlier messages are drained to keep the text search
        // below to the current case.
        c.run.drain();
        EXPECT_EQ(c.call("report=r server=srv userid=a/b"), k.message ? 1 : 0) << k.job << " " << k.status;
        // The two successful rows stand first, so their expected 0 is compared before a refusal in
        // the table has set a number.
        EXPECT_EQ(c.run.rc->last_message_number, k.message) << k.job << " " << k.status;
        if (k.status == 5) {
            EXPECT_NE(c.run.joined().find("ORA-00942 no table"), std::string::npos) << c.run.joined();
        }
    }
    run_set_client_services(nullptr);
}

} // namespace
