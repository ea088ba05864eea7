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

}  // namespace
