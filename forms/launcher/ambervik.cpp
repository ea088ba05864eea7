// ambervik: runs the forms runtime inside its own process as a service of tools integration,
// so that forms can be run and debugged from a shell. It hands its command line and its
// service table to tools integration, which calls if4man with the remaining arguments.
#include <cstdlib>
#include <string>

#include "launcher.h"

namespace {

bool variable_set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

// The language debugger's window comes from the environment's resource file, which the
// resource-file search finds only along its settings; unless the user set one, the search
// looks in the resource folder of the product home, as the report runner's does. This runs
// before any thread starts, so no reader sees the environment change.
void default_resource_search()
{
    const char *home = std::getenv("QUENDAL_HOME");
    if (!home || !*home) return;
    // The runtime's own resource file, with its default key map, is found there too.
    if (!variable_set("QDL_MERR") && !variable_set("QDL_ME"))
        setenv("QDL_MERR", (std::string(home) + "/resources").c_str(), 0);
    if (variable_set("ZQNDERESDIR") || variable_set("QDL_de15") || variable_set("QDL_de")) return;
    setenv("QDL_de", (std::string(home) + "/resources").c_str(), 0);
}

}  // namespace

int main(int argc, char **argv)
{
    // The program entry. Without QUENDAL_HOME the runtime uses the message files installed
    // beside the build; the headless toolkit needs no start of its own.
    setenv("QUENDAL_HOME", QUENDAL_INSTALLED_HOME, 0);
    default_resource_search();
    return ambervik_main(argc, argv);
}
