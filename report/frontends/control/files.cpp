// The control's small file services: the checks of file names in its properties, the
// completion of a local output name, and the product folders it finds companion files in.
// Names are this machine's paths: no drive letters, and case is kept, for it matters here.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "ivelmont.h"
#include "registry.h"

namespace {

const char *const kProductKey = "Software\\Quendal\\";

std::string temp_folder()
{
    const char *dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// The pattern must end in XXXXXX, which mkstemp overwrites, hence the writable copy. The empty
// file is left behind so that the name stays taken; name changes only on success.
bool make_unique_file(std::string pattern, std::string &name)
{
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        return false;
    close(fd);
    name = buffer.data();
    return true;
}

} // namespace

// Opens the file instead of only asking for its status, so one that cannot be read counts as
// missing; that is why FileIsReadable needs no check of its own.
bool FileExists(const std::string &name)
{
    if (name.empty())
        return false;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    const bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return file;
}

bool FileIsReadable(const std::string &name)
{
    return FileExists(name);
}

bool FileIsCreatable(const std::string &name)
{
    if (name.empty())
        return false;
    int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st{};
        const bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        close(fd);
        return file;
    }
    if (errno != ENOENT)
        return false;
    // ENOENT also covers a missing folder, so the proof is to create the file. O_EXCL makes sure
    // the unlink below follows only a creation made here, not the opening of a file that appeared
    // meanwhile.
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(name.c_str());
    return true;
}

// Keeps a name that can be written, puts a new unique file into a folder, and otherwise falls back
// to the temporary folder, even for a non-empty name. With prefix "rw" and the folder "/out", name
// becomes something like "/out/rwAb12Cd".
uint32_t MakeLocalOutputName(const char *prefix, std::string &name)
{
    if (!name.empty() && FileIsCreatable(name))
        return 0;
    struct stat st{};
    if (!name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string folder = name;
        if (folder.back() != '/')
            folder += '/';
        if (make_unique_file(folder + prefix + "XXXXXX", name))
            return 0;
    }
    if (make_unique_file(temp_folder() + "/" + prefix + "XXXXXX", name))
        return 0;
    name.clear();
    return kCtlLocalFileBad;
}

// Kind 1 is the folder of the module holding this code, kind 3 the QUENDAL_HOME value, kinds 2 and
// 4 the YM25 value. The result ends in a separator, so callers append a file name directly; on
// failure folder is unchanged.
uint32_t GetProductFolder(int kind, std::string &folder)
{
    if (kind == 1) {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(&GetProductFolder), &info) || !info.dli_fname)
            return kCtlGeneralFailure;
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return kCtlGeneralFailure;
        folder = path.substr(0, slash + 1);
        return 0;
    }
    if (kind < 2 || kind > 4)
        return kCtlGeneralFailure;
    char buffer[258] = {};
    // One byte is held back, so a value that fills the space offered still ends in a zero.
    uint32_t size = sizeof buffer - 1;
    if (sys_registry_query(SYS_HKEY_LOCAL_MACHINE, kProductKey, kind == 3 ? "QUENDAL_HOME" : "YM25", nullptr, buffer,
                           &size) != SYS_REGISTRY_OK)
        return kCtlGeneralFailure;
    std::string value(buffer, strnlen(buffer, sizeof buffer));
    if (value.empty())
        return kCtlGeneralFailure;
    if (value.back() != '/' && value.back() != '\\')
        value += '/';
    folder = value;
    return 0;
}

// The asked kind comes first, then the others from 1 to 4. On a hit name gets the folder put in
// front; on a miss it is unchanged.
uint32_t FindProductFile(int kind, std::string &name)
{
    std::string folder;
    if (GetProductFolder(kind, folder) == 0 && FileIsReadable(folder + name)) {
        name = folder + name;
        return 0;
    }
    for (int other = 1; other <= 4; ++other) {
        if (other == kind)
            continue;
        if (GetProductFolder(other, folder) == 0 && FileIsReadable(folder + name)) {
            name = folder + name;
            return 0;
        }
    }
    return kCtlLocalFileNotFound;
}
