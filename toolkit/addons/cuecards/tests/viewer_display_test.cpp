// The viewer on a private X server, as a user sees it: the start card's window on the screen
// shows what its raster holds (ImageMagick's import and compare), and a click made with
// xdotool on a card's button shows the card it names.
#include "cue_fixture.h"

#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

using namespace lumbrisk;

namespace {

// The window system takes the display it finds when it starts.
class CueCardsOnADisplay : public CueCards {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        CueCards::SetUp();
    }
};

TEST_F(CueCardsOnADisplay, OnTheScreenTheStartCardShowsItsRasterAndAClickedButtonShowsItsCard)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"style": 777}, {"text": "Getting started"}, {"end": 777},
        {"text": "These cards show the first steps. Press the button to go on, or rest on "},
        {"tag": 515, "attrs": [[1033, "tip"]]}, {"text": "a link"}, {"end": 515},
        {"text": " for a tip."},
        {"tag": 514, "attrs": [[1028, "A"]]}, {"text": "Next card"}, {"end": 514}]},
      {"kind": "card", "name": "A", "body": [{"text": "The second card."}]},
      {"kind": "popup", "name": "tip", "body": [{"text": "A short tip."}]}]})"));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    viewer *v = viewer_of(cx);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^Cue Cards$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pump();
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(cx, v->main));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE -fuzz 5% " + raster + " " + shot + " null: 2>&1"), "0");
    // the button, in the window's coordinates: the card view stands at (3, 3) of the content
    ui_point button = centre_of(cx, v->main_card, ITEM_BUTTON);
    ASSERT_GE(button.x, 0);
    ui_point screen{};
    uivwtd(cx, v->main_card, &button, &screen);
    run_command("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                " sleep 0.1 mousedown 1 sleep 0.1 mouseup 1");
    EXPECT_TRUE(until([&] { return v->current == "A"; }));
    EXPECT_TRUE(enabled(cx, v->main_toolbar, CMD_BACK));
    EXPECT_EQ(uiccd(cx, card), 0);
}

} // namespace
