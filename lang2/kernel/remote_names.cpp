// The encoding of remote names: components one after the other, each ended by a double
// quote; a single quote in front of a quote character makes that character part of the
// component. kpgenc writes one component, kpgdcd splits one off.
#include "kernel_services.h"

namespace {

bool quote(char c)
{
    return c == '"' || c == '\'';
}

} // namespace

extern "C" {

char *kpgdcd(char *text, uint32_t *remaining, const void *, uint32_t *component_length, const void *)
{
    const uint32_t n = *remaining;
    uint32_t i = 0, j = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\'' && i + 1 < n && quote(text[i + 1])) {
            // The escape is removed in place: the component's bytes close up behind it.
            text[j++] = text[i + 1];
            i += 2;
        } else if (c == '"') {
            ++i;
            break;
        } else {
            text[j++] = c;
            ++i;
        }
    }
    *component_length = j;
    *remaining = n - i;
    return text + i;
}

uint32_t kpgenc(int, char *destination, const char *text, uint32_t room, uint32_t length, const void *, const void *)
{
    uint32_t needed = 1;
    for (uint32_t i = 0; i < length; ++i)
        needed += quote(text[i]) ? 2 : 1;
    // A component that does not fit whole is not written: half a name would decode as a
    // different one.
    if (needed > room)
        return 0;
    uint32_t at = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (quote(text[i]))
            destination[at++] = '\'';
        destination[at++] = text[i];
    }
    destination[at++] = '"';
    return at;
}

} // extern "C"
