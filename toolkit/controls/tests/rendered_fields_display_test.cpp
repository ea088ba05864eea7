// Text fields on an X display (a private Xvfb) used by real input: xdotool clicks between two
// characters of a field the toolkit painted and types there, a double click selects the word,
// and a word is dragged from one windowed field to another.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "gui_internal.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "text_field_internal.h"
#include "ut_context.h"
#include "win.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_font.h"
#include "xvfb_server.h"

namespace {

class RenderedFieldsOnADisplay : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    ui_view *panel = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
        ASSERT_EQ(uiwnsh(context, root), 0);
        ui_view_attrs attrs = shown_at(0, 0, 320, 200);
        panel = uivwc(context, uidnvc(), root->content, &attrs, nullptr);
        ASSERT_NE(panel, nullptr);
        pump();
    }

    void TearDown() override
    {
        EXPECT_EQ(uivwd(context, panel), 0);
        pump();
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    static ui_view_attrs shown_at(int x, int y, int width, int height)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x4 | 0x10 | 0x80000000u;
        attrs.x = int16_t(x);
        attrs.y = int16_t(y);
        attrs.width = int16_t(width);
        attrs.height = int16_t(height);
        attrs.mask2 = 0x1;
        attrs.mapped = 1;
        return attrs;
    }

    void pump()
    {
        int quit = 0;
        uiwsrnb(context, &quit);
    }

    // Runs the loop while the person acts, until done or thirty seconds passed, then until the
    // program has dealt with all the person sent.
    template <class Done>
    void run_until(std::thread &person, Done done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        person.join();
        EXPECT_TRUE(settle_loop([this] { pump(); }));
    }

    // A shell step that waits until the program (whose loop this test runs) has taken every
    // step before it.
    static std::string idle() { return std::string("'") + QUENDAL_WAIT_IDLE + "' >/dev/null; "; }

    std::string value_of(ui_view *view)
    {
        ui_field_attrs got{};
        got.mask = UIFIA_VALUE;
        EXPECT_EQ(uifig(context, view, &got), 0);
        std::string value(got.value.text, size_t(got.value.length));
        uifif(context, &got);
        return value;
    }
};

TEST_F(RenderedFieldsOnADisplay, AClickBetweenTwoCharactersTypesThereAndADoubleClickSelects)
{
    ui_field_attrs attrs{};
    attrs.mask = UIFIA_VALUE | UIFIA_RENDERED;
    attrs.value = ui_string{const_cast<char *>("abc def"), 7, 0};
    attrs.rendered = 1;
    ui_view_attrs place = shown_at(20, 20, 160, 24);
    ui_view *made = uific(context, panel, &place, &attrs);
    ASSERT_NE(made, nullptr);
    ui_view_attrs second_place = shown_at(20, 60, 160, 24);
    ui_view *other = uific(context, panel, &second_place, &attrs);
    ASSERT_NE(other, nullptr);
    pump();
    ASSERT_EQ(made->system, nullptr);

    const auto *data = static_cast<const fld::field_data *>(made->instance);
    const uint32_t abc[] = {'a', 'b', 'c'};
    int x = 20 + data->text_rect[0] + win_font_extent(ctl::font_of(context, made)->native, abc, 3), y = 32;
    win_client_to_screen(panel->system, &x, &y);
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    std::thread person([at] {
        run_command("xdotool mousemove --sync " + at + " click 1; " + idle() + "xdotool type X");
    });
    run_until(person, [&] { return made->system && std::strcmp(win_get_text(made->system), "abcX def") == 0; });
    ASSERT_NE(made->system, nullptr) << "the shared control lies over the clicked field";
    EXPECT_STREQ(win_get_text(made->system), "abcX def") << "X typed at position 3";

    // More than the double-click time after the click before, so that only this pair is one.
    std::thread twice([] { run_command("sleep 0.6; xdotool click --repeat 2 --delay 80 1"); });
    int32_t from = 0, to = 0;
    run_until(twice, [&] {
        win_send(made->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
        return from == 0 && to == 4;
    });
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 4) << "the second click became a double click: the word is selected";

    ASSERT_EQ(uifst(context, other), 0);
    pump();
    EXPECT_EQ(made->system, nullptr) << "painted without a control again";
    EXPECT_EQ(value_of(made), "abcX def");
}

// Text dragged between two windowed fields by real input: xdotool presses on the selected
// word, moves three pixels and on into the other field, and releases: the word moves; with
// Control held it is copied; Escape in the middle of the drag cancels it.
class FieldDragsOnADisplay : public RenderedFieldsOnADisplay {
protected:
    ui_view *from = nullptr, *to = nullptr;

    ui_view *field(const char *value, int y)
    {
        ui_field_attrs attrs{};
        attrs.mask = UIFIA_VALUE;
        attrs.value = ui_string{const_cast<char *>(value), -1, 0};
        ui_view_attrs place = shown_at(20, y, 160, 24);
        ui_view *made = uific(context, panel, &place, &attrs);
        EXPECT_NE(made, nullptr);
        return made;
    }

    void SetUp() override
    {
        RenderedFieldsOnADisplay::SetUp();
        from = field("hello world", 20);
        to = field("abc", 80);
        pump();
    }

    // Screen places: the middle of the selected text of a field, and the end of another's.
    std::string selected_middle(ui_view *view)
    {
        int lo = -1, hi = -1;
        for (int x = 0; x < 160; ++x)
            if (uifizDragHitTest(context, view, x)) {
                lo = lo < 0 ? x : lo;
                hi = x;
            }
        int x = (lo + hi) / 2, y = 12;
        win_client_to_screen(static_cast<win_window *>(ui0mgvh(context, view)), &x, &y);
        return std::to_string(x) + " " + std::to_string(y);
    }
    std::string end_of(ui_view *view)
    {
        int x = 150, y = 12;
        win_client_to_screen(static_cast<win_window *>(ui0mgvh(context, view)), &x, &y);
        return std::to_string(x) + " " + std::to_string(y);
    }

    // The person drags while the loop runs (the drag loop inside it, which answers the waits for
    // idle between the steps), for at most thirty seconds.
    void drag(const std::string &keys_down, const std::string &in_the_middle, const std::string &keys_up)
    {
        ui_field_attrs range{};
        range.mask = UIFIA_SELECTION;
        range.fselect = 0;
        range.lselect = 5;
        ASSERT_EQ(uifis(context, from, &range), 0);
        pump();
        // The press comes more than the double-click time after the last drag's, at the same
        // place, so that it is a press of its own.
        const std::string apart = std::to_string(win_system_metric(WIN_METRIC_DOUBLE_CLICK_TIME) + 100);
        std::string script = "sleep " + apart + "e-3; xdotool mousemove --sync " + selected_middle(from) + "; " +
                             idle() + keys_down +
                             idle() + "xdotool mousedown 1; " + idle() +
                             "for i in 1 2 3; do xdotool mousemove_relative 1 0; " + idle() + "done; "
                             "xdotool mousemove --sync " + end_of(to) + "; " + idle() + in_the_middle +
                             "xdotool mouseup 1; " + idle() + keys_up;
        std::atomic<bool> done{false};
        std::thread person([script, &done] {
            run_command(script);
            done = true;
        });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until && !done) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        person.join();
        EXPECT_TRUE(settle_loop([this] { pump(); }));
    }
};

TEST_F(FieldDragsOnADisplay, TheWordMovesCopiesWithControlAndStaysOnEscape)
{
    drag("", "", "");
    EXPECT_EQ(value_of(from), " world");
    EXPECT_EQ(value_of(to), "abchello");

    ui_string word{const_cast<char *>("hello"), 5, 0};
    ASSERT_EQ(uifire(context, from, 0, 0, &word), 0);
    drag("xdotool keydown ctrl; ", "", "xdotool keyup ctrl; ");
    EXPECT_EQ(value_of(from), "hello world") << "Control copies";
    EXPECT_EQ(value_of(to), "abchellohello");

    drag("", "xdotool key Escape; " + idle(), "");
    EXPECT_EQ(value_of(from), "hello world") << "Escape cancels";
    EXPECT_EQ(value_of(to), "abchellohello");
}


// While the pointer rests over the other field in the middle of a drag, the screen (xwd of the
// frame's window) shows the drop mark where the toolkit's own raster has it, pixel for pixel.
TEST_F(FieldDragsOnADisplay, TheScreenShowsTheDropMarkWhereTheRasterHasIt)
{
    TemporaryFolder folder("field-drag-display");
    const std::string screen = folder.file("screen.png"), drawn = folder.file("drawn.png");
    win_window *frame = root->system;
    std::string take = "id=$(timeout 20 xdotool search --onlyvisible --class '^ui23MDIroot_W32$' 2>/dev/null | head -1); "
                       "xwd -silent -id $id | convert xwd:- png:'" + screen + "'; ";
    // The person has the screenshot taken; the raster is written from the same resting state
    // (nothing is drawn while the pointer stands still).
    std::atomic<bool> written{false};
    std::string flag = folder.file("shot");
    std::thread watcher([&] {
        for (int i = 0; i < 1000 && !written; ++i) {
            if (std::filesystem::exists(flag)) {
                win_dc_write_png(win_window_raster(frame), drawn.c_str());
                written = true;
                std::ofstream(flag + ".done").put('\n');
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    drag("", idle() + take + "touch '" + flag + "'; "
         "for i in $(seq 300); do [ -e '" + flag + ".done' ] && break; sleep 0.01; done; ", "");
    written = true;
    watcher.join();
    EXPECT_EQ(value_of(to), "abchello") << "the drag went on to its drop";
    int status = -1;
    const std::string sizes = run_command("identify -format '%wx%h ' '" + screen + "' '" + drawn + "'", &status);
    ASSERT_EQ(status, 0) << sizes;
    const std::string differing = run_command("compare -metric AE '" + screen + "' '" + drawn + "' null: 2>&1");
    EXPECT_EQ(differing, "0") << "the screen shows the raster with the mark: " << sizes;

    // The mark itself is in the raster: two black pixels wide after "abc", the field's height.
    win_window *target = static_cast<win_window *>(ui0mgvh(context, to));
    int fx = 0, fy = 0;
    win_client_to_screen(target, &fx, &fy);
    int frame_x = 0, frame_y = 0;
    win_get_rect(frame, &frame_x, &frame_y, nullptr, nullptr);
    const uint32_t abc[] = {'a', 'b', 'c'};
    auto *font = reinterpret_cast<win_font *>(win_send(target, WIN_GETFONT, 0, 0));
    int margin = int(win_send(target, WIN_EM_GETMARGINS, 0, 0) & 0xFFFF);
    int column = fx - frame_x + 1 + margin + win_font_extent(font, abc, 3);
    std::string crop = "2x16+" + std::to_string(column - 1) + "+" + std::to_string(fy - frame_y + 4);
    const std::string dark = run_command("convert '" + screen + "' -crop " + crop +
                                         " -threshold 50% -format '%[fx:mean]' info:");
    EXPECT_EQ(dark.substr(0, 1), "0") << "the mark at " << crop << " is black on the screen: " << dark;
}

}  // namespace
