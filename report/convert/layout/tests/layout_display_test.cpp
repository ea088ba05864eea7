// The layout editor as a person sees it: a shell on a private X server holds the sample
// report as its document, Layout (307) opens the editor inside the main window, and ImageMagick's import shows the
// body drawn: frame outlines and field names on the white view; a field dragged with the
// mouse is drawn where it was dropped, Ctrl+Z puts it back, and Delete clears a field.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "definition.h"
#include "definition_store.h"
#include "fresh_process.h"
#include "kolvane.h"
#include "layout_editor.h"
#include "png_pixels.h"
#include "run_command.h"
#include "runctl.h"
#include "sales_report.h"
#include "vgi_document.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "win.h"
#include "win_dc.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// The report the shell opens: the sample report, or the one-group sales report written first.
bool g_sales = false;
// Set in the test program started again as a shell's process: what it opens.
const char *const kShellChild = "LAYOUT_DISPLAY_SHELL";
// The shell's run, once it has opened the layout.
run_context *g_rc = nullptr;

void open_layout(run_context *rc)
{
    g_rc = rc;
    char dir[] = "/tmp/layout-display-XXXXXX";
    if (!mkdtemp(dir))
        return;
    const std::string sales = std::string(dir) + "/sales.rex";
    if (g_sales)
        write_sales_report(rc, sales);
    defhandle *module = defmod_read_text_file(rc, static_cast<ut_context *>(rc->store_context),
                                              g_sales ? sales.c_str() : (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), dir);
    if (!module)
        return;
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    if (!document)
        return;
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = lay_editor_opener;
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    ui_window *root = nullptr;
    if (uiwsgr(tk, &root) == 0 && root)
        uiwnsh(tk, root);
    menu_toggle_editor_window(rc, 307, 0);
}

void nothing(run_context *) {}

// In the rulers case's shell, what the layout shows is written to its folder as it draws.
void start_rulers_capture();

[[noreturn]] void run_shell(const char *mode)
{
    g_sales = std::strcmp(mode, "sales") == 0;
    if (std::strcmp(mode, "rulers") == 0)
        start_rulers_capture();
    std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    int code = 3;
    if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
        const shell_menu_services services{open_layout, nothing, nullptr, nullptr, nullptr, nullptr};
        shell_main_with(rc, &services);
        code = 0;
    }
    _exit(code);
}

// The shell in a process of its own, started afresh from the test program in the folder, with
// what it opens: "demo", "sales" or "rulers".
pid_t start_shell(const std::string &folder, const char *mode = "demo")
{
    return start_fresh_process(folder, kShellChild, mode);
}

// Dark pixels inside a box of the picture.
int dark_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png))
        n += at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2 && (rgb & 0xFF) < 96 &&
             ((rgb >> 8) & 0xFF) < 96;
    return n;
}

// Each step of xdotool's, then the wait until the shell has dealt with it and drawn what it
// made it do, so that the next step or picture follows the last one whatever the machine's load.
void act(const std::string &id, std::initializer_list<std::string> steps)
{
    for (const std::string &step : steps) {
        run_command("xdotool " + step);
        EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(id)))) << "the shell did not settle after " << step;
    }
}

// The layout editor is a document of the shell's main window, opened at the top left of its
// client area: the main window made the layout's size shows the layout alone, so that points and
// pictures of the main window are the layout's. The layout is there once it has drawn (its tool
// palette and the report's objects).
std::string layout_window()
{
    const std::string id = run_command("timeout 60 xdotool search --sync --onlyvisible --name '^Tarvex Runtime$' "
                                       "2>/dev/null | head -1 | tr -d '\\n'");
    if (id.empty())
        return id;
    run_command("xdotool windowsize " + id + " 820 600");
    const std::string probe = "/tmp/layout-probe-" + std::to_string(getpid()) + ".png";
    bool drawn = false;
    for (int i = 0; i < 20 && !drawn && wait_until_idle(uint32_t(std::stoul(id))); ++i) {
        run_command("import -window " + id + " " + probe);
        drawn = dark_in(probe, 0, 0, 820, 600) > 1500;
    }
    std::remove(probe.c_str());
    return drawn ? id : "";
}

TEST(LayoutOnADisplay, Command307DrawsTheSampleReportsBodyAndAFieldFollowsTheMouse)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-display");
    const pid_t child = start_shell(dir.str());
    ASSERT_GE(child, 0);
    const std::string id = layout_window();
    EXPECT_FALSE(id.empty()) << "the layout window did not appear";
    if (!id.empty()) {
        const std::string shot = dir.str() + "/layout.png";
        int status = 0;
        run_command("import -window " + id + " " + shot, &status);
        EXPECT_EQ(status, 0);
        if (const char *keep = std::getenv("LAYOUT_SHOTS"))
            run_command("cp " + shot + " " + keep);
        int dark = 0, light = 0;
        for (const auto &[at, rgb] : read_png(shot)) {
            const int grey = (int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF)) / 3;
            (grey < 96 ? dark : light) += grey < 96 || grey > 192;
        }
        EXPECT_GT(dark, 1500);
        EXPECT_GT(light, 100000);
        // The field of the employee's name (its box at 80..224 across, 126..146 down, right of the 32-pixel tool palette) dragged
        // 96 pixels right lands in the empty stretch right of the pay field.
        const int empty_before = dark_in(shot, 652, 127, 712, 146);
        act(id, {"mousemove --window " + id + " 152 136 mousedown 1", "mousemove --window " + id + " 202 136",
                 "mousemove --window " + id + " 632 136", "mouseup 1"});
        const std::string dragged = dir.str() + "/dragged.png";
        run_command("import -window " + id + " " + dragged, &status);
        if (const char *keep = std::getenv("LAYOUT_SHOTS"))
            run_command("cp " + dragged + " " + std::string(keep) + ".dragged.png");
        EXPECT_GT(dark_in(dragged, 592, 127, 732, 146), empty_before + 100);
        EXPECT_LT(dark_in(dragged, 92, 128, 142, 140), 20);
        // Ctrl+Z takes the move back.
        act(id, {"key --window " + id + " ctrl+z"});
        const std::string undone = dir.str() + "/undone.png";
        run_command("import -window " + id + " " + undone, &status);
        if (const char *keep = std::getenv("LAYOUT_SHOTS"))
            run_command("cp " + undone + " " + std::string(keep) + ".undone.png");
        EXPECT_LT(dark_in(undone, 652, 127, 712, 146), empty_before + 20);
        EXPECT_GT(dark_in(undone, 80, 126, 224, 146), 100);
        // A click on the bonus field and Delete clear it.
        const int bonus_before = dark_in(undone, 362, 128, 472, 145);
        act(id, {"mousemove --window " + id + " 412 136 click 1", "key --window " + id + " Delete"});
        const std::string cleared = dir.str() + "/cleared.png";
        run_command("import -window " + id + " " + cleared, &status);
        if (const char *keep = std::getenv("LAYOUT_SHOTS"))
            run_command("cp " + cleared + " " + std::string(keep) + ".cleared.png");
        EXPECT_LT(dark_in(cleared, 362, 128, 472, 145), bonus_before / 4);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Ctrl+C and Ctrl+V on a clicked field paste a copy an eighth of an inch (12 pixels) right of
// and below it; Ctrl+Z takes the copy out again.
TEST(LayoutOnADisplay, AClickedFieldCopiedAndPastedWithTheKeysShowsItsCopyBelowIt)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-display");
    const pid_t child = start_shell(dir.str());
    ASSERT_GE(child, 0);
    const std::string id = layout_window();
    EXPECT_FALSE(id.empty()) << "the layout window did not appear";
    if (!id.empty()) {
        int status = 0;
        auto shot = [&](const std::string &name) {
            const std::string path = dir.str() + "/" + name + ".png";
            run_command("import -window " + id + " " + path, &status);
            if (const char *keep = std::getenv("LAYOUT_SHOTS"))
                run_command("cp " + path + " " + std::string(keep) + "." + name + ".png");
            return path;
        };
        act(id, {"mousemove --window " + id + " 412 136 click 1", "key --window " + id + " ctrl+c",
                 "key --window " + id + " ctrl+v"});
        const std::string pasted = shot("pasted");
        act(id, {"key --window " + id + " ctrl+z"});
        const std::string undone = shot("paste-undone");
        // The band just below the bonus field, where only the copy's lower half lies.
        const int band_pasted = dark_in(pasted, 374, 147, 484, 158), band_undone = dark_in(undone, 374, 147, 484, 158);
        EXPECT_GT(band_pasted, band_undone + 40) << "the copy shows below the field";
        EXPECT_GT(dark_in(undone, 362, 128, 472, 145), 40) << "the original stays";
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// A field dragged with Ctrl held pushes its row: while the button is down the frames around it
// show dashed outlines as wide as they will grow; after the release the pay field at the row's
// end stands half an inch (48 pixels) further right.
TEST(LayoutOnADisplay, ACtrlDragPushesTheRowAndShowsTheFramesGrowing)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-display");
    const pid_t child = start_shell(dir.str());
    ASSERT_GE(child, 0);
    const std::string id = layout_window();
    EXPECT_FALSE(id.empty()) << "the layout window did not appear";
    if (!id.empty()) {
        int status = 0;
        auto shot = [&](const std::string &name) {
            const std::string path = dir.str() + "/" + name + ".png";
            run_command("import -window " + id + " " + path, &status);
            if (const char *keep = std::getenv("LAYOUT_SHOTS"))
                run_command("cp " + path + " " + std::string(keep) + "." + name + ".png");
            return path;
        };
        const std::string before = shot("push-before");
        // The outer repeating frame's right edge lies at 720 pixels, right of the 32-pixel palette
        // at 752; grown by 48 pixels its outline stands at 800.
        const int column_before = dark_in(before, 798, 60, 803, 230);
        act(id, {"mousemove --window " + id + " 152 136 keydown ctrl mousedown 1", "mousemove --window " + id + " 176 136",
                 "mousemove --window " + id + " 200 136"});
        const std::string during = shot("push-during");
        act(id, {"mouseup 1 keyup ctrl"});
        const std::string after = shot("push-after");
        EXPECT_GT(dark_in(during, 798, 60, 803, 230), column_before + 30) << "the grown frame's outline shows";
        // The pay field's right end: 566 pixels before, 614 after.
        EXPECT_LT(dark_in(before, 600, 127, 646, 146), 20);
        EXPECT_GT(dark_in(after, 600, 127, 646, 146), 40) << "the pay field was pushed";
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// A bitmap copied by another program (xclip) and pasted with Ctrl+V: the sales report's empty
// body shows the new OLE object at the body's corner, its picture filling its box.
TEST(LayoutOnADisplay, ABitmapCopiedByAnotherProgramPastesAsAnOleObjectShowingIt)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-ole");
    int status = 0;
    const std::string pic = dir.str() + "/pic.bmp";
    run_command("convert -size 96x48 xc:'#2040c0' BMP3:'" + pic + "'", &status);
    ASSERT_EQ(status, 0);
    // xclip stays behind to serve the selection (nothing of it may hold our pipe) until the
    // test ends it.
    const std::string xclip = run_command("xclip -selection clipboard -t image/bmp -i '" + pic +
                                          "' >/dev/null 2>&1 </dev/null & echo $!", &status);
    ASSERT_EQ(status, 0);
    const pid_t child = start_shell(dir.str(), "sales");
    ASSERT_GE(child, 0);
    const std::string id = layout_window();
    EXPECT_FALSE(id.empty()) << "the layout window did not appear";
    if (!id.empty()) {
        const std::string before = dir.str() + "/before.png", after = dir.str() + "/pasted.png";
        run_command("import -window " + id + " " + before, &status);
        act(id, {"mousemove --window " + id + " 400 400 click 1", "key --window " + id + " ctrl+v"});
        // Inside the box, the picture: the shell asks xclip for it while it takes the key in.
        auto picture_in = [&](const std::string &png) {
            int n = 0;
            for (const auto &[at, rgb] : read_png(png))
                n += at.first >= LAY_PALETTE_WIDTH + 20 && at.first < LAY_PALETTE_WIDTH + 100 && at.second >= 20 &&
                     at.second < 52 && rgb == 0x2040c0;
            return n;
        };
        run_command("import -window " + id + " " + after, &status);
        const int picture = picture_in(after);
        if (const char *keep = std::getenv("LAYOUT_SHOTS"))
            run_command("cp " + after + " " + std::string(keep) + ".ole.png");
        // The box runs from 12 pixels in (an eighth of an inch) for the picture's 96 by 48.
        const int x0 = LAY_PALETTE_WIDTH + 8, x1 = LAY_PALETTE_WIDTH + 112;
        EXPECT_GT(dark_in(after, x0, 0, x1, 64), dark_in(before, x0, 0, x1, 64) + 100) << "the object's box";
        EXPECT_EQ(picture, 80 * 32) << "the picture fills the box";
    }
    kill(pid_t(std::atoi(xclip.c_str())), SIGTERM);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The palette's anchor tool: a click on the job total field's right edge and a double click on
// the department total's right edge draw an anchor between them; a double click on the anchor
// opens its dialog.
TEST(LayoutOnADisplay, TheAnchorToolDrawsAnAnchorBetweenTwoFields)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-anchor");
    const pid_t child = start_shell(dir.str());
    ASSERT_GE(child, 0);
    const std::string id = layout_window();
    EXPECT_FALSE(id.empty()) << "the layout window did not appear";
    if (!id.empty()) {
        int status = 0;
        const std::string before = dir.str() + "/before.png";
        run_command("import -window " + id + " " + before, &status);
        // Between the two fields, along their right edges (x 579, y 185 to 198), nothing is drawn.
        const int empty = dark_in(before, 576, 185, 583, 199);
        int32_t cells = 0;
        const lay_palette_cell *palette = lay_palette_cells(&cells);
        int index = 0;
        for (int32_t i = 0; i < cells; ++i)
            if (palette[i].mode == LAY_MODE_ANCHOR)
                index = i;
        const std::string tool_y = std::to_string(index * LAY_PALETTE_CELL + LAY_PALETTE_CELL / 2);
        act(id, {"mousemove --window " + id + " 16 " + tool_y + " click 1", "mousemove --window " + id + " 578 173 click 1",
                 "mousemove --window " + id + " 578 221", "click 1 click --repeat 2 --delay 80 1"});
        const std::string drawn = dir.str() + "/anchored.png";
        run_command("import -window " + id + " " + drawn, &status);
        if (const char *keep = std::getenv("LAYOUT_SHOTS"))
            run_command("cp " + drawn + " " + std::string(keep) + ".anchor.png");
        EXPECT_GT(dark_in(drawn, 576, 185, 583, 199), empty + 8) << "the anchor's line";
        // A double click on the anchor opens its dialog.
        run_command("xdotool mousemove --window " + id + " 578 192 click --repeat 2 --delay 80 1");
        const std::string dialog = run_command("timeout 60 xdotool search --sync --onlyvisible --name "
                                               "'Anchor' 2>/dev/null | head -1 | tr -d '\\n'");
        EXPECT_FALSE(dialog.empty()) << "the anchor dialog did not appear";
        if (!dialog.empty()) {
            EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(dialog))));
            const std::string shown = dir.str() + "/anchor-dialog.png";
            run_command("import -window " + dialog + " " + shown, &status);
            if (const char *keep = std::getenv("LAYOUT_SHOTS"))
                run_command("cp " + shown + " " + std::string(keep) + ".anchor-dialog.png");
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The palette's default-layout tool dragged across the body opens the dialog; OK with the
// tabular style lays the sales report's group out, and the layout window shows it.
TEST(LayoutOnADisplay, TheAreaToolOpensTheDefaultLayoutDialogAndOkLaysTheReportOut)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-area");
    const pid_t child = start_shell(dir.str(), "sales");
    ASSERT_GE(child, 0);
    const std::string id = layout_window();
    EXPECT_FALSE(id.empty()) << "the layout window did not appear";
    if (!id.empty()) {
        int status = 0;
        const std::string empty = dir.str() + "/empty.png";
        run_command("import -window " + id + " " + empty, &status);
        const int before = dark_in(empty, LAY_PALETTE_WIDTH + 2, 0, 800, 560);
        // The palette's last cell is the default-layout tool.
        int32_t cells = 0;
        lay_palette_cells(&cells);
        const int tool_y = (cells - 1) * LAY_PALETTE_CELL + LAY_PALETTE_CELL / 2;
        act(id, {"mousemove --window " + id + " 16 " + std::to_string(tool_y) + " click 1",
                 "mousemove --window " + id + " 60 30 mousedown 1", "mousemove --window " + id + " 300 200",
                 "mousemove --window " + id + " 700 500", "mouseup 1"});
        const std::string dialog = run_command("timeout 60 xdotool search --sync --onlyvisible --name "
                                               "'Default Layout' 2>/dev/null | head -1 | tr -d '\\n'");
        EXPECT_FALSE(dialog.empty()) << "the default-layout dialog did not appear";
        if (!dialog.empty()) {
            EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(dialog))));
            const std::string shown = dir.str() + "/dialog.png";
            run_command("import -window " + dialog + " " + shown, &status);
            if (const char *keep = std::getenv("LAYOUT_SHOTS"))
                run_command("cp " + shown + " " + std::string(keep) + ".dialog.png");
            // The column rows show the three columns' names in the included (dark) colours.
            EXPECT_GT(dark_in(shown, 170, 190, 280, 280), 1000);
            act(id, {"mousemove --window " + dialog + " 440 404 click 1"});
            const std::string laid = dir.str() + "/laid.png";
            run_command("import -window " + id + " " + laid, &status);
            if (const char *keep = std::getenv("LAYOUT_SHOTS"))
                run_command("cp " + laid + " " + std::string(keep) + ".laid.png");
            EXPECT_GT(dark_in(laid, LAY_PALETTE_WIDTH + 2, 0, 800, 560), before + 300)
                << "the frames, labels and fields are drawn";
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}


// The layout's rulers and page lines on the display: a timer of the shell chooses View > Rulers
// and View > Page Lines as the layout's bar does (the window's menu command), and once the
// window's raster has stayed the same a moment writes it beside the ruler width and where the
// pay field is drawn; the server's picture of the window is that raster pixel for pixel (below
// the window's bar, when it has one). A click with the mouse on the pay field, now a ruler width
// further right and down, selects it: the timer writes what is selected.
namespace rulers_capture {
std::string folder;
int step = 0, same = 0;
std::string last;

lay_editor *editor()
{
    shell_document_record *current = g_rc && g_rc->ui_shell ? g_rc->ui_shell->current : nullptr;
    return current ? static_cast<lay_editor *>(current->editor_words[1]) : nullptr;
}

void choose(lay_editor *e, uint16_t item)
{
    ui_event menu{};
    menu.word[0] = 8205;
    menu.word[1] = reinterpret_cast<uintptr_t>(e->window);
    menu.word[2] = item;
    menu.word[3] = 1;
    lay_editor_window_handler(static_cast<ut_context *>(g_rc->store_context), &menu, e->document);
}

intptr_t tick(win_window *, uint32_t, uintptr_t, uint32_t)
{
    lay_editor *e = editor();
    if (!e || !e->window || !e->pane)
        return 0;
    ut_context *tk = static_cast<ut_context *>(g_rc->store_context);
    if (step == 0) {
        step = 1;
        choose(e, 28695);
        choose(e, 28717);
        return 0;
    }
    if (step == 1) {
        win_window *system = static_cast<win_window *>(ui0mgvh(tk, e->view));
        win_dc *raster = system ? win_window_raster(system) : nullptr;
        if (!raster)
            return 0;
        win_display_flush();
        if (win_dc_write_png(raster, (folder + "/raster-next.png").c_str()) != 0)
            return 0;
        std::ifstream in(folder + "/raster-next.png");
        std::stringstream now;
        now << in.rdbuf();
        same = now.str() == last ? same + 1 : 0;
        last = now.str();
        if (same < 5)
            return 0;
        std::rename((folder + "/raster-next.png").c_str(), (folder + "/raster.png").c_str());
        vg_object *pay = nullptr;
        auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; body && i < body->count && !pay; ++i)
            if (defhandle *d = lay_definition_of(e, body->members[i]))
                if (auto *h = static_cast<defobj_header *>(defmem_lock(g_rc, d))) {
                    if (h->kind == DEFK_FIELD && defmem_text(g_rc, h->name) == "F_JOB_PAY")
                        pay = body->members[i];
                    defmem_unlock(g_rc, d);
                }
        if (!pay)
            return 0;
        const vg_rect &b = pay->geometric;
        std::ofstream(folder + "/place.txt")
            << e->pane->ruler_width << " " << b.x * 96 / 8192 << " " << b.y * 96 / 8192 << " " << b.width * 96 / 8192
            << " " << b.height * 96 / 8192 << "\n";
        step = 2;
        return 0;
    }
    std::string selected;
    auto *body = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    for (int32_t i = 0; body && i < body->count; ++i)
        if (body->members[i]->flags & VG_FLAG_SELECTED)
            if (defhandle *d = lay_definition_of(e, body->members[i]))
                if (auto *h = static_cast<defobj_header *>(defmem_lock(g_rc, d))) {
                    selected += defmem_text(g_rc, h->name) + " ";
                    defmem_unlock(g_rc, d);
                }
    std::ofstream(folder + "/selected.txt.next") << selected << "\n";
    std::rename((folder + "/selected.txt.next").c_str(), (folder + "/selected.txt").c_str());
    return 0;
}
}  // namespace rulers_capture

void start_rulers_capture()
{
    char here[4096];
    rulers_capture::folder = getcwd(here, sizeof here) ? here : ".";
    win_set_thread_timer(200, rulers_capture::tick);
}

// The test program started again by start_shell is the shell's process alone.
const FreshProcessRole kShellRole(kShellChild, run_shell);

TEST(LayoutOnADisplay, RulersAndPageLinesShowAsTheLayoutDrawsThemAndAClickUnderThemSelects)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-rulers");
    const pid_t child = start_shell(dir.str(), "rulers");
    ASSERT_GE(child, 0);
    const std::string id = layout_window();
    EXPECT_FALSE(id.empty()) << "the layout window did not appear";
    std::ifstream place;
    for (int i = 0; i < 100 && !id.empty(); ++i) {
        place.open(dir.str() + "/place.txt");
        if (place)
            break;
        usleep(200000);
    }
    int rw = 0, x = 0, y = 0, w = 0, h = 0;
    place >> rw >> x >> y >> w >> h;
    if (!id.empty() && rw > 0) {
        const std::string raster = dir.str() + "/raster.png", shot = dir.str() + "/shot.png";
        run_command("import -window " + id + " png:" + shot);
        if (const char *keep = std::getenv("LAYOUT_SHOTS"))
            run_command("cp " + raster + " " + std::string(keep) + ".rulers-raster.png && cp " + shot + " " +
                        std::string(keep) + ".rulers-shot.png");
        int raster_w = 0, raster_h = 0, shot_w = 0, shot_h = 0;
        std::istringstream(run_command("identify -format '%w %h' " + raster)) >> raster_w >> raster_h;
        std::istringstream(run_command("identify -format '%w %h' " + shot)) >> shot_w >> shot_h;
        ASSERT_EQ(shot_w, raster_w);
        ASSERT_GE(shot_h, raster_h);
        const int bar = shot_h - raster_h;
        run_command("convert " + shot + " -crop " + std::to_string(raster_w) + "x" + std::to_string(raster_h) + "+0+" +
                    std::to_string(bar) + " +repage " + dir.str() + "/client.png");
        EXPECT_EQ(run_command("compare -metric AE " + raster + " " + dir.str() + "/client.png null: 2>&1"), "0");
        // The horizontal ruler's inch ticks: a dark column down most of its depth at each inch.
        const int left = LAY_PALETTE_WIDTH + rw;
        for (int inch = 1; inch <= 4; ++inch)
            EXPECT_GE(dark_in(raster, left + 96 * inch, 6, left + 96 * inch + 1, rw - 2), rw - 8) << "inch " << inch;
        run_command("xdotool mousemove --window " + id + " " + std::to_string(left + x + w / 8) + " " +
                    std::to_string(bar + rw + y + h / 2) + " click 1");
        std::string selected;
        for (int i = 0; i < 50; ++i) {
            usleep(200000);
            std::ifstream in(dir.str() + "/selected.txt");
            std::getline(in, selected);
            if (selected.find("F_JOB_PAY") != std::string::npos)
                break;
        }
        EXPECT_EQ(selected, "F_JOB_PAY ") << "the click under the rulers";
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
