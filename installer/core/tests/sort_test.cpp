// Linguistic order: the accent-reversed sort against ICU's Canadian French collator over
// generated words, the Thai key's reordering of vowels written before their consonant, and
// byte order for handles without a sort.
#include "lx_sort.h"

#include "language_data_fixture.h"
#include "lx_objects.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ulsm;

class Sorting : public LanguageData {
protected:
    lxhnd handle(const char *name, const char *sort)
    {
        lxhnd h{};
        EXPECT_EQ(lxhlntoid(name, std::strlen(name), &h, &context), &h);
        EXPECT_EQ(set_parameter(&h, sort, std::strlen(sort), 80, false, false, &context), 1) << sort;
        return h;
    }
};

int sign(int v) { return (v > 0) - (v < 0); }

TEST_F(Sorting, AccentReversedOrderIsCanadianFrench)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, decltype(&ucol_close)> owner(ucol_open("fr_CA", &status), ucol_close);
    UCollator *collator = owner.get();
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // Words of a few letters, each perhaps accented with acute, grave, circumflex, diaeresis
    // or cedilla, or upper case.
    const std::vector<std::string> letters = {"a", "e", "o", "c", "i", "u", "\xC3\xA9", "\xC3\xA8", "\xC3\xAA",
                                              "\xC3\xAB", "\xC3\xA0", "\xC3\xA2", "\xC3\xB4", "\xC3\xAF", "\xC3\xB9",
                                              "\xC3\xBB", "\xC3\xBC", "\xC3\xA7", "E", "\xC3\x89", "C", "\xC3\x87"};
    std::mt19937 random(117);
    std::vector<std::string> words = {"cote", "c\xC3\xB4te", "cot\xC3\xA9", "c\xC3\xB4t\xC3\xA9"};
    for (int i = 0; i < 400; ++i) {
        std::string w;
        for (int n = 2 + int(random() % 4); n > 0; --n)
            w += letters[random() % letters.size()];
        words.push_back(w);
    }
    lxhnd utf8 = handle(".UTF8", "FRENCH"), latin = handle(".WE8ISO8859P1", "FRENCH");
    const Charset *latin_set = charset_by_name("WE8ISO8859P1");
    const Charset *utf8_set = charset_by_name("UTF8");
    auto to_latin = [&](const std::string &w) {
        std::string out(w.size(), '\0');
        out.resize(convert(out.data(), latin_set, out.size(), w.data(), utf8_set, w.size(), &context));
        return out;
    };
    size_t pairs = 0;
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); j += 7) {
            const std::string &a = words[i], &b = words[j];
            int want = ucol_strcollUTF8(collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
            int got = compare_texts(a.data(), a.size(), b.data(), b.size(), &utf8, &context);
            ASSERT_EQ(sign(got), sign(want)) << a << " : " << b;
            std::string la = to_latin(a), lb = to_latin(b);
            ASSERT_EQ(sign(compare_texts(la.data(), la.size(), lb.data(), lb.size(), &latin, &context)), sign(want));
            ++pairs;
        }
    EXPECT_GT(pairs, 10000u);
    // The last differing accent decides.
    std::vector<std::string> order = {"c\xC3\xB4t\xC3\xA9", "cot\xC3\xA9", "c\xC3\xB4te", "cote"};
    std::sort(order.begin(), order.end(), [&](const std::string &a, const std::string &b) {
        return compare_texts(a.data(), a.size(), b.data(), b.size(), &utf8, &context) < 0;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"cote", "c\xC3\xB4te", "cot\xC3\xA9", "c\xC3\xB4t\xC3\xA9"}));
}

// Every letter and digit of Latin-1 against every other, alone and before a later letter that
// decides when the first ones weigh the same, in the accent-reversed sort and ICU's Canadian
// French collator. They differ only where the sort's own weights say otherwise: the ligature
// and sharp s are one letter (a, s) with an accent where ICU reads two (ae, ss), thorn is a t
// with an accent where ICU has a letter after z, and the lower-case a with tilde weighs as its
// upper case.
TEST_F(Sorting, EveryLatinLetterSortsAsCanadianFrenchDoesButWhereItsWeightsSayOtherwise)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, decltype(&ucol_close)> owner(ucol_open("fr_CA", &status), ucol_close);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    auto utf8 = [](unsigned code) {
        std::string s;
        if (code < 0x80) {
            s += char(code);
        } else {
            s += char(0xC0 | (code >> 6));
            s += char(0x80 | (code & 0x3F));
        }
        return s;
    };
    std::vector<std::string> letters;
    for (unsigned c = '0'; c <= '9'; ++c)
        letters.push_back(utf8(c));
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        letters.push_back(utf8(c));
        letters.push_back(utf8(c - 32));
    }
    for (unsigned c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7)
            letters.push_back(utf8(c));
    const std::vector<std::string> own_weights = {utf8(0xC6), utf8(0xE6), utf8(0xDF), utf8(0xDE), utf8(0xFE),
                                                  utf8(0xC3), utf8(0xE3)};
    auto own = [&](const std::string &w) {
        return std::any_of(own_weights.begin(), own_weights.end(),
                           [&](const std::string &c) { return w.find(c) != std::string::npos; });
    };
    lxhnd h = handle(".UTF8", "FRENCH");
    std::vector<std::string> differ;
    size_t compared = 0, own_differ = 0;
    const std::vector<std::pair<std::string, std::string>> after = {{"", ""}, {"a", "b"}, {"z", "b"}};
    for (const std::string &a : letters)
        for (const std::string &b : letters)
            for (const auto &[x, y] : after) {
                const std::string wa = a + x, wb = b + y;
                const int want = ucol_strcollUTF8(owner.get(), wa.data(), int32_t(wa.size()), wb.data(),
                                                  int32_t(wb.size()), &status);
                const int got = compare_texts(wa.data(), wa.size(), wb.data(), wb.size(), &h, &context);
                ++compared;
                if (sign(got) == sign(want))
                    continue;
                if (own(wa) || own(wb))
                    ++own_differ;
                else
                    differ.push_back(wa + " : " + wb);
            }
    std::string shown;
    for (size_t i = 0; i < differ.size() && i < 20; ++i)
        shown += differ[i] + "\n";
    EXPECT_TRUE(differ.empty()) << differ.size() << " pairs differ:\n" << shown;
    EXPECT_GT(compared, 30000u);
    EXPECT_GT(own_differ, 0u);
    // The weights themselves: thorn with the t, the ligature and sharp s one letter each, the
    // lower-case a with tilde equal to its upper case.
    auto before = [&](const std::string &a, const std::string &b) {
        return compare_texts(a.data(), a.size(), b.data(), b.size(), &h, &context) < 0;
    };
    EXPECT_TRUE(before(utf8(0xFE) + "a", "tb"));
    EXPECT_TRUE(before("sb", utf8(0xFE)));
    EXPECT_TRUE(before(utf8(0xDF) + "a", "sb"));
    EXPECT_TRUE(before(utf8(0xE6) + "a", "ab"));
    EXPECT_EQ(compare_texts(utf8(0xC3).data(), 2, utf8(0xE3).data(), 2, &h, &context), 0);
}

TEST_F(Sorting, AccentReversedKeysNeedTheirRoom)
{
    SortKeyRoutine key = sort_key_routine(kAccentReversedKey);
    ASSERT_NE(key, nullptr);
    lxhnd latin = handle(".WE8ISO8859P1", "FRENCH");
    unsigned char out[16];
    const unsigned char text[] = {'a', '-', 0xC9};
    // Primaries, reversed secondaries, tertiaries, a zero, then the position and rank of the hyphen.
    ASSERT_EQ(key(out, sizeof out, text, 3, &latin, &context), 9u);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 9), (std::vector<unsigned char>{'a', 'e', 18, 15, 7, 10, 0, 2, 36}));
    EXPECT_EQ(key(out, 8, text, 3, &latin, &context), 0u);
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
}

TEST_F(Sorting, JapaneseKanaSortAsIcuSortsThem)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, decltype(&ucol_close)> owner(ucol_open("ja", &status), ucol_close);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // The script is the fourth level's difference.
    ucol_setStrength(owner.get(), UCOL_QUATERNARY);
    // Hiragana and katakana of normal size, plain and voiced: U+3042 a to U+3093 n and their
    // katakana 0x60 higher, without the small ones.
    std::vector<uint32_t> kana;
    for (uint32_t c = 0x3042; c <= 0x3093; ++c)
        if (c != 0x3043 && c != 0x3045 && c != 0x3047 && c != 0x3049 && c != 0x3063 && c != 0x3083 && c != 0x3085 &&
            c != 0x3087 && c != 0x308E && c != 0x3090 && c != 0x3091)
            kana.push_back(c), kana.push_back(c + 0x60);
    auto utf8 = [](uint32_t c) {
        return std::string{char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    };
    std::mt19937 random(6);
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        std::string w;
        for (int n = 1 + int(random() % 4); n > 0; --n)
            w += utf8(kana[random() % kana.size()]);
        words.push_back(w);
    }
    lxhnd h = handle(".UTF8", "JAPANESE");
    size_t pairs = 0;
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); j += 3) {
            const std::string &a = words[i], &b = words[j];
            int want = ucol_strcollUTF8(owner.get(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
            ASSERT_EQ(sign(compare_texts(a.data(), a.size(), b.data(), b.size(), &h, &context)), sign(want))
                << a << " : " << b;
            ++pairs;
        }
    EXPECT_GT(pairs, 10000u);
}

TEST_F(Sorting, JapaneseKeysKeepSoundsApartFromScripts)
{
    lxhnd euc = handle(".JA16EUC", "JAPANESE");
    SortKeyRoutine key = sort_key_routine(kJapaneseKey);
    ASSERT_NE(key, nullptr);
    unsigned char hiragana[32], katakana[32];
    // ka na in hiragana and in katakana.
    const unsigned char h[] = {0xA4, 0xAB, 0xA4, 0xCA}, k[] = {0xA5, 0xAB, 0xA5, 0xCA};
    size_t nh = key(hiragana, sizeof hiragana, h, 4, &euc, &context), nk = key(katakana, sizeof katakana, k, 4, &euc, &context);
    ASSERT_EQ(nh, 2u + 1 + 2 * 1 + 2 * 1);
    ASSERT_EQ(nk, nh);
    EXPECT_EQ(std::string(hiragana, hiragana + 3), std::string(katakana, katakana + 3)) << "the same primaries";
    EXPECT_EQ(hiragana[5], 0x50) << "script 1 for both characters";
    EXPECT_EQ(katakana[5], 0xA0) << "script 2";
    hiragana[5] = katakana[5];
    EXPECT_EQ(std::string(hiragana, hiragana + nh), std::string(katakana, katakana + nk)) << "and nothing else";
    // A voiced sound mark with nothing before it.
    const unsigned char orphan[] = {0xA1, 0xAB, 0xA4, 0xAB};
    EXPECT_EQ(key(hiragana, sizeof hiragana, orphan, 4, &euc, &context), 0u);
    EXPECT_EQ(context.status, 20);
    EXPECT_EQ(key(hiragana, 6, h, 4, &euc, &context), 0u);
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
    // The mark after a kana voices it: ka with the mark keys as ga.
    const unsigned char marked[] = {0xA4, 0xAB, 0xA1, 0xAB}, ga[] = {0xA4, 0xAC};
    size_t nm = key(hiragana, sizeof hiragana, marked, 4, &euc, &context), ng = key(katakana, sizeof katakana, ga, 2, &euc, &context);
    EXPECT_EQ(std::string(hiragana, hiragana + nm), std::string(katakana, katakana + ng));
}

TEST_F(Sorting, ThaiVowelsWrittenFirstSortAfterTheirConsonant)
{
    lxhnd thai = handle("", "THAI");
    struct Case {
        std::string a, b;
        int want;
    } cases[] = {
        {"\xE0\xA1", "\xA1\xA2", 1},    // sara e + ko kai sorts as ko kai + sara e
        {"\xE0\xA1", "\xA2\xA1", -1},
        {"\xA1\xE8", "\xA1", 1},        // a tone mark makes the word longer
        {"\xA1", "\xA1\xA1", -1},       // the shorter first when the common part is equal
        {"\xA1\xA1", "\xA1\xA1", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sign(compare_texts(c.a.data(), c.a.size(), c.b.data(), c.b.size(), &thai, &context)), c.want)
            << c.a << " : " << c.b;
    SortKeyRoutine key = sort_key_routine(kThaiKey);
    unsigned char out[8];
    const unsigned char text[] = {0xE0, 0xA1, 0xE8};
    ASSERT_EQ(key(out, sizeof out, text, 3, &thai, &context), 3u + 1 + 2);
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[1], 0xE0);
    EXPECT_EQ(out[3 + 1], 0xE8) << "the tone mark in the vowel's slot";
    EXPECT_EQ(key(out, 6, text, 3, &thai, &context), 0u);
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
}

// Sorts given by tables: per-character major and minor values, with expansions (sharp s as
// "ss") and contractions (traditional Spanish "ch" and "ll" as letters of their own), against
// ICU's collators compared without case and with punctuation and spaces ignored. (ICU keeps
// "cH" and "lL" apart from the letters; ours, which fold case first, do not, so the words mix
// no such pairs.)
TEST_F(Sorting, TableSortsOrderAsIcuDoes)
{
    struct Case {
        const char *sort, *locale;
        std::vector<std::string> letters;
    } cases[] = {
        {"GERMAN", "de", {"a", "e", "o", "u", "s", "c", "h", "z", "\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC3\x9F",
                          "\xC3\xA9", "\xC3\xA6", "A", "\xC3\x84", "S", "-", " "}},
        {"XSPANISH", "es@collation=traditional",
         {"a", "c", "h", "l", "n", "d", "o", "\xC3\xB1", "\xC3\xA1", "\xC3\xB3", "C", "\xC3\x91", "ch", "ll", "-"}},
        {"SPANISH", "es",
         {"a", "c", "h", "l", "n", "d", "o", "\xC3\xB1", "\xC3\xA1", "\xC3\xB3", "C", "\xC3\x91", "ch", "ll", "-"}},
        {"ITALIAN", "it", {"a", "e", "i", "o", "c", "z", "\xC3\xA0", "\xC3\xA8", "\xC3\xA9", "\xC3\xAC", "\xC3\xB2",
                           "\xC3\xB9", "E", "\xC3\x88", "'", " "}},
        {"DUTCH", "nl", {"a", "e", "i", "j", "y", "o", "n", "\xC3\xAB", "\xC3\xAF", "\xC3\xA9", "\xC3\xB6", "I",
                         "J", "\xC3\x8B", "-", " "}},
    };
    const Charset *latin_set = charset_by_name("WE8ISO8859P1");
    const Charset *utf8_set = charset_by_name("UTF8");
    ASSERT_NE(latin_set, nullptr);
    for (const Case &c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, decltype(&ucol_close)> owner(ucol_open(c.locale, &status), ucol_close);
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        ucol_setStrength(owner.get(), UCOL_SECONDARY);
        ucol_setAttribute(owner.get(), UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
        std::mt19937 random(127);
        std::vector<std::string> words = {"ss", "\xC3\x9F", "cz", "ch", "lz", "ll", "cho", "co"};
        for (int i = 0; i < 400; ++i) {
            std::string w;
            for (int n = 1 + int(random() % 5); n > 0; --n)
                w += c.letters[random() % c.letters.size()];
            words.push_back(w);
        }
        lxhnd latin = handle(".WE8ISO8859P1", c.sort);
        auto to_latin = [&](const std::string &w) {
            std::string out(w.size(), '\0');
            out.resize(convert(out.data(), latin_set, out.size(), w.data(), utf8_set, w.size(), &context));
            return out;
        };
        size_t pairs = 0, equal = 0;
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i + 1; j < words.size(); j += 7) {
                const std::string &a = words[i], &b = words[j];
                int want = ucol_strcollUTF8(owner.get(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
                std::string la = to_latin(a), lb = to_latin(b);
                ASSERT_EQ(sign(compare_texts(la.data(), la.size(), lb.data(), lb.size(), &latin, &context)), sign(want))
                    << c.sort << ": " << a << " : " << b;
                ++pairs;
                equal += want == 0;
            }
        EXPECT_GT(pairs, 10000u) << c.sort;
        EXPECT_GT(equal, 0u) << c.sort << ": some pairs differ in case or punctuation alone";
    }
}

// A table-driven sort over a multibyte set compares character by character: the shorter
// character first, then by lower-case code.
TEST_F(Sorting, TableSortsOverMultibyteTextsCompareCharacters)
{
    lxhnd utf8 = handle(".UTF8", "GERMAN");
    struct Case {
        std::string a, b;
        int want;
    } cases[] = {
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"ABC", "abc", 0},
        {"\xC3\x84x", "\xC3\xA4x", 0},  // A and a with diaeresis, in either case
        {"\xC3\xA4", "z", 1},             // two bytes after one
        {"", "a", -1},
        {"", "", 0},
        {"a\0b", "a", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sign(compare_texts(c.a.data(), c.a.size(), c.b.data(), c.b.size(), &utf8, &context)), c.want)
            << c.a << " : " << c.b;
}

// A sort object whose tables reach past its end is not used; a sound one is.
TEST_F(Sorting, TableSortObjectsAreCheckedAgainstTheirSize)
{
    auto sort = std::make_unique<TableSort>();
    sort->major['a'] = 1, sort->major['b'] = 2;
    sort->minor['a'] = sort->minor['b'] = 1;
    sort->flags['a'] = sort->flags['b'] = 1;
    std::vector<unsigned char> object = table_sort_object(*sort);
    const Charset *latin = charset_by_name("WE8ISO8859P1");
    ASSERT_NE(latin, nullptr);
    const unsigned char a[] = "ab", b[] = "b";
    int result = 0;
    ASSERT_TRUE(compare_by_sort(object.data(), object.size(), latin, a, 2, b, 1, nullptr, &context, &result));
    EXPECT_LT(result, 0);
    EXPECT_FALSE(compare_by_sort(object.data(), object.size() - 6 - 6 - 1000, latin, a, 2, b, 1, nullptr, &context, &result))
        << "the flag table cut off";
    std::vector<unsigned char> crafted = object;
    crafted[114] = 0xFF, crafted[115] = 0xFF;
    EXPECT_FALSE(compare_by_sort(crafted.data(), crafted.size(), latin, a, 2, b, 1, nullptr, &context, &result))
        << "expansions past the end";
    // A contraction table without its terminator ends at the object's end.
    sort->flags['a'] = 2;
    sort->expansions.push_back({'a', 1, 1, 2, 1});
    object = table_sort_object(*sort);
    ASSERT_TRUE(compare_by_sort(object.data(), object.size() - 6, latin, a, 1, b, 1, nullptr, &context, &result));
    EXPECT_LT(result, 0);
}

// Equal lengths: exactly that many bytes of each, without expansions and contractions.
TEST_F(Sorting, EqualLengthsCompareCharacterByCharacter)
{
    lxhnd spanish = handle(".WE8ISO8859P1", "XSPANISH"), german = handle(".WE8ISO8859P1", "GERMAN");
    EXPECT_LT(compare_texts("cz", 2, "ch", 2, &spanish, &context), 0) << "ch is a letter after c";
    EXPECT_GT(compare_equal_lengths("cz", "ch", 2, &spanish, &context), 0) << "but not here";
    EXPECT_EQ(compare_equal_lengths("Abc", "abd", 2, &german, &context), 0) << "two bytes only, case ignored";
    EXPECT_LT(compare_equal_lengths("abc", "abd", 3, &german, &context), 0);
    lxhnd plain{};
    lxhlntoid("", 0, &plain, &context);
    EXPECT_LT(compare_equal_lengths("Ab", "ab", 2, &plain, &context), 0);
    EXPECT_EQ(compare_equal_lengths("abX", "abY", 2, &plain, &context), 0);
    lxhnd thai = handle("", "THAI");
    EXPECT_GT(compare_equal_lengths("\xE0\xA1", "\xA1\xA2", 2, &thai, &context), 0) << "by the Thai routine";
}

TEST_F(Sorting, WithoutASortBytesDecide)
{
    lxhnd plain{};
    lxhlntoid("", 0, &plain, &context);
    EXPECT_LT(compare_texts("ab", 2, "abc", 3, &plain, &context), 0);
    EXPECT_GT(compare_texts("b", 1, "abc", 3, &plain, &context), 0);
    EXPECT_EQ(compare_texts("ab\0x", 4, "ab", 2, &plain, &context), 0) << "a zero byte ends a text";
    EXPECT_GT(compare_texts("\xE9", 1, "f", 1, &plain, &context), 0);
    lxhnd h{};
    lxhlntoid("", 0, &h, &context);
    EXPECT_EQ(set_parameter(&h, "NOSUCHSORT", 10, 80, false, false, &context), 0);
}

}  // namespace

// A handle of the language GERMAN (SPANISH, ITALIAN, DUTCH) sorts by its language's sort
// without being told: 1,000 random names in its order are in ICU's order of the language too,
// case and accents weighed as the sort weighs them (ICU at secondary strength).
TEST_F(Sorting, TheLanguagesSortNamesAsIcuSortsThem)
{
    const struct {
        const char *name, *locale;
    } languages[] = {{"GERMAN_GERMANY.WE8ISO8859P1", "de"},
                     {"SPANISH_SPAIN.WE8ISO8859P1", "es"},
                     {"ITALIAN_ITALY.WE8ISO8859P1", "it"},
                     {"DUTCH_THE NETHERLANDS.WE8ISO8859P1", "nl"}};
    for (const auto &language : languages) {
        SCOPED_TRACE(language.name);
        lxhnd own{};
        ASSERT_EQ(lxhlntoid(language.name, std::strlen(language.name), &own, &context), &own);
        EXPECT_NE(own.sort, 0) << "the language's own sort";
        const Charset *latin_set = charset_by_name("WE8ISO8859P1");
        const Charset *utf8_set = charset_by_name("UTF8");
        ASSERT_NE(latin_set, nullptr);
        ASSERT_NE(utf8_set, nullptr);
        const std::vector<std::string> first = {"A", "B", "D", "E", "G", "H", "K", "M", "O", "S", "U", "Z", "\xC3\x84",
                                                "\xC3\x96", "\xC3\x9C"};
        const std::vector<std::string> rest = {"a", "b", "e", "h", "i", "l", "n", "o", "r", "s", "t", "u",
                                               "\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC3\x9F", "\xC3\xB1", "\xC3\xA8"};
        std::mt19937 random(1000);
        std::vector<std::pair<std::string, std::string>> names;  // UTF-8 and WE8ISO8859P1
        for (int i = 0; i < 1000; ++i) {
            std::string name = first[random() % first.size()];
            for (int n = 2 + int(random() % 6); n > 0; --n)
                name += rest[random() % rest.size()];
            std::string latin(name.size(), '\0');
            latin.resize(convert(latin.data(), latin_set, latin.size(), name.data(), utf8_set, name.size(), &context));
            names.push_back({name, latin});
        }
        std::stable_sort(names.begin(), names.end(), [&](const auto &a, const auto &b) {
            return compare_texts(a.second.data(), a.second.size(), b.second.data(), b.second.size(), &own,
                                 &context) < 0;
        });
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, decltype(&ucol_close)> owner(ucol_open(language.locale, &status), ucol_close);
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        ucol_setStrength(owner.get(), UCOL_SECONDARY);
        for (size_t i = 1; i < names.size(); ++i) {
            const std::string &a = names[i - 1].first, &b = names[i].first;
            EXPECT_LE(
                ucol_strcollUTF8(owner.get(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status), 0)
                << a << " before " << b;
        }
    }
}
