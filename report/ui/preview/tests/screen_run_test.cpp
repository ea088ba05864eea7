// The runner not in batch, as a person starts it: the sample report to the screen under the
// test display, driven by xdotool and captured by ImageMagick's import, compared with
// poppler's rendering of the batch run's PDF; and the interactive dispatch of file runs,
// checked by qpdf and pdftotext against the batch run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

std::string slurp(const std::string &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScreenRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = folder.str();
        int status = 0;
        run_command("sqlite3 " + dir + "/demo.db < " QUENDAL_SOURCE_DIR "/samples/demo.sql", &status);
        ASSERT_EQ(status, 0);
    }
    std::string runner(const std::string &arguments) const
    {
        return "cd " + dir + " && QUENDAL_HOME=" QUENDAL_TEST_HOME " " BRISOLT " report=" QUENDAL_SOURCE_DIR
               "/samples/demo.rex userid=scott@" + dir + "/demo.db paramform=no " + arguments;
    }
    std::string batch_pdf()
    {
        int status = 0;
        const std::string said = run_command(runner("destype=file desname=batch.pdf desformat=PDF batch=yes") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << said;
        return dir + "/batch.pdf";
    }

    TemporaryFolder folder{"quendal-screen-run"};
    std::string dir;
};

TEST_F(ScreenRun, PageOneOnTheScreenMatchesThePdfAndClosingTheLastPreviewerEndsTheRun)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    const std::string pdf = batch_pdf();
    int status = 0;
    run_command("pdftoppm -r 96 -f 1 -l 1 -png " + pdf + " " + dir + "/paper", &status);
    ASSERT_EQ(status, 0);
    // The run in the background; the window is found by its title, captured, and a second
    // previewer opened (control 10) and both closed (control 9) with the mouse.
    const std::string script =
        "cd " + dir + "; (WIN_DISPLAY=x11 " + runner("destype=screen batch=no") +
        " > run.out 2>&1; echo $? > run.status) > /dev/null 2>&1 & RUN=$!; "
        "timeout 60 xdotool search --sync --onlyvisible --name '^Previewer$' > /dev/null; sleep 2; "
        "W=$(xdotool search --onlyvisible --name '^Previewer$' | head -1); "
        "import -window $W " + dir + "/screen.png; "
        "xdotool mousemove --window $W 470 36 click 1; sleep 2; "
        "echo $(xdotool search --onlyvisible --name '^Previewer$' | wc -l) > windows.count; "
        "for i in 1 2 3 4; do w=$(xdotool search --onlyvisible --name '^Previewer$' | head -1); "
        "[ -n \"$w\" ] || break; xdotool mousemove --window $w 385 36 click 1; sleep 1; done; "
        "for i in $(seq 1 100); do [ -s run.status ] && break; sleep 0.2; done; "
        "[ -s run.status ] || kill $RUN; cat run.status";
    const std::string ended = run_command(script);
    EXPECT_EQ(ended, "0\n") << slurp(dir + "/run.out");
    EXPECT_EQ(slurp(dir + "/windows.count"), "2\n");
    // The page view lies below the two rows of the bar (48 pixels), left of the scroll bar.
    const std::string crop = "-crop 660x600+0+0 +repage";
    run_command("convert " + dir + "/screen.png -crop 660x600+0+48 +repage " + dir + "/screen-page.png");
    run_command("convert " + dir + "/paper-1.png " + crop + " " + dir + "/paper-page.png");
    const std::string rmse = run_command("compare -metric RMSE " + dir + "/screen-page.png " + dir +
                                         "/paper-page.png null: 2>&1");
    double normalised = 1;
    const size_t open = rmse.find('(');
    ASSERT_NE(open, std::string::npos) << rmse;
    normalised = std::atof(rmse.c_str() + open + 1);
    // What differs is the glyphs' drawing (the screen's hinted raster against poppler's) and
    // the baselines, a few pixels lower in the PDF; a page drawn elsewhere or at another
    // scale is far above this.
    EXPECT_LT(normalised, 0.22) << rmse;
    if (const char *keep = std::getenv("QUENDAL_KEEP_SCREEN"))
        run_command("cp " + dir + "/screen-page.png " + dir + "/paper-page.png " + keep);
}

TEST_F(ScreenRun, TheLastPageAndThenThePreviousOneKeepThePreviewerOpen)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    // Last (control 4), then Previous (control 1): the page before the last is made after it.
    const std::string script =
        "cd " + dir + "; (WIN_DISPLAY=x11 " + runner("destype=screen batch=no") +
        " > run.out 2>&1; echo $? > run.status) > /dev/null 2>&1 & RUN=$!; "
        "timeout 60 xdotool search --sync --onlyvisible --name '^Previewer$' > /dev/null; sleep 2; "
        "W=$(xdotool search --onlyvisible --name '^Previewer$' | head -1); "
        "xdotool mousemove --window $W 272 12 click 1; sleep 2; "
        "xdotool mousemove --window $W 38 12 click 1; sleep 2; "
        "xdotool search --onlyvisible --name '^Previewer$' | wc -l; "
        "xdotool mousemove --window $W 385 36 click 1; "
        "for i in $(seq 1 100); do [ -s run.status ] && break; sleep 0.2; done; "
        "[ -s run.status ] || kill $RUN; cat run.status";
    EXPECT_EQ(run_command(script), "1\n0\n") << slurp(dir + "/run.out");
}

// Mail (control 8) from the previewer of a run not in batch: one message in the mail
// library's outbox to DESNAME, whose attachment munpack takes out and qpdf checks. The run's
// default format goes through the printer, which writes its file as PDF.
TEST_F(ScreenRun, MailFromThePreviewerSendsTheReportToTheDestinationName)
{
    const TestDisplay &display = test_display();
    ASSERT_TRUE(display.error.empty()) << display.error;
    const std::string script =
        "cd " + dir + "; (export WIN_DISPLAY=x11 LD_LIBRARY_PATH=" QUENDAL_MAIL_LIBRARY_DIR " QUENDAL_MAIL_OUTBOX=" + dir + "/outbox; " +
        runner("destype=screen batch=no desname=reader@example.org") +
        " > run.out 2>&1; echo $? > run.status) > /dev/null 2>&1 & RUN=$!; "
        "timeout 60 xdotool search --sync --onlyvisible --name '^Previewer$' > /dev/null; sleep 2; "
        "W=$(xdotool search --onlyvisible --name '^Previewer$' | head -1); "
        "xdotool mousemove --window $W 300 36 click 1; "
        "for i in $(seq 1 100); do [ -n \"$(ls outbox 2>/dev/null)\" ] && break; sleep 0.2; done; sleep 1;"
        "xdotool mousemove --window $W 385 36 click 1; "
        "for i in $(seq 1 100); do [ -s run.status ] && break; sleep 0.2; done; "
        "[ -s run.status ] || kill $RUN; cat run.status";
    EXPECT_EQ(run_command(script), "0\n") << slurp(dir + "/run.out");
    EXPECT_EQ(slurp(dir + "/run.out").find("KVX-"), std::string::npos) << slurp(dir + "/run.out");
    const std::string messages = run_command("ls " + dir + "/outbox 2>/dev/null | wc -l");
    ASSERT_EQ(messages, "1\n") << "no mail was sent";
    int status = 0;
    const std::string to = run_command("grep -ih '^To:' " + dir + "/outbox/*");
    EXPECT_NE(to.find("reader@example.org"), std::string::npos) << to;
    run_command("mkdir -p " + dir + "/parts && cd " + dir + "/parts && munpack -q " + dir + "/outbox/* 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string check = run_command("qpdf --check " + dir + "/parts/report.lis 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

TEST_F(ScreenRun, AFileRunNotInBatchIsNamedAfterTheModuleAndEqualsTheBatchRun)
{
    const std::string pdf = batch_pdf();
    int status = 0;
    const std::string said = run_command(runner("destype=file desformat=PDF batch=no") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    // The status window is the runner's resource window: nothing is said about a missing file.
    EXPECT_EQ(said, "");
    const std::string named = dir + "/demo.pdf";
    ASSERT_TRUE(std::filesystem::exists(named));
    run_command("qpdf --check " + named + " > /dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_command("pdftotext -layout " + named + " -"), run_command("pdftotext -layout " + pdf + " -"));
}

TEST_F(ScreenRun, APrinterRunNotInBatchPrintsEveryPageCopiesTimesWithoutADialog)
{
    const std::string spool = dir + "/spool";
    std::filesystem::create_directory(spool);
    int status = 0;
    const std::string said = run_command("export WIN_SPOOL_DIR=" + spool + "; " +
                                             runner("destype=printer \"desname=PostScript Printer\" copies=3 "
                                                    "printjob=no batch=no") + " 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    std::string job;
    for (const auto &entry : std::filesystem::directory_iterator(spool))
        job = entry.path().string();
    ASSERT_FALSE(job.empty()) << said;
    const std::string pages = run_command("pdfinfo " + batch_pdf() + " | sed -n 's/^Pages: *//p'");
    const std::string boxes =
        run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox '" + job + "' 2>&1 | grep -c '^%%BoundingBox'");
    EXPECT_EQ(std::atoi(boxes.c_str()), 3 * std::atoi(pages.c_str())) << job;
}

// Outside batch the run's messages reach the terminal once, whichever way the run ends.
TEST_F(ScreenRun, ARunNotInBatchSaysEachMessageOnce)
{
    const struct {
        std::string command;
        const char *message;
    } cases[] = {
        {runner("destype=screen background=yes batch=no"), "KVX-0190"},
        {"cd " + dir + " && QUENDAL_HOME=" QUENDAL_TEST_HOME " " BRISOLT " report=missing.rex userid=scott@" + dir +
             "/demo.db paramform=no destype=file desformat=PDF batch=no",
         "KVX-0110"},
    };
    for (const auto &c : cases) {
        int status = 0;
        const std::string said = run_command(c.command + " 2>&1", &status);
        EXPECT_NE(status, 0) << c.command;
        const size_t first = said.find(c.message);
        ASSERT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(c.message, first + 1), std::string::npos) << said;
    }
}

TEST_F(ScreenRun, BackgroundRunsOfTheScreenAreRefused)
{
    int status = 0;
    const std::string said = run_command(runner("destype=screen background=yes batch=no") + " 2>&1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(said.find("KVX-0190"), std::string::npos) << said;
}

}  // namespace
