// Copies from distribution media: plain copies in chunks, the expansion of compressed files
// and the replacement of %name% tokens, the move, and the mangled names of compressed files.
// A copy writes a temporary file beside its target and renames it over the target only once
// the whole copy has succeeded, so a failure or a cancel leaves the old target as it was.
#include "hollvard.h"
#include "hollvard_internal.h"
#include "lzw_expand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kChunk = 49152;
constexpr size_t kSmallestChunk = 384;
constexpr size_t kTokenLimit = 1024;

// A buffer of the chunk size, halved while it cannot be had.
std::vector<unsigned char> *chunk_buffer(std::vector<unsigned char> &buffer)
{
    for (size_t size = kChunk; size >= kSmallestChunk; size /= 2) {
        try {
            buffer.resize(size);
            return &buffer;
        } catch (const std::bad_alloc &) {
        }
    }
    return nullptr;
}

uint32_t cluster_of(const std::string &file)
{
    std::string dir = file.substr(0, file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/'));
    struct statvfs vfs {};
    if (statvfs(dir.empty() ? "." : dir.c_str(), &vfs) != 0 || vfs.f_frsize == 0)
        return 1;
    return uint32_t(vfs.f_frsize);
}

uint32_t rounded_up(uint64_t size, uint32_t cluster)
{
    uint64_t whole = (size + cluster - 1) / cluster * cluster;
    return whole > UINT32_MAX ? UINT32_MAX : uint32_t(whole);
}

// The target being written: a temporary file in the target's folder.
class PendingTarget {
public:
    explicit PendingTarget(std::string target) : target_(std::move(target)) {}
    ~PendingTarget()
    {
        if (file_)
            std::fclose(file_);
        if (!temporary_.empty())
            unlink(temporary_.c_str());
    }
    int32_t open(bool append)
    {
        size_t slash = target_.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash ? slash : 1);
        std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        std::string pattern = dir + "/." + base + ".XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            return YVSD_CANNOT_WRITE;
        temporary_ = pattern;
        struct stat old {};
        mode_t mask = umask(0);
        umask(mask);
        mode_t mode = stat(target_.c_str(), &old) == 0 ? ((old.st_mode & 07777) | S_IWUSR) : (0666 & ~mask);
        fchmod(fd, mode);
        file_ = fdopen(fd, "wb");
        if (!file_) {
            close(fd);
            return YVSD_CANNOT_WRITE;
        }
        if (append) {
            std::FILE *before = std::fopen(target_.c_str(), "rb");
            if (before) {
                char block[8192];
                size_t n;
                bool ok = true;
                while (ok && (n = std::fread(block, 1, sizeof block, before)) > 0)
                    ok = std::fwrite(block, 1, n, file_) == n;
                bool failed = std::ferror(before);
                std::fclose(before);
                if (!ok)
                    return YVSD_CANNOT_WRITE;
                if (failed)
                    return YVSD_CANNOT_READ;
            }
        }
        return YVSD_OK;
    }
    bool write(const void *bytes, size_t count)
    {
        written_ += count;
        return std::fwrite(bytes, 1, count, file_) == count;
    }
    int32_t commit()
    {
        int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0 || std::rename(temporary_.c_str(), target_.c_str()) != 0)
            return YVSD_CANNOT_WRITE;
        temporary_.clear();
        return YVSD_OK;
    }
    uint64_t written() const { return written_; }

private:
    std::string target_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    uint64_t written_ = 0;
};

int32_t copy_plain(std::FILE *in, PendingTarget &out, yvsd_progress progress, yvsd_cancel cancel, void *user)
{
    std::vector<unsigned char> storage;
    std::vector<unsigned char> *buffer = chunk_buffer(storage);
    if (!buffer)
        return YVSD_NO_MEMORY;
    for (;;) {
        size_t n = std::fread(buffer->data(), 1, buffer->size(), in);
        if (std::ferror(in))
            return YVSD_CANNOT_READ;
        if (n && !out.write(buffer->data(), n))
            return YVSD_CANNOT_WRITE;
        if (n) {
            if (progress)
                progress(user, uint32_t(n));
            if (int32_t status = cancel ? cancel(user) : 0)
                return status;
        }
        if (n < buffer->size())
            return YVSD_OK;
    }
}

bool read_all(std::FILE *in, std::vector<unsigned char> &data)
{
    struct stat st {};
    if (fstat(fileno(in), &st) == 0 && st.st_size > 0)
        data.reserve(size_t(st.st_size));
    unsigned char block[kChunk];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        data.insert(data.end(), block, block + n);
    return !std::ferror(in);
}

int32_t copy_expanded(std::FILE *in, PendingTarget &out, yvsd_progress progress, yvsd_cancel cancel, void *user)
{
    std::vector<unsigned char> data;
    if (!read_all(in, data))
        return YVSD_CANNOT_READ;
    std::vector<unsigned char> storage;
    std::vector<unsigned char> *buffer = chunk_buffer(storage);
    if (!buffer)
        return YVSD_NO_MEMORY;
    size_t used = 0;
    uint64_t produced = 0;
    auto sink = [&](const unsigned char *bytes, size_t count) {
        produced += count;
        if (count < buffer->size() - used) {
            std::memcpy(buffer->data() + used, bytes, count);
            used += count;
            return true;
        }
        while (count) {
            size_t n = std::min(count, buffer->size() - used);
            std::memcpy(buffer->data() + used, bytes, n);
            used += n;
            bytes += n;
            count -= n;
            if (used == buffer->size()) {
                if (!out.write(buffer->data(), used))
                    return false;
                used = 0;
            }
        }
        return true;
    };
    hollvard::LzwExpander expander;
    int32_t status = expander.expand(data.data(), data.size(), sink);
    if (status == YVSD_OK && used && !out.write(buffer->data(), used))
        status = YVSD_CANNOT_WRITE;
    if (status != YVSD_OK)
        return status;
    if (progress)
        progress(user, uint32_t(std::min<uint64_t>(produced, UINT32_MAX)));
    return cancel ? cancel(user) : 0;
}

int32_t copy_substituted(std::FILE *in, PendingTarget &out, yvsd_progress progress, yvsd_cancel cancel,
                         void *user, void *context, void *substitution_user, yvsd_substitute substitution)
{
    std::string token;
    bool in_token = false;
    uint64_t produced = 0;
    char replacement[kTokenLimit + 1];
    auto put = [&](const void *bytes, size_t n) {
        produced += n;
        return out.write(bytes, n);
    };
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (!in_token) {
            if (c == '%') {
                in_token = true;
                token = "%";
            } else if (!put(&c, 1)) {
                return YVSD_CANNOT_WRITE;
            }
            continue;
        }
        token.push_back(char(c));
        if (token.size() > kTokenLimit)
            return YVSD_FAILED;
        if (c != '%')
            continue;
        in_token = false;
        if (token == "%%") {
            if (!put("%", 1))
                return YVSD_CANNOT_WRITE;
            continue;
        }
        replacement[0] = '\0';
        if (substitution) {
            if (int32_t status = substitution(context, substitution_user, token.c_str(), replacement,
                                              uint16_t(kTokenLimit), 0, 0, "", ""))
                return status;
        }
        replacement[kTokenLimit] = '\0';
        if (!put(replacement, std::strlen(replacement)))
            return YVSD_CANNOT_WRITE;
    }
    if (std::ferror(in))
        return YVSD_CANNOT_READ;
    if (in_token)
        return YVSD_CANNOT_READ;
    if (progress)
        progress(user, uint32_t(std::min<uint64_t>(produced, UINT32_MAX)));
    return cancel ? cancel(user) : 0;
}

// The source's name on compressed media: its name part mangled, in the same folder.
std::string compressed_name(const char *source)
{
    char path[260], drive[260], directory[260], name[262], extension[260];
    yvtxcp(path, source, 259);
    yvtxmp(path, '/', '\\', 65535);
    yvsdup(path, drive, directory, name, extension);
    yvsdcf(name, extension);
    return hollvard_compose(drive, directory, name, extension);
}

}  // namespace

extern "C" {

void yvsdcf(char *name, const char *)
{
    size_t n = std::strlen(name);
    if (n < 8) {
        std::memmove(name + 1, name, n + 1);
        name[0] = '_';
    } else {
        name[0] = '_';
    }
}

int32_t yvsdcp(const char *source, const char *target, int32_t append, int32_t compressed, int32_t split,
               int32_t substitute, int32_t first_disk, int32_t, const void *, uint32_t, const char *,
               const char *, yvsd_disk_prompt, yvsd_progress progress, yvsd_cancel cancel, void *user,
               void *substitution_context, void *substitution_user, yvsd_substitute substitution,
               const uint32_t *, const void *)
{
    // Pieces across disks and numbered disks need the drive map this system does not have.
    if (split || first_disk != 0)
        return YVSD_FAILED;
    if (substitute)
        compressed = 0;
    std::string from = hollvard_local(compressed ? compressed_name(source).c_str() : source);
    std::string to = hollvard_local(target);
    std::FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return YVSD_PATH_NOT_FOUND;
    PendingTarget out(to);
    int32_t status = out.open(append != 0);
    if (status == YVSD_OK) {
        uint64_t before = out.written();
        if (substitute)
            status = copy_substituted(in, out, progress, cancel, user, substitution_context, substitution_user,
                                      substitution);
        else if (compressed)
            status = copy_expanded(in, out, progress, cancel, user);
        else
            status = copy_plain(in, out, progress, cancel, user);
        uint64_t copied = out.written() - before;
        if (status == YVSD_OK)
            status = out.commit();
        if (status == YVSD_OK)
            status = yvsdct(from.c_str(), to.c_str());
        if (status == YVSD_OK && progress)
            progress(user, uint32_t(rounded_up(copied, cluster_of(to)) - std::min<uint64_t>(copied, UINT32_MAX)));
    }
    std::fclose(in);
    return status;
}

int32_t yvflov(const char *source_drive, const char *source_directory, const char *source_name,
               const char *source_extension, const char *target_drive, const char *target_directory,
               const char *target_name, const char *target_extension, int32_t mode)
{
    std::string source = hollvard_compose(source_drive, source_directory, source_name, source_extension);
    std::string target = hollvard_compose(target_drive, target_directory, target_name, target_extension);
    int32_t exists = 0;
    if (yvsdex(target.c_str(), &exists) != YVSD_OK || !exists)
        return 1;
    if (mode == 3)
        return 0;
    if (mode != 2)
        return 1;
    char target_version[260], source_version[260];
    if (yvsdfv(target.c_str(), target_version) != YVSD_OK)
        return 1;
    if (yvsdfv(source.c_str(), source_version) != YVSD_OK)
        return 0;
    int32_t older = 0;
    if (yvsdev(target.c_str(), source_version, &older) != YVSD_OK)
        return 1;
    return older;
}

int32_t yvsdmv(const char *from, const char *to, int32_t append, uint32_t file_size, yvsd_progress progress,
               yvsd_cancel cancel, void *user)
{
    std::string source = hollvard_local(from), target = hollvard_local(to);
    struct stat st {};
    if (stat(source.c_str(), &st) != 0)
        return YVSD_PATH_NOT_FOUND;
    // Appending cannot be a rename: it would drop what the target held.
    if (!append && std::rename(source.c_str(), target.c_str()) == 0) {
        if (progress)
            progress(user, rounded_up(file_size, cluster_of(target)));
        return YVSD_OK;
    }
    int error = errno;
    if (!append && error != EXDEV) {
        switch (error) {
        case ENOENT: return YVSD_PATH_NOT_FOUND;
        case EBUSY:
        case EIO:
        case EINVAL:
        case EROFS: return YVSD_CANNOT_WRITE;
        case EACCES:
        case EPERM: return YVSD_ACCESS_DENIED;
        default: break;
        }
    }
    // Another file system, or an append: the copy replaces the target only when it is whole,
    // and only then does the source go.
    int32_t status = yvsdcp(from, to, append, 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, progress, cancel,
                            user, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != YVSD_OK)
        return status;
    return yvsdrm(from);
}

}  // extern "C"
