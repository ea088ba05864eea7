// The report converter's process entry. Without QUENDAL_HOME the converter uses the message
// files of the home it finds beside its own program, as the runner does, and without YM25 the
// user-interface resources of that home, where the conversion dialog is found. The userid's
// password leaves the process's arguments before any library is initialised.
#include "blank_at_start.h"
#include "converter.h"
#include "langsupport.h"

UPI_BLANK_AT_START(conv_blank_password_arguments)

int main(int argc, char **argv)
{
    ls_settle_home();
    return dunmarr_main(argc, upi_start_arguments(argc, argv));
}
