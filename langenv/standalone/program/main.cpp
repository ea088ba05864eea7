// The stand-alone development environment: everything it does is the library's main routine,
// with the message and resource files of the home beside the program when nothing names one.
#include "langsupport.h"
#include "standalone.h"

int main(int argc, char **argv)
{
    ls_settle_home();
    return static_cast<int>(demain(argc, argv));
}
