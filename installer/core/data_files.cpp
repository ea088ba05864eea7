// The language data's file layer. Paths are built with the installer's "\" separators and
// opened with this system's "/"; every size and index read from a boot image is checked
// against the image before it is used.
#include "data_files.h"

#include "msb_format.h"
#include "paths.h"
#include "ulsmere.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ulsm {

namespace {

// Entry p of a boot image's directory starts at 44 + 38 * p, so entry 2 is at byte 120.
constexpr size_t kEntry = 38, kDirectory = 44;

// The copy comes from malloc because data_close releases the paths with free. Null means there was
// no memory.
char *copy_text(const std::string &text)
{
    char *p = static_cast<char *>(std::malloc(text.size() + 1));
    if (p)
        std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Open flags for the two modes, or -1 for any other text and for null. Writing opens for reading
// too and leaves out O_TRUNC, so old bytes past the last one written stay in the file.
int open_mode(const char *mode)
{
    if (mode && std::strcmp(mode, "rb") == 0)
        return O_RDONLY;
    if (mode && std::strcmp(mode, "wb") == 0)
        return O_RDWR | O_CREAT;
    return -1;
}

// Takes over the descriptor: it ends up in the record or, when memory runs out, closed here. A
// non-empty temporary path is what makes data_close replace the final file.
DataFile *make_record(int fd, const std::string &final_path, const std::string &temporary)
{
    auto *f = static_cast<DataFile *>(std::calloc(1, sizeof(DataFile)));
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    f->fd = fd;
    f->final_path = copy_text(final_path);
    f->temporary_path = temporary.empty() ? nullptr : copy_text(temporary);
    f->replace_on_close = !temporary.empty();
    // The record was zeroed by calloc, so a path that was not copied is null and free accepts it.
    if (!f->final_path || (f->replace_on_close && !f->temporary_path)) {
        ::close(fd);
        std::free(f->final_path);
        std::free(f->temporary_path);
        std::free(f);
        return nullptr;
    }
    return f;
}

}  // namespace

// Writes go straight into the named file even when it exists; only data_open_in uses a temporary
// one.
DataFile *data_open_path(const char *path, const char *mode)
{
    int flags = open_mode(mode);
    if (!path || flags < 0)
        return nullptr;
    int fd = ::open(local_path(path).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    return make_record(fd, path, "");
}

DataFile *data_open_in(const char *directory, const char *name, const char *extension, const char *mode)
{
    int flags = open_mode(mode);
    if (!name || !extension || flags < 0)
        return nullptr;
    // A null or empty directory adds no separator, which leaves the name relative to the current
    // directory.
    std::string dir = directory ? directory : "";
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    std::string final_path = dir + name + extension;
    struct stat st;
    bool exists = ::stat(local_path(final_path).c_str(), &st) == 0;
    // Reading, and writing a file that does not exist yet, work on the final path itself, as there
    // is no old content to keep until the close.
    if (flags == O_RDONLY || !exists) {
        int fd = ::open(local_path(final_path).c_str(), flags | O_CLOEXEC, 0644);
        return fd < 0 ? nullptr : make_record(fd, final_path, "");
    }
    // The ending ".tmp" takes the place of the extension: "name.nlb" is written as "name.tmp" in
    // the same directory, so that the rename on close stays within it.
    std::string temporary = dir + name + ".tmp";
    int fd = ::open(local_path(temporary).c_str(), flags | O_CLOEXEC, 0644);
    return fd < 0 ? nullptr : make_record(fd, final_path, temporary);
}

// The record is freed whatever the result, so the pointer is dead afterwards. Null counts as
// closed.
int data_close(DataFile *file)
{
    if (!file)
        return 0;
    int result = ::close(file->fd) == 0 ? 0 : -1;
    // If the close fails, the written data may be incomplete, so the old file is left in place and
    // the temporary one is not renamed.
    if (result == 0 && file->replace_on_close) {
        std::remove(local_path(file->final_path).c_str());
        result = std::rename(local_path(file->temporary_path).c_str(), local_path(file->final_path).c_str()) == 0
                     ? 0
                     : -1;
    }
    std::free(file->final_path);
    std::free(file->temporary_path);
    std::free(file);
    return result;
}

// Gives the number of whole items read, fewer than asked for at the end of the file. With 10 bytes
// left and items of 4 it returns 2, though the position has moved past all 10.
long data_read(void *buffer, size_t item_size, size_t count, DataFile *file)
{
    // Comes first, so an empty request succeeds even without a file and the division below cannot
    // be by zero.
    if (item_size == 0 || count == 0)
        return 0;
    if (!file || !buffer || count > SIZE_MAX / item_size)
        return -1;
    size_t want = item_size * count, done = 0;
    // A single read may give less than was asked for, so the loop goes on until the request is met
    // or the file ends. An interrupted read is simply repeated.
    while (done < want) {
        ssize_t n = ::read(file->fd, static_cast<char *>(buffer) + done, want - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return long(done / item_size);
}

// Unlike data_read it never gives a smaller count: either all items are written or the result is
// -1, perhaps with some bytes already in the file.
long data_write(const void *buffer, size_t item_size, size_t count, DataFile *file)
{
    if (item_size == 0 || count == 0)
        return 0;
    if (!file || !buffer || count > SIZE_MAX / item_size)
        return -1;
    size_t want = item_size * count, done = 0;
    while (done < want) {
        ssize_t n = ::write(file->fd, static_cast<const char *>(buffer) + done, want - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as an error too; going on would repeat the same write without
        // progress.
        if (n <= 0)
            return -1;
        done += size_t(n);
    }
    return long(done / item_size);
}

int data_seek(DataFile *file, int32_t distance, Origin origin)
{
    if (!file)
        return -1;
    int whence = origin == Origin::start ? SEEK_SET : origin == Origin::current ? SEEK_CUR : SEEK_END;
    return ::lseek(file->fd, distance, whence) < 0 ? -1 : 0;
}

uint16_t data_read_char(DataFile *file)
{
    unsigned char c;
    if (!file || ::read(file->fd, &c, 1) != 1)
        return 65535;
    if (c != '\r')
        return c;
    unsigned char next;
    ssize_t n = ::read(file->fd, &next, 1);
    // Only a line feed belongs to the carriage return. Another byte is put back by stepping one
    // back, so a return followed by "B" reads as a line feed and then "B". At the end of the file
    // there is nothing to put back.
    if (n == 1 && next != '\n')
        ::lseek(file->fd, -1, SEEK_CUR);
    return '\n';
}

int data_directory_from_variable(const char *variable, char *buffer, size_t size)
{
    if (!variable || !buffer || size == 0)
        return -1;
    int32_t n = slctbev(nullptr, variable, uint32_t(std::strlen(variable)), buffer, uint32_t(size), 0);
    if (n <= 0)
        return n;
    std::string dir(buffer, size_t(n));
    if (!ends_in_separator(dir))
        dir += '\\';
    // The separator may have made the text longer than the lookup allowed for, and the terminating
    // zero needs a byte as well. A value of 6 characters without a separator needs 8 bytes.
    if (dir.size() + 1 > size)
        return -1;
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return int(dir.size());
}

void data_object_name(unsigned kind, unsigned number, char *buffer)
{
    // The masks hold the digits to one and four, so the text is 7 characters and a zero, exactly
    // the 8 bytes given.
    std::snprintf(buffer, 8, "lx%.1x%.4x", kind & 0xF, number & 0xFFFF);
}

DataFile *data_open_file(const char *name, bool profile)
{
    char dir[257];
    int n = -1;
    if (profile) {
        n = data_directory_from_variable("ZQN_NLS_PROFILE32", dir, sizeof dir);
    } else {
        n = data_directory_from_variable("ZQN_NLS32", dir, sizeof dir);
        // KILVORAN is tried when the first variable gives no directory, not when the file is
        // missing from the directory it names. The profile variable has no fallback.
        if (n <= 0)
            n = data_directory_from_variable("KILVORAN", dir, sizeof dir);
    }
    if (n <= 0)
        return nullptr;
    return data_open_in(dir, name, ".nlb", "rb");
}

uint16_t data_object_size(const char *object_name, const unsigned char *boot, size_t boot_size)
{
    if (!object_name || !boot || std::strlen(object_name) < 3 || boot_size < kDirectory)
        return 0;
    char kind_digit = object_name[2];
    if (kind_digit < '0' || kind_digit > '4')
        return 0;
    unsigned kind = unsigned(kind_digit - '0');
    unsigned number = 0;
    // At most four digits are read, and the first character that is not hexadecimal ends the
    // number; the terminating zero does so for a short name.
    for (int i = 3; i < 7 && std::isxdigit(static_cast<unsigned char>(object_name[i])); ++i)
        number = number * 16 + unsigned(std::isdigit(static_cast<unsigned char>(object_name[i]))
                                            ? object_name[i] - '0'
                                            : (object_name[i] | 0x20) - 'a' + 10);
    // Neighbouring kinds share a bound: the end of one kind's entries is the start of the next.
    // The highest kind, 4, reads up to byte 29, inside the 44 bytes checked above.
    size_t from = msb::get16(boot + 18 + 2 * kind), to = msb::get16(boot + 20 + 2 * kind);
    // The bounds come from the image and may be too large, so each entry must also lie wholly
    // inside it. The first entry with the number wins.
    for (size_t p = from; p < to && kDirectory + (p + 1) * kEntry <= boot_size; ++p) {
        const unsigned char *e = boot + kDirectory + p * kEntry;
        if (msb::get16(e + 2) == number)
            return msb::get16(e + 4);
    }
    return 0;
}

// Uses only the size from the entry and reads from where the file stands, so the file should be at
// the start of the object. The caller gives the file up with this call.
bool data_read_object(const unsigned char *boot, size_t boot_size, unsigned index, void *buffer, size_t room,
                      DataFile *file)
{
    bool ok = boot && buffer && kDirectory + (size_t(index) + 1) * kEntry <= boot_size;
    if (ok) {
        size_t size = msb::get16(boot + kDirectory + size_t(index) * kEntry + 4);
        // The size is compared with the room before anything is read, and a file that ends early
        // makes the call fail.
        ok = size <= room && data_read(buffer, 1, size, file) == long(size);
    }
    data_close(file);
    return ok;
}

DataFile *data_open_calendar_file(const char *calendar, const char *mode, const char *extension)
{
    char value[255];
    int32_t n = slctbev(nullptr, "KILVORAN", 8, value, sizeof value, 0);
    if (n <= 0 || !calendar)
        return nullptr;
    std::string dir(value, size_t(n));
    if (!ends_in_separator(dir))
        dir += '\\';
    std::string name = std::string("lxecal") + calendar;
    if (dir.size() + name.size() >= 256)
        return nullptr;
    return data_open_in(dir.c_str(), name.c_str(), extension, mode);
}

}  // namespace ulsm
