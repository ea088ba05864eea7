// Fuzz target of the data-model dialogs' typed fields: the first byte picks the datatype, the
// rest is the text given to the width parser, the group count and the maximum rows; a refusal
// leaves its message, which is cleared for the next input.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "dmd_dialogs.h"
#include "run_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 256)
        return 0;
    static run_context *rc = run_context_create(3);
    const int32_t datatype = data[0] % 11;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    int32_t width = 0, rows = 0;
    uint16_t precision = 0, count = 0;
    int16_t scale = 0;
    if (dmd_parse_width(rc, text.c_str(), datatype, &width, &precision, &scale) == 1 && width <= 0)
        __builtin_trap();
    if (dmd_parse_max_rows(rc, text.c_str(), &rows) == 1 && (rows < 0 || rows > 32767))
        __builtin_trap();
    dmd_parse_group_count(rc, text.c_str(), &count);
    rc->pending_flags = 0;
    return 0;
}
