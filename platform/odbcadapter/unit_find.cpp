// ubofpufind: stored program units of an ODBC data source. The system keeps its stored
// units in its own database's dictionary; a data source reached through ODBC has no such
// place, so every lookup answers that the unit is not there and the caller goes on to its
// other sources.
#include <cstddef>

#include "odbcadapter.h"

extern "C" int ubofpufind(void *, upi_logon_area *, const char *, char **text, uint32_t *length) {
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    return 1;
}
