// The definition store as the stored-report tests use it, behind a header free of the store's
// own declarations (whose statement options share a name with the query manager's).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "definition_view.h"

struct StoreAccess;

// A started store on the database of the logon; null when it cannot be opened.
StoreAccess *store_open(const std::string &logon);
// Closes the store; false when the store did not shut down cleanly.
bool store_close(StoreAccess *store);
// Creates the definition tables the run reads, each row with its owner and module id, and the
// long-text table with its id sequence, through `sql`; false when a table cannot be made.
bool store_install(StoreAccess *store, const std::function<void(const std::string &)> &sql);
// Writes a long text of the module; its id, or 0.
int32_t store_long_text(StoreAccess *store, uint32_t modid, const std::string &text);
int32_t store_read(run_context *rc, StoreAccess *store, const char *owner, uint32_t modid, rtm_definition &def);
