// The run-length codecs: PackBits against libtiff (tiffcp), and the byte vectors of the
// PackBits, Sun raster and BMP RLE8 codings.
#include "codec_test_support.h"

#include <tiffio.h>

namespace {

// Covers three byte codings that mark a run differently: PackBits by a signed count, Sun raster by
// the escape byte 0x80, BMP by pairs of count and value with a zero count as escape. The two
// request builders differ in whether they flag a size.
class RunLength : public CodecTest {
protected:
    // Without a size this is enough for the PackBits compressor, which codes the source as a plain
    // string; the decompressor refuses it.
    mmcm_codec_request bytes_request(uint32_t kind = MM_KIND_GREY8)
    {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND;
        r.kind = kind;
        return r;
    }
    mmcm_codec_request image_request(uint32_t kind, uint32_t width, uint32_t height)
    {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
        r.kind = kind;
        r.width = width;
        r.height = height;
        return r;
    }
};

Bytes repeat(size_t n, uint8_t v)
{
    return Bytes(n, v);
}

Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(RunLength, PackBitsPackets)
{
    Bytes distinct(129);
    for (int i = 0; i < 129; ++i)
        distinct[i] = static_cast<uint8_t>(i);
    // 0xFE is -2 and gives 1 + 2 = 3 copies. A run stops at 128 copies (0x81, -127), so 130 nines
    // leave two, sent as a literal group with count byte 1. Literal groups stop at 128 bytes too,
    // hence 127 and then 0 for the last one.
    struct Case {
        Bytes in, out;
    } cases[] = {
        {{65, 65, 65, 66}, {0xFE, 65, 0, 66}},
        {repeat(130, 9), {0x81, 9, 1, 9, 9}},
        {distinct, cat(cat({127}, Bytes(distinct.begin(), distinct.begin() + 128)), {0, 128})},
        {{}, {}},
    };
    for (const Case &c : cases) {
        Bytes out;
        ASSERT_EQ(run(MMCM_PBIT, MMCM_COMPRESS, bytes_request(), c.in, out), MM_OK);
        EXPECT_EQ(out, c.out);
        Bytes back;
        if (c.in.empty())
            continue;
        ASSERT_EQ(run(MMCM_PBIT, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, uint32_t(c.in.size()), 1), out, back),
                  MM_OK);
        EXPECT_EQ(back, c.in);
    }
}

// The count follows the general rule, 1 - (-128) = 129. Many PackBits readers skip 0x80 as a
// no-op; here the byte after it belongs to the run.
TEST_F(RunLength, PackBitsMinus128Gives129Copies)
{
    Bytes out;
    ASSERT_EQ(run(MMCM_PBIT, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, 129, 1), {0x80, 5}, out), MM_OK);
    EXPECT_EQ(out, repeat(129, 5));
}

TEST_F(RunLength, PackBitsTwoByteUnits)
{
    Bytes in = {1, 2, 1, 2, 3, 4, 5, 6};
    Bytes out;
    ASSERT_EQ(run(MMCM_PBIT, MMCM_COMPRESS, bytes_request(MM_KIND_PIXEL16), in, out), MM_OK);
    // For this kind the counts are in units of two bytes: 0xFF repeats the unit 1, 2 twice, and 1
    // announces two literal units, the bytes 3 to 6.
    EXPECT_EQ(out, (Bytes{0xFF, 1, 2, 1, 3, 4, 5, 6}));
    Bytes back;
    ASSERT_EQ(run(MMCM_PBIT, MMCM_DECOMPRESS, image_request(MM_KIND_PIXEL16, 4, 1), out, back), MM_OK);
    EXPECT_EQ(back, in);
}

TEST_F(RunLength, PackBitsDecodeNeedsAnEstimateAndFlagsTruncation)
{
    Bytes out;
    // The packet is complete, so the status comes from the missing size.
    EXPECT_EQ(run(MMCM_PBIT, MMCM_DECOMPRESS, bytes_request(), {0, 1}, out), MM_MISSING_FIELDS);
    // 5 promises six literals and two follow; the 0x85 below is a run without the byte to repeat.
    EXPECT_EQ(run(MMCM_PBIT, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, 8, 1), {5, 1, 2}, out), MM_DAMAGED);
    EXPECT_EQ(run(MMCM_PBIT, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, 8, 1), {0x85}, out), MM_DAMAGED);
}

TEST_F(RunLength, PackBitsStripsFromTiffcpDecodeExactly)
{
    // Bilevel rows of 301 pixels end inside a byte and take (301 + 7) / 8 = 38 bytes. The last
    // strips are short, with 13, 8 and 1 rows.
    const struct {
        uint32_t width, height;
        uint16_t samples, bits, photometric;
    } shapes[] = {{173, 61, 1, 8, 1}, {64, 40, 3, 8, 2}, {301, 17, 1, 1, 0}};
    for (const auto &s : shapes) {
        TiffImage img;
        img.width = s.width;
        img.height = s.height;
        img.samples = s.samples;
        img.bits = s.bits;
        img.photometric = s.photometric;
        img.rows_per_strip = 16;
        uint32_t stride = (s.width * s.samples * s.bits + 7) / 8;
        img.pixels = test_pattern(stride, s.height, s.width);
        write_tiff(temp("plain.tif"), img, false);
        shell("tiffcp -c packbits -r 16 " + temp("plain.tif") + " " + temp("pb.tif"));
        TiffImage packed = read_tiff(temp("pb.tif"));
        ASSERT_EQ(packed.compression, COMPRESSION_PACKBITS);
        Bytes all;
        for (size_t i = 0; i < packed.strips.size(); ++i) {
            uint32_t rows = std::min<uint32_t>(16, s.height - uint32_t(i) * 16);
            uint32_t kind = s.bits == 1 ? MM_KIND_BILEVEL : s.samples == 3 ? MM_KIND_RGB24 : MM_KIND_GREY8;
            Bytes out;
            ASSERT_EQ(run(MMCM_PBIT, MMCM_DECOMPRESS, image_request(kind, s.width, rows), packed.strips[i], out),
                      MM_OK);
            all.insert(all.end(), out.begin(), out.end());
        }
        EXPECT_EQ(all, img.pixels);

        // And the other way: our strips, read back by libtiff.
        TiffImage ours = img;
        ours.compression = COMPRESSION_PACKBITS;
        ours.strips.clear();
        for (uint32_t y = 0; y < s.height; y += 16) {
            uint32_t rows = std::min<uint32_t>(16, s.height - y);
            Bytes strip(img.pixels.begin() + size_t(y) * stride, img.pixels.begin() + size_t(y + rows) * stride);
            Bytes out;
            // The grey byte kind serves the RGB and bilevel strips too. No row length is passed,
            // so a packet may run across the end of a row.
            ASSERT_EQ(run(MMCM_PBIT, MMCM_COMPRESS, bytes_request(), strip, out), MM_OK);
            ours.strips.push_back(out);
        }
        write_tiff(temp("ours.tif"), ours, true);
        EXPECT_EQ(read_tiff(temp("ours.tif")).pixels, img.pixels);
    }
}

TEST_F(RunLength, SunRasterVectors)
{
    // A run is 0x80, the count less one, and the value. 300 fours become 0xFF (256 copies) and
    // 0x2B (44). Of 257 sevens one is left over and goes out as a plain byte.
    struct Case {
        Bytes in, out;
    } cases[] = {
        {{5, 5}, {0x80, 0x01, 0x05}},
        {{0x80, 0x80}, {0x80, 0x01, 0x80}},
        {cat(repeat(300, 4), repeat(2, 9)), {0x80, 0xFF, 4, 0x80, 0x2B, 4, 0x80, 1, 9}},
        {cat(repeat(257, 7), {1}), {0x80, 0xFF, 7, 7, 1}},
    };
    for (const Case &c : cases) {
        auto r = image_request(MM_KIND_GREY8, uint32_t(c.in.size()), 1);
        Bytes out;
        ASSERT_EQ(run(MMCM_SRLE, MMCM_COMPRESS, r, c.in, out), MM_OK);
        EXPECT_EQ(out, c.out);
        Bytes back(c.in.size() + 10, 0xEE);
        mmcm_codec_request d = r;
        d.source = segment(out);
        // This decoder does not grow its destination, so the segment is made as long as the
        // output. The odd start value of position shows that the decoder sets it and does not add
        // to it.
        mmmm_segment *dest = segment(Bytes(c.in.size()));
        uint32_t position = 1234;
        ASSERT_EQ(mmcmdp(ctx, MMCM_SRLE, &d, dest, &position), MM_OK);
        EXPECT_EQ(position, c.in.size());
        EXPECT_EQ(contents(dest), c.in);
    }
    Bytes single80;
    ASSERT_EQ(run(MMCM_SRLE, MMCM_COMPRESS, image_request(MM_KIND_GREY8, 2, 1), {0x80, 0x05}, single80), MM_OK);
    // A lone 0x80 sent plain would read as an escape, so it becomes 0x80, 0x00 with no value byte
    // after it.
    EXPECT_EQ(single80, (Bytes{0x80, 0x00, 0x05}));
}

TEST_F(RunLength, SunRasterRefusesBadSizesAndKinds)
{
    Bytes out;
    EXPECT_EQ(run(MMCM_SRLE, MMCM_COMPRESS, image_request(MM_KIND_GREY8, 4, 1), {1, 2, 3}, out), MM_DAMAGED);
    EXPECT_EQ(run(MMCM_SRLE, MMCM_COMPRESS, image_request(MM_KIND_RGB24, 2, 1), {1, 2}, out), MM_DAMAGED);
    EXPECT_EQ(run(MMCM_SRLE, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, 4, 1), {}, out), MM_DAMAGED);
    EXPECT_EQ(run(MMCM_SRLE, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, 4, 1), {0x80, 3}, out), MM_DAMAGED);
    // The destination is not grown: output past its end is a short write.
    EXPECT_EQ(run(MMCM_SRLE, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, 4, 1), {0x80, 3, 1}, out), MM_DAMAGED);
}

TEST_F(RunLength, BmpRle8Vectors)
{
    Bytes out;
    ASSERT_EQ(run(MMCM_BRLE, MMCM_COMPRESS, image_request(MM_KIND_PALETTE8, 4, 1), {7, 7, 7, 7}, out), MM_OK);
    // After the run, 0, 0 ends the row and 0, 1 the bitmap.
    EXPECT_EQ(out, (Bytes{4, 7, 0, 0, 0, 1}));

    // Two rows of width 6 (stride 8): a literal group, then a pair and singles.
    Bytes image = {1, 2, 3, 4, 5, 6, 0, 0, 9, 9, 8, 1, 2, 2, 0, 0};
    ASSERT_EQ(run(MMCM_BRLE, MMCM_COMPRESS, image_request(MM_KIND_PALETTE8, 6, 2), image, out), MM_OK);
    // Six literals are an even number and need no filler byte. The 8 and the 1 go out as runs of
    // one, because 0, 2 is the offset escape and a literal group has at least three pixels. The
    // two stride bytes of a row are not coded and decode to zero.
    EXPECT_EQ(out, (Bytes{0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 2, 9, 1, 8, 1, 1, 2, 2, 0, 0, 0, 1}));
    Bytes back;
    ASSERT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, image_request(MM_KIND_PALETTE8, 6, 2), out, back), MM_OK);
    EXPECT_EQ(back, image);

    // The compressor takes 8-bit pixels only, although the decompressor also reads 4-bit ones.
    EXPECT_EQ(run(MMCM_BRLE, MMCM_COMPRESS, image_request(MM_KIND_PALETTE4, 4, 1), {1, 2}, out), MM_UNSUPPORTED);
}

TEST_F(RunLength, BmpRleDecodeErrors)
{
    Bytes out;
    auto r8 = image_request(MM_KIND_PALETTE8, 4, 1);
    // Two of four pixels, an end of row, and then no more data.
    EXPECT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, r8, {2, 7, 0, 0}, out), MM_DAMAGED);
    // 0, 2 is the offset escape, which gets a status of its own and is not taken for damage.
    EXPECT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, r8, {2, 7, 0, 2, 1, 1}, out), MM_UNSUPPORTED);
    // The row is full and pixels past the width follow, but no end of row comes.
    EXPECT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, r8, {4, 7, 5, 5}, out), MM_DAMAGED);
    EXPECT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, r8, {4, 7}, out), MM_DAMAGED);
    // Closing the last row with 0, 0 is enough; the 0, 1 of the bitmap may be absent.
    EXPECT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, r8, {4, 7, 1, 0, 0, 0}, out), MM_OK);
    EXPECT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, image_request(MM_KIND_GREY8, 4, 1), {4, 7, 0, 1}, out),
              MM_MISSING_FIELDS);
    // RLE4: nibbles alternate, absolute runs are nibble-packed and padded to words.
    ASSERT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, image_request(MM_KIND_PALETTE4, 7, 1), {3, 0x12, 0, 4, 0x34, 0x56, 0, 1},
                  out),
              MM_OK);
    // The run of three gives 1, 2, 1, so the literals 3, 4, 5, 6 start in the low half of a byte.
    // The unused last half is zero.
    EXPECT_EQ(out, (Bytes{0x12, 0x13, 0x45, 0x60}));
}

// Rows coded to their padded width, as ImageMagick writes them: the runs and literal pixels
// past the width are read and dropped; a row that never ends is still damaged.
TEST_F(RunLength, BmpRlePaddedRowsDropThePadding)
{
    Bytes out;
    auto r8 = image_request(MM_KIND_PALETTE8, 5, 2);
    // First row: four 7, one 9, three zeros past the width, end. Second row: five literals and a
    // filler byte, then three literals past the width with their filler, and the end of the
    // bitmap.
    ASSERT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, r8, {4, 7, 1, 9, 3, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 3, 6, 6, 6, 0, 0, 1},
                  out),
              MM_OK);
    EXPECT_EQ(out, (Bytes{7, 7, 7, 7, 9, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
    ASSERT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, image_request(MM_KIND_PALETTE4, 5, 1), {5, 0x12, 3, 0, 0, 1}, out), MM_OK);
    EXPECT_EQ(out, (Bytes{0x12, 0x12, 0x10, 0}));
    // Eight runs of padding without an end of row, so dropping pixels must not hide that the data
    // ran out.
    EXPECT_EQ(run(MMCM_BRLE, MMCM_DECOMPRESS, r8, {5, 7, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0}, out),
              MM_DAMAGED);
}

} // namespace
