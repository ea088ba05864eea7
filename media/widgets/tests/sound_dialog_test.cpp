// The sound dialog on the headless window system, with the simulated wave devices: its scroll
// value and second texts, its buttons' states, playing through the device (checked against
// sox's reading of the file), the save question after a recording and a refused recording.
#include "widget_support.h"

#include "mm_sound.h"
#include "run_command.h"
#include "wave.h"

#include <cstring>
#include <filesystem>
#include <list>
#include <vector>

namespace {

struct Heard {
    uint32_t code;
    int32_t value;
};

class SoundDialog : public mwtest::WidgetHost {
protected:
    std::vector<Heard> heard;
    int32_t recording_answer = 1;
    std::string log_dir;

    void SetUp() override
    {
        WidgetHost::SetUp();
        log_dir = path("log");
        std::filesystem::create_directory(log_dir);
        wv_sim_config c{};
        c.output_count = 1;
        c.outputs[0].formats = 0xFFF;
        c.input_count = 1;
        c.inputs[0].formats = 0xFFF;
        c.speed = 0;
        c.log_folder = log_dir.c_str();
        wvsimset(&c);
        ASSERT_EQ(mmosst(cx, nullptr), 0);
        ASSERT_EQ(mmmwst(cx), 0);
    }
    void TearDown() override
    {
        mmmwsd(cx);
        mmossd(cx);
        wvsimset(nullptr);
        WidgetHost::TearDown();
    }
    static int32_t noted(ut_context *, mmmw_event *e, void *user)
    {
        auto *self = static_cast<SoundDialog *>(user);
        self->heard.push_back({e->code, e->value});
        if (e->code == MMMW_EV_RECORDING)
            e->value = self->recording_answer;
        return 0;
    }
    // A WAV file of the frames given by sox.
    std::string sox(const std::string &args, const std::string &name)
    {
        const std::string f = path(name);
        EXPECT_EQ(std::system(("sox -r 11025 -n " + args.substr(0, args.find('|')) + " " + f + " " +
                               args.substr(args.find('|') + 1)).c_str()),
                  0);
        return f;
    }
    mmos_sound *open(const std::string &file, bool create = false)
    {
        files.push_back(file);
        mmos_sound_attributes r{};
        r.mask = MMOS_ATTR_STREAM;
        r.stream.kind = MMRP_FILE;
        r.stream.u.path = mm_toolkit_string{const_cast<char *>(files.back().c_str()), -1, 0};
        if (create) {
            r.mask |= MMOS_ATTR_ACCESS | MMOS_ATTR_CODE | MMOS_ATTR_RATE | MMOS_ATTR_FORMAT | MMOS_ATTR_ENCODING;
            r.access = MMOS_CREATE;
            std::strcpy(r.code, "WAVE");
            r.rate = MMOS_RATE_11025;
            r.format = MMOS_MONO8;
            r.encoding = MMOS_LINEAR;
        }
        return mmosoc(cx, &r);
    }
    mmsd_dialog *dialog(mmos_sound *sound, int32_t record = 0)
    {
        mmsd_creation c{};
        c.common.mask = MMMW_CALLBACK | MMSD_CANCEL_SHOWN | (record ? MMSD_RECORD_ALLOWED : 0);
        c.common.callback = noted;
        c.common.user_data = this;
        c.record_allowed = record;
        c.cancel_shown = 1;
        mmsd_sound_record s{MMSD_SOUND, sound};
        return mmsdc(cx, &c, &s);
    }
    void press(mmsd_dialog *d, int button)
    {
        mmsd_view v = describe(d);
        ui_event e{};
        e.word[0] = UIEV_BUTTON_DOWN;
        e.word[1] = reinterpret_cast<uintptr_t>(v.panel);
        e.word[2] = uintptr_t(v.icons[button].x + 5);
        e.word[3] = uintptr_t(v.icons[button].y + 5);
        uiedvw(cx, v.panel, &e);
    }
    void scroll(mmsd_dialog *d, int value)
    {
        mmsd_view v = describe(d);
        ui_event e{};
        e.word[0] = UIEV_SCROLL;
        e.word[1] = reinterpret_cast<uintptr_t>(v.bar);
        e.word[5] = uint16_t(value);
        e.word[7] = UISB_RELEASED;
        uiedvw(cx, v.bar, &e);
    }
    void push(ui_view *button)
    {
        ui_event e{};
        e.word[0] = UIEV_BUTTON_PRESSED;
        e.word[1] = reinterpret_cast<uintptr_t>(button);
        uiedvw(cx, button, &e);
    }
    mmsd_view describe(mmsd_dialog *d)
    {
        mmsd_view v{};
        EXPECT_EQ(mmsd_describe(d, &v), 0);
        return v;
    }
    int32_t object_position(mmos_sound *s)
    {
        mmos_sound_attributes a{};
        a.mask = MMOS_ATTR_POSITION;
        EXPECT_EQ(mmosog(cx, s, &a), 0);
        return a.position;
    }
    int32_t enabled(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = 0x1000;
        EXPECT_EQ(uivwg(cx, view, &a), 0);
        return a.enabled;
    }
    std::list<std::string> files;
};

enum { PLAY, STOP, REWIND, FORWARD, RECORD };

TEST_F(SoundDialog, ScrollValueIsThePositionInPercentRoundedUp)
{
    // The bar moves the position in steps of a hundredth of the length (integer), and the
    // value shown is that position in percent, rounded up.
    const struct {
        int32_t length, value, position, scroll;
        const char *seconds;
    } table[] = {
        {1000, 5, 50, 5, "0.00"},      // 50 of 1000
        {5100, 1, 51, 1, "0.00"},      // 51 of 5100
        {1020, 5, 50, 5, "0.00"},      // 4.9 percent shows 5
        {1050, 5, 50, 5, "0.00"},      // 4.76 percent shows 5
        {22050, 50, 11000, 50, "1.00"},
        {1000, 100, 1000, 100, "0.09"},
    };
    for (const auto &t : table) {
        const std::string f = sox("-r 11025 -c 1 -b 8|synth " + std::to_string(t.length) + "s sine 300",
                                  "k" + std::to_string(t.length) + ".wav");
        mmos_sound *s = open(f);
        ASSERT_NE(s, nullptr);
        mmsd_dialog *d = dialog(s);
        ASSERT_NE(d, nullptr);
        mmsd_view v = describe(d);
        EXPECT_EQ(v.length, t.length);
        EXPECT_EQ(v.rate, 11025);
        EXPECT_EQ(v.scroll, 0);
        scroll(d, t.value);
        v = describe(d);
        EXPECT_EQ(v.position, t.position) << t.length;
        EXPECT_EQ(v.scroll, t.scroll) << t.length;
        EXPECT_EQ(object_position(s), t.position);
        EXPECT_STREQ(v.position_text, t.seconds);
        mmsdd(cx, d);
        mmosod(cx, s);
    }
}

TEST_F(SoundDialog, StoppedWhereTheDeviceStoodTheBarShowsThePercentRoundedUp)
{
    // Played on a device whose clock stops at a given frame, then stopped: the position is
    // the device's, which no step of the bar reaches, and its percent is rounded up.
    const std::string f = sox("-r 11025 -c 1 -b 8|synth 1000s sine 300", "k1000.wav");
    const struct {
        uint32_t stops_at;
        int32_t position, scroll;
        const char *seconds;
    } table[] = {
        {50, 50, 5, "0.00"},
        {51, 51, 6, "0.00"},
        {110, 110, 11, "0.01"},
        {999, 1000, 100, "0.09"}, // 99.9 percent shows 100, and 100 is the end
    };
    for (const auto &t : table) {
        wv_sim_config c{};
        c.output_count = 1;
        c.outputs[0].formats = 0xFFF;
        c.input_count = 1;
        c.inputs[0].formats = 0xFFF;
        c.speed = 0;
        c.output_stops_at = t.stops_at; // 8-bit mono: a byte a frame
        wvsimset(&c);
        mmos_sound *s = open(f);
        ASSERT_NE(s, nullptr);
        mmsd_dialog *d = dialog(s);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(mmsdsh(cx, d), 0);
        press(d, PLAY);
        ASSERT_EQ(describe(d).state, 1) << "playing";
        // The player's clock reads the device as it feeds it: wait until it stands still.
        pump([&] { return object_position(s) == int32_t(t.stops_at); });
        ASSERT_EQ(describe(d).state, 1) << "still playing, held by the device";
        press(d, STOP);
        const mmsd_view v = describe(d);
        EXPECT_EQ(v.state, 0);
        EXPECT_EQ(v.length, 1000);
        EXPECT_EQ(v.position, t.position);
        EXPECT_EQ(object_position(s), int32_t(t.stops_at)) << "the object keeps the device's frame";
        EXPECT_EQ(v.scroll, t.scroll) << "frame " << t.stops_at << " of 1000";
        EXPECT_STREQ(v.position_text, t.seconds);
        mmsdd(cx, d);
        mmosod(cx, s);
    }
}

TEST_F(SoundDialog, ButtonsFollowTheStateAndTheLength)
{
    const std::string f = sox("-r 11025 -c 1 -b 8|synth 1000s sine 300", "b.wav");
    mmos_sound *s = open(f);
    ASSERT_NE(s, nullptr);
    mmsd_dialog *d = dialog(s);
    ASSERT_NE(d, nullptr);
    mmsd_view v = describe(d);
    // Idle with a sound: all up but stop (record is allowed while an input device exists).
    const uint8_t idle[5] = {0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(v.buttons, idle, 5), 0);
    EXPECT_EQ(enabled(v.bar), 1);
    // Each icon is 32 x 32, 40 pixels above its label, centred on it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v.icons[i].width, 32);
        EXPECT_EQ(v.icons[i].y, 10);
    }
    press(d, FORWARD);
    v = describe(d);
    EXPECT_EQ(v.position, 1000);
    EXPECT_EQ(v.scroll, 100);
    EXPECT_STREQ(v.position_text, "0.09");
    press(d, REWIND);
    EXPECT_EQ(describe(d).position, 0);
    mmsdd(cx, d);

    // A sound of length 0: play disabled, the bar disabled at 100; rate 0 shows "0.00".
    mmos_sound *empty = open(path("empty.wav"), true);
    ASSERT_NE(empty, nullptr);
    d = dialog(empty);
    ASSERT_NE(d, nullptr);
    v = describe(d);
    EXPECT_EQ(v.length, 0);
    EXPECT_EQ(v.buttons[PLAY], 1);
    EXPECT_EQ(v.scroll, 100);
    EXPECT_EQ(enabled(v.bar), 0);
    EXPECT_STREQ(v.length_text, "0.00");
    mmsdd(cx, d);
    mmosod(cx, empty);
    mmosod(cx, s);
}

TEST_F(SoundDialog, PlayDeliversTheFileToTheDeviceAndClosesWithDone)
{
    const std::string f = sox("-r 22050 -c 2 -b 16|synth 0.3 sine 440", "p.wav");
    mmos_sound *s = open(f);
    ASSERT_NE(s, nullptr);
    mmsd_dialog *d = dialog(s);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(mmsdsh(cx, d), 0);
    press(d, PLAY);
    mmsd_view v = describe(d);
    ASSERT_EQ(v.state, 1) << "playing";
    EXPECT_EQ(v.buttons[PLAY], 2);
    EXPECT_EQ(v.buttons[STOP], 0);
    EXPECT_EQ(v.buttons[REWIND], 1);
    pump([&] { return describe(d).state == 0; });
    v = describe(d);
    EXPECT_EQ(v.state, 0);
    EXPECT_EQ(v.position, v.length);
    EXPECT_EQ(v.scroll, 100);
    const std::string played = log_dir + "/play-1.wav";
    EXPECT_EQ(run_command("sox " + played + " -t raw - | md5sum"), run_command("sox " + f + " -t raw - | md5sum"));
    // Playing from the end starts at the beginning again.
    press(d, PLAY);
    EXPECT_EQ(describe(d).state, 1);
    pump([&] { return describe(d).state == 0; });
    EXPECT_TRUE(std::filesystem::exists(log_dir + "/play-2.wav"));
    // After playing only, closing reports done without a question.
    ui_event close{};
    close.word[0] = UIEV_WIN_CLOSED;
    uiedwn(cx, describe(d).window, &close);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().code, uint32_t(MMMW_EV_DONE));
    push(describe(d).cancel);
    EXPECT_EQ(heard.back().code, uint32_t(MMMW_EV_CANCELLED));
    mmsdd(cx, d);
    mmosod(cx, s);
}

TEST_F(SoundDialog, TheCallbackCanRefuseARecording)
{
    mmos_sound *s = open(path("r.wav"), true);
    ASSERT_NE(s, nullptr);
    mmsd_dialog *d = dialog(s, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(describe(d).buttons[RECORD], 0);
    recording_answer = 0;
    press(d, RECORD);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().code, uint32_t(MMMW_EV_RECORDING));
    EXPECT_EQ(heard.back().value, 1);
    EXPECT_EQ(describe(d).state, 0) << "refused";
    EXPECT_EQ(describe(d).buttons[RECORD], 0);
    recording_answer = 1;
    press(d, RECORD);
    EXPECT_EQ(describe(d).state, 2) << "recording";
    EXPECT_EQ(describe(d).buttons[PLAY], 1);
    press(d, STOP);
    EXPECT_EQ(describe(d).state, 0);
    mmsdd(cx, d);
    mmosod(cx, s);
}

TEST_F(SoundDialog, SettingsAreRefusedWhileADeviceIsBusy)
{
    const std::string f = sox("-r 11025 -c 1 -b 8|synth 2 sine 300", "busy.wav");
    mmos_sound *s = open(f);
    ASSERT_NE(s, nullptr);
    mmsd_dialog *d = dialog(s);
    ASSERT_NE(d, nullptr);
    mmsd_view v = describe(d);
    // Idle: the settings window opens and, with nobody to answer it here, closes unchanged.
    mmos_settings before{};
    before.mask = MMOS_SET_VOLUME | MMOS_SET_OUTPUT;
    ASSERT_EQ(mmosg(cx, &before), 0);
    push(v.control);
    EXPECT_TRUE(heard.empty());
    mmos_settings after{};
    after.mask = MMOS_SET_VOLUME | MMOS_SET_OUTPUT;
    ASSERT_EQ(mmosg(cx, &after), 0);
    EXPECT_EQ(after.volume, before.volume);
    // Playing on a device in real time: Settings is refused with code 1.
    wv_sim_config c{};
    c.output_count = 1;
    c.outputs[0].formats = 0xFFF;
    c.input_count = 1;
    c.inputs[0].formats = 0xFFF;
    c.speed = 1;
    c.log_folder = log_dir.c_str();
    wvsimset(&c);
    ASSERT_EQ(mmllpl(cx, s, 0, 0, -1), 0);
    push(v.control);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().code, uint32_t(MMMW_EV_FAILED));
    EXPECT_EQ(heard.back().value, 1);
    mmllst(cx, s);
    mmsdd(cx, d);
    mmosod(cx, s);
}

TEST_F(SoundDialog, CommonAttributesByTag)
{
    const std::string f = sox("-r 11025 -c 1 -b 8|synth 100s sine 300", "c.wav");
    mmos_sound *s = open(f);
    mmsd_dialog *d = dialog(s);
    ASSERT_NE(d, nullptr);
    mmsd_creation c{};
    c.common.mask = MMMW_TITLE | MMSD_CANCEL_SHOWN;
    c.common.title = ut_tkstring{const_cast<char *>("A sound"), -1, 0};
    c.cancel_shown = 0;
    EXPECT_EQ(mmmws(cx, d, &c.common), 0);
    mmsd_creation got{};
    got.common.mask = MMMW_TITLE | MMSD_CANCEL_SHOWN | MMMW_CALLBACK;
    ASSERT_EQ(mmmwg(cx, d, &got.common), 0);
    EXPECT_STREQ(got.common.title.text, "A sound");
    EXPECT_EQ(got.cancel_shown, 0);
    EXPECT_EQ(reinterpret_cast<void *>(got.common.callback), reinterpret_cast<void *>(&SoundDialog::noted));
    mmmwf(cx, &got.common);
    mmsd_sound_record r{MMSD_SOUND, nullptr};
    EXPECT_EQ(mmsdg(cx, d, &r), 0);
    EXPECT_EQ(r.sound, s);
    mmsdd(cx, d);
    mmosod(cx, s);
}

} // namespace
