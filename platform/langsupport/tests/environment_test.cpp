// Language settings, environments and handles: the settings the runtime knows, the names
// it gives, the character-set ids of its table, and refusals of bad arguments.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The order matters: NLS_LANG is process-wide, so it is set for the first half and removed before
// the default is asked for. These calls return 0 for success and 1 for refusal.
TEST(LanguageSetting, ComesFromNlsLangOrTheDefault)
{
    char buffer[64];
    setenv("NLS_LANG", "ENGLISH_UNITED KINGDOM.UTF8", 1);
    EXPECT_EQ(ls_default_setting(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "ENGLISH_UNITED KINGDOM.UTF8");
    // The setting is 27 characters long, so 28 bytes is the smallest buffer that works.
    EXPECT_EQ(ls_default_setting(buffer, 27), 1) << "no room for the terminator";
    unsetenv("NLS_LANG");
    EXPECT_EQ(ls_default_setting(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "AMERICAN_AMERICA.US7ASCII");
    EXPECT_EQ(ls_default_setting(nullptr, 64), 1);
}

TEST(Environment, KnowsEnglishSettingsOnly)
{
    // A part left out takes a default. With no language the setting is AMERICAN, with no territory
    // it follows the language (ENGLISH alone gives GB), and with no set, or nothing after the dot,
    // it is id 1. A part that is given but unknown fails the whole setting instead of falling
    // back.
    struct Case {
        const char *setting;
        int status, id;
        const char *name, *abbreviation;
    } cases[] = {
        {"AMERICAN_AMERICA.WE8ISO8859P1", 0, 31, "AMERICAN", "US"},
        {"english_united kingdom.utf8", 0, 871, "ENGLISH", "GB"},
        {".AL24UTFFSS", 0, 870, "AMERICAN", "US"},
        {"ENGLISH", 0, 1, "ENGLISH", "GB"},
        {"", 0, 1, "AMERICAN", "US"},
        {"_AMERICA.WE8MSWIN1252", 0, 178, "AMERICAN", "US"},
        {"FRENCH_FRANCE.WE8ISO8859P1", 1, -1, nullptr, nullptr},
        {"AMERICAN_MARS.US7ASCII", 1, -1, nullptr, nullptr},
        {"AMERICAN_AMERICA.NOSUCHSET", 1, -1, nullptr, nullptr},
        {"AMERICAN_AMERICA.", 0, 1, "AMERICAN", "US"},
    };
    for (const Case &c : cases) {
        Env e(c.setting);
        ASSERT_EQ(e.status, c.status) << c.setting;
        // A refused setting leaves the environment without a default handle. The loop must go on
        // from here, because these cases have a null name that strlen below would read.
        if (c.status != 0) {
            EXPECT_EQ(ls_env_default_handle(e.env), nullptr);
            continue;
        }
        const ls_handle *h = ls_env_default_handle(e.env);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ls_charset_id(h), c.id) << c.setting;
        char text[32];
        EXPECT_EQ(ls_language_name(h, text, sizeof text, e.env), std::strlen(c.name));
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(ls_language_abbreviation(h, text, sizeof text, e.env), 2u);
        EXPECT_STREQ(text, c.abbreviation);
        // Two letters and the terminator need three bytes. A buffer of two gives 0, not a
        // shortened text.
        EXPECT_EQ(ls_language_abbreviation(h, text, 2, e.env), 0u) << "no room for the terminator";
    }
}

// Names and ids of the sets the runtime has, as the system's own table gives them.
TEST(CharsetTable, NamesGiveTheSystemsIds)
{
    struct Case {
        const char *name;
        int id;
        bool ascii, single;
    } cases[] = {
        {"US7ASCII", 1, true, true},       {"WE8DEC", 2, true, true},         {"US8PC437", 4, true, true},
        {"WE8EBCDIC37", 5, false, true},   {"WE8EBCDIC500", 6, false, true},  {"WE8EBCDIC285", 8, false, true},
        {"WE8PC850", 10, true, true},      {"WE8ISO8859P1", 31, true, true},  {"EE8ISO8859P2", 32, true, true},
        {"SE8ISO8859P3", 33, true, true},  {"NEE8ISO8859P4", 34, true, true}, {"CL8ISO8859P5", 35, true, true},
        {"AR8ISO8859P6", 36, true, true},  {"EL8ISO8859P7", 37, true, true},  {"IW8ISO8859P8", 38, true, true},
        {"WE8ISO8859P9", 39, true, true},  {"NE8ISO8859P10", 40, true, true}, {"TH8TISASCII", 41, true, true},
        {"EE8PC852", 150, true, true},     {"RU8PC866", 152, true, true},     {"RU8PC855", 155, true, true},
        {"TR8PC857", 156, true, true},     {"WE8PC860", 160, true, true},     {"IS8PC861", 161, true, true},
        {"EE8MSWIN1250", 170, true, true}, {"CL8MSWIN1251", 171, true, true}, {"EL8MSWIN1253", 174, true, true},
        {"TR8MSWIN1254", 177, true, true}, {"WE8MSWIN1252", 178, true, true}, {"BLT8MSWIN1257", 179, true, true},
        {"N8PC865", 190, true, true},      {"CL8KOI8R", 196, true, true},     {"BLT8PC775", 197, true, true},
        {"WE8ROMAN8", 261, true, true},    {"WE8MACROMAN8", 351, true, true}, {"TR8ISO8859P9", 370, true, true},
        {"EL8PC737", 382, true, true},     {"CDN8PC863", 390, true, true},    {"AR8MSWIN1256", 560, true, true},
        {"JA16EUC", 830, true, false},     {"JA16SJIS", 832, true, false},
        {"AL24UTFFSS", 870, true, false},  {"UTF8", 871, true, false},
    };
    Env e;
    for (const Case &c : cases) {
        std::string text = std::string("AMERICAN_AMERICA.") + c.name;
        ls_handle h;
        // Success returns the very handle the caller passed in. The test stops here on failure,
        // since the checks below would otherwise read a handle that was never filled.
        ASSERT_EQ(ls_handle_from_text(text.data(), text.size(), &h, e.env), &h) << c.name;
        EXPECT_EQ(ls_charset_id(&h), c.id) << c.name;
        EXPECT_EQ(ls_is_ascii_based(&h, e.env), c.ascii) << c.name;
        EXPECT_EQ(ls_is_single_byte(&h, e.env), c.single) << c.name;
        // The same set is looked up a second way, by number, so the name and the id must lead to
        // one entry.
        const ls_handle *by_id = e.set(c.id);
        ASSERT_NE(by_id, nullptr) << c.id;
        EXPECT_EQ(ls_charset_id(by_id), c.id);
    }
    // Sets that the system names but the runtime lacks (multi-byte Asian sets among them).
    for (int id : {0, 3, 831, 850, 865, 997, -1, 65536 + 31})
        EXPECT_EQ(e.set(id), nullptr) << id;
    // A double-byte set steps over a character whose second byte is a backslash byte; iconv
    // gives the character's Unicode value.
    const ls_handle *sjis = e.set(832);
    // The bytes are 95 5C 5C 61: one two-byte character, a real backslash and the letter a. That
    // makes three characters, where a count of bytes would say four.
    const char text[] = "\x95\x5C\\a";
    EXPECT_EQ(ls_char_count(text, 4, sjis, e.env), 3u);
    uint32_t code = 0;
    EXPECT_EQ(ls_decode_char(&code, text, 4, sjis, e.env), 2u);
    // The code is the set's own, the lead byte above the trail byte: 0x95 and 0x5C give 0x955C. It
    // is not the Unicode value.
    EXPECT_EQ(code, 0x955Cu);
    // Decoding starts at offset 2, past the whole first character. The 0x5C at offset 1 is a trail
    // byte and must not be taken for a backslash.
    EXPECT_EQ(ls_decode_char(&code, text + 2, 2, sjis, e.env), 1u);
    EXPECT_EQ(code, uint32_t('\\'));
    char back[4];
    // Encoding returns one more than the character's bytes, so 3 here for two bytes, and only
    // those two are compared below.
    EXPECT_EQ(ls_encode_char(0x955C, back, sizeof back, sjis, e.env), 3u);
    EXPECT_EQ(std::string(back, 2), std::string(text, 2));
}

TEST(Environment, OnlyArabicAndHebrewSetsAreBidirectional)
{
    Env e;
    for (int id : {36, 38, 560}) EXPECT_TRUE(ls_is_bidirectional(e.set(id))) << id;
    // Greek, 37, sits between the Arabic and Hebrew ids, so a test by range would fail here. UTF8
    // counts as not bidirectional although it can hold both scripts.
    for (int id : {1, 31, 37, 178, 871}) EXPECT_FALSE(ls_is_bidirectional(e.set(id))) << id;
    EXPECT_FALSE(ls_is_bidirectional(nullptr));
}

TEST(Handles, FromTextReadsOnlyTheGivenLength)
{
    Env e;
    ls_handle h;
    const char text[] = "AMERICAN_AMERICA.UTF8 and more";
    // The first 21 characters are exactly "AMERICAN_AMERICA.UTF8". Given the full length, the
    // set's name would run on into " and more", which names no set.
    ASSERT_NE(ls_handle_from_text(text, 21, &h, e.env), nullptr);
    EXPECT_EQ(ls_charset_id(&h), 871);
    EXPECT_EQ(ls_handle_from_text(text, sizeof text - 1, &h, e.env), nullptr);
    EXPECT_EQ(ls_handle_from_text("KLINGON", 7, &h, e.env), nullptr);
    EXPECT_EQ(ls_handle_from_text(nullptr, 7, &h, e.env), nullptr);
    EXPECT_EQ(ls_handle_from_text(text, 21, nullptr, e.env), nullptr);
}

TEST(Handles, ACopySwitchesToAnotherSet)
{
    Env e("ENGLISH_UNITED KINGDOM.WE8ISO8859P1");
    // A handle is a plain value: the copy can be changed without touching the one the environment
    // holds.
    ls_handle copy = *ls_env_default_handle(e.env);
    // Here nonzero means success and 0 refusal, the reverse of ls_env_init.
    EXPECT_NE(ls_handle_switch_charset(&copy, 871, e.env), 0);
    EXPECT_EQ(ls_charset_id(&copy), 871);
    EXPECT_EQ(ls_charset_id(ls_env_default_handle(e.env)), 31) << "the environment's own handle stays";
    char name[16];
    ls_language_name(&copy, name, sizeof name, e.env);
    EXPECT_STREQ(name, "ENGLISH");
    // A refused switch changes nothing, so the copy still has the set of the last switch that
    // worked.
    EXPECT_EQ(ls_handle_switch_charset(&copy, 9999, e.env), 0);
    EXPECT_EQ(ls_charset_id(&copy), 871);
    EXPECT_EQ(ls_handle_switch_charset(nullptr, 31, e.env), 0);
}

TEST(Handles, BadHandlesAndEnvironmentsAreRefused)
{
    Env e;
    ls_handle garbage;
    std::memset(&garbage, 0xA5, sizeof garbage);
    // This handle and the next are good but for one field, so each shows that the field itself is
    // checked.
    ls_handle forged = *ls_env_default_handle(e.env);
    forged.charset = 3; // no such set
    ls_handle bad_language = *ls_env_default_handle(e.env);
    bad_language.language = 200;
    char text[16];
    // One bad field spoils the whole handle: bad_language has a valid set, yet its id is still -1.
    // The list's type is spelled out because the compiler cannot deduce one from pointers mixed
    // with nullptr.
    for (const ls_handle *h : std::initializer_list<const ls_handle *>{&garbage, &forged, &bad_language, nullptr}) {
        EXPECT_EQ(ls_charset_id(h), -1);
        EXPECT_EQ(ls_language_name(h, text, sizeof text, e.env), 0u);
        EXPECT_EQ(ls_language_abbreviation(h, text, sizeof text, e.env), 0u);
        EXPECT_EQ(ls_is_ascii_based(h, e.env), 0);
        EXPECT_EQ(ls_is_single_byte(h, e.env), 0);
        ls_handle copy = garbage;
        EXPECT_EQ(ls_handle_switch_charset(&copy, 31, e.env), 0);
    }
    EXPECT_EQ(ls_env_init(nullptr, "AMERICAN"), 1);
    EXPECT_EQ(ls_env_init(e.env, nullptr), 1);

    // An ended environment answers nothing, and ending it again does no harm.
    Env ended;
    ls_env_end(ended.env);
    ls_env_end(ended.env);
    // The handle comes from the live environment, so the refusal below can only be due to the
    // ended one.
    const ls_handle *h = ls_env_default_handle(e.env);
    EXPECT_EQ(ls_env_default_handle(ended.env), nullptr);
    EXPECT_EQ(ls_handle_of_charset(31, ended.env), nullptr);
    EXPECT_EQ(ls_language_name(h, text, sizeof text, ended.env), 0u);
    ls_handle out;
    EXPECT_EQ(ls_handle_from_text("AMERICAN", 8, &out, ended.env), nullptr);
    EXPECT_EQ(ls_env_default_handle(nullptr), nullptr);
    ls_env_end(nullptr);
}

// A setting's name is the whole setting, every part filled in, and read back it gives the same
// handle: what the forms runtime hands the toolkit, so that the toolkit works in the user's set.
TEST(Environment, ASettingsNameReadsBackAsTheSameSetting)
{
    // The name is built from the handle and does not echo the input: case is normalised, missing
    // parts appear, and al32utf8 comes back as UTF8.
    struct Case {
        const char *setting, *name;
        int id;
    } cases[] = {
        {"AMERICAN_AMERICA.AR8MSWIN1256", "AMERICAN_AMERICA.AR8MSWIN1256", 560},
        {".IW8ISO8859P8", "AMERICAN_AMERICA.IW8ISO8859P8", 38},
        {"english", "ENGLISH_UNITED KINGDOM.US7ASCII", 1},
        {"AMERICAN_AMERICA.al32utf8", "AMERICAN_AMERICA.UTF8", 871},
        {"_UNITED KINGDOM.JA16SJIS", "AMERICAN_UNITED KINGDOM.JA16SJIS", 832},
    };
    Env e;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        // Both handles start zeroed because memcmp below compares every byte, and bytes left unset
        // could differ between equal settings.
        ls_handle h{};
        ASSERT_NE(ls_handle_from_text(c.setting, std::strlen(c.setting), &h, e.env), nullptr);
        EXPECT_EQ(ls_charset_id(&h), c.id);
        char name[62];
        EXPECT_EQ(ls_setting_name(&h, name, sizeof name, e.env), std::strlen(c.name));
        EXPECT_STREQ(name, c.name);
        ls_handle again{};
        ASSERT_NE(ls_handle_from_text(name, std::strlen(name), &again, e.env), nullptr);
        EXPECT_EQ(std::memcmp(&again, &h, sizeof h), 0);
        EXPECT_EQ(ls_setting_name(&h, name, std::strlen(c.name), e.env), 0u) << "no room for the terminator";
    }
    EXPECT_EQ(ls_setting_name(nullptr, nullptr, 0, e.env), 0u);
    // Every set's longest setting fits the 61 bytes the toolkit is handed.
    for (int id = 0; id < 1000; ++id)
        if (const ls_handle *set = ls_handle_of_charset(id, e.env)) {
            // The set's handle is const, so a copy takes the language and territory. The buffer
            // holds 61 bytes and a terminator, and a name that did not fit would give 0.
            ls_handle h = *set;
            h.language = 1, h.territory = 1;
            char name[62];
            EXPECT_GT(ls_setting_name(&h, name, sizeof name, e.env), 0u) << id;
        }
}

// Every language's name fits the 61 bytes the runtime hands the toolkit when its user
// interface starts.
TEST(Environment, EveryLanguageNameFitsSixtyOneBytes)
{
    Env e;
    ls_handle h = *ls_env_default_handle(e.env);
    // Counts the languages that have a name. Without the check at the end, a loop in which every
    // call gave 0 would pass having tested nothing.
    int named = 0;
    for (int language = 0; language < 200; ++language) {
        h.language = language;
        // The buffer is far larger than the limit on purpose: in one of 62 bytes a name too long
        // would give 0 and be skipped as an unknown language.
        char text[256];
        const size_t n = ls_language_name(&h, text, sizeof text, e.env);
        if (n == 0) continue;
        ++named;
        EXPECT_LE(n, 61u) << text;
        EXPECT_EQ(std::strlen(text), n);
    }
    EXPECT_GT(named, 0);
}

} // namespace
