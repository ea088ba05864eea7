// Helpers shared by the pendrax sources: the header word in front of a cell and ASCII case
// folding, which is the only folding the installer uses for names and texts.
#pragma once

#include "pendrax.h"

#include <cstring>

namespace pendrax {

inline uint32_t &header_of(void *payload)
{
    return *reinterpret_cast<uint32_t *>(static_cast<unsigned char *>(payload) - 4);
}

inline bool is_immediate(const void *value)
{
    return value == nullptr || value == reinterpret_cast<const void *>(1);
}

inline bool is_boxed(void *value)
{
    return !is_immediate(value) && (header_of(value) & 0x100) != 0;
}

inline void *box_datum(void *box)
{
    void *datum;
    std::memcpy(&datum, box, sizeof datum);
    return datum;
}

inline char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline bool usable(const yvmmctx *context)
{
    return context && context->state != 1;
}

// The variable of that name along the namespace and its parents, without making one.
void *find_variable(yvmmctx *context, yvnsspace *space, const char *name);

// The value bound to the variable in this namespace itself (not its parents).
void *own_binding(yvmmctx *context, yvnsspace *space, void *variable, bool &bound);

// Takes the value out of this namespace's owned table; false when it did not own it.
bool disown(yvmmctx *context, yvnsspace *space, yvvl value);

}  // namespace pendrax
