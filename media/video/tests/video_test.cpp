// The video library on a file ffmpeg makes: identification through the media control
// device, a frame's BMP checked against ffmpeg's own frame with ImageMagick's compare.
#include "../../imagefiles/tests/image_test_support.h"

#include "mm_video.h"
#include "video_internal.h"

#include <fstream>
#include <list>
#include <string>

using namespace imtest;

namespace {

// Whether the process has the codec library mapped.
bool codecs_mapped()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libavformat.so") != std::string::npos)
            return true;
    return false;
}

// Taken before any test runs: what the program's start loaded.
const bool codecs_mapped_at_start = codecs_mapped();

class Video : public ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        ASSERT_EQ(mmovst(cx, nullptr), 0);
        avi = path("t.avi");
        run("ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10 -t 2 -pix_fmt pal8 -c:v rawvideo '" + avi + "'");
    }
    void TearDown() override
    {
        mmovsd(cx);
        ImageFiles::TearDown();
    }
    mmov_attributes request(const std::string &file, const char *code = nullptr)
    {
        kept.push_back(file);
        mmov_attributes r{};
        r.mask = MMOV_ATTR_STREAM;
        r.stream.kind = MMRP_FILE;
        r.stream.u.path = mm_toolkit_string{const_cast<char *>(kept.back().c_str()), -1, 0};
        if (code) {
            r.mask |= MMOV_ATTR_CODE;
            std::memcpy(r.code, code, 5);
        }
        return r;
    }
    mmov_video *open(const std::string &file, const char *code = nullptr)
    {
        mmov_attributes r = request(file, code);
        return mmovoc(cx, &r);
    }
    // The BMP file a frame image holds.
    std::vector<uint8_t> bmp_of(ui_image_source *image)
    {
        ui_image_source_desc d{};
        d.mask = UI_IMS_CLIENT;
        EXPECT_EQ(uiimsg(cx, image, &d), 0);
        auto *w = static_cast<mmvideo::FrameImage *>(d.client_data);
        std::vector<uint8_t> bytes(mmmmgs(cx, w->segment));
        mmmmsg(cx, w->segment, bytes.data(), 0, uint32_t(bytes.size()));
        return bytes;
    }

    std::string avi;
    std::list<std::string> kept;
};

TEST_F(Video, FrameEqualsFfmpegs)
{
    mmov_video *v = open(avi);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->code, "AVIF");
    ui_image_source *image = mmovfex(cx, v, 5);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> bmp = bmp_of(image);
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(le32(bmp.data() + 10), 14u + 40 + 1024);
    EXPECT_EQ(le32(bmp.data() + 2), bmp.size());
    write_file(path("ours.bmp"), bmp);
    run("ffmpeg -loglevel error -i '" + avi + "' -vf \"select='eq(n\\,5)'\" -frames:v 1 '" + path("theirs.bmp") + "'");
    EXPECT_EQ(sh("compare -metric AE '" + path("ours.bmp") + "' '" + path("theirs.bmp") + "' null:"), "0");
    // The toolkit image gives the same pixels.
    memimg::Sink k;
    k.take_source_table = true;
    k.colour_count = 256;
    k.make(cx);
    ASSERT_EQ(uiimcp(cx, k.sink, image, nullptr, nullptr, nullptr), 0);
    Pixels mine = to_rgb(k);
    uiimkd(cx, k.sink);
    EXPECT_EQ(mine, magick(path("theirs.bmp")));
    uiimsd(cx, image);

    // Frames differ (the test source moves), and one past the end gives nothing.
    ui_image_source *first = mmovfex(cx, v, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(bmp_of(first), bmp);
    uiimsd(cx, first);
    ui_image_source *last = mmovfex(cx, v, 19);
    EXPECT_NE(last, nullptr);
    uiimsd(cx, last);
    EXPECT_EQ(mmovfex(cx, v, 20), nullptr);
    mmovod(cx, v);
}

// The codec libraries (and the hundred libraries they bring) come with the first file opened,
// not with the start of every program that links the video library.
TEST_F(Video, TheCodecLibrariesComeWithTheFirstFileOpened)
{
    EXPECT_FALSE(codecs_mapped_at_start);
    mmov_video *v = open(avi);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(codecs_mapped());
    mmovod(cx, v);
}

TEST_F(Video, WhatIsNotAviFile)
{
    mmmm_segment *segment = mmmmsa(cx, 16, nullptr);
    mmov_attributes r{};
    r.mask = MMOV_ATTR_STREAM | MMOV_ATTR_CODE;
    r.stream.kind = MMRP_SEGMENT;
    r.stream.u.segment = segment;
    std::memcpy(r.code, "AVIF", 5);
    EXPECT_EQ(mmovoc(cx, &r), nullptr);
    mmmmsf(cx, segment);
    char found[5] = {};
    mmov_attributes none{};
    EXPECT_EQ(mmovsid(cx, &none, found), 102);
    run("sox -n -r 8000 '" + path("s.wav") + "' synth 0.1 sine 300");
    mmov_attributes wav = request(path("s.wav"));
    EXPECT_EQ(mmovsid(cx, &wav, found), 101);
    EXPECT_EQ(open(path("s.wav"), "AVIF"), nullptr);
    EXPECT_EQ(open(path("missing.avi")), nullptr);
    EXPECT_EQ(open(avi, "XXXX"), nullptr);
}

TEST_F(Video, NamesAreNeverCommandWords)
{
    // A name a command text would split: blanks, quotes and the word alias.
    const std::string odd = path("my \"clip\" alias smmovidp type waveaudio.avi");
    fs::copy_file(avi, odd);
    mmov_video *v = open(odd);
    ASSERT_NE(v, nullptr);
    ui_image_source *image = mmovfex(cx, v, 3);
    ASSERT_NE(image, nullptr);
    uiimsd(cx, image);
    mmovod(cx, v);
    // A sound file of such a name stays a sound file.
    const std::string sound = path("x.wav alias smmovidp\" \"t.avi");
    run("sox -n -r 8000 -t wav '" + sound + "' synth 0.1 sine 300");
    EXPECT_EQ(open(sound), nullptr);
}

TEST_F(Video, RegistryAndSettings)
{
    uint16_t v[6] = {};
    mmovqv(cx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ((std::vector<uint16_t>(v, v + 6)), (std::vector<uint16_t>{2, 0, 8, 1, 0, 0}));
    mmov_format_list *list = mmovftc(cx, 7);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->entries[0].code, "AVIF");
    EXPECT_STREQ(list->entries[0].description, "AVI  - Video for Windows");
    EXPECT_STREQ(list->entries[0].extension, "avi");
    EXPECT_EQ(list->entries[0].mask, 7u);
    mmovftd(cx, list);
    mmov_format_descriptor d{};
    EXPECT_EQ(mmovffg(cx, "XXXX", &d), 101);
    EXPECT_EQ(mmovffg(cx, "AVIF", &d), 0);
    mmov_settings s{};
    EXPECT_EQ(mmovg(cx, &s), 0);
    EXPECT_EQ(s.memory, nullptr);
    mmovf(cx, &s);
    mmov_video *video = open(avi);
    ASSERT_NE(video, nullptr);
    mmov_attributes a{};
    a.mask = MMOV_ATTR_STREAM | MMOV_ATTR_CODE;
    ASSERT_EQ(mmovog(cx, video, &a), 0);
    EXPECT_STREQ(a.code, "AVIF");
    EXPECT_EQ(std::string(a.stream.u.path.text), avi);
    mmovof(cx, &a);
    EXPECT_EQ(mmovos(cx, video, &a), 4);
    EXPECT_EQ(mmovocs(cx, video, nullptr), 14);
    mmovod(cx, video);
}

TEST(VideoStart, NotStarted)
{
    ut_context *cx = utcnc();
    mmov_settings s{};
    EXPECT_EQ(mmovg(cx, &s), 9);
    EXPECT_EQ(mmovst(cx, nullptr), 9); // the multimedia base has not started
    EXPECT_EQ(utcnd(cx), 0);
}

} // namespace
