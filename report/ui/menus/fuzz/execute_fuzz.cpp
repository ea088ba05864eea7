// Reads arbitrary bytes as another program's execute request; a name it accepts lies inside
// the text, between two double quotes, and fits the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ymbmenu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const size_t room : {size_t(1), size_t(8), size_t(512)}) {
        std::string name(room, 'x');
        if (app_parse_execute(text.c_str(), name.data(), room)) {
            const size_t length = std::strlen(name.c_str());
            if (length == 0 || length >= room || text.find('"' + std::string(name.c_str()) + '"') == std::string::npos)
                std::abort();
        }
    }
    app_accepts_initiate(text.c_str(), 1);
    app_accepts_initiate(text.c_str(), 2);
    return 0;
}
