// TCP sockets for the report client services: blocking sockets with a bounded connect, an
// optional deadline on every wait of a socket, and a poll-based wait over several of them. Sends ignore SIGPIPE so a vanished peer is an error
// code, never a signal.
#include "tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Fills an IPv4 address and returns 0 or an errno value. A null or empty host means loopback, for
// listeners too, so a listener without a host is reachable from this machine only.
int resolve(const char *host, int port, sockaddr_in *addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sin_family = AF_INET;
    addr->sin_port = htons(static_cast<uint16_t>(port));
    if (!host || !*host || std::strcmp(host, "localhost") == 0)
        host = "127.0.0.1";
    // A dotted address is taken as it stands; only other names go to the resolver, which may block
    // and whose first IPv4 answer is used.
    if (inet_pton(AF_INET, host, &addr->sin_addr) == 1)
        return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return EHOSTUNREACH;
    addr->sin_addr = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 0;
}

// Turns off Nagle's algorithm, so that a small message goes out at once instead of waiting for the
// acknowledgement of earlier data.
void tune(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

int net_tcp_listen(const char *host, int port, int *fd, int *bound_port)
{
    sockaddr_in addr;
    if (int e = resolve(host, port, &addr))
        return e;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return errno;
    int one = 1;
    // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(s, 128) != 0) {
        // errno is saved first because close may overwrite it.
        const int e = errno;
        close(s);
        return e;
    }
    socklen_t length = sizeof addr;
    // Reads the address back because port 0 lets the kernel choose; bound_port then receives the
    // real number.
    getsockname(s, reinterpret_cast<sockaddr *>(&addr), &length);
    *fd = s;
    if (bound_port)
        *bound_port = ntohs(addr.sin_port);
    return 0;
}

int net_tcp_accept(int listen_fd, int *fd)
{
    const int s = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0)
        return errno;
    // The accepted socket works blocking like every other connection; the non-blocking accept
    // only keeps a connection that vanished between the wait and the accept from stalling us.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    tune(s);
    *fd = s;
    return 0;
}

// The socket starts non-blocking so that poll, not the kernel's own connect timeout, bounds the
// wait; a negative timeout_ms waits without limit. On failure the socket is closed and fd is left
// unwritten.
int net_tcp_connect(const char *host, int port, int timeout_ms, int *fd)
{
    sockaddr_in addr;
    if (int e = resolve(host, port, &addr))
        return e;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return errno;
    int e = 0;
    if (connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        e = errno;
        if (e == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            const int n = poll(&p, 1, timeout_ms);
            if (n == 0) {
                e = ETIMEDOUT;
            } else if (n < 0) {
                e = errno;
            } else {
                socklen_t length = sizeof e;
                // Writability only says that the attempt has ended. SO_ERROR tells how: 0 when
                // connected, otherwise the errno of the failure, which replaces EINPROGRESS in e.
                getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &length);
            }
        }
    }
    if (e) {
        close(s);
        return e;
    }
    // Back to blocking mode, on which net_tcp_send and net_tcp_recv rely to wait for the peer.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    tune(s);
    *fd = s;
    return 0;
}

long net_tcp_send(int fd, const void *data, size_t length)
{
    const char *at = static_cast<const char *>(data);
    size_t done = 0;
    while (done < length) {
        // The kernel may take only part: if 600 of 1000 bytes go out, the next round sends 400
        // from offset 600.
        const ssize_t n = send(fd, at + done, length - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

// Returns the bytes received, 0 at the end of the stream, or -1 with errno set. A reset connection
// counts as an end too, and an expired deadline from net_tcp_set_deadline comes back as -1.
long net_tcp_recv(int fd, void *data, size_t capacity)
{
    for (;;) {
        const ssize_t n = recv(fd, data, capacity, 0);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return errno == ECONNRESET ? 0 : -1;
    }
}

long net_tcp_recv_now(int fd, void *data, size_t capacity)
{
    for (;;) {
        const ssize_t n = recv(fd, data, capacity, MSG_DONTWAIT);
        if (n >= 0)
            return n;
        // Nothing waiting is -2, kept apart from 0, which means the peer has closed.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -2;
        if (errno != EINTR)
            return errno == ECONNRESET ? 0 : -1;
    }
}

// Sets the limit for each single wait, not for a whole transfer: 1500 ms becomes 1 s and 500000
// µs. A value of 0 removes the limit.
int net_tcp_set_deadline(int fd, int ms)
{
    timeval limit{};
    limit.tv_sec = ms / 1000;
    limit.tv_usec = (ms % 1000) * 1000;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
        return errno;
    return 0;
}

// Finds the user owning the other end by looking up the peer's socket in the kernel's TCP table.
// That works only for a peer on this machine; without a matching row the result is ENOENT.
int net_tcp_peer_uid(int fd, unsigned *uid)
{
    sockaddr_in mine{}, theirs{};
    socklen_t length = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&mine), &length) != 0)
        return errno;
    length = sizeof theirs;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&theirs), &length) != 0)
        return errno;
    if (mine.sin_family != AF_INET || theirs.sin_family != AF_INET)
        return ENOENT;
    // The peer's row has its address as the local one and ours as the remote one; the table
    // writes an address as the 32-bit word in host order and the port in hexadecimal.
    char wanted_local[32], wanted_remote[32];
    std::snprintf(wanted_local, sizeof wanted_local, "%08X:%04X", theirs.sin_addr.s_addr, ntohs(theirs.sin_port));
    std::snprintf(wanted_remote, sizeof wanted_remote, "%08X:%04X", mine.sin_addr.s_addr, ntohs(mine.sin_port));
    FILE *table = std::fopen("/proc/net/tcp", "r");
    if (!table)
        return errno;
    char line[512];
    int found = ENOENT;
    while (found == ENOENT && std::fgets(line, sizeof line, table)) {
        char local[64], remote[64];
        unsigned id = 0;
        // The starred fields are skipped up to the user id. The table's heading line has no
        // leading number, so it yields no fields and is passed over.
        if (std::sscanf(line, " %*d: %63s %63s %*x %*x:%*x %*x:%*x %*x %u", local, remote, &id) == 3 &&
            std::strcmp(local, wanted_local) == 0 && std::strcmp(remote, wanted_remote) == 0) {
            *uid = id;
            found = 0;
        }
    }
    std::fclose(table);
    return found;
}

void net_tcp_close(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Ends both directions but keeps the descriptor, so a thread blocked in a receive on it wakes with
// an end of stream; net_tcp_close is still needed.
void net_tcp_shutdown(int fd)
{
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

// Returns how many sockets are ready, 0 on timeout, or -1 with errno set. The caller's ready array
// needs room for count entries, as all may be ready together.
int net_event_wait(const int *fds, size_t count, int timeout_ms, size_t *ready)
{
    std::vector<pollfd> polls(count);
    for (size_t i = 0; i < count; ++i)
        polls[i] = pollfd{fds[i], POLLIN, 0};
    int n;
    do
        n = poll(polls.data(), polls.size(), timeout_ms);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n;
    int found = 0;
    // Indexes are stored in ascending order: if sockets 0 and 2 of three are ready, ready holds 0,
    // 2 and the result is 2. Hang-ups and errors count as ready, so the next receive reports them.
    for (size_t i = 0; i < count; ++i)
        if (polls[i].revents)
            ready[found++] = i;
    return found;
}
