// Streams to name servers: a fixed cache of connections, each with an element coder on top.
// An open stream to the same address is reused; a full cache closes the least used and
// oldest unpinned stream. Reads are bounded in time, so a peer that stops mid-message only
// fails its stream.
#include <cstring>
#include <string>
#include <new>

#include "ncr.h"
#include "netlayer.h"
#include "nng.h"
#include "npl.h"
#include "nri.h"
#include "tcp.h"

namespace {

constexpr uint32_t kMaxStreams = 64;
constexpr size_t kConnectSize = 1060;
// The longest pause inside one message before its stream counts as broken.
constexpr int kReadPauseMs = 10000;

// Stream lines go to the client's trace, and to the context's trace under the streams
// component.
void nngs_trace(nng_client *client, const char *format, unsigned long value = 0)
{
    if (client->trace && client->trace_level > 0) {
        std::fprintf(client->trace, format, value);
        std::fflush(client->trace);
    }
    nldtr1(client->global, "nngsgts_get_stream_cache", NLDT_INFO, NLDT_STREAMS, format, value);
}

} // namespace

int32_t nngsrd_read_stream(void *user, uint8_t *bytes, size_t n)
{
    auto *s = static_cast<nng_stream *>(user);
    while (n > 0) {
        size_t ready = 0;
        if (net_event_wait(&s->fd, 1, kReadPauseMs, &ready) <= 0)
            return 12535;
        const long got = net_tcp_recv(s->fd, bytes, n);
        if (got <= 0)
            return 12537;
        bytes += got;
        n -= static_cast<size_t>(got);
    }
    return 0;
}

int32_t nngswrt_write_stream(void *user, const uint8_t *bytes, size_t n)
{
    auto *s = static_cast<nng_stream *>(user);
    return net_tcp_send(s->fd, bytes, n) == static_cast<long>(n) ? 0 : 12547;
}

int32_t nngsfls_flush_stream(void *)
{
    return 0;
}

int32_t nngsnad_new_stream_addr(nng_client *client, const char *text, size_t length, std::string *address)
{
    try {
        address->assign(text, length);
    } catch (const std::bad_alloc &) {
        return nlersic(client->global, NNG_FACILITY, 1104, 0, 0, 0);
    }
    return 0;
}

void nngsfad_free_stream_addr(std::string *address)
{
    *address = std::string();
}

int nngscsa_compare_stream_addr(nng_client *, const std::string &address, const std::string &entry)
{
    return address.size() == entry.size() && std::memcmp(address.data(), entry.data(), address.size()) == 0;
}

int32_t nngsnse_ns_error(nng_client *client, const nri_result &result, bool reset)
{
    nl_param_error record;
    nserr2pe(result, &record);
    nlerlpe(client->global, &record);
    const int32_t code = result.ns_error != 0 ? result.ns_error : result.error;
    if (reset)
        nlerrse(client->global);
    return code;
}

int32_t nngsini_init_streams(nng_client *client, uint32_t capacity)
{
    if (client->streams)
        return 0;
    if (client->global && nlemfireg(client->global, NNG_KUB_FACILITY, "NETWORK", "KUB") != 0)
        return nlersec(client->global, NNG_FACILITY, 5, 0, 0, 0);
    client->streams.reset(new (std::nothrow) nng_streams);
    if (!client->streams)
        return nlerasi(client->global, NNG_FACILITY, 1101, sizeof(nng_streams));
    client->streams->capacity = capacity > kMaxStreams ? kMaxStreams : capacity;
    try {
        client->streams->entries.resize(client->streams->capacity);
    } catch (const std::bad_alloc &) {
        client->streams.reset();
        return nlerasi(client->global, NNG_FACILITY, 1102, capacity * sizeof(nng_stream));
    }
    if (int32_t e = nsgblini(client->global, &client->streams->services)) {
        client->streams.reset();
        return nlersec(client->global, NNG_KUB_FACILITY, e, 0, 0, 0);
    }
    return 0;
}

void nngsdei_deinit_streams(nng_client *client)
{
    if (!client->streams) {
        nngsfrb_free_rpc_buffers(client);
        return;
    }
    for (nng_stream &s : client->streams->entries)
        nngscls_close_stream(client, &s, 2);
    nngsfrb_free_rpc_buffers(client);
    nsgbltrm(client->streams->services);
    client->streams.reset();
}

void nngscls_close_stream(nng_client *client, nng_stream *s, int)
{
    if (!(s->flags & NNG_CONNECTED))
        return;
    if ((s->flags & NNG_OPEN) && !(s->flags & NNG_LOCAL))
        npl_close(s->coder);
    if (s->binding) {
        nngtrcb_remove_calls_of_binding(client, s->binding);
        if (s->pending)
            ncr_end_call(s->pending);
        ncr_unbind(s->binding);
    }
    delete s->rpc_connection;
    nri_connection connection;
    connection.fd = s->fd;
    nsdisc(&connection, 64);
    *s = nng_stream{};
}

int nngsfos_find_open_stream(nng_client *client, const std::string &address)
{
    if (!client->streams)
        return 0;
    for (const nng_stream &s : client->streams->entries)
        if ((s.flags & NNG_OPEN) && nngscsa_compare_stream_addr(client, address, s.address))
            return 1;
    return 0;
}

nng_stream *nngsgts_get_stream_cache(nng_client *client, const std::string *address)
{
    nng_streams *block = client->streams.get();
    if (!block || block->capacity == 0) {
        nlersic(client->global, NNG_FACILITY, 1104, 0, 0, 0);
        return nullptr;
    }
    nng_stream *free_entry = nullptr, *candidate = nullptr;
    for (nng_stream &s : block->entries) {
        if (!(s.flags & NNG_OPEN)) {
            if (!free_entry)
                free_entry = &s;
            if (!address)
                break;
            continue;
        }
        if (address && nngscsa_compare_stream_addr(client, *address, s.address))
            return &s;
        if (!free_entry && s.pins == 0 &&
            (!candidate || (s.stamp < candidate->stamp && s.messages < candidate->messages)))
            candidate = &s;
    }
    nng_stream *used = free_entry;
    if (!used) {
        if (!candidate) {
            nngs_trace(client, "no streams available, cache is full and pinned\n");
            return nullptr;
        }
        nngs_trace(client, "cache is full; closing stream UID %lu\n", static_cast<unsigned long>(candidate->uid));
        nngscls_close_stream(client, candidate, 1);
        used = candidate;
    }
    nngscls_close_stream(client, used, 1);
    *used = nng_stream{};
    used->uid = ++block->next_uid;
    return used;
}

int32_t nngsget_get_stream(nng_client *client, const std::string &address, nng_stream **out)
{
    *out = nullptr;
    nng_stream *s = nngsgts_get_stream_cache(client, &address);
    if (!s)
        return nlersec(client->global, NNG_FACILITY, 1, 0, 0, 0);
    if (s->flags & NNG_OPEN) {
        *out = s;
        return 0;
    }
    if (int32_t e = nngsnad_new_stream_addr(client, address.data(), address.size(), &s->address))
        return e;
    nl_nv *binding = nullptr;
    if (nlnvcrb(address.data(), address.size(), &binding) == 0) {
        if (nlnvgap(binding, "CONNECT_DATA/RPC"))
            s->flags |= NNG_RPC;
        nlnvdeb(binding);
    }
    nri_connection connection;
    std::string descriptor = address;
    nri_result result;
    if (nricall(client->global, &connection, &descriptor, kConnectSize, nullptr, 0, &result) != 0 ||
        nsevreg(client->streams->services, &connection.fd, 1) != 0) {
        if (result.ns_error == 0 && result.error == 0)
            result.ns_error = 12200;
        nsdisc(&connection, 64);
        nngsnse_ns_error(client, result, false);
        nngsfad_free_stream_addr(&s->address);
        *s = nng_stream{};
        nngs_trace(client, "open failure, error stack follows\n");
        if (nldtlevel(client->global) >= 2)
            nlerpestk(client->global);
        return nlersec(client->global, NNG_FACILITY, 3, 0, 0, 0);
    }
    s->fd = connection.fd;
    s->flags |= NNG_CONNECTED;
    if (npl_open(client->global, nngsrd_read_stream, nngswrt_write_stream, nngsfls_flush_stream, s, &s->coder) != 0) {
        nngscls_close_stream(client, s, 2);
        return nlersec(client->global, NNG_FACILITY, 3, 0, 0, 0);
    }
    s->version = 5;
    s->flags |= NNG_OPEN;
    *out = s;
    return 0;
}

uint32_t nngs_wait_seconds(uint32_t timeout)
{
    if (timeout == 0)
        return 0;
    const uint32_t seconds = (timeout + 50) / 100;
    return seconds < 1 ? 1 : seconds;
}

int nngswts_wait_stream(nng_client *client, nng_stream *s, uint32_t timeout)
{
    const uint32_t seconds = nngs_wait_seconds(timeout);
    ns_global *services = client->streams ? client->streams->services : nullptr;
    uint8_t event = 0;
    nri_result result;
    if (nsevreg(services, nullptr, 0) != 0 ||
        nsevwtsg(services, s->fd, seconds == 0 ? -1 : static_cast<int>(seconds * 1000), &event, &result) != 0) {
        if (result.ns_error == 0)
            result.ns_error = 12560;
        nngsnse_ns_error(client, result, true);
        return -1;
    }
    return event;
}
