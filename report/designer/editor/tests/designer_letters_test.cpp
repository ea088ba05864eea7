// Letters of any script typed into a designer field reach what the designer writes: the designer
// program started as a person in a UTF-8 session starts it (PATH, DISPLAY and NLS_LANG alone),
// driven through its windows with xdotool, and the title read back from the saved definition
// file and, by sqlite3, from the definition tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string hex_of(const std::string &text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The sample report's title set through Report Properties (the data model's toolbar, its third
// button; the Title field at (270, 345), OK at (195, 426)) to a text with a letter of two bytes
// (Ł), of three (€) and one of the Japanese script (東) among plain ones. File > Save writes the
// title's bytes unchanged into the definition file, and Save As into the database (the module
// dialog's own name, its Save As button) stores them unchanged in GUQ2_LAYOUT, as sqlite3 reads.
TEST(DesignerLetters, LettersOfAnyScriptTypedIntoTheTitleReachTheFileAndTheDatabase)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-letters");
    ASSERT_TRUE(make_sample_database(dir));
    int status = -1;
    run_command(std::string(DEFINITION_TABLES) + " userid=scott/tiger@" + dir.str() + "/demo.db", &status);
    ASSERT_EQ(status, 0);
    const std::string report = dir.str() + "/edited.rex";
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + report);
    const std::string title = "Pay \u20AC \u0141\u00F3d\u017A \u6771\u4EAC";
    ASSERT_TRUE(put_characters_on_keyboard(title));

    pid_t pid = launch_designer(dir, {}, {"NLS_LANG=AMERICAN_AMERICA.UTF8"});
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(through_location(main, 48, report, "^Open$")) << "the sample report did not open";
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 155));  // File > Data Model
    const int bar = model_bar(main);
    ASSERT_GT(bar, 0) << "the data model's palette was not drawn";
    run_command("xdotool mousemove --window " + main + " 55 " + std::to_string(bar - 12) + " click 1");
    const std::string properties = window_named("^Report Properties$", 20);
    ASSERT_FALSE(properties.empty()) << "Report Properties opened no dialog";
    run_command("xdotool mousemove --window " + properties + " 270 345 click 1; " + kIdle +
                "; xdotool type --delay 20 '" + title + "'; " + kIdle);
    run_command("xdotool mousemove --window " + properties + " 195 426 click 1");
    ASSERT_TRUE(none_shown("^Report Properties$", 15)) << "OK left the dialog open";

    const std::string saved = saved_by_file_save(main, report);
    ASSERT_FALSE(saved.empty()) << "File > Save wrote nothing";
    EXPECT_NE(saved.find("   TITLE            = <<\"" + title + "\">>\n"), std::string::npos)
        << saved.substr(saved.find("   TITLE "), 80);

    ASSERT_TRUE(choose_from_menu(main, 20, 40, 110));  // File > Save As
    const std::string location = window_named("^Choose Location$", 20);
    ASSERT_FALSE(location.empty());
    // Database, then OK, in the location dialog.
    run_command("xdotool mousemove --window " + location + " 25 140 click 1; " + kIdle + "; xdotool mousemove --window " +
                location + " 189 197 click 1");
    const std::string modules = window_named("^Database Modules$", 20);
    ASSERT_FALSE(modules.empty()) << "no module dialog";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(modules))));
    run_command("xdotool mousemove 680 658 click 1");
    const std::string query = "sqlite3 " + dir.str() + "/demo.db 'select hex(TITLE) from GUQ2_LAYOUT'";
    ASSERT_TRUE(wait_until([&] { return !run_command(query).empty(); }, 20)) << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(run_command(query), hex_of(title) + "\n");

    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
    end_designer(pid);
}

// The same letters typed into the program-unit editor's text, a line of F_PAY's new format
// trigger (the layout's F_PAY at (540, 157), Tools > Program Unit Editor..., the line between
// "begin" and "return" at (30, 97), rows of 14 pixels in the editor's fixed-pitch face), with
// Control and a letter pressed between them: those keys are not text, so File > Save writes the
// line as the letters alone.
TEST(DesignerLetters, ControlLettersTypeNothingAndLettersOfAnyScriptReachTheSavedUnit)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-unit-letters");
    ASSERT_TRUE(make_sample_database(dir));
    const std::string report = dir.str() + "/edited.rex";
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + report);
    const std::vector<std::string> pieces = {"null; -- ", "\u20AC", "\u0141", "\u6771", "x"};
    std::string line;
    for (const std::string &piece : pieces)
        line += piece;
    ASSERT_TRUE(put_characters_on_keyboard(line));

    pid_t pid = launch_designer(dir, {}, {"NLS_LANG=AMERICAN_AMERICA.UTF8"});
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    const uint32_t main_id = uint32_t(std::stoul(main));
    ASSERT_TRUE(through_location(main, 48, report, "^Open$")) << "the sample report did not open";
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));  // File > Layout
    const std::string png = dir.str() + "/layout.png";
    ASSERT_TRUE(layout_drawn(main, png)) << "the layout did not draw";
    run_command("xdotool mousemove --window " + main + " 540 157 click 1");
    ASSERT_TRUE(wait_until_idle(main_id));
    ASSERT_TRUE(choose_from_menu(main, 240, 290, 31));  // Tools > Program Unit Editor...
    const std::string editor = window_named("Program Unit Editor", 20);
    ASSERT_FALSE(editor.empty()) << "no editor opened on F_PAY's trigger: " << slurp(dir.str() + "/said.txt");
    const uint32_t editor_id = uint32_t(std::stoul(editor));
    ASSERT_TRUE(wait_until_idle(editor_id));
    run_command("xdotool mousemove --window " + editor + " 30 97 click 1");
    ASSERT_TRUE(wait_until_idle(editor_id));
    const std::vector<std::string> controls = {"ctrl+a", "ctrl+b", "ctrl+e", "ctrl+g"};
    for (size_t i = 0; i < pieces.size(); ++i) {
        run_command("xdotool type --delay 20 '" + pieces[i] + "'");
        if (i < controls.size())
            run_command("xdotool key " + controls[i]);
        ASSERT_TRUE(wait_until_idle(editor_id));
    }
    const std::string saved = saved_by_file_save(main, report);
    ASSERT_FALSE(saved.empty()) << "File > Save wrote nothing";
    const size_t at = saved.find("-- ");
    ASSERT_NE(at, std::string::npos) << "the typed line was not saved";
    const size_t start = saved.rfind('\n', at) + 1;
    EXPECT_EQ(saved.substr(start, saved.find('\n', at) - start), "  " + line);

    // File > Exit, and Yes (155, 107) to closing the report's other windows, the editor among them.
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 286));
    const std::string others = window_named("^Tarvex$", 20);
    ASSERT_FALSE(others.empty()) << "Exit did not say the editor would close";
    run_command("xdotool mousemove --window " + others + " 155 107 click 1");
    int status = -1;
    ASSERT_TRUE(designer_ended(pid, status, 30)) << "the designer did not end";
    EXPECT_EQ(status, 0) << slurp(dir.str() + "/said.txt");
}

}  // namespace
