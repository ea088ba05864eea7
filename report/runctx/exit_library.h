// The entries a user-exit library exports for the report programs, declared once for the
// library that defines them and the programs that call them: a call through a pointer of any
// other type is undefined, however alike the arguments look.
#pragma once

#include <cstdint>

extern "C" {

// A row of an exit table: what ueLocateB fills and the execute entries receive first. The
// table ends with a row whose name is null.
struct ue_row {
    const char *name;
    void *entry;
    int32_t kind;  // calling form
};

int ueLocateB(const char *name, ue_row *row, void *language, void *charset);
int16_t ueTarvexExecute(const ue_row *row, char **a1, int *a2, char *a3);
int16_t ueTarvexExecute20(const ue_row *row, char **a1, int *a2, void *a3, int a4, int a5, char *a6);
}
