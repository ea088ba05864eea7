// The default user-exit library of the report programs (umbrake, loaded as
// libkvxuserexit.so): an exit table, the entries a product finds an exit through and calls
// it with its own arguments, and four sample exits.
#pragma once

#include <cstdint>

#include "exit_library.h"

extern "C" {

const ue_row *ueLocateP(const char *name);
int32_t ueOstrelExecute(const ue_row *row, void *a1, void *a2);
int32_t ueMerrowExecute(const ue_row *row, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6);

int ue_ok(const char *command);
int ue_err(const char *command);
int ue_mb(const char *command);
int ue_emp_plan(const char *command);
}
