// An Arabic name run through the sample report into the PDF writer's output: each word is
// printed joined, as HarfBuzz's hb-view draws it in the font that holds its letters at the
// name's size (poppler's drawing at four pixels a point, column by column), and poppler reads
// its letters back, the lam-alef ligature as both in their order.
#include <gtest/gtest.h>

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

// The widths of the pieces of neighbouring columns that hold dark ink.
std::vector<int> ink_pieces(const std::string &picture)
{
    std::vector<bool> ink;
    for (const auto &[at, rgb] : read_png(picture)) {
        if (size_t(at.first) >= ink.size())
            ink.resize(size_t(at.first) + 1);
        if (((rgb >> 8) & 0xFF) < 128)
            ink[size_t(at.first)] = true;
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
    std::ofstream(folder.file("name.sql")) << "update emp set name = 'سلام عالم' where emp_id = 7001;";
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
    // The size the name was written in, from the selection of the machine's font that holds
    // its letters (the only such font the sample's pages need).
    const std::string content = run_command("qpdf --qdf --object-streams=disable '" + pdf + "' - | grep -a ' Tf$'");
    std::smatch size;
    ASSERT_TRUE(std::regex_search(content, size, std::regex(R"(/U\d+ ([\d.]+) Tf)"))) << content;
    const double points = std::stod(size[1]);
    const std::string font = run_command("fc-match -f '%{file}' 'Courier:charset=633'");

    const struct {
        const char *utf8;
        std::u32string codes;
    } kWords[] = {{"سلام", U"\u0633\u0644\u0627\u0645"}, {"عالم", U"\u0639\u0627\u0644\u0645"}};
    int found = 0;
    for (std::sregex_iterator i(boxes.begin(), boxes.end(), box), end; i != end; ++i) {
        const std::string letters = (*i)[5];
        const std::u32string read = turned(letters);
        const char *word = nullptr;
        for (const auto &w : kWords)
            if (read == w.codes)
                word = w.utf8;
        if (!word)
            continue;
        ++found;
        SCOPED_TRACE(letters);
        // The word drawn at 288 pixels an inch, two points either side of its box.
        const double left = std::stod((*i)[1]) - 2, top = std::stod((*i)[2]), right = std::stod((*i)[3]) + 2,
                     bottom = std::stod((*i)[4]);
        const std::string page = folder.file("word-" + std::to_string(found)), drawn = page + "-hb.png";
        const auto px = [](double v) { return std::to_string(long(v * 4)); };
        ASSERT_EQ(run_command("pdftoppm -r 288 -f 1 -l 1 -gray -png -singlefile -x " + px(left) + " -y " + px(top) +
                              " -W " + px(right - left) + " -H " + px(bottom - top) + " '" + pdf + "' '" + page +
                              "' 2>&1; echo $?"),
                  "0\n");
        ASSERT_EQ(run_command("hb-view --font-funcs=ft --font-size=" + std::to_string(points * 4) +
                              " --margin=8 -O png -o '" + drawn + "' --font-file='" + font + "' '" + word +
                              "' 2>&1; echo $?"),
                  "0\n");
        const std::vector<int> got = ink_pieces(page + ".png"), want = ink_pieces(drawn);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(got.size(), want.size()) << widths(got) << " against" << widths(want);
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_LE(std::abs(got[k] - want[k]), 2) << widths(got) << " against" << widths(want);
    }
    EXPECT_EQ(found, 2) << boxes;
}

} // namespace
