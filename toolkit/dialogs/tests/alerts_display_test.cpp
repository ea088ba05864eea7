// Alerts on an X display (a private Xvfb): the modal run waits for the person, the window on
// the screen has the size its layout gave and shows the raster the toolkit drew, and the
// Return key typed by xdotool answers the focused button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "alert_snapshot.h"
#include "kolvane.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win.h"
#include "xvfb_server.h"

namespace {

ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

class AlertsOnADisplay : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    std::vector<uint32_t> ws_codes;

    static int record_ws(ut_context *, ui_event *event, void *user)
    {
        static_cast<AlertsOnADisplay *>(user)->ws_codes.push_back(uint32_t(event->word[0]));
        return 0;
    }

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ui_ws_attrs ws{};
        ws.mask = 0x1;
        ws.callback = record_ws;
        ws.user_data = this;
        ASSERT_EQ(uiwsst(context, &ws), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }
};

TEST_F(AlertsOnADisplay, TheRunWaitsForTheReturnKeyOnTheFocusedButtonAndTheScreenShowsTheRaster)
{
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_MESSAGE | UIALA_TITLE;
    attrs.buttons = 3;
    attrs.default_button = 2;
    attrs.message = text("Save the changes?");
    attrs.title = text("Unsaved report");
    ui_alert *alert = uialc(context, &attrs);
    ASSERT_NE(alert, nullptr);
    TemporaryFolder folder("alert-display");
    const std::string screen = folder.file("screen.png");
    snapshot shot;
    shot.path = folder.file("drawn.png");
    const std::string &drawn = shot.path;
    const std::string geometry = folder.file("geometry.txt");
    void *hook = snapshot_on_keys(context, &shot);
    ASSERT_NE(hook, nullptr);
    // The person: once the alert has the keyboard, its geometry and a screenshot, then Return.
    std::thread person([&] {
        run_command("id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Unsaved report$' 2>/dev/null | head -1); "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] && break; sleep 0.01; done; "
                    "xwininfo -id $id > '" + geometry + "'; import -window $id png:'" + screen + "'; xdotool key Return");
    });
    int32_t answer = -1;
    EXPECT_EQ(uialru(context, alert, &answer), 0);
    person.join();
    ui0mcbu(context, hook);
    EXPECT_EQ(answer, 2) << "Return presses the focused button";
    const std::string info = run_command("cat '" + geometry + "'");
    std::smatch width, height;
    ASSERT_TRUE(std::regex_search(info, width, std::regex("Width: ([0-9]+)"))) << info;
    ASSERT_TRUE(std::regex_search(info, height, std::regex("Height: ([0-9]+)"))) << info;
    EXPECT_EQ(width[1], "400") << "a short message still gives a window of 400 pixels";
    int status = -1;
    const std::string size = run_command("identify -format '%wx%h' '" + drawn + "'", &status);
    EXPECT_EQ(size, std::string(width[1]) + "x" + std::string(height[1]));
    const std::string differing = run_command("compare -metric AE '" + screen + "' '" + drawn + "' null: 2>&1");
    EXPECT_EQ(differing, "0") << "the screen shows what the toolkit drew";
    uiald(context, alert);
}

// F1 on the alert asks for help: no view and not the alert's window take it, so it reaches the
// window system's callback as its help event; the alert still waits for its answer.
TEST_F(AlertsOnADisplay, F1OnTheAlertReachesTheWindowSystemAsAHelpRequest)
{
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_MESSAGE | UIALA_TITLE;
    attrs.buttons = 1;
    attrs.default_button = 1;
    attrs.message = text("Printing has stopped.");
    attrs.title = text("Printer");
    ui_alert *alert = uialc(context, &attrs);
    ASSERT_NE(alert, nullptr);
    ws_codes.clear();
    std::thread person([] {
        run_command("id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Printer$' 2>/dev/null | head -1); "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] && break; sleep 0.01; done; "
                    "xdotool key F1; sleep 0.2; xdotool key Return");
    });
    int32_t answer = -1;
    EXPECT_EQ(uialru(context, alert, &answer), 0);
    person.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(std::count(ws_codes.begin(), ws_codes.end(), uint32_t(UIEV_WS_HELP)), 1);
    uiald(context, alert);
}

}  // namespace
