// A menu module's menus on a private X server, as a person uses them: below the pull-down bar
// the window shows the headless raster, the bar and the open pull-down are the reviewed
// pictures, and Query opened with the pointer, Down, Down and Return typed by xdotool choose
// the entry that runs the engine's query command; the full-screen style shows the numbered
// list its raster holds, and "2" typed at the prompt with Return chooses the second entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "forms/menu_module_writer.h"
#include "forms/test_host.h"
#include "im.h"
#include "kolvane.h"
#include "run_command.h"
#include "sif.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

struct program {
    pimgc menu = nullptr;
    std::vector<int32_t> engine_commands;
    int returns_heard = 0;  // Return keys the window system heard as its own
};

int on_event(ut_context *, ui_event *event, void *user)
{
    auto *p = static_cast<program *>(user);
    const uint32_t code = uint32_t(event->word[0]);
    if ((code == 7 || code == 0x200D) && p->menu) imad_dispatch_code(p->menu, int32_t(event->word[2]));
    if (code == UIEV_WS_KEY && event->word[2] == 13) ++p->returns_heard;
    return 0;
}

int32_t engine_command(void *data, int32_t code)
{
    static_cast<program *>(data)->engine_commands.push_back(code);
    return 0;
}

// A shell step that waits until the program has dealt with what was sent to the window before.
std::string idle(const std::string &window)
{
    return std::string(" '") + QUENDAL_WAIT_IDLE + "' " + window + " 20; ";
}

// A person's shell steps on another thread while this one runs the window system's loop as the
// program would, without blocking, until the steps have ended and `done` holds (or `seconds`
// went by). The steps' waits for the program (wait-idle) are answered from that loop.
template <typename F> void while_running(ut_context *tk, const std::string &steps, F done, int seconds = 20)
{
    std::atomic<bool> ended{false};
    std::thread person([&] {
        run_command(steps);
        ended = true;
    });
    int quit = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while ((!ended || !done()) && std::chrono::steady_clock::now() < until) {
        uiwsrnb(tk, &quit);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    person.join();
}

// Runs the loop until the program has drawn its windows and dealt with everything so far.
void settle(ut_context *tk, const std::string &window)
{
    while_running(tk, idle(window), [] { return true; });
}

menu_entry_desc entry(const char *name, const char *label, const char *command, int32_t kind, const char *submenu = "")
{
    menu_entry_desc e;
    e.name = name;
    e.label = label;
    e.command = command;
    e.command_kind = kind;
    e.submenu = submenu;
    return e;
}

// The forms contexts and a toolkit with its window system on the test display, its events
// going to the program; the menu context and the toolkit go when the test ends, however it ends.
class MenuOnADisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(f.ready());
        tk = utcnc();
        ASSERT_NE(tk, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ui_ws_attrs ws{};
        ws.mask = 0x1;
        ws.callback = on_event;
        ws.user_data = &p;
        ASSERT_EQ(uiwsst(tk, &ws), 0);
    }
    void TearDown() override
    {
        if (p.menu)
            imad_destroy_context(p.menu, 1);
        if (!tk)
            return;
        uiwssh(tk);
        uiapsh(tk);
        utcnd(tk);
    }
    forms_contexts f;
    forms_scratch scratch;
    program p;
    ut_context *tk = nullptr;
};

TEST_F(MenuOnADisplay, PullDownBarShowsAndItsSecondQueryEntryRunsTheQuery)
{
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(tk, &root), 0);

    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    bar.entries = {entry("QUERY", "Query", "", 6, "QUERYM"), entry("STOCK", "Stock", "", 6, "STOCKM")};
    bar.entries[0].access_key = 'Q';
    bar.entries[1].access_key = 'S';
    menu_desc query;
    query.name = "QUERYM";
    // The second Query entry runs the engine's Execute_query (1012).
    query.entries = {entry("COUNT", "Count", "1013", 1), entry("RUN", "Run query", "1012", 1)};
    menu_desc stock;
    stock.name = "STOCKM";
    stock.entries = {entry("LIST", "List", "1012", 1)};
    s.menus = {bar, query, stock};
    const std::string path = scratch.path("orders.mmx");
    menu_module(s).write(path, SIF_MENU);

    p.menu = imad_create_context(nullptr, f.common, 0);
    ASSERT_NE(p.menu, nullptr);
    p.menu->host.data = &p;
    p.menu->host.engine_command = engine_command;
    p.menu->imgc_flg |= IMGC_PULLDOWN;
    ASSERT_EQ(imlc_open_module(p.menu, path.c_str(), nullptr), 0);
    ASSERT_EQ(imad_build_menus(p.menu), 1);
    ASSERT_EQ(imad_enter_menu(p.menu, p.menu->imgc_tmu), 1);
    ASSERT_EQ(imad_attach_menu_bar(p.menu, tk, nullptr), 0);

    ui_window_attrs title{};
    title.mask = 0x200;
    char name[] = "Orders Menu";
    title.title.text = name;
    title.title.length = -1;
    ASSERT_EQ(uiwns(tk, root, &title), 0);
    ASSERT_EQ(uiwnsh(tk, root), 0);
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Orders Menu$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    settle(tk, id);

    TemporaryFolder folder("fmenu-display");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png"),
                      bar_strip = folder.file("bar.png"), open = folder.file("open.png"),
                      pull_down = folder.file("pulldown.png");
    auto *system = static_cast<win_window *>(ui0mgwh(tk, root));
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    // Below the bar the window shows what the headless raster holds; the bar is the reviewed one.
    const std::string size = run_command("identify -format '%wx%h' " + raster);
    const int bar_height = std::stoi(run_command("identify -format '%h' " + shot)) - std::stoi(size.substr(size.find('x') + 1));
    ASSERT_GT(bar_height, 0);
    EXPECT_EQ(run_command("convert " + shot + " -crop " + size + "+0+" + std::to_string(bar_height) +
                          " +repage png:- | compare -metric AE " + raster + " - null: 2>&1"), "0");
    run_command("convert " + shot + " -crop 320x" + std::to_string(bar_height) + "+0+0 +repage " + bar_strip);
    EXPECT_EQ(run_command("compare -metric AE " + bar_strip + " " + std::string(REFERENCES) + "/orders_bar.png null: 2>&1"), "0");

    // A person opens Query with the pointer, steps down to its second entry and chooses it.
    const std::string origin = run_command("xdotool getwindowgeometry --shell " + id +
                                           " | sed -n 's/^[XY]=//p' | tr '\\n' '+' | sed 's/+$//'");
    while_running(tk,
                  "xdotool mousemove --window " + id + " 25 10 click 1;" + idle(id) + "import -window root " + open +
                      "; xdotool key Down;" + idle(id) + "xdotool key Down;" + idle(id) + "xdotool key Return",
                  [&] { return !p.engine_commands.empty(); });
    EXPECT_EQ(p.engine_commands, std::vector<int32_t>{1012});
    run_command("convert " + open + " -crop 160x80+" + origin + " +repage " + pull_down);
    EXPECT_EQ(run_command("compare -metric AE " + pull_down + " " + std::string(REFERENCES) + "/orders_pulldown.png null: 2>&1"), "0");

}

}  // namespace

namespace {

TEST_F(MenuOnADisplay, FullScreenListTakesTheTypedNumber)
{

    menu_module_desc s;
    menu_desc stock;
    stock.name = "STOCK";
    stock.entries = {entry("ONE", "Count stock", "1013", 1), entry("TWO", "Query stock", "1012", 1),
                     entry("THREE", "Leave", "1002", 1)};
    s.menus = {stock};
    const std::string path = scratch.path("stock.mmx");
    menu_module(s).write(path, SIF_MENU);
    p.menu = imad_create_context(nullptr, f.common, 0);
    ASSERT_NE(p.menu, nullptr);
    p.menu->host.data = &p;
    p.menu->host.engine_command = engine_command;
    p.menu->imgc_flg |= IMGC_FULLSCREEN;
    p.menu->toolkit = tk;
    ASSERT_EQ(imlc_open_module(p.menu, path.c_str(), nullptr), 0);
    ASSERT_EQ(imad_build_menus(p.menu), 1);
    ASSERT_EQ(imad_enter_menu(p.menu, p.menu->imgc_tmu), 1);
    ASSERT_NE(p.menu->imgc_win, nullptr);
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^STOCK$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    settle(tk, id);
    // The numbered list as the window shows it is the headless raster of the window.
    TemporaryFolder folder("fmenu-fullscreen");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgwh(tk, p.menu->imgc_win))),
                               raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    while_running(tk,
                  "xdotool windowactivate --sync " + id + " 2>/dev/null;" + idle(id) +
                      "xdotool key BackSpace; xdotool type 2;" + idle(id) + "xdotool key Return",
                  [&] { return !p.engine_commands.empty(); });
    EXPECT_EQ(p.engine_commands, std::vector<int32_t>{1012});
    // The menu took the Return: the program beside it (a form's engine) does not hear it too.
    EXPECT_EQ(p.returns_heard, 0);
}

}  // namespace

namespace {

// APLPARM's dialog as a person fills it in: the window shows its headless raster, the typed
// account and (hidden) pass code go into the parameters when Return accepts, the account as
// typed and the code in upper case, as the parameters' case flags say.
TEST_F(MenuOnADisplay, ParameterDialogTakesWhatIsTyped)
{
    menu_module_desc s;
    menu_desc stock;
    stock.name = "STOCK";
    stock.entries = {entry("ONE", "Count stock", "1013", 1)};
    s.menus = {stock};
    s.params.push_back({"AA", "Account:", "", "", "YNNYN", 10});  // kept as typed
    s.params.push_back({"PC", "Pass code:", "", "", "NNNNN", 8});
    const std::string path = scratch.path("stock.mmx");
    menu_module(s).write(path, SIF_MENU);
    p.menu = imad_create_context(nullptr, f.common, 0);
    ASSERT_NE(p.menu, nullptr);
    p.menu->host.data = &p;
    p.menu->host.engine_command = engine_command;
    p.menu->imgc_flg |= IMGC_PULLDOWN;
    p.menu->toolkit = tk;
    ASSERT_EQ(imlc_open_module(p.menu, path.c_str(), nullptr), 0);
    ASSERT_EQ(imad_build_menus(p.menu), 1);
    ASSERT_EQ(imad_enter_menu(p.menu, p.menu->imgc_tmu), 1);
    ASSERT_EQ(imad_parse_macro_text(p.menu, "APLPARM;"), 1);
    ASSERT_EQ(imlc_run_command(p.menu), 1);
    ASSERT_EQ(p.menu->imgc_vst, 2);
    const std::string id = run_command(
        "timeout 20 xdotool search --sync --onlyvisible --name '^Menu Parameters$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no dialog appeared";
    settle(tk, id);
    TemporaryFolder folder("fmenu-dialog");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *window = static_cast<ui_window *>(p.menu->imgc_vw2);
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgwh(tk, window))), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    if (const char *keep = std::getenv("FMENU_KEEP_SHOT")) run_command("cp " + shot + " " + keep);
    while_running(tk,
                  "xdotool windowactivate --sync " + id + " 2>/dev/null;" + idle(id) +
                      "xdotool type north; xdotool key Tab; xdotool type s3cret;" + idle(id) + "xdotool key Return",
                  [&] { return p.menu->imgc_vst == 0; });
    EXPECT_EQ(p.menu->imgc_vst, 0);
    impr *account = imsc_find_param_record(p.menu, "AA"), *code = imsc_find_param_record(p.menu, "PC");
    ASSERT_NE(account, nullptr);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(account->value, "north");
    EXPECT_STREQ(code->value, "S3CRET");  // upper case, as ASSIGN would store it
    EXPECT_EQ(p.menu->imgc_state, 3);
}

}  // namespace

namespace {

// HELP on a chosen entry opens its help window over the menu, titled with the entry's label
// and holding its help text; Return closes it.
TEST_F(MenuOnADisplay, HelpWindowShowsTheEntrysHelp)
{
    menu_module_desc s;
    menu_desc stock;
    stock.name = "STOCK";
    stock.entries = {entry("ONE", "Count stock", "1013", 1), entry("TWO", "Query stock", "1012", 1)};
    stock.entries[1].help = "Shows the stock of the chosen warehouse.";
    s.menus = {stock};
    const std::string path = scratch.path("stock.mmx");
    menu_module(s).write(path, SIF_MENU);
    p.menu = imad_create_context(nullptr, f.common, 0);
    ASSERT_NE(p.menu, nullptr);
    p.menu->host.data = &p;
    p.menu->host.engine_command = engine_command;
    p.menu->imgc_flg |= IMGC_PULLDOWN;
    p.menu->toolkit = tk;
    ASSERT_EQ(imlc_open_module(p.menu, path.c_str(), nullptr), 0);
    ASSERT_EQ(imad_build_menus(p.menu), 1);
    ASSERT_EQ(imad_enter_menu(p.menu, p.menu->imgc_tmu), 1);
    std::snprintf(p.menu->imgc_so, sizeof p.menu->imgc_so, "%s", "1");
    ASSERT_EQ(imad_parse_macro_text(p.menu, "HELP;"), 1);
    EXPECT_EQ(imlc_run_command(p.menu), 0);  // the first entry has no help
    std::snprintf(p.menu->imgc_so, sizeof p.menu->imgc_so, "%s", "STOCK-2");
    std::string shown;
    std::thread person([&shown] {
        const std::string id = run_command(
            "timeout 20 xdotool search --sync --onlyvisible --name '^Query stock$' | head -1 | tr -d '\\n'");
        if (id.empty()) return;
        shown = id;
        run_command(idle(id));
        if (const char *keep = std::getenv("FMENU_KEEP_HELP")) run_command("import -window " + id + " " + keep);
        run_command("xdotool windowactivate --sync " + id + " 2>/dev/null;" + idle(id) + "xdotool key Return");
    });
    ASSERT_EQ(imad_parse_macro_text(p.menu, "HELP;"), 1);
    EXPECT_EQ(imlc_run_command(p.menu), 1);  // runs until the window is closed
    person.join();
    EXPECT_FALSE(shown.empty()) << "no help window appeared";
    EXPECT_EQ(p.menu->imgc_vst, 0);
    EXPECT_EQ(p.menu->help_window, nullptr);
}

}  // namespace

namespace {

// SHOWBGM opens the background-menu window with its numbered entries; Return closes it.
TEST_F(MenuOnADisplay, BackgroundMenuWindowShowsItsEntries)
{
    menu_module_desc s;
    menu_desc stock, bgm;
    stock.name = "STOCK";
    stock.entries = {entry("ONE", "Count stock", "1013", 1)};
    bgm.name = "BGM";
    bgm.entries = {entry("B1", "Print the day's orders", "1013", 1), entry("B2", "Call the warehouse", "1012", 1)};
    s.menus = {stock, bgm};
    const std::string path = scratch.path("stock.mmx");
    menu_module(s).write(path, SIF_MENU);
    p.menu = imad_create_context(nullptr, f.common, 0);
    ASSERT_NE(p.menu, nullptr);
    p.menu->imgc_flg |= IMGC_PULLDOWN | IMGC_BGM;
    p.menu->toolkit = tk;
    ASSERT_EQ(imlc_open_module(p.menu, path.c_str(), nullptr), 0);
    ASSERT_EQ(imad_build_menus(p.menu), 1);
    p.menu->imgc_bgm = imad_find_menu_by_name(p.menu, nullptr, "BGM", 0);
    std::string shown;
    std::thread person([&shown] {
        const std::string id = run_command(
            "timeout 20 xdotool search --sync --onlyvisible --name '^Background Menu$' | head -1 | tr -d '\\n'");
        if (id.empty()) return;
        shown = id;
        run_command(idle(id));
        if (const char *keep = std::getenv("FMENU_KEEP_BGM")) run_command("import -window " + id + " " + keep);
        run_command("xdotool windowactivate --sync " + id + " 2>/dev/null;" + idle(id) + "xdotool key Return");
    });
    EXPECT_EQ(imlc_show_background_menu(p.menu), 1);
    person.join();
    EXPECT_FALSE(shown.empty()) << "no background-menu window appeared";
    EXPECT_EQ(p.menu->imgc_vst, 0);
}

}  // namespace

namespace {

// The bar opened from the keyboard: Alt and the Query entry's access key open its pull-down,
// Down steps onto its first entry and Return chooses it: the engine's query runs.
TEST_F(MenuOnADisplay, AltAndTheAccessKeyOpenTheBarsPullDown)
{
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(tk, &root), 0);
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    bar.entries = {entry("QUERY", "Query", "", 6, "QUERYM"), entry("STOCK", "Stock", "", 6, "STOCKM")};
    bar.entries[0].access_key = 'Q';
    bar.entries[1].access_key = 'S';
    menu_desc query;
    query.name = "QUERYM";
    // Its first entry runs the engine's Execute_query (1012).
    query.entries = {entry("RUN", "Run query", "1012", 1), entry("COUNT", "Count", "1013", 1)};
    menu_desc stock;
    stock.name = "STOCKM";
    stock.entries = {entry("LIST", "List", "1011", 1)};
    s.menus = {bar, query, stock};
    const std::string path = scratch.path("keys.mmx");
    menu_module(s).write(path, SIF_MENU);
    p.menu = imad_create_context(nullptr, f.common, 0);
    ASSERT_NE(p.menu, nullptr);
    p.menu->host.data = &p;
    p.menu->host.engine_command = engine_command;
    p.menu->imgc_flg |= IMGC_PULLDOWN;
    ASSERT_EQ(imlc_open_module(p.menu, path.c_str(), nullptr), 0);
    ASSERT_EQ(imad_build_menus(p.menu), 1);
    ASSERT_EQ(imad_enter_menu(p.menu, p.menu->imgc_tmu), 1);
    ASSERT_EQ(imad_attach_menu_bar(p.menu, tk, nullptr), 0);
    ui_window_attrs title{};
    title.mask = 0x200;
    char name[] = "Keyed Menu";
    title.title.text = name;
    title.title.length = -1;
    ASSERT_EQ(uiwns(tk, root, &title), 0);
    ASSERT_EQ(uiwnsh(tk, root), 0);
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Keyed Menu$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    settle(tk, id);
    while_running(tk,
                  "xdotool windowactivate --sync " + id + " 2>/dev/null;" + idle(id) + "xdotool key alt+q;" +
                      idle(id) + "xdotool key Down;" + idle(id) + "xdotool key Return",
                  [&] { return !p.engine_commands.empty(); });
    EXPECT_EQ(p.engine_commands, std::vector<int32_t>{1012});
    // The menu took the Return: the program beside it (a form's engine) does not hear it too.
    EXPECT_EQ(p.returns_heard, 0);
}

}  // namespace
