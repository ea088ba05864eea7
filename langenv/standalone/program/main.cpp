// The stand-alone development environment: everything it does is the library's main routine.
#include "standalone.h"

int main(int argc, char **argv)
{
    return static_cast<int>(demain(argc, argv));
}
