// The catalogue of stored modules and the lookup by name, on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "precomp.h"
#include "store_fixture.h"

namespace {

// Runs the module list, the lookup by name, the report catalogue and the closing of cursor lists
// against SQLite and PostgreSQL. SetUp() gives the run the fixture's logon; a test that needs
// plain catalogue rows then calls modules(), while others install the real tables and view or work
// with no table. names() turns a returned list into names and frees it, so a list can be passed to
// it once. The cursor test swaps the store's memory calls for logging ones and has to put the
// ordinary ones back before it ends.
class Catalogue : public DefStoreTest {
protected:
    void SetUp() override
    {
        DefStoreTest::SetUp();
        run.rc->connect_string = logon.c_str();
    }
    void modules()
    {
        // The table is made from the same descriptor that names() uses to find MODNAME in a row,
        // so the column names and the row layout agree.
        ASSERT_GT(rostcr(ctx, st, "GUQ2_MODULE", "", defdb_catalogue_descriptor()), 0);
        std::string u = user();
        // The rows go in unsorted, so the listing has to make its own order. EMP exists twice for
        // the user, as type 1 and type 2, and the two foreign modules carry their owner in front
        // of the name.
        for (const std::string &row : std::vector<std::string>{"'EMP', 1, 0, 10, '" + u + "'", "'EMP', 2, 0, 11, '" + u + "'",
                                "'DEPT', 1, 0, 12, '" + u + "'", "'ZED.PAY', 1, 0, 20, 'ZED'",
                                "'ABE.PAY', 1, 0, 21, 'ABE'", "'LIBX', 4, 0, 13, '" + u + "'"})
            sql("insert into GUQ2_MODULE (MODNAME, MODTYPE, GENERIC, MODID, OWNER) values (" + row + ")");
    }
    // The names are copied out before the rows are freed, as they point into row memory. After the
    // call the caller's list must not be read again.
    std::vector<std::string> names(std::vector<void *> &list)
    {
        std::vector<std::string> out;
        for (void *row : list)
            out.push_back(static_cast<const char *>(defrow_get_pointer(defdb_catalogue_descriptor(), row, "MODNAME")));
        defdb_free_module_list(run.rc, ctx, st, list);
        return out;
    }
};

TEST_P(Catalogue, ListsOwnModulesFirstByTypeThenOwnerThenName)
{
    modules();
    std::vector<void *> all = defmod_list_by_owner(run.rc, ctx, st, 0, 0);
    // Type sorts first: the four rows of type 1, then EMP of type 2, then LIBX of type 4. Within
    // type 1 the user's DEPT and EMP precede ABE.PAY and ZED.PAY, though ABE would come first by
    // name.
    EXPECT_EQ(names(all), (std::vector<std::string>{"DEPT", "EMP", "ABE.PAY", "ZED.PAY", "EMP", "LIBX"}));
    // The mask has one bit per type: 0x02 picks type 1, 0x04 type 2 and 0x08 type 4, and a mask of
    // 0 picks them all. The last argument of 1 drops the rows of ABE and ZED.
    std::vector<void *> mine = defmod_list_by_owner(run.rc, ctx, st, 0x02, 1);
    EXPECT_EQ(names(mine), (std::vector<std::string>{"DEPT", "EMP"}));
    std::vector<void *> queries = defmod_list_by_owner(run.rc, ctx, st, 0x04 | 0x08, 0);
    EXPECT_EQ(names(queries), (std::vector<std::string>{"EMP", "LIBX"}));
    EXPECT_EQ(defdb_find_own_module_id(run.rc, ctx, st, "DEPT", 0), 12u);
    EXPECT_EQ(defdb_find_own_module_id(run.rc, ctx, st, "NOPE", 0), 0u);
}

TEST_P(Catalogue, LookupFindsReportsBeforeQueriesAndOtherUsersByOwner)
{
    modules();
    std::string me = GetParam() == Kind::sqlite ? "scott" : "quendal";
    // The mask goes in as bits but comes back as a type when something is found: "emp" with 0x04
    // returns 2. When nothing is found the name stays as typed, own is 1 and the mask holds the
    // bits searched: 0x08 stays 0x08, and 0 becomes 14, which is 0x02, 0x04 and 0x08 together.
    struct Case {
        std::string name;
        uint32_t mask;
        uint32_t modid;
        int32_t own;
        std::string found_name;
        uint32_t type;
    } cases[] = {
        {me + ".emp", 0, 10, 1, "EMP", 1},
        {"emp", 0x04, 11, 1, "EMP", 2},
        {"zed.pay", 0, 20, 0, "ZED.PAY", 1},
        {"dept", 0x08, 0, 1, "dept", 0x08},
        {"nope", 0, 0, 1, "nope", 14},
    };
    for (Case &c : cases) {
        // User, name and mask are both input and output, so each case works on fresh copies.
        std::string user = me, name = c.name;
        uint32_t modid = 0, mask = c.mask;
        int32_t found = -1, own = -1;
        ASSERT_EQ(defdb_lookup_module(run.rc, ctx, st, user, name, &modid, &found, &own, &mask), 1) << c.name;
        EXPECT_EQ(found, c.modid != 0) << c.name;
        EXPECT_EQ(modid, c.modid) << c.name;
        EXPECT_EQ(own, c.own) << c.name;
        EXPECT_EQ(name, c.found_name) << c.name;
        EXPECT_EQ(mask, c.type) << c.name;
        EXPECT_EQ(user, this->user()) << "the user is put in its stored case";
    }
}

// The catalogue as the installation makes it, a view over the module table: the lookup's
// condition reaches both halves of the view through an index on each, in the database's own
// plan, and still finds own and other users' modules.
TEST_P(Catalogue, LookupOverTheInstalledViewSeeksBothHalvesByIndex)
{
    Session s;
    ASSERT_EQ(s.logon(logon), 0) << s.error();
    std::string failed;
    ASSERT_EQ(defdb_install_tables(ctx, st, &s.lda, &failed), 1) << failed;
    ASSERT_EQ(roscmt(ctx, st), 1);
    const std::string u = user();
    for (const std::string &row : {"'EMP', 'REPORT', 10, '" + u + "'", "'EMP', 'QUERY', 11, '" + u + "'",
                                   std::string("'PAY', 'REPORT', 20, 'ZED'")})
        sql("insert into TOOL_MODULE (MODNAME, MODTYPE, MODID, OWNER) values (" + row + ")");
    const std::string query = "select MODNAME, MODTYPE, GENERIC, MODID, OWNER from GUQ2_MODULE where upper(modname) = 'ZED.PAY'";
    // With a handful of rows PostgreSQL would prefer a sequential scan whatever indexes exist, so
    // such scans are switched off for the plan.
    std::vector<std::string> plan = tool(GetParam() == Kind::sqlite ? "explain query plan " + query
                                                                    : "set enable_seqscan = off; explain " + query);
    std::string text;
    for (const std::string &line : plan) text += line + "\n";
    for (char &c : text) c = (char)std::toupper((unsigned char)c);
    EXPECT_NE(text.find("TOOL_MODULE_UNAME"), std::string::npos) << text;
    EXPECT_NE(text.find("TOOL_MODULE_UQNAME"), std::string::npos) << text;
    // The newline that ends each joined line matters here: a SQLite scan that goes through an
    // index has more text after the table name and is not matched, so only a bare scan of the
    // table fails.
    EXPECT_EQ(text.find("SCAN TOOL_MODULE\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SEQ SCAN"), std::string::npos) << text;

    // "emp" is searched with a mask of 0 and exists as report 10 and query 11; the report has to
    // win.
    struct Case {
        std::string name;
        uint32_t modid;
        int32_t own;
        std::string found_name;
    } cases[] = {{"zed.pay", 20, 0, "ZED.PAY"}, {"emp", 10, 1, "EMP"}, {"nope", 0, 1, "nope"}};
    for (const Case &c : cases) {
        std::string me = u, name = c.name;
        uint32_t modid = 0, mask = 0;
        int32_t found = -1, own = -1;
        ASSERT_EQ(defdb_lookup_module(run.rc, ctx, st, me, name, &modid, &found, &own, &mask), 1) << c.name;
        EXPECT_EQ(found, c.modid != 0) << c.name;
        EXPECT_EQ(modid, c.modid) << c.name;
        EXPECT_EQ(own, c.own) << c.name;
        EXPECT_EQ(name, c.found_name) << c.name;
    }
}

TEST_P(Catalogue, WithoutTheTableNothingIsFound)
{
    std::string user = "x", name = "emp";
    uint32_t modid = 0, mask = 0;
    int32_t found = -1, own = -1;
    // The return value says that the lookup ran, not that it found something: it is 1 here
    // although the table does not exist, and found is 0.
    EXPECT_EQ(defdb_lookup_module(run.rc, ctx, st, user, name, &modid, &found, &own, &mask), 1);
    EXPECT_EQ(found, 0);
    std::vector<void *> none = defmod_list_by_owner(run.rc, ctx, st, 0, 0);
    EXPECT_TRUE(none.empty());
}

// The report catalogue lists the user's own reports whose names are like the pattern, as the
// database itself selects them; the pattern is a value, never statement text.
TEST_P(Catalogue, ReportCatalogueListsTheUsersReportsLikeThePattern)
{
    // Starting from -1 shows that the call itself writes the 0; it is set again before the second
    // call for the same reason.
    int32_t count = -1;
    // Not connected, then no catalogue table: nothing.
    EXPECT_EQ(defdb_catalogue_list_reports(run.rc, "%", &count), nullptr);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(precomp_connect(logon.c_str(), (uint16_t)logon.size()), 0);
    count = -1;
    EXPECT_EQ(defdb_catalogue_list_reports(run.rc, "%", &count), nullptr);
    EXPECT_EQ(count, 0);

    const std::string u = user();
    sql("create table guq_report (APPID integer, REPORT_NAME varchar(60), OWNER varchar(30))");
    for (const std::string &row : {"1, 'emp_list', '" + u + "'", "null, 'EMP''S PAY', '" + u + "'",
                                   "3, 'DEPT', '" + u + "'", std::string("4, 'EMP_OTHER', 'SOMEONE'"), "5, 'Emp Totals', '" + u + "'"})
        sql("insert into guq_report values (" + row + ")");
    // "emp%" has to match without regard to case: emp_list, EMP'S PAY and Emp Totals, but not
    // SOMEONE's EMP_OTHER. The other two patterns contain quotes; they are compared as plain text,
    // so the last one matches no name.
    struct Case {
        const char *pattern;
        const char *where;
    } cases[] = {{"emp%", "upper(REPORT_NAME) like 'EMP%'"},
                 {"%'S%", "REPORT_NAME like '%''S%'"},
                 {"x' or 'a' = 'a", "1 = 0"}};
    for (const Case &c : cases) {
        std::vector<std::string> wanted = tool(std::string("select REPORT_NAME from guq_report where ") + c.where +
                                               " and OWNER = '" + u + "'");
        // Neither query promises an order and the databases collate differently, so both sides are
        // sorted here by the same rule.
        std::sort(wanted.begin(), wanted.end());
        ca_list *list = defdb_catalogue_list_reports(run.rc, c.pattern, &count);
        std::vector<std::string> got;
        for (int32_t i = 0; list && i < calpnitems(run.rc->ca, list); ++i)
            got.push_back(reinterpret_cast<const char *>(calpitem(run.rc->ca, list, i)));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, wanted) << c.pattern;
        EXPECT_EQ(count, (int32_t)wanted.size()) << c.pattern;
        defdb_free_name_list(run.rc, list);
    }
    EXPECT_EQ(tool("select count(*) from guq_report")[0], "5");
    precomp_logoff();
}

// The store's memory calls with every freed block noted.
struct FreeLog {
    // The store passes the log as the user pointer of its memory calls; the context is kept beside
    // the list so that each call can be forwarded to the ordinary function.
    ut_context *ctx;
    std::vector<void *> freed;
};
void *log_alloc(void *u, size_t n) { return srosmal(static_cast<FreeLog *>(u)->ctx, n); }
void *log_realloc(void *u, void *b, size_t n) { return srosmra(static_cast<FreeLog *>(u)->ctx, b, n); }
void log_free(void *u, void *b)
{
    static_cast<FreeLog *>(u)->freed.push_back(b);
    srosmfr(static_cast<FreeLog *>(u)->ctx, b);
}
void log_lock(void *u) { srosmlk(static_cast<FreeLog *>(u)->ctx); }
void log_unlock(void *u) { srosmul(static_cast<FreeLog *>(u)->ctx); }

TEST_P(Catalogue, CursorListsGoBackToTheStoreLastFirst)
{
    FreeLog log{ctx, {}};
    ASSERT_EQ(rosmst(ctx, st, &log, log_alloc, log_realloc, log_free, log_lock, log_unlock), 1);
    run.rc->store_context = ctx;
    run.rc->store = st;
    ca_list *cursors = calpcreate(run.rc->ca, 0, nullptr);
    std::vector<void *> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(rosmal(ctx, st, 48));
        // Position -2 appends, so the list holds the blocks in the order they were made and the
        // expected order of freeing is exactly the reverse.
        calpinsert(run.rc->ca, cursors, -2, reinterpret_cast<uintptr_t>(made.back()));
    }
    EXPECT_EQ(defdb_close_cursors(run.rc, cursors), nullptr);
    EXPECT_EQ(log.freed, (std::vector<void *>{made[2], made[1], made[0]}));
    EXPECT_EQ(defdb_close_cursors(run.rc, nullptr), nullptr) << "no list: nothing to close";
    EXPECT_EQ(log.freed.size(), 3u);
    // The log is a local variable, so the store must get its ordinary calls back before the test
    // returns; a later free would otherwise write into an object that is gone.
    ASSERT_EQ(rosmst(ctx, st, ctx, srosmal, srosmra, srosmfr, srosmlk, srosmul), 1);
    run.rc->store = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Databases, Catalogue, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
