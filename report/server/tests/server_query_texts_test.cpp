// A query text with a bind reference, a lexical reference, a quoted string and comments, run
// by the runner on its own and as jobs queued one after another on one server, the lexical
// value changing between them: every run shows the rows the database gives for the same
// condition, whatever runs before it in the process.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "net.h"
#include "process_wait.h"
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
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The sample with P_JOB (a bind reference) and P_WHERE (a lexical reference) in the
// employees' query, beside an ampersand and a colon in a quoted string and in comments.
std::string parameters_report()
{
    std::string definition = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const size_t at = definition.find("DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 93\n");
    EXPECT_NE(at, std::string::npos);
    for (const auto &[id, name, value] : {std::tuple{300, "P_JOB", "<<\"CLERK\">>"}, {301, "P_WHERE", "NULLP"}})
        definition.insert(at, user_parameter(definition, id, name, "0", "60", value));
    const std::string from = "select dept_id, job, name, salary, bonus from emp\">>";
    EXPECT_NE(definition.find(from), std::string::npos);
    definition.replace(definition.find(from), from.size(),
                       "select dept_id, job, name, salary, bonus /* every & :one */ from emp "
                       "where name <> 'A & :B -- c' and (job = :P_JOB &P_WHERE) -- & :the end\">>");
    return definition;
}

struct Case {
    std::string job, where;
};

const std::vector<Case> kCases = {
    {"CLERK", ""},
    {"CLERK", "or job = 'MANAGER'"},
    {"SALESMAN", "and salary > 1500"},
    {"ANALYST", ""},
};

class QueryTexts : public testing::Test {
protected:
    TemporaryFolder folder{"cardovix_query_texts"};
    std::string db = folder.file("demo.db"), report = folder.file("texts.rex");

    void SetUp() override
    {
        int status = -1;
        run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
        ASSERT_EQ(status, 0);
        std::ofstream(report) << parameters_report();
    }

    // Every employee the database selects for the case is on the report's pages, no other.
    void expect_rows(const Case &c, const std::string &pdf)
    {
        int status = -1;
        const std::string text = run_command("pdftotext -layout '" + pdf + "' -", &status);
        ASSERT_EQ(status, 0) << pdf;
        const std::string condition = "job = '" + c.job + "' " + c.where;
        const std::vector<std::string> chosen =
            lines(run_command("sqlite3 '" + db + "' \"select name from emp where " + condition + "\"", &status));
        ASSERT_FALSE(chosen.empty()) << condition;
        size_t shown = 0;
        for (const std::string &name : lines(run_command("sqlite3 '" + db + "' 'select name from emp'", &status))) {
            const bool listed = std::find(chosen.begin(), chosen.end(), name) != chosen.end();
            EXPECT_EQ(text.find("  " + name + " ") != std::string::npos, listed) << name << " for " << condition;
            shown += listed;
        }
        EXPECT_EQ(shown, chosen.size());
    }
};

TEST_F(QueryTexts, TheRunnerShowsTheRowsOfItsQueryText)
{
    for (size_t i = 0; i < kCases.size(); ++i) {
        const std::string pdf = folder.file("run" + std::to_string(i) + ".pdf");
        int status = -1;
        const std::string said =
            run_command("env -u DISPLAY '" + std::string(BRISOLT) + "' report='" + report + "' 'userid=scott@" + db +
                            "' destype=file desformat=PDF desname='" + pdf + "' paramform=no batch=yes 'P_JOB=" +
                            kCases[i].job + "' \"P_WHERE=" + kCases[i].where + "\" 2>&1",
                        &status);
        ASSERT_EQ(status, 0) << said;
        expect_rows(kCases[i], pdf);
    }
}

// The server in the test's folder; one a failed test leaves running is stopped.
struct Server {
    char old[4096] = "";
    pid_t pid = -1;

    explicit Server(const TemporaryFolder &folder)
    {
        setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
        setenv("CARDOVIX_SERVER", "cardovix", 1);
        EXPECT_TRUE(getcwd(old, sizeof old));
        EXPECT_EQ(chdir(folder.str().c_str()), 0);
        pid = spawn({program("cardovix")});
        int fd = -1;
        if (pid > 0 && !wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30))
            ADD_FAILURE() << "cardovix took no connection";
        close(fd);
    }
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(chdir(old), 0);
        unsetenv("QUENDAL_NET_DIR");
        unsetenv("CARDOVIX_SERVER");
    }
};

TEST_F(QueryTexts, QueuedJobsShowTheRowsOfTheirOwnValues)
{
    Server server(folder);
    ASSERT_GT(server.pid, 0);
    // Twice through the cases: a job after one with the same values and after others.
    for (size_t round = 0; round < 2 * kCases.size(); ++round) {
        const Case &c = kCases[round % kCases.size()];
        const std::string pdf = folder.file("job" + std::to_string(round) + ".pdf");
        std::vector<std::string> args{program("cardovix_client"), "wait", "report=" + report, "userid=scott@" + db,
                                      "destype=file", "desformat=PDF", "desname=" + pdf, "P_JOB=" + c.job,
                                      "P_WHERE=" + c.where};
        if (round + 1 == 2 * kCases.size())
            args.push_back("exitwhenempty=Yes");
        ASSERT_EQ(exit_code_within(spawn(args), 120000), 0) << round;
        expect_rows(c, pdf);
    }
    EXPECT_EQ(exit_code_within(server.pid, 60000), 0);
    server.pid = -1;
    EXPECT_EQ(read_file(folder.file("tarvex.log")).find("KVX-"), std::string::npos);
}

}  // namespace
