// The character built-ins' work on plain texts: tables of cases, each checked against its
// expected value and, where PostgreSQL's function means the same, against PostgreSQL
// (strpos, substr, lpad, rpad, ltrim, rtrim, translate, upper, lower, initcap, LIKE).
#include "character_functions.h"

#include "langsupport.h"
#include "postgres_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace qro_builtins;

namespace {

using opt_text = std::optional<std::string_view>;

// Owns one language environment for the length of a test. env points into memory, so an Env is
// used in place: a copy would point at the first one's buffer and end the same environment twice.
// A context is built from pointers to the environment, so the Env has to outlive it; the tests
// keep both in the same scope.
struct Env {
    std::vector<unsigned char> memory;
    ls_env *env = nullptr;
    explicit Env(const char *setting)
    {
        // The size is known only at run time, hence a byte buffer and a cast. The vector must not
        // be resized after this, or env would dangle.
        memory.resize(ls_env_size());
        env = reinterpret_cast<ls_env *>(memory.data());
        // A fatal ASSERT cannot stand in a constructor, because it expands to a return with a
        // value of void type. A failed start is recorded and the test runs on.
        EXPECT_EQ(ls_env_init(env, setting), 0);
    }
    // The destructor's body runs before the members are destroyed, so the buffer still exists
    // while the environment is being ended.
    ~Env() { ls_env_end(env); }
    text_context context() { return context_of(ls_env_default_handle(env), env); }
};

// PostgreSQL's answer, with an empty text taken as NULL as the runtime takes it.
struct Pg {
    // Stays null when there is no connection string or the connection fails. ask() does not test
    // it, so users assert that it is not null first.
    PGconn *conn = nullptr;
    Pg()
    {
        const char *conninfo = test_postgres();
        if (!conninfo)
            return;
        conn = PQconnectdb(conninfo);
        if (PQstatus(conn) != CONNECTION_OK) {
            // PQconnectdb hands back an object even when connecting fails, and that object has to
            // be released. Clearing conn afterwards keeps the destructor from releasing it a
            // second time.
            PQfinish(conn);
            conn = nullptr;
            return;
        }
        // Comes before the next statement so that its "already exists, skipping" notice is not
        // printed on later runs.
        PQclear(PQexec(conn, "SET client_min_messages = warning"));
        // The extension supplies soundex(), which the SOUNDEX cases call.
        PQclear(PQexec(conn, "CREATE EXTENSION IF NOT EXISTS fuzzystrmatch"));
    }
    // PQfinish does nothing when given null, so an unconnected Pg needs no test here.
    ~Pg() { PQfinish(conn); }
    // Runs one query and returns the first column of its first row as text. NULL and the empty
    // text both become nullopt: substr('ABC', 4) gives '' in PostgreSQL and compares equal to the
    // runtime's null. A failed query also returns nullopt, but it has already recorded a test
    // failure by then.
    std::optional<std::string> ask(const std::string &sql, const std::vector<std::string> &params)
    {
        // Holds bare pointers into params, which live until the call returns. Values travel as
        // null-terminated texts, so a parameter cannot contain a zero byte.
        std::vector<const char *> values;
        for (const auto &p : params)
            values.push_back(p.c_str());
        // No parameter types are given, so the server infers them from the query; that is why
        // queries write $2::int where a number is wanted. The final 0 asks for results as text,
        // which is what the comparison needs.
        PGresult *r = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0);
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn);
        std::optional<std::string> out;
        // The status is tested first because a failed result has no row to read. The last
        // condition, the first byte being non-zero, is what turns an empty text into nullopt.
        if (PQresultStatus(r) == PGRES_TUPLES_OK && !PQgetisnull(r, 0, 0) && *PQgetvalue(r, 0, 0))
            out = PQgetvalue(r, 0, 0);
        // PQgetvalue points into the result, so out must have its copy before the result is
        // cleared.
        PQclear(r);
        return out;
    }
};

// Brings numbers into the same optional text form as the other answers, so one table holds them
// all. Zero stays distinct from null: INSTR gives "0" for a text that is not found, and nullopt
// for an empty text.
std::optional<std::string> as_text(integer v)
{
    if (!v)
        return std::nullopt;
    return std::to_string(*v);
}

// Uses the spellings PostgreSQL gives for boolean::text, so the two answers can be compared as
// strings.
std::optional<std::string> as_text(std::optional<bool> v)
{
    if (!v)
        return std::nullopt;
    return std::string(*v ? "true" : "false");
}

// One row of a table. The same expected value serves for the runtime's answer and for
// PostgreSQL's, so a row has a query only where both must agree.
struct Case {
    const char *what;
    // Called later with the context run_cases was given. A function that captures locals by
    // reference needs them alive until then.
    std::function<std::optional<std::string>(const text_context &)> ours;
    // Null also stands for an empty result, since both sides report the two alike.
    std::optional<std::string> expected;
    const char *pg_sql;  // null: PostgreSQL means something else here
    // Bound by position, the first to $1. Left empty when the query has no placeholders or there
    // is no query.
    std::vector<std::string> pg_params;
};

// The expected value for null. It can also be paired with a query that returns '', because ask()
// reports that as nullopt.
const std::optional<std::string> NUL;

// Checks the rows in order over one connection. The runtime and PostgreSQL are each compared with
// the expected value rather than with one another, so a failure tells which of the two departs
// from the table.
void run_cases(const std::vector<Case> &cases, const text_context &c)
{
    Pg pg;
    // A fatal failure returns from this function alone, not from the test. The callers make this
    // call their last statement, so nothing runs on after it.
    ASSERT_NE(pg.conn, nullptr) << "the PostgreSQL test server did not answer";
    for (const Case &k : cases) {
        // Adds the row's name to a failure of either check below. Both are non-fatal, so one bad
        // row does not hide the later ones.
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.ours(c), k.expected);
        if (k.pg_sql) {
            EXPECT_EQ(pg.ask(k.pg_sql, k.pg_params), k.expected) << "PostgreSQL: " << k.pg_sql;
        }
    }
}

} // namespace

TEST(CharacterFunctions, SingleByteCasesAgreeWithPostgres)
{
    // In a single-byte set positions and lengths in bytes and in characters coincide, so these
    // rows test the plain rules without that difference.
    Env e("AMERICAN_AMERICA.US7ASCII");
    // Some rows traced: SS stands at 3 and 6 in MISSISSIPPI, so the second match from 3 is 6, and
    // the second match going backwards from -3 is 3. LPAD to 6 has three places to fill and
    // repeats "*-" into "*-*". RTRIM takes a set of characters, not a suffix: "abcxyxzyy" loses
    // both y's and stops at z. TRANSLATE of "abcd" from "ab" to "x" maps a to x and drops b, which
    // has no partner, giving "xcd".
    std::vector<Case> cases = {
        {"INSTR MISSISSIPPI SS 3 2", [](auto &c) { return as_text(blt_instr(c, "MISSISSIPPI", "SS", 3, 2, false)); }, "6", nullptr, {}},
        {"INSTR MISSISSIPPI SS -1 1", [](auto &c) { return as_text(blt_instr(c, "MISSISSIPPI", "SS", -1, 1, false)); }, "6", nullptr, {}},
        {"INSTR MISSISSIPPI SS -3 2", [](auto &c) { return as_text(blt_instr(c, "MISSISSIPPI", "SS", -3, 2, false)); }, "3", nullptr, {}},
        {"INSTR abc b 2 0", [](auto &c) { return as_text(blt_instr(c, "abc", "b", 2, 0, false)); }, "2", nullptr, {}},
        {"INSTR abc x 1 1", [](auto &c) { return as_text(blt_instr(c, "abc", "x", 1, 1, false)); }, "0",
         "select strpos($1, $2)::text", {"abc", "x"}},
        {"INSTR MISSISSIPPI SS 1 1", [](auto &c) { return as_text(blt_instr(c, "MISSISSIPPI", "SS", 1, 1, false)); }, "3",
         "select strpos($1, $2)::text", {"MISSISSIPPI", "SS"}},
        {"INSTR MISSISSIPPI ISSIP 1 1", [](auto &c) { return as_text(blt_instr(c, "MISSISSIPPI", "ISSIP", 1, 1, false)); }, "5",
         "select strpos($1, $2)::text", {"MISSISSIPPI", "ISSIP"}},
        {"INSTR empty text", [](auto &c) { return as_text(blt_instr(c, "", "a", 1, 1, false)); }, NUL, nullptr, {}},
        {"INSTR NULL position", [](auto &c) { return as_text(blt_instr(c, "abc", "a", std::nullopt, 1, false)); }, NUL, nullptr, {}},
        {"INSTR negative occurrence", [](auto &c) { return as_text(blt_instr(c, "abc", "a", 3, -2, false)); }, "3", nullptr, {}},
        {"INSTR search longer than text", [](auto &c) { return as_text(blt_instr(c, "ab", "abc", -1, 1, false)); }, "0", nullptr, {}},
        {"SUBSTR ABCDEFG 3 4", [](auto &c) { return blt_substr(c, "ABCDEFG", 3, 4); }, "CDEF",
         "select substr($1, 3, 4)", {"ABCDEFG"}},
        {"SUBSTR ABCDEFG -3 2", [](auto &c) { return blt_substr(c, "ABCDEFG", -3, 2); }, "EF", nullptr, {}},
        {"SUBSTR ABCDEFG -7", [](auto &c) { return blt_substr(c, "ABCDEFG", -7, std::nullopt); }, "ABCDEFG", nullptr, {}},
        {"SUBSTR ABCDEFG -8", [](auto &c) { return blt_substr(c, "ABCDEFG", -8, std::nullopt); }, NUL, nullptr, {}},
        {"SUBSTR ABCDEFG 0 2", [](auto &c) { return blt_substr(c, "ABCDEFG", 0, 2); }, "ABCDEFG", nullptr, {}},
        {"SUBSTR ABC 4", [](auto &c) { return blt_substr(c, "ABC", 4, std::nullopt); }, NUL,
         "select substr($1, 4)", {"ABC"}},
        {"SUBSTR ABC 2", [](auto &c) { return blt_substr(c, "ABC", 2, std::nullopt); }, "BC",
         "select substr($1, 2)", {"ABC"}},
        {"SUBSTR ABC 2 0", [](auto &c) { return blt_substr(c, "ABC", 2, 0); }, NUL,
         "select substr($1, 2, 0)", {"ABC"}},
        {"SUBSTR ABC 2 99", [](auto &c) { return blt_substr(c, "ABC", 2, 99); }, "BC",
         "select substr($1, 2, 99)", {"ABC"}},
        {"SUBSTR empty", [](auto &c) { return blt_substr(c, "", 1, 1); }, NUL,
         "select substr($1, 1, 1)", {""}},
        {"LPAD abc 6 *-", [](auto &c) { return blt_pad(c, "abc", 6, "*-", true); }, "*-*abc",
         "select lpad($1, 6, $2)", {"abc", "*-"}},
        {"RPAD abc 6 *-", [](auto &c) { return blt_pad(c, "abc", 6, "*-", false); }, "abc*-*",
         "select rpad($1, 6, $2)", {"abc", "*-"}},
        {"LPAD abcdef 3 *", [](auto &c) { return blt_pad(c, "abcdef", 3, "*", true); }, "abc",
         "select lpad($1, 3, $2)", {"abcdef", "*"}},
        {"RPAD abcdef 3 *", [](auto &c) { return blt_pad(c, "abcdef", 3, "*", false); }, "abc",
         "select rpad($1, 3, $2)", {"abcdef", "*"}},
        {"LPAD abc 0 *", [](auto &c) { return blt_pad(c, "abc", 0, "*", true); }, NUL,
         "select lpad($1, 0, $2)", {"abc", "*"}},
        {"LPAD abc -1 *", [](auto &c) { return blt_pad(c, "abc", -1, "*", true); }, NUL,
         "select lpad($1, -1, $2)", {"abc", "*"}},
        {"LPAD empty pad", [](auto &c) { return blt_pad(c, "abc", 5, "", true); }, NUL, nullptr, {}},
        {"LTRIM xxabc x", [](auto &c) { return blt_trim(c, "xxabc", "x", true); }, "abc",
         "select ltrim($1, $2)", {"xxabc", "x"}},
        {"LTRIM xxx x", [](auto &c) { return blt_trim(c, "xxx", "x", true); }, NUL,
         "select ltrim($1, $2)", {"xxx", "x"}},
        {"RTRIM 'abc  '", [](auto &c) { return blt_trim(c, "abc  ", std::nullopt, false); }, "abc",
         "select rtrim($1)", {"abc  "}},
        {"RTRIM abcxyxzyy xy", [](auto &c) { return blt_trim(c, "abcxyxzyy", "xy", false); }, "abcxyxz",
         "select rtrim($1, $2)", {"abcxyxzyy", "xy"}},
        {"TRANSLATE abcd ab x", [](auto &c) { return blt_translate(c, "abcd", "ab", "x"); }, "xcd",
         "select translate($1, $2, $3)", {"abcd", "ab", "x"}},
        {"TRANSLATE 2KRW229 digits", [](auto &c) { return blt_translate(c, "2KRW229", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "9999999999XXXXXXXXXXXXXXXXXXXXXXXXXX"); }, "9XXX999",
         "select translate($1, $2, $3)", {"2KRW229", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "9999999999XXXXXXXXXXXXXXXXXXXXXXXXXX"}},
        {"TRANSLATE removes", [](auto &c) { return blt_translate(c, "abcabc", "abc", "x"); }, "xx",
         "select translate($1, $2, $3)", {"abcabc", "abc", "x"}},
        {"TRANSLATE repeated from, last wins", [](auto &c) { return blt_translate(c, "aXa", "aa", "yz"); }, "zXz", nullptr, {}},
        {"TRANSLATE removal takes replaced too", [](auto &c) { return blt_translate(c, "ab", "abb", "b"); }, NUL, nullptr, {}},
        {"UPPER", [](auto &c) { return blt_upper(c, "abc Def1"); }, "ABC DEF1", "select upper($1)", {"abc Def1"}},
        {"LOWER", [](auto &c) { return blt_lower(c, "abc Def1"); }, "abc def1", "select lower($1)", {"abc Def1"}},
        {"INITCAP", [](auto &c) { return blt_initcap(c, "hello wORLD-foo 9lives"); }, "Hello World-Foo 9lives",
         "select initcap($1)", {"hello wORLD-foo 9lives"}},
        {"ASCII A", [](auto &c) { return as_text(blt_ascii(c, "A")); }, "65", "select ascii($1)::text", {"A"}},
        {"ASCII empty", [](auto &c) { return as_text(blt_ascii(c, "")); }, NUL, nullptr, {}},
        {"CHR 65", [](auto &c) { return blt_chr(c, 65); }, "A", "select chr(65)", {}},
        {"CHR NULL", [](auto &c) { return blt_chr(c, std::nullopt); }, NUL, nullptr, {}},
        {"LENGTH NULL", [](auto &c) { return as_text(integer(blt_length(c, std::nullopt))); }, "0", nullptr, {}},
        {"LENGTH abc", [](auto &c) { return as_text(integer(blt_length(c, "abc"))); }, "3", "select length($1)::text", {"abc"}},
        {"LIKE a%", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abc", "a%", {}, false, &s)); }, "true",
         "select ($1 like $2 escape '')::text", {"abc", "a%"}},
        {"LIKE _b_", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abc", "_b_", {}, false, &s)); }, "true",
         "select ($1 like $2 escape '')::text", {"abc", "_b_"}},
        {"LIKE A%", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abc", "A%", {}, false, &s)); }, "false",
         "select ($1 like $2 escape '')::text", {"abc", "A%"}},
        {"LIKE %%b%%c", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abxbc", "%%b%%c", {}, false, &s)); }, "true",
         "select ($1 like $2 escape '')::text", {"abxbc", "%%b%%c"}},
        {"LIKE backtracking", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "aaab", "%a_b", {}, false, &s)); }, "true",
         "select ($1 like $2 escape '')::text", {"aaab", "%a_b"}},
        {"LIKE text left over", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abcd", "a%c", {}, false, &s)); }, "false",
         "select ($1 like $2 escape '')::text", {"abcd", "a%c"}},
        {"LIKE a\\%c escape", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "a%c", "a\\%c", "\\", true, &s)); }, "true",
         "select ($1 like $2 escape $3)::text", {"a%c", "a\\%c", "\\"}},
        {"LIKE escaped % is literal", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abc", "a\\%c", "\\", true, &s)); }, "false",
         "select ($1 like $2 escape $3)::text", {"abc", "a\\%c", "\\"}},
        {"LIKE escape at end", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abc", "ab\\", "\\", true, &s)); }, "false", nullptr, {}},
        {"LIKE escape after %", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abc", "ab%\\", "\\", true, &s)); }, "false", nullptr, {}},
        {"SOUNDEX Robert", [](auto &) { return blt_soundex("Robert"); }, "R163", "select soundex($1)", {"Robert"}},
        {"SOUNDEX Tymczak", [](auto &) { return blt_soundex("Tymczak"); }, "T522", "select soundex($1)", {"Tymczak"}},
        {"SOUNDEX Ashcraft", [](auto &) { return blt_soundex("Ashcraft"); }, "A261", nullptr, {}},
        {"SOUNDEX Pfister", [](auto &) { return blt_soundex("Pfister"); }, "P236", "select soundex($1)", {"Pfister"}},
        {"SOUNDEX Lee", [](auto &) { return blt_soundex("Lee"); }, "L000", "select soundex($1)", {"Lee"}},
        {"LIKE empty pattern", [](auto &c) { int32_t s = 0; return as_text(blt_like(c, "abc", "", {}, false, &s)); }, NUL, nullptr, {}},
    };
    // The LIKE queries without an escape say escape '' because PostgreSQL otherwise takes a
    // backslash as the escape. SOUNDEX of Ashcraft is A261: s and c share the code 2 and the h
    // between them does not separate them, so they count once, then r gives 6 and f gives 1.
    run_cases(cases, e.context());
}

TEST(CharacterFunctions, Utf8CasesCountCharactersAndAgreeWithPostgres)
{
    // The same functions now meet characters of more than one byte, so a mix-up of bytes and
    // characters changes the answers.
    Env e("AMERICAN_AMERICA.UTF8");
    text_context c = e.context();
    // Without this the table could run on the byte path, and its failures would look like faults
    // of the single functions.
    ASSERT_FALSE(c.bytewise);
    // The literal is split before e because a hex escape takes as many hex digits as follow, and e
    // is one. The bytes are g, r, two for each of the next two characters, and e: 2 + 4 + 1 = 7.
    const std::string word = "gr\xC3\xBC\xC3\x9F" "e";  // five characters, seven bytes
    // The final e is character 5 but byte 7, which INSTR and INSTRB tell apart. CHR and ASCII use
    // the encoded bytes read as one number, 0xC3BC, where PostgreSQL uses the code point 0xFC;
    // those rows therefore have no query. LPAD to 7 adds two characters, not two bytes. The
    // functions capture word by reference, which holds because the table is used inside this test.
    std::vector<Case> cases = {
        {"LENGTH", [&](auto &c) { return as_text(integer(blt_length(c, word))); }, "5", "select length($1)::text", {word}},
        {"LENGTHB", [&](auto &) { return as_text(integer(blt_lengthb(word))); }, "7", "select octet_length($1)::text", {word}},
        {"INSTR e", [&](auto &c) { return as_text(blt_instr(c, word, "e", 1, 1, false)); }, "5", "select strpos($1, 'e')::text", {word}},
        {"INSTRB e", [&](auto &c) { return as_text(blt_instr(c, word, "e", 1, 1, true)); }, "7", nullptr, {}},
        {"SUBSTR 3 2", [&](auto &c) { return blt_substr(c, word, 3, 2); }, "\xC3\xBC\xC3\x9F", "select substr($1, 3, 2)", {word}},
        {"SUBSTR -2", [&](auto &c) { return blt_substr(c, word, -2, std::nullopt); }, "\xC3\x9F" "e", nullptr, {}},
        {"LPAD 7", [&](auto &c) { return blt_pad(c, word, 7, "\xC3\xA9", true); }, "\xC3\xA9\xC3\xA9" + word,
         "select lpad($1, 7, $2)", {word, "\xC3\xA9"}},
        {"RPAD 3", [&](auto &c) { return blt_pad(c, word, 3, "*", false); }, "gr\xC3\xBC", "select rpad($1, 3, '*')", {word}},
        {"UPPER", [&](auto &c) { return blt_upper(c, word); }, "GR\xC3\x9C\xC3\x9F" "E", nullptr, {}},
        {"ASCII of a two-byte character", [&](auto &c) { return as_text(blt_ascii(c, "\xC3\xBC")); }, std::to_string(0xC3BC), nullptr, {}},
        {"CHR 0xC3BC", [&](auto &c) { return blt_chr(c, 0xC3BC); }, "\xC3\xBC", nullptr, {}},
        {"TRANSLATE by character", [&](auto &c) { return blt_translate(c, word, "\xC3\xBC" "e", "u"); }, "gru\xC3\x9F",
         "select translate($1, $2, 'u')", {word, "\xC3\xBC" "e"}},
        {"LIKE _ matches one character", [&](auto &c) { int32_t s = 0; return as_text(blt_like(c, word, "gr__e", {}, false, &s)); }, "true",
         "select ($1 like 'gr__e' escape '')::text", {word}},
        {"LTRIM by character", [&](auto &c) { return blt_trim(c, "\xC3\xBC\xC3\xBCx", "\xC3\xBC", true); }, "x", nullptr, {}},
    };
    run_cases(cases, c);
}

// These rules are checked against fixed values alone, so this test needs no PostgreSQL connection.
// Failures come back in two parts, a null result and a code in status, and both are checked.
TEST(CharacterFunctions, MultiByteOnlyRules)
{
    Env e("AMERICAN_AMERICA.UTF8");
    text_context c = e.context();
    // Shared by the calls below, so it is set back to zero between groups; otherwise an earlier
    // code could pass for a later one.
    int32_t status = 0;
    // SUBSTRB: a character cut by the range becomes blanks, so the result is n bytes.
    EXPECT_EQ(blt_substrb(c, "a\xC3\xBC" "b", 3, 2, 0, &status), std::optional<std::string>(" b"));
    // The bytes are a = 1, C3 = 2, BC = 3, b = 4. Bytes 3 to 4 above begin with the second half of
    // the character, which becomes a blank; bytes 1 to 2 here end with its first half, which
    // becomes one too.
    EXPECT_EQ(blt_substrb(c, "a\xC3\xBC" "b", 1, 2, 0, &status), std::optional<std::string>("a "));
    // Bytes 2 to 3 hold the character whole, so nothing is replaced.
    EXPECT_EQ(blt_substrb(c, "a\xC3\xBC" "b", 2, 2, 0, &status), std::optional<std::string>("\xC3\xBC"));
    EXPECT_EQ(status, 0);
    // A declared maximum smaller than n times the longest character fails.
    EXPECT_EQ(blt_substrb(c, "abcdef", 1, 3, 10, &status), std::nullopt);
    EXPECT_EQ(status, 6502);
    // A wide character that does not fit leaves one blank.
    EXPECT_EQ(blt_pad(c, "x", 4, "\xE6\xBC\xA2", true), std::optional<std::string>(" \xE6\xBC\xA2x"));
    // The same sum on the right side, where the blank ends the text.
    EXPECT_EQ(blt_pad(c, "x", 4, "\xE6\xBC\xA2", false), std::optional<std::string>("x\xE6\xBC\xA2 "));
    // Full-width forms both ways.
    EXPECT_EQ(blt_multi_byte(c, "A 1"), std::optional<std::string>("\xEF\xBC\xA1\xE3\x80\x80\xEF\xBC\x91"));
    // Reverses the conversion above, including the wide space. The z is already a single byte and
    // passes through unchanged.
    EXPECT_EQ(blt_single_byte(c, "\xEF\xBC\xA1\xE3\x80\x80\xEF\xBC\x91z"), std::optional<std::string>("A 1z"));
    // CONVERT between sets, and unknown names.
    status = 0;
    // The target set comes before the source set. A null source means the context's own set, UTF8
    // here, so C3 BC becomes the single byte FC.
    EXPECT_EQ(blt_convert(c, "\xC3\xBC", "WE8ISO8859P1", std::nullopt, &status), std::optional<std::string>("\xFC"));
    // Names both sets and goes the other way, so the source is not taken from the context.
    EXPECT_EQ(blt_convert(c, "\xFC", "UTF8", "WE8ISO8859P1", &status), std::optional<std::string>("\xC3\xBC"));
    EXPECT_EQ(status, 0);
    // An unknown set gives null with an error code, not the text unconverted.
    EXPECT_EQ(blt_convert(c, "a", "NOSUCHSET", std::nullopt, &status), std::nullopt);
    EXPECT_EQ(status, 6502);
    // Cleared so that the 6502 checked below must come from the next call.
    status = 0;
    // A null target is an error, although a null source has a default.
    EXPECT_EQ(blt_convert(c, "a", std::nullopt, std::nullopt, &status), std::nullopt);
    EXPECT_EQ(status, 6502);
}

// Holds the SUBSTRB limits where a character is one byte, and the rule that an escape is a single
// character.
TEST(CharacterFunctions, ByteSemanticsSubstrbAndEscapeLength)
{
    Env e("AMERICAN_AMERICA.US7ASCII");
    text_context c = e.context();
    int32_t status = 0;
    // A length that runs past the end is cut to the text: five bytes remain from position 3.
    EXPECT_EQ(blt_substrb(c, "ABCDEFG", 3, 10, 0, &status), std::optional<std::string>("CDEFG"));
    // Position 0 gives null in SUBSTRB, without an error.
    EXPECT_EQ(blt_substrb(c, "ABCDEFG", 0, 2, 0, &status), std::nullopt);
    // The text has seven bytes, so 8 is the first position past its end.
    EXPECT_EQ(blt_substrb(c, "ABCDEFG", 8, 2, 0, &status), std::nullopt);
    // The boundary of the declared maximum: 3 characters of one byte need exactly 3, and equality
    // is accepted.
    EXPECT_EQ(blt_substrb(c, "ABCDEFG", 2, 3, 3, &status), std::optional<std::string>("BCD"));
    // Covers the two null results above as well: a range outside the text is an ordinary null and
    // leaves status at zero.
    EXPECT_EQ(status, 0);
    // The literal holds two backslashes. An escape of two characters is an error, so the answer is
    // null with a code and not false, even though text and pattern are equal.
    EXPECT_EQ(blt_like(c, "abc", "abc", "\\\\", true, &status), std::nullopt);
    EXPECT_EQ(status, 6502);
}

TEST(CharacterFunctions, ParameterTexts)
{
    Env e("AMERICAN_AMERICA.US7ASCII");
    // Settings are applied to a copy, which leaves the environment's default handle as it was.
    // They build up in the copy from one call to the next.
    ls_handle copy = *ls_env_default_handle(e.env);
    // The third argument governs which keywords are accepted: 8 admits the date language here,
    // while the same keyword is refused with 1 further down.
    EXPECT_TRUE(apply_parameters(&copy, e.env, 8, "NLS_DATE_LANGUAGE = English"));
    char name[32];
    ls_language_name(&copy, name, sizeof name, e.env);
    // The language was given as "English"; names match without regard to case and are reported in
    // capitals.
    EXPECT_STREQ(name, "ENGLISH");
    // One text may carry several settings, with quoted values.
    EXPECT_TRUE(apply_parameters(&copy, e.env, 22, "NLS_NUMERIC_CHARACTERS = '.,' NLS_CURRENCY = '$'"));
    EXPECT_TRUE(apply_parameters(&copy, e.env, 1, "NLS_SORT=BINARY"));
    EXPECT_FALSE(apply_parameters(&copy, e.env, 8, "NLS_DATE_LANGUAGE = Klingon"));
    // AMERICAN is a known language, so the refusal comes from the keyword not being admitted with
    // 1.
    EXPECT_FALSE(apply_parameters(&copy, e.env, 1, "NLS_DATE_LANGUAGE = AMERICAN"));
    // The decimal and the group character must differ.
    EXPECT_FALSE(apply_parameters(&copy, e.env, 22, "NLS_NUMERIC_CHARACTERS = '..'"));
    EXPECT_FALSE(apply_parameters(&copy, e.env, 8, "garbage"));
}

TEST(CharacterFunctions, RandomCasesAgreeWithPostgres)
{
    Env e("AMERICAN_AMERICA.US7ASCII");
    text_context c = e.context();
    Pg pg;
    ASSERT_NE(pg.conn, nullptr) << "the PostgreSQL test server did not answer";
    // A fixed seed gives the same cases on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator giving 0 to n - 1; n must not be zero. The unsigned product
    // wraps by definition, and the upper half is used because the low bits of such a generator
    // repeat after short periods.
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Gives 1 to longest letters, never none: an empty argument is null to the runtime but an
    // ordinary text to PostgreSQL, so the two would rightly differ.
    auto word = [&](const char *alphabet, uint32_t longest) {
        std::string w;
        for (uint32_t i = 0, n = 1 + next(longest); i < n; ++i)
            w.push_back(alphabet[next(static_cast<uint32_t>(std::strlen(alphabet)))]);
        return w;
    };
    for (int i = 0; i < 150; ++i) {
        // The draws happen in the order written, so moving or adding one changes all later cases.
        // Two letters make matches and near matches frequent.
        std::string t = word("ab", 12), s = word("ab", 3), pattern = word("ab%_", 6), pad = word("xy", 3);
        // The position runs from 1 to 14 and so passes the end of texts of up to 12; zero and
        // negative positions are left out because the two sides differ there. The length runs from
        // 0 to 13, which includes the empty result.
        int32_t p = static_cast<int32_t>(1 + next(14)), n = static_cast<int32_t>(next(14));
        SCOPED_TRACE(t + " / " + s + " / " + pattern + " / " + std::to_string(p) + " " + std::to_string(n));
        EXPECT_EQ(as_text(blt_instr(c, t, s, 1, 1, false)), pg.ask("select strpos($1, $2)::text", {t, s}));
        // The numbers are sent as texts, so the casts are what make the server read them as
        // integers.
        EXPECT_EQ(blt_substr(c, t, p, n), pg.ask("select substr($1, $2::int, $3::int)", {t, std::to_string(p), std::to_string(n)}));
        EXPECT_EQ(blt_pad(c, t, n, pad, true), pg.ask("select lpad($1, $2::int, $3)", {t, std::to_string(n), pad}));
        EXPECT_EQ(blt_pad(c, t, n, pad, false), pg.ask("select rpad($1, $2::int, $3)", {t, std::to_string(n), pad}));
        int32_t status = 0;
        EXPECT_EQ(as_text(blt_like(c, t, pattern, {}, false, &status)),
                  pg.ask("select ($1 like $2 escape '')::text", {t, pattern}));
        // One replacement letter for two source letters: a is mapped and b removed. A text of b's
        // alone becomes empty, which is null on both sides.
        EXPECT_EQ(blt_translate(c, t, "ab", pad.substr(0, 1)), pg.ask("select translate($1, 'ab', $2)", {t, pad.substr(0, 1)}));
    }
}

// Byte texts without an escape take the matcher of pieces between runs; the same texts as
// characters of a multi-byte set take the general matcher. Random patterns of literals,
// '_' and runs over a two-letter alphabet, where the pieces overlap and repeat, must get
// the same answer from both and from PostgreSQL.
TEST(CharacterFunctions, LikeOfBytesAgreesWithCharactersAndPostgres)
{
    Env bytes("AMERICAN_AMERICA.US7ASCII"), chars("AMERICAN_AMERICA.UTF8");
    const text_context b = bytes.context(), c = chars.context();
    // The two assertions make sure that the matchers really differ; with two contexts of one kind
    // the comparison below would prove nothing.
    ASSERT_TRUE(b.bytewise);
    ASSERT_FALSE(c.bytewise);
    Pg pg;
    ASSERT_NE(pg.conn, nullptr) << "the PostgreSQL test server did not answer";
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 400; ++round) {
        // Both texts get at least one letter, up to 9 for the text and 7 for the pattern, because
        // an empty one would make the answer null.
        std::string text, pattern;
        // The index is 0 or 1, so it never reaches the literal's terminating zero.
        for (uint32_t i = 0, n = 1 + next(9); i < n; ++i)
            text += "ab"[next(2)];
        for (uint32_t i = 0, n = 1 + next(7); i < n; ++i)
            pattern += "ab%_"[next(4)];
        SCOPED_TRACE(text + " LIKE " + pattern);
        int32_t status = 0;
        const std::optional<bool> ours = blt_like(b, text, pattern, {}, false, &status);
        // With neither side empty, null would be wrong. Two null answers would also compare equal
        // in the next check, so this has to come first.
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(ours, blt_like(c, text, pattern, {}, false, &status));
        // One round in four, 100 of the 400, also goes to the server; the others compare the two
        // matchers alone.
        if (round % 4 == 0) {
            EXPECT_EQ(pg.ask("select ($1 like $2 escape '')::text", {text, pattern}),
                      as_text(ours));
        }
    }
}
