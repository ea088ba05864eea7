// The queue listing (procedure 108) of 1,000 entries with every field, 2,000 round trips over
// loopback: a client context against a daemon context in another process, and the same entries
// as XDR over TCP between an rpcgen client and server on libtirpc. Ends with "ratio tirpc: X".
#include <benchmark/benchmark.h>
#include <rpc/rpc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "listing.h"
#include "mospren.h"

namespace {

// Times 2,000 round trips of a 1,000-entry listing over two RPC systems on loopback. main forks
// one server process for each, learns its port through a pipe, connects the two clients, runs both
// benchmarks and stops the servers. The daemon gets its entries from the listing callback; the
// TI-RPC server fills one reply with fill_xdr at its start and returns it for each call. Both take
// the same texts and numbers, so the two sides carry the same content. g_client, g_slot and g_rpc
// must be set before the benchmarks run.
constexpr uint32_t kEntries = 1000;
constexpr uint32_t kAllFields = 0x7ffe0;
// Arrays and not literals, because the rpcgen structures hold char pointers that are not const.
char g_text1[] = "report=payroll.rex", g_text2[] = "scott", g_text3[] = "queued 12:00", g_status[] = "finished";

// ---- ours ----

int32_t connection(void *, int32_t, int32_t, int32_t, const char *) { return 0; }
int32_t run(void *, int32_t, const char *, const char *, int32_t, int32_t *, int32_t *) { return 0; }
int32_t status(void *, int32_t, yulct_status_value *, uint32_t, int32_t *) { return 0; }
int32_t command(void *, int32_t) { return 0; }
int32_t server(void *, int32_t, uint32_t *, uint32_t *, yulct_date *) { return 0; }
int32_t listing(void *, int32_t, uint32_t *flags, uint32_t limit, const char *, uint32_t *count,
                yulct_queue_entry *entries, yulct_date *date, uint32_t *sequence, int32_t *state)
{
    *flags = kAllFields;
    *count = limit < kEntries ? limit : kEntries;
    // count is already cut to limit, so a limit of 200 writes 200 entries and no more. The texts
    // are static, so the pointers stay good after the return.
    for (uint32_t i = 0; i < *count; ++i) {
        yulct_queue_entry &e = entries[i];
        e.job_id = static_cast<int32_t>(i + 1);
        e.kind = 1;
        e.text1 = g_text1;
        e.text2 = g_text2;
        e.number1 = 17;
        e.number2 = 4;
        e.text3 = g_text3;
        e.status.tag = 4;
        e.status.text = g_status;
        for (yulct_date &t : e.times)
            t = yulct_date{2026, 12, 29, 12, 0, 1};
        e.number3 = 3;
        e.unsigned_number = 99;
        e.number4 = 7;
    }
    *date = yulct_date{2026, 12, 29, 12, 0, 0};
    *sequence = 1;
    *state = 0;
    return 0;
}
int32_t job(void *, int32_t, int32_t, const char *, int32_t *, yulct_status_value *, char **, int32_t *, int32_t *)
{
    return 0;
}
int32_t operation(void *, int32_t, int32_t, int32_t, const void *, const char *, int32_t *) { return 0; }
int32_t admin(void *, int32_t, int32_t op, const void *, int32_t *) { return op == 2; }
int32_t destination(void *, int32_t, int32_t, int32_t, const char *, const char *, int32_t *) { return 0; }
int32_t cache(void *, int32_t, const char *, uint32_t, int32_t *) { return 0; }
int32_t next(void *, int32_t, int32_t, const char *, uint32_t, char **, int32_t *) { return 0; }

// The functions go by position, so their order has to follow the members of
// yulct_daemon_callbacks.
const yulct_daemon_callbacks kCallbacks = {connection, run,       status, command, server, listing, job,
                                           operation,  admin,     destination, cache, next, nullptr};

// ---- the TI-RPC peer ----

std::vector<listing_entry> g_xdr_entries;
listing_reply g_xdr_reply;
char g_times[35];
char g_date[7] = {static_cast<char>(0xea), 0x07, 12, 29, 12, 0, 0};

void fill_xdr()
{
    for (int i = 0; i < 5; ++i) {
        const char t[7] = {static_cast<char>(0xea), 0x07, 12, 29, 12, 0, 1};
        std::memcpy(g_times + 7 * i, t, 7);
    }
    g_xdr_entries.resize(kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) {
        listing_entry &e = g_xdr_entries[i];
        e.job_id = static_cast<int>(i + 1);
        e.kind = 1;
        e.text1 = g_text1;
        e.text2 = g_text2;
        e.number1 = 17;
        e.number2 = 4;
        e.text3 = g_text3;
        e.status_tag = 4;
        e.status_number = 0;
        e.status_text = g_status;
        std::memcpy(e.times, g_times, sizeof g_times);
        e.number3 = 3;
        e.unsigned_number = 99;
        e.number4 = 7;
    }
    g_xdr_reply.flags = kAllFields;
    g_xdr_reply.entries.entries_len = kEntries;
    // Points into the vector's storage, so g_xdr_entries must not be resized once the reply is set
    // up.
    g_xdr_reply.entries.entries_val = g_xdr_entries.data();
    std::memcpy(g_xdr_reply.date, g_date, sizeof g_date);
    g_xdr_reply.sequence = 1;
    g_xdr_reply.state = 0;
}

} // namespace

// Ignores the request: every call gets the whole table, whatever limit was sent. The result has to
// outlive the call, since the dispatcher encodes it after the return.
extern "C" listing_reply *listing_1_svc(listing_request *, struct svc_req *)
{
    return &g_xdr_reply;
}

// The rpcgen dispatcher calls this after sending the reply. An xdr_free here, the usual body,
// would free static arrays and the vector's storage; 1 reports success.
extern "C" int listing_prog_1_freeresult(SVCXPRT *, xdrproc_t, caddr_t)
{
    // The reply's storage is the server's own table.
    return 1;
}

namespace {

pid_t start_ours(int *port)
{
    // Carries the port from the child to the parent. The child writes it only after its daemon is
    // initialised, so the parent's read also holds main back until there is a port to connect to.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        yulct_create_parameters p;
        p.flags = 1 | 0x10 | 0x20;
        p.kind = 1;
        p.listen_address = "(ADDRESS=(HOST=127.0.0.1)(PORT=0))";
        p.callbacks = &kCallbacks;
        yulct_context *d = nullptr;
        if (yulctcr_Create(&p, &d) || yulctid_InitDaemon(d))
            _exit(1);
        const int32_t bound = yulct_listen_port(d);
        if (write(fds[1], &bound, sizeof bound) != sizeof bound)
            _exit(1);
        yulctll_ListenLoop(d);
        yulctde_Destroy(d);
        // _exit skips the exit handlers and the stdio buffers that the child got from the parent
        // by the fork.
        _exit(0);
    }
    int32_t bound = 0;
    if (read(fds[0], &bound, sizeof bound) != sizeof bound)
        bound = 0;
    close(fds[0]);
    close(fds[1]);
    *port = bound;
    return pid;
}

extern "C" void listing_prog_1(struct svc_req *, SVCXPRT *);

pid_t start_tirpc(int *port)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        fill_xdr();
        SVCXPRT *xprt = svctcp_create(RPC_ANYSOCK, 0, 0);
        // Protocol 0 keeps the service from being registered with rpcbind, so the client can find
        // it only by the port sent through the pipe.
        if (!xprt || !svc_register(xprt, LISTING_PROG, LISTING_VERS, listing_prog_1, 0))
            _exit(1);
        // RPC_ANYSOCK left the choice of port to the system, so it is read back from the socket,
        // in network byte order.
        sockaddr_in addr{};
        socklen_t length = sizeof addr;
        getsockname(xprt->xp_fd, reinterpret_cast<sockaddr *>(&addr), &length);
        const int32_t bound = ntohs(addr.sin_port);
        if (write(fds[1], &bound, sizeof bound) != sizeof bound)
            _exit(1);
        // Does not return in normal operation; main ends this process with SIGTERM.
        svc_run();
        _exit(0);
    }
    int32_t bound = 0;
    if (read(fds[0], &bound, sizeof bound) != sizeof bound)
        bound = 0;
    close(fds[0]);
    close(fds[1]);
    *port = bound;
    return pid;
}

yulct_context *g_client = nullptr;
int32_t g_slot = -1;
CLIENT *g_rpc = nullptr;

void BM_OursListing(benchmark::State &state)
{
    for (auto _ : state) {
        uint32_t flags = kAllFields, count = 0, stamp[3];
        const yulct_queue_entry *entries = nullptr;
        int32_t listing_state = 0;
        if (yulctqu_QueueUpdate(g_client, g_slot, &flags, kEntries, &count, &entries, stamp, &listing_state) ||
            count != kEntries) {
            state.SkipWithError("listing failed");
            break;
        }
        benchmark::DoNotOptimize(entries);
    }
}

void BM_TirpcListing(benchmark::State &state)
{
    char user[] = "scott";
    for (auto _ : state) {
        listing_request request{kAllFields, kEntries, user};
        // Must be zeroed for each call: XDR decoding allocates storage where it finds a null
        // pointer, and would write through a stale one.
        listing_reply reply{};
        timeval timeout{30, 0};
        if (clnt_call(g_rpc, LISTING, reinterpret_cast<xdrproc_t>(xdr_listing_request),
                      reinterpret_cast<caddr_t>(&request), reinterpret_cast<xdrproc_t>(xdr_listing_reply),
                      reinterpret_cast<caddr_t>(&reply), timeout) != RPC_SUCCESS ||
            reply.entries.entries_len != kEntries) {
            state.SkipWithError("clnt_call failed");
            break;
        }
        // Releases the strings and the entry array that the decoding allocated; without it each of
        // the 2,000 calls would leak a full listing.
        xdr_free(reinterpret_cast<xdrproc_t>(xdr_listing_reply), reinterpret_cast<char *>(&reply));
    }
}

BENCHMARK(BM_OursListing)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TirpcListing)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // A write to a closed connection then fails with an error instead of killing the process. Set
    // before the forks, so that the servers inherit it.
    signal(SIGPIPE, SIG_IGN);
    int ours_port = 0, tirpc_port = 0;
    const pid_t ours = start_ours(&ours_port);
    const pid_t peer = start_tirpc(&tirpc_port);
    const std::string address = "(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(ours_port) + "))";
    yulct_create_parameters p;
    p.flags = 1;
    if (yulctcr_Create(&p, &g_client) || yulctco_Connect(g_client, address.c_str(), &g_slot)) {
        std::fprintf(stderr, "bench_rpc: no connection to the daemon\n");
        return 1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // A port other than 0 makes clnttcp_create connect to it directly instead of asking rpcbind.
    addr.sin_port = htons(static_cast<uint16_t>(tirpc_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int sock = RPC_ANYSOCK;
    g_rpc = clnttcp_create(&addr, LISTING_PROG, LISTING_VERS, &sock, 0, 0);
    if (!g_rpc) {
        std::fprintf(stderr, "bench_rpc: no connection to the TI-RPC server\n");
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("tirpc", "BM_TirpcListing", "BM_OursListing");
    int32_t result = 0;
    // Goes over the client's own connection, so it has to come before yulctde_Destroy. The waitpid
    // on ours below returns only once the daemon has left its listen loop and exited.
    yulctdd_ShutdownDaemon(g_client, g_slot, 0, &result);
    yulctde_Destroy(g_client);
    clnt_destroy(g_rpc);
    kill(peer, SIGTERM);
    waitpid(ours, nullptr, 0);
    waitpid(peer, nullptr, 0);
    benchmark::Shutdown();
    return 0;
}
