// The help files a caller opened and the topics it had shown. A topic the file holds is shown
// in the help window, a top-level window of the calling thread whose title is the file's and
// whose read-only text is the topic's heading and paragraphs; the topics asked for are also
// kept in memory for the caller to read back.
//
// A help file is text: "@title" and the window's title on a line, then each topic as a line
// "@topic", its name (or names joined by commas) and its heading, followed by its paragraphs (lines
// joined by spaces, a blank line between paragraphs). Lines starting with "#" are remarks. A topic
// the file lacks shows its "_START" topic; a file without topics is still opened, and shows
// nothing. A topic asked for without a file (handle 0) is one of the help file opened last and
// still open: the help system a host started, in which a library it hosts shows its topics.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "help.h"
#include "win.h"
#include "win_controls.h"
#include "win_font.h"

namespace {

struct topic_text {
    std::string heading, body;
};

struct help_file {
    std::string path, title, topic;
    std::map<std::string, topic_text> topics;
};

std::mutex lock;
// The help files open in the process, the latest last: the one the help system shows a topic
// of when no file is named.
std::vector<help_file *> &open_files()
{
    static std::vector<help_file *> files;
    return files;
}

help_file *file_of(intptr_t handle)
{
    if (handle)
        return reinterpret_cast<help_file *>(handle);
    std::lock_guard<std::mutex> hold(lock);
    return open_files().empty() ? nullptr : open_files().back();
}

std::vector<std::string> &shown()
{
    static std::vector<std::string> topics;
    return topics;
}

std::string trimmed(const std::string &line)
{
    const size_t from = line.find_first_not_of(" \t\r");
    if (from == std::string::npos)
        return {};
    return line.substr(from, line.find_last_not_of(" \t\r") - from + 1);
}

void read_topics(std::istream &in, help_file &file)
{
    topic_text *current = nullptr;
    std::vector<topic_text *> aliases;
    // The topic read so far goes to the other names it was given.
    auto share = [&] {
        for (topic_text *alias : aliases)
            *alias = *current;
        aliases.clear();
    };
    bool paragraph_open = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#')
            continue;
        const std::string text = trimmed(line);
        if (text.rfind("@title", 0) == 0) {
            file.title = trimmed(text.substr(6));
            continue;
        }
        if (text.rfind("@topic", 0) == 0) {
            if (current)
                share();
            const std::string rest = trimmed(text.substr(6));
            const size_t space = rest.find_first_of(" \t");
            const std::string names = rest.substr(0, space);
            current = nullptr;
            // Names joined by commas share the topic's text.
            std::vector<topic_text *> named;
            for (size_t from = 0; from < names.size();) {
                const size_t comma = std::min(names.find(',', from), names.size());
                if (comma > from)
                    named.push_back(&file.topics[names.substr(from, comma - from)]);
                from = comma + 1;
            }
            if (named.empty())
                continue;
            current = named.front();
            current->heading = space == std::string::npos ? names.substr(0, names.find(',')) : trimmed(rest.substr(space));
            current->body.clear();
            aliases.assign(named.begin() + 1, named.end());
            paragraph_open = false;
            continue;
        }
        if (!current)
            continue;
        if (text.empty()) {
            paragraph_open = false;
            continue;
        }
        if (paragraph_open)
            current->body += ' ';
        else if (!current->body.empty())
            current->body += "\r\n\r\n";
        current->body += text;
        paragraph_open = true;
    }
    if (current)
        share();
}

// ---- The help window: one for the process, made on the thread that first shows a topic.

constexpr const char *kWindowClass = "hembrock_help";
win_window *g_window = nullptr;
win_window *g_text = nullptr;
win_font *g_font = nullptr;

intptr_t help_window_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WIN_SIZE:
        if (win_is_window(g_text))
            win_move(g_text, 0, 0, int(lparam & 0xFFFF), int((lparam >> 16) & 0xFFFF));
        return 0;
    case WIN_CLOSE:
        // Closing only hides it: the next topic shows it again.
        win_show(window, 0);
        return 0;
    case WIN_DESTROY:
        if (window == g_window) {
            g_window = g_text = nullptr;
            win_font_destroy(std::exchange(g_font, nullptr));
        }
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

// The help window showing the topic; false when it cannot be made.
bool show_in_window(const help_file &file, const topic_text &topic)
{
    if (!win_is_window(g_window)) {
        static std::once_flag registered;
        std::call_once(registered, [] {
            win_register_system_controls();
            win_register_class(kWindowClass, help_window_proc);
        });
        const int width = 480, height = 360;
        g_window = win_create(kWindowClass, "", 0, 120, 80, width, height, nullptr);
        if (!g_window)
            return false;
        g_text = win_create("edit", "",
                            WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_ES_MULTILINE | WIN_ES_READONLY, 0, 0, width,
                            height, g_window);
        win_logfont face{};
        face.height = -15;
        std::snprintf(face.face, sizeof face.face, "Liberation Sans");
        g_font = win_font_create(&face, 96);
        if (g_font && g_text)
            win_send(g_text, WIN_SETFONT, reinterpret_cast<uintptr_t>(g_font), 0);
    }
    win_set_text(g_window, file.title.empty() ? "Help" : file.title.c_str());
    win_show(g_window, 1);
    if (win_is_window(g_text)) {
        win_set_text(g_text, (topic.heading + "\r\n\r\n" + topic.body).c_str());
    }
    return true;
}

}  // namespace

extern "C" int hemopen(int32_t mode, const char *path, intptr_t *handle)
{
    *handle = 0;
    if (!path || mode != 2)
        return 1;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 1;
    auto *file = new help_file{path, {}, {}, {}};
    read_topics(in, *file);
    {
        std::lock_guard<std::mutex> hold(lock);
        open_files().push_back(file);
    }
    *handle = reinterpret_cast<intptr_t>(file);
    return 0;
}

extern "C" int hemtopic(intptr_t handle, uint32_t mask, const char *topic)
{
    help_file *file = file_of(handle);
    if (!file)
        return 1;
    if (mask & 32)
        file->topic = topic ? topic : "";
    return 0;
}

extern "C" int hemshow(intptr_t handle)
{
    help_file *file = file_of(handle);
    if (!file || file->topic.empty())
        return 1;
    {
        std::lock_guard<std::mutex> hold(lock);
        shown().push_back(file->topic);
    }
    // A topic the file lacks shows its start topic, where the reader can go on from.
    auto found = file->topics.find(file->topic);
    if (found == file->topics.end())
        found = file->topics.find("_START");
    if (found == file->topics.end())
        return 0;
    return show_in_window(*file, found->second) ? 0 : 1;
}

extern "C" int hemactivate(void)
{
    if (!win_is_window(g_window))
        return 1;
    win_show(g_window, 1);
    win_activate(g_window);
    return 0;
}

extern "C" int hemclose(intptr_t handle)
{
    // The help window goes with the help system.
    if (handle && win_is_window(g_window))
        win_destroy(g_window);
    auto *file = reinterpret_cast<help_file *>(handle);
    {
        std::lock_guard<std::mutex> hold(lock);
        std::erase(open_files(), file);
    }
    delete file;
    return 0;
}

extern "C" int32_t hemcount(void)
{
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int32_t>(shown().size());
}

extern "C" const char *hemshown(int32_t n)
{
    std::lock_guard<std::mutex> hold(lock);
    return n >= 0 && n < static_cast<int32_t>(shown().size()) ? shown()[size_t(n)].c_str() : nullptr;
}
