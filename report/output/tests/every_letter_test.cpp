// Names in many scripts run through the sample report: poppler reads each one back from the
// PDF and from Ghostscript's PDF of character mode's PostScript, every font pdffonts lists
// beyond the standard ones is embedded with its ToUnicode map, the HTML and character mode's
// text hold each name as it is in UTF-8, and a character no font of the machine holds is
// named once in the run's log, however many rows show it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "temporary_folder.h"

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The employees renamed, one name a script.
struct Name {
    int emp_id;
    const char *text;
};
const Name kNames[] = {
    {7001, "Señoría"},  // Latin-1
    {7002, "Łódź"},     // Latin Extended
    {7003, "Ćwierć"},
    {7004, "Αθήνα"},    // Greek
    {7005, "Москва"},   // Cyrillic
    {7006, "ירושלים"},  // Hebrew
    {7007, "東京"},      // Chinese characters
};
// An Egyptian hieroglyph, which no font that scripts/setup installs holds, on two rows.
const char *const kNoFont = "\xF0\x93\x80\x80";

// The text without the direction marks poppler puts around a right-to-left word.
std::string without_marks(std::string text)
{
    for (const char *mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u200E", "\u200F"})
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.erase(at, std::strlen(mark));
    return text;
}

class EveryLetter : public testing::Test {
protected:
    TemporaryFolder folder{"every-letter"};

    void SetUp() override
    {
        const std::string db = folder.file("demo.db");
        ASSERT_EQ(std::system((kSource + "/scripts/demo-db '" + db + "' >/dev/null").c_str()), 0);
        std::string sql;
        for (const Name &n : kNames)
            sql += "update emp set name = '" + std::string(n.text) + "' where emp_id = " + std::to_string(n.emp_id) + ";";
        sql += "update emp set name = 'A" + std::string(kNoFont) + "B' where emp_id in (7008, 7009);";
        std::ofstream(folder.file("names.sql")) << sql;
        ASSERT_EQ(std::system(("sqlite3 -bail '" + db + "' < '" + folder.file("names.sql") + "'").c_str()), 0);
    }

    // Runs the report with the destination's words; its exit status, standard error in *said.
    int run(const std::string &destination, std::string *said)
    {
        int status = -1;
        run_command("cd '" + folder.str() + "' && '" + std::string(BRISOLT) + "' report='" + kSource +
                        "/samples/demo.rex' userid=scott@demo.db destype=file " + destination +
                        " paramform=no batch=yes 2>err.txt",
                    &status);
        *said = slurp(folder.file("err.txt"));
        return status;
    }
};

// Both PDF roads: the PDF writer (DESFORMAT=PDF) and the toolkit's printer, which writes a
// file destination without a DESFORMAT.
TEST_F(EveryLetter, EachNameReachesThePdfInAFontEmbeddedWithItsToUnicodeMap)
{
    for (const char *destination : {"desformat=PDF desname=names.pdf", "desname=names.pdf"}) {
        SCOPED_TRACE(destination);
        std::remove(folder.file("tarvex.log").c_str());
        std::string said;
        ASSERT_EQ(run(destination, &said), 0) << said;
        const std::string pdf = folder.file("names.pdf");
        const std::string text = without_marks(run_command("pdftotext '" + pdf + "' -"));
        for (const Name &n : kNames)
            EXPECT_NE(text.find(n.text), std::string::npos) << n.text << " in\n" << text;

        // Every font but the standard ones is embedded, as a subset, with a ToUnicode map.
        const std::string fonts = run_command("pdffonts '" + pdf + "'");
        const std::regex line(R"(\n(\S+) .*(yes|no) +(yes|no) +(yes|no) +\d+ +\d+)");
        int embedded = 0;
        for (std::sregex_iterator i(fonts.begin(), fonts.end(), line), end; i != end; ++i) {
            const std::string name = (*i)[1];
            if (std::regex_match(name, std::regex("(Courier|Helvetica|Times)(-.*)?")))
                continue;
            ++embedded;
            EXPECT_EQ((*i)[2], "yes") << name;
            EXPECT_EQ((*i)[3], "yes") << name;
            EXPECT_EQ((*i)[4], "yes") << name;
        }
        EXPECT_GE(embedded, 1) << fonts;
        EXPECT_EQ(run_command("qpdf --check '" + pdf + "' >/dev/null 2>&1; echo $?"), "0\n");
    }

    // The PDF writer names the character no font holds once, on one line of the run's log, and
    // shows it as "?".
    std::remove(folder.file("tarvex.log").c_str());
    std::string said;
    ASSERT_EQ(run("desformat=PDF desname=names.pdf", &said), 0) << said;
    EXPECT_NE(run_command("pdftotext '" + folder.file("names.pdf") + "' -").find("A?B"), std::string::npos);
    const std::string log = slurp(folder.file("tarvex.log"));
    const std::regex warning("KVX-1892: [^\n]*U\\+13000[^\n]*\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), warning), std::sregex_iterator()), 1) << log;
}

// The characters of a UTF-8 text up to a byte offset.
size_t characters(const std::string &text, size_t bytes)
{
    size_t n = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i)
        n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return n;
}

// Character mode writes a text file in UTF-8 with every letter as it is, each in one cell: a
// name and the salary after it stand in the columns of a name in ASCII.
TEST_F(EveryLetter, EachNameReachesTheCharacterModeTextInTheColumnsOfTheOthers)
{
    std::string said;
    ASSERT_EQ(run("mode=character desname=names.txt", &said), 0) << said;
    const std::string text = slurp(folder.file("names.txt"));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Where a name and its salary begin, in characters.
    auto columns = [&](const std::string &line, const std::string &name) {
        const size_t at = line.find(name), salary = line.find_first_of("0123456789", at + name.size());
        return std::make_pair(characters(line, at), characters(line, salary));
    };
    std::pair<size_t, size_t> plain{0, 0};
    for (const std::string &l : lines)
        if (l.find("NELSON1") != std::string::npos)
            plain = columns(l, "NELSON1");
    ASSERT_GT(plain.second, plain.first) << text;
    std::vector<std::string> names;
    for (const Name &n : kNames)
        names.push_back(n.text);
    names.push_back("A" + std::string(kNoFont) + "B");
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        size_t found = 0;
        for (const std::string &l : lines)
            if (l.find(name) != std::string::npos) {
                ++found;
                EXPECT_EQ(columns(l, name), plain) << l;
            }
        EXPECT_GE(found, 1u) << text;
    }
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
}

// PostScript carries the fonts of the characters Courier lacks: Ghostscript's PDF of it gives
// every name back to poppler, the character no font holds as "?", named once in the log.
TEST_F(EveryLetter, EachNameReachesThePostScriptInAFontItCarries)
{
    std::string said;
    ASSERT_EQ(run("mode=character desformat=postscript desname=names.ps", &said), 0) << said;
    const std::string pdf = folder.file("names.pdf");
    ASSERT_EQ(run_command("ps2pdf '" + folder.file("names.ps") + "' '" + pdf + "' 2>&1; echo $?"), "0\n");
    const std::string text = without_marks(run_command("pdftotext '" + pdf + "' -"));
    for (const Name &n : kNames)
        EXPECT_NE(text.find(n.text), std::string::npos) << n.text << " in\n" << text;
    EXPECT_NE(text.find("A?B"), std::string::npos) << text;
    // The fonts beyond Courier came in the PostScript: TrueType outlines with their text.
    const std::string fonts = run_command("pdffonts '" + pdf + "'");
    const std::regex line(R"(\n(\S+) +TrueType .*(yes|no) +(yes|no) +(yes|no) +\d+ +\d+)");
    int carried = 0;
    for (std::sregex_iterator i(fonts.begin(), fonts.end(), line), end; i != end; ++i) {
        ++carried;
        EXPECT_EQ((*i)[2], "yes") << (*i)[1];
        EXPECT_EQ((*i)[4], "yes") << (*i)[1];
    }
    EXPECT_GE(carried, 3) << fonts;
    const std::string log = slurp(folder.file("tarvex.log"));
    const std::regex warning("KVX-1892: [^\n]*U\\+13000[^\n]*\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), warning), std::sregex_iterator()), 1) << log;
}

TEST_F(EveryLetter, EachNameReachesTheHtmlAsItIsUnderItsCharset)
{
    std::string said;
    ASSERT_EQ(run("desformat=HTML desname=names.html", &said), 0) << said;
    const std::string html = slurp(folder.file("names.html"));
    EXPECT_NE(html.find("charset=UTF-8"), std::string::npos);
    for (const Name &n : kNames)
        EXPECT_NE(html.find(n.text), std::string::npos) << n.text;
}

} // namespace
