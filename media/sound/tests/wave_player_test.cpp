// Playing and recording on the simulated wave devices under a started toolkit with its clock
// stopped: what reaches the device (its per-open WAV log) is checked against sox.
#include "../../../toolkit/gui/tests/toolkit_fixture.h"

#include "mm_sound.h"
#include "run_command.h"
#include "wave.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

inline std::string run(const std::string &command)
{
    return run_command(command);
}

// Compares with EXPECT_TRUE so that a mismatch does not print the whole audio as text; the sizes
// are reported separately.
void expect_same(const std::string &got, const std::string &want, const std::string &what)
{
    EXPECT_EQ(got.size(), want.size()) << what;
    EXPECT_TRUE(got == want) << what;
}

// Values copied out of a notification, so they outlast the callback. The sound pointer is for
// comparison and owns nothing.
struct Note {
    int32_t kind, status;
    mmos_sound *sound;
};

// Turns asynchronous playing into a sequence a test can follow. A test opens a sound with noted as
// its callback, starts it, and calls until, which moves the stopped clock and handles messages
// until enough notes have arrived. The simulated device has by then written a WAV file into dir,
// which is compared with sox's reading of the source. Notes pile up over the whole test, so until
// takes a total and not an increment.
class Player : public Toolkit {
protected:
    std::string dir;
    std::list<std::string> paths;
    std::vector<Note> notes;

    void SetUp() override
    {
        Toolkit::SetUp();
        char pattern[] = "/tmp/falquist-play-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Comes after dir is set, because the device's log folder is taken from it.
        configure(0xFFF, 0xFFF);
    }
    void TearDown() override
    {
        // The library is shut down before its devices are replaced and while the toolkit's context
        // still exists.
        if (started)
            mmossd(context);
        wvsimset(nullptr);
        std::filesystem::remove_all(dir);
        Toolkit::TearDown();
    }
    // May be called again in mid-test: the running library is stopped first, so the next start
    // sees the new devices. Log numbering begins again at 1, while notes and paths are kept.
    void configure(uint32_t out_formats, uint32_t in_formats, uint32_t fail_after = 0)
    {
        if (started)
            mmossd(context);
        wv_sim_config c{};
        c.output_count = 1;
        c.outputs[0].formats = out_formats;
        c.input_count = 1;
        c.inputs[0].formats = in_formats;
        c.log_folder = dir.c_str();
        c.fail_write_after = fail_after;
        wvsimset(&c);
        ASSERT_EQ(mmosst(context, nullptr), 0);
        started = true;
    }
    static void noted(ut_context *, const mmos_notification *e, void *user)
    {
        // The callback is static, so the fixture travels as the user pointer that open put into
        // the request.
        static_cast<Player *>(user)->notes.push_back({e->kind, e->status, e->sound});
    }
    mmos_sound *open(const std::string &file, bool create = false, const char *code = nullptr)
    {
        // Kept in a list so that the pointer handed to the library stays put when later paths are
        // added.
        paths.push_back(file);
        mmos_sound_attributes r{};
        r.mask = MMOS_ATTR_STREAM | MMOS_ATTR_NOTIFY;
        r.stream.kind = MMRP_FILE;
        r.stream.u.path = mm_toolkit_string{const_cast<char *>(paths.back().c_str()), -1, 0};
        r.notify = noted;
        r.user = this;
        if (create) {
            r.mask |= MMOS_ATTR_ACCESS | MMOS_ATTR_CODE;
            r.access = MMOS_CREATE;
            // A code is required when create is true; it is copied without a null check.
            std::strcpy(r.code, code);
        }
        return mmosoc(context, &r);
    }
    // Ticks the 100 ms timer until the count of notifications reaches n.
    void until(size_t n)
    {
        // Gives up after 2000 ticks, or 200 simulated seconds, so a lost notification fails the
        // test instead of hanging it.
        for (int i = 0; i < 2000 && notes.size() < n; ++i) {
            win_advance_clock(100);
            drain();
        }
        // Fails on too many notes as well as too few. A failed ASSERT leaves just this helper, and
        // the test goes on.
        ASSERT_EQ(notes.size(), n);
    }
    std::string log(int n) const { return dir + "/play-" + std::to_string(n) + ".wav"; }
    std::string raw(const std::string &file) { return run("sox " + file + " -t raw -"); }
    std::string sox(const std::string &args)
    {
        const std::string f = dir + "/s" + std::to_string(paths.size()) + "-" + std::to_string(++made) + ".wav";
        // The text before the bar describes the output file and goes ahead of its name; the text
        // after it is the effect and follows. "-r 11025 -c 1 -b 8|synth 0.7 sine 440" becomes "sox
        // -n -r 11025 -c 1 -b 8 FILE synth 0.7 sine 440". The bar must be there.
        EXPECT_EQ(std::system(("sox -n " + args.substr(0, args.find('|')) + " " + f + " " +
                               args.substr(args.find('|') + 1)).c_str()),
                  0);
        return f;
    }

    bool started = false;
    int made = 0;
};

TEST_F(Player, DeliversTheFramesSoxReads)
{
    for (const char *shape : {"-r 11025 -c 1 -b 8|synth 0.7 sine 440", "-r 22050 -c 2 -b 16|synth 0.5 sine 300"}) {
        const std::string f = sox(shape);
        mmos_sound *s = open(f);
        ASSERT_NE(s, nullptr);
        // The notes of the previous shape are still in the list. Each shape plays once, so this
        // count also gives the number of the log to read.
        const size_t before = notes.size();
        ASSERT_EQ(mmllpl(context, s, 0, 0, -1), 0);
        until(before + 1);
        EXPECT_EQ(notes.back().kind, MMOS_PLAYED);
        EXPECT_EQ(notes.back().status, 0);
        const std::string played = log(int(before + 1));
        expect_same(raw(played), raw(f), shape);
        EXPECT_EQ(run("soxi -r " + played), run("soxi -r " + f));
        mmos_sound_attributes a{};
        mmosog(context, s, &a);
        // After playing, the sound's position stands at its end, which is the sample count soxi
        // reports.
        EXPECT_EQ(run("soxi -s " + f), std::to_string(a.position) + "\n");
        mmosod(context, s);
    }
}

TEST_F(Player, NearestRateAndTableA)
{
    configure(0x0F0 | 0xF00, 0xFFF); // 22050 and 44100 Hz only
    // 32000 Hz is 9950 away from 22050 and 12100 away from 44100, so the lower rate is the nearer
    // one.
    const std::string f = sox("-r 32000 -c 1 -b 16|synth 0.3 sine 440");
    mmos_sound *s = open(f);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(mmllpl(context, s, 0, 0, -1), 0);
    until(1);
    EXPECT_EQ(run("soxi -r " + log(1)), "22050\n");
    // 0.3 s at 32000 Hz is 9600 frames, which become 9600 * 22050 / 32000 = 6615. Adding half the
    // divisor rounds to the nearest frame.
    EXPECT_EQ(run("soxi -s " + log(1)), std::to_string((9600 * 22050 + 16000) / 32000) + "\n");
    mmosod(context, s);

    // Mu-law on an 8-bit-linear device: every byte through the mu-law table.
    configure(0x001, 0xFFF); // 11025 Hz mono 8-bit only
    // A 24-byte big-endian AU header: data at offset 24, 256 bytes long, encoding 1 (mu-law),
    // 0x2B11 = 11025 Hz, one channel.
    Bytes au = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0x2B, 0x11, 0, 0, 0, 1};
    // Each byte value appears once and in order, so the index of a played sample is the mu-law
    // byte it came from.
    for (int i = 0; i < 256; ++i)
        au.push_back(uint8_t(i));
    const std::string m = dir + "/all.au";
    std::ofstream(m, std::ios::binary).write(reinterpret_cast<const char *>(au.data()), au.size());
    mmos_sound *mu = open(m);
    ASSERT_NE(mu, nullptr);
    ASSERT_EQ(mmllpl(context, mu, 0, 0, -1), 0);
    until(2);
    // Log 1 again, since configure restarted the device, although this is the second note.
    std::string played = raw(log(1));
    ASSERT_EQ(played.size(), 256u);
    // 8-bit WAV samples are unsigned around 128: -126 is stored as 2, silence as 128 and 126 as
    // 254.
    EXPECT_EQ(uint8_t(played[0x00]), uint8_t(-126 + 128));
    EXPECT_EQ(uint8_t(played[0xFF]), 128);
    EXPECT_EQ(uint8_t(played[0x80]), uint8_t(126 + 128));
    mmosod(context, mu);
}

TEST_F(Player, QueueAndStop)
{
    const std::string a = sox("-r 11025 -c 1 -b 8|synth 0.5 sine 440");
    const std::string b = sox("-r 22050 -c 1 -b 8|synth 0.2 sine 200");
    // Two separate sounds on the same file, so the notes can tell them apart.
    mmos_sound *first = open(a), *second = open(b), *third = open(b);
    ASSERT_EQ(mmllpl(context, first, 0, 0, -1), 0);
    // With a third argument of 0 a busy device refuses the sound with 103; with 1 the sound waits
    // its turn.
    EXPECT_EQ(mmllpl(context, second, 0, 0, -1), 103);
    mmos_sound *busy = nullptr;
    EXPECT_EQ(mmllbu(context, 255, 1, &busy), 1);
    EXPECT_EQ(busy, first);
    ASSERT_EQ(mmllpl(context, second, 1, 0, -1), 0);
    ASSERT_EQ(mmllpl(context, third, 1, 0, -1), 0);
    EXPECT_EQ(mmllst(context, third), 0);
    // The first stop took it off the queue, so there is nothing left to stop.
    EXPECT_EQ(mmllst(context, third), 101);
    until(2);
    EXPECT_EQ(notes[0].sound, first);
    EXPECT_EQ(notes[1].sound, second);
    expect_same(raw(log(1)), raw(a), "first");
    expect_same(raw(log(2)), raw(b), "second");
    // Two more simulated seconds, far longer than the 0.2 s sound, so a third playback would have
    // left its note by now.
    for (int i = 0; i < 20; ++i) {
        win_advance_clock(100);
        drain();
    }
    EXPECT_EQ(notes.size(), 2u); // the third was taken off the queue
    EXPECT_EQ(mmllbu(context, 255, 1, &busy), 0);
    EXPECT_EQ(busy, nullptr);
    for (mmos_sound *s : {first, second, third})
        mmosod(context, s);
}

TEST_F(Player, FailedDeviceWriteEndsWithAnError)
{
    configure(0xFFF, 0xFFF, 1);
    const std::string f = sox("-r 11025 -c 1 -b 8|synth 1 sine 440");
    mmos_sound *s = open(f);
    // Starting still succeeds; the device's failure is reported later, through the notification.
    ASSERT_EQ(mmllpl(context, s, 0, 0, -1), 0);
    until(1);
    EXPECT_EQ(notes[0].kind, MMOS_ENDED_WITH_ERROR);
    EXPECT_EQ(notes[0].status, 111);
    mmosod(context, s);
}

TEST_F(Player, RecordingStopsAtTheMaximumSize)
{
    mmos_sound *s = open(dir + "/rec.wav", true, "WAVE");
    ASSERT_NE(s, nullptr);
    mmos_extra_attributes e{};
    e.mask = MMOS_EXTRA_MAXIMUM;
    e.maximum = 10000;
    ASSERT_EQ(mmosots(context, s, &e), 0);
    // Recording cannot be queued: the argument that queues a playback is refused here with 14.
    EXPECT_EQ(mmllre(context, s, 1, 0, -1), 14);
    // Asks for 50000, five times the maximum, so the limit is what ends the recording. That counts
    // as a normal end, with status 0.
    ASSERT_EQ(mmllre(context, s, 0, 0, 50000), 0);
    mmos_sound *busy = nullptr;
    EXPECT_EQ(mmllbu(context, 255, 0, &busy), 1);
    EXPECT_EQ(busy, s);
    until(1);
    EXPECT_EQ(notes[0].kind, MMOS_RECORDED);
    EXPECT_EQ(notes[0].status, 0);
    // Closed before sox reads the file.
    mmosod(context, s);
    // The library's defaults: 11025 Hz 8-bit mono; the device's ramp comes back as recorded.
    EXPECT_EQ(run("soxi -s " + dir + "/rec.wav"), "10000\n");
    EXPECT_EQ(run("soxi -r " + dir + "/rec.wav"), "11025\n");
    std::string got = raw(dir + "/rec.wav");
    ASSERT_EQ(got.size(), 10000u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(uint8_t(got[i]), uint8_t(i)) << i;
}

} // namespace
