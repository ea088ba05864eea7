// Starts Xvfb for the display tests and benchmarks: the server writes its display number on
// descriptor 3 once it accepts connections, so no number is guessed and nothing waits on a timer.
// It never resets itself when its last client leaves: a server doing that refuses connections
// until it is up again, and the next program or xdotool call made meanwhile fails at once.
// Its keys never repeat on their own: a key that xdotool presses and releases is one press even
// when a loaded machine holds xdotool or the server between the two past the repeat delay,
// which otherwise doubled a letter of the text typed.
#include "xvfb_server.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void start(TestDisplay &out, int depth, int dpi, int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0) {
        out.error = std::strerror(errno);
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 3);
        if (fds[0] != 3)
            close(fds[0]);
        if (fds[1] != 3)
            close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string resolution = std::to_string(dpi);
        if (dpi > 0)
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-r", "-nolisten", "tcp", "-screen", "0", screen.c_str(), "-dpi",
                   resolution.c_str(), (char *)nullptr);
        else
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-r", "-nolisten", "tcp", "-screen", "0", screen.c_str(),
                   (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        out.error = std::strerror(errno);
        return;
    }
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        out.error = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed (scripts/setup installs it)"
                                                                     : "Xvfb did not start";
        return;
    }
    out.pid = pid;
    out.name = ":" + number;
}

}  // namespace

TestDisplay start_test_display(int depth, int dpi, int width, int height)
{
    TestDisplay display;
    start(display, depth, dpi, width, height);
    return display;
}

void stop_test_display(TestDisplay &display)
{
    if (display.pid > 0) {
        kill(display.pid, SIGTERM);
        waitpid(display.pid, nullptr, 0);
        display.pid = -1;
    }
}
