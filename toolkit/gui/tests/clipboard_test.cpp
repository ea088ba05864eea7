// The clipboard's formats, states and transfers, and plain text with its line ends.
#include <cstring>
#include <string>

#include "toolkit_fixture.h"
#include "win_dc.h"

namespace {

// Wraps a C string without copying it, so the text must outlive the result, as the literals used
// here do. The length leaves out the terminating zero, and the set is 31 unless a test passes
// another.
ui_string name(const char *text, int32_t set = 31)
{
    return ui_string{const_cast<char *>(text), int32_t(std::strlen(text)), set};
}

using Clipboard = Toolkit;

// The name quendal_text is accepted with UITX and 1, and refused when either of the two differs. A
// refusal returns 1 here, an accepted registration 0.
TEST_F(Clipboard, FormatsRegisterOnceAndBuiltInsKeepTheirCodes)
{
    ui_string text = name("quendal_text"), code = name("UITX"), other = name("ABCD");
    EXPECT_EQ(uiclrg(context, &text, &code, 1), 0);
    EXPECT_EQ(uiclrg(context, &text, &code, 2), 1);
    EXPECT_EQ(uiclrg(context, &text, &other, 1), 1);
    // Codes here have four characters: ABCDE is refused although the same name passes with ABCD
    // further down.
    ui_string mine = name("my_format"), five = name("ABCDE");
    EXPECT_EQ(uiclrg(context, &mine, &five, 1), 1);
    // A third argument of 0 and a missing name are refused one at a time, with the other arguments
    // the same as in the accepted call that follows, so each refusal has one cause.
    EXPECT_EQ(uiclrg(context, &mine, &other, 0), 1);
    EXPECT_EQ(uiclrg(context, nullptr, &other, 1), 1);
    EXPECT_EQ(uiclrg(context, &mine, &other, 1), 0);
    EXPECT_EQ(uiclrg(context, &mine, &code, 3), 0);  // a user format takes the second code
}

// Three refusals are told apart: 9 for a call the current state does not allow, 4115 for a format
// that was not registered, and 4114 for a registered format with nothing on the clipboard.
TEST_F(Clipboard, StreamsInPiecesThroughTheStates)
{
    ui_string mine = name("my_format"), code = name("MINE");
    ASSERT_EQ(uiclrg(context, &mine, &code, 1), 0);
    EXPECT_EQ(uiclwb(context, &mine, 10), 9);  // not open
    ASSERT_EQ(uiclop(context, nullptr), 0);
    // Opening an open clipboard succeeds as long as no transfer is under way; the same call during
    // a read returns 9 further down.
    EXPECT_EQ(uiclop(context, nullptr), 0);
    ASSERT_EQ(uiclcr(context), 0);
    ui_string unknown = name("unknown");
    EXPECT_EQ(uiclwb(context, &unknown, 10), 4115);
    EXPECT_EQ(uiclrb(context, &mine, nullptr), 4114);
    ASSERT_EQ(uiclwb(context, &mine, 10), 0);
    // Eleven bytes do not fit the ten announced. The refused write takes nothing and does not end
    // the transfer, since two pieces of five still fit exactly afterwards.
    EXPECT_EQ(uiclwo(context, "0123456789A", 11), 8);
    EXPECT_EQ(uiclwo(context, "01234", 5), 0);
    EXPECT_EQ(uiclwo(context, "56789", 5), 0);
    ASSERT_EQ(uiclwe(context), 0);
    int32_t size = -1;
    ASSERT_EQ(uiclrb(context, &mine, &size), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(uiclop(context, nullptr), 9);
    char buffer[4];
    int32_t got = -1;
    std::string all;
    // Ten bytes through a buffer of four come as 4, 4 and 2. The fourth call still returns 0 and
    // reports 0 bytes, so a reader has to find the end by the count and not by the return value.
    for (int32_t expected : {4, 4, 2, 0}) {
        ASSERT_EQ(uiclrf(context, buffer, 4, &got), 0);
        EXPECT_EQ(got, expected);
        all.append(buffer, size_t(got));
    }
    EXPECT_EQ(all, "0123456789");
    EXPECT_EQ(uiclre(context), 0);
    // closing while writing discards the block
    ASSERT_EQ(uiclwb(context, &mine, 3), 0);
    ASSERT_EQ(uiclwo(context, "xyz", 3), 0);
    ASSERT_EQ(uiclcl(context), 0);
    ASSERT_EQ(uiclop(context, nullptr), 0);
    // The clipboard was reopened but not emptied, so the size is that of the earlier finished
    // block, 10, and not the 3 of the write that was cut off by closing.
    ASSERT_EQ(uiclrb(context, &mine, &size), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(uiclcl(context), 0);
    // Closing a clipboard that is already closed counts as success.
    EXPECT_EQ(uiclcl(context), 0);
}

// A write that stops short of its size leaves zeros; a read under way keeps reading the block
// it began on while the format is set again (under AddressSanitizer: nothing read after free).
TEST_F(Clipboard, ShortWritesReadAsZerosAndAReadKeepsItsBlock)
{
    ui_string mine = name("my_format"), code = name("MINE");
    ASSERT_EQ(uiclrg(context, &mine, &code, 1), 0);
    ASSERT_EQ(uiclop(context, nullptr), 0);
    ASSERT_EQ(uiclcr(context), 0);
    // Six bytes are announced and two written, which leaves bytes 2 to 5 for the zeros.
    ASSERT_EQ(uiclwb(context, &mine, 6), 0);
    ASSERT_EQ(uiclwo(context, "ab", 2), 0);
    ASSERT_EQ(uiclwe(context), 0);
    int32_t size = -1;
    ASSERT_EQ(uiclrb(context, &mine, &size), 0);
    ASSERT_EQ(size, 6);
    char first[3] = {}, rest[3] = {};
    int32_t got = -1;
    ASSERT_EQ(uiclrf(context, first, 3, &got), 0);
    // The explicit length makes the comparison include the zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(std::string(first, 3), std::string("ab\0", 3));
    // Registering the same name with the window system gives the number of the toolkit's format,
    // so the next call replaces the block without going through the toolkit's own write calls.
    const uint32_t id = win_clipboard_register("my_format");
    ASSERT_EQ(win_clipboard_set(id, "changed", 7), 1);
    ASSERT_EQ(uiclrf(context, rest, 3, &got), 0);
    EXPECT_EQ(got, 3);
    // Bytes 3 to 5 of the old block are zeros; had the read moved to the new block, they would be
    // "nge" from "changed".
    EXPECT_EQ(std::string(rest, 3), std::string(3, '\0'));
    EXPECT_EQ(uiclre(context), 0);
    ASSERT_EQ(uiclrb(context, &mine, &size), 0);
    EXPECT_EQ(size, 7) << "the next read sees the new block";
    EXPECT_EQ(uiclcl(context), 0);
}

// Places handed out to be filled or read where they stand stay within the format, move the
// cursor as writes and reads do, and a held place outlives its read and the clipboard's change.
TEST_F(Clipboard, PlacesStayInsideTheFormatAndAHeldPlaceOutlivesItsBlock)
{
    ui_string mine = name("my_format"), code = name("MINE");
    ASSERT_EQ(uiclrg(context, &mine, &code, 1), 0);
    void *place = nullptr;
    ASSERT_EQ(uiclop(context, nullptr), 0);
    EXPECT_EQ(uiclzWritePlace(context, 1, &place), 9) << "outside a write";
    ASSERT_EQ(uiclcr(context), 0);
    ASSERT_EQ(uiclwb(context, &mine, 6), 0);
    ASSERT_EQ(uiclwo(context, "a", 1), 0);
    // The cursor stands at 1 after the "a", so the place covers bytes 1 to 4, and handing it out
    // moves the cursor to 5.
    ASSERT_EQ(uiclzWritePlace(context, 4, &place), 0);
    std::memcpy(place, "bcde", 4);
    // One byte is left and two are asked for. The refusal clears the pointer, which held the last
    // place, and leaves the cursor at 5, so the "f" still goes in as the sixth byte.
    EXPECT_EQ(uiclzWritePlace(context, 2, &place), 8) << "past the size begun with";
    EXPECT_EQ(place, nullptr);
    ASSERT_EQ(uiclwo(context, "f", 1), 0);
    ASSERT_EQ(uiclwe(context), 0);

    int32_t size = -1;
    ASSERT_EQ(uiclrb(context, &mine, &size), 0);
    ASSERT_EQ(size, 6);
    const void *read = nullptr, *held = nullptr;
    void *hold = nullptr;
    char first = 0;
    int32_t got = 0;
    ASSERT_EQ(uiclrf(context, &first, 1, &got), 0);
    // With no hold asked for, the place is read at once, while the read is still under way. It
    // starts at byte 1 because the ordinary read before it took byte 0.
    ASSERT_EQ(uiclzReadPlace(context, 3, &read, nullptr), 0);
    EXPECT_EQ(std::string(static_cast<const char *>(read), 3), "bcd");
    // Asking for a hold keeps these last two bytes readable after the read ends. One, three and
    // two bytes make six, so the next request finds nothing left.
    ASSERT_EQ(uiclzReadPlace(context, 2, &held, &hold), 0);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(uiclzReadPlace(context, 1, &read, nullptr), 8) << "past the format's end";
    EXPECT_EQ(uiclre(context), 0);
    // Emptying the clipboard and setting a new block removes what the place came from; the held
    // bytes must still read "ef".
    ASSERT_EQ(uiclcr(context), 0);
    const uint32_t id = win_clipboard_register("my_format");
    ASSERT_EQ(win_clipboard_set(id, "changed", 7), 1);
    EXPECT_EQ(std::string(static_cast<const char *>(held), 2), "ef");
    // The caller gives the hold back itself, after its last look at the bytes.
    uiclzReleaseHold(hold);
    EXPECT_EQ(uiclcl(context), 0);
}

TEST_F(Clipboard, TextGoesWithCarriageReturnsAndComesBackWithout)
{
    EXPECT_EQ(uitxclw(context, "a\nb", 0, -1), 9);
    ASSERT_EQ(uiclop(context, nullptr), 0);
    // The length of -1 leaves the call to measure the text. Its lone line feed gains a carriage
    // return while the existing pair is not doubled, so six characters become seven.
    ASSERT_EQ(uitxclw(context, "a\nb\r\nc", 31, -1), 0);
    int32_t length = -1;
    // This length counts the text as the clipboard holds it, with carriage returns; the text read
    // back below has five characters.
    ASSERT_EQ(uitxcls(context, &length), 0);
    EXPECT_EQ(length, 7);  // "a\r\nb\r\nc"
    EXPECT_NE(uitxcla(context), 0);
    char buffer[16] = {};
    int32_t set = 0;
    ASSERT_EQ(uitxclr(context, buffer, &set, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, size_t(length)), "a\nb\nc");
    EXPECT_EQ(set, 31);
    // A buffer too small for the text is no error: two characters are delivered and the length
    // says two, so the return value does not reveal the cut.
    ASSERT_EQ(uitxclr(context, buffer, &set, 2, &length), 0);
    EXPECT_EQ(length, 2);
    ASSERT_EQ(uiclcr(context), 0);
    EXPECT_EQ(uitxclr(context, buffer, &set, sizeof buffer, &length), 4114);
    ASSERT_EQ(uiclcl(context), 0);
}

TEST_F(Clipboard, BitmapsGoToTheClipboardAsCopies)
{
    ui_bitmap_attrs attrs{0x1, 12, 6, nullptr};
    ui_surface *bitmap = uibmc(context, &attrs);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(uisfdb(context, bitmap), 0);
    // A ui_rect holds left, top, width and height, and a fill includes the far edge. The mark {2,
    // 1, 3, 2} therefore blackens columns 2 to 5 and rows 1 to 3, and {0, 0, 11, 5} covers all 12
    // by 6 pixels.
    ui_rect all{0, 0, 11, 5}, mark{2, 1, 3, 2};
    uiofrt(context, &mark);  // bitmaps draw black on white
    ASSERT_EQ(uisfde(context), 0);
    EXPECT_EQ(uibmcw(context, bitmap), 9) << "the clipboard must be open";
    EXPECT_EQ(uibmcr(context), nullptr);
    ASSERT_EQ(uiclop(context, nullptr), 0);
    ASSERT_EQ(uiclcr(context), 0);
    EXPECT_EQ(uibmcr(context), nullptr) << "no bitmap there yet";
    ASSERT_EQ(uibmcw(context, bitmap), 0);
    EXPECT_EQ(uiimcla(context), 1);
    // the copy is the clipboard's: drawing on the bitmap afterwards does not reach it
    ASSERT_EQ(uisfdb(context, bitmap), 0);
    uiofrt(context, &all);
    ASSERT_EQ(uisfde(context), 0);
    ui_surface *back = uibmcr(context);
    ASSERT_NE(back, nullptr);
    // The sizes start at 0 and the query fills them in, so the checks below see what the
    // clipboard's bitmap reports.
    ui_bitmap_attrs size{0x1, 0, 0, nullptr};
    ASSERT_EQ(uibmg(context, back, &size), 0);
    EXPECT_EQ(size.width, 12);
    EXPECT_EQ(size.height, 6);
    win_dc *dc = uipmzDeviceContext(back);
    EXPECT_EQ(win_dc_get_pixel(dc, 2, 1), 0u);
    EXPECT_EQ(win_dc_get_pixel(dc, 5, 2), 0u);
    // The original is all black by now, so a white pixel here shows that the later fill stayed out
    // of the clipboard's copy.
    EXPECT_EQ(win_dc_get_pixel(dc, 6, 2), 0xFFFFFFu);
    EXPECT_EQ(win_dc_get_pixel(dc, 0, 0), 0xFFFFFFu);
    // the clipboard image source reads the bitmap when there is no device-independent one
    ui_image_source *source = uiimcsc(context);
    ui_surface_sink_result result{};
    int32_t rgb = UI_IM_RGB;
    ui_image_sink *sink = uiimzSurfaceSink(context, nullptr, nullptr, nullptr, 12, 6, &result, &rgb, 0, 0);
    ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
    uiimkd(context, sink);
    uiimsd(context, source);
    // Rows are padded to a multiple of four bytes; 12 pixels of three bytes make 36, which needs
    // no padding.
    size_t stride = (12 * 3 + 3) & ~size_t(3);
    // Rows are stored bottom first after a 40-byte header, so row 1 of 6 is stored row 4 and pixel
    // (2, 1) lies at 40 + 36 * 4 + 6 = 190.
    EXPECT_EQ(result.dib[40 + stride * 4 + 3 * 2], 0) << "(2, 1) black";
    EXPECT_EQ(result.dib[40 + stride * 5], 255) << "(0, 0) white";
    uiapcfr(context, result.dib);
    ASSERT_EQ(uiclcl(context), 0);
    // The bitmap read from the clipboard is the caller's to delete, just like the one made at the
    // start.
    uibmd(context, back);
    uibmd(context, bitmap);
}

}  // namespace

namespace {

using ClipboardRegistry = Toolkit;

// A lookup returns 1 and fills in the number when it finds the name, and returns 0 otherwise. The
// numbers are compared in 16 bits because that is how the registry holds them.
TEST_F(ClipboardRegistry, OwnFormatsAreFoundByNameInAnyCase)
{
    uint32_t text = 0, image = 0, tags = 0;
    ui_string q_text = name("QUENDAL_Text"), q_image = name("quendal_image"),
              q_tags = name("Quendal_ImageTags"), other = name("quendal_other");
    ASSERT_EQ(uiclzFindFormat(context, &q_text, &text), 1);
    ASSERT_EQ(uiclzFindFormat(context, &q_image, &image), 1);
    ASSERT_EQ(uiclzFindFormat(context, &q_tags, &tags), 1);
    // The same numbers as the window system's registration of those names.
    EXPECT_EQ(text, win_clipboard_register("quendal_text") & 0xFFFF);
    EXPECT_EQ(image, win_clipboard_register("quendal_image") & 0xFFFF);
    EXPECT_EQ(tags, win_clipboard_register("quendal_imagetags") & 0xFFFF);
    uint32_t in_session = 0;
    ui_string session_name = name("Quendal_Text", 0);   // in the session's character set
    ASSERT_EQ(uiclzFindFormat(context, &session_name, &in_session), 1);
    EXPECT_EQ(in_session, text);
    // The value 77 is a marker: a lookup that fails must leave the caller's number as it was.
    uint32_t untouched = 77;
    EXPECT_EQ(uiclzFindFormat(context, &other, &untouched), 0);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(uiclzFindFormat(context, nullptr, &untouched), 0);
    // Registering again keeps the one registry.
    EXPECT_EQ(uiclzRegisterFormats(context), 0);
    ASSERT_EQ(uiclzFindFormat(context, &q_text, &untouched), 1);
    EXPECT_EQ(untouched, text);
}

TEST_F(ClipboardRegistry, AddedFormatsComeFirstAndTheRegistryGoesWithTheWindowSystem)
{
    ui_string added{nullptr, 0, 0}, tag{nullptr, 0, 0};
    ASSERT_EQ(uizutStringSetTextAlloc(context, &added, "quendal_text"), 0);
    ASSERT_EQ(uizutStringSetTextAlloc(context, &tag, "MINE"), 0);
    // Both strings take set 31, the set that name() gives the string asked for below.
    added.charset = tag.charset = 31;
    ASSERT_EQ(uiclzAddFormat(context, 1, &added, &tag, 1, 0x1C123), 0);
    ui_string asked = name("quendal_text");
    uint32_t number = 0;
    ASSERT_EQ(uiclzFindFormat(context, &asked, &number), 1);
    EXPECT_EQ(number, 0xC123u);   // the newest record is at the head, held in 16 bits

    // Shutting the window system down drops the added record. After the restart the same name
    // yields the registered number again and not 0xC123.
    ASSERT_EQ(uiwssh(context), 0);
    // The open flag can be asked for even while the window system is down, and then reads 0.
    EXPECT_EQ(uiclzIsOpen(context), 0);
    ui_ws_attrs attrs{};
    ASSERT_EQ(uiwsst(context, &attrs), 0);
    ASSERT_EQ(uiclzFindFormat(context, &asked, &number), 1);
    EXPECT_EQ(number, win_clipboard_register("quendal_text") & 0xFFFF);
}

TEST_F(ClipboardRegistry, OpenFlagAndAvailableFormats)
{
    uint32_t format = win_clipboard_register("quendal_registry_probe");
    EXPECT_EQ(uiclzIsOpen(context), 0);
    ASSERT_EQ(uiclop(context, nullptr), 0);
    EXPECT_EQ(uiclzIsOpen(context), 1);
    ASSERT_EQ(uiclcr(context), 0);
    EXPECT_EQ(uiclzHasFormat(context, format), 0);
    // Setting the data directly with the window system is enough for the toolkit to report the
    // format as present.
    ASSERT_EQ(win_clipboard_set(format, "x", 1), 1);
    EXPECT_EQ(uiclzHasFormat(context, format), 1);
    EXPECT_EQ(uiclzHasFormat(context, format | 0x30000), 1);   // only the low 16 bits count
    ASSERT_EQ(uiclcl(context), 0);
    EXPECT_EQ(uiclzIsOpen(context), 0);
}

}  // namespace
