// Message files: the input is written as a message file, opened, bound to a cache with and
// without preloading, and looked up at the numbers its own blocks name.
#include "ulsmere.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::ofstream(scratch.file("yvnUS.MSB"), std::ios::binary)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    lxctx context{};
    lxinitc(&context, nullptr, nullptr, 0);
    lxhnd language{};
    lxhlntoid("", 0, &language, &context);
    std::string dir = scratch.path() + "/";
    for (int arrangement = 0; arrangement < 3; ++arrangement) {
        lmshandle handle{};
        uint32_t required = 0;
        lmsaid(&handle, dir.c_str(), "ZQNINST", "yvn", nullptr, &language, &context, &required);
        std::vector<unsigned char> cache(arrangement == 2 ? 32 + 148 * 2 : required + 600);
        if (arrangement > 0) {
            lmsacin(cache.data(), uint32_t(cache.size()), arrangement == 2 ? 1 : 0);
            lmsacbn(&handle, cache.data(), arrangement == 1);
        }
        for (uint32_t n = 0; n < 16; ++n)
            lmsagbf(&handle, n * 4099 % 65536, nullptr, 0);
        for (size_t at = 0; at + 1 < size && at < 4096; at += 97)
            lmsagbf(&handle, uint32_t(data[at] | (data[at + 1] << 8)), nullptr, 0);
        lmsatrm(&handle);
    }
    lxlterm(&context);
    return 0;
}
