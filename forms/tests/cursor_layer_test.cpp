// The database cursor layer, database kinds and savepoints, run on SQLite and on the
// PostgreSQL server named by QUENDAL_PG; effects are checked with sqlite3 and psql.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "iccd.h"
#include "precomp.h"

namespace {

// Standard error is merged into the result, so a command that fails shows its message in the
// compared text; its exit status is not looked at. Trailing newlines go, which lets a single value
// such as "1" be compared directly.
std::string run(const std::string &command)
{
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "<no pipe>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

struct Database : ::testing::Test {
    void SetUp() override { ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK); }
    void TearDown() override { icgc_destroy(c); }
    hicgc c = nullptr;
};

// Detection goes by words in the banner whatever their case: an adapter for informix gives 1,
// while an adapter that names no database gives 97, as an unknown or null banner does.
TEST_F(Database, KindsFromTheBanner)
{
    const struct {
        const char *banner;
        int32_t kind;
    } cases[] = {{"Ingres II over ODBC", 2},
                 {"quendal open client adapter for informix", 1},
                 {"Quendal Open Client Adapter 2.1", 97},
                 {"db2 universal", 3},
                 {"Some other server", 97},
                 {"", 97},
                 {nullptr, 97},
                 {"QUENDAL Release 8", 7}};
    for (const auto &k : cases) {
        // Starts at a value no case expects, so that an answer left unwritten is noticed.
        int32_t kind = -1;
        EXPECT_EQ(ickds_detect_db_kind(c, k.banner, &kind), 0);
        EXPECT_EQ(kind, k.kind) << (k.banner ? k.banner : "none");
    }
    char name[16];
    size_t length = 0;
    int32_t kind = 0;
    ickds_detect_db_kind(c, "QUENDAL", nullptr);
    EXPECT_EQ(icts_db_type_name(c, name, sizeof name, &length, &kind), 7u);
    EXPECT_EQ(std::string(name, length), "QUENDAL");
    EXPECT_EQ(ickds_db_capabilities(c), 0);
    // A kind set without a name answers with a built-in one, cut to the buffer: three bytes take
    // three letters and leave no room for a terminator, hence the comparison by length.
    ic_dbkind_set(c, nullptr, 0, 6);
    EXPECT_EQ(icts_db_type_name(c, name, 3, &length, nullptr), 3u);
    EXPECT_EQ(std::string(name, 3), "TER");
    ic_dbkind_set(c, nullptr, 0, 0);
    EXPECT_EQ(icts_db_type_name(c, name, sizeof name, &length, nullptr), 1u);
    EXPECT_EQ(name[0], ' ');
    const std::string long_name(40, 'n');
    // The shorter second name leaves the record's name_size at 40. A named database given kind 0
    // is recorded as kind 98, and its name reads back as nine characters although 20 was passed as
    // the length.
    ic_dbkind_set(c, long_name.c_str(), 40, 0);
    ic_dbkind_set(c, "Warehouse", 20, 0);
    auto *record = static_cast<ic_dbkind *>(c->database_kind);
    EXPECT_EQ(record->name_size, 40u);
    EXPECT_EQ(record->kind, 98);
    EXPECT_EQ(icts_db_type_name(c, name, sizeof name, &length, &kind), 9u);
    EXPECT_EQ(std::string(name, length), "Warehouse");
    // The texts that a savepoint name must follow end in a blank; the plain ROLLBACK does not.
    EXPECT_STREQ(ickds_transaction_text(c, 1, 1), "ROLLBACK TO ");
    EXPECT_STREQ(ickds_transaction_text(c, 0, 1), "ROLLBACK");
    EXPECT_STREQ(ickds_transaction_text(c, 0, 2), "SAVEPOINT ");
}

TEST_F(Database, DatabaseErrorsAsStatuses)
{
    // Pairs of a database error and the status it maps to. The sign does not matter for 1403: both
    // forms give 19.
    const int32_t cases[][2] = {{0, 0},    {-1403, 19}, {1403, 19}, {904, 5},  {54, 26},  {3115, 27},
                                {1004, 21}, {1005, 22},  {1013, 6},  {1017, 23}, {1075, 20}, {8005, 25}};
    for (const auto &k : cases) EXPECT_EQ(iccd_map_db_error(c, k[0]), k[1]) << k[0];
}

TEST_F(Database, NotConnected)
{
    icku statement{};
    statement.text = "select 1";
    statement.icku_flg = ICKU_PARSE | ICKU_EXECUTE;
    // The call must replace this 7 with 0: the missing connection is told by the returned status
    // 1, not as a database error.
    int32_t result = 7;
    EXPECT_EQ(icku_execute_fetch(c, &statement, 1, &result, nullptr), 1);
    EXPECT_EQ(result, 0);
    icgc_set_flags(c, ICGC_UNCONNECTED_OK);
    EXPECT_EQ(iccd_execute_text(c, "select 1", &result), 0);
    // Adoption fails once without a precompiled connection and is not tried again.
    EXPECT_EQ(iccd_adopt_connection(c), 1);
    EXPECT_TRUE(icgc_test_flags(c, ICGC_ADOPTION_REFUSED));
    EXPECT_EQ(iccd_adopt_connection(c), 1);
}

// One session on each database: a SQLite file and the PostgreSQL server.
struct Session : ::testing::TestWithParam<std::string> {
    void SetUp() override
    {
        ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK);
        std::string database;
        if (GetParam() == "sqlite") {
            // mkstemp writes the unique name into this array, so it cannot be a string constant.
            // Renaming the empty file gives it the .db ending, and SQLite opens an empty file as a
            // new database.
            char path[] = "/tmp/forms_cursor_XXXXXX";
            const int fd = mkstemp(path);
            ASSERT_GE(fd, 0);
            close(fd);
            sqlite_file = std::string(path) + ".db";
            std::rename(path, sqlite_file.c_str());
            database = "sqlite:" + sqlite_file;
            check = "sqlite3 " + sqlite_file + " ";
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            // A skip here leaves a context without a connection. TearDown still runs, and its test
            // of c->connection keeps it from using lda.
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            database = "pg:" + std::string(pg);
            check = "psql \"" + std::string(pg) + "\" -Atc ";
        }
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        // The context is joined to the logon by hand, with pointer, flag and identity.
        // SharedCursorFollowsTheConnection relies on the identity being 1.
        c->connection = &lda;
        icgc_set_flags(c, ICGC_CONNECTED);
        c->connection_identity = 1;
        // Process ids come round again on a lasting server, so a table left by an earlier run is
        // dropped first.
        ASSERT_EQ(iccd_execute_text(c, sql("drop table if exists forms_t").c_str(), nullptr), 0);
        ASSERT_EQ(iccd_execute_text(c, sql("create table forms_t (a integer, b varchar(20))").c_str(), nullptr), 0);
        // Once committed, the table can be seen by the checking tools and by a second connection,
        // and a later rollback cannot undo it.
        upicom(&lda);
    }
    void TearDown() override
    {
        // The order matters: the drop is committed while the session is open, then comes the
        // logoff, then the context and last the database file.
        if (c && c->connection) {
            iccd_execute_text(c, sql("drop table if exists forms_t").c_str(), nullptr);
            upicom(&lda);
            upilof(&lda);
        }
        icgc_destroy(c);
        if (!sqlite_file.empty()) std::remove(sqlite_file.c_str());
    }
    // Counts from a separate process, which sees committed rows only, so rows just inserted need
    // an upicom before they show here.
    std::string count() { return run(check + "\"select count(*) from " + table + "\""); }
    // Each test process has its own table: tests run in parallel on one PostgreSQL server.
    std::string sql(const std::string &text)
    {
        std::string out = text;
        // The new name itself begins with forms_t, so the search goes on after the inserted text;
        // resuming at the same place would never end. With process id 123, forms_t becomes
        // forms_t123.
        for (size_t at = out.find("forms_t"); at != std::string::npos; at = out.find("forms_t", at + table.size()))
            out.replace(at, 7, table);
        return out;
    }
    const std::string table = "forms_t" + std::to_string(getpid());
    hicgc c = nullptr;
    upi_logon_area lda{};
    std::string sqlite_file, check;
};

TEST_P(Session, BannerGivesTheMakersOwnKind)
{
    char banner[256];
    upivsn(&lda, banner, sizeof banner);
    int32_t kind = 0;
    ickds_detect_db_kind(c, banner, &kind);
    EXPECT_EQ(kind, IC_DBKIND_QUENDAL) << banner;
}

TEST_P(Session, SavepointsAndRollbacks)
{
    int32_t result = 0;
    ASSERT_EQ(iccd_execute_text(c, sql("insert into forms_t values (1, 'one')").c_str(), &result), 0);
    ASSERT_EQ(ickds_savepoint(c, "FORMS_1", &result), 0) << result;
    ASSERT_EQ(iccd_execute_text(c, sql("insert into forms_t values (2, 'two')").c_str(), &result), 0);
    ASSERT_EQ(ickds_rollback(c, "FORMS_1", &result), 0) << result;
    // Commits what the partial rollback left: row 1 was inserted before FORMS_1, row 2 after it.
    upicom(&lda);
    EXPECT_EQ(count(), "1");
    EXPECT_EQ(run(check + "\"" + sql("select b from forms_t") + "\""), "one");
    // A savepoint name is one identifier, never more statement text.
    EXPECT_NE(ickds_savepoint(c, sql("X; delete from forms_t").c_str(), &result), 0);
    // Had the text after the semicolon run, this commit would make its delete show in the count.
    upicom(&lda);
    EXPECT_EQ(count(), "1");
    // Without savepoints a rollback to one undoes the whole transaction.
    ic_dbkind_set(c, nullptr, 0, 8);
    ASSERT_EQ(iccd_execute_text(c, sql("insert into forms_t values (3, 'three')").c_str(), &result), 0);
    EXPECT_EQ(ickds_savepoint(c, "FORMS_2", &result), 0);
    ASSERT_EQ(iccd_execute_text(c, sql("insert into forms_t values (4, 'four')").c_str(), &result), 0);
    EXPECT_EQ(ickds_rollback(c, "FORMS_2", &result), 0);
    EXPECT_EQ(count(), "1");
}

TEST_P(Session, CursorsAndStatements)
{
    iccd_cursor cursor{};
    int32_t result = 0;
    ASSERT_EQ(iccd_open_cursor(c, &cursor, &result), 0);
    EXPECT_GT(cursor.handle, 0);
    EXPECT_EQ(iccd_cursor_stale(c, &cursor), 0);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(iccd_execute_text(c, sql("insert into forms_t values (" + std::to_string(i) + ", 'r')").c_str(),
                                    nullptr),
                  0);
    // Execute and fetch in one request: the execute bit is done, the fetch bit stays.
    int32_t values[3] = {};
    int16_t indicators[3] = {};
    uint16_t lengths[3] = {};
    // The arrays have room for three rows and the requests below ask for two at most. The
    // statement keeps pointers to this descriptor and to the query's text, so both must outlive
    // the calls.
    upi_column_descriptor column{values, 4, UPI_INTEGER, indicators, lengths, nullptr};
    icku s{};
    s.cursor = cursor.handle;
    const std::string query = sql("select a from forms_t order by a");
    s.text = query.c_str();
    s.defines = &column;
    s.define_count = 1;
    s.icku_flg = ICKU_PARSE | ICKU_DEFINE | ICKU_EXECUTE | ICKU_FETCH;
    int32_t rows = 0;
    EXPECT_EQ(icku_execute_fetch(c, &s, 2, &result, &rows), 0);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(values[0] * 10 + values[1], 12);
    EXPECT_EQ(s.icku_flg, ICKU_FETCH);
    // The rows run out: no more rows clears the fetch bit even when failures keep the flags.
    s.icku_flg |= ICKU_KEEP_ON_FAILURE;
    // Only row 3 is left for a request of two, so the fetch meets the end and gives error 1403.
    EXPECT_EQ(icku_execute_fetch(c, &s, 2, &result, &rows), ICCD_NO_MORE_ROWS);
    EXPECT_EQ(result, 1403);
    EXPECT_EQ(s.icku_flg & ICKU_FETCH, 0);
    // A parse failure with the keep bit leaves every request bit; without it the fetch bit goes.
    s.text = "select nothing from no_such_table";
    s.icku_flg = ICKU_KEEP_ON_FAILURE | ICKU_PARSE | ICKU_EXECUTE | ICKU_FETCH;
    EXPECT_EQ(icku_execute_fetch(c, &s, 1, &result, nullptr), 5);
    EXPECT_EQ(s.icku_flg, ICKU_KEEP_ON_FAILURE | ICKU_PARSE | ICKU_EXECUTE | ICKU_FETCH);
    s.icku_flg = ICKU_PARSE | ICKU_EXECUTE | ICKU_FETCH;
    EXPECT_EQ(icku_execute_fetch(c, &s, 1, &result, nullptr), 5);
    EXPECT_EQ(s.icku_flg, ICKU_PARSE | ICKU_EXECUTE);
    // Describe walks the select list until 1007.
    ASSERT_EQ(iccd_parse_statement(c, &cursor, sql("select a, b from forms_t").c_str(), &result), 0);
    char name[32];
    // name_length goes in as the room in name and comes back as the length of the column's name,
    // which is why it is set again before the second describe.
    int32_t name_length = sizeof name, size = 0, precision = 0, scale = 0;
    int16_t type = 0;
    EXPECT_EQ(iccd_describe_column(c, &cursor, 2, &result, &size, &type, name, &name_length, &precision, &scale), 0);
    EXPECT_EQ(std::string(name, static_cast<size_t>(name_length)), "B");
    name_length = sizeof name;
    EXPECT_EQ(iccd_describe_column(c, &cursor, 3, &result, &size, &type, name, &name_length, &precision, &scale), 5);
    EXPECT_EQ(result, 1007);
    // After a logoff's new generation the cursor is stale: its handle is forgotten, closing
    // it calls nothing.
    icgc_bump_generation(c);
    EXPECT_EQ(iccd_cursor_stale(c, &cursor), 1);
    EXPECT_EQ(cursor.handle, 0);
    EXPECT_EQ(iccd_close_cursor(c, &cursor, &result), 0);
    EXPECT_EQ(result, 0);
    // The inserts have been uncommitted until now; the count also shows that the failed parses
    // above did not undo them.
    upicom(&lda);
    EXPECT_EQ(count(), "3");
}

TEST_P(Session, SharedCursorFollowsTheConnection)
{
    ASSERT_EQ(iccd_execute_text(c, sql("insert into forms_t values (1, 'x')").c_str(), nullptr), 0);
    const iccd_cursor first = c->shared_cursor;
    EXPECT_GT(first.handle, 0);
    // Labels the first slot with the identity of the present connection, so that the switch away
    // has a place for the shared cursor. No slot holds a cursor for identity 2, so the shared one
    // is then empty.
    c->kept_cursors[0].identity = 1;
    iccd_cursor other{};
    other.identity = 2;
    iccd_switch_connection(c, &other);
    EXPECT_EQ(c->kept_cursors[0].handle, first.handle);
    EXPECT_EQ(c->shared_cursor.handle, 0);
    iccd_cursor back{};
    back.identity = 1;
    c->kept_cursors[1].identity = 2;
    iccd_switch_connection(c, &back);
    EXPECT_EQ(c->shared_cursor.handle, first.handle);
}

TEST_P(Session, AdoptsThePrecompiledConnection)
{
    const std::string user = "quendal@" + (GetParam() == "sqlite" ? "sqlite:" + sqlite_file
                                                                   : "pg:" + std::string(std::getenv("QUENDAL_PG")));
    ASSERT_EQ(precomp_connect(user.c_str(), static_cast<uint16_t>(user.size())), 0);
    hicgc fresh = nullptr;
    ASSERT_EQ(icgc_create(nullptr, &fresh, 1), IC_OK);
    EXPECT_EQ(iccd_adopt_connection(fresh), 0);
    EXPECT_TRUE(icgc_test_flags(fresh, ICGC_ADOPTED | ICGC_CONNECTED));
    int32_t result = 0;
    // Succeeds only if the adopted connection reaches the database in which SetUp committed the
    // table.
    EXPECT_EQ(iccd_execute_text(fresh, sql("select 1 from forms_t").c_str(), &result), 0) << result;
    // The context goes before the logoff of the connection it adopted.
    icgc_destroy(fresh);
    precomp_logoff();
}

INSTANTIATE_TEST_SUITE_P(Databases, Session, ::testing::Values("sqlite", "postgresql"));

} // namespace
