// Fuzz target: unformatting a typed text against a number mask. The first byte gives the
// number of mask elements that follow (at most 32, with up to two literals "No." and "-"),
// the rest is the text as a user would type it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    if (!rc || size == 0 || size > 512)
        return 0;
    const size_t count = data[0] % 33;
    if (size < 1 + count)
        return 0;
    std::vector<uint8_t> tokens(data + 1, data + 1 + count);
    static char no[] = "No.", dash[] = "-";
    char *literals[] = {no, dash};
    util_number_mask mask{};
    mask.tokens = tokens.data();
    mask.token_count = static_cast<uint16_t>(count);
    mask.literals = literals;
    mask.literal_count = 2;
    mask.decimal = '.';
    mask.group = ',';
    mask.local_currency = "$";
    mask.international_currency = "USD";
    const std::string text(reinterpret_cast<const char *>(data + 1 + count), size - 1 - count);
    char out[128];
    int32_t valid = 0;
    util_unformat_number(rc, &mask, text.c_str(), out, sizeof out, &valid);
    return 0;
}
