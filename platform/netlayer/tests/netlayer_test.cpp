// The network global context's slots and error stack, and the binding parser over the address
// texts that the report client services connect with.
#include <gtest/gtest.h>

#include <string>

#include "netlayer.h"

namespace {

int g_released = 0;
void count_release(void *) { ++g_released; }

TEST(NetLayer, SlotsAreReleasedWithTheContextAndErrorsStack)
{
    nl_global *g = nullptr;
    ASSERT_EQ(nlstdgg(&g, 9), 0);
    static int value;
    nl_slot_set(g, NL_SLOT_MARKER, &value, count_release);
    EXPECT_EQ(nl_slot_get(g, NL_SLOT_MARKER), &value);
    EXPECT_EQ(nlerrec(g, 23, 404, 1, 7, 0), 404);
    nlerrec(g, 4, 12, 0, 0, 0);
    int32_t facility, code;
    nlerlast(g, &facility, &code);
    EXPECT_EQ(facility, 4);
    EXPECT_EQ(code, 12);
    nlerrst(g);
    nlerlast(g, &facility, &code);
    EXPECT_EQ(code, 0);
    g_released = 0;
    nlstdstp(g);
    EXPECT_EQ(g_released, 1);
}

TEST(NetLayer, BindingsParseOrRefuse)
{
    struct row {
        const char *text;
        bool ok;
        const char *path;
        const char *value;
    } rows[] = {
        {"(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=15210))", true, "PORT", "15210"},
        {" ( ADDRESS = (host = h1 ) (Port=2) ) ", true, "HOST", "h1"},
        {"(DESCRIPTION=(ADDRESS=(HOST=a)(PORT=1)))", true, "ADDRESS/HOST", "a"},
        {"(A=b)", true, "B", nullptr},
        {"(A=(B=c)", false, nullptr, nullptr},
        {"(=x)", false, nullptr, nullptr},
        {"(A=b) trailing", false, nullptr, nullptr},
        {"plain", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const row &r : rows) {
        nl_nv *b = nullptr;
        const int32_t rc = nlnvcrb(r.text, std::string(r.text).size(), &b);
        EXPECT_EQ(rc == 0, r.ok) << r.text;
        if (rc == 0 && r.path) {
            const char *v = nlnvgsv(b, r.path);
            if (r.value)
                EXPECT_STREQ(v, r.value) << r.text;
            else
                EXPECT_EQ(v, nullptr) << r.text;
        }
        nlnvdeb(b);
    }
}

TEST(NetLayer, DeepNestingAndLongTextsAreRefused)
{
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "(A=";
    deep += "x";
    for (int i = 0; i < 40; ++i)
        deep += ")";
    nl_nv *b = nullptr;
    EXPECT_NE(nlnvcrb(deep.c_str(), deep.size(), &b), 0);
    std::string long_value = "(A=" + std::string(5000, 'v') + ")";
    EXPECT_NE(nlnvcrb(long_value.c_str(), long_value.size(), &b), 0);
}

} // namespace
