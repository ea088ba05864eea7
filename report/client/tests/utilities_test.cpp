// The client utilities against published vectors and real tools: RC4 against openssl, UTF-8
// to UCS-2 against iconv, locale ids against Python's table, and the six-bit vectors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>
#include <string>

#include "mospren.h"
#include "run_command.h"

namespace {

std::string hex(const uint8_t *b, size_t n)
{
    // Lower-case digits without separators, the form xxd -p prints, so results can be compared as
    // strings.
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        out += two;
    }
    return out;
}

TEST(Utilities, Rc4GivesThePublishedVectorAndEqualsOpenssl)
{
    const char text[] = "Plaintext";
    uint8_t out[9];
    ASSERT_EQ(yulencm_EncryptMem("Key", text, 9, out), 0u);
    EXPECT_EQ(hex(out, 9), "bbf316e8d940af0ad3");
    // openssl takes a 16-byte key: the same cipher under one of that length.
    const char key[] = "0123456789abcdef";
    uint8_t ours[9];
    yulencm_EncryptMem(key, text, 9, ours);
    // The -K value is the key string in hex, 30 for '0' up to 66 for 'f'. RC4 is in OpenSSL's
    // legacy provider, which has to be asked for by name.
    const std::string theirs = run_command("printf Plaintext | openssl enc -rc4 -provider legacy -provider default "
                                           "-K 30313233343536373839616263646566 -nosalt | xxd -p");
    // Nine bytes are 18 digits; the cut drops the newline that xxd adds.
    EXPECT_EQ(theirs.substr(0, 18), hex(ours, 9));
    uint8_t back[9];
    // RC4 combines the text with a key stream by exclusive or, so a second pass with the same key
    // restores it.
    yulencm_EncryptMem("Key", out, 9, back);
    EXPECT_EQ(std::memcmp(back, text, 9), 0);
    // With no bytes to encrypt even a null key passes. With one byte, an empty key or one of 257
    // characters is refused.
    EXPECT_EQ(yulencm_EncryptMem(nullptr, text, 0, out), 0u);
    EXPECT_EQ(yulencm_EncryptMem("", text, 1, out), YULENC_BAD_KEY);
    EXPECT_EQ(yulencm_EncryptMem(std::string(257, 'k').c_str(), text, 1, out), YULENC_BAD_KEY);
}

TEST(Utilities, SixBitVectors)
{
    // Bits are taken from the low end: 0xff gives 63, '/', then the two bits left, 3, 'D'. One '='
    // follows a single leftover byte and two follow a pair, so the length need not be a multiple
    // of four.
    struct row {
        std::string in, out;
    } rows[] = {{"\xff", "/D="}, {"abc", "hJ2Y"}, {"ab", "hJG=="}, {"abcd", "hJ2YkB="}};
    for (const row &r : rows) {
        char out[32];
        const int32_t n = yulencb_EncodeBase64(1, r.in.data(), static_cast<int32_t>(r.in.size()), out);
        // The string is built from the returned length, so no terminator is assumed.
        EXPECT_EQ(std::string(out, n), r.out);
        char back[32];
        const int32_t m = yulencb_EncodeBase64(0, out, n, back);
        EXPECT_EQ(std::string(back, m), r.in);
    }
    // A length of 0 writes nothing at all, not even a terminator.
    char untouched[4] = "zzz";
    EXPECT_EQ(yulencb_EncodeBase64(1, "a", 0, untouched), 0);
    EXPECT_STREQ(untouched, "zzz");
}

TEST(Utilities, UniqueStringsAreAlphabetOnly)
{
    for (int i = 0; i < 50; ++i) {
        // The result may fill all 36 bytes, so the loop goes by the returned length.
        char s[36];
        const int32_t n = syulctqs_GetUniqueStr(nullptr, s);
        ASSERT_GE(n, 4);
        ASSERT_LE(n, 36);
        for (int32_t k = 0; k < n; ++k)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(s[k])) || s[k] == '+' || s[k] == '/');
    }
}

TEST(Utilities, Utf8ToUcs2EqualsIconvAndRefusesFourByteSequences)
{
    // Every BMP character outside the surrogates, in blocks, against iconv.
    std::string utf8;
    // Steps of 37 take a sample from each range. 0 is left out because it would end the C string.
    for (uint32_t u = 1; u < 0x10000; u += 37) {
        if (u >= 0xd800 && u < 0xe000)
            continue;
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else if (u < 0x800) {
            utf8 += static_cast<char>(0xc0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3f));
        } else {
            utf8 += static_cast<char>(0xe0 | (u >> 12));
            utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (u & 0x3f));
        }
    }
    // A UTF-8 sequence has at least as many bytes as the one unit it becomes, so the byte count
    // plus a terminator is room enough.
    std::vector<uint16_t> ours(utf8.size() + 1);
    ASSERT_EQ(yuluutc_UTF8toUCS2(utf8.c_str(), ours.data()), 0);
    char name[] = "/tmp/mospren-utf8-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, utf8.data(), utf8.size()), static_cast<ssize_t>(utf8.size()));
    close(fd);
    const std::string theirs = run_command(std::string("iconv -f UTF-8 -t UCS-2LE ") + name + " | xxd -p | tr -d '\\n'");
    unlink(name);
    size_t units = 0;
    while (ours[units])
        ++units;
    EXPECT_EQ(hex(reinterpret_cast<const uint8_t *>(ours.data()), units * 2), theirs);
    uint16_t out[8];
    // The literal is split before B because a hex escape would swallow it as another digit.
    EXPECT_EQ(yuluutc_UTF8toUCS2("A\xf0\x9f\x98\x80" "B", out), -1);
    // What came before the refused sequence stays in the output, terminated.
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0);
    char back[8];
    const uint16_t euro[] = {0x20ac, 0};
    yuluuct_UCS2toUTF8(euro, back);
    EXPECT_STREQ(back, "\xe2\x82\xac");
}

TEST(Utilities, LocaleIdsAreKnownToPython)
{
    std::string ids;
    const char *settings[] = {"AMERICAN_AMERICA.WE8ISO8859P1", "american_america", "FRENCH", "FRENCH_FRANCE", "_CANADA",
                              "RUSSIAN", "RUSSIAN_RUSSIA", "A_B_GERMANY", ".", "_"};
    // The language alone has a default country, which for FRENCH differs from FRENCH_FRANCE. The
    // last four settings match nothing and give 0.
    const uint32_t expected[] = {0x0409, 0x0409, 0x0C0C, 0x040C, 0x1009, 0x0419, 0, 0, 0, 0};
    for (size_t i = 0; i < std::size(settings); ++i)
        EXPECT_EQ(syullon_NLSLANGtoLocaleA(settings[i]), expected[i]) << settings[i];
    for (uint32_t id = 0; id < 0x5000; ++id) {
        char text[99];
        if (syullol_LocaletoNLSLANGA(id, text, sizeof text))
            ids += std::to_string(id) + ",";
    }
    const std::string missing = run_command("python3 -c \"import locale; print([i for i in [" + ids +
                                            "] if i not in locale.windows_locale])\"");
    EXPECT_EQ(missing, "[]\n");
    char text[17];
    // The name has 16 characters, so 16 bytes lack room for the null and 17 are enough.
    EXPECT_EQ(syullol_LocaletoNLSLANGA(0x0409, text, 16), 0);
    EXPECT_EQ(syullol_LocaletoNLSLANGA(0x0409, text, 17), 16);
    EXPECT_STREQ(text, "AMERICAN_AMERICA");
    wchar_t wide[5];
    // The wide form answers a short buffer with the size it needs, null included, and leaves an
    // empty string.
    EXPECT_EQ(syullol_LocaletoNLSLANGW(0x0409, wide, 5), 17);
    EXPECT_EQ(wide[0], 0);
    char suffix[9];
    EXPECT_EQ(syullox_GetLocaleSuffixA(0x0C0C, suffix, 9), 3);
    EXPECT_STREQ(suffix, "FRC");
    EXPECT_EQ(syullox_GetLocaleSuffixA(0x0C09, suffix, 9), 0);
    // Too small a buffer gives the needed 4, one more than the 3 returned on success.
    EXPECT_EQ(syullox_GetLocaleSuffixA(0x0409, suffix, 3), 4);
}

} // namespace
