// Fuzz target: a pattern and a text from outside input (split at the first NUL byte),
// compiled and searched with exact and case-insensitive tables, through a buffer and
// through a pulled reader, with the result function extending every match.
#include "ca_regex.h"

#include <cstring>
#include <string>

namespace {

uint32_t answer(ca_context *, uint32_t code, uintptr_t argument, uint32_t, uint32_t)
{
    auto *calls = reinterpret_cast<uint32_t *>(argument);
    ++*calls;
    return code == 0 ? 2 : 0;
}

struct Pull {
    const std::string *text;
    size_t at;
};

uint32_t pull(ca_context *, uintptr_t argument)
{
    auto *p = reinterpret_cast<Pull *>(argument);
    return p->at < p->text->size() ? static_cast<unsigned char>((*p->text)[p->at++]) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t split = input.find('\0');
    std::string pattern = input.substr(0, split);
    std::string text = split == std::string::npos ? "" : input.substr(split + 1);
    ca_context *c = caxcreate(nullptr);
    ca_char_table *table = carxcreate(c, nullptr);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            carx_record r{};
            r.mask = 1u << 20;
            r.word[20] = reinterpret_cast<uintptr_t>(carxicmatch);
            carxset(c, table, &r);
        }
        ca_automaton *a = carfcreate(c, table, pattern.c_str(), static_cast<uint32_t>(pattern.size()), 0);
        if (!a)
            continue;
        uint32_t calls = 0;
        carfrun(c, table, a, text.data(), static_cast<uint32_t>(text.size()), 0, answer,
                reinterpret_cast<uintptr_t>(&calls));
        Pull reader{&text, 0};
        carfcrun(c, table, a, pull, reinterpret_cast<uintptr_t>(&reader), answer,
                 reinterpret_cast<uintptr_t>(&calls));
        carfdestroy(c, table, a);
    }
    caum_record *w = caumcreate(c, pattern.c_str());
    if (w) {
        caumatch(c, w, text.c_str());
        caumfree(c, w);
    }
    carxdestroy(c, table);
    caxdestroy(c);
    return 0;
}
