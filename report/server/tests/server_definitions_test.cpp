// The report files a running server has read: the program cardovix queued the same report
// twice writes the same pages, and a file edited in place or replaced between two queuings is
// read again, even when only its modification time or its inode tells it apart; what one job
// changes in the definition it was given no later job sees; queued jobs each run with their
// own request's arguments; a server that is handed many different report files keeps only a
// bounded number of them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net.h"
#include "process_wait.h"
#include "run_command.h"
#include "temporary_folder.h"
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

long resident_kb(pid_t pid)
{
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A server in its own folder with the demo database, stopped by a last request once its
// queue is empty. With `bare_memory` the sanitizer's quarantine of freed memory is kept
// empty, so that the resident size is the server's own.
struct Server {
    TemporaryFolder folder{"cardovix_definitions"};
    char old[4096] = "";
    pid_t pid = -1;
    std::string user;

    explicit Server(bool bare_memory = false)
    {
        setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
        setenv("CARDOVIX_SERVER", "cardovix", 1);
        EXPECT_TRUE(getcwd(old, sizeof old));
        EXPECT_EQ(chdir(folder.str().c_str()), 0);
        int status = -1;
        const std::string db = folder.file("demo.db");
        run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
        EXPECT_EQ(status, 0);
        user = "userid=scott@" + db;
        const char *sanitizer = getenv("ASAN_OPTIONS");
        const std::string kept = sanitizer ? sanitizer : "";
        if (bare_memory)
            setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
        pid = spawn({program("cardovix")});
        if (bare_memory && sanitizer)
            setenv("ASAN_OPTIONS", kept.c_str(), 1);
        else if (bare_memory)
            unsetenv("ASAN_OPTIONS");
        int fd = -1;
        if (pid > 0 && !wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30)) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "cardovix took no connection";
        }
        close(fd);
    }
    ~Server()
    {
        if (pid > 0) {
            const pid_t end = spawn({program("cardovix_client"), "nowait", "report=end", user, "exitwhenempty=Yes"});
            exit_code_within(end, 60000);
            EXPECT_EQ(exit_code_within(pid, 60000), 0);
        }
        EXPECT_EQ(chdir(old), 0);
        unsetenv("QUENDAL_NET_DIR");
        unsetenv("CARDOVIX_SERVER");
    }
    // Queues the report to the PDF and waits for its run: the client's exit status.
    int run(const std::string &report, const std::string &pdf) { return run_with(report, pdf, {"desformat=PDF"}); }
    // Queues the report to a file with the words given and waits for its run.
    int run_with(const std::string &report, const std::string &out, const std::vector<std::string> &words)
    {
        std::vector<std::string> args{program("cardovix_client"), "wait", "report=" + report, user, "destype=file",
                                      "desname=" + out};
        args.insert(args.end(), words.begin(), words.end());
        return exit_code_within(spawn(args), 120000);
    }
};

std::string pdf_text(const std::string &pdf)
{
    int status = -1;
    std::string text = run_command("pdftotext -layout '" + pdf + "' -", &status);
    EXPECT_EQ(status, 0) << pdf;
    return text;
}

timespec modified(const std::string &path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

TEST(ServerDefinitions, AReportQueuedAgainIsTheSameUntilItsFileIsEditedOrReplaced)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string title = "Employee pay by department and job", edited = "Employee pay by division and grade",
                      replaced = "Employee pay by division and level";
    ASSERT_EQ(edited.size(), title.size());
    ASSERT_EQ(replaced.size(), title.size());
    const size_t at = sample.find("<<\"" + title + "\">>");
    ASSERT_NE(at, std::string::npos);
    auto with_title = [&](const std::string &text) {
        std::string changed = sample;
        changed.replace(at + 3, title.size(), text);
        return changed;
    };
    const std::string report = server.folder.file("demo.rex");
    std::ofstream(report, std::ios::binary) << sample;
    struct stat first{};
    ASSERT_EQ(stat(report.c_str(), &first), 0);

    const std::string one = server.folder.file("one.pdf"), two = server.folder.file("two.pdf"),
                      three = server.folder.file("three.pdf"), four = server.folder.file("four.pdf");
    ASSERT_EQ(server.run(report, one), 0);
    ASSERT_EQ(server.run(report, two), 0);
    const std::string text = pdf_text(one);
    EXPECT_NE(text.find(title), std::string::npos) << text;
    EXPECT_NE(text.find("ADAMS1"), std::string::npos) << text;
    EXPECT_EQ(pdf_text(two), text);

    // Written again in place: the same inode and size, only the modification time differs.
    std::ofstream(report, std::ios::binary | std::ios::in | std::ios::out) << with_title(edited);
    struct stat second{};
    ASSERT_EQ(stat(report.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_size, first.st_size);
    ASSERT_EQ(server.run(report, three), 0);
    const std::string after_edit = pdf_text(three);
    EXPECT_NE(after_edit.find(edited), std::string::npos) << after_edit;
    EXPECT_EQ(after_edit.find(title), std::string::npos) << after_edit;

    // Replaced by another file of the same size given the same modification time: only the
    // inode differs.
    const std::string next = server.folder.file("next.rex");
    std::ofstream(next, std::ios::binary) << with_title(replaced);
    const timespec times[2] = {modified(report), modified(report)};
    ASSERT_EQ(utimensat(AT_FDCWD, next.c_str(), times, 0), 0);
    ASSERT_EQ(rename(next.c_str(), report.c_str()), 0);
    ASSERT_EQ(server.run(report, four), 0);
    const std::string after_replace = pdf_text(four);
    EXPECT_NE(after_replace.find(replaced), std::string::npos) << after_replace;
    EXPECT_EQ(after_replace.find(edited), std::string::npos) << after_replace;
}

// A report laid out in character cells runs on a page in inches in bitmap mode: each such job
// converts the layout of the definition it was given, objects and all. The job after it, in
// character mode, still gets the cells, and a bitmap job after that the pages of the first,
// each the same as a runner of its own writes; so do the jobs of a report laid out in inches,
// and a job whose parameters set other number marks leaves the next with the report's own. So
// it is for each form a report file takes, and for the file that another conversion put in its
// place between two jobs.
TEST(ServerDefinitions, AJobGetsTheDefinitionAsStoredWhateverTheJobBeforeChanged)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    struct Form {
        const char *dtype, *file;
    };
    const Form forms[] = {{"reportfile", "cells.rex"}, {"reportbinary", "cells.rdf"}, {"runonly", "cells.rep"}};
    // The words of each job, in the order queued twice: a character-mode job first and then
    // between PDF jobs, one of which has parameters of its own.
    const std::vector<std::vector<std::string>> jobs = {
        {"mode=character", "desformat=dflt"}, {"desformat=PDF"}, {"desformat=PDF", "decimal=,", "thousands=."}};
    for (const Form &form : forms) {
        SCOPED_TRACE(form.dtype);
        const std::string report = server.folder.file(form.file);
        int status = -1;
        auto convert = [&](const std::string &how) {
            const std::string made = run_command("'" + std::string(DUNMARR) + "' batch=yes stype=reportfile dtype=" +
                                                     form.dtype + " source='" + QUENDAL_SOURCE_DIR +
                                                     "/samples/demo.rex' dest='" + report + "' overwrite=yes " + how + " 2>&1",
                                                 &status);
            EXPECT_EQ(status, 0) << made;
        };
        // What a runner of its own writes for the job's words, as read: a PDF's text, or the text.
        auto alone = [&](const std::vector<std::string> &words) {
            const bool pdf = words.front() == "desformat=PDF";
            const std::string out = server.folder.file(pdf ? "alone.pdf" : "alone.txt");
            std::string command = "'" + std::string(BRISOLT) + "' batch=yes paramform=no report='" + report + "' " +
                                  server.user + " destype=file desname='" + out + "'";
            for (const std::string &w : words)
                command += " " + w;
            const std::string said = run_command(command + " 2>&1", &status);
            EXPECT_EQ(status, 0) << said;
            return pdf ? pdf_text(out) : read_file(out);
        };
        const std::string conversions[] = {"", "dunit=centimeter pagesize=30x40", "dunit=character pagesize=160x100",
                                           "dunit=character pagesize=120x80"};
        std::string before;
        for (const std::string &how : conversions) {
            SCOPED_TRACE(how);
            convert(how);
            std::vector<std::string> expected;
            for (const auto &words : jobs) {
                expected.push_back(alone(words));
                ASSERT_NE(expected.back().find("ADAMS1"), std::string::npos) << expected.back();
            }
            ASSERT_NE(expected[0], expected[1]);
            ASSERT_NE(expected[1], expected[2]) << "the parameters changed nothing";
            ASSERT_TRUE(expected[0] != before) << "the conversion changed nothing";
            before = expected[0];
            for (int round = 0; round < 2; ++round)
                for (size_t j = 0; j < jobs.size(); ++j) {
                    const bool pdf = jobs[j].front() == "desformat=PDF";
                    const std::string out =
                        server.folder.file("job" + std::to_string(round) + "." + std::to_string(j) + (pdf ? ".pdf" : ".txt"));
                    ASSERT_EQ(server.run_with(report, out, jobs[j]), 0) << round << " " << j;
                    EXPECT_TRUE((pdf ? pdf_text(out) : read_file(out)) == expected[j])
                        << "job " << j << " of round " << round << " differs from the runner's own";
                }
        }
    }
}

// The report's formula column edited between two queuings: the next job's pages show what the
// new code computes, and once the file is written back, what the old code computed.
// Each step writes the file anew or queues it again as it stands: a later job of an unchanged
// file computes with the unit as its first job compiled it, an edited one with its new text,
// and a unit that does not compile fails every job queued with it.
TEST(ServerDefinitions, AReportWhoseProgramUnitIsEditedRunsItsNewCode)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string formula = "return :salary + nvl(:bonus, 0);";
    const size_t at = sample.find(formula);
    ASSERT_NE(at, std::string::npos);
    struct Step {
        const char *code;  // null: the file queued again unchanged
        const char *adams, *lewis;  // the pay of an employee without a bonus and of one with one; null: the job fails
    };
    const Step steps[] = {
        {"return :salary + nvl(:bonus, 0);", "3,000.00", "4,571.24"},
        {nullptr, "3,000.00", "4,571.24"},
        {"return :salary * 2 + nvl(:bonus, 0) * 3;", "6,000.00", "9,832.25"},
        {nullptr, "6,000.00", "9,832.25"},
        {"return :salary + ;", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
        {"return :salary + nvl(:bonus, 0);", "3,000.00", "4,571.24"},
        {nullptr, "3,000.00", "4,571.24"},
    };
    const std::string report = server.folder.file("demo.rex");
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(n + 1) + ": " + (step.code ? step.code : "queued again"));
        if (step.code) {
            std::string text = sample;
            text.replace(at, formula.size(), step.code);
            std::ofstream(report, std::ios::binary | std::ios::trunc) << text;
        }
        const std::string pdf = server.folder.file("pay" + std::to_string(++n) + ".pdf");
        if (!step.adams) {
            int status = -1;
            const std::string answer = run_command(program("cardovix_client") + " wait report=" + report + " " +
                                                       server.user + " destype=file desname=" + pdf + " desformat=PDF",
                                                   &status);
            EXPECT_NE(status, 0) << answer;
            EXPECT_NE(answer.find("KVX-0733: The program unit is not compiled."), std::string::npos) << answer;
            continue;
        }
        ASSERT_EQ(server.run(report, pdf), 0);
        std::istringstream pages(pdf_text(pdf));
        std::string adams, lewis;
        for (std::string line; std::getline(pages, line);) {
            if (adams.empty() && line.find("ADAMS1") != std::string::npos)
                adams = line;
            if (lewis.empty() && line.find("LEWIS1") != std::string::npos)
                lewis = line;
        }
        auto pay = [](const std::string &line) { return line.substr(line.find_last_of(' ') + 1); };
        EXPECT_EQ(pay(adams), step.adams) << adams;
        EXPECT_EQ(pay(lewis), step.lewis) << lewis;
    }
}

// A PDF as qpdf writes it out plainly, its dates, title (the file's name) and document id
// masked: two runs of one job read the same.
std::string plain_pdf(const std::string &pdf)
{
    int status = -1;
    const std::string text = run_command("qpdf --qdf --object-streams=disable '" + pdf +
                                             "' - | sed -E 's/\\/(CreationDate|ModDate|CreatorDate) *\\([^)]*\\)/\\/\\1 ()/g; "
                                             "s/\\/(ID|Title) *(\\[[^]]*\\]|\\([^)]*\\))/\\/\\1 []/'",
                                         &status);
    EXPECT_EQ(status, 0) << pdf;
    return text;
}

// The jobs after a report file's first lay their pages out as the file now has them: each
// job's pages read as a runner of its own writes them for the file and the job's words, a job
// queued again writes the PDF it wrote before, and the employees' field bound to another
// column in the file between two jobs shows that column from the next job on.
TEST(ServerDefinitions, LaterJobsOfAReportLayOutItsPagesAsItsFileNowHasThem)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    // F_EMP_NAME shows its employee's job (column 116) instead of the name (119).
    std::string rebound = sample;
    const size_t field = rebound.find("NAME             = <<\"F_EMP_NAME\">>");
    ASSERT_NE(field, std::string::npos);
    const size_t source = rebound.find("SOURCE_ID        = 119", field);
    ASSERT_LT(source, rebound.find("END", field));
    rebound.replace(source, 22, "SOURCE_ID        = 116");
    const std::vector<std::string> pdf{"desformat=PDF"}, marks{"desformat=PDF", "decimal=,", "thousands=."};
    struct Job {
        const std::string *file;
        const std::vector<std::string> *words;
        int again;  // the earlier job this one repeats, or -1
    };
    const Job jobs[] = {{&sample, &pdf, -1},  {&sample, &pdf, 0},  {&sample, &marks, -1}, {&rebound, &pdf, -1},
                        {&rebound, &marks, -1}, {&rebound, &pdf, 3}, {&sample, &pdf, 0}};
    const std::string report = server.folder.file("demo.rex");
    const std::string *written = nullptr;
    std::vector<std::string> made;
    for (size_t j = 0; j < std::size(jobs); ++j) {
        SCOPED_TRACE("job " + std::to_string(j));
        const Job &job = jobs[j];
        if (job.file != written) {
            // A new file in its place: another inode, whatever the clock gave it.
            const std::string next = server.folder.file("next.rex");
            std::ofstream(next, std::ios::binary) << *job.file;
            ASSERT_EQ(rename(next.c_str(), report.c_str()), 0);
            written = job.file;
        }
        int status = -1;
        const std::string alone = server.folder.file("alone.pdf");
        std::string command = "'" + std::string(BRISOLT) + "' batch=yes paramform=no report='" + report + "' " +
                              server.user + " destype=file desname='" + alone + "'";
        for (const std::string &w : *job.words)
            command += " " + w;
        const std::string said = run_command(command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
        const std::string expected = pdf_text(alone);
        ASSERT_NE(expected.find(job.file == &sample ? "ADAMS1" : "CLERK"), std::string::npos) << expected;
        EXPECT_EQ(expected.find("ADAMS1") == std::string::npos, job.file == &rebound) << expected;
        made.push_back(server.folder.file("job" + std::to_string(j) + ".pdf"));
        ASSERT_EQ(server.run_with(report, made.back(), *job.words), 0);
        EXPECT_TRUE(pdf_text(made.back()) == expected) << "the job's pages differ from the runner's own";
        if (job.again >= 0)
            EXPECT_TRUE(plain_pdf(made.back()) == plain_pdf(made[static_cast<size_t>(job.again)]))
                << "not the PDF of job " << job.again;
    }
}

// Requests handed in without waiting pile up behind the first job, and one that passes the
// check of its arguments is refused after it for naming no report: each queued job still runs
// with its own request's arguments (its report, its title, its file), not those of another
// request the server read meanwhile.
TEST(ServerDefinitions, QueuedJobsRunWithTheirOwnRequestsArgumentsWhateverWasRefusedBetweenThem)
{
    Server server;
    ASSERT_GT(server.pid, 0);
    const std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    const std::string title = "Employee pay by department and job";
    const size_t at = sample.find("<<\"" + title + "\">>");
    ASSERT_NE(at, std::string::npos);
    constexpr int kJobs = 6;
    auto report = [&](int n) { return server.folder.file("j" + std::to_string(n) + ".rex"); };
    auto pdf = [&](int n) { return server.folder.file("j" + std::to_string(n) + ".pdf"); };
    auto title_of = [](int n) { return "Employee pay of queued job " + std::to_string(n); };
    for (int n = 0; n < kJobs; ++n) {
        std::string text = sample;
        text.replace(at + 3, title.size(), title_of(n));
        std::ofstream(report(n), std::ios::binary) << text;
    }
    auto queue = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {program("cardovix_client"), "nowait", server.user, "destype=file", "desformat=PDF"});
        return exit_code_within(spawn(words), 120000);
    };
    for (int n = 0; n < kJobs; ++n) {
        EXPECT_EQ(queue({"report=" + report(n), "desname=" + pdf(n)}), 0) << n;
        if (n == 1)
            EXPECT_EQ(queue({"desname=" + server.folder.file("none.pdf")}), 1);
    }
    for (int n = 0; n < kJobs; ++n) {
        const std::string ended = "Job j" + std::to_string(n) + " ended";
        ASSERT_TRUE(wait_until([&] { return read_file(server.folder.file("tarvex.log")).find(ended) != std::string::npos; },
                               120))
            << n;
        const std::string text = pdf_text(pdf(n));
        EXPECT_NE(text.find(title_of(n)), std::string::npos) << n << "\n" << text;
        EXPECT_NE(text.find("ADAMS1"), std::string::npos) << n;
        for (int other = 0; other < kJobs; ++other)
            if (other != n)
                EXPECT_EQ(text.find(title_of(other)), std::string::npos) << n << " has " << other;
    }
    EXPECT_NE(access(server.folder.file("none.pdf").c_str(), F_OK), 0);
}

// Each report file read costs the server about half a megabyte while it keeps it: 40 files
// more than the first 40 leave its resident size where the first ones brought it.
TEST(ServerDefinitions, AServerHandedManyReportFilesKeepsItsMemoryBounded)
{
    Server server(true);
    ASSERT_GT(server.pid, 0);
    const std::string sample = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    for (int i = 0; i < 80; ++i)
        std::ofstream(server.folder.file("r" + std::to_string(i) + ".rex"), std::ios::binary) << sample;
    auto round = [&](int from) {
        for (int i = from; i < from + 40; ++i)
            ASSERT_EQ(server.run(server.folder.file("r" + std::to_string(i) + ".rex"), server.folder.file("out.pdf")), 0)
                << "report " << i;
    };
    round(0);
    const long before = resident_kb(server.pid);
    round(40);
    const long after = resident_kb(server.pid);
    std::printf("server resident size %ld kB after 40 report files, %ld kB after 80\n", before, after);
    EXPECT_GT(before, 0);
    EXPECT_LT(after - before, 8 * 1024);
}

}  // namespace

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("Job ", 0) != 0)
            lines.push_back(line);
    return lines;
}

// A report that cannot be opened is said once, by the message that names what is wrong and
// the file looked for: by the server in its log between the job's start and end and in what
// the requesting program is handed back, and by the runner on its own in its log and on
// standard error. No line repeats a message with an empty argument.
TEST(ServerDefinitions, AReportThatCannotBeOpenedIsSaidOnceWithItsName)
{
    Server server;
    // The runner runs in a folder of its own, so that its log is not the server's.
    const std::string alone = server.folder.file("alone");
    ASSERT_EQ(mkdir(alone.c_str(), 0700), 0);
    // A folder where the report file should be: the store cannot read it.
    for (const std::string &where : {server.folder.str(), alone}) {
        ASSERT_EQ(mkdir((where + "/folder.rep").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((where + "/folder.rex").c_str(), 0700), 0);
    }
    struct Case {
        const char *report;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"nosuch", {"KVX-1057: The definition file nosuch.rep is missing or cannot be read."}},
        {"nosuch.rdf", {"KVX-1057: The definition file nosuch.rdf is missing or cannot be read."}},
        {"nosuch.rex", {"KVX-1057: The definition file nosuch.rex is missing or cannot be read."}},
        {"folder",
         {"KVX-0110: Report or file folder could not be opened.",
          "KVX-1070: Object store error. - Object store: file error."}},
        {"folder.rex",
         {"KVX-1059: The module cannot be read from its file. KVX-1070: Object store error.",
          "\"folder.rex\": Error: The script holds no statement.",
          "KVX-0110: Report or file folder.rex could not be opened."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        const std::string log = server.folder.file("tarvex.log");
        const size_t before = read_file(log).size();
        int status = -1;
        const std::string answer =
            run_command(program("cardovix_client") + " wait report=" + c.report + " " + server.user, &status);
        EXPECT_NE(status, 0) << answer;
        EXPECT_EQ(lines_of(answer), c.said) << answer;
        EXPECT_EQ(lines_of(read_file(log).substr(before)), c.said) << read_file(log).substr(before);

        std::remove((alone + "/tarvex.log").c_str());
        run_command("cd '" + alone + "' && '" + std::string(BRISOLT) + "' batch=yes report=" + c.report + " " +
                        server.user + " 2>err.txt",
                    &status);
        EXPECT_EQ(status, 1);
        const std::string err = read_file(alone + "/err.txt");
        EXPECT_EQ(lines_of(err), c.said) << err;
        EXPECT_EQ(lines_of(read_file(alone + "/tarvex.log")), c.said) << read_file(alone + "/tarvex.log");
    }
}
