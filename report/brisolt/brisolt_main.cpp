// The report runner's process entry. Without QUENDAL_HOME the runner uses the message and
// resource files of the home it finds beside its own program (ls_settle_home). The report's
// own run stands behind run control's output seam, the run windows and the parameter form
// behind its runs not in batch, and the report client services behind its server runs
// (RUN_REPORT, SERVER=).
#include <cstdlib>

#include "bridge.h"
#include "langsupport.h"
#include "paramform.h"
#include "report_run.h"
#include "runctl.h"
#include "runtime_preview.h"
#include "ymbmenu.h"
#include "ymbsh.h"

int main(int argc, char **argv)
{
    ls_settle_home();
    static const run_program_services program{prt_report_run,           qroenv_validate_parameter, qro_bridge_destroy,
                                              prt_install_number_masks, prev_dispatch_one_report,  prev_run_screen,
                                              menu_shell_main,          pform_run_before_report,   qroenv_run_form_trigger};
    run_set_client_services(rsc_report_client_services());
    return brisolt_main(argc, argv, &program);
}
