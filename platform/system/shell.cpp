// Program groups as folders of .desktop entries. Each command is parsed from its text as the
// program manager would; the group named by the last CreateGroup is the one items go to.
#include "shell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex shell_lock;
std::vector<std::string> recorded;
std::string current_group;

std::string groups_folder()
{
    if (const char *dir = std::getenv("QUENDAL_PROGRAM_GROUPS"); dir && *dir)
        return dir;
    const char *home = std::getenv("HOME");
    std::string folder = std::string(home && *home ? home : ".") + "/.local";
    for (const char *part : {"/share", "/applications", "/quendal"}) {
        mkdir(folder.c_str(), 0755);
        folder += part;
    }
    return folder;
}

// A group or item name as one file name: the characters a path gives meaning to become '_'.
std::string file_part(const std::string &name)
{
    std::string out = name;
    for (char &c : out)
        if (c == '/' || c == '\0')
            c = '_';
    if (out == "." || out == "..")
        out = "_";
    return out;
}

// The group folder of `name` as it stands on disk, found without regard to case.
std::string group_path(const std::string &name)
{
    std::string folder = groups_folder();
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (dirent *entry = ::readdir(dir)) {
            if (strcasecmp(entry->d_name, file_part(name).c_str()) == 0) {
                std::string found = folder + "/" + entry->d_name;
                ::closedir(dir);
                return found;
            }
        }
        ::closedir(dir);
    }
    return folder + "/" + file_part(name);
}

// Values of a desktop entry stay on one line.
std::string entry_value(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// "[Verb(a,b,...)]" into the verb and its arguments; false for any other shape.
bool parse(const std::string &command, std::string &verb, std::vector<std::string> &args)
{
    if (command.size() < 4 || command.front() != '[' || command.back() != ']')
        return false;
    size_t open = command.find('(');
    if (open == std::string::npos || command[command.size() - 2] != ')')
        return false;
    verb = command.substr(1, open - 1);
    std::string inside = command.substr(open + 1, command.size() - open - 3);
    args.clear();
    size_t at = 0;
    for (;;) {
        size_t comma = inside.find(',', at);
        args.push_back(inside.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

bool write_item(const std::string &group, const std::string &command_line, const std::string &name,
                const std::string &icon, const std::string &icon_index, const std::string &directory)
{
    std::string path = group_path(group) + "/" + file_part(name) + ".desktop";
    std::string temporary = path + ".new";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + entry_value(name) +
                       "\nExec=" + entry_value(command_line) + "\nIcon=" + entry_value(icon) +
                       "\nPath=" + entry_value(directory) + "\nX-Quendal-Icon-Index=" + entry_value(icon_index) +
                       "\n";
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int carry_out(const std::string &command)
{
    std::string verb;
    std::vector<std::string> args;
    if (!parse(command, verb, args))
        return -1;
    if (strcasecmp(verb.c_str(), "CreateGroup") == 0 && !args[0].empty()) {
        std::string path = group_path(args[0]);
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return -1;
        current_group = args[0];
        return 0;
    }
    if (strcasecmp(verb.c_str(), "DeleteGroup") == 0) {
        // A group without a name would be the folder of all groups.
        if (args[0].empty())
            return -1;
        std::string path = group_path(args[0]);
        DIR *dir = ::opendir(path.c_str());
        if (!dir)
            return -1;
        while (dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                std::remove((path + "/" + entry->d_name).c_str());
        ::closedir(dir);
        if (strcasecmp(current_group.c_str(), args[0].c_str()) == 0)
            current_group.clear();
        return ::rmdir(path.c_str()) == 0 ? 0 : -1;
    }
    if (current_group.empty())
        return -1;
    if (strcasecmp(verb.c_str(), "ReplaceItem") == 0 || strcasecmp(verb.c_str(), "DeleteItem") == 0) {
        std::string path = group_path(current_group) + "/" + file_part(args[0]) + ".desktop";
        return ::unlink(path.c_str()) == 0 ? 0 : -1;
    }
    if (strcasecmp(verb.c_str(), "AddItem") == 0 && args.size() >= 7) {
        // Commas of the command line itself stand in front of the six fields that follow it.
        std::string command_line = args[0];
        size_t extra = args.size() - 7;
        for (size_t i = 1; i <= extra; ++i)
            command_line += "," + args[i];
        const std::string *rest = &args[extra];
        return write_item(current_group, command_line, rest[1], rest[2], rest[3], rest[6]) ? 0 : -1;
    }
    return -1;
}

bool read_version(const char *variable, const char *fallback, uint32_t *major, uint32_t *minor, std::string *kind)
{
    const char *text = std::getenv(variable);
    if (!text || !*text)
        text = fallback;
    char name[16] = {};
    unsigned a = 0, b = 0;
    if (kind) {
        if (std::sscanf(text, "%15s %u.%u", name, &a, &b) != 3)
            return false;
        *kind = name;
    } else if (std::sscanf(text, "%u.%u", &a, &b) != 2) {
        return false;
    }
    *major = a;
    *minor = b;
    return true;
}

}  // namespace

extern "C" {

int sys_shell_execute(const char *command)
{
    if (!command)
        return -1;
    std::lock_guard<std::mutex> guard(shell_lock);
    recorded.emplace_back(command);
    return carry_out(command);
}

int sys_shell_request(const char *group, char *answer, size_t size)
{
    if (!group)
        return -1;
    std::lock_guard<std::mutex> guard(shell_lock);
    std::string path = group_path(group);
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return -1;
    std::string text = std::string(group) + "\r\n";
    std::vector<std::string> items;
    while (dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
            items.push_back(name.substr(0, name.size() - 8));
    }
    ::closedir(dir);
    for (const std::string &item : items)
        text += item + "\r\n";
    if (!answer || text.size() + 1 > size)
        return -1;
    std::memcpy(answer, text.c_str(), text.size() + 1);
    return 0;
}

int sys_shell_recorded(size_t index, char *command, size_t size)
{
    std::lock_guard<std::mutex> guard(shell_lock);
    if (index >= recorded.size() || !command || recorded[index].size() + 1 > size)
        return -1;
    std::memcpy(command, recorded[index].c_str(), recorded[index].size() + 1);
    return 0;
}

void sys_shell_forget(void)
{
    std::lock_guard<std::mutex> guard(shell_lock);
    recorded.clear();
    current_group.clear();
}

int sys_shell_version(uint32_t *major, uint32_t *minor)
{
    return major && minor && read_version("QUENDAL_SHELL_VERSION", "4.0", major, minor, nullptr) ? 0 : -1;
}

int sys_system_version(char *kind, size_t size, uint32_t *major, uint32_t *minor)
{
    std::string name;
    if (!major || !minor || !read_version("QUENDAL_SYSTEM_VERSION", "nt 4.0", major, minor, &name))
        return -1;
    if (!kind || name.size() + 1 > size)
        return -1;
    std::memcpy(kind, name.c_str(), name.size() + 1);
    return 0;
}

}  // extern "C"
