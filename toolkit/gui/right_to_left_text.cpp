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
    // Each piece of characters standing together read right to left in one run is shaped by
    // its run's font as it is drawn; every other character takes its own advance. The
    // characters of one cluster share its place, x running along the visual order.
    std::vector<uint32_t> cluster(n);
    std::vector<int64_t> advance(n);
    for (size_t v = 0; v < n;) {
        const uint32_t last = out.to_logical[v];
        size_t w = v + 1;
        if (rtl_character(out, last))
            while (w < n && out.to_logical[w] + 1 == out.to_logical[w - 1] && rtl_character(out, out.to_logical[w]) &&
                   out.run_of[out.to_logical[w]] == out.run_of[last])
                ++w;
        const uint32_t first = out.to_logical[w - 1];
        win_font *font = fonts[out.run_of[first]]->native;
        if (w - v > 1) {
            win_font_clusters(font, out.codes.data() + first, w - v, cluster.data() + first, advance.data() + first);
            for (size_t i = first; i < first + (w - v); ++i)
                cluster[i] += first;
        } else {
            cluster[first] = first;
            advance[first] = win_font_advance(font, out.codes[first]);
        }
        v = w;
    }
    int64_t x = 0;
    for (size_t v = 0; v < n; ++v) {
        uint32_t i = out.to_logical[v];
        if (cluster[i] != i)
            continue;
        out.left[i] = int32_t((x + 0x8000) >> 16);
        x += advance[i];
        out.advance[i] = int32_t((x + 0x8000) >> 16) - out.left[i];
    }
    for (size_t i = 0; i < n; ++i) {
        out.left[i] = out.left[cluster[i]];
        out.advance[i] = out.advance[cluster[i]];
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

void uitxzRtlQuery(const rtl_text &layout, rtl_question question, const rtl_answer &answer)
{
    size_t n = layout.codes.size();
    switch (question) {
    case RTL_OFFSETS:
        for (size_t i = 0; answer.offsets && i < n; ++i)
            answer.offsets[i] = rtl_offset(layout, i);
        return;
    case RTL_MAPS: case RTL_CARETS:
        // the maps hold the visual-to-logical order of the characters; the carets each
        // character's visual place, the logical order and its class as level
        for (size_t i = 0; i < n; ++i) {
            if (answer.offsets)
                answer.offsets[1 + i] = rtl_offset(layout, i);
            if (answer.map_a)
                answer.map_a[1 + i] = uint16_t(layout.to_logical[i]);
            if (answer.map_b)
                answer.map_b[i] = uint16_t(layout.to_logical[i]);
            if (answer.visual)
                answer.visual[i] = uint16_t(layout.to_visual[i]);
            if (answer.logical)
                answer.logical[i] = uint16_t(layout.to_logical[i]);
            if (answer.levels)
                answer.levels[i] = layout.classes[i];
        }
        if (answer.offsets)
            answer.offsets[0] = 0;
        if (answer.map_a)
            answer.map_a[0] = 0xFFFF;
        if (answer.map_b)
            answer.map_b[n] = 0xFFFF;
        return;
    case RTL_FORWARD:
        // a right-to-left character is selected from its far end
        *answer.start = answer.position;
        *answer.end = answer.position + 1;
        if (rtl_character(layout, size_t(answer.position)))
            std::swap(*answer.start, *answer.end);
        return;
    case RTL_BACKWARD: {
        // the character before the position (the first one at position 0) decides by its
        // direction which neighbour on the screen bounds the step
        size_t before = answer.position > 0 ? size_t(answer.position - 1) : 0;
        int32_t plain = answer.position > 0 ? answer.position - 1 : 0;
        uint32_t place = layout.to_visual[before];
        if (rtl_character(layout, before)) {
            *answer.start = place == 0 ? -1 : int32_t(layout.to_logical[place - 1]);
            *answer.end = plain;
        } else {
            *answer.start = plain;
            *answer.end = place + 1 == uint32_t(n) ? -1 : int32_t(layout.to_logical[place + 1]);
        }
        return;
    }
    }
}

}  // namespace gui
