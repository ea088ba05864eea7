// The tree the parser builds: every rule of the grammar that needs an action has one, and each
// unit of the corpus gives the reviewed dump of its tree (kinds, texts, lines and columns).
// Set QUENDAL_WRITE_GOLDEN to write the dumps afresh for review.
#include "front.h"
#include "tree_builder.h"

#include "../../base/tests/engine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef PXN_CORPUS_DIR
#error "PXN_CORPUS_DIR names the corpus folder"
#endif

namespace {

struct TreeTest : EngineFixture {
    // Parses the unit into a fresh library unit; its dump, or the first report.
    std::string tree_of(const std::string &text, int32_t *result = nullptr)
    {
        seen.clear();
        pl_library_unit *unit = new_unit("U");
        const int32_t r = pcisyn(&ectx, unit, text.data(), static_cast<uint32_t>(text.size()));
        if (result)
            *result = r;
        std::string out;
        EXPECT_EQ(raised([&] {
                      ph1_tree_text(&ectx, pl_udp(&ectx, unit),
                                    [](void *s, const char *t, uint32_t n) { static_cast<std::string *>(s)->append(t, n); },
                                    &out);
                  }),
                  0);
        return out;
    }
};

TEST_F(TreeTest, EveryRuleThatNeedsAnActionHasOne)
{
    for (int rule : pxn_rules_without_action())
        ADD_FAILURE() << "rule without action: " << rule;
    for (const char *text : pxn_actions_without_rule())
        ADD_FAILURE() << "action names no rule: " << text;
}

// A corpus file holds units, each opened by a line "-- unit NAME"; its golden holds, for each
// unit, the same line and then the unit's dump.
std::vector<std::pair<std::string, std::string>> units_of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::pair<std::string, std::string>> units;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("-- unit ", 0) == 0)
            units.emplace_back(line.substr(8), "");
        else if (!units.empty())
            units.back().second += line + "\n";
    }
    return units;
}

class CorpusTree : public TreeTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CorpusTree, EachUnitGivesItsReviewedTree)
{
    const std::string base = std::string(PXN_CORPUS_DIR) + "/" + GetParam();
    std::string dumps;
    const auto units = units_of(base + ".qro");
    ASSERT_FALSE(units.empty()) << base;
    for (const auto &[name, text] : units) {
        int32_t result = -1;
        const std::string tree = tree_of(text, &result);
        EXPECT_EQ(result, 0) << name;
        for (const reported_message &m : seen)
            ADD_FAILURE() << name << " reported " << m.number << " at " << m.line << ":" << m.column << " " << m.text;
        dumps += "-- unit " + name + "\n" + tree;
    }
    const std::string golden_path = base + ".tree";
    if (std::getenv("QUENDAL_WRITE_GOLDEN"))
        std::ofstream(golden_path) << dumps;
    std::ifstream golden_file(golden_path);
    std::stringstream golden;
    golden << golden_file.rdbuf();
    // The first line that differs, so that a failure reads short.
    std::istringstream got(dumps), want(golden.str());
    std::string g, w;
    std::string unit;
    for (int k = 1;; ++k) {
        const bool more_got = static_cast<bool>(std::getline(got, g));
        const bool more_want = static_cast<bool>(std::getline(want, w));
        if (!more_got && !more_want)
            break;
        if (more_got && g.rfind("-- unit ", 0) == 0)
            unit = g;
        if (!more_got || !more_want || g != w) {
            ADD_FAILURE() << golden_path << " line " << k << " (" << unit << "): want \"" << (more_want ? w : "<end>")
                          << "\", got \"" << (more_got ? g : "<end>") << "\"";
            break;
        }
    }
}

// Each wrong unit gives its reports through slot 1, one per error, with the message file's
// texts; the golden holds them after each unit's line.
TEST_F(TreeTest, EachWrongUnitGivesItsReviewedReports)
{
    const std::string base = std::string(PXN_CORPUS_DIR) + "/wrong";
    std::string reports;
    for (const auto &[name, text] : units_of(base + ".qro")) {
        int32_t result = 0;
        tree_of(text, &result);
        EXPECT_NE(result, 0) << name;
        EXPECT_FALSE(seen.empty()) << name;
        reports += "-- unit " + name + "\n";
        for (const reported_message &m : seen)
            reports += std::to_string(m.number) + " " + std::to_string(m.line) + ":" + std::to_string(m.column) + " " +
                       m.text + "\n";
    }
    const std::string golden_path = base + ".reports";
    if (std::getenv("QUENDAL_WRITE_GOLDEN"))
        std::ofstream(golden_path) << reports;
    std::ifstream golden_file(golden_path);
    std::stringstream golden;
    golden << golden_file.rdbuf();
    EXPECT_EQ(reports, golden.str());
}

// In a UTF-8 session the tree's columns count characters and its texts are the source's bytes;
// python3 finds where each name and string starts, counting characters its own way.
TEST_F(TreeTest, Utf8ColumnsCountCharactersAndTextsAreTheSourceBytes)
{
    ls_handle utf8{};
    const char setting[] = "AMERICAN_AMERICA.UTF8";
    ASSERT_NE(ls_handle_from_text(setting, sizeof setting - 1, &utf8, env), nullptr);
    ectx.language = &utf8;
    const std::string source = "declare\n  ñame varchar2(10) := 'café';\n  Ωx number;\nbegin\n"
                               "  ñame := '日本' || ñame; Ωx := 1;\nend;\n";
    int32_t result = -1;
    const std::string tree = tree_of(source, &result);
    ectx.language = nullptr;
    ASSERT_EQ(result, 0) << tree;
    const std::string path = ::testing::TempDir() + "/utf8_unit.qro";
    std::ofstream(path, std::ios::binary) << source;
    // Each name or string once per place, as "line:column text".
    const std::string script =
        "import re,sys\n"
        "src=open(sys.argv[1],encoding='utf-8').read()\n"
        "for n,line in enumerate(src.split('\\n'),1):\n"
        "  for m in re.finditer(r\"'([^']*)'|([^\\W\\d]\\w*)\", line):\n"
        "    word=m.group(1) if m.group(1) is not None else m.group(2)\n"
        "    col=m.start()+1+(1 if m.group(1) is not None else 0)\n"
        "    if any(ord(c)>127 for c in word): print('%d:%d %s'%(n,col,word))\n";
    const std::string script_path = ::testing::TempDir() + "/utf8_places.py";
    std::ofstream(script_path) << script;
    FILE *p = popen(("python3 " + script_path + " " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string places;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        places += buf;
    ASSERT_EQ(pclose(p), 0);
    std::istringstream want(places);
    std::string line;
    int checked = 0;
    while (std::getline(want, line)) {
        const std::string where = line.substr(0, line.find(' '));
        const std::string text = line.substr(line.find(' ') + 1);
        // The string's node stands at its opening quote, the text inside it.
        std::string expected = " " + where + " L_SYMREP=\"" + text + "\"";
        if (source.find("'" + text + "'") != std::string::npos) {
            const int col = std::stoi(where.substr(where.find(':') + 1)) - 1;
            expected = " " + where.substr(0, where.find(':') + 1) + std::to_string(col) + " L_SYMREP=\"" + text + "\"";
        }
        EXPECT_NE(tree.find(expected), std::string::npos) << expected << "\n" << tree;
        ++checked;
    }
    EXPECT_EQ(checked, 7);
}

// A unit long enough that every tree part runs over many pages and the sequence part past
// 0x7FFF elements, so that the later sequences start through the overflow part: each
// statement's tree, its line aside, is the first one's, and the block holds every statement.
TEST_F(TreeTest, EveryStatementOfALongUnitKeepsItsTree)
{
    constexpr int statements = 1700, nulls = 20;
    std::string inner = "  begin";
    for (int i = 0; i < nulls; ++i)
        inner += " null;";
    std::string source = "begin\n";
    for (int i = 0; i < statements; ++i)
        source += inner + " end;\n";
    source += "end;\n";
    int32_t result = -1;
    const std::string tree = tree_of(source, &result);
    for (const reported_message &m : seen)
        ADD_FAILURE() << "reported " << m.number << " at " << m.line << ":" << m.column << " " << m.text;
    ASSERT_EQ(result, 0);
    // The statements stand at indent 6 under the block's DS_STM; a statement's own lines follow
    // it, deeper.
    std::vector<std::string> trees;
    std::istringstream lines(tree);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == 6 && line.compare(6, 2, "- ") == 0)
            trees.emplace_back();
        else if (trees.empty() || indent <= 6)
            continue;
        // "KIND line:column": the line is the statement's own.
        const size_t colon = line.find(':');
        const size_t start = line.rfind(' ', colon) + 1;
        trees.back() += line.substr(0, start) + line.substr(colon) + "\n";
    }
    ASSERT_EQ(trees.size(), static_cast<size_t>(statements));
    size_t found = 0;
    for (size_t at = trees.front().find("D_NULL_S"); at != std::string::npos; at = trees.front().find("D_NULL_S", at + 1))
        ++found;
    EXPECT_EQ(found, static_cast<size_t>(nulls)) << trees.front();
    for (size_t i = 1; i < trees.size(); ++i)
        if (trees[i] != trees.front()) {
            ADD_FAILURE() << "statement " << i + 1 << ":\n" << trees[i] << "first:\n" << trees.front();
            break;
        }
}

// A query's WHERE, CONNECT BY, GROUP BY and HAVING may come in any order, each once: every
// order of every set of them makes the one table expression, the places of its parts aside.
TEST_F(TreeTest, AQuerysClausesInEveryOrderMakeOneTableExpression)
{
    const std::string clauses[] = {"where a > 1", "connect by prior a = b start with a = 2", "group by a, b",
                                   "having count(*) > 1"};
    const char *const attributes[] = {"A_WHERE ", "A_CONNEC ", "AS_GROUP ", "A_HAVING "};
    // The dump without its "line:column" marks.
    const auto placeless = [](const std::string &tree) {
        std::string out, line;
        std::istringstream lines(tree);
        while (std::getline(lines, line)) {
            const size_t colon = line.find(':');
            const size_t start = line.rfind(' ', colon);
            const size_t end = line.find(' ', colon);
            out += line.substr(0, start) + (end == std::string::npos ? "" : line.substr(end)) + "\n";
        }
        return out;
    };
    for (unsigned set = 1; set < 16; ++set) {
        std::vector<int> order;
        for (int c = 0; c < 4; ++c)
            if (set & (1u << c))
                order.push_back(c);
        std::string first;
        do {
            std::string text = "select a from t";
            for (int c : order)
                text += " " + clauses[c];
            int32_t result = -1;
            const std::string tree = placeless(tree_of(text + ";", &result));
            EXPECT_EQ(result, 0) << text;
            EXPECT_TRUE(seen.empty()) << text;
            if (first.empty())
                first = tree;
            else
                EXPECT_EQ(tree, first) << text;
        } while (std::next_permutation(order.begin(), order.end()));
        for (int c : order)
            EXPECT_NE(first.find(attributes[c]), std::string::npos) << first;
    }
}

// The kinds and attributes of the reviewed trees, as the dumps show them: inline texts and
// values, and the attribute (or AS_LIST for "-") under which each child stands.
std::map<std::string, std::set<std::string>> built_by_corpus()
{
    std::map<std::string, std::set<std::string>> built;
    for (const char *name : {"blocks", "declarations", "subprograms", "statements", "expressions", "packages", "sql",
                             "create_units", "cursors", "case"}) {
        std::ifstream in(std::string(PXN_CORPUS_DIR) + "/" + name + ".tree");
        std::vector<std::string> stack;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("-- unit ", 0) == 0) {
                stack.clear();
                continue;
            }
            const size_t indent = line.find_first_not_of(' ') / 2;
            std::istringstream words(line);
            // "- KIND l:c ...", "ATTRIBUTE KIND l:c ..." or "KIND l:c ...".
            std::string first, second, kind, label;
            words >> first >> second;
            if (first == "-") {
                kind = second;
                label = "AS_LIST";
            } else if (second.find(':') == std::string::npos) {
                label = first;
                kind = second;
            } else {
                kind = first;
                words.str(line.substr(line.find(second)));
                words.clear();
            }
            std::string word;
            while (words >> word)
                if (word.find('=') != std::string::npos)
                    built[kind].insert(word.substr(0, word.find('=')));
            stack.resize(std::min(stack.size(), indent));
            if (!stack.empty())
                built[stack.back()].insert(label);
            built[kind];
            stack.push_back(kind);
        }
    }
    return built;
}

// The grammar's README lists every kind a parse builds with the attributes it sets.
TEST(GrammarReadme, NamesEveryKindAndAttributeTheParserBuilds)
{
    std::map<std::string, std::set<std::string>> listed;
    std::ifstream in(std::string(PXN_CORPUS_DIR) + "/../../grammar/README.md");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| `", 0) != 0)
            continue;
        std::vector<std::string> cells;
        for (size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            cells.push_back(line.substr(at, bar - at));
        ASSERT_GE(cells.size(), 3u) << line;
        const std::string kind = cells[0].substr(cells[0].find('`') + 1, cells[0].rfind('`') - cells[0].find('`') - 1);
        std::set<std::string> &attributes = listed[kind];
        for (size_t q = cells[1].find('`'); q != std::string::npos; q = cells[1].find('`', cells[1].find('`', q + 1) + 1))
            attributes.insert(cells[1].substr(q + 1, cells[1].find('`', q + 1) - q - 1));
        EXPECT_NE(cells[2].find_first_not_of(' '), std::string::npos) << kind << " names no rule";
    }
    const auto built = built_by_corpus();
    ASSERT_FALSE(built.empty());
    for (const auto &[kind, attributes] : built) {
        auto it = listed.find(kind);
        if (it == listed.end()) {
            ADD_FAILURE() << kind << " is built but not in the grammar's README";
            continue;
        }
        for (const std::string &a : attributes)
            EXPECT_TRUE(it->second.count(a)) << kind << " " << a << " is built but not in the grammar's README";
    }
    for (const auto &[kind, attributes] : listed) {
        auto it = built.find(kind);
        if (it == built.end()) {
            ADD_FAILURE() << kind << " is in the grammar's README but no corpus unit builds it";
            continue;
        }
        for (const std::string &a : attributes)
            EXPECT_TRUE(it->second.count(a)) << kind << " " << a << " is in the grammar's README but never built";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTree,
                         ::testing::Values("blocks", "declarations", "subprograms", "statements", "expressions",
                                           "packages", "sql", "create_units", "cursors", "case"));

} // namespace
