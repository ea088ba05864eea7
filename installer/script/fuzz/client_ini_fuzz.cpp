// A clients file and a configurations file of any content, read as the store reads them: the
// section names, a client's configurations, its products and the keys of every section.
#include "pendrax.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    static char folder[4096], path[4200];
    if (!folder[0]) {
        const char *base = std::getenv("TMPDIR");
        std::snprintf(folder, sizeof folder, "%s/pendrax-clientini.XXXXXX", base && *base ? base : "/tmp");
        if (!mkdtemp(folder))
            std::abort();
        std::snprintf(path, sizeof path, "%s/clients.INI", folder);
        std::atexit([] {
            std::remove(path);
            rmdir(folder);
        });
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    char **sections = nullptr;
    uint16_t count = 0;
    if (yvsals(path, &sections, &count) == 0) {
        for (uint16_t i = 0; i < count; ++i) {
            char **names = nullptr;
            uint16_t found = 0;
            if (yvccglc(sections[i], &names, &found, path) == 0)
                yvtxfsa(names, found);
            if (yvccglpd(sections[i], &names, &found, "", path, path) == 0)
                yvtxfsa(names, found);
            char *value = nullptr;
            for (const char *key : {"ROLE", "CONFL", "TIMESTAMP"})
                if (yvccglpr(sections[i], &value, key, path) == 0) {
                    if (!value)
                        std::abort();
                    yvsdfm(value);
                    value = nullptr;
                }
        }
        yvtxfsa(sections, count);
    }
    return 0;
}
