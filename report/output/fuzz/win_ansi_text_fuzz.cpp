// Database text reaches the Windows ANSI conversion as any bytes: nothing comes out longer than
// it went in, and what comes out goes to UTF-8 and back unchanged (the five bytes the set
// leaves undefined as "?").
#include "win_ansi_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const char *text = reinterpret_cast<const char *>(data);
    std::string ansi;
    out_append_win_ansi(text, size, &ansi);
    if (ansi.size() > size)
        std::abort();
    std::string utf8, again;
    out_append_utf8_of_win_ansi(ansi, &utf8);
    out_append_win_ansi(utf8.data(), utf8.size(), &again);
    for (char &c : ansi)
        if (static_cast<unsigned char>(c) >= 0x80 && !out_win_ansi_code_point(static_cast<unsigned char>(c)))
            c = '?';
    if (again != ansi)
        std::abort();
    return 0;
}
