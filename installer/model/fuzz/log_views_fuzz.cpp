// A log of any content split into its three views: the split never fails on content, and no
// line of a view passes the 510 characters a view line may have.
#include "pendrax_model.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Larger inputs are passed over to keep each run short.
    if (size > 65536)
        return 0;
    static char folder[4096], path[4200];
    // The session and the record outlive a single input: they are built on the first call, while
    // folder is still empty, and reused afterwards.
    static yvinsession session{};
    static yvlvrecord *record = nullptr;
    if (!folder[0]) {
        const char *base = std::getenv("TMPDIR");
        std::snprintf(folder, sizeof folder, "%s/pendrax-logviews.XXXXXX", base && *base ? base : "/tmp");
        if (!mkdtemp(folder))
            std::abort();
        std::snprintf(path, sizeof path, "%s/install.log", folder);
        session.context = yvmmst();
        if (yvininit(&session, nullptr) != 0)
            std::abort();
        session.record->log_name = yvsgmk(session.context, path);
        record = yvlvmk(&session);
        if (!record)
            std::abort();
        // Tears down in reverse: the view record before its session, the session before its
        // context, and the log before the folder, since rmdir needs an empty one.
        std::atexit([] {
            yvlvds(record);
            yvsdfm(record);
            yvinds(session.context, session.record);
            yvmmds(session.context);
            std::remove(path);
            rmdir(folder);
        });
    }
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before yvlvft reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    if (yvlvft(record, nullptr) != 0)
        std::abort();
    for (int view = 0; view < 3; ++view) {
        char name[260];
        if (yvlvln(record, view, name) != 0)
            std::abort();
        std::ifstream in(name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str();
        size_t column = 0;
        for (char c : text) {
            // The newline itself is not counted: 510 characters pass and the 511th aborts.
            column = c == '\n' ? 0 : column + 1;
            if (column > 510)
                std::abort();
        }
    }
    return 0;
}
