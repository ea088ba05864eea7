// The dialog library on a real X display (a private Xvfb of 1024 x 768 x 24): every dialog class
// shows on the screen exactly the raster it drew, and the raster the same dialog draws in a
// headless run of this program (import -window against both, compared with compare -metric AE;
// the screenshots and rasters are kept in the build folder), xdotool's clicks on
// Yes, No, Back, Cancel and OK end the runs with the codes the scripted runs give, typed text
// reaches the text and password entries, and the screen queries answer the server's screen.
#include "bexolm_dialogs.h"

#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_dialog_manager.h"
#include "window_manager.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kYes = 6, kNo = 7, kCancel = 2, kOK = 1, kBack = 1001;
constexpr uintptr_t kShotTimer = 77, kGiveUpTimer = 78;

// The headless twin: this program run again without a display, where every dialog of the tests
// writes the raster it draws headless and ends itself; the X run compares its screenshots with
// those rasters.
bool twin()
{
    const char *set = std::getenv("QUENDAL_HEADLESS_TWIN");
    return set && *set;
}

// The display of the whole process, made before its first window.
struct Screen {
    TestDisplay display;
    Screen()
    {
        if (twin())
            return;
        display = start_test_display(24, 0, 1024, 768);
        if (display.error.empty()) {
            setenv("DISPLAY", display.name.c_str(), 1);
            setenv("WIN_DISPLAY", "x11", 1);
        }
    }
    ~Screen() { stop_test_display(display); }
};

Screen &screen()
{
    static Screen s;
    return s;
}

// What the person at the screen needs from the dialog once it stands: where its buttons are,
// and that its raster is written.
struct Shared {
    std::mutex lock;
    std::vector<std::pair<int, yvui::Rect>> buttons;
    std::atomic<bool> raster_written{false};
    std::atomic<bool> given_up{false};
    std::string raster;

    // The raster comes from a timer of the dialog's loop, which a loaded machine runs late: the
    // picture and the clicks wait for it however long that takes, unless the dialog gave up.
    void wait_for_raster() const
    {
        while (!raster_written && !given_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

// A dialog that, once it stands still, writes its raster and tells the person at the screen.
template <class Base>
class Shown : public Base {
public:
    template <class... Arguments>
    explicit Shown(Shared &shared, Arguments... arguments) : Base(arguments...), shared_(shared)
    {
    }

protected:
    bool OnInitDialog() override
    {
        bool answer = Base::OnInitDialog();
        {
            std::lock_guard<std::mutex> hold(shared_.lock);
            shared_.buttons.clear();
            for (int id : {kYes, kNo, kCancel, kOK, kBack, 1000, 1003, 1005, 1010, 1011, 1018, 1019, 1020, 1026, 1027,
                           1045, 1046, 1052})
                if (win_window *item = this->GetDlgItem(id))
                    if (win_is_shown(item))
                        shared_.buttons.emplace_back(id, this->ItemRect(id));
        }
        win_set_timer(this->window(), kShotTimer, 400);
        // A run nobody at the screen ends (a window the person did not find) fails, not hangs.
        win_set_timer(this->window(), kGiveUpTimer, 30000);
        return answer;
    }
    bool OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override
    {
        if (message == WIN_TIMER && wparam == kShotTimer) {
            win_kill_timer(this->window(), kShotTimer);
            win_display_flush();
            win_dc_write_png(win_window_raster(this->window()), shared_.raster.c_str());
            shared_.raster_written = true;
            return true;
        }
        if (message == WIN_TIMER && wparam == kGiveUpTimer) {
            shared_.given_up = true;
            this->EndDialog(-2);
            return true;
        }
        return Base::OnMessage(message, wparam, lparam);
    }
    // Headless the run ends when its scripted clicks are played, before any timer: the raster
    // is the one the dialog shows just before the first click.
    bool OnCommand(int id, int notification) override
    {
        if (twin() && !shared_.raster_written && notification == WIN_BN_CLICKED) {
            win_dc_write_png(win_window_raster(this->window()), shared_.raster.c_str());
            shared_.raster_written = true;
        }
        return Base::OnCommand(id, notification);
    }

private:
    Shared &shared_;
};

// Pixels that differ between two pictures of one size, -1 when they cannot be compared.
long differing_pixels(const std::string &one, const std::string &other)
{
    std::string ae = run_command("compare -metric AE " + one + " " + other + " null: 2>&1");
    return ae.empty() || ae.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stol(ae);
}

class OnADisplay : public ::testing::Test {
protected:
    // The headless rasters first: the twin runs every test of this suite without a display.
    static void SetUpTestSuite()
    {
        if (twin())
            return;
        std::filesystem::create_directories(QUENDAL_SHOT_DIR);
        run_command("env QUENDAL_HEADLESS_TWIN=1 WIN_DISPLAY=headless DISPLAY= /proc/" + std::to_string(getpid()) +
                    "/exe --gtest_filter='OnADisplay.*' >/dev/null 2>&1");
    }

    void SetUp() override
    {
        if (!twin()) {
            ASSERT_EQ(screen().display.error, "");
        }
        setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_TEST_DIR, 1);
        ASSERT_EQ(LoadBexolmRes("us"), 0);
        shots = QUENDAL_SHOT_DIR;
        std::filesystem::create_directories(shots);
    }
    void TearDown() override { FreeBexolmRes(); }

    // The X window of the caption, waited for until it is shown.
    static std::string window_of(const std::string &caption)
    {
        std::string out = run_command("timeout 20 xdotool search --sync --onlyvisible --name '^" + caption + "$' 2>/dev/null");
        return out.substr(0, out.find('\n'));
    }

    // Runs the dialog while a person at the screen waits for it, takes its picture, then clicks
    // the button (0: none) and does what `then` says with the window's id. The run's end code;
    // `differing` gets how many pixels of the screenshot differ from the raster.
    // The file names of a caption: its screenshot, its raster on the display and its headless
    // raster (written by the twin).
    std::string shot_of(const std::string &name) const { return shots + "/" + name + ".png"; }
    std::string raster_of(const std::string &name) const
    {
        return shots + "/" + name + (twin() ? ".headless.png" : ".raster.png");
    }
    std::string headless_of(const std::string &name) const { return shots + "/" + name + ".headless.png"; }
    static std::string name_of(const std::string &caption)
    {
        std::string file = caption;
        for (char &c : file)
            if (c == ' ' || c == '/')
                c = '_';
        return file;
    }

    // The screenshot against the display's raster (into *differing) and against the headless
    // raster of the twin, which must agree too.
    void compare_shot(const std::string &name, long *differing)
    {
        *differing = differing_pixels(raster_of(name), shot_of(name));
        EXPECT_GE(*differing, 0) << name;
        EXPECT_EQ(differing_pixels(headless_of(name), shot_of(name)), 0) << name << ": the headless raster differs";
    }

    // Runs the dialog while a person at the screen waits for it, takes its picture, then clicks
    // the button (0: none) and does what `then` says with the window's id. The run's end code;
    // `differing` gets how many pixels of the screenshot differ from the raster. In the twin the
    // dialog only writes its headless raster and ends itself.
    template <class Dialog>
    int show(Shown<Dialog> &dialog, Shared &shared, const std::string &caption, int button, const std::string &then,
             long *differing, int second = 0)
    {
        const std::string name = name_of(caption);
        shared.raster = raster_of(name);
        if (twin()) {
            for (int which : {button, second})
                if (which)
                    win_dialog_script_click(which);
            return dialog.DoModal();
        }
        const std::string shot = shot_of(name);
        std::thread person([&] {
            std::string id = window_of(caption);
            if (id.empty())
                return;
            shared.wait_for_raster();
            run_command("import -window " + id + " png:" + shot);
            for (int which : {button, second}) {
                yvui::Rect at{};
                {
                    std::lock_guard<std::mutex> hold(shared.lock);
                    for (auto &[item, rect] : shared.buttons)
                        if (item == which)
                            at = rect;
                }
                if (which)
                    run_command("xdotool mousemove --window " + id + " " + std::to_string(at.x + at.width / 2) +
                                " " + std::to_string(at.y + at.height / 2) + " click 1");
            }
            if (!then.empty())
                run_command("xdotool " + then);
        });
        int code = dialog.DoModal();
        person.join();
        compare_shot(name, differing);
        return code;
    }

    template <class Dialog, class... Arguments>
    int run(const std::string &caption, int button, const std::string &then, long *differing, Arguments... arguments)
    {
        Shared shared;
        Shown<Dialog> dialog(shared, arguments...);
        return show(dialog, shared, caption, button, then, differing);
    }

    std::string shots;
};

TEST_F(OnADisplay, ClicksOnTheButtonsEndTheRunsWithTheirCodes)
{
    struct Case {
        const char *caption;
        int32_t back, no_cancel;
        int button, code;
    } cases[] = {
        {"Yes on a display", 0, 0, kYes, kYes},
        {"No on a display", 0, 0, kNo, kNo},
        {"Back on a display", 1, 0, kBack, kBack},
        {"Cancel on a display", 0, 0, kCancel, kCancel},
    };
    for (const Case &c : cases) {
        long differing = -1;
        int code = run<CYesNoDialog>(c.caption, c.button, "", &differing, "Go on with the installation?", 0, c.caption,
                                     "", c.no_cancel, c.back, static_cast<win_window *>(nullptr));
        EXPECT_EQ(code, c.code) << c.caption;
        EXPECT_EQ(differing, 0) << c.caption;
    }
    long differing = -1;
    EXPECT_EQ(run<CInformationDialog>("OK on a display", kOK, "", &differing, "Everything is installed.",
                                      "OK on a display", "", 0, 0, static_cast<win_window *>(nullptr)),
              0) << "the information box answers 0 for OK";
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(run<CConfirmationDialog>("Confirm on a display", kYes, "", &differing, "Replace the older file?", 1,
                                       "Confirm on a display", "", 0, 0, static_cast<win_window *>(nullptr)),
              kYes);
    EXPECT_EQ(differing, 0);
}

TEST_F(OnADisplay, TypedTextReachesTheTextAndPasswordEntries)
{
    long differing = -1;
    {
        Shared shared;
        shared.raster = raster_of("typed");
        Shown<CTextDialog> dialog(shared, "Your name:", "", "Text on a display", "", 0, 0,
                                  static_cast<win_window *>(nullptr));
        if (twin()) {
            win_dialog_script_click(kOK);
            dialog.DoModal();
        }
    }
    if (twin()) {
        Shared shared;
        shared.raster = raster_of("password");
        Shown<CPasswordDialog> dialog(shared, "Password:", "Password on a display", "", 0, 0,
                                      static_cast<win_window *>(nullptr));
        win_dialog_script_click(kOK);
        dialog.DoModal();
        return;
    }
    {
        Shared shared;
        shared.raster = raster_of("typed");
        Shown<CTextDialog> dialog(shared, "Your name:", "", "Text on a display", "", 0, 0,
                                  static_cast<win_window *>(nullptr));
        std::thread person([&] {
            std::string id = window_of("Text on a display");
            shared.wait_for_raster();
            run_command("import -window " + id + " png:" + shot_of("typed"));
            yvui::Rect edit{}, ok{};
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                for (auto &[which, rect] : shared.buttons) {
                    if (which == 1010)
                        edit = rect;
                    if (which == kOK)
                        ok = rect;
                }
            }
            run_command("xdotool mousemove --window " + id + " " + std::to_string(edit.x + 5) + " " +
                        std::to_string(edit.y + edit.height / 2) + " click 1");
            run_command("xdotool type --delay 40 'Ada Lovelace'");
            run_command("xdotool mousemove --window " + id + " " + std::to_string(ok.x + ok.width / 2) + " " +
                        std::to_string(ok.y + ok.height / 2) + " click 1");
        });
        EXPECT_EQ(dialog.DoModal(), kOK);
        person.join();
        EXPECT_EQ(dialog.entry(), "Ada Lovelace");
        compare_shot("typed", &differing);
        EXPECT_EQ(differing, 0);
    }
    {
        Shared shared;
        shared.raster = raster_of("password");
        Shown<CPasswordDialog> dialog(shared, "Password:", "Password on a display", "", 0, 0,
                                      static_cast<win_window *>(nullptr));
        std::thread person([&] {
            std::string id = window_of("Password on a display");
            shared.wait_for_raster();
            run_command("import -window " + id + " png:" + shot_of("password"));
            auto click = [&](int which) {
                yvui::Rect at{};
                {
                    std::lock_guard<std::mutex> hold(shared.lock);
                    for (auto &[item, rect] : shared.buttons)
                        if (item == which)
                            at = rect;
                }
                run_command("xdotool mousemove --window " + id + " " + std::to_string(at.x + 5) + " " +
                            std::to_string(at.y + at.height / 2) + " click 1");
            };
            click(1010);
            run_command("xdotool type --delay 40 'Se7en'");
            click(1052);
            run_command("xdotool type --delay 40 'Se7en'");
            click(kOK);
        });
        EXPECT_EQ(dialog.DoModal(), kOK);
        person.join();
        EXPECT_EQ(dialog.password(), "Se7en");
        compare_shot("password", &differing);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(OnADisplay, EveryOtherDialogShowsItsRaster)
{
    long differing = -1;
    EXPECT_EQ(run<CRetryDialog>("Installation Error", 1003, "", &differing, "The file cannot be copied.", 3, 0, 0, 0,
                                static_cast<win_window *>(nullptr)),
              1003);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(run<CErrorDialog>("Error", kOK, "", &differing, "The disk is full.", static_cast<win_window *>(nullptr)),
              kOK);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(run<CHelpDialog>("Help", kOK, "", &differing, "Help on a display", "Some help",
                               static_cast<win_window *>(nullptr)),
              kOK);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(run<CInstallAbout>("About the Installer", kOK, "", &differing, static_cast<win_window *>(nullptr)), kOK);
    EXPECT_EQ(differing, 0);
    {
        Shared shared;
        shared.raster = raster_of("custom");
        Shown<CCustomDialog> dialog(shared, static_cast<win_window *>(nullptr));
        yvcu box{};
        box.kind = UI_CHECKBOX;
        box.number = 3;
        box.width = 80;
        box.height = 14;
        box.u.checkbox.text = const_cast<char *>("Tools");
        // An entry with its browse button, drawn from the button's pictures.
        yvcu entry{};
        entry.kind = UI_ENTRY;
        entry.number = 4;
        entry.y = 24;
        entry.width = 120;
        entry.height = 21;
        entry.u.entry.browse = 1;
        std::strcpy(entry.u.entry.text, "C:\\Tools");
        yvcule second{0, 4, &entry, nullptr};
        yvcule list{0, 3, &box, &second};
        dialog.Setup(&list, "Custom on a display", "", 1, 0, 0);
        if (twin()) {
            win_dialog_script_click(kOK);
            dialog.DoModal();
            return;
        }
        std::thread person([&] {
            std::string id = window_of("Custom on a display");
            shared.wait_for_raster();
            run_command("import -window " + id + " png:" + shots + "/custom.png");
            yvui::Rect ok{}, tools{};
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                for (auto &[which, rect] : shared.buttons)
                    if (which == kOK)
                        ok = rect;
            }
            tools = {21, 0, 80, 14};
            run_command("xdotool mousemove --window " + id + " " + std::to_string(tools.x + 8) + " " +
                        std::to_string(tools.y + 7) + " click 1");
            run_command("xdotool mousemove --window " + id + " " + std::to_string(ok.x + ok.width / 2) + " " +
                        std::to_string(ok.y + ok.height / 2) + " click 1");
        });
        EXPECT_EQ(dialog.DoModal(), kOK);
        person.join();
        EXPECT_EQ(box.u.checkbox.checked, 1) << "the click on the box reached it";
        compare_shot("custom", &differing);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(OnADisplay, ScreenQueriesAnswerTheServersScreen)
{
    void *context = yvdlggc(nullptr);
    int32_t colours = 0;
    EXPECT_EQ(yvdlgwnc(context, &colours), 0);
    EXPECT_EQ(colours, 256);
    int16_t width = 0, height = 0;
    EXPECT_EQ(yvdlgwwd(context, &width), 0);
    EXPECT_EQ(yvdlgwht(context, &height), 0);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768 - win_system_metric(WIN_METRIC_CAPTION));
    EXPECT_EQ(width, win_system_metric(WIN_METRIC_FULLSCREEN_WIDTH));
    EXPECT_EQ(height, win_system_metric(WIN_METRIC_FULLSCREEN_HEIGHT));
    yvdlgdc(context);
}

} // namespace

namespace {

// The library's own dialog classes, each run on the display and clicked like the exported ones.
TEST_F(OnADisplay, TheLibrarysOwnDialogsShowTheirRastersAndTakeClicks)
{
    long differing = -1;
    const std::string readme = shots + "/readme.txt";
    {
        std::FILE *file = std::fopen(readme.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("Read me first.\nThe tools go into their own folder.\n", file);
        std::fclose(file);
    }
    EXPECT_EQ(run<CValueDialog>("Value", kOK, "", &differing, "Your licence key:", "", 0,
                                static_cast<win_window *>(nullptr)),
              kOK);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(run<CNoticeDialog>("Notice", kOK, "", &differing, "Close every other program before you go on.",
                                 static_cast<win_window *>(nullptr)),
              kOK);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(run<CDisplayFileDialog>("readme.txt", kBack, "", &differing, readme.c_str(), 0, 1,
                                      static_cast<win_window *>(nullptr)),
              kBack);
    EXPECT_EQ(differing, 0);
    const char *lines[] = {"C:  12 MB free, 30 MB needed", "D:  800 MB free"};
    EXPECT_EQ(run<CFreeSpaceDialog>("Disk Space", kCancel, "", &differing, static_cast<const char *const *>(lines), 2,
                                    static_cast<win_window *>(nullptr)),
              kCancel);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(run<CChooseDirectoryDialog>("Directory on a display", kBack, "", &differing, "Install the tools into:",
                                          "Directory on a display", "", "C:\\TOOLS", 0, 1,
                                          static_cast<win_window *>(nullptr)),
              kBack);
    EXPECT_EQ(differing, 0);
    {
        const char *const sizes[] = {"Small", "Large"};
        yvdlmt rows[] = {{"Name:", "Who uses the tools", "Ada", 0, nullptr, 0, nullptr, 0},
                         {"Setup:", "How much to install", "Large", 0, nullptr, 0, sizes, 2}};
        Shared shared;
        Shown<CMultipleTextDialog> dialog(shared, "Your details:", "Entries on a display", "", rows, 2u, 0, 0,
                                          static_cast<win_window *>(nullptr));
        EXPECT_EQ(show(dialog, shared, "Entries on a display", kOK, "", &differing), kOK);
        EXPECT_EQ(differing, 0);
        if (!twin()) {
            EXPECT_EQ(dialog.results(), (std::vector<std::string>{"Ada", "Large"}));
        }
    }
    {
        const char *const setups[] = {"Typical", "Compact", "Custom"};
        Shared shared;
        Shown<CSingleSelectionDialog> dialog(shared, "Choose a setup:", setups, 3, 0, "Single on a display", "", 0, 0,
                                             0, static_cast<win_window *>(nullptr));
        // a click on the third choice, then on OK
        EXPECT_EQ(show(dialog, shared, "Single on a display", 1020, "", &differing, kOK), kOK);
        EXPECT_EQ(differing, 0);
        if (!twin()) {
            EXPECT_EQ(dialog.chosen(), 2);
        }
    }
    {
        yvdlts parts[] = {{"Tools", 1, 0}, {"Samples", 0, 0}, {"Help files", 0, 0}};
        Shared shared;
        Shown<CMultipleSelectionDialog> dialog(shared, "Choose the parts:", parts, 3, "Multiple on a display", "", 0, 0,
                                               0, static_cast<win_window *>(nullptr));
        // the second box checked, the first left
        EXPECT_EQ(show(dialog, shared, "Multiple on a display", 1027, "", &differing, kOK), kOK);
        EXPECT_EQ(differing, 0);
        if (!twin()) {
            EXPECT_EQ(parts[0].chosen, 1);
            EXPECT_EQ(parts[1].chosen, 1);
            EXPECT_EQ(parts[2].chosen, 0);
        }
    }
}

// Runs the calling thread's messages until none is left, then answers the display's pings as
// an idle loop does; whether there was any.
bool pump()
{
    win_msg message{};
    bool any = false;
    while (win_peek(&message, 0, 0, 1)) {
        win_dispatch(&message);
        any = true;
    }
    win_answer_pings();
    return any;
}

// Runs the calling thread's messages until the flag is set (or ten seconds pass).
void pump_until(const std::atomic<bool> &done)
{
    for (int i = 0; i < 2000 && !done; ++i)
        if (!pump())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Once the program has dealt with everything the display sent the window so far; false when
// the window has gone meanwhile. The clicks' pointer moves before it are not waited for: the
// server takes a move and the press after it in the order sent, and xdotool's --sync with
// --window waits for a motion away from where the pointer was, which a move to the place it
// already is never makes (15 s lost each time).
bool settled(const std::string &id)
{
    return !id.empty() && wait_until_idle(uint32_t(std::stoul(id)));
}

// The modeless progress dialog: its raster on the screen, and Cancel answered Yes on the
// question calls the abort callback once.
TEST_F(OnADisplay, TheProgressDialogShowsItsRasterAndCancelAsksBeforeItAborts)
{
    void *context = yvdlggc(nullptr);
    static int calls;
    calls = 0;
    ASSERT_EQ(yvdlgps(context, "Installing the tools", "The files are copied.", [](void *) { ++calls; }, nullptr, 8), 0);
    yvdlgprf(context, 1, "A:\\DISK1\\TOOLS\\BIN\\TOOL.EXE");
    yvdlgprf(context, 0, "C:\\TOOLS\\BIN\\TOOL.EXE");
    yvdlgpss(context, 40);
    CProgressDialog *progress = static_cast<bexolm::DialogContext *>(context)->state->progress;
    ASSERT_NE(progress, nullptr);
    // Drawn: headless once nothing is left to run, on the display once the loop has taken in
    // what the server sent its new window and answered the idle ping.
    if (twin())
        pump();
    else
        EXPECT_TRUE(settle_loop(pump)) << "the progress dialog did not settle";
    win_display_flush();
    win_dc_write_png(win_window_raster(progress->window()), raster_of("progress").c_str());
    if (twin()) {
        yvdlgdc(context);
        return;
    }
    yvui::Rect cancel = progress->ItemRect(kCancel);
    std::atomic<bool> done{false};
    int no_after_return = -1;
    std::thread person([&] {
        std::string id = window_of("Installing");
        run_command("import -window " + id + " png:" + shot_of("progress"));
        run_command("xdotool mousemove --window " + id + " " + std::to_string(cancel.x + cancel.width / 2) +
                    " " + std::to_string(cancel.y + cancel.height / 2) + " click 1");
        // the question, whose default answer is No: first Return, which leaves the run going,
        // then a click on Yes (where the question's template puts it in the dialog font)
        std::string question = window_of("Confirmation");
        run_command("xdotool mousemove --window " + question + " 20 12 click 1 key Return");
        settled(id);
        no_after_return = calls;
        run_command("xdotool mousemove --window " + id + " " + std::to_string(cancel.x + cancel.width / 2) +
                    " " + std::to_string(cancel.y + cancel.height / 2) + " click 1");
        question = window_of("Confirmation");
        run_command("xdotool mousemove --window " + question + " 216 74 click 1");
        for (int i = 0; i < 500 && calls == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = true;
    });
    pump_until(done);
    person.join();
    long differing = -1;
    compare_shot("progress", &differing);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(no_after_return, 0) << "Return answers No";
    EXPECT_EQ(calls, 1) << "Yes calls the abort callback once";
    EXPECT_EQ(yvdlgpse(context), 0);
    yvdlgdc(context);
}

// The picture window of a 400 x 300 bitmap: left edge at 312, the picture drawn as convert draws
// the file; a placeable metafile fills the window's own size with its drawing.
TEST_F(OnADisplay, ThePictureWindowShowsItsBitmapOrMetafile)
{
    const std::string bmp = shots + "/billboard.bmp", wmf = shots + "/billboard.wmf", svg = shots + "/billboard.svg";
    // The headless twin runs first, so it makes the pictures too (the same bytes each time).
    {
        run_command("convert -size 400x300 gradient:'#204080-#e0c040' -fill '#c03020' -draw 'circle 200,150 260,150' "
                    "BMP3:" + bmp);
        std::FILE *file = std::fopen(svg.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\" viewBox=\"0 0 300 200\">"
                   "<rect x=\"0\" y=\"0\" width=\"300\" height=\"200\" fill=\"#3060c0\"/>"
                   "<ellipse cx=\"150\" cy=\"100\" rx=\"75\" ry=\"50\" fill=\"#e0c040\"/></svg>\n",
                   file);
        std::fclose(file);
        run_command("inkscape --export-type=wmf --export-filename=" + wmf + " " + svg + " 2>/dev/null");
    }
    for (const std::string &picture : {bmp, wmf}) {
        const std::string name = picture == bmp ? "picture_bmp" : "picture_wmf";
        Shared shared;
        shared.raster = raster_of(name);
        Shown<CPictureDialog> window(shared, picture.c_str(), static_cast<win_window *>(nullptr));
        ASSERT_TRUE(window.Create());
        std::atomic<bool> done{false};
        std::thread wait([&] {
            shared.wait_for_raster();
            done = true;
        });
        pump_until(done);
        wait.join();
        yvui::Rect at = window.WindowRect();
        if (twin()) {
            window.DestroyWindow();
            continue;
        }
        // the window has no caption to find it by: the screen's own pixels where it stands, taken
        // again while the display has not shown the last drawing yet (a loaded machine is slow to)
        for (int attempt = 0; attempt < 30; ++attempt) {
            run_command("import -window root -crop " + std::to_string(at.width) + "x" + std::to_string(at.height) +
                        "+" + std::to_string(at.x) + "+" + std::to_string(at.y) + " +repage png:" + shot_of(name));
            if (differing_pixels(raster_of(name), shot_of(name)) == 0)
                break;
            std::atomic<bool> later{false};
            std::thread pause([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                later = true;
            });
            pump_until(later);
            pause.join();
        }
        long differing = -1;
        compare_shot(name, &differing);
        EXPECT_EQ(differing, 0) << name;
        yvui::Rect area = window.ItemRect(5000);
        if (picture == bmp) {
            EXPECT_EQ(at.x, 312);
            EXPECT_EQ(area.width, 400);
            EXPECT_EQ(area.height, 300);
            EXPECT_EQ(at.y, 2 * (win_system_metric(WIN_METRIC_CAPTION) + win_system_metric(WIN_METRIC_BORDER)));
            // the picture area of the screen against convert's own reading of the file
            const std::string crop = shots + "/picture_area.png", drawn = shots + "/picture_convert.png";
            run_command("convert " + shot_of(name) + " -crop 400x300+" + std::to_string(at.width - 400 - (at.width - 400) / 2) +
                        "+" + std::to_string((at.height - 300) / 2) + " +repage png:" + crop);
            run_command("convert " + bmp + " png:" + drawn);
            EXPECT_EQ(differing_pixels(crop, drawn), 0);
        } else {
            EXPECT_TRUE(window.picture().IsPlaceable());
            EXPECT_GT(area.width, 0);
            EXPECT_GT(area.height, 0);
            win_dc *raster = win_window_raster(window.window());
            int frame = (at.width - area.width) / 2;
            EXPECT_EQ(win_dc_get_pixel(raster, frame + area.width / 2, frame + area.height / 2), 0x0040C0E0u)
                << "the ellipse at the centre";
            EXPECT_EQ(win_dc_get_pixel(raster, frame + 2, frame + 2), 0x00C06030u) << "the background in the corner";
        }
        window.DestroyWindow();
    }
}

} // namespace

namespace {

// The directory browser behind the Browse buttons keeps the opening dialog's buttons: with no
// Cancel Escape does nothing, Back ends it choosing nothing, and a typed folder with Return is
// chosen.
TEST_F(OnADisplay, TheDirectoryBrowserKeepsTheOpeningDialogsButtons)
{
    if (twin())
        return;
    // the display is chosen with the process's first window, which the browser's prompt is not
    ASSERT_EQ(win_register_system_controls(), 0);
    win_destroy(win_create("static", "", 0, 0, 0, 1, 1, nullptr));
    ASSERT_EQ(win_on_display(), 1);
    const std::string initial = shots;
    std::atomic<bool> ended{false};
    bool escape_ended = true;
    {
        CDirectory browser(1, nullptr, nullptr, 2, nullptr, nullptr, "Install into:", "Browse on a display", "",
                           initial.c_str(), 1, 1);
        std::thread person([&] {
            std::string id = window_of("Browse on a display");
            std::string shape = run_command("xdotool getwindowgeometry --shell " + id);
            int width = 0, height = 0;
            size_t at = shape.find("WIDTH=");
            if (at != std::string::npos)
                width = std::atoi(shape.c_str() + at + 6);
            at = shape.find("HEIGHT=");
            if (at != std::string::npos)
                height = std::atoi(shape.c_str() + at + 7);
            run_command("xdotool mousemove --window " + id + " 20 20 click 1 key Escape");
            escape_ended = !settled(id) || ended;
            // OK and Back, 80 wide, 10 apart, centred 12 above the bottom
            int back_left = (width - 170) / 2 + 90, row = height - 24 - 12;
            run_command("xdotool mousemove --window " + id + " " + std::to_string(back_left + 40) + " " +
                        std::to_string(row + 12) + " click 1");
        });
        EXPECT_EQ(browser.DoModal(), kCancel) << "Back chooses nothing";
        ended = true;
        person.join();
        EXPECT_FALSE(escape_ended) << "Escape does not cancel a browser without Cancel";
    }
    {
        CDirectory browser(1, nullptr, nullptr, 2, nullptr, nullptr, "Install into:", "Browse on a display", "",
                           initial.c_str(), 0, 0);
        std::thread person([&] {
            std::string id = window_of("Browse on a display");
            run_command("xdotool mousemove --window " + id + " 20 20 click 1");
            run_command("xdotool type --delay 40 'Tools'");
            run_command("xdotool key Return");
        });
        EXPECT_EQ(browser.DoModal(), kOK);
        person.join();
        std::string chosen = DirectoryOf(browser);
        EXPECT_EQ(chosen.substr(chosen.size() >= 5 ? chosen.size() - 5 : 0), "Tools") << chosen;
    }
}

} // namespace
