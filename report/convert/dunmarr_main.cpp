// The report converter's process entry. Without QUENDAL_HOME the converter uses the message
// files installed beside its build, as the runner does, and without YM25 the user-interface
// resources of that home, where the conversion dialog is found.
#include <cstdlib>

#include "converter.h"

int main(int argc, char **argv)
{
    setenv("QUENDAL_HOME", QUENDAL_INSTALLED_HOME, 0);
    setenv("YM25", std::getenv("QUENDAL_HOME"), 0);
    return dunmarr_main(argc, argv);
}
