// ubofdbi: the adapter's information on the driver behind an ODBC logon, from the call
// interface's own answer (upi_odbc_name_cases). The call interface is the host program's:
// the adapter is loaded into a program that has it already and links nothing itself.
#include "db.h"
#include "odbcadapter.h"

extern "C" int ubofdbi(upi_logon_area *logon, unsigned char *record) {
    if (record == nullptr) return 1;
    const uint32_t version = uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                             uint32_t(record[3]) << 24;
    if (version != UBOF_INFO_VERSION) return 1;
    int identifier_case = 0, quoted_case = 0;
    if (upi_odbc_name_cases(logon, &identifier_case, &quoted_case) != 0) return 1;
    // A driver that gives no answer keeps its names as the database does: mixed.
    record[4] = static_cast<unsigned char>(identifier_case >= UBOF_DRIVER_UPPER && identifier_case <= UBOF_DRIVER_MIXED
                                               ? identifier_case
                                               : UBOF_DRIVER_MIXED);
    // Statements reach the driver as the caller wrote them, as they would without an
    // adapter.
    record[5] = 1;
    return 0;
}
