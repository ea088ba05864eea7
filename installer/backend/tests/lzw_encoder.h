// A test-side encoder of the media's LZW code, kept in step with the expander's rules: codes
// 2-257 are the bytes, entries start at 258 and stop below the header's largest code, and the
// width grows once the expander has added entry 511, 1,023 and so on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline std::string lzw_encode(const std::string &input, unsigned header)
{
    const uint32_t largest = header <= 9 ? 511u : header >= 16 ? 65535u : (1u << header) - 1u;
    std::string out(1, char(header));
    uint64_t bits = 0;
    unsigned pending = 0;
    auto emit = [&](uint32_t code, unsigned width) {
        bits = (bits << width) | code;
        pending += width;
        while (pending >= 8) {
            out.push_back(char((bits >> (pending - 8)) & 0xFF));
            pending -= 8;
        }
    };
    // The expander's last entry when it reads the i-th code gives the width of that code.
    auto width_at = [&](uint64_t index) {
        uint64_t last = index == 0 ? 257 : std::min<uint64_t>(257 + index - 1, largest - 1);
        unsigned width = 9;
        for (uint32_t step : {511u, 1023u, 2047u, 4095u, 8191u, 16383u, 32767u})
            width += last >= step;
        return width;
    };
    if (input.empty())
        return out;
    std::vector<uint16_t> next(size_t(largest + 1) * 256, 0);
    uint32_t added = 257;
    uint64_t index = 0;
    uint32_t current = uint32_t(uint8_t(input[0])) + 2;
    for (size_t i = 1; i < input.size(); ++i) {
        uint8_t byte = uint8_t(input[i]);
        uint16_t child = next[size_t(current) * 256 + byte];
        if (child) {
            current = child;
            continue;
        }
        emit(current, width_at(index++));
        if (added + 1 < largest)
            next[size_t(current) * 256 + byte] = uint16_t(++added);
        current = uint32_t(byte) + 2;
    }
    emit(current, width_at(index));
    if (pending)
        out.push_back(char((bits << (8 - pending)) & 0xFF));
    return out;
}
