// The SQL tokeniser: keyword and symbol lookups, token streams of the scanner as tables of
// (code, offset, length) with their final states, in a single-byte set and in UTF-8 (offsets
// and lengths in bytes), scan states carried across lines, the token callback's answers and
// the stream getters and setters.
#include "ca_sqltok.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Tok {
    uint32_t code, offset, length;
    bool operator==(const Tok &o) const { return code == o.code && offset == o.offset && length == o.length; }
};

std::ostream &operator<<(std::ostream &os, const Tok &t)
{
    return os << "{" << t.code << "," << t.offset << "," << t.length << "}";
}

uint8_t upper_words_seen(uintptr_t argument, const char *text, uint32_t length, uint32_t, uint32_t *)
{
    reinterpret_cast<std::string *>(argument)->append(text, length).push_back('|');
    return 1;
}

struct Sql : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Sql() override { caxdestroy(c); }

    std::vector<Tok> tokens(ca_token_stream *s)
    {
        std::vector<Tok> out;
        for (int32_t i = 0; i < cakosgnumtokens(c, s); i++)
            out.push_back({cakongtype(c, s, i), cakongoffset(c, s, i), cakonglength(c, s, i)});
        return out;
    }
    std::pair<std::vector<Tok>, uint32_t> scan(const char *text, uint32_t start = 0, uint32_t mode = 0)
    {
        ca_token_stream *s = cakpcreate(c, text, 0, mode, nullptr, 0, start);
        EXPECT_NE(s, nullptr) << text;
        if (!s)
            return {};
        auto result = std::make_pair(tokens(s), cakosgstate(c, s));
        cakpdestroy(c, s);
        return result;
    }
};

TEST_F(Sql, KeywordTableIsSortedAndLookupsGiveTheCodes)
{
    for (int i = 1; i < 366; i++)
        ASSERT_LT(std::strcmp(cakptbkw[i - 1].text, cakptbkw[i].text), 0) << cakptbkw[i].text;
    struct Case {
        const char *word;
        uint32_t code;
    } cases[] = {{"select", 86}, {"nomaxvalue", 256}, {"nominvalue", 266}, {"selec", 403},
                 {"selects", 403}, {"avg", 156}, {"atan2", 416}, {"abort", 145}, {"xor", 365},
                 {"rowlabel", 2}, {"varchar2", 3}, {"char_base", 164}, {"character", 162}};
    for (const Case &k : cases)
        EXPECT_EQ(cakpikw(c, k.word, 0, static_cast<uint32_t>(std::strlen(k.word))), k.code) << k.word;
}

struct ScanCase {
    const char *text;
    uint32_t start;
    std::vector<Tok> tokens;
    uint32_t state;
};

// Texts of single-byte characters scan alike in every character set.
const std::vector<ScanCase> &single_byte_cases()
{
    static const std::vector<ScanCase> cases = {
        {"select a from t", 0, {{86, 0, 6}, {403, 7, 1}, {38, 9, 4}, {403, 14, 1}}, 0},
        {"SELECT Select", 0, {{86, 0, 6}, {86, 7, 6}}, 0},
        {"", 0, {}, 0},
        {"x = 'abc", 0, {{403, 0, 1}, {384, 2, 1}, {398, 4, 4}}, 3},
        {"bc' x", 3, {{397, 0, 3}, {403, 4, 1}}, 0},
        {"a /* open", 0, {{403, 0, 1}, {394, 2, 7}}, 1},
        {"still */ b", 1, {{393, 0, 8}, {403, 9, 1}}, 0},
        {"-- c\nx", 0, {{395, 0, 4}, {403, 5, 1}}, 0},
        {"x -- end", 0, {{403, 0, 1}, {395, 2, 6}}, 0},
        {"a # b", 0, {{403, 0, 1}, {0, 2, 1}}, 26},
        {"(+", 0, {{376, 0, 1}, {379, 1, 1}}, 0},
        {"(+)", 0, {{367, 0, 3}}, 0},
        {"a!=b<>c^=d~=e", 0, {{403, 0, 1}, {370, 1, 2}, {403, 3, 1}, {370, 4, 2}, {403, 6, 1}, {370, 7, 2}, {403, 9, 1}, {370, 10, 2}, {403, 12, 1}}, 0},
        {"a ! b", 0, {{403, 0, 1}, {0, 2, 1}}, 26},
        {"a||b", 0, {{403, 0, 1}, {371, 1, 2}, {403, 3, 1}}, 0},
        {"1e10 1.5e-3 1.5E+3 .5 10k 10M", 0, {{404, 0, 4}, {404, 5, 6}, {404, 12, 6}, {404, 19, 2}, {404, 22, 3}, {404, 26, 3}}, 0},
        {"10kb", 0, {{0, 0, 4}}, 26},
        {"1..5", 0, {{404, 0, 1}, {373, 1, 2}, {404, 3, 1}}, 0},
        {"1.2.3", 0, {{0, 0, 4}}, 26},
        {"t.5", 0, {{403, 0, 1}, {404, 1, 2}}, 0},
        {"abc$d_e#1", 0, {{403, 0, 9}}, 0},
        {"1x", 0, {{0, 0, 2}}, 26},
        {"a'b'\"c\"d--x", 0, {{403, 0, 1}, {397, 1, 3}, {401, 4, 3}, {403, 7, 1}, {395, 8, 3}}, 0},
        {"'it''s'", 0, {{397, 0, 7}}, 0},
        {"\"a\"\"b\"", 0, {{401, 0, 6}}, 0},
        // A byte that ends another construct, or begins this one's end, ends nothing alone.
        {"'a\"b' \"c'd\"", 0, {{397, 0, 5}, {401, 6, 5}}, 0},
        {"/* a * b / c */ x", 0, {{393, 0, 15}, {403, 16, 1}}, 0},
        {"<<a>b>> x", 0, {{399, 0, 7}, {403, 8, 1}}, 0},
        {"x<<y", 0, {{403, 0, 1}, {400, 1, 3}}, 5},
        {"<<lbl>> x", 0, {{399, 0, 7}, {403, 8, 1}}, 0},
        {"-1", 0, {{378, 0, 1}, {404, 1, 1}}, 0},
        {"/*+ rule */ --+ x", 0, {{405, 0, 11}, {406, 12, 5}}, 0},
    };
    return cases;
}

TEST_F(Sql, TokenStreamsAsTables)
{
    for (uint32_t charset : {uint32_t(ESV_CHARSET_LATIN1), uint32_t(ESV_CHARSET_UTF8)}) {
        ASSERT_TRUE(esv_lang_set(c->langp, charset, 79, 0, &c->global));
        for (const ScanCase &k : single_byte_cases()) {
            auto [toks, state] = scan(k.text, k.start);
            EXPECT_EQ(toks, k.tokens) << k.text << " in set " << charset;
            EXPECT_EQ(state, k.state) << k.text << " in set " << charset;
        }
        EXPECT_EQ(scan("select", 0, 1).first, (std::vector<Tok>{{403, 0, 6}}));
    }
}

// UTF-8: é, ï and λ are letters of two bytes, 日 and 本 of three; U+3000 (three bytes) is
// white space; € (three bytes) starts no token.
TEST_F(Sql, MultiByteTokenStreamsCountBytes)
{
    ASSERT_TRUE(esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global));
    const ScanCase cases[] = {
        {"select \u00e9 from t", 0, {{86, 0, 6}, {403, 7, 2}, {38, 10, 4}, {403, 15, 1}}, 0},
        {"caf\u00e9 = 'na\u00efve'", 0, {{403, 0, 5}, {384, 6, 1}, {397, 8, 8}}, 0},
        {"\u00e9$_#1\u03bb", 0, {{403, 0, 8}}, 0},
        {"SELECT\u3000x\u3000FROM\u3000t", 0, {{86, 0, 6}, {403, 9, 1}, {38, 13, 4}, {403, 20, 1}}, 0},
        {"x = '\u65e5\u672c", 0, {{403, 0, 1}, {384, 2, 1}, {398, 4, 7}}, 3},
        {"\u672c' x", 3, {{397, 0, 4}, {403, 5, 1}}, 0},
        {"\"\u65e5\"\"\u672c\"", 0, {{401, 0, 10}}, 0},
        {"'\u00e9''s'", 0, {{397, 0, 7}}, 0},
        {"\u00e9 /* \u65e5", 0, {{403, 0, 2}, {394, 3, 6}}, 1},
        {"\u65e5 */ b", 1, {{393, 0, 6}, {403, 7, 1}}, 0},
        {"-- \u65e5\nx", 0, {{395, 0, 6}, {403, 7, 1}}, 0},
        {"<<\u00e9>> x", 0, {{399, 0, 6}, {403, 7, 1}}, 0},
        {"\u03bb.5", 0, {{403, 0, 2}, {404, 2, 2}}, 0},
        {"\u00e9'a'", 0, {{403, 0, 2}, {397, 2, 3}}, 0},
        {"a \u20ac b", 0, {{403, 0, 1}, {0, 2, 3}}, 26},
        {"1\u00e9", 0, {{0, 0, 3}}, 26},
        {"x\u20ac", 0, {{0, 0, 4}}, 26},
        // U+023A lower-cases to a character of three bytes; the offsets after it stay the text's.
        {"\u023a x", 0, {{403, 0, 2}, {403, 3, 1}}, 0},
    };
    for (const ScanCase &k : cases) {
        auto [toks, state] = scan(k.text, k.start);
        EXPECT_EQ(toks, k.tokens) << k.text;
        EXPECT_EQ(state, k.state) << k.text;
    }
    // The callback sees whole characters as written.
    std::string seen;
    ca_token_stream *s = cakpcreate(c, "Caf\u00c9 \u00e9T\u00c9", 0, 0, upper_words_seen, reinterpret_cast<uintptr_t>(&seen), 0);
    EXPECT_EQ(seen, "Caf\u00c9|\u00e9T\u00c9|");
    cakpdestroy(c, s);
}

TEST_F(Sql, BadStartStateFails)
{
    EXPECT_EQ(cakpcreate(c, "x", 0, 0, nullptr, 0, 6), nullptr);
    EXPECT_EQ(caxercode(c), CAKA_ERR_STATE);
    caxerclear(c);
}

uint8_t drop_comments(uintptr_t, const char *, uint32_t, uint32_t code, uint32_t *)
{
    return code == 393 || code == 395 ? 3 : 1;
}

uint8_t stop_first(uintptr_t, const char *, uint32_t, uint32_t, uint32_t *)
{
    return 2;
}

uint8_t upper_words(uintptr_t argument, const char *text, uint32_t length, uint32_t code, uint32_t *cell)
{
    reinterpret_cast<std::string *>(argument)->append(text, length).push_back('|');
    if (code == 403)
        *cell = 999;
    return 1;
}

TEST_F(Sql, CallbackAnswersShapeTheStream)
{
    ca_token_stream *s = cakpcreate(c, "a /* x */ b -- y\nc", 0, 0, drop_comments, 0, 0);
    EXPECT_EQ(tokens(s), (std::vector<Tok>{{403, 0, 1}, {403, 10, 1}, {403, 17, 1}}));
    cakpdestroy(c, s);
    s = cakpcreate(c, "abc def", 0, 0, stop_first, 0, 0);
    EXPECT_EQ(cakosgnumtokens(c, s), 0);
    EXPECT_EQ(cakosgstate(c, s), 17u);
    cakpdestroy(c, s);
    s = cakpcreate(c, "; x", 0, 0, stop_first, 0, 0);
    EXPECT_EQ(cakosgstate(c, s), 16u);
    cakpdestroy(c, s);
    std::string seen;
    s = cakpcreate(c, "SELECT Foo", 1, 0, upper_words, reinterpret_cast<uintptr_t>(&seen), 0);
    EXPECT_EQ(seen, "SELECT|Foo|");  // the callback sees the text as written
    EXPECT_EQ(cakongtype(c, s, 1), 999u);
    cakpdestroy(c, s);
}

TEST_F(Sql, GettersRangesAndValues)
{
    ca_token_stream *s = cakpcreate(c, "select a from t", 0, 0, nullptr, 0, 0);
    EXPECT_EQ(cakonwlen(c, s, 0), 1u);
    EXPECT_EQ(cakonwlen(c, s, 3), 0u);
    EXPECT_EQ(cakonwlen(c, s, -1), 0u);
    EXPECT_EQ(cakorlen(c, s, 0, 3, 0), 8u);
    EXPECT_EQ(cakorlen(c, s, 0, 3, 1), 9u);
    EXPECT_EQ(cakorlen(c, s, 0, 3, 2), 14u);
    EXPECT_EQ(cakorlen(c, s, 0, 3, 3), 15u);
    char out[32] = {};
    EXPECT_EQ(cakorassemble(c, s, 0, 3, 0, out, sizeof out), 8u);
    EXPECT_EQ(std::string(out, 8), " a from ");
    EXPECT_EQ(cakorassemble(c, s, 0, 3, 3, out, 5), 5u);
    EXPECT_EQ(cakonfind(c, s, 2, 403), 3);
    EXPECT_EQ(cakonfind(c, s, 2, 86), -1);
    EXPECT_EQ(std::string(cakongcontents(c, s, 2), 4), "from");
    cakpdestroy(c, s);
    char value[16];
    EXPECT_EQ(cakongvalue(c, "'it''s'", 7, 397, value, 15, 1), 4u);
    EXPECT_STREQ(value, "it's");
    EXPECT_EQ(cakongvalue(c, "'it''s'", 7, 397, value, 15, 0), 7u);
    EXPECT_EQ(cakongvalue(c, "\"abc", 4, 402, value, 15, 1), 3u);
    EXPECT_STREQ(value, "abc");
}

void *no_memory(ca_context *, size_t)
{
    return nullptr;
}

void *no_lock(ca_context *, ca_rhandle)
{
    return nullptr;
}

TEST_F(Sql, StreamFieldsAndSettingTextsAndCodes)
{
    ca_token_stream *s = cakpcreate(c, "a  b", 0, 0, nullptr, 0, 0);
    uint32_t state = 7, mode = 7, weight = 7;
    const char *text = nullptr;
    int32_t count = -1;
    cakosget(c, s, &state, &mode, &weight, &text, &count);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(weight, 0u);
    EXPECT_STREQ(text, "a  b");
    EXPECT_EQ(count, 2);
    state = 7;
    cakosget(c, nullptr, &state, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, 7u);

    // An owned text is replaced by a copy; the tokens keep their offsets.
    char replacement[] = "x  y";
    EXPECT_EQ(cakosset(c, s, replacement), 0u);
    EXPECT_NE(cakosgtext(c, s), replacement);
    EXPECT_STREQ(cakosgtext(c, s), "x  y");
    EXPECT_EQ(cakongoffset(c, s, 1), 3u);
    c->allocate = no_memory;
    EXPECT_EQ(cakosset(c, s, "zz"), CAKA_ERR_NOMEM);
    c->allocate = caxdnalloc;
    EXPECT_EQ(caxercode(c), CAKA_ERR_NOMEM);
    caxerclear(c);
    EXPECT_STREQ(cakosgtext(c, s), "x  y");
    EXPECT_EQ(cakosset(c, s, nullptr), 0u);
    EXPECT_EQ(cakosgtext(c, s), nullptr);
    EXPECT_EQ(cakonwhite(c, s, 0, nullptr, 0), 0u);
    cakpdestroy(c, s);

    // A borrowed text is replaced by the pointer itself.
    s = cakpcreate(c, "a b", 1, 0, nullptr, 0, 0);
    EXPECT_EQ(cakosgweight(c, s), 1u);
    EXPECT_EQ(cakosset(c, s, replacement), 0u);
    EXPECT_EQ(cakosgtext(c, s), replacement);

    cakonset(c, s, 1, 86);
    EXPECT_EQ(cakongtype(c, s, 1), 86u);
    // A record that cannot be locked keeps its code.
    c->lock = no_lock;
    cakonset(c, s, 1, 403);
    c->lock = caxdrlock;
    caxerclear(c);
    EXPECT_EQ(cakongtype(c, s, 1), 86u);
    cakpdestroy(c, s);
}

TEST_F(Sql, WhiteSpaceAfterTokens)
{
    ca_token_stream *s = cakpcreate(c, "  a \t b", 0, 0, nullptr, 0, 0);
    char out[8] = {};
    EXPECT_EQ(cakonwhite(c, s, -1, nullptr, 0), 2u);
    // The whole run is measured however little of it fits.
    EXPECT_EQ(cakonwhite(c, s, 0, out, 2), 3u);
    EXPECT_EQ(std::string(out, 2), " \t");
    EXPECT_EQ(cakonwhite(c, s, 1, out, sizeof out), 0u);
    cakpdestroy(c, s);

    // UTF-8: a white-space character of three bytes; with an output, the characters that
    // fit are copied and counted.
    ASSERT_TRUE(esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global));
    s = cakpcreate(c, "a\u3000 b", 0, 0, nullptr, 0, 0);
    EXPECT_EQ(cakonglength(c, s, 0), 1u);
    EXPECT_EQ(cakongoffset(c, s, 1), 5u);
    EXPECT_EQ(cakonwhite(c, s, 0, nullptr, 0), 4u);
    EXPECT_EQ(cakonwlen(c, s, 0), 4u);
    EXPECT_EQ(cakonwhite(c, s, 0, out, sizeof out), 4u);
    EXPECT_EQ(std::string(out, 4), "\u3000 ");
    EXPECT_EQ(cakonwhite(c, s, 0, out, 3), 3u);
    EXPECT_EQ(cakonwhite(c, s, 0, out, 2), 0u);
    cakpdestroy(c, s);
}

TEST_F(Sql, MultiByteValuesAndContents)
{
    ASSERT_TRUE(esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global));
    ca_token_stream *s = cakpcreate(c, "x = '\u00e9''s' || \u65e5", 0, 0, nullptr, 0, 0);
    ASSERT_EQ(cakosgnumtokens(c, s), 5);
    uint32_t type = 0, offset = 0, length = 0;
    const char *contents = nullptr;
    ASSERT_EQ(cakonget(c, s, 2, &type, &offset, &length, &contents), 0u);
    EXPECT_EQ(type, 397u);
    EXPECT_EQ(std::string(contents, length), "'\u00e9''s'");
    EXPECT_EQ(std::string(cakongcontents(c, s, 4), cakonglength(c, s, 4)), "\u65e5");
    char out[32];
    EXPECT_EQ(cakorassemble(c, s, 2, 4, 3, out, sizeof out), 14u);
    EXPECT_EQ(std::string(out, 14), "'\u00e9''s' || \u65e5");
    cakpdestroy(c, s);

    struct Case {
        const char *text;
        uint32_t size;
        int dequote;
        const char *value;
    } cases[] = {
        {"'\u00e9''s'", 15, 1, "\u00e9's"},
        {"'\u00e9''s'", 15, 0, "'\u00e9''s'"},
        // The leading quote costs a byte of the room; a character that does not fit stops.
        {"'\u00e9\u00e9'", 4, 1, "\u00e9"},
        {"'\u00e9\u00e9'", 5, 1, "\u00e9\u00e9"},
        {"\"\u65e5", 15, 1, "\u65e5"},
        // Only a closing quote that matches the leading one goes.
        {"ab'", 15, 1, "ab'"},
        {"'ab\"", 15, 1, "ab\""},
    };
    for (const Case &k : cases) {
        char value[16];
        uint32_t n = cakongvalue(c, k.text, static_cast<uint32_t>(std::strlen(k.text)), 397, value, k.size, k.dequote);
        EXPECT_EQ(std::string(value, n), k.value) << k.text;
    }
}

}  // namespace

namespace {

TEST_F(Sql, DialectsGiveTheirOwnReservedWordsAndSymbols)
{
    struct Case {
        uint32_t dialect;
        const char *text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {0, "where a *= b", {110, 403, 380, 384, 403}},
        {0, "holdlock sysdate a concat b optimize rownum", {403, 95, 403, 131, 403, 403, 84}},
        {1, "where a *= b", {110, 403, 410, 403}},
        {1, "a =* b", {403, 409, 403}},
        {1, "holdlock browse sysdate select HoldLock", {408, 407, 403, 86, 408}},
        {2, "a concat b", {403, 371, 403}},
        {2, "optimize rownum with select", {411, 403, 111, 86}},
        {2, "holdlock", {403}},
    };
    for (const Case &k : cases) {
        caka_request r{};
        r.mask = CAKA_REQ_TEXT | CAKA_REQ_MODE | CAKA_REQ_DIALECT;
        r.text = k.text;
        r.mode = 0;
        r.dialect = k.dialect;
        ca_token_stream *s = cakacreate(c, &r);
        ASSERT_NE(s, nullptr) << k.text;
        std::vector<uint32_t> codes;
        for (const Tok &t : tokens(s))
            codes.push_back(t.code);
        EXPECT_EQ(codes, k.codes) << "dialect " << k.dialect << ": " << k.text;
        EXPECT_EQ(r.weight, 1u);  // defaults are written back into the request
        EXPECT_TRUE(r.mask & CAKA_REQ_WEIGHT);
        cakpdestroy(c, s);
    }
    caka_request r{};
    r.mask = CAKA_REQ_TEXT | CAKA_REQ_DIALECT;
    r.text = "select holdlock";
    r.dialect = 1;
    ca_token_stream *s = cakacreate(c, &r);
    EXPECT_EQ(cakongtype(c, s, 0), 403u);  // mode 1 by default: no keyword codes
    EXPECT_EQ(cakongtype(c, s, 1), 408u);
    cakpdestroy(c, s);
    caka_request none{};
    EXPECT_EQ(cakacreate(c, &none), nullptr);
    EXPECT_EQ(caxercode(c), 0u);
}

TEST_F(Sql, ExtraTokensAreMatchedFirstEvenInsideWords)
{
    caka_xtoken slash{"\\", 1, 413};
    ca_list *extra = calpcreate(c, 1, nullptr);
    calpinsert(c, extra, -2, reinterpret_cast<uintptr_t>(&slash));
    ca_list *copy = nullptr;
    ASSERT_EQ(cakaclctoklst(c, extra, &copy), 0u);
    caka_request r{};
    r.mask = CAKA_REQ_TEXT | CAKA_REQ_TOKENS;
    r.text = "ab\\cd";
    r.tokens = copy;
    ca_token_stream *s = cakacreate(c, &r);
    EXPECT_EQ(tokens(s), (std::vector<Tok>{{403, 0, 2}, {413, 2, 1}, {403, 3, 2}}));
    cakpdestroy(c, s);
    cakafrtoklist(c, copy);
    calpdestroy(c, extra);
}

}  // namespace

namespace {

TEST_F(Sql, JoiningLinesAndMergingTheirOpenConstructs)
{
    for (char separator : {'\0', '\n'}) {
        ca_token_stream *a = cakpcreate(c, "x := 'ab", 0, 0, nullptr, 0, 0);
        ASSERT_EQ(cakosgstate(c, a), 3u);
        ca_token_stream *b = cakpcreate(c, "c' || y", 0, 0, nullptr, 0, cakosgstate(c, a));
        ca_token_stream *j = cakeconcat(c, a, b, separator);
        ASSERT_NE(j, nullptr);
        uint32_t shift = separator ? 9 : 8;
        EXPECT_EQ(std::string(cakosgtext(c, j)), separator ? "x := 'ab\nc' || y" : "x := 'abc' || y");
        EXPECT_EQ(tokens(j), (std::vector<Tok>{{403, 0, 1}, {372, 2, 2}, {398, 5, 3}, {397, shift, 2},
                                               {371, shift + 3, 2}, {403, shift + 6, 1}}));
        EXPECT_EQ(cakosgstate(c, j), 0u);
        EXPECT_EQ(cakemerge(c, j), 0u);
        EXPECT_EQ(tokens(j), (std::vector<Tok>{{403, 0, 1}, {372, 2, 2}, {397, 5, shift - 3},
                                               {371, shift + 3, 2}, {403, shift + 6, 1}}));
        cakpdestroy(c, a);
        cakpdestroy(c, b);
        cakpdestroy(c, j);
    }
    ca_token_stream *own = cakpcreate(c, "a", 0, 0, nullptr, 0, 0);
    ca_token_stream *borrowed = cakpcreate(c, "b", 1, 0, nullptr, 0, 0);
    EXPECT_EQ(cakeconcat(c, own, borrowed, 0), nullptr);
    EXPECT_EQ(caxercode(c), CAKA_ERR_WEIGHTS);
    caxerclear(c);
    ca_token_stream *borrowed2 = cakpcreate(c, "c d", 1, 0, nullptr, 0, 0);
    ca_token_stream *j = cakeconcat(c, borrowed, borrowed2, 0);
    EXPECT_EQ(cakosgtext(c, j), nullptr);
    EXPECT_EQ(cakosgnumtokens(c, j), 3);
    EXPECT_EQ(cakemerge(c, j), 0u);  // nothing open: unchanged
    EXPECT_EQ(cakosgnumtokens(c, j), 3);
    for (auto *s : {own, borrowed, borrowed2, j})
        cakpdestroy(c, s);
}

TEST_F(Sql, DeletingRanges)
{
    ca_token_stream *s = cakpcreate(c, "a b c d", 0, 0, nullptr, 0, 0);
    EXPECT_EQ(cakordelete(c, s, 1, 3, 0), 0u);
    EXPECT_EQ(tokens(s), (std::vector<Tok>{{403, 0, 1}, {403, 2, 1}, {403, 6, 1}}));
    cakpdestroy(c, s);
    s = cakpcreate(c, "a b c d", 0, 0, nullptr, 0, 0);
    EXPECT_EQ(cakordelete(c, s, 1, 3, 3), 0u);
    EXPECT_EQ(tokens(s), (std::vector<Tok>{{403, 0, 1}}));
    cakpdestroy(c, s);
}

}  // namespace

namespace {

TEST_F(Sql, OptimizerHintsFoldIntoTheirStatementKeyword)
{
    ca_token_stream *s = cakpcreate(c, "select /*+ rule */ * from t where /*+ x */ a", 0, 0, nullptr, 0, 0);
    ASSERT_EQ(cakphint(c, s), 0u);
    EXPECT_EQ(tokens(s), (std::vector<Tok>{{86, 0, 18}, {380, 19, 1}, {38, 21, 4}, {403, 26, 1},
                                           {110, 28, 5}, {393, 34, 8}, {403, 43, 1}}));
    ca_token *hint = cakonghint(c, s, 0);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->type, 405u);
    EXPECT_EQ(hint->offset, 7u);
    EXPECT_EQ(cakonghint(c, s, 7), nullptr);
    cakpdestroy(c, s);
}

}  // namespace
