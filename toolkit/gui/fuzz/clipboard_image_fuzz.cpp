// Device-independent bitmaps as other programs leave them on the clipboard: read through the
// clipboard image source into a surface sink. Images above 256 x 256 are skipped to keep
// runs fast.
#include <cstddef>
#include <cstdint>

#include "kolvane.h"
#include "ui_image.h"
#include "ut_context.h"
#include "win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    static ut_context *context = [] {
        ut_context *c = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(c, nullptr);
        return c;
    }();
    if (uiclop(context, nullptr) != 0)
        return 0;
    uiclcr(context);
    win_clipboard_set(WIN_CF_DIB, data, size);
    ui_image_source *source = uiimcsc(context);
    ui_image_source_desc desc{};
    desc.mask = UI_IMS_SIZE;
    if (source && uiimsg(context, source, &desc) == 0 && desc.width > 0 && desc.height > 0 &&
        desc.width <= 256 && desc.height <= 256) {
        ui_surface_sink_result result{};
        int32_t rgb = UI_IM_RGB;
        if (ui_image_sink *sink =
                uiimzSurfaceSink(context, nullptr, nullptr, nullptr, desc.width, desc.height, &result, &rgb, 0, 0)) {
            uiimcp(context, sink, source, nullptr, nullptr, nullptr);
            uiimkd(context, sink);
        }
        uiapcfr(context, result.dib);
    }
    uiimsd(context, source);
    uiclcl(context);
    return 0;
}
