// Starting a serving program: by its absolute path in the suite's folder, never looked up
// through PATH, and detached (a middle process exits at once, so the caller leaves no zombie).
// A pipe closed on exec tells the caller whether the program really started.
#include "net.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

int net_start_program(const char *folder, const char *name, const char *argument) {
    if (!folder || folder[0] != '/' || !name || !*name || std::strchr(name, '/') || std::strchr(name, '\\') ||
        !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return EINVAL;
    std::string path = std::string(folder) + "/" + name;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    pid_t middle = fork();
    if (middle < 0) {
        int e = errno;
        close(report[0]);
        close(report[1]);
        return e;
    }
    if (middle == 0) {
        close(report[0]);
        setsid();
        pid_t child = fork();
        if (child == 0) {
            char *const argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>(argument), nullptr};
            execv(path.c_str(), argv);
            int e = errno;
            (void)!write(report[1], &e, sizeof e);
            _exit(127);
        }
        if (child < 0) {
            int e = errno;
            (void)!write(report[1], &e, sizeof e);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t n;
    while ((n = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return n == sizeof failure ? (failure ? failure : EIO) : 0;
}

std::string net_program_folder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
