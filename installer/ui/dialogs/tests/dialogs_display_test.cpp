// The dialog library on a real X display (a private Xvfb of 1024 x 768 x 24): every dialog class
// shows on the screen exactly the raster it drew (import -window against the raster, compared
// with compare -metric AE; the screenshots are kept in the build folder), xdotool's clicks on
// Yes, No, Back, Cancel and OK end the runs with the codes the scripted runs give, typed text
// reaches the text and password entries, and the screen queries answer the server's screen.
#include "bexolm_internal.h"

#include "run_command.h"
#include "temporary_folder.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_dialog_manager.h"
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
#include <vector>

namespace {

constexpr int kYes = 6, kNo = 7, kCancel = 2, kOK = 1, kBack = 1001;
constexpr uintptr_t kShotTimer = 77, kGiveUpTimer = 78;

// The display of the whole process, made before its first window.
struct Screen {
    TestDisplay display;
    Screen()
    {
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
    std::string raster;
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
            for (int id : {kYes, kNo, kCancel, kOK, kBack, 1000, 1003, 1005, 1010, 1045, 1052})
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
            this->EndDialog(-2);
            return true;
        }
        return Base::OnMessage(message, wparam, lparam);
    }

private:
    Shared &shared_;
};

class OnADisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(screen().display.error, "");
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
    template <class Dialog, class... Arguments>
    int run(const std::string &caption, int button, const std::string &then, long *differing, Arguments... arguments)
    {
        Shared shared;
        std::string file = caption;
        for (char &c : file)
            if (c == ' ')
                c = '_';
        shared.raster = shots + "/" + file + ".raster.png";
        const std::string shot = shots + "/" + file + ".png";
        Shown<Dialog> dialog(shared, arguments...);
        std::thread person([&] {
            std::string id = window_of(caption);
            for (int i = 0; i < 400 && !shared.raster_written; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (id.empty())
                return;
            run_command("import -window " + id + " png:" + shot);
            yvui::Rect at{};
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                for (auto &[which, rect] : shared.buttons)
                    if (which == button)
                        at = rect;
            }
            if (button)
                run_command("xdotool mousemove --sync --window " + id + " " + std::to_string(at.x + at.width / 2) + " " +
                            std::to_string(at.y + at.height / 2) + " click 1");
            if (!then.empty())
                run_command("xdotool " + then);
        });
        int code = dialog.DoModal();
        person.join();
        std::string ae = run_command("compare -metric AE " + shared.raster + " " + shot + " null: 2>&1");
        *differing = ae.empty() || ae.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stol(ae);
        EXPECT_GE(*differing, 0) << caption << ": " << ae;
        return code;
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
        shared.raster = shots + "/typed.raster.png";
        Shown<CTextDialog> dialog(shared, "Your name:", "", "Text on a display", "", 0, 0,
                                  static_cast<win_window *>(nullptr));
        std::thread person([&] {
            std::string id = window_of("Text on a display");
            for (int i = 0; i < 400 && !shared.raster_written; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            run_command("import -window " + id + " png:" + shots + "/typed.png");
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
            run_command("xdotool mousemove --sync --window " + id + " " + std::to_string(edit.x + 5) + " " +
                        std::to_string(edit.y + edit.height / 2) + " click 1");
            run_command("xdotool type --delay 40 'Ada Lovelace'");
            run_command("xdotool mousemove --sync --window " + id + " " + std::to_string(ok.x + ok.width / 2) + " " +
                        std::to_string(ok.y + ok.height / 2) + " click 1");
        });
        EXPECT_EQ(dialog.DoModal(), kOK);
        person.join();
        EXPECT_EQ(dialog.entry(), "Ada Lovelace");
        std::string ae = run_command("compare -metric AE " + shared.raster + " " + shots + "/typed.png null: 2>&1");
        EXPECT_EQ(ae, "0");
    }
    {
        Shared shared;
        shared.raster = shots + "/password.raster.png";
        Shown<CPasswordDialog> dialog(shared, "Password:", "Password on a display", "", 0, 0,
                                      static_cast<win_window *>(nullptr));
        std::thread person([&] {
            std::string id = window_of("Password on a display");
            for (int i = 0; i < 400 && !shared.raster_written; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            auto click = [&](int which) {
                yvui::Rect at{};
                {
                    std::lock_guard<std::mutex> hold(shared.lock);
                    for (auto &[item, rect] : shared.buttons)
                        if (item == which)
                            at = rect;
                }
                run_command("xdotool mousemove --sync --window " + id + " " + std::to_string(at.x + 5) + " " +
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
    }
    (void)differing;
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
        shared.raster = shots + "/custom.raster.png";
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
        std::thread person([&] {
            std::string id = window_of("Custom on a display");
            for (int i = 0; i < 400 && !shared.raster_written; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            run_command("import -window " + id + " png:" + shots + "/custom.png");
            yvui::Rect ok{}, tools{};
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                for (auto &[which, rect] : shared.buttons)
                    if (which == kOK)
                        ok = rect;
            }
            tools = {21, 0, 80, 14};
            run_command("xdotool mousemove --sync --window " + id + " " + std::to_string(tools.x + 8) + " " +
                        std::to_string(tools.y + 7) + " click 1");
            run_command("xdotool mousemove --sync --window " + id + " " + std::to_string(ok.x + ok.width / 2) + " " +
                        std::to_string(ok.y + ok.height / 2) + " click 1");
        });
        EXPECT_EQ(dialog.DoModal(), kOK);
        person.join();
        EXPECT_EQ(box.u.checkbox.checked, 1) << "the click on the box reached it";
        EXPECT_EQ(run_command("compare -metric AE " + shared.raster + " " + shots + "/custom.png null: 2>&1"), "0");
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
