// Statement text buffers: growth past the first size, trailing separators dropped by
// characters, statements stacked while another is being built, and the first record reused.
#include <gtest/gtest.h>

#include <string>

#include "forms/test_host.h"
#include "ifksql.h"

namespace {

TEST(StatementText, GrowsStacksAndTruncates)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(ifksql_begin_statement(c, 8, 0), 0);
    ifksq *first = c->ifgc_csq;
    EXPECT_EQ(c->first_statement, first);
    ifksql_append(c, "UPDATE T SET ");
    for (const char *column : {"A", "B"}) {
        ifksql_append(c, column);
        ifksql_append(c, "=:");
        ifksql_append_char(c, column[0] == 'A' ? '1' : '2');
        ifksql_append_char(c, ',');
    }
    ifksql_truncate(c, 1);
    EXPECT_GE(first->capacity, 8u);
    // A statement begun meanwhile stacks on the first and gives it back when popped.
    ASSERT_EQ(ifksql_begin_statement(c, 16, 64), 0);
    EXPECT_NE(c->ifgc_csq, first);
    const std::string name = "lower";
    ls_scan scan;
    ASSERT_EQ(ls_scan_read(&scan, name.data(), name.size(), &c->common->language, c->common->language_area), 0);
    for (int i = 0; i < 5; ++i) ifksql_append_cursor_char(c, &scan, 1, 1);
    const char *inner = nullptr;
    ASSERT_EQ(ifksql_end_statement(c, &inner), 0);
    EXPECT_STREQ(inner, "LOWER");
    EXPECT_NE(ifksql_append(c, "x"), 0);  // an ended text takes no more
    ifksql_pop_statement(c);
    EXPECT_EQ(c->ifgc_csq, first);
    const char *text = nullptr;
    ASSERT_EQ(ifksql_end_statement(c, &text), 0);
    EXPECT_STREQ(text, "UPDATE T SET A=:1,B=:2");
    ifksql_truncate(c, 1000);
    EXPECT_STREQ(first->buffer, "");
    // Popping the first statement keeps its record for the next one.
    ifksql_pop_statement(c);
    EXPECT_EQ(c->ifgc_csq, nullptr);
    ASSERT_EQ(ifksql_begin_statement(c, 4, 0), 0);
    EXPECT_EQ(c->ifgc_csq, first);
    EXPECT_EQ(ifksql_end_statement(c, &text), 0);
    EXPECT_STREQ(text, "");
}

} // namespace
