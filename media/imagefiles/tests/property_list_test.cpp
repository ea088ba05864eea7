// A handler's property list takes tags from the image layer and hands them on: every tag a
// copy brings, whatever its type, comes out as it went in when the list is put on the clipboard.
#include "handler_frame.h"
#include "image_test_support.h"
#include "kolvane.h"

namespace {

using imtest::ImageFiles;
// The clipboard's blocks come from the application allocator.
class PropertyLists : public ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(cx, nullptr), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(uiapsh(cx), 0);
        ImageFiles::TearDown();
    }
};

TEST_F(PropertyLists, TagsOfEveryTypeComeBackOnTheClipboardAsTheyCame)
{
    // As another program puts them there: a rational pair (72/1, 300/2), 16- and 32-bit
    // numbers, bytes and a type the block sizes as bytes.
    const std::vector<uint8_t> block = {
        0x02, 0x01, 0x02, 0x00, 0x05, 0x00, 0x07,
        0x01, 0x1A, 0x05, 0x00, 0x00, 0x00, 0x02, 0x08,
        0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x02,
        0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0x02, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00,
        0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07,
        0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 'a', 'b', 'c',
        0x00, 0x09, 0x09, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00};

    ui_image_tags from_clipboard{};
    ASSERT_EQ(uiimzDecodeTags(cx, &from_clipboard, block.data(), block.size()), 0);
    mmoi::PropertyList list;
    list.import_tags(&from_clipboard);
    uiimzFreeTags(cx, &from_clipboard);
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_EQ(list.entries[0].value,
              (std::vector<uint8_t>{0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 1, 44, 0, 0, 0, 2}));

    ui_image_tags handed_on{};
    ASSERT_EQ(list.export_tags(cx, &handed_on), 0);
    uint8_t *again = nullptr;
    size_t size = 0;
    ASSERT_EQ(uiimzEncodeTags(cx, &handed_on, &again, &size), 0);
    mmoi::PropertyList::free_tags(cx, &handed_on);
    EXPECT_EQ(std::vector<uint8_t>(again, again + size), block);
    uiapcfr(cx, again);
}

}  // namespace
