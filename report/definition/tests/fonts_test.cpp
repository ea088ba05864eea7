// Font resolution of display tags: character attributes by style and weight, character
// texts, and the toolkit lookup with its fallbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "def_fixture.h"

namespace {

// Holds the face named by the last request. It and g_calls outlive a test, so a test that checks
// the count sets g_calls back to 0 first.
std::string g_face;
int32_t g_calls = 0;
// Gives the same face for a request of any charset but 99, so an answer of Liberation Mono shows
// that the lookup was used, and g_face shows which face it was asked for.
int32_t lookup(run_context *, const rtm_font_request *request, char *face, size_t size, int32_t *)
{
    ++g_calls;
    g_face = request->face;
    if (request->charset == 99)
        return 1;
    std::snprintf(face, size, "Liberation Mono");
    return 0;
}

// The name belongs to the caller, so it is copied before rmem_free. A null name becomes "<null>",
// since a std::string must not be built from a null pointer.
std::string resolve(DefRun &d, defobj_display_tag &tag, int32_t device)
{
    char *name = nullptr;
    EXPECT_EQ(rtm_resolve_font(d.rc, &tag, device, &name), 0u);
    std::string s = name ? name : "<null>";
    rmem_free(d.rc, name);
    return s;
}

TEST(DefFonts, CharacterAttributeTable)
{
    DefRun d;
    // Weights 6 and 7 both give bold, while 5 and 0x8000 do not. The order of the words is fixed
    // by the combination: style 0x24 gives "underlinereverse" at weight 0 but
    // "reverseboldunderline" at weight 7.
    struct Case {
        uint16_t style, weight;
        const char *name;
    } cases[] = {
        {0x24, 7, "reverseboldunderline"}, {0x20, 6, "reversebold"}, {0x24, 0, "underlinereverse"},
        {0x04, 7, "underlinebold"},        {0x20, 0, "reverse"},     {0x04, 0, "underline"},
        {0, 6, "bold"},                    {0, 5, "plain"},          {0x80, 0, "normal"},
        {0, 0x8000, "plain"},
    };
    for (const Case &c : cases) {
        defobj_display_tag tag{};
        tag.attributes[DEFTAG_FONTSTYLE] = c.style;
        tag.attributes[DEFTAG_FONTWEIGHT] = c.weight;
        char *name = nullptr;
        rtm_char_attribute_name(d.rc, &tag, &name);
        EXPECT_STREQ(name, c.name) << c.style << "/" << c.weight;
        rmem_free(d.rc, name);
    }
}

TEST(DefFonts, ACharacterTextIsTheAnswer)
{
    DefRun d;
    defobj_display_tag tag{};
    tag.cm_text = defmem_strdup(d.rc, "bold");
    EXPECT_EQ(resolve(d, tag, 0), "bold");
    defmem_free(d.rc, tag.cm_text);
}

TEST(DefFonts, BitmapTagsAskTheToolkitForCourierNewByDefault)
{
    DefRun d;
    // The setting takes no run context and so is not tied to d; it is taken back at the end of the
    // test.
    rtm_set_font_lookup(lookup);
    defobj_display_tag tag{};
    tag.cm_text = defmem_strdup(d.rc, "bitmap");
    g_calls = 0;
    EXPECT_EQ(resolve(d, tag, 0), "Liberation Mono");
    EXPECT_EQ(g_face, "Courier New");
    tag.cm_bord = defmem_strdup(d.rc, "Arial");
    EXPECT_EQ(resolve(d, tag, 0), "Liberation Mono");
    EXPECT_EQ(g_face, "Arial");
    // A batch run without a device takes the character attribute.
    run_options options{};
    options.batch = 1;
    d.rc->options = &options;
    tag.attributes[DEFTAG_FONTSTYLE] = 0x20;
    tag.attributes[DEFTAG_FONTWEIGHT] = 7;
    g_calls = 0;
    EXPECT_EQ(resolve(d, tag, 0), "reversebold");
    EXPECT_EQ(g_calls, 0);
    // With device 1 even a batch run asks the toolkit, and the style and weight set above no
    // longer decide.
    EXPECT_EQ(resolve(d, tag, 1), "Liberation Mono");
    // options is declared after d and so destroyed before it; clearing the pointer keeps the
    // teardown of d from seeing a dead object.
    d.rc->options = nullptr;
    rtm_set_font_lookup(nullptr);
    defmem_free(d.rc, tag.cm_text);
    defmem_free(d.rc, tag.cm_bord);
}

TEST(DefFonts, CharacterLayoutWithoutTextIsPlain)
{
    DefRun d;
    d.rc->current_module = d.module;
    // The units are read from the layout of the current module, which is why current_module is set
    // first.
    d.at<defobj_layout>(d.at<defobj_module>(d.module)->layout)->units = DEFUNIT_CHAR;
    defobj_display_tag tag{};
    EXPECT_EQ(resolve(d, tag, 0), "plain");
    d.rc->current_module = nullptr;
}

} // namespace
