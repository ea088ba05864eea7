// Printing a file, run control's service as the character-mode output file needs it: the file
// is sent to the printer's port by the output drivers. Weak, so that run control's definition
// takes its place once there is one.
#include "page.h"
#include "print_file.h"
#include "run_context.h"

__attribute__((weak)) uint32_t rsvc_print_file(run_context *rc, const char *file, const char *printer, void *,
                                               int32_t copies, int32_t delete_file)
{
    // The spooler shows a job by its document name: the file's.
    return prt_send_file_to_port(rc, file, printer, file, copies, delete_file);
}
