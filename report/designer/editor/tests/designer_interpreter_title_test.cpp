// The interpreter's windows in the designer carry the interpreter's own main title: the designer
// started as a person starts it on a private X server, Tools > Interpreter chosen, and the
// title read where a person reads it, in the Window menu's list (through tesseract).
#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The words of the open pull-down, as tesseract reads them.
std::string pull_down_words(const std::string &png)
{
    const std::string menu =
        shown_pull_down();
    if (menu.empty())
        return "";
    run_command("import -window " + menu + " " + png + " && convert " + png +
                " -colorspace gray -filter Lanczos -resize 300% -sharpen 0x1 " + png);
    return block_words(png);
}

// The designer on the sample report, its interpreter opened by File > Layout and Tools >
// Interpreter.
struct DesignerInterpreterTitle : ::testing::Test {
    TemporaryFolder dir{"designer-interpreter-title"};
    pid_t pid = -1;
    std::string main;
    uint32_t id = 0;
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
        ASSERT_EQ(status, 0);
        run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex");
        pid = launch_designer(dir, {"report=" + dir.str() + "/demo.rex"});
        main = window_named("^Tarvex Designer$");
        ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
        id = uint32_t(std::strtoul(main.c_str(), nullptr, 10));
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 172) && wait_until_idle(id));
        ASSERT_TRUE(choose_from_menu(main, 240, 270, 49) && wait_until_idle(id));
    }
    void TearDown() override { end_designer(pid); }
};

// The interpreter's window is listed in the Window menu under the interpreter's title, not the
// designer's.
TEST_F(DesignerInterpreterTitle, TheInterpretersWindowIsListedUnderTheInterpretersTitle)
{
    std::string words;
    ASSERT_TRUE(wait_until([&] {
        run_command("xdotool mousemove --window " + main + " 118 10 click 1");
        if (!pull_down_shown(2))
            return false;
        words = pull_down_words(dir.str() + "/window-menu.png");
        if (words.find("Interpreter") != std::string::npos)
            return true;
        run_command("xdotool key Escape");
        pull_down_gone(2);
        return false;
    }, 30)) << words;
    EXPECT_NE(words.find("Quarro Interpreter - Interpreter"), std::string::npos) << words;
    EXPECT_EQ(words.find("Tarvex Designer - Interpreter"), std::string::npos) << words;
    run_command("xdotool key Escape");
}

}  // namespace
