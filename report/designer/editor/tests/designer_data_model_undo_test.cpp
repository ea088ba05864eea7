// The data model's last command taken back and given again through the designer's windows, the
// outcome read in the saved report's text: a new query, a group's new column, a data link and a
// cross product, each made in the designer started as a person starts it on a private X server.
// Save lets go of the command (it can no longer be undone), so what the report holds with the
// command made is read from a second designer that only makes it and saves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "designer_steps.h"
#include "model_palette.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// What diff says between two saved reports, "" when they are the same.
std::string differences(const TemporaryFolder &dir, const std::string &expected, const std::string &saved)
{
    std::ofstream(dir.str() + "/expected.rex") << expected;
    std::ofstream(dir.str() + "/saved.rex") << saved;
    return run_command("diff " + dir.str() + "/expected.rex " + dir.str() + "/saved.rex");
}

int occurrences(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// The designer on the demo report in a folder of its own, its data model open.
struct Session {
    TemporaryFolder dir{"designer-model-undo"};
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
        run_command("xdotool mousemove --window " + dialog + " 200 200 click 1; " + kIdle +
                    "; xdotool type --delay 5 'select name dname, location from dept'");
        run_command("xdotool mousemove --window " + dialog + " 270 305 click 1");
        return wait_until([] { return !shown("^Query"); }, 15) && idle();
    }
    // The summary-column tool clicked into G_EMP's box; its dialog's OK.
    bool summary_column() const
    {
        run_command("xdotool " + at(model_tool_x(), model_tool_y(model_tool::summary)) + " click 1 sleep 0.3 " + at(250, 228) + " click 1");
        const std::string dialog = window_named("^Summary Column$", 20);
        if (dialog.empty())
            return false;
        run_command("xdotool mousemove --window " + dialog + " 110 286 click 1");
        return wait_until([] { return !shown("^Summary Column$"); }, 15) && idle();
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
        run_command("xdotool mousemove --window " + dialog + " 320 222 click 1");
        return wait_until([] { return !shown("^Data Link$"); }, 15) && idle();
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
        run_command("xdotool mousemove --window " + dialog + " 298 172 click 1");
        return wait_until([] { return !shown("^Group$"); }, 15) && idle();
    }
};

// For each command, two designers on the demo report: the first makes it and takes it back with
// Control+Z, the second with Edit > Undo, and the report saved then is the one saved before. Both
// make it again; the first saves it so, the second takes it back with Control+Z, gives it again
// with Control+Y, takes it back and gives it again with Edit > Undo (the item then saying Redo)
// and saves: the two saved reports are the same, and hold the command's mark once more than the
// report before. A link or a cross product made, and given again, opens its dialog.
TEST(DesignerDataModelUndo, EachCommandUndoneAndRedoneLeavesTheSavedReportItsCommandGives)
{
    ASSERT_EQ(test_display().error, "");
    const struct {
        const char *name;
        bool (Session::*make)() const;
        const char *mark;  // a line the saved report holds once more with the command made
        bool (Session::*redone)() const;  // what follows the command given again
    } commands[] = {
        {"new query", &Session::query, "select name dname, location from dept", &Session::idle},
        {"new column", &Session::summary_column, "<<\"CS_1\">>", &Session::idle},
        {"data link", &Session::link, "DEFINE  GUQ2_LINK", &Session::close_link_dialog},
        {"cross product", &Session::cross_product, "CROSS_PROD       = 1", &Session::close_group_dialog},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        std::string before, with;
        {
            Session made;
            ASSERT_TRUE(made.open()) << "the data model did not open: " << slurp(made.dir.str() + "/said.txt");
            before = made.save();
            ASSERT_FALSE(before.empty()) << "Save wrote nothing";
            ASSERT_TRUE((made.*command.make)()) << slurp(made.dir.str() + "/said.txt");
            ASSERT_TRUE(made.keys("ctrl+z"));
            EXPECT_EQ(differences(made.dir, before, made.save()), "") << "Control+Z left the command's mark";
            ASSERT_TRUE((made.*command.make)());
            with = made.save();
            EXPECT_EQ(occurrences(with, command.mark), occurrences(before, command.mark) + 1) << "the command made nothing";
            EXPECT_EQ(exited_cleanly(made.main, made.pid, made.dir), "");
        }
        Session redone;
        ASSERT_TRUE(redone.open()) << "the data model did not open: " << slurp(redone.dir.str() + "/said.txt");
        ASSERT_EQ(differences(redone.dir, before, redone.save()), "");
        ASSERT_TRUE((redone.*command.make)()) << slurp(redone.dir.str() + "/said.txt");
        ASSERT_TRUE(redone.edit_undo_item());
        EXPECT_EQ(differences(redone.dir, before, redone.save()), "") << "Edit > Undo left the command's mark";
        ASSERT_TRUE((redone.*command.make)());
        ASSERT_TRUE(redone.keys("ctrl+z"));
        ASSERT_TRUE(redone.keys("ctrl+y"));
        ASSERT_TRUE((redone.*command.redone)()) << "Control+Y: the object's dialog did not open again";
        ASSERT_TRUE(redone.edit_undo_item());
        ASSERT_TRUE(redone.edit_undo_item());
        ASSERT_TRUE((redone.*command.redone)()) << "the Redo item: the object's dialog did not open again";
        EXPECT_EQ(differences(redone.dir, with, redone.save()), "")
            << "what was undone and redone is not what the command made";
        EXPECT_EQ(exited_cleanly(redone.main, redone.pid, redone.dir), "");
    }
}

}  // namespace
