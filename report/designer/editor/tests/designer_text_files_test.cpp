// Edit > Export Text... of the designer writes the focused text item of the window in front into
// the file a person names, and says so when the file cannot be written. The designer runs on a
// private X server as a person starts it, the sample report open; the query dialog of Q_DEPT
// stays open after the data model is put away, so the main window's bar is the application's and
// its Edit menu holds the text commands. The file is read back outside the designer; the message
// box is read by tesseract.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "designer_sample_report.h"
#include "designer_steps.h"
#include "run_command.h"
#include "window_manager.h"

namespace {

bool idle(const std::string &window) { return wait_until_idle(uint32_t(std::strtoul(window.c_str(), nullptr, 10))); }

struct DesignerTextFiles : DesignerOnTheSampleReport {
    std::string query;

    void SetUp() override
    {
        DesignerOnTheSampleReport::SetUp();
        if (HasFatalFailure())
            return;
        // File > Data Model (155), a double click on the Q_DEPT box, File > Data Model again.
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 155));
        const int bar = model_bar(main);
        ASSERT_GT(bar, 0) << "the data model was not drawn";
        run_command("xdotool mousemove --window " + main + " 100 " + std::to_string(70 + bar) +
                    " click --repeat 2 --delay 80 1");
        query = window_named("^Query$", 20);
        ASSERT_FALSE(query.empty()) << "the double click opened no query dialog";
        ASSERT_TRUE(idle(query));
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 155));
        ASSERT_TRUE(idle(main));
    }

    // A click in the dialog's SELECT statement, then Edit > Export Text... (90, 101) and the
    // name typed into the file dialog; whether the dialog took the name.
    bool export_text(const std::string &name)
    {
        run_command("xdotool mousemove --window " + query + " 190 190 click 1; " + kIdle);
        if (!choose_from_menu(main, 54, 90, 101) || window_named("^Export Query$", 20).empty())
            return false;
        run_command("xdotool key ctrl+a type '" + name + "'; xdotool key Return");
        return none_shown("^Export Query$");
    }
};

// The statement written whole into a file of the folder, and a name whose folder is the
// sample's database file refused with message 102 naming it as typed; the database is untouched.
// A folder without write permission would refuse nobody here: the tests may run as root.
TEST_F(DesignerTextFiles, ExportTextWritesTheFocusedTextAndNamesAFileThatCannotBeWritten)
{
    ASSERT_TRUE(export_text("exported.sql"));
    ASSERT_TRUE(wait_until([&] { return !slurp(dir.str() + "/exported.sql").empty(); }, 20))
        << "no file was written: " << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(slurp(dir.str() + "/exported.sql"), "select dept_id, name from dept order by dept_id");
    EXPECT_FALSE(shown("^Tarvex$")) << "a message came up";

    const std::string database = slurp(dir.str() + "/demo.db");
    ASSERT_TRUE(export_text("demo.db/q.sql"));
    // The message's number, its file and its text (tesseract may take the K of "KVX" apart).
    const std::string said = "0102:Filedemo.db/q.sqlcannotbereadorwritten.";
    EXPECT_NE(alert_words(dir, said).find(said), std::string::npos);
    run_command("xdotool key Return");
    EXPECT_TRUE(none_shown("^Tarvex$")) << "Return left the message box up";
    EXPECT_EQ(slurp(dir.str() + "/demo.db"), database);
}

}  // namespace
