// vg1mai: the graphics editor's test program, a window "HFK Testing" holding an editor document
// on a drawing with the one layer "layer0", its menu bar from the resource file "vg1m".
//
//   vg1mai [ARGUMENTS]
//
// The arguments go to the toolkit's application start. The exit code is 0 when nothing
// failed, 2 after a warning, 3 after an error or when the program could not start (the reason
// said on standard error when it is that there is no display; WIN_DISPLAY=headless keeps the
// window in memory instead).
#include <cstdio>
#include <cstdlib>

#include "kolvane.h"
#include "langsupport.h"
#include "vgi_test_program.h"

int main(int argc, char **argv) {
    // The program is its window: with no display to put it on, nobody could see or end it.
    const char *display = std::getenv("DISPLAY"), *chosen = std::getenv("WIN_DISPLAY");
    if ((!display || !*display) && (!chosen || !*chosen)) {
        std::fprintf(stderr, "vg1mai: no display to show the window on: DISPLAY is not set\n");
        return 3;
    }
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    if (ssuiapst(0x400000, 0, 1) != 0)
        return 3;
    return vg1mai(argc, argv);
}
