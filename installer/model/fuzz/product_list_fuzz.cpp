// The product-list reader over any file text: the releases and their packages are listed, one
// package is renamed and the file is written back with a forced save, then read once more.
#include "pendrax_model.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

void release_names(yvdxlhandle *list)
{
    char **names = nullptr;
    int16_t count = 0;
    if (yvdxlgl(list, &names, &count, nullptr) != 0)
        return;
    for (int i = 0; i < count; ++i) {
        char **keys = nullptr;
        int16_t packages = 0;
        if (yvdxlgp(list, names[i], &keys, &packages, nullptr) == 0) {
            if (packages > 0)
                yvdxlpsl(list, keys[0], "renamed", nullptr);
            for (int k = 0; k < packages; ++k)
                yvdxfm(keys[k]);
            yvdxfm(keys);
        }
        yvdxfm(names[i]);
    }
    yvdxfm(names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::string path = scratch.file("pl.ini");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), long(size));
    for (int round = 0; round < 2; ++round) {
        yvdxlhandle *list = yvdxll(path.c_str(), nullptr);
        if (!list)
            return 0;
        release_names(list);
        yvdxli(list, "added", nullptr);
        yvdxls(list, 1, nullptr);
        yvdxlr(list, nullptr);
    }
    return 0;
}
