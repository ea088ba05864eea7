// The job runner over run control: every job is a run of program type 7 on the kept logon,
// the report run through run control's run path and the output runner installed there.
#pragma once

#include "server.h"

// Puts the run-control runner into the server state.
void srv_use_run_control(server_state *state);
