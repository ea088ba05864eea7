// The run's language environment with the real compiler and runtime: the built-in package
// registrations, namespaces and callback modes, units that reach the report through the
// GUQ interface codes, the messages of failing units, DO_SQL on PostgreSQL, user exits from
// a test library, and the wrappers generated around unit bodies.
#include <gtest/gtest.h>

#include <algorithm>

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bridge.h"
#include "db.h"
#include "engine.h"
#include "esv.h"
#include "deu.h"
#include "kolvane.h"
#include "db_fixture.h"
#include "definition.h"
#include "numdate.h"
#include "quarro_engine.h"
#include "run_command.h"
#include "run_model.h"
#include "temporary_folder.h"
#include "k25_messages.h"

namespace {

// Report objects by name for the binding: value kind and value. Names compare without
// case, as the report's own names do.
std::string upper(const char *name)
{
    std::string u = name;
    for (char &c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

struct Objects {
    std::map<std::string, qro_value> values;
    static int32_t get(void *d, const char *name, qro_value *v)
    {
        auto &m = static_cast<Objects *>(d)->values;
        auto at = m.find(upper(name));
        if (at == m.end())
            return 2001;
        *v = at->second;
        return 0;
    }
    static int32_t set(void *d, const char *name, const qro_value &v)
    {
        auto &m = static_cast<Objects *>(d)->values;
        auto at = m.find(upper(name));
        if (at == m.end())
            return 2002;
        at->second = v;
        return 0;
    }
    static int32_t kind(void *d, const char *name)
    {
        auto &m = static_cast<Objects *>(d)->values;
        auto at = m.find(upper(name));
        return at == m.end() ? 0 : at->second.kind;
    }
    qro_binding binding{this, get, set, kind};
    void text(const std::string &name, const std::string &value) { values[name] = qro_value{1, value, false}; }
};

struct LanguageRun {
    run_context *rc = run_context_create(2);
    run_options options{};
    Objects objects;
    LanguageRun(upi_logon_area *logon = nullptr)
    {
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        rc->options = &options;
        qro_bridge_of(rc)->logon = logon;
        EXPECT_EQ(qroenv_init_runtime(rc), 0u);
        qroenv_bind_module(rc, session(), nullptr, &objects.binding, nullptr);
    }
    ~LanguageRun()
    {
        qro_bridge_destroy(rc);
        rc->options = nullptr;
        run_context_destroy(rc);
    }
    dep_session *session() { return rc->bridge->session; }
    // The run's messages so far, one a line; the list is emptied.
    std::string run_messages()
    {
        std::string out;
        while (calpnitems(rc->ca, rc->message_list) > 0) {
            auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
            out += text + std::string("\n");
            calpdelete(rc->ca, rc->message_list, 0);
            rmem_free(rc, text);
        }
        return out;
    }
    dep_progunit *compile(const std::string &source)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = static_cast<uint32_t>(source.size());
        dep_progunit *u = deppucreate(rc->ca, session(), &r);
        EXPECT_EQ(deppucompile(rc->ca, u), 0u) << compile_messages(u);
        return u;
    }
    std::string compile_messages(dep_progunit *u)
    {
        std::string text;
        ca_list *list = deppumessages(u);
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            depmg_request r{};
            r.mask = 0x1 | 0x10;
            depmgget(rc->ca, reinterpret_cast<dep_message *>(calpitem(rc->ca, list, i)), &r);
            text += std::to_string(r.number) + ": " + (r.text ? r.text : "") + "\n";
            rc->ca->free(rc->ca, r.text);
        }
        return text;
    }
    // Runs `body` as a procedure that may call the GUQ interface codes through the
    // declarations below; the boolean result and the run's messages.
    std::string run(const std::string &body, uint8_t *result = nullptr, const std::string &declarations = "")
    {
        std::string source = "PROCEDURE report_code IS\n"
                             " PROCEDURE do_sql(s VARCHAR2); PRAGMA INTERFACE (C, do_sql, 2053);\n"
                             " PROCEDURE user_exit(s VARCHAR2); PRAGMA INTERFACE (C, user_exit, 2054);\n"
                             " PROCEDURE message(n NUMBER, s VARCHAR2); PRAGMA INTERFACE (C, message, 2056);\n"
                             " PROCEDURE break; PRAGMA INTERFACE (C, break, 2057);\n"
                             " PROCEDURE set_maxrow(q VARCHAR2, n NUMBER); PRAGMA INTERFACE (C, set_maxrow, 2058);\n"
                             " PROCEDURE user_exit20(s VARCHAR2); PRAGMA INTERFACE (C, user_exit20, 2064);\n" +
                             declarations + "BEGIN\n" + body + "\nEND;\n";
        dep_progunit *u = compile(source);
        uint8_t answer = 9;
        qroenv_run_trigger(rc, u, "REPORT_CODE", &answer);
        if (result)
            *result = answer;
        std::string out;
        while (calpnitems(rc->ca, rc->message_list) > 0) {
            auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
            out += text + std::string("\n");
            calpdelete(rc->ca, rc->message_list, 0);
            rmem_free(rc, text);
        }
        return out;
    }
};

TEST(LanguageEnvironment, RegistersTheBuiltInPackagesInOrder)
{
    LanguageRun r;
    int32_t count, capacity;
    const depbu_entry *e = depbutable(r.session(), &count, &capacity);
    const char *names[] = {"STANDARD", "STANDARD", "DEBUG",    "LIST",     "STPROC", "STPROC",  "TOOL_ERR", "TOOL_RES",
                           "TOOL_RES", "TOOL_ENV", "TEXT_IO",  "TEXT_IO",  "ZQN_NLS", "ZQN_PROF", "ZQN_PROF",
                           "ZQN_DE",   "ZQN_DE",   "ZQN_FFI",  "ZQN_FFI",  "DDE",    "OLE2",    "GUQ",      "GUQ"};
    const int kinds[] = {2, 3, 2, 2, 2, 3, 2, 2, 3, 2, 2, 3, 2, 2, 3, 2, 3, 2, 3, 2, 2, 2, 3};
    ASSERT_EQ(count, 23);
    for (int i = 0; i < 23; ++i) {
        EXPECT_STREQ(e[i].name, names[i]) << i;
        EXPECT_EQ(e[i].kind, kinds[i]) << i;
    }
}

// Compiling a unit for the run's model also makes its execution context, kept in its
// reference for whoever runs the unit; under RUNDEBUG the context carries the run's debug
// observer of stops, resumes and its end (events 2, 8 and 32), which hears the context go.
TEST(LanguageEnvironment, AUnitCompiledForTheModelKeepsItsExecutionContextWithTheDebugObserver)
{
    static std::vector<uint32_t> heard;
    for (const int32_t rundebug : {0, 1}) {
        LanguageRun run;
        run.options.rundebug = rundebug;
        qro_model_units units;
        units.debug_event = [](ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t record) -> uint32_t {
            heard.push_back(events);
            if (events == 32)
                std::free(reinterpret_cast<void *>(record));
            return 0;
        };
        units.debug_record = [](run_context *) -> void * { return std::malloc(1); };
        const rtm_unit_compiler compiler = qroenv_model_unit_compiler(&units);
        rtm_model model;
        rtm_defobj source;
        source.name = "BEFOREREPORT";
        source.text["QROLFID_ST"] = "return (true);";
        rtm_unit_ref ref;
        ref.kind = 7;
        ref.definition = &source;
        int32_t previous = 0;
        ASSERT_EQ(compiler.bind(compiler.data, run.rc, model, &previous), 0);
        rtm_compiled_unit compiled;
        ASSERT_EQ(compiler.compile(compiler.data, run.rc, model, ref, compiled), 0);
        ASSERT_TRUE(compiled.compiled);
        qro_formula_run *kept = qroenv_unit_run(&ref);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(kept->execution, nullptr);
        depxc_request got{};
        got.mask = 0x800;
        ASSERT_EQ(depxcget(run.rc->ca, kept->execution, &got), 0u);
        ASSERT_NE(got.observers, nullptr);
        const int32_t before = calpnitems(run.rc->ca, got.observers);
        // The unit answers in its kept context, as often as it is asked.
        for (int i = 0; i < 2; ++i) {
            uint8_t answer = 0;
            EXPECT_EQ(qroenv_trigger_evaluate(run.rc, kept, static_cast<dep_progunit *>(ref.code), "BEFOREREPORT", &answer), 0u);
            EXPECT_EQ(answer, 1);
        }
        heard.clear();
        compiler.release(compiler.data, run.rc, ref);
        EXPECT_EQ(ref.execution, nullptr);
        if (rundebug)
            EXPECT_EQ(heard, std::vector<uint32_t>{32}) << "observers before: " << before;
        else
            EXPECT_TRUE(heard.empty());
    }
}

// A toolkit application for the windows of a run; it outlives the run that uses it.
struct RunToolkit {
    ut_context *toolkit = utcnc();
    RunToolkit()
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(toolkit, nullptr);
        uiwsst(toolkit, nullptr);
    }
    ~RunToolkit()
    {
        uiwssh(toolkit);
        uiapsh(toolkit);
        utcnd(toolkit);
    }
};

// The alerts a run put to its user, answered with the first button.
std::vector<std::string> g_asked;
int32_t ask_first(run_context *, int32_t, const char *text, const int32_t[3], int32_t)
{
    g_asked.push_back(text ? text : "");
    return 1;
}

// The run's interpreter over its session and toolkit: titled with the current module's name,
// its windows for runs and for the editor loaded and kept; the session's confirmations come
// to the run, which confirms one request outright, refuses name clashes (telling a run whose
// caller mode is 1) and asks the user the others only while an interpreter window is open.
TEST(LanguageEnvironment, TheInterpreterIsMadeForTheRunAndAsksOnlyWhileItsWindowIsOpen)
{
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    RunToolkit tk;
    LanguageRun r;
    r.rc->store_context = tk.toolkit;
    depcx_request settings{};
    ASSERT_EQ(qroenv_create_interpreter(r.rc, &settings), 0u);
    ASSERT_NE(r.rc->bridge->interpreter, nullptr);
    EXPECT_EQ(settings.mask0 & ((1u << 18) | (1u << 19)), (1u << 18) | (1u << 19));
    ASSERT_EQ(settings.confirm, &qroenv_confirm);
    ASSERT_EQ(depcxset(r.session(), &settings), 0u);

    char title[DEUCX_TITLE_PART] = "x";
    qroenv_interpreter_title(r.rc->bridge->interpreter, title, reinterpret_cast<uintptr_t>(r.rc));
    EXPECT_STREQ(title, "");
    r.rc->current_module = defmod_new_record(r.rc, "EMPLOYEES", 1);
    ASSERT_NE(r.rc->current_module, nullptr);
    qroenv_interpreter_title(r.rc->bridge->interpreter, title, reinterpret_cast<uintptr_t>(r.rc));
    EXPECT_STREQ(title, "EMPLOYEES");
    defmod_free(r.rc, r.rc->current_module);
    r.rc->current_module = nullptr;

    for (int32_t for_runs : {1, 0}) {
        ASSERT_EQ(qroenv_load_interpreter(r.rc, for_runs), 0u) << for_runs;
        EXPECT_NE(r.rc->bridge->interpreter_windows[for_runs], nullptr);
    }
    EXPECT_NE(r.rc->bridge->interpreter_windows[0], r.rc->bridge->interpreter_windows[1]);

    // A designer's run takes its units through the window for runs: a unit that completes
    // answers as it does anywhere, a failing one is reported and never counts true.
    r.rc->program_type = 1;
    uint8_t result = 9;
    EXPECT_EQ(r.run("message(1, 'inside');", &result), "MSG-00001: inside\n");
    EXPECT_EQ(result, 1);
    result = 9;
    const std::string failed = r.run("raise zero_divide;", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(failed.find("KVX-"), std::string::npos) << failed;
    r.rc->program_type = 2;

    run_dialog_services dialogs{};
    dialogs.alert = ask_first;
    r.rc->dialogs = &dialogs;
    const char *name[] = {"P_TOTAL"};
    struct {
        uint32_t request;
        int32_t open, caller_mode;
        int32_t answer;
        size_t asked;
        bool reported;
    } cases[] = {
        {421414785u, 0, 0, 1, 0, false},       // confirmed without asking
        {DEPPU_ASK_CLASH, 1, 0, 0, 0, false},  // a clash is refused
        {DEPPU_ASK_CLASH_HERE, 1, 1, 0, 0, true},
        {DEPPU_ASK_APPLY_CLASH, 0, 1, 0, 0, true},
        {DEPPU_ASK_CLASH_OUTER, 1, 0, 1, 1, false},  // asked while the window is open
        {DEPPU_ASK_CLASH_OUTER, 0, 0, 0, 0, false},  // refused without one
    };
    for (const auto &c : cases) {
        g_asked.clear();
        r.rc->bridge->interpreter_open = c.open;
        r.rc->caller_mode = c.caller_mode;
        int32_t answer = -1;
        ASSERT_EQ(settings.confirm(r.rc->ca, r.session(), settings.confirm_data, c.request, 1, name, &answer), 0u);
        EXPECT_EQ(answer, c.answer) << std::hex << c.request;
        EXPECT_EQ(g_asked.size(), c.asked) << std::hex << c.request;
        const std::string shown = r.run_messages();
        EXPECT_EQ(shown.find("KVX-0733") != std::string::npos, c.reported) << std::hex << c.request << shown;
    }
    // The question carries the unit's name.
    ASSERT_EQ(g_asked.size(), 0u);
    r.rc->bridge->interpreter_open = 1;
    int32_t answer = 0;
    ASSERT_EQ(qroenv_confirm(r.rc->ca, r.session(), reinterpret_cast<uintptr_t>(r.rc), DEPPU_ASK_CLASH_OUTER, 1, name,
                             &answer), 0u);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_NE(g_asked[0].find("P_TOTAL"), std::string::npos) << g_asked[0];
    r.rc->dialogs = nullptr;
}

// What run control heard of the run's interpreter: each event with the window it came with, or
// the topic help was asked for.
struct heard_event {
    uint32_t event;
    uintptr_t window;
    std::string topic;
};
std::vector<heard_event> g_heard;
uint32_t hear(ca_context *, uintptr_t, uint32_t event, uintptr_t argument, uintptr_t)
{
    g_heard.push_back({event, event == 8 ? 0 : argument, event == 8 ? reinterpret_cast<const char *>(argument) : ""});
    return 0;
}

// Run control's observer goes onto the run's interpreter as it is made: it hears a window of
// the interpreter shown and hidden, and help asked for, with the topic the environment asks.
TEST(LanguageEnvironment, RunControlHearsTheInterpretersWindowsShownHiddenAndTheirHelp)
{
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    RunToolkit tk;
    LanguageRun r;
    r.rc->store_context = tk.toolkit;
    r.rc->interpreter_observer = hear;
    g_heard.clear();
    depcx_request settings{};
    ASSERT_EQ(qroenv_create_interpreter(r.rc, &settings), 0u);
    ASSERT_EQ(qroenv_load_interpreter(r.rc, 0), 0u);
    ui_window *window = r.rc->bridge->interpreter_windows[0];
    ASSERT_NE(window, nullptr);
    const auto shown = reinterpret_cast<uintptr_t>(window);
    ASSERT_EQ(deuiwshow(tk.toolkit, window), 0u);
    ASSERT_EQ(deuiwhide(tk.toolkit, window), 0u);
    // Help on the window asks for its topic, which run control is told before it is shown.
    deucxhelp(r.rc->bridge->interpreter, window);
    ASSERT_EQ(g_heard.size(), 3u);
    EXPECT_EQ(g_heard[0].event, 1u);
    EXPECT_EQ(g_heard[0].window, shown);
    EXPECT_EQ(g_heard[1].event, 2u);
    EXPECT_EQ(g_heard[1].window, shown);
    EXPECT_EQ(g_heard[2].event, 8u);
    EXPECT_EQ(g_heard[2].topic, "deuiw");
}

TEST(LanguageEnvironment, SearchPathJoinsBothVariables)
{
    setenv("TARVEX25_PATH", "/a", 1);
    setenv("QUENDAL_PATH", "/b", 1);
    LanguageRun r;
    unsetenv("TARVEX25_PATH");
    unsetenv("QUENDAL_PATH");
    depcx_request q{};
    q.mask0 = 1u << 15;
    ASSERT_EQ(depcxget(r.session(), &q), 0u);
    ASSERT_NE(q.search_path, nullptr);
    EXPECT_EQ(calpnitems(r.rc->ca, q.search_path), 2);
}

TEST(LanguageEnvironment, NamespaceNamesAreCutAndNumberedWithWrappingIdentifiers)
{
    LanguageRun r;
    char *name = qroenv_make_namespace_name(r.rc, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    std::string first = name;
    std::free(name);
    EXPECT_EQ(first.substr(0, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(first.size(), 30u);
    int id = std::stoi(first.substr(26));
    for (int i = id + 1; i <= 1000; ++i)
        std::free(qroenv_make_namespace_name(r.rc, nullptr));
    name = qroenv_make_namespace_name(r.rc, nullptr);
    EXPECT_STREQ(name, "NS_0001");
    std::free(name);
}

TEST(LanguageEnvironment, CallbackModesMoveFromNewToDesignToRunAndBack)
{
    LanguageRun r;
    int32_t previous = 99;
    dep_namespace *ns;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_NONE, &previous), 0u);
    EXPECT_EQ(previous, -1);
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, nullptr), 0u);
    ASSERT_NE(ns, nullptr);
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    EXPECT_EQ(previous, QRO_MODE_DESIGN);
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    EXPECT_EQ(previous, QRO_MODE_RUN);
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    EXPECT_EQ(previous, QRO_MODE_RUN);
    // A library module shares the current namespace.
    dep_namespace *library = nullptr;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 4, &library, nullptr), 0u);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(r.rc->bridge->current_namespace, ns);
    qroenv_destroy_module_namespace(r.rc, 4, ns);
    EXPECT_EQ(r.rc->bridge->current_namespace, ns);
    qroenv_destroy_module_namespace(r.rc, 1, ns);
    EXPECT_EQ(r.rc->bridge->current_namespace, nullptr);
}

TEST(ReportPackage, MessageShowsItsNumberInFiveDigits)
{
    LanguageRun r;
    uint8_t result = 9;
    EXPECT_EQ(r.run("message(7, 'x'); message(-42, 'minus');", &result), "MSG-00007: x\nMSG--0042: minus\n");
    EXPECT_EQ(result, 1);
}

TEST(ReportPackage, NullResultCountsTrueAndIsNotedUnderRundebug)
{
    LanguageRun r;
    r.options.rundebug = 1;
    uint8_t result = 9;
    std::string shown = r.run("NULL;", &result);
    EXPECT_EQ(result, 1);
    EXPECT_NE(shown.find("KVX-1412: Program unit REPORT_CODE returned NULL"), std::string::npos) << shown;
}

TEST(ReportPackage, ContextRuleRefusesCallsOutsideTheirTriggers)
{
    LanguageRun r;
    r.rc->bridge->trigger_kind = QRO_TRIGGERS_FORM;
    uint8_t result = 9;
    std::string shown = r.run("set_maxrow('Q_1', 10);", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(shown.find("KVX-1426"), std::string::npos) << shown;
    EXPECT_NE(shown.find("REPORT_CODE"), std::string::npos) << shown;
    r.rc->bridge->trigger_kind = QRO_TRIGGERS_REPORT;
    EXPECT_NE(r.run("break;").find("KVX-"), 0u);
    // Outside the report-running programs every call is allowed.
    r.rc->program_type = 3;
    r.rc->bridge->trigger_kind = QRO_TRIGGERS_FORM;
    EXPECT_TRUE(guq_call_allowed(r.rc, 8));
}

struct Query {
    bool executed = false;
    int32_t rows = -1;
    static int32_t find(void *, const char *name) { return std::string(name) == "Q_1" ? 0 : 1427; }
    static int32_t set(void *d, const char *, int32_t rows)
    {
        auto *q = static_cast<Query *>(d);
        if (q->executed)
            return 500;
        q->rows = rows;
        return 0;
    }
};

TEST(ReportPackage, SetMaxrowAfterTheQueryRanIsRefused)
{
    LanguageRun r;
    Query q;
    guq_query_access access{&q, Query::find, Query::set};
    guq_set_query_access(r.rc, &access);
    r.rc->bridge->trigger_kind = QRO_TRIGGERS_REPORT;
    EXPECT_EQ(r.run("set_maxrow('Q_1', 10);"), "");
    EXPECT_EQ(q.rows, 10);
    EXPECT_NE(r.run("set_maxrow('Q_9', 10);").find("KVX-1427"), std::string::npos);
    q.executed = true;
    EXPECT_NE(r.run("set_maxrow('Q_1', 20);").find("KVX-1423"), std::string::npos);
    EXPECT_NE(r.run("set_maxrow('Q_1', 2.5);").find("KVX-1417"), std::string::npos);
    EXPECT_NE(r.run("set_maxrow(NULL, 2);").find("KVX-1418"), std::string::npos);
}

TEST(ReportPackage, FailingUnitsGiveTheirMessageAndNeverCountTrue)
{
    LanguageRun r;
    uint8_t result = 9;
    std::string shown = r.run("message(1, 'before'); raise zero_divide;", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(shown.find("MSG-00001: before"), std::string::npos);
    // The environment's texts of the failure, one message argument each.
    EXPECT_NE(shown.find("KVX-0450: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("1476"), std::string::npos) << shown;
    // A unit with no code.
    deppu_request u{};
    u.mask1 = 0x1;
    u.main_text = const_cast<char *>("PROCEDURE never IS BEGIN NULL; END;");
    u.main_length = static_cast<uint32_t>(std::strlen(u.main_text));
    dep_progunit *unit = deppucreate(r.rc->ca, r.session(), &u);
    result = 9;
    EXPECT_EQ(qroenv_run_trigger(r.rc, unit, "NEVER", &result), 1414u);
    EXPECT_EQ(result, 0);
}

// DO_SQL on the test server with the report's objects as binds and INTO targets.
class DoSql : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        db.exec("CREATE TABLE emp (name varchar(20), note varchar(40), hired timestamp(0))");
        db.exec("INSERT INTO emp VALUES ('KING', 'none', '2001-03-05 14:07:09')");
        db.exec("INSERT INTO emp VALUES ('O''NEIL', 'none', NULL)");
        ASSERT_EQ(upicom(&db.lda), 0);
    }
    std::string psql(const std::string &sql)
    {
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + sql + "\"");
    }
};

TEST_P(DoSql, UpdateBindsAReportColumnHoldingAQuote)
{
    LanguageRun r(&db.lda);
    r.objects.text("ENAME", "O'NEIL");
    r.objects.text("NOTE", "fine");
    EXPECT_EQ(r.run("do_sql('update   emp  set note = :note where name = :ename');"), "");
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(psql("SELECT note FROM emp ORDER BY name"), "none\nfine\n");
}

TEST_P(DoSql, SelectIntoAssignsTheFirstRowAndDatesAsFifteenCharacters)
{
    LanguageRun r(&db.lda);
    r.objects.text("WHO", "");
    r.objects.text("WHEN_HIRED", "");
    r.objects.text("ENAME", "KING");
    EXPECT_EQ(r.run("do_sql('select name, hired into :who, :when_hired from emp where name = :ename');"), "");
    EXPECT_EQ(r.objects.values["WHO"].bytes, "KING");
    EXPECT_EQ(r.objects.values["WHEN_HIRED"].bytes, " 20010305140709");
    // No row: nothing changes and the statement succeeds.
    r.objects.text("ENAME", "NOBODY");
    EXPECT_EQ(r.run("do_sql('select name into :who from emp where name = :ename');"), "");
    EXPECT_EQ(r.objects.values["WHO"].bytes, "KING");
}

TEST_P(DoSql, MoreTargetsThanItemsFailsWith2310)
{
    LanguageRun r(&db.lda);
    r.objects.text("A", ""), r.objects.text("B", ""), r.objects.text("C", "");
    std::string shown = r.run("do_sql('select name, note into :a, :b, :c from emp');");
    EXPECT_NE(shown.find("KVX-1425"), std::string::npos) << shown;
    EXPECT_NE(shown.find("KVX-2310"), std::string::npos) << shown;
    // A statement the server refuses gives the server's own text.
    shown = r.run("do_sql('select nothing from nowhere');");
    EXPECT_NE(shown.find("nowhere"), std::string::npos) << shown;
    // An unknown report object.
    shown = r.run("do_sql('update emp set note = :missing');");
    EXPECT_NE(shown.find("KVX-2316"), std::string::npos) << shown;
}

TEST_P(DoSql, EightyOneBindsAreAllBound)
{
    LanguageRun r(&db.lda);
    std::string sum;
    for (int i = 1; i <= 81; ++i) {
        r.objects.text("B" + std::to_string(i), std::to_string(i));
        sum += (i > 1 ? " + " : "") + std::string(":b") + std::to_string(i) + "::int";
    }
    r.objects.text("TOTAL", "");
    EXPECT_EQ(r.run("do_sql('select " + sum + " into :total from emp where name = ''KING''');"), "");
    EXPECT_EQ(r.objects.values["TOTAL"].bytes, "3321");
}

// A unit's own statement in a run runs through the query manager's dispatcher on the run's
// logon: the run's busy display is on around it, and the run's cancel check stops one that
// takes long with 1013, which fails the unit.
TEST_P(DoSql, AUnitsStatementsFollowTheRunsBusyAndCancelCallbacks)
{
    LanguageRun r(&db.lda);
    dep_namespace *ns = nullptr;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, nullptr), 0u);
    int32_t previous = 0;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    static int busy_on, busy_off, asked;
    busy_on = busy_off = asked = 0;
    r.rc->busy = [](run_context *, int32_t, int32_t on) -> int32_t {
        ++(on ? busy_on : busy_off);
        return 0;
    };
    EXPECT_EQ(r.run("DECLARE n NUMBER; BEGIN SELECT count(*) INTO n FROM emp; "
                    "message(n, 'rows'); END;"),
              "MSG-00002: rows\n");
    EXPECT_GE(busy_on, 2);  // the execute and the fetch
    EXPECT_EQ(busy_on, busy_off);
    r.rc->cancel_check = [](run_context *) -> int32_t { return ++asked; };
    db.exec("CREATE VIEW slow AS SELECT 7 AS n FROM pg_sleep(2)");
    ASSERT_EQ(upicom(&db.lda), 0);
    std::string shown = r.run("DECLARE k NUMBER; BEGIN SELECT n INTO k FROM slow; message(k, 'rows'); END;");
    EXPECT_GT(asked, 0);
    EXPECT_EQ(shown.find("MSG-"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1013"), std::string::npos) << shown;
    r.rc->cancel_check = nullptr;
    r.rc->busy = nullptr;
    EXPECT_EQ(r.run("DECLARE n NUMBER; BEGIN SELECT count(*) INTO n FROM emp; message(n, 'again'); END;"),
              "MSG-00002: again\n");
    // On a connection of another server the statements run as well, even one that cannot
    // run a call without blocking.
    TemporaryFolder folder;
    Session lite;
    ASSERT_EQ(lite.logon("scott/tiger@sqlite:" + (folder.path() / "lite.db").string()), 0) << lite.error();
    lite.exec("CREATE TABLE emp (name varchar(20))");
    lite.exec("INSERT INTO emp VALUES ('A')");
    lite.exec("INSERT INTO emp VALUES ('B')");
    lite.exec("INSERT INTO emp VALUES ('C')");
    ASSERT_EQ(upicom(&lite.lda), 0);
    depcx_request use{};
    use.mask0 = 1u << 10;
    use.connection = &lite.lda;
    ASSERT_EQ(depcxset(r.session(), &use), 0u);
    EXPECT_EQ(r.run("DECLARE n NUMBER; BEGIN SELECT count(*) INTO n FROM emp; message(n, 'there'); END;"),
              "MSG-00003: there\n");
    use.connection = &db.lda;
    ASSERT_EQ(depcxset(r.session(), &use), 0u);
    qroenv_destroy_module_namespace(r.rc, 1, ns);
}

// The run set's room for an object a unit's own SELECT or FETCH writes: counted on its way to
// the run's entries, so a unit that writes its targets any other way shows here.
struct CountedDefines {
    static inline decltype(&depcb5bvfdefine) bind;
    static inline decltype(&depcb6bvafterf) store;
    static inline int binds, stores;
    static int32_t counted_bind(ca_context *c, dep_session *s, uintptr_t data, int32_t number, uint8_t **value,
                                uint32_t *capacity, uint16_t **returned, int16_t **indicator)
    {
        ++binds;
        return bind(c, s, data, number, value, capacity, returned, indicator);
    }
    static int32_t counted_store(ca_context *c, dep_session *s, uintptr_t data, int32_t number)
    {
        ++stores;
        return store(c, s, data, number);
    }
    // Puts the counters in the session's set, or takes both entries out of it.
    static void install(dep_session *session, bool counted)
    {
        depcb_table table{};
        depcx_request q{};
        q.mask0 = 1u << 16;
        q.callbacks = &table;
        ASSERT_EQ(depcxget(session, &q), 0u);
        if (counted) {
            bind = reinterpret_cast<decltype(bind)>(table.entries[6]);
            store = reinterpret_cast<decltype(store)>(table.entries[7]);
            ASSERT_TRUE(bind && store);
            table.entries[6] = reinterpret_cast<void *>(&counted_bind);
            table.entries[7] = reinterpret_cast<void *>(&counted_store);
        } else {
            table.entries[6] = table.entries[7] = nullptr;
        }
        binds = stores = 0;
        ASSERT_EQ(depcxset(session, &q), 0u);
    }
};

// A unit's own SELECT INTO and FETCH INTO report objects: the run gives each target's room
// when the statement defines its outputs and stores it into the object after every fetch; a
// host without those entries still gets its objects written, through the unit's own slots.
TEST_P(DoSql, SelectAndFetchIntoReportObjectsGoThroughTheRunsRoom)
{
    LanguageRun r(&db.lda);
    dep_namespace *ns = nullptr;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, nullptr), 0u);
    int32_t previous = 0;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    CountedDefines::install(r.session(), true);
    r.objects.text("WHO", "");
    r.objects.text("WHAT", "");
    r.objects.values["N"] = qro_value{2, "", true};
    EXPECT_EQ(r.run("SELECT name, note INTO :who, :what FROM emp WHERE name = 'KING';"), "");
    EXPECT_EQ(r.objects.values["WHO"].bytes, "KING");
    EXPECT_EQ(r.objects.values["WHAT"].bytes, "none");
    EXPECT_EQ(CountedDefines::binds, 2);
    EXPECT_EQ(CountedDefines::stores, 2);
    EXPECT_EQ(r.run("OPEN c; FETCH c INTO :who; FETCH c INTO :who; CLOSE c;", nullptr,
                    " CURSOR c IS SELECT name FROM emp ORDER BY name;\n"),
              "");
    EXPECT_EQ(r.objects.values["WHO"].bytes, "O'NEIL");
    EXPECT_EQ(CountedDefines::binds, 4);
    EXPECT_EQ(CountedDefines::stores, 4);
    EXPECT_EQ(r.run("SELECT count(*) INTO :n FROM emp; message(:n + 1, 'rows');"), "MSG-00003: rows\n");
    EXPECT_FALSE(r.objects.values["N"].null);
    EXPECT_EQ(CountedDefines::stores, 5);
    // A null column makes the object null.
    EXPECT_EQ(r.run("SELECT hired INTO :what FROM emp WHERE name = 'O''NEIL';"), "");
    EXPECT_TRUE(r.objects.values["WHAT"].null);

    CountedDefines::install(r.session(), false);
    EXPECT_EQ(r.run("SELECT name INTO :who FROM emp WHERE name = 'KING';"), "");
    EXPECT_EQ(r.objects.values["WHO"].bytes, "KING");
    EXPECT_EQ(r.run("SELECT count(*) INTO :n FROM emp; message(:n + 2, 'rows');"), "MSG-00004: rows\n");
    EXPECT_EQ(CountedDefines::binds + CountedDefines::stores, 0);
    qroenv_destroy_module_namespace(r.rc, 1, ns);
}

INSTANTIATE_TEST_SUITE_P(Databases, DoSql, testing::Values(Kind::postgres), kind_name);

// Every callback set answers the code on top of the common area's error stack in its
// error-code entry, and 0 when the stack is empty, so that a design session sees the same
// failure a run does.
TEST(ProgramUnits, EveryCallbackSetAnswersTheErrorOnTop)
{
    for (int32_t mode : {QRO_MODE_DESIGN, QRO_MODE_EDIT, QRO_MODE_RUN}) {
        SCOPED_TRACE(mode);
        LanguageRun r;
        dep_namespace *ns = nullptr;
        ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, nullptr), 0u);
        int32_t previous = 0;
        ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), mode, &previous), 0u);
        depcb_table table{};
        depcx_request q{};
        q.mask0 = 1u << 16;
        q.callbacks = &table;
        ASSERT_EQ(depcxget(r.session(), &q), 0u);
        auto code = reinterpret_cast<decltype(&depcb1bvdir)>(table.entries[1]);
        ca_context *c = r.rc->ca;
        caxerclear(c);
        EXPECT_EQ(code(c, r.session(), 0, 1, 0), 0);
        caxer0push(c, 1435);
        EXPECT_EQ(code(c, r.session(), 0, 1, 0), 1435);
        caxerclear(c);
    }
}

// The run set's fetch straight into a report object: room of the object's width made once,
// stored back after the fetch (null for indicator -1, 1435 with the object's name for a cut
// value, 1420 for a number never bound); the direction entry answers the error on top.
TEST(ProgramUnits, FetchedRoomOfAReportObjectIsStoredIntoIt)
{
    LanguageRun r;
    dep_namespace *ns = nullptr;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, nullptr), 0u);
    int32_t previous = 0;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    r.objects.text("ENAME", "");
    r.objects.values["SAL"] = qro_value{2, "", true};
    depcb_table table{};
    depcx_request q{};
    q.mask0 = 1u << 16;
    q.callbacks = &table;
    ASSERT_EQ(depcxget(r.session(), &q), 0u);
    auto find = reinterpret_cast<decltype(&depcb0bvref)>(table.entries[0]);
    auto bind = reinterpret_cast<decltype(&depcb5bvfdefine)>(table.entries[6]);
    auto store = reinterpret_cast<decltype(&depcb6bvafterf)>(table.entries[7]);
    auto direction = reinterpret_cast<decltype(&depcb1bvdir)>(table.entries[1]);
    ASSERT_NE(bind, reinterpret_cast<decltype(bind)>(&depcb5bvfdefine));
    ca_context *c = r.rc->ca;
    uintptr_t data = 0;
    {
        depcx_request h{};
        h.mask0 = 0x1;
        ASSERT_EQ(depcxget(r.session(), &h), 0u);
        data = h.host_data;
    }
    int32_t ename = 0, sal = 0;
    ASSERT_EQ(find(c, r.session(), data, "ename", 0, &ename), 0);
    ASSERT_EQ(find(c, r.session(), data, "sal", 0, &sal), 0);
    uint8_t *room = nullptr, *again = nullptr;
    uint32_t capacity = 0;
    uint16_t *length = nullptr;
    int16_t *indicator = nullptr;
    ASSERT_EQ(bind(c, r.session(), data, ename, &room, &capacity, &length, &indicator), 0);
    EXPECT_EQ(capacity, 32767u);
    std::memcpy(room, "KING", 4);
    *length = 4;
    *indicator = 0;
    ASSERT_EQ(store(c, r.session(), data, ename), 0);
    EXPECT_EQ(r.objects.values["ENAME"].bytes, "KING");
    EXPECT_FALSE(r.objects.values["ENAME"].null);
    ASSERT_EQ(bind(c, r.session(), data, ename, &again, &capacity, &length, &indicator), 0);
    EXPECT_EQ(again, room);
    *indicator = -1;
    ASSERT_EQ(store(c, r.session(), data, ename), 0);
    EXPECT_TRUE(r.objects.values["ENAME"].null);
    ASSERT_EQ(bind(c, r.session(), data, sal, &room, &capacity, &length, &indicator), 0);
    EXPECT_EQ(capacity, 22u);
    // A value the room cut names its object.
    ASSERT_EQ(bind(c, r.session(), data, ename, &room, &capacity, &length, &indicator), 0);
    *indicator = 300;
    EXPECT_EQ(store(c, r.session(), data, ename), 1435);
    EXPECT_EQ(caxercode(c), 1435u);
    EXPECT_EQ(direction(c, r.session(), data, ename, 1), 1435);
    caxerclear(c);
    EXPECT_EQ(direction(c, r.session(), data, ename, 1), 0);
    // A number that was never bound has no room to store.
    int32_t other = 0;
    r.objects.text("NOTE", "n");
    ASSERT_EQ(find(c, r.session(), data, "note", 0, &other), 0);
    EXPECT_EQ(store(c, r.session(), data, other), 1420);
    caxerclear(c);
    // The rooms go with the binding.
    qroenv_clear_runtime_binding(r.rc, r.session());
    EXPECT_TRUE(r.rc->bridge->bound_values.empty());
    qroenv_destroy_module_namespace(r.rc, 1, ns);
}


TEST(UserExits, TestLibraryIsFoundRememberedAndUnloaded)
{
    // The list's environment references are expanded.
    setenv("BRIDGE_EXIT_LIBRARY", BRIDGE_TEST_EXITS, 1);
    setenv("KVX25_USEREXIT", "/nowhere/missing.so;%BRIDGE_EXIT_LIBRARY%", 1);
    LanguageRun r;
    EXPECT_EQ(r.run("user_exit('ECHO   one  \"two   three\"');"), "");
    void *library = dlopen(BRIDGE_TEST_EXITS, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto last = reinterpret_cast<const char *(*)()>(dlsym(library, "test_exits_last_command"));
    EXPECT_STREQ(last(), "ECHO one \"two   three\"");
    EXPECT_EQ(r.rc->bridge->exit_map["ECHO"], BRIDGE_TEST_EXITS);
    EXPECT_EQ(r.run("user_exit20('OK');"), "");
    // A library exit's precompiled SQL reaches the report's objects while it runs, and only then.
    r.objects.text("ENAME", "KING");
    r.objects.text("NOTE", "");
    EXPECT_EQ(r.run("user_exit('COPY');"), "");
    EXPECT_EQ(r.objects.values["NOTE"].bytes, "KING");
    sql_host_request after{"ENAME", 5, nullptr, 0, 0, nullptr};
    EXPECT_EQ(precomp_get_host_values(&after), -1);
    std::string shown = r.run("user_exit('FAIL now');");
    EXPECT_NE(shown.find("KVX-1416: User exit FAIL failed: the exit broke"), std::string::npos) << shown;
    shown = r.run("user_exit('NOSUCH');");
    EXPECT_NE(shown.find("KVX-1415: User exit NOSUCH was not found."), std::string::npos) << shown;
    EXPECT_NE(shown.find("/nowhere/missing.so"), std::string::npos) << shown;
    // Without the runner's own table, a built-in exit's name is looked for in the libraries.
    shown = r.run("user_exit('YMECPF x');");
    EXPECT_NE(shown.find("KVX-1415: User exit YMECPF was not found."), std::string::npos) << shown;
    uexit_unload_all(r.rc);
    dlclose(library);
    EXPECT_EQ(dlopen(BRIDGE_TEST_EXITS, RTLD_NOW | RTLD_NOLOAD), nullptr);
    unsetenv("KVX25_USEREXIT");
    unsetenv("BRIDGE_EXIT_LIBRARY");
}

// The run's own exits, as run control installs them, are found before any library that has an
// exit of the same name, in any letter case, and get the command as a library exit does; what
// an exit writes into the error text is the failure the report sees.
std::string builtin_command;
run_context *builtin_run = nullptr;
int32_t builtin_echo(const char *command, char *error, size_t size)
{
    builtin_command = command;
    if (std::strstr(command, "broken"))
        std::snprintf(error, size, "the built-in broke");
    return 0;
}
// Reads a report object the report does not have, as an exit's GET of a misspelt name does.
int32_t builtin_read(const char *, char *, size_t)
{
    std::string text;
    int16_t indicator = 0;
    uexit_get_column_text(builtin_run, "NOSUCH", &text, &indicator);
    return 0;
}

TEST(UserExits, TheRunsOwnExitsComeBeforeTheLibraries)
{
    setenv("KVX25_USEREXIT", BRIDGE_TEST_EXITS, 1);
    const uexit_entry builtins[] = {{"ECHO", builtin_echo, 2}, {"READ", builtin_read, 2}, {nullptr, nullptr, 0}};
    LanguageRun r;
    r.rc->builtin_exits = builtins;
    builtin_run = r.rc;
    EXPECT_EQ(r.run("user_exit('echo   one  \"two   three\"');"), "");
    EXPECT_EQ(builtin_command, "echo one \"two   three\"");
    EXPECT_EQ(dlopen(BRIDGE_TEST_EXITS, RTLD_NOW | RTLD_NOLOAD), nullptr) << "no library was needed";
    EXPECT_EQ(r.run("user_exit20('ECHO twenty');"), "");
    EXPECT_EQ(builtin_command, "ECHO twenty");
    std::string shown = r.run("user_exit('ECHO broken');");
    EXPECT_NE(shown.find("KVX-1416: User exit ECHO failed: the built-in broke"), std::string::npos) << shown;
    // The failure an error frame explains still names the exit.
    shown = r.run("user_exit('READ');");
    EXPECT_NE(shown.find("KVX-1416: User exit READ failed: KVX-2001: Column NOSUCH cannot be read"),
              std::string::npos) << shown;
    uexit_unload_all(r.rc);
    unsetenv("KVX25_USEREXIT");
}

TEST(UserExits, DateColumnsReadAsFourteenDigits)
{
    LanguageRun r;
    uint8_t date[7] = {120, 101, 3, 5, 15, 8, 10};
    r.objects.values["HIRED"] = qro_value{12, std::string(reinterpret_cast<char *>(date), 7), false};
    r.objects.values["GONE"] = qro_value{12, "", true};
    std::string text;
    int16_t indicator;
    ASSERT_EQ(uexit_get_column_text(r.rc, "HIRED", &text, &indicator), 0);
    EXPECT_EQ(text, "20010305140709");
    EXPECT_EQ(indicator, 0);
    ASSERT_EQ(uexit_get_column_text(r.rc, "GONE", &text, &indicator), 0);
    EXPECT_EQ(indicator, -1);
    EXPECT_EQ(uexit_get_column_text(r.rc, "NONE", &text, &indicator), 2001);
    ASSERT_EQ(uexit_set_column_text(r.rc, "HIRED", "19991231235958", 14, 0), 0);
    EXPECT_EQ(r.objects.values["HIRED"].bytes, std::string("\x77\xc7\x0c\x1f\x18\x3c\x3b", 7));
}

TEST(ProgramUnits, GeneratedWrappersAroundBodies)
{
    LanguageRun r;
    dep_namespace *ns;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, nullptr), 0u);
    struct Case {
        int kind;
        const char *owner, *type, *body, *header, *tail;
    } cases[] = {
        {4, "CF_PAY", "number", ":salary + coalesce(:bonus, 0)",
         "function CF_PAYFormula return number is\nbegin\n\n return (", ");\nend;"},
        {4, "CF_PAY", "number", "return :salary;", "function CF_PAYFormula return number is\nbegin\n\n", "\nend;"},
        {4, "CF_PAY", "number", "", "function CF_PAYFormula return number is\nbegin\n\n return (null);", "\nend;"},
        {2, "G_EMP", nullptr, "return (:sal > 0);", "function G_EMPFilter return boolean is\nbegin\n\n",
         "  return (TRUE);\nend;"},
        {7, "R", nullptr, "null;", "function BeforeReport return boolean is\nbegin\n\n", "  return (TRUE);\nend;"},
        {12, "F_1", nullptr, "function f return boolean is begin return true; end;", "", ""},
        {0, "X", nullptr, "procedure p is begin null; end;", "", ""},
        {4, "CF_X", "char", "-- procedure in a comment\n'a'", "function CF_XFormula return char is\nbegin\n\n return (",
         ");\nend;"},
    };
    for (const Case &c : cases) {
        qrounit_wrapper w;
        ASSERT_EQ(qrounit_build_wrapper(r.rc, c.kind, c.owner, c.type, c.body, &w), 0u);
        EXPECT_EQ(w.header, c.header) << c.body;
        EXPECT_EQ(w.tail, c.tail) << c.body;
    }
    // A name that clashes with a unit of the namespace is cut and numbered.
    deppu_request u{};
    u.mask1 = 0x4000;
    u.name = const_cast<char *>("G_EMPFilter");
    ASSERT_NE(deppucreate(r.rc->ca, r.session(), &u), nullptr);
    r.rc->current_module = reinterpret_cast<defhandle *>(1);
    qrounit_wrapper w;
    ASSERT_EQ(qrounit_build_wrapper(r.rc, 2, "G_EMP", nullptr, "null;", &w), 0u);
    r.rc->current_module = nullptr;
    EXPECT_EQ(w.header.substr(0, 20), "function G_EMPFilter");
    EXPECT_NE(w.header.substr(20, 4), " ret");
    // The default source of a new unit and its caret.
    std::string text;
    int32_t caret = qrounit_make_default_source(r.rc, &text, 13, "B_1", nullptr);
    EXPECT_EQ(text, "procedure B_1ButtonAction is\nbegin\n  \nend;");
    EXPECT_EQ(caret, static_cast<int32_t>(text.size() - 5));
}

// A wrapped body compiles with the real compiler: the wrapper's texts are well formed.
TEST(ProgramUnits, WrappedBodiesCompile)
{
    LanguageRun r;
    for (int kind : {4, 2, 12}) {
        qrounit_wrapper w;
        const char *body = kind == 4 ? "40 + 2" : "null;";
        ASSERT_EQ(qrounit_build_wrapper(r.rc, kind, "OWNER", "number", body, &w), 0u);
        dep_progunit *u = r.compile(w.header + body + w.tail);
        std::string message;
        EXPECT_EQ(qrounit_check_signature(r.rc, u, 0, nullptr, &message, 1), 1) << kind;
    }
    // A unit that is not compiled does not suit: 733, reported unless quiet.
    deppu_request u{};
    u.mask1 = 0x1;
    u.main_text = const_cast<char *>("PROCEDURE p IS BEGIN NULL; END;");
    u.main_length = static_cast<uint32_t>(std::strlen(u.main_text));
    dep_progunit *raw = deppucreate(r.rc->ca, r.session(), &u);
    std::string message;
    EXPECT_EQ(qrounit_check_signature(r.rc, raw, 0, nullptr, &message, 1), 0);
    EXPECT_EQ(message, "KVX-0733: The program unit is not compiled.");
    EXPECT_EQ(r.run("NULL;"), "");
    EXPECT_EQ(qrounit_check_signature(r.rc, raw, 0, nullptr, &message, 0), 0);
    EXPECT_EQ(r.run("NULL;"), "KVX-0733: The program unit is not compiled.\n");
}

} // namespace

namespace {

TEST(ReportTriggers, RunBeforeTheModelExists)
{
    LanguageRun r;
    EXPECT_EQ(rttrig_run_report_trigger(r.rc, nullptr), 1);
    rttrig_trigger none{10, nullptr, "BeforePForm"};
    EXPECT_EQ(rttrig_run_report_trigger(r.rc, &none), 1);
    // Not compiled: 1247, false.
    deppu_request u{};
    u.mask1 = 0x1;
    u.main_text = const_cast<char *>("PROCEDURE t IS BEGIN NULL; END;");
    u.main_length = static_cast<uint32_t>(std::strlen(u.main_text));
    rttrig_trigger raw{10, deppucreate(r.rc->ca, r.session(), &u), "BeforePForm"};
    EXPECT_EQ(rttrig_run_report_trigger(r.rc, &raw), 0);
    EXPECT_NE(r.run("NULL;").find("KVX-1247"), std::string::npos);
    // A unit that answers nothing lets the run go on; one that raises stops it without 770.
    rttrig_trigger quiet{10, r.compile("PROCEDURE t IS BEGIN NULL; END;"), "BeforePForm"};
    EXPECT_EQ(rttrig_run_report_trigger(r.rc, &quiet), 1);
    rttrig_trigger raising{10, r.compile("PROCEDURE t IS BEGIN RAISE no_data_found; END;"), "BeforePForm"};
    EXPECT_EQ(rttrig_run_report_trigger(r.rc, &raising), 0);
    std::string shown = r.run("NULL;");
    EXPECT_EQ(shown.find("KVX-0770"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1403"), std::string::npos) << shown;
    int32_t mode = 0;
    qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &mode);
    EXPECT_EQ(mode, QRO_MODE_DESIGN);
}

// The unit's own answer reaches the run: FALSE stops it with the message of the trigger's
// kind, TRUE and NULL let it go on without one.
TEST(ReportTriggers, FalseAnswerGivesTheMessageOfItsKind)
{
    LanguageRun r;
    const struct {
        uint8_t kind;
        const char *answer;
        int32_t result;
        const char *message;
    } cases[] = {
        {10, "FALSE", 0, "KVX-0770"}, {11, "FALSE", 0, "KVX-0771"}, {7, "FALSE", 0, "KVX-0546"},
        {8, "FALSE", 0, "KVX-0546"},  {10, "TRUE", 1, ""},          {11, "NULL", 1, ""},
        {10, "1 = 2", 0, "KVX-0770"},
    };
    for (const auto &c : cases) {
        dep_progunit *u = r.compile(std::string("FUNCTION t RETURN BOOLEAN IS BEGIN RETURN (") + c.answer + "); END;");
        rttrig_trigger t{c.kind, u, "T"};
        EXPECT_EQ(rttrig_run_report_trigger(r.rc, &t), c.result) << c.answer << " " << int(c.kind);
        std::string shown = r.run("NULL;");
        if (*c.message) {
            EXPECT_EQ(shown.rfind(c.message, 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown, "") << c.answer;
        }
    }
}

// A NUMBER value of a report object in its stored bytes (no length byte).
qro_value number_value(const char *text)
{
    uint8_t v[numdate::EVN_VALUE_SIZE] = {};
    size_t used = 0;
    EXPECT_EQ(numdate::evn_from_text(text, std::strlen(text), v, &used), 0);
    return qro_value{2, std::string(reinterpret_cast<const char *>(v + 1), v[0]), false};
}

std::string number_text(const qro_value &v)
{
    if (v.null)
        return "<null>";
    std::string text;
    EXPECT_EQ(rtval_to_text(nullptr, reinterpret_cast<const uint8_t *>(v.bytes.data()),
                            static_cast<uint32_t>(v.bytes.size()), 2, 0, 40, 40, &text), 0u);
    return text;
}

// Formulas read the report's objects as bind variables and give a value of their column's
// kind; writing one stores into the object.
TEST(ProgramUnits, FormulasReadReportObjectsAsBindVariables)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    r.objects.values["SALARY"] = number_value("1250.5");
    r.objects.values["BONUS"] = qro_value{2, "", true};
    r.objects.text("ENAME", "O'Hara");
    r.objects.values["HIRED"] = qro_value{12, std::string("\x78\x7a\x03\x05\x0f\x08\x0a", 7), false};
    r.objects.values["CP_NOTE"] = qro_value{1, "", true};
    auto formula = [&](int32_t kind, const char *type, const std::string &body) {
        qrounit_wrapper w;
        EXPECT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", type, body.c_str(), &w), 0u);
        dep_progunit *u = r.compile(w.header + body + w.tail);
        qro_value out;
        EXPECT_EQ(qroenv_run_formula(r.rc, u, "CF", kind, 100, &out), 0u) << r.run("NULL;");
        return out;
    };
    EXPECT_EQ(number_text(formula(2, "number", ":salary + nvl(:bonus, 0)")), "1250.5");
    r.objects.values["BONUS"] = number_value("-50.25");
    EXPECT_EQ(number_text(formula(2, "number", ":salary + nvl(:bonus, 0)")), "1200.25");
    EXPECT_EQ(number_text(formula(2, "number", "if :salary > 1000 then return (:salary * 2); end if; return (0);")),
              "2501");
    // A NUMBER column divided by an integer literal is the exact quotient; integers alone divide
    // as integers.
    EXPECT_EQ(number_text(formula(2, "number", ":salary / 100")), "12.505");
    EXPECT_EQ(number_text(formula(2, "number", "length(:ename) / 4")), "1");
    EXPECT_EQ(formula(1, "char", ":ename").bytes, "O'Hara");
    EXPECT_EQ(formula(1, "char", ":ename || '!'").bytes, "O'Hara!");
    EXPECT_EQ(formula(1, "char", "upper(:ename) || '!'").bytes, "O'HARA!");
    qro_value hired = formula(12, "date", "add_months(:hired, 1)");
    ASSERT_FALSE(hired.null);
    EXPECT_EQ(hired.bytes, std::string("\x78\x7a\x04\x05\x0f\x08\x0a", 7));
    r.objects.values["SALARY"] = qro_value{2, "", true};
    EXPECT_TRUE(formula(2, "number", ":salary + 1").null);
    // A name the report does not know leaves the unit without code.
    qrounit_wrapper w;
    ASSERT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", "number", ":nothing + 1", &w), 0u);
    deppu_request u{};
    std::string source = w.header + ":nothing + 1" + w.tail;
    u.mask1 = 0x1;
    u.main_text = source.data();
    u.main_length = static_cast<uint32_t>(source.size());
    dep_progunit *unknown = deppucreate(r.rc->ca, r.session(), &u);
    EXPECT_NE(deppucompile(r.rc->ca, unknown), 0u);
    EXPECT_NE(r.compile_messages(unknown).find("49: Bad bind variable 'NOTHING'"), std::string::npos)
        << r.compile_messages(unknown);
}

// A NUMBER read from a report object lands in the unit as the value it is: a value in the
// library's packed form as it stands, zero and a value with a trailing zero digit byte in their
// packed form, NULL as NULL, each read again after the object changed; bytes past the longest
// number raise VALUE_ERROR.
TEST(ProgramUnits, NumberBindReadsGiveTheObjectsValue)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    qrounit_wrapper w;
    const char *body = "if :amount is null then return (-1); end if; return (:amount * 2);";
    ASSERT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", "number", body, &w), 0u);
    r.objects.values["AMOUNT"] = number_value("1");
    dep_progunit *u = r.compile(w.header + body + w.tail);
    const std::string twelve_75 = number_value("12.75").bytes;
    const struct {
        qro_value amount;
        const char *doubled;  // null: the run fails
    } cases[] = {
        {number_value("1250.5"), "2501"},
        {number_value("-50.25"), "-100.5"},
        {number_value("0"), "0"},
        {qro_value{2, twelve_75 + std::string(1, '\x01'), false}, "25.5"},
        {qro_value{2, "", true}, "-1"},
        {number_value("1234567890123456789.25"), "2469135780246913578.5"},
        {qro_value{2, std::string(22, '\xC1'), false}, nullptr},
        {number_value("3"), "6"},
    };
    for (const auto &c : cases) {
        r.objects.values["AMOUNT"] = c.amount;
        qro_value out;
        const uint32_t e = qroenv_run_formula(r.rc, u, "CF", 2, 100, &out);
        if (!c.doubled) {
            EXPECT_NE(e, 0u);
            continue;
        }
        ASSERT_EQ(e, 0u) << c.doubled;
        EXPECT_EQ(number_text(out), c.doubled);
    }
}

// NVL of every STANDARD kind, dates, integers and booleans included, each way round.
TEST(ProgramUnits, NvlOfEveryKind)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    const std::string hired("\x78\x7a\x03\x05\x0f\x08\x0a", 7);
    r.objects.values["HIRED"] = qro_value{12, hired, false};
    r.objects.values["LEFT_ON"] = qro_value{12, "", true};
    auto formula = [&](int32_t kind, const char *type, const std::string &body) {
        qrounit_wrapper w;
        EXPECT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", type, body.c_str(), &w), 0u);
        dep_progunit *u = r.compile(w.header + body + w.tail);
        qro_value out;
        EXPECT_EQ(qroenv_run_formula(r.rc, u, "CF", kind, 100, &out), 0u) << r.run("NULL;");
        return out;
    };
    EXPECT_EQ(formula(12, "date", "nvl(:left_on, :hired)").bytes, hired);
    EXPECT_EQ(formula(12, "date", "nvl(:hired, :left_on)").bytes, hired);
    EXPECT_TRUE(formula(12, "date", "nvl(:left_on, :left_on)").null);
    const char *integers = "declare i qro_integer; j qro_integer := 5; k qro_integer; n number := 0; begin\n"
                           "k := nvl(i, j); if k = 5 then n := n + 1; end if; k := nvl(j, 7); if k = 5 then n := n + 10; end if;\n"
                           "k := nvl(i, i); if k is null then n := n + 100; end if; return (n); end;";
    EXPECT_EQ(number_text(formula(2, "number", integers)), "111");
    const char *booleans = "declare b boolean; t boolean := true; n number := 0; begin\n"
                           "if nvl(b, true) then n := n + 1; end if; if not nvl(b, false) then n := n + 10; end if;\n"
                           "if nvl(t, false) then n := n + 100; end if; if nvl(b, b) is null then n := n + 1000; end if;\n"
                           "return (n); end;";
    EXPECT_EQ(number_text(formula(2, "number", booleans)), "1111");
}

// A unit writes the report's objects through bind variables, and records which of them it
// reads and writes: the mode of each bind reference (0 read, 1 written, 2 both), so that
// dropping one of the host's numbers invalidates exactly the units that use it.
TEST(ProgramUnits, BindVariablesAreWrittenAndTheirUseRecorded)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    r.objects.values["SALARY"] = number_value("1250.5");
    r.objects.values["BONUS"] = number_value("10");
    r.objects.text("ENAME", "O'Hara");
    r.objects.values["CP_NOTE"] = qro_value{1, "", true};
    auto unit = [&](const std::string &body) {
        qrounit_wrapper w;
        EXPECT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", "number", body.c_str(), &w), 0u);
        return r.compile(w.header + body + w.tail);
    };
    dep_progunit *writes = unit(":cp_note := :ename || '!'; return (:salary);");
    dep_progunit *both = unit(":bonus := :bonus + 1; return (:bonus);");
    auto modes = [&](dep_progunit *u) {
        deppu_request q{};
        q.mask1 = 0x80000000u;
        q.mask2 = 0x2;
        EXPECT_EQ(deppuget(r.rc->ca, u, &q), 0u);
        std::map<std::string, uint32_t> found;
        for (int32_t i = 0; q.bind_refs && i < calpnitems(r.rc->ca, q.bind_refs); ++i) {
            depbr_request b{0x3, 0, 0};
            depbrget(r.rc->ca, reinterpret_cast<dep_bindref *>(calpitem(r.rc->ca, q.bind_refs, i)), &b);
            found[upper(r.rc->bridge->bind_names.at(b.number - 1).c_str())] = b.word;
        }
        return found;
    };
    EXPECT_EQ(modes(writes), (std::map<std::string, uint32_t>{{"CP_NOTE", 1}, {"ENAME", 0}, {"SALARY", 0}}));
    EXPECT_EQ(modes(both), (std::map<std::string, uint32_t>{{"BONUS", 2}}));

    qro_value out;
    ASSERT_EQ(qroenv_run_formula(r.rc, writes, "CF", 2, 100, &out), 0u) << r.run("NULL;");
    EXPECT_EQ(number_text(out), "1250.5");
    EXPECT_EQ(r.objects.values["CP_NOTE"].bytes, "O'Hara!");
    ASSERT_EQ(qroenv_run_formula(r.rc, both, "CF", 2, 100, &out), 0u) << r.run("NULL;");
    EXPECT_EQ(number_text(out), "11");
    EXPECT_EQ(number_text(r.objects.values["BONUS"]), "11");

    auto compiled = [&](dep_progunit *u) {
        deppu_request q{};
        q.mask1 = 0x10;
        return deppuget(r.rc->ca, u, &q) == 0 && q.compiled;
    };
    uint32_t ename = 0;
    for (size_t i = 0; i < r.rc->bridge->bind_names.size(); ++i)
        if (upper(r.rc->bridge->bind_names[i].c_str()) == "ENAME")
            ename = static_cast<uint32_t>(i + 1);
    ASSERT_NE(ename, 0u);
    ASSERT_EQ(depbrinvalidate(r.rc->ca, r.session(), &ename, 1, nullptr), 0u);
    EXPECT_FALSE(compiled(writes));
    EXPECT_TRUE(compiled(both));
}

// A formula column's unit is checked against its column when it is attached: a body that
// declares its own function must return the column's kind and take no parameters.
TEST(ProgramUnits, FormulaUnitsMustSuitTheirColumnWhenAttached)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    rtm_column column;
    column.name = "CF_PAY";
    column.value_type = 2;
    rge_cache_field field;
    field.column = &column;
    field.buffer.resize(22);
    struct Case {
        const char *body;
        const char *message;  // null: attached
    } cases[] = {
        {":salary + 1", nullptr},
        {"function cf_pay return number is begin return (1); end;", nullptr},
        {"function cf_pay return date is begin return (sysdate); end;", "KVX-0737: The function must return number."},
        {"function cf_pay(n number) return number is begin return (n); end;", "KVX-0734"},
        {"procedure cf_pay is begin null; end;", "KVX-0737: The function must return number."},
    };
    r.objects.values["SALARY"] = number_value("1");
    for (const Case &c : cases) {
        qro_report_formulas formulas;
        const uint32_t e = qroenv_add_formula(r.rc, &formulas, &field, "CF_PAY", c.body);
        const std::string shown = r.run("NULL;");
        if (!c.message) {
            EXPECT_EQ(e, 0u) << c.body << "\n" << shown;
            EXPECT_EQ(formulas.units.size(), 1u) << c.body;
        } else {
            EXPECT_NE(e, 0u) << c.body;
            EXPECT_TRUE(formulas.units.empty()) << c.body;
            EXPECT_NE(shown.find(c.message), std::string::npos) << c.body << "\n" << shown;
        }
    }
}

// Compiling a module's units: every unit of the namespace (specifications in a pass of their
// own before the rest), compiled units again only when forced, the failures listed.
TEST(ProgramUnits, CompileAllCompilesTheModuleAndListsFailures)
{
    LanguageRun r;
    dep_namespace *ns;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, nullptr), 0u);
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    auto create = [&](const char *text) {
        deppu_request u{};
        u.mask1 = 0x1;
        u.main_text = const_cast<char *>(text);
        u.main_length = static_cast<uint32_t>(std::strlen(text));
        return deppucreate(r.rc->ca, r.session(), &u);
    };
    dep_progunit *user = create("PROCEDURE use_pay IS n NUMBER; BEGIN n := 2; END;");
    dep_progunit *broken = create("PROCEDURE broken IS BEGIN n := 1; END;");
    dep_progunit *spec = create("PACKAGE pay IS FUNCTION rate RETURN NUMBER; END;");
    auto compiled = [&](dep_progunit *u) {
        deppu_request q{};
        q.mask1 = 0x10;
        return deppuget(r.rc->ca, u, &q) == 0 && q.compiled;
    };
    std::vector<dep_progunit *> failed;
    ASSERT_EQ(qrounit_compile_all(r.rc, 0, &failed), 0u);
    EXPECT_EQ(failed, std::vector<dep_progunit *>{broken}) << r.compile_messages(user);
    EXPECT_TRUE(compiled(spec) && compiled(user));
    EXPECT_FALSE(compiled(broken));
    // Not forced: only the unit that failed is compiled again (a compile gives new code).
    auto code = [&](dep_progunit *u) {
        deppu_request q{};
        q.mask1 = 0x10;
        deppuget(r.rc->ca, u, &q);
        return q.compiled;
    };
    library_unit *first = code(user);
    ASSERT_EQ(qrounit_compile_all(r.rc, 0, &failed), 0u);
    EXPECT_EQ(failed, std::vector<dep_progunit *>{broken});
    EXPECT_EQ(code(user), first);
    ASSERT_EQ(qrounit_compile_all(r.rc, 1, &failed), 0u);
    EXPECT_EQ(failed, std::vector<dep_progunit *>{broken});
    EXPECT_NE(code(user), first);
    EXPECT_TRUE(compiled(user));
}

// A formula's stored code comes back compiled as it was saved (no compile, its text kept) for
// a module this system wrote and runs to the value the freshly compiled formula gave, as a
// boolean trigger read back gives its answer; for an older release's module or an old
// definition only its text comes back, and once compiled again it gives the formula's value.
// Old code of a module of type 5 is refused with 1439; code whose header does not read is
// passed over.
TEST(ProgramUnits, StoredCodeComesBackCompiledOrIsRebuiltByItsVersion)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    r.objects.values["SALARY"] = number_value("1250.5");
    r.objects.values["BONUS"] = number_value("-50.25");
    const std::string body = ":salary + nvl(:bonus, 0)";
    qrounit_wrapper w;
    ASSERT_EQ(qrounit_build_wrapper(r.rc, 4, "CF_PAY", "number", body.c_str(), &w), 0u);
    dep_progunit *saved = r.compile(w.header + body + w.tail);
    qro_value fresh;
    ASSERT_EQ(qroenv_run_formula(r.rc, saved, "CF_PAY", 2, 100, &fresh), 0u) << r.run("NULL;");
    EXPECT_EQ(number_text(fresh), "1200.25");
    std::vector<uint8_t> code;
    ASSERT_EQ(qrounit_encode_unit(r.rc, saved, 1, &code), 0u) << std::hex << caxercode(r.rc->ca);
    ASSERT_FALSE(code.empty());
    deppudestroy(r.rc->ca, saved);

    // Version words as the definition store writes them: 3.0.0.0.0 is this system's, 2.0.3.0.0
    // and 2.0.0.0.0 an older release's.
    const uint32_t ours = 0x03000000, older = 0x02003000, oldest = 0x02000000;
    struct {
        const char *what;
        qrounit_code_origin origin;
        bool rebuilt;
    } cases[] = {
        {"written by this system", {ours, 7, 1}, false},
        {"written by this system, type 5", {ours, 7, 5}, false},
        {"an older release's module", {older, 7, 1}, true},
        {"definition version 6", {ours, 6, 1}, true},
    };
    for (const auto &c : cases) {
        dep_progunit *u = nullptr;
        bool rebuilt = false;
        ASSERT_EQ(qrounit_unit_from_code(r.rc, code.data(), code.size(), c.origin, &u, &rebuilt), 0u)
            << c.what << " " << std::hex << caxercode(r.rc->ca);
        ASSERT_NE(u, nullptr) << c.what;
        EXPECT_EQ(rebuilt, c.rebuilt) << c.what;
        deppu_request q{};
        q.mask1 = 0x1 | 0x10;
        ASSERT_EQ(deppuget(r.rc->ca, u, &q), 0u);
        EXPECT_EQ(q.compiled != nullptr, !c.rebuilt) << c.what;
        ASSERT_NE(q.main_text, nullptr) << c.what;
        EXPECT_NE(std::string(q.main_text, q.main_length).find(body), std::string::npos) << c.what;
        depcxtfree(r.rc->ca, 0, q.main_text);
        if (rebuilt) {
            ASSERT_EQ(deppucompile(r.rc->ca, u), 0u) << c.what << r.compile_messages(u);
        }
        qro_value out;
        ASSERT_EQ(qroenv_run_formula(r.rc, u, "CF_PAY", 2, 100, &out), 0u) << c.what << r.run("NULL;");
        EXPECT_EQ(number_text(out), "1200.25") << c.what;
        EXPECT_EQ(deppucompilecount(u), c.rebuilt ? 1 : 0) << c.what;
        deppudestroy(r.rc->ca, u);
    }

    // A boolean trigger read back compiled answers as it did when freshly compiled, both ways.
    for (const char *salary : {"1250.5", "999"}) {
        r.objects.values["SALARY"] = number_value(salary);
        dep_progunit *trigger = r.compile("function bt return boolean is begin return (:salary > 1000); end;");
        uint8_t expected = 9, answer = 9;
        ASSERT_EQ(qroenv_run_trigger(r.rc, trigger, "BT", &expected), 0u) << r.run("NULL;");
        std::vector<uint8_t> trigger_code;
        ASSERT_EQ(qrounit_encode_unit(r.rc, trigger, 1, &trigger_code), 0u);
        deppudestroy(r.rc->ca, trigger);
        dep_progunit *back = nullptr;
        bool again = true;
        ASSERT_EQ(qrounit_unit_from_code(r.rc, trigger_code.data(), trigger_code.size(), {ours, 7, 1}, &back, &again),
                  0u);
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(again);
        EXPECT_EQ(qroenv_run_trigger(r.rc, back, "BT", &answer), 0u) << salary << r.run("NULL;");
        EXPECT_EQ(answer, std::string(salary) == "999" ? 0 : 1) << salary;
        EXPECT_EQ(answer, expected) << salary;
        EXPECT_EQ(deppucompilecount(back), 0) << salary;
        deppudestroy(r.rc->ca, back);
    }
    r.objects.values["SALARY"] = number_value("1250.5");

    dep_progunit *u = nullptr;
    bool rebuilt = false;
    EXPECT_EQ(qrounit_unit_from_code(r.rc, code.data(), code.size(), {oldest, 7, 5}, &u,
                                     &rebuilt),
              1439u);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(r.rc->pending_code, 1439u);
    r.rc->pending_flags = 0;
    for (size_t cut : {size_t{0}, size_t{10}}) {
        EXPECT_EQ(qrounit_unit_from_code(r.rc, code.data(), cut, {ours, 7, 1}, &u, &rebuilt), 0u);
        EXPECT_EQ(u, nullptr) << cut;
    }
}

// While the run's session lives, a program-unit object attached to its module has a live unit:
// made from its source inside the generated wrapper, encoded into the object's stored code
// when it is detached, and made again from that code when it is attached again. A unit that
// reads no bind variable comes back compiled; the formula, whose bind numbers were the
// compiling session's, comes back as its texts and gives its value once compiled again. The
// session's end takes the hooks and the units with it, and the module is freed safely after.
TEST(ProgramUnits, AttachedObjectsKeepLiveUnitsThatComeBackFromTheirStoredCode)
{
    LanguageRun r;
    ASSERT_EQ(r.rc->libraries, qrounit_object_hooks());
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    r.objects.values["SALARY"] = number_value("1250.5");
    r.objects.values["BONUS"] = number_value("-50.25");
    defhandle *module = defmod_new(r.rc, "PAY", 1);
    r.rc->current_module = module;
    auto unit_object = [&](uint8_t type, uint32_t owner, const char *body) {
        defhandle *h = nullptr;
        defobj_create(r.rc, module, DEFK_PROGRAM_UNIT, &h);
        auto *u = static_cast<defobj_text *>(defmem_lock(r.rc, h));
        u->text = defmem_strdup(r.rc, body);
        u->type = type;
        u->object_id = owner;
        defmem_unlock(r.rc, h);
        return h;
    };
    defhandle *column = nullptr;
    defobj_create(r.rc, module, DEFK_COLUMN, &column);
    defhandle *formula = unit_object(DEFPU_COLUMN_FORMULA, 0, ":salary + nvl(:bonus, 0)");
    auto *c = static_cast<defobj_column *>(defmem_lock(r.rc, column));
    c->h.name = defmem_strdup(r.rc, "CF_PAY");
    c->data_type = 1;
    c->formula = formula;
    const uint32_t column_id = c->h.item_id;
    defmem_unlock(r.rc, column);
    static_cast<defobj_text *>(defmem_lock(r.rc, formula))->object_id = column_id;
    defmem_unlock(r.rc, formula);
    defhandle *trigger = unit_object(DEFPU_REPORT_FIRST, 0, "return (2 > 1);");

    auto live = [&](defhandle *h) {
        auto *u = static_cast<defobj_text *>(defmem_lock(r.rc, h));
        auto *unit = reinterpret_cast<dep_progunit *>(u->live);
        defmem_unlock(r.rc, h);
        return unit;
    };
    auto image_length = [&](defhandle *h) {
        const uint32_t n = static_cast<defobj_text *>(defmem_lock(r.rc, h))->image_len;
        defmem_unlock(r.rc, h);
        return n;
    };
    // The whole text: the generated header and tail around the body.
    auto text_of_unit = [&](dep_progunit *u) {
        deppu_request q{};
        q.mask1 = 0x1 | 0x100 | 0x400;
        deppuget(r.rc->ca, u, &q);
        std::string t;
        for (auto [text, length] : {std::pair{q.head_text, q.head_length}, std::pair{q.main_text, q.main_length},
                                    std::pair{q.tail_text, q.tail_length}})
            if (text)
                t.append(text, length);
        for (char *text : {q.head_text, q.main_text, q.tail_text})
            depcxtfree(r.rc->ca, 0, text);
        return t;
    };
    auto compiled = [&](dep_progunit *u) {
        deppu_request q{};
        q.mask1 = 0x10;
        return deppuget(r.rc->ca, u, &q) == 0 && q.compiled != nullptr;
    };

    defobj_attach(r.rc, module, column, 0);
    defobj_attach(r.rc, module, trigger, 0);
    ASSERT_NE(live(formula), nullptr);
    ASSERT_NE(live(trigger), nullptr);
    EXPECT_EQ(text_of_unit(live(formula)),
              "function CF_PAYFormula return number is\nbegin\n\n return (:salary + nvl(:bonus, 0));\nend;");
    EXPECT_EQ(text_of_unit(live(trigger)), "function BeforeReport return boolean is\nbegin\n\nreturn (2 > 1);  return (TRUE);\nend;");
    for (defhandle *h : {formula, trigger})
        ASSERT_EQ(deppucompile(r.rc->ca, live(h)), 0u) << r.compile_messages(live(h));

    for (defhandle *h : {formula, trigger}) {
        defobj_attach(r.rc, module, h, 1);
        EXPECT_EQ(live(h), nullptr);
        EXPECT_GT(image_length(h), 0u);
        defobj_attach(r.rc, module, h, 0);
        ASSERT_NE(live(h), nullptr);
    }
    EXPECT_TRUE(compiled(live(trigger)));
    EXPECT_EQ(deppucompilecount(live(trigger)), 0);
    uint8_t answer = 9;
    EXPECT_EQ(qroenv_run_trigger(r.rc, live(trigger), "BEFOREREPORT", &answer), 0u) << r.run("NULL;");
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(compiled(live(formula)));
    ASSERT_EQ(deppucompile(r.rc->ca, live(formula)), 0u) << r.compile_messages(live(formula));
    qro_value out;
    ASSERT_EQ(qroenv_run_formula(r.rc, live(formula), "CF_PAY", 2, 100, &out), 0u) << r.run("NULL;");
    EXPECT_EQ(number_text(out), "1200.25");

    qroenv_destroy_context(r.rc);
    EXPECT_EQ(r.rc->libraries, nullptr);
    r.rc->current_module = nullptr;
    defmod_free(r.rc, module);
}

// Objects follow the units of their module's namespace: a unit made while the module adopts
// becomes a program-unit object of kind 0 named after it (in lower case, in the module's unit
// list by name), once, and a package specification keeps the flag for its body; a unit made
// without the flag gets none. A unit destroyed other than through its object leaves the object
// detached and out of the list. The dialogs list every unit by header text, and the module's
// own (kind 0) units apart.
TEST(ProgramUnits, ObjectsFollowTheUnitsOfTheirModulesNamespace)
{
    LanguageRun r;
    defhandle *module = defmod_new(r.rc, "PAY", 1);
    r.rc->current_module = module;
    dep_namespace *ns = nullptr;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, module), 0u);
    auto make = [&](const std::string &source) {
        deppu_request q{};
        q.mask1 = 0x1;
        q.main_text = const_cast<char *>(source.c_str());
        q.main_length = static_cast<uint32_t>(source.size());
        q.mask2 = 0x800000;
        q.target_namespace = ns;
        dep_progunit *u = deppucreate(r.rc->ca, r.session(), &q);
        EXPECT_NE(u, nullptr) << source;
        return u;
    };
    auto unit_objects = [&] {
        std::vector<std::string> out;
        auto *m = static_cast<defobj_module *>(defmem_lock(r.rc, module));
        ca_list *units = m->units;
        defmem_unlock(r.rc, module);
        for (int32_t i = 0; i < calpnitems(r.rc->ca, units); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(r.rc->ca, units, i));
            auto *u = static_cast<defobj_text *>(defmem_lock(r.rc, h));
            out.push_back(std::string(static_cast<const char *>(defmem_lock(r.rc, u->h.name))) + "/" +
                          std::to_string(u->type) + (u->live ? "" : "/detached"));
            defmem_unlock(r.rc, u->h.name);
            defmem_unlock(r.rc, h);
        }
        return out;
    };

    qrounit_adopt_new_units(r.rc, module, true);
    dep_progunit *zeta = make("procedure Zeta_Step is begin null; end;");
    dep_progunit *loose = make("procedure Loose_End is begin null; end;");
    EXPECT_EQ(unit_objects(), std::vector<std::string>({"zeta_step/0"}));
    qrounit_adopt_new_units(r.rc, module, true);
    make("package Pay_Rules is procedure apply; end;");
    make("package body Pay_Rules is procedure apply is begin null; end; end;");
    make("procedure After_Body is begin null; end;");
    EXPECT_EQ(unit_objects(), std::vector<std::string>({"pay_rules/0", "pay_rules/0", "zeta_step/0"}));
    EXPECT_EQ(qrounit_get_name(r.rc, loose), "loose_end");

    ASSERT_EQ(qrounit_build_unit_lists(r.rc, module, ns), 0u);
    const qrounit_unit_lists &lists = r.rc->bridge->unit_lists[module];
    std::vector<std::string> all, own;
    for (const auto &e : lists.all)
        all.push_back(e.text);
    for (const auto &e : lists.own)
        own.push_back(e.text);
    EXPECT_EQ(all.size(), 5u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [&](const std::string &a, const std::string &b) {
        return defobj_compare_texts(r.rc, a.c_str(), b.c_str()) < 0;
    })) << testing::PrintToString(all);
    EXPECT_EQ(own.size(), 3u) << testing::PrintToString(own);
    EXPECT_EQ(std::count(own.begin(), own.end(), qrounit_get_header_text(r.rc, zeta)), 1);
    EXPECT_EQ(std::count(own.begin(), own.end(), qrounit_get_header_text(r.rc, loose)), 0);
    qrounit_free_unit_lists(r.rc, module);
    EXPECT_EQ(r.rc->bridge->unit_lists.count(module), 0u);

    defhandle *zeta_object = defobj_find_by_name(r.rc, module, DEFK_PROGRAM_UNIT, "zeta_step");
    ASSERT_NE(zeta_object, nullptr);
    ASSERT_EQ(deppudestroy(r.rc->ca, zeta), 0u);
    EXPECT_EQ(unit_objects(), std::vector<std::string>({"pay_rules/0", "pay_rules/0"}));
    auto *z = static_cast<defobj_text *>(defmem_lock(r.rc, zeta_object));
    EXPECT_EQ(z->live, 0u);
    EXPECT_NE(z->h.state & DEFS_DETACHED, 0);
    defmem_unlock(r.rc, zeta_object);

    qroenv_destroy_context(r.rc);
    r.rc->current_module = nullptr;
    defmod_free(r.rc, module);
}

// Units an attached library brought in (the library decoder tags each with its library) are
// that library's: the report's dialogs leave them out, the library's own lists take them.
TEST(ProgramUnits, UnitsOfALibraryAreListedOnlyWithTheirLibrary)
{
    LanguageRun r;
    defhandle *module = defmod_new(r.rc, "PAY", 1);
    r.rc->current_module = module;
    dep_namespace *ns = nullptr;
    ASSERT_EQ(qroenv_create_namespace(r.rc, 1, &ns, module), 0u);
    auto make = [&](const char *source, dep_library *origin) {
        deppu_request q{};
        q.mask1 = 0x1 | 0x80000000u;
        q.main_text = const_cast<char *>(source);
        q.main_length = static_cast<uint32_t>(std::strlen(source));
        q.mask2 = 0x800000 | 0x2000000;
        q.target_namespace = ns;
        q.host_user_data = reinterpret_cast<uintptr_t>(origin);
        return deppucreate(r.rc->ca, r.session(), &q);
    };
    alignas(8) char library_a[64] = {}, library_b[64] = {};
    auto *a = reinterpret_cast<dep_library *>(library_a), *b = reinterpret_cast<dep_library *>(library_b);
    dep_progunit *own = make("procedure Own_Step is begin null; end;", nullptr);
    dep_progunit *lent = make("procedure Lent_Step is begin null; end;", a);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(qrounit_is_library_unit(r.rc, own, nullptr), nullptr);
    EXPECT_EQ(qrounit_is_library_unit(r.rc, lent, nullptr), a);
    EXPECT_EQ(qrounit_is_library_unit(r.rc, lent, a), nullptr);
    EXPECT_EQ(qrounit_is_library_unit(r.rc, lent, b), a);
    EXPECT_TRUE(qrounit_is_shown_in_dialogs(r.rc, own, nullptr, 1));
    EXPECT_FALSE(qrounit_is_shown_in_dialogs(r.rc, lent, nullptr, 1));
    EXPECT_TRUE(qrounit_is_shown_in_dialogs(r.rc, lent, a, 1));
    EXPECT_FALSE(qrounit_is_shown_in_dialogs(r.rc, lent, b, 1));

    ASSERT_EQ(qrounit_build_unit_lists(r.rc, module, ns), 0u);
    std::vector<std::string> all;
    for (const auto &e : r.rc->bridge->unit_lists[module].all)
        all.push_back(e.text);
    EXPECT_EQ(all, std::vector<std::string>({qrounit_get_header_text(r.rc, own)}));
    qrounit_free_unit_lists(r.rc, module);

    qroenv_destroy_context(r.rc);
    r.rc->current_module = nullptr;
    defmod_free(r.rc, module);
}

// The report's objects as bind variables inside a unit's own SQL statements: bound as values
// (a name holding a quote finds its row), fetched INTO, and written by UPDATE.
class UnitSql : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        db.exec("CREATE TABLE emp (name varchar(20), sal numeric(8,2), note varchar(40))");
        db.exec("INSERT INTO emp VALUES ('KING', 5000, 'none')");
        db.exec("INSERT INTO emp VALUES ('O''NEIL', 1250.5, 'none')");
        db.exec("INSERT INTO emp VALUES ('SMITH', 800, 'none')");
        ASSERT_EQ(upicom(&db.lda), 0);
    }
};

TEST_P(UnitSql, ReportObjectsAreBoundInsideStatements)
{
    LanguageRun r(&db.lda);
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    r.objects.text("ENAME", "O'NEIL");
    r.objects.values["LIMIT"] = number_value("1000");
    r.objects.text("CP_NOTE", "");
    const std::string body = "declare n number; begin\n"
                             "select count(*) into n from emp where sal > :limit;\n"
                             "select note into :cp_note from emp where name = :ename;\n"
                             "update emp set note = 'seen ' || :ename where name = :ename;\n"
                             "return (n); end;";
    qrounit_wrapper w;
    ASSERT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", "number", body.c_str(), &w), 0u);
    dep_progunit *u = r.compile(w.header + body + w.tail);
    qro_value out;
    ASSERT_EQ(qroenv_run_formula(r.rc, u, "CF", 2, 100, &out), 0u) << r.run("NULL;");
    EXPECT_EQ(number_text(out), "2");
    EXPECT_EQ(r.objects.values["CP_NOTE"].bytes, "none");
    EXPECT_EQ(db.one("SELECT note FROM emp WHERE name = 'O''NEIL'"), "seen O'NEIL");
    EXPECT_EQ(db.one("SELECT count(*) FROM emp WHERE note = 'none'"), "2");
    r.objects.values["LIMIT"] = number_value("900");
    ASSERT_EQ(qroenv_run_formula(r.rc, u, "CF", 2, 100, &out), 0u) << r.run("NULL;");
    EXPECT_EQ(number_text(out), "2");
    r.objects.values["LIMIT"] = number_value("10");
    ASSERT_EQ(qroenv_run_formula(r.rc, u, "CF", 2, 100, &out), 0u) << r.run("NULL;");
    EXPECT_EQ(number_text(out), "3");
    EXPECT_EQ(r.objects.values["CP_NOTE"].bytes, "seen O'NEIL");
}

INSTANTIATE_TEST_SUITE_P(Databases, UnitSql, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// Report objects that a binding resolves once to its own handles (the entries of a map here).
struct ResolvedObjects {
    std::map<std::string, qro_value> values;
    int resolved = 0;
    static void *resolve(void *d, const char *name)
    {
        auto *o = static_cast<ResolvedObjects *>(d);
        auto at = o->values.find(upper(name));
        ++o->resolved;
        return at == o->values.end() ? nullptr : &at->second;
    }
    static qro_value &at(void *handle) { return *static_cast<qro_value *>(handle); }
    static int32_t get_at(void *, void *h, qro_value *v) { return *v = at(h), 0; }
    static int32_t set_at(void *, void *h, const qro_value &v) { return at(h) = v, 0; }
    static int32_t kind_at(void *, void *h) { return at(h).kind; }
    qro_binding binding{this, Objects::get, Objects::set, Objects::kind, resolve, get_at, set_at, kind_at};
};

TEST(ProgramUnits, ResolvedBindVariablesFollowTheirBinding)
{
    LanguageRun r;
    ResolvedObjects objects;
    objects.values["SALARY"] = number_value("1250.5");
    objects.values["BONUS"] = qro_value{2, "", true};
    ASSERT_EQ(qroenv_bind_module(r.rc, r.session(), nullptr, &objects.binding, nullptr), 0u);
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    const std::string body = ":salary + nvl(:bonus, 0)";
    qrounit_wrapper w;
    ASSERT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", "number", body.c_str(), &w), 0u);
    dep_progunit *u = r.compile(w.header + body + w.tail);
    qro_formula_run run;
    ASSERT_EQ(qroenv_formula_open(r.rc, 2, 22, &run), 0u);
    auto evaluate = [&] {
        qro_value out;
        EXPECT_EQ(qroenv_formula_evaluate(r.rc, &run, u, "CF", &out), 0u) << r.run("NULL;");
        return number_text(out);
    };
    // The values change between records; each name is resolved once.
    EXPECT_EQ(evaluate(), "1250.5");
    objects.values["BONUS"] = number_value("-50.25");
    objects.values["SALARY"] = number_value("10");
    EXPECT_EQ(evaluate(), "-40.25");
    EXPECT_EQ(objects.resolved, 2);
    // Bound again, the binding's objects may be others: the old handles must not be read.
    ResolvedObjects others;
    others.values = {{"SALARY", number_value("7")}, {"BONUS", number_value("3")}};
    objects.binding.data = &others;
    ASSERT_EQ(qroenv_bind_module(r.rc, r.session(), nullptr, &objects.binding, nullptr), 0u);
    EXPECT_EQ(evaluate(), "10");
    EXPECT_EQ(others.resolved, 2);
    qexec_free_trigger_record(r.rc, &run);
}

// A kept formula run runs whichever unit it is given: another unit, a unit compiled again in
// place of one destroyed, and a new session's unit each give their own result, never the
// entry the run was prepared at before.
TEST(ProgramUnits, AKeptFormulaRunRunsTheUnitItIsGivenEachTime)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    r.objects.values["SALARY"] = number_value("1250.5");
    r.objects.values["BONUS"] = qro_value{2, "", true};
    auto unit = [&](const std::string &body) {
        qrounit_wrapper w;
        EXPECT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", "number", body.c_str(), &w), 0u);
        return r.compile(w.header + body + w.tail);
    };
    qro_formula_run run;
    ASSERT_EQ(qroenv_formula_open(r.rc, 2, 22, &run), 0u);
    auto evaluate = [&](dep_progunit *u) {
        qro_value out;
        EXPECT_EQ(qroenv_formula_evaluate(r.rc, &run, u, "CF", &out), 0u) << r.run("NULL;");
        return number_text(out);
    };
    dep_progunit *sum = unit(":salary + nvl(:bonus, 0)"), *twice = unit(":salary * 2");
    EXPECT_EQ(evaluate(sum), "1250.5");
    EXPECT_EQ(evaluate(twice), "2501");
    EXPECT_EQ(evaluate(sum), "1250.5");
    // The same text compiled again after the unit went: its memory may well be the old one's.
    deppudestroy(r.rc->ca, twice);
    dep_progunit *thrice = unit(":salary * 3");
    EXPECT_EQ(evaluate(thrice), "3751.5");
    deppudestroy(r.rc->ca, thrice);
    EXPECT_EQ(evaluate(unit(":salary * 4")), "5002");
    EXPECT_EQ(evaluate(sum), "1250.5");
    qexec_free_trigger_record(r.rc, &run);
    // A session ended and another begun: its unit and run start afresh.
    qroenv_destroy_context(r.rc);
    ASSERT_EQ(qroenv_init_runtime(r.rc), 0u);
    ASSERT_EQ(qroenv_bind_module(r.rc, r.session(), nullptr, &r.objects.binding, nullptr), 0u);
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    ASSERT_EQ(qroenv_formula_open(r.rc, 2, 22, &run), 0u);
    r.objects.values["BONUS"] = number_value("-50.25");
    EXPECT_EQ(evaluate(unit(":salary + nvl(:bonus, 0)")), "1200.25");
    EXPECT_EQ(evaluate(unit(":salary * 2")), "2501");
    qexec_free_trigger_record(r.rc, &run);
}

// A formula's context is run once per record: a record whose unit ends without RETURN gets
// no value, never the one the record before it got.
TEST(ProgramUnits, AFormulaThatReturnsNothingGivesNullNotTheLastRecordsValue)
{
    const std::string hired("\x78\x7a\x03\x05\x0f\x08\x0a", 7);
    struct Case {
        int32_t kind;
        const char *type, *result, *bytes;
    } cases[] = {
        {2, "number", "1", nullptr},
        {1, "char", "'x'", "x"},
        {12, "date", ":hired", nullptr},
    };
    for (const Case &c : cases) {
        LanguageRun r;
        ResolvedObjects objects;
        objects.values["SALARY"] = number_value("1250.5");
        objects.values["HIRED"] = qro_value{12, hired, false};
        ASSERT_EQ(qroenv_bind_module(r.rc, r.session(), nullptr, &objects.binding, nullptr), 0u);
        int32_t previous;
        ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
        const std::string body = std::string("if :salary > 1000 then return (") + c.result + "); end if;";
        qrounit_wrapper w;
        ASSERT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", c.type, body.c_str(), &w), 0u);
        dep_progunit *u = r.compile(w.header + body + w.tail);
        qro_formula_run run;
        ASSERT_EQ(qroenv_formula_open(r.rc, c.kind, 100, &run), 0u);
        qro_value out;
        ASSERT_EQ(qroenv_formula_evaluate(r.rc, &run, u, "CF", &out), 0u) << c.type;
        ASSERT_FALSE(out.null) << c.type;
        if (c.kind == 2)
            EXPECT_EQ(number_text(out), "1");
        else
            EXPECT_EQ(out.bytes, c.bytes ? std::string(c.bytes) : hired) << c.type;
        objects.values["SALARY"] = number_value("10");
        ASSERT_EQ(qroenv_formula_evaluate(r.rc, &run, u, "CF", &out), 0u) << c.type;
        EXPECT_TRUE(out.null) << c.type;
        EXPECT_EQ(caxernerrors(r.rc->ca), 0) << c.type;
        qexec_free_trigger_record(r.rc, &run);
    }
}

// The engine's formula entry stores each record's result straight into the column's field,
// of the column's kind, and null for a record whose unit gives none, never what the record
// before it got. The run's result has the field's room: a longer value fails the unit (450)
// and leaves the field as it was.
TEST(ProgramUnits, TheEngineStoresEachRecordsResultInTheFormulasField)
{
    struct Case {
        int32_t kind;
        const char *type, *result;
        size_t width;
        std::string bytes;  // the field's value for the first record (a number as its text)
        uint32_t status;
    } cases[] = {
        {2, "number", ":salary * 2", 22, "2501", 0},
        {1, "char", "'abcdefgh'", 20, "abcdefgh", 0},
        {1, "char", "'abcdefgh'", 5, "", 450},
        {12, "date", "to_date('2001-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS')", 7,
         std::string("\x78\x65\x03\x05\x0f\x08\x0a", 7), 0},
    };
    for (const Case &c : cases) {
        LanguageRun r;
        rtm_column salary, pay;
        salary.name = salary.display_name = "SALARY";
        salary.value_type = 2;
        pay.name = pay.display_name = "CF_PAY";
        pay.value_type = c.kind;
        rge_report report;
        report.rc = r.rc;
        for (rtm_column *column : {&salary, &pay}) {
            auto f = std::make_unique<rge_cache_field>();
            f->column = column;
            f->buffer.resize(column == &pay ? c.width : 22);
            f->binding.indicator = -1;
            report.fields.push_back(std::move(f));
        }
        rge_cache_field *in = report.fields[0].get(), *out = report.fields[1].get();
        out->op = RGO_FORMULA;
        qro_report_formulas formulas;
        const std::string body = std::string("if :salary > 1000 then return (") + c.result + "); end if;";
        int32_t previous;
        ASSERT_EQ(qroenv_bind_report_fields(r.rc, &report, &formulas), 0u);
        ASSERT_EQ(qroenv_add_formula(r.rc, &formulas, out, "CF_PAY", body.c_str()), 0u) << c.type;
        ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
        for (const char *value : {"1250.5", "10"}) {
            const qro_value v = number_value(value);
            std::memcpy(in->buffer.data(), v.bytes.data(), v.bytes.size());
            in->binding.value_length = static_cast<uint32_t>(v.bytes.size());
            in->binding.indicator = 0;
            const bool first = value[1] == '2';
            const uint32_t status = static_cast<uint32_t>(qroenv_engine_formula(r.rc, &report, out, &formulas));
            EXPECT_EQ(status, first ? c.status : 0u) << c.type;
            if (!first || c.status) {
                EXPECT_NE(out->binding.indicator, 0) << c.type;
                continue;
            }
            ASSERT_EQ(out->binding.indicator, 0) << c.type;
            const qro_value got{c.kind, std::string(reinterpret_cast<const char *>(out->buffer.data()),
                                                    out->binding.value_length),
                                false};
            EXPECT_EQ(c.kind == 2 ? number_text(got) : got.bytes, c.bytes) << c.type;
        }
    }
}

// NUMBER fields of `columns` added to the report, each 22 bytes and null: the first `plain`
// are read as they stand, the others computed by their formulas.
void add_number_fields(rge_report &report, std::initializer_list<rtm_column *> columns, size_t plain)
{
    for (rtm_column *c : columns) {
        c->value_type = 2;
        auto f = std::make_unique<rge_cache_field>();
        f->column = c;
        f->buffer.resize(22);
        f->binding.indicator = -1;
        if (plain)
            --plain;
        else
            f->op = RGO_FORMULA;
        report.fields.push_back(std::move(f));
    }
}

// A NUMBER field's value as its text, or "null".
std::string field_number_text(const rge_cache_field *f)
{
    return f->binding.indicator != 0
               ? std::string("null")
               : number_text(qro_value{2, std::string(reinterpret_cast<const char *>(f->buffer.data()),
                                                      f->binding.value_length),
                                       false});
}

// A report of SALARY, BONUS and the formula CF_PAY = :salary + nvl(:bonus, 0), bound to a
// run's session and set to run; `readers` false takes the runtime's readers of its NUMBER
// fields away, so that every read is described and read through the callbacks.
struct PayReport {
    rtm_column salary, bonus, pay;
    rge_report report;
    qro_report_formulas formulas;
    static inline int views = 0;  // the binding's views of a field's value, every report's
    static inline int32_t (*view)(void *, void *, const uint8_t **, uint32_t *, bool *) = nullptr;
    PayReport(LanguageRun &r, bool readers, const char *pay_name = "CF_PAY",
              const char *body = ":salary + nvl(:bonus, 0)")
    {
        report.rc = r.rc;
        salary.name = salary.display_name = "SALARY";
        bonus.name = bonus.display_name = "BONUS";
        pay.name = pay.display_name = pay_name;
        add_number_fields(report, {&salary, &bonus, &pay}, 2);
        EXPECT_EQ(qroenv_bind_report_fields(r.rc, &report, &formulas), 0u);
        view = formulas.binding.view_at;
        formulas.binding.view_at = [](void *d, void *f, const uint8_t **b, uint32_t *n, bool *null) {
            ++views;
            return view(d, f, b, n, null);
        };
        if (!readers)
            formulas.binding.number_reader_at = nullptr;
        EXPECT_EQ(qroenv_add_formula(r.rc, &formulas, report.fields[2].get(), (pay.name + "FORMULA").c_str(), body),
                  0u);
        run_mode(r);
    }
    void run_mode(LanguageRun &r)
    {
        int32_t previous;
        EXPECT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    }
    // The report bound again (another report was in between) and set to run.
    void bind(LanguageRun &r)
    {
        EXPECT_EQ(qroenv_bind_report_fields(r.rc, &report, &formulas), 0u);
        run_mode(r);
    }
    static void put(rge_cache_field *f, const qro_value &v)
    {
        f->binding.indicator = v.null ? -1 : 0;
        f->binding.value_length = static_cast<uint32_t>(v.bytes.size());
        std::memcpy(f->buffer.data(), v.bytes.data(), std::min<size_t>(v.bytes.size(), f->buffer.size()));
    }
    // The entry's status and CF_PAY as its text (or <null>).
    std::string evaluate(LanguageRun &r)
    {
        rge_cache_field *f = report.fields[2].get();
        f->binding.indicator = -1;
        const int32_t status = qroenv_engine_formula(r.rc, &report, f, &formulas);
        const qro_value got{2, std::string(reinterpret_cast<const char *>(f->buffer.data()), f->binding.value_length),
                            f->binding.indicator != 0};
        return std::to_string(status) + " " + (status ? "" : number_text(got));
    }
};

// Report fields read by a kept formula through the runtime's readers give exactly what the
// described reads give, record by record: values and nulls as they change, a value longer
// than any NUMBER, a column whose type changed after its reader was kept and changed back,
// values at the edges of the readers' quick test (one to seven digits and eight, zero,
// negative, a first digit 0, a digit out of range) and fields whose buffer was made smaller
// or larger than before, moved. Reads of fields that hold a NUMBER ready take no view of the
// binding; the others do.
TEST(ProgramUnits, KeptReadersOfReportFieldsReadWhatDescribedReadsRead)
{
    LanguageRun fast_run, general_run;
    PayReport fast(fast_run, true), general(general_run, false);
    const qro_value null_number{2, "", true};
    const qro_value too_long{2, std::string(22, '\xC1'), false};
    const qro_value text{1, "12", false};
    // 12.75 with a trailing zero digit byte: a NUMBER, though not in the library's packed form.
    const qro_value unpacked{2, number_value("12.75").bytes + std::string(1, '\x01'), false};
    // 1.05 with a leading zero digit byte, and 1 with a digit byte past 99.
    const qro_value leading_zero{2, std::string("\xC1\x01\x02\x06", 4), false};
    const qro_value out_of_range{2, std::string("\xC1\x66", 2), false};
    const struct {
        qro_value salary, bonus;
        int32_t salary_type;
        bool viewed;  // the run with readers took a view of a field
        size_t salary_room = 22;  // the salary field's buffer
    } steps[] = {
        {number_value("1250.5"), null_number, 2, false},
        {number_value("1250.5"), number_value("-50.25"), 2, false},
        {null_number, number_value("-50.25"), 2, false},
        {too_long, number_value("1"), 2, true},
        {number_value("3"), number_value("4"), 2, false},
        {unpacked, number_value("4"), 2, false},
        {number_value("3"), unpacked, 2, false},
        {text, number_value("4"), 1, true},
        {number_value("12.5"), number_value("4"), 12, true},
        {number_value("1"), number_value("1.01"), 2, false},
        {number_value("99999999999999"), number_value("999999999999999"), 2, false},
        {number_value("12345678.9"), number_value("0.000001"), 2, false},
        {number_value("0"), number_value("-3"), 2, false},
        {leading_zero, number_value("2"), 2, false},
        {number_value("2"), out_of_range, 2, false},
        {number_value("1250.5"), number_value("4"), 2, false, 4},
        {number_value("12.3"), null_number, 2, false, 3},
        {number_value("0"), number_value("4"), 2, false, 1},
        {number_value("777"), number_value("4"), 2, false, 64},
        {number_value("9"), null_number, 2, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(&step - steps);
        std::string results[2];
        for (PayReport *p : {&fast, &general}) {
            p->report.fields[0]->buffer.assign(step.salary_room, 0);
            PayReport::put(p->report.fields[0].get(), step.salary);
            PayReport::put(p->report.fields[1].get(), step.bonus);
            p->salary.value_type = static_cast<uint16_t>(step.salary_type);
            const int views = PayReport::views;
            results[p == &general] = p->evaluate(p == &fast ? fast_run : general_run);
            if (p == &fast)
                EXPECT_EQ(PayReport::views > views, step.viewed);
            else
                EXPECT_GT(PayReport::views, views);
        }
        EXPECT_EQ(results[0], results[1]);
    }
    EXPECT_EQ(fast.evaluate(fast_run), "0 9");
}

// A field's value taken as it is by a formula gives the bytes the described read gives, with
// the runtime's readers: a value in packed form byte for byte, one in no packed form (a
// trailing or a leading zero digit, a digit byte past 99, more digits than arithmetic takes)
// in the form the library stores it in, zero, a negative value, a NULL.
TEST(ProgramUnits, KeptReadersGiveAFieldsValueInTheFormADescribedReadGives)
{
    LanguageRun fast_run, general_run;
    PayReport fast(fast_run, true, "CF_PAY", "return (:salary);"),
        general(general_run, false, "CF_PAY", "return (:salary);");
    const qro_value values[] = {
        number_value("1250.5"),
        qro_value{2, number_value("12.75").bytes + std::string(1, '\x01'), false},
        qro_value{2, std::string("\xC1\x01\x02\x06", 4), false},
        qro_value{2, std::string("\xC1\x66", 2), false},
        qro_value{2, std::string("\xCA") + std::string(20, '\x0A'), false},
        number_value("0"),
        number_value("-3.25"),
        qro_value{2, "", true},
    };
    for (const qro_value &v : values) {
        SCOPED_TRACE(&v - values);
        std::string results[2];
        for (PayReport *p : {&fast, &general}) {
            PayReport::put(p->report.fields[0].get(), v);
            rge_cache_field *f = p->report.fields[2].get();
            f->binding.indicator = -1;
            const int32_t status = qroenv_engine_formula(p == &fast ? fast_run.rc : general_run.rc, &p->report, f,
                                                         &p->formulas);
            results[p == &general] = std::to_string(status) + " " + std::to_string(f->binding.indicator) + " " +
                                     std::string(reinterpret_cast<const char *>(f->buffer.data()),
                                                 f->binding.indicator ? 0 : f->binding.value_length);
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

// The reader the binding gives for a NUMBER field stores into a variable's room what the
// NUMBER library stores into an unconstrained variable, byte for byte and nothing past it, or
// turns the value away and leaves the room as it was: values of every length well made, the
// same damaged at a digit, NULL, values longer than a NUMBER or than the field's buffer, in
// buffers of one byte to more than the longest value, and a column no longer a NUMBER.
TEST(ProgramUnits, AFieldsReaderStoresWhatTheLibraryStoresOrLeavesTheRoomAlone)
{
    LanguageRun r;
    PayReport pay(r, true);
    rge_cache_field *f = pay.report.fields[0].get();
    qro_number_reader reader;
    ASSERT_EQ(pay.formulas.binding.number_reader_at(pay.formulas.binding.data, f, &reader), 0);
    ASSERT_TRUE(reader.store);
    std::vector<std::string> forms;
    for (const char *text : {"1", "99", "1.01", "1250.5", "-3.25", "-1", "0", "0.000001", "12345678.9",
                             "99999999999999", "999999999999999", "1234567890123456789012345678901234567890",
                             "-98765432109876543210.5"}) {
        const std::string bytes = number_value(text).bytes;
        forms.push_back(bytes);
        // Each digit byte in turn made 0 (below the range), 1 (a zero digit), 101 (past it).
        for (size_t k = 1; k < bytes.size(); ++k)
            for (char b : {'\x00', '\x01', '\x66'}) {
                std::string damaged = bytes;
                damaged[k] = b;
                forms.push_back(damaged);
            }
    }
    forms.push_back(std::string(22, '\xC1'));
    forms.push_back("");
    int stored = 0, refused = 0;
    for (size_t room_size : {1, 3, 7, 8, 22, 64})
        for (const std::string &form : forms)
            for (int kind : {2, 1}) {
                SCOPED_TRACE(testing::Message() << "buffer " << room_size << ", form " << (&form - forms.data())
                                                << ", kind " << kind);
                // A buffer of its own size, so that a byte read past it is a read past its block.
                std::vector<uint8_t>(room_size, 0x5A).swap(f->buffer);
                const bool null = form.empty();
                PayReport::put(f, qro_value{2, form, null});
                pay.salary.value_type = static_cast<uint8_t>(kind);
                uint8_t room[24], before[24];
                std::memset(room, 0xAB, sizeof room);
                std::memcpy(before, room, sizeof room);
                const int32_t answer = reader.store(reader.handle, room);
                uint8_t value[numdate::EVN_VALUE_SIZE] = {static_cast<uint8_t>(form.size())};
                const bool fits = form.size() <= room_size && form.size() < numdate::EVN_VALUE_SIZE;
                if (fits)
                    std::memcpy(value + 1, form.data(), form.size());
                const bool takes = kind == 2 && (null || (fits && numdate::packed_form(value)));
                ASSERT_EQ(answer == 0, takes);
                if (!takes) {
                    ASSERT_EQ(std::memcmp(room, before, sizeof room), 0);
                    ++refused;
                    continue;
                }
                ++stored;
                numdate::evn_storage want;
                ASSERT_EQ(numdate::evnsto(value, 0, &want, null, true), 0);
                uint8_t expected[24];
                std::memcpy(expected, before, sizeof expected);
                std::memcpy(expected, &want.indicator, 2);
                if (!null)
                    std::memcpy(expected + 2, want.value, want.value[0] + 1u);
                ASSERT_EQ(std::memcmp(room, expected, sizeof room), 0);
            }
    pay.salary.value_type = 2;
    // Both answers came often.
    EXPECT_GT(stored, 100);
    EXPECT_GT(refused, 100);
}

// A formula that writes a field and then reads it gets what it wrote, with the runtime's
// readers as with described reads: a value, a NULL, and a value cut to the field's room.
TEST(ProgramUnits, AFieldWrittenByTheFormulaReadsAsWritten)
{
    LanguageRun fast_run, general_run;
    const char *body = ":bonus := :salary * 3; return (:salary + nvl(:bonus, -1));";
    PayReport fast(fast_run, true, "CF_PAY", body), general(general_run, false, "CF_PAY", body);
    const struct {
        qro_value salary;
        size_t bonus_room;
        const char *expected;
    } steps[] = {
        {number_value("1250.5"), 22, "0 5002"},
        {qro_value{2, "", true}, 22, "0 <null>"},
        {number_value("2"), 22, "0 8"},
        // 3.3333333 times 3 needs more bytes than the bonus has room for: its write is cut.
        {number_value("3.3333333"), 3, ""},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(&step - steps);
        std::string results[2];
        for (PayReport *p : {&fast, &general}) {
            PayReport::put(p->report.fields[0].get(), step.salary);
            PayReport::put(p->report.fields[1].get(), number_value("7"));
            p->report.fields[1]->buffer.assign(step.bonus_room, 0);
            results[p == &general] = p->evaluate(p == &fast ? fast_run : general_run);
        }
        EXPECT_EQ(results[0], results[1]);
        if (*step.expected) {
            EXPECT_EQ(results[0], step.expected);
        }
    }
}

// Two reports bound in turn in one session, their fields under the same names: each record's
// formula reads the fields of the report bound then, never those its readers were kept for
// while the other report was bound.
TEST(ProgramUnits, ReportsBoundInTurnReadTheirOwnFields)
{
    LanguageRun r;
    PayReport first(r, true), second(r, true, "CF_PAY2");
    PayReport::put(first.report.fields[0].get(), number_value("100"));
    PayReport::put(first.report.fields[1].get(), number_value("1"));
    PayReport::put(second.report.fields[0].get(), number_value("200"));
    PayReport::put(second.report.fields[1].get(), number_value("2"));
    for (int round = 0; round < 3; ++round) {
        first.bind(r);
        EXPECT_EQ(first.evaluate(r), "0 101") << round;
        second.bind(r);
        EXPECT_EQ(second.evaluate(r), "0 202") << round;
        // A record's new values are read in place.
        PayReport::put(second.report.fields[1].get(), number_value(round ? "2" : "3"));
        EXPECT_EQ(second.evaluate(r), round ? "0 202" : "0 203") << round;
        PayReport::put(second.report.fields[1].get(), number_value("2"));
    }
}

// Two formulas run turn about for each record, one reading a package whose state goes on
// from record to record and one that fails for some records: each gets its own result every
// time, a failed run counts for nothing and leaves its field null, and the run after it
// starts clean with the package's state where the runs before left it.
TEST(ProgramUnits, FormulasRunTurnAboutKeepTheirPackageStateAndStartCleanAfterAFailure)
{
    LanguageRun r;
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    r.compile("PACKAGE pay_count IS FUNCTION next RETURN NUMBER; END;");
    r.compile("PACKAGE BODY pay_count IS n NUMBER := 0; "
              "FUNCTION next RETURN NUMBER IS BEGIN n := n + 1; RETURN n; END; END;");
    rtm_column salary, twice, counted;
    salary.name = salary.display_name = "SALARY";
    twice.name = twice.display_name = "CF_TWICE";
    counted.name = counted.display_name = "CF_COUNTED";
    rge_report report;
    report.rc = r.rc;
    add_number_fields(report, {&salary, &twice, &counted}, 1);
    rge_cache_field *in = report.fields[0].get(), *a = report.fields[1].get(), *b = report.fields[2].get();
    qro_report_formulas formulas;
    ASSERT_EQ(qroenv_bind_report_fields(r.rc, &report, &formulas), 0u);
    ASSERT_EQ(qroenv_add_formula(r.rc, &formulas, a, "CF_TWICE",
                                 "if :salary < 0 then raise zero_divide; end if; return (:salary * 2);"),
              0u);
    ASSERT_EQ(qroenv_add_formula(r.rc, &formulas, b, "CF_COUNTED", "return (pay_count.next * 100 + :salary);"),
              0u);
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    struct Record {
        const char *salary, *twice, *counted;  // null: the formula fails and its field is null
    } records[] = {
        {"10", "20", "110"}, {"-1", nullptr, "199"}, {"5", "10", "305"},
        {"-2", nullptr, "398"}, {"-3", nullptr, "497"}, {"7", "14", "607"},
    };
    for (const Record &record : records) {
        PayReport::put(in, number_value(record.salary));
        for (rge_cache_field *f : {a, b}) {
            f->binding.indicator = -1;
            const int32_t status = qroenv_engine_formula(r.rc, &report, f, &formulas);
            const char *expected = f == a ? record.twice : record.counted;
            EXPECT_EQ(status != 0, expected == nullptr) << record.salary << " " << f->column->name;
            EXPECT_EQ(field_number_text(f), expected ? expected : "null") << record.salary << " " << f->column->name;
        }
    }
}

// The engine's entry runs the formula the field has now: one replaced or added between two
// records is the one that runs for the next, a field without a formula is left alone after
// one with a formula ran, and results of every length land in the field byte for byte as
// the general path gives them.
TEST(ProgramUnits, TheEngineRunsTheFormulaAFieldHasNowAndStoresResultsOfEveryLength)
{
    LanguageRun r;
    rtm_column salary, a_column, b_column;
    salary.name = salary.display_name = "SALARY";
    a_column.name = a_column.display_name = "CF_A";
    b_column.name = b_column.display_name = "CF_B";
    rge_report report;
    report.rc = r.rc;
    add_number_fields(report, {&salary, &a_column, &b_column}, 1);
    rge_cache_field *in = report.fields[0].get(), *a = report.fields[1].get(), *b = report.fields[2].get();
    const qro_value ten = number_value("10");
    PayReport::put(in, ten);
    qro_report_formulas formulas;
    int32_t previous;
    ASSERT_EQ(qroenv_bind_report_fields(r.rc, &report, &formulas), 0u);
    auto add = [&](rge_cache_field *f, const char *name, const std::string &body) {
        ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
        ASSERT_EQ(qroenv_add_formula(r.rc, &formulas, f, name, body.c_str()), 0u) << body;
        ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_RUN, &previous), 0u);
    };
    auto value = [&](rge_cache_field *f) {
        f->binding.indicator = -1;
        const int32_t status = qroenv_engine_formula(r.rc, &report, f, &formulas);
        return status ? "status " + std::to_string(status) : field_number_text(f);
    };
    add(a, "CF_A", "return (:salary * 2);");
    EXPECT_EQ(value(a), "20");
    add(a, "CF_A2", "return (:salary * 3);");
    EXPECT_EQ(value(a), "30");
    // SALARY has no formula: the entry leaves its value as it stands.
    EXPECT_EQ(qroenv_engine_formula(r.rc, &report, in, &formulas), 0);
    EXPECT_EQ(in->binding.indicator, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(in->buffer.data()), in->binding.value_length), ten.bytes);
    EXPECT_EQ(value(a), "30");
    add(b, "CF_B", "return (:salary + 1);");
    EXPECT_EQ(value(a), "30");
    EXPECT_EQ(value(b), "11");
    EXPECT_EQ(value(a), "30");

    // Stored lengths 1 to 21 (and a null): the engine's field against the general path's copy.
    const char *results[] = {"0", "1", "-1", "12.34", "1234.5678", "-98765.4321", "1234567890.12",
                             "123456789012345.67", "-1234567890123456789.5", "1/3", "-2/3",
                             "0.12345678901234567890123456789012345678", "null"};
    size_t longest = 0;
    for (const char *result : results) {
        add(a, "CF_A", std::string("return (") + result + ");");
        ASSERT_EQ(value(a).rfind("status", 0), std::string::npos) << result;
        dep_progunit *unit = formulas.units[a].unit;
        qro_value general;
        ASSERT_EQ(qroenv_run_formula(r.rc, unit, "CF_A", 2, 22, &general), 0u) << result;
        EXPECT_EQ(a->binding.indicator != 0, general.null) << result;
        if (general.null)
            continue;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(a->buffer.data()), a->binding.value_length),
                  general.bytes)
            << result;
        longest = std::max(longest, general.bytes.size());
    }
    EXPECT_GE(longest, 17u);
}

// A formula whose bind read runs another formula (as a field computed on demand would) gets
// the inner one's value of this record each time, and the inner formula run on its own
// between the outer runs gets its own: each context re-arms from where either left it. A
// record for which both fail is followed by one for which both start clean.
struct NestedObjects {
    LanguageRun *r = nullptr;
    qro_formula_run *inner_run = nullptr;
    dep_progunit *inner = nullptr;
    qro_value salary;
    static void *resolve(void *, const char *name)
    {
        const std::string n = upper(name);
        return reinterpret_cast<void *>(n == "INNER" ? 2 : n == "SALARY" ? 1 : 0);
    }
    static int32_t get_at(void *d, void *h, qro_value *v)
    {
        auto *o = static_cast<NestedObjects *>(d);
        if (reinterpret_cast<uintptr_t>(h) == 1)
            return *v = o->salary, 0;
        const uint32_t e = qroenv_formula_evaluate(o->r->rc, o->inner_run, o->inner, "CF_INNER", v);
        return e ? 2001 : 0;
    }
    static int32_t get(void *d, const char *name, qro_value *v)
    {
        void *h = resolve(d, name);
        return h ? get_at(d, h, v) : 2001;
    }
    static int32_t set(void *, const char *, const qro_value &) { return 2002; }
    static int32_t kind(void *d, const char *name) { return resolve(d, name) ? 2 : 0; }
    static int32_t set_at(void *, void *, const qro_value &) { return 2002; }
    static int32_t kind_at(void *, void *) { return 2; }
    qro_binding binding{this, get, set, kind, resolve, get_at, set_at, kind_at};
};

TEST(ProgramUnits, AFormulaRunInsideAnothersEvaluationKeepsBothRunsApart)
{
    LanguageRun r;
    NestedObjects objects;
    objects.r = &r;
    ASSERT_EQ(qroenv_bind_module(r.rc, r.session(), nullptr, &objects.binding, nullptr), 0u);
    int32_t previous;
    ASSERT_EQ(qroenv_switch_callbacks(r.rc, r.session(), QRO_MODE_DESIGN, &previous), 0u);
    auto unit = [&](const std::string &body) {
        qrounit_wrapper w;
        EXPECT_EQ(qrounit_build_wrapper(r.rc, 4, "CF", "number", body.c_str(), &w), 0u);
        return r.compile(w.header + body + w.tail);
    };
    objects.inner = unit("if :salary < 0 then raise value_error; end if; return (:salary + 1);");
    dep_progunit *outer = unit("if :salary < 0 then raise zero_divide; end if; return (:inner * 10 + :salary);");
    qro_formula_run inner_run, outer_run;
    ASSERT_EQ(qroenv_formula_open(r.rc, 2, 22, &inner_run), 0u);
    ASSERT_EQ(qroenv_formula_open(r.rc, 2, 22, &outer_run), 0u);
    objects.inner_run = &inner_run;
    struct Record {
        const char *salary, *outer, *inner;  // null: the run fails
    } records[] = {{"1", "21", "2"}, {"5", "65", "6"}, {"-1", nullptr, nullptr}, {"7", "87", "8"}, {"2", "32", "3"}};
    for (const Record &record : records) {
        objects.salary = number_value(record.salary);
        for (int pass = 0; pass < 2; ++pass) {
            qro_value out;
            const uint32_t e = qroenv_formula_evaluate(r.rc, pass == 0 ? &outer_run : &inner_run,
                                                       pass == 0 ? outer : objects.inner, "CF", &out);
            const char *expected = pass == 0 ? record.outer : record.inner;
            EXPECT_EQ(e != 0, expected == nullptr) << record.salary << " " << pass;
            if (expected)
                EXPECT_EQ(number_text(out), expected) << record.salary << " " << pass;
            else
                EXPECT_TRUE(out.null) << record.salary << " " << pass;
        }
    }
    qexec_free_trigger_record(r.rc, &outer_run);
    qexec_free_trigger_record(r.rc, &inner_run);
}

} // namespace

namespace {

// Where each report-package procedure may be called, by trigger context, in a run of a
// report-running program: a refused call raises CONTEXT_FAILURE.
TEST(ReportPackage, ContextTable)
{
    run_context *rc = run_context_create(2);
    qro_bridge *b = qro_bridge_of(rc);
    // Procedure codes: 1 SET_ATTR, 3 DO_SQL, 7 BREAK, 8 SET_MAXROW, 10-12 SET_FIELD_*, 13 GET_PAGE_NUM.
    const int32_t codes[] = {1, 3, 7, 8, 10, 11, 12, 13};
    const char *allowed[] = {
        "11000000",  // 0 parameter-form triggers: no BREAK, SET_MAXROW, SET_FIELD_*, GET_PAGE_NUM
        "11110000",  // 1 report triggers: no SET_FIELD_*, GET_PAGE_NUM
        "01110000",  // 2 formulas and filters: no SET_ATTR, SET_FIELD_*, GET_PAGE_NUM
        "11111111",  // 3 format triggers: everything
    };
    for (int kind = 0; kind < 4; ++kind) {
        b->trigger_kind = kind;
        std::string got;
        for (int32_t code : codes)
            got += guq_call_allowed(rc, code) ? '1' : '0';
        EXPECT_EQ(got, allowed[kind]) << kind;
    }
    qro_bridge_destroy(rc);
    run_context_destroy(rc);
}

TEST(LanguageEnvironment, RunTimeValuesAsText)
{
    LanguageRun r;
    std::string text;
    EXPECT_EQ(rtval_to_text(r.rc, nullptr, 0, 1, 1, 10, 10, &text), 0u);
    EXPECT_EQ(text, "NULL");
    const uint8_t chars[] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(rtval_to_text(r.rc, chars, 4, 1, 0, 3, 10, &text), 0u);
    EXPECT_EQ(text, "abc");
    const uint8_t number[] = {0xC2, 0x02, 0x18};  // 123
    EXPECT_EQ(rtval_to_text(r.rc, number, 3, 2, 0, 0, 10, &text), 0u);
    EXPECT_EQ(text, "123");
    const uint8_t date[] = {120, 101, 3, 5, 15, 8, 10};
    EXPECT_EQ(rtval_to_text(r.rc, date, 7, 12, 0, 0, 20, &text), 0u);
    EXPECT_EQ(text, "05-MAR-01");
    EXPECT_EQ(rtval_to_text(r.rc, chars, 4, 23, 0, 4, 4, &text), 308u);
    EXPECT_EQ(rtval_to_text(r.rc, chars, 4, 11, 0, 4, 4, &text), 308u);
}

} // namespace

namespace {

std::string handed_over;
int32_t run_report_answer = 0;
int32_t run_control(run_context *, const char *command, int32_t)
{
    handed_over = command;
    return run_report_answer;
}

// RUN_REPORT hands its command line to run control as one text; run control's answer picks
// the exception.
TEST(ReportPackage, RunReportGoesToRunControl)
{
    LanguageRun r;
    r.rc->bridge->run_report = run_control;
    const std::string declare = " PROCEDURE run_report(s VARCHAR2); PRAGMA INTERFACE (C, run_report, 2055);\n";
    struct {
        int32_t answer;
        const char *message;
    } cases[] = {{0, ""},
                 {98, ""},
                 {K25_RUN_REPORT_CANNOT_BE_GIVEN_USERID, "KVX-1434"},
                 {K25_RUN_REPORT_CAN_RUN_ANOTHER_REPORT, "KVX-1429"},
                 {7, "KVX-1428"}};
    for (auto c : cases) {
        run_report_answer = c.answer;
        std::string shown = r.run("run_report('report=x.rdf desname=\"a; rm -f b\"');", nullptr, declare);
        EXPECT_EQ(handed_over, "report=x.rdf desname=\"a; rm -f b\"");
        if (*c.message)
            EXPECT_NE(shown.find(c.message), std::string::npos) << c.answer << ": " << shown;
        else
            EXPECT_EQ(shown, "") << c.answer;
    }
}

// GETERR_RUN gives the last failed RUN_REPORT's text, null while none failed; GET_PAGE_NUM
// writes the formatter's page into its IN OUT argument, in a format trigger only.
TEST(ReportPackage, GeterrRunAndGetPageNumGiveTheirValuesBack)
{
    LanguageRun r;
    const std::string declare =
        " FUNCTION geterr_run RETURN VARCHAR2; PRAGMA INTERFACE (C, geterr_run, 2059);\n"
        " PROCEDURE get_page_num(n IN OUT NUMBER); PRAGMA INTERFACE (C, get_page_num, 2063);\n";
    EXPECT_EQ(r.run("message(1, nvl(geterr_run, 'none'));", nullptr, declare), "MSG-00001: none\n");
    r.rc->bridge->run_report_code = 1434;
    std::string shown = r.run("message(1, geterr_run);", nullptr, declare);
    EXPECT_EQ(shown.rfind("MSG-00001: KVX-1434", 0), 0u) << shown;
    r.rc->bridge->run_report_code = 1428;
    r.rc->bridge->run_report_text = "no such report";
    EXPECT_EQ(r.run("message(1, geterr_run);", nullptr, declare), "MSG-00001: no such report\n");

    r.rc->bridge->page_number = 7;
    r.rc->bridge->trigger_kind = QRO_TRIGGERS_FORMAT;
    EXPECT_EQ(r.run("DECLARE n NUMBER := 1; BEGIN get_page_num(n); message(n, 'page'); END;", nullptr, declare),
              "MSG-00007: page\n");
    r.rc->bridge->trigger_kind = QRO_TRIGGERS_DATA;
    shown = r.run("DECLARE n NUMBER := 1; BEGIN get_page_num(n); message(n, 'page'); END;", nullptr, declare);
    EXPECT_NE(shown.find("KVX-1426"), std::string::npos) << shown;
}

} // namespace

namespace {

// The host variables of precompiled SQL in a user exit reach the report's objects by name.
TEST(UserExits, HostVariablesReadAndSetReportObjects)
{
    LanguageRun r;
    r.objects.text("ENAME", "KING");
    r.objects.text("NOTE", "");
    // The runtime's GET and SET statements are served by the run's callbacks.
    const sql_object_callbacks objects = {sqlcb_bind_column_value, sqlcb_set_column_value};
    precomp_set_object_callbacks(&objects, r.rc);
    sql_dynamic statement{};
    statement.cursor = -1;
    ASSERT_EQ(sqlcxt(&statement, SQL_GET_OBJECT, nullptr, "  ename  "), 0);
    EXPECT_EQ(std::string(statement.value, static_cast<size_t>(statement.value_length)), "KING");
    EXPECT_EQ(sqlcxt(&statement, SQL_GET_OBJECT, nullptr, "nothing"), 2001);
    char set[] = "set";
    statement.value = set;
    statement.value_length = 3;
    statement.indicator = 0;
    ASSERT_EQ(sqlcxt(&statement, SQL_SET_OBJECT, nullptr, "note"), 0);
    EXPECT_EQ(r.objects.values["NOTE"].bytes, "set");
    sqlcxt(&statement, SQL_CLOSE, nullptr, nullptr);
    precomp_set_object_callbacks(nullptr, nullptr);
    // A request list: every request is tried, and one failure marks the whole walk.
    sql_host_request missing{"MISSING   ", 10, nullptr, 0, 0, nullptr};
    sql_host_request name{"ENAME     ", 10, nullptr, 0, 0, &missing};
    EXPECT_EQ(rxsi_get_values(r.rc, &name), 1);
    ASSERT_NE(name.value, nullptr);
    EXPECT_EQ(std::string(name.value, static_cast<size_t>(name.value_length)), "KING");
    rxsi_free(r.rc, name.value);
    name.next = nullptr;
    char smith[] = "SMITH";
    name.value = smith;
    name.value_length = 5;
    EXPECT_EQ(rxsi_put_values(r.rc, &name), 0);
    EXPECT_EQ(r.objects.values["ENAME"].bytes, "SMITH");
    std::string unpadded;
    EXPECT_FALSE(rxsiunpad(r.rc, nullptr, 4, &unpadded));
}

} // namespace

namespace {

// SET_ATTR in a format trigger hands the formatter's receiver the fields whose bits are set,
// converted for the output mode: bitmap mode keeps border widths, sizes in hundredths of a
// point, style bits, weights and spacing; character mode keeps whether there is a border, the
// fill as on or off and no style, weight or spacing; values out of range leave their bit
// clear. At report level outside a format trigger the escapes go to the report's slots.
TEST(ReportPackage, SetAttrGivesTheFormatterItsFieldsConvertedForTheOutputMode)
{
    LanguageRun r;
    std::vector<guq_attributes> received;
    qro_bridge *b = r.rc->bridge;
    b->set_attributes_data = &received;
    b->set_attributes = [](run_context *, const guq_attributes &a, void *data) {
        static_cast<std::vector<guq_attributes> *>(data)->push_back(a);
        return 0;
    };
    b->trigger_kind = QRO_TRIGGERS_FORMAT;
    const std::string fill =
        "guq.attr.mask := guq.borderwidth_attr + guq.fbcolor_attr + guq.bordpatt_attr + guq.fillpatt_attr"
        " + guq.text_attr + guq.sz_attr + guq.style_attr + guq.weight_attr + guq.gspacing_attr + guq.hjust_attr"
        " + guq.hyperlink_attr;"
        " guq.attr.borderwidth := 3; guq.attr.fbcolor := 'red'; guq.attr.bordpatt := 'solid';"
        " guq.attr.fillpatt := 'Transparent'; guq.attr.face := 'not given'; guq.attr.sz := 12;"
        " guq.attr.hyperlink := 'http://example.org/';";
    struct Case {
        int32_t character_mode;
        const char *values;
        uint32_t mask;
        int32_t border, fill, text, size, style, weight, spacing, custom, justification;
    } cases[] = {
        {0, "guq.attr.text := 1; guq.attr.style := guq.underline_style; guq.attr.weight := guq.bold_weight;"
            " guq.attr.gspacing := guq.custom_spacing; guq.attr.custom := 150;"
            " guq.attr.hjust := guq.flush_hjust + guq.right_hjust;",
         0x21BB29, 3, 0, 2, 1200, 4, 7, 3, 150, 12},
        {1, "guq.attr.text := 6; guq.attr.style := guq.italic_style; guq.attr.weight := guq.light_weight;"
            " guq.attr.gspacing := guq.double_spacing; guq.attr.hjust := guq.center_hjust;",
         0x213B09, 1, 0, 5, 12, 0, 0, 0, 0, 2},
        {0, "guq.attr.text := 8; guq.attr.style := 9; guq.attr.weight := 8; guq.attr.gspacing := 4;"
            " guq.attr.hjust := 3;",
         0x200929, 3, 0, 0, 1200, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        b->character_mode = c.character_mode;
        received.clear();
        uint8_t result = 9;
        EXPECT_EQ(r.run(fill + c.values + " guq.set_attr(guq.current_obj_id, guq.attr);", &result), "") << c.values;
        EXPECT_EQ(result, 1);
        ASSERT_EQ(received.size(), 1u) << c.values;
        const guq_attributes &a = received[0];
        EXPECT_FALSE(a.report_level);
        EXPECT_EQ(a.mask, c.mask) << std::hex << a.mask << " " << c.values;
        EXPECT_EQ(a.border_width, c.border);
        EXPECT_EQ(a.fb_colour, "red");
        EXPECT_EQ(a.border_pattern, c.character_mode ? "" : "solid");
        EXPECT_EQ(a.fill_pattern, "Transparent");
        EXPECT_EQ(a.fill, c.fill);
        EXPECT_EQ(a.face, "");
        EXPECT_EQ(a.hyperlink, "http://example.org/");
        if (a.mask & 0x200) {
            EXPECT_EQ(a.text_attribute, c.text) << c.values;
        }
        EXPECT_EQ(a.size, c.size);
        EXPECT_EQ(a.style, c.style) << c.values;
        EXPECT_EQ(a.weight, c.weight) << c.values;
        EXPECT_EQ(a.spacing, c.spacing) << c.values;
        EXPECT_EQ(a.custom_spacing, c.custom) << c.values;
        EXPECT_EQ(a.justification, c.justification) << c.values;
    }

    // The report level outside a format trigger: each escape whose bit is set, text as 1 and
    // file as 2, a null value clearing; an unknown type leaves the slot as it was.
    b->trigger_kind = QRO_TRIGGERS_REPORT;
    received.clear();
    b->report_escapes[2] = {1, "kept"};
    b->report_escapes[3] = {1, "cleared"};
    uint8_t result = 9;
    EXPECT_EQ(r.run("guq.attr.mask := guq.befreport_escape_attr + guq.befform_escape_attr + guq.aftform_escape_attr"
                    " + guq.aftpage_escape_attr;"
                    " guq.attr.befreport_escape_value := 'x'; guq.attr.befreport_escape_type := guq.text_escape;"
                    " guq.attr.befform_escape_value := 'y'; guq.attr.befform_escape_type := 5;"
                    " guq.attr.aftform_escape_value := NULL;"
                    " guq.attr.aftpage_escape_value := 'after.txt'; guq.attr.aftpage_escape_type := guq.file_escape;"
                    " guq.set_attr(guq.report_id, guq.attr);",
                    &result),
              "");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(b->report_escapes[0].kind, 1);
    EXPECT_EQ(b->report_escapes[0].value, "x");
    EXPECT_EQ(b->report_escapes[1].kind, 0);
    EXPECT_EQ(b->report_escapes[2].value, "kept");
    EXPECT_EQ(b->report_escapes[3].kind, 0);
    EXPECT_EQ(b->report_escapes[5].kind, 2);
    EXPECT_EQ(b->report_escapes[5].value, "after.txt");

    // A receiver that fails raises PROGRAM_ERROR.
    b->trigger_kind = QRO_TRIGGERS_FORMAT;
    b->set_attributes = [](run_context *, const guq_attributes &, void *) { return 1; };
    EXPECT_EQ(r.run("BEGIN guq.set_attr(guq.current_obj_id, guq.attr);"
                    " EXCEPTION WHEN guq.program_error THEN guq.message(3, 'refused'); END;"),
              "MSG-00003: refused\n");
}

} // namespace

namespace {

TEST(ProgramUnits, SignatureMustSuitTheObject)
{
    LanguageRun r;
    struct Case {
        int32_t kind;
        const char *column_type, *source, *message;
    } cases[] = {
        {4, "number", "function f return number is begin return 1; end;", ""},
        {4, "char", "function f return varchar2 is begin return 'a'; end;", ""},
        {4, "number", "function f return date is begin return sysdate; end;", "KVX-0737: The function must return number."},
        {2, "", "function f(n number) return boolean is begin return true; end;",
         "KVX-0734: A trigger or formula cannot have parameters."},
        {2, "", "procedure p is begin null; end;", "KVX-0737: The function must return boolean."},
        {12, "", "function f return boolean is begin return true; end;", ""},
        {13, "", "procedure p(n number) is begin null; end;", ""},
    };
    for (const Case &c : cases) {
        dep_progunit *u = r.compile(c.source);
        std::string message;
        EXPECT_EQ(qrounit_signature_suits_object(r.rc, u, c.kind, c.column_type, &message, 1), *c.message ? 0 : 1)
            << c.source;
        EXPECT_EQ(message, c.message) << c.source;
    }
    deppu_request u{};
    u.mask1 = 0x1;
    u.main_text = const_cast<char *>("begin null; end;");
    u.main_length = static_cast<uint32_t>(std::strlen(u.main_text));
    std::string message;
    EXPECT_EQ(qrounit_check_signature(r.rc, deppucreate(r.rc->ca, r.session(), &u), 1, nullptr, &message, 1), 0);
    EXPECT_EQ(message, "KVX-0738: The specification of the program unit cannot be read.");
}

} // namespace

namespace {

TEST(ReportPackage, TraceStartOpensTheNamedTraceAndTraceEndClosesIt)
{
    LanguageRun r;
    TemporaryFolder dir;
    std::string file = (dir.path() / "unit.trc").string();
    EXPECT_EQ(r.run("guq.traceopts.mask := guq.trace_err; guq.trace_start('" + file +
                        "', guq.trace_replace, guq.traceopts); guq.message(3, 'traced'); guq.trace_end;"),
              "MSG-00003: traced\n");
    EXPECT_FALSE(r.rc->trace->active);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("MSG-00003: traced"), std::string::npos) << "[" << text.str() << "]";
    EXPECT_NE(r.run("guq.trace_add_option(guq.traceopts);").find("KVX-0717"), std::string::npos);
    EXPECT_NE(r.run("guq.trace_start('x', 2.5, guq.traceopts);").find("KVX-1417"), std::string::npos);
}

// The options record's mask reaches the trace: TRACE_START takes it as the options, the add
// and remove procedures change it bit by bit, and profiling starts and stops the timing.
TEST(ReportPackage, TraceOptionsComeFromTheOptionsRecord)
{
    LanguageRun r;
    TemporaryFolder dir;
    std::string file = (dir.path() / "options.trc").string();
    r.run("guq.traceopts.mask := guq.trace_sql + guq.trace_brk; guq.trace_start('" + file +
          "', guq.trace_append, guq.traceopts);");
    EXPECT_TRUE(r.rc->trace->active);
    EXPECT_EQ(r.rc->trace->options & TRC_OPT_ALL, TRC_OPT_SQL | TRC_OPT_BRK);
    EXPECT_EQ(r.rc->trace->mode, TRC_MODE_APPEND);
    EXPECT_EQ(r.rc->timing.on, 0);
    r.run("guq.traceopts.mask := guq.trace_prf + guq.trace_err; guq.trace_add_option(guq.traceopts);");
    EXPECT_EQ(r.rc->trace->options & TRC_OPT_ALL, TRC_OPT_SQL | TRC_OPT_BRK | TRC_OPT_PRF | TRC_OPT_ERR);
    EXPECT_EQ(r.rc->timing.on, 1);
    r.run("guq.traceopts.mask := guq.trace_prf + guq.trace_sql; guq.trace_rem_option(guq.traceopts);");
    EXPECT_EQ(r.rc->trace->options & TRC_OPT_ALL, TRC_OPT_BRK | TRC_OPT_ERR);
    EXPECT_EQ(r.rc->timing.on, 0);
    r.run("guq.trace_end;");
    EXPECT_FALSE(r.rc->trace->active);
}

// GUQ is compiled Quarro in every run's session: report code names its procedures, constants,
// records and exceptions, and the exceptions its interface functions raise are caught by name.
TEST(ReportPackage, ReportCodeReachesThePackageByItsNames)
{
    LanguageRun r;
    uint8_t result = 9;
    EXPECT_EQ(r.run("guq.message(7, 'x'); Guq.Message(guq.trace_all, 'all');", &result),
              "MSG-00007: x\nMSG-00127: all\n");
    EXPECT_EQ(result, 1);
    // Constants as declared: masks are powers of two, the escape masks start again at 1.
    EXPECT_EQ(r.run("guq.message(guq.hyperlink_attr, 'h'); guq.message(guq.aftpage_escape_attr, 'p');"
                    "guq.message(guq.report_id + guq.blink_style + guq.extrabold_weight, 's');"),
              "MSG-2097152: h\nMSG-00032: p\nMSG-00016: s\n");

    r.rc->bridge->trigger_kind = QRO_TRIGGERS_FORM;
    EXPECT_EQ(r.run("BEGIN guq.set_maxrow('Q_1', 10); EXCEPTION WHEN guq.context_failure THEN "
                    "guq.message(1, 'caught'); END;",
                    &result),
              "MSG-00001: caught\n");
    EXPECT_EQ(result, 1);
    // Uncaught, the exception is the unit's failure message naming the procedure.
    std::string shown = r.run("guq.break;", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(shown.find("KVX-1426"), std::string::npos) << shown;

    // SET_ATTR takes the package's attribute record; outside a format trigger only the report
    // level may be named.
    r.rc->bridge->trigger_kind = QRO_TRIGGERS_REPORT;
    EXPECT_EQ(r.run("guq.attr.mask := guq.borderwidth_attr; guq.attr.borderwidth := 2;"
                    "guq.set_attr(guq.report_id, guq.attr);",
                    &result),
              "");
    EXPECT_EQ(result, 1);
    shown = r.run("guq.set_attr(guq.current_obj_id, guq.attr);", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(shown.find("KVX-1426"), std::string::npos) << shown;
    EXPECT_NE(shown.find("SET_ATTR"), std::string::npos) << shown;
    // A null argument is NULL_ARGUMENTS, caught by its name as well.
    EXPECT_EQ(r.run("BEGIN guq.user_exit(NULL); EXCEPTION WHEN guq.null_arguments THEN guq.message(2, 'null'); END;"),
              "MSG-00002: null\n");
}

} // namespace

namespace {

// A module's user parameters with validation triggers (program units of TYPE 12 in the
// parameter's formula slot), checked as run control checks a given value.
struct Parameters {
    LanguageRun r;
    defhandle *module = defmod_new(r.rc, "EMP", 1);
    Parameters()
    {
        r.options.copies = -1;
        r.rc->current_module = module;
        r.rc->validate_parameter = qroenv_validate_parameter;
    }
    ~Parameters()
    {
        r.rc->current_module = nullptr;
        run_param_free_lists(r.rc);
        defmod_free(r.rc, module);
    }
    defhandle *add(const char *name, uint32_t id, uint8_t type, const char *trigger)
    {
        defhandle *h = nullptr, *unit = nullptr;
        defobj_create(r.rc, module, DEFK_COLUMN, &h);
        if (trigger) {
            defobj_create(r.rc, module, DEFK_PROGRAM_UNIT, &unit);
            auto *u = static_cast<defobj_text *>(defmem_lock(r.rc, unit));
            u->h.name = defmem_strdup(r.rc, (std::string(name) + "_VALID").c_str());
            u->text = defmem_strdup(r.rc, trigger);
            u->type = DEFPU_COLUMN_CODE;
            u->object_id = id;
            defmem_unlock(r.rc, unit);
        }
        auto *c = static_cast<defobj_column *>(defmem_lock(r.rc, h));
        c->h.name = defmem_strdup(r.rc, name);
        c->h.item_id = id;
        c->source = 3;
        c->data_type = type;
        c->width = 20;
        c->formula = unit;
        defmem_unlock(r.rc, h);
        return h;
    }
    std::string messages()
    {
        std::string out;
        while (calpnitems(r.rc->ca, r.rc->message_list) > 0) {
            auto *text = reinterpret_cast<char *>(calpitem(r.rc->ca, r.rc->message_list, 0));
            out += text + std::string("\n");
            calpdelete(r.rc->ca, r.rc->message_list, 0);
            rmem_free(r.rc, text);
        }
        return out;
    }
};

TEST(ParameterValidation, TriggersJudgeTheirOwnValueAndLetOthersThroughUntilAllAreKnown)
{
    Parameters p;
    defhandle *minimum = p.add("P_MIN", 100, 1, "return (:p_min >= 0);");
    defhandle *maximum = p.add("P_MAX", 101, 1, "return (:p_max > :p_min);");
    defhandle *name = p.add("P_NAME", 102, 0, "if :p_name = 'x' then return (false); end if;");
    defhandle *plain = p.add("P_PLAIN", 103, 0, nullptr);
    defhandle *broken = p.add("P_BROKEN", 104, 1, "return (:nothing > 0);");
    defhandle *raising = p.add("P_RAISE", 105, 1, "return (:p_raise / 0 > 1);");
    run_param_build_list(p.r.rc, p.module);
    struct Case {
        defhandle *parameter;
        const char *value;
        int32_t result;
        const char *message;  // the start of the one message shown, "" none
    } cases[] = {
        {minimum, "5", 1, ""},
        {minimum, "-1", 0, "KVX-0546"},
        // Naming another parameter, the trigger cannot judge a value given on its own.
        {maximum, "-100", 1, ""},
        {name, "y", 1, ""},
        {name, "x", 0, "KVX-0546"},
        {plain, "anything", 1, ""},
        {broken, "1", 0, "KVX-0733"},
        // Compiled once: the second value is refused without compiling it again.
        {broken, "2", 0, ""},
        {raising, "1", 0, "KVX-"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rtparam_validate_value(p.r.rc, c.parameter, c.value), c.result) << c.value;
        std::string shown = p.messages();
        if (*c.message)
            EXPECT_EQ(shown.rfind(c.message, 0), 0u) << c.value << ": " << shown;
        else
            EXPECT_EQ(shown, "") << c.value;
    }
    // A value given becomes the run value the trigger read; without a value the trigger
    // runs on the values as they stand, the other parameters' included.
    EXPECT_STREQ(run_param_get(p.r.rc, p.module, "P_NAME"), "x");
    run_param_set(p.r.rc, p.module, "P_MIN", "5");
    run_param_set(p.r.rc, p.module, "P_MAX", "3");
    EXPECT_EQ(rtparam_validate_value(p.r.rc, maximum, nullptr), 0);
    EXPECT_EQ(p.messages().rfind("KVX-0546", 0), 0u);
    run_param_set(p.r.rc, p.module, "P_MAX", "30");
    EXPECT_EQ(rtparam_validate_value(p.r.rc, maximum, nullptr), 1);
}

// The design callbacks over a report module: bind numbers are the columns' own (DEREF_ID,
// given in the order the module's units first name them, the same in a later session); in
// mode 1 a unit reads and writes parameters in their binary forms, in mode 0 every read and
// write is refused, and a name the module does not hold is 730.
TEST(DesignCallbacks, UnitsReachTheModulesParametersByTheirOwnBindNumbers)
{
    Parameters p;
    defhandle *rate = p.add("P_RATE", 100, 1, nullptr);
    defhandle *name = p.add("P_NAME", 101, 0, nullptr);
    defhandle *salary = p.add("SAL", 102, 1, nullptr);
    static_cast<defobj_column *>(defmem_lock(p.r.rc, salary))->source = 0;
    defmem_unlock(p.r.rc, salary);
    run_param_build_list(p.r.rc, p.module);
    run_param_set(p.r.rc, p.module, "P_RATE", "2.5");
    run_param_set(p.r.rc, p.module, "P_NAME", "ab");
    ASSERT_EQ(qroenv_bind_module(p.r.rc, p.r.session(), nullptr, nullptr, p.module), 0u);
    int32_t previous = 0;
    ASSERT_EQ(qroenv_switch_callbacks(p.r.rc, p.r.session(), QRO_MODE_EDIT, &previous), 0u);
    dep_progunit *u = p.r.compile("PROCEDURE t IS BEGIN :p_name := :p_name || 'c'; :p_rate := :p_rate * 2; END;");
    auto number = [&](defhandle *h) {
        uint32_t n = static_cast<defobj_column *>(defmem_lock(p.r.rc, h))->deref_id;
        defmem_unlock(p.r.rc, h);
        return n;
    };
    EXPECT_EQ(number(name), 1u);
    EXPECT_EQ(number(rate), 2u);
    EXPECT_EQ(number(salary), 0u);
    uint8_t answer = 0;
    EXPECT_EQ(qroenv_run_trigger(p.r.rc, u, "T", &answer), 0u) << p.messages();
    EXPECT_STREQ(run_param_get(p.r.rc, p.module, "P_NAME"), "abc");
    EXPECT_STREQ(run_param_get(p.r.rc, p.module, "P_RATE"), "5");
    EXPECT_EQ(p.messages(), "");
    // A column that is not a parameter is not read in mode 1; in mode 0 nothing is.
    dep_progunit *reads_salary = p.r.compile("PROCEDURE s IS n NUMBER; BEGIN n := :sal; END;");
    EXPECT_EQ(number(salary), 3u);
    qroenv_run_trigger(p.r.rc, reads_salary, "S", &answer);
    EXPECT_NE(p.messages().find("SAL is not a parameter"), std::string::npos);
    ASSERT_EQ(qroenv_switch_callbacks(p.r.rc, p.r.session(), QRO_MODE_DESIGN, &previous), 0u);
    EXPECT_EQ(previous, QRO_MODE_EDIT);
    qroenv_run_trigger(p.r.rc, u, "T", &answer);
    const std::string refused = p.messages();
    EXPECT_NE(refused.find("Parameter P_NAME cannot be read here"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Parameter P_NAME cannot be changed here"), std::string::npos) << refused;
    EXPECT_STREQ(run_param_get(p.r.rc, p.module, "P_NAME"), "abc");
    EXPECT_STREQ(run_param_get(p.r.rc, p.module, "P_RATE"), "5");
    // An unknown name: 730 and the compiler's own message; the numbers stay as given.
    deppu_request r{};
    r.mask1 = 0x1;
    std::string source = "PROCEDURE x IS BEGIN :nothing := 1; END;";
    r.main_text = source.data();
    r.main_length = static_cast<uint32_t>(source.size());
    dep_progunit *unknown = deppucreate(p.r.rc->ca, p.r.session(), &r);
    EXPECT_NE(deppucompile(p.r.rc->ca, unknown), 0u);
    EXPECT_NE(p.messages().find("NOTHING is not a column or parameter of the report"), std::string::npos);
    EXPECT_NE(p.r.compile_messages(unknown).find("Bad bind variable"), std::string::npos);
    EXPECT_EQ(number(name), 1u);
}

// In mode 1 a CHAR parameter holds its width in letters of the session's character set: in
// UTF-8, 東京 (six bytes) given to a parameter two wide is kept whole, and of 東京x the width's
// two letters are.
TEST(DesignCallbacks, AValueGivenToAParameterKeepsEveryLetterOfItsWidthWhole)
{
    Parameters p;
    ASSERT_TRUE(esv_lang_set(p.r.rc->ca->langp, ESV_CHARSET_UTF8, 79, 0, &p.r.rc->ca->global));
    defhandle *city = p.add("P_CITY", 100, 0, nullptr);
    static_cast<defobj_column *>(defmem_lock(p.r.rc, city))->width = 2;
    defmem_unlock(p.r.rc, city);
    run_param_build_list(p.r.rc, p.module);
    ASSERT_EQ(qroenv_bind_module(p.r.rc, p.r.session(), nullptr, nullptr, p.module), 0u);
    int32_t previous = 0;
    ASSERT_EQ(qroenv_switch_callbacks(p.r.rc, p.r.session(), QRO_MODE_EDIT, &previous), 0u);
    uint8_t answer = 0;
    dep_progunit *longer = p.r.compile("PROCEDURE t IS BEGIN :p_city := '\u6771\u4EACx'; END;");
    EXPECT_EQ(qroenv_run_trigger(p.r.rc, longer, "T", &answer), 0u) << p.messages();
    EXPECT_STREQ(run_param_get(p.r.rc, p.module, "P_CITY"), "\u6771\u4EAC");
    dep_progunit *same = p.r.compile("PROCEDURE s IS BEGIN :p_city := '\u6771\u4EAC'; END;");
    EXPECT_EQ(qroenv_run_trigger(p.r.rc, same, "S", &answer), 0u) << p.messages();
    EXPECT_STREQ(run_param_get(p.r.rc, p.module, "P_CITY"), "\u6771\u4EAC");
    EXPECT_EQ(p.messages(), "");
    qroenv_switch_callbacks(p.r.rc, p.r.session(), previous, &previous);
}

// The run's own start of its language environment keeps the session the validation made.
TEST(ParameterValidation, TheRunKeepsTheSessionItsTriggersStarted)
{
    Parameters p;
    defhandle *minimum = p.add("P_MIN", 100, 1, "return (:p_min >= 0);");
    run_param_build_list(p.r.rc, p.module);
    qroenv_destroy_context(p.r.rc);
    EXPECT_EQ(qroenv_validate_parameter(p.r.rc, minimum, "1"), 1);
    dep_session *session = p.r.session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(qroenv_init_runtime(p.r.rc), 0u);
    EXPECT_EQ(p.r.session(), session);
    EXPECT_EQ(qroenv_validate_parameter(p.r.rc, minimum, "-1"), 0);
}

} // namespace
