// Feeds arbitrary bytes as a peer's side of a call stream: its representation descriptor, the
// fragment reader, value coders and a typed decode through whichever strategy the peer's
// descriptor selects; a text of "dynamic" makes the rest a descriptor sent ahead of its value.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "ncr.h"
#include "netlayer.h"

namespace {

const ncr_tdesc kValue[] = {
    {NCR_T_RECORD, 0, nullptr, 0, 0},  {NCR_T_CHAR, 0, nullptr, 0, 0},  {NCR_T_INT | NCR_M_SIGNED, 0, nullptr, 0, 0},
    {NCR_T_UNION, -2, nullptr, 0, 0},  {NCR_T_DOUBLE, 0, nullptr, 0, 0}, {NCR_T_SHORT, 0, nullptr, 0, 0},
    {NCR_T_UNION_END, 0, nullptr, 0, 0}, {NCR_T_SHORT, -6, nullptr, 0, 0}, {NCR_T_RECORD_END, 0, nullptr, 0, 0},
    {0, 0, nullptr, 0, 0},
};

const ncr_tdesc kText[] = {{NCR_T_TEXT, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
const ncr_tdesc kShorts[] = {{NCR_T_SHORT, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
// A root record whose pointers reach a text, a counted array and further root records, one of
// them a zero-ended array whose count travels.
extern const ncr_tdesc kNode[];
const ncr_tdesc kNode[] = {
    {NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0}, {NCR_T_INT, 0, nullptr, 0, 0},
    {NCR_T_POINTER, 0, kText, 0, 0},               {NCR_T_POINTER, -2, kShorts, 0, 0},
    {NCR_T_POINTER, 1, kNode, 0, 0},               {NCR_T_POINTER, 0, kNode, 0, 0},
    {NCR_T_RECORD_END, 0, nullptr, 0, 0},          {0, 0, nullptr, 0, 0},
};

const ncr_tdesc kPipe[] = {{NCR_T_CHAR | NCR_M_PIPE, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};
const ncr_tdesc kDynamic[] = {{NCR_M_DYNAMIC, 0, nullptr, 0, 0}, {0, 0, nullptr, 0, 0}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 60000)
        return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    if (size && write(fds[1], data, size) != static_cast<ssize_t>(size)) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    shutdown(fds[1], SHUT_WR);
    nl_global *net = nullptr;
    ncr_global *global = nullptr;
    ncr_stream *stream = nullptr;
    ncr_coder *coder = nullptr;
    ncr_connection connection;
    connection.fd = fds[0];
    if (nlstdgg(&net, 9) == 0 && ncr_global_create(0, &global, 4, net) == 0 &&
        ncrs_kub_create(global, &stream, &connection, NCR_DECODE, 8192) == 0 &&
        ncr_coder_create(global, &coder, stream, nullptr) == 0) {
        if (ncr_stream_next_message(stream) == 0) {
            ncr_rep_set_peer(coder, &stream->peer);
            uint32_t n;
            char *text = nullptr;
            if (ncr_code_u32(coder, &n) == 0 && ncr_code_text(coder, &text, 4096) == 0 &&
                std::strcmp(text, "dynamic") == 0) {
                void *value = nullptr;
                ncr_code_typed(coder, &value, 0, kDynamic);
                coder->options = NCR_OWNS_DECODED;
                stream->mode = NCR_FREE;
                ncr_code_typed(coder, nullptr, 0, kDynamic);
            } else if (text && std::strcmp(text, "pipe") == 0) {
                ncr_pipe pipe;
                pipe.push = [](ncr_pipe *, uint8_t *) -> uint32_t { return 0; };
                ncr_code_typed(coder, &pipe, 0, kPipe);
            } else if (text) {
                uint8_t image[4096];
                ncr_code_typed(coder, image, sizeof image, kValue);
                coder->options = NCR_ALIAS_TRACKING | NCR_OWNS_DECODED;
                void *node = nullptr;
                ncr_code_typed(coder, &node, 0, kNode);
                stream->mode = NCR_FREE;
                ncr_code_typed(coder, nullptr, 0, kNode);
            }
            delete[] text;
        }
    }
    ncr_coder_destroy(coder);
    ncr_stream_destroy(stream);
    ncr_global_destroy(global);
    nlstdstp(net);
    close(fds[0]);
    close(fds[1]);
    return 0;
}
