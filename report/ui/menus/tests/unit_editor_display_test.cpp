// The program-unit editor as a person uses it, on a private X server: the demo report's
// formula CF_PAY open in the language environment's editor window, a new formula typed with
// xdotool and applied, the report saved when the runner ends, and a batch run of the saved
// report printing what sqlite3 computes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge.h"
#include "definition.h"
#include "definition_store.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

// The constant exists only to make the call during static initialization, before any test runs.
// The last argument 0 means a QUENDAL_HOME already in the environment wins over the built-in one.
const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);
// Set by the test before it forks, so the child's copy of the memory already holds the path it
// must save to.
std::string g_saved;
defhandle *g_module = nullptr;

// Startup callback of the child's shell. A failed step just leaves the editor unopened, which the
// parent notices when its search for the window comes back empty.
void open_formula(run_context *rc)
{
    menu_load(rc);
    g_module = defmod_open(rc, 3, (std::string(SAMPLES) + "/demo.rex").c_str(), 0, 1);
    if (!g_module || !doc_create_report_document(rc, g_module, "demo", 0))
        return;
    defhandle *column = defobj_find_by_name(rc, g_module, DEFK_COLUMN, "CF_PAY");
    int32_t kind = 0;
    defhandle *unit = column ? fe_get_object_unit(rc, column, &kind) : nullptr;
    ui_window *window = nullptr;
    pu_editor_open_for_object(rc, &unit, 0, 0, column, &window);
}

// At the end the report is written where the test reads it.
void save_and_free(run_context *rc)
{
    // Without an open module no file is written, and the parent then reads an empty string and
    // fails on the missing formula.
    if (g_module)
        defmod_save(rc, g_module, 3, g_saved.c_str());
    menu_free(rc);
    prefs_release(rc);
}

// Body of the forked child. It must not return, or the child would carry on with the parent's test
// body.
[[noreturn]] void run_shell()
{
    // argv points into the strings' own buffers, so args must neither change nor go out of scope
    // while the run uses them.
    std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    int code = 3;
    if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
        const shell_menu_services services{open_formula, save_and_free, nullptr, menu_build_window_bar, nullptr,
                                           nullptr};
        shell_main_with(rc, &services);
        code = 0;
    }
    // Tested apart from the result of run_init, so a context left by a failed start is released
    // too. The bridge goes first because it is reached through the context.
    if (rc) {
        qro_bridge_destroy(rc);
        run_cleanup(rc, nullptr, 0);
    }
    // _exit skips the exit handlers and static destructors the child inherited from the test
    // process.
    _exit(code);
}

// A file that cannot be opened gives an empty string, so callers detect failure by looking for the
// expected text.
std::string slurp(const std::string &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(UnitEditorOnADisplay, AFormulaTypedIntoTheEditorIsWhatTheSavedReportComputes)
{
    // Checked before the fork, so a display that failed to start ends the test with no child left
    // behind.
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("unit-editor-display");
    g_saved = dir.str() + "/typed.rex";
    const pid_t child = fork();
    if (child == 0)
        run_shell();
    // --sync waits for the window to appear and timeout bounds that at 30 seconds. The newline is
    // stripped because the id is pasted into later command lines.
    const std::string id = run_command("timeout 30 xdotool search --sync --onlyvisible --name "
                                       "'Program Unit' 2>/dev/null | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "the editor window did not appear";
    const auto editor = uint32_t(std::stoul(id));
    ASSERT_TRUE(wait_until_idle(editor));
    int status = 0;
    const std::string before = dir.str() + "/before.png", after = dir.str() + "/after.png";
    run_command("import -window " + id + " " + before, &status);
    EXPECT_EQ(status, 0);
    // Into the source pane: the old text deleted from its start (the first line's start), the new
    // formula typed. The keys go where the focus is once the click has been dealt with.
    run_command("xdotool mousemove --window " + id + " 300 200 click 1");
    ASSERT_TRUE(wait_until_idle(editor));
    // Forty Ups and a Home reach the start of the text from wherever the click landed, provided
    // that is no more than forty lines down. The 120 Deletes that follow likewise cover a formula
    // of up to 120 characters; a longer one would leave its tail behind the new text.
    run_command("xdotool key --repeat 40 Up key Home");
    ASSERT_TRUE(wait_until_idle(editor));
    run_command("xdotool key --delay 5 --repeat 120 Delete");
    run_command("xdotool type --delay 20 'function CF_PAYFormula return Number is begin return :salary * 2; end;'");
    ASSERT_TRUE(wait_until_idle(editor));
    run_command("import -window " + id + " " + after, &status);
    if (const char *keep = std::getenv("YMBMENU_SHOTS")) {
        run_command(std::string("cp ") + before + " " + keep + "/unit-editor-before.png");
        run_command(std::string("cp ") + after + " " + keep + "/unit-editor-after.png");
    }
    // Apply, the second button of the toolbar.
    run_command("xdotool mousemove --window " + id + " 104 17 click 1");
    // The click must be handled before the window is closed, since the save happens on the way out
    // and stores only what has been applied.
    ASSERT_TRUE(wait_until_idle(editor));
    const std::string root =
        run_command("xdotool search --onlyvisible --name '^Tarvex Runtime$' 2>/dev/null | head -1 | tr -d '\\n'");
    ASSERT_FALSE(root.empty());
    // A close request lets the shell's loop end and run save_and_free; killing the process would
    // leave no saved report.
    send_delete_window(uint32_t(std::stoul(root)));
    // Polls for up to 200 × 50 ms, about ten seconds. Once the child has been reaped here, the
    // next waitpid returns -1, so a 0 there means it is still running.
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) != child; ++i)
        usleep(50000);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ADD_FAILURE() << "the runner did not end when its main window was closed";
    }
    const std::string stored = slurp(g_saved);
    ASSERT_NE(stored.find(":salary * 2"), std::string::npos) << "the typed formula was not saved";

    const std::string db = dir.str() + "/demo.db";
    ASSERT_EQ(std::system(("'" + std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db' '" + db + "' >/dev/null").c_str()), 0);
    const std::string out = dir.str() + "/typed.txt";
    const std::string said = run_command("WIN_DISPLAY=headless '" + std::string(BRISOLT) + "' report='" + g_saved + "' 'userid=scott@" +
                                             db + "' destype=file desname='" + out +
                                             "' mode=character paramform=no batch=yes 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    const std::string printed = slurp(out);
    std::istringstream rows(run_command("sqlite3 '" + db + "' 'select salary * 2 from emp'"));
    int checked = 0;
    for (std::string row; std::getline(rows, row);) {
        if (row.empty())
            continue;
        char money[64];
        std::snprintf(money, sizeof money, "%.2f", std::stod(row));
        std::string shown = money;
        // Mimics the report's money format: 1600 becomes "1600.00", seven characters, and then
        // "1,600.00", while 950 stays "950.00". Only one comma is inserted, so this holds for
        // amounts below a million.
        if (shown.size() > 6)
            shown.insert(shown.size() - 6, ",");
        EXPECT_NE(printed.find(shown), std::string::npos) << shown << "\n" << printed;
        ++checked;
    }
    // Keeps the loop from passing on an empty or failed query; at least four rows must have been
    // compared.
    EXPECT_GT(checked, 3);
}

void open_report_properties(run_context *rc)
{
    menu_load(rc);
    g_module = defmod_open(rc, 3, (std::string(SAMPLES) + "/demo.rex").c_str(), 0, 1);
    if (g_module && doc_create_report_document(rc, g_module, "demo", 0))
        dlg_report_properties(rc);
}

// Counterpart of save_and_free for a run that changes nothing, so no report is written.
void just_free(run_context *rc)
{
    menu_free(rc);
    prefs_release(rc);
}

// The designer's report properties dialog as a person sees it: the demo report's page in
// inches, its panels and maxima, its title.
TEST(ReportPropertiesOnADisplay, TheDialogShowsTheReportsPage)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("report-properties-display");
    const pid_t child = fork();
    if (child == 0) {
        std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        run_context *rc = nullptr;
        if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
            const shell_menu_services services{open_report_properties, just_free, nullptr, nullptr, nullptr, nullptr};
            shell_main_with(rc, &services);
            run_cleanup(rc, nullptr, 0);
        }
        _exit(0);
    }
    const std::string id = run_command("timeout 30 xdotool search --sync --onlyvisible --name '^Report Properties$' "
                                       "2>/dev/null | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "the dialog did not appear";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(id))));
    int status = 0;
    const std::string shot = dir.str() + "/properties.png";
    run_command("import -window " + id + " " + shot, &status);
    EXPECT_EQ(status, 0);
    if (const char *keep = std::getenv("YMBMENU_SHOTS"))
        run_command(std::string("cp ") + shot + " " + keep + "/report-properties.png");
    // Ink in the page-size fields and the title field.
    const std::string ink = run_command("convert '" + shot + "' -crop 200x24+20+66 -threshold 50% -format '%[fx:mean]' info:");
    // The mean is the white share of the 200 × 24 crop, 4800 pixels, so at least five must be
    // dark. Empty output counts as fully white, which fails the check instead of making stod
    // throw.
    EXPECT_LT(std::stod(ink.empty() ? "1" : ink), 0.999) << "nothing in the page-size fields";
    const std::string root =
        run_command("xdotool search --onlyvisible --name '^Tarvex Runtime$' 2>/dev/null | head -1 | tr -d '\\n'");
    if (!root.empty())
        send_delete_window(uint32_t(std::stoul(root)));
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) != child; ++i)
        usleep(50000);
    // A child that outlives the wait is killed without failing the test, as the picture has
    // already been judged.
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

}  // namespace
