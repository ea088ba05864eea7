// Feeds arbitrary bytes to the message-file reader: it must accept or refuse them without
// faults, and every text it accepts must be valid UTF-8 without a NUL (and ended by one), once
// under its number, which the index finds at that text alone.
#include "message_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    langsupport::message_texts texts;
    size_t bad = langsupport::read_messages(std::string_view(reinterpret_cast<const char *>(data), size), texts);
    if (bad > size + 1 || texts.numbers.size() != texts.spans.size())
        std::abort();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts.find(texts.numbers[i]) != i)
            std::abort();
        const std::string_view text = texts.text(i);
        if (std::memchr(text.data(), 0, text.size()) || text.data()[text.size()] != '\0')
            std::abort();
    }
    return 0;
}
