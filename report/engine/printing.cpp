// Sending a finished output file to a printer. A device text is "printer,port" (one blank
// after the comma is allowed). The port is a file or device path written copy after copy,
// or "lp:", the system spooler, which runs as `lp` with an argument vector (never through a
// shell, so a printer or document name is only ever an argument). A device without a port
// goes to the spooler under its own name; there is no profile of printer ports here.
// "FILE:" asks where to print to; a run without a window cannot ask, which counts as a
// cancelled dialog (1848).
#include "bridge.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern char **environ;

namespace {

constexpr int32_t kCannotPrint = 1848;
constexpr int32_t kPrintFailed = 1849;

bool write_all(int fd, const char *bytes, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        if (w <= 0)
            return false;
        bytes += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies the open file to `out` from its start; false on a failed read or write.
bool copy_file(int file, int out)
{
    if (::lseek(file, 0, SEEK_SET) < 0)
        return false;
    char buffer[4096];
    for (;;) {
        ssize_t r = ::read(file, buffer, sizeof buffer);
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        if (!write_all(out, buffer, static_cast<size_t>(r)))
            return false;
    }
}

int32_t spool(const std::string &printer, int file, const char *document, int32_t copies)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return kCannotPrint;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::string count = std::to_string(copies);
    std::string title = document ? document : "";
    std::vector<char *> argv = {const_cast<char *>("lp"), const_cast<char *>("-s")};
    if (!printer.empty()) {
        argv.push_back(const_cast<char *>("-d"));
        argv.push_back(const_cast<char *>(printer.c_str()));
    }
    argv.push_back(const_cast<char *>("-n"));
    argv.push_back(count.data());
    if (!title.empty()) {
        argv.push_back(const_cast<char *>("-t"));
        argv.push_back(title.data());
    }
    argv.push_back(const_cast<char *>("--"));
    argv.push_back(const_cast<char *>("-"));
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (spawned != 0) {
        ::close(pipe_fds[1]);
        return kCannotPrint;
    }
    bool copied = copy_file(file, pipe_fds[1]);
    ::close(pipe_fds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return copied && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kPrintFailed;
}

} // namespace

const char *prt_printer_port(const char *device, char *buffer, size_t size)
{
    if (!device || size == 0)
        return nullptr;
    std::strncpy(buffer, device, size - 1);
    buffer[size - 1] = '\0';
    char *comma = std::strrchr(buffer, ',');
    if (!comma)
        return "lp:";
    char *port = comma + 1;
    if (*port == ' ')
        ++port;
    return port;
}

int32_t prt_print_file(run_context *, const char *port, int file, const char *device, const char *document,
                       int32_t copies)
{
    std::string printer = device ? device : "";
    if (size_t comma = printer.find(','); comma != std::string::npos)
        printer.resize(comma);
    if (std::strcmp(port, "FILE:") == 0)
        return kCannotPrint;
    if (std::strcmp(port, "lp:") == 0)
        return copies > 0 ? spool(printer, file, document, copies) : 0;
    int out = ::open(port, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return kCannotPrint;
    int32_t status = 0;
    for (int32_t i = 0; i < copies && status == 0; ++i)
        if (!copy_file(file, out))
            status = kPrintFailed;
    if (::close(out) != 0 && status == 0)
        status = kPrintFailed;
    return status;
}

int32_t prt_send_file_to_port(run_context *rc, const char *file, const char *device, const char *document,
                              int32_t copies, int32_t delete_after)
{
    char buffer[282];
    const char *port = prt_printer_port(device, buffer, sizeof buffer);
    int32_t status = kCannotPrint;
    if (port) {
        int fd = ::open(file, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            status = prt_print_file(rc, port, fd, device, document, copies);
            ::close(fd);
        }
    }
    if (status != 0)
        caxer0push(rc->ca, static_cast<uint32_t>(status));
    if (delete_after)
        file_delete(file);
    return status;
}
