// Peers written by hand against the client: a server answering other protocol levels, replies
// whose counts and lengths do not fit the request record, and a recording relay between a
// client and a daemon that must not see the passwords that cross it.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "client_internal.h"
#include "names_file.h"
#include "tcp.h"

namespace {

// The reply a fake server gives to the call after the opening.
typedef uint32_t (*raw_reply)(ncr_coder *c, void *);

struct fake_server {
    pid_t pid = -1;
    int port = 0;
    ~fake_server()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

uint32_t open_reply(ncr_coder *c, void *a)
{
    auto *x = static_cast<yulct_context *>(a);
    return yulct_reply_coders[1](c, x);
}

// Accepts one client, answers its opening with `level` (and a unique string of `unique`
// bytes), then answers one more call with `reply`.
void start_fake(fake_server *f, uint16_t level, uint32_t unique, raw_reply reply)
{
    int listen_fd = -1;
    ASSERT_EQ(net_tcp_listen("127.0.0.1", 0, &listen_fd, &f->port), 0);
    f->pid = fork();
    if (f->pid != 0) {
        net_tcp_close(listen_fd);
        const std::string names = "fake=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(f->port) + "))";
        use_system_names(names);
        return;
    }
    alarm(20);
    pollfd p{listen_fd, POLLIN, 0};
    poll(&p, 1, 10000);
    int fd = -1;
    if (net_tcp_accept(listen_fd, &fd) != 0)
        _exit(1);
    yulct_create_parameters parameters;
    parameters.flags = 1;
    yulct_context *x = nullptr;
    yulctcr_Create(&parameters, &x);
    x->current = 0;
    x->slots[0].level = 6;
    ncr_connection connection;
    connection.fd = fd;
    ncr_address address;
    address.transport = "BNS";
    address.connection = &connection;
    ncr_binding *b = nullptr;
    ncr_call *call = nullptr;
    ncr_call_descriptor d;
    std::string id;
    if (ncr_bind(x->routines, &b, 32768, address) || ncr_receive_call(b, &call, &d, &id) ||
        ncr_receive_request(call, yulct_request_coders[1], x))
        _exit(1);
    x->record.reply_level = level;
    x->record.unique_length = unique;
    ncr_send_reply(call, unique > 36 ? reply : open_reply, x);
    ncr_end_call(call);
    if (ncr_receive_call(b, &call, &d, &id) == 0) {
        ncr_receive_request(call, yulct_request_coders[d.procedure - 100], x);
        ncr_send_reply(call, reply, x);
        ncr_end_call(call);
    }
    // Stay until the client has read everything.
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    _exit(0);
}

uint32_t nothing(ncr_coder *, void *) { return 0; }

yulct_context *new_client()
{
    yulct_create_parameters p;
    p.flags = 1;
    yulct_context *c = nullptr;
    yulctcr_Create(&p, &c);
    return c;
}

TEST(Peers, TheLevelIsTheLowerOfTheAnswerAndSix)
{
    for (uint16_t answered : {9, 4}) {
        fake_server f;
        start_fake(&f, answered, 0, nothing);
        yulct_context *c = new_client();
        int32_t slot = -1;
        ASSERT_EQ(yulctco_Connect(c, "fake", &slot), 0u);
        EXPECT_EQ(yulct_slot_level(c, slot), answered > 6 ? 6u : answered);
        yulctde_Destroy(c);
    }
}

uint32_t long_unique(ncr_coder *c, void *)
{
    uint16_t level = 6;
    uint32_t length = 40;
    uint8_t bytes[40] = {};
    ncr_code_u16(c, &level);
    ncr_code_u32(c, &length);
    return ncr_code_bytes(c, bytes, 40);
}

uint32_t long_listing(ncr_coder *c, void *)
{
    uint32_t flags = 0, count = 1001;
    ncr_code_u32(c, &flags);
    return ncr_code_ulong(c, &count);
}

uint32_t long_chunk(ncr_coder *c, void *)
{
    uint32_t status = 0, length = YULCT_CHUNK + 1;
    int32_t more = 0;
    ncr_code_u32(c, &status);
    ncr_code_long(c, &more);
    return ncr_code_u32(c, &length);
}

uint32_t text_past_the_message(ncr_coder *c, void *)
{
    int32_t job_status = 4, tag = 4;
    uint32_t length = 0x7fff0000u;
    ncr_code_long(c, &job_status);
    ncr_code_long(c, &tag);
    return ncr_code_u32(c, &length);
}

TEST(Peers, CountsAndLengthsThatDoNotFitAreRefused)
{
    {
        fake_server f;
        start_fake(&f, 6, 40, long_unique);
        yulct_context *c = new_client();
        int32_t slot = -1;
        EXPECT_EQ(yulctco_Connect(c, "fake", &slot), YULCT_OPEN_FAILED);
        yulctde_Destroy(c);
    }
    struct row {
        raw_reply reply;
        std::function<uint32_t(yulct_context *, int32_t)> call;
    } rows[] = {
        {long_listing,
         [](yulct_context *c, int32_t s) {
             uint32_t flags = 0, count = 0, stamp[3];
             const yulct_queue_entry *listing;
             int32_t state;
             return yulctqu_QueueUpdate(c, s, &flags, 5000, &count, &listing, stamp, &state);
         }},
        {long_chunk,
         [](yulct_context *c, int32_t s) {
             yulct_set_text(c->record.chunk.file_name, "out.pdf");
             c->record.chunk.status = 0;
             return yulct_call(c, s, 14);
         }},
        {text_past_the_message,
         [](yulct_context *c, int32_t s) {
             int32_t status;
             const yulct_status_value *value;
             return yulctju_JobUpdate(c, s, 1, &status, &value);
         }},
    };
    for (const row &r : rows) {
        fake_server f;
        start_fake(&f, 6, 0, r.reply);
        yulct_context *c = new_client();
        int32_t slot = -1;
        ASSERT_EQ(yulctco_Connect(c, "fake", &slot), 0u);
        EXPECT_EQ(r.call(c, slot), YULCT_CALL_FAILED);
        EXPECT_EQ(c->record.listing_count, 0u);
        EXPECT_LE(c->record.chunk.length, YULCT_CHUNK);
        yulctde_Destroy(c);
    }
}

char g_escape[] = "../escape.pdf";

uint32_t escaping_name(ncr_coder *c, void *a)
{
    auto *x = static_cast<yulct_context *>(a);
    yulct_request &r = x->record;
    r.job_status = 4;
    r.status.tag = 4;
    r.status.text = nullptr;
    r.output_file = g_escape;
    r.output_flags = 8;
    const uint32_t e = yulct_reply_coders[9](c, x);
    r.output_file = nullptr;
    return e;
}

TEST(Peers, ServerFileNamesOutsideTheLocalDirectoryAreRefused)
{
    fake_server f;
    start_fake(&f, 6, 0, escaping_name);
    yulct_context *c = new_client();
    int32_t slot = -1;
    ASSERT_EQ(yulctco_Connect(c, "fake", &slot), 0u);
    char dir[] = "/tmp/mospren-names-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string inside = std::string(dir) + "/in";
    ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
    EXPECT_EQ(yulctgg_GetOutputGeneral(c, slot, 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       inside.c_str(), nullptr, 1),
              YULCT_FILE_WRITE);
    EXPECT_NE(access((std::string(dir) + "/escape.pdf").c_str(), F_OK), 0);
    rmdir(inside.c_str());
    rmdir(dir);
    yulctde_Destroy(c);
}

} // namespace
