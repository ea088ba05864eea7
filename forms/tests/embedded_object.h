// The compound-file image of a record's embedded object as the OLE container keeps it: the
// sub-storage "Tenant Object" holding a picture object (the static bitmap class, its bitmap in
// the presentation stream) or an object of a server's class beside the 40-byte stream "Tenant Info" (its rectangle, format,
// aspect and kind). Made with the compound-file layer, for the OLE item tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "compound_file.h"

// The container's image of an object of the class (16 bytes as a storage keeps them) whose
// presentation stream holds the bytes given.
inline std::string embedded_object_image(const uint8_t clsid[16], const std::string &presentation, uint32_t width,
                                         uint32_t height)
{
    auto word = [](std::string &to, uint32_t v) {
        for (int i = 0; i < 4; ++i) to += char(v >> (8 * i));
    };
    cf_storage *root = cf_create_memory();
    cf_storage *object = cf_storage_create(root, "Tenant Object");
    cf_set_class(object, clsid);
    cf_stream *stream = cf_stream_create(object, "\x02OlePres000");
    cf_stream_write(stream, 0, presentation.data(), presentation.size());
    cf_stream_release(stream);
    cf_release(object);
    // The rectangle from 0, 0; format 8 on device 0, content aspect, index -1, medium 1; kind 4
    // (embedded: the container finds it static from its class).
    std::string info;
    for (uint32_t v : {0u, 0u, width, height}) word(info, v);
    for (uint32_t v : {8u, 0u, 1u, 0xFFFFFFFFu, 1u, 4u}) word(info, v);
    stream = cf_stream_create(root, "Tenant Info");
    cf_stream_write(stream, 0, info.data(), info.size());
    cf_stream_release(stream);
    void *bytes = nullptr;
    size_t size = 0;
    std::string out;
    if (cf_image(root, &bytes, &size) == 0) out.assign(static_cast<const char *>(bytes), size);
    std::free(bytes);
    cf_release(root);
    return out;
}

// dib: a device-independent bitmap (a bitmap file without its 14-byte file header), kept by a
// picture object (the static bitmap class): format 8 (a bitmap), content aspect, no index,
// advise flags 2, the size and the bytes.
inline std::string embedded_picture_object(const std::string &dib, uint32_t width, uint32_t height)
{
    std::string presentation;
    for (uint32_t v : {8u, 1u, 0xFFFFFFFFu, 2u, width, height, uint32_t(dib.size())})
        for (int i = 0; i < 4; ++i) presentation += char(v >> (8 * i));
    const uint8_t picture_class[16] = {0x16, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    return embedded_object_image(picture_class, presentation + dib, width, height);
}

// The presentation stream a server caches for its object: the clipboard format (-1 and 8, a
// bitmap), an empty target device, content aspect, no index, advise flags, a reserved word, the
// extent in hundredths of a millimetre at 96 pixels an inch, and the bitmap.
inline std::string server_presentation(const std::string &dib, uint32_t width, uint32_t height)
{
    std::string presentation;
    for (uint32_t v : {0xFFFFFFFFu, 8u, 4u, 1u, 0xFFFFFFFFu, 0u, 0u, width * 2540 / 96, height * 2540 / 96,
                       uint32_t(dib.size())})
        for (int i = 0; i < 4; ++i) presentation += char(v >> (8 * i));
    return presentation + dib;
}

// An object of a server's class in the container's image, as its server caches it.
inline std::string embedded_server_object(const uint8_t clsid[16], const std::string &dib, uint32_t width,
                                          uint32_t height)
{
    return embedded_object_image(clsid, server_presentation(dib, width, height), width, height);
}

// The compound file a server saves its object in: its class at the root beside the cached
// presentation.
inline std::string server_object_file(const uint8_t clsid[16], const std::string &dib, uint32_t width,
                                      uint32_t height)
{
    const std::string presentation = server_presentation(dib, width, height);
    cf_storage *root = cf_create_memory();
    cf_set_class(root, clsid);
    cf_stream *stream = cf_stream_create(root, "\x02OlePres000");
    cf_stream_write(stream, 0, presentation.data(), presentation.size());
    cf_stream_release(stream);
    void *bytes = nullptr;
    size_t size = 0;
    std::string out;
    if (cf_image(root, &bytes, &size) == 0) out.assign(static_cast<const char *>(bytes), size);
    std::free(bytes);
    cf_release(root);
    return out;
}
