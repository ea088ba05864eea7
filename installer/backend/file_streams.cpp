// File streams: a C file with the four parts of its path, read whole into memory when it is
// small enough, so that byte reads and push-backs cost nothing. The standard input and output
// stand in for an empty path. Reading folds a carriage return before a line feed away, as the
// installer's text files come from systems that end lines with both.
#include "hollvard.h"
#include "hollvard_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Files of this size and more are read straight from the file.
constexpr uint32_t kLargestBuffered = 65534;

// Takes a half-built record as well as a whole one, since calloc leaves unset fields null. An open
// file is not closed here: whoever frees a record must deal with its file first, as yvflcl does.
void free_record(yvflstream *s)
{
    if (!s)
        return;
    yvsdfm(s->buffer);
    yvsdfm(s->drive);
    yvsdfm(s->directory);
    yvsdfm(s->name);
    yvsdfm(s->extension);
    yvsdfm(s->full_path);
    std::free(s);
}

int32_t make_record(yvflstream **out, const char *drive, const char *directory, const char *name,
                    const char *extension)
{
    *out = nullptr;
    // The zeroed record is unbuffered, has no file and is not marked for removal until its opener
    // says otherwise.
    auto *s = static_cast<yvflstream *>(std::calloc(1, sizeof(yvflstream)));
    if (!s)
        return YVSD_NO_MEMORY;
    s->drive = yvtxds(drive);
    s->directory = yvtxds(directory);
    s->name = yvtxds(name);
    s->extension = yvtxds(extension);
    // Four bytes beyond the parts leave space for the terminator and what yvsdcm puts between
    // them: parts of 2, 5, 4 and 3 characters ask for 18 bytes.
    uint32_t room = 4u + yvtxln(drive) + yvtxln(directory) + yvtxln(name) + yvtxln(extension);
    s->full_path = static_cast<char *>(yvsdgm(room));
    if (!s->drive || !s->directory || !s->name || !s->extension || !s->full_path) {
        free_record(s);
        return YVSD_NO_MEMORY;
    }
    yvsdcm(s->full_path, s->drive, s->directory, s->name, s->extension);
    *out = s;
    return YVSD_OK;
}

// These two belong to the whole process, so closing a stream must leave them open.
bool standard(const yvflstream *s)
{
    return s->file == stdin || s->file == stdout;
}

int32_t open_for(yvflstream **stream, const char *drive, const char *directory, const char *name,
                 const char *extension, const char *mode)
{
    yvflstream *s = nullptr;
    int32_t status = make_record(&s, drive, directory, name, extension);
    if (status != YVSD_OK) {
        *stream = nullptr;
        return status;
    }
    s->write = 1;
    s->file = *s->full_path ? std::fopen(hollvard_local(s->full_path).c_str(), mode) : stdout;
    if (!s->file) {
        free_record(s);
        *stream = nullptr;
        return YVSD_FAILED;
    }
    *stream = s;
    return YVSD_OK;
}

// The next byte of the stream, EOF at the end or on an error.
int next_byte(yvflstream *s)
{
    // The buffer holds unsigned bytes, so a byte of 255 stays apart from EOF; its line ends were
    // folded when yvflor loaded it.
    if (s->buffered)
        return s->position < s->end ? *s->position++ : EOF;
    if (!s->file)
        return EOF;
    int c = std::getc(s->file);
    if (c == '\r') {
        int after = std::getc(s->file);
        if (after == '\n')
            return '\n';
        // A carriage return on its own is kept and the byte after it goes back: of CR CR LF the
        // first call returns CR, and the second reads CR LF and returns one line feed.
        if (after != EOF)
            std::ungetc(after, s->file);
    }
    return c;
}

int32_t at_end_status(const yvflstream *s)
{
    return (!s->buffered && s->file && std::ferror(s->file)) ? YVSD_FAILED : YVSD_END;
}

int32_t put(yvflstream *s, const char *bytes, size_t count)
{
    if (!s || !s->file || s->buffered)
        return YVSD_FAILED;
    // A count of 0 succeeds, so an empty text is no error.
    return std::fwrite(bytes, 1, count, s->file) == count ? YVSD_OK : YVSD_FAILED;
}

}  // namespace

extern "C" {

int32_t yvflor(yvflstream **stream, const char *drive, const char *directory, const char *name,
               const char *extension, int32_t buffered)
{
    yvflstream *s = nullptr;
    *stream = nullptr;
    int32_t status = make_record(&s, drive, directory, name, extension);
    if (status != YVSD_OK)
        return status;
    uint32_t size = 0;
    if (buffered) {
        status = yvsdfz(s->full_path, &size);
        if (status != YVSD_OK) {
            free_record(s);
            return status;
        }
        // A file of 65,533 bytes is loaded and one of 65,534 is read directly; an empty one counts
        // as buffered but has no buffer, so the first read meets the end.
        s->buffered = size < kLargestBuffered;
        if (s->buffered && size) {
            s->buffer = static_cast<unsigned char *>(yvsdgm(size));
            if (!s->buffer) {
                free_record(s);
                return YVSD_NO_MEMORY;
            }
        }
    }
    s->file = *s->full_path ? std::fopen(hollvard_local(s->full_path).c_str(), "r") : stdin;
    if (!s->file) {
        free_record(s);
        return YVSD_FAILED;
    }
    if (s->buffered) {
        size_t got = s->buffer ? std::fread(s->buffer, 1, size, s->file) : 0;
        if (!standard(s))
            std::fclose(s->file);
        // The content is in memory now; the null keeps yvflcl from closing the file a second time.
        s->file = nullptr;
        size_t kept = 0;
        // Folds in place: kept never passes i, so no unread byte is overwritten. The four bytes a
        // CR LF b become three, and a CR that is the last byte read stays.
        for (size_t i = 0; i < got; ++i) {
            if (s->buffer[i] == '\r' && i + 1 < got && s->buffer[i + 1] == '\n')
                continue;
            s->buffer[kept++] = s->buffer[i];
        }
        s->position = s->buffer;
        s->end = s->buffer + kept;
    }
    s->write = 0;
    *stream = s;
    return YVSD_OK;
}

int32_t yvflow(yvflstream **stream, const char *drive, const char *directory, const char *name,
               const char *extension)
{
    return open_for(stream, drive, directory, name, extension, "w");
}

// Creates the file if need be; in this mode each write goes to the end, wherever reading stands.
int32_t yvfloa(yvflstream **stream, const char *drive, const char *directory, const char *name,
               const char *extension)
{
    return open_for(stream, drive, directory, name, extension, "a+");
}

// Returns a stream standing just after the '=' of the first line whose key matches, blanks before
// the value included. The caller's key is passed through yvtxrw in place, as each line's is, so
// that both are compared in the same form.
yvflstream *yvflrf(char *key, const char *key_file)
{
    yvtxrw(key);
    std::FILE *file = std::fopen(hollvard_local(key_file).c_str(), "r");
    if (!file)
        return nullptr;
    char *line = nullptr;
    size_t room = 0;
    long start = std::ftell(file);
    long value_at = -1;
    for (ssize_t got; (got = getline(&line, &room, file)) >= 0; start = std::ftell(file)) {
        char *equals = static_cast<char *>(std::memchr(line, '=', size_t(got)));
        if (!equals)
            continue;
        *equals = '\0';
        // A zero byte before the '=' would end the text early and let its first part match as a
        // key.
        if (std::memchr(line, '\0', size_t(equals - line)))
            continue;
        yvtxrw(line);
        if (!yvtxsm(line, key, 65535))
            continue;
        // Only the first matching line counts, and only when it holds a value.
        for (const char *p = equals + 1; p < line + got && *p != '\n' && *p != '\r'; ++p) {
            if (*p != ' ' && *p != '\t') {
                // For a line at offset 10 that reads NAME=x the '=' is at index 4, so the value
                // begins at 10 + 5 = 15.
                value_at = start + long(equals + 1 - line);
                break;
            }
        }
        break;
    }
    std::free(line);
    yvflstream *s = nullptr;
    if (value_at >= 0 && std::fseek(file, value_at, SEEK_SET) == 0) {
        char drive[260], directory[260], name[260], extension[260], path[260];
        yvtxcp(path, key_file, 259);
        yvtxmp(path, '/', '\\', 65535);
        yvsdup(path, drive, directory, name, extension);
        if (make_record(&s, drive, directory, name, extension) == YVSD_OK) {
            // The stream takes over the open file and its position; yvflcl closes it.
            s->file = file;
            return s;
        }
    }
    std::fclose(file);
    return nullptr;
}

int32_t yvflcl(yvflstream *stream)
{
    if (!stream)
        return YVSD_OK;
    if (stream->file && !standard(stream))
        std::fclose(stream->file);
    if (stream->remove_on_close && *stream->full_path)
        yvsdrm(stream->full_path);
    // Freed last, because the removal above still needs the path.
    free_record(stream);
    return YVSD_OK;
}

int32_t yvflfl(yvflstream *stream)
{
    if (!stream)
        return YVSD_FAILED;
    if (!stream->file)
        return YVSD_OK;
    return std::fflush(stream->file) == 0 ? YVSD_OK : YVSD_FAILED;
}

int32_t yvflgc(yvflstream *stream, char *byte)
{
    if (!stream)
        return YVSD_FAILED;
    // Without a place for the byte nothing is read, and the stream does not move.
    if (!byte)
        return YVSD_OK;
    int c = next_byte(stream);
    if (c == EOF)
        return at_end_status(stream);
    *byte = char(c);
    return YVSD_OK;
}

int32_t yvfluc(yvflstream *stream, char byte)
{
    if (!stream)
        return YVSD_FAILED;
    // A buffered stream can go back as far as its first byte, and the byte given replaces the one
    // in memory; on a file the C library guarantees one push-back only.
    if (stream->buffered) {
        if (!stream->buffer || stream->position == stream->buffer)
            return YVSD_FAILED;
        *--stream->position = static_cast<unsigned char>(byte);
        return YVSD_OK;
    }
    if (!stream->file)
        return YVSD_FAILED;
    return std::ungetc(static_cast<unsigned char>(byte), stream->file) == EOF ? YVSD_FAILED : YVSD_OK;
}

// The line feed is stored with the line and needs room: with a size of 4, "ab" and its line feed
// fit, while of "abc" the three letters are stored and the next call goes on from the line feed.
int32_t yvflgl(yvflstream *stream, char *buffer, uint16_t size)
{
    if (!stream)
        return YVSD_FAILED;
    if (size == 0)
        return YVSD_LINE_TOO_LONG;
    // The line is always terminated, also when it did not fit.
    for (uint16_t stored = 0; stored + 1 < size;) {
        int c = next_byte(stream);
        // A last line without a line feed comes back in the buffer together with the end status.
        if (c == EOF) {
            buffer[stored] = '\0';
            return at_end_status(stream);
        }
        buffer[stored++] = char(c);
        if (c == '\n') {
            buffer[stored] = '\0';
            return YVSD_OK;
        }
    }
    buffer[size - 1] = '\0';
    return YVSD_LINE_TOO_LONG;
}

int32_t yvflpc(yvflstream *stream, char byte)
{
    return put(stream, &byte, 1);
}

int32_t yvflpn(yvflstream *stream)
{
    return put(stream, "\n", 1);
}

int32_t yvflpw(yvflstream *stream)
{
    return put(stream, " ", 1);
}

int32_t yvflpt(yvflstream *stream, const char *text)
{
    if (!stream)
        return YVSD_FAILED;
    return text ? put(stream, text, std::strlen(text)) : YVSD_OK;
}

// Pads on the right with blanks and never cuts: five characters in a width of 8 get three blanks,
// in a width of 3 none.
int32_t yvflwt(yvflstream *stream, const char *text, uint16_t width)
{
    int32_t status = yvflpt(stream, text);
    for (uint16_t written = yvtxln(text); status == YVSD_OK && written < width; ++written)
        status = yvflpw(stream);
    return status;
}

int32_t yvflp2(yvflstream *stream, uint32_t value)
{
    char digits[12];
    // Only the low 16 bits are printed: 65,537 comes out as 1.
    uint16_t n = yvubu4(value & 0xFFFFu, digits, 0, nullptr, nullptr);
    return put(stream, digits, n);
}

int32_t yvflp4(yvflstream *stream, uint32_t value)
{
    char digits[12];
    uint16_t n = yvubu4(value, digits, 0, nullptr, nullptr);
    return put(stream, digits, n);
}

int32_t yvflpe(yvflstream *stream, int32_t value)
{
    char digits[12];
    uint16_t n = yvubue(value, digits);
    return put(stream, digits, n);
}

// The text returned here and by the four functions below is the stream's own: the caller must not
// free it, and it is gone once yvflcl has run.
const char *yvflgb(const yvflstream *stream)
{
    return stream ? stream->drive : nullptr;
}

const char *yvflgo(const yvflstream *stream)
{
    return stream ? stream->directory : nullptr;
}

const char *yvflgn(const yvflstream *stream)
{
    return stream ? stream->name : nullptr;
}

const char *yvflge(const yvflstream *stream)
{
    return stream ? stream->extension : nullptr;
}

const char *yvflgf(const yvflstream *stream)
{
    return stream ? stream->full_path : nullptr;
}

}  // extern "C"
