// The server program cardovix on a private X server: the status window is the only window it
// shows, and its About box (Help, About, chosen with xdotool) names the product and its
// version, read off the screen by tesseract.
#include <string>

#include "run_command.h"
#include "server_on_display.h"

namespace {

struct ServerWindows : ServerOnDisplay {};

std::string in_quotes(const std::string &text) { return "'" + text + "'"; }

// The screen's small type, enlarged in place so that tesseract tells its dots from its digits.
std::string larger(const std::string &png)
{
    return "convert " + in_quotes(png) + " -filter Lanczos -resize 400% -colorspace Gray " + in_quotes(png);
}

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
    // Help is found on the menu bar by its text, then its last entry, About, is chosen.
    const std::string bar = folder.file("bar.png");
    run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + window + "; import -window " + window + " -crop 100%x20+0+0 " +
                in_quotes(bar) + " && " + larger(bar));
    const std::string help = run_command("tesseract " + in_quotes(bar) +
                                         " - tsv 2>/dev/null | awk -F'\t' '$12 == \"Help\" { print int(($7 + $9 / 2) / 4) }'");
    ASSERT_NE(help, "") << "no Help on the menu bar";
    const auto shown = [] { return run_command("xdotool search --onlyvisible --classname '^cardovix$' 2>/dev/null"); };
    const std::string before = shown();
    run_command("xdotool mousemove --window " + window + " " + help.substr(0, help.find('\n')) + " 8 click 1");
    ASSERT_TRUE(wait_until([&] { return shown() != before; }, 30)) << "no menu opened";
    run_command("xdotool key Up Return");
    const std::string box =
        run_command("timeout 30 xdotool search --sync --onlyvisible --name '^About$' 2>/dev/null | head -1 | tr -d '\\n'");
    ASSERT_NE(box, "") << "no About box";
    const std::string shot = folder.file("about.png");
    run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + box + "; import -window " + box + " " + in_quotes(shot) + " && " +
                larger(shot));
    const std::string read = run_command("tesseract " + in_quotes(shot) + " - 2>/dev/null");
    EXPECT_NE(read.find("Tarvex 2.5.7.3.1"), std::string::npos) << read << shot;
}

}  // namespace
