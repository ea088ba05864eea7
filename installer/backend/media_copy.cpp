// Copies from distribution media: plain copies in chunks, the expansion of compressed files
// and the replacement of %name% tokens, the move, and the mangled names of compressed files.
// A copy writes a temporary file beside its target and renames it over the target only once
// the whole copy has succeeded, so a failure or a cancel leaves the old target as it was.
#include "hollvard.h"
#include "held_folders.h"
#include "hollvard_internal.h"
#include "lzw_expand.h"

#include "drives.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kChunk = 49152;
// How many chunks one file-to-file copy of the kernel may take.
constexpr size_t kKernelChunks = 32;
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

// The target being written: a temporary file in the target's folder, or, when there is no
// target yet, the target itself, which goes again unless the copy succeeds.
class PendingTarget {
public:
    // A new target takes the permission bits of `like` (a program stays runnable), an existing
    // one keeps its own.
    explicit PendingTarget(std::string target, std::string like = "", const struct stat *like_facts = nullptr)
        : target_(std::move(target)), like_(std::move(like)), like_facts_(like_facts)
    {
    }
    ~PendingTarget()
    {
        if (file_)
            std::fclose(file_);
        else if (fd_ >= 0)
            close(fd_);
        if (!temporary_.empty())
            unlink(temporary_.c_str());
    }
    int32_t open(bool append)
    {
        struct stat old {};
        // A new target is made under its own name at once; only a name that is there already
        // is looked at.
        bool existing = false;
        {
            struct stat source {};
            mode_t bits = like(source) ? ((source.st_mode & 0777) | S_IWUSR)
                                                                              : 0666;
            // The umask applies as it does to any new file. A name made meanwhile (or a link
            // that leads nowhere) is replaced through a temporary file instead.
            int fd = hollvard_open_held(target_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, bits);
            if (fd >= 0) {
                temporary_ = target_;
                direct_ = true;
                fd_ = fd;
                return YVSD_OK;
            }
            if (errno != EEXIST && errno != EISDIR)
                return YVSD_CANNOT_WRITE;
            existing = stat(target_.c_str(), &old) == 0;
        }
        size_t slash = target_.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash ? slash : 1);
        std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        std::string pattern = dir + "/." + base + ".XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            return YVSD_CANNOT_WRITE;
        temporary_ = pattern;
        mode_t mask = umask(0);
        umask(mask);
        struct stat source {};
        mode_t fresh = like(source) ? ((source.st_mode & 0777) | S_IWUSR) & ~mask
                                                                             : (0666 & ~mask);
        mode_t mode = existing ? ((old.st_mode & 07777) | S_IWUSR) : fresh;
        fchmod(fd, mode);
        fd_ = fd;
        if (append) {
            if (!stream())
                return YVSD_CANNOT_WRITE;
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
        return stream() && std::fwrite(bytes, 1, count, file_) == count;
    }
    // Replaces the target with what was written; with `times_from`, the target first takes that
    // file's access and write times (set on the open file once its last bytes are out, so the
    // close that follows changes neither).
    int32_t commit(const struct stat *times_from = nullptr)
    {
        cluster_ = folder_cluster();
        if (times_from) {
            if (file_ && std::fflush(file_) != 0)
                return YVSD_CANNOT_WRITE;
            timespec times[2] = {times_from->st_atim, times_from->st_mtim};
            if (futimens(fd_, times) != 0)
                return errno == EACCES || errno == EPERM ? YVSD_ACCESS_DENIED
                       : errno == EROFS                  ? YVSD_CANNOT_WRITE
                                                         : YVSD_FAILED;
        }
        int rc = file_ ? std::fclose(file_) : close(fd_);
        file_ = nullptr;
        fd_ = -1;
        if (rc != 0 || (!direct_ && std::rename(temporary_.c_str(), target_.c_str()) != 0))
            return YVSD_CANNOT_WRITE;
        temporary_.clear();
        return YVSD_OK;
    }
    // The open file's descriptor with everything written so far handed to it, for copies the
    // kernel makes; `count` bytes written through it are added to what was written.
    int descriptor()
    {
        return !file_ || std::fflush(file_) == 0 ? fd_ : -1;
    }
    void wrote(uint64_t count) { written_ += count; }
    uint64_t written() const { return written_; }
    // The allocation unit of the target's file system, known once the target is committed.
    uint32_t cluster() const { return cluster_; }

private:
    // The allocation unit of the target's file system, asked of it once for a run of targets in
    // one folder: a group's files mostly go into a few folders, and the unit only rounds the
    // progress a copy reports.
    uint32_t folder_cluster() const
    {
        thread_local std::string folder;
        thread_local uint32_t cluster = 1;
        const size_t slash = target_.find_last_of('/');
        const std::string here = slash == std::string::npos ? "" : target_.substr(0, slash);
        if (here != folder || folder.empty()) {
            struct statvfs vfs {};
            cluster = fstatvfs(fd_, &vfs) == 0 && vfs.f_frsize ? uint32_t(vfs.f_frsize) : 1;
            folder = here;
        }
        return cluster;
    }
    // The buffered stream over the descriptor, made only when bytes are written through it: a
    // copy the kernel makes needs none.
    std::FILE *stream()
    {
        if (!file_ && fd_ >= 0)
            file_ = fdopen(fd_, "wb");
        return file_;
    }
    // The facts of the file whose permission bits a new target takes: given, or read by name.
    bool like(struct stat &facts) const
    {
        if (like_facts_) {
            facts = *like_facts_;
            return true;
        }
        return !like_.empty() && stat(like_.c_str(), &facts) == 0;
    }

    std::string target_, like_;
    const struct stat *like_facts_ = nullptr;
    uint32_t cluster_ = 1;
    std::string temporary_;
    int fd_ = -1;
    std::FILE *file_ = nullptr;
    uint64_t written_ = 0;
    bool direct_ = false;
};

// Copies chunks until the source ends, or until `limit` bytes are copied.
int32_t copy_plain(std::FILE *in, PendingTarget &out, yvsd_progress progress, yvsd_cancel cancel, void *user,
                   uint64_t limit = UINT64_MAX)
{
    std::vector<unsigned char> storage;
    std::vector<unsigned char> *buffer = chunk_buffer(storage);
    if (!buffer)
        return YVSD_NO_MEMORY;
    for (uint64_t copied = 0; copied < limit;) {
        size_t want = size_t(std::min<uint64_t>(buffer->size(), limit - copied));
        size_t n = std::fread(buffer->data(), 1, want, in);
        copied += n;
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
        if (n < want)
            return YVSD_OK;
    }
    return YVSD_OK;
}

// What copy_whole answers when the kernel cannot copy between the two files: the rest goes
// through a buffer.
constexpr int32_t kThroughBuffer = -1;

// Copies a source opened just now from its start to its end: the kernel copies the chunks from
// file to file; kThroughBuffer where it cannot between these two files, both descriptors then
// standing where the kernel stopped.
int32_t copy_whole(int from, PendingTarget &out, yvsd_progress progress, yvsd_cancel cancel, void *user,
                   uint64_t size)
{
    int to = out.descriptor();
    if (to < 0)
        return YVSD_CANNOT_WRITE;
    for (uint64_t copied = 0;;) {
        // The size the open file had is its end: no call is made only to be told so.
        if (copied == size && size != 0)
            return YVSD_OK;
        // The kernel takes many chunks a call; progress and the cancel question still come
        // chunk by chunk.
        ssize_t n = copy_file_range(from, nullptr, to, nullptr, kKernelChunks * kChunk, 0);
        if (n < 0) {
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
                break;
            return errno == EIO ? YVSD_CANNOT_READ : YVSD_CANNOT_WRITE;
        }
        if (n == 0)
            return YVSD_OK;
        copied += uint64_t(n);
        out.wrote(uint64_t(n));
        for (size_t reported = 0; reported < size_t(n);) {
            size_t step = std::min(kChunk, size_t(n) - reported);
            reported += step;
            if (progress)
                progress(user, uint32_t(step));
            if (int32_t status = cancel ? cancel(user) : 0)
                return status;
        }
    }
    return kThroughBuffer;
}

// Appends the rest of a file, read straight into the vector's room.
bool read_all(std::FILE *in, std::vector<unsigned char> &data)
{
    struct stat st {};
    size_t expected = fstat(fileno(in), &st) == 0 && st.st_size > 0 ? size_t(st.st_size) : 0;
    size_t at = data.size();
    for (size_t room = expected ? expected + 1 : kChunk;; room = kChunk) {
        data.resize(at + room);
        size_t n = std::fread(data.data() + at, 1, room, in);
        at += n;
        if (n < room)
            break;
    }
    data.resize(at);
    return !std::ferror(in);
}

// The pieces of a compressed file are one code stream: it is expanded once all are read.
int32_t copy_expanded(const std::vector<unsigned char> &data, PendingTarget &out, yvsd_progress progress,
                      yvsd_cancel cancel, void *user)
{
    uint64_t produced = 0;
    // The expander hands out runs of the buffer size, written as they come.
    auto sink = [&](const unsigned char *bytes, size_t count) {
        produced += count;
        return out.write(bytes, count);
    };
    hollvard::LzwExpander expander;
    int32_t status = expander.expand(data.data(), data.size(), sink);
    if (status != YVSD_OK)
        return status;
    if (progress)
        progress(user, uint32_t(std::min<uint64_t>(produced, UINT32_MAX)));
    return cancel ? cancel(user) : 0;
}

// Token replacement over one or more pieces: a token cut by the end of a piece is completed
// from the start of the next one.
class Substitution {
public:
    Substitution(void *context, void *user, yvsd_substitute callback) : context_(context), user_(user), callback_(callback) {}

    int32_t feed(std::FILE *in, PendingTarget &out, yvsd_progress progress, yvsd_cancel cancel, void *user)
    {
        uint64_t produced = 0;
        auto put = [&](const void *bytes, size_t n) {
            produced += n;
            return out.write(bytes, n);
        };
        for (int c; (c = std::fgetc(in)) != EOF;) {
            if (!in_token_) {
                if (c == '%') {
                    in_token_ = true;
                    token_ = "%";
                } else if (!put(&c, 1)) {
                    return YVSD_CANNOT_WRITE;
                }
                continue;
            }
            token_.push_back(char(c));
            if (token_.size() > kTokenLimit)
                return YVSD_FAILED;
            if (c != '%')
                continue;
            in_token_ = false;
            if (token_ == "%%") {
                if (!put("%", 1))
                    return YVSD_CANNOT_WRITE;
                continue;
            }
            char replacement[kTokenLimit + 1];
            replacement[0] = '\0';
            if (callback_) {
                if (int32_t status =
                        callback_(context_, user_, token_.c_str(), replacement, uint16_t(kTokenLimit), 0, 0, "", ""))
                    return status;
            }
            replacement[kTokenLimit] = '\0';
            if (!put(replacement, std::strlen(replacement)))
                return YVSD_CANNOT_WRITE;
        }
        if (std::ferror(in))
            return YVSD_CANNOT_READ;
        if (progress)
            progress(user, uint32_t(std::min<uint64_t>(produced, UINT32_MAX)));
        return cancel ? cancel(user) : 0;
    }
    // A source that ends inside a token is damaged.
    int32_t finish() const { return in_token_ ? YVSD_CANNOT_READ : YVSD_OK; }

private:
    void *context_;
    void *user_;
    yvsd_substitute callback_;
    std::string token_;
    bool in_token_ = false;
};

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

// The piece character's place in a name part: the second of an 8-character name, else the
// first, passing over a '_'.
size_t piece_place(const std::string &name)
{
    size_t at = name.size() == 8 ? 1 : 0;
    if (at < name.size() && name[at] == '_')
        ++at;
    return at;
}

// A source on the disk in the distribution drive: the drive's root in place of the path's drive.
std::string on_disk(const char *source)
{
    char path[260], drive[260], directory[260], name[260], extension[260];
    yvtxcp(path, source, 259);
    yvsdup(path, drive, directory, name, extension);
    // An absolute source keeps its folder with its drive: the folder is kept, the drive left.
    std::string folder = *directory ? directory : drive;
    if (folder.size() >= 2 && folder[1] == ':')
        folder.erase(0, 2);
    while (!folder.empty() && folder.front() == '\\')
        folder.erase(0, 1);
    return hollvard_compose(hollvard_disk_root(), folder.c_str(), name, extension);
}

// One piece's path: the name part with the piece character set (then mangled when compressed).
class PieceName {
public:
    explicit PieceName(const std::string &path)
    {
        char buffer[260], drive[260], directory[260], name[260], extension[260];
        yvtxcp(buffer, path.c_str(), 259);
        yvsdup(buffer, drive, directory, name, extension);
        drive_ = drive;
        directory_ = directory;
        name_ = name;
        extension_ = extension;
        place_ = piece_place(name_);
        if (name_.size() <= place_)
            name_.resize(place_ + 1, '_');
        name_[place_] = name_[place_] == '1' ? '2' : '1';
    }
    void advance() { ++name_[place_]; }
    void last() { name_[place_] = '0'; }
    std::string path(bool compressed) const
    {
        char name[262];
        yvtxcp(name, name_.c_str(), 259);
        if (compressed)
            yvsdcf(name, extension_.c_str());
        return hollvard_compose(drive_.c_str(), directory_.c_str(), name, extension_.c_str());
    }

private:
    std::string drive_, directory_, name_, extension_;
    size_t place_ = 0;
};

// Writes the source as `pieces` pieces, on numbered disks from `disk` on when it is not 0.
int32_t write_pieces(const char *source, const char *target, int32_t append, int32_t disk, int32_t pieces,
                     uint32_t reserve, const char *label_base, const char *prompt_text, yvsd_disk_prompt prompt,
                     yvsd_progress progress, yvsd_cancel cancel, void *user, const uint32_t *piece_sizes)
{
    auto request = [&](int32_t number) {
        return yvsdfcv(nullptr, label_base, prompt_text, number, 1, prompt, user, 0);
    };
    std::string from = hollvard_local(source);
    std::FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return YVSD_PATH_NOT_FOUND;
    int32_t status = disk != 0 ? request(disk) : YVSD_OK;
    PieceName piece(target ? target : "");
    int32_t count = pieces > 0 ? pieces : 1;
    for (int32_t i = 0; status == YVSD_OK && i < count; ++i) {
        std::string name = count > 1 ? piece.path(false) : std::string(target ? target : "");
        std::string to = hollvard_local(name.c_str());
        uint64_t limit = UINT64_MAX;
        if (piece_sizes) {
            limit = piece_sizes[i];
        } else if (disk != 0) {
            uint32_t free_bytes = 0;
            if ((status = yvsdfs(name.c_str(), &free_bytes)))
                break;
            limit = free_bytes > reserve ? free_bytes - reserve : 0;
        }
        PendingTarget out(to);
        if ((status = out.open(append != 0)))
            break;
        if ((status = copy_plain(in, out, progress, cancel, user, limit)))
            break;
        if ((status = out.commit()))
            break;
        if ((status = yvsdct(from.c_str(), to.c_str())))
            break;
        if (i + 1 == count)
            break;
        if (i + 2 == count)
            piece.last();
        else
            piece.advance();
        if (disk != 0)
            status = request(++disk);
    }
    // What the last piece could not hold would be lost: the copy has not succeeded.
    if (status == YVSD_OK && std::fgetc(in) != EOF)
        status = YVSD_CANNOT_WRITE;
    std::fclose(in);
    return status;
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
               int32_t substitute, int32_t first_disk, int32_t pieces, const void *, uint32_t reserve,
               const char *label_base, const char *prompt_text, yvsd_disk_prompt prompt, yvsd_progress progress,
               yvsd_cancel cancel, void *user, void *substitution_context, void *substitution_user,
               yvsd_substitute substitution, const uint32_t *piece_sizes, const void *)
{
    // Pieces are written plainly: this system has no compressor for them.
    if (split)
        return compressed ? YVSD_FAILED
                          : write_pieces(source, target, append, first_disk, pieces, reserve, label_base, prompt_text,
                                         prompt, progress, cancel, user, piece_sizes);
    if (substitute)
        compressed = 0;
    int32_t disk = first_disk;
    auto request = [&](int32_t number) {
        return yvsdfcv(nullptr, label_base, prompt_text, number, 0, prompt, user, 0);
    };
    std::string path = source ? source : "";
    if (disk != 0) {
        if (int32_t status = request(disk))
            return status;
        path = on_disk(source);
    }
    // Each piece is opened under the name the file system gives it now: a later disk may
    // take its drive's place. A file of a volume the person puts in is opened by its path: the
    // folder held may be the last volume's.
    std::string from;
    auto open_named = [&](const std::string &name) {
        from = hollvard_local(compressed ? compressed_name(name.c_str()).c_str() : name.c_str());
        return hollvard_open_source(from, disk == 0);
    };
    int in = open_named(path);
    // A source in pieces: the names of the pieces, and the same pieces named on the source's own
    // path, put on the disk in the drive as each comes.
    std::optional<PieceName> piece, on_source;
    bool in_pieces = false;
    if (in < 0) {
        if (disk == 0)
            return YVSD_PATH_NOT_FOUND;
        in_pieces = true;
        piece.emplace(path);
        on_source.emplace(source ? source : "");
        in = open_named(piece->path(false));
        if (in < 0)
            return YVSD_PATH_NOT_FOUND;
    }
    // The source's times and permission bits, read from the open file before it is read.
    struct stat times_from {};
    if (fstat(in, &times_from) != 0) {
        close(in);
        return YVSD_CANNOT_READ;
    }
    std::string to = hollvard_local(target);
    PendingTarget out(to, from, &times_from);
    int32_t status = out.open(append != 0);
    uint64_t before = out.written();
    Substitution substituted(substitution_context, substitution_user, substitution);
    std::vector<unsigned char> compressed_data;
    bool first = true;
    // A piece goes through a stream only when its bytes pass through this process.
    auto copy_piece = [&](int fd) -> int32_t {
        bool whole = first && !substitute && !compressed;
        first = false;
        if (whole) {
            int32_t result = copy_whole(fd, out, progress, cancel, user, uint64_t(times_from.st_size));
            if (result != kThroughBuffer) {
                close(fd);
                return result;
            }
        }
        std::FILE *file = fdopen(fd, "rb");
        if (!file) {
            close(fd);
            return YVSD_NO_MEMORY;
        }
        int32_t result;
        if (substitute)
            result = substituted.feed(file, out, progress, cancel, user);
        else if (compressed)
            result = read_all(file, compressed_data) ? YVSD_OK : YVSD_CANNOT_READ;
        else
            result = copy_plain(file, out, progress, cancel, user);
        std::fclose(file);
        return result;
    };
    if (status == YVSD_OK)
        status = copy_piece(in);
    else
        close(in);
    // The prompt may have named another drive for the next disk: each piece is read from the
    // drive the disk is in now.
    while (status == YVSD_OK && in_pieces) {
        piece->advance();
        on_source->advance();
        if ((status = request(++disk)))
            break;
        in = open_named(on_disk(on_source->path(false).c_str()));
        if (in < 0) {
            piece->last();
            on_source->last();
            if ((status = request(disk)))
                break;
            in = open_named(on_disk(on_source->path(false).c_str()));
            if (in < 0) {
                status = YVSD_PATH_NOT_FOUND;
                break;
            }
            in_pieces = false;
        }
        status = copy_piece(in);
    }
    if (status == YVSD_OK && compressed)
        status = copy_expanded(compressed_data, out, progress, cancel, user);
    if (status == YVSD_OK)
        status = substituted.finish();
    uint64_t copied = out.written() - before;
    if (status == YVSD_OK)
        status = out.commit(&times_from);
    if (status == YVSD_OK && progress)
        progress(user, uint32_t(rounded_up(copied, out.cluster()) - std::min<uint64_t>(copied, UINT32_MAX)));
    return status;
}

int32_t yvflov(const char *source_drive, const char *source_directory, const char *source_name,
               const char *source_extension, const char *target_drive, const char *target_directory,
               const char *target_name, const char *target_extension, int32_t mode)
{
    // Only modes 2 and 3 can keep a target: the others need no look at it.
    if (mode != 2 && mode != 3)
        return 1;
    std::string source = hollvard_compose(source_drive, source_directory, source_name, source_extension);
    std::string target = hollvard_compose(target_drive, target_directory, target_name, target_extension);
    int32_t exists = 0;
    if (yvsdex(target.c_str(), &exists) != YVSD_OK || !exists)
        return 1;
    if (mode == 3)
        return 0;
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

int32_t yvsdfgv(const void *, char *label_base, int32_t *disk)
{
    const char *root = hollvard_disk_root();
    char label[64];
    if (!root[0] || root[1] != ':' || sys_drive_label(root[0], label, sizeof label) != SYS_DRIVE_OK)
        return YVSD_FAILED;
    if (label_base && *label_base) {
        char expected[300];
        std::snprintf(expected, sizeof expected, "%s %" PRId32, label_base, *disk);
        return yvtxsm(label, expected, 65535) ? YVSD_OK : YVSD_PATH_NOT_FOUND;
    }
    // An empty base is read from the label itself ("DISK 2": base "DISK", disk 2).
    char base[64] = "";
    long number = 0;
    if (label_base && std::sscanf(label, "%63s %ld", base, &number) >= 1) {
        std::strcpy(label_base, base);
        *disk = int32_t(number);
    }
    return YVSD_OK;
}

int32_t yvsdfcv(const void *, const char *label_base, const char *prompt_text, int32_t disk, int32_t set_label,
                yvsd_disk_prompt prompt, void *user, int32_t wrong_disk)
{
    char base[260];
    yvtxcp(base, label_base ? label_base : "", sizeof base - 1);
    for (int pass = 0;; ++pass) {
        int32_t number = disk;
        int32_t status = yvsdfgv(nullptr, base, &number);
        if (status == YVSD_OK)
            return YVSD_OK;
        if (pass)
            wrong_disk = status == YVSD_PATH_NOT_FOUND ? 1 : 0;
        // Nobody to ask for the disk is a user who does not insert it.
        if (!prompt)
            return YVSD_CANCELLED;
        int32_t cancelled = 0;
        char *root = hollvard_disk_root();
        prompt(user, root, prompt_text, disk, "Windows 32", &cancelled, wrong_disk);
        root[259] = '\0';
        yvsdpt(root);
        yvtxuc(root, 65535);
        if (cancelled)
            return YVSD_CANCELLED;
        if (set_label && root[0] && root[1] == ':') {
            char expected[300];
            std::snprintf(expected, sizeof expected, "%s %" PRId32, base, disk);
            sys_drive_set_label(root[0], expected);
        }
    }
}

int32_t yvflcp(const char *source_drive, const char *source_directory, const char *source_name,
               const char *source_extension, const char *target_drive, const char *target_directory,
               const char *target_name, const char *target_extension, void *read_form, int32_t append,
               int32_t compressed, int32_t substitute, int32_t first_disk, const char *label_base,
               const char *prompt_text, yvsd_disk_prompt prompt, yvsd_progress progress, yvsd_cancel cancel,
               void *user, void *substitution_context, void *substitution_user, yvsd_substitute substitution)
{
    std::string source = hollvard_compose(source_drive, source_directory, source_name, source_extension);
    std::string target = hollvard_compose(target_drive, target_directory, target_name, target_extension);
    int32_t status = yvsdcp(source.c_str(), target.c_str(), append, compressed, 0, substitute, first_disk, 0, nullptr,
                            0, label_base, prompt_text, prompt, progress, cancel, user, substitution_context,
                            substitution_user, substitution, nullptr, nullptr);
    if (status == YVSD_OK)
        yvsdia(target.c_str(), read_form);
    return status;
}

int32_t yvflmv(yvflstream *guard, const char *source_drive, const char *source_directory, const char *source_name,
               const char *source_extension, const char *target_drive, const char *target_directory,
               const char *target_name, const char *target_extension, void *read_form, int32_t append,
               int32_t compressed, int32_t substitute, uint32_t file_size, yvsd_progress progress,
               yvsd_cancel cancel, void *user, void *substitution_context, void *substitution_user,
               yvsd_substitute substitution)
{
    if (append || compressed || substitute) {
        int32_t status = yvflcp(source_drive, source_directory, source_name, source_extension, target_drive,
                                target_directory, target_name, target_extension, read_form, append, compressed,
                                substitute, 0, nullptr, nullptr, nullptr, progress, cancel, user,
                                substitution_context, substitution_user, substitution);
        if (status != YVSD_OK)
            return status;
        char name[262];
        yvtxcp(name, source_name ? source_name : "", 259);
        if (compressed)
            yvsdcf(name, source_extension);
        return yvflrm(guard, source_drive, source_directory, name, source_extension, nullptr);
    }
    std::string source = hollvard_compose(source_drive, source_directory, source_name, source_extension);
    std::string target = hollvard_compose(target_drive, target_directory, target_name, target_extension);
    int32_t status = yvsdmv(source.c_str(), target.c_str(), 0, file_size, progress, cancel, user);
    if (status == YVSD_OK)
        yvsdia(target.c_str(), read_form);
    return status;
}

}  // extern "C"
