// Feeds arbitrary text to the parameter-file reader as a names file or a configuration file
// would arrive, and reads every entry back.
#include <cstdint>
#include <cstring>

#include "netlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nl_params *table = nullptr;
    nlpaprs(reinterpret_cast<const char *>(data), size, &table);
    if (!table) __builtin_trap();
    const char *name = nullptr, *value = nullptr;
    for (size_t i = 0; nlpaent(table, i, &name, &value) == 0; ++i) {
        if (!*name || std::strlen(value) > 4096) __builtin_trap();
        const char *found = nullptr;
        if (nlpagsp(table, name, std::strlen(name), &found) != 0) __builtin_trap();
    }
    nlpatrm(table);
    return 0;
}
