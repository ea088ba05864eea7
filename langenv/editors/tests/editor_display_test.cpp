// The program-unit editor as a person uses it, on a private X server: text typed by xdotool
// reaches the edit copy, Compile sees it, the status texts follow, and the screen shows
// exactly the window's raster (ImageMagick's import and compare). The text already holds
// characters of more than one byte, so the caret the typing moves counts characters. The
// program unit dialog on the same display: a name typed into its field is what saving stores.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "db.h"
#include "editor_host.h"
#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The display before the toolkit starts, so that its windows go to the X server.
struct OnDisplay {
    std::string error = test_display().error;
};

struct DisplayedEditor : OnDisplay, EditorHost {
    // Until the editor has dealt with what the display sent it and drawn what that caused.
    void settle() { EXPECT_TRUE(settle_loop([&] { pump(); })) << "the editor did not settle"; }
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

TEST(EditorOnADisplay, TypedTextCompilesAndTheScreenShowsTheWindow)
{
    DisplayedEditor p;
    ASSERT_EQ(p.error, "");
    dep_progunit *u = p.unit("PROCEDURE HELLO IS -- Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\nBEGIN\n  NULL;\nEND;");
    ui_window *w = p.open(u);
    ASSERT_NE(w, nullptr);
    ui_window_attrs title{};
    title.mask = 0x200;
    uiwng(p.t, w, &title);
    const std::string name(title.title.text ? title.title.text : "", title.title.text ? size_t(title.title.length) : 0);
    uiwnf(p.t, &title);
    EXPECT_NE(name.find("Program Unit Editor (HELLO)"), std::string::npos) << name;
    p.pump();
    const std::string id = find_window("Program Unit Editor", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"Program Unit Editor\" in 10 s";
    p.settle();
    ui_view *pane = p.pane(w);
    // The person clicks into the source pane; the caret is then put after the first line's
    // text, where the typing goes.
    std::thread click([id] { run_command("xdotool mousemove --window " + id + " 200 120 click 1"); });
    click.join();
    p.settle();
    ui_tedit_attrs end{};
    end.mask = 0x04;
    end.cursorpos = 29;  // after the first line's text
    ASSERT_EQ(uites(p.t, pane, &end), 0);
    ASSERT_EQ(uifst(p.t, pane), 0);
    p.pump();
    std::thread typing([] { run_command("xdotool type --delay 30 ' and more'"); });
    const std::string wanted =
        "PROCEDURE HELLO IS -- Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC and more\nBEGIN\n  NULL;\nEND;";
    EXPECT_TRUE(p.until([&] { return p.pane_text(w) == wanted; })) << p.pane_text(w);
    typing.join();
    ui_tedit_attrs caret{};
    caret.mask = 0x04;
    uiteg(p.t, pane, &caret);
    EXPECT_EQ(caret.cursorpos, 29 + 9) << "the caret counts characters";
    EXPECT_EQ(p.label(p.V(17)), "Modified");
    ASSERT_EQ(p.press(w, 0), 0u);
    EXPECT_TRUE(p.until([&] { return p.label(p.V(18)) == "Successfully Compiled"; })) << p.label(p.V(18));
    deupw_request g{};
    g.mask = 0x100;
    ASSERT_EQ(deupwget(p.t, w, &g), 0u);
    EXPECT_EQ(p.source(g.unit), wanted) << "the compile saw the typed text";

    TemporaryFolder folder("editorshot");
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
    // Applied first, the close has nothing to ask (an alert on the display would wait for a person).
    EXPECT_EQ(deupwapply(p.t, w), 0u);
    p.pump();
    EXPECT_EQ(p.source(u), wanted);
    EXPECT_EQ(deupwclose(p.t, w), 0u);
}

TEST(EditorOnADisplay, TheUnitDialogStoresATypedNameAndTheScreenShowsIt)
{
    DisplayedEditor p;
    ASSERT_EQ(p.error, "");
    deppu_request make{};
    make.mask1 = 0x1 | 0x80000000u;
    make.main_text = const_cast<char *>("RETURN 'hi';");
    make.main_length = 12;
    make.mask2 = 0x20;
    make.default_name = const_cast<char *>("GREET");
    make.default_name_length = 5;
    dep_progunit *u = deppucreate(p.c, p.host.model->session, &make);
    ASSERT_NE(u, nullptr);
    deupu_request r{};
    r.mask = 0x01;
    r.unit = u;
    ui_window *w = deupuopen(p.ui, &r);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(p.c);
    p.last = w;
    p.pump();
    const std::string id = find_window("^Program Unit", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \"^Program Unit\" in 10 s";
    p.settle();
    ui_view *name = p.V(1);
    // Focus selects the field's text; the caret then goes after it, where the typing goes.
    ASSERT_EQ(uifst(p.t, name), 0);
    p.pump();
    ui_field_attrs at_end{};
    at_end.mask = 0x04 | 0x40;
    at_end.cursorpos = 5;
    at_end.fselect = at_end.lselect = 5;
    ASSERT_EQ(uifis(p.t, name, &at_end), 0);
    p.pump();
    std::thread typing([] { run_command("xdotool type --delay 30 '2'"); });
    auto field = [&] {
        ui_field_attrs a{};
        a.mask = 0x20;
        uifig(p.t, name, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text && a.value.length > 0 ? size_t(a.value.length) : 0);
        uifif(p.t, &a);
        return s;
    };
    EXPECT_TRUE(p.until([&] { return field() == "GREET2"; })) << field();
    typing.join();
    ASSERT_EQ(deupusave(p.t, w), 0u) << std::hex << caxercode(p.c);
    deppu_request n{};
    n.mask1 = 0x80000000u;
    n.mask2 = 0x20;
    deppuget(p.c, u, &n);
    EXPECT_STREQ(n.default_name, "GREET2") << "the field's change event marked the name for saving";
    deppufreerequest(p.c, &n);

    TemporaryFolder folder("unitdialogshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.t, w));
    p.settle();
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("QUENDAL_KEEP_DIALOG_SHOT"))
        run_command(std::string("cp ") + shot + " " + keep);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    EXPECT_EQ(deupucancel(p.t, w), 0u);
    p.pump();
}

// The database editors on a SQLite database the database's own tool made: the trigger editor
// shows the trigger, text typed into its body marks it modified and goes into the statement,
// and the screen shows exactly the window's raster; so does the stored program unit editor.
TEST(EditorOnADisplay, TheDatabaseEditorsShowATriggerAndTheScreenShowsThem)
{
    DisplayedEditor p;
    ASSERT_EQ(p.error, "");
    TemporaryFolder folder("dbeditorshot");
    const std::string file = folder.file("t.db");
    int status = 0;
    run_command("sqlite3 -batch '" + file + "' \"CREATE TABLE t (b integer, a varchar(10), c integer); "
                "CREATE TRIGGER trg BEFORE UPDATE OF a ON t FOR EACH ROW BEGIN SELECT 1; END\"", &status);
    ASSERT_EQ(status, 0);
    // The session's connection, as the connect command makes it.
    static upi_logon_area lda;
    lda = upi_logon_area{};
    const std::string connect = "scott/tiger@sqlite:" + file;
    ASSERT_EQ(upilon(&lda, connect.c_str(), -1, "", 0, 0), 0);
    depcx_request r{};
    r.mask0 = 1u << 10;
    r.connection = &lda;
    ASSERT_EQ(depcxset(p.host.model->session, &r), 0u);
    depcx_request g{};
    g.mask0 = DEPCX_MASK1_PRESENT;
    g.mask1 = 1u << 8;
    ASSERT_EQ(depcxget(p.host.model->session, &g), 0u);
    auto *objects = static_cast<dep_connection_object *>(g.connection_object);
    ASSERT_EQ(depdbosync(p.c, objects), 0u);
    dep_owner *owner = depowfind(p.c, objects, "SCOTT");
    ASSERT_NE(owner, nullptr);
    dep_db_table *table = deptafind(p.c, owner, "T");
    ASSERT_NE(table, nullptr);
    depta_request triggers{};
    triggers.mask = 0x10;
    ASSERT_EQ(deptaget(p.c, table, &triggers), 0u);
    deutg_request open{};
    open.mask = 0x1 | 0x2;
    open.table = table;
    open.trigger = deptrfind(p.c, table, "SCOTT", "TRG");
    ASSERT_NE(open.trigger, nullptr);
    ui_window *w = deutgopen(p.ui, &open);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(p.c);
    p.last = w;
    const std::string id = find_window(" - Database Triggers$", 10000);
    ASSERT_FALSE(id.empty()) << "no window titled \" - Database Triggers$\" in 10 s";
    p.settle();
    ui_view *body = p.V(23);
    // The body is the trigger's block as the dictionary gives it, closed by its ";": the person
    // clicks into the body and adds a comment at its end.
    std::thread click([id] { run_command("xdotool mousemove --window " + id + " 300 320 click 1"); });
    click.join();
    p.settle();
    ui_tedit_attrs at_end{};
    at_end.mask = 0x04;
    const std::string kept = "BEGIN SELECT 1; END;";
    at_end.cursorpos = int32_t(kept.size());
    ASSERT_EQ(uites(p.t, body, &at_end), 0);
    ASSERT_EQ(uifst(p.t, body), 0);
    p.pump();
    std::thread typing([] { run_command("xdotool type --delay 30 ' --1'"); });
    deutg_request state{};
    state.mask = 0x80;
    EXPECT_TRUE(p.until([&] { return deutgget(p.t, w, &state) == 0 && state.modified == 1; }));
    typing.join();
    p.settle();
    char *text = nullptr;
    ASSERT_EQ(deutgbuildstmt(p.t, w, &text, nullptr), 0u) << [&] {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(p.t, body, &a);
        std::string shown(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(p.t, &a);
        return shown;
    }();
    const std::string statement = text ? text : "";
    p.c->free(p.c, text);
    EXPECT_EQ(statement, "CREATE OR REPLACE TRIGGER TRG BEFORE UPDATE OF A ON SCOTT.T REFERENCING NEW AS NEW OLD AS OLD "
                         "FOR EACH ROW  " + kept + " --1\n");
    auto compare = [&](ui_window *window, const std::string &xid, const char *keep) {
        const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
        auto *system = static_cast<win_window *>(ui0mgwh(p.t, window));
        p.settle();
        ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
        int shot_status = 0;
        run_command("import -window " + xid + " png:" + shot, &shot_status);
        ASSERT_EQ(shot_status, 0);
        if (const char *where = std::getenv(keep))
            run_command(std::string("cp ") + shot + " " + where);
        EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    };
    compare(w, id, "QUENDAL_KEEP_TRIGGER_SHOT");
    // Reverted, then New: the name typed into the trigger list's edit field names the trigger
    // the statement defines.
    ASSERT_EQ(deutgrefresh(p.t, w), 0u);
    ASSERT_EQ(deutgnew(p.t, w), 0u);
    p.settle();
    ui_poplist_attrs none_typed{};
    none_typed.mask = 0x10;
    none_typed.useritem = ui_string{const_cast<char *>(""), 0, 0};
    ASSERT_EQ(uipls(p.t, p.V(5), &none_typed), 0);
    ASSERT_EQ(uifst(p.t, p.V(5)), 0);
    p.pump();
    std::thread naming([] { run_command("xdotool type --delay 30 'audit_t'"); });
    ui_string typed{};
    EXPECT_TRUE(p.until([&] {
        uizutStringFreeClient(p.t, &typed);
        return uiplgi(p.t, p.V(5), -1, &typed) == 0 && typed.text &&
               std::string(typed.text, size_t(typed.length)) == "audit_t";
    }));
    uizutStringFreeClient(p.t, &typed);
    naming.join();
    p.settle();
    ui_checkbox_attrs insert{};
    insert.mask = 0x2;
    insert.value = 1;
    ASSERT_EQ(uicbs(p.t, p.V(10), &insert), 0);
    ui_event changed{};
    changed.word[0] = UIEV_CHECKBOX_CHANGED;
    changed.word[1] = reinterpret_cast<uintptr_t>(p.V(10));
    uivrce(p.t, p.V(10), &changed);
    ui_tedit_attrs block{};
    block.mask = 0x20;
    block.value = ui_string{const_cast<char *>("BEGIN SELECT 1; END;"), -1, 0};
    ASSERT_EQ(uites(p.t, body, &block), 0);
    text = nullptr;
    ASSERT_EQ(deutgbuildstmt(p.t, w, &text, nullptr), 0u) << std::hex << caxercode(p.c);
    const std::string named = text ? text : "";
    p.c->free(p.c, text);
    EXPECT_EQ(named.rfind("CREATE OR REPLACE TRIGGER audit_t BEFORE INSERT ON SCOTT.T ", 0), 0u) << named;
    // Reverted first, the close has nothing to ask (an alert on the display would wait).
    ASSERT_EQ(deutgrefresh(p.t, w), 0u);
    EXPECT_EQ(deutgclose(p.t, w), 0u);
    p.pump();

    deusw_request none{};
    ui_window *stored = deuswopen(p.ui, &none);
    ASSERT_NE(stored, nullptr) << std::hex << caxercode(p.c);
    const std::string stored_id = find_window(" - Stored Program Units", 10000);
    ASSERT_FALSE(stored_id.empty()) << "no window titled \" - Stored Program Units\" in 10 s";
    p.last = stored;
    p.settle();
    EXPECT_EQ(p.items(p.V(9)), (std::vector<std::string>{"(none)"}));  // SQLite keeps no stored units
    compare(stored, stored_id, "QUENDAL_KEEP_STORED_SHOT");
    EXPECT_EQ(deuswclose(p.t, stored), 0u);
    p.pump();
    depcx_request off{};
    off.mask0 = 1u << 10;
    off.connection = nullptr;
    depcxset(p.host.model->session, &off);
    upilof(&lda);
}

}  // namespace
