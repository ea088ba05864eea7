// The server program cardovix on a private X server: with the bar's first menu opened by a
// click, the right arrow closes it and opens the next menu of the bar, and the left arrow goes
// back, as on any menu bar. Each pull-down is told by the entries tesseract reads off it.
#include <string>

#include "run_command.h"
#include "server_on_display.h"

namespace {

std::string shown()
{
    return run_command("xdotool search --onlyvisible --classname '^cardovix$' 2>/dev/null | sort");
}

struct MenuArrows : ServerOnDisplay {
    std::string before;

    // The window shown now that was not shown before the menu opened, nor is `gone`.
    std::string newly_shown(const std::string &gone)
    {
        const std::string now = shown();
        for (size_t at = 0, end; (end = now.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string id = now.substr(at, end - at);
            if (id != gone && before.find(id + "\n") == std::string::npos)
                return id;
        }
        return "";
    }
    // The pull-down that opens in place of `gone`, read off the screen.
    std::string next_pull_down(const std::string &gone, std::string *read)
    {
        std::string id;
        if (!wait_until([&] { return !(id = newly_shown(gone)).empty(); }, 30))
            return "";
        const std::string shot = folder.file("menu.png");
        *read = run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + id + "; import -window " + id + " " + in_quotes(shot) +
                            " && " + larger(shot) + " && tesseract " + in_quotes(shot) + " - 2>/dev/null");
        return id;
    }
};

TEST_F(MenuArrows, RightOpensTheNextMenuOfTheBarAndLeftThePrevious)
{
    before = shown();
    std::string read;
    run_command("xdotool mousemove --window " + window + " 14 8 click 1");
    const std::string jobs = next_pull_down("", &read);
    ASSERT_NE(jobs, "") << "no menu opened";
    EXPECT_NE(read.find("Exit"), std::string::npos) << read;
    run_command("xdotool key Right");
    const std::string help = next_pull_down(jobs, &read);
    ASSERT_NE(help, "") << "no menu opened beside the first";
    EXPECT_NE(read.find("Contents"), std::string::npos) << read;
    EXPECT_NE(read.find("About"), std::string::npos) << read;
    EXPECT_EQ(read.find("Exit"), std::string::npos) << read;
    run_command("xdotool key Left");
    ASSERT_NE(next_pull_down(help, &read), "") << "no menu opened back";
    EXPECT_NE(read.find("Exit"), std::string::npos) << read;
    EXPECT_EQ(read.find("Contents"), std::string::npos) << read;
}

}  // namespace
