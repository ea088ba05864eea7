// The socket folder, listening, accepting and connecting. Every connection is checked for the
// peer's user (SO_PEERCRED) on both ends, and the folder is private to the user, so no other
// user can reach or impersonate a program of the suite.
#include "net.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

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
int socket_path(const char *base_name, sockaddr_un *address) {
    if (!base_name || !*base_name || std::strchr(base_name, '/') || std::strchr(base_name, '\\') ||
        !std::strcmp(base_name, ".") || !std::strcmp(base_name, ".."))
        return NET_BAD_NAME;
    std::string folder;
    if (int r = net_folder(&folder)) return r;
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
    if (!usable_folder(path)) return NET_FOLDER;
    *folder = path;
    return NET_OK;
}

int net_listen(const char *base_name, int *listen_fd) {
    sockaddr_un address;
    if (int r = socket_path(base_name, &address)) return r;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return NET_SYSTEM;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EADDRINUSE) {
            close(fd);
            return NET_SYSTEM;
        }
        // A socket file is there: a live listener keeps it, a dead program's file is replaced.
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (probe >= 0) close(probe);
        if (live || unlink(address.sun_path) != 0 ||
            bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd);
            return live ? NET_REFUSED : NET_SYSTEM;
        }
    }
    if (listen(fd, 64) != 0) {
        close(fd);
        unlink(address.sun_path);
        return NET_SYSTEM;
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
