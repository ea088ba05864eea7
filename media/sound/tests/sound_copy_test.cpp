// Copies between sound objects: format, rate and encoding conversions checked against the
// tables and against sox's own decoding.
#include "sound_test_support.h"

#include <cstring>

// Feeds the 256 possible mu-law codes through a copy into a WAV created with no shape of its own,
// and expects one linear byte for each. The position in the result is therefore the code that
// produced it.
TEST_F(SoundTest, MulawIntoLinearWavGoesThroughTableA)
{
    const std::string m = path("all.au");
    // AU header fields are big-endian: data at 24, length 0x0100 = 256, encoding 1 for mu-law,
    // rate 0x1F40 = 8000, one channel.
    Bytes header = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0x1F, 0x40, 0, 0, 0, 1};
    for (int i = 0; i < 256; ++i)
        header.push_back(uint8_t(i));
    std::ofstream(m, std::ios::binary).write(reinterpret_cast<const char *>(header.data()), header.size());
    mmos_sound *source = open(m);
    ASSERT_NE(source, nullptr);
    const std::string w = path("lin.wav");
    mmos_sound *destination = create(w, "WAVE", -1, -1, -1);
    ASSERT_NE(destination, nullptr);
    ASSERT_EQ(mmoscp(ctx, destination, source, 0, -1, 0), 0);
    Bytes got = frames(destination);
    ASSERT_EQ(got.size(), 256u);
    // Mu-law 0xFF is silence, and 0x00 is the most negative code: -32124 in 16 bits, whose high
    // byte is -126.
    EXPECT_EQ(int8_t(got[0xFF]), 0);
    EXPECT_EQ(int8_t(got[0x00]), -126);
    // sox decodes mu-law to 16 bits; ours is its high byte within one step.
    std::string raw = run("sox " + m + " -t raw -e signed -b 16 -L -");
    ASSERT_EQ(raw.size(), 512u);
    for (int i = 0; i < 256; ++i) {
        int16_t wide;
        std::memcpy(&wide, raw.data() + 2 * i, 2);
        EXPECT_NEAR(int8_t(got[i]), wide >> 8, 1) << i;
    }
    EXPECT_EQ(run("soxi -r " + w), "8000\n");
    mmosod(ctx, source);
    mmosod(ctx, destination);
}

// Raises rate, width and channel count in one copy, so an error in any of the three steps shows up
// in the same samples.
TEST_F(SoundTest, NarrowMonoIntoWideStereoDoublesEveryFrame)
{
    // Short pieces too: 1, 2 and 5 frames must convert like long ones.
    for (uint32_t n : {1u, 2u, 5u, 300u}) {
        const std::string a = path("a" + std::to_string(n) + ".wav");
        mmos_sound *source = create(a, "WAVE");
        Bytes data(n);
        // Samples climb from -100 to 99 and start again, which covers both signs without reaching
        // the limits of 8 bits.
        for (uint32_t i = 0; i < n; ++i)
            data[i] = uint8_t(int8_t(int(i % 200) - 100));
        // The expected values come from a copy taken before write gets the buffer, so they hold
        // even if write alters it.
        const Bytes written = data;
        ASSERT_EQ(write(source, data, MMOS_RATE_11025, MMOS_MONO8), 0);
        mmos_sound *destination = create(path("b" + std::to_string(n) + ".wav"), "WAVE", MMOS_RATE_22050,
                                         MMOS_STEREO16, MMOS_LINEAR);
        ASSERT_NE(destination, nullptr);
        ASSERT_EQ(mmoscp(ctx, destination, source, 0, -1, 0), 0);
        Bytes got = frames(destination);
        // Twice the rate gives 2n frames, and 16-bit stereo takes 4 bytes a frame: 5 input bytes
        // become 40.
        ASSERT_EQ(got.size(), 2 * n * 4) << n;
        for (uint32_t i = 0; i < 2 * n; ++i) {
            int16_t left, right;
            std::memcpy(&left, got.data() + 4 * i, 2);
            std::memcpy(&right, got.data() + 4 * i + 2, 2);
            // Output frames 0 and 1 both come from input frame 0. Widening multiplies by 256, so
            // -100 becomes -25600 on both channels.
            EXPECT_EQ(left, int8_t(written[i / 2]) * 256) << n << " " << i;
            EXPECT_EQ(right, left);
        }
        mmosod(ctx, source);
        mmosod(ctx, destination);
    }
}

// Uses a source of ten equal frames to check the limits of a copy first and then what a successful
// one brings along.
TEST_F(SoundTest, CopyCarriesTheTextAndChecksRanges)
{
    mmos_sound *source = create(path("s.wav"), "WAVE");
    ASSERT_EQ(write(source, Bytes(10, 1), MMOS_RATE_8000, MMOS_MONO8), 0);
    ASSERT_EQ(set_text(source, "carried"), 0);
    mmos_sound *destination = create(path("d.au"), "AUFF");
    ASSERT_NE(destination, nullptr);
    // Frame 10 is one past the last of ten, and 11 frames are more than there are; both are
    // refused with 103. The refused calls must leave the destination empty, or the eight-frame
    // result below would not match.
    EXPECT_EQ(mmoscp(ctx, destination, source, 10, -1, 0), 103);
    EXPECT_EQ(mmoscp(ctx, destination, source, 0, 11, 0), 103);
    EXPECT_EQ(mmoscp(ctx, destination, source, 0, -1, 1), 103);
    // Starting at frame 2 with a count of -1 takes the rest, so eight of the ten frames arrive.
    ASSERT_EQ(mmoscp(ctx, destination, source, 2, -1, 0), 0);
    // An unset AU destination takes the source's values and no conversion happens.
    EXPECT_EQ(destination->attributes.rate, MMOS_RATE_8000);
    EXPECT_EQ(destination->attributes.format, MMOS_MONO8);
    EXPECT_EQ(destination->attributes.encoding, MMOS_LINEAR);
    EXPECT_EQ(frames(destination), Bytes(8, 1));
    EXPECT_EQ(text(destination), "carried");
    mmos_sound_attributes a{};
    mmosog(ctx, destination, &a);
    EXPECT_GE(a.maximum, 8);
    mmosod(ctx, source);
    mmosod(ctx, destination);
    EXPECT_EQ(run("soxi -s " + path("d.au")), "8\n");
}

// Reduces rate, channels and width together and encodes to mu-law. Half a second is 22050 frames
// at 44100 Hz and must come out as exactly 4000 at 8000 Hz.
TEST_F(SoundTest, StereoWavIntoEightKilohertzMulawAu)
{
    const std::string in = path("in.wav");
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 " + in + " synth 0.5 sine 440 gain -3").c_str()), 0);
    mmos_sound *source = open(in);
    ASSERT_NE(source, nullptr);
    const std::string out = path("out.au");
    mmos_sound *destination = create(out, "AUFF", MMOS_RATE_8000, MMOS_MONO8, MMOS_MULAW);
    ASSERT_NE(destination, nullptr);
    ASSERT_EQ(mmoscp(ctx, destination, source, 0, -1, 0), 0);
    // Both sounds are closed before the external tools look at the output file.
    mmosod(ctx, source);
    mmosod(ctx, destination);
    EXPECT_EQ(run("soxi -r " + out), "8000\n");
    EXPECT_EQ(run("soxi -e " + out), "u-law\n");
    EXPECT_EQ(run("soxi -s " + out), "4000\n");
    // The tone survives: sox measures about the same RMS as for its own conversion.
    std::string ours = run("sox " + out + " -n stat 2>&1 | grep 'RMS     amplitude'");
    std::string theirs = run("sox " + in + " -r 8000 -c 1 -e mu-law -t au - | sox -t au - -n stat 2>&1 | grep 'RMS     amplitude'");
    ASSERT_FALSE(ours.empty());
    double a = std::atof(ours.substr(ours.find(':') + 1).c_str());
    double b = std::atof(theirs.substr(theirs.find(':') + 1).c_str());
    // The two converters need not agree sample by sample, so only loudness is compared, within 5
    // percent of sox's figure.
    EXPECT_NEAR(a, b, 0.05 * b);
}
