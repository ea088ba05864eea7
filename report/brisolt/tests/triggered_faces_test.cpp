// A format trigger that changes the size or weight of a field printed in its own face: the
// field's lines are measured in the face as the page draws it, under the trigger's change. brisolt
// runs the designer's report (the department name given the 8-point Liberation Sans tag and a
// long name) as its user does; pdftotext -bbox gives each word's width, which must be the face's
// own glyph widths from its file (fontTools on what fc-match finds), and the lines must break
// where those widths say the two-inch box is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "designed_report.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kDemo = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
// No word of it is wider than the box at 12 points, so every line ends after a word.
const std::string kName = "zephyrs quickly vexed the jumbo brown wizards over lazy dogs while noble gnomes "
                          "quietly judged many marching bands near wide waterfalls";
constexpr double kBox = 144.0;  // the field is two inches wide

// The advance width of each letter of the name at one point, in the font file fc-match gives
// for `pattern`, as fontTools reads it.
std::map<char, double> advances(const std::string &pattern)
{
    const std::string file = run_command("fc-match -f '%{file}' '" + pattern + "'");
    const std::string script = "import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                               "m = f.getBestCmap(); h = f['hmtx']; e = f['head'].unitsPerEm; "
                               "[print(ord(c), h[m[ord(c)]][0] * 1.0 / e) for c in sorted(set(sys.argv[2]))]";
    int status = -1;
    std::istringstream out(
        run_command("/usr/bin/python3 -c \"" + script + "\" '" + file + "' '" + kName + "'", &status));
    EXPECT_EQ(status, 0) << file;
    std::map<char, double> widths;
    int code = 0;
    double width = 0;
    while (out >> code >> width)
        widths[char(code)] = width;
    return widths;
}

// The lines words of these widths fill in a box `room` wide.
std::vector<std::string> broken(const std::string &text, double room, const std::map<char, double> &advance,
                                double size)
{
    auto width = [&](const std::string &t) {
        double sum = 0;
        for (char c : t)
            sum += advance.at(c) * size;
        return sum;
    };
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string line;
    for (std::string w; words >> w;) {
        if (!line.empty() && width(line + " " + w) > room) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

struct Word {
    std::string text;
    double left, top, right;
};

std::vector<Word> page_words(const std::string &pdf)
{
    std::vector<Word> words;
    const std::string boxes = run_command("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -");
    const std::regex one("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
    for (std::sregex_iterator i(boxes.begin(), boxes.end(), one), end; i != end; ++i)
        words.push_back({(*i)[4].str(), std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3])});
    return words;
}

struct TriggeredFaces : ::testing::Test {
    TemporaryFolder dir{"triggered-faces"};
    void SetUp() override
    {
        int status = 0;
        run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql",
                    &status);
        ASSERT_EQ(status, 0);
    }

    // The designer's report with the first department's long name in the department name's
    // field, that field given the 8-point Liberation Sans tag and a format trigger whose body
    // sets `attribute`.
    std::string report(const std::string &attribute)
    {
        std::string d = designed_report::text(kDemo);
        auto replace = [&](const std::string &from, const std::string &to, size_t after = 0) {
            const size_t at = d.find(from, after);
            ASSERT_NE(at, std::string::npos) << from;
            d.replace(at, from.size(), to);
        };
        replace("select dept_id, name from dept order by dept_id",
                "select dept_id, case when dept_id = 10 then '" + kName +
                    "' else name end as name from dept order by dept_id");
        replace("WIDTH            = 14", "WIDTH            = 2000", d.find("ITEMID           = 108"));
        replace("NAME             = <<\"F_DEPT_NAME\">>\n   TAG              = 130",
                "NAME             = <<\"F_DEPT_NAME\">>\n   TAG              = 159");
        replace("NEXT_ITEMID      = 160", "NEXT_ITEMID      = 162");
        const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 161\n"
                                    "   NAME             = <<\"F_DEPT_NAMEFORMATTRIGGER\">>\n"
                                    "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 131\n"
                                    "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                    "<<\"function F_DEPT_NAMEFormatTrigger return boolean is\nbegin\n" +
                                    attribute +
                                    "\n  guq.set_attr(guq.current_obj_id, guq.attr);\n"
                                    "  return (TRUE);\nend;\">>\nEND\n\n";
        d.insert(d.find("DEFINE  TOOL_QUARRO"), trigger);
        const std::string path = dir.str() + "/triggered.rex";
        std::ofstream(path) << d;
        return path;
    }

    // brisolt as the README runs it, with nothing of the system's set: 0 and the PDF.
    int run(const std::string &definition, const std::string &pdf, const std::string &desformat)
    {
        int status = -1;
        const std::string said = run_command(
            "cd " + dir.str() + " && env -i PATH=/usr/bin:/bin " + std::string(BRISOLT) + " report=" + definition +
                " userid=scott@demo.db destype=file " + desformat + " desname=" + pdf + " paramform=no batch=yes 2>&1",
            &status);
        EXPECT_EQ(status, 0) << said;
        return status;
    }
};

TEST_F(TriggeredFaces, ATriggersSizeOrWeightIsMeasuredInTheFieldsOwnFace)
{
    struct Case {
        const char *attribute;
        const char *pattern;  // the face as fc-match names it
        double size;          // points
    } cases[] = {
        {"  guq.attr.mask := guq.sz_attr;\n  guq.attr.sz := 12;", "Liberation Sans", 12},
        {"  guq.attr.mask := guq.weight_attr;\n  guq.attr.weight := guq.bold_weight;", "Liberation Sans:bold", 8},
    };
    const std::set<std::string> named = [] {
        std::set<std::string> s;
        std::istringstream in(kName);
        for (std::string w; in >> w;)
            s.insert(w);
        return s;
    }();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern + std::string(" ") + std::to_string(c.size));
        const std::map<char, double> advance = advances(c.pattern);
        ASSERT_FALSE(advance.empty());
        // A tenth of a point is what the runner measures a line to.
        const std::vector<std::string> expected = broken(kName, kBox + 0.05, advance, c.size);
        // Measured in Courier New, as though the face were not the field's, the lines would break
        // elsewhere.
        std::map<char, double> courier;
        for (const auto &[letter, width] : advance)
            courier[letter] = 0.6;
        ASSERT_NE(expected, broken(kName, kBox + 0.05, courier, c.size));

        const std::string definition = report(c.attribute);
        // The runner's own PDF writer, and the toolkit's PDF printer, which embeds the face's
        // file and places letters on its printer's grid.
        for (const auto &[desformat, room] :
             {std::pair<std::string, double>{"desformat=PDF", 0.05}, {"'desformat=PDF Printer'", 0.3}}) {
            SCOPED_TRACE(desformat);
            const std::string pdf = dir.str() + "/triggered.pdf";
            ASSERT_EQ(run(definition, pdf, desformat), 0);
            std::vector<Word> words;
            for (const Word &w : page_words(pdf))
                if (named.count(w.text))
                    words.push_back(w);
            ASSERT_FALSE(words.empty());
            for (const Word &w : words) {
                double width = 0;
                for (char ch : w.text)
                    width += advance.at(ch) * c.size;
                EXPECT_NEAR(w.right - w.left, width, room) << w.text;
            }
            // The name's words line by line, top to bottom and left to right.
            std::sort(words.begin(), words.end(), [](const Word &a, const Word &b) {
                return std::abs(a.top - b.top) > 1.0 ? a.top < b.top : a.left < b.left;
            });
            std::vector<std::string> lines;
            double top = -100, left = words.front().left;
            for (const Word &w : words) {
                if (std::abs(w.top - top) > 1.0)
                    lines.emplace_back(), top = w.top;
                lines.back() += (lines.back().empty() ? "" : " ") + w.text;
                EXPECT_LE(w.right, left + kBox + 0.6) << w.text;
            }
            EXPECT_EQ(lines, expected);
        }
    }
}

}  // namespace
