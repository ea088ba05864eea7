// The cue-card reader over files written by make_ccml.py: the start card, the
// directories, entry bodies with their attributes and styles, texts in the viewer's character
// set against iconv, and images embedded from ImageMagick's files against ImageMagick's own
// decoding.
#include "card_file.h"

#include "image_test_support.h"
#include "kolvane.h"
#include "langsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace lumbrisk;

namespace {

class CardFile : public imtest::ImageFiles {
protected:
    void SetUp() override
    {
        imtest::ImageFiles::SetUp();
        // Images are rendered for the application's screen.
        ASSERT_EQ(ssuiapst(7, 0, 1), 0);
        ASSERT_EQ(uiapst(cx, nullptr), 0);
        env = static_cast<ls_env *>(std::malloc(ls_env_size()));
        ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.UTF8"), 0);
    }
    void TearDown() override
    {
        free_directory(cx, &topics);
        free_directory(cx, &images);
        if (file)
            file_close(file);
        ls_env_end(env);
        std::free(env);
        while (cx->slot[UT_SLOT_APPLICATION])
            ASSERT_EQ(uiapsh(cx), 0);
        imtest::ImageFiles::TearDown();
    }
    // Writes the card file of a JSON description and opens it with its directories read.
    std::string make(const std::string &json, const std::string &name = "cards")
    {
        const std::string description = path(name + ".json"), out = path(name + ".ccml");
        std::ofstream(description) << json;
        run(std::string("python3 ") + LUMBRISK_MAKE_CCML + " " + description + " " + out);
        return out;
    }
    void open(const std::string &card_file)
    {
        ASSERT_EQ(read_header(card_file.c_str(), &header), 0);
        file = file_open(card_file.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(read_topic_directory(cx, file, header.topic_offset, &topics), 0);
        ASSERT_EQ(read_image_directory(cx, file, header.image_offset, &images), 0);
    }
    text_sets sets(int viewer) const { return {cx, env, header.charset, viewer}; }
    std::vector<std::string> texts(const cc_node *n)
    {
        std::vector<std::string> out;
        for (; n; n = n->next)
            if (n->tag == CC_TAG_TEXT)
                out.push_back(n->text);
        return out;
    }

    ls_env *env = nullptr;
    card_header header;
    cc_file *file = nullptr;
    topic_directory topics;
    image_directory images;
};

TEST_F(CardFile, TheStartCardIsTheFirstCardAndAFileWithoutTheMagicHasNone)
{
    const std::string cards = make(R"({"entries": [
        {"kind": "topic", "name": "intro", "next": "more", "body": []},
        {"kind": "popup", "name": "tip", "body": []},
        {"kind": "card", "name": "start", "body": []},
        {"kind": "card", "name": "second", "body": []}]})");
    card_header h;
    EXPECT_EQ(read_header(cards.c_str(), &h), 0);
    EXPECT_EQ(h.start_card, "start");
    EXPECT_EQ(h.charset, 31);

    const std::string other = make(R"({"magic": "ccmx", "entries": [{"kind": "card", "name": "start"}]})", "other");
    EXPECT_EQ(read_header(other.c_str(), &h), CC_MALFORMED);
    EXPECT_EQ(h.start_card, "");
    EXPECT_EQ(h.charset, 0) << "nothing after a wrong magic is read";
    const std::string none = make(R"({"entries": [{"kind": "topic", "name": "only"}]})", "none");
    EXPECT_EQ(read_header(none.c_str(), &h), CC_MALFORMED);
    EXPECT_EQ(read_header(path("missing.ccml").c_str(), &h), CC_MALFORMED);
}

TEST_F(CardFile, EntriesKeepTheirKindsNamesAndLastWrittenAttributes)
{
    open(make(R"({"entries": [
        {"kind": "topic", "name": "intro", "next": "start", "body": [{"text": "first page"}]},
        {"kind": "card", "name": "start", "body": [
            {"tag": 513, "attrs": [[1284, 10], [1027, "image.gif"], [1284, 20]]},
            {"style": 769, "count": 3},
            {"text": "bold"},
            {"end": 769},
            {"end": 513}]},
        {"kind": "card", "name": "twice", "body": [{"text": "old"}]},
        {"kind": "card", "name": "twice", "body": [{"text": "new"}]}]})"));
    const topic_entry *intro = find_topic(cx, topics, "intro");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->kind, CC_KIND_TOPIC_PAGE);
    EXPECT_STREQ(intro->next_page, "start");
    EXPECT_EQ(find_topic(cx, topics, "Intro"), nullptr) << "names compare case-sensitively";

    cc_node *nodes = nullptr;
    const topic_entry *entry = nullptr;
    EXPECT_EQ(read_entry(sets(31), file, topics, "start", CC_KIND_POPUP, &nodes, &entry), CC_NOT_FOUND)
        << "a card asked for as a pop-up";
    EXPECT_EQ(read_entry(sets(31), file, topics, "nowhere", CC_KIND_CARD, &nodes, &entry), CC_NOT_FOUND);
    ASSERT_EQ(read_entry(sets(31), file, topics, "start", CC_KIND_CARD, &nodes, &entry), 0);
    std::vector<uint16_t> tags;
    for (const cc_node *n = nodes; n; n = n->next)
        tags.push_back(n->tag);
    // The style's count byte of 3 is followed directly by the text: no attributes are read.
    EXPECT_EQ(tags, (std::vector<uint16_t>{0x0201, 0x0301, 0x0601, 0x8301, 0x8201}));
    ASSERT_NE(find_attribute(nodes, 0x0504), nullptr);
    EXPECT_EQ(find_attribute(nodes, 0x0504)->value, 20);
    EXPECT_STREQ(find_attribute(nodes, 0x0403)->string, "image.gif");
    EXPECT_EQ(texts(nodes), (std::vector<std::string>{"bold"}));
    free_nodes(nodes);

    ASSERT_EQ(read_entry(sets(31), file, topics, "twice", CC_KIND_CARD, &nodes, &entry), 0);
    EXPECT_EQ(texts(nodes), (std::vector<std::string>{"new"})) << "a name given twice finds the last";
    free_nodes(nodes);
}

TEST_F(CardFile, ABodyCutByTheEndOfTheFileKeepsWhatWasRead)
{
    const std::string whole = make(R"({"entries": [{"kind": "card", "name": "start", "body": [
        {"text": "one"}, {"text": "two"}, {"tag": 514, "attrs": [[1027, "cut here"]]}]}]})");
    const auto size = std::filesystem::file_size(whole);
    // Cut inside the element's string: the two texts stay, the element goes.
    open(make(R"({"cut": )" + std::to_string(size - 5) + R"(, "entries": [{"kind": "card", "name": "start", "body": [
        {"text": "one"}, {"text": "two"}, {"tag": 514, "attrs": [[1027, "cut here"]]}]}]})", "cut"));
    cc_node *nodes = nullptr;
    ASSERT_EQ(read_entry(sets(31), file, topics, "start", CC_KIND_CARD, &nodes, nullptr), 0);
    EXPECT_EQ(texts(nodes), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(nodes->next->next, nullptr);
    free_nodes(nodes);
}

TEST_F(CardFile, DirectoriesOfTheWrongShapeAreAbsent)
{
    open(make(R"({"entries": [{"kind": "card", "name": "start"}]})"));
    // The topic directory read from where the image directory stands is not one.
    EXPECT_EQ(read_topic_directory(cx, file, header.image_offset, &topics), CC_MALFORMED);
    EXPECT_EQ(topics.table, nullptr);
    cc_node *nodes = nullptr;
    EXPECT_EQ(read_entry(sets(31), file, topics, "start", CC_KIND_CARD, &nodes, nullptr), CC_NOT_FOUND);
    EXPECT_EQ(read_image_directory(cx, file, header.topic_offset, &images), CC_MALFORMED);
    int status = 0;
    uint16_t w = 0, h = 0;
    EXPECT_EQ(read_image(cx, file, images, "any", nullptr, &w, &h, &status), nullptr);
    EXPECT_EQ(status, CC_MALFORMED);
}

// The directories' hash over signed bytes, as the reader's tables keep it.
TEST(CardFileNames, TheHashTakesBytesAsSignedValues)
{
    const auto reference = [](const std::string &name) {
        uint32_t h = 0;
        for (unsigned char c : name)
            h = ((h + uint32_t(int32_t(int8_t(c)))) * 23u) % 67u;
        return int32_t(h);
    };
    EXPECT_EQ(name_hash("a"), 97 * 23 % 67);
    EXPECT_EQ(name_hash("\xE9t\xE9"), reference("\xE9t\xE9"));
    EXPECT_NE(name_hash("\xE9"), (0xE9 * 23) % 67) << "0xE9 counts as -23";
}

TEST_F(CardFile, TextsReachTheViewerInItsCharacterSetAsIconvConvertsThem)
{
    const std::string text = "Caf\u00e9 cr\u00e8me \u00e0 la fran\u00e7aise";
    open(make(R"({"charset": 31, "encoding": "latin-1", "entries": [{"kind": "card", "name": "start",
        "body": [{"text": ")" + text + R"("}]}]})"));
    const std::string latin1 = path("text.latin1");
    run("printf '%s' '" + text + "' | iconv -f UTF-8 -t ISO-8859-1 > " + latin1);
    // A multibyte viewer: the text is converted into a new buffer.
    cc_node *nodes = nullptr;
    ASSERT_EQ(read_entry(sets(871), file, topics, "start", CC_KIND_CARD, &nodes, nullptr), 0);
    EXPECT_EQ(nodes->text, imtest::sh("iconv -f ISO-8859-1 -t UTF-8 " + latin1));
    free_nodes(nodes);
    // Two single-byte sets: translated byte for byte in place.
    ASSERT_EQ(read_entry(sets(10), file, topics, "start", CC_KIND_CARD, &nodes, nullptr), 0);
    EXPECT_EQ(nodes->text, imtest::sh("iconv -f ISO-8859-1 -t IBM850 " + latin1));
    free_nodes(nodes);
    // The same set: kept as it is.
    ASSERT_EQ(read_entry(sets(31), file, topics, "start", CC_KIND_CARD, &nodes, nullptr), 0);
    EXPECT_EQ(nodes->text, imtest::sh("cat " + latin1));
    free_nodes(nodes);
    // A set the runtime lacks ends the entry with status 2.
    EXPECT_EQ(read_entry(sets(9999), file, topics, "start", CC_KIND_CARD, &nodes, nullptr), CC_CONVERSION);
    EXPECT_EQ(nodes, nullptr);
}

TEST_F(CardFile, EmbeddedImagesDecodeAsImageMagickDecodesThem)
{
    run("convert -size 23x17 -seed 3 plasma:fractal -depth 8 " + path("picture.ppm"));
    run("convert " + path("picture.ppm") + " -colors 64 " + path("picture.gif"));
    run("convert " + path("picture.ppm") + " -compress none " + path("picture.tif"));
    run("convert " + path("picture.ppm") + " -quality 90 " + path("picture.jpg"));
    open(make(R"({"entries": [{"kind": "card", "name": "start"}], "images": [
        {"name": "gif", "format": "GIFF", "file": ")" + path("picture.gif") + R"(", "width": 23, "height": 17},
        {"name": "tif", "format": "TIFF", "file": ")" + path("picture.tif") + R"(", "width": 23, "height": 17},
        {"name": "jpg", "format": "JFIF", "file": ")" + path("picture.jpg") + R"(", "width": 23, "height": 17}]})"));
    for (const auto &[name, source, lossless] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"gif", "picture.gif", true}, {"tif", "picture.tif", true}, {"jpg", "picture.jpg", false}}) {
        int status = -1;
        uint16_t w = 0, h = 0;
        ui_rendered_image *image = read_image(cx, file, images, name.c_str(), nullptr, &w, &h, &status);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(status, 0);
        const imtest::Pixels want = magick(path(source));
        EXPECT_EQ(w, want.width) << name;
        EXPECT_EQ(h, want.height) << name;
        memimg::Sink k;
        k.take_source_table = true;
        k.colour_count = 256;
        k.make(cx);
        ui_image_source *back = uiimrsc(cx, image);
        ASSERT_NE(back, nullptr) << name;
        ASSERT_EQ(uiimcp(cx, k.sink, back, nullptr, nullptr, nullptr), 0) << name;
        const imtest::Pixels got = imtest::to_rgb(k);
        uiimkd(cx, k.sink);
        uiimsd(cx, back);
        EXPECT_EQ(got.width, want.width) << name;
        EXPECT_EQ(got.height, want.height) << name;
        if (lossless) {
            EXPECT_TRUE(got.rgb == want.rgb) << name;
        }
        uiimrd(cx, image);
    }
    int status = 0;
    uint16_t w = 0, h = 0;
    EXPECT_EQ(read_image(cx, file, images, "missing", nullptr, &w, &h, &status), nullptr);
    EXPECT_EQ(status, CC_MALFORMED);
}

} // namespace
