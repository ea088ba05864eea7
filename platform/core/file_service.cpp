// The core library's file service over stdio: directory and file objects are their paths, a
// stream is a C library stream opened when it is attached to a file. Write errors are kept
// by the C library until the stream is flushed or closed, and come back from there.
#include "core.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Reads and writes files through two kinds of object: a path, which holds nothing open, and a
// stream. A path comes from an existing directory or from a plain name joined to one, and may be
// released once a stream is attached to it. A stream is created with an access code, attached
// once, used, and then closed, which also frees it.
struct core_file_object {
    std::string path;
};

struct core_file_stream {
    int access = 0;
    FILE *file = nullptr;
};

extern "C" {

core_file_object *core_file_directory(const char *path)
{
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    return new (std::nothrow) core_file_object{path};
}

// The name must be a single path component: "log.txt" is joined, while "a/b" and ".." give null.
// The file need not exist yet.
core_file_object *core_file_in(const core_file_object *directory, const char *name)
{
    if (!directory || !name || !*name || std::strpbrk(name, "/\\") || !std::strcmp(name, ".") ||
        !std::strcmp(name, ".."))
        return nullptr;
    std::string path = directory->path;
    if (path.back() != '/')
        path += '/';
    return new (std::nothrow) core_file_object{path + name};
}

void core_file_release(core_file_object *object) { delete object; }

core_file_stream *core_file_stream_open(int access)
{
    if (access != 1 && access != 6 && access != 16)
        return nullptr;
    core_file_stream *s = new (std::nothrow) core_file_stream;
    if (s)
        s->access = access;
    return s;
}

int core_file_stream_attach(core_file_stream *stream, const core_file_object *file)
{
    if (!stream || !file || stream->file)
        return EINVAL;
    // Access 6 empties an existing file, 16 appends to it. A failed open leaves the stream
    // unattached, so it can be tried again.
    const char *mode = stream->access == 1 ? "rb" : stream->access == 6 ? "wb" : "ab";
    stream->file = std::fopen(file->path.c_str(), mode);
    return stream->file ? 0 : (errno ? errno : EIO);
}

int core_file_stream_close(core_file_stream *stream)
{
    if (!stream)
        return EINVAL;
    int status = 0;
    if (stream->file) {
        // Read before fclose, after which the C stream is gone. An earlier error fails the close
        // even if fclose succeeds.
        const bool failed = std::ferror(stream->file) != 0;
        errno = 0;
        if (std::fclose(stream->file) != 0 || failed)
            status = errno ? errno : EIO;
    }
    delete stream;
    return status;
}

// Returns the bytes read with the newline, -1 at the end, -2 on failure. No terminator is written,
// though one byte is left for it: with size 4, "abcdef\n" arrives as "abc", "def", "\n".
long core_file_stream_read_line(core_file_stream *stream, char *buffer, size_t size)
{
    if (!stream || !stream->file || size < 2)
        return -2;
    size_t n = 0;
    while (n + 1 < size) {
        const int c = std::fgetc(stream->file);
        if (c == EOF)
            break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (n == 0)
        return std::ferror(stream->file) ? -2 : -1;
    return static_cast<long>(n);
}

size_t core_file_stream_write(core_file_stream *stream, const void *data, size_t length)
{
    if (!stream || !stream->file || stream->access == 1)
        return 0;
    return std::fwrite(data, 1, length, stream->file);
}

int core_file_stream_flush(core_file_stream *stream)
{
    if (!stream || !stream->file)
        return EINVAL;
    errno = 0;
    if (std::fflush(stream->file) != 0 || std::ferror(stream->file))
        return errno ? errno : EIO;
    return 0;
}

} // extern "C"
