// The places the analysis gives a created table's columns, against the places PostgreSQL gives
// the same table's columns in its information schema (ordinal_position counts from 1), and the
// names it gives the columns of a view created without a column list, against PostgreSQL's.
#include "semantic.h"

#include "../../base/tests/engine_fixture.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Each test builds the same object twice, once in a live PostgreSQL server and once through the
// engine's own compiler, and compares the column names and places the two arrive at. The server's
// answer is read first and copied into standard containers, then its objects are dropped and the
// connection closed. The engine side parses the source with pcicmp, runs hepcas over the result
// and walks the unit's tree from its root. QUENDAL_PG has to be set, since a missing server fails
// a test instead of skipping it.
struct TableColumns : EngineFixture {
    void SetUp() override
    {
        EngineFixture::SetUp();
        hepcac(&ectx, 0);
    }
};

TEST_F(TableColumns, ThePlacesAreThoseOfTheDatabase)
{
    const char *connect = std::getenv("QUENDAL_PG");
    ASSERT_NE(connect, nullptr) << "QUENDAL_PG names the test server";
    PGconn *db = PQconnectdb(connect);
    ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
    // The process id keeps runs that share a server apart. The name is all lower case because
    // PostgreSQL folds unquoted names that way, and the query on table_name below compares it
    // exactly.
    const std::string table = "istrond_columns_" + std::to_string(getpid());
    // The caller owns the returned result and must PQclear it. A failed statement is recorded with
    // EXPECT, so the test carries on and still reaches its DROP.
    const auto run = [&](const std::string &sql) {
        PGresult *r = PQexec(db, sql.c_str());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
            << sql << ": " << PQerrorMessage(db);
        return r;
    };
    PQclear(run("CREATE TABLE " + table + " (empno numeric(4) NOT NULL, ename varchar(10), hired date)"));
    PGresult *r = run("SELECT column_name, ordinal_position FROM information_schema.columns WHERE table_name = '" +
                      table + "'");
    std::map<std::string, uint32_t> expected;
    // Positions become zero-based: empno 1 gives 0, ename 2 gives 1, hired 3 gives 2. Keying by
    // name makes the order of the rows irrelevant.
    for (int i = 0; i < PQntuples(r); ++i)
        expected[PQgetvalue(r, i, 0)] = static_cast<uint32_t>(std::atoi(PQgetvalue(r, i, 1)) - 1);
    PQclear(r);
    PQclear(run("DROP TABLE " + table));
    PQfinish(db);
    // Checked only after the drop and the disconnect, because a failing ASSERT leaves the test at
    // once.
    ASSERT_EQ(expected.size(), 3u);

    pl_library_unit *unit = new_unit("T", 0);
    const std::string source = "create table " + table + " (empno number(4) not null, ename varchar2(10), hired date);";
    ASSERT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 0);
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    std::map<std::string, uint32_t> analysed;
    ASSERT_EQ(raised([&] {
                  const uint32_t body = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  const uint32_t created = ptg_nd(&ectx, &pl_diana, body, A_EXP);
                  for (lis_cell *c = ptglnd(&ectx, &pl_diana, created, AS_LIST); c; c = c->next) {
                      // Each cell of the created table's list is a column declaration, whose first
                      // AS_ID entry is the identifier holding the name and the place.
                      const auto id = static_cast<uint32_t>(
                          lis_first_value(&ectx, ptglnd(&ectx, &pl_diana, static_cast<uint32_t>(c->value), AS_ID)));
                      analysed[ptg_tx(&ectx, &pl_diana, id, L_SYMREP)] = ptg_u4(&ectx, &pl_diana, id, C_OFFSET);
                  }
              }),
              0);
    EXPECT_EQ(analysed, expected);
}

std::string upper(std::string text)
{
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(TableColumns, AViewWithoutAColumnListNamesItsColumnsAsTheDatabaseDoes)
{
    const char *connect = std::getenv("QUENDAL_PG");
    ASSERT_NE(connect, nullptr) << "QUENDAL_PG names the test server";
    PGconn *db = PQconnectdb(connect);
    ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
    const std::string table = "istrond_base_" + std::to_string(getpid());
    const std::string view = "istrond_view_" + std::to_string(getpid());
    // Four ways of naming an item: a plain column, a qualified one, an alias with AS and an alias
    // without. The expected names are ID, TITLE, SINCE and TOTAL.
    const std::string query = "select id, " + table + ".title, opened as since, amount total from " + table;
    const auto run = [&](const std::string &sql) {
        PGresult *r = PQexec(db, sql.c_str());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
            << sql << ": " << PQerrorMessage(db);
        return r;
    };
    PQclear(run("CREATE TABLE " + table + " (id numeric, title varchar(10), opened date, amount numeric)"));
    PQclear(run("CREATE VIEW " + view + " AS " + query));
    // The names go into a vector, so here the order of the rows matters.
    PGresult *r = run("SELECT column_name FROM information_schema.columns WHERE table_name = '" + view +
                      "' ORDER BY ordinal_position");
    std::vector<std::string> expected;
    for (int i = 0; i < PQntuples(r); ++i)
        expected.push_back(upper(PQgetvalue(r, i, 0)));
    PQclear(r);
    PQclear(run("DROP VIEW " + view));
    PQclear(run("DROP TABLE " + table));
    PQfinish(db);
    ASSERT_EQ(expected.size(), 4u);

    // The view's query reads the table as the session knows it.
    const std::string table_unit = upper(table);
    const std::string made = "create table " + table + " (id number, title varchar2(10), opened date, amount number);";
    ASSERT_EQ(pcicmp(&ectx, new_unit(table_unit.c_str(), 0), made.data(), static_cast<uint32_t>(made.size())), 0);
    pl_library_unit *unit = new_unit("V", 0);
    const std::string source = "create view " + view + " as " + query + ";";
    ASSERT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 0);
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    std::vector<std::string> analysed;
    std::vector<uint32_t> places;
    ASSERT_EQ(raised([&] {
                  const uint32_t body = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  const uint32_t created = ptg_nd(&ectx, &pl_diana, body, A_EXP);
                  // A view's column identifiers hang directly on the created node's AS_ID, with no
                  // declaration between as for a table.
                  for (lis_cell *c = ptglnd(&ectx, &pl_diana, created, AS_ID); c; c = c->next) {
                      const auto id = static_cast<uint32_t>(c->value);
                      analysed.push_back(upper(ptg_tx(&ectx, &pl_diana, id, L_SYMREP)));
                      places.push_back(ptg_u4(&ectx, &pl_diana, id, C_OFFSET));
                  }
              }),
              0);
    EXPECT_EQ(analysed, expected);
    EXPECT_EQ(places, (std::vector<uint32_t>{0, 1, 2, 3}));
}

} // namespace
