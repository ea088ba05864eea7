// The folders a run of file actions holds open (see held_folders.h).
#include "held_folders.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The outermost run open on this thread.
thread_local HollvardFolderRun *t_run = nullptr;

// A source opened for reading with `open` (flags to a descriptor).
template <typename Open> int open_reading(Open open)
{
    int fd = open(O_RDONLY | O_CLOEXEC | O_NOATIME);
    // Linux lets only the file's owner or a privileged process ask for O_NOATIME and answers
    // others with EPERM, so for them the file is opened without it.
    if (fd < 0 && errno == EPERM)
        fd = open(O_RDONLY | O_CLOEXEC);
    return fd;
}

}  // namespace

// A nested run leaves t_run to the outer one, so its own slots stay empty.
HollvardFolderRun::HollvardFolderRun()
{
    if (!t_run)
        t_run = this;
}

HollvardFolderRun::~HollvardFolderRun()
{
    if (t_run == this)
        t_run = nullptr;
    for (Held &h : held_)
        let_go(h);
}

void HollvardFolderRun::let_go(Held &h)
{
    if (h.fd >= 0)
        ::close(h.fd);
    if (h.looked >= 0)
        ::close(h.looked);
    // The reset puts both descriptors back to -1, so that letting go twice closes nothing twice.
    h = Held{};
}

// Finding a folder also makes the other slot the next to be replaced: with A in slot 0 and B in
// slot 1, finding A means that a third folder takes the place of B.
HollvardFolderRun::Held *HollvardFolderRun::find(const std::string &folder)
{
    for (int i = 0; i < 2; ++i)
        if ((held_[i].fd >= 0 || held_[i].linked) && held_[i].folder == folder) {
            older_ = 1 - i;
            return &held_[i];
        }
    return nullptr;
}

HollvardFolderRun::Held *HollvardFolderRun::hold(const std::string &folder)
{
    if (Held *h = find(folder))
        return h->fd >= 0 ? h : nullptr;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // A link anywhere on the path, not only at its end, makes the call fail with ELOOP; that
    // failure alone is remembered, as a linked slot with fd -1, so that later files skip the
    // lookup.
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
    // A folder not made yet is looked for again by the next file.
    if (fd < 0 && errno != ELOOP)
        return nullptr;
    Held &h = held_[older_];
    let_go(h);
    h = Held{folder, "", "", int(fd), fd < 0, "", -1};
    older_ = 1 - older_;
    return fd < 0 ? nullptr : &h;
}

bool hollvard_folder_run_open() { return t_run != nullptr; }

int hollvard_held_folder(const std::string &folder)
{
    HollvardFolderRun::Held *h = t_run ? t_run->hold(folder) : nullptr;
    return h ? h->fd : -1;
}

int hollvard_open_held(const std::string &path, int flags, unsigned mode)
{
    const size_t slash = path.find_last_of('/');
    HollvardFolderRun::Held *h =
        t_run && slash != std::string::npos && slash != 0 ? t_run->hold(path.substr(0, slash)) : nullptr;
    // A path with no folder part, or a file directly under the root, takes this way too.
    if (!h)
        return ::open(path.c_str(), flags, mode_t(mode));
    const int fd = ::openat(h->fd, path.c_str() + slash + 1, flags, mode_t(mode));
    // A name missing from the held folder may be missing because the folder itself was removed
    // since: it is let go, and the path says.
    if (fd < 0 && errno == ENOENT) {
        // Letting go makes the next hold look the folder up afresh; a looked-at file kept there is
        // closed with it.
        HollvardFolderRun::let_go(*h);
        return ::open(path.c_str(), flags, mode_t(mode));
    }
    return fd;
}

void hollvard_name_held_folder(const std::string &folder, const std::string &given, const std::string &scope)
{
    if (HollvardFolderRun::Held *h = t_run ? t_run->find(folder) : nullptr; h && h->fd >= 0) {
        h->given = given;
        h->scope = scope;
    }
}

int hollvard_named_folder(const std::string &path, size_t length, const std::string &scope)
{
    if (!t_run)
        return -1;
    for (int i = 0; i < 2; ++i) {
        const HollvardFolderRun::Held &h = t_run->held_[i];
        if (h.fd >= 0 && h.given.size() == length && h.scope == scope && path.compare(0, length, h.given) == 0) {
            t_run->older_ = 1 - i;
            return h.fd;
        }
    }
    return -1;
}

bool hollvard_open_looked(int folder, const char *name)
{
    HollvardFolderRun::Held *h = nullptr;
    // An empty or linked slot has fd -1, so the test for folder >= 0 keeps a caller's -1 from
    // matching it.
    for (int i = 0; t_run && i < 2 && !h; ++i)
        if (t_run->held_[i].fd == folder && folder >= 0)
            h = &t_run->held_[i];
    if (!h)
        return false;
    const int fd = open_reading([&](int flags) { return ::openat(folder, name, flags | O_NOFOLLOW); });
    if (fd < 0)
        return false;
    // One file is kept for each folder, and the earlier one is closed only after the new one is
    // open, so a failed look leaves it in place.
    if (h->looked >= 0)
        ::close(h->looked);
    h->looked = fd;
    h->looked_name = name;
    return true;
}

int hollvard_open_source(const std::string &path, bool held)
{
    const size_t slash = path.find_last_of('/');
    if (HollvardFolderRun::Held *h =
            held && t_run && slash != std::string::npos && slash != 0 ? t_run->find(path.substr(0, slash)) : nullptr;
        h && h->looked >= 0 && path.compare(slash + 1, std::string::npos, h->looked_name) == 0) {
        const int fd = h->looked;
        // The descriptor now belongs to the caller: with -1 here the run neither closes it nor
        // hands it out twice, and a second call opens the file anew.
        h->looked = -1;
        return fd;
    }
    return open_reading([&](int flags) { return held ? hollvard_open_held(path, flags) : ::open(path.c_str(), flags); });
}
