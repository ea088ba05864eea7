// The editors of the database's own objects on SQLite and PostgreSQL: the selection list of a
// table's columns, the trigger editor (what it shows of triggers the database's own tool made,
// the statements it assembles, New, Drop, Export) and the stored program unit editor (owners
// and units as the server lists them, what Store sends, Drop). What the servers received is
// read from their own log and tools.
#include "db_fixture.h"
#include "editor_host.h"
#include "deud.h"
#include "run_command.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class DatabaseEditors : public DbTest {
protected:
    Session db;
    std::unique_ptr<EditorHost> h;
    dep_connection_object *objects = nullptr;

    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        h = std::make_unique<EditorHost>();
        depcx_request r{};
        r.mask0 = 1u << 10;
        r.connection = &db.lda;
        ASSERT_EQ(depcxset(h->host.model->session, &r), 0u);
        depcx_request g{};
        g.mask0 = DEPCX_MASK1_PRESENT;
        g.mask1 = 1u << 8;
        ASSERT_EQ(depcxget(h->host.model->session, &g), 0u);
        objects = static_cast<dep_connection_object *>(g.connection_object);
        ASSERT_NE(objects, nullptr);
    }
    void TearDown() override
    {
        h.reset();
        DbTest::TearDown();
    }
    bool pg() const { return GetParam() == Kind::postgres; }
    std::string psql_base() const { return "psql -X -q -A -t \"" + base_ + " dbname=" + pgdb_ + "\" "; }
    // A statement run by the database's own client, outside the session.
    void outside(const std::string &sql)
    {
        if (!pg()) {
            int status = 0;
            run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"" + sql + "\"", &status);
            EXPECT_EQ(status, 0) << sql;
            return;
        }
        PGconn *c = PQconnectdb((base_ + " dbname=" + pgdb_).c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult *r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }
    std::vector<std::string> tool(const std::string &command)
    {
        const std::string out = pg() ? run_command(psql_base() + "-c \"" + command + "\"")
                                     : run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"" +
                                                   command + "\"");
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The server's own log since the cluster started.
    std::string server_log()
    {
        const std::vector<std::string> dir = tool("select setting from pg_settings where name = 'data_directory'");
        EXPECT_FALSE(dir.empty());
        return run_command(psql_base() + "-c \"select pg_read_file('" + (dir.empty() ? "" : dir[0]) +
                           "/../server.log')\"");
    }
    dep_owner *owner(const std::string &name)
    {
        if (depdbosync(h->c, objects) != 0)
            return nullptr;
        return depowfind(h->c, objects, name.c_str());
    }
    dep_db_table *table(const std::string &name)
    {
        dep_owner *o = owner(user());
        return o ? deptafind(h->c, o, name.c_str()) : nullptr;
    }
    // The table's trigger, its triggers read first.
    dep_db_trigger *trigger(dep_db_table *t, const std::string &name)
    {
        depta_request r{};
        r.mask = 0x10;
        if (deptaget(h->c, t, &r) != 0)
            return nullptr;
        return deptrfind(h->c, t, user().c_str(), name.c_str());
    }
    std::string name_of(dep_db_trigger *tr)
    {
        char name[64] = {};
        deptr_request r{};
        r.mask = 0x2 | 0x4;
        r.name = name;
        r.name_length = sizeof name - 1;
        deptrget(h->c, tr, &r);
        return name;
    }
    void check(ui_view *v, bool on)
    {
        ui_checkbox_attrs a{};
        a.mask = 0x2;
        a.value = on ? 1 : 0;
        uicbs(h->t, v, &a);
    }
    bool checked(ui_view *v)
    {
        ui_checkbox_attrs a{};
        a.mask = 0x2;
        uicbg(h->t, v, &a);
        return a.value == 1;
    }
    void radio(ui_view *v, bool on)
    {
        ui_radio_attrs a{};
        a.mask = 0x2;
        a.value = on ? 1 : 0;
        uirds(h->t, v, &a);
    }
    bool radio_on(ui_view *v)
    {
        ui_radio_attrs a{};
        a.mask = 0x2;
        uirdg(h->t, v, &a);
        return a.value != 0;
    }
    void field(ui_view *v, const std::string &text)
    {
        ui_field_attrs a{};
        a.mask = 0x20;
        a.value = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        uifis(h->t, v, &a);
    }
    void body(ui_window *w, const std::string &text)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        a.value = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        uites(h->t, deuwngview(h->t, w, 23), &a);
    }
    std::vector<std::string> list_rows(ui_view *list)
    {
        std::vector<std::string> rows;
        for (int32_t i = 0, n = uitlgc(h->t, list); i < n; ++i) {
            ui_string s{};
            uitlgi(h->t, list, i, &s);
            rows.emplace_back(s.text ? s.text : "", s.text && s.length > 0 ? size_t(s.length) : 0);
        }
        return rows;
    }
    std::vector<std::string> texts(ca_list *l)
    {
        std::vector<std::string> out;
        for (int32_t i = 0, n = l ? calpnitems(h->c, l) : 0; i < n; ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(h->c, l, i)));
        return out;
    }
    std::string statement(ui_window *w)
    {
        char *text = nullptr;
        const uint32_t status = deutgbuildstmt(h->t, w, &text, nullptr);
        std::string s = text ? text : "";
        h->c->free(h->c, text);
        return status ? "error " + std::to_string(status) : s;
    }
    ui_window *trigger_editor(dep_db_table *t, dep_db_trigger *tr)
    {
        deutg_request r{};
        r.mask = 0x1 | 0x2;
        r.table = t;
        r.trigger = tr;
        ui_window *w = deutgopen(h->ui, &r);
        if (!w)
            for (int32_t i = 0, n = caxernerrors(h->c); i < n; ++i)
                ADD_FAILURE() << std::hex << caxerget(h->c, i)->code;
        h->pump();
        return w;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseEditors, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

const char *kTable = "CREATE TABLE t (b integer, a varchar(10), c integer)";

TEST_P(DatabaseEditors, TheSelectionListShowsATablesColumnsAndSelectsThemByName)
{
    outside(kTable);
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    ui_window *w = h->host.window(300, 200);
    ui_view_attrs at{};
    at.mask = 0x4 | 0x10;
    at.width = 200;
    at.height = 120;
    ui_tlist_attrs style{};
    style.mask = 0x1;
    style.selectstyle = 2;
    ui_view *list = uitlc(h->t, uiwngc(h->t, w), &at, &style);
    ASSERT_NE(list, nullptr);
    deuco_request r{};
    r.mask = 0x40;
    r.table = t;
    ASSERT_EQ(deucoinit(h->ui, list, &r), 0u);
    ASSERT_EQ(deucorefresh(h->t, list), 0u);
    // The database's own account of the columns, by name.
    std::vector<std::string> theirs =
        pg() ? tool("select upper(column_name) from information_schema.columns where table_name = 't' order by 1")
             : tool("select upper(name) from pragma_table_info('t') order by 1");
    EXPECT_EQ(list_rows(list), theirs);
    EXPECT_EQ(list_rows(list), (std::vector<std::string>{"A", "B", "C"}));

    ca_list *selected = reinterpret_cast<ca_list *>(1);
    ASSERT_EQ(deucogselection(h->t, list, &selected), 0u);
    EXPECT_EQ(selected, nullptr);  // nothing selected is no list at all

    uintptr_t wanted[] = {reinterpret_cast<uintptr_t>("A"), reinterpret_cast<uintptr_t>("C"),
                          reinterpret_cast<uintptr_t>("NOT_THERE"), reinterpret_cast<uintptr_t>("B")};
    ca_list *names = calpcreate(h->c, 4, wanted);
    ASSERT_EQ(deucosselection(h->t, list, names), 0u);
    calpdestroy(h->c, names);
    ASSERT_EQ(deucogselection(h->t, list, &selected), 0u);
    // The first name the list lacks ends the selection.
    EXPECT_EQ(texts(selected), (std::vector<std::string>{"A", "C"}));
    calpdestroy(h->c, selected);

    // Refreshing with the same columns keeps the selection; without a table the list empties.
    ASSERT_EQ(deucorefresh(h->t, list), 0u);
    ASSERT_EQ(deucogselection(h->t, list, &selected), 0u);
    EXPECT_EQ(texts(selected), (std::vector<std::string>{"A", "C"}));
    calpdestroy(h->c, selected);
    r.table = nullptr;
    ASSERT_EQ(deucoset(h->t, list, &r), 0u);
    ASSERT_EQ(deucorefresh(h->t, list), 0u);
    EXPECT_TRUE(list_rows(list).empty());
    EXPECT_EQ(uivwd(h->t, list), 0);
    uiwnd(h->t, w);
    h->pump();
}

TEST_P(DatabaseEditors, TheTriggerEditorShowsATriggerTheDatabasesToolMade)
{
    outside(kTable);
    if (pg()) {
        outside("CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
        outside("CREATE TRIGGER trg BEFORE UPDATE OF a ON t FOR EACH ROW EXECUTE FUNCTION keep_row()");
        outside("CREATE TRIGGER later AFTER INSERT OR DELETE ON t EXECUTE FUNCTION keep_row()");
        outside("ALTER TABLE t DISABLE TRIGGER later");
    } else {
        outside("CREATE TRIGGER trg BEFORE UPDATE OF a ON t FOR EACH ROW BEGIN SELECT 1; END");
    }
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    dep_db_trigger *tr = trigger(t, "TRG");
    ASSERT_NE(tr, nullptr);
    ui_window *w = trigger_editor(t, tr);
    ASSERT_NE(w, nullptr) << (h->reported.empty() ? 0u : h->reported[0]);
    auto V = [&](int i) { return deuwngview(h->t, w, uint32_t(i)); };
    EXPECT_TRUE(radio_on(V(7)));
    EXPECT_FALSE(radio_on(V(8)));
    EXPECT_FALSE(checked(V(10)));
    EXPECT_FALSE(checked(V(11)));
    EXPECT_TRUE(checked(V(12)));
    EXPECT_TRUE(checked(V(15)));
    EXPECT_TRUE(h->enabled(V(14)));
    EXPECT_TRUE(h->enabled(V(17)));
    ca_list *selected = nullptr;
    ASSERT_EQ(deucogselection(h->t, V(14), &selected), 0u);
    EXPECT_EQ(texts(selected), (std::vector<std::string>{"A"}));
    if (selected)
        calpdestroy(h->c, selected);
    EXPECT_EQ(h->items(V(1)).size(), size_t(calpnitems(h->c, [&] {
                  depdb_request d{};
                  d.mask = 0x8;
                  depdbget(h->c, objects, &d);
                  return d.owners;
              }())));
    std::vector<std::string> triggers = h->items(V(5));
    if (pg()) {
        EXPECT_EQ(triggers, (std::vector<std::string>{"LATER", "TRG"}));
        dep_db_trigger *later = trigger(t, "LATER");
        ASSERT_NE(later, nullptr);
        deutg_request r{};
        r.mask = 0x1;
        r.trigger = later;
        ASSERT_EQ(deutgset(h->t, w, &r), 0u);
        h->pump();
        EXPECT_FALSE(radio_on(V(7)));
        EXPECT_TRUE(radio_on(V(8)));
        EXPECT_TRUE(checked(V(10)));
        EXPECT_TRUE(checked(V(11)));
        EXPECT_FALSE(checked(V(12)));
        EXPECT_FALSE(checked(V(15)));
        EXPECT_FALSE(h->enabled(V(17)));
        deptr_request s{};
        s.mask = 0x10;
        ASSERT_EQ(deptrget(h->c, later, &s), 0u);
        EXPECT_EQ(s.status, 2u);  // disabled, as ALTER TABLE left it
    } else {
        EXPECT_EQ(triggers, (std::vector<std::string>{"TRG"}));
    }
}

TEST_P(DatabaseEditors, TheTriggerStatementIsAssembledFromTheControls)
{
    if (pg())
        GTEST_SKIP() << "the statement's words are the same on both databases";
    outside(kTable);
    outside("CREATE TRIGGER trg BEFORE INSERT ON t BEGIN SELECT 1; END");
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    ui_window *w = trigger_editor(t, trigger(t, "TRG"));
    ASSERT_NE(w, nullptr);
    auto V = [&](int i) { return deuwngview(h->t, w, uint32_t(i)); };
    const std::string block = "BEGIN\n  NULL;\nEND;";
    body(w, block);
    const std::string head = "CREATE OR REPLACE TRIGGER TRG ";
    const std::string tail = " ON SCOTT.T  " + block + "\n";
    struct Case {
        bool before;
        int events;  // 1 insert, 2 update, 4 delete
        const char *words;
    } cases[] = {
        {true, 1, "BEFORE INSERT"},
        {false, 2, "AFTER UPDATE"},
        {true, 3, "BEFORE INSERT OR UPDATE"},
        {true, 4, "BEFORE DELETE"},
        {false, 5, "AFTER INSERT OR DELETE"},
        {true, 6, "BEFORE DELETE OR UPDATE"},
        {false, 7, "AFTER INSERT OR DELETE OR UPDATE"},
    };
    check(V(15), false);
    field(V(17), "O");  // not read without FOR EACH ROW
    field(V(21), "1 = 1");
    for (const Case &k : cases) {
        radio(V(7), k.before);
        radio(V(8), !k.before);
        check(V(10), k.events & 1);
        check(V(12), k.events & 2);
        check(V(11), k.events & 4);
        EXPECT_EQ(statement(w), head + k.words + tail) << k.words;
    }
    // No event checked: nothing assembled.
    for (int v : {10, 11, 12})
        check(V(v), false);
    EXPECT_EQ(statement(w), "error " + std::to_string(DEUTG_ERR_NO_EVENT));

    // UPDATE OF the selected columns, joined by ", ".
    radio(V(7), true);
    check(V(12), true);
    deuco_request cr{};
    cr.mask = 0x40;
    cr.table = t;
    ASSERT_EQ(deucoset(h->t, V(14), &cr), 0u);
    ASSERT_EQ(deucorefresh(h->t, V(14)), 0u);
    EXPECT_EQ(statement(w), head + "BEFORE UPDATE" + tail);  // no column selected, no clause
    uitlse(h->t, V(14), 0);
    uitlse(h->t, V(14), 2);
    EXPECT_EQ(statement(w), head + "BEFORE UPDATE OF A, C" + tail);

    // Row level: the correlation names (new first) and the condition in parentheses.
    check(V(12), false);
    check(V(10), true);
    check(V(15), true);
    field(V(17), "O");
    field(V(19), "N");
    field(V(21), "N.A > 0");
    EXPECT_EQ(statement(w), head + "BEFORE INSERT ON SCOTT.T REFERENCING NEW AS N OLD AS O FOR EACH ROW WHEN (N.A > 0)  " +
                                block + "\n");
    field(V(17), "");
    field(V(19), "");
    field(V(21), "");
    EXPECT_EQ(statement(w), head + "BEFORE INSERT ON SCOTT.T FOR EACH ROW  " + block + "\n");

    // A body that is not a complete block is refused.
    body(w, "BEGIN\n  NULL;");
    EXPECT_EQ(statement(w), "error " + std::to_string(DEUTG_ERR_NO_BODY));
    body(w, block);

    // SQLite refuses the server kind's trigger statement: the changes stay marked, the
    // database's error is reported.
    check(V(10), false);
    {
        ui_event typed{};
        typed.word[0] = UIEV_FIELD_CHANGED;
        typed.word[1] = reinterpret_cast<uintptr_t>(V(21));
        uivrce(h->t, V(21), &typed);
    }
    check(V(10), true);
    EXPECT_NE(deutgaccept(h->t, w), 0u);
    caxerclear(h->c);
    deutg_request state{};
    state.mask = 0x80;
    ASSERT_EQ(deutgget(h->t, w, &state), 0u);
    EXPECT_EQ(state.modified, 1);
    EXPECT_EQ(tool("select name from sqlite_master where type = 'trigger'"), (std::vector<std::string>{"trg"}));

    // Export writes the statement exactly, with "qrd" added to a name without extension.
    const std::string expected = statement(w);
    const std::string file = (dir_ / "trigger").string();
    ASSERT_EQ(deutgexportfile(h->ui, expected.c_str(), file.c_str()), 0u);
    std::ifstream in(file + ".qrd", std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), expected);
}

// Apply on the server that runs trigger functions: the statement the editor assembles defines
// the trigger, and the editor shows what the database then holds; a trigger New made becomes
// one of the database's.
TEST_P(DatabaseEditors, ApplyDefinesTheTriggerInTheDatabase)
{
    if (!pg())
        GTEST_SKIP() << "SQLite's triggers take one event and no OR REPLACE";
    outside(kTable);
    outside("CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
    outside("CREATE TRIGGER trg BEFORE UPDATE OF a ON t FOR EACH ROW EXECUTE FUNCTION keep_row()");
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    ui_window *w = trigger_editor(t, trigger(t, "TRG"));
    ASSERT_NE(w, nullptr);
    auto V = [&](int i) { return deuwngview(h->t, w, uint32_t(i)); };
    // INSERT checked as a click does, the body's block closed.
    check(V(10), true);
    ui_event changed{};
    changed.word[0] = UIEV_CHECKBOX_CHANGED;
    changed.word[1] = reinterpret_cast<uintptr_t>(V(10));
    uivrce(h->t, V(10), &changed);
    body(w, "BEGIN RETURN NEW; END;");
    deutg_request g{};
    g.mask = 0x1 | 0x80;
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    EXPECT_EQ(g.modified, 1);
    ASSERT_EQ(h->press(w, 25), 0u);  // Apply
    EXPECT_TRUE(h->reported.empty()) << std::hex << (h->reported.empty() ? 0 : h->reported[0]);
    EXPECT_EQ(tool("select pg_get_triggerdef(oid) from pg_trigger where tgname = 'trg'"),
              (std::vector<std::string>{"CREATE TRIGGER trg BEFORE INSERT OR UPDATE OF a ON public.t FOR EACH ROW "
                                        "EXECUTE FUNCTION keep_row()"}));
    h->pump();
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    EXPECT_EQ(g.modified, 0);
    EXPECT_EQ(name_of(g.trigger), "TRG");
    EXPECT_TRUE(checked(V(10)));
    EXPECT_TRUE(checked(V(12)));

    // New, an event, Apply: the database has the trigger, the editor the stored one.
    ASSERT_EQ(deutgnew(h->t, w), 0u);
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    const std::string made = name_of(g.trigger);
    check(V(11), true);
    changed.word[1] = reinterpret_cast<uintptr_t>(V(11));
    uivrce(h->t, V(11), &changed);
    ASSERT_EQ(deutgaccept(h->t, w), 0u) << std::hex << caxercode(h->c);
    std::string lower = made;
    for (char &ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(tool("select tgname from pg_trigger where not tgisinternal order by 1"),
              (std::vector<std::string>{"trg", lower}));
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    deptr_request st{};
    st.mask = 0x10;
    ASSERT_EQ(deptrget(h->c, g.trigger, &st), 0u);
    EXPECT_EQ(st.status, 1u);
    EXPECT_EQ(name_of(g.trigger), made);
}

TEST_P(DatabaseEditors, NewNamesATriggerAndStopsWhenEveryNumberIsTaken)
{
    if (pg())
        GTEST_SKIP() << "the name search reads the table's triggers, the same on both databases";
    outside(kTable);
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    ui_window *w = trigger_editor(t, nullptr);
    ASSERT_NE(w, nullptr);
    // The first free number of the session's counter names the new trigger; it is not stored
    // until applied, and cannot be without an event.
    ASSERT_EQ(deutgnew(h->t, w), 0u);
    deutg_request g{};
    g.mask = 0x1;
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    ASSERT_NE(g.trigger, nullptr);
    EXPECT_EQ(std::regex_match(name_of(g.trigger), std::regex("TRIGGER_[0-9]+")), true) << name_of(g.trigger);
    deptr_request s{};
    s.mask = 0x10 | 0x8 | 0x40;
    ASSERT_EQ(deptrget(h->c, g.trigger, &s), 0u);
    EXPECT_EQ(s.status, 0u);
    EXPECT_EQ(s.timing, 1);
    EXPECT_EQ(s.events, 0);
    EXPECT_NE(deutgaccept(h->t, w), 0u);
    EXPECT_EQ(caxercode(h->c), DEUTG_ERR_NO_EVENT);
    caxerclear(h->c);
    // Closing it unmodified drops the never-stored trigger.
    ASSERT_EQ(deutgclose(h->t, w), 0u);
    EXPECT_EQ(trigger(t, "TRIGGER_1"), nullptr);

    // Every name of the pattern taken: New says so instead of counting for ever.
    dep_owner *o = owner(user());
    for (int i = 1; i <= 1000; ++i) {
        const std::string name = "TRIGGER_" + std::to_string(i);
        deptr_request r{};
        r.mask = 0x2 | 0x20 | 0x10;
        r.name = const_cast<char *>(name.c_str());
        r.owner = o;
        r.status = 1;  // as if stored: a window never drops it by itself
        ASSERT_NE(deptrcreate(h->c, t, &r), nullptr) << name;
    }
    w = trigger_editor(t, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(deutgnew(h->t, w), DEUTG_ERR_NO_FREE_NAME);
    g.mask = 0x1;
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    EXPECT_EQ(name_of(g.trigger), "TRIGGER_1");  // the first of the table's, still shown
    caxerclear(h->c);
}

// The trigger list has an edit field: after New, a name typed there (keys as the platform
// delivers them) names the trigger the statement defines, and Apply makes it so.
TEST_P(DatabaseEditors, NewTakesATriggerNameTypedIntoTheTriggerList)
{
    outside(kTable);
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    ui_window *w = trigger_editor(t, nullptr);
    ASSERT_NE(w, nullptr);
    auto V = [&](int i) { return deuwngview(h->t, w, uint32_t(i)); };
    ui_poplist_attrs style{};
    style.mask = 0x4;
    ASSERT_EQ(uiplg(h->t, V(5), &style), 0);
    EXPECT_EQ(style.style, 1);  // loaded from the resource file with its edit field
    ASSERT_EQ(deutgnew(h->t, w), 0u);
    h->pump();
    ASSERT_EQ(uifst(h->t, V(5)), 0);
    h->pump();
    // Select what New wrote in the field, then type over it.
    win_key_input(WIN_KEYDOWN, 0x23 /* End */, 0);
    win_key_input(WIN_KEYUP, 0x23, 0);
    h->pump();
    ui_poplist_attrs clear{};
    clear.mask = 0x10;
    clear.useritem = ui_string{const_cast<char *>(""), 0, 0};
    ASSERT_EQ(uipls(h->t, V(5), &clear), 0);
    for (char ch : std::string("audit_t")) {
        const uint32_t key = ch == '_' ? 0xBD : uint32_t(std::toupper(static_cast<unsigned char>(ch)));
        win_key_input(WIN_KEYDOWN, key, uint8_t(ch));
        win_key_input(WIN_KEYUP, key, 0);
        h->pump();
    }
    ui_string typed{};
    ASSERT_EQ(uiplgi(h->t, V(5), -1, &typed), 0);
    EXPECT_EQ(std::string(typed.text ? typed.text : "", typed.text ? size_t(typed.length) : 0), "audit_t");
    uizutStringFreeClient(h->t, &typed);
    deutg_request g{};
    g.mask = 0x80;
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    EXPECT_EQ(g.modified, 1);
    check(V(10), true);
    ui_event changed{};
    changed.word[0] = UIEV_CHECKBOX_CHANGED;
    changed.word[1] = reinterpret_cast<uintptr_t>(V(10));
    uivrce(h->t, V(10), &changed);
    body(w, "BEGIN RETURN NEW; END;");
    const std::string text = statement(w);
    EXPECT_EQ(text.rfind("CREATE OR REPLACE TRIGGER audit_t BEFORE INSERT ON ", 0), 0u) << text;
    if (!pg()) {
        win_script_dialog_answer(2);  // closed without applying
        EXPECT_EQ(deutgclose(h->t, w), 0u);
        return;
    }
    ASSERT_EQ(deutgaccept(h->t, w), 0u) << std::hex << caxercode(h->c);
    EXPECT_EQ(tool("select tgname from pg_trigger where not tgisinternal order by 1"),
              (std::vector<std::string>{"audit_t"}));
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    EXPECT_EQ(g.modified, 0);
}

TEST_P(DatabaseEditors, DroppingATriggerRemovesItFromTheDatabase)
{
    outside(kTable);
    if (pg()) {
        outside("CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
        outside("CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION keep_row()");
    } else {
        outside("CREATE TRIGGER trg BEFORE INSERT ON t BEGIN SELECT 1; END");
    }
    // The triggers as the database's own tool lists them (psql's \d t reads pg_trigger).
    auto triggers = [&] {
        return pg() ? tool("select tgname from pg_trigger where not tgisinternal")
                    : tool("select name from sqlite_master where type = 'trigger'");
    };
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    dep_db_trigger *tr = trigger(t, "TRG");
    ASSERT_NE(tr, nullptr);
    ui_window *w = trigger_editor(t, tr);
    ASSERT_NE(w, nullptr);
    win_script_dialog_answer(2);  // any answer but 1 keeps it
    ASSERT_EQ(deutgdrop(h->t, w), 0u);
    EXPECT_EQ(triggers(), (std::vector<std::string>{"trg"}));
    // The drop command names the trigger alone; the server's DROP TRIGGER also names its
    // table, which the database interface finds.
    win_script_dialog_answer(1);
    ASSERT_EQ(deutgdrop(h->t, w), 0u) << std::hex << caxercode(h->c);
    h->pump();
    EXPECT_TRUE(triggers().empty());
    // The model hears of it: the editor shows the table's empty trigger list.
    deutg_request g{};
    g.mask = 0x1;
    ASSERT_EQ(deutgget(h->t, w, &g), 0u);
    EXPECT_EQ(g.trigger, nullptr);
    EXPECT_EQ(h->items(deuwngview(h->t, w, 5)), (std::vector<std::string>{"(none)"}));
}

// A unit's messages as the model holds them: the split opens to 60 and 40 for them, closes to
// 100 and 0 without, and the first message puts the caret at its line and column.
TEST_P(DatabaseEditors, AStoredUnitsMessagesOpenTheSplitAndPlaceTheCaret)
{
    dep_owner *o = owner(user());
    ASSERT_NE(o, nullptr);
    depso_request make{};
    make.mask = 0x2 | 0x8;
    make.name = const_cast<char *>("DRAFT");
    make.kind = 0x30;
    dep_stored_unit *u = depsocreate(h->c, o, &make);
    ASSERT_NE(u, nullptr);
    depso_request lists{};
    lists.mask = 0x20 | 0x40;
    ASSERT_EQ(depsoget(h->c, u, &lists), 0u);
    for (const char *line : {"function draft return number is", "begin", "  retrun 1;", "end;"}) {
        const size_t n = std::strlen(line);
        auto *copy = static_cast<char *>(h->c->allocate(h->c, n + 1));
        std::memcpy(copy, line, n + 1);
        calpinsert(h->c, lists.source, calpnitems(h->c, lists.source), reinterpret_cast<uintptr_t>(copy));
    }
    depmg_request m{};
    m.mask = 0x4 | 0x8 | 0x10;
    m.line = 3;
    m.column = 3;
    m.text = const_cast<char *>("RETRUN is not a statement");
    dep_message *message = depmgcreate(h->c, &m);
    ASSERT_NE(message, nullptr);
    calpinsert(h->c, lists.messages, 0, reinterpret_cast<uintptr_t>(message));

    deusw_request r{};
    r.mask = 0x1;
    r.unit = u;
    ui_window *w = deuswopen(h->ui, &r);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(h->c);
    h->last = w;
    h->pump();
    auto shares = [&] {
        deusl_request q{};
        q.mask = 0x8;
        deuslget(h->t, deuwngview(h->t, w, 11), &q);
        return std::make_pair(int(q.first_extent), int(q.second_extent));
    };
    auto caret = [&] {
        ui_tedit_attrs a{};
        a.mask = 0x4;
        uiteg(h->t, deuwngview(h->t, w, 10), &a);
        return a.cursorpos;
    };
    EXPECT_EQ(shares(), std::make_pair(60, 40));
    EXPECT_EQ(caret(), int32_t(std::strlen("function draft return number is\nbegin\n  ")));
    EXPECT_EQ(h->label(deuwngview(h->t, w, 14)), "Not Stored");
    // The message pane's row of the message, clicked, shows the place again.
    ui_tedit_attrs home{};
    home.mask = 0x4;
    uites(h->t, deuwngview(h->t, w, 10), &home);
    EXPECT_EQ(deumgxyselectmsg(h->t, deuwngview(h->t, w, 12), 5, 1), 0u);
    EXPECT_EQ(caret(), 40);
    EXPECT_EQ(deumgnextmsg(h->t, deuwngview(h->t, w, 12)), 0x1928C302u);  // the only message

    calpclear(h->c, lists.messages);
    depmgdestroy(h->c, message);
    ASSERT_EQ(deuswrefresh(h->t, w), 0u);
    EXPECT_EQ(shares(), std::make_pair(100, 0));
    m.line = 1;
    m.column = 1;
    message = depmgcreate(h->c, &m);
    calpinsert(h->c, lists.messages, 0, reinterpret_cast<uintptr_t>(message));
    ASSERT_EQ(deuswrefresh(h->t, w), 0u);
    EXPECT_EQ(shares(), std::make_pair(60, 40));
    EXPECT_EQ(caret(), 0);
}

// The host ends its UI context while an editor holds edits and its question is cancelled: the
// window goes with the context all the same (it would otherwise outlive it and reach the freed
// context with its next event).
TEST_P(DatabaseEditors, TheUiContextTakesAlongAnEditorThatRefusedToClose)
{
    dep_owner *o = owner(user());
    ASSERT_NE(o, nullptr);
    depso_request make{};
    make.mask = 0x2 | 0x8;
    make.name = const_cast<char *>("DRAFT");
    make.kind = 0xC0;
    dep_stored_unit *u = depsocreate(h->c, o, &make);
    ASSERT_NE(u, nullptr);
    deusw_request r{};
    r.mask = 0x1;
    r.unit = u;
    ui_window *w = deuswopen(h->ui, &r);
    ASSERT_NE(w, nullptr);
    ui_view *source = deuwngview(h->t, w, 10);
    ui_string typed{const_cast<char *>("procedure draft is begin null; end;"), -1, 0};
    uitere(h->t, source, 0, 0, &typed);
    uiteno(h->t, source);
    h->pump();
    deusw_request g{};
    g.mask = 0x2;
    ASSERT_EQ(deuswget(h->t, w, &g), 0u);
    ASSERT_EQ(g.modified, 1);
    win_script_dialog_answer(3);  // "keep my edits"
    h.reset();
}

// The session lets its connection go: the trigger editor hears the session end and closes, the
// stored-unit editor closes as its owner node goes, and neither keeps a node of the model.
TEST_P(DatabaseEditors, DisconnectingClosesTheDatabaseEditors)
{
    outside(kTable);
    if (pg()) {
        outside("CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
        outside("CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION keep_row()");
    } else {
        outside("CREATE TRIGGER trg BEFORE INSERT ON t BEGIN SELECT 1; END");
    }
    dep_db_table *t = table("T");
    ASSERT_NE(t, nullptr);
    ui_window *triggers = trigger_editor(t, trigger(t, "TRG"));
    ASSERT_NE(triggers, nullptr);
    depso_request make{};
    make.mask = 0x2 | 0x8;
    make.name = const_cast<char *>("DRAFT");
    make.kind = 0xC0;
    dep_stored_unit *u = depsocreate(h->c, owner(user()), &make);
    ASSERT_NE(u, nullptr);
    deusw_request r{};
    r.mask = 0x1;
    r.unit = u;
    ui_window *stored = deuswopen(h->ui, &r);
    ASSERT_NE(stored, nullptr);
    h->pump();

    depcx_request off{};
    off.mask0 = 1u << 10;
    off.connection = nullptr;
    ASSERT_EQ(depcxset(h->host.model->session, &off), 0u);
    h->pump();
    deutg_request tg{};
    tg.mask = 0x1 | 0x2 | 0x20;
    ASSERT_EQ(deutgget(h->t, triggers, &tg), 0u);
    EXPECT_EQ(tg.shown, 0);
    EXPECT_EQ(tg.trigger, nullptr);
    EXPECT_EQ(tg.table, nullptr);
    deusw_request sw{};
    sw.mask = 0x1;
    ASSERT_EQ(deuswget(h->t, stored, &sw), 0u);
    EXPECT_EQ(sw.unit, nullptr);
}

TEST_P(DatabaseEditors, TheMenuCommandsOpenTheDatabaseEditors)
{
    for (uint16_t command : {uint16_t(24643), uint16_t(24644)}) {
        EXPECT_EQ(deumneventproc(h->c, h->ui, command, nullptr, 0), 0u) << command;
        h->pump();
    }
    int32_t position = 0;
    ui_window *stored = deucxwtraverse(h->ui, "deusw", 0, &position);
    position = 0;
    ui_window *triggers = deucxwtraverse(h->ui, "deutg", 0, &position);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(triggers, nullptr);
    // A second command reuses the editor that shows nothing.
    EXPECT_EQ(deumneventproc(h->c, h->ui, 24643, nullptr, 0), 0u);
    position = 0;
    deucxwtraverse(h->ui, "deusw", 0, &position);
    EXPECT_EQ(deucxwtraverse(h->ui, "deusw", 1, &position), nullptr);
}

}  // namespace

namespace {

// The stored program unit editor on the server that keeps stored units (SQLite keeps none).
class StoredUnitEditor : public DatabaseEditors {
protected:
    void SetUp() override
    {
        DatabaseEditors::SetUp();
        if (!HasFatalFailure()) {
            ASSERT_EQ(db.run("SET log_statement = 'all'"), 0) << db.error();
        }
    }
    ui_window *open_editor()
    {
        deusw_request r{};
        ui_window *w = deuswopen(h->ui, &r);
        h->last = w;
        h->pump();
        return w;
    }
    // Chooses the list's row showing `label`.
    bool pick(ui_view *list, const std::string &label)
    {
        const std::vector<std::string> rows = h->items(list);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == label) {
                h->choose(list, int32_t(i));
                return true;
            }
        return false;
    }
    // The statements of this test's database in the server's log, in order: those it ran and
    // those it refused (logged with their error), each with its continuation lines.
    std::vector<std::string> logged()
    {
        std::istringstream log(server_log());
        std::vector<std::string> out;
        const std::string mine = " " + pgdb_ + " [";
        bool continuing = false;
        for (std::string line; std::getline(log, line);) {
            if (!line.empty() && line[0] == '\t') {
                if (continuing)
                    out.back() += "\n" + line.substr(1);
                continue;
            }
            continuing = false;
            if (line.find(mine) == std::string::npos)
                continue;
            std::smatch m;
            if (!std::regex_search(line, m, std::regex("(LOG:  statement: |LOG:  execute [^:]*: |STATEMENT:  )")))
                continue;
            std::string text = m.suffix().str();
            std::string lower = text;
            for (char &ch : lower)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            // The dictionary's own statements and transaction steps are left out.
            if (lower.find("savepoint") != std::string::npos || lower.find("deallocate") != std::string::npos ||
                lower == "commit" || lower == "rollback" || lower.find("copy (") != std::string::npos)
                continue;
            out.push_back(text);
            continuing = true;
        }
        return out;
    }
    bool was_sent(const std::string &statement)
    {
        for (const std::string &s : logged())
            if (s == statement)
                return true;
        return false;
    }
    bool sent_containing(const std::string &part)
    {
        for (const std::string &s : logged())
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
};

INSTANTIATE_TEST_SUITE_P(Server, StoredUnitEditor, testing::Values(Kind::postgres), kind_name);

TEST_P(StoredUnitEditor, ListsTheOwnersAndAnOwnersFunctionsAsTheServerDoes)
{
    outside("CREATE FUNCTION add_one(n integer) RETURNS integer LANGUAGE plpgsql AS $$\nBEGIN\n  RETURN n + 1;\nEND;\n$$");
    outside("CREATE PROCEDURE log_it(msg varchar) LANGUAGE sql AS 'SELECT 1'");
    ui_window *w = open_editor();
    ASSERT_NE(w, nullptr);
    ui_view *owners = deuwngview(h->t, w, 7), *units = deuwngview(h->t, w, 9);
    ASSERT_TRUE(pick(owners, user()));
    // psql's \df names the user's functions and procedures.
    std::vector<std::string> theirs;
    for (const std::string &line : tool("\\\\df"))
        if (size_t bar = line.find('|'); bar != std::string::npos) {
            std::string name = line.substr(bar + 1, line.find('|', bar + 1) - bar - 1);
            for (char &ch : name)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            theirs.push_back(name);
        }
    EXPECT_EQ(theirs, (std::vector<std::string>{"ADD_ONE", "LOG_IT"}));
    EXPECT_EQ(h->items(units), (std::vector<std::string>{"ADD_ONE (Function)", "LOG_IT (Procedure)"}));

    // The unit's source is the server's, its heading in the dictionary's listing form.
    ASSERT_TRUE(pick(units, "ADD_ONE (Function)"));
    const std::string shown = [&] {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(h->t, deuwngview(h->t, w, 10), &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(h->t, &a);
        return s;
    }();
    EXPECT_EQ(shown, "function add_one(n in number) return number is\n\nBEGIN\n  RETURN n + 1;\nEND;\n");
    EXPECT_EQ(h->label(deuwngview(h->t, w, 13)), "Not Modified");
    EXPECT_EQ(h->label(deuwngview(h->t, w, 14)), "Stored and Valid");
    EXPECT_FALSE(h->enabled(deuwngview(h->t, w, 2)));  // Revert waits for an edit
    // A keystroke, as the text view reports it.
    ui_view *source = deuwngview(h->t, w, 10);
    ui_string space{const_cast<char *>(" "), -1, 0};
    uitere(h->t, source, 0, 0, &space);
    uiteno(h->t, source);
    h->pump();
    EXPECT_EQ(h->label(deuwngview(h->t, w, 13)), "Modified");
    EXPECT_TRUE(h->enabled(deuwngview(h->t, w, 2)));
    // Leaving the edited unit asks; cancel keeps the unit, its text and the selection.
    win_script_dialog_answer(3);
    ASSERT_TRUE(pick(units, "LOG_IT (Procedure)"));
    deusw_request g{};
    g.mask = 0x1 | 0x2;
    ASSERT_EQ(deuswget(h->t, w, &g), 0u);
    EXPECT_EQ(g.modified, 1);
    ui_poplist_attrs shown_row{};
    shown_row.mask = 0x2;
    uiplg(h->t, units, &shown_row);
    EXPECT_EQ(shown_row.valueindex, 0);
    // The closing UI context discards the changes.
    win_script_dialog_answer(2);
}

TEST_P(StoredUnitEditor, StoreSendsTheStatementHeadAndTheTextAndAnIncompleteTextNothing)
{
    ui_window *w = open_editor();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pick(deuwngview(h->t, w, 7), user()));
    ui_view *source = deuwngview(h->t, w, 10);
    auto set_text = [&](const std::string &text) {
        ui_tedit_attrs a{};
        a.mask = 0x20 | 0x8;
        a.editable = 1;
        a.value = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        uites(h->t, source, &a);
    };
    // A text that ends inside a statement is not sent.
    set_text("function half(n integer) return integer is\nbegin\n  return n / 2;\n");
    EXPECT_EQ(deuswsave(h->t, w), DEUSW_ERR_INCOMPLETE);
    caxerclear(h->c);
    EXPECT_FALSE(sent_containing("half"));

    // A new procedure: the server has it afterwards, and the editor shows it as stored.
    const std::string text = "procedure hello is\nbegin\n  null;\nend;";
    set_text(text);
    ASSERT_EQ(h->press(w, 1), 0u);
    EXPECT_TRUE(h->reported.empty()) << std::hex << (h->reported.empty() ? 0 : h->reported[0]);
    EXPECT_EQ(tool("select count(*) from pg_proc where proname = 'hello' and prokind = 'p'"),
              (std::vector<std::string>{"1"}));
    deusw_request g{};
    g.mask = 0x1 | 0x2;
    ASSERT_EQ(deuswget(h->t, w, &g), 0u);
    ASSERT_NE(g.unit, nullptr);
    EXPECT_EQ(g.modified, 0);
    EXPECT_EQ(h->items(deuwngview(h->t, w, 9)), (std::vector<std::string>{"HELLO (Procedure)"}));
    EXPECT_EQ(h->label(deuwngview(h->t, w, 14)), "Stored and Valid");

    // Chosen another owner, a text that names none is sent as that owner's, exactly as the
    // statement head and the text (the server, which has no such schema, refuses it).
    const std::string role = "other_" + pgdb_.substr(pgdb_.size() - 4);
    std::string upper = role;
    for (char &ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    admin("DROP ROLE IF EXISTS " + role);
    admin("CREATE ROLE " + role);
    ASSERT_EQ(depdbaddowner(h->c, objects, upper.c_str()), 0u);
    ASSERT_EQ(deuswrefresh(h->t, w), 0u);  // the owner list is read again
    ASSERT_TRUE(pick(deuwngview(h->t, w, 7), upper)) << testing::PrintToString(h->items(deuwngview(h->t, w, 7)));
    set_text(text);
    deuswsave(h->t, w);
    caxerclear(h->c);
    EXPECT_TRUE(was_sent("create or replace \nprocedure " + upper + ".hello is\nbegin\n  null;\nend;"))
        << testing::PrintToString(logged());
    admin("DROP ROLE " + role);
}

TEST_P(StoredUnitEditor, DropRunsNothingForANeverStoredUnitAndQualifiesAndQuotesNames)
{
    dep_owner *mine = owner(user());
    ASSERT_NE(mine, nullptr);
    depso_request fresh{};
    fresh.mask = 0x2 | 0x8;
    fresh.name = const_cast<char *>("DRAFT");
    fresh.kind = 0x30;
    dep_stored_unit *draft = depsocreate(h->c, mine, &fresh);
    ASSERT_NE(draft, nullptr);
    win_script_dialog_answer(1);
    ASSERT_EQ(deuswpdrop(h->ui, draft), 0u);
    EXPECT_EQ(depsofind(h->c, mine, "DRAFT", 0x30), nullptr);
    EXPECT_FALSE(sent_containing("DRAFT"));

    // Another owner's unit is qualified by its owner; names that are no plain identifiers go
    // in double quotes; a package specification is dropped as the package.
    const std::string role = "Other " + pgdb_.substr(pgdb_.size() - 4);
    std::string upper = role;
    for (char &ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    admin("DROP ROLE IF EXISTS \"" + role + "\"");
    admin("CREATE ROLE \"" + role + "\"");
    ASSERT_EQ(depdbaddowner(h->c, objects, upper.c_str()), 0u);
    dep_owner *other = owner(upper);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char *name;
        uint32_t kind;
        dep_owner *owner;
        std::string line;
    } cases[] = {
        {"ADD_ONE", 0x30, mine, "drop Function ADD_ONE"},
        {"Mixed Case", 0xC0, other, "drop Procedure \"" + upper + "\".\"Mixed Case\""},
        {"TOOLS", 0x4, other, "drop Package \"" + upper + "\".TOOLS"},
    };
    for (const Case &k : cases) {
        depso_request r{};
        r.mask = 0x2 | 0x8 | 0x10;
        r.name = const_cast<char *>(k.name);
        r.kind = k.kind;
        r.status = 1;
        dep_stored_unit *u = depsocreate(h->c, k.owner, &r);
        ASSERT_NE(u, nullptr) << k.name;
        win_script_dialog_answer(1);
        const uint32_t dropped = deuswpdrop(h->ui, u);
        EXPECT_NE(dropped, 0u);  // the server has no such unit
        caxerclear(h->c);
        EXPECT_TRUE(was_sent(k.line)) << k.line << "\n" << testing::PrintToString(logged());
    }
    admin("DROP ROLE \"" + role + "\"");
}

TEST_P(StoredUnitEditor, AFunctionStoredBackUnchangedKeepsItsDefinitionAndAnEditedBodyChangesIt)
{
    outside("CREATE FUNCTION add_one(n integer) RETURNS integer LANGUAGE plpgsql AS $$\nBEGIN\n  RETURN n + 1;\nEND;\n$$");
    const std::vector<std::string> before = tool("\\\\sf add_one");
    ASSERT_FALSE(before.empty());
    ui_window *w = open_editor();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pick(deuwngview(h->t, w, 7), user()));
    ASSERT_TRUE(pick(deuwngview(h->t, w, 9), "ADD_ONE (Function)"));
    // Store as the button does, the text as the server listed it.
    ASSERT_EQ(h->press(w, 1), 0u);
    EXPECT_TRUE(h->reported.empty()) << std::hex << (h->reported.empty() ? 0 : h->reported[0]);
    EXPECT_EQ(tool("\\\\sf add_one"), before);
    // What reached the server is its own statement for the function.
    EXPECT_TRUE(sent_containing("CREATE OR REPLACE FUNCTION public.add_one(n integer)")) << testing::PrintToString(logged());

    // The body edited: the server's function now adds two, its heading as it was.
    ui_view *source = deuwngview(h->t, w, 10);
    ui_tedit_attrs a{};
    a.mask = 0x20;
    uiteg(h->t, source, &a);
    std::string text(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
    uitef(h->t, &a);
    const size_t one = text.find("n + 1");
    ASSERT_NE(one, std::string::npos) << text;
    ui_string two{const_cast<char *>("n + 2"), -1, 0};
    uitere(h->t, source, int32_t(one), int32_t(one + 5), &two);
    uiteno(h->t, source);
    h->pump();
    ASSERT_EQ(h->press(w, 1), 0u);
    EXPECT_TRUE(h->reported.empty()) << std::hex << (h->reported.empty() ? 0 : h->reported[0]);
    std::vector<std::string> after = tool("\\\\sf add_one");
    std::vector<std::string> wanted = before;
    for (std::string &line : wanted)
        if (size_t at = line.find("n + 1"); at != std::string::npos)
            line.replace(at, 5, "n + 2");
    EXPECT_EQ(after, wanted);
    EXPECT_EQ(tool("select add_one(40)"), (std::vector<std::string>{"42"}));
    EXPECT_EQ(h->label(deuwngview(h->t, w, 13)), "Not Modified");
}


// A text the server refuses for its body is stored with errors, as on the server kind: the
// editor's message pane shows the server's message at its line and column of the text, the
// split opens 60/40 and the caret goes there; the text stored without fault clears them.
TEST_P(StoredUnitEditor, ATextTheServerRefusesShowsItsMessageAtItsLineAndColumn)
{
    ui_window *w = open_editor();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pick(deuwngview(h->t, w, 7), user()));
    ui_view *source = deuwngview(h->t, w, 10);
    auto set_text = [&](const std::string &text) {
        ui_tedit_attrs a{};
        a.mask = 0x20 | 0x8;
        a.editable = 1;
        a.value = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        uites(h->t, source, &a);
        uiteno(h->t, source);
        h->pump();
    };
    struct Shown {
        int32_t line, column;
        std::string text;
    };
    auto messages = [&] {
        deumg_request q{};
        q.mask = 0x2;
        deumgget(h->t, deuwngview(h->t, w, 12), &q);
        std::vector<Shown> out;
        for (int32_t i = 0; q.messages && i < calpnitems(h->c, q.messages); ++i) {
            depmg_request m{};
            m.mask = 0x4 | 0x8 | 0x10;
            depmgget(h->c, reinterpret_cast<dep_message *>(calpitem(h->c, q.messages, i)), &m);
            out.push_back({m.line, m.column, m.text ? m.text : ""});
            if (m.text)
                h->c->free(h->c, m.text);
        }
        return out;
    };
    auto shares = [&] {
        deusl_request q{};
        q.mask = 0x8;
        deuslget(h->t, deuwngview(h->t, w, 11), &q);
        return std::make_pair(int(q.first_extent), int(q.second_extent));
    };
    auto caret = [&] {
        ui_tedit_attrs a{};
        a.mask = 0x4;
        uiteg(h->t, source, &a);
        return a.cursorpos;
    };
    // A new function (its declarations written behind a DECLARE) and then one the server
    // lists (its heading line, then the body), each with "retrun" on the fourth line of the
    // text; columns count characters ("Grüße" before it on the line).
    struct Case {
        const char *what, *text;
        int32_t line, column;
    } cases[] = {
        {"new", "function broken return number is\nx varchar(10); /* Grüße */\nbegin\n  retrun 1;\nend;", 4, 3},
        {"listed", "function add_one(n in number) return number is\n\nBEGIN\n  /* Grüße */ retrun n + 1;\nEND;\n", 4, 15},
    };
    outside("CREATE FUNCTION add_one(n integer) RETURNS integer LANGUAGE plpgsql AS $$\nBEGIN\n  RETURN n + 1;\nEND;\n$$");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        set_text(k.text);
        ASSERT_EQ(h->press(w, 1), 0u);
        EXPECT_TRUE(h->reported.empty()) << std::hex << (h->reported.empty() ? 0 : h->reported[0]);
        h->reported.clear();
        h->pump();
        const std::vector<Shown> shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].line, k.line);
        EXPECT_EQ(shown[0].column, k.column);
        EXPECT_NE(shown[0].text.find("syntax error at or near \"retrun\""), std::string::npos) << shown[0].text;
        EXPECT_EQ(shares(), std::make_pair(60, 40));
        // The caret stands at the line and column given.
        std::string text = k.text;
        size_t at = 0;
        for (int32_t l = 1; l < k.line; ++l)
            at = text.find('\n', at) + 1;
        int32_t chars = 0;
        for (size_t i = 0; i < at; ++i)
            chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        EXPECT_EQ(caret(), chars + k.column - 1) << [&] {
            ui_tedit_attrs a{};
            a.mask = 0x20;
            uiteg(h->t, source, &a);
            std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
            uitef(h->t, &a);
            return s;
        }();
        EXPECT_EQ(h->label(deuwngview(h->t, w, 14)), "Stored with Errors");
    }
    // What the server's dictionary shows of it, read by psql.
    EXPECT_EQ(tool("select count(*) from pg_proc where proname = 'broken'"), (std::vector<std::string>{"1"}));
    // Stored again without the fault: no message, the split closed, the unit valid.
    set_text("function add_one(n in number) return number is\n\nBEGIN\n  RETURN n + 2;\nEND;\n");
    ASSERT_EQ(h->press(w, 1), 0u);
    h->pump();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(shares(), std::make_pair(100, 0));
    EXPECT_EQ(h->label(deuwngview(h->t, w, 14)), "Stored and Valid");
    EXPECT_EQ(tool("select add_one(40)"), (std::vector<std::string>{"42"}));
    EXPECT_EQ(deuswclose(h->t, w), 0u);
}

}  // namespace
