// Starting a serving program: by its absolute path in the suite's folder, never looked up
// through PATH, and detached (a middle process exits at once, so the caller leaves no zombie).
// A socket pair closed on exec tells the caller whether the program really started; the middle
// process, while the program is still its child, hands the caller a descriptor of the program
// (a pidfd) over the same pair, by which the caller learns of the program's end.
#include "net.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Sends the program's descriptor; nothing when the system gives none.
void send_program(int to, pid_t program) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
    if (fd < 0) return;
    int none = 0;
    iovec data {&none, sizeof none};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
    msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fd);
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    while (sendmsg(to, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    close(fd);
}

// Reads what the start reports until both processes have let go of the pair: a failed start's
// errno (0 when none came), and the program's descriptor into `ended` when one came.
int read_report(int from, int *ended) {
    int failure = 0;
    for (;;) {
        int word = 0;
        iovec data {&word, sizeof word};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message {};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failure;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            if (ended && *ended < 0)
                *ended = fd;
            else
                close(fd);
        } else if (n == sizeof word) {
            failure = word ? word : EIO;
        }
    }
}

}  // namespace

int net_start_program(const char *folder, const char *name, const char *argument, net_started *started) {
    if (!folder || folder[0] != '/' || !name || !*name || std::strchr(name, '/') || std::strchr(name, '\\') ||
        !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return EINVAL;
    if (started) {
        std::string sockets;
        if (net_folder(&sockets) != NET_OK) return ENOTDIR;
        // Without a watch (the user's inotify instances or watches used up) the program is
        // still started; its caller then tries again at short intervals.
        started->watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (started->watch >= 0 && inotify_add_watch(started->watch, sockets.c_str(), IN_CREATE) < 0) {
            close(started->watch);
            started->watch = -1;
        }
    }
    std::string path = std::string(folder) + "/" + name;
    int report[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, report) != 0) return errno;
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
            (void)!send(report[1], &e, sizeof e, MSG_NOSIGNAL);
            _exit(127);
        }
        if (child < 0) {
            int e = errno;
            (void)!send(report[1], &e, sizeof e, MSG_NOSIGNAL);
        } else {
            send_program(report[1], child);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    const int failure = read_report(report[0], started ? &started->ended : nullptr);
    close(report[0]);
    return failure;
}

std::string net_program_folder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
