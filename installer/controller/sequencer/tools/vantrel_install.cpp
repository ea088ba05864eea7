// vantrel_install: the installer's command-line run, in the calling order the installer
// application follows: create the sequencer, start it with the command line, install or
// de-install by the mode it decides, write the result and end. A run that the command line
// leaves to the user (interactive mode) needs the installer application and is not made here;
// the dialogs a script asks for are shown.
#include "vantrel_sequencer.h"

#include "bexolm.h"

#include <cstdio>
#include <cstdlib>

#include "langsupport.h"

int main(int argc, char **argv)
{
    yvsqrecord *sequencer = nullptr;
    char *error = nullptr;
    // The installer's message file lies in the home beside this program when nothing names one.
    ls_settle_home();
    // The language of the message files: the one the environment names, else American English.
    const char *language = std::getenv("NLS_LANG");
    if (!language || !*language)
        language = "AMERICAN_AMERICA.US7ASCII";
    // A script's dialogs, unless the run is silent: on the display DISPLAY names, in the
    // dialog library's resources for the installer's language.
    void *dialogs = yvdlggc(nullptr);
    char abbreviation[16] = "";
    yvnlghs(abbreviation);
    if (LoadBexolmRes(abbreviation) != 0 && LoadBexolmRes("us") != 0)
        std::fprintf(stderr, "vantrel_install: the dialogs' resources cannot be read; a script's dialog fails\n");
    if (int32_t made = yvsqin(dialogs, argv[0], language, &sequencer, &error)) {
        std::fprintf(stderr, "vantrel_install: %s\n", error ? error : "the sequencer cannot be made");
        yvsdfm(error);
        FreeBexolmRes();
        yvdlgdc(dialogs);
        return made < 0 ? 1 : made;
    }
    int32_t mode = 2, status = 0, result = 0;
    char *list = nullptr;
    status = yvsqsi(sequencer, argc, argv, nullptr, &mode, &list, &error);
    if (status == 0 && mode == 2) {
        std::fprintf(stderr, "vantrel_install: give /install or /deinstall; choosing products needs the installer\n");
        status = 2;
    } else if (status == 0) {
        status = mode == 0 ? yvsqip(sequencer, list ? list : "", 0, &error)
                           : yvsqdp(sequencer, list ? list : "", 1, &error);
    }
    if (status != 0 && error)
        std::fprintf(stderr, "vantrel_install: %s\n", error);
    else if (status != 0 && sequencer->error_message)
        std::fprintf(stderr, "vantrel_install: %s%s\n", sequencer->error_message,
                     sequencer->error_detail ? sequencer->error_detail : "");
    yvsdfm(error);
    yvsdfm(list);
    int32_t finished = yvsqpxt(sequencer, &result);
    yvsqds(sequencer);
    FreeBexolmRes();
    yvdlgdc(dialogs);
    return status ? 1 : finished ? 1 : 0;
}
