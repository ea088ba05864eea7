// Test support: a report definition carried through the definition model into a binary
// definition file and read back as the run's view, apart from the engine's headers (the
// store's and the query manager's declarations do not go together in one file).
#pragma once

#include <string>

#include "definition_view.h"
#include "run_context.h"

// Opens the text definition file into the definition model (the run's session started, so each
// program unit has its live unit), takes the source out of the program unit named `unit`,
// saves the module as the binary definition file `base`.rdf and reads the run's view of that
// file into `def`. Empty on success, else what went wrong.
std::string save_without_unit_source(run_context *rc, const std::string &text_file, const std::string &base,
                                     const char *unit, rtm_definition &def);
