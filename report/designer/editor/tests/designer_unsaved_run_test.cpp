// A report run from the designer is the report as its editors left it, saved or not: the
// designer program started as a person starts it (its own binary, PATH and DISPLAY alone, the
// report on its command line) on a private X server, driven with xdotool, and what it did read
// outside it: the run's PDF through pdftotext -bbox, the report file byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer_interpreter.h"
#include "designer_steps.h"
#include "pdf_words.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

using namespace designer_interpreter;


// Every word of a PDF with its place, one a line, to compare two runs' pages.
std::string placed_words(const std::string &pdf)
{
    std::string out;
    char line[64];
    for (const pdf_word &w : pdf_words_of(pdf)) {
        std::snprintf(line, sizeof line, " %d %.2f %.2f\n", w.page, w.x, w.y);
        out += w.text + line;
    }
    return out;
}

struct DesignerUnsavedRun : ::testing::Test {
    TemporaryFolder dir{"designer-unsaved-run"};
    std::string sample;
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
        ASSERT_EQ(status, 0);
        sample = slurp(std::string(QUENDAL_SAMPLES) + "/demo.rex");
        std::ofstream(dir.str() + "/demo.rex") << sample;
    }
    // The runner's batch run of the report file as it stands on disk.
    std::string runner_pdf()
    {
        int status = -1;
        run_command("env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " userid=scott/tiger@" + dir.str() +
                        "/demo.db report=" + dir.str() + "/demo.rex destype=file desname=" + dir.str() +
                        "/runner.pdf desformat=pdf batch=yes >/dev/null 2>&1",
                    &status);
        return status == 0 ? dir.str() + "/runner.pdf" : "";
    }
    // What the runner prints of the file as it stands, its words with their places (none is a
    // failure), and the designer's layout opened on the report.
    void open_layout(Designer &designer, std::string *runner_words)
    {
        *runner_words = placed_words(runner_pdf());
        ASSERT_FALSE(runner_words->empty());
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(designer.layout());
    }
    // The report total's field, its box from (407, 280) to (580, 298) of the main window,
    // dragged an inch right in the layout.
    static void drag_report_total(Designer &designer)
    {
        run_command("xdotool mousemove --window " + designer.main + " 480 289 mousedown 1; " + kIdle +
                    "; xdotool mousemove --window " + designer.main + " 530 289; " + kIdle +
                    "; xdotool mousemove --window " + designer.main + " 576 289; " + kIdle + "; xdotool mouseup 1");
        designer.idle();
    }
    // File > Run Report to the PDF, once the form's Run Report button took it; the PDF is
    // removed first, so that the one read is this run's.
    std::string run(Designer &designer)
    {
        const std::string pdf = dir.str() + "/out.pdf";
        std::remove(pdf.c_str());
        if (!designer.run_report() || !designer.run_ended())
            return "";
        return pdf;
    }
};

// The report total's field dragged an inch in the layout and not saved: Run Report prints it an
// inch right of where the runner prints the file, and the file is as it was, byte for byte. A
// second run prints the same pages, and Exit asks about the unsaved drag (No leaves the file).
TEST_F(DesignerUnsavedRun, ARunPrintsAnEditNotSavedAndTheFileStaysAsItWas)
{
    const std::string runner = runner_pdf();
    ASSERT_FALSE(runner.empty());
    const double saved_at = left_of_word_after(runner, "report", "total");
    ASSERT_GT(saved_at, 0);
    const std::string runner_words = placed_words(runner);

    Designer designer(dir, "demo.rex");
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.layout());
    drag_report_total(designer);

    const std::string first = run(designer);
    ASSERT_FALSE(first.empty()) << slurp(dir.str() + "/said.txt");
    EXPECT_NEAR(left_of_word_after(first, "report", "total") - saved_at, 72.0, 0.01);
    const std::string first_words = placed_words(first);
    EXPECT_NE(first_words, runner_words);
    EXPECT_EQ(slurp(dir.str() + "/demo.rex"), sample) << "the run changed the report file";

    const std::string second = run(designer);
    ASSERT_FALSE(second.empty()) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(placed_words(second), first_words) << "the second run printed other pages";

    designer.exit_without_saving();
    EXPECT_EQ(slurp(dir.str() + "/demo.rex"), sample);
    EXPECT_EQ(placed_words(runner_pdf()), runner_words) << "the runner's pages of the file changed";
    EXPECT_EQ(left_in(dir), "demo.db\ndemo.rex\n") << "the run left files behind";
}

// The pay formula compiled in the interpreter after a run of the unsaved drag: the next run
// prints what the first printed, and the runner's pages of the file are those of the file.
TEST_F(DesignerUnsavedRun, ACompileAfterARunLeavesTheNextRunAsTheFirst)
{
    Designer designer(dir, "demo.rex");
    std::string runner_words;
    ASSERT_NO_FATAL_FAILURE(open_layout(designer, &runner_words));
    drag_report_total(designer);
    const std::string first = run(designer);
    ASSERT_FALSE(first.empty()) << slurp(dir.str() + "/said.txt");
    const std::string first_words = placed_words(first);

    ASSERT_TRUE(designer.interpreter());
    designer.focus_console();
    designer.type(".compile function cf_payformula");
    designer.type("begin text_io.put_line('typed ' || to_char(6 * 7)); end;");
    const std::string console = designer.shows("typed 42");
    EXPECT_NE(console.find("typed 42"), std::string::npos) << console;
    EXPECT_EQ(console.find("DEP"), std::string::npos) << console;
    ASSERT_TRUE(designer.back_to_layout());

    const std::string again = run(designer);
    ASSERT_FALSE(again.empty()) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(placed_words(again), first_words);
    designer.exit_without_saving();
    EXPECT_EQ(slurp(dir.str() + "/demo.rex"), sample);
    EXPECT_EQ(placed_words(runner_pdf()), runner_words);
}

// Q_DEPT's maximum of rows set to 1 in its query dialog (File > Data Model, its box
// double-clicked at (98, 70) below the diagram's top, 1 typed at (175, 53), OK at (269, 304))
// and not saved: Run Report prints the first department alone, the runner prints all five
// from the file, which is as it was.
TEST_F(DesignerUnsavedRun, ARunTakesAQuerysRowLimitSetInItsDialogAndNotSaved)
{
    const std::string runner = pdf_text(runner_pdf());
    for (const char *department : {"ACCOUNTING", "RESEARCH", "LOGISTICS"})
        ASSERT_NE(runner.find(department), std::string::npos) << runner;

    Designer designer(dir, "demo.rex");
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.menu(20, 40, 155));
    const int bar = model_bar(designer.main);
    ASSERT_GT(bar, 0) << "the data model did not open";
    run_command("xdotool mousemove --window " + designer.main + " 98 " + std::to_string(70 + bar) +
                " click --repeat 2 --delay 80 1");
    const std::string query = window_named("^Query", 20);
    ASSERT_FALSE(query.empty()) << "the double click opened no query dialog";
    ASSERT_TRUE(wait_until_idle(designer.id(query)));
    retype(query, 175, 53, "1");
    run_command("xdotool mousemove --window " + query + " 269 304 click 1");
    ASSERT_TRUE(none_shown("^Query", 15)) << "OK left the query dialog open";
    designer.idle();

    const std::string pdf = run(designer);
    ASSERT_FALSE(pdf.empty()) << slurp(dir.str() + "/said.txt");
    const std::string printed = pdf_text(pdf);
    EXPECT_NE(printed.find("ACCOUNTING"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("RESEARCH"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("LOGISTICS"), std::string::npos) << printed;
    designer.exit_without_saving();
    EXPECT_EQ(slurp(dir.str() + "/demo.rex"), sample);
    EXPECT_EQ(pdf_text(runner_pdf()), runner);
}

// How many times the interpreter's console shows `text`.
size_t times(const std::string &words, const std::string &text)
{
    size_t n = 0;
    for (size_t at = words.find(text); at != std::string::npos; at = words.find(text, at + 1))
        ++n;
    return n;
}

// The pay formula, compiled in the interpreter and called from a typed block, answers there
// as it does before a run (its bind variables are the report's, which a typed block has not),
// and the same after a run: the run's binding of them went with the run. The run prints the
// runner's pages of the file, and Exit ends the designer with status 0.
TEST_F(DesignerUnsavedRun, TheFormulaCalledInTheInterpreterAfterARunAnswersAsBefore)
{
    Designer designer(dir, "demo.rex");
    std::string runner_words;
    ASSERT_NO_FATAL_FAILURE(open_layout(designer, &runner_words));
    ASSERT_TRUE(designer.interpreter());
    designer.focus_console();
    designer.type(".compile function cf_payformula");
    const std::string call = "begin text_io.put_line('pay ' || to_char(cf_payformula)); end;";
    designer.type(call);
    const std::string before = designer.shows("Bad bind variable 'BONUS'");
    ASSERT_EQ(times(before, "Bad bind variable"), 2u) << before;
    ASSERT_TRUE(designer.back_to_layout());

    const std::string pdf = run(designer);
    ASSERT_FALSE(pdf.empty()) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(placed_words(pdf), runner_words);

    ASSERT_TRUE(designer.back_to_interpreter());
    designer.focus_console();
    designer.type(call);
    // The typed block compiles as its keys are dealt with: a designer that did not live
    // through it has ended by now, and has no window left to read.
    int status = 0;
    if (waitpid(designer.pid, &status, WNOHANG) == designer.pid) {
        designer.pid = -1;
        FAIL() << "the designer ended: " << slurp(dir.str() + "/said.txt");
    }
    const std::string after =
        designer.shows_when([](const std::string &words) { return times(words, "Bad bind variable") >= 4; });
    EXPECT_EQ(times(after, "Bad bind variable"), 4u) << after;
    EXPECT_EQ(times(after, "Quarro>"), times(before, "Quarro>") + 1) << after;
    ASSERT_TRUE(designer.back_to_layout());
    designer.exit_without_saving();
    EXPECT_EQ(slurp(dir.str() + "/demo.rex"), sample);
}

}  // namespace
