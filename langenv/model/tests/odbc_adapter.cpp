// A stand-in ODBC adapter library for the tests: it knows one stored unit, ODBC_PROC, and
// gives its source text as the adapter gives a unit's text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

extern "C" __attribute__((visibility("default"))) int32_t ubofpufind(void *, void *connection, const char *name,
                                                                     char **text, int32_t *length)
{
    static const char source[] = "PROCEDURE odbc_proc IS\nBEGIN\n NULL;\nEND;\n";
    if (!connection || !name || strcasecmp(name, "ODBC_PROC") != 0)
        return 1;
    *text = static_cast<char *>(std::malloc(sizeof source));
    std::memcpy(*text, source, sizeof source);
    *length = static_cast<int32_t>(sizeof source - 1);
    return 0;
}
