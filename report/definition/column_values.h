// Columns and parameters reached by name from program units and embedded SQL: bind numbers,
// bind information and the precompiler's text entries (column_values.cpp).
#pragma once

#include <stdint.h>

#include "definition.h"

enum : uint32_t { RTCOL_UNKNOWN_BIND = 0x191E2081u, RTCOL_NOT_BOUND = 0x191E2082u };

// The bind number of the module's column or parameter of that name, given on its first
// reference from a counter of the data model; 0 when there is no such column.
uint32_t defobj_bind_number(run_context *rc, defhandle *module, const char *name);
// The module's column or parameter that carries the bind number; none when no column does.
defhandle *defobj_column_of_bind_number(run_context *rc, defhandle *module, uint32_t number);
// The external type of a bind number: number type 2 length 23, date type 12 length 7, else
// type 1 with the column's width (32767 for long kinds of width 0); mode 2 for parameters.
// 0, or RTCOL_UNKNOWN_BIND.
uint32_t defobj_bind_info(run_context *rc, defhandle *module, uint32_t number, int32_t *type, uint32_t *length,
                          int32_t *mode);
// The current value of a parameter of the run's current module as text: dates in the form
// "SYYYYMMDDHH24MISS", numbers as decimal text, characters as they stand (indicator 0 even
// when empty); an absent or empty number or date is null (indicator -1). The text stays
// the run's. 0, or 1 with the run's error frame naming the column (2001, 728, 2006).
int32_t rtcol_get_value_text(run_context *rc, const char *name, char **text, uint32_t *length, int16_t *indicator);
// Sets a parameter of the run's current module from text (indicator -1 or length 0: empty);
// a number is stored as its input mask (or the default format) shows it, through the run's
// number formatting when it has one; a date comes in the form "SYYYYMMDDHH24MISS" and is
// stored under the column's input mask.
// 0, or 1 with the error frame set (2002, 728, 2007, 2005 longer than the width, old value
// kept).
int32_t rtcol_set_value_text(run_context *rc, const char *name, const char *text, uint32_t length, int16_t indicator);
