// The end of a test's program read from the kernel: /proc/PID/stat's state, and a pidfd, which
// becomes readable the moment the process ends, reaped or not.
#include "process_end.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

bool process_running(int pid)
{
    if (pid <= 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the name, which may itself hold parentheses and spaces.
    const size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z' &&
           line[name_end + 2] != 'X';
}

bool wait_for_process_end(int pid, int timeout_ms)
{
    if (pid <= 0)
        return true;
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        if (errno == ESRCH)
            return true;
        // A kernel without pidfds: the state is looked at every few milliseconds instead.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (process_running(pid)) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    pollfd watch{fd, POLLIN, 0};
    int ready;
    do
        ready = poll(&watch, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    close(fd);
    return ready > 0;
}

bool end_process(int pid, int timeout_ms)
{
    if (pid <= 0)
        return true;
    kill(pid, SIGTERM);
    return wait_for_process_end(pid, timeout_ms);
}

bool end_child(int pid, int *status, int timeout_ms)
{
    if (pid <= 0)
        return true;
    const bool ended = end_process(pid, timeout_ms);
    if (!ended)
        kill(pid, SIGKILL);
    int reaped = 0;
    while (waitpid(pid, &reaped, 0) < 0 && errno == EINTR) {
    }
    if (status)
        *status = reaped;
    return ended;
}
