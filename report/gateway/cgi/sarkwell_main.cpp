// The web gateway program sarkwell.
#include "langsupport.h"
#include "sarkwell.h"

int main(int argc, char **argv)
{
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    return cgi_main(argc, argv);
}
