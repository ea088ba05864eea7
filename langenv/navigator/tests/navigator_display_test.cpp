// The object navigator as a developer meets it, on a private X server: the main window shows
// the session's headings, a click on the program units' expand box (xdotool) opens it on the
// units typed before, in their sorted order, and the screen shows exactly what the window's
// raster holds (ImageMagick's import and compare).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "deo.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"
#include "../../model/tests/model_fixture.h"

namespace {

depcx_request stand_alone()
{
    depcx_request r{};
    r.mask0 = 1u << 26;
    r.host_lookup = 1;
    return r;
}

// The environment as qdenv starts it: a single-document toolkit, so that the navigator is a
// top-level window, a session and a UI context.
struct navigator_program {
    depcx_request session_request = stand_alone();
    ut_context *ctx = nullptr;
    ModelSession *model = nullptr;
    deu_context *ui = nullptr;
    ui_window *window = nullptr;
    ui_view *outliner = nullptr;

    navigator_program()
    {
        ctx = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(ctx, nullptr);
        ui_ws_attrs ws{};
        ws.mask = 0x10;
        ws.single_document = 1;
        uiwsst(ctx, &ws);
        model = new ModelSession(&session_request, true);
        model->context->rem_context = ctx;
        deucx_request r{};
        r.mask = 0x1;
        r.session = model->session;
        ui = deucxcreate(model->context, &r);
        for (const char *line : {"PROCEDURE ZULU IS BEGIN NULL; END;\n", "PROCEDURE ALPHA IS BEGIN NULL; END;\n",
                                 "PACKAGE MIKE IS X NUMBER; END;\n"})
            deucxinterpret(ui, line);
        window = deuowopen(ui, nullptr);
        outliner = window ? deuowoutliner(ctx, window) : nullptr;
    }
    ~navigator_program()
    {
        deucxdestroy(ui);
        pump();
        model->context->rem_context = nullptr;
        delete model;
        uiwssh(ctx);
        uiapsh(ctx);
        utcnd(ctx);
    }
    navigator_program(const navigator_program &) = delete;
    navigator_program &operator=(const navigator_program &) = delete;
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
    vusk_node *units() { return vuskngn(ctx, outliner, vuskgr(ctx, outliner), 0); }
};

TEST(NavigatorOnADisplay, AClickOpensTheProgramUnitsAndTheScreenShowsTheOutline)
{
    ASSERT_EQ(test_display().error, "");
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name 'Object Navigator$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.pump();
    vusk_node *units = p.units();
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(vuskngs(p.ctx, p.outliner, units), 2);  // closed, with children
    vusk_node_attrs a{};
    a.mask = 0x10;
    ASSERT_EQ(vusknga(p.ctx, p.outliner, units, &a), 0);
    const vusk_item &box = a.items[0];
    // The item is placed in the outliner's coordinates: on the screen its pane stands after the
    // split handles, 5 pixels from the view's left and top, and is not scrolled.
    vusk_attrs place{};
    place.mask = 0x2000;
    ASSERT_EQ(vuskg(p.ctx, p.outliner, &place), 0);
    constexpr int32_t handles = 5;
    const std::string click = "xdotool mousemove --window " + id + " " + std::to_string(handles - place.scroll_x + box.x + box.width / 2) + " " +
                              std::to_string(handles - place.scroll_y + box.y + box.height / 2) + " click 1";
    std::thread person([click] { run_command(click); });
    EXPECT_TRUE(p.until([&] { return vuskngs(p.ctx, p.outliner, units) == 1; }));
    person.join();

    TemporaryFolder folder("navigatorshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.ctx, p.window));
    p.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    p.pump();
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
}

// Connected to a database, the navigator shows an owner's headings and, opened, a table with
// its triggers and columns; the screen shows what the window's raster holds.
TEST(NavigatorOnADisplay, TheDatabaseObjectsShowAnOwnersTablesWithTheirTriggersAndColumns)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder("navigatordb");
    const std::string file = folder.file("s.db");
    int status = 0;
    run_command("sqlite3 -batch '" + file +
                    "' \"CREATE TABLE emp (empno INTEGER, ename VARCHAR(10)); CREATE VIEW names AS SELECT ename FROM "
                    "emp; CREATE TRIGGER emp_bu BEFORE UPDATE ON emp BEGIN SELECT 1; END;\"",
                &status);
    ASSERT_EQ(status, 0);
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    ASSERT_EQ(deucxinterpret(p.ui, (".connect db \"navi/secret@sqlite:" + file + "\"\n").c_str()), 0u);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name 'Object Navigator$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    // Opens the entry of that label below `parent`, as its expand box does.
    auto open = [&](vusk_node *parent, int32_t index) {
        vusk_node *n = vuskngn(p.ctx, p.outliner, parent, 0);
        for (int32_t i = 0; n && i < index; ++i)
            n = vuskngn(p.ctx, p.outliner, n, 3);
        if (n) {
            vuskese(p.ctx, p.outliner, n, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
            vuskne(p.ctx, p.outliner, n, 1);
        }
        return n;
    };
    vusk_node *db = open(vuskgr(p.ctx, p.outliner), 6);
    ASSERT_NE(db, nullptr);
    vusk_node *owner = open(db, 0);
    ASSERT_NE(owner, nullptr);
    vusk_node *tables = open(owner, 2);
    vusk_node *emp = open(tables, 0);
    ASSERT_NE(emp, nullptr);
    open(emp, 0);
    open(emp, 1);
    open(owner, 3);
    vuskrf(p.ctx, p.outliner, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    p.pump();
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.ctx, p.window));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    deucxinterpret(p.ui, ".disconnect\n");
}

}  // namespace
