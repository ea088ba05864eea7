// Alerts headless: attributes with their defaults and refusals, modal runs answered by
// scripted answers or by the focused button, modeless showings answered through event 10.
#include "../../gui/tests/toolkit_fixture.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alert_snapshot.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "win_dc.h"

namespace {

ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

std::string str(const ui_string &s)
{
    return s.text ? std::string(s.text, size_t(s.length)) : std::string();
}

class Alerts : public Toolkit {
protected:
    ui_alert *make(int32_t buttons, int32_t default_button = 0)
    {
        ui_alert_attrs attrs{};
        attrs.mask = UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_MESSAGE;
        attrs.buttons = buttons;
        attrs.default_button = default_button;
        attrs.message = text("Save changes?");
        ui_alert *alert = uialc(context, &attrs);
        EXPECT_NE(alert, nullptr);
        return alert;
    }

    int32_t run(ui_alert *alert)
    {
        int32_t answer = -1;
        EXPECT_EQ(uialru(context, alert, &answer), 0);
        return answer;
    }

    // The full height of a line of the application's default font, which the alert lays out by.
    int line_height()
    {
        ui_font *font = uiwsgf(context);
        ui_font_metrics metrics{};
        metrics.mask = 0xFFFFFFFFu;
        EXPECT_EQ(uifngm(context, font, &metrics), 0);
        return metrics.height + metrics.internal_leading;
    }
};

TEST_F(Alerts, NewAlertHasTheDefaultsAndLabelsWithoutAmpersands)
{
    ui_alert *alert = uialc(context, nullptr);
    ASSERT_NE(alert, nullptr);
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_ICON | UIALA_MODALITY | UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_YESLABEL | UIALA_NOLABEL |
                 UIALA_CANCELLABEL | UIALA_MESSAGE | UIALA_TITLE | UIALA_FGCOLOR | UIALA_BGCOLOR | UIALA_DIRECTION |
                 UIALA_USE3D | UIALA_UNSUPPORTED;
    ASSERT_EQ(uialg(context, alert, &attrs), 0);
    EXPECT_EQ(attrs.icon, 2);
    EXPECT_EQ(attrs.modality, 1);
    EXPECT_EQ(attrs.buttons, 7);
    EXPECT_EQ(attrs.default_button, 0);
    EXPECT_EQ(str(attrs.yes_label), "Yes");
    EXPECT_EQ(str(attrs.no_label), "No");
    EXPECT_EQ(str(attrs.cancel_label), "Cancel");
    EXPECT_EQ(str(attrs.message), "");
    EXPECT_EQ(attrs.unsupported, 0);
    EXPECT_EQ(attrs.direction, 1);
    EXPECT_EQ(attrs.use3d, 1);
    uialf(context, &attrs);
    EXPECT_EQ(uiald(context, alert), 0);
}

TEST_F(Alerts, LabelsGivenWithAmpersandsKeepThem)
{
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_YESLABEL | UIALA_TITLE | UIALA_USE3D;
    attrs.yes_label = text("&Save");
    attrs.title = text("Report");
    attrs.use3d = 0;
    ui_alert *alert = uialc(context, &attrs);
    ASSERT_NE(alert, nullptr);
    ui_alert_attrs got{};
    got.mask = UIALA_YESLABEL | UIALA_TITLE | UIALA_USE3D;
    ASSERT_EQ(uialg(context, alert, &got), 0);
    EXPECT_EQ(str(got.yes_label), "&Save");
    EXPECT_EQ(str(got.title), "Report");
    EXPECT_EQ(got.use3d, 0);
    uialf(context, &got);
    uiald(context, alert);
}

TEST_F(Alerts, RestrictMaskKeepsOnlySupportedBits)
{
    ui_alert_attrs attrs{};
    attrs.mask = 0xFFFFFFFF;
    uialu(context, &attrs);
    EXPECT_EQ(attrs.mask, 0x37FFu);
}

TEST_F(Alerts, SetRefusesHighBitsAndWhileShown)
{
    ui_alert *alert = make(7);
    ui_alert_attrs attrs{};
    attrs.mask = 0x4000 | 0x80;
    attrs.message = text("other");
    EXPECT_EQ(uials(context, alert, &attrs), 4);

    ASSERT_EQ(uialsh(context, alert), 0);   // nobody answers: it stays shown
    attrs.mask = UIALA_MESSAGE;
    EXPECT_EQ(uials(context, alert, &attrs), 9);
    ui_alert_attrs got{};
    got.mask = UIALA_MESSAGE;
    ASSERT_EQ(uialg(context, alert, &got), 0);
    EXPECT_EQ(str(got.message), "Save changes?");
    uialf(context, &got);

    EXPECT_EQ(uialhi(context, alert), 0);
    EXPECT_EQ(uials(context, alert, &attrs), 0);
    uiald(context, alert);
}

TEST_F(Alerts, ScriptedAnswersAnswerModalRuns)
{
    ui_alert *alert = make(7);
    win_script_dialog_answer(2);
    win_script_dialog_answer(1);
    EXPECT_EQ(run(alert), 2);
    EXPECT_EQ(run(alert), 1);
    win_script_dialog_answer(4);
    EXPECT_EQ(uialru(context, alert, nullptr), 0) << "the answer argument may be null";
    uiald(context, alert);
}

TEST_F(Alerts, EscapeIsAnsweredByTheButtonTheRulesChoose)
{
    struct row {
        int32_t buttons;
        int32_t escape;   // 0: Escape answers nothing
    } rows[] = {{1, 1}, {2, 2}, {4, 4}, {3, 0}, {5, 4}, {6, 4}, {7, 4}};
    for (const row &r : rows) {
        ui_alert *alert = make(r.buttons);
        win_script_dialog_answer(0);
        if (r.escape == 0)
            win_script_dialog_answer(1);   // Escape did nothing; yes is pressed next
        EXPECT_EQ(run(alert), r.escape ? r.escape : 1) << "buttons " << r.buttons;
        uiald(context, alert);
    }
}

TEST_F(Alerts, WithoutAScriptTheFocusedButtonAnswers)
{
    struct row {
        int32_t buttons, default_button, answer;
    } rows[] = {{7, 0, 4}, {3, 0, 2}, {1, 0, 1}, {7, 1, 1}, {3, 2, 2}, {3, 4, 2}, {5, 2, 4}};
    for (const row &r : rows) {
        ui_alert *alert = make(r.buttons, r.default_button);
        EXPECT_EQ(run(alert), r.answer) << "buttons " << r.buttons << " default " << r.default_button;
        uiald(context, alert);
    }
}

TEST_F(Alerts, ScriptedAnswerForAMissingButtonIsRefused)
{
    ui_alert *alert = make(1);
    win_script_dialog_answer(4);
    int32_t answer = -1;
    EXPECT_EQ(uialru(context, alert, &answer), 17);
    EXPECT_EQ(answer, -1);
    uiald(context, alert);
}

TEST_F(Alerts, AlertWithoutButtonsCannotBeShown)
{
    ui_alert *alert = make(0);
    int32_t answer = -1;
    EXPECT_EQ(uialru(context, alert, &answer), 4099);
    EXPECT_EQ(uialsh(context, alert), 4099);
    uiald(context, alert);
}

TEST_F(Alerts, ModelessAnswerArrivesAsEventTen)
{
    ui_alert *alert = make(7);
    win_script_dialog_answer(1);
    ASSERT_EQ(uialsh(context, alert), 0);
    drain();
    bool seen = false;
    for (const recorded_event &e : ws_events) {
        if (e.code == UIEV_ALERT_ANSWERED) {
            seen = true;
            EXPECT_EQ(e.target, alert);
            EXPECT_EQ(e.word2, 1u);
        }
    }
    EXPECT_TRUE(seen);
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_MESSAGE;
    attrs.message = text("next");
    EXPECT_EQ(uials(context, alert, &attrs), 0) << "answered alerts are hidden again";
    uiald(context, alert);
}

// One alert after the other in the same dialog, each drawing its own icon 20 pixels in, its
// top half the message's height and 4 below the window's top: a red stop disc, a yellow caution sign, a blue note ring, none for 0. The
// window's teardown once overran its record into the toolkit's memory pool, which the next
// alert's allocations then tripped over.
TEST_F(Alerts, EachAlertOfADialogDrawsItsIcon)
{
    struct row {
        int32_t icon;
        int x, y;
        uint32_t colour;
    } rows[] = {{1, 16, 16, 0xFF0000u}, {2, 16, 22, 0xFFFF00u}, {3, 26, 16, 0x0080FFu}, {0, 16, 16, 0xC0C0C0u},
                {2, 16, 22, 0xFFFF00u}};
    TemporaryFolder folder("alert-icons");
    ui_alert *alert = make(7);
    for (const row &r : rows) {
        ui_alert_attrs attrs{};
        attrs.mask = UIALA_ICON;
        attrs.icon = r.icon;
        ASSERT_EQ(uials(context, alert, &attrs), 0);
        snapshot shot;
        shot.path = folder.file("icon" + std::to_string(r.icon) + ".png");
        void *hook = snapshot_on_keys(context, &shot);
        ASSERT_NE(hook, nullptr);
        EXPECT_EQ(run(alert), 4);
        ui0mcbu(context, hook);
        auto pixels = read_png(shot.path);
        const int top = line_height() / 2 + 4;  // a message of one line
        EXPECT_EQ((pixels[{20 + r.x, top + r.y}]), r.colour) << "icon " << r.icon;
        EXPECT_EQ((pixels[{20 + 1, top + 1}]), 0xC0C0C0u) << "the icon's transparent corner, icon " << r.icon;
    }
    uiald(context, alert);
}

// A modeless alert has a window of its own while shown; the key the user types there answers
// it through event 10 and hides it, and uialhi takes a shown one down.
TEST_F(Alerts, ModelessAlertShowsItsWindowUntilAnswered)
{
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_TITLE;
    attrs.buttons = 3;
    attrs.default_button = 2;
    attrs.title = text("Progress");
    ui_alert *alert = uialc(context, &attrs);
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(uialsh(context, alert), 0);
    drain();
    win_window *shown = win_get_active();
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(win_get_text(shown), "Progress");
    EXPECT_TRUE(win_is_visible(shown));
    EXPECT_FALSE(ws_saw(UIEV_ALERT_ANSWERED));
    EXPECT_EQ(uials(context, alert, &attrs), 9) << "shown";

    win_key_input(WIN_KEYDOWN, 13, 13);
    win_key_input(WIN_KEYUP, 13, 0);
    drain();
    int answers = 0;
    for (const recorded_event &e : ws_events)
        if (e.code == UIEV_ALERT_ANSWERED) {
            ++answers;
            EXPECT_EQ(e.target, alert);
            EXPECT_EQ(e.word2, 2u) << "Return presses the default button, no";
        }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(uials(context, alert, &attrs), 0) << "answered: hidden";

    ASSERT_EQ(uialsh(context, alert), 0);
    drain();
    EXPECT_EQ(uialhi(context, alert), 0);
    EXPECT_NE(win_get_active(), shown) << "hidden: its window is gone";
    EXPECT_EQ(uials(context, alert, &attrs), 0);
    uiald(context, alert);
}

// The outer edges of the push buttons crossing the row y (a row between their top frames and
// their labels): pairs of the first and last column of each frame.
std::vector<std::pair<int, int>> button_frames(std::map<std::pair<int, int>, uint32_t> &pixels, int width, int y)
{
    std::vector<std::pair<int, int>> runs;  // the black runs: a frame's left and right edges
    for (int x = 0; x < width; ++x) {
        if (pixels[{x, y}] != 0x000000u)
            continue;
        int end = x;
        while (end + 1 < width && pixels[{end + 1, y}] == 0x000000u)
            ++end;
        runs.push_back({x, end});
        x = end;
    }
    std::vector<std::pair<int, int>> frames;
    for (size_t i = 0; i + 1 < runs.size(); i += 2)
        frames.push_back({runs[i].first, runs[i + 1].second});
    return frames;
}

// What the alert window shows while it waits, taken from the screen when the Return key that
// answers it arrives, and read back through ImageMagick: a short message still gives a window
// of 400 pixels, the message stands 80 in and 20 down in black on the dialog's face, the icon
// 20 in, and the buttons share a row centred under it, the default one with a double frame.
TEST_F(Alerts, AlertWindowShowsTheMessageAndItsButtons)
{
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_MESSAGE | UIALA_TITLE;
    attrs.buttons = 3;
    attrs.default_button = 1;
    attrs.message = text("The report has changed since it was last saved. Save the changes before closing it?");
    attrs.title = text("Report");
    ui_alert *alert = uialc(context, &attrs);
    ASSERT_NE(alert, nullptr);
    TemporaryFolder folder("alert-window");
    snapshot shot;
    shot.path = folder.file("alert.png");
    void *hook = snapshot_on_keys(context, &shot);
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(run(alert), 1) << "Return presses the default button";
    ui0mcbu(context, hook);
    EXPECT_EQ(shot.title, "Report");
    auto pixels = read_png(shot.path);
    auto at = [&](int x, int y) { return pixels[{x, y}]; };
    ASSERT_EQ(pixels.size(), size_t(shot.width * shot.height));
    EXPECT_EQ(shot.width, 400) << "no word is 300 pixels wide";
    // The message's lines, counted by their bands of dark pixels inside the message's place.
    const int line = line_height();
    int lines = 0;
    for (int band = 0; 20 + band * line < shot.height; ++band) {
        int dark = 0;
        for (int y = 20 + band * line; y < 20 + (band + 1) * line; ++y)
            for (int x = 80; x < 380; ++x)
                dark += at(x, y) == 0x000000u;
        if (dark == 0)
            break;
        ++lines;
    }
    EXPECT_GE(lines, 2);
    for (int y = 0; y < shot.height; ++y)
        for (int x : {79, 381})
            EXPECT_NE(at(x, y), 0x000000u) << "nothing of the message outside its place, at " << x << "," << y;
    const int message_height = lines * line, button_height = line * 7 / 4;
    EXPECT_EQ(shot.height, message_height + button_height * 5 / 2 + 20);
    EXPECT_EQ(at(20 + 16, message_height / 2 + 4 + 22), 0xFFFF00u) << "the caution icon of a new alert";
    // Two buttons on a row centred in the window, yes (the default) on the left.
    const int top = message_height + button_height + 20;
    const auto frames = button_frames(pixels, shot.width, top + 3);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(frames[0].first, shot.width - 1 - frames[1].second, 1) << "centred";
    EXPECT_EQ(frames[0].second - frames[0].first, frames[1].second - frames[1].first) << "of one width";
    EXPECT_EQ(at(frames[0].first, top), 0x000000u) << "the button row's top";
    EXPECT_EQ(at(frames[0].first + 1, top + 1), 0x000000u) << "the default button's second frame";
    EXPECT_EQ(at(frames[1].first + 1, top + 1), 0xC0C0C0u) << "the other button has one frame";
    EXPECT_EQ(at(4, 4), 0xC0C0C0u) << "the window's face";
    uiald(context, alert);
}

// An application of a right-to-left language (Hebrew).
class RightToLeftAlerts : public Alerts {
protected:
    void SetUp() override
    {
        setenv("WIN_USER_LANGUAGE", "13", 1);
        Alerts::SetUp();
        unsetenv("WIN_USER_LANGUAGE");
    }
};

// Read right to left, the buttons yes and cancel change places and the icon stands at the
// right; read left to right in the same application, they stay as they are.
TEST_F(RightToLeftAlerts, ButtonsChangePlacesAndTheIconStandsAtTheRight)
{
    TemporaryFolder folder("alert-rtl");
    for (int32_t direction : {2, 1}) {
        SCOPED_TRACE("direction " + std::to_string(direction));
        ui_alert_attrs attrs{};
        attrs.mask =
            UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_YESLABEL | UIALA_CANCELLABEL | UIALA_MESSAGE | UIALA_DIRECTION;
        attrs.buttons = 5;
        attrs.default_button = 1;
        attrs.yes_label = text("Yes");
        attrs.cancel_label = text("Cancel wide");
        attrs.message = text("Go on?");
        attrs.direction = direction;
        ui_alert *alert = uialc(context, &attrs);
        ASSERT_NE(alert, nullptr);
        snapshot shot;
        shot.path = folder.file("rtl" + std::to_string(direction) + ".png");
        void *hook = snapshot_on_keys(context, &shot);
        EXPECT_EQ(run(alert), 1);
        ui0mcbu(context, hook);
        auto pixels = read_png(shot.path);
        const int line = line_height(), top = line + line * 7 / 4 + 20;
        const auto frames = button_frames(pixels, shot.width, top + 3);
        ASSERT_EQ(frames.size(), 2u);
        // the yes button is the default one, with the double frame
        const int yes = direction == 2 ? 1 : 0;
        EXPECT_EQ((pixels[{frames[yes].first + 1, top + 1}]), 0x000000u);
        EXPECT_EQ((pixels[{frames[1 - yes].first + 1, top + 1}]), 0xC0C0C0u);
        const int icon_left = direction == 2 ? shot.width - 32 - 20 : 20;
        EXPECT_EQ((pixels[{icon_left + 16, line / 2 + 4 + 22}]), 0xFFFF00u) << "the caution icon";
        uiald(context, alert);
    }
}

// With only the no button, that button is the default one and has the focus: Return answers it.
TEST_F(Alerts, TheOnlyButtonIsTheDefaultAndHasTheFocus)
{
    ui_alert *alert = make(2);
    TemporaryFolder folder("alert-one");
    snapshot shot;
    shot.path = folder.file("one.png");
    void *hook = snapshot_on_keys(context, &shot);
    EXPECT_EQ(run(alert), 2);
    ui0mcbu(context, hook);
    auto pixels = read_png(shot.path);
    const int line = line_height(), top = line + line * 7 / 4 + 20;
    const auto frames = button_frames(pixels, shot.width, top + 3);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(frames[0].first, shot.width - 1 - frames[0].second, 1) << "centred";
    EXPECT_EQ((pixels[{frames[0].first + 1, top + 1}]), 0x000000u) << "the default button's second frame";
    uiald(context, alert);
}

}  // namespace
