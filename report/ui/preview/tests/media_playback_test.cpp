// The media of a report's buttons on the headless window system with the simulated wave
// devices: a sound opens the sound dialog, whose Play gives the device what sox reads from
// the file; a second medium while one plays is 3200 and leaves the first; a file not on the
// search path is 3085 naming it; an image opens centred, at most three quarters of the screen;
// media widgets that cannot start refuse all three kinds and are not started again.
#include "preview_fixture.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "format.h"
#include "graphics_classes.h"
#include "kolvane_drawing.h"
#include "media_playback.h"
#include "mm_image.h"
#include "mm_image_viewer.h"
#include "mm_sound.h"
#include "mm_widgets.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ui_image.h"
#include "wave.h"
#include "win.h"

namespace {

std::string g_heard;
void hear(run_context *, const char *text)
{
    g_heard += text;
    g_heard += "\n";
}

class ButtonMedia : public RunWindows {
protected:
    void SetUp() override
    {
        RunWindows::SetUp();
        if (HasFatalFailure())
            return;
        dir = folder.str();
        std::filesystem::create_directory(dir + "/log");
        setenv("QUENDAL_PATH", dir.c_str(), 1);
        setenv("mm20", MMMW_SHARE, 1);
        ASSERT_EQ(msg_init(rc), 1);
        ASSERT_EQ(path_init_search_paths(rc), 0u);
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(tk, &layer), 0);
        ASSERT_EQ(mmoist(tk, nullptr), 0);
        wv_sim_config c{};
        c.output_count = 1;
        c.outputs[0].formats = 0xFFF;
        c.input_count = 1;
        c.inputs[0].formats = 0xFFF;
        c.log_folder = log.c_str();
        wvsimset(&c);
        rc->message_hook = hear;
        rc->hook_active = 1;
        g_heard.clear();
    }
    void TearDown() override
    {
        if (rc) {
            media_stop(rc);
            media_stop_libraries(rc);
            path_free_search_paths(rc);
        }
        wvsimset(nullptr);
        if (tk) {
            mmoisd(tk);
            uiimlsh(tk);
        }
        RunWindows::TearDown();
    }
    media_object object(uint16_t kind, const std::string &name)
    {
        media_object o{};
        o.kind = kind;
        o.source = MEDIA_FROM_FILE;
        std::snprintf(o.file_name, sizeof o.file_name, "%s", name.c_str());
        return o;
    }
    void make(const std::string &command)
    {
        int status = 0;
        const std::string said = run_command("cd " + dir + " && " + command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
    }
    // Runs the toolkit's timers on the manual clock until done answers true.
    template <class Done> void pump(Done done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            win_advance_clock(100);
            settle();
        }
    }
    void press_play(mmsd_dialog *d)
    {
        mmsd_view v{};
        ASSERT_EQ(mmsd_describe(d, &v), 0);
        ui_event e{};
        e.word[0] = UIEV_BUTTON_DOWN;
        e.word[1] = reinterpret_cast<uintptr_t>(v.panel);
        e.word[2] = uintptr_t(v.icons[0].x + 8);
        e.word[3] = uintptr_t(v.icons[0].y + 8);
        uiedvw(tk, v.panel, &e);
    }
    int16_t screen(bool width)
    {
        ui_surface_info s{};
        s.mask = UISFI_SIZE;
        EXPECT_EQ(uisfg(tk, nullptr, &s), 0);
        return int16_t(width ? s.width : s.height);
    }

    TemporaryFolder folder{"quendal-button-media"};
    std::string dir;
    std::string log = folder.str() + "/log";
};

TEST_F(ButtonMedia, ASoundButtonOpensTheDialogWhosePlayReachesTheDevice)
{
    make("sox -r 22050 -n -c 2 -b 16 s.wav synth 0.4 sine 440");
    make("ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -pix_fmt pal8 -c:v rawvideo v.avi");
    const media_object sound = object(MEDIA_SOUND, "s.wav");
    EXPECT_FALSE(media_play_object(rc, &sound, 0));
    EXPECT_EQ(g_heard, "");
    ASSERT_EQ(rc->media_playing_kind, MEDIA_PLAYING_SOUND);
    EXPECT_EQ(rc->media_started, MEDIA_SOUND_STARTED | MEDIA_VIDEO_STARTED | MEDIA_WIDGETS_STARTED);
    auto *dialog = static_cast<mmsd_dialog *>(rc->media_playing);
    mmmw_attributes title{};
    title.mask = MMMW_TITLE;
    ASSERT_EQ(mmmwg(tk, dialog, &title), 0);
    EXPECT_STREQ(title.title.text, "Sound");
    mmmwf(tk, &title);

    press_play(dialog);
    mmsd_view v{};
    ASSERT_EQ(mmsd_describe(dialog, &v), 0);
    EXPECT_EQ(v.state, 1);
    // A video asked for while the sound plays is refused and the sound goes on.
    const media_object video = object(MEDIA_VIDEO, "v.avi");
    EXPECT_FALSE(media_play_object(rc, &video, 0));
    EXPECT_NE(g_heard.find("KVX-3200"), std::string::npos) << g_heard;
    EXPECT_EQ(rc->media_playing_kind, MEDIA_PLAYING_SOUND);
    EXPECT_EQ(rc->media_playing, dialog);
    pump([&] { return mmsd_describe(dialog, &v) == 0 && v.state == 0; });
    ASSERT_EQ(v.state, 0);
    EXPECT_EQ(run_command("sox " + log + "/play-1.wav -t raw - | md5sum"),
              run_command("sox " + dir + "/s.wav -t raw - | md5sum"));

    // OK ends the dialog and the playing state; the video plays then.
    ui_event ok{};
    ok.word[0] = UIEV_BUTTON_PRESSED;
    ok.word[1] = reinterpret_cast<uintptr_t>(v.ok);
    uiedvw(tk, v.ok, &ok);
    EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
    g_heard.clear();
    EXPECT_FALSE(media_play_object(rc, &video, 1));
    EXPECT_EQ(g_heard, "");
    EXPECT_EQ(rc->media_playing_kind, MEDIA_PLAYING_VIDEO);
    // A sound pressed during the video is refused the same way and the video stays.
    void *player = rc->media_playing;
    EXPECT_FALSE(media_play_object(rc, &sound, 0));
    EXPECT_NE(g_heard.find("KVX-3200"), std::string::npos) << g_heard;
    EXPECT_EQ(rc->media_playing_kind, MEDIA_PLAYING_VIDEO);
    EXPECT_EQ(rc->media_playing, player);
    media_stop(rc);
    EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
}

TEST_F(ButtonMedia, AFileNotOnTheSearchPathIsNamed)
{
    for (uint16_t kind : {MEDIA_IMAGE, MEDIA_SOUND, MEDIA_VIDEO}) {
        g_heard.clear();
        const media_object o = object(kind, "nowhere" + std::to_string(kind) + ".dat");
        EXPECT_FALSE(media_play_object(rc, &o, 0));
        EXPECT_NE(g_heard.find("KVX-3085"), std::string::npos) << g_heard;
        EXPECT_NE(g_heard.find("nowhere" + std::to_string(kind) + ".dat"), std::string::npos) << g_heard;
        EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
    }
    // A column source whose column has no run-time column opens nothing, silently.
    media_object column{};
    column.kind = MEDIA_IMAGE;
    column.source = MEDIA_FROM_COLUMN;
    g_heard.clear();
    EXPECT_FALSE(media_play_object(rc, &column, 0));
    EXPECT_EQ(g_heard, "");
    EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
}

TEST_F(ButtonMedia, AnImageOpensCentredAtMostThreeQuartersOfTheScreen)
{
    const int16_t sw = screen(true), sh = screen(false);
    ASSERT_GT(sw, 0);
    const struct {
        int32_t width, height;
    } table[] = {{120, 80}, {sw * 2, sh * 2}, {sw / 2, sh * 3}};
    for (const auto &t : table) {
        const std::string name = "i" + std::to_string(t.width) + "x" + std::to_string(t.height) + ".bmp";
        make("convert -size " + std::to_string(t.width) + "x" + std::to_string(t.height) + " gradient:red-blue BMP3:" + name);
        const media_object image = object(MEDIA_IMAGE, name);
        EXPECT_FALSE(media_play_object(rc, &image, 0));
        EXPECT_EQ(g_heard, "");
        ASSERT_EQ(rc->media_playing_kind, MEDIA_PLAYING_IMAGE) << name;
        auto *w = static_cast<media_image_window *>(rc->media_playing);
        ui_window_attrs a{};
        a.mask = 0x10 | 0x20;
        ASSERT_EQ(uiwng(tk, w->window, &a), 0);
        // The viewer's natural size holds the picture and its two scroll bars.
        const int32_t want_w = std::min<int32_t>(sw * 3 / 4, t.width + win_system_metric(WIN_METRIC_VSCROLL_WIDTH));
        const int32_t want_h = std::min<int32_t>(sh * 3 / 4, t.height + win_system_metric(WIN_METRIC_HSCROLL_HEIGHT));
        EXPECT_EQ(a.width, want_w) << name;
        EXPECT_EQ(a.height, want_h) << name;
        EXPECT_EQ(a.x, (sw - want_w) / 2) << name;
        EXPECT_EQ(a.y, (sh - want_h) / 2) << name;
        EXPECT_GE((mmiv_pixel(tk, w->viewer, 0, 0) >> 16) & 0xFF, 0xF0) << name << " starts red";
        // The close request closes it and ends the playing state.
        ui_event close{};
        close.word[0] = UIEV_WIN_CLOSED;
        uiedwn(tk, w->window, &close);
        EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
        settle();
    }
}

TEST_F(ButtonMedia, WidgetsThatCannotStartRefuseEveryKindOnce)
{
    setenv("mm20", "/nonexistent", 1);
    const char *saved_mm = std::getenv("mm");
    unsetenv("mm");
    make("sox -r 8000 -n -c 1 -b 8 s.wav synth 0.1 sine 440");
    make("convert -size 10x10 xc:red BMP3:i.bmp");
    const struct {
        uint16_t kind;
        const char *file, *message;
    } table[] = {{MEDIA_IMAGE, "i.bmp", "KVX-3087"}, {MEDIA_SOUND, "s.wav", "KVX-3088"}, {MEDIA_VIDEO, "v.avi", "KVX-3089"}};
    for (const auto &t : table) {
        g_heard.clear();
        const media_object o = object(t.kind, t.file);
        EXPECT_FALSE(media_play_object(rc, &o, 0));
        EXPECT_NE(g_heard.find(t.message), std::string::npos) << g_heard;
        EXPECT_EQ(rc->media_started & MEDIA_WIDGETS_FAILED, MEDIA_WIDGETS_FAILED);
    }
    // Started once: the sound and video libraries stay up from the first press, and a resource
    // file that has come since is not looked for again.
    EXPECT_EQ(rc->media_started, MEDIA_WIDGETS_FAILED | MEDIA_SOUND_STARTED | MEDIA_VIDEO_STARTED);
    setenv("mm20", MMMW_SHARE, 1);
    g_heard.clear();
    const media_object image = object(MEDIA_IMAGE, "i.bmp");
    EXPECT_FALSE(media_play_object(rc, &image, 0));
    EXPECT_NE(g_heard.find("KVX-3087"), std::string::npos) << g_heard;
    EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
    if (saved_mm)
        setenv("mm", saved_mm, 1);
}

} // namespace

namespace {

// A button's record as its page keeps it: one value of the column's type.
fmt_attached_record record_of(uint8_t type, const std::string &bytes)
{
    fmt_attached_record r{FMT_ATTACHED_BUTTON, {}, nullptr, {}};
    const uint32_t n = uint32_t(bytes.size());
    r.values.push_back(char(type));
    r.values.push_back(0);
    for (int k = 0; k < 4; ++k)
        r.values.push_back(char((n >> (8 * k)) & 0xFF));
    r.values += bytes;
    return r;
}

std::string slurp(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A sound held in the button's record (a LONG RAW value) plays from that value: the device
// gets the frames sox reads from the file the value was made of. A column naming a file finds
// it along the path like a file source, and names it when it is not there; a button on no
// record of its column opens nothing.
TEST_F(ButtonMedia, AColumnSourcePlaysTheValueOfTheButtonsRecord)
{
    make("sox -r 11025 -n -c 1 -b 16 r.wav synth 0.3 sine 660");
    const fmt_attached_record held = record_of(24, slurp(dir + "/r.wav"));
    uint8_t block[528] = {};
    const uint16_t kind = MEDIA_SOUND, source = MEDIA_FROM_COLUMN;
    std::memcpy(block, &kind, 2);
    std::memcpy(block + 2, &source, 2);
    block[8] = 24;
    media_object sound{};
    media_object_from_action(block, sizeof block, &held, &sound);
    EXPECT_EQ(sound.names_file, 0);
    EXPECT_FALSE(media_play_object(rc, &sound, 0));
    EXPECT_EQ(g_heard, "");
    ASSERT_EQ(rc->media_playing_kind, MEDIA_PLAYING_SOUND);
    auto *dialog = static_cast<mmsd_dialog *>(rc->media_playing);
    press_play(dialog);
    mmsd_view v{};
    pump([&] { return mmsd_describe(dialog, &v) == 0 && v.state == 0; });
    EXPECT_EQ(run_command("sox " + log + "/play-1.wav -t raw - | md5sum"),
              run_command("sox " + dir + "/r.wav -t raw - | md5sum"));
    media_stop(rc);
    EXPECT_EQ(rc->media_source, nullptr);

    block[9] = 1;
    const struct {
        std::string value;
        const char *heard;
        int32_t playing;
    } names[] = {{"r.wav   ", "", MEDIA_PLAYING_SOUND}, {"missing.wav", "missing.wav", MEDIA_NONE}};
    for (const auto &n : names) {
        g_heard.clear();
        const fmt_attached_record named = record_of(1, n.value);
        media_object o{};
        media_object_from_action(block, sizeof block, &named, &o);
        EXPECT_EQ(o.names_file, 1);
        EXPECT_FALSE(media_play_object(rc, &o, 0));
        EXPECT_EQ(rc->media_playing_kind, n.playing) << n.value;
        if (*n.heard) {
            EXPECT_NE(g_heard.find(std::string("KVX-3085")), std::string::npos) << g_heard;
        }
        EXPECT_NE(g_heard.find(n.heard), std::string::npos) << g_heard;
        media_stop(rc);
    }

    g_heard.clear();
    media_object none{};
    media_object_from_action(block, sizeof block, nullptr, &none);
    EXPECT_FALSE(media_play_object(rc, &none, 0));
    EXPECT_EQ(g_heard, "");
    EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
}

// A program unit's button with nothing to run (no record, or a layout object without a unit)
// answers -1 and leaves nothing playing.
TEST_F(ButtonMedia, AProgramUnitButtonWithoutItsUnitRunsNothing)
{
    uint8_t block[528] = {};
    const uint16_t kind = MEDIA_PROGRAM_UNIT;
    const uint32_t unit = 943;
    std::memcpy(block, &kind, 2);
    std::memcpy(block + 4, &unit, 4);
    fmt_lobj button{};
    button.kind = LOBJ_BUTTON;
    const fmt_attached_record held{FMT_ATTACHED_BUTTON, {}, &button, {}};
    for (const fmt_attached_record *r : {static_cast<const fmt_attached_record *>(nullptr), &held}) {
        media_object o{};
        media_object_from_action(block, sizeof block, r, &o);
        EXPECT_EQ(o.unit, 943u);
        EXPECT_EQ(media_run_program_unit(rc, &o), -1);
        EXPECT_EQ(rc->media_playing_kind, MEDIA_NONE);
    }
}
