// The installer application on a real X display (a private Xvfb of 1024 x 768 x 24), run by the
// setup program as a person runs it: the main window fills the screen above a task bar whose top
// is 740, the site's usrwsus.bmp in the working directory wins over the shipped wshus.wmf and is
// on the screen at the top left (import -window root against convert of the bitmap, compare
// -metric AE) with light grey beside it, Alt+F4 leaves the window, and xdotool's clicks select a
// product, press Install, which installs it, and leave through Exit. The screenshots stay in the
// build folder.
#include "mervolt_internal.h"
#include "temporary_folder.h"
#include "run_command.h"
#include "win_dialog_manager.h"
#include "window_manager.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void write(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string window_named(const std::string &name)
{
    std::string out = run_command("timeout 20 xdotool search --sync --onlyvisible --name '^" + name + "$' 2>/dev/null");
    return out.substr(0, out.find('\n'));
}

// x, y, width, height of a window on the screen.
std::vector<int> geometry(const std::string &window)
{
    std::string out = run_command("xdotool getwindowgeometry --shell " + window);
    std::vector<int> values;
    for (const char *key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        size_t at = out.find(key);
        values.push_back(at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(key)));
    }
    return values;
}

bool wait_for(const std::function<bool()> &done, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

TEST(OnTheDisplay, TheInstallerFillsTheScreenShowsTheSitesPictureAndInstallsWhatIsClicked)
{
    TestDisplay display = start_test_display(24, 0, 1024, 768);
    ASSERT_EQ(display.error, "") << "Xvfb is installed by scripts/setup";
    TemporaryFolder folder{"installer-app-display"};
    std::string installer = folder.file("installer"), dist = folder.file("dist"), prefix = folder.file("prefix");
    std::string shots = QUENDAL_SHOT_DIR;
    fs::create_directories(shots);
    fs::create_directories(prefix + "/quendal/zqninst");
    fs::create_directories(folder.file("registry"));
    fs::create_directories(installer);
    fs::copy_file(MERVOLT_SETUP, installer + "/mervolt_setup", fs::copy_options::overwrite_existing);
    write(installer + "/win32.stp", "{\n}\n");
    chmod((installer + "/win32.stp").c_str(), 0644);
    // the site's picture beside the installer, and a shipped one in the home's installer folder
    ASSERT_EQ(run_command("convert -size 300x200 gradient:red-blue BMP3:" + installer + "/usrwsus.bmp && echo made"),
              "made\n");
    fs::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/installer/ui/dialogs/fuzz/metafile_corpus/placeable.wmf",
                  prefix + "/quendal/zqninst/wshus.wmf");
    write(dist + "/nt.prd",
          "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
          "5 five root \"p5\" \"1.0\" \"Five\" \"p5\" 4120 true false false \"The fifth\" \"\"\n");
    write(dist + "/p5/bin/p5.dll", std::string(3000, 'x'));
    write(dist + "/p5/p5.vrf", "{ return(1000); }");
    write(dist + "/p5/p5.ins", "{\n  copy(binaries);\n  register(current_product);\n}\n");
    write(dist + "/p5/p5.map",
          "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group Item Command\n\n"
          "binaries \"\" \"bin\\p5.dll\" \"%QUENDAL_HOME%\\p5\\bin\\p5.dll\" 4000 false false false 1 1 0 \"\" \"\" \"\"\n\n");

    std::string out = folder.file("run.out");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", display.name.c_str(), 1);
        setenv("WIN_DISPLAY", "x11", 1);
        setenv("WIN_TASKBAR", "0,740,1024,768", 1);
        setenv("QUENDAL_REGISTRY_DIR", folder.file("registry").c_str(), 1);
        setenv("QUENDAL_MACHINE", "display", 1);
        setenv("QUENDAL_PROGRAM_GROUPS", folder.file("groups").c_str(), 1);
        setenv("QUENDAL_DRIVE_C", prefix.c_str(), 1);
        setenv("QUENDAL_HOME", "C:\\quendal", 1);
        setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
        setenv("QUENDAL_SYSTEM_VERSION", "nt 4.0", 1);
        setenv("QUENDAL_INSTALLER_RESOURCES", MERVOLT_RESOURCES, 1);
        if (!freopen(out.c_str(), "w", stdout))
            _exit(3);
        std::string program = installer + "/mervolt_setup";
        execl(program.c_str(), program.c_str(), "/prd", dist.c_str(), static_cast<char *>(nullptr));
        _exit(4);
    }
    auto finished = [&](int *status) { return waitpid(child, status, WNOHANG) == child; };
    setenv("DISPLAY", display.name.c_str(), 1);

    std::string listing;
    std::vector<std::string> windows;
    ASSERT_TRUE(wait_for([&] {
        listing = run_command("xdotool search --onlyvisible --name '^Quendal Installer$'");
        return std::count(listing.begin(), listing.end(), '\n') >= 2;
    }, 20)) << "the main window and the product dialog";
    windows.clear();
    for (size_t at = 0; at < listing.size();) {
        size_t end = listing.find('\n', at);
        windows.push_back(listing.substr(at, end - at));
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    // the main window is the one as wide as the screen
    std::string main = windows[0], product = windows[1];
    if (geometry(product)[2] == 1024)
        std::swap(main, product);
    std::vector<int> m = geometry(main);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[2], 1024) << "the main window fills the screen";
    EXPECT_GE(m[3], 740);
    const auto main_window = uint32_t(std::stoul(main));
    EXPECT_TRUE(wait_until_idle(main_window)) << "the installer has drawn its windows";
    std::string shot = shots + "/installer.png";
    run_command("import -window root png:" + shot);
    // the part of the picture the product dialog, centred on the screen, leaves uncovered
    EXPECT_EQ(run_command("convert " + shot + " -crop 190x150+0+0 +repage png:" + shots + "/picture.png && convert " +
                          installer + "/usrwsus.bmp -crop 190x150+0+0 +repage png:" + shots + "/expected.png && compare "
                          "-metric AE " + shots + "/picture.png " + shots + "/expected.png null: 2>&1"),
              "0")
        << "the site's bitmap at the top left";
    EXPECT_EQ(run_command("convert " + shot + " -format '%[pixel:p{600,50}] %[pixel:p{50,600}]' info:"),
              "srgb(192,192,192) srgb(192,192,192)")
        << "light grey beside and below it";

    run_command("xdotool windowactivate --sync " + main + " key alt+F4 2>/dev/null");
    EXPECT_TRUE(wait_until_idle(main_window));
    EXPECT_EQ(geometry(main)[2], 1024) << "Alt+F4 leaves the window";
    run_command("xdotool mousemove --sync --window " + main + " 600 5 click --repeat 2 --delay 80 1");
    EXPECT_TRUE(wait_until_idle(main_window));
    EXPECT_EQ(geometry(main), m) << "a double click at the top leaves it as it is";

    // Five is the first line of the left list; its template places the list at 8,30 and Install
    // at 170,70 (80 x 14) in dialog units of Arial 8.
    int unit_x = 0, unit_y = 0;
    win_dialog_base_units("Arial", 8, &unit_x, &unit_y);
    // Each click dealt with before the next; a click that closes its window ends the wait at once.
    auto click = [&](const std::string &window, int x, int y) {
        run_command("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1");
        wait_until_idle(uint32_t(std::stoul(window)));
    };
    click(product, 8 * unit_x / 4 + 10, 30 * unit_y / 8 + 5);
    click(product, (170 + 40) * unit_x / 4, (70 + 7) * unit_y / 8);
    EXPECT_TRUE(wait_for([&] { return fs::exists(prefix + "/quendal/p5/bin/p5.dll"); }, 20)) << "Install installed it";

    // leave: Exit, then the leaving question's Exit button at 50,34 of its template
    std::string again;
    ASSERT_TRUE(wait_for([&] {
        listing = run_command("xdotool search --onlyvisible --name '^Quendal Installer$'");
        return std::count(listing.begin(), listing.end(), '\n') >= 2;
    }, 20)) << "a new product dialog";
    for (size_t at = 0; at < listing.size();) {
        size_t end = listing.find('\n', at);
        std::string one = listing.substr(at, end - at);
        if (geometry(one)[2] != 1024)
            again = one;
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    run_command("import -window root png:" + shots + "/installed.png");
    click(again, (352 + 30) * unit_x / 4, (238 + 7) * unit_y / 8);
    std::string leave = window_named("Exit");
    ASSERT_NE(leave, "");
    click(leave, (50 + 30) * unit_x / 4, (34 + 7) * unit_y / 8);
    int status = -1;
    bool ended = wait_for([&] { return finished(&status); }, 20);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "Exit ends the run";
    EXPECT_EQ(run_command("cat " + out), "result 0\n");
    stop_test_display(display);
}

// In this process, on a display of its own: the installer minimised with a dialog open over it
// comes back with the dialog on top (the window system's state, xwininfo's map state and the
// root's stacking order).
TEST(OnTheDisplay, RestoreBringsTheMinimisedInstallerBackWithItsDialogOnTop)
{
    TestDisplay display = start_test_display(24, 0, 1024, 768);
    ASSERT_EQ(display.error, "");
    TemporaryFolder folder{"installer-app-restore"};
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
    setenv("QUENDAL_INSTALLER_RESOURCES", MERVOLT_RESOURCES, 1);
    EXPECT_EQ(yvRestoreInstaller(), 0) << "no installer yet";
    CInstallerApp &app = TheApp();
    ASSERT_TRUE(app.InitInstance());
    char language[8] = "us";
    ASSERT_EQ(app.LoadResourceLibrary(language), 0);
    win_display_flush();
    std::string main = window_named("Quendal Installer");
    ASSERT_NE(main, "");
    auto map_state = [](const std::string &id) {
        std::string info = run_command("xwininfo -id " + id);
        size_t at = info.find("Map State: ");
        return at == std::string::npos ? std::string() : info.substr(at + 11, info.find('\n', at) - at - 11);
    };
    win_show_as(app.main_window->window(), WIN_SW_SHOWMINIMIZED);
    CExitDialog leave;
    ASSERT_TRUE(leave.Create());
    win_activate(leave.window());
    win_display_flush();
    std::string exit = window_named("Exit");
    ASSERT_NE(exit, "");
    auto place_in = [](const std::string &stack, const std::string &id) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx ", std::strtoul(id.c_str(), nullptr, 10));
        return stack.find(hex);
    };
    // without a window manager the minimised window stays on the screen; the window system
    // keeps its state
    EXPECT_TRUE(win_is_minimised(app.main_window->window()));

    EXPECT_EQ(yvRestoreInstaller(), 1);
    win_display_flush();
    EXPECT_FALSE(win_is_minimised(app.main_window->window()));
    EXPECT_EQ(map_state(main), "IsViewable");
    EXPECT_EQ(map_state(exit), "IsViewable");
    // the root's children are listed from the top of the stack down
    std::string stack = run_command("xwininfo -root -children");
    EXPECT_LT(place_in(stack, exit), place_in(stack, main)) << stack;
    leave.DestroyWindow();
    delete app.main_window;
    app.main_window = nullptr;
    yvui::SetMainWindow(nullptr);
    stop_test_display(display);
}

} // namespace
