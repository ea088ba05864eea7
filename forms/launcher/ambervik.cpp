// ambervik: runs the forms runtime inside its own process as a service of tools integration,
// so that forms can be run and debugged from a shell. It hands its command line and its
// service table to tools integration, which calls if4man with the remaining arguments.
#include "langsupport.h"
#include "launcher.h"

int main(int argc, char **argv)
{
    // The program entry. Without QUENDAL_HOME the runtime uses the message files of the home
    // beside its program, the runtime's key map and the language debugger's window from that
    // home's resource folder, as the report runner's does; the headless toolkit needs no start
    // of its own.
    ls_settle_home();
    return ambervik_main(argc, argv);
}
