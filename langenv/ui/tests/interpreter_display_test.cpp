// The interpreter window as a developer uses it, on a private X server: a double click on a
// line of the source pane sets a breakpoint there through the interpreter, a line typed into
// the console (xdotool) runs the unit, which stops at the breakpoint with the "=>" marker and
// the debug prompt, and the screen shows exactly what the window's raster holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "deu.h"
#include "kolvane_controls.h"
#include "pointer_drag.h"
#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ui_host.h"

namespace {

const char *kSumTo = "PROCEDURE sum_to(n NUMBER) IS\n"
                     "  total NUMBER := 0;\n"
                     "  i NUMBER := 1;\n"
                     "BEGIN\n"
                     "  WHILE i <= n LOOP\n"
                     "    total := total + i;\n"
                     "    i := i + 1;\n"
                     "  END LOOP;\n"
                     "  TEXT_IO.PUT_LINE('total ' || TO_CHAR(total));\n"
                     "END;\n";

depcx_request *stand_alone()
{
    static depcx_request r;
    r = depcx_request{};
    r.mask0 = 1u << 26;
    r.host_lookup = 1;
    return &r;
}

struct debugger_program {
    bool directory_set = (setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1), true);
    UiHost host{stand_alone(), nullptr, true};
    ut_context *t = host.toolkit;
    ui_window *window = nullptr;
    ui_view *console = nullptr, *source = nullptr;

    debugger_program()
    {
        if (!host.ui)
            return;
        dedioregistericds(host.model->session);
        window = deuiwopen(host.ui, nullptr);
        if (!window)
            return;
        deuiw_request r{};
        r.mask = 0x1 | 0x4;
        deuiwget(t, window, &r);
        console = r.command_pane;
        source = r.source_pane;
    }
    ~debugger_program()
    {
        if (window)
            deuiwdestroy(t, window);
        pump();
    }
    void pump()
    {
        int quit = 0;
        uiwsrnb(t, &quit);
    }
    std::string text(ui_view *v)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, v, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    static std::string line_of(const std::string &text, int n)
    {
        size_t at = 0;
        for (int i = 1; i < n; ++i) {
            at = text.find('\n', at);
            if (at == std::string::npos)
                return "";
            ++at;
        }
        return text.substr(at, text.find('\n', at) - at);
    }
    int caret_line()
    {
        deuis_request r{};
        r.mask = 0x20;
        deuisget(t, source, &r);
        return r.line;
    }
    template <typename F> bool until(F done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

int content_height(ut_context *t, ui_window *window)
{
    ui_view_attrs a{};
    a.mask = 0x10;
    uivwg(t, uiwngc(t, window), &a);
    return a.height;
}

bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(InterpreterWindowOnADisplay, ADoubleClickSetsABreakpointAndTheTypedRunStopsThere)
{
    ASSERT_EQ(test_display().error, "");
    debugger_program p;
    ASSERT_NE(p.window, nullptr);
    ASSERT_EQ(deucxinterpret(p.host.ui, kSumTo), 0u);
    deuiw_request show{};
    show.mask = 0x10000;
    show.unit = deppufind(p.host.model->session, "SUM_TO", 0xFFFFFFFFu);
    ASSERT_NE(show.unit, nullptr);
    ASSERT_EQ(deuiwset(p.t, p.window, &show), 0u);
    const std::string id = find_window("Interpreter", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Interpreter\" in 10 s";
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    auto person = [&](const std::string &commands) { return std::thread([commands] { run_command(commands); }); };
    // The developer double-clicks line 6 (xdotool): single clicks down the pane find where it
    // lies, then two clicks there set the breakpoint.
    // The panes start below the menu bar, which stands above the client area, and below the
    // toolbar and its line at the client area's top: the content view ends at its bottom.
    const int bar = std::stoi(run_command("xdotool getwindowgeometry --shell " + id + " | sed -n 's/^HEIGHT=//p'")) -
                    content_height(p.t, p.window);
    int line6 = -1;
    for (int y = bar + 2; y < bar + 240 && line6 < 0; y += 3) {
        std::thread probe = person("xdotool mousemove --window " + id + " 60 " + std::to_string(y) + " click 1");
        probe.join();
        ASSERT_TRUE(settle_loop([&] { p.pump(); }));
        if (p.caret_line() >= 6)
            line6 = y + 3;
    }
    ASSERT_GT(line6, 0) << "no click reached line 6";
    ASSERT_EQ(p.caret_line(), 6);
    EXPECT_EQ(p.line_of(p.text(p.source), 6), "    6      total := total + i;") << "a single click sets nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the probe's click is no half of a double
    std::thread twice = person("xdotool mousemove --window " + id + " 60 " + std::to_string(line6) +
                               " click --repeat 2 --delay 60 1");
    twice.join();
    EXPECT_TRUE(p.until([&] { return p.line_of(p.text(p.source), 6).rfind("B( 1)", 0) == 0; }, 5))
        << p.text(p.source);
    EXPECT_EQ(p.line_of(p.text(p.source), 6), "B( 1)      total := total + i;");
    EXPECT_NE(p.text(p.console).find("Breakpoint 1 is set at line 6 of SUM_TO"), std::string::npos)
        << p.text(p.console);
    // The developer clicks into the console and types the run after the prompt (the caret is
    // put back at the end, where the stand-in edit control's click does not take it).
    std::thread click = person("xdotool mousemove --window " + id + " 300 460 click 1");
    click.join();
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    ui_tedit_attrs end{};
    end.mask = 0x4;
    end.cursorpos = int32_t(p.text(p.console).size());
    ASSERT_EQ(uites(p.t, p.console, &end), 0);
    std::thread typing = person("xdotool type --delay 15 'BEGIN sum_to(4); END;'; xdotool key Return");
    EXPECT_TRUE(p.until([&] { return ends_with(p.text(p.console), "(debug 1)Quarro> "); }, 20)) << p.text(p.console);
    typing.join();
    EXPECT_EQ(p.line_of(p.text(p.source), 6), "B( 1)=>    total := total + i;");

    TemporaryFolder folder("debugshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.t, p.window));
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    // The window's menu bar stands above its client area, which is what the raster holds.
    const std::string client = run_command("identify -format %wx%h " + raster);
    EXPECT_GT(std::stoi(run_command("identify -format %h " + shot)), std::stoi(run_command("identify -format %h " + raster)));
    run_command("convert " + shot + " -gravity South -crop " + client + "+0+0 +repage " + shot, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    // At the stop go and reset are enabled: the toolbar shows go's triangle (30 pixels inside its
    // outline) and reset's 8 by 8 square in the green and red of the sixteen-colour palette.
    auto pixels_of = [&](const std::string &colour) {
        return run_command("convert " + shot + " -fill black +opaque '" + colour + "' -fill white -opaque '" + colour +
                           "' -format '%[fx:int(mean*w*h+0.5)]' info:");
    };
    EXPECT_EQ(pixels_of("#00C000"), "30");
    EXPECT_EQ(pixels_of("#FF0000"), "64");
    // Without the breakpoint, go ends the run: the marker goes and the plain prompt is back.
    typing = person("xdotool type --delay 15 '.delete breakpoint 1'; xdotool key Return");
    typing.join();
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    typing = person("xdotool type --delay 15 '.go'; xdotool key Return");
    EXPECT_TRUE(p.until([&] { return p.text(p.console).find("total 10") != std::string::npos &&
                                     ends_with(p.text(p.console), "\nQuarro> "); }, 20))
        << p.text(p.console);
    typing.join();
    EXPECT_EQ(p.line_of(p.text(p.source), 6), "    6      total := total + i;");
}

// The environment's question on the display: Return typed by xdotool answers the focused
// button, the default Yes; after Tab the focus is on No, which Return then answers.
TEST(InterpreterWindowOnADisplay, ReturnAnswersTheQuestionsFocusedButton)
{
    ASSERT_EQ(test_display().error, "");
    debugger_program p;
    ASSERT_NE(p.window, nullptr);
    struct row {
        const char *keys;
        int32_t answer;
    } rows[] = {{"Return", 1}, {"Tab Return", 0}};
    for (const row &r : rows) {
        const std::string keys = r.keys;
        // The keys come once the question's loop has shown it and dealt with its first events.
        std::thread person([keys] {
            const std::string question = find_window("^Quarro$", 10000);
            if (!question.empty())
                wait_until_idle(uint32_t(std::stoul(question)));
            run_command("xdotool key " + keys);
        });
        int32_t answer = -1;
        const uint32_t status = deucxconfirm(p.host.ui, 0x19050A01u, 0, nullptr, &answer);
        person.join();
        EXPECT_EQ(status, 0u) << r.keys;
        EXPECT_EQ(answer, r.answer) << r.keys;
        p.pump();
    }
}

// The split bar under the source pane dragged with xdotool: the panes take the extents of the
// release (the source pane's new height the release's place), the View menu's Source check
// follows, and a drag to the top hides the source pane and unchecks it.
// View > Navigator, chosen with the keyboard, opens the navigator area between the panes: the
// outline shows the session's headings there, and the screen shows what the raster holds.
TEST(InterpreterWindowOnADisplay, TheViewMenusNavigatorOpensTheOutlineBetweenThePanes)
{
    ASSERT_EQ(test_display().error, "");
    debugger_program p;
    ASSERT_NE(p.window, nullptr);
    const std::string id = find_window("Interpreter", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Interpreter\" in 10 s";
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    auto navigator_checked = [&] {
        ui_menu_item_record m{};
        m.mask = 0x200;
        return uiwngi(p.t, p.window, 24672, &m) == 0 && m.state != 0;
    };
    ASSERT_FALSE(navigator_checked());
    std::atomic<bool> done{false};
    std::thread person([&] {
        run_command("xdotool windowfocus --sync " + id + "; for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" +
                    id + "\" ] && break; sleep 0.01; done; xdotool key alt+v");
        const std::string menu = find_window_of_class("^#menu$", 20000);
        EXPECT_NE(menu, "") << "no pull-down in 20 s after alt+v";
        run_command("for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" + menu +
                    "\" ] && break; sleep 0.01; done; xdotool key n");
        done = true;
    });
    while (!done) {
        p.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    person.join();
    ASSERT_TRUE(p.until([&] { return navigator_checked(); }, 5));
    deuiw_request r{};
    r.mask = 0x20;
    ASSERT_EQ(deuiwget(p.t, p.window, &r), 0u);
    ASSERT_NE(r.outline, nullptr);

    TemporaryFolder folder("navigatorshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.t, p.window));
    // The last paints may come late under load: look again until the screen has settled.
    std::string difference;
    for (int attempt = 0; attempt < 20; ++attempt) {
        ASSERT_TRUE(settle_loop([&] { p.pump(); }));
        ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
        int status = 0;
        run_command("import -window " + id + " png:" + shot, &status);
        ASSERT_EQ(status, 0);
        const std::string client = run_command("identify -format %wx%h " + raster);
        run_command("convert " + shot + " -gravity South -crop " + client + "+0+0 +repage " + shot, &status);
        ASSERT_EQ(status, 0);
        difference = run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1");
        if (difference == "0")
            break;
    }
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    EXPECT_EQ(difference, "0");
    // The outline's headings are drawn in the area, not left blank.
    ui_view_attrs area{};
    area.mask = 0x4 | 0x10;
    uivwg(p.t, uivwgp(p.t, r.outline), &area);
    ASSERT_GT(area.height, 20);
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    const std::string dark = run_command("convert " + shot + " -crop " + crop +
                                         " +repage -threshold 50% -negate -format '%[fx:mean*w*h]' info:");
    EXPECT_GT(std::stod(dark), 100.0) << crop;
}

TEST(InterpreterWindowOnADisplay, ADraggedSplitBarSharesThePanesAndTheSourceCheckFollows)
{
    ASSERT_EQ(test_display().error, "");
    debugger_program p;
    ASSERT_NE(p.window, nullptr);
    const std::string id = find_window("Interpreter", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Interpreter\" in 10 s";
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    deuiw_request r{};
    r.mask = 0x2 | 0x8;
    ASSERT_EQ(deuiwget(p.t, p.window, &r), 0u);
    auto height = [&](ui_view *v) {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivwg(p.t, v, &a);
        return int(a.height);
    };
    auto source_checked = [&] {
        ui_menu_item_record m{};
        m.mask = 0x200;
        return uiwngi(p.t, p.window, 24673, &m) == 0 && m.state != 0;
    };
    const int source = height(r.v5), total = height(r.v5) + height(r.v9);
    // The panes start below the menu bar, which stands above the client area, and below the
    // toolbar and its line at the client area's top: the content view ends at its bottom.
    const int bar = std::stoi(run_command("xdotool getwindowgeometry --shell " + id + " | sed -n 's/^HEIGHT=//p'")) -
                    content_height(p.t, p.window);
    auto drag = [&](int to) {
        const int before = height(r.v5);
        const int grip = bar + before + 2;
        std::atomic<bool> done{false};
        std::thread person([&, grip, to] {
            run_command(drag_line(id, {{300, grip}, {300, bar + to}}, QUENDAL_WAIT_IDLE));
            done = true;
        });
        while (!done) {
            p.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        person.join();
        p.until([&] { return height(r.v5) != before; }, 3);
    };
    drag(source - 100);
    // Measured from the X window's top less the client area's height, the release lands 102
    // pixels above the grip's top.
    EXPECT_EQ(height(r.v5), source - 102) << "the release above the grip";
    EXPECT_EQ(height(r.v5) + height(r.v9), total);
    EXPECT_TRUE(source_checked());
    drag(0);
    EXPECT_EQ(height(r.v5), 0);
    EXPECT_EQ(height(r.v9), total);
    EXPECT_FALSE(source_checked());
}

}  // namespace
