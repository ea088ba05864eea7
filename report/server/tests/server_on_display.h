// The program cardovix started on the private X server in a folder of its own, found by the
// clients through CARDOVIX_SERVER, its status window shown; stopped however the test ends (a
// server left running would hold the test's output).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "net.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"

extern char **environ;

struct ServerOnDisplay : testing::Test {
    TemporaryFolder folder{"cardovix_display"};
    char old[4096] = {};
    pid_t pid = -1;
    std::string window;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
        setenv("CARDOVIX_SERVER", "cardovix", 1);
        ASSERT_TRUE(getcwd(old, sizeof old));
        ASSERT_EQ(chdir(folder.str().c_str()), 0);
        const std::string server = net_program_folder() + "/cardovix";
        char *argv[] = {const_cast<char *>(server.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        int fd = -1;
        ASSERT_TRUE(wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30)) << "cardovix took no connection";
        close(fd);
        window = find_window("^Report queue$");
        ASSERT_FALSE(window.empty());
    }
    static std::string in_quotes(const std::string &text) { return "'" + text + "'"; }
    static std::string read_file(const std::string &name)
    {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string journal() { return read_file(folder.file("cardovix.journal/cardovix.queue")); }
    // The command that submits the report to the running server in the background, from the
    // test's folder, what it says going to standard output.
    std::string submission(const std::string &report, const std::string &db, const std::string &pdf)
    {
        return "env -u DISPLAY '" + std::string(BRISOLT) + "' report='" + folder.file(report) + "' userid=scott@'" +
               folder.file(db) + "' destype=file desformat=PDF desname='" + folder.file(pdf) +
               "' paramform=no batch=no background=yes </dev/null 2>&1";
    }
    void submit(const std::string &report, const std::string &db, const std::string &pdf)
    {
        int status = -1;
        const std::string said = run_command(submission(report, db, pdf), &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "");
    }
    // The demo database demo.db, and NAME.rex over NAME.db: the demo report reading its
    // departments as they come from a view that hands out a row every few milliseconds without
    // end, so that the job is still running whatever the machine's load.
    void make_endless_report(const std::string &name)
    {
        int status = -1;
        run_command("sqlite3 -bail '" + folder.file("demo.db") + "' < '" + QUENDAL_SOURCE_DIR + "/samples/demo.sql'",
                    &status);
        ASSERT_EQ(status, 0);
        std::string report = read_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
        const std::string ordered = "select dept_id, name from dept order by dept_id";
        ASSERT_NE(report.find(ordered), std::string::npos);
        report.replace(report.find(ordered), ordered.size(), "select dept_id, name from dept");
        std::ofstream(folder.file(name + ".rex")) << report;
        std::filesystem::copy_file(folder.file("demo.db"), folder.file(name + ".db"));
        run_command("sqlite3 '" + folder.file(name + ".db") +
                        "' \"drop table dept; create view dept as with recursive c(n) as (select 1 union all select "
                        "n + 1 from c) select n as dept_id, (with recursive k(i) as (select 1 union all select i + 1 "
                        "from k where i < 100000) select 'D' || count(*) from k) as name, 'X' as location from c\"",
                    &status);
        ASSERT_EQ(status, 0);
    }
    // The screen's small type, enlarged in place so that tesseract tells its dots from its digits.
    static std::string larger(const std::string &png)
    {
        return "convert " + in_quotes(png) + " -filter Lanczos -resize 400% -colorspace Gray " + in_quotes(png);
    }
    // Help is found on the menu bar by its text, then its last entry, About, is chosen; the
    // About box's window, or none (with the failure recorded).
    std::string open_about_box()
    {
        const std::string bar = folder.file("bar.png");
        run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + window + "; import -window " + window + " -crop 100%x20+0+0 " +
                    in_quotes(bar) + " && " + larger(bar));
        const std::string help = run_command("tesseract " + in_quotes(bar) +
                                             " - tsv 2>/dev/null | awk -F'\t' '$12 == \"Help\" { print int(($7 + $9 / 2) / 4) }'");
        if (help.empty()) {
            ADD_FAILURE() << "no Help on the menu bar";
            return "";
        }
        const auto shown = [] { return run_command("xdotool search --onlyvisible --classname '^cardovix$' 2>/dev/null"); };
        const std::string before = shown();
        run_command("xdotool mousemove --window " + window + " " + help.substr(0, help.find('\n')) + " 8 click 1");
        if (!wait_until([&] { return shown() != before; }, 30)) {
            ADD_FAILURE() << "no menu opened";
            return "";
        }
        run_command("xdotool key Up Return");
        const std::string box = run_command(
            "timeout 30 xdotool search --sync --onlyvisible --name '^About$' 2>/dev/null | head -1 | tr -d '\\n'");
        if (box.empty())
            ADD_FAILURE() << "no About box";
        return box;
    }
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (old[0]) {
            EXPECT_EQ(chdir(old), 0);
        }
        unsetenv("QUENDAL_NET_DIR");
        unsetenv("CARDOVIX_SERVER");
    }
};
