// Logical palettes and the system palette of a palette display (win_palette.h).
//
// Invariants:
//  1. The system palette's static cells keep their colours; every other cell is free (never
//     given), held by the palette that last realised into it, or left (its palette was
//     deleted: the colour stays until another realisation takes the cell).
//  2. A palette's cell map names, per entry, the cell its last realisation gave it (-1 before
//     any); colours are read through the map at the time a colour is set, so a palette whose
//     cells were taken over draws in the new colours until it is realised again.
//  3. A palette is deleted only while no context holds it.
#include "dc_internal.h"
#include "win.h"
#include "win_palette.h"

#include <algorithm>
#include <mutex>
#include <vector>

struct win_palette {
    std::vector<win_palette_entry> entries;
    std::vector<int> cells;   // per entry, its system cell; -1 before it was realised
    int selections = 0;       // contexts holding it
    // Set just for the shared palette of stock_palette(). Such a palette takes no cells when
    // realised and cannot be deleted, and device_colour() handles it as if no palette were
    // selected.
    bool stock = false;
};

namespace {

// STATIC is the zero value, so a cleared table reads as all static. That is why reset_locked() has
// to mark the cells of an 8-bit display FREE itself.
enum cell_state { STATIC, FREE, HELD, LEFT };

// A size of 0 means the display has no palette; realising and colour lookup then return early. A
// holder is set while its cell is HELD and is only compared with other pointers, never followed.
struct system_palette {
    int size = 0, statics = 0;
    win_palette_entry colour[256] = {};
    cell_state state[256] = {};
    const win_palette *holder[256] = {};
};

// Guards g_system, g_live, the palettes' cell maps and their selection counts. It is not
// recursive, so the helpers in this namespace expect the caller to hold it and must not lock it
// again.
std::mutex g_palettes;
system_palette g_system;
// Palettes created and not yet deleted. The stock palette is built without touching this count.
size_t g_live = 0;

// The order matters: on an 8-bit display the first ten go to the bottom of the system palette and
// the last ten to its top. The stock palette lists its entries in the same order.
constexpr uint8_t kStatic20[20][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
// Used both as the cells of a 4-bit display and as the colour table of 4-bit bitmaps in
// win_dc_get_dib_bits(), so changing the order changes the pixel values written there.
constexpr uint8_t kStatic16[16][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// The system palette of a display of the given depth, as the display starts.
void reset_locked(int bits)
{
    // Drops every holder too. Palettes keep their old cell maps, but claim_cell() trusts a
    // remembered cell only if the holder still matches, so the next realisation claims afresh.
    g_system = system_palette{};
    auto put = [](int cell, const uint8_t rgb[3]) {
        g_system.colour[cell] = {rgb[0], rgb[1], rgb[2], 0};
        g_system.state[cell] = STATIC;
    };
    // Depths other than 1, 4 and 8 match no branch and leave the size at 0, which the rest of the
    // code reads as a display without a palette.
    if (bits == 1) {
        static const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
        g_system.size = g_system.statics = 2;
        put(0, black);
        put(1, white);
    } else if (bits == 4) {
        g_system.size = g_system.statics = 16;
        for (int i = 0; i < 16; ++i)
            put(i, kStatic16[i]);
    } else if (bits == 8) {
        g_system.size = 256;
        g_system.statics = 20;
        for (int i = 0; i < 256; ++i)
            g_system.state[i] = FREE;
        // Colour i goes to cell i and colour 10 + i to cell 246 + i. Pure red, at index 13, lands
        // in cell 249. Cells 10 to 245 stay free, 236 in all, for palettes to claim.
        for (int i = 0; i < 10; ++i) {
            put(i, kStatic20[i]);
            put(246 + i, kStatic20[10 + i]);
        }
    }
}

// Squared distance, which is enough for comparing. The largest value is 3 * 255 * 255 = 195075, so
// an int holds it.
int distance(const win_palette_entry &a, uint8_t r, uint8_t g, uint8_t b)
{
    int dr = a.red - r, dg = a.green - g, db = a.blue - b;
    return dr * dr + dg * dg + db * db;
}

// The cell whose colour is closest, the lowest index winning a tie. FREE cells are passed over
// because no palette has given them a colour. The result is -1 when no cell qualifies, as with a
// size of 0, so callers check the size before indexing with it.
int nearest_cell(uint8_t r, uint8_t g, uint8_t b, bool statics_only)
{
    int best = -1, best_distance = 0;
    for (int i = 0; i < g_system.size; ++i) {
        cell_state s = g_system.state[i];
        if (s == FREE || (statics_only && s != STATIC))
            continue;
        int d = distance(g_system.colour[i], r, g, b);
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

bool same_colour(const win_palette_entry &a, const win_palette_entry &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A cell for one entry of a palette being realised: the entry's own cell from before when it
// still holds the colour, else a cell that has the colour (not for reserved entries), else a
// free cell, a left one, or in the foreground one held by another palette; -1 when none.
int claim_cell(const win_palette *p, size_t index, bool background, std::vector<bool> &taken_now)
{
    const win_palette_entry &e = p->entries[index];
    bool reserved = e.flags & WIN_PC_RESERVED;
    // The holder test is needed because another palette may have taken the cell since. Keeping the
    // old cell makes realising twice in a row change nothing.
    int before = p->cells[index];
    if (before >= 0 && g_system.holder[before] == p && same_colour(g_system.colour[before], e))
        return before;
    // Equal colours share a cell, so two ordinary entries of (10, 20, 30) end up in one. An entry
    // of (255, 0, 0) finds static cell 249 on an 8-bit display. Cells holding a reserved entry are
    // not shared, since their colour belongs to that entry alone.
    if (!reserved)
        for (int i = 0; i < g_system.size; ++i)
            if (g_system.state[i] != FREE && same_colour(g_system.colour[i], e) &&
                !(g_system.colour[i].flags & WIN_PC_RESERVED))
                return i;
    // Tried in order of least harm: unused cells, then those of deleted palettes, then those
    // another palette still draws with. A background palette stops before the last group. Cells
    // already held by this palette are not taken either, so its later entries cannot evict its
    // earlier ones.
    for (cell_state wanted : {FREE, LEFT, HELD}) {
        if (wanted == HELD && background)
            break;
        for (int i = 0; i < g_system.size; ++i)
            if (g_system.state[i] == wanted && !taken_now[i] && (wanted != HELD || g_system.holder[i] != p))
                return i;
    }
    return -1;
}

// Gives each entry a cell, in entry order, so early entries win when cells run short. Returns how
// many cells changed, which win_dc_realize_palette() uses to decide whether to tell the windows.
int realize_locked(win_palette *p, bool background)
{
    // The stock palette is built with entries but no cell map, so the map is sized here on first
    // use.
    if (p->cells.size() != p->entries.size())
        p->cells.assign(p->entries.size(), -1);
    if (g_system.size == 0 || p->stock) {
        p->cells.assign(p->entries.size(), -1);
        return 0;
    }
    int changed = 0;
    std::vector<bool> taken_now(size_t(g_system.size), false);
    for (size_t i = 0; i < p->entries.size(); ++i) {
        const win_palette_entry &e = p->entries[i];
        int cell = claim_cell(p, i, background, taken_now);
        // No cell could be claimed. The entry borrows the nearest colour present, static or not,
        // without becoming its holder, and this does not count as a change.
        if (cell < 0) {
            p->cells[i] = nearest_cell(e.red, e.green, e.blue, false);
            continue;
        }
        taken_now[size_t(cell)] = true;
        // A static cell is shared as it stands: its colour, state and holder are left alone, and
        // only the entry's map records it.
        if (g_system.state[cell] != STATIC) {
            // Taking over a cell that already has the same colour and reserved flag is not a
            // change, as nothing on the display looks different. On a fresh 8-bit display an entry
            // of (10, 20, 30) takes cell 10 and counts 1; realising again counts 0.
            if (!same_colour(g_system.colour[cell], e) || g_system.state[cell] == FREE ||
                (g_system.colour[cell].flags & WIN_PC_RESERVED) != (e.flags & WIN_PC_RESERVED))
                ++changed;
            g_system.colour[cell] = e;
            g_system.state[cell] = HELD;
            g_system.holder[cell] = p;
        }
        p->cells[i] = cell;
    }
    return changed;
}

win_palette &stock_palette()
{
    // Built once on first use and kept for the life of the process. The initialisation of a local
    // static is thread-safe, so callers need not hold g_palettes.
    static win_palette *stock = [] {
        auto *p = new win_palette;
        p->stock = true;
        for (const auto &rgb : kStatic20)
            p->entries.push_back({rgb[0], rgb[1], rgb[2], 0});
        return p;
    }();
    return *stock;
}

}  // namespace

namespace win_internal {

// The colour a pen, brush or text colour reference takes on the display (win_palette.h).
uint32_t device_colour(const win_dc *dc, uint32_t reference)
{
    // References carry red in the low byte, and the top byte holds flags. Printer contexts and
    // displays without a palette get the plain colour with the flags removed.
    uint32_t rgb = reference & 0xFFFFFF;
    if (dc->printer_format)
        return rgb;
    std::lock_guard<std::mutex> hold(g_palettes);
    if (g_system.size == 0)
        return rgb;
    uint8_t r = uint8_t(rgb), g = uint8_t(rgb >> 8), b = uint8_t(rgb >> 16);
    int cell = -1;
    const win_palette *p = dc->palette;
    // With this flag set, the nearest entry of the selected palette is found first and then read
    // through its cell map. Without the flag, or with no usable palette, only static cells are
    // considered, so the colour does not depend on what palettes have realised.
    if ((reference & 0x02000000) && p && !p->stock && !p->entries.empty()) {
        size_t best = 0;
        int best_distance = -1;
        for (size_t i = 0; i < p->entries.size(); ++i) {
            int d = distance(p->entries[i], r, g, b);
            if (best_distance < 0 || d < best_distance) {
                best = i;
                best_distance = d;
            }
        }
        cell = best < p->cells.size() ? p->cells[best] : -1;
        // The palette has not been realised yet, or its cell has since become free. The entry's
        // own colour, not the one asked for, is then matched to the static cells.
        if (cell < 0 || g_system.state[cell] == FREE) {
            const win_palette_entry &e = p->entries[best];
            cell = nearest_cell(e.red, e.green, e.blue, true);
        }
    } else {
        cell = nearest_cell(r, g, b, true);
    }
    const win_palette_entry &c = g_system.colour[cell];
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
}

void reset_system_palette(int bits)
{
    std::lock_guard<std::mutex> hold(g_palettes);
    reset_locked(bits);
}

// Gives back the context's hold so that the palette can be deleted. Clearing the pointer makes a
// second call harmless to the count.
void release_palette(win_dc *dc)
{
    std::lock_guard<std::mutex> hold(g_palettes);
    if (dc->palette)
        --dc->palette->selections;
    dc->palette = nullptr;
}

}  // namespace win_internal

extern "C" {

win_palette *win_palette_create(uint16_t version, const win_palette_entry *entries, int count)
{
    // A count of 0 is accepted, with or without an entries pointer, and gives an empty palette.
    if (version != WIN_PALETTE_VERSION || count < 0 || (count > 0 && !entries))
        return nullptr;
    auto *p = new win_palette;
    p->entries.assign(entries, entries + count);
    p->cells.assign(size_t(count), -1);
    std::lock_guard<std::mutex> hold(g_palettes);
    ++g_live;
    return p;
}

int win_palette_delete(win_palette *palette)
{
    std::lock_guard<std::mutex> hold(g_palettes);
    // The selection count is read under the lock that win_dc_select_palette() takes, so a palette
    // cannot be selected between this test and the delete.
    if (!palette || palette->stock || palette->selections > 0)
        return 0;
    for (int i = 0; i < g_system.size; ++i)
        if (g_system.holder[i] == palette) {
            // The pointer must go before the palette does: a later palette allocated at the same
            // address would otherwise pass for the holder in claim_cell().
            g_system.holder[i] = nullptr;
            g_system.state[i] = LEFT;
        }
    --g_live;
    delete palette;
    return 1;
}

// Reads without the lock, as a palette's entries do not change after it is created.
int win_palette_size(const win_palette *palette) { return palette ? int(palette->entries.size()) : 0; }

int win_palette_get_entries(const win_palette *palette, int start, int count, win_palette_entry *out)
{
    if (!palette || !out || start < 0 || count <= 0 || size_t(start) >= palette->entries.size())
        return 0;
    // Clamps to what is left: with 16 entries, a start of 10 and a count of 20, 6 are copied. The
    // check above guarantees at least one.
    int n = std::min(count, int(palette->entries.size()) - start);
    std::copy_n(palette->entries.begin() + start, n, out);
    return n;
}

win_palette *win_stock_default_palette(void) { return &stock_palette(); }

size_t win_palette_count(void)
{
    std::lock_guard<std::mutex> hold(g_palettes);
    return g_live;
}

// Selecting only records the palette and its background flag; no cell is claimed until
// win_dc_realize_palette(). The previous palette is returned for selecting back later, and is the
// stock one if none was selected.
win_palette *win_dc_select_palette(win_dc *dc, win_palette *palette, int background)
{
    if (!dc || !palette)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_palettes);
    win_palette *previous = dc->palette ? dc->palette : &stock_palette();
    // The old hold is dropped before the new one is taken, so selecting the same palette again
    // leaves its count as it was.
    if (dc->palette)
        --dc->palette->selections;
    dc->palette = palette;
    ++palette->selections;
    dc->palette_background = background != 0;
    return previous;
}

win_palette *win_dc_palette(const win_dc *dc) { return dc && dc->palette ? dc->palette : &stock_palette(); }

int win_dc_realize_palette(win_dc *dc)
{
    if (!dc || !dc->palette)
        return 0;
    int changed;
    {
        // The lock ends with this block, so the broadcast below runs without it and code it
        // reaches may use the palette functions.
        std::lock_guard<std::mutex> hold(g_palettes);
        changed = realize_locked(dc->palette, dc->palette_background);
    }
    if (changed)
        win_post_broadcast(WIN_PALETTECHANGED, reinterpret_cast<uintptr_t>(dc->window), 0);
    return changed;
}

// Redraws the image in the colours the system palette has now, by moving each pixel to its nearest
// cell. It works from the pixels' current colours, not from the references they were drawn with.
void win_dc_update_colours(win_dc *dc)
{
    if (!dc)
        return;
    std::lock_guard<std::mutex> hold(g_palettes);
    if (g_system.size == 0)
        return;
    cairo_surface_t *image = win_internal::raster(dc);
    // Cairo requires a flush before the pixels are touched directly and a mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(image);
    uint8_t *data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < dc->height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(data + size_t(y) * stride);
        for (int x = 0; x < dc->width; ++x) {
            // Pixels keep red in bits 16 to 23, the opposite order to colour references, so the
            // shifts here differ from those in device_colour().
            uint32_t px = row[x] & 0xFFFFFF;
            int cell = nearest_cell(uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px), false);
            const win_palette_entry &c = g_system.colour[cell];
            row[x] = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
        }
    }
    cairo_surface_mark_dirty(image);
}

int win_system_palette_size(void)
{
    std::lock_guard<std::mutex> hold(g_palettes);
    return g_system.size;
}

int win_system_palette_statics(void)
{
    std::lock_guard<std::mutex> hold(g_palettes);
    return g_system.statics;
}

int win_system_palette_entries(int start, int count, win_palette_entry *out)
{
    std::lock_guard<std::mutex> hold(g_palettes);
    // The test against the size also covers a display without a palette, where every start is
    // refused.
    if (!out || start < 0 || count <= 0 || start >= g_system.size)
        return 0;
    int n = std::min(count, g_system.size - start);
    for (int i = 0; i < n; ++i)
        out[i] = g_system.colour[start + i];
    return n;
}

int win_dc_device_caps(const win_dc *dc, int index)
{
    if (!dc)
        return 0;
    // Printer contexts, and any context with an open document, report 24-bit colour and no
    // palette, whatever the display depth is.
    bool document = dc->document || dc->printer_format != 0;
    int depth = document ? 24 : win_display_depth();
    switch (index) {
    case WIN_CAPS_BITSPIXEL: return depth;
    case WIN_CAPS_PLANES: return 1;
    // An 8-bit display gives 1 << 8 = 256; deeper ones give -1.
    case WIN_CAPS_NUMCOLORS: return depth <= 8 ? 1 << depth : -1;
    case WIN_CAPS_RASTERCAPS: {
        std::lock_guard<std::mutex> hold(g_palettes);
        return (document ? 0 : WIN_RC_DI_BITMAP) | (!document && g_system.size > 0 ? WIN_RC_PALETTE : 0);
    }
    case WIN_CAPS_SIZEPALETTE: {
        std::lock_guard<std::mutex> hold(g_palettes);
        return document ? 0 : g_system.size;
    }
    case WIN_CAPS_COLORRES: {
        std::lock_guard<std::mutex> hold(g_palettes);
        return !document && g_system.size > 0 ? 18 : depth;
    }
    default: return 0;
    }
}

int win_dc_get_dib_bits(const win_dc *dc, const win_dc *bitmap, int depth, uint8_t *entries, uint8_t *bits)
{
    if (!dc || !bitmap || !(depth == 1 || depth == 4 || depth == 8 || depth == 24))
        return 0;
    // Documents and printer contexts lack this capability, so bitmaps are read only through a
    // display context.
    if (!(win_dc_device_caps(dc, WIN_CAPS_RASTERCAPS) & WIN_RC_DI_BITMAP))
        return 0;
    std::vector<win_palette_entry> colours;
    if (depth == 1) {
        colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (depth == 4) {
        for (const uint8_t *c : kStatic16)
            colours.push_back({c[0], c[1], c[2], 0});
    } else if (depth == 8) {
        // The 8-bit table is the context's own palette in entry order, not the system palette, so
        // pixel values are entry indexes. At most 256 entries fit.
        const win_palette *palette = win_dc_palette(dc);
        colours.assign(palette->entries.begin(),
                       palette->entries.begin() + std::min<ptrdiff_t>(256, ptrdiff_t(palette->entries.size())));
    }
    int cells = depth == 24 ? 0 : 1 << depth;
    // The table is written in full, 1 << depth entries of 4 bytes in blue, green, red, zero order,
    // with black after the last colour. The caller's buffer must hold that much: 1024 bytes for 8
    // bits.
    if (entries)
        for (int i = 0; i < cells; ++i) {
            win_palette_entry c = size_t(i) < colours.size() ? colours[size_t(i)] : win_palette_entry{};
            uint8_t *e = entries + 4 * i;
            e[0] = c.blue;
            e[1] = c.green;
            e[2] = c.red;
            e[3] = 0;
        }
    // Without a pixel buffer the call still fills the colour table and returns the number of rows.
    if (!bits)
        return bitmap->height;
    // Rows are padded to whole 32-bit words. A width of 10 takes 4 bytes at 1 bit, since (10 + 31)
    // / 32 = 1 word, and 32 bytes at 24 bits, since 271 / 32 = 8 words.
    size_t stride = ((size_t(bitmap->width) * size_t(depth) + 31) / 32) * 4;
    cairo_surface_t *image = win_internal::raster(bitmap);
    cairo_surface_flush(image);
    const uint8_t *data = cairo_image_surface_get_data(image);
    int source_stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < bitmap->height; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(data + size_t(y) * size_t(source_stride));
        // Rows are stored bottom-up, so image row 0 goes last in the buffer.
        uint8_t *out = bits + stride * size_t(bitmap->height - 1 - y);
        // Clearing first matters: the 1-bit and 4-bit cases OR pixels into shared bytes, and the
        // padding would otherwise keep old contents.
        std::fill(out, out + stride, uint8_t(0));
        for (int x = 0; x < bitmap->width; ++x) {
            uint8_t r = uint8_t(row[x] >> 16), g = uint8_t(row[x] >> 8), b = uint8_t(row[x]);
            if (depth == 24) {
                out[3 * x] = b;
                out[3 * x + 1] = g;
                out[3 * x + 2] = r;
                continue;
            }
            // Nearest colour, lowest index on a tie. An empty palette leaves the index at 0.
            int best = 0;
            for (size_t i = 1; i < colours.size(); ++i)
                if (distance(colours[i], r, g, b) < distance(colours[size_t(best)], r, g, b))
                    best = int(i);
            // The leftmost pixel takes the highest bits: at 1 bit, x = 0 sets bit 7; at 4 bits,
            // even x takes the upper half of the byte.
            if (depth == 1)
                out[x / 8] = uint8_t(out[x / 8] | (best << (7 - x % 8)));
            else if (depth == 4)
                out[x / 2] = uint8_t(out[x / 2] | (x % 2 ? best : best << 4));
            else
                out[x] = uint8_t(best);
        }
    }
    return bitmap->height;
}

}  // extern "C"
