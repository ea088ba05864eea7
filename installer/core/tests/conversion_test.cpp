// The language data the generator writes, read back through the boot loader, and conversions
// between its character sets compared character by character with glibc's iconv; the planner,
// the compatibility table and shift-set output on their own.
#include "lx_convert.h"
#include "lx_objects.h"
#include "msb_writer.h"

#include "language_data_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace ulsm;

// The reference result for the tests. A failure gives an empty string, which is also the correct
// result for empty input, so callers that must tell the two apart pass ok. Input left over counts
// as failure too, since il must reach 0.
std::string iconv_text(const char *to, const char *from, const std::string &in, bool *ok = nullptr)
{
    iconv_t cd = iconv_open(to, from);
    // Four bytes for each input byte, plus 16 for shift bytes. A single two-byte character gets
    // 24, while its framed EBCDIC form needs 4.
    std::string out(in.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(in.data()), *op = out.data();
    size_t il = in.size(), ol = out.size();
    // A stateful target ends its shift state when flushed.
    bool good = cd != iconv_t(-1) && iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 &&
                iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
    if (cd != iconv_t(-1))
        iconv_close(cd);
    // iconv lowers ol by what it writes, so the size less ol is the length written, including the
    // shift byte from the flush.
    out.resize(out.size() - ol);
    if (ok)
        *ok = good;
    return good ? out : "";
}


// Turns bytes into digits so that a failed comparison prints readably. The loop variable is
// unsigned because a negative char would be widened with its sign, and 0xA4 would become FFFFFFA4
// instead of A4.
std::string hex(const std::string &bytes)
{
    std::string out;
    char two[4];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02X", c);
        out += two;
    }
    return out;
}

TEST_F(LanguageData, BootFileListsTheGeneratedSetsAndHandlesNameThem)
{
    lxhnd h{};
    // The length is passed apart from the text and covers the leading dot: 1 + 12 = 13. With
    // nothing before the dot, the language falls back to AMERICAN, which item 60 confirms. Item 62
    // is the character set.
    ASSERT_EQ(lxhlntoid(".WE8ISO8859P1", 13, &h, &context), &h);
    char text[32];
    EXPECT_STREQ(lxhlinfo(&h, 60, text, sizeof text, &context), "AMERICAN");
    EXPECT_STREQ(lxhlinfo(&h, 62, text, sizeof text, &context), "WE8ISO8859P1");
    EXPECT_TRUE(h.flags & LX_FLAG_SINGLE_BYTE);
    ASSERT_EQ(lxhlntoid("AMERICAN_AMERICA.utf8", 21, &h, &context), &h);
    EXPECT_STREQ(lxhlinfo(&h, 62, text, sizeof text, &context), "UTF8");
    EXPECT_FALSE(h.flags & LX_FLAG_SINGLE_BYTE);
    EXPECT_EQ(h.character_width, 3);
    // An unknown set does not fail the call. The handle is made with the language's default set,
    // so a caller who needs the named set has to read item 62 back.
    ASSERT_EQ(lxhlntoid("AMERICAN_AMERICA.NOSUCHSET", 26, &h, &context), &h);
    EXPECT_STREQ(lxhlinfo(&h, 62, text, sizeof text, &context), "US7ASCII") << "the language's default set";
    // Calendars whose texts are in a set of the data can be chosen.
    EXPECT_EQ(ulsm::set_parameter(&h, "Japanese Imperial", 17, 81, false, false, &context), 1);
    EXPECT_STREQ(lxhlinfo(&h, 81, text, sizeof text, &context), "Japanese Imperial");
    EXPECT_EQ(ulsm::set_parameter(&h, "Persian", 7, 81, false, false, &context), 0);
}

TEST_F(LanguageData, DamagedBootFilesFallBackToTheBuiltInData)
{
    TemporaryFolder bad("ulsmere-bad-boot");
    std::ifstream in(data->file("lx1boot.nlb"), std::ios::binary);
    std::string boot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(boot.size(), 200u);
    // Reads a 16-bit number stored low byte first from the undamaged file. The header takes 44
    // bytes and a directory entry 38, so entry n starts at 44 + 38 * n.
    auto first_charset = [&] { return size_t(uint8_t(boot[22])) | size_t(uint8_t(boot[23])) << 8; };
    struct Case {
        const char *what;
        // Edits a copy of the file in place, at fixed offsets. A name starts at byte 7 of its
        // entry and may run to the end: for entry 1 that is bytes 89 to 119, and filling all 31
        // leaves no room for the terminator.
        std::function<void(std::string &)> damage;
    } cases[] = {
        {"first character set numbered 2", [&](std::string &b) { b[44 + 38 * first_charset() + 2] = 2; }},
        {"wrong magic", [](std::string &b) { b[0] = 0; }},
        {"wrong version", [](std::string &b) { b[7] = 2; }},
        {"cut short", [](std::string &b) { b.resize(b.size() - 10); }},
        {"recorded size below the header", [](std::string &b) { b[8] = 10, b[9] = 0; }},
        {"directory past the end", [](std::string &b) { b[28] = char(0xFF); }},
        {"runs out of order", [](std::string &b) { b[20] = 9, b[22] = 3; }},
        {"name without its terminator", [](std::string &b) { std::memset(&b[44 + 38 + 7], 'A', 31); }},
    };
    setenv("ZQN_NLS32", bad.str().c_str(), 1);
    for (const Case &c : cases) {
        // A fresh copy for each case, so the damages do not add up and each is caught on its own.
        std::string b = boot;
        c.damage(b);
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before load_boot_data opens the file.
        std::ofstream(bad.file("lx1boot.nlb"), std::ios::binary | std::ios::trunc) << b;
        int32_t status = -1;
        // A damaged file is no failure for the caller: a usable table still comes back, and the
        // status alone tells that it is the built-in one.
        ObjectTable *table = load_boot_data(nullptr, false, &status);
        ASSERT_NE(table, nullptr) << c.what;
        EXPECT_EQ(status, LX_STATUS_BUILT_IN) << c.what;
        EXPECT_EQ(table->count, 4) << c.what;
        EXPECT_EQ(free_object_table(table), 0);
    }
}

TEST_F(LanguageData, ProfileBootIsPreferredAndShortObjectsFailToLoad)
{
    TemporaryFolder profile("ulsmere-profile");
    std::ifstream in(data->file("lx1boot.nlb"), std::ios::binary);
    std::string boot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The profile's boot file lists only the first object of each of the three kinds.
    auto run_start = [&](int kind) { return size_t(uint8_t(boot[18 + 2 * kind])) | size_t(uint8_t(boot[19 + 2 * kind])) << 8; };
    auto entry = [&](size_t position) { return boot.substr(44 + 38 * position, 38); };
    // The header, entry 0 and one entry for each of the three kinds, which makes 44 + 4 * 38 = 196
    // bytes. The size at bytes 8 and 9 must be rewritten to match, low byte first: 0xC4 and 0.
    std::string small = boot.substr(0, 44 + 38) + entry(run_start(0)) + entry(run_start(1)) + entry(run_start(2));
    small[8] = char(small.size()), small[9] = char(small.size() >> 8);
    // Rewrites the run starts from byte 20 on as 2, 3, 4, 4, 4; the first kind's start at byte 18
    // stays as copied. The second kind now begins at entry 2 and the character sets at entry 3.
    // The starts after that equal the number of entries, so those runs are empty.
    for (int k = 0; k < 5; ++k)
        small[20 + 2 * k] = char(std::min(2 + k, 4)), small[21 + 2 * k] = 0;
    std::ofstream(profile.file("lx2boot.nlb"), std::ios::binary) << small;
    setenv("ZQN_NLS_PROFILE32", profile.str().c_str(), 1);
    int32_t status = -1;
    ObjectTable *table = load_boot_data(nullptr, false, &status);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(table->count, 4);
    ASSERT_NE(charset_at(table, 3, nullptr), nullptr) << "objects still come from ZQN_NLS32";
    EXPECT_EQ(free_object_table(table), 0);
    unsetenv("ZQN_NLS_PROFILE32");

    // An object file shorter than its directory entry says, or too short for its kind.
    TemporaryFolder cut("ulsmere-cut");
    // The damage below is done to a copy, because the other tests read the shared data folder.
    std::filesystem::copy(data->path(), cut.path(), std::filesystem::copy_options::recursive);
    std::filesystem::resize_file(cut.file("lx2001f.nlb"), 3000);
    setenv("ZQN_NLS32", cut.str().c_str(), 1);
    table = load_boot_data(nullptr, false, &status);
    ASSERT_NE(table, nullptr);
    lxctx c{};
    // Position 0 stands for a name that was not found, hence the check before the position is
    // used.
    unsigned p = find_by_name(table, "WE8ISO8859P1", 12, kCharacterSet);
    ASSERT_NE(p, 0u);
    // Loading the directory succeeded although the object file is short. The damage shows when the
    // object itself is asked for, as a null result with the reason in the context's status.
    EXPECT_EQ(charset_at(table, p, &c), nullptr);
    EXPECT_EQ(c.status, 23);
    EXPECT_EQ(free_object_table(table), 0);

    // UTF8 needs its case tables: without one a handle in it cannot be made.
    std::filesystem::remove(cut.file("lx40003.nlb"));
    // The directory still lists the removed object, and the table loads all the same. Object files
    // are not needed until a handle asks for them.
    table = load_boot_data(nullptr, false, &status);
    ASSERT_NE(table, nullptr);
    lxctx own{};
    // The handles below must be made from this table, so they get a context of their own instead
    // of the fixture's.
    own.objects = table;
    lxhnd h{};
    EXPECT_EQ(lxhlntoid(".UTF8", 5, &h, &own), nullptr);
    // The same table still serves a set that does not need the missing object.
    EXPECT_EQ(lxhlntoid(".EUCKR", 6, &h, &own), &h);
    EXPECT_EQ(free_object_table(table), 0);
}

struct Counts {
    int allocated = 0, released = 0;
};
// The count goes up before the size is looked at, so a request for 0 bytes counts although it
// yields null. Releasing that null counts as well, and free accepts it, so the two totals stay
// comparable. Memory is handed out zeroed.
void *count_allocate(void *user, size_t size)
{
    ++static_cast<Counts *>(user)->allocated;
    return size ? std::calloc(1, size) : nullptr;
}
int count_release(void *user, void *memory)
{
    ++static_cast<Counts *>(user)->released;
    std::free(memory);
    return 1;
}

TEST_F(LanguageData, APartlyFilledCallbackSetGetsTheDefaultsForTheRest)
{
    // The order of the rounds matters: the second points ZQN_NLS32 at a folder that does not
    // exist, and the setting stays for the rest of the test. The first round therefore has to be
    // the one that reads the generated data.
    for (bool built_in : {false, true}) {
        if (built_in)
            setenv("ZQN_NLS32", "/nonexistent", 1);
        // The callbacks hold a pointer to these counters, so the table must be freed before the
        // round ends and they go out of scope.
        Counts counts;
        ObjectCallbacks callbacks{};
        callbacks.allocate = count_allocate;
        callbacks.allocate_user = &counts;
        callbacks.release = count_release;
        callbacks.release_user = &counts;
        int32_t status = -1;
        ObjectTable *table = load_boot_data(&callbacks, false, &status);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(status, built_in ? LX_STATUS_BUILT_IN : 0);
        unsigned p = find_by_name(table, "US7ASCII", 8, kCharacterSet);
        ASSERT_NE(charset_at(table, p, nullptr), nullptr) << "loaded with the given allocator";
        EXPECT_GT(counts.allocated, 2);
        EXPECT_EQ(free_object_table(table), 0);
        EXPECT_EQ(counts.released, counts.allocated) << "everything it took goes back through it";
    }
}

TEST(LanguageObjects, VersionTextsPack)
{
    uint32_t v = 0;
    EXPECT_TRUE(pack_version("1.1.0.0.0", &v));
    EXPECT_EQ(v, kDataVersion);
    EXPECT_TRUE(pack_version("2.3.4.5.6", &v));
    // The five parts take 8, 4, 8, 4 and 8 bits from the top, so 2.3.4.5.6 packs to 0x02304506.
    // Texts with four or six parts are refused below.
    EXPECT_EQ(v, (2u << 24) + (3u << 20) + (4u << 12) + (5u << 8) + 6u);
    EXPECT_FALSE(pack_version("1.1.0.0", &v));
    EXPECT_FALSE(pack_version("1.1.0.0.0.0", &v));
}

// Two-byte characters of one encoding, with the prefix bytes some of them carry.
struct Repertoire {
    const char *set, *iconv_name;
    unsigned lead_low, lead_high, trail_low, trail_high;
    // Put in front of lead and trail in the double-byte test. With 0x8E 0xA2 the EUCTW row covers
    // four-byte characters, while its other row covers two-byte ones.
    const char *prefix;
    size_t at_least;   // characters that must convert
};

TEST_F(LanguageData, DoubleByteSetsAgreeWithIconvBothWays)
{
    const Repertoire sets[] = {
        {"SJIS", "SHIFT_JIS", 0x81, 0xEF, 0x40, 0xFC, "", 6800},
        {"JA16EUC", "EUC-JP", 0xA1, 0xFE, 0xA1, 0xFE, "", 6800},
        {"EUCKR", "EUC-KR", 0xA1, 0xFE, 0xA1, 0xFE, "", 8200},
        {"GBK", "GBK", 0x81, 0xFE, 0x40, 0xFE, "", 21000},
        {"EUCCN", "EUC-CN", 0xA1, 0xF7, 0xA1, 0xFE, "", 7400},
        {"BIG5", "BIG5", 0xA1, 0xF9, 0x40, 0xFE, "", 13000},
        {"EUCTW", "EUC-TW", 0xA1, 0xFE, 0xA1, 0xFE, "", 5000},
        {"EUCTW", "EUC-TW", 0xA1, 0xF2, 0xA1, 0xFE, "\x8E\xA2", 7000},
    };
    // Walks the whole lead and trail rectangle and lets iconv decide which pairs are characters.
    // Three checks follow for each accepted one: into UTF-8, back again, and later as part of one
    // long text.
    for (const Repertoire &r : sets) {
        size_t converted = 0;
        std::string all_in, all_out;
        for (unsigned lead = r.lead_low; lead <= r.lead_high; ++lead)
            for (unsigned trail = r.trail_low; trail <= r.trail_high; ++trail) {
                std::string ch = std::string(r.prefix) + char(lead) + char(trail);
                bool ok;
                std::string want = iconv_text("UTF-8", r.iconv_name, ch, &ok);
                // Drops pairs iconv refuses, those it turns into the replacement character, and
                // those needing four bytes in UTF-8. The UTF8 set here has characters of at most
                // three bytes.
                if (!ok || want.size() > 3 || want == "\xEF\xBF\xBD")
                    continue;
                std::string got = convert_text(ch, "UTF8", r.set);
                // Through Big5 only what Big5 holds arrives; the rest is Big5's unmapped mark.
                if (std::string(r.set) == "EUCTW" && got == "\xEF\xBC\x9F" && want != got)
                    continue;
                ASSERT_EQ(hex(got), hex(want)) << r.set << " " << hex(ch);
                ASSERT_EQ(context.status, 0);
                // The way back is compared with iconv's own way back, not with ch. Two codes of a
                // set may share one Unicode character, and then at most one of them can return to
                // itself.
                std::string back = iconv_text(r.iconv_name, "UTF-8", want);
                // Into EUC-JP the set ends at row 0x74 cell 0x24, as its first edition did: the
                // two characters added later come out as the unmapped mark.
                if (std::string(r.set) == "JA16EUC" && (back == "\xF4\xA5" || back == "\xF4\xA6"))
                    back = "\xA1\xA9";
                ASSERT_EQ(hex(convert_text(want, r.set, "UTF8")), hex(back)) << r.set << " back " << hex(want);
                all_in += ch;
                all_out += want;
                ++converted;
            }
        // The loop skips whatever iconv refuses, so without this floor the test would pass even if
        // iconv refused everything.
        EXPECT_GE(converted, r.at_least) << r.set << r.prefix;
        // All at once, in groups of 64 characters.
        EXPECT_EQ(convert_text(all_in, "UTF8", r.set), all_out) << r.set;
        EXPECT_EQ(context.status, 0);
    }
}

TEST_F(LanguageData, ShiftBytesFrameTheEbcdicDoubleByteCharacters)
{
    size_t converted = 0, back = 0;
    std::string all_in, all_out;
    for (const char *prefix : {"", "\x8E\xA2"})
        for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
                std::string ch = std::string(prefix) + char(lead) + char(trail);
                bool ok;
                std::string want = iconv_text("IBM937", "EUC-TW", ch, &ok);
                // A lone double-byte character comes out as shift-out, two bytes and shift-in,
                // four in all. Another length means iconv did not map it to a double-byte
                // character, and the pair is passed over.
                if (!ok || want.size() != 4)
                    continue;
                ASSERT_EQ(hex(convert_text(ch, "IBM937", "EUCTW")), hex(want)) << hex(ch);
                ++converted;
                all_in += ch;
                // Keeps the two bytes between the shifts. The long text checked after the loop has
                // one pair of shift bytes around the whole run, not one around each character.
                all_out += want.substr(1, 2);
                // Codes that iconv itself does not bring back unchanged are checked in the forward
                // direction alone.
                if (iconv_text("EUC-TW", "IBM937", want) == ch) {
                    ASSERT_EQ(hex(convert_text(want, "EUCTW", "IBM937")), hex(ch)) << hex(want);
                    ++back;
                }
            }
    EXPECT_GT(converted, 13000u);
    EXPECT_GT(back, 13000u);
    // One run of double-byte characters across groups: one shift-out, one shift-in.
    EXPECT_EQ(convert_text(all_in, "IBM937", "EUCTW"), "\x0E" + all_out + "\x0F");
    std::string ch = "\xA4\xA1";
    std::string framed = iconv_text("IBM937", "EUC-TW", "A" + ch + "B");
    EXPECT_EQ(hex(convert_text("A" + ch + "B", "IBM937", "EUCTW")), hex(framed)) << "A, shift-out, two bytes, shift-in, B";
    EXPECT_EQ(hex(convert_text(framed, "EUCTW", "IBM937")), hex("A" + ch + "B"));
    // Room is kept for the shift-in: a character that would leave none is not written.
    EXPECT_EQ(hex(convert_text("A" + ch, "IBM937", "EUCTW", 4)), "C1");
    // The letter, the shift-out and the two bytes would fill the 4 bytes exactly and leave the
    // shift-in without a place. The character is dropped together with its shift-out, and the
    // status reports it.
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
    // The letter, shift-out, one character and shift-in take 5 of the 6 bytes. A second character
    // would need 7, so the result ends after the first, properly shifted back, with one byte
    // unused.
    EXPECT_EQ(hex(convert_text("A" + ch + ch, "IBM937", "EUCTW", 6)), hex(framed.substr(0, 4) + "\x0F"));
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
}

TEST_F(LanguageData, ChineseAndKoreanEbcdicSetsAgreeWithIconv)
{
    const Repertoire sets[] = {
        {"EUCCN", "EUC-CN", 0xA1, 0xF7, 0xA1, 0xFE, "IBM935", 7000},
        {"BIG5", "BIG5", 0xA1, 0xF9, 0x40, 0xFE, "IBM937", 13000},
        {"EUCKR", "EUC-KR", 0xA1, 0xFE, 0xA1, 0xFE, "IBM933", 8000},
    };
    const char *hosts[] = {"IBM935", "IBM937", "IBM933"};
    // sets and hosts are walked by the same index, so the two lists must keep the same order:
    // EUCCN with IBM935, BIG5 with IBM937, EUCKR with IBM933.
    for (size_t s = 0; s < 3; ++s) {
        const Repertoire &r = sets[s];
        size_t converted = 0, back = 0;
        for (unsigned lead = r.lead_low; lead <= r.lead_high; ++lead)
            for (unsigned trail = r.trail_low; trail <= r.trail_high; ++trail) {
                std::string ch{char(lead), char(trail)};
                bool ok;
                std::string want = iconv_text(hosts[s], r.iconv_name, ch, &ok);
                if (!ok || want.size() != 4)
                    continue;
                ASSERT_EQ(hex(convert_text(ch, hosts[s], r.set)), hex(want)) << r.set << " " << hex(ch);
                ++converted;
                if (iconv_text(r.iconv_name, hosts[s], want) == ch) {
                    ASSERT_EQ(hex(convert_text(want, r.set, hosts[s])), hex(ch)) << hosts[s] << " " << hex(want);
                    ++back;
                }
            }
        EXPECT_GT(converted, r.at_least) << hosts[s];
        EXPECT_GT(back, r.at_least) << hosts[s];
    }
    // The EBCDIC set for Traditional Chinese now reaches UTF-8 through Big5 directly.
    std::string word = "\xE4\xB8\xAD\xE6\x96\x87";
    // iconv makes the EBCDIC text from the UTF-8 word and the converter has to return the word, so
    // an error in the converter cannot cancel itself out over both directions.
    EXPECT_EQ(convert_text(iconv_text("IBM937", "UTF-8", word), "UTF8", "IBM937"), word);
    EXPECT_EQ(hex(convert_text(word, "IBM935", "UTF8")), hex(iconv_text("IBM935", "UTF-8", word)));
}

TEST_F(LanguageData, ShiftJisAndTheJapaneseEbcdicSetAgreeWithIconv)
{
    size_t converted = 0, back = 0;
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            std::string ch{char(lead), char(trail)};
            bool ok;
            std::string want = iconv_text("IBM930", "SHIFT_JIS", ch, &ok);
            if (!ok || want.size() != 4)
                continue;
            ASSERT_EQ(hex(convert_text(ch, "IBM930", "SJIS")), hex(want)) << hex(ch);
            ++converted;
            // Bytes 1 and 2 lie between the shift bytes. The casts keep values of 0x80 and above
            // from being widened as negative numbers. The result 0E 45 41 0F gives code 0x4541.
            unsigned code = uint8_t(want[1]) << 8 | uint8_t(want[2]);
            // The way back is held to iconv for 0x4040 and for 0x4141 to 0x6883. Codes outside are
            // still compared on the way in, above, but not on the way back.
            if ((code == 0x4040 || (code >= 0x4141 && code <= 0x6883)) && iconv_text("SHIFT_JIS", "IBM930", want) == ch) {
                ASSERT_EQ(hex(convert_text(want, "SJIS", "IBM930")), hex(ch)) << hex(want);
                ++back;
            }
        }
    EXPECT_GT(converted, 6800u);
    EXPECT_GT(back, 6800u);
    // The 63 single bytes of half-width katakana. They must stay single bytes in the EBCDIC set,
    // without shift bytes around them.
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        std::string ch(1, char(b));
        ASSERT_EQ(hex(convert_text(ch, "IBM930", "SJIS")), hex(iconv_text("IBM930", "SHIFT_JIS", ch))) << b;
    }
    // UTF-8 reaches the EBCDIC set through Shift_JIS.
    std::string word = "\xE6\x97\xA5\xE6\x9C\xAC";
    EXPECT_EQ(hex(convert_text(word, "IBM930", "UTF8")), hex(iconv_text("IBM930", "UTF-8", word)));
    EXPECT_EQ(convert_text(iconv_text("IBM930", "UTF-8", word), "UTF8", "IBM930"), word);
}

// The two Japanese EBCDIC sets trade single bytes through fixed tables: the set with katakana
// in its single bytes (835) is laid out as iconv's IBM930, the one with the lower-case letters
// of the Latin EBCDIC sets (833) as iconv's IBM939. Double-byte pairs and shift bytes stay.
TEST_F(LanguageData, JapaneseEbcdicSetsTradeSingleBytesAsIconvDoes)
{
    struct Direction {
        // The first two names belong to the data, the other two to iconv, and equal spelling does
        // not mean equal layout here: the data's IBM930 is compared with iconv's IBM939, and
        // JAEBCDICKANA with iconv's IBM930.
        const char *from, *to, *iconv_from, *iconv_to;
        // Bytes whose counterpart the table chooses otherwise than iconv does.
        std::vector<std::pair<unsigned, unsigned>> chosen;
    } directions[] = {
        {"JAEBCDICKANA", "IBM930", "IBM930", "IBM939", {{0xA0, 0xA1}, {0xB2, 0xE0}, {0xFF, 0x6F}}},
        {"IBM930", "JAEBCDICKANA", "IBM939", "IBM930", {{0xA1, 0xA0}, {0xE0, 0xB2}, {0xFF, 0x6F}}},
    };
    for (const Direction &d : directions) {
        size_t agree = 0;
        // Starts above the shift bytes 0x0E and 0x0F, which would switch the state instead of
        // standing for a character.
        for (unsigned b = 0x41; b <= 0xFF; ++b) {
            std::string ch(1, char(b));
            std::string got = convert_text(ch, d.to, d.from);
            auto chosen = std::find_if(d.chosen.begin(), d.chosen.end(), [b](auto &p) { return p.first == b; });
            // Has to come before the comparison with iconv, which would reject these bytes because
            // the table differs from iconv there on purpose.
            if (chosen != d.chosen.end()) {
                EXPECT_EQ(hex(got), hex(std::string(1, char(chosen->second)))) << d.from << " " << b;
                continue;
            }
            bool ok;
            std::string want = iconv_text(d.iconv_to, d.iconv_from, ch, &ok);
            // Where iconv has no single-byte answer, the converter must still write something:
            // 0x6F, the question mark of EBCDIC.
            if (!ok || want.size() != 1) {
                EXPECT_EQ(hex(got), "6F") << d.from << " " << b << ": no counterpart";
                continue;
            }
            ASSERT_EQ(hex(got), hex(want)) << d.from << " " << b;
            ++agree;
        }
        // The loop tries 191 bytes and three of them are in the chosen list, so at most 188 can
        // agree with iconv.
        EXPECT_GE(agree, 160u) << d.from;
        // Double-byte characters between single bytes, framed by the shift bytes.
        std::string text = std::string("\xC1\x0E\x45\x41\x45\x42\x0F\xC2\x0E\x4A\x43\x0F", 12);
        EXPECT_EQ(hex(convert_text(text, d.to, d.from)), hex(iconv_text(d.iconv_to, d.iconv_from, text)));
    }
}

// EUC-TW with the first plane written in four bytes (0x8E 0xA1 and the two-byte form) and
// Big5, both ways, against iconv's Big5 and EUC-TW (which reads either form of the plane).
TEST_F(LanguageData, FourByteEucTwAgreesWithIconv)
{
    size_t converted = 0, back = 0;
    std::string all_in, all_out;
    for (unsigned lead = 0xA1; lead <= 0xF9; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            // The Big5 repertoire the tables hold: no leads 0xC7 and 0xC8, and the rows 0xA3, 0xC6
            // and 0xF9 end early.
            if (lead == 0xC7 || lead == 0xC8 || (lead == 0xA3 && trail > 0xBF) || (lead == 0xC6 && trail > 0x7E) ||
                (lead == 0xF9 && trail > 0xD5))
                continue;
            std::string ch{char(lead), char(trail)};
            bool ok;
            std::string want = iconv_text("EUC-TW", "BIG5", ch, &ok);
            // The data holds the first two planes; iconv puts a few Big5 characters in the third.
            if (!ok || (want.size() != 2 && (want.size() != 4 || want[1] != '\xA2')))
                continue;
            // iconv writes the first plane in two bytes, while EUCTW4 uses four. The expected A4
            // A1 becomes 8E A1 A4 A1. Characters of the second plane already have four bytes and
            // are left alone.
            if (want.size() == 2)
                want = "\x8E\xA1" + want;
            ASSERT_EQ(hex(convert_text(ch, "EUCTW4", "BIG5")), hex(want)) << hex(ch);
            ++converted;
            all_in += ch;
            all_out += want;
            // Here want is in the four-byte form even for the first plane, which iconv's EUC-TW
            // also reads.
            if (iconv_text("BIG5", "EUC-TW", want) == ch) {
                ASSERT_EQ(hex(convert_text(want, "BIG5", "EUCTW4")), hex(ch)) << hex(want);
                ++back;
            }
        }
    EXPECT_GT(converted, 13000u);
    EXPECT_GT(back, 13000u);
    EXPECT_EQ(convert_text(all_in, "EUCTW4", "BIG5"), all_out) << "in groups of 64 characters";
    // Eight bytes of EUCTW4 are two characters, as are four bytes of Big5. The letters on both
    // sides check that single bytes and characters of different lengths can be mixed in one text.
    EXPECT_EQ(convert_text("A" + all_out.substr(0, 8) + "B", "BIG5", "EUCTW4"), "A" + all_in.substr(0, 4) + "B");
    // A Big5 character without a counterpart is the four-byte unmapped mark.
    EXPECT_EQ(hex(convert_text("\xC8\x40", "EUCTW4", "BIG5")), "8EA1A1A9");
}

// Johab and EUC-KR both ways against iconv: symbols and hanja by arithmetic, syllables and
// letters through their tables.
TEST_F(LanguageData, JohabAgreesWithIconv)
{
    size_t converted = 0;
    std::string all_in, all_out;
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            std::string ch{char(lead), char(trail)};
            bool ok;
            std::string want = iconv_text("JOHAB", "EUC-KR", ch, &ok);
            if (!ok || want.size() != 2)
                continue;
            ASSERT_EQ(hex(convert_text(ch, "JOHAB", "EUCKR")), hex(want)) << hex(ch);
            // Unlike the tests above, this one demands the way back for every character accepted,
            // without asking iconv first. The two sets must map one to one here.
            ASSERT_EQ(hex(convert_text(want, "EUCKR", "JOHAB")), hex(ch)) << hex(want);
            all_in += ch;
            all_out += want;
            ++converted;
        }
    EXPECT_GT(converted, 8000u);
    EXPECT_EQ(convert_text(all_in, "JOHAB", "EUCKR"), all_out) << "in groups of 64 characters";
    EXPECT_EQ(convert_text("A" + all_out.substr(0, 6) + "B", "EUCKR", "JOHAB"), "A" + all_in.substr(0, 6) + "B");
    // A syllable of Johab that EUC-KR lacks, and the way back of EUC-KR's unmapped mark.
    bool ok;
    std::string johab_only = iconv_text("JOHAB", "UTF-8", "\xEA\xB0\x83", &ok);  // U+AC03
    ASSERT_TRUE(ok);
    // Johab holds syllables that EUC-KR lacks, so this direction can lose text: the syllable
    // becomes EUC-KR's mark, A1 A9, and cannot be recovered.
    EXPECT_EQ(hex(convert_text(johab_only, "EUCKR", "JOHAB")), "A1A9");
    EXPECT_EQ(hex(convert_text("\xAD\xA1", "JOHAB", "EUCKR")), "D939") << "a row EUC-KR leaves empty";
    // UTF-8 reaches Johab through EUC-KR.
    std::string word = "\xED\x95\x9C\xEA\xB8\x80";
    EXPECT_EQ(hex(convert_text(word, "JOHAB", "UTF8")), hex(iconv_text("JOHAB", "UTF-8", word)));
    EXPECT_EQ(convert_text(iconv_text("JOHAB", "UTF-8", word), "UTF8", "JOHAB"), word);
}

TEST_F(LanguageData, SingleByteSetsAgreeWithIconv)
{
    for (auto [set, name] : {std::pair{"WE8ISO8859P1", "ISO-8859-1"}, std::pair{"WE8ISO8859P15", "ISO-8859-15"},
                             std::pair{"IBM037", "IBM037"}}) {
        for (unsigned b = 0; b < 256; ++b) {
            // Built with a length because byte 0 is among the 256 values. As a C string it would
            // be empty and the byte would go unchecked.
            std::string ch(1, char(b));
            std::string want = iconv_text("UTF-8", name, ch);
            ASSERT_EQ(hex(convert_text(ch, "UTF8", set)), hex(want)) << set << " " << b;
            ASSERT_EQ(hex(convert_text(want, set, "UTF8")), hex(ch)) << set << " back " << b;
        }
        // Between two single-byte sets the code tables meet.
        std::string word = iconv_text(name, "UTF-8", "Gr\xC3\xBC\xC3\x9F""e");
        // The target stays WE8ISO8859P1, so the first round converts within one set, the second
        // between two Latin sets, and the third from EBCDIC.
        EXPECT_EQ(convert_text(word, "WE8ISO8859P1", set), "Gr\xFC\xDF""e") << set;
    }
    EXPECT_EQ(hex(convert_text("\xA4", "UTF8", "WE8ISO8859P15")), "E282AC");
    EXPECT_EQ(convert_text("\xE2\x82\xAC", "WE8ISO8859P1", "UTF8"), "?") << "a character the set lacks";
}

TEST_F(LanguageData, FullDestinationsNeverSplitACharacter)
{
    EXPECT_EQ(convert_text("abc", "US7ASCII", "US7ASCII", 2), "ab");
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
    std::string a = "\xE3\x81\x82";   // one hiragana letter
    // The letter takes three bytes in UTF-8 and two in Shift_JIS. With room for one byte, nothing
    // is written instead of half a character.
    EXPECT_EQ(convert_text(a, "SJIS", "UTF8", 1), "");
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
    // One byte for x and two for each letter make 5, and the room is 4. The second letter is left
    // out whole and the last byte stays unused.
    EXPECT_EQ(hex(convert_text("x" + a + a, "SJIS", "UTF8", 4)), "7882A0");
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
    // Even without a conversion the cut falls between characters. A plain copy of 5 bytes would
    // end after two of the second letter's three.
    EXPECT_EQ(convert_text(a + a, "UTF8", "UTF8", 5), a) << "within one set too";
    EXPECT_EQ(context.status, LX_STATUS_TRUNCATED);
    EXPECT_EQ(hex(convert_text("\x82\xA0\x82", "UTF8", "SJIS")), "E38182") << "a cut character is left";

    char out[8];
    // With a null target set the call still returns 3 and delivers the text, so the return value
    // does not show the problem. The context's status does.
    EXPECT_EQ(convert(out, nullptr, sizeof out, "abc", set("UTF8"), 3, &context), 3u);
    EXPECT_EQ(context.status, LX_STATUS_MISSING_SET);
    EXPECT_EQ(std::string(out, 3), "abc");
}

TEST_F(LanguageData, MessagesAndSettingsArriveInTheHandlesSet)
{
    // A message file written in WE8ISO8859P1, read by a UTF8 handle.
    TemporaryFolder folder("ulsmere-utf8-msb");
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(msb::write_file({{7, 0, "Gr\xFC\xDF" "e"}}, "WE8ISO8859P1", &bytes, &error)) << error;
    // The unnamed stream is closed at the end of this statement, so the message file is complete
    // before lmsaid opens it. Binary mode keeps the bytes as they are.
    std::ofstream(folder.file("yvnUS.MSB"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    lxhnd utf8{};
    ASSERT_TRUE(lxhlntoid(".UTF8", 5, &utf8, &context));
    lmshandle handle{};
    ASSERT_TRUE(lmsaid(&handle, folder.str().c_str(), "ZQNINST", "yvn", nullptr, &utf8, &context, nullptr));
    char text[128];
    // The two accented letters are one byte each in the file and two each in the result. The
    // conversion happens while reading, into the set of the handle that lmsaid was given.
    EXPECT_STREQ(lmsagbf(&handle, 7, text, sizeof text), "Gr\xC3\xBC\xC3\x9F" "e");
    lmsatrm(&handle);

    // A currency of four euro signs keeps the three that fit its field whole.
    std::string euros = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    // The value is 12 bytes long, but shortening it is not an error: the call still answers 1, and
    // item 69 then holds 9 bytes, three whole signs.
    ASSERT_EQ(ulsm::set_parameter(&utf8, euros.data(), euros.size(), 69, false, false, &context), 1);
    EXPECT_STREQ(lxhlinfo(&utf8, 69, text, sizeof text, &context), euros.substr(0, 9).c_str());
}

TEST(ConversionPlans, CheapestChainWins)
{
    // The first four fields are source, target, handler and cost, and a row of zeros ends the
    // table. The direct step from 10 to 20 costs 3 and the two through 30 cost 1 + 1 = 2, so the
    // longer chain wins.
    const Step two_cheap[] = {{10, 20, 0, 3, 0, {}}, {10, 30, 1, 1, 0, {}}, {30, 20, 2, 1, 0, {}}, {0, 0, 0, 0, 0, {}}};
    // Both chains cost 2, one through 30 and one through 40. The expected plan is the second,
    // handlers 2 and 3, so the order of rows in a table decides between equal chains.
    const Step equal[] = {{10, 30, 0, 1, 0, {}}, {30, 20, 1, 1, 0, {}}, {10, 40, 2, 1, 0, {}},
                          {40, 20, 3, 1, 0, {}}, {0, 0, 0, 0, 0, {}}};
    // A step works in one direction. From 2 to 1 there is a plan, but from 1 to 2 there is none
    // and the status is 8, the same as for an identifier the table does not contain.
    const Step one_way[] = {{2, 1, 0, 1, 0, {}}, {0, 0, 0, 0, 0, {}}};
    struct Case {
        const Step *steps;
        int16_t from, to;
        int32_t status;
        std::vector<uint16_t> handlers;
    } cases[] = {
        {two_cheap, 10, 20, 0, {1, 2}},
        {equal, 10, 20, 0, {2, 3}},
        {one_way, 1, 2, 8, {}},
        {one_way, 2, 1, 0, {0}},
        {one_way, 5, 1, 8, {}},
    };
    for (const Case &c : cases) {
        Planner p{};
        p.steps = c.steps;
        p.count = build_identifier_list(p.ids, 0, c.steps);
        // A plan ends with a null pointer, so the array needs one place more than the longest
        // chain.
        const Step *plan[kMaxPlanSteps + 1];
        int32_t status = -1;
        // The target comes before the source in this call, the opposite of the order in a Step and
        // in the cases above.
        plan_steps(p, c.to, c.from, plan, &status);
        EXPECT_EQ(status, c.status) << c.from << ">" << c.to;
        std::vector<uint16_t> handlers;
        // The array starts out uninitialised, so it may be read only when status 0 says that a
        // plan was written.
        for (int i = 0; status == 0 && plan[i]; ++i)
            handlers.push_back(plan[i]->handler);
        EXPECT_EQ(handlers, c.handlers) << c.from << ">" << c.to;
    }
    // The built-in table: EUC-TW reaches UTF-8 through Big5.
    const Step *plan[kMaxPlanSteps + 1];
    int32_t status = -1;
    plan_steps(built_in_planner(), 870, 860, plan, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(plan[0], nullptr);
    ASSERT_NE(plan[1], nullptr);
    EXPECT_EQ(plan[0]->handler, 49);
    EXPECT_EQ(plan[1]->handler, 58);
    EXPECT_EQ(plan[2], nullptr);
}

// Without a chain: a route to an intermediate set below 800 and a made-up last hop (or, to a
// set of 800 and above, a made-up first hop onto a chain to it), with the sign rules; 7 when a
// set cannot be loaded, nothing when both ends are 800 or above.
TEST(ConversionPlans, FallbackRoutesThroughAnIntermediateSet)
{
    // No step leads to 40, so the last hop is made up. The expected route stops at 30, reached
    // directly at cost 1, and not at 20, which costs 2.
    const Step to_low[] = {{10, 20, 1, 2, 0, {}}, {10, 30, 2, 1, 0, {}}, {20, 30, 3, 1, 0, {}}, {0, 0, 0, 0, 0, {}}};
    // The mirror case: 870 can be reached, but nothing leads away from 9. The made-up first hop
    // goes to 1, whose step to 870 costs 1, and not to 5, whose step costs 3.
    const Step to_high[] = {{1, 870, 4, 1, 0, {}}, {5, 870, 5, 3, 0, {}}, {0, 0, 0, 0, 0, {}}};
    struct Case {
        const Step *steps;
        int16_t from, to;
        // The identifier the loader refuses in this case. 0 stands for none, since no case uses a
        // set 0.
        int16_t unloadable;
        int32_t status;
        std::vector<std::pair<int16_t, int16_t>> hops;  // source and target of each step
    } cases[] = {
        {to_low, 10, 40, 0, 0, {{10, 30}, {30, 40}}},
        {to_low, 10, 40, 40, 7, {}},
        {to_low, 10, -40, 0, 0, {{10, 30}, {30, 40}}},
        {to_low, 10, -40, 40, 0, {{10, 30}, {-30, -40}}},
        {to_high, 9, 870, 0, 0, {{9, 1}, {1, 870}}},
        {to_high, 832, 870, 0, -1, {}},
        {to_high, 9, 870, 9, 7, {}},
    };
    for (const Case &c : cases) {
        Planner p{};
        p.steps = c.steps;
        p.count = build_identifier_list(p.ids, 0, c.steps);
        const Step *plan[kMaxPlanSteps + 1] = {nullptr};
        // Room for the one hop that is in no table. It is declared beside the plan because it has
        // to live as long as the plan is read.
        Step synthetic{};
        // The case from 832 to 870 expects this -1 back: with both ends at 800 or above, the
        // function leaves the status untouched, so callers must set it beforehand.
        int32_t status = -1;
        // The loader's answer is simulated by an exact comparison, sign included, so a case that
        // refuses 40 does not refuse -40. For a target of -40 the refusal of 40 is no error: the
        // made-up hop then carries both identifiers negated, -30 to -40.
        fallback_plan(p, c.to, c.from, plan, &synthetic, &status, [&](int16_t id) { return id != c.unloadable; });
        EXPECT_EQ(status, c.status) << c.from << ">" << c.to;
        std::vector<std::pair<int16_t, int16_t>> hops;
        for (int i = 0; status == 0 && plan[i]; ++i)
            hops.emplace_back(plan[i]->source, plan[i]->target);
        EXPECT_EQ(hops, c.hops) << c.from << ">" << c.to;
        if (status == 0) {
            EXPECT_EQ(synthetic.cost, 0);
            EXPECT_EQ(synthetic.handler, 0);
        }
    }
}

TEST(ConversionPlans, CompatibilityAndWidths)
{
    // The relation has a direction: 1 fits in 31, but 31 does not fit in 1. Mixing up the
    // arguments therefore changes the answer. An unknown set such as 999 gives 0, not an error.
    struct Case {
        int a, b, want;
    } cases[] = {{1, 31, 1}, {31, 1, 0}, {0, 5, 0}, {1, 0, 1}, {1, 5, 0}, {832, 836, 1}, {860, 863, 1},
                 {277, 381, 1}, {381, 277, 0}, {36, 500, 1}, {870, 870, 1}, {2, 3, 0}, {1, 999, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(compatible(c.a, c.b), c.want) << c.a << " in " << c.b;
    int32_t status = 0;
    EXPECT_EQ(max_character_width(nullptr, nullptr, &status), 0u);
    EXPECT_EQ(status, 7);
}

TEST(ShiftSets, CodesAreWrittenWithShiftBytes)
{
    unsigned char out[8] = {0};
    // The last field is the shift state, which the writer carries from one code to the next. It
    // starts as false, meaning single bytes.
    CodeWriter w{out, out + sizeof out, true, 0x0E, 0x0F, false};
    size_t n = 0;
    // 41377 is 0xA1A1, a two-byte code between two letters. The count includes the shift bytes:
    // two letters, two bytes and two shifts make 6.
    for (uint32_t code : {65u, 41377u, 66u})
        n += emit_code(code, &w);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 6), std::string("A\x0E\xA1\xA1\x0F" "B"));
    CodeWriter plain{out, out + 3, false, 0, 0, false};
    // A code takes as many bytes as its value needs, here three, which fill the buffer. The next
    // code finds no room, and a return of 0 tells the caller that nothing was written.
    EXPECT_EQ(emit_code(0x8EA2A1, &plain), 3u);
    EXPECT_EQ(emit_code(0x41, &plain), 0u) << "no room left";
}

}  // namespace

// Handles of the languages and territories the generator took from glibc's locales: the day
// and month names, the decimal character and the currency symbol are the locale's own, as
// `locale` and `date` print them under LC_ALL (names compared in lower case, as the data keeps
// them), and in a single-byte set they arrive as iconv converts them.
TEST_F(LanguageData, LanguagesAndTerritoriesOfTheLocalesGiveTheLocalesNamesAndCharacters)
{
    const struct {
        const char *name, *locale;
    } cases[] = {{"GERMAN_GERMANY.UTF8", "de_DE.UTF-8"}, {"FRENCH_FRANCE.UTF8", "fr_FR.UTF-8"},
                 {"SPANISH_SPAIN.UTF8", "es_ES.UTF-8"}, {"ENGLISH_UNITED KINGDOM.UTF8", "en_GB.UTF-8"}};
    // The cast matters because std::tolower is undefined for negative values, which bytes of UTF-8
    // above 0x7F would be where char is signed.
    auto lower = [](std::string text) {
        for (char &c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lxhnd h{};
        ASSERT_EQ(lxhlntoid(c.name, std::strlen(c.name), &h, &context), &h);
        std::string reference = "LC_ALL=" + std::string(c.locale) + " ";
        auto item = [&](int number) {
            char text[64];
            return std::string(lxhlinfo(&h, number, text, sizeof text, &context));
        };
        std::string days = lower(run_command(reference + "locale day")), months = lower(run_command(reference + "locale mon"));
        std::string ours_days, ours_months;
        // Items 0 to 6 are the days from Sunday on, in the order `locale day` prints them, and
        // items 14 to 25 are the months from January on. The loops rebuild its line with
        // semicolons between the names and none in front.
        for (int d = 0; d < 7; ++d)
            ours_days += (d ? ";" : "") + item(d);
        for (int m = 0; m < 12; ++m)
            ours_months += (m ? ";" : "") + item(14 + m);
        EXPECT_EQ(ours_days + "\n", days);
        EXPECT_EQ(ours_months + "\n", months);
        // 1 March 2027 is a Monday.
        EXPECT_EQ(item(1) + " " + item(14 + 2) + "\n", lower(run_command(reference + "date -d 2027-03-01 '+%A %B'")));
        EXPECT_EQ("decimal_point=\"" + item(44) + "\"\n", run_command(reference + "locale -k decimal_point"));
        EXPECT_EQ("currency_symbol=\"" + item(54) + "\"\n", run_command(reference + "locale -k currency_symbol"));
    }
    lxhnd h{};
    ASSERT_EQ(lxhlntoid("GERMAN_GERMANY.WE8ISO8859P1", 27, &h, &context), &h);
    char text[64];
    // Item 16 is 14 + 2, March. In this handle's set the name has four bytes, against five in
    // UTF-8.
    EXPECT_EQ(std::string(lxhlinfo(&h, 16, text, sizeof text, &context)), iconv_text("ISO-8859-1", "UTF-8", "märz"));
    EXPECT_STREQ(lxhlinfo(&h, 60, text, sizeof text, &context), "GERMAN");
    EXPECT_STREQ(lxhlinfo(&h, 63, text, sizeof text, &context), "GERMANY");
    ASSERT_EQ(lxhlntoid("GERMAN", 6, &h, &context), &h);
    EXPECT_STREQ(lxhlinfo(&h, 62, text, sizeof text, &context), "WE8ISO8859P1") << "the language's default set";
    EXPECT_STREQ(lxhlinfo(&h, 63, text, sizeof text, &context), "GERMANY") << "the language's own territory";
    // The date language, the territory and the ISO currency's territory set by name.
    ASSERT_EQ(lxhlntoid("AMERICAN_AMERICA.UTF8", 21, &h, &context), &h);
    // Items 77, 78 and 70 are settings that take a name and change others with it: the date
    // language gives item 1 in French, the territory gives item 44 its comma, and the ISO
    // currency's territory gives item 53.
    EXPECT_EQ(ulsm::set_parameter(&h, "FRENCH", 6, 77, false, false, &context), 1);
    EXPECT_STREQ(lxhlinfo(&h, 1, text, sizeof text, &context), "lundi");
    EXPECT_STREQ(lxhlinfo(&h, 60, text, sizeof text, &context), "AMERICAN") << "the language stays";
    EXPECT_EQ(ulsm::set_parameter(&h, "GERMANY", 7, 78, false, false, &context), 1);
    EXPECT_STREQ(lxhlinfo(&h, 44, text, sizeof text, &context), ",");
    EXPECT_EQ(ulsm::set_parameter(&h, "UNITED KINGDOM", 14, 70, false, false, &context), 1);
    EXPECT_STREQ(lxhlinfo(&h, 53, text, sizeof text, &context), "GBP");
    EXPECT_EQ(ulsm::set_parameter(&h, "ATLANTIS", 8, 78, false, false, &context), 0) << "not in the data";
    // An empty value with the sixth argument true resets the item. The result is Germany's,
    // because the territory set above is still in force: neither the ISO currency's territory nor
    // the refused name replaced it.
    EXPECT_EQ(ulsm::set_parameter(&h, "", 0, 71, false, true, &context), 1);
    EXPECT_STREQ(lxhlinfo(&h, 71, text, sizeof text, &context), ",.") << "set back to the territory's";
}

// NLS_LANG names the current language over the generated data: its suite runs in a process of
// its own, which reads the variable once.
class CurrentLanguage : public LanguageData {};

TEST_F(CurrentLanguage, NlsLangGermanGivesGermanNamesAndTheDecimalComma)
{
    setenv("NLS_LANG", "GERMAN_GERMANY.UTF8", 1);
    // Has to follow setenv and come before the handle is made. The settings are read once, and
    // clearing that lets the next read see the new value.
    clear_settings_read();
    lxhnd h{};
    ASSERT_EQ(lxhcurrlangid(&h, &context), &h);
    // The variable is no longer needed once the handle exists. What follows shows that the handle
    // keeps the names, decimal character and set it was made with.
    unsetenv("NLS_LANG");
    char text[64];
    const std::string reference = "LC_ALL=de_DE.UTF-8 ";
    // 4 December 2026 is a Friday.
    std::string date = run_command(reference + "date -d 2026-12-04 '+%A %B'");
    // Item 5 is Friday, counting from Sunday as 0, and 14 + 11 is December. The two are joined
    // with a blank to match the format given to date.
    std::string ours = std::string(lxhlinfo(&h, 5, text, sizeof text, &context)) + " ";
    ours += lxhlinfo(&h, 14 + 11, text, sizeof text, &context);
    for (char &c : date)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ours + "\n", date);
    EXPECT_EQ("decimal_point=\"" + std::string(lxhlinfo(&h, 44, text, sizeof text, &context)) + "\"\n",
              run_command(reference + "locale -k decimal_point"));
    EXPECT_STREQ(lxhlinfo(&h, 62, text, sizeof text, &context), "UTF8");
}
