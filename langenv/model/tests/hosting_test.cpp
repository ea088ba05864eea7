// Program units compiled by the compiler and run in execution contexts by the runtime, with
// their SQL going through the session's connection to SQLite and PostgreSQL; what a unit
// wrote is read back by the databases' own command-line tools.
#include "db_fixture.h"
#include "host_session.h"
#include "quarro_engine.h"
#include "rem.h"
#include "ut_context.h"
#include "numdate.h"
#include "win_com.h"
#include "sde.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <unistd.h>
#include <cstdio>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class Hosting : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        db.exec("CREATE TABLE src (id INTEGER, amount INTEGER)");
        db.exec("CREATE TABLE dst (id INTEGER, amount INTEGER)");
        db.exec("CREATE TABLE notes (label VARCHAR(20), amount NUMERIC(10,2))");
        db.exec("INSERT INTO src VALUES (1, 105)");
        db.exec("INSERT INTO src VALUES (2, 4125)");
        ASSERT_EQ(upicom(&db.lda), 0);
    }
    // The database's own command-line tool answers `sql`.
    std::string tool(const std::string &sql)
    {
        if (GetParam() == Kind::sqlite)
            return run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"" + sql + "\"");
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + sql + "\"");
    }
};

const char *kCopy = "PROCEDURE main IS\n"
                    "  k QRO_INTEGER := 2; n QRO_INTEGER;\n"
                    "BEGIN\n"
                    "  SELECT amount INTO n FROM src WHERE id = k;\n"
                    "  INSERT INTO dst VALUES (k, n * 2);\n"
                    "END;\n";

// A package of two units and a third unit that uses it.
const char *kCounterSpec = "PACKAGE counter IS\n total QRO_INTEGER := 10;\n PROCEDURE bump (n QRO_INTEGER);\nEND;\n";
const char *kCounterBody = "PACKAGE BODY counter IS\n calls QRO_INTEGER := 0;\n"
                           " PROCEDURE bump (n QRO_INTEGER) IS\n BEGIN\n  calls := calls + 1;\n"
                           "  total := total + n * calls;\n END;\nEND;\n";
const char *kCounterClient = "PROCEDURE main IS\nBEGIN\n counter.bump(5);\n INSERT INTO dst VALUES (1, counter.total);\nEND;\n";

TEST_P(Hosting, UnitSelectsAndInsertsThroughTheSessionsConnection)
{
    HostSession h(&db.lda);
    HostSession::Outcome o = h.run(kCopy);
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    EXPECT_EQ(o.state, DEPXC_COMPLETED);
    // The host ends the transaction the unit's statements ran in.
    ASSERT_EQ(upicom(&db.lda), 0);
    std::string written = tool("SELECT id, amount FROM dst");
    EXPECT_EQ(written, tool("SELECT id, amount * 2 FROM src WHERE id = 2"));
    EXPECT_EQ(written, "2|8250\n");
}

TEST_P(Hosting, SelectIntoPastTheLastRowEndsTheRunWithNoDataFound)
{
    HostSession h(&db.lda);
    HostSession::Outcome o = h.run("PROCEDURE main IS n QRO_INTEGER;\n"
                                   "BEGIN SELECT amount INTO n FROM src WHERE id = 99; END;\n");
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 2u);
    EXPECT_EQ(o.state, DEPXC_FAILED);
    EXPECT_EQ(o.exception, 1403);
    EXPECT_EQ(caxercode(h.context), DEPXC_ERR_UNHANDLED);
    EXPECT_EQ(h.top_parameter(), "1403");
}

// A SELECT INTO that finds a second row fails and leaves its variable as it was: the first
// row is not left behind in it.
TEST_P(Hosting, SelectIntoOfTwoRowsLeavesTheVariable)
{
    HostSession h(&db.lda);
    HostSession::Outcome o = h.run("PROCEDURE main IS n QRO_INTEGER := 7;\n"
                                   "BEGIN\n BEGIN SELECT amount INTO n FROM src; EXCEPTION WHEN OTHERS THEN NULL; END;\n"
                                   " INSERT INTO dst VALUES (0, n);\nEND;\n");
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "0|7\n");
}

// The session's connection goes after the unit compiled against it: the database entries
// answer "not connected" and the run ends in the exception the runtime makes of that.
TEST_P(Hosting, SqlAfterTheConnectionWentFailsTheRun)
{
    HostSession h(&db.lda);
    dep_progunit *u = h.unit(kCopy);
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    depcx_request none{};
    none.mask0 = 1u << 10;
    ASSERT_EQ(depcxset(h.session, &none), 0u);
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 2u);
    depxc_request got{};
    got.mask = 0x2 | 0x200;
    depxcget(h.context, e, &got);
    EXPECT_EQ(got.state, DEPXC_FAILED);
    EXPECT_EQ(got.exception, 3114);
    depxcdestroy(h.context, e);
}

// What the host's error printer was handed on each call: the code on top of the stack.
std::vector<uint32_t> printed;
uint32_t print_errors(ca_context *c, dep_session *, uintptr_t, int clear)
{
    printed.push_back(caxernerrors(c) > 0 ? caxercode(c) : 0);
    while (clear && caxernerrors(c) > 0)
        caxerpop(c);
    return 0;
}

// Every connect looks for rows in the stub table sys.pstubtbl. An empty table lets the session
// connect quietly; no such table, or rows in it, go to the host's error printer (rows as
// their own error) and the session stays connected.
TEST_P(Hosting, ConnectingChecksTheStubTable)
{
    depcx_request r{};
    r.mask0 = 1u << 24;
    r.perrors = print_errors;
    HostSession h(nullptr);
    ASSERT_EQ(depcxset(h.session, &r), 0u);
    auto reconnect = [&] {
        printed.clear();
        depcx_request c{};
        c.mask0 = 1u << 10;
        EXPECT_EQ(depcxset(h.session, &c), 0u);
        c.connection = &db.lda;
        EXPECT_EQ(depcxset(h.session, &c), 0u);
        depcx_request g{};
        g.mask0 = 1u << 10;
        depcxget(h.session, &g);
        EXPECT_EQ(g.connection, &db.lda);
        return printed;
    };
    EXPECT_EQ(reconnect(), std::vector<uint32_t>{0}) << "no stub table";
    if (GetParam() == Kind::sqlite)
        db.exec("ATTACH DATABASE '" + (dir_ / "sys.db").string() + "' AS sys");
    else
        db.exec("CREATE SCHEMA sys");
    db.exec("CREATE TABLE sys.pstubtbl (name VARCHAR(30))");
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(reconnect(), std::vector<uint32_t>{}) << "an empty stub table";
    db.exec("INSERT INTO sys.pstubtbl VALUES ('P1')");
    ASSERT_EQ(upicom(&db.lda), 0);
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(tool("SELECT count(*) FROM sys.pstubtbl"), "1\n");
    }
    EXPECT_EQ(reconnect(), std::vector<uint32_t>{DEPCX_ERR_STUB_ROWS}) << "a stub row";
    // A run-only session does not look.
    depcx_request mode{};
    mode.mask0 = DEPCX_MASK1_PRESENT;
    mode.mask1 = 1u << 11;
    mode.mode_value = 0;
    ASSERT_EQ(depcxset(h.session, &mode), 0u);
    EXPECT_EQ(reconnect(), std::vector<uint32_t>{});
}

// The server identification is the version the connection reports (its major version
// apart), read again on each connect and cleared when the session has no connection.
TEST_P(Hosting, ServerIdentificationComesFromTheConnection)
{
    HostSession h(&db.lda);
    depcx_request g{};
    g.mask0 = DEPCX_MASK1_PRESENT;
    g.mask1 = 1u << 14;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    char banner[128];
    auto version = static_cast<uint32_t>(upivsn(&db.lda, banner, sizeof banner));
    ASSERT_NE(version, 0u);
    EXPECT_EQ(g.server_id[0], version);
    EXPECT_EQ(g.server_id[1], version >> 24);
    depcx_request none{};
    none.mask0 = 1u << 10;
    ASSERT_EQ(depcxset(h.session, &none), 0u);
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    EXPECT_EQ(g.server_id[0], 0u);
    EXPECT_EQ(g.server_id[1], 0u);
}

// Leaving a connection invalidates the units that depend on objects (those with a dependency
// list), and only them; a run-only session keeps every unit as it is.
TEST_P(Hosting, DisconnectInvalidatesUnitsWithDependencies)
{
    for (bool run_only : {false, true}) {
        HostSession h(&db.lda);
        if (run_only) {
            depcx_request mode{};
            mode.mask0 = DEPCX_MASK1_PRESENT;
            mode.mask1 = 1u << 11;
            ASSERT_EQ(depcxset(h.session, &mode), 0u);
        }
        dep_progunit *spec = h.unit(kCounterSpec);
        dep_progunit *dependent = h.unit(kCounterClient);
        dep_progunit *plain = h.unit(kCopy);
        for (dep_progunit *u : {spec, dependent, plain})
            ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
        depcx_request none{};
        none.mask0 = 1u << 10;
        ASSERT_EQ(depcxset(h.session, &none), 0u);
        EXPECT_EQ(deppuinvalidated(dependent), run_only ? 0 : 1);
        EXPECT_EQ(deppuinvalidated(plain), 0);
    }
}

// Slots 9 and 10 of the engine-callback table execute and fetch a cursor of the session's
// connection; the rows are those the database's own tool prints.
TEST_P(Hosting, CallbackSlotsExecuteAndFetchOnTheSessionsConnection)
{
    HostSession h(&db.lda);
    depcb_table table{};
    depcx_request g{};
    g.mask0 = 1u << 16;
    g.callbacks = &table;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    auto execute = reinterpret_cast<decltype(&depcb9execute)>(table.entries[9]);
    auto fetch = reinterpret_cast<decltype(&depcb10fetch)>(table.entries[10]);
    int cursor = 0;
    ASSERT_EQ(upiopn(&db.lda, &cursor, 0), 0);
    ASSERT_EQ(upiosq(&db.lda, cursor, "SELECT id, amount FROM src ORDER BY id", -1), 0);
    int32_t id = 0, amount = 0;
    ASSERT_EQ(upidfn(&db.lda, cursor, 1, &id, 4, UPI_INTEGER), 0);
    ASSERT_EQ(upidfn(&db.lda, cursor, 2, &amount, 4, UPI_INTEGER), 0);
    EXPECT_EQ(execute(h.context, h.session, 0, &cursor, 1), 0);
    std::string rows;
    while (fetch(h.context, h.session, 0, &cursor, 0, 1) == 0)
        rows += std::to_string(id) + "|" + std::to_string(amount) + "\n";
    EXPECT_EQ(db.lda.return_code, 1403);
    EXPECT_EQ(rows, tool("SELECT id, amount FROM src ORDER BY id"));
    upicls(&db.lda, cursor);

    HostSession unconnected(nullptr);
    EXPECT_EQ(execute(unconnected.context, unconnected.session, 0, &cursor, 1), 3114);
    EXPECT_EQ(fetch(unconnected.context, unconnected.session, 0, &cursor, 0, 1), 3114);
}

// A unit's statements execute and fetch through the host's slots 9 and 10, which a host may
// replace: the host's entries run each call (here on the default entries, counting), and a
// host that has no execute entry fails the statement.
int executes, fetches;
int32_t counting_execute(ca_context *c, dep_session *s, uintptr_t data, void *cursor, uintptr_t rows)
{
    ++executes;
    return depcb9execute(c, s, data, cursor, rows);
}
int32_t counting_fetch(ca_context *c, dep_session *s, uintptr_t data, void *cursor, uintptr_t word, int32_t count)
{
    ++fetches;
    return depcb10fetch(c, s, data, cursor, word, count);
}

TEST_P(Hosting, UnitStatementsRunThroughTheHostsExecuteAndFetchEntries)
{
    HostSession h(&db.lda);
    depcb_table table{};
    depcbinit(&table, 0);
    table.entries[9] = reinterpret_cast<void *>(&counting_execute);
    table.entries[10] = reinterpret_cast<void *>(&counting_fetch);
    depcx_request set{};
    set.mask0 = 1u << 16;
    set.callbacks = &table;
    ASSERT_EQ(depcxset(h.session, &set), 0u);
    executes = fetches = 0;
    HostSession::Outcome o = h.run(kCopy);
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    EXPECT_EQ(o.state, DEPXC_COMPLETED);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "2|8250\n");
    // The SELECT INTO executes and fetches its row and the end of its rows, the INSERT
    // executes.
    EXPECT_EQ(executes, 2);
    EXPECT_EQ(fetches, 2);
    table.entries[9] = nullptr;
    ASSERT_EQ(depcxset(h.session, &set), 0u);
    o = h.run(kCopy);
    EXPECT_NE(o.state, DEPXC_COMPLETED);
}

// Leaving a connection closes every cursor that the units' statements kept open on it, each
// once; leaving the next connection has none of them left to close.
std::vector<uint32_t> opened, closed;
TEST_P(Hosting, LeavingTheConnectionClosesTheCursorsUnitsKept)
{
    HostSession h(&db.lda);
    depcx_request g{};
    g.mask0 = 1u << 1;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    static system_operations_table host;
    static decltype(host.open_cursor) open;
    static decltype(host.close_cursor) close;
    host = *g.sysops;
    open = host.open_cursor;
    close = host.close_cursor;
    host.open_cursor = [](runtime_session *s, void *p, uint32_t connection, uint32_t *cursor) {
        int32_t status = open(s, p, connection, cursor);
        if (status == 0)
            opened.push_back(*cursor);
        return status;
    };
    host.close_cursor = [](runtime_session *s, void *p, uint32_t connection, uint32_t cursor) {
        closed.push_back(cursor);
        return close(s, p, connection, cursor);
    };
    depcx_request r{};
    r.mask0 = 1u << 1;
    r.sysops = &host;
    ASSERT_EQ(depcxset(h.session, &r), 0u);
    opened.clear();
    closed.clear();
    dep_progunit *u = h.unit(kCopy);
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    ASSERT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    ASSERT_EQ(upicom(&db.lda), 0);
    ASSERT_FALSE(opened.empty());
    std::vector<uint32_t> kept = opened;
    for (uint32_t c : closed)
        kept.erase(std::find(kept.begin(), kept.end(), c));
    ASSERT_FALSE(kept.empty()) << "the run keeps its cursors for the next";
    closed.clear();
    depcx_request c{};
    c.mask0 = 1u << 10;
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    std::sort(kept.begin(), kept.end());
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, kept);
    closed.clear();
    c.connection = &db.lda;
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    c.connection = nullptr;
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    EXPECT_TRUE(closed.empty());
    depxcdestroy(h.context, e);
}

// Units run on the connection the session has now: the cursors cached for statements on the
// connection it left are not used on the next.
TEST_P(Hosting, UnitsRunOnTheNextConnectionAfterOneWent)
{
    Session other;
    ASSERT_EQ(other.logon(connect()), 0) << other.error();
    HostSession h(&db.lda);
    ASSERT_EQ(h.run(kCopy).run, 0u) << h.stack();
    ASSERT_EQ(upicom(&db.lda), 0);
    depcx_request c{};
    c.mask0 = 1u << 10;
    c.connection = &other.lda;
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    HostSession::Outcome o = h.run(kCopy);
    EXPECT_EQ(o.run, 0u) << h.stack();
    EXPECT_EQ(o.exception, 0);
    ASSERT_EQ(upicom(&other.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "2|8250\n2|8250\n");
}

// A connection handed to the session (dephdderegister) is the session's to end: when it goes,
// it is logged off before its memory is freed, and the server's session ends with it.
TEST_P(Hosting, ConnectionTheSessionOwnsIsLoggedOffWhenItGoes)
{
    HostSession h(nullptr);
    auto *lda = static_cast<upi_logon_area *>(h.context->allocate(h.context, sizeof(upi_logon_area)));
    std::memset(lda, 0, sizeof *lda);
    std::string text = connect();
    ASSERT_EQ(upilon(lda, text.c_str(), -1, "", 0, 0), 0);
    std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + pgdb_ + "'";
    std::string before = GetParam() == Kind::postgres ? tool(sessions) : "";
    depcx_request c{};
    c.mask0 = 1u << 10;
    c.connection = lda;
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    dephdderegister(h.session);
    EXPECT_EQ(dephdinvalidate(h.context, h.session, reinterpret_cast<uintptr_t>(lda)), 0u);
    if (GetParam() == Kind::postgres) {
        // The server ends a session a moment after its client left.
        std::string after;
        for (int i = 0; i < 200 && (after = tool(sessions)) == before; ++i)
            run_command("sleep 0.05");
        EXPECT_EQ(std::stoi(after), std::stoi(before) - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, Hosting, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

TEST(Hosting, CompileErrorsStayOnTheUnitAndLeaveItWithoutCode)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("PROCEDURE main IS BEGIN x := ; END;\n");
    EXPECT_EQ(deppucompile(h.context, u), 1u);
    EXPECT_NE(h.messages(u), "");
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(depxcinit(h.context, e, u), DEPXC_ERR_NO_CODE);
    EXPECT_EQ(depxcrun(h.context, e), 2u);
    EXPECT_EQ(caxercode(h.context), DEPXC_ERR_NO_UNIT);
    depxcdestroy(h.context, e);
}

TEST(Hosting, SessionWithoutACompilerRefusesToCompile)
{
    HostSession h(nullptr, false);
    dep_progunit *u = h.unit("PROCEDURE main IS BEGIN NULL; END;\n");
    EXPECT_EQ(deppucompile(h.context, u), 2u);
    EXPECT_EQ(caxercode(h.context), DEPPU_ERR_NO_COMPILER);
}

TEST(Hosting, ContextRunsOnlyWhenInitialisedOrSuspended)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("PROCEDURE main IS BEGIN NULL; END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 0u);
    // A completed run must be initialised again before it runs again.
    EXPECT_EQ(depxcrun(h.context, e), 2u);
    EXPECT_EQ(caxercode(h.context), DEPXC_ERR_STATE);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 0u);
    depxcdestroy(h.context, e);
}

TEST(Hosting, ContextToBeDestroyedWhenDoneGoesWithItsRun)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("PROCEDURE main IS BEGIN NULL; END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    depxc_request r{};
    r.mask = 0x400;
    r.destroy_when_done = 1;
    dep_execution *e = depxccreate(h.context, h.session, &r);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    // The sanitizer catches a context left behind or freed twice.
    EXPECT_EQ(depxcrun(h.context, e), 0u);
}

int interface_calls = 0;
void count_call(void *, uint32_t) { ++interface_calls; }
const depcd_row kPackage[2] = {{count_call, 0}, {count_call, 0}};

// A package under index 5 with two rows: codes 2561 and 2562 reach it; 2563 is past its rows
// and 3073 names an index nobody registered: both raise PROGRAM_ERROR without a call.
TEST(Hosting, InterfaceCallsReachRegisteredRowsOnly)
{
    HostSession h(nullptr);
    ASSERT_EQ(depcxregistericds(h.session, 5, kPackage, 2), 0u);
    struct Case {
        int code;
        uint32_t run;
        int32_t exception;
        int calls;
    } cases[] = {{2561, 0, 0, 1}, {2562, 0, 0, 1}, {2563, 2, 6501, 0}, {3073, 2, 6501, 0}};
    for (const Case &k : cases) {
        interface_calls = 0;
        std::string code = std::to_string(k.code);
        HostSession::Outcome o = h.run("PROCEDURE main IS\n PROCEDURE ping; PRAGMA INTERFACE (C, ping, " + code +
                                       ");\nBEGIN ping; END;\n");
        ASSERT_EQ(o.compiled, 0u) << code;
        EXPECT_EQ(o.run, k.run) << code;
        EXPECT_EQ(o.exception, k.exception) << code;
        EXPECT_EQ(interface_calls, k.calls) << code;
    }
}

// Each field a session request names comes back, from a request of its bit alone (which
// leaves every other field as it was) and from one naming them all with a field that is
// worked out rather than copied.
TEST(Hosting, SessionRequestsAnswerEachNamedFieldAndNoOther)
{
    HostSession h(nullptr);
    depcx_request set{};
    set.mask0 = DEPCX_MASK1_PRESENT | 1u | 1u << 5 | 1u << 19 | 1u << 20 | 1u << 24 | 1u << 25;
    set.mask1 = 1u << 13 | 1u << 14;
    set.host_data = 0x1001;
    set.host_word2 = 0x2002;
    set.confirm_data = 0x3003;
    set.encoding_options[0] = 0x4004;
    set.encoding_options[1] = 0x4005;
    set.perrors_data = 0x5005;
    set.message_data = 0x6006;
    set.open_connection_word = 0x7007;
    set.server_id[0] = 0x8008;
    set.server_id[1] = 0x8009;
    ASSERT_EQ(depcxset(h.session, &set), 0u);
    const struct {
        uint32_t mask0, mask1;
        uint64_t (*field)(const depcx_request &);
        uint64_t expected;
    } cases[] = {
        {1u, 0, [](const depcx_request &r) -> uint64_t { return r.host_data; }, 0x1001},
        {1u << 5, 0, [](const depcx_request &r) -> uint64_t { return r.host_word2; }, 0x2002},
        {1u << 19, 0, [](const depcx_request &r) -> uint64_t { return r.confirm_data; }, 0x3003},
        {1u << 20, 0, [](const depcx_request &r) -> uint64_t { return r.encoding_options[0] << 16 | r.encoding_options[1]; },
         0x40044005},
        {1u << 24, 0, [](const depcx_request &r) -> uint64_t { return r.perrors_data; }, 0x5005},
        {1u << 25, 0, [](const depcx_request &r) -> uint64_t { return r.message_data; }, 0x6006},
        {0, 1u << 13, [](const depcx_request &r) -> uint64_t { return r.open_connection_word; }, 0x7007},
        {0, 1u << 14, [](const depcx_request &r) -> uint64_t { return uint64_t{r.server_id[0]} << 16 | r.server_id[1]; },
         0x80088009},
        {1u << 7, 0, [](const depcx_request &r) -> uint64_t { return uintptr_t(r.current_execution); }, 0},
    };
    depcx_request untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    depcx_request all = untouched;
    all.mask0 = DEPCX_MASK1_PRESENT | 1u << 28;
    all.mask1 = 0;
    for (const auto &k : cases) {
        depcx_request r = untouched;
        r.mask0 = DEPCX_MASK1_PRESENT | k.mask0;
        r.mask1 = k.mask1;
        ASSERT_EQ(depcxget(h.session, &r), 0u) << k.expected;
        EXPECT_EQ(k.field(r), k.expected);
        for (const auto &other : cases)
            if (&other != &k) {
                EXPECT_EQ(other.field(r), other.field(untouched)) << k.expected << " touched another field";
            }
        all.mask0 |= k.mask0;
        all.mask1 |= k.mask1;
    }
    ASSERT_EQ(depcxget(h.session, &all), 0u);
    for (const auto &k : cases) EXPECT_EQ(k.field(all), k.expected) << "together";
    // The request of every built-in call (host data and execution, no second mask) is
    // answered apart from the general walk: the same two fields, and no other.
    depcx_request call = untouched;
    call.mask0 = 0x81;
    ASSERT_EQ(depcxget(h.session, &call), 0u);
    EXPECT_EQ(call.host_data, 0x1001u);
    EXPECT_EQ(call.current_execution, nullptr);
    for (const auto &k : cases) {
        if (k.mask0 != 1u && k.mask0 != 1u << 7) {
            EXPECT_EQ(k.field(call), k.field(untouched)) << k.expected;
        }
    }
    depcx_request tag{};
    tag.mask0 = 1u << 28;
    ASSERT_EQ(depcxget(h.session, &tag), 0u);
    EXPECT_EQ(all.language_tag_length, tag.language_tag_length);
    EXPECT_NE(all.language_tag_length, 0xABABABABu);
}

// The integers the interface function below read, and how many it takes.
std::vector<int32_t> wide_read;
int32_t wide_count = 0;
uint32_t wide_load = 99;

// PROCEDURE wide(a1 .. aN QRO_INTEGER, total OUT QRO_INTEGER): reads every integer and sets
// total to the sum of k * ak.
void wide(void *call, uint32_t arguments)
{
    depcr_request cr{};
    cr.mask = 0x2;
    depcrget(call, &cr);
    std::vector<depcr_param> params(size_t(wide_count), depcr_param{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN});
    params.push_back({DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT});
    std::vector<dep_argword> w(params.size() * 2);
    wide_read.clear();
    const int32_t count = int32_t(params.size());
    if ((wide_load = depcrload(call, arguments, params.data(), count, w.data(), uint32_t(w.size()))) != 0)
        return;
    int32_t total = 0;
    for (int32_t k = 0; k < wide_count; ++k) {
        depbi_request r{};
        r.mask = 0x2;
        depbiget(cr.context, w.data(), uint32_t(2 * k), DEP_MODE_IN, &r);
        wide_read.push_back(r.value);
        total += (k + 1) * r.value;
    }
    depbi_request out{};
    out.mask = 0x2;
    out.value = total;
    depbiset(cr.context, w.data(), uint32_t(2 * wide_count), DEP_MODE_OUT, &out);
    depcrstore(call, arguments, params.data(), count, w.data());
}
const depcd_row kWide[1] = {{wide, 0}};

// Every word of a long argument list reaches the interface function and its OUT integer comes
// back, below, at and past the room the load reads on the stack (64 words).
TEST(Hosting, LongArgumentListsArriveWholeAndTheirResultComesBack)
{
    HostSession h(nullptr);
    ASSERT_EQ(depcxregistericds(h.session, 5, kWide, 1), 0u);
    for (const int32_t n : {1, 31, 32, 40}) {
        wide_count = n;
        std::string declared, passed;
        int32_t expected = 0;
        for (int32_t k = 1; k <= n; ++k) {
            declared += "a" + std::to_string(k) + " QRO_INTEGER, ";
            passed += std::to_string(7 * k - 3) + ", ";
            expected += k * (7 * k - 3);
        }
        const HostSession::Outcome o =
            h.run("PROCEDURE main IS\n PROCEDURE wide(" + declared + "total OUT QRO_INTEGER); " +
                  "PRAGMA INTERFACE (C, wide, 2561);\n t QRO_INTEGER;\nBEGIN\n wide(" + passed + "t);\n IF t <> " +
                  std::to_string(expected) + " THEN RAISE VALUE_ERROR; END IF;\nEND;\n");
        ASSERT_EQ(o.compiled, 0u) << n;
        EXPECT_EQ(o.run, 0u) << n;
        EXPECT_EQ(o.exception, 0) << n << " words: " << 2 * n + 2;
        EXPECT_EQ(wide_load, 0u) << n;
        ASSERT_EQ(wide_read.size(), size_t(n));
        for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(wide_read[size_t(k - 1)], 7 * k - 3) << n << " at " << k;
    }
}

// What the interface function below read of a record argument's fields, each as
// "declared size or precision,scale:value", "-" for a null value; or the load's refusal.
std::vector<std::string> fields_read;
uint32_t record_load = 99;
bool record_first = false;

// PROCEDURE look(k QRO_INTEGER, r pair), or look(r pair, k QRO_INTEGER) with record_first:
// reads the record's fields (VARCHAR2(7), NUMBER(5,2), VARCHAR2(300), NUMBER) in order after
// the integer.
void look(void *call, uint32_t arguments)
{
    depcr_request cr{};
    cr.mask = 0x2;
    depcrget(call, &cr);
    ca_context *c = cr.context;
    static const depcr_param fields[4] = {
        {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_IN}};
    depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_RECORD, DEP_MODE_IN}};
    params[1].fields = fields;
    params[1].field_count = 4;
    if (record_first)
        std::swap(params[0], params[1]);
    dep_argword w[256] = {};
    fields_read.clear();
    if ((record_load = depcrload(call, arguments, params, 2, w, 256)) != 0)
        return;
    uint32_t i = 2;
    for (const depcr_param &f : fields) {
        if (f.type == DEP_ARG_CHAR) {
            deprc_request r{};
            r.mask = 0x1 | 0x2 | 0x8 | 0x10;
            deprcget(c, w, i, &r);
            fields_read.push_back(std::to_string(r.declared_size) + ":" +
                                  (r.null_flag ? "-" : std::string(r.text, r.length)));
            depcxtfree(c, 0, r.text);
            i += r.words;
        } else {
            deprn_request r{};
            r.mask = 0x1 | 0x2 | 0x10 | 0x40 | 0x80;
            deprnget(c, w, i, &r);
            char digits[41] = "-";
            if (!r.null_flag)
                depcrnum2char(c, nullptr, r.bytes, digits, 40);
            fields_read.push_back(std::to_string(r.precision) + "," + std::to_string(r.scale) + ":" + digits);
            depcxtfree(c, 0, r.bytes);
            i += r.words;
        }
    }
}
const depcd_row kLook[1] = {{look, 0}};

// A record argument reaches the interface function field by field, with the declared size,
// precision and scale of the caller's record type; a record in front of another argument is
// refused without a read.
TEST(Hosting, InterfaceFunctionReadsTheFieldsOfARecordArgument)
{
    HostSession h(nullptr);
    ASSERT_EQ(depcxregistericds(h.session, 5, kLook, 1), 0u);
    const std::string types = " TYPE pair IS RECORD (a VARCHAR2(7), n NUMBER(5,2), t VARCHAR2(300), m NUMBER);\n"
                              " r pair;\n";
    struct Case {
        const char *declaration, *fill;
        uint32_t load;
        std::vector<std::string> read;
    } cases[] = {
        {" PROCEDURE look(k QRO_INTEGER, r pair); PRAGMA INTERFACE (C, look, 2561);\n",
         " r.a := 'abc'; r.n := 123.456; r.t := RPAD('x', 300, 'y'); look(1, r);\n", 0,
         {"7:abc", "5,2:123.46", "300:x" + std::string(299, 'y'), "0,0:-"}},
        {" PROCEDURE look(k QRO_INTEGER, r pair); PRAGMA INTERFACE (C, look, 2561);\n",
         " r.a := ''; r.m := -7; look(1, r);\n", 0, {"7:-", "5,2:-", "300:-", "0,0:-7"}},
        {" PROCEDURE look(r pair, k QRO_INTEGER); PRAGMA INTERFACE (C, look, 2561);\n", " look(r, 1);\n",
         DEPCH_ERR_NO_BLOCK, {}},
    };
    for (const Case &k : cases) {
        record_first = k.load != 0;
        HostSession::Outcome o =
            h.run(std::string("PROCEDURE main IS\n") + types + k.declaration + "BEGIN\n" + k.fill + "END;\n");
        ASSERT_EQ(o.compiled, 0u) << k.fill;
        EXPECT_EQ(o.run, 0u) << k.fill;
        EXPECT_EQ(record_load, k.load) << k.fill;
        EXPECT_EQ(fields_read, k.read) << k.fill;
    }
}

// What the interface function below read of its arguments.
struct ReadBack {
    std::string text, number;
    bool text_null = false;
    int32_t date_day = 0, integer = 0, flag = 0;
    uint32_t load = 99;
} read_back;

// PROCEDURE take(s VARCHAR2, n NUMBER, d DATE, k QRO_INTEGER, b BOOLEAN, o OUT QRO_INTEGER,
// io IN OUT QRO_INTEGER): reads every argument in order with a running slot index, sets o to
// the length of s plus k and doubles io; raises VALUE_ERROR after writing when k is 13.
void take(void *call, uint32_t arguments)
{
    depcr_request cr{};
    cr.mask = 0x2;
    depcrget(call, &cr);
    ca_context *c = cr.context;
    const depcr_param params[7] = {{DEP_ARG_CHAR, DEP_MODE_IN},           {DEP_ARG_NUMBER, DEP_MODE_IN},
                                   {DEP_ARG_DATE, DEP_MODE_IN},           {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_BOOLEAN, DEP_MODE_IN},        {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN_OUT}};
    dep_argword w[16] = {};
    read_back = ReadBack{};
    if ((read_back.load = depcrload(call, arguments, params, 7, w, 16)) != 0)
        return;
    uint32_t i = 0;
    depch_request ch{};
    ch.mask = 0x1 | 0x2 | 0x10;
    depchget(c, w, i, DEP_MODE_IN, &ch);
    read_back.text_null = ch.null_flag != 0;
    if (ch.text)
        read_back.text.assign(ch.text, ch.length);
    depcxtfree(c, 0, ch.text);
    i += static_cast<uint32_t>(ch.words);
    depnu_request nu{};
    nu.mask = 0x1 | 0x2 | 0x10;
    depnuget(c, w, i, DEP_MODE_IN, &nu);
    char digits[41];
    if (nu.value)
        depcrnum2char(c, nullptr, nu.value, digits, 40), read_back.number = digits;
    depcxtfree(c, 0, nu.value);
    i += static_cast<uint32_t>(nu.words);
    uint8_t date[7] = {};
    depda_request da{};
    da.mask = 0x2 | 0x4 | 0x8;
    da.date = date;
    depdaget(c, w, i, DEP_MODE_IN, &da);
    read_back.date_day = date[3];
    i += static_cast<uint32_t>(da.words);
    depbi_request k{};
    k.mask = 0x2 | 0x4;
    depbiget(c, w, i, DEP_MODE_IN, &k);
    read_back.integer = k.value;
    i += static_cast<uint32_t>(k.words);
    depbi_request b{};
    b.mask = 0x2 | 0x4;
    depboget(c, w, i, DEP_MODE_IN, &b);
    read_back.flag = b.value;
    i += static_cast<uint32_t>(b.words);
    depbi_request o{};
    o.mask = 0x2;
    o.value = static_cast<int32_t>(read_back.text.size()) + k.value;
    depbiset(c, w, i, DEP_MODE_OUT, &o);
    i += 2;
    depbi_request io{};
    io.mask = 0x2;
    depbiget(c, w, i, DEP_MODE_IN_OUT, &io);
    io.value *= 2;
    depbiset(c, w, i, DEP_MODE_IN_OUT, &io);
    depcrstore(call, arguments, params, 7, w);
    if (k.value == 13)
        depcrraise(call, 6502);
}
const depcd_row kTake[1] = {{take, 0}};

std::string take_unit(const std::string &text, int k)
{
    return "PROCEDURE main IS\n"
           " PROCEDURE take(s VARCHAR2, n NUMBER, d DATE, k QRO_INTEGER, b BOOLEAN, o OUT QRO_INTEGER,\n"
           "   io IN OUT QRO_INTEGER); PRAGMA INTERFACE (C, take, 2561);\n"
           " o QRO_INTEGER; io QRO_INTEGER := 21;\n"
           "BEGIN\n"
           " take(" + text + ", 1234.5, TO_DATE('1999-12-31', 'YYYY-MM-DD'), " + std::to_string(k) + ", TRUE, o, io);\n"
           " INSERT INTO dst VALUES (o, io);\n"
           "EXCEPTION WHEN VALUE_ERROR THEN INSERT INTO dst VALUES (o, io + 1000);\n"
           "END;\n";
}

// An interface function reads each argument from the run's memory and writes its OUT and
// IN OUT integers back; what the unit then inserts shows the values it got.
TEST_P(Hosting, InterfaceFunctionReadsAndWritesItsArgumentsInTheRun)
{
    HostSession h(&db.lda);
    ASSERT_EQ(depcxregistericds(h.session, 5, kTake, 1), 0u);
    HostSession::Outcome o = h.run(take_unit("'hello' || ' world'", 4));
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    EXPECT_EQ(read_back.load, 0u);
    EXPECT_EQ(read_back.text, "hello world");
    EXPECT_EQ(read_back.number, "1234.5");
    EXPECT_EQ(read_back.date_day, 31);
    EXPECT_EQ(read_back.integer, 4);
    EXPECT_NE(read_back.flag, 0);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "15|42\n");
}

// An empty text reads as null. The exception a function raises surfaces in the unit after the
// return; integers pass by copy, so the unit's OUT and IN OUT variables keep their values.
TEST_P(Hosting, InterfaceFunctionsExceptionSurfacesAfterItReturns)
{
    HostSession h(&db.lda);
    ASSERT_EQ(depcxregistericds(h.session, 5, kTake, 1), 0u);
    HostSession::Outcome o = h.run(take_unit("''", 13));
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    EXPECT_TRUE(read_back.text_null);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "|1021\n");
}

// What the interface functions below met when they wrote without the call.
uint32_t unassigned = 0;

// The session's common area, from the call.
ca_context *call_context(void *call)
{
    depcr_request cr{};
    cr.mask = 0x2;
    depcrget(call, &cr);
    return cr.context;
}

// Reads the NUMBER at slot `from` into a buffer with room for a negative value's closing
// byte and assigns its negation to the OUT or IN OUT NUMBER at slot `to`.
void negate(ca_context *c, void *call, dep_argword *w, uint32_t from, int32_t mode, uint32_t to)
{
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    depnu_request n{};
    n.mask = 0x1 | 0x2 | 0x4;
    n.value = value;
    n.length = 21;
    depnuget(c, w, from, mode, &n);
    if (!n.null_flag)
        numdate::evnneg(value);
    n.mask = 0x2 | 0x40;
    n.value = n.null_flag ? nullptr : value;
    n.frame = call;
    depnuset(c, w, to, to == from ? mode : DEP_MODE_OUT, &n);
}

// PROCEDURE relay(s VARCHAR2, t OUT VARCHAR2, n IN OUT NUMBER): t := s || '!', n := -n. A write
// of t without the call is refused first.
void relay(void *call, uint32_t arguments)
{
    ca_context *c = call_context(call);
    const depcr_param params[3] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}, {DEP_ARG_NUMBER, DEP_MODE_IN_OUT}};
    dep_argword w[8] = {};
    if (depcrload(call, arguments, params, 3, w, 8) != 0)
        return;
    depch_request s{};
    s.mask = 0x2;
    depchget(c, w, 0, DEP_MODE_IN, &s);
    std::string text = std::string(s.text ? s.text : "") + "!";
    depcxtfree(c, 0, s.text);
    depch_request t{};
    t.mask = 0x2;
    t.text = const_cast<char *>(text.c_str());
    unassigned = depchset(c, w, 1, DEP_MODE_OUT, &t);
    caxerclear(c);
    t.mask = 0x2 | 0x20;
    t.frame = call;
    depchset(c, w, 1, DEP_MODE_OUT, &t);
    negate(c, call, w, 3, DEP_MODE_IN_OUT, 3);
}

// FUNCTION shout(s VARCHAR2) RETURN VARCHAR2: s in capitals; it notes its result's maximum
// length (that of the variable the result is assigned to).
uint32_t shout_maximum = 0;
void shout(void *call, uint32_t arguments)
{
    ca_context *c = call_context(call);
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (depcrload(call, arguments, params, 2, w, 4) != 0)
        return;
    depch_request s{};
    s.mask = 0x2;
    depchget(c, w, 0, DEP_MODE_IN, &s);
    std::string text(s.text ? s.text : "", s.length);
    depcxtfree(c, 0, s.text);
    for (char &ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    depch_request m{};
    m.mask = 0x8;
    depchget(c, w, 1, DEP_MODE_OUT, &m);
    shout_maximum = m.maximum;
    depch_request r{};
    r.mask = 0x2 | 0x4 | 0x20;
    r.text = const_cast<char *>(text.data());
    r.length = static_cast<uint32_t>(text.size());
    r.frame = call;
    depchset(c, w, 1, DEP_MODE_OUT, &r);
}

// FUNCTION neg(n NUMBER) RETURN NUMBER: -n.
void neg(void *call, uint32_t arguments)
{
    ca_context *c = call_context(call);
    const depcr_param params[2] = {{DEP_ARG_NUMBER, DEP_MODE_IN}, {DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (depcrload(call, arguments, params, 2, w, 4) != 0)
        return;
    negate(c, call, w, 0, DEP_MODE_IN, 1);
}
const depcd_row kValues[3] = {{relay, 0}, {shout, 0}, {neg, 0}};

// Interface functions assign OUT CHAR and NUMBER values and CHAR and NUMBER results through
// the runtime; a text longer than its target makes the call raise VALUE_ERROR, and the actuals
// keep their values then, as they pass by copy.
TEST_P(Hosting, InterfaceFunctionsAssignCharacterAndNumberResultsThroughTheRuntime)
{
    HostSession h(&db.lda);
    ASSERT_EQ(depcxregistericds(h.session, 5, kValues, 3), 0u);
    HostSession::Outcome o = h.run(
        "PROCEDURE main IS\n"
        " PROCEDURE relay(s VARCHAR2, t OUT VARCHAR2, n IN OUT NUMBER); PRAGMA INTERFACE (C, relay, 2561);\n"
        " FUNCTION shout(s VARCHAR2) RETURN VARCHAR2; PRAGMA INTERFACE (C, shout, 2562);\n"
        " FUNCTION neg(n NUMBER) RETURN NUMBER; PRAGMA INTERFACE (C, neg, 2563);\n"
        " t VARCHAR2(20) := 'before'; n NUMBER := 2.5; short VARCHAR2(3) := 'abc'; u VARCHAR2(20); v NUMBER;\n"
        "BEGIN\n"
        " relay('hello', t, n);\n"
        " INSERT INTO notes VALUES (t, n);\n"
        " u := shout(t);\n"
        " v := neg(n) * 2;\n"
        " INSERT INTO notes VALUES (u, v);\n"
        " BEGIN\n  relay('toolong', short, n);\n EXCEPTION WHEN VALUE_ERROR THEN\n  INSERT INTO notes VALUES (short, n);\n END;\n"
        "END;\n");
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    EXPECT_EQ(unassigned, DEPCH_ERR_NO_FRAME);
    EXPECT_EQ(shout_maximum, 20u);
    ASSERT_EQ(upicom(&db.lda), 0);
    std::string rows = tool("SELECT label, amount FROM notes ORDER BY label");
    EXPECT_EQ(rows, GetParam() == Kind::sqlite ? "HELLO!|5\nabc|-2.5\nhello!|-2.5\n" : "HELLO!|5.00\nabc|-2.50\nhello!|-2.50\n");
}

} // namespace

namespace {

// What a unit noted through the interface procedures of kNotes (index 4): texts, numbers and
// integers as text, "null" for null.
std::vector<std::string> notes;

// What MESSAGE gives for an entry of `code` with one text: the session's formatting of it.
std::string expected_message(HostSession &h, uint32_t code, const char *text)
{
    char *params[1] = {const_cast<char *>(text)};
    ca_error_entry e{code, 1, params};
    char buffer[256];
    int32_t length = 255, truncated = 0;
    EXPECT_EQ(deperformat(h.context, h.session, &e, buffer, &length, &truncated), 0u);
    return std::string(buffer, static_cast<size_t>(length));
}

void note_text(void *call, uint32_t arguments)
{
    ca_context *c = call_context(call);
    const depcr_param params[1] = {{DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[1] = {};
    ASSERT_EQ(depcrload(call, arguments, params, 1, w, 1), 0u);
    depch_request r{};
    r.mask = 0x1 | 0x2;
    depchget(c, w, 0, DEP_MODE_IN, &r);
    notes.push_back(r.null_flag ? "null" : std::string(r.text, r.length));
    depcxtfree(c, 0, r.text);
}

void note_number(void *call, uint32_t arguments)
{
    ca_context *c = call_context(call);
    const depcr_param params[1] = {{DEP_ARG_NUMBER, DEP_MODE_IN}};
    dep_argword w[1] = {};
    ASSERT_EQ(depcrload(call, arguments, params, 1, w, 1), 0u);
    depnu_request r{};
    r.mask = 0x1 | 0x2;
    depnuget(c, w, 0, DEP_MODE_IN, &r);
    char digits[41] = {};
    if (r.value)
        depcrnum2char(c, nullptr, r.value, digits, 40);
    notes.push_back(r.null_flag ? "null" : digits);
    depcxtfree(c, 0, r.value);
}

void note_integer(void *call, uint32_t arguments)
{
    ca_context *c = call_context(call);
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[2] = {};
    ASSERT_EQ(depcrload(call, arguments, params, 1, w, 2), 0u);
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    depbiget(c, w, 0, DEP_MODE_IN, &r);
    notes.push_back(r.null_flag ? "null" : std::to_string(r.value));
}

// Fails as a built-in package does: an entry on the error stack and TOOL_ERROR raised.
void fail(void *call, uint32_t)
{
    caxer1push(call_context(call), 0x19068701u, "x");
    depcrraise(call, 302000);
}

const depcd_row kNotes[4] = {{note_text, 0}, {note_number, 0}, {note_integer, 0}, {fail, 0}};

const char *kNoteDeclarations =
    " PROCEDURE note(s VARCHAR2); PRAGMA INTERFACE (C, note, 2049);\n"
    " PROCEDURE noten(n NUMBER); PRAGMA INTERFACE (C, noten, 2050);\n"
    " PROCEDURE notei(k QRO_INTEGER); PRAGMA INTERFACE (C, notei, 2051);\n"
    " PROCEDURE fail; PRAGMA INTERFACE (C, fail, 2052);\n";

// Runs a unit of `declarations` and `body` in a session with the note procedures and the given
// packages registered; the notes, then "exception N" for an unhandled one.
std::string noted_run(HostSession &h, const std::string &declarations, const std::string &body)
{
    notes.clear();
    EXPECT_EQ(depcxregistericds(h.session, 4, kNotes, 4), 0u);
    HostSession::Outcome o = h.run("PROCEDURE main IS\n" + std::string(kNoteDeclarations) + declarations + "BEGIN\n" +
                                   body + "END;\n");
    std::string text;
    for (const std::string &n : notes)
        text += (text.empty() ? "" : " ") + n;
    if (o.compiled != 0)
        return "compile failed";
    if (o.exception)
        text += " exception " + std::to_string(o.exception);
    return text;
}

// The database interface's text of an error code.
std::string code_text(int32_t code)
{
    upi_logon_area area{};
    upitla(&area);
    area.return_code = code;
    char text[196] = {};
    upigem(&area, text, sizeof text);
    return text;
}

// A unit's COMMIT and ROLLBACK end its transaction on the session's connection, as the
// database's own tool sees; SQLERRM of a code and in a handler gives the text of that code.
TEST_P(Hosting, UnitsCommitRollBackAndReadErrorTextsOnTheSessionsConnection)
{
    HostSession h(&db.lda);
    EXPECT_EQ(noted_run(h, " n QRO_INTEGER;\n",
                        " INSERT INTO dst VALUES (1, 1);\n COMMIT;\n INSERT INTO dst VALUES (2, 2);\n ROLLBACK;\n"
                        " SELECT COUNT(*) INTO n FROM dst;\n notei(n);\n"
                        " note(SQLERRM(-1476));\n note(SQLERRM(100));\n note(SQLERRM(1));\n"
                        " BEGIN\n  RAISE ZERO_DIVIDE;\n EXCEPTION WHEN OTHERS THEN\n  noten(SQLCODE);\n  note(SQLERRM);\n END;\n"),
              "1 " + code_text(1476) + " " + code_text(1403) + " User-Defined Exception -1476 " + code_text(1476));
    EXPECT_EQ(tool("SELECT id FROM dst"), "1\n");
}

// TOOL_SQL runs a statement on the session's connection as it is; a failure raises TOOL_ERROR
// with the database's own message on top of the error stack, and without a connection nothing
// is sent.
TEST_P(Hosting, ToolSqlRunsOneStatementOnTheSessionsConnection)
{
    HostSession h(&db.lda);
    ASSERT_EQ(dedtsregistericds(h.session), 0);
    ASSERT_EQ(dedteregistericds(h.session), 0);
    const std::string got = noted_run(h, "",
                        " TOOL_SQL.DO_SQL('create table tool_sql_made (id integer)');\n"
                        " TOOL_SQL.DO_SQL('insert into tool_sql_made values (7)');\n COMMIT;\n"
                        " BEGIN TOOL_SQL.DO_SQL('selec 1');\n"
                        " EXCEPTION WHEN TOOL_ERR.TOOL_ERROR THEN note(TOOL_ERR.MESSAGE(TOOL_ERR.TOPERROR)); END;\n"
                        " BEGIN TOOL_SQL.DO_SQL('insert into tool_sql_made values (:x)');\n"
                        " EXCEPTION WHEN TOOL_ERR.TOOL_ERROR THEN note('unbound'); END;\n");
    EXPECT_NE(got.find("syntax error"), std::string::npos) << got;
    EXPECT_EQ(got.substr(got.size() - 8), " unbound") << got;
    EXPECT_EQ(tool("SELECT id FROM tool_sql_made"), "7\n");

    HostSession alone(nullptr);
    ASSERT_EQ(dedtsregistericds(alone.session), 0);
    EXPECT_EQ(noted_run(alone, "", " TOOL_SQL.DO_SQL('create table nowhere (id integer)');\n"), " exception 302000");
}

// STPROC sends a statement with values bound by position: each type in each direction, read
// back by position (an OUT placeholder the statement does not write stays null; NUMBER 0 is
// FALSE as a BOOLEAN); the rows reach the database as its own tool shows them.
TEST_P(Hosting, StprocBindsEachTypeByPositionAndReadsTheSlotsBack)
{
    db.exec("CREATE TABLE stp (n NUMERIC(10,2), t VARCHAR(20), d DATE, b INTEGER)");
    ASSERT_EQ(upicom(&db.lda), 0);
    HostSession h(&db.lda);
    ASSERT_EQ(dedstregistericds(h.session), 0);
    const std::string got = noted_run(
        h, " t VARCHAR2(20) := 'kept'; n NUMBER := 7; b BOOLEAN; d DATE; o VARCHAR2(20) := 'x';\n",
        " STPROC.INIT('insert into stp values (:1, :2, :3, :4)');\n"
        " STPROC.BIND_I(42.5);\n STPROC.BIND_IO(t);\n STPROC.BIND_I(TO_DATE('31-12-2026', 'DD-MM-YYYY'));\n"
        " STPROC.BIND_I(FALSE);\n STPROC.EXECUTE;\n COMMIT;\n"
        " STPROC.RETRIEVE(1, n);\n noten(n);\n STPROC.RETRIEVE(2, t);\n note(t);\n"
        " STPROC.RETRIEVE(3, d);\n note(TO_CHAR(d, 'YYYY-MM-DD'));\n"
        " STPROC.RETRIEVE(4, b);\n IF NOT b THEN note('false'); END IF;\n"
        " STPROC.INIT('select count(*) from stp where t = :1');\n STPROC.BIND_O(o);\n"
        " STPROC.RETRIEVE(1, o);\n IF o IS NULL THEN note('null'); END IF;\n"
        " BEGIN STPROC.RETRIEVE(9, n); EXCEPTION WHEN VALUE_ERROR THEN note('no slot'); END;\n");
    EXPECT_EQ(got, "42.5 kept 2026-12-31 false null no slot");
    EXPECT_EQ(tool("SELECT n, t, b FROM stp"), GetParam() == Kind::sqlite ? "42.5|kept|0\n" : "42.50|kept|0\n");
}

// A statement run in a loop keeps its cursor: binds are made again each round into the same
// slots, and the rows arrive one by one; a text that is a prefix of another has its own
// cursor. Batches: array size 3 with 5 records executes at rows 3 and 5 (ARRAY_RESET starts the
// count again, as the statement's earlier rows count too).
TEST_P(Hosting, StprocKeepsOneCursorPerTextAndRunsBatches)
{
    db.exec("CREATE TABLE stb (k INTEGER, v VARCHAR(20))");
    ASSERT_EQ(upicom(&db.lda), 0);
    HostSession h(&db.lda);
    ASSERT_EQ(dedstregistericds(h.session), 0);
    EXPECT_EQ(noted_run(h, "",
                        " FOR i IN 1 .. 4 LOOP\n  STPROC.INIT('insert into stb values (:1, :2)');\n"
                        "  STPROC.BIND_I(i);\n  STPROC.BIND_I('row' || TO_CHAR(i));\n  STPROC.EXECUTE;\n END LOOP;\n"
                        " STPROC.INIT('insert into stb values (:1, :2) ');\n STPROC.BIND_I(9);\n STPROC.BIND_I('own');\n"
                        " STPROC.EXECUTE;\n COMMIT;\n"
                        " STPROC.ARRAY_SIZE(3);\n STPROC.ARRAY_TOTAL_RECORDS(5);\n STPROC.ARRAY_RESET;\n"
                        " FOR i IN 1 .. 5 LOOP\n  STPROC.INIT('insert into stb values (:1, :2)');\n"
                        "  STPROC.ARRAY_BIND_I(100 + i);\n  STPROC.ARRAY_BIND_I('batch' || TO_CHAR(i));\n  STPROC.EXECUTE;\n"
                        " END LOOP;\n COMMIT;\n"),
              "");
    EXPECT_EQ(tool("SELECT count(*) FROM stb WHERE k < 10"), "5\n");
    EXPECT_EQ(tool("SELECT k || v FROM stb WHERE k > 100 ORDER BY k"), "101batch1\n102batch2\n103batch3\n104batch4\n105batch5\n");
}

// INIT of a text STPROC has seen before parses nothing; a text that only begins like it is
// parsed on a cursor of its own (the database interface counts the parses).
TEST_P(Hosting, StprocParsesEachTextOnce)
{
    HostSession h(&db.lda);
    ASSERT_EQ(dedstregistericds(h.session), 0);
    EXPECT_EQ(noted_run(h, "", " STPROC.INIT('insert into dst values (:1, 1)');\n"), "") << "compiled and warm";
    // What compiling a unit parses of itself (the compiler asks the database of a name).
    int before = upi_parse_count(&db.lda);
    EXPECT_EQ(noted_run(h, "", " NULL;\n"), "");
    const int compiling = upi_parse_count(&db.lda) - before;
    before = upi_parse_count(&db.lda);
    EXPECT_EQ(noted_run(h, "",
                        " FOR i IN 1 .. 3 LOOP\n  STPROC.INIT('insert into dst values (:1, 1)');\n"
                        "  STPROC.BIND_I(i);\n  STPROC.EXECUTE;\n END LOOP;\n"
                        " STPROC.INIT('insert into dst values (:1, 1) ');\n STPROC.BIND_I(9);\n STPROC.EXECUTE;\n"),
              "");
    EXPECT_EQ(upi_parse_count(&db.lda) - before - compiling, 1) << "only the longer text";
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT count(*) FROM dst"), "4\n");
}

// The host closes the least recently used cursor of the current connection to make room, and
// drops the statements of a connection it ends; the next INIT of a text opens its cursor again.
TEST_P(Hosting, StprocCursorsAreClosedForRoomAndForgottenWithTheirConnection)
{
    HostSession h(&db.lda);
    ASSERT_EQ(dedstregistericds(h.session), 0);
    const std::string two = " STPROC.INIT('insert into dst values (1, 1)');\n STPROC.INIT('insert into dst values (2, 2)');\n";
    EXPECT_EQ(noted_run(h, "", two), "");
    int32_t closed = -1;
    for (int expected : {1, 1, 0}) {
        EXPECT_EQ(dedstcclose(h.context, h.session, &closed), 0);
        EXPECT_EQ(closed, expected);
    }
    // Reopened, executed: the rows arrive.
    EXPECT_EQ(noted_run(h, "", two + " STPROC.EXECUTE;\n COMMIT;\n"), "");
    EXPECT_EQ(tool("SELECT id FROM dst"), "2\n");
    // Another connection's keys leave them; the session's end drops everything.
    const uint32_t other[2] = {7, 0x10000};
    EXPECT_EQ(dedstsnotify(h.context, h.session, other, 1), 0);
    EXPECT_EQ(dedstcclose(h.context, h.session, &closed), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dedstsnotify(h.context, h.session, nullptr, 2), 0);
    EXPECT_EQ(noted_run(h, " n NUMBER;\n", " STPROC.RETRIEVE(1, n);\n"), " exception 600");
}

// The 257th bind of a statement is refused; without a connection INIT raises 3114; an array
// bind without a batch size raises instead of losing its value.
TEST_P(Hosting, StprocRefusesWhatItCannotBind)
{
    HostSession h(&db.lda);
    ASSERT_EQ(dedstregistericds(h.session), 0);
    std::string text = "select 1 from src where id in (";
    for (int i = 1; i <= 257; ++i)
        text += (i > 1 ? ", :" : ":") + std::to_string(i);
    text += ")";
    EXPECT_EQ(noted_run(h, "",
                        " STPROC.INIT('" + text + "');\n FOR i IN 1 .. 256 LOOP STPROC.BIND_I(i); END LOOP;\n note('256 bound');\n"
                        " STPROC.BIND_I(257);\n"),
              "256 bound exception 600");
    bool pushed = false;
    for (int32_t i = 0; i < caxernerrors(h.context); ++i)
        pushed = pushed || caxerget(h.context, i)->code == 0x19072981u;
    EXPECT_TRUE(pushed) << h.stack();
    EXPECT_EQ(noted_run(h, "", " STPROC.INIT('insert into dst values (:1, 1)');\n STPROC.ARRAY_BIND_I(5);\n"),
              " exception 600");
    HostSession alone(nullptr);
    ASSERT_EQ(dedstregistericds(alone.session), 0);
    EXPECT_EQ(noted_run(alone, "", " STPROC.INIT('select 1 from dual');\n"), " exception 3114");
}

// A block of one procedure call reaches the server as its CALL, the IN OUT value coming back
// into its bind; a block assigning a function's value, to a quoted name, as a SELECT of it.
// The values read back are the ones psql gives for the same calls. A block with anything
// more is refused and runs nothing; SQLite refuses every block.
TEST_P(Hosting, StprocRunsAServerProcedureWithInAndInOutValuesAndAFunctionResult)
{
    HostSession h(&db.lda);
    ASSERT_EQ(dedstregistericds(h.session), 0);
    const std::string refused = " STPROC.INIT('BEGIN pad(:1, :2); DELETE FROM src; END;');\n"
                                " STPROC.BIND_I(1);\n STPROC.BIND_IO(t);\n STPROC.EXECUTE;\n note('ran');\n";
    if (GetParam() == Kind::sqlite) {
        EXPECT_NE(noted_run(h, " t VARCHAR2(20) := 'x';\n", refused).find("exception"), std::string::npos);
        EXPECT_EQ(tool("SELECT count(*) FROM src"), "2\n");
        return;
    }
    TemporaryFolder folder("stproc-routines");
    const std::filesystem::path routines = folder.path() / "routines.sql";
    std::ofstream(routines) << "CREATE PROCEDURE pad(a IN int, b INOUT text) LANGUAGE plpgsql AS $$\n"
                               "BEGIN b := b || repeat('-', a) || a; END $$;\n"
                               "CREATE FUNCTION \"Scaled\"(x numeric) RETURNS numeric LANGUAGE plpgsql AS $$\n"
                               "BEGIN RETURN x * 2.5; END $$;\n";
    int status = -1;
    run_command("psql -q -v ON_ERROR_STOP=1 '" + base_ + " dbname=" + pgdb_ + "' -f '" + routines.string() + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string got = noted_run(
        h, " t VARCHAR2(20) := 'ab'; u VARCHAR2(20) := 'z'; r NUMBER; n NUMBER := 3;\n",
        " STPROC.INIT('BEGIN pad(:1, :2); END;');\n STPROC.BIND_I(n);\n STPROC.BIND_IO(t);\n STPROC.EXECUTE;\n"
        " STPROC.RETRIEVE(2, t);\n note(t);\n STPROC.RETRIEVE(1, n);\n noten(n);\n"
        " STPROC.INIT('begin PAD(:count, :Text); end');\n STPROC.BIND_I(0);\n STPROC.BIND_IO(u);\n STPROC.EXECUTE;\n"
        " STPROC.RETRIEVE(2, u);\n note(u);\n"
        " STPROC.INIT('BEGIN :r := \"Scaled\"(:x); END;');\n STPROC.BIND_O(r);\n STPROC.BIND_I(7.25);\n"
        " STPROC.EXECUTE;\n STPROC.RETRIEVE(1, r);\n noten(r);\n" +
            refused);
    auto answer = [&](const std::string &sql) {
        std::string line = tool(sql);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    };
    EXPECT_EQ(got, answer("CALL pad(3, 'ab')") + " " + answer("SELECT 3") + " " + answer("CALL pad(0, 'z')") + " " +
                       answer("SELECT \\\"Scaled\\\"(7.25)") + " exception 900");
    EXPECT_EQ(tool("SELECT count(*) FROM src"), "2\n");
}

// GETVAR reads a variable of the process environment; an undefined one leaves a null variable
// null, and a value longer than the variable raises VALUE_ERROR.
TEST(BuiltinPackages, ToolEnvReadsTheProcessEnvironment)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedenregistericds(h.session), 0);
    ASSERT_EQ(setenv("QUENDAL_TOOL_ENV_SET", "report writer", 1), 0);
    unsetenv("QUENDAL_TOOL_ENV_UNSET");
    EXPECT_EQ(noted_run(h, " v VARCHAR2(40); w VARCHAR2(40); s VARCHAR2(3) := 'abc';\n",
                        " TOOL_ENV.GETVAR('QUENDAL_TOOL_ENV_SET', v);\n note(v);\n"
                        " TOOL_ENV.GETVAR('QUENDAL_TOOL_ENV_UNSET', w);\n note(w);\n"
                        " BEGIN\n  TOOL_ENV.GETVAR('QUENDAL_TOOL_ENV_SET', s);\n EXCEPTION WHEN VALUE_ERROR THEN\n"
                        "  note('too long');\n END;\n note(s);\n"),
              "report writer null too long abc");
    // Registering again compiles nothing more.
    EXPECT_EQ(dedenregistericds(h.session), 0);
}

// TOOL_ERR over the session's error stack: counting, reading by index from the oldest or the
// top, encoding, pushing, popping and clearing, and TOOL_ERROR caught by its name.
TEST(BuiltinPackages, ToolErrReadsAndChangesTheErrorStack)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedteregistericds(h.session), 0) << h.stack();
    caxerclear(h.context);
    EXPECT_EQ(noted_run(h, "",
                        " notei(TOOL_ERR.NERRORS);\n noten(TOOL_ERR.CODE(TOOL_ERR.TOPERROR));\n note(TOOL_ERR.MESSAGE);\n"
                        " TOOL_ERR.POP;\n notei(TOOL_ERR.NERRORS);\n"
                        " TOOL_ERR.PUSHERR('FIRST', 1);\n TOOL_ERR.PUSHERR('SECOND', 2, 'a');\n"
                        " TOOL_ERR.PUSHERR('THIRD', 3, 'a', NULL, 'c');\n notei(TOOL_ERR.NERRORS);\n"
                        " IF TOOL_ERR.CODE(0) = TOOL_ERR.ENCODE('FIRST', 1) THEN note('oldest'); END IF;\n"
                        " IF TOOL_ERR.CODE(2) = TOOL_ERR.ENCODE('THIRD', 3) THEN note('newest'); END IF;\n"
                        " IF TOOL_ERR.CODE(-1) = TOOL_ERR.CODE(2) THEN note('top'); END IF;\n"
                        " noten(TOOL_ERR.CODE(3));\n noten(TOOL_ERR.CODE(-2));\n"
                        " IF TOOL_ERR.ENCODE('THIRDS', 300) = TOOL_ERR.ENCODE('THIRD', 44) THEN note('encoded'); END IF;\n"
                        " TOOL_ERR.POP;\n notei(TOOL_ERR.NERRORS);\n TOOL_ERR.CLEAR;\n notei(TOOL_ERR.NERRORS);\n"
                        " BEGIN\n  fail;\n  note('not here');\n EXCEPTION WHEN TOOL_ERR.TOOL_ERROR THEN\n"
                        "  notei(TOOL_ERR.NERRORS);\n  IF TOOL_ERR.CODE = 419858177 THEN note('its code'); END IF;\n"
                        "  note(TOOL_ERR.MESSAGE);\n END;\n"),
              "0 0 null 0 3 oldest newest top 0 0 encoded 2 0 1 its code " + expected_message(h, 0x19068701u, "x"));
    // The entries PUSHERR made: codes as ENCODE gives them, texts as given (a null one kept).
    caxerclear(h.context);
    EXPECT_EQ(noted_run(h, "", " TOOL_ERR.PUSHERR('THIRD', 3, 'a', NULL, 'c');\n"), "");
    ASSERT_EQ(caxernerrors(h.context), 1);
    const ca_error_entry *e = caxerget(h.context, 0);
    EXPECT_EQ(e->code, caxidencode("THIRD", 3));
    ASSERT_EQ(e->nparams, 3);
    EXPECT_STREQ(e->params[0], "a");
    EXPECT_STREQ(e->params[2], "c");
}

// A file's bytes.
std::string file_text(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// TEXT_IO writes a file that cmp finds equal to the bytes expected, appends to it and reads it
// back line by line to the end of the file.
TEST(BuiltinPackages, TextIoWritesAppendsAndReadsFiles)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedioregistericds(h.session), 0);
    TemporaryFolder folder("text-io");
    const std::string path = (folder.path() / "out.txt").string();
    EXPECT_EQ(noted_run(h, " f TEXT_IO.FILE_TYPE; n NUMBER := 12.5;\n",
                        " IF NOT TEXT_IO.IS_OPEN(f) THEN note('closed'); END IF;\n"
                        " f := TEXT_IO.FOPEN('" + path + "', 'w');\n"
                        " IF TEXT_IO.IS_OPEN(f) THEN note('open'); END IF;\n"
                        " TEXT_IO.PUT_LINE(f, 'first line');\n TEXT_IO.PUT(f, 'n=');\n TEXT_IO.PUT(f, n);\n"
                        " TEXT_IO.NEW_LINE(f);\n TEXT_IO.NEW_LINE(f, 0);\n"
                        " TEXT_IO.PUTF(f, '%s-%s\\n', 'one');\n TEXT_IO.PUTF(f, 'at %s of %s: 100%\\n', 'a', 'b');\n"
                        " TEXT_IO.PUT(f, TO_DATE('2024-02-29', 'YYYY-MM-DD'));\n TEXT_IO.NEW_LINE(f, 3);\n"
                        " TEXT_IO.FCLOSE(f);\n IF NOT TEXT_IO.IS_OPEN(f) THEN note('closed again'); END IF;\n"
                        " TEXT_IO.FCLOSE(f);\n"),
              "closed open closed again");
    const std::string expected = "first line\nn=12.5\none-\nat a of b: 100%\n29-FEB-24\n\n\n";
    std::ofstream((folder.path() / "expected.txt").string(), std::ios::binary) << expected;
    EXPECT_EQ(std::system(("cmp -s '" + path + "' '" + (folder.path() / "expected.txt").string() + "'").c_str()), 0)
        << file_text(path);
    // Appending (any mode beginning with a) adds a last line without a line feed; reading
    // gives every line, that last one too, and then NO_DATA_FOUND.
    EXPECT_EQ(noted_run(h, " f TEXT_IO.FILE_TYPE; line VARCHAR2(40); k QRO_INTEGER := 0;\n",
                        " f := TEXT_IO.FOPEN('" + path + "', 'append');\n TEXT_IO.PUT(f, 'tail');\n TEXT_IO.FCLOSE(f);\n"
                        " f := TEXT_IO.FOPEN('" + path + "', 'R');\n"
                        " BEGIN\n  LOOP\n   TEXT_IO.GET_LINE(f, line);\n   k := k + 1;\n   note(line);\n  END LOOP;\n"
                        " EXCEPTION WHEN NO_DATA_FOUND THEN\n  notei(k);\n END;\n TEXT_IO.FCLOSE(f);\n"),
              "first line n=12.5 one- at a of b: 100% 29-FEB-24 null null tail 8");
}

// Open errors, reading without a file, an empty file and lines longer than the item; PUT
// without a file goes to the interpreter's output.
TEST(BuiltinPackages, TextIoFailuresRaiseTheirExceptions)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedioregistericds(h.session), 0);
    ASSERT_EQ(dedteregistericds(h.session), 0);
    TemporaryFolder folder("text-io-errors");
    const std::string empty = (folder.path() / "empty.txt").string();
    const std::string long_line = (folder.path() / "long.txt").string();
    std::ofstream(empty).close();
    std::ofstream(long_line) << "abcdefgh\nxy\n";
    const std::string handler = " EXCEPTION WHEN TOOL_ERR.TOOL_ERROR THEN\n  noten(TOOL_ERR.CODE);\n"
                                "  WHEN NO_DATA_FOUND THEN\n  note('no data');\n WHEN VALUE_ERROR THEN\n  note('value');\n END;\n";
    auto attempt = [&](const std::string &statements) {
        caxerclear(h.context);
        return noted_run(h, " f TEXT_IO.FILE_TYPE; s VARCHAR2(5);\n", " BEGIN\n" + statements + handler);
    };
    EXPECT_EQ(attempt("  f := TEXT_IO.FOPEN('" + empty + "', 'x');\n"), std::to_string(0x19068701u));
    EXPECT_EQ(h.top_parameter(), "x");
    EXPECT_EQ(attempt("  f := TEXT_IO.FOPEN('" + empty + "', NULL);\n"), std::to_string(0x19068701u));
    EXPECT_EQ(attempt("  f := TEXT_IO.FOPEN('" + (folder.path() / "missing.txt").string() + "', 'r');\n"),
              std::to_string(0x19068703u));
    EXPECT_EQ(attempt("  f := TEXT_IO.FOPEN(NULL, 'r');\n"), "0");
    EXPECT_EQ(attempt("  TEXT_IO.GET_LINE(f, s);\n"), std::to_string(0x19068702u));
    EXPECT_EQ(attempt("  f := TEXT_IO.FOPEN('" + empty + "', 'r');\n  TEXT_IO.GET_LINE(f, s);\n"), "no data");
    EXPECT_EQ(attempt("  f := TEXT_IO.FOPEN('" + long_line + "', 'r');\n  TEXT_IO.GET_LINE(f, s);\n"), "value");
    EXPECT_EQ(attempt("  f := TEXT_IO.FOPEN('" + long_line + "', 'r');\n"
                      "  BEGIN TEXT_IO.GET_LINE(f, s); EXCEPTION WHEN VALUE_ERROR THEN NULL; END;\n"
                      "  TEXT_IO.GET_LINE(f, s);\n  note(s);\n  TEXT_IO.FCLOSE(f);\n"),
              "xy");
    EXPECT_EQ(noted_run(h, "", " TEXT_IO.PUT('shown');\n TEXT_IO.PUT_LINE('here');\n TEXT_IO.PUTF('%s!', 'x');\n"), "");
    std::string shown;
    ca_list *lines = deiinoutput(h.session);
    for (int32_t i = 0; i < calpnitems(h.context, lines); ++i)
        shown += reinterpret_cast<const char *>(calpitem(h.context, lines, i)) + std::string("|");
    EXPECT_EQ(shown, "shown|here|\n|x!|");
}

// LIST: items by position from the front (-1 the last), insertion rules, empty slots from null
// items, and FAIL for a missing item or list.
TEST(BuiltinPackages, ListKeepsOrderedStrings)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedliregistericds(h.session), 0);
    EXPECT_EQ(noted_run(h, " l LIST.LISTOFCHAR; nothing LIST.LISTOFCHAR;\n",
                        " l := LIST.MAKE;\n notei(LIST.NITEMS(l));\n LIST.APPENDITEM(l, 'b');\n LIST.PREPENDITEM(l, 'a');\n"
                        " note(LIST.GETITEM(l, 0));\n note(LIST.GETITEM(l, -1));\n LIST.INSERTITEM(l, 1, 'mid');\n"
                        " LIST.INSERTITEM(l, 3, 'end');\n LIST.INSERTITEM(l, -2, 'after');\n LIST.INSERTITEM(l, -1, 'before');\n"
                        " FOR i IN 0 .. LIST.NITEMS(l) - 1 LOOP\n  note(LIST.GETITEM(l, i));\n END LOOP;\n"
                        " BEGIN LIST.INSERTITEM(l, 99, 'x'); EXCEPTION WHEN LIST.FAIL THEN note('past'); END;\n"
                        " BEGIN LIST.INSERTITEM(l, -3, 'x'); EXCEPTION WHEN LIST.FAIL THEN note('below'); END;\n"
                        " LIST.DELETEITEM(l, 0);\n LIST.DELETEITEM(l, -1);\n notei(LIST.NITEMS(l));\n"
                        " LIST.APPENDITEM(l, NULL);\n notei(LIST.NITEMS(l));\n"
                        " BEGIN note(LIST.GETITEM(l, -1)); EXCEPTION WHEN LIST.FAIL THEN note('empty slot'); END;\n"
                        " BEGIN LIST.DELETEITEM(l, -1); EXCEPTION WHEN LIST.FAIL THEN notei(LIST.NITEMS(l)); END;\n"
                        " LIST.DESTROY(nothing);\n"
                        " BEGIN notei(LIST.NITEMS(nothing)); EXCEPTION WHEN LIST.FAIL THEN note('no list'); END;\n"
                        " LIST.DESTROY(l);\n"),
              "0 a b a mid b end before after past below 4 5 empty slot 5 no list");
}

// ZQN_FFI: C functions of libm, libc and a test library called with every C type; pointers
// in and out, results through returned addresses, and the registration limits and refusals.
TEST(BuiltinPackages, ForeignFunctionsAreCalledWithCsTypesAndResults)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedffregistericds(h.session), 0);
    ASSERT_EQ(dedteregistericds(h.session), 0);
    const std::string calls =
        " m ZQN_FFI.LIBHANDLETYPE; t ZQN_FFI.LIBHANDLETYPE; f ZQN_FFI.FUNCHANDLETYPE; g ZQN_FFI.FUNCHANDLETYPE;\n"
        " p ZQN_FFI.POINTERTYPE; s VARCHAR2(40); k QRO_INTEGER; x NUMBER;\n"
        " FUNCTION n_n(h ZQN_FFI.FUNCHANDLETYPE, a NUMBER) RETURN NUMBER; PRAGMA INTERFACE (C, n_n, 11265);\n"
        " FUNCTION s_i(h ZQN_FFI.FUNCHANDLETYPE, a IN OUT VARCHAR2) RETURN QRO_INTEGER; PRAGMA INTERFACE (C, s_i, 11265);\n"
        " FUNCTION c_c(h ZQN_FFI.FUNCHANDLETYPE, a VARCHAR2) RETURN VARCHAR2; PRAGMA INTERFACE (C, c_c, 11265);\n"
        " FUNCTION i_i(h ZQN_FFI.FUNCHANDLETYPE, a QRO_INTEGER) RETURN QRO_INTEGER; PRAGMA INTERFACE (C, i_i, 11265);\n"
        " FUNCTION ii_i(h ZQN_FFI.FUNCHANDLETYPE, a QRO_INTEGER, b QRO_INTEGER) RETURN QRO_INTEGER;\n"
        " PRAGMA INTERFACE (C, ii_i, 11265);\n"
        " PROCEDURE s_(h ZQN_FFI.FUNCHANDLETYPE, a IN OUT VARCHAR2); PRAGMA INTERFACE (C, s_, 11265);\n"
        " PROCEDURE ip_(h ZQN_FFI.FUNCHANDLETYPE, a IN OUT QRO_INTEGER); PRAGMA INTERFACE (C, ip_, 11265);\n"
        " PROCEDURE np_(h ZQN_FFI.FUNCHANDLETYPE, a IN OUT NUMBER); PRAGMA INTERFACE (C, np_, 11265);\n"
        " FUNCTION v_s(h ZQN_FFI.FUNCHANDLETYPE) RETURN VARCHAR2; PRAGMA INTERFACE (C, v_s, 11265);\n"
        " FUNCTION v_i(h ZQN_FFI.FUNCHANDLETYPE) RETURN QRO_INTEGER; PRAGMA INTERFACE (C, v_i, 11265);\n"
        " FUNCTION v_p(h ZQN_FFI.FUNCHANDLETYPE) RETURN ZQN_FFI.POINTERTYPE; PRAGMA INTERFACE (C, v_p, 11265);\n"
        " FUNCTION p_i(h ZQN_FFI.FUNCHANDLETYPE, a IN OUT ZQN_FFI.POINTERTYPE) RETURN QRO_INTEGER;\n"
        " PRAGMA INTERFACE (C, p_i, 11265);\n"
        "";
    // Registers a function of the test library as f: its result and its one parameter.
    auto fn = [](const char *name, const char *result, const char *parameter = nullptr) {
        std::string text = std::string(" f := ZQN_FFI.REGISTER_FUNCTION(t, '") + name + "');";
        if (parameter)
            text += std::string(" ZQN_FFI.REGISTER_PARAMETER(f, ") + parameter + ");";
        return text + " ZQN_FFI.REGISTER_RETURN(f, " + result + ");\n";
    };
    const std::string body =
        " m := ZQN_FFI.REGISTER_LIBRARY(NULL, 'libm.so.6');\n"
        " f := ZQN_FFI.REGISTER_FUNCTION(m, 'cos');\n"
        " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_DOUBLE);\n"
        " ZQN_FFI.REGISTER_RETURN(f, ZQN_FFI.C_DOUBLE);\n"
        " noten(n_n(f, 0));\n noten(n_n(f, 1));\n"
        " m := ZQN_FFI.REGISTER_LIBRARY(NULL, 'libc.so.6');\n"
        " f := ZQN_FFI.REGISTER_FUNCTION(m, 'strlen');\n"
        " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_CHAR_PTR);\n"
        " ZQN_FFI.REGISTER_RETURN(f, ZQN_FFI.C_INT);\n"
        " s := 'hello world';\n notei(s_i(f, s));\n"
        " t := ZQN_FFI.REGISTER_LIBRARY('" + std::string(FFI_TEST_LIBRARY_DIR) + "', '" FFI_TEST_LIBRARY_NAME "');\n" +
        fn("ffi_next_char", "ZQN_FFI.C_CHAR", "ZQN_FFI.C_CHAR") + " note(c_c(f, 'a'));\n" +
        fn("ffi_negate_short", "ZQN_FFI.C_SHORT", "ZQN_FFI.C_SHORT") + " notei(i_i(f, 70000));\n" +
        fn("ffi_add_ints", "ZQN_FFI.C_INT", "ZQN_FFI.C_INT") + " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_INT);\n"
        " notei(ii_i(f, 40, 2));\n" +
        fn("ffi_times_long", "ZQN_FFI.C_LONG", "ZQN_FFI.C_LONG") + " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_LONG);\n"
        " notei(ii_i(f, -6, 7));\n" +
        fn("ffi_third", "ZQN_FFI.C_FLOAT", "ZQN_FFI.C_FLOAT") + " noten(n_n(f, 1));\n" +
        fn("ffi_half", "ZQN_FFI.C_DOUBLE", "ZQN_FFI.C_DOUBLE") + " noten(n_n(f, 5));\n" +
        fn("ffi_upcase", "ZQN_FFI.C_VOID", "ZQN_FFI.C_CHAR_PTR") + " s := 'shout'; s_(f, s); note(s);\n" +
        fn("ffi_bump_short", "ZQN_FFI.C_VOID", "ZQN_FFI.C_SHORT_PTR") + " k := 3; ip_(f, k); notei(k);\n" +
        fn("ffi_bump", "ZQN_FFI.C_VOID", "ZQN_FFI.C_INT_PTR") + " k := 3; ip_(f, k); notei(k);\n" +
        fn("ffi_scale_float", "ZQN_FFI.C_VOID", "ZQN_FFI.C_FLOAT_PTR") + " x := 3; np_(f, x); noten(x);\n" +
        fn("ffi_scale", "ZQN_FFI.C_VOID", "ZQN_FFI.C_DOUBLE_PTR") + " x := 3; np_(f, x); noten(x);\n" +
        fn("ffi_greeting", "ZQN_FFI.C_CHAR_PTR") + " note(v_s(f));\n" +
        // A null address returned for a pointer type reads as NULL.
        fn("ffi_no_int", "ZQN_FFI.C_INT_PTR") + " k := v_i(f); IF k IS NULL THEN note('null'); END IF;\n" +
        fn("ffi_box", "ZQN_FFI.C_DVOID_PTR") + " p := v_p(f);\n" +
        fn("ffi_unbox", "ZQN_FFI.C_INT", "ZQN_FFI.C_DVOID_PTR") +
        " IF NOT ZQN_FFI.IS_NULL_PTR(p) THEN notei(p_i(f, p)); END IF;\n" +
        fn("ffi_upcase", "ZQN_FFI.C_VOID", "ZQN_FFI.C_CHAR_PTR") +
        " s := NULL; s_(f, s); IF s IS NULL THEN note('null'); END IF;\n"
        // 59 words take 236 bytes: one more int fits, a double then does not.
        " f := ZQN_FFI.REGISTER_FUNCTION(t, 'ffi_sum60');\n"
        " FOR i IN 1 .. 60 LOOP ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_INT); END LOOP;\n"
        " BEGIN ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_DOUBLE);\n"
        " EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN noten(TOOL_ERR.CODE); END;\n"
        " BEGIN ZQN_FFI.REGISTER_PARAMETER(f, 7); EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN noten(TOOL_ERR.CODE); END;\n" +
        fn("ffi_add_ints", "9", "ZQN_FFI.C_INT") +
        " BEGIN notei(i_i(f, 1)); EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN noten(TOOL_ERR.CODE); END;\n"
        " BEGIN f := ZQN_FFI.REGISTER_FUNCTION(t, 'ffi_nowhere');\n"
        " EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN noten(TOOL_ERR.CODE); END;\n"
        " BEGIN m := ZQN_FFI.REGISTER_LIBRARY(NULL, 'libnowhere.so');\n"
        " EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN noten(TOOL_ERR.CODE); END;\n"
        // A handle that names no function, and a function whose library was unloaded.
        " g.HANDLE := 12345;\n BEGIN notei(i_i(g, 1)); EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN note('forged'); END;\n" +
        fn("ffi_negate_short", "ZQN_FFI.C_SHORT", "ZQN_FFI.C_SHORT") +
        " g := ZQN_FFI.FIND_FUNCTION('" FFI_TEST_LIBRARY_NAME "', 'FFI_NEGATE_SHORT'); notei(i_i(g, 5));\n"
        " ZQN_FFI.UNLOAD_LIBRARY(t);\n"
        " BEGIN notei(i_i(g, 1)); EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN note('unloaded'); END;\n"
        " BEGIN m := ZQN_FFI.FIND_LIBRARY(RPAD('x', 2000, 'x'));\n"
        " EXCEPTION WHEN ZQN_FFI.FFI_ERROR THEN note('long'); END;\n";
    // NUMBER shows a fraction without its leading zero.
    char cos1[64];
    std::snprintf(cos1, sizeof cos1, "%.17g", std::cos(1.0));
    ASSERT_EQ(cos1[0], '0');
    EXPECT_EQ(noted_run(h, calls, body),
              "1 " + std::string(cos1 + 1) + " 11 b -4464 42 -42 .333333343 2.5 SHOUT -4 8 4.5 6 hello null 42 null " +
                  std::to_string(0x19065287u) + " " + std::to_string(0x19065281u) + " " + std::to_string(0x19065282u) +
                  " " + std::to_string(0x19065284u) + " " + std::to_string(0x19065283u) + " forged -5 unloaded long");
}


// GENERATE_FOREIGN writes a package wrapping a library's registered functions; the package
// registers them again in its initialisation and calls them by their own names.
TEST(BuiltinPackages, AGeneratedForeignPackageCallsItsLibrarysFunctions)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedffregistericds(h.session), 0);
    EXPECT_EQ(noted_run(h, " m ZQN_FFI.LIBHANDLETYPE; f ZQN_FFI.FUNCHANDLETYPE;\n",
                        " m := ZQN_FFI.REGISTER_LIBRARY(NULL, 'libm.so.6');\n"
                        " f := ZQN_FFI.REGISTER_FUNCTION(m, 'cos');\n"
                        " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_DOUBLE);\n"
                        " ZQN_FFI.REGISTER_RETURN(f, ZQN_FFI.C_DOUBLE);\n"
                        " f := ZQN_FFI.REGISTER_FUNCTION(m, 'frexp');\n"
                        " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_DOUBLE);\n"
                        " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_INT_PTR);\n"
                        " ZQN_FFI.REGISTER_RETURN(f, ZQN_FFI.C_DOUBLE);\n"
                        " ZQN_FFI.GENERATE_FOREIGN(m);\n"),
              "")
        << h.stack();
    EXPECT_EQ(noted_run(h, " e QRO_INTEGER;\n", " noten(LIBM_FFI.cos(0));\n noten(LIBM_FFI.frexp(12, e));\n notei(e);\n"),
              "1 .75 4");
    // A function without a result becomes a procedure; a package name of 40 characters keeps 31.
    EXPECT_EQ(noted_run(h, " t ZQN_FFI.LIBHANDLETYPE; f ZQN_FFI.FUNCHANDLETYPE;\n",
                        " t := ZQN_FFI.REGISTER_LIBRARY('" + std::string(FFI_TEST_LIBRARY_DIR) + "', '" FFI_TEST_LIBRARY_NAME "');\n"
                        " f := ZQN_FFI.REGISTER_FUNCTION(t, 'ffi_bump', ZQN_FFI.PASCAL_STD);\n"
                        " ZQN_FFI.REGISTER_PARAMETER(f, ZQN_FFI.C_INT_PTR);\n"
                        " ZQN_FFI.GENERATE_FOREIGN(t, RPAD('P', 40, 'Q'));\n"),
              "")
        << h.stack();
    const std::string package = "P" + std::string(30, 'Q');
    EXPECT_EQ(noted_run(h, " k QRO_INTEGER := 1;\n", " " + package + ".ffi_bump(k);\n notei(k);\n"), "6");
}

// DDE without data-exchange servers: programs start as processes of their own and never
// through a shell; no conversation opens; formats come from the standard table and the names
// the session registers.
TEST(BuiltinPackages, DdeStartsProgramsAndKnowsTheFormatsButOpensNoConversation)
{
    TemporaryFolder dir("dde");
    const std::string marker = (dir.path() / "x").string();
    HostSession h(nullptr);
    ASSERT_EQ(sdeddregistericds(h.session), 0);
    const std::string catching = " EXCEPTION WHEN OTHERS THEN noten(SQLCODE); END;\n";
    EXPECT_EQ(noted_run(h, " id QRO_INTEGER; s VARCHAR2(10);\n",
                        " notei(DDE.GETFORMATNUM('cf_text'));\n note(DDE.GETFORMATSTR(131));\n"
                        " notei(DDE.GETFORMATNUM('Quendal Rows'));\n notei(DDE.GETFORMATNUM('QUENDAL ROWS'));\n"
                        " note(DDE.GETFORMATSTR(49152));\n"
                        " BEGIN note(DDE.GETFORMATSTR(49153));" + catching +
                        " BEGIN id := DDE.APP_BEGIN('true', 0);" + catching +
                        " BEGIN id := DDE.APP_BEGIN('/bin/true.x', 3);" + catching +
                        // The text is one program's words: the ";" is an argument, no second command.
                        " id := DDE.APP_BEGIN('/bin/echo a.b ; touch " + marker + "', 0);\n"
                        " DDE.APP_END(id);\n DDE.APP_FOCUS(id);\n"
                        " id := DDE.APP_BEGIN('/usr/bin/env true.x', 0);\n IF id > 0 THEN note('started'); END IF;\n"
                        " BEGIN id := DDE.INITIATE('Excel', 'Sheet1');" + catching +
                        " BEGIN DDE.EXECUTE(0, 'x', 0);" + catching +
                        " BEGIN DDE.EXECUTE(5, 'x', 0);" + catching +
                        " BEGIN DDE.POKE(5, 'r1c1', NULL, 1, 0);" + catching +
                        " BEGIN DDE.REQUEST(5, 'r1c1', s, 1, 0);" + catching +
                        " BEGIN DDE.TERMINATE(5);" + catching),
              "1 CF_DSPMETAFILEPICT 49152 49152 Quendal Rows -106502 -106500 -106500 started -106556 -106504 -106553 "
              "-302000 -106553 -106553");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

// TOOL_RES reads the string resources a resource file holds, from the file a handle names or
// from whichever open file holds them; a closed handle and another resource type are refused.
TEST(BuiltinPackages, ToolResReadsStringResourcesTheResourceManagerWrote)
{
    TemporaryFolder dir("tool-res");
    const std::string path = (dir.path() / "texts.res").string();
    ut_context *toolkit = utcnc();
    rem_startup start{};
    ASSERT_EQ(remsu(toolkit, &start), 0);
    {
        rem_file_request q{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *f = remfcr(toolkit, &q);
        ASSERT_NE(f, nullptr);
        for (const auto &[name, text] : {std::pair<const char *, const char *>{"greeting", "Good morning, reader"},
                                         {"hi", "hey"}}) {
            rem_node *node = remncr(toolkit);
            remnss(toolkit, node, "string", text, -1, 0);
            ASSERT_EQ(remrcr(toolkit, f, name, "string"), 0);
            ASSERT_EQ(remrsc(toolkit, f, name, "string", node, nullptr), 0);
            remndy(toolkit, node, nullptr);
        }
        ASSERT_EQ(remfco(toolkit, f), 0);
        ASSERT_EQ(remfcl(toolkit, f), 0);
    }
    {
        HostSession h(nullptr);
        h.context->rem_context = toolkit;
        ASSERT_EQ(dedtrregistericds(h.session), 0);
        const std::string catching = " EXCEPTION WHEN OTHERS THEN noten(SQLCODE); END;\n";
        EXPECT_EQ(noted_run(h, " f TOOL_RES.RFHANDLE; g TOOL_RES.RFHANDLE;\n",
                            " BEGIN f := TOOL_RES.RFOPEN('" + path + ".none');" + catching +
                                " f := TOOL_RES.RFOPEN('" + path + "');\n"
                                " note(TOOL_RES.RFREAD(f, 'greeting'));\n note(TOOL_RES.RFREAD('hi'));\n"
                                " BEGIN note(TOOL_RES.RFREAD(f, 'hi', 'menu'));" + catching +
                                " BEGIN note(TOOL_RES.RFREAD('nothing'));" + catching +
                                " g := f;\n TOOL_RES.RFCLOSE(f);\n IF f.HANDLE IS NULL THEN note('closed'); END IF;\n"
                                " BEGIN TOOL_RES.RFCLOSE(f);" + catching +
                                " BEGIN note(TOOL_RES.RFREAD(g, 'hi'));" + catching),
                  "-105001 Good morning, reader hey -105003 -105003 closed -105002 -105002");
        h.context->rem_context = nullptr;
    }
    remsd(toolkit);
    EXPECT_EQ(utcnd(toolkit), 0);
}

// ZQN_PROF: a timer counts the milliseconds its session's run spends between its start and
// its stop, as a steady clock measures the same stretch; never started it reads 0, reset 0 again.
TEST(BuiltinPackages, ProfileTimersMeasureTheRunBetweenStartAndStop)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedopregistericds(h.session), 0);
    const auto before = std::chrono::steady_clock::now();
    const std::string got = noted_run(
        h, " n NUMBER := 0;\n",
        " ZQN_PROF.CREATE_TIMER('idle');\n notei(ZQN_PROF.ELAPSED_TIME('idle'));\n"
        " ZQN_PROF.CREATE_TIMER('loop');\n ZQN_PROF.START_TIMER('loop');\n"
        " FOR i IN 1 .. 300000 LOOP n := n + i; END LOOP;\n"
        " ZQN_PROF.STOP_TIMER('loop');\n notei(ZQN_PROF.ELAPSED_TIME('loop'));\n"
        " FOR i IN 1 .. 300000 LOOP n := n + i; END LOOP;\n notei(ZQN_PROF.ELAPSED_TIME('loop'));\n"
        " ZQN_PROF.RESET_TIMER('loop');\n notei(ZQN_PROF.ELAPSED_TIME('loop'));\n"
        " ZQN_PROF.DESTROY_TIMER('loop');\n"
        " BEGIN ZQN_PROF.START_TIMER('loop'); EXCEPTION WHEN ZQN_PROF.BAD_TIMER THEN note('gone'); END;\n"
        " BEGIN notei(ZQN_PROF.ELAPSED_TIME(NULL)); EXCEPTION WHEN ZQN_PROF.BAD_TIMER THEN note('no name'); END;\n");
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    int idle = -1, loop = -1, later = -1, reset = -1;
    char tail[32] = {};
    ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %d %d %31[a-z ]", &idle, &loop, &later, &reset, tail), 5) << got;
    EXPECT_EQ(idle, 0);
    EXPECT_GT(loop, 0) << got;
    EXPECT_LE(loop, whole.count());
    // Stopped, the timer no longer counts the second loop.
    EXPECT_EQ(later, loop);
    EXPECT_EQ(reset, 0);
    EXPECT_STREQ(tail, "gone no name");
}

// The QA table, with the test host's own declarations: internal objects by handle, the
// identifier counter, the connection, and files copied and removed without raising.
TEST(BuiltinPackages, TheQaTableLooksIntoTheSession)
{
    TemporaryFolder dir("qa");
    const std::string from = (dir.path() / "from.txt").string(), to = (dir.path() / "to.txt").string();
    { std::ofstream(from) << "copied\n"; }
    HostSession h(nullptr);
    ASSERT_EQ(dedqaregistericds(h.session), 0);
    const std::string qa =
        " FUNCTION gethandle(n VARCHAR2) RETURN QRO_INTEGER; PRAGMA INTERFACE (C, gethandle, 12801);\n"
        " FUNCTION idcount RETURN NUMBER; PRAGMA INTERFACE (C, idcount, 12802);\n"
        " PROCEDURE nop; PRAGMA INTERFACE (C, nop, 12803);\n"
        " FUNCTION connected RETURN BOOLEAN; PRAGMA INTERFACE (C, connected, 12804);\n"
        " PROCEDURE removefile(n VARCHAR2); PRAGMA INTERFACE (C, removefile, 12805);\n"
        " PROCEDURE copyfile(a VARCHAR2, b VARCHAR2); PRAGMA INTERFACE (C, copyfile, 12806);\n"
        " PROCEDURE setidcount(n QRO_INTEGER); PRAGMA INTERFACE (C, setidcount, 12807);\n";
    EXPECT_EQ(noted_run(h, qa,
                        " IF gethandle('CAX') > 0 AND gethandle('depcxh') > 0 THEN note('handles'); END IF;\n"
                        " IF gethandle('cax') = gethandle('CAX') THEN note('same'); END IF;\n"
                        " IF gethandle('other') IS NULL THEN note('null'); END IF;\n"
                        " nop;\n IF NOT connected THEN note('alone'); END IF;\n"
                        " setidcount(5);\n noten(idcount);\n"
                        " copyfile('" + from + "', '" + to + "');\n removefile('" + from + "');\n"
                        " removefile('" + from + "');\n copyfile(NULL, 'x');\n"),
              "handles same null alone 3");
    EXPECT_EQ(depcxidgen(h.session), 5);
    EXPECT_FALSE(std::filesystem::exists(from));
    std::ifstream copied(to);
    std::string line;
    std::getline(copied, line);
    EXPECT_EQ(line, "copied");
}

// A host's own package compiles into the session: units use its subprograms, its state and
// the interface subprograms the host registered for it; a name can be taken once.
TEST(BuiltinPackages, HostPackagesCompileIntoTheSession)
{
    HostSession h(nullptr);
    const char *spec = "PACKAGE GUQ_TEST IS\n counter QRO_INTEGER := 0;\n FUNCTION greet (who VARCHAR2) RETURN VARCHAR2;\n"
                       " PROCEDURE shout (s VARCHAR2);\n PRAGMA INTERFACE (C, shout, 2049);\nEND;\n";
    const char *body = "PACKAGE BODY GUQ_TEST IS\n FUNCTION greet (who VARCHAR2) RETURN VARCHAR2 IS\n BEGIN\n"
                       "  counter := counter + 1;\n  RETURN 'hi ' || who;\n END;\nEND;\n";
    ASSERT_EQ(depcxpackage(h.session, "GUQ_TEST", spec, body), 0) << h.stack();
    EXPECT_EQ(noted_run(h, "", " note(GUQ_TEST.greet('ann'));\n GUQ_TEST.shout('loud');\n notei(GUQ_TEST.counter);\n"),
              "hi ann loud 1");
    EXPECT_EQ(depcxpackage(h.session, "GUQ_TEST", spec, body), 0x191F2182);
    EXPECT_EQ(depcxpackage(h.session, "TEXT_IO", spec, body), 0x191F2182);
}

// A host package that waits for a unit naming it: kept uncompiled (a body that cannot compile
// does not stop the units that never name it), compiled by the first unit that names it in any
// case, and then used with its state like one compiled at once; a longer name holding its
// name, or a package of the same name given again, does not count.
TEST(BuiltinPackages, HostPackageWaitsForAUnitNamingIt)
{
    const char *spec = "PACKAGE GUQ_LATE IS\n counter QRO_INTEGER := 0;\n FUNCTION greet (who VARCHAR2) RETURN VARCHAR2;\nEND;\n";
    const char *body = "PACKAGE BODY GUQ_LATE IS\n FUNCTION greet (who VARCHAR2) RETURN VARCHAR2 IS\n BEGIN\n"
                       "  counter := counter + 1;\n  RETURN 'hi ' || who;\n END;\nEND;\n";
    const char *broken = "PACKAGE BODY GUQ_LATE IS\n FUNCTION greet (who VARCHAR2) RETURN VARCHAR2 IS\n BEGIN\n"
                         "  RETURN nowhere;\n END;\nEND;\n";
    struct Case {
        const char *body, *declarations, *statements, *noted;
    } const cases[] = {
        {broken, " guq_later QRO_INTEGER := 3;\n", " notei(guq_later);\n", "3"},
        {body, "", " note(guq_late.greet('ann'));\n note(Guq_Late.greet('bo'));\n notei(GUQ_LATE.counter);\n",
         "hi ann hi bo 2"},
    };
    for (const Case &c : cases) {
        HostSession h(nullptr);
        ASSERT_EQ(depcxpackagewhennamed(h.session, "GUQ_LATE", spec, c.body), 0) << h.stack();
        EXPECT_EQ(noted_run(h, c.declarations, c.statements), c.noted) << c.statements;
        EXPECT_EQ(depcxpackagewhennamed(h.session, "GUQ_LATE", spec, body), 0x191F2182);
    }
    // The unit naming a package that cannot compile fails, and so does the next one naming it.
    HostSession h(nullptr);
    ASSERT_EQ(depcxpackagewhennamed(h.session, "GUQ_LATE", spec, broken), 0) << h.stack();
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(deppucompile(h.context, h.unit("PROCEDURE p IS\n s VARCHAR2(9);\nBEGIN\n s := GUQ_LATE.greet('x');\nEND;\n")),
                  0u);
}

} // namespace

// A host's own operations table given to a running session replaces the session's: the runtime
// goes on with the host's table, never the one the session freed.
TEST(Hosting, HostsOperationsTableReplacesTheSessions)
{
    HostSession h(nullptr);
    depcx_request g{};
    g.mask0 = 1u << 1;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    static system_operations_table host;
    host = *g.sysops;
    static int32_t allocations;
    allocations = 0;
    static decltype(host.allocate) allocate;
    allocate = host.allocate;
    host.allocate = [](runtime_session *s, void *p, uint32_t n, int32_t zero, int32_t tag) {
        ++allocations;
        return allocate(s, p, n, zero, tag);
    };
    depcx_request r{};
    r.mask0 = 1u << 1;
    r.sysops = &host;
    ASSERT_EQ(depcxset(h.session, &r), 0u);
    HostSession::Outcome o = h.run("PROCEDURE main IS n QRO_INTEGER := 1; BEGIN n := n + 1; END;\n");
    EXPECT_EQ(o.run, 0u);
    EXPECT_GT(allocations, 0);
}

// Leaving a connection with no run current destroys the runs the host suspended (here one
// suspended from its line hook), and the session does not destroy them again at its end.
TEST(Hosting, LeavingTheConnectionDestroysSuspendedRuns)
{
    HostSession h(nullptr);
    upi_logon_area connection{};  // a logon area, not logged on: the session only holds it
    depcx_request c{};
    c.mask0 = (1u << 10) | (1u << 22);
    c.connection = &connection;
    c.line_hook = [](ca_context *, dep_session *s, dep_progunit *, int32_t) { depcxsuspend(s, 0); };
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    while (caxernerrors(h.context) > 0)
        caxerpop(h.context);
    dep_progunit *u = h.unit("PROCEDURE main IS\n  n QRO_INTEGER := 0;\nBEGIN\n  n := n + 1;\nEND;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    depxcrun(h.context, e);
    depcx_request g{};
    g.mask0 = 1u << 6;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    ASSERT_EQ(calpnitems(h.context, g.suspended), 1);
    EXPECT_EQ(calpitem(h.context, g.suspended, 0), reinterpret_cast<uintptr_t>(e));
    c.mask0 = 1u << 10;
    c.connection = nullptr;
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    EXPECT_EQ(calpnitems(h.context, g.suspended), 0);
}

// A run asked to stop from its line hook stops there and waits on the stack of suspended
// runs; resuming it runs it on to its end and gives what the run gave.
TEST(Hosting, ASuspendedRunIsResumedToItsEnd)
{
    HostSession h(nullptr);
    static int lines;
    lines = 0;
    depcx_request c{};
    c.mask0 = 1u << 22;
    c.line_hook = [](ca_context *, dep_session *s, dep_progunit *, int32_t) {
        if (lines++ == 0)
            depcxsuspend(s, 0);
    };
    ASSERT_EQ(depcxset(h.session, &c), 0u);
    dep_progunit *u = h.unit("PROCEDURE main IS\n  n QRO_INTEGER := 0;\nBEGIN\n  n := n + 1;\n  n := n * 2;\nEND;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 1u);
    depxc_request state{};
    state.mask = 0x200;
    ASSERT_EQ(depxcget(h.context, e, &state), 0u);
    EXPECT_EQ(state.state, DEPXC_SUSPENDED);
    const int stopped_after = lines;
    EXPECT_EQ(depcxrsume(h.session), 0u);
    ASSERT_EQ(depxcget(h.context, e, &state), 0u);
    EXPECT_EQ(state.state, DEPXC_COMPLETED);
    EXPECT_GT(lines, stopped_after) << "the resumed run ran no further line";
    depcx_request g{};
    g.mask0 = 1u << 6;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    EXPECT_EQ(calpnitems(h.context, g.suspended), 0);
    while (caxernerrors(h.context) > 0)
        caxerpop(h.context);
    EXPECT_EQ(depcxrsume(h.session), 2u);
    EXPECT_EQ(caxercode(h.context), DEPCX_ERR_NO_EXECUTION);
    depxcdestroy(h.context, e);
}

namespace {
TEST_P(Hosting, UnitWithSqlRunsAgainInTheSameAndAFreshContext)
{
    HostSession h(&db.lda);
    dep_progunit *u = h.unit(kCopy);
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    depxcdestroy(h.context, e);
    e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    depxcdestroy(h.context, e);
}
} // namespace

namespace {
// Exponentiation of integers by the machine's power instruction, of numbers by POWER.
TEST(Hosting, ExponentiationRaisesIntegersAndNumbers)
{
    HostSession h(nullptr);
    EXPECT_EQ(noted_run(h, " k QRO_INTEGER := 2; n NUMBER := 1.5;\n",
                        " notei(k ** 10); notei(3 ** 0); notei((-k) ** 3); noten(n ** 2); noten((n + 0.5) ** (-1));\n"),
              "1024 1 -8 2.25 .5");
    EXPECT_EQ(noted_run(h, " k QRO_INTEGER := 2;\n", " notei(k ** 31);\n"), " exception 6502");
    EXPECT_EQ(noted_run(h, " k QRO_INTEGER := 2;\n", " notei(k ** (-1));\n"), " exception 6502");
}
} // namespace

namespace {
// ZQN_NLS answers from the session's language settings (AMERICAN_AMERICA.US7ASCII unless the
// process names another); attributes outside 1 to 70 and settings without a value raise the
// package's exceptions.
TEST(BuiltinPackages, ZqnNlsAnswersFromTheLanguageSettings)
{
    ASSERT_EQ(unsetenv("NLS_LANG"), 0);
    HostSession h(nullptr);
    ASSERT_EQ(dedtnregistericds(h.session), 0);
    EXPECT_EQ(noted_run(h, "",
                        " note(ZQN_NLS.GET_LANG_STR(ZQN_NLS.MON1)); note(ZQN_NLS.GET_LANG_STR(70));\n"
                        " note(ZQN_NLS.GET_LANG_STR(65537)); note(ZQN_NLS.GET_LANG_STR(ZQN_NLS.DAY7_ABBR));\n"
                        " note(ZQN_NLS.GET_LANG_STR(ZQN_NLS.CURRENT_TERRITORY));\n"
                        " noten(ZQN_NLS.GET_LANG_SCALAR(ZQN_NLS.WEEK_START));\n"
                        " IF ZQN_NLS.AMERICAN AND ZQN_NLS.SINGLE_BYTE AND NOT ZQN_NLS.RIGHT_TO_LEFT\n"
                        "    AND NOT ZQN_NLS.LINGUISTIC_COLLATE THEN note('yes'); END IF;\n"),
              "JANUARY AMERICAN MONDAY SUN AMERICA 7 yes");
    EXPECT_EQ(noted_run(h, "", " note(ZQN_NLS.GET_LANG_STR(0));\n"), " exception 105502");
    EXPECT_EQ(noted_run(h, "", " note(ZQN_NLS.GET_LANG_STR(71));\n"), " exception 105502");
    EXPECT_EQ(noted_run(h, " k QRO_INTEGER;\n", " note(ZQN_NLS.GET_LANG_STR(k));\n"), " exception 105501");
    EXPECT_EQ(noted_run(h, "", " noten(ZQN_NLS.GET_LANG_SCALAR(ZQN_NLS.MON1));\n"), " exception 105503");
}
} // namespace

namespace {

uint32_t agree(ca_context *, dep_session *, uintptr_t, uint32_t, int32_t, const char *const *, int32_t *yes)
{
    *yes = 1;
    return 0;
}

} // namespace

// Evaluated text reaches the database through the session's connection: a procedure defined,
// run, defined again through an open copy and run again, and a block run once.
TEST_P(Hosting, EvaluatedDefinitionsAndBlocksWriteThroughTheSessionsConnection)
{
    HostSession h(&db.lda);
    depcx_request r{};
    r.mask0 = 1u << 18;
    r.confirm = agree;
    ASSERT_EQ(depcxset(h.session, &r), 0u);
    auto run = [&](dep_progunit *u) {
        dep_execution *e = depxccreate(h.context, h.session, nullptr);
        EXPECT_EQ(depxcinit(h.context, e, u), 0u);
        EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
        depxcdestroy(h.context, e);
    };
    dep_progunit *fill = nullptr;
    int32_t suspended = 0;
    ASSERT_EQ(depspeval(h.context, h.session, "PROCEDURE fill IS BEGIN INSERT INTO dst VALUES (1, 10); END;", &fill,
                        &suspended),
              0u)
        << h.stack();
    run(fill);
    dep_progunit *again = nullptr;
    ASSERT_EQ(depspeval(h.context, h.session, "PROCEDURE fill IS BEGIN INSERT INTO dst VALUES (2, 20); END;", &again,
                        &suspended),
              0u)
        << h.stack();
    EXPECT_EQ(again, fill);
    run(fill);
    dep_progunit *block = nullptr;
    ASSERT_EQ(depspeval(h.context, h.session, "BEGIN INSERT INTO dst SELECT id, amount FROM src WHERE id = 1; END;",
                        &block, &suspended),
              0u)
        << h.stack();
    EXPECT_EQ(block, nullptr);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst ORDER BY id, amount"), "1|10\n1|105\n2|20\n");
    deppudestroy(h.context, fill);
}

namespace {
// Program units of a session use one another's code: a package's specification and body
// units keep their state for a third unit, in whichever order they were compiled, and
// recompiling the specification leaves what used it without code.

void run_unit(HostSession &h, dep_progunit *u)
{
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u) << h.stack();
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    depxcdestroy(h.context, e);
}

TEST_P(Hosting, PackageUnitsKeepTheirStateForAThirdUnit)
{
    for (bool body_first : {false, true}) {
        SCOPED_TRACE(body_first);
        db.exec("DELETE FROM dst");
        HostSession h(&db.lda);
        dep_progunit *spec = h.unit(kCounterSpec);
        dep_progunit *body = h.unit(kCounterBody);
        dep_progunit *client = h.unit(kCounterClient);
        for (dep_progunit *u : body_first ? std::vector{body, spec, client} : std::vector{spec, body, client})
            ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
        run_unit(h, client);
        run_unit(h, client);
        ASSERT_EQ(upicom(&db.lda), 0);
        EXPECT_EQ(tool("SELECT id, amount FROM dst ORDER BY amount"), "1|15\n1|25\n");
        // The client depends on the specification, the body on it too.
        ca_list *users = deppurdon(h.context, h.session, spec, nullptr, 0);
        ASSERT_NE(users, nullptr);
        std::vector<dep_progunit *> found;
        for (int32_t i = 0; i < calpnitems(h.context, users); ++i)
            found.push_back(reinterpret_cast<dep_progunit *>(calpitem(h.context, users, i)));
        calpdestroy(h.context, users);
        EXPECT_NE(std::find(found.begin(), found.end(), client), found.end());
        EXPECT_EQ(std::find(found.begin(), found.end(), spec), found.end());
    }
}

TEST_P(Hosting, RecompilingASpecificationInvalidatesTheUnitsUsingIt)
{
    HostSession h(&db.lda);
    dep_progunit *spec = h.unit(kCounterSpec);
    dep_progunit *body = h.unit(kCounterBody);
    dep_progunit *client = h.unit(kCounterClient);
    for (dep_progunit *u : {spec, body, client})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    ASSERT_EQ(deppucompile(h.context, spec), 0u) << h.messages(spec);
    deppu_request got{};
    got.mask1 = 0x10;
    for (dep_progunit *u : {client, body}) {
        ASSERT_EQ(deppuget(h.context, u, &got), 0u);
        EXPECT_EQ(got.compiled, nullptr);
    }
    // Compiled again, they run on the new specification's state.
    for (dep_progunit *u : {body, client})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    run_unit(h, client);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "1|15\n");
}

// A unit naming a package no unit of the session holds does not compile.
TEST(Hosting, UnitNamingAMissingPackageHasItsMessage)
{
    HostSession h(nullptr);
    dep_progunit *client = h.unit("PROCEDURE main IS\nBEGIN\n nowhere.bump(5);\nEND;\n");
    EXPECT_EQ(deppucompile(h.context, client), 1u);
    EXPECT_NE(h.messages(client).find("303"), std::string::npos) << h.messages(client);
}
} // namespace

namespace {
// Discarding a unit's package state lets go of the statement cursors its SQL made in that
// state first: running again and leaving the connection afterwards touch no freed cursor.
TEST_P(Hosting, DiscardedPackageStateTakesItsStatementCursorsAlong)
{
    HostSession h(&db.lda);
    depcx_request g{};
    g.mask0 = 1u << 1;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    static system_operations_table host;
    static decltype(host.open_cursor) open;
    static decltype(host.close_cursor) close;
    host = *g.sysops;
    open = host.open_cursor;
    close = host.close_cursor;
    host.open_cursor = [](runtime_session *s, void *p, uint32_t connection, uint32_t *cursor) {
        int32_t status = open(s, p, connection, cursor);
        if (status == 0)
            opened.push_back(*cursor);
        return status;
    };
    host.close_cursor = [](runtime_session *s, void *p, uint32_t connection, uint32_t cursor) {
        closed.push_back(cursor);
        return close(s, p, connection, cursor);
    };
    depcx_request r{};
    r.mask0 = 1u << 1;
    r.sysops = &host;
    ASSERT_EQ(depcxset(h.session, &r), 0u);
    opened.clear();
    closed.clear();
    // The session's first unit is the engine's own, whose cursors leaving does not close.
    dep_progunit *first = h.unit(kCounterSpec);
    ASSERT_EQ(deppucompile(h.context, first), 0u) << h.messages(first);
    dep_progunit *u = h.unit(kCopy);
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request got{};
    got.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, u, &got), 0u);
    dep_execution *e = depxccreate(h.context, h.session, nullptr);
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            EXPECT_EQ(deppudinstantiate(h.context, u), 0u);
            EXPECT_EQ(deplunstantiated(h.session, got.compiled), 0);
        }
        ASSERT_EQ(depxcinit(h.context, e, u), 0u);
        ASSERT_EQ(depxcrun(h.context, e), 0u) << h.stack();
        ASSERT_EQ(deplunstantiated(h.session, got.compiled), 1);
    }
    ASSERT_EQ(upicom(&db.lda), 0);
    // Leaving the connection closes what the last state's statements keep; the discarded
    // states' cursors were closed as they went: every cursor is closed, once.
    depcx_request none{};
    none.mask0 = 1u << 10;
    ASSERT_EQ(depcxset(h.session, &none), 0u);
    depxcdestroy(h.context, e);
    std::sort(opened.begin(), opened.end());
    std::sort(closed.begin(), closed.end());
    EXPECT_FALSE(opened.empty());
    EXPECT_EQ(closed, opened);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "2|8250\n2|8250\n2|8250\n");
}

// A package body compiled again keeps its users' code; the package starts afresh on the new
// body (the specification's state goes with the old body's).
TEST_P(Hosting, RecompiledPackageBodyKeepsItsUsersAndStartsAfresh)
{
    HostSession h(&db.lda);
    dep_progunit *spec = h.unit(kCounterSpec);
    dep_progunit *body = h.unit(kCounterBody);
    dep_progunit *client = h.unit(kCounterClient);
    for (dep_progunit *u : {spec, body, client})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    run_unit(h, client);
    const std::string doubled = "PACKAGE BODY counter IS\n PROCEDURE bump (n QRO_INTEGER) IS\n BEGIN\n"
                                "  total := total + 2 * n;\n END;\nEND;\n";
    deppu_request text{};
    text.mask1 = 0x1;
    text.main_text = const_cast<char *>(doubled.c_str());
    text.main_length = static_cast<uint32_t>(doubled.size());
    ASSERT_EQ(deppuset(h.context, body, &text), 0u);
    ASSERT_EQ(deppucompile(h.context, body), 0u) << h.messages(body);
    deppu_request got{};
    got.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, client, &got), 0u);
    EXPECT_NE(got.compiled, nullptr);
    run_unit(h, client);
    run_unit(h, client);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst ORDER BY amount"), "1|15\n1|20\n1|30\n");
}
} // namespace

namespace {
// A procedure unit calls the procedure and the function of two other units of the session.
TEST_P(Hosting, ProcedureUnitCallsOtherUnitsSubprograms)
{
    HostSession h(&db.lda);
    dep_progunit *twice = h.unit("FUNCTION twice (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN n * 2;\nEND;\n");
    dep_progunit *keep = h.unit("PROCEDURE keep (k QRO_INTEGER, n QRO_INTEGER) IS\n v QRO_INTEGER := twice(n);\nBEGIN\n"
                                " INSERT INTO dst VALUES (k, v);\nEND;\n");
    dep_progunit *client = h.unit("PROCEDURE main IS\nBEGIN\n keep(1, 21);\n keep(2, twice(50));\nEND;\n");
    for (dep_progunit *u : {twice, keep, client})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    run_unit(h, client);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst ORDER BY id"), "1|42\n2|200\n");
}
} // namespace

namespace {
// Code installed from a request: the unit's users go stale, the unit takes the code as
// compiled, and users compiled again run on it.
TEST_P(Hosting, InstalledCodeInvalidatesUsersAndRunsForThemWhenCompiledAgain)
{
    HostSession h(&db.lda);
    dep_progunit *spec = h.unit(kCounterSpec);
    dep_progunit *body = h.unit(kCounterBody);
    dep_progunit *client = h.unit(kCounterClient);
    for (dep_progunit *u : {spec, body, client})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request got{};
    got.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, spec, &got), 0u);
    library_unit *code = got.compiled;
    deppu_request install{};
    install.mask1 = 0x10;
    install.compiled = code;
    ASSERT_EQ(deppulset(h.context, h.session, spec, &install), 0u) << h.stack();
    ASSERT_EQ(deppuget(h.context, spec, &got), 0u);
    EXPECT_EQ(got.compiled, code);
    ASSERT_EQ(deppuget(h.context, client, &got), 0u);
    EXPECT_EQ(got.compiled, nullptr);
    for (dep_progunit *u : {body, client})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    run_unit(h, client);
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount FROM dst"), "1|15\n");
}
} // namespace

namespace {
// A package run on its own: its main entry instantiates its state (the specification's
// elaboration, then the body's with its opening statements) and nothing else; an entry run
// with module set-up finds the package instantiated first.
TEST_P(Hosting, PackageRunOnItsOwnInstantiatesItsState)
{
    HostSession h(&db.lda);
    dep_progunit *spec = h.unit("PACKAGE tally IS\n total QRO_INTEGER := 10;\n PROCEDURE keep;\nEND;\n");
    dep_progunit *body = h.unit("PACKAGE BODY tally IS\n PROCEDURE keep IS\n BEGIN\n  total := total + 1;\n"
                                "  INSERT INTO dst VALUES (2, total);\n END;\n"
                                "BEGIN\n total := total + 5;\n INSERT INTO dst VALUES (1, total);\nEND;\n");
    for (dep_progunit *u : {spec, body})
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request got{};
    got.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, spec, &got), 0u);
    library_unit *code = got.compiled;
    int32_t keep = 0;
    ASSERT_EQ(deppuentryfind(h.context, spec, "KEEP", &keep), 0u);
    auto run = [&](dep_progunit *u, int32_t entry) {
        dep_execution *e = depxccreate(h.context, h.session, nullptr);
        EXPECT_EQ(entry < 0 ? depxcinit(h.context, e, u) : depxcentryinit(h.context, e, u, entry), 0u) << h.stack();
        EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
        depxcdestroy(h.context, e);
    };
    struct Step {
        dep_progunit *unit;
        int32_t entry;  // -1: the main entry
        bool discard_first;
    } steps[] = {
        {spec, -1, false},     // instantiated: 1|15
        {spec, -1, false},     // already instantiated: nothing runs
        {spec, keep, false},   // the entry on the state there: 2|16
        {spec, keep, true},    // afresh: instantiated before the entry, 1|15 then 2|16
        {body, -1, true},      // the body's main entry takes its specification along: 1|15
        {spec, 0, true},       // entry 0 is the instantiation too: 1|15
    };
    for (const Step &k : steps) {
        if (k.discard_first) {
            ASSERT_EQ(deppudinstantiate(h.context, spec), 0u) << h.stack();
        }
        run(k.unit, k.entry);
        EXPECT_EQ(deplunstantiated(h.session, code), 1);
    }
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id, amount, count(*) FROM dst GROUP BY id, amount ORDER BY id, amount"),
              "1|15|4\n2|16|2\n");
}
} // namespace

namespace {

// A test build's automation class "Quendal.Recorder": a method "Args" that keeps the texts of
// the arguments it was handed, in the block's order; a method "Fail" that raises an automation
// exception with code 5; properties "Value" (a number, written by a property put, whose
// arguments it keeps too), "Name" (a text), "Flag" (true) and "Child" (a new object).
int live_recorders;
std::vector<std::string> recorded;
int32_t recorded_named;

std::string text_of_variant(const VARIANT &v)
{
    switch (v.vt) {
    case VT_BSTR: return sdeole_multibyte(v.bstrVal);
    case VT_R8: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v.dblVal);
        return buffer;
    }
    case VT_BOOL: return v.boolVal ? "true" : "false";
    case VT_UNKNOWN: return v.punkVal ? "object" : "no object";
    case VT_EMPTY: return "empty";
    default: return "?";
    }
}

class Recorder final : public IDispatch {
public:
    Recorder() { ++live_recorders; }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IDispatch *>(this);
        AddRef();
        return 0;
    }
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override
    {
        const uint32_t left = --references_;
        if (!left) {
            --live_recorders;
            delete this;
        }
        return left;
    }
    HRESULT GetTypeInfoCount(uint32_t *count) override
    {
        *count = 0;
        return 0;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, void **) override { return E_FAIL; }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *names, uint32_t, LCID, DISPID *ids) override
    {
        static const char *const members[] = {"ARGS", "FAIL", "VALUE", "NAME", "FLAG", "CHILD"};
        std::string name = bstr_to_utf8(names[0]);
        for (char &ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (DISPID i = 0; i < 6; ++i)
            if (name == members[i]) {
                ids[0] = i + 1;
                return 0;
            }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, uint32_t *) override
    {
        auto keep = [&] {
            recorded.clear();
            for (uint32_t i = 0; i < params->cArgs; ++i)
                recorded.push_back(text_of_variant(params->rgvarg[i]));
            recorded_named = params->cNamedArgs ? params->rgdispidNamedArgs[0] : 0;
        };
        switch (id) {
        case 1: keep(); return 0;
        case 2:
            exception->wCode = 5;
            return DISP_E_EXCEPTION;
        case 3:
            if (flags == DISPATCH_PROPERTYPUT) {
                keep();
                // The value is the block's last element, after the caller's arguments.
                const VARIANT &v = params->rgvarg[params->cArgs - 1];
                value_ = v.vt == VT_R8 ? v.dblVal : -1;
                return 0;
            }
            result->vt = VT_R8;
            result->dblVal = value_;
            return 0;
        case 4:
            result->vt = VT_BSTR;
            result->bstrVal = sdeole_system_string("recorder");
            return 0;
        case 5:
            result->vt = VT_BOOL;
            result->boolVal = -1;
            return 0;
        case 6:
            result->vt = VT_DISPATCH;
            result->pdispVal = new Recorder;
            return 0;
        }
        return E_FAIL;
    }

private:
    uint32_t references_ = 1;
    double value_ = 42.5;
};

IUnknown *make_recorder() { return new Recorder; }

void register_recorder()
{
    static const bool registered = [] {
        com_standin_register_class("Quendal.Recorder", CLSID{0x51E0D0A1, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}},
                                   make_recorder);
        return true;
    }();
    (void)registered;
}

} // namespace

// OLE2 on a class the test registers: an unknown class gives a null handle and calls on it
// raise 305500 with no code recorded; arguments a, b, c reach the object as c, b, a; a property
// put sends its value last after the caller's two items, which the caller's list keeps in front
// of them, with the put's named argument; an automation exception's code is recorded once;
// results of each type come back; a child object and its parent are released, a forged or
// released handle raises 305500.
TEST(BuiltinPackages, Ole2DrivesARegisteredAutomationClass)
{
    register_recorder();
    HostSession h(nullptr);
    ASSERT_EQ(sdeoleregistericds(h.session), 0);
    recorded.clear();
    const std::string got = noted_run(
        h, " o OLE2.OBJ_TYPE; child OLE2.OBJ_TYPE; nothing OLE2.OBJ_TYPE; l OLE2.LIST_TYPE; none OLE2.LIST_TYPE;\n",
        " nothing := OLE2.CREATE_OBJ('No.Such.Class');\n notei(nothing.HANDLE);\n"
        " BEGIN noten(OLE2.GET_NUM_PROPERTY(nothing, 'Value', none));\n"
        " EXCEPTION WHEN OTHERS THEN noten(SQLCODE); END;\n noten(OLE2.LAST_EXCEPTION);\n"
        " o := OLE2.CREATE_OBJ('Quendal.Recorder');\n"
        " l := OLE2.CREATE_ARGLIST;\n OLE2.ADD_ARG(l, 'a');\n OLE2.ADD_ARG(l, 'b');\n OLE2.ADD_ARG(l, 'c');\n"
        " OLE2.INVOKE(o, 'Args', l);\n note('invoked');\n OLE2.DESTROY_ARGLIST(l);\n"
        " l := OLE2.CREATE_ARGLIST;\n OLE2.ADD_ARG(l, 1);\n OLE2.ADD_ARG(l, TRUE);\n"
        " OLE2.SET_PROPERTY(o, 'Value', 7, l);\n OLE2.INVOKE(o, 'Args', l);\n OLE2.DESTROY_ARGLIST(l);\n"
        " noten(OLE2.GET_NUM_PROPERTY(o, 'Value', none));\n note(OLE2.GET_CHAR_PROPERTY(o, 'Name', none));\n"
        " IF OLE2.GET_BOOL_PROPERTY(o, 'Flag', none) THEN note('flag'); END IF;\n"
        " BEGIN noten(OLE2.INVOKE_NUM(o, 'Fail', none));\n"
        " EXCEPTION WHEN OTHERS THEN noten(SQLCODE); END;\n noten(OLE2.LAST_EXCEPTION);\n noten(OLE2.LAST_EXCEPTION);\n"
        " BEGIN noten(OLE2.GET_NUM_PROPERTY(o, 'Nothing', none));\n"
        " EXCEPTION WHEN OTHERS THEN noten(SQLCODE); END;\n noten(OLE2.LAST_EXCEPTION);\n"
        " child := OLE2.GET_OBJ_PROPERTY(o, 'Child', none);\n note(OLE2.INVOKE_CHAR(child, 'Name', none));\n"
        " OLE2.RELEASE_OBJ(child);\n OLE2.RELEASE_OBJ(o);\n"
        " BEGIN OLE2.RELEASE_OBJ(o); EXCEPTION WHEN OTHERS THEN noten(SQLCODE); END;\n"
        " o.HANDLE := 999;\n"
        " BEGIN noten(OLE2.GET_NUM_PROPERTY(o, 'Value', none)); EXCEPTION WHEN OTHERS THEN noten(SQLCODE); END;\n");
    EXPECT_EQ(got, "0 -305500 0 invoked 7 recorder flag -305500 -1610612731 0 -305500 " +
                       std::to_string(DISP_E_UNKNOWNNAME) + " recorder -305500 -305500");
    // The last INVOKE: the caller's list kept the put's value in front of its own two items.
    EXPECT_EQ(recorded, (std::vector<std::string>{"true", "1", "7"}));
    EXPECT_EQ(live_recorders, 0);
}

// The argument order and the property put's block, as the object sees them; objects a run
// did not release go with the session.
TEST(BuiltinPackages, Ole2SendsArgumentsLastFirstAndAPutsValueLast)
{
    register_recorder();
    auto h_owner = std::make_unique<HostSession>(nullptr);
    HostSession &h = *h_owner;
    ASSERT_EQ(sdeoleregistericds(h.session), 0);
    recorded.clear();
    EXPECT_EQ(noted_run(h, " o OLE2.OBJ_TYPE; l OLE2.LIST_TYPE;\n",
                        " o := OLE2.CREATE_OBJ('Quendal.Recorder');\n l := OLE2.CREATE_ARGLIST;\n"
                        " OLE2.ADD_ARG(l, 'a');\n OLE2.ADD_ARG(l, 'b');\n OLE2.ADD_ARG(l, 'c');\n"
                        " OLE2.INVOKE(o, 'Args', l);\n note('sent');\n"),
              "sent");
    EXPECT_EQ(recorded, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(recorded_named, 0);
    EXPECT_EQ(noted_run(h, " o OLE2.OBJ_TYPE; l OLE2.LIST_TYPE;\n",
                        " o := OLE2.CREATE_OBJ('Quendal.Recorder');\n l := OLE2.CREATE_ARGLIST;\n"
                        " OLE2.ADD_ARG(l, 'x');\n OLE2.ADD_ARG(l, 'y');\n OLE2.SET_PROPERTY(o, 'Value', 3, l);\n"
                        " note('put');\n"),
              "put");
    EXPECT_EQ(recorded, (std::vector<std::string>{"y", "x", "3"}));
    EXPECT_EQ(recorded_named, DISPID_PROPERTYPUT);
    EXPECT_EQ(live_recorders, 2);
    h_owner.reset();
    EXPECT_EQ(live_recorders, 0);
}
