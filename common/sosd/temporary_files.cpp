// Where temporary files go and how they are named, and the low-level open, close, delete
// and page transfer by descriptor on which the file views stand.
//   scaftmpdir, scafzname (scafzfill, scafzdigit)   temporary directory and unique names
//   scafzreserve, scafzunreserve                    names held for files not made yet
//   scafoopen, scafoclose, scafodelete              files by descriptor
//   scafbread, scafbwrite                           one 4096-byte page at page x 4096
#include "sosd/sca_fview.h"
#include "sosd/sca_env.h"
#include "sosd/sca_file.h"
#include "sosd/sca_leftovers.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t fail(ca_context *context, uint32_t code, const char *name = nullptr)
{
    if (name)
        caxer1push(context, code, name);
    else
        caxer0push(context, code);
    return code;
}

// A failure of the operating system on a named file: the file and the system's own text (a
// full disk says so), so that whoever reports it can say which file failed and why.
uint32_t fail_system(ca_context *context, uint32_t code, const char *name, int error)
{
    caxer2push(context, code, name ? name : "", std::strerror(error));
    return code;
}

char *copy_string(ca_context *context, const char *text)
{
    size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(context->allocate(context, n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// True when the last whole character of the text is a separator: the runtime finds where
// that character starts, so that a trail byte of a double-byte character never counts.
bool ends_in_separator(ca_context *context, const char *text, size_t length)
{
    const uint32_t after = esv_str_last_char(text, static_cast<uint32_t>(length), context->langp, &context->global);
    if (after == 0)
        return false;
    esv_iter last;
    esv_iter_open(text + after - 1, static_cast<uint32_t>(length - (after - 1)), &last, context->langp);
    for (const char *separator : {"\\", ":", "/"})
        if (esv_iter_match(&last, static_cast<uint32_t>(length - (after - 1)), separator, 1, &context->global) == 0 &&
            esv_iter_is(&last, static_cast<uint8_t>(separator[0]), &context->global))
            return true;
    return false;
}

// A temporary view makes its file at its first write, so until then the directory does not
// show that its name is taken; the process holds the name here instead. The pid in every
// name keeps other processes apart, as it always has.
std::mutex reserved_mutex;
std::set<std::string> &reserved_names()
{
    static std::set<std::string> names;
    return names;
}

// The name scafzname last found free on this thread, no entry of the name at all: the open
// of its view that follows at once need not look again. A file made under the name since is
// still refused when the view makes its file, which creates it only if it is new.
thread_local std::string found_free;

bool is_reserved(const char *name)
{
    std::lock_guard<std::mutex> lock(reserved_mutex);
    return reserved_names().count(name) != 0;
}

}  // namespace

int scafzfound(const char *name)
{
    if (!name || found_free.empty() || found_free != name)
        return 0;
    found_free.clear();
    return 1;
}

int scafzreserve(const char *name)
{
    std::lock_guard<std::mutex> lock(reserved_mutex);
    return name && reserved_names().insert(name).second;
}

void scafzunreserve(const char *name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> lock(reserved_mutex);
    reserved_names().erase(name);
}

uint32_t scaftmpdir(ca_context *context, char *buffer, uint32_t size)
{
    char *value = sca_gev(context, "TMP");
    if (!value)
        return SCAF_ERR_TMPDIR;
    size_t n = std::strlen(value);
    bool add = n > 0 && !ends_in_separator(context, value, n);
    size_t total = n + (add ? 1 : 0) + 1;
    if (total > size) {
        context->free(context, value);
        return SCAF_ERR_TMPDIR;
    }
    std::memcpy(buffer, value, n);
    if (add)
        buffer[n++] = '/';
    buffer[n] = '\0';
    context->free(context, value);
    return 0;
}

char scafzdigit(uint16_t value)
{
    return static_cast<char>('0' + (value > 9 ? 9 : value));
}

void scafzfill(char *destination, uint16_t divisor, uint16_t value)
{
    while (divisor != 0) {
        *destination++ = scafzdigit(static_cast<uint16_t>(value / divisor));
        value = static_cast<uint16_t>(value % divisor);
        divisor = static_cast<uint16_t>(divisor / 10);
    }
    *destination = '\0';
}

char *scafzname(ca_context *context, ca_page_pool *pool, const char *prefix)
{
    if (!pool || !prefix)
        return nullptr;
    size_t n = std::strlen(prefix);
    auto *name = static_cast<char *>(context->allocate(context, n + 9));
    if (!name)
        return nullptr;
    auto pid = static_cast<uint16_t>(scab_own_pid() & 0xffff);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::memcpy(name, prefix, n);
        scafzfill(name + n, 100, pool->name_counter);
        pool->name_counter = static_cast<uint16_t>((pool->name_counter + 1) % 1000);
        scafzfill(name + n + 3, 10000, pid);
        // No entry of the name (not even a link) is the usual answer and says no file as
        // well; anything there is asked whether it is a file, as the test of a name is.
        struct stat st;
        const bool nothing = lstat(name, &st) != 0 && errno == ENOENT;
        if ((nothing || !scabfexist(context, name)) && !is_reserved(name)) {
            if (nothing)
                found_free = name;
            else
                found_free.clear();
            return name;
        }
    }
    context->free(context, name);
    return nullptr;
}

ca_open_file *scafoopen(ca_context *context, const char *name, uint32_t mode)
{
    auto *file = static_cast<ca_open_file *>(context->allocate(context, sizeof(ca_open_file)));
    if (!file)
        return nullptr;
    file->descriptor = -1;
    if (!name) {
        fail(context, SCAF_ERR_NULL_NAME);
        context->free(context, file);
        return nullptr;
    }
    if (!*name) {
        fail(context, SCAF_ERR_EMPTY_NAME);
        context->free(context, file);
        return nullptr;
    }
    int flags = O_RDWR | O_CLOEXEC;
    if (mode & SCAF_MODE_TRUNCATE)
        flags |= O_CREAT | O_TRUNC;
    if (mode & SCAF_MODE_CREATE)
        flags |= O_CREAT;
    // A temporary file is new: its name was found free (scafzname), and a file or link that
    // took the name since, in a directory others may write to, is refused rather than
    // truncated or followed.
    if ((mode & SCAF_MODE_TEMPORARY) && (mode & SCAF_MODE_TRUNCATE))
        flags |= O_EXCL | O_NOFOLLOW;
    int fd = open(name, flags, 0600);
    // Denying other writers: an advisory lock, so a second writer of ours is refused.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        fd = -1;
        errno = EACCES;
    }
    if (fd < 0) {
        int e = errno;
        // A directory of the name is a wrong path, as when it is opened without the check.
        struct stat st;
        if (e == EEXIST && stat(name, &st) == 0 && S_ISDIR(st.st_mode))
            e = EISDIR;
        uint32_t code;
        if (e == EPERM || e == EACCES || e == EROFS) {
            if (access(name, F_OK) != 0)
                code = SCAF_ERR_REFUSED_MISSING;
            else if (access(name, W_OK) != 0)
                code = SCAF_ERR_READ_ONLY;
            else
                code = SCAF_ERR_REFUSED;
        } else if (e == ENOENT || e == ENOTDIR || e == EISDIR) {
            code = SCAF_ERR_PATH;
        } else if (e == ENFILE || e == EMFILE) {
            code = SCAF_ERR_TOO_MANY;
        } else {
            code = SCAF_ERR_OPEN;
        }
        fail_system(context, code, name, e);
        context->free(context, file);
        return nullptr;
    }
    if ((mode & SCAF_MODE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
        fail(context, SCAF_ERR_SEEK);
        close(fd);
        context->free(context, file);
        return nullptr;
    }
    file->name = copy_string(context, name);
    if (!file->name) {
        close(fd);
        context->free(context, file);
        return nullptr;
    }
    file->descriptor = fd;
    return file;
}

uint32_t scafoclose(ca_context *context, ca_open_file *file)
{
    if (!file)
        return fail(context, SCAF_ERR_CLOSE);
    if (file->descriptor != 1 && close(file->descriptor) != 0)
        fail(context, SCAF_ERR_CLOSE, file->name ? file->name : "");
    context->free(context, file->name);
    context->free(context, file);
    return 0;
}

uint32_t scafodelete(ca_context *, const char *name)
{
    if (!name || unlink(name) != 0)
        return SCAF_ERR_DELETE;
    return 0;
}

uint32_t scafbread(ca_context *context, ca_page_pool *, ca_open_file *file, uint32_t page,
                   unsigned char *buffer)
{
    if (!file || !buffer)
        return fail(context, SCAF_ERR_NULL);
    // A view holds at most 2^31 bytes: a page past that is a seek failure, never a wrap.
    uint64_t offset = uint64_t(page) * SCAF_PAGE_SIZE;
    if (offset > 0x7fffffffu)
        return fail(context, SCAF_ERR_SEEK, file->name);
    // Positioned transfers: one call per page instead of a seek and a transfer.
    size_t done = 0;
    while (done < SCAF_PAGE_SIZE) {
        ssize_t n = pread(file->descriptor, buffer + done, SCAF_PAGE_SIZE - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(context, SCAF_ERR_READ, file->name);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return 0;
}

uint32_t scafbwrite(ca_context *context, ca_page_pool *, ca_open_file *file, uint32_t page,
                    const unsigned char *buffer)
{
    if (!file || !buffer)
        return fail(context, SCAF_ERR_NULL);
    // A view holds at most 2^31 bytes: a page past that is a seek failure, never a wrap.
    uint64_t offset = uint64_t(page) * SCAF_PAGE_SIZE;
    if (offset > 0x7fffffffu)
        return fail(context, SCAF_ERR_SEEK, file->name);
    size_t done = 0;
    while (done < SCAF_PAGE_SIZE) {
        ssize_t n = pwrite(file->descriptor, buffer + done, SCAF_PAGE_SIZE - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 1)
            return fail_system(context, SCAF_ERR_WRITE, file->name, n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    return 0;
}
