// Dumps of the data cache written to a buffered file: thread and index banners, an empty
// B-tree, level limits of a two-level tree, refused thread and index numbers, null values.
#include "datacache/cadc.h"
#include "sosd/sca_file.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test starts with a fresh cache of one thread, two integer columns and one index keyed on
// KEYONE, then KEYTWO. Rows go in through store, which sets the two variables the columns point at
// and then adds the row. The dump helper hands a dump function an open file and returns what it
// wrote as a string, so tests compare text. Context, pool and cache are made in that order and
// released in reverse.
struct Dumps : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ca_page_pool *pool = scafcreate(c, 15);
    TemporaryFolder folder{"ostwick-dump"};
    fs::path dir = folder.path();
    cadc_file *cache = nullptr;
    int32_t k1 = 0, k2 = 0;
    cadc_column c1{CADC_INTEGER, "KEYONE", 4, &k1, 4, 0, 0, 0, 0};
    cadc_column c2{CADC_INTEGER, "KEYTWO", 4, &k2, 4, 0, 0, 0, 0};
    Dumps()
    {
        cadc_column *cols[] = {&c1, &c2};
        cadcbva keys[2]{};
        keys[0] = {&c1, nullptr, 4, CADC_ASCENDING, CADC_INTEGER, 0, 0, 0, 0, 0, 0};
        keys[1] = {&c2, nullptr, 4, CADC_ASCENDING, CADC_INTEGER, 1, 0, 0, 0, 0, 0};
        cadc_index_descriptor idx{CADC_RANDOM, 2, 2, keys, 0};
        cadc_thread_descriptor t{2, 1, cols, &idx};
        std::string dp = (dir / "dat").string(), ip = (dir / "idx").string();
        // ASSERT_EQ cannot be used in a constructor because it returns, so a failed creation is
        // recorded here and the test body still runs.
        EXPECT_EQ(cadcftcreate(c, c, pool, dp.c_str(), ip.c_str(), 1, &t, &cache), 0u);
    }
    ~Dumps() override
    {
        cadcfdestroy(cache);
        scafdestroy(c, pool);
        caxdestroy(c);
    }
    template <typename F>
    std::string dump(F f)
    {
        std::string name = (dir / "dump.txt").string();
        ca_buffered_file *out = scabopen(c, name.c_str(), "w");
        f(out);
        // The file is buffered, so it must be closed before it is read back, or the tail of the
        // text could be missing.
        scabclose(c, out);
        std::ifstream in(name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void store(int a, int b)
    {
        k1 = a;
        k2 = b;
        uint16_t words[] = {2};
        // A failure here leaves only store; the calling test carries on.
        ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
    }
};

TEST_F(Dumps, EmptyIndexPrintsItsRootWithoutKeys)
{
    std::string text = dump([&](ca_buffered_file *out) { EXPECT_EQ(cadcpidx(cache, 0, 0, 0, out), 0u); });
    EXPECT_EQ(text, " \t<<< Printing BTREE Index: 0.  thread: 0 >>>\n\n"
                    " <Lvl: 0,Dpth: 0,ID: 0,PPID: -1,PPOS: -1,Fp: 0,Rsib: -1, Lsib: -1>\n"
                    "  # No Keys In Node #\n");
}

TEST_F(Dumps, LevelLimitDecidesWhetherSubtreesArePrinted)
{
    // Two rows share KEYONE 1, so the top level holds keys 1 and 2, with 10 and 11 in the subtree
    // under 1 and 20 in the one under 2.
    store(1, 10);
    store(1, 11);
    store(2, 20);
    std::string top = dump([&](ca_buffered_file *out) { cadcpidx(cache, 0, 0, 0, out); });
    EXPECT_NE(top.find("  s- 1           <Child BTree fileposn:"), std::string::npos) << top;
    EXPECT_EQ(top.find("Dpth: 1"), std::string::npos);
    std::string both = dump([&](ca_buffered_file *out) { cadcpidx(cache, 1, 0, 0, out); });
    // The child names its parent node 0 and its position 0 there, where the root shows -1 for
    // both.
    EXPECT_NE(both.find("    <Lvl: 1,Dpth: 1,ID: 1,PPID: 0,PPOS: 0,"), std::string::npos) << both;
    EXPECT_NE(both.find("      s- 11"), std::string::npos);
    EXPECT_NE(both.find("      s- 20"), std::string::npos);
}

TEST_F(Dumps, RefusesNumbersOutOfRange)
{
    // Numbers start at 0 while the message gives the count, so with one thread, number 1 is
    // already refused.
    std::string text = dump([&](ca_buffered_file *out) { EXPECT_EQ(cadcpidx(cache, 0, 1, 0, out), CADC_ERR_THREAD); });
    EXPECT_EQ(text, "Illegal thread number: 1. Max thread #: 1\n");
    text = dump([&](ca_buffered_file *out) { EXPECT_EQ(cadcpidx(cache, 0, 0, 3, out), CADC_ERR_INDEX); });
    EXPECT_EQ(text, "Illegal index (3) for thread (0). Max indexthread #: 1\n");
}

TEST_F(Dumps, ThreadsAndNullKeyValues)
{
    std::string text = dump([&](ca_buffered_file *out) { cadcpacmp(cache, out); });
    EXPECT_NE(text.find("\t# Thread: 0\n"), std::string::npos);
    EXPECT_NE(text.find("\tColName:               KEYONE ColType: 3\n"), std::string::npos);
    EXPECT_NE(text.find("\t+ Thread: 0 Index: 0 Idxtype: RANDOM\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t\t\t<< level: 1  >>\n\n"), std::string::npos);
    cadckey *key = cache->threads[0].indexes[0].key;
    // This marks the cache's own key value as null, so no row needs to be stored.
    key->bva[0].valnul = -1;
    text = dump([&](ca_buffered_file *out) { cadcpbva(cache, &key->bva[0], out); });
    EXPECT_NE(text.find("   Val: #NULL#\n"), std::string::npos) << text;
}

}  // namespace
