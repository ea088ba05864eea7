// A stand-in for the formatter's number-mask parser, for tests of libraries below the
// formatter that convert values through a column's input mask: it knows the one mask "No."99
// and gives its elements as the formatter would; every other mask is refused.
#pragma once

#include <cstdint>
#include <cstring>

#include "run_context.h"

namespace testmask {

constexpr const char *kMask = "\"No.\"99";

inline uint32_t parse_number_mask(run_context *, const char *mask, util_number_mask *out)
{
    static const uint8_t tokens[] = {84, 130, 2, 2, 60};
    static char literal[] = "No.";
    static char *const literals[] = {literal};
    if (std::strcmp(mask, kMask) != 0)
        return 1;
    out->tokens = tokens;
    out->token_count = sizeof tokens;
    out->literals = literals;
    out->literal_count = 1;
    return 0;
}

}  // namespace testmask
