// Playing sound objects on the wave output device and recording from the input device. A
// 100 ms toolkit timer shuttles audio through two device buffers of at most a third of a
// second each; a sound the device cannot take as it is goes through the sample conversions
// on the way. Playback keeps a queue of 32 requests; recording takes one object at a time.
#include "sound_internal.h"

#include "kolvane.h"
#include "wave.h"

#include <cstring>

namespace mmsound {

// State of the single transfer that can run at a time. queue[0] is the active request and the
// entries after it wait; start and end run parallel to queue and must be moved with it.
struct Player {
    uint32_t queue_count;
    mmos_sound *queue[32];
    int32_t start[32];
    int32_t end[32];
    // Set by mmllst before it starts the next waiting request and cleared by mmllpl afterwards.
    // While it is set, mmllbu reports the active output as not busy.
    int32_t next_starting;
    mmos_format_record device_format, sound_format;
    wv_format last_format[2]; // input, output: the last device format opened
    int32_t mode;
    // The last frames have been handed to the device, and playing ends when both buffers have come
    // back.
    bool draining;
    ui_timer *timer;
    // Both count frames at the sound's own rate, and end_frame itself is not transferred.
    uint32_t position, end_frame;
    // The same stretch of time counted at the device's rate and at the sound's.
    uint32_t device_frames, sound_frames;
    bool convert;
    int32_t error;
    wv_device *out, *in;
    wv_buffer buffers[2];
    uint8_t *memory[2];
    // The buffer to fill next when playing, or the one expected back next when recording. The two
    // take turns.
    int current;
    int free_count;
    // Where playing started, in device frames; it is added to the device's count, which knows
    // nothing of the start.
    uint32_t device_start;
    uint32_t bytes_per_buffer;
};

} // namespace mmsound

namespace {

using namespace mmsound;

// Conversion happens in place, so a buffer must hold a piece both before and after it. A third of
// a second of 16-bit stereo at 44100 Hz is 14700 frames, or 58800 bytes.
constexpr uint32_t kBufferBytes = 65000;
constexpr int32_t kIdle = 0, kPlaying = 1, kRecording = 2;

Player *player(ut_context *ctx)
{
    State *s = state(ctx);
    return s ? s->player : nullptr;
}

// Rounds to the nearest frame: 3 frames from 22050 to 11025 Hz are 1.5 and give 2. A source rate
// of 0 gives 0, and a result beyond 32 bits stops at the largest value.
uint32_t scale(uint64_t frames, uint32_t to, uint32_t from)
{
    uint64_t v = from ? (frames * to + from / 2) / from : 0;
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

wv_format wave_format(const mmos_format_record &f)
{
    wv_format w{};
    w.channels = uint16_t(f.format == MMOS_MONO8 || f.format == MMOS_MONO16 ? 1 : 2);
    w.hertz = mmsurm2v(uint32_t(f.rate));
    w.bits = uint16_t(f.format == MMOS_MONO8 || f.format == MMOS_STEREO8 ? 8 : 16);
    return w;
}

// The value itself when the device has its bit, else the nearest bit the device has,
// searching outwards with the lower neighbour first; 0 when the device has none.
int32_t nearest(int32_t value, uint32_t capability)
{
    const uint32_t v = uint32_t(value);
    if (v & capability)
        return value;
    // Only a value with a single bit has a place to search from, so others that the device lacks
    // give 0.
    if (__builtin_popcount(v) != 1)
        return 0;
    const int bit = __builtin_ctz(v);
    // For value 4 (bit 2) and a device with bits 1 and 3, both neighbours are at distance 1 and
    // the lower wins, giving 2.
    for (int distance = 1; distance < 32; ++distance) {
        if (bit - distance >= 0 && (capability & (1u << (bit - distance))))
            return int32_t(1u << (bit - distance));
        if (bit + distance < 32 && (capability & (1u << (bit + distance))))
            return int32_t(1u << (bit + distance));
    }
    return 0;
}

// Rate, format and encoding are matched independently of each other. One with no match at all
// makes the result MM_FAIL.
int32_t device_format_for(const mmos_format_record &wanted, const mmos_device_entry &entry, mmos_format_record &out)
{
    out = wanted;
    out.rate = nearest(wanted.rate, entry.rates);
    out.format = nearest(wanted.format, entry.formats);
    out.encoding = nearest(wanted.encoding, entry.encodings);
    return out.rate && out.format && out.encoding ? MM_OK : MM_FAIL;
}

bool formats_differ(const mmos_format_record &a, const mmos_format_record &b)
{
    return a.rate != b.rate || a.format != b.format || a.encoding != b.encoding;
}

// Turns signed 8-bit samples into the device's unsigned ones and back; flipping the top bit undoes
// itself, so playing and recording share it. It must run on data in the device's format: after
// conversion when playing, before it when recording.
void flip8(uint8_t *p, uint32_t bytes, const mmos_format_record &device)
{
    if (device.format == MMOS_MONO8 || device.format == MMOS_STEREO8)
        for (uint32_t i = 0; i < bytes; ++i)
            p[i] ^= 0x80;
}

// Converts frames in place from one format record to another, the rate reduced first and
// increased last; the new frame count.
uint32_t convert(uint8_t *buffer, uint32_t frames, const mmos_format_record &from, const mmos_format_record &to)
{
    const uint32_t fh = mmsurm2v(uint32_t(from.rate)), th = mmsurm2v(uint32_t(to.rate));
    int32_t format = from.format;
    // Reducing first leaves fewer frames for the later steps, and increasing last keeps the data
    // small until the end.
    if (th < fh)
        frames = reduce_rate(buffer, frames, format, from.encoding, fh, th);
    if (from.encoding != to.encoding) {
        // Encodings convert on 8-bit data: before widening, after narrowing.
        const bool wide = format == MMOS_MONO16 || format == MMOS_STEREO16;
        const bool narrow_target = to.format == MMOS_MONO8 || to.format == MMOS_STEREO8;
        // Going from 16-bit stereo to 8-bit mono, the format is changed here ahead of the
        // encoding. format is updated so that the step below does not convert a second time.
        if (wide && narrow_target) {
            convert_format(buffer, frames, format, to.format);
            format = to.format;
        }
        convert_encoding(buffer, frames, format, from.encoding, to.encoding);
    }
    if (format != to.format)
        convert_format(buffer, frames, format, to.format);
    if (th > fh)
        frames = increase_rate(buffer, frames, to.format, to.encoding, fh, th);
    return frames;
}

// When playing, the position comes from what the device has played, not from what was read ahead
// into the buffers. Otherwise it is the length of the stored sound. The playing case needs the
// output device still open.
void update_position(ut_context *ctx, Player *p, mmos_sound *o)
{
    mmos_sound_attributes a{};
    a.mask = MMOS_ATTR_POSITION;
    const uint32_t sh = mmsurm2v(uint32_t(p->sound_format.rate)), dh = mmsurm2v(uint32_t(p->device_format.rate));
    if (p->mode == kPlaying && p->out) {
        uint32_t bytes = 0;
        wvoutpos(p->out, &bytes);
        uint32_t device_bpf = mmsufbpf(p->device_format.format);
        // With the device at 22050 Hz, 22050 frames played from start 0 are position 11025 in a
        // sound of 11025 Hz.
        a.position = int32_t(scale(uint64_t(bytes / device_bpf) + p->device_start, sh, dh));
    } else {
        mmos_extra_attributes e{};
        e.mask = MMOS_EXTRA_SIZE;
        mmosotg(ctx, o, &e);
        a.position = int32_t(e.size / mmsufbpf(o->attributes.format));
    }
    mmosos(ctx, o, &a);
}

// The memory is allocated once and kept for later transfers until player_destroy. If the second
// allocation fails, the first stays for the next attempt.
int32_t ensure_buffers(ut_context *ctx, Player *p)
{
    for (int i = 0; i < 2; ++i) {
        if (!p->memory[i] && !(p->memory[i] = static_cast<uint8_t *>(allocate(ctx, kBufferBytes))))
            return MM_NO_MEMORY;
        p->buffers[i] = wv_buffer{p->memory[i], kBufferBytes, 0, 0};
    }
    return MM_OK;
}

void notify(ut_context *ctx, mmos_sound *o, int32_t kind, int32_t status)
{
    if (!o->attributes.notify)
        return;
    mmos_notification event{kind, status, o};
    o->attributes.notify(ctx, &event, o->attributes.user);
}

int tick(ut_context *ctx, ui_event *, void *);

// Asks for the first tick only; tick itself asks for each one after that. A timer that cannot be
// scheduled is destroyed, so p->timer is either running or null.
int32_t start_timer(ut_context *ctx, Player *p)
{
    ui_timer_attrs attrs{};
    attrs.mask = UITMA_CALLBACK;
    attrs.callback = tick;
    p->timer = uitmc(ctx, &attrs);
    if (!p->timer)
        return MM_NO_MEMORY;
    if (uitmsc(ctx, p->timer, 100) != 0) {
        uitmd(ctx, p->timer);
        p->timer = nullptr;
        return MM_DATABASE;
    }
    return MM_OK;
}

void stop_timer(ut_context *ctx, Player *p)
{
    if (p->timer)
        uitmd(ctx, p->timer);
    p->timer = nullptr;
}

void close_output(Player *p)
{
    if (!p->out)
        return;
    wvoutreset(p->out);
    wvoutclose(p->out);
    p->out = nullptr;
}

void close_input(Player *p)
{
    if (!p->in)
        return;
    wvinreset(p->in);
    wvinclose(p->in);
    p->in = nullptr;
}

// The index must be below queue_count. Later requests move up one place, so their order is kept.
void remove_request(Player *p, uint32_t index)
{
    for (uint32_t i = index; i + 1 < p->queue_count; ++i) {
        p->queue[i] = p->queue[i + 1];
        p->start[i] = p->start[i + 1];
        p->end[i] = p->end[i + 1];
    }
    --p->queue_count;
}

// Fills the free buffer from the sound and hands it to the device.
int32_t feed(ut_context *ctx, Player *p, mmos_sound *o)
{
    wv_buffer &b = p->buffers[p->current];
    uint32_t frames = p->end_frame - p->position;
    if (frames > p->sound_frames)
        frames = p->sound_frames;
    // The sound is read in its own format straight into the device buffer and converted there.
    int32_t status = mmosoft(ctx, o, int32_t(frames), b.data);
    if (status != MM_OK)
        return status;
    p->position += frames;
    uint32_t device_frames = frames;
    if (p->convert)
        device_frames = convert(b.data, frames, p->sound_format, p->device_format);
    b.length = device_frames * mmsufbpf(p->device_format.format);
    flip8(b.data, b.length, p->device_format);
    if (wvoutwrite(p->out, &b) != WV_OK)
        return MM_DATABASE;
    // The buffers change places only after the device has accepted this one, so a failed write
    // leaves the counts as they were.
    p->current ^= 1;
    --p->free_count;
    return MM_OK;
}

void reclaim(Player *p)
{
    for (int i = 0; i < 2; ++i) {
        wv_buffer &b = p->buffers[i];
        // A nonzero length marks a buffer that the device was given. Clearing it keeps the same
        // buffer from being counted as free twice.
        if (p->free_count < 2 && b.length && wvdone(p->out, &b)) {
            b.length = 0;
            ++p->free_count;
        }
    }
}

// Stores one returned buffer in the sound, undoing the device's format first. Frames beyond
// end_frame are cut off, and an empty buffer writes nothing.
int32_t take_recorded(ut_context *ctx, Player *p, mmos_sound *o, wv_buffer &b)
{
    const uint32_t device_bpf = mmsufbpf(p->device_format.format);
    uint32_t frames = b.recorded / device_bpf;
    flip8(b.data, frames * device_bpf, p->device_format);
    if (p->convert)
        frames = convert(b.data, frames, p->device_format, p->sound_format);
    uint32_t room = p->end_frame - p->position;
    if (frames > room)
        frames = room;
    if (!frames)
        return MM_OK;
    int32_t status = mmosopt(ctx, o, int32_t(frames), b.data);
    if (status == MM_OK)
        p->position += frames;
    return status;
}

// Leaves the error for mmllst, which passes it to the object's notification. The request is over
// and the next may already be running on return, so callers must return at once.
void end_with(ut_context *ctx, Player *p, int32_t status)
{
    p->error = status;
    mmllst(ctx, nullptr);
}

int tick(ut_context *ctx, ui_event *, void *)
{
    Player *p = player(ctx);
    if (!p || p->mode == kIdle || !p->queue_count)
        return 0;
    mmos_sound *o = p->queue[0];
    // Asked for before the work, because mmllst may destroy this timer further down.
    uitmsc(ctx, p->timer, 100);
    if (p->mode == kPlaying) {
        if (p->draining) {
            reclaim(p);
            update_position(ctx, p, o);
            // Both buffers are back, so the last sound has been played. Stopping earlier would cut
            // it off, as closing the device resets it.
            if (p->free_count == 2)
                mmllst(ctx, nullptr);
            return 0;
        }
        // One tick either fills a buffer or looks for returned ones. A buffer reclaimed now is
        // filled on the next tick while the other still plays.
        if (p->free_count > 0) {
            int32_t status = feed(ctx, p, o);
            if (status != MM_OK) {
                end_with(ctx, p, status);
                return 0;
            }
        } else {
            reclaim(p);
        }
        update_position(ctx, p, o);
        if (p->position >= p->end_frame)
            p->draining = true;
        return 0;
    }
    wv_buffer &b = p->buffers[p->current];
    if (wvdone(p->in, &b)) {
        p->current ^= 1;
        int32_t status = take_recorded(ctx, p, o, b);
        // Given back only after its contents have been converted and stored, since the device may
        // then fill it again.
        wvinadd(p->in, &b);
        if (status != MM_OK) {
            end_with(ctx, p, status);
            return 0;
        }
    }
    update_position(ctx, p, o);
    if (p->position >= p->end_frame)
        mmllst(ctx, nullptr);
    return 0;
}

uint32_t frames_of(ut_context *ctx, mmos_sound *o)
{
    mmos_extra_attributes e{};
    e.mask = MMOS_EXTRA_SIZE;
    mmosotg(ctx, o, &e);
    return e.size / mmsufbpf(o->attributes.format);
}

void frames_per_buffer(Player *p, uint32_t start)
{
    const uint32_t sh = mmsurm2v(uint32_t(p->sound_format.rate)), dh = mmsurm2v(uint32_t(p->device_format.rate));
    // A third of a second at 22050 Hz is 7350 device frames, which for a sound of 11025 Hz is 3675
    // frames of its own. A shorter sound gets a smaller buffer, but at least 1 frame. end_frame
    // must be set before the call.
    uint32_t device = dh / 3;
    uint32_t whole = scale(uint64_t(p->end_frame - start), dh, sh);
    if (whole < device)
        device = whole ? whole : 1;
    p->device_frames = device;
    p->sound_frames = scale(device, sh, dh);
}

int32_t start_playing(ut_context *ctx, Player *p)
{
    State *s = state(ctx);
    mmos_sound *o = p->queue[0];
    p->mode = kPlaying;
    p->draining = false;
    p->error = MM_OK;
    p->position = uint32_t(p->start[0]);
    uint32_t frames = frames_of(ctx, o);
    // An end of -1 becomes the largest unsigned value, so the sound's own length wins and it plays
    // to the end.
    p->end_frame = uint32_t(p->end[0]) < frames ? uint32_t(p->end[0]) : frames;
    // Fills sound_format, from which the device format and the need to convert are worked out
    // next.
    int32_t status = mmosost(ctx, o, &p->sound_format, p->start[0], MMOS_READ);
    if (status == MM_OK) {
        const mmos_device_entry &entry = s->devices.outputs[s->device->output];
        status = device_format_for(p->sound_format, entry, p->device_format);
    }
    if (status == MM_OK) {
        p->convert = formats_differ(p->sound_format, p->device_format);
        frames_per_buffer(p, p->position);
        status = ensure_buffers(ctx, p);
    }
    if (status == MM_OK) {
        wv_format w = wave_format(p->device_format);
        p->last_format[1] = w;
        status = wvoutopen(&p->out, s->device->output, &w) == WV_OK ? MM_OK : MM_DATABASE;
    }
    if (status == MM_OK) {
        p->current = 0;
        p->free_count = 2;
        // A length of 0 tells reclaim that the device holds neither buffer yet.
        p->buffers[0].length = p->buffers[1].length = 0;
        const uint32_t sh = mmsurm2v(uint32_t(p->sound_format.rate)), dh = mmsurm2v(uint32_t(p->device_format.rate));
        p->device_start = scale(p->position, dh, sh);
        p->bytes_per_buffer = p->device_frames * mmsufbpf(p->device_format.format);
        // The multiplication puts the volume in the upper byte of both 16-bit halves: 0x80 gives
        // 0x80008000. A volume of 0 leaves the device's own setting alone.
        if (s->device->volume)
            wvoutsetvol(s->device->output, uint32_t(s->device->volume) * 0x01000100u);
        // No sound has been handed over yet; the first tick feeds the first buffer.
        status = start_timer(ctx, p);
    }
    // A failed start empties the whole queue, waiting requests included, and the caller learns of
    // it from the status alone.
    if (status != MM_OK) {
        close_output(p);
        if (o->state != MMOS_IDLE)
            mmosofs(ctx, o);
        p->mode = kIdle;
        p->queue_count = 0;
    }
    return status;
}

// True when the device is held elsewhere. It tries rate codes 1, 2, 4 up to 512, since a refusal
// may be due to the rate alone; the first success is closed again and means free. If each rate is
// refused for another reason the answer is also false.
bool test_open(Player *p, uint32_t device, int32_t direction)
{
    wv_format w = p->last_format[direction ? 1 : 0];
    if (!w.channels) {
        w.channels = 1;
        w.bits = 8;
    }
    for (uint32_t code = 1; code <= 512; code <<= 1) {
        w.hertz = mmsurm2v(code);
        wv_device *d = nullptr;
        int result = direction ? wvoutopen(&d, device, &w) : wvinopen(&d, device, &w);
        if (result == WV_OK) {
            direction ? wvoutclose(d) : wvinclose(d);
            return false;
        }
        if (result == WV_ALLOCATED)
            return true;
    }
    return false;
}

} // namespace

namespace mmsound {

int32_t player_create(ut_context *ctx, State *s)
{
    s->player = static_cast<Player *>(allocate(ctx, sizeof(Player)));
    return s->player ? MM_OK : MM_NO_MEMORY;
}

void player_destroy(ut_context *ctx, State *s)
{
    Player *p = s->player;
    if (!p)
        return;
    // The timer goes first so that no tick finds closed devices, and the devices are closed before
    // the memory they were given is released.
    stop_timer(ctx, p);
    close_output(p);
    close_input(p);
    release(ctx, p->memory[0]);
    release(ctx, p->memory[1]);
    release(ctx, p);
    s->player = nullptr;
}

} // namespace mmsound

// Returns 0 when the device can be used and 1 when it is busy or does not exist. 255 means the
// selected device. current is set only when a transfer in the asked direction is running there.
extern "C" int32_t mmllbu(ut_context *ctx, uint32_t device, int32_t direction, mmos_sound **current)
{
    State *s = state(ctx);
    Player *p = player(ctx);
    if (current)
        *current = nullptr;
    if (!s || !p)
        return 1;
    const uint32_t count = direction ? s->devices.output_count : s->devices.input_count;
    if (!count)
        return 1;
    const uint32_t selected = direction ? s->device->output : s->device->input;
    if (device == 255 || device == selected) {
        const bool active = p->mode == (direction ? kPlaying : kRecording) && p->queue_count;
        if (active) {
            if (p->next_starting)
                return 0;
            if (current)
                *current = p->queue[0];
            return 1;
        }
        if (p->mode != kIdle)
            return 1; // the one transfer at a time is going the other way
        return test_open(p, selected, direction) ? 1 : 0;
    }
    if (device < count)
        return test_open(p, device, direction) ? 1 : 0;
    return 1;
}

extern "C" int32_t mmllpl(ut_context *ctx, mmos_sound *object, int32_t queue, int32_t start, int32_t end)
{
    State *s = state(ctx);
    Player *p = player(ctx);
    if (!s || !p)
        return UT_STATUS_WRONG_STATE;
    // A null object is allowed when requests are waiting; this is how mmllst starts the next one.
    // Without queueing the device must be free, and with it the queue needs a free place.
    if (!s->devices.output_count || (!object && !p->queue_count) ||
        (queue == 0 && mmllbu(ctx, 255, 1, nullptr) != 0) || (queue == 1 && p->queue_count == 32))
        return MM_WRONG_STATE;
    if (object && (start < 0 || (end >= 0 && end < start)))
        return MM_WRONG_STATE;
    if (object) {
        p->queue[p->queue_count] = object;
        p->start[p->queue_count] = start;
        p->end[p->queue_count] = end;
        ++p->queue_count;
    }
    // An earlier request is still ahead; mmllst starts this one when its turn comes.
    if (queue == 1 && p->queue_count >= 2)
        return MM_OK;
    int32_t status = start_playing(ctx, p);
    p->next_starting = 0;
    return status;
}

extern "C" int32_t mmllre(ut_context *ctx, mmos_sound *object, int32_t queue, int32_t start, int32_t end)
{
    State *s = state(ctx);
    Player *p = player(ctx);
    if (!s || !p)
        return UT_STATUS_WRONG_STATE;
    if (queue == 1)
        return MM_UNSUPPORTED;
    if (!s->devices.input_count || !object || mmllbu(ctx, 255, 0, nullptr) != 0 || p->mode != kIdle || start < 0)
        return MM_WRONG_STATE;
    p->queue[0] = object;
    p->start[0] = start;
    p->end[0] = end;
    p->queue_count = 1;
    p->mode = kRecording;
    p->error = MM_OK;
    mmos_settings defaults{};
    defaults.mask = MMOS_SET_RATE | MMOS_SET_FORMAT | MMOS_SET_ENCODING;
    mmosg(ctx, &defaults);
    const mmos_device_entry &entry = s->devices.inputs[s->device->input];
    const int32_t own[3] = {object->attributes.rate, object->attributes.format, object->attributes.encoding};
    const int32_t fallback[3] = {defaults.rate, defaults.format, defaults.encoding};
    const uint32_t capability[3] = {entry.rates, entry.formats, entry.encodings};
    int32_t chosen[3];
    int32_t status = MM_OK;
    for (int i = 0; i < 3 && status == MM_OK; ++i) {
        // An attribute the object leaves at -1 takes the default, and either is then moved to the
        // nearest one the device has.
        chosen[i] = nearest(own[i] == -1 ? fallback[i] : own[i], capability[i]);
        if (!chosen[i])
            status = MM_FAIL;
    }
    if (status == MM_OK) {
        p->device_format = mmos_format_record{0, chosen[0], chosen[1], chosen[2], 0};
        defaults.rate = chosen[0];
        defaults.format = chosen[1];
        defaults.encoding = chosen[2];
        status = mmoss(ctx, &defaults);
    }
    if (status == MM_OK) {
        p->sound_format = p->device_format;
        // Passes the device's format in and may get another back, so the need to convert is judged
        // only afterwards.
        status = mmosost(ctx, object, &p->sound_format, start, MMOS_CREATE);
    }
    if (status == MM_OK) {
        p->convert = formats_differ(p->sound_format, p->device_format);
        p->position = uint32_t(start);
        mmos_extra_attributes e{};
        e.mask = MMOS_EXTRA_MAXIMUM;
        mmosotg(ctx, object, &e);
        // The maximum is in bytes: 1000000 at 4 bytes per frame leaves room for 250000 frames. A
        // negative one sets no limit, and an end of -1 then yields to whichever limit applies.
        uint32_t fit = e.maximum < 0 ? 0xFFFFFFFFu : uint32_t(e.maximum) / mmsufbpf(p->sound_format.format);
        p->end_frame = uint32_t(end) < fit ? uint32_t(end) : fit;
        frames_per_buffer(p, p->position);
        status = ensure_buffers(ctx, p);
    }
    if (status == MM_OK) {
        wv_format w = wave_format(p->device_format);
        p->last_format[0] = w;
        status = wvinopen(&p->in, s->device->input, &w) == WV_OK ? MM_OK : MM_DATABASE;
    }
    if (status == MM_OK) {
        p->bytes_per_buffer = p->device_frames * mmsufbpf(p->device_format.format);
        // Both buffers are queued before the device starts, so it can go on with the second while
        // tick empties the first.
        for (wv_buffer &b : p->buffers) {
            b.length = p->bytes_per_buffer;
            wvinadd(p->in, &b);
        }
        p->current = 0;
        status = wvinstart(p->in) == WV_OK ? start_timer(ctx, p) : MM_DATABASE;
    }
    if (status != MM_OK) {
        close_input(p);
        if (object->state != MMOS_IDLE)
            mmosofs(ctx, object);
        p->mode = kIdle;
        p->queue_count = 0;
    }
    return status;
}

// A null object means the active one. Stopping a request that is still waiting just takes it out
// of the queue, without a notification.
extern "C" int32_t mmllst(ut_context *ctx, mmos_sound *object)
{
    Player *p = player(ctx);
    if (!p || p->mode == kIdle || !p->queue_count)
        return MM_OK;
    mmos_sound *active = p->queue[0];
    if (p->mode == kPlaying) {
        if (object && object != active) {
            for (uint32_t i = 1; i < p->queue_count; ++i)
                if (p->queue[i] == object) {
                    remove_request(p, i);
                    return MM_OK;
                }
            return MM_REMOVED;
        }
        stop_timer(ctx, p);
        int32_t finished = mmosofs(ctx, active);
        // Comes before close_output and the change of mode, as the position is still read from the
        // device.
        update_position(ctx, p, active);
        close_output(p);
        // An error from the transfer counts before one from finishing the sound.
        const int32_t error = p->error != MM_OK ? p->error : finished;
        // The player is idle and the request removed before the notification, so the callback may
        // start a sound itself. The mode is tested again afterwards for that reason, and the next
        // request is started only if it did not.
        p->mode = kIdle;
        p->error = MM_OK;
        remove_request(p, 0);
        notify(ctx, active, error != MM_OK ? MMOS_ENDED_WITH_ERROR : MMOS_PLAYED, error);
        if (p->queue_count && p->mode == kIdle) {
            p->next_starting = 1;
            return mmllpl(ctx, nullptr, 0, 0, 0);
        }
        return MM_OK;
    }
    if (object && object != active)
        return MM_FAIL;
    stop_timer(ctx, p);
    int32_t status = p->error;
    // After an error nothing more is stored. Otherwise the partly filled buffer is fetched once
    // the device has stopped, so the last moments are kept.
    if (status == MM_OK && p->in) {
        wvinstop(p->in);
        wv_buffer &b = p->buffers[p->current];
        if (wvdone(p->in, &b))
            status = take_recorded(ctx, p, active, b);
    }
    close_input(p);
    int32_t finished = mmosofs(ctx, active);
    if (status == MM_OK)
        status = finished;
    // Follows the finishing, so that the position reflects the sound's final size.
    update_position(ctx, p, active);
    p->mode = kIdle;
    p->error = MM_OK;
    p->queue_count = 0;
    notify(ctx, active, status != MM_OK ? MMOS_ENDED_WITH_ERROR : MMOS_RECORDED, status);
    // A recording error reaches the caller through the notification, not through this result.
    return MM_OK;
}
