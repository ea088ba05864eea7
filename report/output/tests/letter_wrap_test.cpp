// The sample report with a department's name far longer than its two-inch field and the title
// made a two-inch box, run by the runner as a process over SQLite and PostgreSQL. On bitmap
// pages each line breaks where the advance widths of the font's own file (read by fontTools)
// say it must: after the last word, or the last letter of a word longer than the box, that
// still ends inside the box. No word runs past the box's right edge, every word is there in
// order, and each box is as many lines high as it holds, so what stands below it keeps its
// distance. In character mode the same texts still wrap at the box's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo_database.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

const std::string kLongName = "the quick brown fox jumps over the lazy dog while long-winded wizards quietly judge "
                              "pneumonoultramicroscopicsilicovolcanoconiosis matches near enormous waterfalls";
const std::string kTitle = "Quarterly wages of all staff by department";
// Both boxes are two inches wide: 144 points, or 20 cells of a tenth of an inch.
constexpr double kBox = 144.0;
constexpr size_t kBoxCells = 20;
// A cell is a sixth of an inch high: a text takes the cells its lines reach into.
constexpr double kCell = 12.0;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The advance width in points at 10 points of each letter of the texts, in the font the machine
// gives for Courier New, from its own file as fontTools reads it.
std::map<char, double> advances(const std::string &letters)
{
    const std::string file = run_command("fc-match -f '%{file}' 'Courier New'");
    const std::string script = "import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                               "m = f.getBestCmap(); h = f['hmtx']; e = f['head'].unitsPerEm; "
                               "[print(ord(c), h[m[ord(c)]][0] * 10.0 / e) for c in sorted(set(sys.argv[2]))]";
    int status = -1;
    std::istringstream out(run_command("/usr/bin/python3 -c \"" + script + "\" '" + file + "' '" + letters + "'", &status));
    EXPECT_EQ(status, 0);
    std::map<char, double> widths;
    int code = 0;
    double width = 0;
    while (out >> code >> width)
        widths[char(code)] = width;
    return widths;
}

// The height of a line of Courier New at `size` points, from its file as fontTools reads it:
// its ascender, descender and line gap.
double line_height(double size)
{
    const std::string file = run_command("fc-match -f '%{file}' 'Courier New'");
    const std::string script = "import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                               "h = f['hhea']; print((h.ascent - h.descent + h.lineGap) * float(sys.argv[2]) / "
                               "f['head'].unitsPerEm)";
    int status = -1;
    const std::string said =
        run_command("/usr/bin/python3 -c \"" + script + "\" '" + file + "' " + std::to_string(size), &status);
    EXPECT_EQ(status, 0);
    return std::stod(said);
}

// How far apart lines stand in an output may differ from their font's height: by the tenth
// of a point the runner measures them to, and, in the toolkit's printers, which put each line on
// a whole point, by up to a point more.
double step_room(const std::string &desformat)
{
    return desformat == "desformat=PDF" ? 0.25 : 1.0;
}

// How far what stands below a text of `lines` lines `height` high moves down from where it
// stands below one line: by the cells the lines reach into past the first.
double grown(size_t lines, double height)
{
    return (std::ceil(double(lines) * height / kCell) - 1) * kCell;
}

// The lines a text breaks into in a box `room` wide, each character `width` wide: units are
// blanks and a word, a word ending after a hyphen; a line takes units while it stays within the
// room, a word wider than the room is broken after its last letter that fits, and the blank
// after a line is not shown.
std::vector<std::string> expected_lines(const std::string &text, double room,
                                        const std::function<double(const std::string &)> &width)
{
    std::vector<std::string> units;
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && text[end] == ' ')
            ++end;
        while (end < text.size() && text[end] != ' ' && (end == at || text[end - 1] != '-'))
            ++end;
        units.push_back(text.substr(at, end - at));
        at = end;
    }
    std::vector<std::string> lines;
    std::string line;
    for (size_t u = 0; u < units.size();) {
        std::string unit = line.empty() && units[u][0] == ' ' ? units[u].substr(1) : units[u];
        if (width(line + unit) <= room) {
            line += unit;
            ++u;
            continue;
        }
        if (line.empty()) {
            // A word longer than the line: its letters up to the edge.
            size_t n = 1;
            while (n < unit.size() && width(unit.substr(0, n + 1)) <= room)
                ++n;
            lines.push_back(unit.substr(0, n));
            units[u] = unit.substr(n);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

struct Word {
    double left, top, right;
    std::string text;
};

std::vector<Word> page_words(const std::string &pdf)
{
    const std::string boxes = run_command("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -");
    std::vector<Word> words;
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]+)<");
    for (std::sregex_iterator i(boxes.begin(), boxes.end(), word), end; i != end; ++i)
        words.push_back({std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), (*i)[4].str()});
    return words;
}

// A text's lines as they stand on the page: from the word that starts it, the words of its box
// line by line down, each about `step` below the one before, each line's words left to right;
// `count` lines at most.
struct Placed {
    double left = -1, right_most = -1;
    std::vector<double> tops;
    std::vector<std::string> lines;
};
Placed placed_lines(const std::vector<Word> &words, const std::string &first, size_t count, double step)
{
    Placed p;
    const Word *start = nullptr;
    for (const Word &w : words)
        if (w.text == first && (!start || w.top < start->top))
            start = &w;
    if (!start)
        return p;
    p.left = start->left;
    for (double top = start->top; p.lines.size() < count; top = p.tops.back() + step) {
        std::vector<const Word *> on;
        for (const Word &w : words)
            if (std::abs(w.top - top) < 1.0 && w.left > p.left - 0.5 && w.left < p.left + kBox)
                on.push_back(&w);
        if (on.empty())
            break;
        std::sort(on.begin(), on.end(), [](const Word *a, const Word *b) { return a->left < b->left; });
        std::string text;
        for (const Word *w : on) {
            text += (text.empty() ? "" : " ") + w->text;
            p.right_most = std::max(p.right_most, w->right);
        }
        p.tops.push_back(on.front()->top);
        p.lines.push_back(text);
    }
    return p;
}

// The top of the nearest word below `top` that starts left of `right`.
double next_below(const std::vector<Word> &words, double top, double right)
{
    double next = -1;
    for (const Word &w : words)
        if (w.top > top + 1.0 && w.left < right && (next < 0 || w.top < next))
            next = w.top;
    return next;
}

class LetterWrap : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        load_demo("letter-wrap");
    }

    // The runner's exit status for the report to desname.
    int run(const std::string &report, const std::string &desname, const std::string &destination)
    {
        int status = -1;
        const std::string said = run_command("cd '" + folder + "' && '" + std::string(BRISOLT) + "' report='" + report +
                                                 "' 'userid=" + connect() + "' destype=file " + destination +
                                                 " desname=" + desname + " paramform=no batch=yes 2>&1",
                                             &status);
        if (status != 0)
            std::fprintf(stderr, "the runner exited with %d, saying:\n%s\n%s\n", status, said.c_str(),
                         slurp(folder + "/tarvex.log").c_str());
        return status;
    }

    // The sample with the first department's long name and, with `title`, the title in a
    // two-inch box (which in character mode grows onto the name's first line); with `size`, a
    // format trigger gives the name that size in points.
    std::string long_texts(bool title = true, int size = 0)
    {
        std::string definition = slurp(kSource + "/samples/demo.rex");
        const std::string query = "select dept_id, name from dept order by dept_id";
        size_t at = definition.find(query);
        EXPECT_NE(at, std::string::npos);
        definition.replace(at, query.size(),
                           "select dept_id, case when dept_id = 10 then '" + kLongName +
                               "' else name end as name from dept order by dept_id");
        // The department name's column holds the long name whole.
        at = definition.find("WIDTH            = 14", definition.find("ITEMID           = 108"));
        EXPECT_NE(at, std::string::npos);
        definition.replace(at, 21, "WIDTH            = 2000");
        if (title) {
            at = definition.find("<<\"Employee pay by department and job\">>");
            EXPECT_NE(at, std::string::npos);
            definition.replace(at, 40, "<<\"" + kTitle + "\">>");
            at = definition.find("   WD               = ", definition.find("<<\"B_TITLE\">>"));
            definition.replace(at, definition.find('\n', at) - at, "   WD               = 16384");
        }
        if (size) {
            const std::string trigger = "DEFINE  TOOL_QUARRO\nBEGIN\n   ITEMID           = 160\n"
                                        "   NAME             = <<\"F_DEPT_NAMEFORMATTRIGGER\">>\n"
                                        "   QROLFID_EP       = (BLONG) NULLP\n   OBJECT_ID        = 131\n"
                                        "   TYPE             = 5\n   QROLFID_ST       = (TLONG)\n"
                                        "<<\"function F_DEPT_NAMEFormatTrigger return boolean is\nbegin\n"
                                        "  guq.attr.mask := guq.sz_attr;\n  guq.attr.sz := " +
                                        std::to_string(size) +
                                        ";\n  guq.set_attr(guq.current_obj_id, guq.attr);\n"
                                        "  return (TRUE);\nend;\">>\nEND\n\n";
            definition.insert(definition.find("DEFINE  TOOL_QUARRO"), trigger);
        }
        const std::string report =
            folder + (size ? "/small_name.rex" : title ? "/long.rex" : "/long_name.rex");
        std::ofstream(report) << definition;
        return report;
    }
};

TEST_P(LetterWrap, BitmapLinesBreakWhereTheirLettersWidthsSayAndBoxesGrowByTheirLines)
{
    const std::map<char, double> advance = advances(kLongName + kTitle);
    auto width = [&](const std::string &text) {
        double sum = 0;
        for (char c : text)
            sum += advance.at(c);
        return sum;
    };
    // Lines are measured to a tenth of a point: half of that is the room a line may take past
    // the box.
    const std::vector<std::string> name = expected_lines(kLongName, kBox + 0.05, width);
    const std::vector<std::string> title = expected_lines(kTitle, kBox + 0.05, width);
    const double line = line_height(10);
    // Letters narrower than their cells: some line holds more letters than the box has cells.
    EXPECT_TRUE(std::any_of(name.begin(), name.end(), [](const std::string &l) { return l.size() > kBoxCells; }));
    EXPECT_TRUE(std::any_of(title.begin(), title.end(), [](const std::string &l) { return l.size() > kBoxCells; }));
    const std::string report = long_texts();

    struct Output {
        const char *desformat;
        bool postscript;
    } outputs[] = {{"desformat=PDF", false}, {"'desformat=PDF Printer'", false}, {"'desformat=PostScript Printer'", true}};
    int n = 0;
    for (const Output &o : outputs) {
        SCOPED_TRACE(o.desformat);
        // Page 1 of the report in this output, as a PDF.
        auto page = [&](const std::string &definition) {
            const std::string stem = "page" + std::to_string(++n), out = stem + (o.postscript ? ".ps" : ".pdf");
            EXPECT_EQ(run(definition, out, o.desformat), 0);
            if (o.postscript) {
                EXPECT_EQ(std::system(("cd '" + folder + "' && ps2pdf '" + out + "' '" + stem + ".pdf'").c_str()), 0);
            }
            return page_words(folder + "/" + stem + ".pdf");
        };
        const std::vector<Word> plain = page(kSource + "/samples/demo.rex"), wrapped = page(report);

        auto expect_box = [&](const std::vector<std::string> &lines, const Placed &at) {
            EXPECT_EQ(at.lines, lines);
            EXPECT_GT(at.left, 0);
            EXPECT_LE(at.right_most, at.left + kBox + 0.6);
            ASSERT_EQ(at.tops.size(), lines.size());
            for (size_t i = 1; i < at.tops.size(); ++i)
                EXPECT_NEAR(at.tops[i] - at.tops[i - 1], line, step_room(o.desformat));
        };
        // What follows each box below moves down by the cells its lines reach into past the
        // one line of the sample's own text.
        auto moved = [&](const Placed &at, const Placed &plain_at) {
            return next_below(wrapped, at.tops.back(), at.left + kBox) -
                   next_below(plain, plain_at.tops.back(), plain_at.left + kBox);
        };
        const Placed name_at = placed_lines(wrapped, "the", name.size(), line);
        const Placed title_at = placed_lines(wrapped, "Quarterly", title.size(), line);
        expect_box(name, name_at);
        expect_box(title, title_at);
        const Placed plain_name = placed_lines(plain, "ACCOUNTING", 1, line);
        const Placed plain_title = placed_lines(plain, "Employee", 1, line);
        ASSERT_EQ(plain_name.lines, std::vector<std::string>{"ACCOUNTING"});
        ASSERT_FALSE(plain_title.lines.empty());
        EXPECT_NEAR(moved(name_at, plain_name), grown(name.size(), line), 0.6);
        EXPECT_NEAR(moved(title_at, plain_title), grown(title.size(), line), 0.6);
    }
}

// A format trigger that sets the name in another size: its lines break by the letters' widths at
// that size (8 points: 30 letters to the box), stand that size's line height apart, and what
// follows moves down by the cells they reach into, in the PDF writer and the toolkit's PDF
// printer.
TEST_P(LetterWrap, ATriggersFontSizeIsTheOneItsLinesAreMeasuredAndStackedIn)
{
    const std::map<char, double> advance = advances(kLongName);
    for (const int size : {8, 14}) {
        SCOPED_TRACE(size);
        auto width = [&](const std::string &text) {
            double sum = 0;
            for (char c : text)
                sum += advance.at(c) * size / 10.0;
            return sum;
        };
        const std::vector<std::string> name = expected_lines(kLongName, kBox + 0.05, width);
        if (size == 8)
            EXPECT_TRUE(std::any_of(name.begin(), name.end(), [](const std::string &l) { return l.size() > 24; }));
        const double line = line_height(size);
        const std::string report = long_texts(false, size);
        for (const char *desformat : {"desformat=PDF", "'desformat=PDF Printer'"}) {
            SCOPED_TRACE(desformat);
            ASSERT_EQ(run(kSource + "/samples/demo.rex", "plain.pdf", desformat), 0);
            ASSERT_EQ(run(report, "sized.pdf", desformat), 0);
            const std::vector<Word> plain = page_words(folder + "/plain.pdf"), sized = page_words(folder + "/sized.pdf");
            const Placed at = placed_lines(sized, "the", name.size(), line);
            EXPECT_EQ(at.lines, name);
            ASSERT_EQ(at.tops.size(), name.size());
            for (size_t i = 1; i < at.tops.size(); ++i)
                EXPECT_NEAR(at.tops[i] - at.tops[i - 1], line, step_room(desformat));
            EXPECT_LE(at.right_most, at.left + kBox + 0.6);
            const Placed plain_name = placed_lines(plain, "ACCOUNTING", 1, line);
            ASSERT_EQ(plain_name.lines, std::vector<std::string>{"ACCOUNTING"});
            EXPECT_NEAR(next_below(sized, at.tops.back(), at.left + kBox) -
                            next_below(plain, plain_name.tops.back(), plain_name.left + kBox),
                        grown(name.size(), line), 0.6);
        }
    }
}

// Character mode keeps its cells: each line of the text file breaks at the box's 20 cells.
TEST_P(LetterWrap, CharacterModeStillWrapsByCells)
{
    auto cells = [](const std::string &t) { return double(t.size()); };
    for (const bool title : {false, true}) {
        const std::string &t = title ? kTitle : kLongName;
        SCOPED_TRACE(t);
        ASSERT_EQ(run(long_texts(title), "long.txt", "mode=character"), 0);
        std::istringstream text(slurp(folder + "/long.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            lines.push_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
        }
        const std::vector<std::string> expected = expected_lines(t, double(kBoxCells), cells);
        auto first = std::find(lines.begin(), lines.end(), expected.front());
        ASSERT_NE(first, lines.end());
        EXPECT_EQ(std::vector<std::string>(first, first + std::min<ptrdiff_t>(lines.end() - first, expected.size())),
                  expected);
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, LetterWrap, testing::Values(Kind::sqlite, Kind::postgres), kind_name);
