// Shell commands of the tests through popen.
#include "run_command.h"

#include <cstdio>
#include <sys/wait.h>

std::string run_command(const std::string &command, int *status)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    // Read to the end first: closing the pipe on a command that is still writing could end it by
    // SIGPIPE and change the status reported here.
    int st = pclose(p);
    if (status)
        *status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}
