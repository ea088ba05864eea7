// The video player on a private X server, as a person sees it: Play clicked with xdotool
// plays the file to its end, and the picture on the screen (ImageMagick's import of the
// screen) equals ffmpeg's decoding of the frames it shows.
#include "widget_support.h"

#include "kolvane_controls.h"
#include "run_command.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

#include <list>

using mwtest::WidgetHost;

namespace {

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
        imtest::sh("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 2 -pix_fmt pal8 -c:v rawvideo '" +
                       avi + "'",
                   &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override
    {
        if (video)
            mmovod(cx, video);
        mmmwsd(cx);
        WidgetHost::TearDown();
    }
    // What the screen shows where the picture view stands.
    std::string screen_picture(ui_view *picture, const std::string &name)
    {
        ui_point origin{0, 0}, screen{};
        uivwtd(cx, picture, &origin, &screen);
        const std::string shot = path(name);
        int status = 0;
        run_command("import -window root -crop 160x120+" + std::to_string(screen.x) + "+" + std::to_string(screen.y) +
                        " +repage png:" + shot,
                    &status);
        EXPECT_EQ(status, 0);
        return shot;
    }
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
    const std::string id =
        run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Movie Player$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << run_command("xwininfo -root -tree | head -30");
    pump([] { return false; }, 300);
    if (std::getenv("ABRENTH_SHOT"))
        run_command("import -window root png:" + std::string(std::getenv("ABRENTH_SHOT")));
    mmvp_view v{};
    mmvp_describe(p, &v);
    EXPECT_EQ(run_command("compare -metric AE " + screen_picture(v.picture, "first.png") + " " + ffmpeg_frame(0) +
                          " null: 2>&1"),
              "0")
        << "the first frame shows before playing";
    ui_point centre{22, 12}, screen{};
    uivwtd(cx, v.play, &centre, &screen);
    run_command("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                " sleep 0.1 click 1");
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
    label.mask = 0x1;
    ASSERT_EQ(uipbg(cx, v.play, &label), 0);
    EXPECT_STREQ(label.label.text, "Play");
    uipbf(cx, &label);
    mmvpd(cx, p);
    pump([] { return false; }, 50);
}

} // namespace
