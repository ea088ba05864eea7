// Feeds arbitrary bytes to the daemon side's request decoders as a client's call stream would
// bring them: the first byte picks the procedure, the rest is the stream (the peer's
// representation descriptor, then fragments).
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "client_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 70000)
        return 0;
    const int code = data[0] % 18 + 1;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    if (size > 1 && write(fds[1], data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    shutdown(fds[1], SHUT_WR);
    yulct_create_parameters p;
    p.flags = 1;
    yulct_context *x = nullptr;
    ncr_stream *stream = nullptr;
    ncr_coder *coder = nullptr;
    ncr_connection connection;
    connection.fd = fds[0];
    if (yulctcr_Create(&p, &x) == 0 && ncrs_kub_create(x->routines, &stream, &connection, NCR_DECODE, 8192) == 0 &&
        ncr_coder_create(x->routines, &coder, stream, nullptr) == 0) {
        x->current = 0;
        x->slots[0].level = 6;
        if (ncr_stream_next_message(stream) == 0) {
            ncr_rep_set_peer(coder, &stream->peer);
            if (yulct_request_coders[code])
                yulct_request_coders[code](coder, x);
            if (x->record.listing_count > YULCT_LISTING_MAX || x->record.chunk.length > YULCT_CHUNK ||
                x->record.unique_length > 36)
                __builtin_trap();
        }
    }
    ncr_coder_destroy(coder);
    ncr_stream_destroy(stream);
    yulctde_Destroy(x);
    close(fds[0]);
    close(fds[1]);
    return 0;
}
