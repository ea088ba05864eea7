// Fonts, text measurement, character conversions and the font alias file, checked against
// fontconfig's fc-match, harfbuzz's hb-shape and iconv.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "toolkit_fixture.h"
#include "win.h"
#include "win_dc.h"

namespace {

// What a reference tool wrote; the tool must be installed and succeed.
std::string run(const std::string &command)
{
    // Starts at -1, so a command that never reports a status cannot pass for one that succeeded.
    int status = -1;
    std::string out = run_command(command, &status);
    EXPECT_EQ(status, 0) << command << ": the tool must be installed (scripts/setup)";
    return out;
}

// Borrows the characters without copying them: s must not be null and must outlive the request
// that holds the string. The length is in bytes, and the cast is there because the field is not
// const.
ui_string text(const char *s) { return ui_string{const_cast<char *>(s), int32_t(std::strlen(s)), 0}; }

// Fixture for the font and text tests. One helper turns a face and size into a realised font, the
// other turns a realised font back into its face name, which the tests compare with fontconfig's
// answer.
class Fonts : public Toolkit {
protected:
    // Sizes are hundredths of a point, so 1000 is ten points. A null face leaves the face out of
    // the mask and so asks for the default one. The substitute value counts when extra_mask has
    // 0x100: with 0 there, a face that is missing gives a null font instead of a replacement.
    ui_font *font_of(const char *face, int32_t size, uint32_t extra_mask = 0, int32_t substitute = 1)
    {
        ui_font_request r{};
        r.mask = 0x4 | extra_mask;
        r.size = size;
        if (face) {
            r.mask |= UIFNR_FACE;
            r.face = text(face);
        }
        if (extra_mask & 0x100)
            r.substitute = substitute;
        return uifnlk(context, &r);
    }

    // Asks the font for the face it was realised with, which may differ from the face requested.
    // The name is copied into a std::string before uifnf is called on the request that holds it.
    std::string face_name(ui_font *font)
    {
        ui_font_request got{};
        got.mask = UIFNR_FACE;
        EXPECT_EQ(uifng(context, font, &got), 0);
        std::string name = uizutStringText(context, &got.face);
        uifnf(context, &got);
        return name;
    }
};

TEST_F(Fonts, DefaultFaceAndSizeRulesAndTheCache)
{
    ui_font *ten = font_of(nullptr, 1000);
    ASSERT_NE(ten, nullptr);
    // the default face realises as fontconfig's answer for it
    std::string expected = run("fc-match -f '%{family[0]}' Arial");
    EXPECT_EQ(face_name(ten), expected);
    ui_font_request got{};
    got.mask = UIFNR_SIZE | UIFNR_WEIGHT | UIFNR_WIDTH | UIFNR_CHARSET;
    // The request named nothing but a size, so the weight, width and character set read here are
    // the toolkit's defaults.
    ASSERT_EQ(uifng(context, ten, &got), 0);
    EXPECT_EQ(got.size, 1000);
    EXPECT_EQ(got.weight, 4);
    EXPECT_EQ(got.width, 5);
    EXPECT_EQ(got.charset, 31);
    // The same request must give the same pointer, which shows that the font came from the cache.
    EXPECT_EQ(font_of(nullptr, 1000), ten);

    // A size of -1 asks for the default size, read back below as 1200, that is twelve points.
    ui_font *any = font_of(nullptr, -1);
    ASSERT_NE(any, nullptr);
    got.mask = UIFNR_SIZE;
    uifng(context, any, &got);
    EXPECT_EQ(got.size, 1200);

    ui_font_metrics m{};
    m.mask = 0x7FFF;
    ASSERT_EQ(uifngm(context, ten, &m), 0);
    // Ten points are 10 * 96 / 72 = 13.33 pixels, which becomes 13.
    EXPECT_EQ(m.height, 13);  // 10 points at 96 pixels an inch
    EXPECT_EQ(m.line_spacing, m.ascent + m.descent + m.external_leading);
    EXPECT_EQ(m.proportional, 1);
    EXPECT_EQ(m.scale, 1);
    EXPECT_GT(m.maximum_width, m.average_width);
    // A null font is answered with an error value: 0xFFFF from uifngc and status 1 from uifng.
    EXPECT_EQ(uifngc(context, nullptr), 0xFFFF);
    EXPECT_EQ(uifng(context, nullptr, &got), 1);
}

TEST_F(Fonts, MissingFacesAndSymbolFaces)
{
    // With 0x100 set and a substitute of 0 the request accepts no other face, so the result is
    // null. The next call leaves the bit out and gets a replacement.
    EXPECT_EQ(font_of("No Such Face At All", 1000, 0x100, 0), nullptr);
    ui_font *substituted = font_of("No Such Face At All", 1000);
    ASSERT_NE(substituted, nullptr);
    EXPECT_EQ(font_of("no such face at all", 1000), substituted);  // faces match in any case
    ui_font *serif = font_of("Times New Roman", 1200);
    ASSERT_NE(serif, nullptr);
    EXPECT_EQ(face_name(serif), run("fc-match -f '%{family[0]}' 'Times New Roman'"));
}

TEST_F(Fonts, WidthsAreFreeTypeAdvanceSumsAsHarfbuzzShapesThem)
{
    // The samples include pairs such as "WA", "AV" and "Ta" that kerning would draw closer
    // together. The reference is shaped with kerning off, so agreement here means that the toolkit
    // adds plain advances.
    const char *samples[] = {"Hello, World", "The quick brown fox jumps over the lazy dog",
                             "WAVE Ta To 1234567890", "iiiiiiiiiiiiiiiiiiii", "%&@#"};
    for (int32_t size : {800, 1000, 1200, 2400}) {
        for (const char *face : {"Arial", "Times New Roman", "Courier New"}) {
            ui_font *font = font_of(face, size);
            ASSERT_NE(font, nullptr);
            // The pixel size is a whole number, 13 for ten points, so HarfBuzz has to be given
            // this value and not the size in points.
            int32_t pixels = uifnzPixelSize(font);
            for (const char *sample : samples) {
                // Asking for pixels * 64 as the font size makes HarfBuzz report advances in 64ths
                // of a pixel. At 13 pixels the size passed is 832, and advances of 640 and 320 add
                // up to 960 / 64 = 15 pixels.
                std::string json = run(std::string("hb-shape --features=-kern --no-glyph-names "
                                                   "--output-format=json --font-size=") +
                                       std::to_string(pixels * 64) + " '" + uifnzFontFile(font) +
                                       "' '" + sample + "'");
                long sum = 0;
                // Finds every "ax" key in the JSON by plain text search. The key with its quotes
                // and colon is five characters, so at + 5 is where the number starts.
                for (size_t at = json.find("\"ax\":"); at != std::string::npos;
                     at = json.find("\"ax\":", at + 1))
                    sum += std::strtol(json.c_str() + at + 5, nullptr, 10);
                double expected = sum / 64.0;
                int32_t width = uitxma(context, sample, -1, font, 0, 1);
                // One pixel of tolerance allows for rounding, as the toolkit answers in whole
                // pixels and the reference is a fraction.
                EXPECT_NEAR(width, expected, 1.0) << face << " " << size << " '" << sample << "'";
            }
        }
    }
}

// An ASCII application's text beyond ASCII is the databases' UTF-8, measured as the characters
// it spells wherever in the text its first byte above 127 stands (in a whole eight bytes or in
// the few after them), and as HarfBuzz shapes those characters.
TEST_F(Fonts, AnAsciiApplicationsUtf8IsMeasuredAsItsCharactersWhereverItStands)
{
    ui_font *font = font_of("Arial", 1200);
    ASSERT_NE(font, nullptr);
    const int32_t pixels = uifnzPixelSize(font);
    // Counted in bytes, the first one above 127 stands at 3 in a text shorter than eight, at 0, at
    // 14 inside the second whole eight, at 16 just after two whole eights, and at 8 just after
    // one. The last sample has none.
    const char *samples[] = {"caf\xC3\xA9", "\xC3\xA9t\xC3\xA9 plus", "Total du mois \xC3\xA9", "sixteen letters \xE2\x82\xAC",
                             "eight ch\xC3\xA0", "plain ASCII"};
    for (const char *sample : samples) {
        std::string json = run(std::string("hb-shape --features=-kern --no-glyph-names --output-format=json --font-size=") +
                               std::to_string(pixels * 64) + " '" + uifnzFontFile(font) + "' '" + sample + "'");
        long sum = 0;
        for (size_t at = json.find("\"ax\":"); at != std::string::npos; at = json.find("\"ax\":", at + 1))
            sum += std::strtol(json.c_str() + at + 5, nullptr, 10);
        EXPECT_NEAR(uitxma(context, sample, -1, font, 0, 1), sum / 64.0, 1.0) << sample;
    }
}

TEST_F(Fonts, MeasuringRunsExtentsAndCarets)
{
    // The two fonts differ in face and size, so a run measured with its neighbour's font would
    // give a wrong sum.
    ui_font *a = font_of("Arial", 1000), *b = font_of("Times New Roman", 1800);
    const char *texts[] = {"abc", "defg"};
    // A length of -1 means up to the terminating NUL, and both ways of giving a length are mixed
    // in one call.
    int32_t lengths[] = {-1, 4};
    ui_font *fonts[] = {a, b};
    EXPECT_EQ(uitxmc(context, texts, lengths, fonts, 2, 0, 1),
              uitxma(context, "abc", 3, a, 0, 1) + uitxma(context, "defg", 4, b, 0, 1));
    ui_font *missing[] = {a, nullptr};
    EXPECT_EQ(uitxmc(context, texts, lengths, missing, 2, 0, 1), 0);
    ui_extent e{};
    // The argument before the extent sets its width: 50 replaces the measured width here and 5000
    // does so below, while -1 keeps the measured one. The y is negative because the box reaches up
    // from the baseline.
    ASSERT_EQ(uitxme(context, "abc", 3, a, 0, 1, 50, &e), 0);
    EXPECT_EQ(e.width, 50);
    EXPECT_LT(e.y, 0);
    ASSERT_EQ(uitxmf(context, texts, lengths, fonts, 2, 0, 1, 5000, &e), 0);
    EXPECT_EQ(e.width, 5000);
    ASSERT_EQ(uitxmf(context, texts, lengths, fonts, 2, 0, 1, -1, &e), 0);
    EXPECT_EQ(e.width, uitxmc(context, texts, lengths, fonts, 2, 0, 1));
    // One entry for each of the 3 + 4 characters, giving where that character ends. Entry 2 is
    // therefore the end of "abc" and entry 6 the end of the line, compared within a pixel to allow
    // for rounding.
    int16_t offsets[7];
    ASSERT_EQ(uitxmd(context, texts, lengths, fonts, 2, 0, 1, offsets), 0);
    EXPECT_EQ(offsets[2], uitxma(context, "abc", 3, a, 0, 1));
    EXPECT_NEAR(offsets[6], uitxmc(context, texts, lengths, fonts, 2, 0, 1), 1);
    int32_t start, end;
    // uitxsc takes the character before a place. At 0 there is none, so the start is -1; at 3 it
    // is "c", which ends with the text, and that end is given as -1.
    EXPECT_EQ(uitxsc(context, "abc", 3, a, 1, 0, &start, &end), 0);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(uitxsc(context, "abc", 3, a, 1, 3, &start, &end), 0);
    EXPECT_EQ(end, -1);
    // uitxse takes the character after a place. At 3 nothing follows, which is status 17; at 1 it
    // is "b", ending at 2.
    EXPECT_EQ(uitxse(context, "abc", 3, a, 1, 3, &start, &end), 17);
    EXPECT_EQ(uitxse(context, "abc", 3, a, 1, 1, &start, &end), 0);
    EXPECT_EQ(end, 2);
    // The number of bytes needed to hold the code's value, tried on both sides of each step: 255
    // fits one byte, 256 to 65535 take two, and 65536 takes three.
    EXPECT_EQ(uitxcz(255, 0), 1);
    EXPECT_EQ(uitxcz(256, 0), 2);
    EXPECT_EQ(uitxcz(65535, 0), 2);
    EXPECT_EQ(uitxcz(65536, 0), 3);
    EXPECT_EQ(uitxcc(context, "h\xC3\xA9llo", -1, 871), 5);  // characters, not bytes
    EXPECT_EQ(uitxcc(context, "hello", 3, 0), 3);
    const char *accented = "h\xC3\xA9l";
    // The text has three characters in four bytes, starting at 0, 1 and 3. The array has room for
    // five, and the spare entries point at the text's end, offset 4.
    const char *at[5] = {};
    ASSERT_EQ(uitxch(context, accented, 871, 5, at), 0);
    EXPECT_EQ(at[1] - accented, 1);
    EXPECT_EQ(at[2] - accented, 3) << "the second character takes two bytes";
    EXPECT_EQ(at[4] - accented, 4) << "past the last character, the text's end";
    EXPECT_EQ(uitxch(context, accented, 871, 5, nullptr), 1);
    // The relation holds from 1 to 871 and not the other way round, so the order of the arguments
    // matters.
    EXPECT_EQ(uicsiss(1, 871), 1);
    EXPECT_EQ(uicsiss(871, 1), 0);
}

TEST_F(Fonts, CaretMapsPlacesAndSelectionStepsOverRuns)
{
    ui_font *a = font_of("Arial", 1000), *b = font_of("Times New Roman", 1800);
    // offsets start at 0 and follow the measured widths; the maps hold byte offsets
    int16_t offsets[4];
    // Three characters have four places between and around them. map_a names the character before
    // each place and map_b the one after it, with 0xFFFF where there is none: before place 0 and
    // after place 3.
    uint16_t map_a[4], map_b[4];
    ASSERT_EQ(uitxsa(context, "abc", -1, a, 0, 1, 0, offsets, map_a, map_b), 0);
    // uitxmb gives one end position for each character and no leading 0, so its entry 2 goes with
    // entry 3 of the offsets above.
    int16_t measured[3];
    ASSERT_EQ(uitxmb(context, "abc", 3, a, 0, 1, measured), 0);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[3], measured[2]);
    EXPECT_EQ(map_a[0], 0xFFFF);
    EXPECT_EQ(map_a[3], 2);
    EXPECT_EQ(map_b[0], 0);
    EXPECT_EQ(map_b[3], 0xFFFF);

    const char *texts[] = {"ab", "cde"};
    int32_t lengths[] = {2, -1};
    ui_font *fonts[] = {a, b};
    // Two and three characters make five, and so six places over the whole line.
    int16_t run_offsets[6];
    uint16_t run_a[6], run_b[6];
    ASSERT_EQ(uitxsb(context, texts, lengths, fonts, 2, 0, 1, 0, run_offsets, run_a, run_b), 0);
    EXPECT_EQ(run_offsets[5], uitxmc(context, texts, lengths, fonts, 2, 0, 1));
    EXPECT_EQ(run_a[3], 2);  // byte positions run on into the second run
    EXPECT_EQ(run_b[4], 4);
    EXPECT_EQ(run_b[5], 0xFFFF);
    // A missing font is status 1 here, whereas uitxmc answers the same fault with a width of 0.
    ui_font *missing[] = {a, nullptr};
    EXPECT_EQ(uitxsb(context, texts, lengths, missing, 2, 0, 1, 0, run_offsets, run_a, run_b), 1);

    uint16_t visual[5], logical[5];
    uint8_t levels[5];
    // In text that reads left to right throughout, the order on the screen is the logical order,
    // so both maps are the identity and every level is 1. The offsets are not wanted, and null
    // leaves them out.
    ASSERT_EQ(uitxcpc(context, texts, lengths, fonts, 2, 0, 1, 0, nullptr, visual, logical, levels), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(visual[i], i);
        EXPECT_EQ(logical[i], i);
        EXPECT_EQ(levels[i], 1);
    }
    // Here the offsets are wanted and the two maps are left out, so each output can be null
    // independently.
    ASSERT_EQ(uitxcp(context, "xy", 2, a, 0, 1, 0, offsets, nullptr, nullptr, levels), 0);
    EXPECT_EQ(offsets[2], uitxma(context, "xy", 2, a, 0, 1));

    // the selection steps count characters of all runs
    int32_t start, end;
    // With five characters in all, the step forward from 4 ends at 5, and from 5 there is nothing
    // left, status 17. The step back from 5 succeeds and gives its end as -1. For that direction 6
    // is the first place out of range.
    EXPECT_EQ(uitxsm(context, texts, lengths, fonts, 2, 1, 4, &start, &end), 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(uitxsm(context, texts, lengths, fonts, 2, 1, 5, &start, &end), 17);
    EXPECT_EQ(uitxsd(context, texts, lengths, fonts, 2, 1, 0, &start, &end), 0);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(uitxsd(context, texts, lengths, fonts, 2, 1, 5, &start, &end), 0);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(uitxsd(context, texts, lengths, fonts, 2, 1, 6, &start, &end), 17);
}

TEST_F(Fonts, SelectedTextRequestNeedsAnActiveWindowWithAnOwner)
{
    // The dashes are a sentinel: if the refused request or the answer that follows it wrote to the
    // buffer, the comparison below would show it.
    char buffer[8] = "-------";
    int32_t value = 0, length = 0;
    // Status 1, because no window of the application is active and so nobody can be asked for the
    // selection.
    EXPECT_EQ(uitxsrq(context, buffer, &value, 4, &length), 1);
    // an answer without a request writes nowhere
    EXPECT_EQ(uitxsrp(context, "selected", 871, 8), 0);
    EXPECT_STREQ(buffer, "-------");
    EXPECT_EQ(length, 0);
}

TEST_F(Fonts, WideConversionsMatchIconv)
{
    uint16_t euro = 0x20AC;
    char out[8];
    int32_t left = -1;
    EXPECT_EQ(uitxzWideToUtf8(&euro, 1, out, 8, &left), 3);
    EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
    // The euro sign needs three bytes and there is room for two. Nothing is written, and left
    // counts the one unit that was not converted.
    EXPECT_EQ(uitxzWideToUtf8(&euro, 1, out, 2, &left), 0);
    EXPECT_EQ(left, 1);

    // The literal is split after \x9F because a hexadecimal escape takes in every hex digit that
    // follows, and the "e" of the word would become part of it.
    const std::string sample = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5, \xCE\xB1\xCE\xB2\xCE\xB3, "
                               "\xE6\x97\xA5\xE6\x9C\xAC, plain ASCII ~, beyond sixteen bits \xF0\x9F\x98\x80 "
                               "\xF0\x9D\x84\x9E.";
    TemporaryFolder folder{"kolvane-wide"};
    std::string name = folder.file("sample.txt");
    std::ofstream(name, std::ios::binary) << sample;
    // Naming the byte order in UTF-16LE keeps iconv from writing a byte order mark, so its output
    // holds the text's units and nothing else.
    std::string utf16 = run("iconv -f UTF-8 -t UTF-16LE '" + name + "'");
    // One unit for each UTF-8 byte is enough room: a character takes no more units than bytes, and
    // the longest, of four bytes, takes two.
    std::vector<uint16_t> wide(sample.size());
    int32_t n = uitxzUtf8ToWide(sample.data(), int32_t(sample.size()), wide.data(), int32_t(wide.size()), &left);
    EXPECT_EQ(left, 0);
    ASSERT_EQ(size_t(n) * 2, utf16.size());
    // iconv's output is low byte first, so each unit is put together from its two bytes before the
    // comparison, which works whatever the byte order of the machine.
    for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(wide[size_t(i)], uint16_t(uint8_t(utf16[2 * size_t(i)]) | uint8_t(utf16[2 * size_t(i) + 1]) << 8));
    std::vector<char> back(sample.size() + 4);
    int32_t bytes = uitxzWideToUtf8(wide.data(), n, back.data(), int32_t(back.size()), &left);
    EXPECT_EQ(std::string(back.data(), size_t(bytes)), sample);

    // A pair of units is never split: with room for one, the character stays unconverted.
    uint16_t one[1] = {0};
    EXPECT_EQ(uitxzUtf8ToWide("\xF0\x9F\x98\x80", 4, one, 1, &left), 0);
    EXPECT_EQ(left, 4);
    // The pair is U+1F600: 0x10000 + (0x3D << 10) + 0x200. It takes four bytes in UTF-8, so with
    // room for three nothing is written and both units are left.
    const uint16_t pair[2] = {0xD83D, 0xDE00};
    EXPECT_EQ(uitxzWideToUtf8(pair, 2, out, 3, &left), 0);
    EXPECT_EQ(left, 2);
}

TEST_F(Fonts, QueryListsWeightsStylesAndStopsAtTheMaximum)
{
    ui_font_request q{};
    q.mask = UIFNR_FACE;
    // The query uses the family that fontconfig gives for Arial, so that it names an installed
    // family even where Arial itself is replaced by another.
    const std::string family = run("fc-match -f '%{family[0]}' Arial");
    q.face = text(family.c_str());
    ui_font_list list{};
    int32_t truncated = -1;
    // No flags ask for nothing to be listed: the call succeeds with an empty list.
    ASSERT_EQ(uifnq(context, &q, 0, 10, &list, &truncated), 0);
    EXPECT_EQ(list.count, 0);
    // The flags choose what is listed. They match the request's mask bits: 0x10 goes with weight
    // here, and 0x8 with style in the last query.
    ASSERT_EQ(uifnq(context, &q, 0x2 | 0x10, 100, &list, &truncated), 0);
    // the family's regular and bold forms, and the regular once more as synthesised bold
    std::vector<int32_t> weights;
    for (int32_t i = 0; i < list.count; ++i)
        weights.push_back(list.fonts[i]->weight);
    EXPECT_NE(std::find(weights.begin(), weights.end(), 4), weights.end());
    EXPECT_NE(std::find(weights.begin(), weights.end(), 7), weights.end());
    EXPECT_EQ(truncated, 0);
    uifnlfr(context, &list);
    // The same query with room for one font. It stops there and sets truncated, which was 0 when
    // the whole list fitted.
    ASSERT_EQ(uifnq(context, &q, 0x2 | 0x10, 1, &list, &truncated), 0);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(truncated, 1);
    uifnlfr(context, &list);
    // styles: italic asked, without synthesis only the italic forms qualify
    q.mask = UIFNR_FACE | UIFNR_STYLE | UIFNR_SYNTHESIZE;
    q.style = 1;
    q.synthesize = 0;
    ASSERT_EQ(uifnq(context, &q, 0x2 | 0x8, 100, &list, &truncated), 0);
    // An empty list would let the loop below pass without checking a single font.
    ASSERT_GT(list.count, 0);
    for (int32_t i = 0; i < list.count; ++i)
        EXPECT_EQ(list.fonts[i]->style, 1);
    uifnlfr(context, &list);
}

// Writes an alias file, has the module parse it and reads back what the user would see and what a
// lookup gives. A test calls parse first; boxes and lookup then describe that latest text, since
// each parse starts from a new module.
class FontAlias : public Fonts {
protected:
    TemporaryFolder folder{"kolvane-alias"};
    std::string path = folder.file("uifont.ali");

    void SetUp() override
    {
        Fonts::SetUp();
        win_message_box_clear();
    }

    // A fresh module showing its errors, parsing the given text.
    int parse(const std::string &content)
    {
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before the parser opens it.
        std::ofstream(path, std::ios::binary) << content;
        // Without this the tables of an earlier parse would still be there, and a lookup could
        // answer from them.
        reset();
        char delimiter = 0;
        EXPECT_EQ(uifnmzs_Startup(context, 0x10, nullptr, nullptr, &delimiter), 0);
        EXPECT_EQ(delimiter, ':');
        // Cleared once more after the start, so that boxes() holds what the parse itself reported.
        win_message_box_clear();
        return uifnmyp_ParseAliasFile(context, path.c_str());
    }
    // Ends every use of the module, so that the next start makes a new one.
    void reset()
    {
        // Each start adds a use, and the module goes with the last one. Sixteen calls are more
        // than the starts a test makes; the loop relies on the calls after the last use doing
        // nothing.
        for (int i = 0; i < 16; ++i)
            uifnmzh_Shutdown(context);
    }
    // Gives the texts in the order they were shown and checks the title of each box on the way.
    std::vector<std::string> boxes()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < win_message_box_count(); ++i) {
            const char *title = nullptr;
            out.push_back(win_message_box_text(i, &title));
            EXPECT_STREQ(title, "Font Alias Error");
        }
        return out;
    }
    // The replacement of a request, or "none".
    std::string lookup(const char *face, int32_t size = -2)
    {
        // The result reads "face.size", followed by .s, .w and .c for style, weight and character
        // set where the replacement has them. The default size of -2 means that no size is
        // requested, because -1 is itself a size that can be asked for.
        ui_font_request r{}, out{};
        if (face) {
            r.mask |= UIFNR_FACE;
            r.face = text(face);
        }
        if (size != -2) {
            r.mask |= UIFNR_SIZE;
            r.size = size;
        }
        // A nonzero status means that no alias applied, and out is then not read.
        if (uifnmzLookup(context, &r, nullptr, &out) != 0)
            return "none";
        std::string result = (out.mask & 0x2) ? uizutStringText(context, &out.face) : "";
        result += "." + ((out.mask & 0x4) ? std::to_string(out.size) : std::string());
        if (out.mask & 0x8) result += ".s" + std::to_string(out.style);
        if (out.mask & 0x10) result += ".w" + std::to_string(out.weight);
        if (out.mask & 0x400) result += ".c" + std::to_string(out.charset);
        // The face is freed after its text has been copied into the result.
        uizutStringFreeInternal(context, &out.face);
        return result;
    }
};

TEST_F(FontAlias, TablesWildcardsKeywordsAndComments)
{
    // The fields of an entry are face, size, style, weight, width and character set, separated by
    // dots. The Courier line thus gives size 12 as 1200, italic 1 plus underline 4 as style 5,
    // bold as 7, no width, and the character set as 31. Keywords are read in either case, and a
    // backslash at the end of a line joins the next line to it.
    ASSERT_EQ(parse("# a comment\n"
                    "; another\n"
                    "/* a block\n   over lines */\n"
                    "[Display]\n"
                    "Helv = 'MS Sans Serif'\n"
                    "Courier . 10 = \"Courier New\" . 12 . ITALIC+Underline . Bold . . WE8ISO8859P1\n"
                    "Long \\\n = Wide . . . . expand\n"
                    "[Global]\n"
                    "* . 10 = . 12   # every ten-point request\n"
                    "[Printer:DRV]\n"
                    "Helv = Arial\n"),
              0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(lookup("HELV"), "MS Sans Serif.");
    // An alias without a size matches a request of whatever size, and the size requested is kept.
    EXPECT_EQ(lookup("helv", 900), "MS Sans Serif.900");
    EXPECT_EQ(lookup("Courier", 1000), "Courier New.1200.s5.w7.c31");
    // Display has no entry for this face, so the search goes on to Global, where the star matches
    // the face and 10 matches the size of 1000. The replacement names a size alone, so the face
    // stays "Other".
    EXPECT_EQ(lookup("Other", 1000), "Other.1200");  // Global ends the Display chain
    EXPECT_EQ(lookup("Other", 1100), "none");
    // The entry also sets a width, which lookup leaves out of its string.
    EXPECT_EQ(lookup("Long"), "Wide.");
}

// A NUL or 0xFF byte ends the text as the end of the file does; what follows is never read.
TEST_F(FontAlias, ANulOrFFByteEndsTheText)
{
    for (char end : {'\0', '\xFF'}) {
        // The table header after the end byte lacks its bracket. If the parser read on, the parse
        // would fail and show boxes.
        ASSERT_EQ(parse(std::string("[Display]\nHelv = Arial\n") + end + "[Display\n"), 0);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(lookup("Helv"), "Arial.");
    }
}

TEST_F(FontAlias, DevicesWithoutATableGetNoAlias)
{
    // Global is reached by way of a device's own table. With no Display table even an entry for
    // every face is not used.
    ASSERT_EQ(parse("[Global]\n* = Arial\n"), 0);
    EXPECT_EQ(lookup("Anything"), "none");
    ASSERT_EQ(parse(""), 0);
    EXPECT_EQ(lookup("Anything"), "none");
}

TEST_F(FontAlias, EachErrorIsShownWithItsLineAndTheFileIsNotUsed)
{
    const struct {
        const char *content;
        int line;
        // The number rows sit at the limits of 32 bits. A size is multiplied by 100, so 21474837
        // would become 2147483700, just over 2147483647. The style 2147483648 is one past that
        // limit, and the longer numbers are far beyond it.
        const char *message;
    } cases[] = {
        {"[Display]\nHelv = 'MS Sans\n", 2, "Newline found in string constant"},
        {"[Display]\nHelv = 'MS Sans", 2, "EOF found in string constant"},
        {"[]\n", 1, "String or Identifier expected"},
        {"[Display]\nHelv = 'MS \\\nSans'\n[]\n", 4, "String or Identifier expected"},
        {"[Display\n", 1, "']' expected"},
        {"[Display] x\n", 1, "End of line expected"},
        {"[Display]\nHelv . . bold+italic = Arial\n", 2, "Invalid identifier"},
        {"[Display]\n= Arial\n", 2, "Tag or Alias expected"},
        {"[Display]\n[Other]\n[display]\n", 3, "Table 'display' redefined at line 3"},
        {"Helv = Arial\n", 1, "Alias not part of table definition"},
        {"[Display]\n/* open\n", 2, "Comment not terminated"},
        {"[Display]\nHelv . italic+ = Arial\n", 2, "Invalid font specification"},
        {"[Display]\n. . = Arial\n", 2, "Invalid font specification"},
        {"[Display]\nHelv . 21474837 = Arial\n", 2, "Invalid font specification"},
        {"[Display]\nHelv . 33333333333333333333 = Arial\n", 2, "Invalid font specification"},
        {"[Display]\nHelv . . 2147483648 = Arial\n", 2, "Invalid font specification"},
        {"[Display]\nHelv . . . 99999999999 = Arial\n", 2, "Invalid font specification"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(parse(c.content), 1) << c.content;
        auto shown = boxes();
        // An error shows three boxes: the line of the file, a line with a caret under the error,
        // and the message.
        ASSERT_EQ(shown.size(), 3u) << c.content;
        EXPECT_EQ(shown[2], "Error at line " + std::to_string(c.line) + ": " + c.message + " \n\n")
            << c.content;
        EXPECT_EQ(shown[1].back(), '\n');
        EXPECT_EQ(shown[1][shown[1].size() - 2], '^');
        // Even where a good table precedes the error, nothing from the file is used.
        EXPECT_EQ(lookup("Helv"), "none") << c.content;
    }
    // the caret stands under the error
    parse("[Display]\n\tHelv = 'open\n");
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 3u);
    // The caret line keeps the tab of the source line and then has seven spaces for "Helv = ",
    // which puts the caret under the opening quote whatever the width of a tab.
    EXPECT_EQ(shown[0], "\tHelv = 'open\n");
    EXPECT_EQ(shown[1], "\t       ^\n");
    // one error a line, every line reported
    parse("[Display]\n= a = b\n= c\n");
    // Two bad lines at three boxes each.
    EXPECT_EQ(boxes().size(), 6u);
}

// Without the toolkit's message file (a language it has none for) the texts come from the
// library's own table, and the error line still reads whole.
TEST_F(FontAlias, AnErrorReadsWholeWithoutTheMessageFile)
{
    gui::uizlmzCloseMessages(gui::application(context));
    EXPECT_EQ(parse("[]\n"), 1);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2], "Error at line 1: String or Identifier expected \n\n");
}

TEST_F(FontAlias, MissingFileIsReportedAndAliasedLookupRealisesFcMatchFace)
{
    std::remove(path.c_str());
    reset();
    ASSERT_EQ(uifnmzs_Startup(context, 0x10, nullptr, nullptr, nullptr), 0);
    win_message_box_clear();
    EXPECT_EQ(uifnmyp_ParseAliasFile(context, "/nonexistent/dir/uifont.ali"), 1);
    auto shown = boxes();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("Unable to open font alias file '/nonexistent/dir/uifont.ali'"), std::string::npos);

    ASSERT_EQ(parse("[Display]\nHelv = 'Times New Roman' . 14\n'Liberation Sans' = 'Times New Roman'\n"), 0);
    ui_font_request r{};
    r.mask = UIFNR_FACE | UIFNR_SIZE;
    r.face = text("Helv");
    r.size = 1000;
    int32_t aliased = 0;
    // The alias gives both the face and the size, so the 1000 requested is replaced by 14 points,
    // read back as 1400.
    ui_font *font = uifnmlk(context, &r, &aliased);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(aliased, 1);
    EXPECT_EQ(face_name(font), run("fc-match -f '%{family[0]}' 'Times New Roman'"));
    ui_font_request got{};
    got.mask = UIFNR_SIZE;
    uifng(context, font, &got);
    EXPECT_EQ(got.size, 1400);

    // a font made without the file, realised for another surface through it: the alias
    // applies to the face the font has
    ui_font_request sans = r;
    // A copy of the request with another face; the size and the mask stay as they were.
    sans.face = text("Liberation Sans");
    // uifnlk does not look into the alias file as uifnmlk does, so this font keeps the face that
    // the file would replace. The face check below makes sure that it is really installed.
    ui_font *plain = uifnlk(context, &sans);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(face_name(plain), "Liberation Sans");
    ui_pixmap_request pm{0x1, 10, 10, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    ui_font *moved = uifnmre(context, plain, pixmap, &aliased);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(aliased, 1);
    EXPECT_EQ(face_name(moved), face_name(font));
    EXPECT_EQ(uifnmre(context, moved, pixmap, &aliased), moved) << "already the surface's";
    EXPECT_EQ(aliased, 0);
    // No font to move gives no font back.
    EXPECT_EQ(uifnmre(context, nullptr, pixmap, &aliased), nullptr);
    uipmd(context, pixmap);
}

TEST_F(Fonts, TextIsDrawnAlongItsBaselineAndTurnedByTheTextAngle)
{
    ui_pixmap_request pm{0x1, 120, 120, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    // The drawing calls take no surface: they go to the one named here until uisfde. That call has
    // to come before the pixmap is destroyed.
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    ui_font *font = font_of("Arial", 1200);
    ASSERT_NE(font, nullptr);
    uigrsn(context, font);
    uiotxs(context, "HHHH", -1, 10, 30);
    int32_t width = uitxma(context, "HHHH", -1, font, 0, 1);
    win_dc *dc = uipmzDeviceContext(pixmap);
    int inked_above = 0, inked_below = 0, inked_outside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            bool ink = win_dc_get_pixel(dc, x, y) != 0xFFFFFF;
            if (!ink)
                continue;
            // The text should fill a box that starts at 10, stands on the baseline at 30 and is 16
            // pixels high, since twelve points are 12 * 96 / 72 = 16. Ink in any other place is
            // counted apart and must be none.
            if (x >= 10 && x <= 10 + width && y < 30 && y >= 30 - 16)
                ++inked_above;
            else if (y >= 30 && y < 60)
                ++inked_below;
            else
                ++inked_outside;
        }
    EXPECT_GT(inked_above, 40);  // capital H stands on the baseline
    EXPECT_EQ(inked_below, 0);
    EXPECT_EQ(inked_outside, 0);

    // a quarter turn clockwise runs the text downwards from its start
    ui_rect all{0, 0, 119, 119};
    // Clears the pixmap by filling it with the background colour as the foreground, then goes back
    // to black. The rectangle's 119 by 119 covers all 120 pixels each way.
    uigrsf(context, uigrgb(context));
    uiofrt(context, &all);
    uigrsf(context, 0);
    // Angles are in 64ths of a degree: 90 * 64 = 5760.
    uigrsl(context, 5760);
    uiotxs(context, "HHHH", -1, 60, 10);
    int rows_low = 0, columns_right = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (win_dc_get_pixel(dc, x, y) != 0xFFFFFF) {
                // Turned text runs down from y = 10, so ink more than half the text's width below
                // that cannot come from an upright line.
                rows_low += y > 10 + width / 2;
                columns_right += x > 60;
            }
    EXPECT_GT(rows_low, 20);
    EXPECT_GT(columns_right, 20);  // the tops of the letters face right
    ASSERT_EQ(uisfde(context), 0);
    uipmd(context, pixmap);
}

// The rightmost column holding ink other than the background, or -1.
int rightmost_ink(win_dc *dc, int width, int height, uint32_t background)
{
    int right = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (win_dc_get_pixel(dc, x, y) != background)
                right = std::max(right, x);
    return right;
}

TEST_F(Fonts, JustificationWidensAndNarrowsOnlyTheBreakCharacters)
{
    ui_pixmap_request pm{0x1, 400, 60, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    win_dc *dc = uipmzDeviceContext(pixmap);
    ui_font *a = font_of("Arial", 1200), *b = font_of("Times New Roman", 1200);
    // The second run begins with a space, so the line has one break character in each run and both
    // fonts take part in the justification.
    const char *texts[] = {"Il Il", " Il"};
    int32_t lengths[] = {-1, -1};
    ui_font *fonts[] = {a, b};
    ui_rect all{0, 0, 399, 59};
    // Wipes the pixmap between lines; otherwise the ink of a longer line before would be taken for
    // the right end of this one.
    auto clear = [&] {
        uigrsf(context, uigrgb(context));
        uiofrt(context, &all);
        uigrsf(context, 0);
    };
    // Draws the line justified to the given total width and returns the column where its ink ends.
    // A width of -1 draws it without justification, which gives the end the others are compared
    // with.
    auto right_after = [&](int16_t width) {
        clear();
        EXPECT_EQ(uiotxc(context, texts, lengths, fonts, 2, 10, 40, width), 0);
        return rightmost_ink(dc, 400, 60, 0xFFFFFF);
    };
    int32_t measured = uitxmc(context, texts, lengths, fonts, 2, 0, 1);
    int plain = right_after(-1);
    ASSERT_GT(plain, 10);
    // two break characters share 30 extra pixels
    EXPECT_NEAR(right_after(int16_t(measured + 30)) - plain, 30, 1);
    // asked for far less, the line gives up no more than its break characters' width
    int32_t breaks = uitxma(context, " ", 1, a, 0, 1) + uitxma(context, " ", 1, b, 0, 1);
    // The request is 100 pixels short, yet the end moves back by no more than the width of the two
    // spaces: the letters themselves are not squeezed.
    EXPECT_NEAR(plain - right_after(int16_t(measured - 100)), breaks, 1);
    // a line without break characters is drawn as measured
    const char *unbroken[] = {"IlIl"};
    clear();
    // There is no space to widen, so the 300 asked for has no effect. The count of 1 makes the
    // call read the first length and font of the arrays above.
    ASSERT_EQ(uiotxc(context, unbroken, lengths, fonts, 1, 10, 40, 300), 0);
    int solid = rightmost_ink(dc, 400, 60, 0xFFFFFF);
    clear();
    ASSERT_EQ(uiotxc(context, unbroken, lengths, fonts, 1, 10, 40, -1), 0);
    EXPECT_EQ(rightmost_ink(dc, 400, 60, 0xFFFFFF), solid);
    ASSERT_EQ(uisfde(context), 0);
    uipmd(context, pixmap);
}

// The justification holds for its own line: drawn straight onto the surface (copy mode, not
// turned), a line without a width after a widened one and after a narrowed one ends where it
// ends when nothing was justified before it.
TEST_F(Fonts, AJustifiedLineLeavesTheNextLineItsOwnSpaces)
{
    ui_pixmap_request pm{0x1, 400, 60, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    win_dc *dc = uipmzDeviceContext(pixmap);
    ui_font *font = font_of("Arial", 1200);
    const char *line = "Il Il Il";
    ui_rect all{0, 0, 399, 59};
    // Clears, draws one run and returns the column of its last ink. The order of the calls below
    // matters, as each plain line is there to show what the justified line before it left behind.
    auto right_after = [&](int16_t width) {
        uigrsf(context, uigrgb(context));
        uiofrt(context, &all);
        uigrsf(context, 0);
        EXPECT_EQ(uiotx(context, line, -1, font, 10, 40, width), 0);
        return rightmost_ink(dc, 400, 60, 0xFFFFFF);
    };
    const int plain = right_after(-1);
    const int32_t measured = uitxma(context, line, -1, font, 0, 1);
    // Forty pixels are added, and the check asks for more than thirty, which leaves room for
    // rounding.
    EXPECT_GT(right_after(int16_t(measured + 40)), plain + 30);
    EXPECT_EQ(right_after(-1), plain) << "after a widened line";
    // Four pixels over two spaces are less than the spaces' own width, so the line can be narrowed
    // by all of them.
    EXPECT_LT(right_after(int16_t(measured - 4)), plain);
    EXPECT_EQ(right_after(-1), plain) << "after a narrowed line";
    ASSERT_EQ(uisfde(context), 0);
    uipmd(context, pixmap);
}

TEST_F(Fonts, DrawingModesCombineTheTextMaskWithTheSurface)
{
    TemporaryFolder folder{"kolvane-text-modes"};
    ui_pixmap_request pm{0x1, 160, 40, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    win_dc *dc = uipmzDeviceContext(pixmap);
    ui_font *font = font_of("Arial", 2000);
    int32_t red = uiwsfc(context, 0xFFFF, 0, 0), black = uiwsfc(context, 0, 0, 0);
    int32_t white = uigrgb(context);
    ASSERT_GE(red, 0);
    ui_rect all{0, 0, 159, 39};
    const char *texts[] = {"HH", "HH"};
    int32_t lengths[] = {-1, -1};
    ui_font *fonts[] = {font, font};
    // Each mode draws black text over red. Mode 64 inverts, so 0xFF0000 becomes 0x00FFFF; mode 16
    // combines red with the black background and gives 0.
    struct mode_case {
        int32_t mode;
        uint32_t under_text;  // 0xRRGGBB that ImageMagick reads where the text is; 0 none
    } cases[] = {
        {8, 0}, {32, 0}, {128, 0},   // without a background these modes draw nothing
        {64, 0x00FFFF},               // the text inverts what lies under it
        {16, 0x000000},               // the background colour (black here) ANDed in
    };
    for (const mode_case &m : cases) {
        SCOPED_TRACE(m.mode);
        // Back to copy mode first: the red fill is subject to the drawing mode as well, and the
        // mode left by the row before would spoil it.
        uigrst(context, 1);
        uigrsf(context, red);
        uiofrt(context, &all);
        uigrsf(context, black);
        uigrsb(context, m.mode == 16 ? black : white);
        // The mode is set after the fill and the colours, just before the text it is meant for.
        uigrst(context, m.mode);
        ASSERT_EQ(uiotxc(context, texts, lengths, fonts, 2, 10, 30, -1), 0);
        std::string png = folder.file("mode" + std::to_string(m.mode) + ".png");
        ASSERT_EQ(win_dc_write_png(dc, png.c_str()), 0);
        auto pixels = read_png(png);
        ASSERT_EQ(pixels.size(), 160u * 40u);
        int text = 0, other = 0;
        for (const auto &[point, colour] : pixels) {
            // Red pixels are untouched surface. What remains was changed by the text and is sorted
            // by whether it has the colour expected of the mode.
            if (colour == 0xFF0000)
                continue;
            ++(colour == m.under_text && m.under_text != 0xFF0000 ? text : other);
        }
        // These modes should change no pixel at all, so both counts must be zero whatever colour a
        // stray pixel has.
        if (m.mode == 8 || m.mode == 32 || m.mode == 128) {
            EXPECT_EQ(text + other, 0);
        } else {
            EXPECT_GT(text, 100);
            EXPECT_EQ(other, 0) << "only text pixels change, and only to the mode's colour";
        }
    }
    // a turned two-run line in copy mode goes through the mask and keeps the background
    uigrst(context, 1);
    uigrsf(context, red);
    uiofrt(context, &all);
    uigrsf(context, black);
    // 1440 / 64 is 22.5 degrees, a slant that no exchange of rows and columns can produce.
    uigrsl(context, 1440);
    ASSERT_EQ(uiotxc(context, texts, lengths, fonts, 2, 10, 5, -1), 0);
    int black_pixels = 0, others = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) {
            uint32_t c = win_dc_get_pixel(dc, x, y);
            black_pixels += c == 0;
            // Red is 0x0000FF here and 0xFF0000 in the PNG above, because win_dc_get_pixel keeps
            // red in the low byte. Any third colour would mean that the mask had painted or
            // blended the background.
            others += c != 0 && c != 0x0000FF;
        }
    EXPECT_GT(black_pixels, 50);
    EXPECT_EQ(others, 0);
    uigrsl(context, 0);
    ASSERT_EQ(uisfde(context), 0);
    uipmd(context, pixmap);
}

TEST_F(Fonts, TwoPagePrintJobWritesPdfAndPostScript)
{
    TemporaryFolder folder{"kolvane-print"};
    for (int format : {1, 2}) {
        std::string path = folder.file(format == 1 ? "job.pdf" : "job.ps");
        ui_printer_attrs job{};
        job.mask = UIPRA_PRINTER | UIPRA_OUTPUT;
        job.printer = text(format == 1 ? "PDF Printer" : "PostScript Printer");
        job.output = text(path.c_str());
        ui_surface *printer = uiprc(context, &job);
        ASSERT_NE(printer, nullptr);
        ASSERT_EQ(uisfdb(context, printer), 0);
        // Each uiprnp starts a page, the first one included, so it comes before any drawing, and
        // the second call makes the job two pages long.
        ASSERT_EQ(uiprnp(context), 0);
        ui_font_request r{};
        // The font is asked for on the printer's surface; without the surface in the mask the
        // request would be for the screen.
        r.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE;
        r.surface = printer;
        r.face = text("Times New Roman");
        r.size = 1400;
        ui_font *font = uifnlk(context, &r);
        ASSERT_NE(font, nullptr);
        uigrsn(context, font);
        uiotxs(context, "First page heading", -1, 72, 100);
        ui_rect box{72, 120, 300, 40};
        uiort(context, &box);
        ASSERT_EQ(uiprnp(context), 0);
        uiotxs(context, "Second page body", -1, 72, 100);
        uigrsl(context, 5760);
        uiotxs(context, "Rotated margin note", -1, 540, 200);
        // Drawing ends first, then the job is finished and the printer released. The tools below
        // open the file after all three, when it is complete.
        ASSERT_EQ(uisfde(context), 0);
        ASSERT_EQ(uiprqj(context, printer), 0);
        uiprd(context, printer);
        if (format == 1) {
            std::string info = run("pdfinfo '" + path + "'");
            size_t at = info.find("Pages:");
            ASSERT_NE(at, std::string::npos) << info;
            // "Pages:" is six characters long, and strtol skips the blanks between it and the
            // number.
            EXPECT_EQ(std::strtol(info.c_str() + at + 6, nullptr, 10), 2) << info;
            std::string words = run("pdftotext '" + path + "' -");
            EXPECT_NE(words.find("First page heading"), std::string::npos) << words;
            EXPECT_NE(words.find("Second page body"), std::string::npos) << words;
            EXPECT_NE(words.find("Rotated margin note"), std::string::npos) << words;
        } else {
            // Ghostscript's bbox device reports on the error stream, hence the redirection. It
            // writes one %%BoundingBox line for each page; the high resolution line beside it has
            // another name and is not counted.
            std::string pages = run("gs -q -dNOPAUSE -dBATCH -dSAFER -r72 -sDEVICE=bbox '" + path + "' 2>&1");
            size_t count = 0;
            for (size_t at = pages.find("%%BoundingBox"); at != std::string::npos;
                 at = pages.find("%%BoundingBox", at + 1))
                ++count;
            EXPECT_EQ(count, 2u) << pages;
        }
    }
}

}  // namespace

TEST_F(Fonts, StockFontsAreTheDefaultFontsOfSurfaces)
{
    // A null surface stands for the screen. A pixmap gets the very same font object, while the
    // printer below gets its own.
    ui_font *system = uisfgs(context, nullptr, 0);
    ASSERT_NE(system, nullptr);
    ui_pixmap_request pm{0x1, 10, 10, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(uisfgs(context, pixmap, 0), system);
    EXPECT_EQ(uisfga(context, pixmap, 871), system);
    EXPECT_EQ(face_name(system), run("fc-match -f '%{family[0]}' Arial"));
    ui_font_request got{};
    got.mask = UIFNR_SIZE;
    ASSERT_EQ(uifng(context, system, &got), 0);
    EXPECT_EQ(got.size, 800);  // the settings' 8-point icon-title font
    ASSERT_NE(uisfgd(context), nullptr);
    EXPECT_NE(uisfgd(context), system) << "single-byte applications get a dialog font of their own";

    ui_string fixed{};
    ASSERT_EQ(uisfmff(context, 0, 0, &fixed), 0);
    // The text is compared before the string is freed. The call after it passes no place for an
    // answer, and that is accepted.
    EXPECT_EQ(std::string(fixed.text), run("fc-match -f '%{family[0]}' 'Courier New'"));
    uizutStringFreeClient(context, &fixed);
    EXPECT_EQ(uisfmff(context, 0, 0, nullptr), 0);

    // a printer gets the system font made for it
    TemporaryFolder folder{"kolvane-stock"};
    const std::string output = folder.file("p.pdf");
    ui_printer_attrs job{};
    job.mask = UIPRA_PRINTER | UIPRA_OUTPUT;
    job.printer = text("PDF Printer");
    job.output = text(output.c_str());
    ui_surface *printer = uiprc(context, &job);
    ASSERT_NE(printer, nullptr);
    ui_font *printed = uisfgs(context, printer, 0);
    ASSERT_NE(printed, nullptr);
    EXPECT_NE(printed, system);
    // Asking for the surface shows that the font belongs to the printer, although its size is the
    // same 800 as on the screen.
    got.mask = UIFNR_SURFACE | UIFNR_SIZE;
    ASSERT_EQ(uifng(context, printed, &got), 0);
    EXPECT_EQ(got.surface, printer);
    EXPECT_EQ(got.size, 800);
    uiprd(context, printer);
    uipmd(context, pixmap);
}

// A text-only printer prints every face in its own; such a font asked for on the screen is
// realised from what was requested, not from the printer's face.
TEST_F(Fonts, APrintersFontOnTheScreenIsRealisedAsRequested)
{
    TemporaryFolder folder{"kolvane-refont"};
    const std::string profile = folder.file("printers.ini");
    {
        // The inner block closes the stream, so the profile is on disk before the printer is
        // created.
        std::ofstream out(profile);
        out << "[devices]\nGeneric / Text Only=PDF,SPOOL:\n";
    }
    ::setenv("WIN_PRINTERS", profile.c_str(), 1);
    const std::string output = folder.file("p.pdf");
    ui_printer_attrs job{};
    job.mask = UIPRA_PRINTER | UIPRA_OUTPUT;
    job.printer = text("Generic / Text Only");
    job.output = text(output.c_str());
    // The printer list is read from the profile during this call. The variable is removed right
    // after it, so that later tests do not see this printer list.
    ui_surface *printer = uiprc(context, &job);
    ::unsetenv("WIN_PRINTERS");
    ASSERT_NE(printer, nullptr);
    ui_font_request r{};
    r.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE;
    r.surface = printer;
    r.face = text("Arial");
    r.size = 1000;
    ui_font *printed = uifnlk(context, &r);
    ASSERT_NE(printed, nullptr);
    // The actual face is the printer's own and no longer the Arial requested. Realising the font
    // again from this name would lose the request.
    EXPECT_STREQ(printed->actual.face.text, "Roman 10cpi");

    ui_font *shown = uifnre(context, printed, nullptr);
    ASSERT_NE(shown, nullptr);
    r.mask = UIFNR_FACE | UIFNR_SIZE;
    // Pointer equality with a fresh request for Arial at 1000 shows that both came to the same
    // cached font.
    EXPECT_EQ(uifnlk(context, &r), shown) << "the screen's Arial of the request";
    EXPECT_STREQ(shown->actual.face.text, "Arial");
    uiprd(context, printer);
}

namespace {

// An application of a Hebrew-speaking user, its text in UTF-8: the toolkit reads right to left.
// A UTF-8 application in wide mode measures its runs through the wide buffer.
TEST(WideMode, RunsAreMeasuredAsTheirWideTextInTheWideBuffer)
{
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ui_application_attrs attrs{};
    attrs.mask = 0x40;
    attrs.charset = 870;
    ASSERT_EQ(uiapst(context, &attrs), 0);
    ui_application *app = gui::application(context);
    // The rest of the test reads the application's wide buffer, so it stops here if the character
    // set did not turn wide mode on.
    ASSERT_TRUE(gui::wide_mode(app));
    ui_font_request r{};
    r.mask = UIFNR_FACE | UIFNR_SIZE;
    r.face = text("DejaVu Sans");
    r.size = 1200;
    ui_font *font = uifnlk(context, &r);
    ASSERT_NE(font, nullptr);

    // two-, three- and four-byte characters, and a text longer than the buffer's first size
    const std::string sample = "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80" + std::string(300, 'a') + "\xF0\x9D\x84\x9E";
    // The sample as code points, 3 + 300 + 1 = 304 of them. The native font measures these
    // directly, which gives a width that does not pass through the wide buffer.
    const std::vector<uint32_t> codes = [&] {
        std::vector<uint32_t> c = {0xFC, 0x20AC, 0x1F600};
        c.insert(c.end(), 300, 'a');
        c.push_back(0x1D11E);
        return c;
    }();
    EXPECT_EQ(uitxma(context, sample.data(), int32_t(sample.size()), font, 0, 1),
              win_font_extent(font->native, codes.data(), codes.size()));
    // The sample as UTF-16: 4 units for the first three characters, 300 letters, a pair and the
    // terminating zero, 307 in all. U+1D11E becomes 0xD834 and 0xDD1E, since 0xD11E split after
    // its low ten bits gives 0x34 and 0x11E.
    const std::vector<uint16_t> utf16 = [] {
        std::vector<uint16_t> u = {0xFC, 0x20AC, 0xD83D, 0xDE00};
        u.insert(u.end(), 300, 'a');
        u.insert(u.end(), {0xD834, 0xDD1E, 0});
        return u;
    }();
    // Checked before the comparison below, which reads this many units from the buffer.
    ASSERT_GE(app->wide_capacity, int32_t(utf16.size()));
    EXPECT_EQ(std::vector<uint16_t>(app->wide_text, app->wide_text + utf16.size()), utf16);

    // A null text converts to nothing, and the buffer is left holding an empty string in place of
    // the sample.
    EXPECT_EQ(uitxzToWide(context, nullptr, -1), 0);
    EXPECT_EQ(app->wide_text[0], 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

// Starts its own context and application, because the user's language has to be in the environment
// before they start. TearDown ends the application before the context and removes the variable, so
// that other tests are not affected.
class RightToLeft : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_font *font = nullptr;
    void SetUp() override
    {
        setenv("WIN_USER_LANGUAGE", "13", 1);
        context = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ui_application_attrs attrs{};
        attrs.mask = 0x8000;
        // The length of -1 lets the string end at its NUL.
        attrs.language = ui_string{const_cast<char *>("AMERICAN_AMERICA.UTF8"), -1, 0};
        ASSERT_EQ(uiapst(context, &attrs), 0);
        ui_font_request r{};
        r.mask = UIFNR_FACE | UIFNR_SIZE;
        r.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        r.size = 1200;
        font = uifnlk(context, &r);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
        unsetenv("WIN_USER_LANGUAGE");
    }
};

}  // namespace

TEST_F(RightToLeft, CaretsAndSelectionsFollowTheReadingOrder)
{
    // "abc " then alef, bet, gimel: the Hebrew word reads right to left at the end of the line
    const char *text = "abc \xD7\x90\xD7\x91\xD7\x92";
    // Seven characters have eight places, although the text is ten bytes long.
    uint16_t map_a[8], map_b[8];
    int16_t offsets[8];
    ASSERT_EQ(uitxsa(context, text, -1, font, 0, 1, 0, offsets, map_a, map_b), 0);
    // The characters from left to right on the screen, by their place in the text. The Hebrew word
    // stands reversed: gimel, number 6, comes first and alef, number 4, last. These are counts of
    // characters, as gimel's bytes start at 8.
    const uint16_t visual_to_logical[] = {0, 1, 2, 3, 6, 5, 4};
    for (int v = 0; v < 7; ++v) {
        EXPECT_EQ(map_b[v], visual_to_logical[v]) << v;
        // map_a holds the character to the left of a place, so its entries are those of map_b
        // moved on by one.
        EXPECT_EQ(map_a[v + 1], visual_to_logical[v]) << v;
    }
    EXPECT_EQ(map_b[7], 0xFFFF);
    int32_t latin = uitxma(context, "abc", 3, font, 0, 1), line = uitxma(context, text, -1, font, 0, 1);
    // The offsets go by places in the text and the maps by places on the screen. Place 5 follows
    // alef, which is read from right to left, so its offset is alef's left edge.
    EXPECT_NEAR(offsets[3], latin, 1) << "'c' ends where the Latin word ends";
    EXPECT_NEAR(offsets[5], line - uitxma(context, "\xD7\x90", -1, font, 0, 1), 1)
        << "alef, at the screen's right end, is read up to its left edge";
    EXPECT_NEAR(offsets[7], uitxma(context, "abc ", 4, font, 0, 1), 1)
        << "gimel, read last, ends right after the space";

    uint16_t visual[7], logical[7];
    uint8_t levels[7];
    // The two maps are inverse: visual[4] says where alef stands, at 6, and logical[4] says what
    // stands at screen place 4, which is gimel. The levels tell the Latin letters (1), the space
    // between the two directions (3) and the Hebrew letters (2) apart.
    ASSERT_EQ(uitxcp(context, text, -1, font, 0, 1, 0, nullptr, visual, logical, levels), 0);
    EXPECT_EQ(visual[4], 6);
    EXPECT_EQ(logical[4], 6);
    EXPECT_EQ(levels[0], 1);
    EXPECT_EQ(levels[3], 3);
    EXPECT_EQ(levels[4], 2);

    int32_t start, end;
    ASSERT_EQ(uitxse(context, text, -1, font, 1, 4, &start, &end), 0);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 4) << "a right-to-left character is selected from its far end";
    ASSERT_EQ(uitxse(context, text, -1, font, 1, 1, &start, &end), 0);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    ASSERT_EQ(uitxsc(context, text, -1, font, 1, 5, &start, &end), 0);
    EXPECT_EQ(start, 5) << "the character left of alef on the screen is bet";
    EXPECT_EQ(end, 4);
    ASSERT_EQ(uitxsc(context, text, -1, font, 1, 2, &start, &end), 0);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    // Place 7 is the end of the text, so 8 is the first one out of range.
    EXPECT_EQ(uitxsc(context, text, -1, font, 1, 8, &start, &end), 17);

    // read right to left, the paragraph puts the Latin word on the right
    ASSERT_EQ(uitxsa(context, text, -1, font, 0, 2, 0, nullptr, nullptr, map_b), 0);
    const uint16_t read_right_to_left[] = {6, 5, 4, 3, 0, 1, 2};
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ(map_b[v], read_right_to_left[v]) << v;
}

TEST_F(RightToLeft, ALineOfRunsIsDrawnInItsReadingOrder)
{
    // Draws the line in one call, keeps its pixels, then draws the pieces one by one from left to
    // right in the order the screen should show, and compares the two pictures pixel by pixel.
    ui_pixmap_request pm{0x1, 200, 40, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    win_dc *dc = uipmzDeviceContext(pixmap);
    uigrsn(context, font);
    // read right to left, "ab" then alef and bet shows bet, alef, then "ab" on the screen
    uigrse(context, 2);
    const char *texts[] = {"ab", "\xD7\x90\xD7\x91"};
    int32_t lengths[] = {-1, -1};
    ui_font *fonts[] = {font, font};
    ASSERT_EQ(uiotxc(context, texts, lengths, fonts, 2, 10, 30, -1), 0);
    std::vector<uint32_t> laid_out;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            laid_out.push_back(win_dc_get_pixel(dc, x, y));
    ui_rect all{0, 0, 199, 39};
    uigrsf(context, uigrgb(context));
    uiofrt(context, &all);
    uigrsf(context, 0);
    int16_t x = 10;
    // Each Hebrew letter is drawn alone, so the reading order has no part in where it goes; x
    // moves on by the measured width of each piece.
    for (const char *piece : {"\xD7\x91", "\xD7\x90", "ab"}) {
        uiotxs(context, piece, -1, x, 30);
        x = int16_t(x + uitxma(context, piece, -1, font, 0, 1));
    }
    int differing = 0, inked = 0;
    // k runs through the saved pixels in the order they were stored, row by row.
    for (int y = 0, k = 0; y < 40; ++y)
        for (int px = 0; px < 200; ++px, ++k) {
            differing += win_dc_get_pixel(dc, px, y) != laid_out[size_t(k)];
            inked += laid_out[size_t(k)] != 0xFFFFFF;
        }
    // Two empty pictures would also be equal, so the first one must hold some ink.
    EXPECT_GT(inked, 30);
    EXPECT_EQ(differing, 0);
    ASSERT_EQ(uisfde(context), 0);
    uipmd(context, pixmap);
}

TEST_F(Fonts, EditControlPositionsCountEachLineEndAsOneCharacter)
{
    // The class has the default procedure: the conversion of positions needs a window with a text,
    // not a working edit control.
    win_register_class("position_test_edit", win_default_proc);
    win_window *edit = win_create("position_test_edit", nullptr, 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(edit, nullptr);
    win_set_text(edit, "ab\r\ncd");
    // The window's text has two characters at the line end where the toolkit counts one. The "c"
    // is therefore 3 for the toolkit and 4 in the window, and every place after the line end moves
    // on by one.
    struct position_case {
        int32_t start, end;
        uint32_t start_offset, end_offset;
    } cases[] = {
        {3, 4, 4, 5},     // "c" and "d" of the toolkit's "ab", line feed, "cd"
        {1, 0, 1, 1},     // no end: the end is the start
        {0, 2, 0, 2},
        {0, 3, 0, 4},     // the line end counts as one character
        {2, 4, 2, 5},
    };
    for (const position_case &c : cases) {
        SCOPED_TRACE(c.start);
        // The start comes back in the low 16 bits and the end in the high 16. The first row, 3 to
        // 4, gives 4 and 5, that is 0x00050004.
        uint32_t got = uitezGetText(context, edit, c.start, c.end);
        EXPECT_EQ(got & 0xFFFF, c.start_offset);
        EXPECT_EQ(got >> 16, c.end_offset);
    }
    // An end of -1 is passed on as 0xFFFF in the high half, beside a start of 0.
    EXPECT_EQ(uitezGetText(context, edit, 0, -1), 0xFFFF0000u);
    win_destroy(edit);
    win_unregister_class("position_test_edit");
}

namespace {

// The surface's device context carries the context's font once realised, the default font
// from the start, for callers that measure through the native context.
TEST_F(Fonts, TheContextsFontIsSelectedIntoTheDeviceContext)
{
    ui_pixmap_request pm{0x1, 20, 20, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &pm);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    // Asks for the native handle afresh on each call and measures "Hello" without naming a font,
    // so the height returned is that of the font selected into the device context at that moment.
    auto measure = [&] {
        ui_native_handle native{1, nullptr};
        ui_gc_attrs query{};
        query.mask = UIGCA_NATIVE;
        query.native = &native;
        EXPECT_EQ(uigrg(context, &query), 0);
        int width = 0, height = 0;
        win_dc_text_extent_a(static_cast<win_dc *>(native.handle), "Hello", 5, &width, &height);
        return height;
    };
    int standard = measure();
    EXPECT_GT(standard, 0) << "the default font from the start";
    ui_font *large = font_of("Times New Roman", 3600);
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(uigrsn(context, large), 0);
    // The new font is 36 points and the surface's default 8, so even with different faces twice
    // the height is a modest demand.
    EXPECT_GT(measure(), 2 * standard);
    ASSERT_EQ(uisfde(context), 0);
    uipmd(context, pixmap);
}

}  // namespace

// An upright text mask turned a quarter, a half and three quarters about the corner that keeps
// it in place equals ImageMagick's rotation of the same mask; a slanted turn whose cosine and
// sine are those of a quarter maps as the quarter does.
TEST_F(Fonts, TextMasksTurnAsImageMagickRotatesThem)
{
    TemporaryFolder folder{"text-masks"};
    // Width and height differ, so a turn that mixed them up would show. The dots are not symmetric
    // either: the pixel at 1, 0 is black, while its opposite under a half turn, at 5, 2, is white.
    const int w = 7, h = 3;
    win_dc *mask = win_dc_create(w, h);
    ASSERT_NE(mask, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            win_dc_set_pixel(mask, x, y, (x * 5 + y * 3) % 4 == 1 ? 0x000000 : 0xFFFFFF);
    std::string original = folder.file("mask.png");
    ASSERT_EQ(win_dc_write_png(mask, original.c_str()), 0);
    // The pivot is where the mask's top left pixel lands. A clockwise quarter turn sends it to the
    // top right corner of the 3 by 7 target, at 2, 0; a half turn sends it to 6, 2; three quarters
    // send it to 0, 6.
    const struct {
        int angle;
        double cosine, sine;
        int pivot_x, pivot_y, width, height;
        const char *imagemagick;
    } turns[] = {
        {90, 0, 1, h - 1, 0, h, w, "90"},
        {89, 0, 1, h - 1, 0, h, w, "90"},
        {180, -1, 0, w - 1, h - 1, w, h, "180"},
        {270, 0, -1, 0, w - 1, h, w, "270"},
    };
    for (const auto &t : turns) {
        SCOPED_TRACE(t.angle);
        win_dc *target = win_dc_create(t.width, t.height);
        ASSERT_NE(target, nullptr);
        // The target starts out white all over, drawn without an outline, so black pixels in it
        // can come only from the mask.
        win_dc_set_brush_solid(target, 0xFFFFFF);
        win_dc_set_pen(target, WIN_PS_NULL, 0, 0);
        win_dc_rectangle(target, 0, 0, t.width, t.height);
        uiopzRotateMask(context, mask, target, w, h, t.angle, t.cosine, t.sine, 0, 0, t.pivot_x, t.pivot_y);
        std::string ours = folder.file("ours.png"), theirs = folder.file("theirs.png");
        ASSERT_EQ(win_dc_write_png(target, ours.c_str()), 0);
        win_dc_destroy(target);
        int status = -1;
        run_command("convert '" + original + "' -rotate " + t.imagemagick + " '" + theirs + "'", &status);
        ASSERT_EQ(status, 0) << "ImageMagick's convert must be installed (scripts/setup)";
        // Both files are read back as pixels, so the comparison does not depend on how each
        // program writes its PNG.
        EXPECT_EQ(read_png(ours), read_png(theirs));
    }
    win_dc_destroy(mask);
}
