// mervolt_setup: the setup program's part, as a person or a test runs it: loads the installer
// application, runs the installer with this program's command line and ends with its result
// code (printed on standard output as "result N").
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "langsupport.h"

int main(int argc, char **argv)
{
    // The installer's message file lies in the home beside this program when nothing names one.
    ls_settle_home();
    const char *library = std::getenv("MERVOLT_LIBRARY");
    void *module = dlopen(library && *library ? library : MERVOLT_LIBRARY, RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "mervolt_setup: %s\n", dlerror());
        return 1;
    }
    using run_entry = int32_t (*)(int32_t, char **, char **);
    auto run = reinterpret_cast<run_entry>(dlsym(module, "yvdllRunQuendalInstaller"));
    if (!run) {
        std::fprintf(stderr, "mervolt_setup: the library has no run entry\n");
        return 1;
    }
    char *error = nullptr;
    int32_t result = run(argc, argv, &error);
    if (error) {
        std::fprintf(stderr, "mervolt_setup: %s\n", error);
        std::free(error);
    }
    std::printf("result %d\n", int(result));
    std::fflush(stdout);
    return result == 0 ? 0 : 1;
}
