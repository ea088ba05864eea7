// Feeds arbitrary text to the name-value binding parser as an address from a names table or a
// peer would arrive, and reads the paths the connection code reads.
#include <cstdint>
#include <cstring>

#include "netlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nl_nv *binding = nullptr;
    if (nlnvcrb(reinterpret_cast<const char *>(data), size, &binding) == 0) {
        if (!nlnvgtn(binding) || !*nlnvgtn(binding)) __builtin_trap();
        nlnvgap(binding, "ADDRESS/HOST");
        nlnvgap(binding, "PORT");
        nlnvdeb(binding);
    }
    return 0;
}
