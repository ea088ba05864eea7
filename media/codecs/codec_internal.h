// What the codecs share inside the codec library: the routines of each codec for the
// registry, and the helpers that give a codec contiguous input and grow its destination.
#pragma once

#include "mm_codec.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace mmcodec {

// Routines of the built-in codecs, one family per source file.
void lzw_estimate(ut_context *, uint16_t, mmcm_codec_request *, mmcm_estimate *, int);
int lzw_compress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int lzw_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int gif_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);

void packbits_estimate(ut_context *, uint16_t, mmcm_codec_request *, mmcm_estimate *, int);
int packbits_compress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int packbits_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *,
                        uint32_t);
int sunrle_compress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int sunrle_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
void bmprle_estimate(ut_context *, uint16_t, mmcm_codec_request *, mmcm_estimate *, int);
int bmprle_compress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int bmprle_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);

void fax_estimate(ut_context *, uint16_t, mmcm_codec_request *, mmcm_estimate *, int);
int fax_compress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int fax_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);

void sound_estimate(ut_context *, uint16_t, mmcm_codec_request *, mmcm_estimate *, int);
int sound_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int msadpcm_compress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *, uint32_t);
int msadpcm_decompress(ut_context *, uint16_t, void **, mmcm_codec_request *, mmmm_segment *, uint32_t *,
                       uint32_t);

// Working words a codec keeps in the context's codec registry from call to call, grown to
// the most ever asked for and released with the registry, so that a reader calling a codec
// once per strip of a wide image pays for the memory once; null without a registry. The
// words are not cleared, and the next call of any codec may reuse them.
uint32_t *codec_scratch(ut_context *context, size_t count);

// The input bytes of a request: the source range (clamped to the segment) or the whole source.
void input_range(ut_context *context, const mmcm_codec_request *request, uint32_t *offset, uint32_t *length);

// Bytes per row of a pixel kind as the estimates count them; 0 for kinds without rows.
uint32_t row_bytes(uint32_t kind, uint32_t width);

// A contiguous view of segment bytes: the locked block when one block holds them all,
// else a private copy.
class Input {
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();
    // 0, or 12 when the copy cannot be made.
    int open(ut_context *context, mmmm_segment *segment, uint32_t offset, uint32_t length);
    const uint8_t *data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    ut_context *context_ = nullptr;
    mmmm_segment *locked_ = nullptr;
    uint32_t lock_offset_ = 0;
    const uint8_t *data_ = nullptr;
    uint32_t size_ = 0;
    std::vector<uint8_t> copy_;
};

// Grows the segment to at least size bytes; 0, or 12 when that fails or size overflows.
int ensure_size(ut_context *context, mmmm_segment *segment, uint64_t size);

// Runs a codec body, turning an exhausted heap into status 12 so that no exception leaves
// the library.
template <typename F> int guarded(F &&body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return MM_NO_MEMORY;
    }
}

} // namespace mmcodec

namespace mmcodec {

// A writable area of the destination: the locked block when one block holds it, else a
// private buffer copied in at close. The destination must already be long enough.
class OutputArea {
public:
    OutputArea() = default;
    OutputArea(const OutputArea &) = delete;
    OutputArea &operator=(const OutputArea &) = delete;
    ~OutputArea() { close(0); }
    void open(ut_context *context, mmmm_segment *segment, uint32_t offset, uint32_t size);
    uint8_t *data() { return data_; }
    // Keeps the first `used` bytes (copying them in when they were staged) and releases the area.
    void close(uint32_t used);

private:
    ut_context *context_ = nullptr;
    mmmm_segment *segment_ = nullptr;
    uint32_t offset_ = 0;
    bool locked_ = false;
    uint8_t *data_ = nullptr;
    std::vector<uint8_t> staged_;
};

} // namespace mmcodec

namespace mmcodec::jpeg {

// The inverse DCT of one block of dequantised coefficients (natural order, 16-byte aligned)
// into eight rows of out, by the vector form or the scalar one; false when the vector form
// is not there or left the block (values beyond 16 bits) and wrote nothing. The vector form
// is the widest the processor has, or (widest false) the 128-bit one.
bool inverse_dct(const int32_t *coef, uint8_t *out, size_t stride, bool vector, bool widest = true);

// One row of RGB from luma and chroma halved across (width pixels, chroma for every two), by
// the vector forms up to form (0 none, 1 the 128-bit one, 2 the widest) that the processor has.
void colour_row_h2(const uint8_t *ys, const uint8_t *bs, const uint8_t *rs, uint8_t *out, uint32_t width, int form);

} // namespace mmcodec::jpeg
