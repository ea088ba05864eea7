// Colour tables: palettes of up to 256 entries with an identity and an inverse colour map
// that answers "nearest entry" in one look-up. Two families make the same record: the
// colour-table calls (uict*, 16-bit colour descriptions) and the look-up-table calls
// (uzimLut*, 8-bit arrays, which can also make grey tables). Also the uniform colour cube
// the copy offers a sink that wants a palette and has none.
#include "image_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One counter for the whole process: two tables with the same identity hold the same entries.
int32_t identity_counter = 0;

constexpr int k_cells = 4096;

// Squares of -255 .. 255, so the map builder does no multiplication per cell.
struct Squares {
    uint32_t value[511];
    Squares()
    {
        for (int d = -255; d <= 255; ++d)
            value[d + 255] = uint32_t(d * d);
    }
    uint32_t operator()(int d) const { return value[d + 255]; }
};
const Squares squares;

void free_contents(ut_context *context, ui_colour_table *table)
{
    layer_free(context, table->entries);
    layer_free(context, table->inverse_map);
    layer_free(context, table->colour_dither);
    layer_free(context, table->grey_dither);
}

} // namespace

int32_t peek_table_identity()
{
    return identity_counter;
}

extern "C" ui_colour_table *uzimLutCreate8(ut_context *context, const uint8_t *reds,
                                           const uint8_t *greens, const uint8_t *blues,
                                           const uint8_t *slots, int32_t count, int32_t size,
                                           int32_t colour_flag)
{
    if (count <= 0 || count > 256 || size < count || size > 256 || !reds || !slots)
        return nullptr;
    if (colour_flag && (!greens || !blues))
        return nullptr;
    // Every entry must land inside the array that is made for it.
    for (int32_t i = 0; i < count; ++i)
        if (slots[i] >= size)
            return nullptr;

    auto *table = static_cast<ui_colour_table *>(layer_alloc_zero(context, sizeof(ui_colour_table)));
    if (!table)
        return nullptr;
    const int entry_bytes = colour_flag ? 4 : 1;
    table->entries = static_cast<uint8_t *>(layer_alloc_zero(context, size_t(size) * entry_bytes));
    table->inverse_map = static_cast<uint8_t *>(layer_alloc_zero(context, colour_flag ? k_cells : 256));
    if (!table->entries || !table->inverse_map) {
        free_contents(context, table);
        layer_free(context, table);
        return nullptr;
    }
    table->flags = colour_flag ? UI_CT_COLOUR : 0;
    table->count = count;
    table->identity = identity_counter++;
    table->context = context;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *e = table->entries + size_t(slots[i]) * entry_bytes;
        e[0] = reds[i];
        if (colour_flag) {
            e[1] = greens[i];
            e[2] = blues[i];
        }
    }
    if (colour_flag) {
        uzimLut8CreateILookup(table);
    } else {
        // Grey map: ties go to the earlier entry.
        for (int v = 0; v < 256; ++v) {
            int best = 0, best_distance = std::abs(v - reds[0]);
            for (int32_t i = 1; i < count; ++i) {
                const int d = std::abs(v - reds[i]);
                if (d < best_distance) {
                    best = i;
                    best_distance = d;
                }
            }
            table->inverse_map[v] = slots[best];
        }
    }
    return table;
}

// Each entry claims the cells it is strictly nearer to than any earlier claim, scanning along
// blue outwards from its own cell and stopping at the first cell it does not improve.
extern "C" int uzimLut8CreateILookup(ui_colour_table *table)
{
    if (!table)
        return UI_IM_FAILURE;
    if (table->map_built == 1)
        return UI_IM_OK;
    table->flags &= uint8_t(~UI_CT_DITHER_READY);
    const int32_t count = table->count;
    if (count <= 0 || !table->entries || !(table->flags & UI_CT_COLOUR))
        return UI_IM_FAILURE;
    ut_context *context = table->context;
    if (!table->inverse_map) {
        table->inverse_map = static_cast<uint8_t *>(layer_alloc_zero(context, k_cells));
        if (!table->inverse_map)
            return UI_IM_FAILURE;
    }
    auto *rs = static_cast<uint8_t *>(layer_alloc(context, size_t(count)));
    auto *gs = static_cast<uint8_t *>(layer_alloc(context, size_t(count)));
    auto *bs = static_cast<uint8_t *>(layer_alloc(context, size_t(count)));
    auto *distance = static_cast<uint32_t *>(layer_alloc(context, k_cells * sizeof(uint32_t)));
    if (!rs || !gs || !bs || !distance) {
        layer_free(context, rs);
        layer_free(context, gs);
        layer_free(context, bs);
        layer_free(context, distance);
        return UI_IM_FAILURE;
    }
    for (int32_t i = 0; i < count; ++i) {
        rs[i] = table->entries[i * 4];
        gs[i] = table->entries[i * 4 + 1];
        bs[i] = table->entries[i * 4 + 2];
    }
    for (int c = 0; c < k_cells; ++c)
        distance[c] = UINT32_MAX;
    uint8_t *map = table->inverse_map;

    for (int32_t i = 0; i < count; ++i) {
        const int r = rs[i], g = gs[i], b = bs[i];
        const int r0 = 17 * (r / 17), g0 = 17 * (g / 17), b0 = 17 * (b / 17);
        // Upwards from the start, then downwards from one step below it.
        auto walk = [](int start, auto &&visit) {
            for (int v = start; v <= 255; v += 17)
                visit(v);
            for (int v = start - 17; v >= 0; v -= 17)
                visit(v);
        };
        walk(r0, [&](int R) {
            const uint32_t dr = squares(R - r);
            walk(g0, [&](int G) {
                const uint32_t drg = dr + squares(G - g);
                const int row_cell = 256 * (R / 17) + 16 * (G / 17);
                for (int B = b0; B <= 255; B += 17) {
                    const uint32_t d = drg + squares(B - b);
                    const int cell = row_cell + B / 17;
                    if (distance[cell] <= d)
                        break;
                    distance[cell] = d;
                    map[cell] = uint8_t(i);
                }
                for (int B = b0 - 17; B >= 0; B -= 17) {
                    const uint32_t d = drg + squares(B - b);
                    const int cell = row_cell + B / 17;
                    if (distance[cell] <= d)
                        break;
                    distance[cell] = d;
                    map[cell] = uint8_t(i);
                }
            });
        });
    }
    layer_free(context, rs);
    layer_free(context, gs);
    layer_free(context, bs);
    layer_free(context, distance);
    table->map_built = 1;
    return UI_IM_OK;
}

extern "C" void uzimLutDestroy(ut_context *context, ui_colour_table *table)
{
    if (!table)
        return;
    free_contents(context, table);
    layer_free(context, table);
}

// A new table with the given colours' high bytes, or null when there are none or memory fails.
static ui_colour_table *table_from_description(ut_context *context, const ui_colour_desc *desc)
{
    const int32_t count = desc->count;
    if (count <= 0 || !desc->colours)
        return nullptr;
    uint8_t reds[256], greens[256], blues[256], slots[256];
    for (int32_t i = 0; i < count; ++i) {
        reds[i] = uint8_t(desc->colours[i * 3] >> 8);
        greens[i] = uint8_t(desc->colours[i * 3 + 1] >> 8);
        blues[i] = uint8_t(desc->colours[i * 3 + 2] >> 8);
        slots[i] = uint8_t(i);
    }
    ui_colour_table *made = uzimLutCreate8(context, reds, greens, blues, slots, count, count, 1);
    if (made && made->map_built != 1) {
        uzimLutDestroy(context, made);
        return nullptr;
    }
    return made;
}

extern "C" int uicts(ut_context *context, ui_colour_table *table, const ui_colour_desc *desc)
{
    if (!table || !desc)
        return UI_IM_FAILURE;
    if (!(desc->mask & UI_CD_COLOURS))
        return UI_IM_OK;
    if (desc->count > 256)
        return UI_IM_BAD_VALUE;
    ui_colour_table *made = table_from_description(context, desc);
    if (!made)
        return UI_IM_NO_MEMORY;
    free_contents(context, table);
    *table = *made;
    layer_free(context, made);
    return UI_IM_OK;
}

extern "C" ui_colour_table *uictc(ut_context *context, const ui_colour_desc *desc)
{
    if (!desc)
        return nullptr;
    auto *table = static_cast<ui_colour_table *>(layer_alloc_zero(context, sizeof(ui_colour_table)));
    if (!table)
        return nullptr;
    table->flags = UI_CT_COLOUR;
    table->context = context;
    if (uicts(context, table, desc) != UI_IM_OK) {
        layer_free(context, table);
        return nullptr;
    }
    return table;
}

extern "C" int uictd(ut_context *context, ui_colour_table *table)
{
    uzimLutDestroy(context, table);
    return UI_IM_OK;
}

extern "C" int uictg(ut_context *context, ui_colour_table *table, ui_colour_desc *desc)
{
    if (!table || !desc)
        return UI_IM_FAILURE;
    if (!(desc->mask & UI_CD_COLOURS))
        return UI_IM_OK;
    const int32_t count = table->entries ? table->count : 0;
    desc->count = count;
    desc->colours = nullptr;
    if (count == 0)
        return UI_IM_OK;
    ui_image_layer *layer = layer_of(context);
    if (!layer || !layer->allocate)
        return UI_IM_ALLOC_FAILED;
    auto *colours = static_cast<uint16_t *>(
        layer->allocate(layer->client_data, size_t(count) * 3 * sizeof(uint16_t)));
    if (!colours)
        return UI_IM_ALLOC_FAILED;
    const bool colour = table->flags & UI_CT_COLOUR;
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = colour ? table->entries[i * 4 + c] : table->entries[i];
            colours[i * 3 + c] = uint16_t(v * 257);
        }
    desc->colours = colours;
    return UI_IM_OK;
}

extern "C" void uictf(ut_context *context, ui_colour_desc *desc)
{
    if (!desc || !(desc->mask & UI_CD_COLOURS) || !desc->colours)
        return;
    ui_image_layer *layer = layer_of(context);
    if (layer && layer->free)
        layer->free(layer->client_data, desc->colours);
    desc->colours = nullptr;
}

extern "C" void uictu(ut_context *, ui_colour_desc *desc)
{
    if (desc)
        desc->mask &= UI_CD_COLOURS;
}

extern "C" ui_colour_table *uictcp(ut_context *context, ui_colour_table *table)
{
    if (!table || !table->entries || table->count <= 0 || !(table->flags & UI_CT_COLOUR))
        return nullptr;
    const int32_t count = table->count;
    uint16_t colours[256 * 3];
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            colours[i * 3 + c] = uint16_t(table->entries[i * 4 + c] * 257);
    ui_colour_desc desc{UI_CD_COLOURS, count, colours};
    ui_colour_table *copy = uictc(context, &desc);
    if (!copy)
        return nullptr;
    // Copying uses up no identity number: the copy holds the same palette as the original.
    copy->identity = table->identity;
    --identity_counter;
    return copy;
}

ui_colour_table *uictzMakeCube(ut_context *context, int32_t n)
{
    if (n < 8)
        return nullptr;
    // No palette holds more than 256 entries, whatever a sink claims it could take.
    if (n > 256)
        n = 256;
    int m = 2;
    while ((m + 1) * (m + 1) * (m + 1) <= n)
        ++m;
    uint16_t levels[7];
    const uint32_t q = 65535 / uint32_t(m - 1), r = 65535 % uint32_t(m - 1);
    uint32_t value = 0, remainder = 0;
    for (int i = 0; i < m; ++i) {
        levels[i] = uint16_t(value);
        value += q;
        remainder += r;
        if (remainder >= uint32_t(m - 1)) {
            remainder -= uint32_t(m - 1);
            ++value;
        }
    }
    const int total = m * m * m;
    auto *colours = static_cast<uint16_t *>(layer_alloc(context, size_t(total) * 3 * sizeof(uint16_t)));
    if (!colours)
        return nullptr;
    for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b)
            for (int c = 0; c < m; ++c) {
                uint16_t *e = colours + ((a * m + b) * m + c) * 3;
                e[0] = levels[a];
                e[1] = levels[b];
                e[2] = levels[c];
            }
    ui_colour_desc desc{UI_CD_COLOURS, total, colours};
    ui_colour_table *cube = uictc(context, &desc);
    layer_free(context, colours);
    return cube;
}
