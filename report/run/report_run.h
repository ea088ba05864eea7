// The report's own run as brisolt hands it over: the open report's definition read into the
// run-time model over the run's logon, the engine's records fed to the formatter, and the
// formatted pages written by the PDF writer to the destination.
#pragma once

#include <stdint.h>

struct run_context;
struct run_output_request;

// The output runner run control calls (the program's run_program_services): 0, or the
// message number of the failure with its message reported. The output goes to a file beside
// DESNAME and takes DESNAME's place only when the whole run succeeded.
int32_t prt_report_run(run_context *rc, const run_output_request *request);
// Puts the formatter's number-mask parser, release and formatting into the run context.
void prt_install_number_masks(run_context *rc);

// Starts the application of the run's store toolkit and its image library, or counts one more
// use of them: the runs sharing that toolkit (a server's jobs under one logon) then find its
// stock fonts made and its image formats registered. 1 started, 0 failed (neither is then
// started). Each start is ended by prt_release_graphics before the toolkit goes.
int32_t prt_keep_graphics(run_context *rc);
void prt_release_graphics(run_context *rc);
