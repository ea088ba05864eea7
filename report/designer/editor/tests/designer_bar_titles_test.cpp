// The titles of the designer's main window bar while one of its pull-downs is open: a click on
// the open pull-down's own title closes it, and a click on another title closes it and opens
// that title's pull-down, as a bar does where a person has used one. The designer runs on a
// private X server as a person starts it; the pull-downs are the X windows of the menu class
// that xdotool finds shown, and their entries are read by tesseract.

#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string pull_downs()
{
    return run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null");
}

// The words tesseract reads in the one pull-down shown, without blanks (the menu's font sets
// some words' letters apart); "" when there is none or more than one.
std::string shown_entries(const TemporaryFolder &dir)
{
    std::string words;
    wait_until([&] {
        const std::string ids = pull_downs();
        if (ids.empty() || ids.find('\n') != ids.size() - 1)
            return false;
        const std::string png = dir.str() + "/pull-down.png";
        run_command("import -window " + ids.substr(0, ids.size() - 1) + " -resize 300% -colorspace gray " + png);
        words.clear();
        for (char c : block_words(png))
            if (c != ' ')
                words += c;
        return !words.empty();
    }, 10);
    return words;
}

TEST(DesignerBarTitles, AClickOnTheOpenTitleClosesItsPullDownAndOneOnAnotherTitleOpensThatOne)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir{"designer-bar-titles"};
    ASSERT_TRUE(make_sample_database(dir));
    pid_t pid = launch_designer(dir);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    const auto click_title = [&](int x) {
        run_command("xdotool mousemove --window " + main + " " + std::to_string(x) + " 10 click 1; " + kIdle);
    };
    ASSERT_TRUE(pull_down_opened(main, 20)) << "File opened no pull-down";
    EXPECT_NE(shown_entries(dir).find("NewReport"), std::string::npos) << "File's pull-down is not shown";

    click_title(20);
    EXPECT_TRUE(pull_down_gone(10)) << "a click on File's title left its pull-down open";

    // File opened again, then Edit's title (52, 10): Edit's pull-down alone, then closed by its title.
    click_title(20);
    ASSERT_TRUE(pull_down_shown(10)) << "File opened no pull-down the second time";
    click_title(52);
    const std::string edit = shown_entries(dir);
    EXPECT_NE(edit.find("Import"), std::string::npos) << "Edit's title showed " << edit;
    EXPECT_EQ(edit.find("NewReport"), std::string::npos) << "File's pull-down is still shown: " << edit;
    click_title(52);
    EXPECT_TRUE(pull_down_gone(10)) << "a click on Edit's title left its pull-down open";

    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
    end_designer(pid);
}

}  // namespace
