// Fuzz target over the unit-image reader and loader: the input is loaded as a unit image
// (the first byte picks the load flags), written back when it loads, and freed. Damaged
// images must end in a check number, never in a stray access.
#include "quarro_session.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    static const int32_t flags[] = {7, 6, 5, 3, 2, 4, 1, 71, 23};
    int32_t f = flags[data[0] % (sizeof flags / sizeof flags[0])];
    std::vector<uint8_t> image(data + 1, data + size);
    TestSession t(true);
    runtime_session *s = t.s;
    library_unit *u = plilob(s, plpslf(s), image.data(), static_cast<uint32_t>(image.size()), 0, f);
    if (u) {
        uint8_t *bytes = nullptr;
        uint32_t length = 0;
        if (pliget(s, u, 2, &bytes, &length) == 0 && bytes) {
            library_unit *again = plilob(s, plpslf(s), bytes, length, 0, f & ~16);
            if (again)
                plifre(s, again);
        }
        if (bytes)
            pmpfre(s, bytes, 0, 0);
        plifre(s, u);
    }
    return 0;
}
