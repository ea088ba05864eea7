// The typed-stream reader over arbitrary bytes, as a remote peer sends them. Input: the first
// byte gives the reader's buffer size, each further step's kind and type come from the
// stream itself; reads stop at the first error.
#include "kernel_services.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t room = data[0] % 64;
    std::vector<unsigned char> bytes(data + 1, data + size);
    kptr_stream s{};
    s.data = bytes.data();
    s.capacity = s.length = bytes.size();
    std::vector<unsigned char> buffer(room ? room : 1);
    for (int steps = 0; steps < 1000; ++steps) {
        const size_t before = s.position;
        int32_t e;
        if (s.position < s.length && s.data[s.position] == 'V') {
            int32_t length = 0;
            const uint8_t type = s.length - s.position > 1 ? s.data[s.position + 1] : 0;
            e = kptrgetv(&s, buffer.data(), room, type, &length);
            if ((e == 0 || e == KPTR_NULL) && (length > static_cast<int32_t>(room) || -length > static_cast<int32_t>(room)))
                std::abort();
            while (e == 0 && length < 0)
                e = kptrgetv(&s, buffer.data(), room, type, &length);
        } else {
            const uint8_t type = s.length - s.position > 1 ? s.data[s.position + 1] : 0;
            e = kptrget(&s, buffer.data(), room, type);
        }
        if (s.position > s.length)
            std::abort();
        if ((e != 0 && e != KPTR_NULL) || s.position == before)
            break;
    }
    return 0;
}
