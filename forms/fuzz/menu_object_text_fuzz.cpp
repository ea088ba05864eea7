// Fuzz target: a coded attribute text as the object table's rows deliver it; each attribute
// the application list reads is decoded, and a value never reaches outside the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "im.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    for (const char *key : {"1=1431", "1=1428", "1=868", "1=1434"}) {
        std::string value;
        if (imad_decode_attribute(text, size, key, &value) && value.size() > size) __builtin_trap();
    }
    imad_decode_flag(text, size, "1=1383");
    return 0;
}
