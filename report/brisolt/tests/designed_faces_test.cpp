// A text drawn with the designer's text tool is saved with the layout's default face (Liberation
// Sans, 8 points) and prints in it: brisolt runs the report as the designer saves it (the demo
// report with "Hello" typed under its report total, designed_report.h) as its user does, and the
// PDF is read back by pdffonts and pdftotext -bbox. A field given the same display tag prints in
// that face too; the texts and fields whose tags name only a character attribute keep the grid's
// Courier, and character mode prints the report as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "designed_report.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kDemo = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct word {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

std::vector<word> words_of(const std::string &pdf)
{
    std::vector<word> words;
    std::istringstream in(run_command("pdftotext -bbox " + pdf + " -"));
    const std::regex one("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, one))
            words.push_back({m[5], std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str()),
                             std::atof(m[3].str().c_str()), std::atof(m[4].str().c_str())});
    }
    return words;
}

// The font names pdffonts lists.
std::vector<std::string> fonts_of(const std::string &pdf)
{
    std::vector<std::string> names;
    std::istringstream in(run_command("pdffonts " + pdf));
    int row = 0;
    for (std::string line; std::getline(in, line);)
        if (++row > 2)
            names.push_back(line.substr(0, line.find(' ')));
    return names;
}

struct DesignedFaces : ::testing::Test {
    TemporaryFolder dir{"designed-faces"};
    void SetUp() override
    {
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql", &status);
        ASSERT_EQ(status, 0);
        const std::string designed = designed_report::text(kDemo);
        ASSERT_FALSE(designed.empty()) << "no place for the designed text in " << kDemo;
        std::ofstream(dir.str() + "/designed.rex") << designed;
        run_command("cp " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex " + dir.str() + "/demo.rex", &status);
        ASSERT_EQ(status, 0);
    }
    // brisolt as the README runs it, with nothing of the system's set: the output's path, or
    // empty when the run failed.
    std::string run(const std::string &report, const std::string &output, const std::string &extra)
    {
        const std::string out = dir.str() + "/" + output;
        int status = 0;
        run_command("cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " report=" + report +
                        ".rex userid=scott@demo.db destype=file desname=" + out + " " + extra +
                        " paramform=no batch=yes >" + out + ".said 2>&1",
                    &status);
        return status == 0 ? out : "";
    }
};

// The width of "Hello" and of the report total's amount in 8-point Helvetica, by the glyph
// widths of the standard font's metrics (H 722, e 556, l 222, o 556; digits 556, comma and
// point 278), and 10-point Courier's 6 points a letter when the face is not taken.
TEST_F(DesignedFaces, ATextAndAFieldPrintInTheFaceAndSizeTheirTagSaved)
{
    // The report total's field given the designer's text tag, as its font dialog would.
    const std::string text = slurp(dir.str() + "/designed.rex");
    const std::string total = "NAME             = <<\"F_REPORT_PAY\">>\n   TAG              = ";
    std::string field = text;
    const size_t at = field.find(total + "130\n");
    ASSERT_NE(at, std::string::npos);
    field.replace(at + total.size(), 3, "159");
    std::ofstream(dir.str() + "/field.rex") << field;

    struct Case {
        const char *report;
        const char *word;
        double width;  // points
    } cases[] = {
        {"designed", "Hello", 8 * (722 + 556 + 222 + 222 + 556) / 1000.0},
        {"designed", "344,464.76", 10 * 6.0},
        {"field", "Hello", 8 * (722 + 556 + 222 + 222 + 556) / 1000.0},
        {"field", "344,464.76", 8 * (8 * 556 + 2 * 278) / 1000.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + c.word);
        const std::string pdf = run(c.report, std::string(c.report) + ".pdf", "desformat=PDF");
        ASSERT_FALSE(pdf.empty()) << slurp(dir.str() + "/" + c.report + ".pdf.said");
        const std::vector<std::string> fonts = fonts_of(pdf);
        EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Helvetica"), fonts.end());
        EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Courier"), fonts.end());
        int found = 0;
        for (const word &w : words_of(pdf))
            if (w.text == c.word) {
                ++found;
                EXPECT_NEAR(w.x_max - w.x_min, c.width, 0.05);
            }
        EXPECT_EQ(found, 1) << "the word is not on one line";
    }
}

// Every other word of the designed report stands where the demo report's does, in the same
// place and width, and the demo itself names Courier alone.
TEST_F(DesignedFaces, TheTextsWithoutAFaceKeepTheGridsFont)
{
    const std::string designed = run("designed", "designed.pdf", "desformat=PDF"), demo = run("demo", "demo.pdf", "desformat=PDF");
    ASSERT_FALSE(designed.empty());
    ASSERT_FALSE(demo.empty());
    EXPECT_EQ(fonts_of(demo), std::vector<std::string>{"Courier"});
    std::vector<std::string> with, without;
    for (const word &w : words_of(designed))
        if (w.text != "Hello")
            with.push_back(w.text + " " + std::to_string(w.x_min) + " " + std::to_string(w.y_min) + " " +
                           std::to_string(w.x_max) + " " + std::to_string(w.y_max));
    for (const word &w : words_of(demo))
        without.push_back(w.text + " " + std::to_string(w.x_min) + " " + std::to_string(w.y_min) + " " +
                          std::to_string(w.x_max) + " " + std::to_string(w.y_max));
    // The page writes the text among the others: the words are compared in one order.
    std::sort(with.begin(), with.end());
    std::sort(without.begin(), without.end());
    EXPECT_EQ(with, without);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// In character mode the designed report is the demo's page with only the lines of "Hello"
// added where the demo's are blank, and its PostScript (read through ps2pdf and pdftotext) the
// demo's words and those. The text's box is three cells wide there, which its letters fill in
// lines of three.
TEST_F(DesignedFaces, CharacterModeAddsOnlyTheLinesOfTheText)
{
    const std::string extra = "mode=character desformat=";
    const std::string designed = run("designed", "designed.txt", extra + "dflt"), demo = run("demo", "demo.txt", extra + "dflt");
    ASSERT_FALSE(designed.empty());
    ASSERT_FALSE(demo.empty());
    const std::vector<std::string> with = lines_of(slurp(designed)), without = lines_of(slurp(demo));
    ASSERT_EQ(with.size(), without.size());
    std::string changed;
    for (size_t i = 0; i < with.size(); ++i)
        if (with[i] != without[i]) {
            EXPECT_EQ(without[i].find_first_not_of(' '), std::string::npos) << "a line of the demo changed";
            changed += with[i].substr(std::min(with[i].size(), with[i].find_first_not_of(' ')));
        }
    EXPECT_EQ(changed, "Hello");

    std::vector<std::string> words[2];
    for (int k = 0; k < 2; ++k) {
        const std::string report = k ? "demo" : "designed";
        const std::string ps = run(report, report + ".ps", extra + "postscript");
        ASSERT_FALSE(ps.empty());
        run_command("ps2pdf " + ps + " " + ps + ".pdf");
        std::istringstream in(run_command("pdftotext " + ps + ".pdf -"));
        for (std::string w; in >> w;)
            words[k].push_back(w);
        std::sort(words[k].begin(), words[k].end());
    }
    std::vector<std::string> added;
    std::set_difference(words[0].begin(), words[0].end(), words[1].begin(), words[1].end(), std::back_inserter(added));
    EXPECT_EQ(added, (std::vector<std::string>{"Hel", "lo"}));
    EXPECT_EQ(words[0].size(), words[1].size() + 2);
}

} // namespace
