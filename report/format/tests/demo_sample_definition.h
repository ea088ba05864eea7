// The demo report's definition view read from its text definition file, behind a header free
// of the store's declarations (whose options record shares a name with the query manager's).
#pragma once

#include <stdint.h>

#include <string>

#include "definition_view.h"

// Runs the text definition file into a record store in `folder` and reads the module's view
// from it; 0, or the store's message.
int32_t demo_sample_definition(run_context *rc, const std::string &text_file, const std::string &folder,
                               rtm_definition &def);
