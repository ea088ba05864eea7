// Display tags: one tag per look, default tags by kind, and the conversion between tag
// handles and stored item ids around saving and loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "def_fixture.h"
#include "kolvane.h"
#include "ut_context.h"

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

namespace {

std::string fc_match(const char *face, const char *field = "family[0]")
{
    std::string command = std::string("fc-match -f '%{") + field + "}' '" + face + "'";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

std::string text_of(DefRun &d, defhandle *h)
{
    return h ? static_cast<const char *>(defmem_lock(d.rc, h)) : "<none>";
}

// The designer shows a tag without character-mode text in the installed font nearest to its
// face: the tag takes that font's name (what fontconfig offers for the face) and attributes,
// and with RUNDEBUG the designer is told once. A run outside the designer keeps the tags.
TEST(DisplayTags, TheDesignerTakesTheInstalledFontForATagsFace)
{
    for (int32_t program_type : {1, 2}) {
        DefRun d;
        d.rc->program_type = program_type;
        run_options options{};
        options.rundebug = 1;
        d.rc->options = &options;
        ut_context *toolkit = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(toolkit, nullptr), 0);
        d.rc->store_context = toolkit;
        uint16_t look[20] = {};
        look[DEFTAG_FONTSIZE] = 1000;
        defhandle *plain = defobj_find_display_tag(d.rc, d.module, look, nullptr, nullptr, "Arial", 0, 0);
        defhandle *character = defobj_find_display_tag(d.rc, d.module, look, "Plain", nullptr, "Arial", 0, 0);
        deftag_resolve_ids(d.rc, d.module);
        if (program_type == 1) {
            EXPECT_EQ(text_of(d, d.at<defobj_display_tag>(plain)->cm_bord), fc_match("Arial"));
            EXPECT_EQ(d.at<defobj_display_tag>(plain)->attributes[DEFTAG_FONTSIZE], 1000);
            EXPECT_EQ(d.messages(),
                      std::vector<std::string>{"KVX-20151: Fonts of display tags in EMP were replaced by installed fonts."});
        } else {
            EXPECT_EQ(text_of(d, d.at<defobj_display_tag>(plain)->cm_bord), "Arial");
            EXPECT_TRUE(d.messages().empty());
        }
        EXPECT_EQ(text_of(d, d.at<defobj_display_tag>(character)->cm_bord), "Arial");
        d.rc->store_context = nullptr;
        d.rc->options = nullptr;
        EXPECT_EQ(uiapsh(toolkit), 0);
        EXPECT_EQ(utcnd(toolkit), 0);
    }
}

}  // namespace

namespace {

// A report kept in character cells, on its page in inches (80 x 66 cells on 8.5 x 11
// inches): each tag naming a character attribute takes a font the toolkit has, the cell's for
// plain text, with the attribute's weight and style, so that the run reads the same attribute
// back from the tag (rtm_char_attribute_name); its CM_TEXT goes. fc-match knows each face, and
// the cell's as fixed-pitch.
TEST(DisplayTags, CharacterAttributesBecomeInstalledFontsThatKeepTheirAttribute)
{
    DefRun d;
    ut_context *toolkit = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(toolkit, nullptr), 0);
    d.rc->store_context = toolkit;
    auto *m = d.at<defobj_module>(d.module);
    auto *l = d.at<defobj_layout>(m->layout);
    l->units = DEFUNIT_INCH;
    l->page_wid = 8192 * 17 / 2;
    l->page_hgt = 8192 * 11;
    ASSERT_EQ(defobj_stored_int_set(d.rc, &l->h, "CHAR_WID", 80), 1);
    ASSERT_EQ(defobj_stored_int_set(d.rc, &l->h, "CHAR_HGT", 66), 1);
    struct Case {
        const char *attribute;
        uint16_t style, weight;
    } cases[] = {
        {"plain", 0, 5},          {"bold", 0, 7},          {"underline", 0x04, 5},
        {"reverse", 0x20, 5},     {"underlinebold", 0x04, 7}, {"underlinereverse", 0x24, 5},
        {"reversebold", 0x20, 7}, {"reverseboldunderline", 0x24, 7}, {"character", 0, 5},
    };
    std::vector<defhandle *> tags;
    for (const Case &c : cases) {
        uint16_t look[20] = {};
        look[DEFTAG_FONTSIZE] = static_cast<uint16_t>(tags.size() + 1);  // one tag each
        tags.push_back(defobj_find_display_tag(d.rc, d.module, look, c.attribute, nullptr, nullptr, 0, 0));
    }
    uint16_t bitmap_look[20] = {};
    bitmap_look[DEFTAG_FONTSIZE] = 1000;
    defhandle *bitmap = defobj_find_display_tag(d.rc, d.module, bitmap_look, nullptr, nullptr, "Arial", 0, 0);
    ASSERT_EQ(deftag_resolve_fonts(d.rc, d.module, nullptr), 0u) << testing::PrintToString(d.messages());
    std::string cell_face;
    for (size_t k = 0; k < tags.size(); ++k) {
        SCOPED_TRACE(cases[k].attribute);
        auto *t = d.at<defobj_display_tag>(tags[k]);
        EXPECT_EQ(t->cm_text, nullptr);
        const std::string face = text_of(d, t->cm_bord);
        ASSERT_FALSE(face.empty());
        EXPECT_EQ(fc_match(face.c_str()), face);
        // The cell's face has one width for all its characters: fontconfig's spacing 100.
        if (k == 0) {
            cell_face = face;
            EXPECT_EQ(fc_match(face.c_str(), "spacing"), "100");
        }
        EXPECT_EQ(face, cell_face);
        // The cell of 11 inches over 66 lines is 12 points high.
        EXPECT_EQ(t->attributes[DEFTAG_FONTSIZE], 1200);
        EXPECT_EQ(t->attributes[DEFTAG_FONTSTYLE], cases[k].style);
        EXPECT_EQ(t->attributes[DEFTAG_FONTWEIGHT], cases[k].weight);
        char *name = nullptr;
        rtm_char_attribute_name(d.rc, t, &name);
        const std::string back = name ? name : "";
        rmem_free(d.rc, name);
        EXPECT_EQ(back, k + 1 == tags.size() ? "plain" : cases[k].attribute);
    }
    // A bitmap tag keeps its face.
    EXPECT_EQ(text_of(d, d.at<defobj_display_tag>(bitmap)->cm_bord), "Arial");
    d.rc->store_context = nullptr;
    EXPECT_EQ(uiapsh(toolkit), 0);
    EXPECT_EQ(utcnd(toolkit), 0);
}

}  // namespace
