// The database picture below an owner: stored program units, tables, views, columns and
// triggers read from the data dictionary of SQLite and PostgreSQL, cached, declared stale and
// merged; what the picture holds is checked against the databases' own command-line tools.
#include "db_fixture.h"
#include "host_session.h"
#include "model_internal.h"
#include "run_command.h"
#include "ut_context.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Counts the events an observer list hands over, by event bit.
struct Events {
    // The bits of all calls so far are joined here, while count rises by one per call even when a
    // call carries several bits. Neither is reset, so a test uses a separate Events for each
    // observer list.
    uint32_t seen = 0;
    int count = 0;
    static uint32_t note(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
    {
        // The client word is the address that watch registered, so an Events must stay where it is
        // for as long as the list may still call.
        auto *e = reinterpret_cast<Events *>(client);
        e->seen |= events;
        ++e->count;
        return 0;
    }
    // The default mask lets the low sixteen event bits through. The object's address serves both
    // as the key of the entry and as the client word that note turns back into the object.
    void watch(ca_context *c, ca_list *observers, uint32_t mask = 0xFFFFu)
    {
        caob_attributes a{};
        a.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        a.event_mask = mask;
        a.callback = note;
        a.key = reinterpret_cast<uintptr_t>(this);
        a.client = reinterpret_cast<uintptr_t>(this);
        ASSERT_EQ(caobappend(c, observers, &a), 0u);
    }
};

// The picture under test reads through db, while outside() and tool() go through connections of
// their own. A test can therefore change the database without the picture being told, and can
// compare what the picture holds with an independent reading.
class DatabasePicture : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
    }
    bool pg() const { return GetParam() == Kind::postgres; }
    // A statement run by the database's own client, outside the session.
    void outside(const std::string &sql)
    {
        // On this path the statement stands between double quotes on a command line, so it must
        // not contain double quotes itself. The exit status is what shows a failed statement.
        if (!pg()) {
            int status = 0;
            run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"" + sql + "\"", &status);
            EXPECT_EQ(status, 0) << sql;
            return;
        }
        // The text reaches the server through libpq as it is. On a command line, the $$ around a
        // function body would be replaced inside double quotes by the shell's process number.
        PGconn *c = PQconnectdb((base_ + " dbname=" + pgdb_).c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult *r = PQexec(c, sql.c_str());
        // PGRES_COMMAND_OK is the result of a statement that returns no rows. A SELECT sent
        // through here would fail the check even if it ran well.
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }
    // The lines the database's own command-line tool prints for `command`.
    std::vector<std::string> tool(const std::string &command)
    {
        // With -A and -t psql prints bare values without headings or padding, so a line can be
        // compared with a name directly. A value that contains line breaks comes back as several
        // lines, which the comparisons of function bodies rely on.
        const std::string out =
            pg() ? run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + command + "\"")
                 : run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"" + command + "\"");
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // A session that connects as the interpreter's connect command does.
    // The utility context of the store that names the connected user, outliving the session.
    struct StoreContext {
        ut_context *ut = utcnc();
        ~StoreContext() { utcnd(ut); }
    };
    // The order of the bases matters: they are destroyed in reverse, so HostSession ends while the
    // utility context still exists. Swapped, the session would end with rem_context pointing at a
    // destroyed context.
    struct Connected : StoreContext, HostSession {
        explicit Connected(upi_logon_area *lda) : HostSession(nullptr, false)
        {
            // The utility context is put in place before the connection is handed over, and the
            // test of ZQN_DE keeps the same order.
            context->rem_context = ut;
            depcx_request r{};
            r.mask0 = 1u << 10;
            r.connection = lda;
            EXPECT_EQ(depcxset(session, &r), 0u);
        }
    };
    // Brings the connection's list of owners up to date before searching it. The result is null if
    // the session has no connection object, if the sync fails or if the owner is not found, so
    // callers check it before use.
    static dep_owner *owner(HostSession &h, const std::string &name)
    {
        auto *objects = static_cast<dep_connection_object *>(dep_cx(h.session)->connection_object);
        EXPECT_NE(objects, nullptr);
        if (!objects || depdbosync(h.context, objects))
            return nullptr;
        return depowfind(h.context, objects, name.c_str());
    }
    // Names come out in list order, so comparing the result with a fixed vector also checks how
    // the list is sorted.
    static std::vector<std::string> names(ca_context *c, ca_list *l, std::string (*name)(ca_context *, uintptr_t))
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < calpnitems(c, l); ++i)
            out.push_back(name(c, calpitem(c, l, i)));
        return out;
    }
    static std::string unit_name(ca_context *c, uintptr_t u)
    {
        // The caller supplies the buffer and its size in the request. It starts out empty and the
        // status is not looked at, so a failed read shows up as an empty name in the comparison.
        char text[64] = "";
        depso_request r{};
        r.mask = 0x2 | 0x4;
        r.name = text;
        r.name_length = sizeof text;
        depsoget(c, reinterpret_cast<dep_stored_unit *>(u), &r);
        return text;
    }
    static std::string table_name(ca_context *c, uintptr_t t)
    {
        char text[64] = "";
        depta_request r{};
        r.mask = 0x2 | 0x4;
        r.name = text;
        r.name_length = sizeof text;
        deptaget(c, reinterpret_cast<dep_db_table *>(t), &r);
        return text;
    }
    static std::string view_name(ca_context *c, uintptr_t v)
    {
        char text[64] = "";
        depvw_request r{};
        r.mask = 0x2 | 0x4;
        r.name = text;
        r.name_length = sizeof text;
        depvwget(c, reinterpret_cast<dep_db_view *>(v), &r);
        return text;
    }
    static std::string column_label(ca_context *c, uintptr_t col)
    {
        // The label joins name and type, as in EMPNO (NUMBER), so one comparison checks both.
        char text[300] = "";
        depco_request r{};
        r.mask = 0x10 | 0x20;
        r.label = text;
        r.label_length = sizeof text;
        depcoget(c, reinterpret_cast<dep_db_column *>(col), &r);
        return text;
    }
    static std::string display(ca_context *c, dep_stored_unit *u)
    {
        char text[256] = "";
        depso_request r{};
        r.mask = 0x400 | 0x800;
        r.display = text;
        r.display_length = sizeof text;
        EXPECT_EQ(depsoget(c, u, &r), 0u);
        return text;
    }
};

// The function is named in lower case and the picture lists it as ADD_ONE. The line breaks count:
// the body starts right after the opening $$, so its first line is empty.
const char *kAddOne = "CREATE FUNCTION add_one(n integer) RETURNS integer LANGUAGE plpgsql AS $$\n"
                      "BEGIN\n"
                      "  RETURN n + 1;\n"
                      "END;\n"
                      "$$";

// On SQLite the test ends once the list of units is seen to be empty. On PostgreSQL it follows one
// list through a first read, a sync that changes nothing, an invalidation and the merge after it.
TEST_P(DatabasePicture, StoredUnitsAreReadOnceKeptAndMergedAfterInvalidation)
{
    if (pg())
        outside(kAddOne);
    // Declared before the session, which announces its last events as it ends.
    Events owner_events, unit_events, draft_events;
    Connected h(&db.lda);
    dep_owner *o = owner(h, user());
    ASSERT_NE(o, nullptr) << h.stack();
    depow_request q{};
    q.mask = 0x4 | 0x20;
    ASSERT_EQ(depowget(h.context, o, &q), 0u) << h.stack();
    if (!pg()) {
        // SQLite keeps no stored program units.
        EXPECT_EQ(calpnitems(h.context, q.units), 0);
        return;
    }
    EXPECT_EQ(names(h.context, q.units, unit_name), (std::vector<std::string>{"ADD_ONE"}));
    // The kind asked for need not equal the kind of the unit: 0x20 finds a unit that reports 0x30.
    // Further down, 0x30 does not find LOG_IT, which is found under 0xC0; those two values have no
    // bit in common.
    dep_stored_unit *u = depsofind(h.context, o, "ADD_ONE", 0x20);
    ASSERT_NE(u, nullptr);

    depso_request r{};
    r.mask = 0x8 | 0x10 | 0x20 | 0x200;
    ASSERT_EQ(depsoget(h.context, u, &r), 0u) << h.stack();
    EXPECT_EQ(r.kind, 0x30u);
    // A unit read from the database has status 1, while one made in the session starts with status
    // 0.
    EXPECT_EQ(r.status, 1u);
    // The source lines after the heading are the body as the server keeps it.
    std::vector<std::string> lines;
    for (int32_t i = 0; i < calpnitems(h.context, r.source); ++i)
        lines.push_back(reinterpret_cast<const char *>(calpitem(h.context, r.source, i)));
    ASSERT_FALSE(lines.empty());
    // The heading is not text the server stores. It is put together in the session's own language,
    // so the integer of the CREATE statement appears as number.
    EXPECT_EQ(lines[0], "function add_one(n in number) return number is");
    // The stored body includes the line breaks next to both $$, so psql's answer splits into an
    // empty line, three lines of code and another empty line. With the heading the source has six
    // lines.
    std::vector<std::string> body = tool("SELECT prosrc FROM pg_proc WHERE proname = 'add_one'");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), body);
    EXPECT_EQ(display(h.context, u), "ADD_ONE (Function)");

    owner_events.watch(h.context, q.observers);
    unit_events.watch(h.context, r.observers);

    // Cached: a function made and the first dropped outside do not show until invalidation.
    outside("CREATE PROCEDURE log_it(msg varchar) LANGUAGE sql AS 'SELECT 1'");
    outside("DROP FUNCTION add_one(integer)");
    ASSERT_EQ(depowssync(h.context, o), 0u);
    EXPECT_EQ(names(h.context, q.units, unit_name), (std::vector<std::string>{"ADD_ONE"}));
    // A sync of a list that is not stale announces nothing, so a count above zero would mean that
    // the list had been read and merged again.
    EXPECT_EQ(owner_events.count, 0);

    // A unit made here and not yet in the database (status 0) outlives the merge.
    depso_request fresh{};
    fresh.mask = 0x2 | 0x8;
    fresh.name = const_cast<char *>("DRAFT");
    fresh.kind = 0x4;
    dep_stored_unit *draft = depsocreate(h.context, o, &fresh);
    ASSERT_NE(draft, nullptr) << h.stack();
    EXPECT_EQ(depsocreate(h.context, o, &fresh), nullptr);  // the same name and kind again
    // The refused duplicate leaves its error on the stack. Clearing it keeps that error out of the
    // stack text printed by later checks.
    caxerclear(h.context);

    // Invalidation only marks the list and announces that with bit 2. The next depowget does the
    // reading and merging.
    ASSERT_EQ(depowsoinvalidate(h.context, o), 0u);
    EXPECT_TRUE(owner_events.seen & 2);
    q.mask = 0x4;
    ASSERT_EQ(depowget(h.context, o, &q), 0u) << h.stack();
    // The merge treats three units in three ways: DRAFT stays although the dictionary does not
    // know it, LOG_IT is added, and ADD_ONE, which came from the database and is no longer there,
    // is removed. From here on u points at a unit that is gone and must not be used.
    EXPECT_EQ(names(h.context, q.units, unit_name), (std::vector<std::string>{"DRAFT", "LOG_IT"}));
    EXPECT_TRUE(owner_events.seen & 16);   // LOG_IT added
    EXPECT_TRUE(owner_events.seen & 128);  // the list changed
    EXPECT_EQ(depsofind(h.context, o, "ADD_ONE", 0x30), nullptr);
    EXPECT_TRUE(unit_events.seen & 1);  // the dropped unit told its observers before it went
    EXPECT_EQ(depsofind(h.context, o, "LOG_IT", 0xC0) != nullptr, true);
    EXPECT_EQ(depsofind(h.context, o, "LOG_IT", 0x30), nullptr);
    // The star marks a unit that is not in the database as valid: DRAFT has status 0 and gets one,
    // whereas ADD_ONE with status 1 was shown without.
    EXPECT_EQ(display(h.context, draft), "DRAFT* (Package Spec)");

    // One unit asked of the dictionary by owner, name and kind: the node already there.
    dep_stored_unit *asked = nullptr;
    ASSERT_EQ(deddegprogunit(h.context, h.session, "QUENDAL", "LOG_IT", 0xC0, &asked), 0u) << h.stack();
    EXPECT_EQ(asked, depsofind(h.context, o, "LOG_IT", 0xC0));
    // At this point asked still holds the node of the first call. Null afterwards shows that the
    // call writes its result even when nothing is found, and that an absent unit is no error.
    ASSERT_EQ(deddegprogunit(h.context, h.session, "QUENDAL", "LOG_IT", 0x30, &asked), 0u) << h.stack();
    EXPECT_EQ(asked, nullptr);

    // A status change is the same node, announced.
    depso_request d{};
    d.mask = 0x200;
    ASSERT_EQ(depsoget(h.context, draft, &d), 0u);
    draft_events.watch(h.context, d.observers);
    d.mask = 0x10;
    d.status = 2;
    ASSERT_EQ(depsoset(h.context, draft, &d), 0u);
    // Exactly bit 4, and no other, stands for the change of status.
    EXPECT_EQ(draft_events.seen, 4u);
    // Setting the status it already has succeeds without telling the observers, so the count stays
    // at 1.
    EXPECT_EQ(depsoset(h.context, draft, &d), 0u);
    EXPECT_EQ(draft_events.count, 1);
}

TEST_P(DatabasePicture, TheSourceOfAUnitNotInTheDatabaseRunsNoQuery)
{
    Connected h(&db.lda);
    // The owner has to be looked up while the connection still works, because owner() syncs the
    // list of owners first.
    dep_owner *o = owner(h, user());
    ASSERT_NE(o, nullptr) << h.stack();
    depso_request fresh{};
    fresh.mask = 0x2 | 0x8;
    fresh.name = const_cast<char *>("NEW_ONE");
    fresh.kind = 0x30;
    dep_stored_unit *u = depsocreate(h.context, o, &fresh);
    ASSERT_NE(u, nullptr) << h.stack();
    // With the connection gone any query would fail; status 0 asks none.
    ASSERT_EQ(upilof(&db.lda), 0);
    depso_request r{};
    r.mask = 0x10 | 0x20 | 0x40;
    // Success with the connection gone is the proof: the source and the messages come back as
    // empty lists, not as an error.
    ASSERT_EQ(depsoget(h.context, u, &r), 0u) << h.stack();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(calpnitems(h.context, r.source), 0);
    EXPECT_EQ(calpnitems(h.context, r.messages), 0);
}

TEST_P(DatabasePicture, TablesViewsAndColumnsAreThoseTheDatabaseToolLists)
{
    outside("CREATE TABLE emp (empno INTEGER, ename VARCHAR(10), hired DATE)");
    outside("CREATE TABLE dept (deptno INTEGER, dname VARCHAR(14))");
    outside("CREATE VIEW emp_names AS SELECT ename FROM emp");
    Events emp_events;   // before the session, which announces its last events as it ends
    Connected h(&db.lda);
    dep_owner *o = owner(h, user());
    ASSERT_NE(o, nullptr) << h.stack();
    depow_request q{};
    q.mask = 0x10 | 0x100;
    ASSERT_EQ(depowget(h.context, o, &q), 0u) << h.stack();

    // The picture holds names in upper case, so the tool's names are raised with upper() and
    // sorted the same way.
    std::vector<std::string> tables =
        pg() ? tool("SELECT upper(tablename) FROM pg_tables WHERE schemaname = 'public' ORDER BY 1")
             : tool("SELECT upper(name) FROM sqlite_schema WHERE type = 'table' ORDER BY 1");
    EXPECT_EQ(names(h.context, q.tables, table_name), tables);
    // The fixed names guard the comparison above, which would also pass if both sides were empty.
    EXPECT_EQ(names(h.context, q.tables, table_name), (std::vector<std::string>{"DEPT", "EMP"}));
    EXPECT_EQ(names(h.context, q.views, view_name), (std::vector<std::string>{"EMP_NAMES"}));

    dep_db_table *emp = deptafind(h.context, o, "EMP");
    ASSERT_NE(emp, nullptr);
    depta_request t{};
    t.mask = 0x08 | 0x80;
    ASSERT_EQ(deptaget(h.context, emp, &t), 0u) << h.stack();
    EXPECT_EQ(std::string(t.qualified), user() + ".EMP");
    // The qualified name is a separate allocation that the caller has to free. The lists in the
    // same request belong to the table and are not freed.
    dep_free(h.context, t.qualified);
    std::vector<std::string> columns =
        pg() ? tool("SELECT upper(column_name) FROM information_schema.columns WHERE table_name = 'emp' ORDER BY 1")
             : tool("SELECT upper(name) FROM pragma_table_info('emp') ORDER BY 1");
    std::vector<std::string> labels = names(h.context, t.columns, column_label);
    // The tool lists bare names and the labels carry types too, so only the numbers of columns are
    // compared here; the fixed labels below check names and types.
    ASSERT_EQ(labels.size(), columns.size());
    EXPECT_EQ(labels, (std::vector<std::string>{"EMPNO (NUMBER)", "ENAME (VARCHAR2)", "HIRED (DATE)"}));

    dep_db_view *v = depvwfind(h.context, o, "EMP_NAMES");
    ASSERT_NE(v, nullptr);
    depvw_request w{};
    w.mask = 0x08;
    ASSERT_EQ(depvwget(h.context, v, &w), 0u) << h.stack();
    EXPECT_EQ(names(h.context, w.columns, column_label), (std::vector<std::string>{"ENAME (VARCHAR2)"}));

    // Dropped outside: gone after invalidation and the next read; the kept table is the same node.
    depta_request ob{};
    ob.mask = 0x20;
    deptaget(h.context, emp, &ob);
    emp_events.watch(h.context, ob.observers);
    outside("DROP TABLE dept");
    outside("ALTER TABLE emp ADD COLUMN bonus INTEGER");
    ASSERT_EQ(depowtbinvalidate(h.context, o), 0u);
    // Declaring the list of tables stale reaches down to a table already in it. The comparison is
    // exact, so no other event may have been sent by this point.
    EXPECT_EQ(emp_events.seen, 2u | 4u);  // triggers and columns declared stale
    ASSERT_EQ(depowget(h.context, o, &q), 0u) << h.stack();
    EXPECT_EQ(names(h.context, q.tables, table_name), (std::vector<std::string>{"EMP"}));
    // The merge keeps the node of a table that still exists, so pointers to it and observers on it
    // stay good across a reread. Only DEPT loses its node.
    EXPECT_EQ(deptafind(h.context, o, "EMP"), emp);
    // The bit for the qualified name is left out this time, so no new text is allocated that would
    // have to be freed.
    t.mask = 0x08;
    ASSERT_EQ(deptaget(h.context, emp, &t), 0u);
    // BONUS was added to the table last but stands first, because columns are listed by name and
    // not by their position in the table.
    EXPECT_EQ(names(h.context, t.columns, column_label),
              (std::vector<std::string>{"BONUS (NUMBER)", "EMPNO (NUMBER)", "ENAME (VARCHAR2)", "HIRED (DATE)"}));
    EXPECT_TRUE(emp_events.seen & 64);  // the column list changed

    // Columns made here take their sorted place: name first, then type, without case.
    for (auto [name, type] : {std::pair{"b", "VARCHAR2"}, {"B", "DATE"}, {"A", "NUMBER"}}) {
        depco_request c{};
        c.mask = 0x1;
        c.name = const_cast<char *>(name);
        c.type = const_cast<char *>(type);
        ASSERT_NE(depcocreate(h.context, emp, &c), nullptr);
    }
    EXPECT_EQ(names(h.context, t.columns, column_label),
              (std::vector<std::string>{"A (NUMBER)", "B (DATE)", "b (VARCHAR2)", "BONUS (NUMBER)", "EMPNO (NUMBER)",
                                        "ENAME (VARCHAR2)", "HIRED (DATE)"}));
    // The search ignores case as well, so b finds B; the type decides between the two columns of
    // that name.
    EXPECT_EQ(column_label(h.context, reinterpret_cast<uintptr_t>(depcotfind(h.context, emp, "b", "DATE"))),
              "B (DATE)");
}

TEST_P(DatabasePicture, TriggersShowTheirTimingEventsAndState)
{
    outside("CREATE TABLE emp (empno INTEGER, ename VARCHAR(10), sal INTEGER)");
    if (pg()) {
        // A PostgreSQL trigger calls a function, which therefore has to exist first, while a
        // SQLite trigger carries its statements itself.
        outside("CREATE FUNCTION emp_stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.sal := 0; RETURN NEW; "
                "END; $$");
        outside("CREATE TRIGGER emp_bi BEFORE INSERT OR UPDATE OF sal ON emp FOR EACH ROW EXECUTE FUNCTION "
                "emp_stamp()");
        outside("CREATE TRIGGER emp_ad AFTER DELETE ON emp FOR EACH STATEMENT EXECUTE FUNCTION emp_stamp()");
        // Disabling the trigger gives the test one that is in the database but not active, and it
        // is shown with a star.
        outside("ALTER TABLE emp DISABLE TRIGGER emp_ad");
    } else {
        // A SQLite trigger has a single event and fires for each row without saying so, hence the
        // different expected text below.
        outside("CREATE TRIGGER emp_bi BEFORE UPDATE OF sal ON emp BEGIN SELECT 1; END");
    }
    Connected h(&db.lda);
    dep_owner *o = owner(h, user());
    ASSERT_NE(o, nullptr) << h.stack();
    dep_db_table *emp = deptafind(h.context, o, "EMP");
    ASSERT_NE(emp, nullptr) << h.stack();
    depta_request t{};
    t.mask = 0x10;
    ASSERT_EQ(deptaget(h.context, emp, &t), 0u) << h.stack();
    std::vector<std::string> shown;
    for (int32_t i = 0; i < calpnitems(h.context, t.triggers); ++i) {
        char text[256] = "";
        deptr_request r{};
        r.mask = 0x100 | 0x200;
        r.display = text;
        r.display_length = sizeof text;
        ASSERT_EQ(deptrget(h.context, reinterpret_cast<dep_db_trigger *>(calpitem(h.context, t.triggers, i)), &r), 0u)
            << h.stack();
        shown.push_back(text);
    }
    if (pg())
        EXPECT_EQ(shown, (std::vector<std::string>{"EMP_AD* (after statement delete)",
                                                    "EMP_BI (before each row insert or update)"}));
    else
        EXPECT_EQ(shown, (std::vector<std::string>{"EMP_BI (before each row update)"}));

    dep_db_trigger *bi = deptrfind(h.context, emp, user().c_str(), "EMP_BI");
    ASSERT_NE(bi, nullptr);
    deptr_request r{};
    r.mask = 0x08 | 0x40 | 0x10 | 0x100000 | 0x40000 | 0x4000 | 0x10000;
    ASSERT_EQ(deptrget(h.context, bi, &r), 0u) << h.stack();
    // 5 is before each row; the trigger made further down has 1 and is shown as before statement.
    EXPECT_EQ(r.timing, 5);
    // Events add up as bits: insert is 1 and update is 2, so the PostgreSQL trigger has 3 and the
    // SQLite one has 2.
    EXPECT_EQ(r.events, pg() ? 3 : 2);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(std::string(r.texts[1]), "OLD");
    EXPECT_EQ(std::string(r.texts[2]), "NEW");
    EXPECT_NE(std::string(r.texts[3]).find(pg() ? "NEW.sal := 0" : "SELECT 1"), std::string::npos) << r.texts[3];
    // The texts are allocated for the caller, who frees them after the last comparison. The list
    // of columns is not freed here.
    for (char *text : r.texts)
        dep_free(h.context, text);
    ASSERT_EQ(calpnitems(h.context, r.columns), 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(calpitem(h.context, r.columns, 0)), "SAL");

    // Read twice, asked once: a trigger made outside shows only after invalidation.
    if (pg())
        outside("CREATE TRIGGER emp_ai AFTER INSERT ON emp FOR EACH ROW EXECUTE FUNCTION emp_stamp()");
    else
        outside("CREATE TRIGGER emp_ai AFTER INSERT ON emp BEGIN SELECT 1; END");
    ASSERT_EQ(deptatsync(h.context, emp), 0u);
    // The count is taken after the sync. Had that sync read the triggers again, emp_ai would
    // already be included and the expected increase by one would fail.
    const int32_t before = calpnitems(h.context, t.triggers);
    ASSERT_EQ(deptatginvalidate(h.context, emp), 0u);
    ASSERT_EQ(deptatsync(h.context, emp), 0u) << h.stack();
    // The list obtained at the start is still the table's own and shows the new trigger without
    // another deptaget: from 2 to 3 on PostgreSQL, from 1 to 2 on SQLite.
    EXPECT_EQ(calpnitems(h.context, t.triggers), before + 1);

    // A trigger of another owner on this table: shown qualified, with timing 1 and events 0
    // until the database says otherwise, and gone with its owner.
    auto *objects = static_cast<dep_connection_object *>(dep_cx(h.session)->connection_object);
    dep_owner *other = depowcreate(h.context, objects, "ZZ_AUDIT");
    ASSERT_NE(other, nullptr);
    deptr_request made{};
    made.mask = 0x02 | 0x20;
    made.owner = other;
    made.name = const_cast<char *>("WATCH");
    dep_db_trigger *watch = deptrcreate(h.context, emp, &made);
    ASSERT_NE(watch, nullptr) << h.stack();
    EXPECT_EQ(deptrcreate(h.context, emp, &made), nullptr);  // the same owner and name again
    caxerclear(h.context);
    char text[256] = "";
    deptr_request got{};
    got.mask = 0x08 | 0x40 | 0x100 | 0x200;
    got.display = text;
    got.display_length = sizeof text;
    ASSERT_EQ(deptrget(h.context, watch, &got), 0u) << h.stack();
    EXPECT_EQ(got.timing, 1);
    EXPECT_EQ(got.events, 0);
    // The owner is put in front because it is not the owner of the table; EMP_BI was shown without
    // one. Events 0 have no name and read as unknown.
    EXPECT_STREQ(text, "ZZ_AUDIT.WATCH* (before statement unknown)");
    EXPECT_EQ(deptrfind(h.context, emp, "ZZ_AUDIT", "WATCH"), watch);
    // Destroying an owner also removes its triggers from tables that belong to others. Afterwards
    // both other and watch point at nothing usable, so the check goes by name.
    ASSERT_EQ(depowdestroy(h.context, other), 0u);
    EXPECT_EQ(deptrfind(h.context, emp, "ZZ_AUDIT", "WATCH"), nullptr);
    EXPECT_EQ(calpnitems(h.context, t.triggers), before + 1);
}

// What ZQN_DE's callbacks were handed, one "tag:text" per row, and the context each came with.
std::vector<std::string> de_rows;
// Like de_rows this is shared by the callbacks below and overwritten on each accepted row, so it
// ends up with the context of the last one.
uintptr_t de_context = 0;
// Returning 0 accepts the row and lets the query go on. The tag in front keeps names, columns and
// units apart in the one list.
uint32_t de_name(ca_context *, dep_session *, uintptr_t data, const char *name)
{
    de_context = data;
    de_rows.push_back(std::string("n:") + name);
    return 0;
}
uint32_t de_names(ca_context *, dep_session *, uintptr_t data, const char *first, const char *second)
{
    de_context = data;
    de_rows.push_back(std::string("c:") + first + " " + second);
    return 0;
}
// A row reads like u:OWNER.ADD_ONE 48 1, with the kind in decimal: 48 is 0x30.
uint32_t de_unit(ca_context *, dep_session *, uintptr_t data, const char *owner, const char *name, uint32_t kind,
                 int32_t valid)
{
    de_context = data;
    de_rows.push_back(std::string("u:") + owner + "." + name + " " + std::to_string(kind) + " " + std::to_string(valid));
    return 0;
}
// Records nothing, so a refused row leaves no trace in de_rows and shows only through the
// exception it causes.
uint32_t de_refuse(ca_context *, dep_session *, uintptr_t, const char *) { return 1; }

// Quarro code calls ZQN_DE: its body runs the dictionary queries and hands each row to the
// host's callback, with the context unchanged; the rows are those the environment's own
// entries read, and the tables those the database's tool lists. GET_PROGUNIT makes the stored
// unit under its owner and PROGUNIT_SRCLINES fills its source as the server keeps it; a unit or
// table not there gives a null handle or "does not exist". A forged callback handle, or a
// callback that refuses its row, raises TOOL_ERROR in the calling code.
TEST_P(DatabasePicture, ZqnDeRunsTheDictionaryQueriesForQuarroCode)
{
    if (pg())
        outside(kAddOne);
    // The columns are declared b before a, so a listing in table order can be told from the sorted
    // one, which has A first.
    outside("CREATE TABLE zt (b VARCHAR(10), a INTEGER)");
    outside("CREATE TABLE zu (k INTEGER)");
    outside("CREATE VIEW zv AS SELECT a FROM zt");
    if (pg())
        outside("GRANT SELECT ON zt TO PUBLIC");
    // Connected as the interpreter's connect command does, with the compiler.
    StoreContext store;
    HostSession h(nullptr);
    h.context->rem_context = store.ut;
    depcx_request connect{};
    connect.mask0 = 1u << 10;
    connect.connection = &db.lda;
    ASSERT_EQ(depcxset(h.session, &connect), 0u);
    ASSERT_EQ(dedderegistericds(h.session), 0);
    // The owner itself is not needed here, but the call has read the list of owners into the
    // picture before the Quarro code asks for units under one.
    ASSERT_NE(owner(h, user()), nullptr) << h.stack();
    // Quarro code holds a callback as a number, which can be written into its source. The casts
    // drop the parameter types, so each handle must go to a procedure that passes matching
    // arguments: de_name for tables, views and grantees, de_names for columns and de_unit for
    // program units. Calling through the wrong type would be undefined.
    const std::string name = std::to_string(dep_de_callback_handle(h.session, reinterpret_cast<dedde_callback>(de_name)));
    const std::string names = std::to_string(dep_de_callback_handle(h.session, reinterpret_cast<dedde_callback>(de_names)));
    const std::string unit = std::to_string(dep_de_callback_handle(h.session, reinterpret_cast<dedde_callback>(de_unit)));
    const std::string refuse = std::to_string(dep_de_callback_handle(h.session, reinterpret_cast<dedde_callback>(de_refuse)));
    const std::string me = "'" + user() + "'";
    de_rows.clear();
    // The local procedure say sends its text through the same callback as the table names, so
    // answers and rows land in de_rows in the order of execution. The order of the calls fixes the
    // order of the expected rows built below. Both bad callbacks are tried in inner blocks with
    // their own handlers, so the procedure runs on to its last call, the list of grantees.
    HostSession::Outcome o = h.run(
        "PROCEDURE main IS\n"
        "  cb ZQN_DE.CALLBACK_TYPE; cc ZQN_DE.CALLBACK_TYPE; cu ZQN_DE.CALLBACK_TYPE; ctx ZQN_DE.CONTEXT_TYPE;\n"
        "  pu ZQN_DE.PROGUNIT_HANDLE; r ZQN_DE.LIST_HANDLE;\n"
        "  PROCEDURE say(t VARCHAR2) IS BEGIN ZQN_DE.CALL_TABLES_CB(cb, ctx, t); END;\n"
        "BEGIN\n"
        "  cb.HANDLE := " + name + "; cc.HANDLE := " + names + "; cu.HANDLE := " + unit + "; ctx.HANDLE := 77;\n"
        "  ZQN_DE.ALL_DBTABLES(cb, ctx, " + me + ");\n"
        "  ZQN_DE.ALL_DBVIEWS(cb, ctx, " + me + ");\n"
        "  ZQN_DE.ALL_COLUMNS(cc, ctx, " + me + ", 'ZT');\n"
        "  ZQN_DE.USER_PROGUNITS(cu, ctx, " + me + ");\n"
        "  ZQN_DE.TABLE_EXISTS(" + me + ", 'ZU', r); say('zu ' || TO_CHAR(r.HANDLE));\n"
        "  ZQN_DE.TABLE_EXISTS(" + me + ", 'ZW', r); say('zw ' || TO_CHAR(r.HANDLE));\n"
        "  ZQN_DE.VIEW_EXISTS(" + me + ", 'ZT', r); say('view zt ' || TO_CHAR(r.HANDLE));\n"
        "  ZQN_DE.GET_PROGUNIT(" + me + ", 'ADD_ONE', 8, pu);\n"
        "  IF pu.HANDLE IS NULL THEN say('no unit'); ELSE\n"
        "    ZQN_DE.PROGUNIT_SRCLINES(" + me + ", 'ADD_ONE', 8, pu); say('unit');\n"
        "  END IF;\n"
        "  ZQN_DE.GET_PROGUNIT(" + me + ", 'NOT_THERE', 8, pu);\n"
        "  IF pu.HANDLE IS NULL THEN say('no unit'); END IF;\n"
        "  cc.HANDLE := 9999;\n"
        "  BEGIN ZQN_DE.ALL_DBTABLES(cc, ctx, " + me + "); EXCEPTION WHEN OTHERS THEN say('forged ' || TO_CHAR(SQLCODE)); END;\n"
        "  cc.HANDLE := " + refuse + ";\n"
        "  BEGIN ZQN_DE.ALL_DBTABLES(cc, ctx, " + me + "); EXCEPTION WHEN OTHERS THEN say('refused ' || TO_CHAR(SQLCODE)); END;\n"
        "  ZQN_DE.PROGUNIT_GRANTEES(cb, ctx, " + me + ", 'ZT');\n"
        "END;\n");
    ASSERT_EQ(o.compiled, 0u) << h.stack();
    ASSERT_EQ(o.exception, 0) << h.stack();
    EXPECT_EQ(de_context, 77u);

    // The environment's own entries read the same rows.
    std::vector<std::string> quarro = de_rows;
    de_rows.clear();
    // The number selects the query: 11 lists tables, 20 views, 13 the columns of one table and 2
    // program units. The calls follow the order used in the Quarro procedure, since the two lists
    // are compared row by row.
    ASSERT_EQ(dedde5run(h.context, h.session, 11, reinterpret_cast<dedde_callback>(de_name), 77, user().c_str()), 0u);
    ASSERT_EQ(dedde5run(h.context, h.session, 20, reinterpret_cast<dedde_callback>(de_name), 77, user().c_str()), 0u);
    ASSERT_EQ(dedde4run(h.context, h.session, 13, reinterpret_cast<dedde_callback>(de_names), 77, user().c_str(), "ZT"), 0u);
    ASSERT_EQ(dedde5run(h.context, h.session, 2, reinterpret_cast<dedde_callback>(de_unit), 77, user().c_str()), 0u);
    std::vector<std::string> entries = de_rows;
    // ZU exists and gives 1, ZW does not and gives 0, and ZT gives 0 as a view because it is a
    // table. SQLite has no ADD_ONE, so no unit is said twice there. The forged and the refusing
    // callback end in the same code.
    entries.insert(entries.end(), {"n:zu 1", "n:zw 0", "n:view zt 0", pg() ? "n:unit" : "n:no unit", "n:no unit",
                                   "n:forged -302000", "n:refused -302000"});
    // Grantees are asked for last and so stand at the end. DISTINCT is needed because the view has
    // one row per privilege, and a grantee may hold several.
    if (pg())
        for (const std::string &grantee :
             tool("SELECT DISTINCT 'n:' || upper(grantee) FROM information_schema.table_privileges "
                  "WHERE table_name = 'zt' ORDER BY 1"))
            entries.push_back(grantee);
    EXPECT_EQ(quarro, entries);

    std::vector<std::string> tables =
        pg() ? tool("SELECT 'n:' || upper(tablename) FROM pg_tables WHERE schemaname = 'public' ORDER BY 1")
             : tool("SELECT 'n:' || upper(name) FROM sqlite_schema WHERE type = 'table' ORDER BY 1");
    // Without this check a short list would make the iterator range below run past its end.
    ASSERT_GE(quarro.size(), tables.size());
    EXPECT_EQ(std::vector<std::string>(quarro.begin(), quarro.begin() + tables.size()), tables);
    // Two tables take places 0 and 1, so the view is at 2, the columns A and B are at 3 and 4, and
    // on PostgreSQL the unit is at 5.
    EXPECT_EQ(quarro[tables.size()], "n:ZV");
    // Only the tag and the column name are compared, because the type text that follows may differ
    // between the databases.
    EXPECT_EQ(quarro[tables.size() + 1].substr(0, 4), "c:A ");
    EXPECT_EQ(quarro[tables.size() + 2].substr(0, 4), "c:B ");
    if (!pg())
        return;
    EXPECT_EQ(quarro[tables.size() + 3], "u:" + user() + ".ADD_ONE 48 1");
    // The unit found here is the one GET_PROGUNIT made and PROGUNIT_SRCLINES filled while the
    // Quarro code ran.
    dep_stored_unit *made = depsofind(h.context, owner(h, user()), "ADD_ONE", 0x30);
    ASSERT_NE(made, nullptr);
    depso_request r{};
    r.mask = 0x20;
    ASSERT_EQ(depsoget(h.context, made, &r), 0u);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < calpnitems(h.context, r.source); ++i)
        lines.push_back(reinterpret_cast<const char *>(calpitem(h.context, r.source, i)));
    std::vector<std::string> body = tool("SELECT prosrc FROM pg_proc WHERE proname = 'add_one'");
    ASSERT_GE(lines.size(), body.size());
    // The comparison is made from the end, so it does not depend on how many heading lines precede
    // the body. The size is cast to a signed type because it is subtracted as an iterator offset.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(body.size()), lines.end()), body);

    // The unit gone, its handle names nothing: Quarro code still holding it fails the row.
    const int32_t handle = dep_de_unit_handle(h.session, made);
    ASSERT_EQ(dep_de_unit_of(h.session, handle), made);
    ASSERT_EQ(depsodestroy(h.context, made), 0u);
    EXPECT_EQ(dep_de_unit_of(h.session, handle), nullptr);
    // The handle is an ordinary number to the compiler, so the procedure compiles and fails only
    // when it runs.
    o = h.run("PROCEDURE stale IS\n pu ZQN_DE.PROGUNIT_HANDLE;\nBEGIN\n pu.HANDLE := " + std::to_string(handle) +
              ";\n ZQN_DE.PROGUNIT_SRCLINES(" + me + ", 'ADD_ONE', 8, pu);\nEND;\n");
    EXPECT_EQ(o.compiled, 0u);
    // An exception that leaves the procedure is reported as the positive 302000; inside Quarro
    // code SQLCODE showed the same error as -302000.
    EXPECT_EQ(o.exception, 302000);
}

// Each TEST_P above runs once per database, while the plain test below needs no database and runs
// once.
INSTANTIATE_TEST_SUITE_P(Databases, DatabasePicture, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// Columns keep the order of name and then type without regard to case.
TEST(DatabasePicture, ColumnsSortByNameThenTypeWithoutCase)
{
    EXPECT_LT(depcocompnames("A", "NUMBER", "B", "DATE"), 0);
    // The names are equal without case, so the type decides, and DATE sorts before VARCHAR2.
    EXPECT_LT(depcocompnames("B", "DATE", "b", "VARCHAR2"), 0);
    EXPECT_GT(depcocompnames("b", "VARCHAR2", "A", "NUMBER"), 0);
    EXPECT_EQ(depcocompnames("b", "date", "B", "DATE"), 0);
    EXPECT_EQ(std::string(deddetypename(0xC0)), "PROCEDURE");
    EXPECT_EQ(deddedbtype2kind(11), 8u);
    // Not every kind has a type number in the database: 0x20 gives 0.
    EXPECT_EQ(deddekind2dbtype(0x20), 0);
    EXPECT_EQ(deddetconstant(nullptr, "AFTER EACH ROW"), 6);
    // 6 is update, 2, plus delete, 4. The timing in the line above is also 6 but belongs to a
    // separate set of numbers.
    EXPECT_EQ(deddegconstant(nullptr, "UPDATE OR DELETE"), 6);
    // The names come out in a fixed order, so UPDATE OR DELETE read in as 6 is written back as
    // DELETE OR UPDATE.
    EXPECT_STREQ(deddegstring(6), "DELETE OR UPDATE");
    // No events give a null pointer and not an empty text, so a caller has to test the result
    // before using it as a string.
    EXPECT_EQ(deddegstring(0), nullptr);
}

}  // namespace
