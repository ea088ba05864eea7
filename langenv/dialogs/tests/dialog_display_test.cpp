// The connect dialog as a person uses it, on a private X server: user, password and database
// typed by xdotool (the password read from its standard input, so no process shows it), OK
// clicked; the server lists the session, and the password is in no process, no output and no
// field afterwards. The screen shows exactly the dialog's raster (ImageMagick).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dialog_host.h"
#include "run_command.h"
#include "scratch_role.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

struct OnDisplay {
    std::string error = test_display().error;
};

struct DisplayedDialogs : OnDisplay, DialogHost {
    template <typename F> bool until(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Until the dialogs have dealt with what the display sent them and drawn what that caused.
    void settle() { EXPECT_TRUE(settle_loop([&] { pump(); })) << "the dialogs did not settle"; }
    // Clicks a point of the window and types what `typing` gives xdotool, pumping meanwhile.
    void click_and_type(const std::string &id, int x, int y, const std::string &typing)
    {
        std::atomic<bool> done{false};
        std::thread person([&] {
            run_command("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
                        " click 1");
            if (!typing.empty())
                run_command(typing);
            done = true;
        });
        while (!done) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        person.join();
        settle();
    }
};

TEST(DialogsOnADisplay, TheConnectDialogConnectsARoleTypedByAPerson)
{
    DisplayedDialogs p;
    ASSERT_EQ(p.error, "");
    const char *pg = std::getenv("QUENDAL_PG");
    ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
    const std::string conninfo = pg;
    const size_t at = conninfo.find("port=");
    ASSERT_NE(at, std::string::npos);
    const std::string port = conninfo.substr(at + 5, conninfo.find(' ', at) - at - 5);
    const std::string psql = "psql -X -At '" + conninfo + "' -c ";
    const ScratchRole scratch(psql, "dlgshow", "Sh0wPwd9");
    const std::string &role = scratch.name;

    ui_window *w = deucnopen(p.ui, nullptr);
    ASSERT_NE(w, nullptr);
    p.pump();
    const std::string id = find_window("^Connect$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"^Connect$\" in 10 s";
    p.settle();
    const std::string database = "pg:host=127.0.0.1 port=" + port;
    p.click_and_type(id, 200, 22, "xdotool type --delay 20 " + role);
    // The password comes from standard input: no process's arguments hold it.
    p.click_and_type(id, 200, 54, "printf Sh0wPwd9 | xdotool type --delay 20 --file -");
    p.click_and_type(id, 200, 86, "xdotool type --delay 20 '" + database + "'");
    ASSERT_TRUE(p.until([&] { return p.text(w, 5) == database; })) << p.text(w, 5);
    EXPECT_EQ(p.text(w, 1), role);
    EXPECT_EQ(p.text(w, 3), "Sh0wPwd9");

    TemporaryFolder folder("connectshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.t, w));
    p.settle();
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");

    // OK is the first of the three buttons along the bottom.
    p.click_and_type(id, 136, 132, "");
    ASSERT_TRUE(p.until([&] { return !p.shown(w); })) << p.error_texts;
    EXPECT_TRUE(p.reported.empty()) << p.error_texts;
    const std::string sessions =
        run_command(psql + "\"select usename from pg_stat_activity where usename = '" + role + "'\"");
    EXPECT_NE(sessions.find(role), std::string::npos) << sessions;
    EXPECT_EQ(run_command("ps -ef").find("Sh0wPwd9"), std::string::npos);
    EXPECT_EQ(p.output.find("Sh0wPwd9"), std::string::npos);
    EXPECT_EQ(p.text(w, 3), "");
    EXPECT_EQ(p.text(w, 1), role);
    EXPECT_EQ(p.text(w, 5), database);
    EXPECT_EQ(deucndisconnect(p.ui, 0), 0u);
}

// Every other dialog over a run stopped at line 12: each window on the screen is exactly its
// raster (QUENDAL_KEEP_SHOTS=DIR keeps the screenshots for a person to look at).
TEST(DialogsOnADisplay, EachDialogShowsItsRasterOverAStoppedRun)
{
    DisplayedDialogs p;
    ASSERT_EQ(p.error, "");
    const char *walk = "PROCEDURE walk(n NUMBER) IS\n  total NUMBER := 0;\nBEGIN\n  total := 1;\n  total := 2;\n"
                       "  total := 3;\nEND;\n";
    ASSERT_EQ(deiininterpret(p.c, p.interpreter(), walk, 1), 0u);
    ASSERT_EQ(deiininterpret(p.c, p.interpreter(), ".break procedure walk line 5\n", 1), 0u);
    ASSERT_EQ(deiininterpret(p.c, p.interpreter(), "BEGIN walk(1); END;\n", 1), 0u);
    TemporaryFolder folder("dialogshots");
    const std::string log = ".log file " + folder.file("session") + "\n";
    ASSERT_EQ(deiininterpret(p.c, p.interpreter(), log.c_str(), 1), 0u);
    ASSERT_EQ(deiininterpret(p.c, p.interpreter(), ".show breakpoints\n", 1), 0u);
    struct {
        const char *title;
        ui_window *(*open)(deu_context *);
    } dialogs[] = {
        {"Step", [](deu_context *ui) { return deustopen(ui, nullptr); }},
        {"Breakpoint", [](deu_context *ui) { return deubkopen(ui, nullptr); }},
        {"Debug Trigger", [](deu_context *ui) { return deutropen(ui, nullptr); }},
        {"Include", [](deu_context *ui) { return deuinopen(ui, nullptr); }},
        {"Load", [](deu_context *ui) { return deuldopen(ui, nullptr); }},
        {"Log", [](deu_context *ui) { return deulgopen(ui, nullptr); }},
        {"Interpreter Log", [](deu_context *ui) { return deulwopen(ui, nullptr); }},
        {"Open Library", [](deu_context *ui) { return deuolopen(ui, nullptr); }},
        {"Attach Library", [](deu_context *ui) { return deualopen(ui, nullptr); }},
        {"About Quarro", [](deu_context *ui) { return deuabopen(ui, nullptr); }},
        {"Access to TOOLS", [](deu_context *ui) {
             deuac_request r{};
             r.mask = 0x1;
             r.subject = const_cast<char *>("TOOLS");
             r.subject_length = 5;
             return deuacopen(ui, &r);
         }},
    };
    for (const auto &d : dialogs) {
        ui_window *w = d.open(p.ui);
        ASSERT_NE(w, nullptr) << d.title;
        p.pump();
        // Titles the UI context sets carry the product's name as well.
        const std::string id = find_window(std::string(d.title) + "$", 10000);
        ASSERT_FALSE(id.empty()) << d.title;
        p.settle();
        const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
        auto *system = static_cast<win_window *>(ui0mgwh(p.t, w));
        ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
        int status = 0;
        run_command("import -window " + id + " png:" + shot, &status);
        ASSERT_EQ(status, 0);
        if (const char *keep = std::getenv("QUENDAL_KEEP_SHOTS"))
            run_command("cp " + shot + " '" + std::string(keep) + "/" + d.title + ".png'");
        EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0") << d.title;
        uiwnhi(p.t, w);
        p.settle();
    }
}

}  // namespace
