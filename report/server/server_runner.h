// The job runner over run control: every job is a run of program type 7 on the kept logon,
// the report run through run control's run path and the output runner installed there.
#pragma once

#include "server.h"

// Puts the run-control runner into the server state, with its check of arriving requests.
void srv_use_run_control(server_state *state);

// The keyword list a request is parsed against: the runtime's (program type 2), built on the
// run context given, none without memory. The caller frees it (cmdl_free_value_list).
struct ca_list;
ca_list *srv_run_keywords(run_context *rc);

// The activity callbacks of a synchronous job's run: each hands the run the data word of the
// run's own callback kept in the server state, calls that callback, puts the server state back
// and then does the server's part (its pump, srv_job_status, srv_job_output_end). A queued
// job's run has the server's alone.
int32_t srv_chain_pump(run_context *rc);
void srv_chain_status(run_context *rc, int32_t code, int32_t value);
void srv_chain_end(run_context *rc);
