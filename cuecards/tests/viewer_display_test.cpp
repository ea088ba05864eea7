// The viewer on a private X server, as a user sees it: the start card's window on the screen
// shows what its raster holds and what the kept picture tests/start_card.png shows
// (ImageMagick's import and compare), and a click made with
// xdotool on a card's button shows the card it names, and a click on a link in the lower half
// of the screen opens its pop-up 4 pixels above the link; the Options dialog answered by
// xdotool's clicks changes the text size only with OK; a movie button opens the media widgets'
// player showing the movie's first frame; Back clicked back to the start card leaves Back and
// Main Menu disabled, on the screen too; a press on a link that wanders off it and back sends
// one link event.
#include "cue_fixture.h"

#include "mm_widgets.h"
#include "win.h"
#include "win_dc.h"
#include "settle_loop.h"
#include "xvfb_server.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <sstream>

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
    // Runs the loop until the viewer has shown and drawn what it was asked to and dealt with
    // everything the display sent it: it answers the idle ping from the loop pump() runs.
    void settle()
    {
        EXPECT_TRUE(settle_loop([this] { pump(); }));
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
    settle();
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(cx, v->main));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE -fuzz 5% " + raster + " " + shot + " null: 2>&1"), "0");
    // and what a person saw when the reference was made, kept beside this test
    EXPECT_EQ(run_command("compare -metric AE -fuzz 5% " + std::string(LUMBRISK_START_CARD) + " " + shot +
                          " null: 2>&1"),
              "0");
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

// The top-level window of a size that the X server shows, as xwininfo sees it: its place on
// the screen, or (-1, -1).
std::pair<int, int> shown_window_of_size(int width, int height)
{
    std::istringstream lines(run_command("xwininfo -root -children"));
    const std::string wanted = std::to_string(width) + "x" + std::to_string(height) + "+";
    for (std::string line; std::getline(lines, line);) {
        const size_t id_at = line.find("0x");
        if (id_at == std::string::npos || line.find(" " + wanted) == std::string::npos)
            continue;
        const std::string id = line.substr(id_at, line.find(' ', id_at) - id_at);
        const std::string info = run_command("xwininfo -id " + id);
        if (info.find("Map State: IsViewable") == std::string::npos)
            continue;
        auto field = [&](const char *name) {
            const size_t at = info.find(name);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
        };
        return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
    }
    return {-1, -1};
}

TEST_F(CueCardsOnADisplay, ALinkInTheLowerHalfOfTheScreenShowsTheHandAndOpensItsPopUpFourPixelsAboveIt)
{
    // the main window kept from an earlier run at (100, 640) on the 1280 x 1024 screen
    auto word = [](int16_t n) { return std::vector<uint8_t>{uint8_t(uint16_t(n) >> 8), uint8_t(n)}; };
    std::vector<uint8_t> prefs{0x00, 0x1C};
    const int16_t place[4] = {100, 640, 320, 300};
    for (int i = 0; i < 4; ++i) {
        prefs.push_back(0x10);
        prefs.push_back(uint8_t(i + 1));
        for (uint8_t b : word(place[i]))
            prefs.push_back(b);
    }
    for (uint8_t b : {0x20, 0x01, 0x01, 0x20, 0x02, 0x01, 0x20, 0x03, 0x01, 0x30, 0x01, 0x00})
        prefs.push_back(uint8_t(b));
    std::ofstream(folder.file("cuepref.res"), std::ios::binary)
        .write(reinterpret_cast<const char *>(prefs.data()), std::streamsize(prefs.size()));
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"text": "Rest assured: "},
        {"tag": 515, "attrs": [[1033, "tip"]]}, {"text": "a link"}, {"end": 515},
        {"text": " opens a tip."}]},
      {"kind": "popup", "name": "tip", "body": [{"text": "A short tip for the link."}]}]})"));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    viewer *v = viewer_of(cx);
    ASSERT_FALSE(run_command("timeout 10 xdotool search --sync --name '^Cue Cards$' | head -1").empty());
    settle();
    const cc_item *link = nullptr;
    for (const cc_item &it : card_view_items(card_view_of(cx, v->main_card)))
        if (it.kind == ITEM_TEXT && it.text.find("link") != std::string::npos)
            link = &it;
    ASSERT_NE(link, nullptr);
    ui_point corner{int16_t(link->x + link->ext_x), int16_t(link->y + link->ext_y)}, top{};
    ui_point middle{int16_t(corner.x + link->width / 2), int16_t(corner.y + link->height / 2)}, at{};
    uivwtd(cx, v->main_card, &corner, &top);
    uivwtd(cx, v->main_card, &middle, &at);
    ASSERT_GT(top.y, 512);
    // over the link the pointer is the library's hand, its hot spot in the fingertip
    run_command("xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y));
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    EXPECT_TRUE(until([&] { return win_cursor_shape(win_get_cursor(), &width, &height, &hot_x, &hot_y) == 0; }));
    EXPECT_EQ(std::make_tuple(width, height, hot_x, hot_y), std::make_tuple(32, 32, 1, 3));
    EXPECT_EQ(win_get_cursor(), win_load_cursor("lumbrisk", "UICCWHA"));
    // and the server shows its picture: black where neither plane is set, white where only the
    // XOR plane is, the screen where the AND plane is
    const uint8_t *and_plane = nullptr, *xor_plane = nullptr;
    ASSERT_EQ(win_cursor_planes(win_get_cursor(), &and_plane, &xor_plane), 0);
    xcb_connection_t *server = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(server), 0);
    std::free(xcb_xfixes_query_version_reply(server, xcb_xfixes_query_version(server, 4, 0), nullptr));
    xcb_xfixes_get_cursor_image_reply_t *image = nullptr;
    EXPECT_TRUE(until([&] {
        std::free(image);
        image = xcb_xfixes_get_cursor_image_reply(server, xcb_xfixes_get_cursor_image(server), nullptr);
        return image && image->width == 32 && image->height == 32 && image->xhot == 1 && image->yhot == 3;
    }));
    if (image && image->width == 32 && image->height == 32) {
        const uint32_t *argb = xcb_xfixes_get_cursor_image_cursor_image(image);
        int differing = 0, white = 0, black = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t bit = uint8_t(0x80 >> (x % 8));
                const bool screen = and_plane[y * 4 + x / 8] & bit, light = xor_plane[y * 4 + x / 8] & bit;
                const uint32_t pixel = argb[y * 32 + x];
                const bool as_drawn = screen ? pixel >> 24 == 0 : light ? pixel == 0xFFFFFFFFu : pixel == 0xFF000000u;
                differing += !as_drawn;
                white += !screen && light;
                black += !screen && !light;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(white, 50);
        EXPECT_GT(black, 30);
    }
    std::free(image);
    xcb_disconnect(server);
    run_command("xdotool sleep 0.1 mousedown 1 sleep 0.1 mouseup 1");
    ASSERT_TRUE(until([&] { return (v->flags & VF_POPUP_SHOWN) != 0; }));
    settle();
    std::pair<int, int> popup{-1, -1};
    EXPECT_TRUE(until([&] { return (popup = shown_window_of_size(v->popup_width, v->popup_height)).second >= 0; }));
    EXPECT_EQ(popup.second + v->popup_height, top.y - 4);
    // with its drop shadow, made of what the server showed under it: the screen there is the
    // pop-up's raster, and the shadow's light pixels are the main window's beneath
    ASSERT_NE(v->capture, nullptr);
    win_window *popup_window = uiwnzSystemWindow(v->popup);
    const std::string raster = folder.file("popup.png"), shot = folder.file("popup_shot.png");
    ASSERT_EQ(win_dc_write_png(win_window_raster(popup_window), raster.c_str()), 0);
    int status = 0;
    run_command("import -window root -crop " + std::to_string(v->popup_width) + "x" + std::to_string(v->popup_height) +
                    "+" + std::to_string(popup.first) + "+" + std::to_string(popup.second) + " +repage png:" + shot,
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    auto *main_window = static_cast<win_window *>(ui0mgwh(cx, v->main));
    int mx = 0, my = 0, mw = 0, mh = 0;
    win_get_rect(main_window, &mx, &my, &mw, &mh);
    const win_dc *under = win_window_raster(main_window), *shown = win_window_raster(popup_window);
    // (the part of the bottom strip that lies over the main window)
    int same = 0, black = 0, over = 0;
    for (int y = v->popup_height - 7; y < v->popup_height; ++y)
        for (int x = 7; x < v->popup_width; ++x) {
            const int sx = popup.first + x, sy = popup.second + y;
            if (sx < mx || sy < my || sx >= mx + mw || sy >= my + mh)
                continue;
            const uint32_t p = win_dc_get_pixel(shown, x, y) & 0xFFFFFF;
            same += p == (win_dc_get_pixel(under, sx - mx, sy - my) & 0xFFFFFF);
            black += p == 0;
            ++over;
        }
    ASSERT_GT(over, 100);
    EXPECT_GE(same, over / 2);
    EXPECT_GE(black, over / 2);
    EXPECT_GE(same + black, over);
    // centred on the link
    EXPECT_LE(std::abs(popup.first + v->popup_width / 2 - (top.x + link->width / 2)), 1);
    // away from the link the pointer is the default one again
    run_command("xdotool mousemove --sync 5 5");
    EXPECT_TRUE(until([&] { return win_cursor_shape(win_get_cursor(), &width, &height, &hot_x, &hot_y) != 0; }));
    EXPECT_EQ(uiccd(cx, card), 0);
}

// The middle of a view on the screen.
ui_point screen_middle(ut_context *cx, ui_view *view)
{
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(cx, view, &size);
    const ui_point middle{int16_t(size.width / 2), int16_t(size.height / 2)};
    ui_point screen{};
    uivwtd(cx, view, &middle, &screen);
    return screen;
}

// Clicks made by xdotool on the Options dialog once it is on the screen: a radio button of
// the text sizes, then OK or Cancel. They run beside the dialog's modal loop, which reads them.
struct clicks {
    viewer *v;
    int size_view;    // 4 normal, 5 large
    int button_view;  // 7 OK, 8 Cancel
    bool seen = false;
};

int click_in_dialog(ut_context *cx, ui_event *, void *data)
{
    auto *c = static_cast<clicks *>(data);
    if (!c->v->options)
        return 0;
    c->seen = true;
    const ui_point size = screen_middle(cx, c->v->option_views[c->size_view]);
    const ui_point button = screen_middle(cx, c->v->option_views[c->button_view]);
    // Each click once the dialog's loop has dealt with everything before it.
    const std::string idle = std::string("; ") + QUENDAL_WAIT_IDLE + " $id; ";
    const std::string command = "(id=$(timeout 30 xdotool search --sync --onlyvisible --name '^" +
                                message_text(cx, 92) + "$' | head -1)" + idle + "xdotool mousemove " +
                                std::to_string(size.x) + " " + std::to_string(size.y) + " click 1" + idle +
                                "xdotool mousemove " + std::to_string(button.x) + " " + std::to_string(button.y) +
                                " click 1) >/dev/null 2>&1 &";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}

TEST_F(CueCardsOnADisplay, OptionsClickedLargeAndOkReLaysTheCardOutAndCancelChangesNothing)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [{"text": "Text that grows with the Large option."}]}]})"));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    viewer *v = viewer_of(cx);
    ASSERT_FALSE(run_command("timeout 10 xdotool search --sync --name '^Cue Cards$' | head -1").empty());
    pump();
    auto first_text_height = [&] {
        for (const cc_item &it : card_view_items(card_view_of(cx, v->main_card)))
            if (it.kind == ITEM_TEXT)
                return it.height;
        return int16_t(0);
    };
    const int16_t normal = first_text_height();
    struct step {
        int size_view, button_view;
        int32_t text_size;
    } steps[] = {{5, 8, 1}, {5, 7, 2}, {4, 8, 2}};
    for (const step &s : steps) {
        clicks c{v, s.size_view, s.button_view};
        void *record[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void *>(click_in_dialog), &c};
        ui_event later{};
        later.word[0] = 0x4150;
        later.word[1] = reinterpret_cast<uintptr_t>(record);
        ASSERT_EQ(uiezEnqueueDerived(cx, &later), 0);
        ui_event options{};
        options.word[0] = UIEV_WIN_TOOLBAR_COMMAND;
        options.word[1] = reinterpret_cast<uintptr_t>(v->main);
        options.word[2] = CMD_OPTIONS;
        uiedwn(cx, v->main, &options);
        pump();
        EXPECT_TRUE(c.seen);
        EXPECT_EQ(v->options, nullptr);
        EXPECT_EQ(v->text_size, s.text_size);
        if (s.text_size == 1)
            EXPECT_EQ(first_text_height(), normal);
        else
            EXPECT_GT(first_text_height(), normal);
    }
    EXPECT_EQ(uiccd(cx, card), 0);
}

// A movie button clicked on the screen opens the movie in the media widgets' player, whose
// picture, as ImageMagick's import takes it from the X server, is the first frame that ffmpeg
// takes out of the video.
TEST_F(CueCardsOnADisplay, AMovieButtonClickedOpensThePlayerAtTheFirstFrameOnTheScreen)
{
    // the video is found in the current folder, which is the test's for this test only
    struct in_folder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit in_folder(const std::filesystem::path &p) { std::filesystem::current_path(p); }
        ~in_folder() { std::filesystem::current_path(before); }
    } here(folder.path());
    int status = 0;
    run_command("ffmpeg -loglevel error -f lavfi -i testsrc=size=96x64:rate=10 -t 1 -pix_fmt pal8 -c:v rawvideo "
                "clip_.avi && ffmpeg -loglevel error -i clip_.avi -vframes 1 first.png",
                &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"tag": 514, "attrs": [[1028, "intro"], [1281, 2]]}, {"text": "Watch the movie"}, {"end": 514}]},
      {"kind": "movie", "name": "intro", "body": [
        {"style": 777}, {"text": "Moving pictures"}, {"end": 777},
        {"tag": 519, "attrs": [[1034, "clip.avi"]]}, {"end": 519}]}]})"));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    viewer *v = viewer_of(cx);
    ASSERT_FALSE(run_command("timeout 10 xdotool search --sync --name '^Cue Cards$' | head -1").empty());
    settle();
    ui_point button = centre_of(cx, v->main_card, ITEM_BUTTON), screen{};
    uivwtd(cx, v->main_card, &button, &screen);
    run_command("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                " sleep 0.1 mousedown 1 sleep 0.1 mouseup 1");
    EXPECT_TRUE(until([&] { return v->movie != nullptr; }));
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^Moving pictures$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << run_command("xwininfo -root -tree | head -40");
    settle();
    // where the player's picture stands on the screen
    mmvp_view view{};
    ASSERT_EQ(mmvp_describe(v->movie, &view), 0);
    ui_point corner{0, 0}, corner_on_screen{};
    uivwtd(cx, view.picture, &corner, &corner_on_screen);
    const std::string place = run_command("xwininfo -id " + id);
    auto field = [&](const char *name) {
        const size_t at = place.find(name);
        return at == std::string::npos ? -1 : std::atoi(place.c_str() + at + std::strlen(name));
    };
    const int x = corner_on_screen.x - field("Absolute upper-left X:"),
              y = corner_on_screen.y - field("Absolute upper-left Y:");
    run_command("import -window " + id + " png:shot.png", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("convert shot.png -crop 96x64+" + std::to_string(x) + "+" + std::to_string(y) +
                          " +repage frame.png && compare -metric AE -fuzz 3% frame.png first.png null: 2>&1"),
              "0");
    EXPECT_EQ(uiccd(cx, card), 0);
}


// A press made by xdotool at a point of the screen, with the button held a moment. (Not
// mousemove --sync: it waits for a move, which never comes when the pointer is there already.)
void click_on_screen(ui_point at)
{
    run_command("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                " sleep 0.1 mousedown 1 sleep 0.1 mouseup 1");
}

// The place of a window's inside on the screen, as xwininfo gives it.
ui_point window_origin(const std::string &id)
{
    const std::string info = run_command("xwininfo -id " + id);
    auto field = [&](const char *name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
    };
    return {int16_t(field("Absolute upper-left X:")), int16_t(field("Absolute upper-left Y:"))};
}

TEST_F(CueCardsOnADisplay, StartAThenBThenBackTwiceClickedOnTheScreenLeavesBackAndMainMenuDisabled)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"text": "The first card. "}, {"tag": 514, "attrs": [[1028, "A"]]}, {"text": "To A"}, {"end": 514}]},
      {"kind": "card", "name": "A", "body": [
        {"text": "The second card. "}, {"tag": 514, "attrs": [[1028, "B"]]}, {"text": "To B"}, {"end": 514}]},
      {"kind": "card", "name": "B", "body": [{"text": "The last card."}]}]})"));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    viewer *v = viewer_of(cx);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^Cue Cards$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    settle();
    ui_view *bar = v->main_toolbar;
    // The toolbar holds Main Menu, a separator, Back, ...: medium buttons of 20 pixels, one
    // pixel apart, separators of 8, from 3 pixels in. A wrong place shows as a click that
    // does nothing while the button is enabled.
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(cx, bar, &size);
    const ui_point main_menu_in_bar{13, int16_t(size.height / 2)}, back_in_bar{43, int16_t(size.height / 2)};
    ui_point main_menu{}, back{};
    uivwtd(cx, bar, &main_menu_in_bar, &main_menu);
    uivwtd(cx, bar, &back_in_bar, &back);
    const ui_point origin = window_origin(id);
    // The Back button as the X server shows it, cut from the window's picture.
    int shots = 0;
    auto back_on_screen = [&] {
        const std::string shot = folder.file("back" + std::to_string(shots++) + ".png");
        run_command("import -window " + id + " -crop 20x20+" + std::to_string(back.x - 10 - origin.x) + "+" +
                    std::to_string(back.y - 10 - origin.y) + " +repage png:" + shot);
        return shot;
    };
    auto differing = [](const std::string &a, const std::string &b) {
        return run_command("compare -metric AE " + a + " " + b + " null: 2>&1");
    };
    // the card's one button on the screen
    auto button_on_screen = [&] {
        const ui_point button = centre_of(cx, v->main_card, ITEM_BUTTON);
        ui_point screen{};
        uivwtd(cx, v->main_card, &button, &screen);
        return screen;
    };
    // the same square of the window's raster
    auto back_in_raster = [&] {
        const std::string raster = folder.file("raster.png"), square = folder.file("back_raster.png");
        auto *system = static_cast<win_window *>(ui0mgwh(cx, v->main));
        win_dc_write_png(win_window_raster(system), raster.c_str());
        run_command("convert " + raster + " -crop 20x20+" + std::to_string(back.x - 10 - origin.x) + "+" +
                    std::to_string(back.y - 10 - origin.y) + " +repage png:" + square);
        return square;
    };
    EXPECT_FALSE(enabled(cx, bar, CMD_BACK));
    EXPECT_FALSE(enabled(cx, bar, CMD_MAIN_MENU));
    // once the server shows what the raster holds, the disabled Back is what the screen shows
    ASSERT_TRUE(until([&] { return differing(back_in_raster(), back_on_screen()) == "0"; }));
    const std::string disabled = back_on_screen();
    for (const char *next : {"A", "B"}) {
        click_on_screen(button_on_screen());
        ASSERT_TRUE(until([&] { return v->current == next; })) << next;
    }
    EXPECT_TRUE(enabled(cx, bar, CMD_BACK));
    EXPECT_TRUE(enabled(cx, bar, CMD_MAIN_MENU));
    // the screen shows Back drawn enabled now
    EXPECT_TRUE(until([&] { return differing(disabled, back_on_screen()) != "0"; }));
    for (const char *previous : {"A", "start"}) {
        click_on_screen(back);
        ASSERT_TRUE(until([&] { return v->current == previous; })) << previous;
    }
    EXPECT_FALSE(enabled(cx, bar, CMD_BACK));
    EXPECT_FALSE(enabled(cx, bar, CMD_MAIN_MENU));
    EXPECT_TRUE(until([&] { return differing(disabled, back_on_screen()) == "0"; }));
    // and clicked, the disabled buttons do nothing
    click_on_screen(back);
    click_on_screen(main_menu);
    until([] { return false; }, 500);
    EXPECT_EQ(v->current, "start");
    EXPECT_TRUE(v->back.empty());
    // Main Menu, where the clicks above went, is the button that takes A back to the start
    click_on_screen(button_on_screen());
    ASSERT_TRUE(until([&] { return v->current == "A"; }));
    click_on_screen(main_menu);
    EXPECT_TRUE(until([&] { return v->current == "start"; }));
    EXPECT_EQ(uiccd(cx, card), 0);
}

// Counts the link events the main card view sends its owner, the viewer, and hands each on.
struct link_events {
    ui_event_callback owner;
    void *owner_data;
    int links = 0;
};

int count_links(ut_context *cx, ui_event *event, void *data)
{
    auto *heard = static_cast<link_events *>(data);
    if (uint32_t(event->word[0]) == EV_LINK)
        ++heard->links;
    return heard->owner(cx, event, heard->owner_data);
}

TEST_F(CueCardsOnADisplay, PressOnALinkOffItBackOnAndReleaseOnTheScreenSendsOneLinkEvent)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"text": "Press "}, {"tag": 515, "attrs": [[1033, "tip"]]}, {"text": "the link"}, {"end": 515},
        {"text": " and wander."}]},
      {"kind": "popup", "name": "tip", "body": [{"text": "A short tip for the link."}]}]})"));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(uiccvdi(cx, card), 0);
    viewer *v = viewer_of(cx);
    ASSERT_FALSE(run_command("timeout 10 xdotool search --sync --name '^Cue Cards$' | head -1").empty());
    settle();
    ui_view_attrs hook{};
    hook.mask = 0x1;
    uivwg(cx, v->main_card, &hook);
    ASSERT_NE(hook.callback, nullptr);
    link_events heard{hook.callback, hook.user_data};
    hook.callback = count_links;
    hook.user_data = &heard;
    ASSERT_EQ(uivws(cx, v->main_card, &hook), 0);
    const ui_point on_in_card = centre_of(cx, v->main_card, ITEM_TEXT, "link");
    ASSERT_GE(on_in_card.x, 0);
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(cx, v->main_card, &size);
    // an empty place of the card, well below its one line of text
    const ui_point off_in_card{int16_t(size.width / 2), int16_t(size.height - 20)};
    ui_point on{}, off{};
    uivwtd(cx, v->main_card, &on_in_card, &on);
    uivwtd(cx, v->main_card, &off_in_card, &off);
    const card_view *view = card_view_of(cx, v->main_card);
    auto move = [](ui_point at) {
        run_command("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
    };
    // each step waits for the view to have taken it in: pressed on the link (2), pressed and
    // off it (3), pressed and on it again (2), released (0)
    move(on);
    ASSERT_TRUE(until([&] { return card_view_state(view) == 1; }));
    run_command("xdotool mousedown 1");
    ASSERT_TRUE(until([&] { return card_view_state(view) == 2; }));
    move(off);
    ASSERT_TRUE(until([&] { return card_view_state(view) == 3; }));
    EXPECT_EQ(heard.links, 0);
    move(on);
    ASSERT_TRUE(until([&] { return card_view_state(view) == 2; }));
    EXPECT_EQ(heard.links, 0);
    run_command("xdotool mouseup 1");
    ASSERT_TRUE(until([&] { return card_view_state(view) != 2; }));
    until([] { return false; }, 300);
    EXPECT_EQ(heard.links, 1);
    EXPECT_TRUE(until([&] { return (v->flags & VF_POPUP_SHOWN) != 0; }));
    // pressed on the link and released off it, nothing is sent
    move(off);
    move(on);
    ASSERT_TRUE(until([&] { return card_view_state(view) == 1; }));
    run_command("xdotool mousedown 1");
    ASSERT_TRUE(until([&] { return card_view_state(view) == 2; }));
    move(off);
    ASSERT_TRUE(until([&] { return card_view_state(view) == 3; }));
    run_command("xdotool mouseup 1");
    ASSERT_TRUE(until([&] { return card_view_state(view) != 3; }));
    until([] { return false; }, 300);
    EXPECT_EQ(heard.links, 1);
    EXPECT_EQ(uiccd(cx, card), 0);
}

} // namespace

namespace {

// The application started with no message folder set, as a user starts it: the toolkit's texts
// come from the home beside the program, else from its own table.
class CueCardsWithNothingSet : public CueCardsOnADisplay {
protected:
    void SetUp() override
    {
        if (const char *dir = std::getenv("QUENDAL_MSG_DIR"))
            kept = dir;
        unsetenv("QUENDAL_MSG_DIR");
        CueCardsOnADisplay::SetUp();
    }
    void TearDown() override
    {
        CueCardsOnADisplay::TearDown();
        if (!kept.empty())
            setenv("QUENDAL_MSG_DIR", kept.c_str(), 1);
    }
    std::string kept;
};

std::string text_of(const ui_string &s)
{
    return s.text ? std::string(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length)) : "";
}

// What the Options dialog shows once it is up: its title and the labels of its controls, read
// through the toolkit's accessors, and its picture taken from the X server; then Cancel.
struct shown_options {
    viewer *v;
    std::string title;
    std::vector<std::string> labels;
    int shot = -1;
};

int read_options(ut_context *cx, ui_event *, void *data)
{
    auto *s = static_cast<shown_options *>(data);
    viewer *v = s->v;
    if (!v->options)
        return 0;
    s->title = win_get_text(uiwnzSystemWindow(v->options));
    for (int i : {0, 1}) {
        ui_checkbox_attrs a{};
        a.mask = 0x1;
        uicbg(cx, v->option_views[i], &a);
        s->labels.push_back(text_of(a.label));
        uicbf(cx, &a);
    }
    for (int i : {2, 3, 4, 5}) {
        ui_radio_attrs a{};
        a.mask = 0x1;
        uirdg(cx, v->option_views[i], &a);
        s->labels.push_back(text_of(a.label));
        uirdf(cx, &a);
    }
    for (int i : {7, 8}) {
        ui_pushb_attrs a{};
        a.mask = 0x1;
        uipbg(cx, v->option_views[i], &a);
        s->labels.push_back(text_of(a.label));
        uipbf(cx, &a);
    }
    // The picture is kept beside the test's run as its artefact.
    const ui_point cancel = screen_middle(cx, v->option_views[8]);
    const std::string command =
        "(timeout 10 xdotool search --sync --onlyvisible --name '^" + s->title +
        "$' | head -1 | xargs -I{} import -window {} cue_card_options.png; xdotool mousemove " +
        std::to_string(cancel.x) + " " + std::to_string(cancel.y) + " click 1) >/dev/null 2>&1 &";
    s->shot = std::system(command.c_str());
    return 0;
}

TEST_F(CueCardsWithNothingSet, TheOptionsDialogAndTheToolbarShowTheirTexts)
{
    ASSERT_EQ(uiccvst(cx, nullptr), 0);
    uicc_card *card = card_for(make(R"({"entries": [
      {"kind": "card", "name": "start", "body": [{"text": "A card."}]}]})"));
    ASSERT_EQ(uiccvdi(cx, card), 0);
    viewer *v = viewer_of(cx);
    ASSERT_FALSE(run_command("timeout 10 xdotool search --sync --name '^Cue Cards$' | head -1").empty());
    pump();
    const struct {
        uint16_t id;
        const char *label;
    } buttons[] = {{CMD_MAIN_MENU, "Main Menu"}, {CMD_BACK, "Back"}, {CMD_OPTIONS, "Options"}, {CMD_CLOSE, "Close"}};
    for (const auto &b : buttons) {
        ui_menu_item_record r{};
        r.mask = 0x8;
        ASSERT_EQ(uitbgi(cx, v->main_toolbar, b.id, &r), 0);
        EXPECT_EQ(text_of(r.label), b.label);
        uitbif(cx, &r);
    }
    shown_options shown{v, {}, {}};
    void *record[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void *>(read_options), &shown};
    ui_event later{};
    later.word[0] = 0x4150;
    later.word[1] = reinterpret_cast<uintptr_t>(record);
    ASSERT_EQ(uiezEnqueueDerived(cx, &later), 0);
    ui_event options{};
    options.word[0] = UIEV_WIN_TOOLBAR_COMMAND;
    options.word[1] = reinterpret_cast<uintptr_t>(v->main);
    options.word[2] = CMD_OPTIONS;
    uiedwn(cx, v->main, &options);
    pump();
    EXPECT_EQ(shown.shot, 0);
    EXPECT_EQ(v->options, nullptr) << "Cancel closed the dialog";
    EXPECT_EQ(shown.title, "Options");
    const std::vector<std::string> labels{"-Sound", "-Text", "Sound On", "Sound Off",
                                          "Normal", "Large", "OK",       "Cancel"};
    EXPECT_EQ(shown.labels, labels);
    EXPECT_EQ(run_command("identify -format '%w' cue_card_options.png 2>/dev/null").empty(), false);
    EXPECT_EQ(uiccd(cx, card), 0);
}

}  // namespace
