// The previewer's drawing of character pages. A cell (line l, column c) has its top-left corner
// at (c x cell width, l x line height), cell width and line height being those of the plain
// font; its character sits on the baseline at the cell's left edge. In a multibyte character
// set a cell holds its character's bytes as the page buffer packs them. A line cell with two or
// more segments is drawn as lines from the cell's centre to the middle of each side it joins.
#include "character_preview.h"

#include <climits>
#include <string>

namespace {

struct cell_metrics {
    int16_t width, height, ascent;
};

bool metrics_of(ut_context *tk, ui_font *font, cell_metrics *m)
{
    ui_font_metrics fm{};
    fm.mask = 0x100 | 0x40 | 0x01;
    if (!font || uifngm(tk, font, &fm) != 0)
        return false;
    *m = {fm.maximum_width, fm.line_spacing, fm.ascent};
    return m->width > 0 && m->height > 0;
}

int segment_count(int code)
{
    return (code & 1) + ((code >> 1) & 1) + ((code >> 2) & 1) + ((code >> 3) & 1);
}

} // namespace

void chr_preview_fonts(ut_context *tk, ui_font *const given[8], int zoom, ui_font *out[8])
{
    for (int i = 0; i < 8; ++i) {
        out[i] = given[i];
        if (!zoom || !given[i])
            continue;
        ui_font_request r{};
        r.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_WIDTH |
                 UIFNR_UNSUPPORTED_WHEN_SET | UIFNR_UNSUPPORTED_WHEN_CLEAR | UIFNR_CHARSET;
        if (uifng(tk, given[i], &r) != 0)
            continue;
        r.mask |= UIFNR_SUBSTITUTE | UIFNR_SYNTHESIZE;
        r.substitute = 1;
        r.synthesize = 1;
        r.mask &= ~0x1u;
        r.surface = nullptr;
        // Doubling keeps the largest size when it would overflow; halving never does.
        if (zoom > 0) {
            int64_t size = r.size;
            for (int k = 0; k < zoom && size < INT32_MAX; ++k)
                size *= 2;
            r.size = size > INT32_MAX ? INT32_MAX : int32_t(size);
        } else {
            r.size >>= -zoom;
        }
        if (ui_font *scaled = uifnlk(tk, &r))
            out[i] = scaled;
        uifnf(tk, &r);
    }
}

int page_get_cell_metrics(ut_context *tk, ui_font *const fonts[8], int columns, int lines, int16_t *width,
                             int16_t *height)
{
    cell_metrics m{};
    if (!metrics_of(tk, fonts[0], &m))
        return 1;
    *width = int16_t(columns * m.width);
    *height = int16_t(lines * m.height);
    return 0;
}

int page_draw_on_toolkit_surface(ut_context *tk, ui_font *const fonts[8], const chr_cells *page, int columns, int lines,
                     const ui_rect &clip, const chr_preview_bidi *bidi)
{
    cell_metrics m{};
    if (!metrics_of(tk, fonts[0], &m))
        return 1;
    const bool two_way = bidi && bidi->on;
    const bool mirrored = two_way && bidi->right_to_left;
    const int page_width = columns * m.width;
    // A right-to-left page is drawn mirrored: so is the part of it that is asked for.
    ui_rect area = clip;
    if (mirrored)
        area.x = int16_t(page_width - clip.width - clip.x);
    const int32_t saved_direction = two_way ? uigrge(tk) : 1;
    int status = uigrsn(tk, fonts[0]);
    int variant = 0;
    const int clip_right = area.x + area.width, clip_bottom = area.y + area.height;
    auto flip = [&](int x) { return mirrored ? page_width - x : x; };
    int l = 0;
    while (l < lines && (l + 1) * m.height <= area.y)
        ++l;
    for (; l < lines && l * m.height <= clip_bottom && !status; ++l) {
        int c = 0;
        while (c < columns && (c + 1) * m.width <= area.x)
            ++c;
        for (; c < columns && c * m.width <= clip_right; ++c) {
            uint8_t a = page->attribute(l, c);
            if ((a & 7) != variant && fonts[a & 7]) {
                variant = a & 7;
                status = uigrsn(tk, fonts[variant]);
            }
            int x = c * m.width, y = l * m.height;
            uint16_t v = page->text(l, c);
            if (a & CHR_LINE_CELL) {
                int code = v & 15;
                if (segment_count(code) < 2)
                    continue;
                int cx = x + m.width / 2, cy = y + m.height / 2;
                int left = (code & 2) ? x : cx, right = (code & 8) ? x + m.width : cx;
                int top = (code & 1) ? y : cy, bottom = (code & 4) ? y + m.height : cy;
                if (left != right)
                    uiolin(tk, int16_t(flip(left)), int16_t(cy), int16_t(flip(right)), int16_t(cy));
                if (top != bottom)
                    uiolin(tk, int16_t(flip(cx)), int16_t(top), int16_t(flip(cx)), int16_t(bottom));
                continue;
            }
            if (two_way) {
                // Only text runs are drawn, each as one text in its own direction.
                if (!(a & CHR_BIDI_RUN))
                    continue;
                int first = c, last = c;
                while (first > 0 && (page->attribute(l, first - 1) & CHR_BIDI_RUN))
                    --first;
                if (first > 0 && (page->attribute(l, first - 1) & CHR_BIDI_BOUNDARY) && page->text(l, first - 1) != ' ')
                    --first;
                while (last + 1 < columns && (page->attribute(l, last + 1) & CHR_BIDI_RUN))
                    ++last;
                std::string bytes;
                for (int k = first; k <= last; ++k)
                    bytes += static_cast<char>(page->text(l, k) & 0xFF);
                uigrse(tk, (a & CHR_BIDI_RTL) ? 2 : 1);
                int at = first;
                if (mirrored) {
                    int boundary = first;
                    while (boundary > 0 && !(page->attribute(l, boundary) & CHR_BIDI_BOUNDARY))
                        --boundary;
                    const int k = (page->attribute(l, boundary) & CHR_BIDI_BOUNDARY) ? boundary : 0;
                    at = columns - k - 1 - last + first;
                }
                uiotxs(tk, bytes.data(), int32_t(bytes.size()), int16_t(at * m.width), int16_t(y + m.ascent));
                c = last;
                continue;
            }
            // In a multibyte character set a cell that continues a character is not drawn.
            if (!page->single_byte() && (a & CHR_CONTINUES))
                continue;
            int cells = 1;
            const std::string bytes = chr_cell_character(page, l, c, &cells);
            uiotxs(tk, bytes.data(), int32_t(bytes.size()), int16_t(x), int16_t(y + m.ascent));
        }
    }
    if (two_way)
        uigrse(tk, saved_direction);
    return status;
}
