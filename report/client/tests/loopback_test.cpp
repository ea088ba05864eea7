// A client and a daemon in two processes on loopback: the opening exchange, a kept synchronous
// run, output files fetched in chunks and compared byte for byte, a refused server-side file
// name, and the codes of creation and connection.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>

#include "client_internal.h"
#include "mospren.h"
#include "names_file.h"
#include "tcp.h"
#include "temporary_folder.h"

namespace {

// Shared by the callbacks through their user pointer. pending_slot is -1 while no run is kept.
// on_run fills it and answer_pending clears it, so one kept run at a time is remembered.
struct server_state {
    int32_t pending_slot = -1;
    std::string cache;
};

int32_t on_connection(void *, int32_t, int32_t, int32_t, const char *) { return 0; }
// Every run becomes job 7, and the line file is overwritten by the latest run. Only a synchronous
// run whose line contains "wait" is kept; the same line run asynchronously is not.
int32_t on_run(void *u, int32_t slot, const char *, const char *line, int32_t sync, int32_t *job, int32_t *pending)
{
    *job = 7;
    // The line as the daemon read it, for the tests of differing character sets.
    std::ofstream(static_cast<server_state *>(u)->cache + "/line", std::ios::binary) << line;
    if (sync && std::string(line).find("wait") != std::string::npos) {
        static_cast<server_state *>(u)->pending_slot = slot;
        *pending = 1;
    }
    return 0;
}
int32_t on_status(void *, int32_t, yulct_status_value *, uint32_t, int32_t *) { return 0; }
int32_t on_command(void *, int32_t) { return 0; }
// Fills just the first counter and c8, with distinct values that the caller of
// yulctdu_DaemonUpdate can recognise.
int32_t on_server(void *, int32_t, uint32_t *counters, uint32_t *c8, yulct_date *)
{
    counters[0] = 11;
    *c8 = 8;
    return 0;
}
int32_t on_listing(void *, int32_t, uint32_t *, uint32_t, const char *, uint32_t *, yulct_queue_entry *, yulct_date *,
                   uint32_t *, int32_t *)
{
    return 0;
}
// Writable arrays because the callbacks hand names out as char *, and static so that the pointers
// stay valid after a callback has returned.
char g_name1[] = "first.bin", g_name2[] = "second.bin", g_name3[] = "third.bin", g_text[] = "done";
int32_t on_job(void *, int32_t, int32_t job, const char *, int32_t *status, yulct_status_value *value, char **name,
               int32_t *kind, int32_t *more)
{
    *status = job == 7 ? 4 : 0;
    // Status 0 with no file name is how a job is reported as not known; the test that asks for job
    // 99 gets YULCT_UNKNOWN_JOB from it.
    if (job != 7)
        return 0;
    value->tag = 4;
    value->text = nullptr;
    *name = g_name1;
    *kind = 3;
    *more = 1;
    return 0;
}
int32_t on_operation(void *, int32_t, int32_t, int32_t, const void *, const char *, int32_t *r)
{
    *r = 1;
    return 0;
}
// The result is 0 for each operation, while the return value is 1 for operation 2 and 0 for the
// others.
int32_t on_admin(void *, int32_t, int32_t operation, const void *, int32_t *r)
{
    *r = 0;
    return operation == 2;
}
int32_t on_destination(void *, int32_t, int32_t, int32_t, const char *, const char *, int32_t *) { return 0; }
int32_t on_cache(void *, int32_t, const char *, uint32_t, int32_t *) { return 0; }
// Continues the list that on_job began with the first file: sequence 1 gives the second file and
// says more follow, and any other sequence gives the third and ends the list.
int32_t on_next(void *, int32_t, int32_t, const char *, uint32_t sequence, char **name, int32_t *more)
{
    *name = sequence == 1 ? g_name2 : g_name3;
    *more = sequence == 1;
    return 0;
}
// The initialisers follow the member order of the structure. The table stays constant;
// start_daemon copies it before setting the idle callback.
const yulct_daemon_callbacks kCallbacks = {on_connection, on_run, on_status, on_command, on_server, on_listing,
                                           on_job, on_operation, on_admin, on_destination, on_cache, on_next, nullptr};

// Byte i is (7i + 3) mod 256: 3, 10, 17 and so on, with 255 at i = 36 and 6 at i = 37. As 7 is
// odd, 256 bytes in a row hold every value, zero and line ends included, hence the binary mode.
void write_file(const std::string &path, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
        out.put(static_cast<char>((i * 7 + 3) & 0xff));
}

// A file that cannot be opened reads as an empty string, so two absent files compare equal.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The daemon of a child process; the kept run is answered from the idle check, as an
// application finishing its work would.
yulct_context *g_daemon = nullptr;
// Both globals are set in the forked child only; the test process keeps its own untouched copies.
server_state g_state;

int32_t answer_pending(void *)
{
    // The job, tag and text sent here are what the waiting yulctrs_RunReportSync hands back.
    // Resetting the slot afterwards makes sure that a run is answered once, however often the idle
    // check comes round.
    if (g_state.pending_slot >= 0) {
        yulctsd_SyncJobDone(g_daemon, g_state.pending_slot, 7, 4, 0, g_text);
        g_state.pending_slot = -1;
    }
    return 0;
}

// Runs a daemon in a child; the port comes back through a pipe.
// `setting`: the daemon's language setting (NLS_LANG), when given.
pid_t start_daemon(const std::string &cache, int *port, const char *setting = nullptr)
{
    int fds[2];
    // On this failure the port is left as the caller set it, which is 0 in these tests, so their
    // check of the port stops them.
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Ends a daemon that nobody shut down after 60 seconds, which also bounds the waitpid of
        // the test process.
        alarm(60);
        // Set after the fork, so the environment of the test process, and thus the client's, does
        // not change.
        if (setting)
            setenv("NLS_LANG", setting, 1);
        g_state.cache = cache;
        yulct_daemon_callbacks cb = kCallbacks;
        cb.idle = answer_pending;
        yulct_create_parameters p;
        p.flags = 1 | 0x10 | 0x20 | 0x40;
        p.kind = 1;
        // Port 0 lets the system pick a free port, so test runs do not collide; the real number is
        // read back below.
        p.listen_address = "(ADDRESS=(HOST=127.0.0.1)(PORT=0))";
        p.callbacks = &cb;
        p.user_data = &g_state;
        p.source_dir = cache.c_str();
        p.cache_dir = cache.c_str();
        // Leaving without writing closes the pipe, which the parent reads as port 0. _exit is used
        // so that the child runs none of the exit handlers or buffered output inherited from the
        // test program.
        if (yulctcr_Create(&p, &g_daemon) || yulctid_InitDaemon(g_daemon))
            _exit(2);
        const int32_t bound = yulct_listen_port(g_daemon);
        if (write(fds[1], &bound, sizeof bound) != sizeof bound)
            _exit(2);
        close(fds[1]);
        yulctll_ListenLoop(g_daemon);
        yulctde_Destroy(g_daemon);
        _exit(0);
    }
    // The parent must drop its own write end first. Otherwise a child that died before writing
    // would leave the read below waiting for an end of file that never comes.
    close(fds[1]);
    int32_t bound = 0;
    if (read(fds[0], &bound, sizeof bound) != sizeof bound)
        bound = 0;
    close(fds[0]);
    *port = bound;
    return pid;
}

// Each test gets its own daemon process, folder and client, so nothing a test leaves on the server
// reaches the next.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache_ = dir_.str() + "/cache";
        mkdir(cache_.c_str(), 0700);
        // The sizes sit around the chunk size: exactly 30720, one byte less, and a few bytes.
        write_file(cache_ + "/first.bin", 30720);
        write_file(cache_ + "/second.bin", 30719);
        write_file(cache_ + "/third.bin", 5);
        pid_ = start_daemon(cache_, &port_);
        ASSERT_GT(port_, 0);
        // The names can be written only once the daemon has reported its port. The entry "down"
        // points at port 1, where no listener is expected.
        names_ = "srv=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(port_) + "))\ndown=(ADDRESS=(HOST=127.0.0.1)(PORT=1))";
        use_system_names(names_);
        yulct_create_parameters p;
        p.flags = 1;
        ASSERT_EQ(yulctcr_Create(&p, &client_), 0u);
    }
    // Runs even when SetUp stopped at an assertion, hence the checks of client_ and pid_. It needs
    // "srv" to resolve and a slot to be free; if the connection fails, the wait lasts until the
    // daemon's alarm.
    void TearDown() override
    {
        int32_t slot = -1, result = 0;
        if (client_ && yulctco_Connect(client_, "srv", &slot) == 0)
            yulctdd_ShutdownDaemon(client_, slot, 0, &result);
        yulctde_Destroy(client_);
        int status = 0;
        // A pid of -1 would make waitpid wait for any child, so it is called for a real one only.
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
    }
    // Removed when the fixture is destroyed, after TearDown has waited for the daemon that uses
    // it.
    TemporaryFolder dir_{"mospren-loopback"};
    std::string cache_, names_;
    pid_t pid_ = -1;
    int port_ = 0;
    yulct_context *client_ = nullptr;
};

TEST_F(Loopback, SyncRunIsAnsweredLaterAndOutputsArriveWhole)
{
    int32_t slot = -1;
    ASSERT_EQ(yulctco_Connect(client_, "srv", &slot), 0u);
    EXPECT_EQ(yulct_slot_level(client_, slot), 6u);
    int32_t job = 0;
    const yulct_status_value *result = nullptr;
    // Blocks until the daemon's idle check answers, because "wait" in the line makes on_run keep
    // the request.
    ASSERT_EQ(yulctrs_RunReportSync(client_, slot, "report=x userid=a/secret@db wait", &job, &result), 0u);
    EXPECT_EQ(job, 7);
    EXPECT_EQ(result->tag, 4);
    ASSERT_STREQ(result->text, "done");
    const std::string local = dir_.str() + "/got";
    mkdir(local.c_str(), 0700);
    ASSERT_EQ(yulctgg_GetOutputGeneral(client_, slot, 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       local.c_str(), nullptr, 1),
              0u);
    for (const char *name : {"first.bin", "second.bin", "third.bin"})
        EXPECT_EQ(read_all(local + "/" + name), read_all(cache_ + "/" + name)) << name;
    // Guards the comparisons above, which would also hold if both sides were missing.
    EXPECT_EQ(read_all(local + "/first.bin").size(), 30720u);
    int32_t status = 0;
    const yulct_status_value *value = nullptr;
    EXPECT_EQ(yulctju_JobUpdate(client_, slot, 99, &status, &value), YULCT_UNKNOWN_JOB);
    EXPECT_EQ(yulctgo_GetOutput(client_, slot, 99, "x", 1), YULCT_UNKNOWN_JOB);
    EXPECT_EQ(yulctdi_Disconnect(client_, slot), 0u);
    EXPECT_EQ(yulctdi_Disconnect(client_, slot), YULCT_NOT_CONNECTED);
}

TEST_F(Loopback, ChunksOfTheExactSizeTakeAnEmptySecondChunk)
{
    int32_t slot = -1;
    ASSERT_EQ(yulctco_Connect(client_, "srv", &slot), 0u);
    struct counts {
        std::vector<uint32_t> chunks;
    } seen;
    // Captures nothing, so it converts to a plain function pointer; the list is reached through
    // the user pointer instead.
    auto write = [](void *u, uint32_t length, const uint8_t *) -> int32_t {
        static_cast<counts *>(u)->chunks.push_back(length);
        return 0;
    };
    ASSERT_EQ(yulctgg_GetOutputGeneral(client_, slot, 7, nullptr, write, nullptr, write, nullptr, &seen, nullptr,
                                       nullptr, 0),
              0u);
    // 30720 bytes: a full chunk and an empty one; 30719: one chunk; 5: one chunk.
    EXPECT_EQ(seen.chunks, (std::vector<uint32_t>{30720, 0, 30719, 5}));
}

TEST_F(Loopback, ServerSideNamesOutsideTheDirectoryAreRefusedAndTheConnectionStays)
{
    int32_t slot = -1;
    ASSERT_EQ(yulctco_Connect(client_, "srv", &slot), 0u);
    const std::string source = dir_.str() + "/x";
    write_file(source, 10);
    const std::string parent = "../x";
    // The test's own folder goes when it ends: the working directory comes back to where it was.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // A destructor rather than a last statement, because a failing ASSERT returns from the test
    // early.
    struct back_home {
        const char *path;
        ~back_home() { EXPECT_EQ(chdir(path), 0); }
    } home{here};
    ASSERT_EQ(chdir(dir_.str().c_str()), 0);
    mkdir("sub", 0700);
    ASSERT_EQ(chdir("sub"), 0);
    // Seen from "sub", this name leads to a file that exists, so the refusal concerns the name and
    // not a missing file. The absolute path below is the same case.
    EXPECT_EQ(yulctps_PutSource(client_, slot, parent.c_str(), 0, 1), YULCT_LEVEL_OR_FILE);
    EXPECT_EQ(yulctps_PutSource(client_, slot, source.c_str(), 0, 1), YULCT_LEVEL_OR_FILE);
    ASSERT_EQ(chdir(dir_.str().c_str()), 0);
    // The same slot is used after two refusals, which shows that the connection survived them.
    EXPECT_EQ(yulctps_PutSource(client_, slot, "x", 0, 1), 0u);
    EXPECT_EQ(read_all(cache_ + "/x"), read_all(source));
    const char *machine = nullptr;
    uint32_t counters[7] = {}, c8 = 0;
    yulct_date date;
    EXPECT_EQ(yulctdu_DaemonUpdate(client_, slot, &machine, counters, &c8, &date), 0u);
    EXPECT_EQ(counters[0], 11u);
    EXPECT_EQ(c8, 8u);
}

TEST_F(Loopback, CreationAndConnectionCodes)
{
    yulct_create_parameters p;
    yulct_context *c = nullptr;
    p.flags = 0;
    EXPECT_EQ(yulctcr_Create(&p, &c), YULCT_BAD_PARAMETERS);
    EXPECT_EQ(c, nullptr);
    p.flags = 1 | 8;
    p.slots = 193;
    EXPECT_EQ(yulctcr_Create(&p, &c), YULCT_TOO_MANY_SLOTS);
    // 192 is the largest count accepted; 193 above is one too many.
    p.slots = 192;
    ASSERT_EQ(yulctcr_Create(&p, &c), 0u);
    yulctde_Destroy(c);
    int32_t slots[5];
    // The fixture's client has room for four connections, so the fifth attempt below fails for
    // want of a slot.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(yulctco_Connect(client_, "srv", &slots[i]), 0u) << i;
    EXPECT_EQ(yulctco_Connect(client_, "srv", &slots[4]), YULCT_NO_FREE_SLOT);
    // Slots are freed first so that the next failures come from the name and the address, and so
    // that TearDown can connect.
    for (int i = 0; i < 4; ++i)
        yulctdi_Disconnect(client_, slots[i]);
    EXPECT_EQ(yulctco_Connect(client_, "nobody", &slots[0]), YULCT_UNKNOWN_SERVER);
    EXPECT_EQ(yulctco_Connect(client_, "down", &slots[0]), YULCT_SERVER_DOWN);
    EXPECT_EQ(yulctce_EngineConnect(client_, "srv", "e", &slots[0]), YULCT_BAD_CONTEXT);
}

// A relay that records both directions of one connection into a file.
pid_t start_relay(int server_port, const std::string &capture, int *port)
{
    int listen_fd = -1;
    // Listening starts before the fork, so the parent knows the port without a pipe and a client
    // may connect before the child reaches its accept.
    if (net_tcp_listen("127.0.0.1", 0, &listen_fd, port) != 0)
        return -1;
    const pid_t pid = fork();
    // Also taken when fork fails, in which case the caller receives -1. The parent's copy of the
    // listening socket is of no use to it.
    if (pid != 0) {
        net_tcp_close(listen_fd);
        return pid;
    }
    alarm(30);
    pollfd wait{listen_fd, POLLIN, 0};
    poll(&wait, 1, 10000);
    int a = -1, b = -1;
    if (net_tcp_accept(listen_fd, &a) || net_tcp_connect("127.0.0.1", server_port, 5000, &b))
        _exit(1);
    std::ofstream out(capture, std::ios::binary);
    pollfd both[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[65536];
    for (;;) {
        // Ten seconds without traffic from either side end the relay, as does an error.
        if (poll(both, 2, 10000) <= 0)
            break;
        bool closed = false;
        for (int i = 0; i < 2; ++i)
            if (both[i].revents) {
                const long n = net_tcp_recv(both[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                out.write(buffer, n);
                // Needed because the child leaves through _exit, which does not destroy the
                // stream; bytes still in its buffer would be lost.
                out.flush();
                net_tcp_send(both[1 - i].fd, buffer, static_cast<size_t>(n));
            }
        if (closed)
            break;
    }
    _exit(0);
}

TEST_F(Loopback, ARecordingRelaySeesNoPassword)
{
    const std::string capture = dir_.str() + "/capture";
    int relay_port = 0;
    const pid_t relay = start_relay(port_, capture, &relay_port);
    ASSERT_GT(relay, 0);
    // The earlier entries are kept because TearDown still connects to "srv" directly.
    const std::string names = names_ + "\nrelay=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(relay_port) + "))";
    use_system_names(names);
    int32_t slot = -1, result = 0, job = 0;
    ASSERT_EQ(yulctco_Connect(client_, "relay", &slot), 0u);
    ASSERT_EQ(yulctqa_QAdminLogin(client_, slot, "admin", "SuperSecret42", &result), 0u);
    ASSERT_EQ(yulctra_RunReportAsync(client_, slot, "report=r userid=scott/Tiger99@db", &job), 0u);
    yulctdi_Disconnect(client_, slot);
    // Closing the connection ends the relay, and waiting for it makes the capture complete before
    // it is read.
    waitpid(relay, nullptr, 0);
    const std::string seen = read_all(capture);
    // An empty capture would pass every search below, so some traffic must have been recorded.
    EXPECT_GT(seen.size(), 100u);
    // The texts themselves, and the user name enciphered beside them, never cross in clear.
    EXPECT_EQ(seen.find("SuperSecret42"), std::string::npos);
    EXPECT_EQ(seen.find("Tiger99"), std::string::npos);
    EXPECT_EQ(seen.find("admin"), std::string::npos);
}

} // namespace

namespace {

// A client of another character set: the daemon reads its texts in its own set, and refuses an
// opener whose set it cannot convert into.
TEST_F(Loopback, TextsOfAnotherCharacterSetArriveConverted)
{
    TemporaryFolder dir("mospren-sets");
    int port = 0;
    const pid_t pid = start_daemon(dir.str(), &port, "AMERICAN_AMERICA.UTF8");
    ASSERT_GT(port, 0);
    use_system_names(names_ + "\nsets=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(port) + "))");
    yulct_create_parameters p;
    p.flags = 1 | 4;
    p.charset = "WE8ISO8859P1";
    yulct_context *latin = nullptr;
    ASSERT_EQ(yulctcr_Create(&p, &latin), 0u);
    int32_t slot = -1, job = 0;
    ASSERT_EQ(yulctco_Connect(latin, "sets", &slot), 0u);
    // A hexadecimal escape takes in all hexadecimal digits that follow; here the space and the
    // slash end the two escapes.
    ASSERT_EQ(yulctra_RunReportAsync(latin, slot, "report=caf\xe9 userid=\xfc/x@db", &job), 0u);
    // One Latin-1 byte becomes two in UTF-8: e9 gives c3 a9 and fc gives c3 bc. The file is
    // complete by now, as on_run closes it before returning the job number.
    EXPECT_EQ(read_all(dir.file("line")), "report=caf\xc3\xa9 userid=\xc3\xbc/x@db");
    yulctdi_Disconnect(latin, slot);
    // A set the daemon does not know: the opening is refused.
    latin->charset = 9999;
    EXPECT_NE(yulctco_Connect(latin, "sets", &slot), 0u);
    // Puts back the set chosen at creation. The connection that follows shows that the daemon
    // outlived the refused opening.
    latin->charset = latin->set.charset;
    int32_t result = 0;
    ASSERT_EQ(yulctco_Connect(latin, "sets", &slot), 0u);
    // TearDown knows only the fixture's daemon, so this second one is stopped and waited for here,
    // before its folder goes.
    EXPECT_EQ(yulctdd_ShutdownDaemon(latin, slot, 0, &result), 0u);
    yulctde_Destroy(latin);
    waitpid(pid, nullptr, 0);
    // A whole language setting names its set too.
    p.charset = "AMERICAN_AMERICA.AL24UTFFSS";
    ASSERT_EQ(yulctcr_Create(&p, &latin), 0u);
    EXPECT_EQ(latin->charset, 870);
    yulctde_Destroy(latin);
    p.charset = "NO_SUCH_SET";
    EXPECT_EQ(yulctcr_Create(&p, &latin), YULCT_BAD_PARAMETERS);
}

} // namespace
