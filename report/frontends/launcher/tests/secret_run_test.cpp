// The password of a local run as the programs leave it: the launcher and its runner killed the
// moment the runner has started, or once it has logged on and shows the report, leave no file
// in the temporary folder that holds it; a run that ends by itself leaves none either and
// writes the report the runner's own batch run writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

const char *const kSecret = "Secret-Word-7";

std::string in_quotes(const std::string &text) { return "'" + text + "'"; }

// The child of `parent` whose program is the report runtime, once it runs it; 0 when none
// came within the minute.
int runtime_child(int parent)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        const std::string child = run_command("pgrep -P " + std::to_string(parent) + " -x 'dremvik|brisolt'");
        if (!child.empty())
            return std::atoi(child.c_str());
        if (!process_running(parent))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

struct newcomer {
    TemporaryFolder folder{"tembrow-secret"};
    std::string db = folder.file("demo.db"), temp = folder.file("tmp");
    std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    newcomer()
    {
        run_command("mkdir -p " + in_quotes(temp) + " && sqlite3 -bail " + in_quotes(db) + " < " +
                    in_quotes(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql"));
    }
    // An empty environment but for what a person has: a home, a display, a temporary folder.
    std::string environment() const
    {
        return "cd " + in_quotes(folder.str()) + " && env -i HOME=" + in_quotes(folder.str()) +
               " DISPLAY=" + in_quotes(test_display().name) + " PATH=/usr/bin:/bin TMPDIR=" + in_quotes(temp) + " ";
    }
    std::string userid() const { return "userid=scott/" + std::string(kSecret) + "@" + db; }
    // The launcher started in the background; its process id.
    int start_launcher(const std::string &arguments) const
    {
        const std::string pid = run_command(environment() + in_quotes(TEMBROW) + " report=" + report + " " + userid() +
                                            " callmode=local " + arguments + " > " + in_quotes(folder.file("log")) +
                                            " 2>&1 & echo $!");
        return std::atoi(pid.c_str());
    }
    // The files of the temporary folder that hold the password, with what else lies there.
    std::string holding_password() const
    {
        return run_command("grep -r -l -a " + in_quotes(kSecret) + " " + in_quotes(temp) + " 2>&1");
    }
};

TEST(LauncherSecret, KilledLauncherAndRunnerLeaveNoFileWithThePassword)
{
    ASSERT_EQ(test_display().error, "");
    struct moment {
        const char *name;
        bool shown;  // the runner has logged on and shows the report in its previewer
    } moments[] = {{"the runner has started", false}, {"the runner shows the report", true}};
    for (const moment &m : moments) {
        SCOPED_TRACE(m.name);
        newcomer person;
        const int launcher = person.start_launcher("destype=screen batch=no");
        ASSERT_GT(launcher, 0);
        const int runner = runtime_child(launcher);
        ASSERT_GT(runner, 0) << run_command("cat " + in_quotes(person.folder.file("log")));
        if (m.shown) {
            // The previewer comes once the runner has read its user id and logged on with it.
            const std::string previewer = find_window("^Previewer$", 60000);
            ASSERT_NE(previewer, "") << "no Previewer in 60 s" << run_command("cat " + in_quotes(person.folder.file("log")));
            // The runner keeps the file open, and none of the programs it may start gets it: its
            // descriptor closes on their start (O_CLOEXEC, 02000000 in the system's octal flags).
            const std::string flags = run_command("sed -n 's/^flags:[[:space:]]*//p' /proc/" +
                                                  std::to_string(runner) + "/fdinfo/3");
            ASSERT_NE(flags, "");
            EXPECT_NE(std::stoul(flags, nullptr, 8) & 02000000ul, 0ul) << flags;
        }
        kill(launcher, SIGKILL);
        ASSERT_TRUE(wait_for_process_end(launcher));
        kill(runner, SIGKILL);
        ASSERT_TRUE(wait_for_process_end(runner));
        EXPECT_EQ(person.holding_password(), "") << "no file of the temporary folder holds the password";
    }
}

TEST(LauncherSecret, RunThatEndsWritesTheReportAndLeavesNoFileWithThePassword)
{
    ASSERT_EQ(test_display().error, "");
    newcomer person;
    int status = -1;
    const std::string batch = person.folder.file("batch.pdf");
    const std::string ran = run_command(person.environment() + in_quotes(BRISOLT) + " report=" + person.report + " " +
                                            person.userid() + " destype=file desname=" + batch +
                                            " desformat=PDF batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    const std::string expected = run_command("pdftotext " + in_quotes(batch) + " -", &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(expected.empty());

    const std::string pdf = person.folder.file("launched.pdf");
    const int launcher = person.start_launcher("destype=file desname=" + pdf + " desformat=PDF batch=yes");
    ASSERT_GT(launcher, 0);
    // Without its dialog the launcher ends once its run has ended.
    ASSERT_TRUE(wait_for_process_end(launcher, 120000));
    const std::string shown = run_command("pdftotext " + in_quotes(pdf) + " - 2>&1", &status);
    ASSERT_EQ(status, 0) << shown << run_command("cat " + in_quotes(person.folder.file("log")));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(person.holding_password(), "");
    EXPECT_EQ(run_command("ls -A " + in_quotes(person.temp)), "") << "the run leaves nothing in the temporary folder";
}

// The activity messages of a hidden run on a terminal: the command line the control made,
// with the password shown as the suite shows one.
TEST(LauncherSecret, TheActivityMessageShowsTheCommandLineWithoutThePassword)
{
    newcomer person;
    int status = -1;
    const std::string pdf = person.folder.file("shown.pdf");
    const std::string said =
        run_command("cd " + in_quotes(person.folder.str()) + " && env -i HOME=" + in_quotes(person.folder.str()) +
                        " PATH=/usr/bin:/bin TMPDIR=" + in_quotes(person.temp) + " " + in_quotes(TEMBROW) +
                        " report=" + person.report + " " + person.userid() +
                        " callmode=local showact destype=file desname=" + pdf + " desformat=PDF batch=yes 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("command line to the Tarvex Server:\nREPORT='" + person.report + "'"), std::string::npos)
        << said;
    EXPECT_NE(said.find(" USERID='scott/*@" + person.db + "' "), std::string::npos) << said;
    EXPECT_EQ(said.find(kSecret), std::string::npos) << said;
    EXPECT_NE(said.find("finished.\nReport run is finished with success."), std::string::npos) << said;
}

}  // namespace
