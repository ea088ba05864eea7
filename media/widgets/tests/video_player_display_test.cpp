// The video player on a private X server, as a person sees it: Play clicked with xdotool
// plays the file to its end, and the picture on the screen (ImageMagick's import of the
// screen) equals ffmpeg's decoding of the frames it shows.
#include "widget_support.h"

#include "avi.h"
#include "kolvane_controls.h"
#include "run_command.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

#include <cstdio>
#include <cstdlib>
#include <list>

using mwtest::WidgetHost;

namespace {

// Runs the player on a real X screen and judges it by the pixels there. SetUp checks the display,
// starts the host and the widget layer and has ffmpeg make a short movie; each test opens a video,
// builds a player on it and drives it with xdotool in screen coordinates. Input and painting
// arrive through the event loop, so the tests pump between an action and its check. The pictures
// go through files to ImageMagick's compare, where "0" means that no pixel differs. A test
// destroys its player before TearDown frees the video under it.
class PlayerOnADisplay : public WidgetHost {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        single_document = true;
        WidgetHost::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(mmmwst(cx), 0);
        avi = path("t.avi");
        int status = 0;
        // 2 seconds at 10 frames a second give 20 frames, numbered 0 to 19. Raw palette video
        // loses nothing on decoding, which is what lets the tests ask for exact equality.
        imtest::sh("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 2 -pix_fmt pal8 -c:v rawvideo '" +
                       avi + "'",
                   &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override
    {
        // video is null when a test stopped before opening one.
        if (video)
            mmovod(cx, video);
        mmmwsd(cx);
        WidgetHost::TearDown();
    }
    // What the screen shows where the picture view stands.
    std::string screen_picture(ui_view *picture, const std::string &name, const std::string &size = "160x120")
    {
        // The view's own corner is turned into screen coordinates, which become the crop offset: a
        // corner at 43,62 gives 160x120+43+62.
        ui_point origin{0, 0}, screen{};
        uivwtd(cx, picture, &origin, &screen);
        const std::string shot = path(name);
        int status = 0;
        // The whole root window is taken and then cropped, so anything covering the picture would
        // show up as a difference. The repage drops the crop's offset, leaving a plain image for
        // compare.
        run_command("import -window root -crop " + size + "+" + std::to_string(screen.x) + "+" + std::to_string(screen.y) +
                        " +repage png:" + shot,
                    &status);
        EXPECT_EQ(status, 0);
        return shot;
    }
    // What the picture view's own raster holds, as a picture file.
    std::string raster_picture(ui_view *picture, int width, int height, const std::string &name)
    {
        auto *system = static_cast<win_window *>(ui0mgvh(cx, picture));
        win_dc *dc = win_get_dc(system);
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The lowest byte is red, then green, then blue, the order a P6 file wants:
                // 0x000080FF is written as 255, 128, 0.
                const uint32_t c = win_dc_get_pixel(dc, x, y);
                ppm += char(c & 0xFF);
                ppm += char((c >> 8) & 0xFF);
                ppm += char((c >> 16) & 0xFF);
            }
        win_release_dc(system, dc);
        const std::string file = path(name);
        FILE *f = std::fopen(file.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(ppm.data(), 1, ppm.size(), f);
            std::fclose(f);
        }
        return file;
    }
    // Frames count from 0. The comma inside eq() is escaped because the filter parser would
    // otherwise end the filter there; frame 19 gives eq(n\,19).
    std::string ffmpeg_frame(int n)
    {
        const std::string out = path("frame" + std::to_string(n) + ".png");
        int status = 0;
        imtest::sh("ffmpeg -loglevel error -y -i '" + avi + "' -vf \"select='eq(n\\," + std::to_string(n) +
                       ")'\" -frames:v 1 '" + out + "'",
                   &status);
        EXPECT_EQ(status, 0);
        return out;
    }

    std::string avi;
    mmov_video *video = nullptr;
};

TEST_F(PlayerOnADisplay, PlayClickedOnTheScreenPlaysToTheLastFrameAsFfmpegDecodesIt)
{
    // The attributes carry a bare pointer to the file name, so the string must outlive the call
    // that takes it.
    std::list<std::string> names{avi};
    mmov_attributes r{};
    r.mask = MMOV_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(names.back().c_str()), -1, 0};
    video = mmovoc(cx, &r);
    ASSERT_NE(video, nullptr);
    mmvp_creation c{};
    c.common.mask = MMMW_TITLE | MMMW_POSITION;
    c.common.title = ut_tkstring{const_cast<char *>("Movie Player"), -1, 0};
    c.common.x = 40;
    c.common.y = 40;
    mmvp_video_record vr{MMVP_VIDEO, video};
    mmvp_player *p = mmvpc(cx, &c, &vr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mmvpsh(cx, p), 0);
    // The search waits until a visible window has exactly this title, for at most 10 seconds. The
    // id serves as proof that the window is up; the click below goes by screen position.
    const std::string id =
        run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Movie Player$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << run_command("xwininfo -root -tree | head -30");
    // The condition is never true, so the pump runs to its limit and the window gets time to
    // paint.
    pump([] { return false; }, 300);
    // Keeps a screenshot under the name in the variable, when it is set; the checks do not depend
    // on it.
    if (std::getenv("ABRENTH_SHOT"))
        run_command("import -window root png:" + std::string(std::getenv("ABRENTH_SHOT")));
    mmvp_view v{};
    mmvp_describe(p, &v);
    // compare prints its count on standard error, hence the redirection, and null: throws the
    // difference image away.
    EXPECT_EQ(run_command("compare -metric AE " + screen_picture(v.picture, "first.png") + " " + ffmpeg_frame(0) +
                          " null: 2>&1"),
              "0")
        << "the first frame shows before playing";
    ui_point centre{22, 12}, screen{};
    uivwtd(cx, v.play, &centre, &screen);
    run_command("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                " sleep 0.1 click 1");
    // The view record is a snapshot, so it is described again on each turn to see the state
    // change. The pump may also end by its limit, which is why the state is asserted afterwards.
    pump([&] {
        mmvp_describe(p, &v);
        return v.play_state == 2;
    });
    mmvp_describe(p, &v);
    ASSERT_EQ(v.play_state, 2) << "played to its end";
    pump([] { return false; }, 200);
    EXPECT_EQ(run_command("compare -metric AE " + screen_picture(v.picture, "last.png") + " " + ffmpeg_frame(19) +
                          " null: 2>&1"),
              "0")
        << "the last frame on the screen";
    ui_pushb_attrs label{};
    label.mask = UIPBA_LABEL;
    ASSERT_EQ(uipbg(cx, v.play, &label), 0);
    EXPECT_STREQ(label.label.text, "Play");
    uipbf(cx, &label);
    mmvpd(cx, p);
    pump([] { return false; }, 50);
}

// 40000 frames are more than the toolkit's 16-bit scroll bar counts: its thumb dragged to the
// bar's end with the mouse goes to the video's end (a dragged thumb stops one value short of
// the bar's maximum, here two frames before the last), not to frame 32767.
TEST_F(PlayerOnADisplay, TheThumbDraggedToTheEndOfALongVideosBarShowsItsLastFrame)
{
    const std::string movie = path("long.avi");
    int status = 0;
    // 40 seconds at 1000 frames a second make the 40000 frames; the tiny picture keeps the raw
    // file small.
    imtest::sh("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=8x8:rate=1000 -t 40 -pix_fmt pal8 -c:v rawvideo '" +
                   movie + "'",
               &status);
    ASSERT_EQ(status, 0);
    std::list<std::string> names{movie};
    mmov_attributes r{};
    r.mask = MMOV_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(names.back().c_str()), -1, 0};
    video = mmovoc(cx, &r);
    ASSERT_NE(video, nullptr);
    mmvp_creation c{};
    c.common.mask = MMMW_TITLE | MMMW_POSITION;
    c.common.title = ut_tkstring{const_cast<char *>("Long Movie"), -1, 0};
    c.common.x = 40;
    c.common.y = 40;
    mmvp_video_record vr{MMVP_VIDEO, video};
    mmvp_player *p = mmvpc(cx, &c, &vr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(mmvpsh(cx, p), 0);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Long Movie$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    mmvp_view v{};
    mmvp_describe(p, &v);
    // At the movie's own 8 pixels there would be no room for a scroll bar between the buttons, so
    // the window is widened before the drag.
    mmmw_attributes resize{};
    resize.mask = MMMW_SIZE;
    resize.width = 300;
    resize.height = 120;
    ASSERT_EQ(mmmws(cx, p, &resize), 0);
    // The resize takes effect through events, so the picture's width is polled until it is 300.
    pump([&] {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivwg(cx, v.picture, &a);
        return a.width == 300;
    });
    pump([] { return false; }, 300);
    ASSERT_EQ(v.last, 39999);
    ui_view_attrs bar{}, picture{};
    bar.mask = picture.mask = 0x10;
    ASSERT_EQ(uivwg(cx, v.bar, &bar), 0);
    ASSERT_EQ(uivwg(cx, v.picture, &picture), 0);
    // The thumb stands at the bar's left, just after the arrow; it is dragged past the bar's right.
    ui_point grip{int16_t(bar.height + 3), int16_t(bar.height / 2)}, from{}, to{};
    // The target lies 40 pixels beyond the bar, so the drag reaches the end without working out
    // the thumb's travel.
    ui_point beyond{int16_t(bar.width + 40), int16_t(bar.height / 2)};
    uivwtd(cx, v.bar, &grip, &from);
    uivwtd(cx, v.bar, &beyond, &to);
    run_command("xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + std::to_string(to.x) + " " + std::to_string(to.y) +
                " sleep 0.1 mouseup 1");
    char reply[64] = "";
    const std::string query = "status " + std::to_string(v.alias) + " position";
    pump([&] {
        avmcisend(query.c_str(), reply, sizeof reply, nullptr);
        // The bar runs to 20000 with two frames to a value. The thumb stops at 19999, and 19999 *
        // 2 is 39998.
        return std::strtol(reply, nullptr, 10) == 39998;
    });
    EXPECT_EQ(std::strtol(reply, nullptr, 10), 39998) << "the bar's end is the video's end";
    ui_scrollbar_attrs thumb{};
    thumb.mask = UISBA_THUMBVALUE | UISBA_RANGE;
    ASSERT_EQ(uisbg(cx, v.bar, &thumb), 0);
    EXPECT_EQ(thumb.maximum, 20000);
    EXPECT_EQ(thumb.thumbvalue, 19999);
    pump([] { return false; }, 200);
    // The 8x8 frame is stretched here, so ffmpeg's picture would not match in size. The screen is
    // compared with the view's own raster instead; the frame number was settled by the device's
    // position.
    const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
    EXPECT_EQ(run_command("compare -metric AE " + screen_picture(v.picture, "end.png", size) + " " +
                          raster_picture(v.picture, picture.width, picture.height, "end.ppm") + " null: 2>&1"),
              "0")
        << "the screen shows what the player drew";
    mmvpd(cx, p);
    // Lets the window's destroy events be handled while the widget layer is still up.
    pump([] { return false; }, 50);
}

} // namespace
