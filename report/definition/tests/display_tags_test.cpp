// Display tags: one tag per look, default tags by kind, and the conversion between tag
// handles and stored item ids around saving and loading.
#include <gtest/gtest.h>

#include "def_fixture.h"

namespace {

TEST(DisplayTags, SameLookSameTagAndOneIdSpent)
{
    DefRun d;
    uint16_t look[20] = {};
    look[DEFTAG_FONTSIZE] = 10;
    const uint32_t before = d.at<defobj_module>(d.module)->next_itemid;
    defhandle *a = defobj_find_display_tag(d.rc, d.module, look, "Plain", nullptr, "Arial", 1, 0);
    defhandle *b = defobj_find_display_tag(d.rc, d.module, look, "Plain", nullptr, "Arial", 1, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(d.at<defobj_module>(d.module)->next_itemid, before + 1);
    defhandle *c = defobj_find_display_tag(d.rc, d.module, look, "Plain", nullptr, "Arial", 1, 1);
    EXPECT_NE(a, c);
    defhandle *e = defobj_find_display_tag(d.rc, d.module, look, "Plain", nullptr, nullptr, 1, 0);
    EXPECT_NE(a, e);
}

TEST(DisplayTags, BoilerplateAndFieldGetDifferentDefaults)
{
    DefRun d;
    defhandle *text = d.create(DEFK_BOILERPLATE);
    defhandle *field = d.create(DEFK_FIELD);
    defhandle *tag_text = d.at<defobj_header>(text)->display_tag;
    defhandle *tag_field = d.at<defobj_header>(field)->display_tag;
    EXPECT_NE(tag_text, tag_field);
    EXPECT_STREQ(static_cast<char *>(defmem_lock(d.rc, d.at<defobj_display_tag>(tag_text)->cm_fill)), "Plain");
    EXPECT_EQ(d.at<defobj_display_tag>(tag_field)->cm_fill, nullptr);
    EXPECT_EQ(d.at<defobj_header>(d.create(DEFK_FIELD))->display_tag, tag_field);
}

TEST(DisplayTags, IdsAreStoredAndResolvedAgain)
{
    DefRun d;
    defhandle *field = d.create(DEFK_FIELD);
    defhandle *frame = d.create(DEFK_FRAME);
    defhandle *tag = d.at<defobj_header>(field)->display_tag;
    d.at<defobj_header>(frame)->display_tag = nullptr;
    deftag_store_ids(d.rc, d.module);
    EXPECT_EQ(d.at<defobj_header>(field)->tag, d.at<defobj_header>(tag)->item_id);
    EXPECT_EQ(d.at<defobj_header>(frame)->tag, 0u);
    d.at<defobj_header>(field)->display_tag = nullptr;
    d.at<defobj_header>(frame)->tag = 9999;
    deftag_resolve_ids(d.rc, d.module);
    EXPECT_EQ(d.at<defobj_header>(field)->display_tag, tag);
    EXPECT_EQ(d.at<defobj_header>(frame)->display_tag, nullptr);
    EXPECT_EQ(deftag_resort(d.rc, d.module), 1);
}

} // namespace
