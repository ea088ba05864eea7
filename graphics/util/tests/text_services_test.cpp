// Text services in the context's character set: the separator and number scanners, qualified
// names, comparison, conversion (checked against iconv) and upper-case mapping, in a single-byte
// set and in UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "counting_memory.h"
#include "hasquel.h"
#include "iconv_program.h"
#include "langsupport.h"

namespace {

// The context allocates through the counter in live, and TearDown expects it back at zero. A test
// must therefore pass each text it gets from a service to take(), or release it itself.
class TextServices : public ::testing::Test {
protected:
    std::vector<unsigned char> env_memory = std::vector<unsigned char>(ls_env_size() + 64);
    ls_env *env = nullptr;
    graphics_context ctx{};
    int live = 0;
    vg_string user{const_cast<char *>("scott"), -1, 0};

    void SetUp() override { use("AMERICAN_AMERICA.WE8ISO8859P1"); }
    void TearDown() override {
        EXPECT_EQ(live, 0);
        ls_env_end(env);
    }
    void use(const char *setting) {
        if (env)
            ls_env_end(env);
        // The environment is built inside env_memory, so switching sets reuses the same bytes.
        // That is why the old one is ended first, and why the context's handle, environment and
        // set number are all refreshed below.
        env = reinterpret_cast<ls_env *>(env_memory.data());
        // A failed ASSERT returns from use() only, not from the test that called it.
        ASSERT_EQ(ls_env_init(env, setting), 0);
        ctx.language = ls_env_default_handle(env);
        ctx.language_env = env;
        ctx.charset = static_cast<uint16_t>(ls_charset_id(ctx.language));
        use_counting_memory(ctx, live);
    }
    ls_scan cursor(const char *text) {
        ls_scan c{};
        ls_scan_read(&c, text, std::strlen(text), ctx.language, env);
        return c;
    }
    std::string take(char *text) {
        // A null text becomes "(null)", which keeps std::string from being built on a null pointer
        // and keeps null distinct from an empty text in the comparisons.
        std::string s = text ? text : "(null)";
        if (text)
            ctx.release(ctx.user_data, text);
        return s;
    }
};

TEST_F(TextServices, TheSeparatorScannerCutsItemsAndMovesTheCursorOnlyOnSuccess) {
    char out[32];
    const char *words = "  abc def";
    ls_scan c = cursor(words);
    // The fifth argument is the separator to get past before the item, the sixth the one that ends
    // it. Here two blanks are skipped, "abc" fills positions 2 to 4, and the blank at 5 ends the
    // item.
    ASSERT_EQ(vgusss(&ctx, out, sizeof out, &c, ' ', 0), 0u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(ls_scan_position(&c), 5u) << "on the blank before def";

    c = cursor("k=value;");
    ASSERT_EQ(vgusss(&ctx, out, sizeof out, &c, '=', ';'), 0u);
    EXPECT_STREQ(out, "value");
    EXPECT_EQ(ls_scan_code(&c), uint32_t(';'));

    // The end separator stands first, so the item would be empty. That counts as nothing scanned,
    // not as a successful empty item.
    c = cursor(";;");
    EXPECT_EQ(vgusss(&ctx, out, sizeof out, &c, 0, ';'), VG_NOTHING_SCANNED);
    EXPECT_EQ(ls_scan_position(&c), 0u);
    c = cursor("abc");
    EXPECT_EQ(vgusss(&ctx, out, sizeof out, &c, '=', 0), VG_NO_SEPARATOR);
    EXPECT_EQ(ls_scan_position(&c), 0u);
    EXPECT_EQ(vgusss(&ctx, nullptr, 4, &c, 0, 0), VG_NOTHING_SCANNED);

    // A buffer of 4 with a reserve of 1 takes 3 bytes; the rest up to the separator is passed.
    char small[4];
    c = cursor("abcdef;x");
    ASSERT_EQ(vgusss(&ctx, small, sizeof small, &c, 0, ';'), 0u);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(ls_scan_code(&c), uint32_t(';'));
}

TEST_F(TextServices, TheNumberScannerReadsSignedDecimals) {
    int32_t n = 0;
    ls_scan c = cursor("  42,");
    ASSERT_EQ(vgussn(&ctx, &n, &c, ' '), 0u);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(ls_scan_code(&c), uint32_t(','));
    // The name before '=' is passed over, and the minus sign belongs to the number.
    c = cursor("w=-17");
    ASSERT_EQ(vgussn(&ctx, &n, &c, '='), 0u);
    EXPECT_EQ(n, -17);
    c = cursor("x");
    EXPECT_EQ(vgussn(&ctx, &n, &c, 0), VG_NO_NUMBER);
    EXPECT_EQ(ls_scan_position(&c), 0u);
    // The value is beyond the int32_t maximum of 2147483647 and is refused instead of wrapping
    // round.
    c = cursor("99999999999");
    EXPECT_EQ(vgussn(&ctx, &n, &c, 0), VG_NO_NUMBER);
    c = cursor("12");
    EXPECT_EQ(vgussn(&ctx, &n, &c, ':'), VG_NO_SEPARATOR);
}

TEST_F(TextServices, QualifiedNamesSplitAtTheFirstDot) {
    char *name = nullptr, *owner = nullptr;
    // The rows list the owner first while vgusex takes the name first. A trailing dot, as in
    // "sales.", leaves the word as the name with no owner. A leading dot fails, yet both outputs
    // are still non-null empty texts that need releasing.
    const struct {
        const char *text, *owner, *name;
        vg_status status;
    } cases[] = {
        {"sales.emp", "sales", "emp", 0},
        {"sales.", "", "sales", 0},
        {"emp", "", "emp", 0},
        {"a.b.c", "a", "b.c", 0},
        {".emp", "", "", VG_NOTHING_SCANNED},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vgusex(&ctx, &name, &owner, c.text), c.status) << c.text;
        EXPECT_EQ(take(owner), c.owner) << c.text;
        EXPECT_EQ(take(name), c.name) << c.text;
    }
    EXPECT_EQ(vgusex(&ctx, &name, &owner, nullptr), 0xFFFFFFFFu);
    // name still held the pointer released in the last round of the loop, so null here shows that
    // vgusex overwrote it.
    EXPECT_EQ(name, nullptr);
}

TEST_F(TextServices, QualifiedNamesTakeTheConnectedUserAsOwnerInUpperCase) {
    char *q = nullptr;
    // With neither an owner argument nor a connected user there is nothing to qualify the name
    // with.
    EXPECT_EQ(vgusco(&ctx, "emp", nullptr, &q), VG_NO_USER_NAME);
    ctx.connected_user = &user;
    ASSERT_EQ(vgusco(&ctx, "emp", nullptr, &q), 0u);
    EXPECT_EQ(take(q), "SCOTT.emp");
    // This has to be a writable array, since vgusco changes the owner's letters where they stand.
    // The object name keeps its case.
    char owner[] = "hr";
    ASSERT_EQ(vgusco(&ctx, "dept", owner, &q), 0u);
    EXPECT_EQ(take(q), "HR.dept");
    EXPECT_STREQ(owner, "HR") << "mapped in place";
    EXPECT_EQ(vgusco(&ctx, nullptr, owner, &q), 0xFFFFFFFFu);
}

TEST_F(TextServices, ComparisonsFollowTheNullAndLengthRules) {
    // A length of -1 means the text runs to its terminator. abx counts 2 bytes, so its 'X' takes
    // no part and it equals ab.
    const vg_string abc{const_cast<char *>("abc"), -1, 0}, abx{const_cast<char *>("abX"), 2, 0},
        ab{const_cast<char *>("ab"), 2, 0}, none{nullptr, 0, 0}, empty{const_cast<char *>(""), 0, 0};
    EXPECT_EQ(vguscq(&ctx, &ab, &abx), 1);
    EXPECT_EQ(vguscq(&ctx, &abc, &ab), 0);
    // A null text differs from an empty one, though two null texts are equal.
    EXPECT_EQ(vguscq(&ctx, &none, &empty), 0);
    EXPECT_EQ(vguscq(&ctx, &none, &none), 1);
    int32_t order = 9;
    EXPECT_EQ(vguscmp(&ctx, &abc, &none, &order), 0u);
    EXPECT_EQ(order, -1) << "a text orders before a null text";
    vguscmp(&ctx, &none, &abc, &order);
    EXPECT_EQ(order, 1);
    vguscmp(&ctx, &ab, &abc, &order);
    EXPECT_LT(order, 0);
    vguscmp(&ctx, &abx, &ab, &order);
    EXPECT_EQ(order, 0) << "only the counted bytes";
}

TEST_F(TextServices, ConversionIntoTheContextsSetMatchesIconv) {
    // Without conversion a terminated text keeps its bytes and counts its terminator.
    char *abc = nullptr;
    // The source text must come from the context's allocator, because vgusce takes it over: the
    // test never releases abc, and live must still reach zero.
    ctx.allocate(ctx.user_data, reinterpret_cast<void **>(&abc), 4);
    std::memcpy(abc, "abc", 4);
    vg_string source{abc, -1, 0}, destination{};
    ASSERT_EQ(vgusce(&ctx, &destination, &source), 0u);
    EXPECT_EQ(destination.length, 4);
    EXPECT_EQ(destination.charset, 31u);
    take(destination.text);

    use("AMERICAN_AMERICA.UTF8");
    ctx.convert_charsets = 1;
    const std::string latin = "caf\xE9 \xE0 la cr\xE8me";
    char *text = nullptr;
    ctx.allocate(ctx.user_data, reinterpret_cast<void **>(&text), latin.size());
    // No terminator is copied, so the conversion has to go by the counted length. The three
    // accented letters grow from one byte to two each, taking 15 bytes to 18.
    std::memcpy(text, latin.data(), latin.size());
    source = {text, static_cast<int32_t>(latin.size()), 31};
    ASSERT_EQ(vgusce(&ctx, &destination, &source), 0u);
    EXPECT_EQ(source.text, nullptr) << "the source's text is freed";
    const IconvResult reference = run_iconv("ISO-8859-1", "UTF-8", latin);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(std::string(destination.text, static_cast<size_t>(destination.length)), reference.bytes);
    EXPECT_EQ(destination.charset, 871u);
    take(destination.text);
}

TEST_F(TextServices, UpperCaseAndSeparatorsInUtf8) {
    use("AMERICAN_AMERICA.UTF8");
    EXPECT_EQ(vgu_character_reserve(&ctx), 4);
    vg_string s{nullptr, 0, 0};
    // The final "e" is a literal of its own because a hex escape runs on through every hex digit,
    // and "\xA9e" would be read as one number. The 12 characters take 15 bytes, before and after
    // the mapping.
    ASSERT_EQ(vgust2u(&ctx, "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", &s), 0u);
    ASSERT_EQ(vgus2up(&ctx, &s), 0u);
    EXPECT_EQ(std::string(s.text), "CR\xC3\x88ME BR\xC3\x9BL\xC3\x89" "E");
    EXPECT_EQ(s.length, 15);
    take(s.text);
    // A dot inside a multibyte character is no separator; the first whole dot is.
    char *name = nullptr, *owner = nullptr;
    ASSERT_EQ(vgusex(&ctx, &name, &owner, "\xC3\xA9t\xC3\xA9.x"), 0u);
    EXPECT_EQ(take(owner), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(take(name), "x");
}

} // namespace
