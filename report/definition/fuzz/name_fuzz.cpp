// Fuzz target: the name check and the normalisation of arbitrary text into an object name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    if (!rc || size > 512)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    text.resize(text.size() + 2, '\0');
    int32_t message = 0;
    defname_is_valid(rc, text.c_str(), 0, &message);
    defname_normalise(rc, text.data());
    if (defname_is_valid(rc, text.c_str(), 0, &message) != 1 && std::strlen(text.c_str()) <= 30)
        __builtin_trap();
    return 0;
}
