// The server program cardovix with its real runner: requests from concurrent client
// processes run the demo report to PDF files that qpdf accepts and that show the report's
// rows, and on PostgreSQL consecutive jobs of one user share one database session, which
// holds nothing of the previous job, while another user's job gets a session of its own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db.h"
#include "net.h"
#include "postgres_objects.h"
#include "postgres_server.h"
#include "process_wait.h"
#include "report_text.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "user_parameter.h"
#include "wait_until.h"

extern char **environ;

namespace {

std::string program(const char *name)
{
    return net_program_folder() + "/" + name;
}

pid_t spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // A process group of its own: a test stops the server (SIGSTOP), and the kernel hangs up
    // every stopped process of a group that loses its last parent outside it (the shell that
    // started the test ending).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return r == 0 ? pid : -1;
}

int exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string read_file(const std::string &name)
{
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A server in its own folder, found by the clients through CARDOVIX_SERVER.
struct Server {
    TemporaryFolder folder{"cardovix_server"};
    char old[4096];
    pid_t pid = -1;

    Server()
    {
        setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
        setenv("CARDOVIX_SERVER", "cardovix", 1);
        EXPECT_TRUE(getcwd(old, sizeof old));
        EXPECT_EQ(chdir(folder.str().c_str()), 0);
        pid = spawn({program("cardovix")});
        int fd = -1;
        if (pid > 0 && !wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30)) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "cardovix took no connection";
        }
        close(fd);
    }
    ~Server()
    {
        EXPECT_EQ(chdir(old), 0);
        unsetenv("QUENDAL_NET_DIR");
        unsetenv("CARDOVIX_SERVER");
    }
    pid_t request(std::vector<std::string> args)
    {
        args.insert(args.begin(), {program("cardovix_client"), "nowait", "destype=file", "desformat=PDF"});
        return spawn(args);
    }
};

// True once the process waits in poll: a client that has sent its call waits there for the
// answer.
// A client has sent its call once it sleeps waiting for the answer: blocked in a read or a
// poll on its connection, whichever way the call layer waits.
bool waits_for_answer(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S') return false;
    long call = -1;
    if (std::sscanf(read_file("/proc/" + std::to_string(pid) + "/syscall").c_str(), "%ld", &call) != 1) return false;
    switch (call) {
    case SYS_read:
    case SYS_recvfrom:
    case SYS_recvmsg:
    case SYS_poll:
    case SYS_ppoll:
    case SYS_epoll_wait:
    case SYS_pselect6:
        return true;
    default:
        return false;
    }
}

std::string pdf_text(const std::string &pdf)
{
    int status = -1;
    std::string text = run_command("pdftotext -layout '" + pdf + "' -", &status);
    EXPECT_EQ(status, 0) << pdf;
    return text;
}

void expect_valid_pdf(const std::string &pdf)
{
    int status = -1;
    std::string out = run_command("qpdf --check '" + pdf + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << pdf << ": " << out;
}

TEST(ServerProgram, ThreeConcurrentClientsGetTheirReportsRunInTurn)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string report = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string user = "userid=scott@" + db;

    // The server stands still until all three clients have sent their calls.
    ASSERT_EQ(kill(server.pid, SIGSTOP), 0);
    std::vector<pid_t> clients;
    for (const char *name : {"a", "b", "c"}) {
        std::vector<std::string> args{report, user, std::string("desname=") + server.folder.file(name) + ".pdf"};
        if (name[0] == 'c')
            args.push_back("exitwhenempty=Yes");
        clients.push_back(server.request(args));
    }
    for (pid_t client : clients)
        ASSERT_TRUE(wait_until([&] { return waits_for_answer(client); }, 30)) << "client " << client << " never sent its call";
    ASSERT_EQ(kill(server.pid, SIGCONT), 0);
    for (pid_t client : clients)
        EXPECT_EQ(exit_code(client), 0);
    EXPECT_EQ(exit_code(server.pid), 0);

    for (const char *name : {"a", "b", "c"}) {
        const std::string pdf = server.folder.file(name) + ".pdf";
        expect_valid_pdf(pdf);
        const std::string text = pdf_text(pdf);
        EXPECT_NE(text.find("ACCOUNTING"), std::string::npos) << text;
        EXPECT_NE(text.find("ADAMS1"), std::string::npos) << text;
    }
    // One start and one end line per job, each job ended before the next started.
    const std::string log = read_file(server.folder.file("tarvex.log"));
    EXPECT_EQ(count(log, "Job demo started"), 3) << log;
    EXPECT_EQ(count(log, "Job demo ended"), 3) << log;
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        size_t start = log.find("Job demo started", at);
        size_t end = log.find("Job demo ended", at);
        ASSERT_NE(start, std::string::npos);
        EXPECT_LT(start, end);
        EXPECT_GT(log.find("Job demo started", start + 1), end);
        at = end + 1;
    }
    EXPECT_EQ(log.find("KVX-"), std::string::npos) << log;
}

// Runs SQL through the test cluster as its owner; the output of psql.
std::string psql(const std::string &sql)
{
    int status = -1;
    std::string out = run_command(std::string("psql -X -q -t -A -v ON_ERROR_STOP=1 \"") + test_postgres() + "\" -c \"" +
                                      sql + "\" 2>&1",
                                  &status);
    EXPECT_EQ(status, 0) << sql << ": " << out;
    return out;
}

// A user whose own schema shadows the demo tables: its one department is named after the
// database session that reads it, "P<backend pid>S<rows of a temporary table>", and reading
// it leaves a row in that session's temporary table and a session setting behind ("X").
void make_user(const std::string &user)
{
    psql("DROP SCHEMA IF EXISTS " + user + " CASCADE");
    psql("DROP ROLE IF EXISTS " + user);
    psql("CREATE ROLE " + user + " LOGIN");
    psql("CREATE SCHEMA AUTHORIZATION " + user);
    psql("CREATE FUNCTION " + user +
         ".session_mark() RETURNS text LANGUAGE plpgsql AS \\$\\$ DECLARE mark text; BEGIN "
         "CREATE TEMP TABLE IF NOT EXISTS job_state (n int); INSERT INTO job_state VALUES (1); "
         "mark := 'P' || pg_backend_pid() || 'S' || (SELECT count(*) FROM job_state) || "
         "coalesce(current_setting('cardovix.seen', true), ''); PERFORM set_config('cardovix.seen', 'X', false); "
         "RETURN mark; END \\$\\$");
    psql("CREATE VIEW " + user + ".dept AS SELECT 10 AS dept_id, " + user +
         ".session_mark()::varchar(14) AS name, 'HERE'::varchar(13) AS location");
    psql("CREATE TABLE " + user + ".emp (emp_id integer, name varchar(10), job varchar(9), dept_id integer, "
         "salary numeric(8, 2), bonus numeric(8, 2))");
    psql("INSERT INTO " + user + ".emp VALUES (7001, 'ADAMS1', 'ANALYST', 10, 3000.00, null)");
    psql("GRANT SELECT ON ALL TABLES IN SCHEMA " + user + " TO " + user);
}

TEST(ServerProgram, OneUsersJobsShareASessionThatKeepsNothingOfTheLastJob)
{
    ASSERT_NE(test_postgres(), nullptr);
    // The interface's own objects exist before the new users log on.
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, (std::string("quendal@pg:") + test_postgres()).c_str(), -1, nullptr, 0, 0), 0);
    upilof(&lda);
    // The users are this run's own, so that a copy of the suite from another build tree on the
    // same server keeps its users' sessions and schemas apart.
    const std::string suffix = std::to_string(getpid());
    PostgresObjects made(test_postgres());
    const std::string user_a = made.role("cardovix_a_" + suffix), user_b = made.role("cardovix_b_" + suffix);
    made.schema(user_a);
    made.schema(user_b);
    make_user(user_a);
    make_user(user_b);

    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string report = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    // The jobs run one after the other in the order they are handed in.
    const std::string jobs[][2] = {{"a1", user_a}, {"a2", user_a}, {"b", user_b}};
    for (const auto &job : jobs) {
        std::vector<std::string> args{report, std::string("userid=") + job[1] + "@pg:" + test_postgres(),
                                      "desname=" + server.folder.file(job[0]) + ".pdf", "onsuccess=commit"};
        if (job[0][0] == 'b')
            args.push_back("exitwhenempty=Yes");
        EXPECT_EQ(exit_code(server.request(args)), 0);
    }
    EXPECT_EQ(exit_code(server.pid), 0);
    const std::string log = read_file(server.folder.file("tarvex.log"));

    std::string marks[3];
    for (int i = 0; i < 3; ++i) {
        const std::string pdf = server.folder.file(jobs[i][0]) + ".pdf";
        expect_valid_pdf(pdf);
        std::smatch m;
        const std::string text = pdf_text(pdf);
        ASSERT_TRUE(std::regex_search(text, m, std::regex("P[0-9]+S[0-9]+X?"))) << text << log;
        marks[i] = m.str();
    }
    const std::string pid = marks[0].substr(0, marks[0].find('S'));
    // The same session, and none of what the first job left in it.
    EXPECT_EQ(marks[0], pid + "S1");
    EXPECT_EQ(marks[1], pid + "S1");
    EXPECT_NE(marks[2].substr(0, marks[2].find('S')), pid);
    EXPECT_EQ(marks[2].substr(marks[2].find('S')), "S1");
    EXPECT_EQ(log.find("KVX-"), std::string::npos) << log;
}

}  // namespace

namespace {

// Runs a client that waits for its run (or, with "nowait", only for the answer that its request
// was taken), with its standard output in a file; the process.
pid_t waiting_request(const std::vector<std::string> &args, const std::string &out, const char *mode = "wait")
{
    std::vector<std::string> all{program("cardovix_client"), mode, "destype=file", "desformat=PDF"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (const auto &a : all)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

}  // namespace

// Eight clients that wait for their runs, each handing in 25 good and failing runs in turn
// (the report missing, the database missing, no user id): each one's result is the runner's
// exit status for the same run, or, while another job runs, 1 with "KVX-0060"; a failed run's
// message reaches its caller.
TEST(ServerProgram, WaitingCallersGetTheRunnersResultAndMessages)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string report = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    struct Case {
        std::vector<std::string> args;
        int runner;  // the runner's exit status for the same run
    };
    const std::vector<Case> cases = {
        {{report, "userid=scott@" + db}, 0},
        {{"report=" + server.folder.file("nothere.rex"), "userid=scott@" + db}, 1},
        {{report, "userid=scott@" + server.folder.file("missing.db")}, 1},
        {{report}, 1},
    };
    // What the runner itself gives for each.
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string line = "cd '" + server.folder.str() + "' && '" + std::string(BRISOLT) + "' batch=yes destype=file desformat=PDF"
                           " desname=runner" + std::to_string(i) + ".pdf";
        for (const std::string &a : cases[i].args)
            line += " '" + a + "'";
        run_command(line + " >/dev/null 2>&1", &status);
        EXPECT_EQ(status, cases[i].runner) << line;
    }
    // One at a time, each runs and gives what the runner gave.
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<std::string> args = cases[i].args;
        args.push_back("desname=" + server.folder.file("alone" + std::to_string(i) + ".pdf"));
        const std::string said_file = server.folder.file("alone" + std::to_string(i) + ".txt");
        EXPECT_EQ(exit_code(waiting_request(args, said_file)), cases[i].runner) << i;
        const std::string said = read_file(said_file);
        EXPECT_EQ(said.find("KVX-0060"), std::string::npos) << said;
        EXPECT_EQ(said.find("KVX-") != std::string::npos, cases[i].runner != 0) << said;
    }
    // Eight clients at once, each handing in 25 waiting requests in turn through the cases.
    constexpr int kClients = 8, kRequests = 25;
    std::vector<std::vector<int>> codes(kClients, std::vector<int>(kRequests, -1));
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client)
        clients.emplace_back([&, client] {
            for (int k = 0; k < kRequests; ++k) {
                const size_t i = size_t(client + k) % cases.size();
                std::vector<std::string> args = cases[i].args;
                const std::string name = "c" + std::to_string(client) + "k" + std::to_string(k);
                args.push_back("desname=" + server.folder.file(name + ".pdf"));
                codes[client][k] = exit_code(waiting_request(args, server.folder.file(name + ".txt")));
            }
        });
    for (std::thread &t : clients)
        t.join();
    int ran = 0, refused = 0;
    for (int client = 0; client < kClients; ++client)
        for (int k = 0; k < kRequests; ++k) {
            const size_t i = size_t(client + k) % cases.size();
            const int rc = codes[client][k];
            const std::string name = "c" + std::to_string(client) + "k" + std::to_string(k);
            const std::string said = read_file(server.folder.file(name + ".txt"));
            if (rc == 1 && said.find("KVX-0060: ") != std::string::npos) {
                ++refused;
                continue;
            }
            ++ran;
            EXPECT_EQ(rc, cases[i].runner) << name << ": " << said;
            if (cases[i].runner) {
                EXPECT_NE(said.find("KVX-"), std::string::npos) << name;
            } else {
                expect_valid_pdf(server.folder.file(name + ".pdf"));
            }
        }
    EXPECT_GT(ran, 0);
    std::printf("%d waiting calls ran, %d were refused while another ran\n", ran, refused);
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
}

// A request with a value its run would refuse is answered 159 with the message's text, waiting
// or not, and logged; it never reaches the queue, so no job of it starts. A good request
// after it runs.
// Each job reads the OLE settings of the maker's ini file as it starts: one changed after a
// job holds for the next. Object storage made at once (OleCreateObjPoolAlways) is a file in
// the temporary folder (a compound file "cf-...") unless it is to be kept in memory
// (OleCreateObjPoolInMemory), so the job run with only the first makes one there, and the
// jobs before and after it none.
TEST(ServerProgram, AnOleSettingChangedBetweenJobsHoldsForTheNextJob)
{
    TemporaryFolder folder("cardovix_ole_settings");
    const std::string db = folder.file("demo.db"), trace = folder.file("trace.txt"),
                      temporary = folder.file("tmp"), maker = folder.file("maker.ini");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    std::ofstream(folder.file("win.ini")) << "[Quendal]\nZQN_CONFIG=" << maker << "\n";
    std::ofstream(maker) << "[TARVEX25]\nOleCreateObjPoolInMemory=0\n";
    setenv("QUENDAL_WIN_INI", folder.file("win.ini").c_str(), 1);
    setenv("TMPDIR", temporary.c_str(), 1);
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    setenv("CARDOVIX_SERVER", "cardovix", 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(folder.str().c_str()), 0);
    // A leak check cannot run under a tracer.
    const pid_t traced = spawn({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qq", "-e",
                                "trace=openat,rename", "-o", trace, program("cardovix")});
    ASSERT_GT(traced, 0);
    int fd = -1;
    if (!wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 60)) {
        kill(traced, SIGKILL);
        FAIL() << "cardovix under strace took no connection";
    }
    close(fd);
    const char *const settings[] = {"OleCreateObjPoolAlways=1\n", "OleCreateObjPoolAlways=1\nOleCreateObjPoolInMemory=1\n"};
    constexpr int kJobs = 3;
    for (int n = 0; n < kJobs; ++n) {
        std::vector<std::string> args{program("cardovix_client"), "wait", "destype=file", "desformat=PDF",
                                      "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex",
                                      "userid=scott@" + db, "desname=" + folder.file("j" + std::to_string(n) + ".pdf")};
        if (n == kJobs - 1)
            args.push_back("exitwhenempty=Yes");
        EXPECT_EQ(exit_code(spawn(args)), 0);
        if (n < kJobs - 1)
            std::ofstream(maker) << "[TARVEX25]\n" << settings[n];
    }
    EXPECT_EQ(exit_code(traced), 0);
    EXPECT_EQ(chdir(old), 0);
    unsetenv("QUENDAL_WIN_INI");
    unsetenv("TMPDIR");
    unsetenv("QUENDAL_NET_DIR");
    unsetenv("CARDOVIX_SERVER");

    // Each job's files are those made before its PDF takes its name.
    std::vector<int> made(kJobs, 0);
    int job = 0;
    std::istringstream lines(read_file(trace));
    for (std::string line; std::getline(lines, line) && job < kJobs;) {
        if (line.find("rename(") != std::string::npos &&
            line.find("\"" + folder.file("j" + std::to_string(job) + ".pdf") + "\"") != std::string::npos)
            ++job;
        else if (line.find("openat(") != std::string::npos && line.find("\"" + temporary + "/cf-") != std::string::npos &&
                 line.find("O_CREAT") != std::string::npos && line.find(" = -1 ") == std::string::npos)
            ++made[size_t(job)];
    }
    EXPECT_EQ(job, kJobs) << read_file(trace);
    EXPECT_EQ(made[0], 0) << read_file(trace);
    EXPECT_GT(made[1], 0) << read_file(trace);
    EXPECT_EQ(made[2], 0) << read_file(trace);
    for (int n = 0; n < kJobs; ++n)
        EXPECT_NE(pdf_text(folder.file("j" + std::to_string(n) + ".pdf")).find("ACCOUNTING"), std::string::npos);
}

// Every job finds a report named without its folder along the search path, and every job whose
// search path has a variable too long to read hears of it in its own lines of the log, as the
// logon did before it.
TEST(ServerProgram, EveryJobSearchesItsPathAndHearsOfAVariableTooLong)
{
    TemporaryFolder reports("cardovix_search_path");
    const std::string made = run_command("'" + std::string(DUNMARR) + "' batch=yes stype=reportfile dtype=runonly source='" +
                                         QUENDAL_SOURCE_DIR + "/samples/demo.rex' dest='" + reports.file("demo.rep") + "'");
    ASSERT_TRUE(std::ifstream(reports.file("demo.rep")).good()) << made;
    const std::string db = reports.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string too_long = "KVX-0252: Value of the configuration variable QUENDAL_PATH is too long";
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "QUENDAL_PATH too long" : "QUENDAL_PATH unset");
        setenv("TARVEX25_PATH", reports.str().c_str(), 1);
        if (unreadable)
            setenv("QUENDAL_PATH", std::string(5000, 'x').c_str(), 1);
        Server server;
        unsetenv("TARVEX25_PATH");
        unsetenv("QUENDAL_PATH");
        ASSERT_GT(server.pid, 0);
        constexpr int kJobs = 3;
        for (int n = 0; n < kJobs; ++n) {
            std::vector<std::string> args{"report=demo", "userid=scott@" + db,
                                          "desname=" + server.folder.file("j" + std::to_string(n) + ".pdf")};
            if (n == kJobs - 1)
                args.push_back("exitwhenempty=Yes");
            EXPECT_EQ(exit_code(server.request(args)), 0);
        }
        EXPECT_EQ(exit_code(server.pid), 0);
        const std::string log = read_file(server.folder.file("tarvex.log"));
        EXPECT_EQ(log.find(too_long) != std::string::npos, unreadable) << log;
        size_t at = 0;
        for (int n = 0; n < kJobs; ++n) {
            const size_t start = log.find("Job demo started", at), end = log.find("Job demo ended", start);
            ASSERT_NE(end, std::string::npos) << log;
            const std::string lines = log.substr(start, end - start);
            EXPECT_EQ(lines.find(too_long) != std::string::npos, unreadable) << log;
            EXPECT_EQ(lines.find("KVX-1057"), std::string::npos) << log;
            EXPECT_NE(pdf_text(server.folder.file("j" + std::to_string(n) + ".pdf")).find("ACCOUNTING"),
                      std::string::npos)
                << log;
            at = end;
        }
    }
}

TEST(ServerProgram, ARequestWithABadValueIsAnswered159AndNeverRuns)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string report = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string user = "userid=scott@" + db;
    const std::string desname = "desname=" + server.folder.file("out.pdf");
    struct Case {
        const char *mode, *bad;
    };
    for (const Case &c : {Case{"wait", "copies=abc"}, Case{"nowait", "orientation=sideways"}}) {
        const std::string said = server.folder.file(std::string(c.mode) + ".txt");
        EXPECT_EQ(exit_code(waiting_request({report, user, desname, c.bad}, said, c.mode)), 1) << c.bad;
        EXPECT_EQ(read_file(said), "KVX-0159: The command line cannot be read.\n") << c.bad;
    }
    EXPECT_EQ(exit_code(server.request({report, user, desname, "copies=1", "exitwhenempty=yes"})), 0);
    EXPECT_EQ(exit_code(server.pid), 0);
    expect_valid_pdf(server.folder.file("out.pdf"));
    const std::string log = read_file(server.folder.file("tarvex.log"));
    EXPECT_EQ(count(log, "Request rejected"), 2) << log;
    EXPECT_EQ(count(log, "KVX-0159: The command line cannot be read."), 2) << log;
    EXPECT_EQ(count(log, "Job demo started"), 1) << log;
    EXPECT_EQ(count(log, "Job demo ended"), 1) << log;
}

namespace {

int pdf_pages(const std::string &pdf)
{
    int status = -1;
    const std::string info = run_command("pdfinfo '" + pdf + "' 2>/dev/null", &status);
    std::smatch m;
    return status == 0 && std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : -1;
}

}  // namespace

// The real server killed (SIGKILL) or stopped (SIGTERM) at points a fixed seed picks while it
// works off a queue in which every fourth job is a report of some 200 pages: after a restart
// every job it accepted has its whole report (every page, a file qpdf accepts) and its end in
// the log, and every job was accepted or refused.
// The server goes from one job to the next without waiting for the disk: every job's end is in
// the journal once the server is done, synced with a later accepted job or by a thread of its
// own, while the server's own thread syncs only what a caller waits for (each accepted job)
// and the journal it writes anew at its start. strace, which starts the server, tells the
// threads apart.
TEST(ServerProgram, AJobsEndIsSyncedBesideTheNextJobNotBeforeIt)
{
    TemporaryFolder folder("cardovix_sync");
    const std::string db = folder.file("demo.db"), trace = folder.file("trace.txt");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    setenv("CARDOVIX_SERVER", "cardovix", 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(folder.str().c_str()), 0);
    // A leak check cannot run under a tracer.
    const pid_t traced = spawn({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qq", "-e", "trace=execve,fdatasync", "-o", trace,
                                program("cardovix")});
    ASSERT_GT(traced, 0);
    int fd = -1;
    if (!wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 60)) {
        kill(traced, SIGKILL);
        FAIL() << "cardovix under strace took no connection";
    }
    constexpr int kJobs = 3;
    for (int n = 0; n < kJobs; ++n) {
        std::vector<std::string> args{program("cardovix_client"), "nowait", "destype=file", "desformat=PDF",
                                      "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex",
                                      "userid=scott@" + db, "desname=" + folder.file("j" + std::to_string(n) + ".pdf")};
        if (n == kJobs - 1)
            args.push_back("exitwhenempty=Yes");
        EXPECT_EQ(exit_code(spawn(args)), 0);
    }
    EXPECT_EQ(exit_code(traced), 0);
    EXPECT_EQ(chdir(old), 0);
    unsetenv("QUENDAL_NET_DIR");
    unsetenv("CARDOVIX_SERVER");

    const std::string journal = read_file(folder.file("cardovix.journal/cardovix.queue"));
    EXPECT_EQ(count(journal, "\nD "), kJobs) << journal;
    std::istringstream lines(read_file(trace));
    long server = -1;
    int own = 0, beside = 0;
    for (std::string line; std::getline(lines, line);) {
        const long pid = std::strtol(line.c_str(), nullptr, 10);
        if (server < 0 && line.find("execve(") != std::string::npos && line.find("= 0") != std::string::npos)
            server = pid;
        // Two threads syncing at once split a call into an "unfinished" line and a "resumed" one:
        // the call is counted where its result is.
        const bool sync = line.find("fdatasync(") != std::string::npos || line.find("<... fdatasync resumed>") != std::string::npos;
        if (sync && line.find("= 0") != std::string::npos)
            ++(pid == server ? own : beside);
    }
    EXPECT_EQ(own, kJobs + 1) << read_file(trace);
    EXPECT_GE(beside, 1) << read_file(trace);
    for (int n = 0; n < kJobs; ++n)
        EXPECT_NE(pdf_text(folder.file("j" + std::to_string(n) + ".pdf")).find("ACCOUNTING"), std::string::npos);
}

namespace {

// A text as the journal writes it: "x", then two lower-case hexadecimal digits a byte.
std::string in_journal_hex(const std::string &text)
{
    std::string word = "x";
    char digits[3];
    for (unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        word += digits;
    }
    return word;
}

}  // namespace

// A server started again over a journal whose records have room written ahead behind them
// runs the jobs recorded before the room and none behind it: a record after a part of the room
// the disk lost was written after that part, so its sync had not ended and it was never
// acknowledged. The restarted server takes the jobs it is handed next as well.
TEST(ServerProgram, ARestartOverTheJournalsRoomRunsTheJobsBeforeItAndNoneBehindIt)
{
    TemporaryFolder folder("cardovix_room");
    const std::string db = folder.file("demo.db"), demo = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    auto accepted = [&](int id, const std::string &pdf) {
        std::string line = "A " + std::to_string(id) + " " + in_journal_hex("demo") + " " + in_journal_hex("scott@" + db);
        for (const std::string &arg : {std::string("destype=file"), std::string("desformat=PDF"), "report=" + demo,
                                       "userid=scott@" + db, "desname=" + folder.file(pdf)})
            line += " " + in_journal_hex(arg);
        return line + "\n";
    };
    ASSERT_EQ(mkdir(folder.file("cardovix.journal").c_str(), 0700), 0);
    const std::string journal = folder.file("cardovix.journal/cardovix.queue");
    {
        std::ofstream out(journal, std::ios::binary);
        out << accepted(1, "one.pdf") << std::string(511, '\0') << '\n' << accepted(2, "two.pdf") << std::string(4096, '\0');
    }
    ASSERT_EQ(chmod(journal.c_str(), 0600), 0);
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    setenv("CARDOVIX_SERVER", "cardovix", 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(folder.str().c_str()), 0);
    const pid_t server = spawn({program("cardovix")});
    ASSERT_GT(server, 0);
    int fd = -1;
    if (!wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 60)) {
        kill(server, SIGKILL);
        FAIL() << "cardovix took no connection";
    }
    close(fd);
    EXPECT_EQ(exit_code(spawn({program("cardovix_client"), "nowait", "destype=file", "desformat=PDF", "report=" + demo,
                               "userid=scott@" + db, "desname=" + folder.file("last.pdf"), "exitwhenempty=Yes"})),
              0);
    EXPECT_EQ(exit_code(server), 0);
    EXPECT_EQ(chdir(old), 0);
    unsetenv("QUENDAL_NET_DIR");
    unsetenv("CARDOVIX_SERVER");

    EXPECT_NE(pdf_text(folder.file("one.pdf")).find("ACCOUNTING"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.file("two.pdf")));
    EXPECT_NE(pdf_text(folder.file("last.pdf")).find("ACCOUNTING"), std::string::npos);
    const std::string log = read_file(folder.file("tarvex.log"));
    EXPECT_EQ(count(log, "Job demo ended"), 2) << log;
}

namespace {

// Two rounds of eight runs, each ended by `signal_number` at a random moment of its first
// second or four while a client hands them in; a last request starts the server again. Every
// run the client was told was accepted ends with its whole PDF.
void lose_no_accepted_job(int signal_number, unsigned seed)
{
    TemporaryFolder folder("cardovix_real_kill");
    const std::string small = folder.file("small.db"), big = folder.file("big.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + small + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    run_command("cp '" + small + "' '" + big + "' && sqlite3 '" + big +
                    "' \"insert into emp select emp_id + 1000 * k.n, name, job, dept_id, salary, bonus from emp,"
                    " (with recursive c(n) as (select 1 union all select n + 1 from c where n < 91) select n from c) k\"",
                &status);
    ASSERT_EQ(status, 0);
    const std::string demo = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    // What the runner itself makes of each database.
    int pages[2];
    for (int b = 0; b < 2; ++b) {
        const std::string pdf = folder.file(b ? "big.pdf" : "small.pdf");
        run_command("'" + std::string(BRISOLT) + "' batch=yes destype=file desformat=PDF report='" + demo + "' userid=scott@'" +
                        (b ? big : small) + "' desname='" + pdf + "' >/dev/null 2>&1",
                    &status);
        ASSERT_EQ(status, 0);
        pages[b] = pdf_pages(pdf);
    }
    ASSERT_GT(pages[1], 190);
    constexpr int kJobs = 8;
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    setenv("CARDOVIX_SERVER", "cardovix", 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    std::mt19937 random(seed);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " " + strsignal(signal_number));
        const std::string dir = folder.file("round" + std::to_string(round));
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        // Job n is named jn after its report; its database is the big one for every fourth.
        for (int n = 0; n <= kJobs; ++n) {
            const std::string job = n == kJobs ? "last" : "j" + std::to_string(n);
            std::filesystem::copy_file(demo, dir + "/" + job + ".rex");
            std::filesystem::create_symlink(n % 4 == 1 ? big : small, dir + "/" + job + ".db");
        }
        ASSERT_EQ(chdir(dir.c_str()), 0);
        const pid_t server = spawn({program("cardovix")});
        ASSERT_GT(server, 0);
        int fd = -1;
        if (!wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30)) {
            kill(server, SIGKILL);
            FAIL() << "cardovix took no connection";
        }
        const std::string printed = dir + "/client.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<std::string> many{program("cardovix_client"), "many", std::to_string(kJobs), "nowait",
                                            "report=" + dir + "/j#.rex", "userid=scott@" + dir + "/j#.db",
                                            "destype=file", "desformat=PDF", "desname=" + dir + "/j#.pdf"};
        std::vector<char *> argv;
        for (const auto &a : many)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        pid_t client = -1;
        ASSERT_EQ(posix_spawn(&client, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        usleep(useconds_t(std::uniform_int_distribution<int>(300, 4000)(random)) * 1000);
        kill(server, signal_number);
        waitpid(server, nullptr, 0);
        exit_code_within(client, 60000);
        // A last request starts the server again, which takes over the journal's jobs first
        // and ends once the queue is done.
        const pid_t last = spawn({program("cardovix_client"), "nowait", "report=" + dir + "/last.rex",
                                  "userid=scott@" + dir + "/last.db", "destype=file", "desformat=PDF",
                                  "desname=" + dir + "/last.pdf", "exitwhenempty=Yes"});
        EXPECT_EQ(exit_code_within(last, 300000), 0);
        for (int waited = 0, fd = -1; waited < 300000 && net_connect("cardovix", &fd) == NET_OK; waited += 10) {
            close(fd);
            usleep(10000);
        }
        const std::string log = read_file(dir + "/tarvex.log");
        std::istringstream lines(read_file(printed));
        int accepted = 0;
        for (std::string word; lines >> word;) {
            if (word != "result")
                continue;
            int n = -1, rc = -1;
            lines >> n >> rc;
            if (rc != 0)
                continue;
            ++accepted;
            const std::string job = "j" + std::to_string(n);
            EXPECT_GE(count(log, "Job " + job + " ended"), 1) << job << "\n" << log;
            EXPECT_EQ(pdf_pages(dir + "/" + job + ".pdf"), pages[n % 4 == 1 ? 1 : 0]) << job;
            expect_valid_pdf(dir + "/" + job + ".pdf");
        }
        EXPECT_GT(accepted, 0);
        EXPECT_EQ(pdf_pages(dir + "/last.pdf"), pages[0]);
        ASSERT_EQ(chdir(old), 0);
    }
    unsetenv("QUENDAL_NET_DIR");
    unsetenv("CARDOVIX_SERVER");
}

}  // namespace

// The two ways a server ends mid-report are separate cases, so that their rounds run side by side.
TEST(ServerProgram, KilledMidReportItLosesNoAcceptedJob)
{
    lose_no_accepted_job(SIGKILL, 68);
}

TEST(ServerProgram, StoppedMidReportItLosesNoAcceptedJob)
{
    lose_no_accepted_job(SIGTERM, 69);
}

namespace {

// A report file changed between two queued jobs of one user (the same size, so only its
// modification time and contents tell): the second job's PDF shows the change, as does a
// third job of the changed file, and the first one's shows the old text. The jobs come from
// the client program, or from the runner asked for the background.
void changed_report_is_read_again(bool by_runner)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string report = server.folder.file("pay.rex");
    const std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string before = "Employee pay by department and job", after = "EMPLOYEE PAY BY DEPARTMENT AND JOB";
    std::string changed = sample;
    ASSERT_NE(changed.find(before), std::string::npos);
    changed.replace(changed.find(before), before.size(), after);
    std::ofstream(report, std::ios::binary | std::ios::trunc) << sample;

    const std::string log = server.folder.file("tarvex.log");
    for (int job = 1; job <= 3; ++job) {
        if (job == 2)
            std::ofstream(report, std::ios::binary | std::ios::trunc) << changed;
        const std::string pdf = server.folder.file("pay" + std::to_string(job) + ".pdf");
        if (by_runner) {
            const std::string said = run_command("env -u DISPLAY '" + std::string(BRISOLT) + "' report='" + report +
                                                     "' 'userid=scott@" + db + "' destype=file desformat=PDF desname='" +
                                                     pdf + "' paramform=no batch=no background=yes </dev/null 2>&1",
                                                 &status);
            EXPECT_EQ(status, 0) << said;
        } else {
            std::vector<std::string> args{"report=" + report, "userid=scott@" + db, "desname=" + pdf};
            if (job == 3)
                args.push_back("exitwhenempty=Yes");
            EXPECT_EQ(exit_code(server.request(args)), 0);
        }
        // The job has ended once the log has its end line.
        ASSERT_TRUE((job == 3 && !by_runner) || wait_until([&] { return count(read_file(log), "Job pay ended") >= job; }, 60))
            << "job " << job << " never ended:\n"
            << read_file(log);
    }
    // The runner's jobs leave the server waiting for more.
    if (by_runner) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    } else {
        EXPECT_EQ(exit_code(server.pid), 0);
    }
    for (int job = 1; job <= 3; ++job) {
        const std::string text = pdf_text(server.folder.file("pay" + std::to_string(job) + ".pdf"));
        EXPECT_NE(text.find(job == 1 ? before : after), std::string::npos) << job << ": " << text;
        EXPECT_EQ(text.find(job == 1 ? after : before), std::string::npos) << job << ": " << text;
    }
    EXPECT_EQ(read_file(log).find("KVX-"), std::string::npos) << read_file(log);
}

}  // namespace

TEST(ServerProgram, AReportFileChangedBetweenQueuedJobsIsReadAgain)
{
    changed_report_is_read_again(false);
}

TEST(ServerProgram, AReportFileChangedBetweenTheRunnersBackgroundJobsIsReadAgain)
{
    changed_report_is_read_again(true);
}

// The view a report's query selects all columns of, made again between two jobs of one logon
// with one column more: the second job describes its query anew and stops, as a run of its
// own would, on the column its report does not have (KVX-0498), with no file; the first
// job's PDF stands.
TEST(ServerProgram, AViewMadeAgainBetweenJobsIsDescribedWithItsNewColumns)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db +
                    "' >/dev/null && sqlite3 '" + db +
                    "' 'create view staff as select dept_id, job, name, salary, bonus from emp'",
                &status);
    ASSERT_EQ(status, 0);
    std::string text = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string query = "<<\"select dept_id, job, name, salary, bonus from emp\">>";
    ASSERT_NE(text.find(query), std::string::npos);
    text.replace(text.find(query), query.size(), "<<\"select * from staff\">>");
    const std::string report = server.folder.file("staff.rex");
    std::ofstream(report, std::ios::binary) << text;

    const std::string log = server.folder.file("tarvex.log");
    EXPECT_EQ(exit_code(server.request({"report=" + report, "userid=scott@" + db,
                                        "desname=" + server.folder.file("one.pdf")})),
              0);
    ASSERT_TRUE(wait_until([&] { return count(read_file(log), "Job staff ended") >= 1; }, 60)) << "the first job never ended:\n"
                                                                                             << read_file(log);
    run_command("sqlite3 '" + db +
                    "' 'drop view staff; create view staff as select dept_id, job, name, salary, bonus, emp_id from emp'",
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(exit_code(server.request({"report=" + report, "userid=scott@" + db,
                                        "desname=" + server.folder.file("two.pdf"), "exitwhenempty=Yes"})),
              0);
    EXPECT_EQ(exit_code(server.pid), 0);
    EXPECT_NE(pdf_text(server.folder.file("one.pdf")).find("ADAMS1"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(server.folder.file("two.pdf")));
    EXPECT_EQ(count(read_file(log), "KVX-0498: The query selects 6 items"), 1) << read_file(log);
}

// The table a report's query reads given a salary column of other figures between two jobs of
// one logon, the query's text unchanged: the second job reads the new column, not the one its
// statement was first made against.
TEST(ServerProgram, ATableChangedBetweenJobsGivesTheNewFigures)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string log = server.folder.file("tarvex.log");
    EXPECT_EQ(exit_code(server.request({"report=" + report, "userid=scott@" + db,
                                        "desname=" + server.folder.file("one.pdf")})),
              0);
    ASSERT_TRUE(wait_until([&] { return count(read_file(log), "Job demo ended") >= 1; }, 60)) << "the first job never ended:\n"
                                                                                            << read_file(log);
    run_command("sqlite3 '" + db +
                    "' 'alter table emp rename column salary to was; alter table emp add column salary numeric(8, 2); "
                    "update emp set salary = was * 2'",
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(exit_code(server.request({"report=" + report, "userid=scott@" + db,
                                        "desname=" + server.folder.file("two.pdf"), "exitwhenempty=Yes"})),
              0);
    EXPECT_EQ(exit_code(server.pid), 0);
    const std::regex adams("ADAMS1 +([0-9,.]+)");
    std::smatch one, two;
    const std::string first = pdf_text(server.folder.file("one.pdf")), second = pdf_text(server.folder.file("two.pdf"));
    ASSERT_TRUE(std::regex_search(first, one, adams)) << first;
    ASSERT_TRUE(std::regex_search(second, two, adams)) << second;
    EXPECT_EQ(one[1], "3,000.00");
    EXPECT_EQ(two[1], "6,000.00");
}

// The product profile's page limit is the user's for every job a kept logon runs: SCOTT's
// three jobs (the demo report has four pages, SCOTT may print two) each end at the limit with
// no file, ADAMS's job in between, on a logon of its own, makes all four pages, and SCOTT's
// job after it, on a new logon, still stops.
TEST(ServerProgram, AUsersProductProfilePageLimitHoldsForEveryJobOfTheLogon)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    run_command("sqlite3 '" + db +
                    "' \"create table PRODUCT_USER_PROFILE (PRODUCT text, USERID text, ATTRIBUTE text, "
                    "NUMERIC_VALUE integer); insert into PRODUCT_USER_PROFILE values ('DOLBRIN', 'SCOTT', "
                    "'PAGE_LIMIT', 2)\"",
                &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> users{"scott", "scott", "scott", "adams", "scott"};
    const std::string log = server.folder.file("tarvex.log");
    for (size_t job = 0; job < users.size(); ++job) {
        std::vector<std::string> args{"report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex",
                                      "userid=" + users[job] + "@" + db,
                                      "desname=" + server.folder.file("job" + std::to_string(job) + ".pdf")};
        if (job + 1 == users.size())
            args.push_back("exitwhenempty=Yes");
        EXPECT_EQ(exit_code(server.request(args)), 0);
    }
    EXPECT_EQ(exit_code(server.pid), 0);
    const std::string text = read_file(log);
    EXPECT_EQ(count(text, "KVX-1812"), 4) << text;
    for (size_t job = 0; job < users.size(); ++job) {
        const std::string pdf = server.folder.file("job" + std::to_string(job) + ".pdf");
        if (users[job] == "scott")
            EXPECT_FALSE(std::filesystem::exists(pdf)) << job;
        else
            EXPECT_EQ(pdf_pages(pdf), 4) << job;
    }
}

// The temporary folder the server's logon checked, removed between two jobs: the second job
// names the folder and why in the log (KVX-0118), makes no file and ends; the first job's
// PDF stands.
TEST(ServerProgram, ATemporaryFolderRemovedBetweenJobsFailsTheNextJobNamingIt)
{
    TemporaryFolder scratch("cardovix_tmp_gone");
    const std::string temporary = scratch.file("tmp");
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    // The product's own setting, which the test's folders do not follow.
    setenv("TARVEX25_TMP", temporary.c_str(), 1);
    {
        Server server;
        ASSERT_GT(server.pid, 0);
        const std::string db = server.folder.file("demo.db");
        int status = -1;
        run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
        ASSERT_EQ(status, 0);
        const std::string log = server.folder.file("tarvex.log");
        const std::string report = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
        EXPECT_EQ(exit_code(server.request({report, "userid=scott@" + db, "desname=" + server.folder.file("one.pdf")})), 0);
        // The first job has ended once the log has its end line.
        ASSERT_TRUE(wait_until([&] { return count(read_file(log), "Job demo ended") >= 1; }, 60)) << "the first job never ended:\n"
                                                                                              << read_file(log);
        std::filesystem::remove_all(temporary);
        EXPECT_EQ(exit_code(server.request({report, "userid=scott@" + db, "desname=" + server.folder.file("two.pdf"),
                                            "exitwhenempty=Yes"})),
                  0);
        EXPECT_EQ(exit_code(server.pid), 0);
        const std::string text = read_file(log);
        EXPECT_EQ(count(text, "KVX-0118: No file can be created in the temporary directory " + temporary), 1) << text;
        EXPECT_EQ(count(text, "Job demo ended"), 2) << text;
        EXPECT_EQ(pdf_pages(server.folder.file("one.pdf")), 4);
        EXPECT_FALSE(std::filesystem::exists(server.folder.file("two.pdf")));
    }
    unsetenv("TARVEX25_TMP");
}

// A report with a GIF file linked beside each employee's row, run by four queued jobs of one
// logon: every job whose file is there draws it once per row (pdfimages lists one drawing for
// each of the database's employees); the job that finds the file gone stops with the
// file-not-found error and no PDF, and the job after it, the file made again, draws it again.
TEST(ServerProgram, TheJobsOfAKeptLogonEachDrawTheirLinkedImage)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db"), gif = server.folder.file("mark.gif");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string make_gif = "convert -size 40x20 xc:'#0000ff' '" + gif + "'";
    run_command(make_gif, &status);
    ASSERT_EQ(status, 0);
    const std::string report = server.folder.file("image.rex");
    std::ofstream(report) << with_layout(read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex"),
                                         boilerplate(921, "B_MARK", 904, 52, 49152, 10923, 3276, 1000, {}, 4, gif),
                                         display_tag(904, 0, 255, 0, 255, 1));
    const std::string employees = run_command("sqlite3 '" + db + "' 'select count(*) from emp'");
    const std::string log = server.folder.file("tarvex.log");
    const auto job = [&](const std::string &name, int ended, bool last = false) {
        std::vector<std::string> args{"report=" + report, "userid=scott@" + db, "desname=" + server.folder.file(name)};
        if (last)
            args.push_back("exitwhenempty=Yes");
        EXPECT_EQ(exit_code(server.request(args)), 0);
        if (!last)
            ASSERT_TRUE(wait_until([&] { return count(read_file(log), "Job image ended") >= ended; }, 60))
                << read_file(log);
    };
    job("one.pdf", 1);
    job("two.pdf", 2);
    std::filesystem::remove(gif);
    job("gone.pdf", 3);
    run_command(make_gif, &status);
    ASSERT_EQ(status, 0);
    job("three.pdf", 4, true);
    EXPECT_EQ(exit_code(server.pid), 0);
    const std::string text = read_file(log);
    EXPECT_EQ(count(text, "KVX-0108: File " + gif + " does not exist."), 1) << text;
    EXPECT_FALSE(std::filesystem::exists(server.folder.file("gone.pdf")));
    for (const char *name : {"one.pdf", "two.pdf", "three.pdf"}) {
        const std::string pdf = server.folder.file(name);
        expect_valid_pdf(pdf);
        // The list's two heading lines, then a line for each drawing of an image.
        EXPECT_EQ(run_command("pdfimages -list '" + pdf + "' | tail -n +3 | grep -c ' image '"), employees) << name;
    }
}

namespace {

// A journal text as the journal writes it: "x" and two hexadecimal digits a byte.
std::string unhex(const std::string &word)
{
    std::string text;
    for (size_t i = 1; i + 1 < word.size(); i += 2)
        text += static_cast<char>(std::stoi(word.substr(i, 2), nullptr, 16));
    return text;
}

}  // namespace

// Runs handed to the server in the background by the runner outside batch that fail there: a
// connect string that the runner's own environment completes (PGHOST, PGPORT) and the
// server's does not, and a database without the report's tables; then one that runs. The
// runner is told each was accepted and ends with 0; a failed job's end in the journal is a
// failure with the message the log gives it between the job's start and end lines, never a
// done job's; the good job after them is done and has its PDF.
TEST(ServerProgram, ABackgroundJobThatFailsEndsAsFailedWithItsMessage)
{
    ASSERT_NE(test_postgres(), nullptr);
    const std::string pg = test_postgres();
    std::smatch host, port;
    ASSERT_TRUE(std::regex_search(pg, host, std::regex("host=([^ ]+)")) && std::regex_search(pg, port, std::regex("port=([0-9]+)")))
        << pg;
    // The server's environment has neither.
    unsetenv("PGHOST");
    unsetenv("PGPORT");
    Server server;
    ASSERT_GT(server.pid, 0);
    // Stopped however the test ends: a server left running would hold the test's output.
    const struct Stop {
        pid_t pid;
        ~Stop()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{server.pid};
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const struct {
        std::string environment, userid;
        const char *failure;
    } jobs[] = {{"PGHOST='" + host[1].str() + "' PGPORT=" + port[1].str(), "quendal@pg:dbname=quendal_test", "KVX-0501: "},
                {"", "quendal@pg:" + pg, "KVX-0300: "},
                {"", "scott@" + db, nullptr}};
    const std::string journal = server.folder.file("cardovix.journal/cardovix.queue");
    for (size_t n = 1; n <= std::size(jobs); ++n) {
        const auto &job = jobs[n - 1];
        SCOPED_TRACE(job.userid);
        const std::string pdf = server.folder.file("job" + std::to_string(n) + ".pdf");
        const std::string said = run_command("env -u DISPLAY " + job.environment + " '" + std::string(BRISOLT) + "' report='" +
                                                 QUENDAL_SOURCE_DIR + "/samples/demo.rex' 'userid=" + job.userid +
                                                 "' destype=file desformat=PDF desname='" + pdf +
                                                 "' paramform=no batch=no background=yes </dev/null 2>&1",
                                             &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "");
        const std::string id = std::to_string(n);
        ASSERT_TRUE(wait_until(
            [&] {
                const std::string text = read_file(journal);
                return text.find("\nD " + id + "\n") != std::string::npos || text.find("\nF " + id + " ") != std::string::npos;
            },
            60))
            << read_file(journal);
        const std::string text = read_file(journal), log = read_file(server.folder.file("tarvex.log"));
        std::smatch end;
        const bool failed = std::regex_search(text, end, std::regex("\nF " + id + " ([0-9]+) (x[0-9a-f]*)\n"));
        EXPECT_EQ(failed, job.failure != nullptr) << text;
        EXPECT_EQ(text.find("\nD " + id + "\n") == std::string::npos, job.failure != nullptr) << text;
        if (!failed) {
            EXPECT_EQ(pdf_pages(pdf), 4);
            continue;
        }
        // The message the job failed with, whole, as the log has it once between the job's
        // start and end lines; no PDF.
        const std::string message = unhex(end[2]);
        EXPECT_EQ(message.rfind(job.failure, 0), 0u) << message;
        EXPECT_EQ(end[1].str(), std::to_string(std::stoi(message.substr(4, 4))));
        const size_t at = log.find(message);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(count(log, message), 1) << log;
        const size_t started = log.rfind("Job demo started", at), ended_before = log.rfind("Job demo ended", at);
        ASSERT_NE(started, std::string::npos) << log;
        EXPECT_TRUE(ended_before == std::string::npos || ended_before < started) << log;
        EXPECT_NE(log.find("Job demo ended", at), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
}

// The real server killed (SIGKILL) while it works off a queue, as soon as its log shows the
// fourth job started (a report of some 200 pages), and started again by a last request: a job
// that had ended before the kill never runs again, whether or not its end had reached the disk
// by then, and every job the client was told was accepted runs to its whole PDF.
TEST(ServerProgram, AServerKilledMidQueueRunsNoEndedJobAgain)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    // Stopped however the test ends, until the test has ended it itself.
    struct Stop {
        pid_t pid;
        ~Stop()
        {
            if (pid > 0 && kill(pid, SIGKILL) == 0)
                waitpid(pid, nullptr, 0);
        }
    } stop{server.pid};
    const std::string small = server.folder.file("small.db"), big = server.folder.file("big.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + small + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    run_command("cp '" + small + "' '" + big + "' && sqlite3 '" + big +
                    "' \"insert into emp select emp_id + 1000 * k.n, name, job, dept_id, salary, bonus from emp,"
                    " (with recursive c(n) as (select 1 union all select n + 1 from c where n < 91) select n from c) k\"",
                &status);
    ASSERT_EQ(status, 0);
    const std::string demo = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    constexpr int kJobs = 6;
    for (int n = 0; n <= kJobs; ++n) {
        const std::string job = n == kJobs ? "last" : "j" + std::to_string(n);
        std::filesystem::copy_file(demo, server.folder.file(job + ".rex"));
        std::filesystem::create_symlink(n == 3 ? big : small, server.folder.file(job + ".db"));
    }
    const std::string printed = server.folder.file("client.txt");
    const pid_t client = spawn({"/bin/sh", "-c",
                                "exec '" + program("cardovix_client") + "' many " + std::to_string(kJobs) +
                                    " nowait report=" + server.folder.file("j#.rex") + " userid=scott@" + server.folder.file("j#.db") +
                                    " destype=file desformat=PDF desname=" + server.folder.file("j#.pdf") + " > '" + printed + "'"});
    ASSERT_GT(client, 0);
    // Every job is accepted before the kill.
    EXPECT_EQ(exit_code(client), 0);
    const std::string log_file = server.folder.file("tarvex.log");
    ASSERT_TRUE(wait_until([&] { return read_file(log_file).find("Job j3 started") != std::string::npos; }, 120))
        << read_file(log_file);
    ASSERT_EQ(kill(server.pid, SIGKILL), 0);
    waitpid(server.pid, nullptr, 0);
    stop.pid = -1;
    const std::string before = read_file(log_file);
    const pid_t last = server.request({"report=" + server.folder.file("last.rex"), "userid=scott@" + server.folder.file("last.db"),
                                     "desname=" + server.folder.file("last.pdf"), "exitwhenempty=Yes"});
    EXPECT_EQ(exit_code(last), 0);
    // The server started again ends once its queue is done: it takes no connection then.
    EXPECT_TRUE(wait_until(
        [] {
            int fd = -1;
            if (net_connect("cardovix", &fd) != NET_OK)
                return true;
            close(fd);
            return false;
        },
        300));
    const std::string log = read_file(log_file);
    std::istringstream lines(read_file(printed));
    int accepted = 0;
    for (std::string word; lines >> word;) {
        int n = -1, rc = -1;
        if (word != "result" || !(lines >> n >> rc) || rc != 0)
            continue;
        ++accepted;
        const std::string job = "j" + std::to_string(n);
        SCOPED_TRACE(job);
        if (before.find("Job " + job + " ended") != std::string::npos)
            EXPECT_EQ(count(log, "Job " + job + " started"), 1) << log;
        EXPECT_GE(count(log, "Job " + job + " ended"), 1) << log;
        expect_valid_pdf(server.folder.file(job + ".pdf"));
        const int pages = pdf_pages(server.folder.file(job + ".pdf"));
        if (n == 3)
            EXPECT_GT(pages, 190);
        else
            EXPECT_EQ(pages, 4);
    }
    EXPECT_EQ(accepted, kJobs);
}

namespace {

// A report program unit of the module (no owner object) in the definition's text form.
std::string module_unit(int id, const std::string &name, int type, const std::string &text)
{
    return "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = " + std::to_string(id) + "\n   NAME             = <<\"" +
           name + "\">>\n   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 0\n   TYPE             = " +
           std::to_string(type) + "\n   QROLFID_ST       = (TLONG)\n<<\"" + text + "\">>\nEND\n\n";
}

// The demo report with a package of its own (a variable, a public one its initialisation
// counts in, a cursor left open) and a trigger after the report that writes, into the table
// SEEN, what the package and the report package's variables GUQ.ATTR and GUQ.TRACEOPTS hold
// when it runs, then sets the latter two; the trigger returns `answer`.
std::string package_report(const std::string &folder, const std::string &name, const char *answer)
{
    std::string text = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string next = "   NEXT_ITEMID      = 157";
    EXPECT_NE(text.find(next), std::string::npos);
    text.replace(text.find(next), next.size(), "   NEXT_ITEMID      = 160");
    const std::string units =
        module_unit(157, "PAY_STATE", 0,
                    "package pay_state is\n  started number := 0;\n  cursor names is select name from emp;\n"
                    "  procedure note;\nend;") +
        module_unit(158, "PAY_STATE", 0,
                    "package body pay_state is\n  n number := 0;\n  procedure note is\n    left_open number := 0;\n"
                    "  begin\n    if names%isopen then\n      left_open := 1;\n    else\n      open names;\n"
                    "    end if;\n    n := n + 1;\n    insert into seen values (n, started, left_open,\n"
                    "      nvl(guq.attr.mask, -1), nvl(guq.traceopts.mask, -1));\n    guq.attr.mask := 77;\n"
                    "    guq.traceopts.mask := 5;\n  end;\nbegin\n  started := started + 1;\nend;") +
        module_unit(159, "AFTERREPORT", 8,
                    std::string("function AfterReport return boolean is\nbegin\n  pay_state.note;\n  return (") + answer +
                        ");\nend;");
    text.insert(text.find("DEFINE  TOOL_QUARRO"), units);
    const std::string path = folder + "/" + name + ".rex";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

// Three jobs of one logon, the middle one failing in its last trigger (ZERO_DIVIDE) after it
// set the report package's variables: each finds the report package, its own package and its
// cursor as a new language session has them. The table's rows (the failing job's kept by
// ONFAILURE) are read with sqlite3.
TEST(ServerProgram, TheJobsOfAKeptLogonFindTheLanguageStateANewSessionHas)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null && sqlite3 '" + db +
                    "' 'create table seen (n integer, started integer, left_open integer, attr integer, trace integer)'",
                &status);
    ASSERT_EQ(status, 0);
    const std::string good = package_report(server.folder.str(), "kept", "TRUE");
    const std::string failing = package_report(server.folder.str(), "failing", "1 / 0 = 1");
    const char *jobs[] = {"one", "two", "three"};
    for (const char *job : jobs) {
        std::vector<std::string> args{"report=" + (job == jobs[1] ? failing : good), "userid=scott@" + db,
                                      "desname=" + server.folder.file(job) + ".pdf", "onsuccess=commit",
                                      "onfailure=commit"};
        if (job == jobs[2])
            args.push_back("exitwhenempty=Yes");
        EXPECT_EQ(exit_code(server.request(args)), 0);
    }
    EXPECT_EQ(exit_code(server.pid), 0);
    const std::string log = read_file(server.folder.file("tarvex.log"));
    EXPECT_EQ(count(log, "Job kept ended"), 2) << log;
    EXPECT_EQ(count(log, "ZQN-01476"), 1) << log;
    EXPECT_EQ(run_command("sqlite3 '" + db + "' 'select * from seen order by rowid'", &status), "1|1|0|-1|-1\n1|1|0|-1|-1\n1|1|0|-1|-1\n")
        << log;
    EXPECT_NE(pdf_text(server.folder.file("three.pdf")).find("ADAMS1"), std::string::npos);
}

// A job whose trigger after the report writes a row and then fails with an unhandled exception
// (a division by zero) is a failed job: the journal ends it as failed with the message the log
// gives it once, the row goes or stays as ONFAILURE says, whatever ONSUCCESS says, and a client
// that waits hears the message and ends with 1. A trigger that answers FALSE there leaves the
// job done.
TEST(ServerProgram, AJobWhoseTriggerAfterTheReportFailsIsAFailedJob)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const struct Stop {
        pid_t pid;
        ~Stop()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{server.pid};
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null && sqlite3 '" + db +
                    "' 'create table trigger_log (n integer primary key, kind varchar(10))'",
                &status);
    ASSERT_EQ(status, 0);
    std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string next = "   NEXT_ITEMID      = 157";
    ASSERT_NE(sample.find(next), std::string::npos);
    sample.replace(sample.find(next), next.size(), "   NEXT_ITEMID      = 158");
    for (const char *answer : {"1 / 0 = 1", "false"}) {
        std::string text = sample;
        text.insert(text.find("DEFINE  TOOL_QUARRO"),
                    module_unit(157, "AFTERREPORT", 8,
                                std::string("function AfterReport return boolean is\nbegin\n"
                                            "  insert into trigger_log (n, kind) values (1, 'after');\n  return (") +
                                    answer + ");\nend;"));
        std::ofstream(server.folder.file(answer[0] == '1' ? "failing.rex" : "false.rex"), std::ios::binary) << text;
    }
    auto arguments = [&](const char *report, const std::vector<std::string> &actions) {
        std::vector<std::string> args{"report=" + server.folder.file(report) + ".rex", "userid=scott@" + db,
                                      "desname=" + server.folder.file("run.pdf")};
        args.insert(args.end(), actions.begin(), actions.end());
        return args;
    };
    struct Case {
        const char *report;
        std::vector<std::string> actions;
        bool fails;
        const char *kept;  // the rows the trigger's insert left
    };
    const Case cases[] = {
        {"failing", {}, true, "0\n"},
        {"failing", {"onsuccess=commit", "onfailure=rollback"}, true, "0\n"},
        {"failing", {"onsuccess=rollback", "onfailure=commit"}, true, "1\n"},
        {"false", {"onsuccess=commit", "onfailure=rollback"}, false, "1\n"},
    };
    const std::string journal = server.folder.file("cardovix.journal/cardovix.queue");
    const std::string log = server.folder.file("tarvex.log");
    const std::string said = "KVX-0450: ";
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + std::to_string(c.actions.size()));
        run_command("sqlite3 '" + db + "' 'delete from trigger_log'", &status);
        ASSERT_EQ(status, 0);
        const size_t before = read_file(log).size();
        EXPECT_EQ(exit_code(server.request(arguments(c.report, c.actions))), 0);
        const std::string number = std::to_string(++id);
        ASSERT_TRUE(wait_until(
            [&] {
                const std::string text = read_file(journal);
                return text.find("\nD " + number + "\n") != std::string::npos ||
                       text.find("\nF " + number + " ") != std::string::npos;
            },
            60))
            << read_file(journal);
        const std::string text = read_file(journal), logged = read_file(log).substr(before);
        std::smatch end;
        const bool failed = std::regex_search(text, end, std::regex("\nF " + number + " ([0-9]+) (x[0-9a-f]*)\n"));
        EXPECT_EQ(failed, c.fails) << text;
        EXPECT_EQ(text.find("\nD " + number + "\n") != std::string::npos, !c.fails) << text;
        EXPECT_EQ(count(logged, said), c.fails ? 1 : 0) << logged;
        if (failed) {
            EXPECT_EQ(end[1].str(), "450");
            const std::string message = unhex(end[2]);
            EXPECT_EQ(message.rfind(said, 0), 0u) << message;
            EXPECT_NE(message.find("ZQN-01476"), std::string::npos) << message;
            EXPECT_NE(logged.find(message), std::string::npos) << logged;
        }
        EXPECT_EQ(run_command("sqlite3 '" + db + "' 'select count(*) from trigger_log'"), c.kept) << logged;
    }
    // A client that waits for the failing job hears its message and ends as the runner would.
    run_command("sqlite3 '" + db + "' 'delete from trigger_log'", &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> args = arguments("failing", {});
    std::string line = program("cardovix_client") + " wait destype=file desformat=PDF";
    for (const std::string &a : args)
        line += " '" + a + "'";
    const std::string answer = run_command(line + " 2>&1", &status);
    EXPECT_EQ(status, 1) << answer;
    EXPECT_EQ(count(answer, said), 1) << answer;
    EXPECT_NE(answer.find("ZQN-01476"), std::string::npos) << answer;
}

// A job whose trigger before the report or between its pages, or whose format trigger, fails
// with an unhandled exception (a division by zero) is said once, in the language's own report
// of the exception: a client that waits hears it and ends with 1, and the log holds it alone
// between the job's start and end lines; no trigger is said to have answered FALSE and no
// other message follows. So for a parameter's validation trigger, whose failure ends the run
// with the parameters' check.
TEST(ServerProgram, AJobWhoseUnitFailsIsSaidOnceInTheLanguagesWords)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const struct Stop {
        pid_t pid;
        ~Stop()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{server.pid};
    const std::string db = server.folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string next = "   NEXT_ITEMID      = 157";
    ASSERT_NE(sample.find(next), std::string::npos);
    sample.replace(sample.find(next), next.size(), "   NEXT_ITEMID      = 159");
    // P_MIN, a number parameter the validation case's job gives.
    sample.insert(sample.find("DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 93\n"),
                  user_parameter(sample, 157, "P_MIN", "1", "10", "NULLP"));
    struct Case {
        const char *report, *unit;
        int type, owner, line;  // the unit's kind and owner; the line its report names
        const char *text;
    };
    const Case cases[] = {
        {"before", "BEFOREREPORT", 7, 0, 4, "return (1 / 0 = 1);"},
        {"between", "BETWEENPAGES", 9, 0, 4, "return (1 / 0 = 1);"},
        {"format", "F_JOBFORMATTRIGGER", 5, 133, 3,
         "function F_JOBFormatTrigger return boolean is\nbegin\n  return (1 / 0 = 1);\nend;"},
        {"validation", "P_MINVALIDTRIGGER", 12, 157, 4, "return (1 / 0 = 1);"},
    };
    const std::string log = server.folder.file("tarvex.log");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        std::string unit = module_unit(158, c.unit, c.type, c.text);
        const std::string unowned = "OBJECT_ID        = 0";
        unit.replace(unit.find(unowned), unowned.size(), "OBJECT_ID        = " + std::to_string(c.owner));
        std::string text = sample;
        text.insert(text.find("DEFINE  TOOL_QUARRO"), unit);
        const std::string report = server.folder.file(c.report) + ".rex";
        std::ofstream(report, std::ios::binary) << text;
        const size_t before = read_file(log).size();
        const std::string answer =
            run_command(program("cardovix_client") + " wait destype=file desformat=PDF 'report=" + report +
                            "' 'userid=scott@" + db + "' 'desname=" + server.folder.file(c.report) +
                            ".pdf' p_min=5 2>&1",
                        &status);
        const std::string said = "KVX-0450: Unhandled exception ZQN-01476: divisor is equal to zero\n"
                                 "which was raised in a statement starting at line " +
                                 std::to_string(c.line) + " of " + c.unit + "\n";
        EXPECT_EQ(status, 1) << answer;
        EXPECT_EQ(answer, said);
        const std::string logged = read_file(log).substr(before);
        const std::regex job("Job " + std::string(c.report) + " started [^\n]*\n([^]*)Job " + c.report + " ended ");
        std::smatch lines;
        ASSERT_TRUE(std::regex_search(logged, lines, job)) << logged;
        EXPECT_EQ(lines[1].str(), said);
    }
}
