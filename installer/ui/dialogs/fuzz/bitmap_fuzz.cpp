// Feeds arbitrary bytes as a bitmap file to the picture reader, then draws what it accepted.
#include "bexolm_classes.h"
#include "fuzz_scratch.h"

#include "win_dc.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzScratch scratch;
    std::string path = scratch.file("input.bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    CDib dib;
    yvui::Rect rect;
    dib.ProcessGenericFile(path.c_str(), rect, nullptr);
    if (dib.BlockSize() && dib.Width() <= 256 && dib.Height() <= 256) {
        win_dc *dc = win_dc_create(dib.Width() + 4, dib.Height() + 4);
        dib.DisplayWashScreen(dc, dib.Width() + 4, dib.Height() + 4, rect);
        win_dc_destroy(dc);
    }
    return 0;
}
