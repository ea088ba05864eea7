// Regular expressions and wildcards: the character table's collating sequence and classes,
// token lists, trees and position marks, the run's result codes, agreement with grep -E on
// random patterns of the shared syntax, and wildcard matches checked against SQLite's LIKE.
#include "ca_regex.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Follows regular expressions from the character table through tokens, tree and position marks to
// runs over a text, and tests the wildcard matcher beside them. A run reports through record,
// which logs each call in the Policy passed as the callback argument and returns the answer chosen
// there for that code. Patterns are compiled against the fixture's table, which must outlive the
// automata made with it. Random patterns are checked against grep -E and SQLite's LIKE, and
// buffered runs against a reader that supplies one code at a time.
struct Call {
    uint32_t code, start, finish;
    bool operator==(const Call &o) const { return code == o.code && start == o.start && finish == o.finish; }
};

// Lets a failed comparison of call lists print readable triples.
std::ostream &operator<<(std::ostream &os, const Call &c)
{
    return os << "(" << c.code << "," << c.start << "," << c.finish << ")";
}

// Answers to codes 0, 1 and 2, and the calls seen.
struct Policy {
    // Answering 0 to code 0 accepts the shortest match and resumes after it; answering 2 asks to
    // extend the match first.
    uint32_t on_entered, on_ended, on_nomatch;
    std::vector<Call> calls = {};
};

// A code other than 0 and 1 gets the no-match answer. The argument is the address of the caller's
// Policy, which must live until the run returns.
uint32_t record(ca_context *, uint32_t code, uintptr_t argument, uint32_t start, uint32_t finish)
{
    auto *p = reinterpret_cast<Policy *>(argument);
    p->calls.push_back({code, start, finish});
    return code == 0 ? p->on_entered : code == 1 ? p->on_ended : p->on_nomatch;
}

struct Regex : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    // Made from c, so it has to be declared after it; the destructor releases the two in the
    // opposite order.
    ca_char_table *table = carxcreate(c, nullptr);
    ~Regex() override
    {
        carxdestroy(c, table);
        caxdestroy(c);
    }
    // The final 0 declares the pattern to be bytes; other tests pass 2 for 16-bit and 3 for 32-bit
    // codes. The result is null for a pattern that does not parse, and the caller destroys any
    // other result.
    ca_automaton *compile(const std::string &pattern)
    {
        return carfcreate(c, table, pattern.c_str(), static_cast<uint32_t>(pattern.size()), 0);
    }
    // Takes the policy by value, so each run starts with its own call log. A pattern that does not
    // compile is recorded as a failure and gives an empty log.
    std::vector<Call> run(const std::string &pattern, const std::string &text, Policy policy)
    {
        ca_automaton *a = compile(pattern);
        EXPECT_NE(a, nullptr) << pattern;
        if (!a)
            return {};
        carfrun(c, table, a, text.data(), static_cast<uint32_t>(text.size()), 0, record,
                reinterpret_cast<uintptr_t>(&policy));
        carfdestroy(c, table, a);
        return policy.calls;
    }
    // Start positions of the shortest matches, resuming after each.
    std::vector<uint32_t> starts(const std::string &pattern, const std::string &text)
    {
        std::vector<uint32_t> out;
        for (const Call &k : run(pattern, text, {0, 0, 0}))
            if (k.code == 0)
                out.push_back(k.start);
        return out;
    }
    // Widens each character to a 32-bit code and adds a closing 0 that the length leaves out.
    // Patterns should stay ASCII, since a negative char would widen to a huge code.
    ca_token_list *tokens(const std::string &pattern)
    {
        std::vector<uint32_t> codes(pattern.begin(), pattern.end());
        codes.push_back(0);
        return cartcreate(c, table, codes.data(), static_cast<uint32_t>(pattern.size()));
    }
};

TEST_F(Regex, RangesFollowTheTablesOwnCollatingSequence)
{
    EXPECT_EQ(carxgsucc(c, table, '9'), uint32_t(':'));
    EXPECT_EQ(carxgsucc(c, table, 'Z'), uint32_t('['));
    // Here the sequence leaves ASCII order: '_' is followed by 'a', the apostrophe by '-', and '%'
    // by '!'. A tab gives 0.
    EXPECT_EQ(carxgsucc(c, table, '_'), uint32_t('a'));
    EXPECT_EQ(carxgsucc(c, table, '&'), uint32_t('\''));
    EXPECT_EQ(carxgsucc(c, table, '\''), uint32_t('-'));
    EXPECT_EQ(carxgsucc(c, table, '\t'), 0u);
    EXPECT_EQ(carxgsucc(c, table, '%'), uint32_t('!'));
    EXPECT_TRUE(carxispecial(c, table, 0));
    // Class w accepts 0, the code that ends a text, as well as the newline.
    EXPECT_TRUE(carxematch(c, table, 'w', 0));
    EXPECT_TRUE(carxematch(c, table, 'w', '\n'));
    EXPECT_FALSE(carxematch(c, table, 'w', 'x'));
    // "[&-/]" steps & ' - . / and never reaches the parenthesis or the star.
    EXPECT_EQ(starts("[&-/]", "(*&"), std::vector<uint32_t>{2});
    EXPECT_EQ(starts("[&-/]", "(*-"), std::vector<uint32_t>{2});
    EXPECT_TRUE(carxicmatch(c, 0, 'a', 'A'));
    EXPECT_FALSE(carxscmatch(c, 0, 'a', 'A'));
}

TEST_F(Regex, ClassEntriesAddFindAndDrop)
{
    static const uint32_t digits[] = {'0', '1'};
    ASSERT_EQ(carxeadd(c, table, 'b', digits, 2), 0u);
    EXPECT_FALSE(carxematch(c, table, 'b', '0'));  // the built-in blank class comes first
    // One drop removes the entry that was found first, so the entry added behind it now answers.
    carxedrop(c, table, 'b');
    EXPECT_TRUE(carxematch(c, table, 'b', '0'));
    for (uint32_t letter = 'A'; letter < 'A' + 40; letter++)
        ASSERT_EQ(carxeadd(c, table, letter, digits, 2), 0u);  // grows past 16 entries
    EXPECT_TRUE(carxefind(c, table, 'A' + 39, nullptr));
    carx_record r{};
    // Bit 20 selects word 20, the match function, which is null in this cleared record. The call
    // is refused and the table keeps the function it had.
    r.mask = 1u << 20;
    EXPECT_EQ(carxset(c, table, &r), CARX_ERR_NOMATCH);
    caxerclear(c);
    EXPECT_EQ(table->match, carxscmatch);
    EXPECT_EQ(carxget(c, nullptr, &r), CARX_ERR_NOTABLE);
}

TEST_F(Regex, TableFromACallersRecordKeepsTheCallersOrderTable)
{
    unsigned char order[256] = {};
    carx_record r{};
    // The comma expression sets the mask before the address is passed on, so the call fetches
    // every word of the record.
    carxget(c, table, &(r.mask = 0xFFFFFFFFu, r));
    r.word[19] = reinterpret_cast<uintptr_t>(order);
    ca_char_table *mine = carxcreate(c, &r);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(r.mask, 0xFFFFFFFFu);
    // The order table is a local array, so the new character table must not own it: destroying the
    // table would otherwise free stack memory.
    EXPECT_EQ(mine->owns_order, 0);
    EXPECT_EQ(carxgsucc(c, mine, 'x'), uint32_t('!'));  // every byte has order 0 here
    carxdestroy(c, mine);
}

TEST_F(Regex, TokensAndAnchors)
{
    ca_token_list *t = tokens("^abc$");
    ASSERT_NE(t, nullptr);
    // Five characters and the closing end token make 6.
    EXPECT_EQ(t->count, 6u);
    EXPECT_EQ(t->tokens[0].type, uint32_t(CART_CARET));
    EXPECT_EQ(t->tokens[4].type, uint32_t(CART_DOLLAR));
    EXPECT_TRUE(t->starts_anchored && t->ends_anchored);
    cartdestroy(c, t);
    t = tokens("a^b$c");
    // The caret and the dollar are anchors at the two ends of a pattern; in the middle they are
    // plain literals.
    EXPECT_EQ(t->tokens[1].type, uint32_t(CART_LITERAL));
    EXPECT_EQ(t->tokens[3].type, uint32_t(CART_LITERAL));
    cartdestroy(c, t);
    t = tokens("\\n\\x\\(\\\\");
    ASSERT_EQ(t->count, 5u);
    EXPECT_EQ(t->tokens[0].type, uint32_t(CART_CLASS_ESCAPE));
    // The letter n names a class, so its escape keeps a type of its own. The escapes of x, the
    // parenthesis and the backslash become literals.
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(t->tokens[i].type, uint32_t(CART_LITERAL));
    EXPECT_EQ(t->tokens[3].value, uint32_t('\\'));
    // A block of the code released on its own (a leak would fail the sanitizer build); null is ignored.
    cartedestroy(c, t);
    cartedestroy(c, nullptr);
}

TEST_F(Regex, SyntaxErrorsGiveNoAutomatonAndNoError)
{
    // A pattern that does not parse pushes no error on the context, so a caller has to test the
    // returned pointer.
    for (const char *bad : {"a\\", "**", "*a", "()", "[]", "[a-]", "a|", "(a", "a)", "~", "{a"}) {
        EXPECT_EQ(compile(bad), nullptr) << bad;
        EXPECT_EQ(caxercode(c), 0u) << bad;
    }
    // The length counts, not the terminator: with length 0 the "a" is an empty pattern and is
    // refused.
    EXPECT_EQ(carfcreate(c, table, "a", 0, 0), nullptr);
}

TEST_F(Regex, TreeShapesOfTheGrammar)
{
    // A run of literals is one operand, so the star repeats "ab" as a whole, where grep -E would
    // repeat the b alone.
    ca_automaton *a = compile("ab*");
    ASSERT_NE(a, nullptr);
    // beginning -> concatenation -> re -> star(basic(literal list "ab"), terminal star)
    ca_tree_node *re = a->tree->root->children[0]->children[0];
    ASSERT_EQ(re->children[0]->kind, uint32_t(CARN_STAR));
    EXPECT_EQ(re->children[0]->children[0]->children[0]->kind, uint32_t(CARN_LITLIST));
    carfdestroy(c, table, a);

    a = compile("{a|b}c");
    ASSERT_NE(a, nullptr);
    ca_tree_node *root = a->tree->root;
    ASSERT_EQ(root->child_count, 2u);
    ca_tree_node *basic = root->children[0]->children[0]->children[0];
    ASSERT_EQ(basic->child_count, 3u);
    // The tagged part is the middle one of the three children, and the alternation lies below it.
    ca_tree_node *tagged = basic->children[1];
    EXPECT_EQ(tagged->kind, uint32_t(CARN_TAGGED));
    EXPECT_EQ(tagged->children[0]->children[0]->children[0]->kind, uint32_t(CARN_OR));
    carfdestroy(c, table, a);
}

TEST_F(Regex, PositionMarks)
{
    ca_automaton *a = compile("ab");
    ASSERT_NE(a, nullptr);
    ca_poslist *first = a->tree->root->firstpos;
    ASSERT_EQ(first->items->count, 1);
    // Position 1 is the a, 2 is the b and 3 is the end node. The b is accepting because the end
    // node is in its followpos.
    auto *pa = reinterpret_cast<ca_tree_node *>(first->items->items[0]);
    EXPECT_EQ(pa->position, 1u);
    auto *pb = reinterpret_cast<ca_tree_node *>(pa->followpos->items->items[0]);
    EXPECT_EQ(pb->position, 2u);
    EXPECT_EQ(reinterpret_cast<ca_tree_node *>(pb->followpos->items->items[0])->position, 3u);
    EXPECT_FALSE(pa->accepting);
    EXPECT_TRUE(pb->accepting);
    // Only the list that holds the end node is marked accepting.
    EXPECT_EQ(carfmaccept(c, table, a->tree, pa->followpos), nullptr);
    EXPECT_EQ(carfmaccept(c, table, a->tree, pb->followpos), pb->followpos);
    EXPECT_TRUE(pb->followpos->accepting);
    carfdestroy(c, table, a);

    a = compile("a*");
    // The pattern can match nothing, so the end position is in the first set beside the a.
    EXPECT_EQ(a->tree->root->firstpos->items->count, 2);
    carfdestroy(c, table, a);
    a = compile("^a*");
    EXPECT_EQ(a->tree->root->firstpos->items->count, 1);
    carfdestroy(c, table, a);

    // Tags number the brace groups from left to right, so x has 1 and y has 2; the end node
    // belongs to no group and has 0.
    a = compile("{x}{y}");
    std::vector<uint32_t> tags;
    for (int32_t i = 0; i < a->tree->root->firstpos->items->count; i++) {
        auto *x = reinterpret_cast<ca_tree_node *>(a->tree->root->firstpos->items->items[i]);
        tags.push_back(x->tag);
        auto *y = reinterpret_cast<ca_tree_node *>(x->followpos->items->items[0]);
        tags.push_back(y->tag);
        tags.push_back(reinterpret_cast<ca_tree_node *>(y->followpos->items->items[0])->tag);
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2, 0}));
    carfdestroy(c, table, a);
}

TEST_F(Regex, ResultCodesOfARun)
{
    // Both offsets are inclusive: the match on "ab" runs from 1 to 2. The attempt then ends on the
    // y at 3, which gives the closing call with code 2.
    EXPECT_EQ(run("ab", "xaby", {2, 1, 0}), (std::vector<Call>{{0, 1, 2}, {1, 1, 2}, {2, 1, 3}}));
    // "ab$": the first ab is not at the end; the second is.
    auto calls = run("ab$", "abab", {2, 1, 0});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{2, 0, 2}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), Call{0, 2, 3}), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), Call{1, 2, 3}), calls.end());
    // The first character already fails, and the caret rules out a later start, so one call with
    // code 2 is all there is.
    EXPECT_EQ(run("^ab", "xab", {2, 1, 0}), (std::vector<Call>{{2, 0, 0}}));
    EXPECT_EQ(run("a", "", {0, 0, 0}), (std::vector<Call>{{2, 0, 0}}));
    // A NUL byte ends the text, also on the long texts whose first bytes are skipped fast.
    std::string with_nul = std::string(5000, 'x') + std::string(1, '\0') + "ab";
    EXPECT_TRUE(starts("ab", with_nul).empty());
    EXPECT_EQ(starts("ab", std::string(5000, 'x') + "ab"), std::vector<uint32_t>{5000});
    // A caret only forbids skipping: after a reported match the next attempt starts there.
    EXPECT_EQ(starts("^a", "aa"), (std::vector<uint32_t>{0, 1}));
}

TEST_F(Regex, MatchEndsWhereTheStateStopsAcceptingNotAtTheLongestMatch)
{
    // grep -o would print "abcbc"; here extending a match ends after "a", because the state
    // after "ab" is not accepting.
    auto calls = run("a(bc)*", "abcbc", {2, 0, 0});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{0, 0, 0}));
    EXPECT_EQ(calls[1], (Call{1, 0, 0}));
}

TEST_F(Regex, FailedAttemptResumesAtTheNextCharacterSoEveryMatchIsFound)
{
    // The attempt at 0 fails at index 2, where it needs a b. It must resume at 1 and not at 2, or
    // the match at 1 to 3 would be lost.
    EXPECT_EQ(starts("aab", "aaab"), std::vector<uint32_t>{1});
    EXPECT_EQ(starts("abc", "ababc"), std::vector<uint32_t>{2});
    EXPECT_EQ(starts("aab", "aaaab aab"), (std::vector<uint32_t>{2, 6}));
    // An attempt still alive when the text ends ("." also takes the end) is retried too.
    EXPECT_EQ(starts("(..)+c", "dbdc"), std::vector<uint32_t>{1});
    // The same through a pulled reader.
    ca_automaton *a = compile("aab");
    std::string text = "aaab";
    struct Pull {
        const std::string *t;
        size_t at;
    } pull{&text, 0};
    Policy p{0, 0, 0, {}};
    carfcrun(
        c, table, a,
        [](ca_context *, uintptr_t arg) -> uint32_t {
            auto *q = reinterpret_cast<Pull *>(arg);
            // The cast keeps bytes above 127 from becoming huge codes, and 0 tells the run that
            // the text is over.
            return q->at < q->t->size() ? static_cast<unsigned char>((*q->t)[q->at++]) : 0;
        },
        reinterpret_cast<uintptr_t>(&pull), record, reinterpret_cast<uintptr_t>(&p));
    carfdestroy(c, table, a);
    EXPECT_NE(std::find(p.calls.begin(), p.calls.end(), Call{0, 1, 3}), p.calls.end());
}

TEST_F(Regex, TagsAndCaseInsensitiveTables)
{
    ca_automaton *a = compile("{a}|{b}");
    Policy p{0, 0, 0, {}};
    carfrun(c, table, a, "b", 1, 0, record, reinterpret_cast<uintptr_t>(&p));
    uint32_t tag = 0;
    // The tag is read from the automaton, which keeps it from the last run, so this comes before
    // the destruction.
    EXPECT_TRUE(carfgtagged(c, table, a, &tag));
    EXPECT_EQ(tag, 2u);
    carfdestroy(c, table, a);

    carx_record r{};
    r.mask = 1u << 20;
    r.word[20] = reinterpret_cast<uintptr_t>(carxicmatch);
    ASSERT_EQ(carxset(c, table, &r), 0u);
    // The case-insensitive function serves literals and ranges alike: A matches the a, and C falls
    // within b to c.
    EXPECT_EQ(starts("a[b-c]", "xAC"), std::vector<uint32_t>{1});
}

TEST_F(Regex, CodeArraysOfSixteenAndThirtyTwoBits)
{
    const uint16_t pattern16[] = {'a', '+', 'b'};
    const uint32_t text32[] = {'x', 'a', 'a', 'b'};
    // The widths of pattern and text are independent: the pattern is passed as kind 2 and the text
    // as kind 3.
    ca_automaton *a = carfcreate(c, table, pattern16, 3, 2);
    ASSERT_NE(a, nullptr);
    Policy p{0, 0, 0, {}};
    carfrun(c, table, a, text32, 4, 3, record, reinterpret_cast<uintptr_t>(&p));
    EXPECT_EQ(p.calls.front(), (Call{0, 1, 3}));
    carfdestroy(c, table, a);
}

TEST_F(Regex, DeepNestingIsRefusedInsteadOfExhaustingTheStack)
{
    // 100000 open parentheses must give a null result instead of recursing until the stack runs
    // out, while 200 levels still compile.
    std::string deep(100000, '(');
    deep += 'a' + std::string(100000, ')');
    EXPECT_EQ(compile(deep), nullptr);
    std::string nested = std::string(200, '(') + "a" + std::string(200, ')');
    ca_automaton *a = compile(nested);
    ASSERT_NE(a, nullptr);
    carfdestroy(c, table, a);
    std::string long_literal(30000, 'a');
    a = compile(long_literal + "b");
    ASSERT_NE(a, nullptr);  // long runs build in loops
    EXPECT_EQ(starts(long_literal + "b", "x" + long_literal + "b"), std::vector<uint32_t>{1});
    carfdestroy(c, table, a);
}

// ---- Agreement with grep -E --------------------------------------------------------

struct Rendered {
    // One expression in two spellings. They differ in negated classes, "[~a]" against "[^a]".
    std::string ours, ere;
};

// Draws everything from one seeded engine, so the order of the pick calls fixes the patterns;
// adding or moving a call changes all that follow.
struct Generator {
    std::mt19937 rng;
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    Rendered operand(int depth)
    {
        // Beyond depth 2 the choice shrinks to the three cases that do not call sequence, which
        // bounds the recursion.
        switch (depth > 2 ? pick(3) : pick(6)) {
        case 0: {
            std::string s;
            for (int i = 0, n = 1 + pick(3); i < n; i++)
                s += "abc"[pick(3)];
            return {s, s};
        }
        case 1:
            return {".", "."};
        case 2: {
            static const char *classes[][2] = {{"[ab]", "[ab]"}, {"[a-c]", "[a-c]"}, {"[~a]", "[^a]"},
                                               {"[~b-c]", "[^b-c]"}, {"[ca]", "[ca]"}};
            auto &k = classes[pick(5)];
            return {k[0], k[1]};
        }
        case 3: {
            Rendered inner = sequence(depth + 1);
            const char *op = pick(2) ? "*" : "+";
            // The repeat always follows a closing parenthesis, because on a bare "ab*" the two
            // syntaxes would disagree about what is repeated.
            return {"(" + inner.ours + ")" + op, "(" + inner.ere + ")" + op};
        }
        case 4: {
            Rendered x = sequence(depth + 1), y = sequence(depth + 1);
            // Each alternative has its own parentheses, so the precedence of the bar cannot make
            // the two readings differ.
            return {"((" + x.ours + ")|(" + y.ours + "))", "((" + x.ere + ")|(" + y.ere + "))"};
        }
        default: {
            Rendered inner = sequence(depth + 1);
            return {"(" + inner.ours + ")", "(" + inner.ere + ")"};
        }
        }
    }
    Rendered sequence(int depth)
    {
        Rendered r;
        for (int i = 0, n = 1 + pick(3); i < n; i++) {
            Rendered o = operand(depth);
            r.ours += o.ours;
            r.ere += o.ere;
        }
        return r;
    }
    // Matches are never empty (a report needs a consumed character), so every pattern ends
    // in an operand that consumes one.
    Rendered pattern()
    {
        Rendered r = sequence(0);
        // Depth 3 permits just literals, "." and classes, each of which takes at least one
        // character.
        Rendered last = operand(3);
        r.ours += last.ours;
        r.ere += last.ere;
        if (pick(5) == 0) {
            r.ours = "^" + r.ours;
            r.ere = "^" + r.ere;
        }
        if (pick(5) == 0) {
            r.ours += "$";
            r.ere += "$";
        }
        return r;
    }
};

// Returns the numbers of the matching lines. With -n grep prints "12:abca", and stoi stops at the
// colon and gives 12. Exit status 1 means that no line matched; a higher one is a real failure.
// The single quotes keep the shell from expanding the pattern, so a pattern must not contain one.
std::set<int> grep_lines(const std::string &ere, const fs::path &file, const fs::path &out)
{
    std::string command = "grep -E -n -e '" + ere + "' " + file.string() + " > " + out.string();
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << command;
    std::set<int> lines;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.insert(std::stoi(line));
    return lines;
}

TEST_F(Regex, AgreesWithGrepOnRandomPatternsOfTheSharedSyntax)
{
    TemporaryFolder folder{"regex_grep"};
    fs::path dir = folder.path();
    std::mt19937 rng(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 120; i++) {
        std::string s;
        for (int n = static_cast<int>(rng() % 12), k = 0; k < n; k++)
            s += "abcd"[rng() % 4];
        lines.push_back(s);
    }
    {
        // The inner block closes the file, and so flushes it, before grep reads it.
        std::ofstream f(dir / "lines");
        for (auto &l : lines)
            f << l << "\n";
    }
    Generator gen{std::mt19937(11)};
    std::vector<Rendered> patterns;
    for (int i = 0; i < 150; i++)
        patterns.push_back(gen.pattern());
    // Many states: the run's remembered states are emptied and rebuilt along the way.
    patterns.push_back({"(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)",
                        "(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)"});
    for (auto &p : patterns) {
        std::set<int> expected = grep_lines(p.ere, dir / "lines", dir / "out");
        std::set<int> ours;
        ca_automaton *a = compile(p.ours);
        ASSERT_NE(a, nullptr) << p.ours;
        for (size_t i = 0; i < lines.size(); i++) {
            Policy policy{1, 1, 0, {}};
            carfrun(c, table, a, lines[i].data(), static_cast<uint32_t>(lines[i].size()), 0, record,
                    reinterpret_cast<uintptr_t>(&policy));
            // A single call with code 0 makes the line a match; where the match ends is not
            // compared, since the two engines may differ there.
            if (std::any_of(policy.calls.begin(), policy.calls.end(), [](const Call &k) { return k.code == 0; }))
                ours.insert(static_cast<int>(i + 1));
        }
        carfdestroy(c, table, a);
        std::string differing;
        for (size_t i = 0; i < lines.size(); i++)
            if (ours.count(static_cast<int>(i + 1)) != expected.count(static_cast<int>(i + 1)))
                differing += " \"" + lines[i] + "\"";
        EXPECT_EQ(ours, expected) << p.ours << "  vs grep -E " << p.ere << "; lines" << differing;
    }
    std::string many(5000, 'a');
    for (size_t i = 0; i < many.size(); i += 3)
        many[i] = 'b';
    // Runs the pattern with many states over one long text, where its states are rebuilt more
    // often than on lines of up to 11 characters.
    ca_automaton *a = compile(patterns.back().ours);
    Policy policy{0, 0, 0, {}};
    carfrun(c, table, a, many.data(), static_cast<uint32_t>(many.size()), 0, record,
            reinterpret_cast<uintptr_t>(&policy));
    carfdestroy(c, table, a);
    EXPECT_FALSE(policy.calls.empty());
}

// On texts long enough for the run to pass over characters that cannot begin a match, a
// buffer of bytes, of 16-bit or of 32-bit codes gives the calls a pulled reader gives (the
// reader is read one code at a time and never skips).
TEST_F(Regex, LongBuffersOfEveryWidthGiveThePulledReadersCalls)
{
    std::mt19937 rng(5);
    auto text_of = [&](bool wide) {
        std::vector<uint32_t> codes;
        for (int i = 0; i < 4200; i++) {
            const uint32_t r = rng() % 100;
            // Of 100 draws, 70 give characters that begin few matches, 27 give a, b or c, and the
            // rest give 'A' or, in wide texts, mostly a code that needs more than a byte.
            codes.push_back(r < 70 ? "xyz d"[r % 5] : r < 97 ? "abc"[r % 3] : r < 99 && wide ? 0x20ACu : 'A');
        }
        return codes;
    };
    struct Pull {
        const std::vector<uint32_t> *codes;
        size_t at;
    };
    auto pull = [](ca_context *, uintptr_t arg) -> uint32_t {
        auto *q = reinterpret_cast<Pull *>(arg);
        return q->at < q->codes->size() ? (*q->codes)[q->at++] : 0;
    };
    // Attempts end soon in these, so that each run stays linear in the text.
    const std::vector<std::string> patterns = {"cab+", "c(a|b)", "a", "b[a-c]*c", "[ab]c$", "^xa", "a|c",
                                               "a.c", "(ab|ca)+", "{b}|{c}a", "[~xyz d]a", "xa*"};
    const Policy policies[] = {{0, 0, 0}, {2, 1, 2}};
    for (int pass = 0; pass < 2; pass++) {
        // The second pass makes the table ignore case before its patterns are compiled, so that
        // 'A' can begin a match and must not be skipped.
        if (pass == 1) {
            carx_record r{};
            r.mask = 1u << 20;
            r.word[20] = reinterpret_cast<uintptr_t>(carxicmatch);
            ASSERT_EQ(carxset(c, table, &r), 0u);
        }
        for (size_t n = 0; n < patterns.size(); n++) {
            const std::string &pattern = patterns[n];
            {
                // Patterns with an odd index get wide text. Its large codes do not fit in a byte,
                // so the byte run is left out for them.
                const bool wide = n % 2 == 1;
                const std::vector<uint32_t> codes = text_of(wide);
                std::string bytes(codes.begin(), codes.end());
                std::vector<uint16_t> codes16(codes.begin(), codes.end());
                ca_automaton *a = compile(pattern);
                ASSERT_NE(a, nullptr) << pattern;
                for (const Policy &policy : policies) {
                    // A fresh copy for each run keeps the call logs apart.
                    Policy pulled = policy;
                    Pull reader{&codes, 0};
                    const uint32_t expected = carfcrun(c, table, a, pull, reinterpret_cast<uintptr_t>(&reader), record,
                                                       reinterpret_cast<uintptr_t>(&pulled));
                    // Read at once, because the buffered runs below use the same automaton and
                    // replace the value.
                    const uint32_t finish = carfgmfinish(c, table, a);
                    for (uint32_t kind : {0u, 2u, 3u}) {
                        if (kind == 0 && wide)
                            continue;
                        const void *text = kind == 0 ? static_cast<const void *>(bytes.data())
                                           : kind == 2 ? static_cast<const void *>(codes16.data())
                                                       : static_cast<const void *>(codes.data());
                        Policy buffered = policy;
                        EXPECT_EQ(carfrun(c, table, a, text, static_cast<uint32_t>(codes.size()), kind, record,
                                          reinterpret_cast<uintptr_t>(&buffered)),
                                  expected)
                            << pattern << " kind " << kind;
                        EXPECT_EQ(carfgmfinish(c, table, a), finish) << pattern << " kind " << kind;
                        EXPECT_EQ(buffered.calls, pulled.calls) << pattern << " kind " << kind << " pass " << pass;
                    }
                }
                carfdestroy(c, table, a);
            }
        }
    }
}

// ---- Wildcards ----------------------------------------------------------------------

TEST_F(Regex, WildcardSegments)
{
    caum_record records[8];
    // The return value counts the segments, stored from index 1 on: "%", "ab", "__" and "c" make
    // 4. The record after the last one has kind 0 as an end mark.
    ASSERT_EQ(caumkt("%ab__c", records), 4u);
    EXPECT_EQ(records[1].kind, 2u);
    EXPECT_EQ(records[2].kind, 4u);
    EXPECT_EQ(records[2].length, 2u);
    EXPECT_EQ(records[3].kind, 3u);
    EXPECT_EQ(records[3].length, 2u);
    EXPECT_EQ(records[4].length, 1u);
    EXPECT_EQ(records[5].kind, 0u);
    // Without an array the call just counts, and neighbouring percent signs merge into one
    // segment.
    EXPECT_EQ(caumkt("%%", nullptr), 1u);
}

TEST_F(Regex, WildcardsAgreeWithSqliteCaseSensitiveLike)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // By default LIKE ignores the case of ASCII letters, which would disagree with the matcher on
    // "ABC" and "abc".
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1 LIKE ?2", -1, &stmt, nullptr), SQLITE_OK);
    // Takes the text first and the pattern second. SQLITE_TRANSIENT makes SQLite copy both
    // strings. The column is read before the reset, and the reset is needed before the next call
    // can bind new values.
    auto like = [&](const std::string &s, const std::string &p) {
        sqlite3_bind_text(stmt, 1, s.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, p.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        int r = sqlite3_column_int(stmt, 0);
        sqlite3_reset(stmt);
        return r;
    };
    std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"", "a"}, {"%", ""}, {"%", "abc"}, {"_", "a"}, {"_", ""}, {"__", "ab"},
        {"a_", "ab"}, {"a_", "a"}, {"a_", "abc"}, {"a%b", "ab"}, {"a%b", "axxb"},
        {"a%b", "abab"}, {"a%b", "a"}, {"a%b", "abx"}, {"%ab%", "xxabyy"}, {"%a_c", "abxc"},
        {"ABC", "abc"}, {"%ab", "abab"}, {"%a%b%c", "xaybzc"}, {"%_b", "b"}, {"%__%", "ab"}};
    // In "a%b" on "abab" the first b is not the end of the text, so the percent sign has to
    // stretch over "ba" to reach the last one.
    for (auto &[pattern, text] : cases) {
        caum_record *p = caumcreate(c, pattern.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(caumatch(c, p, text.c_str()), like(text, pattern)) << pattern << " on " << text;
        caumfree(c, p);
    }
    std::mt19937 rng(3);
    // Short strings over few letters make matches frequent, and the capital A keeps case
    // differences in play.
    for (int i = 0; i < 3000; i++) {
        std::string pattern, text;
        for (int n = static_cast<int>(rng() % 7), k = 0; k < n; k++)
            pattern += "ab%_A"[rng() % 5];
        for (int n = static_cast<int>(rng() % 8), k = 0; k < n; k++)
            text += "abA"[rng() % 3];
        caum_record *p = caumcreate(c, pattern.c_str());
        EXPECT_EQ(caumatch(c, p, text.c_str()), like(text, pattern)) << pattern << " on " << text;
        caumfree(c, p);
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
