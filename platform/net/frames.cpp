// Framing of the protocol's messages on a connection: the 28-byte block header, least
// significant byte first, and the data. A header is checked in full before its length sizes
// any buffer.
#include "net.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// net_send writes one header and its data; on the receiving side net_reader_fill appends whatever
// one read brings, and net_reader_take cuts one complete frame off the front by way of net_parse.
// NET_MORE means that the frame is unfinished and another fill is needed. One fill can bring
// several frames, so a caller should take until NET_MORE before it waits on the descriptor again.
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool write_all(int fd, const uint8_t *head, const void *data, size_t length) {
    iovec parts[2] = {{const_cast<uint8_t *>(head), NET_HEADER_SIZE}, {const_cast<void *>(data), length}};
    size_t total = NET_HEADER_SIZE + length;
    size_t sent = 0;
    while (sent < total) {
        iovec now[2];
        int n = 0;
        // Skips what earlier rounds sent. With 10 data bytes and 30 of 38 sent, the header uses up
        // 28 and the data resumes at byte 2 with 8 left. Empty data never becomes a part of its
        // own.
        size_t skip = sent;
        for (auto &part : parts) {
            if (skip >= part.iov_len) {
                skip -= part.iov_len;
                continue;
            }
            now[n].iov_base = static_cast<uint8_t *>(part.iov_base) + skip;
            now[n].iov_len = part.iov_len - skip;
            skip = 0;
            ++n;
        }
        msghdr message {};
        message.msg_iov = now;
        message.msg_iovlen = static_cast<size_t>(n);
        ssize_t w = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

void net_put_header(const net_header &h, uint8_t out[NET_HEADER_SIZE]) {
    const uint32_t words[7] = {h.message, h.to, h.from, h.value, h.count, h.length, h.sequence};
    for (int i = 0; i < 7; ++i) put32(out + 4 * i, words[i]);
}

int net_send(int fd, net_header header, const void *data, uint32_t length) {
    if (length > NET_MAX_DATA) return NET_BAD_FRAME;
    // The length argument replaces whatever the caller's header held, so header and data agree.
    header.length = length;
    uint8_t head[NET_HEADER_SIZE];
    net_put_header(header, head);
    return write_all(fd, head, data, length) ? NET_OK : NET_SYSTEM;
}

// The header fields are filled in before they are checked, so *h counts only with NET_OK, and
// *used is set only then.
int net_parse(const uint8_t *bytes, size_t size, net_header *h, size_t *used) {
    if (size < NET_HEADER_SIZE) return NET_MORE;
    h->message = get32(bytes);
    h->to = get32(bytes + 4);
    h->from = get32(bytes + 8);
    h->value = get32(bytes + 12);
    h->count = get32(bytes + 16);
    h->length = get32(bytes + 20);
    h->sequence = get32(bytes + 24);
    if (h->message < NET_INITIATE || h->message > NET_CALD || h->length > NET_MAX_DATA) return NET_BAD_FRAME;
    // Every text of a call ends with its NUL, so a call cannot hold more texts than bytes.
    bool call = h->message == NET_CALL || h->message == NET_ACAL;
    if (call ? h->count > h->length : h->count != 0) return NET_BAD_FRAME;
    // size is at least the header size here, so the subtraction cannot wrap. A length of 5 needs
    // 33 bytes in all.
    if (size - NET_HEADER_SIZE < h->length) return NET_MORE;
    *used = NET_HEADER_SIZE + h->length;
    return NET_OK;
}

int net_reader_fill(int fd, net_reader *reader) {
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            reader->bytes.insert(reader->bytes.end(), chunk, chunk + n);
            return NET_OK;
        }
        if (n == 0) return NET_CLOSED;
        if (errno != EINTR) return NET_SYSTEM;
    }
}

int net_reader_take(net_reader *reader, net_header *header, std::vector<uint8_t> *data) {
    size_t used = 0;
    int r = net_parse(reader->bytes.data(), reader->bytes.size(), header, &used);
    // Unless a whole frame is there, the buffered bytes and *data stay as they were, though
    // *header may already be overwritten.
    if (r != NET_OK) return r;
    data->assign(reader->bytes.begin() + NET_HEADER_SIZE, reader->bytes.begin() + static_cast<std::ptrdiff_t>(used));
    reader->bytes.erase(reader->bytes.begin(), reader->bytes.begin() + static_cast<std::ptrdiff_t>(used));
    return NET_OK;
}

int net_wait(const int *fds, size_t count, int timeout_ms, size_t *ready) {
    std::vector<pollfd> polls(count);
    for (size_t i = 0; i < count; ++i) polls[i] = {fds[i], POLLIN, 0};
    for (;;) {
        int n = poll(polls.data(), polls.size(), timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return NET_SYSTEM;
        if (n == 0) return NET_TIMEOUT;
        // The lowest ready index wins, so the order of fds is a priority. Any event counts, hangup
        // and error included, which the caller then meets when it reads.
        for (size_t i = 0; i < count; ++i)
            if (polls[i].revents) {
                *ready = i;
                return NET_OK;
            }
    }
}
