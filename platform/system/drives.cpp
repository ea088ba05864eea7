// The drive map and the stand-in network's shares, kept per process: the installer sets the
// letters it needs (or the environment names them) and every path with a letter goes through
// sys_drive_resolve before it reaches the file system.
#include "drives.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace {

// Keeps a table of 26 drive letters and a list of shares behind one mutex, and answers questions
// about a letter from the host directory it stands for. Letters are filled from the environment on
// first use, by sys_drive_map, or by connecting a share that sys_share_add registered. Most
// queries copy the directory out under the lock and then touch the file system without it.
// sys_drive_resolve turns a path with a letter into a host path, matching names without regard to
// case where the exact spelling is absent.
struct Drive {
    std::string directory;
    int type = SYS_DRIVE_FIXED;
    std::string remote;   // the share a connected letter stands for
};

// The lock guards all the other members. Slot 0 is A and slot 25 is Z; a drive's contents count
// only while its mapped flag is set.
struct Map {
    std::mutex lock;
    bool read_environment = false;
    Drive drives[26];
    bool mapped[26] = {};
    std::map<std::string, std::string> shares;   // "\\server\share" folded to upper case
};

// Takes and releases the lock itself, so callers must lock only after it returns: the mutex is not
// recursive. As each entry point gets the map here, the environment is read before any explicit
// mapping, which therefore overrides it.
Map &state()
{
    static Map map;
    std::lock_guard<std::mutex> guard(map.lock);
    if (!map.read_environment) {
        map.read_environment = true;
        for (int i = 0; i < 26; ++i) {
            char name[] = "QUENDAL_DRIVE_A";
            // Index 14 is the final letter of the name, replaced in turn by A to Z.
            name[14] = char('A' + i);
            if (const char *dir = std::getenv(name); dir && *dir) {
                map.drives[i].directory = dir;
                map.mapped[i] = true;
            }
        }
    }
    return map;
}

// Either case gives the same slot, so 'c' and 'C' are both 2; anything but a letter gives -1.
int index_of(char letter)
{
    int c = std::toupper(static_cast<unsigned char>(letter));
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

bool copy_out(const std::string &text, char *out, size_t size)
{
    // The terminator needs room too: a text of 3 characters takes a size of at least 4. On failure
    // the buffer is left untouched.
    if (!out || text.size() + 1 > size)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "\\server\share" in one spelling, slashes of either kind, no trailing separator.
std::string share_key(const char *remote)
{
    // For example "//srv/pub/" becomes "\\SRV\PUB", so sharing and connecting meet on one key
    // whatever the spelling.
    std::string key;
    for (const char *p = remote ? remote : ""; *p; ++p)
        key += *p == '/' ? '\\' : *p;
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return upper(key);
}

// Looks a letter up; false when it is not mapped.
bool directory_of(char letter, std::string *directory, int *type)
{
    int i = index_of(letter);
    if (i < 0)
        return false;
    Map &map = state();
    std::lock_guard<std::mutex> guard(map.lock);
    if (!map.mapped[i])
        return false;
    *directory = map.drives[i].directory;
    if (type)
        *type = map.drives[i].type;
    return true;
}

// The entry of `folder` whose name equals `part` without regard to case, else `part`.
std::string matching_entry(const std::string &folder, const std::string &part, bool known_missing = false)
{
    struct stat st;
    // known_missing spares a second stat when the caller has already seen this spelling fail.
    if (!known_missing && ::stat((folder + "/" + part).c_str(), &st) == 0)
        return part;
    DIR *dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir)
        return part;
    // With no match the part is returned as given, so a path to a file yet to be created still
    // resolves. If several entries differ only in case, the first one readdir returns wins.
    std::string found = part;
    while (dirent *entry = ::readdir(dir)) {
        if (strcasecmp(entry->d_name, part.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

extern "C" {

int sys_drive_map(char letter, const char *directory, int type)
{
    int i = index_of(letter);
    if (i < 0 || type < SYS_DRIVE_REMOVABLE || type > SYS_DRIVE_RAMDISK)
        return SYS_DRIVE_NOT_FOUND;
    Map &map = state();
    std::lock_guard<std::mutex> guard(map.lock);
    // A null directory unmaps the letter, though the type must still be in range.
    map.mapped[i] = directory != nullptr;
    // The empty remote marks the letter as not connected to a share, so sys_share_disconnect will
    // refuse it.
    map.drives[i] = Drive{directory ? directory : "", type, ""};
    return SYS_DRIVE_OK;
}

int sys_drive_type(char letter)
{
    std::string directory;
    int type = SYS_DRIVE_NO_ROOT;
    struct stat st;
    // A mapped letter whose directory is gone answers like an unmapped one.
    if (!directory_of(letter, &directory, &type) || ::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return SYS_DRIVE_NO_ROOT;
    return type;
}

uint32_t sys_drive_mask(void)
{
    Map &map = state();
    std::lock_guard<std::mutex> guard(map.lock);
    uint32_t mask = 0;
    for (int i = 0; i < 26; ++i)
        if (map.mapped[i])
            mask |= 1u << i;
    return mask;
}

int sys_drive_directory(char letter, char *directory, size_t size)
{
    std::string dir;
    if (!directory_of(letter, &dir, nullptr))
        return SYS_DRIVE_NOT_FOUND;
    // Here not ready means that the buffer is null or too small.
    return copy_out(dir, directory, size) ? SYS_DRIVE_OK : SYS_DRIVE_NOT_READY;
}

int sys_drive_label(char letter, char *label, size_t size)
{
    std::string dir;
    if (!directory_of(letter, &dir, nullptr))
        return SYS_DRIVE_NOT_FOUND;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return SYS_DRIVE_NOT_READY;
    std::string text;
    // Without a label file the text stays empty and the call still succeeds.
    if (std::FILE *file = std::fopen((dir + "/.volume-label").c_str(), "rb")) {
        char buffer[64];
        size_t got = std::fread(buffer, 1, sizeof buffer, file);
        std::fclose(file);
        text.assign(buffer, got);
        // A label is one line of at most 32 characters.
        text = text.substr(0, text.find_first_of("\r\n"));
        if (text.size() > 32)
            text.resize(32);
    }
    return copy_out(text, label, size) ? SYS_DRIVE_OK : SYS_DRIVE_NOT_READY;
}

int sys_drive_set_label(char letter, const char *label)
{
    std::string dir;
    if (!directory_of(letter, &dir, nullptr))
        return SYS_DRIVE_NOT_FOUND;
    std::FILE *file = std::fopen((dir + "/.volume-label").c_str(), "wb");
    if (!file)
        return SYS_DRIVE_NOT_READY;
    std::string text = label ? label : "";
    // The label is written uncut; sys_drive_label shortens it when reading.
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that it runs even after a short write, and because buffered data may
    // fail only when flushed.
    ok = std::fclose(file) == 0 && ok;
    return ok ? SYS_DRIVE_OK : SYS_DRIVE_NOT_READY;
}

int sys_drive_space(char letter, uint64_t *free_bytes, uint32_t *cluster_size)
{
    std::string dir;
    if (!directory_of(letter, &dir, nullptr))
        return SYS_DRIVE_NOT_FOUND;
    struct statvfs vfs;
    if (::statvfs(dir.c_str(), &vfs) != 0)
        return SYS_DRIVE_NOT_READY;
    // f_bavail counts blocks of f_frsize bytes open to unprivileged users: 1000 blocks of 4096
    // give 4096000. Widening first keeps the product in 64 bits.
    if (free_bytes)
        *free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    if (cluster_size)
        *cluster_size = uint32_t(vfs.f_frsize);
    return SYS_DRIVE_OK;
}

int sys_drive_file_system(char letter, char *name, size_t size)
{
    std::string dir;
    int type = 0;
    if (!directory_of(letter, &dir, &type))
        return SYS_DRIVE_NOT_FOUND;
    struct statfs fs;
    if (::statfs(dir.c_str(), &fs) != 0)
        return SYS_DRIVE_NOT_READY;
    const char *kind = "UNKNOWN";
    switch (static_cast<unsigned long>(fs.f_type)) {
    // ext2 and ext3 share this magic number with ext4, so they get the same name.
    case 0xEF53: kind = "EXT4"; break;
    case 0x01021994: kind = "TMPFS"; break;
    case 0x794C7630: kind = "OVERLAY"; break;
    case 0x9123683E: kind = "BTRFS"; break;
    case 0x58465342: kind = "XFS"; break;
    case 0x4D44: kind = "FAT"; break;
    case 0x5346544E: kind = "NTFS"; break;
    case 0x9660: kind = "CDFS"; break;
    default: break;
    }
    return copy_out(kind, name, size) ? SYS_DRIVE_OK : SYS_DRIVE_NOT_READY;
}

int sys_drive_resolve(const char *path, char *local, size_t size)
{
    std::string text = path ? path : "";
    // Slashes are turned even when the path has no letter or an unmapped one: "Q:\x" then comes
    // out as "Q:/x".
    for (char &c : text)
        if (c == '\\')
            c = '/';
    std::string directory;
    if (text.size() >= 2 && text[1] == ':' && directory_of(text[0], &directory, nullptr)) {
        // What follows the colon always counts from the mapped directory, so "C:a" and "C:\a"
        // resolve alike.
        std::string rest = text.substr(2);
        std::string out = directory;
        while (out.size() > 1 && out.back() == '/')
            out.pop_back();
        std::vector<std::string> parts;
        size_t at = 0;
        while (at < rest.size()) {
            size_t end = rest.find('/', at);
            if (end == std::string::npos)
                end = rest.size();
            // Repeated slashes give no empty parts.
            if (end > at)
                parts.push_back(rest.substr(at, end - at));
            at = end + 1;
        }
        // The longest leading run of parts that the file system has as they are spelt needs no
        // look at its folders: a group copy resolves two paths a file, most of whose parts are
        // there, and a look at each part was most of its calls to the system.
        std::vector<size_t> ends;
        std::string exact = out;
        for (const std::string &part : parts) {
            exact += "/" + part;
            // Each entry is the length of the path up to that part: "/c" with Data and new.txt
            // gives 7 and 15.
            ends.push_back(exact.size());
        }
        size_t kept = parts.size();
        struct stat st;
        // Tries the whole path first and drops one part at a time. If "/c/Data/new.txt" is missing
        // but "/c/Data" exists, kept ends at 1.
        while (kept > 0 && ::stat(exact.substr(0, ends[kept - 1]).c_str(), &st) != 0)
            --kept;
        if (kept > 0)
            out = exact.substr(0, ends[kept - 1]);
        // Only the first of these parts is known to be missing. Later ones are tried as spelt
        // again, since the folder before them may now have its real case.
        for (size_t i = kept; i < parts.size(); ++i)
            out += "/" + matching_entry(out, parts[i], i == kept);
        // The split loses a final slash, so it is put back: "C:\" on "/c" gives "/c/".
        if (!rest.empty() && rest.back() == '/')
            out += '/';
        text = out;
    }
    // The length returned leaves out the terminator; -1 means the buffer was null or too small.
    return copy_out(text, local, size) ? int(text.size()) : -1;
}

int sys_share_add(const char *server, const char *share, const char *directory)
{
    if (!server || !*server || !share || !*share || !directory)
        return SYS_DRIVE_BAD_NET_NAME;
    Map &map = state();
    std::lock_guard<std::mutex> guard(map.lock);
    // Adding a share again replaces its directory, but letters already connected keep the one
    // copied at connect.
    map.shares[share_key((std::string("\\\\") + server + "\\" + share).c_str())] = directory;
    return SYS_DRIVE_OK;
}

int sys_share_connect(char letter, const char *remote)
{
    int i = index_of(letter);
    if (i < 0)
        return SYS_DRIVE_NOT_FOUND;
    Map &map = state();
    std::lock_guard<std::mutex> guard(map.lock);
    // Any mapping blocks the letter, whether it came from the environment, sys_drive_map or
    // another share.
    if (map.mapped[i])
        return SYS_DRIVE_IN_USE;
    auto share = map.shares.find(share_key(remote));
    if (share == map.shares.end())
        return SYS_DRIVE_BAD_NET_NAME;
    map.mapped[i] = true;
    // The name is kept as the caller spelt it, not as the folded key, and sys_share_remote_name
    // gives it back that way.
    map.drives[i] = Drive{share->second, SYS_DRIVE_REMOTE, remote};
    return SYS_DRIVE_OK;
}

int sys_share_disconnect(char letter)
{
    int i = index_of(letter);
    if (i < 0)
        return SYS_DRIVE_NOT_FOUND;
    Map &map = state();
    std::lock_guard<std::mutex> guard(map.lock);
    // A letter mapped to a plain directory has no remote name, so it is refused and stays mapped.
    if (!map.mapped[i] || map.drives[i].remote.empty())
        return SYS_DRIVE_NOT_CONNECTED;
    map.mapped[i] = false;
    map.drives[i] = Drive{};
    return SYS_DRIVE_OK;
}

int sys_share_remote_name(char letter, char *remote, size_t size)
{
    int i = index_of(letter);
    if (i < 0)
        return SYS_DRIVE_NOT_FOUND;
    Map &map = state();
    std::string name;
    {
        std::lock_guard<std::mutex> guard(map.lock);
        if (!map.mapped[i] || map.drives[i].remote.empty())
            return SYS_DRIVE_NOT_CONNECTED;
        // Copied under the lock, so the size check and the copy out can run after it is released.
        name = map.drives[i].remote;
    }
    if (!remote || name.size() + 1 > size)
        return SYS_DRIVE_MORE_DATA;
    std::memcpy(remote, name.c_str(), name.size() + 1);
    return SYS_DRIVE_OK;
}

}  // extern "C"
