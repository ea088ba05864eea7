// The report runner's process entry. Without QUENDAL_HOME the runner uses the message and
// resource files installed beside its build.
#include <cstdlib>

#include "runctl.h"

int main(int argc, char **argv)
{
    setenv("QUENDAL_HOME", QUENDAL_INSTALLED_HOME, 0);
    return brisolt_main(argc, argv);
}
