// Program units compiled by the compiler and run in execution contexts by the runtime, with
// their SQL going through the session's connection to SQLite and PostgreSQL; what a unit
// wrote is read back by the databases' own command-line tools.
#include "db_fixture.h"
#include "model_fixture.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A session of the environment with the compiler bound, connected to `lda` when given.
struct HostSession : ModelSession {
    explicit HostSession(upi_logon_area *lda, bool compiler = true) : ModelSession(connected(lda), compiler) {}
    static depcx_request *connected(upi_logon_area *lda)
    {
        static depcx_request r;
        r = depcx_request{};
        r.mask0 = lda ? 1u << 10 : 0;
        r.connection = lda;
        return &r;
    }

    dep_progunit *unit(const std::string &source)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = static_cast<uint32_t>(source.size());
        return deppucreate(context, session, &r);
    }
    std::string messages(dep_progunit *u)
    {
        std::string text;
        ca_list *list = deppumessages(u);
        for (int32_t i = 0; list && i < calpnitems(context, list); ++i)
            text += reinterpret_cast<const char *>(calpitem(context, list, i)) + std::string("\n");
        return text;
    }
    // Compiles and runs `source`: the run's answer, with the context's state and exception.
    struct Outcome {
        uint32_t compiled, run, state;
        int32_t exception;
    };
    Outcome run(const std::string &source)
    {
        dep_progunit *u = unit(source);
        Outcome o{deppucompile(context, u), 99, 99, 0};
        if (o.compiled != 0) {
            ADD_FAILURE() << messages(u);
            return o;
        }
        dep_execution *e = depxccreate(context, session, nullptr);
        EXPECT_EQ(depxcinit(context, e, u), 0u);
        o.run = depxcrun(context, e);
        depxc_request got{};
        got.mask = 0x2 | 0x200;
        depxcget(context, e, &got);
        o.state = got.state;
        o.exception = got.exception;
        depxcdestroy(context, e);
        return o;
    }
    std::string top_parameter()
    {
        ca_error_entry *e = caxerget(context, caxernerrors(context) - 1);
        return e && e->nparams > 0 ? e->params[0] : "";
    }
};

class Hosting : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        db.exec("CREATE TABLE src (id INTEGER, amount INTEGER)");
        db.exec("CREATE TABLE dst (id INTEGER, amount INTEGER)");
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

} // namespace
