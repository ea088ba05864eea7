// The call interface over ODBC data sources: Debian's SQLite driver over a file and the
// PostgreSQL driver over the test server, set up in an odbc.ini of the test's own. What a
// query gives is checked against unixODBC's own client isql on the same data source.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "connect_string.h"
#include "db.h"
#include "db_fixture.h"
#include "odbc_sources.h"
#include "postgres_password_role.h"
#include "run_command.h"

QUENDAL_ODBC_LEAKS_ARE_THE_DRIVERS

namespace {

// One data source of each driver over a database with the same table.
class OdbcTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        OdbcSources &sources = OdbcSources::shared();
        source_ = sources.fresh_name("test_source");
        if (GetParam() == Kind::sqlite)
            sources.sqlite(source_, (dir_ / "test.db").string());
        else
            sources.postgres(source_, base_, pgdb_);
        // Made through the interface's own back end, read through the driver.
        Session direct;
        ASSERT_EQ(direct.logon(connect()), 0) << direct.error();
        direct.exec("CREATE TABLE items (id INTEGER, name VARCHAR(20), price NUMERIC(8,2), note VARCHAR(4000))");
        direct.exec("INSERT INTO items VALUES (1, 'bolt', 0.25, NULL)");
        direct.exec("INSERT INTO items VALUES (2, 'nut', 0.10, 'small')");
        direct.exec("INSERT INTO items VALUES (3, 'gear', 12.50, '" + std::string(3000, 'g') + "')");
        direct.exec("COMMIT");
    }

    std::string odbc_connect() const
    {
        return (GetParam() == Kind::sqlite ? "scott" : "quendal") + std::string("/tiger@ODBC:") + source_;
    }

    std::string source_;
};

TEST_P(OdbcTest, BannerNamesTheAdapterAndTheDatabaseBehindIt)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    char banner[256];
    EXPECT_EQ(upivsn(&s.lda, banner, sizeof banner), 0);
    const std::string text = banner;
    EXPECT_EQ(text.rfind("ODBC ", 0), 0u) << text;
    EXPECT_NE(text.find(GetParam() == Kind::sqlite ? "SQLite" : "PostgreSQL"), std::string::npos) << text;
    EXPECT_NE(text.find("data source " + source_), std::string::npos) << text;
    EXPECT_EQ(text.find("Quendal"), std::string::npos) << text;
    // The connect text it shows keeps the data source and loses the password.
    char shown[256];
    upicst(&s.lda, shown, sizeof shown);
    EXPECT_EQ(std::string(shown).find("tiger"), std::string::npos);
    EXPECT_NE(std::string(shown).find("ODBC:" + source_), std::string::npos);
}

TEST_P(OdbcTest, QueryGivesWhatIsqlGivesOnTheSameSource)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    const std::string sql = "select id, name, note from items where id < 3 order by id";
    std::string ours;
    for (const auto &row : s.rows(sql))
        ours += row[0] + "|" + row[1] + "|" + (row[2] == "<null>" ? "" : row[2]) + "\n";
    int status = 0;
    const std::string theirs =
        run_command("echo '" + sql + "' | isql -b -d'|' " + source_ + " 2>&1", &status);
    EXPECT_EQ(status, 0) << theirs;
    std::string flat = theirs;
    EXPECT_EQ(ours, flat);
}

TEST_P(OdbcTest, DescribesColumnsInTheServerKindsTypes)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "select id, name, price from items", -1), 0) << s.error();
    const struct {
        const char *name;
        int16_t type;
    } expected[] = {{"ID", 2}, {"NAME", 1}, {"PRICE", 2}};
    for (int i = 0; i < 3; ++i) {
        int size = 0, display = 0, name_length = 64;
        int16_t type = 0, precision = 0, scale = 0, nulls = 0;
        char name[64];
        ASSERT_EQ(upidsc(&s.lda, s.cursor, i + 1, &size, &type, name, &name_length, &display, &precision, &scale, &nulls), 0)
            << s.error();
        EXPECT_EQ(std::string(name, static_cast<size_t>(name_length)), expected[i].name);
        EXPECT_EQ(type, expected[i].type) << expected[i].name;
    }
    int size = 0, name_length = 0, display = 0;
    int16_t type = 0, precision = 0, scale = 0, nulls = 0;
    EXPECT_EQ(upidsc(&s.lda, s.cursor, 4, &size, &type, nullptr, &name_length, &display, &precision, &scale, &nulls), 1007);
}

TEST_P(OdbcTest, BindsByNameAndPositionWithANameUsedTwice)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    int c = 0;
    ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
    ASSERT_EQ(upiosq(&s.lda, c, "select count(*) from items where id >= :LOW and id <= :HIGH and id <> :LOW", -1), 0)
        << s.error();
    const char low[] = "1", high[] = "3";
    ASSERT_EQ(upibrv(&s.lda, c, ":LOW", -1, low, 1, UPI_VARCHAR2), 0) << s.error();
    ASSERT_EQ(upibnd(&s.lda, c, 2, high, 1, UPI_VARCHAR2), 0) << s.error();
    char count[16] = {};
    ASSERT_EQ(upidfn(&s.lda, c, 1, count, sizeof count, UPI_STRING), 0);
    ASSERT_EQ(upiexe(&s.lda, c), 0) << s.error();
    ASSERT_EQ(upifch(&s.lda, c), 0) << s.error();
    EXPECT_STREQ(count, "2");
    upicls(&s.lda, c);
}

// A parse is checked by the database when it is made, as on the interface's own back ends:
// a text naming a missing table fails there, before any execute, whatever the driver would
// otherwise keep to itself until the statement runs.
TEST_P(OdbcTest, AParseOfAMissingTableFailsAtOnce)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    int c = 0;
    ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
    EXPECT_NE(upiosq(&s.lda, c, "select \"VARCHAR2\".nextval from no_such_table", -1), 0);
    EXPECT_EQ(upiosq(&s.lda, c, "select count(*) from items", -1), 0) << s.error();
    upicls(&s.lda, c);
}

// The ODBC bind takes a value with its direction on an ODBC connection and is refused (1010)
// on any other.
TEST_P(OdbcTest, TheOdbcBindIsAnOdbcConnectionsOnly)
{
    const char id[] = "2";
    char name[24] = {};
    for (bool odbc : {false, true}) {
        Session s;
        ASSERT_EQ(s.logon(odbc ? odbc_connect() : connect()), 0) << s.error();
        int c = 0;
        ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
        ASSERT_EQ(upiosq(&s.lda, c, "select name from items where id = :1", -1), 0) << s.error();
        const int bound = upi_odbc_bind(&s.lda, c, 1, id, 1, UPI_VARCHAR2, nullptr, 1);
        if (!odbc) {
            EXPECT_EQ(bound, 1010);
            upicls(&s.lda, c);
            continue;
        }
        ASSERT_EQ(bound, 0) << s.error();
        ASSERT_EQ(upidfn(&s.lda, c, 1, name, sizeof name, UPI_STRING), 0);
        ASSERT_EQ(upiexe(&s.lda, c), 0) << s.error();
        ASSERT_EQ(upifch(&s.lda, c), 0) << s.error();
        EXPECT_STREQ(name, "nut");
        upicls(&s.lda, c);
    }
}

TEST_P(OdbcTest, ArrayFetchDeliversEveryRowAndLongValuesWhole)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    // rows() fetches two rows per call: three rows end with a short second batch.
    const auto rows = s.rows("select name, note from items order by id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "bolt");
    EXPECT_EQ(rows[0][1], "<null>");
    EXPECT_EQ(rows[2][1], std::string(3000, 'g'));
    // A long value read in pieces.
    int c = 0;
    ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
    ASSERT_EQ(upiosq(&s.lda, c, "select note from items where id = 3", -1), 0) << s.error();
    char first[8];
    ASSERT_EQ(upidfn(&s.lda, c, 1, first, sizeof first, UPI_VARCHAR2), 0);
    ASSERT_EQ(upiexe(&s.lda, c), 0) << s.error();
    upifch(&s.lda, c);
    std::string whole;
    char piece[1000];
    int got = 0;
    for (int offset = 0; upiflg(&s.lda, c, 1, piece, sizeof piece, UPI_LONG, &got, offset) == 0; offset += got)
        whole.append(piece, static_cast<size_t>(got));
    EXPECT_EQ(whole, std::string(3000, 'g'));
    upicls(&s.lda, c);
}

TEST_P(OdbcTest, RollbackUndoesAndCommitKeeps)
{
    Session s, other;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    ASSERT_EQ(other.logon(connect()), 0) << other.error();
    s.exec("insert into items (id, name) values (10, 'undone')");
    EXPECT_EQ(s.one("select count(*) from items where id = 10"), "1");
    ASSERT_EQ(upirol(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("select count(*) from items where id = 10"), "0");
    s.exec("insert into items (id, name) values (11, 'kept')");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(other.one("select name from items where id = 11"), "kept");
}

TEST_P(OdbcTest, FailuresCarryTheDriversStateAndMessage)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    EXPECT_EQ(s.run("select * from no_such_table"), 942);
    const std::string missing = s.error();
    EXPECT_EQ(missing.rfind("ZQN-00942: ", 0), 0u) << missing;
    EXPECT_NE(missing.find("no_such_table"), std::string::npos) << missing;
    // "SQLSTATE: message" as the driver gave it.
    EXPECT_TRUE(missing[11] >= '0' && missing[16] == ':') << missing;

    Session unknown;
    EXPECT_EQ(unknown.logon("scott/tiger@ODBC:no_such_source"), 12154);
    EXPECT_NE(unknown.error().find("IM002"), std::string::npos) << unknown.error();
    EXPECT_EQ(unknown.error().find("tiger"), std::string::npos);
}

TEST_P(OdbcTest, DriverSaysHowItTreatsNames)
{
    Session s;
    ASSERT_EQ(s.logon(odbc_connect()), 0) << s.error();
    int identifier = 0, quoted = 0;
    ASSERT_EQ(upi_odbc_name_cases(&s.lda, &identifier, &quoted), 0);
    EXPECT_GE(identifier, 1);
    EXPECT_LE(identifier, 4);
    EXPECT_EQ(quoted, 3);  // both drivers keep quoted names as written
    Session direct;
    ASSERT_EQ(direct.logon(connect()), 0);
    EXPECT_EQ(upi_odbc_name_cases(&direct.lda, &identifier, &quoted), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcTest, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// A role that must give its password: the driver's refusal reaches the caller, and the
// password reaches no text.
TEST(OdbcLogon, WrongPasswordIsRefusedWithTheServersMessage)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    make_postgres_password_role(pg, "odbc_checked", "right-one");
    ASSERT_FALSE(HasFatalFailure());
    OdbcSources::shared();
    const auto words = OdbcSources::keywords(pg);
    const std::string text = "ODBC:DRIVER=PostgreSQL;SERVERNAME=127.0.0.1;PORT=" + words.at("port") +
                             ";DATABASE=" + words.at("dbname");
    Session good;
    EXPECT_EQ(good.logon("odbc_checked/right-one@" + text), 0) << good.error();
    Session bad;
    EXPECT_EQ(bad.logon("odbc_checked/wrong-one@" + text), 1017);
    const std::string message = bad.error();
    EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
    EXPECT_EQ(message.find("wrong-one"), std::string::npos) << message;
    // The password inside the text itself (PWD=) is refused alike and kept out of the message.
    Session inside;
    EXPECT_EQ(inside.logon("odbc_checked@" + text + ";PWD={wrong;one}"), 1017);
    EXPECT_EQ(inside.error().find("wrong;one"), std::string::npos);
    // A program blanks its own copy of such a text (its arguments) the same way.
    std::string argument = "odbc_checked/wrong-one@" + text + ";pwd={wrong;one}";
    EXPECT_EQ(upi_blank_passwords(argument.data()), 2);
    EXPECT_EQ(argument.find("wrong"), std::string::npos) << argument;
    EXPECT_NE(argument.find("DATABASE="), std::string::npos) << argument;
}

// The attribute parser under the DSN-less form, and where the passwords of each form are.
TEST(OdbcConnect, AttributesAndPasswordsOfEachForm)
{
    const auto a = upi::odbc_attributes("DRIVER={PostgreSQL Unicode};SERVER=h;PWD={a;b}}c};X");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].key, "DRIVER");
    EXPECT_EQ(a[0].value, "PostgreSQL Unicode");
    EXPECT_EQ(a[2].value, "a;b}c");
    EXPECT_EQ(a[3].key, "X");
    EXPECT_EQ(a[3].value, "");

    const struct {
        const char *connect;
        const char *shown;
    } cases[] = {
        {"scott/tiger@ODBC:demo", "scott/*@ODBC:demo"},
        {"scott@odbc:DRIVER=SQLite3;DATABASE=/tmp/x.db;PWD=secret", "scott@odbc:DRIVER=SQLite3;DATABASE=/tmp/x.db;PWD=*"},
        {"scott@ODBC:DRIVER=x;pwd={se;cr}}et};UID=a", "scott@ODBC:DRIVER=x;pwd=*;UID=a"},
        {"u/p@ODBC:DSN=d;Password=q", "u/*@ODBC:DSN=d;Password=*"},
    };
    for (const auto &c : cases) {
        char shown[256];
        upi_redacted_connect(c.connect, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown) << c.connect;
    }

    upi::ConnectSpec spec;
    std::string message;
    ASSERT_EQ(upi::parse_connect("scott/tiger@ODBC:demo_sqlite", "", spec, message), 0) << message;
    EXPECT_EQ(spec.kind, upi::ConnectSpec::odbc);
    EXPECT_EQ(spec.target, "demo_sqlite");
    EXPECT_EQ(spec.password, "tiger");
    EXPECT_EQ(upi::parse_connect("scott/tiger@ODBC:", "", spec, message), 12154);
}

// Placeholders of the rewritten text become plain markers, each with the value it binds;
// quoted text and comments keep theirs.
TEST(OdbcConnect, NumberedPlaceholdersBecomePlainMarkers)
{
    std::vector<int> markers;
    EXPECT_EQ(upi::plain_markers("select ?1, '?2', \"$3\" -- ?4\n from t where a = $2 and b = ?1 /* ?9 */", markers),
              "select ?, '?2', \"$3\" -- ?4\n from t where a = ? and b = ? /* ?9 */");
    EXPECT_EQ(markers, (std::vector<int>{0, 1, 0}));
}

// upibrk from another thread ends a running statement of the PostgreSQL driver.
TEST(OdbcLogon, BreakEndsARunningStatement)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    OdbcSources &sources = OdbcSources::shared();
    const std::string source = sources.fresh_name("break_source");
    sources.postgres(source, pg);
    Session s;
    ASSERT_EQ(s.logon("quendal@ODBC:" + source), 0) << s.error();
    const auto start = std::chrono::steady_clock::now();
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        upibrk(&s.lda);
    });
    const int r = s.run("select pg_sleep(20)");
    breaker.join();
    EXPECT_EQ(r, 1013) << s.error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
