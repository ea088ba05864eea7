// Run parameters: building a module's set with system defaults for batch and interactive
// runs, values from options and the command line with doubled quotes undone, the derived
// destination file name, the checks of command-line values, and the USERID logon.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ca_cmdline.h"
#include "db.h"
#include "definition.h"
#include "run_fixture.h"
#include "zelbrod.h"

namespace {

// A run with one module named EMP whose parameters each test adds itself. The tests first set
// options, add parameters and give command-line values, then call run_param_build_list, which
// turns these into the values that get reads. The run member is destroyed after the destructor's
// body, so its memory context is still there for the frees in that body.
struct Params {
    TestRun run{1};
    run_options options{};
    defhandle *module = nullptr;
    ca_list *keywords = nullptr;
    std::vector<ca_option *> descriptors;
    Params()
    {
        options.copies = -1;
        // The context holds a pointer to this member, not a copy, so a test can change an option
        // after construction, even between building and applying, and the run sees it.
        run.rc->options = &options;
        // The bare record: each test makes the parameters it looks at.
        module = defmod_new_record(run.rc, "EMP", 1);
    }
    // Each descriptor's value list goes before the keyword list that points to the descriptors,
    // and the parameter lists go before the module they were built from. The names and value texts
    // are the tests' own strings and are not freed here.
    ~Params()
    {
        for (ca_option *o : descriptors) {
            calpdestroy(run.rc->ca, o->values);
            delete o;
        }
        if (keywords)
            calpdestroy(run.rc->ca, keywords);
        run_param_free_lists(run.rc);
        defmod_free(run.rc, module);
    }
    // Adds one parameter to the module as a column record and returns its handle, which a test can
    // lock again to fill in more fields. The tests here pass source 2 for system parameters such
    // as DESTYPE and 3 for user parameters such as P_NAME. A width of 0 sets no limit: the six
    // characters of "-1.5e3" pass with it.
    defhandle *add(const char *name, uint16_t source, uint32_t id, const char *initial = nullptr,
                   uint32_t width = 0, uint8_t type = 0)
    {
        defhandle *h = nullptr;
        defobj_create(run.rc, module, DEFK_COLUMN, &h);
        auto *c = static_cast<defobj_column *>(defmem_lock(run.rc, h));
        c->h.name = defmem_strdup(run.rc, name);
        c->h.item_id = id;
        c->source = source;
        c->null_value = defmem_strdup(run.rc, initial);
        c->width = width;
        c->data_type = type;
        // The column pointer comes from the lock above and is not to be used past this point;
        // callers get the handle instead.
        defmem_unlock(run.rc, h);
        return h;
    }
    // Gives a parameter a value as the parsed command line would: a descriptor with the name and a
    // list holding one value. Call it before run_param_build_list, which picks the values up. Name
    // and value are stored as pointers, so both texts must outlive the fixture.
    void command_line(const char *name, const char *value)
    {
        // The keyword list is made at the first value, so a test without command-line values
        // leaves the run's keywords as the context was created.
        if (!keywords) {
            keywords = calpcreate(run.rc->ca, 0, nullptr);
            run.rc->keywords = keywords;
        }
        auto *o = new ca_option{};
        o->name = const_cast<char *>(name);
        o->values = calpcreate(run.rc->ca, 0, nullptr);
        calpinsert(run.rc->ca, o->values, -2, reinterpret_cast<uintptr_t>(value));
        calpinsert(run.rc->ca, keywords, -2, reinterpret_cast<uintptr_t>(o));
        descriptors.push_back(o);
    }
    std::string get(const char *name)
    {
        const char *v = run_param_get(run.rc, module, name);
        // A parameter that is not there gives null, which a std::string cannot be made from; the
        // marker lets a test expect the absence like any other value.
        return v ? v : "<none>";
    }
};

// None of the parameters has an initial value or an option of its own, so what is read back can
// come only from the defaults, with batch choosing File for DESTYPE.
TEST(RunParams, BatchRunDefaultsToAFileDestination)
{
    Params p;
    p.options.batch = 1;
    p.add("DESTYPE", 2, 99);
    p.add("ORIENTATION", 2, 92);
    p.add("BACKGROUND", 2, 91);
    p.add("PRINTJOB", 2, 89);
    run_param_build_list(p.run.rc, p.module);
    EXPECT_EQ(p.get("DESTYPE"), "File");
    EXPECT_EQ(p.get("ORIENTATION"), "Default");
    EXPECT_EQ(p.get("BACKGROUND"), "No");
    EXPECT_EQ(p.get("PRINTJOB"), "Yes");
}

TEST(RunParams, InteractiveRunDefaultsToTheScreen)
{
    Params p;
    p.add("DESTYPE", 2, 99);
    run_param_build_list(p.run.rc, p.module);
    EXPECT_EQ(p.get("DESTYPE"), "Screen");
}

// The command-line parser has undoubled a quoted value's quotes already: two apostrophes that
// reach the parameter list are the value's own and stay two.
TEST(RunParams, OptionsAndCommandLineGiveValuesAsTheParserLeftThem)
{
    Params p;
    // The option holds the destination as a number while the parameter holds a word: 22053 is read
    // back as "Printer".
    p.options.destype = 22053;
    p.options.copies = 3;
    p.add("DESTYPE", 2, 99);
    p.add("COPIES", 2, 96);
    // The initial value "nobody" must give way to the command line, while P_DEPT, which the
    // command line leaves out, keeps its "10".
    p.add("P_NAME", 3, 120, "nobody");
    p.add("P_DEPT", 3, 121, "10");
    p.command_line("P_NAME", "O''Brien");
    run_param_build_list(p.run.rc, p.module);
    EXPECT_EQ(p.get("DESTYPE"), "Printer");
    EXPECT_EQ(p.get("COPIES"), "3");
    EXPECT_EQ(p.get("P_NAME"), "O''Brien");
    EXPECT_EQ(p.get("P_DEPT"), "10");
    EXPECT_EQ(p.get("P_NONE"), "<none>");
}

// The second build replaces the module's set instead of adding another: the count stays 1, and
// "changed" is gone in favour of the initial "1". Setting a name the module does not have adds no
// parameter.
TEST(RunParams, BuildingTwiceLeavesOneSet)
{
    Params p;
    p.add("P_A", 3, 120, "1");
    run_param_build_list(p.run.rc, p.module);
    run_param_set(p.run.rc, p.module, "P_A", "changed");
    run_param_build_list(p.run.rc, p.module);
    EXPECT_EQ(calpnitems(p.run.rc->ca, p.run.rc->param_lists), 1);
    EXPECT_EQ(p.get("P_A"), "1");
    run_param_set(p.run.rc, p.module, "P_UNKNOWN", "x");
    EXPECT_EQ(p.get("P_UNKNOWN"), "<none>");
}

// The name is the module's name with an extension chosen by DESFORMAT: EMP with PDF gives EMP.pdf,
// and an empty or other format falls back to .lis. The batch run supplies the File destination,
// and the name is looked at after run_param_apply_system_params has followed the build.
TEST(RunParams, FileDestinationDerivesItsNameFromTheFormat)
{
    struct Case {
        const char *format;
        const char *name;
    } cases[] = {{"HTML", "EMP.htm"}, {"PDF", "EMP.pdf"}, {"", "EMP.lis"}, {"delimited", "EMP.lis"}};
    for (const Case &c : cases) {
        Params p;
        p.options.batch = 1;
        p.options.desformat = c.format;
        p.add("DESTYPE", 2, 99);
        p.add("DESNAME", 2, 98);
        p.add("DESFORMAT", 2, 97);
        run_param_build_list(p.run.rc, p.module);
        run_param_apply_system_params(p.run.rc, p.module);
        EXPECT_EQ(p.get("DESNAME"), c.name) << c.format;
    }
}

// Deriving a name fills in a missing DESNAME only; "out.txt" comes through without the module's
// name or a new extension.
TEST(RunParams, GivenDestinationNameIsKept)
{
    Params p;
    p.options.batch = 1;
    p.options.desname = "out.txt";
    p.add("DESTYPE", 2, 99);
    p.add("DESNAME", 2, 98);
    run_param_build_list(p.run.rc, p.module);
    run_param_apply_system_params(p.run.rc, p.module);
    EXPECT_EQ(p.get("DESNAME"), "out.txt");
}

// Each row puts one value through the checks; a null message means the value passes silently.
// Width counts characters, so "ABCDEF" fails at 4 and "ABCD" just fits. A date must have the right
// form and exist, which rules out 31-FEB-26. COPIES takes a whole number within range, and DESTYPE
// is matched without regard to case or surrounding blanks.
TEST(RunParams, CommandLineValuesAreChecked)
{
    struct Case {
        const char *name;
        uint16_t source;
        uint32_t id;
        const char *value;
        uint32_t width;
        uint8_t type;
        int32_t result;
        const char *message;
    } cases[] = {
        {"P_CODE", 3, 120, "ABCDEF", 4, 0, 0, "KVX-0091: Value of parameter P_CODE is not valid."},
        {"P_CODE", 3, 120, "ABCD", 4, 0, 1, nullptr},
        {"P_NUM", 3, 120, "12x", 0, 1, 0, "KVX-0091: Value of parameter P_NUM is not valid."},
        {"P_NUM", 3, 120, "-1.5e3", 0, 1, 1, nullptr},
        {"P_NUM", 3, 120, "1234", 3, 1, 0, "KVX-0091: Value of parameter P_NUM is not valid."},
        {"P_NUM", 3, 120, "123", 3, 1, 1, nullptr},
        {"P_DAY", 3, 120, "28-FEB-26", 0, 2, 1, nullptr},
        {"P_DAY", 3, 120, "31-FEB-26", 0, 2, 0, "KVX-0091: Value of parameter P_DAY is not valid."},
        {"P_DAY", 3, 120, "2026-02-28", 0, 2, 0, "KVX-0091: Value of parameter P_DAY is not valid."},
        {"P_DAY", 3, 120, "12x", 0, 0, 1, nullptr},
        {"DESTYPE", 2, 99, "Fax", 0, 0, 0, "KVX-0091: Value of parameter DESTYPE is not valid."},
        {"DESTYPE", 2, 99, " preview ", 0, 0, 1, nullptr},
        {"COPIES", 2, 96, "2.5", 0, 1, 0, "KVX-0091: Value of parameter COPIES is not valid."},
        {"COPIES", 2, 96, "99999999999", 0, 1, 0, "KVX-0091: Value of parameter COPIES is not valid."},
        {"COPIES", 2, 96, "2", 0, 1, 1, nullptr},
    };
    for (const Case &c : cases) {
        Params p;
        p.options.batch = 1;
        p.add(c.name, c.source, c.id, nullptr, c.width, c.type);
        p.command_line(c.name, c.value);
        run_param_build_list(p.run.rc, p.module);
        EXPECT_EQ(run_param_apply_command_line(p.run.rc, p.module), c.result) << c.name << "=" << c.value;
        if (c.message) {
            // This has to stop the test on a wrong count, since the next line reads the first
            // message and there may be none.
            ASSERT_EQ(p.run.messages().size(), 1u) << c.value;
            EXPECT_EQ(p.run.messages()[0], c.message);
        } else {
            EXPECT_TRUE(p.run.messages().empty()) << c.value;
        }
    }
}

// A validation trigger that refuses a null or empty value, so that a result of 1 for an empty
// parameter shows it was not consulted.
int32_t refuse_empty(run_context *, defhandle *, const char *value)
{
    return value && *value ? 1 : 0;
}

TEST(RunParams, WithAParameterFormEmptyValuesAreNotChecked)
{
    Params p;
    p.options.paramform = "yes";
    p.add("P_NUM", 3, 120, "", 0, 1);
    p.run.rc->validate_parameter = refuse_empty;
    run_param_build_list(p.run.rc, p.module);
    EXPECT_EQ(run_param_apply_command_line(p.run.rc, p.module), 1);
    // The same parameter list is applied again with only the batch option changed. A batch run
    // shows no form in which the user could still fill in the value, so the empty P_NUM is now
    // checked and refused.
    p.options.batch = 1;
    EXPECT_EQ(run_param_apply_command_line(p.run.rc, p.module), 0);
}

// Counts the trigger's calls, which tells a refusal by the list of values from one by the trigger;
// both give 0 as the result.
int32_t g_validated = 0;
// Accepts texts of even length and refuses odd ones: "20" passes, "401" does not. The call is
// counted before the verdict, so refusals count too.
int32_t refuse_odd(run_context *, defhandle *, const char *value)
{
    ++g_validated;
    return std::strlen(value) % 2 ? 0 : 1;
}

// The list of values is checked before the trigger. In a batch run with a restricted list, "40" is
// refused with a message and zero trigger calls, while "20" is in the list and reaches the trigger
// once.
TEST(RunParams, RestrictedListsAndValidationTriggersCheckUserParameters)
{
    struct Case {
        uint16_t para_type;
        uint8_t rtype;
        const char *paramform;
        int32_t batch;
        const char *value;
        int32_t result;
        int32_t validated;
        const char *message;
    } cases[] = {
        {1, 0, nullptr, 1, "20", 1, 1, nullptr},
        {1, 0, nullptr, 1, "40", 0, 0, "KVX-0788: Value of parameter P_DEPT is not in its list of values."},
        // Not restricted: any value, which the trigger then sees.
        {1, 1, nullptr, 1, "40", 1, 1, nullptr},
        // An interactive run with the parameter form leaves the choice to the form.
        {1, 0, "yes", 0, "40", 1, 1, nullptr},
        {1, 0, "yes", 1, "40", 0, 0, "KVX-0788: Value of parameter P_DEPT is not in its list of values."},
        // The trigger's refusal is the result, without a message of its own here.
        {0, 0, nullptr, 1, "401", 0, 1, nullptr},
    };
    for (const Case &c : cases) {
        Params p;
        p.options.batch = c.batch;
        p.options.paramform = c.paramform;
        p.run.rc->validate_parameter = refuse_odd;
        // The counter is shared by all rows, so it starts again from zero for each.
        g_validated = 0;
        defhandle *h = p.add("P_DEPT", 3, 120);
        auto *col = static_cast<defobj_column *>(defmem_lock(p.run.rc, h));
        col->para_type = c.para_type;
        col->plov_rtype = c.rtype;
        col->values = calpcreate(p.run.rc->ca, 0, nullptr);
        for (const char *v : {"10", "20", "30"})
            calpinsert(p.run.rc->ca, col->values, -2, reinterpret_cast<uintptr_t>(defmem_strdup(p.run.rc, v)));
        defmem_unlock(p.run.rc, h);
        p.command_line("P_DEPT", c.value);
        run_param_build_list(p.run.rc, p.module);
        EXPECT_EQ(run_param_apply_command_line(p.run.rc, p.module), c.result) << c.value;
        EXPECT_EQ(g_validated, c.validated) << c.value;
        if (c.message)
            EXPECT_EQ(p.run.messages(), std::vector<std::string>{c.message}) << c.value;
        else
            EXPECT_TRUE(p.run.messages().empty()) << c.value;
    }
}

// A list of values made by a query: the query runs on the run's connection, and only a value
// of its first column passes. Each database gets its own table, since the PostgreSQL server
// is shared by the tests running beside this one.
class QueryLists : public ::testing::TestWithParam<std::string> {};

TEST_P(QueryLists, OnlyTheQuerysFirstColumnValuesPass)
{
    // The process number in the file name and in the table name keeps test processes running at
    // the same time from using each other's data.
    const std::string sqlite_file =
        (std::filesystem::temp_directory_path() / ("runctx_lov_" + std::to_string(getpid()) + ".db")).string();
    const char *pg = std::getenv("QUENDAL_PG");
    // Without a server the PostgreSQL instance fails here instead of being skipped, and it returns
    // before the null pointer could be made into a string below.
    ASSERT_TRUE(GetParam() == "sqlite" || pg) << "QUENDAL_PG names no PostgreSQL server";
    const std::string connect = "quendal@" + (GetParam() == "sqlite" ? "sqlite:" + sqlite_file : "pg:" + std::string(pg));
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, connect.c_str(), -1, nullptr, 0, 0), 0);
    const std::string table = "runctx_lov_" + std::to_string(getpid());
    // The leading drop clears a table left by an earlier process that had the same number. The
    // last row has a null deptno, which the case with the empty value needs.
    for (const std::string &sql : {"drop table if exists " + table,
                                  "create table " + table + " (deptno integer, dname varchar(20))",
                                  "insert into " + table + " values (10, 'ACCOUNTING')",
                                  "insert into " + table + " values (20, 'RESEARCH')",
                                  "insert into " + table + " values (null, 'NONE')"}) {
        int cursor = 0;
        ASSERT_EQ(upiopn(&lda, &cursor, 0), 0);
        ASSERT_EQ(upiosq(&lda, cursor, sql.c_str(), -1), 0) << sql;
        ASSERT_EQ(upiexe(&lda, cursor), 0) << sql;
        upicls(&lda, cursor);
    }
    const std::string list = "select deptno, dname from " + table + " order by dname";
    const std::string refused = "KVX-0788: Value of parameter P_DEPT is not in its list of values.";
    struct Case {
        std::string query;
        const char *value;
        bool connected;
        int32_t result;
        std::vector<std::string> messages;
    } cases[] = {
        {list, "20", true, 1, {}},
        {list, "10", true, 1, {}},
        {list, "40", true, 0, {refused}},
        // A null first column offers nothing, not even the empty value.
        {list, "", true, 0, {refused}},
        {"select deptno from " + table + " where dname = :P_NAME", "10", true, 0,
         {"KVX-0781: A list-of-values query cannot hold bind or lexical references.", refused}},
        {list, "10", false, 0, {"KVX-0504: There is no database connection.", refused}},
    };
    for (const Case &c : cases) {
        Params p;
        p.options.batch = 1;
        // The row that is not connected leaves the run without a database, and the refusal then
        // follows the connection message: a list that cannot be read lets no value through.
        if (c.connected)
            p.run.rc->database = &lda;
        defhandle *h = p.add("P_DEPT", 3, 120);
        auto *col = static_cast<defobj_column *>(defmem_lock(p.run.rc, h));
        col->para_type = 3;
        // The query comes with the parameter's stored row, as a load keeps it.
        std::string kept = std::string("PLOV_SELECT") + '\0' + 't' + c.query + '\0' + '\0';
        // The stored text has null bytes inside it, so it is copied by its size and not as a C
        // string. The name takes 11 bytes, then come a null, the letter t, the query and two
        // nulls; a query of 40 characters makes 55 bytes.
        col->h.stored_columns = defmem_alloc(p.run.rc, kept.size());
        std::memcpy(defmem_lock(p.run.rc, col->h.stored_columns), kept.data(), kept.size());
        defmem_unlock(p.run.rc, col->h.stored_columns);
        defmem_unlock(p.run.rc, h);
        p.command_line("P_DEPT", c.value);
        run_param_build_list(p.run.rc, p.module);
        EXPECT_EQ(run_param_apply_command_line(p.run.rc, p.module), c.result) << c.query << " " << c.value;
        EXPECT_EQ(p.run.messages(), c.messages) << c.query << " " << c.value;
    }
    // The clean-up does not check its calls, so one that fails does not keep the others from
    // running. The database file is removed after the logoff; in the PostgreSQL instance there is
    // no such file, and removing it does nothing.
    int cursor = 0;
    upiopn(&lda, &cursor, 0);
    upiosq(&lda, cursor, ("drop table " + table).c_str(), -1);
    upiexe(&lda, cursor);
    upicls(&lda, cursor);
    upicom(&lda);
    upilof(&lda);
    std::filesystem::remove(sqlite_file);
}

INSTANTIATE_TEST_SUITE_P(Databases, QueryLists, ::testing::Values("sqlite", "postgresql"));

// Holds its own copy of the text handed to the logon hook, so it can be compared after the call
// has returned.
std::string g_connect;
int32_t fake_logon(run_context *, const char *connect)
{
    g_connect = connect;
    return 1;
}

// The hook's 1 comes back as the result, and the text it received equals the one given. For a null
// userid the result is 0 although the hook answers 1 to whatever it gets, so the refusal comes
// before the hook.
TEST(RunParams, UseridLogsOnAsGivenOrRecomposed)
{
    TestRun run;
    run.rc->logon = fake_logon;
    EXPECT_EQ(run_logon_userid(run.rc, "/"), 1);
    EXPECT_EQ(g_connect, "/");
    EXPECT_EQ(run_logon_userid(run.rc, "scott/tiger@orders"), 1);
    EXPECT_EQ(g_connect, "scott/tiger@orders");
    EXPECT_EQ(run_logon_userid(run.rc, nullptr), 0);
}

// Records the on flag of each busy call in order, so the test sees both how often and in which
// order the run was told.
std::vector<int32_t> g_busy;
int32_t busy(run_context *, int32_t, int32_t on)
{
    g_busy.push_back(on);
    return 0;
}
int32_t cancelled(run_context *rc) { return rc->cancel_state == 2; }

TEST(RunParams, QueryManagerSessionCallsBackIntoTheRun)
{
    TestRun run;
    run.rc->busy = busy;
    run.rc->cancel_check = cancelled;
    ros_session *session = nullptr;
    ASSERT_EQ(qm_session_create_for_run(run.rc->ca, nullptr, run.rc, &session), 0u);
    // Drops whatever creating the session may have recorded, so that the list checked below holds
    // the callbacks' own calls alone.
    g_busy.clear();
    EXPECT_EQ(session->before(session->before_data, 0), 0u);
    EXPECT_EQ(session->waiting(session->waiting_data, 0), 0u);
    run.rc->cancel_state = 2;
    // The waiting callback asks the run's cancel check: 0 lets the query go on, and 2 comes back
    // once cancel_state makes the check true. It adds nothing to the busy list, which therefore
    // ends as 1 from before and 0 from after, even for a cancelled query.
    EXPECT_EQ(session->waiting(session->waiting_data, 0), 2u);
    session->after(session->after_data, 0);
    EXPECT_EQ(g_busy, (std::vector<int32_t>{1, 0}));
    // The session is freed while the run still exists, because the call needs the run's memory
    // context.
    rossesfr(session, nullptr, run.rc->ca);
}

} // namespace

TEST(RunParams, CurrentModuleKeepsItsPartsLockedUntilAnotherIsMadeCurrent)
{
    Params p;
    defhandle *other = defmod_new(p.run.rc, "DEPT", 1);
    run_set_current_module_parts(p.run.rc, p.module);
    // The mapped address is read without a lock of the test's own, so the lock counts of 1 below
    // are the run's alone. It is read after the module has been made current, which is what holds
    // the record locked.
    auto *m = static_cast<defobj_module *>(p.module->mapped);
    EXPECT_EQ(p.run.rc->current_module_record, m);
    EXPECT_EQ(p.run.rc->current_parts[0], m->layout);
    EXPECT_EQ(p.run.rc->current_parts[1], m->data_model);
    EXPECT_EQ(p.module->lock_count, 1);
    EXPECT_EQ(m->layout->lock_count, 1);
    // Making another module current first gives up the locks on the previous module and its parts,
    // so the counts return to 0 and do not build up from one switch to the next.
    run_set_current_module_parts(p.run.rc, other);
    EXPECT_EQ(p.module->lock_count, 0);
    EXPECT_EQ(m->layout->lock_count, 0);
    EXPECT_EQ(other->lock_count, 1);
    // Null makes no module current and releases the last one. This must come before other is freed
    // below, or the run would still point to it and hold its lock.
    run_set_current_module_parts(p.run.rc, nullptr);
    EXPECT_EQ(other->lock_count, 0);
    EXPECT_EQ(p.run.rc->current_module, nullptr);
    EXPECT_EQ(p.run.rc->current_parts[0], nullptr);
    defmod_free(p.run.rc, other);
}
