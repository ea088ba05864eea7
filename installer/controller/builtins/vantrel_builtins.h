// The installer controller's system built-ins: the registry, Windows settings, the log, the
// exit code and the database helpers, bound into the built-in namespace of a session.
#pragma once

#include "pendrax.h"

extern "C" {

// Binds every system built-in, each under its name with its argument types, into the table
// that the registration routine given to yvininit is making.
void vantrel_add_system_builtins(yvmmctx *context, yvnsspace *table);

// The registration routine given to yvininit: the built-in namespace with all 260 names.
yvnsspace *vantrel_builtin_table(yvmmctx *context);

}  // extern "C"
