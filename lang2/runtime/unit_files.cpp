// Flat unit files: a unit's parts as part records in a file outside the database, named from
// the unit's name in the 8.3 form. A file comes from outside, so the reader sizes nothing from
// its words before checking them against what is left of the file, and refuses a record of a
// kind it does not know.
#include "sql_texts.h"
#include "internal_errors.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t element_size(uint32_t kind) { return kind == 8 || kind == 24 ? 1 : kind == 25 ? 2 : kind == 29 ? 4 : 0; }

void put_word(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_word(const uint8_t *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Bytes left from the file's position to its end.
long left_in(FILE *file)
{
    struct stat st;
    const long at = std::ftell(file);
    if (at < 0 || fstat(fileno(file), &st) != 0 || st.st_size < at)
        return -1;
    return static_cast<long>(st.st_size - at);
}

kg_heap *work_heap(psi_engine_context *ectx) { return ectx->call_heap ? ectx->call_heap : ectx->session_heap; }

// The name record at the start of a file: the unit's name, or false for a file without one.
bool name_of(FILE *file, std::string &name)
{
    uint8_t head[8];
    if (std::fread(head, 1, 8, file) != 8 || get_word(head + 4) != 8)
        return false;
    const uint32_t n = get_word(head);
    if (n > 4096 || static_cast<long>(n) > left_in(file))
        return false;
    name.resize(n);
    return std::fread(name.data(), 1, n, file) == n;
}

} // namespace

extern "C" {

int32_t pssgfn(psi_engine_context *, char *destination, uint32_t size, const char *directory, const char *name,
               const char *extension)
{
    if (size)
        std::memset(destination, 0, size);
    const char *dir = directory ? directory : std::getenv("EXD");
    if (!dir)
        dir = "";
    if (!name)
        name = "DECLARE ";
    const char *dot = std::strchr(name, '.');
    size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    const char *ext = extension ? extension : dot ? dot + 1 : "";
    size_t ext_length = std::strlen(ext);
    base = base > 8 ? 8 : base;
    ext_length = ext_length > 3 ? 3 : ext_length;
    const size_t dir_length = std::strlen(dir);
    const size_t total = dir_length + base + 1 + ext_length;
    if (total + 1 > size)
        return 1;
    std::memcpy(destination, dir, dir_length);
    std::memcpy(destination + dir_length, name, base);
    destination[dir_length + base] = '.';
    std::memcpy(destination + dir_length + base + 1, ext, ext_length);
    // Names are read with either separator and written with the one this system uses.
    for (char *c = destination; *c; ++c)
        if (*c == '\\')
            *c = '/';
    return 0;
}

FILE *pssouf(psi_engine_context *ectx, const char *directory, const char *name, const char *extension, int write)
{
    char path[1000];
    if (pssgfn(ectx, path, sizeof path, directory, name, extension) != 0)
        return nullptr;
    const std::string own = name ? name : "DECLARE ";
    if (FILE *existing = std::fopen(path, "rb")) {
        std::string there;
        const bool named = name_of(existing, there);
        if (!write) {
            if (named && there == own)
                return existing;
            std::fclose(existing);
            return nullptr;
        }
        std::fclose(existing);
        // Another unit's file is never written over; a file of no unit's is.
        if (named && there != own)
            return nullptr;
    } else if (!write) {
        return nullptr;
    }
    FILE *file = std::fopen(path, "wb");
    if (file && pssupw(file, static_cast<uint32_t>(own.size()), own.data(), 8) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

int32_t pssupw(FILE *file, uint32_t count, const void *elements, uint32_t kind)
{
    uint8_t head[8];
    put_word(head, count);
    put_word(head + 4, kind);
    if (std::fwrite(head, 1, 8, file) != 8)
        return 1;
    const uint32_t size = element_size(kind);
    if (size == 0)
        return count ? 1 : 0;
    const uint8_t *p = static_cast<const uint8_t *>(elements);
    uint8_t out[4096];
    size_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        if (size == 1) {
            v = p[i];
        } else if (size == 2) {
            uint16_t h;
            std::memcpy(&h, p + 2 * static_cast<size_t>(i), 2);
            v = h;
        } else {
            std::memcpy(&v, p + 4 * static_cast<size_t>(i), 4);
        }
        for (uint32_t b = 0; b < size; ++b)
            out[used++] = static_cast<uint8_t>(v >> (8 * b));
        if (used + 4 > sizeof out || i + 1 == count) {
            if (std::fwrite(out, 1, used, file) != used)
                return 1;
            used = 0;
        }
    }
    return 0;
}

uint32_t pssupr(psi_engine_context *ectx, FILE *file, void **block)
{
    *block = nullptr;
    uint8_t head[8];
    if (std::fread(head, 1, 8, file) != 8)
        pppjmp(ectx, INTERNAL_FILE_HEADER, 0, 0);
    const uint32_t count = get_word(head), size = element_size(get_word(head + 4));
    const long left = left_in(file);
    if (size == 0 || left < 0 || uint64_t{count} * size > static_cast<uint64_t>(left))
        pppjmp(ectx, INTERNAL_FILE_TRUNCATED, 0, 0);
    const uint32_t bytes = count * size;
    auto *p = static_cast<uint8_t *>(kghalf(ectx->kctx, work_heap(ectx), bytes ? bytes : 1, 1, nullptr,
                                            "PSSIMB: bam buffer"));
    if (bytes && std::fread(p, 1, bytes, file) != bytes) {
        kghfrf(ectx->kctx, work_heap(ectx), p, "PSSIMB: bam buffer");
        pppjmp(ectx, INTERNAL_FILE_TRUNCATED, 0, 0);
    }
    // Elements are kept in memory in this machine's order.
    for (uint32_t i = 0; size > 1 && i < count; ++i) {
        uint8_t *e = p + static_cast<size_t>(i) * size;
        if (size == 2) {
            const uint16_t v = static_cast<uint16_t>(e[0] | e[1] << 8);
            std::memcpy(e, &v, 2);
        } else {
            const uint32_t v = get_word(e);
            std::memcpy(e, &v, 4);
        }
    }
    *block = p;
    return count;
}

int32_t pss_write_unit_file(psi_engine_context *ectx, const char *directory, pl_library_unit *unit,
                            uint8_t file_type, uint32_t set_flags)
{
    bam_buffer image;
    bamini(ectx, LIS_CALL_HEAP, &image);
    pkwbf(ectx, &image, unit, set_flags);
    const uint32_t length = static_cast<uint32_t>(image.cursor - image.start);
    int32_t r = 1;
    if (FILE *file = pssouf(ectx, directory, unit->name, file_type == 11 ? "exb" : "exs", 1)) {
        // Records of 64 KB keep each block the reader takes from the call heap small.
        r = 0;
        for (uint32_t at = 0; r == 0 && at < length; at += 0x10000)
            r = pssupw(file, length - at < 0x10000 ? length - at : 0x10000, image.start + at, 8);
        if (std::fclose(file) != 0)
            r = 1;
    }
    kghfrf(ectx->kctx, ectx->call_heap, image.start, "BAMIMA: bamini");
    return r;
}

} // extern "C"
