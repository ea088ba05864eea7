// Windows metafiles for the installer's screens: the placeable header (key 0x9AC6CDD7, a
// bounding box and its units per inch) or none, the 18-byte standard header, and the records,
// every size checked against the file before anything is read or allocated. Playing draws the
// pens, brushes, polygons, lines, rectangles and ellipses with the bounding box (or the window
// extent the records set) mapped onto the target rectangle; other records are passed over.

#include "bexolm_classes.h"

#include "win_dc.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;
constexpr uint64_t kMostBytes = 16u << 20;

uint32_t u16(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t u32(const unsigned char *p)
{
    return u16(p) | u16(p + 2) << 16;
}

int16_t s16(const unsigned char *p)
{
    return int16_t(uint16_t(u16(p)));
}

struct Pen {
    int style = WIN_PS_SOLID, width = 1;
    uint32_t colour = 0;
};

struct Brush {
    bool null = false;
    uint32_t colour = 0x00FFFFFF;
};

struct Object {
    enum Kind { none, pen, brush, other } kind = none;
    Pen p;
    Brush b;
};

} // namespace

int CDib::ReadMetaFile(const char *fileName)
{
    Free();
    struct stat st {};
    if (!fileName || stat(fileName, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMostBytes)
        return 0;
    const size_t size = size_t(st.st_size);
    if (size < kHeaderSize)
        return 0;
    FILE *file = std::fopen(fileName, "rb");
    if (!file)
        return 0;
    std::string bytes(size, '\0');
    bool read = std::fread(bytes.data(), 1, size, file) == size;
    std::fclose(file);
    if (!read)
        return 0;
    auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t at = 0;
    bool placeable = u32(data) == kPlaceableKey;
    if (placeable) {
        if (size < kPlaceableSize + kHeaderSize)
            return 0;
        at = kPlaceableSize;
    }
    const unsigned char *header = data + at;
    uint32_t type = u16(header), header_words = u16(header + 2), words = u32(header + 6);
    // Memory or disk metafiles only, with the standard header, all of them inside the file. Some
    // writers count the placeable header in the size too, which then stays in the size of the
    // plain metafile cut from it: a size just that much larger is the rest of the file.
    uint64_t length = uint64_t(words) * 2;
    if (length == uint64_t(size - at) + kPlaceableSize || (placeable && length == size))
        length = size - at;
    if ((type != 1 && type != 2) || header_words != kHeaderSize / 2 || length < kHeaderSize || length > size - at)
        return 0;
    meta_.assign(bytes, at, size_t(length));
    metafile_ = true;
    placeable_ = placeable;
    if (placeable) {
        for (int i = 0; i < 4; ++i)
            bounds_[i] = s16(data + 6 + 2 * i);
        inch_ = uint16_t(u16(data + 14));
    }
    return 1;
}

int CDib::PlayMetaFile(win_dc *dc, const yvui::Rect &rect) const
{
    if (!dc || !metafile_ || !placeable_ || rect.width <= 0 || rect.height <= 0)
        return 0;
    auto *data = reinterpret_cast<const unsigned char *>(meta_.data());
    const size_t size = meta_.size();
    const uint32_t objects = u16(data + 10);
    std::vector<Object> table(objects);
    // The window the records draw in: the bounding box until the records set one.
    long window_x = bounds_[0], window_y = bounds_[1];
    long extent_x = long(bounds_[2]) - bounds_[0], extent_y = long(bounds_[3]) - bounds_[1];
    Pen pen;
    Brush brush;
    auto map_x = [&](long x) { return extent_x ? int(rect.x + (x - window_x) * rect.width / extent_x) : rect.x; };
    auto map_y = [&](long y) { return extent_y ? int(rect.y + (y - window_y) * rect.height / extent_y) : rect.y; };
    auto apply = [&] {
        int width = pen.width;
        if (extent_x)
            width = int(long(pen.width) * rect.width / (extent_x < 0 ? -extent_x : extent_x));
        win_dc_set_pen(dc, pen.style, width < 1 ? 1 : width, pen.colour);
        if (brush.null)
            win_dc_set_brush_null(dc);
        else
            win_dc_set_brush_solid(dc, brush.colour);
    };
    auto take = [&](const Object &object) {
        for (Object &slot : table)
            if (slot.kind == Object::none) {
                slot = object;
                return;
            }
    };
    size_t at = kHeaderSize;
    while (at + 6 <= size) {
        const unsigned char *record = data + at;
        uint64_t length = uint64_t(u32(record)) * 2;
        uint32_t function = u16(record + 4);
        if (function == 0 || length < 6 || length > size - at)
            break;
        const unsigned char *p = record + 6;
        const size_t parameters = size_t(length - 6);
        switch (function) {
        case 0x020B:  // window origin: y, x
            if (parameters >= 4) {
                window_y = s16(p);
                window_x = s16(p + 2);
            }
            break;
        case 0x020C:  // window extent: y, x
            if (parameters >= 4) {
                extent_y = s16(p);
                extent_x = s16(p + 2);
            }
            break;
        case 0x02FA:  // a pen: style, width (x, y), colour
            if (parameters >= 10) {
                Object object;
                object.kind = Object::pen;
                object.p.style = int(u16(p) & 0xF) <= WIN_PS_NULL ? int(u16(p) & 0xF) : WIN_PS_SOLID;
                object.p.width = s16(p + 2);
                object.p.colour = u32(p + 6) & 0x00FFFFFF;
                take(object);
            }
            break;
        case 0x02FC:  // a brush: style, colour, hatch
            if (parameters >= 6) {
                Object object;
                object.kind = Object::brush;
                object.b.null = u16(p) == 1;
                object.b.colour = u32(p + 2) & 0x00FFFFFF;
                take(object);
            }
            break;
        case 0x00F7: case 0x0142: case 0x01F9: case 0x02FB: case 0x06FF:
            take(Object{Object::other, {}, {}});
            break;
        case 0x012D:  // select an object
            if (parameters >= 2 && u16(p) < table.size()) {
                const Object &object = table[u16(p)];
                if (object.kind == Object::pen)
                    pen = object.p;
                else if (object.kind == Object::brush)
                    brush = object.b;
            }
            break;
        case 0x01F0:  // delete an object
            if (parameters >= 2 && u16(p) < table.size())
                table[u16(p)] = Object{};
            break;
        case 0x0324:  // polygon
        case 0x0325: {  // polyline
            if (parameters < 2)
                break;
            size_t count = u16(p);
            if (count * 4 > parameters - 2)
                break;
            std::vector<int> points;
            points.reserve(count * 2);
            for (size_t i = 0; i < count; ++i) {
                points.push_back(map_x(s16(p + 2 + 4 * i)));
                points.push_back(map_y(s16(p + 4 + 4 * i)));
            }
            apply();
            if (function == 0x0324)
                win_dc_polygon(dc, points.data(), int(count));
            else
                win_dc_polyline(dc, points.data(), int(count));
            break;
        }
        case 0x041B:  // rectangle: bottom, right, top, left
        case 0x0418:  // ellipse
            if (parameters >= 8) {
                int bottom = map_y(s16(p)), right = map_x(s16(p + 2)), top = map_y(s16(p + 4)), left = map_x(s16(p + 6));
                apply();
                if (function == 0x041B)
                    win_dc_rectangle(dc, left, top, right, bottom);
                else
                    win_dc_ellipse(dc, left, top, right, bottom);
            }
            break;
        default:
            break;
        }
        at += size_t(length);
    }
    return 1;
}
