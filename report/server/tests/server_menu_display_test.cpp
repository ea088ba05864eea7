// The server program cardovix on a private X server with its status window's menu held open (a
// click on the menu bar, xdotool): a background job submitted from the command line is accepted
// and run (the journal has its accept and done records, the PDF has the report's pages), and
// Exit chosen from the menu ends the server with status 0.
#include <regex>
#include <string>

#include "run_command.h"
#include "server_on_display.h"

namespace {

std::string visible_windows()
{
    return run_command("xdotool search --onlyvisible --name '' 2>/dev/null | sort");
}

// The status window with the bar's first menu opened by a click.
struct MenuHeldOpen : ServerOnDisplay {
    std::string open;

    void SetUp() override
    {
        ServerOnDisplay::SetUp();
        if (HasFatalFailure())
            return;
        // The menu stays open until another click or key.
        const std::string before = visible_windows();
        run_command("xdotool mousemove --window " + window + " 14 8 click 1");
        ASSERT_TRUE(wait_until([&] { return visible_windows() != before; }, 30)) << "no menu opened";
        open = visible_windows();
    }
};

TEST_F(MenuHeldOpen, AJobSubmittedMeanwhileIsAcceptedAndRun)
{
    int status = -1;
    const std::string db = folder.file("demo.db");
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string pdf = folder.file("job.pdf");
    const std::string said = run_command("env -u DISPLAY '" + std::string(BRISOLT) + "' report='" + QUENDAL_SOURCE_DIR +
                                             "/samples/demo.rex' userid=scott@'" + db +
                                             "' destype=file desformat=PDF desname='" + pdf +
                                             "' paramform=no batch=no background=yes </dev/null 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
    const std::string journal = folder.file("cardovix.journal/cardovix.queue");
    EXPECT_TRUE(wait_until([&] { return read_file(journal).find("\nD 1\n") != std::string::npos; }, 60))
        << read_file(journal);
    EXPECT_TRUE(std::regex_search(read_file(journal), std::regex("(^|\n)A 1 "))) << read_file(journal);
    // The job ran with the menu still open.
    EXPECT_EQ(visible_windows(), open);
    const std::string info = run_command("pdfinfo '" + pdf + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << pdf;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +4\n"))) << info;
}

TEST_F(MenuHeldOpen, ExitChosenFromItEndsTheServerCleanly)
{
    // Up from no entry goes to the last, Exit.
    run_command("xdotool key Up Return");
    int status = -1;
    ASSERT_TRUE(wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60)) << "cardovix did not end";
    pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
