// Icons, module icon and raw resources, and stretched block transfers of the headless window
// system. An icon keeps, per pixel, whether the raster shows through and the colour XORed in.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dc_internal.h"
#include "win_icon.h"

// Builds icons as two per-pixel planes from icon files, bit masks, rasters, letter art or built-in
// shapes, and draws them by keeping or clearing a raster pixel and XORing a colour into it. New
// icons come from new_icon, which starts them transparent and counts them; win_icon_destroy
// deletes them and lowers the count. System icons, module icons and raw resources are stored under
// one lock. Module icons are copied on the way in and out, while system icons and raw bytes are
// handed out as pointers to what is stored.
struct win_icon {
    int width = 0, height = 0;
    // True for the system icons alone: win_icon_destroy passes over such an icon, so a caller may
    // hand one back like an icon it owns.
    bool shared = false;
    // Both planes hold width * height entries, row by row from the top: in a 32-wide icon pixel
    // (3, 2) is entry 67.
    std::vector<uint8_t> keep;       // 1: the raster shows through
    std::vector<uint32_t> colour;    // 0x00BBGGRR, XORed in
};

namespace {

// An icon recorded into a metafile: its mask ANDed in, then its colours XORed in, each a block
// of its own, so a player draws it as the platform draws icons.
void record_icon(win_dc *dc, int x, int y, const win_icon *icon)
{
    win_dc *mask = win_dc_create(icon->width, icon->height);
    win_dc *colour = win_dc_create(icon->width, icon->height);
    if (mask && colour) {
        for (int row = 0; row < icon->height; ++row)
            for (int col = 0; col < icon->width; ++col) {
                const size_t at = size_t(row) * size_t(icon->width) + size_t(col);
                // White leaves the raster alone under AND and black clears it, so the colour block
                // then XORs into black wherever the icon is drawn. In the other order the AND
                // would wipe the colours just put in.
                win_dc_set_pixel(mask, col, row, icon->keep[at] ? 0xFFFFFF : 0);
                win_dc_set_pixel(colour, col, row, icon->colour[at] & 0xFFFFFF);
            }
        win_internal::record_block(dc, x, y, icon->width, icon->height, mask, 0, 0, icon->width, icon->height,
                                   0x008800C6u);
        win_internal::record_block(dc, x, y, icon->width, icon->height, colour, 0, 0, icon->width, icon->height,
                                   0x00660046u);
    }
    win_dc_destroy(mask);
    win_dc_destroy(colour);
}

// Atomic because new_icon and win_icon_destroy also run without g_lock.
std::atomic<size_t> g_icons{0};
// Guards the system icons, the module icons and the raw resources. It is not recursive, so what
// runs while it is held, such as copy_icon and win_icon_destroy, must not take it.
std::mutex g_lock;

// Makes an icon that draws nothing: the raster shows through and XOR with 0 changes no bit, so
// makers need to set just the pixels they draw. Sides outside 1 to 4096 give null.
win_icon *new_icon(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    auto *icon = new win_icon;
    icon->width = width;
    icon->height = height;
    icon->keep.assign(size_t(width) * height, 1);
    icon->colour.assign(size_t(width) * height, 0);
    ++g_icons;
    return icon;
}

// Copies by nearest pixel, at the source's own size when either side asked is zero or less. The
// copy is not shared, even when made from a system icon, so its holder must destroy it.
win_icon *copy_icon(const win_icon *icon, int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = icon->width;
        height = icon->height;
    }
    win_icon *copy = new_icon(width, height);
    if (!copy)
        return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rounding down keeps the index inside the source: from 48 rows to 32, row 31 reads 31
            // * 48 / 32 = 46.
            size_t from = size_t(y * icon->height / height) * icon->width + x * icon->width / width;
            copy->keep[size_t(y) * width + x] = icon->keep[from];
            copy->colour[size_t(y) * width + x] = icon->colour[from];
        }
    return copy;
}

// The standard icons: a coloured sign on a transparent ground, each shape its own so that a
// drawing shows which one was taken.
win_icon *make_system_icon(int id)
{
    win_icon *icon = new_icon(32, 32);
    --g_icons;  // shared icons live as long as the process and are not counted
    icon->shared = true;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16;
            bool in = false;
            uint32_t colour = 0;
            switch (id) {
            // 196 is 14 squared, so the disc covers columns 3 to 29 of the middle row.
            case WIN_IDI_HAND: in = dx * dx + dy * dy < 196; colour = 0x0000FF; break;
            // A triangle with its tip at the top: row y reaches (y - 2) / 2 columns to either side
            // of column 16, 0 at row 2 and 13 at row 29.
            case WIN_IDI_EXCLAMATION: in = y >= 2 && y < 30 && 2 * (dx < 0 ? -dx : dx) <= y - 2; colour = 0x00FFFF; break;
            case WIN_IDI_QUESTION: in = dx * dx + dy * dy < 196; colour = 0xFF0000; break;
            case WIN_IDI_ASTERISK: in = dx * dx + dy * dy < 196 && dx * dx + dy * dy >= 64; colour = 0xFF8000; break;
            default: in = x >= 4 && x < 28 && y >= 4 && y < 28; colour = 0x808080; break;
            }
            if (in) {
                icon->keep[size_t(y) * 32 + x] = 0;
                icon->colour[size_t(y) * 32 + x] = colour;
            }
        }
    return icon;
}

// Resource names match in any case, as the platform's do.
std::string resource_key(const char *name)
{
    std::string key = name;
    // toupper is undefined for most negative values, which a plain char above 127 can be, hence
    // the cast.
    for (char &c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// A module's icons live as long as the program does, as a loaded module's resources do.
struct icon_store : std::map<std::pair<uint32_t, std::string>, win_icon *> {
    ~icon_store()
    {
        // Deletes directly, without lowering g_icons. The entries come from copy_icon, so none of
        // them is a shared icon.
        for (auto &entry : *this)
            delete entry.second;
    }
};

// Hold g_lock from the lookup until the entry found is no longer used.
std::map<std::pair<uint32_t, std::string>, win_icon *> &icon_resources()
{
    static icon_store resources;
    return resources;
}

std::map<std::pair<uint32_t, std::string>, std::vector<uint8_t>> &raw_resources()
{
    static std::map<std::pair<uint32_t, std::string>, std::vector<uint8_t>> resources;
    return resources;
}

// One bit of the ternary raster operation per combination of pattern, source and destination
// bits, applied to all 24 colour bits at once.
uint32_t ternary(unsigned code, uint32_t p, uint32_t s, uint32_t d)
{
    // Bit i of code is the answer where the pattern, source and destination bits spell i as 4, 2
    // and 1. Code 0x88 has bits 3 and 7 set, the cases with source and destination both 1, so it
    // gives s & d whatever the pattern; 0x66 has bits 1, 2, 5 and 6 and gives s ^ d.
    uint32_t result = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (code & (1u << i))
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    // The complements set the top byte too, so it is cut off.
    return result & 0xFFFFFF;
}

// ---- Icon files ------------------------------------------------------------------------
// An icon file is a directory of images: a header (0, 1 for icons, the count) and one 16-byte
// entry per image giving its place in the file. An image is either a PNG file or a device-
// independent bitmap whose header gives twice the image's height: its colour rows (bottom
// up, each padded to four bytes) followed by the rows of its one-bit AND mask. Every size
// and offset is checked against the bytes there are before it is used.

constexpr int kLargestIconImage = 256;

// Reading byte by byte needs no alignment and gives the same number on either byte order. The
// caller must have checked that the bytes are there.
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// at is the next byte to hand out and stays at or below size, so size - at can't wrap.
struct memory_reader {
    const uint8_t *data;
    size_t size, at;
};

// Gives cairo the full length it asks for or an error, so a cut-off PNG fails to decode instead of
// yielding stale bytes.
cairo_status_t read_memory(void *closure, unsigned char *out, unsigned int length)
{
    auto *reader = static_cast<memory_reader *>(closure);
    if (reader->size - reader->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// A PNG image: pixels at least half opaque are drawn in their colour, the rest let the
// raster show.
win_icon *decode_png(const uint8_t *data, size_t size)
{
    // the image header gives the size before anything is decoded
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return nullptr;
    // PNG stores numbers high byte first, unlike the icon directory, so le32 does not fit here.
    uint32_t width = uint32_t(data[16]) << 24 | uint32_t(data[17]) << 16 | uint32_t(data[18]) << 8 | data[19];
    uint32_t height = uint32_t(data[20]) << 24 | uint32_t(data[21]) << 16 | uint32_t(data[22]) << 8 | data[23];
    if (width < 1 || height < 1 || width > kLargestIconImage || height > kLargestIconImage)
        return nullptr;
    memory_reader reader{data, size, 0};
    cairo_surface_t *image = cairo_image_surface_create_from_png_stream(read_memory, &reader);
    cairo_format_t format = cairo_image_surface_get_format(image);
    // On failure cairo still returns a surface object, in an error state, so it is destroyed on
    // this path too.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    // The top byte of an RGB24 pixel is undefined in cairo, so such images count as fully opaque.
    bool alpha = format == CAIRO_FORMAT_ARGB32;
    win_icon *icon = new_icon(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
    if (icon) {
        cairo_surface_flush(image);
        const uint8_t *pixels = cairo_image_surface_get_data(image);
        int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < icon->height; ++y)
            for (int x = 0; x < icon->width; ++x) {
                uint32_t argb;
                std::memcpy(&argb, pixels + size_t(y) * stride + size_t(x) * 4, 4);
                uint32_t a = alpha ? argb >> 24 : 255;
                // Below half opacity the pixel stays as new_icon set it. The test also keeps the
                // divisor in channel above zero.
                if (a < 128)
                    continue;
                // cairo keeps colours premultiplied by their opacity
                auto channel = [&](int shift) { return (((argb >> shift) & 0xFF) * 255 + a / 2) / a; };
                // An opacity of 128 with a stored value of 64 gives (64 * 255 + 64) / 128 = 128.
                // cairo has red at bit 16 and blue at bit 0, while the icon keeps red lowest,
                // hence the swapped shifts.
                size_t at = size_t(y) * icon->width + x;
                icon->keep[at] = 0;
                icon->colour[at] = channel(16) | channel(8) << 8 | channel(0) << 16;
            }
    }
    cairo_surface_destroy(image);
    return icon;
}

// A device-independent bitmap of 1, 4, 8, 24 or 32 bits (uncompressed) with its AND mask. A
// 32-bit image whose alpha bytes are all zero, or another depth, takes its transparency from
// the mask as the platform draws it (the mask ANDed, the colour XORed); otherwise alpha
// decides as for PNG images.
win_icon *decode_dib(const uint8_t *data, size_t size)
{
    if (size < 40)
        return nullptr;
    uint32_t header = le32(data);
    int32_t width = int32_t(le32(data + 4)), twice = int32_t(le32(data + 8));
    int bits = le16(data + 14);
    uint32_t compression = le32(data + 16), used = le32(data + 32);
    // A negative height, which marks a top-down bitmap, fails at twice < 2. The limits on both
    // sides also keep the size sums below small.
    if (header < 40 || header > size || compression != 0 || width < 1 || width > kLargestIconImage ||
        twice < 2 || twice > 2 * kLargestIconImage || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return nullptr;
    int height = twice / 2;
    // A count of zero means the full palette, 16 entries for 4 bits. A smaller count is allowed,
    // which is why indexes are checked again per pixel.
    size_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    if (bits <= 8 && colours > (1u << bits))
        return nullptr;
    // Rows are rounded up to 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    size_t colour_stride = (size_t(width) * bits + 31) / 32 * 4, mask_stride = (size_t(width) + 31) / 32 * 4;
    // The parts lie back to back: header, palette, colour rows, mask rows. mask is the offset
    // where the colour rows end, so comparing it with size covers the first three parts.
    size_t palette = header, rows = palette + colours * 4, mask = rows + colour_stride * height;
    if (mask > size)
        return nullptr;
    bool has_mask = mask + mask_stride * height <= size;
    bool alpha = false;
    // One non-zero alpha byte makes alpha decide for the whole image.
    if (bits == 32)
        for (int y = 0; y < height && !alpha; ++y)
            for (int x = 0; x < width && !alpha; ++x)
                alpha = data[rows + colour_stride * y + size_t(x) * 4 + 3] != 0;
    // A 32-bit image with alpha can do without the mask; with neither, nothing says what is
    // transparent.
    if (!has_mask && !alpha)
        return nullptr;
    win_icon *icon = new_icon(width, height);
    if (!icon)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = data + rows + colour_stride * size_t(height - 1 - y);
        const uint8_t *mask_row = data + mask + mask_stride * size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint8_t *bgr = nullptr;
            if (bits <= 8) {
                int per_byte = 8 / bits;
                // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 8 - 4
                // * 1 = 4 and x = 1 by 8 - 4 * 2 = 0.
                unsigned index = (row[x / per_byte] >> (8 - bits * (x % per_byte + 1))) & ((1u << bits) - 1);
                // One index past a short palette refuses the whole image.
                if (index >= colours) {
                    win_icon_destroy(icon);
                    return nullptr;
                }
                bgr = data + palette + index * 4;
            } else {
                bgr = row + size_t(x) * (bits / 8);
            }
            uint32_t colour = uint32_t(bgr[2]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[0]) << 16;
            size_t at = size_t(y) * width + x;
            if (alpha) {
                if (bgr[3] >= 128) {
                    icon->keep[at] = 0;
                    icon->colour[at] = colour;
                }
            } else {
                // The colour is stored even where the mask bit is 1: white there inverts the
                // raster and black leaves it.
                icon->keep[at] = (mask_row[x / 8] >> (7 - x % 8)) & 1;
                icon->colour[at] = colour;
            }
        }
    }
    return icon;
}

// The signature alone picks the PNG path; other data is tried as a bitmap and left to that
// decoder's header checks.
win_icon *decode_image(const uint8_t *data, size_t size)
{
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, png, 8) == 0)
        return decode_png(data, size);
    return decode_dib(data, size);
}

}  // namespace

extern "C" {

// Decodes the images one by one, holding the best so far and destroying the others, then scales
// the best if its size differs from the one asked. Entries that don't decode are skipped, so one
// bad image does not cost the file; null comes back when none decodes. The caller owns the icon.
win_icon *win_icon_from_ico(const void *bytes, size_t size, int width, int height)
{
    const auto *data = static_cast<const uint8_t *>(bytes);
    if (!data || size < 6 || le16(data) != 0 || le16(data + 2) != 1)
        return nullptr;
    // One missing side resets both: 16 by 0 becomes 32 by 32.
    if (width <= 0 || height <= 0)
        width = height = 32;
    size_t count = le16(data + 4);
    if (count == 0 || 6 + 16 * count > size)
        return nullptr;
    // the image nearest the size asked; of equally near ones the deepest
    win_icon *best = nullptr;
    int best_distance = 0, best_bits = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + 6 + 16 * i;
        uint32_t length = le32(entry + 8), offset = le32(entry + 12);
        // Testing offset first keeps size - offset from wrapping, and the subtraction avoids a
        // 32-bit sum that could overflow.
        if (offset > size || length > size - offset)
            continue;
        win_icon *image = decode_image(data + offset, length);
        if (!image)
            continue;
        // The decoded size counts, not the one in the directory. With 32 by 32 asked, 16 by 16 and
        // 48 by 48 are both 32 away and the entry's bit depth breaks the tie; at equal depth the
        // earlier image stays.
        int distance = std::abs(image->width - width) + std::abs(image->height - height);
        int bits = le16(entry + 6);
        if (!best || distance < best_distance || (distance == best_distance && bits > best_bits)) {
            win_icon_destroy(best);
            best = image;
            best_distance = distance;
            best_bits = bits;
        } else {
            win_icon_destroy(image);
        }
    }
    if (!best || (best->width == width && best->height == height))
        return best;
    win_icon *scaled = copy_icon(best, width, height);
    win_icon_destroy(best);
    return scaled;
}

win_icon *win_load_icon_file(const char *path, int width, int height)
{
    if (!path)
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    // an icon file of every size at full depth stays well below this
    constexpr size_t kLargestFile = 16u << 20;
    std::vector<uint8_t> bytes;
    char chunk[65536];
    // The last, partly filled read puts the stream in its fail state but still has a count, so its
    // bytes are taken; the next read counts 0 and ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > kLargestFile)
            return nullptr;
    }
    return win_icon_from_ico(bytes.data(), bytes.size(), width, height);
}

// Rows are packed at width / 8 bytes without padding, so the width must be a multiple of 8. Pixel
// 10 of a row is in byte 1 under bit 0x80 >> 2 = 0x20. Mask and colour bits both set invert the
// raster there.
win_icon *win_icon_create_mono(int width, int height, const uint8_t *mask, const uint8_t *colour)
{
    if (width % 8 != 0 || !mask || !colour)
        return nullptr;
    win_icon *icon = new_icon(width, height);
    if (!icon)
        return nullptr;
    int row_bytes = width / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t byte = size_t(y) * row_bytes + x / 8;
            unsigned bit = 0x80u >> (x % 8);
            icon->keep[size_t(y) * width + x] = (mask[byte] & bit) ? 1 : 0;
            icon->colour[size_t(y) * width + x] = (colour[byte] & bit) ? 0xFFFFFF : 0;
        }
    return icon;
}

win_icon *win_icon_from_raster(const win_dc *raster, uint32_t transparent)
{
    if (!raster)
        return nullptr;
    win_icon *icon = new_icon(win_dc_width(raster), win_dc_height(raster));
    if (!icon)
        return nullptr;
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x) {
            uint32_t pixel = win_dc_get_pixel(raster, x, y);
            if (pixel != transparent) {
                icon->keep[size_t(y) * icon->width + x] = 0;
                icon->colour[size_t(y) * icon->width + x] = pixel;
            }
        }
    return icon;
}

namespace {

// Must differ from the letter colours below, or a letter would turn into ground when
// win_icon_from_raster compares pixels; the nearest is 'm' at 0xFF00FF.
constexpr uint32_t kArtTransparent = 0x00FE00FE;

uint32_t art_colour(char letter)
{
    switch (letter) {  // 0x00BBGGRR
    case 'k': return 0x000000;
    case 'w': return 0xFFFFFF;
    case 'r': return 0x0000FF;
    case 'g': return 0x00C000;
    case 'b': return 0xFF0000;
    case 'y': return 0x00FFFF;
    case 'c': return 0xFFFF00;
    case 'm': return 0xFF00FF;
    case 'l': return 0xC0C0C0;
    case 'd': return 0x808080;
    case 'n': return 0x800000;
    case 'o': return 0x008080;
    case 't': return 0x808000;
    case 'p': return 0x800080;
    case 'e': return 0x000080;
    case 'f': return 0x008000;
    default: return kArtTransparent;
    }
}

}  // namespace

// Paints the art into a scratch raster, a square of scale by scale pixels per letter, and lets
// win_icon_from_raster make the icon. rows must hold at least height strings of at least width
// characters.
win_icon *win_icon_from_art(const char *const *rows, int width, int height, int scale)
{
    if (!rows || width <= 0 || height <= 0 || scale <= 0)
        return nullptr;
    win_dc *raster = win_dc_create(width * scale, height * scale);
    if (!raster)
        return nullptr;
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x)
            win_dc_set_pixel(raster, x, y, art_colour(rows[y / scale][x / scale]));
    win_icon *icon = win_icon_from_raster(raster, kArtTransparent);
    win_dc_destroy(raster);
    return icon;
}

// Null is accepted, which lets win_icon_from_ico destroy its still empty best without a test.
void win_icon_destroy(win_icon *icon)
{
    if (!icon || icon->shared)
        return;
    --g_icons;
    delete icon;
}

int win_icon_width(const win_icon *icon) { return icon ? icon->width : 0; }
int win_icon_height(const win_icon *icon) { return icon ? icon->height : 0; }
int win_icon_is_shared(const win_icon *icon) { return icon && icon->shared; }
size_t win_icon_count(void) { return g_icons; }

void win_draw_icon(win_dc *dc, int x, int y, const win_icon *icon)
{
    if (!dc || !icon)
        return;
    // The icon is recorded whole before the pixel loop, so parts that fall off the raster are
    // still in the recording.
    if (dc->recorder)
        record_icon(dc, x, y, icon);
    win_internal::unrecorded quiet(dc);
    for (int row = 0; row < icon->height; ++row)
        for (int col = 0; col < icon->width; ++col) {
            uint32_t d = win_dc_get_pixel(dc, x + col, y + row);
            // This value lies outside the 24-bit colours, so it can't be mistaken for a pixel.
            if (d == 0xFFFFFFFF)
                continue;
            size_t at = size_t(row) * icon->width + col;
            // With keep 1 and colour 0xFFFFFF, a raster pixel 0x0000FF becomes 0xFFFF00; with
            // colour 0 it is unchanged and the write is skipped.
            uint32_t result = ((icon->keep[at] ? d : 0) ^ icon->colour[at]) & 0xFFFFFF;
            if (result != d)
                win_dc_set_pixel(dc, x + col, y + row, result);
        }
}

// Makes a sign on the first request and returns the same icon from then on. The array keeps
// ownership, and an unknown id gives null.
win_icon *win_load_system_icon(int id)
{
    static const int ids[] = {WIN_IDI_APPLICATION, WIN_IDI_HAND, WIN_IDI_QUESTION, WIN_IDI_EXCLAMATION,
                              WIN_IDI_ASTERISK};
    static std::unique_ptr<win_icon> icons[5];
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < 5; ++i)
        if (ids[i] == id) {
            if (!icons[i])
                icons[i].reset(make_system_icon(id));
            return icons[i].get();
        }
    return nullptr;
}

// Stores a copy under the name in place of what was there. A null icon removes the entry, and the
// result is 1 even when there was none.
int win_add_icon_resource(uint32_t module, const char *name, const win_icon *icon)
{
    if (!name)
        return 0;
    // Copied before the old entry is touched, so a failed copy leaves the store as it was.
    win_icon *copy = nullptr;
    if (icon && !(copy = copy_icon(icon, 0, 0)))
        return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = icon_resources().find({module, resource_key(name)});
    if (found != icon_resources().end()) {
        win_icon_destroy(found->second);
        icon_resources().erase(found);
    }
    if (copy)
        icon_resources()[{module, resource_key(name)}] = copy;
    return 1;
}

// The copy belongs to the caller, so replacing the resource later does not affect it. A size of
// zero or less means the stored size, not 32 by 32 as in win_icon_from_ico.
win_icon *win_load_icon(uint32_t module, const char *name, int width, int height)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = icon_resources().find({module, resource_key(name)});
    return found == icon_resources().end() ? nullptr : copy_icon(found->second, width, height);
}

int win_add_resource(uint32_t module, const char *type, const char *name, const void *data,
                     size_t size)
{
    if (!type || !name)
        return 0;
    // The newline keeps the two apart: without it type AB with name C and type A with name BC
    // would share a key.
    std::string key = resource_key(type) + '\n' + resource_key(name);
    std::lock_guard<std::mutex> hold(g_lock);
    if (!data) {
        raw_resources().erase({module, key});
        return 1;
    }
    auto *bytes = static_cast<const uint8_t *>(data);
    raw_resources()[{module, key}].assign(bytes, bytes + size);
    return 1;
}

// Returns a pointer into the store, not a copy: it holds until win_add_resource replaces or
// removes the same entry. *size is left alone when nothing is found.
const void *win_find_resource(uint32_t module, const char *type, const char *name, size_t *size)
{
    if (!type || !name)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = raw_resources().find({module, resource_key(type) + '\n' + resource_key(name)});
    if (found == raw_resources().end())
        return nullptr;
    if (size)
        *size = found->second.size();
    return found->second.data();
}

void win_dc_stretch_blt(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx,
                        int sy, int sw, int sh, uint32_t rop3)
{
    if (!dc || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return;
    win_internal::record_block(dc, x, y, width, height, source, sx, sy, sw, sh, rop3);
    win_internal::unrecorded quiet(dc);
    unsigned code = (rop3 >> 16) & 0xFF;
    // Only the rows and columns that land on the raster are visited: a block stretched far
    // beyond it (a metafile's record may ask for that) costs no more than the raster.
    const int64_t left = int64_t(x) + dc->origin_x, top = int64_t(y) + dc->origin_y;
    // On a raster 32 wide with left at -5 and a width of 20, columns 5 to 19 remain; with left at
    // 40 both ends clamp to 0 and the loop is empty.
    const int first_row = int(std::clamp<int64_t>(-top, 0, height));
    const int last_row = int(std::clamp<int64_t>(dc->height - top, 0, height));
    const int first_col = int(std::clamp<int64_t>(-left, 0, width));
    const int last_col = int(std::clamp<int64_t>(dc->width - left, 0, width));
    for (int row = first_row; row < last_row; ++row)
        for (int col = first_col; col < last_col; ++col) {
            // Takes the nearest source pixel, rounding down: 2 columns stretched to 4 are read as
            // 0, 0, 1, 1. The products are 64-bit because col * sw can pass the int range.
            uint32_t s = win_dc_get_pixel(source, sx + int(int64_t(col) * sw / width),
                                          sy + int(int64_t(row) * sh / height));
            if (s == 0xFFFFFFFF)
                continue;
            uint32_t d = win_dc_get_pixel(dc, x + col, y + row);
            if (d == 0xFFFFFFFF)
                continue;
            win_dc_set_pixel(dc, x + col, y + row, ternary(code, dc->brush_colour, s, d));
        }
}

}  // extern "C"
