// The client's character set: text bound and text inside a statement reach the table as the
// database's UTF-8, read by sqlite3 or psql; text fetched comes back in the client's set, a
// character the set lacks as one "?" of it, never as the database's bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "db_fixture.h"

namespace {

struct charset_case {
    const char *name;
    const char *setting;      // null: none named
    const char *typed;        // the bytes a program of that set binds and writes into a statement
    const char *stored;       // the table's bytes, in hex, as the outside tools read them
    const char *outside_back; // 'Zoë سلام', written by an outside tool, as the program fetches it
};

// What a shell command prints, without its last line end.
std::string shell(const std::string &command) {
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

const charset_case kCases[] = {
    {"Latin1", "AMERICAN_AMERICA.WE8ISO8859P1", "Caf\xE9", "436166C3A9", "Zo\xEB ????"},
    {"Arabic", "AMERICAN_AMERICA.AR8MSWIN1256", "\xD3\xE1\xC7\xE3", "D8B3D984D8A7D985", "Zo\xEB \xD3\xE1\xC7\xE3"},
    {"Hebrew", ".IW8ISO8859P8", "\xF9\xEC\xE5\xED", "D7A9D79CD795D79D", "Zo? ????"},
    // The language's own set when the setting names none: US7ASCII, which holds no é.
    {"AsciiByDefault", "AMERICAN_AMERICA", "Caf\xE9", "4361663F", "Zo? ????"},
    {"Utf8", "AMERICAN_AMERICA.AL32UTF8", "Caf\xC3\xA9", "436166C3A9", "Zo\xC3\xAB \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
    {"NoneNamed", nullptr, "Caf\xC3\xA9", "436166C3A9", "Zo\xC3\xAB \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
};

struct ClientCharset : DbTest {
    void TearDown() override {
        upi_client_charset(nullptr);
        DbTest::TearDown();
    }
    // A statement run by the database's own tool, its output as the tool prints it.
    std::string outside(const std::string &sql) {
        if (GetParam() == Kind::sqlite) return shell("sqlite3 " + (dir_ / "test.db").string() + " \"" + sql + "\"");
        return shell("psql '" + base_ + " dbname=" + pgdb_ + "' -q -At -v ON_ERROR_STOP=1 -c \"" + sql + "\"");
    }
    std::string hex(const std::string &column, int n) {
        const std::string of = GetParam() == Kind::sqlite ? "hex(" + column + ")"
                                                          : "upper(encode(convert_to(" + column + ", 'UTF8'), 'hex'))";
        return outside("select " + of + " from t where n = " + std::to_string(n));
    }
};

TEST_P(ClientCharset, TextReachesTheTableInUtf8AndComesBackInTheClientsSet) {
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("create table t (n integer, name varchar(40))");
    outside("insert into t values (3, 'Zoë سلام')");
    for (const charset_case &k : kCases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(upi_client_charset(k.setting), 0);
        s.exec("delete from t where n < 3");
        // Bound: the placeholder's text.
        int c;
        ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
        ASSERT_EQ(upiosq(&s.lda, c, "insert into t values (1, :1)", -1, 0, 0), 0) << s.error();
        ASSERT_EQ(upibnd(&s.lda, c, 1, k.typed, -1, UPI_STRING, nullptr), 0) << s.error();
        ASSERT_EQ(upiexe(&s.lda, c), 0) << s.error();
        upicls(&s.lda, c);
        // Written into the statement: a literal.
        s.exec(std::string("insert into t values (2, '") + k.typed + "')");
        s.exec("commit");
        EXPECT_EQ(hex("name", 1), k.stored);
        EXPECT_EQ(hex("name", 2), k.stored);
        // Fetched: the rows the program wrote read back as it wrote them (or as its set has
        // them), the row in UTF-8 from outside in the client's set.
        const auto rows = s.rows("select name from t order by n");
        ASSERT_EQ(rows.size(), 3u);
        const std::string back = std::string(k.stored) == "4361663F" ? "Caf?" : k.typed;
        EXPECT_EQ(rows[0][0], back);
        EXPECT_EQ(rows[1][0], back);
        EXPECT_EQ(rows[2][0], k.outside_back);
        // A literal of the client's set finds the row the outside tool wrote.
        if (std::string(k.outside_back).find('?') == std::string::npos) {
            EXPECT_EQ(s.one(std::string("select n from t where name = '") + k.outside_back + "'"), "3");
        }
    }
}

TEST_P(ClientCharset, ASettingOfAnUnknownSetIsRefusedAndTheSetStays) {
    ASSERT_EQ(upi_client_charset(".WE8ISO8859P1"), 0);
    EXPECT_EQ(upi_client_charset(".NOSUCHSET"), 1);
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("create table t (n integer, name varchar(40))");
    s.exec("insert into t values (1, 'Caf\xE9')");
    s.exec("commit");
    EXPECT_EQ(hex("name", 1), "436166C3A9");
}

TEST_P(ClientCharset, NamesAndMessagesAreInTheClientsSet) {
    ASSERT_EQ(upi_client_charset("AMERICAN_AMERICA.WE8ISO8859P1"), 0);
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    s.exec("create table t (\"Caf\xE9\" integer)");
    // The database's own tool reads the name in UTF-8.
    const std::string listed = GetParam() == Kind::sqlite
                                   ? outside("select hex(name) from pragma_table_info('t')")
                                   : outside("select upper(encode(convert_to(attname, 'UTF8'), 'hex')) from pg_attribute "
                                             "where attrelid = 't'::regclass and attnum > 0");
    EXPECT_EQ(listed, "436166C3A9");
    int c;
    ASSERT_EQ(upiopn(&s.lda, &c, -1), 0);
    ASSERT_EQ(upiosq(&s.lda, c, "select * from t", -1, 0, 0), 0) << s.error();
    char name[32] = {};
    int length = sizeof name;
    ASSERT_EQ(upidsc(&s.lda, c, 1, nullptr, nullptr, name, &length, nullptr, nullptr, nullptr, nullptr), 0) << s.error();
    EXPECT_EQ(std::string(name, static_cast<size_t>(length)), "Caf\xE9");
    upicls(&s.lda, c);
    // The database's message names a table of the statement as the client wrote it.
    EXPECT_NE(s.run("select * from \"Tabl\xE9\""), 0);
    EXPECT_NE(s.error().find("Tabl\xE9"), std::string::npos) << s.error();
    // A parse error's place is told in the client's text: one byte further on in UTF-8.
    auto error_at = [&](const char *setting, const char *text) {
        upi_client_charset(setting);
        EXPECT_NE(s.run(text), 0);
        return static_cast<int>(s.lda.error_position);
    };
    const int in_utf8 = error_at(nullptr, "select 'Caf\xC3\xA9' frm dual where");
    EXPECT_GT(in_utf8, 12);
    EXPECT_EQ(error_at("AMERICAN_AMERICA.WE8ISO8859P1", "select 'Caf\xE9' frm dual where"), in_utf8 - 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, ClientCharset, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
