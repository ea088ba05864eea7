// Date pictures: the input is compiled as a picture into buffers of several sizes.
#include "date_pictures.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ulsm::DateContext context;
    ulsm::date_start(&context, nullptr, nullptr, nullptr);
    for (size_t room : {size_t(1), size_t(48), size_t(512)}) {
        std::vector<uint8_t> out(room);
        size_t length = 0;
        ulsm::compile_date_picture(&context, reinterpret_cast<const char *>(data), size, out.data(), room, &length);
    }
    return 0;
}
