// The codec registry: start counting, lookups, listings, removal and registration rules.
#include "codec_test_support.h"

#include <cstring>

namespace {

// Makes its own context instead of using the fixture, so that the two starts below are the only
// ones counted.
TEST(CodecManager, StartsAreCountedAndTheSlotGoesWithTheLast)
{
    ut_context *ctx = utcnc();
    ASSERT_EQ(mmcmst(ctx, nullptr), MM_OK);
    ASSERT_EQ(mmcmst(ctx, nullptr), MM_OK);
    mmcmsd(ctx);
    // One start is still open, so the slot stays and the lookup that follows must still work.
    EXPECT_NE(ctx->slot[UT_SLOT_MEDIA], nullptr);
    EXPECT_EQ(mmcmclk(ctx, "LZWN", MM_KIND_RGB24, MMCM_COMPRESS), MMCM_LZWN);
    mmcmsd(ctx);
    EXPECT_EQ(ctx->slot[UT_SLOT_MEDIA], nullptr);
    EXPECT_EQ(utcnd(ctx), 0);
}

// A non-null word stands for another library using the same slot. The last stop must then leave
// the slot in place.
TEST(CodecManager, AnotherLibrarysWordKeepsTheSlot)
{
    ut_context *ctx = utcnc();
    ASSERT_EQ(mmcmst(ctx, nullptr), MM_OK);
    auto *slot = static_cast<mm_media_slot *>(ctx->slot[UT_SLOT_MEDIA]);
    int image_state = 0;
    slot->word[0] = &image_state;
    mmcmsd(ctx);
    EXPECT_EQ(ctx->slot[UT_SLOT_MEDIA], slot);
    // Cleared before the next start and stop, so that the slot is free to go with the last stop.
    slot->word[0] = nullptr;
    ASSERT_EQ(mmcmst(ctx, nullptr), MM_OK);
    mmcmsd(ctx);
    EXPECT_EQ(ctx->slot[UT_SLOT_MEDIA], nullptr);
    utcnd(ctx);
}

// Gives these tests their own suite name and adds nothing to the base.
class Registry : public CodecTest {};

TEST_F(Registry, BuiltinsAreRegisteredInOrder)
{
    const char *codes[] = {"NONE", "LZWN", "LZWH", "PBIT", "HFG3", "FXG3", "FXG4", "JPEG", "GIFC",
                           "SRLE", "BRLE", "A1S2", "A1SL", "A1SU", "A1AD", "A1AS", "ADPC", "MSAD"};
    mmcm_codec_table *t = mmcmctc(ctx, 126, 0);
    ASSERT_NE(t, nullptr);
    // Asserted, not just expected, because the loop below indexes both lists up to 18.
    ASSERT_EQ(t->count, 18);
    for (uint16_t i = 0; i < 18; ++i) {
        EXPECT_STREQ(t->entries[i].code, codes[i]);
        // Identifiers equal list positions, so a codec inserted in the middle would shift all
        // those after it.
        EXPECT_EQ(t->entries[i].identifier, i);
        EXPECT_EQ(t->entries[i].mask, 126u);
    }
    EXPECT_STREQ(t->entries[MMCM_JPEG].description, "Quendal JPEG");
    EXPECT_EQ(t->entries[MMCM_JPEG].attribute_word, 1u);
    EXPECT_EQ(t->entries[MMCM_LZWN].kinds, 719u);
    EXPECT_EQ(t->entries[MMCM_NONE].kinds, 0xFFFFFFFFu);
    EXPECT_EQ(t->entries[MMCM_ADPC].progressive, 1u);
    mmcmctd(ctx, t);
}

TEST_F(Registry, LookupsByCodeKindAndDirection)
{
    EXPECT_EQ(mmcmclk(ctx, "MSAD", MM_KIND_SOUND8_MONO, MMCM_DECOMPRESS), MMCM_MSAD);
    // A known code with an unsuitable kind or direction gives the same answer as an unknown code.
    EXPECT_EQ(mmcmclk(ctx, "JPEG", MM_KIND_BILEVEL, MMCM_DECOMPRESS), MMCM_NONE);
    EXPECT_EQ(mmcmclk(ctx, "LZWN", MM_KIND_RGB24, MMCM_COMPRESS), MMCM_LZWN);
    EXPECT_EQ(mmcmclk(ctx, "A1AD", MM_KIND_SOUND8_MONO, MMCM_COMPRESS), MMCM_NONE);
    EXPECT_EQ(mmcmclk(ctx, "XXXX", ~0u, MMCM_DECOMPRESS), MMCM_NONE);
}

TEST_F(Registry, UniqueListingKeepsTheFirstOfACode)
{
    mmcm_codec_attributes extra{};
    extra.mask = 126;
    std::memcpy(extra.code, "MSAD", 4);
    std::strcpy(extra.description, "Second MS ADPCM");
    extra.kinds = MM_KIND_SOUND8_MONO;
    mmcm_codec_attributes source{};
    source.mask = 0;
    // The new entry borrows the decoder of the built-in codec, since registration needs routines.
    ASSERT_EQ(mmcmcag(ctx, MMCM_MSAD, &source), MM_OK);
    extra.decompress = source.decompress;
    uint16_t id = mmcmcrg(ctx, &extra);
    ASSERT_EQ(id, 18);
    // The lookup prefers the later of two entries with one code, while the unique listing below
    // keeps the earlier one.
    EXPECT_EQ(mmcmclk(ctx, "MSAD", MM_KIND_SOUND8_MONO, MMCM_DECOMPRESS), 18);

    mmcm_codec_table *t = mmcmctc(ctx, 6, 1);
    int msad = 0;
    for (uint16_t i = 0; i < t->count; ++i)
        if (std::strcmp(t->entries[i].code, "MSAD") == 0) {
            ++msad;
            EXPECT_STREQ(t->entries[i].description, "MS ADPCM");
        }
    EXPECT_EQ(msad, 1);
    mmcmctd(ctx, t);

    EXPECT_EQ(mmcmcur(ctx, MMCM_MSAD), MM_OK);
    mmcm_codec_attributes got{};
    EXPECT_EQ(mmcmcag(ctx, MMCM_MSAD, &got), MM_REMOVED);
    EXPECT_EQ(mmcmclk(ctx, "MSAD", MM_KIND_SOUND8_MONO, MMCM_DECOMPRESS), 18);
    // An arbitrary mask, to show that the call returns it as it was given.
    got.mask = 77;
    EXPECT_EQ(mmcmcag(ctx, 18, &got), MM_OK);
    EXPECT_EQ(got.identifier, 18);
    EXPECT_EQ(got.mask, 77u);

    t = mmcmctc(ctx, 0, 0);
    // Removal leaves a marked gap: the count stays at 18 + 1 = 19 and identifier 18 remains valid.
    EXPECT_EQ(t->count, 19);
    EXPECT_EQ(t->entries[MMCM_MSAD].identifier, MMCM_REMOVED);
    mmcmctd(ctx, t);
}

TEST_F(Registry, RegistrationKeepsOnlyTheFieldsItsMaskNames)
{
    mmcm_codec_attributes a{};
    std::memcpy(a.code, "TEST", 4);
    a.progressive = 1;
    a.attribute_word = 9;
    a.mask = 126 & ~MMCM_ATTR_ROUTINES;
    EXPECT_EQ(mmcmcrg(ctx, &a), MMCM_REMOVED);
    // 94 is 126 without bit 32. The expectations below show that this drops progressive and keeps
    // attribute_word.
    a.mask = 94;
    uint16_t cleared = mmcmcrg(ctx, &a);
    a.mask = 126;
    uint16_t kept = mmcmcrg(ctx, &a);
    mmcm_codec_attributes got{};
    mmcmcag(ctx, cleared, &got);
    EXPECT_EQ(got.progressive, 0u);
    EXPECT_EQ(got.attribute_word, 9u);
    mmcmcag(ctx, kept, &got);
    EXPECT_EQ(got.progressive, 1u);
}

TEST_F(Registry, PiecewiseRunsNeedAProgressiveCodec)
{
    mmcm_codec_request r{};
    r.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
    r.kind = MM_KIND_RGB24;
    r.width = r.height = 8;
    // 8 by 8 pixels of 3 bytes each make 192 bytes, so the source has the full size for its kind.
    r.source = segment(Bytes(192, 7));
    mmmm_segment *dest = segment({});
    uint32_t position = 0;
    void *state = nullptr;
    EXPECT_EQ(mmcmpdp(ctx, &state, MMCM_JPEG, &r, dest, &position, 100), MM_UNSUPPORTED);
    EXPECT_NE(mmcmcp(ctx, MMCM_NONE, &r, dest, &position), MM_OK);
    mmcm_estimate e{};
    // A nonzero start value, so the zero expected below proves that the call wrote the mask.
    e.mask = 99;
    EXPECT_EQ(mmcmedp(ctx, MMCM_LZWN, &r, &e), MM_OK);
    EXPECT_EQ(e.mask, 0u);
}

} // namespace
