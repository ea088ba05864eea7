// Fuzz target: the two command-line splitters over arbitrary text: the program entry's
// splitter of a whole command line into at most 64 slots, and the word splitter of run
// requests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string line(reinterpret_cast<const char *>(data), size);
    line.push_back('\0');
    std::vector<char> first(line.begin(), line.end());
    char *argv[SVC_MAX_ARGS] = {};
    svc_split_command_line(first.data(), argv, 1, SVC_MAX_ARGS);
    std::vector<char> second(line.begin(), line.end());
    char *words[32];
    int32_t count = 32;
    cmdl_split_words(second.data(), &count, words);
    return 0;
}
