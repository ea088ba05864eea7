// Input views and destination growth shared by every codec.
#include "codec_internal.h"

#include <cstring>

namespace mmcodec {

// Gives codecs contiguous bytes to read and a place to write. input_range clamps the requested
// span, Input exposes it, ensure_size grows the destination, and OutputArea hands out a write area
// that close() commits. Both views lock the segment in place when the lock covers enough bytes,
// and otherwise work through a private buffer.
void input_range(ut_context *context, const mmcm_codec_request *request, uint32_t *offset, uint32_t *length)
{
    uint32_t size = request->source ? mmmmgs(context, request->source) : 0;
    if (!(request->mask & MMCM_REQ_RANGE)) {
        *offset = 0;
        *length = size;
        return;
    }
    *offset = request->source_offset < size ? request->source_offset : size;
    uint32_t left = size - *offset;
    *length = request->source_length < left ? request->source_length : left;
}

// Kinds under a byte per pixel round up: 9 bilevel pixels take (9 + 7) / 8 = 2 bytes. An unlisted
// kind yields 0.
uint32_t row_bytes(uint32_t kind, uint32_t width)
{
    switch (kind) {
    case MM_KIND_SAMPLES16:
    case MM_KIND_PIXEL16:
        return width * 2;
    case MM_KIND_BILEVEL:
    case MM_KIND_PALETTE1:
        return (width + 7) / 8;
    case MM_KIND_GREY8:
    case MM_KIND_PALETTE8:
    case MM_KIND_BITS8:
        return width;
    case MM_KIND_GREY4:
    case MM_KIND_PALETTE4:
        return (width + 1) / 2;
    case MM_KIND_BITS2:
        return (width + 3) / 4;
    case MM_KIND_RGB24:
        return width * 3;
    default:
        return 0;
    }
}

Input::~Input()
{
    if (locked_)
        mmmmua(context_, locked_, lock_offset_);
}

int Input::open(ut_context *context, mmmm_segment *segment, uint32_t offset, uint32_t length)
{
    context_ = context;
    size_ = length;
    if (length == 0) {
        data_ = nullptr;
        return MM_OK;
    }
    void *at = nullptr;
    uint32_t run = mmmmla(context, segment, &at, offset);
    if (run >= length) {
        locked_ = segment;
        lock_offset_ = offset;
        data_ = static_cast<const uint8_t *>(at);
        return MM_OK;
    }
    // A lock that is too short is dropped here, because locked_ is still null and the destructor
    // would not release it.
    if (run > 0)
        mmmmua(context, segment, offset);
    try {
        copy_.resize(length);
    } catch (const std::bad_alloc &) {
        return MM_NO_MEMORY;
    }
    // size_ becomes what mmmmsg reports, so readers must go by size() and not by the length they
    // asked for. An offset at or past the segment's end still opens, with size 0.
    size_ = mmmmgs(context, segment) > offset ? mmmmsg(context, segment, copy_.data(), offset, length) : 0;
    data_ = copy_.data();
    return MM_OK;
}

int ensure_size(ut_context *context, mmmm_segment *segment, uint64_t size)
{
    // Rejected first because the resize below casts to 32 bits and would otherwise truncate.
    if (size > 0xFFFFFFFFu)
        return MM_NO_MEMORY;
    if (mmmmgs(context, segment) >= size)
        return MM_OK;
    return mmmmsr(context, segment, static_cast<uint32_t>(size)) == MM_OK ? MM_OK : MM_NO_MEMORY;
}

} // namespace mmcodec

namespace mmcodec {

void OutputArea::open(ut_context *context, mmmm_segment *segment, uint32_t offset, uint32_t size)
{
    context_ = context;
    segment_ = segment;
    offset_ = offset;
    if (size == 0)
        return;
    void *at = nullptr;
    uint32_t run = mmmmla(context, segment, &at, offset);
    if (run >= size) {
        locked_ = true;
        data_ = static_cast<uint8_t *>(at);
        return;
    }
    if (run > 0)
        mmmmua(context, segment, offset);
    staged_.resize(size);
    data_ = staged_.data();
}

void OutputArea::close(uint32_t used)
{
    if (!segment_)
        return;
    // Locked bytes were written in place and only need unlocking. Staged bytes are stored up to
    // used, so a run that stopped early stores just its finished part.
    if (locked_)
        mmmmua(context_, segment_, offset_);
    else if (used > 0)
        mmmmss(context_, segment_, staged_.data(), offset_, used);
    // With segment_ cleared, a second close() does nothing.
    segment_ = nullptr;
    locked_ = false;
    data_ = nullptr;
    staged_.clear();
}

} // namespace mmcodec
