// Tests of the source character reader and the scanner: a table of source texts with the
// tokens and messages they must give, plus the reader's positions, the IS look-ahead, the
// token stream and multi-byte sources.
#include "lurvick.h"
#include "quarro_session.h"

#include "langsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The source text a lexer reads from, with a cursor to the next byte. The lexer gets its address
// as the host pointer, so it has to live as long as the lexer and stay at the same place.
struct Source {
    std::string text;
    size_t at = 0;
};

int32_t read_source(runtime_session *, void *host)
{
    auto *src = static_cast<Source *>(host);
    // The cast keeps bytes from 0x80 up positive: \xc3 comes back as 195, not as a negative
    // number, and -1 is left to mean end of text. At the end the cursor does not move, so repeated
    // calls go on giving -1.
    return src->at < src->text.size() ? static_cast<uint8_t>(src->text[src->at++]) : -1;
}

// A copy of what one scan left in the lexer. The spelling is copied out of token_buffer because
// the next scan writes there again.
struct Tok {
    int32_t code;
    std::string spelling;
    int line, column;
};

// A scanner with its own session, heap and source. The session is declared first because s is
// taken from it, and it is destroyed last, after the destructor has given the heap back through s.
// ph1_init_lexer is handed the addresses of heap and src, so an object of this type must not be
// copied or moved.
struct Lexer {
    TestSession session{false};
    runtime_session *s = session.s;
    mark_heap heap{};
    Source src;
    ph1_lexer lx{};

    explicit Lexer(const std::string &text, bool flagging = true, const char *setting = nullptr)
    {
        // The language environment is ended and started again with the new setting, and the
        // session's handle is fetched anew because the old one belonged to the ended environment.
        // This comes before ph1_init_lexer, so the lexer starts under the new character set: with
        // AMERICAN_AMERICA.UTF8 its single_byte is 0.
        if (setting) {
            ls_env *env = session.session.language_env;
            ls_env_end(env);
            ls_env_init(env, setting);
            s->language = ls_env_default_handle(env);
        }
        src.text = text;
        hepcre(s, &heap, 512, 512);
        hepmar(s, &heap);
        ph1_init_lexer(s, &lx, &heap, read_source, &src);
        // Set after the initialisation, so the constructor's argument decides whatever
        // ph1_init_lexer left in the field.
        lx.flagging = flagging ? 1 : 0;
    }
    ~Lexer() { hepdes(s, &heap); }

    // Scans one token and returns it by value. A text the scan left in current_text is freed here,
    // and the pointer is cleared so that a following token without a text does not free it a
    // second time.
    Tok next()
    {
        ph1_scan(&lx);
        Tok t{lx.token_code, lx.token_buffer, lx.token_line, lx.token_column};
        if (lx.current_text)
            pmpfre(s, lx.current_text, 0, 2);
        lx.current_text = nullptr;
        return t;
    }

    // Scans to the end of input; the end token is kept as the last element. The guard stops a
    // scanner that makes no progress after 1000 tokens, and the last code is then not PH1_END,
    // which the table test checks first.
    std::vector<Tok> all()
    {
        std::vector<Tok> out;
        for (int guard = 0; guard < 1000; ++guard) {
            out.push_back(next());
            if (out.back().code == PH1_END)
                break;
        }
        return out;
    }

    // Gives each host message as number:kind:text, for example "111:3:Comment not terminated
    // before end of input". Positions are left out, so they need a check of their own.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto &m : session.host.messages)
            out.push_back(std::to_string(m.number) + ":" + std::to_string(m.kind) + ":" + m.text);
        return out;
    }
};

struct Case {
    const char *source;
    std::vector<std::pair<int32_t, std::string>> tokens;  // end of input left out
    std::vector<std::string> messages;                      // number:severity:text
};

// Operators of two characters are spelled with the second one only: := is 259 with "=", and ** is
// 340 with "*". IS looks one word ahead: IS NOT becomes the single token 454 and IS NULL the
// single token 453. Before any other word it stays 301 but already carries that word's spelling,
// so "x is y" gives 301 "Y" and then 333 "Y". Malformed input still gives a token: "4e+" is 277
// and an open string 278.
const Case cases[] = {
    {"x IS NOT NULL", {{333, "X"}, {454, "NOT"}, {307, "NULL"}}, {}},
    {"x IS NULL", {{333, "X"}, {453, "NULL"}}, {}},
    {"x is y", {{333, "X"}, {301, "Y"}, {333, "Y"}}, {}},
    {"1..10", {{336, "1"}, {339, "."}, {336, "10"}}, {}},
    {".5 3.25", {{336, ".5"}, {336, "3.25"}}, {}},
    {"1.e5", {{336, "1.E5"}}, {"1000:0:Non-standard usage: lower-case exponent letter"}},
    {"2E-7 4e+", {{336, "2E-7"}, {277, "4E+"}}, {"1000:0:Non-standard usage: lower-case exponent letter"}},
    {"a<=b <> c<<d>>", {{333, "A"}, {343, "="}, {333, "B"}, {346, ">"}, {333, "C"}, {344, "<"}, {333, "D"},
                       {345, ">"}}, {}},
    {"!= ^= ~= ! ^ ~", {{341, "="}, {341, "="}, {341, "="}, {33, "!"}, {94, "^"}, {126, "~"}}, {}},
    {"a := b => c ** d || e", {{333, "A"}, {259, "="}, {333, "B"}, {338, ">"}, {333, "C"}, {340, "*"},
                               {333, "D"}, {455, "|"}, {333, "E"}}, {}},
    {"a -- rest of line\n- b", {{333, "A"}, {45, "-"}, {333, "B"}}, {}},
    {"'it''s' '' 'open", {{337, "it's"}, {337, ""}, {278, "open"}},
     {"1000:0:Non-standard usage: empty string"}},
    {"'a\nb'", {{337, "a b"}}, {}},
    {"abcdefghijklmnopqrstuvwxyzabcde x",
     {{333, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"}, {333, "X"}},
     {"114:2:Identifier too long (more than 30 characters)"}},
    {"ab@cdefghijklmnopqrstuvwxyzabcdefgh", {{333, "AB@CDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH"}}, {}},
    {"BeGiN commit user", {{283, "BEGIN"}, {461, "COMMIT"}, {333, "USER"}},
     {"1000:0:Non-standard usage: identifier is a standard reserved word"}},
    {"a$b", {{333, "A$B"}}, {"1000:0:Non-standard usage: $ or # in an identifier"}},
    {"\"Mixed Case\" \"abcdefghijklmnopqrstuvwxyzABCDEF\"",
     {{334, "Mixed Case"}, {334, "abcdefghijklmnopqrstuvwxyzABCD"}},
     {"114:2:Identifier too long (more than 30 characters)"}},
    {"\"open\nx", {{277, "open"}, {333, "X"}},
     {"112:3:Double-quoted identifier not terminated before end of line"}},
    {"& [ ] { } ( ) % + , / ; = < > | * . :", {{277, "&"}, {91, "["}, {93, "]"}, {123, "{"}, {125, "}"},
      {40, "("}, {41, ")"}, {37, "%"}, {43, "+"}, {44, ","}, {47, "/"}, {59, ";"}, {61, "="}, {60, "<"},
      {62, ">"}, {124, "|"}, {42, "*"}, {46, "."}, {58, ":"}}, {}},
    {"a /**/ b /* c\n d */ e", {{333, "A"}, {333, "B"}, {333, "E"}},
     {"1000:0:Non-standard usage: bracketed comment", "1000:0:Non-standard usage: bracketed comment"}},
    {"a /* never closed", {{333, "A"}},
     {"1000:0:Non-standard usage: bracketed comment", "111:3:Comment not terminated before end of input"}},
    {":host :v:ind", {{335, "HOST"}, {335, "V"}}, {}},
    {"x\xff y", {{333, "X"}}, {}},
    {"SELECT count(*) FROM t", {{321, "SELECT"}, {387, "COUNT"}, {40, "("}, {42, "*"}, {41, ")"},
                                 {399, "FROM"}, {333, "T"}}, {}},
};

TEST(Scanner, TokensAndMessagesOfTheTable)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        Lexer l(c.source);
        std::vector<Tok> got = l.all();
        // Both checks come before the loop: the end token must be there before it is dropped, and
        // equal sizes keep the index inside c.tokens. A failed ASSERT leaves the whole test, so
        // later rows are then not tried.
        ASSERT_EQ(got.back().code, PH1_END);
        got.pop_back();
        ASSERT_EQ(got.size(), c.tokens.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.tokens[i].first) << i;
            EXPECT_EQ(got[i].spelling, c.tokens[i].second) << i;
        }
        // Compares the whole list in order, so a row with no messages also proves that the scanner
        // stayed silent.
        EXPECT_EQ(l.messages(), c.messages);
    }
}

// A single-byte source is read in runs of plain bytes; a UTF-8 source takes the reader's
// character-by-character path. On ASCII text both must give the same tokens, positions,
// messages and final state.
TEST(Scanner, SingleByteRunsAgreeWithTheCharacterPath)
{
    // The doubled quote stands between two long plain runs, so a run has to stop at it, add one
    // quote and go on: 70 + 1 + 40 makes 111 characters.
    const std::string long_string = "'" + std::string(70, 'q') + "''" + std::string(40, 'r') + "'";
    const char *sources[] = {
        "x := a * 12 + b - (y / 3) * count_7;\n  IF x > 3 AND y < 5 THEN\ty := y + 1; END IF;",
        "abcdefghijklmnopqrstuvwxyz0123 abcdefghijklmnopqrstuvwxyz01234 ab_cdefghijklmnopqrstuvwxyz0@1234",
        "a$b c#d e@f g$ h_# $x",
        "1..10 .5 3.25 1.e5 2E-7 4e+ 12e 7.",
        "a -- comment\n b -- comment at the end",
        "a /* one\n two */ b /**/c/ d /* open",
        "'it''s' '' 'a\nb' 'open",
        "x IS NOT NULL y IS z IS NULL",
        ":host :v:ind : x := y",
        "a<=b <> c<<d>> e => f ** g || h != i ^= j ~= k & l",
        "\"quoted id\" \"open\nx",
        "\n\n   \t  end_of_line\n",
    };
    std::vector<std::string> all(std::begin(sources), std::end(sources));
    all.push_back(long_string);
    // Random mixtures of the pieces the paths split on, from a fixed seed.
    const char *pieces[] = {"a", "Zz_9", "user", "IS", "not", "null", "1", "2.5", "3e", "..", ".", "'q'", "''",
                            "\"", "--", "/*", "*/", "/", "*", ":", ":=", "=", ">", "<", "|", "!", "$", "#", "@",
                            "(", ")", ";", ",", " ", "  ", "\t", "\n", "abcdefghijklmnopqrstuvwxyz01234"};
    // The seed wraps at 32 bits, and the piece is picked from the upper half because the low bits
    // of such a generator repeat quickly. The first step gives 3554416254; shifted by 16 that is
    // 54236, and modulo the 38 pieces it is 10, which picks ".". Pieces are joined without blanks,
    // so "/" followed by "*" opens a comment.
    uint32_t seed = 12345;
    for (int n = 0; n < 300; ++n) {
        std::string text;
        for (int k = 0; k < 12; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % (sizeof pieces / sizeof *pieces)];
        }
        all.push_back(text);
    }
    for (const std::string &text : all) {
        SCOPED_TRACE(text);
        Lexer single(text);
        Lexer utf8(text, true, "AMERICAN_AMERICA.UTF8");
        // Makes sure the two lexers really take different paths; otherwise the loop would compare
        // one path with itself.
        ASSERT_EQ(single.lx.single_byte, 1);
        ASSERT_EQ(utf8.lx.single_byte, 0);
        // Twelve pieces of at most 31 characters make a random text of at most 372, so 400 rounds
        // leave room for one token per character.
        for (int guard = 0; guard < 400; ++guard) {
            Tok a = single.next(), b = utf8.next();
            EXPECT_EQ(a.code, b.code);
            EXPECT_EQ(a.spelling, b.spelling);
            EXPECT_EQ(a.line, b.line);
            EXPECT_EQ(a.column, b.column);
            // The reader's own position is compared as well as the token's. Once the readers stand
            // at different places every later token would differ too, so this one ends the test.
            ASSERT_EQ(single.lx.line, utf8.lx.line);
            ASSERT_EQ(single.lx.column, utf8.lx.column);
            if (a.code == PH1_END || b.code == PH1_END)
                break;
        }
        EXPECT_EQ(single.messages(), utf8.messages());
        EXPECT_EQ(single.lx.error_status, utf8.lx.error_status);
    }
}

TEST(Scanner, FlagsOnlyWhileFlagging)
{
    // The comment, the reserved word, the lower-case exponent and the empty string each give a
    // notice 1000 in the table above. Without flagging the same tokens come out, three and the
    // end, and nothing is reported.
    Lexer l("/* c */ user 1e3 ''", false);
    std::vector<Tok> got = l.all();
    EXPECT_EQ(got.size(), 4u);
    EXPECT_TRUE(l.messages().empty());
}

// Both phases send their notices through one routine: the reason's text comes first, the
// texts after it, and a text past the message length stops the compile.
TEST(Scanner, NoticesCarryTheReasonFirstAndStopWhenTooLong)
{
    // The source is empty because only the session is needed. The empty third text adds nothing,
    // not even a blank after "b".
    Lexer l("");
    ph2_notice(l.s, 800, 1, 3, 7, 1401, "a", "b", "");
    ASSERT_EQ(l.session.host.messages.size(), 1u);
    const auto &m = l.session.host.messages[0];
    EXPECT_EQ(m.number, 800);
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.line, 3);
    EXPECT_EQ(m.text, "identifier longer than 18 characters: a b");
    // This text alone has QRO_MSG_MAX characters, so with the reason in front of it the message
    // must be too long.
    const std::string long_text(QRO_MSG_MAX, 'x');
    EXPECT_EQ(check_of(l.s, [&] { ph2_notice(l.s, 800, 1, 0, 0, 1401, long_text.c_str(), "", ""); }), 55101);
}

TEST(Scanner, ErrorsSetTheErrorStatus)
{
    // One source for each message of severity 2 or 3 in the table: 114, 112 and 111.
    for (const char *text : {"abcdefghijklmnopqrstuvwxyzabcde", "\"x", "/* x"}) {
        Lexer l(text);
        l.all();
        EXPECT_EQ(l.lx.error_status, -1) << text;
    }
    // An open single-quoted string, unlike an open double-quoted identifier, is told to the caller
    // by its token code alone. No error message is sent, so the status stays 0.
    Lexer fine("'open 4e+ &");
    fine.all();
    EXPECT_EQ(fine.lx.error_status, 0);
}

TEST(Scanner, PositionsCountLinesAndByteColumns)
{
    Lexer l("ab  cd\n\tx IS y\n/* a */ z");
    std::vector<Tok> got = l.all();
    std::vector<std::pair<int, int>> where;
    for (const Tok &t : got)
        where.push_back({t.line, t.column});
    // IS takes its own position; the token held back after it keeps the position of y.
    std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 5}, {2, 2}, {2, 4}, {2, 7}, {3, 9}, {3, 9}};
    EXPECT_EQ(where, expected);
}

TEST(Scanner, BracketDepthsFollowBrackets)
{
    // Each kind of bracket is counted on its own, without regard to nesting: the ) is counted
    // although { was opened last. Square brackets end at 1 - 1 = 0, round ones at 2 - 1 = 1 and
    // curly ones at 1.
    Lexer l("[ ( ( { ) ]");
    l.all();
    EXPECT_EQ(l.lx.bracket_depth[0], 0);
    EXPECT_EQ(l.lx.bracket_depth[1], 1);
    EXPECT_EQ(l.lx.bracket_depth[2], 1);
}

TEST(Scanner, BindVariableRecordsNameAndIndicator)
{
    // The name and its indicator are one token, and the lexer's bind fields describe the latest
    // one, so they are checked before the next scan. In ":b: c" a blank follows the second colon,
    // so it starts no indicator and comes back as a token of its own; the indicator flag of the
    // first variable must be gone by then.
    Lexer l(":amount:amount_ind + :b: c");
    EXPECT_EQ(l.next().code, PH1_BIND_VARIABLE);
    EXPECT_STREQ(l.lx.bind_name, "AMOUNT");
    EXPECT_STREQ(l.lx.bind_indicator, "AMOUNT_IND");
    EXPECT_TRUE(l.lx.bind_has_indicator);
    EXPECT_EQ(l.next().code, '+');
    EXPECT_EQ(l.next().code, PH1_BIND_VARIABLE);
    EXPECT_STREQ(l.lx.bind_name, "B");
    EXPECT_FALSE(l.lx.bind_has_indicator);
    EXPECT_EQ(l.next().code, ':');
}

// A host variable qualified once keeps its dot; a second dot, or one before no name, ends it.
TEST(Scanner, BindVariableQualifiedOnce)
{
    Lexer l(":emp.ename + :global.city.x :b. c");
    EXPECT_EQ(l.next().code, PH1_BIND_VARIABLE);
    EXPECT_STREQ(l.lx.bind_name, "EMP.ENAME");
    EXPECT_EQ(l.next().code, '+');
    EXPECT_EQ(l.next().code, PH1_BIND_VARIABLE);
    EXPECT_STREQ(l.lx.bind_name, "GLOBAL.CITY");
    EXPECT_EQ(l.next().code, '.');
    // Reads past the x, which is no longer part of the host variable.
    l.next();
    EXPECT_EQ(l.next().code, PH1_BIND_VARIABLE);
    EXPECT_STREQ(l.lx.bind_name, "B");
    EXPECT_EQ(l.next().code, '.');
    // Two names of thirty characters each fit with their dot.
    const std::string longest = std::string(30, 'P') + "." + std::string(30, 'Q');
    Lexer whole(":" + longest);
    EXPECT_EQ(whole.next().code, PH1_BIND_VARIABLE);
    EXPECT_EQ(std::string(whole.lx.bind_name), longest);
}

TEST(SourceReader, SlashBeforeBlankStaysCurrent)
{
    // Only the character after a slash tells whether a comment begins. ph1_skip_space therefore
    // has to look ahead, and on finding a blank it must leave the slash current and keep the blank
    // as look-ahead, or the division sign would be lost.
    Lexer l("/ x");
    ph1_advance(&l.lx);
    ph1_skip_space(&l.lx);
    EXPECT_EQ(l.lx.current_char, '/');
    EXPECT_EQ(l.lx.lookahead_status, 1);
    EXPECT_EQ(l.lx.lookahead_char, ' ');
}

TEST(SourceReader, EndWithoutNewlineAndNewlineAsBlank)
{
    // The look-ahead status tells apart what the character cannot: 1 is an ordinary character, 2 a
    // newline shown as a blank, and 3 the end of input, shown as 0. The line number changes only
    // when the reader advances onto the newline, and column 0 means that nothing of the new line
    // has been read.
    Lexer l("a\nb");
    ph1_advance(&l.lx);
    EXPECT_EQ(ph1_peek(&l.lx), ' ');
    EXPECT_EQ(l.lx.lookahead_status, 2);
    ph1_advance(&l.lx);
    EXPECT_EQ(l.lx.line, 2);
    EXPECT_EQ(l.lx.column, 0);
    EXPECT_EQ(l.lx.line_ended, 1);
    ph1_advance(&l.lx);
    EXPECT_EQ(ph1_peek(&l.lx), 0);
    EXPECT_EQ(l.lx.lookahead_status, 3);
}

TEST(SourceReader, MultiByteSourceCountsColumnsByWidth)
{
    // Columns count bytes: é takes two columns and € three; the texts keep their UTF-8 bytes.
    Lexer l("caf\xc3\xa9 '\xe2\x82\xac' x", true, "AMERICAN_AMERICA.UTF8");
    ASSERT_EQ(l.lx.single_byte, 0);
    Tok a = l.next();
    EXPECT_EQ(a.code, PH1_IDENTIFIER);
    EXPECT_EQ(a.spelling, "CAF\xc3\x89");
    Tok b = l.next();
    EXPECT_EQ(b.code, PH1_STRING);
    EXPECT_EQ(b.spelling, "\xe2\x82\xac");
    EXPECT_EQ(b.column, 7);
    Tok c = l.next();
    EXPECT_EQ(c.column, 13);
}

TEST(SourceReader, LongLinesGrowTheLineAndTokenBuffers)
{
    std::string text = "'" + std::string(5000, 'q') + "'";
    Lexer l(text, true, "AMERICAN_AMERICA.UTF8");
    Tok t = l.next();
    EXPECT_EQ(t.code, PH1_STRING);
    EXPECT_EQ(t.spelling.size(), 5000u);
    // The line holds the 5000 letters and both quotes.
    EXPECT_GE(l.lx.line_size, 5002u);
}

TEST(TokenStream, OwnRecordPushBackAndRelease)
{
    Lexer l("a 'b' c");
    // The second field selects the operation: 1 fetches a token, 2 pushes one back, 16 sends a
    // message and 64 releases a token. The same request can be used again for each fetch.
    ph1_stream_request next{&l.lx, 1, nullptr, nullptr, nullptr, 0, 0};
    ph1_token *first = ph1_token_stream(&next);
    EXPECT_EQ(first, &l.lx.own);
    EXPECT_EQ(first->code, PH1_IDENTIFIER);
    EXPECT_EQ(first->value_kind, &ph1_kind_name_node);

    ph1_token *second = ph1_token_stream(&next);  // the own record is taken: host memory
    ASSERT_NE(second, &l.lx.own);
    EXPECT_EQ(second->code, PH1_STRING);
    EXPECT_EQ(second->value_kind, &ph1_kind_text);
    EXPECT_STREQ(reinterpret_cast<const char *>(second->value), "b");
    EXPECT_STREQ(second->spelling, "b");

    // A pushed-back token is returned by the next fetch as the same record, before anything more
    // is scanned.
    ph1_stream_request back{&l.lx, 2, second, nullptr, nullptr, 0, 0};
    EXPECT_EQ(ph1_token_stream(&back), nullptr);
    EXPECT_EQ(ph1_token_stream(&next), second);

    // Being static, the list can be used by the lambda without a capture, which keeps the lambda
    // convertible to a plain function pointer.
    static std::vector<ph1_token *> released;
    auto release = [](ph1_lexer *, ph1_token *t, uint32_t size) {
        EXPECT_EQ(size, sizeof(ph1_token));
        released.push_back(t);
    };
    // The lexer's own record is part of the lexer and is only marked free again; the release
    // function must not see it. That is why one entry, the second token, is expected in the list.
    ph1_stream_request free_own{&l.lx, 64, first, nullptr, release, 0, 0};
    ph1_token_stream(&free_own);
    EXPECT_EQ(l.lx.own_free, 1);
    ph1_stream_request free_other{&l.lx, 64, second, nullptr, release, 0, 0};
    ph1_token_stream(&free_other);
    ASSERT_EQ(released.size(), 1u);
    // The release function above only notes the token, so its memory is given back here, the text
    // first because its address is read from the record.
    pmpfre(l.s, reinterpret_cast<char *>(second->value), 0, 2);
    pmpfre(l.s, second, sizeof(ph1_token), 2);

    ph1_stream_request message{&l.lx, 16, nullptr, "unexpected token", nullptr, 3, 7};
    ph1_token_stream(&message);
    EXPECT_EQ(l.messages().back(), "103:2:unexpected token");
}

TEST(TokenStream, PushBackBeyondTheStackIsAnInternalError)
{
    Lexer l("a");
    ph1_token t{};
    ph1_stream_request back{&l.lx, 2, &t, nullptr, nullptr, 0, 0};
    int32_t check = check_of(l.s, [&] {
        // The stack takes 20 tokens. The 21st push is refused with the check before the count is
        // raised, so pushed_count stays at 20. The same token can be pushed repeatedly because
        // only its address matters here.
        for (int i = 0; i < 21; ++i)
            ph1_token_stream(&back);
    });
    EXPECT_EQ(check, 11310);
    EXPECT_EQ(l.lx.pushed_count, 20);
}

TEST(Keywords, TablesAndParserLists)
{
    // The words are given in mixed case because the lookup must not depend on it.
    for (const char *w : {"begin", "WITH", "connect", "where", "work", "array", "Indicator", "transaction"})
        EXPECT_EQ(ph1_is_keyword(w), 1) << w;
    for (const char *w : {"abort", "xor", "task", "decimal", "star", "x"})
        EXPECT_EQ(ph1_is_keyword(w), 0) << w;
    // The longest word in any case; its prefix and longer words are no keywords.
    for (const char *w : {"AuThOrIzAtIoN", "authorization", "NoCompress"})
        EXPECT_EQ(ph1_is_keyword(w), 1) << w;
    for (const char *w : {"", "authorizatio", "authorizations", "begin_", "begi"})
        EXPECT_EQ(ph1_is_keyword(w), 0) << w;
    // The codes are those the scanner gives: COMMIT (461) is a keyword that can still serve as a
    // name, BEGIN (283) is not.
    EXPECT_EQ(ph1_may_be_name(461), 1);
    EXPECT_EQ(ph1_may_be_name(283), 0);
    // 338 is the => token and 333 an ordinary identifier.
    EXPECT_EQ(ph1_not_proposed(338), 1);
    EXPECT_EQ(ph1_not_proposed(333), 0);
    EXPECT_EQ(ph1_unsupported_word(449), 1);
    EXPECT_EQ(ph1_unsupported_word(321), 0);
}

} // namespace
