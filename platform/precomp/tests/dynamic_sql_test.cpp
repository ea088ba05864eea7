// Dynamic SQL with descriptors on an SQLite file checked by sqlite3: binds described into too
// small a descriptor and again, values bound and an update seen by the database, a query's
// items described and fetched, no row, and a refused statement's message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "precomp.h"
#include "temporary_folder.h"

namespace {

// Drives dynamic SQL through sqlcxt and uses the sqlite3 command as an independent reader and
// writer of the same file. The fixture creates the table, logs on and starts with no cursor. Tests
// then prepare, describe, fill the descriptor's arrays, open and fetch, in that order. The SQL
// given to the helper stands in double quotes for the shell, so its literals use single quotes.
std::string sqlite3(const std::string &file, const std::string &sql)
{
    std::string out;
    FILE *p = popen(("sqlite3 " + file + " \"" + sql + "\"").c_str(), "r");
    if (!p)
        return "(no sqlite3)";
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p))
        out += buffer;
    pclose(p);
    return out;
}

class DynamicSql : public testing::Test {
protected:
    TemporaryFolder folder{"precomp-dynamic"};
    // Built from folder, so it must stay declared after it.
    std::string file = folder.str() + "/emp.db";
    upi_logon_area lda{};
    sql_dynamic statement{};
    void SetUp() override
    {
        ASSERT_EQ(sqlite3(file, "CREATE TABLE emp (name TEXT, sal NUMERIC(7,2), hired DATE);"
                                "INSERT INTO emp VALUES ('KING', 5000, '1981-11-17 00:00:00');"),
                  "");
        const std::string connect = "scott/tiger@sqlite:" + file;
        ASSERT_EQ(upilon(&lda, connect.c_str(), static_cast<int>(connect.size()), "", 0, 0), 0);
        statement.logon = &lda;
        statement.cursor = -1;
    }
    void TearDown() override
    {
        // The statement is closed while its logon still exists.
        sqlcxt(&statement, SQL_CLOSE, nullptr, nullptr);
        upilof(&lda);
    }
};

TEST_F(DynamicSql, BindsAreDescribedAgainWithRoomForAllAndBound)
{
    ASSERT_EQ(sqlcxt(&statement, SQL_PREPARE, nullptr, "update emp set name = :who, sal = :pay where name = :was"), 0);
    sql_descriptor *d = sqlald(2, 80, 80);
    ASSERT_EQ(sqlcxt(&statement, SQL_DESCRIBE_BIND, d, nullptr), 0);
    // Three placeholders do not fit a descriptor made for two; the negative count tells how many
    // are needed.
    EXPECT_EQ(d->F, -3);
    sqlclu(d);
    d = sqlald(3, 80, 80);
    ASSERT_EQ(sqlcxt(&statement, SQL_DESCRIBE_BIND, d, nullptr), 0);
    ASSERT_EQ(d->F, 3);
    // The name comes back in upper case, and its length is taken from C rather than from a
    // terminator.
    EXPECT_EQ(std::string(d->S[2], static_cast<size_t>(d->C[2])), "WAS");
    char who[] = "QUEEN", pay[] = "5100.5", was[] = "KING";
    int16_t none = 0;
    char *values[] = {who, pay, was};
    for (int i = 0; i < 3; ++i) {
        // The descriptor holds pointers to these local arrays, so they must live until the open
        // has used them.
        d->V[i] = values[i];
        d->L[i] = static_cast<int32_t>(std::strlen(values[i]));
        d->T[i] = 1;
        // One zero indicator serves all three binds, as none of them is null.
        d->I[i] = &none;
    }
    ASSERT_EQ(sqlcxt(&statement, SQL_OPEN, d, nullptr), 0);
    sqlclu(d);
    // Without the commit the separate sqlite3 process would not see the update.
    ASSERT_EQ(upicom(&lda), 0);
    EXPECT_EQ(sqlite3(file, "SELECT name, sal FROM emp"), "QUEEN|5100.5\n");
}

TEST_F(DynamicSql, SelectItemsAreDescribedAndFetched)
{
    ASSERT_EQ(sqlcxt(&statement, SQL_PREPARE, nullptr, "select name, sal from emp where name = :n"), 0);
    sql_descriptor *binds = sqlald(4, 80, 80);
    ASSERT_EQ(sqlcxt(&statement, SQL_DESCRIBE_BIND, binds, nullptr), 0);
    ASSERT_EQ(binds->F, 1);
    char name[] = "KING";
    int16_t none = 0;
    binds->V[0] = name;
    binds->L[0] = 4;
    binds->T[0] = 1;
    binds->I[0] = &none;
    ASSERT_EQ(sqlcxt(&statement, SQL_OPEN, binds, nullptr), 0);
    sql_descriptor *items = sqlald(4, 80, 0);
    ASSERT_EQ(sqlcxt(&statement, SQL_DESCRIBE_SELECT, items, nullptr), 0);
    ASSERT_EQ(items->F, 2);
    EXPECT_EQ(std::string(items->S[1], static_cast<size_t>(items->C[1])), "SAL");
    // The mask drops the top bit of the 16-bit type before comparing.
    EXPECT_EQ(items->T[1] & 0x7FFF, 2);
    int32_t precision = -1, scale = -1;
    // Precision and scale are unpacked from the described length, so this must run before the loop
    // below overwrites L with buffer sizes.
    sqlprc(&items->L[1], &precision, &scale);
    EXPECT_GE(precision, 0);
    char buffers[2][64] = {};
    int16_t indicators[2] = {};
    for (int i = 0; i < 2; ++i) {
        items->V[i] = buffers[i];
        items->L[i] = sizeof buffers[i];
        items->T[i] = 5;
        items->I[i] = &indicators[i];
    }
    ASSERT_EQ(sqlcxt(&statement, SQL_FETCH, items, nullptr), 0);
    EXPECT_STREQ(buffers[0], "KING");
    EXPECT_STREQ(buffers[1], "5000");
    // Only one row matches KING, so the second fetch finds none.
    EXPECT_EQ(sqlcxt(&statement, SQL_FETCH, items, nullptr), 1403);
    sqlclu(binds);
    sqlclu(items);
    // The value is 0x07FE: the byte 07 is precision 7, and the low byte FE read as signed is scale
    // -2.
    int32_t packed = 7 << 8 | 0xFE;
    sqlprc(&packed, &precision, &scale);
    EXPECT_EQ(precision, 7);
    EXPECT_EQ(scale, -2);
}

TEST_F(DynamicSql, ARefusedStatementGivesTheDatabasesMessage)
{
    // The unknown table is already refused at prepare, before any open.
    EXPECT_LT(sqlcxt(&statement, SQL_PREPARE, nullptr, "select x from nowhere"), 0);
    const std::string message(statement.message, static_cast<size_t>(statement.message_length));
    EXPECT_NE(message.find("nowhere"), std::string::npos) << message;
}

}  // namespace
