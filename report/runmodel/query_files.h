// External query files of a run, read apart from the query manager's headers (the store's
// and the query manager's statement options share a name).
#pragma once

#include <stdint.h>

#include <string>

struct run_context;

// Finds the file along the run's search path and reads it whole: 0, or the message number
// with the pending error set.
int32_t rtm_read_external_query(run_context *rc, const char *name, std::string &text);
