// Storing and walking five million rows of 100 bytes keeps the resident memory of the
// process bounded: the rows live in the cache's temporary files, memory holds only the
// page pool. A program of its own, so that nothing else has grown its high-water mark.
#include "datacache/cadc.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

long high_water_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST(DataCacheMemory, FiveMillionRowsStayUnder64MB)
{
    TemporaryFolder folder{"ostwick-cadc-mem"};
    fs::path dir = folder.path();
    ca_context *c = caxcreate(nullptr);
    ca_page_pool *pool = scafcreate(c, 15);
    long before = high_water_kb();
    ASSERT_GT(before, 0);

    int32_t id = 0;
    char text[96];
    std::memset(text, 'r', sizeof text);
    cadc_column key{CADC_INTEGER, "ID", 4, &id, 4, 0, 0, 0, 0};
    // 16-byte header + 5 + 4 + 5 + 70: each stored row takes 100 bytes.
    cadc_column body{CADC_CHAR, "BODY", 70, text, 70, 0, 0, 0, 0};
    cadc_column *cols[] = {&key, &body};
    cadc_index_descriptor none{CADC_RANDOM, 0, 0, nullptr, 0};
    cadc_thread_descriptor thread{2, 1, cols, &none};
    cadc_file *cache = nullptr;
    std::string dp = (dir / "dat").string(), ip = (dir / "idx").string();
    ASSERT_EQ(cadcftcreate(c, c, pool, dp.c_str(), ip.c_str(), 1, &thread, &cache), 0u);
    const int32_t rows = 5000000;
    uint16_t words[] = {1};
    for (id = 0; id < rows; ++id)
        ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
    EXPECT_EQ(cache->data_end, 100u * rows);

    cadc_cursor *cur;
    ASSERT_EQ(cadcfnwcurs(cache, nullptr, 0, -1, 0, -1, &cur), 0u);
    int32_t expect = 0;
    uint8_t end = 0;
    while (cadcmrnxt(cache, cur, 0, &end) == 0 && !end) {
        ASSERT_EQ(id, expect);
        ++expect;
    }
    EXPECT_EQ(expect, rows);
    long growth_kb = high_water_kb() - before;
    std::printf("VmHWM growth: %ld kB over %d rows\n", growth_kb, rows);
    EXPECT_LT(growth_kb, 64 * 1024);
    cadcfdestroy(cache);
    EXPECT_TRUE(fs::is_empty(dir));
    scafdestroy(c, pool);
    caxdestroy(c);
}

}  // namespace
