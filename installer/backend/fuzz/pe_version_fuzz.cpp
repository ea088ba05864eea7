// The reader of version resources over any bytes taken as a PE image.
#include "pe_version.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    std::string version;
    hollvard::pe_file_version(data, size, version);
    return 0;
}
