// The file layer's program starter, which the cards' launch buttons use. A card file comes
// from outside, so its command line may name only a program of the product's own folder
// ($QUENDAL_HOME/bin): it is started by its absolute path with the line's words as its
// arguments, never through a shell and never looked up along the search path. Any other
// target is refused.
#include "viewer_internal.h"

#include "core.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace lumbrisk {

namespace {

// The words of a command line: blanks separate them, double quotes group blanks into one.
std::vector<std::string> words_of(const char *line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (const char *p = line; *p; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

std::string product_bin()
{
    char home[512];
    int status = 0;
    const int n = core_config_get(&status, "QUENDAL_HOME", 12, home, sizeof home - 1);
    if (status != 0 || n <= 0)
        return {};
    home[n] = 0;
    char resolved[PATH_MAX];
    if (!realpath(home, resolved))
        return {};
    std::string bin = resolved;
    if (bin.back() != '/')
        bin += '/';
    return bin + "bin/";
}

} // namespace

void reap_children(std::vector<int> *children)
{
    if (!children)
        return;
    std::vector<int> running;
    for (int pid : *children)
        if (waitpid(pid, nullptr, WNOHANG) == 0)
            running.push_back(pid);
    children->swap(running);
}

int run_command_line(std::vector<int> *children, const char *command_line)
{
    reap_children(children);
    std::vector<std::string> words = words_of(command_line ? command_line : "");
    if (words.empty())
        return 14;
    const std::string &program = words[0];
    // A program is named by its own name alone: no folder, no way out of the product's.
    if (program.find('/') != std::string::npos || program.find('\\') != std::string::npos || program == "." ||
        program == "..")
        return 14;
    const std::string bin = product_bin();
    if (bin.empty())
        return 14;
    char resolved[PATH_MAX];
    const std::string path = bin + program;
    if (!realpath(path.c_str(), resolved) || std::strncmp(resolved, bin.c_str(), bin.size()) != 0)
        return 14;
    struct stat st {};
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode) || access(resolved, X_OK) != 0)
        return 14;
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, resolved, nullptr, nullptr, argv.data(), environ) != 0)
        return 1;
    // The program runs on its own, as a program started from a help card does; the viewer
    // reaps it once it has ended.
    if (children)
        children->push_back(pid);
    return 0;
}

} // namespace lumbrisk
