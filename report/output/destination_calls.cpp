// The destination calls of a report run (run_context::destinations): what the formatter's
// character-mode output and graphics displays ask of the layers above the formatter, run
// control's mail and graphics batch service and the printer port of these drivers. The output
// drivers stand above both, so the table is made here, and a report run installs it.
#include "output_run.h"
#include "print_file.h"
#include "run_context.h"
#include "runctl.h"

const run_destination_calls *out_destination_calls(void)
{
    static const run_destination_calls calls{mail_temp_file_name, mail_send_output, rsvc_print_file,
                                             svc_run_service};
    return &calls;
}
