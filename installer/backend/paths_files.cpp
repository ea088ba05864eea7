// Paths in four parts (drive, directory, name, extension) and the file and directory
// operations on them. Paths are written with backslashes; the files are opened after each
// backslash has become this system's "/". Entry points: yvsdcm, yvsdup and the path texts,
// the file tests and changes (yvsdex ... yvsdet), their by-parts forms (yvfl*), listings and the
// current directory.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "drives.h"
#include "paths.h"
#include "pe_version.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Carries out path, file and folder requests through POSIX calls and answers with YVSD_ status
// codes. Whole-path operations turn their text into a local path with hollvard_local just before
// the system call; by-parts forms join their text with hollvard_compose and hand it on or convert
// it themselves. A listing keeps its state in a heap object: yvsdod opens it and reads the first
// entry, yvsdnx advances it and yvsdcd must release it. Causes of failure travel in errno, so it
// is read or saved before a later call can change it. yvsdsd and yvsdcr move the current directory
// of the whole process, which relative paths depend on.
constexpr uint16_t kPathLimit = 259;

// The file error map, from this system's error numbers.
int32_t file_error(int error)
{
    // ENOENT and ENOTDIR have no case here and end in the default; yvsdrm asks is_missing first
    // because absence is a success there.
    switch (error) {
    case EMFILE:
    case ENFILE: return YVSD_TOO_MANY_OPEN;
    case EACCES:
    case EPERM: return YVSD_ACCESS_DENIED;
    case EROFS: return YVSD_CANNOT_WRITE;
    case ETXTBSY: return YVSD_SHARING;
    case ENAMETOOLONG:
    case EINVAL: return YVSD_NO_SUCH_FILE;
    default: return YVSD_FAILED;
    }
}

bool is_missing(int error)
{
    // ENOTDIR means that something on the way is a plain file, so nothing can exist below it and
    // the path is just as absent.
    return error == ENOENT || error == ENOTDIR;
}

bool absolute(const char *p)
{
    // "\APP" and "C:\APP" are absolute, "C:APP" is not. Each character is tested before the next
    // one is read, so a short text is never read past its terminator.
    return p[0] == '\\' || (p[0] && p[1] == ':' && p[2] == '\\');
}

// The object behind the opaque search pointer. It owns dir: yvsdod creates it, yvsdcd closes dir
// and deletes it.
struct Listing {
    DIR *dir;
    std::string folder;
};

// Fills name, size and flag from the next entry; false at the end.
bool next_entry(Listing *listing, char *name, uint32_t *size, int32_t *is_directory, bool skip_dots)
{
    for (;;) {
        // readdir returns null both at the end and on an error, and sets errno only for the error.
        // Clearing it first is what lets yvsdnx tell the two apart.
        errno = 0;
        dirent *entry = readdir(listing->dir);
        if (!entry)
            return false;
        if (skip_dots && (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")))
            continue;
        // Names are cut to kPathLimit characters, so the caller's buffer needs 260 bytes with the
        // terminator.
        yvtxcp(name, entry->d_name, kPathLimit);
        // A caller that wants no size learns the kind from the directory entry itself where the
        // file system records it; a link is followed, as a look at the file would follow it.
        if (!size && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
            *is_directory = entry->d_type == DT_DIR ? 1 : 0;
            return true;
        }
        struct stat st {};
        // The lookup is relative to the open folder, so a change of current directory during the
        // listing does no harm. An entry that cannot be examined, such as a dangling link, is
        // still listed, with size 0 and as no directory.
        if (fstatat(dirfd(listing->dir), entry->d_name, &st, 0) != 0)
            st = {};
        if (size)
            *size = uint32_t(st.st_size);
        *is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
        return true;
    }
}

}  // namespace

std::string hollvard_local(const char *path)
{
    // A path on a mapped drive letter lies in that drive's folder; any other is this system's own.
    if (path && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        char local[4096];
        // 'c' and 'C' both give 2, the bit of drive C in the mask. If the bit is clear or the
        // drive cannot be resolved, control falls through to the general conversion.
        int letter = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
        if (((sys_drive_mask() >> letter) & 1) && sys_drive_resolve(path, local, sizeof local) >= 0)
            return local;
    }
    return ulsm::local_path(path ? path : "");
}

std::string hollvard_compose(const char *drive, const char *directory, const char *name, const char *extension)
{
    // The 4 covers a backslash after the drive, one after the directory, the dot and the
    // terminator. "C:", "APP", "RUN", "EXE" need 4+2+3+3+3 = 15 bytes, exactly "C:\APP\RUN.EXE"
    // and its zero.
    size_t room = 4 + yvtxln(drive) + yvtxln(directory) + yvtxln(name) + yvtxln(extension);
    std::string target(room, '\0');
    yvsdcm(target.data(), drive, directory, name, extension);
    // The string was sized for the worst case; cutting it at the first zero keeps padding out of
    // later comparisons and size().
    target.resize(std::strlen(target.c_str()));
    return target;
}

extern "C" {

// target must hold all parts plus 4 bytes, since nothing here checks its room, and it must not
// overlap a part because it is cleared first.
void yvsdcm(char *target, const char *drive, const char *directory, const char *name, const char *extension)
{
    // Null and "" differ: a null part adds no text but does not count as empty, so it still calls
    // for a separator. "C:" with three empty parts stays "C:", while a null directory in their
    // place gives "C:\".
    auto empty = [](const char *t) { return t && !*t; };
    auto last = [&]() { size_t n = std::strlen(target); return n ? target[n - 1] : '\0'; };
    target[0] = '\0';
    if (drive)
        std::strcpy(target, drive);
    bool more_after_drive = !empty(directory) || !empty(name) || !empty(extension);
    if (!empty(drive) && drive && more_after_drive && last() != '\\')
        std::strcat(target, "\\");
    // A directory of "." adds nothing. After a directory such as "D:" no backslash is put in,
    // since "D:name" and "D:\name" are different places.
    if (directory && !yvtxsm(directory, ".", 65535)) {
        std::strcat(target, directory);
        if (*directory && (!empty(name) || !empty(extension)) && last() != '\\' && last() != ':')
            std::strcat(target, "\\");
    }
    if (name)
        std::strcat(target, name);
    if (extension && *extension) {
        std::strcat(target, ".");
        std::strcat(target, extension);
    }
}

void yvsdup(const char *path, char *drive, char *directory, char *name, char *extension)
{
    // The outputs are cleared before path is read, so path must not share memory with them. A null
    // or empty path leaves four empty texts.
    drive[0] = directory[0] = name[0] = extension[0] = '\0';
    if (!path || !*path)
        return;
    const size_t length = std::strlen(path);
    const char *slash = std::strrchr(path, '\\');
    // The final component starts after the last backslash, else after "X:", else at the beginning.
    // Dots are sought only from here, so "C:\v1.2\run" has no extension.
    const char *final = slash ? slash + 1 : (path[0] && path[1] == ':') ? path + 2 : path;
    const char *dot = nullptr;
    for (const char *p = final; *p; ++p) {
        if (*p == '.' && p[1] != '.')
            dot = p;
    }
    // "setup.tar.gz" splits at its last dot into "setup.tar" and "gz".
    size_t name_length = dot ? size_t(dot - final) : std::strlen(final);
    // The length is limited before it is narrowed to 16 bits; otherwise 65,537 would turn into 1.
    yvtxcp(name, final, uint16_t(std::min<size_t>(name_length, kPathLimit)));
    if (dot)
        yvtxcp(extension, dot + 1, kPathLimit);
    // Everything before the last backslash (or before the final component of 'X:name'); a
    // trailing backslash stays, and so does the root backslash of an absolute path.
    size_t cut = size_t(final - path);
    if (slash) {
        cut = size_t(slash - path);
        // "C:\APP\RUN.EXE" is cut at 6, giving "C:\APP"; "C:\RUN.EXE" would be cut at 2 and gets
        // one more, giving "C:\" and not the drive-relative "C:".
        if (cut + 1 == length || (absolute(path) && cut == (path[0] == '\\' ? 0u : 2u)))
            ++cut;
    }
    // The whole folder of an absolute path goes into drive and directory stays empty; a relative
    // folder goes into directory. yvsdcm joins either form again.
    yvtxcp(absolute(path) ? drive : directory, path, uint16_t(std::min<size_t>(cut, kPathLimit)));
}

void yvsdpt(char *path)
{
    yvtxmp(path, '/', '\\', 65535);
    size_t n = std::strlen(path);
    // Only trailing blanks go; leading ones stay. The test of n stops a text of nothing but blanks
    // at the empty string.
    while (n && (path[n - 1] == ' ' || path[n - 1] == '\t' || path[n - 1] == '\n'))
        path[--n] = '\0';
}

void yvsddr(char *directory)
{
    size_t n = std::strlen(directory);
    // "C:" grows to "C:\", so the buffer needs at least 4 bytes.
    if (n == 2 && directory[1] == ':') {
        std::strcat(directory, "\\");
        return;
    }
    // One trailing backslash is dropped, except from a root: "C:\APP\" becomes "C:\APP", while
    // "C:\" and "\" stay as they are.
    if (n && directory[n - 1] == '\\' && (n > 3 || (n > 1 && directory[1] != ':')))
        directory[n - 1] = '\0';
}

void yvsdp2v(const char *path, char *target)
{
    const char *colon = std::strchr(path, ':');
    if (!colon) {
        std::strcpy(target, path);
        return;
    }
    // n includes the colon, so "C:\APP" yields "C:\". Two more bytes follow, which makes the
    // result of a bare "C:" longer than its source.
    size_t n = size_t(colon - path) + 1;
    std::memcpy(target, path, n);
    target[n] = '\\';
    target[n + 1] = '\0';
}

int32_t yvsdbd(const char *path, const char *base)
{
    if (!yvtxcn(path, base))
        return 0;
    uint16_t path_count = 0, base_count = 0;
    char **path_parts = nullptr, **base_parts = nullptr;
    yvtxsa(path, '\\', &path_count, &path_parts, 0);
    yvtxsa(base, '\\', &base_count, &base_parts, 0);
    // A base given with a trailing backslash has an empty last component that stands for nothing.
    uint16_t needed = base_count;
    if (needed && !*base_parts[needed - 1])
        --needed;
    // A path equal to its base counts as below it. Comparing whole components keeps "C:\APPS" from
    // passing as part of "C:\APP".
    int32_t below = needed <= path_count;
    // A mismatch ends the loop through below and not by a return, so both split arrays are still
    // released.
    for (uint16_t i = 0; below && i < needed; ++i)
        below = yvtxsm(path_parts[i], base_parts[i], 65535);
    yvtxfsa(path_parts, path_count);
    yvtxfsa(base_parts, base_count);
    return below;
}

int32_t yvsdex(const char *path, int32_t *exists)
{
    *exists = 0;
    struct stat st {};
    // stat follows links, so a dangling link reads as absent. Absence is an answer, not an error:
    // the status is YVSD_OK with *exists 0, and folders count as existing.
    if (stat(hollvard_local(path).c_str(), &st) == 0) {
        *exists = 1;
        return YVSD_OK;
    }
    if (is_missing(errno))
        return YVSD_OK;
    return errno == EACCES ? YVSD_ACCESS_DENIED : YVSD_FAILED;
}

int32_t yvsdpx(const char *path, int32_t *exists)
{
    return yvsdex(path, exists);
}

int32_t yvsdft(const char *path, int32_t *is_directory)
{
    *is_directory = 0;
    struct stat st {};
    // Unlike in yvsdex, a missing path is an error here, as it has no kind to report.
    if (stat(hollvard_local(path).c_str(), &st) != 0)
        return is_missing(errno) ? YVSD_NO_SUCH_FILE : YVSD_FAILED;
    *is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
    return YVSD_OK;
}

int32_t yvsdfz(const char *path, uint32_t *size)
{
    *size = 0;
    // The file is opened and not merely looked up, so one that cannot be read gives an error
    // instead of a size.
    int fd = open(hollvard_local(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return file_error(errno);
    struct stat st {};
    int rc = fstat(fd, &st);
    // Saved because close may overwrite errno.
    int error = errno;
    close(fd);
    if (rc != 0)
        return error == EACCES ? YVSD_ACCESS_DENIED : YVSD_FAILED;
    // A size past 32 bits reads as the largest there is, never as its low bits.
    *size = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
    return YVSD_OK;
}

int32_t yvsdrm(const char *path)
{
    std::string local = hollvard_local(path);
    struct stat st {};
    // lstat looks at a link itself, matching unlink, which removes the link and not what it points
    // to.
    if (lstat(local.c_str(), &st) != 0)
        return is_missing(errno) ? YVSD_OK : file_error(errno);
    // chmod follows links, so on a link it would change the mode of the target. Its result is
    // ignored: unlink decides the outcome.
    if (!S_ISLNK(st.st_mode))
        chmod(local.c_str(), st.st_mode | S_IWUSR);
    // A file that vanishes between the two calls also counts as removed.
    if (unlink(local.c_str()) != 0)
        return is_missing(errno) ? YVSD_OK : file_error(errno);
    return YVSD_OK;
}

int32_t yvsdrr(const char *directory)
{
    std::string local = hollvard_local(directory);
    if (rmdir(local.c_str()) == 0)
        return YVSD_OK;
    switch (errno) {
    case ENOENT: return YVSD_OK;
    // rmdir refuses a plain file or a link to a folder with ENOTDIR, so the name itself is
    // unlinked instead.
    case ENOTDIR: return unlink(local.c_str()) == 0 ? YVSD_OK : YVSD_CANNOT_WRITE;
    // A directory that still holds files, or one we may not remove, stays and says so.
    case ENOTEMPTY:
    case EEXIST: return YVSD_FAILED;
    case EACCES:
    case EPERM: return YVSD_ACCESS_DENIED;
    case EBUSY:
    case EIO:
    case EINVAL:
    case EROFS: return YVSD_CANNOT_WRITE;
    default: return YVSD_FAILED;
    }
}

int32_t yvsdmd(const char *directory)
{
    std::string local = hollvard_local(directory);
    // Trailing slashes are taken off, but a lone "/" is kept so that the root does not become an
    // empty path.
    while (local.size() > 1 && local.back() == '/')
        local.pop_back();
    // The process umask narrows 0777. Only the last level is made; a missing parent gives
    // YVSD_PATH_NOT_FOUND.
    if (mkdir(local.c_str(), 0777) == 0)
        return YVSD_OK;
    switch (errno) {
    case EEXIST: {
        struct stat st {};
        // Making a folder that is already there succeeds, so the call can be repeated; a plain
        // file of that name is a failure.
        return stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? YVSD_OK : YVSD_FAILED;
    }
    case ENOENT: return YVSD_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return YVSD_ACCESS_DENIED;
    case EIO:
    case EROFS: return YVSD_CANNOT_WRITE;
    default: return YVSD_FAILED;
    }
}

int32_t yvsdct(const char *source, const char *target)
{
    std::string from = hollvard_local(source), to = hollvard_local(target);
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return file_error(errno);
    // Without O_CREAT or O_TRUNC the target must already exist, and its contents are left alone.
    int out = open(to.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        int error = errno;
        close(in);
        return file_error(error);
    }
    struct stat st {};
    int32_t status = YVSD_OK;
    if (fstat(in, &st) != 0) {
        status = YVSD_FAILED;
    } else {
        // This system keeps no settable creation time: the access and write times are copied.
        timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(out, times) != 0)
            status = errno == EACCES || errno == EPERM ? YVSD_ACCESS_DENIED
                     : errno == EROFS                  ? YVSD_CANNOT_WRITE
                                                       : YVSD_FAILED;
    }
    close(in);
    close(out);
    return status;
}

int32_t yvsdet(const char *first, const char *second, int32_t *not_older)
{
    *not_older = 0;
    struct stat a {}, b {};
    // The second stat runs only if the first succeeded, so errno belongs to the one that failed.
    if (stat(hollvard_local(first).c_str(), &a) != 0 || stat(hollvard_local(second).c_str(), &b) != 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR: return YVSD_PATH_NOT_FOUND;
        case EPERM: return YVSD_ACCESS_DENIED;
        case EACCES:
        case EIO:
        case EROFS: return YVSD_CANNOT_WRITE;
        default: return YVSD_FAILED;
        }
    }
    // The result is 1 when the second file is as new as the first or newer; equal times give 1,
    // and nanoseconds count only when the seconds are equal.
    const timespec &x = a.st_mtim, &y = b.st_mtim;
    *not_older = (y.tv_sec > x.tv_sec || (y.tv_sec == x.tv_sec && y.tv_nsec >= x.tv_nsec)) ? 1 : 0;
    return YVSD_OK;
}

int32_t yvflex(const char *drive, const char *directory, const char *name, const char *extension, int32_t *exists)
{
    // The composed temporary lives until the whole call has returned, so its c_str() stays valid
    // throughout yvsdex.
    return yvsdex(hollvard_compose(drive, directory, name, extension).c_str(), exists);
}

int32_t yvflsz(const char *drive, const char *directory, const char *name, const char *extension, uint32_t *size)
{
    return yvsdfz(hollvard_compose(drive, directory, name, extension).c_str(), size);
}

int32_t yvflfs(const char *drive, const char *directory, const char *name, const char *extension,
               uint32_t *free_bytes)
{
    *free_bytes = 0;
    std::string local = hollvard_local(hollvard_compose(drive, directory, name, extension).c_str());
    // The nearest folder that exists on the way stands for the drive.
    struct statvfs vfs {};
    // statvfs needs an existing path, so missing components are taken off the end: "/opt/app/new"
    // becomes "/opt/app", then "/opt". A relative path runs out to "" and is asked as ".".
    while (statvfs(local.empty() ? "." : local.c_str(), &vfs) != 0) {
        size_t slash = local.find_last_of('/');
        if (!is_missing(errno) || local.empty())
            return YVSD_FAILED;
        local = slash == std::string::npos ? "" : slash == 0 ? "/" : local.substr(0, slash);
    }
    // More than 4 GB free reads as the most a 32-bit count can say, never as its low bits.
    unsigned __int128 bytes = (unsigned __int128)vfs.f_bavail * vfs.f_frsize;
    *free_bytes = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
    return YVSD_OK;
}

int32_t yvflrm(yvflstream *guard, const char *drive, const char *directory, const char *name,
               const char *extension, const void *read_form)
{
    std::string path = hollvard_compose(drive, directory, name, extension);
    // If guard is open on this very path, the file stays for now and only the flag is set; the
    // program item is not touched either. The match is by text, so both must spell the path alike.
    if (guard && yvtxsm(guard->full_path, path.c_str(), 65535)) {
        guard->remove_on_close = 1;
        return YVSD_OK;
    }
    // The item goes only once the file is gone or was already absent. yvsdra shortens or rewrites
    // the group and item names in place, so read_form must point to writable memory despite its
    // const.
    int32_t status = yvsdrm(path.c_str());
    if (status == YVSD_OK)
        yvsdra(path.c_str(), const_cast<void *>(read_form));
    return status;
}

int32_t yvflmd(const char *drive, const char *directory, const char *name, const char *extension, void *read_form)
{
    std::string path = hollvard_compose(drive, directory, name, extension);
    // An existing folder also gives YVSD_OK, so a repeated call makes the program item anew.
    int32_t status = yvsdmd(path.c_str());
    if (status == YVSD_OK)
        yvsdia(path.c_str(), read_form);
    return status;
}

int32_t yvflrd(const char *drive, const char *directory, const char *name, const char *extension, void *read_form)
{
    std::string path = hollvard_compose(drive, directory, name, extension);
    // A folder that still holds files fails here and keeps its program item.
    int32_t status = yvsdrr(path.c_str());
    if (status == YVSD_OK)
        yvsdra(path.c_str(), read_form);
    return status;
}

int32_t yvflfp(const char *drive, const char *directory, const char *name, const char *extension, char *mode)
{
    std::string path = hollvard_compose(drive, directory, name, extension);
    int32_t exists = 0;
    int32_t status = yvsdex(path.c_str(), &exists);
    // A missing file is no error: YVSD_OK comes back and nothing is changed.
    if (status != YVSD_OK || !exists)
        return status;
    yvtxlc(mode, 65535);
    std::string local = hollvard_local(path.c_str());
    struct stat st {};
    if (stat(local.c_str(), &st) != 0)
        return YVSD_FAILED;
    // 'r' takes every write bit away, 0755 to 0555; any other mode gives the owner read and write,
    // 0444 to 0644.
    mode_t bits = mode[0] == 'r' ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                 : (st.st_mode | S_IRUSR | S_IWUSR);
    // The mask drops the file type bits of st_mode and keeps the permission and special bits.
    if (chmod(local.c_str(), bits & 07777) != 0)
        return errno == EACCES || errno == EPERM ? YVSD_ACCESS_DENIED : YVSD_FAILED;
    return YVSD_OK;
}

int32_t yvsdod(void **search, const char *directory, int32_t *first_pending, int32_t *at_end, char *name,
               uint32_t *size, int32_t *is_directory)
{
    *search = nullptr;
    name[0] = '\0';
    if (size)
        *size = 0;
    *is_directory = 0;
    std::string folder = hollvard_local(directory);
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return YVSD_FAILED;
    auto *listing = new (std::nothrow) Listing{dir, folder};
    if (!listing) {
        // No Listing owns dir yet, so it has to be closed here.
        closedir(dir);
        return YVSD_NO_MEMORY;
    }
    *first_pending = 1;
    *at_end = 0;
    // The first entry is read at once, dots included, so name may hold "." on return. An empty
    // name means there was none.
    if (!next_entry(listing, name, size, is_directory, false))
        *at_end = 1;
    *search = listing;
    return YVSD_OK;
}

int32_t yvsdnx(void *search, const void *, int32_t *first_pending, char *name, uint32_t *size,
               int32_t *is_directory)
{
    auto *listing = static_cast<Listing *>(search);
    if (!listing)
        return YVSD_FAILED;
    // The entry yvsdod read is handed out before the listing advances, unless it is a dot entry or
    // empty. The flag stays set on this way out, so a caller that leaves it set gets the same
    // entry again.
    if (*first_pending && std::strcmp(name, ".") && std::strcmp(name, "..") && *name)
        return YVSD_OK;
    *first_pending = 0;
    // errno is zero at the plain end of the folder, which gives YVSD_NO_SUCH_FILE; a read error
    // gives YVSD_FAILED.
    if (!next_entry(listing, name, size, is_directory, true))
        return errno ? YVSD_FAILED : YVSD_NO_SUCH_FILE;
    return YVSD_OK;
}

int32_t yvsdcd(void *search)
{
    auto *listing = static_cast<Listing *>(search);
    if (!listing)
        return YVSD_FAILED;
    int rc = closedir(listing->dir);
    // The object is freed even when closedir reports an error, so search must not be used again
    // after either result.
    delete listing;
    return rc == 0 ? YVSD_OK : YVSD_FAILED;
}

int32_t yvsdrs(void)
{
    return YVSD_FAILED;
}

int32_t yvsdfv(const char *file, char *version)
{
    version[0] = '\0';
    std::ifstream in(hollvard_local(file), std::ios::binary);
    if (!in)
        return YVSD_FAILED;
    // The extra parentheses keep this from being parsed as a function declaration. The whole file
    // is held in memory while it is searched.
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    if (!hollvard::pe_file_version(image.data(), image.size(), text))
        return YVSD_FAILED;
    yvtxcp(version, text.c_str(), kPathLimit);
    return YVSD_OK;
}

int32_t yvsdev(const char *file, const char *version, int32_t *older)
{
    *older = 0;
    char found[kPathLimit + 1];
    // When no version can be read, *older stays 0, so the status has to be checked before the
    // answer is used.
    int32_t status = yvsdfv(file, found);
    if (status != YVSD_OK)
        return status;
    // Components compare as decimal fractions: '1' and '10' are the same.
    *older = hollvard_compare_versions(found, version, -1, 0, true);
    return YVSD_OK;
}

int32_t yvsdwd(char *buffer, uint16_t size)
{
    // The result is in this system's form, with "/". A buffer that is too small gives YVSD_FAILED.
    if (getcwd(buffer, size))
        return YVSD_OK;
    return errno == EACCES ? YVSD_ACCESS_DENIED : YVSD_FAILED;
}

int32_t yvsdsd(const char *path)
{
    if (!path || !*path)
        return YVSD_OK;
    // This system has no drive letters: only the folder part after a drive is changed to.
    const char *rest = (path[0] && path[1] == ':') ? path + 2 : path;
    // A bare "C:" succeeds without moving anywhere.
    if (!*rest)
        return YVSD_OK;
    if (chdir(hollvard_local(rest).c_str()) == 0)
        return YVSD_OK;
    switch (errno) {
    case ENOENT:
    case ENOTDIR: return YVSD_PATH_NOT_FOUND;
    case EACCES: return YVSD_ACCESS_DENIED;
    default: return YVSD_FAILED;
    }
}

int32_t yvsdcr(char *directory)
{
    char before[4096];
    if (!getcwd(before, sizeof before))
        return YVSD_FAILED;
    // The path is resolved by going there and asking where that is. An empty text yields the
    // current directory; the answer overwrites directory, which therefore needs 260 bytes.
    int32_t status = yvsdsd(directory);
    if (status == YVSD_OK)
        status = yvsdwd(directory, kPathLimit + 1);
    // chdir stands first in the test so that the way back is taken even after a failure, whose
    // status is then kept.
    if (chdir(before) != 0 && status == YVSD_OK)
        status = YVSD_FAILED;
    return status;
}

}  // extern "C"
