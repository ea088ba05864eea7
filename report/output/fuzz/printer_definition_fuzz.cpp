// Printer-definition files are outside input: the lexer and parser run over any bytes.
#include "printer_definition.h"
#include "run_context.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(2);
    if (!rc || size > 65536)
        return 0;
    printer_definition definition;
    prdef_parse_text(rc, "fuzz", data, size, &definition);
    prdef_free(&definition);
    return 0;
}
