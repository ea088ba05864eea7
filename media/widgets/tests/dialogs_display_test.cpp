// The sound dialog and an export dialog on a private X server, as a person uses them: the
// dialog's Play clicked with xdotool plays the file on the simulated wave device; the sound
// export dialog, run modally, takes a file name typed with xdotool and OK, and its request
// names that file.
#include "widget_support.h"

#include "mm_sound.h"
#include "run_command.h"
#include "settle_loop.h"
#include "wave.h"
#include "xvfb_server.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>

using mwtest::WidgetHost;

namespace {

// The shell step that waits until the program that made a window has dealt with what was sent to it.
const std::string idle = std::string("'") + QUENDAL_WAIT_IDLE + "'";

// Fixture for both tests: it sets up the display, the simulated wave device and the two toolkit
// parts before a test and undoes them afterwards. Each test then makes a dialog, drives it from
// outside with xdotool while the event loop runs in this process, and reads the outcome back
// through the library.
class DialogsOnADisplay : public WidgetHost {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        single_document = true;
        WidgetHost::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be tested for here.
        if (HasFatalFailure())
            return;
        log = path("log");
        std::filesystem::create_directory(log);
        wv_sim_config c{};
        c.output_count = 1;
        c.outputs[0].formats = 0xFFF;
        c.input_count = 1;
        c.inputs[0].formats = 0xFFF;
        // The simulated device writes what it plays under this folder, which is where the play
        // test looks for play-1.wav. The string is a member, so the pointer outlives this
        // function.
        c.log_folder = log.c_str();
        wvsimset(&c);
        ASSERT_EQ(mmosst(cx, nullptr), 0);
        ASSERT_EQ(mmmwst(cx), 0);
    }
    // Undoes SetUp in reverse order, with the simulated device dropped only after both toolkit
    // parts have ended.
    void TearDown() override
    {
        mmmwsd(cx);
        mmossd(cx);
        wvsimset(nullptr);
        WidgetHost::TearDown();
    }
    // Does nothing unless ABRENTH_SHOT names a folder to keep the picture in.
    void shot(const std::string &name)
    {
        if (const char *keep = std::getenv("ABRENTH_SHOT"))
            run_command("import -window root png:" + std::string(keep) + "/" + name + ".png");
    }
    std::string log;
    // Paths handed out as bare char pointers. A list never moves its elements, so earlier pointers
    // stay good when another name is added.
    std::list<std::string> names;
};

TEST_F(DialogsOnADisplay, PlayClickedInTheSoundDialogReachesTheDevice)
{
    const std::string wav = path("s.wav");
    // 0.3 s at 22050 samples a second makes 6615 mono 16-bit samples, short enough to play to the
    // end.
    run_command("sox -r 22050 -n -c 1 -b 16 '" + wav + "' synth 0.3 sine 440 2>/dev/null");
    names.push_back(wav);
    mmos_sound_attributes r{};
    r.mask = MMOS_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(names.back().c_str()), -1, 0};
    mmos_sound *s = mmosoc(cx, &r);
    ASSERT_NE(s, nullptr);
    mmsd_creation c{};
    c.common.mask = MMMW_POSITION | MMMW_TITLE;
    c.common.x = 50;
    c.common.y = 50;
    c.common.title = ut_tkstring{const_cast<char *>("Sound Dialog"), -1, 0};
    const mmsd_sound_record record{MMSD_SOUND, s};
    mmsd_dialog *d = mmsdc(cx, &c, &record);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(mmsdsh(cx, d), 0);
    // With --sync the search waits for the window to be visible; after 10 seconds timeout ends it
    // and the id is empty.
    const std::string id =
        run_command("timeout 10 xdotool search --sync --onlyvisible --name '^Sound Dialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(settle_loop([&] { pump([] { return true; }, 0); }));
    shot("sound-dialog");
    mmsd_view v{};
    ASSERT_EQ(mmsd_describe(d, &v), 0);
    // A point 16 pixels in from the first icon's corner, in the panel's coordinates: an icon at
    // (10, 20) gives (26, 36). xdotool needs it relative to the screen, hence the conversion.
    ui_point centre{int16_t(v.icons[0].x + 16), int16_t(v.icons[0].y + 16)}, screen{};
    uivwtd(cx, v.panel, &centre, &screen);
    run_command("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " sleep 0.1 click 1");
    // The file's existence alone does not end the wait: the dialog must also be back in state 0
    // with its position at the end. Each pass refreshes v, which the checks below read.
    pump([&] { return std::filesystem::exists(log + "/play-1.wav") && mmsd_describe(d, &v) == 0 && v.state == 0 &&
                      v.position == v.length; });
    EXPECT_EQ(v.scroll, 100);
    // Compares raw samples, so a difference in the WAV headers does not count.
    EXPECT_EQ(run_command("sox " + log + "/play-1.wav -t raw - | md5sum"), run_command("sox '" + wav + "' -t raw - | md5sum"));

    // Settings: the playback volume's list opened with a click, its first step (0) chosen, OK.
    // Each step once the dialog's loop has dealt with the one before (wait-idle).
    std::ofstream(path("person.sh")) << "w=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sound Settings$' | head -1)\n"
                                     << idle << " $w\n"
                                     << (std::getenv("ABRENTH_SHOT") ? std::string("import -window root png:") +
                                                                           std::getenv("ABRENTH_SHOT") + "/settings.png\n"
                                                                     : std::string())
                                     << "xdotool mousemove --window $w 220 82 click 1\n"
                                     << idle << " $w\n"
                                     << (std::getenv("ABRENTH_SHOT") ? std::string("import -window root png:") +
                                                                           std::getenv("ABRENTH_SHOT") + "/dropped.png\n"
                                                                     : std::string())
                                     << "xdotool key Home Return\n"
                                     << idle << " $w\n"
                                     << "xdotool mousemove --window $w 167 262 click 1\n";
    // Started in the background because the button press below returns only once the settings
    // dialog has been answered.
    run_command("sh '" + path("person.sh") + "' > /dev/null 2>&1 &");
    mmos_settings louder{};
    louder.mask = MMOS_SET_VOLUME;
    louder.volume = 200;
    // Starts from a volume other than 0, so the 0 expected later has to come from the list.
    ASSERT_EQ(mmoss(cx, &louder), 0);
    ui_event press{};
    press.word[0] = UIEV_BUTTON_PRESSED;
    press.word[1] = reinterpret_cast<uintptr_t>(v.control);
    uiedvw(cx, v.control, &press);
    mmos_settings now{};
    now.mask = MMOS_SET_VOLUME;
    ASSERT_EQ(mmosg(cx, &now), 0);
    EXPECT_EQ(now.volume, 0) << "step 0 of the list";
    // The dialog goes before the sound that its record points to.
    mmsdd(cx, d);
    mmosod(cx, s);
    // The condition is never true, so this runs the loop for the full 50 ms before TearDown.
    pump([] { return false; }, 50);
}

TEST_F(DialogsOnADisplay, AFileNameTypedIntoTheSoundExportDialogIsWritten)
{
    mmse_kind k{};
    mmmw_attributes common{};
    common.mask = MMMW_POSITION | MMMW_TITLE;
    common.x = 60;
    common.y = 60;
    common.title = ut_tkstring{const_cast<char *>("Export Sound"), -1, 0};
    mmio_dialog *d = mmsec(cx, &common, &k);
    ASSERT_NE(d, nullptr);
    const std::string out = path("typed.wav");
    // The person: once the dialog shows, a click in its file field, the name typed, OK.
    std::ofstream(path("person.sh")) << "w=$(timeout 20 xdotool search --sync --onlyvisible --name '^Export Sound$' | head -1)\n"
                                     << idle << " $w\n"
                                     << "xdotool mousemove --window $w 150 20 click 1\n"
                                     << idle << " $w\n"
                                     << "xdotool type '" << out << "'\n"
                                     << idle << " $w\n"
                                     << (std::getenv("ABRENTH_SHOT") ? std::string("import -window root png:") +
                                                                           std::getenv("ABRENTH_SHOT") + "/export.png\n"
                                                                     : std::string())
                                     << "xdotool mousemove --window $w 217 237 click 1\n";
    // Must be running before the modal call, which holds this thread until the script clicks OK.
    run_command("sh '" + path("person.sh") + "' > /dev/null 2>&1 &");
    // Starts at -1, so a 0 afterwards shows that the call stored an answer.
    int32_t cancelled = -1;
    ASSERT_EQ(mmseru(cx, d, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    mmse_kind got{};
    got.mask = MMIO_REQUEST;
    ASSERT_EQ(mmseg(cx, d, &got), 0);
    // Fatal, because the path is a union member and may be read only when the kind is a file.
    ASSERT_EQ(got.request.stream.kind, uint32_t(MMRP_FILE));
    EXPECT_STREQ(got.request.stream.u.path.text, out.c_str());
    // Comes after the last use of the path in got.
    mmsef(cx, &got);
    mmsed(cx, d);
    pump([] { return false; }, 50);
}

} // namespace
