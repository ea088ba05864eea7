// The sound codecs: MS ADPCM files made by sox decode sample-identical to sox's own
// decoding, our MS ADPCM output is read by sox as we read it, and the vectors of the own
// silence and delta codings hold, also when asked for piece by piece.
#include "codec_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A file that cannot be opened gives no bytes, so callers that depend on the content check for an
// empty result.
Bytes read_file(const std::string &path)
{
    Bytes b;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return b;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

void write_file(const std::string &path, const Bytes &b)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

uint32_t le32(const uint8_t *p)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 does not fit a
    // signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The "fmt " record and the "data" bytes of a WAV file.
void wav_chunks(const Bytes &file, Bytes &format, Bytes &data)
{
    // The first record comes after "RIFF", a length and "WAVE", 12 bytes in all. A record that is
    // absent leaves its output argument as it was.
    size_t i = 12;
    while (i + 8 <= file.size()) {
        uint32_t n = le32(&file[i + 4]);
        std::string id(file.begin() + i, file.begin() + i + 4);
        // The length in the file may reach beyond its end, so the body is cut to the bytes that
        // are there.
        Bytes body(file.begin() + i + 8, file.begin() + i + 8 + std::min<size_t>(n, file.size() - i - 8));
        if (id == "fmt ")
            format = body;
        else if (id == "data")
            data = body;
        // Records start at even offsets: one of 5 bytes is followed by a filler byte that its
        // length does not count.
        i += 8 + n + (n & 1);
    }
}

Bytes wav_file(const Bytes &format, uint32_t frames, const Bytes &data)
{
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF length leaves out its own 8 bytes: 4 for "WAVE", 8 and the format, 12 for "fact", 8
    // and the data. A 50-byte format with 256 data bytes gives 338.
    put32(b, uint32_t(4 + 8 + format.size() + 12 + 8 + data.size()));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, uint32_t(format.size()));
    b.insert(b.end(), format.begin(), format.end());
    // The frame count in "fact" tells a reader how many decoded samples are real, since the last
    // ADPCM block may be padded.
    b.insert(b.end(), {'f', 'a', 'c', 't'});
    put32(b, 4);
    put32(b, frames);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The own ADPCM file header with adaptation limit 2.
Bytes kHeader()
{
    // 13 letters, nine zeros and the limit make 23 bytes, so the limit is at offset 22.
    Bytes h = {'Q', 'U', 'E', 'N', 'D', 'A', 'L', ' ', 'A', 'D', 'P', 'C', 'M'};
    h.insert(h.end(), 9, 0);
    h.push_back(2);
    return h;
}

// Has one way in for MS ADPCM, ms(), which passes a range and a format record, and one for the own
// codings, own(), where a request is built and the test calls the codec itself.
class Sound : public CodecTest {
protected:
    // A destination that starts with the format record, as the MS ADPCM routines expect.
    mmmm_segment *with_format(const Bytes &format)
    {
        Bytes head = {uint8_t(format.size()), uint8_t(format.size() >> 8)};
        head.insert(head.end(), format.begin(), format.end());
        return segment(head);
    }
    // The destination carries the format in and the result out: position starts at 0, so the
    // output begins where the length and the record were.
    int ms(int direction, uint32_t kind, const Bytes &format, const Bytes &input, Bytes &out)
    {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE;
        r.kind = kind;
        r.source = segment(input);
        r.source_length = uint32_t(input.size());
        mmmm_segment *dest = with_format(format);
        uint32_t position = 0;
        int status = direction == MMCM_COMPRESS ? mmcmcp(ctx, MMCM_MSAD, &r, dest, &position)
                                                : mmcmdp(ctx, MMCM_MSAD, &r, dest, &position);
        out = contents(dest, 0, position);
        return status;
    }
    // A width of zero means that no size is flagged; the height stays 0 in both cases.
    mmcm_codec_request own(uint32_t width = 0)
    {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND | (width ? MMCM_REQ_SIZE : 0);
        r.kind = MM_KIND_SOUND8_MONO;
        r.width = width;
        return r;
    }
};

TEST_F(Sound, SoxMsAdpcmDecodesSampleIdentical)
{
    for (int channels : {1, 2}) {
        std::string src = temp("src.wav"), adpcm = temp("adpcm.wav"), raw = temp("sox.raw");
        shell("sox -n -r 11025 -c " + std::to_string(channels) + " -b 16 " + src +
              " synth 1.3 sine 300-2000 sine 440 tremolo 7 vol 0.8");
        shell("sox " + src + " -e ms-adpcm " + adpcm);
        shell("sox " + adpcm + " -t raw -e signed-integer -b 16 -L " + raw);
        Bytes format, data;
        wav_chunks(read_file(adpcm), format, data);
        // An MS ADPCM record has 18 fixed bytes and 32 more with the samples per block and seven
        // coefficient pairs, 50 in all.
        ASSERT_GT(format.size(), 49u);
        Bytes reference = read_file(raw);
        ASSERT_FALSE(reference.empty());

        Bytes out;
        ASSERT_EQ(ms(MMCM_DECOMPRESS, channels == 1 ? MM_KIND_SOUND16_MONO : MM_KIND_SOUND16_STEREO, format, data, out),
                  MM_OK);
        ASSERT_GE(out.size(), reference.size());
        // We decode whole blocks while sox stops at the true end, so our output may be longer, but
        // by less than 2048 frames of two bytes per channel.
        EXPECT_LT(out.size() - reference.size(), 2u * 2048 * channels);
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.begin())) << channels << " channels";

        // 8-bit output is the high byte of each sample, offset to unsigned.
        if (channels == 1) {
            Bytes narrow;
            ASSERT_EQ(ms(MMCM_DECOMPRESS, MM_KIND_SOUND8_MONO, format, data, narrow), MM_OK);
            for (size_t i = 0; i + 1 < reference.size(); i += 2) {
                int16_t v = int16_t(reference[i] | reference[i + 1] << 8);
                // The shift keeps the sign: a sample of -256 gives -1 and then 127, silence gives
                // 128.
                ASSERT_EQ(narrow[i / 2], uint8_t((v >> 8) + 128)) << i;
            }
        }
    }
}

TEST_F(Sound, OurMsAdpcmIsReadBySoxAsWeReadIt)
{
    std::string src = temp("src.wav"), adpcm = temp("adpcm.wav");
    shell("sox -n -r 8000 -c 1 -b 16 " + src + " synth 0.9 sine 200-1200 vol 0.7");
    shell("sox " + src + " -e ms-adpcm " + adpcm);
    Bytes format, data, pcm, pcm_format;
    wav_chunks(read_file(adpcm), format, data);
    wav_chunks(read_file(src), pcm_format, pcm);

    // The format record of the sox file is reused, so our blocks have the size and coefficients it
    // states.
    Bytes coded;
    ASSERT_EQ(ms(MMCM_COMPRESS, MM_KIND_SOUND16_MONO, format, pcm, coded), MM_OK);
    uint32_t frames = uint32_t(pcm.size() / 2);
    write_file(temp("ours.wav"), wav_file(format, frames, coded));
    shell("sox " + temp("ours.wav") + " -t raw -e signed-integer -b 16 -L " + temp("ours.raw"));
    Bytes sox_view = read_file(temp("ours.raw"));
    Bytes our_view;
    ASSERT_EQ(ms(MMCM_DECOMPRESS, MM_KIND_SOUND16_MONO, format, coded, our_view), MM_OK);
    // Holds because the frame count written to "fact" makes sox drop the padding of the last
    // block.
    ASSERT_EQ(sox_view.size(), pcm.size());
    EXPECT_TRUE(std::equal(sox_view.begin(), sox_view.end(), our_view.begin()));

    double signal = 0, noise = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        double a = int16_t(pcm[i] | pcm[i + 1] << 8), b = int16_t(our_view[i] | our_view[i + 1] << 8);
        signal += a * a;
        noise += (a - b) * (a - b);
    }
    // Two readers that agree could still agree on poor sound. 20 dB means the signal has more than
    // 100 times the power of the coding error.
    EXPECT_GT(10 * std::log10(signal / noise), 20.0);
}

TEST_F(Sound, MsAdpcmNeedsAFullFormatRecord)
{
    Bytes out;
    // 40 bytes are too short to hold the coefficient table.
    EXPECT_EQ(ms(MMCM_DECOMPRESS, MM_KIND_SOUND16_MONO, Bytes(40, 0), Bytes(256, 0), out), MM_DAMAGED);
    mmcm_codec_request r{};
    // MMCM_REQ_RANGE is left out here, and the destination has no format record.
    r.mask = MMCM_REQ_KIND;
    r.kind = MM_KIND_SOUND8_MONO;
    r.source = segment(Bytes(10));
    mmmm_segment *dest = segment({});
    uint32_t position = 0;
    EXPECT_EQ(mmcmdp(ctx, MMCM_MSAD, &r, dest, &position), MM_MISSING_FIELDS);
}

// The numbers behind the audio take four bytes each, high byte first, unlike those in a WAV file.
Bytes silence_input()
{
    // 10 audio bytes, one entry (position 4, length 3), A = 10, T = 16.
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 16};
}

TEST_F(Sound, SilenceIsRestoredWholeAndPieceByPiece)
{
    Bytes expected = {1, 2, 3, 4, 0x80, 0x80, 0x80, 5, 6, 7, 8, 9, 10};
    mmcm_codec_request r = own();
    r.source = segment(silence_input());
    mmcm_estimate e{};
    ASSERT_EQ(mmcmedp(ctx, MMCM_A1SL, &r, &e), MM_OK);
    EXPECT_EQ(e.mask, uint32_t(MMCM_ESTIMATE_SIZE));
    // 10 audio bytes and 3 of silence.
    EXPECT_EQ(e.size, 13u);
    Bytes out;
    ASSERT_EQ(run(MMCM_A1SL, MMCM_DECOMPRESS, own(), silence_input(), out), MM_OK);
    EXPECT_TRUE(out.empty()) << "the own codecs leave the output position where it was";

    mmmm_segment *dest = segment({});
    uint32_t position = 0;
    ASSERT_EQ(mmcmdp(ctx, MMCM_A1SL, &r, dest, &position), MM_OK);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(contents(dest), expected);

    // Two pieces of 5 and 8 bytes split the silence between them.
    mmmm_segment *pieces = segment({});
    // The first call creates the state and later calls go on from it. The codec does not move the
    // position, so the test sets at to 5 itself. A call for 0 bytes ends the work and sets the
    // state back to null.
    void *state = nullptr;
    uint32_t at = 0;
    ASSERT_EQ(mmcmpdp(ctx, &state, MMCM_A1SL, &r, pieces, &at, 5), MM_OK);
    ASSERT_NE(state, nullptr);
    at = 5;
    ASSERT_EQ(mmcmpdp(ctx, &state, MMCM_A1SL, &r, pieces, &at, 8), MM_OK);
    ASSERT_EQ(mmcmpdp(ctx, &state, MMCM_A1SL, &r, pieces, &at, 0), MM_OK);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(contents(pieces), expected);

    // The other fill bytes.
    for (auto [codec, fill] : {std::pair<uint16_t, uint8_t>{MMCM_A1S2, 0x00}, {MMCM_A1SU, 0xF0}}) {
        mmmm_segment *d = segment({});
        uint32_t p = 0;
        ASSERT_EQ(mmcmdp(ctx, codec, &r, d, &p), MM_OK);
        // Offset 5 lies inside the silence, which covers offsets 4 to 6.
        EXPECT_EQ(contents(d)[5], fill);
    }
}

TEST_F(Sound, DeltaCodings)
{
    mmcm_codec_request r = own();
    r.source = segment({128, 0x7F});
    mmmm_segment *dest = segment({});
    uint32_t position = 0;
    ASSERT_EQ(mmcmdp(ctx, MMCM_A1AD, &r, dest, &position), MM_OK);
    EXPECT_EQ(contents(dest), (Bytes{0x07, 0x06}));

    // Own ADPCM file, limit 2: two codes 7 double the step.
    Bytes file(kHeader());
    file.insert(file.end(), {100, 0x77, 0x70});
    r = own(5);
    r.source = segment(file);
    dest = segment({});
    ASSERT_EQ(mmcmdp(ctx, MMCM_ADPC, &r, dest, &position), MM_OK);
    // The first byte is a sample as it stands; then come the codes 7, 7, 7, 0, high half first.
    // With step 1 they add 7 and 7, with the step doubled to 2 the third adds 14, and the 0 adds
    // nothing.
    EXPECT_EQ(contents(dest), (Bytes{100, 107, 114, 128, 128}));

    file[0] = 'X';
    r.source = segment(file);
    EXPECT_EQ(mmcmdp(ctx, MMCM_ADPC, &r, dest, &position), MM_BAD_DATA);
    // The header is still the spoilt one, so this status also shows that the kind is checked
    // before the file.
    r.kind = MM_KIND_SOUND16_MONO;
    EXPECT_EQ(mmcmdp(ctx, MMCM_ADPC, &r, dest, &position), MM_UNSUPPORTED);
}

} // namespace
