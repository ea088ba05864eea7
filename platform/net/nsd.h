// The data entries of the network services stand-in that the report client services' call
// streams move their bytes with: plain sends and receives, and the generic operation entry
// that works in the buffers a connection owns. They run over the TCP sockets of tcp.h.
//
// Entry points: nsdsend, nsdrecv, nsdo, nsballoc, nsbfree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One of a connection's buffers: where it is, its room, the bytes in use.
struct nsd_buffer {
    uint8_t *address = nullptr;
    size_t capacity = 0;
    size_t length = 0;
    size_t reserved = 0;
};
// A connection's buffer record: receive first, then send.
struct nsd_buffers {
    nsd_buffer receive;
    nsd_buffer send;
};
struct nsd_connection {
    int fd = -1;
    int32_t last_error = 0;            // of the last failed call
    uint8_t flag = 0;                  // handed to nsdo by address
    nsd_buffers *buffers = nullptr;    // the connection's own buffers, when it has them
    // Bytes a server took off the socket before anyone asked, to see whether a whole message
    // has come; a receive hands them out first.
    std::vector<uint8_t> ahead;
};

// The last error of a send or receive the socket failed (the peer gone or the socket broken).
constexpr int32_t NSD_TRANSFER_FAILED = 12536;

// Generic operations of nsdo.
constexpr int NSD_SEND_NOW = 67;      // data: bytes, length: in the count, out what was sent
constexpr int NSD_SEND_BUFFER = 84;   // data: an nsd_buffer whose `length` bytes go out
constexpr int NSD_RECEIVE_BUFFER = 85;  // data: an nsd_buffer that receives behind its `length`
                                        // bytes in use, up to its capacity; `length` grows

// Sends every byte: the count, or -1 with the last error set.
long nsdsend(nsd_connection *c, const void *buffer, size_t length);
// Receives what is there, waiting for one byte at least: the count, 0 when the peer closed,
// -1 with the last error set.
long nsdrecv(nsd_connection *c, void *buffer, size_t capacity);
// One generic operation; `flag` points at the caller's flag byte, the last two arguments are
// the caller's mode words. 0 on success (0 bytes received means the peer closed), -1 with the
// last error set, and -1 with last error 22 for an unknown operation or a missing buffer.
int nsdo(nsd_connection *c, int operation, void *data, size_t *length, uint8_t *flag, int mode, int wait);

// A connection's buffer of `size` zeroed bytes: 0, or 12200 when memory runs out (the buffer
// is left empty). A buffer is freed with nsbfree, which leaves it empty; an empty one is
// ignored.
int32_t nsballoc(nsd_buffer *buffer, size_t size);
void nsbfree(nsd_buffer *buffer);
