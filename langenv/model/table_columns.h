// The columns of a database table as the compiler's host describes them to the semantic
// pass (pci_column records), read from a connection of the database call interface stand-in.
#pragma once

#include "db.h"
#include "lurvick.h"

// The columns of `table` (in `schema` when given; a name that is not a plain upper-case word
// was written in double quotes and is quoted again; a link after @ names this same database),
// at most `capacity` of them; -1 when the table cannot be described.
int32_t describe_table_columns(upi_logon_area *lda, const char *schema, const char *table, pci_column *out,
                               int32_t capacity);
