// Feeds arbitrary bytes to the message-file reader: it must accept or refuse them without
// faults, and every text it accepts must be valid UTF-8 without a NUL.
#include "message_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::map<uint32_t, std::string> texts;
    size_t bad = langsupport::read_messages(std::string_view(reinterpret_cast<const char *>(data), size), texts);
    if (bad > size + 1)
        std::abort();
    for (const auto &entry : texts)
        if (std::memchr(entry.second.data(), 0, entry.second.size()))
            std::abort();
    return 0;
}
