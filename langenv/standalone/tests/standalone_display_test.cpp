// The graphical environment as its users start it, on a private X server: started with nothing
// set, qdenv opens its navigator and interpreter windows and says nothing of its files; its
// Help menu's Cue Cards, chosen with xdotool's clicks, shows the cue-card
// viewer on the card file that the product's folder holds.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

// The program started as a person starts it, ended with the test.
struct running_program {
    pid_t pid = -1;
    running_program(const std::string &folder, const char *program)
    {
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            execl(program, program, "mode=windows", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~running_program()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    running_program(const running_program &) = delete;
    running_program &operator=(const running_program &) = delete;
};

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Started from an empty environment, it finds its message and resource files in the home beside
// its build: the full main window comes up, and nothing about a missing file is said.
TEST(StandaloneOnADisplay, StartedWithNothingSetItOpensItsWindowsAndSaysNothingOfItsFiles)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-bare"};
    const std::string said = folder.file("said.txt");
    const std::string pid = trimmed(run_command("cd '" + folder.str() + "' && (env -i PATH=/usr/bin:/bin DISPLAY=" +
                                                test_display().name + " " + QDENV_PATH + " >'" + said +
                                                "' 2>&1 & echo $!)"));
    ASSERT_FALSE(pid.empty());
    for (const char *window : {"Object Navigator", "Interpreter"})
        EXPECT_FALSE(trimmed(run_command(std::string("timeout 30 xdotool search --sync --onlyvisible --name '") +
                                         window + "' 2>/dev/null | head -1"))
                         .empty())
            << window << " did not appear";
    run_command("kill " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done");
    std::ifstream in(said);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(output.find("Message file unavailable"), std::string::npos) << output;
    EXPECT_EQ(output.find("DEMAI-"), std::string::npos) << output;
}

TEST(StandaloneOnADisplay, HelpCueCardsShowsTheViewerWithTheCardFileOfTheProductsFolder)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-cues"};
    std::filesystem::create_directories(folder.path() / "cue");
    const std::string description = folder.file("cards.json");
    std::ofstream(description) << R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"style": 777}, {"text": "Welcome to Quarro"}, {"end": 777},
        {"text": "These cards walk through the environment's first steps."}]}]})";
    int status = 0;
    run_command(std::string("python3 ") + DEU_MAKE_CCML + " " + description + " " +
                    (folder.path() / "cue" / "zj15.ccb").string(),
                &status);
    ASSERT_EQ(status, 0);
    // the product's folder is the one its search path names, the resource file the build's
    setenv("QDL_zj", folder.str().c_str(), 1);
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    running_program qdenv(folder.str(), QDENV_PATH);
    unsetenv("QDL_zj");
    ASSERT_GT(qdenv.pid, 0);
    // the navigator, whose menu bar holds File, Program and Help
    const std::string navigator = trimmed(run_command(
        "timeout 30 xdotool search --sync --onlyvisible --name 'Object Navigator' 2>/dev/null | head -1"));
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // the interpreter window opens over it: raised and clicked, the navigator is the active
    // document and shows its own bar
    run_command("xdotool windowraise " + navigator + " sleep 0.3 mousemove --window " + navigator +
                " 200 300 click 1 sleep 0.7");
    // Help is the bar's last entry: its text ends where the dark pixels of the strip end
    const std::string shot = folder.file("bar.png");
    run_command("import -window " + navigator + " -crop 400x14+0+3 +repage png:" + shot);
    const std::string dark =
        trimmed(run_command("convert " + shot + " -threshold 50% -negate -format '%@' info:"));
    int width = 0, height = 0, left = 0, top = 0;
    ASSERT_EQ(std::sscanf(dark.c_str(), "%dx%d+%d+%d", &width, &height, &left, &top), 4) << dark;
    const int help_x = left + width - 10;
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(help_x) + " 10 click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // Cue Cards, the pull-down's first row, just under the bar
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(help_x + 15) + " 31 click 1");
    const std::string viewer = trimmed(run_command(
        "timeout 20 xdotool search --sync --onlyvisible --name '^Cue Cards$' 2>/dev/null | head -1"));
    ASSERT_FALSE(viewer.empty()) << "the cue-card viewer did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // it shows the card: the dark pixels of its title and text lie on the card's light face
    const std::string card = folder.file("card.png");
    run_command("import -window " + viewer + " png:" + card, &status);
    ASSERT_EQ(status, 0);
    const std::string text =
        trimmed(run_command("convert " + card + " -crop 300x60+3+3 +repage -threshold 40% -negate -format '%@' info:"));
    int text_width = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%dx", &text_width), 1) << text;
    EXPECT_GT(text_width, 100);
}

}  // namespace
