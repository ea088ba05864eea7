// The definition view of a report read from its text definition file, kept apart from the
// query manager's header (its statement options share a name with the store's).
#pragma once

#include <stdint.h>

#include <string>

#include "definition_view.h"

// Runs the text definition file into a new record store in `folder` and reads the module's
// view from it; 0, or the store's message with the run's pending error set.
int32_t rtm_definition_read_text(run_context *rc, const std::string &text_file, const std::string &folder,
                                 rtm_definition &def);

struct deftemp_store;
// Reads the view from a record store a text definition file was imported into, open in
// `ctx`. Where the store is a text definition cache's (`cache`), the view an earlier run read
// from it is kept there and, instead of being read again, handed to `kept_view`, `def` getting
// only the view's kept orderings (rtm_definition::kept_ordering): the model's build
// (rtm_build_settings::kept_view) copies the view once, as ordered for the run's page when an
// ordering is kept for it. 0, or as rtm_definition_read.
int32_t rtm_definition_read_kept(run_context *rc, ut_context *ctx, ros_store *st, deftemp_store *cache,
                                 rtm_definition &def, std::shared_ptr<const rtm_definition> *kept_view);
// Reads the view of a loaded module as rtm_definition_read_module does. Where the module was
// loaded, unchanged since, from a binary file a definition cache keeps (`cache`), the view the
// first run made of it is kept there and handed to `kept_view` as rtm_definition_read_kept
// hands it: each later load of the unchanged file makes the same module. 0, or as
// rtm_definition_read_module.
int32_t rtm_definition_read_module_kept(run_context *rc, defhandle *module, deftemp_store *cache,
                                        rtm_definition &def, std::shared_ptr<const rtm_definition> *kept_view);
