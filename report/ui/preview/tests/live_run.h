// A run of the runner on the test display, driven by xdotool and captured by ImageMagick's
// import, for the display tests of the previewer's windows.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "window_manager.h"

namespace {

std::string slurp(const std::string &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A run of the runner not in batch on the test display, driven by xdotool from the test: the
// run goes on in the background while the test clicks, types and captures its windows.
class LiveRun {
public:
    LiveRun(const std::string &dir, const std::string &command) : dir_(dir)
    {
        // The run in a process group of its own, so that a run the test could not end is
        // stopped whole, and nothing else.
        std::ofstream(dir_ + "/run.sh") << "export WIN_DISPLAY=x11\n" << command << " > run.out 2>&1\necho $? > run.status\n";
        run_command("cd " + dir_ + "; rm -f run.status; setsid sh run.sh > /dev/null 2>&1 < /dev/null & echo $! > run.pid");
    }
    ~LiveRun()
    {
        const int group = std::atoi(slurp(dir_ + "/run.pid").c_str());
        if (!ended() && group > 1)
            run_command("kill -TERM -" + std::to_string(group) + " 2>/dev/null; true");
    }
    // The newest window of that title, once it is on the screen (empty when none came).
    std::string window(const std::string &title, int seconds = 60) const
    {
        return trim(run_command("timeout " + std::to_string(seconds) + " xdotool search --sync --onlyvisible --name '^" +
                                title + "$' 2>/dev/null | sort -n | tail -1"));
    }
    std::vector<std::string> windows(const std::string &title) const
    {
        std::vector<std::string> ids;
        std::istringstream lines(run_command("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | sort -n"));
        for (std::string id; std::getline(lines, id);)
            ids.push_back(id);
        return ids;
    }
    // Waits until `count` windows of that title are shown; the count reached.
    size_t wait_windows(const std::string &title, size_t count) const
    {
        for (int i = 0; i < 200; ++i) {
            if (windows(title).size() == count)
                return count;
            run_command("sleep 0.05");
        }
        return windows(title).size();
    }
    void click(const std::string &window, int x, int y) const
    {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1");
    }
    // Clicks into the field at (x, y) of the window, empties it and types the text and Enter.
    void type_into(const std::string &window, int x, int y, const std::string &text) const
    {
        const std::string origin = run_command("xdotool getwindowgeometry --shell " + window +
                                               " | sed -n 's/^[XY]=//p' | tr '\\n' ' '");
        int wx = 0, wy = 0;
        std::istringstream(origin) >> wx >> wy;
        run_command("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) +
                    " click 1 key End BackSpace BackSpace BackSpace type '" + text + "'");
        run_command("xdotool key Return");
    }
    void key(const std::string &keys) const { run_command("xdotool key " + keys); }
    // Once the runner has dealt with everything sent to the window before and drawn what it
    // caused (or the window went away).
    void idle(const std::string &window) const { wait_until_idle(uint32_t(std::stoul(window))); }
    // Presses at (x, y) of the window, moves to (to_x, y) on the way, and releases there.
    void drag(const std::string &window, int x, int y, int to_x) const
    {
        const std::string at = "xdotool mousemove --window " + window + " ";
        run_command(at + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove --window " + window + " " +
                    std::to_string((x + to_x) / 2) + " " + std::to_string(y) + " mousemove --window " + window + " " +
                    std::to_string(to_x) + " " + std::to_string(y) + " mouseup 1");
    }
    void move(const std::string &window, int x, int y) const
    {
        run_command("xdotool windowmove --sync " + window + " " + std::to_string(x) + " " + std::to_string(y));
    }
    // Waits until no window of that title is shown.
    bool gone(const std::string &title) const
    {
        for (int i = 0; i < 200; ++i) {
            if (windows(title).empty())
                return true;
            run_command("sleep 0.05");
        }
        return false;
    }
    std::string capture(const std::string &window, const std::string &name) const
    {
        const std::string file = dir_ + "/" + name + ".png";
        run_command("import -window " + window + " " + file);
        return file;
    }
    // A capture of the window once the runner is idle, taken again while it still equals
    // `before` (when given): what the last click asked for has been drawn.
    std::string settled(const std::string &window, const std::string &name, const std::string &before = "") const
    {
        idle(window);
        std::string shot = capture(window, name);
        for (int i = 0; i < 50 && !before.empty() &&
                        run_command("compare -metric AE " + shot + " " + before + " null: 2>&1") == "0";
             ++i) {
            run_command("sleep 0.1");
            idle(window);
            shot = capture(window, name);
        }
        return shot;
    }
    // The run's exit status once it ended, -1 when it did not end in time.
    int status()
    {
        for (int i = 0; i < 300 && !ended(); ++i)
            run_command("sleep 0.05");
        return ended() ? std::atoi(slurp(dir_ + "/run.status").c_str()) : -1;
    }
    std::string said() const { return slurp(dir_ + "/run.out"); }

private:
    bool ended() const { return std::filesystem::exists(dir_ + "/run.status") && !slurp(dir_ + "/run.status").empty(); }
    static std::string trim(std::string s)
    {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    }
    std::string dir_;
};

// The sample report with a "Sound" button playing s.wav (half a second of 440 Hz, 16-bit mono
// at 22.05 kHz) and a "Picture" button showing i.bmp in each department's frame, written as
// button.rex into the folder with both files. An iconic picture button shows the icon "note"
// and is half an inch high, room for the icon.
bool write_media_report(const std::string &dir, bool iconic_picture = false)
{
    int status = 0;
    run_command("cd " + dir + " && sox -r 22050 -n -c 1 -b 16 s.wav synth 0.5 sine 440 2>/dev/null && "
                "convert -size 2000x1500 radial-gradient:red-blue BMP3:i.bmp && mkdir -p log", &status);
    if (status != 0)
        return false;
    auto button = [](int id, const char *name, int type, int x, const char *file, const char *label, int iconic,
                     int height) {
        std::ostringstream b;
        b << "DEFINE  GUQ2_BUTTON\nBEGIN\n   ITEMID = " << id << "\n   NAME = <<\"" << name
          << "\">>\n   TAG = 905\n   DISP_ORDER = " << id << "\n   FORMATFLAG = 0\n   PRE_CODE = NULLP\n"
          << "   POST_CODE = NULLP\n   X = " << x << "\n   Y = 4915\n   WD = 8192\n   HT = " << height << "\n   PAGE = 0\n"
          << "   TYPE = " << type << "\n   SOURCE = 0\n   SRCFILE = <<\"" << file << "\">>\n   ICONIC = " << iconic << "\n"
          << "   LOOKSTR = <<\"" << label << "\">>\n   BIDI_DIR = 0\nEND\n\n";
        return b.str();
    };
    const std::string tag = "DEFINE  GUQ2_DISPLAY_TAG\nBEGIN\n   ITEMID = 905\n   CM_TEXT = NULLP\n   CM_FILL = NULLP\n"
                            "   CM_BORD = NULLP\n   PENWID = 0\n   ADD_FLAGS = 0\n   TEXTPAT = 0\n   TEXTFORE = 0\n"
                            "   TEXTBACK = 0\n   LINEPAT = 255\n   LINEFORE = 0\n   LINEBACK = 1\n   FILLPAT = 255\n"
                            "   FILLFORE = 1\n   FILLBACK = 1\n   FONTFACE = 0\n   FONTSIZE = 0\n   FONTSTYLE = 0\n"
                            "   FONTWEIGHT = 0\n   CHARSET = 0\n   CHARWIDTH = 0\n   BASELINE = 0\n   KERNING = 0\n"
                            "   DASHSTYLE = 0\n   CAPSTYLE = 0\n   JOINSTYLE = 0\nEND\n\n";
    std::string report = slurp(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    report.insert(report.find("DEFINE  GUQ2_BOILERPLATE"),
                  button(931, "U_SOUND", 2, 24576, "s.wav", "Sound", 0, 1638) +
                      button(932, "U_PICTURE", 1, 40960, "i.bmp", iconic_picture ? "note" : "Picture",
                             iconic_picture, iconic_picture ? 4096 : 1638));
    report.insert(report.find("DEFINE  GUQ2_DISPLAY_TAG"), tag);
    std::ofstream(dir + "/button.rex") << report;
    return true;
}

}  // namespace
