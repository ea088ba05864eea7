// Calling stubs of stored units: a server without the stub generator is asked once per login,
// inside a savepoint that leaves the caller's transaction as it was; the generated text is
// read back from the stub table piece by piece; an ODBC session asks its adapter library first.
#include "db_fixture.h"
#include "host_session.h"
#include "model_internal.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int executes;
int32_t counting_execute(ca_context *c, dep_session *s, uintptr_t data, void *cursor, uintptr_t rows)
{
    ++executes;
    return depcb9execute(c, s, data, cursor, rows);
}

class CallingStubs : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        if (GetParam() == Kind::sqlite)
            db.exec("ATTACH DATABASE '" + (dir_ / "sys.db").string() + "' AS sys");
        else
            db.exec("CREATE SCHEMA sys");
        db.exec("CREATE TABLE sys.pstubtbl (username VARCHAR(30), lun VARCHAR(30), lutype VARCHAR(3), "
                "line VARCHAR(1800), lineno INTEGER)");
        db.exec("CREATE TABLE kept (id INTEGER)");
        ASSERT_EQ(upicom(&db.lda), 0);
    }
    std::string tool(const std::string &sql)
    {
        if (GetParam() == Kind::sqlite)
            return run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"" + sql + "\"");
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + sql + "\"");
    }
    // Connects the session anew to the test's connection, as a new login.
    void login(HostSession &h)
    {
        depcx_request c{};
        c.mask0 = 1u << 10;
        ASSERT_EQ(depcxset(h.session, &c), 0u);
        c.connection = &db.lda;
        ASSERT_EQ(depcxset(h.session, &c), 0u);
    }
    void count_executes(HostSession &h)
    {
        static depcb_table table{};
        depcbinit(&table, 0);
        table.entries[9] = reinterpret_cast<void *>(&counting_execute);
        depcx_request set{};
        set.mask0 = 1u << 16;
        set.callbacks = &table;
        ASSERT_EQ(depcxset(h.session, &set), 0u);
    }
    // The statements the server logged for this test's database, in order.
    std::vector<std::string> logged()
    {
        std::vector<std::string> mine;
        const std::string dir = tool("SHOW data_directory");
        const std::string text = tool("SELECT pg_read_file('" + dir.substr(0, dir.size() - 1) + "/../server.log')");
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            const size_t statement = line.find("statement: ");
            if (line.find(" " + pgdb_ + " [") != std::string::npos && statement != std::string::npos &&
                line.find("pg_read_file") == std::string::npos && line.find("data_directory") == std::string::npos)
                mine.push_back(line.substr(statement + 11));
        }
        return mine;
    }
};

// Without SYS.PSTUBT the first lookup (a compile naming the unit) sets the session's flag: a
// savepoint, the generator's call that the server refuses, the undo; later lookups send
// nothing; a new login tries again. The caller's uncommitted row outlives the failed call.
TEST_P(CallingStubs, AServerWithoutTheGeneratorIsAskedOncePerLogin)
{
    if (GetParam() == Kind::postgres) {
        tool("ALTER DATABASE " + pgdb_ + " SET log_statement = 'all'");
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
    }
    HostSession h(nullptr);
    login(h);
    count_executes(h);
    db.exec("INSERT INTO kept VALUES (7)");
    // The compile that names the unit asks the generator.
    EXPECT_NE(deppucompile(h.context, h.unit("PROCEDURE main IS\nBEGIN\n remote_proc(1);\nEND;\n")), 0u);
    EXPECT_GE(executes, 2) << "the savepoint and its undo";
    while (caxernerrors(h.context) > 0)
        caxerpop(h.context);
    executes = 0;
    EXPECT_EQ(dedst19pufind(h.context, h.session, 0, "", "remote_proc", 252), nullptr);
    EXPECT_EQ(caxernerrors(h.context), 0);
    EXPECT_EQ(executes, 0) << "the flag holds for the login";
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT id FROM kept"), "7\n") << "the caller's row outlives the failed call";

    login(h);
    executes = 0;
    EXPECT_EQ(dedst19pufind(h.context, h.session, 0, "SCOTT", "remote_proc", 252), nullptr);
    EXPECT_EQ(executes, 2) << "a new login asks again";
    if (GetParam() == Kind::postgres) {
        // The login's own question to the dictionary about the stub table is not a lookup.
        std::vector<std::string> sent;
        for (const std::string &s : logged())
            if (s.find("PSTUB") != std::string::npos && s.find("ALL_OBJECTS") == std::string::npos)
                sent.push_back(s);
        const std::vector<std::string> expected = {"SAVEPOINT PSTUBTBL", "ROLLBACK TO PSTUBTBL", "SAVEPOINT PSTUBTBL",
                                                   "ROLLBACK TO PSTUBTBL"};
        EXPECT_EQ(sent, expected);
    }
}

// A lookup for a body whose specification the session has, and a session without a login,
// touch no database.
TEST_P(CallingStubs, ALookupWithNothingToAskSendsNothing)
{
    HostSession h(nullptr);
    login(h);
    count_executes(h);
    ASSERT_EQ(h.run("PACKAGE here IS\n n NUMBER;\nEND;\n").compiled, 0u);
    executes = 0;
    EXPECT_EQ(dedst19pufind(h.context, h.session, 0, "", "HERE", 170), nullptr);
    EXPECT_EQ(executes, 0);
    HostSession alone(nullptr);
    EXPECT_EQ(dedst19pufind(alone.context, alone.session, 0, "", "remote_proc", 252), nullptr);
    EXPECT_EQ(caxernerrors(alone.context), 0);
}

// A stub text is read back from the table in line order, ten rows a fetch: exactly two full
// pieces end with the rows (nothing of an earlier fetch's buffer added), twelve pieces take two
// fetches, rows of two texts side by side are refused with the unit's name on the stack.
TEST_P(CallingStubs, StubTextsAreReadBackPieceByPiece)
{
    const std::string me = user();
    auto put = [&](const std::string &unit, const std::string &type, const std::vector<std::string> &pieces) {
        for (size_t i = pieces.size(); i-- > 0;)
            db.exec("INSERT INTO sys.pstubtbl VALUES ('" + me + "', '" + unit + "', '" + type + "', '" + pieces[i] +
                    "', " + std::to_string(i + 1) + ")");
    };
    const std::string a(1800, 'a'), b(1800, 'b');
    put("TWO", "PKS", {a, b});
    std::vector<std::string> twelve;
    for (int i = 0; i < 11; ++i)
        twelve.push_back(std::string(1800, static_cast<char>('c' + i)));
    twelve.push_back("end;");
    put("TWELVE", "SUB", twelve);
    put("MIXED", "PKB", {"one;", "two;"});
    put("TWO", "PKB", {"body;"});
    ASSERT_EQ(upicom(&db.lda), 0);
    HostSession h(&db.lda);
    const dep_stub_site site = dep_stub_site_of(h.context, h.session);
    std::string text;
    ASSERT_TRUE(dep_stub_read(site, me.c_str(), "TWO", "PKS", &text));
    EXPECT_EQ(text, a + b);
    ASSERT_TRUE(dep_stub_read(site, me.c_str(), "TWELVE", "SUB", &text));
    std::string joined;
    for (const std::string &piece : twelve)
        joined += piece;
    EXPECT_EQ(text, joined);
    text = "kept";
    EXPECT_FALSE(dep_stub_read(site, me.c_str(), "MIXED", "PKB", &text));
    EXPECT_EQ(text, "kept");
    ASSERT_EQ(caxernerrors(h.context), 1);
    EXPECT_EQ(caxercode(h.context), 0x19072982u);
    caxerpop(h.context);
    if (GetParam() == Kind::postgres) {
        ASSERT_TRUE(dep_stub_read(site, "", "TWO", "PKB", &text)) << "the session's user";
        EXPECT_EQ(text, "body;");
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, CallingStubs, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// The rows of one fetch: pieces of 1800 continue the text, a shorter one ends it, and two short
// ones in a row are rows of texts that do not belong together.
TEST(StubTexts, StubPiecesJoinUntilAShortOne)
{
    struct Case {
        std::vector<uint16_t> lengths;
        bool consistent, ended;
        size_t size;
    } cases[] = {
        {{1800, 1800, 5}, true, true, 3605},
        {{1800, 1800}, true, false, 3600},
        {{0}, true, true, 0},
        {{1800, 9, 1800}, true, true, 1809},
        {{5, 7}, false, false, 5},
        {{2000}, true, false, 1800},
    };
    for (const Case &k : cases) {
        std::string rows(k.lengths.size() * DEP_STUB_PIECE, 'x');
        std::string text;
        bool ended = false;
        EXPECT_EQ(dep_stub_append(&text, rows.data(), k.lengths.data(), static_cast<int32_t>(k.lengths.size()), &ended),
                  k.consistent);
        EXPECT_EQ(ended, k.ended);
        EXPECT_EQ(text.size(), k.size);
    }
}

// Without an adapter library the ODBC lookup finds nothing and looks again next time; the test
// adapter's text becomes a read-only unit of the session.
TEST(StubTexts, AnOdbcSessionTakesTheAdaptersText)
{
    TemporaryFolder dir;
    Session odbc;
    ASSERT_EQ(odbc.logon("scott/tiger@ODBC:DRIVER=SQLite3;DATABASE=" + (dir.path() / "odbc.db").string()), 0)
        << odbc.error();
    HostSession h(&odbc.lda);
    setenv("QUENDAL_ODBC_ADAPTER", (dir.path() / "no_adapter.so").c_str(), 1);
    EXPECT_EQ(sdeodpufind(h.context, h.session, 0, "", "ODBC_PROC", 252), nullptr);
    setenv("QUENDAL_ODBC_ADAPTER", (std::string(ODBC_ADAPTER_DIR) + ODBC_ADAPTER_NAME).c_str(), 1);
    dep_progunit *u = sdeodpufind(h.context, h.session, 0, "", "ODBC_PROC", 252);
    unsetenv("QUENDAL_ODBC_ADAPTER");
    ASSERT_NE(u, nullptr);
    deppu_request r{};
    r.mask1 = 0x1 | 0x4000 | 0x10000;
    deppuget(h.context, u, &r);
    EXPECT_STREQ(r.name, "ODBC_PROC");
    EXPECT_EQ(r.kind, static_cast<uint32_t>(DEP_KIND_PROCEDURE_BODY));
    EXPECT_EQ(u->fields.host_flag, 1) << "read-only";
    EXPECT_EQ(std::string(r.main_text, r.main_length).find("PROCEDURE odbc_proc"), 0u);
    h.context->free(h.context, r.name);
    h.context->free(h.context, r.main_text);
    HostSession plain(nullptr);
    EXPECT_EQ(sdeodpufind(plain.context, plain.session, 0, "", "ODBC_PROC", 252), nullptr) << "not an ODBC session";
}

} // namespace
