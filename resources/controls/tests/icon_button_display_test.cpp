// The icon push button on a private X server: a press that xdotool moves off the button and
// back before it releases tells the owner what the same press through the window system's own
// input tells it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "quorvel_controls.h"
#include "run_command.h"
#include "win.h"
#include "xvfb_server.h"

namespace {

struct button_program {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    ui_view *button = nullptr;
    std::vector<uint32_t> codes;

    static int owner(ut_context *, ui_event *event, void *user)
    {
        const uint32_t code = uint32_t(event->word[0]);
        if (code & 0x8000)
            static_cast<button_program *>(user)->codes.push_back(code);
        return 0;
    }

    button_program()
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        window = uiwnzCreateDialog(ctx, "buttondialog", 160, 120);
        ui_view_attrs view_attrs{};
        view_attrs.mask = 0x1 | 0x4 | 0x40000000u;
        view_attrs.callback = owner;
        view_attrs.user_data = this;
        view_attrs.x = 20;
        view_attrs.y = 20;
        view_attrs.event_mask = 0xF;
        ucip_attrs attrs{};
        attrs.mask = 0x1;
        attrs.icon = ui_string{const_cast<char *>("question"), -1, 0};
        if (window)
            button = ucipc(ctx, uiwngc(ctx, window), &view_attrs, &attrs);
        if (button)
            uivwmp(ctx, button);
    }
    ~button_program()
    {
        if (window)
            uiwnd(ctx, window);
        pump();
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    void pump()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }
    template <typename F> bool until(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST(IconButtonOnADisplay, APressMovedOffAndBackByXdotoolIsAnActivation)
{
    ASSERT_EQ(test_display().error, "");
    button_program p;
    ASSERT_NE(p.button, nullptr);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^buttondialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.pump();
    p.codes.clear();
    // Each step waits for the owner to hear of the one before, so that the pointer's moves are
    // not folded into one by the server.
    const auto step = [&](const std::string &command, size_t heard) {
        run_command("xdotool " + command);
        return p.until([&] { return p.codes.size() >= heard; });
    };
    EXPECT_TRUE(step("mousemove --window " + id + " 30 30 mousedown 1", 1));
    EXPECT_TRUE(step("mousemove --window " + id + " 120 100", 2));
    EXPECT_TRUE(step("mousemove --window " + id + " 32 32", 3));
    EXPECT_TRUE(step("mouseup 1", 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.pump();
    EXPECT_EQ(p.codes, (std::vector<uint32_t>{UCIP_PRESSED, UCIP_LEFT, UCIP_ENTERED, UCIP_ACTIVATED}));
}

}  // namespace
