// The designer program as the display suites drive it through its windows: started in a folder
// of its own beside the sample database, its menus, its file dialogs through the location
// dialog, its layout's picture, and brisolt run on what it saved.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "designer_steps.h"
#include "model_palette.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"

// A new report's data model with its query dialog open (`Designer::new_report_query`): the
// model's window, its palette's top `bar` pixels down, the dialog's window; `failed` says which
// step did not happen when `dialog` is "".
struct NewReportQuery {
    std::string model, dialog, failed;
    int bar = 0;
    // An xdotool move to (x, y) of the diagram, below the model's palette bar.
    std::string at(int x, int y) const
    {
        return "mousemove --window " + model + " " + std::to_string(x) + " " + std::to_string(y + bar);
    }
};

// The designer program in a folder of its own with the sample database.
struct Designer {
    const TemporaryFolder &dir;
    pid_t pid = -1;
    std::string main;

    explicit Designer(const TemporaryFolder &folder, const std::string &extra = "")
        : dir(folder), pid(launch_designer(folder, extra.empty() ? std::vector<std::string>{} : std::vector{extra})),
          main(window_named("^Tarvex Designer$"))
    {
    }
    ~Designer() { end_designer(pid); }
    int status = -1;  // how the program ended: its exit status, 0 with no leak reported
    bool ended(int seconds) { return designer_ended(pid, status, seconds); }
    bool menu(int bar_x, int item_x, int item_y) { return choose_from_menu(main, bar_x, item_x, item_y); }
    // The words of a menu of the main window's bar as its pull-down shows them, read from a
    // picture of the pull-down by tesseract, without blanks; the pull-down is closed again.
    std::string pull_down_words(int bar_x, const std::string &png)
    {
        if (!pull_down_opened(main, bar_x))
            return "";
        const std::string pull_down = shown_pull_down();
        run_command("import -window " + pull_down + " " + png);
        run_command("convert " + png + " -bordercolor white -border 10 -resize 300% -colorspace gray " + png);
        const std::string words = run_command("tesseract " + png + " - --psm 6 -c tessedit_char_whitelist="
                                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+. 2>/dev/null | tr -d ' '");
        run_command("xdotool key Escape");
        pull_down_gone(10);
        return words;
    }

    // The data model, a document of the main window, once it shows there: its palette's border
    // below the main window's bar and the data model's toolbar.
    std::string data_model() { return model_bar(main) > 0 ? main : ""; }

    // The words of the main window's bar, read by tesseract.
    std::string bar_words()
    {
        const std::string bar = dir.str() + "/bar.png";
        run_command("import -window " + main + " -crop 640x20+0+0 +repage " + bar + " && convert " + bar +
                    " -resize 300% -colorspace gray " + bar);
        return run_command("tesseract " + bar + " - --psm 7 2>/dev/null");
    }

    // File > Exit with the program-unit editor open: Yes (155, 107) to closing the report's
    // other windows, the editor among them, and the designer ends with status 0 (no leak
    // reported by the sanitizer's check at exit).
    void exit_closing_the_editor()
    {
        ASSERT_TRUE(file(286));
        const std::string others = window_named("^Tarvex$", 20);
        ASSERT_FALSE(others.empty()) << "Exit did not say the editor would close";
        EXPECT_NE(run_command("xdotool getwindowgeometry " + others).find("400x140"), std::string::npos);
        run_command("xdotool mousemove --window " + others + " 155 107 click --delay 0 1");
        ASSERT_TRUE(ended(30)) << (shown("^Tarvex$") ? "Exit asked another question" : "the designer did not end");
        EXPECT_EQ(status, 0) << slurp(dir.str() + "/said.txt");
    }

    // The report file opened, its layout shown and F_PAY clicked in it (540, 157), then Tools >
    // Program Unit Editor... (290, 31): the editor on the field's format trigger once it has
    // dealt with its opening, or "" when a step failed.
    std::string pay_trigger_editor(const std::string &report)
    {
        if (main.empty() || !open_file(report) || !file(172) || layout_shown(dir.str() + "/layout.png").empty())
            return "";
        run_command("xdotool mousemove --window " + main + " 540 157 click --delay 0 1");
        if (!wait_until_idle(uint32_t(std::strtoul(main.c_str(), nullptr, 10))) || !menu(240, 290, 31))
            return "";
        const std::string editor = window_named("Program Unit Editor", 20);
        return !editor.empty() && wait_until_idle(uint32_t(std::strtoul(editor.c_str(), nullptr, 10))) ? editor : "";
    }

    // A line typed into the editor on its trigger's line between "begin" and "return" (30, 97),
    // after the keys `before` ("End Return": a line of its own): true once the editor has dealt
    // with it.
    bool type_in_trigger(const std::string &editor, const std::string &line, const std::string &before = "")
    {
        run_command("xdotool mousemove --window " + editor + " 30 97 click --delay 0 1; " + kIdle + "; xdotool " +
                    (before.empty() ? std::string() : "key " + before + " ") + "type --delay 5 '" + line + "'");
        return wait_until_idle(uint32_t(std::strtoul(editor.c_str(), nullptr, 10)));
    }

    // File menu items by their place: New Report 30, Open 48, Save 92, Save As 110, Data Model
    // 155, Layout 172, Parameter Form 190, Run Report 216, Exit 286.
    bool file(int y) { return menu(20, 40, y); }

    // File > New Report, its data model, and the palette's query tool dragged across the
    // diagram from (52, 40) to (172, 70): the query dialog open.
    NewReportQuery new_report_query()
    {
        NewReportQuery q;
        const auto failed = [&](const char *why) {
            q.failed = why;
            q.dialog.clear();
            return q;
        };
        if (main.empty())
            return failed("the designer's main window did not appear");
        if (!file(30) || !file(155))
            return failed("File > New Report was not chosen");
        q.model = data_model();
        if (q.model.empty())
            return failed("the data model did not open");
        q.bar = model_bar(q.model);
        if (q.bar <= 0)
            return failed("the data model's palette was not drawn");
        if (!wait_until([&] {
                run_command("xdotool " + q.at(model_tool_x(), model_tool_y(model_tool::query)) + " click 1 " +
                            q.at(52, 40) + " mousedown 1; " + kIdle + "; xdotool " + q.at(110, 55) + "; " + kIdle +
                            "; xdotool " + q.at(172, 70) + "; " + kIdle + "; xdotool mouseup 1");
                return wait_until([] { return shown("^Query"); }, 3);
            }))
            return failed("the query dialog did not open");
        q.dialog = window_named("^Query", 5);
        return q.dialog.empty() ? failed("the query dialog did not open") : q;
    }

    // File > Open of a definition file: the location dialog's File System and OK, then its name.
    bool open_file(const std::string &file)
    {
        if (!this->file(48))
            return false;
        const std::string location = window_named("^Choose Location$", 20);
        if (location.empty())
            return false;
        run_command("xdotool mousemove --window " + location + " 189 197 click --delay 0 1");
        if (window_named("^Open$", 20).empty())
            return false;
        run_command("xdotool type '" + file + "' && xdotool key Return");
        return wait_until([] { return run_command("xdotool search --onlyvisible --name '^Open$' 2>/dev/null").empty(); });
    }

    // File > Save As to a file: the location dialog's File System and OK, then the file's name.
    bool save_as(const std::string &file)
    {
        if (!this->file(110))
            return false;
        const std::string location = window_named("^Choose Location$", 20);
        if (location.empty())
            return false;
        run_command("xdotool mousemove --window " + location + " 189 197 click --delay 0 1");
        if (!none_shown("^Choose Location$") || window_named("^Save", 10).empty())
            return false;
        run_command("xdotool type '" + file + "' && xdotool key Return");
        return true;
    }

    // The report total's field, its box from (407, 280) to (580, 298) of the main window,
    // dragged an inch right in the layout.
    void drag_report_total()
    {
        run_command("xdotool mousemove --window " + main + " 480 289 mousedown 1; " + kIdle +
                    "; xdotool mousemove --window " + main + " 530 289; " + kIdle + "; xdotool mousemove --window " +
                    main + " 576 289; " + kIdle + "; xdotool mouseup 1");
    }

    // The main window's picture once the layout has drawn in it (`layout_drawn`), "" when it
    // did not.
    std::string layout_shown(const std::string &png, int ink = 3000)
    {
        return layout_drawn(main, png, ink) ? png : "";
    }
};


// The default-layout dialog's first `rows` columns all chosen or all left: the rows 31 pixels
// apart from (193, 203), a chosen one drawn light on dark, a click choosing or leaving it. The
// rows are read once the dialog's picture stands still, and read again after the clicks until
// they are as asked.
inline bool choose_layout_columns(const std::string &dialog, const std::string &png, int rows, bool chosen)
{
    const auto rows_chosen = [&] {
        std::string last;
        wait_until([&] {
            run_command("import -window " + dialog + " " + png);
            const std::string now = slurp(png);
            const bool still = now == last;
            last = now;
            return still;
        }, 10);
        std::vector<bool> states;
        for (int row = 0; row < rows; ++row)
            states.push_back(dark_in(png, 172, 195 + 31 * row, 278, 211 + 31 * row) > 1200);
        return states;
    };
    const std::vector<bool> wanted(size_t(rows), chosen);
    for (int round = 0; round < 3; ++round) {
        const std::vector<bool> now = rows_chosen();
        if (now == wanted)
            return true;
        for (int row = 0; row < rows; ++row)
            if (now[size_t(row)] != chosen)
                run_command("xdotool mousemove --window " + dialog + " 193 " + std::to_string(203 + 31 * row) + " click --delay 0 1");
        if (wait_until([&] { return rows_chosen() == wanted; }, 5))
            return true;
    }
    return false;
}

inline std::string brisolt_pdf(const TemporaryFolder &dir, const std::string &name, const std::string &extra = "")
{
    const std::string pdf = dir.str() + "/" + name + ".pdf";
    int status = 0;
    run_command("env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " userid=scott/tiger@" + dir.str() +
                    "/demo.db report=" + dir.str() + "/" + name + ".rex destype=file desname=" + pdf +
                    " desformat=pdf batch=yes " + extra + " >/dev/null 2>&1",
                &status);
    return status == 0 ? pdf : "";
}
