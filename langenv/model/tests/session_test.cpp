// Sessions: creation with and without STANDARD, identifiers, modes and the resume stack.
#include "model_fixture.h"

#include <gtest/gtest.h>

TEST(Session, CreatesWithStandardAndMakesARootNamespace)
{
    ModelSession m;
    ASSERT_NE(m.session, nullptr) << std::hex << caxercode(m.context);
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT | (1u << 27) | (1u << 20);
    q.mask1 = (1u << 1) | (1u << 3);
    ASSERT_EQ(depcxget(m.session, &q), 0u);
    EXPECT_NE(q.root_namespace, nullptr);
    EXPECT_EQ(q.current_namespace, q.root_namespace);
    EXPECT_STREQ(q.language_tag, "quarro12");
    EXPECT_EQ(q.encoding_options[0], 0x40000000u);
    EXPECT_EQ(q.encoding_options[1], 0u);
    depcxtfree(m.context, 0, q.language_tag);
}
