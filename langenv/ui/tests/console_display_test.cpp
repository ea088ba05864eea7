// The interpreter's console as a person uses it, on a private X server: keys typed by xdotool
// into the pane run the command when Return ends the line, the output shows in the pane, and
// the screen shows exactly what the window's raster holds (ImageMagick's import and compare).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "deu.h"
#include "kolvane_controls.h"
#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ui_host.h"

namespace {

struct console_program {
    static uint32_t to_pane(ca_context *, deu_context *, uintptr_t data, const char *text)
    {
        auto *self = reinterpret_cast<console_program *>(data);
        return self->pane ? deuipmessage(self->ctx, self->pane, text) : 0;
    }
    static deucx_request messages_to(console_program *self)
    {
        deucx_request r{};
        r.mask = 0x1000;
        r.message = to_pane;
        r.message_data = reinterpret_cast<uintptr_t>(self);
        return r;
    }
    const deucx_request hook = messages_to(this);
    UiHost host{nullptr, &hook};
    ut_context *ctx = host.toolkit;
    ui_window *window = nullptr;
    ui_view *pane = nullptr;

    console_program()
    {
        window = uiwnzCreateDialog(ctx, "quarroconsole", 560, 360);
        if (!host.ui || !window)
            return;
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.width = 560;
        va.height = 360;
        ui_tedit_attrs te{};
        te.mask = 0x100;
        te.cheight = 20;
        pane = deuipcreate(host.ui, uiwngc(ctx, window), &va, &te, nullptr);
        if (pane)
            uivwmp(ctx, pane);
    }
    ~console_program()
    {
        if (window)
            uiwnd(ctx, window);
        pump();
    }
    void pump()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }
    std::string text()
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(ctx, pane, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(ctx, &a);
        return s;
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

TEST(ConsoleOnADisplay, TypedCommandsRunAtReturnAndTheScreenShowsThePane)
{
    ASSERT_EQ(test_display().error, "");
    console_program p;
    ASSERT_NE(p.pane, nullptr);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    ASSERT_EQ(deuipclear(p.ctx, p.pane), 0u);
    const std::string id = find_window("^quarroconsole$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"^quarroconsole$\" in 10 s";
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    // The person clicks into the console and types while the program runs its events.
    auto person = [&](const std::string &commands) {
        std::thread t([commands] { run_command(commands); });
        return t;
    };
    // The keys go where the focus is once the click has been dealt with.
    std::thread typing = person("xdotool mousemove --window " + id + " 100 100 click 1");
    typing.join();
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    typing = person("xdotool type --delay 20 '.help'");
    EXPECT_TRUE(p.until([&] { return p.text() == "Quarro> .help"; })) << p.text();
    typing.join();
    typing = person("xdotool key Return");
    EXPECT_TRUE(p.until([&] { return p.text().size() > 40 && p.text().substr(p.text().size() - 8) == "Quarro> "; }))
        << p.text();
    typing.join();
    const std::string shown = p.text();
    EXPECT_NE(shown.find("\nDIsable   ENable"), std::string::npos) << "one listing line a line: " << shown;
    // Return on an empty input: a line feed and a new prompt.
    typing = person("xdotool key Return");
    EXPECT_TRUE(p.until([&] { return p.text() == shown + "\nQuarro> "; })) << p.text();
    typing.join();

    TemporaryFolder folder("consoleshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.ctx, p.window));
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
}

}  // namespace
