// The video player on files ffmpeg makes, on the headless window system: the frames the
// picture shows against ffmpeg's own decoding, Play at the last frame, the scroll bar's
// steps, a file name holding blanks, quotes and "alias", two players, and a file that is
// not there.
#include "widget_support.h"

#include "avi.h"
#include "kolvane_controls.h"
#include "mm_segment.h"
#include "win.h"
#include "win_dc.h"

#include <unistd.h>

#include <filesystem>
#include <list>

#include <vector>

using mwtest::WidgetHost;

namespace {

// Exercises the player without a screen: button and scroll events are handed straight to its
// views, and the outcome is read from the player's description, from the media device by its alias
// and from the picture's pixels. The fixture makes movies with ffmpeg, opens players on them and
// remembers each video, since a video must outlive its player and is freed in TearDown. Events a
// player reports go through a callback into two parallel lists, one entry in each per event. Tests
// destroy their player and then pump, so that the window's destroy events are handled before the
// layer shuts down.
struct Seen {
    std::vector<uint32_t> codes;
    std::vector<int32_t> values;
};

// The user pointer must be a Seen that lives as long as the callback can be called; tests keep it
// on their stack and destroy the player before returning.
int32_t record(ut_context *, mmmw_event *event, void *user)
{
    auto *s = static_cast<Seen *>(user);
    s->codes.push_back(event->code);
    s->values.push_back(event->value);
    return 0;
}

class VideoPlayer : public WidgetHost {
protected:
    void SetUp() override
    {
        WidgetHost::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(mmmwst(cx), 0);
        avi = make("t.avi", 2);
    }
    void TearDown() override
    {
        // Tests that free the videos themselves must clear this list, or they would be freed
        // twice.
        for (mmov_video *v : videos)
            mmovod(cx, v);
        mmmwsd(cx);
        WidgetHost::TearDown();
    }
    // The frame count is the seconds times the rate in picture: 2 at the default rate of 10 gives
    // 20. The name ends up inside double quotes in a shell command, so it must be a plain one.
    std::string make(const std::string &name, int seconds, const char *picture = "size=64x48:rate=10")
    {
        const std::string file = path(name);
        int status = 0;
        imtest::sh("ffmpeg -loglevel error -y -f lavfi -i testsrc=" + std::string(picture) + " -t " + std::to_string(seconds) +
                       " -pix_fmt pal8 -c:v rawvideo \"" + file + "\"",
                   &status);
        EXPECT_EQ(status, 0);
        return file;
    }
    mmvp_player *open(const std::string &file, Seen *seen = nullptr)
    {
        names.push_back(file);
        mmov_attributes r{};
        r.mask = MMOV_ATTR_STREAM;
        r.stream.kind = MMRP_FILE;
        r.stream.u.path = mm_toolkit_string{const_cast<char *>(names.back().c_str()), -1, 0};
        mmov_video *v = mmovoc(cx, &r);
        if (!v)
            return nullptr;
        // Remembered before the player is made, so the video is freed even when mmvpc returns
        // null.
        videos.push_back(v);
        mmvp_creation c{};
        if (seen) {
            c.common.mask = MMMW_CALLBACK;
            c.common.callback = record;
            c.common.user_data = seen;
        }
        // The title bit is added with |= because the callback bit may already be set.
        c.common.mask |= MMMW_TITLE;
        c.common.title = ut_tkstring{const_cast<char *>("Movie"), -1, 0};
        mmvp_video_record vr{MMVP_VIDEO, v};
        return mmvpc(cx, &c, &vr);
    }
    // Gives a fresh snapshot. Tests call it again after each action, as an earlier copy would
    // still hold the old state.
    static mmvp_view view_of(mmvp_player *p)
    {
        mmvp_view v{};
        mmvp_describe(p, &v);
        return v;
    }
    // The event is delivered directly to the button, so the player's state can be checked right
    // after the call without pumping.
    void press(ui_view *button)
    {
        ui_event e{};
        e.word[0] = UIEV_BUTTON_PRESSED;
        e.word[1] = reinterpret_cast<uintptr_t>(button);
        uiedvw(cx, button, &e);
    }
    // The value is in the bar's units, cut to 16 bits, and is a frame number just for short
    // videos. Page and end actions pass 0 here, as their result follows from the current position
    // and the range.
    void scroll(mmvp_player *p, int action, int value)
    {
        ui_event e{};
        mmvp_view v = view_of(p);
        e.word[0] = UIEV_SCROLL;
        e.word[1] = reinterpret_cast<uintptr_t>(v.bar);
        e.word[5] = uint16_t(value);
        e.word[7] = uintptr_t(action);
        uiedvw(cx, v.bar, &e);
    }
    std::string label(ui_view *button)
    {
        ui_pushb_attrs a{};
        a.mask = UIPBA_LABEL;
        EXPECT_EQ(uipbg(cx, button, &a), 0);
        // The text is copied before uipbf releases it; a button with no label text gives an empty
        // string.
        std::string s = a.label.text ? a.label.text : "";
        uipbf(cx, &a);
        return s;
    }
    // Asks the device itself, so a test can tell where the video really stands from where the
    // player's bar says it does.
    long device_position(mmvp_player *p)
    {
        char reply[64];
        const std::string command = "status " + std::to_string(view_of(p).alias) + " position";
        EXPECT_EQ(avmcisend(command.c_str(), reply, sizeof reply, nullptr), 0);
        return std::strtol(reply, nullptr, 10);
    }
    // The picture's pixels as RGB, read from its window.
    std::vector<uint8_t> shown(mmvp_player *p, int width, int height)
    {
        auto *system = static_cast<win_window *>(ui0mgvh(cx, view_of(p).picture));
        win_dc *dc = win_get_dc(system);
        std::vector<uint8_t> rgb;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Red is in the lowest byte. The result has the layout of ffmpeg's rgb24 output,
                // three bytes a pixel with no header, so the two vectors compare directly; 64 by
                // 48 gives 9216 bytes.
                const uint32_t c = win_dc_get_pixel(dc, x, y);
                rgb.push_back(uint8_t(c));
                rgb.push_back(uint8_t(c >> 8));
                rgb.push_back(uint8_t(c >> 16));
            }
        win_release_dc(system, dc);
        return rgb;
    }
    // The same output file is overwritten on each call, which is fine because its bytes are read
    // before returning.
    std::vector<uint8_t> ffmpeg_frame(const std::string &file, int n)
    {
        const std::string out = path("frame.rgb");
        int status = 0;
        imtest::sh("ffmpeg -loglevel error -y -i \"" + file + "\" -vf \"select='eq(n\\," + std::to_string(n) +
                       ")'\" -frames:v 1 -f rawvideo -pix_fmt rgb24 \"" + out + "\"",
                   &status);
        EXPECT_EQ(status, 0);
        return imtest::read_file(out);
    }

    std::string avi;
    // Video attributes point into these strings. A list never moves its elements when it grows,
    // whereas a vector could leave earlier pointers dangling.
    std::list<std::string> names;
    std::vector<mmov_video *> videos;
};

TEST_F(VideoPlayer, OpensAtTheFirstFrameWithThePicturesSize)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    mmvp_view v = view_of(p);
    // The player's record starts with its tag, readable as a terminated string.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p)), "MMVP");
    EXPECT_EQ(v.first, 0);
    EXPECT_EQ(v.last, 19) << "20 frames from 0";
    // The states seen in these tests are 1 while playing, 2 once stopped, 3 when positioned at
    // either end and 4 when positioned in between. For the sound, 7 goes with the "Mute" label and
    // 6 with "Sound".
    EXPECT_EQ(v.play_state, 3);
    EXPECT_EQ(v.audio_state, 7);
    EXPECT_EQ(label(v.play), "Play");
    EXPECT_EQ(label(v.mute), "Mute");
    EXPECT_FALSE(win_is_visible(static_cast<win_window *>(ui0mgwh(cx, v.window)))) << "created hidden";
    ui_view_attrs size{};
    size.mask = 0x10;
    ASSERT_EQ(uivwg(cx, uiwnzContentView(v.window), &size), 0);
    EXPECT_EQ(size.width, 64);
    // The controls take a row 31 high below the picture, so the content is 79 high.
    EXPECT_EQ(size.height, 48 + 31);
    mmvp_video_record r{MMVP_VIDEO, nullptr};
    EXPECT_EQ(mmvpg(cx, p, &r), 0);
    EXPECT_EQ(r.video, videos.back());
    // The video can be read back but not replaced: setting it gives 4. A mask that asks for
    // nothing gives 6 below.
    EXPECT_EQ(mmvps(cx, p, &r), 4);
    r.mask = 0;
    EXPECT_EQ(mmvpg(cx, p, &r), 6);
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

TEST_F(VideoPlayer, TheCommonAttributesOfAPlayerAreSetAndReadByItsTag)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    Seen seen;
    mmmw_attributes set{};
    // This player was opened without a callback, so an event seen later must have come through the
    // one set here.
    set.mask = MMMW_CALLBACK | MMMW_POSITION | MMMW_TITLE;
    set.callback = record;
    set.user_data = &seen;
    set.x = 30;
    set.y = 20;
    set.title = ut_tkstring{const_cast<char *>("Renamed"), -1, 0};
    ASSERT_EQ(mmmws(cx, p, &set), 0);
    mmmw_attributes got{};
    got.mask = MMMW_CALLBACK | MMMW_POSITION | MMMW_SIZE | MMMW_TITLE;
    ASSERT_EQ(mmmwg(cx, p, &got), 0);
    EXPECT_EQ(got.callback, &record);
    EXPECT_EQ(got.user_data, &seen);
    EXPECT_EQ(got.x, 30);
    EXPECT_EQ(got.y, 20);
    // The size was not among the attributes set, so it is still the one the player was created
    // with.
    EXPECT_EQ(got.width, 64);
    EXPECT_EQ(got.height, 48 + 31);
    ASSERT_NE(got.title.text, nullptr);
    EXPECT_STREQ(got.title.text, "Renamed");
    // Releases the title and clears its pointer, so the title must be compared before this.
    mmmwf(cx, &got);
    EXPECT_EQ(got.title.text, nullptr);
    // The callback now set hears the close request.
    ui_event close{};
    // The close request is passed on as one DONE event. The player is still there afterwards and
    // the test destroys it.
    close.word[0] = UIEV_WIN_CLOSED;
    close.word[1] = reinterpret_cast<uintptr_t>(view_of(p).window);
    uiedwn(cx, view_of(p).window, &close);
    ASSERT_EQ(seen.codes.size(), 1u);
    EXPECT_EQ(seen.codes[0], uint32_t(MMMW_EV_DONE));
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

TEST_F(VideoPlayer, TheFramesOnScreenEqualFfmpegs)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mmvpsh(cx, p), 0);
    pump([] { return false; }, 30);
    // Covers both ends, a frame between and a jump backwards. With 20 frames the bar has one value
    // per frame, so n serves as both.
    for (int n : {0, 5, 19, 3}) {
        scroll(p, UISB_RELEASED, n);
        EXPECT_EQ(device_position(p), n);
        EXPECT_EQ(shown(p, 64, 48), ffmpeg_frame(avi, n)) << "frame " << n;
    }
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

TEST_F(VideoPlayer, PlayAtTheLastFrameSeeksToTheFirstAndPlaysToTheEnd)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mmvpsh(cx, p), 0);
    scroll(p, UISB_TO_MAXIMUM, 0);
    ASSERT_EQ(device_position(p), 19);
    EXPECT_EQ(view_of(p).play_state, 3) << "positioned at an end";
    press(view_of(p).play);
    // Read before any pumping, so playback has had no chance to move on from the first frame.
    EXPECT_EQ(device_position(p), 0) << "sought to the first frame";
    EXPECT_EQ(view_of(p).play_state, 1);
    EXPECT_EQ(label(view_of(p).play), "Stop");
    // Playing to the end depends on signals arriving through the event loop; without the pump the
    // state would stay 1.
    pump([&] { return view_of(p).play_state == 2; });
    EXPECT_EQ(view_of(p).play_state, 2) << "the last frame's signal stops it";
    EXPECT_EQ(label(view_of(p).play), "Play");
    EXPECT_EQ(device_position(p), 19);
    ui_scrollbar_attrs bar{};
    bar.mask = UISBA_THUMBVALUE;
    ASSERT_EQ(uisbg(cx, view_of(p).bar, &bar), 0);
    EXPECT_EQ(bar.thumbvalue, 19) << "the scroll bar followed the frames";
    EXPECT_EQ(shown(p, 64, 48), ffmpeg_frame(avi, 19));
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

TEST_F(VideoPlayer, StopPausesAndTheScrollBarStepsWithinTheFrames)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    // A tenth of 20 frames is 2. The first page starts from frame 0, an end, and leaves state 3;
    // the second starts from frame 2 and leaves 4.
    scroll(p, UISB_PAGE_FORWARD, 0);
    EXPECT_EQ(device_position(p), 2) << "a page is a tenth of the length";
    EXPECT_EQ(view_of(p).play_state, 3) << "the state is the position before the step";
    scroll(p, UISB_PAGE_FORWARD, 0);
    EXPECT_EQ(view_of(p).play_state, 4);
    scroll(p, UISB_RELEASED, 18);
    // 18 + 2 would be 20, past the last frame, so the position is held at 19. The page back then
    // gives 17.
    scroll(p, UISB_PAGE_FORWARD, 0);
    EXPECT_EQ(device_position(p), 19) << "only to the last frame";
    scroll(p, UISB_PAGE_BACK, 0);
    EXPECT_EQ(device_position(p), 17);
    scroll(p, UISB_LINE_FORWARD, 18);
    EXPECT_EQ(device_position(p), 18);
    scroll(p, UISB_LINE_BACK, 18);
    EXPECT_EQ(device_position(p), 17);
    scroll(p, UISB_TO_MINIMUM, 0);
    EXPECT_EQ(device_position(p), 0);
    press(view_of(p).play);
    EXPECT_EQ(view_of(p).play_state, 1);
    press(view_of(p).play);
    EXPECT_EQ(view_of(p).play_state, 2);
    // Where the stop lands depends on timing, so the position is noted and compared with itself
    // later.
    const long stopped = device_position(p);
    pump([] { return false; }, 100);
    EXPECT_EQ(device_position(p), stopped) << "stopped stays";
    press(view_of(p).mute);
    EXPECT_EQ(view_of(p).audio_state, 6);
    // The label names what the next press will do, not the present state.
    EXPECT_EQ(label(view_of(p).mute), "Sound");
    press(view_of(p).mute);
    EXPECT_EQ(label(view_of(p).mute), "Mute");
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

// 40000 frames: more than a 16-bit scroll bar counts, so each bar value stands for two frames
// and the bar's last value for the last frame.
TEST_F(VideoPlayer, TheBarOfAVideoLongerThanSixteenBitsReachesEveryPartOfIt)
{
    const std::string movie = make("long.avi", 40, "size=16x16:rate=1000");
    mmvp_player *p = open(movie);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(view_of(p).last, 39999);
    // Returns the bar's minimum, maximum and thumb value in that order; the tests below index the
    // thumb as 2.
    auto thumb = [&] {
        ui_scrollbar_attrs bar{};
        bar.mask = UISBA_THUMBVALUE | UISBA_RANGE;
        EXPECT_EQ(uisbg(cx, view_of(p).bar, &bar), 0);
        return std::vector<int>{bar.minimum, bar.maximum, bar.thumbvalue};
    };
    EXPECT_EQ(thumb(), (std::vector<int>{0, 20000, 0}));
    // The bar's maximum would map to frame 40000 at two frames a value, so the end is held to the
    // last frame, 39999.
    scroll(p, UISB_TO_MAXIMUM, 0);
    EXPECT_EQ(device_position(p), 39999);
    EXPECT_EQ(thumb()[2], 20000);
    EXPECT_EQ(shown(p, 16, 16), ffmpeg_frame(movie, 39999));
    scroll(p, UISB_RELEASED, 17000);
    EXPECT_EQ(device_position(p), 34000) << "a frame the bar could not reach before";
    EXPECT_EQ(thumb()[2], 17000);
    EXPECT_EQ(shown(p, 16, 16), ffmpeg_frame(movie, 34000));
    // Bar value 17001 would stand for frame 34002 after a drag. A line step moves from the current
    // frame instead and gives 34001.
    scroll(p, UISB_LINE_FORWARD, 17001);
    EXPECT_EQ(device_position(p), 34001) << "a line is still one frame";
    scroll(p, UISB_LINE_BACK, 17000);
    EXPECT_EQ(device_position(p), 34000);
    // A tenth of 40000 is 4000, so 34000 becomes 38000, and half of that is the thumb's 19000.
    scroll(p, UISB_PAGE_FORWARD, 0);
    EXPECT_EQ(device_position(p), 38000) << "a page is a tenth of the length";
    EXPECT_EQ(thumb()[2], 19000);
    // 19998 * 2 is 39996, three frames short of the end, so the playback that follows is brief.
    scroll(p, UISB_RELEASED, 19998);
    ASSERT_EQ(device_position(p), 39996);
    press(view_of(p).play);
    pump([&] { return view_of(p).play_state == 2; });
    EXPECT_EQ(view_of(p).play_state, 2);
    EXPECT_EQ(device_position(p), 39999);
    EXPECT_EQ(thumb()[2], 20000) << "the frames' signals move the thumb to the bar's end";
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

TEST_F(VideoPlayer, AFileNameWithBlanksQuotesAndAliasPlaysItselfAndNothingElse)
{
    // The file is made under a plain name and copied, so no shell sees the odd one.
    const std::string plain = make("one.avi", 1);
    // A decoy with 30 frames. Were it opened in place of the odd name, the last frame would be 29
    // and not 9.
    const std::string other = make("7.avi", 3);
    const std::string odd = path("a b' \"alias 7 x.avi");
    std::filesystem::copy_file(plain, odd);
    mmvp_player *p = open(odd);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(view_of(p).last, 9) << "its own 10 frames";
    scroll(p, UISB_RELEASED, 4);
    // The copy has the same bytes, so ffmpeg decodes the plainly named file and the odd name stays
    // out of its command line.
    EXPECT_EQ(shown(p, 64, 48), ffmpeg_frame(plain, 4));
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

TEST_F(VideoPlayer, DestroyingOneOfTwoPlayersLeavesTheOtherWorking)
{
    mmvp_player *a = open(avi);
    mmvp_player *b = open(avi);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(view_of(a).alias, view_of(b).alias);
    mmvpd(cx, a);
    pump([] { return false; }, 20);
    win_proc procedure = nullptr;
    // The window class is shared by the players, so it must outlast the first one destroyed and go
    // with the second.
    EXPECT_EQ(win_class_info("smmvpClass", &procedure), 1);
    scroll(b, UISB_RELEASED, 7);
    EXPECT_EQ(device_position(b), 7);
    mmvpd(cx, b);
    pump([] { return false; }, 20);
    EXPECT_EQ(win_class_info("smmvpClass", &procedure), 0) << "the last player took the class away";
}

TEST_F(VideoPlayer, AFileThatIsNotThereIsReportedAndGivesNoPlayer)
{
    const std::string gone = make("gone.avi", 1);
    names.push_back(gone);
    mmov_attributes r{};
    r.mask = MMOV_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(names.back().c_str()), -1, 0};
    mmov_video *v = mmovoc(cx, &r);
    ASSERT_NE(v, nullptr);
    videos.push_back(v);
    // The video is made while the file exists and the file is removed before the player opens it,
    // so the failure falls in mmvpc. The test does these steps itself because open() leaves no
    // room between them.
    ASSERT_EQ(std::remove(gone.c_str()), 0);
    Seen seen;
    mmvp_creation c{};
    c.common.mask = MMMW_CALLBACK;
    c.common.callback = record;
    c.common.user_data = &seen;
    mmvp_video_record vr{MMVP_VIDEO, v};
    EXPECT_EQ(mmvpc(cx, &c, &vr), nullptr);
    // The failure is reported once through the creation callback, although no player is returned.
    ASSERT_EQ(seen.codes.size(), 1u);
    EXPECT_EQ(seen.codes[0], uint32_t(MMMW_EV_FAILED));
    EXPECT_EQ(seen.values[0], 4117);
}

TEST_F(VideoPlayer, AResizedWindowStretchesThePictureAndMovesTheRow)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mmvpsh(cx, p), 0);
    mmmw_attributes size{};
    size.mask = MMMW_SIZE;
    size.width = 200;
    size.height = 150;
    ASSERT_EQ(mmmws(cx, p, &size), 0);
    pump([&] {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivwg(cx, view_of(p).picture, &a);
        return a.width == 200;
    });
    mmvp_view v = view_of(p);
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(cx, v.picture, &a), 0);
    EXPECT_EQ(a.width, 200);
    // The row keeps its height of 31, so the picture gets 119 of the 150. The bar gives up 48 at
    // each side, leaving 104 of the 200.
    EXPECT_EQ(a.height, 150 - 31);
    ASSERT_EQ(uivwg(cx, v.mute, &a), 0);
    EXPECT_EQ(a.x, 200 - 45);
    EXPECT_EQ(a.y, 150 - 31 + 3);
    ASSERT_EQ(uivwg(cx, v.bar, &a), 0);
    EXPECT_EQ(a.x, 48);
    EXPECT_EQ(a.width, 200 - 96);
    // The device draws the frame over the whole new picture, each pixel the frame's nearest.
    scroll(p, UISB_RELEASED, 5);
    const std::vector<uint8_t> frame = ffmpeg_frame(avi, 5), shown_big = shown(p, 200, 119);
    // Takes a pixel's index, row times width plus column, and returns its three bytes.
    auto rgb = [](const std::vector<uint8_t> &b, size_t i) { return std::vector<uint8_t>(b.begin() + 3 * i, b.begin() + 3 * i + 3); };
    // Integer division picks the source pixel: 150,100 comes from 150 * 64 / 200 = 48 and 100 * 48
    // / 119 = 40. The corner 199,118 comes from 63,47, the frame's own last pixel.
    for (auto [x, y] : {std::pair{0, 0}, {150, 100}, {199, 118}, {70, 30}})
        EXPECT_EQ(rgb(shown_big, size_t(y) * 200 + size_t(x)), rgb(frame, size_t(y * 48 / 119) * 64 + size_t(x * 64 / 200)))
            << x << "," << y;
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

TEST_F(VideoPlayer, AWindowDestroyedWithoutThePlayerClosesTheDevice)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    // The command is built while the player exists, because its alias cannot be asked for once the
    // window is gone.
    const std::string status = "status " + std::to_string(view_of(p).alias) + " length";
    char reply[32];
    ASSERT_EQ(avmcisend(status.c_str(), reply, sizeof reply, nullptr), 0);
    // The window is destroyed directly and mmvpd is not called; the device must be closed all the
    // same.
    ASSERT_EQ(uiwnd(cx, view_of(p).window), 0);
    pump([] { return false; }, 20);
    EXPECT_EQ(avmcisend(status.c_str(), reply, sizeof reply, nullptr), AVMCI_NO_ALIAS) << "the device was closed";
}

TEST_F(VideoPlayer, RightToLeftPutsPlayAtTheRight)
{
    // SetUp has already started the layer with the default messages, so it is stopped and started
    // again around the change of direction. TearDown then stops this second start.
    mmmwsd(cx);
    use_messages("DIRECTION to_left\n");
    ASSERT_EQ(mmmwst(cx), 0);
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    ui_view_attrs at{};
    at.mask = 0x4;
    ASSERT_EQ(uivwg(cx, view_of(p).play, &at), 0);
    // The row is mirrored: Play, 45 wide, begins at 19 in a picture 64 wide, and Mute takes the
    // left edge.
    EXPECT_EQ(at.x, 64 - 45);
    ASSERT_EQ(uivwg(cx, view_of(p).mute, &at), 0);
    EXPECT_EQ(at.x, 0);
    mmvpd(cx, p);
    pump([] { return false; }, 20);
}

// A host that destroys its player and shuts the media libraries down before the toolkit has
// dispatched the player window's destroy event (a viewer stopped with its movie open) leaves
// no media slot record behind.
TEST_F(VideoPlayer, ShutDownRightAfterMmvpdLeavesNoMediaSlotRecord)
{
    mmvp_player *p = open(avi);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mmvpsh(cx, p), 0);
    // No pump follows on purpose, so the destroy event is still waiting while the libraries shut
    // down.
    mmvpd(cx, p);
    for (mmov_video *v : videos)
        mmovod(cx, v);
    // Keeps TearDown from freeing the same videos again.
    videos.clear();
    mmmwsd(cx);
    mmovsd(cx);
    mmoisd(cx);
    // The waiting destroy event is dispatched now, after the shutdown; handling it must not bring
    // a slot record back.
    pump([] { return false; }, 20);
    EXPECT_EQ(cx->slot[UT_SLOT_MEDIA], nullptr);
    // The libraries are started again in the reverse of the order they were stopped, so TearDown
    // finds a running layer to shut down.
    ASSERT_EQ(mmoist(cx, nullptr), 0);
    ASSERT_EQ(mmovst(cx, nullptr), 0);
    ASSERT_EQ(mmmwst(cx), 0);
}

} // namespace
