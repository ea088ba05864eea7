// A long list read back from a profile file of any content: the joined text is a text of its
// own, and writing it again and reading it back gives the same items.
#include "pendrax.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    // Plain arrays, not strings: the exit handler that removes the file runs after static
    // objects are gone.
    static char folder[4096], path[4200];
    if (!folder[0]) {
        const char *base = std::getenv("TMPDIR");
        std::snprintf(folder, sizeof folder, "%s/pendrax-liststore.XXXXXX", base && *base ? base : "/tmp");
        if (!mkdtemp(folder))
            std::abort();
        std::snprintf(path, sizeof path, "%s/lists.ini", folder);
        std::atexit([] {
            std::remove(path);
            rmdir(folder);
        });
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    yvmmctx *context = yvmmst();
    char *text = nullptr;
    if (yvlsrd(context, path, "Lists", &text, "count", "part") == 0 && text) {
        std::string first = text;
        // Plain items survive a write and a read unchanged, however they were cut into pieces.
        bool plain = !first.empty() && first.front() != ',' && first.back() != ',' &&
                     first.find(",,") == std::string::npos &&
                     first.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789,") == std::string::npos;
        if (plain && yvlswv(context, path, "Lists", text, "count", "part") == 0) {
            char *again = nullptr;
            if (yvlsrd(context, path, "Lists", &again, "count", "part") != 0 || !again || first != again)
                std::abort();
            yvsdfm(again);
        }
    }
    yvsdfm(text);
    yvmmds(context);
    return 0;
}
