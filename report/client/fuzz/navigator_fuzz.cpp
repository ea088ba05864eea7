// Feeds arbitrary bytes to the navigator readers: the text before the first zero byte as a
// navigator file, the rest as a navigator's reply frame arriving on a connection, whose
// answer is also taken as an interchange's refusal, and as connect data of the exchange.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netlayer.h"
#include "nri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setenv("KUB_ADMIN", "/nonexistent-quendal-fuzz", 1);
    const uint8_t *zero = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    const size_t file_size = zero ? static_cast<size_t>(zero - data) : size;
    nl_global *global = nullptr;
    if (nlstdgg(&global, 0) != 0)
        return 0;
    nrigbi(global); // no file: empty routing data
    nl_params *table = nullptr;
    nlpaprs(reinterpret_cast<const char *>(data), file_size, &table);
    if (table)
        nri_read_navigator_table(global, table);
    nlpatrm(table);
    if (zero) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            const size_t frame = size - file_size - 1;
            if (frame > 0 && write(fds[0], zero + 1, frame) != static_cast<ssize_t>(frame))
                std::abort();
            close(fds[0]);
            nri_connection c;
            c.fd = fds[1];
            uint8_t type = 0;
            std::string reply;
            if (nrgupr(global, &c, &type, &reply, 2048) == 0) {
                nl_nv *answer = nullptr;
                nri_parse_reply(reply, &answer);
                // The same text as an interchange's refusal of a call.
                nl_nv *call = nullptr;
                const char text[] = "(DESCRIPTION=(ADDRESS=(HOST=h)(PORT=1)(CMANAGER_NAME=c)(COMMUNITY=k)))";
                if (answer && nri_routing_data(global) && nlnvcrb(text, sizeof text - 1, &call) == 0) {
                    nri_result result;
                    nricpgi(nri_routing_data(global), call, call, answer, &result);
                    nlnvdeb(call);
                }
                nlnvdeb(answer);
            }
            nsdisc(&c);
        }
        // The same bytes as a caller's connect data arriving at a peer of the exchange.
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            const size_t frame = size - file_size - 1;
            if (frame > 0 && write(fds[0], zero + 1, frame) != static_cast<ssize_t>(frame))
                std::abort();
            close(fds[0]);
            std::string connect;
            nsexchange_read(fds[1], &connect);
            close(fds[1]);
        }
    }
    nlstdstp(global);
    return 0;
}
