// The designer driven as a person drives it around its interpreter: started on a copy of a
// report of a folder, its menus, its interpreter's console and its runs, and what they did read
// outside it (tesseract on its windows, pdftotext on the run's PDF).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "designer_steps.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace designer_interpreter {

// The words of a window's picture as tesseract reads them, lines joined by blanks.
inline std::string words_of(const std::string &window, const std::string &png)
{
    run_command("import -window " + window + " " + png + " && convert " + png +
                " -colorspace gray -resize 300% -sharpen 0x1 -depth 8 " + reading_copy(png));
    return block_words(reading_copy(png));
}

// The words of the PDF, as pdftotext gives them.
inline std::string pdf_text(const std::string &pdf) { return run_command("pdftotext -layout " + pdf + " - 2>/dev/null"); }

// The designer on a copy of the sample report, its output to a PDF file of the folder.
struct Designer {
    const TemporaryFolder &dir;
    pid_t pid = -1;
    std::string main;
    std::string read;  // what tesseract read in the last picture `where` took, for a failure's message

    Designer(const TemporaryFolder &folder, const std::string &report)
        : dir(folder),
          pid(launch_designer(folder, {"report=" + folder.str() + "/" + report, "destype=file",
                                       "desname=" + folder.str() + "/out.pdf", "desformat=pdf"})),
          main(find_window("^Tarvex Designer$"))
    {
    }
    ~Designer() { end_designer(pid); }
    uint32_t id(const std::string &window) const { return uint32_t(std::strtoul(window.c_str(), nullptr, 10)); }
    bool idle() const { return wait_until_idle(id(main)); }
    void click(const std::string &window, int x, int y) const
    {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click --delay 0 1");
    }

    // A menu of the main window's bar and one of its items, taken once the designer has dealt
    // with the command.
    bool menu(int bar_x, int item_x, int item_y) { return choose_from_menu(main, bar_x, item_x, item_y) && idle(); }
    // The layout's bar: File at 20 (Layout 172, Run Report 216, Exit 286), Tools at 240
    // (Interpreter... 49), Window at 280 (its second document 110). The interpreter's bar:
    // Window at 118 (its first document 92), Help at 110 (Help 31).
    bool layout() { return menu(20, 40, 172); }
    bool interpreter() { return menu(240, 270, 49); }
    bool back_to_interpreter() { return menu(280, 330, 110); }
    bool back_to_layout() { return menu(118, 135, 92); }

    // The main window's words, read until they hold `text` (or 20 seconds went by).
    std::string shows(const std::string &text)
    {
        return shows_when([&](const std::string &words) { return words.find(text) != std::string::npos; });
    }
    // The main window's words, read until `done` holds for them (or 20 seconds went by).
    std::string shows_when(const std::function<bool(const std::string &)> &done)
    {
        std::string words;
        wait_until([&] {
            words = words_of(main, dir.str() + "/main.png");
            return done(words);
        }, 20);
        return words;
    }
    // Where the main window shows a word holding `text`, as tesseract finds it in the window's
    // picture: the middle of the word's box in the window's pixels, once it is shown (or 20
    // seconds went by, and then -1, -1).
    std::pair<int, int> where(const std::string &text)
    {
        read.clear();
        const std::string png = dir.str() + "/where.png";
        std::pair<int, int> at{-1, -1};
        wait_until([&] {
            run_command("import -window " + main + " " + png + " && convert " + png +
                        " -colorspace gray -resize 300% -depth 8 " + reading_copy(png));
            // Sparse text finds most words; a tree's rows next to its lines only as a block. The
            // tsv columns: level, page, block, paragraph, line, word, left, top, width, height,
            // confidence, text.
            for (const char *mode : {"11", "6"}) {
                read = run_command("tesseract " + reading_copy(png) + " - --psm " + std::string(mode) + " tsv 2>/dev/null");
                std::istringstream rows(read);
                for (std::string row; std::getline(rows, row);) {
                    std::vector<std::string> cells;
                    std::istringstream split(row);
                    for (std::string cell; std::getline(split, cell, '\t');)
                        cells.push_back(cell);
                    if (cells.size() == 12 && cells[0] == "5" && cells[11].find(text) != std::string::npos) {
                        at = {(std::stoi(cells[6]) + std::stoi(cells[8]) / 2) / 3,
                              (std::stoi(cells[7]) + std::stoi(cells[9]) / 2) / 3};
                        return true;
                    }
                }
            }
            return false;
        }, 20);
        return at;
    }
    void double_click(int x, int y) const
    {
        run_command("xdotool mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click --repeat 2 --delay 60 1");
        idle();
    }
    // The interpreter's console takes the keys with the caret after its prompt: a click right
    // of its last line, the lowest one with ink above the window's bottom 500 (the layout's
    // palette shows below), where the prompt stands.
    void focus_console()
    {
        const std::string png = dir.str() + "/console.png";
        run_command("import -window " + main + " " + png);
        int lowest = -1;
        for (const auto &[at, rgb] : read_png(png, "400x450+0+50"))
            if ((rgb & 0xFF) < 96 && at.second > lowest)
                lowest = at.second;
        click(main, 600, lowest > 0 ? 50 + lowest - 5 : 470);
        idle();
    }
    // A line typed into the console that has the keys.
    void type(const std::string &line)
    {
        run_command("xdotool type --delay 15 \"" + line + "\" && xdotool key Return");
        idle();
    }
    // File > Run Report, then the runtime parameter form's Run Report button: the run starts
    // to the PDF the command line names.
    bool run_report()
    {
        if (!menu(20, 40, 216))
            return false;
        const std::string form = find_window("Runtime Parameter Form", 30000);
        if (form.empty())
            return false;
        wait_until_idle(id(form));
        click(form, 224, 11);
        return true;
    }
    // The run ended: the form has gone and the PDF is written.
    bool run_ended()
    {
        return wait_until([&] {
            return !shown("Runtime Parameter Form") &&
                   pdf_text(dir.str() + "/out.pdf").find("report total") != std::string::npos;
        }, 60);
    }
    // File > Exit, No to saving the report when that is asked (a run alone changes nothing),
    // and the designer ends with status 0 (no leak reported by the sanitizer's check at exit).
    // The designer may end before it could answer a ping, so the menu is not followed by one;
    // the question, when there is one, shows before the designer ends.
    void exit_without_saving()
    {
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 286));
        int s = 0;
        bool ended = false;
        std::string asked;
        ASSERT_TRUE(wait_until([&] {
            ended = waitpid(pid, &s, WNOHANG) == pid;
            return ended || !(asked = find_window("^Tarvex$", 0)).empty();
        })) << "the designer neither asked nor ended";
        if (!ended) {
            // No, once the question has been drawn and takes clicks.
            wait_until_idle(id(asked), 20000);
            click(asked, 200, 88);
            ASSERT_TRUE(wait_until([&] { return waitpid(pid, &s, WNOHANG) == pid; })) << "the designer did not end";
        }
        pid = -1;
        EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << slurp(dir.str() + "/said.txt");
    }
};

// What the folder holds beside what the test itself writes there (pictures, the designer's
// stderr, the run's PDF and the runner's).
inline std::string left_in(const TemporaryFolder &dir)
{
    return run_command("cd " + dir.str() + " && ls -A | grep -v -e '[.]png$' -e '[.]pgm$' -e '^said[.]txt$' -e '[.]pdf$' | sort");
}

// The runner's own batch run of a report of the folder to a PDF file beside it, read by pdftotext.
inline std::string runner_text(const TemporaryFolder &dir, const std::string &report)
{
    int status = -1;
    run_command("env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " userid=scott/tiger@" + dir.str() +
                    "/demo.db report=" + dir.str() + "/" + report + " destype=file desname=" + dir.str() +
                    "/runner.pdf desformat=pdf batch=yes >/dev/null 2>&1",
                &status);
    return status == 0 ? pdf_text(dir.str() + "/runner.pdf") : "";
}

}  // namespace designer_interpreter
