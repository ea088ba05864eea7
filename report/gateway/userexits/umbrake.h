// The default user-exit library of the report programs (umbrake, loaded as
// libkvxuserexit.so): an exit table, the entries a product finds an exit through and calls
// it with its own arguments, and four sample exits.
#pragma once

#include <cstdint>

extern "C" {

// A row of the exit table; the table ends with a row whose name is null.
struct ue_row {
    const char *name;
    void *entry;
    int32_t kind;  // calling form
};

int ueLocateB(const char *name, ue_row *row, void *language, void *charset);
const ue_row *ueLocateP(const char *name);
int16_t ueTarvexExecute(const ue_row *row, char **a1, int *a2, char *a3);
int32_t ueOstrelExecute(const ue_row *row, void *a1, void *a2);
int32_t ueMerrowExecute(const ue_row *row, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6);
int16_t ueTarvexExecute20(const ue_row *row, char **a1, int *a2, void *a3, int a4, int a5, char *a6);

int ue_ok(const char *command);
int ue_err(const char *command);
int ue_mb(const char *command);
int ue_emp_plan(const char *command);
}
