// Fuzz target: collection and facility definition bytes through the record reader, the
// facility-definition reader and the dump.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "epcbase.h"
#include "fuzz_scratch.h"
#include "rastoke.h"

// Writes the input to a scratch file, because the readers take a file name, then runs that file
// through the record reader, the facility-definition reader and both dumps. Each stage opens the
// file by name for itself, so a stage that fails early does not keep the later ones from running.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    FuzzScratch scratch(true);
    const std::string name = scratch.path() + "/in.cdf";
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    sepcffile *file = nullptr;
    if (epccdfopen(name.c_str(), &file) == 0) {
        // Records are freed one by one, so even an input of many tiny records holds one at a time.
        for (;;) {
            void *record = epccdfread(file);
            if (record == EPC_END || !record)
                break;
            uint8_t out[4096];
            epccdf_encode(record, out, sizeof out);
            core_free(record);
        }
        sepcffclose(file);
    }
    epcsffacinfo info = {};
    info.file_name = name.c_str();
    epcst_free(epcsfgf_get_fac_def(&info));
    epcst_free(epcsfff_free_facinfo(&info));
    FILE *saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    epccdfdump(name.c_str());
    epcfdfdump(name.c_str());
    std::fclose(stdout);
    stdout = saved;
    return 0;
}
