// The password verifier against the openssl tool: each pass is DES in chaining mode with a
// zero start value, whose last block is the pass's result and the next pass's key.
#include "ulsmere.h"

#include "language_data_fixture.h"

#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The last 8 bytes that `openssl enc` gives for `data` under `key`, in hexadecimal.
std::string openssl_last_block(const std::string &data, const std::string &key, const TemporaryFolder &folder)
{
    std::string in = folder.file("in");
    std::ofstream(in, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    std::string hex = run_command("openssl enc -des-cbc -nopad -provider legacy -provider default -K " + key +
                                  " -iv 0000000000000000 -in " + in + " | od -An -tx1 -v | tr -d ' \\n'");
    EXPECT_GE(hex.size(), 16u);
    std::string last = hex.substr(hex.size() - 16);
    for (char &c : last)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return last;
}

// The verifier of texts whose 16-bit codes are `work`.
std::string expected_of_codes(std::string work, const TemporaryFolder &folder)
{
    while (work.size() % 8)
        work += '\0';
    if (work.empty())
        return "0000000000000000";
    return openssl_last_block(work, openssl_last_block(work, "7319046285EBDACF", folder), folder);
}

std::string expected(const std::string &first, const std::string &second, const TemporaryFolder &folder)
{
    std::string work;
    for (char c : first + second) {
        work += '\0';
        work += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return expected_of_codes(work, folder);
}

std::string verifier(const std::string &first, const std::string &second)
{
    char out[17] = {};
    EXPECT_EQ(lmxepwe(out, 16, second.data(), second.size(), first.data(), first.size(), nullptr), 16u);
    return std::string(out, 16);
}

TEST(PasswordVerifier, MatchesOpensslAndIgnoresCase)
{
    TemporaryFolder folder("ulsmere-verifier");
    struct {
        std::string first, second;
    } cases[] = {{"SCOTT", "TIGER"}, {"abc", "def"}, {"SYSTEM", "MANAGER"}, {"a", ""},
                 {"", "password_with_digits_0123456789"}, {"x", std::string(59, 'y')}};
    for (const auto &c : cases)
        EXPECT_EQ(verifier(c.first, c.second), expected(c.first, c.second, folder)) << c.first << "/" << c.second;
    EXPECT_EQ(verifier("scott", "tiger"), verifier("SCOTT", "TIGER"));
    EXPECT_EQ(verifier("SCOT", "TTIGER"), verifier("SCOTT", "TIGER")) << "the texts are simply joined";
    EXPECT_EQ(verifier("", ""), "0000000000000000");
}

TEST_F(LanguageData, VerifierFoldsCaseThroughTheTextsSet)
{
    TemporaryFolder folder("ulsmere-verifier-latin");
    const Charset *latin = charset_by_name("WE8ISO8859P1"), *utf8 = charset_by_name("UTF8");
    ASSERT_TRUE(latin && utf8);
    char lower[17] = {}, upper[17] = {}, multibyte[17] = {};
    ASSERT_EQ(lmxepwe(lower, 16, "\xE9t\xE9", 3, "caf\xE9", 4, latin), 16u);
    ASSERT_EQ(lmxepwe(upper, 16, "\xC9T\xC9", 3, "CAF\xC9", 4, latin), 16u);
    EXPECT_EQ(std::string(lower, 16), std::string(upper, 16));
    EXPECT_EQ(std::string(lower, 16), expected_of_codes(std::string("\0C\0A\0F\0\xC9\0\xC9\0T\0\xC9", 14), folder));
    // A UTF8 text is taken in ASCII: the accented letter becomes a question mark.
    ASSERT_EQ(lmxepwe(multibyte, 16, "", 0, "caf\xC3\xA9", 5, utf8), 16u);
    EXPECT_EQ(std::string(multibyte, 16), expected("CAF?", "", folder));
}

TEST(PasswordVerifier, RefusesShortOutputsAndOverlongTexts)
{
    char out[16];
    std::memset(out, 'k', sizeof out);
    EXPECT_EQ(lmxepwe(out, 15, "b", 1, "a", 1, nullptr), 0u);
    EXPECT_EQ(std::string(out, 16), std::string(16, 'k'));
    std::string long_text(31, 'p');
    EXPECT_EQ(lmxepwe(out, 16, long_text.data(), 30, long_text.data(), 31, nullptr), 0u)
        << "61 characters would overrun the work buffer";
    EXPECT_EQ(std::string(out, 16), std::string(16, 'k'));
    EXPECT_EQ(lmxepwe(out, 16, long_text.data(), 30, long_text.data(), 30, nullptr), 16u);
}

}  // namespace
