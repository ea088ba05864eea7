// The widget library's start-up against resource files made by its own build tool: the
// counted start, the layout direction read from "DIRECTION", message names by length, the
// common attributes dispatched by tag and the version.
#include "widget_support.h"

#include "../widgets_internal.h"

#include <unistd.h>

using mwtest::WidgetHost;

namespace {

class WidgetLibrary : public WidgetHost {};

TEST_F(WidgetLibrary, CountedStartKeepsTheResourceFileOpenUntilTheLastShutDown)
{
    ASSERT_EQ(mmmwst(cx), 0);
    ASSERT_EQ(mmmwst(cx), 0);
    mmmw::State *s = mmmw::state(cx);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->use_count, 2);
    EXPECT_EQ(mmmw_direction(cx), 1) << "the built resource file reads to_right";
    mmmwsd(cx);
    // The first shut-down takes the count from 2 to 1, so the state must still be the same object
    // and lookups must still work.
    ASSERT_EQ(mmmw::state(cx), s);
    mmmw_text *t = mmmw_message_text(cx, "DIRECTION");
    ASSERT_NE(t, nullptr) << "the resource file is still open";
    EXPECT_STREQ(t->text.text, "to_right");
    mmmw_text_free(cx, t);
    mmmwsd(cx);
    EXPECT_EQ(mmmw::state(cx), nullptr);
    // With the state gone a lookup has to answer null; no start stands behind it any more.
    EXPECT_EQ(mmmw_message_text(cx, "DIRECTION"), nullptr);
}

struct DirectionCase {
    const char *text;
    int32_t direction;
};

class Directions : public WidgetHost, public ::testing::WithParamInterface<DirectionCase> {};

// Every case goes through the build tool and a real start, so the trailing blank of "to_right "
// has to survive the resource file for that case to give 2.
TEST_P(Directions, OnlyToRightExactlyReadsLeftToRight)
{
    use_messages(std::string("DIRECTION ") + GetParam().text + "\n");
    ASSERT_EQ(mmmwst(cx), 0);
    EXPECT_EQ(mmmw_direction(cx), GetParam().direction);
    mmmwsd(cx);
}

INSTANTIATE_TEST_SUITE_P(Texts, Directions,
                         ::testing::Values(DirectionCase{"to_right", 1}, DirectionCase{"to_right ", 2},
                                           DirectionCase{"TO_RIGHT", 2}, DirectionCase{"to_left", 2}));

// The first start fails on the missing message but leaves its state behind with nothing counted.
// The second start finds that state, returns 0 and takes the count from 0 to 1, so one shut-down
// is enough to remove it.
TEST_F(WidgetLibrary, AMissingDirectionGives4117AndALaterStartOnlyCounts)
{
    use_messages("OTHER text\n");
    EXPECT_EQ(mmmwst(cx), 4117);
    mmmw::State *s = mmmw::state(cx);
    ASSERT_NE(s, nullptr) << "the state stays with use count 0";
    EXPECT_EQ(s->use_count, 0);
    EXPECT_EQ(mmmwst(cx), 0);
    EXPECT_EQ(s->use_count, 1);
    mmmwsd(cx);
    EXPECT_EQ(mmmw::state(cx), nullptr);
}

TEST_F(WidgetLibrary, NoResourceFileGives1AndLeavesNoState)
{
    const std::string kept = std::getenv("mm20") ? std::getenv("mm20") : "";
    // Neither the directory named by mm20 nor the working directory may offer a resource file
    // here; the temporary folder is still empty because use_messages was not called.
    setenv("mm20", "/nonexistent", 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(mmmwst(cx), 1);
    EXPECT_EQ(mmmw::state(cx), nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    setenv("mm20", kept.c_str(), 1);
}

// The resource store keeps names of up to 31 characters, so the longest message name a file
// can hold is 25; a name past 58 is not even looked up.
TEST_F(WidgetLibrary, MessagesAreFoundByNameAndOverlongNamesGiveNone)
{
    // 59 is the first length past the limit of 58.
    const std::string n25(25, 'A'), n59(59, 'B');
    use_messages("DIRECTION to_right\n" + n25 + " twenty-five\n");
    ASSERT_EQ(mmmwst(cx), 0);
    mmmw_text *t = mmmw_message_text(cx, n25.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->text.text, "twenty-five");
    mmmw_text_free(cx, t);
    EXPECT_EQ(mmmw_message_text(cx, n59.c_str()), nullptr);
    EXPECT_EQ(mmmw_message_text(cx, "NOSUCH"), nullptr);
    mmmwsd(cx);
}

TEST_F(WidgetLibrary, ResourceNamesLoseOnlyTheirLastFourCharacters)
{
    use_messages("DIRECTION to_right\n");
    // Looking up "a.res.res" must cut one ".res" and keep the inner one. Cutting both would make
    // it search for the same file as "a.res", which does not exist.
    ASSERT_EQ(std::rename(path("mmmw.res").c_str(), path("a.res.res").c_str()), 0);
    char found[4096];
    EXPECT_EQ(mmmw_find_resource_file("a.res.res", found), 0);
    EXPECT_EQ(std::string(found), path("a.res.res"));
    EXPECT_NE(mmmw_find_resource_file("a.res", found), 0) << "a.res is not there";
}

TEST_F(WidgetLibrary, TagsThatNameNoKindGive4117AndTheVersionIs208100)
{
    ASSERT_EQ(mmmwst(cx), 0);
    // The tag selects the kind of object in mmmws and mmmwg, so a filled attribute record does not
    // help an item whose tag is unknown.
    char item[8] = "XXXX";
    mmmw_attributes a{};
    a.mask = MMMW_POSITION;
    EXPECT_EQ(mmmws(cx, item, &a), 4117);
    EXPECT_EQ(mmmwg(cx, item, &a), 4117);
    // Starting from 9 shows that the zeros of the version are really written.
    uint16_t v[6] = {9, 9, 9, 9, 9, 9};
    mmmwqv(cx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ((std::vector<uint16_t>(v, v + 6)), (std::vector<uint16_t>{2, 0, 8, 1, 0, 0}));
    // Each of the six outputs may be null when the caller does not want it.
    mmmwqv(cx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    mmmwsd(cx);
}

} // namespace
