// Unit files: a unit image behind a 4-byte length, most significant byte first, and the
// names such files get. A unit file comes from outside, so the reader takes nothing from its
// length word on trust: the bytes are read first, in bounded steps, and only a file that
// holds exactly as many bytes as its length word says gets a block from the host.
//
// Entry points: psswrf, pssrdf, pssgfn, dllfopen, pss_open_unit_file.
#include "units/units.h"

#include <cstdio>
#include <cstring>
#include <vector>

int32_t psswrf(runtime_session *, FILE *file, const pss_file_buffer *buffer)
{
    uint32_t length = buffer ? buffer->length : 0;
    const uint8_t head[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    bool written = std::fwrite(head, 1, 4, file) == 4;
    if (length)
        written = written && std::fwrite(buffer->data, 1, length, file) == length;
    int32_t closed = std::fclose(file);
    // A short write would otherwise be reported as success whenever the close succeeds.
    return written ? closed : EOF;
}

uint32_t pssrdf(runtime_session *s, FILE *file, pss_file_buffer *out)
{
    out->data = nullptr;
    out->size = 0;
    out->length = 0;
    if (!file)
        return 0;
    uint8_t head[4];
    if (std::fread(head, 1, 4, file) != 4) {
        std::fclose(file);
        return 0;
    }
    uint32_t length = static_cast<uint32_t>(head[0]) << 24 | static_cast<uint32_t>(head[1]) << 16 |
                      static_cast<uint32_t>(head[2]) << 8 | head[3];
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while (bytes.size() <= length && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    // A file shorter than its length word is cut off; one longer carries bytes that belong to
    // no image. Neither is a unit file.
    if (length == 0 || bytes.size() != length)
        return 0;
    const system_operations_table *ops = s->globals->ops;
    auto *block = static_cast<uint8_t *>(ops->allocate(s, s->host, length, 0, 1));
    if (!block)
        return 0;
    std::memcpy(block, bytes.data(), length);
    out->data = block;
    out->size = length;
    out->length = length;
    return length;
}

int32_t pssgfn(runtime_session *, char *destination, uint32_t capacity, const char *directory, const char *name,
               const char *extension)
{
    if (capacity)
        destination[0] = '\0';
    if (!name)
        return 1;
    const char *dot = std::strchr(name, '.');
    size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (base > 8)
        base = 8;
    const char *ext = extension ? extension : dot ? dot + 1 : "";
    size_t ext_length = std::strlen(ext);
    if (ext_length > 3)
        ext_length = 3;
    const char *dir = directory ? directory : "";
    size_t dir_length = std::strlen(dir);
    size_t total = dir_length + base + 1 + ext_length;
    if (total + 1 > capacity)
        return 1;
    std::memcpy(destination, dir, dir_length);
    std::memcpy(destination + dir_length, name, base);
    destination[dir_length + base] = '.';
    std::memcpy(destination + dir_length + base + 1, ext, ext_length);
    destination[total] = '\0';
    // Names are read with either separator and written with the one this system uses.
    for (char *c = destination; *c; ++c)
        if (*c == '\\')
            *c = '/';
    return 0;
}

FILE *dllfopen(const char *path, const char *mode) { return std::fopen(path, mode); }

FILE *pss_open_unit_file(runtime_session *s, const char *directory, const char *name, const char *extension,
                         int32_t write)
{
    char path[80];
    if (pssgfn(s, path, sizeof path, directory, name, extension) != 0)
        return nullptr;
    return dllfopen(path, write ? "w" : "r");
}
