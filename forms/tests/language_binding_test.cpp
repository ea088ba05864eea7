// The binding of a form session to the language environment: the session's built-in packages
// with and without the debugger, runs of execution contexts, the one alert that shows the
// language errors, and the debugger navigator's edits going back through the reference
// resolver. Built into both runtime libraries: the release one never attaches a debugger.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "ca_context.h"
#include "dep.h"
#include "ic.h"
#include "deu.h"
#include "deue.h"
#include "ickds.h"
#include "ifdb.h"
#include "iffix.h"
#include "ifz.h"
#include "ip.h"
#include "jorvane.h"
#include "kolvane.h"
#include "ca_list.h"
#include "ut_context.h"

extern const int ifz_checks_on;
extern "C" int32_t iiflnk();
extern "C" void iifini();

namespace {

struct Binding : ::testing::Test {
    hicgc common = nullptr;
    pifgc engine = nullptr;
    ifxc run{};
    ipgch lang = nullptr;  // the engine's own integration context
    void SetUp() override
    {
        ASSERT_EQ(icgc_create(nullptr, &common, 1), IC_OK);
        ASSERT_EQ(ifgc_create(&engine, common), 0);
        ASSERT_EQ(ifz_open_message_file(engine), 0);
        engine->current_run = &run;
        lang = static_cast<ipgch>(engine->language);
        lang->form = engine;
    }
    void TearDown() override
    {
        if (lang) ifdb_destroy_language_context(lang);
        if (engine) {
            ifz_close_message_file(engine);
            ifgc_destroy(engine);
        }
        icgc_destroy(common);
    }
    ca_context *area() { return static_cast<ca_context *>(lang->common_area); }
    // A headless toolkit application with its window system, as the runtime's user interface
    // start gives the debugger.
    void start_toolkit(ut_context **out)
    {
        ut_context *toolkit = utcnc();
        *out = toolkit;
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ui_application_attrs app{};
        ASSERT_EQ(uiapst(toolkit, &app), 0);
        ASSERT_EQ(uiwsst(toolkit, nullptr), 0);
        common->application = toolkit;
    }
    // A debug-mode language context with its debugger window open over a fresh toolkit; the
    // window loads from the environment's resource file.
    void open_debugger(ut_context **toolkit, ifdb_debugger_record **record)
    {
        ASSERT_NO_FATAL_FAILURE(start_toolkit(toolkit));
        ASSERT_EQ(ifdb_create_language_context(lang, 1), 0);
        *record = ifdb_debugger_of(lang);
        ASSERT_NE(*record, nullptr);
        setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
        ASSERT_EQ(ifdb_open_debugger_window(lang), 0) << std::hex << caxercode(area());
    }
    void stop_toolkit(ut_context *toolkit)
    {
        common->application = nullptr;
        uiwssh(toolkit);
        uiapsh(toolkit);
        utcnd(toolkit);
    }
    dep_session *session() { return static_cast<dep_session *>(lang->session_context); }
    // 0 when the source compiles in the language context.
    uint32_t compile(const std::string &source, dep_progunit **out = nullptr)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = uint32_t(source.size());
        dep_progunit *unit = deppucreate(area(), session(), &r);
        if (!unit) return 1;
        if (out) *out = unit;
        const uint32_t status = deppucompile(area(), unit);
        caxerclear(area());
        return status;
    }
};

const char kUsesDebugger[] = "PROCEDURE main IS BEGIN DEBUG.SUSPEND; END;";
const char kCounts[] = "PROCEDURE main IS n QRO_INTEGER := 7;\nBEGIN n := n + 1; END;";

// Without a debugger the DEBUG package is unknown and a run is just the context's run, with
// the error stack left empty; the release library refuses a debugger even when asked for one.
TEST_F(Binding, WithoutADebuggerTheDebugPackageIsMissingAndRunsGoStraight)
{
    for (int32_t debug : {0, 1}) {
        if (debug && ifz_checks_on) continue;  // the debugger needs a toolkit: the next test
        ASSERT_EQ(ifdb_create_language_context(lang, debug), 0) << debug;
        EXPECT_EQ(ifdb_debugger_of(lang), nullptr);
        EXPECT_EQ(lang->flags & IPGC_DEBUG, 0u);
        dep_progunit *debugging = nullptr;
        EXPECT_EQ(compile(kUsesDebugger, &debugging), 0u);
        {
            dep_execution *e = depxccreate(area(), session(), nullptr);
            ASSERT_EQ(depxcinit(area(), e, debugging), 0u);
            // Its interface is not there: the call fails.
            EXPECT_EQ(depxcrun(area(), e), 2u);
            depxcdestroy(area(), e);
        }
        dep_progunit *unit = nullptr;
        ASSERT_EQ(compile(kCounts, &unit), 0u);
        dep_execution *e = depxccreate(area(), session(), nullptr);
        ASSERT_EQ(depxcinit(area(), e, unit), 0u);
        EXPECT_EQ(ifdb_run_with_debugger(lang, e, 0), 0);
        depxc_request got{};
        got.mask = 0x200;
        depxcget(area(), e, &got);
        EXPECT_EQ(got.state, uint32_t(DEPXC_COMPLETED));
        EXPECT_EQ(caxernerrors(area()), 0);
        depxcdestroy(area(), e);
        EXPECT_EQ(ifdb_debugger_go(lang), 0);
        EXPECT_EQ(ifdb_destroy_language_context(lang), 0);
        EXPECT_EQ(lang->common_area, nullptr);
    }
}

// In debug mode the debug library attaches the debugger and its package; the release library
// runs as without debug mode.
TEST_F(Binding, DebugModeAttachesTheDebuggerOnlyInTheDebugLibrary)
{
    ut_context *toolkit = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_toolkit(&toolkit));
    ASSERT_EQ(ifdb_create_language_context(lang, 1), 0);
    ifdb_debugger_record *record = ifdb_debugger_of(lang);
    dep_progunit *debugging = nullptr;
    ASSERT_EQ(compile(kUsesDebugger, &debugging), 0u);
    dep_execution *e = depxccreate(area(), session(), nullptr);
    ASSERT_EQ(depxcinit(area(), e, debugging), 0u);
    if (ifz_checks_on) {
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->ui, nullptr);
        EXPECT_TRUE(record->flags & IFDB_ATTACHED);
        EXPECT_NE(lang->flags & IPGC_DEBUG, 0u);
        // The form's session: the debugger offers its database objects.
        deucx_request option{};
        option.mask = 0x2000;
        option.dbobject_option = 0;
        deucxset(record->ui, &option);
        ifdb_set_form_session(record->engine, record);
        option.dbobject_option = 0;
        deucxget(record->ui, &option);
        EXPECT_EQ(option.dbobject_option, 1u);
        // The debugger window loads from the environment's resource file through the
        // application's resource manager, not the session's store.
        setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
        caxerclear(area());
        EXPECT_EQ(ifdb_open_debugger_window(lang), 0) << std::hex << caxercode(area());
        EXPECT_NE(record->window, nullptr);
        ifdb_close_debugger_window(lang);
        EXPECT_EQ(record->window, nullptr);
        unsetenv("ZQNDERESDIR");
        EXPECT_EQ(depxcrun(area(), e), 1u);  // DEBUG.SUSPEND stops the run
        depxcreset(area(), e);
        caxerclear(area());
        // No debugger window: a run under the attached debugger ends at once.
        dep_progunit *unit = nullptr;
        ASSERT_EQ(compile(kCounts, &unit), 0u);
        dep_execution *other = depxccreate(area(), session(), nullptr);
        ASSERT_EQ(depxcinit(area(), other, unit), 0u);
        EXPECT_EQ(ifdb_run_with_debugger(lang, other, 0), 2);
        depxcdestroy(area(), other);
    } else {
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(lang->flags & IPGC_DEBUG, 0u);
        EXPECT_EQ(ifdb_run_with_debugger(lang, e, 0), 2);  // DEBUG is not there
    }
    depxcdestroy(area(), e);
    ifdb_destroy_language_context(lang);
    stop_toolkit(toolkit);
}

int32_t shows = 0;
void count_show(ifdb_debugger_record *, int32_t shown) { shows += shown; }

int32_t watchers_on(ca_context *ca, dep_execution *e)
{
    depxc_request r{};
    r.mask = 0x800;
    return depxcget(ca, e, &r) == 0 && r.observers ? calpnitems(ca, r.observers) : -1;
}

// Under the debugger a stopped run carries the window watcher until it ends, the shown window
// gets the runtime's title through the UI watcher, the current namespace decides where the step
// and window watchers sit, a resume while the window is up is a step, and a unit watcher
// clears its caller's reference when the unit goes.
TEST_F(Binding, TheDebuggersWatchersComeAndGoWithTheRun)
{
    if (!ifz_checks_on) GTEST_SKIP() << "the release library has no debugger";
    ut_context *toolkit = nullptr;
    ifdb_debugger_record *record = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_debugger(&toolkit, &record));
    ASSERT_EQ(ifdb_build_navigator(record, nullptr), 0);
    record->show_callback = count_show;
    shows = 0;

    dep_progunit *unit = nullptr;
    ASSERT_EQ(compile(kUsesDebugger, &unit), 0u);
    dep_execution *e = depxccreate(area(), session(), nullptr);
    ASSERT_EQ(depxcinit(area(), e, unit), 0u);
    // What a run stopped by DEBUG.SUSPEND carries of its own.
    dep_execution *plain = depxccreate(area(), session(), nullptr);
    ASSERT_EQ(depxcinit(area(), plain, unit), 0u);
    ASSERT_EQ(depxcrun(area(), plain), 1u);
    // Besides, the debugger window's navigator area follows the newest run from its stack
    // heading while the window holds its outline.
    const int32_t before = watchers_on(area(), plain) + 1;
    depxcreset(area(), plain);
    depxcdestroy(area(), plain);
    caxerclear(area());
    // Stopped, shown once; the headless window returns at once, as a user who lets the run go
    // on: the run is resumed and ends.
    EXPECT_EQ(ifdb_run_with_debugger(lang, e, 0), 0);
    EXPECT_EQ(shows, 2) << "the record's own call and the UI watcher's, once the window is up";
    EXPECT_EQ(watchers_on(area(), e), before) << "the window watcher leaves with the debugger's run";
    EXPECT_FALSE(record->flags & IFDB_IN_SHOW);

    depxcreset(area(), e);
    depxcdestroy(area(), e);
    caxerclear(area());
    // A suspended run: a namespace other than its unit's becomes current, so the run gets the
    // step and window watchers (once each, however often); its own namespace takes them off.
    e = depxccreate(area(), session(), nullptr);
    ASSERT_EQ(depxcinit(area(), e, unit), 0u);
    ASSERT_EQ(depxcrun(area(), e), 1u);
    deppu_request where{};
    where.mask1 = 0x80000000u;
    where.mask2 = 0x800000;
    ASSERT_EQ(deppuget(area(), unit, &where), 0u);
    dep_namespace *own = where.target_namespace;
    ASSERT_NE(own, nullptr);
    depns_request named{};
    named.mask = 0x1 | 0x4;
    named.name = const_cast<char *>("another_form");
    named.parent = own;
    dep_namespace *another = depnscreate(area(), session(), &named);
    ASSERT_NE(another, nullptr);
    ASSERT_NE(another, own);
    EXPECT_EQ(ifdb_track_namespace(lang, another), 0);
    EXPECT_EQ(ifdb_track_namespace(lang, another), 0);
    EXPECT_EQ(watchers_on(area(), e), before + 2);
    EXPECT_EQ(record->watched, e);
    EXPECT_EQ(ifdb_track_namespace(lang, own), 0);
    EXPECT_EQ(watchers_on(area(), e), before);
    EXPECT_EQ(record->watched, nullptr);
    // With the watchers on, a resume while the window is up sets the step bit.
    EXPECT_EQ(ifdb_track_namespace(lang, another), 0);
    record->flags &= ~IFDB_STEP;
    record->flags |= IFDB_IN_SHOW;
    const int32_t refreshes = record->navigator->refreshes;
    EXPECT_EQ(depxcrun(area(), e), 0u) << "the user's step ran the code on";
    EXPECT_GT(record->navigator->refreshes, refreshes) << "the run's end reached the window watcher";
    record->flags &= ~IFDB_IN_SHOW;
    EXPECT_TRUE(record->flags & IFDB_STEP);
    record->flags &= ~IFDB_STEP;
    caxerclear(area());
    // The destroyed run takes its watchers and the record's hold on it.
    depxcreset(area(), e);
    depxcdestroy(area(), e);
    EXPECT_EQ(record->watched, nullptr);

    // A unit watcher with the caller's reference: the reference is cleared when the unit goes.
    dep_progunit *other = nullptr;
    ASSERT_EQ(compile(kCounts, &other), 0u);
    void *reference = other;
    EXPECT_EQ(ifdb_watch_program_unit(lang, other, &reference), 0);
    EXPECT_EQ(ifdb_watch_program_unit(lang, other, nullptr), 0);
    EXPECT_EQ(reference, other);
    const int32_t before_units = record->navigator->refreshes;
    ASSERT_EQ(deppudestroy(area(), other), 0u);
    EXPECT_EQ(reference, nullptr);
    EXPECT_GT(record->navigator->refreshes, before_units);

    ifdb_close_debugger_window(lang);
    unsetenv("ZQNDERESDIR");
    ifdb_destroy_language_context(lang);
    stop_toolkit(toolkit);
}

// What the user does in the debugger's interpreter while the window is up: reset the stopped
// run, or go on with a run whose resume the model refuses (it has lost its unit), which fails
// it without the runtime letting go of its stack.
ipgch in_window = nullptr;
dep_execution *shown_run = nullptr;
void reset_from_window(ifdb_debugger_record *, int32_t shown)
{
    if (shown && in_window) ifdb_interpret(in_window, ".RESET");
}
void go_on_refused(ifdb_debugger_record *, int32_t shown)
{
    if (!shown || !in_window || !shown_run) return;
    depxc_request r{};
    r.mask = 0x10;
    r.unit = nullptr;
    depxcset(static_cast<ca_context *>(in_window->common_area), shown_run, &r);
    ifdb_interpret(in_window, ".GO");
}

// A stopped run the debugger shows keeps its stack readable; one that the user reset from the
// window ends with an error and leaves no frame to read behind it.
TEST_F(Binding, ARunThatEndsWithAnErrorAfterAStopLeavesNoStackToRead)
{
    if (!ifz_checks_on) GTEST_SKIP() << "the release library has no debugger";
    ut_context *toolkit = nullptr;
    ifdb_debugger_record *record = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_debugger(&toolkit, &record));
    dep_progunit *unit = nullptr;
    ASSERT_EQ(compile(kUsesDebugger, &unit), 0u);
    auto top_frame = [&](dep_execution *e) {
        depxc_request r{};
        r.mask = 0x100;
        r.frame_level = 0;
        const uint32_t status = depxcget(area(), e, &r);
        caxerclear(area());
        return status;
    };
    auto state = [&](dep_execution *e) {
        depxc_request r{};
        r.mask = 0x200;
        depxcget(area(), e, &r);
        return r.state;
    };

    // The headless window returns at once: the stopped run is resumed and ends, leaving no
    // frame to read.
    dep_execution *stopped = depxccreate(area(), session(), nullptr);
    ASSERT_EQ(depxcinit(area(), stopped, unit), 0u);
    EXPECT_EQ(ifdb_run_with_debugger(lang, stopped, 0), 0);
    EXPECT_EQ(state(stopped), uint32_t(DEPXC_COMPLETED));
    EXPECT_EQ(top_frame(stopped), DEPXC_ERR_NO_STACK);
    depxcreset(area(), stopped);
    depxcdestroy(area(), stopped);
    caxerclear(area());

    in_window = lang;
    for (auto user : {reset_from_window, go_on_refused}) {
        record->show_callback = user;
        dep_execution *e = depxccreate(area(), session(), nullptr);
        ASSERT_EQ(depxcinit(area(), e, unit), 0u);
        shown_run = e;
        EXPECT_EQ(ifdb_run_with_debugger(lang, e, 0), 2);
        EXPECT_EQ(state(e), uint32_t(DEPXC_FAILED));
        EXPECT_EQ(top_frame(e), DEPXC_ERR_NO_STACK) << "no frame of the failed run reads";
        EXPECT_EQ(caxernerrors(area()), 0);
        depxcdestroy(area(), e);
    }
    record->show_callback = nullptr;
    in_window = nullptr;
    shown_run = nullptr;

    ifdb_close_debugger_window(lang);
    unsetenv("ZQNDERESDIR");
    ifdb_destroy_language_context(lang);
    stop_toolkit(toolkit);
}

// An interface procedure that, as a built-in whose command is queued for the engine does,
// suspends its run until the engine has worked the command off.
ca_context *waiting_area = nullptr;
dep_execution *waiting_run = nullptr;
void wait_for_engine(void *, uint32_t) { depxcsuspend(waiting_area, waiting_run, 0); }
const depcd_row kWaitForEngine[1] = {{wait_for_engine, 0}};

// The user's ".GO", typed once while the window is up.
int32_t go_answer = -1;
void go_from_window(ifdb_debugger_record *, int32_t shown)
{
    if (shown && in_window && go_answer == -1) go_answer = ifdb_debugger_go(in_window);
}

// Under the debugger, code that waits for the engine is no stop of the debugger's: the window
// does not show, and the engine's resume takes the code on to its end.
TEST_F(Binding, CodeWaitingForTheEngineIsResumedWithoutTheDebugger)
{
    if (!ifz_checks_on) GTEST_SKIP() << "the release library has no debugger";
    ut_context *toolkit = nullptr;
    ifdb_debugger_record *record = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_debugger(&toolkit, &record));
    ASSERT_EQ(depcxregistericds(session(), 40, kWaitForEngine, 1), 0u);
    dep_progunit *unit = nullptr;
    ASSERT_EQ(compile("PROCEDURE main IS\n n QRO_INTEGER := 0;\n"
                      " PROCEDURE wait_for_engine; PRAGMA INTERFACE (C, wait_for_engine, 20481);\n"
                      "BEGIN\n wait_for_engine;\n n := 1;\nEND;\n",
                      &unit),
              0u);
    record->show_callback = count_show;
    shows = 0;
    dep_execution *e = depxccreate(area(), session(), nullptr);
    ASSERT_EQ(depxcinit(area(), e, unit), 0u);
    waiting_area = area();
    waiting_run = e;
    EXPECT_EQ(ifdb_run_with_debugger(lang, e, 0), 1) << "the code waits for the engine";
    EXPECT_EQ(shows, 0) << "the debugger showed for a run it did not stop";
    EXPECT_EQ(ifdb_run_with_debugger(lang, e, 1), 0) << "the resumed code did not finish";
    depxc_request got{};
    got.mask = 0x200;
    depxcget(area(), e, &got);
    EXPECT_EQ(got.state, uint32_t(DEPXC_COMPLETED));
    EXPECT_EQ(shows, 0);
    depxcdestroy(area(), e);
    caxerclear(area());

    // Stopped in the debugger, the user's go takes the code on from the window until it waits
    // for the engine: the go answers that, the show ends and the engine's resume finishes it.
    ASSERT_EQ(compile("PROCEDURE main IS\n n QRO_INTEGER := 0;\n"
                      " PROCEDURE wait_for_engine; PRAGMA INTERFACE (C, wait_for_engine, 20481);\n"
                      "BEGIN\n DEBUG.SUSPEND;\n wait_for_engine;\n n := 1;\nEND;\n",
                      &unit),
              0u);
    e = depxccreate(area(), session(), nullptr);
    ASSERT_EQ(depxcinit(area(), e, unit), 0u);
    waiting_run = e;
    in_window = lang;
    go_answer = -1;
    record->show_callback = go_from_window;
    EXPECT_EQ(ifdb_run_with_debugger(lang, e, 0), 1);
    EXPECT_EQ(go_answer, IFDB_STOPPED_BY_USER) << "the go did not hear that the code waits for the engine";
    EXPECT_FALSE(record->flags & (IFDB_IN_SHOW | IFDB_GO_ON));
    record->show_callback = nullptr;
    EXPECT_EQ(ifdb_run_with_debugger(lang, e, 1), 0);
    depxcget(area(), e, &got);
    EXPECT_EQ(got.state, uint32_t(DEPXC_COMPLETED));
    in_window = nullptr;
    waiting_run = nullptr;
    depxcdestroy(area(), e);
    caxerclear(area());

    ifdb_close_debugger_window(lang);
    unsetenv("ZQNDERESDIR");
    ifdb_destroy_language_context(lang);
    stop_toolkit(toolkit);
}

// Opening the debugger window routes the UI's error reports to the engine's alert, keeps the
// unit editor's views that mean nothing in a form run out, and refuses the interpreter commands
// that would change libraries or grants behind the running form; showing it runs it modally and
// leaves the modal-window slot free.
TEST_F(Binding, TheDebuggerWindowRefusesFormCommandsAndShowsModally)
{
    if (!ifz_checks_on) GTEST_SKIP() << "the release library has no debugger";
    ut_context *toolkit = nullptr;
    ifdb_debugger_record *record = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_debugger(&toolkit, &record));

    deucx_request errors{};
    errors.mask = 0x800;
    ASSERT_EQ(deucxget(record->ui, &errors), 0u);
    EXPECT_NE(errors.perrors, nullptr);
    EXPECT_EQ(errors.perrors_data, reinterpret_cast<uintptr_t>(lang));
    const deusu_record *suppressed = deusufind(record->ui, DEUPW_MODULE);
    ASSERT_NE(suppressed, nullptr);
    EXPECT_EQ(suppressed->subviews, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 7) | (1u << 8) | (1u << 9) |
                                        (1u << 10) | (1u << 11));

    depcx_request model{};
    model.mask0 = 1u << 12;
    ASSERT_EQ(depcxget(session(), &model), 0u);
    ASSERT_NE(model.interpreter, nullptr);
    char buffer[1024];
    size_t length = 0;
    const char *text = ifgc_message_text(engine, 223, buffer, sizeof buffer, &length);
    ASSERT_NE(text, nullptr);
    const std::string refusal(text, length);
    EXPECT_FALSE(refusal.empty());
    for (const char *command : {".attach", ".close", ".create", ".detach", ".grant", ".open", ".rename", ".revert",
                                ".revoke", ".save"}) {
        caxerclear(area());
        EXPECT_EQ(deiininterpret(area(), model.interpreter, command, 1), 1u) << command;
        EXPECT_EQ(caxercode(area()), 0x19102184u) << command << ": refused as disabled";
        char shown[512];
        int32_t size = 510, truncated = 0;
        ASSERT_GT(caxernerrors(area()), 0);
        ASSERT_EQ(deperformat(area(), session(), caxerget(area(), caxernerrors(area()) - 1), shown, &size, &truncated),
                  0u);
        EXPECT_NE(std::string(shown, size_t(size)).find(refusal), std::string::npos) << command << ": " << shown;
    }
    caxerclear(area());
    // Other commands still run.
    EXPECT_EQ(deiininterpret(area(), model.interpreter, ".help", 1), 0u) << std::hex << caxercode(area());
    caxerclear(area());

    // A second open keeps the one window.
    ui_window *window = record->window;
    EXPECT_EQ(ifdb_open_debugger_window(lang), 0);
    EXPECT_EQ(record->window, window);

    // Headless the modal run hands back at once; the slot no longer names the window.
    common->modal_window = record->window;
    EXPECT_EQ(ifdb_show_debugger(lang), 0);
    EXPECT_EQ(common->modal_window, nullptr);

    ifdb_close_debugger_window(lang);
    unsetenv("ZQNDERESDIR");
    ifdb_destroy_language_context(lang);
    stop_toolkit(toolkit);
}

// The language environment's error display shows its whole stack in one alert, the last error
// first, and clears the stack when asked.
TEST_F(Binding, ThreeLanguageErrorsShowAsOneAlertLastFirst)
{
    ASSERT_EQ(ifdb_create_language_context(lang, 0), 0);
    const uint32_t codes[] = {DEPCX_ERR_LIST, DEPCX_ERR_NO_STANDARD, DEPCX_ERR_NO_BUILTINS};
    std::string texts[3];
    for (int k = 0; k < 3; ++k) {
        caxer0push(area(), codes[k]);
        char buffer[511];
        int32_t length = 510, truncated = 0;
        ASSERT_EQ(deperformat(area(), session(), caxerget(area(), k), buffer, &length, &truncated), 0u);
        texts[k].assign(buffer, size_t(length));
        ASSERT_FALSE(texts[k].empty());
    }
    ASSERT_NE(texts[0], texts[2]);
    ::testing::internal::CaptureStderr();
    depcxperrors(area(), session(), 1);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "Quendal Merrow 4.5: " + texts[2] + "\n" + texts[1] + "\n" + texts[0] + "\n");
    EXPECT_EQ(caxernerrors(area()), 0);
}

ifdb_node *node_named(ifdb_debugger_record &record, const char *full_name)
{
    for (ifdb_node *n = record.navigator ? record.navigator->nodes : nullptr; n; n = n->next)
        if (std::strcmp(n->full_name, full_name) == 0) return n;
    return nullptr;
}

// The form's parameter list is a node of its own with one node per parameter, known as
// PARAMETER.name; a value changed there is the parameter's new value.
TEST_F(Binding, TheFormsParametersAreNodesOfTheirList)
{
    ca_context *ca = engine->common->common_area;
    nnpm_list *list = nullptr;
    ASSERT_EQ(nnpmlcr(ca, "FORM_PARAMETERS", 15, nullptr, 2, &list), 0u);
    nnpm_parameter *p = nullptr;
    ASSERT_EQ(nnpmcr(ca, "REGION", 6, 1, "north", 5, &p), 0u);
    calpinsert(ca, nnpmlp(list), -2, reinterpret_cast<uintptr_t>(p));
    nnpm_list *kept = engine->parameters;
    engine->parameters = list;
    ifdb_debugger_record record{};
    record.engine = engine;
    lang->debugger = &record;
    ASSERT_EQ(ifdb_build_navigator(&record, nullptr), 0);
    ifdb_node *folder = node_named(record, "FORM_PARAMETERS");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->kind, IFDB_NODE_PARAMETER_LIST);
    ifdb_node *region = node_named(record, "PARAMETER.REGION");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->kind, IFDB_NODE_PARAMETER);
    EXPECT_STREQ(region->value, "north");
    EXPECT_EQ(ifdb_navigator_changed(&record, region, 6, nullptr, "south"), 0);
    EXPECT_STREQ(region->value, "south");
    EXPECT_EQ(std::string(nnpmgv(p), nnpmgvl(p)), "south");
    ifdb_forget_navigator(&record);
    lang->debugger = nullptr;
    engine->parameters = kept;
    nnpmlde(ca, list);
}

// The navigator lists the system variables and globals; the engine refuses a value for a
// variable that cannot be set (and the tree stays as it was), takes one for a global, and a
// global erased while the navigator is open loses its node at once.
TEST_F(Binding, TheNavigatorHandsEditsToTheReferenceResolver)
{
    ifdb_debugger_record record{};
    record.engine = engine;
    lang->debugger = &record;
    struct forget {
        ipgch language;
        ifdb_debugger_record &record;
        ~forget()
        {
            ifdb_forget_navigator(&record);
            language->debugger = nullptr;
        }
    } guard{lang, record};
    ASSERT_EQ(ickds_set_global(engine, "COLOUR", 6, "red", 3), 0);
    ASSERT_EQ(ifdb_build_navigator(&record, nullptr), 0);
    EXPECT_EQ(ifdb_debugger_active(engine), 1);

    ifdb_node *mode = node_named(record, "System.MODE");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->kind, IFDB_NODE_SYSTEM);
    EXPECT_EQ(mode->modifiable, 0);
    EXPECT_STREQ(mode->value, "NORMAL");
    EXPECT_EQ(ifdb_navigator_changed(&record, mode, 7, nullptr, "QUERY"), 1);
    EXPECT_EQ(record.navigator->refreshes, 0);
    EXPECT_STREQ(mode->value, "NORMAL");
    ifdb_node *level = node_named(record, "System.MESSAGE_LEVEL");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->modifiable, 1);

    ifdb_node *colour = node_named(record, "Global.COLOUR");
    if (!colour) colour = node_named(record, "Global.colour");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->kind, IFDB_NODE_GLOBAL);
    EXPECT_STREQ(colour->value, "red");
    EXPECT_EQ(ifdb_navigator_changed(&record, colour, 6, nullptr, "blue"), 0);
    EXPECT_EQ(record.navigator->refreshes, 1);
    EXPECT_STREQ(colour->value, "blue");
    char *value = nullptr;
    size_t length = 0;
    ASSERT_EQ(ifzprs_resolve_reference(engine, "GLOBAL.COLOUR", 13, &value, &length), 0);
    EXPECT_EQ(std::string(value, length), "blue");

    // A global made while the navigator is open gets its node; one erased loses it.
    ASSERT_EQ(ickds_set_global(engine, "SIZE", 4, "9", 1), 0);
    EXPECT_TRUE(node_named(record, "Global.SIZE") || node_named(record, "Global.size"));
    ickds_erase_global(engine, "global.colour", 13);
    EXPECT_EQ(node_named(record, "Global.COLOUR"), nullptr);
    EXPECT_EQ(node_named(record, "Global.colour"), nullptr);

    ifdb_forget_navigator(&record);
    EXPECT_EQ(ifdb_debugger_active(engine), 0);
}

// The current form's displayed items get nodes named block.item whose edits store into the
// current record; a hidden item has none, and leaving the form takes its nodes away.
TEST_F(Binding, TheCurrentFormsItemsAreNodesTheUserMayChange)
{
    iffi_item items[2] = {{"ID", 0, nullptr}, {"SECRET", 0, nullptr}};
    ifbk block{"ORDERS", 0, 0x100, &items[0], nullptr};
    ifbk_runtime rt;
    ifrc_record current;
    iffm form{};
    items[0].next = &items[1];
    items[1].next = &items[0];
    items[1].iffi_fdn = 1;
    items[1].iffi_flg &= ~IFFI_DISPLAYED;
    for (iffi_item &i : items) i.iffi_own = &block;
    block.next = &block;
    block.runtime = &rt;
    rt.item_count = 2;
    current.values.resize(2);
    rt.records.push_back(&current);
    rt.current = &current;
    rt.current_number = 1;
    form.name = "SALES";
    form.blocks = &block;
    engine->ifgc_cfm = &form;
    run.form = &form;
    run.block = &block;
    run.item = &items[0];

    ifdb_debugger_record record{};
    record.engine = engine;
    lang->debugger = &record;
    struct forget {
        ipgch language;
        ifdb_debugger_record &record;
        ~forget()
        {
            ifdb_forget_navigator(&record);
            language->debugger = nullptr;
        }
    } guard{lang, record};
    ASSERT_EQ(ifdb_build_navigator(&record, nullptr), 0);
    ifdb_node *id = node_named(record, "ORDERS.ID");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->kind, IFDB_NODE_ITEM);
    EXPECT_EQ(id->modifiable, 1);
    EXPECT_EQ(node_named(record, "ORDERS.SECRET"), nullptr);
    EXPECT_NE(node_named(record, "SALES"), nullptr);
    EXPECT_EQ(ifdb_navigator_changed(&record, id, 5, nullptr, "42"), 0);
    EXPECT_STREQ(id->value, "42");
    char *value = nullptr;
    size_t length = 0;
    ASSERT_EQ(ifzprs_resolve_reference(engine, "ORDERS.ID", 9, &value, &length), 0);
    EXPECT_EQ(std::string(value, length), "42");
    ifdb_remove_form_node(engine, &form);
    EXPECT_EQ(node_named(record, "ORDERS.ID"), nullptr);
    EXPECT_EQ(node_named(record, "SALES"), nullptr);
    engine->ifgc_cfm = nullptr;
}

// Both libraries export the two no-op entries, as the system's own symbol lister shows them.
TEST(Exports, TheLibraryExportsTheTwoNoOpEntries)
{
    EXPECT_EQ(iiflnk(), 0);
    iifini();
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&iiflnk), &where), 0);
    ASSERT_NE(where.dli_fname, nullptr);
    const std::string command = std::string("nm -D --defined-only '") + where.dli_fname + "'";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string listed;
    char line[512];
    while (std::fgets(line, sizeof line, p)) listed += line;
    ASSERT_EQ(pclose(p), 0) << command;
    EXPECT_NE(listed.find(" T iiflnk\n"), std::string::npos) << where.dli_fname;
    EXPECT_NE(listed.find(" T iifini\n"), std::string::npos) << where.dli_fname;
}

} // namespace
