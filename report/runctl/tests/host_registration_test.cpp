// The runner started by another program through tools integration: a calling program (this
// test) starts the probe runner as a real process through its service row, the run registers
// with the session it was started in and serves the call; a failed run's messages come back
// through the caller's message callback. In one process: the registration's block, its
// callbacks and the service starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "session_fixture.h"
#include "test_report.h"

namespace {

const snnl_service_row kCallerTable[] = {
    {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
    {"zqn_ym20_runw", nullptr, "brisolt_probe", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// What the started run handed back to its caller.
struct Received {
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
    static int32_t put_texts(void *user, uint32_t number, uint16_t count, const nnip_text *texts)
    {
        auto *r = static_cast<Received *>(user);
        r->codes.push_back(number);
        for (uint16_t i = 0; i < count; ++i)
            r->texts.emplace_back(texts[i].text, texts[i].length);
        return 0;
    }
};

class HostRegistration : public SessionTest {
protected:
    void SetUp() override
    {
        start(kCallerTable);
        ASSERT_TRUE(make_test_report(work.file("emp")));
        // An empty database file to log on to: the probe's report reads nothing.
        std::ofstream{work.file("demo.db")};
        ASSERT_EQ(getcwd(previous, sizeof previous), previous);
        ASSERT_EQ(chdir(work.str().c_str()), 0);  // the started runner's log goes here
        ops = snnlpmldi(main_, "nnitini");
        ASSERT_NE(ops, nullptr);
        record = static_cast<nnip_record *>(ops->owner);
        provider.user = &received;
        provider.put_texts = &Received::put_texts;
        auto enroll = reinterpret_cast<nnip_register_fn>(const_cast<void *>(ops->entries[2]));
        ASSERT_EQ(enroll(record, &provider, 0), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(previous), 0);
        SessionTest::TearDown();
    }
    // Runs the run service in the probe runner with the arguments; the interface's answer.
    int32_t call(std::vector<std::string> args)
    {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        auto run = reinterpret_cast<nnip_run_fn>(const_cast<void *>(ops->entries[0]));
        return run(record, "zqn_ym20_runw", int32_t(argv.size()), argv.data(), 0, &provider, 0);
    }

    TemporaryFolder work{"brisolt-host"};
    char previous[4096] = {};
    const snnl_function_table *ops = nullptr;
    nnip_record *record = nullptr;
    nnip_provider provider;
    Received received;
};

TEST_F(HostRegistration, AStartedRunnerServesTheCallAndItsFailureMessagesComeBack)
{
    const std::string user = "userid=scott/tiger@" + work.file("demo.db");
    EXPECT_EQ(call({"report=" + work.file("emp"), user, "destype=file", "desname=out.pdf", "desformat=PDF",
                    "batch=yes", "paramform=no"}),
              0);
    EXPECT_TRUE(std::filesystem::exists(work.file("out.pdf")));
    EXPECT_TRUE(received.codes.empty());

    EXPECT_EQ(call({"report=" + work.file("nothere"), user, "batch=yes"}), int32_t(NNIP_RUN_FAILED));
    ASSERT_EQ(received.codes.size(), 1u);
    EXPECT_NE(received.codes[0], 0u);
    const std::string missing = "KVX-1057: The definition file " + work.file("nothere") + ".rep is missing or cannot be read.";
    EXPECT_NE(std::find(received.texts.begin(), received.texts.end(), missing), received.texts.end())
        << testing::PrintToString(received.texts);
}

TEST_F(HostRegistration, ARunNotInBatchTellsTheCallerMessage78)
{
    EXPECT_EQ(call({"report=" + work.file("emp"), "userid=scott/tiger@" + work.file("demo.db"), "batch=no"}),
              int32_t(NNIP_RUN_FAILED));
    EXPECT_EQ(received.codes, std::vector<uint32_t>{78});
    ASSERT_EQ(received.texts.size(), 1u);
    EXPECT_EQ(received.texts[0].rfind("KVX-0078", 0), 0u) << received.texts[0];
}

// A run set up with a host registers there: its block, the callbacks' answers, the starts.
TEST_F(HostRegistration, TheRunsBlockAnswersItsCallbacksAndStartsOnlyItsTwoServices)
{
    std::vector<std::string> args{"brisolt", "report=" + work.file("emp")};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    ASSERT_EQ(run_init(vector_, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc), 1);
    svc_service_block *block = rc->services;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->magic, 345u);
    EXPECT_EQ(block->flags, 6u);
    EXPECT_EQ(block->callbacks.user, block);
    EXPECT_EQ(block->callbacks.count, 8u);
    EXPECT_STREQ(block->service_names[0], "zqn_ym20_run");
    EXPECT_STREQ(block->service_names[1], "zqn_zb20_batch");

    // The callbacks as the host calls them: no display, so no data parameter of any name.
    const nnip_provider &table = block->callbacks;
    uint32_t size = 0, name_length = 30;
    uint8_t type = 0, first = 0, second = 0;
    char name[30];
    EXPECT_EQ(uint32_t(table.describe_one(table.user, "Q_EMP", 1, &size, &type, name, &name_length, &first, &second)),
              SVC_NO_PARAMETER);
    uint16_t rows = 5;
    uint32_t sizes[1] = {8}, lengths[5] = {};
    int8_t indicators[5] = {};
    void *buffers[5] = {};
    EXPECT_EQ(uint32_t(table.fetch_rows(table.user, "Q_EMP", 1, 1, &rows, sizes, nullptr, buffers, lengths, indicators)),
              SVC_NO_PARAMETER);
    EXPECT_EQ(rows, 0);
    const nnip_text replies[] = {{"first", 5}, {"second", 6}};
    EXPECT_EQ(table.put_texts(table.user, 7, 2, replies), 0);
    EXPECT_STREQ(block->reply_text, "first\nsecond");
    EXPECT_EQ(block->reply_status, 7);

    // A block whose magic differs is refused and left as it was.
    svc_service_block stranger;
    svc_block_init(rc, &stranger);
    stranger.magic = 344;
    uint16_t short_length = 30;
    EXPECT_EQ(svc_describe_data_column(&stranger, "Q_EMP", 1, &size, &type, name, &short_length, &second, &first),
              SVC_BAD_BLOCK);
    EXPECT_EQ(svc_fetch_data_row(&stranger, "Q_EMP", 1, sizes, buffers, lengths, indicators), SVC_BAD_BLOCK);
    EXPECT_EQ(table.put_texts(&stranger, 1, 1, replies), int32_t(SVC_BAD_BLOCK));
    EXPECT_EQ(stranger.reply_text, nullptr);

    // Index 2 is no service; index 0 is started through the host, whose table has no such row,
    // so the start fails. A start clears the last reply.
    char word[] = "x";
    char *start_args[] = {word};
    EXPECT_EQ(svc_start_service(rc, 2, 1, start_args, 0), 73u);
    EXPECT_EQ(svc_start_service(rc, 0, 1, start_args, 1), 74u);
    EXPECT_EQ(block->reply_text, nullptr);
    EXPECT_EQ(block->reply_status, 0);
    caxerclear(rc->ca);
    run_cleanup(rc, nullptr, 0);
}

// Without a host a run registers nothing, and a start has nothing to go through.
TEST(HostServices, ARunWithoutAHostHasNoRegistration)
{
    InitRun run({"report=a"});
    EXPECT_EQ(run.rc->services, nullptr);
    char word[] = "x";
    char *args[] = {word};
    EXPECT_EQ(svc_start_service(run.rc, 0, 1, args, 1), 74u);
    EXPECT_EQ(svc_start_service(run.rc, 5, 1, args, 1), 73u);
}

}  // namespace
