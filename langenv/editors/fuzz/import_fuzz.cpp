// Fuzz target of text import: each input is a source file imported into a text view of the
// editor over a selection and a caret the input's first two bytes choose, then exported again;
// invalid UTF-8, NUL bytes, lone carriage returns and very long lines all come in as files do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "deue.h"
#include "fuzz_scratch.h"
#include "../../ui/tests/ui_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > (1 << 16))
        return 0;
    FuzzScratch scratch;
    const std::string in = scratch.path() + "/in.qro", out = scratch.path() + "/out";
    if (std::FILE *f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data + 2, 1, size - 2, f);
        std::fclose(f);
    } else {
        return 0;
    }
    static UiHost *host = new UiHost();
    ut_context *t = host->toolkit;
    ui_window *window = host->window(200, 100);
    ui_view_attrs va{};
    va.mask = UIVA_POSITION | UIVA_SIZE;
    va.width = 200;
    va.height = 100;
    ui_tedit_attrs te{};
    te.mask = 0x20;
    te.value = ui_string{const_cast<char *>("before\nafter"), -1, 0};
    if (ui_view *view = uitec(t, uiwngc(t, window), &va, &te)) {
        ui_tedit_attrs place{};
        place.mask = 0x04 | 0x40;
        place.cursorpos = data[0] % 14;
        place.fselect = data[0] % 14;
        place.lselect = data[1] % 14;
        uites(t, view, &place);
        deuteimportfile(host->ui, view, in.c_str());
        deuteexportfile(host->ui, view, out.c_str());
    }
    caxerclear(host->c);
    uiwnd(t, window);
    int quit = 0;
    uiwsrnb(t, &quit);
    return 0;
}
