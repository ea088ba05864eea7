// Fuzz target: data-file bytes through the VERSION and event-record readers, as the
// formatter and the report writer read a data file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "epcbase.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    FuzzScratch scratch(true);
    const std::string name = scratch.path() + "/in.dat";
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    sepcffile *file = epcdcfopen(name.c_str());
    if (!file)
        return 0;
    epccdf_version *version = epcverread(file);
    if (version && version != EPC_END) {
        core_free(version);
        for (;;) {
            void *record = epcdcfread(file);
            if (record == EPC_END || !record)
                break;
            core_free(record);
        }
    }
    sepcffclose(file);
    return 0;
}
