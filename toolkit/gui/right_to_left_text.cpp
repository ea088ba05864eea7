// The right-to-left layout of text runs, used by the measuring and caret calls when the
// application reads right to left: the runs are joined, placed by the platform with
// reordering, cut into directional runs (Latin letters and digits read left to right,
// everything else right to left), and each character gets its x position along the line.
#include <algorithm>

#include "gui_internal.h"

namespace gui {

bool rtl_mode(ut_context *context)
{
    ui_application *app = application(context);
    return app && (app->rtl_flags & 0x1);
}

int uitxzRtlLayout(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
                   int32_t count, bool right_to_left, rtl_text &out)
{
    out = rtl_text{};
    for (int32_t r = 0; r < count; ++r) {
        if (!texts[r] || (fonts && !fonts[r]))
            return 1;
        size_t n = 0;
        const uint32_t *codes = decode_text(context, texts[r], lengths[r], &n);
        if (!codes)
            return 12;
        out.codes.insert(out.codes.end(), codes, codes + n);
        out.run_of.insert(out.run_of.end(), n, r);
    }
    size_t n = out.codes.size();
    out.to_visual.resize(n);
    out.to_logical.resize(n);
    out.classes.resize(n);
    out.left.resize(n);
    out.advance.resize(n);
    if (n == 0)
        return 0;
    if (win_character_placement(out.codes.data(), n, right_to_left ? 1 : 0, out.to_visual.data(),
                                out.classes.data()) != 0)
        return 1;
    for (size_t i = 0; i < n; ++i)
        out.to_logical[out.to_visual[i]] = uint32_t(i);
    if (!fonts)
        return 0;
    // each character placed in its own run's font, x running along the visual order
    int64_t x = 0;
    for (size_t v = 0; v < n; ++v) {
        uint32_t i = out.to_logical[v];
        int64_t advance = win_font_advance(fonts[out.run_of[i]]->native, out.codes[i]);
        out.left[i] = int32_t((x + 0x8000) >> 16);
        x += advance;
        out.advance[i] = int32_t((x + 0x8000) >> 16) - out.left[i];
    }
    return 0;
}

bool rtl_character(const rtl_text &text, size_t i)
{
    return text.classes[i] != 1 && text.classes[i] != 5;
}

int16_t rtl_offset(const rtl_text &text, size_t i)
{
    // where reading the character ends: its right edge left to right, its left edge right to left
    return int16_t(rtl_character(text, i) ? text.left[i] : text.left[i] + text.advance[i]);
}

}  // namespace gui
