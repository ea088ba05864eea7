// Lexical references: splitting a text into pieces, tying references to parameters, the
// substituted text, and the errors of each step.
#include <gtest/gtest.h>

#include <string>

#include "qm_fixture.h"

namespace {

using qmtest::Context;

std::string substitute(Context &t, ca_list *pieces)
{
    char *text = nullptr;
    EXPECT_EQ(roselx(t.session, t.c, &t.memory, pieces, &text), 0u);
    std::string s = text ? text : "(none)";
    std::free(text);
    return s;
}

TEST(Lexical, TextWithoutReferenceIsOnePiece)
{
    Context t;
    ca_list *pieces = nullptr;
    ASSERT_EQ(rosglx(t.session, t.c, &t.memory, "select a , :b from t -- note\nwhere x = 'a&b'", t.properties, &pieces), 0u);
    ASSERT_EQ(calpnitems(t.c, pieces), 1);
    auto *piece = reinterpret_cast<ros_lexical_piece *>(calpitem(t.c, pieces, 0));
    EXPECT_EQ(piece->kind, ROS_PIECE_TEXT);
    EXPECT_STREQ(piece->text, "select a , :b from t where x = 'a&b' ");
    rofrlx(t.session, t.c, &t.memory, pieces);
}

TEST(Lexical, ReferencesTakeTheirParametersCurrentValues)
{
    Context t;
    ros_column *columns = t.parameter("COLS", "a, b");
    t.parameter("WHERE", "");
    t.parameter("Mixed Name", "t2");
    ca_list *pieces = nullptr;
    ASSERT_EQ(rosglx(t.session, t.c, &t.memory, "select &cols from &\"Mixed Name\" &where", t.properties, &pieces),
              uint32_t(ROS_MSG_NO_BIND_VALUE));
    EXPECT_EQ(t.errors().back(), "302|MIXED NAME");
    caxerclear(t.c);
    t.parameter("MIXED NAME", "t2");
    ASSERT_EQ(rosglx(t.session, t.c, &t.memory, "select &cols from &\"Mixed Name\" &where", t.properties, &pieces), 0u);
    ASSERT_EQ(calpnitems(t.c, pieces), 5);
    // Pieces alternate: text, reference, text, reference, reference.
    EXPECT_EQ(substitute(t, pieces), " select  a, b from  t2 ");
    // A value that grows moves the parameter's buffer: the next substitution reads the new one.
    t.set(columns, std::string(200, 'c'));
    EXPECT_EQ(substitute(t, pieces), " select  " + std::string(200, 'c') + " from  t2 ");
    rofrlx(t.session, t.c, &t.memory, pieces);
}

TEST(Lexical, RefusedReferences)
{
    Context t;
    ros_column *number = t.parameter("N", "1", ROS_TYPE_NUMBER);
    ros_column *segment = t.parameter("S", "x");
    struct Case { const char *text; uint32_t code; std::string error; } cases[] = {
        {"select a from t where &", ROS_MSG_LEX_NAME, "304"},
        {"select a from t where & 1", ROS_MSG_LEX_NAME, "304"},
        {"select a from t where &n", ROS_MSG_LEX_TYPE, "305|N"},
        {"select a from t where &missing", ROS_MSG_NO_BIND_VALUE, "302|MISSING"},
        {"select a from t ` b", ROS_MSG_LEX_TOKENS, "495|16"},
    };
    (void)number;
    // A text read again is refused the same way.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case &k : cases) {
            ca_list *pieces = reinterpret_cast<ca_list *>(1);
            EXPECT_EQ(rosglx(t.session, t.c, &t.memory, k.text, t.properties, &pieces), k.code) << k.text;
            EXPECT_EQ(pieces, nullptr);
            EXPECT_EQ(t.errors().back(), k.error) << k.text;
            caxerclear(t.c);
        }
    // A value kept in a memory segment cannot be pasted into a text.
    void *buffer = segment->value;
    segment->in_segment = 1;
    ca_list *pieces = nullptr;
    EXPECT_EQ(rosglx(t.session, t.c, &t.memory, "select &s from t", t.properties, &pieces),
              uint32_t(ROS_MSG_LEX_SEGMENT));
    segment->in_segment = 0;
    segment->value = buffer;
    caxerclear(t.c);
    // A name of 100 characters does not fit the lookup buffer.
    std::string long_name = "select &" + std::string(100, 'x') + " from t";
    EXPECT_EQ(rosglx(t.session, t.c, &t.memory, long_name.c_str(), t.properties, &pieces), uint32_t(ROS_MSG_LEX_NAME));
}

TEST(Lexical, KeywordNamesAParameter)
{
    Context t;
    t.parameter("WHERE", "where a = 1");
    ca_list *pieces = nullptr;
    ASSERT_EQ(rosglx(t.session, t.c, &t.memory, "select a from t &where", t.properties, &pieces), 0u);
    EXPECT_EQ(substitute(t, pieces), " select a from t  where a = 1");
    rofrlx(t.session, t.c, &t.memory, pieces);
    EXPECT_EQ(substitute(t, nullptr), "(none)");
}

// The tokens of a statement scan: code, offset and length, and a hint folded into a keyword.
std::string scanned(Context &t, const char *text, int32_t dialect)
{
    ca_token_stream *tokens = nullptr;
    EXPECT_EQ(qm_tokenize(t.c, text, dialect, &tokens), 0u) << text;
    std::string out;
    for (int32_t i = 0; tokens && i < cakosgnumtokens(t.c, tokens); ++i) {
        uint32_t code = 0, offset = 0, length = 0;
        EXPECT_EQ(cakonget(t.c, tokens, i, &code, &offset, &length, nullptr), 0u);
        out += std::to_string(code) + "@" + std::to_string(offset) + "+" + std::to_string(length) +
               (cakonghint(t.c, tokens, i) ? "h " : " ");
    }
    cakpdestroy(t.c, tokens);
    return out;
}

std::string split(Context &t, const char *text)
{
    ca_list *pieces = nullptr;
    EXPECT_EQ(rosplx(t.session, t.c, &t.memory, text, &pieces), 0u) << text;
    std::string out;
    for (int32_t i = 0; pieces && i < calpnitems(t.c, pieces); ++i) {
        const auto *piece = reinterpret_cast<const ros_lexical_piece *>(calpitem(t.c, pieces, i));
        out += std::to_string(piece->kind) + ":" + piece->text + "|";
    }
    rofrlx(t.session, t.c, &t.memory, pieces);
    return out;
}

TEST(Lexical, ATextScansTheSameEachTimeItIsRead)
{
    Context t;
    const char *const texts[] = {
        "select a , :b from kept_t /* & */ where x = 'a&b' and &w -- &c",
        // A hint is folded into its keyword for the parse, and kept as written in the pieces.
        "select /*+ first_rows */ a from kept_t",
        // A word that is a keyword of the native dialect only.
        "select connect from kept_t",
        "select a from kept_t /* open",
    };
    for (const char *text : texts) {
        const std::string pieces = split(t, text);
        std::string first[3];
        for (int32_t dialect = 0; dialect < 3; ++dialect)
            first[dialect] = scanned(t, text, dialect);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(split(t, text), pieces) << text;
            for (int32_t dialect = 0; dialect < 3; ++dialect)
                EXPECT_EQ(scanned(t, text, dialect), first[dialect]) << text << " in dialect " << dialect;
        }
    }
    EXPECT_EQ(split(t, texts[1]), "1:select /*+ first_rows */ a from kept_t |");
    EXPECT_EQ(scanned(t, texts[1], 0).substr(0, 8), "86@0+24h");
    EXPECT_NE(scanned(t, texts[2], 0).substr(0, 10), scanned(t, texts[2], 1).substr(0, 10));
}

}  // namespace
