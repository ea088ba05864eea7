// External query sources and text files of a run, read apart from the query manager's
// headers (the store's and the query manager's statement options share a name).
#pragma once

#include <stdint.h>

#include <string>

struct run_context;

// The text of the external source (deffile_read_external_source); "" when it cannot be had,
// its message reported.
std::string rtm_read_external_query(run_context *rc, const char *name);
// A text file named in the layout, read whole (deffile_read_text): 0, 108 not found, or 1061.
int32_t rtm_read_text_file(run_context *rc, const char *name, std::string &text);
