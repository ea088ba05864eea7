// The bridge's small services that need no database: keyword tables, prime sizes, connect
// strings, the cleaning and INTO list of DO_SQL statements, user-exit command texts and
// printing a file to a port.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge.h"
#include "definition_store.h"
#include "temporary_folder.h"

namespace {

// Gives each test its own run context and tears it down at scope exit, even when an ASSERT returns
// early.
struct BridgeRun {
    run_context *rc = run_context_create(1);
    ~BridgeRun()
    {
        // The bridge is destroyed through rc, so this has to come before the context itself goes.
        qro_bridge_destroy(rc);
        run_context_destroy(rc);
    }
};

TEST(KeywordTable, PopsValuesLastFirstAndRefusesAThirdPop)
{
    BridgeRun r;
    kwtab_table *t = kwtab_create(r.rc, 7);
    int32_t index, value;
    ASSERT_EQ(kwtab_push_value(r.rc, t, "scott", 1, &index), 0);
    ASSERT_EQ(kwtab_push_value(r.rc, t, "scott", 2, &index), 0);
    ASSERT_EQ(kwtab_pop_value(r.rc, t, "scott", &value), 0);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(kwtab_pop_value(r.rc, t, "scott", &value), 0);
    EXPECT_EQ(value, 1);
    // Two pushes allow two pops. The third returns 251 and also leaves that code in the run's ca,
    // which the next check reads.
    EXPECT_EQ(kwtab_pop_value(r.rc, t, "scott", &value), 251);
    EXPECT_EQ(caxercode(r.rc->ca), 251u);
    // The table is released through the run context, so this must happen before r leaves scope.
    kwtab_destroy(r.rc, t);
}

TEST(KeywordTable, FillsAfterNPushesEvenWithRepeatedKeys)
{
    BridgeRun r;
    kwtab_table *t = kwtab_create(r.rc, 5);
    int32_t index;
    const char *keys[] = {"a", "a", "b", "c", "a"};
    for (const char *k : keys)
        ASSERT_EQ(kwtab_push_value(r.rc, t, k, 7, &index), 0) << k;
    // Capacity counts pushes, not distinct keys: a, a, b, c, a are three keys but five pushes, so
    // a table of 5 is full and the sixth push returns 250.
    EXPECT_EQ(kwtab_push_value(r.rc, t, "d", 8, &index), 250);
    kwtab_destroy(r.rc, t);
}

// Keys that collide share a chain; a popped key's entry is reused and the others stay found.
TEST(KeywordTable, CollidingKeysKeepTheirOwnStacks)
{
    BridgeRun r;
    kwtab_table *t = kwtab_create(r.rc, 3);
    int32_t h1, h2, index, value;
    // "a" (97) and "d" (100) both hash to 1 in a table of 3.
    kwtab_hash(r.rc, "a", 3, &h1);
    kwtab_hash(r.rc, "d", 3, &h2);
    // Everything below tests a collision only if both keys share a home entry, so the test stops
    // here when they do not.
    ASSERT_EQ(h1, h2);
    ASSERT_EQ(kwtab_push_value(r.rc, t, "a", 1, &index), 0);
    ASSERT_EQ(kwtab_push_value(r.rc, t, "d", 2, &index), 0);
    ASSERT_EQ(kwtab_pop_value(r.rc, t, "a", &value), 0);
    EXPECT_EQ(value, 1);
    // Lookup yields an entry index, not the value. The index is checked for being non-negative
    // before it is used as a subscript.
    ASSERT_EQ(kwtab_lookup_value(r.rc, t, "d", &index), 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(t->entries[index].stack->value, 2);
    ASSERT_EQ(kwtab_push_value(r.rc, t, "a", 3, &index), 0);
    EXPECT_EQ(index, h1);  // the deleted home entry is reused
    kwtab_destroy(r.rc, t);
}

TEST(Utilities, NextPrimeAboveTwiceTheCount)
{
    BridgeRun r;
    // The result is strictly above 2n: 1 gives 2, itself prime, yet the answer is 3; 4 gives 8,
    // and 9 and 10 are passed over for 11. A count of 0 gives 1.
    struct { int32_t n, prime; } cases[] = {{0, 1}, {1, 3}, {4, 11}, {7, 17}, {16, 37}};
    for (auto c : cases) {
        int32_t p = 0;
        util_next_prime(r.rc, c.n, &p);
        EXPECT_EQ(p, c.prime) << c.n;
    }
}

TEST(ConnectString, SplitsIntoUserPasswordAndDatabase)
{
    BridgeRun r;
    // The first slash ends the user, so later slashes and colons stay in the password. A leading
    // slash is itself the user, and text that starts with a colon goes whole to the database.
    struct { const char *text, *user, *password, *database; } cases[] = {
        {"scott/tiger@pg:dbname=x", "scott", "tiger", "pg:dbname=x"},
        {"u/p/q@db", "u", "p/q", "db"},
        {"u/p:q@db", "u", "p:q", "db"},
        {"u@db", "u", "", "db"},
        {":x", "", "", ":x"},
        {"/", "/", "", ""},
        {"/@db", "/", "", "db"},
        {"u/p", "u", "p", ""},
        {"", "", "", ""},
    };
    for (auto c : cases) {
        // The outputs start as "x" so that an expected empty part proves the call wrote an empty
        // string and did not leave the buffer alone.
        char text[256], user[256] = "x", password[256] = "x", database[256] = "x";
        std::snprintf(text, sizeof text, "%s", c.text);
        // The last argument picks the direction: 1 splits text into the parts, 0 joins the parts
        // into text.
        logon_split_connect_string(r.rc, text, user, password, database, 1);
        EXPECT_STREQ(user, c.user) << c.text;
        EXPECT_STREQ(password, c.password) << c.text;
        EXPECT_STREQ(database, c.database) << c.text;
    }
}

TEST(ConnectString, JoinsPartsBack)
{
    BridgeRun r;
    // A database already inside the user stays last: "u@db" with password "p" becomes "u/p@db". An
    // "@" leading the database is not doubled, and an empty password drops the slash.
    struct { const char *user, *password, *database, *text; } cases[] = {
        {"u", "p", "db", "u/p@db"},
        {"u@db", "p", "", "u/p@db"},
        {"u", "", "db", "u@db"},
        {"u", "p", "@db", "u/p@db"},
        {"u", "", "", "u"},
    };
    for (auto c : cases) {
        char text[256], user[256], password[256], database[256];
        std::snprintf(user, sizeof user, "%s", c.user);
        std::snprintf(password, sizeof password, "%s", c.password);
        std::snprintf(database, sizeof database, "%s", c.database);
        logon_split_connect_string(r.rc, text, user, password, database, 0);
        EXPECT_STREQ(text, c.text) << c.user << "|" << c.password << "|" << c.database;
    }
}

TEST(DoSql, CleaningKeepsQuotedTextAndCollapsesBlanks)
{
    BridgeRun r;
    // A run of blanks shrinks to one of its own kind, so two tabs leave a tab, not a space. A
    // doubled quote does not end quoted text, and an unclosed quote protects everything to the
    // end, trailing blanks included.
    struct { const char *in, *out; } cases[] = {
        {"  update  t   set a = 1", "update t set a = 1"},
        {"select 'a   b' from\t\tt", "select 'a   b' from\tt"},
        {"select \"x  y\" from t", "select \"x  y\" from t"},
        {"select 'it''s  so' from t", "select 'it''s  so' from t"},
        {"select 'open   ", "select 'open   "},
        {"", ""},
    };
    for (auto c : cases) {
        std::string out;
        guq_clean_sql(r.rc, &out, c.in, std::strlen(c.in));
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::string out;
    // The length of 15 reaches past the zero byte at offset 8, yet the output stops before it: an
    // embedded zero ends the statement.
    guq_clean_sql(r.rc, &out, "select 1\0 from t", 15);
    EXPECT_EQ(out, "select 1");
}

TEST(DoSql, IntoListNamesReportObjectsAfterColons)
{
    BridgeRun r;
    std::vector<std::string> t;
    EXPECT_EQ(guq_into_targets(r.rc, "select a, b into :x, :y from t", &t), 0);
    EXPECT_EQ(t, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(guq_into_targets(r.rc, "select a into :x", &t), 0);
    EXPECT_EQ(t, (std::vector<std::string>{"x"}));
    EXPECT_EQ(guq_into_targets(r.rc, "update t set a = :x", &t), 0);
    // The list still held "x" from the call before, so an empty list shows that old targets are
    // cleared even when the statement has no INTO.
    EXPECT_TRUE(t.empty());
    // A target without a colon is an error, 496.
    EXPECT_EQ(guq_into_targets(r.rc, "select a into x from t", &t), 496);
    // The word INTO inside a quoted literal does not start a target list.
    EXPECT_EQ(guq_into_targets(r.rc, "select 'into :z' from t", &t), 0);
    EXPECT_TRUE(t.empty());
    // The INTO of an INSERT names its table: no report objects are read from it.
    EXPECT_EQ(guq_into_targets(r.rc, "insert into t values (1)", &t), 0);
    EXPECT_TRUE(t.empty());
    // The SELECT that follows does not turn the INSERT's INTO into a target list; otherwise "t",
    // having no colon, would give 496.
    EXPECT_EQ(guq_into_targets(r.rc, "insert into t select a from u", &t), 0);
    EXPECT_TRUE(t.empty());
}

TEST(UserExits, CommandTextCollapsesBlanksOutsideQuotes)
{
    // In the third case the backslash keeps the quote from opening quoted text, so the blanks
    // after it still collapse. The backslash itself stays in the command.
    struct { const char *in, *out; } cases[] = {
        {"  ECHO   a    b", "ECHO a b"},
        {"ECHO \"a    b\"  c", "ECHO \"a    b\" c"},
        {"ECHO \\\"a    b", "ECHO \\\"a b"},
        {"ECHO", "ECHO"},
    };
    for (auto c : cases)
        EXPECT_EQ(uexit_command_text(c.in), c.out) << c.in;
}

} // namespace

// Stored code. The version rule on words as the definition store packs them: this system's
// words are current whatever their minor and release numbers; an older release's word is old
// when its minor number is 0 and its release number is 3 or less.
TEST(ProgramUnits, VersionWordsOfOlderReleasesAreOld)
{
    // The rows sit on both sides of the limit: release 3 is old and 4 is not, and 15 and 255 in
    // the last two parts change nothing. A word of 0 counts as old.
    struct {
        uint32_t word;
        bool old;
    } words[] = {
        {DEFDB_PROGRAM_VERSION, false},
        {defdb_pack_version(3, 0, 0, 0, 0), false},
        {defdb_pack_version(3, 1, 2, 0, 0), false},
        {defdb_pack_version(4, 0, 0, 0, 0), false},
        {defdb_pack_version(2, 0, 3, 0, 0), true},
        {defdb_pack_version(2, 0, 3, 15, 255), true},
        {defdb_pack_version(2, 0, 4, 0, 0), false},
        {defdb_pack_version(2, 5, 0, 0, 0), false},
        {defdb_pack_version(1, 0, 0, 0, 0), true},
        {0, true},
    };
    for (const auto &w : words)
        EXPECT_EQ(qrounit_version_is_old(w.word), w.old) << std::hex << w.word;
    // Only this call has all three arguments acceptable. The next two each change one of them,
    // showing that a lower code version or a 6 in place of 7 is enough by itself to require a
    // rebuild.
    EXPECT_FALSE(qrounit_code_needs_rebuild(DEPEP_CODE_VERSION, DEFDB_PROGRAM_VERSION, 7));
    EXPECT_TRUE(qrounit_code_needs_rebuild(DEPEP_CODE_VERSION - 1, DEFDB_PROGRAM_VERSION, 7));
    EXPECT_TRUE(qrounit_code_needs_rebuild(DEPEP_CODE_VERSION, DEFDB_PROGRAM_VERSION, 6));
}
