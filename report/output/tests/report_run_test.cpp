// The sample report run end to end by the runner as a process, in a temporary folder, over the
// demo database in SQLite (built by scripts/demo-db) and in PostgreSQL (loaded by psql): the
// run exits 0, qpdf finds the PDF sound, and the text poppler reads back shows every employee's
// row and every job, department and report total the database itself computes; so does the
// character-mode text, PostScript read back by Ghostscript shows the rows, and xmllint reads
// the HTML. A run that fails leaves a DESNAME that was there before untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "compound_file.h"
#include "db_fixture.h"
#include "demo_database.h"
#include "net.h"
#include "postgres_objects.h"
#include "report_text.h"
#include "run_command.h"
#include "wait_until.h"

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

// An amount as the report's masks write it: thousands grouped, two decimals.
std::string money(const std::string &value)
{
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.2f", std::stod(value));
    std::string digits = plain, out;
    const size_t point = digits.find('.');
    const size_t lead = digits[0] == '-' ? 1 : 0;
    for (size_t i = 0; i < point; ++i) {
        if (i > lead && (point - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out + digits.substr(point);
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A page as pdftoppm draws it.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The pixel at (x, y) is near the colour.
    bool is(int x, int y, int r, int g, int b) const
    {
        const unsigned char *p = &rgb[(size_t(y) * width + x) * 3];
        return std::abs(p[0] - r) < 60 && std::abs(p[1] - g) < 60 && std::abs(p[2] - b) < 60;
    }
    // The stretches down the column x (give or take a pixel) in the colour.
    std::vector<std::pair<int, int>> runs(int x, int r, int g, int b) const
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < height; ++y) {
            bool hit = false;
            for (int dx = -1; dx <= 1; ++dx)
                hit = hit || is(x + dx, y, r, g, b);
            if (hit && (out.empty() || out.back().second < y - 1))
                out.emplace_back(y, y);
            else if (hit)
                out.back().second = y;
        }
        return out;
    }
};
Pixels first_page_pixels(const std::string &pdf, const std::string &prefix)
{
    Pixels p;
    run_command("pdftoppm -r 72 -f 1 -l 1 '" + pdf + "' '" + prefix + "'");
    std::ifstream in(prefix + "-1.ppm", std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> p.width >> p.height >> depth;
    in.get();
    EXPECT_EQ(magic, "P6");
    p.rgb.resize(size_t(std::max(p.width, 0)) * std::max(p.height, 0) * 3);
    in.read(reinterpret_cast<char *>(p.rgb.data()), std::streamsize(p.rgb.size()));
    EXPECT_TRUE(in);
    return p;
}

class SampleReport : public DemoDatabaseTest {
protected:
    Session db;

    void SetUp() override
    {
        DbTest::SetUp();
        load_demo("sample-report");
        if (HasFatalFailure())
            return;
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
    }

    // Runs the sample report to `desname` in the folder; the exit status. A run that fails shows
    // what it wrote on the terminal with the test's output, since a start that fails says why
    // there and not in the run log.
    int run(const std::string &desname, const std::string &userid, const std::string &destination = "destype=file desformat=PDF",
            const std::string &environment = "", const std::string &report = kSource + "/samples/demo.rex")
    {
        int status = -1;
        const std::string said = run_command("cd '" + folder + "' &&" + environment + " '" + std::string(BRISOLT) + "' report='" + report +
                                                 "' 'userid=" + userid + "' " + destination + " desname=" + desname +
                                                 " paramform=no batch=yes 2>&1",
                                             &status);
        if (status != 0)
            std::fprintf(stderr, "the runner exited with %d, saying:\n%s\n", status, said.c_str());
        return status;
    }

    // Runs the runner in the folder with its standard streams on a terminal of their own, with
    // the variables of `set` set and those of `unset` taken away; what the terminal showed, and
    // the exit status in `status` (-1 when the runner did not end by itself).
    std::string on_terminal(const std::vector<std::string> &words, int *status,
                            const std::vector<std::pair<std::string, std::string>> &set = {},
                            const std::vector<std::string> &unset = {})
    {
        std::vector<char *> argv{const_cast<char *>(BRISOLT)};
        for (const auto &w : words)
            argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        *status = -1;
        int terminal = -1;
        const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (child < 0)
            return "";
        if (child == 0) {
            for (const auto &[name, value] : set)
                setenv(name.c_str(), value.c_str(), 1);
            for (const auto &name : unset)
                unsetenv(name.c_str());
            if (chdir(folder.c_str()) == 0)
                execv(BRISOLT, argv.data());
            _exit(127);
        }
        std::string shown;
        char buffer[512];
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<size_t>(n));
        close(terminal);
        int how = 0;
        if (waitpid(child, &how, 0) == child && WIFEXITED(how))
            *status = WEXITSTATUS(how);
        return shown;
    }

    // Every employee's row, every job's, department's and the report's total in the database's
    // order, and "page n of m" on each of the `count` pages (in character cells the page
    // number's field may take the blank before it). `emp` is the table the report's employees
    // come from: a query over the database's emp for a report that leaves some out.
    void expect_rows_and_totals(const std::string &text, int count, const std::string &emp = "emp")
    {
        // Every employee: name, salary, bonus (blank when unknown) and pay on one line.
        const std::string pay = "salary + coalesce(bonus, 0)";
        auto employees = db.rows("select name, salary, bonus, " + pay + " from " + emp + " emp");
        if (emp == "emp") {
            ASSERT_EQ(employees.size(), 124u);
        }
        size_t found = 0;
        for (auto &e : employees) {
            const std::string bonus = e[2] == "<null>" ? "" : "\\s+" + money(e[2]);
            const std::regex line("\\n\\s*" + e[0] + "\\s+" + money(e[1]) + bonus + "\\s+" + money(e[3]) + "\\s*\\n");
            if (std::regex_search(text, line))
                ++found;
            else
                ADD_FAILURE() << "no row for " << e[0];
        }
        EXPECT_EQ(found, employees.size());
        expect_totals(text, emp);
        EXPECT_GE(count, 2);
        for (int p = 1; p <= count; ++p)
            EXPECT_TRUE(std::regex_search(text, std::regex("page\\s*" + std::to_string(p) + "\\s+of\\s*" + std::to_string(count))))
                << "page " << p;
    }

    // Each job's total below its rows, each department's below its jobs, then the report's: in
    // the database's order, as the only amounts on their lines.
    void expect_totals(const std::string &text, const std::string &emp = "emp")
    {
        const std::string pay = "salary + coalesce(bonus, 0)";
        std::vector<std::string> expected;
        for (auto &d : db.rows("select d.dept_id, d.name, coalesce(sum(" + pay + "), 0) from dept d left join " + emp + " e "
                               "on e.dept_id = d.dept_id group by d.dept_id, d.name order by d.dept_id")) {
            expected.push_back(d[1]);
            for (auto &j : db.rows("select job, sum(" + pay + ") from " + emp + " emp where dept_id = " + d[0] +
                                   " group by job order by job")) {
                expected.push_back(j[0]);
                expected.push_back(money(j[1]));
            }
            if (d[2] != "0" && d[2] != "0.00" && d[2] != "<null>")
                expected.push_back(money(d[2]));
        }
        expected.push_back(money(db.one("select sum(" + pay + ") from " + emp + " emp")));
        std::vector<std::string> shown;
        // A total stands after its label ("job total", "department total", "report total").
        const std::regex heading("^[\\s\\f]*(?:(?:job|department|report) total\\s+)?([A-Z]+|[0-9,]+\\.[0-9]{2})\\s*$");
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);) {
            std::smatch m;
            if (std::regex_match(l, m, heading))
                shown.push_back(m[1]);
        }
        EXPECT_EQ(shown, expected);
    }

    // The employees' rows of page 1 of the PDF: each name's top and bottom in points (and,
    // when asked, the names in that order).
    std::vector<std::pair<double, double>> employee_rows(const std::string &pdf, std::vector<std::string> *shown = nullptr)
    {
        const std::string words = run_command("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -");
        // A name is found by its first word, which poppler gives as a word of its own.
        std::set<std::string> names;
        for (auto &e : db.rows("select name from emp"))
            names.insert(e[0].substr(0, e[0].find(' ')));
        std::vector<std::pair<double, double>> rows;
        const std::regex word("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]+)<");
        for (std::sregex_iterator i(words.begin(), words.end(), word), end; i != end; ++i)
            if (names.count((*i)[3])) {
                rows.emplace_back(std::stod((*i)[1]), std::stod((*i)[2]));
                if (shown)
                    shown->push_back((*i)[3]);
            }
        return rows;
    }
};

TEST_P(SampleReport, RunsToPdfShowingTheDatabasesRowsAndTotals)
{
    ASSERT_EQ(run("out.pdf", connect()), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/out.pdf";
    int status = -1;
    run_command("qpdf --check '" + pdf + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    const std::string text = run_command("pdftotext -layout '" + pdf + "' -", &status);
    ASSERT_EQ(status, 0);
    const std::string pages = run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'");
    expect_rows_and_totals(text, std::stoi(pages));
}

// A run whose object layer is of another version says so once and goes on without OLE: the
// sample report, which has no objects, still runs to a sound PDF with every row and total.
// Every output mode writing into a full disk and into a folder that takes no file: the run fails
// (or past the file-size limit) and into a folder that takes no file: the run fails with one line
// that names DESNAME and the system's reason, and leaves nothing there.
TEST_P(SampleReport, AFullDiskOrAReadOnlyFolderIsNamedWithTheReasonInEveryMode)
{
    std::filesystem::create_directories(folder + "/prt");
    std::ofstream(folder + "/prt/ps.prt") << "printer \"ps\" postscript\n";
    const struct {
        const char *mode, *destination, *file;
    } modes[] = {
        {"PDF", "destype=file desformat=PDF", "out.pdf"},
        {"HTML", "destype=file desformat=HTML", "out.html"},
        {"text", "destype=file mode=character", "out.txt"},
        {"PostScript", "destype=file mode=character desformat=ps", "out.ps"},
    };
    // The file-size limit runs everywhere; a private mount where the test may make one, else a
    // folder without write permission (which the administrator would write all the same).
    const bool may_mount = geteuid() == 0 && run_command("unshare -m true 2>&1; echo $?") == "0\n";
    struct Place {
        std::string place, prefix, reason;
    };
    std::vector<Place> places = {{"limited", "sh -c 'trap \"\" XFSZ; ulimit -f 16", "File too large"}};
    if (may_mount) {
        places.push_back({"full", "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs full && head -c 61440 "
                                  "/dev/zero > full/fill", "No space left on device"});
        places.push_back(
            {"readonly", "unshare -m sh -c 'mount -t tmpfs -o ro,size=64k tmpfs readonly", "Read-only file system"});
    } else {
        places.push_back({"readonly", "sh -c 'chmod 555 readonly", "Permission denied"});
    }
    for (const auto &place : places) {
        const std::string where = folder + "/" + place.place;
        std::filesystem::create_directories(where);
        for (const auto &m : modes) {
            SCOPED_TRACE(std::string(m.mode) + " into " + place.place);
            const std::string desname = where + "/" + m.file;
            const std::string command = place.prefix + " && exec \"$0\" \"$@\"' '" + BRISOLT + "' report='" + kSource +
                                        "/samples/demo.rex' 'userid=" + connect() + "' " + m.destination +
                                        " desname='" + desname + "' paramform=no batch=yes";
            int status = -1;
            const std::string said =
                run_command("cd '" + folder + "' && TARVEX25_PATH='" + folder + "/prt' " + command + " 2>&1", &status);
            EXPECT_EQ(status, 1) << said;
            EXPECT_EQ(said, "KVX-1805: The output file " + desname + " cannot be written: " + place.reason + ".\n");
            EXPECT_FALSE(std::filesystem::exists(desname));
        }
        run_command("chmod 755 '" + where + "'");
    }
}

// A DESNAME that is a pipe or a device is written into, never replaced by a file: a pipe's
// reader gets the PDF and the text as they are made, HTML (a document with files beside it)
// is refused in words, and the full device (one the test makes, or the machine's own after
// checking that it is one) fails the run with the system's reason and is still a device.
TEST_P(SampleReport, APipeOrADeviceAsDesnameIsWrittenIntoAndStaysWhatItWas)
{
    const std::string fifo = folder + "/pipe", got = folder + "/got";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The machine's own full device only where the test cannot replace it.
    std::string full = folder + "/full";
    run_command("mknod '" + full + "' c 1 7 2>&1");
    if (run_command("head -c 1 /dev/zero 2>&1 > '" + full + "'").find("No space left on device") == std::string::npos) {
        if (geteuid() == 0)
            GTEST_SKIP() << "no full device can be made in " << folder;
        full = "/dev/full";
    }
    const auto kind = [](const std::string &path) { return run_command("stat -c %F '" + path + "'"); };
    ASSERT_EQ(kind(full), "character special file\n") << full;
    const std::string run_to = "timeout 120 '" + std::string(BRISOLT) + "' report='" + kSource +
                               "/samples/demo.rex' 'userid=" + connect() + "' paramform=no batch=yes ";
    const struct {
        const char *mode, *destination, *reads;
    } modes[] = {
        {"PDF", "desformat=PDF", "pdftotext got -"},
        {"text", "mode=character", "cat got"},
        {"HTML", "desformat=HTML", nullptr},
    };
    const auto to_file = [&](const char *destination, const std::string &desname) {
        return run_to + destination + " destype=file desname='" + desname + "' 2>&1";
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        int status = -1;
        std::filesystem::remove(got);
        // The reader is started only where the run writes into the pipe: HTML never opens it.
        const std::string into_pipe =
            m.reads ? "timeout 120 cat pipe > got & " + to_file(m.destination, fifo) + "; s=$?; wait; exit $s"
                    : to_file(m.destination, fifo);
        const std::string said = run_command("cd '" + folder + "' && " + into_pipe, &status);
        EXPECT_EQ(kind(fifo), "fifo\n");
        if (m.reads) {
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(said, "");
            EXPECT_NE(run_command("cd '" + folder + "' && " + m.reads).find("Employee pay by department and job"),
                      std::string::npos);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(said, "KVX-1884: The output file " + fifo + " is not a regular file; only PDF and character-mode "
                            "output can be written to a device or pipe.\n");
        }
        ASSERT_EQ(kind(full), "character special file\n");
        const std::string refused = run_command("cd '" + folder + "' && " + to_file(m.destination, full), &status);
        ASSERT_EQ(kind(full), "character special file\n") << "the run replaced " << full;
        EXPECT_EQ(status, 1) << refused;
        EXPECT_EQ(refused, m.reads ? "KVX-1805: The output file " + full + " cannot be written: No space left on device.\n"
                                   : "KVX-1884: The output file " + full + " is not a regular file; only PDF and "
                                     "character-mode output can be written to a device or pipe.\n");
        // System output copied into the full device says so too.
        const std::string copied = run_command("cd '" + folder + "' && " + run_to + m.destination +
                                                   " destype=sysout 2>&1 >'" + full + "'",
                                               &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(copied, "KVX-1805: The output file standard output cannot be written: No space left on device.\n");
    }
    // A pipe whose reader goes early ends the run (some two thousand employees' text is far more
    // than the pipe holds) rather than leaving it waiting for room.
    for (int i = 0; i < 4; ++i)
        db.exec("insert into emp (emp_id, name, job, dept_id, salary, bonus) select emp_id + " +
                std::to_string(1000 * (1 << i)) + ", name, job, dept_id, salary, bonus from emp");
    db.exec("commit");
    int status = -1;
    run_command("cd '" + folder + "' && { head -c 10 pipe >/dev/null & " + to_file("mode=character", fifo) + "; }",
                &status);
    EXPECT_NE(status, 124) << "the run waited on a pipe nobody reads";
    EXPECT_NE(status, 0);
    EXPECT_EQ(kind(fifo), "fifo\n");
}

// A DESNAME that is a link to a file stays a link and its file gets the report, in every
// mode; a link that leads nowhere or into a folder that takes no new file cannot be opened for
// writing; a folder, or a link to one, is refused before the report's rows are fetched. Each
// leaves the link, its file and the folders as they were.
TEST_P(SampleReport, ALinkAsDesnameStaysALinkAndItsFileGetsTheReport)
{
    const std::string other = folder + "/other", locked = folder + "/locked", shown = folder + "/shown";
    for (const std::string &f : {other, locked, shown, folder + "/dir"})
        ASSERT_EQ(mkdir(f.c_str(), 0755), 0) << f;
    std::ofstream(folder + "/dir/kept") << "kept";
    // The folder the link leads into takes no new file: read-only where the test may mount,
    // else without write permission.
    const bool may_mount = geteuid() == 0 && run_command("unshare -m true 2>&1; echo $?") == "0\n";
    const std::string lock = may_mount ? "unshare -m sh -c 'mount --bind locked shown && mount -o remount,bind,ro shown && "
                                       : "sh -c 'chmod 555 locked && ";
    const std::string through = may_mount ? "shown" : "locked";
    const auto kind = [](const std::string &path) { return run_command("stat -c %F '" + path + "'"); };
    const auto leftovers = [&] { return run_command("ls -A '" + folder + "' '" + other + "' | grep -c quendal-out"); };
    const struct {
        const char *mode, *destination, *reads;
    } modes[] = {
        {"PDF", "desformat=PDF", "pdftotext other/real -"},
        {"HTML", "desformat=HTML", "xmllint --html --xpath 'string(/)' other/real"},
        {"text", "mode=character", "cat other/real"},
    };
    const auto run_to = [&](const std::string &destination, const std::string &desname, const std::string &prefix = "") {
        int status = -1;
        const std::string runner = "'" + std::string(BRISOLT) + "' report='" + kSource + "/samples/demo.rex' 'userid=" +
                                   connect() + "' destype=file " + destination + " desname='" + desname +
                                   "' paramform=no batch=yes tracefile=run.trc 'traceopts=(TRACE_APP,TRACE_SQL)'";
        const std::string command = prefix.empty() ? runner : prefix + "exec \"$0\" \"$@\"' " + runner;
        const std::string said = run_command("cd '" + folder + "' && rm -f run.trc && " + command + " 2>&1", &status);
        return std::make_pair(status, said);
    };
    const auto relink = [&](const std::string &to) {
        std::filesystem::remove(folder + "/link");
        std::filesystem::create_symlink(to, folder + "/link");
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        // Through a link to a file, which had earlier output.
        std::ofstream(other + "/real") << "earlier output";
        relink("other/real");
        auto [status, said] = run_to(m.destination, "link");
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "");
        EXPECT_EQ(kind(folder + "/link"), "symbolic link\n");
        EXPECT_EQ(run_command("readlink '" + folder + "/link'"), "other/real\n");
        EXPECT_NE(run_command("cd '" + folder + "' && " + m.reads + " 2>/dev/null").find("Employee pay by department and job"),
                  std::string::npos);
        EXPECT_EQ(leftovers(), "0\n");

        // A link that leads nowhere.
        relink("nowhere/real");
        std::tie(status, said) = run_to(m.destination, "link");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, "KVX-1803: The output file link cannot be opened for writing.\n");
        EXPECT_EQ(run_command("readlink '" + folder + "/link'"), "nowhere/real\n");
        EXPECT_FALSE(std::filesystem::exists(folder + "/nowhere"));

        // A link to a file in a folder that takes no new file.
        std::ofstream(locked + "/real") << "earlier output";
        relink(through + "/real");
        std::tie(status, said) = run_to(m.destination, "link", lock);
        run_command("chmod 755 '" + locked + "'");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, "KVX-1803: The output file link cannot be opened for writing.\n");
        EXPECT_EQ(kind(folder + "/link"), "symbolic link\n");
        EXPECT_EQ(slurp(locked + "/real"), "earlier output");
        EXPECT_EQ(run_command("ls -A '" + locked + "'"), "real\n");

        // A folder, and a link to one: refused before any query of the report has run.
        for (const char *desname : {"dir", "link"}) {
            relink("dir");
            std::tie(status, said) = run_to(m.destination, desname);
            EXPECT_EQ(status, 1) << desname;
            EXPECT_EQ(said, "KVX-1805: The output file " + std::string(desname) + " cannot be written: Is a directory.\n");
            const std::string trace = slurp(folder + "/run.trc");
            EXPECT_NE(trace.find("Report run trace"), std::string::npos) << desname;
            EXPECT_EQ(trace.find("enter query"), std::string::npos) << desname;
            EXPECT_EQ(run_command("ls -A '" + folder + "/dir'"), "kept\n");
            EXPECT_EQ(kind(folder + "/link"), "symbolic link\n");
            EXPECT_EQ(leftovers(), "0\n");
        }
    }
}

TEST_P(SampleReport, AReportWithoutObjectsRunsToPdfWhenOleDoesNotStart)
{
    const std::string other = " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD='" +
                              std::string(OLE_OTHER_VERSION) + "'";
    ASSERT_EQ(run("nool.pdf", connect(), "destype=file desformat=PDF", other), 0) << slurp(folder + "/tarvex.log");
    const std::string log = slurp(folder + "/tarvex.log");
    const size_t said = log.find("KVX-4022");
    ASSERT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find("KVX-4022", said + 1), std::string::npos) << log;
    const std::string pdf = folder + "/nool.pdf";
    int status = -1;
    run_command("qpdf --check '" + pdf + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    const std::string text = run_command("pdftotext -layout '" + pdf + "' -", &status);
    ASSERT_EQ(status, 0);
    expect_rows_and_totals(text, std::stoi(run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'")));
}

// One block of a definition file: the DEFINE ... END around the object of this name.
std::string definition_block(const std::string &text, const std::string &name)
{
    const size_t at = text.find("NAME             = <<\"" + name + "\">>");
    if (at == std::string::npos)
        return "";
    const size_t begin = text.rfind("DEFINE", at), end = text.find("END\n", at) + 4;
    return text.substr(begin, end - begin);
}

std::string with_setting(std::string block, const std::string &setting, const std::string &value)
{
    const size_t at = block.find("\n   " + setting + " ");
    const size_t eq = block.find("= ", at), line_end = block.find('\n', at + 1);
    return block.replace(eq + 2, line_end - eq - 2, value);
}

// The sample with each employee's share of a total beside the pay: CP_SHARE, a percentage
// (operator 9) of CF_PAY over the page (COMPUTE_ID 2) or over a group (its id), and its field
// F_SHARE.
std::string sample_with_shares(const std::string &over)
{
    std::string text = slurp(kSource + "/samples/demo.rex");
    std::string column = definition_block(text, "CS_PAGE_PAY"), field = definition_block(text, "F_PAY");
    std::string share = column;
    for (auto [setting, value] : std::vector<std::pair<std::string, std::string>>{
             {"ITEMID", "157"}, {"NAME", "<<\"CP_SHARE\">>"}, {"DISP_ORDER", "157"}, {"GROUP_ID", "117"},
             {"COMPUTE_ID", over}, {"RESET_ID", "117"}, {"OPERATOR", "9"}})
        share = with_setting(share, setting, value);
    std::string shown = field;
    for (auto [setting, value] : std::vector<std::pair<std::string, std::string>>{
             {"ITEMID", "158"}, {"NAME", "<<\"F_SHARE\">>"}, {"DISP_ORDER", "158"}, {"X", "49500"}, {"WD", "8000"},
             {"SOURCE_ID", "157"}, {"MASK", "<<\"990.00\">>"}})
        shown = with_setting(shown, setting, value);
    text = with_setting(text, "NEXT_ITEMID", "159");
    text.insert(text.find(column), share + "\n");
    text.insert(text.find(field) + field.size(), "\n" + shown);
    return text;
}

// An employee's line of the sample with shares: a name (of one or two words, in any letters),
// the pay amounts, the share last.
std::regex share_row()
{
    return std::regex("^\\s{2,}(\\S+(?: \\S+)?)\\s{2,}[0-9,]+\\.[0-9]{2}.*\\s([0-9]+\\.[0-9]{2})\\s*$");
}

// The margin's page total of every page is the sum the database gives over that page's rows
// (the employees pdftotext finds on the page), and each employee's share of it is 100 times
// the pay over that sum, with the sample's rows and with a hundred times as many (each
// further copy of an employee under a name of its own), so pages break inside jobs and
// departments.
TEST_P(SampleReport, EachPagesTotalIsTheDatabasesSumOfThatPagesRowsAndEachRowsShareOfIt)
{
    std::ofstream(folder + "/shares.rex", std::ios::binary) << sample_with_shares("2");
    const std::string pay = "(salary + coalesce(bonus, 0))";
    const int employees = std::stoi(db.one("select count(*) from emp"));
    for (int copies : {1, 100}) {
        SCOPED_TRACE(copies);
        if (copies > 1) {
            db.exec("create table digits (k integer)");
            db.exec("insert into digits values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
            db.exec("insert into emp select e.emp_id + 1000 * (a.k * 10 + b.k), 'E' || (e.emp_id + 1000 * (a.k * 10 + b.k)), "
                    "e.job, e.dept_id, e.salary, e.bonus from emp e, digits a, digits b where a.k * 10 + b.k > 0");
            db.exec("drop table digits");
            db.exec("commit");
        }
        ASSERT_EQ(db.one("select count(*) from emp"), std::to_string(employees * copies));
        ASSERT_EQ(run("pages.pdf", connect(), "destype=file desformat=PDF", "", folder + "/shares.rex"), 0)
            << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/pages.pdf";
        const int pages = std::stoi(run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"));
        EXPECT_GE(pages, copies > 1 ? 100 : 3);
        const std::regex row = share_row();
        // The margin's line: the labelled page total, then the page number.
        const std::regex total("^\\s*page total\\s+([0-9,]+\\.[0-9]{2})\\s+page\\s+[0-9]+\\s+of\\s+[0-9]+\\s*$");
        int rows = 0;
        // poppler ends each page's text with a form feed: the document is read once, not once a page.
        std::istringstream document(run_command("pdftotext -layout '" + pdf + "' -"));
        for (int p = 1; p <= pages; ++p) {
            std::string page;
            std::getline(document, page, '\f');
            std::istringstream lines(page);
            std::string names, shown;
            std::map<std::string, std::string> shares;
            for (std::string l; std::getline(lines, l);) {
                std::smatch m;
                if (std::regex_match(l, m, row)) {
                    std::string name = m[1].str();
                    for (size_t q = name.find('\''); q != std::string::npos; q = name.find('\'', q + 2)) name.insert(q, "'");
                    names += (names.empty() ? "'" : ", '") + name + "'";
                    shares[m[1]] = m[2];
                    ++rows;
                } else if (std::regex_match(l, m, total)) {
                    shown = m[1];
                }
            }
            if (names.empty()) {
                EXPECT_EQ(shown, "") << "page " << p;
                continue;
            }
            const std::string of_page = "from emp where name in (" + names + ")";
            EXPECT_EQ(shown, money(db.one("select sum" + pay + " " + of_page))) << "page " << p;
            std::map<std::string, std::string> expected;
            for (auto &e : db.rows("select name, 100 * " + pay + " / (select sum" + pay + " " + of_page + ") " + of_page))
                expected[e[0]] = money(e[1]);
            EXPECT_EQ(shares, expected) << "page " << p;
        }
        EXPECT_EQ(rows, employees * copies);
    }
}

// Each employee's share of their job's total and of their department's, with ten times the
// sample's rows (each further copy of an employee under a name of its own) so that pages break
// inside jobs and departments: a share is worked out as its record is read, from a look-ahead
// over the rest of its group that then gives back every position and running total, so each
// share is 100 times the pay over the sum the database gives for its group, and every job's,
// department's and the report's total still stands below its rows as the database sums it.
TEST_P(SampleReport, EachRowsShareOfItsGroupsTotalAndEveryGroupsTotalHoldAcrossPages)
{
    db.exec("create table digits (k integer)");
    db.exec("insert into digits values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
    db.exec("insert into emp select e.emp_id + 1000 * a.k, 'E' || (e.emp_id + 1000 * a.k), e.job, e.dept_id, e.salary, "
            "e.bonus from emp e, digits a where a.k > 0");
    db.exec("drop table digits");
    db.exec("commit");
    const std::string pay = "(salary + coalesce(bonus, 0))";
    // The group (its id in the definition) and the rows of the database that make its total.
    const std::vector<std::pair<std::string, std::string>> groups{
        {"115", "g.dept_id = e.dept_id and g.job = e.job"}, {"106", "g.dept_id = e.dept_id"}};
    for (const auto &[group, same] : groups) {
        SCOPED_TRACE(group);
        std::ofstream(folder + "/shares.rex", std::ios::binary) << sample_with_shares(group);
        ASSERT_EQ(run("shares.pdf", connect(), "destype=file desformat=PDF", "", folder + "/shares.rex"), 0)
            << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/shares.pdf";
        EXPECT_GE(std::stoi(run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'")), 20);
        const std::string text = run_command("pdftotext -layout '" + pdf + "' -");
        const std::regex row = share_row();
        std::map<std::string, std::string> shares;
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);) {
            std::smatch m;
            if (std::regex_match(l, m, row))
                shares[m[1]] = m[2];
        }
        std::map<std::string, std::string> expected;
        for (auto &e : db.rows("select name, 100 * " + pay + " / (select sum" + pay + " from emp g where " + same + ") from emp e"))
            expected[e[0]] = money(e[1]);
        EXPECT_EQ(shares, expected);
        expect_totals(text);
    }
}

// TRACEOPTS asking for events and rows: the trace of the run shows each execution of a query
// as an event with its first row's values, and each move of a group with its record counts,
// as the database has them.
TEST_P(SampleReport, TheTraceShowsTheRunsFetchesRowsAndGroupMoves)
{
    ASSERT_EQ(run("out.pdf", connect(), "destype=file desformat=PDF tracefile=run.trc 'traceopts=(TRACE_APP,TRACE_SQL)'"), 0)
        << slurp(folder + "/tarvex.log");
    const std::string trace = slurp(folder + "/run.trc");
    auto count = [&](const std::string &pattern) {
        const std::regex r(pattern);
        return std::distance(std::sregex_iterator(trace.begin(), trace.end(), r), std::sregex_iterator());
    };
    // The departments' query runs once, each department's employees' query once per department.
    const std::string departments = db.one("select count(*) from dept");
    EXPECT_EQ(count("\\n[A-Z]+ \\.*enter query Q_DEPT\\n"), 1);
    EXPECT_EQ(std::to_string(count("\\n[A-Z]+ \\.*enter query Q_EMP\\n")), departments);
    EXPECT_EQ(count("\\n[A-Z]+ \\.*enter query Q_EMP\\n"), count("\\n[A-Z]+ \\.*leave query Q_EMP\\n"));
    // A first row for every department that has employees, and the first department's values.
    EXPECT_EQ(std::to_string(count("Fetched row:\\n")),
              std::to_string(1 + std::stoi(db.one("select count(distinct dept_id) from emp"))));
    const auto first = db.rows("select dept_id, name from dept order by dept_id")[0];
    EXPECT_TRUE(std::regex_search(trace, std::regex("\\n {22}dept_id {21}" + first[0] + "\\n {22}name {24}" + first[1] + "\\n")))
        << trace.substr(0, 2000);
    // The employees' group moves onto each job's employees in turn, one more move finding no
    // further one: the moves after a first record are as many as the employees.
    EXPECT_EQ(std::to_string(count("enter group G_EMP row [1-9][0-9]* of [0-9]+\\n")), db.one("select count(*) from emp"));
    EXPECT_NE(trace.find("bonus                       NULL\n"), std::string::npos);
}

// A debugging run shows the warnings of the run's model in its log: here a text that asks to
// print with the objects it encloses and encloses none.
TEST_P(SampleReport, ADebuggingRunLogsTheModelsWarnings)
{
    std::string text = slurp(kSource + "/samples/demo.rex");
    const std::string object = "NAME             = <<\"B_OF\">>";
    const size_t at = text.find("FORMATFLAG       = 32768", text.find(object));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 24, "FORMATFLAG       = 163840");  // 0x8000 | 0x20000
    std::ofstream(folder + "/debug.rex", std::ios::binary) << text;
    ASSERT_EQ(run("out.pdf", connect(), "destype=file desformat=PDF rundebug=yes", "", folder + "/debug.rex"), 0)
        << slurp(folder + "/tarvex.log");
    EXPECT_NE(slurp(folder + "/tarvex.log")
                  .find("KVX-1322: Object B_OF prints with the objects it encloses, but encloses none."),
              std::string::npos)
        << slurp(folder + "/tarvex.log");
}

// A debugging run has the database describe each query: a report column narrower than what
// its query selects is a warning in the log, once, and the run goes on with the values cut to
// the column; without debugging nothing is said.
TEST_P(SampleReport, ADebuggingRunWarnsOfAColumnNarrowerThanItsQuerysValue)
{
    std::string text = slurp(kSource + "/samples/demo.rex");
    const size_t width = text.find("WIDTH            = 10", text.find("NAME             = <<\"EMP_NAME\">>"));
    ASSERT_NE(width, std::string::npos);
    text.replace(width, 21, "WIDTH            = 4");
    std::ofstream(folder + "/narrow.rex", std::ios::binary) << text;
    const std::string warning = "KVX-1341: Column EMP_NAME of the report is narrower than the value its query selects: "
                                "longer values are cut.\n";
    for (const bool debugging : {true, false}) {
        SCOPED_TRACE(debugging ? "rundebug" : "plain");
        std::remove((folder + "/tarvex.log").c_str());
        ASSERT_EQ(run("narrow.pdf", connect(), std::string("destype=file desformat=PDF") + (debugging ? " rundebug=yes" : ""),
                      "", folder + "/narrow.rex"),
                  0)
            << slurp(folder + "/tarvex.log");
        const std::string log = slurp(folder + "/tarvex.log");
        size_t said = 0;
        for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1))
            ++said;
        EXPECT_EQ(said, debugging ? 1u : 0u) << log;
        const std::string page = run_command("pdftotext -layout '" + folder + "/narrow.pdf' -");
        EXPECT_TRUE(std::regex_search(page, std::regex("\\n\\s*ADAM\\s+3,000\\.00\\s"))) << page;
    }
}

// The same pages as text with printer codes through the default printer definition, and as
// PostScript through a definition that names it, read back by Ghostscript.
TEST_P(SampleReport, RunsInCharacterModeThroughPrinterDefinitions)
{
    const std::string printers = " TARVEX25_PATH='" + kSource + "/report/output/printers'";
    ASSERT_EQ(run("out.txt", connect(), "destype=file mode=character", printers), 0) << slurp(folder + "/tarvex.log");
    const std::string text = slurp(folder + "/out.txt");
    size_t sheets = 0;
    for (char c : text)
        sheets += c == '\f';
    expect_rows_and_totals(text, int(sheets));
    // A text file for Linux: its lines end in a line feed alone.
    EXPECT_EQ(text.find('\r'), std::string::npos);

    {
        std::ofstream ps(folder + "/ps.prt");
        ps << "printer \"ps\" postscript\n";
    }
    const std::string postscript = " TARVEX25_PATH='" + folder + "' YM25='" + kSource + "/report/output'";
    ASSERT_EQ(run("out.ps", connect(), "destype=file mode=character desformat=ps", postscript), 0)
        << slurp(folder + "/tarvex.log");
    int status = -1;
    run_command("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile='" + folder + "/ps.txt' '" + folder +
                    "/out.ps'",
                &status);
    ASSERT_EQ(status, 0);
    const std::string back = slurp(folder + "/ps.txt");
    for (auto &e : db.rows("select name from emp"))
        EXPECT_NE(back.find(e[0]), std::string::npos) << e[0];
}

// A printer's name is typed in any case: a definition named so exactly is taken first, and
// otherwise the one whose file name differs only in case. Here "ps.prt" writes PostScript and
// "PS.prt" plain text; a name matching neither in any case is still refused (1804).
TEST_P(SampleReport, APrintersNameIsFoundInAnyCaseTheExactNameFirst)
{
    {
        std::ofstream ps(folder + "/ps.prt");
        ps << "printer \"ps\" postscript\n";
        std::ofstream plain(folder + "/PS.prt");
        plain << "printer \"PS\"\nheight 66\nwidth 80\nlinefeed ^J\nafter page ^L\n";
    }
    const std::string here = " TARVEX25_PATH='" + folder + "' YM25='" + kSource + "/report/output'";
    const std::string shipped = " TARVEX25_PATH='" + kSource + "/report/output/printers' YM25='" + kSource + "/report/output'";
    const struct {
        const char *name;
        const std::string &path;
        bool postscript;
    } cases[] = {{"POSTSCRIPT", shipped, true}, {"PostScript", shipped, true}, {"postscript", shipped, true},
                 {"ps", here, true},            {"PS", here, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder + "/out.ps";
        std::remove(out.c_str());
        ASSERT_EQ(run("out.ps", connect(), std::string("destype=file mode=character desformat=") + c.name, c.path), 0)
            << slurp(folder + "/tarvex.log");
        const std::string written = slurp(out);
        EXPECT_EQ(written.compare(0, 2, "%!") == 0, c.postscript) << written.substr(0, 80);
        if (!c.postscript) {
            EXPECT_NE(written.find("NELSON1"), std::string::npos);
        }
    }
    EXPECT_NE(run("none.ps", connect(), "destype=file mode=character desformat=PostScripts", shipped), 0);
    EXPECT_NE(slurp(folder + "/tarvex.log").find("1804"), std::string::npos) << slurp(folder + "/tarvex.log");
}

// A character-mode run in EUC-JP and in Shift JIS: the texts of the definition and, in
// SQLite, the database's rows are in the run's set; iconv reads the whole output back, each
// double-width character takes two columns (the amounts after a Japanese name stand where
// they stand after a plain one), and a Shift JIS character whose second byte is the
// backslash's (0x5C) stays whole. PostScript of an EUC-JP run carries its strings in Shift
// JIS, every byte of a multibyte character in octal, so no such byte escapes the next one.
TEST_P(SampleReport, CharacterRunsInTheJapaneseSetsWriteTheirTextsInThem)
{
    struct Case { const char *setting, *iconv_name; } cases[] = {{"JA16EUC", "EUC-JP"}, {"JA16SJIS", "SHIFT_JIS"}};
    // "Page" and a department and an employee name, each with a kanji or katakana whose Shift
    // JIS second byte is 0x5C.
    const std::string page = "\xe8\xa1\xa8\xe3\x82\xbd", department = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe8\xa1\xa8",
                      employee = "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88";
    const auto in_set = [&](const std::string &utf8, const char *set) {
        return run_command("printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t " + set);
    };
    const auto hex = [](const std::string &bytes) {
        std::string out;
        char two[3];
        for (unsigned char c : bytes)
            std::snprintf(two, sizeof two, "%02x", c), out += two;
        return out;
    };
    // The databases hold UTF-8, which is neither of these sets: the rows written outside ASCII
    // go, and the test writes its own rows in the run's set.
    db.exec("delete from emp where emp_id > 7120");
    db.exec("commit");
    const std::vector<std::string> first = db.rows("select salary from emp order by emp_id").front();
    for (const Case &c : cases) {
        std::string definition = slurp(kSource + "/samples/demo.rex");
        const std::string label = "SEG_TEXT         = <<\"page\">>";
        const size_t at = definition.find(label);
        ASSERT_NE(at, std::string::npos);
        definition.replace(at, label.size(), "SEG_TEXT         = <<\"" + in_set(page, c.iconv_name) + "\">>");
        const std::string report = folder + "/" + c.setting + ".rex";
        std::ofstream(report) << definition;
        if (GetParam() == Kind::sqlite) {
            ASSERT_EQ(std::system(("sqlite3 '" + database_.substr(7) + "' \"update dept set name = cast(x'" +
                                   hex(in_set(department, c.iconv_name)) + "' as text) where dept_id = 10; " +
                                   "update emp set name = cast(x'" + hex(in_set(employee, c.iconv_name)) +
                                   "' as text) where emp_id = (select min(emp_id) from emp)\"").c_str()),
                      0);
        }
        const std::string out = folder + "/" + c.setting + ".txt";
        ASSERT_EQ(run(c.setting + std::string(".txt"), connect(), "destype=file mode=character",
                      " USER_NLS_LANG=AMERICAN_AMERICA." + std::string(c.setting) + " TARVEX25_PATH='" + kSource +
                          "/report/output/printers'",
                      report),
                  0)
            << slurp(folder + "/tarvex.log");
        int status = -1;
        const std::string text = run_command("iconv -f " + std::string(c.iconv_name) + " -t UTF-8 '" + out + "'", &status);
        ASSERT_EQ(status, 0) << c.iconv_name;
        const std::string pages = std::to_string(std::count(text.begin(), text.end(), '\f'));
        EXPECT_TRUE(std::regex_search(text, std::regex(page + "\\s+1\\s+of\\s+" + pages))) << c.iconv_name;
        if (GetParam() != Kind::sqlite)
            continue;
        EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\s*" + department + "\\s*\\r?\\n"))) << c.iconv_name;
        // Two columns for each of the name's three characters: its salary ends in the column
        // where the next employee's does.
        const std::string raw = slurp(out);
        const size_t name = raw.find(in_set(employee, c.iconv_name));
        ASSERT_NE(name, std::string::npos) << c.iconv_name;
        const size_t line = raw.rfind('\n', name) + 1, next = raw.find('\n', name) + 1;
        ASSERT_EQ(raw.compare(raw.find('.', name) - 5, 8, money(first[0])), 0) << c.iconv_name;
        EXPECT_EQ(raw.find('.', name) - line, raw.find('.', next) - next) << c.iconv_name;
    }
    // PostScript of an EUC-JP run: Shift JIS bytes in octal, which Ghostscript reads as they are.
    {
        std::ofstream(folder + "/ps.prt") << "printer \"ps\" postscript\n";
    }
    ASSERT_EQ(run("japanese.ps", connect(), "destype=file mode=character desformat=ps",
                  " USER_NLS_LANG=AMERICAN_AMERICA.JA16EUC TARVEX25_PATH='" + folder + "' YM25='" + kSource +
                      "/report/output'",
                  folder + "/JA16EUC.rex"),
              0)
        << slurp(folder + "/tarvex.log");
    const std::string ps = slurp(folder + "/japanese.ps");
    const std::string shift_jis = in_set(page, "SHIFT_JIS");
    std::string octal;
    for (unsigned char b : shift_jis) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "\\%03o", b);
        octal += digits;
    }
    EXPECT_NE(ps.find(octal), std::string::npos);
    EXPECT_NE(octal.find("\\134"), std::string::npos);
    int status = -1;
    run_command("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=/dev/null '" + folder + "/japanese.ps'",
                &status);
    EXPECT_EQ(status, 0);
}

// A left-to-right report in character mode under a Hebrew printer definition, in ISO-8859-8:
// the employee names' field and the title set right to left print as fribidi lays their
// texts out in a right-to-left paragraph, and the department names, which take the report's
// direction, as in a left-to-right one.
TEST_P(SampleReport, EachTextPrintsInItsOwnDirectionInCharacterMode)
{
    if (GetParam() != Kind::sqlite)
        GTEST_SKIP() << "the rows are written in ISO-8859-8, which only the SQLite file holds as it is";
    const std::string hebrew = "\xe0\xe1\xe2", other = "\xf9\xec\xe5\xed";
    const std::string title = "Pay " + hebrew + " 12 " + other + " (3.50)", employee = hebrew + " Lee",
                      department = other + " East";
    std::string definition = slurp(kSource + "/samples/demo.rex");
    const auto direction = [&definition](const std::string &after, int value) {
        const std::string setting = "   BIDI_DIR         = 0";
        const size_t at = definition.find(setting, definition.find(after));
        ASSERT_NE(at, std::string::npos) << after;
        definition.replace(at, setting.size(), "   BIDI_DIR         = " + std::to_string(value));
    };
    direction("DEFINE  GUQ2_LAYOUT", 1);
    direction("<<\"F_EMP_NAME\">>", 2);
    direction("<<\"B_TITLE\">>", 2);
    const std::string label = "<<\"Employee pay by department and job\">>";
    ASSERT_NE(definition.find(label), std::string::npos);
    definition.replace(definition.find(label), label.size(), "<<\"" + title + "\">>");
    const std::string report = folder + "/directions.rex";
    std::ofstream(report) << definition;
    db.exec("delete from emp where emp_id > 7120");
    db.exec("commit");
    const auto bytes = [](const std::string &text) {
        std::string out;
        char two[3];
        for (unsigned char c : text)
            std::snprintf(two, sizeof two, "%02x", c), out += two;
        return "cast(x'" + out + "' as text)";
    };
    ASSERT_EQ(std::system(("sqlite3 '" + database_.substr(7) + "' \"update dept set name = " + bytes(department) +
                           " where dept_id = 10; update emp set name = " + bytes(employee) +
                           " where emp_id = (select min(emp_id) from emp)\"").c_str()),
              0);
    std::ofstream(folder + "/hebrew.prt") << slurp(kSource + "/report/output/printers/dflt.prt") << "nls locale \"hebrew\"\n";
    ASSERT_EQ(run("directions.txt", connect(), "destype=file mode=character desformat=hebrew",
                  " USER_NLS_LANG=AMERICAN_AMERICA.IW8ISO8859P8 TARVEX25_PATH='" + folder + "'", report),
              0)
        << slurp(folder + "/tarvex.log");
    const auto fribidi = [&](const std::string &text, bool rtl) {
        std::ofstream(folder + "/line.txt", std::ios::binary) << text << "\n";
        int status = 0;
        std::string out = run_command(std::string("fribidi --charset ISO8859-8 --nopad --nobreak ") + (rtl ? "--rtl " : "--ltr ") +
                                          "'" + folder + "/line.txt'",
                                      &status);
        EXPECT_EQ(status, 0) << "fribidi is installed by scripts/setup";
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    };
    const std::string text = slurp(folder + "/directions.txt");
    struct Case { const std::string &stored; bool rtl; } cases[] = {{title, true}, {employee, true}, {department, false}};
    for (const Case &c : cases) {
        const std::string shown = fribidi(c.stored, c.rtl);
        ASSERT_NE(shown, c.stored) << "a text fribidi leaves as it is shows nothing";
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
        EXPECT_EQ(text.find(c.stored), std::string::npos) << c.stored;
    }
    // Texts without a letter of the other direction stay as they are.
    EXPECT_NE(text.find("department total"), std::string::npos);
}

// HTML: one document of every page that xmllint reads without an error.
TEST_P(SampleReport, RunsToHtml)
{
    ASSERT_EQ(run("out.html", connect(), "destype=file desformat=HTML"), 0) << slurp(folder + "/tarvex.log");
    const std::string html = slurp(folder + "/out.html");
    for (auto &e : db.rows("select name from emp"))
        EXPECT_NE(html.find(e[0]), std::string::npos) << e[0];
    int status = -1;
    const std::string lint = run_command("xmllint --html --noout '" + folder + "/out.html' 2>&1", &status);
    EXPECT_EQ(status, 0) << lint;
}

// HFKNAME names a file that gets every page's objects: the margin's "page n of m" apart from
// the body's rows, each page once.
TEST_P(SampleReport, DumpsEachPagesMarginAndBodyObjects)
{
    ASSERT_EQ(run("out.pdf", connect(), "destype=file desformat=PDF hfkname=objects.txt"), 0)
        << slurp(folder + "/tarvex.log");
    const int pages = std::stoi(run_command("pdfinfo '" + folder + "/out.pdf' | sed -n 's/^Pages: *//p'"));
    const std::string dump = slurp(folder + "/objects.txt");
    std::string margins, bodies;
    for (int p = 1; p <= pages; ++p) {
        const std::string n = std::to_string(p);
        const size_t margin = dump.find("******** Printing margin objects of page " + n + " ********\n");
        const size_t body = dump.find("******** Printing body objects of page " + n + " ********\n");
        ASSERT_NE(margin, std::string::npos) << "page " << p;
        ASSERT_LT(margin, body) << "page " << p;
        const size_t next = dump.find("******** Printing", body + 1);
        const std::string margin_part = dump.substr(margin, body - margin);
        EXPECT_NE(margin_part.find(" - \"page\"\n"), std::string::npos) << margin_part;
        EXPECT_NE(margin_part.find(" - \"" + n + "\"\n"), std::string::npos) << margin_part;
        margins += margin_part;
        bodies += dump.substr(body, next == std::string::npos ? std::string::npos : next - body);
    }
    EXPECT_EQ(dump.find("objects of page " + std::to_string(pages + 1) + " "), std::string::npos);
    for (auto &e : db.rows("select name from emp")) {
        EXPECT_NE(bodies.find(" - \"" + e[0]), std::string::npos) << e[0];
        EXPECT_EQ(margins.find(" - \"" + e[0]), std::string::npos) << e[0];
    }
}

TEST_P(SampleReport, FailedRunLeavesTheEarlierOutputAndNoPartialFile)
{
    {
        std::ofstream earlier(folder + "/keep.pdf");
        earlier << "earlier output";
    }
    // The employees' table is gone: the report's query fails inside the report's run.
    db.exec("drop table emp");
    db.exec("commit");
    EXPECT_EQ(run("keep.pdf", connect()), 1);
    EXPECT_EQ(slurp(folder + "/keep.pdf"), "earlier output");
    EXPECT_EQ(run_command("ls -A '" + folder + "' | grep -c quendal-out"), "0\n");
}

// Without a temporary directory it can use the run has nowhere to keep its record store and
// data cache: it fails naming the directory and the system's reason in one line, and leaves
// DESNAME as it was.
TEST_P(SampleReport, ARunWithoutItsTemporaryDirectoryNamesItAndTheReason)
{
    std::ofstream(folder + "/keep.pdf") << "earlier output";
    std::ofstream(folder + "/plain") << "a file, not a folder";
    const bool may_mount = geteuid() == 0 && run_command("unshare -m true 2>&1; echo $?") == "0\n";
    std::filesystem::create_directories(folder + "/locked");
    struct Place {
        std::string directory, before, after, reason;
    };
    const Place places[] = {
        {folder + "/none", "", "", "No such file or directory"},
        {folder + "/plain", "", "", "Not a directory"},
        may_mount ? Place{folder + "/locked", "",
                          " unshare -m sh -c 'mount -t tmpfs -o ro,size=64k tmpfs locked && exec \"$0\" \"$@\"'",
                          "Read-only file system"}
                  : Place{folder + "/locked", " chmod 555 locked &&", "", "Permission denied"},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.directory);
        std::filesystem::remove(folder + "/tarvex.log");
        EXPECT_EQ(run("keep.pdf", connect(), "destype=file desformat=PDF",
                      place.before + " TMPDIR='" + place.directory + "'" + place.after),
                  1);
        const std::string log = slurp(folder + "/tarvex.log");
        EXPECT_NE(log.find("KVX-0118: No file can be created in the temporary directory " + place.directory + ": " +
                           place.reason + ".\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(slurp(folder + "/keep.pdf"), "earlier output");
    }
    run_command("chmod 755 '" + folder + "/locked'");
}

// A full disk under the temporary folder, where the test may mount one, is told the same way
// as the file-size limit (ATemporaryFileThatCannotGrowIsNamedWithItsReason).
TEST_P(SampleReport, AFullTemporaryFolderIsNamedWithTheReason)
{
    if (geteuid() != 0 || run_command("unshare -m true 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "a private mount needs the right to make one";
    // Enough employees that the data cache leaves memory for its files.
    db.exec("with recursive k(i) as (select 1 union all select i + 1 from k where i < 2000) "
            "insert into emp select 100000 + i, 'N' || i, 'CLERK', 10, 1000, null from k");
    db.exec("commit");
    const std::string where = folder + "/full";
    std::filesystem::create_directories(where);
    int status = -1;
    const std::string said = run_command(
        "cd '" + folder + "' && TMPDIR='" + where +
            "' unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs full && head -c 100000 /dev/zero > full/fill "
            "2>/dev/null; exec \"$0\" \"$@\"' '" +
            BRISOLT + "' report='" + kSource + "/samples/demo.rex' 'userid=" + connect() +
            "' destype=file desformat=PDF desname=out.pdf paramform=no batch=yes 2>&1",
        &status);
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(said,
              "KVX-0118: No file can be created in the temporary directory " + where + ": No space left on device.\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/out.pdf"));
}

// Two copies: the test build keeps one page resident, so the second copy reads every page back
// from the page file, and pdftoppm shows each of its pages with the same pixels as the first
// copy's, which were drawn as they were made.
TEST_P(SampleReport, PagesReadBackFromThePageFileLookTheSameAsWhenMade)
{
    ASSERT_EQ(run("copies.pdf", connect(), "destype=file desformat=PDF copies=2"), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/copies.pdf";
    const int pages = std::stoi(run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"));
    ASSERT_EQ(pages % 2, 0);
    ASSERT_GE(pages, 4);
    int status = -1;
    run_command("pdftoppm -r 40 '" + pdf + "' '" + folder + "/copy'", &status);
    ASSERT_EQ(status, 0);
    const int width = pages >= 10 ? 2 : 1;
    const auto picture = [&](int n) {
        std::string number = std::to_string(n);
        return folder + "/copy-" + std::string(size_t(width) - std::min(number.size(), size_t(width)), '0') + number + ".ppm";
    };
    for (int p = 1; p <= pages / 2; ++p) {
        const std::string made = picture(p), read_back = picture(p + pages / 2);
        const std::string differ = run_command("compare -metric AE '" + made + "' '" + read_back + "' null: 2>&1");
        EXPECT_EQ(differ, "0") << "page " << p;
        // The body's texts are there: the page is more than its margin.
        EXPECT_NE(run_command("pdftotext -f " + std::to_string(p + pages / 2) + " -l " + std::to_string(p + pages / 2) +
                              " -layout '" + pdf + "' - | grep -c -E '[0-9],?[0-9]*\\.[0-9]{2}'"),
                  "0\n")
            << "page " << p + pages / 2;
    }
}

// A file destination given an empty DESNAME on the command line: the run names its output
// after the module, with the extension its format calls for, and never asks for a mail address.
TEST_P(SampleReport, AnEmptyFileNameNamesTheOutputAfterTheModule)
{
    const std::string printers = " TARVEX25_PATH='" + kSource + "/report/output/printers'";
    const struct {
        const char *destination;
        const char *file;
        const char *check;
    } cases[] = {
        {"destype=file desformat=PDF", "demo.pdf", "pdfinfo"},
        {"destype=file desformat=HTML", "demo.htm", "xmllint --html --noout"},
        {"destype=file mode=character", "demo.lis", "test -s"},
    };
    for (const auto &c : cases) {
        std::remove((folder + "/tarvex.log").c_str());
        EXPECT_EQ(run("", connect(), c.destination, printers), 0) << c.destination << "\n" << slurp(folder + "/tarvex.log");
        EXPECT_EQ(slurp(folder + "/tarvex.log").find("KVX-4232"), std::string::npos) << c.destination;
        const std::string file = folder + "/" + c.file;
        int status = -1;
        run_command(std::string(c.check) + " '" + file + "' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << c.destination << ": " << file;
        std::remove(file.c_str());
    }
}

// Printed in bitmap mode: the graphics system draws the pages onto the toolkit's printer, here
// its PDF printer writing DESNAME, then the default printer spooling the job. A DESNAME that
// names no printer prints nothing.
TEST_P(SampleReport, PrintsThroughTheToolkitsPrinters)
{
    // Every row, '€ 5' and the other names outside ASCII among them, comes out whole: the euro
    // sign is the first character past Latin-1 the fonts measure, after the printer's earlier
    // pages were drawn.
    ASSERT_EQ(run("printed.pdf", connect(), "destype=file 'desformat=PDF Printer'"), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/printed.pdf";
    int status = -1;
    run_command("qpdf --check '" + pdf + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_command("pdfinfo '" + pdf + "' | grep -c 'Quendal PDF driver'"), "0\n");
    const std::string text = run_command("pdftotext -layout '" + pdf + "' -", &status);
    ASSERT_EQ(status, 0);
    expect_rows_and_totals(text, std::stoi(run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'")));

    const std::string spool = folder + "/spool";
    ASSERT_EQ(std::system(("mkdir -p '" + spool + "'").c_str()), 0);
    ASSERT_EQ(run("''", connect(), "destype=printer", " WIN_SPOOL_DIR='" + spool + "'"), 0) << slurp(folder + "/tarvex.log");
    const std::string job = run_command("ls '" + spool + "'");
    ASSERT_EQ(std::count(job.begin(), job.end(), '\n'), 1) << job;
    run_command("qpdf --check '" + spool + "/" + job.substr(0, job.size() - 1) + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    // The log says where the job went.
    EXPECT_NE(slurp(folder + "/tarvex.log").find("KVX-1899: The report was printed on PDF Printer; its job is in " + spool +
                                                "/" + job.substr(0, job.size() - 1) + "."),
              std::string::npos)
        << slurp(folder + "/tarvex.log");

    EXPECT_EQ(run("other.out", connect(), "destype=printer desformat=PDF"), 1);
    EXPECT_FALSE(std::ifstream(folder + "/other.out").good());
    EXPECT_NE(slurp(folder + "/tarvex.log").find("other.out"), std::string::npos);
}

// A file with no DESFORMAT is printed on the default printer: its pages hold the report's text
// as text and no picture of the page, and read as the PDF writer's do (give or take the
// blanks between words, which the printer's fonts set by their own widths). A picture the
// report draws is still there, as a picture of its own.
TEST_P(SampleReport, AFileWithoutAFormatIsPrintedAsItsTextWithoutAPictureOfThePage)
{
    ASSERT_EQ(run("printed.pdf", connect(), "destype=file"), 0) << slurp(folder + "/tarvex.log");
    ASSERT_EQ(run("written.pdf", connect()), 0) << slurp(folder + "/tarvex.log");
    const std::string printed = folder + "/printed.pdf";
    int status = -1;
    run_command("qpdf --check '" + printed + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_command("pdfinfo '" + printed + "' | grep -c 'Quendal PDF driver'"), "0\n");  // the printer's
    EXPECT_EQ(run_command("pdfimages -list '" + printed + "' | tail -n +3"), "");
    auto text = [&](const std::string &pdf) { return run_command("pdftotext -layout '" + pdf + "' - | tr -s ' '"); };
    EXPECT_EQ(text(printed), text(folder + "/written.pdf"));

    const std::string gif = folder + "/mark.gif";
    run_command("convert -size 40x20 xc:'#0000ff' '" + gif + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string report = folder + "/image.rex";
    std::ofstream(report) << with_layout(slurp(kSource + "/samples/demo.rex"),
                                         boilerplate(921, "B_MARK", 904, 52, 49152, 10923, 3276, 1000, {}, 4, gif),
                                         display_tag(904, 0, 255, 0, 255, 1));
    ASSERT_EQ(run("image.pdf", connect(), "destype=file", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/image.pdf";
    // The GIF is there, in pictures of its own rather than a picture of the page.
    const std::string pictures = run_command("pdfimages -f 1 -l 1 -list '" + pdf + "' | tail -n +3");
    EXPECT_NE(pictures, "");
    EXPECT_EQ(pictures.find(" 612   792 "), std::string::npos) << pictures;
    const auto rows = employee_rows(pdf);
    ASSERT_GE(rows.size(), 10u);
    const auto runs = first_page_pixels(pdf, folder + "/image").runs(36 + (49152 + 1638) * 72 / 8192, 0, 0, 255);
    ASSERT_EQ(runs.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const double middle = (runs[i].first + runs[i].second) / 2.0;
        EXPECT_GT(middle, rows[i].first - 4) << i;
        EXPECT_LT(middle, rows[i].second + 4) << i;
    }
}

// Someone at the terminal learns where a printed report's job went without opening the run
// log: the one line names the printer and the job's file, which poppler reads as the report.
TEST_P(SampleReport, APrintedRunOnATerminalSaysWhereItsJobWent)
{
    const std::string spool = folder + "/spool";
    ASSERT_TRUE(std::filesystem::create_directory(spool));
    int status = -1;
    const std::string shown = on_terminal({"report=" + kSource + "/samples/demo.rex", "userid=" + connect(), "destype=printer",
                                           "paramform=no", "batch=yes"},
                                          &status, {{"WIN_SPOOL_DIR", spool}});
    ASSERT_EQ(status, 0) << shown;
    const std::string said = "KVX-1899: The report was printed on PDF Printer; its job is in ";
    const size_t at = shown.find(said + spool + "/");
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_EQ(shown.find(said, at + 1), std::string::npos) << shown;
    const size_t end = shown.find(".\r\n", at);  // the terminal shows the line's end as CR LF
    ASSERT_NE(end, std::string::npos) << shown;
    const std::string job = shown.substr(at + said.size(), end - at - said.size());
    run_command("pdfinfo '" + job + "' >/dev/null", &status);
    ASSERT_EQ(status, 0) << job;
    expect_rows_and_totals(run_command("pdftotext -layout '" + job + "' -"),
                           std::stoi(run_command("pdfinfo '" + job + "' | sed -n 's/^Pages: *//p'")));
}

// On a terminal the run keeps one "page N" line on standard error while its pages are
// formatted, and ends it; through a pipe (the other tests) it writes no such line.
// The sample with its "page" text moved into the right margin and turned by its angle: its
// point block holds the text's own box (10 by 5 cells), its stored bounds the turned box. The
// word poppler reads back stands upright, taller than wide, where the sample's own lies flat.
TEST_P(SampleReport, ATurnedTextIsDrawnTurned)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    const size_t at = definition.find("NAME             = <<\"B_PAGE\">>");
    ASSERT_NE(at, std::string::npos);
    const size_t end = definition.find("END", at);
    struct Case {
        const char *angle;
        bool upright;
    };
    for (const Case &c : {Case{"0", false}, Case{"5760", true}, Case{"17280", true}}) {
        std::string text = definition.substr(at, end - at);
        for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"X                = 47513", "X                = 65536"},
                 {"Y                = 86835", "Y                = 16384"},
                 {"WD               = 4915", "WD               = 1638"},
                 {"HT               = 1638", "HT               = 8192"},
                 {"NUM_POINTS       = 0\n   POINTS           = (BINARY) NULLP",
                  "NUM_POINTS       = 16\n   POINTS           = (BINARY) <<\"\n00010000 00004000 00002000 00001aab\n\">>"},
                 {"ROTANGLE         = 0", std::string("ROTANGLE         = ") + c.angle}}) {
            if (!c.upright)
                break;
            const size_t i = text.find(from);
            ASSERT_NE(i, std::string::npos) << from;
            text.replace(i, from.size(), to);
        }
        const std::string report = folder + "/turned.rex";
        std::ofstream(report) << definition.substr(0, at) << text << definition.substr(end);
        ASSERT_EQ(run("turned.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
        const std::string words = run_command("pdftotext -f 1 -l 1 -bbox '" + folder + "/turned.pdf' -");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(words, m, std::regex("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                                           "yMax=\"([0-9.]+)\">page<")))
            << c.angle << "\n" << words;
        const double wide = std::stod(m[3]) - std::stod(m[1]), tall = std::stod(m[4]) - std::stod(m[2]);
        EXPECT_EQ(tall > wide, c.upright) << c.angle << ": " << wide << " by " << tall;
        if (c.upright) {
            EXPECT_GT(std::stod(m[1]), 540.0) << c.angle;  // in the right margin, past the body's amounts
        }
    }
}

// The layout's shapes reach the PDF, written or printed: a rectangle with a blue border, a
// green line and a red ellipse stand beside each employee's row inside the employees'
// repeating frame, as paths (no picture). pdftoppm's pixels show each shape once per row
// poppler reads on the page, level with that row; the HTML has the line's rule once per
// employee.
TEST_P(SampleReport, TheLayoutsShapesAreDrawnOncePerRecord)
{
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    // Colours 2 red, 3 green and 4 blue; pattern 1 solid, 255 none. In layout units (8192 to
    // the inch) inside the employees' frame (Y 10649 to 12697); the ellipse's points are its
    // radii, the line's its two ends.
    const std::string tags = display_tag(901, 120, 1, 4, 255, 1) + display_tag(902, 240, 1, 3, 255, 1) +
                             display_tag(903, 0, 255, 0, 1, 2);
    const std::string shapes = boilerplate(911, "B_BOX", 901, 3, 49152, 10923, 3276, 1000, {}) +
                               boilerplate(912, "B_RULE", 902, 2, 53248, 11400, 2752, 0, {53248, 11400, 56000, 11400}) +
                               boilerplate(913, "B_DOT", 903, 4, 56500, 10923, 2000, 1000, {1000, 500});
    std::string text = definition;
    text.insert(text.find("DEFINE  GUQ2_BOILERPLATE"), shapes);
    text.insert(text.find("DEFINE  GUQ2_DISPLAY_TAG"), tags);
    const std::string report = folder + "/shapes.rex";
    std::ofstream(report) << text;
    // Written by the PDF writer, and printed through the toolkit's printer.
    for (const std::string destination : {"destype=file desformat=PDF", "destype=file 'desformat=PDF Printer'"}) {
        ASSERT_EQ(run("shapes.pdf", connect(), destination, "", report), 0) << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/shapes.pdf";
        int status = -1;
        run_command("qpdf --check '" + pdf + "' >/dev/null", &status);
        EXPECT_EQ(status, 0) << destination;
        // The shapes are the document's own paths, not a picture of the page.
        EXPECT_EQ(run_command("pdfimages -list '" + pdf + "' | tail -n +3"), "") << destination;

        const auto rows = employee_rows(pdf);
        ASSERT_GE(rows.size(), 10u) << destination;

        const Pixels px = first_page_pixels(pdf, folder + "/shapes");
        // The body starts half an inch (36 points) in; a column through each shape, with the
        // stretches of its colour down the page.
        struct Column {
            const char *shape;
            int x, r, g, b;
        };
        for (const Column &c : {Column{"box's left edge", 36 + 49152 * 72 / 8192, 0, 0, 255},
                                Column{"line", 36 + 54624 * 72 / 8192, 0, 255, 0},
                                Column{"ellipse", 36 + 57500 * 72 / 8192, 255, 0, 0}}) {
            const auto runs = px.runs(c.x, c.r, c.g, c.b);
            ASSERT_EQ(runs.size(), rows.size()) << destination << ": " << c.shape;
            for (size_t i = 0; i < rows.size(); ++i) {
                const double middle = (runs[i].first + runs[i].second) / 2.0;
                EXPECT_GT(middle, rows[i].first - 4) << destination << ": " << c.shape << " " << i;
                EXPECT_LT(middle, rows[i].second + 4) << destination << ": " << c.shape << " " << i;
            }
        }
    }
    // In HTML the line is a rule of its pen's width under each employee's row.
    ASSERT_EQ(run("shapes.html", connect(), "destype=file desformat=HTML", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string html = slurp(folder + "/shapes.html");
    size_t rules = 0;
    for (size_t at = html.find("<hr size=3 noshade>"); at != std::string::npos; at = html.find("<hr size=3 noshade>", at + 1))
        ++rules;
    EXPECT_EQ(std::to_string(rules), db.one("select count(*) from emp"));
}

// An image beside each employee's row, linked as a file or held in the report: the PDF holds
// the GIF's image once and draws it once per row poppler reads on the page, in its colour
// level with that row; the HTML shows it as a GIF of its own that ImageMagick reads. A linked
// file that is not there stops the run with the file-not-found error and no report; an image
// the report holds none of is reported and the run goes on.
TEST_P(SampleReport, AnImageIsDrawnOncePerRecord)
{
    const std::string gif = folder + "/mark.gif";
    int status = -1;
    run_command("convert -size 40x20 xc:'#0000ff' '" + gif + "'", &status);
    ASSERT_EQ(status, 0);
    std::string held;
    int bytes = 0;
    for (unsigned char c : slurp(gif)) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", c);
        held += hex;
        if (++bytes % 32 == 0)
            held += "\n";
    }
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string tag = display_tag(904, 0, 255, 0, 255, 1);
    const std::string report = folder + "/image.rex";
    auto image = [&](const std::string &data, int length) {
        std::string b = boilerplate(921, "B_MARK", 904, 51, 49152, 10923, 3276, 1000, {});
        const std::string none = "GRAPH_LFID = (BLONG) NULLP\n   GRAPH_LEN = 0";
        return b.replace(b.find(none), none.size(),
                         "GRAPH_LFID = (BLONG) <<\"\n" + data + "\n\">>\n   GRAPH_LEN = " + std::to_string(length));
    };
    const std::pair<const char *, std::string> cases[] = {
        {"linked", boilerplate(921, "B_MARK", 904, 52, 49152, 10923, 3276, 1000, {}, 4, gif)},
        {"held", image(held, bytes)},
    };
    for (const auto &[how, object] : cases) {
        std::ofstream(report, std::ios::trunc) << with_layout(definition, object, tag);
        ASSERT_EQ(run("image.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << how << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/image.pdf";
        const auto rows = employee_rows(pdf);
        ASSERT_GE(rows.size(), 10u) << how;

        // One line per drawing of an image: all of the GIF's size, all of one image object.
        std::istringstream list(run_command("pdfimages -f 1 -l 1 -list '" + pdf + "'"));
        std::set<std::string> objects;
        size_t drawn = 0;
        for (std::string line; std::getline(list, line);) {
            std::istringstream f(line);
            std::string page, num, type, width, height, colour, comp, bpc, enc, interp, id;
            if (!(f >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc >> interp >> id) ||
                page != "1")
                continue;
            EXPECT_EQ(type + " " + width + "x" + height, "image 40x20") << how << ": " << line;
            objects.insert(id);
            ++drawn;
        }
        EXPECT_EQ(drawn, rows.size()) << how;
        EXPECT_EQ(objects.size(), 1u) << how;
        const Pixels px = first_page_pixels(pdf, folder + "/image");
        const auto runs = px.runs(36 + (49152 + 1638) * 72 / 8192, 0, 0, 255);
        ASSERT_EQ(runs.size(), rows.size()) << how;
        for (size_t i = 0; i < rows.size(); ++i) {
            const double middle = (runs[i].first + runs[i].second) / 2.0;
            EXPECT_GT(middle, rows[i].first - 4) << how << " " << i;
            EXPECT_LT(middle, rows[i].second + 4) << how << " " << i;
        }

        ASSERT_EQ(run("image.html", connect(), "destype=file desformat=HTML", "", report), 0) << how << slurp(folder + "/tarvex.log");
        const std::string html = slurp(folder + "/image.html");
        std::smatch picture;
        ASSERT_TRUE(std::regex_search(html, picture, std::regex("<img[^>]* src=\"?([^\" >]+\\.gif)"))) << how;
        EXPECT_EQ(run_command("identify -format '%m\\n' '" + folder + "/" + picture[1].str() + "' | head -1"), "GIF\n")
            << how;
    }

    std::ofstream(report, std::ios::trunc) << with_layout(
        definition, boilerplate(921, "B_MARK", 904, 52, 49152, 10923, 3276, 1000, {}, 4, folder + "/nowhere.gif"), tag);
    EXPECT_NE(run("gone.pdf", connect(), "destype=file desformat=PDF", "", report), 0);
    EXPECT_NE(slurp(folder + "/tarvex.log").find("KVX-0108: File " + folder + "/nowhere.gif does not exist."), std::string::npos)
        << slurp(folder + "/tarvex.log");
    EXPECT_FALSE(std::ifstream(folder + "/gone.pdf").good());

    std::ofstream(report, std::ios::trunc)
        << with_layout(definition, boilerplate(921, "B_MARK", 904, 51, 49152, 10923, 3276, 1000, {}), tag);
    EXPECT_EQ(run("empty.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    EXPECT_NE(slurp(folder + "/tarvex.log").find("KVX-32750"), std::string::npos) << slurp(folder + "/tarvex.log");
}

// An object as a compound file: a picture class with, when cached, the bitmap file's picture
// in its presentation stream and, when linked, a link to a program's file; as the hex text
// of a definition file's long value, 32 bytes a line.
// With format 3 the file is a metafile (without its placeable header), cached as a static
// metafile's presentation of 40 by 20 pixels.
std::string object_file_hex(const std::string &file, bool cached, bool linked, uint32_t format = 8)
{
    cf_storage *stg = cf_create_memory();
    const uint8_t picture_class[16] = {uint8_t(format == 3 ? 0x15 : 0x16), 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0,
                                       0x46};
    cf_set_class(stg, picture_class);
    if (cached) {
        const std::string dib = format == 3 ? file : file.substr(14);
        std::string pres;
        auto word = [&](uint32_t v) { for (int i = 0; i < 4; i++) pres += char(v >> (8 * i)); };
        word(0xFFFFFFFFu), word(format), word(4), word(1), word(0xFFFFFFFFu), word(2), word(0), word(1058), word(529);
        word(uint32_t(dib.size()));
        pres += dib;
        cf_stream *s = cf_stream_create(stg, "\x02OlePres000");
        cf_stream_write(s, 0, pres.data(), pres.size());
        cf_stream_release(s);
    }
    if (linked) {
        // A link, updated automatically, whose source names a program's file.
        std::string ole;
        auto word = [&](uint32_t v) { for (int i = 0; i < 4; i++) ole += char(v >> (8 * i)); };
        const std::string source = "/usr/bin/xterm";
        word(0x02000001u), word(1), word(1), word(0), word(0), word(0), word(uint32_t(source.size()));
        ole += source;
        cf_stream *s = cf_stream_create(stg, "\x01Ole");
        cf_stream_write(s, 0, ole.data(), ole.size());
        cf_stream_release(s);
    }
    void *bytes = nullptr;
    size_t size = 0;
    cf_image(stg, &bytes, &size);
    cf_release(stg);
    std::string hex;
    for (size_t i = 0; i < size; i++) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char *>(bytes)[i]);
        hex += h;
        if ((i + 1) % 32 == 0) hex += "\n";
    }
    std::free(bytes);
    return hex;
}

// An embedded object beside each employee's row, stored as a compound file in the report: one
// that caches a bitmap (ImageMagick's, as a device-independent bitmap in its presentation
// stream) is drawn from it once per row, filling the object's box; one that caches none is a
// box in its place. Nothing of the object is run.
TEST_P(SampleReport, AnEmbeddedObjectIsDrawnFromItsCachedBitmap)
{
    const std::string bmp = folder + "/mark.bmp";
    int status = -1;
    run_command("convert -size 40x20 xc:'#0000ff' BMP3:'" + bmp + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string file = slurp(bmp);
    ASSERT_GT(file.size(), 54u);
    auto object = [&](bool cached, int id = 921, const char *name = "B_MARK", int x = 49152, bool linked = false) {
        const std::string hex = object_file_hex(file, cached, linked);
        const size_t size = (hex.size() - size_t(std::count(hex.begin(), hex.end(), '\n'))) / 2;
        std::string b = boilerplate(id, name, 904, 53, x, 10923, 3276, 1000, {});
        const std::string none = "OLE_LFID = (BLONG) NULLP\n   OLE_LEN = 0";
        return b.replace(b.find(none), none.size(),
                         "OLE_LFID = (BLONG) <<\"\n" + hex + "\n\">>\n   OLE_LEN = " + std::to_string(size));
    };
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string tag = display_tag(904, 0, 255, 0, 255, 1);
    const std::string report = folder + "/embedded.rex";
    std::ofstream(report, std::ios::trunc) << with_layout(definition, object(true), tag);
    ASSERT_EQ(run("embedded.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/embedded.pdf";
    const auto rows = employee_rows(pdf);
    ASSERT_GE(rows.size(), 10u);
    std::istringstream list(run_command("pdfimages -f 1 -l 1 -list '" + pdf + "'"));
    size_t drawn = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream f(line);
        std::string page, num, type, width, height;
        if (!(f >> page >> num >> type >> width >> height) || page != "1")
            continue;
        EXPECT_EQ(type + " " + width + "x" + height, "image 40x20") << line;
        ++drawn;
    }
    EXPECT_EQ(drawn, rows.size());
    const Pixels px = first_page_pixels(pdf, folder + "/embedded");
    const auto runs = px.runs(36 + (49152 + 1638) * 72 / 8192, 0, 0, 255);
    ASSERT_EQ(runs.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const double middle = (runs[i].first + runs[i].second) / 2.0;
        EXPECT_GT(middle, rows[i].first - 4) << i;
        EXPECT_LT(middle, rows[i].second + 4) << i;
    }

    // A batch run with an embedded and a linked object starts no program: the link is not
    // bound, and nothing of either object is run.
    std::ofstream(report, std::ios::trunc)
        << with_layout(definition, object(true) + object(true, 922, "B_LINK", 40960, true), tag);
    const std::string trace = folder + "/exec.txt";
    // The leak check cannot run under a tracer; the untraced runs above keep it.
    ASSERT_EQ(run("traced.pdf", connect(), "destype=file desformat=PDF",
                  " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o '" + trace +
                      "' -e trace=execve",
                  report),
              0)
        << slurp(folder + "/tarvex.log");
    std::istringstream calls(slurp(trace));
    std::vector<std::string> started;
    for (std::string line; std::getline(calls, line);)
        if (line.find("execve(") != std::string::npos)
            started.push_back(line);
    ASSERT_EQ(started.size(), 1u) << slurp(trace);
    EXPECT_NE(started[0].find(BRISOLT), std::string::npos) << started[0];

    // Without a cached picture: no image, the object's box in its place, edged as its
    // display tag says.
    std::ofstream(report, std::ios::trunc) << with_layout(definition, object(false), display_tag(904, 120, 1, 4, 255, 1));
    ASSERT_EQ(run("placeholder.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string placeholder = folder + "/placeholder.pdf";
    EXPECT_EQ(run_command("pdfimages -f 1 -l 1 -list '" + placeholder + "' | tail -n +3 | wc -l"), "0\n");
    const Pixels box = first_page_pixels(placeholder, folder + "/placeholder");
    const int left = 36 + 49152 * 72 / 8192;
    int drawn_on = 0;
    for (int y = 0; y < box.height; y++)
        drawn_on += box.is(left, y, 255, 255, 255) ? 0 : 1;
    EXPECT_GT(drawn_on, 50) << "the box's left edge";
}

// An embedded object whose presentation is a metafile (Inkscape's, of a drawing of two
// squares) is played into the page: the PDF shows what the same object caching the bitmap
// of that drawing (rsvg-convert's) shows.
TEST_P(SampleReport, AnEmbeddedObjectsMetafileIsPlayedOnThePageAsItsBitmapIsDrawn)
{
    const std::string svg = folder + "/squares.svg", wmf = folder + "/squares.wmf", bmp = folder + "/squares.bmp";
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
                          "<rect width='20' height='20' fill='#0000ff'/><rect x='20' width='20' height='20' "
                          "fill='#ff0000'/></svg>";
    int status = -1;
    run_command("inkscape '" + svg + "' --export-type=wmf --export-filename='" + wmf + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << "inkscape is needed";
    run_command("rsvg-convert '" + svg + "' | convert png:- BMP3:'" + bmp + "'", &status);
    ASSERT_EQ(status, 0) << "rsvg-convert and ImageMagick are needed";
    std::string metafile = slurp(wmf);
    // A file's placeable header goes; a presentation holds the metafile alone.
    ASSERT_EQ(metafile.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
    metafile = metafile.substr(22);
    auto object = [&](const std::string &file, uint32_t format) {
        const std::string hex = object_file_hex(file, true, false, format);
        const size_t size = (hex.size() - size_t(std::count(hex.begin(), hex.end(), '\n'))) / 2;
        std::string b = boilerplate(921, "B_MARK", 904, 53, 49152, 10923, 3276, 1000, {});
        const std::string none = "OLE_LFID = (BLONG) NULLP\n   OLE_LEN = 0";
        return b.replace(b.find(none), none.size(),
                         "OLE_LFID = (BLONG) <<\"\n" + hex + "\n\">>\n   OLE_LEN = " + std::to_string(size));
    };
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string tag = display_tag(904, 0, 255, 0, 255, 1);
    const std::string report = folder + "/metafile.rex";
    for (auto [name, file, format] : {std::tuple<const char *, std::string, uint32_t>{"bitmap", slurp(bmp), 8},
                                      {"metafile", metafile, 3}}) {
        std::ofstream(report, std::ios::trunc) << with_layout(definition, object(file, format), tag);
        ASSERT_EQ(run(std::string(name) + ".pdf", connect(), "destype=file desformat=PDF", "", report), 0)
            << name << slurp(folder + "/tarvex.log");
        run_command("pdftoppm -r 144 -f 1 -l 1 -png '" + folder + "/" + name + ".pdf' '" + folder + "/" + name + "'");
    }
    const std::string a = folder + "/bitmap-1.png", b = folder + "/metafile-1.png";
    EXPECT_EQ(run_command("compare -metric AE '" + a + "' '" + b + "' null: 2>&1"), "0");
    // And the picture is there: blue then red along the object's row, level with each employee.
    const Pixels px = first_page_pixels(folder + "/metafile.pdf", folder + "/metafile");
    const auto rows = employee_rows(folder + "/metafile.pdf");
    const int x = 36 + 49152 * 72 / 8192;
    const auto blue = px.runs(x + 7, 0, 0, 255), red = px.runs(x + 21, 255, 0, 0);
    EXPECT_EQ(blue.size(), rows.size());
    EXPECT_EQ(red.size(), rows.size());
}

// An OLE field beside each employee's row: the emp table gets a column of objects (BLOB in
// SQLite, bytea in PostgreSQL, set by sqlite3 or psql), the query reads it and a field shows it
// as a long raw column of the OLE file format. Each employee with a bonus has an object caching
// ImageMagick's bitmap, which is drawn once per such row in the field's box, level with the row;
// an employee without a bonus has no object and the field places nothing. A value that is no
// object at all is drawn as the field's box, and the run still ends well.
TEST_P(SampleReport, AnOleFieldDrawsEachRecordsObjectFromTheDatabase)
{
    const std::string bmp = folder + "/mark.bmp";
    int status = -1;
    run_command("convert -size 40x20 xc:'#0000ff' BMP3:'" + bmp + "'", &status);
    ASSERT_EQ(status, 0);
    std::string hex = object_file_hex(slurp(bmp), true, false);
    hex.erase(std::remove(hex.begin(), hex.end(), '\n'), hex.end());
    auto set_objects = [&](const std::string &value) {
        const bool lite = GetParam() == Kind::sqlite;
        const std::string sql = "update emp set pic = " + value + " where bonus is not null;";
        const std::string tool = lite ? "sqlite3 '" + database_.substr(7) + "'"
                                      : "psql -X -q -v ON_ERROR_STOP=1 \"" + base_ + " dbname=" + pgdb_ + "\"";
        int done = -1;
        run_command("printf '%s\\n' \"" + sql + "\" | " + tool, &done);
        return done;
    };
    const bool lite = GetParam() == Kind::sqlite;
    db.exec(std::string("alter table emp add column pic ") + (lite ? "blob" : "bytea"));
    db.exec("commit");
    ASSERT_EQ(set_objects(lite ? "X'" + hex + "'" : "decode('" + hex + "', 'hex')"), 0);

    std::string text = slurp(kSource + "/samples/demo.rex");
    const size_t bonus = text.find("EXPR             = <<\"bonus\">>");
    ASSERT_NE(bonus, std::string::npos);
    const size_t element_at = text.rfind("DEFINE", bonus);
    std::string element = text.substr(element_at, text.find("END\n", bonus) + 4 - element_at);
    std::string pic = element;
    for (auto [setting, value] : std::vector<std::pair<std::string, std::string>>{
             {"ITEMID", "159"}, {"EXPR", "<<\"pic\">>"}, {"SEL_ORDER", "6"}})
        pic = with_setting(pic, setting, value);
    std::string column = definition_block(text, "EMP_NAME"), field = definition_block(text, "F_EMP_NAME");
    std::string object_column = column;
    for (auto [setting, value] : std::vector<std::pair<std::string, std::string>>{
             {"ITEMID", "160"}, {"NAME", "<<\"EMP_PIC\">>"}, {"DISP_ORDER", "160"}, {"SOURCE_ID", "159"},
             {"DATA_TYPE", "6"}, {"FILE_TYPE", "13"}, {"WIDTH", "100000"}})
        object_column = with_setting(object_column, setting, value);
    std::string shown = field;
    for (auto [setting, value] : std::vector<std::pair<std::string, std::string>>{
             {"ITEMID", "161"}, {"NAME", "<<\"F_PIC\">>"}, {"DISP_ORDER", "161"}, {"X", "49152"}, {"WD", "3276"},
             {"HT", "1000"}, {"SOURCE_ID", "160"}})
        shown = with_setting(shown, setting, value);
    text = with_setting(text, "NEXT_ITEMID", "162");
    const std::string query = "select dept_id, job, name, salary, bonus from emp";
    text.replace(text.find(query), query.size(), "select dept_id, job, name, salary, bonus, pic from emp");
    text.insert(text.find(element) + element.size(), "\n" + pic);
    text.insert(text.find(column), object_column + "\n");
    text.insert(text.find(field) + field.size(), "\n" + shown);
    const std::string report = folder + "/olefield.rex";
    std::ofstream(report, std::ios::trunc) << text;

    ASSERT_EQ(run("olefield.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/olefield.pdf";
    std::vector<std::string> names;
    const auto rows = employee_rows(pdf, &names);
    ASSERT_GE(rows.size(), 10u);
    std::set<std::string> with_bonus;
    for (auto &e : db.rows("select name from emp where bonus is not null"))
        with_bonus.insert(e[0].substr(0, e[0].find(' ')));
    std::vector<std::pair<double, double>> expected;
    for (size_t i = 0; i < rows.size(); ++i)
        if (with_bonus.count(names[i]))
            expected.push_back(rows[i]);
    ASSERT_FALSE(expected.empty());
    ASSERT_LT(expected.size(), rows.size());
    std::istringstream list(run_command("pdfimages -f 1 -l 1 -list '" + pdf + "'"));
    size_t drawn = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream f(line);
        std::string page, num, type, width, height;
        if (!(f >> page >> num >> type >> width >> height) || page != "1")
            continue;
        EXPECT_EQ(type + " " + width + "x" + height, "image 40x20") << line;
        ++drawn;
    }
    EXPECT_EQ(drawn, expected.size());
    const Pixels px = first_page_pixels(pdf, folder + "/olefield");
    const auto runs = px.runs(36 + (49152 + 1638) * 72 / 8192, 0, 0, 255);
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const double middle = (runs[i].first + runs[i].second) / 2.0;
        EXPECT_GT(middle, expected[i].first - 4) << i;
        EXPECT_LT(middle, expected[i].second + 4) << i;
    }

    // Plain text where the objects were: no picture, and the run goes on to its end.
    ASSERT_EQ(set_objects(lite ? "cast('x'' DESNAME=''y' as blob)" : "convert_to('x'' DESNAME=''y', 'UTF8')"), 0);
    ASSERT_EQ(run("text.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    EXPECT_EQ(run_command("pdfimages -f 1 -l 1 -list '" + folder + "/text.pdf' | tail -n +3 | wc -l"), "0\n");
    EXPECT_GE(employee_rows(folder + "/text.pdf").size(), 10u);
}

// A metafile and a drawing file that the graphics library writes, each a red box, linked beside
// each employee's row: the PDF shows a stretch of red in the object's box level with every row
// poppler reads, the HTML a GIF picture with the red box in it. A linked file with nothing to
// show stops the run with 606 and no report.
TEST_P(SampleReport, LinkedMetafilesAndDrawingFilesAreDrawnOncePerRecord)
{
    const std::string metafile = folder + "/box.cgm", drawing_file = folder + "/box.ogd";
    int status = -1;
    run_command(std::string(DRAWING_FILES) + " '" + metafile + "' '" + drawing_file + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string tag = display_tag(904, 0, 255, 0, 255, 1);
    const std::string report = folder + "/linked.rex";
    const std::pair<int, std::string> cases[] = {{2, metafile}, {3, drawing_file}};
    for (const auto &[graph_type, file] : cases) {
        std::ofstream(report, std::ios::trunc)
            << with_layout(definition, boilerplate(921, "B_MARK", 904, 52, 49152, 10923, 3276, 1000, {}, graph_type, file), tag);
        ASSERT_EQ(run("linked.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
            << file << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/linked.pdf";
        const auto rows = employee_rows(pdf);
        ASSERT_GE(rows.size(), 10u) << file;
        const Pixels px = first_page_pixels(pdf, folder + "/linked");
        const auto runs = px.runs(36 + (49152 + 1638) * 72 / 8192, 255, 0, 0);
        ASSERT_EQ(runs.size(), rows.size()) << file;
        for (size_t i = 0; i < rows.size(); ++i) {
            const double middle = (runs[i].first + runs[i].second) / 2.0;
            EXPECT_GT(middle, rows[i].first - 4) << file << " " << i;
            EXPECT_LT(middle, rows[i].second + 4) << file << " " << i;
        }

        // In HTML the drawing is a picture of its own, red where the box is.
        ASSERT_EQ(run("linked.html", connect(), "destype=file desformat=HTML", "", report), 0)
            << file << slurp(folder + "/tarvex.log");
        const std::string html = slurp(folder + "/linked.html");
        std::smatch picture;
        ASSERT_TRUE(std::regex_search(html, picture, std::regex("<img[^>]* src=\"?([^\" >]+\\.gif)"))) << file;
        const std::string gif = folder + "/" + picture[1].str();
        EXPECT_GT(std::stol(run_command("convert '" + gif + "' -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' "
                                        "-format '%[fx:mean*w*h]' info:")),
                  0)
            << file;
    }

    const std::string empty = folder + "/empty.cgm";
    std::ofstream(empty, std::ios::trunc).flush();
    std::ofstream(report, std::ios::trunc)
        << with_layout(definition, boilerplate(921, "B_MARK", 904, 52, 49152, 10923, 3276, 1000, {}, 2, empty), tag);
    EXPECT_NE(run("gone.pdf", connect(), "destype=file desformat=PDF", "", report), 0);
    EXPECT_NE(slurp(folder + "/tarvex.log").find("KVX-0606"), std::string::npos) << slurp(folder + "/tarvex.log");
    EXPECT_FALSE(std::ifstream(folder + "/gone.pdf").good());
}

// A line of thirty Courier New letters in a drawing file linked beside each row: in the HTML the
// drawing's picture shows the line as wide as the page laid it out, the size of its letters
// taken from the picture's width, to a point; its ink spans what the font file's advance widths
// (fontTools) give at 100 pixels an inch, however many pixels an inch the screen's fonts have.
TEST_P(SampleReport, TextInAnHtmlDrawingIsAsWideAsThePageLaidItOut)
{
    const std::string metafile = folder + "/line.cgm", drawing_file = folder + "/line.ogd", letters(30, 'M');
    int status = -1;
    run_command(std::string(DRAWING_FILES) + " '" + metafile + "' '" + drawing_file + "' " + letters, &status);
    ASSERT_EQ(status, 0);
    const std::string report = folder + "/line.rex";
    std::ofstream(report) << with_layout(slurp(kSource + "/samples/demo.rex"),
                                         boilerplate(921, "B_LINE", 904, 52, 49152, 10923, 3276, 1000, {}, 3, drawing_file),
                                         display_tag(904, 0, 255, 0, 255, 1));
    ASSERT_EQ(run("line.html", connect(), "destype=file desformat=HTML", "", report), 0) << slurp(folder + "/tarvex.log");
    std::smatch picture;
    const std::string html = slurp(folder + "/line.html");
    ASSERT_TRUE(std::regex_search(html, picture, std::regex("<img[^>]* src=\"?([^\" >]+\\.gif)\"? width=\"?([0-9]+)")));
    const std::string gif = folder + "/" + picture[1].str();
    const double shown = std::stod(picture[2].str());
    const std::string ink = run_command("convert '" + gif + "' -fuzz 40% -fill white +opaque black -trim -format '%w' info:");
    const std::string file = run_command("fc-match -f '%{file}' 'Courier New'");
    const std::string script = "import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                               "g = f.getBestCmap()[ord('M')]; b = f['glyf'][g]; "
                               "print(f['hmtx'][g][0], b.xMax - b.xMin, f['head'].unitsPerEm)";
    std::istringstream metrics(run_command("/usr/bin/python3 -c \"" + script + "\" '" + file + "'", &status));
    ASSERT_EQ(status, 0);
    double advance = 0, glyph = 0, em = 0;
    ASSERT_TRUE(metrics >> advance >> glyph >> em);
    // The picture is the drawing's box at 100 pixels an inch, as wide as the line's advances.
    const double size = std::round(shown * 72 / 100 / (30 * advance / em));
    ASSERT_GE(size, 6);
    ASSERT_LE(size, 16);
    const double expected = (29 * advance + glyph) / em * size * 100 / 72;
    EXPECT_NEAR(std::stod(ink), expected, 2.5) << "letters of " << size << " points in a picture " << shown
                                               << " pixels wide";
}

// A format trigger gives the box beside each employee's row a hyperlink and a bookmark of the
// employee's name: mutool finds one link annotation per row over the box, each to its own
// address, and the outline holds every name; the HTML's bookmark list holds every name too.
TEST_P(SampleReport, LinksAFormatTriggerGivesADrawnBoxReachBothWriters)
{
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 160\n"
                                "   NAME             = <<\"B_BOXFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 911\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function B_BOXFormatTrigger return boolean is\nbegin\n"
                                "  guq.attr.mask := guq.hyperlink_attr + guq.bookmark_attr;\n"
                                "  guq.attr.hyperlink := 'http://example.com/' || :emp_name;\n"
                                "  guq.attr.bookmark := :emp_name;\n"
                                "  guq.set_attr(guq.current_obj_id, guq.attr);\n"
                                "  return (TRUE);\nend;\">>\nEND\n\n";
    const std::string report = folder + "/links.rex";
    std::ofstream(report) << with_layout(definition, boilerplate(911, "B_BOX", 901, 3, 49152, 10923, 3276, 1000, {}),
                                         display_tag(901, 120, 1, 4, 255, 1), trigger);
    ASSERT_EQ(run("links.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/links.pdf";
    int status = -1;
    run_command("qpdf --check '" + pdf + "'", &status);
    EXPECT_EQ(status, 0);
    std::multiset<std::string> names;
    for (auto &e : db.rows("select name from emp"))
        names.insert(e[0]);

    std::multiset<std::string> linked;
    std::istringstream objects(run_command("mutool show -g '" + pdf + "' grep"));
    const std::regex address("/URI\\(http://example.com/([^)]*)\\)"), rect("/Rect\\[([-0-9.]+) [-0-9.]+ ([-0-9.]+)");
    for (std::string line; std::getline(objects, line);) {
        std::smatch a, r;
        if (line.find("/Subtype/Link") == std::string::npos || !std::regex_search(line, a, address))
            continue;
        // Characters beyond ASCII come as the %XX escapes of their bytes.
        std::string address = a[1].str();
        for (size_t at = 0; (at = address.find('%', at)) != std::string::npos; ++at)
            address.replace(at, 3, 1, static_cast<char>(std::stoi(address.substr(at + 1, 2), nullptr, 16)));
        linked.insert(address);
        ASSERT_TRUE(std::regex_search(line, r, rect)) << line;
        const double left = 36 + 49152 * 72.0 / 8192, right = left + 3276 * 72.0 / 8192;
        EXPECT_NEAR(std::stod(r[1].str()), left, 2) << line;
        EXPECT_NEAR(std::stod(r[2].str()), right, 2) << line;
    }
    EXPECT_EQ(linked, names);
    std::multiset<std::string> outline;
    std::istringstream items(run_command("mutool show '" + pdf + "' outline"));
    const std::regex item("\"([^\"]*)\"");
    for (std::string line; std::getline(items, line);) {
        std::smatch m;
        if (std::regex_search(line, m, item))
            outline.insert(m[1].str());
    }
    EXPECT_EQ(outline, names);

    // The HTML's bookmarks make a frame set whose list names every employee.
    ASSERT_EQ(run("links.html", connect(), "destype=file desformat=HTML", "", report), 0) << slurp(folder + "/tarvex.log");
    EXPECT_NE(slurp(folder + "/links.html").find("<frameset"), std::string::npos);
    const std::string list = slurp(folder + "/linksb.html");
    std::multiset<std::string> entries;
    const std::regex entry("<li><a href=\"linksd.html#[^\"]*\">([^<]*)</a>");
    for (auto i = std::sregex_iterator(list.begin(), list.end(), entry); i != std::sregex_iterator(); ++i)
        entries.insert((*i)[1].str());
    EXPECT_EQ(entries, names);
}

// A format trigger on the box beside each employee's row draws the box of the rows it picks
// with a red edge: in pdftoppm's pixels the box's left edge is red level with those rows and
// blue level with the others.
TEST_P(SampleReport, AFormatTriggersColourReachesTheDrawnBox)
{
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 160\n"
                                "   NAME             = <<\"B_BOXFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 911\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function B_BOXFormatTrigger return boolean is\nbegin\n"
                                "  if :salary > 3000 then\n"
                                "    guq.attr.mask := guq.fbcolor_attr;\n    guq.attr.fbcolor := 'red';\n"
                                "    guq.set_attr(guq.current_obj_id, guq.attr);\n  end if;\n"
                                "  return (TRUE);\nend;\">>\nEND\n\n";
    const std::string report = folder + "/boxes.rex";
    std::ofstream(report) << with_layout(definition, boilerplate(911, "B_BOX", 901, 3, 49152, 10923, 3276, 1000, {}),
                                         display_tag(901, 120, 1, 4, 255, 1), trigger);
    ASSERT_EQ(run("boxes.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/boxes.pdf";
    std::vector<std::string> names;
    const auto rows = employee_rows(pdf, &names);
    ASSERT_GE(rows.size(), 10u);
    std::map<std::string, double> salaries;
    for (auto &e : db.rows("select name, salary from emp"))
        salaries[e[0]] = std::stod(e[1]);
    std::vector<bool> picked;
    for (const std::string &n : names)
        picked.push_back(salaries.at(n) > 3000);
    ASSERT_EQ(picked.size(), rows.size());
    ASSERT_NE(std::count(picked.begin(), picked.end(), true), 0);
    ASSERT_NE(std::count(picked.begin(), picked.end(), false), 0);
    const Pixels px = first_page_pixels(pdf, folder + "/boxes");
    const int x = 36 + 49152 * 72 / 8192;
    const auto red = px.runs(x, 255, 0, 0), blue = px.runs(x, 0, 0, 255);
    ASSERT_EQ(red.size() + blue.size(), rows.size());
    size_t r = 0, b = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &run = picked[i] ? red.at(r++) : blue.at(b++);
        const double middle = (run.first + run.second) / 2.0;
        EXPECT_GT(middle, rows[i].first - 4) << i;
        EXPECT_LT(middle, rows[i].second + 4) << i;
    }
}

// A format trigger reads what its object's record level supplies: on the department's name,
// the department's own column runs; an employee's column stops the run with 1314 before any
// page, naming the field and the column. What it reads is what its compiled code reads: a
// name in a comment or a text reads nothing.
TEST_P(SampleReport, AFormatTriggerReadsOnlyColumnsItsRecordLevelSupplies)
{
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const size_t at = definition.find("DEFINE  TOOL_QUARRO");
    ASSERT_NE(at, std::string::npos);
    struct Case {
        const char *column, *body, *message;
    } cases[] = {{"dept_name", "return (:dept_name is not null);", nullptr},
                 {"salary", "return (:salary is not null);", "KVX-1314"},
                 {"note", "-- not :salary, which the employees give\n  return (:dept_name <> ':salary');", nullptr}};
    for (const Case &c : cases) {
        const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                    "   NAME             = <<\"F_DEPT_NAMEFORMATTRIGGER\">>\n"
                                    "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 131\n"
                                    "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                    "<<\"function F_DEPT_NAMEFormatTrigger return boolean is\nbegin\n  " +
                                    std::string(c.body) + "\nend;\">>\nEND\n\n";
        const std::string report = folder + "/levels.rex";
        std::ofstream(report, std::ios::trunc) << definition.substr(0, at) << trigger << definition.substr(at);
        const std::string pdf = std::string("levels_") + c.column + ".pdf";
        const int status = run(pdf, connect(), "destype=file desformat=PDF", "", report);
        const std::string log = slurp(folder + "/tarvex.log");
        if (!c.message) {
            EXPECT_EQ(status, 0) << log;
            const std::string text = run_command("pdftotext '" + folder + "/" + pdf + "' -");
            for (auto &d : db.rows("select name from dept"))
                EXPECT_NE(text.find(d[0]), std::string::npos) << d[0];
            continue;
        }
        EXPECT_NE(status, 0) << c.column;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find("F_DEPT_NAME"), std::string::npos) << log;
        EXPECT_FALSE(std::ifstream(folder + "/" + pdf).good()) << c.column;
    }
}

// A format trigger reading a summary sees the value its field shows: on each job's total, a
// trigger keeping the totals above 20,000 prints exactly the jobs whose GROUP BY sum is.
TEST_P(SampleReport, AFormatTriggerReadingASummarySeesTheValueItsFieldShows)
{
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const size_t at = definition.find("DEFINE  TOOL_QUARRO");
    ASSERT_NE(at, std::string::npos);
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                "   NAME             = <<\"F_JOB_PAYFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 139\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function F_JOB_PAYFormatTrigger return boolean is\nbegin\n"
                                "  return (:cs_job_pay > 20000);\nend;\">>\nEND\n\n";
    const std::string report = folder + "/job_totals.rex";
    std::ofstream(report, std::ios::trunc) << definition.substr(0, at) << trigger << definition.substr(at);
    ASSERT_EQ(run("job_totals.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string text = run_command("pdftotext -layout '" + folder + "/job_totals.pdf' -");
    size_t shown = 0;
    for (auto &row : db.rows("select sum(salary + coalesce(bonus, 0)) from emp group by dept_id, job")) {
        const std::string masked = money(row[0]);
        const bool expected = std::stod(row[0]) > 20000;
        shown += expected;
        EXPECT_EQ(text.find(masked) != std::string::npos, expected) << masked;
    }
    EXPECT_GT(shown, 0u);
}

// A format trigger on the salary field changes the look of the rows it picks, record by
// record: the rows above 3,000 are drawn red, in bold and through another mask (no group
// separator), the others as designed. poppler reads the masks and the bold font back; the
// red is counted in pdftoppm's pixels (none without the trigger).
TEST_P(SampleReport, AFormatTriggerChangesTheColourFontAndMaskOfTheRowsItPicks)
{
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                "   NAME             = <<\"F_SALARYFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 136\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function F_SALARYFormatTrigger return boolean is\nbegin\n"
                                "  if :salary > 3000 then\n"
                                "    guq.attr.mask := guq.gcolor_attr + guq.weight_attr + guq.formatmask_attr"
                                " + guq.text_attr;\n"
                                "    guq.attr.gcolor := 'Red';\n    guq.attr.weight := guq.bold_weight;\n"
                                "    guq.attr.text := guq.underlinebold_texta;\n"
                                "    guq.attr.formatmask := '9990.00';\n"
                                "    guq.set_attr(guq.current_obj_id, guq.attr);\n  end if;\n"
                                "  return (TRUE);\nend;\">>\nEND\n\n";
    const size_t at = definition.find("DEFINE  TOOL_QUARRO");
    ASSERT_NE(at, std::string::npos);
    const std::string report = folder + "/trigger.rex";
    std::ofstream(report) << definition.substr(0, at) << trigger << definition.substr(at);
    auto red_pixels = [&](const std::string &pdf) {
        run_command("pdftoppm -r 72 -png '" + pdf + "' '" + folder + "/px'");
        return std::stol(run_command("for f in '" + folder + "'/px*.png; do convert \"$f\" -fill black +opaque '#FF0000' "
                                     "-fill white -opaque '#FF0000' -format '%[fx:mean*w*h]\\n' info:; done | "
                                     "awk '{s+=$1} END {printf \"%d\", s}'"));
    };
    ASSERT_EQ(run("plain.pdf", connect()), 0) << slurp(folder + "/tarvex.log");
    EXPECT_EQ(red_pixels(folder + "/plain.pdf"), 0);
    run_command("rm -f '" + folder + "'/px*.png");
    ASSERT_EQ(run("trigger.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/trigger.pdf";
    int status = -1;
    run_command("qpdf --check '" + pdf + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    const std::string text = run_command("pdftotext -layout '" + pdf + "' -");
    size_t picked = 0;
    for (auto &e : db.rows("select name, salary from emp")) {
        const bool high = std::stod(e[1]) > 3000;
        char plain[32];
        std::snprintf(plain, sizeof plain, "%.2f", std::stod(e[1]));
        picked += high;
        EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\s*" + e[0] + "\\s+" + (high ? plain : money(e[1])) + "\\s")))
            << e[0] << " " << e[1];
    }
    ASSERT_GT(picked, 0u);
    const std::string fonts = run_command("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
    EXPECT_EQ(run_command("pdffonts '" + folder + "/plain.pdf'").find("Bold"), std::string::npos);
    EXPECT_GT(red_pixels(pdf), 0);

    // In character mode the picked rows' salaries are bold and underlined, in the default
    // printer definition's codes.
    const std::string printers = " TARVEX25_PATH='" + kSource + "/report/output/printers'";
    ASSERT_EQ(run("trigger.txt", connect(), "destype=file mode=character", printers, report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string cells = slurp(folder + "/trigger.txt");
    for (auto &e : db.rows("select name, salary from emp")) {
        char plain[32];
        std::snprintf(plain, sizeof plain, "%.2f", std::stod(e[1]));
        const bool high = std::stod(e[1]) > 3000;
        const std::regex marked(e[0] + "\\s+\x1b\\[1;4m\\s*" + (high ? plain : money(e[1])) + "\x1b\\[0m");
        EXPECT_EQ(std::regex_search(cells, marked), high) << e[0] << " " << e[1];
    }
}

// Format triggers give their fields values that stand in for the columns' on the rows they
// pick: the employee's name in lower case, the salary plus one through the field's mask, and a
// date in a field over a date placeholder that is otherwise empty. A value of another type than
// the field's column, or REPORT_ID, changes nothing.
TEST_P(SampleReport, FormatTriggersFieldValuesStandInForTheColumnsOnTheRowsTheyPick)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    auto trigger = [](int id, const char *field, int object, const std::string &body) {
        return "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = " + std::to_string(id) +
               "\n   NAME             = <<\"" + field + "FORMATTRIGGER\">>\n"
               "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = " + std::to_string(object) +
               "\n   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n<<\"function " + field +
               "FormatTrigger return boolean is\nbegin\n" + body + "  return (TRUE);\nend;\">>\nEND\n\n";
    };
    const std::string triggers =
        trigger(162, "F_EMP_NAME", 135,
                "  guq.set_field_num(guq.current_obj_id, 1);\n"
                "  if :salary > 3000 then\n    guq.set_field_char(guq.current_obj_id, lower(:emp_name));\n  end if;\n") +
        trigger(163, "F_SALARY", 136,
                "  guq.set_field_char(guq.current_obj_id, 'nothing');\n"
                "  guq.set_field_num(guq.report_id, 7);\n"
                "  if :salary > 3000 then\n    guq.set_field_num(guq.current_obj_id, :salary + 1);\n  end if;\n") +
        trigger(164, "F_BONUS", 137,
                "  if :salary > 3000 then\n"
                "    guq.set_field_date(guq.current_obj_id, to_date('2001-03-05', 'YYYY-MM-DD'));\n  end if;\n");
    // F_BONUS shows a date placeholder of the report instead of the bonus.
    const std::string bonus_field = "   NAME             = <<\"F_BONUS\">>";
    size_t at = definition.find(bonus_field);
    ASSERT_NE(at, std::string::npos);
    const size_t source = definition.find("   SOURCE_ID        = 121", at);
    ASSERT_NE(source, std::string::npos);
    definition.replace(source, 25, "   SOURCE_ID        = 953");
    const size_t mask = definition.find("   MASK             = <<\"9,990.00\">>", at);
    ASSERT_NE(mask, std::string::npos);
    definition.replace(mask, 36, "   MASK             = <<\"YYYY-MM-DD\">>");
    // The placeholder: the bonus column's definition with its own id and name, of the report,
    // of no query, a date (a placeholder carries the formula flag).
    const size_t bonus = definition.find("DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 121");
    ASSERT_NE(bonus, std::string::npos);
    std::string hired = definition.substr(bonus, definition.find("END\n", bonus) + 5 - bonus);
    for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
             {"= 121", "= 953"}, {"<<\"BONUS\">>", "<<\"HIRED\">>"}, {"GROUP_ID         = 117", "GROUP_ID         = 1"},
             {"SOURCE           = 0", "SOURCE           = 4"}, {"SOURCE_ID        = 114", "SOURCE_ID        = 0"},
             {"DATA_TYPE        = 1", "DATA_TYPE        = 2"}, {"WIDTH            = 10", "WIDTH            = 7"},
             {"DEREF_ID         = 12", "DEREF_ID         = 0"}, {"FLAGS            = 0", "FLAGS            = 16"}}) {
        const size_t here = hired.find(from);
        ASSERT_NE(here, std::string::npos) << from;
        hired.replace(here, from.size(), to);
    }
    definition.insert(bonus, hired);
    at = definition.find("DEFINE  TOOL_QUARRO\nBEGIN");
    ASSERT_NE(at, std::string::npos);
    definition.insert(at, triggers);
    const std::string report = folder + "/fields.rex";
    std::ofstream(report) << definition;
    ASSERT_EQ(run("fields.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string text = run_command("pdftotext -layout '" + folder + "/fields.pdf' -");
    EXPECT_EQ(text.find("nothing"), std::string::npos);
    size_t picked = 0;
    for (auto &e : db.rows("select name, salary, salary + 1, salary + coalesce(bonus, 0) from emp")) {
        const bool high = std::stod(e[1]) > 3000;
        picked += high;
        // The run's set is ASCII: LOWER changes the ASCII letters only, where PostgreSQL's
        // changes every letter.
        std::string lowered = e[0];
        for (char &c : lowered)
            c = static_cast<unsigned char>(c) < 0x80 ? static_cast<char>(std::tolower(c)) : c;
        const std::string row = high ? lowered + "\\s+" + money(e[2]) + "\\s+2001-03-05\\s+" : e[0] + "\\s+" + money(e[1]) + "\\s+";
        EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\s*" + row + money(e[3]) + "\\s*\\n"))) << e[0] << " " << e[1];
    }
    ASSERT_GT(picked, 0u);
    ASSERT_LT(picked, 120u);
}

// The printer codes a format trigger gives an object enclose its text in the character file:
// the printer definition's code named by each number before its first cell and after its last;
// a code in a boilerplate's text comes where it stands in the text.
TEST_P(SampleReport, PrinterCodesOfObjectsAndTextsReachTheCharacterFile)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    const size_t page_text = definition.find("<<\"page\">>");
    ASSERT_NE(page_text, std::string::npos);
    definition.replace(page_text, 10, "<<\"pa&<12>ge\">>");
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                "   NAME             = <<\"F_SALARYFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 136\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function F_SALARYFormatTrigger return boolean is\nbegin\n"
                                "  if :salary > 3000 then\n"
                                "    guq.attr.mask := guq.befcode_attr + guq.aftcode_attr;\n"
                                "    guq.attr.befcode := '&12';\n    guq.attr.aftcode := '&<13>';\n"
                                "    guq.set_attr(guq.current_obj_id, guq.attr);\n  end if;\n"
                                "  return (TRUE);\nend;\">>\nEND\n\n";
    const size_t at = definition.find("DEFINE  TOOL_QUARRO");
    ASSERT_NE(at, std::string::npos);
    const std::string report = folder + "/codes.rex";
    std::ofstream(report) << definition.substr(0, at) << trigger << definition.substr(at);
    {
        std::ofstream prt(folder + "/codes.prt");
        prt << slurp(kSource + "/report/output/printers/dflt.prt") << "code \"12\" esc \"[7m\"\ncode \"13\" esc \"[27m\"\n";
    }
    ASSERT_EQ(run("codes.txt", connect(), "destype=file mode=character desformat=codes",
                  " TARVEX25_PATH='" + folder + "'", report),
              0)
        << slurp(folder + "/tarvex.log");
    // The bytes as od shows them, one character a field (runs of blanks as one), so that the
    // escapes are checked as the file holds them.
    const std::string bytes = run_command("od -An -c -w100000000 '" + folder + "/codes.txt' | tr -s ' '");
    size_t picked = 0;
    for (auto &e : db.rows("select name, salary from emp")) {
        const bool high = std::stod(e[1]) > 3000;
        picked += high;
        // od shows a byte beyond ASCII in octal: the names written outside it are left to
        // the runs that read them as text.
        if (std::any_of(e[0].begin(), e[0].end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            continue;
        std::string name;
        for (char c : e[0])
            name += std::string(" ") + c;
        std::string salary;
        for (char c : money(e[1]))
            salary += std::string(" ") + (c == '.' ? "\\." : std::string(1, c));
        const std::regex enclosed(name + " 033 \\[ 7 m" + salary + " 033 \\[ 2 7 m");
        EXPECT_EQ(std::regex_search(bytes, enclosed), high) << e[0] << " " << e[1];
    }
    ASSERT_GT(picked, 0u);
    // Every sheet's page number, each ended by a form feed.
    auto count = [&bytes](const std::string &pattern) {
        const std::regex r(pattern);
        return std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), r), std::sregex_iterator());
    };
    EXPECT_GE(count("\\\\f"), 2);
    EXPECT_EQ(count(" p a 033 \\[ 7 m g e [0-9 ]+ o f [0-9 ]+"), count("\\\\f"));
}

// A printer code a format trigger names by a field is the number that field holds for the record
// being formatted: each salary is sent after the code of its own bonus (0 for none). A name
// that is no field ends the codes there, so the code after it is never sent.
TEST_P(SampleReport, APrinterCodeNamedByAFieldIsThatFieldsNumberForItsRecord)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                "   NAME             = <<\"F_SALARYFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 136\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function F_SALARYFormatTrigger return boolean is\nbegin\n"
                                "  guq.attr.mask := guq.befcode_attr + guq.aftcode_attr;\n"
                                "  guq.attr.befcode := '&f_bonus';\n"
                                "  guq.attr.aftcode := '&<13> &NO_SUCH_FIELD &14';\n"
                                "  guq.set_attr(guq.current_obj_id, guq.attr);\n"
                                "  return (TRUE);\nend;\">>\nEND\n\n";
    const size_t at = definition.find("DEFINE  TOOL_QUARRO");
    ASSERT_NE(at, std::string::npos);
    const std::string report = folder + "/field_codes.rex";
    std::ofstream(report) << definition.substr(0, at) << trigger << definition.substr(at);
    const auto employees = db.rows("select name, salary, bonus from emp");
    auto code_of = [](const std::string &bonus) {
        return bonus == "<null>" || bonus.empty() ? std::string("0") : bonus.substr(0, bonus.find('.'));
    };
    {
        std::ofstream prt(folder + "/field_codes.prt");
        prt << slurp(kSource + "/report/output/printers/dflt.prt") << "code \"13\" esc \"[27m\"\n"
            << "code \"14\" esc \"<14>\"\n";
        std::set<std::string> codes;
        for (auto &e : employees)
            if (codes.insert(code_of(e[2])).second)
                prt << "code \"" << code_of(e[2]) << "\" esc \"<" << code_of(e[2]) << ">\"\n";
    }
    ASSERT_EQ(run("field_codes.txt", connect(), "destype=file mode=character desformat=field_codes",
                  " TARVEX25_PATH='" + folder + "'", report),
              0)
        << slurp(folder + "/tarvex.log");
    const std::string bytes = slurp(folder + "/field_codes.txt");
    size_t checked = 0;
    for (auto &e : employees) {
        if (std::any_of(e[0].begin(), e[0].end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            continue;
        std::string salary;
        for (char c : money(e[1]))
            salary += c == '.' ? std::string("\\.") : std::string(1, c);
        const std::regex enclosed(e[0] + " +\x1b<" + code_of(e[2]) + "> *" + salary + " *\x1b\\[27m");
        EXPECT_TRUE(std::regex_search(bytes, enclosed)) << e[0] << " " << e[1] << " " << e[2];
        ++checked;
    }
    EXPECT_GT(checked, 10u);
    EXPECT_EQ(bytes.find("<14>"), std::string::npos);
}

// The demo's report with its job column marked as naming a file to read: each job's value is
// the name of a text file found along the search path, and the field shows that file's text.
std::string job_read_from_file(const std::string &definition)
{
    std::string changed = definition;
    const size_t job = changed.find("NAME             = <<\"JOB\">>");
    const std::string flags = "FLAGS            = 1\n";
    const size_t at = changed.find(flags, job);
    if (job == std::string::npos || at == std::string::npos)
        return "";
    return changed.replace(at, flags.size(), "FLAGS            = 65\n");
}

// A character column that names a file prints the file's contents, every line of it, found
// along the search path: never the name. When a job's file is missing the run stops with the
// message for a file that does not exist, once, and leaves no PDF.
TEST_P(SampleReport, AFieldOfAColumnThatNamesAFilePrintsThatFilesText)
{
    const std::string definition = job_read_from_file(slurp(kSource + "/samples/demo.rex"));
    ASSERT_FALSE(definition.empty());
    const std::string report = folder + "/job_files.rex";
    std::ofstream(report) << definition;
    const std::string texts = folder + "/job_texts";
    std::filesystem::create_directories(texts);
    std::map<std::string, std::string> said;
    for (auto &j : db.rows("select distinct job from emp")) {
        std::string lower = j[0];
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        said[j[0]] = "Notes " + lower + "\nsecond " + lower;
        std::ofstream(texts + "/" + j[0]) << said[j[0]] << "\n";
    }
    ASSERT_GE(said.size(), 3u);
    auto squeezed = [](const std::string &text) {
        std::string out;
        for (char c : text)
            if (!std::isspace(static_cast<unsigned char>(c)) || (!out.empty() && out.back() != ' '))
                out += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        return out;
    };
    const std::string path = " TARVEX25_PATH='" + texts + "'";
    ASSERT_EQ(run("job_files.pdf", connect(), "destype=file desformat=PDF", path, report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string text = run_command("pdftotext -layout '" + folder + "/job_files.pdf' -");
    const std::string shown = squeezed(text);
    for (auto &[job, contents] : said) {
        EXPECT_NE(shown.find(squeezed(contents)), std::string::npos) << job << "\n" << text;
        EXPECT_EQ(text.find(job), std::string::npos) << job;
    }

    const std::string missing = said.rbegin()->first;
    std::filesystem::remove(texts + "/" + missing);
    std::filesystem::remove(folder + "/tarvex.log");
    int status = -1;
    const std::string told = run_command("cd '" + folder + "' &&" + path + " '" + std::string(BRISOLT) + "' report='" + report +
                                             "' 'userid=" + connect() + "' destype=file desformat=PDF desname=job_missing.pdf"
                                             " paramform=no batch=yes 2>&1 >/dev/null",
                                         &status);
    EXPECT_EQ(status, 1);
    // Said once, naming the file, on the terminal and in the run log, and nothing after it: the
    // field is not tried again until it "never fits".
    const std::string line = "KVX-0108: File " + missing + " does not exist.\n";
    EXPECT_EQ(told, line);
    EXPECT_EQ(slurp(folder + "/tarvex.log"), line);
    EXPECT_FALSE(std::filesystem::exists(folder + "/job_missing.pdf"));
}

// A printer code named by a field whose column names a file is the number that file's text
// starts with: each salary is sent after the code its job's file holds.
TEST_P(SampleReport, APrinterCodeNamedByAFieldThatReadsAFileIsTheNumberInThatFile)
{
    std::string definition = job_read_from_file(slurp(kSource + "/samples/demo.rex"));
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                "   NAME             = <<\"F_SALARYFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 136\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function F_SALARYFormatTrigger return boolean is\nbegin\n"
                                "  guq.attr.mask := guq.befcode_attr;\n"
                                "  guq.attr.befcode := '&f_job';\n"
                                "  guq.set_attr(guq.current_obj_id, guq.attr);\n"
                                "  return (TRUE);\nend;\">>\nEND\n\n";
    const size_t at = definition.find("DEFINE  TOOL_QUARRO");
    ASSERT_NE(at, std::string::npos);
    const std::string report = folder + "/job_codes.rex";
    std::ofstream(report) << definition.substr(0, at) << trigger << definition.substr(at);
    std::map<std::string, int> code_of;
    std::ofstream prt(folder + "/job_codes.prt");
    prt << slurp(kSource + "/report/output/printers/dflt.prt");
    for (auto &j : db.rows("select distinct job from emp order by job")) {
        const int code = 21 + static_cast<int>(code_of.size());
        code_of[j[0]] = code;
        std::ofstream(folder + "/" + j[0]) << code << " is the code of " << j[0] << "\n";
        prt << "code \"" << code << "\" esc \"<" << code << ">\"\n";
    }
    prt.close();
    ASSERT_EQ(run("job_codes.txt", connect(), "destype=file mode=character desformat=job_codes",
                  " TARVEX25_PATH='" + folder + "'", report),
              0)
        << slurp(folder + "/tarvex.log");
    const std::string bytes = slurp(folder + "/job_codes.txt");
    size_t checked = 0;
    for (auto &e : db.rows("select name, salary, job from emp")) {
        if (std::any_of(e[0].begin(), e[0].end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            continue;
        std::string salary;
        for (char c : money(e[1]))
            salary += c == '.' ? std::string("\\.") : std::string(1, c);
        const std::regex sent(e[0] + " +\x1b<" + std::to_string(code_of[e[2]]) + "> *" + salary);
        EXPECT_TRUE(std::regex_search(bytes, sent)) << e[0] << " " << e[2];
        ++checked;
    }
    EXPECT_GT(checked, 10u);
}

// A group filter unit on the employees keeps only the rows it answers TRUE for: the PDF shows
// exactly the employees the database's own WHERE gives, and the report's total is theirs. The
// unit reads the row's own columns, a column of the group above it in its query and one of the
// department's query, each on the record that supplies it.
TEST_P(SampleReport, AGroupFilterUnitKeepsOnlyTheRowsItAccepts)
{
    struct Case {
        const char *unit, *condition;
    } cases[] = {
        {":salary > 3000 or :bonus is not null", "salary > 3000 or bonus is not null"},
        {"(:dept_id = 30 and :job <> 'CLERK') or :salary > 3400",
         "(emp.dept_id = 30 and job <> 'CLERK') or salary > 3400"},
        // Both names come from columns the database calls name.
        {":dept_name = 'SALES' or :emp_name like 'A%'", "d.name = 'SALES' or emp.name like 'A%'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        std::string definition = slurp(kSource + "/samples/demo.rex");
        const size_t group = definition.find("NAME             = <<\"G_EMP\">>");
        ASSERT_NE(group, std::string::npos);
        const std::string unfiltered = "GLF_TYPE         = 0";
        const size_t type = definition.find(unfiltered, group);
        ASSERT_NE(type, std::string::npos);
        definition.replace(type, unfiltered.size(), "GLF_TYPE         = 1");
        // The department's key has a reference id, the job none: a unit names both.
        const std::string no_reference = "DEREF_ID         = 0";
        const size_t column = definition.find(no_reference, definition.find("NAME             = <<\"DEPT_ID\">>"));
        ASSERT_NE(column, std::string::npos);
        definition.replace(column, no_reference.size(), "DEREF_ID         = 14");
        const std::string filter = std::string("DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                               "   NAME             = <<\"G_EMPGROUPFILTER\">>\n"
                                               "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 117\n"
                                               "   TYPE             = 2\n   QROLFID_ST       = (TLONG)\n"
                                               "<<\"function G_EMPGroupFilter return boolean is\nbegin\n"
                                               "  return ") +
                                   c.unit + ";\nend;\">>\nEND\n\n";
        const size_t at = definition.find("DEFINE  TOOL_QUARRO");
        ASSERT_NE(at, std::string::npos);
        const std::string report = folder + "/filter.rex";
        std::ofstream(report) << definition.substr(0, at) << filter << definition.substr(at);
        ASSERT_EQ(run("filter.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
            << slurp(folder + "/tarvex.log");
        const std::string text = run_command("pdftotext -layout '" + folder + "/filter.pdf' -");
        const std::string rows = " from emp join dept d on d.dept_id = emp.dept_id";
        size_t kept = 0;
        for (auto &e : db.rows("select emp.name, case when " + std::string(c.condition) + " then 1 else 0 end" + rows)) {
            const bool expected = e[1] == "1";
            kept += expected;
            EXPECT_EQ(std::regex_search(text, std::regex("\\n\\s*" + e[0] + "\\s")), expected) << e[0];
        }
        ASSERT_GT(kept, 0u);
        ASSERT_LT(kept, 120u);
        const std::string total =
            money(db.one("select sum(salary + coalesce(bonus, 0))" + rows + " where " + c.condition));
        EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\s*report total\\s+" + total + "\\s*\\n"))) << total;
    }
}

// A detail query of set operations under a data link: the link's condition goes into each
// branch, naming the column as that branch selects it, and every row and total the database
// gives comes out as from the plain query.
TEST_P(SampleReport, ACompoundDetailQueryTakesItsLinkInEveryBranch)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string plain = "<<\"select dept_id, job, name, salary, bonus from emp\">>";
    const size_t at = definition.find(plain);
    ASSERT_NE(at, std::string::npos);
    definition.replace(at, plain.size(),
                       "<<\"select e.dept_id, e.job, e.name, e.salary, e.bonus from emp e where e.salary > 3000 "
                       "union all select x.dept_id, x.job, x.name, x.salary, x.bonus from emp x "
                       "where x.salary <= 3000\">>");
    const std::string report = folder + "/compound.rex";
    std::ofstream(report) << definition;
    ASSERT_EQ(run("compound.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/compound.pdf";
    const std::string pages = run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'");
    expect_rows_and_totals(run_command("pdftotext -layout '" + pdf + "' -"), std::stoi(pages));
}

// A formula reaches each column of the report by the column's own name, whatever the database
// calls what it selects: the sample's department and employee names both come from columns
// called name, and the pay the PDF shows adds their lengths, as the database works them out.
TEST_P(SampleReport, AFormulaReadsColumnsByTheirNamesInTheReport)
{
    struct Edit {
        const char *from, *to;
    };
    struct Case {
        const char *what;
        std::vector<Edit> edits;
    } cases[] = {
        {"the sample's own queries", {}},
        {"quoted mixed-case aliases",
         {{"select dept_id, name from dept", "select dept_id, name as \"Dept Name\" from dept"},
          {"select dept_id, job, name, salary", "select dept_id, job, name \"eName\", salary"},
          {"ITEMID           = 105\n   ALIAS            = NULLP\n   EXPR             = <<\"name\">>",
           "ITEMID           = 105\n   ALIAS            = NULLP\n   EXPR             = <<\"\"Dept Name\"\">>"},
          {"ITEMID           = 112\n   ALIAS            = NULLP\n   EXPR             = <<\"name\">>",
           "ITEMID           = 112\n   ALIAS            = NULLP\n   EXPR             = <<\"\"eName\"\">>"},
          {":dept_name", ":Dept_Name"}}},
        {"reserved words as aliases",
         {{"select dept_id, name from dept", "select dept_id, name as \"select\" from dept"},
          {"select dept_id, job, name, salary", "select dept_id, job, name as \"begin\", salary"},
          {"ITEMID           = 105\n   ALIAS            = NULLP\n   EXPR             = <<\"name\">>",
           "ITEMID           = 105\n   ALIAS            = NULLP\n   EXPR             = <<\"\"select\"\">>"},
          {"ITEMID           = 112\n   ALIAS            = NULLP\n   EXPR             = <<\"name\">>",
           "ITEMID           = 112\n   ALIAS            = NULLP\n   EXPR             = <<\"\"begin\"\">>"}}},
        {"reserved words as the report's names",
         {{"NAME             = <<\"DEPT_NAME\">>", "NAME             = <<\"ORDER\">>"},
          {"NAME             = <<\"EMP_NAME\">>", "NAME             = <<\"BEGIN\">>"},
          {":dept_name", ":order"},
          {":emp_name", ":begin"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string definition = slurp(kSource + "/samples/demo.rex");
        std::vector<Edit> edits = c.edits;
        edits.insert(edits.begin(), {":salary + nvl(:bonus, 0);", ":salary + nvl(:bonus, 0) + length(:dept_name) + "
                                                                   "length(:emp_name) * 0.01;"});
        for (const Edit &e : edits) {
            const size_t at = definition.find(e.from);
            ASSERT_NE(at, std::string::npos) << e.from;
            definition.replace(at, std::strlen(e.from), e.to);
        }
        const std::string report = folder + "/names.rex";
        std::ofstream(report) << definition;
        ASSERT_EQ(run("names.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
            << slurp(folder + "/tarvex.log");
        const std::string text = run_command("pdftotext -layout '" + folder + "/names.pdf' -");
        // The run's set is ASCII, where a character is a byte: the names' lengths in bytes.
        const std::string bytes = GetParam() == Kind::sqlite ? "length(cast(e.name as blob))" : "octet_length(e.name)";
        auto employees = db.rows("select e.name, salary + coalesce(bonus, 0) + length(d.name) + " + bytes +
                                 " * 0.01 from emp e join dept d on d.dept_id = e.dept_id");
        ASSERT_EQ(employees.size(), 124u);
        for (auto &e : employees)
            EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\s*" + e[0] + "\\s.*\\s" + money(e[1]) + "\\s*\\n")))
                << e[0] << " " << money(e[1]);
    }
}

// A formula of the report itself, in no group, shown where the report's total was: twice that
// total, as the database computes it.
TEST_P(SampleReport, AReportLevelFormulaShowsItsValueFromTheReportsTotal)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    auto block = [&definition](const std::string &tag, const std::string &name) {
        const size_t named = definition.find("NAME             = <<\"" + name + "\">>");
        const size_t begin = definition.rfind("DEFINE  " + tag, named);
        const size_t end = definition.find("END\n", named);
        EXPECT_NE(named, std::string::npos) << name;
        return definition.substr(begin, end + 4 - begin);
    };
    auto replaced = [](std::string text, const std::vector<std::pair<std::string, std::string>> &edits) {
        for (const auto &[from, to] : edits) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        return text;
    };
    const std::string column = replaced(block("GUQ2_COLUMN", "CF_PAY"), {{"= 122\n", "= 190\n"},
                                                                         {"\"CF_PAY\"", "\"CF_REPORT_TWICE\""},
                                                                         {"= 122\n", "= 190\n"},
                                                                         {"GROUP_ID         = 117", "GROUP_ID         = 1"},
                                                                         {"DEREF_ID         = 13", "DEREF_ID         = 0"}});
    const std::string unit = replaced(block("TOOL_QUARRO", "CF_PAYFORMULA"),
                                      {{"= 123\n", "= 191\n"},
                                       {"\"CF_PAYFORMULA\"", "\"CF_REPORT_TWICEFORMULA\""},
                                       {"= 122\n", "= 190\n"},
                                       {"CF_PAYFormula", "CF_REPORT_TWICEFormula"},
                                       {":salary + nvl(:bonus, 0)", ":cs_report_pay * 2"}});
    const size_t at = definition.find("DEFINE  TOOL_QUARRO");
    ASSERT_NE(at, std::string::npos);
    definition.insert(at, unit + "\n");
    definition.insert(definition.find("DEFINE  GUQ2_COLUMN"), column + "\n");
    // The unit reads the report's total by its reference id.
    const size_t total_column = definition.find("NAME             = <<\"CS_REPORT_PAY\">>");
    const size_t no_reference = definition.find("DEREF_ID         = 0", total_column);
    ASSERT_NE(no_reference, std::string::npos);
    definition.replace(no_reference, 20, "DEREF_ID         = 15");
    const size_t field = definition.find("NAME             = <<\"F_REPORT_PAY\">>");
    ASSERT_NE(field, std::string::npos);
    const size_t source = definition.find("SOURCE_ID        = 127", field);
    ASSERT_NE(source, std::string::npos);
    definition.replace(source, 22, "SOURCE_ID        = 190");
    const std::string report = folder + "/twice.rex";
    std::ofstream(report) << definition;
    ASSERT_EQ(run("twice.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string text = run_command("pdftotext -layout '" + folder + "/twice.pdf' -");
    const std::string twice = money(db.one("select 2 * sum(salary + coalesce(bonus, 0)) from emp"));
    const std::string total = money(db.one("select sum(salary + coalesce(bonus, 0)) from emp"));
    EXPECT_TRUE(std::regex_search(text, std::regex("\\s" + twice + "\\s"))) << twice;
    EXPECT_FALSE(std::regex_search(text, std::regex("\\s" + total + "\\s"))) << total;
}

// A query's bind reference names a parent query's column as the report does, and so does a
// link's condition, whatever the parent selects it as: the detail query leaves out the rows
// the reference says, and every row and total is what the database's own query gives.
TEST_P(SampleReport, BindReferencesAndLinksNameAParentsColumnByItsNameInTheReport)
{
    struct Edit {
        const char *from, *to;
    };
    struct Case {
        const char *what;
        std::vector<Edit> edits;
        const char *kept;  // the employees the report keeps, over emp e and dept d
    } cases[] = {
        {"the sample as it is", {}, "1 = 1"},
        {"a reference to the department's name, which the database calls name",
         {{"from emp\">>", "from emp where name <> :dept_name and (:dept_name = 'SALES' or salary > 3000)\">>"}},
         "e.name <> d.name and (d.name = 'SALES' or e.salary > 3000)"},
        {"a parent that selects its columns under aliases",
         {{"select dept_id, name from dept order by dept_id", "select dept_id as id, name as title from dept order by id"},
          {"ITEMID           = 104\n   ALIAS            = NULLP\n   EXPR             = <<\"dept_id\">>",
           "ITEMID           = 104\n   ALIAS            = NULLP\n   EXPR             = <<\"id\">>"},
          {"ITEMID           = 105\n   ALIAS            = NULLP\n   EXPR             = <<\"name\">>",
           "ITEMID           = 105\n   ALIAS            = NULLP\n   EXPR             = <<\"title\">>"},
          {"from emp\">>", "from emp where dept_id = :dept_id and salary > 1500\">>"}},
         "e.salary > 1500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string definition = slurp(kSource + "/samples/demo.rex");
        for (const Edit &e : c.edits) {
            const size_t at = definition.find(e.from);
            ASSERT_NE(at, std::string::npos) << e.from;
            definition.replace(at, std::strlen(e.from), e.to);
        }
        const std::string report = folder + "/binds.rex";
        std::ofstream(report) << definition;
        ASSERT_EQ(run("binds.pdf", connect(), "destype=file desformat=PDF", "", report), 0)
            << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/binds.pdf";
        const std::string pages = run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'");
        expect_rows_and_totals(run_command("pdftotext -layout '" + pdf + "' -"), std::stoi(pages),
                               "(select e.* from emp e join dept d on d.dept_id = e.dept_id where " +
                                   std::string(c.kept) + ")");
    }
}

// A user parameter of the sample: a report-level column of SOURCE 3 made from the sample's
// DECIMAL system parameter, of the type (0 character, 1 number) and width, with its default.
std::string add_parameter(std::string definition, int id, const std::string &name, int data_type, int width,
                          const std::string &default_value)
{
    const size_t at = definition.find("DEFINE  GUQ2_COLUMN\nBEGIN\n   ITEMID           = 93\n");
    const size_t end = definition.find("END\n", at) + 4;
    std::string column = definition.substr(at, end - at) + "\n";
    auto set = [&](const std::string &field, const std::string &value) {
        const size_t f = column.find("   " + field + " ");
        const size_t eq = column.find("= ", f) + 2;
        column.replace(eq, column.find('\n', eq) - eq, value);
    };
    set("ITEMID", std::to_string(id));
    set("NAME", "<<\"" + name + "\">>");
    set("SOURCE", "3");
    set("DATA_TYPE", std::to_string(data_type));
    set("WIDTH", std::to_string(width));
    set("NULL_VALUE", default_value.empty() ? "NULLP" : "<<\"" + default_value + "\">>");
    return definition.insert(at, column);
}

// The report's own parameters and the system parameters reach the employees' query: a bind
// reference binds the parameter's value, whatever quotes and SQL it holds (the rows are those
// of an equal literal, and emp keeps its 124 rows), a number parameter binds as a number, and
// a lexical reference pastes its text into the statement. The rows are the database's own
// for the same condition, counted by sqlite3 or psql; a bind variable without a value is
// refused with its name.
TEST_P(SampleReport, ParametersReachTheQueriesAsBindValuesAndLexicalReferences)
{
    struct Case {
        const char *what;
        const char *where;      // the employees' query after "from emp"
        const char *arguments;  // on the runner's command line
        const char *job_default;
        const char *kept;       // the same condition over emp e, as literal SQL
    } cases[] = {
        {"a character parameter from the command line", "where job <> :P_JOB", "P_JOB=CLERK", "", "e.job <> 'CLERK'"},
        {"a parameter's default", "where job <> :P_JOB", "", "MANAGER", "e.job <> 'MANAGER'"},
        {"quotes and OR in a value from the command line", "where job = :P_JOB or salary > 3000",
         "P_JOB=x'or'1'='1", "", "e.job = 'x''or''1''=''1' or e.salary > 3000"},
        {"quotes and OR in a default", "where job = :P_JOB or salary > 3000", "", "x' or '1'='1",
         "e.job = 'x'' or ''1''=''1' or e.salary > 3000"},
        {"a statement in a default", "where job = :P_JOB or salary > 3000", "", "a'); drop table emp; --",
         "e.job = 'a''); drop table emp; --' or e.salary > 3000"},
        {"a number parameter", "where salary > :P_MIN", "P_MIN=3500", "", "e.salary > 3500"},
        {"a parameter without a value binds null", "where salary > :P_MIN or :P_MIN is null", "", "", "1 = 1"},
        {"a system parameter", "where upper(:DESTYPE) = 'FILE' and job <> 'ANALYST'", "", "",
         "e.job <> 'ANALYST'"},
        {"a lexical reference", "&P_WHERE", "", "", "e.job <> 'CLERK' and e.salary > 1500"},
    };
    auto count = [&](const std::string &sql) {
        const std::string query = "select count(*) from " + sql;
        return GetParam() == Kind::sqlite
                   ? run_command("sqlite3 '" + database_.substr(7) + "' \"" + query + "\"")
                   : run_command("psql -X -At \"" + base_ + " dbname=" + pgdb_ + "\" -c \"" + query + "\"");
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string definition = slurp(kSource + "/samples/demo.rex");
        definition = add_parameter(definition, 300, "P_JOB", 0, 40, c.job_default);
        definition = add_parameter(definition, 301, "P_MIN", 1, 10, "");
        definition = add_parameter(definition, 302, "P_WHERE", 0, 200, "where job <> 'CLERK' and salary > 1500");
        const std::string from = "from emp\">>";
        definition.replace(definition.find(from), from.size(), "from emp " + std::string(c.where) + "\">>");
        const std::string report = folder + "/parameters.rex";
        std::ofstream(report) << definition;
        ASSERT_EQ(run("parameters.pdf", connect(), std::string("destype=file desformat=PDF ") + c.arguments, "", report), 0)
            << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/parameters.pdf";
        const std::string text = run_command("pdftotext -layout '" + pdf + "' -");
        const std::string kept = "(select e.* from emp e where " + std::string(c.kept) + ")";
        expect_rows_and_totals(text, std::stoi(run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'")), kept);
        size_t shown = 0;
        for (auto &e : db.rows("select name from emp"))
            shown += std::regex_search(text, std::regex("\\n\\s*" + e[0] + "\\s")) ? 1 : 0;
        EXPECT_EQ(std::to_string(shown) + "\n", count(kept + " k"));
        EXPECT_EQ(count("emp"), "124\n");
    }

    std::string definition = slurp(kSource + "/samples/demo.rex");
    const std::string from = "from emp\">>";
    definition.replace(definition.find(from), from.size(), "from emp where job <> :P_NOWHERE\">>");
    const std::string report = folder + "/unbound.rex";
    std::ofstream(report) << definition;
    int status = -1;
    const std::string said = run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report='" + report + "' 'userid=" +
                                             connect() + "' destype=file desformat=PDF desname=unbound.pdf batch=yes 2>&1",
                                         &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(said.find("KVX-0302"), std::string::npos) << said;
    EXPECT_NE(said.find("P_NOWHERE"), std::string::npos) << said;
}

// A definition value the run cannot use stops it with a message that says which and why: a
// number column's NULL_VALUE that is no number, a select position past the query's select
// list, a width no 32-bit field holds (refused as the file is read, at its line).
TEST_P(SampleReport, DefinitionValuesTheRunCannotUseSayWhy)
{
    struct Case {
        const char *what;
        const char *object;  // the text that opens the object changed
        const char *field, *value;
        const char *said;
    } cases[] = {
        {"a summary's null value that is no number", "NAME             = <<\"CS_JOB_PAY\">>", "NULL_VALUE",
         "<<\"abc\">>", "KVX-1289: Column CS_JOB_PAY: the value abc is not a value of the column's type."},
        {"a select position past the select list", "DEFINE  GUQ2_ELEMENT", "SEL_ORDER", "32767",
         "KVX-0498: The query selects 2 items, but the report's columns ask for select item 32767."},
        {"a width beyond 32 bits", "DEFINE  GUQ2_COLUMN", "WIDTH", "99999999999999999999",
         "Error: Integer expected but not found."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string definition = slurp(kSource + "/samples/demo.rex");
        const size_t object = definition.find(c.object);
        ASSERT_NE(object, std::string::npos);
        const size_t field = definition.find("   " + std::string(c.field) + " ", object);
        const size_t eq = definition.find("= ", field) + 2;
        definition.replace(eq, definition.find('\n', eq) - eq, c.value);
        const std::string report = folder + "/unusable.rex";
        std::ofstream(report) << definition;
        std::remove((folder + "/ros.log").c_str());
        int status = -1;
        const std::string said = run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report='" + report + "' 'userid=" +
                                                 connect() + "' destype=file desformat=PDF desname=unusable.pdf "
                                                 "batch=yes 2>&1",
                                             &status);
        EXPECT_NE(status, 0);
        EXPECT_NE((said + slurp(folder + "/ros.log")).find(c.said), std::string::npos) << said;
    }
}

// Output that does not fit where it goes (a file-size limit here, a full disk alike) fails
// the run with a message that names DESNAME and gives the operating system's reason, and no
// report is left under DESNAME.
TEST_P(SampleReport, OutputThatCannotBeWrittenSaysWhichFileAndWhy)
{
    // Some two thousand employees make an HTML file far larger than the run's own files.
    for (int i = 0; i < 4; ++i)
        db.exec("insert into emp (emp_id, name, job, dept_id, salary, bonus) select emp_id + " +
                std::to_string(1000 * (1 << i)) + ", name, job, dept_id, salary, bonus from emp");
    db.exec("commit");
    for (const char *format : {"HTML", "PDF"}) {
        SCOPED_TRACE(format);
        int status = -1;
        const std::string said = run_command("cd '" + folder + "' && trap '' XFSZ && ulimit -f 256 && '" + std::string(BRISOLT) +
                                                 "' report='" + kSource + "/samples/demo.rex' 'userid=" + connect() +
                                                 "' destype=file desformat=" + format +
                                                 " desname=limited.out batch=yes 2>&1",
                                             &status);
        EXPECT_NE(status, 0);
        EXPECT_NE(said.find("KVX-1805: The output file limited.out cannot be written: " + std::string(std::strerror(EFBIG))),
                  std::string::npos)
            << said;
        EXPECT_NE(access((folder + "/limited.out").c_str(), F_OK), 0);
    }
}

// A temporary folder that takes no more (a file-size limit here, a full disk alike) fails the
// run in one line with the folder the run's data could not grow in and the operating system's
// reason.
TEST_P(SampleReport, ATemporaryFileThatCannotGrowIsNamedWithItsReason)
{
    for (int i = 0; i < 5; ++i)
        db.exec("insert into emp (emp_id, name, job, dept_id, salary, bonus) select emp_id + " +
                std::to_string(1000 * (1 << i)) + ", name, job, dept_id, salary, bonus from emp");
    db.exec("commit");
    const std::string temporary = folder + "/temporary";
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    int status = -1;
    const std::string said = run_command("cd '" + folder + "' && trap '' XFSZ && ulimit -f 200 && TMPDIR='" + temporary +
                                             "' '" + std::string(BRISOLT) + "' report='" + kSource + "/samples/demo.rex' 'userid=" +
                                             connect() + "' destype=file desformat=PDF desname=big.pdf batch=yes 2>&1",
                                         &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(said, "KVX-0118: No file can be created in the temporary directory " + temporary + ": " +
                        std::strerror(EFBIG) + ".\n");
}

// A repeating frame's settings come from its definition: at most three employees a page, or
// departments that go on on the next page with their jobs and employees where they stopped
// (DIRECTION 0x1000): every row and total still comes once, in order, on more pages.
TEST_P(SampleReport, RepeatingFramesTakeTheirDefinitionsLimitsAndContinuation)
{
    ASSERT_EQ(run("plain.pdf", connect()), 0) << slurp(folder + "/tarvex.log");
    const int plain = std::stoi(run_command("pdfinfo '" + folder + "/plain.pdf' | sed -n 's/^Pages: *//p'"));
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    struct Case {
        const char *frame, *from, *to;
        bool more_pages;
    } cases[] = {
        {"R_EMP", "MAX_LINES        = -1", "MAX_LINES        = 3", true},
        {"R_DEPT", "DIRECTION        = 1", "DIRECTION        = 4097", false},
    };
    for (const Case &c : cases) {
        std::string text = definition;
        const size_t at = text.find(std::string("NAME             = <<\"") + c.frame + "\">>");
        ASSERT_NE(at, std::string::npos);
        const size_t field = text.find(c.from, at);
        ASSERT_LT(field, text.find("END", at));
        text.replace(field, std::strlen(c.from), c.to);
        const std::string report = folder + "/frames.rex";
        std::ofstream(report) << text;
        ASSERT_EQ(run("frames.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
        const std::string pdf = folder + "/frames.pdf";
        const int pages = std::stoi(run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"));
        if (c.more_pages) {
            EXPECT_GT(pages, plain) << c.frame;
        }
        expect_rows_and_totals(run_command("pdftotext -layout '" + pdf + "' -"), pages);
        if (c.more_pages) {
            // No page shows more than three employees in a row.
            const std::string layout = run_command("pdftotext -layout '" + pdf + "' -");
            std::istringstream lines(layout);
            int run_of_rows = 0, longest = 0;
            const std::regex row("^\\s*[A-Z]+[0-9]+\\s+[0-9,]+\\.[0-9]{2}.*$");
            for (std::string l; std::getline(lines, l);) {
                run_of_rows = std::regex_match(l, row) ? run_of_rows + 1 : 0;
                longest = std::max(longest, run_of_rows);
            }
            EXPECT_EQ(longest, 3);
        }
    }
}

// A batch run asked to go to the background server runs the report itself and says so on the
// terminal in one line; only the runtime's interactive runs hand reports to the server.
TEST_P(SampleReport, ABatchRunAskedForTheBackgroundSaysItRunsTheReportItself)
{
    int status = -1;
    const std::string shown = on_terminal({"report=" + kSource + "/samples/demo.rex", "userid=" + connect(), "destype=file",
                                           "desname=background.pdf", "desformat=PDF", "paramform=no", "batch=yes",
                                           "background=yes"},
                                          &status);
    ASSERT_EQ(status, 0) << shown;
    const std::regex note("KVX-0197: BACKGROUND=YES [^\r\n]*runs the report itself\\.\r\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(shown.begin(), shown.end(), note), std::sregex_iterator()), 1) << shown;
    expect_rows_and_totals(run_command("pdftotext -layout '" + folder + "/background.pdf' -"),
                           std::stoi(run_command("pdfinfo '" + folder + "/background.pdf' | sed -n 's/^Pages: *//p'")));
}

// A run outside batch asked for the background hands its report to the background server and
// ends: the server's journal holds the job accepted and done, and the job's PDF, where the
// caller named it, reads as the same report run in the foreground. No display is needed, as no
// window opens.
TEST_P(SampleReport, ABackgroundRunOutsideBatchIsTheServersJob)
{
    const std::string home = folder + "/server", sockets = home + "/sockets";
    ASSERT_TRUE(std::filesystem::create_directory(home));
    setenv("QUENDAL_NET_DIR", sockets.c_str(), 1);
    struct Server {
        pid_t pid = -1;
        ~Server()
        {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
            unsetenv("QUENDAL_NET_DIR");
        }
    } server;
    server.pid = fork();
    ASSERT_GE(server.pid, 0);
    if (server.pid == 0) {
        if (chdir(home.c_str()) == 0)
            execl(CARDOVIX, CARDOVIX, nullptr);
        _exit(127);
    }
    int fd = -1;
    ASSERT_TRUE(wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30)) << "cardovix took no connection";
    close(fd);

    // The report, its output and a database file named whole, and named from the caller's
    // folder: the job reads and writes them there, not in the server's folder. A report named
    // without its extension is the file the run found by it (the binary one made here).
    std::filesystem::copy_file(kSource + "/samples/demo.rex", folder + "/demo.rex");
    int converted = -1;
    const std::string conversion = run_command("cd '" + folder + "' && '" + std::string(DUNMARR) +
                                                   "' STYPE=ReportFile SOURCE=demo.rex DTYPE=ReportBinary DEST=demo.rdf "
                                                   "BATCH=Yes 2>&1",
                                               &converted);
    ASSERT_EQ(converted, 0) << conversion;
    std::string from_here = connect();
    const std::string file = "@sqlite:";
    if (const size_t at = from_here.find(file); GetParam() == Kind::sqlite && at != std::string::npos)
        from_here = from_here.substr(0, at + file.size()) +
                    std::filesystem::relative(from_here.substr(at + file.size()), folder).string();
    const struct {
        std::string report, name, userid;
    } names[] = {{kSource + "/samples/demo.rex", folder + "/background.pdf", connect()},
                 {"demo.rex", "relative.pdf", connect()},
                 {"demo.rex", "database.pdf", from_here},
                 {"demo", "binary.pdf", connect()}};
    ASSERT_EQ(run("foreground.pdf", connect()), 0) << slurp(folder + "/tarvex.log");
    const std::string foreground = run_command("pdftotext -layout '" + folder + "/foreground.pdf' -");
    for (size_t job = 1; job <= std::size(names); ++job) {
        const auto &[report, name, userid] = names[job - 1];
        SCOPED_TRACE(name + " " + userid);
        int status = -1;
        const std::string shown =
            on_terminal({"report=" + report, "userid=" + userid, "destype=file", "desname=" + name,
                         "desformat=PDF", "paramform=no", "batch=no", "background=yes"},
                        &status, {{"QUENDAL_NET_DIR", sockets}, {"CARDOVIX_SERVER", "cardovix"}}, {"DISPLAY"});
        ASSERT_EQ(status, 0) << shown;
        EXPECT_EQ(shown, "");
        // The job is the report's, named after it ("demo" in hex, as the journal keeps names).
        const std::string journal = home + "/cardovix.journal/cardovix.queue", done = "\nD " + std::to_string(job) + "\n";
        ASSERT_TRUE(wait_until([&] { return slurp(journal).find(done) != std::string::npos; }, 60)) << slurp(journal);
        EXPECT_NE(slurp(journal).find("A " + std::to_string(job) + " x64656d6f "), std::string::npos) << slurp(journal);
        const std::string pdf = name[0] == '/' ? name : folder + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
        EXPECT_EQ(run_command("pdftotext -layout '" + pdf + "' -"), foreground);
        EXPECT_FALSE(std::filesystem::exists(home + "/" + name));
    }
}

TEST_P(SampleReport, TerminalShowsThePageBeingFormatted)
{
    const std::string report = "report=" + kSource + "/samples/demo.rex", userid = "userid=" + connect();
    int status = -1;
    const std::string shown = on_terminal({report, userid, "destype=file", "desname=tty.pdf", "desformat=PDF", "paramform=no",
                                           "batch=yes"},
                                          &status);
    ASSERT_EQ(status, 0) << shown;
    const int pages = std::stoi(run_command("pdfinfo '" + folder + "/tty.pdf' | sed -n 's/^Pages: *//p'"));
    std::string expected;
    for (int p = 1; p <= pages; ++p)
        expected += "\rpage " + std::to_string(p);
    EXPECT_EQ(shown, expected + "\r\n") << shown;  // the terminal shows the line's end as CR LF

    int piped = -1;
    const std::string through_pipe = run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' " + report + " '" + userid +
                                                     "' destype=file desname=pipe.pdf desformat=PDF paramform=no "
                                                     "batch=yes 2>&1",
                                                 &piped);
    EXPECT_EQ(piped, 0);
    EXPECT_EQ(through_pipe.find("page"), std::string::npos) << through_pipe;
}

// The words pdftotext reads on a page of a PDF, each with its top and bottom in points.
struct Word {
    std::string text;
    double top, bottom;
};
std::vector<Word> page_words(const std::string &pdf, int page)
{
    const std::string p = std::to_string(page);
    const std::string boxes = run_command("pdftotext -f " + p + " -l " + p + " -bbox '" + pdf + "' -");
    std::vector<Word> words;
    const std::regex word("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]+)<");
    for (std::sregex_iterator i(boxes.begin(), boxes.end(), word), end; i != end; ++i)
        words.push_back({(*i)[3].str(), std::stod((*i)[1]), std::stod((*i)[2])});
    return words;
}

// The sample's definition with its departments' query giving the first department a name of
// two lines, ALPHA over OMEGA; false when the definition has no such query.
bool department_of_two_lines(std::string *definition)
{
    const std::string query = "select dept_id, name from dept order by dept_id";
    const size_t at = definition->find(query);
    if (at == std::string::npos)
        return false;
    definition->replace(at, query.size(),
                        "select dept_id, case when dept_id = 10 then 'ALPHA\nOMEGA' else name end as name from dept "
                        "order by dept_id");
    return true;
}

// A department's name of two lines shows them one below the other, each a word of its own.
TEST_P(SampleReport, AFieldOfTwoLinesShowsThemOneBelowTheOther)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    ASSERT_TRUE(department_of_two_lines(&definition));
    const std::string report = folder + "/two.rex";
    std::ofstream(report) << definition;
    ASSERT_EQ(run("two.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::vector<Word> words = page_words(folder + "/two.pdf", 1);
    auto find = [&](const std::string &text) {
        return std::find_if(words.begin(), words.end(), [&](const Word &w) { return w.text == text; });
    };
    const auto first = find("ALPHA"), second = find("OMEGA");
    ASSERT_NE(first, words.end());
    ASSERT_NE(second, words.end());
    EXPECT_GE(second->top, first->bottom - 0.5);
    EXPECT_LT(second->top - first->top, 30.0);
}

// The width in points of a line of text at 10 points in the font the machine gives for Courier
// New, from the advance widths in the font's own file as fontTools reads them.
double advance_points(const std::string &line)
{
    const std::string file = run_command("fc-match -f '%{file}' 'Courier New'");
    const std::string script = "import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                               "m = f.getBestCmap(); h = f['hmtx']; "
                               "print(sum(h[m[ord(c)]][0] for c in sys.argv[2]) * 10.0 / f['head'].unitsPerEm)";
    int status = -1;
    const std::string points =
        run_command("/usr/bin/python3 -c \"" + script + "\" '" + file + "' '" + line + "'", &status);
    EXPECT_EQ(status, 0) << points;
    return status == 0 ? std::stod(points) : 0.0;
}

// Where a line of words stands on page 1: the left edge of its first word and the right edge of
// its last, the words found one after the other on one baseline (the topmost such line).
struct Span {
    double left = -1, right = -1;
};
Span line_span(const std::string &pdf, const std::vector<std::string> &line)
{
    const std::string boxes = run_command("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -");
    struct Box {
        double left, top, right;
        std::string text;
    };
    std::vector<Box> words;
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]+)<");
    for (std::sregex_iterator i(boxes.begin(), boxes.end(), word), end; i != end; ++i)
        words.push_back({std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), (*i)[4].str()});
    for (size_t i = 0; i + line.size() <= words.size(); ++i) {
        bool found = true;
        for (size_t k = 0; k < line.size() && found; ++k)
            found = words[i + k].text == line[k] && std::abs(words[i + k].top - words[i].top) < 0.5;
        if (found)
            return {words[i].left, words[i + line.size() - 1].right};
    }
    return {};
}

// The sample's title made a box of two inches that wraps it onto two lines, and the first
// department's name made two lines: each line aligned in its box stands where the box and the
// widths of its letters put it, its letters narrower than their cells. Right-aligned, a line
// ends at the box's right edge; centred, it leaves the same room on both sides. So in the PDF
// writer, in the toolkit's PDF printer and in its PostScript printer (read through ps2pdf).
TEST_P(SampleReport, AlignedLinesStandInTheirBoxesByTheWidthsOfTheirLetters)
{
    const std::string demo = slurp(kSource + "/samples/demo.rex");
    // The definition with the title and the department's name aligned by the codes given.
    auto aligned = [&](int title, int name) {
        std::string definition = demo;
        EXPECT_TRUE(department_of_two_lines(&definition));
        auto set = [&](const std::string &object, const std::string &field, const std::string &value) {
            const size_t start = definition.find("<<\"" + object + "\">>");
            const size_t end = definition.find("\nEND", start);
            const size_t f = definition.find("   " + field + " ", start);
            ASSERT_LT(f, end) << object << " " << field;
            const size_t eq = definition.find("= ", f) + 2;
            definition.replace(eq, definition.find('\n', eq) - eq, value);
        };
        set("B_TITLE", "WD", "16384");  // two inches
        set("B_TITLE", "HT", "3276");
        set("B_TITLE", "ALIGNMENT", std::to_string(title));
        set("F_DEPT_NAME", "ALIGNMENT", std::to_string(name));  // its box is two inches wide too
        return definition;
    };
    enum { LEFT = 0x10, CENTRE = 0x40, RIGHT = 0x20 };
    const std::vector<std::string> title[2] = {{"Employee", "pay", "by"}, {"department", "and", "job"}};
    const std::vector<std::string> name[2] = {{"ALPHA"}, {"OMEGA"}};
    const double box = 144.0;
    struct Output {
        const char *desformat, *file;
        bool postscript;
    } outputs[] = {{"desformat=PDF", "pdf", false},
                   {"'desformat=PDF Printer'", "pdf", false},
                   {"'desformat=PostScript Printer'", "ps", true}};
    for (const Output &o : outputs) {
        SCOPED_TRACE(o.desformat);
        // Page 1 as a PDF: the report aligned so, in this output.
        auto page = [&](const std::string &stem, int title_code, int name_code) {
            const std::string report = folder + "/" + stem + ".rex", out = stem + "." + o.file;
            std::ofstream(report) << aligned(title_code, name_code);
            EXPECT_EQ(run(out, connect(), std::string("destype=file ") + o.desformat, "", report), 0)
                << slurp(folder + "/tarvex.log");
            if (!o.postscript)
                return folder + "/" + out;
            EXPECT_EQ(std::system(("cd '" + folder + "' && ps2pdf '" + out + "' '" + stem + ".pdf'").c_str()), 0);
            return folder + "/" + stem + ".pdf";
        };
        // Left-aligned, each line starts at its box's left edge.
        const std::string left = page("left", LEFT, LEFT);
        const double title_left = line_span(left, title[0]).left, name_left = line_span(left, name[0]).left;
        ASSERT_GT(title_left, 0);
        ASSERT_GT(name_left, 0);
        EXPECT_NEAR(line_span(left, title[1]).left, title_left, 0.6);
        EXPECT_NEAR(line_span(left, name[1]).left, name_left, 0.6);
        for (int turn = 0; turn < 2; ++turn) {
            const bool title_centred = turn == 0;
            const std::string pdf = page("aligned" + std::to_string(turn), title_centred ? CENTRE : RIGHT,
                                         title_centred ? RIGHT : CENTRE);
            auto expect = [&](const std::vector<std::string> &words, double box_left, bool centred) {
                std::string text;
                for (const std::string &w : words)
                    text += (text.empty() ? "" : " ") + w;
                SCOPED_TRACE(text);
                const double width = advance_points(text);
                const double start = box_left + (centred ? (box - width) / 2 : box - width);
                const Span at = line_span(pdf, words);
                EXPECT_NEAR(at.left, start, 0.6);
                EXPECT_NEAR(at.right, start + width, 0.6);
            };
            for (int line = 0; line < 2; ++line) {
                expect(title[line], title_left, title_centred);
                expect(name[line], name_left, !title_centred);
            }
        }
    }
}

// The first department's name runs on for a hundred lines, over the foot of page 1 onto page 2;
// a format trigger gives every department's name a bookmark and a hyperlink: the outline holds
// one entry for each department, and the long name's hyperlink is on both pages, once each.
TEST_P(SampleReport, AFieldOverTwoPagesHasOneBookmarkAndItsHyperlinkOnBoth)
{
    std::string definition = slurp(kSource + "/samples/demo.rex");
    std::string lines;
    for (int i = 1; i <= 100; ++i)
        lines += "\nLINE " + std::to_string(i);
    const std::string query = "select dept_id, name from dept order by dept_id";
    const size_t at = definition.find(query);
    ASSERT_NE(at, std::string::npos);
    definition.replace(at, query.size(),
                       "select dept_id, case when dept_id = 10 then name || '" + lines +
                           "' else name end as name from dept order by dept_id");
    // The department name's column holds the long name whole.
    const size_t column = definition.find("WIDTH            = 14", definition.find("ITEMID           = 108"));
    ASSERT_NE(column, std::string::npos);
    definition.replace(column, 21, "WIDTH            = 2000");
    const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 160\n"
                                "   NAME             = <<\"F_DEPT_NAMEFORMATTRIGGER\">>\n"
                                "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 131\n"
                                "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                "<<\"function F_DEPT_NAMEFormatTrigger return boolean is\nbegin\n"
                                "  guq.attr.mask := guq.hyperlink_attr + guq.bookmark_attr;\n"
                                "  guq.attr.hyperlink := 'http://example.com/' || to_char(:dept_id);\n"
                                "  guq.attr.bookmark := 'Dept ' || to_char(:dept_id);\n"
                                "  guq.set_attr(guq.current_obj_id, guq.attr);\n"
                                "  return (TRUE);\nend;\">>\nEND\n\n";
    definition.insert(definition.find("DEFINE  TOOL_QUARRO"), trigger);
    const std::string report = folder + "/long.rex";
    std::ofstream(report) << definition;
    ASSERT_EQ(run("long.pdf", connect(), "destype=file desformat=PDF", "", report), 0) << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/long.pdf";
    int status = -1;
    run_command("qpdf --check '" + pdf + "'", &status);
    EXPECT_EQ(status, 0);
    // The name starts on page 1 and ends on page 2.
    auto shows = [&](int page, const std::string &line) {
        const std::string text = run_command("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                             " -layout '" + pdf + "' -");
        return std::regex_search(text, std::regex("(^|\\n)\\s*" + line + "\\s*\\n"));
    };
    EXPECT_TRUE(shows(1, "LINE 1"));
    EXPECT_FALSE(shows(1, "LINE 100"));
    EXPECT_TRUE(shows(2, "LINE 100"));
    EXPECT_FALSE(shows(2, "LINE 1"));

    std::multiset<std::string> outline, expected;
    for (auto &d : db.rows("select dept_id from dept"))
        expected.insert("Dept " + d[0]);
    std::istringstream items(run_command("mutool show '" + pdf + "' outline"));
    const std::regex item("\"([^\"]*)\"");
    for (std::string line; std::getline(items, line);) {
        std::smatch m;
        if (std::regex_search(line, m, item))
            outline.insert(m[1].str());
    }
    EXPECT_EQ(outline, expected);
    // Each page holds the long name's hyperlink once, with the first of its lines there.
    for (int page : {1, 2}) {
        const std::string annots =
            run_command("mutool show -g '" + pdf + "' 'pages/" + std::to_string(page) + "/Annots/*'");
        const std::regex link("/URI\\(http://example.com/10\\)");
        EXPECT_EQ(std::distance(std::sregex_iterator(annots.begin(), annots.end(), link), std::sregex_iterator()), 1)
            << page << annots;
    }
}

// What a run's command line starts with so that the test's graphics batch entry is in the
// runner: a graphics display drawn on a page is run through it.
const std::string kGraphicsBatch = " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD='" + std::string(ZB20BATCH) + "'";

// A button beside each department's name, filled red, is drawn in its box: pdftoppm's red runs
// down its middle start level with each name and are its height; the HTML shows it with its
// label. A graphics display beside it, a box taller than the button, reserves its size on PDF
// pages (where the graphics batch entry draws it, empty: it reads no rows) and in character
// cells: the department's first job comes below it.
TEST_P(SampleReport, AButtonIsDrawnInItsBoxAndADisplayReservesItsSize)
{
    int status = -1;
    run_command(std::string(DRAWING_FILES) + " '" + folder + "/chart.cgm' '" + folder + "/chart.ogd'", &status);
    ASSERT_EQ(status, 0);
    const std::string definition = slurp(kSource + "/samples/demo.rex");
    auto object = [](const char *table, int id, const char *name, int tag, int x, int wd, int ht,
                     const std::string &own) {
        std::ostringstream b;
        b << "DEFINE  " << table << "\nBEGIN\n   ITEMID = " << id << "\n   NAME = <<\"" << name
          << "\">>\n   TAG = " << tag << "\n   DISP_ORDER = " << id
          << "\n   FORMATFLAG = 0\n   PRE_CODE = NULLP\n   POST_CODE = NULLP\n   X = " << x
          << "\n   Y = 4915\n   WD = " << wd << "\n   HT = " << ht << "\n   PAGE = 0\n"
          << own << "END\n\n";
        return b.str();
    };
    const std::string button = object("GUQ2_BUTTON", 931, "U_PLAY", 905, 24576, 8192, 4096,
                                      "   TYPE = 1\n   SOURCE = 0\n   SRCFILE = <<\"clip.avi\">>\n   ICONIC = 0\n"
                                      "   LOOKSTR = <<\"Play\">>\n   BIDI_DIR = 0\n");
    const std::string display = object("GUQ2_ZB_DOCUMENT", 932, "D_CHART", 906, 40960, 8192, 8192,
                                       "   ZB_DNAME = <<\"chart.ogd\">>\n   ZB_QNAME = NULLP\n   ZB_SLOC = 1\n"
                                       "   GROUP_ID = 0\n");
    const std::string tags = display_tag(905, 0, 255, 0, 1, 2) + display_tag(906, 0, 255, 0, 255, 1);
    std::set<std::string> departments, jobs;
    for (auto &d : db.rows("select name from dept"))
        departments.insert(d[0]);
    for (auto &j : db.rows("select distinct job from emp"))
        jobs.insert(j[0]);
    // The gap from each department's name on page 1 down to its first job.
    auto gaps = [&](const std::string &pdf) {
        std::vector<std::pair<double, double>> out;  // the name's top, the gap
        double name_top = -1;
        for (const Word &w : page_words(pdf, 1)) {
            if (departments.count(w.text))
                name_top = w.top;
            else if (jobs.count(w.text) && name_top >= 0) {
                out.emplace_back(name_top, w.top - name_top);
                name_top = -1;
            }
        }
        return out;
    };
    ASSERT_EQ(run("plain.pdf", connect()), 0) << slurp(folder + "/tarvex.log");
    const auto plain = gaps(folder + "/plain.pdf");
    ASSERT_GE(plain.size(), 1u);

    const std::string report = folder + "/button.rex";
    std::ofstream(report) << with_layout(definition, button + display, tags);
    ASSERT_EQ(run("button.pdf", connect(), "destype=file desformat=PDF", kGraphicsBatch, report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string pdf = folder + "/button.pdf";
    run_command("qpdf --check '" + pdf + "'", &status);
    EXPECT_EQ(status, 0);
    const auto shown = gaps(pdf);
    ASSERT_GE(shown.size(), 1u);
    // The display is 6 rows of 12 points from the name's row; the job's frame began a row below it.
    for (const auto &[top, gap] : shown)
        EXPECT_NEAR(gap, plain[0].second + 60, 2) << top;

    const Pixels px = first_page_pixels(pdf, folder + "/button");
    const int middle = 36 + (24576 + 4096) * 72 / 8192;
    const auto red = px.runs(middle, 255, 0, 0);
    ASSERT_EQ(red.size(), shown.size());
    for (size_t i = 0; i < red.size(); ++i) {
        // The red face inside the raised border, which with it is the button's height.
        auto paper = [&](int y) {
            const unsigned char *p = &px.rgb[(size_t(y) * px.width + middle) * 3];
            return p[0] > 250 && p[1] > 250 && p[2] > 250;
        };
        int top = red[i].first, bottom = red[i].second;
        while (top > 0 && !paper(top - 1))
            --top;
        while (bottom + 1 < px.height && !paper(bottom + 1))
            ++bottom;
        // It keeps its place inside its cells, a few points above the name's letters.
        EXPECT_NEAR(top, shown[i].first, 10) << i;
        EXPECT_NEAR(bottom - top + 1, 4096 * 72.0 / 8192, 2) << i;
        EXPECT_GE(red[i].second - red[i].first + 1, 24) << i;
    }
    // Nothing red outside the button's columns.
    EXPECT_TRUE(px.runs(36 + 24576 * 72 / 8192 - 4, 255, 0, 0).empty());
    EXPECT_TRUE(px.runs(36 + (24576 + 8192) * 72 / 8192 + 4, 255, 0, 0).empty());

    // The HTML shows the button with its label beside every department's name, in its tag's
    // font: a tag that names no face asks for Courier New, whose nearest font is fixed-pitch.
    ASSERT_EQ(run("button.html", connect(), "destype=file desformat=HTML", kGraphicsBatch, report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string html = slurp(folder + "/button.html");
    const std::regex label("<table border=2[^>]*><tr><td[^>]*><tt>Play</tt></table>");
    EXPECT_EQ(size_t(std::distance(std::sregex_iterator(html.begin(), html.end(), label), std::sregex_iterator())),
              departments.size());

    // In character cells the display reserves its rows too, and nothing is drawn: the first job
    // comes five lines further below its department than in the sample.
    const std::string printers = " TARVEX25_PATH='" + kSource + "/report/output/printers'";
    auto lines_down = [&](const std::string &name) {
        std::istringstream text(slurp(folder + "/" + name));
        int line = 0, department = -1;
        for (std::string l; std::getline(text, l); ++line) {
            std::smatch m;
            if (!std::regex_search(l, m, std::regex("^\\s*([A-Z]+)\\s*\r?$")))
                continue;
            if (departments.count(m[1]))
                department = line;
            else if (jobs.count(m[1]) && department >= 0)
                return line - department;
        }
        return -1;
    };
    ASSERT_EQ(run("plain.txt", connect(), "destype=file mode=character", printers), 0) << slurp(folder + "/tarvex.log");
    ASSERT_EQ(run("button.txt", connect(), "destype=file mode=character", printers, report), 0)
        << slurp(folder + "/tarvex.log");
    EXPECT_EQ(lines_down("button.txt"), lines_down("plain.txt") + 5);
    EXPECT_GT(lines_down("plain.txt"), 0);
}

// What a user sees of a run that cannot go on: exit 1, and on standard error the message that
// says what failed with the line the user mends: the database's own message and the statement
// it ran, or the definition file's line and what is wrong on it. Nothing else goes to ros.log.
TEST_P(SampleReport, FailuresSayOnStandardErrorWhatWentWrong)
{
    const std::string demo = slurp(kSource + "/samples/demo.rex");
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = demo;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The 1190th line of the sample is an integer field.
    std::string bad_integer = demo;
    size_t line_start = 0;
    for (int line = 1; line < 1190; ++line)
        line_start = bad_integer.find('\n', line_start) + 1;
    const size_t equals = bad_integer.find("= ", line_start);
    ASSERT_LT(equals, bad_integer.find('\n', line_start));
    bad_integer.replace(equals + 2, bad_integer.find('\n', line_start) - equals - 2, "abc");
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> said;
        size_t lines = 0;     // the lines standard error holds, when counted
        bool absent = false;  // the report file is not there at all
    } cases[] = {
        {"table", replaced("bonus from emp", "bonus from empx"),
         {"KVX-0300: Database error: select dept_id, job, name, salary, bonus from empx", "ZQN-00942: ", "empx"}},
        {"column", replaced("salary, bonus from", "salary, bonusx from"),
         {"KVX-0300: Database error: select dept_id, job, name, salary, bonusx from emp", "ZQN-00904: ", "bonusx"}},
        {"integer", bad_integer,
         {"\"integer.rex\", 1190: Error: Integer expected but not found.", "KVX-1059: ",
          "KVX-0110: Report or file integer.rex could not be opened."}},
        {"empty", "",
         {"\"empty.rex\": Error: The script holds no statement.", "KVX-0110: Report or file empty.rex could not be opened."}},
        // A misspelt keyword is the database's to name, with its own text.
        {"keyword", replaced("select dept_id, name from dept", "selec dept_id, name from dept"),
         {"KVX-0300: Database error: selec dept_id, name from dept", "\"selec\""}},
        // So is one in a query the report rewrites for its link to the departments' query.
        {"detail", replaced("select dept_id, job, name, salary, bonus from emp", "selec dept_id, job, name, salary, bonus from emp"),
         {"KVX-0300: Database error: selec dept_id, job, name, salary, bonus from emp", "\"selec\""}},
        // A query the database takes but the report cannot rewrite says so, once.
        {"rewrite",
         replaced("select dept_id, job, name, salary, bonus from emp",
                  "with e as (select dept_id, job, name, salary, bonus from emp) select dept_id, job, name, salary, bonus from e"),
         {"KVX-0496: The statement cannot be analysed: it is not a SELECT the report can read, or an INTO target is not "
          "written as :name.\n"},
         1},
        {"items", replaced("select dept_id, job, name, salary, bonus from emp", "select dept_id, job from emp"),
         {"KVX-0498: The query selects 2 items, but the report's columns ask for select item 5.\n"}, 1},
        {"missing", "", {"KVX-1057: The definition file missing.rex is missing or cannot be read.\n"}, 1, true},
        // A layout mistake found before the first page, in a batch run as in any other.
        {"layout", replaced("WD               = 55705\n   HT               = 2048", "WD               = 55705\n   HT               = 900000"),
         {"KVX-1212: Object R_EMP must lie inside object Body.\n"}, 1},
    };
    for (const Case &c : cases) {
        const std::string report = folder + "/" + c.name + ".rex";
        if (!c.absent)
            std::ofstream(report, std::ios::binary) << c.text;
        std::remove((folder + "/ros.log").c_str());
        int status = -1;
        run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report=" + c.name + ".rex 'userid=" + connect() +
                        "' destype=file desformat=PDF desname=" + c.name + ".pdf paramform=no batch=yes 2>err.txt",
                    &status);
        EXPECT_EQ(status, 1) << c.name;
        const std::string err = slurp(folder + "/err.txt");
        for (const std::string &part : c.said)
            EXPECT_NE(err.find(part), std::string::npos) << c.name << ": " << part << " not in\n" << err;
        for (const char *wrong : {"out of memory", "could not be opened.\n" "KVX-0110", "Object store error. could", "KVX-0496",
                                  "INTO target must"})
            if (c.said[0].find(wrong) == std::string::npos) {
                EXPECT_EQ(err.find(wrong), std::string::npos) << c.name << ": " << err;
            }
        if (c.lines) {
            size_t lines = 0;
            std::istringstream in(err);
            for (std::string l; std::getline(in, l);)
                lines += !l.empty();
            EXPECT_EQ(lines, c.lines) << c.name << ": " << err;
        }
        EXPECT_EQ(slurp(folder + "/ros.log").find("Constant mapping"), std::string::npos) << c.name;
    }
}

// A run asks the dictionary whether the profile tables and the stub table are there before it
// reads them: the server logs no failed statement for the run's database.
TEST_P(SampleReport, ARunLooksForTheProfileAndStubTablesWithoutAnErrorInTheServersLog)
{
    if (GetParam() == Kind::sqlite)
        GTEST_SKIP() << "a server's log is PostgreSQL's";
    db.exec("commit");
    const std::string directory =
        run_command("psql -X -q -At -d '" + base_ + " dbname=" + pgdb_ + "' -c 'show data_directory'");
    const std::string log = directory.substr(0, directory.find_last_of('/')) + "/server.log";
    std::ifstream in(log, std::ios::binary);
    ASSERT_TRUE(in) << log;
    in.seekg(0, std::ios::end);
    const std::streamoff before = in.tellg();
    EXPECT_EQ(run(folder + "/quiet.pdf", connect()), 0);
    // The server writes its lines as they come: a run's are there once it has ended.
    std::ifstream after(log, std::ios::binary);
    after.seekg(before);
    const std::regex error(" " + pgdb_ + " \\[[0-9]+\\] ERROR: [^\n]*");
    std::string tail((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), found;
    for (std::sregex_iterator i(tail.begin(), tail.end(), error), end; i != end; ++i)
        found += i->str() + "\n";
    EXPECT_EQ(found, "");
}

// A report run changes nothing in the user's database: the SQLite file keeps its bytes (and a
// run of a read-only copy, in a folder the user may not write, as a user without any right to
// it, works), the PostgreSQL catalogue gains no object, and a role that may only read the
// demo's tables runs the demo on a database no one has run a report on.
TEST_P(SampleReport, ARunLeavesTheDatabaseAsItWasAndNeedsOnlyToReadIt)
{
    db.exec("commit");
    const bool sqlite = GetParam() == Kind::sqlite;
    const std::string file = database_.substr(7);
    const std::string psql = "psql -X -q -At -d '" + base_ + " dbname=" + pgdb_ + "' -c ";
    auto fingerprint = [&] {
        if (sqlite)
            return run_command("sha256sum '" + file + "'; ls -a '" + folder + "' | grep demo");
        return run_command(psql + "\"SELECT (SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                  "WHERE n.nspname NOT LIKE 'pg%temp%'), (SELECT count(*) FROM pg_proc p JOIN pg_namespace n "
                                  "ON n.oid = p.pronamespace WHERE n.nspname NOT LIKE 'pg%temp%'), (SELECT count(*) FROM "
                                  "pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname NOT LIKE "
                                  "'pg%temp%'), (SELECT count(*) FROM pg_namespace WHERE nspname NOT LIKE 'pg%temp%')\"");
    };
    const std::string before = fingerprint();
    ASSERT_EQ(run("first.pdf", connect()), 0) << slurp(folder + "/tarvex.log");
    EXPECT_EQ(fingerprint(), before);
    if (sqlite) {
        EXPECT_EQ(run_command("sqlite3 '" + file + "' 'PRAGMA journal_mode'"), "delete\n");
    }

    std::string userid, as;
    std::optional<TemporaryFolder> out;
    // The reading role and what it was granted in the test's database go at the end.
    std::optional<PostgresObjects> made;
    if (sqlite) {
        // The database's folder and file belong to root and nobody else may write them; the
        // output goes to a folder of nobody's own.
        ASSERT_EQ(getuid(), 0u) << "the read-only run needs to switch to the user nobody";
        userid = "scott@" + file;
        run_command("chmod 0755 '" + folder + "' && chmod 0444 '" + file + "'");
        out.emplace("nobody-out");
        run_command("chmod 0777 '" + out->path().string() + "'");
        as = " runuser -u nobody -- ";
    } else {
        made.emplace(base_ + " dbname=" + pgdb_);
        const std::string role = made->role("demo_reader_" + std::to_string(getpid()));
        admin("CREATE ROLE " + role + " LOGIN");
        ASSERT_EQ(std::system((psql + "\"REVOKE CREATE ON SCHEMA public FROM PUBLIC; GRANT SELECT ON dept, emp TO " + role +
                               "\" >/dev/null").c_str()), 0);
        userid = role + "@pg:" + base_ + " dbname=" + pgdb_;
    }
    const std::string pdf = sqlite ? out->path().string() + "/second.pdf" : folder + "/second.pdf";
    int status = -1;
    run_command("cd '" + (sqlite ? out->path().string() : folder) + "' &&" + as + " '" + std::string(BRISOLT) + "' report='" + kSource +
                    "/samples/demo.rex' 'userid=" + userid + "' destype=file desformat=PDF desname=second.pdf "
                    "paramform=no batch=yes 2>'" + folder + "/err.txt'",
                &status);
    EXPECT_EQ(status, 0) << slurp(folder + "/err.txt");
    EXPECT_EQ(slurp(folder + "/err.txt"), "");
    const std::string text = run_command("pdftotext -layout '" + pdf + "' -");
    const std::string pages = run_command("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'");
    ASSERT_FALSE(pages.empty());
    expect_rows_and_totals(text, std::stoi(pages));
    EXPECT_EQ(fingerprint(), before);
}

// The runner asked for nothing, or for help, prints its keywords and ends with exit 1.
TEST(Runner, NoArgumentsOrAHelpRequestPrintTheKeywords)
{
    for (const char *args : {"", "help=yes", "--help", "-?"}) {
        int status = -1;
        const std::string out = run_command("cd /tmp && '" + std::string(BRISOLT) + "' " + std::string(args) + " 2>/dev/null", &status);
        EXPECT_EQ(status, 1) << args;
        EXPECT_EQ(out.rfind("Usage: brisolt [REPORT=]name", 0), 0u) << args << ": " << out;
        for (const char *keyword : {"\nUSERID=", "\nDESTYPE=", "\nDESFORMAT=", "\nBATCH=", "\nNONBLOCKSQL="})
            EXPECT_NE(out.find(keyword), std::string::npos) << args << ": " << keyword;
        EXPECT_EQ(out.find("\nTERM="), std::string::npos) << "the character runtime's keyword is left out";
    }
}

// What the help says DESFORMAT takes is what a run takes: PDF and HTML in any mode, a printer
// definition in character mode; a printer definition's name outside character mode names a
// printer of the machine, which fails with 826.
TEST_P(SampleReport, TheDesformatValuesTheHelpNamesAreTheOnesARunTakes)
{
    const std::string help = run_command("cd /tmp && '" + std::string(BRISOLT) + "' help=yes 2>/dev/null");
    std::smatch line;
    ASSERT_TRUE(std::regex_search(help, line, std::regex("\nDESFORMAT=name +([^\n]*)"))) << help;
    EXPECT_EQ(line[1].str(), "PDF, HTML or a printer; with MODE=Character a printer definition (dflt, postscript)");
    struct Case {
        const char *arguments, *starts;
        int status;
    } cases[] = {
        {"desformat=PDF", "%PDF-", 0},
        {"desformat=HTML", "<html>", 0},
        {"desformat=postscript mode=character", "%!PS-Adobe", 0},
        {"desformat=dflt mode=character", "", 0},
        {"desformat=postscript", nullptr, 1},
        {"desformat=HTMLCSS", nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::remove(folder + "/out");
        int status = -1;
        const std::string said = run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report='" + kSource +
                                                 "/samples/demo.rex' 'userid=" + connect() + "' destype=file " + c.arguments +
                                                 " desname=out paramform=no batch=yes 2>&1 >/dev/null",
                                             &status);
        EXPECT_EQ(status, c.status) << said;
        if (c.starts) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(slurp(folder + "/out").rfind(c.starts, 0), 0u);
        } else {
            EXPECT_NE(said.find("KVX-0826:"), std::string::npos) << said;
        }
    }
}

// A graphics display in each department's frame, reading the department's jobs: the test's
// graphics batch entry, preloaded into the runner, draws one red bar per job, as high in
// proportion as the job's total pay. In pdftoppm's pixels the bars of the first department
// stand in the database's order of jobs, their heights in proportion to the sums the
// database gives. Without the graphics batch program the display fails the run with 1811.
TEST_P(SampleReport, AGraphicsDisplaysBarsFollowTheSumsOfTheRowsItReads)
{
    const std::string document =
        "DEFINE  GUQ2_ZB_DOCUMENT\nBEGIN\n   ITEMID = 921\n   NAME = <<\"D_JOBS\">>\n   TAG = 904\n"
        "   DISP_ORDER = 921\n   FORMATFLAG = 0\n   PRE_CODE = NULLP\n   POST_CODE = NULLP\n   X = 40000\n"
        "   Y = 4915\n   WD = 16000\n   HT = 2400\n   PAGE = 0\n   ZB_DNAME = <<\"chart.ogd\">>\n"
        "   ZB_QNAME = <<\"Q_JOBS\">>\n   ZB_SLOC = 1\n   GROUP_ID = 115\nEND\n\n";
    std::string maps;
    for (const auto &[column, name] : std::vector<std::pair<int, std::string>>{{116, "JOB"}, {124, "PAY"}})
        maps += "DEFINE  GUQ2_ZBD_COLUMN_MAP\nBEGIN\n   ITEMID = 921\n   GUQ_COLID = " + std::to_string(column) +
                "\n   ZB_COLTYPE = 1\n   ZB_COLNAME = <<\"" + name + "\">>\nEND\n\n";
    const std::string report = folder + "/jobs.rex";
    std::ofstream(report) << with_layout(slurp(kSource + "/samples/demo.rex"), document + maps,
                                         display_tag(904, 0, 255, 0, 255, 0));
    std::ofstream(folder + "/chart.ogd") << "chart";

    EXPECT_NE(run("none.pdf", connect(), "destype=file desformat=PDF", "", report), 0);
    EXPECT_NE(slurp(folder + "/tarvex.log").find("KVX-1811"), std::string::npos) << slurp(folder + "/tarvex.log");

    ASSERT_EQ(run("jobs.pdf", connect(), "destype=file desformat=PDF", kGraphicsBatch, report), 0)
        << slurp(folder + "/tarvex.log");
    run_command("pdftoppm -r 300 -f 1 -l 1 '" + folder + "/jobs.pdf' '" + folder + "/jobs'");
    Pixels px;
    {
        std::ifstream in(folder + "/jobs-1.ppm", std::ios::binary);
        std::string magic;
        int depth = 0;
        in >> magic >> px.width >> px.height >> depth;
        in.get();
        px.rgb.resize(size_t(px.width) * px.height * 3);
        in.read(reinterpret_cast<char *>(px.rgb.data()), std::streamsize(px.rgb.size()));
        ASSERT_TRUE(in);
    }
    // The first display's bars: the red columns level with the first red pixel, each bar's
    // height the red pixels down its middle.
    int top = -1;
    for (int y = 0; y < px.height && top < 0; ++y)
        for (int x = 0; x < px.width && top < 0; ++x)
            if (px.is(x, y, 255, 0, 0))
                top = y;
    ASSERT_GE(top, 0) << "no bar drawn";
    const int band = 2400 * 300 / 8192 + 4;  // the display's height and a little
    std::vector<std::pair<int, int>> bars;   // first and last column
    for (int x = 0; x < px.width; ++x) {
        bool red = false;
        for (int y = top; y < std::min(px.height, top + band) && !red; ++y)
            red = px.is(x, y, 255, 0, 0);
        if (red && (bars.empty() || bars.back().second < x - 1))
            bars.emplace_back(x, x);
        else if (red)
            bars.back().second = x;
    }
    std::vector<double> heights;
    for (const auto &[first, last] : bars) {
        int h = 0;
        for (int y = top; y < std::min(px.height, top + band); ++y)
            h += px.is((first + last) / 2, y, 255, 0, 0) ? 1 : 0;
        heights.push_back(h);
    }
    const auto sums = db.rows("select job, sum(salary + coalesce(bonus, 0)) from emp where dept_id = "
                              "(select min(dept_id) from dept) group by job order by job");
    ASSERT_EQ(heights.size(), sums.size());
    double highest = 0, tallest = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        highest = std::max(highest, std::stod(sums[i][1]));
        tallest = std::max(tallest, heights[i]);
    }
    for (size_t i = 0; i < sums.size(); ++i)
        EXPECT_NEAR(heights[i] / tallest, std::stod(sums[i][1]) / highest, 0.04) << sums[i][0];

    // A drawing the service hands back with a warning: a batch run says 75 with the service's
    // text and goes on to its report.
    std::string warned = document;
    warned.replace(warned.find("chart.ogd"), 9, "warn");
    std::ofstream(folder + "/warn") << "chart";
    std::ofstream(report, std::ios::trunc) << with_layout(slurp(kSource + "/samples/demo.rex"), warned + maps,
                                                          display_tag(904, 0, 255, 0, 255, 0));
    ASSERT_EQ(run("warned.pdf", connect(), "destype=file desformat=PDF", kGraphicsBatch, report), 0)
        << slurp(folder + "/tarvex.log");
    const std::string log = slurp(folder + "/tarvex.log");
    EXPECT_NE(log.find("KVX-0075: The graphics batch service warns: some rows were left out"), std::string::npos) << log;
    EXPECT_GT(slurp(folder + "/warned.pdf").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Databases, SampleReport, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
