// The interactive converter as a person sees it: started without BATCH=YES on a private X
// server, its conversion dialog comes up filled from the command line; what the server shows
// of it (ImageMagick's import) is the converter's own raster of the window, pixel for pixel.
// OK converts; the completion alert is answered and Cancel closes the dialog, after which the
// converter ends with success and the file is the batch road's but for its date.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dunmarr_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "test_paths.h"
#include "win.h"
#include "win_dc.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t convert(std::vector<std::string> words)
{
    words.insert(words.begin(), "dunmarr");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    return conv_service_entry(nullptr, nullptr, 1, int32_t(argv.size()), argv.data(), conv_ui_startup);
}

// Inside the converter: once the dialog's raster has stayed the same a second, it is written
// beside the server's picture of the window, taken meanwhile, and a mark tells the test.
namespace dialog_capture {
std::string folder;
std::string last;
int same = 0;
bool done = false;

intptr_t tick(win_window *, uint32_t, uintptr_t, uint32_t)
{
    if (done)
        return 0;
    win_window *dialog = win_find_window("ui23Modal_W32");
    win_dc *raster = dialog ? win_window_raster(dialog) : nullptr;
    if (!raster)
        return 0;
    win_display_flush();
    const std::string raster_png = folder + "/dialog-raster.png";
    if (win_dc_write_png(raster, raster_png.c_str()) != 0)
        return 0;
    const std::string now = slurp(raster_png);
    same = now == last ? same + 1 : 0;
    last = now;
    if (same < 5)
        return 0;
    const std::string id =
        run_command("xdotool search --onlyvisible --name '^Convert' 2>/dev/null | head -1 | tr -d '\\n'");
    if (id.empty())
        return 0;
    run_command("import -window " + id + " png:" + folder + "/dialog-shot.png");
    done = true;
    std::ofstream(folder + "/captured") << id;
    return 0;
}
}  // namespace dialog_capture

bool wait_for(const std::function<bool()> &ready, int tenths)
{
    for (int i = 0; i < tenths; ++i) {
        if (ready())
            return true;
        usleep(100000);
    }
    return ready();
}

TEST(ConverterOnADisplay, TheDialogShowsTheCommandLineAndOkConvertsIt)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder("dunmarr-display");
    const std::string dir = folder.str();
    {
        ConverterRun run;
        ASSERT_TRUE(write_small_report(run, dir + "/a.rex", "A")) << run.all();
    }
    ASSERT_EQ(mkdir((dir + "/batch").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/shown").c_str(), 0700), 0);
    const std::vector<std::string> words{"STYPE=ReportFile", "SOURCE=a.rex", "DTYPE=ReportFile", "DEST=shown/a.rex",
                                         "DUNIT=centimeter", "PAGESIZE=21x29.7", "LOGFILE=conv.log"};
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(90);
        if (chdir(dir.c_str()) != 0 || !freopen((dir + "/said.txt").c_str(), "w", stderr))
            _exit(126);
        dialog_capture::folder = dir;
        win_set_thread_timer(200, dialog_capture::tick);
        _exit(convert(words));
    }
    const bool captured = wait_for([&] { return access((dir + "/captured").c_str(), F_OK) == 0; }, 300);
    EXPECT_TRUE(captured) << "the conversion dialog did not appear: " << slurp(dir + "/said.txt");
    if (captured) {
        const std::string id = slurp(dir + "/captured");
        const std::string raster = dir + "/dialog-raster.png", shot = dir + "/dialog-shot.png";
        if (const char *keep = std::getenv("DUNMARR_SHOTS"))
            run_command("cp " + shot + " " + std::string(keep));
        EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
        std::istringstream size(run_command("identify -format '%w %h %k' " + shot));
        int width = 0, height = 0, colours = 0;
        size >> width >> height >> colours;
        EXPECT_GT(width, 300);
        EXPECT_GT(height, 150);
        EXPECT_GT(colours, 2) << "labels, fields and buttons are drawn";
        // OK, the completion alert's OK once it is shown and taking keys, then Cancel once the
        // alert is gone and the dialog has dealt with its going.
        const std::string at = "xdotool mousemove --window " + id + " ";
        run_command(at + "290 312 click 1");
        EXPECT_TRUE(wait_for([&] { return access((dir + "/shown/a.rex").c_str(), F_OK) == 0; }, 100))
            << "OK converted nothing: " << slurp(dir + "/said.txt");
        const std::string alert = find_window("^Tarvex$");
        EXPECT_FALSE(alert.empty()) << "no completion alert: " << slurp(dir + "/said.txt");
        if (!alert.empty()) {
            const uint32_t shown = uint32_t(std::stoul(alert));
            EXPECT_TRUE(wait_until_idle(shown));
            run_command("xdotool key Return");
            EXPECT_TRUE(wait_for([&] { return !window_exists(shown); }, 300)) << "Return left the alert up";
        }
        EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(id))));
        run_command(at + "470 312 click 1");
    }
    int status = -1;
    if (!wait_for([&] { return waitpid(child, &status, WNOHANG) == child; }, 200)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the converter did not end when its dialog was closed";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << slurp(dir + "/said.txt");
    }
    // The same command line through the program's batch road, in the same folder.
    std::string line;
    for (const std::string &w : words)
        line += " '" + (w == "DEST=shown/a.rex" ? std::string("DEST=batch/a.rex") : w) + "'";
    const std::string said = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) + "'" + line +
                                         " BATCH=YES </dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << said;
    const std::string diff =
        run_command("diff -I MOD_DATE '" + dir + "/shown/a.rex' '" + dir + "/batch/a.rex' 2>&1", &status);
    EXPECT_EQ(status, 0) << "the dialog wrote what the batch road writes, but for the date: " << diff;
}

}  // namespace
