// The overlays reader over any file text: the overlays and their products are listed, one is
// removed and the file is written back with a forced save, then read once more.
#include "pendrax_model.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::string path = scratch.file("ov.ini");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), long(size));
    for (int round = 0; round < 2; ++round) {
        yvdxohandle *overlays = yvdxol(path.c_str(), nullptr);
        if (!overlays)
            return 0;
        char **names = nullptr;
        uint16_t count = 0;
        if (yvdxogl(overlays, &names, &count, nullptr) == 0) {
            for (uint16_t i = 0; i < count; ++i) {
                char **products = nullptr;
                uint16_t listed = 0;
                if (yvdxogm(overlays, names[i], &products, &listed, nullptr) == 0) {
                    for (uint16_t p = 0; p < listed; ++p)
                        yvdxfm(products[p]);
                    yvdxfm(products);
                }
            }
            if (count > 0)
                yvdxod(overlays, names[0], nullptr);
            for (uint16_t i = 0; i < count; ++i)
                yvdxfm(names[i]);
            yvdxfm(names);
        }
        yvdxos(overlays, 1, nullptr);
        yvdxor(overlays, nullptr);
    }
    return 0;
}
