// The object navigator as a developer meets it, on a private X server: the main window shows
// the session's headings, a click on the program units' expand box (xdotool) opens it on the
// units typed before, in their sorted order, and the screen shows exactly what the window's
// raster holds (ImageMagick's import and compare).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "deo.h"
#include "model_internal.h"
#include "pointer_drag.h"
#include "db_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "window_manager.h"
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
        // The session's attached libraries close their stores through the toolkit context, so
        // it goes while the context still names the toolkit.
        depcxdestroy(model->session);
        model->session = nullptr;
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
    vusk_node *child(vusk_node *parent, const char *text)
    {
        for (vusk_node *n = vuskngn(ctx, outliner, parent, 0); n; n = vuskngn(ctx, outliner, n, 3))
            if (label(n) == text)
                return n;
        return nullptr;
    }
    std::vector<std::string> children(vusk_node *parent)
    {
        std::vector<std::string> out;
        for (vusk_node *n = vuskngn(ctx, outliner, parent, 0); n; n = vuskngn(ctx, outliner, n, 3))
            out.push_back(label(n));
        return out;
    }
    std::string label(vusk_node *n)
    {
        vusk_node_attrs a{};
        a.mask = 0x10;
        if (vusknga(ctx, outliner, n, &a) != 0)
            return "";
        for (int32_t i = 0; i < a.item_count; ++i)
            if (a.items[i].kind == 1 && a.items[i].text.text) {
                const ui_string &t = a.items[i].text;
                return t.length < 0 ? std::string(t.text) : std::string(t.text, size_t(t.length));
            }
        return "";
    }
    // Where the outliner's own origin lies in the window's client area: after the toolbars,
    // when the window has them.
    std::pair<int, int> offset()
    {
        ui_point zero{0, 0}, screen{0, 0};
        uivwtd(ctx, outliner, &zero, &screen);
        int x = 0, y = 0;
        win_client_to_screen(static_cast<win_window *>(ui0mgwh(ctx, window)), &x, &y);
        return {screen.x - x, screen.y - y};
    }
    // Where on the window an item of a node is, as xdotool takes it: the pane stands after
    // the split handles, 5 pixels from the view's left and top.
    std::string at(vusk_node *n, int kind)
    {
        vuskrf(ctx, outliner, 0);
        pump();
        vusk_node_attrs a{};
        a.mask = 0x10;
        if (vusknga(ctx, outliner, n, &a) != 0)
            return "0 0";
        vusk_attrs place{};
        place.mask = 0x2000;
        vuskg(ctx, outliner, &place);
        for (int32_t i = 0; i < a.item_count; ++i)
            if (a.items[i].kind == kind) {
                const vusk_item &it = a.items[i];
                const auto [dx, dy] = offset();
                return std::to_string(dx + 5 - place.scroll_x + it.x + it.width / 2) + " " +
                       std::to_string(dy + 5 - place.scroll_y + it.y + it.height / 2);
            }
        return "0 0";
    }
    void open(vusk_node *n)
    {
        vuskese(ctx, outliner, n, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
        vuskne(ctx, outliner, n, 1);
    }
    // A person's drag with the first button from one node's text to another's, in steps, each
    // taken by the program before the next (once the drag begins its loop holds the pointer
    // until the release, and answers the waits for idle itself).
    void drag(const std::string &id, vusk_node *from, vusk_node *to)
    {
        const std::string start = at(from, 1), end = at(to, 1);
        int fx = 0, fy = 0, tx = 0, ty = 0;
        std::sscanf(start.c_str(), "%d %d", &fx, &fy);
        std::sscanf(end.c_str(), "%d %d", &tx, &ty);
        person(drag_line(id, straight_drag({fx, fy}, {tx, ty}, 8, 1), QUENDAL_WAIT_IDLE) + " >/dev/null 2>&1");
    }
    // Runs a person's xdotool line while the program reads its events, then until the program
    // has dealt with them (wait-idle, answered from the loop that pump() runs).
    void person(const std::string &line)
    {
        std::atomic<bool> done{false};
        std::thread hand([&] {
            run_command(line);
            run_command(std::string("'") + QUENDAL_WAIT_IDLE + "' >/dev/null 2>&1");
            done = true;
        });
        until([&] { return done.load(); });
        hand.join();
    }
    // Runs the loop until the program has shown and drawn its window and dealt with everything
    // sent to it.
    void settle() { person("true"); }
};

TEST(NavigatorOnADisplay, AClickOpensTheProgramUnitsAndTheScreenShowsTheOutline)
{
    ASSERT_EQ(test_display().error, "");
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    const std::string id = find_window("Object Navigator$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Object Navigator$\" in 10 s";
    p.settle();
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
    const auto [dx, dy] = p.offset();
    const std::string click = "xdotool mousemove --window " + id + " " + std::to_string(dx + handles - place.scroll_x + box.x + box.width / 2) + " " +
                              std::to_string(dy + handles - place.scroll_y + box.y + box.height / 2) + " click 1";
    std::thread person([click] { run_command(click); });
    EXPECT_TRUE(p.until([&] { return vuskngs(p.ctx, p.outliner, units) == 1; }));
    person.join();
    // The click laid the units out as rows under the heading, one below the other, as the
    // window's rows read through the outliner show them.
    int32_t above = box.y;
    for (const char *name : {"ALPHA", "MIKE", "ZULU"}) {
        vusk_node *unit = p.child(units, name);
        ASSERT_NE(unit, nullptr) << name;
        vusk_node_attrs row{};
        row.mask = 0x10;
        ASSERT_EQ(vusknga(p.ctx, p.outliner, unit, &row), 0);
        ASSERT_GT(row.item_count, 0);
        EXPECT_GT(row.items[0].y, above) << name;
        above = row.items[0].y;
    }

    TemporaryFolder folder("navigatorshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.ctx, p.window));
    p.settle();
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
}

// A unit's context menu on the display: asked for at the unit's text as the platform asks
// for it after a right click, it shows at that point as a menu window; a click on its Copy
// entry (xdotool) runs the outliner's copy, which puts the unit on the clipboard.
TEST(NavigatorOnADisplay, AUnitsContextMenuShowsAtThePointAndItsCopyPutsTheUnitOnTheClipboard)
{
    ASSERT_EQ(test_display().error, "");
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    const std::string id = find_window("Object Navigator$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Object Navigator$\" in 10 s";
    p.settle();
    p.open(p.units());
    vusk_node *alpha = p.child(p.units(), "ALPHA");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(deoclmatch(p.model->context, p.ctx, DEOPU_KIND), 0);
    int x = 0, y = 0;
    std::sscanf(p.at(alpha, 1).c_str(), "%d %d", &x, &y);
    win_client_to_screen(static_cast<win_window *>(ui0mgwh(p.ctx, p.window)), &x, &y);
    // The user right-clicks the node; the menu holds Cut, Copy, Paste and Delete, 18 pixels each:
    // Copy is the second entry.
    const std::string where = std::to_string(x) + " " + std::to_string(y);
    std::string shown_at;
    std::atomic<bool> done{false};
    // Each click comes once the program has taken the move before it.
    const std::string idle = std::string(" && '") + QUENDAL_WAIT_IDLE + "' >/dev/null && ";
    std::thread person([&shown_at, &done, where, idle] {
        run_command("xdotool mousemove --sync " + where + idle + "xdotool click 3");
        const std::string menu = find_window_of_class("^#menu$", 20000);
        shown_at = run_command("eval $(xdotool getwindowgeometry --shell " + menu + "); echo -n $X $Y; "
                               "xdotool mousemove --sync $((X + 30)) $((Y + 27))" + idle + "xdotool click 1");
        done = true;
    });
    EXPECT_TRUE(p.until([&] { return done && deoclmatch(p.model->context, p.ctx, DEOPU_KIND) == 1; }));
    person.join();
    EXPECT_EQ(shown_at, where) << "the menu's corner is at the point asked for";
    EXPECT_EQ(p.children(p.units()), (std::vector<std::string>{"ALPHA", "MIKE", "ZULU"}));
    unsetenv("ZQNDERESDIR");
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
    const std::string id = find_window("Object Navigator$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Object Navigator$\" in 10 s";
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
    p.settle();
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

// The second environment process of the clipboard test: started by it on its display (never
// on a server of its own), it pastes what the X clipboard holds into a new namespace and
// writes the names of the units made, one a line, to QUENDAL_PASTE_OUT.
TEST(NavigatorOnADisplay, DISABLED_PastesWhatAnotherProcessCopied)
{
    const char *out = std::getenv("QUENDAL_PASTE_OUT");
    ASSERT_NE(out, nullptr);
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    ASSERT_EQ(deucxinterpret(p.ui, ".create namespace OTHER\n"), 0u);
    ca_context *c = p.model->context;
    dep_namespace *other = nullptr;
    ca_list *all = dep_cx(p.model->session)->namespaces;
    for (int32_t i = 0; i < calpnitems(c, all); ++i) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, all, i));
        if (ns->name && std::strcmp(ns->name, "OTHER") == 0)
            other = ns;
    }
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(deopupaste(c, p.ui, other), 0u) << std::hex << caxercode(c);
    std::ofstream names(out);
    for (int32_t i = 0; i < calpnitems(c, other->units); ++i)
        names << dep_unit_name(c, reinterpret_cast<dep_progunit *>(calpitem(c, other->units, i))) << "\n";
}

// Three units selected by clicks (Control adds to the selection) and copied go on the X
// clipboard as "vusk_object", which xclip reads back as the tag, the count and three length-prefixed units
// (od shows the little-endian words); another environment process on the same display pastes
// them in the order of the outliner's selection.
TEST(NavigatorOnADisplay, CopiedUnitsGoOnTheXClipboardAndPasteInAnotherProcess)
{
    ASSERT_EQ(test_display().error, "");
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    for (const char *line : {"PROCEDURE KILO IS BEGIN NULL; END;\n", "PROCEDURE BRAVO IS BEGIN NULL; END;\n"})
        ASSERT_EQ(deucxinterpret(p.ui, line), 0u);
    const std::string id = find_window("Object Navigator$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Object Navigator$\" in 10 s";
    p.settle();
    vusk_node *units = p.units();
    ASSERT_NE(units, nullptr);
    const std::string window = "xdotool mousemove --window " + id + " ";
    p.person("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id);
    p.person(window + p.at(units, 3) + " click 1");
    ASSERT_TRUE(p.until([&] { return vuskngs(p.ctx, p.outliner, units) == 1; }));
    vusk_node *zulu = p.child(units, "ZULU"), *bravo = p.child(units, "BRAVO"), *kilo = p.child(units, "KILO");
    ASSERT_TRUE(zulu && bravo && kilo);
    p.person(window + p.at(zulu, 1) + " click 1");
    p.person(window + p.at(bravo, 1) + " keydown ctrl click 1 keyup ctrl");
    p.person(window + p.at(kilo, 1) + " keydown ctrl click 1 keyup ctrl");
    // The outliner's copy command on the selection, as its menu entry and key give it (keys
    // reach no pane on a display); the node classes take the selection in this order.
    int32_t count = 0;
    vusk_node **picked = vuskgsa(p.ctx, p.outliner, &count, 0, 1, 0);
    ASSERT_EQ(count, 3);
    std::string order;
    for (int32_t i = 0; i < count; ++i)
        order += picked[i] == zulu ? "ZULU\n" : picked[i] == bravo ? "BRAVO\n" : picked[i] == kilo ? "KILO\n" : "?\n";
    vusk_node *first = picked[0];
    vuskfre(p.ctx, nullptr, picked);
    int32_t out[2] = {};
    vuskese(p.ctx, p.outliner, first, 0x803A, 0, 0, 0, nullptr, 0x20, out);
    EXPECT_EQ(out[0] & 0x1, 1);  // handled
    EXPECT_EQ(deoclmatch(p.model->context, p.ctx, DEOPU_KIND), 1);

    TemporaryFolder folder("navigatorclip");
    const std::string blob = folder.file("blob"), pasted = folder.file("pasted");
    p.person("timeout 10 xclip -selection clipboard -t vusk_object -o > " + blob);
    // The tag and the count, as od reads little-endian words.
    EXPECT_EQ(run_command("od -An -t x4 -N 8 --endian=little " + blob + " | tr -s ' '"), " 191efa00 00000003\n");
    std::ifstream in(blob, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t at) {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
        return w;
    };
    ASSERT_GE(bytes.size(), 8u);
    size_t at = 8;
    for (int i = 0; i < 3; ++i) {
        ASSERT_LE(at + 4, bytes.size());
        const uint32_t length = word(at);
        EXPECT_GT(length, 0u);
        EXPECT_EQ(run_command("od -An -t u4 -j " + std::to_string(at) + " -N 4 --endian=little " + blob + " | tr -d ' \\n'"),
                  std::to_string(length));
        at += 4 + length;
    }
    EXPECT_EQ(at, bytes.size());

    p.person("QUENDAL_PASTE_OUT=" + pasted + " timeout 60 /proc/" + std::to_string(getpid()) +
             "/exe --gtest_also_run_disabled_tests --gtest_filter=NavigatorOnADisplay.DISABLED_PastesWhatAnotherProcessCopied"
             " > " + folder.file("paste.log") + " 2>&1; echo $? > " + folder.file("paste.status"));
    EXPECT_EQ(run_command("cat " + folder.file("paste.status")), "0\n") << run_command("tail -20 " + folder.file("paste.log"));
    EXPECT_EQ(run_command("cat " + pasted), order);
}

// Drags on a display against a server whose statements are logged: a unit dropped on a unit of
// its own list without the copy key changes nothing; a session unit dropped on the owner's
// stored units is created in the database (the server's log has the statement and pg_proc the
// routine); a stored unit dragged onto the session's program units is loaded from it (the log
// has the read of its source).
// A stopped run's variable edited in place on the screen: a click on the selected value opens
// the edit, the typed value and Return assign it in the run, which goes on with it (the next
// stop shows what it made of it); a value the interpreter refuses leaves the old one.
TEST(NavigatorOnADisplay, AStoppedFramesValueEditedInPlaceIsAssignedInTheRun)
{
    ASSERT_EQ(test_display().error, "");
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    // The values are set through the DEBUG package, which the environment's program registers.
    ASSERT_EQ(deddbregistericds(p.model->session), 0);
    for (const char *line : {"PROCEDURE INNER IS\n  X NUMBER := 2.5;\nBEGIN\n  X := X + 1;\n  X := X * 2;\nEND;\n",
                             ".break procedure INNER line 4\n", ".break procedure INNER line 5\n"})
        ASSERT_EQ(deucxinterpret(p.ui, line), 0u) << line;
    deucxinterpret(p.ui, "BEGIN INNER; END;\n");
    const std::string id = find_window("Object Navigator$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Object Navigator$\" in 10 s";
    p.settle();
    p.person("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id);
    vusk_node *stack = p.child(vuskgr(p.ctx, p.outliner), "Stack");
    ASSERT_NE(stack, nullptr);
    auto newest = [&] {
        vusk_node *frame = nullptr;
        for (vusk_node *n = vuskngn(p.ctx, p.outliner, stack, 0); n; n = vuskngn(p.ctx, p.outliner, n, 3))
            frame = n;
        return frame;
    };
    // The value of X: the last text item of the frame's first variable.
    auto value = [&](vusk_node *frame) {
        vusk_node *x = vuskngn(p.ctx, p.outliner, frame, 0);
        vusk_node_attrs a{};
        a.mask = 0x10;
        if (!x || vusknga(p.ctx, p.outliner, x, &a) != 0 || a.item_count < 3 || !a.items[2].text.text)
            return std::string("?");
        return std::string(a.items[2].text.text);
    };
    p.open(stack);
    vusk_node *frame = newest();
    ASSERT_NE(frame, nullptr);
    p.open(frame);
    ASSERT_EQ(value(frame), "2.5");
    const std::string window = "xdotool mousemove --window " + id + " ";
    // Where the value item is on the window.
    auto value_at = [&](vusk_node *x) {
        vuskrf(p.ctx, p.outliner, 0);
        p.pump();
        vusk_node_attrs a{};
        a.mask = 0x10;
        vusk_attrs place{};
        place.mask = 0x2000;
        vuskg(p.ctx, p.outliner, &place);
        if (vusknga(p.ctx, p.outliner, x, &a) != 0 || a.item_count < 3)
            return std::string("0 0");
        const vusk_item &it = a.items[2];
        return std::to_string(5 - place.scroll_x + it.x + 4) + " " + std::to_string(5 - place.scroll_y + it.y + it.height / 2);
    };
    auto edit = [&](const std::string &typed) {
        vusk_node *x = vuskngn(p.ctx, p.outliner, newest(), 0);
        const std::string where = value_at(x);
        p.person(window + where + " click 1 sleep 0.8");
        p.person(window + where + " click 1 sleep 0.3");
        p.person("xdotool key End key --repeat 16 BackSpace type '" + typed + "'");
        p.person("xdotool key Return");
    };

    edit("not a number");
    p.person("xdotool key Escape");
    EXPECT_EQ(value(newest()), "2.5");

    edit("7");
    EXPECT_TRUE(p.until([&] { return value(newest()) == "7"; })) << value(newest());
    // The run goes on with 7 and stops at the next line, where X is 8.
    deucxinterpret(p.ui, ".go\n");
    frame = newest();
    ASSERT_NE(frame, nullptr);
    p.open(frame);
    EXPECT_EQ(value(frame), "8");
    deucxinterpret(p.ui, ".reset\n");
}

// Libraries dragged on a display: a library dropped on itself changes nothing; one dropped on
// another library of the session's attached libraries is attached again before it; another
// namespace's attached-libraries heading dropped on a library attaches all its libraries
// before it, in order.
TEST(NavigatorOnADisplay, LibrariesDroppedOnALibraryAreAttachedBeforeItAndOnItselfStay)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder("navigatorlibs");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    {
        navigator_program p;
        ASSERT_NE(p.outliner, nullptr);
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            std::ofstream(folder.file(std::string("m") + name + ".qrd"))
                << "PROCEDURE P" << name << " IS BEGIN NULL; END;\n";
            for (const std::string &line : {std::string(".create library ") + name + " source m" + name,
                                             std::string(".save library ") + name, std::string(".close library ") + name})
                ASSERT_EQ(deucxinterpret(p.ui, (line + "\n").c_str()), 0u) << line;
        }
        for (const char *line : {".attach library a filesystem end\n", ".attach library b filesystem end\n",
                                 ".attach library c filesystem end\n", ".create library holder\n",
                                 ".attach library d filesystem end namespace \"holder\"\n",
                                 ".attach library e filesystem end namespace \"holder\"\n"})
            EXPECT_EQ(deucxinterpret(p.ui, line), 0u) << line;
        const std::string id = find_window("Object Navigator$", 10000);
        ASSERT_FALSE(id.empty()) << "no window titled \"Object Navigator$\" in 10 s";
        p.settle();
        p.person("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id);
        vusk_node *attached = p.child(vuskgr(p.ctx, p.outliner), "Attached Libraries");
        ASSERT_NE(attached, nullptr);
        p.open(attached);
        ASSERT_EQ(p.children(attached), (std::vector<std::string>{"a", "b", "c"}));
        // The search order the session keeps.
        auto order = [&] {
            std::vector<std::string> names;
            ca_list *list = dep_cx(p.model->session)->root->attached;
            for (int32_t i = 0; i < calpnitems(p.model->context, list); ++i)
                if (auto *a = reinterpret_cast<dep_attached *>(calpitem(p.model->context, list, i)); a && a->text) names.push_back(a->text);
            return names;
        };
        ASSERT_EQ(order(), (std::vector<std::string>{"a", "b", "c"}));

        p.drag(id, p.child(attached, "b"), p.child(attached, "b"));
        EXPECT_EQ(p.children(attached), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c"}));

        // The move detaches the library, which frees its attachment and node, then attaches it
        // again before the other.
        p.drag(id, p.child(attached, "c"), p.child(attached, "a"));
        EXPECT_TRUE(p.until([&] { return p.children(attached) == std::vector<std::string>{"c", "a", "b"}; }))
            << testing::PrintToString(p.children(attached));
        EXPECT_EQ(order(), (std::vector<std::string>{"c", "a", "b"}));

        // The open library's attached-libraries heading dropped on a: its libraries are
        // attached before a, in their order, and stay attached to the library too.
        vusk_node *libraries = p.child(vuskgr(p.ctx, p.outliner), "Libraries");
        ASSERT_NE(libraries, nullptr);
        p.open(libraries);
        vusk_node *holder = p.child(libraries, "holder");
        ASSERT_NE(holder, nullptr) << testing::PrintToString(p.children(libraries));
        p.open(holder);
        vusk_node *held = p.child(holder, "Attached Libraries");
        ASSERT_NE(held, nullptr) << testing::PrintToString(p.children(holder));
        p.open(held);
        ASSERT_EQ(p.children(held), (std::vector<std::string>{"d", "e"}));
        p.drag(id, held, p.child(attached, "a"));
        EXPECT_TRUE(p.until([&] { return order() == std::vector<std::string>{"c", "d", "e", "a", "b"}; }))
            << testing::PrintToString(order());
        EXPECT_EQ(p.children(attached), (std::vector<std::string>{"c", "d", "e", "a", "b"}));
        EXPECT_EQ(p.children(held), (std::vector<std::string>{"d", "e"}));
        ASSERT_EQ(deucxinterpret(p.ui, ".save library holder\n"), 0u);
    }
    std::filesystem::current_path(was);
}

class NavigatorDragOnADisplay : public DbTest {};

TEST_P(NavigatorDragOnADisplay, UnitsDroppedOnTheStoredUnitsAreStoredAndStoredUnitsDroppedOnTheSessionLoaded)
{
    ASSERT_EQ(test_display().error, "");
    admin("ALTER DATABASE " + pgdb_ + " SET log_statement = 'all'");
    auto psql = [&](const std::string &sql) {
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -X -q -At -c \"" + sql + "\"");
    };
    psql("CREATE FUNCTION add_one(n integer) RETURNS integer LANGUAGE plpgsql AS \\$\\$ BEGIN RETURN n + 1; END; \\$\\$");
    const std::string data = psql("SHOW data_directory");
    ASSERT_FALSE(data.empty());
    auto logged = [&](const std::string &part) {
        const std::string log = psql("SELECT pg_read_file('" + data.substr(0, data.size() - 1) + "/../server.log')");
        // The statements of this test's database: their first lines name it.
        int n = 0;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if (line.find(" " + pgdb_ + " [") != std::string::npos && line.find(part) != std::string::npos &&
                line.find("pg_read_file") == std::string::npos)
                ++n;
        return n;
    };
    navigator_program p;
    ASSERT_NE(p.outliner, nullptr);
    ASSERT_EQ(deucxinterpret(p.ui, (".connect db \"" + connect() + "\"\n").c_str()), 0u);
    const std::string id = find_window("Object Navigator$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Object Navigator$\" in 10 s";
    p.settle();
    p.person("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id);
    vusk_node *root = vuskgr(p.ctx, p.outliner), *units = p.units();
    p.open(units);
    vusk_node *db = p.child(root, "Database Objects");
    ASSERT_NE(db, nullptr);
    p.open(db);
    vusk_node *owner = p.child(db, user().c_str());
    ASSERT_NE(owner, nullptr) << testing::PrintToString(p.children(db));
    p.open(owner);
    vusk_node *stored = p.child(owner, "Stored Program Units");
    ASSERT_NE(stored, nullptr) << testing::PrintToString(p.children(owner));
    p.open(stored);
    const std::vector<std::string> session_units{"ALPHA", "MIKE", "ZULU"};
    ASSERT_EQ(p.children(units), session_units);

    p.drag(id, p.child(units, "ALPHA"), p.child(units, "MIKE"));
    EXPECT_EQ(p.children(units), session_units);

    EXPECT_EQ(logged("PROCEDURE ZULU"), 0);
    p.drag(id, p.child(units, "ZULU"), stored);
    EXPECT_TRUE(p.until([&] { return psql("SELECT proname FROM pg_proc WHERE proname = 'zulu'") == "zulu\n"; }));
    EXPECT_EQ(logged("PROCEDURE ZULU"), 1);

    ASSERT_NE(p.child(stored, "ADD_ONE (Function)"), nullptr) << testing::PrintToString(p.children(stored));
    // The load reads the unit's source from the dictionary, naming it by bound values.
    const std::string source = "SELECT TEXT   FROM ALL_SOURCE";
    EXPECT_EQ(logged(source), 0);
    p.drag(id, p.child(stored, "ADD_ONE (Function)"), units);
    EXPECT_TRUE(p.until([&] { return p.child(units, "ADD_ONE") != nullptr; })) << testing::PrintToString(p.children(units));
    EXPECT_NE(deppufind(p.model->session, "ADD_ONE", DEP_KIND_ANY), nullptr);
    EXPECT_EQ(logged(source), 1);
    deucxinterpret(p.ui, ".disconnect\n");
}

INSTANTIATE_TEST_SUITE_P(Server, NavigatorDragOnADisplay, testing::Values(Kind::postgres), kind_name);

}  // namespace
