// The command-line watcher (cmdline_watch.h): a fork and exec, and reads of /proc/PID/cmdline
// until waitpid reports the end; and the reading of a program's pre-initialisation array.
#include "cmdline_watch.h"

#include "run_command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

CmdlineWatch watch_cmdline(const std::string &program, const std::vector<std::string> &arguments,
                           const std::string &folder, const std::vector<std::string> &environment,
                           const std::string &secret)
{
    std::vector<std::string> own = environment;
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    CmdlineWatch w;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return w;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        for (std::string &e : own)
            putenv(e.data());
        if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    const std::string proc = "/proc/" + std::to_string(pid) + "/cmdline";
    static char buffer[65536];
    std::chrono::steady_clock::time_point first;
    bool hidden = false;
    for (int status = 0;;) {
        const int fd = open(proc.c_str(), O_RDONLY);
        if (fd >= 0) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            close(fd);
            const std::string text(buffer, n > 0 ? size_t(n) : 0);
            if (text.find(program) == 0) {
                const auto now = std::chrono::steady_clock::now();
                if (++w.samples == 1)
                    first = now;
                if (text.find(secret) != std::string::npos) {
                    ++w.showing;
                    w.again += hidden ? 1 : 0;
                    w.window_ms = std::chrono::duration<double, std::milli>(now - first).count();
                } else {
                    hidden = true;
                }
            }
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            w.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (w.samples)
                w.run_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
            break;
        }
    }
    return w;
}

bool preinit_calls(const std::string &program, const std::string &function)
{
    // The array's place in memory, then the addresses its entries are relocated to (the programs
    // are position-independent), against the function's address.
    std::istringstream section(run_command("readelf -SW '" + program +
                                           "' | sed 's/^ *\\[ *[0-9]*\\]//' | awk '$1 == \".preinit_array\" "
                                           "{ print $3, $5 }'"));
    std::string address_text, size_text;
    if (!(section >> address_text >> size_text))
        return false;
    const unsigned long long start = std::strtoull(address_text.c_str(), nullptr, 16),
                             end = start + std::strtoull(size_text.c_str(), nullptr, 16);
    const std::string found = run_command("nm '" + program + "' | awk '$3 ~ /" + function + "/ { print $1 }'");
    if (found.empty())
        return false;
    const unsigned long long target = std::strtoull(found.c_str(), nullptr, 16);
    std::istringstream relocations(run_command("readelf -rW '" + program + "' | awk '$3 == \"R_X86_64_RELATIVE\" "
                                               "{ print $1, $4 }'"));
    for (std::string offset, addend; relocations >> offset >> addend;) {
        const unsigned long long at = std::strtoull(offset.c_str(), nullptr, 16);
        if (at >= start && at < end && std::strtoull(addend.c_str(), nullptr, 16) == target)
            return true;
    }
    return false;
}
