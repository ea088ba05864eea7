// The core library's NUMBER services take a value's stored bytes and length; numdate takes it
// with its length byte in front. These convert between the two forms.
#pragma once

#include "numdate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A value with its length byte in front, as numdate takes it.
struct Value {
    uint8_t v[numdate::EVN_VALUE_SIZE];
    Value(const uint8_t *bytes, size_t length)
    {
        if (length == 0 || length > 21) {
            numdate::evn_set_zero(v);
            return;
        }
        v[0] = static_cast<uint8_t>(length);
        std::memcpy(v + 1, bytes, length);
    }
    Value() { numdate::evn_set_zero(v); }
};

void put(const uint8_t *v, uint8_t *out, size_t *out_length)
{
    std::memcpy(out, v + 1, v[0]);
    *out_length = v[0];
}

} // namespace
