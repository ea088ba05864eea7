// Volume maps: bytes per volume kept in volume order, their arithmetic (growing by a number
// shared in proportion), and the space check against what df reports for a real folder.
#include "pendrax_model.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class VolumeMaps : public ::testing::Test {
protected:
    void SetUp() override { context = yvmmst(); }
    void TearDown() override
    {
        for (void *map : maps)
            yvvmds(context, map);
        yvmmds(context);
    }
    // A map of the given volumes and sizes, added in that order.
    void *map_of(const std::vector<std::pair<std::string, uint32_t>> &sizes)
    {
        void *map = keep(yvvmmk(context));
        for (const auto &[volume, size] : sizes) {
            void *path = yvsgmk(context, volume.c_str()), *bytes = yvnmmk(context, size);
            EXPECT_EQ(yvvmad(context, path, bytes, map), map);
            yvsgds(context, path);
            yvnmds(context, bytes);
        }
        return map;
    }
    void *keep(void *map)
    {
        if (map)
            maps.push_back(map);
        return map;
    }
    void *number(uint32_t value)
    {
        void *made = yvnmmk(context, value);
        numbers.push_back(made);
        return made;
    }
    static uint32_t total(void *map) { return *static_cast<const uint32_t *>(map); }
    // Whether two maps hold the same bytes on the same volumes: the first less the second is
    // empty (a volume of the first that the second lacks, or holds with another size, would be
    // left or make it none) and both have as many volumes.
    bool same(void *a, void *b)
    {
        void *left = keep(yvvmmi(context, a, b));
        return left && yvvmce(context, left) == 0 && yvvmce(context, a) == yvvmce(context, b);
    }

    yvmmctx *context = nullptr;
    std::vector<void *> maps, numbers;
    ~VolumeMaps() override
    {
        for (void *made : numbers)
            yvnmds(nullptr, made);
    }
};

TEST_F(VolumeMaps, VolumesAddUpByNameAndGrowInProportion)
{
    void *map = map_of({{"d:\\data\\x", 100}, {"C:\\q\\a", 300}, {"c:\\other", 0}, {"relative\\path", 5}});
    EXPECT_EQ(yvvmce(context, map), 3u) << "a size of 0 adds nothing; a path without a colon is its own volume";
    EXPECT_EQ(total(map), 405u);
    EXPECT_TRUE(same(map, map_of({{"relative\\path", 5}, {"d:\\", 100}, {"C:\\", 300}})));
    void *mixed = map_of({{"b:\\x", 1}, {"f10", 2}, {"a:\\y", 3}, {"B:\\z", 4}, {"f2", 5}, {"f10", 6}, {"A:\\w", 7}});
    EXPECT_EQ(yvvmce(context, mixed), 4u) << "a volume that comes again out of order is one volume";
    EXPECT_TRUE(same(mixed, map_of({{"a:\\", 10}, {"b:\\", 5}, {"f10", 8}, {"f2", 5}})));

    void *two = map_of({{"c:\\a", 300}, {"d:\\b", 100}});
    void *grown = keep(yvvmgw(context, two, number(10)));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(total(grown), 410u);
    EXPECT_TRUE(same(grown, map_of({{"c:\\", 307}, {"d:\\", 103}}))) << "10 x 300 / 400 = 7, the last takes 3";
    EXPECT_FALSE(same(grown, map_of({{"c:\\", 308}, {"d:\\", 102}})));
    void *shrunk = keep(yvvmsk(context, two, number(10)));
    EXPECT_TRUE(same(shrunk, map_of({{"c:\\", 293}, {"d:\\", 97}})));
    void *empty = map_of({});
    EXPECT_EQ(yvvmgw(context, empty, number(10)), nullptr) << "a map with nothing in it cannot grow";

    void *sum = keep(yvvmpl(context, two, map_of({{"D:\\", 1}, {"e:\\", 2}})));
    EXPECT_TRUE(same(sum, map_of({{"c:\\", 300}, {"d:\\", 101}, {"e:\\", 2}})));
    EXPECT_EQ(yvvmmi(context, two, map_of({{"c:\\", 301}})), nullptr) << "no volume goes below nothing";
    EXPECT_TRUE(same(keep(yvvmtm(context, two, number(3))), map_of({{"c:\\", 900}, {"d:\\", 300}})));
    void *divided = keep(yvvmdv(context, two, number(7)));
    EXPECT_TRUE(same(divided, map_of({{"c:\\", 42}, {"d:\\", 14}})));
    EXPECT_EQ(total(divided), 57u);
    EXPECT_EQ(yvvmdv(context, two, number(0)), nullptr);
    EXPECT_EQ(yvvmtm(context, two, number(20000000)), nullptr) << "the total overflows";
}

uint64_t available(const std::string &folder)
{
    return std::strtoull(run_command("df -B1 --output=avail '" + folder + "' | tail -n 1").c_str(), nullptr, 10);
}

TEST_F(VolumeMaps, SpaceCheckReportsTheShortfallAgainstTheFolderFreeBytes)
{
    TemporaryFolder folder{"pendrax-space"};
    uint64_t before = available(folder.str());
    uint32_t need = before > UINT32_MAX ? UINT32_MAX : uint32_t(before);
    void *map = map_of({{folder.str(), need}});
    char *volumes[1] = {}, *shortfalls[1] = {};
    uint32_t count = 9, short_flag = 9;
    ASSERT_EQ(yvvmcs(context, map, volumes, shortfalls, &count, &short_flag, "MB", "KB"), 0);
    uint64_t after = available(folder.str());
    ASSERT_EQ(count, 1u) << "the sixteenth kept back makes the folder short";
    EXPECT_EQ(short_flag, 1u);
    EXPECT_EQ(volumes[0], folder.str());
    // What was free lies between the two readings (as a 32-bit count, the most it can say).
    auto shortfall_for = [&](uint64_t free_bytes) {
        uint32_t free32 = free_bytes > UINT32_MAX ? UINT32_MAX : uint32_t(free_bytes);
        return uint64_t(need) - (free32 - need / 16);
    };
    uint64_t low = shortfall_for(std::max(before, after)), high = shortfall_for(std::min(before, after));
    std::string text = shortfalls[0];
    uint64_t unit = text.find("MB") != std::string::npos ? 1048576 : text.find("KB") != std::string::npos ? 1024 : 1;
    uint64_t shown = std::strtoull(text.c_str(), nullptr, 10);
    EXPECT_GE(shown, low / unit) << text;
    EXPECT_LE(shown, high / unit) << text;
    yvsdfm(volumes[0]);
    yvsdfm(shortfalls[0]);

    // Enough room: the sixteenth of a small need still leaves it whole.
    void *small = map_of({{folder.str(), 4096}});
    ASSERT_EQ(yvvmcs(context, small, volumes, shortfalls, &count, &short_flag, "MB", "KB"), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(short_flag, 0u);
}

// The shortage report: message 5128 once per short volume, with the volume and its shortfall
// put in as plain texts.
TEST(ShortageReport, ExpandsTheMessageOncePerVolume)
{
    setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
    yvinsession session{};
    session.context = yvmmst();
    std::strcpy(session.language, "AMERICAN_AMERICA.WE8ISO8859P1");
    ASSERT_EQ(yvininit(&session, nullptr), 0);
    yvnlhandle *messages = yvnlsmk();
    ASSERT_EQ(yvnlinw(messages), 0);
    session.messages = messages;
    session.m_suffix = "M";
    session.k_suffix = "K";

    char c[] = "C:", d[] = "D:%QUENDAL_HOME%", two[] = "2M", seven[] = "700K";
    char *volumes[] = {c, d}, *shortfalls[] = {two, seven};
    char report[1024];
    ASSERT_EQ(yvusfs(&session, volumes, shortfalls, 2, report, sizeof report), 0);
    EXPECT_STREQ(report, "Volume C: needs 2M more free space.\n"
                         "Volume D:%QUENDAL_HOME% needs 700K more free space.\n");
    // A report longer than its room is cut, never overrun.
    char small[10];
    ASSERT_EQ(yvusfs(&session, volumes, shortfalls, 2, small, sizeof small), 0);
    EXPECT_STREQ(small, "Volume C:");
    // Without a message file the report stays empty and says why.
    session.messages = nullptr;
    EXPECT_NE(yvusfs(&session, volumes, shortfalls, 2, report, sizeof report), 0);
    EXPECT_STREQ(report, "");

    yvnlsh_Shutdown(messages);
    yvinds(session.context, session.record);
    yvmmds(session.context);
}

}  // namespace
