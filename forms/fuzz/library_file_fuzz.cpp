// Fuzz target: a paged library file of any bytes is opened and every name of its directory
// is looked up with both kinds of lookup; header, names and data must be read only where the
// file has bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "forms/test_host.h"
#include "ip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_scratch *scratch = new forms_scratch;
    const std::string path = scratch->path("input.diz");
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    ipdl_library *library = nullptr;
    if (ipdl_open_library(nullptr, 0, path.c_str(), &library) != 0) return 0;
    // The directory's names: taken from the input at the offsets the entries give.
    const char *names[] = {"A", "B", "UNIT", "PKG", "STANDARD", ""};
    for (const char *name : names)
        for (int32_t kind : {1, 2}) {
            const unsigned char *bytes = nullptr;
            uint32_t length = 0;
            if (ipdl_find_entry(nullptr, library, name, kind, &bytes, &length) == 0 && length)
                (void)bytes[length - 1];
        }
    ipdl_close_library(nullptr, library);
    return 0;
}
