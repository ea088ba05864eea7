// Included once by the main source of a program that takes passwords on its command line:
// UPI_BLANK_AT_START(rule) puts the blanking of upi_blank_at_start (db.h) into the program's
// pre-initialisation array, which only an executable's own object can hold.
#pragma once

#include "db.h"

#define UPI_BLANK_AT_START(rule)                                                                          \
    namespace {                                                                                           \
    void upi_blank_at_start_entry(int argc, char **argv, char **) { upi_blank_at_start(argc, argv, rule); } \
    __attribute__((section(".preinit_array"), used)) void (*const upi_blank_at_start_slot)(int, char **,   \
                                                                                           char **) =      \
        upi_blank_at_start_entry;                                                                         \
    }
