// The designer on the demo report with its data model open, and the gestures that make the data
// model's commands through its windows on a private X server; what diff says between two saved
// reports.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "designer_steps.h"
#include "model_palette.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

// What diff says between two saved reports, "" when they are the same.
inline std::string differences(const TemporaryFolder &dir, const std::string &expected, const std::string &saved)
{
    std::ofstream(dir.str() + "/expected.rex") << expected;
    std::ofstream(dir.str() + "/saved.rex") << saved;
    return run_command("diff " + dir.str() + "/expected.rex " + dir.str() + "/saved.rex");
}

// Whether a saved report's text holds the object of that name.
inline bool has(const std::string &text, const char *name)
{
    return text.find(std::string("<<\"") + name + "\">>") != std::string::npos;
}

inline int occurrences(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// The designer on the demo report in a folder of its own, its data model open.
struct Session {
    TemporaryFolder dir{"designer-model"};
    std::string report = dir.str() + "/edited.rex";
    pid_t pid = -1;
    std::string main, model;
    uint32_t model_id = 0;
    int bar = -1;

    ~Session() { end_designer(pid); }

    bool open()
    {
        int status = 0;
        run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + report, &status);
        if (status != 0 || !make_sample_database(dir))
            return false;
        pid = launch_designer(dir);
        main = window_named("^Tarvex Designer$");
        if (main.empty() || !through_location(main, 48, report, "^Open$") || !choose_from_menu(main, 20, 40, 155))
            return false;
        bar = model_bar(main);
        model = main;
        model_id = uint32_t(std::strtoul(main.c_str(), nullptr, 10));
        return bar > 0;
    }

    // A place of the diagram or its palette, below the data model's toolbar.
    std::string at(int x, int y) const
    {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar);
    }
    bool idle() const { return wait_until_idle(model_id); }
    // A drag of the first button between two places of the window's picture (its own pixels),
    // through the place between them, each step once the editor is idle; Shift held when asked.
    bool drag(int x1, int y1, int x2, int y2, bool shift = false) const
    {
        auto to = [&](int x, int y) { return "xdotool mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y); };
        run_command(std::string(shift ? "xdotool keydown shift; " : "") + to(x1, y1) + " mousedown 1; " + kIdle + "; " +
                    to((x1 + x2) / 2, (y1 + y2) / 2) + "; " + kIdle + "; " + to(x2, y2) + "; " + kIdle +
                    "; xdotool mouseup 1" + (shift ? "; xdotool keyup shift" : ""));
        return idle();
    }

    // File > Save: the saved report's text once the file is written again, "" when it is not.
    std::string save()
    {
        const std::string text = saved_by_file_save(main, report);
        return text.empty() ? "" : saved_model(report);
    }

    // Keys typed into the diagram, which has the keyboard (a tool's gesture or a dialog's close
    // gives it back).
    bool keys(const std::string &keys) const
    {
        run_command("xdotool key " + keys);
        return idle();
    }
    // Edit > Undo of the main window's bar, the item saying Undo, or Redo once the command was
    // taken back.
    bool edit_undo_item() const { return choose_from_menu(main, 54, 70, 31) && idle(); }

    // The gestures that make each command.
    bool query() const
    {
        const bool open = wait_until([&] {
            run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::query)) + " click 1 " + at(400, 300) + " mousedown 1; " + kIdle + "; xdotool " +
                        at(450, 320) + "; " + kIdle + "; xdotool " + at(520, 340) + "; " + kIdle + "; xdotool mouseup 1");
            return wait_until([] { return shown("^Query"); }, 3);
        });
        if (!open)
            return false;
        const std::string dialog = window_named("^Query", 5);
        run_command("xdotool mousemove --window " + dialog + " 200 200 click --delay 0 1; " + kIdle +
                    "; xdotool type --delay 5 'select name dname, location from dept'");
        run_command("xdotool mousemove --window " + dialog + " 270 305 click --delay 0 1");
        return none_shown("^Query", 15) && idle();
    }
    // The summary-column tool clicked into G_EMP's box; its dialog's OK.
    bool summary_column() const
    {
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::summary)) + " click 1 sleep 0.3 " + at(250, 228) + " click --delay 0 1");
        const std::string dialog = window_named("^Summary Column$", 20);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 110 286 click --delay 0 1");
        return none_shown("^Summary Column$", 15) && idle();
    }
    // The link tool dragged from DEPT_NAME of G_DEPT to EMP_DEPT_ID of G_EMP; the new link's
    // dialog closed.
    bool link() const
    {
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::link)) + " click 1 " + at(100, 148) + " mousedown 1; " + kIdle + "; xdotool " +
                    at(180, 200) + "; " + kIdle + "; xdotool " + at(250, 228) + "; " + kIdle + "; xdotool mouseup 1");
        return idle() && close_link_dialog();
    }
    // The Data Link dialog, which opens on the link made or given again, closed by its Close.
    bool close_link_dialog() const
    {
        const std::string dialog = window_named("^Data Link$", 20);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 320 222 click --delay 0 1");
        return none_shown("^Data Link$", 15) && idle();
    }
    // The cross-product tool drawn round G_DEPT's box and its connector to Q_DEPT; the new
    // group's dialog closed.
    bool cross_product() const
    {
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::cross_product)) + " click 1 " + at(35, 72) + " mousedown 1; " + kIdle + "; xdotool " +
                    at(100, 150) + "; " + kIdle + "; xdotool " + at(172, 205) + "; " + kIdle + "; xdotool mouseup 1");
        return idle() && close_group_dialog();
    }
    // The Group dialog, which opens on a cross product drawn or given again, closed by its Close.
    bool close_group_dialog() const
    {
        const std::string dialog = window_named("^Group$", 20);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 298 172 click --delay 0 1");
        return none_shown("^Group$", 15) && idle();
    }
};
