// Icon files: the bytes are read as an icon file at the sizes the toolkit asks for (its own
// 32 by 32, a small 16 by 16, and the nearest image unscaled), and each icon made is drawn.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "win_dc.h"
#include "win_icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    win_dc *dc = win_dc_create(32, 32);
    for (int asked : {32, 16, 1}) {
        if (win_icon *icon = win_icon_from_ico(data, size, asked, asked)) {
            win_draw_icon(dc, 0, 0, icon);
            win_icon_destroy(icon);
        }
    }
    win_dc_destroy(dc);
    return 0;
}
