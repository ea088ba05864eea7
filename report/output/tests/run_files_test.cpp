// The files a run of the sample report makes, watched with strace: a symbolic link planted at
// every name of the run's own that one run used is never followed by the next (DESNAME, which
// the user names, is written through its link, which stays), and the temporary files go in the
// folder TARVEX25_TMP names and are gone when the run ends; a run stopped by a signal leaves
// none of them, and a run killed outright leaves nothing the next run does not remove.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "postgres_objects.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunFolder {
    TemporaryFolder top{"run-files"};
    std::string dir, tmp, db;
    RunFolder()
    {
        dir = (top.path() / "run").string();
        tmp = (top.path() / "tmp").string();
        fs::create_directory(dir);
        fs::create_directory(tmp);
        db = dir + "/demo.db";
        EXPECT_EQ(std::system((kSource + "/scripts/demo-db '" + db + "' >/dev/null").c_str()), 0);
    }
    // Runs the sample report to PDF with a trace and a log file under strace; the exit status
    // and the trace of the file calls.
    int run(std::string *calls)
    {
        const std::string log = (top.path() / "strace.txt").string();
        int status = -1;
        run_command("cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 TARVEX25_TMP='" + tmp + "' TMPDIR='" + tmp +
                        "' strace -f -qq -o '" + log +
                        "' -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2 '" + std::string(BRISOLT) +
                        "' report='" + kSource + "/samples/demo.rex' userid=scott/tiger@demo.db destype=file"
                        " desname=out.pdf desformat=PDF batch=yes paramform=no tracefile=run.trc logfile=run.log"
                        " >/dev/null 2>&1",
                    &status);
        *calls = slurp(log);
        return status;
    }
};

// The trace's lines, one call (or its first half) each. The calls are matched a line at a time:
// a call the runner's font thread interrupts is written "<unfinished ...>" with no closing
// parenthesis, and a pattern let run over the line's end took the next line's call as its
// rest, so that call itself was never seen.
std::vector<std::string> trace_lines(const std::string &calls)
{
    std::vector<std::string> lines;
    std::istringstream in(calls);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The names in the run's or the temporary folder that a call created (or could have): opens
// with O_CREAT, made folders, the targets of renames. The database's own files stay out: they
// are the user's, and the database engine opens them.
std::set<std::string> created_names(const std::string &calls, const RunFolder &f)
{
    std::set<std::string> names;
    const std::regex open(R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", [^)]*O_CREAT)re");
    const std::regex made(R"re(mkdir(?:at)?\((?:AT_FDCWD, )?"([^"]+)")re");
    const std::regex renamed(R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"[^"]+", (?:AT_FDCWD, )?"([^"]+)")re");
    for (const std::string &line : trace_lines(calls))
        for (const std::regex *r : {&open, &made, &renamed}) {
            std::smatch i;
            if (!std::regex_search(line, i, *r))
                continue;
            std::string name = i[1];
            if (name[0] != '/')
                name = f.dir + "/" + name;
            if (name.rfind(f.dir + "/", 0) != 0 && name.rfind(f.tmp + "/", 0) != 0)
                continue;
            if (name.rfind(f.db, 0) == 0)
                continue;
            names.insert(name);
        }
    return names;
}

}  // namespace

TEST(RunFiles, ALinkPlantedAtEveryNameARunUsesIsNeverFollowed)
{
    RunFolder f;
    std::string calls;
    ASSERT_EQ(f.run(&calls), 0) << slurp(f.dir + "/tarvex.log");
    const std::set<std::string> names = created_names(calls, f);
    for (const char *own : {"/out.pdf", "/run.trc"})
        EXPECT_TRUE(names.count(f.dir + own)) << own;
    // The temporary files were in TARVEX25_TMP and are gone.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string &n) { return n.rfind(f.tmp, 0) == 0; }));
    EXPECT_TRUE(fs::is_empty(f.tmp));

    // Each name becomes a link to a victim of its own outside both folders.
    const fs::path victims = f.top.path() / "victims";
    fs::create_directory(victims);
    int n = 0, desname = 0;
    for (const std::string &name : names) {
        // Inside a folder the run made, the folder's own link stands for what it holds.
        if (names.count(fs::path(name).parent_path().string()))
            continue;
        std::error_code ignored;
        fs::remove_all(name, ignored);
        const fs::path victim = victims / std::to_string(++n);
        std::ofstream(victim) << "victim " << n << "\n";
        if (name == f.dir + "/out.pdf")
            desname = n;
        fs::create_directories(fs::path(name).parent_path());
        fs::create_symlink(victim, name);
    }
    f.run(&calls);
    ASSERT_NE(desname, 0);
    for (int i = 1; i <= n; ++i)
        if (i != desname) {
            EXPECT_EQ(slurp((victims / std::to_string(i)).string()), "victim " + std::to_string(i) + "\n") << i;
        }
    EXPECT_TRUE(fs::is_symlink(f.dir + "/out.pdf"));
    EXPECT_EQ(run_command("pdftotext '" + (victims / std::to_string(desname)).string() + "' - | head -1"),
              "Employee pay by department and job\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(victims), fs::directory_iterator()), n);
    // Every open of a planted name refused to follow it: with O_NOFOLLOW or O_EXCL. An open
    // cut short by another thread's call ends its line without the closing parenthesis.
    const std::regex open(R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", ([^)]*)(?:\)|$))re");
    for (const std::string &line : trace_lines(calls)) {
        std::smatch i;
        if (!std::regex_search(line, i, open))
            continue;
        std::string name = i[1];
        if (name[0] != '/')
            name = f.dir + "/" + name;
        const std::string flags = i[2];
        if (names.count(name) && flags.find("O_CREAT") != std::string::npos) {
            EXPECT_TRUE(flags.find("O_NOFOLLOW") != std::string::npos || flags.find("O_EXCL") != std::string::npos)
                << name << " " << flags;
        }
    }
}

namespace {

// Starts the sample report over the folder's database to big.pdf; the runner's process.
pid_t start_run(const RunFolder &f)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(f.dir.c_str()) != 0)
            _exit(127);
        setenv("TARVEX25_TMP", f.tmp.c_str(), 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        const std::string report = "report=" + kSource + "/samples/demo.rex";
        execl(BRISOLT, BRISOLT, report.c_str(), "userid=scott/tiger@demo.db", "destype=file", "desname=big.pdf",
              "desformat=PDF", "batch=yes", "paramform=no", static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

int pdf_pages(const std::string &pdf)
{
    const std::string info = run_command("pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
    return info.empty() ? 0 : std::stoi(info);
}

// The demo's rows 92 times over: a run of some 200 pages, whose PDF is open for seconds.
bool grow_to_some_200_pages(const RunFolder &f)
{
    return std::system(("sqlite3 '" + f.db + "' \"insert into emp select emp_id + 1000 * k.n, name, job, dept_id,"
                        " salary, bonus from emp, (with recursive c(n) as (select 1 union all select n + 1 from c"
                        " where n < 91) select n from c) k\"").c_str()) == 0;
}

// The names in the folder that start with the tag and the run's process number: its own
// files of that kind, "<tag><pid>.<unique>".
std::vector<std::string> own_files(const std::string &folder, const std::string &tag, pid_t pid)
{
    const std::string stem = tag + std::to_string(pid) + ".";
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(stem, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// Polls every 10 ms, for at most a minute, until the run's folder holds a file of its own of
// one of the tags; false when the run ended before that (its status is then in *status).
bool wait_for_own_file(pid_t pid, const std::string &folder, std::initializer_list<std::string> tags, int *status)
{
    for (int waited = 0; waited < 6000; ++waited) {
        for (const std::string &tag : tags)
            if (!own_files(folder, tag, pid).empty())
                return true;
        if (waitpid(pid, status, WNOHANG) == pid)
            return false;
        usleep(10000);
    }
    return false;
}

}  // namespace

// A run of some 200 pages stopped at points a fixed seed picks, by SIGTERM, SIGINT, SIGHUP or
// SIGKILL: DESNAME is then absent or the whole report; a stopped run removed its files and
// logged that it was cancelled, and after one more run nothing is left beside the report and
// none in the temporary folder, also of the killed ones.
TEST(RunFiles, ARunStoppedBySignalsLeavesNothingButAWholeReport)
{
    RunFolder f;
    ASSERT_TRUE(grow_to_some_200_pages(f));
    std::mt19937 random(20261229);
    const int signals[] = {SIGTERM, SIGKILL, SIGINT, SIGHUP, SIGKILL, SIGTERM};
    int whole = 0;
    for (int number : signals) {
        SCOPED_TRACE(strsignal(number));
        std::remove((f.dir + "/big.pdf").c_str());
        std::remove((f.dir + "/tarvex.log").c_str());
        const pid_t pid = start_run(f);
        // After the start (a stop before the run has begun has nothing to remove or log: its
        // first temporary file of its own says it has, however loaded the machine; a killed
        // run's files stay there until a later run's sweep) and mostly before the end.
        const std::string own = "." + std::to_string(pid) + ".";
        auto started = [&] {
            for (const auto &entry : fs::directory_iterator(f.tmp))
                if (entry.path().filename().string().find(own) != std::string::npos)
                    return true;
            return false;
        };
        int status = 0;
        bool gone = false;
        for (int waited = 0; waited < 3000 && !started() && !gone; ++waited) {
            usleep(10000);
            gone = waitpid(pid, &status, WNOHANG) == pid;
        }
        usleep(useconds_t(std::uniform_int_distribution<int>(400, 3300)(random)) * 1000);
        if (!gone) {
            kill(pid, number);
            waitpid(pid, &status, 0);
        }
        const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (fs::exists(f.dir + "/big.pdf")) {
            EXPECT_GE(pdf_pages(f.dir + "/big.pdf"), 190);
            ++whole;
        }
        if (ended)
            continue;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number);
        if (number != SIGKILL) {
            EXPECT_NE(slurp(f.dir + "/tarvex.log").find("KVX-0099: The run was cancelled."), std::string::npos);
            for (const auto &entry : fs::directory_iterator(f.tmp))
                ADD_FAILURE() << "left in the temporary folder: " << entry.path().filename().string();
            // Its own partial output; one a killed run left before it is the next sweep's, and
            // a run stopped before its output has not swept the report's folder.
            for (const std::string &name : own_files(f.dir, ".quendal-out.", pid))
                ADD_FAILURE() << "left beside the report: " << name;
        }
    }
    // At least one run was stopped before its end.
    EXPECT_LT(whole, int(std::size(signals)));
    const pid_t pid = start_run(f);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(pdf_pages(f.dir + "/big.pdf"), 190);
    EXPECT_TRUE(fs::is_empty(f.tmp));
    for (const auto &entry : fs::directory_iterator(f.dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("demo.db", 0) != 0) {
            EXPECT_TRUE(name == "big.pdf" || name == "tarvex.log" || name == "ros.log") << name;
        }
    }
}

// A run killed outright while its PDF is written leaves that partial file; a run then stopped
// by a catchable signal at its start removes its own files but has not yet swept the report's
// folder; one stopped the moment its own partial PDF is there has swept the killed run's and
// removes its own: nothing of the kind is left beside the report.
TEST(RunFiles, ARunStoppedWithItsPdfOpenLeavesNoPartialFile)
{
    RunFolder f;
    ASSERT_TRUE(grow_to_some_200_pages(f));
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        int status = 0;
        const pid_t killed = start_run(f);
        ASSERT_TRUE(wait_for_own_file(killed, f.dir, {".quendal-out."}, &status));
        kill(killed, SIGKILL);
        waitpid(killed, &status, 0);
        ASSERT_FALSE(own_files(f.dir, ".quendal-out.", killed).empty());

        const pid_t early = start_run(f);
        ASSERT_TRUE(wait_for_own_file(early, f.tmp, {"quendal-def.", "quendal-run.", "quendal-vm."}, &status));
        kill(early, number);
        waitpid(early, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number);
        EXPECT_TRUE(own_files(f.dir, ".quendal-out.", early).empty());

        std::remove((f.dir + "/tarvex.log").c_str());
        const pid_t writing = start_run(f);
        ASSERT_TRUE(wait_for_own_file(writing, f.dir, {".quendal-out."}, &status));
        kill(writing, number);
        waitpid(writing, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number);
        EXPECT_NE(slurp(f.dir + "/tarvex.log").find("KVX-0099: The run was cancelled."), std::string::npos);
        for (const auto &entry : fs::directory_iterator(f.dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind(".quendal-out.", 0), std::string::npos) << name;
        }
        EXPECT_FALSE(fs::exists(f.dir + "/big.pdf"));
        EXPECT_TRUE(fs::is_empty(f.tmp));
    }
}

// The sample report run with its password in every USERID form, on SQLite and PostgreSQL,
// with a query that fails too: no write the run makes, to any file (trace, log, temporary
// files, output) or stream, holds the password, as strace shows every write's bytes.
TEST(RunFiles, NoWriteOfARunHoldsItsPassword)
{
    const char *pg = std::getenv("QUENDAL_PG");
    ASSERT_NE(pg, nullptr) << "QUENDAL_PG names no PostgreSQL server";
    std::string host, port, dbname;
    std::istringstream words(pg);
    for (std::string w; words >> w;) {
        if (w.rfind("host=", 0) == 0)
            host = w.substr(5);
        if (w.rfind("port=", 0) == 0)
            port = w.substr(5);
        if (w.rfind("dbname=", 0) == 0)
            dbname = w.substr(7);
    }
    // A database of this test's own on the server, with the demo's tables.
    PostgresObjects made(pg);
    dbname = made.database("run_files_" + std::to_string(getpid()));
    const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 \"" + std::string(pg) + "\" ";
    ASSERT_EQ(std::system((psql + "-c 'CREATE DATABASE " + dbname + "' >/dev/null").c_str()), 0);
    std::string own;
    std::istringstream parts(pg);
    for (std::string w; parts >> w;)
        own += (w.rfind("dbname=", 0) == 0 ? "dbname=" + dbname : w) + " ";
    own += "dbname=" + dbname;
    RunFolder f;
    EXPECT_EQ(std::system(("psql -X -q -v ON_ERROR_STOP=1 \"" + own + "\" -f '" + kSource +
                           "/samples/demo.sql' >/dev/null 2>&1").c_str()),
              0);
    ASSERT_EQ(std::system(("sqlite3 '" + f.dir + "/empty.db' 'create table t(x)'").c_str()), 0);
    struct Case {
        std::string before, after;
        int status;
    } cases[] = {
        {"scott/", "@demo.db", 0},
        {"scott/", "@empty.db", 1},
        {"quendal@pg:" + own + " password=", "", 0},
        {"quendal@postgresql://quendal:", "@/" + dbname + "?host=" + host + "&port=" + port, 0},
        {"quendal@postgresql://quendal:", "@/" + dbname + "?host=" + host + "&port=" + port + "&options=-csearch_path%3Dnone", 1},
    };
    int round = 0;
    for (const Case &c : cases) {
        const std::string secret = "Wr1te" + std::to_string(++round) + "SeCrEt";
        const std::string userid = c.before + secret + c.after;
        SCOPED_TRACE(userid);
        const std::string log = (f.top.path() / "writes.txt").string();
        int status = -1;
        run_command("cd '" + f.dir + "' && ASAN_OPTIONS=detect_leaks=0 TARVEX25_TMP='" + f.tmp +
                        "' strace -f -qq -s 1000000 -o '" + log +
                        "' -e trace=write,writev,pwrite64,pwritev,sendto,sendmsg '" + std::string(BRISOLT) + "' report='" + kSource +
                        "/samples/demo.rex' 'userid=" + userid +
                        "' destype=file desname=out.pdf desformat=PDF batch=yes paramform=no tracefile=run.trc"
                        " >/dev/null 2>&1",
                    &status);
        EXPECT_EQ(status, c.status) << slurp(f.dir + "/tarvex.log");
        const std::string writes = slurp(log);
        EXPECT_GT(writes.size(), 1000u);
        EXPECT_EQ(writes.find(secret), std::string::npos);
        struct stat st{};
        ASSERT_EQ(stat((f.dir + "/run.trc").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::remove((f.dir + "/run.trc").c_str());
    }
}

// Without TARVEX25_TMP the temporary files go where TMPDIR says, never into the current
// folder: a run from a folder its user cannot write into still runs.
TEST(RunFiles, WithoutTheProductsSettingTemporaryFilesGoWhereTmpdirSays)
{
    ASSERT_EQ(geteuid(), 0u) << "the run's user is set with setpriv";
    RunFolder f;
    const fs::path out = f.top.path() / "out";
    fs::create_directory(out);
    for (const fs::path &p : {f.top.path(), fs::path(f.tmp), out})
        fs::permissions(p, fs::perms::all);
    fs::permissions(f.dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(f.db, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    int status = -1;
    const std::string shown = run_command(
        "cd '" + f.dir + "' && setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin "
        "ASAN_OPTIONS=detect_leaks=0 QUENDAL_MSG_DIR='" + std::string(getenv("QUENDAL_MSG_DIR") ? getenv("QUENDAL_MSG_DIR") : "") +
        "' TMPDIR='" + f.tmp + "' '" + std::string(BRISOLT) + "' report='" + kSource + "/samples/demo.rex' userid=scott/tiger@" +
        f.db + " destype=file desname='" + (out / "out.pdf").string() + "' desformat=PDF batch=yes paramform=no 2>&1",
        &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(fs::exists(out / "out.pdf")) << shown;
    EXPECT_TRUE(fs::is_empty(f.tmp));
}
