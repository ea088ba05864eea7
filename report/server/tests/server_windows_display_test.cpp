// The server program cardovix on a private X server: the status window is the only window it
// shows, and its About box (Help, About, chosen with xdotool) names the product and its
// version, read off the screen by tesseract.
#include <string>

#include "run_command.h"
#include "server_on_display.h"

namespace {

struct ServerWindows : ServerOnDisplay {};

TEST_F(ServerWindows, TheStatusWindowIsTheOnlyWindowItShows)
{
    const std::string mine = run_command("xdotool search --onlyvisible --classname '^cardovix$' 2>/dev/null");
    std::string described;
    for (size_t at = 0, end; (end = mine.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string id = mine.substr(at, end - at);
        described += id + " '" + run_command("xdotool getwindowname " + id + " 2>/dev/null | tr -d '\\n'") + "' " +
                     run_command("xdotool getwindowgeometry " + id + " 2>/dev/null | tr '\\n' ' '") + "\n";
    }
    EXPECT_EQ(mine, window + "\n") << described;
}

TEST_F(ServerWindows, TheAboutBoxNamesTheProductAndItsVersion)
{
    const std::string box = open_about_box();
    ASSERT_NE(box, "");
    const std::string shot = folder.file("about.png");
    run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + box + "; import -window " + box + " " + in_quotes(shot) + " && " +
                larger(shot));
    const std::string read = run_command("tesseract " + in_quotes(shot) + " - 2>/dev/null");
    EXPECT_NE(read.find("Tarvex 2.5.7.3.1"), std::string::npos) << read << shot;
}

}  // namespace
