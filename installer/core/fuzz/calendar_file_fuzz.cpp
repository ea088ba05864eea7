// Calendar extension files: the input is the extension file of a calendar with built-in
// eras and adjustments, whose eras and entries are then fetched past the built-in ones.
#include "calendar_files.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::ofstream(scratch.file("lxecalFuzz.nlb"), std::ios::binary)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    setenv("KILVORAN", scratch.path().c_str(), 1);
    static const ulsm::EraRecord eras[] = {{"One", "1", "", "", 100, 0}};
    static const int32_t adjustments[][3] = {{1, 2, 3}};
    const ulsm::CalendarRecord calendar{"Fuzz", eras, 1, nullptr, 0, nullptr, 0, adjustments, 1};
    ulsm::EraFetch era;
    for (int32_t i = 0; i < 8; ++i)
        ulsm::fetch_era(&calendar, i, &era);
    int32_t entry[3];
    for (int32_t i = 0; i < 8; ++i)
        ulsm::fetch_adjustment(&calendar, i, entry);
    unsetenv("KILVORAN");
    return 0;
}
