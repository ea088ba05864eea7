// The server program cardovix on a private X server: a job waiting behind a running one is
// taken out of the queue from the status window (its row clicked, Remove chosen from the Queue
// menu, xdotool) and the running one cancelled the same way. The journal notes the waiting job
// as removed, not done; a server started again over that journal runs a later job and never the
// removed one. The report that runs meanwhile reads departments from a view that hands out a
// row every few milliseconds without end, so it is still running whatever the machine's load.
#include <filesystem>
#include <regex>
#include <string>

#include "run_command.h"
#include "server_on_display.h"

namespace {

std::string visible_windows()
{
    return run_command("xdotool search --onlyvisible --name '' 2>/dev/null | sort");
}

struct RemoveFromQueue : ServerOnDisplay {
    // The middle of the job list's row that shows the job name, read by tesseract from the
    // window (its type enlarged four times); -1 when it does not show.
    int row_of(const std::string &name)
    {
        const std::string shot = folder.file("rows.png");
        run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + window + "; import -window " + window + " " + in_quotes(shot) +
                    " && " + larger(shot));
        const std::string y = run_command("tesseract " + in_quotes(shot) +
                                          " - tsv 2>/dev/null | awk -F'\t' '$12 == \"" + name +
                                          "\" { print int(($8 + $10 / 2) / 4) }'");
        return y.empty() ? -1 : std::stoi(y);
    }

    // Clicks the job's row, then chooses the Queue menu's first entry (Remove or Cancel, by
    // the row).
    void choose_first_entry_for(const std::string &name)
    {
        int y = -1;
        ASSERT_TRUE(wait_until([&] { return (y = row_of(name)) > 0; }, 30)) << name << " is not in the job list";
        run_command("xdotool mousemove --window " + window + " 60 " + std::to_string(y) + " click 1");
        run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + window);
        const std::string before = visible_windows();
        run_command("xdotool mousemove --window " + window + " 14 8 click 1");
        ASSERT_TRUE(wait_until([&] { return visible_windows() != before; }, 30)) << "no menu opened";
        // Down from no entry goes to the first.
        run_command("xdotool key Down Return");
    }
};

TEST_F(RemoveFromQueue, AWaitingJobRemovedIsNotedAsRemovedAndNeverRuns)
{
    ASSERT_NO_FATAL_FAILURE(make_endless_report("endless"));
    for (const char *name : {"waiting.rex", "later.rex"})
        std::filesystem::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", folder.file(name));

    submit("endless.rex", "endless.db", "endless.pdf");
    submit("waiting.rex", "demo.db", "waiting.pdf");
    ASSERT_TRUE(std::regex_search(journal(), std::regex("(^|\n)A 2 "))) << journal();

    choose_first_entry_for("waiting");
    ASSERT_TRUE(wait_until([&] { return std::regex_search(journal(), std::regex("\n[DFR] 2( |\n)")); }, 60))
        << journal();
    EXPECT_NE(journal().find("\nR 2\n"), std::string::npos) << journal();
    EXPECT_EQ(journal().find("\nD 2\n"), std::string::npos) << journal();

    // The running job, cancelled from the same menu, ends as failed with the cancel's message.
    choose_first_entry_for("endless");
    ASSERT_TRUE(wait_until([&] { return journal().find("\nF 1 99 ") != std::string::npos; }, 60)) << journal();

    // Started again over the journal, the server runs a later job and not the removed one.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string server = net_program_folder() + "/cardovix";
    char *argv[] = {const_cast<char *>(server.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    int fd = -1;
    ASSERT_TRUE(wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30)) << "cardovix took no connection";
    close(fd);
    submit("later.rex", "demo.db", "later.pdf");
    ASSERT_TRUE(wait_until([&] { return std::regex_search(journal(), std::regex("\n[DF] 3( |\n)")); }, 60))
        << journal();
    EXPECT_NE(journal().find("\nD 3\n"), std::string::npos) << journal();
    int status = -1;
    const std::string info = run_command("pdfinfo '" + folder.file("later.pdf") + "' 2>/dev/null", &status);
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +4\n"))) << info;
    EXPECT_FALSE(std::filesystem::exists(folder.file("waiting.pdf")));
    const std::string log = read_file(folder.file("tarvex.log"));
    EXPECT_EQ(log.find("Job waiting started"), std::string::npos) << log;
    EXPECT_NE(log.find("Job later started"), std::string::npos) << log;
}

// The window goes on showing the queue while its jobs end one after another: once the running
// job is cancelled and the one behind it has run, the job list is empty, and a picture of the
// window shows neither job's row (the running queue's changes reach the window together, a
// while after they are made: the last of them too).
TEST_F(RemoveFromQueue, OnceTheQueuesJobsHaveEndedTheWindowShowsNoRow)
{
    ASSERT_NO_FATAL_FAILURE(make_endless_report("endless"));
    std::filesystem::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", folder.file("last.rex"));
    submit("endless.rex", "endless.db", "endless.pdf");
    submit("last.rex", "demo.db", "last.pdf");
    ASSERT_TRUE(wait_until([&] { return row_of("last") > 0; }, 30)) << "the waiting job's row is not shown";

    choose_first_entry_for("endless");
    ASSERT_TRUE(wait_until([&] { return journal().find("\nD 2\n") != std::string::npos; }, 60)) << journal();
    EXPECT_NE(journal().find("\nF 1 99 "), std::string::npos) << journal();
    EXPECT_TRUE(std::filesystem::exists(folder.file("last.pdf")));
    // The picture read is the window's: its menu bar's Help shows in it.
    const auto empty_list = [&] {
        const std::string shot = folder.file("rows.png");
        run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + window + "; import -window " + window + " " + in_quotes(shot) +
                    " && " + larger(shot));
        const std::string words =
            run_command("tesseract " + in_quotes(shot) + " - tsv 2>/dev/null | awk -F'\t' '{ print $12 }'");
        return std::regex_search(words, std::regex("(^|\n)Help\n")) &&
               !std::regex_search(words, std::regex("(^|\n)(last|endless)\n"));
    };
    EXPECT_TRUE(wait_until(empty_list, 30)) << "a job's row is still shown";
}

}  // namespace
