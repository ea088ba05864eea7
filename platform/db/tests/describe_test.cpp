// What a describe costs on SQLite: a query with parameters is not run before its execute
// binds them, counted by SQLite's own statement trace on every connection the process opens.
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "db_fixture.h"
#include "temporary_folder.h"

namespace {

// Runs of statements whose text reads the view, as SQLite reports each start of one.
int g_view_runs = 0;

int count_view_runs(unsigned, void *, void *, void *sql)
{
    if (strcasestr(static_cast<const char *>(sql), "from modules")) ++g_view_runs;
    return 0;
}

int trace_connection(sqlite3 *db, const char **, const struct sqlite3_api_routines *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, count_view_runs, nullptr);
    return SQLITE_OK;
}

using entry_point = void (*)();

struct TracedSession : Session {
    TracedSession() { sqlite3_auto_extension(reinterpret_cast<entry_point>(trace_connection)); }
    ~TracedSession() { sqlite3_cancel_auto_extension(reinterpret_cast<entry_point>(trace_connection)); }
};

// A view of computed columns over a union, as the catalogue of stored modules is made.
void make_view(Session &s)
{
    s.exec("CREATE TABLE mods (name VARCHAR2(30), kind VARCHAR2(10), owner VARCHAR2(30))");
    s.exec("INSERT INTO mods VALUES ('alpha', 'REPORT', 'SCOTT')");
    s.exec("INSERT INTO mods VALUES ('beta', 'QUERY', 'SCOTT')");
    s.exec("CREATE VIEW modules AS SELECT name, CASE kind WHEN 'REPORT' THEN 1 ELSE 2 END AS kind FROM mods "
           "UNION ALL SELECT owner || '.' || name, CASE kind WHEN 'REPORT' THEN 1 ELSE 2 END FROM mods");
    s.exec("COMMIT");
}

TEST(SqliteDescribe, AQueryOfAViewWithParametersRunsOnlyAtItsExecute)
{
    TemporaryFolder folder("upi_describe");
    TracedSession s;
    ASSERT_EQ(s.logon("scott/tiger@sqlite:" + folder.file("d.db")), 0) << s.error();
    make_view(s);
    g_view_runs = 0;
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT name, kind FROM modules WHERE upper(name) = :k", -1), 0) << s.error();
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":k", -1, "SCOTT.BETA", 11, UPI_STRING), 0) << s.error();
    char name[31] = {};
    int32_t kind = 0;
    ASSERT_EQ(upidfn(&s.lda, s.cursor, 1, name, sizeof name, UPI_STRING), 0) << s.error();
    ASSERT_EQ(upidfn(&s.lda, s.cursor, 2, &kind, 4, UPI_INTEGER), 0) << s.error();
    int size = 0;
    int16_t type = 0;
    ASSERT_EQ(upidsc(&s.lda, s.cursor, 2, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g_view_runs, 0) << "the describe ran the query";
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upifch(&s.lda, s.cursor), 0) << s.error();
    EXPECT_STREQ(name, "SCOTT.beta");
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(upifch(&s.lda, s.cursor), 1403);
    EXPECT_EQ(g_view_runs, 1);
}

// Without parameters a query's run before execute is its real one: the computed column is
// still described by the value its first row gives.
TEST(SqliteDescribe, AComputedColumnOfAQueryWithoutParametersTakesItsFirstRowsType)
{
    TemporaryFolder folder("upi_describe");
    Session s;
    ASSERT_EQ(s.logon("scott/tiger@sqlite:" + folder.file("d.db")), 0) << s.error();
    make_view(s);
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT kind, name FROM modules", -1), 0) << s.error();
    int size = 0;
    int16_t type = 0;
    ASSERT_EQ(upidsc(&s.lda, s.cursor, 1, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(type, 2);
    ASSERT_EQ(upidsc(&s.lda, s.cursor, 2, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(type, 1);
}

// The type of one select item at a parse of the text on the session's cursor.
int16_t described_type(Session &s, const char *text)
{
    int size = 0;
    int16_t type = 0;
    EXPECT_EQ(upiosq(&s.lda, s.cursor, text, -1), 0) << s.error();
    EXPECT_EQ(upidsc(&s.lda, s.cursor, 1, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    return type;
}

// A text parsed again takes the statement the connection kept for it, and its describe: a
// column of no declared type is still described by the row it gives first now, and a table
// another session made again with another type is described as it is now.
TEST(SqliteDescribe, AQueryParsedAgainIsDescribedByItsRowsAndSchemaOfNow)
{
    TemporaryFolder folder("upi_describe");
    const std::string connect = "scott/tiger@sqlite:" + folder.file("d.db");
    Session s, other;
    ASSERT_EQ(s.logon(connect), 0) << s.error();
    ASSERT_EQ(other.logon(connect), 0) << other.error();
    s.exec("CREATE TABLE loose (v)");
    s.exec("INSERT INTO loose VALUES (42)");
    s.exec("CREATE TABLE typed (v VARCHAR2(10))");
    s.exec("COMMIT");
    EXPECT_EQ(described_type(s, "SELECT v FROM loose"), 2);
    EXPECT_EQ(described_type(s, "SELECT v FROM typed"), 1);
    s.exec("UPDATE loose SET v = 'forty-two'");
    s.exec("COMMIT");
    EXPECT_EQ(described_type(s, "SELECT v FROM loose"), 1);
    other.exec("DROP TABLE typed");
    other.exec("CREATE TABLE typed (v NUMBER(5))");
    other.exec("COMMIT");
    EXPECT_EQ(described_type(s, "SELECT v FROM typed"), 2);
}

}  // namespace
