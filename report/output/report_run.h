// The report's own run as brisolt hands it over: the open report's definition read into the
// run-time model over the run's logon, the engine's records fed to the formatter, and the
// formatted pages written by the PDF writer to the destination.
#pragma once

#include <stdint.h>

struct run_context;
struct run_output_request;

// The output runner run control calls (run_set_output_runner): 0, or the message number of
// the failure with its message reported. The output goes to a file beside DESNAME and takes
// DESNAME's place only when the whole run succeeded.
int32_t prt_report_run(run_context *rc, const run_output_request *request);
