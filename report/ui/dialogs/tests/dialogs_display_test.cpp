// The dialogs as a person sees them: a runner's shell on a private X server opens one dialog,
// ImageMagick's import captures it, and xdotool types into the trace settings and presses
// Apply, after which the trace file chosen with replace holds nothing of before.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ca_list.h"
#include "definition.h"
#include "png_pixels.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);
const char *opened_dialog = nullptr;

void open_dialog(run_context *rc)
{
    const std::string which = opened_dialog;
    if (which == "settings")
        dlg_runtime_settings(rc);
    else if (which == "preferences")
        dlg_preferences(rc);
    else if (which == "trace")
        dlg_trace_settings(rc);
    else if (which == "about")
        dlg_about(rc);
    else if (which == "convert")
        dlg_convert_open(rc, nullptr, nullptr);
    else if (which == "names") {
        // A report granted to two users already.
        rc->current_module = defmod_new(rc, "SALES", 1);
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, rc->current_module));
        for (const char *user : {"ADAMS", "SCOTT"})
            calpinsert(rc->ca, m->grantees, -2, reinterpret_cast<uintptr_t>(fe_dm_set_string(rc, nullptr, user)));
        defmem_unlock(rc, rc->current_module);
        dlg_name_list(rc);
    } else if (which == "info") {
        rc->current_module = defmod_new(rc, "SALES", 1);
        dlg_module_info(rc);
    } else if (which == "location") {
        static dlg_location_data data{0, 2, 0, 0};
        dlg_choose_module_open(rc, &data, 10310);
    }
}

void no_menus(run_context *rc)
{
    dlg_help_close(rc);
    prefs_release(rc);
}

// The runner's shell with one dialog open, until its main window is closed.
[[noreturn]] void run_shell(const char *dialog)
{
    opened_dialog = dialog;
    std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    int code = 3;
    if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
        const shell_menu_services services{open_dialog, no_menus, nullptr, nullptr, nullptr, nullptr};
        shell_main_with(rc, &services);
        code = 0;
    }
    if (rc)
        run_cleanup(rc, nullptr, 0);
    _exit(code);
}

// The darkest grey level (0 black .. 255 white) inside a box of a capture.
int darkest(const std::string &png, const std::string &box)
{
    int least = 255;
    for (const auto &[at, rgb] : read_png(png, box))
        least = std::min(least, (int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF)) / 3);
    return least;
}

std::string slurp(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DialogOnADisplay : public ::testing::Test {
protected:
    pid_t child = -1;
    TemporaryFolder dir{"ymbdlg-display"};

    std::string open(const char *dialog, const char *title)
    {
        EXPECT_EQ(test_display().error, "");
        child = fork();
        if (child == 0) {
            if (chdir(dir.str().c_str()) != 0)
                _exit(126);
            run_shell(dialog);
        }
        return run_command(std::string("timeout 30 xdotool search --sync --onlyvisible --name '^") + title +
                           "$' 2>/dev/null | head -1 | tr -d '\\n'");
    }

    // The capture of a window: its size, and how many colours it shows.
    std::string capture(const std::string &id, const std::string &name)
    {
        const std::string shot = dir.str() + "/" + name + ".png";
        EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(id)))) << name;
        int status = 0;
        run_command("import -window " + id + " " + shot, &status);
        EXPECT_EQ(status, 0);
        if (const char *keep = std::getenv("YMBDLG_SHOTS"))
            run_command("cp " + shot + " " + keep);
        return run_command("identify -format '%w %h %k' " + shot);
    }

    void TearDown() override
    {
        if (child <= 0)
            return;
        const std::string root =
            run_command("xdotool search --onlyvisible --name '^Tarvex Runtime$' 2>/dev/null | head -1 | tr -d '\\n'");
        if (!root.empty())
            send_delete_window(uint32_t(std::stoul(root)));
        int status = -1;
        for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) != child; ++i)
            usleep(50000);
        if (waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            ADD_FAILURE() << "the runner did not end when its main window was closed";
            return;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
};

TEST_F(DialogOnADisplay, EachDialogIsDrawnFromTheResourceFile)
{
    const struct {
        const char *dialog, *title;
    } dialogs[] = {{"settings", "Runtime Settings"}, {"preferences", "Preferences"}, {"about", "About"},
                 {"convert", "Convert"}, {"names", "Access List"},
                 {"info", "Module Information"}, {"location", "Choose Location"}};
    for (const auto &d : dialogs) {
        const std::string id = open(d.dialog, d.title);
        ASSERT_FALSE(id.empty()) << d.title << " did not appear";
        std::istringstream got(capture(id, d.dialog));
        int width = 0, height = 0, colours = 0;
        got >> width >> height >> colours;
        EXPECT_GT(width, 300) << d.title;
        EXPECT_GT(height, 150) << d.title;
        EXPECT_GT(colours, 2) << d.title << ": labels, fields and buttons are drawn";
        if (std::string(d.dialog) == "names") {
            // The granted users are listed: dark text in the list's first two rows.
            EXPECT_LT(darkest(dir.str() + "/names.png", "150x30+15+12"), 80) << "the list shows no names";
        }
        if (std::string(d.dialog) == "location") {
            // Both places are offered: the radio marks and their labels are drawn dark.
            EXPECT_LT(darkest(dir.str() + "/location.png", "120x20+20+128"), 80) << "no Database choice";
            EXPECT_LT(darkest(dir.str() + "/location.png", "120x20+170+128"), 80) << "no File System choice";
        }
        if (std::string(d.dialog) == "convert") {
            // Only the converter logs on from the dialog: no Connect button between OK and
            // Cancel, whose borders are drawn.
            EXPECT_GT(darkest(dir.str() + "/convert.png", "70x20+345+303"), 150) << "Connect is hidden";
            EXPECT_LT(darkest(dir.str() + "/convert.png", "70x20+435+303"), 60) << "Cancel is drawn";
        }
        TearDown();
        child = -1;
    }
}

TEST_F(DialogOnADisplay, TraceReplaceTypedAndAppliedEmptiesTheFile)
{
    const std::string trace = dir.str() + "/typed.trc";
    std::ofstream(trace) << "an older trace\n";
    const std::string id = open("trace", "Trace Settings");
    ASSERT_FALSE(id.empty()) << "the trace settings did not appear";
    const std::string w = "xdotool mousemove --window " + id + " ";
    // The file name, then replace chosen in the mode list, then Apply.
    run_command(w + "150 22 click 1 && xdotool type --delay 5 '" + trace + "'");
    run_command(w + "160 52 click 1");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(id))));
    run_command("xdotool key Down Return");
    capture(id, "trace");
    run_command(w + "330 153 click 1");
    // What a new trace writes at its start may be there; the older trace is not.
    for (int i = 0; i < 50 && slurp(trace).find("an older trace") != std::string::npos; ++i)
        usleep(100000);
    EXPECT_EQ(slurp(trace).find("an older trace"), std::string::npos) << slurp(trace);
}

}  // namespace
