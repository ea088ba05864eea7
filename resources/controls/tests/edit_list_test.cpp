// The edit list's clipboard editing: the plain text and the "Editable List" block a copy
// leaves (its bytes read back by xxd), pastes of blocks and of plain text, a list that may not
// lose items, and the block reader's bounds over blocks from elsewhere.
#include <cstdio>
#include <string>

#include "control_fixture.h"
#include "edit_list_block.h"
#include "temporary_folder.h"

namespace {

// Drives an edit list through copy, cut and paste and reads back both its items and what lies on
// the clipboard. A test builds a list with elist, sends it edit events through command, and
// compares items, clipboard_text or clipboard_block with what it expects. The clipboard is the
// state shared between steps: a paste takes what an earlier copy, cut or direct write left there.
// Block encoding and decoding are also tested alone, without a toolkit.
class EditList : public ControlFixture {
protected:
    ui_view *elist(std::vector<const char *> items, std::vector<int32_t> selected, int32_t candelete = 1)
    {
        std::vector<ui_string> texts;
        for (const char *t : items)
            texts.push_back(text(t));
        ui_tlist_attrs list{};
        list.mask = 0x1 | 0x2 | 0x4;
        list.selectstyle = 2;
        list.itemcnt = int32_t(texts.size());
        // The address is taken after the loop, because push_back may move the array while it
        // grows.
        list.items = texts.data();
        list.selectioncnt = int32_t(selected.size());
        // Positions count from 0, so {0, 1} selects the first two items.
        list.selections = selected.data();
        ucel_attrs a{};
        a.mask = 0x01 | 0x04;
        a.tlist = &list;
        a.candelete = candelete;
        ui_view_attrs v = owned();
        v.mask |= 0x4 | 0x10;
        v.width = 120;
        v.height = 100;
        ui_view *e = ucelc(ctx, content(), &v, &a);
        EXPECT_NE(e, nullptr);
        return e;
    }

    // Hands the event straight to the view and returns its status, so no keyboard focus or menu is
    // involved.
    int command(ui_view *view, uint32_t code)
    {
        ui_event event{};
        event.word[0] = code;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        return uiedvw(ctx, view, &event);
    }

    std::vector<std::string> items(ui_view *view)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < ucelgc(ctx, view); ++i) {
            ui_string s{};
            EXPECT_EQ(ucelgi(ctx, view, i, &s), 0);
            out.emplace_back(s.text, size_t(s.length));
            // The text handed out belongs to the caller, so it is freed once the string has been
            // copied.
            uizutStringFreeClient(ctx, &s);
        }
        return out;
    }

    std::string clipboard_text()
    {
        EXPECT_EQ(uiclop(ctx, nullptr), 0);
        int32_t length = 0, charset = 0, got = 0;
        std::string t;
        if (uitxcls(ctx, &length) == 0) {
            // One byte more than the reported length leaves room for a closing zero; the string is
            // then cut to the count really read.
            t.resize(size_t(length) + 1);
            uitxclr(ctx, t.data(), &charset, length + 1, &got);
            t.resize(size_t(got));
        }
        uiclcl(ctx);
        return t;
    }

    std::vector<uint8_t> clipboard_block()
    {
        EXPECT_EQ(uiclop(ctx, nullptr), 0);
        ui_string name = text("Editable List");
        name.charset = 31;
        int32_t size = 0, read = 0;
        std::vector<uint8_t> block;
        // The size comes from opening the retrieval, so uiclre closes it only when that succeeded.
        // With no such block on the clipboard the result is empty.
        if (uiclrb(ctx, &name, &size) == 0) {
            block.resize(size_t(size));
            uiclrf(ctx, block.data(), size, &read);
            uiclre(ctx);
        }
        uiclcl(ctx);
        return block;
    }
};

// Checks the bytes with an outside tool instead of this program's own decoder, so a mistake shared
// by writer and reader would still show. Line breaks are dropped, as xxd -p wraps long output.
std::string hex_by_xxd(const std::vector<uint8_t> &bytes)
{
    TemporaryFolder folder("elist");
    const std::string path = folder.file("block");
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    FILE *p = popen(("xxd -p " + path).c_str(), "r");
    std::string out;
    char buffer[256];
    while (p && std::fgets(buffer, sizeof buffer, p))
        for (char *c = buffer; *c; ++c)
            if (*c != '\n')
                out += *c;
    if (p)
        pclose(p);
    return out;
}

TEST_F(EditList, CopyLeavesTheJoinedTextAndTheItemBlock)
{
    ui_view *e = elist({"ab", "c", "d"}, {0, 1});
    ASSERT_EQ(command(e, UIEV_EDIT_COPY), 0);
    EXPECT_EQ(clipboard_text(), "ab, c");
    const std::vector<uint8_t> block = clipboard_block();
    ASSERT_EQ(block.size(), 17u);
    ui_string first{};
    ASSERT_EQ(ucelgi(ctx, e, 0, &first), 0);
    char set[8];
    // The character set is taken from the item, since it is not fixed by the test, and written low
    // byte first as in the block.
    std::snprintf(set, sizeof set, "%02x%02x", unsigned(first.charset & 0xFF), unsigned((first.charset >> 8) & 0xFF));
    uizutStringFreeClient(ctx, &first);
    // count 2; "ab": length 2, its set, one word; "c": length 1, its set, one word; 3 zero bytes
    EXPECT_EQ(hex_by_xxd(block), std::string("02000200") + set + "6261" + "0100" + set + "0063" + "000000");
    EXPECT_EQ(items(e), (std::vector<std::string>{"ab", "c", "d"}));
}

TEST_F(EditList, PastesTheBlockAtTheTopWhenNothingIsSelected)
{
    ui_view *e = elist({"ab", "c", "d"}, {0, 1});
    ASSERT_EQ(command(e, UIEV_EDIT_COPY), 0);
    // With the two items still selected, the paste would replace them with themselves and the list
    // would look untouched.
    ASSERT_EQ(ucelda(ctx, e), 0);
    ASSERT_EQ(command(e, UIEV_EDIT_PASTE), 0);
    EXPECT_EQ(items(e), (std::vector<std::string>{"ab", "c", "ab", "c", "d"}));
}

TEST_F(EditList, PlainTextPastesAsOneItem)
{
    ui_view *e = elist({"a"}, {});
    ASSERT_EQ(uiclop(ctx, nullptr), 0);
    ASSERT_EQ(uiclcr(ctx), 0);
    // The ", " that a copy puts between items is not taken as a separator here, so plain text does
    // not restore several items.
    ASSERT_EQ(uitxclw(ctx, "x, y", 0, 4), 0);
    uiclcl(ctx);
    ASSERT_EQ(command(e, UIEV_EDIT_PASTE), 0);
    EXPECT_EQ(items(e), (std::vector<std::string>{"x, y", "a"}));
}

TEST_F(EditList, WithoutDeletingCutOnlyCopiesAndPasteGoesBeforeTheSelection)
{
    ui_view *e = elist({"one", "two", "three"}, {1, 2}, 0);
    ASSERT_EQ(command(e, UIEV_EDIT_CUT), 0);
    EXPECT_EQ(items(e), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(clipboard_text(), "two, three");
    ASSERT_EQ(command(e, UIEV_EDIT_PASTE), 0);
    // The two copied items go in before position 1, the first selected one, and the selected items
    // stay because the list may not lose any.
    EXPECT_EQ(items(e), (std::vector<std::string>{"one", "two", "three", "two", "three"}));
}

TEST_F(EditList, CutTakesTheSelectedItemsOut)
{
    // The text "odd" has three letters, so the filling byte in its last word must not turn up in
    // the pasted item.
    ui_view *e = elist({"one", "odd", "three"}, {1});
    ASSERT_EQ(command(e, UIEV_EDIT_CUT), 0);
    EXPECT_EQ(items(e), (std::vector<std::string>{"one", "three"}));
    ASSERT_EQ(ucelse(ctx, e, 1), 0);
    ASSERT_EQ(command(e, UIEV_EDIT_PASTE), 0);
    EXPECT_EQ(items(e), (std::vector<std::string>{"one", "odd"})) << "paste replaces the selection";
}

TEST(EditListBlock, OddTextsRoundTripAndTheReaderKeepsInsideTheBlock)
{
    const std::vector<ucel_block_item> items = {{"abc", 31}, {"de", 0}};
    const std::vector<uint8_t> block = ucelzEncodeBlock(items, 7);
    // The count takes 2 bytes, "abc" takes 2 + 2 + 4 with its text filled up to whole words, "de"
    // takes 2 + 2 + 2, and 3 bytes close the block: 19.
    EXPECT_EQ(block.size(), 7u + 10u + 2u);
    const std::vector<ucel_block_item> back = ucelzDecodeBlock(block.data(), block.size());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].text, "abc");
    EXPECT_EQ(back[0].charset, 31);
    EXPECT_EQ(back[1].text, "de");

    // a count far beyond the block and an item whose text runs past its end
    const uint8_t overlong[] = {0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x62, 0x61, 0x10, 0x00, 0x00, 0x00, 0x41};
    const std::vector<ucel_block_item> bounded = ucelzDecodeBlock(overlong, sizeof overlong);
    ASSERT_EQ(bounded.size(), 1u);
    EXPECT_EQ(bounded[0].text, "ab");
    // A single byte cannot even hold the count, which gives an empty list.
    EXPECT_TRUE(ucelzDecodeBlock(overlong, 1).empty());
}

}  // namespace

namespace {

// Unlike a box, whose owner hears of its destruction, the list keeps that event to itself, even
// though elist installs the recording callback.
TEST_F(EditList, TheOwnerIsNotToldOfTheEnd)
{
    ui_view *e = elist({"a"}, {});
    events.clear();
    ASSERT_EQ(uivwd(ctx, e), 0);
    drain();
    EXPECT_TRUE(heard_of(UIEV_DESTROY).empty());
}

}  // namespace

namespace {

TEST_F(EditList, ItemsAndFlagsSaveAndLoadThroughTheResourceManager)
{
    ASSERT_EQ(ucelsu(ctx), 0);
    ASSERT_EQ(ucelreg(ctx), 0);
    // Deleting is switched off because that differs from elist's usual 1. Adding is never set
    // here, so the 1 read back is what a list has when nothing is said.
    ui_view *e = elist({"north", "south"}, {1}, 0);
    ASSERT_EQ(remuvsv(ctx, e, root, "list"), 0);
    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "list"), 0);
    EXPECT_EQ(items(loaded), (std::vector<std::string>{"north", "south"}));
    ucel_attrs got{};
    got.mask = 0x06;
    ASSERT_EQ(ucelg(ctx, loaded, &got), 0);
    EXPECT_EQ(got.candelete, 0);
    EXPECT_EQ(got.canadd, 1);
}

}  // namespace
