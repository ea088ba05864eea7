// Services the kernel's own layer gives its other parts: whether memory can be read, asked
// of the operating system without touching the memory (so no signal is raised and memory
// checkers see no read), and the translation of an operating-system error record.
#include "kernel_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Writing a byte into a pipe reads it in the kernel: EFAULT tells an unreadable address.
// The raw system call passes the memory checkers' wrappers, which would read it first.
bool byte_readable(int fd, const void *address)
{
    for (;;) {
        VALGRIND_DISABLE_ERROR_REPORTING;
        long n = syscall(SYS_write, fd, address, 1);
        VALGRIND_ENABLE_ERROR_REPORTING;
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

} // namespace

extern "C" int kg_memory_unreadable(const void *address, size_t length)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    if (start < 0x10000)
        return 1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    const char *last = static_cast<const char *>(address) + (length ? length - 1 : 0);
    const bool readable = byte_readable(fds[1], address) && byte_readable(fds[1], last);
    close(fds[0]);
    close(fds[1]);
    return readable ? 0 : 1;
}

extern "C" int kg_os_error_translate(const kg_system_error_record *record, kg_os_error_callback callback, void *user)
{
    return callback(user, record->code, 0);
}
