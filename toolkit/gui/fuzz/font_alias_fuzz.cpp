// Font alias files: the text is written to a temporary file and parsed with its errors
// shown, then one aliased lookup runs over whatever tables it made.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "kolvane.h"
#include "ut_context.h"
#include "win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static ut_context *context = [] {
        ut_context *c = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(c, nullptr);
        return c;
    }();
    char name[] = "/tmp/font_alias_fuzzXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        std::remove(name);
        return 0;
    }
    close(fd);
    for (int i = 0; i < 4; ++i)
        uifnmzh_Shutdown(context);
    uifnmzs_Startup(context, 0x10, nullptr, nullptr, nullptr);
    uifnmyp_ParseAliasFile(context, name);
    std::remove(name);
    ui_font_request request{};
    request.mask = UIFNR_FACE | UIFNR_SIZE;
    request.face = ui_string{const_cast<char *>("Helv"), 4, 0};
    request.size = 1000;
    ui_font_request replacement{};
    if (uifnmzLookup(context, &request, nullptr, &replacement) == 0)
        uizutStringFreeInternal(context, &replacement.face);
    win_message_box_clear();
    return 0;
}
