// The forms debug launcher: its service table and main.
#pragma once

#include <cstdint>

struct snnl_service_row;

// The launcher's service table (ends with the row of kind 0x8000).
const snnl_service_row *ambervik_services();
// Runs if4man in this process through tools integration: the process's exit code.
int32_t ambervik_main(int32_t argc, char **argv);
