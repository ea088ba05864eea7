// The toolkit's own names for utility-layer calls reach the same state, and logical
// attributes become exactly the view attributes they name.
#include "toolkit_fixture.h"

#include "kolvane_utility.h"

namespace {

TEST(UtilityEntryPoints, ForwardToTheUtilityLayer)
{
    ut_context *context = ssutcnc();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(ss_sutmmst(context), 0);
    void *block = ss_sutmmal(context, 32);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(ssutcnd(context), 1) << "a filled slot keeps the block, as utcnd does";
    ss_sutmmfr(context, block);
    ASSERT_EQ(ss_sutmmsh(context), 0);
    EXPECT_EQ(ssutcnd(context), 0);
}

TEST(LogicalAttributes, SetOnlyTheSelectedBits)
{
    ut_logical_attrs logical{};
    ui_view_attrs attrs{};
    attrs.mask = 0x1;
    EXPECT_EQ(utlgaa(nullptr, &logical, &attrs), 0);
    EXPECT_EQ(attrs.mask, 0x1u) << "flags 0 change nothing";
    logical.flags = 0x10 | 0x4;
    logical.foreground = 7;
    logical.pattern = ui_string{const_cast<char *>("gray50"), -1, 0};
    EXPECT_EQ(utlgaa(nullptr, &logical, &attrs), 0);
    EXPECT_EQ(attrs.mask, 0x1u | 0x10000u | 0x4000u);
    EXPECT_EQ(attrs.foreground, 7);
    EXPECT_STREQ(attrs.pattern.text, "gray50");
}

TEST_F(Toolkit, LogicalAttributesApplyToAView)
{
    ui_view_attrs attrs{};
    attrs.mask = 0x10;
    attrs.width = 10;
    attrs.height = 10;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    // A colour index names an entry of the window's palette: white is one made at start.
    ut_logical_attrs logical{};
    logical.flags = 0x8;
    logical.background = 1;
    ASSERT_EQ(utlgav(context, &logical, view), 0);
    ui_view_attrs got{};
    got.mask = 0x8000;
    ASSERT_EQ(uivwg(context, view, &got), 0);
    EXPECT_EQ(got.background, 1);
}

}  // namespace
