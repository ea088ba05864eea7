// Rendered text fields on an X display (a private Xvfb) edited by real input: xdotool clicks
// between two characters of a field the toolkit painted and types there, and a double click
// selects the word.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "gui_internal.h"
#include "kolvane.h"
#include "run_command.h"
#include "text_field_internal.h"
#include "ut_context.h"
#include "win.h"
#include "win_controls.h"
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

    // Runs the loop while the person acts, until done or ten seconds passed.
    template <class Done>
    void run_until(std::thread &person, Done done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        person.join();
        for (int i = 0; i < 20; ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string value_of(ui_view *view)
    {
        ui_field_attrs got{};
        got.mask = 0x20;
        EXPECT_EQ(uifig(context, view, &got), 0);
        std::string value(got.value.text, size_t(got.value.length));
        uifif(context, &got);
        return value;
    }
};

TEST_F(RenderedFieldsOnADisplay, AClickBetweenTwoCharactersTypesThereAndADoubleClickSelects)
{
    ui_field_attrs attrs{};
    attrs.mask = 0x20 | 0x1000;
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
        run_command("xdotool mousemove --sync " + at + " click 1; sleep 0.3; xdotool type X");
    });
    run_until(person, [&] { return made->system && std::strcmp(win_get_text(made->system), "abcX def") == 0; });
    ASSERT_NE(made->system, nullptr) << "the shared control lies over the clicked field";
    EXPECT_STREQ(win_get_text(made->system), "abcX def") << "X typed at position 3";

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

}  // namespace
