// Fuzz target: the text report writer over a collection, its item decoding above all. The
// input is the definition file's length (4 bytes, little-endian), the definition file and the
// data file; the reports go to a scratch folder.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "epclb.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > (1 << 16))
        return 0;
    uint32_t cdf_length;
    std::memcpy(&cdf_length, data, 4);
    if (cdf_length > size - 4)
        return 0;
    FuzzScratch scratch(true);
    const std::string cdf = scratch.path() + "/c.cdf", dat = scratch.path() + "/c.dat";
    for (const auto &[name, from, length] :
         {std::tuple{cdf, data + 4, size_t(cdf_length)}, std::tuple{dat, data + 4 + cdf_length, size - 4 - cdf_length}}) {
        FILE *f = std::fopen(name.c_str(), "wb");
        if (!f)
            return 0;
        std::fwrite(from, 1, length, f);
        std::fclose(f);
    }
    vur__report_main(cdf.c_str(), scratch.path().c_str(), 63, 80, 0, 0, 0);
    vur__report_main(cdf.c_str(), scratch.path().c_str(), 63, 80, 1, 0, 0);
    // The byte-dump layout reads a dump's bytes twice; the single file shares one report.
    vur__report_main(cdf.c_str(), scratch.path().c_str(), 63, 80, 4, 0, 0);
    vur__report_main(cdf.c_str(), scratch.path().c_str(), 63, 80, 1 | 4 | 8, 0, 0);
    return 0;
}
