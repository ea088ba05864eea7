// The process's arguments kept as they were while their passwords leave /proc/PID/cmdline:
// called from a program's pre-initialisation array (blank_at_start.h), after the dynamic loader
// has mapped the libraries and before any of their initialisers, so nothing but the C library's
// allocator and string copies is used. Entry points: upi_blank_at_start, upi_start_arguments,
// upi_blank_userid_arguments.
#include "db.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Process-wide as the arguments themselves: written once before any library is initialised and
// only read afterwards.
int g_argc = 0;
char **g_argv = nullptr;
char **g_copy = nullptr;

}  // namespace

void upi_blank_at_start(int argc, char **argv, void (*blank)(int, char **))
{
    if (argc <= 0 || !argv || !blank)
        return;
    auto **copy = static_cast<char **>(std::calloc(size_t(argc) + 1, sizeof(char *)));
    if (!copy)
        return;
    for (int i = 0; i < argc; ++i)
        if (!(copy[i] = strdup(argv[i] ? argv[i] : "")))
            return;
    g_copy = copy;
    g_argv = argv;
    g_argc = argc;
    blank(argc, argv);
}

char **upi_start_arguments(int argc, char **argv)
{
    return g_copy && argv == g_argv && argc == g_argc ? g_copy : argv;
}

void upi_blank_userid_arguments(int argc, char **argv)
{
    const size_t keyword = std::strlen("userid=");
    for (int i = 1; i < argc; ++i)
        if (argv[i] && strncasecmp(argv[i], "userid=", keyword) == 0)
            upi_blank_passwords(argv[i] + keyword);
}
