// The runner as a process: exit codes, the run log and standard error, the errors of a
// batch run (missing report, bad or empty userid, unknown keyword, destination checks), the
// success and failure actions on a real database, and the password kept out of process
// listings, the log and the messages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <set>
#include <tuple>
#include <vector>

#include "cmdline_watch.h"
#include "postgres_server.h"
#include "process_end.h"
#include "run_command.h"
#include "run_fixture.h"
#include "temporary_folder.h"
#include "test_report.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

struct Runner {
    TemporaryFolder dir{"brisolt-run"};
    std::string report;
    std::string db;
    Runner()
    {
        report = dir.file("emp");
        EXPECT_TRUE(make_test_report(report));
        db = dir.file("demo.db");
        // The probe's report reads nothing: an empty database file is enough to log on to.
        std::ofstream{db};
    }
    // Runs the probe runner in the folder; standard error comes back in `err`.
    std::string run(const std::string &args, int *status, std::string *err = nullptr,
                    const std::string &environment = "")
    {
        const std::string err_file = dir.file("stderr.txt");
        std::string out = run_command("cd " + dir.str() + " && " + environment + " " + BRISOLT_PROBE + " " + args +
                                          " 2>" + err_file,
                                      status);
        if (err)
            *err = read_file(err_file);
        return out;
    }
    std::string log() { return read_file(dir.file("tarvex.log")); }
};

TEST(Brisolt, RunsTheReportToFileAndLogsCopiesZero)
{
    Runner r;
    int status = -1;
    std::string err;
    r.run("report=" + r.report + " userid=scott/tiger@" + r.db + " destype=file desname=out.pdf desformat=PDF" +
              " batch=yes paramform=no copies=0 P_DEPT=10 tracefile=run.trc",
          &status, &err);
    EXPECT_EQ(status, 0) << err << r.log();
    const std::string trace = read_file(r.dir.file("run.trc"));
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(trace.find("tiger"), std::string::npos) << trace;
    EXPECT_EQ(read_file(r.dir.file("out.pdf")).rfind("%PDF-1.4\n", 0), 0u);
    EXPECT_EQ(r.log(), "KVX-0630: Value must lie between 1 and 9999.\n");
    EXPECT_EQ(err, "");
}

// A traced run's header names the report, the database and the user once, before the
// events: the run's logon to that database repeats no header.
TEST(Brisolt, ATraceBeginsWithOneHeaderNamingTheDatabaseAndTheUser)
{
    Runner r;
    int status = -1;
    std::string err;
    r.run("report=" + r.report + " userid=scott/tiger@" + r.db + " destype=file desname=out.pdf desformat=PDF" +
              " batch=yes paramform=no P_DEPT=10 tracefile=run.trc traceopts=trace_all",
          &status, &err);
    ASSERT_EQ(status, 0) << err << r.log();
    const std::string trace = read_file(r.dir.file("run.trc"));
    std::istringstream in(trace);
    std::vector<std::string> lines;
    for (std::string l; lines.size() < 5 && std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u) << trace;
    EXPECT_EQ(lines[0], "Report run trace");
    EXPECT_EQ(lines[1].rfind("Report: " + r.report, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Database: " + r.db);
    EXPECT_EQ(lines[3], "User: scott");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(trace.find("Report run trace", 1), std::string::npos) << trace;
    EXPECT_EQ(trace.find("tiger"), std::string::npos) << trace;
}

TEST(Brisolt, ErrorsGoToStandardErrorAndTheLogWithExitOne)
{
    Runner r;
    const std::string user = " userid=scott/tiger@" + r.db;
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        // A missing report is named once, as the file the runner looked for.
        {"report=" + r.dir.file("nothere") + user + " batch=yes",
         "KVX-1057: The definition file " + r.dir.file("nothere") + ".rep is missing or cannot be read.\n"},
        {"report=" + r.report + " userid=scott/tiger@" + r.dir.file("no/such/dir.db") + " batch=yes",
         "KVX-0501: Unable to connect to the database: ZQN-12154: SQLite database \"" + r.dir.file("no/such/dir.db") +
             "\" does not exist\n"},
        {"report=" + r.report + " userid=scott/tiger@" + r.dir.file("missing.db") + " batch=yes",
         "KVX-0501: Unable to connect to the database: ZQN-12154: SQLite database \"" + r.dir.file("missing.db") +
             "\" does not exist\n"},
        {"report=" + r.report + " userid= batch=yes",
         "KVX-0501: Unable to connect to the database: the user id is empty; give user/password@database\n"},
        {"report=" + r.report + user + " batch=yes nosuch=1", "KVX-0158: Unknown keyword nosuch.\n"},
        {"report=" + r.report + user + " batch=yes destype=screen",
         "KVX-0549: The destination type cannot be used for this run.\n"},
        {"report=" + r.report + user + " batch=yes pagesize=8.5", "KVX-0155: Value of keyword PAGESIZE is not valid.\n"},
        {user + " batch=yes", "KVX-0503: No report is named.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        std::remove(r.dir.file("tarvex.log").c_str());
        int status = -1;
        std::string err;
        r.run(c.args, &status, &err);
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(r.log().find(c.message), std::string::npos) << r.log();
        EXPECT_EQ(err.find("tiger"), std::string::npos);
        EXPECT_EQ(r.log().find("tiger"), std::string::npos);
    }
    // The missing database was reported, not made.
    EXPECT_NE(access(r.dir.file("missing.db").c_str(), F_OK), 0);
}

// The runner stops at no breakpoint, so it traces none: TRACE_BRK is refused with 718 in the
// log and the run's trace, and the options given beside it trace as asked.
TEST(Brisolt, BreakpointTracingIsRefusedAndTheOtherOptionsStay)
{
    Runner r;
    int status = -1;
    std::string err;
    r.run("report=" + r.report + " userid=scott/tiger@" + r.db + " destype=file desname=out.pdf desformat=PDF" +
              " batch=yes paramform=no P_DEPT=10 tracefile=run.trc 'traceopts=(TRACE_ERR,TRACE_BRK)'",
          &status, &err);
    EXPECT_EQ(status, 0) << err << r.log();
    const std::string refused = "KVX-0718: Trace option TRACE_BRK is not allowed in this program; it is ignored.\n";
    EXPECT_NE(r.log().find(refused), std::string::npos) << r.log();
    const std::string trace = read_file(r.dir.file("run.trc"));
    EXPECT_EQ(trace.rfind("ERR  " + refused, 0), 0u) << trace;
}

// A start that fails exits 1 and says why on standard error: the message file or the
// design-time resources missing, a service row this program does not serve, or a socket
// folder open to others, where the program cannot listen for the suite's calls.
TEST(Brisolt, StartUpFailuresExitOne)
{
    Runner r;
    const std::string run = "report=" + r.report + " userid=scott/tiger@" + r.db + " batch=yes";
    int status = -1;
    std::string err;
    r.run(run, &status, &err, "QUENDAL_MSG_DIR=" + r.dir.file("none") + " QUENDAL_HOME=" + r.dir.file("none"));
    EXPECT_EQ(status, 1);
    // The one line names the file that could not be read.
    EXPECT_EQ(err, "KVX-0001: Unable to initialize message subsystem. The message file " + r.dir.file("none") +
                       "/ym25/k25.msg cannot be read.\n");
    // The language environment's resource file, then the graphics system's, each found along
    // its product's search variable (by default the product home's resources). The home named
    // holds the messages and no resources; every run finds its messages in its home, as the
    // user's does.
    const std::string installed = std::string(QUENDAL_TEST_HOME) + "/resources";
    const std::string home = r.dir.file("home");
    std::filesystem::create_directories(home);
    std::filesystem::copy(std::string(QUENDAL_TEST_HOME) + "/msg", home + "/msg",
                          std::filesystem::copy_options::recursive);
    const std::string unset = "env -u QUENDAL_MSG_DIR -u QUENDAL_HOME -u QDL_de -u QDL_HFK2 -u ZQNDERESDIR ";
    // A file of the graphics system's name that is not its resource file counts as none: a
    // text, and an object store of another kind (a report's), which opens but has no header.
    const std::string text_folder = r.dir.file("hfk-text"), store_folder = r.dir.file("hfk-store");
    ASSERT_EQ(mkdir(text_folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(store_folder.c_str(), 0700), 0);
    std::ofstream(text_folder + "/vgi.res") << "not a resource file\n";
    std::filesystem::copy_file(std::string(QUENDAL_TEST_HOME) + "/guqdoclb.rdf", store_folder + "/vgi.res");
    struct Missing {
        std::string environment, library;
    } missing[] = {
        {"QUENDAL_HOME=" + home, "DE"},
        {"QUENDAL_HOME=" + home + " QDL_de=" + r.dir.str() + " QDL_HFK2=" + installed, "DE"},
        {"QDL_de=" + installed + " QDL_HFK2=" + r.dir.str(), "HFK"},
        {"ZQNDERESDIR=" + installed + " QDL_HFK2=" + r.dir.str(), "HFK"},
        {"QDL_de=" + installed + " QDL_HFK2=" + text_folder, "HFK"},
        {"QDL_de=" + installed + " QDL_HFK2=" + store_folder, "HFK"},
    };
    for (const Missing &m : missing) {
        r.run(run, &status, &err, unset + m.environment);
        EXPECT_EQ(status, 1) << m.environment;
        EXPECT_NE(err.find("KVX-0059: Resources of " + m.library + " could not be found."), std::string::npos)
            << m.environment << ": " << err;
    }
    r.run(run, &status, &err, unset + "QDL_de=" + installed + " QDL_HFK2=" + installed);
    EXPECT_EQ(err.find("KVX-0059"), std::string::npos) << err;
    r.run("zqn_ym20_3tng " + run, &status, &err, unset);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("engine worker"), std::string::npos) << err;
    const std::string sockets = r.dir.file("sockets");
    ASSERT_EQ(mkdir(sockets.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sockets.c_str(), 0755), 0);
    r.run(run, &status, &err, unset + "QUENDAL_NET_DIR=" + sockets);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "brisolt_probe: cannot listen for calls of the suite's programs under the name brisolt_probe in " +
                       sockets + ": the folder is missing, not this user's or open to others.\n");
}

// A message file not in its format is refused at start as a missing one is: an empty file, or
// whichever line is bad: a number given again far from its first line, a line without its comma, a NUL or a byte
// that is not UTF-8 in a text, an escape the format lacks.
TEST(Brisolt, ADamagedMessageFileIsRefusedAtStart)
{
    Runner r;
    const std::string installed = std::string(QUENDAL_TEST_HOME) + "/msg";
    const std::string run = "report=" + r.report + " userid=scott/tiger@" + r.db +
                            " destype=file desname=out.pdf desformat=PDF batch=yes paramform=no P_DEPT=10";
    const std::string text = read_file(installed + "/ym25/k25.msg");
    ASSERT_NE(text.find("\n59, "), std::string::npos);
    auto messages_of = [&](const std::string &name, const std::string &bytes) {
        const std::string dir = r.dir.file(name);
        std::filesystem::copy(installed, dir, std::filesystem::copy_options::recursive);
        std::ofstream(dir + "/ym25/k25.msg", std::ios::binary | std::ios::trunc) << bytes;
        return dir;
    };
    int status = -1;
    std::string err;
    r.run(run, &status, &err, "QUENDAL_MSG_DIR=" + messages_of("as-installed", text));
    EXPECT_EQ(status, 0) << err;
    const std::string damaged[] = {
        "",
        text + "59, Given again.\n",
        text + "7777 No comma.\n",
        text + std::string("7777, a\0b\n", 10),
        text + "7777, not UTF-8 \xff.\n",
        text + "7777, an escape \\q.\n",
    };
    for (size_t i = 0; i < std::size(damaged); ++i) {
        const std::string dir = messages_of("damaged" + std::to_string(i), damaged[i]);
        r.run(run, &status, &err, "QUENDAL_MSG_DIR=" + dir);
        EXPECT_EQ(status, 1) << i;
        EXPECT_EQ(err, "KVX-0001: Unable to initialize message subsystem. The message file " + dir +
                           "/ym25/k25.msg cannot be read.\n")
            << i;
    }
}

TEST(Brisolt, AnUnopenableLogFallsBackToStandardError)
{
    Runner r;
    ASSERT_EQ(mkdir(r.dir.file("tarvex.log").c_str(), 0700), 0);
    int status = -1;
    std::string err;
    r.run("report=" + r.dir.file("nothere") + " userid=scott/tiger@" + r.db + " batch=yes", &status, &err);
    EXPECT_EQ(status, 1);
    // Once as the host's account of the failure, once in place of the log.
    const std::string line = "KVX-1057: The definition file " + r.dir.file("nothere") + ".rep is missing or cannot be read.\n";
    const size_t first = err.find(line);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_NE(err.find(line, first + 1), std::string::npos) << err;
}

// LOGFILE is the converter's: a runner's batch messages are appended to the run log, whatever
// LOGFILE names, and a LOGFILE that cannot be opened changes nothing in the run.
TEST(Brisolt, BatchMessagesGoToTheRunLogWhateverLogfileNames)
{
    struct Case {
        const char *logfile;
        bool folder; // the name is an existing folder
    };
    const Case cases[] = {{"own.log", false}, {"missing/own.log", false}, {"logdir", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logfile);
        Runner r;
        if (c.folder) {
            ASSERT_EQ(mkdir(r.dir.file(c.logfile).c_str(), 0700), 0);
        }
        const std::string line = "KVX-1057: The definition file " + r.dir.file("nothere") +
                                 ".rep is missing or cannot be read.\n";
        for (int run = 1; run <= 2; ++run) {
            int status = -1;
            std::string err;
            r.run("report=" + r.dir.file("nothere") + " userid=scott/tiger@" + r.db + " batch=yes logfile=" +
                      c.logfile,
                  &status, &err, "env -i PATH=/usr/bin:/bin");
            EXPECT_EQ(status, 1) << err;
            EXPECT_NE(err.find(line), std::string::npos) << err;
        }
        EXPECT_EQ(r.log(), line + line);
        struct stat st{};
        if (c.folder)
            EXPECT_TRUE(stat(r.dir.file(c.logfile).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        else
            EXPECT_FALSE(exists(r.dir.file(c.logfile)));
    }
}

TEST(Brisolt, MoreThanSixtyThreeArgumentsAreRefused)
{
    Runner r;
    std::string args = "report=" + r.report + " userid=scott/tiger@" + r.db + " batch=yes";
    for (int i = 4; i < 63; ++i)
        args += " P_DEPT=1";
    int status = -1;
    std::string err;
    r.run(args + " P_X=1", &status, &err);  // 63 arguments: taken (the duplicates then refused)
    EXPECT_EQ(err.find("at most 63"), std::string::npos) << err;
    r.run(args + " P_X=1 P_Y=2", &status, &err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("at most 63 arguments"), std::string::npos) << err;
}

// Runs the probe with the given user id and answers its command line as /proc and ps show it
// while it runs.
static std::pair<std::string, std::string> listed_while_running(Runner &r, const std::string &userid)
{
    const std::string wait = r.dir.file("wait");
    EXPECT_EQ(mkdir(wait.c_str(), 0700), 0);
    const std::string command = "cd " + r.dir.str() + " && PROBE_WAIT=" + wait + " exec " + BRISOLT_PROBE +
                                " report=" + r.report + " userid=" + userid +
                                " batch=yes destype=file desname=o.pdf >/dev/null 2>&1 & echo $!";
    const int pid = std::atoi(run_command(command).c_str());
    EXPECT_GT(pid, 0);
    for (int i = 0; i < 6000 && !exists(wait + "/running"); ++i)
        usleep(10000);
    EXPECT_TRUE(exists(wait + "/running"));
    std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string listing = run_command("ps -eo args");
    std::ofstream(wait + "/release") << "";
    EXPECT_TRUE(wait_for_process_end(pid, 60000)) << "the probe did not end once released";
    std::filesystem::remove_all(wait);
    return {cmdline, listing};
}

TEST(Brisolt, PasswordIsBlankedInTheProcessListing)
{
    Runner r;
    // A password of this test alone: the listing shows every process, other tests' too.
    const std::string secret = "s3cretpw" + std::to_string(getpid());
    auto [cmdline, listing] = listed_while_running(r, "scott/" + secret + "@" + r.db);
    EXPECT_NE(cmdline.find("userid=scott/"), std::string::npos);
    EXPECT_EQ(cmdline.find(secret), std::string::npos);
    EXPECT_NE(listing.find("userid=scott/"), std::string::npos);
    EXPECT_EQ(listing.find(secret), std::string::npos);
    EXPECT_TRUE(exists(r.dir.file("o.pdf")));
    // Without a password nothing is blanked: a "/" in the database's path is no password.
    std::tie(cmdline, listing) = listed_while_running(r, "scott@" + r.db);
    EXPECT_NE(cmdline.find("userid=scott@" + r.db), std::string::npos);
}

// The end actions on PostgreSQL: a row the run's trigger inserted stays after a successful
// run with ONSUCCESS=Commit and is gone after a failed run with ONFAILURE=Rollback.
TEST(Brisolt, SuccessCommitsAndFailureRollsBackOnPostgres)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    Runner r;
    const std::string psql = std::string("psql -X -q -t -A \"") + pg + "\" -c ";
    int status = -1;
    run_command(psql + "'DROP TABLE IF EXISTS brisolt_audit; CREATE TABLE brisolt_audit (n int)'", &status);
    ASSERT_EQ(status, 0);
    const std::string user = std::string(" userid=\"quendal/tiger@pg:") + pg + "\"";
    const std::string sql = "PROBE_SQL='INSERT INTO brisolt_audit VALUES (1)'";
    std::string err;
    r.run("report=" + r.report + user + " batch=yes destype=file desname=a.pdf onsuccess=commit", &status, &err, sql);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(run_command(psql + "'SELECT count(*) FROM brisolt_audit'"), "1\n");
    r.run("report=" + r.report + user + " batch=yes destype=file desname=b.pdf onfailure=rollback", &status, &err,
          sql + " PROBE_FAIL=1");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run_command(psql + "'SELECT count(*) FROM brisolt_audit'"), "1\n");
    run_command(psql + "'DROP TABLE brisolt_audit'");
}

} // namespace

namespace {

// Runs the probe runner in the runner's folder with the arguments exactly as given (no shell
// between), PROBE_PARAM naming P_TEXT; the exit status.
int run_direct(Runner &r, const std::vector<std::string> &args)
{
    std::vector<char *> argv{const_cast<char *>(BRISOLT_PROBE)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(r.dir.str().c_str()) != 0)
            _exit(127);
        setenv("PROBE_PARAM", "P_TEXT", 1);
        freopen("/dev/null", "w", stderr);
        execv(BRISOLT_PROBE, argv.data());
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> folder_names(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

// A parameter's value that holds quotes, blanks, "=" and keywords of the runner reaches the
// report as exactly that value; it adds no keyword, so no file but DESNAME (and the run log)
// is written.
TEST(Brisolt, AParameterValueIsOneValueWhateverItHolds)
{
    const std::string values[] = {"x' desname='y.pdf", "x' tracefile='t.trc' tracemode='trace_replace",
                                  "it's a b", "O'Brien and sons", "a''b", "\"", "a\nb", "x\" cmdfile=\"c",
                                  "(a,b) userid=u/p@x.db", std::string(500, 'v')};
    for (const std::string &v : values) {
        SCOPED_TRACE(v);
        Runner r;
        const std::set<std::string> before = folder_names(r.dir.str());
        const int status = run_direct(r, {"report=" + r.report, "userid=scott/tiger@" + r.db, "destype=file",
                                          "desname=out.pdf", "desformat=PDF", "batch=yes", "paramform=no",
                                          "P_TEXT=" + v});
        EXPECT_EQ(status, 0) << r.log();
        const std::string out = read_file(r.dir.file("out.pdf"));
        EXPECT_NE(out.find("<<" + v + ">>"), std::string::npos) << out;
        std::set<std::string> expected = before;
        expected.insert({"out.pdf", "tarvex.log"});
        std::set<std::string> after = folder_names(r.dir.str());
        after.insert("tarvex.log");
        EXPECT_EQ(after, expected);
    }
}

namespace {

// The probe runner watched with the shared watcher, from the run's folder.
CmdlineWatch watch_run(Runner &r, const std::vector<std::string> &args, const std::vector<std::string> &environment,
                       const std::string &secret)
{
    return watch_cmdline(BRISOLT_PROBE, args, r.dir.str(), environment, secret);
}

// Every file under the folder that holds the text.
std::vector<std::string> files_holding(const std::string &folder, const std::string &text)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && read_file(entry.path().string()).find(text) != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

}  // namespace

// A password in any form of USERID (before the "@", inside a libpq connection text, inside a
// URI) is in no sample of the runner's process listing taken from its start to its end, and
// in no file the run writes (trace, run log, temporary files), whether the run succeeds, its
// logon fails or its statement fails; the trace names the database with the password
// replaced and is readable by its owner only.
TEST(Brisolt, APasswordIsInNoListingAndNoFileInEveryForm)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    std::string host, port, dbname;
    {
        std::istringstream words(pg);
        for (std::string w; words >> w;) {
            if (w.rfind("host=", 0) == 0)
                host = w.substr(5);
            if (w.rfind("port=", 0) == 0)
                port = w.substr(5);
            if (w.rfind("dbname=", 0) == 0)
                dbname = w.substr(7);
        }
    }
    struct Case {
        std::string userid_before, userid_after;  // around the password
        std::string sql;                          // a statement the run makes first
        int status;
    };
    const Case cases[] = {
        {"scott/", "@DB", "", 0},
        {"scott/", "@DB", "select * from no_such_table", 1},
        {"quendal@pg:" + std::string(pg) + " password=", "", "", 0},
        {"quendal@pg:" + std::string(pg) + " password='", "'", "select * from no_such_table", 1},
        {"quendal@postgresql://quendal:", "@/" + dbname + "?host=" + host + "&port=" + port, "", 0},
        {"quendal@pg:host=127.0.0.1 port=1 connect_timeout=2 password=", "", "", 1},
        {"quendal@postgresql://quendal:", "@127.0.0.1:1/none?connect_timeout=2", "", 1},
    };
    int round = 0;
    for (const Case &c : cases) {
        Runner r;
        const std::string secret = "Pw" + std::to_string(++round) + "sEcReT";
        std::string userid = "userid=" + c.userid_before + secret + c.userid_after;
        if (const size_t db = userid.find("@DB"); db != std::string::npos)
            userid.replace(db, 3, "@" + r.db);
        SCOPED_TRACE(userid);
        const std::string tmp = r.dir.file("tmp");
        std::filesystem::create_directory(tmp);
        std::vector<std::string> environment{"TMPDIR=" + tmp, "TARVEX25_TMP=" + tmp};
        if (!c.sql.empty())
            environment.push_back("PROBE_SQL=" + c.sql);
        const CmdlineWatch w = watch_run(r, {"report=" + r.report, userid, "destype=file", "desname=out.pdf",
                                        "batch=yes", "tracefile=run.trc", "tracemode=trace_replace",
                                        "logfile=run.log"},
                                    environment, secret);
        EXPECT_EQ(w.status, c.status) << r.log();
        EXPECT_GT(w.samples, 0);
        // Blanked before main: what remains visible is the start of the process before its
        // first code runs (the dynamic loader, and the sanitizer's start in a test build).
        EXPECT_EQ(w.again, 0);
        EXPECT_LT(w.showing, w.samples);
        std::printf("password visible for the first %.2f ms (%d of %d samples)\n", w.window_ms, w.showing,
                    w.samples);
        EXPECT_EQ(files_holding(r.dir.str(), secret), std::vector<std::string>{});
        struct stat st{};
        if (stat(r.dir.file("run.trc").c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            const std::string trace = read_file(r.dir.file("run.trc"));
            if (c.status == 0 && c.userid_before.find('@') != std::string::npos) {
                EXPECT_NE(trace.find("Database: p"), std::string::npos) << trace;
                EXPECT_NE(trace.find("*"), std::string::npos) << trace;
            }
        } else {
            ADD_FAILURE() << "no trace file";
        }
    }
}
