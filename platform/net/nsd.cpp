// The network services stand-in's data entries over the TCP sockets: a failed transfer leaves
// its error on the connection, as the library's callers read it there.
#include "nsd.h"

#include "tcp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The result is all or nothing: net_tcp_send loops until the last byte is handed over, so a
// non-negative result equals length.
long nsdsend(nsd_connection *c, const void *buffer, size_t length)
{
    const long n = net_tcp_send(c->fd, buffer, length);
    if (n < 0)
        c->last_error = NSD_TRANSFER_FAILED;
    return n;
}

long nsdrecv(nsd_connection *c, void *buffer, size_t capacity)
{
    if (!c->ahead.empty() && capacity > 0) {
        // With 10 bytes ahead and a capacity of 4, this hands out 4, keeps 6 in order and leaves
        // the socket untouched, so the call cannot block.
        const size_t n = std::min(capacity, c->ahead.size());
        std::memcpy(buffer, c->ahead.data(), n);
        c->ahead.erase(c->ahead.begin(), c->ahead.begin() + static_cast<ptrdiff_t>(n));
        return static_cast<long>(n);
    }
    const long n = net_tcp_recv(c->fd, buffer, capacity);
    if (n < 0)
        c->last_error = NSD_TRANSFER_FAILED;
    return n;
}

// Cases that break out share the 22 at the end; a failed transfer returns directly, so the error
// nsdsend or nsdrecv left stays in place.
int nsdo(nsd_connection *c, int operation, void *data, size_t *length, uint8_t *, int, int)
{
    nsd_buffer *b = static_cast<nsd_buffer *>(data);
    switch (operation) {
    case NSD_SEND_NOW: {
        if (!data || !length)
            break;
        const long n = nsdsend(c, data, *length);
        if (n < 0)
            return -1;
        *length = static_cast<size_t>(n);
        return 0;
    }
    case NSD_SEND_BUFFER:
        if (!b || b->length > b->capacity)
            break;
        return nsdsend(c, b->address, b->length) < 0 ? -1 : 0;
    case NSD_RECEIVE_BUFFER: {
        // A full buffer is refused, since a receive into no room could return 0, which callers
        // read as a closed peer.
        if (!b || b->length >= b->capacity)
            break;
        const long n = nsdrecv(c, b->address + b->length, b->capacity - b->length);
        if (n < 0)
            return -1;
        b->length += static_cast<size_t>(n);
        return 0;
    }
    default:
        break;
    }
    c->last_error = 22;
    return -1;
}

int32_t nsballoc(nsd_buffer *buffer, size_t size)
{
    *buffer = nsd_buffer{};
    // Size 0 still asks for one byte, so a null result can only mean that memory ran out; capacity
    // records 0 all the same.
    auto *bytes = static_cast<uint8_t *>(std::calloc(size ? size : 1, 1));
    if (!bytes)
        return 12200;
    buffer->address = bytes;
    buffer->capacity = size;
    return 0;
}

void nsbfree(nsd_buffer *buffer)
{
    std::free(buffer->address);
    *buffer = nsd_buffer{};
}
