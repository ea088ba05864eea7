// Sort keys and comparisons: the input is one text, and its second half another, given to
// every key routine with a tight and a roomy output area and to every comparison routine.
#include "lx_sort.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    lxhnd handle{};
    lxhlntoid("", 0, &handle, &context);
    for (uint16_t id = 1; id <= 8; ++id) {
        if (ulsm::SortKeyRoutine key = ulsm::sort_key_routine(id)) {
            for (size_t room : {size_t(2), size + 1, 8 * size + 16}) {
                std::vector<unsigned char> out(room);
                key(out.data(), room, data, size, &handle, &context);
            }
        }
        if (ulsm::SortCompareRoutine compare = ulsm::sort_compare_routine(id)) {
            compare(data, size, data + size / 2, size - size / 2, true, true, &handle, &context);
            compare(data, size / 2, data, size, false, false, &handle, &context);
        }
    }
    lxlterm(&context);
    return 0;
}
