// The call interface against both databases: logon, cursors, binds, defines, describe,
// array fetch, long pieces, nulls, transactions seen from a second session, every mapped
// error provoked for real, and the system's own generated SQL.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <functional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "db_fixture.h"
#include "postgres_objects.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "value_convert.h"
#include "wait_until.h"

namespace {

TEST_P(DbTest, LogonGivesBannerVersionAndConnectTextWithoutPassword) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    EXPECT_EQ(upilgn(&s.lda) & 0xFF, 1);
    EXPECT_EQ(upicof(&s.lda), 0);
    char banner[256];
    int version = upivsn(&s.lda, banner, sizeof banner);
    EXPECT_EQ(version >> 24, 7);
    EXPECT_NE(std::strstr(banner, "Quendal"), nullptr) << banner;
    EXPECT_NE(std::strstr(banner, GetParam() == Kind::sqlite ? "SQLite" : "PostgreSQL"), nullptr) << banner;
    char text[4096];
    upicst(&s.lda, text, sizeof text);
    EXPECT_EQ(std::strstr(text, "tiger"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "@"), nullptr);
    EXPECT_EQ(upilof(&s.lda), 0);
    EXPECT_EQ(upilgn(&s.lda), 0);
    int c;
    EXPECT_EQ(upiopn(&s.lda, &c, -1), UPI_NOT_CONNECTED);
    EXPECT_EQ(s.lda.return_code, UPI_NOT_CONNECTED);
    EXPECT_EQ(upicom(&s.lda), UPI_NOT_CONNECTED);
}

// The row an INSERT of VALUES or an UPDATE by ROWID wrote is named again by the rowid the
// cursor then gives: bound as the text a fetch of ROWID gives, or written in as
// block.row.file. A PostgreSQL row moves when it is written and the update gives its new
// place; a SQLite row keeps its rowid and the update gives none. A write through a PostgreSQL
// view (which has no row addresses) is made all the same and gives none.
TEST_P(DbTest, TheRowAWriteMadeIsNamedAgainByItsRowid) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE w (id NUMBER(10), name VARCHAR2(30))");
    s.exec("INSERT INTO w VALUES (1, 'one')");
    uint16_t file = 9, row = 0;
    uint32_t block = 0;
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO w VALUES (:id, :name)", -1), 0) << s.error();
    int id = 2;
    char name[8] = "two";
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":id", -1, &id, sizeof id, UPI_INTEGER), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":name", -1, name, -1, UPI_STRING), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upi_last_rowid(&s.lda, s.cursor, &file, &block, &row), 0);
    EXPECT_EQ(file, 0);
    char text[64];
    ASSERT_EQ(upi_rowid_text(&s.lda, file, block, row, text, sizeof text), 0);
    EXPECT_EQ(s.one("SELECT ROWID FROM w WHERE id = 2"), text);

    ASSERT_EQ(upiosq(&s.lda, s.cursor, "UPDATE w SET name = :name WHERE ROWID = :r", -1), 0) << s.error();
    std::strcpy(name, "deux");
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":name", -1, name, -1, UPI_STRING), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":r", -1, text, -1, UPI_STRING), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 1);
    if (GetParam() == Kind::postgres) {
        ASSERT_EQ(upi_last_rowid(&s.lda, s.cursor, &file, &block, &row), 0);
        ASSERT_EQ(upi_rowid_text(&s.lda, file, block, row, text, sizeof text), 0);
    } else {
        EXPECT_EQ(upi_last_rowid(&s.lda, s.cursor, &file, &block, &row), 1);
    }
    EXPECT_EQ(s.one("SELECT ROWID FROM w WHERE id = 2"), text);
    char written[20];
    std::snprintf(written, sizeof written, "%08X.%04X.%04X", unsigned(block), unsigned(row), unsigned(file));
    EXPECT_EQ(s.one(std::string("SELECT name FROM w WHERE ROWID = '") + written + "'"), "deux") << written;

    if (GetParam() == Kind::sqlite) return;  // its views take no writes
    s.exec("CREATE VIEW wv AS SELECT id, name FROM w");
    ASSERT_EQ(s.run("INSERT INTO wv VALUES (3, 'three')"), 0) << s.error();
    EXPECT_EQ(upi_last_rowid(&s.lda, s.cursor, &file, &block, &row), 1);
    EXPECT_EQ(s.one("SELECT name FROM w WHERE id = 3"), "three");
}

// A query locking the rows of one table gives, for the row each fetch delivered, its rowid in
// the 16 bytes a host keeps it in, with the columns asked for only; a statement binding those
// bytes names that row. A view's rows have no rowid: its query locks them and gives none.
TEST_P(DbTest, AQueryLockingRowsGivesTheRowidOfEachRowFetched) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE fr (id NUMBER(10), name VARCHAR2(30))");
    s.exec("INSERT INTO fr VALUES (1, 'one')");
    s.exec("INSERT INTO fr VALUES (2, 'two')");
    s.exec("CREATE VIEW frv AS SELECT id, name FROM fr");
    int query = 0, update = 0;
    ASSERT_EQ(upiopn(&s.lda, &query, -1), 0);
    ASSERT_EQ(upiopn(&s.lda, &update, -1), 0);
    const uint8_t none[16] = {};
    uint8_t id[16];
    char name[16];
    for (const char *table : {"fr", "frv"}) {
        const std::string text = std::string("SELECT name FROM ") + table + " WHERE id = 2 FOR UPDATE";
        ASSERT_EQ(upiosq(&s.lda, query, text.c_str(), -1), 0) << s.error();
        int columns = 0, binds = 0;
        ASSERT_EQ(upisct(&s.lda, query, &columns, &binds), 0);
        EXPECT_EQ(columns, 1) << table;
        upidfn(&s.lda, query, 1, name, sizeof name, UPI_STRING, nullptr);
        ASSERT_EQ(upiexe(&s.lda, query), 0) << s.error();
        upi_fetched_rowid(&s.lda, query, id);
        EXPECT_EQ(std::memcmp(id, none, 16), 0) << table << ": before the first fetch";
        ASSERT_EQ(upifch(&s.lda, query), 0) << s.error();
        EXPECT_STREQ(name, table == std::string("fr") ? "two" : "z");
        upi_fetched_rowid(&s.lda, query, id);
        if (table != std::string("fr")) {
            EXPECT_EQ(std::memcmp(id, none, 16), 0) << table;
            continue;
        }
        ASSERT_NE(std::memcmp(id, none, 16), 0);
        ASSERT_EQ(upiosq(&s.lda, update, "UPDATE fr SET name = 'z' WHERE ROWID = :1", -1), 0) << s.error();
        ASSERT_EQ(upibnd_rowid(&s.lda, update, 1, id), 0) << s.error();
        ASSERT_EQ(upiexe(&s.lda, update), 0) << s.error();
        EXPECT_EQ(s.lda.rows_processed, 1);
        EXPECT_EQ(upifch(&s.lda, query), UPI_NO_DATA);
        upi_fetched_rowid(&s.lda, query, id);
        EXPECT_EQ(std::memcmp(id, none, 16), 0) << "after the last row";
    }
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT id FROM fr WHERE name = 'z'"), "2");
    upicls(&s.lda, query);
    upicls(&s.lda, update);
}

TEST_P(DbTest, ValuesOfEveryExternalTypeRoundTrip) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE vals (n NUMBER(12,2), i NUMBER(10), f NUMBER, t VARCHAR2(30), d DATE, r RAW(16), c CHAR(5))");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO vals VALUES (:n, :i, :f, :t, :d, :r, :c)", -1), 0) << s.error();
    unsigned char number[22];
    int nlen;
    ASSERT_EQ(upi::number_from_text("-1234.5", number, &nlen), 0);
    int32_t i = -42;
    double f = 2.5;
    const char *t = "hello";
    unsigned char date[7];
    upi::date_to_bytes({2024, 2, 29, 13, 45, 7}, date);
    unsigned char raw[4] = {0, 0xFF, 0x10, 0x7F};
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":N", -1, number, nlen, UPI_NUMBER), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, "i", -1, &i, 4, UPI_INTEGER), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":f", -1, &f, 8, UPI_FLOAT), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":t", -1, t, -1, UPI_STRING), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":d", -1, date, 7, UPI_DATE), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":r", -1, raw, 4, UPI_RAW), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":c", -1, "ab", 2, UPI_CHAR), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 1);

    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT n, i, f, t, d, r, n, i, d, t, t, n, c FROM vals", -1), 0) << s.error();
    unsigned char n_out[22] = {};
    int64_t i_out = 0;
    float f_out = 0;
    char t_out[9] = {};
    unsigned char d_out[7] = {};
    unsigned char r_out[16] = {};
    char n_text[32] = {}, i_text[32] = {}, d_text[32] = {};
    unsigned char v_out[40] = {};
    char fixed[8];
    unsigned char vnum[22] = {};
    char c_out[8] = {};
    uint16_t lens[13] = {};
    upidfn(&s.lda, s.cursor, 1, n_out, 22, UPI_NUMBER, nullptr, nullptr, -1, &lens[0]);
    upidfn(&s.lda, s.cursor, 2, &i_out, 8, UPI_INTEGER);
    upidfn(&s.lda, s.cursor, 3, &f_out, 4, UPI_FLOAT);
    upidfn(&s.lda, s.cursor, 4, t_out, sizeof t_out, UPI_STRING);
    upidfn(&s.lda, s.cursor, 5, d_out, 7, UPI_DATE);
    upidfn(&s.lda, s.cursor, 6, r_out, sizeof r_out, UPI_RAW, nullptr, nullptr, -1, &lens[5]);
    upidfn(&s.lda, s.cursor, 7, n_text, sizeof n_text, UPI_STRING);
    upidfn(&s.lda, s.cursor, 8, i_text, sizeof i_text, UPI_STRING);
    upidfn(&s.lda, s.cursor, 9, d_text, sizeof d_text, UPI_STRING);
    upidfn(&s.lda, s.cursor, 10, v_out, sizeof v_out, UPI_VARCHAR);
    upidfn(&s.lda, s.cursor, 11, fixed, sizeof fixed, UPI_CHAR);
    upidfn(&s.lda, s.cursor, 12, vnum, sizeof vnum, UPI_VARNUM);
    upidfn(&s.lda, s.cursor, 13, c_out, sizeof c_out, UPI_STRING);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upifch(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(lens[0], nlen);
    EXPECT_EQ(std::memcmp(n_out, number, static_cast<size_t>(nlen)), 0);
    EXPECT_EQ(i_out, -42);
    EXPECT_FLOAT_EQ(f_out, 2.5f);
    EXPECT_STREQ(t_out, "hello");
    EXPECT_EQ(std::memcmp(d_out, date, 7), 0);
    EXPECT_EQ(lens[5], 4);
    EXPECT_EQ(std::memcmp(r_out, raw, 4), 0);
    EXPECT_STREQ(n_text, "-1234.5");
    EXPECT_STREQ(i_text, "-42");
    EXPECT_STREQ(d_text, "29-FEB-24");
    EXPECT_EQ(v_out[0] | v_out[1] << 8, 5);
    EXPECT_EQ(std::memcmp(v_out + 2, "hello", 5), 0);
    EXPECT_EQ(std::string(fixed, 8), "hello   ");
    EXPECT_EQ(vnum[0], nlen);
    EXPECT_EQ(std::memcmp(vnum + 1, number, static_cast<size_t>(nlen)), 0);
    EXPECT_EQ(std::string(c_out).substr(0, 2), "ab");
    EXPECT_EQ(upifch(&s.lda, s.cursor), UPI_NO_DATA);
    EXPECT_EQ(s.lda.return_code, UPI_NO_DATA);
}

TEST_P(DbTest, DescribeCountsAndBindNames) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10), hired DATE, notes LONG, pic LONG RAW, "
           "code CHAR(3), sal NUMBER(7,2))");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT empno, ename, hired, notes, pic, code, sal FROM emp WHERE ename = :who "
                                       "AND empno > :2 OR ename = :who", -1), 0) << s.error();
    int selects = 0, binds = 0;
    ASSERT_EQ(upisct(&s.lda, s.cursor, &selects, &binds), 0);
    EXPECT_EQ(selects, 7);
    EXPECT_EQ(binds, 2);
    char name[64];
    int len = 0;
    ASSERT_EQ(upibvn(&s.lda, s.cursor, 1, name, sizeof name, &len), 0);
    EXPECT_EQ(std::string(name, static_cast<size_t>(len)), "WHO");
    ASSERT_EQ(upibvn(&s.lda, s.cursor, 2, name, sizeof name, &len), 0);
    EXPECT_STREQ(name, "2");
    EXPECT_EQ(upibvn(&s.lda, s.cursor, 3, name, sizeof name, &len), UPI_BAD_BIND_NAME);
    struct Expect { const char *name; int type; int size; int precision; int scale; };
    const Expect want[] = {{"EMPNO", 2, 22, 4, 0}, {"ENAME", 1, 10, 0, 0}, {"HIRED", 12, 7, 0, 0}, {"NOTES", 8, 0, 0, 0},
                           {"PIC", 24, 0, 0, 0},   {"CODE", 96, 3, 0, 0},  {"SAL", 2, 22, 7, 2}};
    for (int p = 1; p <= 7; ++p) {
        const Expect &w = want[p - 1];
        int size = -1, display = 0;
        int16_t type = -1, precision = -1, scale = -1, nulls = -1;
        char col[32];
        int col_len = sizeof col;
        ASSERT_EQ(upidsc(&s.lda, s.cursor, p, &size, &type, col, &col_len, &display, &precision, &scale, &nulls), 0);
        EXPECT_EQ(std::string(col, static_cast<size_t>(col_len)), w.name);
        EXPECT_EQ(type, w.type) << w.name;
        EXPECT_EQ(size, w.size) << w.name;
        EXPECT_EQ(precision, w.precision) << w.name;
        EXPECT_EQ(scale, w.scale) << w.name;
    }
    int size;
    int16_t type;
    EXPECT_EQ(upidsc(&s.lda, s.cursor, 8, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1007);
    // All items through the per-item routine.
    std::vector<std::string> names;
    auto each = [](void *ctx, int, const char *n, int nl, int, int, int, int) {
        static_cast<std::vector<std::string> *>(ctx)->push_back(std::string(n, static_cast<size_t>(nl)));
        return 0;
    };
    ASSERT_EQ(upidsa(&s.lda, s.cursor, each, &names), 0);
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(names[6], "SAL");
}

TEST_P(DbTest, ArrayInsertAndArrayFetchAcrossBatchBoundaries) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE seq_rows (k NUMBER(10), label VARCHAR2(20))");
    constexpr int kRows = 5003;
    std::vector<int32_t> keys(kRows);
    std::vector<char> labels(static_cast<size_t>(kRows) * 20);
    for (int k = 0; k < kRows; ++k) {
        keys[k] = k;
        std::snprintf(&labels[static_cast<size_t>(k) * 20], 20, "row %d", k);
    }
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO seq_rows (k, label) VALUES (:1, :2)", -1), 0);
    upi_column_descriptor cols[2] = {{keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr},
                                     {labels.data(), 20, UPI_STRING, nullptr, nullptr, nullptr}};
    ASSERT_EQ(upiab1(&s.lda, s.cursor, 2, cols), 0);
    ASSERT_EQ(upiexn(&s.lda, s.cursor, kRows, 0), 0) << s.error();
    EXPECT_EQ(s.lda.rows_processed, kRows);

    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT k, label FROM seq_rows ORDER BY k", -1), 0);
    constexpr int kBatch = 777;
    std::vector<int32_t> k_out(kBatch);
    std::vector<char> l_out(static_cast<size_t>(kBatch) * 12);
    std::vector<uint16_t> l_len(kBatch), l_rc(kBatch);
    std::vector<int16_t> l_ind(kBatch);
    upi_column_descriptor out[2] = {{k_out.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr},
                                    {l_out.data(), 12, UPI_VARCHAR2, l_ind.data(), l_len.data(), l_rc.data()}};
    ASSERT_EQ(upiad1(&s.lda, s.cursor, 2, out), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    int expect = 0, seen = 0, r;
    do {
        r = upifcn(&s.lda, s.cursor, kBatch);
        ASSERT_TRUE(r == 0 || r == UPI_NO_DATA) << s.error();
        int got = s.lda.rows_processed - seen;
        seen = s.lda.rows_processed;
        for (int k = 0; k < got; ++k, ++expect) {
            ASSERT_EQ(k_out[k], expect);
            std::string label = "row " + std::to_string(expect);
            ASSERT_EQ(std::string(&l_out[static_cast<size_t>(k) * 12], l_len[k]), label);
            ASSERT_EQ(l_ind[k], 0);
        }
    } while (r == 0);
    EXPECT_EQ(expect, kRows);
    EXPECT_EQ(s.lda.rows_processed, kRows);
    EXPECT_EQ(upifcn(&s.lda, s.cursor, kBatch), UPI_NO_DATA);

    // An array bound with a current count: execute runs once per element.
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "DELETE FROM seq_rows WHERE k = :1", -1), 0);
    int32_t doomed[3] = {4, 5, 999999};
    int count = 3;
    ASSERT_EQ(upibna(&s.lda, s.cursor, 1, doomed, 4, UPI_INTEGER, nullptr, 3, &count), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 2);
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM seq_rows"), std::to_string(kRows - 2));
}

// A long value read in pieces after each row of a fetch is that row's own, from the first row
// on, also where the defines took the row's other values straight from it.
TEST_P(DbTest, EachFetchedRowsLongValueIsReadInPiecesFromThatRow) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE notes (id NUMBER(4), note LONG)");
    const std::vector<std::string> notes = {std::string(9000, 'a'), "short", std::string(20000, 'c')};
    for (size_t k = 0; k < notes.size(); ++k)
        s.exec("INSERT INTO notes VALUES (" + std::to_string(k + 1) + ", '" + notes[k] + "')");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT CAST(id AS BIGINT), note FROM notes ORDER BY id", -1), 0) << s.error();
    int64_t id = 0;
    upidfn(&s.lda, s.cursor, 1, &id, 8, UPI_INTEGER);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    for (size_t k = 0; k < notes.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(upifch(&s.lda, s.cursor), 0) << s.error();
        EXPECT_EQ(id, static_cast<int64_t>(k + 1));
        std::string got;
        char piece[4096];
        int n = 0, offset = 0, r;
        while ((r = upiflg(&s.lda, s.cursor, 2, piece, sizeof piece, UPI_LONG, &n, offset)) == 0) {
            got.append(piece, static_cast<size_t>(n));
            offset += n;
        }
        EXPECT_EQ(r, UPI_NO_DATA);
        EXPECT_EQ(got, notes[k]);
    }
    EXPECT_EQ(upifch(&s.lda, s.cursor), UPI_NO_DATA);
}

TEST_P(DbTest, LongValuesOf70000BytesReadInPieces) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE docs (id NUMBER(4), body LONG RAW, note LONG)");
    std::string body(70000, '\0'), note(70000, 'x');
    for (size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>(k * 7 % 251);
    for (size_t k = 0; k < note.size(); k += 100) note[k] = static_cast<char>('a' + k / 100 % 26);
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO docs VALUES (1, :b, :n)", -1), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":b", -1, body.data(), static_cast<int>(body.size()), UPI_LONG_RAW), 0);
    ASSERT_EQ(upibrv(&s.lda, s.cursor, ":n", -1, note.data(), static_cast<int>(note.size()), UPI_LONG), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT id, body, note FROM docs", -1), 0);
    int32_t id = 0;
    upidfn(&s.lda, s.cursor, 1, &id, 4, UPI_INTEGER);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upifch(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(id, 1);
    for (int position : {2, 3}) {
        std::string got;
        char piece[8192];
        int n = 0, offset = 0, r;
        while ((r = upiflg(&s.lda, s.cursor, position, piece, sizeof piece, position == 2 ? UPI_LONG_RAW : UPI_LONG, &n,
                           offset)) == 0) {
            got.append(piece, static_cast<size_t>(n));
            offset += n;
        }
        EXPECT_EQ(r, UPI_NO_DATA);
        EXPECT_EQ(got, position == 2 ? body : note);
    }
}

// An array fetch into 8-byte integers, doubles and texts, the defines most callers make:
// values of the define's own kind, nulls, a text cut at its width and a number given as text
// all arrive with their lengths, return codes and indicators.
TEST_P(DbTest, ArrayFetchFillsIntegerDoubleAndTextDefinesRowByRow) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE kinds (k INTEGER, i INTEGER, d DOUBLE PRECISION, t VARCHAR2(12), n VARCHAR2(12))");
    s.exec("INSERT INTO kinds VALUES (1, 12, 0.5, 'abc', '42')");
    s.exec("INSERT INTO kinds VALUES (2, NULL, NULL, NULL, NULL)");
    s.exec("INSERT INTO kinds VALUES (3, -9000000000, -2.25, 'abcdefghij', '-7')");
    s.exec("INSERT INTO kinds VALUES (4, 0, 1e300, 'x', '0')");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT i, d, t, n FROM kinds ORDER BY k", -1), 0) << s.error();
    constexpr int kRows = 4, kText = 6;
    int64_t i[kRows];
    double d[kRows];
    char t[kRows][kText];
    int64_t n[kRows];
    int16_t ind[4][kRows];
    uint16_t len[4][kRows], rc[4][kRows];
    upidfn(&s.lda, s.cursor, 1, i, 8, UPI_INTEGER, ind[0], nullptr, -1, len[0], rc[0]);
    upidfn(&s.lda, s.cursor, 2, d, 8, UPI_FLOAT, ind[1], nullptr, -1, len[1], rc[1]);
    upidfn(&s.lda, s.cursor, 3, t, kText, UPI_VARCHAR2, ind[2], nullptr, -1, len[2], rc[2]);
    upidfn(&s.lda, s.cursor, 4, n, 8, UPI_INTEGER, ind[3], nullptr, -1, len[3], rc[3]);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(upifcn(&s.lda, s.cursor, kRows + 1), UPI_NO_DATA);
    ASSERT_EQ(s.lda.rows_processed, kRows);
    struct Row {
        int64_t i;
        double d;
        const char *t;
        int64_t n;
    };
    const Row rows[kRows] = {{12, 0.5, "abc", 42}, {0, 0, nullptr, 0}, {-9000000000, -2.25, "abcdef", -7}, {0, 1e300, "x", 0}};
    for (int r = 0; r < kRows; ++r) {
        SCOPED_TRACE(r);
        if (rows[r].t == nullptr) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(ind[c][r], -1);
                EXPECT_EQ(rc[c][r], UPI_NULL_NO_INDICATOR);
                EXPECT_EQ(len[c][r], 0);
            }
            continue;
        }
        EXPECT_EQ(i[r], rows[r].i);
        EXPECT_EQ(d[r], rows[r].d);
        EXPECT_EQ(n[r], rows[r].n);
        EXPECT_EQ(std::string(t[r], len[2][r]), rows[r].t);
        for (int c : {0, 1, 3}) {
            EXPECT_EQ(ind[c][r], 0);
            EXPECT_EQ(rc[c][r], 0);
            EXPECT_EQ(len[c][r], 8);
        }
    }
    // The cut text: its first six bytes, the full length in the indicator.
    EXPECT_EQ(rc[2][2], UPI_TRUNCATED);
    EXPECT_EQ(ind[2][2], 10);
    EXPECT_EQ(rc[2][0], 0);
    EXPECT_EQ(ind[2][0], 0);
}

// In an array fetch each column's null, cut text and value of a kind its define has no quick
// way for lands in that column's slot of that row alone: a null in each position in turn, a
// text cut in the middle of a row, and a NUMBER column read into an integer define.
TEST_P(DbTest, ArrayFetchKeepsEachNullCutTextAndConvertedValueInItsOwnSlot) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE placed (k INTEGER, i INTEGER, d DOUBLE PRECISION, t VARCHAR2(12), n NUMBER(8,2))");
    constexpr int kRows = 7, kCols = 4, kText = 5;
    // Row 0 whole, rows 1 to 4 a null in column r - 1, row 5 a cut text, row 6 all null.
    for (int r = 0; r < kRows; ++r) {
        auto value = [&](int c, const std::string &v) { return (r == c + 1 || r == 6) ? std::string("NULL") : v; };
        s.exec("INSERT INTO placed VALUES (" + std::to_string(r) + ", " + value(0, std::to_string(10 + r)) + ", " +
               value(1, std::to_string(r) + ".5") + ", " + value(2, r == 5 ? "'abcdefgh'" : "'t" + std::to_string(r) + "'") +
               ", " + value(3, std::to_string(2 * r)) + ")");
    }
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT i, d, t, n FROM placed ORDER BY k", -1), 0) << s.error();
    int64_t i[kRows] = {}, n[kRows] = {};
    double d[kRows] = {};
    char t[kRows][kText] = {};
    int16_t ind[kCols][kRows];
    uint16_t len[kCols][kRows], rc[kCols][kRows];
    upidfn(&s.lda, s.cursor, 1, i, 8, UPI_INTEGER, ind[0], nullptr, -1, len[0], rc[0]);
    upidfn(&s.lda, s.cursor, 2, d, 8, UPI_FLOAT, ind[1], nullptr, -1, len[1], rc[1]);
    upidfn(&s.lda, s.cursor, 3, t, kText, UPI_VARCHAR2, ind[2], nullptr, -1, len[2], rc[2]);
    upidfn(&s.lda, s.cursor, 4, n, 8, UPI_INTEGER, ind[3], nullptr, -1, len[3], rc[3]);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(upifcn(&s.lda, s.cursor, kRows + 1), UPI_NO_DATA);
    ASSERT_EQ(s.lda.rows_processed, kRows);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            if (r == c + 1 || r == 6) {
                EXPECT_EQ(ind[c][r], -1);
                EXPECT_EQ(len[c][r], 0);
                EXPECT_EQ(rc[c][r], UPI_NULL_NO_INDICATOR);
                continue;
            }
            const bool cut = c == 2 && r == 5;
            EXPECT_EQ(ind[c][r], cut ? 8 : 0);
            EXPECT_EQ(rc[c][r], cut ? UPI_TRUNCATED : 0);
            switch (c) {
            case 0: EXPECT_EQ(i[r], 10 + r); EXPECT_EQ(len[c][r], 8); break;
            case 1: EXPECT_EQ(d[r], r + 0.5); EXPECT_EQ(len[c][r], 8); break;
            case 2: EXPECT_EQ(std::string(t[r], len[c][r]), cut ? "abcde" : "t" + std::to_string(r)); break;
            case 3: EXPECT_EQ(n[r], 2 * r); EXPECT_EQ(len[c][r], 8); break;
            }
        }
    }
}

TEST_P(DbTest, NullsWithAndWithoutIndicatorAndTruncation) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE nulls (a VARCHAR2(20), b NUMBER)");
    s.exec("INSERT INTO nulls VALUES (NULL, NULL)");
    s.exec("INSERT INTO nulls VALUES ('abcdefghij', 7)");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT a, b FROM nulls ORDER BY NVL(b, 0)", -1), 0);
    char a[5];
    int32_t b;
    int16_t ind[2] = {5, 5};
    uint16_t rc = 0;
    upidfn(&s.lda, s.cursor, 1, a, sizeof a, UPI_STRING, &ind[0], nullptr, -1, nullptr, &rc);
    upidfn(&s.lda, s.cursor, 2, &b, 4, UPI_INTEGER, &ind[1]);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upifch(&s.lda, s.cursor), 0);
    EXPECT_EQ(ind[0], -1);
    EXPECT_EQ(ind[1], -1);
    ASSERT_EQ(upifch(&s.lda, s.cursor), 0);
    EXPECT_EQ(ind[0], 10);  // cut: the indicator holds the full length
    EXPECT_EQ(rc, UPI_TRUNCATED);
    EXPECT_STREQ(a, "abcd");
    EXPECT_EQ(b, 7);
    // Without indicators, a null is an error.
    upidfn(&s.lda, s.cursor, 1, a, sizeof a, UPI_STRING);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0);
    EXPECT_EQ(upifch(&s.lda, s.cursor), UPI_NULL_NO_INDICATOR);
    EXPECT_NE(s.error().find("ZQN-01405"), std::string::npos);
}

TEST_P(DbTest, CommitAndRollbackAreSeenFromASecondSession) {
    Session a, b;
    ASSERT_EQ(a.logon(connect()), 0) << a.error();
    a.exec("CREATE TABLE shared (v NUMBER)");
    ASSERT_EQ(upicom(&a.lda), 0);
    ASSERT_EQ(b.logon(connect()), 0) << b.error();
    a.exec("INSERT INTO shared VALUES (1)");
    EXPECT_EQ(b.one("SELECT COUNT(*) FROM shared"), "0");
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    EXPECT_EQ(b.one("SELECT COUNT(*) FROM shared"), "1");
    upicom(&b.lda);
    a.exec("INSERT INTO shared VALUES (2)");
    ASSERT_EQ(upirol(&a.lda), 0);
    EXPECT_EQ(b.one("SELECT COUNT(*) FROM shared"), "1");
    EXPECT_EQ(a.one("SELECT COUNT(*) FROM shared"), "1");
    // A definition commits what went before it.
    a.exec("INSERT INTO shared VALUES (7)");
    a.exec("CREATE TABLE other (v NUMBER)");
    upirol(&a.lda);
    EXPECT_EQ(b.one("SELECT COUNT(*) FROM other"), "0");
    EXPECT_EQ(b.one("SELECT COUNT(*) FROM shared WHERE v = 7"), "1");
    a.exec("DELETE FROM shared WHERE v = 7");
    ASSERT_EQ(upicom(&a.lda), 0);
    // COMMIT as statement text ends the transaction too.
    a.exec("INSERT INTO shared VALUES (3)");
    a.exec("COMMIT WORK");
    upicom(&b.lda);
    EXPECT_EQ(b.one("SELECT COUNT(*) FROM shared"), "2");
    if (GetParam() == Kind::sqlite) {
        // The committed rows as SQLite's own shell sees them in the file.
        std::string cmd = "sqlite3 " + (dir_ / "test.db").string() + " 'SELECT group_concat(v) FROM shared'";
        int status = 0;
        EXPECT_EQ(run_command(cmd, &status), "1,3\n") << "sqlite3 shell missing? (scripts/setup installs it)";
        EXPECT_EQ(status, 0);
    }
}

TEST_P(DbTest, SavepointsAndReadOnlyTransactions) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE sp (v NUMBER)");
    s.exec("INSERT INTO sp VALUES (1)");
    s.exec("SAVEPOINT before_two");
    s.exec("INSERT INTO sp VALUES (2)");
    s.exec("ROLLBACK TO before_two");
    s.exec("INSERT INTO sp VALUES (3)");
    s.exec("COMMIT");
    EXPECT_EQ(s.one("SELECT SUM(v) FROM sp"), "4");
    // The report runner's read-only run: commit, then a read-only transaction.
    s.exec("commit");
    s.exec("set transaction read only");
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM sp"), "2");
    EXPECT_EQ(s.run("INSERT INTO sp VALUES (9)"), 1456) << s.error();
    s.exec("commit");
    s.exec("INSERT INTO sp VALUES (9)");
    ASSERT_EQ(upicom(&s.lda), 0);
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM sp"), "3");
}

TEST_P(DbTest, FailedStatementLeavesTheTransactionUsable) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE u (k NUMBER PRIMARY KEY)");
    s.exec("INSERT INTO u VALUES (1)");
    EXPECT_EQ(s.run("INSERT INTO u VALUES (1)"), UPI_UNIQUE_VIOLATED);
    EXPECT_NE(s.error().find("ZQN-00001: "), std::string::npos) << s.error();
    s.exec("INSERT INTO u VALUES (2)");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM u"), "2");
}

// A statement that fails after it changed a row is undone alone, whatever opened the
// transaction around it (a statement, the caller's savepoint, an earlier commit of the same
// session): the rows written before it stay, the transaction goes on, and a second session
// sees exactly those rows once it is committed.
TEST_P(DbTest, AFailedStatementIsUndoneAloneAndTheRowsBeforeItStay) {
    {
        Session maker;
        ASSERT_EQ(maker.logon(connect()), 0) << maker.error();
        maker.exec("CREATE TABLE kept (k NUMBER PRIMARY KEY, v NUMBER)");
        maker.exec("CREATE TABLE kept_log (v NUMBER)");
        ASSERT_EQ(upicom(&maker.lda), 0) << maker.error();
    }
    struct Case { const char *name; std::vector<std::string> opening; };
    const Case cases[] = {{"by the first statement", {}},
                          {"by the caller's savepoint", {"SAVEPOINT first"}},
                          {"after a commit of the session", {"INSERT INTO kept_log VALUES (1)", "COMMIT"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s, other;
        ASSERT_EQ(s.logon(connect()), 0) << s.error();
        ASSERT_EQ(other.logon(connect()), 0) << other.error();
        for (const std::string &sql : c.opening) s.exec(sql);
        s.exec("INSERT INTO kept VALUES (1, 0)");
        s.exec("INSERT INTO kept VALUES (2, 0)");
        s.exec("INSERT INTO kept VALUES (5, 0)");
        // Row 1 becomes 4 first; row 2 then breaks the key on 5: row 1 must be 1 again.
        EXPECT_EQ(s.run("UPDATE kept SET k = k + 3, v = 1 WHERE k < 5"), UPI_UNIQUE_VIOLATED) << s.error();
        EXPECT_EQ(s.rows("SELECT k, v FROM kept ORDER BY k"),
                  (std::vector<std::vector<std::string>>{{"1", "0"}, {"2", "0"}, {"5", "0"}}));
        s.exec("INSERT INTO kept VALUES (7, 0)");
        EXPECT_EQ(other.one("SELECT COUNT(*) FROM kept"), "0");
        ASSERT_EQ(upicom(&s.lda), 0) << s.error();
        EXPECT_EQ(other.rows("SELECT k, v FROM kept ORDER BY k"),
                  (std::vector<std::vector<std::string>>{{"1", "0"}, {"2", "0"}, {"5", "0"}, {"7", "0"}}));
        s.exec("DELETE FROM kept");
        ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    }
}

// Stands between the client and the server's unix socket and counts the round trips: each
// time the client sends after the server last answered is one.
class CountingProxy {
public:
    // base: the fixture's "host=DIR port=N ..." text; empty when the server is not on a socket.
    explicit CountingProxy(const std::string &base) {
        auto word = [&](const std::string &key) {
            size_t at = base.find(key + "=");
            if (at == std::string::npos) return std::string();
            size_t end = base.find(' ', at);
            return base.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
        };
        const std::string host = word("host"), port = word("port");
        if (host.empty() || host[0] != '/' || port.empty()) return;
        server_ = host + "/.s.PGSQL." + port;
        dir_ = std::make_unique<TemporaryFolder>();
        connect_ = " host=" + dir_->path().string() + " port=" + port;
        listener_ = listen_on((dir_->path() / (".s.PGSQL." + port)).string());
        if (listener_ >= 0) pump_ = std::thread([this] { run(); });
    }
    ~CountingProxy() {
        stop_ = true;
        if (pump_.joinable()) pump_.join();
        if (listener_ >= 0) close(listener_);
    }
    bool ready() const { return listener_ >= 0; }
    // Keywords that send a libpq connection through the proxy (later keywords win).
    const std::string &connect_words() const { return connect_; }
    long round_trips() const { return trips_.load(); }

private:
    static int listen_on(const std::string &path) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (fd < 0 || path.size() >= sizeof a.sun_path) return -1;
        std::strcpy(a.sun_path, path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    void run() {
        pollfd l{listener_, POLLIN, 0};
        while (!stop_ && poll(&l, 1, 50) <= 0) {}
        if (stop_) return;
        int client = accept(listener_, nullptr, nullptr);
        int server = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, server_.c_str());
        if (client < 0 || server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            if (client >= 0) close(client);
            if (server >= 0) close(server);
            return;
        }
        bool answered = true;  // the first bytes of the client start a round trip
        char buf[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            bool closed = false;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = read(p[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                if (i == 0 && answered) ++trips_;
                answered = i == 1;
                for (ssize_t at = 0; at < n;) {
                    ssize_t w = write(p[1 - i].fd, buf + at, static_cast<size_t>(n - at));
                    if (w <= 0) break;
                    at += w;
                }
            }
            if (closed) break;
        }
        close(client);
        close(server);
    }

    std::unique_ptr<TemporaryFolder> dir_;
    std::string server_, connect_;
    int listener_ = -1;
    std::thread pump_;
    std::atomic<bool> stop_{false};
    std::atomic<long> trips_{0};
};

// Inside a transaction each statement is one round trip with its savepoint guard and the
// release, a failing one a second (taking the guard back); the guard and the release are
// prepared once for the connection, not parsed again for every statement.
TEST(PostgresOnly, AStatementInsideATransactionIsOneRoundTrip) {
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) GTEST_SKIP() << "QUENDAL_PG is not set";
    CountingProxy proxy(pg);
    if (!proxy.ready()) GTEST_SKIP() << "the server is not reached through a unix socket";
    Session s;
    ASSERT_EQ(s.logon(std::string("quendal/tiger@pg:") + pg + proxy.connect_words()), 0) << s.error();
    s.exec("CREATE TEMPORARY TABLE keyed (k NUMBER(10) PRIMARY KEY)");
    int32_t key = 0;
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO keyed VALUES (:1)", -1), 0) << s.error();
    upi_column_descriptor col = {&key, 4, UPI_INTEGER, nullptr, nullptr, nullptr};
    ASSERT_EQ(upiab1(&s.lda, s.cursor, 1, &col), 0) << s.error();
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    const long before = proxy.round_trips();
    for (key = 1; key <= 20; ++key) ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(proxy.round_trips() - before, 20);
    key = 3;
    EXPECT_EQ(upiexe(&s.lda, s.cursor), UPI_UNIQUE_VIOLATED) << s.error();
    EXPECT_EQ(proxy.round_trips() - before, 22);
    key = 21;
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(proxy.round_trips() - before, 23);
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM keyed"), "22");
    EXPECT_EQ(s.rows("SELECT statement FROM pg_prepared_statements WHERE name LIKE 'upi_guard%' ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"RELEASE SAVEPOINT upi_s"}, {"SAVEPOINT upi_s"}}));
}

// A formatter parses its INSERT again before every batch: the cursor keeps the server's
// prepared statement for the same text, so that parse costs no exchange; another text on the
// cursor is prepared anew.
TEST(PostgresOnly, TheSameInsertParsedAgainOnItsCursorIsNotPreparedAgain) {
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) GTEST_SKIP() << "QUENDAL_PG is not set";
    CountingProxy proxy(pg);
    if (!proxy.ready()) GTEST_SKIP() << "the server is not reached through a unix socket";
    Session s;
    ASSERT_EQ(s.logon(std::string("quendal/tiger@pg:") + pg + proxy.connect_words()), 0) << s.error();
    s.exec("CREATE TEMPORARY TABLE parsed_again (k NUMBER(10))");
    int cursor = 0;
    ASSERT_EQ(upiopn(&s.lda, &cursor, -1), 0) << s.error();
    int32_t key = 0;
    upi_column_descriptor col = {&key, 4, UPI_INTEGER, nullptr, nullptr, nullptr};
    auto run = [&](const char *text) {
        ASSERT_EQ(upiosq(&s.lda, cursor, text, -1), 0) << s.error();
        ASSERT_EQ(upiab1(&s.lda, cursor, 1, &col), 0) << s.error();
        ASSERT_EQ(upiexe(&s.lda, cursor), 0) << s.error();
    };
    const char *insert = "INSERT INTO parsed_again VALUES (:1)";
    key = 1;
    run(insert);
    const long before = proxy.round_trips();
    for (key = 2; key <= 5; ++key) run(insert);
    EXPECT_EQ(proxy.round_trips() - before, 4);
    key = 6;
    run("INSERT INTO parsed_again VALUES (:1 + 100)");
    key = 7;
    run(insert);
    upicls(&s.lda, cursor);
    EXPECT_EQ(s.one("SELECT string_agg(k::text, ',' ORDER BY k) FROM parsed_again"), "1,2,3,4,5,7,106");
}

// A call block's OUT and INOUT values come back into their buffers by the procedure's own
// argument modes, whatever order IN, OUT and INOUT come in; a null comes back as indicator
// -1 and a value too long for its buffer as the cut value and its full length. A name whose
// overloads leave the modes unknown is refused rather than written back by guess.
TEST(PostgresOnly, CallBlocksWriteOutAndInOutValuesBackByTheProceduresModes) {
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) GTEST_SKIP() << "QUENDAL_PG is not set";
    Session s;
    ASSERT_EQ(s.logon(std::string("quendal/tiger@pg:") + pg), 0) << s.error();
    s.exec("CREATE OR REPLACE PROCEDURE pg_temp.mix(OUT c int, a int, INOUT b text, INOUT z text) LANGUAGE plpgsql "
           "AS 'BEGIN c := a * 2; b := b || a; z := NULL; END'");
    int32_t c = -1, a = 21;
    char b[8] = "ab", z[8] = "kept";
    int16_t ci = -1, ai = 0, bi = 0, zi = 0;
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "BEGIN pg_temp.mix(:c, :a, :b, :z); END;", -1), 0) << s.error();
    ASSERT_EQ(upibnd(&s.lda, s.cursor, 1, &c, 4, UPI_INTEGER, &ci), 0) << s.error();
    ASSERT_EQ(upibnd(&s.lda, s.cursor, 2, &a, 4, UPI_INTEGER, &ai), 0) << s.error();
    ASSERT_EQ(upibnd(&s.lda, s.cursor, 3, b, sizeof b, UPI_STRING, &bi), 0) << s.error();
    ASSERT_EQ(upibnd(&s.lda, s.cursor, 4, z, sizeof z, UPI_STRING, &zi), 0) << s.error();
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_EQ(c, 42);
    EXPECT_EQ(ci, 0);
    EXPECT_EQ(a, 21);
    EXPECT_STREQ(b, "ab21");
    EXPECT_EQ(bi, 0);
    EXPECT_EQ(zi, -1);
    // Again with b at its buffer's end: the value is cut, the indicator says how long it was.
    std::strcpy(b, "abcdefg");
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    EXPECT_STREQ(b, "abcdefg");
    EXPECT_EQ(bi, 9);

    s.exec("CREATE OR REPLACE PROCEDURE pg_temp.twin(a int, INOUT b text) LANGUAGE plpgsql AS 'BEGIN b := b || a; END'");
    s.exec("CREATE OR REPLACE PROCEDURE pg_temp.twin(INOUT b text) LANGUAGE plpgsql AS 'BEGIN b := b; END'");
    EXPECT_EQ(upiosq(&s.lda, s.cursor, "BEGIN pg_temp.twin(:1, :2); END;", -1), 600);
    EXPECT_NE(s.error().find("overloads"), std::string::npos) << s.error();
}

// A text parsed again (SQLite keeps the statements of closed cursors inside a transaction)
// reads the table as it is now: the same rows again, the rows the transaction added, and
// the columns a change of the table added, in the transaction and after it.
TEST_P(DbTest, ATextParsedAgainReadsTheTableAsItIsNow) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE again (k NUMBER, v VARCHAR2(10))");
    s.exec("INSERT INTO again VALUES (1, 'a')");
    const char *text = "SELECT * FROM again ORDER BY k";
    const auto first = s.rows(text);
    EXPECT_EQ(first, s.rows(text));
    s.exec("INSERT INTO again VALUES (2, 'b')");
    const auto second = s.rows(text);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1], (std::vector<std::string>{"2", "b"}));
    s.exec("ALTER TABLE again ADD w NUMBER");
    s.exec("UPDATE again SET w = k * 10");
    auto changed = s.rows(text);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1], (std::vector<std::string>{"2", "b", "20"}));
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    changed = s.rows(text);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0], (std::vector<std::string>{"1", "a", "10"}));
    // An insert kept from an earlier transaction writes into the table as it is after a
    // change made by another session.
    const char *insert = "INSERT INTO again (k, v) VALUES (3, 'c')";
    s.exec(insert);
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    Session other;
    ASSERT_EQ(other.logon(connect()), 0) << other.error();
    other.exec("ALTER TABLE again ADD x NUMBER DEFAULT 7");
    ASSERT_EQ(upicom(&other.lda), 0) << other.error();
    s.exec(insert);
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.rows("SELECT COUNT(*), MIN(x), MAX(x) FROM again WHERE k = 3"),
              (std::vector<std::vector<std::string>>{{"2", "7", "7"}}));
}

// Two cursors open at once on one text: each has its own binds, rows and place in them,
// though the text is rewritten for the database once.
TEST_P(DbTest, OneTextOnTwoCursorsWithDifferentBindsGivesEachItsOwnRows) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE shared_text (k NUMBER(4), v VARCHAR2(10))");
    s.exec("INSERT INTO shared_text VALUES (1, 'one')");
    s.exec("INSERT INTO shared_text VALUES (2, 'two')");
    s.exec("INSERT INTO shared_text VALUES (3, 'three')");
    const char *text = "SELECT v FROM shared_text WHERE k >= :lo AND k <= NVL(:hi, 99) ORDER BY k";
    int a = 0, b = 0;
    ASSERT_EQ(upiopn(&s.lda, &a, -1), 0);
    ASSERT_EQ(upiopn(&s.lda, &b, -1), 0);
    ASSERT_EQ(upiosq(&s.lda, a, text, -1), 0) << s.error();
    ASSERT_EQ(upiosq(&s.lda, b, text, -1), 0) << s.error();
    int32_t lo_a = 2, lo_b = 1, hi_b = 1;
    int16_t null_hi = -1;
    ASSERT_EQ(upibrv(&s.lda, a, ":lo", -1, &lo_a, 4, UPI_INTEGER), 0) << s.error();
    ASSERT_EQ(upibrv(&s.lda, a, ":hi", -1, &hi_b, 4, UPI_INTEGER, &null_hi), 0) << s.error();
    ASSERT_EQ(upibrv(&s.lda, b, ":LO", -1, &lo_b, 4, UPI_INTEGER), 0) << s.error();
    ASSERT_EQ(upibrv(&s.lda, b, ":HI", -1, &hi_b, 4, UPI_INTEGER), 0) << s.error();
    char va[16] = {}, vb[16] = {};
    upidfn(&s.lda, a, 1, va, sizeof va, UPI_STRING);
    upidfn(&s.lda, b, 1, vb, sizeof vb, UPI_STRING);
    ASSERT_EQ(upiexe(&s.lda, a), 0) << s.error();
    ASSERT_EQ(upiexe(&s.lda, b), 0) << s.error();
    ASSERT_EQ(upifch(&s.lda, a), 0) << s.error();
    EXPECT_STREQ(va, "two");
    ASSERT_EQ(upifch(&s.lda, b), 0) << s.error();
    EXPECT_STREQ(vb, "one");
    EXPECT_EQ(upifch(&s.lda, b), UPI_NO_DATA);
    ASSERT_EQ(upifch(&s.lda, a), 0) << s.error();
    EXPECT_STREQ(va, "three");
    EXPECT_EQ(upifch(&s.lda, a), UPI_NO_DATA);
    // A bind name the text lacks is refused on either cursor; the names are the text's.
    EXPECT_EQ(upibrv(&s.lda, b, ":mid", -1, &lo_b, 4, UPI_INTEGER), UPI_BAD_BIND_NAME);
    char name[8] = {};
    int length = 0;
    ASSERT_EQ(upibvn(&s.lda, a, 2, name, sizeof name, &length), 0) << s.error();
    EXPECT_STREQ(name, "HI");
    upicls(&s.lda, a);
    upicls(&s.lda, b);
}

// One logon used by two jobs in turn, the table the job's query reads dropped and made again
// with other columns between them: the second job's parse of the same text describes and
// reads the table as it is now, inside a transaction and out of one.
TEST_P(DbTest, ATableMadeAgainWithOtherColumnsBetweenTwoJobsGivesTheNewRows) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const std::string text = "SELECT * FROM remade WHERE k > :k ORDER BY k";
    auto job = [&](int32_t k) {
        std::vector<std::vector<std::string>> out;
        int c = 0;
        EXPECT_EQ(upiopn(&s.lda, &c, -1), 0);
        EXPECT_EQ(upiosq(&s.lda, c, text.c_str(), -1), 0) << s.error();
        int n = 0;
        upisct(&s.lda, c, &n, nullptr);
        EXPECT_EQ(upibrv(&s.lda, c, ":k", -1, &k, 4, UPI_INTEGER), 0) << s.error();
        std::vector<std::array<char, 32>> cells(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) upidfn(&s.lda, c, i + 1, cells[static_cast<size_t>(i)].data(), 32, UPI_STRING);
        EXPECT_EQ(upiexe(&s.lda, c), 0) << s.error();
        while (upifch(&s.lda, c) == 0) {
            std::vector<std::string> row;
            for (const auto &cell : cells) row.emplace_back(cell.data());
            out.push_back(row);
        }
        EXPECT_EQ(s.lda.return_code, UPI_NO_DATA) << s.error();
        upicls(&s.lda, c);
        return out;
    };
    using Rows = std::vector<std::vector<std::string>>;
    s.exec("CREATE TABLE remade (k NUMBER(4), v VARCHAR2(10))");
    s.exec("INSERT INTO remade VALUES (1, 'a')");
    s.exec("INSERT INTO remade VALUES (2, 'b')");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(job(0), (Rows{{"1", "a"}, {"2", "b"}}));
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    ASSERT_EQ(upidss(&s.lda), 0) << s.error();

    s.exec("DROP TABLE remade");
    s.exec("CREATE TABLE remade (w VARCHAR2(10), k NUMBER(4), x NUMBER(4))");
    s.exec("INSERT INTO remade VALUES ('new', 5, 50)");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(job(1), (Rows{{"new", "5", "50"}}));
    // Again with the query run inside the transaction that remakes the table, after a run of
    // the text in that same transaction.
    s.exec("INSERT INTO remade VALUES ('more', 6, 60)");
    EXPECT_EQ(job(5), (Rows{{"more", "6", "60"}}));
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    ASSERT_EQ(upidss(&s.lda), 0) << s.error();
    s.exec("DROP TABLE remade");
    s.exec("CREATE TABLE remade (k NUMBER(4))");
    s.exec("INSERT INTO remade VALUES (9)");
    EXPECT_EQ(job(0), (Rows{{"9"}}));
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    s.exec("DROP TABLE remade");
}

TEST_P(DbTest, MappedErrorsAreProvokedForReal) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    // 942: missing table, with the database's own text.
    EXPECT_EQ(s.run("SELECT * FROM no_such_table"), UPI_NO_SUCH_TABLE);
    EXPECT_NE(s.error().find("ZQN-00942: "), std::string::npos);
    EXPECT_NE(s.error().find("no_such_table"), std::string::npos) << s.error();
    // 900: syntax error, position of the offending token in the caller's text.
    const char *bad = "SELECT ename FROM emp WHERE WHERE x = :1";
    EXPECT_EQ(upiosq(&s.lda, s.cursor, bad, -1), UPI_SYNTAX_ERROR);
    EXPECT_EQ(s.lda.error_position, 28) << s.error();
    // 1737: a lock mode that does not exist.
    s.exec("CREATE TABLE locks (k NUMBER)");
    EXPECT_EQ(s.run("LOCK TABLE locks IN FUNNY MODE NOWAIT"), UPI_LOCK_MODE);
    // 1008 / 1036: placeholders.
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT k FROM locks WHERE k = :key", -1), 0);
    EXPECT_EQ(upiexe(&s.lda, s.cursor), UPI_BIND_MISSING);
    EXPECT_EQ(upibrv(&s.lda, s.cursor, ":nokey", -1, "1", 1, UPI_VARCHAR2), UPI_BAD_BIND_NAME);
    // 1001: closed cursor.
    int c;
    ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
    ASSERT_EQ(upicls(&s.lda, c), 0);
    EXPECT_EQ(upiosq(&s.lda, c, "SELECT 1 FROM dual", -1), UPI_INVALID_CURSOR);
    EXPECT_EQ(upifch(&s.lda, c), UPI_INVALID_CURSOR);
    EXPECT_EQ(upicls(&s.lda, 9999), UPI_INVALID_CURSOR);
    // 1460: a statement over the interface's size.
    std::string huge = "SELECT '" + std::string(70000, 'x') + "' FROM dual";
    EXPECT_EQ(upiosq(&s.lda, s.cursor, huge.c_str(), -1), UPI_TOO_LONG);
    EXPECT_NE(s.error().find("longer than"), std::string::npos);
    // 1000: no cursor left.
    std::vector<int> opened;
    int r = 0;
    for (int k = 0; k < UPI_MAX_CURSORS + 1 && r == 0; ++k) {
        int n;
        r = upiopn(&s.lda, &n, -1);
        if (r == 0) opened.push_back(n);
    }
    EXPECT_EQ(r, UPI_NO_CURSOR_LEFT);
    for (int n : opened) upicls(&s.lda, n);
    EXPECT_EQ(upiopn(&s.lda, &c, -1), 0);
    // 1403 at the end of rows, 3114 once logged off.
    s.exec("SELECT * FROM locks");
    EXPECT_EQ(upifch(&s.lda, s.cursor), UPI_NO_DATA);
    upilof(&s.lda);
    EXPECT_EQ(upiexe(&s.lda, s.cursor), UPI_NOT_CONNECTED);
    char buf[256];
    upigem(&s.lda, buf, sizeof buf);
    EXPECT_STREQ(buf, "ZQN-03114: not connected to the database");
}

// A query closed by its cursor may be kept for the next parse of its text: when another
// session has made its table again with other columns in the meantime, the next parse
// describes and fetches the new columns, outside a transaction and at the start of one, as
// does the first parse of another text naming the table.
// The column names a query's describe gives, parsed, described and run on a cursor of its own,
// which is closed after.
std::vector<std::string> described_names(Session &s, const char *text) {
    int c = 0, n = 0;
    EXPECT_EQ(upiopn(&s.lda, &c, -1), 0);
    EXPECT_EQ(upiosq(&s.lda, c, text, -1), 0) << s.error();
    EXPECT_EQ(upisct(&s.lda, c, &n, nullptr), 0) << s.error();
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
        char name[32] = "";
        int length = sizeof name;
        EXPECT_EQ(upidsc(&s.lda, c, i, nullptr, nullptr, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
        names.emplace_back(name, static_cast<size_t>(length));
    }
    EXPECT_EQ(upiexe(&s.lda, c), 0) << s.error();
    upicls(&s.lda, c);
    return names;
}

TEST_P(DbTest, AQueryParsedAgainAfterAnotherSessionRemadeItsTableHasTheNewColumns) {
    Session a, b;
    ASSERT_EQ(a.logon(connect()), 0) << a.error();
    ASSERT_EQ(b.logon(connect()), 0) << b.error();
    auto columns = [&](const char *text = "SELECT * FROM reshaped") { return described_names(a, text); };
    using Names = std::vector<std::string>;
    b.exec("CREATE TABLE reshaped (k NUMBER(4), v VARCHAR2(10))");
    ASSERT_EQ(upicom(&b.lda), 0) << b.error();
    EXPECT_EQ(columns(), (Names{"K", "V"}));
    EXPECT_EQ(columns(), (Names{"K", "V"}));
    // The server keeps a reader's table locked until its transaction ends.
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    b.exec("DROP TABLE reshaped");
    b.exec("CREATE TABLE reshaped (w VARCHAR2(10), k NUMBER(4), x NUMBER(4))");
    ASSERT_EQ(upicom(&b.lda), 0) << b.error();
    EXPECT_EQ(columns(), (Names{"W", "K", "X"}));
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    // The same inside a transaction of the first session that has already written.
    a.exec("CREATE TABLE other (n NUMBER(4))");
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    a.exec("INSERT INTO other VALUES (1)");
    EXPECT_EQ(columns(), (Names{"W", "K", "X"}));
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    b.exec("DROP TABLE reshaped");
    b.exec("CREATE TABLE reshaped (solo NUMBER(4))");
    ASSERT_EQ(upicom(&b.lda), 0) << b.error();
    a.exec("INSERT INTO other VALUES (2)");
    EXPECT_EQ(columns(), (Names{"SOLO"}));
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    // A text the first session parses for the first time after the change.
    b.exec("DROP TABLE reshaped");
    b.exec("CREATE TABLE reshaped (p VARCHAR2(10), q NUMBER(4))");
    ASSERT_EQ(upicom(&b.lda), 0) << b.error();
    EXPECT_EQ(columns("SELECT * FROM reshaped WHERE 1 = 1"), (Names{"P", "Q"}));
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
}

TEST_P(DbTest, NowaitLockConflictBetweenTwoSessionsIsBusy) {
    Session a, b;
    ASSERT_EQ(a.logon(connect()), 0) << a.error();
    ASSERT_EQ(b.logon(connect()), 0) << b.error();
    a.exec("CREATE TABLE tool_module (id NUMBER, mod_ver NUMBER)");
    a.exec("INSERT INTO tool_module VALUES (1, 1)");
    ASSERT_EQ(upicom(&a.lda), 0);
    a.exec("SELECT mod_ver FROM tool_module WHERE id = 1 FOR UPDATE OF mod_ver NOWAIT");
    EXPECT_EQ(b.run("SELECT mod_ver FROM tool_module WHERE id = 1 FOR UPDATE OF mod_ver NOWAIT"), UPI_RESOURCE_BUSY);
    EXPECT_NE(b.error().find("ZQN-00054"), std::string::npos);
    EXPECT_EQ(b.run("LOCK TABLE tool_module IN EXCLUSIVE MODE NOWAIT"), UPI_RESOURCE_BUSY);
    ASSERT_EQ(upirol(&a.lda), 0);  // the lock lives until the transaction ends
    b.exec("LOCK TABLE tool_module IN EXCLUSIVE MODE NOWAIT");
    EXPECT_EQ(a.run("SELECT mod_ver FROM tool_module WHERE id = 1 FOR UPDATE NOWAIT"), UPI_RESOURCE_BUSY);
    ASSERT_EQ(upicom(&b.lda), 0);
    a.exec("LOCK TABLE tool_module IN ROW SHARE MODE");
    EXPECT_EQ(b.run("LOCK TABLE no_table IN SHARE MODE NOWAIT"), UPI_NO_SUCH_TABLE);
    // A table the session locked before and dropped since is missing; made again, it is
    // locked again, also in exclusive mode, which needs the write lock.
    ASSERT_EQ(upicom(&a.lda), 0);
    ASSERT_EQ(upicom(&b.lda), 0);
    a.exec("DROP TABLE tool_module");
    ASSERT_EQ(upicom(&a.lda), 0);
    EXPECT_EQ(a.run("LOCK TABLE tool_module IN ROW SHARE MODE"), UPI_NO_SUCH_TABLE);
    ASSERT_EQ(upirol(&a.lda), 0);
    a.exec("CREATE TABLE tool_module (id NUMBER)");
    ASSERT_EQ(upicom(&a.lda), 0);
    a.exec("LOCK TABLE tool_module IN ROW SHARE MODE");
    a.exec("LOCK TABLE tool_module IN EXCLUSIVE MODE NOWAIT");
    EXPECT_EQ(b.run("LOCK TABLE tool_module IN EXCLUSIVE MODE NOWAIT"), UPI_RESOURCE_BUSY);
    ASSERT_EQ(upicom(&a.lda), 0);
}

// A query left open on rows not yet fetched while another session changes two rows: a lock
// taken under a savepoint afterwards sees the change (on SQLite in WAL the open query's read
// would otherwise keep the file as it was, and the lock would stay busy), the open query goes
// on with the rows as they were when it ran, as a server's cursor does, and the savepoint
// still stands.
TEST_P(DbTest, ALockAfterAnotherSessionsChangeSeesItWhileAQueryIsOpen) {
    Session a, b;
    ASSERT_EQ(a.logon(connect()), 0) << a.error();
    ASSERT_EQ(b.logon(connect()), 0) << b.error();
    a.exec("CREATE TABLE t (id NUMBER(4), v NUMBER(4))");
    for (int id = 1; id <= 30; ++id) a.exec("INSERT INTO t VALUES (" + std::to_string(id) + ", " + std::to_string(id) + ")");
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    if (GetParam() == Kind::sqlite) {
        EXPECT_EQ(b.one("PRAGMA journal_mode"), "wal");
    }
    int open = 0;
    ASSERT_EQ(upiopn(&a.lda, &open, -1), 0);
    ASSERT_EQ(upiosq(&a.lda, open, "SELECT id, v FROM t ORDER BY id", -1), 0) << a.error();
    char id[16], v[16];
    upidfn(&a.lda, open, 1, id, sizeof id, UPI_STRING, nullptr);
    upidfn(&a.lda, open, 2, v, sizeof v, UPI_STRING, nullptr);
    ASSERT_EQ(upiexe(&a.lda, open), 0) << a.error();
    std::vector<std::string> fetched;
    auto fetch = [&](int rows) {
        for (int k = 0; k < rows && upifcn(&a.lda, open, 1) == 0; ++k) fetched.push_back(std::string(id) + "=" + v);
    };
    fetch(3);
    a.exec("SAVEPOINT before_lock");
    b.exec("UPDATE t SET v = 100 WHERE id = 2");
    b.exec("UPDATE t SET v = 200 WHERE id = 20");
    ASSERT_EQ(upicom(&b.lda), 0) << b.error();
    EXPECT_EQ(a.one("SELECT v FROM t WHERE id = 2 FOR UPDATE NOWAIT"), "100") << a.error();
    fetch(100);
    ASSERT_EQ(fetched.size(), 30u);
    EXPECT_EQ(fetched[1], "2=2");
    EXPECT_EQ(fetched[19], "20=20");
    EXPECT_EQ(fetched[29], "30=30");
    upicls(&a.lda, open);
    a.exec("UPDATE t SET v = 300 WHERE id = 2");
    a.exec("ROLLBACK TO SAVEPOINT before_lock");
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    EXPECT_EQ(b.one("SELECT v FROM t WHERE id = 2"), "100");
}

// SQLite only: a transaction that has written its own temporary table is not begun again for
// a lock another session's change made impossible on its read of the file; the lock is refused
// and what the transaction wrote stays.
TEST_P(DbTest, ALockRefusedForAnOldReadKeepsTheTransactionsOwnWrites) {
    if (GetParam() != Kind::sqlite) GTEST_SKIP() << "a read of a file as it stood is SQLite's";
    Session a, b;
    ASSERT_EQ(a.logon(connect()), 0) << a.error();
    ASSERT_EQ(b.logon(connect()), 0) << b.error();
    a.exec("CREATE TABLE t (id NUMBER(4), v NUMBER(4))");
    a.exec("INSERT INTO t VALUES (1, 1)");
    a.exec("CREATE TEMP TABLE kept (n NUMBER(4))");
    ASSERT_EQ(upicom(&a.lda), 0) << a.error();
    a.exec("INSERT INTO kept VALUES (7)");
    EXPECT_EQ(a.one("SELECT v FROM t WHERE id = 1"), "1");
    b.exec("UPDATE t SET v = 100 WHERE id = 1");
    ASSERT_EQ(upicom(&b.lda), 0) << b.error();
    EXPECT_EQ(a.run("SELECT v FROM t WHERE id = 1 FOR UPDATE NOWAIT"), UPI_RESOURCE_BUSY);
    EXPECT_EQ(a.one("SELECT n FROM kept"), "7");
}

TEST_P(DbTest, GeneratedSqlFormsRun) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE SEQUENCE tool_modid START WITH 100 INCREMENT BY 5");
    EXPECT_EQ(s.one("SELECT tool_modid.NEXTVAL FROM sys.dual"), "100");
    EXPECT_EQ(s.one("SELECT tool_modid.nextval FROM dual"), "105");
    EXPECT_EQ(s.one("SELECT tool_modid.CURRVAL FROM DUAL"), "105");
    EXPECT_EQ(s.one("SELECT tool_modid.NEXTVAL FROM ALL_USERS WHERE USERNAME = USER"), "110");
    EXPECT_EQ(s.one("SELECT USER FROM DUAL"), user());
    EXPECT_EQ(s.run("SELECT missing_seq.NEXTVAL FROM dual"), GetParam() == Kind::sqlite ? 2289 : UPI_NO_SUCH_TABLE);
    // A quoted sequence name, also behind its schema; a missing one is refused when parsed,
    // before anything runs.
    s.exec("CREATE SEQUENCE \"Mixed\" START WITH 3");
    EXPECT_EQ(s.one("SELECT \"Mixed\".NEXTVAL FROM sys.dual"), "3");
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(s.one("SELECT public.\"Mixed\".NEXTVAL FROM sys.dual"), "4");
    }
    int c = 0;
    ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
    EXPECT_NE(upiosq(&s.lda, c, "SELECT \"Absent\".NEXTVAL FROM sys.dual", -1), 0);
    EXPECT_NE(upiosq(&s.lda, c, "SELECT \"x'),upi_nextval('tool_modid\".NEXTVAL FROM sys.dual", -1), 0);
    upicls(&s.lda, c);
    EXPECT_EQ(s.one("SELECT tool_modid.CURRVAL FROM DUAL"), "110");

    s.exec("CREATE TABLE m (id NUMBER(10) PRIMARY KEY, name VARCHAR2(30) NOT NULL, born DATE, kind NUMBER, "
           "body LONG, pic LONG RAW)");
    s.exec("INSERT INTO m (id, name, born, kind) VALUES (1, 'one', TO_DATE('24.02.29 13:45:07', 'YY.MM.DD HH24:MI:SS'), 2)");
    s.exec("INSERT INTO m (id, name, born, kind) VALUES (2, 'two', SYSDATE, NULL)");
    EXPECT_EQ(s.one("SELECT TO_CHAR(born, 'YY.MM.DD HH24:MI:SS') FROM m WHERE id = 1"), "24.02.29 13:45:07");
    EXPECT_EQ(s.one("SELECT TO_CHAR(born, 'DD-MON-YYYY') FROM m WHERE id = 1"), "29-FEB-2024");
    EXPECT_EQ(s.one("SELECT born FROM m WHERE id = 1"), "29-FEB-24");
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM m WHERE born <= SYSDATE"), "2");
    EXPECT_EQ(s.one("SELECT DECODE(kind, 1, 'a', 2, 'b', 'other') FROM m WHERE id = 1"), "b");
    EXPECT_EQ(s.one("SELECT DECODE(kind, NULL, 'none', 'some') FROM m WHERE id = 2"), "none");
    EXPECT_EQ(s.one("SELECT NVL(kind, -1) FROM m WHERE id = 2"), "-1");
    std::string rowid = s.one("SELECT ROWID FROM m WHERE id = 2");
    ASSERT_NE(rowid, "<none>");
    EXPECT_EQ(s.one("SELECT name FROM m WHERE ROWID = '" + rowid + "'"), "two");
    EXPECT_EQ(s.one("SELECT name FROM m WHERE id = 1 MINUS SELECT name FROM m WHERE id = 2"), "one");
    s.exec("LOCK TABLE m IN ROW SHARE MODE NOWAIT");
    s.exec("LOCK TABLE m IN SHARE UPDATE MODE");
    s.exec("SELECT name FROM m WHERE id = 1 FOR UPDATE OF name NOWAIT");
    ASSERT_EQ(upicom(&s.lda), 0);

    // The dictionary views over the database's own catalogue.
    EXPECT_EQ(s.one("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = '" + user() + "' AND TABLE_NAME = 'M'"), "M");
    auto cols = s.rows("SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, NULLABLE FROM ALL_TAB_COLUMNS "
                       "WHERE TABLE_NAME = 'M' ORDER BY COLUMN_ID");
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[0], (std::vector<std::string>{"ID", "NUMBER", "22", "10", "N"}));
    EXPECT_EQ(cols[1], (std::vector<std::string>{"NAME", "VARCHAR2", "30", "<null>", "N"}));
    EXPECT_EQ(cols[2][1], "DATE");
    EXPECT_EQ(cols[4][1], "LONG");
    EXPECT_EQ(cols[5][1], "LONG RAW");
    EXPECT_EQ(s.rows("SELECT DATA_TYPE, DATA_SCALE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = 'M' AND COLUMN_NAME = 'KIND'"),
              (std::vector<std::vector<std::string>>{{"NUMBER", "<null>"}}));
    EXPECT_EQ(s.one("SELECT CONSTRAINT_TYPE FROM ALL_CONSTRAINTS WHERE TABLE_NAME = 'M' AND CONSTRAINT_TYPE = 'P'"), "P");
    EXPECT_EQ(s.one("SELECT c.COLUMN_NAME FROM ALL_CONSTRAINTS k, ALL_CONS_COLUMNS c WHERE k.TABLE_NAME = 'M' AND "
                    "k.CONSTRAINT_TYPE = 'P' AND c.CONSTRAINT_NAME = k.CONSTRAINT_NAME"), "ID");
    EXPECT_EQ(s.one("SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME = 'M'"), "TABLE");
    EXPECT_EQ(s.one("SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME = 'TOOL_MODID'"), "SEQUENCE");
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM ALL_USERS WHERE USERNAME = USER"), "1");
    s.exec("CREATE VIEW mv AS SELECT id FROM m");
    EXPECT_EQ(s.one("SELECT VIEW_NAME FROM ALL_VIEWS WHERE VIEW_NAME = 'MV'"), "MV");
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM ALL_SYNONYMS"), "0");
    EXPECT_EQ(s.one("SELECT TABLE_TYPE FROM ALL_TAB_COMMENTS WHERE TABLE_NAME = 'MV'"), "VIEW");
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM ALL_COL_COMMENTS WHERE TABLE_NAME = 'M'"), "6");
}

// An attached database's tables and views are objects of its schema, whatever their names
// hold; the database the run is logged on to lists its own under the user.
TEST_P(DbTest, AllObjectsListsTheAttachedDatabasesObjectsUnderTheirSchema) {
    if (GetParam() != Kind::sqlite) GTEST_SKIP() << "attached databases are SQLite's";
    const std::string other = (dir_ / "other.db").string();
    int status = 0;
    run_command("sqlite3 " + other + " 'CREATE TABLE \"odd\"\"na\\me\" (x); CREATE VIEW plain AS SELECT 1 AS one; "
                "CREATE INDEX odd_x ON \"odd\"\"na\\me\" (x)'", &status);
    ASSERT_EQ(status, 0) << "sqlite3 shell missing? (scripts/setup installs it)";
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE own (v NUMBER)");
    s.exec("ATTACH DATABASE '" + other + "' AS sys");
    EXPECT_EQ(s.rows("SELECT OWNER, OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = 'SYS' ORDER BY OBJECT_NAME"),
              (std::vector<std::vector<std::string>>{{"SYS", "ODD\"NA\\ME", "TABLE"}, {"SYS", "PLAIN", "VIEW"}}));
    EXPECT_EQ(s.one("SELECT OWNER FROM ALL_OBJECTS WHERE OBJECT_NAME = 'OWN'"), user());
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM ALL_OBJECTS WHERE OBJECT_NAME = 'PLAIN'"), "1");
}

// The file's objects as SQL's upper() names them (ASCII letters only), each with its row of
// the file's schema as its id; SQLite's own (a key's index) and the interface's, in any case,
// are left out.
TEST(SqliteOnly, AllObjectsNamesTheFilesOwnObjectsInCapitalsWithTheirSchemaRows) {
    using Rows = std::vector<std::vector<std::string>>;
    TemporaryFolder folder{"upi_all_objects"};
    const std::string file = (folder.path() / "objects.db").string();
    Session s;
    ASSERT_EQ(s.logon("scott/tiger@" + file), 0) << s.error();
    s.exec("CREATE TABLE caf\u00e9 (id NUMBER(4) PRIMARY KEY, code VARCHAR2(4) UNIQUE)");
    s.exec("CREATE TABLE \"Upi_Own\" (x NUMBER(4))");
    s.exec("CREATE INDEX code_of ON caf\u00e9 (code)");
    s.exec("CREATE VIEW Listed AS SELECT id FROM caf\u00e9");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.rows("SELECT OBJECT_NAME, OBJECT_TYPE, STATUS, CREATED, LAST_DDL_TIME, TIMESTAMP FROM ALL_OBJECTS "
                     "ORDER BY OBJECT_NAME"),
              (Rows{{"CAF\u00e9", "TABLE", "VALID", "<null>", "<null>", "<null>"},
                    {"CODE_OF", "INDEX", "VALID", "<null>", "<null>", "<null>"},
                    {"LISTED", "VIEW", "VALID", "<null>", "<null>", "<null>"}}));
    EXPECT_EQ(s.one("SELECT count(*) FROM ALL_OBJECTS WHERE OWNER = USER"), "3");
    int status = 0;
    const std::string rows = run_command("sqlite3 " + file + " \"SELECT rowid FROM sqlite_schema WHERE name IN "
                                         "('code_of', 'Listed') ORDER BY lower(name)\"", &status);
    ASSERT_EQ(status, 0) << "sqlite3 shell missing? (scripts/setup installs it)";
    EXPECT_EQ(s.one("SELECT OBJECT_ID FROM ALL_OBJECTS WHERE OBJECT_NAME = 'CODE_OF'") + "\n" +
                  s.one("SELECT OBJECT_ID FROM ALL_OBJECTS WHERE OBJECT_NAME = 'LISTED'") + "\n",
              rows);
}

// Keys and trigger columns as both databases' dictionaries show them for the same tables: names
// written in the definition are kept, unnamed keys get the same generated names.
TEST_P(DbTest, DictionaryShowsTheSameKeysAndTriggerColumnsOnBothDatabases) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0);
    s.exec("CREATE TABLE kp (a INTEGER, b INTEGER, label VARCHAR2(10), CONSTRAINT kp_key PRIMARY KEY (b, a))");
    s.exec("CREATE TABLE kc (x INTEGER CONSTRAINT kc_x_pk PRIMARY KEY, pb INTEGER, pa INTEGER, code VARCHAR2(5) UNIQUE, "
           "CONSTRAINT \"KC_PARENT\" FOREIGN KEY (pb, pa) REFERENCES kp (b, a) ON DELETE CASCADE)");
    s.exec("CREATE TABLE ku (u INTEGER, v INTEGER, w INTEGER REFERENCES kc, CONSTRAINT ku_uv UNIQUE (u, v))");
    s.exec("CREATE TABLE kn (id INTEGER PRIMARY KEY, ref_u INTEGER, ref_v INTEGER, "
           "FOREIGN KEY (ref_u, ref_v) REFERENCES ku (u, v) ON DELETE SET NULL)");
    // Checks on a column, over two columns, named, a second on one column, over none, and one
    // whose first column comes second in the table.
    s.exec("CREATE TABLE kk (a INTEGER CHECK (a > 0), b INTEGER, c VARCHAR2(5) CONSTRAINT kk_c_ok CHECK (c <> 'b'), "
           "CHECK (b > a AND a < 100), CHECK (a <> 7), CHECK (1 = 1), CHECK (length(c) < b))");
    // Names past the server's 63 bytes are cut, the longer part first.
    s.exec("CREATE TABLE kl_a_table_name_of_forty_characters_abcd (a_column_name_of_thirty_chars_xy INTEGER UNIQUE "
           "CHECK (a_column_name_of_thirty_chars_xy > 0))");
    EXPECT_EQ(s.rows("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM ALL_CONSTRAINTS "
                     "WHERE TABLE_NAME = 'KL_A_TABLE_NAME_OF_FORTY_CHARACTERS_ABCD' ORDER BY CONSTRAINT_TYPE"),
              (std::vector<std::vector<std::string>>{{"KL_A_TABLE_NAME_OF_FORTY_CHA_A_COLUMN_NAME_OF_THIRTY_CHAR_CHECK", "C"},
                                                     {"KL_A_TABLE_NAME_OF_FORTY_CHAR_A_COLUMN_NAME_OF_THIRTY_CHARS_KEY", "U"}}));
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(s.rows("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, TABLE_NAME, R_CONSTRAINT_NAME, DELETE_RULE "
                     "FROM ALL_CONSTRAINTS WHERE TABLE_NAME IN ('KP', 'KC', 'KU', 'KN', 'KK') ORDER BY CONSTRAINT_NAME"),
              (Rows{{"KC_CODE_KEY", "U", "KC", "<null>", "<null>"},
                    {"KC_PARENT", "R", "KC", "KP_KEY", "CASCADE"},
                    {"KC_X_PK", "P", "KC", "<null>", "<null>"},
                    {"KK_A_CHECK", "C", "KK", "<null>", "<null>"},
                    {"KK_A_CHECK1", "C", "KK", "<null>", "<null>"},
                    {"KK_CHECK", "C", "KK", "<null>", "<null>"},
                    {"KK_CHECK1", "C", "KK", "<null>", "<null>"},
                    {"KK_CHECK2", "C", "KK", "<null>", "<null>"},
                    {"KK_C_OK", "C", "KK", "<null>", "<null>"},
                    {"KN_PKEY", "P", "KN", "<null>", "<null>"},
                    {"KN_REF_U_REF_V_FKEY", "R", "KN", "KU_UV", "SET NULL"},
                    {"KP_KEY", "P", "KP", "<null>", "<null>"},
                    {"KU_UV", "U", "KU", "<null>", "<null>"},
                    {"KU_W_FKEY", "R", "KU", "KC_X_PK", "NO ACTION"}}));
    EXPECT_EQ(s.rows("SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, POSITION FROM ALL_CONS_COLUMNS "
                     "WHERE TABLE_NAME IN ('KP', 'KC', 'KU', 'KN', 'KK') ORDER BY CONSTRAINT_NAME, POSITION"),
              (Rows{{"KC_CODE_KEY", "KC", "CODE", "1"},
                    {"KC_PARENT", "KC", "PB", "1"},
                    {"KC_PARENT", "KC", "PA", "2"},
                    {"KC_X_PK", "KC", "X", "1"},
                    {"KK_A_CHECK", "KK", "A", "1"},
                    {"KK_A_CHECK1", "KK", "A", "1"},
                    {"KK_CHECK", "KK", "B", "1"},
                    {"KK_CHECK", "KK", "A", "2"},
                    {"KK_CHECK2", "KK", "C", "1"},
                    {"KK_CHECK2", "KK", "B", "2"},
                    {"KK_C_OK", "KK", "C", "1"},
                    {"KN_PKEY", "KN", "ID", "1"},
                    {"KN_REF_U_REF_V_FKEY", "KN", "REF_U", "1"},
                    {"KN_REF_U_REF_V_FKEY", "KN", "REF_V", "2"},
                    {"KP_KEY", "KP", "B", "1"},
                    {"KP_KEY", "KP", "A", "2"},
                    {"KU_UV", "KU", "U", "1"},
                    {"KU_UV", "KU", "V", "2"},
                    {"KU_W_FKEY", "KU", "W", "1"}}));

    if (GetParam() == Kind::postgres) {
        s.exec("CREATE FUNCTION kc_touch_fn() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
               "IF NEW.x IS NULL OR OLD.pa IS NULL THEN RETURN NULL; END IF; RETURN NEW; END $$");
        s.exec("CREATE FUNCTION kc_gone_fn() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN OLD; END $$");
        s.exec("CREATE TRIGGER kc_touch BEFORE UPDATE OF code, pb ON kc FOR EACH ROW EXECUTE FUNCTION kc_touch_fn()");
        s.exec("CREATE TRIGGER kc_gone AFTER DELETE ON kc FOR EACH ROW EXECUTE FUNCTION kc_gone_fn()");
    } else {
        s.exec("CREATE TRIGGER kc_touch BEFORE UPDATE OF code, \"PB\" ON kc FOR EACH ROW "
               "BEGIN SELECT NEW.x, OLD.pa WHERE NEW.x IS NULL; END");
        s.exec("CREATE TRIGGER kc_gone AFTER DELETE ON kc FOR EACH ROW BEGIN SELECT 1; END");
    }
    EXPECT_EQ(s.rows("SELECT TRIGGER_NAME, TABLE_NAME, COLUMN_NAME, COLUMN_LIST, COLUMN_USAGE FROM ALL_TRIGGER_COLS "
                     "WHERE TRIGGER_OWNER = USER AND TABLE_NAME = 'KC' ORDER BY TRIGGER_NAME, COLUMN_NAME"),
              (Rows{{"KC_TOUCH", "KC", "CODE", "YES", "NEW IN OLD IN"},
                    {"KC_TOUCH", "KC", "PA", "NO", "OLD IN"},
                    {"KC_TOUCH", "KC", "PB", "YES", "NEW IN OLD IN"},
                    {"KC_TOUCH", "KC", "X", "NO", "NEW IN"}}));
}

// Binds keys[] as the one column of "INSERT INTO keyed VALUES (:1)" for upiexn.
static void bind_keys(Session &s, std::vector<int32_t> &keys) {
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO keyed VALUES (:1)", -1), 0) << s.error();
    upi_column_descriptor col = {keys.data(), 4, UPI_INTEGER, nullptr, nullptr, nullptr};
    ASSERT_EQ(upiab1(&s.lda, s.cursor, 1, &col), 0) << s.error();
}

// A row of an array execute that breaks a unique key stops the batch there: the rows before it
// stay, it and those after it are not applied, and the transaction around goes on. The batch
// before in the same transaction is not touched by the failure of the next one.
TEST_P(DbTest, ArrayExecuteStopsAtTheRowThatBreaksAUniqueKey) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE keyed (k NUMBER(10) PRIMARY KEY)");
    std::vector<int32_t> keys = {100, 0, 1, 2, 3, 4, 5, 100, 6, 7, 8};
    bind_keys(s, keys);
    ASSERT_EQ(upiexn(&s.lda, s.cursor, 1, 0), 0) << s.error();
    EXPECT_EQ(upiexn(&s.lda, s.cursor, 10, 1), UPI_UNIQUE_VIOLATED) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 6);
    EXPECT_NE(s.error().find("ZQN-00001"), std::string::npos) << s.error();
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.rows("SELECT k FROM keyed ORDER BY k"),
              (std::vector<std::vector<std::string>>{{"0"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"100"}}));
    // The first row failing applies nothing; a clean batch afterwards applies all.
    EXPECT_EQ(upiexn(&s.lda, s.cursor, 3, 0), UPI_UNIQUE_VIOLATED) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 0);
    ASSERT_EQ(upiexn(&s.lda, s.cursor, 3, 8), 0) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 3);
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM keyed"), "10");
}

// Rows written by one (sub)transaction share its id in xmin, and every exchange of the
// PostgreSQL back end runs in a transaction or savepoint of its own: the distinct xmin values
// of the table count the exchanges that wrote it, as the server saw them.
TEST_P(DbTest, ArrayInsertIsOneExchangePerBatchOnPostgres) {
    if (GetParam() == Kind::sqlite) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE keyed (k NUMBER(10) PRIMARY KEY)");
    constexpr int kRows = 10000, kBatch = 1000;
    std::vector<int32_t> keys(kRows);
    for (int k = 0; k < kRows; ++k) keys[k] = k;
    keys[kRows - kBatch + 500] = 7;
    bind_keys(s, keys);
    for (int at = 0; at < kRows - kBatch; at += kBatch) {
        ASSERT_EQ(upiexn(&s.lda, s.cursor, kBatch, at), 0) << s.error();
        EXPECT_EQ(s.lda.rows_processed, kBatch);
    }
    // The last batch breaks the key at its row 500: rows 0..499 are sent again, together.
    EXPECT_EQ(upiexn(&s.lda, s.cursor, kBatch, kRows - kBatch), UPI_UNIQUE_VIOLATED) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 500);
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();

    PGconn *c = PQconnectdb((base_ + " dbname=" + pgdb_).c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult *r = PQexec(c, "SELECT count(*), count(DISTINCT xmin::text) FROM keyed");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "9500");
    EXPECT_STREQ(PQgetvalue(r, 0, 1), "10");
    PQclear(r);
    PQfinish(c);
}

// A non-blocking call that answered UPI_STILL_RUNNING, repeated every `step_ms` until it answers
// otherwise: its last answer. One still running after a minute fails the test.
static int until_ended(int r, const std::function<int()> &again, int step_ms = 1) {
    if (r == UPI_STILL_RUNNING && !wait_until([&] { return (r = again()) != UPI_STILL_RUNNING; }, 60, step_ms))
        ADD_FAILURE() << "the call was still running after a minute";
    return r;
}

// Rows of a query whose answer came in while the call was blocking, fetched once the logon is
// non-blocking with the server held stopped: the array fetch answers 3123 where the rows
// read so far end, part way through a row, and the calls that follow deliver every row once,
// each into its own slot.
TEST_P(DbTest, AnArrayFetchStoppedPartWayThroughTheRowsDeliversEachRowOnce) {
    if (GetParam() == Kind::sqlite) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const pid_t server = static_cast<pid_t>(std::stol(s.one("SELECT pg_backend_pid() FROM dual")));
    constexpr int kRows = 40000, kText = 120;
    ASSERT_EQ(upiosq(&s.lda, s.cursor,
                     "SELECT CAST(g AS BIGINT), g * 0.25, rpad('r' || g, 100, 'x'), CASE WHEN MOD(g, 7) = 0 THEN NULL "
                     "ELSE g END FROM generate_series(1, 40000) g",
                     -1),
              0)
        << s.error();
    std::vector<int64_t> a(kRows), b(kRows, -1);
    std::vector<double> x(kRows);
    std::vector<char> t(static_cast<size_t>(kRows) * kText);
    std::vector<int16_t> ind_b(kRows);
    std::vector<uint16_t> len_t(kRows);
    upidfn(&s.lda, s.cursor, 1, a.data(), 8, UPI_INTEGER, nullptr);
    upidfn(&s.lda, s.cursor, 2, x.data(), 8, UPI_FLOAT, nullptr);
    upidfn(&s.lda, s.cursor, 3, t.data(), kText, UPI_VARCHAR2, nullptr, nullptr, -1, len_t.data());
    upidfn(&s.lda, s.cursor, 4, b.data(), 8, UPI_INTEGER, ind_b.data());
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upinbs(&s.lda), 0);
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    int r = upifcn(&s.lda, s.cursor, kRows);
    ASSERT_EQ(kill(server, SIGCONT), 0);
    EXPECT_EQ(r, UPI_STILL_RUNNING);
    EXPECT_LT(s.lda.rows_processed, kRows);
    r = until_ended(r, [&] { return upifcn(&s.lda, s.cursor, kRows); });
    ASSERT_EQ(r, 0) << s.error();
    ASSERT_EQ(s.lda.rows_processed, kRows);
    ASSERT_EQ(upinbc(&s.lda), 0);
    for (int k = 0; k < kRows; ++k) {
        const int g = k + 1;
        std::string text = "r" + std::to_string(g);
        text.resize(100, 'x');
        ASSERT_EQ(a[k], g) << k;
        ASSERT_EQ(x[k], g * 0.25) << k;
        ASSERT_EQ(std::string(&t[static_cast<size_t>(k) * kText], len_t[k]), text) << k;
        ASSERT_EQ(ind_b[k], g % 7 == 0 ? -1 : 0) << k;
        if (g % 7 != 0) ASSERT_EQ(b[k], g) << k;
    }
}

// Non-blocking: an array execute answers 3123 while the server works and is repeated by the
// caller with the same rows until it ends; every row runs once, also when one fails and the
// rows before it are sent again. The server is held stopped for the first call, so that it is
// sure to be still running.
TEST_P(DbTest, NonBlockingArrayExecuteRunsEachRowOnce) {
    if (GetParam() == Kind::sqlite) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE keyed (k NUMBER(10) PRIMARY KEY)");
    const pid_t server = static_cast<pid_t>(std::stol(s.one("SELECT pg_backend_pid() FROM dual")));
    std::vector<int32_t> keys(400);
    for (int k = 0; k < 400; ++k) keys[k] = k;
    keys[300] = 250;
    bind_keys(s, keys);
    ASSERT_EQ(upinbs(&s.lda), 0);
    struct Case { int offset, rows, code, done; };
    for (const Case &c : {Case{0, 200, 0, 200}, Case{200, 200, UPI_UNIQUE_VIOLATED, 100}}) {
        ASSERT_EQ(kill(server, SIGSTOP), 0);
        int r = upiexn(&s.lda, s.cursor, c.rows, c.offset);
        ASSERT_EQ(kill(server, SIGCONT), 0);
        EXPECT_EQ(r, UPI_STILL_RUNNING);
        r = until_ended(r, [&] { return upiexn(&s.lda, s.cursor, c.rows, c.offset); });
        EXPECT_EQ(r, c.code) << s.error();
        EXPECT_EQ(s.lda.rows_processed, c.done);
    }
    // An array bound with a current count: one execute runs every element.
    int arrays;
    ASSERT_EQ(upiopn(&s.lda, &arrays, -1), 0);
    ASSERT_EQ(upiosq(&s.lda, arrays, "INSERT INTO keyed VALUES (:1)", -1), 0) << s.error();
    std::vector<int32_t> more(50);
    for (int k = 0; k < 50; ++k) more[k] = 1000 + k;
    const int count = 50;
    ASSERT_EQ(upibna(&s.lda, arrays, 1, more.data(), 4, UPI_INTEGER, nullptr, 50, &count), 0) << s.error();
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    int r = upiexe(&s.lda, arrays);
    ASSERT_EQ(kill(server, SIGCONT), 0);
    EXPECT_EQ(r, UPI_STILL_RUNNING);
    r = until_ended(r, [&] { return upiexe(&s.lda, arrays); });
    EXPECT_EQ(r, 0) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 50);
    ASSERT_EQ(upinbc(&s.lda), 0);
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT COUNT(*) || '/' || MAX(k) FROM keyed"), "350/1049");
}

// Polls a broken-off call until it ends, however long the server takes to act on the break (a
// break that did not work ends with the statement's own result when its sleep is over), then
// checks it ended as cancelled and the connection serves the next call.
static void expect_cancelled(Session &s, int r) {
    r = until_ended(r, [&] { return upiexe(&s.lda, s.cursor); }, 5);
    EXPECT_EQ(r, UPI_CANCELLED) << s.error();
    EXPECT_EQ(upirst(&s.lda), 0);
    ASSERT_EQ(upinbc(&s.lda), 0);
    EXPECT_EQ(s.one("SELECT 6 * 7 FROM dual"), "42");
}

TEST_P(DbTest, NonBlockingCallsAndBreak) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    if (GetParam() == Kind::sqlite) {
        EXPECT_EQ(upinbs(&s.lda), UPI_NOT_SUPPORTED);
        EXPECT_EQ(upinbc(&s.lda), 0);
        return;
    }
    ASSERT_EQ(upinbs(&s.lda), 0);
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT pg_sleep(30) FROM dual", -1), 0) << s.error();
    int r = upiexe(&s.lda, s.cursor);
    ASSERT_EQ(r, UPI_STILL_RUNNING);
    ASSERT_EQ(upibrk(&s.lda), 0);
    expect_cancelled(s, r);
}

// A kept logon handed to another user: the temporary table the first left behind (committed,
// so no rollback drops it) is gone, the database's own tables are not, and the logon still
// works. PostgreSQL session settings go as well.
TEST_P(DbTest, DiscardingTheSessionDropsWhatTheLastUserLeftInIt) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE discard_kept_rows (n NUMBER(4))");
    s.exec(GetParam() == Kind::sqlite ? "CREATE TEMP TABLE left_rows (n NUMBER(4))"
                                      : "CREATE TEMPORARY TABLE left_rows (n NUMBER(4))");
    s.exec("INSERT INTO left_rows VALUES (1)");
    if (GetParam() == Kind::postgres) s.exec("SELECT set_config('cardovix.seen', 'X', false) FROM dual");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    ASSERT_EQ(upidss(&s.lda), 0) << s.error();
    EXPECT_NE(s.run("SELECT n FROM left_rows"), 0);
    EXPECT_EQ(s.rows("SELECT count(*) FROM discard_kept_rows"), (std::vector<std::vector<std::string>>{{"0"}}));
    // The next user finds DUAL and the dictionary as a new logon does.
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "X");
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM all_tables WHERE table_name = 'DISCARD_KEPT_ROWS'"), "1");
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(s.rows("SELECT coalesce(current_setting('cardovix.seen', true), '') || 'end' FROM dual"),
                  (std::vector<std::vector<std::string>>{{"end"}}));
    }
    s.exec("DROP TABLE discard_kept_rows");
}

// Job after job on one logon, each leaving other session objects behind (a table, a view over
// it, a trigger, a table named like one dropped before): every discard finds and drops all of
// them, however the session's own schema changed since the last.
TEST_P(DbTest, EachDiscardDropsWhatThatJobLeftWhateverTheJobBeforeLeft) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const bool lite = GetParam() == Kind::sqlite;
    const std::string temp = lite ? "CREATE TEMP " : "CREATE TEMPORARY ";
    s.exec("CREATE TABLE job_log (n NUMBER(4))");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    struct Job { std::vector<std::string> make; std::vector<std::string> gone; };
    const Job jobs[] = {
        {{temp + "TABLE left_a (n NUMBER(4))"}, {"left_a"}},
        {{temp + "TABLE left_b (n NUMBER(4), m NUMBER(4))", temp + "VIEW left_v AS SELECT n FROM left_b"},
         {"left_b", "left_v"}},
        {{temp + "TABLE left_a (x VARCHAR2(5))", temp + "TABLE left_c (n NUMBER(4))"}, {"left_a", "left_c"}},
        {{}, {"left_a", "left_b", "left_c", "left_v"}},
        {{temp + "TABLE left_t (n NUMBER(4))",
          lite ? "CREATE TEMP TRIGGER left_trg AFTER INSERT ON left_t BEGIN INSERT INTO job_log VALUES (NEW.n); END"
               : "SELECT 1 FROM dual",
          "INSERT INTO left_t VALUES (4)"},
         {"left_t"}},
    };
    for (const Job &job : jobs) {
        for (const std::string &m : job.make) s.exec(m);
        ASSERT_EQ(upicom(&s.lda), 0) << s.error();
        ASSERT_EQ(upidss(&s.lda), 0) << s.error();
        for (const std::string &name : job.gone) EXPECT_NE(s.run("SELECT * FROM " + name), 0) << name;
    }
    // The trigger went with its table: a table of that name made again fires nothing.
    if (lite) {
        EXPECT_EQ(s.one("SELECT COUNT(*) FROM job_log"), "1");
        s.exec("CREATE TEMP TABLE left_t (n NUMBER(4))");
        s.exec("INSERT INTO left_t VALUES (5)");
        EXPECT_EQ(s.one("SELECT COUNT(*) FROM job_log"), "1");
        ASSERT_EQ(upidss(&s.lda), 0) << s.error();
    }
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "X");
    s.exec("DROP TABLE job_log");
}

// A cancel that reaches the server before it has read the query is dropped there; the break
// must still end the call. The server process is held stopped while the query and the break are
// sent, so the break is sure to arrive first.
TEST_P(DbTest, ABreakThatArrivesBeforeTheQueryRunsStillCancelsIt) {
    if (GetParam() == Kind::sqlite) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const pid_t server = static_cast<pid_t>(std::stol(s.one("SELECT pg_backend_pid() FROM dual")));
    ASSERT_EQ(upinbs(&s.lda), 0);
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT pg_sleep(30) FROM dual", -1), 0) << s.error();
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    int r = upiexe(&s.lda, s.cursor);
    EXPECT_EQ(upibrk(&s.lda), 0);
    ASSERT_EQ(kill(server, SIGCONT), 0);
    ASSERT_EQ(r, UPI_STILL_RUNNING);
    expect_cancelled(s, r);
}

// A server that ends the session between calls: every kind of call answers with an error at
// once (statement, query, array execute, fetch of an open query), and none waits on the lost
// connection.
TEST_P(DbTest, ASessionTheServerEndedFailsEveryCallAtOnce) {
    if (GetParam() == Kind::sqlite) return;
    static std::vector<int32_t> keys = {1, 2, 3};
    struct Call {
        const char *what;
        std::function<void(Session &)> before;
        std::function<int(Session &)> call;
    };
    const Call calls[] = {
        {"statement", [](Session &) {}, [](Session &s) { return s.run("UPDATE keyed SET k = k + 1"); }},
        {"query", [](Session &) {},
         [](Session &s) {
             const int r = upiosq(&s.lda, s.cursor, "SELECT k FROM keyed", -1);
             return r ? r : upiexe(&s.lda, s.cursor);
         }},
        {"array execute", [](Session &s) { bind_keys(s, keys); },
         [](Session &s) { return upiexn(&s.lda, s.cursor, 3, 0); }},
        {"fetch",
         [](Session &s) {
             ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT generate_series(1, 5000000) FROM dual", -1), 0) << s.error();
             static int32_t k;
             ASSERT_EQ(upidfn(&s.lda, s.cursor, 1, &k, 4, UPI_INTEGER, nullptr), 0) << s.error();
             ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
         },
         [](Session &s) {
             // The rows that had arrived come first; the end must be an error, not the last row.
             int r = 0;
             const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             while (r == 0 && std::chrono::steady_clock::now() < give_up) r = upifcn(&s.lda, s.cursor, 1);
             return r == UPI_NO_DATA ? 0 : r;
         }},
    };
    for (const Call &c : calls) {
        Session s;
        ASSERT_EQ(s.logon(connect()), 0) << s.error();
        s.run("CREATE TABLE keyed (k NUMBER(10))");
        s.exec("INSERT INTO keyed SELECT generate_series(1, 500) FROM dual");
        const pid_t server = static_cast<pid_t>(std::stol(s.one("SELECT pg_backend_pid() FROM dual")));
        c.before(s);
        ASSERT_EQ(kill(server, SIGTERM), 0);
        for (int n = 0; n < 500 && kill(server, 0) == 0; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(c.call(s), 0) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    }
}

// Sessions that make the first LONG and LONG RAW columns of a schema at the same moment all
// succeed: the domains behind those columns are made by whichever session comes first.
TEST_P(DbTest, LongColumnsMadeAtOnceBySeveralSessionsAllSucceed) {
    if (GetParam() == Kind::sqlite) return;
    constexpr int kSessions = 8;
    for (int round = 0; round < 6; ++round) {
        const std::string schema = "longs_" + std::to_string(round);
        {
            Session owner;
            ASSERT_EQ(owner.logon(connect()), 0) << owner.error();
            owner.exec("CREATE SCHEMA " + schema);
        }
        std::array<Session, kSessions> sessions;
        for (Session &s : sessions) {
            ASSERT_EQ(s.logon(connect()), 0) << s.error();
            s.exec("SET search_path TO " + schema);
        }
        std::array<int, kSessions> results{};
        std::array<std::string, kSessions> errors;
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kSessions; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < kSessions) std::this_thread::yield();
                results[i] = sessions[i].run("CREATE TABLE t" + std::to_string(i) + " (a LONG, b LONG RAW)");
                if (results[i] != 0) errors[i] = sessions[i].error();
            });
        for (std::thread &t : threads) t.join();
        for (int i = 0; i < kSessions; ++i) EXPECT_EQ(results[i], 0) << schema << " session " << i << ": " << errors[i];
    }
}

TEST_P(DbTest, BadConnectStringsAndDatabasesAreRefusedClearly) {
    struct Case { std::string text; int code; const char *says; };
    const Case cases[] = {
        {"scott/tiger@oracle:prod", UPI_BAD_CONNECT, "unknown database kind"},
        {"scott/tiger", UPI_BAD_CONNECT, "names no database"},
        {"/tiger@x.db", UPI_BAD_CONNECT, "names no user"},
        {"scott/tiger@sqlite:", UPI_BAD_CONNECT, "empty database"},
        {"scott/tiger@sqlite:/no/such/dir/x.db", UPI_BAD_CONNECT, "cannot open"},
        {"scott/secretpw@pg:host=/nonexistent port=1 connect_timeout=2", 12541, ""},
        {std::string(2000, 'u') + "@x.db", UPI_TOO_LONG, "longer than"},
    };
    for (const Case &c : cases) {
        upi_logon_area lda{};
        EXPECT_EQ(upilon(&lda, c.text.c_str(), -1, nullptr, 0, 0), c.code) << c.text;
        char buf[512];
        upigem(&lda, buf, sizeof buf);
        EXPECT_NE(std::strstr(buf, c.says), nullptr) << buf;
        EXPECT_EQ(std::strstr(buf, "secretpw"), nullptr) << buf;
        EXPECT_EQ(upilgn(&lda), 0);
    }
    // A temporary logon area explains a given code.
    upi_logon_area tla;
    upitla(&tla);
    tla.return_code = 1403;
    char buf[128];
    EXPECT_GT(upigem(&tla, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "ZQN-01403: no more rows");
    EXPECT_EQ(upiera(&tla), &tla);
}

// Nulls sort after every value in ascending order and before them in descending order on
// both databases, as the server's own client prints them; NULLS FIRST/LAST stay as written.
TEST_P(DbTest, RowsAndTheirOrderAreTheSameOnBothDatabases) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE items (k NUMBER(10), v VARCHAR2(10), grp NUMBER(10))");
    s.exec("INSERT INTO items VALUES (1, 'b', 1)");
    s.exec("INSERT INTO items VALUES (2, NULL, NULL)");
    s.exec("INSERT INTO items VALUES (3, 'a', 2)");
    s.exec("INSERT INTO items VALUES (4, NULL, 1)");
    s.exec("INSERT INTO items VALUES (5, 'c', NULL)");
    s.exec("CREATE TABLE masters (id NUMBER(10), name VARCHAR2(10))");
    s.exec("CREATE TABLE details (master_id NUMBER(10), qty NUMBER(10))");
    s.exec("INSERT INTO masters VALUES (1, 'm1')");
    s.exec("INSERT INTO masters VALUES (2, 'm2')");
    s.exec("INSERT INTO masters VALUES (3, NULL)");
    s.exec("INSERT INTO details VALUES (1, 10)");
    s.exec("INSERT INTO details VALUES (1, NULL)");
    s.exec("INSERT INTO details VALUES (2, 5)");
    s.exec("INSERT INTO details VALUES (3, NULL)");
    s.exec("INSERT INTO details VALUES (3, 7)");
    // A column its table declares NOT NULL has no null to place, unless a join or a view of
    // one gives it nulls of its own.
    s.exec("CREATE TABLE labels (item NUMBER(10) NOT NULL, label VARCHAR2(10) NOT NULL)");
    s.exec("INSERT INTO labels VALUES (3, 'x')");
    s.exec("INSERT INTO labels VALUES (1, 'y')");
    s.exec("INSERT INTO labels VALUES (5, 'w')");
    s.exec("CREATE VIEW labelled AS SELECT i.k, l.label FROM items i LEFT JOIN labels l ON l.item = i.k");
    ASSERT_EQ(upicom(&s.lda), 0);
    struct Case { const char *sql; const char *rows; };
    const Case cases[] = {
        {"SELECT k, v FROM items ORDER BY v, k", "3|a 1|b 5|c 2|<null> 4|<null>"},
        {"SELECT k, v FROM items ORDER BY v DESC, k DESC", "4|<null> 2|<null> 5|c 1|b 3|a"},
        {"SELECT k FROM items ORDER BY v NULLS FIRST, k", "2 4 3 1 5"},
        {"SELECT k FROM items ORDER BY v DESC NULLS LAST, k", "5 1 3 2 4"},
        {"SELECT DISTINCT grp FROM items ORDER BY grp", "1 2 <null>"},
        {"SELECT DISTINCT grp FROM items ORDER BY 1 DESC", "<null> 2 1"},
        {"SELECT grp, COUNT(*), MAX(v) FROM items GROUP BY grp ORDER BY grp", "1|2|b 2|1|a <null>|2|c"},
        {"SELECT k FROM items WHERE k IN (SELECT k FROM items ORDER BY v DESC LIMIT 2) ORDER BY k", "2 4"},
        {"SELECT k, ROW_NUMBER() OVER (ORDER BY grp DESC, k) FROM items ORDER BY k", "1|4 2|1 3|3 4|5 5|2"},
        {"SELECT m.name, d.qty FROM masters m, details d WHERE d.master_id = m.id ORDER BY m.name, d.qty DESC",
         "m1|<null> m1|10 m2|5 <null>|<null> <null>|7"},
        {"SELECT label, item FROM labels WHERE item > 0 ORDER BY 1", "w|5 x|3 y|1"},
        {"SELECT l.item FROM labels l ORDER BY 1 DESC", "5 3 1"},
        {"SELECT i.k, l.label FROM items i LEFT JOIN labels l ON l.item = i.k ORDER BY 2, 1",
         "5|w 3|x 1|y 2|<null> 4|<null>"},
        {"SELECT label FROM labelled ORDER BY 1", "w x y <null> <null>"},
        {"SELECT label FROM labelled ORDER BY 1 DESC", "<null> <null> y x w"},
    };
    std::string psql_base;
    if (GetParam() == Kind::postgres) psql_base = "psql -X -q -At -F '|' -P null='<null>' -d '" + base_ + " dbname=" + pgdb_ + "' -c ";
    for (const Case &c : cases) {
        std::string got;
        for (const auto &row : s.rows(c.sql)) {
            if (!got.empty()) got += ' ';
            for (size_t i = 0; i < row.size(); ++i) got += (i ? "|" : "") + row[i];
        }
        EXPECT_EQ(got, c.rows) << c.sql;
        if (GetParam() != Kind::postgres) continue;
        int status = 0;
        std::string printed = run_command(psql_base + "\"" + c.sql + "\"", &status);
        ASSERT_EQ(status, 0) << c.sql;
        for (char &ch : printed) if (ch == '\n') ch = ' ';
        while (!printed.empty() && printed.back() == ' ') printed.pop_back();
        EXPECT_EQ(printed, c.rows) << "psql: " << c.sql;
    }
}

// Unsigned 4-byte values keep their whole range in an INTEGER column and a NUMBER(10), bound
// one at a time and as an array, fetched as unsigned and as text.
TEST_P(DbTest, UnsignedFourByteValuesRoundTripWhole) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE wide (k INTEGER, i INTEGER, n NUMBER(10))");
    const uint32_t values[] = {0u, 2147483647u, 2147483648u, 4294967295u};
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO wide VALUES (:k, :i, :n)", -1), 0) << s.error();
    for (int k = 0; k < 2; ++k) {
        int32_t key = k;
        ASSERT_EQ(upibrv(&s.lda, s.cursor, ":k", -1, &key, 4, UPI_INTEGER), 0);
        ASSERT_EQ(upibrv(&s.lda, s.cursor, ":i", -1, &values[k], 4, UPI_UNSIGNED), 0);
        ASSERT_EQ(upibrv(&s.lda, s.cursor, ":n", -1, &values[k], 4, UPI_UNSIGNED), 0);
        ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << values[k] << ": " << s.error();
    }
    int32_t keys[2] = {2, 3};
    upi_column_descriptor cols[3] = {{keys, 4, UPI_INTEGER, nullptr, nullptr, nullptr},
                                     {const_cast<uint32_t *>(&values[2]), 4, UPI_UNSIGNED, nullptr, nullptr, nullptr},
                                     {const_cast<uint32_t *>(&values[2]), 4, UPI_UNSIGNED, nullptr, nullptr, nullptr}};
    ASSERT_EQ(upiab1(&s.lda, s.cursor, 3, cols), 0);
    ASSERT_EQ(upiexn(&s.lda, s.cursor, 2, 0), 0) << s.error();
    ASSERT_EQ(upicom(&s.lda), 0);

    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT i, n FROM wide ORDER BY k", -1), 0) << s.error();
    uint32_t i_out[4] = {}, n_out[4] = {};
    upi_column_descriptor out[2] = {{i_out, 4, UPI_UNSIGNED, nullptr, nullptr, nullptr},
                                    {n_out, 4, UPI_UNSIGNED, nullptr, nullptr, nullptr}};
    ASSERT_EQ(upiad1(&s.lda, s.cursor, 2, out), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    ASSERT_EQ(upifcn(&s.lda, s.cursor, 4), 0) << s.error();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(i_out[k], values[k]);
        EXPECT_EQ(n_out[k], values[k]);
    }
    auto rows = s.rows("SELECT i, n FROM wide ORDER BY k");
    ASSERT_EQ(rows.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rows[k][0], std::to_string(values[k]));
        EXPECT_EQ(rows[k][1], std::to_string(values[k]));
    }
}

// PostgreSQL sends numerics in binary form, base-10000 digits with a weight and a scale: each
// value decoded from it equals the same value read from the server's own text.
TEST_P(DbTest, NumericsInBinaryFormEqualTheServersText) {
    if (GetParam() != Kind::postgres) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const char *values[] = {"0", "1", "-1", "9999", "10000", "10001", "100000000", "0.0001", "0.00012",
                            "12345.6789", "-0.5", "0.000000000000000000000000000001", "20000.00020000",
                            "12345678901234567890123456789012345678", "-98765432109876543210987654321098765.43"};
    for (const char *v : values) {
        const auto rows = s.rows(std::string("SELECT CAST(") + v + " AS NUMERIC), CAST(CAST(" + v +
                                 " AS NUMERIC) AS VARCHAR(60))");
        ASSERT_EQ(rows.size(), 1u) << v;
        unsigned char fetched[22], server[22];
        int fetched_length = 0, server_length = 0;
        ASSERT_EQ(upi::number_from_text(rows[0][0], fetched, &fetched_length), 0) << v << " " << rows[0][0];
        ASSERT_EQ(upi::number_from_text(rows[0][1], server, &server_length), 0) << v << " " << rows[0][1];
        EXPECT_EQ(std::string(reinterpret_cast<char *>(fetched), static_cast<size_t>(fetched_length)),
                  std::string(reinterpret_cast<char *>(server), static_cast<size_t>(server_length)))
            << v << ": " << rows[0][0] << " against " << rows[0][1];
    }
}

// A query without placeholders streams its rows on PostgreSQL. Every type that streams, with
// nulls, extremes and long values, must read as psql prints it (dates in the default form,
// numbers by value, booleans as 1 and 0).
TEST_P(DbTest, StreamedRowsOfEveryTypeEqualWhatPsqlPrints) {
    if (GetParam() != Kind::postgres) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE mix AS SELECT g AS k, CAST(g % 7 - 3 AS SMALLINT) AS sm, CAST(g AS BIGINT) * 3000000001 AS i8, "
           "CASE WHEN g % 5 = 0 THEN NULL ELSE CAST(g AS FLOAT8) / 7 END AS f8, "
           "CAST(CAST(g AS FLOAT8) / 3 AS REAL) AS f4, "
           "CASE WHEN g % 11 = 0 THEN NULL ELSE CAST(g AS NUMERIC) / 8 - 100 END AS n, "
           "CASE WHEN g % 13 = 0 THEN NULL WHEN g % 100 = 1 THEN repeat('long ', 700) || g ELSE 'row ' || g END AS t, "
           "CAST('c' || (g % 10) AS CHAR(4)) AS c, DATE '1999-12-30' + g * 17 AS d, "
           "CASE WHEN g % 3 = 0 THEN NULL ELSE TIMESTAMP '1969-07-20 20:17:40' + g * INTERVAL '9 days 1 second' END AS ts, "
           "g % 2 = 0 AS b FROM generate_series(1, 2500) g");
    // Every kind of column, then only those of fixed width, whose rows without a null are
    // read in one pass: each column's kind tells how it is compared (r: a real, n: a NUMBER).
    const struct {
        const char *ours, *psql, *kinds;
    } selects[] = {
        {"k, sm, i8, f8, f4, n, t, c, d, ts, b",
         "k, sm, i8, f8, f4, n, t, c, to_char(d, 'DD-MON-YY'), to_char(ts, 'DD-MON-YY'), CAST(b AS INT)", "...rrn....."},
        {"k, sm, i8, f8, f4, d, ts, b",
         "k, sm, i8, f8, f4, to_char(d, 'DD-MON-YY'), to_char(ts, 'DD-MON-YY'), CAST(b AS INT)", "...rr..."},
    };
    for (const auto &select : selects) {
    SCOPED_TRACE(select.ours);
    const auto ours = s.rows(std::string("SELECT ") + select.ours + " FROM mix ORDER BY k");
    const std::string theirs = run_command("psql -X -q -A -t -F '|' \"" + base_ + " dbname=" + pgdb_ + "\" -c \"" +
                                           "SELECT " + select.psql + " FROM mix ORDER BY k\"");
    std::vector<std::vector<std::string>> printed;
    size_t at = 0;
    while (at < theirs.size()) {
        size_t end = theirs.find('\n', at);
        std::string line = theirs.substr(at, end - at);
        at = end == std::string::npos ? theirs.size() : end + 1;
        std::vector<std::string> fields;
        size_t f = 0;
        for (size_t bar; (bar = line.find('|', f)) != std::string::npos; f = bar + 1) fields.push_back(line.substr(f, bar - f));
        fields.push_back(line.substr(f));
        printed.push_back(fields);
    }
    ASSERT_EQ(ours.size(), 2500u);
    ASSERT_EQ(printed.size(), ours.size());
    for (size_t r = 0; r < ours.size(); ++r) {
        ASSERT_EQ(printed[r].size(), ours[r].size()) << r;
        ASSERT_EQ(ours[r].size(), std::strlen(select.kinds));
        for (size_t c = 0; c < ours[r].size(); ++c) {
            const std::string &mine = ours[r][c], &server = printed[r][c];
            if (server.empty()) {
                EXPECT_EQ(mine, "<null>") << "row " << r << " column " << c;
            } else if (select.kinds[c] == 'r') {
                // Reals by value: psql prints the shortest text that reads back exactly.
                const double a = std::strtod(mine.c_str(), nullptr), b = std::strtod(server.c_str(), nullptr);
                EXPECT_NEAR(a, b, std::abs(b) * (c == 4 ? 1e-6 : 1e-14)) << "row " << r << ": " << mine << " against " << server;
            } else if (select.kinds[c] == 'n') {
                unsigned char x[22], y[22];
                int xl = 0, yl = 0;
                ASSERT_EQ(upi::number_from_text(mine, x, &xl), 0) << mine;
                ASSERT_EQ(upi::number_from_text(server, y, &yl), 0) << server;
                EXPECT_EQ(std::string(reinterpret_cast<char *>(x), static_cast<size_t>(xl)),
                          std::string(reinterpret_cast<char *>(y), static_cast<size_t>(yl)))
                    << "row " << r << ": " << mine << " against " << server;
            } else {
                EXPECT_EQ(mine, server) << "row " << r << " column " << c;
            }
        }
    }
    }
}

// The rows of a stream go on across a commit and around other statements of the same logon,
// in order and complete; a rollback of the transaction that opened the stream ends them with
// 1002, as it ends a cursor.
TEST_P(DbTest, AStreamGoesOnAcrossCommitsAndOtherStatementsAndEndsAtRollback) {
    if (GetParam() != Kind::postgres) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE seen (k NUMBER(10))");
    s.exec("CREATE TABLE many AS SELECT g AS k FROM generate_series(1, 20000) g");
    int a;
    ASSERT_EQ(upiopn(&s.lda, &a, -1), 0);
    ASSERT_EQ(upiosq(&s.lda, a, "SELECT k FROM many ORDER BY k", -1), 0) << s.error();
    int32_t keys[100];
    ASSERT_EQ(upidfn(&s.lda, a, 1, keys, 4, UPI_INTEGER, nullptr), 0);
    ASSERT_EQ(upiexe(&s.lda, a), 0) << s.error();
    ASSERT_EQ(upifcn(&s.lda, a, 100), 0) << s.error();
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[99], 100);
    s.exec("INSERT INTO seen (k) VALUES (1)");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM seen"), "1");
    int expect = 101, r;
    do {
        r = upifcn(&s.lda, a, 100);
        ASSERT_TRUE(r == 0 || r == UPI_NO_DATA) << s.error();
        for (int k = 0; expect <= s.lda.rows_processed; ++k, ++expect) ASSERT_EQ(keys[k], expect);
    } while (r == 0);
    EXPECT_EQ(s.lda.rows_processed, 20000);

    ASSERT_EQ(upiexe(&s.lda, a), 0) << s.error();
    ASSERT_EQ(upifcn(&s.lda, a, 100), 0) << s.error();
    s.exec("INSERT INTO seen (k) VALUES (2)");
    ASSERT_EQ(upirol(&s.lda), 0) << s.error();
    EXPECT_EQ(upifcn(&s.lda, a, 100), UPI_FETCH_OUT_OF_SEQUENCE);
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM seen"), "1");

    // A stream closed long before its end leaves the logon and its transactions usable.
    ASSERT_EQ(upiosq(&s.lda, a, "SELECT g FROM generate_series(1, 3000000) g", -1), 0) << s.error();
    ASSERT_EQ(upidfn(&s.lda, a, 1, keys, 4, UPI_INTEGER, nullptr), 0);
    ASSERT_EQ(upiexe(&s.lda, a), 0) << s.error();
    ASSERT_EQ(upifch(&s.lda, a), 0) << s.error();
    EXPECT_EQ(keys[0], 1);
    ASSERT_EQ(upicls(&s.lda, a), 0);
    s.exec("INSERT INTO seen (k) VALUES (3)");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    Session other;
    ASSERT_EQ(other.logon(connect()), 0) << other.error();
    EXPECT_EQ(other.one("SELECT COUNT(*) FROM seen"), "2");
    // Texts that end in a line comment or a semicolon read as any other.
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM many -- all of them"), "20000");
    EXPECT_EQ(s.one("SELECT MAX(k) FROM many;  "), "20000");
}

// A stream that fails after some rows delivers those rows, then the failure; the failure
// costs only the query, not the transaction around it. A failure at the first row comes at
// execute.
TEST_P(DbTest, AStreamFailingMidwayDeliversTheRowsBeforeAndKeepsTheTransaction) {
    if (GetParam() != Kind::postgres) return;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE kept (k NUMBER(10))");
    s.exec("INSERT INTO kept (k) VALUES (7)");
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT 100 / (g - 3001) FROM generate_series(1, 5000) g", -1), 0) << s.error();
    int32_t values[100];
    ASSERT_EQ(upidfn(&s.lda, s.cursor, 1, values, 4, UPI_INTEGER, nullptr), 0);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    int r;
    while ((r = upifcn(&s.lda, s.cursor, 100)) == 0) {
    }
    EXPECT_EQ(r, 1476) << s.error();
    EXPECT_EQ(s.lda.rows_processed, 3000);
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT 100 / (g - 1) FROM generate_series(1, 5) g", -1), 0) << s.error();
    EXPECT_EQ(upiexe(&s.lda, s.cursor), 1476);
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    Session other;
    ASSERT_EQ(other.logon(connect()), 0) << other.error();
    EXPECT_EQ(other.one("SELECT COUNT(*) FROM kept"), "1");
}

INSTANTIATE_TEST_SUITE_P(Databases, DbTest, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// Every return code explains itself in its own words: two codes given one value would hand
// the second the first one's text. A code with no text of its own reads as UPI_OTHER.
// An interrupt is delivered at the next call on a logon, to the newest registration only;
// a callback that logs the area off leaves that call answering 3114 on the same area.
struct InterruptProbe {
    int calls = 0;
    upi_logon_area *log_off = nullptr;
};
int32_t count_interrupt(void *data) {
    auto *probe = static_cast<InterruptProbe *>(data);
    ++probe->calls;
    if (probe->log_off) upilof(probe->log_off);
    return 0;
}

TEST_P(DbTest, AnInterruptReachesTheNewestCallbackAtTheNextCall) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    InterruptProbe older, newer;
    const int first = upi_register_interrupt(count_interrupt, &older);
    const int second = upi_register_interrupt(count_interrupt, &newer);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(upi_register_interrupt(nullptr, nullptr), 0);
    upi_raise_interrupt();
    EXPECT_EQ(older.calls + newer.calls, 0);
    s.exec("CREATE TABLE t (n NUMBER)");
    EXPECT_EQ(newer.calls, 1);
    EXPECT_EQ(older.calls, 0);
    s.exec("INSERT INTO t VALUES (1)");
    EXPECT_EQ(newer.calls, 1);
    upi_deregister_interrupt(second);
    upi_raise_interrupt();
    EXPECT_EQ(upicom(&s.lda), 0);
    EXPECT_EQ(older.calls, 1);
    older.log_off = &s.lda;
    upi_raise_interrupt();
    EXPECT_EQ(upicom(&s.lda), UPI_NOT_CONNECTED);
    EXPECT_EQ(older.calls, 2);
    EXPECT_EQ(upilgn(&s.lda), 0);
    upi_deregister_interrupt(first);
}

TEST(ReturnCodes, EachCodeHasItsOwnText) {
    upi_logon_area tla;
    upitla(&tla);
    char buf[256], want[256];
    auto says = [&](int code, const char *text) {
        tla.return_code = code;
        upigem(&tla, buf, sizeof buf);
        std::snprintf(want, sizeof want, "ZQN-%05d: %s", code, text);
        EXPECT_STREQ(buf, want);
    };
#define UPI_CODE(name, value, text) says(name, text);
#include "upi_codes.def"
#undef UPI_CODE
    tla.return_code = 4031;
    upigem(&tla, buf, sizeof buf);
    EXPECT_STREQ(buf, "ZQN-04031: database error");
}

// 1547 on SQLite: a database that may not grow stops an array insert.
TEST(SqliteOnly, FullDatabaseStopsABatchWith1547) {
    TemporaryFolder folder{"upi_full"};
    const std::filesystem::path &dir = folder.path();
    Session s;
    ASSERT_EQ(s.logon("scott/tiger@" + (dir / "full.db").string()), 0) << s.error();
    s.exec("CREATE TABLE big (v VARCHAR2(4000))");
    ASSERT_EQ(upicom(&s.lda), 0);
    s.exec("PRAGMA max_page_count = 8");
    std::vector<char> values(100 * 1000, 'x');
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "INSERT INTO big VALUES (:1)", -1), 0);
    upibna(&s.lda, s.cursor, 1, values.data(), 1000, UPI_VARCHAR2, nullptr, 100, nullptr);
    EXPECT_EQ(upiexn(&s.lda, s.cursor, 100, 0), UPI_EXTENT_FAILED) << s.error();
    EXPECT_GT(s.lda.rows_processed, 0);
    EXPECT_LT(s.lda.rows_processed, 100);
    upilof(&s.lda);
}

// A sequence's increment outside a transaction is a commit of its own that does not wait
// for the disk; the session's own commits still do, and the increment is seen by others.
TEST(SqliteOnly, SequenceIncrementLeavesTheSessionsCommitsWaitingForTheDisk) {
    TemporaryFolder folder{"upi_sync"};
    const std::string connect = "scott/tiger@" + (folder.path() / "sync.db").string();
    Session a, b;
    ASSERT_EQ(a.logon(connect), 0) << a.error();
    ASSERT_EQ(b.logon(connect), 0) << b.error();
    a.exec("CREATE SEQUENCE ids");
    a.exec("CREATE TABLE t (id NUMBER)");
    ASSERT_EQ(upicom(&a.lda), 0);
    const std::string full = "2";
    EXPECT_EQ(a.one("PRAGMA synchronous"), full);
    EXPECT_EQ(a.one("SELECT ids.NEXTVAL FROM dual"), "1");
    EXPECT_EQ(a.one("PRAGMA synchronous"), full);
    EXPECT_EQ(b.one("SELECT ids.NEXTVAL FROM dual"), "2");
    // Inside a transaction the increment waits with the transaction's commit.
    a.exec("INSERT INTO t VALUES (ids.NEXTVAL)");
    EXPECT_EQ(a.one("PRAGMA synchronous"), full);
    ASSERT_EQ(upicom(&a.lda), 0);
    EXPECT_EQ(b.one("SELECT id FROM t"), "3");
    EXPECT_EQ(a.one("PRAGMA synchronous"), full);
}

}  // namespace

// What the object store's schema and dictionary calls need: a view of the database over the
// dictionary views that every later session can read, bound texts that a compound query
// reads again while its rows are fetched, the database's global name and stored source.
TEST_P(DbTest, ViewsOverTheDictionaryAndBoundTextsOfCompoundQueries) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0);
    s.exec("CREATE TABLE t1 (a INTEGER)");
    s.exec("CREATE VIEW dict_view AS SELECT owner o, table_name t FROM all_tab_columns");
    Session later;
    ASSERT_EQ(later.logon(connect()), 0);
    EXPECT_EQ(later.one("SELECT COUNT(*) FROM dict_view WHERE t = 'T1'"), "1");
    later.exec("DROP VIEW dict_view");
    EXPECT_NE(later.run("SELECT COUNT(*) FROM dict_view"), 0);

    int c;
    ASSERT_EQ(upiopn(&later.lda, &c, -1), 0);
    ASSERT_EQ(upiosq(&later.lda, c, "SELECT TABLE_NAME FROM ALL_TAB_COMMENTS WHERE TABLE_NAME = :N", -1), 0);
    std::string name = "T1";
    ASSERT_EQ(upibrv(&later.lda, c, ":N", -1, name.c_str(), 3, UPI_STRING), 0);
    char out[32] = {};
    ASSERT_EQ(upidfn(&later.lda, c, 1, out, sizeof out, UPI_STRING), 0);
    ASSERT_EQ(upiexe(&later.lda, c), 0);
    name = "XX";
    EXPECT_EQ(upifch(&later.lda, c), 0);
    EXPECT_STREQ(out, "T1");
    EXPECT_EQ(upifch(&later.lda, c), UPI_NO_DATA);
    upicls(&later.lda, c);

    std::string global = GetParam() == Kind::sqlite ? "TEST" : pgdb_;
    for (char &ch : global) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(later.one("SELECT GLOBAL_NAME FROM GLOBAL_NAME"), global);
    if (GetParam() == Kind::postgres) {
        later.exec("CREATE FUNCTION twice(x numeric, OUT y numeric) LANGUAGE sql AS $$ SELECT x * 2 $$");
        EXPECT_EQ(later.one("SELECT TEXT FROM ALL_SOURCE WHERE NAME = 'TWICE' AND LINE = 1"),
                  "function twice(x in number, y out number) return number is");
        EXPECT_EQ(later.one("SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME = 'TWICE'"), "FUNCTION");
    } else {
        EXPECT_EQ(later.one("SELECT COUNT(*) FROM ALL_SOURCE"), "0");
    }
}

// The dictionary views are there for the first statement that names one, wherever it comes:
// inside a read-only transaction, inside a transaction that is then rolled back, in a view of
// the file that a session reads before anything else.
TEST_P(DbTest, TheDictionaryIsThereForTheFirstStatementThatNamesIt) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE first_named (n NUMBER)");
    s.exec("CREATE VIEW first_named_columns AS SELECT column_name FROM all_tab_columns WHERE table_name = 'FIRST_NAMED'");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();

    {
        Session reader;
        ASSERT_EQ(reader.logon(connect()), 0) << reader.error();
        EXPECT_EQ(reader.one("SELECT column_name FROM first_named_columns"), "N");

        Session read_only;
        ASSERT_EQ(read_only.logon(connect()), 0) << read_only.error();
        read_only.exec("set transaction read only");
        EXPECT_EQ(read_only.one("SELECT dummy FROM dual"), "X");
        EXPECT_EQ(read_only.run("INSERT INTO first_named VALUES (1)"), 1456) << read_only.error();
        read_only.exec("commit");

        Session undone;
        ASSERT_EQ(undone.logon(connect()), 0) << undone.error();
        undone.exec("INSERT INTO first_named VALUES (1)");
        EXPECT_EQ(undone.one("SELECT COUNT(*) FROM all_tables WHERE table_name = 'FIRST_NAMED'"), "1");
        ASSERT_EQ(upirol(&undone.lda), 0) << undone.error();
        EXPECT_EQ(undone.one("SELECT dummy FROM dual"), "X");
        EXPECT_EQ(undone.one("SELECT column_name FROM first_named_columns"), "N");
        EXPECT_EQ(undone.run("SELECT n FROM no_such_table_here"), UPI_NO_SUCH_TABLE);

        // A session that has asked one view before it makes a sequence sees the sequence there.
        Session sequenced;
        ASSERT_EQ(sequenced.logon(connect()), 0) << sequenced.error();
        EXPECT_EQ(sequenced.one("SELECT COUNT(*) FROM all_objects WHERE object_name = 'FIRST_NAMED_SEQ'"), "0");
        sequenced.exec("CREATE SEQUENCE first_named_seq");
        EXPECT_EQ(sequenced.one("SELECT object_type FROM all_objects WHERE object_name = 'FIRST_NAMED_SEQ'"), "SEQUENCE");
        EXPECT_EQ(sequenced.one("SELECT column_name FROM first_named_columns"), "N");
        sequenced.exec("DROP SEQUENCE first_named_seq");
    }
    s.exec("DROP VIEW first_named_columns");
    s.exec("DROP TABLE first_named");
}

// A table of the file named like a dictionary view is hidden by the view, as it is in every
// session that has the view from its logon.
// A kept logon handed on after a job that named the dictionary: the next job finds DUAL and
// ALL_OBJECTS as a new logon would, with what other logons did to the file in between, and
// may take their names for temporary objects of its own, as on a new logon.
TEST(SqliteOnly, TheNextJobOnAKeptLogonFindsTheDictionaryAsANewLogonDoes) {
    using Rows = std::vector<std::vector<std::string>>;
    TemporaryFolder folder{"upi_kept_dictionary"};
    const std::string connect = "scott/tiger@" + (folder.path() / "kept.db").string();
    Session s, other;
    ASSERT_EQ(s.logon(connect), 0) << s.error();
    ASSERT_EQ(other.logon(connect), 0) << other.error();
    other.exec("CREATE TABLE rows_here (n NUMBER(4))");
    ASSERT_EQ(upicom(&other.lda), 0) << other.error();
    const auto job_ends = [&] {
        ASSERT_EQ(upicom(&s.lda), 0) << s.error();
        ASSERT_EQ(upidss(&s.lda), 0) << s.error();
    };
    const std::string objects = "SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS ORDER BY OBJECT_NAME";
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "X");
    EXPECT_EQ(s.rows(objects), (Rows{{"ROWS_HERE", "TABLE"}}));
    job_ends();
    // Another logon's sequence, made between two jobs, is listed to the next.
    other.exec("CREATE SEQUENCE made_between START WITH 1");
    ASSERT_EQ(upicom(&other.lda), 0) << other.error();
    EXPECT_EQ(s.rows(objects), (Rows{{"MADE_BETWEEN", "SEQUENCE"}, {"ROWS_HERE", "TABLE"}}));
    // A job that puts a view of its own in DUAL's place leaves the next the dictionary's.
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "X");
    s.exec("DROP VIEW dual");
    s.exec("CREATE TEMP VIEW dual AS SELECT 'Y' AS dummy");
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "Y");
    job_ends();
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "X");
    job_ends();
    // Temporary objects named as the views the jobs before used.
    s.exec("CREATE TEMP TABLE dual (dummy VARCHAR2(1))");
    s.exec("INSERT INTO dual VALUES ('Z')");
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "Z");
    s.exec("CREATE TEMP VIEW all_objects AS SELECT 'mine' AS object_name");
    EXPECT_EQ(s.one("SELECT object_name FROM all_objects"), "mine");
    EXPECT_NE(s.run("CREATE TEMP VIEW all_objects AS SELECT 'again' AS object_name"), 0);
    job_ends();
    EXPECT_EQ(s.one("SELECT dummy FROM dual"), "X");
    EXPECT_EQ(s.rows(objects), (Rows{{"MADE_BETWEEN", "SEQUENCE"}, {"ROWS_HERE", "TABLE"}}));
}

// A database file the sqlite3 program makes and changes (it keeps a rollback journal), with
// one table the tests reshape.
struct JournalledFile {
    TemporaryFolder folder{"upi_journalled"};
    std::string file = (folder.path() / "journalled.db").string();
    JournalledFile() { sqlite3("CREATE TABLE reshaped (k INTEGER, v TEXT)"); }
    void sqlite3(const std::string &sql)
    {
        int status = 0;
        run_command("sqlite3 " + file + " \"" + sql + "\"", &status);
        ASSERT_EQ(status, 0) << "sqlite3 shell missing? (scripts/setup installs it)";
    }
};

// A file the sqlite3 program made keeps its rollback journal: a query kept between two jobs
// describes the table as the sqlite3 program made it again between them, and as it stood
// when nothing changed.
TEST(SqliteOnly, AKeptQueryOnAJournalledFileHasTheColumnsTheSqlite3ProgramGaveItsTable) {
    JournalledFile f;
    Session s;
    ASSERT_EQ(s.logon("scott/tiger@" + f.file), 0) << s.error();
    using Names = std::vector<std::string>;
    const auto job = [&] {
        const Names names = described_names(s, "SELECT * FROM reshaped");
        EXPECT_EQ(upicom(&s.lda), 0) << s.error();
        EXPECT_EQ(upidss(&s.lda), 0) << s.error();
        return names;
    };
    EXPECT_EQ(job(), (Names{"K", "V"}));
    EXPECT_EQ(job(), (Names{"K", "V"}));
    f.sqlite3("DROP TABLE reshaped; CREATE TABLE reshaped (w TEXT, k INTEGER, x INTEGER)");
    EXPECT_EQ(job(), (Names{"W", "K", "X"}));
    EXPECT_EQ(job(), (Names{"W", "K", "X"}));
    f.sqlite3("ALTER TABLE reshaped ADD COLUMN y TEXT");
    EXPECT_EQ(job(), (Names{"W", "K", "X", "Y"}));
    int status = 0;
    EXPECT_EQ(run_command("sqlite3 " + f.file + " 'PRAGMA journal_mode'", &status), "delete\n");
}

// A text not parsed before is described as the table stands now on a file the sqlite3
// program made and changes between the session's queries (the session's schema is that of its
// last query until a check brings it up to date); the dictionary's view read before still
// hides a table the program gives its name.
TEST(SqliteOnly, ANewQueryOnAJournalledFileHasTheColumnsTheSqlite3ProgramGaveItsTableSince) {
    JournalledFile f;
    Session s;
    ASSERT_EQ(s.logon("scott/tiger@" + f.file), 0) << s.error();
    using Names = std::vector<std::string>;
    int text = 0;
    const auto numbered = [&](const std::string &sql) { return sql + " /* " + std::to_string(++text) + " */"; };
    const auto columns = [&] { return described_names(s, numbered("SELECT * FROM reshaped").c_str()); };
    const auto listed = [&] { return s.one(numbered("select count(*) from ALL_OBJECTS where OBJECT_NAME = 'RESHAPED'")); };
    EXPECT_EQ(columns(), (Names{"K", "V"}));
    f.sqlite3("DROP TABLE reshaped; CREATE TABLE reshaped (w TEXT, k INTEGER, x INTEGER)");
    EXPECT_EQ(columns(), (Names{"W", "K", "X"}));
    EXPECT_EQ(listed(), "1");
    EXPECT_EQ(listed(), "1");
    f.sqlite3("ALTER TABLE reshaped ADD COLUMN y TEXT");
    EXPECT_EQ(columns(), (Names{"W", "K", "X", "Y"}));
    f.sqlite3("CREATE TABLE all_objects (object_name TEXT)");
    EXPECT_EQ(listed(), "1");
    EXPECT_EQ(columns(), (Names{"W", "K", "X", "Y"}));
}

TEST(SqliteOnly, ATableNamedLikeADictionaryViewIsHiddenByIt) {
    TemporaryFolder folder{"upi_dual"};
    const std::string connect = "scott/tiger@" + (folder.path() / "dual.db").string();
    Session s;
    ASSERT_EQ(s.logon(connect), 0) << s.error();
    s.exec("CREATE TABLE dual (dummy VARCHAR2(1))");
    s.exec("INSERT INTO dual VALUES ('Y')");
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    Session later;
    ASSERT_EQ(later.logon(connect), 0) << later.error();
    EXPECT_EQ(later.one("SELECT dummy FROM dual"), "X");
}

// A query of the dictionary reads its views without making them in the session's temporary
// schema, whatever else it names or says first; a view it read counts as made afterwards: an
// object of the file that another logon gives its name is hidden by it.
TEST(SqliteOnly, AQueryOfTheDictionaryMakesNoTemporaryObject) {
    TemporaryFolder folder{"upi_dictionary_queries"};
    const std::string connect = "scott/tiger@" + (folder.path() / "asked.db").string();
    Session s, other;
    ASSERT_EQ(s.logon(connect), 0) << s.error();
    ASSERT_EQ(other.logon(connect), 0) << other.error();
    other.exec("CREATE TABLE m (n NUMBER(4) PRIMARY KEY)");
    ASSERT_EQ(upicom(&other.lda), 0) << other.error();
    const std::pair<const char *, const char *> asked[] = {
        {"select count(*) from ALL_OBJECTS where OBJECT_NAME in ('M', 'PRODUCT_PROFILE')", "1"},
        {"/* first */ SELECT dummy FROM dual", "X"},
        {"SELECT TABLE_TYPE FROM ALL_TAB_COMMENTS WHERE TABLE_NAME = 'M'", "TABLE"},
        {"SELECT CONSTRAINT_TYPE FROM ALL_CONSTRAINTS WHERE TABLE_NAME = 'M'", "P"},
        {"WITH x(n) AS (SELECT 'M') SELECT o.OBJECT_TYPE FROM ALL_OBJECTS o, x WHERE o.OBJECT_NAME = x.n", "TABLE"},
        {"WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3) "
         "SELECT count(*) FROM k, ALL_USERS", "3"},
        {"WITH dual(dummy) AS (SELECT 'Q') SELECT dummy FROM dual", "Q"},
    };
    for (const auto &[query, answer] : asked) EXPECT_EQ(s.one(query), answer) << query;
    EXPECT_EQ(s.one("SELECT count(*) FROM sqlite_temp_master"), "0");
    other.exec("CREATE TABLE all_tables (x NUMBER(4))");
    ASSERT_EQ(upicom(&other.lda), 0) << other.error();
    EXPECT_EQ(s.one("SELECT TABLE_NAME FROM ALL_TABLES WHERE TABLE_NAME = 'M'"), "M");
    // A query that fails for another reason fails as it did.
    EXPECT_NE(s.run("SELECT nothing_here FROM ALL_VIEWS"), 0);
    EXPECT_NE(s.error().find("nothing_here"), std::string::npos) << s.error();
    // Texts refused whatever the dictionary are refused as a new logon refuses them.
    Session fresh;
    ASSERT_EQ(fresh.logon(connect), 0) << fresh.error();
    for (const char *refused : {"SELECT n FROM no_table_here", "SELECT nothing_here FROM m", "SELECT FROM FROM m",
                                "DELETE FROM no_table_here"}) {
        const int code = fresh.run(refused);
        EXPECT_NE(code, 0) << refused;
        EXPECT_EQ(s.run(refused), code) << refused;
        EXPECT_EQ(s.error(), fresh.error()) << refused;
    }
}

// A logon that asks for an existing database refuses a SQLite file that is not there and
// makes none; an ordinary logon makes it, and then the first logon finds it.
TEST(SqliteOnly, ALogonForAnExistingDatabaseMakesNoFile) {
    TemporaryFolder folder{"upi_existing"};
    const std::string path = (folder.path() / "missing.db").string();
    const std::string connect = "scott/tiger@" + path;
    upi_logon_area lda{};
    EXPECT_EQ(upilon(&lda, connect.c_str(), -1, nullptr, 0, UPI_LOGON_EXISTING), UPI_BAD_CONNECT);
    char buf[512];
    upigem(&lda, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), "ZQN-12154: SQLite database \"" + path + "\" does not exist");
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(upilon(&lda, connect.c_str(), -1, nullptr, 0, 0), 0);
    upilof(&lda);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(upilon(&lda, connect.c_str(), -1, nullptr, 0, UPI_LOGON_EXISTING), 0);
    upilof(&lda);
}

namespace {

// What a reader of the database can see of its state: the file's bytes and the folder's
// names on SQLite (by sha256sum and ls), every object outside the temporary schemas on
// PostgreSQL (by psql).
std::string fingerprint(Kind kind, const std::filesystem::path &dir, const std::string &psql) {
    if (kind == Kind::sqlite) return run_command("cd '" + dir.string() + "' && sha256sum test.db && ls -a");
    return run_command(psql + "\"SELECT (SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE n.nspname NOT LIKE 'pg%temp%'), (SELECT count(*) FROM pg_proc p JOIN pg_namespace n "
                              "ON n.oid = p.pronamespace WHERE n.nspname NOT LIKE 'pg%temp%'), (SELECT count(*) FROM "
                              "pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname NOT LIKE 'pg%temp%'), "
                              "(SELECT count(*) FROM pg_namespace WHERE nspname NOT LIKE 'pg%temp%')\"");
}

}  // namespace

// A session that reads, names the dictionary and the interface's functions, locks and rolls
// back leaves the user's database exactly as it was: the same bytes and journal mode of a
// SQLite file, no new object in PostgreSQL's catalogue.
TEST_P(DbTest, ReadingSessionsLeaveTheDatabaseAsItWas) {
    const std::string file = (dir_ / "test.db").string();
    const std::string psql = GetParam() == Kind::postgres
                                 ? "psql -X -q -At -F '|' -d '" + base_ + " dbname=" + pgdb_ + "' -c "
                                 : std::string();
    const std::string make = "CREATE TABLE dept (id INTEGER PRIMARY KEY, name VARCHAR(20)); "
                             "INSERT INTO dept VALUES (10, 'Sales'), (20, 'Research');";
    int status = -1;
    run_command(GetParam() == Kind::sqlite ? "sqlite3 '" + file + "' \"" + make + "\"" : psql + "\"" + make + "\"", &status);
    ASSERT_EQ(status, 0);
    const std::string before = fingerprint(GetParam(), dir_, psql);
    ASSERT_FALSE(before.empty());
    for (int round = 0; round < 2; ++round) {
        Session s;
        ASSERT_EQ(s.logon(connect()), 0) << s.error();
        EXPECT_EQ(s.one("SELECT COUNT(*) FROM all_tables WHERE table_name = 'DEPT'"), "1");
        EXPECT_EQ(s.one("SELECT object_type FROM all_objects WHERE object_name = 'DEPT'"), "TABLE");
        EXPECT_EQ(s.one("SELECT TO_CHAR(id) FROM dept WHERE name = 'Research'"), "20");
        EXPECT_EQ(s.one("SELECT TO_CHAR(TO_DATE('2024-03-05', 'YYYY-MM-DD'), 'DD.MM.YYYY') FROM sys.dual"), "05.03.2024");
        EXPECT_EQ(s.one("SELECT TO_NUMBER('12.50') + 1 FROM dual"), "13.5");
        s.exec("LOCK TABLE dept IN EXCLUSIVE MODE");
        EXPECT_EQ(s.one("SELECT COUNT(*) FROM all_tab_columns WHERE table_name = 'DEPT'"), "2");
        ASSERT_EQ(upirol(&s.lda), 0) << s.error();
        EXPECT_EQ(s.one("SELECT dummy FROM dual"), "X");
    }
    EXPECT_EQ(fingerprint(GetParam(), dir_, psql), before);
    if (GetParam() == Kind::sqlite) {
        EXPECT_EQ(run_command("sqlite3 '" + file + "' 'PRAGMA journal_mode' '.tables'"), "delete\ndept\n");
    }
}

// A role that may only read the tables (no right to make anything in any schema) runs
// queries over the dictionary and the interface's functions on a database that no other
// session of the interface has touched; its writes are refused by the server.
TEST(PostgresOnly, ARoleThatMayOnlySelectReadsAFreshDatabase) {
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string base = pg;
    const std::string suffix = std::to_string(getpid());
    PostgresObjects made(base);
    const std::string db = made.database("upi_fresh_" + suffix), role = made.role("upi_reader_" + suffix);
    auto psql = [&](const std::string &database, const std::string &sql) {
        int status = -1;
        std::string out = run_command("psql -X -q -At -v ON_ERROR_STOP=1 -d '" + base + (database.empty() ? "" : " dbname=" + database) +
                                      "' -c \"" + sql + "\"", &status);
        EXPECT_EQ(status, 0) << sql;
        return out;
    };
    psql("", "CREATE DATABASE " + db);
    psql("", "CREATE ROLE " + role + " LOGIN");
    psql(db, "REVOKE CREATE ON SCHEMA public FROM PUBLIC; CREATE TABLE emp (id INTEGER, sal NUMERIC(7,2)); "
             "INSERT INTO emp VALUES (1, 800), (2, 1250.5); GRANT SELECT ON emp TO " + role);
    {
        Session s;
        ASSERT_EQ(s.logon(role + "@pg:" + base + " dbname=" + db), 0) << s.error();
        EXPECT_EQ(s.one("SELECT TO_CHAR(SUM(sal)) FROM emp"), "2050.5");
        EXPECT_EQ(s.one("SELECT column_name FROM all_tab_columns WHERE table_name = 'EMP' AND column_id = 2"), "SAL");
        EXPECT_EQ(s.one("SELECT global_name FROM global_name"), "UPI_FRESH_" + suffix);
        EXPECT_EQ(s.run("INSERT INTO emp VALUES (3, 1)"), 1031) << s.error();
        EXPECT_NE(s.error().find("permission denied for table emp"), std::string::npos) << s.error();
        EXPECT_EQ(s.one("SELECT COUNT(*) FROM emp"), "2");
    }
}

// What a definition names of the interface's own stays there for every later session: a view
// over the dictionary, a stored function calling TO_DATE; a table may have columns named like
// the dictionary's views.
TEST_P(DbTest, DefinitionsKeepWhatTheyReadOfTheInterfaceForEverySession) {
    {
        Session s;
        ASSERT_EQ(s.logon(connect()), 0) << s.error();
        s.exec("CREATE TABLE named_like (dual NUMBER, global_name VARCHAR2(20), all_tables NUMBER)");
        s.exec("INSERT INTO named_like VALUES (1, 'x', 2)");
        s.exec("CREATE VIEW tables_and_x AS SELECT t.table_name, d.dummy FROM all_tables t, dual d");
        if (GetParam() == Kind::postgres)
            s.exec("CREATE FUNCTION day_of(d text) RETURNS timestamp LANGUAGE sql AS $$ SELECT TO_DATE(d, 'YYYY-MM-DD') $$");
        ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    }
    Session later;
    ASSERT_EQ(later.logon(connect()), 0) << later.error();
    EXPECT_EQ(later.one("SELECT dummy FROM tables_and_x WHERE table_name = 'NAMED_LIKE'"), "X");
    EXPECT_EQ(later.one("SELECT global_name || dual || all_tables FROM named_like"), "x12");
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(later.one("SELECT TO_CHAR(day_of('2024-02-29'), 'DD.MM.YYYY')"), "29.02.2024");
    }
}

// The server kind's DROP TRIGGER names the trigger alone, its CREATE OR REPLACE of a stored
// routine repeats the routine's first ALL_SOURCE line before the new body, and its trigger
// definition holds the body itself: PostgreSQL gets its own statements for all three
// (SQLite's DROP TRIGGER is already of that form).
TEST_P(DbTest, TriggerDropsDefinitionsAndRoutineBodiesInTheServerKindsFormRunOnPostgres) {
    if (GetParam() != Kind::postgres) GTEST_SKIP() << "SQLite keeps no stored routines";
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("CREATE TABLE w (k integer)");
    s.exec("CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
    s.exec("CREATE TRIGGER w_bi BEFORE INSERT ON w FOR EACH ROW EXECUTE FUNCTION keep_row()");
    s.exec("CREATE FUNCTION add_one(n integer) RETURNS integer LANGUAGE plpgsql AS $$\nBEGIN\n  RETURN n + 1;\nEND;\n$$");
    const std::string result = s.one("SELECT pg_get_function_result(oid) FROM pg_proc WHERE proname = 'add_one'");
    s.exec("drop trigger " + user() + ".W_BI");
    EXPECT_EQ(s.one("SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal"), "0");
    EXPECT_NE(s.run("drop trigger NO_SUCH"), 0);  // no trigger of that name: the server says so
    s.exec("create or replace \nfunction add_one(n in number)\n\nBEGIN\n  RETURN n + 2;\nEND;\n");
    EXPECT_EQ(s.one("SELECT add_one(40)"), "42");
    EXPECT_EQ(s.one("SELECT prosrc FROM pg_proc WHERE proname = 'add_one'"), "\nBEGIN\n  RETURN n + 2;\nEND;\n");
    EXPECT_EQ(s.one("SELECT pg_get_function_result(oid) FROM pg_proc WHERE proname = 'add_one'"), result);

    // A routine the server does not have yet, in the server kind's words: a PL/pgSQL routine.
    s.exec("create or replace \nfunction twice(n in number) return number is\n  k number := 2;\nbegin\n"
           "  return n * k;\nend twice;");
    EXPECT_EQ(s.one("SELECT twice(21)"), "42");
    s.exec("create or replace \nprocedure note_it is\nbegin\n  null;\nend;");
    EXPECT_EQ(s.one("SELECT count(*) FROM pg_proc WHERE proname = 'note_it' AND prokind = 'p'"), "1");
    // Stored back in the listing form (no parameters, no parentheses), it keeps its heading.
    s.exec("create or replace \nprocedure note_it\nBEGIN\n  NULL;\nEND");
    EXPECT_EQ(s.one("SELECT prosrc FROM pg_proc WHERE proname = 'note_it'"), "BEGIN\n  NULL;\nEND");

    // PostgreSQL's own forms pass as they are.
    s.exec("CREATE OR REPLACE FUNCTION add_one(n integer)\nRETURNS integer LANGUAGE sql AS 'SELECT n + 3'");
    EXPECT_EQ(s.one("SELECT add_one(40)"), "43");
    s.exec("CREATE OR REPLACE PROCEDURE note_it() AS $$ BEGIN END $$ LANGUAGE plpgsql");
    EXPECT_EQ(s.one("SELECT prosrc FROM pg_proc WHERE proname = 'note_it'"), " BEGIN END ");

    // A trigger defined in the server kind's words: its body becomes the trigger's function.
    s.exec("CREATE OR REPLACE TRIGGER W_BI BEFORE INSERT OR UPDATE OF K ON " + user() +
           ".W REFERENCING NEW AS NEW OLD AS OLD FOR EACH ROW WHEN (NEW.K > 0)  "
           "BEGIN\n  NEW.K := NEW.K + 1;\n  RETURN NEW;\nEND;\n");
    s.exec("INSERT INTO w VALUES (1)");
    s.exec("INSERT INTO w VALUES (-5)");
    EXPECT_EQ(s.one("SELECT string_agg(k::text, ',' ORDER BY k) FROM w"), "-5,2");
    EXPECT_EQ(s.one("SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname = 'w_bi'"),
              "CREATE TRIGGER w_bi BEFORE INSERT OR UPDATE OF k ON public.w FOR EACH ROW WHEN ((new.k > 0)) "
              "EXECUTE FUNCTION w_bi_body()");
    // Defined again, the trigger keeps its function and takes the new body and events.
    s.exec("CREATE OR REPLACE TRIGGER W_BI AFTER DELETE ON " + user() + ".W  BEGIN\n  RETURN NULL;\nEND;\n");
    EXPECT_EQ(s.one("SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname = 'w_bi'"),
              "CREATE TRIGGER w_bi AFTER DELETE ON public.w FOR EACH STATEMENT EXECUTE FUNCTION w_bi_body()");
    EXPECT_EQ(s.one("SELECT prosrc FROM pg_proc WHERE proname = 'w_bi_body'"), "BEGIN\n  RETURN NULL;\nEND;");
    s.exec("CREATE OR REPLACE TRIGGER w_bi BEFORE INSERT ON w FOR EACH ROW EXECUTE FUNCTION keep_row()");
    EXPECT_EQ(s.one("SELECT p.proname FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid WHERE t.tgname = 'w_bi'"),
              "keep_row");
}

// A SQL-language function is listed with its statements in PostgreSQL's own block, BEGIN ATOMIC
// ... END, whatever form the server keeps; the listing sent back unchanged, or with a statement
// edited, keeps the function's language and form (psql's \sf), and the function computes.
TEST_P(DbTest, SqlLanguageFunctionsAreListedAsABlockAndStoredBackInTheirOwnForm) {
    if (GetParam() != Kind::postgres) GTEST_SKIP() << "SQLite keeps no stored routines";
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const std::string psql = "psql -X -q -At -d '" + base_ + " dbname=" + pgdb_ + "' -c ";
    struct Case {
        const char *made;        // as the person made it in psql
        const char *listed;      // the body ALL_SOURCE gives after the heading
        const char *edited;      // the body stored back edited
        const char *sf;          // what \sf then shows of the body
        const char *call;        // the function's result for 40
    } cases[] = {
        {"AS 'select x+1'", "BEGIN ATOMIC\nselect x+1;\nEND;", "BEGIN ATOMIC\nselect x+2;\nEND;",
         "AS $function$select x+2;$function$", "42"},
        {"AS \\$\\$\n  SELECT x + 1;\n\\$\\$", "BEGIN ATOMIC\n  SELECT x + 1;\nEND;", "BEGIN ATOMIC\n  SELECT x + 2;\nEND;",
         "AS $function$  SELECT x + 2;$function$", "42"},
        {"BEGIN ATOMIC SELECT x + 1; END", "BEGIN ATOMIC\n SELECT (x + 1);\nEND;", "BEGIN ATOMIC\n SELECT x * 2;\nEND;",
         "BEGIN ATOMIC\n SELECT (x * 2);\nEND", "80"},
        {"RETURN x + 1", "BEGIN ATOMIC\nRETURN (x + 1);\nEND;", "begin atomic\n  return x - 1;\nend;",
         "RETURN (x - 1)", "39"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.made);
        int made = -1;
        run_command(psql + "\"DROP FUNCTION IF EXISTS add_one; CREATE FUNCTION add_one(x integer) RETURNS integer "
                    "LANGUAGE sql " + c.made + "\" 2>&1", &made);
        ASSERT_EQ(made, 0);
        std::string listing;
        for (const auto &row : s.rows("SELECT TEXT FROM ALL_SOURCE WHERE NAME = 'ADD_ONE' ORDER BY LINE"))
            listing += (listing.empty() ? "" : "\n") + row[0];
        const std::string heading = "function add_one(x in number) return number is";
        EXPECT_EQ(listing, heading + "\n" + c.listed);
        EXPECT_EQ(s.run("create or replace \n" + listing + "\n"), 0) << s.error();
        EXPECT_EQ(s.one("SELECT add_one(40)"), "41");
        std::string again;
        for (const auto &row : s.rows("SELECT TEXT FROM ALL_SOURCE WHERE NAME = 'ADD_ONE' ORDER BY LINE"))
            again += (again.empty() ? "" : "\n") + row[0];
        EXPECT_EQ(again, listing);
        EXPECT_EQ(s.run("create or replace \n" + heading + "\n" + c.edited + "\n"), 0) << s.error();
        ASSERT_EQ(upicom(&s.lda), 0) << s.error();
        const std::string sf = run_command(psql + "'\\sf add_one'");
        EXPECT_NE(sf.find(" LANGUAGE sql\n"), std::string::npos) << sf;
        EXPECT_NE(sf.find(c.sf), std::string::npos) << sf;
        EXPECT_EQ(run_command(psql + "'SELECT add_one(40)'"), std::string(c.call) + "\n");
    }
}

// The dictionary gives a trigger's body as the server kind keeps it, a block closed by ";", and
// its WHEN condition; on SQLite a definition in the server kind's words replaces the trigger of
// that name, and one SQLite cannot hold is refused with the old trigger kept.
TEST_P(DbTest, TriggerBodiesAndConditionsGoBackAsTheDictionaryGivesThem) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const bool pg = GetParam() == Kind::postgres;
    s.exec("CREATE TABLE w (k integer)");
    if (pg) {
        s.exec("CREATE FUNCTION bump() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN NEW.k := NEW.k + 1; RETURN NEW; END$$");
        s.exec("CREATE TRIGGER w_bi BEFORE INSERT ON w FOR EACH ROW WHEN (NEW.k > 0) EXECUTE FUNCTION bump()");
    } else {
        s.exec("CREATE TRIGGER w_bi BEFORE INSERT ON w FOR EACH ROW WHEN NEW.k > 0 BEGIN SELECT 1; END");
    }
    const std::string body = s.one("SELECT TRIGGER_BODY FROM ALL_TRIGGERS WHERE TRIGGER_NAME = 'W_BI'");
    EXPECT_EQ(body, pg ? "BEGIN NEW.k := NEW.k + 1; RETURN NEW; END;" : "BEGIN SELECT 1; END;");
    const std::string when = s.one("SELECT WHEN_CLAUSE FROM ALL_TRIGGERS WHERE TRIGGER_NAME = 'W_BI'");
    EXPECT_EQ(when, pg ? "(new.k > 0)" : "NEW.k > 0");
    if (pg)
        return;
    // What the trigger editor sends, with the body changed: the trigger is replaced, its
    // condition kept.
    s.exec("CREATE OR REPLACE TRIGGER W_BI BEFORE INSERT ON " + user() +
           ".W REFERENCING NEW AS NEW OLD AS OLD FOR EACH ROW WHEN (" + when +
           ")  BEGIN INSERT INTO w VALUES (-NEW.k); END;\n");
    EXPECT_EQ(s.one("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "1");
    s.exec("INSERT INTO w VALUES (3)");
    s.exec("INSERT INTO w VALUES (-7)");
    EXPECT_EQ(s.one("SELECT group_concat(k, ',') FROM (SELECT k FROM w ORDER BY k)"), "-7,-3,3");
    EXPECT_EQ(s.one("SELECT sql FROM sqlite_master WHERE type = 'trigger'"),
              "CREATE TRIGGER \"w_bi\" BEFORE INSERT ON W FOR EACH ROW WHEN (NEW.k > 0) "
              "BEGIN INSERT INTO w VALUES (-NEW.k); END");
    const std::string kept = s.one("SELECT sql FROM sqlite_master WHERE type = 'trigger'");
    // Refused: two events, other correlation names, a body SQLite does not take.
    for (const char *refused : {"CREATE OR REPLACE TRIGGER W_BI BEFORE INSERT OR DELETE ON W BEGIN SELECT 1; END;",
                                "CREATE OR REPLACE TRIGGER W_BI BEFORE INSERT ON W REFERENCING NEW AS N FOR EACH ROW "
                                "BEGIN SELECT N.K; END;",
                                "CREATE OR REPLACE TRIGGER W_BI BEFORE INSERT ON W BEGIN NULL; END;"}) {
        EXPECT_NE(s.run(refused), 0) << refused;
        EXPECT_EQ(s.one("SELECT sql FROM sqlite_master WHERE type = 'trigger'"), kept) << refused;
    }
    // A new name makes a second trigger.
    s.exec("CREATE OR REPLACE TRIGGER w_ad AFTER DELETE ON w BEGIN SELECT 1; END;");
    EXPECT_EQ(s.one("SELECT group_concat(upper(name), ',') FROM (SELECT name FROM sqlite_master "
                    "WHERE type = 'trigger' ORDER BY 1)"),
              "W_AD,W_BI");
}

// Dates and timestamps of a query without placeholders (streamed on PostgreSQL, in binary
// form) reach the DATE define, the string define and a piecewise read as the database's own
// text says: years from 1 to 9999, midnight and the last second of a day.
TEST_P(DbTest, StreamedDatesReachEveryDefineAsTheDatabaseWritesThem) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const bool pg = GetParam() == Kind::postgres;
    s.exec(pg ? "CREATE TABLE stamps (k INT, ts TIMESTAMP(0), d DATE)" : "CREATE TABLE stamps (k INT, ts DATE, d DATE)");
    const char *stamps[] = {"0001-01-01 00:00:00", "1969-07-20 20:17:40", "2000-02-29 23:59:59", "9999-12-31 23:59:59"};
    for (int k = 0; k < 4; ++k)
        s.exec(std::string("INSERT INTO stamps VALUES (") + std::to_string(k) +
               (pg ? ", TIMESTAMP '" : ", '") + stamps[k] + (pg ? "', DATE '" : "', '") +
               std::string(stamps[k], 10) + (pg ? "')" : " 00:00:00')"));
    ASSERT_EQ(upicom(&s.lda), 0) << s.error();
    ASSERT_EQ(upiosq(&s.lda, s.cursor, "SELECT ts, d, ts FROM stamps ORDER BY k", -1), 0);
    unsigned char date[7], day[7];
    char text[40];
    upidfn(&s.lda, s.cursor, 1, date, 7, UPI_DATE);
    upidfn(&s.lda, s.cursor, 2, day, 7, UPI_DATE);
    upidfn(&s.lda, s.cursor, 3, text, sizeof text, UPI_STRING);
    ASSERT_EQ(upiexe(&s.lda, s.cursor), 0) << s.error();
    static const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (const char *stamp : stamps) {
        SCOPED_TRACE(stamp);
        ASSERT_EQ(upifch(&s.lda, s.cursor), 0) << s.error();
        upi::DateTime want, got, got_day;
        ASSERT_TRUE(upi::parse_datetime(stamp, want));
        ASSERT_TRUE(upi::date_from_bytes(date, got));
        ASSERT_TRUE(upi::date_from_bytes(day, got_day));
        EXPECT_EQ(upi::iso_datetime(got), stamp);
        EXPECT_EQ(upi::iso_datetime(got_day), std::string(stamp, 10) + " 00:00:00");
        char default_form[16];
        std::snprintf(default_form, sizeof default_form, "%.2s-%s-%.2s", stamp + 8, kMonths[want.month - 1], stamp + 2);
        EXPECT_STREQ(text, default_form);
        std::string pieces;
        char piece[8];
        int n = 0, offset = 0, r;
        while ((r = upiflg(&s.lda, s.cursor, 1, piece, sizeof piece, UPI_LONG, &n, offset)) == 0) {
            pieces.append(piece, static_cast<size_t>(n));
            offset += n;
        }
        EXPECT_EQ(r, UPI_NO_DATA);
        EXPECT_EQ(pieces, stamp);
    }
    EXPECT_EQ(upifch(&s.lda, s.cursor), UPI_NO_DATA);
    if (pg) {
        // The server's own text of the same rows.
        const std::string theirs = run_command("psql -X -q -A -t \"" + base_ + " dbname=" + pgdb_ +
                                               "\" -c \"SELECT to_char(ts, 'YYYY-MM-DD HH24:MI:SS') FROM stamps ORDER BY k\"");
        EXPECT_EQ(theirs, std::string(stamps[0]) + "\n" + stamps[1] + "\n" + stamps[2] + "\n" + stamps[3] + "\n");
    }
}
