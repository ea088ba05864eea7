// The server's About box ends from the keyboard, as a dialog's one button does: Escape and
// Return each take it away, and the server goes on serving.
#include <string>

#include "run_command.h"
#include "server_on_display.h"

namespace {

struct ServerAboutBox : ServerOnDisplay {};

TEST_F(ServerAboutBox, EscapeOrReturnEndsItAndTheServerRunsOn)
{
    for (const char *key : {"Escape", "Return"}) {
        SCOPED_TRACE(key);
        const std::string box = open_about_box();
        ASSERT_NE(box, "");
        run_command(in_quotes(QUENDAL_WAIT_IDLE) + " " + box + "; xdotool key " + key);
        EXPECT_TRUE(wait_until(
            [] { return run_command("xdotool search --onlyvisible --name '^About$' 2>/dev/null").empty(); }, 30))
            << "the About box stayed";
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "cardovix ended";
        int fd = -1;
        EXPECT_EQ(net_connect("cardovix", &fd), NET_OK);
        if (fd >= 0)
            close(fd);
    }
}

}  // namespace
