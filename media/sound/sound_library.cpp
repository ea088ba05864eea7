// The sound library's base: counted start-up and shut-down, the state in word 1 of the media
// slot record, the wave devices' capability lists and settings, the format registry and the
// rate-code vocabulary.
#include "sound_internal.h"

#include "wave.h"

#include <cstring>

namespace {

using namespace mmsound;

constexpr int kSoundWord = 1;
// Position i belongs to rate code 1 << i, which mmsurm2v and mmsurv2m both rely on, so reordering
// this table would change the meaning of the codes.
constexpr uint32_t kRates[10] = {4000, 5563, 7418, 8000, 11025, 16000, 22050, 32000, 44100, 48000};
// The settings that wait in the pending fields until apply_pending moves them to the device
// record. The default rate, format and encoding are not among them and take effect at once.
constexpr uint32_t kDeviceMask = MMOS_SET_OUTPUT | MMOS_SET_INPUT | MMOS_SET_VOLUME | MMOS_SET_EXTRA;

mm_media_slot *slot(ut_context *ctx)
{
    return static_cast<mm_media_slot *>(ctx->slot[UT_SLOT_MEDIA]);
}

int bit_count(uint32_t v)
{
    return __builtin_popcount(v);
}

// The masks and rate list of one device from its standard-format bits.
int32_t describe_device(ut_context *ctx, const wv_caps &caps, mmos_device_entry &entry)
{
    // Room for the 32 name bytes and for three rates of 4 bytes, one for each group below. The
    // zeroed list and entry let rate_count start at 0.
    entry.name = static_cast<char *>(allocate(ctx, 32));
    entry.rate_list = static_cast<uint32_t *>(allocate(ctx, 12));
    // Whatever was allocated stays in the entry; mmosig then calls mmosif, which frees it and
    // copes with the null one.
    if (!entry.name || !entry.rate_list)
        return MM_NO_MEMORY;
    std::memcpy(entry.name, caps.name, 32);
    entry.name[31] = 0;
    static constexpr uint32_t kGroupRate[3] = {MMOS_RATE_11025, MMOS_RATE_22050, MMOS_RATE_44100};
    static constexpr uint32_t kGroupHertz[3] = {11025, 22050, 44100};
    static constexpr uint32_t kFormat[4] = {MMOS_MONO8, MMOS_STEREO8, MMOS_MONO16, MMOS_STEREO16};
    for (int group = 0; group < 3; ++group) {
        // Each rate owns four bits, in the order of kFormat. A value of 0xF0 gives group 0 nothing
        // and group 1 all four formats at 22050.
        uint32_t bits = (caps.formats >> (4 * group)) & 0xF;
        if (!bits)
            continue;
        // Rates and formats are gathered separately, so the entry does not record which format
        // goes with which rate.
        entry.rates |= kGroupRate[group];
        entry.rate_list[entry.rate_count++] = kGroupHertz[group];
        for (int f = 0; f < 4; ++f)
            if (bits & (1u << f))
                entry.formats |= kFormat[f];
    }
    entry.encodings = MMOS_LINEAR;
    return MM_OK;
}

void free_entries(ut_context *ctx, mmos_device_entry *entries, uint8_t count)
{
    if (!entries)
        return;
    for (uint8_t i = 0; i < count; ++i) {
        release(ctx, entries[i].name);
        release(ctx, entries[i].rate_list);
    }
    release(ctx, entries);
}

// A rate, format or encoding value against a capability mask: 14 when no bit is supported,
// 103 when more than one bit is set (other than -1, "not set").
int32_t check_value(int32_t value, uint32_t capability)
{
    // A value of 0 or a capability of 0 is refused here. Value 3 against capability 1 passes this
    // test and fails the next, having two bits set; -1 passes both as long as the capability is
    // not 0.
    if ((uint32_t(value) & capability) == 0)
        return MM_UNSUPPORTED;
    if (value != -1 && bit_count(uint32_t(value)) > 1)
        return MM_WRONG_STATE;
    return MM_OK;
}

void apply_pending(State *s, uint32_t given)
{
    // Runs when this call gave a device setting or when start-up left settings_pending set;
    // otherwise the device record stays as it is.
    if (!(given & kDeviceMask) && !s->settings_pending)
        return;
    // These three are copied whatever the mask says, since the pending fields keep their last
    // values. The output goes first because the volume call below uses it.
    s->device->output = s->pending_output;
    s->device->input = s->pending_input;
    s->device->extra = s->pending_extra;
    if (s->pending_mask & MMOS_SET_VOLUME) {
        s->device->volume = s->pending_volume;
        // The multiplication puts the volume byte in the high byte of both 16-bit halves: 0x80
        // becomes 0x80008000.
        wvoutsetvol(s->device->output, uint32_t(s->pending_volume) * 0x01000100u);
    }
    s->pending_mask = 0;
    s->settings_pending = 0;
}

mmos_format_descriptor builtin(const mmos_format_descriptor &d)
{
    // The shared descriptors are const, so the changes are made to a copy. The second code is set
    // to the code itself, five bytes with its terminator, and the annotation text is marked as
    // copyable.
    mmos_format_descriptor copy = d;
    copy.mask = 63;
    std::memcpy(copy.second_code, d.code, 5);
    copy.copyable = MMOS_EXTRA_TEXT;
    return copy;
}

} // namespace

namespace mmsound {

void *allocate(ut_context *ctx, size_t size)
{
    // Size 0 gives null, like a failed allocation, so callers with a possible count of 0 test it
    // first. The block is zeroed, and much of the library depends on that: a new State starts with
    // null pointers and zero counts.
    void *p = size ? mmzapcal(ctx, uint32_t(size)) : nullptr;
    if (p)
        std::memset(p, 0, size);
    return p;
}

void release(ut_context *ctx, void *memory)
{
    // Ignoring null lets the clean-up paths release records that were only partly filled.
    if (memory)
        mmzapcfr(ctx, memory);
}

State *state(ut_context *ctx)
{
    // Null for a missing context, a missing slot or a library that is not started; the functions
    // below use this as their test for being started.
    mm_media_slot *s = ctx ? slot(ctx) : nullptr;
    return s ? static_cast<State *>(s->word[kSoundWord]) : nullptr;
}

const mmos_format_descriptor *find_format(ut_context *ctx, const char *code)
{
    State *s = state(ctx);
    if (!s || !code)
        return nullptr;
    // Compares exactly four bytes, so the code needs no terminator but must have four characters.
    // The pointer returned leads into the registry array and becomes stale when mmosfrg enlarges
    // it.
    for (uint16_t i = 0; i < s->format_count; ++i)
        if (std::memcmp(s->formats[i].code, code, 4) == 0)
            return &s->formats[i];
    return nullptr;
}

} // namespace mmsound

extern "C" uint32_t mmsurm2v(uint32_t code)
{
    // Only a single known bit matches; 0 or a combination of codes gives 0.
    for (int i = 0; i < 10; ++i)
        if (code == (1u << i))
            return kRates[i];
    return 0;
}

extern "C" uint32_t mmsurv2m(uint32_t hertz)
{
    for (int i = 0; i < 10; ++i) {
        uint32_t r = kRates[i];
        uint32_t difference = r > hertz ? r - hertz : hertz - r;
        // Accepts a rate less than 6 percent away and returns the first match in table order.
        // 22000 is 50 away from 22050, which truncates to 0 percent, and gives 1 << 6. The product
        // is 64-bit because hertz may be large.
        if (uint64_t(difference) * 100 / r < 6)
            return 1u << i;
    }
    return 0;
}

extern "C" uint32_t mmsufbpf(int32_t format)
{
    switch (format) {
    case MMOS_STEREO16:
        return 4;
    case MMOS_STEREO8:
    case MMOS_MONO16:
        return 2;
    // MMOS_MONO8 and unknown formats give 1. The result is never 0, so mmoscp can divide by it.
    default:
        return 1;
    }
}

extern "C" void mmosqv(ut_context *, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f)
{
    const uint16_t version[6] = {2, 0, 8, 1, 0, 0};
    uint16_t *out[6] = {a, b, c, d, e, f};
    // A null pointer skips that number, so a caller can ask for just the ones it wants.
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = version[i];
}

extern "C" int32_t mmosig(ut_context *ctx, mmos_device_lists *lists)
{
    if (!lists)
        return MM_MISSING_FIELDS;
    // Old contents are overwritten without being freed, so a filled record must go through mmosif
    // first. Zeroing also lets mmosif clean up after a failure halfway.
    std::memset(lists, 0, sizeof *lists);
    struct Side {
        uint32_t (*count)();
        int (*caps)(uint32_t, wv_caps *);
        uint8_t *out_count;
        mmos_device_entry **entries;
    } sides[2] = {{wvincount, wvincaps, &lists->input_count, &lists->inputs},
                  {wvoutcount, wvoutcaps, &lists->output_count, &lists->outputs}};
    for (Side &side : sides) {
        uint32_t n = side.count();
        // The count is stored in a uint8_t, so devices beyond 255 are left out.
        if (n > 255)
            n = 255;
        if (!n)
            continue;
        *side.entries = static_cast<mmos_device_entry *>(allocate(ctx, n * sizeof(mmos_device_entry)));
        if (!*side.entries) {
            mmosif(ctx, lists);
            return MM_NO_MEMORY;
        }
        *side.out_count = uint8_t(n);
        for (uint32_t i = 0; i < n; ++i) {
            // The result of the caps call is not checked; because the record is zeroed, a call
            // that fills nothing gives an entry with an empty name and no rates.
            wv_caps caps{};
            side.caps(i, &caps);
            // The count was stored before this loop, so mmosif also reaches the entry that failed
            // and the zeroed ones after it.
            if (describe_device(ctx, caps, (*side.entries)[i]) != MM_OK) {
                mmosif(ctx, lists);
                return MM_NO_MEMORY;
            }
        }
    }
    return MM_OK;
}

extern "C" int32_t mmosif(ut_context *ctx, mmos_device_lists *lists)
{
    if (!lists)
        return MM_OK;
    free_entries(ctx, lists->inputs, lists->input_count);
    free_entries(ctx, lists->outputs, lists->output_count);
    // Clearing the record means a second call finds nothing left to free.
    std::memset(lists, 0, sizeof *lists);
    return MM_OK;
}

extern "C" int32_t mmoss(ut_context *ctx, const mmos_settings *settings)
{
    State *s = state(ctx);
    if (!s)
        return UT_STATUS_WRONG_STATE;
    // Null settings mean an empty mask, and the call then does no more than apply what start-up
    // left pending.
    uint32_t mask = settings ? settings->mask : 0;
    if (mask & MMOS_SET_OUTPUT) {
        // Valid devices run from 0 to the count minus 1, so with no output devices each choice is
        // refused. The return leaves earlier pending values stored but not applied.
        if (settings->output_device >= s->devices.output_count)
            return MM_UNSUPPORTED;
        s->pending_output = settings->output_device;
        s->pending_mask |= MMOS_SET_OUTPUT;
    }
    if (mask & MMOS_SET_INPUT) {
        if (settings->input_device >= s->devices.input_count)
            return MM_UNSUPPORTED;
        s->pending_input = settings->input_device;
        s->pending_mask |= MMOS_SET_INPUT;
    }
    if (mask & MMOS_SET_VOLUME) {
        s->pending_volume = settings->volume;
        s->pending_mask |= MMOS_SET_VOLUME;
    }
    if (mask & MMOS_SET_EXTRA) {
        s->pending_extra = settings->extra;
        s->pending_mask |= MMOS_SET_EXTRA;
    }
    // Defaults are tested against the input device that recording would use; with no input
    // device there is nothing they could be recorded with, and they are refused.
    const mmos_device_entry *input =
        s->pending_input < s->devices.input_count ? &s->devices.inputs[s->pending_input] : nullptr;
    // One row for each default, so the three share one check. The rows are built even when
    // settings is null, hence the conditionals; the zero mask then skips them.
    struct Default {
        uint32_t bit;
        int32_t value;
        uint32_t capability;
        int32_t *target;
    } defaults[3] = {
        {MMOS_SET_RATE, settings ? settings->rate : 0, input ? input->rates : 0, &s->default_rate},
        {MMOS_SET_FORMAT, settings ? settings->format : 0, input ? input->formats : 0, &s->default_format},
        {MMOS_SET_ENCODING, settings ? settings->encoding : 0, input ? input->encodings : 0, &s->default_encoding},
    };
    for (const Default &d : defaults) {
        if (!(mask & d.bit))
            continue;
        // The defaults are stored one by one, so a refusal leaves those before it changed and
        // returns before apply_pending.
        int32_t status = check_value(d.value, d.capability);
        if (status != MM_OK)
            return status;
        *d.target = d.value;
    }
    // Comes last, so the device settings reach the devices only once the whole request has been
    // accepted.
    apply_pending(s, mask);
    return MM_OK;
}

extern "C" int32_t mmosg(ut_context *ctx, mmos_settings *settings)
{
    State *s = state(ctx);
    if (!s)
        return UT_STATUS_WRONG_STATE;
    if (!settings)
        return MM_MISSING_FIELDS;
    uint32_t mask = settings->mask;
    // This lends the library's own copy, which stays owned by the State and must not be freed by
    // the caller.
    if (mask & MMOS_SET_MEMORY)
        settings->memory = s->memory;
    if (mask & kDeviceMask) {
        // While something is pending the pending values are reported, otherwise those in use. One
        // device bit in the mask is enough to fill all four fields.
        if (s->settings_pending || s->pending_mask) {
            settings->output_device = s->pending_output;
            settings->input_device = s->pending_input;
            settings->volume = s->pending_volume;
            settings->extra = s->pending_extra;
        } else {
            uint32_t volume = 0;
            wvoutgetvol(s->device->output, &volume);
            // Takes the high byte of the lower half, the reverse of the packing in apply_pending:
            // 0x80008000 gives 0x80.
            settings->volume = uint8_t((volume & 0xFFFF) >> 8);
            settings->output_device = s->device->output;
            settings->input_device = s->device->input;
            settings->extra = s->device->extra;
        }
    }
    if (mask & MMOS_SET_RATE)
        settings->rate = s->default_rate;
    if (mask & MMOS_SET_FORMAT)
        settings->format = s->default_format;
    if (mask & MMOS_SET_ENCODING)
        settings->encoding = s->default_encoding;
    return MM_OK;
}

// Has nothing to do because mmosg allocates nothing.
extern "C" void mmosf(ut_context *, mmos_settings *)
{
}

extern "C" int32_t mmosfrg(ut_context *ctx, const mmos_format_descriptor *d)
{
    State *s = state(ctx);
    if (!s)
        return UT_STATUS_WRONG_STATE;
    constexpr uint32_t kRequired = MMOS_FD_CODE | MMOS_FD_DESCRIPTION | MMOS_FD_HANDLER;
    // Code, description and handler must all be marked as present in the mask; the other fields
    // are optional.
    if (!d || (d->mask & kRequired) != kRequired)
        return MM_MISSING_FIELDS;
    // A code can be registered once; a second attempt fails and leaves the first entry in place.
    if (find_format(ctx, d->code))
        return MM_FAIL;
    if (s->format_count == s->format_capacity) {
        // Grows by ten entries. The new array is allocated before the old one is released, so
        // running out of memory leaves the registry as it was.
        uint16_t capacity = uint16_t(s->format_capacity + 10);
        auto *grown = static_cast<mmos_format_descriptor *>(allocate(ctx, capacity * sizeof(mmos_format_descriptor)));
        if (!grown)
            return MM_NO_MEMORY;
        if (s->formats)
            std::memcpy(grown, s->formats, s->format_count * sizeof *grown);
        release(ctx, s->formats);
        s->formats = grown;
        s->format_capacity = capacity;
    }
    mmos_format_descriptor &entry = s->formats[s->format_count++];
    entry = *d;
    // The strings are terminated here whatever the caller passed in.
    entry.code[4] = 0;
    entry.description[256] = 0;
    // Optional fields not marked in the mask are cleared, so leftover values in the caller's
    // record do not get into the registry.
    if (!(d->mask & MMOS_FD_COPYABLE))
        entry.copyable = 0;
    if (!(d->mask & MMOS_FD_SECOND_CODE))
        std::memset(entry.second_code, 0, sizeof entry.second_code);
    if (!(d->mask & MMOS_FD_EXTENSION))
        std::memset(entry.extension, 0, sizeof entry.extension);
    return MM_OK;
}

extern "C" int32_t mmosffg(ut_context *ctx, const char *code, mmos_format_descriptor *descriptor)
{
    const mmos_format_descriptor *found = find_format(ctx, code);
    if (!found || !descriptor)
        return MM_UNSUPPORTED;
    // The whole descriptor is copied whatever the mask asks for, and then the caller's own mask is
    // put back.
    uint32_t first = descriptor->mask;
    *descriptor = *found;
    descriptor->mask = first;
    return MM_OK;
}

// mmosffg fills the caller's record without allocating, so there is nothing to free.
extern "C" void mmosfff(ut_context *, mmos_format_descriptor *)
{
}

extern "C" mmos_format_list *mmosftc(ut_context *ctx, uint32_t value)
{
    State *s = state(ctx);
    if (!s)
        return nullptr;
    // The list is a copy, so later registrations do not affect it, and the caller frees it with
    // mmosftd. Null means either not started or out of memory.
    auto *list = static_cast<mmos_format_list *>(allocate(ctx, sizeof(mmos_format_list)));
    if (!list)
        return nullptr;
    // With no formats the entries stay null and the count 0, because allocate would return null
    // for size 0 and look like a failure.
    if (s->format_count) {
        list->entries = static_cast<mmos_format_descriptor *>(allocate(ctx, s->format_count * sizeof(mmos_format_descriptor)));
        if (!list->entries) {
            release(ctx, list);
            return nullptr;
        }
        std::memcpy(list->entries, s->formats, s->format_count * sizeof(mmos_format_descriptor));
        // Each copy's mask becomes the caller's value, not the mask it was registered with.
        for (uint16_t i = 0; i < s->format_count; ++i)
            list->entries[i].mask = value;
    }
    list->count = s->format_count;
    return list;
}

extern "C" void mmosftd(ut_context *ctx, mmos_format_list *list)
{
    if (!list)
        return;
    release(ctx, list->entries);
    release(ctx, list);
}

extern "C" void mmossd(ut_context *ctx)
{
    State *s = state(ctx);
    // The first test skips a library that is not started, and the second keeps a count of 0 from
    // wrapping. Only the last user tears the state down.
    if (s && s->use_count && --s->use_count == 0) {
        release(ctx, s->memory);
        release(ctx, s->formats);
        // The device lists and the player are reached through the State, so both go before it is
        // released.
        mmosif(ctx, &s->devices);
        player_destroy(ctx, s);
        release(ctx, s->device);
        release(ctx, s);
        // Makes state() report the library as not started. It needs the slot, so it is done before
        // mmcmsd.
        slot(ctx)->word[kSoundWord] = nullptr;
    }
    // Called whether or not the state was freed, because each mmosst made its own mmcmst call.
    mmcmsd(ctx);
}

extern "C" int32_t mmosst(ut_context *ctx, const mmos_settings *settings)
{
    if (!ctx)
        return MM_MISSING_FIELDS;
    // Memory parameters count only if the bit is set and the pointer is not null; otherwise mmcmst
    // gets a null record.
    bool memory = settings && (settings->mask & MMOS_SET_MEMORY) && settings->memory;
    mmcm_start_record start{};
    if (memory) {
        start.mask = 1;
        start.segment_parameters = settings->memory;
    }
    int status = mmcmst(ctx, memory ? &start : nullptr);
    if (status != MM_OK)
        return status;
    State *s = state(ctx);
    if (!s) {
        s = static_cast<State *>(allocate(ctx, sizeof(State)));
        if (!s) {
            // No use has been counted yet, so only the mmcmst call above is undone.
            mmcmsd(ctx);
            return MM_NO_MEMORY;
        }
        slot(ctx)->word[kSoundWord] = s;
    }
    // The first start that brings memory parameters sets them, and later ones do not replace them.
    // They are copied, so the caller's record need not outlive the call.
    if (memory && !s->memory) {
        s->memory = static_cast<mmmm_segment_parameters *>(allocate(ctx, sizeof(mmmm_segment_parameters)));
        if (s->memory)
            *s->memory = *settings->memory;
    }
    // Counted before the set-up, so that mmossd can undo a failure below and free a half-built
    // state. Later starts only apply their settings; if those are refused, mmossd gives back this
    // one use.
    if (s->use_count++) {
        status = mmoss(ctx, settings);
        if (status != MM_OK)
            mmossd(ctx);
        return status;
    }
    s->format_count = 0;
    status = mmosig(ctx, &s->devices);
    if (status == MM_OK) {
        s->device = static_cast<State::Device *>(allocate(ctx, sizeof(State::Device)));
        status = s->device ? player_create(ctx, s) : MM_NO_MEMORY;
    }
    if (status == MM_OK) {
        mmos_settings present{};
        // Nothing is pending yet, so mmosg reads the live values. Taking them as the pending ones
        // means that applying them later keeps the current volume unless the caller asks for
        // another.
        present.mask = kDeviceMask & ~MMOS_SET_EXTRA;
        status = mmosg(ctx, &present);
        s->pending_output = present.output_device;
        s->pending_input = present.input_device;
        s->pending_volume = present.volume;
        s->pending_mask = present.mask;
        s->default_rate = MMOS_RATE_11025;
        if (s->devices.input_count) {
            const mmos_device_entry &input = s->devices.inputs[s->pending_input];
            // If input device 0 lacks 11025, the first rate in its list becomes the default: a
            // list starting at 22050 gives the code 1 << 6.
            if (!(input.rates & MMOS_RATE_11025) && input.rate_count)
                s->default_rate = int32_t(mmsurv2m(input.rate_list[0]));
        }
        s->default_format = MMOS_MONO8;
        s->default_encoding = MMOS_LINEAR;
        // Makes the closing mmoss call apply the device settings even if the caller gave none.
        s->settings_pending = 1;
    }
    const mmos_format_descriptor *builtins[] = {&kAuFormat, &kAifcFormat, &kAiffFormat, &kWaveFormat};
    // Registration order is also the order in which find_format searches and mmosftc lists. The
    // loop stops at the first failure, including one from the steps above.
    for (const mmos_format_descriptor *d : builtins) {
        if (status != MM_OK)
            break;
        mmos_format_descriptor entry = builtin(*d);
        status = mmosfrg(ctx, &entry);
    }
    // The caller's settings come last because they are checked against the device lists and
    // overwrite the defaults set above.
    if (status == MM_OK)
        status = mmoss(ctx, settings);
    // Releases what has been built so far along with the count, so a failed start needs no mmossd
    // from the caller.
    if (status != MM_OK)
        mmossd(ctx);
    return status;
}
