// The fax codecs: strips from tiffcp (Group 3 one-dimensional, Group 4) and libtiff's
// Modified Huffman decode bit-identical, our strips read back through libtiff, and the
// bit vectors of the codes.
#include "codec_test_support.h"

#include <tiffio.h>

namespace {

class Fax : public CodecTest {
protected:
    mmcm_codec_request request(uint32_t width, uint32_t height, uint32_t kind = MM_KIND_BILEVEL)
    {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
        r.kind = kind;
        r.width = width;
        r.height = height;
        return r;
    }
};

// A page-like bilevel image in libtiff's sense (bit 1 black): text-ish blocks, lines,
// long runs beyond 2560 pixels and noise.
Bytes page(uint32_t width, uint32_t height, uint32_t seed)
{
    uint32_t stride = (width + 7) / 8;
    Bytes noise = test_pattern(stride, height, seed);
    Bytes b(size_t(stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            bool black;
            if (y % 50 == 7)
                black = x > 30 && x < width - 30;
            else if ((y / 9) % 3 == 1)
                black = ((x / 5) * 7 + y) % 11 < 4 && x % 97 < 80;
            else if (y % 50 > 40)
                black = (noise[size_t(y) * stride + x / 8] >> (x % 8)) & 1;
            else
                black = x == y % width;
            if (black)
                b[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return b;
}

Bytes inverted(Bytes b)
{
    for (auto &v : b)
        v = uint8_t(~v);
    return b;
}

// Packs a string of 0 and 1 (blanks ignored) into bytes, most significant bit first.
Bytes from_bits(const std::string &bits)
{
    Bytes b;
    int n = 0;
    for (char c : bits) {
        if (c == ' ')
            continue;
        if (n % 8 == 0)
            b.push_back(0);
        if (c == '1')
            b.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return b;
}

// Our rows are 1 for white, unused bits white; libtiff's bilevel rows are 0 for white.
Bytes ours_from_libtiff(const Bytes &rows)
{
    return inverted(rows);
}

TEST_F(Fax, BitVectors)
{
    Bytes out;
    ASSERT_EQ(run(MMCM_HFG3, MMCM_COMPRESS, request(16, 1), {0xFF, 0xFF}, out), MM_OK);
    EXPECT_EQ(out, (Bytes{0xA8}));
    ASSERT_EQ(run(MMCM_FXG3, MMCM_COMPRESS, request(8, 1), {0xFF}, out), MM_OK);
    EXPECT_EQ(out, (Bytes{0x00, 0x19, 0x80, 0x08}));
    // 3000 white pixels: make-up 2560 (000000011111), make-up 384 (00110111), white 56 (01011001).
    ASSERT_EQ(run(MMCM_HFG3, MMCM_COMPRESS, request(3000, 1), Bytes(375, 0xFF), out), MM_OK);
    EXPECT_EQ(out, (Bytes{0x01, 0xF3, 0x75, 0x90}));
    Bytes back;
    ASSERT_EQ(run(MMCM_HFG3, MMCM_DECOMPRESS, request(3000, 1), out, back), MM_OK);
    EXPECT_EQ(back, Bytes(375, 0xFF));
}

TEST_F(Fax, DecoderErrorsAndEdges)
{
    Bytes out;
    // Group 3: EOL, white 8, EOL, then a second row without its EOL before a third.
    Bytes g3;
    ASSERT_EQ(run(MMCM_FXG3, MMCM_COMPRESS, request(8, 3), {0xFF, 0x00, 0xFF}, g3), MM_OK);
    ASSERT_EQ(run(MMCM_FXG3, MMCM_DECOMPRESS, request(8, 3), g3, out), MM_OK);
    EXPECT_EQ(out, (Bytes{0xFF, 0x00, 0xFF}));
    // The last row may lack its EOL.
    Bytes no_last_eol = from_bits("000000000001 10011 000000000001 00110101 000101 000000000001 10011");
    ASSERT_EQ(run(MMCM_FXG3, MMCM_DECOMPRESS, request(8, 3), no_last_eol, out), MM_OK);
    EXPECT_EQ(out, (Bytes{0xFF, 0x00, 0xFF}));
    // A middle row without EOL: row 1 = white 8, then at once another white 8.
    Bytes missing = {0x00, 0x19, 0x99, 0x80, 0x08};
    EXPECT_EQ(run(MMCM_FXG3, MMCM_DECOMPRESS, request(8, 3), missing, out), MM_BAD_DATA);
    EXPECT_EQ(run(MMCM_FXG3, MMCM_DECOMPRESS, request(8, 1, MM_KIND_GREY8), g3, out), MM_MISSING_FIELDS);
    mmcm_codec_request unsized{};
    unsized.mask = MMCM_REQ_KIND;
    unsized.kind = MM_KIND_BILEVEL;
    EXPECT_EQ(run(MMCM_FXG4, MMCM_DECOMPRESS, unsized, g3, out), MM_BAD_DATA);
    // Group 4: an extension code (0000001) is refused; an all-zero run code is damage.
    EXPECT_EQ(run(MMCM_FXG4, MMCM_DECOMPRESS, request(8, 1), {0x02, 0x00}, out), MM_BAD_DATA);
    EXPECT_EQ(run(MMCM_HFG3, MMCM_DECOMPRESS, request(8, 1), {0x00, 0x00}, out), MM_DAMAGED);
    // A black run past the row end is cut: white 2 (0111), black 63 (000001100111).
    ASSERT_EQ(run(MMCM_HFG3, MMCM_DECOMPRESS, request(8, 1), {0x70, 0x67}, out), MM_OK);
    EXPECT_EQ(out, (Bytes{0xC0}));
}

struct Shape {
    uint32_t width, height, rows_per_strip;
};
const Shape kShapes[] = {{1728, 120, 40}, {2600, 30, 30}, {77, 90, 25}};

TEST_F(Fax, TiffcpStripsDecodeBitIdentical)
{
    const struct {
        const char *option;
        uint16_t codec;
    } kinds[] = {{"g3:1d", MMCM_FXG3}, {"g4", MMCM_FXG4}};
    for (const Shape &s : kShapes)
        for (const auto &k : kinds) {
            TiffImage img;
            img.width = s.width;
            img.height = s.height;
            img.bits = 1;
            img.photometric = PHOTOMETRIC_MINISWHITE;
            img.rows_per_strip = s.rows_per_strip;
            img.pixels = page(s.width, s.height, s.width);
            write_tiff(temp("plain.tif"), img, false);
            shell(std::string("tiffcp -c ") + k.option + " -r " + std::to_string(s.rows_per_strip) + " " +
                  temp("plain.tif") + " " + temp("fax.tif"));
            TiffImage fax = read_tiff(temp("fax.tif"));
            ASSERT_EQ(fax.fill_order, 1);
            Bytes all;
            for (size_t i = 0; i < fax.strips.size(); ++i) {
                uint32_t rows = std::min(s.rows_per_strip, s.height - uint32_t(i) * s.rows_per_strip);
                Bytes out;
                ASSERT_EQ(run(k.codec, MMCM_DECOMPRESS, request(s.width, rows), fax.strips[i], out), MM_OK)
                    << k.option << " strip " << i;
                all.insert(all.end(), out.begin(), out.end());
            }
            // Compare the pixels; the unused bits of each row are white on our side.
            Bytes expected = ours_from_libtiff(img.pixels);
            EXPECT_EQ(all, expected) << k.option << " width " << s.width;
        }
}

TEST_F(Fax, OurStripsReadBackThroughLibtiff)
{
    const struct {
        uint16_t codec, compression;
    } kinds[] = {{MMCM_HFG3, COMPRESSION_CCITTRLE}, {MMCM_FXG3, COMPRESSION_CCITTFAX3}, {MMCM_FXG4, COMPRESSION_CCITTFAX4}};
    for (const Shape &s : kShapes)
        for (const auto &k : kinds) {
            TiffImage img;
            img.width = s.width;
            img.height = s.height;
            img.bits = 1;
            img.photometric = PHOTOMETRIC_MINISWHITE;
            img.rows_per_strip = s.rows_per_strip;
            img.compression = k.compression;
            img.pixels = page(s.width, s.height, s.height);
            uint32_t stride = (s.width + 7) / 8;
            Bytes ours = ours_from_libtiff(img.pixels);
            for (uint32_t y = 0; y < s.height; y += s.rows_per_strip) {
                uint32_t rows = std::min(s.rows_per_strip, s.height - y);
                Bytes strip(ours.begin() + size_t(y) * stride, ours.begin() + size_t(y + rows) * stride);
                Bytes out;
                ASSERT_EQ(run(k.codec, MMCM_COMPRESS, request(s.width, rows), strip, out), MM_OK);
                img.strips.push_back(out);
                Bytes back;
                ASSERT_EQ(run(k.codec, MMCM_DECOMPRESS, request(s.width, rows), out, back), MM_OK);
                EXPECT_EQ(back, strip);
            }
            write_tiff(temp("ours.tif"), img, true);
            TiffImage read = read_tiff(temp("ours.tif"));
            // libtiff leaves the unused bits of a row clear; ours are set (white).
            Bytes expected = img.pixels;
            if (s.width % 8)
                for (uint32_t y = 0; y < s.height; ++y)
                    expected[size_t(y) * stride + stride - 1] &= uint8_t(0xFF << (8 - s.width % 8));
            EXPECT_EQ(read.pixels, expected) << "compression " << k.compression << " width " << s.width;
        }
}

TEST_F(Fax, LibtiffModifiedHuffmanDecodesBitIdentical)
{
    for (const Shape &s : kShapes) {
        TiffImage img;
        img.width = s.width;
        img.height = s.height;
        img.bits = 1;
        img.photometric = PHOTOMETRIC_MINISWHITE;
        img.rows_per_strip = s.height;
        img.pixels = page(s.width, s.height, 3);
        // libtiff codes compression 2 when it writes the strip itself.
        TIFF *t = TIFFOpen(temp("mh.tif").c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.height);
        ASSERT_GT(TIFFWriteEncodedStrip(t, 0, img.pixels.data(), tmsize_t(img.pixels.size())), 0);
        TIFFClose(t);
        TiffImage mh = read_tiff(temp("mh.tif"));
        ASSERT_EQ(mh.compression, COMPRESSION_CCITTRLE);
        Bytes out;
        ASSERT_EQ(run(MMCM_HFG3, MMCM_DECOMPRESS, request(s.width, s.height), mh.strips[0], out), MM_OK);
        EXPECT_EQ(out, ours_from_libtiff(img.pixels));
    }
}

} // namespace
