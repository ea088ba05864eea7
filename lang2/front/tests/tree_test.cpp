// The tree the parser builds: every rule of the grammar that needs an action has one, and each
// unit of the corpus gives the reviewed dump of its tree (kinds, texts, lines and columns).
// Set QUENDAL_WRITE_GOLDEN to write the dumps afresh for review.
#include "front.h"
#include "tree_builder.h"

#include "../../base/tests/engine_fixture.h"

#include <cstdlib>
#include <fstream>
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

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTree,
                         ::testing::Values("blocks", "declarations", "subprograms", "statements", "expressions",
                                           "packages", "sql", "create_units", "cursors", "case"));

} // namespace
