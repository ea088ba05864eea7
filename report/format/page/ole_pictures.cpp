// Pictures of embedded objects from their cached presentations. The presentation stream is
// read field by field, little-endian: clipboard format (-1 then a standard format number, or a
// counted name), target device (its size counts itself), aspect, index, advise flags, a
// reserved word, width and height, the data's size and the data. A device-independent bitmap
// (format 8) gets the 14-byte file header in front; a metafile (format 3) is played into a
// bitmap of its extent (HIMETRIC, at 96 pixels an inch), the size its bitmap would have.
#include "ole_pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ole_objects.h"
#include "ole_storage.h"
#include "win_dc.h"
#include "win_metafile.h"

namespace {

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kDib = 8, kMetafile = 3;
// The largest side of a metafile's bitmap: an extent claiming more is drawn no larger.
constexpr int64_t kLargestSide = 4096;

// The bitmap file of a raster.
int32_t bitmap_file_of(const win_dc *dc, std::vector<uint8_t> *bitmap)
{
    const std::vector<uint8_t> dib = win_dc_to_dib(dc);
    try {
        bitmap->resize(14 + dib.size());
    } catch (const std::bad_alloc &) {
        return 1;
    }
    uint8_t *b = bitmap->data();
    b[0] = 'B';
    b[1] = 'M';
    put32(b + 2, uint32_t(14 + dib.size()));
    put32(b + 6, 0);
    put32(b + 10, 14 + 40);
    std::memcpy(b + 14, dib.data(), dib.size());
    return 0;
}

int32_t played_metafile(const uint8_t *bits, uint32_t length, uint32_t x_ext, uint32_t y_ext,
                        std::vector<uint8_t> *bitmap)
{
    const int64_t w = (int64_t(int32_t(x_ext)) * 96 + 1270) / 2540, h = (int64_t(int32_t(y_ext)) * 96 + 1270) / 2540;
    if (w <= 0 || h <= 0)
        return 1;
    win_metafile *mf = win_metafile_from_bits(bits, length);
    if (!mf)
        return 1;
    win_dc *dc = win_dc_create(int(std::min(w, kLargestSide)), int(std::min(h, kLargestSide)));
    int32_t result = 1;
    if (dc) {
        // A damaged record ends the playing; what came before it is the picture.
        win_metafile_play(dc, mf, 0, 0, win_dc_width(dc), win_dc_height(dc));
        result = bitmap_file_of(dc, bitmap);
        win_dc_destroy(dc);
    }
    win_metafile_delete(mf);
    return result;
}

}  // namespace

int32_t fmt_ole_presentation_bitmap(const uint8_t *stream, uint32_t size, std::vector<uint8_t> *bitmap)
{
    bitmap->clear();
    uint64_t at = 0;
    auto word = [&](uint32_t *out) {
        if (at + 4 > size)
            return false;
        *out = get32(stream + at);
        at += 4;
        return true;
    };
    uint32_t marker = 0, format = 0, device = 0, skip = 0, length = 0, x_ext = 0, y_ext = 0;
    if (!stream || !word(&marker) || marker != 0xFFFFFFFFu || !word(&format) || (format != kDib && format != kMetafile))
        return 1;
    // The target device's size counts its own word; 4 is no device.
    if (!word(&device) || device < 4 || at + (device - 4) > size)
        return 1;
    at += device - 4;
    for (int i = 0; i < 4; i++)  // aspect, index, advise flags, reserved
        if (!word(&skip))
            return 1;
    if (!word(&x_ext) || !word(&y_ext))
        return 1;
    if (format == kMetafile)
        return word(&length) && at + length <= size ? played_metafile(stream + at, length, x_ext, y_ext, bitmap) : 1;
    if (!word(&length) || length < 40 || at + length > size)
        return 1;
    const uint8_t *dib = stream + at;
    const uint32_t header = get32(dib);
    const uint32_t bits = uint32_t(dib[14] | dib[15] << 8);
    const uint32_t compression = get32(dib + 16);
    uint32_t colours = get32(dib + 32);
    if (header < 40 || header > length || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return 1;
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    if (colours > 256)
        return 1;
    const uint64_t offset = 14ull + header + 4ull * colours + (compression == 3 && header == 40 ? 12 : 0);
    if (offset - 14 > length)
        return 1;
    try {
        bitmap->resize(14 + size_t(length));
    } catch (const std::bad_alloc &) {
        return 1;
    }
    uint8_t *b = bitmap->data();
    b[0] = 'B';
    b[1] = 'M';
    put32(b + 2, 14 + length);
    put32(b + 6, 0);
    put32(b + 10, uint32_t(offset));
    std::memcpy(b + 14, dib, length);
    return 0;
}

uint32_t fmt_ole_presentation_aspect(const uint8_t *stream, uint32_t size)
{
    // Marker and format, the target device (its size counts its own word), then the aspect.
    if (!stream || size < 16 || get32(stream) != 0xFFFFFFFFu)
        return 0;
    const uint32_t device = get32(stream + 8);
    if (device < 4 || uint64_t(device) + 12 > size)
        return 0;
    return get32(stream + 8 + device);
}

namespace {

// The whole of a stream of the storage; empty when it has none of that name.
std::vector<uint8_t> stream_bytes(IStorage *storage, const char *name)
{
    std::vector<uint8_t> out;
    IStream *s = nullptr;
    if (storage->OpenStream(name, 0x10, &s) < 0)
        return out;
    uint8_t chunk[4096];
    for (uint32_t read = 0; s->Read(chunk, sizeof chunk, &read) >= 0 && read > 0;) {
        out.insert(out.end(), chunk, chunk + read);
        if (out.size() > (uint64_t(1) << 28))
            break;
    }
    s->Release();
    return out;
}

// The aspect the container shows an object in: what its tenant info keeps (beside the
// object's streams, or at the root of a value whose object lies in a sub-storage).
uint32_t shown_aspect(IStorage *root, bool inner)
{
    const std::vector<uint8_t> info = stream_bytes(root, inner ? "Tenant Info" : "\x03Tenant Info");
    return ole_tenant_info_aspect(info.data(), uint32_t(info.size()));
}

}  // namespace

bool fmt_ole_picture_box(const std::vector<uint8_t> &bitmap, int32_t *width, int32_t *height)
{
    // The file header (14 bytes), then the bitmap's header with its width and its height (a
    // negative height is a top-down bitmap).
    if (bitmap.size() < 26 || bitmap[0] != 'B' || bitmap[1] != 'M')
        return false;
    return fmt_ole_fit_picture(int32_t(get32(bitmap.data() + 18)),
                               int32_t(std::min<int64_t>(INT32_MAX, std::abs(int64_t(int32_t(get32(bitmap.data() + 22)))))),
                               width, height);
}

bool fmt_ole_fit_picture(int32_t picture_width, int32_t picture_height, int32_t *width, int32_t *height)
{
    if (picture_width <= 0 || picture_height <= 0 || *width <= 0 || *height <= 0)
        return false;
    const int64_t across = int64_t(*width) * picture_height, down = int64_t(*height) * picture_width;
    if (across < down)
        *height = int32_t(std::max<int64_t>(1, across / picture_width));
    else
        *width = int32_t(std::max<int64_t>(1, down / picture_height));
    return true;
}

int32_t fmt_ole_object_picture(const uint8_t *object, uint32_t size, std::vector<uint8_t> *bitmap, uint32_t *shown)
{
    bitmap->clear();
    if (shown)
        *shown = 1;
    if (!object || !size)
        return 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void *p = GlobalLock(memory);
    if (!p) {
        GlobalFree(memory);
        return 1;
    }
    std::memcpy(p, object, size);
    GlobalUnlock(memory);
    // The stored object is only read: nothing in it is run.
    ILockBytes *bytes = nullptr;
    if (CreateILockBytesOnHGlobal(memory, 1, &bytes) < 0) {
        GlobalFree(memory);
        return 1;
    }
    IStorage *root = nullptr;
    const HRESULT opened = StgOpenStorageOnILockBytes(bytes, nullptr, 0x10, nullptr, 0, &root);
    bytes->Release();
    if (opened < 0)
        return 1;
    IStorage *inner = nullptr;
    IStorage *storage = root->OpenStorage("Tenant Object", 0x10, &inner) >= 0 ? inner : root;
    void *loaded = nullptr;
    int32_t result = 1;
    if (OleLoad(storage, IID_IOleObject, nullptr, &loaded) >= 0) {
        auto *o = static_cast<IOleObject *>(loaded);
        // An object shown as another aspect than its content is drawn from the presentation
        // its cache keeps of that aspect (an icon: the class's icon with its label).
        const uint32_t aspect = shown_aspect(root, inner != nullptr);
        for (int n = 0; aspect != 1 && result != 0 && n < 10; ++n) {
            const char name[] = {'\x02', 'O', 'l', 'e', 'P', 'r', 'e', 's', '0', '0', char('0' + n), 0};
            const std::vector<uint8_t> cached = stream_bytes(storage, name);
            if (fmt_ole_presentation_aspect(cached.data(), uint32_t(cached.size())) == aspect)
                result = fmt_ole_presentation_bitmap(cached.data(), uint32_t(cached.size()), bitmap);
        }
        if (result == 0 && shown)
            *shown = aspect;
        uint32_t length = 0;
        const uint8_t *presentation = ole_object_presentation(o, &length);
        if (result != 0)
            result = fmt_ole_presentation_bitmap(presentation, length, bitmap);
        o->Release();
    }
    if (inner)
        inner->Release();
    root->Release();
    return result;
}
