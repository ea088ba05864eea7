// The baseline JPEG codec against libjpeg-turbo: our streams decode with djpeg close to the
// source, cjpeg's streams (4:4:4, 4:2:0, grey, restart intervals, comment and application
// segments) decode within 45 dB of djpeg, progressive streams are refused, and the stream
// layout follows the quality levels.
#include "codec_internal.h"
#include "codec_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// A file that cannot be opened comes back as an empty vector, which the caller sees as a failed
// decode or comparison rather than an error here.
Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &b)
{
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // following shell command opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// A PNM file (P5 grey or P6 colour) as written by djpeg and read by cjpeg.
struct Pnm {
    uint32_t width = 0, height = 0, channels = 0;
    Bytes pixels;
};

Pnm read_pnm(const std::string &path)
{
    Bytes b = read_file(path);
    Pnm p;
    // The header is parsed from a short prefix, so the pixel data is not copied into a string as
    // well.
    std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 64));
    std::istringstream s(head);
    std::string magic;
    int max = 0;
    s >> magic >> p.width >> p.height >> max;
    p.channels = magic == "P6" ? 3 : 1;
    // Exactly one whitespace byte parts the maximum value from the pixels. For "P6\n203
    // 157\n255\n" the stream stops at offset 14 and the pixels start at 15. Skipping whitespace
    // freely would swallow pixels whose values happen to be blanks or line ends.
    size_t at = size_t(s.tellg()) + 1;
    p.pixels.assign(b.begin() + at, b.end());
    return p;
}

void write_pnm(const std::string &path, const Pnm &p)
{
    std::string head = (p.channels == 3 ? "P6\n" : "P5\n") + std::to_string(p.width) + " " +
                       std::to_string(p.height) + "\n255\n";
    Bytes b(head.begin(), head.end());
    b.insert(b.end(), p.pixels.begin(), p.pixels.end());
    write_file(path, b);
}

// A photo-like test image: smooth gradients, a soft disc and fine texture.
Pnm picture(uint32_t width, uint32_t height, uint32_t channels)
{
    Pnm p{width, height, channels, Bytes(size_t(width) * height * channels)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The disc is centred at 40 percent of the width and 60 percent of the height. The + 1
            // in the divisor below keeps the falloff gentle for tiny images such as 1x1.
            double dx = x - width * 0.4, dy = y - height * 0.6;
            double disc = std::exp(-(dx * dx + dy * dy) / (0.05 * width * width + 1));
            double tex = 12 * std::sin(x * 0.9) * std::cos(y * 0.7);
            for (uint32_t c = 0; c < channels; ++c) {
                // The disc's strength and the vertical gradient both depend on c, so a colour
                // picture has real chroma to code. The sum can pass 255 in the last channel (up to
                // about 40 + 150 + 60 + 12 + 60), and converting an out-of-range double to a byte
                // is undefined, so it is clamped first.
                double v = 40 + 150.0 * x / std::max(1u, width) + 60 * disc * (c + 1) / channels + tex +
                           30.0 * c * y / std::max(1u, height);
                p.pixels[(size_t(y) * width + x) * channels + c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
        }
    return p;
}

// Peak signal-to-noise ratio in decibels, from the summed squared error over all samples. If every
// sample is off by 1, the result is about 48.1; the 45 used as a limit by the tests allows a mean
// squared error of about 2.
double psnr(const Bytes &a, const Bytes &b)
{
    // A size mismatch or empty input scores 0, below every limit used here, so a decoder that
    // returns nothing fails the comparison.
    if (a.size() != b.size() || a.empty())
        return 0;
    double e = 0;
    for (size_t i = 0; i < a.size(); ++i)
        e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Identical buffers would divide by zero; 99 stands above every limit instead.
    if (e == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * a.size() / e);
}

class Jpeg : public CodecTest {
protected:
    mmcm_codec_request request(uint32_t channels, uint32_t width, uint32_t height, int quality = -1)
    {
        mmcm_codec_request r{};
        // A negative quality leaves its mask bit out, so the request names no level and the codec
        // uses its default.
        r.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE | (quality >= 0 ? MMCM_REQ_QUALITY : 0);
        r.kind = channels == 3 ? MM_KIND_RGB24 : MM_KIND_GREY8;
        r.width = width;
        r.height = height;
        r.quality = quality;
        return r;
    }
    int decode(const Bytes &stream, Bytes &out)
    {
        // No size is given, so the dimensions must come from the stream itself. Grey streams are
        // decoded through this same RGB request and still yield one byte per pixel, as the 1x1
        // grey case below checks.
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND;
        r.kind = MM_KIND_RGB24;
        return run(MMCM_JPEG, MMCM_DECOMPRESS, r, stream, out);
    }
};

TEST_F(Jpeg, OurStreamsDecodeWithDjpeg)
{
    // The limits fall with the quality, since coarser tables lose more. Sizes such as 17x33 and
    // 333x201 end in partial blocks, and 1x1 is almost all padding.
    const struct {
        uint32_t width, height, channels;
        int quality;
        double min_psnr;
    } cases[] = {
        {1, 1, 1, -1, 30},     {10, 10, 3, 204, 28},  {17, 33, 3, -1, 30},  {17, 33, 1, -1, 30},
        {320, 240, 3, -1, 30}, {320, 240, 3, 205, 30}, {320, 240, 3, 154, 28}, {320, 240, 3, 103, 26},
        {320, 240, 3, 52, 24}, {320, 240, 3, 0, 20},  {333, 201, 1, 60, 24}, {64, 48, 3, 255, 30},
    };
    for (const auto &c : cases) {
        Pnm src = picture(c.width, c.height, c.channels);
        Bytes stream;
        ASSERT_EQ(run(MMCM_JPEG, MMCM_COMPRESS, request(c.channels, c.width, c.height, c.quality), src.pixels, stream),
                  MM_OK);
        write_file(temp("ours.jpg"), stream);
        // djpeg's output is held against the source with a loose limit, which judges the encoder.
        // Our decoder is then held against djpeg on the same stream with a tight one, so a decoder
        // fault is not hidden in the coding loss.
        shell("djpeg -pnm -outfile " + temp("ours.pnm") + " " + temp("ours.jpg"));
        Pnm back = read_pnm(temp("ours.pnm"));
        ASSERT_EQ(back.width, c.width);
        ASSERT_EQ(back.height, c.height);
        EXPECT_GE(psnr(back.pixels, src.pixels), c.min_psnr)
            << c.width << "x" << c.height << "x" << c.channels << " quality " << c.quality;
        Bytes ours;
        ASSERT_EQ(decode(stream, ours), MM_OK);
        EXPECT_GE(psnr(ours, back.pixels), 45) << "our decoder against djpeg on our stream";
    }
}

TEST_F(Jpeg, LevelsChooseSamplingAndTables)
{
    Pnm src = picture(16, 16, 3);
    auto sampling = [&](int quality) {
        Bytes stream;
        EXPECT_EQ(run(MMCM_JPEG, MMCM_COMPRESS, request(3, 16, 16, quality), src.pixels, stream), MM_OK);
        // Finds the baseline frame header and returns the first component's sampling byte.
        // Counting from the marker: marker 2, length 2, precision 1, height 2, width 2, component
        // count 1 and component id 1 make offset 11. 0x22 means luma sampled twice both ways
        // against chroma, 0x11 no subsampling; the 0 returned when no header is found matches
        // neither.
        for (size_t i = 0; i + 11 < stream.size(); ++i)
            if (stream[i] == 0xFF && stream[i + 1] == 0xC0)
                return stream[i + 11];
        return uint8_t(0);
    };
    EXPECT_EQ(sampling(205), 0x11);
    EXPECT_EQ(sampling(204), 0x22);
    EXPECT_EQ(sampling(-1), 0x11);
    // 256 + 204 = 460, whose low byte is 204, so the sampling must be that of level 204.
    EXPECT_EQ(sampling(256 + 204), 0x22) << "only the low byte of the quality counts";

    Bytes grey;
    ASSERT_EQ(run(MMCM_JPEG, MMCM_COMPRESS, request(1, 1, 1), {77}, grey), MM_OK);
    // Start of image, a JFIF segment of length 16, then a quantisation table segment of length 67:
    // 2 length bytes, 1 table id and 64 entries. The fixed layout is compared only up to that id,
    // as the entries depend on the level.
    Bytes head = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xDB, 0, 67, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), grey.begin()));
    Bytes out;
    ASSERT_EQ(decode(grey, out), MM_OK);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 77, 2);

    // Both estimates must be the raw pixel size, 100 * 50 * 3 = 15000 bytes, for compression as
    // well as decompression.
    mmcm_codec_request r = request(3, 100, 50);
    mmcm_estimate e{};
    mmcmecp(ctx, MMCM_JPEG, &r, &e);
    EXPECT_EQ(e.size, 15000u);
    mmcmedp(ctx, MMCM_JPEG, &r, &e);
    EXPECT_EQ(e.size, 15000u);
    r.kind = MM_KIND_PALETTE8;
    // 5000 bytes is the right amount for 100x50 at one byte per pixel, so the palette kind is what
    // gets refused here, not the input size.
    EXPECT_EQ(run(MMCM_JPEG, MMCM_COMPRESS, r, Bytes(5000), out), MM_UNSUPPORTED);
    // An empty mask names no kind; even a stream that decoded correctly above must then fail.
    mmcm_codec_request bare{};
    EXPECT_EQ(run(MMCM_JPEG, MMCM_DECOMPRESS, bare, grey, out), MM_FAIL);
}

TEST_F(Jpeg, BinaryNoiseAtTopQualityDecodesLikeDjpeg)
{
    // Samples that are only 0 or 255 put strong energy into all frequencies, and at the finest
    // level little of it is quantised away. This exercises large coefficients and the clamping of
    // rebuilt samples that overshoot the range.
    std::mt19937 rng(5);
    Bytes noise(300 * 200);
    for (auto &v : noise)
        v = rng() & 1 ? 255 : 0;
    Bytes stream, out;
    ASSERT_EQ(run(MMCM_JPEG, MMCM_COMPRESS, request(1, 300, 200, 255), noise, stream), MM_OK);
    write_file(temp("noise.jpg"), stream);
    shell("djpeg -pnm -outfile " + temp("noise.pnm") + " " + temp("noise.jpg"));
    ASSERT_EQ(decode(stream, out), MM_OK);
    EXPECT_GE(psnr(out, read_pnm(temp("noise.pnm")).pixels), 45);
}

TEST_F(Jpeg, CjpegStreamsDecodeLikeDjpeg)
{
    Pnm colour = picture(203, 157, 3), grey = picture(203, 157, 1);
    write_pnm(temp("c.ppm"), colour);
    write_pnm(temp("g.pgm"), grey);
    // In cjpeg's -restart option a B suffix counts coding units and a bare number counts rows of
    // them, so both spacings are covered.
    const struct {
        const char *options;
        const char *input;
    } cases[] = {
        {"-sample 1x1", "c.ppm"},          {"-sample 2x2", "c.ppm"},          {"-sample 2x1 -quality 50", "c.ppm"},
        {"-restart 4B", "c.ppm"},          {"-restart 1 -sample 1x1", "c.ppm"}, {"-grayscale", "c.ppm"},
        {"-quality 95 -restart 3B", "g.pgm"}, {"-optimize", "c.ppm"}, {"-sample 1x2", "c.ppm"},
    };
    for (const auto &c : cases) {
        shell(std::string("cjpeg ") + c.options + " -outfile " + temp("plain.jpg") + " " + temp(c.input));
        shell("wrjpgcom -comment 'made for the test' " + temp("plain.jpg") + " > " + temp("in.jpg"));
        Bytes stream = read_file(temp("in.jpg"));
        // An application segment of our own before the frame.
        Bytes app = {0xFF, 0xE1, 0, 8, 'T', 'e', 's', 't', 0, 0};
        // The segment goes in at offset 2, directly after the start-of-image marker. Its length
        // field of 8 counts its own two bytes and the six that follow; a wrong count would make
        // the decoder resume in the middle of the segment.
        stream.insert(stream.begin() + 2, app.begin(), app.end());
        write_file(temp("in.jpg"), stream);
        // djpeg reads the edited file, so both decoders see the same bytes. Without -nosmooth it
        // would interpolate the chroma, where ours replicates it, and differ at colour edges.
        shell("djpeg -nosmooth -pnm -outfile " + temp("ref.pnm") + " " + temp("in.jpg"));
        Pnm ref = read_pnm(temp("ref.pnm"));
        Bytes ours;
        ASSERT_EQ(decode(stream, ours), MM_OK) << c.options;
        EXPECT_GE(psnr(ours, ref.pixels), 45) << c.options;
    }
}

// With the accurate integer transform and chroma replicated (djpeg -dct int -nosmooth) djpeg
// computes what we do, so its output must match ours byte for byte: every sampling, grey,
// restart intervals, Huffman tables of cjpeg's own, and sizes that leave partial units on
// both edges. Noise gives blocks that reach every coefficient.
TEST_F(Jpeg, CjpegStreamsDecodeExactlyAsDjpeg)
{
    std::mt19937 rng(3);
    // For example, 17x9 with 2x2 sampling has coding units of 16x16 pixels: two across, the second
    // holding a single image column, and one down, of which 9 rows are kept.
    const struct {
        uint32_t width, height;
        const char *options;
        bool grey_input;
        bool noise;
    } cases[] = {
        {203, 157, "-grayscale", false, false},        {203, 157, "-sample 1x1", false, false},
        {203, 157, "-sample 2x1", false, false},       {203, 157, "-sample 2x2", false, false},
        {203, 157, "-sample 1x2", false, false},       {203, 157, "-restart 3B -sample 2x2", false, false},
        {97, 61, "-restart 1 -sample 2x1", false, true}, {1, 1, "-sample 2x2", false, false},
        {17, 9, "-sample 2x2 -quality 100", false, true}, {33, 47, "-quality 100 -optimize", true, true},
        {250, 130, "-quality 98 -sample 2x2", false, true}, {64, 48, "-quality 20 -baseline -sample 2x2", false, false},
    };
    for (const auto &c : cases) {
        Pnm in = picture(c.width, c.height, c.grey_input ? 1 : 3);
        if (c.noise)
            for (auto &v : in.pixels)
                v = uint8_t(std::clamp(int(v) + int(rng() % 121) - 60, 0, 255));
        const std::string source = temp(c.grey_input ? "x.pgm" : "x.ppm");
        write_pnm(source, in);
        shell(std::string("cjpeg ") + c.options + " -outfile " + temp("x.jpg") + " " + source);
        shell("djpeg -dct int -nosmooth -pnm -outfile " + temp("x.pnm") + " " + temp("x.jpg"));
        Pnm ref = read_pnm(temp("x.pnm"));
        Bytes ours;
        ASSERT_EQ(decode(read_file(temp("x.jpg")), ours), MM_OK) << c.options;
        // The sizes are checked first so that wrong dimensions are reported as such. The
        // comparison below uses a plain bool so that gtest does not print both pixel buffers on a
        // mismatch.
        ASSERT_EQ(ours.size(), ref.pixels.size()) << c.width << "x" << c.height << " " << c.options;
        EXPECT_TRUE(ours == ref.pixels) << c.width << "x" << c.height << " " << c.options;
    }
}

TEST_F(Jpeg, RefusedStreams)
{
    Pnm colour = picture(64, 64, 3);
    write_pnm(temp("c.ppm"), colour);
    Bytes out;
    shell("cjpeg -progressive -outfile " + temp("p.jpg") + " " + temp("c.ppm"));
    EXPECT_EQ(decode(read_file(temp("p.jpg")), out), MM_BAD_DATA);
    shell("cjpeg -arithmetic -outfile " + temp("a.jpg") + " " + temp("c.ppm"));
    EXPECT_EQ(decode(read_file(temp("a.jpg")), out), MM_BAD_DATA);
    // These bytes do not begin with the start-of-image marker.
    EXPECT_EQ(decode({0x00, 0xFF, 0xD9}, out), MM_BAD_DATA);

    // A scan that lists fewer components than the frame.
    Bytes stream;
    ASSERT_EQ(run(MMCM_JPEG, MMCM_COMPRESS, request(3, 64, 64), colour.pixels, stream), MM_OK);
    Bytes fewer = stream;
    // In the scan header the component count follows the marker and the length, at offset 4. It
    // drops from 3 to 1 while the frame header still declares three, so the two disagree.
    for (size_t i = 0; i + 4 < fewer.size(); ++i)
        if (fewer[i] == 0xFF && fewer[i + 1] == 0xDA) {
            fewer[i + 4] = 1;
            break;
        }
    EXPECT_EQ(decode(fewer, out), MM_BAD_DATA);

    // A restart marker replaced by other bytes.
    shell("cjpeg -restart 2B -outfile " + temp("r.jpg") + " " + temp("c.ppm"));
    Bytes restart = read_file(temp("r.jpg"));
    // The untouched stream must decode first; otherwise the refusal after the edit would prove
    // nothing about the marker.
    ASSERT_EQ(decode(restart, out), MM_OK);
    // Restart markers are 0xFF followed by 0xD0 to 0xD7. Coded data cannot imitate one, because a
    // 0xFF byte there is followed by a stuffed 0. Changing the first one is enough.
    for (size_t i = 0; i + 1 < restart.size(); ++i)
        if (restart[i] == 0xFF && restart[i + 1] >= 0xD0 && restart[i + 1] <= 0xD7) {
            restart[i + 1] = 0xC8;
            break;
        }
    EXPECT_EQ(decode(restart, out), MM_BAD_DATA);
}

// The vector transforms (the widest the processor has and the 128-bit one) must give the
// scalar transform's samples bit for bit wherever they take a block, take every block of
// real data, and leave blocks whose values pass 16 bits.
class JpegTransform : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Forms, JpegTransform, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "Widest" : "Sse2"; });

TEST_P(JpegTransform, TheVectorFormGivesTheScalarSamplesAndLeavesWideBlocks)
{
    const bool widest = GetParam();
    alignas(16) int32_t coef[64] = {};
    // Rows are 11 bytes apart rather than 8, so a form that ignored the stride would put its rows
    // in the wrong place and fail the comparison.
    uint8_t vector_out[8 * 11], scalar_out[8 * 11];
    // inverse_dct returns whether the vector form took the block. An all-zero block is within any
    // range limit, so a refusal here means there is no such form to test.
    if (!mmcodec::jpeg::inverse_dct(coef, vector_out, 11, true, widest))
        GTEST_SKIP() << "no vector form on this processor";
    std::mt19937 rng(7);
    const struct {
        int32_t reach;       // coefficients within [-reach, reach]
        int density;         // in 16ths of the coefficients
        bool always_vector;  // every block fits 16 bits before both passes
    } cases[] = {
        {64, 4, true}, {1023, 2, true}, {1023, 16, true}, {2047, 1, false},
        {8191, 16, false}, {32767, 8, false}, {40000, 16, false},
    };
    int taken = 0, left = 0;
    for (const auto &c : cases) {
        for (int block = 0; block < 3000; ++block) {
            // Density 4 makes about a quarter of the coefficients non-zero. With reach 64 the
            // remainder runs from 0 to 128, giving -64 to 64 after the subtraction.
            for (auto &v : coef)
                v = int(rng() % 16) < c.density ? int32_t(rng() % (2 * uint32_t(c.reach) + 1)) - c.reach : 0;
            // The first two blocks of each case replace the random values with extremes: all
            // coefficients at the positive limit, then signs alternating by column. These drive
            // the sums inside the transform much higher than random signs tend to.
            if (block == 0)
                for (auto &v : coef)
                    v = c.reach;
            if (block == 1)
                for (int i = 0; i < 64; ++i)
                    coef[i] = i % 2 ? -c.reach : c.reach;
            // The fill value shows later whether a refused block left the output alone.
            std::memset(vector_out, 0xA5, sizeof vector_out);
            mmcodec::jpeg::inverse_dct(coef, scalar_out, 11, false);
            bool wide = false;
            // A coefficient outside 16 bits obliges the vector form to refuse. The reverse does
            // not hold: coefficients that fit may still be refused when sums within the transform
            // grow too large, so only the cases marked always_vector forbid a refusal.
            for (int32_t v : coef)
                wide = wide || v > 32767 || v < -32768;
            if (mmcodec::jpeg::inverse_dct(coef, vector_out, 11, true, widest)) {
                ++taken;
                EXPECT_FALSE(wide) << c.reach;
                // Only the 8 sample bytes of each row are compared. The 3 bytes between rows
                // belong to neither transform, and in scalar_out they were never set.
                for (int r = 0; r < 8; ++r)
                    ASSERT_EQ(std::memcmp(vector_out + 11 * r, scalar_out + 11 * r, 8), 0)
                        << "reach " << c.reach << " block " << block << " row " << r;
            } else {
                ++left;
                EXPECT_FALSE(c.always_vector) << c.reach << " block " << block;
                // A refusal must come before any sample is written, so that the caller can run the
                // scalar form on the same destination; all 64 samples must still hold the fill.
                for (int r = 0; r < 8; ++r)
                    for (int k = 0; k < 8; ++k)
                        ASSERT_EQ(vector_out[11 * r + k], 0xA5);
            }
        }
    }
    // Both outcomes must have occurred, or one of the branches above would have passed without
    // checking anything.
    EXPECT_GT(taken, 0);
    EXPECT_GT(left, 0);
}

} // namespace

// The colour conversion of chroma halved across gives the same bytes by every form, over
// widths that leave each form a different remainder and over every chroma value.
TEST(JpegColour, EveryFormOfTheHalvedChromaRowGivesTheSameBytes)
{
    std::mt19937 rng(11);
    for (uint32_t width : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 97u, 256u, 301u}) {
        // One chroma sample serves two pixels, rounded up: width 17 needs 9, the last of them used
        // by a single pixel.
        std::vector<uint8_t> ys(width), bs((width + 1) / 2), rs((width + 1) / 2);
        for (int round = 0; round < 40; ++round) {
            for (auto &v : ys)
                v = uint8_t(rng());
            for (size_t i = 0; i < bs.size(); ++i) {
                // The first rounds walk every chroma value; the rest are random.
                bs[i] = uint8_t(round < 2 ? i * 7 + round * 128 : rng());
                rs[i] = uint8_t(round < 2 ? 255 - i * 5 : rng());
            }
            // Each buffer starts with a different fill, so a byte that a form fails to write, such
            // as one in the remainder of a row, shows up as a difference instead of matching by
            // chance.
            std::vector<uint8_t> plain(3 * width, 0xA5), narrow(3 * width, 0x5A), widest(3 * width, 0x3C);
            // The last argument picks the form. The result of form 0 is the reference that the
            // other two must equal.
            mmcodec::jpeg::colour_row_h2(ys.data(), bs.data(), rs.data(), plain.data(), width, 0);
            mmcodec::jpeg::colour_row_h2(ys.data(), bs.data(), rs.data(), narrow.data(), width, 1);
            mmcodec::jpeg::colour_row_h2(ys.data(), bs.data(), rs.data(), widest.data(), width, 2);
            ASSERT_EQ(narrow, plain) << "width " << width << " round " << round;
            ASSERT_EQ(widest, plain) << "width " << width << " round " << round;
        }
    }
}
