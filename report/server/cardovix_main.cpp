// The background report server's process entry. Without QUENDAL_HOME the server uses the
// message and resource files of the home it finds beside its own program; each job's report runs through run
// control's run path with the report's own run behind its output seam.
#include <cstdlib>

#include "bridge.h"
#include "langsupport.h"
#include "report_run.h"
#include "runctl.h"
#include "server_runner.h"
#include "server_service.h"
#include "win_font.h"

int main(int argc, char **argv)
{
    // The product home also holds the printer definitions and the PostScript prologue (%YM25%).
    ls_settle_home();
    // The font configuration is read while the server waits for its first request.
    win_font_prepare();
    static const run_program_services program{prt_report_run, qroenv_validate_parameter, qro_bridge_destroy,
                                                      prt_install_number_masks};
    return srv_service_dispatch(argc, argv, &srv_use_run_control, &program);
}
