// The data-model editor as a person sees it: a shell on a private X server holds the sample
// report as its document, Data Model (306) opens the editor, and ImageMagick's import shows the
// diagram drawn: dark query and group outlines and names on the white view.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel.h"
#include "definition.h"
#include "definition_store.h"
#include "fresh_process.h"
#include "model_palette.h"
#include "png_pixels.h"
#include "window_bar.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "kolvane.h"
#include "db.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

void open_data_model(run_context *rc)
{
    char dir[] = "/tmp/dme-display-XXXXXX";
    if (!mkdtemp(dir))
        return;
    defhandle *module = defmod_read_text_file(rc, static_cast<ut_context *>(rc->store_context),
                                              (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), dir);
    if (!module)
        return;
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    if (!document)
        return;
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;
    // The main window stands first, as when a person picks Data Model from its menu.
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    ui_window *root = nullptr;
    if (uiwsgr(tk, &root) == 0 && root)
        uiwnsh(tk, root);
    menu_toggle_editor_window(rc, 306, 0);
}

void nothing(run_context *) {}

// A new report of nothing on the demo database in the current folder, its data model shown.
upi_logon_area new_report_logon{};
void open_new_report(run_context *rc)
{
    char cwd[512];
    if (!getcwd(cwd, sizeof cwd))
        return;
    const std::string logon = std::string("scott/tiger@sqlite:") + cwd + "/demo.db";
    if (upilon(&new_report_logon, logon.c_str(), -1, "", 0, 0) != 0)
        return;
    rc->database = &new_report_logon;
    defhandle *module = defmod_new(rc, "NEWREP", 1);
    if (!module)
        return;
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "newrep");
    if (!document)
        return;
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    ui_window *root = nullptr;
    if (uiwsgr(tk, &root) == 0 && root)
        uiwnsh(tk, root);
    menu_toggle_editor_window(rc, 306, 0);
}

[[noreturn]] void run_shell(const char *report)
{
    void (*open)(run_context *) = std::strcmp(report, "new") == 0 ? open_new_report : open_data_model;
    std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    int code = 3;
    if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
        const shell_menu_services services{open, nothing, nullptr, nullptr, nullptr, nullptr};
        shell_main_with(rc, &services);
        code = 0;
    }
    _exit(code);
}

// The shell in a process of its own, started afresh from the test program in the folder: the
// sample report's data model ("model") or a new report's ("new").
const char *const kShellChild = "DATA_MODEL_DISPLAY_SHELL";
const FreshProcessRole kShellRole(kShellChild, run_shell);
pid_t start_shell(const std::string &folder, const char *report = "model")
{
    return start_fresh_process(folder, kShellChild, report);
}

// Waits until the program has dealt with what was sent to the window and has drawn what that
// made it do (a window already gone counts as done).
void settled(const std::string &window)
{
    if (!window.empty())
        wait_until_idle(uint32_t(std::stoul(window)));
}

// The main window, in which the data model opens as a document, maximised so that the whole
// diagram shows; empty when it does not appear.
std::string main_window()
{
    const std::string id = run_command("timeout 30 xdotool search --sync --onlyvisible --class '^ui23MDIroot_W32$' "
                                       "2>/dev/null | head -1 | tr -d '\\n'");
    if (!id.empty()) {
        maximise_window(uint32_t(std::stoul(id)));
        settled(id);
    }
    return id;
}

// Where the data model's palette and diagram start in the main window: the top of its
// palette's border line (200 pixels of it at least), below the bar and the data model's
// toolbar; -1 when it is not drawn.
int diagram_top(const std::string &id)
{
    int top = -1;
    for (int tries = 0; tries < 100 && top < 0; ++tries) {
        settled(id);
        top = line_start(id, 31, 200);
    }
    return top;
}

TEST(DataModelOnADisplay, Command306DrawsTheSampleReportsDiagram)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("dme-display");
    const pid_t child = start_shell(dir.str());
    ASSERT_GE(child, 0);
    const std::string id = main_window();
    EXPECT_FALSE(id.empty()) << "the main window did not appear";
    if (!id.empty()) {
        settled(id);
        // The window's bar and the data model's toolbar stand above the palette and the
        // diagram: their places below are counted from the palette's border line's top.
        const int bar = diagram_top(id);
        ASSERT_GE(bar, 0) << "the data model's palette is not drawn";
        const auto place = [&](int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y + bar); };
        const std::string shot = dir.str() + "/diagram.png";
        int status = 0;
        run_command("import -window " + id + " " + shot, &status);
        EXPECT_EQ(status, 0);
        if (const char *keep = std::getenv("DME_SHOTS")) {
            run_command("cp " + shot + " " + keep);
            run_command(std::string("import -window root ") + keep + ".root.png");
            run_command(std::string("xwininfo -root -tree > ") + keep + ".tree");
        }
        int dark = 0, light = 0;
        for (const auto &[at, rgb] : read_png(shot)) {
            const int grey = (int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF)) / 3;
            (grey < 64 ? dark : light) += grey < 64 || grey > 192;
        }
        EXPECT_GT(dark, 2000);
        EXPECT_GT(light, 50000);
        // A click on the row DEPT_NAME of G_DEPT selects it: the row turns dark.
        auto row_darkness = [&](const std::string &png) {
            int n = 0;
            for (const auto &[at, rgb] : read_png(png))
                n += at.second >= 142 + bar && at.second < 155 + bar && at.first >= 12 && at.first < 120 && (rgb & 0xFF) < 64;
            return n;
        };
        const int before = row_darkness(shot);
        run_command("xdotool mousemove --window " + id + place(60, 148) + " click 1");
        settled(id);
        const std::string clicked = dir.str() + "/clicked.png";
        run_command("import -window " + id + " " + clicked, &status);
        EXPECT_GT(row_darkness(clicked), before + 200);
        if (const char *keep = std::getenv("DME_SHOTS"))
            run_command("cp " + clicked + " " + keep + ".clicked.png");
        // A double click on the row opens the database column's dialog, drawn with its items.
        run_command("xdotool mousemove --window " + id + place(60, 148) + " click --repeat 2 --delay 80 1");
        const std::string dialog = run_command("timeout 10 xdotool search --sync --onlyvisible --name "
                                               "'^Database Column' 2>/dev/null | head -1 | tr -d '\\n'");
        EXPECT_FALSE(dialog.empty()) << "the column dialog did not appear";
        if (!dialog.empty()) {
            settled(dialog);
            const std::string form = dir.str() + "/column_dialog.png";
            run_command("import -window " + dialog + " " + form, &status);
            EXPECT_EQ(status, 0);
            if (const char *keep = std::getenv("DME_SHOTS"))
                run_command("cp " + form + " " + keep + ".column_dialog.png");
            int text_pixels = 0;
            for (const auto &[at, rgb] : read_png(form))
                text_pixels += (rgb & 0xFF) < 64;
            EXPECT_GT(text_pixels, 300) << "labels, items and buttons are drawn";
            // Close closes it.
            run_command("xdotool mousemove --window " + dialog + " 300 159 click 1");
            settled(dialog);
            EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Database Column' 2>/dev/null | wc -l | "
                                  "tr -d ' \\n'"),
                      "0");
        }
        // The selected row dragged up into empty space becomes a new group box there.
        auto box_darkness = [&](const std::string &png) {
            int n = 0;
            for (const auto &[at, rgb] : read_png(png))
                n += at.first >= 590 && at.first < 760 && at.second >= 40 + bar && at.second < 140 + bar && (rgb & 0xFF) < 64;
            return n;
        };
        // Each step of the drag once the editor has dealt with the one before.
        for (const std::string &step : {place(60, 148) + " mousedown 1", place(300, 100), place(600, 60)}) {
            run_command("xdotool mousemove --window " + id + step);
            settled(id);
        }
        run_command("xdotool mouseup 1");
        settled(id);
        const std::string dragged = dir.str() + "/dragged.png";
        run_command("import -window " + id + " " + dragged, &status);
        EXPECT_GT(box_darkness(dragged), box_darkness(clicked) + 300);
        if (const char *keep = std::getenv("DME_SHOTS"))
            run_command("cp " + dragged + " " + keep + ".dragged.png");
        // A double click on the query box Q_DEPT opens the query dialog with its SELECT text.
        run_command("xdotool mousemove --window " + id + place(67, 72) + " click --repeat 2 --delay 80 1");
        const std::string query = run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Query$' "
                                              "2>/dev/null | head -1 | tr -d '\\n'");
        EXPECT_FALSE(query.empty()) << "the query dialog did not appear";
        if (!query.empty()) {
            settled(query);
            const std::string form = dir.str() + "/query_dialog.png";
            run_command("import -window " + query + " " + form, &status);
            if (const char *keep = std::getenv("DME_SHOTS"))
                run_command("cp " + form + " " + keep + ".query_dialog.png");
            int text_pixels = 0;
            for (const auto &[at, rgb] : read_png(form))
                text_pixels += (rgb & 0xFF) < 64;
            EXPECT_GT(text_pixels, 300);
            run_command("xdotool mousemove --window " + query + " 460 305 click 1");
            settled(query);
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// A new report drawn on the display with the pointer and the keyboard: the palette's query tool
// dragged across the diagram opens the query dialog; the SELECT typed and OK draw the query's
// group with its columns; the summary tool pressed on the group's first row opens the new
// summary column's dialog.
TEST(DataModelOnADisplay, ANewReportsQueryIsDrawnTypedAndSummed)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("dme-display-new");
    run_command("sqlite3 '" + dir.str() + "/demo.db' < '" + std::string(QUENDAL_SAMPLES) + "/demo.sql'");
    const pid_t child = start_shell(dir.str(), "new");
    ASSERT_GE(child, 0);
    const std::string id = main_window();
    EXPECT_FALSE(id.empty()) << "the main window did not appear";
    auto dark_in = [&](const std::string &png, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (const auto &[at, rgb] : read_png(png))
            n += at.first >= x0 && at.first < x1 && at.second >= y0 && at.second < y1 && (rgb & 0xFF) < 64;
        return n;
    };
    auto shot = [&](const std::string &window, const std::string &name) {
        const std::string png = dir.str() + "/" + name + ".png";
        run_command("import -window " + window + " " + png);
        if (const char *keep = std::getenv("DME_SHOTS"))
            run_command("cp " + png + " " + keep + "." + name + ".png");
        return png;
    };
    if (!id.empty()) {
        settled(id);
        const int bar = diagram_top(id);  // as in the case above
        ASSERT_GE(bar, 0) << "the data model's palette is not drawn";
        const auto place = [&](int x, int y) { return std::to_string(x) + " " + std::to_string(y + bar); };
        const std::string empty = shot(id, "empty");
        const std::string w = "xdotool mousemove --window " + id + " ";
        // The query tool, then a drag across the diagram.
        run_command(w + place(model_tool_x(), model_tool_y(model_tool::query)) + " click 1");
        settled(id);
        for (const std::string &step : {place(52, 40) + " mousedown 1", place(110, 55), place(172, 70)}) {
            run_command(w + step);
            settled(id);
        }
        run_command("xdotool mouseup 1");
        const std::string query = run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Query' "
                                              "2>/dev/null | head -1 | tr -d '\\n'");
        EXPECT_FALSE(query.empty()) << "the query dialog did not open";
        if (!query.empty()) {
            settled(query);
            run_command("xdotool mousemove --window " + query + " 200 200 click 1");
            settled(query);
            run_command("xdotool type --delay 5 'select d.name dname, e.job, e.name ename, e.salary from dept d, "
                        "emp e where e.dept_id = d.dept_id'");
            settled(query);
            run_command("xdotool mousemove --window " + query + " 270 305 click 1");
            settled(query);
            settled(id);
            EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Query' 2>/dev/null | wc -l | tr -d ' \\n'"), "0")
                << "OK closes the query dialog";
            const std::string described = shot(id, "described");
            // The group box with its four column rows stands below the query.
            EXPECT_GT(dark_in(described, 80, 110 + bar, 220, 240 + bar), dark_in(empty, 80, 110 + bar, 220, 240 + bar) + 300);
            // The summary tool on the group's first row: the new summary's dialog.
            run_command(w + place(model_tool_x(), model_tool_y(model_tool::summary)) + " click 1");
            settled(id);
            run_command(w + place(130, 143) + " click 1");
            const std::string summary = run_command("timeout 10 xdotool search --sync --onlyvisible --name "
                                                    "'^Summary Column' 2>/dev/null | head -1 | tr -d '\\n'");
            EXPECT_FALSE(summary.empty()) << "the summary column's dialog did not open";
            if (!summary.empty()) {
                settled(summary);
                shot(summary, "summary");
            }
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
