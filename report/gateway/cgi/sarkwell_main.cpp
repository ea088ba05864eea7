// The web gateway program sarkwell.
#include "blank_at_start.h"
#include "langsupport.h"
#include "sarkwell.h"

// A command-line run's USERID password leaves /proc/PID/cmdline before any library is
// initialised; the run reads the arguments as they were.
UPI_BLANK_AT_START(upi_blank_userid_arguments)

int main(int argc, char **argv)
{
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    return cgi_main(argc, upi_start_arguments(argc, argv));
}
