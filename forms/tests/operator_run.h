// ambervik in an operator's hands on a private X server, for the display suites that drive a
// form as its user does: the program started with no setting but the display (and the
// settings a user gives it), keys and clicks through xdotool, and waits for the events the
// program writes (its event file, its windows, its end).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forms/test_host.h"
#include "process_end.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"

inline const std::string kSamples = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";

// The text as one word of the shell.
inline std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// The title of the runtime's alerts, as its message file has it.
inline std::string alert_title()
{
    return forms_shell("sed -n 's/^223, //p' " + std::string(QUENDAL_SOURCE_DIR) + "/msg/MERROW45/FMC.msg");
}

// One run of ambervik on the sample form, its event file and state log in the scratch folder.
struct operator_run {
    forms_scratch &scratch;
    pid_t pid = -1;
    int status = -1;
    std::string window;
    std::string events, log;

    // `settings` are further NAME=value words of the environment; the first click goes to
    // `click_x`, `click_y` of the window, into the form's first item.
    operator_run(forms_scratch &s, const std::string &user, const std::string &form = kSamples + "/orders.fmx",
                 const std::string &title = "Orders", const std::vector<std::string> &settings = {},
                 int click_x = 40, int click_y = 20)
        : scratch(s)
    {
        events = scratch.path("typed.play");
        log = scratch.path("typed.log");
        std::string program = AMBERVIK_PATH;
        const std::string module = form, userid = "USERID=" + user, record = "RECORD=" + events,
                          state = "LOG=" + log;
        std::string path = "PATH=/usr/bin:/bin", display = "DISPLAY=" + test_display().name;
        char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(userid.c_str()),
                        const_cast<char *>(record.c_str()), const_cast<char *>(state.c_str()), nullptr};
        std::vector<char *> envp = {path.data(), display.data()};
        for (const std::string &setting : settings) envp.push_back(const_cast<char *>(setting.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid = -1;
        if (pid > 0)
            window = find_window("^" + title + "$", 60000);
        // The keyboard goes to the form once the operator clicks into its first item, once the
        // program has dealt with its window's showing (taken as it maps, it may not have yet).
        if (!window.empty()) {
            EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(window)))) << "the form's window did not settle";
            click(click_x, click_y);
            wait_until([&] { return count("^WINDOW .* ACTIVATE") > 0; });
        }
    }
    ~operator_run()
    {
        if (running()) EXPECT_TRUE(end_child(pid, &status)) << "the runtime did not end on SIGTERM";
    }
    // The server takes the move and the click of one xdotool call in turn, so the click lands
    // where the move put the pointer without waiting for it: a wait (--sync) lasts out xdotool's
    // whole timeout when the pointer already stands there, as it does for the first click of a
    // case's second run on a window shown at the same place.
    void click(int x, int y)
    {
        forms_shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1");
    }
    int count(const std::string &pattern) const
    {
        return std::atoi(forms_shell("grep -c " + quoted(pattern) + " " + events + " 2>/dev/null").c_str());
    }
    // Presses keys and waits for the event file to show the key function they end with.
    bool press(const std::string &keys, const std::string &function)
    {
        const int before = count("^KEY " + function + "$");
        forms_shell("xdotool key --delay 60 " + keys);
        return wait_until([&] { return count("^KEY " + function + "$") > before; });
    }
    // Waits until the form has dealt with what was sent to it and drawn what that changed: a
    // key function's event is written as the key is taken, before the form repaints for it.
    bool settled() { return !window.empty() && wait_until_idle(uint32_t(std::stoul(window))); }
    // Types the text and waits until the form has taken every key of it. Its letters past ASCII
    // go on keys of their own first, and the form hears of the new map before the first press:
    // xdotool would otherwise lend one spare key to each such letter in turn, and a form that
    // reads a press after the key was lent again takes it as the next letter, or as none.
    bool type(const std::string &text)
    {
        const uint32_t form = uint32_t(std::stoul(window));
        if (!put_characters_on_keyboard(text) || !wait_until_idle(form)) return false;
        forms_shell("xdotool type --delay 60 " + quoted(text));
        return wait_until_idle(form);
    }
    // Enter_query, Next_item to the customer's name, the criterion typed there, Execute_query.
    bool query(const std::string &criterion)
    {
        if (!press("F2", "Enter_query") || !press("Tab", "Next_item") || !type(criterion)) return false;
        return press("F3", "Execute_query");
    }
    // The first order of the customer the query finds changed to `amount` on screen, then Exit:
    // the window of the save question that comes up, empty when none does.
    std::string change_amount_and_exit(const std::string &criterion, const std::string &amount)
    {
        if (!query(criterion) || !press("F4", "Next_block") || !press("Tab Tab Tab", "Next_item")) return "";
        forms_shell("xdotool key --delay 60 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
        return type(amount) && press("F9", "Exit") ? question() : "";
    }
    // Exit, and the run ends; a query that found nothing leaves enter-query mode first, by Exit.
    bool leave(bool found)
    {
        if (!found && !press("F9", "Exit")) return false;
        return press("F9", "Exit") && ended();
    }
    bool running()
    {
        if (pid <= 0) return false;
        if (status != -1) return false;
        return waitpid(pid, &status, WNOHANG) == 0 ? (status = -1, true) : false;
    }
    bool ended() { return wait_until([&] { return !running(); }); }
    // The window of the engine's question, once it is up, has the keyboard and has drawn
    // itself (taken as it maps, it may not have yet).
    std::string question()
    {
        const std::string id = find_window("^" + alert_title() + "$", 30000);
        if (!id.empty()) {
            wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == id; });
            EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(id)))) << "the question did not settle";
        }
        return id;
    }
    // The names the state log showed for the customers after the query ran (after the first
    // `keys` key events, the last of them Execute_query), in order.
    std::string names_shown(int keys = 3) const
    {
        return forms_shell("awk '/- KEY$/ {n++} /FIELD NAME/ {getline; if (n > " + std::to_string(keys) +
                           ") {sub(/^ *VALUE */, \"\"); gsub(/\"/, \"\"); print}}' " + log);
    }
};

inline std::string sample_database(forms_scratch &scratch)
{
    const std::string db = scratch.path("orders.db");
    forms_shell("rm -f " + db + " && sqlite3 " + db + " < " + kSamples + "/orders.sql");
    return db;
}

// A screenshot's pixels as red, green and blue bytes, row after row.
struct picture {
    int width = 0, height = 0;
    std::string rgb;
    bool load(const std::string &shot)
    {
        if (std::sscanf(forms_shell("identify -format '%w %h' " + shot).c_str(), "%d %d", &width, &height) != 2) return false;
        const std::string raw = shot + ".rgb";
        forms_shell("convert " + shot + " -depth 8 rgb:" + raw);
        std::ifstream in(raw, std::ios::binary);
        rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return int(rgb.size()) == 3 * width * height;
    }
    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
        const auto *p = reinterpret_cast<const unsigned char *>(rgb.data()) + 3 * (size_t(y) * width + x);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    bool dark(int x, int y) const
    {
        const uint32_t c = at(x, y);
        return c != 0xFFFFFFFFu && (c >> 16) < 64 && ((c >> 8) & 0xFF) < 64 && (c & 0xFF) < 64;
    }
};
