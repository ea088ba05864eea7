// A breakpoint set the other way a person sets one in the designer's interpreter: a double click
// on a line of its source pane, the unit shown there by picking it in the window's navigator.
// The designer runs as a person starts it on a private X server, driven with xdotool; its
// windows are read with tesseract and the run's PDF with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "designer_interpreter.h"
#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

using namespace designer_interpreter;

// Three employees in three jobs of two departments, so that the report's records are few and
// its groups more than one.
const std::vector<std::string> kEmployees = {"ADAMS1", "LEWIS1", "SMITH1"};

struct DesignerSourcePane : ::testing::Test {
    TemporaryFolder dir{"designer-source-pane"};
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql && sqlite3 " +
                        dir.str() + "/demo.db \"delete from emp where name not in ('" + kEmployees[0] + "', '" +
                        kEmployees[1] + "', '" + kEmployees[2] + "')\"",
                    &status);
        ASSERT_EQ(status, 0);
        run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
        ASSERT_EQ(status, 0);
    }
};

// The pay formula picked in the navigator of Tools > Interpreter shows in the source pane; a
// double click on its line that computes the pay is refused while the formula has no code, with
// the alert that says so, and sets breakpoint 1 there once the formula is compiled. Left set, the
// breakpoint stops File > Run Report once for each employee, in the order the report prints
// them: at each stop a block typed in the console prints the salary of the employee being paid,
// and Go goes on to the next. After the last Go the run ends and its PDF reads as the runner's
// own run of the file.
TEST_F(DesignerSourcePane, ADoubleClickedLineStopsTheRunOnceForEachRecord)
{
    const std::string expected = runner_text(dir, "demo.rex");
    ASSERT_NE(expected.find("report total"), std::string::npos) << expected;
    // The employees in the order the report prints them, each with the salary its row shows in
    // cents ("3,881.47" is 388147), the way a block typed at a stop prints it.
    std::vector<std::pair<size_t, std::string>> rows;
    for (const std::string &name : kEmployees) {
        const size_t at = expected.find(name + " ");
        ASSERT_NE(at, std::string::npos) << expected;
        std::string cents;
        for (size_t i = expected.find_first_not_of(' ', at + name.size()); i < expected.size() && expected[i] != ' '; ++i)
            if (std::isdigit(static_cast<unsigned char>(expected[i])))
                cents += expected[i];
        rows.emplace_back(at, cents);
    }
    std::sort(rows.begin(), rows.end());
    Designer designer(dir, "demo.rex");
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.layout());
    ASSERT_TRUE(designer.interpreter());
    ASSERT_TRUE(designer.menu(70, 95, 31));  // View > Navigator

    // The Program Units heading's expand box, left of its name, one row above Attached
    // Libraries (the heading, selected, is drawn white on black, which tesseract does not read).
    const auto attached = designer.where("Attached"), built_in = designer.where("Built-in");
    ASSERT_GE(attached.second, 0) << designer.read;
    ASSERT_GT(built_in.second, attached.second) << designer.read;
    designer.click(designer.main, 9, 2 * attached.second - built_in.second);
    designer.idle();
    const auto unit = designer.where("CF_PAYFORMULA");
    ASSERT_GE(unit.second, 0) << designer.read;
    designer.click(designer.main, unit.first, unit.second);
    designer.idle();
    const std::string source = designer.shows("function CF_PAYFormula return Number is");
    ASSERT_NE(source.find("function CF_PAYFormula return Number is"), std::string::npos) << source;
    const auto line = designer.where("salary");
    ASSERT_GE(line.second, 0) << designer.read;

    designer.double_click(line.first, line.second);
    const std::string alert = window_named("^Quarro$", 20);
    ASSERT_FALSE(alert.empty()) << "no alert for a breakpoint on a formula without code";
    ASSERT_TRUE(wait_until_idle(designer.id(alert)));
    const std::string refused = words_of(alert, dir.str() + "/alert.png");
    EXPECT_NE(refused.find("DECBR-00001: The breakpoint cannot be"), std::string::npos) << refused;
    designer.click(alert, 200, 125);
    ASSERT_TRUE(none_shown("^Quarro$", 20)) << "the alert stayed";
    // The refusal set nothing: once the designer has dealt with the double click and the
    // alert's answer, the window shows no breakpoint set.
    ASSERT_TRUE(designer.idle());
    const std::string after = words_of(designer.main, dir.str() + "/main.png");
    EXPECT_EQ(after.find("Breakpoint 1 is set"), std::string::npos) << after;

    designer.focus_console();
    designer.type(".compile function cf_payformula");
    designer.double_click(line.first, line.second);
    const std::string set = designer.shows("Breakpoint 1 is set at line 3 of CF_PAYFORMULA");
    ASSERT_NE(set.find("Breakpoint 1 is set at line 3 of CF_PAYFORMULA"), std::string::npos) << set;
    // The mark "B( 1)" stands left of the line's text in the fixed-pitch face, where tesseract
    // reads its "B(" as often as not as "Be" or "BC", but its "1)" as it is.
    const auto mark = designer.where("1)");
    EXPECT_GE(mark.first, 0) << "the line shows no breakpoint mark: " << designer.read;
    EXPECT_LT(mark.first, line.first) << "the breakpoint mark is not left of the line: " << designer.read;
    EXPECT_LE(std::abs(mark.second - line.second), 6) << "the breakpoint mark is not on the line: " << designer.read;

    ASSERT_TRUE(designer.back_to_layout());
    ASSERT_TRUE(designer.run_report());
    const std::string stop = "Breakpoint 1: line 3 of CF_PAYFORMULA";
    for (const auto &[at, cents] : rows) {
        SCOPED_TRACE(cents);
        // The window of a new stop starts with an empty console: nothing printed at the stop before.
        const std::string stopped = designer.shows_when([&](const std::string &words) {
            return words.find(stop) != std::string::npos && words.find("paying") == std::string::npos;
        });
        ASSERT_NE(stopped.find(stop), std::string::npos) << stopped;
        designer.focus_console();
        designer.type("begin text_io.put_line('paying ' || to_char(:salary * 100)); end;");
        const std::string paying = designer.shows("paying " + cents);
        EXPECT_NE(paying.find("paying " + cents), std::string::npos) << paying;
        designer.type(".go");
    }
    ASSERT_TRUE(designer.run_ended()) << "the run did not end after its last record: " << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(pdf_text(dir.str() + "/out.pdf"), expected);

    // The compile gave the report new code, so Exit asks about saving it: No.
    ASSERT_TRUE(choose_from_menu(designer.main, 20, 40, 286));
    const std::string asked = window_named("^Tarvex$", 20);
    ASSERT_FALSE(asked.empty()) << "Exit did not ask about the compiled report";
    ASSERT_TRUE(wait_until_idle(designer.id(asked)));
    designer.click(asked, 198, 88);
    int status = -1;
    EXPECT_TRUE(designer_ended(designer.pid, status, 30)) << "the designer did not end";
    EXPECT_EQ(status, 0) << slurp(dir.str() + "/said.txt");
}

}  // namespace
