// Feeds arbitrary bytes to the reader of name-server messages in the remote-procedure form, as
// calls arriving from a client on a name server's stream.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "netlayer.h"
#include "nng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int fds[2];
    // The whole input is written before anything reads the other end, so it has to fit the
    // socket's buffer or write would block. The size test comes first, so an oversized input opens
    // no descriptors.
    if (size > 60000 || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    if (size > 0 && write(fds[0], data, size) != static_cast<ssize_t>(size))
        std::abort();
    // With the writing end closed, a reader that wants more bytes sees end of stream instead of
    // waiting for ever.
    close(fds[0]);
    nl_global *global = nullptr;
    if (nlstdgg(&global, 0) != 0)
        return 0;
    nng_client *client = nng_client_new(global);
    if (client && nngtini_init_msg(client, 2) == 0 && nngsini_init_streams(client, 3) == 0) {
        // Entry 0 holds the descriptor from here on; the else branch closes it when setup failed
        // before any entry had it.
        nng_stream &stream = client->streams->entries[0];
        stream.fd = fds[1];
        stream.flags = NNG_CONNECTED | NNG_OPEN | NNG_RPC;
        client->trace_level = 6;
        for (int i = 0; i < 4 && (stream.flags & NNG_OPEN); ++i) {
            int32_t error = 0;
            uint16_t flags = 0, id = 0;
            nng_msg *m = nngtgmr_get_msg_rpc(client, &stream, &error, &flags, &id);
            if (!m)
                continue;
            std::string text;
            nngtoms_output_msg_trace(client, &stream, m, false, &text);
            nngtrms_release_msg(client, m);
        }
    } else {
        close(fds[1]);
    }
    nng_client_free(client);
    nlstdstp(global);
    return 0;
}
