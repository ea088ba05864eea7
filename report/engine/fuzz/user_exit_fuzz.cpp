// Fuzz target: the command text a user exit receives, built from any command: it never
// grows, and a command without quotes keeps no two blanks in a row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string command(reinterpret_cast<const char *>(data), size);
    std::string text = uexit_command_text(command.c_str());
    if (text.size() > command.size())
        __builtin_trap();
    if (text.find('"') == std::string::npos && text.find("  ") != std::string::npos)
        __builtin_trap();
    return 0;
}
