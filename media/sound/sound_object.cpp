// Sound objects: a stream and the format handler that reads or writes it, with the transfer
// states that keep reading and writing apart, and the check that a format can hold sound of
// given parameters packed by a given codec.
#include "sound_internal.h"

#include <cstring>

namespace {

using namespace mmsound;

// The data size in bytes as the handler reports it; false when it cannot.
bool data_size(ut_context *ctx, mmos_sound *o, uint32_t &size)
{
    if (!o->format.handler.get_attributes)
        return false;
    mmos_extra_attributes extra{};
    extra.mask = MMOS_EXTRA_SIZE;
    if (o->format.handler.get_attributes(ctx, o->handle, &extra) != MM_OK)
        return false;
    size = extra.size;
    return true;
}

// Turns the reported byte count into whole frames, rounding down: 403 bytes of 4-byte frames give
// 100. The answer depends on the object's current format, so that must be set first. When ok comes
// back false the result is 0 and means nothing.
uint32_t frames_held(ut_context *ctx, mmos_sound *o, bool &ok)
{
    uint32_t size = 0;
    ok = data_size(ctx, o, size);
    return size / mmsufbpf(o->attributes.format);
}

// Gives back the stream descriptor before the object that contains it. The handler's own handle is
// not touched here, so a caller that has opened one must close it first.
void free_object(ut_context *ctx, mmos_sound *o)
{
    mmrpf(ctx, &o->attributes.stream);
    release(ctx, o);
}

} // namespace

// Asks the registered formats in table order and stops at the first whose identify answers exactly
// 1, so the order of registration decides between two that would both claim a stream. The code is
// copied out with its terminator, and found may be null when only the yes or no matters.
extern "C" int32_t mmosoid(ut_context *ctx, const mmos_sound_attributes *request, char found[5])
{
    State *s = state(ctx);
    if (!s || !request)
        return MM_FAIL;
    for (uint16_t i = 0; i < s->format_count; ++i) {
        const mmos_format_descriptor &d = s->formats[i];
        if (d.handler.identify && d.handler.identify(ctx, request) == 1) {
            if (found)
                std::memcpy(found, d.code, 5);
            return MM_OK;
        }
    }
    return MM_FAIL;
}

// Builds a sound object from a request, taking the format from the code given or else from
// identification. Failure at any step undoes the earlier ones and returns null, so the caller
// never gets a half-built object or a reason.
extern "C" mmos_sound *mmosoc(ut_context *ctx, const mmos_sound_attributes *request)
{
    if (!request || !(request->mask & MMOS_ATTR_STREAM) || !state(ctx))
        return nullptr;
    // Five zeroed bytes keep the code terminated, as only four are copied from the request.
    char code[5] = {};
    if (request->mask & MMOS_ATTR_CODE)
        std::memcpy(code, request->code, 4);
    else if (mmosoid(ctx, request, code) != MM_OK)
        return nullptr;
    const mmos_format_descriptor *format = find_format(ctx, code);
    if (!format)
        return nullptr;
    auto *o = static_cast<mmos_sound *>(allocate(ctx, sizeof(mmos_sound)));
    if (!o)
        return nullptr;
    o->format = *format;
    std::memcpy(o->attributes.code, format->code, 5);
    o->attributes.count = 1;
    o->attributes.maximum = 1000000;
    // Until this succeeds the object owns no stream descriptor, so failure releases the memory
    // alone. Later exits go through free_object, which gives back both.
    if (mmrpcp(ctx, &o->attributes.stream, &request->stream) != MM_OK) {
        release(ctx, o);
        return nullptr;
    }
    const uint32_t m = request->mask;
    if (m & MMOS_ATTR_ACCESS)
        o->attributes.access = request->access;
    if (m & MMOS_ATTR_COUNT)
        o->attributes.count = request->count;
    if (m & MMOS_ATTR_MAXIMUM)
        o->attributes.maximum = request->maximum;
    if (m & MMOS_ATTR_POSITION)
        o->attributes.position = request->position;
    if (m & MMOS_ATTR_NOTIFY) {
        o->attributes.notify = request->notify;
        o->attributes.user = request->user;
    }
    // A sound being created has no frames yet, so a start position other than 0 is refused before
    // the handler opens anything.
    if (o->attributes.position != 0 && o->attributes.access == MMOS_CREATE) {
        free_object(ctx, o);
        return nullptr;
    }
    // The handler gets the caller's request, not the object's attributes, so the defaults filled
    // in above are not passed to it here.
    o->handle = o->format.handler.open(ctx, request);
    if (!o->handle) {
        free_object(ctx, o);
        return nullptr;
    }
    mmos_format_record record{};
    bool ok = o->format.handler.get_format && o->format.handler.get_format(ctx, o->handle, &record) == MM_OK;
    // What the handler found in the stream becomes the object's shape. This has to come before the
    // position check, because the frame count is worked out from attributes.format.
    if (ok) {
        o->attributes.rate = record.rate;
        o->attributes.format = record.format;
        o->attributes.encoding = record.encoding;
        o->attributes.compression = uint16_t(record.compression);
    }
    if (ok && (m & MMOS_ATTR_POSITION)) {
        uint32_t frames = frames_held(ctx, o, ok);
        // A position equal to the frame count is allowed and stands at the end. A negative one
        // fails both tests, since -1 as unsigned is 4294967295.
        ok = ok && uint32_t(o->attributes.position) <= frames && o->attributes.position >= 0;
    }
    if (!ok) {
        o->format.handler.close(ctx, o->handle);
        free_object(ctx, o);
        return nullptr;
    }
    o->state = MMOS_IDLE;
    return o;
}

// Destroys the object whatever the handler answers; the result of close is passed back for
// information and the pointer must not be used again. A transfer still open is finished first, and
// the result of that finish is dropped.
extern "C" int32_t mmosod(ut_context *ctx, mmos_sound *o)
{
    if (!o)
        return MM_REMOVED;
    if (o->state != MMOS_IDLE && o->format.handler.finish)
        o->format.handler.finish(ctx, o->handle);
    int32_t status = o->format.handler.close ? o->format.handler.close(ctx, o->handle) : MM_OK;
    free_object(ctx, o);
    return status;
}

// Opens a transfer at frame start and must succeed before mmosoft or mmosopt will move data. The
// size is asked for first, so a handler that cannot report it cannot start a transfer in either
// direction.
extern "C" int32_t mmosost(ut_context *ctx, mmos_sound *o, mmos_format_record *format, int32_t start, int32_t direction)
{
    if (!o)
        return MM_REMOVED;
    bool ok = true;
    uint32_t frames = frames_held(ctx, o, ok);
    if (!ok)
        return MM_FAIL;
    // Start may equal the frame count, which lets writing go on at the end; an empty sound accepts
    // only 0.
    if (start < 0 || uint32_t(start) > frames)
        return MM_WRONG_STATE;
    // Only one transfer can be open at a time; mmosofs must close the last one first.
    if (o->state != MMOS_IDLE)
        return MM_FAIL;
    if (!o->format.handler.prepare)
        return MM_UNSUPPORTED;
    int32_t status = o->format.handler.prepare(ctx, o->handle, o, format, start, direction);
    // The state remembers the direction, so that a sound prepared for reading refuses writes
    // (and the other way round) until it is finished.
    if (status == MM_OK)
        o->state = direction == MMOS_READ ? MMOS_READING : MMOS_WRITING;
    return status;
}

// Reads through the handler, only between a successful mmosost for reading and mmosofs. The state
// stays as it was even when the read fails, so the transfer still has to be finished.
extern "C" int32_t mmosoft(ut_context *ctx, mmos_sound *o, int32_t count, void *buffer)
{
    if (!o)
        return MM_REMOVED;
    if (o->state != MMOS_READING || !o->format.handler.read)
        return MM_WRONG_STATE;
    int32_t status = o->format.handler.read(ctx, o->handle, count, buffer);
    return status;
}

extern "C" int32_t mmosopt(ut_context *ctx, mmos_sound *o, int32_t count, void *buffer)
{
    if (!o)
        return MM_REMOVED;
    if (o->state != MMOS_WRITING || !o->format.handler.write)
        return MM_WRONG_STATE;
    int32_t status = o->format.handler.write(ctx, o->handle, count, buffer);
    return status;
}

// Ends the transfer and makes the object idle again. If the handler's finish fails the state is
// kept, so the call can be repeated and a new mmosost is refused meanwhile.
extern "C" int32_t mmosofs(ut_context *ctx, mmos_sound *o)
{
    if (!o)
        return MM_REMOVED;
    if (o->state == MMOS_IDLE)
        return MM_WRONG_STATE;
    int32_t status = o->format.handler.finish ? o->format.handler.finish(ctx, o->handle) : MM_OK;
    if (status == MM_OK)
        o->state = MMOS_IDLE;
    return status;
}

extern "C" int32_t mmosog(ut_context *ctx, mmos_sound *o, mmos_sound_attributes *attributes)
{
    if (!o || !attributes)
        return MM_REMOVED;
    if (o->format.handler.get_attributes) {
        mmos_extra_attributes extra{};
        // The maximum is asked of the handler afresh on each call; if it cannot answer, the last
        // stored value is returned.
        extra.mask = MMOS_EXTRA_MAXIMUM;
        if (o->format.handler.get_attributes(ctx, o->handle, &extra) == MM_OK)
            o->attributes.maximum = extra.maximum;
    }
    // The assignment overwrites the whole record, so the caller's mask is saved and put back. It
    // does not narrow what is returned.
    uint32_t mask = attributes->mask;
    *attributes = o->attributes;
    attributes->mask = mask;
    return MM_OK;
}

extern "C" void mmosof(ut_context *, mmos_sound_attributes *)
{
}

// Changes the attributes named in the mask. The checks come before the first assignment, so a
// refused request leaves the object as it was.
extern "C" int32_t mmosos(ut_context *ctx, mmos_sound *o, mmos_sound_attributes *a)
{
    if (!o || !a)
        return MM_REMOVED;
    uint32_t size = 0;
    if (!data_size(ctx, o, size))
        return MM_FAIL;
    const uint32_t m = a->mask;
    constexpr uint32_t kShape = MMOS_ATTR_RATE | MMOS_ATTR_FORMAT | MMOS_ATTR_ENCODING | MMOS_ATTR_COMPRESSION;
    // Rate, format, encoding and compression describe how stored bytes are to be understood, so
    // they can change only while there are none.
    if ((m & kShape) && size != 0)
        return MM_FAIL;
    if (m & MMOS_ATTR_RATE)
        o->attributes.rate = a->rate;
    if (m & MMOS_ATTR_FORMAT)
        o->attributes.format = a->format;
    if (m & MMOS_ATTR_ENCODING)
        o->attributes.encoding = a->encoding;
    if (m & MMOS_ATTR_COMPRESSION)
        o->attributes.compression = a->compression;
    if (m & MMOS_ATTR_NOTIFY) {
        o->attributes.notify = a->notify;
        o->attributes.user = a->user;
    }
    if (m & MMOS_ATTR_POSITION) {
        // The position is clamped instead of refused, and the value used is written back to the
        // caller. With 400 bytes of 4-byte frames, 150 becomes 100 and -5 becomes 0.
        uint32_t frames = size / mmsufbpf(o->attributes.format);
        int32_t p = a->position < 0 ? 0 : a->position;
        if (uint32_t(p) > frames)
            p = int32_t(frames);
        o->attributes.position = p;
        a->position = p;
    }
    return MM_OK;
}

extern "C" int32_t mmosotg(ut_context *ctx, mmos_sound *o, mmos_extra_attributes *a)
{
    if (!o || !o->format.handler.get_attributes)
        return MM_UNSUPPORTED;
    return o->format.handler.get_attributes(ctx, o->handle, a);
}

extern "C" int32_t mmosots(ut_context *ctx, mmos_sound *o, mmos_extra_attributes *a)
{
    if (!o || !o->format.handler.set_attributes)
        return MM_UNSUPPORTED;
    return o->format.handler.set_attributes(ctx, o->handle, a);
}

extern "C" int32_t mmosotf(ut_context *ctx, mmos_sound *o, mmos_extra_attributes *a)
{
    if (!o || !o->format.handler.free_attributes)
        return MM_UNSUPPORTED;
    return o->format.handler.free_attributes(ctx, o->handle, a);
}

extern "C" int32_t mmosodc(ut_context *ctx, mmos_sound *o, mmos_format_record *f)
{
    if (!o || !o->format.handler.get_format)
        return MM_UNSUPPORTED;
    return o->format.handler.get_format(ctx, o->handle, f);
}

// Answers 1 only if the format, the codec and the sound parameters agree, otherwise 0; an unknown
// code or codec also gives 0. Mu-law with 16-bit samples is turned down before any lookup.
extern "C" int32_t mmosock(ut_context *ctx, const char *code, int32_t rate, int32_t encoding, int32_t format,
                           uint16_t compression)
{
    if (encoding == MMOS_MULAW && (format == MMOS_MONO16 || format == MMOS_STEREO16))
        return 0;
    const mmos_format_descriptor *d = find_format(ctx, code);
    if (!d)
        return 0;
    mmcm_codec_attributes codec{};
    codec.mask = MMCM_ATTR_CODE | MMCM_ATTR_KINDS;
    if (mmcmcag(ctx, compression, &codec) != MM_OK)
        return 0;
    bool listed = false;
    // The list is packed four-byte codes with no terminators, so entry 2 starts at byte 8 and
    // memcmp must compare exactly four.
    for (uint16_t i = 0; i < d->compression_count && !listed; ++i)
        listed = std::memcmp(d->compressions + 4 * i, codec.code, 4) == 0;
    mmcmcaf(ctx, &codec);
    if (!listed)
        return 0;
    if (!(uint32_t(format) & codec.kinds & d->formats))
        return 0;
    // The parameters are single bits tested against masks of what the format supports, so a value
    // of 0 is never accepted.
    return (uint32_t(rate) & d->rates) && (uint32_t(encoding) & d->encodings) ? 1 : 0;
}

// Records the new value as the cursor when the descriptor names a database column, then passes it
// to the open stream. With no stream open the call still succeeds.
extern "C" int32_t mmosocs(ut_context *ctx, void *handle, int32_t value)
{
    auto *h = static_cast<HandleStream *>(handle);
    if (!h)
        return MM_REMOVED;
    if (h->stream_descriptor.kind == MMRP_DATABASE_COLUMN)
        h->stream_descriptor.u.column.cursor = value;
    return h->stream ? mmrpcs(ctx, h->stream, nullptr, value) : MM_OK;
}
