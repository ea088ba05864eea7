// The readers of configuration files over any bytes: the first line of the input chooses the
// separator specification and the key, the rest is written as a text file and as a profile
// file, then read by key, as a key list, as all pairs and as sections, and rewritten.
#include "hollvard.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t newline = input.find('\n');
    std::string head = newline == std::string::npos ? input : input.substr(0, newline);
    std::string body = newline == std::string::npos ? "" : input.substr(newline + 1);
    std::string spec = head.substr(0, std::min<size_t>(head.size(), 3));
    std::string key = head.size() > 3 ? head.substr(3) : "";
    key = key.substr(0, key.find('\0'));
    spec = spec.substr(0, spec.find('\0'));
    FuzzScratch scratch;
    std::string text = scratch.file("conf.txt"), profile = scratch.file("conf.ini");
    std::ofstream(text, std::ios::binary) << body;
    std::ofstream(profile, std::ios::binary) << body;
    char buffer[2048];
    yvsdtr(key.c_str(), text.c_str(), spec.c_str(), buffer, sizeof buffer, 0);
    yvsdtr("", text.c_str(), spec.c_str(), buffer, sizeof buffer, 0);
    yvsdtr(key.c_str(), profile.c_str(), nullptr, buffer, sizeof buffer, 0);
    yvsdtr("", profile.c_str(), spec.c_str(), buffer, 16, 0);
    yvsdfc(profile.c_str(), buffer, sizeof buffer);
    yvsdfc(profile.c_str(), buffer, 8);
    char **keys = nullptr, **values = nullptr;
    uint16_t count = 0;
    yvsdgb(text.c_str(), spec.c_str(), &keys, &values, &count);
    yvtxfsa(keys, count);
    yvtxfsa(values, count);
    yvsdmy(key.c_str(), "value", text.c_str(), spec.c_str(), 0);
    yvsdmy(key.c_str(), "", profile.c_str(), nullptr, 0);
    return 0;
}
