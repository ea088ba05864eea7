// Feeds arbitrary bytes as a metafile to the picture reader, then plays what it accepted.
#include "bexolm_classes.h"
#include "fuzz_scratch.h"

#include "win_dc.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzScratch scratch;
    std::string path = scratch.file("input.wmf");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    CDib dib;
    yvui::Rect rect{0, 0, 48, 32};
    dib.ProcessGenericFile(path.c_str(), rect, nullptr);
    if (dib.IsMetafile()) {
        win_dc *dc = win_dc_create(64, 48);
        dib.DisplayWashScreen(dc, 64, 48, yvui::Rect{4, 4, 48, 32});
        win_dc_destroy(dc);
    }
    return 0;
}
