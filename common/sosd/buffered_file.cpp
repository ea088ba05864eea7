// Buffered files: a handle on a named text file or a standard stream over the C library's
// stream, and the layer's file-name operations. Names are read character by character in
// the context's character set, so a trail byte never counts as a separator or a dot; both
// "/" and "\" separate directories, and names built here use "/".
//
// Handles on the standard streams read and write the process's own streams and are never
// closed; destroying such a handle only releases it.
#include "sosd/sca_file.h"
#include "liz.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The system's reason of the failure stays in errno for the caller to name. A failure that
// concerns a file carries its name, or a standard stream's (shown_name), so that the message a
// person reads says which.
uint32_t push(ca_context *context, uint32_t code, const char *name = nullptr)
{
    const int reason = errno;
    if (name)
        caxer1push(context, code, name);
    else
        caxer0push(context, code);
    const uint32_t pushed = caxercode(context);
    errno = reason;
    return pushed;
}

bool is_separator(uint32_t code)
{
    return code == '\\' || code == '/';
}

// Byte offsets and codes of the characters of a name; single-byte characters only carry
// their code, so that only they can be separators or dots.
struct name_char {
    uint32_t offset, width, code;
};

std::vector<name_char> characters_of(ca_context *context, const char *name)
{
    std::vector<name_char> out;
    lizg_state state;
    lizginit(context->langp, &context->global, &state, name, LIZ_WHOLE, LIZ_FORM_C, 0);
    for (;;) {
        uint32_t before = state.consumed, code = 0;
        if (lizggnc(context->langp, &context->global, &state, &code))
            break;
        uint32_t width = state.consumed - before;
        out.push_back({before, width, width == 1 ? code : 0});
    }
    return out;
}

uint32_t byte_length(ca_context *context, const char *text)
{
    uint32_t n = 0;
    lizmblen(context->langp, &context->global, text, LIZ_WHOLE, LIZ_FORM_C, &n);
    return n;
}

// Copies a built name out by the builders' protocol.
uint32_t deliver(ca_context *context, const std::string &result, char *output, uint32_t *length)
{
    if (result.size() > *length)
        return push(context, SCAB_ERR_NAME, result.c_str());
    std::memcpy(output, result.data(), result.size());
    if (result.size() < *length)
        output[result.size()] = '\0';
    *length = static_cast<uint32_t>(result.size());
    return 0;
}

const char *platform_mode(uint32_t mode)
{
    bool write = mode & SCAB_MODE_WRITE, create = mode & SCAB_MODE_CREATE,
         truncate = mode & SCAB_MODE_TRUNCATE;
    if (!write)
        return "r";
    if (!create)
        return truncate ? "w+" : "r+";
    return truncate ? "w+" : "a+";
}

FILE *standard_stream(uint32_t number)
{
    switch (number) {
    case 1: return stdin;
    case 2: return stdout;
    case 3: return stderr;
    default: return nullptr;
    }
}

bool same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The name a failure of the handle carries: the file's own, or the words a person knows a
// standard stream by, which has no name of its own.
const char *shown_name(const ca_buffered_file *file)
{
    static const char *const streams[] = {nullptr, "standard input", "standard output", "standard error"};
    return file->name ? file->name : file->stdnum < 4 ? streams[file->stdnum] : nullptr;
}

void release(ca_context *context, ca_buffered_file *file)
{
    if (file->name)
        context->free(context, file->name);
    context->free(context, file);
}

} // namespace

extern "C" {

ca_buffered_file *scabcreate(ca_context *context, const char *name, const scab_attributes *attributes)
{
    const scab_attributes defaults = {SCAB_KIND_OPEN | SCAB_KIND_POSITION,
                                      SCAB_MODE_CREATE | SCAB_MODE_WRITE, 0, 0};
    const scab_attributes *a = attributes ? attributes : &defaults;
    auto *file = static_cast<ca_buffered_file *>(context->allocate(context, sizeof(ca_buffered_file)));
    if (!file)
        return nullptr;
    std::memset(file, 0, sizeof *file);
    if (a->kind & SCAB_KIND_STANDARD) {
        file->stream = standard_stream(a->stream);
        file->stdnum = a->stream;
        return file;
    }
    if (!(a->kind & SCAB_KIND_OPEN) || !name) {
        push(context, SCAB_ERR_EOF);
        release(context, file);
        return nullptr;
    }
    file->mode = a->mode;
    if (!(a->mode & SCAB_MODE_CREATE) && !scabfexist(context, name)) {
        push(context, SCAB_ERR_MISSING);
        release(context, file);
        return nullptr;
    }
    if ((a->mode & SCAB_MODE_TRUNCATE) && !(a->mode & SCAB_MODE_WRITE)) {
        push(context, SCAB_ERR_TRUNCATE);
        release(context, file);
        return nullptr;
    }
    // A device or a pipe is opened for writing only: a reader of its own would keep a pipe's
    // writes waiting for room once its reader has gone.
    const char *platform = platform_mode(a->mode);
    struct stat st;
    if ((a->mode & SCAB_MODE_WRITE) && stat(name, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        platform = a->mode & SCAB_MODE_TRUNCATE ? "w" : "a";
    file->stream = std::fopen(name, platform);
    if (!file->stream) {
        release(context, file);
        return nullptr;
    }
    uint32_t n = byte_length(context, name);
    file->name = static_cast<char *>(context->allocate(context, n + 1));
    if (!file->name || ((a->kind & SCAB_KIND_POSITION) && scabposition(context, file, a->position))) {
        std::fclose(file->stream);
        release(context, file);
        return nullptr;
    }
    std::memcpy(file->name, name, n);
    file->name[n] = '\0';
    return file;
}

ca_buffered_file *scabfdopen(ca_context *context, int fd, const char *name)
{
    auto *file = static_cast<ca_buffered_file *>(context->allocate(context, sizeof(ca_buffered_file)));
    if (!file)
        return nullptr;
    std::memset(file, 0, sizeof *file);
    file->mode = SCAB_MODE_WRITE;
    const uint32_t n = byte_length(context, name);
    file->name = static_cast<char *>(context->allocate(context, n + 1));
    if (file->name) {
        std::memcpy(file->name, name, n);
        file->name[n] = '\0';
        file->stream = fdopen(fd, "w");
    }
    if (!file->stream) {
        release(context, file);
        return nullptr;
    }
    return file;
}

ca_buffered_file *scabopen(ca_context *context, const char *name, const char *mode)
{
    static const struct {
        const char *text;
        uint32_t mode;
        int32_t position;
    } table[] = {{"r", 0, 0}, {"w", 7, 0}, {"a", 6, -1}, {"r+", 4, 0}, {"w+", 7, 0}, {"a+", 6, -1}};
    for (const auto &row : table)
        if (mode && std::strcmp(mode, row.text) == 0) {
            scab_attributes a = {SCAB_KIND_OPEN | SCAB_KIND_POSITION, row.mode, row.position, 0};
            ca_buffered_file *file = scabcreate(context, name, &a);
            if (!file)
                push(context, SCAB_ERR_OPEN);
            return file;
        }
    push(context, SCAB_ERR_OPEN);
    return nullptr;
}

uint32_t scabdestroy(ca_context *context, ca_buffered_file *file)
{
    if (!file)
        return 0;
    // The record goes whether the close succeeds or not; the system's reason of a failed one
    // stays in errno for the caller to name.
    bool failed = false;
    int reason = 0;
    if (!file->stdnum && file->stream) {
        failed = std::fclose(file->stream) != 0;
        reason = errno;
    }
    if (!file->stdnum && (file->mode & SCAB_MODE_DELETE) && file->name)
        std::remove(file->name);
    release(context, file);
    if (!failed)
        return 0;
    errno = reason;
    return push(context, SCAB_ERR_CLOSE);
}

uint32_t scabclose(ca_context *context, ca_buffered_file *file)
{
    return scabdestroy(context, file);
}

uint32_t scabposition(ca_context *context, ca_buffered_file *file, int32_t position)
{
    if (!file->stream)
        return 0;
    // A pipe or a terminal has no position: it is written where it stands.
    if (std::fseek(file->stream, 0, position == -1 ? SEEK_END : SEEK_SET) != 0 && !(position <= 0 && errno == ESPIPE))
        return push(context, SCAB_ERR_POSITION);
    for (int32_t i = 0; i < position; ++i) {
        unsigned char byte;
        size_t got = 0;
        uint32_t status = scabread(context, file, &byte, 1, 1, &got);
        if (status == SCAB_ERR_EOF || (status == 0 && got == 0))
            break;
        if (status)
            return push(context, SCAB_ERR_POSITION);
    }
    return 0;
}

uint32_t scabcget(ca_context *context, ca_buffered_file *file, unsigned char *byte)
{
    if (!byte)
        return push(context, SCAB_ERR_CGET);
    if (!file->stream)
        return SCAB_ERR_EOF;
    if (std::feof(file->stream))
        return SCAB_ERR_EOF;
    int c = std::fgetc(file->stream);
    if (c == EOF)
        return std::ferror(file->stream) ? push(context, SCAB_ERR_CGET, shown_name(file)) : SCAB_ERR_EOF;
    *byte = static_cast<unsigned char>(c);
    return 0;
}

uint32_t scabcput(ca_context *context, ca_buffered_file *file, int byte)
{
    if (!file->stream)
        return 0;
    std::fputc(byte, file->stream);
    return std::ferror(file->stream) ? push(context, SCAB_ERR_CPUT, shown_name(file)) : 0;
}

uint32_t scabread(ca_context *context, ca_buffered_file *file, void *buffer, size_t count,
                  size_t size, size_t *read)
{
    if (!file->stream || std::feof(file->stream))
        return SCAB_ERR_EOF;
    size_t n = std::fread(buffer, size, count, file->stream);
    if (std::ferror(file->stream))
        return push(context, SCAB_ERR_READ, shown_name(file));
    if (read)
        *read = n;
    return 0;
}

uint32_t scabwrite(ca_context *context, ca_buffered_file *file, const void *buffer, size_t count,
                   size_t size, size_t *written)
{
    if (!file->stream)
        return 0;
    size_t n = std::fwrite(buffer, size, count, file->stream);
    if (written)
        *written = n;
    return std::ferror(file->stream) ? push(context, SCAB_ERR_WRITE, shown_name(file)) : 0;
}

uint32_t scabsget(ca_context *context, ca_buffered_file *file, char *buffer, int size)
{
    if (!file->stream || std::feof(file->stream))
        return SCAB_ERR_EOF;
    if (!std::fgets(buffer, size, file->stream))
        return std::ferror(file->stream) ? push(context, SCAB_ERR_SGET, shown_name(file)) : SCAB_ERR_EOF;
    return 0;
}

uint32_t scabsput(ca_context *context, ca_buffered_file *file, const char *text)
{
    if (!file || !file->stream)
        return 0;
    std::fputs(text, file->stream);
    return std::ferror(file->stream) ? push(context, SCAB_ERR_SPUT, shown_name(file)) : 0;
}

void scabflush(ca_context *, ca_buffered_file *file)
{
    if (file && file->stream)
        std::fflush(file->stream);
}

uint32_t scabfsize(ca_context *context, ca_buffered_file *file, uint32_t *size)
{
    struct stat st;
    if (!file->stream || fstat(fileno(file->stream), &st) != 0)
        return push(context, SCAB_ERR_SIZE);
    *size = static_cast<uint32_t>(st.st_size);
    return 0;
}

int scabfexist(ca_context *context, const char *name)
{
    struct stat st;
    if (!name || stat(name, &st) != 0) {
        if (name && errno != ENOENT && errno != ENOTDIR)
            push(context, SCAB_ERR_STAT);
        return 0;
    }
    return S_ISREG(st.st_mode) ? 1 : 0;
}

int scabdspecified(ca_context *context, const char *name)
{
    for (const name_char &c : characters_of(context, name))
        if (is_separator(c.code))
            return 1;
    return 0;
}

int scabtspecified(ca_context *context, const char *name)
{
    auto chars = characters_of(context, name);
    for (size_t i = chars.size(); i-- > 0;) {
        if (is_separator(chars[i].code))
            return 0;
        if (chars[i].code == '.')
            return 1;
    }
    return 0;
}

int scabstspecified(ca_context *context, const char *name, const char *extension)
{
    auto chars = characters_of(context, name);
    auto ext = characters_of(context, extension);
    size_t l = chars.size(), e = ext.size();
    if (e + 1 > l || chars[l - e - 1].code != '.')
        return 0;
    if (e == 0)
        return 1;
    return std::strcmp(name + chars[l - e].offset, extension) == 0;
}

uint32_t scabatype(ca_context *context, const char *name, const char *extension, char *output,
                   uint32_t *length)
{
    std::string result(name, byte_length(context, name));
    result += '.';
    result.append(extension, byte_length(context, extension));
    return deliver(context, result, output, length);
}

uint32_t scabadir(ca_context *context, const char *name, const char *directory, char *output,
                  uint32_t *length)
{
    std::string result(directory, byte_length(context, directory));
    auto chars = characters_of(context, directory);
    if (!chars.empty() && !is_separator(chars.back().code))
        result += '/';
    result.append(name, byte_length(context, name));
    return deliver(context, result, output, length);
}

uint32_t scabgetmode(ca_context *context, const char *name, uint32_t *permissions)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return push(context, SCAB_ERR_STAT);
    *permissions = st.st_mode & 07777;
    return 0;
}

uint32_t scabsetmode(ca_context *context, const char *name, uint32_t permissions)
{
    if (chmod(name, permissions) != 0)
        return push(context, SCAB_ERR_SETMODE);
    return 0;
}

uint32_t scabcopy(ca_context *context, const char *source, const char *destination)
{
    uint32_t permissions = 0;
    uint32_t status = scabgetmode(context, source, &permissions);
    if (status)
        return status;
    // Opening the destination for writing would empty a source that is the same file.
    if (same_file(source, destination))
        return 0;
    ca_buffered_file in = {std::fopen(source, "rb"), nullptr, 0, 0};
    if (!in.stream)
        return push(context, SCAB_ERR_OPEN);
    ca_buffered_file out = {std::fopen(destination, "wb"), nullptr, 0, 0};
    if (!out.stream) {
        std::fclose(in.stream);
        return push(context, SCAB_ERR_OPEN);
    }
    std::vector<unsigned char> block(8192);
    for (;;) {
        size_t got = 0, put = 0;
        status = scabread(context, &in, block.data(), block.size(), 1, &got);
        if (status == SCAB_ERR_EOF) {
            status = 0;
            break;
        }
        if (status)
            break;
        if (got == 0)
            continue;
        status = scabwrite(context, &out, block.data(), got, 1, &put);
        if (!status && put != got)
            status = push(context, SCAB_ERR_COPY);
        if (status)
            break;
    }
    std::fclose(in.stream);
    if (std::fclose(out.stream) != 0 && !status)
        status = push(context, SCAB_ERR_CLOSE);
    if (!status)
        status = scabsetmode(context, destination, permissions);
    return status;
}

uint32_t scabrename(ca_context *context, const char *old_name, const char *new_name)
{
    // Removing the new name first would delete the only copy of a file renamed onto itself.
    if (same_file(old_name, new_name))
        return 0;
    uint32_t status = scabremove(context, new_name);
    if (!status)
        status = scabcopy(context, old_name, new_name);
    if (!status)
        status = scabremove(context, old_name);
    if (status) {
        caxerpop(context);
        return push(context, SCAB_ERR_RENAME);
    }
    return 0;
}

uint32_t scabremove(ca_context *context, const char *name)
{
    if (!scabfexist(context, name))
        return 0;
    if (std::remove(name) != 0)
        return push(context, SCAB_ERR_REMOVE);
    return 0;
}

// The name is reserved by creating the file at once, so that no other process can take it
// between the naming and the caller's open.
const char *scabtmpdir(void)
{
    for (const char *variable : {"TARVEX25_TMP", "TMPDIR"})
        if (const char *dir = std::getenv(variable); dir && *dir)
            return dir;
    return P_tmpdir;
}

uint32_t scabtmpnam(ca_context *context, char *buffer)
{
    std::string pattern = std::string(scabtmpdir()) + "/scabXXXXXX";
    if (pattern.size() + 1 > SCAB_TMPNAM_SIZE)
        return push(context, SCAB_ERR_TMPNAM);
    std::memcpy(buffer, pattern.c_str(), pattern.size() + 1);
    int fd = mkstemp(buffer);
    if (fd < 0)
        return push(context, SCAB_ERR_TMPNAM);
    close(fd);
    return 0;
}
}
