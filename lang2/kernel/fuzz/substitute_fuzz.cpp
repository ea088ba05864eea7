// Message pattern substitution over arbitrary patterns and arguments, as message files
// (outside data) and error arguments give them. Input: pattern, then up to eight
// arguments, separated by 0xFF bytes; the first byte picks the output limit.
#include "narbolt.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t limit = data[0];
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF && parts.size() < 9)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    const char *arguments[8];
    size_t lengths[8];
    size_t count = 0;
    for (size_t i = 1; i < parts.size(); ++i, ++count) {
        arguments[count] = parts[i].data();
        lengths[count] = parts[i].size();
    }
    const size_t measured =
        kge_substitute(parts[0].data(), parts[0].size(), arguments, lengths, count, nullptr, 0, nullptr, nullptr);
    std::vector<char> out(limit ? limit : 1);
    const size_t written = kge_substitute(parts[0].data(), parts[0].size(), arguments, lengths, count, out.data(),
                                          limit, nullptr, nullptr);
    if (limit && (written > limit || (measured <= limit && written != measured)))
        __builtin_trap();
    return 0;
}
