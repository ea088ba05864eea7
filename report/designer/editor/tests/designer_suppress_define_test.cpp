// The designer's preference "Suppress Define" through its windows: set in Tools > Preferences,
// a column made with the data model's summary tool opens no dialog, the preference is written
// to the user's preference file (CA_UPREFS) when the designer ends, and a designer started
// later reads it back; cleared again, the next column's dialog opens. The file and the saved
// report are read outside the designer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "designer_steps.h"
#include "model_palette.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The designer on a copy of the demo report with its data model open, its preferences in the
// test's folder.
struct Session {
    const TemporaryFolder &dir;
    std::string report = dir.str() + "/demo.rex";
    pid_t pid = -1;
    std::string main;
    int bar = -1;
    explicit Session(const TemporaryFolder &folder) : dir(folder)
    {
        pid = launch_designer(dir, {"report=" + report}, {"CA_UPREFS=" + dir.str()});
        main = window_named("^Tarvex Designer$");
        if (!main.empty() && choose_from_menu(main, 20, 40, 155))
            bar = model_bar(main);
    }
    ~Session() { end_designer(pid); }
    bool idle() const { return wait_until_idle(uint32_t(std::strtoul(main.c_str(), nullptr, 10))); }
    // Tools > Preferences, its Suppress Define check box clicked and OK.
    bool toggle_suppress_define() const
    {
        if (!choose_from_menu(main, 134, 160, 162))
            return false;
        const std::string preferences = window_named("^Preferences$", 20);
        if (preferences.empty() || !wait_until_idle(uint32_t(std::strtoul(preferences.c_str(), nullptr, 10))))
            return false;
        run_command("xdotool mousemove --window " + preferences + " 161 20 click 1; " + kIdle +
                    "; xdotool mousemove --window " + preferences + " 535 542 click 1");
        return none_shown("^Preferences$", 15) && idle();
    }
    // The summary tool clicked into G_EMP's box: a new summary column in it, and whether its
    // dialog opened (closed again by its OK).
    bool new_column_opens_its_dialog() const
    {
        const auto at = [&](int x, int y) {
            return "mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y + bar);
        };
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::summary)) + " click 1; " + kIdle +
                    "; xdotool " + at(250, 228) + " click 1; " + kIdle);
        if (!idle())
            return false;
        const std::string dialog = window_named("^Summary Column$", 3);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 110 286 click 1");
        none_shown("^Summary Column$", 15);
        return true;
    }
};

int count(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST(DesignerSuppressDefine, TheSetPreferenceOpensNoDialogAfterACreateAndIsKeptForTheNextRun)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-suppress-define");
    int status = 0;
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(make_sample_database(dir));
    const std::string preferences = dir.str() + "/cauprefs.zqn";
    const int columns = count(slurp(dir.str() + "/demo.rex"), "<<\"CS_");
    {
        Session first(dir);
        ASSERT_GT(first.bar, 0) << "the data model did not open: " << slurp(dir.str() + "/said.txt");
        ASSERT_TRUE(first.new_column_opens_its_dialog()) << "without the preference a new column opens its dialog";
        ASSERT_TRUE(first.toggle_suppress_define());
        EXPECT_FALSE(first.new_column_opens_its_dialog()) << "Suppress Define set, the new column opened its dialog";
        ASSERT_FALSE(saved_by_file_save(first.main, first.report).empty()) << "Save wrote nothing";
        EXPECT_EQ(count(saved_model(first.report), "<<\"CS_"), columns + 2) << "the summary tool's two columns are not saved";
        EXPECT_EQ(exited_cleanly(first.main, first.pid, dir), "");
    }
    // One preference set, written as such ("Yes", message 20132).
    ASSERT_EQ(count(slurp(preferences), "= Yes"), 1) << slurp(preferences);
    {
        Session second(dir);
        ASSERT_GT(second.bar, 0) << "the data model did not open: " << slurp(dir.str() + "/said.txt");
        EXPECT_FALSE(second.new_column_opens_its_dialog()) << "the next run did not read the preference back";
        ASSERT_TRUE(second.toggle_suppress_define());
        EXPECT_TRUE(second.new_column_opens_its_dialog()) << "cleared, the preference still holds the dialog back";
        ASSERT_FALSE(saved_by_file_save(second.main, second.report).empty()) << "Save wrote nothing";
        EXPECT_EQ(exited_cleanly(second.main, second.pid, dir), "");
    }
    EXPECT_EQ(count(slurp(preferences), "= Yes"), 0) << slurp(preferences);
}

}  // namespace
