// Pictures of embedded objects from their cached presentations. The presentation stream is
// read field by field, little-endian: clipboard format (-1 then a standard format number, or a
// counted name), target device (its size counts itself), aspect, index, advise flags, a
// reserved word, width and height, the data's size and the data. Only a device-independent
// bitmap (format 8) is drawn; its bitmap file gets the 14-byte file header in front.
#include "ole_pictures.h"

#include <cstring>
#include <new>

#include "ole_storage.h"

namespace {

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kDib = 8;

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
    uint32_t marker = 0, format = 0, device = 0, skip = 0, length = 0;
    if (!stream || !word(&marker) || marker != 0xFFFFFFFFu || !word(&format) || format != kDib)
        return 1;
    // The target device's size counts its own word; 4 is no device.
    if (!word(&device) || device < 4 || at + (device - 4) > size)
        return 1;
    at += device - 4;
    for (int i = 0; i < 6; i++)  // aspect, index, advise flags, reserved, width, height
        if (!word(&skip))
            return 1;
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

int32_t fmt_ole_object_picture(const uint8_t *object, uint32_t size, std::vector<uint8_t> *bitmap)
{
    bitmap->clear();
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
    if (OleLoad(storage, OLE_IID_OLEOBJECT, nullptr, &loaded) >= 0) {
        auto *o = static_cast<IOleObject *>(loaded);
        uint32_t length = 0;
        const uint8_t *presentation = o->Presentation(&length);
        result = fmt_ole_presentation_bitmap(presentation, length, bitmap);
        o->Release();
    }
    if (inner)
        inner->Release();
    root->Release();
    return result;
}
