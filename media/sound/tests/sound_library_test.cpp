// The sound library's base: rate codes, settings against the simulated devices, the format
// registry and the sound object's transfer states.
#include "sound_test_support.h"

#include "mm_codec.h"

#include <cstring>

// Checks the library's calls one at a time against exact return codes, without listening to what a
// device plays. The fixture tests get a started library and a scratch folder from SoundTest, while
// the SoundStart tests make their own context because the start and shutdown calls are what they
// examine. Sounds are made by a create, filled through a start, put and finish sequence, and read
// back the same way with a get. Many checks make a refused call first and then show that the state
// it could have touched is unchanged.
TEST(RateCodes, HertzAndCodes)
{
    // Near misses are matched to a standard rate, so 5500 and 5563 both give 2 and 11000 gives 16,
    // the code of 11025 Hz. 9000 is too far from either neighbour and gives 0, as does 96000.
    const struct {
        uint32_t hertz, code;
    } cases[] = {{11000, 16}, {5500, 2}, {9000, 0}, {5563, 2}, {7418, 4}, {44100, 256}, {96000, 0}, {8000, 8}};
    for (const auto &c : cases)
        EXPECT_EQ(mmsurv2m(c.hertz), c.code) << c.hertz;
    EXPECT_EQ(mmsurm2v(2), 5563u);
    EXPECT_EQ(mmsurm2v(4), 7418u);
    // Codes are single bits, so 3 combines two of them and has no rate of its own; the answer is
    // 0, as for a bit beyond the table.
    EXPECT_EQ(mmsurm2v(3), 0u);
    EXPECT_EQ(mmsurm2v(1024), 0u);
}

TEST_F(SoundTest, VersionAndRegistry)
{
    uint16_t v[6] = {};
    mmosqv(ctx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ((std::vector<uint16_t>(v, v + 6)), (std::vector<uint16_t>{2, 0, 8, 1, 0, 0}));
    // Each result pointer may be null; this call just has to return.
    mmosqv(ctx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // The 99 is an arbitrary mask that must come back in each entry, and the order of the entries
    // is part of what is checked. The list belongs to the caller until mmosftd takes it back.
    mmos_format_list *list = mmosftc(ctx, 99);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 4);
    const char *codes[4] = {"AUFF", "AIFC", "AIFF", "WAVE"};
    const char *extensions[4] = {"au", "afc", "aff", "wav"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(list->entries[i].code, codes[i]);
        EXPECT_STREQ(list->entries[i].second_code, codes[i]);
        EXPECT_STREQ(list->entries[i].extension, extensions[i]);
        EXPECT_EQ(list->entries[i].mask, 99u);
        EXPECT_EQ(list->entries[i].copyable, 1u);
    }
    EXPECT_EQ(list->entries[1].compression_count, 7);
    mmosftd(ctx, list);

    mmos_format_descriptor d{};
    // A lookup fills the descriptor but must leave the caller's mask as it was, whatever bits it
    // holds.
    d.mask = 0x12345;
    ASSERT_EQ(mmosffg(ctx, "WAVE", &d), 0);
    EXPECT_EQ(d.mask, 0x12345u);
    EXPECT_STREQ(d.description, "WAV  - PCM WAVE Format");
    EXPECT_EQ(mmosffg(ctx, "XXXX", &d), 14);

    // A second registration of a code changes nothing.
    d.mask = MMOS_FD_CODE | MMOS_FD_DESCRIPTION | MMOS_FD_HANDLER;
    // The code and handler are still those the WAVE lookup filled in, so this is a duplicate with
    // a different description. The call returns 1, and the last lookup of the test proves that the
    // first description stayed.
    std::strcpy(d.description, "other");
    EXPECT_EQ(mmosfrg(ctx, &d), 1);
    // With the description and handler bits gone from the mask, a new code is refused with 102,
    // although the fields themselves are still filled.
    d.mask = MMOS_FD_CODE;
    std::strcpy(d.code, "NEW1");
    EXPECT_EQ(mmosfrg(ctx, &d), 102);
    mmos_format_descriptor again{};
    ASSERT_EQ(mmosffg(ctx, "WAVE", &again), 0);
    EXPECT_STREQ(again.description, "WAV  - PCM WAVE Format");
}

TEST_F(SoundTest, SettingsAgainstTheDevices)
{
    mmos_settings s{};
    s.mask = MMOS_SET_OUTPUT;
    // The simulated machine has one output, numbered 0, so 1 is out of range.
    s.output_device = 1;
    EXPECT_EQ(mmoss(ctx, &s), 14);
    s.mask = MMOS_SET_RATE;
    // A rate setting must be a single bit; two at once are a bad argument (103), while one valid
    // bit the device lacks gives 14.
    s.rate = MMOS_RATE_22050 | MMOS_RATE_44100;
    EXPECT_EQ(mmoss(ctx, &s), 103);
    s.rate = MMOS_RATE_8000; // the simulated device has 11025, 22050 and 44100 Hz
    EXPECT_EQ(mmoss(ctx, &s), 14);
    s.rate = MMOS_RATE_22050;
    EXPECT_EQ(mmoss(ctx, &s), 0);

    s.mask = MMOS_SET_VOLUME;
    s.volume = 0x40;
    EXPECT_EQ(mmoss(ctx, &s), 0);
    uint32_t volume = 0;
    ASSERT_EQ(wvoutgetvol(0, &volume), 0);
    // The 8-bit volume becomes the high byte of each 16-bit channel half: 0x40 turns into 0x4000
    // for left and for right.
    EXPECT_EQ(volume, 0x40004000u);

    mmos_settings g{};
    g.mask = MMOS_SET_VOLUME | MMOS_SET_RATE | MMOS_SET_FORMAT | MMOS_SET_ENCODING;
    ASSERT_EQ(mmosg(ctx, &g), 0);
    EXPECT_EQ(g.volume, 0x40);
    // The last accepted rate is reported. Format and encoding were not set here, so they show the
    // defaults.
    EXPECT_EQ(g.rate, MMOS_RATE_22050);
    EXPECT_EQ(g.format, MMOS_MONO8);
    EXPECT_EQ(g.encoding, MMOS_LINEAR);

    mmos_device_lists lists{};
    ASSERT_EQ(mmosig(ctx, &lists), 0);
    ASSERT_EQ(lists.output_count, 1);
    EXPECT_EQ(lists.outputs[0].rates, 16u | 64u | 256u);
    EXPECT_EQ(lists.outputs[0].formats, 0x7800u);
    EXPECT_EQ(lists.outputs[0].rate_count, 3u);
    EXPECT_EQ(lists.outputs[0].rate_list[2], 44100u);
    // Freeing also clears the pointer, so the caller's structure does not keep a stale list.
    mmosif(ctx, &lists);
    EXPECT_EQ(lists.outputs, nullptr);
}

TEST(SoundStart, DefaultRateFollowsTheInputDevice)
{
    struct Case {
        uint32_t inputs;
        uint32_t formats;
        int32_t rate;
    } cases[] = {{0, 0, 16}, {1, 0xFFF, 16}, {1, 0xF00, 256}, {1, 0x0F0, 64}};
    for (const Case &c : cases) {
        wv_sim_config config{};
        config.output_count = 1;
        // The output offers everything in each round, so a change in the default can come from the
        // input alone.
        config.outputs[0].formats = 0xFFF;
        config.input_count = c.inputs;
        config.inputs[0].formats = c.formats;
        wvsimset(&config);
        ut_context *ctx = utcnc();
        ASSERT_EQ(mmosst(ctx, nullptr), 0);
        mmos_settings g{};
        g.mask = MMOS_SET_RATE;
        mmosg(ctx, &g);
        EXPECT_EQ(g.rate, c.rate) << c.formats;
        mmossd(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    // The simulation is global, so it goes back to its default for the tests that follow.
    wvsimset(nullptr);
}

TEST(SoundStart, CountedStartsKeepTheCodecManagerBalanced)
{
    ut_context *ctx = utcnc();
    ASSERT_EQ(mmosst(ctx, nullptr), 0);
    ASSERT_EQ(mmosst(ctx, nullptr), 0);
    // Two starts need two shutdowns; this one merely lowers the count.
    mmossd(ctx);
    // Still running: the registry answers and the codec manager still has its registry.
    mmos_format_descriptor d{};
    EXPECT_EQ(mmosffg(ctx, "AUFF", &d), 0);
    EXPECT_EQ(mmcmclk(ctx, "MSAD", 0x800, MMCM_DECOMPRESS), MMCM_MSAD);
    mmossd(ctx);
    // The lookup that succeeded a moment ago now finds nothing, since the last shutdown emptied
    // the registry.
    EXPECT_EQ(mmosffg(ctx, "AUFF", &d), 14);
    EXPECT_EQ(utcnd(ctx), 0);
}

TEST_F(SoundTest, TransferStates)
{
    mmos_sound *s = create(path("t.wav"), "WAVE", MMOS_RATE_8000, MMOS_MONO8, MMOS_LINEAR);
    ASSERT_NE(s, nullptr);
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Without a started transfer, both get and finish are refused with 103.
    EXPECT_EQ(mmosoft(ctx, s, 1, buffer), 103);
    EXPECT_EQ(mmosofs(ctx, s), 103);
    ASSERT_EQ(write(s, Bytes(buffer, buffer + 8), MMOS_RATE_8000, MMOS_MONO8), 0);

    mmos_format_record f{};
    ASSERT_EQ(mmosost(ctx, s, &f, 0, MMOS_READ), 0);
    EXPECT_EQ(mmosopt(ctx, s, 1, buffer), 103);
    // One transfer at a time: a second start returns 1 and leaves the first running, as the get
    // below shows.
    EXPECT_EQ(mmosost(ctx, s, &f, 0, MMOS_READ), 1);
    ASSERT_EQ(mmosoft(ctx, s, 8, buffer), 0);
    EXPECT_EQ(mmosoft(ctx, s, 1, buffer), 103); // past the last frame
    ASSERT_EQ(mmosofs(ctx, s), 0);
    // The sound has 8 frames, so a start at 9 fails; no transfer is open afterwards and no finish
    // is due.
    EXPECT_EQ(mmosost(ctx, s, &f, 9, MMOS_READ), 103);

    // The shape of a sound that holds data cannot change.
    mmos_sound_attributes a{};
    a.mask = MMOS_ATTR_RATE;
    a.rate = MMOS_RATE_22050;
    EXPECT_EQ(mmosos(ctx, s, &a), 1);
    a.mask = MMOS_ATTR_POSITION;
    // Setting a position past the end succeeds but is cut to the frame count, and the value used
    // is written back: 50 becomes 8.
    a.position = 50;
    EXPECT_EQ(mmosos(ctx, s, &a), 0);
    EXPECT_EQ(a.position, 8);
    mmosog(ctx, s, &a);
    EXPECT_EQ(a.rate, MMOS_RATE_8000);
    EXPECT_EQ(mmosod(ctx, s), 0);

    mmos_sound_attributes r = request(path("t.wav"));
    r.mask |= MMOS_ATTR_POSITION;
    // Opening is stricter than setting: 9 is refused here instead of being cut to 8. The end
    // itself, 8, is a valid position.
    r.position = 9;
    EXPECT_EQ(mmosoc(ctx, &r), nullptr);
    r.position = 8;
    mmos_sound *at_end = mmosoc(ctx, &r);
    EXPECT_NE(at_end, nullptr);
    mmosod(ctx, at_end);
    r.mask |= MMOS_ATTR_ACCESS | MMOS_ATTR_CODE;
    std::strcpy(r.code, "WAVE");
    r.access = MMOS_CREATE;
    // A sound being created cannot start at frame 1, even though the file of that name already
    // holds 8 frames.
    r.position = 1;
    EXPECT_EQ(mmosoc(ctx, &r), nullptr);
}

TEST_F(SoundTest, CompressionCheck)
{
    const uint16_t msad = MMCM_MSAD;
    const uint16_t lzw = MMCM_LZWN;
    // Unlike the status calls, this one answers 1 for a combination the format can hold and 0 for
    // one it cannot.
    EXPECT_EQ(mmosock(ctx, "WAVE", 16, 2, 0x2000, 0), 1);
    EXPECT_EQ(mmosock(ctx, "WAVE", 16, 1, 0x2000, 0), 0);
    EXPECT_EQ(mmosock(ctx, "AUFF", 16, 1, 0x4000, 0), 0);
    EXPECT_EQ(mmosock(ctx, "AUFF", 16, 1, 0x800, 0), 1);
    // A compression code given explicitly must fit the encoding: MSAD goes with 0x800, LZWN does
    // not.
    EXPECT_EQ(mmosock(ctx, "WAVE", 16, 2, 0x800, msad), 1);
    EXPECT_EQ(mmosock(ctx, "WAVE", 16, 2, 0x800, lzw), 0);
    EXPECT_EQ(mmosock(ctx, "WAVE", 0, 2, 0x800, 0), 0);
    EXPECT_EQ(mmosock(ctx, "XXXX", 16, 2, 0x800, 0), 0);
}

TEST_F(SoundTest, CursorOfAHandlesStream)
{
    mmos_sound *s = create(path("c.wav"), "WAVE", MMOS_RATE_8000, MMOS_MONO8, MMOS_LINEAR);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(write(s, Bytes(4, 0), MMOS_RATE_8000, MMOS_MONO8), 0);
    EXPECT_EQ(mmosocs(ctx, s->handle, 3), 0); // no stream open: only the descriptor would change
    mmos_format_record f{};
    ASSERT_EQ(mmosost(ctx, s, &f, 0, MMOS_READ), 0);
    EXPECT_EQ(mmosocs(ctx, s->handle, 3), 103); // a file stream has no cursor
    // Neither cursor call may disturb the stored path of the file stream.
    EXPECT_EQ(std::string(s->attributes.stream.u.path.text), path("c.wav"));
    mmosofs(ctx, s);
    mmosod(ctx, s);
}
