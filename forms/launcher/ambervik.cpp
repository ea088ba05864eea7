// ambervik: runs the forms runtime inside its own process as a service of tools integration,
// so that forms can be run and debugged from a shell. It hands its command line and its
// service table to tools integration, which calls if4man with the remaining arguments.
#include <cstdlib>

#include "launcher.h"

int main(int argc, char **argv)
{
    // The program entry. Without QUENDAL_HOME the runtime uses the message files installed
    // beside the build; the headless toolkit needs no start of its own.
    setenv("QUENDAL_HOME", QUENDAL_INSTALLED_HOME, 0);
    return ambervik_main(argc, argv);
}
