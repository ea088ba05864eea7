// tembrow: runs one report through the report control, from its command line, or from the
// "Run Report" dialog with "showui".
#include <string>

#include "langsupport.h"
#include "launcher.h"
#include "launcher_window.h"

int main(int argc, char **argv)
{
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    SetThreadLanguageFromRegistry();
    LoadLauncherResources();
    const std::string help = ChooseLauncherHelpFile();
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    const launcher_options options = ParseLauncherOptions(line);
    CRunReportDialog dialog(options);
    if (!dialog.control().created())
        return 1;   // no control to run with: the dialog cannot be made
    if (options.show_window)
        return RunLauncherWindow(dialog, help);
    dialog.RunWithoutWindow();
    return 0;
}
