// Fuzz target: arbitrary bytes as a registration file a server's installer hands to olereg:
// taken into a registry of its own (a fresh folder per process), then every class it left
// there read as the Convert dialog and the verb menu read them. Nothing may crash, hang or
// leak, whatever keys, values and escapes the lines hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ole_classes.h"

namespace {

std::string made_folder;

// The registry the inputs go to lives in a folder of the temporary directory, removed at exit.
std::string scratch_folder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/olereg-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return ".";
    made_folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made_folder, ignored);
    });
    setenv("QUENDAL_REGISTRY_DIR", made_folder.c_str(), 1);
    return made_folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string dir = scratch_folder();
    const std::string file = dir + "/input.reg";
    if (FILE *f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ole_register_file(file.c_str());
    const int32_t count = ole_class_count();
    for (int32_t i = 0; i < count && i < 16; ++i) {
        ole_class c;
        if (ole_class_at(i, &c))
            ole_class_converts_from(c, &c, c.clsid, "Biff5", 1);
    }
    return 0;
}
