// The formula column's dialog and the program-unit editor its Edit... opens, driven through the
// designer's windows on a private X server: both take what a person does while the other is open,
// a formula kept as a bare expression shows from the top of the editor's pane, a refusal of the
// dialog leaves later questions their words, a refused name of a column, query or group is told
// with the kind of object it would name, and the question at Exit is traced as an alert. What
// happened is read from the saved report's text, the trace file and tesseract's reading of the
// windows' pictures.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "designer_steps.h"
#include "model_palette.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_bar.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The designer in a folder of its own with the sample database, started as a person starts it.
struct Designer {
    const TemporaryFolder &dir;
    pid_t pid = -1;
    std::string main;
    int status = -1;

    explicit Designer(const TemporaryFolder &folder, const std::vector<std::string> &args = {})
        : dir(folder), pid(launch_designer(folder, args)), main(find_window("^Tarvex Designer$"))
    {
    }
    ~Designer() { end_designer(pid); }
    bool ended(int seconds) { return designer_ended(pid, status, seconds); }
    void click(const std::string &window, int x, int y)
    {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1; " + kIdle);
    }
    bool menu(int bar_x, int item_x, int item_y) { return choose_from_menu(main, bar_x, item_x, item_y); }
    int bar = -1;  // where the data model's palette starts, below its toolbar
    // File > New Report and Data Model: whether the data model's palette appeared.
    bool new_data_model()
    {
        return file(30) && file(155) && wait_until([&] { return (bar = line_start(main, 31, 200)) > 30; }, 20);
    }
    std::string at(int x, int y) const
    {
        return "mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y + bar);
    }
    // A query over emp drawn with the query tool in the data model, RIGHT pixels right of the
    // first one's place, and typed in its dialog: the dialog, still open, or "".
    std::string draw_query(int right)
    {
        if (!wait_until([&] {
                run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::query)) + " click 1 " + at(52 + right, 40) + " mousedown 1; " + kIdle +
                            "; xdotool " + at(110 + right, 55) + "; " + kIdle + "; xdotool " + at(172 + right, 70) +
                            "; " + kIdle + "; xdotool mouseup 1");
                return wait_until([] { return shown("^Query"); }, 3);
            }))
            return "";
        const std::string query = find_window("^Query", 5000);
        click(query, 200, 200);
        run_command("xdotool type --delay 5 'select e.name ename, e.salary, e.bonus from emp e'");
        return query;
    }
    // The query dialog's OK at (270, 305): whether it closed.
    bool query_ok(const std::string &query)
    {
        click(query, 270, 305);
        return none_shown("^Query", 15);
    }
    // File > New Report and Data Model; in the data model a query over emp drawn with the query
    // tool and typed in its dialog, then the formula tool clicked into the query's group: the
    // formula column's dialog, or "".
    std::string new_formula_column()
    {
        if (!new_data_model())
            return "";
        const std::string query = draw_query(0);
        if (query.empty() || !query_ok(query))
            return "";
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::formula)) + " click 1 sleep 0.3 " + at(100, 200) + " click 1");
        return find_window("^Formula Column$", 20000);
    }
    std::string words;  // what the last message box read said
    // Whether the message box comes to read SAID (tesseract reads its picture, enlarged).
    bool box_says(const std::string &box, const std::string &said)
    {
        const std::string png = dir.str() + "/box.png";
        return wait_until([&] {
            run_command("import -window " + box + " " + png + " && convert " + png + " -resize 300% -colorspace gray " +
                        png);
            words = "the message box reads: " + block_words(png);
            return words.find(said) != std::string::npos;
        });
    }
    // File > Exit with changes made: the question it asks about them, drawn, or "".
    std::string exit_question()
    {
        if (!file(286))
            return "";
        const std::string question = find_window("^Tarvex$", 20000);
        run_command(kIdle);
        return question;
    }
    // File menu items by their place: New Report 30, Open 48, Save As 110, Data Model 155,
    // Layout 172, Exit 286.
    bool file(int y) { return menu(20, 40, y); }
    bool through_location(int item, const std::string &file, const std::string &dialog)
    {
        return ::through_location(main, item, file, dialog);
    }
};

struct DesignerColumnDialog : ::testing::Test {
    TemporaryFolder dir{"designer-column"};
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
        ASSERT_EQ(status, 0);
    }
};

// File > New Report, a query over emp drawn in the data model, the formula tool clicked into its
// group and the dialog's Edit... The editor is moved clear of the dialog. With the editor open
// the dialog's name is typed anew; with the dialog open a line is typed in the editor and
// compiled; the dialog's OK closes it while the editor stays; the editor's Close, Save As: the
// saved report has the column under its new name and the typed line, and the designer ends
// cleanly.
TEST_F(DesignerColumnDialog, TheDialogAndTheEditorItOpensBothTakeWhatIsTyped)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string column = designer.new_formula_column();
    ASSERT_FALSE(column.empty()) << "no formula column's dialog in a new report's data model";
    designer.click(column, 391, 194);  // Edit...
    const std::string editor = find_window("Program Unit Editor", 20000);
    ASSERT_FALSE(editor.empty()) << "Edit... opened no editor";
    // The dialog is 445 x 374 from (289, 197): the editor goes below it.
    run_command("xdotool windowmove " + editor + " 300 600; " + kIdle);

    // The dialog's name field at (300, 21): its old name taken back, the new one typed.
    designer.click(column, 300, 21);
    run_command("xdotool key End key --repeat 8 BackSpace type --delay 5 CF_TOTAL; " + kIdle);
    // The editor's "begin" line at y 91: a line after it, then Compile at (35, 17).
    designer.click(editor, 300, 91);
    run_command("xdotool key End Return type --delay 5 '  return :salary * 2;'; " + kIdle);
    designer.click(editor, 35, 17);
    ASSERT_FALSE(shown("^Tarvex$")) << "the compile asked something";
    // OK at (110, 158) closes the dialog; the editor stays.
    designer.click(column, 110, 158);
    ASSERT_TRUE(none_shown("^Formula Column$", 15)) << "OK left the column's dialog open";
    ASSERT_TRUE(shown("Program Unit Editor")) << "the editor went with the dialog";
    designer.click(editor, 375, 17);  // Close
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";

    const std::string saved = dir.str() + "/live.rex";
    ASSERT_TRUE(designer.through_location(110, saved, "^Save")) << "Save As did not finish";
    ASSERT_TRUE(wait_until([&] { return slurp(saved).find("END") != std::string::npos; }));
    EXPECT_NE(slurp(saved).find("NAME             = <<\"CF_TOTAL\">>"), std::string::npos)
        << "the name typed in the dialog was not kept:\n" << run_command("grep -n CF_ " + saved);
    EXPECT_NE(slurp(saved).find("  return :salary * 2;"), std::string::npos)
        << "the line typed in the editor was not kept:\n" << run_command("grep -n -A3 begin " + saved);
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// The sample report with its formula CF_PAY kept as the bare expression the runner takes: opened,
// F_PAY clicked in the layout, Tools > Program Unit Editor..., Formulas and CF_PAY chosen in the
// editor's lists. The expression is the pane's first line, right below the lists (tesseract
// reads it there), and nothing is drawn further down the pane.
TEST_F(DesignerColumnDialog, AFormulaKeptAsABareExpressionShowsFromThePanesTop)
{
    std::string report = slurp(std::string(QUENDAL_SAMPLES) + "/demo.rex");
    const std::string unit = "<<\"function CF_PAYFormula return Number is\nbegin\n  return :salary + nvl(:bonus, 0);\nend;\">>";
    const size_t from = report.find(unit);
    ASSERT_NE(from, std::string::npos) << "the sample's formula is not where the test looks";
    report.replace(from, unit.size(), "<<\":salary + nvl(:bonus, 0)\">>");
    const std::string file = dir.str() + "/bare.rex";
    std::ofstream(file) << report;

    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.through_location(48, file, "^Open$")) << "the report did not open";
    ASSERT_TRUE(designer.file(172));
    const std::string png = dir.str() + "/layout.png";
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + designer.main + " " + png);
        return dark_in(png, 0, 20, 640, 500) > 3000;
    })) << "the layout did not draw";
    designer.click(designer.main, 540, 157);
    ASSERT_TRUE(designer.menu(240, 290, 31));
    const std::string editor = find_window("Program Unit Editor", 20000);
    ASSERT_FALSE(editor.empty()) << "Tools gave no editor";
    run_command(kIdle);
    // The category list at (310, 46), Formulas at (240, 105); the object list at (530, 46),
    // CF_PAY at (470, 79).
    designer.click(editor, 310, 46);
    designer.click(editor, 240, 105);
    designer.click(editor, 530, 46);
    designer.click(editor, 470, 79);
    ASSERT_TRUE(wait_until([&] { return run_command("xdotool getwindowname " + editor).find("CF_PAYFORMULA") != std::string::npos; }))
        << "CF_PAY's formula was not chosen: " << run_command("xdotool getwindowname " + editor);
    const std::string shot = dir.str() + "/editor.png";
    run_command("import -window " + editor + " " + shot);
    const std::string top = dir.str() + "/top.png";
    run_command("convert " + shot + " -crop 640x30+0+60 +repage -resize 300% -colorspace gray " + top);
    const std::string words = run_command("tesseract " + top + " - --psm 7 2>/dev/null");
    EXPECT_NE(words.find("salary"), std::string::npos) << "the pane's first line reads: " << words;
    // The pane's text stands left of its scroll bar's column, whose arrow boxes are drawn at
    // its foot.
    EXPECT_EQ(dark_in(shot, 0, 100, 620, 400), 0) << "the pane has ink below its first line";

    designer.click(editor, 375, 17);  // Close
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}


// A formula column's OK pressed before its formula has a body is refused ("KVX-0588"); the alert
// answered, the dialog closed, File > Exit asks whether to save, in words (tesseract reads them
// in the question's picture); No ends the designer.
TEST_F(DesignerColumnDialog, TheSaveQuestionAfterARefusalHasItsWords)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string column = designer.new_formula_column();
    ASSERT_FALSE(column.empty()) << "no formula column's dialog in a new report's data model";
    designer.click(column, 110, 158);  // OK
    const std::string refusal = find_window("^Tarvex$", 15000);
    ASSERT_FALSE(refusal.empty()) << "OK on a formula without a body was taken";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$"));
    designer.click(column, 290, 158);  // Close
    ASSERT_TRUE(none_shown("^Formula Column$")) << "Close left the dialog open";
    const std::string question = designer.exit_question();
    ASSERT_FALSE(question.empty()) << "Exit did not ask about the changes";
    const std::string png = dir.str() + "/question.png";
    run_command("import -window " + question + " " + png + " && convert " + png +
                " -resize 300% -colorspace gray " + png);
    const std::string words = run_command("tesseract " + png + " - --psm 6 2>/dev/null");
    EXPECT_NE(words.find("Save the changes"), std::string::npos) << "the question reads: " << words;
    designer.click(question, 198, 88);  // No, the second of the three buttons along its foot
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
}

// A formula column's name refused in its dialog is told with the kind of column: the name of the
// query's column ENAME typed, OK says it exists already, naming a column; the name taken away,
// OK says a formula's name must not be empty (tesseract reads each message box). The dialog
// stays open after each.
TEST_F(DesignerColumnDialog, ARefusedNameIsToldWithTheKindOfColumn)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string column = designer.new_formula_column();
    ASSERT_FALSE(column.empty()) << "no formula column's dialog in a new report's data model";
    const struct {
        const char *typed, *said;
    } cases[] = {{"ENAME", "An object of this name exists already (column)."},
                 {"", "A formula name must not be empty."}};
    for (const auto &c : cases) {
        // The name field at (300, 21): its old name taken back, the new one typed; then OK.
        designer.click(column, 300, 21);
        run_command("xdotool key End key --repeat 30 BackSpace" + std::string(*c.typed ? " type --delay 5 " : "") +
                    c.typed + "; " + kIdle);
        designer.click(column, 110, 158);
        const std::string box = find_window("^Tarvex$", 15000);
        ASSERT_FALSE(box.empty()) << "OK took the name '" << c.typed << "'";
        EXPECT_TRUE(designer.box_says(box, c.said)) << designer.words;
        run_command("xdotool key Return");
        ASSERT_TRUE(none_shown("^Tarvex$"))
            << "Return left a message box up after '" << c.typed << "'";
        ASSERT_TRUE(shown("^Formula Column$")) << "the refusal closed the dialog";
    }
    designer.click(column, 290, 158);  // Close
    ASSERT_TRUE(none_shown("^Formula Column$")) << "Close left the dialog open";
}

// The designer started with a trace of its errors: the question File > Exit asks about the
// changes made in a new report's data model is written to the trace as an alert's record, in
// its words.
TEST_F(DesignerColumnDialog, TheQuestionAtExitIsTracedAsAnAlert)
{
    const std::string trace = dir.str() + "/run.trc";
    Designer designer(dir, {"tracefile=" + trace, "traceopts=trace_err"});
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string column = designer.new_formula_column();
    ASSERT_FALSE(column.empty()) << "no formula column's dialog in a new report's data model";
    designer.click(column, 290, 158);  // Close
    ASSERT_TRUE(none_shown("^Formula Column$")) << "Close left the dialog open";
    const std::string question = designer.exit_question();
    ASSERT_FALSE(question.empty()) << "Exit did not ask about the changes";
    designer.click(question, 198, 88);  // No
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    const std::string traced = slurp(trace);
    const size_t at = traced.find("\nALR  ");
    ASSERT_NE(at, std::string::npos) << "no alert in the trace:\n" << traced;
    EXPECT_NE(traced.substr(at, traced.find('\n', at + 1) - at).find("Save the changes"), std::string::npos)
        << traced;
}

// A second query drawn in the data model and given the first one's name is refused in words
// that name a query (tesseract reads the message box); its dialog stays open.
TEST_F(DesignerColumnDialog, AQuerysNameTakenAlreadyIsToldAsAQuerys)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.new_data_model()) << "no data model for a new report";
    const std::string first = designer.draw_query(0);
    ASSERT_FALSE(first.empty()) << "the query tool drew no query";
    ASSERT_TRUE(designer.query_ok(first)) << "the first query was not taken";
    const std::string second = designer.draw_query(250);
    ASSERT_FALSE(second.empty()) << "the query tool drew no second query";
    // The name field at (235, 21) given the first query's name, Q_1; then OK.
    designer.click(second, 235, 21);
    run_command("xdotool key End key --repeat 30 BackSpace type --delay 5 Q_1; " + kIdle);
    designer.click(second, 270, 305);
    const std::string box = find_window("^Tarvex$", 15000);
    ASSERT_FALSE(box.empty()) << "OK took the first query's name";
    EXPECT_TRUE(designer.box_says(box, "An object of this name exists already (query).")) << designer.words;
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$")) << "Return left the message box up";
    EXPECT_TRUE(shown("^Query")) << "the refusal closed the query's dialog";
}

// The second query's group given the first one's name in its dialog (opened by a double click
// on its title) is refused in words that name a group; its dialog stays open.
TEST_F(DesignerColumnDialog, AGroupsNameTakenAlreadyIsToldAsAGroups)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.new_data_model()) << "no data model for a new report";
    for (int right : {0, 250}) {
        const std::string query = designer.draw_query(right);
        ASSERT_FALSE(query.empty()) << "the query tool drew no query at " << right;
        ASSERT_TRUE(designer.query_ok(query)) << "the query at " << right << " was not taken";
    }
    // The second group, G_2, has its title at (360, 128) below the palette's top.
    run_command("xdotool " + designer.at(360, 128) + " click --repeat 2 --delay 80 1; " + kIdle);
    const std::string group = find_window("^Group$", 15000);
    ASSERT_FALSE(group.empty()) << "a double click on the group's title opened no dialog";
    // The name field at (200, 21) given G_1; then OK at (110, 170).
    designer.click(group, 200, 21);
    run_command("xdotool key End key --repeat 30 BackSpace type --delay 5 G_1; " + kIdle);
    designer.click(group, 110, 170);
    const std::string box = find_window("^Tarvex$", 15000);
    ASSERT_FALSE(box.empty()) << "OK took the first group's name";
    EXPECT_TRUE(designer.box_says(box, "An object of this name exists already (group).")) << designer.words;
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$")) << "Return left the message box up";
    EXPECT_TRUE(shown("^Group$")) << "the refusal closed the group's dialog";
}

}  // namespace
