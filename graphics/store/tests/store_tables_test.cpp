// The version index over the graphics versions that stored modules carry.
#include <gtest/gtest.h>

#include "vgit.h"

TEST(StoreTables, VersionIndexPicksTheLayout) {
    struct { int32_t version, index; } cases[] = {
        {20112, 0}, {20005, 0}, {20006, 1}, {20007, 2}, {20008, 3}, {20009, 0}, {0, 0}, {0x2005000, 0},
    };
    for (auto c : cases) {
        vgit_location location{};
        location.kind = VGIT_DATABASE_STORE;
        location.stored_graphics_version = c.version;
        EXPECT_EQ(vgitidx(&location), c.index) << c.version;
    }
}
