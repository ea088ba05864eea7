// What the older build of the engine, jembrel, carries besides the engine's own code: the
// registration of its built-in call tables and two test routines of the index tables'
// element interface, with their value printer, element copier and number formatter. The
// test routines write their report to standard output.
#pragma once

#include "mcode.h"

#ifdef __cplusplus
extern "C" {
#endif

// Registration types: 0 the external-procedure table, 1 its entry count, 2 the interface
// table's entry count, 3 the interface table. 0, or 1 for another type (nothing stored).
int32_t sspldll(void *value, uint32_t type);
// The value a registration type holds (null for none or another type).
void *sspldll_value(uint32_t type);

// Argument 1 (args[0]) is an index-table variable: its contents are printed.
void petoato_test1(pei_context *ictx, uint32_t unused, uint32_t *args);
// Arguments 1 and 4 are index tables, 3 a number: the element-interface test.
void petoatt_test2(pei_context *ictx, uint32_t unused, uint32_t *args);

// A cell of a type (1 VARCHAR, 2 NUMBER, 3 BINARY_INTEGER, 12 DATE, 23 RAW, 96 CHAR,
// 106 MLSLABEL, 250 RECORD) printed as "TYPE: value".
void pet_print_value(const uint8_t *cell, int32_t type, int32_t maximum);
const char *pet_type_name(int32_t type);
// 1 when the source cell was copied onto the target, 0 when not.
int32_t pet_copy_value(const uint8_t *source, int32_t source_type, int32_t source_maximum, uint8_t *target,
                       int32_t target_type, int32_t target_maximum);
// The number's text without leading blanks (no terminator) and its length: 0, or 1 when it
// does not fit a 64-character field.
int32_t pet_number_text(const uint8_t *number, uint32_t length, uint32_t unused, char *target, uint32_t *out_length);

#ifdef __cplusplus
}
#endif
