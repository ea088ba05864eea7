// The ODBC adapter libraries that callers load by name: mesquor (the query manager's) and
// talvorun (the report programs' and the language environment's). Both answer what the
// driver behind an ODBC logon says of names; talvorun also looks up stored program units.
// Nothing links these libraries: callers find the entries with dlsym and the types here are
// what those callers cast to.
#pragma once

#include <cstdint>

struct upi_logon_area;

extern "C" {

// The adapter information record is 164 bytes: a 32-bit word the caller sets to
// UBOF_INFO_VERSION, the driver kind at offset 4, the adapter flag at offset 5; the rest is
// the adapter's.
enum { UBOF_INFO_SIZE = 164, UBOF_INFO_VERSION = 3 };

// Driver kinds: how the driver treats plain names (upper case, lower case, as written:
// case-sensitive, mixed but matched regardless of case).
enum { UBOF_DRIVER_UPPER = 1, UBOF_DRIVER_LOWER = 2, UBOF_DRIVER_SENSITIVE = 3, UBOF_DRIVER_MIXED = 4 };

// Fills the record for a logon on an ODBC data source: 0, or 1 when the record is not of
// the version above or the logon is not on an ODBC data source.
int ubofdbi(upi_logon_area *logon, unsigned char *record);

// The source text of the stored unit of that name on the logon's data source: 0 with the
// text (malloc'd, the caller frees it) and its length, or 1 when the data source has no
// such unit (the text out is then null).
int ubofpufind(void *context, upi_logon_area *logon, const char *unit_name, char **text, uint32_t *length);

typedef int (*ubofdbi_entry)(upi_logon_area *, unsigned char *);
typedef int (*ubofpufind_entry)(void *, upi_logon_area *, const char *, char **, uint32_t *);
}
