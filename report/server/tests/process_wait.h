// The server tests' bounded wait for a process they started.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The exit status of a process that ends within `ms` milliseconds; one that does not is
// killed and gives -1.
inline int exit_code_within(pid_t pid, int ms)
{
    for (int waited = 0; waited < ms; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}
