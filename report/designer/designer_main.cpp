// The report designer: a run of program type 1 whose shell holds report documents with their
// editor windows. Without QUENDAL_HOME it uses the message and resource files of the
// home it finds beside its own program. The report's own run, its windows and its parameter form are the runner's;
// the editors and the designer's commands are the editor bridge's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "blank_at_start.h"
#include "bridge.h"
#include "db.h"
#include "designer_commands.h"
#include "langsupport.h"
#include "ole_container.h"
#include "paramform.h"
#include "report_editor.h"
#include "report_run.h"
#include "runctl.h"
#include "runtime_preview.h"
#include "win.h"
#include "win_font.h"
#include "ymbmenu.h"

// The passwords of the user id leave /proc/PID/cmdline before any library is initialised.
UPI_BLANK_AT_START(upi_blank_userid_arguments)

namespace {

// The run's messages, which the designer's dialogs raise when they refuse something, come in
// alerts once its shell is there; before it, on standard error as the command line's.
void designer_message(run_context *rc, const char *text)
{
    if (rc->ui_shell)
        run_message_alert_callback(rc, text);
    else
        std::fprintf(stderr, "%s\n", text);
}

}  // namespace

int main(int argc, char **argv)
{
    static const run_program_services program{prt_report_run,           qroenv_validate_parameter, qro_bridge_destroy,
                                              prt_install_number_masks, prev_dispatch_one_report,  prev_run_screen,
                                              nullptr,                  pform_run_before_report,   qroenv_run_form_trigger};
    // The run reads its own copy of the arguments as they were started; the process's, which
    // ps shows, lost the password of the user id before any library started.
    char **started = upi_start_arguments(argc, argv);
    std::vector<std::string> own(started, started + argc);
    std::vector<char *> copy;
    for (std::string &arg : own)
        copy.push_back(arg.data());
    copy.push_back(nullptr);
    ls_settle_home();
    win_font_prepare();
    run_context *rc = nullptr;
    const int32_t ready =
        run_init(nullptr, nullptr, RUN_TYPE_DESIGN, 1, nullptr, 0, int32_t(own.size()), copy.data(), &rc);
    if (!rc) {
        msg_print_init_failure();
        return 1;
    }
    int result = 1;
    if (ready) {
        rc->program = &program;
        rc->message_hook = designer_message;
        rc->hook_active = 1;
        // The OLE objects of the editors' displays show their changes in the editors' rulers.
        ole_set_geometry_display(rc, disp_show_ole_geometry);
        // Nobody could use or close the designer's windows without a display: the program
        // would wait for ever.
        char why[256] = "";
        if (win_display_reachable(why, sizeof why) < 0) {
            run_report_no_display(rc, why);
        } else {
            menu_shell_main_with_editors(rc, designer_editor_opener, designer_command_handler);
            result = 0;
        }
    } else {
        // Said once, on standard error, rather than again by the end of the run.
        while (rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
            auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
            calpdelete(rc->ca, rc->message_list, 0);
            std::fprintf(stderr, "%s\n", text);
            rmem_free(rc, text);
        }
    }
    run_cleanup(rc, nullptr, 0);
    return result;
}
