// Feeds arbitrary bytes to the reader of name-server messages in their ASN.1 form, as a name
// server's reply would arrive on a stream, and dumps what it accepts.
#include <cstdint>
#include <cstring>
#include <string>

#include "netlayer.h"
#include "nng.h"
#include "npl.h"

namespace {

// at never passes size, which keeps the subtraction in read_fn from wrapping.
struct input {
    const uint8_t *data;
    size_t size, at;
};

int32_t read_fn(void *user, uint8_t *bytes, size_t n)
{
    auto *in = static_cast<input *>(user);
    // A request that cannot be met in full copies nothing and leaves at alone: with size 10 and at
    // 8, a read of 4 returns 9.
    if (in->size - in->at < n)
        return 9;
    std::memcpy(bytes, in->data + in->at, n);
    in->at += n;
    return 0;
}
// Output is dropped but reported as written, so only the reading side can fail.
int32_t write_fn(void *, const uint8_t *, size_t) { return 0; }
int32_t flush_fn(void *) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nl_global *global = nullptr;
    if (nlstdgg(&global, 0) != 0)
        return 0;
    nng_client *client = nng_client_new(global);
    input in{data, size, 0};
    nng_stream stream;
    if (client && npl_open(global, read_fn, write_fn, flush_fn, &in, &stream.coder) == 0) {
        stream.flags = NNG_CONNECTED | NNG_OPEN;
        client->trace_level = 6;
        // A null message does not end the loop, since the reader may leave the stream open; the
        // bound of four does, or NNG_OPEN being cleared.
        for (int i = 0; i < 4 && (stream.flags & NNG_OPEN); ++i) {
            int32_t error = 0;
            uint16_t flags = 0, id = 0;
            nng_msg *m = nngtgma_get_msg_asn(client, &stream, &error, &flags, &id);
            if (!m)
                continue;
            std::string text;
            nngtoms_output_msg_trace(client, &stream, m, false, &text);
            nngtrms_release_msg(client, m);
        }
        // The stream goes before the client that it is closed through, and the global goes last.
        nngscls_close_stream(client, &stream, 2);
    }
    nng_client_free(client);
    nlstdstp(global);
    return 0;
}
