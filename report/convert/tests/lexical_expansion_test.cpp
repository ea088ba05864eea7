// Lexical references of query texts as a table of cases; every text the expansion gives is
// checked by PostgreSQL's EXPLAIN on the test server.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "dunmarr_fixture.h"

namespace {

// Puts a table of query texts through dflt_expand_lexical_references and compares the text, the
// list of referenced names and the last message of each. The fixture's module holds the columns
// that references resolve to, and it lives in the context of the ConverterRun member. Every
// expanded text also goes to the PostgreSQL test database as an EXPLAIN, so the emp table and the
// parameters have to exist before the loop starts.
class LexicalExpansion : public DbTest {
protected:
    ConverterRun run;
    // Initialised from run.rc, so it must stay declared after run. TearDown frees it while that
    // context still exists.
    defhandle *module = defmod_new(run.rc, "LEX", 1);
    void TearDown() override
    {
        defmod_free(run.rc, module);
        DbTest::TearDown();
    }
    // A null value leaves null_value unset, which is how P_EMPTY gets its case.
    void parameter(const char *name, const char *value)
    {
        defhandle *h = nullptr;
        ASSERT_NE(defobj_create(run.rc, module, DEFK_COLUMN, &h), 0u);
        auto *c = static_cast<defobj_column *>(defmem_lock(run.rc, h));
        c->h.name = defmem_strdup(run.rc, name);
        if (value) c->null_value = defmem_strdup(run.rc, value);
        defmem_unlock(run.rc, h);
    }
    // The server's error for the statement, or "".
    std::string execute(const std::string &text)
    {
        PGconn *c = PQconnectdb((base_ + " dbname=" + pgdb_).c_str());
        PGresult *r = PQexec(c, text.c_str());
        // The error text belongs to the connection, so it is copied into a string before PQfinish.
        // A failed connection also ends here, because PQexec then yields no successful status.
        std::string error = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
        return error;
    }
};

TEST_P(LexicalExpansion, ReferencesCommentsAndQuotes)
{
    // Each execute call opens its own connection; the table is committed by this one and so is
    // visible to the later EXPLAINs.
    ASSERT_EQ(execute("create table emp (id integer, name text, deptno integer)"), "");
    parameter("P_WHERE", "where id = 10");
    parameter("P_ORDER", "order by name");
    parameter("P_EMPTY", nullptr);
    // One byte over the 30 that a name may have.
    const std::string too_long(31, 'A');
    // Names are listed as the text spells them: &p_where finds P_WHERE but is listed as p_where.
    // The unknown P_NONE is listed too.
    struct Case {
        std::string text;
        const char *expanded;   // null: no result
        std::vector<std::string> names;
        std::string message;    // last message, "" none
    } cases[] = {
        {"select id from emp &p_where", "select id from emp where id = 10", {"p_where"}, ""},
        {"select id from emp &P_WHERE &P_ORDER", "select id from emp where id = 10 order by name",
         {"P_WHERE", "P_ORDER"}, ""},
        {"select '&P_WHERE' as a, 1 as \"&P_ORDER\" from emp", "select '&P_WHERE' as a, 1 as \"&P_ORDER\" from emp", {},
         ""},
        {"select id from emp -- &P_WHERE and more\nwhere id = 1", "select id from emp \nwhere id = 1", {}, ""},
        {"/* the employees */select id from emp", "select id from emp", {}, ""},
        {"select id from emp & where id = 2", "select id from emp  where id = 2", {}, ""},
        {"select id from emp &P_EMPTY", "select id from emp ", {"P_EMPTY"}, ""},
        {"select id from emp &P_NONE", "select id from emp ", {"P_NONE"},
         "KVX-0307: The lexical reference &P_NONE names no column or parameter of the report; it expands to nothing."},
        {"select id from emp /* open", nullptr, {}, ""},
        {"select id from emp &1bad", nullptr, {}, "KVX-0306: The lexical reference &1bad is not a valid name."},
        {"select id from emp &" + too_long, nullptr, {},
         "KVX-0306: The lexical reference &" + too_long + " is not a valid name.\nA name must not be longer than 30 bytes."},
        {"", nullptr, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        run.clear_messages();
        ca_list *names = nullptr;
        char *out = dflt_expand_lexical_references(run.rc, module, c.text.c_str(), &names);
        if (!c.expanded) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(names, nullptr);
        } else {
            ASSERT_NE(out, nullptr) << run.all();
            EXPECT_EQ(std::string(out), c.expanded);
            EXPECT_EQ(execute(std::string("explain ") + out), "") << out;
            std::vector<std::string> listed;
            // The entries are handles to strings: each is locked to be read, then unlocked and
            // freed, before the list itself goes. The list may be null when nothing was
            // referenced.
            for (int32_t i = 0; names && i < calpnitems(run.rc->ca, names); ++i) {
                auto *h = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, names, i));
                listed.push_back(static_cast<const char *>(defmem_lock(run.rc, h)));
                defmem_unlock(run.rc, h);
                defmem_free(run.rc, h);
            }
            if (names) calpdestroy(run.rc->ca, names);
            EXPECT_EQ(listed, c.names);
            run.rc->ca->free(run.rc->ca, out);
        }
        EXPECT_EQ(run.messages().empty() ? std::string() : run.messages().back(), c.message);
    }
    // A parameter without a value is given an empty one.
    defhandle *value = dflt_parameter_value(run.rc, module, "P_EMPTY");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(static_cast<const char *>(defmem_lock(run.rc, value)), "");
    defmem_unlock(run.rc, value);
}

// PostgreSQL only, since execute connects through libpq.
INSTANTIATE_TEST_SUITE_P(Databases, LexicalExpansion, testing::Values(Kind::postgres), kind_name);

} // namespace
