// Copying frames from one sound object into another, converting sample format, rate and
// encoding on the way and carrying the copyable attributes (the annotation text) across.
// The copy runs in passes through one buffer sized for the wider of the two frame sizes.
#include "sound_internal.h"

#include <algorithm>
#include <numeric>

namespace {

using namespace mmsound;

// Source frames per pass: a whole number of rate-ratio units (so every full pass converts to
// an exact number of destination frames), about a quarter megabyte of frames.
constexpr uint32_t kPassFrames = 65536;

// Asks for the size alone. The record starts zeroed and errors come back through status, so the
// result is usable only after status has been checked.
uint32_t data_size(ut_context *ctx, mmos_sound *o, int32_t &status)
{
    mmos_extra_attributes extra{};
    extra.mask = MMOS_EXTRA_SIZE;
    status = mmosotg(ctx, o, &extra);
    return extra.size;
}

int32_t set_maximum(ut_context *ctx, mmos_sound *o, int32_t maximum)
{
    mmos_extra_attributes extra{};
    extra.mask = MMOS_EXTRA_MAXIMUM;
    extra.maximum = maximum;
    return mmosots(ctx, o, &extra);
}

int32_t copy_attributes(ut_context *ctx, mmos_sound *destination, mmos_sound *source)
{
    const uint32_t mask = source->format.copyable;
    // Nothing copyable, or a handler that cannot read or write attributes, counts as success: the
    // sound data is still copied.
    if (!mask || !source->format.handler.get_attributes || !destination->format.handler.set_attributes)
        return MM_OK;
    mmos_extra_attributes extra{};
    extra.mask = mask;
    int32_t status = mmosotg(ctx, source, &extra);
    if (status != MM_OK)
        return status;
    // When text is among the attributes but is null or empty, nothing is set, so the destination
    // keeps the text it has.
    if (!(mask & MMOS_EXTRA_TEXT) || (extra.text.text && extra.text.text[0])) {
        extra.mask = mask;
        status = mmosots(ctx, destination, &extra);
    }
    // The mask is set again so that mmosotf gets the same attributes that were requested, whatever
    // the calls before left in the record. An error from setting them is kept in status and
    // returned after this.
    extra.mask = mask;
    mmosotf(ctx, source, &extra);
    return status;
}

} // namespace

extern "C" int32_t mmoscp(ut_context *ctx, mmos_sound *destination, mmos_sound *source, int32_t start, int32_t count,
                          int32_t destination_start)
{
    if (!destination || !source)
        return MM_REMOVED;
    int32_t status = MM_OK;
    const uint32_t source_bytes = data_size(ctx, source, status);
    if (status != MM_OK)
        return status;
    const uint32_t destination_bytes = data_size(ctx, destination, status);
    if (status != MM_OK)
        return status;
    // L and M are the two lengths in frames, each by its own sound's frame size.
    const uint32_t L = source_bytes / mmsufbpf(source->attributes.format);
    const uint32_t M = destination_bytes / mmsufbpf(destination->attributes.format);
    // start is tested against L first, so L - start cannot wrap. An empty source is refused even
    // for start 0, while destination_start may equal M, which appends. A count of -1 means up to
    // the end of the source.
    if (start < 0 || uint32_t(start) >= L || (count >= 0 && uint32_t(count) > L - uint32_t(start)) ||
        destination_start < 0 || uint32_t(destination_start) > M || count < -1)
        return MM_WRONG_STATE;
    const uint32_t N = count < 0 ? L - uint32_t(start) : uint32_t(count);

    // The old maximum is kept and lifted during the copy so that the destination can grow. From
    // here on errors go through status instead of an early return, because the maximum has to be
    // put back at the end.
    mmos_extra_attributes old_max{};
    old_max.mask = MMOS_EXTRA_MAXIMUM;
    mmosotg(ctx, destination, &old_max);
    set_maximum(ctx, destination, -1);

    mmos_format_record from{};
    status = mmosost(ctx, source, &from, start, MMOS_READ);
    // The destination is started with the source's record, and after that call this copy holds the
    // values the conversions aim for.
    mmos_format_record to = from;
    bool destination_prepared = false;
    if (status == MM_OK) {
        status = mmosost(ctx, destination, &to, destination_start, MMOS_CREATE);
        destination_prepared = status == MM_OK;
    }
    uint8_t *buffer = nullptr;
    if (status == MM_OK) {
        const uint32_t B = mmsufbpf(from.format), C = mmsufbpf(to.format);
        const uint32_t sh = mmsurm2v(uint32_t(from.rate)), dh = mmsurm2v(uint32_t(to.rate));
        // A rate code that mmsurm2v does not know gives 0, and the frames are then copied without
        // a rate change.
        const bool resample = sh && dh && sh != dh;
        uint32_t unit = resample ? sh / std::gcd(sh, dh) : 1;
        // From 44100 to 8000 the unit is 441, so a pass is 148 * 441 = 65268 frames and gives
        // exactly 11840. The maximum keeps a pass from becoming 0 if a unit were larger than
        // kPassFrames.
        uint32_t pass = std::max(unit, kPassFrames / unit * unit);
        // Output frames of a full pass, rounded up with one to spare: 8000 to 11025 has passes of
        // 65280 frames and reserves 89965.
        uint32_t largest = resample && dh > sh ? uint32_t((uint64_t(pass) * dh + sh - 1) / sh) + 1 : pass;
        size_t bytes = (size_t(std::max(B, C)) * largest + 3) / 4 * 4;
        buffer = static_cast<uint8_t *>(allocate(ctx, bytes));
        if (!buffer)
            status = MM_NO_MEMORY;
        if (status == MM_OK)
            status = copy_attributes(ctx, destination, source);
        for (uint32_t done = 0; status == MM_OK && done < N;) {
            uint32_t n = std::min(pass, N - done);
            status = mmosoft(ctx, source, int32_t(n), buffer);
            if (status != MM_OK)
                break;
            int32_t format = from.format, encoding = from.encoding;
            uint32_t frames = n;
            // Narrowing comes first and widening last, so rate conversion handles the smaller
            // frames. The local format and encoding follow what the buffer holds at each step.
            if (C < B) {
                convert_format(buffer, frames, format, to.format);
                format = to.format;
            }
            if (resample && dh < sh)
                frames = reduce_rate(buffer, frames, format, encoding, sh, dh);
            if (B == C && format != to.format) {
                convert_format(buffer, frames, format, to.format);
                format = to.format;
            }
            // Encoding is changed while samples are 8-bit, as convert_encoding skips 16-bit ones:
            // mu-law going to 16 bits is made linear before it is widened, and 16-bit going to
            // mu-law has already been narrowed.
            if (encoding != to.encoding) {
                convert_encoding(buffer, frames, format, encoding, to.encoding);
                encoding = to.encoding;
            }
            if (resample && dh > sh)
                frames = increase_rate(buffer, frames, format, encoding, sh, dh);
            if (format != to.format)
                convert_format(buffer, frames, format, to.format);
            // A short last pass can shrink to nothing: 1 frame from 48000 to 4000 rounds to 0.
            if (frames)
                status = mmosopt(ctx, destination, int32_t(frames), buffer);
            // Progress is counted in source frames, whatever number was written.
            done += n;
        }
    }
    release(ctx, buffer);
    // The source is finished whenever it is not idle, even if the copy failed; the destination
    // only if its own start succeeded.
    int32_t finish_source = source->state != MMOS_IDLE ? mmosofs(ctx, source) : MM_OK;
    int32_t finish_destination = destination_prepared ? mmosofs(ctx, destination) : MM_OK;
    int32_t ignored = MM_OK;
    // Measured after the finish calls. A failure here is ignored and does not replace the result
    // of the copy.
    uint32_t new_size = data_size(ctx, destination, ignored);
    // A maximum of -1 (unlimited) stays unlimited; any other grows to the data written.
    if (old_max.maximum >= 0)
        set_maximum(ctx, destination, int32_t(std::min(std::max(uint32_t(old_max.maximum), new_size), 0x7FFFFFFFu)));
    else
        set_maximum(ctx, destination, old_max.maximum);
    if (status != MM_OK)
        return status;
    // An error of the copy itself wins, then the source's finish error, then the destination's.
    return finish_source != MM_OK ? finish_source : finish_destination;
}
