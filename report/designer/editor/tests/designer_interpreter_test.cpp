// The designer's interpreter is the one its report runs use: the designer program started as a
// person starts it (its own binary, PATH and DISPLAY alone, the report named on its command
// line) on a private X server, driven with xdotool, and what it did read outside it: the
// interpreter's console and help window through tesseract, the run's PDF through pdftotext.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "designer_interpreter.h"
#include "designer_steps.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

using namespace designer_interpreter;

struct DesignerInterpreter : ::testing::Test {
    TemporaryFolder dir{"designer-interpreter"};
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
        ASSERT_EQ(status, 0);
        // The sample report, and a copy whose pay formula stops its run at the first employee
        // paid 3000 (ADAMS1, the only one), as a breakpoint there would.
        std::string report = slurp(std::string(QUENDAL_SAMPLES) + "/demo.rex");
        std::ofstream(dir.str() + "/demo.rex") << report;
        const std::string body = "begin\n  return :salary";
        const size_t at = report.find(body);
        ASSERT_NE(at, std::string::npos);
        report.insert(at + 6, "  if :salary = 3000 then\n    debug.suspend;\n  end if;\n");
        std::ofstream(dir.str() + "/stops.rex") << report;
    }
};

// Tools > Interpreter opens the interpreter of the session the runs use, and a block typed there
// prints. A run from the File menu writes its PDF; afterwards the same window, reached again
// through the Window menu, still prints what a typed block writes.
TEST_F(DesignerInterpreter, TheInterpreterOfToolsStillPrintsAfterAReportRun)
{
    Designer designer(dir, "demo.rex");
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.layout());
    ASSERT_TRUE(designer.interpreter());
    EXPECT_NE(designer.shows("Debug View Window Help").find("Debug View Window Help"), std::string::npos)
        << "the interpreter's menus are not on the bar";
    designer.focus_console();
    designer.type("begin text_io.put_line('sum ' || to_char(40 + 2)); end;");
    const std::string before = designer.shows("sum 42");
    EXPECT_NE(before.find("sum 42"), std::string::npos) << before;

    ASSERT_TRUE(designer.back_to_layout());
    ASSERT_TRUE(designer.run_report());
    ASSERT_TRUE(designer.run_ended()) << slurp(dir.str() + "/said.txt");
    EXPECT_NE(pdf_text(dir.str() + "/out.pdf").find("ADAMS1"), std::string::npos);

    ASSERT_TRUE(designer.back_to_interpreter());
    designer.focus_console();
    designer.type("begin text_io.put_line('sum ' || to_char(50 + 5)); end;");
    const std::string after = designer.shows("sum 55");
    EXPECT_NE(after.find("sum 55"), std::string::npos) << after;
    EXPECT_NE(after.find("sum 42"), std::string::npos) << "the window lost what it showed: " << after;
    ASSERT_TRUE(designer.back_to_layout());
    designer.exit_without_saving();
}

// A run from the File menu that stops in its pay formula shows the stop in the interpreter's
// window for runs: its Help shows the interpreter's topic in the designer's help window, a
// block typed there prints, and a breakpoint set there on the formula's last line stops the
// run again. Deleting the breakpoint and going on lets the run end with its PDF; the window of
// Tools > Interpreter, opened afterwards, prints as well.
TEST_F(DesignerInterpreter, ARunStoppedInItsFormulaIsDebuggedInTheInterpreterAndItsHelpIsTheDesigners)
{
    Designer designer(dir, "stops.rex");
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.layout());
    ASSERT_TRUE(designer.run_report());
    // The debugger's prompt, and the formula in the source pane.
    const std::string stopped = designer.shows("(debug");
    ASSERT_NE(stopped.find("(debug"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("debug.suspend;"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("function CF_PAYFormula return Number is"), std::string::npos) << stopped;

    ASSERT_TRUE(designer.menu(110, 125, 31));  // Help > Help
    const std::string help = find_window("^Tarvex Designer Help$", 20000);
    ASSERT_FALSE(help.empty()) << "Help showed no help window: " << slurp(dir.str() + "/said.txt");
    const std::string topic = words_of(help, dir.str() + "/help.png");
    EXPECT_EQ(topic.find("The Interpreter"), 0u) << topic;
    ASSERT_TRUE(send_delete_window(designer.id(help)));
    ASSERT_TRUE(wait_until([] { return find_window("^Tarvex Designer Help$", 100).empty(); }));

    designer.focus_console();
    designer.type("begin text_io.put_line('pay ' || to_char(3000 + 1)); end;");
    const std::string printed = designer.shows("pay 3001");
    EXPECT_NE(printed.find("pay 3001"), std::string::npos) << printed;

    designer.type(".break function cf_payformula line 6");
    designer.type(".go");
    const std::string again = designer.shows("Breakpoint 1: line 6 of CF_PAYFORMULA");
    EXPECT_NE(again.find("Breakpoint 1: line 6 of CF_PAYFORMULA"), std::string::npos) << again;

    designer.focus_console();
    designer.type(".delete breakpoint 1");
    designer.type(".go");
    ASSERT_TRUE(designer.run_ended()) << slurp(dir.str() + "/said.txt");
    EXPECT_NE(pdf_text(dir.str() + "/out.pdf").find("ADAMS1"), std::string::npos);

    ASSERT_TRUE(designer.interpreter());
    designer.focus_console();
    designer.type("begin text_io.put_line('sum ' || to_char(60 + 6)); end;");
    const std::string after = designer.shows("sum 66");
    EXPECT_NE(after.find("sum 66"), std::string::npos) << after;
    ASSERT_TRUE(designer.back_to_layout());
    designer.exit_without_saving();
}

// A breakpoint set in Tools > Interpreter before File > Run Report, on the pay formula's line
// that computes the pay, stops that run there: the interpreter's window shows the stop and the
// formula's text. Once the breakpoint is deleted Go lets the run end, and its PDF reads as the
// runner's own run of the file does; the run leaves nothing in the folder. A breakpoint needs
// the unit's code, which a compile typed in the interpreter gives (the report then holds new
// code, and Exit asks about it: No leaves the file as it was) or an earlier run does (a run
// changes nothing, and Exit asks nothing).
TEST_F(DesignerInterpreter, ABreakpointSetBeforeARunStopsItInItsFormula)
{
    const std::string expected = runner_text(dir, "demo.rex");
    ASSERT_NE(expected.find("report total"), std::string::npos) << expected;
    const std::string files = left_in(dir), report = slurp(dir.str() + "/demo.rex");
    const struct {
        const char *compiled_by;
        bool asked_at_exit;
    } cases[] = {{".compile function cf_payformula", true}, {"a run", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.compiled_by);
        std::remove((dir.str() + "/out.pdf").c_str());
        Designer designer(dir, "demo.rex");
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(designer.layout());
        if (!c.asked_at_exit) {
            ASSERT_TRUE(designer.run_report());
            ASSERT_TRUE(designer.run_ended()) << slurp(dir.str() + "/said.txt");
            std::remove((dir.str() + "/out.pdf").c_str());
        }
        ASSERT_TRUE(designer.interpreter());
        designer.focus_console();
        if (c.asked_at_exit)
            designer.type(c.compiled_by);
        designer.type(".break function cf_payformula line 3");
        const std::string set = designer.shows("Breakpoint 1 is set at line 3 of CF_PAYFORMULA");
        ASSERT_NE(set.find("Breakpoint 1 is set at line 3 of CF_PAYFORMULA"), std::string::npos) << set;
        ASSERT_TRUE(designer.back_to_layout());
        ASSERT_TRUE(designer.run_report());

        const std::string stop = "Breakpoint 1: line 3 of CF_PAYFORMULA";
        const std::string stopped = designer.shows(stop);
        ASSERT_NE(stopped.find(stop), std::string::npos) << stopped;
        EXPECT_NE(stopped.find("function CF_PAYFormula return Number is"), std::string::npos) << stopped;
        EXPECT_NE(stopped.find("(debug"), std::string::npos) << stopped;

        designer.focus_console();
        designer.type(".delete breakpoint 1");
        designer.type(".go");
        ASSERT_TRUE(designer.run_ended()) << slurp(dir.str() + "/said.txt");
        EXPECT_EQ(pdf_text(dir.str() + "/out.pdf"), expected);
        EXPECT_EQ(left_in(dir), files);

        ASSERT_TRUE(choose_from_menu(designer.main, 20, 40, 286));
        const std::string asked = window_named("^Tarvex$", c.asked_at_exit ? 20 : 3);
        EXPECT_EQ(!asked.empty(), c.asked_at_exit);
        if (!asked.empty()) {
            ASSERT_TRUE(wait_until_idle(designer.id(asked)));
            designer.click(asked, 198, 88);
        }
        int status = -1;
        EXPECT_TRUE(designer_ended(designer.pid, status, 30)) << "the designer did not end";
        EXPECT_EQ(status, 0) << slurp(dir.str() + "/said.txt");
        EXPECT_EQ(slurp(dir.str() + "/demo.rex"), report) << "the report's file was written";
    }
}

// The report's units, compiled by a run from the designer, are saved with the report by File >
// Save: the runner's run of the saved file reads as its run of the file before.
TEST_F(DesignerInterpreter, AReportSavedAfterARunRunsAsBefore)
{
    const std::string expected = runner_text(dir, "demo.rex");
    ASSERT_NE(expected.find("report total"), std::string::npos) << expected;
    Designer designer(dir, "demo.rex");
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.layout());
    ASSERT_TRUE(designer.run_report());
    ASSERT_TRUE(designer.run_ended()) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.menu(20, 40, 92));
    ASSERT_TRUE(choose_from_menu(designer.main, 20, 40, 286));
    const std::string asked = window_named("^Tarvex$", 3);
    EXPECT_TRUE(asked.empty()) << "Exit asked about the saved report";
    int status = -1;
    EXPECT_TRUE(designer_ended(designer.pid, status, 30)) << "the designer did not end";
    EXPECT_EQ(status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(runner_text(dir, "demo.rex"), expected);
}

}  // namespace
