// String tables: texts by class, group and number, language tables and their choice, and
// translated texts of stored trees with their fallback to the base language.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// The languages present: the base table alone, then with tables added (listed in the order
// of their class names, base first), each code padded with blanks to three characters.
TEST_F(StringTableTest, ListsLanguagesBaseFirst)
{
    rem_resource_file *f = create("q.res");
    ASSERT_NE(f, nullptr);
    ut_tkstring t{const_cast<char *>("x"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, 4, 1, 0, &t), 0);
    char codes[4][4];
    struct Case {
        const char *add;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, {"   "}},
        {"US", {"   ", "US "}},
        {"FRA", {"   ", "FRA", "US "}},
        {"D", {"   ", "D  ", "FRA", "US "}},
    };
    for (const Case &c : cases) {
        if (c.add) {
            ASSERT_GT(remycr(ctx, f, c.add), 4) << c.add;
        }
        int32_t n = remyql(ctx, f, codes);
        ASSERT_EQ(n, static_cast<int32_t>(c.expected.size())) << (c.add ? c.add : "base");
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(std::string(codes[i], 4), c.expected[i] + '\0') << i;
        EXPECT_EQ(remyql(ctx, f, nullptr), n);
    }
    EXPECT_EQ(remfcl(ctx, f), 0);
}

// String groups: raising the next free group only when the new id reaches it, refusals for a
// missing resource and a read-only file, and the list of {group, count} pairs.
TEST_F(StringTableTest, SetsAndListsResourceStringGroups)
{
    rem_resource_file *f = create("g.res");
    ASSERT_NE(f, nullptr);
    int32_t count = -1;
    uint32_t *pairs = nullptr;
    ASSERT_EQ(remysnl(ctx, f, &count, &pairs), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pairs, nullptr);
    for (const char *name : {"a", "b", "c"}) ASSERT_EQ(remrcr(ctx, f, name, "window"), 0);
    // Groups handed out so far are 0, 1, 2; move the next free id to 10.
    ASSERT_EQ(remysri(ctx, f, "window", "c", 9), 0);
    struct Case {
        const char *name;
        int32_t group;
        int32_t result;
        int32_t next_group;  // the group the next new resource gets (each new one takes one)
    };
    const Case cases[] = {
        {"a", 41, 0, 42},
        {"b", 5, 0, 43},
        {"missing", 50, REM_NO_RESOURCE, 44},
    };
    int made = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(remysri(ctx, f, "window", c.name, c.group), c.result) << c.name;
        std::string fresh = "new" + std::to_string(made++);
        ASSERT_EQ(remrcr(ctx, f, fresh.c_str(), "window"), 0);
        rem_listing l[8];
        int32_t n = remrlh(ctx, f, 0, l, 8);
        bool found = false;
        for (int32_t i = 0; i < n; ++i)
            if (fresh == l[i].name) {
                found = true;
                EXPECT_EQ(l[i].string_group, c.next_group) << c.name;
            }
        EXPECT_TRUE(found);
        ASSERT_EQ(remrdy(ctx, f, fresh.c_str(), "window"), 0);
    }
    ASSERT_EQ(remysnl(ctx, f, &count, &pairs), 0);
    ASSERT_EQ(count, 3);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (int32_t i = 0; i < count; ++i) got.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
    remcfr(ctx, pairs);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}, {9, 0}, {41, 0}}));
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);

    rem_file_request q{0x03, "g.res", 0, nullptr, nullptr, 0};
    f = remfop(ctx, &q);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(remysri(ctx, f, "window", "a", 1), REM_NOT_WRITABLE);
    EXPECT_EQ(top_error(), REM_NOT_WRITABLE);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

// The process's language comes from its setting; a bidirectional set is told from the others,
// and a set the runtime lacks cannot be judged.
TEST_F(StringTableTest, DefaultCharacterSetAndBidirectionalCheck)
{
    const char *old = getenv("NLS_LANG");
    std::string saved = old ? old : "";
    setenv("NLS_LANG", "ENGLISH_UNITED KINGDOM.WE8ISO8859P1", 1);
    EXPECT_EQ(remygdc(), 31);
    setenv("NLS_LANG", "NOSUCH_LANGUAGE.NOSET", 1);
    EXPECT_EQ(remygdc(), 0);
    unsetenv("NLS_LANG");
    EXPECT_EQ(remygdc(), 1);
    int32_t bidi = -1;
    EXPECT_EQ(remybic(38, &bidi), 0);
    EXPECT_EQ(bidi, 1);
    EXPECT_EQ(remybic(871, &bidi), 0);
    EXPECT_EQ(bidi, 0);
    EXPECT_EQ(remybic(831, &bidi), 1);
    if (old) setenv("NLS_LANG", saved.c_str(), 1);
}

}  // namespace

namespace {

// Sets NLS_LANG for one test and puts the old setting back.
class LanguageSetting {
public:
    explicit LanguageSetting(const char *value)
    {
        const char *old = getenv("NLS_LANG");
        had = old != nullptr;
        if (old) saved = old;
        if (value) setenv("NLS_LANG", value, 1);
        else unsetenv("NLS_LANG");
    }
    ~LanguageSetting()
    {
        if (had) setenv("NLS_LANG", saved.c_str(), 1);
        else unsetenv("NLS_LANG");
    }

private:
    bool had = false;
    std::string saved;
};

std::string text_at(ut_context *ctx, rem_node *tree, const char *path)
{
    ut_tkstring t;
    if (remngsg(ctx, tree, path, &t) != 0) return "<none>";
    std::string s(t.text ? t.text : "", t.length);
    remcfr(ctx, t.text);
    return s;
}

// A file opened in a process whose language has a table in it reads its texts in that
// language without being told; a new file takes the language as its base language.
TEST_F(StringTableTest, OpenedFilesReadTheProcesssLanguage)
{
    LanguageSetting english("ENGLISH_UNITED KINGDOM.WE8ISO8859P1");
    rem_resource_file *f = create("lang.res");
    ASSERT_NE(f, nullptr);
    char code[4];
    ASSERT_EQ(remygbl(ctx, f, code), 0);
    EXPECT_STREQ(code, "GB");
    rem_node *root = remncr(ctx);
    remnss(ctx, root, "colour", "Color", -1, 1);
    remnss(ctx, root, "ok", "OK", -1, 1);
    ASSERT_EQ(remrcr(ctx, f, "main", "window"), 0);
    ASSERT_EQ(remrsc(ctx, f, "main", "window", root, nullptr), 0);
    remndy(ctx, root, nullptr);
    rem_listing l;
    ASSERT_EQ(remrlh(ctx, f, 0, &l, 1), 1);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);

    auto read_colour = [&] {
        rem_file_request q{0x03, "lang.res", 0, nullptr, nullptr, 0};
        rem_resource_file *r = remfop(ctx, &q);
        EXPECT_NE(r, nullptr);
        rem_node *tree = remncr(ctx);
        EXPECT_EQ(remrgc(ctx, r, "main", "window", tree, "w"), 0);
        std::string s = text_at(ctx, tree, "w.colour") + "/" + text_at(ctx, tree, "w.ok");
        remndy(ctx, tree, nullptr);
        remfcl(ctx, r);
        return s;
    };
    // Without a table for the language the base table is read.
    EXPECT_EQ(read_colour(), "Color/OK");

    rem_file_request w{0x03, "lang.res", 1, nullptr, nullptr, 0};
    f = remfop(ctx, &w);
    ASSERT_NE(f, nullptr);
    int32_t gb = remycr(ctx, f, "GB");
    ASSERT_GT(gb, 4);
    ut_tkstring colour{const_cast<char *>("Colour"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, gb, static_cast<uint32_t>(l.string_group), 0, &colour), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);
    EXPECT_EQ(read_colour(), "Colour/OK");
    {
        LanguageSetting american(nullptr);
        EXPECT_EQ(read_colour(), "Color/OK");
    }
}

// 250 texts go to the tables and come back in batches of at most 100, in their order: each
// from the read table when it has it, else from the base table, else empty.
TEST_F(StringTableTest, ManyTextsComeBackInOrderAcrossBatches)
{
    rem_resource_file *f = create("many.res");
    ASSERT_NE(f, nullptr);
    rem_node *tree = remncr(ctx);
    rem_node *list = remncl(ctx, tree, "texts");
    for (int i = 0; i < 250; ++i) remnss(ctx, list, "@tail", ("base " + std::to_string(i)).c_str(), -1, 1);
    ASSERT_EQ(remrcr(ctx, f, "many", "list"), 0);
    ASSERT_EQ(remrsc(ctx, f, "many", "list", tree, nullptr), 0);
    rem_listing l;
    ASSERT_EQ(remrlh(ctx, f, 0, &l, 1), 1);
    ASSERT_EQ(l.string_count, 250);
    auto group = static_cast<uint32_t>(l.string_group);
    int32_t fr = remycr(ctx, f, "FR");
    const std::vector<uint32_t> translated = {0, 99, 100, 101, 150, 199, 200, 249};
    for (uint32_t n : translated) {
        std::string t = "fr " + std::to_string(n);
        ut_tkstring s{t.data(), -1, 1};
        ASSERT_EQ(remyss(ctx, f, fr, group, n, &s), 0);
    }
    // A text of the next group must not be taken for one of this group.
    ut_tkstring other{const_cast<char *>("other group"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, fr, group + 1, 0, &other), 0);
    ASSERT_EQ(remysl(ctx, f, "FR", nullptr), 0);

    rem_node *back = remncr(ctx);
    ASSERT_EQ(remrgc(ctx, f, "many", "list", back, "t"), 0);
    ASSERT_EQ(remnnc(ctx, back, "t.texts"), 250);
    int i = 0;
    for (rem_node *item = remnfd(ctx, back, "t.texts.@first"); item; item = remnfd(ctx, item, "@next"), ++i) {
        bool fr_text = std::find(translated.begin(), translated.end(), uint32_t(i)) != translated.end();
        EXPECT_EQ(text_at(ctx, item, nullptr), (fr_text ? "fr " : "base ") + std::to_string(i)) << i;
    }

    // Moved to a group whose base table holds only some texts: the rest are empty.
    ASSERT_EQ(remysri(ctx, f, "list", "many", 77), 0);
    ut_tkstring seven{const_cast<char *>("seven"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, 4, 77, 7, &seven), 0);
    ut_tkstring eight{const_cast<char *>("huit"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, fr, 77, 8, &eight), 0);
    ASSERT_EQ(remrgc(ctx, f, "many", "list", back, "t"), 0);
    std::vector<std::string> got;
    for (rem_node *item = remnfd(ctx, back, "t.texts.@first"); item; item = remnfd(ctx, item, "@next"))
        got.push_back(text_at(ctx, item, nullptr));
    ASSERT_EQ(got.size(), 250u);
    EXPECT_EQ(got[6], "");
    EXPECT_EQ(got[7], "seven");
    EXPECT_EQ(got[8], "huit");
    EXPECT_EQ(got[9], "");
    remndy(ctx, tree, nullptr);
    remndy(ctx, back, nullptr);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

}  // namespace

namespace {

// Texts already in a resource's group (set one by one, or left by an earlier write) give way
// to the texts of the tree stored for it.
TEST_F(StringTableTest, StoringATreeReplacesTextsAlreadyInItsGroup)
{
    rem_resource_file *f = create("again.res");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(remrcr(ctx, f, "w", "window"), 0);
    rem_listing l;
    ASSERT_EQ(remrlh(ctx, f, 0, &l, 1), 1);
    ut_tkstring early{const_cast<char *>("early"), -1, 1};
    ASSERT_EQ(remyss(ctx, f, 4, static_cast<uint32_t>(l.string_group), 0, &early), 0);
    rem_node *tree = remncr(ctx);
    remnss(ctx, tree, "title", "Stored", -1, 1);
    ASSERT_EQ(remrsc(ctx, f, "w", "window", tree, nullptr), 0) << top_error();
    rem_node *back = remncr(ctx);
    ASSERT_EQ(remrgc(ctx, f, "w", "window", back, "t"), 0);
    EXPECT_EQ(text_at(ctx, back, "t.title"), "Stored");
    remndy(ctx, tree, nullptr);
    remndy(ctx, back, nullptr);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

}  // namespace
