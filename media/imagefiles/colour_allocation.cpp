// Colour allocation for showing images (mmclnct): fills a toolkit palette with black and
// white, grey ramps, a colour cube, or an image's most frequent colours, as many as the
// current surface's free colour cells allow.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "kolvane.h"
#include "mm_image.h"

namespace {

// One entry of the pixel tally. In the 256-entry grey histogram value equals the index until
// sorting; in the colour table value is the packed key, red in bits 12 to 17, green in bits 5 to
// 11 and blue in bits 0 to 4. Pixel (200, 100, 50) packs as 50 << 12 | 50 << 5 | 6 = 206406.
struct counted {
    uint32_t count;
    uint32_t value;  // grey level, or the reduced colour: red 6 bits, green 7, blue 5
};

// Components are on the 0 to 65535 scale and are narrowed to 16 bits here, so a larger value would
// wrap. A nonzero status goes back unchanged, and the callers stop at the first one, keeping the
// colours already allocated.
int allocate(ut_context *context, ui_palette *palette, uint32_t r, uint32_t g, uint32_t b)
{
    ui_colour c{};
    c.mask = UICLA_RGB;
    c.red = uint16_t(r);
    c.green = uint16_t(g);
    c.blue = uint16_t(b);
    return uicoad(context, palette, &c, nullptr);
}

// Allocates the ramp from lightest to black. The divisor is levels, not levels - 1, so four levels
// give 49151, 32767, 16383 and 0. Callers pass 1 to 256, which keeps the product within 32 bits.
int grey_levels(ut_context *context, ui_palette *palette, int32_t levels)
{
    for (int32_t k = levels - 1; k >= 0; --k) {
        uint32_t v = uint32_t(k) * 65535 / uint32_t(levels);
        if (int status = allocate(context, palette, v, v, v); status != 0)
            return status;
    }
    return 0;
}

int colour_cube(ut_context *context, ui_palette *palette, int32_t cells)
{
    // Takes the largest cube that fits, then spends the remainder on one more green step and, if
    // there is still room, one more red step. With 200 cells the side is 5 and 75 are left; green
    // becomes 6, leaving 50, which exceeds 30, so red becomes 6 too and 6 * 6 * 5 = 180 colours
    // are allocated.
    int32_t side = cells >= 216 ? 6 : cells >= 125 ? 5 : cells >= 64 ? 4 : cells >= 27 ? 3 : cells >= 8 ? 2 : 1;
    int32_t left = cells - side * side * side;
    int32_t red = side, green = side, blue = side;
    if (left > side * side) {
        ++green;
        left -= side * side;
        if (left > side * (side + 1))
            ++red;
    }
    // Squaring the fraction sets the steps closer together at the dark end: of 5, step 1 gives
    // 2621 and step 5 gives 65535. The loops count down to 1, so full white comes first and pure
    // black is not part of the cube.
    auto level = [](int32_t i, int32_t of) {
        double f = double(i) / of;
        return uint32_t(f * f * 65535);
    };
    for (int32_t r = red; r >= 1; --r)
        for (int32_t g = green; g >= 1; --g)
            for (int32_t b = blue; b >= 1; --b)
                if (int status = allocate(context, palette, level(r, red), level(g, green), level(b, blue));
                    status != 0)
                    return status;
    return 0;
}

// Counts the pixels of the image (every one, or the sampled ones) into a grey histogram or
// a table of reduced colours, most frequent first.
int count_pixels(ut_context *context, ui_image_source *source, const ui_image_format &format, bool every,
                 bool grey, std::vector<counted> &out)
{
    const int32_t width = format.width, height = format.height;
    const bool rgb = format.kind == UI_IM_RGB;
    std::vector<uint8_t> row;
    std::vector<counted> table;
    const size_t limit = every ? 2048 : 1024;
    std::vector<counted> histogram(256);
    for (uint32_t v = 0; v < 256; ++v)
        histogram[v] = {0, v};
    try {
        row.resize(size_t(width) * (rgb ? 3 : 1) + 8);
        table.reserve(limit);
    } catch (const std::bad_alloc &) {
        return 12;
    }
    ui_image_rect whole{0, 0, format.width, format.height};
    if (int status = uiimsl(context, source, &whole); status != 0)
        return status;
    // Tallies one pixel. Grey output from an RGB row uses the plain mean of the three bytes, which
    // stays within the histogram's 256 entries.
    auto add = [&](const uint8_t *p) {
        if (grey || !rgb) {
            uint32_t v = rgb ? (uint32_t(p[0]) + p[1] + p[2]) / 3 : p[0];
            ++histogram[v].count;
            return;
        }
        uint32_t reduced = uint32_t(p[0] >> 2) << 12 | uint32_t(p[1] >> 1) << 5 | uint32_t(p[2] >> 3);
        // Searches from the back, where the newest colours sit until a sort reorders the table.
        for (size_t i = table.size(); i-- > 0;)
            if (table[i].value == reduced) {
                ++table[i].count;
                return;
            }
        if (table.size() < limit) {
            table.push_back({1, reduced});
            return;
        }
        // With the table full, sorting puts a least frequent colour last and the new one takes its
        // place with a count of 1. The evicted count is lost, so totals for an image with more
        // colours than the limit are approximate.
        std::stable_sort(table.begin(), table.end(), [](const counted &a, const counted &b) { return a.count > b.count; });
        table.back() = {1, reduced};
    };
    const size_t step = rgb ? 3 : 1;
    for (int32_t y = 0; y < height; ++y) {
        // Each row is fetched even when sampling, because the source hands rows out in sequence; a
        // failure still ends the read through uiimsn.
        if (int status = uiimsb(context, source, row.data()); status != 0) {
            uiimsn(context, source);
            return status;
        }
        // Sampling takes the whole middle row, and from each other row one pixel on either
        // diagonal and one in the middle column. The clamps keep tall images in range: at width
        // 100, row 250 samples columns 99, 0 and 50.
        if (every || y == height / 2) {
            for (int32_t x = 0; x < width; ++x)
                add(&row[size_t(x) * step]);
            continue;
        }
        add(&row[size_t(std::min(y, width - 1)) * step]);
        add(&row[size_t(std::max(0, width - 1 - y)) * step]);
        add(&row[size_t(width / 2) * step]);
    }
    uiimsn(context, source);
    out = (grey || !rgb) ? histogram : table;
    std::stable_sort(out.begin(), out.end(), [](const counted &a, const counted &b) { return a.count > b.count; });
    return 0;
}

}  // namespace

extern "C" int mmclnct(ut_context *context, ui_image_source *image, int32_t mode, ui_palette **map,
                       int32_t percentage)
{
    if (!map)
        return 17;
    ui_surface_info info{};
    info.mask = UISFI_COLOUR | UISFI_COLOUR_CLASS | UISFI_COLOURS;
    if (int status = uisfg(context, uigrgsu(context), &info); status != 0)
        return status;
    // Returns success without creating or touching the palette, so *map may still be null
    // afterwards.
    if (info.colour_class == 3)
        return 0;
    int32_t cells = info.colour_class == 1 ? info.colours * 4 : info.colours;
    ui_image_format format{};
    if (image) {
        if (mode != 0 && mode != 1 && mode != 2)
            return 100;
        format.mask = UI_IMF_SIZE | UI_IMF_KIND;
        if (int status = uiimst(context, image, &format); status != 0)
            return status;
        uiimsn(context, image);
    } else {
        mode = 0;
    }
    // A palette is made only when the caller passes none, and it is stored in *map at once, so the
    // caller holds it even if a later step fails.
    if (!*map) {
        ui_palette_request request{0x1, nullptr, 0};
        *map = uicpc(context, &request);
        if (!*map)
            return 12;
    }
    ui_palette *palette = *map;
    // The percentage applies to what remains after subtracting uicpgs's result: 256 cells with 16
    // subtracted at 50 percent gives 120. Values above 100 are capped, and a negative one ends in
    // the early return below.
    int32_t use = std::min(percentage, int32_t(100)) * (cells - uicpgs(context, palette)) / 100;
    if (use <= 0)
        return 0;
    if (image && format.kind == UI_IM_BILEVEL) {
        if (int status = allocate(context, palette, 65535, 65535, 65535); status != 0)
            return status;
        return allocate(context, palette, 0, 0, 0);
    }
    bool grey_image = image && (format.kind == UI_IM_GREY || format.kind == UI_IM_INDEXED_GREY);
    // With room for all 256 levels a full ramp covers the image, so counting is skipped whatever
    // the mode.
    if (grey_image && use >= 256)
        return grey_levels(context, palette, 256);
    if (image && (mode == 1 || mode == 2)) {
        bool grey = !info.colour || grey_image;
        if (int status = uiimst(context, image, &format); status != 0)
            return status;
        std::vector<counted> counts;
        if (int status = count_pixels(context, image, format, mode == 2, grey, counts); status != 0)
            return status;
        // The counts are sorted in descending order, so the first zero means that the rest are
        // zero too and no unused colour takes a cell.
        for (int32_t i = 0; i < use && size_t(i) < counts.size() && counts[size_t(i)].count > 0; ++i) {
            uint32_t v = counts[size_t(i)].value, r, g, b;
            if (grey) {
                r = g = b = v * 65535 / 256;
            } else {
                // Unpacks the key back to 8-bit scale with the dropped low bits as zero, then
                // widens it. The key 206406 gives 200, 100 and 48, allocated as 51199, 25599 and
                // 12287.
                r = ((v >> 12) << 2) * 65535 / 256;
                g = (((v >> 5) & 0x7F) << 1) * 65535 / 256;
                b = ((v & 0x1F) << 3) * 65535 / 256;
            }
            if (int status = allocate(context, palette, r, g, b); status != 0)
                return status;
        }
        return 0;
    }
    // Mode 0, or a call without an image, ends here with a general palette of at most 256 colours.
    use = std::min(use, int32_t(256));
    return info.colour ? colour_cube(context, palette, use) : grey_levels(context, palette, use);
}
