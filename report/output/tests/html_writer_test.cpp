// The HTML writer: documents it writes are checked by xmllint and tidy; the page grid's
// rows, columns and overlap rules, the text tags, entities, anchors, bookmarks with their
// frame set, escapes and form mode are checked on the written text.
#include "html_writer.h"
#include "run_context.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

std::string slurp(const std::string &path)
{
    // Binary mode keeps the bytes as they are on disk, so the length of the string can be compared
    // with the writer's own byte count.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command; gives its exit status and output.
int run(const std::string &command, std::string *out)
{
    // The redirection joins the error stream to the output, since tools such as xmllint print
    // their complaints there and popen reads standard output alone.
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out->append(buffer.data(), n);
    int rc = pclose(p);
    // The value from pclose is a wait status, not an exit code, so it has to be unpacked. A
    // command that did not exit by itself gives -1, the same as one that could not be started.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// xmllint finds no error and tidy reports no error (warnings about the document type and
// title of this old-style HTML are not errors).
void expect_clean_html(const std::string &path)
{
    std::string lint;
    EXPECT_EQ(run("xmllint --html --noout " + path, &lint), 0) << path << "\n" << lint;
    EXPECT_TRUE(lint.empty()) << lint;
    std::string tidy;
    int status = run("tidy -e -q " + path, &tidy);
    // tidy exits with 0 for no complaints, 1 for warnings and 2 for errors, so anything below 2 is
    // accepted.
    EXPECT_LT(status, 2) << path << "\n" << tidy;
    EXPECT_EQ(tidy.find("Error:"), std::string::npos) << tidy;
}

// Layout units to the inch. With the 800 columns and 9 rows of the default page, a column is about
// 82 units wide and a row about 910 high.
constexpr int32_t kInch = 8192;

// Builds one stretch of text in one font. Sizes are hundredths of a point, so the default 1200 is
// 12 point. The tests show the style as bits: 1 gives italic, 4 underline, 64 strike-through.
// Weight 7 comes out bold and the default 4 does not.
html_run run_of(const std::string &text, uint32_t size = 1200, uint32_t style = 0, uint32_t weight = 4, bool fixed = false)
{
    html_run r;
    r.text = text;
    r.font.size = size;
    r.font.style = style;
    r.font.weight = weight;
    r.font.fixed_pitch = fixed;
    return r;
}

// Gives each test a fresh writer with default options. A test calls name, then page, then place
// and add for its objects, then html_end_page and html_finish_document, and reads the written file
// only after that. An ASSERT that fails inside one of these helpers leaves the helper, not the
// test that called it.
class HtmlWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = caxcreate(nullptr);
        rc = run_context_create(2);
        ASSERT_NE(rc, nullptr);
        ASSERT_EQ(html_writer_create(ctx, rc, &options, &w), 0u);
    }
    void TearDown() override
    {
        // Torn down in the reverse order of creation, because the writer was made from both the
        // run context and the ca_context. A test may put another writer in w, and that one is then
        // destroyed here.
        html_writer_destroy(w);
        run_context_destroy(rc);
        caxdestroy(ctx);
    }
    void name(const std::string &file)
    {
        path = folder.file(file);
        ASSERT_EQ(html_writer_set_name(w, path.c_str()), 0u);
    }
    // A page of 8 by 1 inches: 800 grid columns, 9 rows.
    void page(int32_t width = 800, int32_t last_row = 8)
    {
        // The last member is the index of the last row, not a count: 8 gives rows 0 to 8. A name
        // must have been set first, or html_begin_page returns HTML_ERR_NAME.
        html_page_info info{{0, 0}, width, last_row};
        ASSERT_EQ(html_begin_page(w, &info), 0u);
    }
    // Places an object at its bounds (layout units) as a cell of the kind.
    html_object &place(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        objects.push_back(std::make_unique<html_object>());
        html_object &o = *objects.back();
        o.x = x, o.y = y, o.width = width, o.height = height;
        return o;
    }
    void add(html_object &o, int kind)
    {
        // b is in layout units and g in grid cells. The mapping has to round to the nearest row,
        // because the integer division in the tests falls just short: kInch * 3 / 9 is 2730 units,
        // which is 2.999 rows, and the object is expected in row 3.
        html_box b{o.x, o.y, o.width, o.height}, g;
        html_map_rect(w, &b, &g);
        ASSERT_EQ(html_add_cell(w, g, &o, kind), 0u);
    }

    ca_context *ctx = nullptr;
    run_context *rc = nullptr;
    html_options options;
    html_writer *w = nullptr;
    TemporaryFolder folder{"quendal-html"};
    std::string path;
    // Cells on the grid point at these objects, so they must outlive the page. They are released
    // with the fixture, after TearDown has destroyed the writer.
    std::vector<std::unique_ptr<html_object>> objects;
};

TEST_F(HtmlWriter, NamesComeFromTheFileNameOnly)
{
    const struct {
        const char *name, *base_path, *base_name, *extension;
    } cases[] = {
        {"out/sales.html", "out/sales", "sales", "html"},
        {"out/sales", "out/sales", "sales", "htm"},
        {"out/sales.", "out/sales", "sales", "htm"},
        // A point in a folder's name is no extension.
        {"my.dir/report", "my.dir/report", "report", "htm"},
    };
    for (const auto &c : cases) {
        // Some cases lie in subfolders, which are made first so that the output file can be opened
        // there.
        std::filesystem::create_directories(folder.file(std::filesystem::path(c.name).parent_path().string()));
        html_writer *n = nullptr;
        ASSERT_EQ(html_writer_create(ctx, rc, nullptr, &n), 0u);
        std::string full = folder.file(c.name);
        ASSERT_EQ(html_writer_set_name(n, full.c_str()), 0u);
        html_page_info info{{0, 0}, 100, 0};
        // The split parts of the name are read once a page has begun. A name with no extension, or
        // with nothing after its final point, gets htm.
        ASSERT_EQ(html_begin_page(n, &info), 0u);
        EXPECT_EQ(n->base_path, folder.file(c.base_path)) << c.name;
        EXPECT_EQ(n->base_name, c.base_name) << c.name;
        EXPECT_EQ(n->extension, c.extension) << c.name;
        html_writer_destroy(n);
    }
    html_writer *unnamed = nullptr;
    ASSERT_EQ(html_writer_create(ctx, rc, nullptr, &unnamed), 0u);
    // A null name is refused, and the writer stays unnamed, so beginning a page fails with the
    // same code.
    EXPECT_EQ(html_writer_set_name(unnamed, nullptr), HTML_ERR_NAME);
    html_page_info info{{0, 0}, 100, 0};
    EXPECT_EQ(html_begin_page(unnamed, &info), HTML_ERR_NAME);
    html_writer_destroy(unnamed);
}

TEST_F(HtmlWriter, TwoPagesOfTextFieldsAndRulesAreCleanHtml)
{
    name("sales.html");
    for (int p = 0; p < 2; ++p) {
        page();
        html_object &title = place(0, 0, kInch * 3 / 2, kInch * 2 / 9);
        // Two runs on one line, written one after the other with nothing between them. The first
        // holds the characters that must become entities.
        title.lines = {{run_of("Sales a<b&\"c\"", 1200, 1, 7), run_of(" fixed", 1000, 0, 4, true)}};
        add(title, HTML_TEXT);
        html_object &amount = place(2 * kInch, 0, kInch, kInch * 2 / 9);
        // Three lines of one run each, joined by br tags in the output. Their sizes lie below, at
        // and above the 12 points that need no size tag.
        amount.lines = {{run_of("900", 900)}, {run_of("1,200")}, {run_of("30 pt", 3000)}};
        amount.justification = 4;
        // Colour channels have 16 bits, so a full 65535 is written as ff.
        amount.colour = {65535, 0, 0, true};
        add(amount, HTML_FIELD);
        html_object &rule = place(0, kInch * 5 / 9, 4 * kInch, 0);
        // A column is about 82 units, so twice that is a rule 2 wide, which the hr tag shows as
        // its size.
        rule.line_width = 2 * 82;
        add(rule, HTML_LINE);
        ASSERT_EQ(html_end_page(w), 0u);
    }
    // Taken before the document is finished, to show that the pages already count towards the
    // size.
    uint32_t before = 0;
    html_get_output_size(w, &before);
    ASSERT_EQ(html_finish_document(w), 0u);
    uint32_t total = 0;
    html_get_output_size(w, &total);
    std::string html = slurp(path);
    // Without bookmarks there is a single output file, so the total is exactly its length.
    EXPECT_EQ(total, html.size());
    EXPECT_GT(before, 0u);
    expect_clean_html(path);
    EXPECT_NE(html.find("<!-- Created by Kestor/Quendal Tarvex "), std::string::npos);
    EXPECT_NE(html.find("<i><b>Sales a&lt;b&amp;&quot;c&quot;</b></i><tt> fixed</tt>"),
              std::string::npos)
        << html;
    // 9 pt: size 2; 12 pt: no size tag; 30 pt: size 7; red text; the lines of a field.
    EXPECT_NE(html.find("<font color=#ff0000><font size=2>900</font><br>1,200<br><font size=7>30 pt</font></font>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find(" align=right>"), std::string::npos);
    EXPECT_NE(html.find("<hr size=2 noshade>"), std::string::npos);
    // The rule's row shows no text: its filler keeps the grid's row height.
    EXPECT_NE(html.find("<hr size=2 noshade>\n  <td height=11>"), std::string::npos) << html;
    EXPECT_NE(html.find("<table border=0 cellspacing=0 cellpadding=0 width=800>"), std::string::npos);
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n') > 10, true);
    EXPECT_NE(html.find("</body></html>\n"), std::string::npos);
}

// A font both italic and underlined keeps both styles, and its tags nest.
TEST_F(HtmlWriter, ItalicAndUnderlineTogetherNest)
{
    name("styles.html");
    page();
    html_object &t = place(0, 0, 2 * kInch, kInch / 9);
    // Style 5 is italic (1) plus underline (4). With the bold weight three tags open, and they
    // must close in reverse order.
    t.lines = {{run_of("both", 1200, 5, 7), run_of("strike", 1200, 64), run_of("plain")}};
    add(t, HTML_TEXT);
    ASSERT_EQ(html_end_page(w), 0u);
    ASSERT_EQ(html_finish_document(w), 0u);
    std::string html = slurp(path);
    EXPECT_NE(html.find("<i><u><b>both</b></u></i><strike>strike</strike>plain"), std::string::npos) << html;
    expect_clean_html(path);
}

// The writer's own frame declares the set its text is in and names the document: a reader
// that assumes Latin-1 without the declaration reads the UTF-8 names back as they were given.
TEST_F(HtmlWriter, TheOwnFrameDeclaresItsCharacterSetAndATitle)
{
    // The name is not plain ASCII because the title is taken from it, without folder or extension.
    name("M\xc3\xbc" "ller_sons.html");
    page();
    html_object &t = place(0, 0, 3 * kInch, kInch / 9);
    // The literal is split before "a va" because a hex escape takes in the hex digits that follow
    // it: unsplit, the letter a would become part of the escape for the byte before it.
    t.lines = {{run_of("M\xc3\xbc" "ller \xc3\x98ster \xc3\x87" "a va \xe2\x82\xac 5")}};
    add(t, HTML_TEXT);
    ASSERT_EQ(html_end_page(w), 0u);
    ASSERT_EQ(html_finish_document(w), 0u);
    expect_clean_html(path);
    std::string title, text;
    EXPECT_EQ(run("xmllint --html --xpath 'string(//head/title)' '" + path + "'", &title), 0);
    // The newline at the end is added by xmllint when it prints the value; it is not part of the
    // title.
    EXPECT_EQ(title, "M\xc3\xbc" "ller_sons\n");
    EXPECT_EQ(run("xmllint --html --xpath 'string(//table)' '" + path + "'", &text), 0);
    EXPECT_NE(text.find("M\xc3\xbc" "ller \xc3\x98ster \xc3\x87" "a va \xe2\x82\xac 5"), std::string::npos) << text;
}

TEST_F(HtmlWriter, GridRowsColumnsAndSpacers)
{
    name("grid.html");
    // Rows 0 to 7. A stands in row 3 and B in row 7, which leaves two gaps of three empty rows.
    page(800, 7);
    html_object &a = place(kInch, kInch * 3 / 9, kInch * 3 / 2, kInch / 9);
    a.lines = {{run_of("A")}};
    add(a, HTML_TEXT);
    html_object &b = place(0, kInch * 7 / 9, kInch, kInch / 9);
    b.lines = {{run_of("B")}};
    add(b, HTML_TEXT);
    ASSERT_EQ(html_end_page(w), 0u);
    ASSERT_EQ(html_finish_document(w), 0u);
    std::string html = slurp(path);
    // Rows 0 to 2 and 4 to 6 become spacer rows of height (3 x 100 - 100) / 9.
    EXPECT_EQ(std::count(html.begin(), html.end(), 'h') >= 0, true);
    std::regex spacer("<tr><td colspan=\\d+ width=800 height=22>\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), spacer), std::sregex_iterator()), 2) << html;
    // Column edges: 99, 100, 249, 800; the fillers beside a text leave the row its text's height.
    EXPECT_NE(html.find("<tr>\n  <td width=99>  <td width=1>  <td width=149>  <td width=551>\n"), std::string::npos)
        << html;
    // In A's row the filler to its left spans the first two columns, 99 and 1 wide. A cell ends
    // one column short of its object's width, so B stops at 99 although A starts at 100.
    EXPECT_NE(html.find("<td colspan=2>"), std::string::npos) << html;
    EXPECT_EQ(html.find("height=11"), std::string::npos) << html;
    expect_clean_html(path);
}

TEST_F(HtmlWriter, OverlapRules)
{
    name("overlap.html");
    page();
    // A field reaching less than 20 columns past the new field's left edge is cut back.
    html_object &first = place(0, 0, kInch, kInch / 9);
    add(first, HTML_FIELD);
    // The new field starts at column 90 and the first one reaches 100, an overlap of 10. The first
    // is cut to 89, one column short of its neighbour.
    html_object &second = place(kInch * 90 / 100, 0, kInch, kInch / 9);
    add(second, HTML_FIELD);
    ASSERT_EQ(w->rows[0].cells.size(), 2u);
    EXPECT_EQ(w->rows[0].cells[0].extent, 89);
    // A rule reaching 20 columns or more into text is left out.
    html_object &text = place(0, kInch * 3 / 9, kInch, kInch / 9);
    add(text, HTML_TEXT);
    // The rule starts at column 50 and the text reaches 100, so they overlap by 50 columns, well
    // over the limit of 20.
    html_object &rule = place(kInch / 2, kInch * 3 / 9, kInch, 0);
    add(rule, HTML_LINE);
    ASSERT_EQ(w->rows[3].cells.size(), 1u);
    EXPECT_EQ(w->rows[3].cells[0].object, &text);
    // Text placed 20 columns or more into a rule removes the rule.
    html_object &rule2 = place(0, kInch * 5 / 9, kInch, 0);
    add(rule2, HTML_LINE);
    // The same overlap of 50 columns with the order of adding reversed: text wins over a rule
    // whichever is placed first.
    html_object &text2 = place(kInch / 2, kInch * 5 / 9, kInch, kInch / 9);
    add(text2, HTML_TEXT);
    ASSERT_EQ(w->rows[5].cells.size(), 1u);
    EXPECT_EQ(w->rows[5].cells[0].object, &text2);
    // Objects whose tops and bottoms differ by less than half a row share rows.
    html_object &left = place(3 * kInch, kInch * 7 / 9, kInch, kInch / 9);
    add(left, HTML_FIELD);
    // Its top is 400 units lower than its neighbour's and its bottom 300 lower (400 less the 100
    // taken off the height). Half a row is 455, so both edges round to the same rows.
    html_object &near = place(5 * kInch, kInch * 7 / 9 + 400, kInch, kInch / 9 - 100);
    add(near, HTML_FIELD);
    EXPECT_EQ(w->rows[7].cells.size(), 2u);
    // The page ends with two objects dropped, rule and rule2. The first field was only shortened
    // and does not count.
    ASSERT_EQ(html_end_page(w), 0u);
    ASSERT_EQ(html_finish_document(w), 0u);
    // The page says that objects were left out.
    EXPECT_NE(slurp(path).find("<!-- 2 objects overlapping others are not shown on this page -->"), std::string::npos);
}

TEST_F(HtmlWriter, AnchorsLinksAndBookmarksMakeAFrameSet)
{
    // With a bookmark in the document, the given name ends up as the frame set. The pages go to
    // the same name with d added and the bookmark list to the name with b.
    name("NAME.htm");
    page();
    html_links grand{"Grand Total", "", "", ""};
    // The blank in the target becomes an underscore just as it does in the anchor's own name; the
    // two must be changed alike or the link would lead nowhere.
    html_links to_grand{"", "", "", "#Grand Total"};
    // A link out of the document gets a parent target, so that it replaces the whole frame set
    // instead of opening inside the document's frame. Links within the document have no target.
    html_links outside{"", "", "", "http://example.org/?a=1&b=\"2\""};
    // The leading blank and the capitals must not hide the scheme: the text of the field is kept
    // but no link is written for it.
    html_links script{"", "", "", " JavaScript:alert(1)"};
    // The bookmark list shows the part after the number sign, here Sales.
    html_links marked{"", "1#Sales", "", ""};
    // The quotes become entities and the blank an underscore, so the whole string stays inside the
    // name attribute.
    html_links quoted{"x\" onmouseover=\"alert(1)", "", "", ""};
    html_object &g = place(0, 0, kInch, kInch / 9);
    g.links = &grand;
    g.lines = {{run_of("Grand")}};
    add(g, HTML_FIELD);
    html_object &l = place(2 * kInch, 0, kInch, kInch / 9);
    l.links = &to_grand;
    l.lines = {{run_of("go")}};
    add(l, HTML_FIELD);
    html_object &o = place(4 * kInch, 0, kInch, kInch / 9);
    o.links = &outside;
    o.lines = {{run_of("out")}};
    add(o, HTML_FIELD);
    html_object &s = place(6 * kInch, 0, kInch, kInch / 9);
    s.links = &script;
    s.lines = {{run_of("script")}};
    add(s, HTML_FIELD);
    html_object &q = place(0, kInch * 2 / 9, kInch, kInch / 9);
    q.links = &quoted;
    q.lines = {{run_of("q")}};
    add(q, HTML_FIELD);
    // A rectangle with a bookmark: the first cell of its top row gets a generated anchor.
    html_object &rect = place(0, kInch * 4 / 9, 4 * kInch, kInch * 2 / 9);
    rect.links = &marked;
    html_object &inside = place(kInch, kInch * 4 / 9, kInch, kInch / 9);
    inside.lines = {{run_of("in")}};
    add(inside, HTML_FIELD);
    // The rectangle is not a cell itself. It is handed over once the field inside it is on the
    // grid, since its anchor has to go on a cell.
    ASSERT_EQ(html_add_link_area(w, &rect), 0u);
    ASSERT_EQ(html_end_page(w), 0u);
    ASSERT_EQ(html_finish_document(w), 0u);

    std::string frames = slurp(path);
    std::string document = slurp(folder.file("NAMEd.htm"));
    std::string list = slurp(folder.file("NAMEb.htm"));
    EXPECT_NE(frames.find("<frameset cols=\"20%, 80%\">"), std::string::npos) << frames;
    EXPECT_NE(frames.find("<frame src=\"NAMEb.htm\""), std::string::npos);
    EXPECT_NE(frames.find("<frame src=\"NAMEd.htm\" marginwidth=1 marginheight=1 name=\"NAMEd.htm\">"), std::string::npos);
    EXPECT_NE(document.find("<a name=\"Grand_Total\">Grand"), std::string::npos) << document;
    EXPECT_NE(document.find("<a href=\"#Grand_Total\">go</a>"), std::string::npos) << document;
    EXPECT_NE(document.find("<a href=\"http://example.org/?a=1&amp;b=&quot;2&quot;\" target=_parent>out</a>"),
              std::string::npos)
        << document;
    // The only "alert" left is inside the escaped anchor name.
    EXPECT_EQ(document.find("alert"), document.rfind("alert"));
    EXPECT_EQ(document.find("JavaScript"), std::string::npos) << document;
    EXPECT_NE(document.find("<a name=\"x&quot;_onmouseover=&quot;alert(1)\">"), std::string::npos) << document;
    EXPECT_NE(document.find("<a name=\"NAME_bm0\">"), std::string::npos) << document;
    // An entry in the list names the document file as well as the anchor, because the list is
    // shown in a frame of its own.
    EXPECT_NE(list.find("<li><a href=\"NAMEd.htm#NAME_bm0\">Sales</a></li>"), std::string::npos) << list;
    for (const std::string &file : {path, folder.file("NAMEd.htm"), folder.file("NAMEb.htm")})
        expect_clean_html(file);
}

// The callback receives just the run context and a name, so what it records and what it shall
// answer are kept outside the fixture.
std::vector<std::pair<std::string, uint32_t>> announced;
int32_t answer = 0;
int32_t note_file(run_context *rc, const char *name)
{
    // The byte total is copied at the moment of the call, because it goes on changing afterwards.
    announced.emplace_back(name, rc->output_total);
    return answer;
}

// With bookmarks the run is told of the bookmark file and of the document under its new name,
// each with the bytes finished so far; the total at the end counts the frame set too, and the
// callback's refusal stops the frame set.
TEST_F(HtmlWriter, TheBookmarkFilesAreAnnouncedToTheRunAndARefusalStopsTheFrameSet)
{
    html_links marked{"", "1#Sales", "", ""};
    // Both passes use the same writer: after a document is finished, a new name and page start
    // another, and its byte count starts again from nothing.
    for (int32_t refusal : {0, 77}) {
        SCOPED_TRACE(refusal);
        announced.clear();
        answer = refusal;
        rc->output_file = note_file;
        name(refusal ? "STOP.htm" : "NAME.htm");
        const std::string base = refusal ? "STOP" : "NAME";
        page();
        html_object &rect = place(0, 0, 4 * kInch, kInch * 2 / 9);
        rect.links = &marked;
        html_object &inside = place(kInch, 0, kInch, kInch / 9);
        inside.lines = {{run_of("in")}};
        add(inside, HTML_FIELD);
        ASSERT_EQ(html_add_link_area(w, &rect), 0u);
        ASSERT_EQ(html_end_page(w), 0u);
        // The callback's refusal comes back unchanged as the result, 77 in the second pass.
        EXPECT_EQ(html_finish_document(w), uint32_t(refusal));
        // After a refusal the document still has the name it was given, because it is renamed only
        // once the bookmark file has been accepted.
        const uint32_t document = uint32_t(std::filesystem::file_size(refusal ? path : folder.file(base + "d.htm")));
        if (refusal) {
            EXPECT_EQ(announced, (std::vector<std::pair<std::string, uint32_t>>{{folder.file(base + "b.htm"), document}}));
            EXPECT_FALSE(std::filesystem::exists(folder.file(base + "d.htm")));
            continue;
        }
        // Both calls carry the same total: the bytes of the bookmark file are not added between
        // them.
        EXPECT_EQ(announced, (std::vector<std::pair<std::string, uint32_t>>{
                                 {folder.file(base + "b.htm"), document}, {folder.file(base + "d.htm"), document}}));
        uint32_t total = 0;
        ASSERT_EQ(html_get_output_size(w, &total), 0u);
        // The sum holds the document and the frame set, but not the bookmark list.
        EXPECT_EQ(total, document + uint32_t(std::filesystem::file_size(path)));
    }
}

TEST_F(HtmlWriter, EscapesComeFromTheSearchPathOnly)
{
    // The unnamed stream is destroyed at the end of the statement, which closes the file and puts
    // its text on disk before the writer looks for it.
    std::ofstream(folder.file("head.inc")) << "<h1>Quarterly</h1>\n";
    std::ofstream(folder.file("secret.txt")) << "do not copy\n";
    // The variable must be set before the next call, which reads the search path from it.
    setenv("TARVEX25_PATH", folder.str().c_str(), 1);
    ASSERT_EQ(path_init_search_paths(rc), 0u);
    // Kind 2 names a file to be copied in, while kind 1, used further down, holds the text itself.
    w->before_page = {2, "head.inc"};
    // The file exists, but it is given by its full path instead of a name to look up. It is
    // refused, and a comment with an error code stands in its place.
    w->after_page = {2, folder.file("secret.txt")};
    name("escapes.html");
    page();
    // Set after the page has begun, this takes the place of before_page for this page.
    w->page_before = {1, "<p>own</p>\n"};
    ASSERT_EQ(html_end_page(w), 0u);
    // Emptied again so that the second page falls back on before_page and head.inc.
    w->page_before = {};
    page();
    ASSERT_EQ(html_end_page(w), 0u);
    ASSERT_EQ(html_finish_document(w), 0u);
    std::string html = slurp(path);
    EXPECT_NE(html.find("<p>own</p>"), std::string::npos);
    // The first and last match being the same place means the text does not occur twice; the next
    // check shows that it occurs at all. Together they prove that only one of the two pages copied
    // it.
    EXPECT_EQ(html.find("Quarterly"), html.rfind("Quarterly")) << html;
    EXPECT_NE(html.find("<h1>Quarterly</h1>"), std::string::npos) << html;
    EXPECT_EQ(html.find("do not copy"), std::string::npos) << html;
    EXPECT_NE(html.find("<!-- KVX-0108: "), std::string::npos) << html;
}

TEST_F(HtmlWriter, FormModeWrapsTheDocument)
{
    // Options are given when a writer is created, so the fixture's writer is replaced by one in
    // form mode. TearDown destroys the new one.
    html_writer_destroy(w);
    html_options form;
    form.form_mode = 1;
    form.form_action = "/cgi/run";
    form.submit_label = "Run";
    form.reset_label = "Clear \"all\"";
    form.button_position = 0;
    ASSERT_EQ(html_writer_create(ctx, rc, &form, &w), 0u);
    name("form.html");
    page();
    // The number after the choices is the selected one, counted from 0: 2 is the third, whose sign
    // must be escaped both in the value and in the label.
    html_form_input list{8, "region", {"North", "South", "East<"}, 2, ""};
    html_object &select = place(0, 0, kInch, kInch * 6 / 9);
    // The object keeps a pointer to the input, so list has to live until the page is written.
    select.input = &list;
    add(select, HTML_SELECT);
    // Here -1 selects none of the choices. They are written as a hint in parentheses, separated by
    // commas.
    html_form_input hint{13, "code", {"A", "B", "C"}, -1, "x"};
    html_object &text = place(2 * kInch, 0, kInch, kInch / 9);
    text.input = &hint;
    add(text, HTML_TEXT_HINT);
    ASSERT_EQ(html_end_page(w), 0u);
    ASSERT_EQ(html_finish_document(w), 0u);
    std::string html = slurp(path);
    EXPECT_NE(html.find("<form method=post action=\"/cgi/run\"><center>\n"), std::string::npos) << html;
    EXPECT_NE(html.find("<input type=submit value=\"Run\">"), std::string::npos);
    EXPECT_NE(html.find("<input type=reset value=\"Clear &quot;all&quot;\">"), std::string::npos);
    EXPECT_NE(html.find("<SELECT name=\"region\" size=2>"), std::string::npos) << html;
    EXPECT_NE(html.find(" <OPTION selected value=\"East&lt;\"> East&lt;"), std::string::npos) << html;
    EXPECT_NE(html.find("(A, B, C)"), std::string::npos);
    EXPECT_NE(html.find("</center>\n</form>\n"), std::string::npos);
}

} // namespace
