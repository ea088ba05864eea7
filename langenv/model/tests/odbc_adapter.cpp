// A stand-in ODBC adapter library for the tests: it knows one stored unit, ODBC_PROC, and
// gives its source text as the adapter gives a unit's text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

struct upi_logon_area;

extern "C" __attribute__((visibility("default"))) int ubofpufind(void *, upi_logon_area *connection, const char *name,
                                                                 char **text, uint32_t *length)
{
    static const char source[] = "PROCEDURE odbc_proc IS\nBEGIN\n NULL;\nEND;\n";
    if (!connection || !name || strcasecmp(name, "ODBC_PROC") != 0)
        return 1;
    *text = static_cast<char *>(std::malloc(sizeof source));
    std::memcpy(*text, source, sizeof source);
    *length = static_cast<uint32_t>(sizeof source - 1);
    return 0;
}
