// The data model's query, group and data link dialogs, the query builder and a layout object's
// property page stand beside the main window, which still answers while one is open, and what
// the dialog's OK takes reaches the saved report; a column renamed in its dialog shows its new
// name in the diagram and in the program-unit editor its Edit... opened. The designer runs on a
// private X server as a person starts it; the saved definition file is read back as text.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "designer_sample_report.h"
#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

bool idle(const std::string &window)
{
    return wait_until_idle(uint32_t(std::strtoul(window.c_str(), nullptr, 10)));
}

struct DesignerModelessDialogs : DesignerOnTheSampleReport {
    int bar = -1;  // where the data model's diagram starts below its toolbar

    // File > Data Model (155): the diagram's top once it shows in the main window.
    bool data_model()
    {
        return choose_from_menu(main, 20, 40, 155) && (bar = model_bar(main)) > 0;
    }
    // A double click at a place of the diagram, counted from its top.
    void double_click_in_model(int x, int y)
    {
        run_command("xdotool mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y + bar) +
                    " click --repeat 2 --delay 80 1");
    }
    // The main window answers while the dialog is open: its File menu opens and the item at
    // `item` (the editor already in front) is taken.
    bool main_window_answers(int item) { return choose_from_menu(main, 20, 40, item); }
    std::string saved() { return saved_by_file_save(main, report); }
    // File > Exit after the save: the designer ends with nothing to ask and no leak.
    void exit_cleanly() { EXPECT_EQ(exited_cleanly(main, pid, dir), ""); }
};

// Q_DEPT's box double-clicked (98, 70): its query dialog; the main window's menu opens with the
// dialog up (File > Data Model taken); "5" typed as the maximum rows (175, 53), OK (269, 304): the saved query has
// MAX_ROWS 5.
TEST_F(DesignerModelessDialogs, TheQueryDialogLeavesTheMainWindowAnsweringAndItsOkIsSaved)
{
    ASSERT_TRUE(data_model()) << "the data model did not open";
    double_click_in_model(98, 70);
    const std::string query = window_named("^Query", 20);
    ASSERT_FALSE(query.empty()) << "the double click opened no query dialog";
    ASSERT_TRUE(idle(query));
    EXPECT_TRUE(main_window_answers(155)) << "the main window did not answer while the query dialog was open";
    ASSERT_TRUE(shown("^Query")) << "the dialog went when the main window was used";
    retype(query, 175, 53, "5");
    run_command("xdotool mousemove --window " + query + " 269 304 click 1");
    ASSERT_TRUE(none_shown("^Query", 15)) << "OK left the query dialog open";
    const std::string text = saved();
    ASSERT_FALSE(text.empty()) << "Save did not write the report";
    EXPECT_EQ(stored_of(text, "GUQ2_QUERY", "Q_DEPT", "MAX_ROWS"), 5);
    exit_cleanly();
}

// G_DEPT's box double-clicked on its name (78, 118): the group dialog; the main window answers;
// the group renamed G_DEPTS in its name field (230, 21), OK (110, 173): the saved group is
// G_DEPTS and no group of the old name is left.
TEST_F(DesignerModelessDialogs, TheGroupDialogLeavesTheMainWindowAnsweringAndItsOkIsSaved)
{
    ASSERT_TRUE(data_model()) << "the data model did not open";
    double_click_in_model(78, 118);
    const std::string group = window_named("^Group", 20);
    ASSERT_FALSE(group.empty()) << "the double click opened no group dialog";
    ASSERT_TRUE(idle(group));
    EXPECT_TRUE(main_window_answers(155)) << "the main window did not answer while the group dialog was open";
    ASSERT_TRUE(shown("^Group")) << "the dialog went when the main window was used";
    retype(group, 230, 21, "G_DEPTS");
    run_command("xdotool mousemove --window " + group + " 110 173 click 1");
    ASSERT_TRUE(none_shown("^Group", 15)) << "OK left the group dialog open";
    const std::string text = saved();
    ASSERT_FALSE(text.empty()) << "Save did not write the report";
    EXPECT_GT(stored_of(text, "GUQ2_GROUP", "G_DEPTS", "ITEMID"), 0) << "the new name was not saved";
    EXPECT_EQ(stored_of(text, "GUQ2_GROUP", "G_DEPT", "ITEMID"), -1) << "the old name is still saved";
    exit_cleanly();
}

// The link from G_DEPT to Q_EMP double-clicked on its line (181, 142): the data link dialog; the
// main window answers; the condition's pop list (its button at (285, 170), rows 13 pixels apart
// below it) set to its second entry, "<", OK (130, 223): the saved link's OPERATOR is 4, the code
// of "<".
TEST_F(DesignerModelessDialogs, TheDataLinkDialogLeavesTheMainWindowAnsweringAndItsOkIsSaved)
{
    ASSERT_TRUE(data_model()) << "the data model did not open";
    const std::string before = slurp(report);
    double_click_in_model(181, 142);
    const std::string link = window_named("^Data Link", 20);
    ASSERT_FALSE(link.empty()) << "the double click opened no data link dialog";
    ASSERT_TRUE(idle(link));
    EXPECT_TRUE(main_window_answers(155)) << "the main window did not answer while the link dialog was open";
    ASSERT_TRUE(shown("^Data Link")) << "the dialog went when the main window was used";
    run_command("xdotool mousemove --window " + link + " 285 170 click 1; " + kIdle +
                "; xdotool mousemove --window " + link + " 200 202 click 1; " + kIdle);
    run_command("xdotool mousemove --window " + link + " 130 223 click 1");
    ASSERT_TRUE(none_shown("^Data Link", 15)) << "OK left the link dialog open";
    const std::string text = saved();
    ASSERT_FALSE(text.empty()) << "Save did not write the report";
    const size_t at = text.find("DEFINE  GUQ2_LINK"), was = before.find("DEFINE  GUQ2_LINK");
    ASSERT_NE(at, std::string::npos) << "no link saved";
    ASSERT_NE(was, std::string::npos) << "the sample has no link";
    const auto operator_of = [](const std::string &t, size_t from) {
        const size_t f = t.find("\n   OPERATOR ", from);
        return f == std::string::npos ? -1L : std::atol(t.c_str() + t.find('=', f) + 1);
    };
    EXPECT_EQ(operator_of(before, was), 2) << "the sample's link is not an equality";
    EXPECT_EQ(operator_of(text, at), 4) << "the condition chosen was not saved";
    exit_cleanly();
}

// File > Layout (172), the report total's field double-clicked (480, 289): its property page;
// the main window answers; the field renamed F_TOTAL_PAY in the page's name field (300, 64), OK
// (245, 449): the saved field is F_TOTAL_PAY.
TEST_F(DesignerModelessDialogs, ALayoutObjectsPropertyPageLeavesTheMainWindowAnsweringAndItsOkIsSaved)
{
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));
    ASSERT_TRUE(layout_drawn(main, dir.str() + "/layout.png")) << "the layout did not draw";
    ASSERT_TRUE(idle(main));
    run_command("xdotool mousemove --window " + main + " 480 289 click --repeat 2 --delay 80 1");
    const std::string page = window_named("^Tarvex - Field", 20);
    ASSERT_FALSE(page.empty()) << "the double click opened no page";
    ASSERT_TRUE(idle(page));
    EXPECT_TRUE(main_window_answers(172)) << "the main window did not answer while the page was open";
    ASSERT_TRUE(shown("^Tarvex - Field")) << "the page went when the main window was used";
    retype(page, 300, 64, "F_TOTAL_PAY");
    run_command("xdotool mousemove --window " + page + " 245 449 click 1");
    ASSERT_TRUE(none_shown("^Tarvex - Field", 15)) << "OK left the page open";
    const std::string text = saved();
    ASSERT_FALSE(text.empty()) << "Save did not write the report";
    EXPECT_GT(stored_of(text, "GUQ2_FIELD", "F_TOTAL_PAY", "ITEMID"), 0) << "the new name was not saved";
    EXPECT_EQ(stored_of(text, "GUQ2_FIELD", "F_REPORT_PAY", "ITEMID"), -1) << "the old name is still saved";
    exit_cleanly();
}

// CF_PAY's row of G_EMP double-clicked (245, 283): the formula column's dialog; its Edit...
// (391, 194) opens the program-unit editor on the formula, moved clear of the dialog. The column
// renamed CF_WAGE in the dialog (its width given as 10, the stored 0 being no width), OK
// (110, 158): the diagram's row and the editor's object list (its third pop-list, around
// (530, 46)) read CF_WAGE, as tesseract reads them, the editor still showing the formula, and the
// saved report names the column so.
TEST_F(DesignerModelessDialogs, AColumnRenamedInItsDialogIsShownByItsNewNameInTheDiagramAndTheUnitEditor)
{
    ASSERT_TRUE(data_model()) << "the data model did not open";
    double_click_in_model(245, 283);
    const std::string column = window_named("^Formula Column$", 20);
    ASSERT_FALSE(column.empty()) << "the double click opened no column dialog";
    ASSERT_TRUE(idle(column));
    run_command("xdotool mousemove --window " + column + " 391 194 click 1");
    const std::string editor = window_named("Program Unit Editor", 20);
    ASSERT_FALSE(editor.empty()) << "Edit... opened no editor";
    run_command("xdotool windowmove " + editor + " 300 600");
    ASSERT_TRUE(idle(editor));
    const std::string shown_before = dir.str() + "/editor-before.png";
    run_command("import -window " + editor + " -crop 200x22+430+35 +repage -resize 300% -colorspace gray " + shown_before);
    ASSERT_NE(block_words(shown_before).find("CF_PAY"), std::string::npos) << "the editor does not list CF_PAY";
    retype(column, 300, 21, "CF_WAGE");
    retype(column, 300, 83, "10");
    run_command("xdotool mousemove --window " + column + " 110 158 click 1");
    ASSERT_TRUE(none_shown("^Formula Column$", 15)) << "OK left the column's dialog open";
    ASSERT_TRUE(idle(main));
    ASSERT_TRUE(idle(editor));

    const std::string row = dir.str() + "/row.png";
    run_command("import -window " + main + " -crop 110x16+192+" + std::to_string(bar + 276) +
                " +repage -resize 300% -colorspace gray " + row);
    EXPECT_NE(block_words(row).find("CF_WAGE"), std::string::npos) << "the diagram's row reads " << block_words(row);
    const std::string listed = dir.str() + "/editor-after.png";
    run_command("import -window " + editor + " -crop 200x22+430+35 +repage -resize 300% -colorspace gray " + listed);
    EXPECT_NE(block_words(listed).find("CF_WAGE"), std::string::npos) << "the editor's list reads " << block_words(listed);
    // The formula stays in the editor's pane below the lists.
    const std::string pane = dir.str() + "/pane.png";
    run_command("import -window " + editor + " -crop 640x80+0+60 +repage -resize 300% -colorspace gray " + pane);
    EXPECT_NE(block_words(pane).find("salary"), std::string::npos) << "the pane reads " << block_words(pane);

    run_command("xdotool mousemove --window " + editor + " 375 17 click 1");  // Close
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";
    const std::string text = saved();
    ASSERT_FALSE(text.empty()) << "Save did not write the report";
    EXPECT_GT(stored_of(text, "GUQ2_COLUMN", "CF_WAGE", "ITEMID"), 0) << "the new name was not saved";
    EXPECT_EQ(run_command("strings " + report + " | grep -c '\"CF_PAY\"'"), "0\n") << "the old name is still saved";
    exit_cleanly();
}

// Q_DEPT's query dialog with the end of its SELECT taken back to "select dept_id, name from ",
// then its Tables/Columns (60, 304): the query builder, moved clear of the query dialog, which
// lists the database's tables; the main window answers while it is open. DEPT chosen in its
// table list (40, 132) and its Table button (292, 353) put the table's name where the query's
// caret was; the builder's Close (407, 353), the query's OK: the saved query reads
// "select dept_id, name from DEPT".
TEST_F(DesignerModelessDialogs, TheQueryBuilderLeavesTheMainWindowAnsweringAndPutsItsTextAtTheQuerysCaret)
{
    ASSERT_TRUE(data_model()) << "the data model did not open";
    double_click_in_model(98, 70);
    const std::string query = window_named("^Query$", 20);
    ASSERT_FALSE(query.empty()) << "the double click opened no query dialog";
    ASSERT_TRUE(idle(query));
    run_command("xdotool mousemove --window " + query + " 200 200 click 1; " + kIdle +
                "; xdotool key ctrl+End key --repeat 21 --delay 5 BackSpace; " + kIdle);
    run_command("xdotool mousemove --window " + query + " 60 304 click 1");
    const std::string builder = window_named("^Query Builder$", 20);
    ASSERT_FALSE(builder.empty()) << "Tables/Columns opened no query builder: " << slurp(dir.str() + "/said.txt");
    run_command("xdotool windowmove " + builder + " 700 500");
    ASSERT_TRUE(idle(builder));
    EXPECT_TRUE(main_window_answers(155)) << "the main window did not answer while the query builder was open";
    ASSERT_TRUE(shown("^Query Builder$")) << "the builder went when the main window was used";
    run_command("xdotool mousemove --window " + builder + " 40 132 click 1; " + kIdle);
    run_command("xdotool mousemove --window " + builder + " 292 353 click 1; " + kIdle);
    run_command("xdotool mousemove --window " + builder + " 407 353 click 1");
    ASSERT_TRUE(none_shown("^Query Builder$", 15)) << "Close left the builder open";
    run_command("xdotool mousemove --window " + query + " 269 304 click 1");
    ASSERT_TRUE(none_shown("^Query$", 15)) << "OK left the query dialog open";
    const std::string text = saved();
    ASSERT_FALSE(text.empty()) << "Save did not write the report";
    EXPECT_NE(text.find("<<\"select dept_id, name from DEPT\">>"), std::string::npos)
        << run_command("grep -n 'select dept_id' " + report);
    exit_cleanly();
}

}  // namespace
