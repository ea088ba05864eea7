// The scanner: token kinds, texts and positions over hostile layouts, its numbered messages,
// character columns in a UTF-8 session, and the statement buffer's growth under a scan.
#include "front.h"

#include "../../base/tests/engine_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A text and a read offset stand in for the host's input, and read_source hands it to the scanner
// piece by piece. LexerTest::scan opens a scanner over it, collects tokens until the end token and
// closes it again, and the tests compare the resulting list with the expected one. Small pieces
// and small first buffers push the same text through refills and buffer growth, where the tokens
// must come out unchanged. Messages the scanner reports on the way collect in the fixture's seen
// list.
struct Source {
    std::string text;
    // Offset of the next unread byte. It carries over between reads, so a Source can be scanned
    // only once.
    size_t at = 0;
    uint32_t piece = 4096;   // bytes handed out per read, to split tokens and characters
};

uint32_t read_source(void *state, char *into, uint32_t room)
{
    auto *s = static_cast<Source *>(state);
    // Takes the smallest of what is left, what fits and the piece size. With 18 bytes of text,
    // pieces of 3 and enough room, six reads return 3 and the seventh returns 0, which marks the
    // end of input.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>({s->text.size() - s->at, room, s->piece}));
    std::memcpy(into, s->text.data() + s->at, n);
    s->at += n;
    return n;
}

// The text is a copy, so a token stays usable after the scanner's buffer has moved or been closed.
// Lines and columns count from 1.
struct Tok {
    int32_t kind;
    std::string text;
    int32_t line, column;
    bool operator==(const Tok &o) const
    {
        return kind == o.kind && text == o.text && line == o.line && column == o.column;
    }
};

// Lets a failed comparison print tokens in readable form, for example {5 'x' 1:7}, in place of raw
// bytes.
std::ostream &operator<<(std::ostream &os, const Tok &t)
{
    return os << "{" << t.kind << " '" << t.text << "' " << t.line << ":" << t.column << "}";
}

// Expected keyword kinds are looked up and not written as numbers, so the cases still hold when
// the keyword table changes. EveryReservedWordHasItsKindInAnyCase checks the lookup itself.
int32_t kw(const char *word) { return pxn_word_kind(word, static_cast<uint32_t>(std::strlen(word))); }

struct LexerTest : EngineFixture {
    std::vector<Tok> scan(Source &source, uint32_t initial = 64)
    {
        std::vector<Tok> tokens;
        EXPECT_EQ(raised([&] {
                      ph1_lexer_state lx;
                      ph1_lexer_open(&lx, &ectx, read_source, &source, initial);
                      ph1_token t;
                      // The end token is stored too, so a result is never empty after a normal
                      // scan and its last entry gives the position of the end.
                      do {
                          ph1_next_token(&lx, &t);
                          // A token records an offset, not a pointer, because the buffer can move
                          // while it grows. The text is therefore found from the current
                          // buffer_start each time.
                          tokens.push_back({t.kind, std::string(lx.buffer_start + t.offset, t.length), t.line,
                                            t.column});
                      } while (t.kind != PXN_T_END);
                      ph1_lexer_close(&lx);
                  }),
                  0);
        return tokens;
    }
    std::vector<Tok> scan(const std::string &text, uint32_t piece = 4096)
    {
        Source s{text, 0, piece};
        return scan(s);
    }
};

TEST_F(LexerTest, TokensCarryKindTextAndPosition)
{
    // Literals and binds lose their outer marks but keep the position where those begin: :bind_1
    // gives "bind_1" at the column of the colon. Doubled quotes inside a string stay doubled. "2E"
    // splits into the integer 2 and the identifier E because no exponent digits follow, and in
    // "1..10" the first dot belongs to the range and not to the number.
    struct Case {
        std::string source;
        std::vector<Tok> tokens;   // without the final end
    } cases[] = {
        {"begin x := 1; end;",
         {{kw("BEGIN"), "begin", 1, 1}, {PXN_T_IDENTIFIER, "x", 1, 7}, {PXN_T_ASSIGN, ":=", 1, 9},
          {PXN_T_INTEGER, "1", 1, 12}, {PXN_T_SEMICOLON, ";", 1, 13}, {kw("END"), "end", 1, 15},
          {PXN_T_SEMICOLON, ";", 1, 18}}},
        {"for i in 1..10 loop", {{kw("FOR"), "for", 1, 1}, {PXN_T_IDENTIFIER, "i", 1, 5}, {kw("IN"), "in", 1, 7},
                                 {PXN_T_INTEGER, "1", 1, 10}, {PXN_T_RANGE, "..", 1, 11},
                                 {PXN_T_INTEGER, "10", 1, 13}, {kw("LOOP"), "loop", 1, 16}}},
        {"1.5e+3 .5 2E 7e-1",
         {{PXN_T_REAL, "1.5e+3", 1, 1}, {PXN_T_REAL, ".5", 1, 8}, {PXN_T_INTEGER, "2", 1, 11},
          {PXN_T_IDENTIFIER, "E", 1, 12}, {PXN_T_REAL, "7e-1", 1, 14}}},
        {"'it''s' \"Mixed Case\" :bind_1",
         {{PXN_T_STRING, "it''s", 1, 1}, {PXN_T_QUOTED_IDENTIFIER, "Mixed Case", 1, 9},
          {PXN_T_BIND, "bind_1", 1, 22}}},
        {"a -- note\n/* a\nlong one */ b", {{PXN_T_IDENTIFIER, "a", 1, 1}, {PXN_T_IDENTIFIER, "b", 3, 13}}},
        {"<<l>> x=>y != a<>b ~= c ^= d <= >= ** || % @ & { }",
         {{PXN_T_LABEL_OPEN, "<<", 1, 1},   {PXN_T_IDENTIFIER, "l", 1, 3},   {PXN_T_LABEL_CLOSE, ">>", 1, 4},
          {PXN_T_IDENTIFIER, "x", 1, 7},    {PXN_T_ARROW, "=>", 1, 8},       {PXN_T_IDENTIFIER, "y", 1, 10},
          {PXN_T_NE, "!=", 1, 12},          {PXN_T_IDENTIFIER, "a", 1, 15},  {PXN_T_NE, "<>", 1, 16},
          {PXN_T_IDENTIFIER, "b", 1, 18},   {PXN_T_NE, "~=", 1, 20},         {PXN_T_IDENTIFIER, "c", 1, 23},
          {PXN_T_NE, "^=", 1, 25},          {PXN_T_IDENTIFIER, "d", 1, 28},  {PXN_T_LE, "<=", 1, 30},
          {PXN_T_GE, ">=", 1, 33},          {PXN_T_POWER, "**", 1, 36},      {PXN_T_CONCAT, "||", 1, 39},
          {PXN_T_PERCENT, "%", 1, 42},      {PXN_T_AT, "@", 1, 44},          {PXN_T_AMPERSAND, "&", 1, 46},
          {PXN_T_LBRACE, "{", 1, 48},       {PXN_T_RBRACE, "}", 1, 50}}},
        {"v_x$1#2 BINARY_INTEGER Varchar2",
         {{PXN_T_IDENTIFIER, "v_x$1#2", 1, 1}, {PXN_T_IDENTIFIER, "BINARY_INTEGER", 1, 9},
          {PXN_T_IDENTIFIER, "Varchar2", 1, 24}}},
    };
    for (const Case &c : cases) {
        // Pieces of one byte put a read boundary inside every token longer than a byte, such as
        // ":=" or "1.5e+3". The tokens must not depend on where the reads fall.
        for (uint32_t piece : {4096u, 1u, 3u}) {
            std::vector<Tok> want = c.tokens;
            std::vector<Tok> got = scan(c.source, piece);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back().kind, PXN_T_END) << c.source;
            got.pop_back();
            EXPECT_EQ(got, want) << c.source << " in pieces of " << piece;
        }
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(LexerTest, EveryReservedWordHasItsKindInAnyCase)
{
    for (int32_t i = 0; i < pxn_keyword_count; ++i) {
        std::string word = pxn_keyword_text[i];
        // A keyword's kind is its index in the table plus PXN_T_KEYWORDS, so moving an entry
        // changes its kind.
        EXPECT_EQ(kw(word.c_str()), PXN_T_KEYWORDS + i) << word;
        for (char &c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(kw(word.c_str()), PXN_T_KEYWORDS + i) << word;
        if (i > 0) {
            // Strictly ascending order also rules out duplicates.
            EXPECT_LT(std::strcmp(pxn_keyword_text[i - 1], pxn_keyword_text[i]), 0) << "table out of order at " << word;
        }
    }
    // Near misses: a keyword with a letter more or less, the empty word, a type name that isn't
    // reserved, and a long word.
    for (const char *word : {"BEGINS", "BEGI", "", "VARCHAR2", "A_VERY_LONG_WORD_THAT_IS_NO_KEYWORD"})
        EXPECT_EQ(kw(word), PXN_T_IDENTIFIER) << word;
}

TEST_F(LexerTest, LexicalFaultsAreNumberedMessagesAndScanningGoesOn)
{
    // The token counts show how scanning goes on. An open quoted identifier ends at the line end
    // and still counts as a token, so y is scanned after it, giving five with the end. An open
    // string runs across the line to the end of input, giving four. The bad character yields no
    // token, and the name of 31 characters is reported but kept.
    struct Case {
        std::string source;
        int32_t number, line, column;
        std::string text;
        size_t tokens;   // including the end
    } cases[] = {
        {"a /* open\n comment", PH1_MSG_OPEN_COMMENT, 1, 3, "Comment not terminated before end of input", 2},
        {"x := \"no end\ny", PH1_MSG_OPEN_QUOTED_IDENTIFIER, 1, 6,
         "Double-quoted identifier not terminated before end of line", 5},
        {"s := 'open\nstring", PH1_MSG_OPEN_STRING, 1, 6, "String literal not terminated before end of input", 4},
        {"a ? b", PH1_MSG_BAD_CHARACTER, 1, 3, "Character '?' cannot start a token", 3},
        {"\n  abcdefghijabcdefghijabcdefghijk := 1", PH1_MSG_IDENTIFIER_TOO_LONG, 2, 3,
         "Identifier too long (more than 30 characters)", 4},
    };
    for (const Case &c : cases) {
        // Messages pile up over the whole test, so the list is emptied for each source before
        // exactly one is expected.
        seen.clear();
        const std::vector<Tok> got = scan(c.source);
        ASSERT_EQ(seen.size(), 1u) << c.source;
        EXPECT_EQ(seen[0].number, c.number) << c.source;
        EXPECT_EQ(seen[0].line, c.line) << c.source;
        EXPECT_EQ(seen[0].column, c.column) << c.source;
        EXPECT_EQ(seen[0].text, c.text) << c.source;
        EXPECT_EQ(got.size(), c.tokens) << c.source;
    }
}

struct Utf8LexerTest : LexerTest {
    // Has to live as long as the test, since the context keeps a pointer to it.
    ls_handle utf8{};
    void SetUp() override
    {
        LexerTest::SetUp();
        // The length passed leaves out the terminating null that sizeof counts.
        const char setting[] = "AMERICAN_AMERICA.UTF8";
        ASSERT_NE(ls_handle_from_text(setting, sizeof setting - 1, &utf8, env), nullptr);
        ectx.language = &utf8;
    }
};

TEST_F(Utf8LexerTest, ColumnsCountCharactersAndTextsKeepTheSourceBytes)
{
    // In the first case the name has 5 characters in 7 bytes, so ":=" stands at column 7, where
    // counting bytes would give 9. The two three-byte characters in the string widen the gap: the
    // semicolon is at 14, not 20.
    struct Case {
        std::string source;
        std::vector<Tok> tokens;
    } cases[] = {
        {"gr\xC3\xB6\xC3\x9F" "e := '\xE2\x82\xAC\xE2\x82\xAC'; z",
         {{PXN_T_IDENTIFIER, "gr\xC3\xB6\xC3\x9F" "e", 1, 1},
          {PXN_T_ASSIGN, ":=", 1, 7},
          {PXN_T_STRING, "\xE2\x82\xAC\xE2\x82\xAC", 1, 10},
          {PXN_T_SEMICOLON, ";", 1, 14},
          {PXN_T_IDENTIFIER, "z", 1, 16},
          {PXN_T_END, "", 1, 17}}},
        // Characters of several bytes among runs of ASCII in comments, names and strings: the
        // runs step the character iterator too, so what follows them still counts right.
        {"-- \xC3\xA9t\xC3\xA9 ab\n x\xC3\xA9 /* \xE2\x82\xAC\n\xE2\x82\xAC */ y 'a\xC3\xA9" "b'\xC3\xA9",
         {{PXN_T_IDENTIFIER, "x\xC3\xA9", 2, 2},
          {PXN_T_IDENTIFIER, "y", 3, 6},
          {PXN_T_STRING, "a\xC3\xA9" "b", 3, 8},
          {PXN_T_IDENTIFIER, "\xC3\xA9", 3, 13},
          {PXN_T_END, "", 3, 14}}},
    };
    for (const Case &c : cases)
        for (uint32_t piece : {4096u, 1u, 2u})
            EXPECT_EQ(scan(c.source, piece), c.tokens) << c.source << " in pieces of " << piece;
}

// Growing the buffer keeps the scan, and on a multi-byte set the iterator, at the same offset;
// a small first buffer makes every read of a long source grow it, splitting characters.
TEST_F(Utf8LexerTest, GrowingTheBufferKeepsTheScanOffset)
{
    for (bool multi_byte : {false, true}) {
        // Without a language the scanner works by bytes and uses no iterator, so both modes are
        // covered.
        ectx.language = multi_byte ? &utf8 : nullptr;
        Source source{std::string(40, 'a'), 0, 4096};
        ASSERT_EQ(raised([&] {
                      ph1_lexer_state lx;
                      ph1_lexer_open(&lx, &ectx, read_source, &source, 16);
                      EXPECT_EQ(lx.byte_semantics, multi_byte ? 0 : 1);
                      // The buffer is filled by hand to its full 16 bytes with the scan at offset
                      // 10, which makes the state before the growth exact.
                      lx.buffer_used = 16;
                      std::memcpy(lx.buffer_start, "0123456789abcdef", 16);
                      lx.scan = lx.buffer_start + 10;
                      // The iterator has to be moved along with the scan pointer. The contents are
                      // ASCII, so ten characters are also ten bytes.
                      if (multi_byte)
                          ls_scan_advance(&lx.iterator, 10);
                      char *old = lx.buffer_start;
                      ph1_buffer_rebase(&lx);
                      // The growth from 16 to 24 bytes must really move the buffer, or a pointer
                      // left on the old one would go unnoticed.
                      EXPECT_NE(lx.buffer_start, old);
                      EXPECT_EQ(lx.buffer_length, 24u);
                      EXPECT_EQ(lx.scan - lx.buffer_start, 10);
                      EXPECT_EQ(std::string(lx.buffer_start, 16), "0123456789abcdef");
                      if (multi_byte) {
                          EXPECT_EQ(ls_scan_position(&lx.iterator), 10u);
                      }
                      ph1_lexer_close(&lx);
                  }),
                  0);
    }
    ectx.language = &utf8;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "\xC3\xA9t\xC3\xA9 ";
    // Each word with its blank takes 6 bytes and each read gives up to 7, so the read boundaries
    // drift through the words and fall inside two-byte characters as well as between them.
    Source source{text, 0, 7};
    const std::vector<Tok> got = scan(source, 16);
    ASSERT_EQ(got.size(), 3001u);
    // Each word takes 4 columns, so the last one, at index 2999, starts at 2999 * 4 + 1 = 11997. A
    // character counted twice or lost at any refill would shift it.
    EXPECT_EQ(got[2999], (Tok{PXN_T_IDENTIFIER, "\xC3\xA9t\xC3\xA9", 1, 2999 * 4 + 1}));
    EXPECT_TRUE(seen.empty());
}

} // namespace
