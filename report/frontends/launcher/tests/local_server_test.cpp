// The launcher's own defaults reaching a report server: a person whose names file gives the
// server name the dialog starts with an address, with a report server listening there, clicks
// Run once and gets the report the runner's batch run writes, with no server or call mode named.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string in_quotes(const std::string &text) { return "'" + text + "'"; }
std::string settled(const std::string &window) { return in_quotes(QUENDAL_WAIT_IDLE) + " " + window + "; "; }

// The small report server of the tests, in a process group of its own with its engines (the
// runner), ended with them.
struct report_server {
    TemporaryFolder folder{"tembrow-server"};
    int group = 0;
    int port = 0;
    explicit report_server(const std::string &name)
    {
        group = std::stoi(run_command("YM25=" + in_quotes(folder.str()) + " setsid " + in_quotes(REPORT_SERVER) + " " +
                                      in_quotes(name) + " " + in_quotes(folder.str()) + " " + in_quotes(BRISOLT) +
                                      " 1 > " + in_quotes(folder.file("log")) + " 2>&1 & echo $!"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until && process_running(group)) {
            std::ifstream in(folder.file("port"));
            if (in >> port)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~report_server()
    {
        if (group > 0) {
            kill(-group, SIGTERM);
            wait_for_process_end(group);
        }
    }
};

TEST(LauncherDefaults, OneClickReachesTheServerTheDialogStartsWithWhenANamesFileKnowsIt)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder home{"tembrow-person"};
    const std::string db = home.file("demo.db");
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    int status = -1;
    run_command("sqlite3 -bail " + in_quotes(db) + " < " +
                    in_quotes(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql"),
                &status);
    ASSERT_EQ(status, 0);
    const std::string environment = "cd " + in_quotes(home.str()) + " && env -i HOME=" + in_quotes(home.str()) +
                                    " DISPLAY=" + in_quotes(test_display().name) + " PATH=/usr/bin:/bin ";
    const std::string batch = home.file("batch.pdf");
    const std::string ran = run_command(environment + in_quotes(BRISOLT) + " report=" + report +
                                            " userid=scott/tiger@" + db + " destype=file desname=" + batch +
                                            " desformat=PDF batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    const std::string expected = run_command("pdftotext " + in_quotes(batch) + " -", &status);
    ASSERT_EQ(status, 0);

    report_server server("LocalServer");
    ASSERT_GT(server.port, 0) << run_command("cat " + in_quotes(server.folder.file("log")));
    // The person's own names file.
    std::ofstream(home.file("kubnames.zqn"))
        << "LocalServer = (ADDRESS=(HOST=127.0.0.1)(PORT=" << server.port << "))\n";

    const std::string pdf = home.file("fetched.pdf");
    const std::string launcher = run_command(environment + in_quotes(TEMBROW) + " /Report=" + report +
                                             " -userid:scott/tiger@" + db + " showui destype=LocalFile desname=" +
                                             pdf + " desformat=PDF > " + in_quotes(home.file("log")) +
                                             " 2>&1 & echo $!");
    const std::string dialog = find_window("^Run Report$");
    ASSERT_NE(dialog, "") << "no Run Report dialog in 30 s" << run_command("cat " + in_quotes(home.file("log")));
    // Run, with no wait for the pointer's move: the server takes the move and the press in the
    // order sent (a --sync move to where the pointer already is waits for a motion never made).
    run_command(settled(dialog) + "eval $(xdotool getwindowgeometry --shell " + dialog +
                "); xdotool mousemove $((X + 420 - 100 + 40)) $((Y + 12 + 13)) click 1");
    // The submission message, answered.
    const std::string box = find_window_of_class("^#box$");
    ASSERT_NE(box, "") << "no submission message in 30 s";
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Run Report Error$' 2>/dev/null"), "");
    run_command("xdotool windowfocus --sync " + box + " 2>/dev/null; xdotool key Return");
    // The dialog closes after its Run; the program ends once the run has fetched its output.
    ASSERT_TRUE(wait_for_process_end(std::stoi(launcher), 120000));
    const std::string fetched = run_command("pdftotext " + in_quotes(pdf) + " - 2>&1", &status);
    ASSERT_EQ(status, 0) << fetched << run_command("cat " + in_quotes(home.file("log")) + " " +
                                                   in_quotes(server.folder.file("jobs")));
    EXPECT_EQ(fetched, expected);
    EXPECT_EQ(run_command("grep -c . " + in_quotes(server.folder.file("jobs"))), "1\n") << "one job on the server";
}

}  // namespace
