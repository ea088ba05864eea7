// Data providers: a service reads its caller's rows through a remote data source, inside one
// program and across two; refused requests.
#include <string>
#include <vector>

#include "provider_sides.h"
#include "session_fixture.h"

namespace {

int32_t seen = 0;
int32_t recording_reader(snnl_manager_vector *vector, void *block, int32_t mode, int32_t argc, char **argv) {
    seen = read_remote(vector, block, mode, argc, argv);
    return 0;
}

const snnl_service_row table[] = {
    {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
    {"read_here", &recording_reader, "", 1, 0},
    {"read_peer", nullptr, "jorvane_peer", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class Providers : public SessionTest {
protected:
    void SetUp() override {
        start(table);
        ops_ = snnlpmldi(main_, "nnitini");
        ASSERT_NE(ops_, nullptr);
        record_ = static_cast<nnip_record *>(ops_->owner);
        run_ = reinterpret_cast<nnip_run_fn>(const_cast<void *>(ops_->entries[0]));
        auto reg = reinterpret_cast<nnip_register_fn>(const_cast<void *>(ops_->entries[2]));
        ASSERT_EQ(reg(record_, &provider_, 0), 0);
    }
    const snnl_function_table *ops_ = nullptr;
    nnip_record *record_ = nullptr;
    nnip_run_fn run_ = nullptr;
    nnip_provider provider_ = TableProvider::record();
};

TEST_F(Providers, AServiceReadsTheCallersRowsThroughARemoteDataSource) {
    for (const char *batch : {"1", "7", "30"}) {
        char b[4];
        std::strcpy(b, batch);
        char *args[] = {b};
        seen = 0;
        remote_rows.clear();
        ASSERT_EQ(run_(record_, "read_here", 1, args, 0, &provider_, 0), 0);
        EXPECT_EQ(remote_rows, TableProvider::text()) << "batch " << batch;
        EXPECT_EQ(seen, int32_t(checksum(TableProvider::text())));
    }
}

TEST_F(Providers, WithoutARegisteredProviderTheRequestsFail) {
    auto unreg = reinterpret_cast<nnip_unregister_fn>(const_cast<void *>(ops_->entries[4]));
    EXPECT_EQ(unreg(record_, 0, &provider_), 0);
    EXPECT_EQ(unreg(record_, 0, &provider_), 0);  // never registered now: nothing changes
    char b[] = "5";
    char *args[] = {b};
    seen = 0;
    ASSERT_EQ(run_(record_, "read_here", 1, args, 0, &provider_, 0), 0);
    EXPECT_EQ(seen, -3);  // the cursor could not describe the query
}

TEST_F(Providers, TheRowsCrossTwoProgramsUnchanged) {
    char b[] = "10";
    char *args[] = {b};
    // The peer's service compares the rows it read from this program with the provider's
    // table; a difference ends its call with a nonzero result, which fails the run.
    EXPECT_EQ(run_(record_, "read_peer", 1, args, 0, &provider_, 0), 0);
    auto unreg = reinterpret_cast<nnip_unregister_fn>(const_cast<void *>(ops_->entries[4]));
    unreg(record_, 0, &provider_);
    EXPECT_EQ(uint32_t(run_(record_, "read_peer", 1, args, 0, &provider_, 0)), NNIP_RUN_FAILED);
}

TEST(ProviderRequests, CountsThatDoNotFitTheMessageAreRefused) {
    nnip_provider provider = TableProvider::record();
    nnip_scratch *scratch = nnip_scratch_new();
    char q[] = "q1";
    // Message 2 for two columns needs 6 * 2 + 4 values.
    std::vector<nnms_value> v(16);
    v[0] = {reinterpret_cast<uintptr_t>(q), 2, NNMS_STRING};
    v[1] = {1, 0, NNMS_SHORT2};
    v[2] = {2, 0, NNMS_SHORT2};
    v[3] = {41, 0, NNMS_SHORT};
    v[4] = {41, 0, NNMS_SHORT};
    for (size_t i = 5; i < v.size(); ++i) v[i].type = NNMS_OUTPUT;
    uint32_t count = 15;
    EXPECT_EQ(nnip_answer(&provider, scratch, 2, &count, v.data()), int32_t(NNIP_BAD_COUNT));
    count = 16;
    ASSERT_EQ(nnip_answer(&provider, scratch, 2, &count, v.data()), 0);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(v[5].value, 2u);  // returned count
    EXPECT_EQ(std::string(reinterpret_cast<char *>(v[8].value), v[8].length), "ID");
    // Message 4 asking the answering side for more than it will allocate.
    std::vector<nnms_value> f(9);
    f[0] = {reinterpret_cast<uintptr_t>(q), 2, NNMS_STRING};
    f[1] = {1, 0, NNMS_LONG};
    f[2] = {1, 0, NNMS_SHORT2};
    f[3] = {1, 0, NNMS_SHORT2};
    f[4] = {0xFFFFFFF0u, 0, NNMS_LONG};
    f[5] = {1, 0, NNMS_BYTE};
    count = 9;
    EXPECT_EQ(nnip_answer(&provider, scratch, 4, &count, f.data()), int32_t(NNIP_BAD_COUNT));
    nnip_scratch_free(scratch);
}

}  // namespace
