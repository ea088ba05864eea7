// Starting a report tool and waiting for it. A tool is started by its absolute path in the
// product home's bin folder, never looked up along the search path, where any folder could
// hold a program of that name; and the caller learns how the tool ended.
#include "bolstrim.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "registry.h"

// Runs one report tool per call and blocks until it has ended. The exported entries pass a tool
// number and their text through with_length or terminated, which differ only in how they measure
// the text, to start_tool. That cuts the text to size, splits it into words and spawns the program
// with the caller's environment. Nothing is kept here between calls.
extern char **environ;

namespace {

// Counts the tool's name, one blank and the arguments: brisolt takes 7 + 1, which leaves 2041 for
// the text.
constexpr size_t kLineMax = 2049;

// The numbers must agree with those the exported entries pass; a null result becomes 3802 in
// start_tool.
const char *program_of(int tool)
{
    switch (tool) {
    case 3: return "brisolt";
    case 4: return "k25des32";
    case 5: return "dunmarr";
    case 6: return "k25mov32";
    case 7: return "dremvik";
    default: return nullptr;
    }
}

std::string product_bin()
{
    // One byte is held back from the size, so the zeroed buffer keeps a final zero.
    char buffer[520] = {};
    uint32_t size = sizeof buffer - 1;
    if (sys_registry_query(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal\\", "QUENDAL_HOME", nullptr, buffer, &size) !=
            SYS_REGISTRY_OK ||
        !buffer[0])
        return std::string();
    std::string home(buffer, strnlen(buffer, sizeof buffer));
    // The check for an empty value above is what allows back() here.
    if (home.back() != '/')
        home += '/';
    return home + "bin/";
}

// The words of a command line: blanks separate them, double quotes group blanks into one.
std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    // any records that a word has begun even if it has no characters, so "" yields an empty word.
    // For example, a "b c"d gives the words a and b cd.
    bool quoted = false, any = false;
    for (char c : line) {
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

int32_t start_tool(int tool, const char *text, size_t length)
{
    const char *program = program_of(tool);
    if (!program)
        return 3802;
    const std::string name = program;
    const size_t room = kLineMax - (name.size() + 1);
    std::string arguments = text ? std::string(text, strnlen(text, length)) : std::string();
    if (arguments.size() > room)
        arguments.resize(room);
    const std::string line = name + " " + arguments;
    const std::string bin = product_bin();
    if (bin.empty())
        return -1;
    const std::string path = bin + name;
    std::vector<std::string> words = words_of(line);
    // These pointers lead into the strings of words, which must stay unchanged until the spawn.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal may interrupt the wait while the tool still runs, so it is taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A tool killed by signal 9 gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A null, zero or negative length means no arguments, yet the tool still runs.
int32_t with_length(int tool, const char *text, const int32_t *length)
{
    const int32_t n = length ? *length : 0;
    return start_tool(tool, text, n > 0 ? static_cast<size_t>(n) : 0);
}

int32_t terminated(int tool, const char *text)
{
    return start_tool(tool, text, text ? std::strlen(text) : 0);
}

} // namespace

extern "C" {
int32_t ym2run(const char *, const int32_t *) { return 3802; }
int32_t ymcrun(const char *) { return 3802; }
int32_t ym2rrb(const char *text, const int32_t *length) { return with_length(3, text, length); }
int32_t ymcrrb(const char *text) { return terminated(3, text); }
int32_t ym2srb(const char *text, const int32_t *length) { return with_length(4, text, length); }
int32_t ymcsrb(const char *text) { return terminated(4, text); }
int32_t ym2con(const char *text, const int32_t *length) { return with_length(5, text, length); }
int32_t ymccon(const char *text) { return terminated(5, text); }
int32_t ym2mov(const char *text, const int32_t *length) { return with_length(6, text, length); }
int32_t ymcmov(const char *text) { return terminated(6, text); }
int32_t ym2srv(const char *text, const int32_t *length) { return with_length(7, text, length); }
int32_t ymcsrv(const char *text) { return terminated(7, text); }
}
