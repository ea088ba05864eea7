// Fuzz target: connect strings built from outside text. The input is split at NUL bytes
// into connect string, password and database.
#include "ca_element.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size && i < 4096; ++i) {
        if (data[i] == 0 && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(3);
    ca_context *c = caxcreate(nullptr);
    for (int flag : {0, 1}) {
        char *spec = caelbuilddbspec(c, parts[0].c_str(), parts[1].empty() ? nullptr : parts[1].c_str(),
                                     parts[2].empty() ? nullptr : parts[2].c_str(), flag);
        if (spec) {
            // Without the flag the built text names no password: nothing follows a slash
            // of the user part.
            size_t at = std::strcspn(spec, "@");
            if (!flag && std::memchr(spec, '/', at))
                __builtin_trap();
            c->free(c, spec);
        }
    }
    caxdestroy(c);
    return 0;
}
