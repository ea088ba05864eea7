// The socket folder, listening, accepting and connecting. Every connection is checked for the
// peer's user (SO_PEERCRED) on both ends, and the folder is private to the user, so no other
// user can reach or impersonate a program of the suite.
//
// Copies of a program start and end at any moment, all under one name. Taking a name is made
// one step under the folder's lock (looking whether a copy holds it, replacing the socket of a
// copy that died): otherwise two copies could both replace a dead one's socket, and a copy that
// ends on its own while another looks would make that one fail. A copy ending removes its name
// while still listening, so it never needs the lock.
#include "net.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// How long a started program's caller waits between tries when no watch tells it of a name.
constexpr int START_RETRY_MS = 5;

bool usable_folder(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(path.c_str(), 0700) != 0) return errno == EEXIST && usable_folder(path);
        if (lstat(path.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The socket path of a base name: the folder and the name in lower case. Names holding a
// separator, dots alone or more than a socket path can hold are refused.
int socket_path(const char *base_name, sockaddr_un *address, std::string *folder_out = nullptr) {
    if (!base_name || !*base_name || std::strchr(base_name, '/') || std::strchr(base_name, '\\') ||
        !std::strcmp(base_name, ".") || !std::strcmp(base_name, ".."))
        return NET_BAD_NAME;
    std::string folder;
    if (int r = net_folder(&folder)) return r;
    if (folder_out) *folder_out = folder;
    std::string path = folder + "/";
    for (const char *c = base_name; *c; ++c) path += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (path.size() >= sizeof address->sun_path) return NET_BAD_NAME;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return NET_OK;
}

bool same_user(int fd) {
    ucred cred {};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

// The folder's lock, held while a name is taken; closing the descriptor gives it back, and so
// does the end of a copy that dies holding it.
class FolderLock {
public:
    explicit FolderLock(const std::string &folder, int how = LOCK_EX)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        while (flock(fd_, how) != 0)
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

enum class Holder { live, dead, gone, unknown };

// Who holds a socket name that is taken. The probe never waits: a listener whose queue is full
// is as live as one that answers.
Holder holder_of(const sockaddr_un &address) {
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return Holder::unknown;
    const int r = connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int e = errno;
    close(probe);
    if (r == 0 || e == EAGAIN || e == EINPROGRESS) return Holder::live;
    if (e == ECONNREFUSED) return Holder::dead;
    if (e == ENOENT) return Holder::gone;
    errno = e;
    return Holder::unknown;
}

}  // namespace

int net_folder(std::string *folder) {
    std::string path;
    if (const char *dir = std::getenv("QUENDAL_NET_DIR"); dir && *dir) {
        path = dir;
    } else if (const char *run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        path = std::string(run) + "/quendal-net";
    } else {
        path = "/tmp/quendal-net-" + std::to_string(geteuid());
    }
    *folder = path;
    return usable_folder(path) ? NET_OK : NET_FOLDER;
}

int net_listen(const char *base_name, int *listen_fd) {
    sockaddr_un address;
    std::string folder;
    if (int r = socket_path(base_name, &address, &folder)) return r;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return NET_SYSTEM;
    auto failed = [fd](int status) {
        const int e = errno;
        close(fd);
        errno = e;
        return status;
    };
    FolderLock lock(folder);
    if (!lock.held()) return failed(NET_SYSTEM);
    // Under the lock a name only changes by a copy that ends removing it, so the name is free
    // by the second bind unless a live copy holds it.
    for (int attempt = 0; bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0; ++attempt) {
        if (errno != EADDRINUSE || attempt == 2) return failed(NET_SYSTEM);
        switch (holder_of(address)) {
        case Holder::live: return failed(NET_REFUSED);
        case Holder::dead:
            // A dead program's file is replaced.
            if (unlink(address.sun_path) != 0 && errno != ENOENT) return failed(NET_SYSTEM);
            break;
        case Holder::gone: break;
        case Holder::unknown: return failed(NET_SYSTEM);
        }
    }
    if (listen(fd, 64) != 0) {
        const int e = errno;
        unlink(address.sun_path);
        errno = e;
        return failed(NET_SYSTEM);
    }
    *listen_fd = fd;
    return NET_OK;
}

void net_unlisten(int listen_fd, const char *base_name) {
    sockaddr_un address;
    // Remove the name only while it is still this socket's: a later copy may have taken it.
    struct stat named {}, ours {};
    if (socket_path(base_name, &address) == NET_OK && stat(address.sun_path, &named) == 0) {
        sockaddr_un bound {};
        socklen_t size = sizeof bound;
        if (getsockname(listen_fd, reinterpret_cast<sockaddr *>(&bound), &size) == 0 &&
            stat(bound.sun_path, &ours) == 0 && ours.st_ino == named.st_ino)
            unlink(address.sun_path);
    }
    close(listen_fd);
}

int net_accept(int listen_fd, int *fd) {
    int c = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return NET_SYSTEM;
    if (!same_user(c)) {
        close(c);
        return NET_WRONG_PEER;
    }
    *fd = c;
    return NET_OK;
}

int net_connect(const char *base_name, int *fd) {
    sockaddr_un address;
    if (int r = socket_path(base_name, &address)) return r;
    int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c < 0) return NET_SYSTEM;
    if (connect(c, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        int e = errno;
        close(c);
        return e == ENOENT || e == ECONNREFUSED ? NET_REFUSED : NET_SYSTEM;
    }
    if (!same_user(c)) {
        close(c);
        return NET_WRONG_PEER;
    }
    *fd = c;
    return NET_OK;
}

int net_wait_started(net_started *started, int timeout_ms) {
    // Without a watch no name's appearing wakes the wait: it lasts one retry interval.
    const bool retry = started->watch < 0 && (timeout_ms < 0 || timeout_ms > START_RETRY_MS);
    pollfd waits[2] = {{started->ended, POLLIN, 0}, {started->watch, POLLIN, 0}};
    int n;
    while ((n = poll(waits, started->watch >= 0 ? 2 : 1, retry ? START_RETRY_MS : timeout_ms)) < 0 &&
           errno == EINTR) {
    }
    if (n < 0) return NET_SYSTEM;
    if (n == 0) return retry ? NET_OK : NET_TIMEOUT;
    if (waits[0].revents) return NET_CLOSED;
    alignas(inotify_event) char events[4096];
    while (read(started->watch, events, sizeof events) > 0) {
    }
    // A name appears when its copy binds it, a moment before that copy listens; both happen
    // under the folder's lock, so once the lock is free the copy listens.
    std::string folder;
    if (int r = net_folder(&folder)) return r;
    FolderLock lock(folder, LOCK_SH);
    return lock.held() ? NET_OK : NET_SYSTEM;
}

void net_started_close(net_started *started) {
    for (int *fd : {&started->watch, &started->ended})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}
