// cravelt and embrosk: the report queue manager. One source, two programs: embrosk starts the
// launcher tembrow where cravelt starts kelvath.
#include <string>
#include <vector>

#include "langsupport.h"
#include "queue_core.h"
#include "queue_window.h"

#ifndef QUEUE_PROGRAM
#define QUEUE_PROGRAM "cravelt"
#endif
#ifndef QUEUE_LAUNCHER
#define QUEUE_LAUNCHER "kelvath"
#endif

int main(int argc, char **argv)
{
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    ApplyRegistryLanguage();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const queue_startup startup = ParseQueueCommandLine(arguments);
    return RunQueueManager(startup, QUEUE_PROGRAM, QUEUE_LAUNCHER);
}
