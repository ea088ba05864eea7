// Fuzz target of the log window's view of a log file: each input is a log file read whole into
// the window's text view and then appended to it once more, in a single-byte or a UTF-8
// session as the first byte says; invalid UTF-8, NUL bytes and texts without a line end come
// in as a log file another process wrote would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "deud.h"
#include "fuzz_scratch.h"
#include "../../ui/tests/ui_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    FuzzScratch scratch;
    const std::string path = scratch.path() + "/session.log";
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    static UiHost *single = nullptr;
    static UiHost *utf8 = nullptr;
    UiHost *&host = (data[0] & 1) ? utf8 : single;
    if (!host) {
        if (data[0] & 1)
            setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
        else
            unsetenv("NLS_LANG");
        host = new UiHost();
    }
    ut_context *t = host->toolkit;
    ui_window *window = host->window(200, 100);
    ui_view_attrs va{};
    va.mask = UIVA_POSITION | UIVA_SIZE;
    va.width = 200;
    va.height = 100;
    ui_tedit_attrs te{};
    if (ui_view *view = uitec(t, uiwngc(t, window), &va, &te)) {
        if (ca_buffered_file *log = scabopen(host->c, path.c_str(), "r")) {
            deulwreload(host->c, t, view, log);
            scabdestroy(host->c, log);
        }
        const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
        deulwappend(host->c, t, view, text.c_str());
    }
    caxerclear(host->c);
    uiwnd(t, window);
    int quit = 0;
    uiwsrnb(t, &quit);
    return 0;
}
