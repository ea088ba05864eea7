// Drives as the installer asks about them: space and cluster size, removable or not, the file
// system, the drive with a volume label, the diskette drives, the drive that numbered disks
// are read from, and drive connections to network shares.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "drives.h"
#include "registry.h"

#include <cctype>
#include <cstring>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

char disk_root[260] = "A:\\";

bool has_letter(const char *path)
{
    return path && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

int32_t disk_status(int result)
{
    return result == SYS_DRIVE_OK ? YVSD_OK : YVSD_FAILED;
}

// Free bytes and cluster size of the path's drive, or of the file system holding a path without one.
int32_t space_of(const char *path, uint64_t *free_bytes, uint32_t *cluster)
{
    if (has_letter(path))
        return disk_status(sys_drive_space(path[0], free_bytes, cluster));
    struct statvfs vfs {};
    std::string local = hollvard_local(path);
    if (local.empty() || statvfs(local.c_str(), &vfs) != 0)
        return YVSD_FAILED;
    *free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    *cluster = uint32_t(vfs.f_frsize);
    return YVSD_OK;
}

// The network error map, as the registry's.
int32_t net_status(int result)
{
    switch (result) {
    case SYS_DRIVE_OK: return YVSD_OK;
    case SYS_DRIVE_NOT_FOUND: return YVSD_PATH_NOT_FOUND;
    default: return YVSD_FAILED;
    }
}

// The parts of a remote name, split at backslashes with empty parts skipped.
std::vector<std::string> remote_parts(const std::string &remote)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : remote + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

}  // namespace

char *hollvard_disk_root()
{
    return disk_root;
}

extern "C" {

int32_t yvsdfs(const char *path, uint32_t *free_bytes)
{
    uint64_t bytes = 0;
    uint32_t cluster = 0;
    *free_bytes = 0;
    if (int32_t status = space_of(path, &bytes, &cluster))
        return status;
    // More than 32 bits of space reads as the most there is, never as what wraps round.
    *free_bytes = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
    return YVSD_OK;
}

int32_t yvsdbs(const char *path, uint32_t *cluster)
{
    uint64_t bytes = 0;
    *cluster = 0;
    return space_of(path, &bytes, cluster);
}

int32_t yvsdvrm(const char *path, int32_t *removable)
{
    *removable = 0;
    if (!has_letter(path))
        return YVSD_FAILED;
    int type = sys_drive_type(path[0]);
    if (type == SYS_DRIVE_NO_ROOT)
        return YVSD_FAILED;
    *removable = type == SYS_DRIVE_REMOVABLE || type == SYS_DRIVE_CDROM;
    return YVSD_OK;
}

int32_t yvsddmd(uint32_t *mask)
{
    *mask = sys_drive_mask();
    return *mask ? YVSD_OK : YVSD_FAILED;
}

int32_t yvsddft(char *root, char *kind)
{
    kind[0] = '\0';
    yvtxuc(root, 65535);
    if (!has_letter(root))
        return YVSD_FAILED;
    if (sys_drive_type(root[0]) == SYS_DRIVE_REMOTE) {
        std::strcpy(kind, "remote");
        return YVSD_OK;
    }
    return disk_status(sys_drive_file_system(root[0], kind, 32));
}

int32_t yvsddgv(const char *label, char *root)
{
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        char found[40];
        if (sys_drive_label(letter, found, sizeof found) == SYS_DRIVE_OK && label && yvtxsm(found, label, 39)) {
            root[0] = letter;
            std::strcpy(root + 1, ":\\");
            return YVSD_OK;
        }
    }
    return YVSD_NO_SUCH_LABEL;
}

int32_t yvsdwcp(const char *root, int32_t *compressed)
{
    *compressed = 0;
    uint64_t bytes = 0;
    uint32_t cluster = 0;
    return has_letter(root) ? space_of(root, &bytes, &cluster) : YVSD_FAILED;
}

int32_t yvsddbd(char *letter)
{
    letter[0] = '\0';
    if (!yvsdgos() || std::strcmp(yvsdgos(), "win95") != 0)
        return YVSD_FAILED;
    char value[1024];
    if (yvsdtgsv(nullptr, "HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir",
                 value) != YVSD_OK ||
        !value[0])
        return YVSD_FAILED;
    letter[0] = value[0];
    letter[1] = '\0';
    return YVSD_OK;
}

int32_t yvsdfd(char *root)
{
    if (!root[0]) {
        std::strcpy(root, "A:\\");
        if (int type = sys_drive_type('A'); type != 0)
            return type;
    }
    if (std::strcmp(root, "A:\\") == 0) {
        std::strcpy(root, "B:\\");
        if (int type = sys_drive_type('B'); type != 0)
            return type;
    }
    root[0] = '\0';
    return YVSD_OK;
}

void yvsdud(const char *path)
{
    if (!path || !*path)
        return;
    if (std::strcmp(path, ".") == 0) {
        yvsdwd(disk_root, sizeof disk_root);
        return;
    }
    yvtxcp(disk_root, path, sizeof disk_root - 1);
}

const char *yvsdfwd(void)
{
    return disk_root;
}

int32_t yvsdtngu(const char *path, char **remote)
{
    *remote = nullptr;
    if (!path || !has_letter(path))
        return YVSD_FAILED;
    std::string name(261, '\0');
    int result = sys_share_remote_name(path[0], name.data(), name.size());
    if (result == SYS_DRIVE_MORE_DATA) {
        name.assign(4096, '\0');
        result = sys_share_remote_name(path[0], name.data(), name.size());
    }
    if (result != SYS_DRIVE_OK)
        return net_status(result);
    name.resize(std::strlen(name.c_str()));
    if (std::strlen(path) > 2)
        name += path + 2;
    *remote = yvtxds(name.c_str());
    return *remote ? YVSD_OK : YVSD_NO_MEMORY;
}

int32_t yvsdtnac(const char *server, const char *share, char *root)
{
    std::string candidates = root && root[0] ? std::string(1, root[0]) : "zyxwvutsrqponmlkjihgfedc";
    for (char letter : candidates) {
        char remote[1024];
        if (sys_share_remote_name(letter, remote, sizeof remote) != SYS_DRIVE_OK)
            continue;
        std::vector<std::string> parts = remote_parts(remote);
        if (parts.size() >= 2 && yvtxsm(parts[0].c_str(), server, 65535) && yvtxsm(parts[1].c_str(), share, 65535)) {
            root[0] = letter;
            std::strcpy(root + 1, ":\\");
            return YVSD_OK;
        }
    }
    std::string name = std::string("\\\\") + (server ? server : "") + "\\" + (share ? share : "");
    int result = SYS_DRIVE_IN_USE;
    for (char letter : candidates) {
        result = sys_share_connect(letter, name.c_str());
        if (result == SYS_DRIVE_OK) {
            root[0] = letter;
            std::strcpy(root + 1, ":\\");
            return YVSD_OK;
        }
        if (result != SYS_DRIVE_IN_USE)
            break;
    }
    return net_status(result);
}

}  // extern "C"
