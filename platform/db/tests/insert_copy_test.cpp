// Array executes of plain INSERT ... VALUES statements, which PostgreSQL receives as one COPY
// per batch: which statements qualify, dates read with a mask as the server reads them (years of
// one, two or three digits in the current decade, century or millennium), and rows in the table
// equal to those of the same INSERTs run one by one.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db_fixture.h"
#include "insert_copy.h"
#include "run_command.h"

namespace {

using upi::InsertShape;
using upi::InsertValue;

int this_year() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

TEST(InsertShapes, OnlyPlainInsertsOfBindsLiteralsAndMaskedDatesQualify) {
    struct Case { const char *sql; bool plain; size_t values; };
    const Case cases[] = {
        {"Insert into quendal.V_1_F_5_E_1_7_3 values (1,$1,pg_temp.upi_to_date($2,'MMDDYYHH24MISS'),$3,NULL,$4)", true, 6},
        {"INSERT INTO t (a, \"B c\") VALUES ($1, 'it''s')", true, 2},
        {"insert into \"s\".\"t\" values (-2.5, $2, $1);", true, 3},
        {"INSERT INTO t VALUES ($1)", true, 1},
        {"INSERT INTO t (a, b) VALUES ($1)", false, 0},
        {"INSERT INTO t VALUES ($1), ($2)", false, 0},
        {"INSERT INTO t VALUES ($1) RETURNING a", false, 0},
        {"INSERT INTO t VALUES ($1) ON CONFLICT DO NOTHING", false, 0},
        {"INSERT INTO t SELECT * FROM u", false, 0},
        {"INSERT INTO t VALUES (DEFAULT)", false, 0},
        {"INSERT INTO t VALUES ($1 + 1)", false, 0},
        {"INSERT INTO t VALUES (upper($1))", false, 0},
        {"INSERT INTO t VALUES (E'\\t')", false, 0},
        {"INSERT INTO t VALUES (1e3)", false, 0},
        {"INSERT INTO t VALUES ($1) -- note", false, 0},
        {"INSERT INTO t VALUES (pg_temp.upi_to_date($1))", false, 0},
        {"UPDATE t SET a = $1", false, 0},
        {"WITH x AS (SELECT 1) INSERT INTO t VALUES ($1)", false, 0},
        {"INSERT INTO t VALUES ('unterminated)", false, 0},
    };
    for (const Case &c : cases) {
        InsertShape shape;
        EXPECT_EQ(upi::plain_insert_shape(c.sql, shape), c.plain) << c.sql;
        if (c.plain) {
            EXPECT_EQ(shape.values.size(), c.values) << c.sql;
        }
    }
    InsertShape shape;
    ASSERT_TRUE(upi::plain_insert_shape("INSERT INTO s.t (a, \"B c\") VALUES (pg_temp.upi_to_date($2, 'YYYY'), 'x''y')", shape));
    EXPECT_EQ(shape.table, "s.t");
    EXPECT_EQ(shape.columns, (std::vector<std::string>{"a", "\"B c\""}));
    EXPECT_EQ(shape.values[0].kind, InsertValue::masked_date);
    EXPECT_EQ(shape.values[0].param, 2);
    EXPECT_EQ(shape.values[0].text, "YYYY");
    EXPECT_EQ(shape.values[1].kind, InsertValue::literal);
    EXPECT_EQ(shape.values[1].text, "x'y");
}

TEST(InsertShapes, CopyFieldsEscapeWhatCopyReadsSpecially) {
    std::string out;
    upi::append_copy_text(out, std::string("a\tb\nc\rd\\e", 10));
    EXPECT_EQ(out, "a\\tb\\nc\\rd\\\\e");
    out.clear();
    upi::append_copy_text(out, std::string("ab\0cd", 5));
    EXPECT_EQ(out, "ab");
    out.clear();
    upi::Value v;
    EXPECT_TRUE(upi::append_copy_field(out, v));
    v.kind = upi::Value::integer;
    v.i = -42;
    EXPECT_TRUE(upi::append_copy_field(out, v));
    v.kind = upi::Value::blob;
    EXPECT_FALSE(upi::append_copy_field(out, v));
    EXPECT_EQ(out, "\\N-42");
}

// The masked dates that the client reads are those the server reads, for every text the
// client takes; the texts it leaves to the server include those the server refuses.
TEST(InsertShapes, MaskedDatesAreReadAsTheServerReadsThemWithTwoDigitYearsInThisCentury) {
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) GTEST_SKIP() << "QUENDAL_PG is not set";
    PGconn *c = PQconnectdb(pg);
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    // written: the year's digits as the text has them, for a mask of fewer than four.
    struct Case { const char *text, *mask; bool taken; int written = 0; };
    const Case cases[] = {
        {"010124101010", "MMDDYYHH24MISS", true, 24}, {"123169235959", "MMDDYYHH24MISS", true, 69},
        {"010170000000", "MMDDYYHH24MISS", true, 70}, {"022900000000", "MMDDYYHH24MISS", true, 0},
        {"022997000000", "MMDDYYHH24MISS", false}, {"133124000000", "MMDDYYHH24MISS", false},
        {"003124000000", "MMDDYYHH24MISS", false}, {"013124240000", "MMDDYYHH24MISS", false},
        {"013124006000", "MMDDYYHH24MISS", false}, {"0131240000", "MMDDYYHH24MISS", false},
        {"0131240000001", "MMDDYYHH24MISS", false}, {"01x124000000", "MMDDYYHH24MISS", false},
        {"20000229", "YYYYMMDD", true}, {"19000229", "YYYYMMDD", false}, {"00010101", "yyyymmdd", true},
        {"99991231235959", "YYYYMMDDHH24MISS", true}, {"1999-12-31", "YYYY-MM-DD", false},
        {"311299", "DDMMYY", true, 99}, {"3112", "DDMM", false}, {"123", "DDD", false},
        {"0970315", "YYYMMDD", true, 97}, {"9700315", "YYYMMDD", true, 970}, {"0050315", "yyymmdd", true, 5},
        {"5200315", "YYYMMDD", true, 520}, {"0960229", "YYYMMDD", true, 96}, {"970315", "YYYMMDD", false},
        {"70315", "YMMDD", true, 7}, {"00315", "YMMDD", true, 0}, {"150390", "DDMMY", false},
        {"097-03-15", "YYY-MM-DD", false},
    };
    for (const Case &k : cases) {
        std::string ours;
        const bool taken = upi::masked_date_text(k.text, k.mask, ours);
        EXPECT_EQ(taken, k.taken) << k.text << " " << k.mask;
        if (!taken) continue;
        const char *params[] = {k.text, k.mask};
        PGresult *r = PQexecParams(c, "SELECT to_char(to_timestamp($1, $2)::timestamp(0), 'YYYY-MM-DD HH24:MI:SS')", 2,
                                   nullptr, params, nullptr, nullptr, 0);
        ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << k.text << ": " << PQerrorMessage(c);
        // The server takes fewer than four digits as the year nearest 2020; the interface as
        // one of the current decade, century or millennium.
        std::string theirs = PQgetvalue(r, 0, 0);
        std::string mask = k.mask;
        for (char &m : mask) m = static_cast<char>(std::toupper(static_cast<unsigned char>(m)));
        if (mask.find("YYYY") == std::string::npos) {
            const size_t y = mask.find('Y');
            const int span = mask.compare(y, 3, "YYY") == 0 ? 1000 : mask.compare(y, 2, "YY") == 0 ? 100 : 10;
            theirs.replace(0, 4, std::to_string(this_year() - this_year() % span + k.written));
        }
        EXPECT_EQ(ours, theirs) << k.text << " " << k.mask;
        PQclear(r);
    }
    PQfinish(c);
}

class CopyTest : public DbTest {};

// Every row of a table whose rows came from array inserts, in one text, in key order.
std::string table_text(Session &s, const std::string &table) {
    std::string out;
    for (const auto &row : s.rows("SELECT p, k, TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS'), x, label, gap, tag FROM " + table +
                                  " ORDER BY k")) {
        for (const std::string &cell : row) out += cell + "|";
        out += "\n";
    }
    return out;
}

// An array insert of a statement that PostgreSQL receives as one COPY per batch, into a table
// with a reference, a default and a date read with a mask, gives the rows that the same
// statement executed row by row gives; a row that breaks the reference stops its batch at
// that row as the INSERTs would.
TEST_P(CopyTest, ArrayInsertGivesTheRowsOfSingleInserts) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE parent (id NUMBER(4) PRIMARY KEY)");
    s.exec("INSERT INTO parent VALUES (7)");
    for (const char *t : {"by_array", "by_row"})
        s.exec(std::string("CREATE TABLE ") + t + " (p NUMBER(4) REFERENCES parent (id) ON DELETE CASCADE, k NUMBER(9), "
               "d DATE, x NUMBER, label VARCHAR2(40), gap NUMBER, tag VARCHAR2(5) DEFAULT 'dflt')");
    constexpr int kRows = 1000;
    std::vector<int32_t> keys(kRows);
    std::vector<char> dates(static_cast<size_t>(kRows) * 12 + 1), labels(static_cast<size_t>(kRows) * 40);
    std::vector<uint16_t> label_lengths(kRows);
    std::vector<double> reals(kRows);
    std::vector<int16_t> real_nulls(kRows);
    for (int k = 0; k < kRows; ++k) {
        keys[k] = k;
        std::snprintf(&dates[static_cast<size_t>(k) * 12], 13, "%02d%02d%02d%02d%02d%02d", 1 + k % 12, 1 + k % 28,
                      k % 100, k % 24, k % 60, (k * 7) % 60);
        const std::string label = k % 5 == 0 ? "tab\there, new\nline, back\\slash " + std::to_string(k)
                                             : "label " + std::to_string(k);
        label.copy(&labels[static_cast<size_t>(k) * 40], 40);
        label_lengths[k] = static_cast<uint16_t>(label.size());
        reals[k] = k / 3.0;
        real_nulls[k] = k % 7 == 0 ? -1 : 0;
    }
    const char *text = "INSERT INTO %s (p, k, d, x, label, gap) VALUES (7, :1, TO_DATE(:2, 'MMDDYYHH24MISS'), :3, :4, NULL)";
    upi_column_descriptor cols[4] = {{keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr},
                                     {dates.data(), 12, UPI_VARCHAR2, nullptr, nullptr, nullptr},
                                     {reals.data(), 8, UPI_FLOAT, real_nulls.data(), nullptr, nullptr},
                                     {labels.data(), 40, UPI_VARCHAR2, nullptr, label_lengths.data(), nullptr}};
    char sql[200];
    std::snprintf(sql, sizeof sql, text, "by_array");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, sql, -1), 0) << s.error();
    ASSERT_EQ(upiab1(&s.lda, s.cursor, 4, cols), 0) << s.error();
    ASSERT_EQ(upiexn(&s.lda, s.cursor, kRows, 0), 0) << s.error();
    EXPECT_EQ(s.lda.rows_processed, kRows);
    std::snprintf(sql, sizeof sql, text, "by_row");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, sql, -1), 0) << s.error();
    ASSERT_EQ(upiab1(&s.lda, s.cursor, 4, cols), 0) << s.error();
    for (int k = 0; k < kRows; ++k) ASSERT_EQ(upiexn(&s.lda, s.cursor, 1, k), 0) << s.error();
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    const std::string rows = table_text(s, "by_array");
    EXPECT_EQ(rows, table_text(s, "by_row"));
    if (GetParam() == Kind::postgres) {
        EXPECT_NE(rows.find("7|0|2000-01-01 00:00:00|<null>|tab\there, new\nline, back\\slash 0|<null>|dflt|\n7|1|2001-02-02 01:01:07|"),
                  std::string::npos)
            << rows.substr(0, 300);
    }
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM by_array WHERE tag = 'dflt' AND gap IS NULL AND x IS NULL"),
              std::to_string((kRows + 6) / 7));

    // A parent that is not there: the batch stops at that row, near its start or far into it.
    const char *broken = "INSERT INTO by_array (p, k) VALUES (:1, :2)";
    int kept = kRows;
    for (const auto &[rows, at] : {std::pair{10, 6}, std::pair{300, 250}}) {
        std::vector<int32_t> parents(static_cast<size_t>(rows), 7);
        parents[static_cast<size_t>(at)] = 8;
        upi_column_descriptor two[2] = {{parents.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr},
                                        {keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr}};
        ASSERT_EQ(upiosq(&s.lda, s.cursor, broken, -1), 0) << s.error();
        ASSERT_EQ(upiab1(&s.lda, s.cursor, 2, two), 0) << s.error();
        EXPECT_NE(upiexn(&s.lda, s.cursor, rows, 0), 0) << rows;
        EXPECT_EQ(s.lda.rows_processed, at);
        ASSERT_EQ(upicom(&s.lda), 0) << s.error();
        kept += at;
        EXPECT_EQ(s.one("SELECT COUNT(*) FROM by_array"), std::to_string(kept));
    }
}

// A table with a trigger of its own, a view and a date that the client does not read take the
// rows as INSERTs: a statement trigger fires once per row, the view's rule applies, and the
// server's reading of the date stands (any separator in place of the mask's).
TEST_P(CopyTest, TablesWithTriggersViewsAndOtherDatesTakeInserts) {
    if (GetParam() == Kind::sqlite) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE fired (n NUMBER)");
    s.exec("CREATE TABLE watched (k NUMBER, d DATE)");
    s.exec("CREATE TABLE plain (k NUMBER, d DATE)");
    s.exec("CREATE FUNCTION count_insert() RETURNS trigger LANGUAGE plpgsql AS "
           "$$ BEGIN INSERT INTO fired VALUES (1); RETURN NULL; END $$");
    s.exec("CREATE TRIGGER each_statement AFTER INSERT ON watched FOR EACH STATEMENT EXECUTE FUNCTION count_insert()");
    s.exec("CREATE VIEW seen AS SELECT k, d FROM watched");
    std::vector<int32_t> keys = {1, 2, 3, 4, 5};
    std::vector<char> dates = {'2', '0', '2', '4', '-', '1', '2', '2', '0', '2', '4', '/', '1', '2',
                               '2', '0', '2', '4', '-', '1', '2', '2', '0', '2', '4', '.', '1', '2',
                               '2', '0', '2', '4', '-', '0', '1'};
    upi_column_descriptor cols[2] = {{keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr},
                                     {dates.data(), 7, UPI_VARCHAR2, nullptr, nullptr, nullptr}};
    for (const char *table : {"watched", "seen", "plain"}) {
        ASSERT_EQ(upiosq(&s.lda, s.cursor, (std::string("INSERT INTO ") + table + " VALUES (:1, TO_DATE(:2, 'YYYY-MM'))").c_str(), -1), 0)
            << s.error();
        ASSERT_EQ(upiab1(&s.lda, s.cursor, 2, cols), 0) << s.error();
        ASSERT_EQ(upiexn(&s.lda, s.cursor, 5, 0), 0) << s.error();
    }
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM fired"), "10");
    for (const char *table : {"watched", "plain"})
        EXPECT_EQ(s.one(std::string("SELECT COUNT(*) || ' ' || COUNT(DISTINCT d) || ' ' || TO_CHAR(MIN(d), 'YYYY-MM-DD') FROM ") +
                        table),
                  table[0] == 'w' ? "10 2 2024-01-01" : "5 2 2024-01-01");
}

// A break while the rows of a batch are being copied cancels the batch: nothing of it is
// applied, and it is not sent again as INSERTs.
TEST_P(CopyTest, ABreakDuringTheCopyCancelsTheBatch) {
    if (GetParam() == Kind::sqlite) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE FUNCTION slow_ok() RETURNS boolean LANGUAGE plpgsql AS "
           "$$ BEGIN PERFORM pg_sleep(0.005); RETURN true; END $$");
    s.exec("CREATE TABLE slow (k NUMBER CHECK (slow_ok()))");
    std::vector<int32_t> keys(600);
    for (int k = 0; k < 600; ++k) keys[k] = k;
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO slow VALUES (:1)", -1), 0) << s.error();
    upi_column_descriptor col = {keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr};
    ASSERT_EQ(upiab1(&s.lda, s.cursor, 1, &col), 0) << s.error();
    std::thread breaker([&s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        upibrk(&s.lda);
    });
    const int r = upiexn(&s.lda, s.cursor, 600, 0);
    breaker.join();
    EXPECT_EQ(r, UPI_CANCELLED) << s.error();
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM slow"), "0");
}

// The batches of one INSERT after the first see its table as it is when each is sent: a
// trigger made in between sends the next batch as INSERTs, and a value the table refuses in a
// later batch stops that batch at its row, the rows of the earlier batches kept once each.
TEST_P(CopyTest, LaterBatchesOfAnInsertSeeTheTableAsItIsThen) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE fired (n NUMBER)");
    s.exec("CREATE TABLE later (k NUMBER CHECK (k < 1000))");
    std::vector<int32_t> keys = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 5000, 12, 13, 14, 15};
    // The statements in between go through the session's own cursor.
    int insert = 0;
    ASSERT_EQ(upiopn(&s.lda, &insert, -1), 0) << s.error();
    ASSERT_EQ(upiosq(&s.lda, insert, "INSERT INTO later VALUES (:1)", -1), 0) << s.error();
    upi_column_descriptor col = {keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr};
    ASSERT_EQ(upiab1(&s.lda, insert, 1, &col), 0) << s.error();
    ASSERT_EQ(upiexn(&s.lda, insert, 3, 0), 0) << s.error();
    ASSERT_EQ(upiexn(&s.lda, insert, 3, 3), 0) << s.error();
    if (GetParam() == Kind::postgres) {
        s.exec("CREATE FUNCTION count_later() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN INSERT INTO fired VALUES (1); RETURN NULL; END $$");
        s.exec("CREATE TRIGGER each_later AFTER INSERT ON later FOR EACH STATEMENT EXECUTE FUNCTION count_later()");
    }
    ASSERT_EQ(upiexn(&s.lda, insert, 3, 6), 0) << s.error();
    if (GetParam() == Kind::postgres) {
        s.exec("DROP TRIGGER each_later ON later");
    }
    EXPECT_NE(upiexn(&s.lda, insert, 3, 9), 0);
    EXPECT_EQ(s.lda.rows_processed, 1);
    ASSERT_EQ(upiexn(&s.lda, insert, 3, 12), 0) << s.error();
    upicls(&s.lda, insert);
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT COUNT(*) || ' ' || COUNT(DISTINCT k) || ' ' || SUM(k) FROM later"), "13 13 97");
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(s.one("SELECT COUNT(*) FROM fired"), "3");
    }
}

// A year of one or three digits is one of the current decade or millennium, on either
// database, whether the row goes by itself (the database's TO_DATE) or in an array (on
// PostgreSQL a COPY whose dates the client reads when it can); four digits and Y,YYY stay as
// written. The rows are read back by the database's own shell.
TEST_P(CopyTest, YearsOfOneAndThreeDigitsAreOfTheCurrentDecadeAndMillennium) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE years (k NUMBER(4), d DATE)");
    // span: the current year's part that the written digits take the place of.
    struct Case { const char *mask; int span; std::vector<std::pair<const char *, int>> texts; };
    const Case cases[] = {
        {"YYYMMDD", 1000, {{"0970315", 97}, {"9700315", 970}, {"0050315", 5}, {"5200315", 520}, {"0690315", 69}}},
        {"YMMDD", 10, {{"70315", 7}, {"00315", 0}}},
        {"YYY-MM-DD", 1000, {{"097-03-15", 97}, {"997-03-15", 997}, {"519-03-15", 519}, {"97-03-15", 97}}},
        {"DD.MM.Y", 10, {{"15.03.9", 9}, {"15.03.1", 1}}},
        {"YYYYMMDD", 1, {{"19970315", 1997}, {"20970315", 2097}}},
        {"Y,YYY-MM-DD", 1, {{"1,997-03-15", 1997}}},
    };
    std::string expected;
    int key = 0;
    for (const Case &c : cases) {
        std::vector<char> texts(c.texts.size() * 12);
        std::vector<uint16_t> lengths;
        std::vector<int32_t> keys;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            std::string(c.texts[i].first).copy(&texts[i * 12], 12);
            lengths.push_back(static_cast<uint16_t>(std::string(c.texts[i].first).size()));
        }
        const std::string sql = std::string("INSERT INTO years VALUES (:1, TO_DATE(:2, '") + c.mask + "'))";
        // Once as an array, then row by row.
        for (const bool array : {true, false}) {
            keys.clear();
            for (const auto &[text, written] : c.texts) {
                keys.push_back(++key);
                const int year = c.span == 1 ? written : this_year() - this_year() % c.span + written;
                char line[40];
                std::snprintf(line, sizeof line, "%d|%04d-03-15 00:00:00\n", key, year);
                expected += line;
            }
            upi_column_descriptor cols[2] = {{keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr},
                                             {texts.data(), 12, UPI_VARCHAR2, nullptr, lengths.data(), nullptr}};
            ASSERT_EQ(upiosq(&s.lda, s.cursor, sql.c_str(), -1), 0) << s.error();
            ASSERT_EQ(upiab1(&s.lda, s.cursor, 2, cols), 0) << s.error();
            const int rows = static_cast<int>(keys.size());
            if (array) {
                ASSERT_EQ(upiexn(&s.lda, s.cursor, rows, 0), 0) << c.mask << ": " << s.error();
            } else {
                for (int i = 0; i < rows; ++i) ASSERT_EQ(upiexn(&s.lda, s.cursor, 1, i), 0) << c.mask << ": " << s.error();
            }
        }
    }
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    const std::string read = GetParam() == Kind::sqlite
        ? run_command("sqlite3 '" + (dir_ / "test.db").string() + "' 'SELECT k, d FROM years ORDER BY k'")
        : run_command("psql -X -q -At -F '|' -d '" + base_ + " dbname=" + pgdb_ +
                      "' -c \"SELECT k, to_char(d, 'YYYY-MM-DD HH24:MI:SS') FROM years ORDER BY k\"");
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(Both, CopyTest, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
