// Keys and toolkit strings: key names both ways, modifier texts, key texts parsed and
// composed, mnemonics and ampersands, exports, message texts, and the rectangle helpers.
#include "toolkit_fixture.h"

#include <cstring>
#include <string>

namespace {

// Copies a string the toolkit handed out and frees it at once, so a test can compare the result in
// one expression and reuse the same ui_string for the next call. The length must be a real count:
// -1 would turn into a huge size_t and the copy would throw.
std::string text_of(ut_context *context, ui_string &s)
{
    std::string out = s.text ? std::string(s.text, size_t(s.length)) : "";
    uizutStringFreeClient(context, &s);
    return out;
}

// Wraps a literal without copying it. The length -1 leaves the text to be measured up to its NUL,
// and the result must not be passed to a free function because it owns nothing.
ui_string str(const char *text)
{
    return ui_string{const_cast<char *>(text), -1, 0};
}

// A modifier text ends in "+", so a key text is that prefix followed by the key's name or
// character.
TEST_F(Toolkit, ModifierAndKeyNamesCompose)
{
    ui_string out{};
    ASSERT_EQ(uikymtn(context, UIKY_SHIFT | UIKY_CONTROL, &out), 0);
    EXPECT_EQ(text_of(context, out), "Shift+Control+");
    // An empty modifier set and the bit 0x100 are both refused with 17, and nothing is freed after
    // a refusal.
    EXPECT_EQ(uikymtn(context, 0, &out), 17);
    EXPECT_EQ(uikymtn(context, 0x100, &out), 17);

    ui_key f1{112, 0, UIKY_CONTROL, 0};
    ASSERT_EQ(uikytn(context, &f1, &out), 0);
    EXPECT_EQ(text_of(context, out), "Control+F1");
    // With code 0 the character names the key, and its case is kept: 'x' gives "Alt+x", not
    // "Alt+X".
    ui_key letter{0, 'x', UIKY_ALT, 0};
    ASSERT_EQ(uikytn(context, &letter, &out), 0);
    EXPECT_EQ(text_of(context, out), "Alt+x");
    ui_key no_set{0, 'x', 0, 0xFFFF};
    EXPECT_EQ(uikytn(context, &no_set, &out), 17);
}

// Names match without regard to case, and either "+" or "-" separates them. A separator in last
// place is the key itself, so "Shift++" is Shift with '+'. An unknown key name answers 1; a text
// with an empty name or a modifier after the key answers 17.
TEST_F(Toolkit, KeyTextsParse)
{
    struct { const char *text; int status; uint32_t code, character, modifiers; } cases[] = {
        {"Control+F1", 0, 112, 0, UIKY_CONTROL},
        {"Shift+-", 0, 0, '-', UIKY_SHIFT},
        {"Shift++", 0, 0, '+', UIKY_SHIFT},
        {"control-alt-page down", 0, 34, 0, UIKY_CONTROL | UIKY_ALT},
        {"Control+NoSuchKey", 1, 0, 0, UIKY_CONTROL},
        {"Control++F1", 17, 0, 0, UIKY_CONTROL},
        {"F1+Shift", 17, 0, 0, 0},
        {"F13", 1, 0, 0, 0},
    };
    for (auto c : cases) {
        ui_string text = str(c.text);
        // A fresh key for each row, so values parsed from an earlier row cannot satisfy a later
        // one.
        ui_key key{};
        EXPECT_EQ(uikyfn(context, &text, &key), c.status) << c.text;
        // Only successful rows have their key compared; the values in the other rows are not
        // checked.
        if (c.status == 0) {
            EXPECT_EQ(key.code, c.code) << c.text;
            EXPECT_EQ(key.character, c.character) << c.text;
            EXPECT_EQ(key.modifiers, c.modifiers) << c.text;
        }
    }
    uint32_t bits = 0;
    ui_string mods = str("Shift-ALT");
    EXPECT_EQ(uikymfn(context, &mods, &bits), 0);
    EXPECT_EQ(bits, uint32_t(UIKY_SHIFT | UIKY_ALT));
    // Eight whole "Shift+" and a cut "Shi" make 51 characters, and the answer is 1, not the 17 of
    // a malformed key text.
    ui_string long_text = str("Shift+Shift+Shift+Shift+Shift+Shift+Shift+Shift+Shi");
    EXPECT_EQ(uikymfn(context, &long_text, &bits), 1);
}

TEST_F(Toolkit, KeyCodesSymbolsAndNames)
{
    // Code 112 (F1) and symbol 18 map to each other; 0 is the answer where a symbol has no code.
    EXPECT_EQ(uikycts(context, 112), 18u);
    EXPECT_EQ(uikycfs(context, 18), 112u);
    EXPECT_EQ(uikycfs(context, 46), 0u) << "keypad symbols have no code";
    EXPECT_EQ(uikycfs(context, 0), 0u);
    ui_string out{};
    ASSERT_EQ(uikyctn(context, 34, &out), 0);
    EXPECT_EQ(text_of(context, out), "Page Down");
    // F1 is 112, so F12 is 123 and 124 is the first code past the function keys.
    EXPECT_EQ(uikyctn(context, 124, &out), 17) << "F13 is beyond the keyboard's 12 keys";
    EXPECT_EQ(uikyctn(context, 0x10000, &out), 17);
    uint32_t code = 0;
    ui_string name = str("page up");
    ASSERT_EQ(uikycfn(context, &name, &code), 0);
    EXPECT_EQ(code, 33u);
    ui_string keypad = str("KP1");
    EXPECT_EQ(uikycfn(context, &keypad, &code), 17);
}

TEST_F(Toolkit, MnemonicsAndAmpersands)
{
    // The mnemonic comes back in the case it has in the label; 0 means that no character is
    // marked.
    EXPECT_EQ(uizutMnemonicChar(context, "&Open"), uint32_t('O'));
    EXPECT_EQ(uizutMnemonicChar(context, "Open"), 0u);
    EXPECT_EQ(uizutMnemonicChar(context, ""), 0u);

    // Stripping turns the pair "&&" into one "&" and drops the single "&" that marks the E. The
    // literal is imported first, so the text worked on is the toolkit's own and can be freed as
    // such.
    ui_string source = str("Save && &Exit");
    ui_string copy{};
    ASSERT_EQ(uizutStringImport(context, &copy, &source), 0);
    char *stripped = uizutStripAmpersands(context, copy.text);
    EXPECT_STREQ(stripped, "Save & Exit");
    // The returned pointer replaces the old text, so that the one free below releases the right
    // buffer.
    copy.text = stripped;
    uizutStringFreeInternal(context, &copy);

    // The first character that matches in either case gets the mark, so 'e' marks the capital E.
    // Without a match the text comes back unmarked.
    struct { const char *text; uint32_t mnemonic; const char *marked; } cases[] = {
        {"Exit", 'x', "E&xit"}, {"Exit", 'X', "E&xit"}, {"Exit", 'e', "&Exit"}, {"Exit", 'q', "Exit"}};
    for (auto c : cases) {
        char *marked = uizutMarkMnemonic(context, c.text, c.mnemonic);
        EXPECT_STREQ(marked, c.marked);
        // The result is the caller's to free even when nothing was marked; the wrapper is there
        // only because the free function takes a ui_string.
        ui_string owned{marked, -1, 0};
        uizutStringFreeInternal(context, &owned);
    }

    ui_string amp = str("A&B");
    ui_string doubled{};
    ASSERT_EQ(uizutStringImport(context, &doubled, &amp), 0);
    ASSERT_EQ(uizutDoubleAmpersands(context, &doubled), 0);
    EXPECT_STREQ(doubled.text, "A&&B");
    // Undoing writes into storage the caller supplies: "A&B" and its NUL take 4 of the 8 bytes,
    // and the length is filled in. Only the doubled string is freed, as this buffer is on the
    // stack.
    char buffer[8];
    ui_string undoubled{buffer, 0, 0};
    uizutUndoAmpersands(context, &doubled, &undoubled);
    EXPECT_STREQ(buffer, "A&B");
    EXPECT_EQ(undoubled.length, 3);
    uizutStringFreeInternal(context, &doubled);
}

TEST_F(Toolkit, StringCopiesFollowTheirRules)
{
    // Four bytes are counted, but the first is a NUL, so the exported string has length 0. It is
    // still released like any other export.
    ui_string leading_nul{const_cast<char *>("\0abc"), 4, 0};
    ui_string out{};
    ASSERT_EQ(uizutStringExport(context, &out, &leading_nul), 0);
    EXPECT_EQ(out.length, 0);
    uizutStringFreeClient(context, &out);

    ui_string measured = str("abc");
    ui_string internal{};
    // The text is copied while the length stays -1, so code that uses the duplicate's length as a
    // byte count would go wrong.
    ASSERT_EQ(uizutStringDupInternal(context, &internal, &measured), 0);
    EXPECT_EQ(internal.length, -1) << "the length value is kept";
    EXPECT_STREQ(internal.text, "abc");
    uizutStringFreeInternal(context, &internal);
    EXPECT_EQ(uizutStringExport(context, &out, nullptr), 17);
}

TEST_F(Toolkit, MessageTextsComeFromTheFileElseTheTableCutTo79)
{
    ui_string name{};
    ASSERT_EQ(uiapqn(context, &name), 0);
    EXPECT_STREQ(name.text, "Quendal GUI toolkit");
    uizutStringFreeClient(context, &name);
    // Message lookup takes the application record, which the context keeps in an untyped slot.
    ui_application *app = static_cast<ui_application *>(context->slot[UT_SLOT_APPLICATION]);
    const char *long_text = uizlmgt(app, 40);
    ASSERT_NE(long_text, nullptr) << "the string table answers what the file lacks";
    EXPECT_EQ(std::strlen(long_text), 79u);
    // An id that neither the file nor the table knows gives null, so callers have to test the
    // result.
    EXPECT_EQ(uizlmgt(app, 99999), nullptr);
}

TEST(Rectangles, UnionIntersectionAndOutcodes)
{
    // The rectangles are x, y, width, height. The second starts at x = 10, just where the first
    // ends, so they share no area and the intersection has both sizes 0. A size of -1 means
    // unbounded, and a union with such a rectangle stays unbounded.
    ui_rect a{0, 0, 10, 10}, touching{10, 0, 5, 5}, unbounded{0, 0, -1, -1}, out{};
    uirtx(&out, &a, &touching);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.height, 0);
    uirtun(&out, &a, &unbounded);
    EXPECT_EQ(out.width, -1);
    EXPECT_EQ(out.height, -1);
    uirtun(&out, &a, &touching);
    EXPECT_EQ(out.width, 15);
    // The right edge is exclusive: x = 10 already lies outside a width of 10. The next point is
    // outside on both axes and so sets two bits.
    EXPECT_EQ(uirtwh(&a, 10, 0), 0x8);
    EXPECT_EQ(uirtwh(&a, -1, 11), 0x4 | 0x2);
    EXPECT_EQ(uirtwh(&unbounded, -100, -100), 0);
}

}  // namespace

namespace {

TEST_F(Toolkit, LineEndsCountConvertAndStrip)
{
    // Six characters with one CR LF pair and one lone LF; the two counters must not count each
    // other's line ends.
    ui_string text{const_cast<char *>("a\nb\r\nc"), -1, 0};
    int32_t length = 0;
    EXPECT_EQ(uizutCountCrLf(context, &text, &length), 1);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(uizutCountLoneLf(context, &text, &length), 1);
    ui_string crlf{};
    // The answer 1 means a new string was made, which the caller must free; 0 further down means
    // the result shares the source's text and must not be freed.
    ASSERT_EQ(uizutStringToCrLf(context, &text, &crlf, 0), 1);
    EXPECT_EQ(crlf.length, 7) << "one byte longer";
    EXPECT_STREQ(crlf.text, "a\r\nb\r\nc");
    EXPECT_EQ(uizutCountCrLf(context, &crlf, &length), 2);
    // Removal edits the text in place and updates the length passed to it: 7 less two CRs is 5. It
    // works on a separate variable, so crlf.length itself stays 7.
    int32_t crlf_length = crlf.length;
    uizutRemoveCr(context, crlf.text, &crlf_length);
    EXPECT_STREQ(crlf.text, "a\nb\nc");
    EXPECT_EQ(crlf_length, 5);
    uizutStringFreeInternal(context, &crlf);

    ui_string plain{const_cast<char *>("abc"), 3, 0};
    ui_string shared{};
    EXPECT_EQ(uizutStringToCrLf(context, &plain, &shared, 0), 0);
    EXPECT_EQ(shared.text, plain.text) << "nothing to insert: the text is shared";
}

TEST_F(Toolkit, StringValidityAndDefaults)
{
    // Of these three only the null text with length 0 answers 0; a null text counted as 3 and a
    // text that begins with NUL both answer 1.
    ui_string empty{nullptr, 0, 0}, no_text{nullptr, 3, 0}, nul_first{const_cast<char *>("\0x"), 2, 0};
    EXPECT_EQ(uizutStringValid(context, &empty), 0);
    EXPECT_EQ(uizutStringValid(context, &no_text), 1);
    EXPECT_EQ(uizutStringValid(context, &nul_first), 1);
    // A null text reads as "", so the result can go straight into a string comparison.
    EXPECT_STREQ(uizutStringText(context, &no_text), "");
    ui_string measured{const_cast<char *>("x"), -1, 0};
    EXPECT_EQ(uizutStringIsNull(&measured), 0);
    ui_string attached{};
    // Attaching measures the plain text and sets the charset to 31, and the test frees nothing
    // afterwards.
    uizutStringAttach(&attached, "plain");
    EXPECT_EQ(attached.length, 5);
    EXPECT_EQ(attached.charset, 31);
}

}  // namespace
