// Bitmap pictures for the installer's screens: the file is checked field by field (signature,
// header size, bits offset, colour count, rows) against its length before it is read whole,
// and drawn pixel by pixel through its colour table.

#include "bexolm_classes.h"

#include "win_dc.h"
#include "win_palette.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kFileHeader = 14, kCoreHeader = 12, kInfoHeader = 40;
// A picture for a screen: larger files are refused before anything is allocated.
constexpr uint64_t kMostBytes = 64u << 20;
constexpr uint32_t kWashGrey = 0x00C0C0C0;

uint32_t u16(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t u32(const unsigned char *p)
{
    return u16(p) | u16(p + 2) << 16;
}

struct Layout {
    uint32_t header_size = 0, bits_offset = 0;
    int32_t width = 0, height = 0;
    int bit_count = 0;
    uint32_t colours = 0;
};

uint32_t colours_of(uint32_t header_size, int bit_count, uint32_t used)
{
    if (header_size >= kInfoHeader && used)
        return used;
    return bit_count == 1 ? 2 : bit_count == 4 ? 16 : bit_count == 8 ? 256 : 0;
}

// Whether the first bytes of a file of that length describe a bitmap it can hold.
bool check(const unsigned char *head, size_t head_size, uint64_t file_size, Layout &layout)
{
    if (head_size < kFileHeader + 4 || head[0] != 'B' || head[1] != 'M')
        return false;
    layout.bits_offset = u32(head + 10);
    layout.header_size = u32(head + 14);
    const unsigned char *info = head + kFileHeader;
    uint32_t planes, compression = 0, used = 0;
    if (layout.header_size == kCoreHeader) {
        if (head_size < kFileHeader + kCoreHeader)
            return false;
        layout.width = int32_t(u16(info + 4));
        layout.height = int32_t(u16(info + 6));
        planes = u16(info + 8);
        layout.bit_count = int(u16(info + 10));
    } else if (layout.header_size >= kInfoHeader && layout.header_size <= 124) {
        if (head_size < kFileHeader + kInfoHeader)
            return false;
        layout.width = int32_t(u32(info + 4));
        layout.height = int32_t(u32(info + 8));
        planes = u16(info + 12);
        layout.bit_count = int(u16(info + 14));
        compression = u32(info + 16);
        used = u32(info + 32);
    } else {
        return false;
    }
    int bits = layout.bit_count;
    // bottom-up rows of uncompressed pixels only; a top-down (negative) height is refused too
    if (planes != 1 || compression != 0 || layout.width <= 0 || layout.height <= 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    if (bits <= 8 && used > (1u << bits))
        return false;
    if (bits > 8)
        used = 0;
    layout.colours = colours_of(layout.header_size, bits, used);
    uint64_t entry = layout.header_size == kCoreHeader ? 3 : 4;
    uint64_t table_end = kFileHeader + uint64_t(layout.header_size) + entry * layout.colours;
    uint64_t row = (uint64_t(layout.width) * uint64_t(bits) + 31) / 32 * 4;
    return table_end <= layout.bits_offset && layout.bits_offset <= file_size &&
           row * uint64_t(layout.height) <= file_size - layout.bits_offset;
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

CDib::CDib() = default;

CDib::~CDib()
{
    Free();
}

void CDib::Free()
{
    block_.clear();
    block_.shrink_to_fit();
    bit_count_ = 0;
    bits_offset_ = header_size_ = 0;
    if (palette_)
        win_palette_delete(palette_);
    palette_ = nullptr;
    meta_.clear();
    meta_.shrink_to_fit();
    metafile_ = placeable_ = false;
    std::memset(bounds_, 0, sizeof bounds_);
    inch_ = 0;
}

int CDib::Width() const
{
    if (block_.empty())
        return 0;
    auto *info = reinterpret_cast<const unsigned char *>(block_.data()) + kFileHeader;
    return header_size_ == kCoreHeader ? int(u16(info + 4)) : int(int32_t(u32(info + 4)));
}

int CDib::Height() const
{
    if (block_.empty())
        return 0;
    auto *info = reinterpret_cast<const unsigned char *>(block_.data()) + kFileHeader;
    return header_size_ == kCoreHeader ? int(u16(info + 6)) : int(int32_t(u32(info + 8)));
}

uint16_t CDib::DIBNumColors() const
{
    if (block_.empty())
        return 0;
    // As the check read the header: a picture of more than 8 bits a pixel has no colour table,
    // whatever its count of colours used says.
    if (bit_count_ > 8)
        return 0;
    auto *info = reinterpret_cast<const unsigned char *>(block_.data()) + kFileHeader;
    return uint16_t(colours_of(header_size_, bit_count_, header_size_ >= kInfoHeader ? u32(info + 32) : 0));
}

uint16_t CDib::PaletteSize() const
{
    return uint16_t(DIBNumColors() * (header_size_ == kCoreHeader ? 3 : 4));
}

int CDib::Read(const char *fileName)
{
    Free();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
    struct stat status {};
    if (!file || fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode) ||
        uint64_t(status.st_size) > kMostBytes)
        return 0;
    unsigned char head[kFileHeader + kInfoHeader] = {};
    size_t head_size = std::fread(head, 1, sizeof head, file.get());
    Layout layout;
    if (!check(head, head_size, uint64_t(status.st_size), layout))
        return 0;
    std::string block(size_t(status.st_size), '\0');
    std::rewind(file.get());
    if (std::fread(block.data(), 1, block.size(), file.get()) != block.size())
        return 0;
    // the file may have changed since its head was read: check the block itself
    if (!check(reinterpret_cast<const unsigned char *>(block.data()), block.size(), block.size(), layout))
        return 0;
    block_ = std::move(block);
    bit_count_ = layout.bit_count;
    bits_offset_ = layout.bits_offset;
    header_size_ = layout.header_size;
    return 1;
}

int CDib::CreateDIBPalette()
{
    uint16_t count = DIBNumColors();
    if (block_.empty() || !count)
        return 0;
    auto *table = reinterpret_cast<const unsigned char *>(block_.data()) + kFileHeader + header_size_;
    size_t entry = header_size_ == kCoreHeader ? 3 : 4;
    std::vector<win_palette_entry> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {table[i * entry + 2], table[i * entry + 1], table[i * entry], 0};
    palette_ = win_palette_create(WIN_PALETTE_VERSION, entries.data(), int(count));
    return palette_ != nullptr;
}

void CDib::ProcessGenericFile(const char *fileName, yvui::Rect &rect, win_dc *)
{
    Free();
    file_name_.clear();
    if (!fileName)
        return;
    file_name_ = fileName;
    const char *dot = std::strrchr(fileName, '.');
    if (dot && dot != fileName && strcasecmp(dot + 1, "WMF") == 0) {
        if (ReadMetaFile(fileName) && placeable_)
            target_ = rect;
        return;
    }
    if (!dot || dot == fileName || strcasecmp(dot + 1, "BMP") != 0)
        return;
    if (!Read(fileName))
        return;
    rect = {0, 0, Width(), Height()};
    if (!palette_)
        CreateDIBPalette();
}

uint32_t CDib::PixelColour(int x, int y) const
{
    auto *bytes = reinterpret_cast<const unsigned char *>(block_.data());
    int height = Height();
    size_t row = (size_t(Width()) * size_t(bit_count_) + 31) / 32 * 4;
    const unsigned char *line = bytes + bits_offset_ + row * size_t(height - 1 - y);
    uint32_t index;
    switch (bit_count_) {
    case 24:
    case 32: {
        const unsigned char *p = line + size_t(x) * size_t(bit_count_ / 8);
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    case 8:
        index = line[x];
        break;
    case 4:
        index = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        break;
    default:
        index = (line[x / 8] >> (7 - x % 8)) & 1;
        break;
    }
    // an index past the colour table is black
    if (index >= DIBNumColors())
        return 0;
    size_t entry = header_size_ == kCoreHeader ? 3 : 4;
    const unsigned char *colour = bytes + kFileHeader + header_size_ + index * entry;
    return uint32_t(colour[2]) | uint32_t(colour[1]) << 8 | uint32_t(colour[0]) << 16;
}

int CDib::Display(win_dc *dc, int x, int y)
{
    // A placeable metafile fills the rectangle it was loaded for, put at the point; a plain one
    // has no box to map and draws nothing.
    if (metafile_)
        return placeable_ ? PlayMetaFile(dc, yvui::Rect{x, y, target_.width, target_.height}) : 0;
    if (block_.empty() || !dc)
        return 0;
    win_palette *old = palette_ ? win_dc_select_palette(dc, palette_, 1) : nullptr;
    if (palette_)
        win_dc_realize_palette(dc);
    int width = Width(), height = Height();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            win_dc_set_pixel(dc, x + column, y + row, PixelColour(column, row));
    if (palette_)
        win_dc_select_palette(dc, old ? old : win_stock_default_palette(), 1);
    return 1;
}

int CDib::DisplayWashScreen(win_dc *dc, int width, int height, const yvui::Rect &rect)
{
    // A placeable metafile plays into the rectangle (the one it was loaded with when the
    // rectangle is empty); a plain one is not drawn here.
    if (metafile_)
        return placeable_ ? PlayMetaFile(dc, rect.width == 0 ? target_ : rect) : 0;
    if (block_.empty())
        return 0;
    if (!Display(dc, 0, 0))
        return 0;
    int picture_width = Width(), picture_height = Height();
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, kWashGrey);
    if (picture_width < width)
        win_dc_rectangle(dc, picture_width, 0, width + 1, height + 1);
    if (picture_height < height)
        win_dc_rectangle(dc, 0, picture_height, picture_width + 1, height + 1);
    return 1;
}
