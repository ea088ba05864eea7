// The LZW codecs: TIFF strips from tiffcp (with and without the predictor) and GIF image
// data from giflib decode exactly, our output is read back by both libraries, and the
// byte vectors of the empty input and the code-width changes hold.
#include "codec_test_support.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <random>

namespace {

// Builds requests for the LZW codecs and leaves the calling to run() from the base class, or to
// mmcmcp and mmcmdp where a test has to see the source, the destination or the output position for
// itself. The free helpers further down read and write code streams on their own, so a mistake
// shared by the compressor and decompressor still shows.
class Lzw : public CodecTest {
protected:
    // With sized false, width and height are still stored but not flagged in the mask, so the
    // decompressor has to find the output length from the codes.
    mmcm_codec_request request(uint32_t kind, uint32_t width, uint32_t height, bool sized = true)
    {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND | (sized ? MMCM_REQ_SIZE : 0);
        r.kind = kind;
        r.width = width;
        r.height = height;
        return r;
    }
};

Bytes random_bytes(size_t n, uint32_t seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform
    // and a failure can be repeated.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// Reads the 9-bit codes of a TIFF-variant stream, most significant bit first, following
// the early width changes, and reports where the encoder wrote Clear codes.
std::vector<uint32_t> tiff_codes(const Bytes &s)
{
    std::vector<uint32_t> codes;
    // Only the low bits of acc are pending input; the mask cuts off what lies above. At most 11 +
    // 8 = 19 bits are pending at once.
    uint64_t acc = 0;
    int bits = 0, width = 9;
    size_t i = 0;
    // 256 is Clear and 257 is End, so 258 is the first free table entry.
    uint32_t next = 258;
    bool after_clear = true;
    for (;;) {
        while (bits < width && i < s.size()) {
            acc = (acc << 8) | s[i++];
            bits += 8;
        }
        // Too few bits for a whole code means the stream stopped before End; the caller notices
        // because the last code is then not 257.
        if (bits < width)
            break;
        bits -= width;
        uint32_t code = uint32_t(acc >> bits) & ((1u << width) - 1);
        codes.push_back(code);
        if (code == 256) {
            width = 9;
            next = 258;
            after_clear = true;
            continue;
        }
        if (code == 257)
            break;
        // The first code after a Clear adds no entry, each later data code adds one. ++next is not
        // zero here, so it works as a plain step inside the condition. After 253 additions next is
        // 511 and the following code already has 10 bits, one entry early.
        if (!after_clear && ++next && (next == 511 || next == 1023 || next == 2047))
            ++width;
        after_clear = false;
    }
    return codes;
}

TEST_F(Lzw, EmptyInputIsClearThenEnd)
{
    Bytes out;
    ASSERT_EQ(run(MMCM_LZWN, MMCM_COMPRESS, request(MM_KIND_GREY8, 0, 0, false), {}, out), MM_OK);
    // In nine bits 256 and 257 are 100000000 and 100000001. Joined and cut into bytes they give
    // 10000000, 01000000 and 01, the last filled up with zero bits to 0x40.
    EXPECT_EQ(out, (Bytes{0x80, 0x40, 0x40}));
    Bytes back;
    EXPECT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 0, 0, false), out, back), MM_OK);
    EXPECT_TRUE(back.empty());
}

TEST_F(Lzw, DecoderRefusals)
{
    Bytes out;
    // Eight bits are less than one nine-bit code; this has a status of its own, unlike the streams
    // below that go wrong later.
    EXPECT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 1, 1), {0x80}, out), MM_MISSING_FIELDS);
    // First code 65 instead of Clear.
    EXPECT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 1, 1), {0x20, 0x80, 0x40}, out), MM_BAD_DATA);
    // Clear, 'A', then the input ends without End.
    EXPECT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 1, 1), {0x80, 0x10, 0x40}, out), MM_BAD_DATA);
    // The stream is the valid one for empty input, so the refusal comes from the empty mask.
    mmcm_codec_request no_kind{};
    EXPECT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, no_kind, {0x80, 0x40, 0x40}, out), MM_MISSING_FIELDS);
    EXPECT_EQ(run(MMCM_GIFC, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 2, 2), {4, 0}, out), MM_MISSING_FIELDS);
    // GIF codes come lowest bit first and Clear is a power of two, so a stream opens with zero
    // bits and then a one. The byte 3 has its lowest bit set and cannot open with a Clear.
    EXPECT_EQ(run(MMCM_GIFC, MMCM_DECOMPRESS, request(MM_KIND_PALETTE8, 2, 2), {3, 0}, out), MM_BAD_DATA);
}

TEST_F(Lzw, CodeWidthsGrowEarlyAndTheTableResetsBefore4095)
{
    Bytes input = random_bytes(60000, 1);
    Bytes out;
    ASSERT_EQ(run(MMCM_LZWN, MMCM_COMPRESS, request(MM_KIND_GREY8, 0, 0, false), input, out), MM_OK);
    std::vector<uint32_t> codes = tiff_codes(out);
    // The second Clear is expected at index 3838, so the search below needs a stream at least this
    // long.
    ASSERT_GT(codes.size(), 4000u);
    EXPECT_EQ(codes.back(), 257u);
    // Between two Clears the encoder handed out entries 258 to 4094.
    size_t second_clear = std::find(codes.begin() + 1, codes.end(), 256u) - codes.begin();
    // Index 0 is the first Clear. Each code after it gives the encoder one entry, and 258 to 4094
    // are 3837 entries, so the next Clear is at 1 + 3837 = 3838.
    EXPECT_EQ(second_clear, 1u + (4095 - 258));
    Bytes back;
    ASSERT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 60000, 1), out, back), MM_OK);
    EXPECT_EQ(back, input);
}

TEST_F(Lzw, RoundTripsOfRunsAndPredictor)
{
    // LZW codes 300 equal bytes as strings of 1, 2, 3 up to 24 bytes. With Clear and End that is
    // 26 nine-bit codes in 30 bytes, so an unsized destination of 45 bytes is far too small.
    Bytes equal(300, 42), out, back;
    ASSERT_EQ(run(MMCM_LZWN, MMCM_COMPRESS, request(MM_KIND_GREY8, 300, 1), equal, out), MM_OK);
    ASSERT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 300, 1), out, back), MM_OK);
    EXPECT_EQ(back, equal);
    // Without a size the destination starts at 1.5 times the input and has to grow.
    ASSERT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, 0, 0, false), out, back), MM_OK);
    EXPECT_EQ(back, equal);
    ASSERT_EQ(run(MMCM_GIFC, MMCM_COMPRESS, request(MM_KIND_PALETTE8, 300, 1), equal, out), MM_OK);
    ASSERT_EQ(run(MMCM_GIFC, MMCM_DECOMPRESS, request(MM_KIND_PALETTE8, 300, 1), out, back), MM_OK);
    EXPECT_EQ(back, equal);

    // The predictor differences the caller's rows in place before coding.
    Bytes row = {10, 20, 30, 11, 22, 33};
    mmcm_codec_request r = request(MM_KIND_RGB24, 2, 1);
    r.source = segment(row);
    mmmm_segment *dest = segment({});
    uint32_t position = 0;
    ASSERT_EQ(mmcmcp(ctx, MMCM_LZWH, &r, dest, &position), MM_OK);
    // The first pixel stays. Each later sample loses the same sample of the pixel before: 11 - 10,
    // 22 - 20, 33 - 30. A caller that still needs its rows must keep a copy.
    EXPECT_EQ(contents(r.source), (Bytes{10, 20, 30, 1, 2, 3}));
    ASSERT_EQ(run(MMCM_LZWH, MMCM_DECOMPRESS, request(MM_KIND_RGB24, 2, 1), contents(dest, 0, position), back), MM_OK);
    EXPECT_EQ(back, row);
}

// The minimum code size byte of a GIF file is not part of the input. Two zero bits before the
// first one make Clear 4, End 5 and the width 3. Taken from the lowest bit, 0x8C and 0x0A read 001
// 100 010 101, which is 4, 1, 2, 5.
TEST_F(Lzw, GifDecoderTakesItsWidthFromTheFirstCode)
{
    // 3-bit codes, least significant bit first: Clear (4), 1, 2, End (5).
    Bytes stream = {0x8C, 0x0A};
    Bytes out;
    ASSERT_EQ(run(MMCM_GIFC, MMCM_DECOMPRESS, request(MM_KIND_PALETTE8, 2, 1), stream, out), MM_OK);
    EXPECT_EQ(out, (Bytes{1, 2}));
}

TEST_F(Lzw, TiffcpStripsDecodeExactly)
{
    // Neither height is a multiple of 32, so the last strip is short: 99 rows make strips of 32,
    // 32, 32 and 3. Predictor 1 means none, 2 horizontal differencing.
    const struct {
        uint32_t width, height;
        uint16_t samples, predictor;
    } shapes[] = {{517, 99, 1, 1}, {517, 99, 1, 2}, {211, 70, 3, 1}, {211, 70, 3, 2}};
    for (const auto &s : shapes) {
        TiffImage img;
        img.width = s.width;
        img.height = s.height;
        img.samples = s.samples;
        img.photometric = s.samples == 3 ? 2 : 1;
        img.rows_per_strip = 32;
        uint32_t stride = s.width * s.samples;
        img.pixels = test_pattern(stride, s.height, s.width + s.predictor);
        write_tiff(temp("plain.tif"), img, false);
        std::string mode = s.predictor == 2 ? "lzw:2" : "lzw";
        shell("tiffcp -c " + mode + " -r 32 " + temp("plain.tif") + " " + temp("lzw.tif"));
        TiffImage packed = read_tiff(temp("lzw.tif"));
        ASSERT_EQ(packed.compression, COMPRESSION_LZW);
        ASSERT_EQ(packed.predictor, s.predictor);
        // The request has no predictor field set; the choice of codec decides whether the
        // differences are undone.
        uint16_t codec = s.predictor == 2 ? MMCM_LZWH : MMCM_LZWN;
        uint32_t kind = s.samples == 3 ? MM_KIND_RGB24 : MM_KIND_GREY8;
        Bytes all;
        for (size_t i = 0; i < packed.strips.size(); ++i) {
            uint32_t rows = std::min<uint32_t>(32, s.height - uint32_t(i) * 32);
            Bytes out;
            ASSERT_EQ(run(codec, MMCM_DECOMPRESS, request(kind, s.width, rows), packed.strips[i], out), MM_OK);
            all.insert(all.end(), out.begin(), out.end());
        }
        EXPECT_EQ(all, img.pixels);

        TiffImage ours = img;
        ours.compression = COMPRESSION_LZW;
        ours.predictor = s.predictor;
        for (uint32_t y = 0; y < s.height; y += 32) {
            uint32_t rows = std::min<uint32_t>(32, s.height - y);
            // Each strip gets a call and so a string table of its own, because TIFF strips must
            // decode independently.
            Bytes strip(img.pixels.begin() + size_t(y) * stride, img.pixels.begin() + size_t(y + rows) * stride);
            Bytes out;
            ASSERT_EQ(run(codec, MMCM_COMPRESS, request(kind, s.width, rows), strip, out), MM_OK);
            ours.strips.push_back(out);
        }
        write_tiff(temp("ours.tif"), ours, true);
        EXPECT_EQ(read_tiff(temp("ours.tif")).pixels, img.pixels);
    }
}

// Each input is coded once and decoded twice from the same stream, so the path that knows its
// output size and the one that grows the destination must agree.
TEST_F(Lzw, DecoderCopiesStringsOfEveryLengthWithAndWithoutASize)
{
    // Long runs make strings of hundreds of bytes, most of them repeating their own first
    // byte; a repeated ramp makes strings that grow one byte at a time; noise keeps them short.
    Bytes ramp(70000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i % 251);
    Bytes runs;
    // n goes 1, 4, 13, 40, 121, 364 and on. The remainder keeps a run under 5000 bytes (9841 gives
    // 4841), and the byte value is the low eight bits of n, 108 for 364.
    for (uint32_t n = 1; runs.size() < 120000; n = n * 3 + 1)
        runs.insert(runs.end(), n % 5000, uint8_t(n));
    const Bytes inputs[] = {Bytes(100000, 7), ramp, runs, random_bytes(50000, 3), test_pattern(700, 90, 5)};
    for (const Bytes &input : inputs) {
        Bytes out, back;
        ASSERT_EQ(run(MMCM_LZWN, MMCM_COMPRESS, request(MM_KIND_GREY8, 0, 0, false), input, out), MM_OK);
        for (bool sized : {true, false}) {
            SCOPED_TRACE(sized ? "sized" : "unsized");
            uint32_t width = sized ? uint32_t(input.size()) : 0;
            ASSERT_EQ(run(MMCM_LZWN, MMCM_DECOMPRESS, request(MM_KIND_GREY8, width, sized ? 1 : 0, sized), out, back),
                      MM_OK);
            EXPECT_EQ(back, input);
        }
    }
}

// Codes most significant bit first, at the width the TIFF decoder expects as it goes.
class TiffCodeWriter {
public:
    // The code must fit in width_ bits, or it overwrites bits of the code before it. Fewer than
    // eight bits stay pending between calls, so old ones can fall off the top of acc_.
    void put(uint32_t code)
    {
        acc_ = (acc_ << width_) | code;
        bits_ += width_;
        while (bits_ >= 8) {
            bits_ -= 8;
            out.push_back(uint8_t(acc_ >> bits_));
        }
    }
    // After a code that adds a table entry.
    void added()
    {
        // next_ is the entry the decoder fills next. Callers leave added() out for the first code
        // after a Clear, which adds nothing; counting it would widen the codes one code too soon.
        if (++next_ == 511 || next_ == 1023 || next_ == 2047)
            ++width_;
    }
    void clear()
    {
        // Clear still goes out at the old width. Resetting first would send nine bits where the
        // reader expects up to twelve.
        put(256);
        width_ = 9;
        next_ = 258;
    }
    void finish()
    {
        put(257);
        if (bits_)
            out.push_back(uint8_t(acc_ << (8 - bits_)));
    }
    uint32_t next() const { return next_; }
    Bytes out;

private:
    uint64_t acc_ = 0;
    int bits_ = 0, width_ = 9;
    uint32_t next_ = 258;
};

TEST_F(Lzw, ExpandingStripStopsAtItsRows)
{
    // A decompression bomb: after each Clear a zero, then every code the one not yet in the
    // table (the previous string and one more zero), up to a full table, twenty times over.
    // About 100 KB of codes that would make some 150 MB.
    TiffCodeWriter w;
    // The n-th code after a Clear stands for n zeros. One table has 3837 such codes, making 3837 *
    // 3838 / 2 = 7363203 bytes.
    for (int table = 0; table < 20; ++table) {
        w.clear();
        w.put(0);
        while (w.next() < 4094) {
            // The code names the entry that reading it creates, so put comes before added. The
            // other way round it would point one entry beyond what a decoder can build.
            w.put(w.next());
            w.added();
        }
    }
    w.finish();
    ASSERT_LT(w.out.size(), 120000u);

    // The rows take 10000 bytes. Strings of 1 to 140 zeros make 9870, so only 130 bytes of the
    // 141st string are used, and the input behind it does not matter to the result.
    mmcm_codec_request r = request(MM_KIND_GREY8, 1000, 10);
    r.source = segment(w.out);
    mmmm_segment *dest = segment({});
    uint32_t position = 0;
    ASSERT_EQ(mmcmdp(ctx, MMCM_LZWN, &r, dest, &position), MM_OK);
    EXPECT_EQ(position, 10000u);
    EXPECT_EQ(mmmmgs(ctx, dest), 10000u);
    EXPECT_EQ(contents(dest, 0, position), Bytes(10000, 0));
}

TEST_F(Lzw, DecodingLeavesTheBytesAfterTheRowsAlone)
{
    // A run (strings growing a byte at a time) and then a few single bytes, so that strings
    // of every length come just before the end of the rows.
    for (uint32_t length = 140; length < 180; ++length) {
        // A run of 140 is coded as strings of 1 to 16 bytes (136 in all) and one of 4; other
        // lengths leave other remainders. The tail then sets the distance to the end, so a copy in
        // blocks wider than its string is caught at several offsets.
        for (uint32_t tail = 6; tail < 14; ++tail) {
            Bytes input(length, 7), out;
            for (uint32_t i = 0; i < tail; ++i)
                input.push_back(uint8_t(i));
            const auto size = uint32_t(input.size());
            ASSERT_EQ(run(MMCM_LZWN, MMCM_COMPRESS, request(MM_KIND_GREY8, size, 1), input, out), MM_OK);
            mmcm_codec_request r = request(MM_KIND_GREY8, size, 1);
            r.source = segment(out);
            // The 32 bytes of 0xEE behind the rows show a single byte written too far.
            mmmm_segment *dest = segment(Bytes(size + 32, 0xEE));
            uint32_t position = 0;
            ASSERT_EQ(mmcmdp(ctx, MMCM_LZWN, &r, dest, &position), MM_OK);
            Bytes expected = input;
            expected.resize(size + 32, 0xEE);
            ASSERT_EQ(contents(dest), expected) << length << " + " << tail;
        }
    }
}

// The image data of the first image of a GIF file: its minimum code size and the
// concatenated sub-blocks.
Bytes gif_image_data(const Bytes &file, int *min_code_size)
{
    // Signature and screen descriptor take 6 + 7 bytes. Bit 7 of the byte at 10 announces a global
    // colour table, its low three bits the length: 7 gives 3 << 8 = 768 bytes.
    size_t i = 13;
    if (file[10] & 0x80)
        i += 3u << ((file[10] & 7) + 1);
    while (i < file.size()) {
        // An extension is an introducer, a label and sub-blocks up to one of length zero; it is
        // skipped whole.
        if (file[i] == 0x21) {
            i += 2;
            while (file[i])
                i += file[i] + 1u;
            ++i;
        } else if (file[i] == 0x2C) {
            uint8_t flags = file[i + 9];
            i += 10;
            if (flags & 0x80)
                i += 3u << ((flags & 7) + 1);
            *min_code_size = file[i++];
            Bytes data;
            while (file[i]) {
                data.insert(data.end(), file.begin() + i + 1, file.begin() + i + 1 + file[i]);
                i += file[i] + 1u;
            }
            return data;
        } else {
            // The trailer or an unknown block ends the search; the result is then empty and
            // min_code_size is left unwritten.
            break;
        }
    }
    return {};
}

Bytes read_file(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    Bytes b;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return b;
}

// ASSERT_NE leaves by a plain return and so needs a void function; giflib_pixels returns bytes and
// uses EXPECT instead. GifMakeMapObject wants a power of two for colours.
void write_gif(const std::string &path, uint32_t width, uint32_t height, int colours, const Bytes &pixels)
{
    int error = 0;
    GifFileType *g = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(g, nullptr);
    std::vector<GifColorType> entries(colours);
    for (int i = 0; i < colours; ++i)
        entries[i] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    ColorMapObject *map = GifMakeMapObject(colours, entries.data());
    EGifPutScreenDesc(g, int(width), int(height), 8, 0, map);
    EGifPutImageDesc(g, 0, 0, int(width), int(height), false, nullptr);
    for (uint32_t y = 0; y < height; ++y)
        EGifPutLine(g, const_cast<GifPixelType *>(pixels.data() + size_t(y) * width), int(width));
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
}

Bytes giflib_pixels(const std::string &path)
{
    int error = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(DGifSlurp(g), GIF_OK);
    SavedImage &img = g->SavedImages[0];
    // The pixels are copied out before DGifCloseFile frees the raster.
    Bytes b(img.RasterBits, img.RasterBits + img.ImageDesc.Width * img.ImageDesc.Height);
    DGifCloseFile(g, &error);
    return b;
}

TEST_F(Lzw, GiflibImagesDecodeExactlyAndOursReadBack)
{
    // These palettes make giflib start with codes of 9, 5 and 3 bits, so the width found from the
    // first code is tried at three values.
    const struct {
        uint32_t width, height;
        int colours;
    } shapes[] = {{320, 200, 256}, {97, 53, 16}, {64, 64, 4}};
    for (const auto &s : shapes) {
        Bytes pixels = test_pattern(s.width, s.height, s.colours);
        for (auto &p : pixels)
            p = static_cast<uint8_t>(p % s.colours);
        write_gif(temp("lib.gif"), s.width, s.height, s.colours, pixels);
        int min_code = 0;
        Bytes data = gif_image_data(read_file(temp("lib.gif")), &min_code);
        ASSERT_FALSE(data.empty());
        Bytes out;
        ASSERT_EQ(run(MMCM_GIFC, MMCM_DECOMPRESS, request(MM_KIND_PALETTE8, s.width, s.height), data, out), MM_OK);
        EXPECT_EQ(out, pixels);

        // Our stream (minimum code size 8) wrapped in a GIF file for giflib.
        Bytes ours;
        ASSERT_EQ(run(MMCM_GIFC, MMCM_COMPRESS, request(MM_KIND_PALETTE8, s.width, s.height), pixels, ours), MM_OK);
        Bytes file = {'G', 'I', 'F', '8', '9', 'a', uint8_t(s.width), uint8_t(s.width >> 8), uint8_t(s.height),
                      uint8_t(s.height >> 8), 0xF7, 0, 0};
        for (int i = 0; i < 256; ++i)
            file.insert(file.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
        // Flags 0 mean no local table. The minimum code size is 8 even for the 4-colour image,
        // because it must match the 9-bit codes our stream starts with.
        file.insert(file.end(), {0x2C, 0, 0, 0, 0, uint8_t(s.width), uint8_t(s.width >> 8), uint8_t(s.height),
                                 uint8_t(s.height >> 8), 0, 8});
        // A sub-block length is one byte, hence at most 255, and a zero length would end the data
        // early; i < ours.size() keeps n above zero.
        for (size_t i = 0; i < ours.size(); i += 255) {
            size_t n = std::min<size_t>(255, ours.size() - i);
            file.push_back(uint8_t(n));
            file.insert(file.end(), ours.begin() + i, ours.begin() + i + n);
        }
        file.insert(file.end(), {0, 0x3B});
        FILE *f = std::fopen(temp("ours.gif").c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        EXPECT_EQ(giflib_pixels(temp("ours.gif")), pixels);
    }
}

TEST_F(Lzw, LongGifRunsResetTheTableAt4096)
{
    // This is noise and not runs: 50000 such bytes need many more codes than a 12-bit table has
    // entries, so both sides must renew the table several times.
    Bytes input = random_bytes(50000, 7);
    Bytes out, back;
    ASSERT_EQ(run(MMCM_GIFC, MMCM_COMPRESS, request(MM_KIND_PALETTE8, 50000, 1), input, out), MM_OK);
    ASSERT_EQ(run(MMCM_GIFC, MMCM_DECOMPRESS, request(MM_KIND_PALETTE8, 50000, 1), out, back), MM_OK);
    EXPECT_EQ(back, input);
}

} // namespace
