// Registry list files over any bytes: every listed value written, then every listed key
// deleted again, in a store of the fuzz run's own.
#include "hollvard.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8 * 1024)
        return 0;
    FuzzScratch scratch;
    setenv("QUENDAL_REGISTRY_DIR", scratch.path().c_str(), 1);
    setenv("QUENDAL_MACHINE", "fuzz", 1);
    std::string list = scratch.file("list.reg");
    std::ofstream(list, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    yvsdtrl(list.c_str());
    yvsdtul(list.c_str());
    return 0;
}
