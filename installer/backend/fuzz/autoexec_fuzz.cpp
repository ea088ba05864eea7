// The start-up batch file's reader and editors over any bytes written as the batch file.
#include "hollvard.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>

// Writes the input as a scratch batch file, reads it, then runs the editors in turn on that same
// file, so each one meets what the one before left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::string path = scratch.file("AUTOEXEC.BAT");
    // The temporary stream ends with this statement, which flushes and closes the file before the
    // first reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    char value[1024];
    yvsdagv("PATH", value, path.c_str());
    char **names = nullptr;
    uint16_t count = 0;
    yvsdacv("PATH", "C:\\X", ';', &names, &count, path.c_str());
    yvtxfsa(names, count);
    yvsdacf("PATH", "C:\\X", ';', path.c_str());
    yvsdaaf("PATH", "D:\\BIN", ';', path.c_str());
    yvsdarf("PATH", "C:\\DOS", ';', path.c_str());
    yvsdamv("TEMP", path.c_str());
    return 0;
}
