// Remote-name decoding over arbitrary text, as a remote call's name record brings it; every
// component decoded is encoded again and must decode to itself.
#include "kernel_services.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    char *at = text.data();
    uint32_t remaining = static_cast<uint32_t>(size);
    while (remaining > 0) {
        uint32_t length = 0;
        char *component = at;
        at = kpgdcd(at, &remaining, nullptr, &length, nullptr);
        if (at < component || at > text.data() + size || length > static_cast<size_t>(at - component))
            std::abort();
        std::vector<char> copy(component, component + length);
        std::vector<char> encoded(2 * length + 1);
        const uint32_t used =
            kpgenc(0, encoded.data(), copy.data(), static_cast<uint32_t>(encoded.size()), length, nullptr, nullptr);
        uint32_t left = used, back = 0;
        kpgdcd(encoded.data(), &left, nullptr, &back, nullptr);
        // An empty component has no bytes to compare (and its copy no storage to name).
        if (left != 0 || back != length || (length && std::memcmp(encoded.data(), copy.data(), length) != 0))
            std::abort();
    }
    return 0;
}
