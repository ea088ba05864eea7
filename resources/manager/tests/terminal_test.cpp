// Terminal definitions: a "termdef" resource stored, read by the terminal context and decoded.
#include <cstring>
#include <string>

#include "rem_fixture.h"
#include "utt.h"

namespace {

// Builds one "termdef" tree in memory, which a test may edit before start() stores it in the
// resource file and starts the terminal context on it. The tests then read the decoded definition
// back through utttdfg and the lookup calls. An edit made to the tree after start() has no effect
// until the tree is stored and read again.
class TerminalTest : public RemTest {
protected:
    void SetUp() override
    {
        RemTest::SetUp();
        rem_file_request q{0x11, "term.res", 0, nullptr, nullptr, 1};
        file = remfcr(ctx, &q);
        ASSERT_NE(file, nullptr);
        def = remncr(ctx);
        remnct(ctx, def, "terminal");
        remnsu1(ctx, def, "terminal.ncolumns", 80);
        remnsu1(ctx, def, "terminal.nlines", 24);
        // The doubled backslash belongs to C++: the tree holds the readable notation, a backslash
        // with "e" and a caret with "l", and decoding turns these into the bytes 0x1b and 0x0c.
        remnsc(ctx, def, "terminal.clear_screen", "\\e[2J^l");
        remnsc(ctx, def, "terminal.goto_xy", "\\e[\\y;\\xH");
        remnsc(ctx, def, "terminal.scroll_rg", "\\e[r");
        remnsc(ctx, def, "terminal.box_screen", "lqkxjmtuvwn++");
        remncl(ctx, def, "attributes");
        add_attribute("normal", "\\e[0m");
        add_attribute("bold", "\\e[1m");
        remnct(ctx, def, "uikey_standard");
        remnct(ctx, def, "uikey_standard.f1");
        remnsc(ctx, def, "uikey_standard.f1.encoding", "\\eOP");
        remnct(ctx, def, "uikey_standard.return");
        remnsc(ctx, def, "uikey_standard.return.encoding", "^m");
        remnct(ctx, def, "uikey_standard.home");
        // An explicit name replaces the standard one, so this key answers to "Home" and no longer
        // to "HOME". The return key has no "name" and is still found as "RETURN".
        remnsc(ctx, def, "uikey_standard.home.name", "Home");
        remnsc(ctx, def, "uikey_standard.home.encoding", "\\e[H");
        remncl(ctx, def, "user_keys");
        rem_node *k = remnct(ctx, def, "user_keys.@tail");
        remnsc(ctx, k, "name", "DO");
        remnsc(ctx, k, "encoding", "\\e[29~");
        remnct(ctx, def, "uikey_modifier");
        remnct(ctx, def, "uikey_modifier.control");
        // A binding names keys of the same definition, here the user key "DO" added above. A name
        // that matches no key makes the whole definition refused.
        remnsc(ctx, def, "uikey_modifier.control.binding", "DO");
    }
    void TearDown() override
    {
        // The terminal context is shut down before the base fixture, whose ctx it still uses.
        remndy(ctx, def, nullptr);
        uttsd(ctx);
        RemTest::TearDown();
    }
    void add_attribute(const char *name, const char *encoding)
    {
        rem_node *a = remnct(ctx, def, "attributes.@tail");
        remnsc(ctx, a, "attribute", name);
        remnsc(ctx, a, "encoding", encoding);
    }
    // Stores the tree as it is now and returns the status of uttisu, so a test can call it again
    // after each edit. The resource is created only if missing, and its content is replaced on
    // every call.
    int32_t start()
    {
        if (!remrff(ctx, "vt220", "termdef")) remrcr(ctx, file, "vt220", "termdef");
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(remrsc(ctx, file, "vt220", "termdef", def, nullptr), 0);
        ut_tkstring name{const_cast<char *>("vt220"), -1, 1};
        return uttisu(ctx, file, &name);
    }
    rem_resource_file *file = nullptr;
    rem_node *def = nullptr;
};

TEST_F(TerminalTest, DefinitionIsDecoded)
{
    ASSERT_EQ(start(), 0);
    utt_termdef *d = utttdfg(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->columns, 80);
    EXPECT_EQ(d->lines, 24);
    EXPECT_STREQ(d->control[2], "\x1b[2J\x0c");
    // Each position marker becomes one '#', and its index in the decoded string is kept. In ESC [
    // # ; # H the row marker is at index 2 and the column marker at 4.
    EXPECT_STREQ(d->control[UTT_GOTO_XY], "\x1b[#;#H");
    EXPECT_EQ(d->goto_y, 2);
    EXPECT_EQ(d->goto_x, 4);
    // Without markers and without the positions the scroll-region string is dropped.
    EXPECT_STREQ(d->control[UTT_SCROLL_RG], "");
    // A control string that the definition lacks stays null, unlike the dropped scroll-region
    // string, which is empty.
    EXPECT_EQ(d->control[0], nullptr);
    // Thirteen characters are stored and the first ten are kept.
    EXPECT_STREQ(d->box_screen, "lqkxjmtuvw");
    EXPECT_EQ(d->charsets, nullptr);
    for (int32_t f : d->language_flags) EXPECT_EQ(f, 0);

    ASSERT_EQ(d->attribute_count, 2);
    uint16_t index = 0;
    EXPECT_EQ(uttcpnd(ctx, "bold", &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(d->attributes[1].encoding, "\x1b[1m");

    // Three standard keys and one user key. The codes do not follow the order in the tree: return
    // is stored after f1 but has code 1, and the user key has 64.
    ASSERT_EQ(d->key_count, 4);
    uint32_t code = 0;
    EXPECT_EQ(utt_key_code(ctx, "Home", &code), 0);
    EXPECT_EQ(code, 12u);
    EXPECT_EQ(utt_key_code(ctx, "RETURN", &code), 0);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(utt_key_code(ctx, "DO", &code), 0);
    EXPECT_EQ(code, 64u);
    EXPECT_EQ(utt_key_code(ctx, "HOME", &code), 1);
    ASSERT_EQ(d->modifier_count, 1);
    EXPECT_EQ(d->modifiers[0].bit, 4u);
    EXPECT_EQ(d->modifiers[0].stroke_count, 1);
    EXPECT_EQ(d->modifiers[0].strokes[0][0], 64u);
    char name[32];
    ASSERT_EQ(utttdng(ctx, name), 0);
    EXPECT_STREQ(name, "vt220");
}

TEST_F(TerminalTest, LanguagesAndCharacterSets)
{
    remnct(ctx, def, "languages");
    remncl(ctx, def, "languages.charsets");
    remnsu2(ctx, def, "languages.charsets.@tail", 2);
    remnsbo(ctx, def, "languages.bidirectional", 1);
    remnsc(ctx, def, "languages.native_kbd", "\\e(N");
    ASSERT_EQ(start(), 0);
    utt_termdef *d = utttdfg(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->charset_bits, 2);
    EXPECT_EQ(d->charsets[0], 3);
    EXPECT_EQ(d->language_flags[0], 1);
    EXPECT_EQ(d->language[2], nullptr);  // a pair is kept only whole
    // The definition is read again without start(), so the changed tree has to be stored first.
    // The pointer in d belongs to the earlier reading and is fetched anew afterwards.
    ASSERT_EQ(utttitf(ctx), 0);
    remnsu2(ctx, def, "languages.charsets.@tail", 871);
    ASSERT_EQ(remrsc(ctx, file, "vt220", "termdef", def, nullptr), 0);
    ASSERT_EQ(utttitl(ctx, file), 0);
    d = utttdfg(ctx);
    EXPECT_EQ(d->charset_bits, 871);
    // 871 / 8 is 108 and 871 % 8 is 7, so the bit looked for is 0x80 in byte 108.
    EXPECT_EQ(d->charsets[871 / 8] & (1 << (871 % 8)), 1 << (871 % 8));
    EXPECT_EQ(d->charsets[0] & 1, 1);
}

TEST_F(TerminalTest, RefusedDefinitions)
{
    // The tree already has the standard key f1, so a user key named "F1" clashes with it and the
    // definition is refused.
    rem_node *k = remnct(ctx, def, "user_keys.@tail");
    remnsc(ctx, k, "name", "F1");
    remnsc(ctx, k, "encoding", "x");
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(utttdfg(ctx), nullptr);
    // Removes only the clashing key; "DO" stays, and the bindings below need it.
    remndy(ctx, def, "user_keys.@last");
    // Five strokes are one too many: the same binding with four is accepted further down.
    remnsc(ctx, def, "uikey_modifier.control.binding", "DO DO DO DO DO");
    EXPECT_EQ(start(), 1);
    remnsc(ctx, def, "uikey_modifier.control.binding", "DO NOSUCHKEY");
    EXPECT_EQ(start(), 1);
    remnsc(ctx, def, "uikey_modifier.control.binding", "DO DO DO DO");
    ASSERT_EQ(start(), 0);
    ut_tkstring name{const_cast<char *>("vt220"), -1, 1};
    EXPECT_EQ(uttisu(ctx, file, &name), 0);  // counted
    // Two starts have succeeded, so one shutdown leaves the definition in place and TearDown does
    // the second.
    EXPECT_EQ(uttsd(ctx), 0);
    EXPECT_NE(utttdfg(ctx), nullptr);
    // Decoding works in place, so this has to be a writable array. "^[" becomes 0x1b, the unknown
    // escape "\q" leaves "q", and a caret at the end is dropped.
    char decoded[] = "a^[b\\q^";
    utt_decode(decoded);
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \x1b escape.
    EXPECT_STREQ(decoded, "a\x1b" "bq");
}

}  // namespace

namespace {

TEST_F(TerminalTest, ProductDefinitions)
{
    ASSERT_EQ(start(), 0);
    // Starts at a value that no successful call returns, so the check for 1 proves that uttpdg
    // wrote it.
    int32_t count = -1;
    utt_productdef *defs = nullptr;
    rem_node *p = remncr(ctx);
    remnsc(ctx, p, "family", "forms-runtime-family-with-a-very-long-name");
    remncl(ctx, p, "bindtables");
    remnsc(ctx, p, "bindtables.@tail", "edit");
    remnsc(ctx, p, "bindtables.@tail", "query");
    ASSERT_EQ(remrcr(ctx, file, "forms", "productdef"), 0);
    ASSERT_EQ(remrsc(ctx, file, "forms", "productdef", p, nullptr), 0);
    ASSERT_EQ(remrsd(ctx, file, "forms", "productdef", "Forms runtime"), 0);
    ASSERT_EQ(remrcr(ctx, file, "empty", "productdef"), 0);  // never given content: dropped

    ASSERT_EQ(uttpdg(ctx, file, 0x3F, &count, &defs), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(defs[0].name, "forms");
    EXPECT_STREQ(defs[0].description, "Forms runtime");
    // The stored family has 42 characters and is cut to 32.
    EXPECT_EQ(std::strlen(defs[0].family), 32u);
    EXPECT_EQ(defs[0].lists[0].count, 0);
    ASSERT_EQ(defs[0].lists[1].count, 2);
    EXPECT_STREQ(defs[0].lists[1].names[1], "query");
    EXPECT_EQ(uttpdf(ctx, count, defs), 0);

    // With no parts asked for, the product is still listed, but its description is null and its
    // lists are empty.
    ASSERT_EQ(uttpdg(ctx, file, 0, &count, &defs), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(defs[0].description, nullptr);
    EXPECT_EQ(defs[0].lists[1].count, 0);
    EXPECT_EQ(uttpdf(ctx, count, defs), 0);
    // This tree is separate from def, so TearDown would not release it.
    remndy(ctx, p, nullptr);

    rem_file_request q{0x01, "none.res", 0, nullptr, nullptr, 0};
    rem_resource_file *empty = remfcr(ctx, &q);
    // A file without product definitions gives status 1, not success with a count of 0.
    EXPECT_EQ(uttpdg(ctx, empty, 0x3F, &count, &defs), 1);
    EXPECT_EQ(remfcl(ctx, empty), 0);
}

}  // namespace
