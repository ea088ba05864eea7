// The image-tags clipboard format: the published byte vectors of its header and entries, and
// decoding back, including blocks that end early.
#include <vector>

#include "toolkit_fixture.h"
#include "ui_image.h"

namespace {

using ImageTags = Toolkit;

std::vector<uint8_t> encode(ut_context *context, const ui_image_tags &tags)
{
    uint8_t *block = nullptr;
    size_t size = 0;
    EXPECT_EQ(uiimzEncodeTags(context, &tags, &block, &size), 0);
    std::vector<uint8_t> out(block, block + size);
    uiapcfr(context, block);
    return out;
}

TEST_F(ImageTags, EncodesTheHeaderAndEntriesBigEndian)
{
    ui_image_tags empty{2, 0, nullptr};
    EXPECT_EQ(encode(context, empty), (std::vector<uint8_t>{0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x07}));

    uint8_t shorts[] = {0x00, 0x01, 0x01, 0x02};  // 1 and 258
    ui_image_tag entries[] = {{0x0102, 3, 2, shorts}, {0x0007, 4, 0, nullptr}, {0x0002, 2, 3, (void *)"abc"}};
    ui_image_tags tags{2, 3, entries};
    std::vector<uint8_t> block = encode(context, tags);
    std::vector<uint8_t> expected = {0x02, 0x01, 0x02, 0x00, 0x03, 0x00, 0x07,
                                     0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01, 0x01, 0x02,
                                     0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x00, 0x04,
                                     0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x03, 0x01, 'a', 'b', 'c'};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(block.size(), 7u + (8 + 4) + (8 + 0) + (8 + 3));

    ui_image_tags back{};
    ASSERT_EQ(uiimzDecodeTags(context, &back, block.data(), block.size()), 0);
    EXPECT_EQ(back.format, 2u);
    ASSERT_EQ(back.count, 3);
    EXPECT_EQ(back.tags[0].group, 0x0102);
    EXPECT_EQ(back.tags[0].type, 3);
    EXPECT_EQ(back.tags[0].count, 2);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(back.tags[0].value),
                                   static_cast<uint8_t *>(back.tags[0].value) + 4),
              std::vector<uint8_t>(shorts, shorts + 4));
    EXPECT_EQ(back.tags[1].count, 0);  // the entry after a count of 0 still decodes
    EXPECT_EQ(back.tags[2].group, 2);
    EXPECT_EQ(std::string(static_cast<char *>(back.tags[2].value), 3), "abc");
    uiimzFreeTags(context, &back);

    ui_image_tags none{};
    std::vector<uint8_t> header = {0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x07};
    ASSERT_EQ(uiimzDecodeTags(context, &none, header.data(), header.size()), 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.tags, nullptr);
}

// A block from another program may give a type's values another size than its own: each
// value is read as a number of the size the block gives and kept in its type's own size, so
// the tag set encodes again as this program writes it (reading no more than was decoded).
TEST_F(ImageTags, ValuesOfAnotherSizeAreKeptInTheirTypesOwnSize)
{
    const std::vector<uint8_t> block = {0x02, 0x01, 0x02, 0x00, 0x05, 0x00, 0x07,
                                        0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x02,
                                        0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x01, 0x08,
                                        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
                                        0x00, 0x03, 0x05, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x03, 0x00, 0x04,
                                        0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 'h', 0x00, 'i',
                                        0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x02, 0x03, 1, 2, 3, 4, 5, 6};
    ui_image_tags tags{};
    ASSERT_EQ(uiimzDecodeTags(context, &tags, block.data(), block.size()), 0);
    ASSERT_EQ(tags.count, 5);
    const std::vector<uint8_t> expected = {0x02, 0x01, 0x02, 0x00, 0x05, 0x00, 0x07,
                                           0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01, 0x00, 0x02,
                                           0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x02,
                                           0x00, 0x03, 0x05, 0x00, 0x00, 0x00, 0x01, 0x08,
                                           0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04,
                                           0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 'h', 'i',
                                           0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00};
    EXPECT_EQ(encode(context, tags), expected);
    uiimzFreeTags(context, &tags);
}

TEST_F(ImageTags, BlocksThatEndEarlyAreRefused)
{
    uint8_t values[] = {0, 0, 0, 1, 0, 0, 0, 2};
    ui_image_tag entries[] = {{1, 5, 1, values}, {2, 1, 1, values}};
    ui_image_tags tags{2, 2, entries};
    std::vector<uint8_t> block = encode(context, tags);
    for (size_t cut = 0; cut < block.size(); ++cut) {
        ui_image_tags back{};
        EXPECT_EQ(uiimzDecodeTags(context, &back, block.data(), cut), 1) << cut;
        EXPECT_EQ(back.tags, nullptr) << cut;
    }
    // a count far beyond what the block holds allocates nothing
    std::vector<uint8_t> huge = {0x02, 0x01, 0x02, 0xFF, 0xFF, 0x00, 0x07, 0x00};
    ui_image_tags back{};
    EXPECT_EQ(uiimzDecodeTags(context, &back, huge.data(), huge.size()), 1);
}

}  // namespace
