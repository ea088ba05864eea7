/*
 * Gives the codec tests their shared ground: a live codec context, segments filled from byte
 * vectors, a one-call codec run, and TIFF files exchanged with libtiff. The fixture's constructor
 * starts the codec manager, each segment it makes joins one list, and the destructor works back
 * through list, manager and context in that order. A run wraps the input in a segment, hands the
 * codec an empty destination and copies back what lies before the output position. TIFF writing
 * takes either decoded rows or ready-made strips, while reading returns both forms of the same
 * image, so a test can compare at either level.
 */
#include "codec_test_support.h"

#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

CodecTest::CodecTest()
{
    ctx = utcnc();
    EXPECT_EQ(mmcmst(ctx, nullptr), MM_OK);
}

CodecTest::~CodecTest()
{
    // The release calls need ctx, so the segments go first, then the manager, and the context
    // last.
    for (mmmm_segment *s : made)
        mmmmsf(ctx, s);
    mmcmsd(ctx);
    EXPECT_EQ(utcnd(ctx), 0);
}

mmmm_segment *CodecTest::segment(const Bytes &bytes)
{
    mmmm_segment *s = mmmmsa(ctx, static_cast<uint32_t>(bytes.size()), nullptr);
    // An empty vector skips the store and leaves a segment of size 0, which is how run gets its
    // destination.
    if (!bytes.empty())
        mmmmss(ctx, s, bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    made.push_back(s);
    return s;
}

Bytes CodecTest::contents(mmmm_segment *s, uint32_t from, uint32_t count)
{
    uint32_t size = mmmmgs(ctx, s);
    // This test comes first so that size - from below cannot wrap. With size 10 and from 4, the
    // default count of 0xFFFFFFFF is cut to 6; testing from + count instead would overflow.
    if (from >= size)
        return {};
    if (count > size - from)
        count = size - from;
    Bytes b(count);
    mmmmsg(ctx, s, b.data(), from, count);
    return b;
}

int CodecTest::run(uint16_t codec, int direction, mmcm_codec_request request, const Bytes &input, Bytes &out)
{
    // The request is a by-value copy, so the caller's source field stays as it was.
    request.source = segment(input);
    mmmm_segment *dest = segment({});
    uint32_t position = 0;
    int status = direction == MMCM_COMPRESS ? mmcmcp(ctx, codec, &request, dest, &position)
                                            : mmcmdp(ctx, codec, &request, dest, &position);
    // Copied whatever the status, so after a failure out holds the bytes before the position
    // reached, not the previous contents.
    out = contents(dest, 0, position);
    return status;
}

std::string CodecTest::temp(const std::string &name) const
{
    return dir + "/" + name;
}

void shell(const std::string &command)
{
    int rc = std::system((command + " 2>&1").c_str());
    // A fatal assertion leaves only this function; the calling test goes on to its next statement.
    ASSERT_EQ(rc, 0) << command;
}

void write_tiff(const std::string &path, const TiffImage &image, bool raw)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, image.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, image.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, raw ? image.compression : COMPRESSION_NONE);
    // Zero rows per strip puts the whole image into one strip.
    uint32_t rps = image.rows_per_strip ? image.rows_per_strip : image.height;
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
    // libtiff ties this tag and the Group 3 options to particular codecs, so they are set after
    // the compression and only when strips are stored ready-coded.
    if (raw && image.predictor != 1)
        TIFFSetField(t, TIFFTAG_PREDICTOR, image.predictor);
    if (raw && image.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, image.group3_options);
    if (raw) {
        for (size_t i = 0; i < image.strips.size(); ++i)
            TIFFWriteRawStrip(t, static_cast<uint32_t>(i), const_cast<uint8_t *>(image.strips[i].data()),
                              static_cast<tmsize_t>(image.strips[i].size()));
    } else {
        // Rows are padded to whole bytes: 77 pixels of one 1-bit sample take (77 + 7) / 8 = 10
        // bytes.
        size_t row = (size_t(image.width) * image.samples * image.bits + 7) / 8;
        for (uint32_t y = 0; y < image.height; ++y)
            TIFFWriteScanline(t, const_cast<uint8_t *>(image.pixels.data() + y * row), y, 0);
    }
    TIFFClose(t);
}

TiffImage read_tiff(const std::string &path)
{
    TiffImage image;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr);
    if (!t)
        return image;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &image.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &image.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &image.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &image.predictor);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &image.fill_order);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &image.rows_per_strip);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &image.photometric);
    if (image.compression == COMPRESSION_CCITTFAX3)
        TIFFGetFieldDefaulted(t, TIFFTAG_GROUP3OPTIONS, &image.group3_options);
    tstrip_t n = TIFFNumberOfStrips(t);
    uint64_t *counts = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    for (tstrip_t i = 0; i < n; ++i) {
        Bytes raw(counts[i]);
        TIFFReadRawStrip(t, i, raw.data(), static_cast<tmsize_t>(raw.size()));
        image.strips.push_back(raw);
    }
    size_t row = TIFFScanlineSize(t);
    image.pixels.resize(row * image.height);
    // An absent rows-per-strip tag defaults to the largest 32-bit value, hence the cut to the
    // image height. Strip i then starts at row i * rps: with 40 rows per strip, strip 2 lands at
    // row 80.
    uint32_t rps = image.rows_per_strip < image.height ? image.rows_per_strip : image.height;
    for (tstrip_t i = 0; i < n; ++i)
        TIFFReadEncodedStrip(t, i, image.pixels.data() + size_t(i) * rps * row, -1);
    TIFFClose(t);
    return image;
}

Bytes test_pattern(uint32_t stride, uint32_t rows, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size_t(stride) * rows);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < stride; ++x) {
            uint8_t v;
            // Tiles 37 bytes wide and 11 rows high cycle through gradient, flat, narrow noise (100
            // to 106) and full noise. At x = 40, y = 0 the sum is 1, so the byte is 200. The
            // generator advances only in the noise tiles, so the same stride, rows and seed give
            // the same bytes.
            switch ((x / 37 + y / 11) % 4) {
            case 0: v = static_cast<uint8_t>(x + y); break;
            case 1: v = 200; break;
            case 2: v = static_cast<uint8_t>(rng() % 7 + 100); break;
            default: v = static_cast<uint8_t>(rng()); break;
            }
            b[size_t(y) * stride + x] = v;
        }
    return b;
}
