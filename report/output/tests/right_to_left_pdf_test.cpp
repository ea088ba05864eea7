// Arabic names run through the sample report into the PDF writer's output: each word is
// printed joined, its marks above and below its letters where HarfBuzz sets them, as HarfBuzz's
// hb-view draws it in the font that holds its letters at the name's size (poppler's drawing at
// four pixels a point, column by column and row by row), and poppler reads its letters back, the
// lam-alef ligature as both in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

// The widths of the pieces of neighbouring columns (rows, for `across`) that hold dark ink.
std::vector<int> ink_pieces(const std::string &picture, bool across = false)
{
    std::vector<bool> ink;
    for (const auto &[at, rgb] : read_png(picture)) {
        const size_t line = size_t(across ? at.second : at.first);
        if (line >= ink.size())
            ink.resize(line + 1);
        if (((rgb >> 8) & 0xFF) < 128)
            ink[line] = true;
    }
    std::vector<int> pieces;
    for (size_t x = 0; x < ink.size(); ++x)
        if (ink[x]) {
            if (x > 0 && ink[x - 1])
                ++pieces.back();
            else
                pieces.push_back(1);
        }
    return pieces;
}

std::string widths(const std::vector<int> &pieces)
{
    std::string out;
    for (int w : pieces)
        out += " " + std::to_string(w);
    return out;
}

// The text's characters in the other order.
std::u32string turned(const std::string &utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t code = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        out.insert(out.begin(), code);
        i += size_t(n);
    }
    return out;
}

TEST(RightToLeftPdf, AnArabicNameIsPrintedJoinedAndReadBackAsItsLetters)
{
    TemporaryFolder folder{"right-to-left-pdf"};
    const std::string db = folder.file("demo.db"), pdf = folder.file("name.pdf");
    ASSERT_EQ(std::system((kSource + "/scripts/demo-db '" + db + "' >/dev/null").c_str()), 0);
    // The marked name heads its job's rows, so that no other row's ink comes near its marks.
    std::ofstream(folder.file("name.sql")) << "update emp set name = 'سلام عالم' where emp_id = 7001;"
                                              "update emp set name = 'سَلَّمَ' where emp_id = 7005;";
    ASSERT_EQ(std::system(("sqlite3 -bail '" + db + "' < '" + folder.file("name.sql") + "'").c_str()), 0);
    int status = -1;
    const std::string said = run_command("cd '" + folder.str() + "' && '" + std::string(BRISOLT) + "' report='" +
                                             kSource + "/samples/demo.rex' userid=scott@demo.db destype=file " +
                                             "desformat=PDF desname=name.pdf paramform=no batch=yes 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;

    // The words' boxes on the page, poppler giving each word's letters in the order seen.
    const std::string boxes = run_command("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -");
    const std::regex box(R"~(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)~");
    struct read_word {
        double left, top, right, bottom;
        std::u32string letters;  // in reading order
    };
    std::vector<read_word> read;
    for (std::sregex_iterator i(boxes.begin(), boxes.end(), box), end; i != end; ++i)
        read.push_back({std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4]),
                        turned((*i)[5])});
    // The size the names were written in, from the selection of the machine's font that holds
    // their letters (the only such font the sample's pages need).
    const std::string content = run_command("qpdf --qdf --object-streams=disable '" + pdf + "' - | grep -a ' Tf$'");
    std::smatch size;
    ASSERT_TRUE(std::regex_search(content, size, std::regex(R"(/U\d+ ([\d.]+) Tf)"))) << content;
    const double points = std::stod(size[1]);
    const std::string font = run_command("fc-match -f '%{file}' 'Courier:charset=633'");

    // A word of letters alone is one word to poppler; a mark set above or below the line stands
    // apart, so poppler gives such a word in pieces, a glyph each.
    const struct {
        const char *utf8;
        std::u32string codes;
    } kWords[] = {{"سلام", U"\u0633\u0644\u0627\u0645"},
                  {"عالم", U"\u0639\u0627\u0644\u0645"},
                  {"سَلَّمَ", U"\u0633\u064E\u0644\u0651\u064E\u0645\u064E"}};
    for (const auto &w : kWords) {
        SCOPED_TRACE(w.utf8);
        // The word's pieces: the words poppler read of its characters alone, on the line of the
        // first of them.
        const auto of_word = [&](const read_word &r) {
            return std::all_of(r.letters.begin(), r.letters.end(),
                               [&](char32_t c) { return w.codes.find(c) != std::u32string::npos; });
        };
        const auto first = std::find_if(read.begin(), read.end(), of_word);
        ASSERT_NE(first, read.end()) << boxes;
        double left = first->left, top = first->top, right = first->right, bottom = first->bottom;
        std::u32string letters;
        int pieces = 0;
        for (const read_word &r : read)
            if (of_word(r) && r.top < first->bottom && first->top < r.bottom) {
                left = std::min(left, r.left), top = std::min(top, r.top);
                right = std::max(right, r.right), bottom = std::max(bottom, r.bottom);
                letters += r.letters;
                ++pieces;
            }
        if (pieces == 1) {
            EXPECT_EQ(letters, w.codes);
        } else {
            std::u32string sorted = w.codes;
            std::sort(letters.begin(), letters.end());
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(letters, sorted);
        }
        // The word drawn at 288 pixels an inch, two points either side of its box.
        left -= 2, right += 2;
        const std::string page = folder.file("word-" + std::to_string(&w - kWords)), drawn = page + "-hb.png";
        const auto px = [](double v) { return std::to_string(long(v * 4)); };
        ASSERT_EQ(run_command("pdftoppm -r 288 -f 1 -l 1 -gray -png -singlefile -x " + px(left) + " -y " + px(top) +
                              " -W " + px(right - left) + " -H " + px(bottom - top) + " '" + pdf + "' '" + page +
                              "' 2>&1; echo $?"),
                  "0\n");
        ASSERT_EQ(run_command("hb-view --font-funcs=ft --font-size=" + std::to_string(points * 4) +
                              " --margin=8 -O png -o '" + drawn + "' --font-file='" + font + "' '" + w.utf8 +
                              "' 2>&1; echo $?"),
                  "0\n");
        for (const bool across : {false, true}) {
            SCOPED_TRACE(across ? "rows" : "columns");
            const std::vector<int> got = ink_pieces(page + ".png", across), want = ink_pieces(drawn, across);
            ASSERT_FALSE(want.empty());
            ASSERT_EQ(got.size(), want.size()) << widths(got) << " against" << widths(want);
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_LE(std::abs(got[k] - want[k]), 2) << widths(got) << " against" << widths(want);
        }
    }
}

} // namespace
