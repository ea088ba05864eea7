// Arbitrary bytes as what another client of the display put on the clipboard: five sections,
// each a big-endian 32-bit length and that many bytes, become "hfk_object", "hfk_color",
// "hfk_font", "hfk_image" and plain text (a section that is cut short, or of length
// 0xFFFFFFFF, leaves its format absent). A paste must build a group or refuse, never read
// outside what it was given; what it builds is freed with the images and fonts it entered.
#include <cstdint>
#include <cstring>
#include <string>

#include "hfk_commands.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "ut_context.h"

namespace {

ut_context *started_toolkit() {
    static ut_context *toolkit = [] {
        ut_context *t = utcnc();
        ssuiapst(7, 0, 1);
        uiapst(t, nullptr);
        return t;
    }();
    return toolkit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ut_context *tk = started_toolkit();
    if (vgc_register_clipboard_formats(tk) != 0 || uiclop(tk, nullptr) != 0)
        return 0;
    uiclcr(tk);
    static const char *const formats[] = {"hfk_object", "hfk_color", "hfk_font", "hfk_image"};
    size_t at = 0;
    for (int section = 0; section < 5; ++section) {
        if (size - at < 4)
            break;
        const uint32_t n = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
                           data[at + 3];
        at += 4;
        if (n == 0xFFFFFFFFu)
            continue;
        if (n > size - at)
            break;
        if (section < 4) {
            ui_string name{const_cast<char *>(formats[section]), int32_t(std::strlen(formats[section])), 31};
            if (uiclwb(tk, &name, int32_t(n)) == 0) {
                uiclwo(tk, data + at, int32_t(n));
                uiclwe(tk);
            }
        } else {
            const std::string text(reinterpret_cast<const char *>(data + at), n);
            uitxclw(tk, text.c_str(), 0, int32_t(text.size()));
        }
        at += n;
    }
    uiclcl(tk);

    vg_context ctx{};
    vg_context_over_toolkit(&ctx, tk);
    vg_object *group = nullptr;
    vgdpfc(&ctx, &group);
    if (group)
        vg_destroy(&ctx, group);
    vgulvg(&ctx);
    return 0;
}
