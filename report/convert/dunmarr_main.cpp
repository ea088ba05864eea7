// The report converter's process entry. Without QUENDAL_HOME the converter uses the message
// files of the home it finds beside its own program, as the runner does, and without YM25 the
// user-interface resources of that home, where the conversion dialog is found.
#include "converter.h"
#include "langsupport.h"

int main(int argc, char **argv)
{
    ls_settle_home();
    return dunmarr_main(argc, argv);
}
