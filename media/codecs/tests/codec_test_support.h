// Shared by the codec tests: a context with the codec manager started, segments made from
// byte vectors, temporary files, and TIFF files written and read through libtiff, the
// reference the codecs are checked against.
#pragma once

#include "mm_codec.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class CodecTest : public ::testing::Test {
protected:
    CodecTest();
    ~CodecTest() override;
    mmmm_segment *segment(const Bytes &bytes);
    Bytes contents(mmmm_segment *s, uint32_t from = 0, uint32_t count = 0xFFFFFFFFu);
    // Runs a codec once over the bytes; returns status, fills out with the destination bytes
    // from 0 to the output position.
    int run(uint16_t codec, int direction, mmcm_codec_request request, const Bytes &input, Bytes &out);
    std::string temp(const std::string &name) const;

    ut_context *ctx = nullptr;
    TemporaryFolder folder{"quendal-codec"};
    std::string dir = folder.str();
    std::vector<mmmm_segment *> made;
};

// Runs a shell command; fails the test when it does not exit 0.
void shell(const std::string &command);

struct TiffImage {
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 8, photometric = 1, compression = 1, predictor = 1, fill_order = 1;
    uint32_t rows_per_strip = 0;
    uint32_t group3_options = 0;
    Bytes pixels;                 // decoded rows, packed
    std::vector<Bytes> strips;    // raw strips as stored
};

// Writes pixels (compression 1) or the given raw strips (any compression) into a TIFF.
void write_tiff(const std::string &path, const TiffImage &image, bool raw);
// Reads the tags, the raw strips and (through libtiff's codecs) the decoded pixels.
TiffImage read_tiff(const std::string &path);

// A reproducible image with runs, gradients and noise, rows of `stride` bytes.
Bytes test_pattern(uint32_t stride, uint32_t rows, uint32_t seed);
