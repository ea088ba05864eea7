// The background report server as a tools-integration program.
#pragma once

#include <stdint.h>

#include "server.h"

// Fills a new server state before it is published: the program's runner and hooks.
typedef void (*srv_server_setup)(server_state *state);
// The program's service dispatch: starts the server service from the program's arguments
// (launcher mode for the single argument "-WmU97@") and answers its result. `program` is what
// the program serves its jobs' runs with (run control's run_program_services), carried by
// the session to the server's state.
int32_t srv_service_dispatch(int32_t argc, char **argv, srv_server_setup setup, const void *program);
