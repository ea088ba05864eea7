// The version stamp, the counted texts of header rows and module ids from the sequence.
#include <cstring>

#include "store_fixture.h"
#include "vgit.h"

TEST(StoreAccess, VersionNumberOfTheLibrary)
{
    // Release 12 of 2.1 in the decimal form: (2 * 100 + 1) * 100 + 12 = 20112.
    EXPECT_EQ(vgitgver(), 20112);
    // After 2.1 the number is bit-packed, the major version in the top byte.
    EXPECT_EQ(vgit_version_number(2, 2, 3, 4, 5), 0x02203405);
    EXPECT_EQ((uint32_t)vgit_version_number(2, 2, 0, 0, 0) >> 24, 2u);
    EXPECT_EQ(vgit_version_number(2, 0, 6, 0, 0), 20006);
}

TEST(StoreAccess, CountedTextsAreRefusedRatherThanCut)
{
    // 254 is the last length accepted and 255 the first refused; a refusal must leave the empty
    // text, so stored is 0 there.
    struct {
        size_t length;
        int32_t status;
        uint16_t stored;
    } cases[] = {{0, 0, 0}, {5, 0, 5}, {254, 0, 254}, {255, VGIT_STORE_FAILED, 0}, {300, VGIT_STORE_FAILED, 0}};
    for (auto c : cases) {
        const std::string text(c.length, 'n');
        uint8_t counted[260];
        // The filler makes sure that a zero length or a closing NUL found later was written by the
        // call and not there by chance.
        std::memset(counted, 0xAA, sizeof counted);
        EXPECT_EQ(vgitt2v(nullptr, counted, text.c_str()), c.status) << c.length;
        uint16_t length;
        std::memcpy(&length, counted, 2);
        EXPECT_EQ(length, c.stored) << c.length;
        // Building the string stops at the first NUL, so this also proves that the NUL sits right
        // after the counted characters, at byte 2 for a refused text.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(counted) + 2), text.substr(0, c.stored)) << c.length;
    }
    uint8_t counted[260];
    EXPECT_EQ(vgitt2v(nullptr, counted, nullptr), 0);
    // The OR is 0 only when both length bytes and the NUL after them are 0.
    EXPECT_EQ(counted[0] | counted[1] | counted[2], 0);
}

class ModuleIds : public DatabaseStoreTest {};

TEST_P(ModuleIds, ComeFromTheSequenceOneAfterAnother)
{
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.store = open();
    ASSERT_NE(location.store, nullptr);
    // Failure gives -1, so a positive first value also shows that the sequence was reached.
    const int32_t first = vgitnm(ctx, &location);
    EXPECT_GT(first, 0);
    EXPECT_EQ(vgitnm(ctx, &location), first + 1);
    EXPECT_EQ(roscls(ctx, location.store), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, ModuleIds, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

class FileModuleIds : public FileStoreTest {};

TEST_F(FileModuleIds, AStoreFileHasNoSequence)
{
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.store = make("ids.vgs");
    ASSERT_NE(location.store, nullptr);
    EXPECT_EQ(vgitnm(ctx, &location), -1);
    EXPECT_EQ(roscls(ctx, location.store), 1);
}
