// The designer as a person uses it, on a private X server: its main window shows, File > New
// Report opens a document, File > Parameter Form shows the parameter form window with the
// default form's fields, and a drag with the field tool draws a new field there, which the
// document's form holds when the document closes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "definition.h"
#include "definition_store.h"
#include "designer_commands.h"
#include "layout_editor.h"
#include "png_pixels.h"
#include "report_editor.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ymbmenu.h"
#include "win.h"
#include "win_dc.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// Once every program on the display (the designer) has dealt with what was sent to it and drawn
// what that caused.
void settle()
{
    EXPECT_TRUE(wait_until_all_idle()) << "the designer did not settle";
}

// xdotool steps parted by " ; ", each sent once the designer has dealt with the one before; the
// last one waited for too.
void act(const std::string &steps)
{
    for (size_t from = 0;;) {
        const size_t at = steps.find(" ; ", from);
        run_command("xdotool " + steps.substr(from, at == std::string::npos ? std::string::npos : at - from));
        settle();
        if (at == std::string::npos)
            return;
        from = at + 3;
    }
}

// The designer program's start-up work (the logon first) goes on after its window shows and has
// answered a ping, and gives the main window its menu bar: a menu command chosen before is not
// taken. The File title is clicked until its pull-down opens, which the bar the start-up made
// does, and the pull-down is closed again with Escape.
bool pull_down_shown()
{
    return !find_window_of_class("^#menu$", 0).empty();
}

void wait_out_the_start_up(const std::string &main)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool open = false;
    while (!open && std::chrono::steady_clock::now() < end) {
        act("mousemove --window " + main + " 20 10 click 1");
        open = pull_down_shown();
    }
    ASSERT_TRUE(open) << "the designer's File menu never opened";
    act("key Escape");
    EXPECT_FALSE(pull_down_shown()) << "Escape left the File menu open";
}

std::string g_saved;
bool g_field_tool = false;
run_context *g_run = nullptr;

// The form as the document leaves it: written to a text definition file when it closes.
void write_on_close(run_context *rc, shell_document_record *document)
{
    if (!g_saved.empty() && document && document->module)
        defmod_write_text_file(rc, static_cast<ut_context *>(rc->store_context), document->module, g_saved.c_str(),
                               "/tmp");
}

// The field tool is the display's tool as the palette would choose it (in the first run, the
// one that draws).
int32_t opener(run_context *rc, shell_document_record *document, int32_t command)
{
    const int32_t opened = designer_editor_opener(rc, document, command);
    g_run = rc;
    if (command == 308 && opened && (!g_saved.empty() || g_field_tool))
        pform_select_tool(pform_editor_of(document), PFORM_TOOL_FIELD);
    rc->ui_shell->document_close = write_on_close;
    return opened;
}

[[noreturn]] void run_designer(const std::string &database, const std::string &extra = "")
{
    std::vector<std::string> args{"designer", "userid=scott/tiger@" + database};
    if (!extra.empty())
        args.push_back(extra);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    int code = 3;
    if (run_init(nullptr, nullptr, RUN_TYPE_DESIGN, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
        menu_shell_main_with_editors(rc, opener, designer_command_handler);
        code = 0;
    }
    _exit(code);
}

int dark_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png))
        n += at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2 && (rgb & 0xFF) < 64 &&
             ((rgb >> 8) & 0xFF) < 64;
    return n;
}

// The pixels of a greyed item's text in a part of a picture: neither dark nor the background.
int grey_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png)) {
        const int level = rgb & 0xFF;
        n += at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2 && level >= 64 && level < 200;
    }
    return n;
}

// The pixels two captures of the form window differ in, right of the tool palette: the
// palette's indicator shows the current drawing attributes, which follow what the session
// selected last, not the form.
std::string form_difference(const std::string &a, const std::string &b)
{
    for (const std::string *png : {&a, &b})
        run_command("convert " + *png + " -crop +44+0 +repage " + *png + ".form.png");
    return run_command("compare -metric AE " + a + ".form.png " + b + ".form.png /dev/null 2>&1");
}

// The server takes an ended program's windows away only once it has seen its connection close:
// the next designer's main window is not to be confused with the last one's, which is waited
// out (ten seconds at most).
void wait_designer_gone()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!find_window("^Tarvex Designer$", 0).empty() && std::chrono::steady_clock::now() < end)
        usleep(10000);
}

std::string slurp(const std::string &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the designer's own rasters hold and what the server shows, taken together once a
// pull-down has opened and stayed the same a second: the pull-down's raster and the main
// window's are written, the server's pictures of both taken with `import` while the loop
// waits, and the designer ends there.
namespace menu_capture {
std::string folder;
std::string last;
int same = 0;

intptr_t tick(win_window *, uint32_t, uintptr_t, uint32_t)
{
    static std::chrono::steady_clock::time_point previous;
    const auto moment = std::chrono::steady_clock::now();
    if (moment - previous < std::chrono::milliseconds(150))
        return 0;
    previous = moment;
    win_window *menu = win_find_window("#menu"), *main = win_find_window("ui23MDIroot_W32");
    win_dc *menu_raster = menu ? win_window_raster(menu) : nullptr;
    win_dc *main_raster = main ? win_window_raster(main) : nullptr;
    if (!menu_raster || !main_raster)
        return 0;
    win_display_flush();
    if (win_dc_write_png(menu_raster, (folder + "/menu-raster.png").c_str()) != 0 ||
        win_dc_write_png(main_raster, (folder + "/main-raster.png").c_str()) != 0)
        return 0;
    const std::string now = slurp(folder + "/menu-raster.png") + slurp(folder + "/main-raster.png");
    same = now == last ? same + 1 : 0;
    last = now;
    if (same < 5)
        return 0;
    const std::string pull_down = run_command("xdotool search --onlyvisible --class '#menu' 2>/dev/null | head -1 | tr -d '\\n'");
    const std::string designer = run_command("xdotool search --onlyvisible --name '^Tarvex Designer$' 2>/dev/null | head -1 | tr -d '\\n'");
    if (pull_down.empty() || designer.empty())
        return 0;
    run_command("import -window " + pull_down + " png:" + folder + "/menu-shot.png");
    run_command("import -window " + designer + " png:" + folder + "/main-shot.png");
    for (const auto &[id, name] : {std::pair{pull_down, "menu"}, std::pair{designer, "main"}})
        run_command("xdotool getwindowgeometry --shell " + id + " | sed -n 's/^[XY]=//p' | tr '\\n' ' ' > " + folder +
                    "/" + name + "-place.txt");
    _exit(0);
}
}  // namespace menu_capture

TEST(DesignerOnADisplay, NewReportShowsTheParameterFormAndAFieldToolDragMakesAField)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-display");
    int status = 0;
    run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
    ASSERT_EQ(status, 0);
    g_saved = dir.str() + "/closed.rex";
    setenv("WIN_DISPLAY", "x11", 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0 || !freopen((dir.str() + "/said.txt").c_str(), "w", stderr))
            _exit(126);
        run_designer(dir.str() + "/demo.db");
    }
    const std::string main = find_window("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    // File > New Report, then File > Parameter Form.
    act("mousemove --window " + main + " 20 10 click 1 ; mousemove --window " + main +
        " 50 30 click 1");
    act("mousemove --window " + main + " 20 10 click 1 ; mousemove --window " + main +
        " 60 190 click 1");
    const std::string form = find_window(": Parameter Form");
    if (form.empty())
        if (const char *keep = std::getenv("DESIGNER_SHOTS"))
            run_command("import -window root " + std::string(keep) + ".root.png");
    ASSERT_FALSE(form.empty()) << "the parameter form window did not appear: " << slurp(dir.str() + "/said.txt");
    settle();
    const std::string shot = dir.str() + "/form.png";
    run_command("import -window " + form + " " + shot, &status);
    ASSERT_EQ(status, 0);
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("cp " + shot + " " + keep);
    // The default form's two fields: boxes 1.5 to 3.5 inches across at the top of the page.
    EXPECT_GT(dark_in(shot, 168, 36, 364, 38), 150) << "the first field's top edge";
    EXPECT_GT(dark_in(shot, 168, 68, 364, 70), 150) << "the second field's top edge";
    const int empty = dark_in(shot, 60, 250, 300, 300);
    const std::string titles = run_command("xdotool getwindowname " + main) + run_command("xdotool getwindowname " + form);
    // A drag with the field tool from (1, 2.5) to (3, 2.8) inches of the page.
    act("mousemove --window " + form + " 122 266 mousedown 1 ; mousemove --window " + form +
        " 200 280 ; mousemove --window " + form + " 314 295 ; mouseup 1");
    const std::string drawn = dir.str() + "/drawn.png";
    run_command("import -window " + form + " " + drawn, &status);
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("cp " + drawn + " " + std::string(keep) + ".drawn.png");
    EXPECT_GT(dark_in(drawn, 60, 250, 330, 300), empty + 300) << "the new field is drawn";
    // The new field clicked (it stays selected), the window as it will be saved.
    act("mousemove --window " + form + " 200 266 click 1 ; mousemove 1270 1010");
    const std::string before = dir.str() + "/before.png";
    run_command("import -window " + form + " " + before, &status);
    // File > Exit asks about the changed report: Yes saves it, under the name typed into the
    // file dialog, and the document closes.
    const std::string saved = dir.str() + "/drawn.rex";
    act("mousemove --window " + main + " 20 10 click 1 ; mousemove --window " + main +
        " 30 285 click 1");
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("import -window root " + std::string(keep) + ".asked.png");
    act("key Return");
    // Where the report goes: the location dialog, centred on the screen, offers the file
    // system; OK, then the file's name.
    act("mousemove 664 595 click 1");
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("import -window root " + std::string(keep) + ".file.png");
    act("type '" + saved + "' ; key Return");
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(100000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    wait_designer_gone();
    const std::string text = slurp(g_saved);
    ASSERT_FALSE(text.empty()) << "the document did not close";
    EXPECT_NE(text.find("PF_"), std::string::npos);
    const std::string file = slurp(saved);
    EXPECT_NE(file.find("PF_"), std::string::npos) << "Save As wrote no definition file";
    // The password of the user id is in no saved definition, no window title and no file the
    // run left behind (its log among them).
    EXPECT_EQ(text.find("tiger"), std::string::npos);
    EXPECT_EQ(file.find("tiger"), std::string::npos);
    EXPECT_EQ(titles.find("tiger"), std::string::npos) << titles;
    EXPECT_EQ(run_command("grep -rl --exclude=demo.db tiger " + dir.str() + " 2>/dev/null"), "");

    // The saved report opened again (File > Open, the file system, its name) shows the same
    // parameter form window, pixel for pixel.
    const pid_t again = fork();
    ASSERT_GE(again, 0);
    if (again == 0) {
        if (chdir(dir.str().c_str()) != 0)
            _exit(126);
        g_saved.clear();
        run_designer(dir.str() + "/demo.db");
    }
    const std::string main2 = find_window("^Tarvex Designer$");
    ASSERT_FALSE(main2.empty());
    wait_out_the_start_up(main2);
    act("mousemove --window " + main2 + " 20 10 click 1 ; mousemove --window " + main2 +
        " 40 48 click 1");
    act("mousemove 664 595 click 1");
    settle();
    act("type '" + saved + "' ; key Return");
    act("mousemove --window " + main2 + " 20 10 click 1 ; mousemove --window " + main2 +
        " 60 190 click 1");
    const std::string form2 = find_window(": Parameter Form");
    EXPECT_FALSE(form2.empty()) << "the reopened report shows no parameter form window";
    if (!form2.empty()) {
        settle();
        act("mousemove 1270 1010");
        const std::string plain = dir.str() + "/plain.png";
        run_command("import -window " + form2 + " " + plain, &status);
        // The same field clicked in the reopened window.
        act("mousemove --window " + form2 + " 200 266 click 1 ; mousemove 1270 1010");
        const std::string after = dir.str() + "/after.png";
        run_command("import -window " + form2 + " " + after, &status);
        if (const char *keep = std::getenv("DESIGNER_SHOTS")) {
            run_command("cp " + before + " " + std::string(keep) + ".before.png");
            run_command("cp " + after + " " + std::string(keep) + ".after.png");
        }
        // The field is selected in both, its handles shown; everything is the same pixel for
        // pixel.
        EXPECT_EQ(form_difference(before, after), "0");
        // The click showed the eight handles and changed nothing else.
        const int handles = std::atoi(run_command("compare -metric AE " + plain + " " + after + " /dev/null 2>&1").c_str());
        EXPECT_GT(handles, 8 * 4) << "the click selected nothing";
        EXPECT_LT(handles, 8 * 7 * 7);
    }
    kill(again, SIGKILL);
    waitpid(again, nullptr, 0);
}

// ---- The designer driven through its menus ----------------------------------------------------

// A designer of its own in a child process, in dir, on the test display.
pid_t start_designer(const std::string &dir, const std::string &extra = "")
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen((dir + "/said.txt").c_str(), "w", stderr))
            _exit(126);
        run_designer(dir + "/demo.db", extra);
    }
    return child;
}

// The designer program itself, as a person starts it.
pid_t start_designer_program(const std::string &dir, const std::string &extra = "")
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen((dir + "/said.txt").c_str(), "w", stderr))
            _exit(126);
        const std::string userid = "userid=scott/tiger@" + dir + "/demo.db";
        if (extra.empty())
            execl(DESIGNER, "designer", userid.c_str(), static_cast<char *>(nullptr));
        else
            execl(DESIGNER, "designer", userid.c_str(), extra.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
}

std::string window_named(const std::string &pattern, int seconds = 30)
{
    return find_window(pattern, seconds * 1000);
}

void stop_designer(pid_t child)
{
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    wait_designer_gone();
}

int windows_named(const std::string &pattern)
{
    return std::atoi(
        run_command("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | wc -l").c_str());
}

// An item of the main window's File menu, by its place: New Report 30, Open 48, Close 66, Save
// 92, Save As 110, Parameter Form 190, Run Report 216, Exit 286.
void file_menu(const std::string &main, int y)
{
    act("mousemove --window " + main + " 20 10 click 1 ; mousemove --window " + main +
        " 40 " + std::to_string(y) + " click 1");
}

// The location dialog of Open and Save As, centred on the screen: the database or the file
// system, then OK.
void choose_location(bool database)
{
    if (database)
        act("mousemove 500 534 click 1");
    act("mousemove 664 595 click 1");
}

// The whole screen kept for a person to look at when DESIGNER_SHOTS names a file prefix.
void keep_screen(const char *name)
{
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("import -window root " + std::string(keep) + "." + name + ".png");
}

void shot(const std::string &window, const std::string &png)
{
    run_command("import -window " + window + " " + png);
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("cp " + png + " " + std::string(keep) + "." + png.substr(png.rfind('/') + 1));
}

std::string field_of(const std::string &definition, const std::string &table, const std::string &column)
{
    const size_t at = definition.find("DEFINE  " + table);
    const size_t from = at == std::string::npos ? at : definition.find(" " + column + " ", at);
    const size_t eq = from == std::string::npos ? from : definition.find('=', from);
    return eq == std::string::npos ? "" : definition.substr(eq + 2, definition.find('\n', eq) - eq - 2);
}

struct DesignerDriven : ::testing::Test {
    TemporaryFolder dir{"designer-driven"};
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
        ASSERT_EQ(status, 0);
        setenv("WIN_DISPLAY", "x11", 1);
    }
};

// The parameter form window moved and resized on the display (xdotool, as a window manager
// would) is stored by Save As in WINDOW_X to WINDOW_HT and opens there again. Exit (Close All)
// asks about each changed report in turn: No closes one, a question cancelled by its key stops
// there and leaves that report and the ones after it open.
TEST_F(DesignerDriven, AMovedFormWindowIsSavedAndReopenedThereAndCloseAllStopsWhereCancelled)
{
    g_field_tool = true;
    const pid_t child = start_designer(dir.str());
    ASSERT_GT(child, 0);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 30);
    file_menu(main, 190);
    const std::string form = window_named(": Parameter Form");
    ASSERT_FALSE(form.empty()) << "the parameter form window did not appear";
    act("windowmove " + form + " 100 150 windowsize " + form + " 700 500");
    const std::string saved = dir.str() + "/moved.rex";
    file_menu(main, 110);
    choose_location(false);
    act("type '" + saved + "' ; key Return");
    const std::string text = slurp(saved);
    ASSERT_FALSE(text.empty()) << "Save As wrote no definition file";
    EXPECT_EQ(field_of(text, "GUQ2_PARAM_FORM", "WINDOW_X"), "100");
    EXPECT_EQ(field_of(text, "GUQ2_PARAM_FORM", "WINDOW_Y"), "150");
    EXPECT_EQ(field_of(text, "GUQ2_PARAM_FORM", "WINDOW_WD"), "700");
    EXPECT_EQ(field_of(text, "GUQ2_PARAM_FORM", "WINDOW_HT"), "500");

    // Three new reports, each with a field drawn on its generated form, so changed; the saved
    // one is not.
    for (int i = 1; i <= 3; ++i) {
        file_menu(main, 30);
        file_menu(main, 190);
        const std::string drawn = window_named("untitled" + std::to_string(i) + ": Parameter Form");
        ASSERT_FALSE(drawn.empty()) << i;
        settle();
        act("mousemove --window " + drawn + " 122 266 mousedown 1 ; mousemove --window " +
            drawn + " 200 280 ; mousemove --window " + drawn + " 314 295 ; mouseup 1");
    }
    ASSERT_EQ(windows_named(": Parameter Form"), 4);
    file_menu(main, 286);
    keep_screen("first-question");
    // The question takes the keyboard once it shows: Tab moves from Yes to No.
    ASSERT_FALSE(window_named("^Tarvex$", 10).empty()) << "no question about the first changed report";
    settle();
    act("key Tab ; key Return");  // No
    keep_screen("second-question");
    ASSERT_FALSE(window_named("^Tarvex$", 10).empty()) << "no question about the second changed report";
    settle();
    act("key Escape");  // Cancel
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the designer ended: " << slurp(dir.str() + "/said.txt");
    EXPECT_EQ(windows_named("^Tarvex$"), 0) << "a question is still open";
    const std::string left = run_command("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null");
    EXPECT_EQ(windows_named("moved: Parameter Form"), 0) << left;
    EXPECT_EQ(windows_named("untitled1: Parameter Form"), 0);
    EXPECT_EQ(windows_named("untitled2: Parameter Form"), 1);
    EXPECT_EQ(windows_named("untitled3: Parameter Form"), 1);

    stop_designer(child);

    // The saved report opened again shows its form window where it was left.
    const pid_t second = start_designer(dir.str());
    ASSERT_GT(second, 0);
    const std::string main2 = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main2.empty());
    wait_out_the_start_up(main2);
    file_menu(main2, 48);
    choose_location(false);
    act("type '" + saved + "' ; key Return");
    file_menu(main2, 190);
    const std::string again = window_named("moved: Parameter Form");
    ASSERT_FALSE(again.empty()) << run_command("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null")
                                << slurp(dir.str() + "/said.txt");
    const std::string geometry = run_command("xdotool getwindowgeometry " + again);
    EXPECT_NE(geometry.find("Position: 100,150"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 700x500"), std::string::npos) << geometry;
    stop_designer(second);
}


// The parameter form window placed at 100,150 700x500 and then maximised by the window manager
// (marked maximised and given the whole screen, as a window manager does)
// is saved into the SQLite database with its restored rectangle, and the report opened from the
// database by a fresh designer shows its form window restored there.
TEST_F(DesignerDriven, AMaximisedFormWindowIsSavedWithItsRestoredRectangle)
{
    int status = 0;
    run_command(std::string(DEFINITION_TABLES) + " userid=scott/tiger@" + dir.str() + "/demo.db", &status);
    ASSERT_EQ(status, 0);
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    const pid_t child = start_designer(dir.str());
    ASSERT_GT(child, 0);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 48);
    choose_location(false);
    act("type '" + dir.str() + "/demo.rex' ; key Return");
    file_menu(main, 190);
    const std::string form = window_named("demo: Parameter Form");
    ASSERT_FALSE(form.empty()) << slurp(dir.str() + "/said.txt");
    act("windowmove " + form + " 100 150 windowsize " + form + " 700 500");
    ASSERT_TRUE(maximise_window(uint32_t(std::stoul(form))));
    settle();
    const std::string screen = run_command("xdotool getdisplaygeometry | tr ' ' 'x' | tr -d '\\n'");
    const std::string maximised = run_command("xdotool getwindowgeometry " + form);
    ASSERT_NE(maximised.find("Geometry: " + screen), std::string::npos) << maximised;
    // the main window's menu is under the maximised window until it is brought up
    act("windowraise " + main);
    keep_screen("maximised");
    file_menu(main, 110);
    choose_location(true);
    keep_screen("save-as");
    act("mousemove 680 658 click 1");
    const std::string stored =
        run_command("sqlite3 " + dir.str() + "/demo.db \"select WINDOW_X, WINDOW_Y, WINDOW_WD, WINDOW_HT "
                    "from GUQ2_PARAM_FORM\"");
    EXPECT_EQ(stored, "100|150|700|500\n") << slurp(dir.str() + "/said.txt");
    stop_designer(child);

    const pid_t second = start_designer(dir.str());
    ASSERT_GT(second, 0);
    const std::string main2 = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main2.empty());
    wait_out_the_start_up(main2);
    file_menu(main2, 48);
    choose_location(true);
    act("mousemove 640 618 click 1 ; type demo");
    act("mousemove 680 658 click 1");
    file_menu(main2, 190);
    const std::string again = window_named("demo: Parameter Form");
    ASSERT_FALSE(again.empty()) << slurp(dir.str() + "/said.txt");
    const std::string geometry = run_command("xdotool getwindowgeometry " + again);
    EXPECT_NE(geometry.find("Position: 100,150"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 700x500"), std::string::npos) << geometry;
    stop_designer(second);
}

// A field drawn on the sample report's form and saved into the SQLite database (Save As, the
// database, the module's name) is a row of GUQ2_FIELD; the report opened from the database by
// the designer program shows the same form window pixel for pixel, and a run with the form
// asked for (paramform=yes) says at once why the form cannot show.
TEST_F(DesignerDriven, AFormSavedIntoTheDatabaseReopensPixelForPixel)
{
    int status = 0;
    run_command(std::string(DEFINITION_TABLES) + " userid=scott/tiger@" + dir.str() + "/demo.db", &status);
    ASSERT_EQ(status, 0);
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    g_field_tool = true;
    const pid_t child = start_designer(dir.str());
    ASSERT_GT(child, 0);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 48);
    choose_location(false);
    act("type '" + dir.str() + "/demo.rex' ; key Return");
    file_menu(main, 190);
    const std::string form = window_named("demo: Parameter Form");
    ASSERT_FALSE(form.empty()) << slurp(dir.str() + "/said.txt");
    settle();
    // A field from (1, 2.5) to (3, 2.8) inches of the page, then selected.
    act("mousemove --window " + form + " 122 266 mousedown 1 ; mousemove --window " + form +
        " 200 280 ; mousemove --window " + form + " 314 295 ; mouseup 1");
    act("mousemove --window " + form + " 200 266 click 1 ; mousemove 1270 1010");
    settle();
    const std::string before = dir.str() + "/before.png";
    shot(form, before);
    file_menu(main, 110);
    choose_location(true);
    keep_screen("module-dialog");
    // The module dialog offers the report's own name: its Save As button.
    act("mousemove 680 658 click 1");
    const std::string fields =
        run_command("sqlite3 " + dir.str() + "/demo.db \"select NAME from GUQ2_FIELD where NAME like 'PF%'\"");
    EXPECT_NE(fields.find("PF_"), std::string::npos) << fields << slurp(dir.str() + "/said.txt");
    stop_designer(child);

    // The designer program opens the report from the database, its form looked at with the
    // selection tool.
    const pid_t second = start_designer_program(dir.str(), "paramform=yes");
    ASSERT_GT(second, 0);
    const std::string main2 = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main2.empty());
    wait_out_the_start_up(main2);
    file_menu(main2, 48);
    choose_location(true);
    keep_screen("module-chooser");
    act("mousemove 640 618 click 1 ; type demo");
    act("mousemove 680 658 click 1");
    // The report was saved by a designer with other fonts than the program's: the program says
    // so (20151) in an alert, which OK closes.
    if (!window_named("^Tarvex$", 5).empty())
        act("key Return");
    file_menu(main2, 190);
    const std::string form2 = window_named("demo: Parameter Form");
    ASSERT_FALSE(form2.empty()) << "the report from the database shows no parameter form window"
                                << slurp(dir.str() + "/said.txt");
    settle();
    act("mousemove --window " + form2 + " 200 266 click 1 ; mousemove 1270 1010");
    const std::string after = dir.str() + "/after.png";
    shot(form2, after);
    EXPECT_EQ(form_difference(before, after), "0");

    // Run Report with the form asked for: the drawn field shows no parameter yet, so the form is
    // refused, and the alert says so at once (773) instead of the run doing nothing.
    file_menu(main2, 216);
    const std::string refused = window_named("^Tarvex$", 15);
    ASSERT_FALSE(refused.empty()) << "the refused run said nothing";
    keep_screen("refused");
    EXPECT_EQ(windows_named("Runtime Parameter Form"), 0);
    settle();
    act("key Return");
    EXPECT_EQ(windows_named("^Tarvex$"), 0);

    stop_designer(second);
}

// The designer program run with its runtime form asked for: a suite of its own, so that ctest
// runs it beside the one above.
struct DesignerRuntimeForm : DesignerDriven {
};

// The sample report (which has no form of its own, so the run generates one) run from the
// designer program with its runtime form asked for: the form's Run Report button runs it to the
// previewer and the form goes; in a second run its Cancel button ends the run, the form going
// without a second previewer, and the designer stays up.
TEST_F(DesignerRuntimeForm, TheRuntimeFormsRunReportAndCancelButtonsAnswerClicks)
{
    int status = 0;
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    const pid_t child = start_designer_program(dir.str(), "paramform=yes");
    ASSERT_GT(child, 0);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 48);
    choose_location(false);
    act("type '" + dir.str() + "/demo.rex' ; key Return");
    // Run Report from the File menu, then one of the buttons along the form's top, 90 pixels
    // each: Previous Page, Next Page, Run Report, Cancel.
    const auto run_and_press = [&](int button) {
        file_menu(main, 216);
        const std::string form = window_named("Runtime Parameter Form", 20);
        if (form.empty())
            return false;
        settle();
        act("mousemove --window " + form + " " + std::to_string(90 * button + 45) + " 12 click 1");
        return true;
    };
    ASSERT_TRUE(run_and_press(2)) << "the runtime form did not show" << slurp(dir.str() + "/said.txt");
    keep_screen("after-run");
    EXPECT_EQ(windows_named("Runtime Parameter Form"), 0) << "Run Report left the form open";
    EXPECT_EQ(windows_named("Previewer"), 1) << "Run Report showed no output" << slurp(dir.str() + "/said.txt");
    ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the designer ended: " << slurp(dir.str() + "/said.txt");

    ASSERT_TRUE(run_and_press(3)) << "the second run showed no form" << slurp(dir.str() + "/said.txt");
    keep_screen("after-cancel");
    EXPECT_EQ(windows_named("Runtime Parameter Form"), 0) << "Cancel left the form open";
    EXPECT_EQ(windows_named("Previewer"), 1) << "the cancelled run showed output";
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the designer ended: " << slurp(dir.str() + "/said.txt");
    EXPECT_FALSE(window_named("^Tarvex Designer$", 5).empty());
    stop_designer(child);
}

}  // namespace

namespace {

int white_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png))
        n += at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2 && (rgb & 0xFF) > 240 &&
             ((rgb >> 8) & 0xFF) > 240 && ((rgb >> 16) & 0xFF) > 240;
    return n;
}

// The sample report's generated form opened in the designer: the Destination Type field dragged
// 1.5 inches down with the selection tool, then Run Report with paramform=yes. The runtime form
// (one page of the form, its page origin 69 pixels right of and 2 below the editor's window
// corner) shows the field's entry box where it was dropped, and nothing where it was.
TEST_F(DesignerRuntimeForm, AFieldMovedOnTheFormShowsThereOnTheRuntimeForm)
{
    int status = 0;
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    const pid_t child = start_designer_program(dir.str(), "paramform=yes");
    ASSERT_GT(child, 0);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 48);
    choose_location(false);
    act("type '" + dir.str() + "/demo.rex' ; key Return");
    file_menu(main, 190);
    const std::string form = window_named(": Parameter Form", 20);
    ASSERT_FALSE(form.empty()) << slurp(dir.str() + "/said.txt");
    settle();
    // The field's box spans (213, 69) to (405, 95) of the window; a press inside it picks it up.
    act("mousemove --window " + form + " 300 82 mousedown 1 ; mousemove --window " + form +
        " 300 150 ; mousemove --window " + form + " 300 226 ; mouseup 1 ; " +
        "mousemove --window " + form + " 600 400 click 1");
    shot(form, dir.str() + "/form.png");
    EXPECT_GT(dark_in(dir.str() + "/form.png", 213, 212, 406, 214), 150) << "the field was not dropped there";
    file_menu(main, 216);
    const std::string runtime = window_named("Runtime Parameter Form", 20);
    ASSERT_FALSE(runtime.empty()) << "the runtime form did not show" << slurp(dir.str() + "/said.txt");
    settle();
    shot(runtime, dir.str() + "/runtime.png");
    run_command("convert " + dir.str() + "/runtime.png -crop 200x40+140+205 +repage " + dir.str() + "/moved.png");
    keep_screen("moved-field");
    EXPECT_GT(white_in(dir.str() + "/runtime.png", 146, 213, 320, 235), 3000) << "no entry box where it was dropped";
    EXPECT_EQ(white_in(dir.str() + "/runtime.png", 146, 69, 320, 93), 0) << "an entry box is left where it was";
    EXPECT_GT(white_in(dir.str() + "/moved.png", 0, 0, 200, 40), 3000);
    stop_designer(child);
}

// The designer's own form window keeps its drawing while Run Report shows the runtime form:
// the tool palette and the vertical ruler, left of where the runtime form lies over the
// window, show as they did before the run.
TEST_F(DesignerRuntimeForm, TheFormWindowKeepsItsDrawingWhileTheRuntimeFormShows)
{
    int status = 0;
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    const pid_t child = start_designer_program(dir.str(), "paramform=yes");
    ASSERT_GT(child, 0);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 48);
    choose_location(false);
    act("type '" + dir.str() + "/demo.rex' ; key Return");
    file_menu(main, 190);
    const std::string form = window_named(": Parameter Form", 20);
    ASSERT_FALSE(form.empty()) << slurp(dir.str() + "/said.txt");
    settle();
    shot(form, dir.str() + "/before.png");
    const int drawn = dark_in(dir.str() + "/before.png", 0, 0, 100, 440);
    ASSERT_GT(drawn, 1000) << "the palette and the ruler show nothing to compare";
    file_menu(main, 216);
    const std::string runtime = window_named("Runtime Parameter Form", 20);
    ASSERT_FALSE(runtime.empty()) << "the runtime form did not show" << slurp(dir.str() + "/said.txt");
    settle();
    shot(form, dir.str() + "/during.png");
    keep_screen("form-during-run");
    EXPECT_EQ(dark_in(dir.str() + "/during.png", 0, 0, 100, 440), drawn) << "the form window went blank";
    stop_designer(child);
}

// The field tool chosen in the parameter form window's tool palette (its button beside the
// text tool's) draws a field with a drag: a new "PF_" field that shows no parameter yet, so
// Run Report with the runtime form asked for is refused at once with 773.
TEST_F(DesignerRuntimeForm, ThePalettesFieldToolDrawsAFieldThatTheRunRefusesWithoutAParameter)
{
    int status = 0;
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    const pid_t child = start_designer_program(dir.str(), "paramform=yes");
    ASSERT_GT(child, 0);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 48);
    choose_location(false);
    act("type '" + dir.str() + "/demo.rex' ; key Return");
    file_menu(main, 190);
    const std::string form = window_named(": Parameter Form", 20);
    ASSERT_FALSE(form.empty()) << slurp(dir.str() + "/said.txt");
    settle();
    const std::string before = dir.str() + "/before.png";
    shot(form, before);
    EXPECT_LT(dark_in(before, 130, 299, 290, 301), 10) << "only the grid crosses there";
    // The palette: the selection tool pressed at the top left, the field tool's icon (an entry
    // box) at (30, 172).
    EXPECT_GT(dark_in(before, 23, 166, 38, 179), 20) << "no field tool button in the palette";
    act("mousemove --window " + form + " 30 172 click 1 ; mousemove --window " + form +
        " 122 300 mousedown 1 ; mousemove --window " + form + " 200 315 ; mousemove --window " +
        form + " 300 330 ; mouseup 1 ; mousemove 1270 1010");
    const std::string drawn = dir.str() + "/drawn.png";
    shot(form, drawn);
    EXPECT_GT(dark_in(drawn, 130, 299, 290, 301), 150) << "the palette's field tool drew no field";
    file_menu(main, 216);
    const std::string refused = window_named("^Tarvex$", 15);
    ASSERT_FALSE(refused.empty()) << "the refused run said nothing";
    shot(refused, dir.str() + "/refused.png");
    EXPECT_EQ(windows_named("Runtime Parameter Form"), 0);
    act("key Return");
    stop_designer(child);
}


// The designer started on a display with a new report's layout in its main window and the
// pull-down of the bar's menu at bar_x opened; the designer's own capture writes the rasters and
// screenshots of the pull-down and the main window into the folder and ends the designer. False
// when the designer did not get so far.
bool open_layout_menu(const TemporaryFolder &dir, int bar_x)
{
    int status = 0;
    run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
    if (status != 0)
        return false;
    setenv("WIN_DISPLAY", "x11", 1);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        alarm(90);
        if (chdir(dir.str().c_str()) != 0 || !freopen((dir.str() + "/said.txt").c_str(), "w", stderr))
            _exit(126);
        menu_capture::folder = dir.str();
        win_set_thread_timer(200, menu_capture::tick);
        run_designer(dir.str() + "/demo.db");
    }
    const std::string main = find_window("^Tarvex Designer$");
    EXPECT_FALSE(main.empty()) << "the designer's main window did not appear";
    if (main.empty()) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    wait_out_the_start_up(main);
    // File > New Report, then File > Layout; then the menu at bar_x on the bar the layout gives
    // the main window.
    act("mousemove --window " + main + " 20 10 click 1 ; mousemove --window " + main +
        " 50 30 click 1");
    act("mousemove --window " + main + " 20 10 click 1 ; mousemove --window " + main +
        " 60 172 click 1");
    settle();
    act("mousemove --window " + main + " " + std::to_string(bar_x) + " 10 click 1");
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(100000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The layout opens as a document of the designer's main window, and while it is the active
// document the main window's bar is the layout's: File, Edit, View, Format, Arrange, Tools,
// Window and Help. Arrange opened with the pointer shows the graphics editor's ordering
// commands, then Align Again and Same Size Again, above Layout Settings; in a new report
// nothing is selected, so all but Layout Settings are greyed. What the server shows of the pull-down and of the main window
// (the layout's palette and drawing inside it, below the bar) is the designer's own rasters,
// pixel for pixel.
TEST(DesignerOnADisplay, TheLayoutInTheMainWindowShowsItsBarAndItsArrangeMenu)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-layout-menu");
    ASSERT_TRUE(open_layout_menu(dir, 190)) << slurp(dir.str() + "/said.txt");
    const std::string menu_raster = dir.str() + "/menu-raster.png", menu_shot = dir.str() + "/menu-shot.png";
    const std::string main_raster = dir.str() + "/main-raster.png", main_shot = dir.str() + "/main-shot.png";
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("cp " + menu_shot + " " + std::string(keep) + ".menu.png && cp " + main_shot + " " +
                    std::string(keep) + ".main.png");
    EXPECT_EQ(run_command("compare -metric AE " + menu_raster + " " + menu_shot + " null: 2>&1"), "0");
    // The main window's picture holds the bar's strip above what its raster holds.
    std::istringstream raster_size(run_command("identify -format '%w %h' " + main_raster));
    std::istringstream shot_size(run_command("identify -format '%w %h' " + main_shot));
    int rw = 0, rh = 0, sw = 0, sh = 0;
    raster_size >> rw >> rh;
    shot_size >> sw >> sh;
    ASSERT_EQ(sw, rw);
    ASSERT_GT(sh, rh) << "the main window shows a bar";
    const std::string strip = std::to_string(sh - rh);
    run_command("convert " + main_shot + " -crop " + std::to_string(rw) + "x" + std::to_string(rh) + "+0+" + strip +
                " +repage " + dir.str() + "/client-shot.png");
    // Where the pull-down lies over the main window the server keeps none of the main window's
    // pixels: that rectangle is left out of both.
    int mx = 0, my = 0, wx = 0, wy = 0, mw = 0, mh = 0;
    std::istringstream(slurp(dir.str() + "/menu-place.txt")) >> mx >> my;
    std::istringstream(slurp(dir.str() + "/main-place.txt")) >> wx >> wy;
    std::istringstream(run_command("identify -format '%w %h' " + menu_shot)) >> mw >> mh;
    ASSERT_GT(mw, 0);
    const int left = mx - wx, top = my - wy - (sh - rh);
    const std::string cover = " -fill black -draw 'rectangle " + std::to_string(left) + "," + std::to_string(top) + " " +
                              std::to_string(left + mw - 1) + "," + std::to_string(top + mh - 1) + "' ";
    for (const std::string &png : {main_raster, dir.str() + "/client-shot.png"})
        run_command("convert " + png + cover + png + ".covered.png");
    EXPECT_EQ(run_command("compare -metric AE " + main_raster + ".covered.png " + dir.str() +
                          "/client-shot.png.covered.png null: 2>&1"),
              "0");
    // The layout is drawn inside the main window: its tool palette at the client area's left.
    EXPECT_GT(dark_in(main_raster, 0, 0, 32, 300), 300) << "the layout's palette";
    // The pull-down's rows: the four ordering commands, a separator, the two align and size
    // commands, each drawn greyed; Layout Settings at the bottom in the text colour.
    const int align_rows = 4 + 18 * 4 + 10;
    for (int row = 0; row < 6; ++row) {
        const int top = row < 4 ? 4 + 18 * row : align_rows + 18 * (row - 4);
        EXPECT_GT(grey_in(menu_shot, 10, top, 120, top + 14), 20) << "row " << row;
        EXPECT_EQ(dark_in(menu_shot, 10, top, 120, top + 14), 0) << "row " << row << " is greyed";
    }
    EXPECT_GT(dark_in(menu_shot, 10, mh - 18, 120, mh - 2), 20) << "Layout Settings";
    // The bar holds the layout's eight menus: Help ends it before 380 pixels.
    EXPECT_GT(dark_in(main_shot, 320, 2, 360, std::atoi(strip.c_str()) - 2), 10) << "Help";
}

// Format on the layout's bar: the report's properties, then the drawing's attribute cascades
// (Line Width, Line Style, Bevel, Justification, Text Spacing), each drawn in the text colour;
// what the server shows of the pull-down is the designer's own raster, pixel for pixel.
TEST(DesignerOnADisplay, TheLayoutsFormatMenuShowsTheDrawingsAttributeCascades)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-layout-format");
    ASSERT_TRUE(open_layout_menu(dir, 138)) << slurp(dir.str() + "/said.txt");
    const std::string menu_raster = dir.str() + "/menu-raster.png", menu_shot = dir.str() + "/menu-shot.png";
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("cp " + menu_shot + " " + std::string(keep) + ".format.png");
    EXPECT_EQ(run_command("compare -metric AE " + menu_raster + " " + menu_shot + " null: 2>&1"), "0");
    const int cascades = 4 + 18 * 2 + 10;
    for (int row = 0; row < 5; ++row)
        EXPECT_GT(dark_in(menu_shot, 10, cascades + 18 * row, 120, cascades + 18 * row + 14), 20) << "cascade " << row;
}

// The layout zoomed in: once the layout of the report the designer opened is in its main window,
// View > Zoom In is chosen on the layout's bar; when the main window's raster has stayed the same
// a moment, it is written with the server's picture of the main window, and the designer ends.
namespace zoom_capture {
std::string folder;
int zoomed = 0, same = 0;
std::string last;

intptr_t tick(win_window *, uint32_t, uintptr_t, uint32_t)
{
    shell_document_record *current = g_run && g_run->ui_shell ? g_run->ui_shell->current : nullptr;
    auto *e = current ? static_cast<lay_editor *>(current->editor_words[1]) : nullptr;
    if (!e || !e->window)
        return 0;
    if (!zoomed) {
        zoomed = 1;
        uiwnmno(static_cast<ut_context *>(g_run->store_context), e->window, 28723);
        return 0;
    }
    win_window *main = win_find_window("ui23MDIroot_W32");
    win_dc *raster = main && lay_view_zoom(e) == 1 ? win_window_raster(main) : nullptr;
    if (!raster)
        return 0;
    win_display_flush();
    if (win_dc_write_png(raster, (folder + "/main-raster.png").c_str()) != 0)
        return 0;
    const std::string now = slurp(folder + "/main-raster.png");
    same = now == last ? same + 1 : 0;
    last = now;
    if (same < 5)
        return 0;
    const std::string designer =
        run_command("xdotool search --onlyvisible --name '^Tarvex Designer$' 2>/dev/null | head -1 | tr -d '\\n'");
    if (designer.empty())
        return 0;
    run_command("import -window " + designer + " png:" + folder + "/main-shot.png");
    _exit(0);
}
}  // namespace zoom_capture

// The sample report's layout zoomed in from the layout's View menu: the server shows the
// designer's main window (below its bar) pixel for pixel as the designer drew it, the fields'
// names in letters twice as tall as at zoom 0.
TEST(DesignerOnADisplay, TheLayoutZoomedInShowsWhatTheDesignerDraws)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("designer-layout-zoom");
    int status = 0;
    run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
    ASSERT_EQ(status, 0);
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + dir.str() + "/demo.rex", &status);
    ASSERT_EQ(status, 0);
    setenv("WIN_DISPLAY", "x11", 1);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(90);
        if (chdir(dir.str().c_str()) != 0 || !freopen((dir.str() + "/said.txt").c_str(), "w", stderr))
            _exit(126);
        zoom_capture::folder = dir.str();
        win_set_thread_timer(200, zoom_capture::tick);
        run_designer(dir.str() + "/demo.db");
    }
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    wait_out_the_start_up(main);
    file_menu(main, 48);
    choose_location(false);
    act("type '" + dir.str() + "/demo.rex' ; key Return");
    file_menu(main, 172);
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(100000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir.str() + "/said.txt");
    const std::string raster = dir.str() + "/main-raster.png", shot_png = dir.str() + "/main-shot.png";
    if (const char *keep = std::getenv("DESIGNER_SHOTS"))
        run_command("cp " + raster + " " + std::string(keep) + ".zoom-raster.png && cp " + shot_png + " " +
                    std::string(keep) + ".zoom-shot.png");
    int rw = 0, rh = 0, sw = 0, sh = 0;
    std::istringstream(run_command("identify -format '%w %h' " + raster)) >> rw >> rh;
    std::istringstream(run_command("identify -format '%w %h' " + shot_png)) >> sw >> sh;
    ASSERT_EQ(sw, rw);
    ASSERT_GT(sh, rh) << "the main window shows a bar";
    run_command("convert " + shot_png + " -crop " + std::to_string(rw) + "x" + std::to_string(rh) + "+0+" +
                std::to_string(sh - rh) + " +repage " + dir.str() + "/client-shot.png");
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + dir.str() + "/client-shot.png null: 2>&1"), "0");
    EXPECT_GT(dark_in(raster, 40, 0, rw, rh), 1500) << "the zoomed layout";
}

}  // namespace
