// UTF-8 text to the Windows ANSI set and back, checked against iconv's CP1252 tables.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "win_ansi_text.h"

namespace {

std::string to_win_ansi(const std::string &text)
{
    std::string out;
    out_append_win_ansi(text.data(), text.size(), &out);
    return out;
}

std::string iconv_text(const char *to, const char *from, const std::string &text)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = text, out(text.size() * 4 + 4, '\0');
    char *src = in.data(), *dst = out.data();
    size_t left = in.size(), room = out.size();
    EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<size_t>(-1)) << text;
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

} // namespace

// Every character of the set comes back from its UTF-8 form as iconv gives it, and goes to
// UTF-8 again unchanged.
TEST(WinAnsiText, EveryCharacterOfTheSetRoundTripsAsIconvConvertsIt)
{
    for (int byte = 1; byte < 256; ++byte) {
        if (!out_win_ansi_code_point(byte))
            continue;
        SCOPED_TRACE(byte);
        const std::string one(1, static_cast<char>(byte));
        const std::string utf8 = iconv_text("UTF-8", "CP1252", one);
        EXPECT_EQ(to_win_ansi(utf8), one);
        std::string back;
        out_append_utf8_of_win_ansi(one, &back);
        EXPECT_EQ(back, utf8);
    }
}

TEST(WinAnsiText, TextOutsideTheSetAndMalformedBytes)
{
    const struct {
        const char *utf8, *expected;
    } cases[] = {
        {"M\xc3\xbcller", "M\xfcller"},
        {"\xc3\x98ster", "\xd8ster"},
        {"\xc3\x87" "a va", "\xc7" "a va"},
        {"\xe2\x82\xac 5", "\x80 5"},
        {"\xe2\x88\x9a 2", "? 2"},              // not in the set
        {"\xf0\x9f\x98\x80!", "?!"},            // beyond the basic plane
        {"\xfc" "ber", "\xfc" "ber"},           // a Latin-1 byte stays as it stands
        {"\xc0\xaf", "\xc0\xaf"},               // an overlong form is no character
        {"\xed\xa0\x80", "\xed\xa0\x80"},       // nor is a surrogate
        {"\xe2\x82", "\xe2\x82"},               // a cut character keeps its bytes
        {"(a)\\", "(a)\\"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(to_win_ansi(k.utf8), k.expected) << k.utf8;
}
