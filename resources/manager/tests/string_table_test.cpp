// String tables: texts by class, group and number, language tables and their choice, and
// translated texts of stored trees with their fallback to the base language.
#include <cstring>
#include <string>

#include "rem_fixture.h"

namespace {

class StringTableTest : public RemTest {
protected:
    rem_resource_file *create(const char *path)
    {
        rem_file_request q{0x11, path, 0, nullptr, nullptr, 1};
        return remfcr(ctx, &q);
    }
    std::string get(rem_resource_file *f, int32_t cls, uint32_t group, uint32_t number, int32_t *charset = nullptr)
    {
        ut_tkstring t;
        if (remygs(ctx, f, cls, group, number, &t) != 0) return "<none>";
        std::string s(t.text, t.length);
        if (charset) *charset = t.charset;
        remcfr(ctx, t.text);
        return s;
    }
};

TEST_F(StringTableTest, SetReplaceAndGet)
{
    rem_resource_file *f = create("s.res");
    ASSERT_NE(f, nullptr);
    ut_tkstring a{const_cast<char *>("first"), -1, 871};
    ASSERT_EQ(remyss(ctx, f, 4, 3, 0, &a), 0) << top_error();
    int32_t cs = 0;
    EXPECT_EQ(get(f, 4, 3, 0, &cs), "first");
    EXPECT_EQ(cs, 871);
    ut_tkstring b{const_cast<char *>("second"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, 4, 3, 0, &b), 0);
    EXPECT_EQ(get(f, 4, 3, 0), "second");
    EXPECT_EQ(get(f, 4, 3, 1), "<none>");
    EXPECT_EQ(top_error(), REM_STORE_FAILED);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

}  // namespace

namespace {

TEST_F(StringTableTest, LanguageTablesAndCodes)
{
    rem_resource_file *f = create("l.res");
    ASSERT_NE(f, nullptr);
    int32_t fr = remycr(ctx, f, "FR");
    EXPECT_GT(fr, 4);
    EXPECT_EQ(remycr(ctx, f, "FR"), fr);
    EXPECT_EQ(remycr(ctx, f, "FREN"), 4);
    EXPECT_EQ(remyfd(ctx, f, "FR"), fr);
    EXPECT_EQ(remyfd(ctx, f, "DE"), -1);
    EXPECT_EQ(remyfd(ctx, f, "___"), 4);
    EXPECT_EQ(remysl(ctx, f, "DE", nullptr), 1);
    EXPECT_EQ(remysl(ctx, f, "", "___"), 0);
    char code[4];
    ASSERT_EQ(remygbl(ctx, f, code), 0);
    EXPECT_STREQ(code, "US");
    EXPECT_EQ(remysbl(ctx, f, "FREN"), 1);
    ASSERT_EQ(remysbl(ctx, f, "de"), 0);
    ASSERT_EQ(remygbl(ctx, f, code), 0);
    EXPECT_STREQ(code, "de");
    EXPECT_EQ(remfcl(ctx, f), 0);
}

// Texts of a stored tree written in the base language and translated in part: reading in the
// second language takes the translations and falls back to the base text for the rest, also
// after commit and reopen.
TEST_F(StringTableTest, TranslatedTreesFallBackToTheBaseLanguage)
{
    rem_resource_file *f = create("t.res");
    ASSERT_NE(f, nullptr);
    rem_node *root = remncr(ctx);
    remnss(ctx, root, "title", "Orders", -1, 1);
    remnss(ctx, root, "ok", "OK", -1, 1);
    rem_node *items = remncl(ctx, root, "items");
    for (int i = 0; i < 150; ++i) remnss(ctx, items, "@tail", ("item " + std::to_string(i)).c_str(), -1, 1);
    ASSERT_EQ(remrcr(ctx, f, "main", "window"), 0);
    ASSERT_EQ(remrsc(ctx, f, "main", "window", root, nullptr), 0);
    rem_listing l;
    ASSERT_EQ(remrlh(ctx, f, 0, &l, 1), 1);
    EXPECT_EQ(l.string_count, 152);
    int32_t fr = remycr(ctx, f, "FR");
    ut_tkstring commandes{const_cast<char *>("Commandes"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, fr, static_cast<uint32_t>(l.string_group), 0, &commandes), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);

    rem_file_request q{0x03, "t.res", 0, nullptr, nullptr, 0};
    f = remfop(ctx, &q);
    ASSERT_NE(f, nullptr);
    auto text = [&](rem_node *tree, const char *path) {
        ut_tkstring t;
        if (remngsg(ctx, tree, path, &t) != 0) return std::string("<none>");
        std::string s(t.text, t.length);
        remcfr(ctx, t.text);
        return s;
    };
    rem_node *base = remncr(ctx);
    ASSERT_EQ(remrgc(ctx, f, "main", "window", base, "w"), 0);
    EXPECT_EQ(text(base, "w.title"), "Orders");
    EXPECT_EQ(text(base, "w.items.@last"), "item 149");
    ASSERT_EQ(remysl(ctx, f, "FR", nullptr), 0);
    rem_node *french = remncr(ctx);
    ASSERT_EQ(remrgc(ctx, f, "main", "window", french, "w"), 0);
    EXPECT_EQ(text(french, "w.title"), "Commandes");
    EXPECT_EQ(text(french, "w.ok"), "OK");
    EXPECT_EQ(text(french, "w.items.@first"), "item 0");
    EXPECT_EQ(remnnc(ctx, french, "w.items"), 150);
    remndy(ctx, root, nullptr);
    remndy(ctx, base, nullptr);
    remndy(ctx, french, nullptr);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

}  // namespace
