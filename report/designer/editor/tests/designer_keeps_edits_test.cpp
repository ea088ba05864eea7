// What a person does in the designer's editors reaches the saved report: the designer program
// started as a person starts it (its own binary, an environment of PATH and DISPLAY alone) on a
// private X server, driven with xdotool on its windows found by name, and the outcome read
// outside it: the saved definition file and brisolt's PDF of it through pdftotext -bbox.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "designer_program.h"
#include "designer_steps.h"
#include "model_palette.h"
#include "object_servers.h"
#include "pdf_words.h"
#include "png_pixels.h"
#include "run_command.h"
#include "saved_object_scripts.h"
#include "temporary_folder.h"
#include "window_bar.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// A stretch of a picture, as text to compare.
std::string crop(const std::string &png, const std::string &geometry)
{
    return run_command("convert " + png + " -crop " + geometry + " +repage ppm:- | md5sum");
}

struct DesignerKeepsEdits : ::testing::Test {
    TemporaryFolder dir{"designer-keeps"};
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
        ASSERT_EQ(status, 0);
        for (const char *name : {"original", "edited"})
            run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/" + name + ".rex", &status);
        ASSERT_EQ(status, 0);
    }
};

// The dialogs' cases in a suite of their own, so that the two suites run side by side.
struct DesignerDialogsKeepWhatIsChosen : DesignerKeepsEdits {};

// Each change of the parameter form's selection is told to the object navigator's listener as
// well as to the form's own menus: a field clicked, then the other, then the page, in the
// designer started with nothing set. The navigator has no nodes to show, so the form window
// shows only its selection (handles on the clicked field, none once the page is clicked), no
// message comes up, and File > Exit ends the program cleanly with the report unchanged.
TEST_F(DesignerKeepsEdits, TheFormsSelectionIsFollowedWithoutAMessageAndExitEndsClean)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(dir.str() + "/edited.rex")) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(190));
    const std::string form = window_named(": Parameter Form", 20);
    ASSERT_FALSE(form.empty());
    // The form's page once it stands still, the tool palette and rulers left out: the palette's
    // indicator follows the attributes of what is selected, the rulers mark the pointer.
    const auto still = [&](const std::string &name) {
        const std::string png = dir.str() + "/" + name + ".png";
        std::string last;
        wait_until([&] {
            run_command("import -window " + form + " " + png);
            const std::string now = crop(png, "400x170+70+28");
            const bool same = now == last;
            last = now;
            return same;
        }, 10);
        return last;
    };
    const std::string plain = still("plain");
    // The fields' boxes lie 1.5 to 3.5 inches across, their tops 36 and 68 pixels down.
    run_command("xdotool mousemove --window " + form + " 260 46 click 1");
    const std::string first = still("first");
    run_command("xdotool mousemove --window " + form + " 260 78 click 1");
    const std::string second = still("second");
    run_command("xdotool mousemove --window " + form + " 300 260 click 1");
    const std::string none = still("none");
    EXPECT_NE(first, plain) << "the first field shows no selection";
    EXPECT_NE(second, first) << "the selection did not move to the second field";
    EXPECT_EQ(none, plain) << "a click on the page left something selected";
    EXPECT_TRUE(run_command("xdotool search --onlyvisible --name '^Tarvex$' 2>/dev/null").empty())
        << "a message came up: " << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(286));
    ASSERT_TRUE(designer.ended(30)) << "File > Exit left the designer running";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(slurp(dir.str() + "/said.txt"), "");
}

// The words of a help window as tesseract reads them, its lines joined by blanks as the help
// file's paragraphs are.
std::string help_words(const std::string &help, const std::string &png)
{
    run_command(kIdle);
    run_command("import -window " + help + " " + png + " && convert " + png +
                " -colorspace gray -filter Lanczos -resize 200% " + png);
    return block_words(png);
}

// Help > Help on Window over the designer's main window shows the designer's start topic in its
// help window. The Help button of the language environment's program-unit editor, opened from
// the layout by Tools > Program Unit Editor on the F_PAY field, then shows the editor's topic
// in that help window: the environment hosted by the designer shows its help in the help file
// the designer opened, not in a help file of its own.
TEST_F(DesignerKeepsEdits, TheProgramUnitEditorsHelpShowsItsTopicInTheDesignersHelp)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.menu(146, 180, 31));  // Help > Help on Window
    const std::string start = window_named("^Tarvex Designer Help$", 20);
    ASSERT_FALSE(start.empty()) << "Help on Window showed no help window: " << slurp(dir.str() + "/said.txt");
    const std::string first = help_words(start, dir.str() + "/start.png");
    EXPECT_NE(first.find("Tarvex Designer makes and changes report definitions"), std::string::npos) << first;
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(start))));
    ASSERT_TRUE(none_shown("^Tarvex Designer Help$")) << "closing left the help window up";
    ASSERT_TRUE(designer.open_file(dir.str() + "/edited.rex")) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    run_command("xdotool mousemove --window " + designer.main + " 540 157 click 1; " + kIdle);
    ASSERT_TRUE(designer.menu(240, 270, 31));  // Tools > Program Unit Editor...
    const std::string editor = window_named("Program Unit Editor", 20);
    ASSERT_FALSE(editor.empty()) << "no program-unit editor: " << slurp(dir.str() + "/said.txt");
    run_command(kIdle + "; xdotool mousemove --window " + editor + " 443 17 click 1");
    const std::string help = window_named("^Tarvex Designer Help$", 20);
    ASSERT_FALSE(help.empty()) << "Help showed no help window: " << slurp(dir.str() + "/said.txt");
    EXPECT_FALSE(shown("^Quendal Pravik Help$")) << "the environment opened a help file of its own";
    const std::string words = help_words(help, dir.str() + "/help.png");
    EXPECT_EQ(words.find("The Program Unit Editor"), 0u) << words;
    EXPECT_NE(words.find("Quarro text"), std::string::npos) << words;
    designer.exit_closing_the_editor();
}

// The language environment's interpreter window, opened by Tools > Interpreter, carries a Help
// menu of its own beside the designer's Window menu: its Help shows the interpreter's topic in
// the designer's help window, not in a help file of the environment's own.
TEST_F(DesignerKeepsEdits, TheInterpretersHelpShowsItsTopicInTheDesignersHelp)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(dir.str() + "/edited.rex")) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    ASSERT_TRUE(designer.menu(240, 270, 49));  // Tools > Interpreter...
    ASSERT_TRUE(wait_until([&] { return designer.bar_words().find("Debug") != std::string::npos; }, 20))
        << "the interpreter's menu did not come: " << designer.bar_words();
    EXPECT_NE(designer.bar_words().find("Window Help"), std::string::npos) << designer.bar_words();
    ASSERT_TRUE(designer.menu(158, 180, 31));  // Help > Help
    const std::string help = window_named("^Tarvex Designer Help$", 20);
    ASSERT_FALSE(help.empty()) << "Help showed no help window: " << slurp(dir.str() + "/said.txt");
    EXPECT_FALSE(shown("^Quendal Pravik Help$")) << "the environment opened a help file of its own";
    const std::string words = help_words(help, dir.str() + "/help.png");
    EXPECT_EQ(words.find("The Interpreter"), 0u) << words;
    EXPECT_NE(words.find("runs Quarro blocks and commands"), std::string::npos) << words;
}

// The language environment's program-unit editor, opened from the layout by Tools > Program
// Unit Editor on the F_PAY field, carries the interpreter's main title before its own.
TEST_F(DesignerKeepsEdits, TheProgramUnitEditorsTitleNamesTheInterpreter)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(dir.str() + "/edited.rex")) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    run_command("xdotool mousemove --window " + designer.main + " 540 157 click 1; " + kIdle);
    ASSERT_TRUE(designer.menu(240, 270, 31));  // Tools > Program Unit Editor...
    const std::string editor = window_named("Program Unit Editor", 20);
    ASSERT_FALSE(editor.empty()) << "no program-unit editor: " << slurp(dir.str() + "/said.txt");
    // The editor shows under its own name first and is given its whole title a moment later:
    // the title is read until it is the whole one or 20 seconds went by.
    const std::string expected = "Quarro Interpreter - Program Unit Editor (F_PAYFORMATTRIGGER)";
    std::string title;
    wait_until([&] {
        title = run_command("xdotool getwindowname " + editor);
        title = title.substr(0, title.find_last_not_of('\n') + 1);
        return title == expected;
    }, 20);
    EXPECT_EQ(title, expected);
    designer.exit_closing_the_editor();
}

// The report total's field dragged one inch right in the layout and the rulers turned on
// (View > Rulers), then File > Save and File > Exit: brisolt prints the saved report's total
// 72 points further right than the original's, and the report opened again shows its layout
// with the rulers as it was left. The main window holding the layout shows all its palette.
TEST_F(DesignerKeepsEdits, AFieldDraggedAnInchAndTheRulersReachTheSavedReport)
{
    const std::string edited = dir.str() + "/edited.rex";
    std::string with_rulers, without;
    {
        Designer designer(dir);
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
        ASSERT_TRUE(designer.file(172));
        without = designer.layout_shown(dir.str() + "/without.png");
        ASSERT_FALSE(without.empty()) << "the layout did not draw";
        // The main window shows the whole tool palette: its 23rd and last cell (the matrix
        // tool), 25 pixels each below the bar.
        EXPECT_GT(dark_in(without, 4, 20 + 22 * 25, 28, 20 + 23 * 25), 20) << "the palette's last tool is hidden";
        designer.drag_report_total();
        ASSERT_TRUE(designer.menu(90, 110, 172));  // View > Rulers
        with_rulers = designer.layout_shown(dir.str() + "/with.png");
        ASSERT_NE(crop(with_rulers, "600x20+34+21"), crop(without, "600x20+34+21")) << "no rulers shown";
        ASSERT_TRUE(designer.file(92));
        ASSERT_TRUE(wait_until([&] { return slurp(edited).find("X                = 40140") != std::string::npos; }))
            << "the saved report keeps the field where it was";
        ASSERT_TRUE(designer.file(286));
        EXPECT_TRUE(designer.ended(20)) << "Exit asked about a saved report";
        // Ended with status 0: the sanitizer's leak check (run on every exit of this build)
        // found nothing left of the location dialogs, the layout or the drag.
        EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    }
    const std::string before = brisolt_pdf(dir, "original"), after = brisolt_pdf(dir, "edited");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    const double from = left_of_word_after(before, "report", "total"), to = left_of_word_after(after, "report", "total");
    ASSERT_GT(from, 0);
    EXPECT_NEAR(to - from, 72.0, 0.01) << from << " " << to;

    Designer again(dir);
    ASSERT_FALSE(again.main.empty());
    ASSERT_TRUE(again.open_file(edited));
    ASSERT_TRUE(again.file(172));
    const std::string reopened = again.layout_shown(dir.str() + "/reopened.png");
    ASSERT_FALSE(reopened.empty());
    EXPECT_EQ(crop(reopened, "600x20+34+21"), crop(with_rulers, "600x20+34+21")) << "the rulers are not shown";
}

// After File > Save As the main window's bar is still the layout's: its Edit menu, opened at
// once, is the layout's (Deselect All, the object items), not the bare one of the main window
// with no document in front (Import... of pictures; the layout's own is Import Text...), and its
// Format menu is there.
TEST_F(DesignerKeepsEdits, TheLayoutsMenusStayOnTheBarAfterSaveAs)
{
    const std::string saved = dir.str() + "/saved.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(dir.str() + "/edited.rex")) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    ASSERT_TRUE(designer.save_as(saved)) << "no file dialog";
    ASSERT_TRUE(wait_until([&] { return slurp(saved).find("F_REPORT_PAY") != std::string::npos; })) << "nothing saved";
    ASSERT_TRUE(none_shown("^Save"));
    const std::string edit = designer.pull_down_words(54, dir.str() + "/edit.png");
    EXPECT_NE(edit.find("DeselectAll"), std::string::npos) << edit;
    EXPECT_EQ(edit.find("Import..."), std::string::npos) << edit;
    EXPECT_NE(designer.bar_words().find("Format"), std::string::npos);
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// A click on the report total's field in the layout selects it, and its eight selection handles
// show: a dark square at each corner and at each edge's middle of its box, from (407, 280) to
// (580, 298) of the main window, where before the click only the box's edge was drawn.
TEST_F(DesignerKeepsEdits, ASelectedFieldShowsItsEightHandles)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(dir.str() + "/edited.rex")) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    const std::string before = designer.layout_shown(dir.str() + "/before.png");
    ASSERT_FALSE(before.empty()) << "the layout did not draw";
    run_command("xdotool mousemove --window " + designer.main + " 480 289 click 1");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(designer.main.c_str(), nullptr, 10))));
    const std::string after = designer.layout_shown(dir.str() + "/after.png");
    ASSERT_FALSE(after.empty());
    const int left = 407, top = 280, right = 580, bottom = 298;
    const int middle_x = (left + right) / 2, middle_y = (top + bottom) / 2;
    const std::pair<int, int> handles[8] = {{left, top},        {right, top},       {right, bottom}, {left, bottom},
                                            {middle_x, top},    {middle_x, bottom}, {left, middle_y}, {right, middle_y}};
    for (const auto &[x, y] : handles) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        // A 7 x 7 square round the point: the edge alone darkens at most two of its lines, a
        // handle a square of its middle as well.
        EXPECT_LE(dark_in(before, x - 3, y - 3, x + 4, y + 4), 14);
        EXPECT_GE(dark_in(after, x - 3, y - 3, x + 4, y + 4), 22);
    }
    // Saved first, as a click in the layout counts as an edit: Exit then asks nothing.
    const std::string edited = dir.str() + "/edited.rex";
    const long long before_save = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before_save; }));
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// Window > Cascade and Window > Tile with the layout open in the main window: after each the
// layout is drawn again whole, its tool palette down to its last tool and its frames, and a
// double click on the report total still opens the field's property page.
TEST_F(DesignerKeepsEdits, TheLayoutKeepsItsPaletteAndCommandsAfterCascadeAndTile)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    const std::string before = designer.layout_shown(dir.str() + "/before.png");
    ASSERT_FALSE(before.empty()) << "the layout did not draw";
    // The layout's Window menu at 285 of its bar: Cascade 30, Tile 47.
    for (const int item : {30, 47}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(designer.menu(285, 300, item));
        const std::string after = designer.layout_shown(dir.str() + "/after.png");
        ASSERT_FALSE(after.empty()) << "the layout was not drawn again";
        EXPECT_GT(dark_in(after, 4, 20 + 22 * 25, 28, 20 + 23 * 25), 20) << "the palette's last tool is gone";
        // The report total's field, as the layout drew it before.
        EXPECT_EQ(crop(after, "180x24+400+278"), crop(before, "180x24+400+278")) << "the layout's frames are gone";
    }
    run_command("xdotool mousemove --window " + designer.main + " 480 289 click --repeat 2 --delay 80 1");
    const std::string page = window_named("^Tarvex - Field", 20);
    ASSERT_FALSE(page.empty()) << "the layout takes no command after the arrangements";
    // Clicked once the page has taken in what made it: under load its window shows first.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(page.c_str(), nullptr, 10))));
    // Close at (434, 449) of the page.
    run_command("xdotool mousemove --window " + page + " 434 449 click 1");
    EXPECT_TRUE(none_shown("^Tarvex - Field")) << "Close left the page open";
    // Saved first, so that Exit asks nothing: the designer ends at once, with status 0 (no leak).
    const long long before_save = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before_save; }));
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// The same drag, then File > Exit: the designer asks about the changed report, and Yes (its
// Return) saves the layout as it was left before the designer ends.
TEST_F(DesignerKeepsEdits, ExitAnsweredYesSavesTheDraggedField)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    designer.drag_report_total();
    ASSERT_TRUE(designer.file(286));
    ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "Exit did not ask about the changed report";
    run_command("xdotool key Return");
    EXPECT_TRUE(designer.ended(20)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_NE(slurp(edited).find("X                = 40140"), std::string::npos) << "the dragged field was not saved";
}

// The query box Q_DEPT dragged an inch right and an inch down in the data model, between two
// File > Save: the second saved report keeps the box an inch (8192 units) further both ways.
TEST_F(DesignerKeepsEdits, AQueryBoxDraggedInTheDataModelReachesTheSavedReport)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(155));
    const std::string model = designer.data_model();
    ASSERT_FALSE(model.empty()) << "the data model did not open";
    ASSERT_TRUE(designer.file(92));
    long x0 = -1, y0 = -1;
    ASSERT_TRUE(wait_until([&] {
        x0 = stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "X");
        y0 = stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "Y");
        return x0 > 0 && y0 > 0;
    })) << "the first Save kept no place of the query box";
    // Q_DEPT's box spans (57, 62) to (141, 80) of the diagram, below the window's toolbar.
    const int bar = model_bar(model);
    ASSERT_GT(bar, 0) << "the data model's palette was not drawn";
    const auto at = [&](int x, int y) {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar);
    };
    run_command("xdotool " + at(100, 70) + " mousedown 1; " + kIdle + "; xdotool " + at(150, 120) + "; " + kIdle +
                "; xdotool " + at(196, 166) + "; " + kIdle + "; xdotool mouseup 1");
    ASSERT_TRUE(designer.file(92));
    ASSERT_TRUE(wait_until([&] { return stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "X") != x0; }))
        << "the dragged box was not saved";
    EXPECT_EQ(stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "X") - x0, 8192);
    EXPECT_EQ(stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "Y") - y0, 8192);
}

// A field of the saved report's data model or layout (neither has a name of its own); -1 when
// there is none.
long data_model_field(const std::string &text, const std::string &field, const std::string &table = "GUQ2_DATA_MODEL")
{
    const size_t at = text.find("DEFINE  " + table);
    if (at == std::string::npos)
        return -1;
    const std::string block = text.substr(at, text.find("\nEND", at) - at);
    const size_t f = block.find("\n   " + field + " ");
    return f == std::string::npos ? -1 : std::atol(block.c_str() + block.find('=', f) + 1);
}

// The data model is a document of the main window over its whole client area, whichever
// editor opened first and whatever place it kept: brought back over the layout (which grows the main window to show its
// palette), nothing of the layout shows below the data model's palette cells, and Save keeps
// the window's place and size, which the main window's client area gives.
TEST_F(DesignerKeepsEdits, TheDataModelCoversTheMainWindowsClientArea)
{
    // The third time the report keeps the place the second Save gave it, taller than the main
    // window's first client area: cut to that area, it is still the whole of it.
    for (const auto &[model_first, fresh] : {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}}) {
        SCOPED_TRACE(std::string(model_first ? "data model first" : "layout first") + (fresh ? "" : ", place kept"));
        const std::string edited = dir.str() + "/edited.rex";
        if (fresh)
            run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + edited);
        else
            ASSERT_GT(data_model_field(slurp(edited), "WINDOW_HT"), 480) << "the place kept is no taller";
        Designer designer(dir);
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
        if (model_first) {
            ASSERT_TRUE(designer.file(155));
            ASSERT_FALSE(designer.data_model().empty()) << "the data model did not open";
        }
        ASSERT_TRUE(designer.file(172));
        ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
        // File > Data Model opens it, or hides it when it is open: an open one comes back
        // through the layout's Window menu at 285 of its bar, its first document at 92.
        ASSERT_TRUE(model_first ? designer.menu(285, 300, 92) : designer.file(155));
        const int bar = model_bar(designer.main);
        ASSERT_GT(bar, 0) << "the data model did not come to the front";
        const std::string png = dir.str() + "/model.png";
        int width = 0, height = 0;
        // Below the palette's cells and left of its edge line: white.
        ASSERT_TRUE(wait_until([&] {
            run_command("import -window " + designer.main + " " + png);
            const auto pixels = read_png(png);
            for (const auto &[at, rgb] : pixels) {
                width = std::max(width, at.first + 1);
                height = std::max(height, at.second + 1);
            }
            return dark_in(png, 0, bar + model_palette_end() + 2, 31, height) == 0;
        }, 10)) << png << ": something shows below the data model's palette";
        ASSERT_TRUE(designer.file(92));
        ASSERT_TRUE(wait_until([&] { return data_model_field(slurp(edited), "WINDOW_WD") > 0; }))
            << "Save kept no size of the data model's window";
        // The client area lies below the main window's menu bar (20 pixels).
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_X"), 0);
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_Y"), 0);
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_WD"), width);
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_HT"), height - 20);
    }
}

// Whether a vertical scroll bar's grey track (192 in each colour) runs down the right 16 pixels
// of a main window's picture of that size, from below the bar to the horizontal scroll bar.
bool scroll_bar_at_right(const std::string &png, int width, int height)
{
    int track = 0;
    for (const auto &[at, rgb] : read_png(png))
        track += at.first >= width - 16 && at.second >= 21 && at.second < height - 17 && (rgb & 0xFFFFFF) == 0xC0C0C0;
    return track > 15 * (height - 38);
}

// The layout is a document of the main window too: it opens over the client area (the main
// window first grown to show the whole palette), so its vertical scroll bar stands at the main
// window's right edge, and Save keeps that place. Reopened, it takes the place kept.
TEST_F(DesignerKeepsEdits, TheLayoutOpensInsideTheMainWindowsClientArea)
{
    const std::string edited = dir.str() + "/edited.rex";
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + edited);
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "place kept" : "first place");
        Designer designer(dir);
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
        ASSERT_TRUE(designer.file(172));
        const std::string png = dir.str() + "/layout-" + std::to_string(kept) + ".png";
        ASSERT_FALSE(designer.layout_shown(png).empty()) << "the layout did not draw";
        // A layout wider than the main window would leave its white page at the right edge.
        int width = 0, height = 0;
        for (const auto &[at, rgb] : read_png(png)) {
            width = std::max(width, at.first + 1);
            height = std::max(height, at.second + 1);
        }
        // The palette's cells (25 pixels each), the horizontal scroll bar and the bar.
        EXPECT_GE(height, 20 + 23 * 25 + 16) << png << ": the main window hides the palette's lowest tools";
        EXPECT_TRUE(scroll_bar_at_right(png, width, height)) << png << ": no vertical scroll bar at the main window's right edge";
        ASSERT_TRUE(designer.file(92));
        ASSERT_TRUE(wait_until([&] { return data_model_field(slurp(edited), "WINDOW_WD", "GUQ2_LAYOUT") > 0; }))
            << "Save kept no size of the layout's window";
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_X", "GUQ2_LAYOUT"), 0);
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_Y", "GUQ2_LAYOUT"), 0);
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_WD", "GUQ2_LAYOUT"), width);
        EXPECT_EQ(data_model_field(slurp(edited), "WINDOW_HT", "GUQ2_LAYOUT"), height - 20);
        if (!kept)
            continue;
        // The main window grown behind the data model: the layout brought back to the front
        // takes the larger client area, its scroll bar again at the right edge.
        ASSERT_TRUE(designer.file(155));
        ASSERT_GT(model_bar(designer.main), 0) << "the data model did not come to the front";
        run_command("xdotool windowsize " + designer.main + " 760 700");
        const uint32_t main_id = uint32_t(std::strtoul(designer.main.c_str(), nullptr, 10));
        run_command("xdotool key ctrl+F6");
        ASSERT_TRUE(wait_until_idle(main_id));
        ASSERT_TRUE(wait_until([&] { return designer.bar_words().find("Format") != std::string::npos; }, 10))
            << "the layout did not come back to the front";
        const std::string grown = dir.str() + "/grown.png";
        ASSERT_TRUE(wait_until([&] {
            run_command("import -window " + designer.main + " " + grown);
            return scroll_bar_at_right(grown, 760, 700);
        }, 10)) << grown << ": the layout did not take the grown client area";
    }
}

// The data model's names stay inside their boxes. A report-level column's name centred on a
// box narrower than it is cut at both edges: the wide name of the second box (CS_REPORT_PAY)
// reaches nothing of the first box, whose name is short here. The link row of Q_EMP (its child
// column EMP_DEPT_ID) is below the query's name and no connector crosses it, as tesseract reads.
TEST_F(DesignerKeepsEdits, TheDataModelsNamesStayInTheirBoxes)
{
    const std::string edited = dir.str() + "/edited.rex";
    run_command("sed -i 's/<<\"CS_PAGE_PAY\">>/<<\"CS_P\">>/' " + edited);
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(155));
    const int bar = model_bar(designer.main);
    ASSERT_GT(bar, 0) << "the data model did not open";
    const std::string png = dir.str() + "/model.png";
    run_command("import -window " + designer.main + " " + png);
    // The first box spans x 32 to 108 of the main window and the 16 rows from the palette's
    // top; its name "CS_P" ends near its middle.
    EXPECT_EQ(dark_in(png, 92, bar + 3, 107, bar + 14), 0) << png << ": the second box's name runs into the first";
    // Q_EMP's box: its name and below it its link row.
    const std::string box = dir.str() + "/q_emp.png";
    run_command("convert " + png + " -crop 100x40+200+" + std::to_string(bar + 61) +
                " +repage -filter Lanczos -resize 400% -colorspace gray " + box);
    const std::string words = run_command("tesseract " + box + " - --psm 6 2>/dev/null | tr -s ' \\n' ' '");
    EXPECT_NE(words.find("Q_EMP EMP_DEPT"), std::string::npos) << box << ": " << words;
}

// The data model scrolls: its vertical scroll bar's down arrow, at the bottom right of the main
// window, moves the diagram up by a line (16 pixels), and a box dragged there an inch right and
// an inch down is saved an inch further both ways, as without the scroll; a click in the bar's
// track below its thumb moves the diagram a page up, out of sight.
TEST_F(DesignerKeepsEdits, TheDataModelScrollsAndABoxDraggedThereIsSavedWhereItWasDropped)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(155));
    const std::string model = designer.data_model();
    ASSERT_FALSE(model.empty()) << "the data model did not open";
    ASSERT_TRUE(designer.file(92));
    long x0 = -1, y0 = -1;
    ASSERT_TRUE(wait_until([&] {
        x0 = stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "X");
        y0 = stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "Y");
        return x0 > 0 && y0 > 0;
    })) << "the first Save kept no place of the query box";
    const int bar = model_bar(model);
    ASSERT_GT(bar, 0) << "the data model's palette was not drawn";
    const std::string png = dir.str() + "/model.png";
    run_command("import -window " + model + " " + png);
    int width = 0, height = 0;
    for (const auto &[at, rgb] : read_png(png)) {
        width = std::max(width, at.first + 1);
        height = std::max(height, at.second + 1);
    }
    const std::string before = crop(png, "500x300+32+" + std::to_string(bar + 16));
    run_command("xdotool mousemove --window " + model + " " + std::to_string(width - 8) + " " +
                std::to_string(height - 8) + " click 1; " + kIdle);
    // What stood 16 pixels lower now stands at the top.
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + model + " " + png);
        return crop(png, "500x300+32+" + std::to_string(bar)) == before;
    }, 10)) << png << ": the diagram did not move up by a line";
    // Q_DEPT's box spans (57, 62) to (141, 80) of the diagram before the scroll.
    const auto at = [&](int x, int y) {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar - 16);
    };
    run_command("xdotool " + at(100, 70) + " mousedown 1; " + kIdle + "; xdotool " + at(150, 120) + "; " + kIdle +
                "; xdotool " + at(196, 166) + "; " + kIdle + "; xdotool mouseup 1");
    ASSERT_TRUE(designer.file(92));
    ASSERT_TRUE(wait_until([&] { return stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "X") != x0; }))
        << "the dragged box was not saved";
    EXPECT_EQ(stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "X") - x0, 8192);
    EXPECT_EQ(stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "Y") - y0, 8192);
    // A page down: nothing of the diagram is left in its view.
    run_command("xdotool mousemove --window " + model + " " + std::to_string(width - 8) + " " +
                std::to_string(height - 80) + " click 1; " + kIdle);
    EXPECT_TRUE(wait_until([&] {
        run_command("import -window " + model + " " + png);
        return dark_in(png, 33, bar + 2, width - 20, height - 20) == 0;
    }, 10)) << png << ": the diagram did not move a page up";
}

// The buttons of the data model's own toolbar do what their menu items do, the outcome read in
// the saved report: Properties with the query box Q_DEPT marked opens its query dialog (its
// Maximum rows set to 5), Report Properties the report's dialog (its Title set).
TEST_F(DesignerKeepsEdits, TheDataModelsToolbarButtonsActAsTheirMenuItems)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(155));
    const std::string model = designer.data_model();
    ASSERT_FALSE(model.empty()) << "the data model did not open";
    const uint32_t model_id = uint32_t(std::strtoul(model.c_str(), nullptr, 10));
    const int bar = model_bar(model);
    ASSERT_GT(bar, 0) << "the data model's palette was not drawn";
    const auto at = [&](int x, int y) {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar);
    };
    // The bar's buttons, 21 pixels apart from its left, their middles 12 pixels above the
    // bar's end: Select All, Properties, Report Properties.
    const auto button = [&](int place) {
        run_command("xdotool mousemove --window " + model + " " + std::to_string(13 + 21 * place) + " " +
                    std::to_string(bar - 12) + " click 1");
        return wait_until_idle(model_id);
    };
    const auto save = [&] {
        const long long before = written_at(edited);
        return designer.file(92) && wait_until([&] { return written_at(edited) != before; });
    };
    run_command("xdotool " + at(100, 70) + " click 1");
    ASSERT_TRUE(wait_until_idle(model_id));
    ASSERT_TRUE(button(1));
    const std::string query = window_named("^Query", 20);
    ASSERT_FALSE(query.empty()) << "Properties opened no dialog for Q_DEPT";
    run_command("xdotool mousemove --window " + query + " 175 53 click 1; " + kIdle + "; xdotool type 5");
    run_command("xdotool mousemove --window " + query + " 269 304 click 1");
    ASSERT_TRUE(none_shown("^Query", 15)) << "OK left the query dialog open";

    ASSERT_TRUE(button(2));
    const std::string report = window_named("^Report Properties$", 20);
    ASSERT_FALSE(report.empty()) << "Report Properties opened no dialog";
    run_command("xdotool mousemove --window " + report + " 270 345 click 1; " + kIdle + "; xdotool type 'Bar Title'");
    run_command("xdotool mousemove --window " + report + " 195 426 click 1");
    ASSERT_TRUE(none_shown("^Report Properties$", 15)) << "OK left the dialog open";
    ASSERT_TRUE(save());
    EXPECT_EQ(stored_of(slurp(edited), "GUQ2_QUERY", "Q_DEPT", "MAX_ROWS"), 5);
    EXPECT_NE(slurp(edited).find("TITLE            = <<\"Bar Title\">>"), std::string::npos)
        << "the report's title was not saved";

    // File > Exit: the Report Properties dialog went with its OK, so the saved report has no
    // other window to ask about and the designer ends (it asked about the gone dialog's window,
    // whose freed record it then read).
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// Select All of the data model, from its own bar's Edit menu and from its toolbar, selects
// every box of the diagram: a drag of Q_DEPT an inch right and down then moves each query,
// group, report-level column and parameter box as far, as the saved report shows; the toolbar's
// Select All and the drag back put each where it was.
TEST_F(DesignerKeepsEdits, SelectAllInTheDataModelMovesEveryBoxWithTheDrag)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(155));
    const std::string model = designer.data_model();
    ASSERT_FALSE(model.empty()) << "the data model did not open in the main window";
    const uint32_t model_id = uint32_t(std::strtoul(model.c_str(), nullptr, 10));
    const int bar = model_bar(model);
    const auto at = [&](int x, int y) {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar);
    };
    const auto save = [&] {
        const long long before = written_at(edited);
        return designer.file(92) && wait_until([&] { return written_at(edited) != before; });
    };
    const std::vector<std::pair<std::string, std::string>> boxes = {
        {"GUQ2_QUERY", "Q_DEPT"},    {"GUQ2_QUERY", "Q_EMP"},          {"GUQ2_GROUP", "G_DEPT"},
        {"GUQ2_GROUP", "G_JOB"},     {"GUQ2_GROUP", "G_EMP"},          {"GUQ2_COLUMN", "CS_PAGE_PAY"},
        {"GUQ2_COLUMN", "CS_REPORT_PAY"}, {"GUQ2_COLUMN", "DESTYPE"}, {"GUQ2_COLUMN", "DECIMAL"},
    };
    const auto places = [&] {
        std::vector<std::pair<long, long>> out;
        const std::string saved = slurp(edited);
        for (const auto &[kind, name] : boxes)
            out.emplace_back(stored_of(saved, kind, name, "X"), stored_of(saved, kind, name, "Y"));
        return out;
    };
    // Q_DEPT's box spans (57, 62) to (141, 80) of the diagram; dragged by (dx, dy) pixels.
    const auto drag = [&](int x, int y, int dx, int dy) {
        run_command("xdotool " + at(x, y) + " mousedown 1; " + kIdle + "; xdotool " + at(x + dx / 2, y + dy / 2) + "; " +
                    kIdle + "; xdotool " + at(x + dx, y + dy) + "; " + kIdle + "; xdotool mouseup 1");
        return wait_until_idle(model_id);
    };
    ASSERT_TRUE(save());
    const auto start = places();
    // Edit > Select All of the data model's bar (its Edit menu second, at 55).
    ASSERT_TRUE(designer.menu(55, 80, 56));
    ASSERT_TRUE(drag(100, 70, 96, 96));
    ASSERT_TRUE(save());
    const auto moved = places();
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(boxes[i].second);
        EXPECT_EQ(moved[i].first - start[i].first, 8192);
        EXPECT_EQ(moved[i].second - start[i].second, 8192);
    }
    // The toolbar's Select All (its first button), and the drag back.
    run_command("xdotool mousemove --window " + model + " 13 " + std::to_string(bar - 12) + " click 1");
    ASSERT_TRUE(wait_until_idle(model_id));
    ASSERT_TRUE(drag(196, 166, -96, -96));
    ASSERT_TRUE(save());
    EXPECT_EQ(places(), start) << "the toolbar's Select All left boxes out of the drag";
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// Dialogs only looked at change nothing: the report total's property page opened with a double
// click and closed with Close, the report's properties opened from the data model's toolbar and
// cancelled. File > Exit then ends the designer at once, asking neither about changes nor
// about other windows of the report, and the report's file is as it was.
TEST_F(DesignerKeepsEdits, DialogsOnlyCancelledLeaveNothingForExitToAsk)
{
    const std::string edited = dir.str() + "/edited.rex";
    const std::string original = slurp(edited);
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    run_command("xdotool mousemove --window " + designer.main + " 480 289 click --repeat 2 --delay 80 1");
    const std::string page = window_named("^Tarvex - Field", 20);
    ASSERT_FALSE(page.empty()) << "the double click opened no page";
    // Clicked once the page has taken in what made it: under load its window shows first.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(page.c_str(), nullptr, 10))));
    // Close at (434, 449) of the page.
    run_command("xdotool mousemove --window " + page + " 434 449 click 1");
    ASSERT_TRUE(none_shown("^Tarvex - Field")) << "Close left the page open";

    ASSERT_TRUE(designer.file(155));
    const std::string model = designer.data_model();
    ASSERT_FALSE(model.empty()) << "the data model did not open in the main window";
    const int bar = model_bar(model);
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(model.c_str(), nullptr, 10))));
    // Report Properties, the bar's third button, its middle 12 pixels above the bar's end; the
    // dialog's Cancel at (395, 426).
    run_command("xdotool mousemove --window " + model + " 55 " + std::to_string(bar - 12) + " click 1");
    const std::string report = window_named("^Report Properties$", 20);
    ASSERT_FALSE(report.empty()) << "Report Properties opened no dialog";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(report.c_str(), nullptr, 10))));
    run_command("xdotool mousemove --window " + report + " 395 426 click 1");
    ASSERT_TRUE(none_shown("^Report Properties$", 15)) << "Cancel left the dialog open";

    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(slurp(edited), original) << "the report's file was written";
}

// The words of a window on the screen, read from a picture of it by tesseract, without blanks.
std::string window_words(const std::string &window, const std::string &png)
{
    run_command("import -window " + window + " " + png + " && convert " + png +
                " -bordercolor white -border 10 -resize 300% -colorspace gray " + png);
    return run_command("tesseract " + png + " - --psm 6 -c tessedit_char_whitelist="
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+. 2>/dev/null | tr -d ' '");
}

// The words of a context menu on the screen, read from a picture of it by tesseract, without
// blanks.
std::string menu_words(const std::string &png)
{
    if (!pull_down_shown(10))
        return "";
    const std::string menu = shown_pull_down();
    // A menu mapped on a busy machine may not be painted yet: its picture is taken once it has
    // drawn what it had to, and read again until it shows words.
    if (menu.empty() || !wait_until_all_idle(10000))
        return "";
    std::string words;
    wait_until([&] {
        words = window_words(menu, png);
        return words.find_first_not_of("\n\f") != std::string::npos;
    }, 10);
    return words;
}

// A click on an item of the context menu on the screen, by its place in the menu; the menu
// has gone once the command was taken.
bool menu_item(int y)
{
    const std::string menu = shown_pull_down();
    if (menu.empty())
        return false;
    run_command("xdotool mousemove --window " + menu + " 30 " + std::to_string(y) + " click 1");
    return pull_down_gone(10);
}

// The right button on a field of the parameter form, which it selects, shows the form's
// context menu for a selection (Properties..., Select All), on the empty page the menu for no
// selection (Select All, Report Properties...). The menu's Select All selects every object of
// the form, so that the field dragged an inch takes the other field and both labels with it,
// as the saved report shows.
TEST_F(DesignerKeepsEdits, TheParameterFormsContextMenuActsOnTheForm)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(190));
    const std::string form = window_named(": Parameter Form", 20);
    ASSERT_FALSE(form.empty());
    const uint32_t form_id = uint32_t(std::strtoul(form.c_str(), nullptr, 10));
    ASSERT_TRUE(wait_until_idle(form_id));
    const std::string png = dir.str() + "/menu.png";
    // The fields' boxes lie 1.5 to 3.5 inches across, their tops 36 and 68 pixels down.
    run_command("xdotool mousemove --window " + form + " 300 260 click 3");
    const std::string page = menu_words(png);
    EXPECT_NE(page.find("SelectAll"), std::string::npos) << page;
    EXPECT_NE(page.find("ReportProperties"), std::string::npos) << page;
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));

    run_command("xdotool mousemove --window " + form + " 260 46 click 3");
    const std::string field = menu_words(png);
    EXPECT_NE(field.find("Properties"), std::string::npos) << field;
    EXPECT_NE(field.find("SelectAll"), std::string::npos) << field;
    EXPECT_EQ(field.find("ReportProperties"), std::string::npos) << field;
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));

    run_command("xdotool mousemove --window " + form + " 260 46 click 3");
    ASSERT_FALSE(menu_words(png).empty());
    ASSERT_TRUE(menu_item(38));  // Select All
    ASSERT_TRUE(wait_until_idle(form_id));
    run_command("xdotool mousemove --window " + form + " 260 46 mousedown 1 sleep 0.2 mousemove --window " + form +
                " 290 46 sleep 0.2 mousemove --window " + form + " 356 46 sleep 0.2 mouseup 1");
    ASSERT_TRUE(wait_until_idle(form_id));
    const long long before = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before; }));
    const std::string saved = slurp(edited);
    const long name_x = stored_of(saved, "GUQ2_FIELD", "PF_DESNAME", "X");
    const long type_x = stored_of(saved, "GUQ2_FIELD", "PF_DESTYPE", "X");
    ASSERT_GT(name_x, 0) << "the form's fields were not saved";
    EXPECT_EQ(type_x, name_x) << "the other field stayed behind";
    EXPECT_EQ(stored_of(saved, "GUQ2_BOILERPLATE", "PB_DESTYPE", "X"),
              stored_of(saved, "GUQ2_BOILERPLATE", "PB_DESNAME", "X")) << "a label stayed behind";
    EXPECT_GT(name_x - stored_of(saved, "GUQ2_BOILERPLATE", "PB_DESNAME", "X"), 0);
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// The right button in the layout selects what it is on, as in the parameter form: on the
// report total the layout's context menu for a selection (Properties..., Select All), whose
// Properties... opens the Layout Object Properties dialog for that field; on the empty page
// the menu for no selection (Select All, Report Properties...).
TEST_F(DesignerKeepsEdits, TheLayoutsContextMenuActsOnTheObjectUnderThePointer)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    const std::string png = dir.str() + "/menu.png";
    run_command("xdotool mousemove --window " + designer.main + " 300 450 click 3");
    const std::string page = menu_words(png);
    EXPECT_NE(page.find("SelectAll"), std::string::npos) << page;
    EXPECT_NE(page.find("ReportProperties"), std::string::npos) << page;
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));

    run_command("xdotool mousemove --window " + designer.main + " 480 289 click 3");
    const std::string field = menu_words(png);
    EXPECT_NE(field.find("Properties"), std::string::npos) << field;
    EXPECT_NE(field.find("SelectAll"), std::string::npos) << field;
    EXPECT_EQ(field.find("ReportProperties"), std::string::npos) << field;
    ASSERT_TRUE(menu_item(12));  // Properties...
    const std::string dialog = window_named("^Layout Object Properties$", 20);
    ASSERT_FALSE(dialog.empty()) << "Properties... opened no dialog for the field";
    // Escape goes to the dialog once it has the keyboard, which it takes after its window shows.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(dialog.c_str(), nullptr, 10))));
    run_command("xdotool key Escape");
    ASSERT_TRUE(none_shown("^Layout Object Properties$"));
    // Saved, so that Exit asks nothing and the designer ends at once.
    const long long before = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before; }));
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// A field's property page shows the field's own properties on its first tab and the settings
// every layout object has on a second, General Layout: the form's field double-clicked, the
// second tab chosen, Page break before checked and OK pressed; the saved field carries the
// setting (bit 16 of its FORMATFLAG) and nothing else of it changed.
TEST_F(DesignerKeepsEdits, AFieldsCommonSettingsAreOnTheirOwnTabOfItsPage)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(190));
    const std::string form = window_named(": Parameter Form", 20);
    ASSERT_FALSE(form.empty());
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(form.c_str(), nullptr, 10))));
    run_command("xdotool mousemove --window " + form + " 260 46 click --repeat 2 --delay 80 1");
    const std::string page = window_named("^Tarvex - Field", 20);
    ASSERT_FALSE(page.empty()) << "the field's property page did not open";
    const uint32_t page_id = uint32_t(std::strtoul(page.c_str(), nullptr, 10));
    const std::string png = dir.str() + "/page.png";
    const auto words = [&] {
        run_command("import -window " + page + " " + png + " && convert " + png +
                    " -resize 300% -colorspace gray -level 0%,75% " + png);
        return run_command("tesseract " + png + " - --psm 6 -c tessedit_char_whitelist="
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz:. 2>/dev/null | tr -d ' '");
    };
    // Read once the page has drawn: under load it shows a moment after its window.
    ASSERT_TRUE(wait_until_idle(page_id));
    const std::string first = words();
    EXPECT_NE(first.find("Source:"), std::string::npos) << first;
    EXPECT_EQ(first.find("Pagebreakbefore"), std::string::npos) << first;
    // The tabs at the page's top: Object, then General Layout at (160, 28).
    run_command("xdotool mousemove --window " + page + " 160 28 click 1");
    ASSERT_TRUE(wait_until_idle(page_id));
    const std::string second = words();
    EXPECT_NE(second.find("Pagebreakbefore"), std::string::npos) << second;
    EXPECT_EQ(second.find("Source:"), std::string::npos) << second;
    // Page break before's box at (207, 174) of the second tab, OK at (245, 449).
    run_command("xdotool mousemove --window " + page + " 207 174 click 1");
    ASSERT_TRUE(wait_until_idle(page_id));
    run_command("xdotool mousemove --window " + page + " 245 449 click 1");
    ASSERT_TRUE(none_shown("^Tarvex - Field")) << "OK left the page open";
    const long long before = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before; }));
    const long flags = stored_of(slurp(edited), "GUQ2_FIELD", "PF_DESNAME", "FORMATFLAG");
    const long other = stored_of(slurp(edited), "GUQ2_FIELD", "PF_DESTYPE", "FORMATFLAG");
    ASSERT_GT(other, 0);
    EXPECT_EQ(flags, other | 0x10000) << "the checked setting was not saved";
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// The layout's field records of a saved report, one after the other.
std::string fields_of(const std::string &text)
{
    std::string fields;
    for (size_t at = text.find("DEFINE  GUQ2_FIELD"); at != std::string::npos; at = text.find("DEFINE  GUQ2_FIELD", at + 1))
        fields += text.substr(at, text.find("\nEND", at) - at);
    return fields;
}

// The report total selected in the layout and Edit > Properties...: the Layout Object
// Properties dialog opens with the keyboard in it, so that Escape, after Page break before was
// checked, is its Cancel: the dialog goes, and the report saved afterwards is the one saved
// before it opened.
TEST_F(DesignerKeepsEdits, EscapeCancelsTheLayoutObjectPropertiesDialog)
{
    const std::string edited = dir.str() + "/edited.rex", before = dir.str() + "/before.rex",
                      after = dir.str() + "/after.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    // Saved once before the layout opens (a Save As leaves the layout's own menus off the bar
    // until the layout is clicked again).
    ASSERT_TRUE(designer.save_as(before));
    ASSERT_TRUE(wait_until([&] { return written_at(before) > 0 && !shown("^Save"); }));
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    const uint32_t main_id = uint32_t(std::strtoul(designer.main.c_str(), nullptr, 10));
    run_command("xdotool mousemove --window " + designer.main + " 480 289 click 1");
    ASSERT_TRUE(wait_until_idle(main_id));
    // Edit at 52 of the bar, its Properties... at (86, 101).
    ASSERT_TRUE(designer.menu(52, 86, 101));
    const std::string dialog = window_named("^Layout Object Properties$", 20);
    ASSERT_FALSE(dialog.empty()) << "the dialog did not open";
    const uint32_t dialog_id = uint32_t(std::strtoul(dialog.c_str(), nullptr, 10));
    // Page break before's box at (27, 203) of the dialog: its check mark darkens the box.
    const std::string png = dir.str() + "/dialog.png";
    const auto box_dark = [&] {
        run_command("import -window " + dialog + " " + png);
        return dark_in(png, 21, 197, 34, 210);
    };
    ASSERT_TRUE(wait_until_idle(dialog_id));
    const int unchecked = box_dark();
    run_command("xdotool mousemove --window " + dialog + " 27 203 click 1");
    ASSERT_TRUE(wait_until([&] { return box_dark() > unchecked; })) << "the box was not checked";
    run_command("xdotool key Escape");
    EXPECT_TRUE(none_shown("^Layout Object Properties$")) << "Escape left the dialog open";
    ASSERT_TRUE(designer.save_as(after));
    ASSERT_TRUE(wait_until([&] { return written_at(after) > 0 && !shown("^Save"); }));
    ASSERT_TRUE(wait_until([&] { return fields_of(slurp(after)).find("F_REPORT_PAY") != std::string::npos; }));
    EXPECT_EQ(fields_of(slurp(after)), fields_of(slurp(before))) << "the cancelled dialog changed a field";
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// The location dialog of File > Open and File > Save As opens with the keyboard on its OK:
// Escape cancels it (it goes, and no file dialog follows), Return is its OK (the file dialog
// follows, and the report opened and saved with keys alone reaches the file named).
TEST_F(DesignerKeepsEdits, TheLocationDialogTakesTheKeyboardAndEscapeCancelsIt)
{
    const std::string edited = dir.str() + "/edited.rex", saved = dir.str() + "/saved.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const auto location = [&](int item) {
        return designer.file(item) && !window_named("^Choose Location$", 20).empty();
    };
    const auto escape_cancels = [&](const std::string &follower) {
        run_command("xdotool key Escape");
        return none_shown("^Choose Location$", 15) && wait_until_all_idle() &&
               !shown(follower);
    };
    ASSERT_TRUE(location(48));
    EXPECT_TRUE(escape_cancels("^Open$")) << "Escape did not cancel the location dialog of Open";
    ASSERT_TRUE(location(48));
    run_command("xdotool key Return");
    ASSERT_FALSE(window_named("^Open$", 20).empty()) << "Return in the location dialog was not its OK";
    run_command("xdotool type '" + edited + "' && xdotool key Return");
    ASSERT_TRUE(none_shown("^Open$"));

    ASSERT_TRUE(location(110));
    EXPECT_TRUE(escape_cancels("^Save")) << "Escape did not cancel the location dialog of Save As";
    ASSERT_TRUE(location(110));
    run_command("xdotool key Return");
    ASSERT_FALSE(window_named("^Save", 20).empty()) << "Return in the location dialog was not its OK";
    run_command("xdotool type '" + saved + "' && xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return fields_of(slurp(saved)).find("F_REPORT_PAY") != std::string::npos; }))
        << "the report opened with keys was not saved";
    EXPECT_EQ(fields_of(slurp(saved)), fields_of(slurp(edited)));
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// Tab and Shift+Tab walk the location dialog's items as in any dialog: from OK, where the
// focus starts, six Tabs forward (Cancel, the four kinds, Database) or two back (File System,
// Database) reach Database; Space picks it and Return, with the focus on the radio, is OK.
// What follows is the database's module list, not the file dialog. Each walk starts from a
// fresh dialog of File > Open.
TEST_F(DesignerKeepsEdits, TabAndShiftTabWalkTheLocationDialogsItems)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    for (const char *walk : {"Tab Tab Tab Tab Tab Tab", "shift+Tab shift+Tab"}) {
        SCOPED_TRACE(walk);
        ASSERT_TRUE(designer.file(48));
        ASSERT_FALSE(window_named("^Choose Location$", 20).empty());
        for (std::istringstream keys(walk); keys;) {
            std::string key;
            if (keys >> key)
                run_command("xdotool key " + key + "; " + kIdle);
        }
        run_command("xdotool key space; " + kIdle + "; xdotool key Return");
        const std::string modules = window_named("^Database Modules$", 20);
        ASSERT_FALSE(modules.empty()) << "the walk did not reach Database";
        EXPECT_FALSE(shown("^Open$")) << "the file dialog came up after Database was picked";
        // Its Cancel, at (345, 322) of the list's window.
        run_command("xdotool mousemove --window " + modules + " 345 322 click 1");
        ASSERT_TRUE(none_shown("^Database Modules$", 15));
    }
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// Help > About shows the designer's About box: its window comes up, tesseract reads the
// designer's own version line and the connected database's text in it, and OK (a click, then
// a second time Return, the focus being on OK) closes it.
TEST_F(DesignerKeepsEdits, HelpAboutShowsTheAboutBoxAndOkClosesIt)
{
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string png = dir.str() + "/about.png";
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "OK clicked" : "Return");
        ASSERT_TRUE(designer.menu(146, 170, 76));  // Help > About...
        const std::string about = window_named("^About$", 20);
        ASSERT_FALSE(about.empty()) << "no About box came up";
        const std::string words = help_words(about, png);
        EXPECT_NE(words.find("Tarvex"), std::string::npos) << words;
        EXPECT_NE(words.find("Resource Object Store"), std::string::npos) << words;
        for (const char *library : {"Halmor Figure Kit", "Quendal Image", "media Widget"})
            EXPECT_NE(words.find(library), std::string::npos) << library << " is missing: " << words;
        EXPECT_NE(words.find("Database:"), std::string::npos) << words;
        EXPECT_NE(words.find("SQLite"), std::string::npos) << words;
        // OK at (320, 343) of the box.
        run_command(click ? "xdotool mousemove --window " + about + " 320 343 click 1" : "xdotool key Return");
        EXPECT_TRUE(none_shown("^About$", 15)) << "the About box stayed";
    }
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// The program-unit editor's text is set in the same font whatever the designer drew before:
// F_PAY's format trigger opened from the layout (Tools > Program Unit Editor... with the field
// selected), once in a designer that opened only the layout and once in one that opened the
// data model first. The two pictures of the unit's text are the same, line for line.
TEST_F(DesignerKeepsEdits, TheUnitEditorsTextLooksTheSameWhateverWasOpenedBefore)
{
    const std::string edited = dir.str() + "/edited.rex";
    std::vector<std::vector<int>> tops;  // each run's text lines, by their first row
    std::vector<std::string> texts;
    for (const bool model_first : {false, true}) {
        SCOPED_TRACE(model_first ? "the data model first" : "the layout alone");
        Designer designer(dir);
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
        if (model_first) {
            ASSERT_TRUE(designer.file(155));
            ASSERT_FALSE(designer.data_model().empty()) << "the data model did not open in the main window";
        }
        ASSERT_TRUE(designer.file(172));
        ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
        // F_PAY's box at (487, 149) to (598, 166) of the main window; Tools at 240 of the bar,
        // its Program Unit Editor... at (290, 31).
        const uint32_t main_id = uint32_t(std::strtoul(designer.main.c_str(), nullptr, 10));
        run_command("xdotool mousemove --window " + designer.main + " 540 157 click 1");
        ASSERT_TRUE(wait_until_idle(main_id));
        ASSERT_TRUE(designer.menu(240, 290, 31));
        const std::string editor = window_named("Program Unit Editor", 20);
        ASSERT_FALSE(editor.empty()) << "no editor opened";
        const std::string png = dir.str() + "/editor.png";
        std::string last;
        ASSERT_TRUE(wait_until([&] {
            run_command("import -window " + editor + " " + png);
            const std::string now = crop(png, "400x220+0+62");
            const bool same = now == last;
            last = now;
            return same;
        }, 20));
        texts.push_back(last);
        std::map<int, int> row_ink;
        for (const auto &[at, rgb] : read_png(png))
            if (at.first < 400 && at.second >= 62 && at.second < 282 && (rgb & 0xFF) < 96 && ((rgb >> 8) & 0xFF) < 96)
                ++row_ink[at.second];
        std::vector<int> lines;
        int previous = -10;
        for (const auto &[y, n] : row_ink) {
            if (y > previous + 1)
                lines.push_back(y);
            previous = y;
        }
        tops.push_back(lines);
        // Exit: Yes (155, 107) to closing the report's other windows (the editor), No (200, 88) to
        // saving the trigger the editor made.
        ASSERT_TRUE(designer.file(286));
        EXPECT_TRUE(wait_until([&] {
            const std::string asked = window_named("^Tarvex$", 1);
            if (!asked.empty()) {
                const bool others = run_command("xdotool getwindowgeometry " + asked).find("400x140") != std::string::npos;
                run_command("xdotool mousemove --window " + asked + (others ? " 155 107" : " 200 88") + " click 1");
            }
            return designer.ended(1);
        })) << "the designer did not end";
        EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    }
    ASSERT_EQ(tops.size(), 2u);
    ASSERT_GE(tops[0].size(), 4u) << "the trigger's header, begin, its return and end were not shown";
    EXPECT_EQ(tops[1], tops[0]) << "the lines stand elsewhere after the data model";
    EXPECT_EQ(texts[1], texts[0]) << "the text is drawn otherwise after the data model";
}

// In the data model, each of three commands is given, undone with Ctrl+Z and File > Save; then
// given again, undone and redone with Ctrl+Y, and saved: a data link drawn with the link tool
// from G_DEPT's DEPT_NAME to G_EMP's EMP_NAME, a summary column the summary tool makes in G_EMP
// (its dialog's OK), and a query the query tool draws, given its SELECT in the query dialog.
// The report saved after an undo is the one saved before the command, the date and the next
// free item id aside; the one saved after the redo holds what the command made. Ctrl+Z and
// Ctrl+Y are typed with no click: the keys reach the diagram once the command's dialog has
// closed, and a press on the diagram would keep the command for good.
// A field's format trigger the editor makes on opening is nothing the person changed: Close
// closes the editor, and Exit then ends the designer without a question, the file unwritten.
TEST_F(DesignerKeepsEdits, AFormatTriggerOnlyOpenedLeavesNothingForExitToAsk)
{
    const std::string edited = dir.str() + "/edited.rex";
    const std::string original = slurp(edited);
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string editor = designer.pay_trigger_editor(edited);
    ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
    // Close at (375, 17).
    run_command("xdotool mousemove --window " + editor + " 375 17 click 1");
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";
    EXPECT_FALSE(shown("^Quarro$")) << "closing the editor raised an error";

    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(slurp(edited), original) << "the report's file was written";
}

// A line typed into that trigger and compiled is a change: Exit asks, and Yes saves the line.
TEST_F(DesignerKeepsEdits, AFormatTriggerTypedAndCompiledIsSavedAtExit)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string editor = designer.pay_trigger_editor(edited);
    ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
    const uint32_t editor_id = uint32_t(std::strtoul(editor.c_str(), nullptr, 10));
    // Compile at (35, 17), Close at (375, 17).
    ASSERT_TRUE(designer.type_in_trigger(editor, "  null; -- typed in the test"));
    run_command("xdotool mousemove --window " + editor + " 35 17 click 1");
    ASSERT_TRUE(wait_until_idle(editor_id));
    run_command("xdotool mousemove --window " + editor + " 375 17 click 1");
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";

    ASSERT_TRUE(designer.file(286));
    const std::string asked = window_named("^Tarvex$", 20);
    ASSERT_FALSE(asked.empty()) << "Exit asked nothing";
    // Yes at (113, 88) of the question.
    run_command("xdotool mousemove --window " + asked + " 113 88 click 1");
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_NE(slurp(edited).find("null; -- typed in the test"), std::string::npos) << "the typed line was not saved";
}

// A line typed into the trigger and never compiled is kept all the same: typed into the
// trigger the editor makes, then the editor's Close and File > Exit; and typed on a line of its
// own into that trigger as the saved report keeps it, with File > Exit while the editor is
// still open, which closes it with the report's other windows. Each time Exit asks to save the
// report, and Yes writes the lines, as grep finds them in the saved file.
TEST_F(DesignerKeepsEdits, ALineTypedInAFormatTriggerAndNotCompiledIsSavedAtExit)
{
    const std::string edited = dir.str() + "/edited.rex";
    const std::vector<std::string> typed = {"null; -- typed, never compiled", "null; -- and again, on its own line"};
    for (const bool closed_first : {true, false}) {
        SCOPED_TRACE(closed_first ? "a new trigger, Close, then Exit" : "the saved trigger, Exit with the editor open");
        Designer designer(dir);
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        const std::string editor = designer.pay_trigger_editor(edited);
        ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
        // Into the new trigger's empty line, and on a line of its own in the saved one; Close at
        // (375, 17).
        ASSERT_TRUE(designer.type_in_trigger(editor, typed[closed_first ? 0 : 1], closed_first ? "" : "End Return"));
        if (closed_first) {
            run_command("xdotool mousemove --window " + editor + " 375 17 click 1");
            ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";
            EXPECT_FALSE(shown("^Quarro$")) << "closing the editor raised an error";
        }
        ASSERT_TRUE(designer.file(286));
        if (!closed_first) {
            // Yes (155, 107) to closing the report's other windows, the editor among them.
            const std::string others = window_named("^Tarvex$", 20);
            ASSERT_FALSE(others.empty()) << "Exit did not say the editor would close";
            ASSERT_NE(run_command("xdotool getwindowgeometry " + others).find("400x140"), std::string::npos);
            run_command("xdotool mousemove --window " + others + " 155 107 click 1");
            ASSERT_TRUE(wait_until([&] {
                return run_command("xdotool search --onlyvisible --name '^Tarvex$' 2>/dev/null | grep -c " + others) == "0\n";
            }));
        }
        const std::string asked = window_named("^Tarvex$", 20);
        ASSERT_FALSE(asked.empty()) << "Exit did not ask to save the typed line";
        // Yes at (113, 88) of the question.
        run_command("xdotool mousemove --window " + asked + " 113 88 click 1");
        ASSERT_TRUE(designer.ended(30)) << "the designer did not end";
        EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
        for (size_t line = 0; line < (closed_first ? 1u : 2u); ++line)
            EXPECT_EQ(run_command("grep -c -F '" + typed[line] + "' " + edited), "1\n")
                << "not saved: " << typed[line] << "\n" << run_command("grep -F -e -- -e begin " + edited);
    }

    // The saved trigger opened once more and closed with nothing typed is no change: Exit asks
    // nothing and leaves the file as it was.
    const std::string saved = slurp(edited);
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string editor = designer.pay_trigger_editor(edited);
    ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
    run_command("xdotool mousemove --window " + editor + " 375 17 click 1");
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(slurp(edited), saved) << "the report's file was written";
}

// A line typed into F_PAY's trigger, then another field chosen in the editor's object list
// (F_BONUS, second in its pop-up list): the typed line goes into F_PAY's trigger rather than
// away with the editor's text, and Exit, answered Yes, saves it.
TEST_F(DesignerKeepsEdits, ALineTypedBeforeAnotherFieldIsChosenInTheEditorIsSavedAtExit)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string editor = designer.pay_trigger_editor(edited);
    ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
    const uint32_t editor_id = uint32_t(std::strtoul(editor.c_str(), nullptr, 10));
    ASSERT_TRUE(designer.type_in_trigger(editor, "null; -- typed before another field"));
    // The object list at (530, 46); F_BONUS at (470, 79) of its pull-down, below "(None)".
    run_command("xdotool mousemove --window " + editor + " 530 46 click 1");
    ASSERT_TRUE(wait_until_idle(editor_id));
    run_command("xdotool mousemove --window " + editor + " 470 79 click 1");
    ASSERT_TRUE(wait_until([&] {
        const std::string title = run_command("xdotool getwindowname " + editor);
        return title.find("F_BONUS") != std::string::npos;
    })) << "F_BONUS was not chosen: " << run_command("xdotool getwindowname " + editor);
    EXPECT_FALSE(shown("^Quarro$")) << "choosing another field raised an error";
    run_command("xdotool mousemove --window " + editor + " 375 17 click 1");
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";

    ASSERT_TRUE(designer.file(286));
    const std::string asked = window_named("^Tarvex$", 20);
    ASSERT_FALSE(asked.empty()) << "Exit did not ask to save the typed line";
    run_command("xdotool mousemove --window " + asked + " 113 88 click 1");
    ASSERT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(run_command("grep -c -F 'null; -- typed before another field' " + edited), "1\n")
        << "the typed line was not saved";
}

// The editor closed from its title bar, as a window manager closes it, settles as its Close
// button does: the trigger only opened leaves nothing for Exit to ask and no error behind; a
// line typed into it is kept, and Exit, answered Yes, saves it.
TEST_F(DesignerKeepsEdits, TheEditorClosedFromItsTitleBarKeepsWhatWasTyped)
{
    const std::string edited = dir.str() + "/edited.rex";
    const std::string original = slurp(edited);
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "a line typed" : "nothing typed");
        Designer designer(dir);
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        const std::string editor = designer.pay_trigger_editor(edited);
        ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
        const uint32_t editor_id = uint32_t(std::strtoul(editor.c_str(), nullptr, 10));
        if (typing) {
            ASSERT_TRUE(designer.type_in_trigger(editor, "null; -- typed, closed from the title bar"));
        }
        ASSERT_TRUE(send_delete_window(editor_id));
        ASSERT_TRUE(none_shown("Program Unit Editor")) << "the editor did not close";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(designer.main.c_str(), nullptr, 10))));
        EXPECT_FALSE(shown("^Quarro$")) << "closing the editor raised an error";
        ASSERT_TRUE(designer.file(286));
        if (typing) {
            const std::string asked = window_named("^Tarvex$", 20);
            ASSERT_FALSE(asked.empty()) << "Exit did not ask to save the typed line";
            run_command("xdotool mousemove --window " + asked + " 113 88 click 1");
        }
        ASSERT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
        EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
        if (typing)
            EXPECT_EQ(run_command("grep -c -F 'null; -- typed, closed from the title bar' " + edited), "1\n")
                << "the typed line was not saved";
        else
            EXPECT_EQ(slurp(edited), original) << "the report's file was written";
    }
}

// What is typed in the editor and never applied reaches the file File > Save and File > Save
// As write while the editor stays open: a line typed into F_PAY's trigger, Save; another line,
// Save As to a new file; then, in the same editor, CF_PAY's formula given "+ 1000", Save. grep
// finds the lines in the saved files, brisolt's page of the last one gives each employee's
// pay as sqlite3 gives salary + bonus + 1000, and Exit has nothing left to ask but closing the
// editor.
TEST_F(DesignerKeepsEdits, WhatIsTypedInAnOpenUnitEditorIsWrittenBySaveAndSaveAs)
{
    const std::string edited = dir.str() + "/edited.rex", saved_as = dir.str() + "/saved_as.rex";
    const std::string saved_line = "null; -- typed, then File > Save", saved_as_line = "null; -- typed, then Save As";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    const std::string editor = designer.pay_trigger_editor(edited);
    ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
    const uint32_t editor_id = uint32_t(std::strtoul(editor.c_str(), nullptr, 10));
    const auto holds = [](const std::string &file, const std::string &line) {
        return run_command("grep -c -F -e '" + line + "' " + file + " 2>/dev/null") == "1\n";
    };
    // The new trigger's empty line between "begin" and "return" at y 97.
    ASSERT_TRUE(designer.type_in_trigger(editor, saved_line));
    ASSERT_TRUE(designer.file(92));
    ASSERT_TRUE(wait_until([&] { return holds(edited, saved_line); }, 20))
        << "Save left out the typed line:\n" << run_command("grep -F -e begin -e null " + edited);
    EXPECT_TRUE(shown("Program Unit Editor")) << "Save closed the editor";
    EXPECT_FALSE(shown("^Quarro$")) << "Save raised an error";

    // A line of its own after the one saved.
    ASSERT_TRUE(designer.type_in_trigger(editor, saved_as_line, "End Return"));
    ASSERT_TRUE(designer.save_as(saved_as)) << "no file dialog";
    ASSERT_TRUE(wait_until([&] { return holds(saved_as, saved_as_line); }, 20))
        << "Save As left out the typed line:\n" << run_command("grep -F -e begin -e null " + saved_as);
    EXPECT_TRUE(holds(saved_as, saved_line));
    EXPECT_TRUE(shown("Program Unit Editor")) << "Save As closed the editor";

    // The editor's category list at (310, 46), Formulas at (240, 105) of its pull-down; the
    // object list at (530, 46), CF_PAY at (470, 79) below "(None)". The formula's return line
    // at y 97: its ";" goes, and " + 1000;" is typed after it.
    run_command("xdotool mousemove --window " + editor + " 310 46 click 1");
    ASSERT_TRUE(wait_until_idle(editor_id));
    run_command("xdotool mousemove --window " + editor + " 240 105 click 1");
    ASSERT_TRUE(wait_until_idle(editor_id));
    run_command("xdotool mousemove --window " + editor + " 530 46 click 1");
    ASSERT_TRUE(wait_until_idle(editor_id));
    run_command("xdotool mousemove --window " + editor + " 470 79 click 1");
    ASSERT_TRUE(wait_until([&] {
        return run_command("xdotool getwindowname " + editor).find("CF_PAYFORMULA") != std::string::npos;
    })) << "CF_PAY's formula was not chosen: " << run_command("xdotool getwindowname " + editor);
    ASSERT_TRUE(wait_until_idle(editor_id));
    run_command("xdotool mousemove --window " + editor + " 300 97 click 1; " + kIdle +
                "; xdotool key BackSpace type --delay 5 ' + 1000;'");
    ASSERT_TRUE(wait_until_idle(editor_id));
    ASSERT_TRUE(designer.file(92));
    ASSERT_TRUE(wait_until([&] { return holds(saved_as, "return :salary + nvl(:bonus, 0) + 1000;"); }, 20))
        << "Save left out the formula's new text:\n" << run_command("grep -F -e return " + saved_as);
    designer.exit_closing_the_editor();

    const std::string pdf = brisolt_pdf(dir, "saved_as");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    // The pay is the last word of each employee's line.
    std::map<std::string, double> pay;
    {
        const auto words = pdf_words_of(pdf);
        for (const pdf_word &w : words) {
            const pdf_word *last = &w;
            for (const pdf_word &other : words)
                if (other.page == w.page && other.y == w.y && other.x > last->x)
                    last = &other;
            std::string figure = last->text;
            std::erase(figure, ',');
            pay[w.text] = std::atof(figure.c_str());
        }
    }
    std::istringstream rows(run_command("sqlite3 -separator '|' " + dir.str() +
                                        "/demo.db 'select name, salary + coalesce(bonus, 0) + 1000 from emp'"));
    int checked = 0;
    for (std::string row; std::getline(rows, row);) {
        const size_t bar = row.find('|');
        const std::string name = row.substr(0, bar);
        if (!pay.count(name))
            continue;
        EXPECT_NEAR(pay[name], std::atof(row.c_str() + bar + 1), 0.005) << name;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST_F(DesignerKeepsEdits, EachDataModelCommandIsUndoneAndRedoneAsTheSavedReportShows)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(155));
    const std::string model = designer.data_model();
    ASSERT_FALSE(model.empty()) << "the data model did not open";
    const uint32_t model_id = uint32_t(std::strtoul(model.c_str(), nullptr, 10));
    // Places in the diagram and its palette, below the window's toolbar.
    const int bar = model_bar(model);
    ASSERT_GT(bar, 0) << "the data model's palette was not drawn";
    const auto at = [&](int x, int y) {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar);
    };
    const auto save = [&] {
        const long long before = written_at(edited);
        return designer.file(92) && wait_until([&] { return written_at(edited) != before; });
    };
    // A key typed with no click first: the diagram has the keyboard still, or again once the
    // dialog the command opened or the menu has closed.
    const auto typed = [&](const std::string &keys) {
        run_command("xdotool key " + keys);
        return wait_until_idle(model_id);
    };
    // The Data Link dialog, which opens on a link made or given again, closed by its Close.
    const auto close_link_dialog = [&] {
        const std::string dialog = window_named("^Data Link$", 20);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 320 222 click 1");
        return none_shown("^Data Link$", 15) && wait_until_idle(model_id);
    };
    const auto link = [&] {
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::link)) + " click 1 " + at(100, 148) + " mousedown 1; " + kIdle + "; xdotool " + at(180, 200) +
                    "; " + kIdle + "; xdotool " + at(250, 228) + "; " + kIdle + "; xdotool mouseup 1");
        return wait_until_idle(model_id) && close_link_dialog();
    };
    const auto summary = [&] {
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::summary)) + " click 1 sleep 0.3 " + at(250, 228) + " click 1");
        const std::string dialog = window_named("^Summary Column$", 20);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 110 286 click 1");
        return none_shown("^Summary Column$", 15) && wait_until_idle(model_id);
    };
    const auto query = [&] {
        const bool open = wait_until([&] {
            run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::query)) + " click 1 " + at(400, 300) + " mousedown 1; " + kIdle + "; xdotool " + at(450, 320) +
                        "; " + kIdle + "; xdotool " + at(520, 340) + "; " + kIdle + "; xdotool mouseup 1");
            return wait_until([] { return shown("^Query"); }, 3);
        });
        if (!open)
            return false;
        const std::string dialog = window_named("^Query", 5);
        run_command("xdotool mousemove --window " + dialog + " 200 200 click 1; " + kIdle + "; xdotool type --delay 5 "
                    "'select name dname, location from dept'");
        run_command("xdotool mousemove --window " + dialog + " 270 305 click 1");
        return none_shown("^Query", 15) && wait_until_idle(model_id);
    };
    ASSERT_TRUE(save());
    std::string last = saved_model(edited);
    const struct {
        const char *name;
        std::function<bool()> make;
        const char *made;  // what the saved report holds once more after the redo
    } commands[] = {
        {"link", link, "DEFINE  GUQ2_LINK"},
        {"summary column", summary, "<<\"CS_1\">>"},
        {"query", query, "select name dname, location from dept"},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        ASSERT_TRUE(command.make()) << slurp(dir.str() + "/said.txt");
        ASSERT_TRUE(typed("ctrl+z"));
        ASSERT_TRUE(save());
        EXPECT_EQ(saved_model(edited), last) << "the undone command left its mark";
        ASSERT_TRUE(command.make());
        ASSERT_TRUE(typed("ctrl+z"));
        ASSERT_TRUE(typed("ctrl+y"));
        if (std::string(command.name) == "link") {
            ASSERT_TRUE(close_link_dialog()) << "the link given again opened no dialog";
        }
        ASSERT_TRUE(save());
        const std::string redone = saved_model(edited);
        const auto count = [&](const std::string &text) {
            int n = 0;
            for (size_t at = text.find(command.made); at != std::string::npos; at = text.find(command.made, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count(redone), count(last) + 1) << "the redone command was not saved";
        last = redone;
    }
    // Q_DEPT marked and deleted, then saved: the save commits the delete, so Ctrl+Z after it
    // (no click between) brings nothing back, and the diagram drawn again after what the store
    // let go of goes on.
    run_command("xdotool " + at(100, 70) + " click 1 key Delete");
    ASSERT_TRUE(wait_until_idle(model_id));
    ASSERT_TRUE(save());
    EXPECT_EQ(slurp(edited).find("<<\"Q_DEPT\">>"), std::string::npos) << "the deleted query was saved";
    ASSERT_TRUE(typed("ctrl+z"));
    run_command("xdotool windowminimize " + model + " windowmap " + model);
    ASSERT_TRUE(wait_until_idle(model_id)) << "the designer did not live through the drawing";
    ASSERT_TRUE(save());
    EXPECT_EQ(slurp(edited).find("<<\"Q_DEPT\">>"), std::string::npos) << "an undo after the save brought the query back";
    // File > Exit: the commands and the boxes they left behind are all given back.
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// Edit > Undo of the main window's bar acts on the document in front, the data model or the
// layout, each with its own bar there (Control+F6 brings the other to the front): a cross
// product drawn around G_DEPT in the data model and the report total's field dragged an inch
// in the layout; Undo with the layout in front takes the drag back, and with the data model in
// front the cross product, the item then offering
// Redo with its key Control+Z, which typed in the diagram gives it again, as the layout's
// Control+Z does (the cross product given again opens its Group dialog, as when it was drawn).
// The saved report keeps the field where it was and one cross product more; a second drawn
// round the same group is refused, and Undo from the menu then leaves none more.
TEST_F(DesignerKeepsEdits, TheEditMenusUndoActsOnTheWindowInFront)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    ASSERT_TRUE(designer.file(155));
    const std::string model = designer.data_model();
    ASSERT_FALSE(model.empty()) << "the data model did not open";
    const uint32_t model_id = uint32_t(std::strtoul(model.c_str(), nullptr, 10));
    const uint32_t main_id = uint32_t(std::strtoul(designer.main.c_str(), nullptr, 10));
    // Places in the diagram and its palette, below the data model's toolbar.
    const int bar = model_bar(model);
    ASSERT_GT(bar, 0) << "the data model's palette was not drawn";
    // The other document to the front, as the main window's bar shows (the data model's has no
    // Format menu) and its picture: the data model's palette border, below its toolbar, is
    // drawn while the data model is in front and covered by the layout's palette otherwise.
    const auto other_in_front = [&](bool layout) {
        run_command("xdotool key ctrl+F6");
        return wait_until_idle(main_id) && wait_until([&] {
                   return (designer.bar_words().find("Format") != std::string::npos) == layout &&
                          (line_start(designer.main, 31, 200) > 30) != layout;
               }, 10);
    };
    const auto at = [&](int x, int y) {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar);
    };
    const auto save = [&] {
        const long long before = written_at(edited);
        return designer.file(92) && wait_until([&] { return written_at(edited) != before; });
    };
    const auto count = [&](const std::string &text) {
        const std::string saved = slurp(edited);
        int n = 0;
        for (size_t i = saved.find(text); i != std::string::npos; i = saved.find(text, i + 1))
            ++n;
        return n;
    };
    // The Group dialog, which opens on a cross product drawn or given again, closed by its Close.
    const auto close_group_dialog = [&] {
        const std::string dialog = window_named("^Group$", 20);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 298 172 click 1");
        return none_shown("^Group$", 15) && wait_until_idle(model_id);
    };
    // The cross-product tool drawn round G_DEPT's box and its connector to Q_DEPT; the new
    // group's dialog closed when one is made (none is round a group that is already a member
    // of one).
    const auto cross_product = [&](bool made) {
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::cross_product)) + " click 1 " + at(35, 72) + " mousedown 1; " + kIdle + "; xdotool " + at(100, 150) +
                    "; " + kIdle + "; xdotool " + at(172, 205) + "; " + kIdle + "; xdotool mouseup 1");
        return wait_until_idle(model_id) && (!made || close_group_dialog());
    };
    // Edit > Undo of the main window's bar, the item saying Undo or Redo.
    const auto undo = [&] { return designer.menu(54, 70, 31) && wait_until_idle(model_id); };
    ASSERT_TRUE(save());
    const int products = count("CROSS_PROD       = 1");
    const long field_x = stored_of(slurp(edited), "GUQ2_FIELD", "F_REPORT_PAY", "X");
    ASSERT_GT(field_x, 0);

    ASSERT_TRUE(cross_product(true));
    // The report total's field dragged with the layout in front.
    ASSERT_TRUE(other_in_front(true)) << "Control+F6 did not bring the layout to the front";
    designer.drag_report_total();
    ASSERT_TRUE(wait_until_idle(main_id));
    ASSERT_TRUE(undo());
    ASSERT_TRUE(other_in_front(false)) << "Control+F6 did not bring the data model back";
    ASSERT_TRUE(undo());  // the cross product taken back
    // The item says Redo, its key beside it, and the key typed in the diagram does what the
    // item says: the cross product is given again, and the item says Undo.
    const std::string png = dir.str() + "/edit.png";
    const std::string redo_item = designer.pull_down_words(54, png);
    EXPECT_NE(redo_item.find("RedoControl+Z"), std::string::npos) << redo_item;
    // Typed with no click: a press on the diagram would keep the undone cross product undone.
    run_command("xdotool key ctrl+z");
    ASSERT_TRUE(wait_until_idle(model_id));
    ASSERT_TRUE(close_group_dialog()) << "the cross product given again opened no dialog";
    const std::string undo_item = designer.pull_down_words(54, png);
    EXPECT_NE(undo_item.find("UndoControl+Z"), std::string::npos) << undo_item;
    ASSERT_TRUE(save());
    EXPECT_EQ(stored_of(slurp(edited), "GUQ2_FIELD", "F_REPORT_PAY", "X"), field_x) << "the layout's drag was kept";
    EXPECT_EQ(count("CROSS_PROD       = 1"), products + 1) << "the redone cross product was not saved";

    ASSERT_TRUE(cross_product(false));
    ASSERT_TRUE(undo());
    ASSERT_TRUE(save());
    EXPECT_EQ(count("CROSS_PROD       = 1"), products + 1) << "the undone cross product was saved";
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// A formula typed in the program-unit editor, opened from the formula column's dialog: File >
// New Report, a query over emp typed in the data model's query dialog, the formula tool
// clicked into its group, the dialog's Edit... The editor takes a click on the unit's empty
// line as the place to type and Return as a new line. A reference to a column the report
// lacks fails the compile: an alert names it, and the message pane shows the compiler's errors
// beneath the source; the
// reference taken out, the unit reading :salary and :bonus compiles and the pane closes. The
// default layout and Save As follow: brisolt prints for each employee the sum sqlite3 gives.
TEST_F(DesignerKeepsEdits, AFormulaTypedInTheUnitEditorCompilesOrShowsItsErrorAndRunsInTheSavedReport)
{
    Designer designer(dir);
    const NewReportQuery q = designer.new_report_query();
    ASSERT_FALSE(q.dialog.empty()) << q.failed;
    const std::string &query = q.dialog;
    // Places in the diagram and its palette, below the window's toolbar.
    const auto at = [&](int x, int y) { return q.at(x, y); };
    const std::string select = "select e.name ename, e.salary, e.bonus from emp e";
    run_command("xdotool mousemove --window " + query + " 200 200 click 1; " + kIdle + "; xdotool type --delay 5 '" +
                select + "'");
    run_command("xdotool mousemove --window " + query + " 270 305 click 1");
    ASSERT_TRUE(none_shown("^Query", 15)) << "OK left the query dialog open";
    // The palette's formula tool, clicked into the group's box below its rows;
    // the dialog's Edit... at (391, 194).
    run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::formula)) + " click 1 sleep 0.3 " + at(100, 200) + " click 1");
    const std::string column = window_named("^Formula Column$", 20);
    ASSERT_FALSE(column.empty()) << "the formula tool opened no dialog";
    run_command("xdotool mousemove --window " + column + " 391 194 click 1");
    const std::string editor = window_named("Program Unit Editor", 20);
    ASSERT_FALSE(editor.empty()) << "Edit... opened no editor";
    // The unit's text below the list boxes: its header, "begin", an empty line, "end;", found
    // in a picture of the editor as runs of rows with ink (the editor's font sets their places).
    // The message pane, when it shows, takes the window's lower part from y 290.
    // The picture is taken once the editor has drawn what its opening asked for.
    const std::string png = dir.str() + "/editor.png";
    const auto ink = [&](int y1, int y2) {
        run_command("import -window " + editor + " " + png);
        return dark_in(png, 0, y1, 400, y2);
    };
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(editor.c_str(), nullptr, 10)))) << "the editor did not answer";
    run_command("import -window " + editor + " " + png);
    std::vector<std::pair<int, int>> lines;  // each text line's first and last row
    {
        std::map<int, std::pair<int, int>> row_ink;  // the first and last column with ink
        for (const auto &[at, rgb] : read_png(png))
            if (at.first < 400 && at.second >= 62 && at.second < 290 && (rgb & 0xFF) < 96 && ((rgb >> 8) & 0xFF) < 96) {
                auto [span, fresh] = row_ink.try_emplace(at.second, at.first, at.first);
                span->second.first = std::min(span->second.first, at.first);
                span->second.second = std::max(span->second.second, at.first);
            }
        for (const auto &[y, span] : row_ink)
            if (!lines.empty() && y <= lines.back().second + 1)
                lines.back().second = y;
            else
                lines.emplace_back(y, y);
        // a row or two alone is a rule, not a line of text; nor is one column of ink down the
        // empty line, the caret standing there
        const auto caret = [&](const std::pair<int, int> &l) {
            const int x = row_ink[l.first].first;
            for (int y = l.first; y <= l.second; ++y)
                if (row_ink.count(y) && (row_ink[y].first != x || row_ink[y].second != x))
                    return false;
            return true;
        };
        std::erase_if(lines, [&](const std::pair<int, int> &l) { return l.second - l.first < 3 || caret(l); });
    }
    std::string found;
    for (const auto &[first, last] : lines)
        found += " " + std::to_string(first) + "-" + std::to_string(last);
    ASSERT_EQ(lines.size(), 3u) << "the unit's header, begin and end were not shown:" << found;
    // The empty line lies between "begin" and "end;", a line's pitch below each; the line after
    // it starts where "end;" does.
    const int pitch = (lines[2].first - lines[1].first) / 2, top = lines[1].first + pitch;
    const int empty_y = top + pitch / 2, next_top = top + pitch;
    const int empty_line = ink(top, next_top);
    run_command("xdotool mousemove --window " + editor + " 30 " + std::to_string(empty_y) + " click 1; " + kIdle +
                "; xdotool type --delay 5 'return :salary + :no_such;'");
    ASSERT_TRUE(wait_until([&] { return ink(top, next_top) > empty_line + 100; }))
        << "the click placed no caret on the line";
    const int no_messages = ink(290, 400);
    // Compile at (35, 17): the report says the name is none of its columns (730) in an alert,
    // and the pane lists the compiler's messages with their lines.
    run_command("xdotool mousemove --window " + editor + " 35 17 click 1");
    ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "the unknown column was not named";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$"));
    ASSERT_TRUE(wait_until([&] { return ink(290, 400) > no_messages + 300; })) << "the compile's error is not shown";

    // A click right of the line's end puts the caret there: the bad reference goes, and Return
    // opens a new line.
    run_command("xdotool mousemove --window " + editor + " 300 " + std::to_string(empty_y) + " click 1; " + kIdle +
                "; xdotool key --repeat 12 --delay 5 BackSpace key Return type --delay 5 '  + nvl(:bonus, 0);'");
    ASSERT_TRUE(wait_until([&] { return ink(next_top, next_top + pitch) > 100; })) << "Return made no new line";
    run_command("xdotool mousemove --window " + editor + " 35 17 click 1");
    ASSERT_TRUE(wait_until([&] { return ink(290, 400) <= no_messages; })) << "the compiled unit still shows messages";
    // Close at (375, 17), then the column dialog's OK at (110, 158).
    run_command("xdotool mousemove --window " + editor + " 375 17 click 1");
    ASSERT_TRUE(none_shown("Program Unit Editor")) << "Close left the editor open";
    run_command("xdotool mousemove --window " + column + " 110 158 click 1");
    ASSERT_TRUE(none_shown("^Formula Column$", 15)) << "OK left the column's dialog open";

    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/empty.png", 1200).empty()) << "the layout did not draw";
    const std::string in_main = "mousemove --window " + designer.main + " ";
    run_command("xdotool " + in_main + "16 582 click 1 sleep 0.3 " + in_main + "60 50 mousedown 1; " + kIdle +
                "; xdotool " + in_main + "150 150; " + kIdle + "; xdotool " + in_main + "210 220; " + kIdle +
                "; xdotool mouseup 1");
    const std::string dialog = window_named("Default Layout", 20);
    ASSERT_FALSE(dialog.empty()) << "the default-layout dialog did not open";
    ASSERT_TRUE(choose_layout_columns(dialog, dir.str() + "/columns.png", 4, true));
    run_command("xdotool mousemove --window " + dialog + " 441 404 click 1");
    ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "no question about the area drawn";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("Default Layout", 20)) << "the default layout was not made";
    const std::string saved = dir.str() + "/formula.rex";
    ASSERT_TRUE(designer.save_as(saved)) << "no file dialog";
    ASSERT_TRUE(wait_until([&] { return slurp(saved).find("F_CF_1") != std::string::npos; })) << "no layout saved";
    EXPECT_NE(slurp(saved).find("nvl(:bonus, 0)"), std::string::npos) << "the formula was not saved";
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");

    const std::string pdf = brisolt_pdf(dir, "formula");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    // Each employee's line of the PDF ends with the formula's value (pdftotext gives the words
    // column by column).
    std::map<std::string, std::string> last_on_line;
    {
        const auto words = pdf_words_of(pdf);
        for (const pdf_word &w : words) {
            const pdf_word *last = &w;
            for (const pdf_word &other : words)
                if (other.page == w.page && other.y == w.y && other.x > last->x)
                    last = &other;
            last_on_line[w.text] = last->text;
        }
    }
    std::istringstream rows(run_command("sqlite3 -separator '|' " + dir.str() +
                                        "/demo.db 'select name, salary + coalesce(bonus, 0) from emp'"));
    int checked = 0;
    for (std::string row; std::getline(rows, row);) {
        const size_t bar = row.find('|');
        const std::string name = row.substr(0, bar), sum = row.substr(bar + 1);
        if (name.find(' ') != std::string::npos || !last_on_line.count(name))
            continue;
        EXPECT_NEAR(std::atof(last_on_line[name].c_str()), std::atof(sum.c_str()), 0.005) << name;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

// A new report's query typed in the query dialog (the data model's query tool dragged across
// the diagram): a SELECT on a table the database lacks is refused with the database's reason
// in an alert, the dialog staying open; a join written with JOIN ... ON, which the database
// describes though the designer's own analyser does not follow it, is taken, and Save As
// writes it with its three columns.
TEST_F(DesignerDialogsKeepWhatIsChosen, TheQueryDialogTakesWhatTheDatabaseTakesAndSaysWhyItRefuses)
{
    Designer designer(dir);
    const NewReportQuery q = designer.new_report_query();
    ASSERT_FALSE(q.dialog.empty()) << q.failed;
    const std::string &query = q.dialog;
    const std::string missing = "select name from no_such_table";
    run_command("xdotool mousemove --window " + query + " 200 200 click 1; " + kIdle + "; xdotool type --delay 5 '" +
                missing + "'");
    // OK at (270, 305) of the dialog.
    run_command("xdotool mousemove --window " + query + " 270 305 click 1");
    ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "the refusal said nothing";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$"));
    EXPECT_TRUE(shown("^Query")) << "the refused statement closed the dialog";
    const std::string taken =
        "select d.name dname, coalesce(e.bonus, 0) bonus, e.salary from dept d join emp e on e.dept_id = d.dept_id";
    run_command("xdotool mousemove --window " + query + " 200 200 click 1 key --repeat " +
                std::to_string(missing.size()) + " BackSpace type --delay 5 '" + taken + "'");
    run_command("xdotool mousemove --window " + query + " 270 305 click 1");
    ASSERT_TRUE(none_shown("^Query", 15)) << "OK left the dialog open";
    // Save As: the location dialog's File System and OK, then the file's name.
    const std::string saved = dir.str() + "/joined.rex";
    ASSERT_TRUE(designer.save_as(saved)) << "no file dialog";
    ASSERT_TRUE(wait_until([&] { return slurp(saved).find("coalesce(e.bonus, 0)") != std::string::npos; }))
        << "the query was not saved";
    const std::string text = slurp(saved);
    for (const char *column : {"\"DNAME\"", "\"BONUS\"", "\"SALARY\""})
        EXPECT_NE(text.find(column), std::string::npos) << column;
}

// A report made from nothing through the windows: File > New Report, a two-table join with a
// bind reference :min_salary typed in the data model's query dialog (which makes the user
// parameter MIN_SALARY and says so), the department's column dragged out of the query's group
// into a break group above it, a summary column made there with the summary tool (a total of
// the salaries, reset at each department, chosen from the dialog's pop lists, which leave the
// dialog whole when they close), the layout's
// default-layout tool dragged across the page, the four columns chosen in the default-layout
// dialog (OK with none chosen says why it is refused, 1103), OK and Yes to the whole region,
// File > Parameter Form (the report's default form, a field showing MIN_SALARY among them),
// then Save As. brisolt's PDF of the saved report shows every name and salary, and every
// department's total, that sqlite3 gives for the same SELECT, and the parameter restricts the
// rows as it does there.
TEST_F(DesignerDialogsKeepWhatIsChosen, ANewReportMadeThroughTheWindowsPrintsWhatTheDatabaseHolds)
{
    Designer designer(dir);
    const NewReportQuery q = designer.new_report_query();
    ASSERT_FALSE(q.dialog.empty()) << q.failed;
    // Places in the diagram and its palette, below the window's toolbar.
    const std::string &model = q.model, &query = q.dialog;
    const int bar = q.bar;
    const auto at = [&](int x, int y) { return q.at(x, y); };
    const std::string select =
        "select d.name dname, e.name ename, e.salary from dept d, emp e where e.dept_id = d.dept_id and e.salary > ";
    run_command("xdotool mousemove --window " + query + " 200 200 click 1; " + kIdle + "; xdotool type --delay 5 '" + select +
                ":min_salary'");
    run_command("xdotool mousemove --window " + query + " 270 305 click 1");
    // The reference names nothing yet: the dialog says that it made the user parameter.
    ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "nothing said of the new parameter";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Query", 15)) << "OK left the query dialog open";
    // DNAME's row of the query's group G_1 (its first, at (64, 137) to (160, 150)) selected by a
    // click, then pressed again away from that click (which a double click would take for the
    // column's dialog) and dragged above and right of the group: a new group G_2 breaks on it,
    // its row shown selected at (253, 110) to (352, 121).
    const std::string diagram = dir.str() + "/diagram.png";
    ASSERT_TRUE(wait_until([&] {
        run_command("xdotool " + at(80, 143) + " click 1");
        return wait_until([&] {
            run_command("import -window " + model + " " + diagram);
            return dark_in(diagram, 64, 138 + bar, 160, 149 + bar) > 600;
        }, 2);
    })) << "DNAME's row is not selected";
    run_command("xdotool " + at(130, 143) + " mousedown 1; " + kIdle + "; xdotool " + at(180, 110) + "; " + kIdle +
                "; xdotool " + at(250, 90) + "; " + kIdle + "; xdotool mouseup 1");
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + model + " " + diagram);
        return dark_in(diagram, 253, 110 + bar, 352, 121 + bar) > 600;
    })) << "no break group made";
    // The palette's summary tool, clicked into G_2: the summary column's dialog.
    run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::summary)) + " click 1 sleep 0.3 " + at(300, 118) + " click 1");
    const std::string summary = window_named("^Summary Column$", 20);
    ASSERT_FALSE(summary.empty()) << "the summary tool opened no dialog";
    // A pop list of the dialog opened by its button, one of its entries chosen and the list
    // gone: the list drops below the button, its first entry highlighted, its rows 13 pixels
    // apart.
    const auto choose = [&](int button_y, int entry) {
        const std::string png = dir.str() + "/summary.png";
        const auto highlighted = [&] {
            run_command("import -window " + summary + " " + png);
            int n = 0;
            for (const auto &[where, rgb] : read_png(png))
                n += where.first >= 130 && where.first < 320 && where.second >= button_y + 15 && where.second < button_y + 24 &&
                     ((rgb >> 16) & 0xFF) < 64 && ((rgb >> 8) & 0xFF) < 64 && (rgb & 0xFF) > 96;
            return n > 1000;
        };
        run_command("xdotool mousemove --window " + summary + " 337 " + std::to_string(button_y) + " click 1");
        if (!wait_until(highlighted, 10))
            return false;
        run_command("xdotool mousemove --window " + summary + " 200 " + std::to_string(button_y + 19 + 13 * entry) +
                    " click 1");
        return wait_until([&] { return !highlighted(); }, 10);
    };
    // The function stays Total; the source is SALARY (the third), reset at G_2 (the third
    // after Report and Page); OK at (110, 286).
    ASSERT_TRUE(choose(181, 2)) << "the source list did not open and close";
    ASSERT_TRUE(choose(213, 2)) << "the reset list did not open and close";
    // The closed lists leave the dialog whole: its labels (Name at the top, Function above the
    // lists) and its Name field are shown.
    const std::string whole = dir.str() + "/summary-closed.png";
    run_command("import -window " + summary + " " + whole);
    EXPECT_GT(dark_in(whole, 10, 12, 120, 28), 20) << "the Name label is gone";
    EXPECT_GT(dark_in(whole, 10, 140, 120, 156), 20) << "the Function label is gone";
    EXPECT_GT(dark_in(whole, 126, 12, 340, 28), 20) << "the Name field is gone";
    run_command("xdotool mousemove --window " + summary + " 110 286 click 1");
    ASSERT_TRUE(none_shown("^Summary Column$", 15)) << "OK left the summary dialog open";
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/empty.png", 1200).empty()) << "the layout did not draw";
    // The palette's last cell, the default-layout tool, then a drag left of the data model's
    // window.
    const std::string in_main = "mousemove --window " + designer.main + " ";
    run_command("xdotool " + in_main + "16 582 click 1 sleep 0.3 " + in_main + "60 50 mousedown 1; " + kIdle +
                "; xdotool " + in_main + "150 150; " + kIdle + "; xdotool " + in_main + "210 220; " + kIdle +
                "; xdotool mouseup 1");
    const std::string dialog = window_named("Default Layout", 20);
    ASSERT_FALSE(dialog.empty()) << "the default-layout dialog did not open";
    // OK at (441, 404) of the dialog; its column rows DNAME, CS_1, ENAME and SALARY.
    const std::string columns = dir.str() + "/columns.png";
    ASSERT_TRUE(choose_layout_columns(dialog, columns, 4, false));
    run_command("xdotool mousemove --window " + dialog + " 441 404 click 1");
    ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "OK with no column chosen said nothing";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$"));
    ASSERT_TRUE(choose_layout_columns(dialog, columns, 4, true));
    run_command("xdotool mousemove --window " + dialog + " 441 404 click 1");
    ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "no question about the area drawn";
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("Default Layout", 20)) << "the default layout was not made";
    ASSERT_TRUE(designer.file(190));
    ASSERT_FALSE(window_named(": Parameter Form", 20).empty()) << "the parameter form did not open";
    const std::string saved = dir.str() + "/joined.rex";
    ASSERT_TRUE(designer.save_as(saved));
    ASSERT_TRUE(wait_until([&] { return slurp(saved).find("F_SALARY") != std::string::npos; })) << "no layout saved";

    EXPECT_NE(slurp(saved).find("PF_MIN_SALARY"), std::string::npos) << "no form field for the parameter";
    EXPECT_EQ(stored_of(slurp(saved), "GUQ2_FIELD", "PF_MIN_SALARY", "SOURCE_ID"),
              stored_of(slurp(saved), "GUQ2_COLUMN", "MIN_SALARY", "ITEMID"));
    // The summary totals SALARY and starts again at each of G_2's departments.
    EXPECT_EQ(stored_of(slurp(saved), "GUQ2_COLUMN", "CS_1", "SOURCE_ID"),
              stored_of(slurp(saved), "GUQ2_COLUMN", "SALARY", "ITEMID"));
    EXPECT_EQ(stored_of(slurp(saved), "GUQ2_COLUMN", "CS_1", "RESET_ID"), stored_of(slurp(saved), "GUQ2_GROUP", "G_2", "ITEMID"));
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");

    std::set<std::string> every_salary;
    for (const char *least : {"0", "3000"}) {
        SCOPED_TRACE(least);
        const std::string pdf = brisolt_pdf(dir, "joined", std::string("min_salary=") + least);
        ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
        // The break group's heading underlines stay clear of the first employee's row under them.
        const auto words = pdf_words_of(pdf);
        const auto heading = std::find_if(words.begin(), words.end(), [](const pdf_word &w) { return w.text == "Ename"; });
        ASSERT_NE(heading, words.end()) << "no heading Ename";
        const pdf_word *row = nullptr;
        for (const pdf_word &w : words)
            if (w.page == 1 && std::abs(w.x - heading->x) < 1 && w.y > heading->y && (!row || w.y < row->y))
                row = &w;
        ASSERT_NE(row, nullptr) << "no row under Ename";
        EXPECT_EQ(underline_out_of_place(pdf, "Ename", row->text), "");
        std::multiset<std::string> printed;
        for (const pdf_word &w : pdf_words_of(pdf))
            printed.insert(w.text);
        std::istringstream rows(
            run_command("sqlite3 -separator '|' " + dir.str() + "/demo.db \"" + select + least + "\""));
        std::set<std::string> salaries;
        for (std::string row; std::getline(rows, row);) {
            const size_t first = row.find('|'), second = row.find('|', first + 1);
            ASSERT_NE(second, std::string::npos) << row;
            const std::string ename = row.substr(first + 1, second - first - 1), salary = row.substr(second + 1);
            salaries.insert(salary);
            // pdftotext gives a name of several words word by word.
            std::istringstream words(ename);
            for (std::string word; words >> word;)
                EXPECT_TRUE(printed.count(word)) << ename;
            EXPECT_TRUE(printed.count(salary)) << ename << " " << salary;
        }
        EXPECT_GT(salaries.size(), 5u);
        // Each department's total, as sqlite3 sums the same rows, is printed (to the cent).
        std::istringstream totals(run_command("sqlite3 " + dir.str() + "/demo.db \"select sum(salary) from (" + select +
                                              least + ") group by dname\""));
        int departments = 0;
        for (std::string total; std::getline(totals, total); ++departments) {
            bool found = false;
            for (const std::string &word : printed)
                found = found || (std::isdigit(static_cast<unsigned char>(word[0])) &&
                                  std::abs(std::atof(word.c_str()) - std::atof(total.c_str())) < 0.005);
            EXPECT_TRUE(found) << "no department total " << total;
        }
        EXPECT_EQ(departments, 4);
        // The salaries the parameter leaves out are not printed.
        for (const std::string &salary : every_salary)
            EXPECT_TRUE(salaries.count(salary) || !printed.count(salary)) << salary;
        if (every_salary.empty())
            every_salary = salaries;
        else
            EXPECT_LT(salaries.size(), every_salary.size()) << "the parameter restricted nothing";
    }
}

// A format mask typed into the report total's property page (a double click on the field in
// the layout; the page's "Format mask" takes typing besides its list), OK, File > Save: brisolt
// prints the total under the typed mask, the sum sqlite3 gives to one decimal after a dollar.
TEST_F(DesignerDialogsKeepWhatIsChosen, AFormatMaskTypedOnAFieldsPageReachesThePrintedTotal)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir);
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(172));
    ASSERT_FALSE(designer.layout_shown(dir.str() + "/layout.png").empty()) << "the layout did not draw";
    run_command("xdotool mousemove --window " + designer.main + " 480 289 click --repeat 2 --delay 80 1");
    const std::string page = window_named("^Tarvex - Field", 20);
    ASSERT_FALSE(page.empty()) << "the field's property page did not open";
    // Clicked once the page has taken in what made it: under load its window shows first.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(page.c_str(), nullptr, 10))));
    // The mask's field at (290, 173) on the page's first tab: the shown mask emptied, the new
    // one typed, and the page has dealt with every key before OK at (245, 449).
    const std::string mask = "$9,999,990.0";
    retype(page, 290, 173, mask);
    const std::string png = dir.str() + "/page.png";
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + page + " " + png);
        return dark_in(png, 202, 166, 218, 182) > 10;  // the dollar at the field's start
    })) << "the typed mask is not shown";
    run_command("xdotool mousemove --window " + page + " 245 449 click 1");
    ASSERT_TRUE(none_shown("^Tarvex - Field")) << "OK left the page open";
    const std::string saved = saved_by_file_save(designer.main, edited);
    ASSERT_FALSE(saved.empty()) << "File > Save did not write the report";
    ASSERT_NE(saved.find("<<\"" + mask + "\">>"), std::string::npos) << "the mask was not saved";
    const std::string pdf = brisolt_pdf(dir, "edited");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    std::string after_total;
    {
        const auto words = pdf_words_of(pdf);
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i].text == "report" && words[i + 1].text == "total")
                for (const pdf_word &w : words)
                    if (w.page == words[i].page && w.y == words[i].y && w.x > words[i + 1].x)
                        after_total += w.text;
    }
    std::string total = run_command("sqlite3 " + dir.str() + "/demo.db \"select printf('%.1f', "
                                    "sum(salary + coalesce(bonus, 0))) from emp\" | tr -d '\\n'");
    ASSERT_GT(total.size(), 2u);
    // The mask's group separators, every three digits left of the point.
    for (size_t at = total.find('.'); at > 3; at -= 3)
        total.insert(at - 3, ",");
    EXPECT_EQ(after_total, "$" + total);
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end";
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// A field drawn with the parameter form's field tool, double-clicked with the selection tool:
// its property page opens, and OK with no parameter chosen says why it is refused (640) in an
// alert. THOUSANDS chosen from the page's source list, OK closes the page, and Run Report with
// the runtime form asked for shows the form instead of refusing the field (773).
TEST_F(DesignerDialogsKeepWhatIsChosen, AFormFieldGetsItsParameterFromItsPropertyPage)
{
    const std::string edited = dir.str() + "/edited.rex";
    Designer designer(dir, "paramform=yes");
    ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
    ASSERT_TRUE(designer.file(190));
    const std::string form = window_named(": Parameter Form", 20);
    ASSERT_FALSE(form.empty());
    // The palette's field tool at (30, 172), a drag below the form's two fields, then the
    // selection tool at the palette's top left and a double click inside the new field.
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + form + " " + dir.str() + "/form.png");
        return dark_in(dir.str() + "/form.png", 23, 166, 38, 179) > 20;
    })) << "no field tool in the palette";
    run_command("xdotool mousemove --window " + form + " 30 172 click 1 mousemove --window " + form +
                " 122 300 mousedown 1; " + kIdle + "; xdotool mousemove --window " + form + " 200 315; " + kIdle +
                "; xdotool mousemove --window " + form + " 300 330; " + kIdle + "; xdotool mouseup 1");
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + form + " " + dir.str() + "/drawn.png");
        return dark_in(dir.str() + "/drawn.png", 130, 299, 290, 301) > 150;
    })) << "the field tool drew no field";
    run_command("xdotool mousemove --window " + form + " 14 14 click 1 mousemove --window " + form +
                " 200 315 click --repeat 2 --delay 80 1");
    const std::string page = window_named("^Tarvex - Field", 20);
    ASSERT_FALSE(page.empty()) << "the field's property page did not open";
    // Clicked once the page has taken in what made it: under load its window shows first.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::strtoul(page.c_str(), nullptr, 10))));
    // OK at (245, 449) of the page, the source list's button at (393, 146) on its first tab.
    run_command("xdotool mousemove --window " + page + " 245 449 click 1");
    const std::string refusal = window_named("^Tarvex$", 15);
    ASSERT_FALSE(refusal.empty()) << "the refusal said nothing";
    // Return once the alert has the keyboard, which it takes as it deals with its showing.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(refusal))));
    run_command("xdotool key Return");
    ASSERT_TRUE(wait_until([] { return run_command("xdotool search --onlyvisible --name '^Tarvex$' 2>/dev/null").empty(); }));
    // The page takes clicks again once the program has dealt with the alert's end, which a
    // loaded machine does after the alert's window is gone.
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(page))));
    run_command("xdotool mousemove --window " + page + " 393 146 click 1");
    // The list's seventh entry, THOUSANDS, one row of 13 pixels each below the list's top.
    // The list drops inside the page: its first entry shows highlighted.
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + page + " " + dir.str() + "/list.png");
        int highlighted = 0;
        for (const auto &[at, rgb] : read_png(dir.str() + "/list.png"))
            highlighted += at.first >= 200 && at.first < 370 && at.second >= 162 && at.second < 170 &&
                           ((rgb >> 16) & 0xFF) < 64 && ((rgb >> 8) & 0xFF) < 64 && (rgb & 0xFF) > 96;
        return highlighted > 1000;
    })) << "the source list did not open";
    run_command("xdotool mousemove --window " + page + " 242 244 click 1 mousemove --window " + page +
                " 245 449 click 1");
    ASSERT_TRUE(wait_until([] { return run_command("xdotool search --onlyvisible --name '^Tarvex - Field' 2>/dev/null").empty(); }))
        << "OK left the page open";
    ASSERT_TRUE(designer.file(216));
    EXPECT_FALSE(window_named("Runtime Parameter Form", 30).empty()) << "the runtime form did not show";
    EXPECT_TRUE(run_command("xdotool search --onlyvisible --name '^Tarvex$' 2>/dev/null").empty()) << "the run was refused";
}

}  // namespace

namespace {

const char *const kChartClass = "5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7";
const char *const kGraphClass = "6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708";

// Makes chart.ole, a compound file made by gsf whose root class python sets to the chart's, its
// picture a 60x30 green bitmap made by ImageMagick, and puts it into the report definition as
// the embedded object of a new boilerplate B_CHART an inch from the left, 3.5 inches down.
const std::string kMakeChart = kMakeChartFunction + R"py(import re, sys
rex, clsid = sys.argv[1], sys.argv[2]
data = make_chart(".", "chart.ole", clsid, "#20c040")
padded = data + b"\0" * (-len(data) % 4)
words = ["%08x" % int.from_bytes(padded[i:i + 4], "big") for i in range(0, len(padded), 4)]
lines = "".join(" ".join(words[i:i + 8]) + " \n" for i in range(0, len(words), 8))
fields = [("ITEMID", "157"), ("NAME", '<<"B_CHART">>'), ("TAG", "130"), ("DISP_ORDER", "0"),
          ("FORMATFLAG", "268435456"), ("PRE_CODE", "NULLP"), ("POST_CODE", "NULLP"), ("X", "8192"),
          ("Y", "28672"), ("WD", "5120"), ("HT", "2560"), ("PAGE", "0"), ("TYPE", "53"), ("NUM_POINTS", "0"),
          ("POINTS", "(BINARY) NULLP"), ("GRAPH_TYPE", "0"), ("GRAPH_LFID", "(BLONG) NULLP"), ("GRAPH_LEN", "0"),
          ("CLOSE", "0"), ("MIN_WIDOWS", "1"), ("MIN_ORPHAN", "0"), ("MAX_LINES", "-1"), ("TEXT_WRAP", "1"),
          ("ALIGNMENT", "0"), ("ARCFILL", "0"), ("ARROWSTYLE", "0"), ("ROTANGLE", "0"), ("SPACING", "0"),
          ("LINKEDFILE", "NULLP"), ("POINTSLFID", "(BLONG) NULLP"), ("OLE_LFID", '(BLONG)\n<<"\n' + lines + '">>'),
          ("OLE_LEN", str(len(data))), ("BIDI_DIR", "0")]
block = "\nDEFINE  GUQ2_BOILERPLATE\nBEGIN\n" + "".join("   %-16s = %s\n" % f for f in fields) + "END\n"
text = open(rex).read()
end = text.index("\nEND\n", text.rfind("DEFINE  GUQ2_BOILERPLATE")) + 5
text = re.sub(r"NEXT_ITEMID      = 157\b", "NEXT_ITEMID      = 158", text[:end] + block + text[end:], count=1)
open(rex, "w").write(text)
)py";

// The class of boilerplate B_CHART's embedded object in a saved definition, as olefile reads it.
const std::string kReadClass = kSavedObjectsFunction + R"py(import io, sys, olefile
data = next(d for block, d in saved_objects(sys.argv[1]) if 'NAME             = <<"B_CHART">>' in block)
print(olefile.OleFileIO(io.BytesIO(data)).root.clsid, end="")
)py";

// Each boilerplate with an embedded object in a saved definition, one a line: its name and its
// object's class as olefile reads it.
const std::string kReadObjects = kSavedObjectsFunction + R"py(import io, re, sys, olefile
for block, data in saved_objects(sys.argv[1]):
    name = re.search(r'NAME\s*=\s*<<"(.*?)">>', block).group(1)
    print(name, olefile.OleFileIO(io.BytesIO(data)).root.clsid)
)py";

std::string chart_class_in(const TemporaryFolder &dir, const std::string &rex)
{
    return run_command("cd " + dir.str() + " && /usr/bin/python3 read_class.py " + rex + " 2>&1");
}

// The machine has the two servers registered (olereg, as their installers run it, in the
// designer's folder, whose registry it is: PATH alone set) and the report holds a chart.
void registered_chart(const TemporaryFolder &dir, const std::string &rex)
{
    std::ofstream(dir.str() + "/servers.reg") << kObjectServers;
    std::ofstream(dir.str() + "/make_chart.py") << kMakeChart;
    std::ofstream(dir.str() + "/read_class.py") << kReadClass;
    std::ofstream(dir.str() + "/read_objects.py") << kReadObjects;
    int status = 0;
    const std::string said = run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(OLEREG) +
                                             " servers.reg 2>&1 && /usr/bin/python3 make_chart.py " + rex + " " +
                                             kChartClass + " 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(chart_class_in(dir, rex), kChartClass);
}

// The middle of the chart's green picture in the layout's picture: {-1, -1} when it shows none.
std::pair<int, int> chart_in(const std::string &png)
{
    long sx = 0, sy = 0, n = 0;
    for (const auto &[at, rgb] : read_png(png))
        if (rgb == 0x20C040) {
            sx += at.first;
            sy += at.second;
            ++n;
        }
    return n > 100 ? std::make_pair(int(sx / n), int(sy / n)) : std::make_pair(-1, -1);
}

// The menus on the screen, the newest (a cascade) last.
std::vector<std::string> menus_shown()
{
    std::istringstream in(run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null | sort -n"));
    std::vector<std::string> out;
    for (std::string id; in >> id;)
        out.push_back(id);
    return out;
}

// The right button on the chart, its context menu's Object item (second entry) opening the
// cascade of its verbs, and the cascade's Convert... (fourth entry, below a separator): the
// Convert dialog's window, "" when any step did not come. `words` gets the context menu's and
// the cascade's words.
std::string open_convert(const std::string &main, std::pair<int, int> chart, const std::string &png,
                         std::string *words)
{
    run_command("xdotool mousemove --window " + main + " " + std::to_string(chart.first) + " " +
                std::to_string(chart.second) + " click 3");
    // A menu is read once it is drawn: until its words come, it is read again.
    wait_until([&] {
        *words = menu_words(png);
        return words->find("Object") != std::string::npos;
    }, 20);
    const std::vector<std::string> context = menus_shown();
    if (context.size() != 1)
        return "";
    run_command("xdotool mousemove --window " + context[0] + " 40 29 click 1");
    if (!wait_until([] { return menus_shown().size() == 2; }, 10))
        return "";
    const std::string cascade = menus_shown().back();
    std::string verbs;
    wait_until([&] {
        verbs = window_words(cascade, png);
        std::erase(verbs, '\n');
        return verbs.find("Convert") != std::string::npos;
    }, 20);
    *words += "|" + verbs;
    run_command("xdotool mousemove --window " + cascade + " 40 55 click 1");
    if (!wait_until([] { return menus_shown().empty(); }, 10))
        return "";
    return window_named("^Convert$", 20);
}

// What the Convert dialog shows, read by tesseract without blanks.
std::string dialog_words(const std::string &dialog, const std::string &png)
{
    run_command("import -window " + dialog + " " + png + " && convert " + png +
                " -resize 300% -colorspace gray " + png);
    return run_command("tesseract " + png + " - --psm 6 2>/dev/null | tr -d ' \\n'");
}

// The report with the chart, whose servers the machine registered, opened in the designer and
// its layout shown: where the chart's picture shows.
struct DesignerConvertsObjects : DesignerKeepsEdits {
    const std::string edited = dir.str() + "/edited.rex", png = dir.str() + "/shot.png";
    void chart_shown(Designer &designer, std::pair<int, int> *chart)
    {
        registered_chart(dir, "edited.rex");
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(designer.main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(designer.open_file(edited)) << slurp(dir.str() + "/said.txt");
        ASSERT_TRUE(designer.file(172));
        ASSERT_FALSE(designer.layout_shown(png).empty()) << "the layout did not draw";
        *chart = chart_in(png);
        ASSERT_GT(chart->first, 0) << "the chart's picture does not show in the layout";
    }
};

}  // namespace

// A chart, an object of a class registered on the machine, in the report's layout: the right
// button on it shows its Object item ("Chart Object") cascading the chart's verbs and
// Convert...; the Convert dialog lists the chart and the graph that converts it; Convert to
// with the graph chosen and OK, then File > Save: the saved report's object is of the graph's
// class as olefile reads it, its context menu names the graph, brisolt still prints its
// picture, and Exit ends the designer cleanly.
TEST_F(DesignerConvertsObjects, ConvertToFromAnObjectsMenuChangesItsClassInTheSavedReport)
{
    Designer designer(dir);
    std::pair<int, int> chart{-1, -1};
    chart_shown(designer, &chart);
    if (HasFatalFailure())
        return;

    std::string words;
    const std::string dialog = open_convert(designer.main, chart, png, &words);
    EXPECT_NE(words.find("ChartObject"), std::string::npos) << words;
    EXPECT_NE(words.find("|EditOpenConvert..."), std::string::npos) << words;
    ASSERT_FALSE(dialog.empty()) << "Convert... opened no dialog: " << words << slurp(dir.str() + "/said.txt");
    std::string listed;
    wait_until([&] {
        listed = dialog_words(dialog, png);
        return listed.find("Activateas") != std::string::npos;
    }, 20);
    EXPECT_NE(listed.find("QuendalChart"), std::string::npos) << listed;
    EXPECT_NE(listed.find("QuendalGraph"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Activateas"), std::string::npos) << listed;
    // The graph, second in the list, then OK.
    run_command("xdotool mousemove --window " + dialog + " 170 58 click 1");
    run_command(kIdle);
    run_command("xdotool mousemove --window " + dialog + " 246 159 click 1");
    ASSERT_TRUE(none_shown("^Convert$")) << "OK did not close the dialog";

    run_command("xdotool mousemove --window " + designer.main + " " + std::to_string(chart.first) + " " +
                std::to_string(chart.second) + " click 3");
    std::string menu;
    wait_until([&] {
        menu = menu_words(png);
        return menu.find("Object") != std::string::npos;
    }, 20);
    EXPECT_NE(menu.find("QuendalGraphObject"), std::string::npos) << menu;
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));
    // Saved, so that Exit asks nothing and the designer ends at once.
    const long long before = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before; }));
    EXPECT_EQ(chart_class_in(dir, "edited.rex"), kGraphClass);
    const std::string pdf = brisolt_pdf(dir, "edited");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    EXPECT_NE(run_command("pdfimages -list " + pdf).find("    60    30  rgb"), std::string::npos)
        << run_command("pdfimages -list " + pdf);
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end: "
                                    << run_command("xdotool search --onlyvisible --name . getwindowname %@");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}

// Activate as with the graph chosen: the machine's registry (read with sqlite3) treats charts
// as graphs from now on, the chart's context menu names the graph at once, and the saved
// report's object keeps the chart's class.
TEST_F(DesignerConvertsObjects, ActivateAsFromAnObjectsMenuTreatsItsClassAsTheOtherOnThisMachine)
{
    Designer designer(dir);
    std::pair<int, int> chart{-1, -1};
    chart_shown(designer, &chart);
    if (HasFatalFailure())
        return;
    std::string words;
    const std::string dialog = open_convert(designer.main, chart, png, &words);
    ASSERT_FALSE(dialog.empty()) << "Convert... opened no dialog: " << words;
    // Activate as, the graph, OK.
    run_command("xdotool mousemove --window " + dialog + " 20 74 click 1");
    run_command(kIdle);
    run_command("xdotool mousemove --window " + dialog + " 170 58 click 1");
    run_command(kIdle);
    run_command("xdotool mousemove --window " + dialog + " 246 159 click 1");
    ASSERT_TRUE(none_shown("^Convert$")) << "OK did not close the dialog";
    EXPECT_EQ(run_command("sqlite3 " + dir.str() + "/.quendal/registry/*.sqlite \"SELECT data FROM registry_values "
                          "WHERE path = 'CLSID\\{" + kChartClass + "}\\TreatAs'\" | tr -d '\\0\\n'"),
              "{" + std::string(kGraphClass) + "}");
    run_command("xdotool mousemove --window " + designer.main + " " + std::to_string(chart.first) + " " +
                std::to_string(chart.second) + " click 3");
    std::string menu;
    wait_until([&] {
        menu = menu_words(png);
        return menu.find("Object") != std::string::npos;
    }, 20);
    EXPECT_NE(menu.find("QuendalGraphObject"), std::string::npos) << menu;
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));
    const long long before = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before; }));
    EXPECT_EQ(chart_class_in(dir, "edited.rex"), kChartClass);
}

// The OLE tool (the palette's 22nd cell) and a rectangle dragged in the layout open the Insert
// Object dialog, listing the classes the machine registered; Cancel makes nothing. Again, and
// Create from File with the chart's compound file typed, then OK: the chart's picture fills
// the rectangle; File > Save writes a new boilerplate whose object olefile reads as a chart,
// brisolt prints both charts' pictures; the right button on the new object shows its menu, and
// Exit after it asks nothing and ends the designer at once.
TEST_F(DesignerConvertsObjects, TheOleToolInsertsAnObjectFromAFileThatTheSavedReportKeeps)
{
    Designer designer(dir);
    std::pair<int, int> chart{-1, -1};
    chart_shown(designer, &chart);
    if (HasFatalFailure())
        return;
    // Below the page's frames, clear of every object above it and of the chart to its left.
    const int x1 = 200, y1 = 420, x2 = 280, y2 = 480;
    ASSERT_EQ(green_in(png, x1, y1, x2, y2), 0) << "the chart lies where the new object is to go";
    auto drag = [&] {
        run_command("xdotool mousemove --window " + designer.main + " 16 557 click 1; " + kIdle +
                    "; xdotool mousemove --window " + designer.main + " " + std::to_string(x1) + " " +
                    std::to_string(y1) + " mousedown 1; " + kIdle + "; xdotool mousemove --window " + designer.main +
                    " " + std::to_string((x1 + x2) / 2) + " " + std::to_string((y1 + y2) / 2) + "; " + kIdle +
                    "; xdotool mousemove --window " + designer.main + " " + std::to_string(x2) + " " +
                    std::to_string(y2) + "; " + kIdle + "; xdotool mouseup 1");
        return window_named("^Insert Object$", 20);
    };
    std::string dialog = drag();
    ASSERT_FALSE(dialog.empty()) << "the OLE tool's rectangle opened no dialog";
    std::string listed;
    wait_until([&] {
        listed = dialog_words(dialog, png);
        return listed.find("QuendalGraph") != std::string::npos;
    }, 20);
    EXPECT_NE(listed.find("CreateNew"), std::string::npos) << listed;
    EXPECT_NE(listed.find("CreatefromFile"), std::string::npos) << listed;
    EXPECT_NE(listed.find("QuendalChart"), std::string::npos) << listed;
    EXPECT_NE(listed.find("QuendalGraph"), std::string::npos) << listed;
    // Cancel at (325, 195) of the dialog.
    run_command("xdotool mousemove --window " + dialog + " 325 195 click 1");
    ASSERT_TRUE(none_shown("^Insert Object$")) << "Cancel did not close the dialog";
    ASSERT_FALSE(designer.layout_shown(png).empty());
    EXPECT_EQ(green_in(png, x1, y1, x2, y2), 0) << "Cancel made an object";

    dialog = drag();
    ASSERT_FALSE(dialog.empty()) << "the second rectangle opened no dialog";
    // The file's field at (280, 139): typing in it chooses Create from File; OK at (247, 195).
    run_command("xdotool mousemove --window " + dialog + " 280 139 click 1; " + kIdle + "; xdotool type '" + dir.str() +
                "/chart.ole'; " + kIdle);
    run_command("xdotool mousemove --window " + dialog + " 247 195 click 1");
    ASSERT_TRUE(none_shown("^Insert Object$")) << "OK did not close the dialog";
    EXPECT_TRUE(wait_until([&] {
        designer.layout_shown(png);
        return green_in(png, x1, y1, x2, y2) > (x2 - x1 - 4) * (y2 - y1 - 4);
    })) << "the new object's picture does not fill its rectangle";

    const long long before = written_at(edited);
    ASSERT_TRUE(designer.file(92) && wait_until([&] { return written_at(edited) != before; }));
    const std::string objects = run_command("cd " + dir.str() + " && /usr/bin/python3 read_objects.py edited.rex 2>&1");
    std::istringstream lines(objects);
    std::vector<std::pair<std::string, std::string>> found;
    for (std::string name, cls; lines >> name >> cls;)
        found.emplace_back(name, cls);
    ASSERT_EQ(found.size(), 2u) << objects;
    EXPECT_EQ(found[0], std::make_pair(std::string("B_CHART"), std::string(kChartClass))) << objects;
    EXPECT_EQ(found[1].first.rfind("B_", 0), 0u) << objects;
    EXPECT_NE(found[1].first, "B_CHART") << objects;
    EXPECT_EQ(found[1].second, kChartClass) << objects;
    const std::string pdf = brisolt_pdf(dir, "edited");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    const std::string images = run_command("pdfimages -list " + pdf + " | grep -c '    60    30  rgb'");
    EXPECT_EQ(images, "2\n") << run_command("pdfimages -list " + pdf);
    // The right button on the new object after the save, its menu closed: nothing changed.
    run_command("xdotool mousemove --window " + designer.main + " " + std::to_string((x1 + x2) / 2) + " " +
                std::to_string((y1 + y2) / 2) + " click 3");
    std::string menu;
    wait_until([&] {
        menu = menu_words(png);
        return menu.find("Object") != std::string::npos;
    }, 20);
    EXPECT_NE(menu.find("ChartObject"), std::string::npos) << menu;
    run_command("xdotool key Escape");
    ASSERT_TRUE(pull_down_gone(10));
    ASSERT_TRUE(designer.file(286));
    EXPECT_TRUE(designer.ended(30)) << "the designer did not end: "
                                    << run_command("xdotool search --onlyvisible --name . getwindowname %@");
    EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
}
